/*
 * Supplies the base of all compressors: data operations that report themselves as not implemented
 * until a subclass overrides them, and a lookup that hands out one shared instance per class name.
 * The size-limited decompression is built on the virtual getDecompressedData, so a subclass that
 * overrides only that operation gets the limit too. The lookup asks its cache first, then the
 * class registry, and checks the class of a new object before storing it, so that what the cache
 * returns can be cast without another check.
 */
#include "KTFoundation/Archives/KTCompressor.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(KTCompressor, KTObject)

static constexpr const char* kSource = "KTFoundation/KTCompressor";

KTData* KTCompressor::getCompressedData(KTData*) { KTNotImplemented("getCompressedData", kSource); }
KTData* KTCompressor::getDecompressedData(KTData*) { KTNotImplemented("getDecompressedData", kSource); }

KTData* KTCompressor::getDecompressedDataWithMaximumLength(KTData* data, int maximumLength)
{
    KTData* result = getDecompressedData(data);
    // A result of exactly maximumLength bytes still passes: with a limit of 100, 100 bytes are
    // returned and 101 give nil. A nil result stays nil.
    return result && result->getLength() <= maximumLength ? result : nullptr;
}
void KTCompressor::startCompression() { KTNotImplemented("startCompression", kSource); }
KTData* KTCompressor::compressNextData(KTData*) { KTNotImplemented("compressNextData", kSource); }
KTData* KTCompressor::finishCompression() { KTNotImplemented("finishCompression", kSource); }
void KTCompressor::startDecompression() { KTNotImplemented("startDecompression", kSource); }
KTData* KTCompressor::decompressNextData(KTData*) { KTNotImplemented("decompressNextData", kSource); }
KTData* KTCompressor::finishDecompression() { KTNotImplemented("finishDecompression", kSource); }

KTCompressor* KTCompressor::getSharedCompressorWithClassname(KTString* classname)
{
    // Holds the only reference to each instance; they live as long as the process.
    static KTDictionary* sharedCompressors = nullptr;
    if (!classname)
        return nullptr;
    if (sharedCompressors)
        if (KTObject* shared = sharedCompressors->getObjectForKey(classname))
            return static_cast<KTCompressor*>(shared);
    KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(classname);
    if (!description)
        return nullptr;
    KTObject* object = description->newObject();
    object->_initNewObject();
    if (!object->isKindOfClassWithName(KTSTR("KTCompressor"))) {
        object->release();
        return nullptr;
    }
    if (!sharedCompressors)
        sharedCompressors = KTNewObject<KTDictionary>();
    // The key is an immutable string, so that a caller who later changes a mutable classname
    // cannot alter the entry's key.
    sharedCompressors->setObjectForKey(object, classname->getImmutableString());
    // The dictionary now keeps the object alive, so the pointer returned below is borrowed from
    // it.
    object->release();
    return static_cast<KTCompressor*>(object);
}
