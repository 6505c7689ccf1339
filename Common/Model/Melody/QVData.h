// QVData: a per-frame play table that knows which part of it is stale. The
// wave segments keep one per parameter (pitch, envelope, formant, time ...)
// and recompute only the invalid range before the audio thread reads it.
//
//     QVData* table = ...;                       // 100 frames of floats
//     table->setUnitSizeAndUsedIndexSize(4, 100);
//     table->invalidateRange({10, 5});           // frames 10..14 stale
//     table->invalidateRange({40, 2});           // now 10..41
//     KTRange stale = table->getInvalidRange();  // {10, 32}
//
// One range, not a set of ranges: the recomputation is cheap per frame and a
// single span keeps the bookkeeping out of the hot path.
//
// Threads: main thread only; the audio thread reads the bytes through the
// locked pointers its owner hands it, never these fields.
#pragma once

#include "KTFoundation/Values/KTData.h"

class QVData : public KTData {
    KT_DECLARE_CLASS(QVData)
public:
    // Bytes per element and elements in use; 0 elements means as many as fit.
    void setUnitSizeAndUsedIndexSize(int unitBytes, int usedCount);
    int getUnitSize() const { return _unitSize; }
    int getUsedIndexSize() const { return _usedIndexSize; }

    // A new table (retained) with the bytes, unit size, used size and
    // invalid range of this one.
    QVData* copyTable() const;

    void invalidate();
    // Unites the range with the invalid range; raises "KTAssertionException"
    // for a negative location or a range past the table's end.
    void invalidateRange(KTRange range);
    void didValidate() { _invalidRange = {-1, 0}; }

    bool isValid() const { return _invalidRange.location < 0; }
    bool isCompletelyInvalid() const;
    // Location -1 when valid.
    KTRange getInvalidRange() const { return _invalidRange; }

private:
    int capacityInUnits() const;

    int32_t _unitSize = 1;
    int32_t _usedIndexSize = 0;
    KTRange _invalidRange = {-1, 0};
};

KTObject* _KTNew_QVData();
