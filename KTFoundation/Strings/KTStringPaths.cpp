// KTString's operations on POSIX path strings: components, extensions and the
// cropping of names to a maximum length.

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

namespace {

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
    for (int i = string->getLength() - 2; i >= 1; --i) {
        const char c = string->getCharAtIndex(i);
        if (c == '/')
            return -1;
        if (c == '.')
            return i;
    }
    return -1;
}

} // namespace

KTString* KTString::getLastPathComponent()
{
    KTAssert(this != 0);
    const int slash = findLastSlash(this);
    if (slash < 0)
        return this;
    return getSubstringFromIndex(slash + 1);
}

KTString* KTString::getStringByDeletingLastPathComponent()
{
    KTAssert(this != 0);
    const int slash = findLastSlash(this);
    if (slash < 0)
        return this;
    if (slash == 0)
        return getLength() > 1 ? KTSTR("/") : getEmptyString();
    return getSubstringToIndex(slash);
}

KTString* KTString::getFileExtension()
{
    KTAssert(this != 0);
    const int dot = findExtensionDot(this);
    return dot < 0 ? getEmptyString() : getSubstringFromIndex(dot + 1);
}

KTString* KTString::getStringByDeletingFileExtension()
{
    KTAssert(this != 0);
    const int dot = findExtensionDot(this);
    return dot < 0 ? this : getSubstringToIndex(dot);
}

KTString* KTString::getStringByAppendingFileExtension(KTString* extension)
{
    KTAssert(this != 0);
    if (!extension)
        return createWithString(this);
    return createWithFormat("%@.%@", this, extension);
}

KTString* KTString::getStringByAppendingLastPathComponent(KTString* component)
{
    KTAssert(this != 0);
    const int length = getLength();
    const bool needsSlash = length == 0 || !component || component->getLength() == 0
        || (getCharAtIndex(length - 1) != '/' && component->getCharAtIndex(0) != '/');
    return createWithFormat(needsSlash ? "%@/%@" : "%@%@", this, component);
}

KTString* KTString::getCroppedString(KTTextCropping cropping, int maxLength)
{
    KTAssert(this != 0);
    const int length = getLength();
    if (length == 0 || length <= maxLength
        || (cropping != KTTextCroppingHead && cropping != KTTextCroppingMiddle && cropping != KTTextCroppingTail))
        return this;
    // The cropping works as if one character were replaced by the ellipsis and
    // neighbours of the ellipsis removed one by one; with fewer than three
    // characters allowed it runs out of neighbours, which the editing
    // operations report as a range error.
    if (maxLength < 3) {
        if (cropping == KTTextCroppingHead)
            _KTRaiseAssertion(__LINE__, __FILE__, "range.location+range.length <= getLength()");
        _KTRaiseAssertion(__LINE__, __FILE__, "range.location >= 0");
    }
    const int kept = maxLength - 3;
    switch (cropping) {
    case KTTextCroppingHead:
        return createWithFormat("...%@", getSubstringFromIndex(length - kept));
    case KTTextCroppingTail:
        return createWithFormat("%@...", getSubstringToIndex(kept));
    default: {
        // The ellipsis replaces the middle character; removals alternate
        // between its two sides, the side before first.
        const int middle = length / 2;
        const int removed = length + 2 - maxLength;
        const int headLength = middle - (removed + 1) / 2;
        const int tailLength = (length - middle - 1) - removed / 2;
        return createWithFormat("%@...%@", getSubstringToIndex(headLength), getSubstringFromIndex(length - tailLength));
    }
    }
}

KTString* KTString::getCroppedStringByPreservingFileExtension(KTTextCropping cropping, int maxLength)
{
    KTAssert(this != 0);
    KTString* extension = getFileExtension();
    if (extension->getLength() == 0)
        return getCroppedString(cropping, maxLength);
    KTString* name = getStringByDeletingFileExtension()->getCroppedString(cropping, maxLength - extension->getLength() - 1);
    return createWithFormat("%@.%@", name, extension);
}
