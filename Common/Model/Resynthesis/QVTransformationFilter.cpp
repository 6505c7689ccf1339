// QVTransformationFilter: the filter's data, accessors and archive.
#include "Common/Model/Resynthesis/QVTransformationFilter.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"

#include <atomic>

// Keeps one retained block of floats and four scalar settings, lends the floats out under an
// address lock and archives both. A caller makes the block first, then pairs a successful
// getLockedTransformationData with unlockTransformationData. The coder calls carry no keys, so
// encodeWithCoder and initWithCoder must go through the fields in the same order. The smoothing
// amount belongs to no filter: it comes from one function shared by the whole process.
static void setUpTransformationFilter(KTClassDescription* description)
{
    description->setVersion(QVTransformationFilter::kClassVersion);
}
KT_IMPLEMENT_CLASS_WITH_SETUP(QVTransformationFilter, KTModelObject, setUpTransformationFilter)

namespace {
std::atomic<QVTransformationFilter::SmoothingAmountFunction> smoothingAmountFunction{nullptr};
}

void QVTransformationFilter::setSmoothingAmountFunction(SmoothingAmountFunction function) { smoothingAmountFunction.store(function); }

float QVTransformationFilter::getSmoothingAmount()
{
    // Loaded once, so the null test and the call see the same function even if another is stored
    // in between.
    SmoothingAmountFunction function = smoothingAmountFunction.load();
    return function ? function() : 0.0f;
}

void QVTransformationFilter::releaseObjects()
{
    KTReleaseAndClear(_transformationData);
    KTModelObject::releaseObjects();
}

KTObject* QVTransformationFilter::copy()
{
    QVTransformationFilter* other = KTNewObject<QVTransformationFilter>();
    other->autorelease();
    return other;
}

void QVTransformationFilter::makeTransformationDataWithSize(int count)
{
    KTReleaseAndClear(_transformationData);
    // A negative count makes an empty block. Widening before the multiplication keeps large counts
    // exact: 25600 floats give 102400 bytes.
    KTData* data = KTData::createWithSize(int64_t(count > 0 ? count : 0) * int64_t(sizeof(float)));
    data->setDataEncoding(KTDataEncodingFloat32);
    KTAssign(_transformationData, data);
}

float* QVTransformationFilter::getLockedTransformationData()
{
    if (!_transformationData)
        return nullptr;
    _transformationData->lockAddress();
    return reinterpret_cast<float*>(_transformationData->getBytes());
}

void QVTransformationFilter::unlockTransformationData()
{
    if (_transformationData)
        _transformationData->unlockAddress();
}

int QVTransformationFilter::getTransformationValueCount() const
{
    // The division drops an incomplete last float: 1030 bytes count as 257 values.
    return _transformationData ? int(_transformationData->getLength() / int64_t(sizeof(float))) : 0;
}

void QVTransformationFilter::encodeWithCoder(KTCoder* coder)
{
    KTModelObject::encodeWithCoder(coder);
    coder->setVersionForClassname(KTSTR("QVTransformationFilter"), kClassVersion);
    coder->encodeObject(_transformationData);
    coder->encodeInt(_partialCount);
    coder->encodeInt(_periodCount);
    coder->encodeFloat(_baseFrequency);
    coder->encodeBool(_usingPhases);
}

void QVTransformationFilter::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    const int v = coder->getVersionForClassname(KTSTR("QVTransformationFilter"));
    // Cleared before decoding, so that old data does not survive an archive without any.
    KTReleaseAndClear(_transformationData);
    // Anything but data in the data's place is dropped: the filter then
    // simply has no data.
    if (KTData* data = KTCast<KTData>(coder->decodeObject()))
        KTAssign(_transformationData, data);
    _partialCount = coder->decodeInt();
    _periodCount = coder->decodeInt();
    _baseFrequency = coder->decodeFloat();
    // Version 0 has no such field; reading one there would take the bytes of whatever follows.
    _usingPhases = v >= 1 ? coder->decodeBool() : false;
}
