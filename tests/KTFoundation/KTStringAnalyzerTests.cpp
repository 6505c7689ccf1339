// Wildcard matching of strings against patterns, and the two readers under it.
#include "KTFileTestSupport.h"

#include "KTFoundation/Strings/KTStringAnalyzer.h"

namespace {

struct LikeCase {
    const char* string;
    const char* pattern;
    bool matches;
};

// The string is the receiver and the pattern the argument. The two are not interchangeable, since
// wildcards count only in the pattern.
bool like(const char* string, const char* pattern) { return str(string)->isLike(str(pattern)); }

class KTStringAnalyzerTest : public testing::Test {
protected:
    // A member rather than a local, so the pool is in place before a test body starts and outlives
    // every local in it.
    ScopedPool pool;
};

} // namespace

TEST_F(KTStringAnalyzerTest, PatternsMatchAsWildcards)
{
    // A pattern has to account for the whole string: "ab" fails on "abc" because the c is left
    // over, and "abcd" fails because its d finds nothing. A star may stand for no characters, so
    // "*" matches the empty string while "?" does not.
    const LikeCase cases[] = {
        {"abc", "abc", true},
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "*", true},
        {"abc", "a?c", true},
        {"abc", "[a-c]bc", true},
        {"abc", "a[bx]c", true},
        {"abc", "ab", false},
        {"abc", "abcd", false},
        {"abc", "a?", false},
        {"abc", "[d-z]*", false},
        {"", "", true},
        {"", "*", true},
        {"", "?", false},
        {"abc", "a***c", true},
        {"abc", "***", true},
        // A star that must give characters back to a later match.
        {"abcbcd", "a*bcd", true},
        {"aXbXc", "*X*X*", true},
        {"aXb", "*X*X*", false},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*ppx", false},
        // A '?' right after a star is searched for like a plain character.
        {"abcd", "a*?d", true},
        {"ad", "a*?d", false},
        // The escaped star is still a star; an escaped backslash is one backslash.
        {"abbc", "a\\*c", true},
        {"a\\c", "a\\\\c", true},
        {"a", "[a-]", true},
        {"-", "[a-]", false},
        {"b", "[a-]", false},
        // After a star a '[' is looked for literally.
        {"x[ab", "x*[ab", true},
    };
    for (const LikeCase& c : cases)
        EXPECT_EQ(like(c.string, c.pattern), c.matches) << '"' << c.string << "\" like \"" << c.pattern << '"';
}

TEST_F(KTStringAnalyzerTest, ManyStarsMatchWithoutTryingEverySplit)
{
    // Twenty stars before a letter the text lacks: an answer at once, not
    // after every way of sharing the text among the stars.
    const std::string text(300, 'a');
    // The pattern becomes "a*" twenty times over. Nothing here measures time, so a matcher that
    // tried every split would show up as a run that does not finish.
    std::string pattern;
    for (int i = 0; i < 20; ++i)
        pattern += "a*";
    EXPECT_FALSE(like(text.c_str(), (pattern + "b").c_str()));
    EXPECT_TRUE(like((text + "b").c_str(), (pattern + "b").c_str()));
    // A later star still lets an earlier part match late.
    EXPECT_TRUE(like("xabyabz", "*ab*ab?"));
    // The two "ab" sit at 1 and 4 and end the string, which leaves no character for the "?".
    EXPECT_FALSE(like("xabyab", "*ab*ab?"));
    // The "ab" at 0 is followed by c, so the star must stretch to 3 before "abd" fits.
    EXPECT_TRUE(like("abcabd", "*abd"));
}

TEST_F(KTStringAnalyzerTest, CaseInsensitiveMatchingFoldsAsciiLetters)
{
    EXPECT_TRUE(str("ABC")->isCaseInsensitiveLike(str("a*")));
    EXPECT_FALSE(str("ABC")->isLike(str("a*")));
    // Folding has to reach the bounds of a set as well as plain letters: a falls in [A-C] and b
    // equals B.
    EXPECT_TRUE(str("abc")->isCaseInsensitiveLike(str("[A-C]B?")));
}

TEST_F(KTStringAnalyzerTest, CharactersBeyondMacRomanCompareAsUnits)
{
    const unsigned short text[] = {0x4E2D, 0x6587, 'x'};
    KTString* string = KTString::createWithCharacters(text, 3);
    // Each "?" takes one 16-bit unit. Two are needed before the x, which is why "?x" fails below.
    EXPECT_TRUE(string->isLike(str("??x")));
    EXPECT_FALSE(string->isLike(str("?x")));
    // 0x4E2D lies between the bounds 0x4E00 and 0x9FFF, and the star takes the remaining two
    // units.
    const unsigned short range[] = {'[', 0x4E00, '-', 0x9FFF, ']', '*'};
    EXPECT_TRUE(string->isLike(KTString::createWithCharacters(range, 6)));
}

TEST_F(KTStringAnalyzerTest, BadPatternsRaiseClearly)
{
    KTException* unclosed = KTCatchException([] { like("abc", "[abc"); });
    ASSERT_NE(unclosed, nullptr);
    EXPECT_EQ(exceptionName(unclosed), "KTInternalInconsistencyException");
    EXPECT_EQ(textOf(unclosed->getReason()), "Bad pattern [abc for qualifier");

    // A dash that opens a set has no character before it to start a range from. This raises an
    // assertion, not the bad pattern exception, and the test looks for the failed condition in its
    // text.
    KTException* leadingDash = KTCatchException([] { like("abc", "[-a]bc"); });
    ASSERT_NE(leadingDash, nullptr);
    EXPECT_EQ(exceptionName(leadingDash), "KTAssertionException");
    EXPECT_NE(textOf(leadingDash->getReason()).find("i >= 0"), std::string::npos);
}

TEST_F(KTStringAnalyzerTest, OnlyStringPatternsAreAccepted)
{
    KTException* nilPattern = KTCatchException([] { str("abc")->isLike(nullptr); });
    EXPECT_EQ(exceptionName(nilPattern), "KTAssertionException");
    // An object that is not a string gets a message naming the method that was called, so the two
    // methods are checked separately.
    KTException* number = KTCatchException([] { str("abc")->isLike(KTData::createWithSize(1)); });
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(textOf(number->getReason()), "it is only allowed to send isLike() to a string for a string");
    KTException* caseless = KTCatchException([] { str("abc")->isCaseInsensitiveLike(KTData::createWithSize(1)); });
    ASSERT_NE(caseless, nullptr);
    EXPECT_EQ(textOf(caseless->getReason()), "it is only allowed to send isCaseInsensitiveLike() to a string for a string");
    // Called directly, the matching function answers false for a null string instead of raising.
    EXPECT_FALSE(stringMatchesPatternCaseInsensitive(nullptr, str("*"), false));
}

TEST_F(KTStringAnalyzerTest, TypedPatternsCanBeCheckedBeforeUse)
{
    // A backslash does not protect a bracket, so "\[abc" still opens a set that is not closed.
    // After a star the bracket is literal, but in "a*?[b" the "?" comes between them and the
    // bracket opens a set again.
    const struct {
        const char* pattern;
        bool valid;
    } cases[] = {
        {"a*", true}, {"[a-c]x", true}, {"", true}, {"x*[ab", true},
        {"[abc", false}, {"[-a]", false}, {"a[", false}, {"\\[abc", false}, {"a*?[b", false}, {"**[b", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KTPatternAnalyzer::isValidPattern(str(c.pattern)), c.valid) << c.pattern;
        // What the check lets through never raises.
        if (c.valid) {
            EXPECT_EQ(KTCatchException([&] { like("abc", c.pattern); }), nullptr) << c.pattern;
        }
    }
    EXPECT_FALSE(KTPatternAnalyzer::isValidPattern(nullptr));
}

TEST_F(KTStringAnalyzerTest, SetsReadRangesAndSingleCharacters)
{
    // The set is in the form bracketedString yields, where "a-c" is written "a-ac". The b does not
    // appear in it and is found through the range alone.
    EXPECT_TRUE(stringMatchesCharacter(str("a-ac"), 'b'));
    EXPECT_TRUE(stringMatchesCharacter(str("xyz"), 'y'));
    EXPECT_FALSE(stringMatchesCharacter(str("xyz"), 'a'));
    EXPECT_FALSE(stringMatchesCharacter(str(""), 'a'));
}

TEST_F(KTStringAnalyzerTest, ReadersWalkUnitsAndSkipEscapes)
{
    KTRef<KTStringAnalyzer> reader = KTRef<KTStringAnalyzer>::adopt(KTNewObject<KTStringAnalyzer>());
    reader->initWithString(str("ab"));
    // Looking at the current character does not move the reader: the next call still answers a.
    EXPECT_EQ(reader->getCurrentCharacter(), 'a');
    EXPECT_EQ(reader->nextCharacter(), 'a');
    EXPECT_EQ(reader->nextCharacter(), 'b');
    EXPECT_TRUE(reader->isAtEnd());
    EXPECT_EQ(reader->nextCharacter(), 0);
    // After the move the current character is refreshed before it is read again; location 1 holds
    // the b.
    reader->setLocation(1);
    reader->refreshCurrentCharacter();
    EXPECT_EQ(reader->getCurrentCharacter(), 'b');

    KTRef<KTPatternAnalyzer> pattern = KTRef<KTPatternAnalyzer>::adopt(KTNewObject<KTPatternAnalyzer>());
    // The literal is four characters: backslash, star, x, backslash. The escaped star comes out
    // with no trace of its backslash.
    pattern->initWithString(str("\\*x\\"));
    EXPECT_EQ(pattern->nextCharacter(), '*');
    EXPECT_EQ(pattern->nextCharacter(), 'x');
    EXPECT_EQ(pattern->nextCharacter(), 0) << "a trailing backslash ends the pattern";

    // The same reader is set up again and starts afresh. The text begins just after an opening
    // bracket, and the closing one ends the set without becoming part of it.
    pattern->initWithString(str("a-cx]"));
    EXPECT_EQ(textOf(pattern->bracketedString()), "a-acx");
}
