// KTBzip2Compressor: whole-data compression into plain bzip2 streams (block
// size 5) with libbz2. Data already in the form asked for passes through, so
// archives written before compression was switched on still load.
//
//     KTData* packed = KTBzip2Compressor::getSharedCompressor()->getCompressedData(plain);
//
// Compressed data comes from files: a stream that is truncated, corrupt or
// would unpack beyond the output limit answers nil, never the bytes decoded so
// far as if they were the whole.
#pragma once

#include "KTFoundation/Archives/KTCompressor.h"

class KTBzip2Compressor : public KTCompressor {
    KT_DECLARE_CLASS(KTBzip2Compressor)
public:
    static KTBzip2Compressor* getSharedCompressor();

    KTData* getCompressedData(KTData* plainData) override;
    // Nil for a stream that does not decode whole.
    KTData* getDecompressedData(KTData* plainData) override;
    KTData* getDecompressedDataWithMaximumLength(KTData* plainData, int maximumLength) override;

    // The most bytes one stream may unpack to: 1 GB unless changed. A forged
    // stream of a few kilobytes can otherwise ask for gigabytes.
    static int getMaximumDecompressedLength();
    static void setMaximumDecompressedLength(int length);
};

KTObject* _KTNew_KTBzip2Compressor();
