#include "KTFoundation/Archives/KTCompressor.h"

#include "KTFoundation/Runtime/KTException.h"

KT_IMPLEMENT_CLASS(KTCompressor, KTObject)

static constexpr const char* kSource = "KTFoundation/KTCompressor";

KTData* KTCompressor::getCompressedData(KTData*) { KTNotImplemented("getCompressedData", kSource); }
KTData* KTCompressor::getDecompressedData(KTData*) { KTNotImplemented("getDecompressedData", kSource); }
void KTCompressor::startCompression() { KTNotImplemented("startCompression", kSource); }
KTData* KTCompressor::compressNextData(KTData*) { KTNotImplemented("compressNextData", kSource); }
KTData* KTCompressor::finishCompression() { KTNotImplemented("finishCompression", kSource); }
void KTCompressor::startDecompression() { KTNotImplemented("startDecompression", kSource); }
KTData* KTCompressor::decompressNextData(KTData*) { KTNotImplemented("decompressNextData", kSource); }
KTData* KTCompressor::finishDecompression() { KTNotImplemented("finishDecompression", kSource); }
