/*
 * Edits strings in place and checks the resulting text, length and units, alongside the methods
 * that answer a changed copy. Two helpers build the same text in 8-bit or UTF-16 storage, and some
 * tests run over both because an edit must come out the same in either. The helpers hand their
 * strings to the autorelease pool, so a test that uses them opens a ScopedPool first and does not
 * release them. Misuse that raises is caught with KTCatchException, while the edit that ends the
 * process needs a death test.
 */
#include "KTStringTestSupport.h"
#include "KTTestSupport.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A mutable string owned by the pool, with 8-bit text only.
KTString* mutableString(const char* c)
{
    // The new object comes with a reference of its own; autorelease passes it to the pool, so
    // callers must not release the result.
    KTString* s = KTNewObject<KTString>();
    s->setCString(c);
    s->autorelease();
    return s;
}

// A mutable string whose text is UTF-16.
KTString* mutableWideString(const char* c)
{
    KTString* s = KTNewObject<KTString>();
    KTString* source = str(c);
    // Filling the string through setCharacters instead of setCString is what makes its text
    // UTF-16. The source string just supplies the units.
    s->setCharacters(source->getCharactersPtr(), source->getLength());
    s->autorelease();
    return s;
}

} // namespace

TEST(KTStringEditing, SetLength)
{
    ScopedPool pool;
    for (bool wide : {false, true}) {
        KTString* s = wide ? mutableWideString("abcd") : mutableString("abcd");
        // The present length is already refused, so a call has to make the string shorter. The
        // same string is then cut to 2, which shows the refused call left it usable.
        EXPECT_EQ(exceptionName(KTCatchException([&] { s->setLength(4); })), "KTAssertionException");
        s->setLength(2);
        EXPECT_EQ(textOf(s), "ab");
        EXPECT_EQ(s->getLength(), 2);
        s->setLength(0);
        EXPECT_EQ(textOf(s), "");
    }
}

TEST(KTStringEditing, ReplacingRanges)
{
    ScopedPool pool;
    // A range is a location and a length, so {1, 2} covers the "bc" of "abcd". {4, 0} is an empty
    // range at the very end, where replacing amounts to appending. A null substitute deletes the
    // range.
    struct Case {
        KTRange range;
        const char* substitute;
        const char* expected;
    } cases[] = {
        {{1, 2}, "X", "aXd"},
        {{1, 2}, nullptr, "ad"},
        {{4, 0}, "e", "abcde"},
        {{0, 4}, "", ""},
    };
    for (const Case& c : cases) {
        // The edit works in place, so each row needs a fresh string. The copying method is held to
        // the same result.
        KTString* s = mutableString("abcd");
        s->replaceRangeWithString(c.range, c.substitute ? str(c.substitute) : nullptr);
        EXPECT_EQ(textOf(s), c.expected);
        EXPECT_EQ(textOf(str("abcd")->getStringByReplacingRangeWithString(c.range, c.substitute ? str(c.substitute) : nullptr)), c.expected);
    }
    // The range would end at 1 + 2 = 3, past the length of 2.
    EXPECT_EQ(exceptionName(KTCatchException([] { mutableString("ab")->replaceRangeWithString(KTMakeRange(1, 2), nullptr); })),
        "KTAssertionException");
}

TEST(KTStringEditing, ReplacingSubstrings)
{
    ScopedPool pool;
    // "aaa" shows the repeated search: replacing at 0 gives "baa", then the "aa" at 1 gives "bba".
    // In "aab" the first edit gives "aba", whose new "ab" starts before the place just edited and
    // is still found, giving "baa".
    struct Case {
        const char* text;
        const char* target;
        const char* substitute;
        const char* expected;
    } cases[] = {
        {"banana", "a", "b", "bbnbnb"},
        {"banana", "an", "x", "bxxa"},
        // Of the same length: an occurrence the edit makes is replaced too.
        {"aaa", "aa", "ba", "bba"},
        {"aab", "ab", "ba", "baa"},
        // A substitute that contains the target: each original occurrence is
        // replaced once and the edit ends.
        {"banana", "a", "aa", "baanaanaa"},
        {"aaa", "a", "ba", "bababa"},
        {"banana", "na", "", "ba"},
        {"banana", "", "x", "banana"},
        {"banana", "q", "x", "banana"},
    };
    for (const Case& c : cases) {
        for (bool wide : {false, true}) {
            KTString* s = wide ? mutableWideString(c.text) : mutableString(c.text);
            s->replaceString(str(c.target), str(c.substitute));
            EXPECT_EQ(textOf(s), c.expected) << c.text << ": " << c.target << " -> " << c.substitute << (wide ? " (UTF-16)" : "");
        }
        EXPECT_EQ(textOf(str(c.text)->getStringByReplacingString(str(c.target), str(c.substitute))), c.expected);
    }
    KTString* s = mutableString("banana");
    // A null substitute leaves the text as it was, whereas replaceRangeWithString deletes the
    // range for null.
    s->replaceString(str("a"), nullptr);
    EXPECT_EQ(textOf(s), "banana");
}

TEST(KTStringEditing, AppendKeepsTheRepresentation)
{
    ScopedPool pool;
    KTString* s = mutableString("ab");
    s->appendString(str("cd"));
    EXPECT_EQ(textOf(s), "abcd");
    // Only UTF-16 strings answer getCharacterAtIndex without building a form;
    // use the 8-bit pointer staying put as the sign of an 8-bit-only edit.
    const char* before = s->getCString();
    s->appendString(str(""));
    EXPECT_EQ(s->getCString(), before);
    // The three bytes are one character, U+4E00, which Mac Roman cannot hold, so the string has to
    // go over to UTF-16. The length grows by one, from 4 to 5.
    s->appendString(KTString::createWithCStringAndEncoding("\xE4\xB8\x80", KTStringEncodingUTF8));
    EXPECT_EQ(s->getLength(), 5);
    EXPECT_EQ(s->getCharacterAtIndex(4), 0x4E00);
}

TEST(KTStringEditing, ChangingCharacters)
{
    ScopedPool pool;
    KTString* s = mutableString("abca");
    s->replaceCharByChar('a', 'x');
    EXPECT_EQ(textOf(s), "xbcx");
    // Both characters are exchanged together. Two replacements in a row would turn "xbcx" into
    // "bbcb" and then "xxcx".
    s->swapChars('x', 'b');
    EXPECT_EQ(textOf(s), "bxcb");
    s->setCharAtIndex('z', 1);
    EXPECT_EQ(textOf(s), "bzcb");

    // A byte given to a UTF-16 string means the same character as in 8-bit text.
    KTString* w = mutableWideString("abc");
    // The byte has to be decoded before it is stored; merely widening it would give 0x008E, or
    // 0xFF8E where char is signed.
    w->setCharAtIndex('\x8E', 0);  // é in Mac OS Roman
    EXPECT_EQ(w->getCharacterAtIndex(0), 0x00E9);
    w->replaceCharByChar('b', '\x8E');
    EXPECT_EQ(w->getCharacterAtIndex(1), 0x00E9);
    w->setCharacterAtIndex(0x4E00, 2);
    EXPECT_EQ(w->getCharacterAtIndex(2), 0x4E00);
}

TEST(KTStringEditing, TakingOverABuffer)
{
    ScopedPool pool;
    KTString* s = mutableString("old");
    // The string takes the buffer over, so it must come from KTMalloc and is not freed here. The
    // equal pointer below shows that no copy was made.
    char* buffer = static_cast<char*>(KTMalloc(8));
    std::strcpy(buffer, "new");
    s->setCStringNoCopy(buffer);
    EXPECT_EQ(s->getCString(), buffer);
    s->appendCString("er");
    EXPECT_EQ(textOf(s), "newer");
}

TEST(KTStringEditing, Trimming)
{
    ScopedPool pool;
    KTString* blanks = str(" ");
    EXPECT_EQ(textOf(str("  a b  ")->getStringByTrimmingCharactersInString(blanks)), "a b");
    EXPECT_EQ(textOf(str("  a b  ")->getStringByTrimmingLeadingCharactersInString(blanks)), "a b  ");
    EXPECT_EQ(textOf(str("  a b  ")->getStringByTrimmingTrailingCharactersInString(blanks)), "  a b");
    // With 0 as the second argument neither end is trimmed.
    EXPECT_EQ(textOf(str("  a  ")->getStringByTrimmingCharactersInString(blanks, 0)), "  a  ");
    // Text made up wholly of blanks answers the shared empty string, compared here by pointer.
    EXPECT_EQ(str("    ")->getStringByTrimmingCharactersInString(blanks, 6), KTString::getEmptyString());
    // Removing reaches characters in the middle, which trimming leaves alone.
    EXPECT_EQ(textOf(str("a-b-c")->getStringByRemovingCharactersInString(str("-"))), "abc");
}

TEST(KTStringEditing, CaseChangesAndNumber)
{
    ScopedPool pool;
    // The plural turns a final y into "ies" and otherwise adds an s, even to a word that is
    // already plural. The singular turns "ies" into y and otherwise drops the last character
    // whatever it is, so "cat" gives "ca". "ies" with nothing before it counts as an ordinary word
    // and gives "ie".
    struct Case {
        const char* text;
        const char* plural;
        const char* singular;
    } cases[] = {
        {"city", "cities", "cit"},
        {"CITY", "CITIES", "CIT"},
        {"cat", "cats", "ca"},
        {"cities", "citiess", "city"},
        {"cats", "catss", "cat"},
        {"bus", "buss", "bu"},
        {"ies", "iess", "ie"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(str(c.text)->getPluralizedString()), c.plural) << c.text;
        EXPECT_EQ(textOf(str(c.text)->getSingularizedString()), c.singular) << c.text;
    }
    EXPECT_EQ(textOf(str("CITIES")->getSingularizedString()), "CITY");
    // Underscores and blanks are dropped, and the letter after one becomes a capital. The other
    // letters are lowered, as "wORLD" shows below.
    EXPECT_EQ(textOf(str("a_b c")->getCapitalizedString()), "ABC");
    EXPECT_EQ(textOf(str("hello_world")->getCapitalizedString()), "HelloWorld");
    EXPECT_EQ(textOf(str("hello wORLD")->getCapitalizedString()), "HelloWorld");
    EXPECT_EQ(textOf(str("")->getCapitalizedString()), "");
    EXPECT_EQ(textOf(str("title")->getCapitalizedFirstCharacterString()), "Title");
    EXPECT_EQ(textOf(str("Title")->getDecapitalizedFirstCharacterString()), "title");
    EXPECT_EQ(textOf(str("")->getCapitalizedFirstCharacterString()), "");
}

TEST(KTStringEditing, NormalizingIsNotImplemented)
{
    ScopedPool pool;
    // Both the name and the full reason are pinned, so this test has to change once the method
    // does something.
    KTException* e = KTCatchException([] { str("a")->getNormalizedString(); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(textOf(e->getName()), "KTNotImplementedException");
    EXPECT_EQ(textOf(e->getReason()), "Function getNormalizedString not implemented yet in KTFoundation/KTString.");
}

TEST(KTStringEditingDeathTest, ChangingACharacterOfAnImmutableStringEndsTheProcess)
{
    // This edit exits with status 1 instead of raising, so KTCatchException could not hold it.
    // EXPECT_EXIT runs it in a child process, which keeps the remaining tests alive.
    EXPECT_EXIT(str("fixed")->setCharAtIndex('x', 0), ::testing::ExitedWithCode(1), "");
}
