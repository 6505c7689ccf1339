/*
 * Rewrites the pitch tables over the span of some notes, either with a constant pitch per note or
 * by tracking the signal again around a reference pitch, and can also copy saved table sections
 * back. Tracked pitch is post-processed once over the whole span, after the last note.
 */
#include "Common/Model/Analysis/QVPitchRedetection.h"

#include "Common/Model/Analysis/QVDetectionAttacks.h"
#include "Common/Model/Analysis/QVDetectionPeriods.h"
#include "Common/Model/Analysis/QVDetectionPitchRegions.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void QVDetection_redetectPitchForNotes(KTList* notes, const float* signal, KTObject* sourceWave, int sampleCount, double sampleRate, float* periods,
    float* cents, float* tonality, const int* nonSilent, int lastFrame, KTList* percussiveSeparations, float referenceAttackPeakValue,
    double duration, bool useCombFilter, bool useSuboctave, bool setPitchDirectly, int* firstFrame, int* endFrame)
{
    *firstFrame = *endFrame = 0;
    if (!notes || notes->getCount() == 0)
        return;
    const int F = lastFrame;
    // The span runs from the first note's start to the last note's end, so the notes must be in
    // time order.
    const double t0 = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(0))->startInSourceWave();
    const double t1 = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(notes->getCount() - 1))->endInSourceWave();
    const int a = std::max(0, int(t0 * 441));
    int b = int(441 * t1);
    // The end is exclusive, so F + 1 still includes the last frame F.
    if (b > F)
        b = F + 1;
    for (int i = 0; i < notes->getCount(); ++i) {
        QVMelodyNote* note = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i));
        const double s = note->startInSourceWave(), e = note->endInSourceWave();
        float f = freqForCent(note->originalPitchCenter() + note->pitchDetectCorrection());
        if (setPitchDirectly) {
            // The period is in samples: 441 Hz at a rate of 44100 gives 100.
            const float p = float(sampleRate / f);
            const int from = std::clamp(int(std::lround(s * 441)), 0, F), to = std::clamp(int(std::lround(e * 441)), 0, F);
            for (int k = from; k < to; ++k) {
                periods[k] = p;
                cents[k] = centForPeri(p, float(sampleRate));
                tonality[k] = 0.5f;
            }
        } else {
            QVDetection_trackPitchInPitchTimeRange(signal, sourceWave, sampleCount, sampleRate, periods, tonality, F, 441, 5, 20, f,
                note->getProposedPitchDetectStartPosition(), s, e, useSuboctave, 1, &f, useCombFilter);
        }
    }
    // Freed once after the loop rather than for each note.
    QVDetection_freeAmdfCalcSpace();
    if (!setPitchDirectly) {
        QVDetection_findPitchValidity(nullptr, tonality, cents, nonSilent, a, b, 441, 20);
        // The strength bound never falls below 1: a reference of 5 gives 1.5, a reference of 2
        // still gives 1.
        KTList* strong = QVDetection_getStrongSeparations(percussiveSeparations ? percussiveSeparations : KTList::createWithObjects(nullptr),
            std::max(1.0f, 0.3f * referenceAttackPeakValue), t0, t1, duration);
        QVDetection_filterPitchCurve(periods, cents, a, b, 441, strong, sampleRate);
    }
    *firstFrame = a;
    *endFrame = b;
}

bool QVDetection_setPitchDetectionValues(float* periods, float* cents, float* tonality, int tableLength, KTData* periodData,
    KTData* centData, KTData* tonalityData, int index, int count)
{
    // Subtracting instead of adding index and count avoids integer overflow. A count of 0 at the
    // very end of the table is accepted.
    if (index < 0 || count < 0 || index > tableLength || count > tableLength - index)
        return false;
    KTData* data[] = {periodData, centData, tonalityData};
    // Every block is checked before the first copy, so a failure leaves the three tables
    // unchanged.
    for (KTData* d : data)
        if (!d || d->getLength() < int64_t(count) * int64_t(sizeof(float)))
            return false;
    float* tables[] = {periods, cents, tonality};
    for (int k = 0; k < 3; ++k)
        std::memcpy(tables[k] + index, data[k]->getBytes(), size_t(count) * sizeof(float));
    return true;
}
