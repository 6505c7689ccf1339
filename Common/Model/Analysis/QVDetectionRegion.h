// QVDetectionRegion: a stretch of a recording that the analysis has classified
// (silence, noise, energy or pitch), with the margins it may claim from its
// neighbours, its best pitch and the attack peak at its start.
//
//     QVDetectionRegion* region = QVDetectionRegion::createWith(0.5, 1.25, QVDetectionRegion::kPitch);
//
// Not archived; the analysis keeps regions only while it runs.
//
// Threads: used by the one thread that runs an analysis.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class QVRawNoteSeparation;

class QVDetectionRegion : public KTObject {
    KT_DECLARE_CLASS(QVDetectionRegion)
public:
    enum : int32_t {
        kSilence = 0,
        kNoise = 1,
        kEnergy = 2,
        kPitch = 3,
    };

    // Autoreleased; the margins are the region itself.
    static QVDetectionRegion* createWith(double start, double end, int kind);

    double startTime = 0;
    double endTime = 0;
    double marginStartTime = 0;
    double marginEndTime = 0;
    double bestPitchTime = -1.0;
    float pitch = -1.0f;
    int32_t kind = 0;
    // Owned by the separation list, not by the region.
    QVRawNoteSeparation* attackPeak = nullptr;
};

KTObject* _KTNew_QVDetectionRegion();

// Start time ascending; the context is ignored.
int QVCompareDetectionRegionsByStartAscending(KTObject* a, KTObject* b, void* context);
