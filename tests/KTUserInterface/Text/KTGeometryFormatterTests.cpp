// The geometry formatter: which parts a text shows, texts given as values,
// parsing into the reference's kind, and what it refuses.
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Text/KTGeometryFormatter.h"
#include "KTUITestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Geometry values become comma-separated whole numbers and are read back through the same
// formatter. Formatting does more than return text: it also stores the value as the reference, and
// parsing later takes its kind and the hidden parts from that reference. Tests therefore format
// first and parse second, sometimes ignoring the text they get. The switches for x, y, width and
// height decide which parts are written and which ones typed numbers go to. The helpers build a
// formatter from a string of letters and turn a nil text into a visible "<nil>", so that it cannot
// pass for an empty one.
std::string utf8Of(KTString* text) { return text ? std::string(text->getCString()) : std::string("<nil>"); }

// Switches as "xywh" letters.
KTRef<KTGeometryFormatter> formatterShowing(const char* parts)
{
    KTRef<KTGeometryFormatter> formatter = KTRef<KTGeometryFormatter>::adopt(KTNewObject<KTGeometryFormatter>());
    const std::string shown = parts;
    // All four switches are set, the missing letters to false, so the result does not depend on
    // the formatter's defaults. The order of the letters has no effect.
    formatter->setShowsX(shown.find('x') != std::string::npos);
    formatter->setShowsY(shown.find('y') != std::string::npos);
    formatter->setShowsWidth(shown.find('w') != std::string::npos);
    formatter->setShowsHeight(shown.find('h') != std::string::npos);
    return formatter;
}

std::string format(KTGeometryFormatter* formatter, KTObject* value) { return utf8Of(formatter->getStringValueForObjectValue(value)); }

} // namespace

TEST(GeometryFormatter, ShowsTheChosenPartsAsWholeNumbers)
{
    ScopedPool pool;
    struct Case {
        const char* shown;
        KTValue* value;
        const char* text;
    };
    // Fractions are cut towards zero, not rounded: 10.7 gives 10, 7.5 gives 7, and -3.9 gives -3
    // where rounding down would give -4. A switch for a part the value lacks is passed over, so
    // "xw" on a size writes the width alone.
    const Case cases[] = {
        {"xywh", KTValue::createWithRect(KTMakeRect(10.7f, 20, 300, 40.2f)), "10, 20, 300, 40"},
        {"wh", KTValue::createWithRect(KTMakeRect(10, 20, 300, 40)), "300, 40"},
        {"xh", KTValue::createWithRect(KTMakeRect(-3.9f, 20, 300, 40)), "-3, 40"},
        {"y", KTValue::createWithPoint(KTMakePoint(5, 7.5f)), "7"},
        {"xy", KTValue::createWithPoint(KTMakePoint(5, 7.5f)), "5, 7"},
        {"xw", KTValue::createWithSize(KTMakeSize(64, 32)), "64"},
        {"", KTValue::createWithRect(KTMakeRect(1, 2, 3, 4)), ""},
        // A value of another kind gives no text but still becomes the reference.
        {"xywh", KTValue::createWithRange(KTMakeRange(2, 3)), ""},
    };
    for (const Case& c : cases) {
        KTRef<KTGeometryFormatter> formatter = formatterShowing(c.shown);
        EXPECT_EQ(format(formatter.get(), c.value), c.text) << c.shown;
        // The reference is the very object that was given, compared by pointer, even where the
        // text came out empty.
        EXPECT_EQ(formatter->getReferenceValue(), c.value) << c.shown;
    }
}

TEST(GeometryFormatter, ParsesIntoTheReferencesKindKeepingTheHiddenParts)
{
    ScopedPool pool;
    KTRef<KTGeometryFormatter> sizeOnly = formatterShowing("wh");
    // Without a reference there is no kind to build and nothing to fill the hidden parts with, so
    // the answer is nil.
    EXPECT_EQ(sizeOnly->getObjectValueForStringValue(KTSTR("320, 45")), nullptr) << "nothing formatted yet";
    // Called for its side effect: it makes the rectangle the reference for the parses below.
    sizeOnly->getStringValueForObjectValue(KTValue::createWithRect(KTMakeRect(10, 20, 300, 40)));
    struct Case {
        const char* text;
        _KTRect rect;
    };
    // The typed numbers go to the shown parts in order, here width and then height, while x and y
    // stay at the reference's 10 and 20.
    const Case cases[] = {
        {"320, 45", {10, 20, 320, 45}},
        // A number the text runs short of keeps the reference's.
        {"320", {10, 20, 320, 40}},
        // Typed parts are not truncated; surplus ones are ignored.
        {"320.5,45.25, 9", {10, 20, 320.5f, 45.25f}},
    };
    for (const Case& c : cases) {
        // Parsing leaves the reference alone. The second case shows it: "320" gets the height 40
        // of the formatted rectangle, not the 45 parsed just before.
        auto* parsed = KTCast<KTValue>(sizeOnly->getObjectValueForStringValue(KTString::createWithCString(c.text)));
        ASSERT_NE(parsed, nullptr) << c.text;
        // The kind is checked before the rectangle is read, as the result must be a rectangle like
        // the reference and not a size made from the two numbers shown.
        ASSERT_EQ(parsed->getCTypeChar(), 'R');
        const _KTRect r = parsed->getRect();
        EXPECT_EQ(r.x, c.rect.x) << c.text;
        EXPECT_EQ(r.y, c.rect.y) << c.text;
        EXPECT_EQ(r.width, c.rect.width) << c.text;
        EXPECT_EQ(r.height, c.rect.height) << c.text;
    }

    KTRef<KTGeometryFormatter> yOnly = formatterShowing("y");
    yOnly->getStringValueForObjectValue(KTValue::createWithPoint(KTMakePoint(5, 7)));
    // The single number goes to y, the one part shown, although x comes first in a point; x keeps
    // its 5.
    auto* point = KTCast<KTValue>(yOnly->getObjectValueForStringValue(KTSTR("12")));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->getPoint().x, 5);
    EXPECT_EQ(point->getPoint().y, 12);

    KTRef<KTGeometryFormatter> nothing = formatterShowing("");
    nothing->getStringValueForObjectValue(KTValue::createWithSize(KTMakeSize(64, 32)));
    // With no part shown, the typed numbers have nowhere to go and the result repeats the
    // reference, 64 by 32.
    auto* size = KTCast<KTValue>(nothing->getObjectValueForStringValue(KTSTR("1, 2")));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->getSize().width, 64);
    EXPECT_EQ(size->getSize().height, 32);

    KTRef<KTGeometryFormatter> ranged = formatterShowing("xywh");
    // A range is accepted as the reference although it has no text, so the refusal below comes
    // from its kind and not from a missing reference.
    ranged->getStringValueForObjectValue(KTValue::createWithRange(KTMakeRange(2, 3)));
    EXPECT_EQ(ranged->getObjectValueForStringValue(KTSTR("1, 2")), nullptr) << "no geometry kind to parse into";
}

TEST(GeometryFormatter, TextsGivenAsValuesAreRewrittenAndBecomeTheReference)
{
    ScopedPool pool;
    struct Case {
        const char* shown;
        const char* given;
        const char* text;
        char kind; // 0: no reference
    };
    // The count of numbers decides the kind: four make a rectangle, and two make a point or a size
    // depending on whether a position or an extent is shown. Three numbers or a single one fit no
    // kind and leave no reference.
    const Case cases[] = {
        {"xywh", "1.9,2,3,4", "1, 2, 3, 4", 'R'},
        {"wh", "1,2,3,4", "3, 4", 'R'},
        {"x", "8.5,9", "8", 'P'},
        {"wh", "8.5,9", "8, 9", 'S'},
        {"xywh", "1,2,3", "", 0},
        {"xywh", "17", "", 0},
    };
    for (const Case& c : cases) {
        KTRef<KTGeometryFormatter> formatter = formatterShowing(c.shown);
        // Gives the formatter a reference first, so the cases without a kind can show that it is
        // dropped and not merely absent.
        formatter->getStringValueForObjectValue(KTValue::createWithRect(KTMakeRect(1, 1, 1, 1)));
        EXPECT_EQ(format(formatter.get(), KTString::createWithCString(c.given)), c.text) << c.given;
        KTValue* reference = formatter->getReferenceValue();
        if (!c.kind) {
            EXPECT_EQ(reference, nullptr) << c.given << ": the earlier reference is dropped";
            EXPECT_EQ(formatter->getObjectValueForStringValue(KTSTR("5")), nullptr);
            // The checks after this branch read the reference, which is null in these cases.
            continue;
        }
        ASSERT_NE(reference, nullptr) << c.given;
        EXPECT_EQ(reference->getCTypeChar(), c.kind) << c.given;
    }
    // The reference read from a four-part text supplies the hidden parts later.
    KTRef<KTGeometryFormatter> sizeOnly = formatterShowing("wh");
    format(sizeOnly.get(), KTSTR("10,20,300,40"));
    auto* parsed = KTCast<KTValue>(sizeOnly->getObjectValueForStringValue(KTSTR("5, 6")));
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->getRect().x, 10);
    EXPECT_EQ(parsed->getRect().y, 20);
    // The 5 typed replaces the width of 300, while x and y come from a reference that was itself
    // read from text.
    EXPECT_EQ(parsed->getRect().width, 5);
}

TEST(GeometryFormatter, OtherObjectsAreLoggedAndForgetTheReference)
{
    ScopedPool pool;
    KTRef<KTGeometryFormatter> formatter = formatterShowing("xywh");
    formatter->getStringValueForObjectValue(KTValue::createWithRect(KTMakeRect(1, 2, 3, 4)));
    // A number is a value of no geometry kind; a list is no value at all.
    KTRef<KTList> list = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // Starts after the rectangle was formatted, so the count covers just the two calls below.
    LogCapture log;
    EXPECT_EQ(format(formatter.get(), list.get()), "");
    // An assertion and not an expectation, because the next line reads the first entry.
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves open
    // how the object is described after it.
    EXPECT_EQ(log.lines()[0].rfind("KTGeometryFormatter cannot format ", 0), 0u) << log.lines()[0];
    EXPECT_EQ(formatter->getReferenceValue(), nullptr);
    EXPECT_EQ(format(formatter.get(), nullptr), "");
    // Nil is treated like any other unsuitable object: empty text, and a line of its own in the
    // log.
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST(GeometryFormatter, HugeTypedNumbersAreWrittenAsTheNearestWholeNumber)
{
    ScopedPool pool;
    KTRef<KTString> text = KTRef<KTString>::adopt(KTNewObject<KTString>());
    // Converting a float this large straight to int is undefined in C++, so the value has to be
    // limited to the int range before it is written.
    KTGeometryFormatter_appendValue(text.get(), 1e30f);
    KTGeometryFormatter_appendValue(text.get(), -1e30f);
    // Cut towards zero, and written as "0" without a minus sign.
    KTGeometryFormatter_appendValue(text.get(), -0.9f);
    // The function appends to the same text, and the separator goes in front of a number when
    // something is already there, so none trails at the end.
    EXPECT_EQ(utf8Of(text.get()), "2147483647, -2147483648, 0");
}

TEST(GeometryFormatter, SwitchesAreAttributesByName)
{
    ScopedPool pool;
    KTRef<KTGeometryFormatter> formatter = formatterShowing("");
    // Goes through the generic setter by key, so the name in the string has to match the switch; a
    // renamed accessor would break this line without a compile error.
    formatter->setValueForKey(KTNumber::createWithBoolValue(true), KTSTR("showsHeight"));
    EXPECT_TRUE(formatter->showsHeight());
    EXPECT_FALSE(formatter->showsWidth());
    // A 3 by 4 size gives "4" alone, which shows that the switch set by name takes part in
    // formatting and is not just stored.
    EXPECT_EQ(format(formatter.get(), KTValue::createWithSize(KTMakeSize(3, 4))), "4");
}
