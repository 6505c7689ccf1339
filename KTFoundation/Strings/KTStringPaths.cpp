// KTString's operations on POSIX path strings: components, extensions and the
// cropping of names to a maximum length.

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"

namespace {

// The search runs backwards, so the first hit is the last slash, and a trailing slash counts:
// "a/b/" gives 3. An empty string skips the loop and gives -1.
int findLastSlash(KTString* string)
{
    for (int i = string->getLength() - 1; i >= 0; --i)
        if (string->getCharAtIndex(i) == '/')
            return i;
    return -1;
}

// The index of the '.' that starts the extension, or -1. The scan runs from the
// second-to-last character down to the second, so a leading or trailing dot
// never makes an extension.
int findExtensionDot(KTString* string)
{
    // For "a.tar.gz" the scan starts at index 6 and stops at the dot at 5, so the last of several
    // dots wins. Strings shorter than three characters skip the loop.
    for (int i = string->getLength() - 2; i >= 1; --i) {
        const char c = string->getCharAtIndex(i);
        // A slash ends the name being examined, so a dot in a directory does not count:
        // "v1.2/readme" gives -1.
        if (c == '/')
            return -1;
        if (c == '.')
            return i;
    }
    return -1;
}

} // namespace

// Without a slash the string itself is returned, not a copy. A path that ends in a slash has an
// empty last component: "usr/" asks for the substring from index 4, its length.
KTString* KTString::getLastPathComponent()
{
    const int slash = findLastSlash(this);
    if (slash < 0)
        return this;
    return getSubstringFromIndex(slash + 1);
}

// A string without a slash comes back unchanged rather than empty. Otherwise the slash goes too,
// so "/usr/lib" gives "/usr".
KTString* KTString::getStringByDeletingLastPathComponent()
{
    const int slash = findLastSlash(this);
    if (slash < 0)
        return this;
    // Cutting before a slash at index 0 would lose the root, so "/usr" gives "/". The root alone
    // has nothing above it and gives the empty string.
    if (slash == 0)
        return getLength() > 1 ? KTSTR("/") : getEmptyString();
    return getSubstringToIndex(slash);
}

KTString* KTString::getFileExtension()
{
    const int dot = findExtensionDot(this);
    return dot < 0 ? getEmptyString() : getSubstringFromIndex(dot + 1);
}

KTString* KTString::getStringByDeletingFileExtension()
{
    const int dot = findExtensionDot(this);
    return dot < 0 ? this : getSubstringToIndex(dot);
}

// Compares the end of the text instead of calling getFileExtension, so an extension with a dot
// inside works: "a.tar.gz" has both "gz" and "tar.gz". A null extension matches every string.
bool KTString::hasFileExtension(KTString* extension)
{
    if (!extension)
        return true;
    const int length = getLength();
    const int extensionLength = extension->getLength();
    // The 2 stands for the dot and at least one character before it: ".txt" has length 4, less
    // than 3 + 2, and fails, while "a.txt" passes with its dot at 5 - 3 - 1 = 1. The length test
    // must come first, because it keeps that index at 1 or more.
    return length >= extensionLength + 2 && hasSuffix(extension)
        && getCharacterAtIndex(length - extensionLength - 1) == '.';
}

KTString* KTString::getStringByAppendingFileExtension(KTString* extension)
{
    if (!extension)
        return createWithString(this);
    return createWithFormat("%@.%@", this, extension);
}

KTString* KTString::getStringByAppendingLastPathComponent(KTString* component)
{
    const int length = getLength();
    // The order of the tests matters: the character reads at the end need a non-empty path and a
    // non-null, non-empty component. A slash already present on either side is kept and none is
    // added.
    const bool needsSlash = length == 0 || !component || component->getLength() == 0
        || (getCharAtIndex(length - 1) != '/' && component->getCharAtIndex(0) != '/');
    return createWithFormat(needsSlash ? "%@/%@" : "%@%@", this, component);
}

namespace {

bool isCroppingLeadSurrogate(unsigned short unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isCroppingTrailSurrogate(unsigned short unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The first count characters, one fewer rather than half of a character
// outside the 16-bit plane.
KTString* croppedHead(KTString* text, int count)
{
    // A lead surrogate as the last kept unit has its other half just behind the cut. When count
    // equals the whole length nothing is cut, so no check is needed.
    if (count > 0 && count < text->getLength() && isCroppingLeadSurrogate(text->getCharacterAtIndex(count - 1)))
        --count;
    return text->getSubstringToIndex(count);
}

// The last count characters, likewise.
KTString* croppedTail(KTString* text, int count)
{
    const int length = text->getLength();
    // Here length - count is the first kept unit; a trail surrogate there has lost its lead, so
    // the cut moves one unit to the right.
    if (count > 0 && count < length && isCroppingTrailSurrogate(text->getCharacterAtIndex(length - count)))
        --count;
    return text->getSubstringFromIndex(length - count);
}

} // namespace

// Lengths are counted in UTF-16 units and include the three dots. A result can come out shorter
// than maxLength where a cut would split a surrogate pair. Text that fits, and a cropping value
// other than the three handled here, returns the string itself.
KTString* KTString::getCroppedString(KTTextCropping cropping, int maxLength)
{
    const int length = getLength();
    if (length == 0 || length <= maxLength
        || (cropping != KTTextCroppingHead && cropping != KTTextCroppingMiddle && cropping != KTTextCroppingTail))
        return this;
    // A column too narrow for the ellipsis shows the first characters that fit.
    if (maxLength < 3)
        return maxLength <= 0 ? getEmptyString() : croppedHead(this, maxLength);
    const int kept = maxLength - 3;
    switch (cropping) {
    // The cropping value names the end that is removed, so cropping the head keeps the tail.
    case KTTextCroppingHead:
        return createWithFormat("...%@", croppedTail(this, kept));
    case KTTextCroppingTail:
        return createWithFormat("%@...", croppedHead(this, kept));
    default: {
        // The ellipsis replaces the middle character; removals alternate
        // between its two sides, the side before first.
        const int middle = length / 2;
        // The middle character and the removed ones make room for three dots, hence length + 2 -
        // maxLength. For length 10 and maxLength 7, middle is 5 and removed is 5: the head keeps 5
        // - 3 = 2, the tail 4 - 2 = 2, and 2 + 3 + 2 = 7. With maxLength at least 3 neither side
        // becomes negative.
        const int removed = length + 2 - maxLength;
        const int headLength = middle - (removed + 1) / 2;
        const int tailLength = (length - middle - 1) - removed / 2;
        return createWithFormat("%@...%@", croppedHead(this, headLength), croppedTail(this, tailLength));
    }
    }
}

KTString* KTString::getCroppedStringByPreservingFileExtension(KTTextCropping cropping, int maxLength)
{
    KTString* extension = getFileExtension();
    if (extension->getLength() == 0)
        return getCroppedString(cropping, maxLength);
    // The extension and its dot are kept whole and taken off the name's share: "report.txt" at 8
    // leaves 8 - 3 - 1 = 4 for the name, which tail cropping turns into "r...".
    KTString* name = getStringByDeletingFileExtension()->getCroppedString(cropping, maxLength - extension->getLength() - 1);
    return createWithFormat("%@.%@", name, extension);
}

KTString* KTString::getStringByDeletingLastComponentForSeparator(KTString* separator)
{
    KTAssert(separator);
    KTList* parts = getComponentsSeparatedByString(separator, true);
    KTList* kept = KTList::createWithList(parts);
    if (kept->getCount() > 0)
        kept->removeLastObject();
    return createWithComponentsJoinedByString(kept, KTSTR("."));
}

//==============================================================================
// Line endings

namespace {

constexpr unsigned short kLineSeparator = 0x2028;
constexpr unsigned short kParagraphSeparator = 0x2029;

// The length of the line ending at i (2 for "\r\n"), 0 for text.
int lineEndingLengthAt(const unsigned short* units, int length, int i)
{
    const unsigned short c = units[i];
    // "\r\n" has to count as one ending, or each such line break would be seen as two. The bounds
    // test comes first because a '\r' may be the last unit.
    if (c == '\r')
        return i + 1 < length && units[i + 1] == '\n' ? 2 : 1;
    return c == '\n' || c == kLineSeparator || c == kParagraphSeparator ? 1 : 0;
}

} // namespace

// The kinds are tried in a fixed order, not by position: a Unicode separator anywhere wins over an
// earlier '\n', and '\r' alone counts when there is no '\n' at all. The result is null when the
// text has no line ending, so callers must check for it.
KTString* KTString::getLineEnding()
{
    if (containsCharacter(kLineSeparator))
        return createWithCharacters(&kLineSeparator, 1);
    if (containsCharacter(kParagraphSeparator))
        return createWithCharacters(&kParagraphSeparator, 1);
    const int newline = getIndexOfCharacter('\n');
    // The first '\n' decides for the whole text: "a\r\nb\nc" gives "\r\n".
    if (newline >= 0 && newline < getLength())
        return newline > 0 && getCharacterAtIndex(newline - 1) == '\r' ? KTSTR("\r\n") : KTSTR("\n");
    if (containsCharacter('\r'))
        return KTSTR("\r");
    return nullptr;
}

bool KTString::hasConsistentLineEndings()
{
    const int length = getLength();
    if (length == 0)
        return true;
    const unsigned short* units = getCharactersPtr();
    int firstAt = -1;
    int firstLength = 0;
    for (int i = 0; i < length;) {
        const int ending = lineEndingLengthAt(units, length, i);
        if (ending == 0) {
            ++i;
            continue;
        }
        if (firstAt < 0) {
            firstAt = i;
            // Length and first unit together identify an ending: "\r" and "\r\n" begin alike and
            // differ in length, while "\r" and "\n" differ in the unit. Text with one ending or
            // none is consistent.
            firstLength = ending;
        } else if (ending != firstLength || units[i] != units[firstAt]) {
            return false;
        }
        i += ending;
    }
    return true;
}

KTString* KTString::getStringWithLineEnding(KTString* ending)
{
    KTString* result = KTNewObject<KTString>();
    const int length = getLength();
    const unsigned short* units = length > 0 ? getCharactersPtr() : nullptr;
    int runStart = 0;
    for (int i = 0; i < length;) {
        const int endingLength = lineEndingLengthAt(units, length, i);
        if (endingLength == 0) {
            ++i;
            continue;
        }
        // Two endings in a row have no text between them, but the replacement is still appended
        // for each, so blank lines survive.
        if (i > runStart)
            result->appendCharacters(units + runStart, i - runStart);
        result->appendString(ending);
        i += endingLength;
        runStart = i;
    }
    // Text after the last ending has not been copied by the loop.
    if (length > runStart)
        result->appendCharacters(units + runStart, length - runStart);
    result->makeImmutable();
    return static_cast<KTString*>(result->autorelease());
}

KTList* KTString::getComponentsSeparatedByLineEnding()
{
    // Unifying the endings first lets a single separator split every kind. Empty parts are
    // skipped, so blank lines vanish: "a\r\n\r\nb" gives "a" and "b".
    return getStringWithLineEnding(KTSTR("\n"))->getComponentsSeparatedByString(KTSTR("\n"), true);
}
