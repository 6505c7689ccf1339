// The pasteboard coders: binary and key-value archives, UTF-8 text and file URLs.
#include "KTUserInterface/Pasteboard/KTPasteboardCoder.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTFoundation/Values/KTData.h"
#include "Platform/Values/PlatformPercentDecoding.h"

#include <string>

// Converts single objects to pasteboard bytes and back in four formats behind one interface. In
// the two archive coders both public decode calls end in the virtual decodeArchive, whose flag
// decides whether the allow-list is installed before anything is read. The text and path coders
// bypass archives and the list, because they build nothing but a string or a path, and share the
// UTF-8 helpers below. The allow-list is the only state a coder keeps, so it matters only to the
// archive formats.
KT_IMPLEMENT_CLASS(KTPasteboardCoder, KTObject)
KT_IMPLEMENT_CLASS(KTPasteboardKeyCoder, KTPasteboardCoder)
KT_IMPLEMENT_CLASS(KTStringPasteboardCoder, KTPasteboardCoder)
KT_IMPLEMENT_CLASS(KTFilePathPasteboardCoder, KTPasteboardCoder)

namespace {

// Narrows the 64-bit length to int; the result is used only for a comparison with 0.
int dataLength(KTData* data) { return int(data->getLength()); }

// Returns a copy, so the string stays usable after the data's address is unlocked.
std::string bytesOf(KTData* data)
{
    const int64_t length = data->getLength();
    // Must come before the size_t conversion below, where a negative length would turn into a huge
    // one.
    if (length <= 0)
        return {};
    data->lockAddress();
    std::string bytes(data->getBytes(), size_t(length));
    data->unlockAddress();
    return bytes;
}

// The length is passed along, so the bytes need no terminator. Callers must be ready for nil.
KTString* coderStringOfUTF8(const std::string& bytes)
{
    return KTString::createWithCharsAndEncoding(bytes.data(), int(bytes.size()), KTStringEncodingUTF8);
}

// Never returns nil: when the encoding yields nothing, empty data takes its place, so a nil from
// the text coder means that the object was no string.
KTData* utf8DataOfString(KTString* string)
{
    KTData* data = string->getDataWithEncoding(KTStringEncodingUTF8);
    return data ? data : KTData::createWithSize(0);
}

} // namespace

//==============================================================================
// The binary-archive coder

void KTPasteboardCoder::initObject() { KTObject::initObject(); }

void KTPasteboardCoder::releaseObjects()
{
    KTReleaseAndClear(_allowedClassnames);
    KTObject::releaseObjects();
}

KTList* KTPasteboardCoder::getDefaultAllowedClassnames()
{
    // Built on the first call and then shared by every coder without a list of its own. The
    // nullptr ends the argument list and has to stay last.
    static KTList* const names = KTList::createStaticWithObjects(KTSTR("KTString"), KTSTR("KTNumber"), KTSTR("KTData"),
        KTSTR("KTDate"), KTSTR("KTValue"), KTSTR("KTList"), KTSTR("KTDictionary"), KTSTR("KTSet"), nullptr);
    return names;
}

// Stores a new list made from the caller's, so names added to the caller's list later do not widen
// what may be decoded. With nil the reference stays empty and the field becomes nil, which brings
// the default back.
void KTPasteboardCoder::setAllowedClassnames(KTList* classnames)
{
    KTRef<KTList> copy;
    if (classnames)
        copy = KTRef<KTList>::retain(KTList::createWithList(classnames));
    KTAssign(_allowedClassnames, copy.get());
}

// Only nil falls back to the default. An empty list stays in force and names no class at all.
KTList* KTPasteboardCoder::getAllowedClassnames() { return _allowedClassnames ? _allowedClassnames : getDefaultAllowedClassnames(); }

KTData* KTPasteboardCoder::getDataForObject(KTObject* o)
{
    KTAssert(o);
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    return archiver->getDataForRootObject(o);
}

KTObject* KTPasteboardCoder::getObjectForData(KTData* d)
{
    KTAssert(d);
    return decodeArchive(d, true);
}

// Decodes without the allow-list, so the caller must already have established that this process
// wrote the bytes.
KTObject* KTPasteboardCoder::getObjectForDataWrittenByThisProcess(KTData* d)
{
    KTAssert(d);
    return decodeArchive(d, false);
}

// The one place where the archive format and the allow-list meet; a subclass with another archive
// format overrides this and inherits both public decode calls.
KTObject* KTPasteboardCoder::decodeArchive(KTData* data, bool restricted)
{
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    // Has to precede getRootObjectForData, which does the decoding; a list set afterwards would
    // restrict nothing.
    if (restricted)
        unarchiver->setAllowedClassnames(getAllowedClassnames());
    return unarchiver->getRootObjectForData(data);
}

void KTPasteboardCoder::putObjectsOnPasteboardWithType(KTList* objects, KTPasteboard*, KTString*)
{
    // The archive is made and dropped: the operation carries no behaviour.
    if (objects) {
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        archiver->getDataForRootObject(objects);
    }
}

KTList* KTPasteboardCoder::getObjectsFormPasteboardWithType(KTPasteboard*, KTString*) { return nullptr; }

//==============================================================================
// The key-value-archive coder

KTData* KTPasteboardKeyCoder::getDataForObject(KTObject* o)
{
    KTAssert(o);
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    return archiver->getDataForRootObject(o);
}

// Same contract as the base version, including the list before the decoding, with the key-value
// unarchiver in its place.
KTObject* KTPasteboardKeyCoder::decodeArchive(KTData* data, bool restricted)
{
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    if (restricted)
        unarchiver->setAllowedClassnames(getAllowedClassnames());
    return unarchiver->getRootObjectForData(data);
}

KTList* KTPasteboardKeyCoder::getObjectsFormPasteboardWithType(KTPasteboard*, KTString*) { return nullptr; }

//==============================================================================
// The text coder

KTData* KTStringPasteboardCoder::getDataForObject(KTObject* o)
{
    KTAssert(o);
    // An object of another class casts to null and gives nil instead of being read as a string.
    KTString* string = KTCast<KTString>(o);
    return string ? utf8DataOfString(string) : nullptr;
}

KTObject* KTStringPasteboardCoder::getObjectForData(KTData* d)
{
    KTAssert(d);
    // Empty data is a valid empty string, not a failure, so it gets an object and not nil.
    if (dataLength(d) == 0)
        return KTString::createWithCString("");
    return coderStringOfUTF8(bytesOf(d));
}

void KTStringPasteboardCoder::putObjectsOnPasteboardWithType(KTList*, KTPasteboard*, KTString*) {}
KTList* KTStringPasteboardCoder::getObjectsFormPasteboardWithType(KTPasteboard*, KTString*) { return nullptr; }

//==============================================================================
// The file-path coder

KTData* KTFilePathPasteboardCoder::getDataForObject(KTObject* o)
{
    KTAssert(o);
    KTFilePath* path = KTCast<KTFilePath>(o);
    if (!path)
        return nullptr;
    // The URL's text is what travels, not the plain path.
    KTURL* url = KTURL::createWithFilePath(path);
    return url ? utf8DataOfString(url->getStringValue()) : nullptr;
}

KTObject* KTFilePathPasteboardCoder::getObjectForData(KTData* d)
{
    KTAssert(d);
    // Whether the file exists or not, the path is the URL's decoded path: a
    // URL of an existing file names it, and one of a missing file still
    // gives the path it spells.
    const std::string decoded = Platform::percentDecode(bytesOf(d));
    // A NUL cannot be part of a path; such bytes name nothing.
    if (decoded.find('\0') != std::string::npos)
        return nullptr;
    KTString* text = coderStringOfUTF8(decoded);
    if (!text || text->getLength() < 2)
        return nullptr;
    // Stays nil when no URL can be made from the text, so that case and an exception give the
    // caller the same answer.
    KTFilePath* path = nullptr;
    KTException* failure = KTCatchException([&] {
        if (KTURL* url = KTURL::createWithStringValue(text))
            path = url->getFilePath();
    });
    // An exception raised by malformed text ends here as nil and does not reach the code that is
    // pasting.
    return failure ? nullptr : path;
}

void KTFilePathPasteboardCoder::putObjectsOnPasteboardWithType(KTList*, KTPasteboard*, KTString*) {}
KTList* KTFilePathPasteboardCoder::getObjectsFormPasteboardWithType(KTPasteboard*, KTString*) { return nullptr; }
