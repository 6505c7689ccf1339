/*
 * Pins down how a number picks its storage type and what that type does to conversion, equality,
 * ordering, hashing, text and archiving. The type is a single character: 'b', 'i', 'l', 'f' or 'd'
 * for bool, int, 64-bit integer, float and double. Several results depend on values passing
 * through a float or on which operand is the receiver, so the sample numbers sit right at those
 * limits. Each test opens a pool first, because the create functions are used without a matching
 * release.
 */
#include "KTRecordingCoder.h"
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <cmath>

static KTNumber* parse(const char* t)
{
    auto* n = static_cast<KTNumber*>(KTValue::createWithStringRepresentation(KTString::createWithCString(t)));
    return n;
}

// Up to six decimals give a float, a seventh gives a double. Integers become 64-bit once they
// leave the int range, and -2147483648 already does so here although an int could hold it. "Yes"
// and "false" are read as bools, but "TRUE" is not and ends up as an int.
TEST(KTNumber, ParsesTextIntoTheNarrowestType)
{
    ScopedPool pool;
    struct Case { const char* text; char type; } cases[] = {
        {"1.5", 'f'}, {"0.123456", 'f'}, {"0.1234567", 'd'}, {"42", 'i'}, {"-2147483647", 'i'},
        {"-2147483648", 'l'}, {"4294967296", 'l'}, {"Yes", 'b'}, {"false", 'b'}, {"TRUE", 'i'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.text)->getCType(), c.type) << c.text;
    // The type is double, yet the value was read with float precision, so it equals the float
    // constant widened and not the double 0.1234567.
    EXPECT_EQ(parse("0.1234567")->getDoubleValue(), double(0.1234567f));
    EXPECT_TRUE(parse("Yes")->getBoolValue());
    EXPECT_EQ(parse("4294967296")->getInt64Value(), 4294967296LL);
    EXPECT_EQ(parse("TRUE")->getIntValue(), 0) << "a text without a number reads as 0";
}

TEST(KTNumber, ConversionsFollowTheTypeTable)
{
    ScopedPool pool;
    // 16777217 is 2^24 + 1, the first whole number a float can't hold; it rounds to 16777216 on
    // the way.
    EXPECT_EQ(KTNumber::createWithDoubleValue(16777217.0)->getIntValue(), 16777216) << "passes through a float";
    EXPECT_EQ(KTNumber::createWithInt64Value(-2147483647LL)->getIntValue(), -2147483647);
    // A 64-bit integer that doesn't fit an int raises, whereas a float that is too large is
    // clamped, as the last check shows.
    EXPECT_EQ(exceptionName(KTCatchException([] { KTNumber::createWithInt64Value(2147483648LL)->getIntValue(); })),
        "KTInternalInconsistencyException");
    EXPECT_EQ(KTNumber::createWithFloatValue(-2.7f)->getInt64Value(), -2);
    EXPECT_EQ(KTNumber::createWithBoolValue(true)->getIntValue(), 1);
    // NaN is not equal to zero, so it counts as true, while 1e-60 becomes zero as a float and
    // counts as false.
    EXPECT_TRUE(KTNumber::createWithDoubleValue(std::nan(""))->getBoolValue());
    EXPECT_FALSE(KTNumber::createWithDoubleValue(1e-60)->getBoolValue()) << "too small for a float";
    EXPECT_EQ(KTNumber::createWithFloatValue(1e20f)->getIntValue(), INT32_MAX) << "saturates instead of overflowing";
}

// The argument is converted to the receiver's type before comparing, so equality is not symmetric.
// With an int receiver 3.7 turns into 3 and matches; with a float receiver 3 stays 3.0 and differs
// from 3.7. For a bool receiver 5 is simply true.
TEST(KTNumber, EqualityDependsOnTheReceiversType)
{
    ScopedPool pool;
    KTNumber* i3 = KTNumber::createWithIntValue(3);
    KTNumber* f37 = KTNumber::createWithFloatValue(3.7f);
    EXPECT_TRUE(i3->isEqualTo(f37));
    EXPECT_FALSE(f37->isEqualTo(i3));
    EXPECT_TRUE(KTNumber::createWithBoolValue(true)->isEqualTo(KTNumber::createWithIntValue(5)));
    EXPECT_FALSE(KTNumber::createWithIntValue(5)->isEqualTo(KTNumber::createWithBoolValue(true)));
    EXPECT_TRUE(KTNumber::createWithIntValue(7)->isEqualTo(KTNumber::createWithInt64Value(7)));
    KTNumber* nan = KTNumber::createWithDoubleValue(std::nan(""));
    EXPECT_FALSE(nan->isEqualTo(KTNumber::createWithDoubleValue(std::nan(""))));
    // Something that is no number is unequal here, while compareTo raises for the same kind of
    // argument.
    EXPECT_FALSE(i3->isEqualTo(KTSTR("3")));
}

TEST(KTNumber, ComparisonAndSortingOrder)
{
    ScopedPool pool;
    EXPECT_EQ(KTNumber::createWithIntValue(2)->compareTo(KTNumber::createWithFloatValue(2.0f)), 0);
    // Unlike equality, ordering doesn't truncate to the receiver's type: 2 against 2.5 would
    // otherwise give 0.
    EXPECT_EQ(KTNumber::createWithIntValue(2)->compareTo(KTNumber::createWithDoubleValue(2.5)), -1);
    EXPECT_EQ(exceptionName(KTCatchException([] { KTNumber::createWithIntValue(1)->compareTo(KTSTR("1")); })),
        "KTInternalInconsistencyException");
    KTNumber* x = KTNumber::createWithIntValue(1);
    // Null sorts behind every number, and the function handles it itself because a null has no
    // object to ask.
    EXPECT_EQ(KTNumberComparison(nullptr, x, nullptr), 1);
    EXPECT_EQ(KTNumberComparison(x, nullptr, nullptr), -1);
    EXPECT_EQ(KTNumberComparison(x, x, nullptr), 0);
}

TEST(KTNumber, HashMatchesTruncatedValuesAndAcceptsWideIntegers)
{
    ScopedPool pool;
    // An int 3 calls 3.7 equal, so both must have the same hash for a lookup to be able to find
    // one by the other.
    EXPECT_EQ(KTNumber::createWithIntValue(3)->getHash(), KTNumber::createWithFloatValue(3.7f)->getHash());
    // A 64-bit key outside the int range can live in a dictionary.
    KTDictionary* dictionary = KTNewObject<KTDictionary>();
    // 2^40 is far outside the int range, where reading it as an int would raise; hashing must not
    // take that way. The number is the key here, the string the value.
    KTNumber* big = KTNumber::createWithInt64Value(1LL << 40);
    EXPECT_EQ(KTCatchException([&] { dictionary->setObjectForKey(KTSTR("big"), big); }), nullptr);
    dictionary->release();
}

// The two forms differ for doubles only: six decimals for reading, twelve in the representation.
TEST(KTNumber, TextForms)
{
    ScopedPool pool;
    struct Case { KTNumber* number; const char* description; const char* representation; } cases[] = {
        {KTNumber::createWithBoolValue(true), "YES", "YES"},
        {KTNumber::createWithBoolValue(false), "NO", "NO"},
        {KTNumber::createWithDoubleValue(0.5), "0.500000", "0.500000000000"},
        {KTNumber::createWithFloatValue(0.5f), "0.500000", "0.500000"},
        {KTNumber::createWithIntValue(-4), "-4", "-4"},
        {KTNumber::createWithInt64Value(1LL << 33), "8589934592", "8589934592"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(c.number->getObjectDescription()), c.description);
        EXPECT_EQ(textOf(c.number->getStringRepresentation()), c.representation);
    }
}

TEST(KTNumber, SumAndAverageOfFloatValues)
{
    ScopedPool pool;
    KTList* list = KTNewObject<KTList>();
    list->addObject(KTNumber::createWithIntValue(1));
    list->addObject(KTNumber::createWithDoubleValue(2.5));
    list->addObject(KTNumber::createWithBoolValue(true));
    // 1 + 2.5 + 1 gives 4.5, the bool counting as 1; divided by three entries this makes 1.5.
    EXPECT_FLOAT_EQ(KTNumber::createWithSumOfFloatValues(list)->getFloatValue(), 4.5f);
    EXPECT_FLOAT_EQ(KTNumber::createWithAverageOfFloatValues(list)->getFloatValue(), 1.5f);
    EXPECT_EQ(KTNumber::createWithAverageOfFloatValues(nullptr)->getFloatValue(), 0.0f);
    EXPECT_EQ(KTNumber::createWithMedianOfFloatValues(list), nullptr);
    list->release();
}

// The recording coder is written and then read back, so a new number must come out with the same
// type and value. The second part writes an older layout by hand.
TEST(KTNumber, ArchivesEveryTypeAndReadsOlderLayouts)
{
    ScopedPool pool;
    KTNumber* numbers[] = {
        KTNumber::createWithBoolValue(true), KTNumber::createWithIntValue(-9), KTNumber::createWithInt64Value(1LL << 40),
        KTNumber::createWithFloatValue(1.25f), KTNumber::createWithDoubleValue(-0.1),
    };
    for (KTNumber* number : numbers) {
        KTRecordingCoder* coder = KTRecordingCoder::make();
        number->encodeWithCoder(coder);
        EXPECT_EQ(coder->versions["KTNumber"], 2);
        KTNumber* back = KTNewObject<KTNumber>();
        back->initWithCoder(coder);
        EXPECT_EQ(back->getCType(), number->getCType());
        EXPECT_TRUE(back->isEqualTo(number)) << textOf(number->getObjectDescription());
        back->release();
        coder->release();
    }
    // Version 1 archives hold doubles as raw bytes.
    KTRecordingCoder* old = KTRecordingCoder::make();
    double value = 3.25;
    old->encodeChar('d');
    // After the type character come the eight bytes of the double as they lie in memory. No
    // version is recorded in this coder by the test, and the reader has to pick the raw layout.
    old->encodeBytes(reinterpret_cast<const char*>(&value), 8);
    KTNumber* back = KTNewObject<KTNumber>();
    back->initWithCoder(old);
    EXPECT_EQ(back->getDoubleValue(), 3.25);
    back->release();
    old->release();
}
