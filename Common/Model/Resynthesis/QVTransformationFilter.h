// QVTransformationFilter: how the sound of one recording differs from
// another, period by period and partial by partial: the magnitude ratio of
// each harmonic and, in the phase form, its phase difference, measured along
// the notes of a wave segment. A wave segment computes, keeps and archives
// it and hands it to its play struct, which locks the data with its tables.
//
//     QVTransformationFilter* filter = KTNewObject<QVTransformationFilter>();
//     filter->makeTransformationDataWithSize(256 * periods);
//     float* values = filter->getLockedTransformationData();   // periods x 256
//     filter->unlockTransformationData();
//
// Layout: one record per period; without phases a record holds partial-count
// magnitude ratios (harmonics 1 to 256), with phases partial-count pairs
// (magnitude ratio, phase difference in radians).
//
// Threads: main thread only; the play struct's audio side reads the locked
// floats.
#pragma once

#include "KTFoundation/Model/KTModelObject.h"

#include <cstdint>

class KTData;

class QVTransformationFilter : public KTModelObject {
    KT_DECLARE_CLASS(QVTransformationFilter)
public:
    static constexpr int kClassVersion = 1;
    static constexpr int kComputedPartialCount = 256;

    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    // A new autoreleased filter with the default values and no data.
    KTObject* copy() override;

    // Releases the old data and makes count floats (float encoding; the
    // contents are undefined until written).
    void makeTransformationDataWithSize(int count);
    KTData* getTransformationData() const { return _transformationData; }
    // Locks and answers the floats, or null without data.
    float* getLockedTransformationData();
    void unlockTransformationData();
    // The number of floats of the data (0 without data).
    int getTransformationValueCount() const;

    void setPartialCount(int count) { _partialCount = count; }
    int getPartialCount() const { return _partialCount; }
    void setPeriodCount(int count) { _periodCount = count; }
    int getPeriodCount() const { return _periodCount; }
    void setBaseFrequency(float frequency) { _baseFrequency = frequency; }
    float getBaseFrequency() const { return _baseFrequency; }
    void setIsUsingPhases(bool flag) { _usingPhases = flag; }
    bool isUsingPhases() const { return _usingPhases; }

    // The developer's smoothing amount of new filters: above 0.05, int(v x 10)
    // periods are median-filtered and smoothed per partial. The family
    // application answers its test parameter 9; without an answer 0.
    using SmoothingAmountFunction = float (*)();
    static void setSmoothingAmountFunction(SmoothingAmountFunction function);
    static float getSmoothingAmount();

private:
    KTData* _transformationData = nullptr;
    int32_t _partialCount = 0;
    int32_t _periodCount = 0;
    float _baseFrequency = 100.0f;
    bool _usingPhases = false;
};

KTObject* _KTNew_QVTransformationFilter();
