/*
 * Builds a URL as one complete string and answers questions about its parts by searching that
 * string anew. The factories and the other initializers funnel into initWithStringValue, which
 * completes partial input or refuses it. With arguments, the encoded query is then added to the
 * string while the dictionary is kept beside it. The accessors need a completed string: they raise
 * without one, or when it lacks "://".
 */
#include "KTFoundation/Files/KTURL.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstring>

KT_IMPLEMENT_CLASS(KTURL, KTObject)

namespace {

constexpr int KTInvalidCharacterRangeLocation = -1;

KTString* urlEncoded(KTString* text)
{
    char* encoded = text->getCStringWithEncoding(KTStringEncodingURLEncoded);
    KTString* result = KTString::createWithCString(encoded ? encoded : "");
    // The encoded buffer belongs to the caller, so it is freed here, after the result string has
    // been made from it. A null buffer gives an empty string.
    KTFree(encoded);
    return result;
}

KTString* urlDecoded(const char* chars, int length)
{
    return KTString::createWithCharsAndEncoding(chars, length, KTStringEncodingURLEncoded);
}

// The position of the first "://", checked as the accessors require.
int separatorLocation(KTString* string)
{
    KTRange range = string->getRangeOfSubstring(KTSTR("://"));
    if (range.location == KTInvalidCharacterRangeLocation)
        _KTRaiseAssertion(__LINE__, __FILE__, "range.location != KTInvalidCharacterRangeLocation");
    return range.location;
}

} // namespace

void KTURL::initObject() { KTObject::initObject(); }

void KTURL::releaseObjects()
{
    KTReleaseAndClear(_string);
    KTReleaseAndClear(_arguments);
    KTObject::releaseObjects();
}

KTURL* KTURL::createWithStringValue(KTString* string)
{
    // The reference owns the new object, so it is released when initialization answers null. On
    // success detach gives up that ownership and autorelease takes it over.
    KTRef<KTURL> url = KTRef<KTURL>::adopt(KTNewObject<KTURL>());
    if (!url->initWithStringValue(string))
        return nullptr;
    return static_cast<KTURL*>(url.detach()->autorelease());
}

KTURL* KTURL::createWithStringValueAndArguments(KTString* string, KTDictionary* arguments)
{
    KTRef<KTURL> url = KTRef<KTURL>::adopt(KTNewObject<KTURL>());
    if (!url->initWithStringValueAndArguments(string, arguments))
        return nullptr;
    return static_cast<KTURL*>(url.detach()->autorelease());
}

KTURL* KTURL::createWithFilePath(KTFilePath* path)
{
    KTRef<KTURL> url = KTRef<KTURL>::adopt(KTNewObject<KTURL>());
    if (!url->initWithFilePath(path))
        return nullptr;
    return static_cast<KTURL*>(url.detach()->autorelease());
}

KTURL* KTURL::initWithStringValue(KTString* string)
{
    // A null, empty or one-character string counts as a caller's error and raises; longer text
    // that cannot be completed answers null instead.
    if (!(string && string->getLength() > 1))
        _KTRaiseAssertion(__LINE__, __FILE__, "string && string->getLength() > 1");
    KTReleaseAndClear(_string);
    KTString* completed = nullptr;
    if (string->hasPrefix(KTSTR("//")))
        completed = KTString::createWithFormat("file:%@", string);
    else if (string->hasPrefix(KTSTR("/")))
        completed = KTString::createWithFormat("file://localhost%@", string);
    else if (string->containsString(KTSTR("://")))
        completed = string;
    else if (string->getLength() > 2 && string->getSubstringToIndex(3)->isCaseInsensitiveEqualTo(KTSTR("www")))
        completed = KTString::createWithFormat("http://%@", string);
    if (!completed)
        return nullptr;
    KTAssign(_string, completed);
    return this;
}

KTURL* KTURL::initWithStringValueAndArguments(KTString* string, KTDictionary* arguments)
{
    if (!initWithStringValue(string))
        return nullptr;
    // The arguments are stored even when empty, but an empty or null dictionary adds no "?" to the
    // string.
    KTAssign(_arguments, arguments);
    if (!arguments || arguments->getCount() == 0)
        return this;
    KTString* query = KTNewObject<KTString>();
    query->autorelease();
    query->appendString(_string);
    query->appendCString("?");
    KTList* keys = arguments->getAllKeys();
    for (int i = 0; i < keys->getCount(); ++i) {
        KTObject* key = keys->getObjectAtIndex(i);
        KTObject* value = arguments->getObjectForKey(key);
        // Keys and values that are not strings are written through their description, and a
        // missing value becomes empty text, giving "key=". Pairs follow the order in which
        // getAllKeys returns the keys.
        KTString* keyText = key->isKindOfClassWithName(KTSTR("KTString")) ? static_cast<KTString*>(key) : key->getObjectDescription();
        KTString* valueText = !value ? KTString::getEmptyString()
            : value->isKindOfClassWithName(KTSTR("KTString")) ? static_cast<KTString*>(value)
                                                              : value->getObjectDescription();
        if (i > 0)
            query->appendCString("&");
        // Key and value are encoded separately, so that "&" or "=" inside them cannot be mistaken
        // for the separators added here.
        query->appendString(urlEncoded(keyText));
        query->appendCString("=");
        query->appendString(urlEncoded(valueText));
    }
    query->makeImmutable();
    KTAssign(_string, query);
    return this;
}

KTURL* KTURL::initWithFilePath(KTFilePath* path)
{
    KTAssert(path);
    return initWithStringValue(path->getPosixPath());
}

KTURL* KTURL::createWithURLEncodedCString(const char* cString)
{
    KTAssert(cString);
    KTDictionary* arguments = KTDictionary::create();
    const char* question = std::strchr(cString, '?');
    if (!question)
        return createWithStringValueAndArguments(urlDecoded(cString, int(std::strlen(cString))), arguments);
    KTString* base = urlDecoded(cString, int(question - cString));
    const char* p = question + 1;
    for (;;) {
        const char* equals = std::strchr(p, '=');
        if (!equals)
            break;
        const char* ampersand = std::strchr(equals + 1, '&');
        const char* end = ampersand ? ampersand : equals + std::strlen(equals);
        KTString* key = urlDecoded(p, int(equals - p));
        KTString* value = urlDecoded(equals + 1, int(end - equals - 1));
        arguments->setObjectForKey(value, key);
        if (!ampersand)
            break;
        p = ampersand + 1;
    }
    // The decoded pairs are encoded again while the string is rebuilt, so its query may differ in
    // spelling or order from the input.
    return createWithStringValueAndArguments(base, arguments);
}

//==============================================================================
// Parts

KTString* KTURL::getProtocol()
{
    if (!_string)
        _KTRaiseAssertion(__LINE__, __FILE__, "this != NULL && _string != NULL");
    return _string->getSubstringToIndex(separatorLocation(_string));
}

KTString* KTURL::getPathName()
{
    if (!_string)
        _KTRaiseAssertion(__LINE__, __FILE__, "_string != NULL");
    return _string->getSubstringFromIndex(separatorLocation(_string) + 3);
}

KTString* KTURL::getDomain()
{
    // For "localhost/a" the slash is at 9, so the domain is "localhost" and getPath returns "/a".
    // Without a slash this method raises, whereas getPath returns empty text.
    KTString* pathName = getPathName();
    int slash = pathName->getIndexOfChar('/');
    if (slash < 0)
        _KTRaiseAssertion(__LINE__, __FILE__, "range.location != KTInvalidCharacterRangeLocation");
    return pathName->getSubstringToIndex(slash);
}

KTString* KTURL::getPath()
{
    KTString* pathName = getPathName();
    int slash = pathName->getIndexOfChar('/');
    if (slash < 0)
        return KTString::getEmptyString();
    return pathName->getSubstringFromIndex(slash);
}

KTFilePath* KTURL::getFilePath()
{
    // The protocol is tested first, so other URLs return null before getDomain runs. A "file" URL
    // with no "/" after its domain raises there.
    if (!getProtocol()->isCaseInsensitiveEqualTo(KTSTR("file")))
        return nullptr;
    if (getDomain()->isCaseInsensitiveEqualTo(KTSTR("localhost")))
        return KTFilePath::createWithPosixPath(getPath());
    return KTFilePath::createWithPosixPath(_string->getSubstringFromIndex(7));
}
