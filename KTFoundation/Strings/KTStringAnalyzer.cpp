/*
 * Matches text against wildcard patterns by walking two readers in step, one over the text and one
 * over the pattern. A reader keeps a location and the unit already loaded from it, and a 0 from
 * nextCharacter stands for the end. The pattern reader drops backslashes and, once a '[' has been
 * read, expands the set into a string that stringMatchesCharacter can test. The matcher remembers
 * where the last star's match began, so a later mismatch of plain characters can resume there. The
 * like comparisons check the argument's class before handing over both strings.
 */
#include "KTFoundation/Strings/KTStringAnalyzer.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <vector>

KT_IMPLEMENT_CLASS(KTStringAnalyzer, KTObject)
KT_IMPLEMENT_CLASS(KTPatternAnalyzer, KTStringAnalyzer)

//==============================================================================
// KTStringAnalyzer

KTStringAnalyzer::~KTStringAnalyzer() = default;

void KTStringAnalyzer::releaseObjects()
{
    KTReleaseAndClear(_string);
    // Points into the buffer of the string just let go, so it must not outlive it.
    _units = nullptr;
    KTObject::releaseObjects();
}

bool KTStringAnalyzer::isMagicCharacter(unsigned short c) { return c == '*' || c == '?' || c == '[' || c == ']'; }

void KTStringAnalyzer::initWithString(KTString* string)
{
    KTAssign(_string, string);
    _length = _string ? _string->getLength() : 0;
    // Stays null for a nil or empty string; unitAt then answers 0 from its bounds check without
    // touching it. Length and units must both be set before unitAt(0) below.
    _units = _length > 0 ? _string->getCharactersPtr() : nullptr;
    _location = 0;
    _currentCharacter = unitAt(0);
}

KTString* KTStringAnalyzer::getString() { return _string; }
// Until refreshCurrentCharacter runs, nextCharacter would still answer the unit loaded for the old
// location.
void KTStringAnalyzer::setLocation(int location) { _location = location; }
int KTStringAnalyzer::getLocation() { return _location; }
unsigned short KTStringAnalyzer::getCurrentCharacter() { return _currentCharacter; }
bool KTStringAnalyzer::isAtEnd() { return _location >= _length; }

void KTStringAnalyzer::advance()
{
    if (isAtEnd())
        return;
    _location++;
    _currentCharacter = unitAt(_location);
}

unsigned short KTStringAnalyzer::nextCharacter()
{
    if (isAtEnd())
        return 0;
    unsigned short c = _currentCharacter;
    advance();
    return c;
}

void KTStringAnalyzer::refreshCurrentCharacter()
{
    // At the end the old unit stays loaded, which does no harm to nextCharacter because it tests
    // isAtEnd first.
    if (isAtEnd())
        return;
    _currentCharacter = unitAt(_location);
}

//==============================================================================
// KTPatternAnalyzer

KTPatternAnalyzer::~KTPatternAnalyzer() = default;

void KTPatternAnalyzer::releaseObjects() { KTStringAnalyzer::releaseObjects(); }

unsigned short KTPatternAnalyzer::nextCharacter()
{
    if (isAtEnd())
        return 0;
    // The escaped character is returned like any other, with no sign that a backslash came before
    // it. Two backslashes in a row therefore read as one.
    if (_currentCharacter == '\\') {
        advance();
        if (isAtEnd())
            return 0;
    }
    unsigned short c = _currentCharacter;
    advance();
    return c;
}

// The caller has already read the '['; on return the reader stands just after the ']'.
KTString* KTPatternAnalyzer::bracketedString()
{
    std::vector<unsigned short> set;
    for (;;) {
        unsigned short c = nextCharacter();
        if (c == 0)
            KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "Bad pattern %s for qualifier",
                _string ? _string->getCString() : "");
        if (c == ']')
            break;
        set.push_back(c);
        if (c == '-') {
            // Repeats the character before the '-' as the lower bound, since that character has
            // also been stored as a member. For "a-z" the set grows to a, '-', a, and the next
            // round adds z. A leading '-' gives i = -1 and trips the assertion.
            int i = int(set.size()) - 2;
            KTAssert(i >= 0);
            set.push_back(set[size_t(i)]);
        }
    }
    return KTString::createWithCharacters(set.data(), int(set.size()));
}

// Reads through the same nextCharacter as the matcher, so escapes count alike in both. Any change
// to how the matcher treats '[' or stars has to be repeated here.
bool KTPatternAnalyzer::isValidPattern(KTString* pattern)
{
    if (!pattern)
        return false;
    KTRef<KTPatternAnalyzer> reader = KTRef<KTPatternAnalyzer>::adopt(KTNewObject<KTPatternAnalyzer>());
    reader->initWithString(pattern);
    bool afterStar = false;
    for (unsigned short c = reader->nextCharacter(); c != 0; c = reader->nextCharacter()) {
        // The matcher reads a set only where it does not search after a star.
        if (c == '[' && !afterStar) {
            bool first = true;
            for (;;) {
                unsigned short member = reader->nextCharacter();
                // These are the two cases in which bracketedString raises: the pattern ends inside
                // the set, or the set starts with '-'.
                if (member == 0 || (first && member == '-'))
                    return false;
                if (member == ']')
                    break;
                first = false;
            }
        }
        // Only the first character after a run of stars is searched for.
        afterStar = c == '*';
    }
    return true;
}

//==============================================================================
// Matching

bool stringMatchesCharacter(KTString* set, unsigned short c)
{
    // With the set a, '-', a, z and c = 'm', the first a does not match, then '-' takes a and z as
    // bounds and m lies between them. Reversed bounds such as z-a hold no range, so only the z
    // itself matches.
    KTRef<KTStringAnalyzer> reader = KTRef<KTStringAnalyzer>::adopt(KTNewObject<KTStringAnalyzer>());
    reader->initWithString(set);
    for (;;) {
        unsigned short member = reader->nextCharacter();
        if (member == 0)
            return false;
        if (member == '-') {
            unsigned short low = reader->nextCharacter();
            unsigned short high = reader->nextCharacter();
            if (low <= c && c <= high)
                return true;
        } else if (member == c) {
            return true;
        }
    }
}

bool stringMatchesPatternCaseInsensitive(KTString* string, KTString* pattern, bool caseInsensitive)
{
    if (!string)
        return false;
    if (!pattern)
        return false;
    // The pattern is lowered too, so a set such as [A-Z] becomes [a-z] and fits the lowered text.
    if (caseInsensitive) {
        string = string->getLowercaseString();
        pattern = pattern->getLowercaseString();
    }
    KTRef<KTPatternAnalyzer> patternReader = KTRef<KTPatternAnalyzer>::adopt(KTNewObject<KTPatternAnalyzer>());
    KTRef<KTStringAnalyzer> stringReader = KTRef<KTStringAnalyzer>::adopt(KTNewObject<KTStringAnalyzer>());
    patternReader->initWithString(pattern);
    stringReader->initWithString(string);
    // The resume point of the last star, whose match may still grow.
    std::vector<int> stringLocations;
    // Both vectors hold at most one entry: a new star clears them, and a retry pops before
    // anything is pushed again.
    std::vector<int> patternLocations;

    unsigned short p = 0, s = 0;
    bool magic = false;
    auto readPattern = [&] {
        p = patternReader->nextCharacter();
        magic = KTStringAnalyzer::isMagicCharacter(p);
    };
    auto readString = [&] { s = stringReader->nextCharacter(); };
    readPattern();
    readString();

    enum class Step { compare, afterStar };
    Step step = Step::compare;
    for (;;) {
        if (step == Step::compare) {
            if (p == 0 && s == 0)
                return true;
            if (magic && p == '*') {
                while (magic && p == '*')
                    readPattern();
                // Every other pattern character matches one character, so
                // whatever an earlier star could take this one can take too:
                // only its resume point counts. Keeping the earlier ones made
                // a pattern of many stars take exponential time.
                stringLocations.clear();
                patternLocations.clear();
                step = Step::afterStar;
                continue;
            }
            // A '?' needs a real character. At the end of the text it falls through to the
            // mismatch handling, so "a?" does not match "a".
            if (magic && p == '?' && s != 0) {
                readPattern();
                readString();
                continue;
            }
            if (magic && p == '[' && s != 0) {
                KTString* set = patternReader->bracketedString();
                if (!stringMatchesCharacter(set, s))
                    return false;
                readPattern();
                readString();
                continue;
            }
            // A ']' outside a set counts as magic but has no branch of its own, so it is compared
            // here as a plain character.
            if (p == s) {
                readPattern();
                readString();
                continue;
            }
            if (stringLocations.empty())
                return false;
            // Back to the last star, which now takes one more character.
            stringReader->setLocation(stringLocations.back());
            // setLocation does not load the unit, so each reader must be refreshed before it is
            // read again.
            stringReader->refreshCurrentCharacter();
            stringLocations.pop_back();
            patternReader->setLocation(patternLocations.back());
            patternReader->refreshCurrentCharacter();
            patternLocations.pop_back();
            readPattern();
            readString();
            step = Step::afterStar;
            continue;
        }

        // After a star: find where the rest of the pattern may start.
        bool record = false;
        if (magic && p == '?')
            record = s != 0;
        else if (s == 0)
            record = false;
        else if (p == s)
            record = true;
        else {
            // When the star ends the pattern, p is 0 and this runs to the end of the text, after
            // which the compare step sees two zeros and answers true. If a wanted p is never
            // found, nothing is recorded and the compare step answers false.
            while (s != 0 && s != p)
                readString();
            record = s != 0;
        }
        if (record) {
            // The reader is already past s, so a retry starts one character later, while the 1
            // taken off the pattern location makes it read p again. For "*ab" on "aab" the first
            // try records 1 and 1, then b fails against the second a; the retry reads a and a,
            // then b and b, and matches.
            stringLocations.push_back(stringReader->getLocation());
            patternLocations.push_back(patternReader->getLocation() - 1);
            // p stands for s here, whatever p is: a '[' after a star is literal.
            readPattern();
            readString();
        }
        step = Step::compare;
    }
}

//==============================================================================
// The string's "like" comparisons

bool KTString::isLike(KTObject* otherObject)
{
    KTAssert(otherObject);
    // The static_cast below checks nothing at run time, so the class has to be tested first. The
    // receiver is the text and the argument the pattern.
    if (!otherObject->isKindOfClassWithName(KTSTR("KTString")))
        KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"),
            "it is only allowed to send isLike() to a string for a string");
    return stringMatchesPatternCaseInsensitive(this, static_cast<KTString*>(otherObject), false);
}

bool KTString::isCaseInsensitiveLike(KTObject* otherObject)
{
    KTAssert(otherObject);
    if (!otherObject->isKindOfClassWithName(KTSTR("KTString")))
        KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"),
            "it is only allowed to send isCaseInsensitiveLike() to a string for a string");
    return stringMatchesPatternCaseInsensitive(this, static_cast<KTString*>(otherObject), true);
}
