/*
 * Checks boxed values: their text forms, typed getters, equality and archiving, then the functions
 * that convert objects and strings to plain numbers and geometry. Objects from the create
 * functions are left to the ScopedPool opened beforehand, while those made with KTNewObject are
 * autoreleased or released by hand. Failures are raised as exceptions, which KTCatchException
 * hands back so that a test can compare their names.
 */
#include "KTRecordingCoder.h"
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValueConversion.h"

#include <gtest/gtest.h>

TEST(KTValue, TypedTextFormsTurnBackIntoEqualValues)
{
    ScopedPool pool;
    KTValue* values[] = {
        KTValue::createWithRange(KTMakeRange(3, 4)),
        KTValue::createWithPoint(KTMakePoint(1.5f, -2)),
        KTValue::createWithSize(KTMakeSize(7, 8)),
        KTValue::createWithRect(KTMakeRect(1, 2, 3.5f, 4)),
        KTValue::createWithChar('x'),
    };
    // Each value goes out through its typed text and back. The type character is compared as well
    // as the value, so a text read back as another kind of geometry is reported as such.
    for (KTValue* value : values) {
        KTString* typed = value->getTypedStringRepresentation();
        KTValue* back = KTValue::createWithTypedStringRepresentation(typed);
        EXPECT_EQ(back->getCTypeChar(), value->getCTypeChar()) << textOf(typed);
        EXPECT_TRUE(back->isEqualTo(value)) << textOf(typed);
    }
    EXPECT_EQ(textOf(values[3]->getTypedStringRepresentation()), "(KTRect)1.000000,2.000000,3.500000,4.000000");
}

TEST(KTValue, UntypedTextsGiveRangesPointsOrNumbers)
{
    ScopedPool pool;
    EXPECT_EQ(KTValue::createWithTypedStringRepresentation(KTSTR("(KTSize)3,4"))->getCTypeChar(), 'S');
    // The type of an untyped text follows from its parts: two with a decimal point make a point,
    // two whole numbers a range, four a rect and one a KTNumber. Three parts fit nothing and
    // throw.
    EXPECT_EQ(KTValue::createWithStringRepresentation(KTSTR("3.0,4"))->getCTypeChar(), 'P');
    EXPECT_EQ(KTValue::createWithStringRepresentation(KTSTR("3,4"))->getCTypeChar(), 'C');
    EXPECT_EQ(KTValue::createWithStringRepresentation(KTSTR("1,2,3,4"))->getCTypeChar(), 'R');
    KTValue* number = KTValue::createWithStringRepresentation(KTSTR("42"));
    EXPECT_TRUE(number->isKindOfClassWithName(KTSTR("KTNumber")));
    EXPECT_EQ(exceptionName(KTCatchException([] { KTValue::createWithStringRepresentation(KTSTR("1,2,3")); })), "KTInvalidArgumentException");
    // A char takes exactly one character, so "ab" is refused rather than cut. The next text lacks
    // the bracket that closes its type name.
    EXPECT_EQ(exceptionName(KTCatchException([] { KTValue::createWithTypedStringRepresentation(KTSTR("(KTChar)ab")); })), "KTInvalidArgumentException");
    EXPECT_EQ(exceptionName(KTCatchException([] { KTValue::createWithTypedStringRepresentation(KTSTR("(KTPoint 1,2")); })), "KTInvalidArgumentException");
}

TEST(KTValue, GettersCheckTheType)
{
    ScopedPool pool;
    KTValue* size = KTValue::createWithSize(KTMakeSize(7, 8));
    // A size can be read as a point, width as x and height as y, since both are pairs. A rect or a
    // char cannot be had from it and throws.
    _KTPoint p = size->getPoint();
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 8);
    EXPECT_EQ(exceptionName(KTCatchException([&] { size->getRect(); })), "KTInvalidTypeException");
    EXPECT_EQ(exceptionName(KTCatchException([&] { size->getChar(); })), "KTInvalidTypeException");
    EXPECT_EQ(exceptionName(KTCatchException([] { KTValue::getSizeOfCTypeChar('Q'); })), "KTNotImplementedException");
}

TEST(KTValue, EqualityComparesTypeAndBytes)
{
    ScopedPool pool;
    int32_t seven = 7;
    float sevenF = 7;
    // Initialises a KTValue directly, since createWithCTypeCharAndBytes would return a KTNumber
    // for number types. This keeps the class the same, so that only type and bytes decide the
    // comparison.
    auto make = [](char type, const void* bytes) {
        KTValue* value = KTNewObject<KTValue>();
        value->initWithCTypeCharAndBytes(type, bytes);
        return static_cast<KTValue*>(value->autorelease());
    };
    EXPECT_TRUE(make('i', &seven)->isEqualTo(make('i', &seven)));
    // Both hold seven, but under different type characters and with different bits: 00000007 as an
    // integer, 40E00000 as a float.
    EXPECT_FALSE(make('i', &seven)->isEqualTo(make('f', &sevenF)));
    EXPECT_FALSE(KTValue::createWithRange({1, 2})->isEqualTo(KTValue::createWithPoint({1, 2})));
    EXPECT_FALSE(make('i', &seven)->isEqualTo(KTNumber::createWithIntValue(7))) << "classes must match";
    // Number types go to KTNumber, so its storage rules hold.
    KTValue* f = KTValue::createWithCTypeCharAndBytes('f', &sevenF);
    ASSERT_TRUE(f->isKindOfClassWithName(KTSTR("KTNumber")));
    EXPECT_EQ(static_cast<KTNumber*>(f)->getFloatValue(), 7.0f);
}

TEST(KTValue, ArchivesGeometryBigEndianAndReadsItBack)
{
    ScopedPool pool;
    KTRecordingCoder* coder = KTRecordingCoder::make();
    KTValue* range = KTValue::createWithRange(KTMakeRange(1, 2));
    range->encodeWithCoder(coder);
    ASSERT_EQ(coder->calls(), (std::vector<std::string>{"encodeChar", "encodeBytes"}));
    // Location 1 and length 2 are stored as two 32-bit integers, most significant byte first.
    EXPECT_EQ(coder->entries[1].bytes, (std::vector<unsigned char>{0, 0, 0, 1, 0, 0, 0, 2}));
    KTValue* decoded = KTNewObject<KTValue>();
    decoded->initWithCoder(coder);
    EXPECT_TRUE(decoded->isEqualTo(range));
    // Had the value's own bytes been left swapped on a little-endian machine, the length would now
    // read 33554432.
    EXPECT_EQ(range->getRange().length, 2) << "encoding leaves the value as it was";
    decoded->release();
    coder->release();
}

TEST(KTNull, IsOneObjectDescribedAsNull)
{
    // Equal pointers, so code may test for null by comparing addresses.
    EXPECT_EQ(KTNull::null(), KTNull::null());
    EXPECT_EQ(textOf(KTNull::null()->getObjectDescription()), "null");
}

TEST(KTValueConversion, ConvertsByExactClass)
{
    ScopedPool pool;
    EXPECT_TRUE(KTGetBoolForObjectValue(KTSTR("Yes")));
    EXPECT_FALSE(KTGetBoolForObjectValue(KTSTR("TRUE")));
    EXPECT_TRUE(KTGetBoolForObjectValue(KTNumber::createWithIntValue(2)));
    // Reading stops at the first character that is not part of the number.
    EXPECT_EQ(KTGetIntForObjectValue(KTSTR("42abc")), 42);
    // The fraction is cut off towards zero; rounding down would give -4.
    EXPECT_EQ(KTGetIntForObjectValue(KTNumber::createWithFloatValue(-3.9f)), -3);
    EXPECT_EQ(KTGetDoubleForObjectValue(KTSTR("0.1")), double(0.1f)) << "strings are read in single precision";
    EXPECT_EQ(KTGetRangeForObjectValue(KTSTR("3,4")).length, 4);
    // Points and sizes convert into each other here too: y becomes the height.
    EXPECT_EQ(KTGetSizeForObjectValue(KTValue::createWithPoint({2, 3})).height, 3);
    EXPECT_EQ(KTGetRectForObjectValue(KTValue::createWithRect({1, 2, 3, 4})).width, 3);
    EXPECT_EQ(KTGetCharForObjectValue(KTValue::createWithChar('q')), 'q');
    // An object of an unsuitable class throws instead of yielding false or zero.
    EXPECT_EQ(exceptionName(KTCatchException([] { KTGetBoolForObjectValue(KTValue::createWithChar('q')); })), "KTInvalidTypeException");
    EXPECT_EQ(exceptionName(KTCatchException([] { KTGetIntForObjectValue(KTNull::null()); })), "KTInvalidTypeException");
    EXPECT_EQ(exceptionName(KTCatchException([] { KTGetRectForObjectValue(KTNumber::createWithIntValue(1)); })), "KTInvalidTypeException");
}

TEST(KTValueConversion, ComparisonCallbacks)
{
    int32_t a = -5, b = 3;
    // The result is exactly -1, 0 or 1, not the difference, which would be -8 here.
    EXPECT_EQ(KTIntStorageComparisonFunction(&a, &b, nullptr), -1);
    EXPECT_EQ(KTIntStorageComparisonFunction(&b, &a, nullptr), 1);
    EXPECT_EQ(KTIntStorageComparisonFunction(&a, &a, nullptr), 0);
    ScopedPool pool;
    EXPECT_EQ(KTGenericComparisonFunction(KTNumber::createWithIntValue(9), KTNumber::createWithIntValue(2), nullptr), 1);
}

TEST(KTGeometryStrings, RectTextRoundTripsAndDropsEmptyParts)
{
    ScopedPool pool;
    EXPECT_EQ(textOf(KTStringFromRect({1, 2, 3.5f, 4})), "1.000000,2.000000,3.500000,4.000000");
    // The empty part between the commas is skipped, not read as zero, so y is 2 and the four
    // remaining numbers fill the rect.
    _KTRect r = KTRectFromString(KTSTR("1,,2,3,4"));
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.height, 4);
    // With too few parts the result is zero, without an exception. The same holds for a range from
    // a single number or from a null string.
    EXPECT_EQ(KTRectFromString(KTSTR("1,2,3")).width, 0);
    EXPECT_EQ(KTRangeWithString(KTSTR("3")).location, 0);
    EXPECT_EQ(KTRangeWithString(nullptr).length, 0);
}
