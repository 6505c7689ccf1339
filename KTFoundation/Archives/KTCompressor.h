// KTCompressor: turns a whole data object into a compressed one and back. The
// concrete compressors override the data operations; the streaming operations
// are offered by none of them.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTData;

class KTCompressor : public KTObject {
    KT_DECLARE_CLASS(KTCompressor)
public:
    // The process-wide instance of a compressor class, made on first use; nil
    // for nil, an unregistered name or a class that is no compressor. The
    // caller does not own it. Filled from the main thread.
    static KTCompressor* getSharedCompressorWithClassname(KTString* classname);

    virtual KTData* getCompressedData(KTData* data);
    virtual KTData* getDecompressedData(KTData* data);
    virtual void startCompression();
    virtual KTData* compressNextData(KTData* data);
    virtual KTData* finishCompression();
    virtual void startDecompression();
    virtual KTData* decompressNextData(KTData* data);
    virtual KTData* finishDecompression();
};

KTObject* _KTNew_KTCompressor();
