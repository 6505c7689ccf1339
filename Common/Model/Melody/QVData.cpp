/*
 * Keeps the stale part of a play table as one span of elements, not bytes. Each invalidation
 * widens the span until it covers both the old and the new part, and didValidate drops it once the
 * owner has recomputed it. The unit size has to be set first, because ranges are checked against
 * the number of whole elements that fit.
 */
#include "Common/Model/Melody/QVData.h"

#include "KTFoundation/Runtime/KTException.h"

#include <algorithm>
#include <cstring>

KT_IMPLEMENT_CLASS(QVData, KTData)

int QVData::capacityInUnits() const { return _unitSize > 0 ? getLength() / _unitSize : 0; }

void QVData::setUnitSizeAndUsedIndexSize(int unitBytes, int usedCount)
{
    _unitSize = std::max(1, unitBytes);
    _usedIndexSize = usedCount > 0 ? usedCount : capacityInUnits();
}

QVData* QVData::copyTable() const
{
    QVData* table = KTNewObject<QVData>();
    QVData* self = const_cast<QVData*>(this);
    table->setLength(getLength());
    if (getLength() > 0) {
        self->lockAddress();
        table->lockAddress();
        std::memcpy(table->getBytes(), self->getBytes(), size_t(getLength()));
        table->unlockAddress();
        self->unlockAddress();
    }
    table->_unitSize = _unitSize;
    table->_usedIndexSize = _usedIndexSize;
    table->_invalidRange = _invalidRange;
    return table;
}

void QVData::invalidate() { _invalidRange = {0, _usedIndexSize}; }

void QVData::invalidateRange(KTRange range)
{
    KTAssert(range.location >= 0 && range.length >= 0);
    // The sum is formed in 64 bits, so a huge location plus length cannot wrap round and pass the
    // check.
    KTAssert(int64_t(range.location) + range.length <= capacityInUnits());
    if (range.length == 0)
        return;
    if (isValid()) {
        _invalidRange = range;
        return;
    }
    int32_t start = std::min(_invalidRange.location, range.location);
    int32_t end = std::max(_invalidRange.location + _invalidRange.length, range.location + range.length);
    _invalidRange = {start, end - start};
}

bool QVData::isCompletelyInvalid() const
{
    return !isValid() && _invalidRange.location == 0 && _invalidRange.length >= _usedIndexSize;
}
