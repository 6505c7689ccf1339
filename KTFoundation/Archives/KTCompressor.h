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
    // Nil when the data would unpack to more than maximumLength bytes: for
    // readers of small documents, so that a tiny forged stream cannot cost
    // seconds and gigabytes before it is refused. Compressors without a
    // limit of their own unpack whole and then compare.
    virtual KTData* getDecompressedDataWithMaximumLength(KTData* data, int maximumLength);
    virtual void startCompression();
    virtual KTData* compressNextData(KTData* data);
    virtual KTData* finishCompression();
    virtual void startDecompression();
    virtual KTData* decompressNextData(KTData* data);
    virtual KTData* finishDecompression();
};

KTObject* _KTNew_KTCompressor();
