// QVPitchMatrixPeak: one candidate pitch of a pitch-matrix column (one column
// every 20 ms), with the score that orders its column and the links that
// pitch tracking draws between the peaks of neighbouring columns.
//
//     QVPitchMatrixPeak* peak = QVPitchMatrixPeak::createWith(12, 261, 0.8f);
//     column->addObject(peak);
//
// The neighbour links are plain pointers into peaks that the column lists own;
// they stay valid while those lists hold the peaks. Not archived.
//
// Threads: used by the one thread that runs an analysis.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class QVPitchMatrixPeak : public KTObject {
    KT_DECLARE_CLASS(QVPitchMatrixPeak)
public:
    static constexpr int32_t kNotRanked = 1000000;

    // Autoreleased; height and correlation quality both value.
    static QVPitchMatrixPeak* createWith(int timeIndex, int pitchIndex, float value);

    // The previous neighbour for a direction <= 0, else the next one.
    QVPitchMatrixPeak* getClosestNeighbour(int direction) const { return direction <= 0 ? previousNeighbour : nextNeighbour; }

    int32_t timeIndex = 0;
    int32_t pitchIndex = 0;
    int32_t valueRank = kNotRanked;
    float height = 0;
    float correlationQuality = 0;
    bool hasPredecessor = false;
    QVPitchMatrixPeak* nextNeighbour = nullptr;
    QVPitchMatrixPeak* previousNeighbour = nullptr;
};

KTObject* _KTNew_QVPitchMatrixPeak();

// List comparators, descending (-1 when the first is greater); the context is ignored.
int QVComparePitchMatrixPeaksByHeight(KTObject* a, KTObject* b, void* context);
int QVComparePitchMatrixPeaksByCorrelationQuality(KTObject* a, KTObject* b, void* context);
