// QVRawNoteSeparation: a point of a sound file where a note may start (an
// attack peak of the low or high band, a pitch change, or the start of a
// pitch, energy or noise region) with the measures the analysis gives it.
// The source wave keeps them in lists sorted by peak time.
//
// QVParameters: the holder of the analysis constants (no fields of its own).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class QVRawNoteSeparation : public KTObject {
    KT_DECLARE_CLASS(QVRawNoteSeparation)
public:
    static constexpr int kClassVersion = 5;

    // Kinds, a bit set.
    enum : int32_t {
        kLowBandAttack = 1,
        kHighBandAttack = 2,
        kOldArchiveKind = 4,
        kPitchChange = 8,
        kPitchRegionStart = 0x10,
        kEnergyRegionStart = 0x20,
        kNoiseRegionStart = 0x40,
    };

    // Autoreleased; peak time and note start both time, every measure 0.
    static QVRawNoteSeparation* createWith(double time, float value, int kind);
    // A new autoreleased candidate with every field copied.
    KTObject* copy() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;

    double peakTime = 0;
    double noteStartTime = 0;
    float value = 0;
    float partnerValue = 0;
    float levelAtPeak = 0;
    float loEnergyGain = 0;
    float hiEnergyGain = 0;
    float loEnergyMaximum = 0;
    float energyEffect = 0;
    int32_t kind = 0;
    int32_t noiseAttachment = 0;
};

KTObject* _KTNew_QVRawNoteSeparation();

// List comparators (-1, 0, 1); the context is ignored.
int QVCompareRawNoteSeparationsByValueAscending(KTObject* a, KTObject* b, void* context);
int QVCompareRawNoteSeparationsByValueDescending(KTObject* a, KTObject* b, void* context);
int QVCompareRawNoteSeparationsByPositionAscending(KTObject* a, KTObject* b, void* context);
int QVCompareRawNoteSeparationsByPositionDescending(KTObject* a, KTObject* b, void* context);

class QVParameters : public KTObject {
    KT_DECLARE_CLASS(QVParameters)
public:
    // The shared instance, made on first use and never released.
    static QVParameters* si();
};

KTObject* _KTNew_QVParameters();
