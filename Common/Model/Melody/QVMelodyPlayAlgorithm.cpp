// The playback settings that the wave segments of some notes have in common.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Collections/KTList.h"

namespace {

constexpr float kDifferingFloat = -100.0f;

} // namespace

QVPlayAlgorithmParams* QVMelody::getPlayAlgorithmForSegmentsOfNotes(KTList* notes, bool* allHaveDetectedNotes)
{
    KTRef<KTList> segments = KTRef<KTList>::adopt(KTNewObject<KTList>());
    if (notes && notes->getCount() > 0) {
        for (int i = 0; i < notes->getCount(); ++i) {
            QVWaveSegment* segment = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))->containingWaveSegment();
            if (segment && !segments->containsObjectIdenticalTo(segment))
                segments->addObject(segment);
        }
    } else if (_waveSegments)
        segments->addObjectsFromList(_waveSegments);

    if (segments->getCount() == 0) {
        if (allHaveDetectedNotes)
            *allHaveDetectedNotes = false;
        return static_cast<QVPlayAlgorithmParams*>(KTNewObject<QVPlayAlgorithmParams>()->autorelease());
    }
    bool detected = true;
    QVPlayAlgorithmParams* combined = nullptr;
    for (int i = 0; i < segments->getCount(); ++i) {
        auto* segment = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i));
        detected = detected && segment->hasDetectedNotes();
        QVPlayAlgorithmParams* own = segment->getPlayAlgorithm();
        if (!own)
            continue;
        if (!combined) {
            combined = own->copyParams();
            continue;
        }
        if (combined->getPlaybackMode() != own->getPlaybackMode())
            combined->setPlaybackMode(0);
        if (combined->getTimeMode() != own->getTimeMode())
            combined->setTimeMode(0);
        if (combined->getTimeModeForPlainPlayback() != own->getTimeModeForPlainPlayback())
            combined->setTimeModeForPlainPlayback(0);
        if (combined->getAlgorithm() != own->getAlgorithm())
            combined->setAlgorithm(0);
        if (combined->getFourierSize() != own->getFourierSize())
            combined->setFourierSize(0);
        if (combined->getPeriodMultiple() != own->getPeriodMultiple())
            combined->setPeriodMultiple(0);
        if (combined->getFormantCorrection() != own->getFormantCorrection())
            combined->setFormantCorrection(kDifferingFloat);
        if (combined->getAttack() != own->getAttack())
            combined->setAttack(kDifferingFloat);
        if (combined->getFormantResolution() != own->getFormantResolution())
            combined->setFormantResolution(kDifferingFloat);
    }
    if (allHaveDetectedNotes)
        *allHaveDetectedNotes = detected;
    if (!combined)
        combined = KTNewObject<QVPlayAlgorithmParams>();
    return static_cast<QVPlayAlgorithmParams*>(combined->autorelease());
}
