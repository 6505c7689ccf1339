/*
 * Checks the conversions between the library's objects and platform values: rectangles and points,
 * strings, nested value trees, raw data and four-character codes. Geometry is run from a table of
 * cases, and the tree test builds one nested platform value and then walks the converted objects.
 * Converting inward drops some kinds of value without notice, and converting outward handles data
 * but neither strings nor null. Tests that create objects open a ScopedPool first.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTPlatformValues.h"

#include <gtest/gtest.h>

#include <string>

using Platform::Value;

TEST(KTPlatformValues, Rectangles)
{
    // The input lists x, y, width, height, while the expected edges are in the order top, left,
    // bottom, right. Edges are added before the fraction is cut: 10.7 + 5.6 = 16.3 gives right 16,
    // where 10 + 5 would give 15. Cutting goes toward zero, so -1.5 becomes -1. Values beyond 16
    // bits wrap: 70000 - 65536 = 4464.
    struct Case {
        _KTRect rect;
        Platform::ShortRect expected;
    };
    const Case cases[] = {
        {KTInfiniteRect, {-10000, -10000, 10000, 10000}},
        {{KTInfiniteRect.x, KTInfiniteRect.y, 5, 5}, {0, 0, 0, 0}},
        {{10.7f, 20.2f, 5.6f, 3.3f}, {20, 10, 23, 16}},
        {{-1.5f, 0, 1, 1}, {0, -1, 1, 0}},
        {{70000, 0, 0, 0}, {0, 4464, 0, 4464}},
    };
    for (const Case& c : cases) {
        const Platform::ShortRect r = KTShortRectForKTRect(c.rect);
        // The expected values of this case are placeholders and are not compared; it just has to
        // miss the special result for the infinite rectangle.
        if (c.rect.x == KTInfiniteRect.x && c.rect.width == 5) {
            EXPECT_NE(r.right, 10000) << "only the whole infinite rectangle is special";
            continue;
        }
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(r.right, c.expected.right);
    }
    const _KTRect whole{3, 4, 100, 50};
    // Whole numbers within range survive the round trip: x 3 and width 100 become left 3 and right
    // 103, and 103 - 3 gives 100 again.
    const _KTRect back = KTRectForShortRect(KTShortRectForKTRect(whole));
    EXPECT_EQ(back.x, 3);
    EXPECT_EQ(back.y, 4);
    EXPECT_EQ(back.width, 100);
    EXPECT_EQ(back.height, 50);
    const Platform::ShortPoint p = KTShortPointForKTPoint(_KTPoint{7.9f, -2.5f});
    EXPECT_EQ(p.h, 7);
    EXPECT_EQ(p.v, -2);
    EXPECT_EQ(KTPointForShortPoint(p).y, -2.0f);
}

TEST(KTPlatformValues, StringsArriveComposed)
{
    ScopedPool pool;
    EXPECT_EQ(KTPlatformStringForKTString(nullptr), u"");
    EXPECT_EQ(KTPlatformStringForKTString(KTSTR("abc")), u"abc");
    // Compares pointers, so the shared empty instance is required and not merely an equal string.
    EXPECT_EQ(KTStringForPlatformString(u""), KTString::getEmptyString());
    KTString* composed = KTStringForPlatformString(u"Cafe\u0301");
    // Five UTF-16 units go in and four characters come out, because e and the combining accent are
    // joined to U+00E9. Splitting the ligature below needs compatibility normalization; canonical
    // composition would leave it whole.
    ASSERT_EQ(composed->getLength(), 4);
    EXPECT_EQ(composed->getCharacterAtIndex(3), 0xE9);
    EXPECT_EQ(KTStringForPlatformString(u"\uFB01")->getLength(), 2) << "the fi ligature decomposes to f and i";
}

TEST(KTPlatformValues, NestedTreesConvert)
{
    ScopedPool pool;
    Value::Dictionary inner;
    inner.emplace_back(Value(u"flag"), Value(true));
    inner.emplace_back(Value(u"when"), Value(Value::Date{1.0}));
    inner.emplace_back(Value(u"rate"), Value(0.1));
    Value::List list;
    list.emplace_back(int64_t(1));
    list.emplace_back(true);
    list.emplace_back(Value::Data{1, 2});
    list.emplace_back(Value::Data{});
    list.emplace_back(int64_t(1) << 40);
    Value::Dictionary outer;
    outer.emplace_back(Value(u"inner"), Value(std::move(inner)));
    outer.emplace_back(Value(u"list"), Value(std::move(list)));
    outer.emplace_back(Value(false), Value(u"key is no object"));

    KTObject* converted = KTObjectForPlatformValue(Value(std::move(outer)));
    ASSERT_TRUE(converted && converted->isKindOfClassWithName(KTSTR("KTDictionary")));
    KTDictionary* d = static_cast<KTDictionary*>(converted);
    // Two of three entries remain, as the one with a boolean key is dropped.
    EXPECT_EQ(d->getCount(), 2);
    KTDictionary* innerObject = static_cast<KTDictionary*>(d->getObjectForKey(KTSTR("inner")));
    ASSERT_NE(innerObject, nullptr);
    EXPECT_EQ(innerObject->getCount(), 1) << "booleans and dates disappear";
    KTNumber* rate = static_cast<KTNumber*>(innerObject->getObjectForKey(KTSTR("rate")));
    ASSERT_NE(rate, nullptr);
    // The double 0.1 arrives narrowed to a float, so it has to be compared with 0.1f.
    EXPECT_EQ(rate->getCType(), 'f');
    EXPECT_EQ(rate->getFloatValue(), 0.1f);
    KTList* listObject = static_cast<KTList*>(d->getObjectForKey(KTSTR("list")));
    ASSERT_NE(listObject, nullptr);
    // Of five elements the boolean and the empty data are dropped, and the rest close up: the data
    // that was third is now at index 1.
    ASSERT_EQ(listObject->getCount(), 3);
    EXPECT_EQ(static_cast<KTNumber*>(listObject->getObjectAtIndex(0))->getCType(), 'i');
    EXPECT_EQ(static_cast<KTData*>(listObject->getObjectAtIndex(1))->getLength(), 2);
    EXPECT_EQ(static_cast<KTNumber*>(listObject->getObjectAtIndex(2))->getInt64Value(), int64_t(1) << 40);

    // A boolean on its own converts to null, whereas a value without a kind raises an assertion.
    EXPECT_EQ(KTObjectForPlatformValue(Value(true)), nullptr);
    KTException* failure = KTCatchException([] { KTObjectForPlatformValue(Value()); });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(textOf(failure->getName()), "KTAssertionException");
}

TEST(KTPlatformValues, OnlyDataConvertsOutward)
{
    ScopedPool pool;
    const Value data = KTPlatformValueForKTObject(KTData::createWithBytes("xyz", 3));
    ASSERT_NE(data.getData(), nullptr);
    EXPECT_EQ(*data.getData(), (Value::Data{'x', 'y', 'z'}));
    EXPECT_EQ(KTPlatformValueForKTObject(KTSTR("text")).getKind(), Value::Kind::none);
    EXPECT_EQ(KTPlatformValueForKTObject(nullptr).getKind(), Value::Kind::none);
}

TEST(KTPlatformValues, FourCharacterCodes)
{
    ScopedPool pool;
    EXPECT_EQ(OSTypeForKTString(KTSTR("TEXT")), 0x54455854u);
    // A code needs exactly four characters: three are not padded to "TXT " but give four spaces,
    // the same as null. In a valid code the first character is the highest byte, so T, 0x54,
    // leads.
    EXPECT_EQ(OSTypeForKTString(KTSTR("TXT")), 0x20202020u);
    EXPECT_EQ(OSTypeForKTString(nullptr), 0x20202020u);
    EXPECT_EQ(textOf(KTStringForOSType(0x54455854u)), "TEXT");
    EXPECT_EQ(textOf(KTStringForOSType(0x41420043u)), "AB") << "a zero byte ends the text";
    EXPECT_STREQ(_NSPrintForDebugger(nullptr), "NULL");
    EXPECT_STREQ(_NSPrintForDebugger(KTSTR("shown")), "shown");
    EXPECT_EQ(textOf(ktstr("interned")), "interned");
}
