/*
 * Checks splitting, joining, substring ranges, prefixes, patterns and character searches on
 * strings. Many cases run on both the 8-bit and the UTF-16 form of a text, because the answers
 * must not depend on how it is stored. Helpers turn lists of strings into vectors and back, so
 * that expected results can be written as plain literals. Their strings and lists are
 * autoreleased, so the tests that use them open a pool first.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A string whose text lives only in UTF-16, from UTF-8 source text.
KTString* wide(const char* utf8) { return KTString::createWithCStringAndEncoding(utf8, KTStringEncodingUTF8); }

// The texts are copied out, so the comparison goes by content and a failed test prints the parts.
std::vector<std::string> parts(KTList* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->getCount(); ++i)
        out.push_back(textOf(static_cast<KTString*>(list->getObjectAtIndex(i))));
    return out;
}

KTList* listOf(std::initializer_list<const char*> texts)
{
    KTList* list = KTNewObject<KTList>();
    // The list is handed back without ownership and lasts as long as the caller's pool.
    list->autorelease();
    for (const char* t : texts)
        list->addObject(str(t));
    return list;
}

} // namespace

TEST(KTStringSearch, SplittingAtASeparator)
{
    ScopedPool pool;
    // With empty parts kept, a leading or inner one is reported but one after the last separator
    // is not: ,a, gives an empty part and a. An empty text gives no parts at all, not one empty
    // part.
    struct Case {
        const char* text;
        const char* separator;
        bool skipEmpty;
        std::vector<std::string> expected;
    } cases[] = {
        {"a,,b", ",", true, {"a", "b"}},
        {"a,,b", ",", false, {"a", "", "b"}},
        {",a,", ",", true, {"a"}},
        {",a,", ",", false, {"", "a"}},
        {"", ",", false, {}},
        {"abc", ",", false, {"abc"}},
        {"a::b::c", "::", false, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parts(str(c.text)->getComponentsSeparatedByString(str(c.separator), c.skipEmpty)), c.expected)
            << c.text << " at " << c.separator;
        // The same split over the UTF-16 form gives the same parts.
        EXPECT_EQ(parts(KTString::createWithCharacters(str(c.text)->getCharactersPtr(), str(c.text)->getLength())
                            ->getComponentsSeparatedByString(str(c.separator), c.skipEmpty)),
            c.expected)
            << c.text << " (UTF-16) at " << c.separator;
    }
}

// Narrowed to Mac OS Roman, both CJK characters would become 0x1A and the
// separator would be found inside the words.
TEST(KTStringSearch, SplittingAndSearchingKeepCharactersOutsideMacRoman)
{
    ScopedPool pool;
    // Each word is a single character, so the slash is at index 1 and the second word at index 2.
    KTString* words = wide("\xE4\xB8\x80/\xE4\xBA\x8C");  // U+4E00 / U+4E8C
    KTList* split = words->getComponentsSeparatedByString(str("/"));
    ASSERT_EQ(split->getCount(), 2);
    EXPECT_EQ(static_cast<KTString*>(split->getObjectAtIndex(0))->getCharacterAtIndex(0), 0x4E00);
    EXPECT_EQ(static_cast<KTString*>(split->getObjectAtIndex(1))->getCharacterAtIndex(0), 0x4E8C);

    // A separator outside Mac OS Roman must not match a different such character.
    EXPECT_EQ(words->getComponentsSeparatedByString(wide("\xE4\xBA\x8C"))->getCount(), 1);
    // The separator is the last character, so the part after it is empty and dropped, which leaves
    // one. If both characters were narrowed to 0x1A, the first would match as well and add an
    // empty part in front of the slash, giving two.
    EXPECT_EQ(words->getComponentsSeparatedByString(wide("\xE4\xBA\x8C"), false)->getCount(), 1);
    EXPECT_EQ(words->getRangeOfSubstring(wide("\xE4\xBA\x8C")).location, 2);
    EXPECT_FALSE(wide("\xE4\xB8\x80")->containsString(wide("\xE4\xBA\x8C")));
    // The char argument is taken as Mac OS Roman and compared by its Unicode value: 0x8E stands
    // for U+00E9, at index 1.
    EXPECT_EQ(wide("a\xC3\xA9")->getIndexOfChar('\x8E'), 1);  // é in Mac OS Roman
    // 0x1A is what the two words would narrow to, so finding it would mean the search ran on
    // narrowed text.
    EXPECT_EQ(words->getIndexOfChar('\x1A'), -1);
}

TEST(KTStringSearch, SplittingAtACharacterSet)
{
    ScopedPool pool;
    KTList* words = str("  one \t two  three ")->getComponentsSeparatedByStringSet(str(" \t"));
    // Runs of separators, also at the ends, yield no empty parts, and space and tab may mix within
    // a run.
    EXPECT_EQ(parts(words), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(static_cast<KTString*>(words->getObjectAtIndex(0))->isMutable());
    EXPECT_EQ(str("   ")->getComponentsSeparatedByStringSet(str(" "))->getCount(), 0);
    // The run of two spaces becomes one underscore, and the spaces at both ends vanish without a
    // replacement.
    EXPECT_EQ(textOf(str(" a  b ")->getStringByReplacingCharacterSetByString(str(" "), str("_"))), "a_b");
    EXPECT_EQ(str("a b")->getComponentsSeparatedByStringSet(str(" "), true), nullptr);
}

TEST(KTStringSearch, Joining)
{
    ScopedPool pool;
    KTString* joined = KTString::createWithComponentsJoinedByString(listOf({"a", "b", "c"}), str(", "));
    EXPECT_EQ(textOf(joined), "a, b, c");
    EXPECT_FALSE(joined->isMutable());
    EXPECT_EQ(textOf(KTString::createWithComponentsJoinedByString(listOf({}), str(","))), "");
    // A null separator joins the parts directly.
    EXPECT_EQ(textOf(KTString::createWithComponentsJoinedByString(listOf({"a", "b"}), nullptr)), "ab");
}

TEST(KTStringSearch, RangesOfSubstrings)
{
    ScopedPool pool;
    // In abcbc the substring bc starts at 1 and 3. The range {2, 2} allows starts at 2 and 3, so
    // the match at 3 counts although it ends one past the range. The range {2, 1} allows a start
    // at 2 alone and finds nothing. A range that begins at the end of the text answers {-1, 0}
    // instead of raising. The empty substring is found at the start of a range unless the range is
    // empty.
    struct Case {
        const char* text;
        const char* substring;
        KTRange range;
        KTRange expected;
    } cases[] = {
        // The start must lie inside the range; the end may pass it.
        {"abcbc", "bc", {2, 2}, {3, 2}},
        {"abcbc", "bc", {2, 1}, {-1, 0}},
        {"abcbc", "bc", {0, 1}, {-1, 0}},
        {"abcbc", "bc", {0, 2}, {1, 2}},
        {"abcbc", "bc", {5, 3}, {-1, 0}},
        {"abcbc", "", {2, 1}, {2, 0}},
        {"abcbc", "", {2, 0}, {-1, 0}},
        {"abc", "cd", {0, 3}, {-1, 0}},
    };
    for (const Case& c : cases) {
        for (bool unicode : {false, true}) {
            KTString* receiver = unicode ? KTString::createWithCharacters(str(c.text)->getCharactersPtr(), str(c.text)->getLength()) : str(c.text);
            KTRange found = receiver->getRangeOfSubstringInRange(str(c.substring), c.range);
            EXPECT_EQ(found.location, c.expected.location) << c.text << " / " << c.substring << (unicode ? " (UTF-16)" : "");
            EXPECT_EQ(found.length, c.expected.length) << c.text << " / " << c.substring << (unicode ? " (UTF-16)" : "");
        }
    }
    // A hit is written as location and length in one string, so the matches at 1 and 3 read 1,2
    // and 3,2.
    EXPECT_EQ(parts(str("abcbcx")->getRangeStringsOfSubstringInRange(str("bc"), KTMakeRange(0, 6))),
        (std::vector<std::string>{"1,2", "3,2"}));
}

TEST(KTStringSearch, PrefixesAndSuffixes)
{
    ScopedPool pool;
    KTString* s = str("abc");
    // An empty string is a prefix and a suffix of the text, while null is neither and is answered
    // with false instead of an assertion.
    EXPECT_TRUE(s->hasPrefix(str("")));
    EXPECT_TRUE(s->hasSuffix(str("")));
    EXPECT_FALSE(s->hasPrefix(nullptr));
    EXPECT_FALSE(s->hasSuffix(nullptr));
    EXPECT_TRUE(s->hasPrefix(str("ab")));
    EXPECT_FALSE(s->hasPrefix(str("bc")));
    EXPECT_TRUE(s->hasSuffix(str("bc")));
    EXPECT_FALSE(s->hasSuffix(str("abcd")));
    EXPECT_FALSE(str("xabc")->hasPrefix(str("abc")));
    EXPECT_TRUE(wide("na\xC3\xAFve")->hasSuffix(wide("\xC3\xAFve")));
}

TEST(KTStringSearch, CommonPrefixes)
{
    ScopedPool pool;
    EXPECT_EQ(textOf(KTString::getCommonPrefixOfStrings(listOf({"abcd", "abce", "abx"}))), "ab");
    // Where nothing is shared the answer is nullptr, not an empty string, so callers must check
    // before using it. An empty list answers the same.
    EXPECT_EQ(KTString::getCommonPrefixOfStrings(listOf({"abc", "xyz"})), nullptr);
    EXPECT_EQ(KTString::getCommonPrefixOfStrings(listOf({})), nullptr);
    EXPECT_EQ(textOf(KTString::getCommonPrefixOfStrings(listOf({"same"}))), "same");

    // The prefix shared by all, not the longest one any two neighbours share.
    EXPECT_EQ(textOf(KTString::getCommonPrefixFromStrings(listOf({"abcd", "abce", "abx"}))), "ab");
    EXPECT_EQ(KTString::getCommonPrefixFromStrings(listOf({"abc", "xyz", "xyw"})), nullptr);
    // The longest prefix two neighbours share is no prefix of them all.
    EXPECT_EQ(KTString::getCommonPrefixFromStrings(listOf({"abc", "abd", "xyz"})), nullptr);
    EXPECT_EQ(KTString::getCommonPrefixFromStrings(listOf({"a", "xyzw", "xyzq"})), nullptr);
    EXPECT_EQ(KTString::getCommonPrefixFromStrings(listOf({})), nullptr);
    EXPECT_EQ(str("abc")->getLengthOfEqualPrefixWithString(str("abd")), 2);
}

TEST(KTStringSearch, RegularExpressions)
{
    ScopedPool pool;
    EXPECT_FALSE(str("xabcx")->matchesRegularExpressionPattern(str("b.d")));
    // A pattern may match anywhere in the text unless it is anchored: a.c is found inside xabcx,
    // while ^b fails because the text starts with x.
    EXPECT_TRUE(str("xabcx")->matchesRegularExpressionPattern(str("a.c")));
    EXPECT_FALSE(str("xabcx")->matchesRegularExpressionPattern(str("^b")));
    // A pattern that cannot be compiled, here an unclosed group, counts as no match and raises
    // nothing.
    EXPECT_FALSE(str("xabcx")->matchesRegularExpressionPattern(str("(")));
    EXPECT_TRUE(str("take 12")->matchesRegularExpressionPattern(str("[0-9]+$")));
}

TEST(KTStringSearch, Characters)
{
    ScopedPool pool;
    // Searching for the zero character finds the terminator, so the index equals the length, 5.
    EXPECT_EQ(str("hello")->getIndexOfChar(0), 5);
    EXPECT_EQ(str("hello")->getIndexOfChar('l'), 2);
    EXPECT_EQ(str("hello")->getIndexOfChar('z'), -1);
    EXPECT_EQ(str("hello")->getIndexOfCharacter('o'), 4);
    EXPECT_TRUE(str("12.5")->containsOnlyCharactersFromString(str("0123456789.")));
    EXPECT_FALSE(str("12a")->containsOnlyCharactersFromString(str("0123456789.")));
    // An empty text holds no character outside the set, so the answer is true.
    EXPECT_TRUE(str("")->containsOnlyCharactersFromString(str("x")));
    EXPECT_DOUBLE_EQ(str("ab12")->getPercentageOfCharacters(str("0123456789")), 50.0);
    // With no characters the share is zero divided by zero, which gives NaN; callers that compare
    // the result must expect it.
    EXPECT_TRUE(std::isnan(str("")->getPercentageOfCharacters(str("0"))));
    // Unlike getIndexOfChar(), containsChar() does not accept the zero character and asserts.
    EXPECT_EQ(KTCatchException([] { str("a")->containsChar(0); })->getName()->isEqualToCString("KTAssertionException"), true);
}

TEST(KTStringSearch, WideStringSearch)
{
    // The search is given no lengths, so these arrays need a closing zero.
    const unsigned short text[] = {'a', 'b', 'c', 0};
    const unsigned short bc[] = {'b', 'c', 0};
    const unsigned short cd[] = {'c', 'd', 0};
    const unsigned short empty[] = {0};
    EXPECT_EQ(wcsstr(text, bc), text + 1);
    EXPECT_EQ(wcsstr(text, cd), nullptr);
    EXPECT_EQ(wcsstr(text, empty), text);
    // An empty pattern matches at the start of a text that has characters, but not in an empty
    // one.
    EXPECT_EQ(wcsstr(empty, empty), nullptr);
}
