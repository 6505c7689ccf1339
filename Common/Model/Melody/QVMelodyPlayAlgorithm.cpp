// The melody's play settings live in the wave segments that play its notes:
// an edit gives each concerned segment a changed copy of its settings, which
// the segment records for undo and hands to the renderer.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>

KTList* QVMelody::waveSegmentsForNotes(KTList* notes)
{
    KTList* segments = KTList::createWithObjects(nullptr);
    KTList* from = notes && notes->getCount() ? notes : _notes;
    for (int i = 0; from && i < from->getCount(); ++i) {
        QVWaveSegment* segment = static_cast<QVMelodyNote*>(from->getObjectAtIndex(i))->containingWaveSegment();
        if (segment && !segments->containsObjectIdenticalTo(segment))
            segments->addObject(segment);
    }
    return segments;
}

template <typename Change>
void QVMelody::changePlayAlgorithms(KTList* notes, Change change)
{
    KTList* segments = waveSegmentsForNotes(notes);
    for (int i = 0; i < segments->getCount(); ++i) {
        auto* segment = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i));
        QVPlayAlgorithmParams* current = segment->getPlayAlgorithm();
        if (!current)
            continue;
        QVPlayAlgorithmParams* changed = current->copyParams();
        change(changed);
        segment->setPlayAlgorithm(changed);
    }
}

void QVMelody::setPlayAlgorithm(QVPlayAlgorithmParams* params, KTList* notes)
{
    if (!params)
        return;
    KTList* segments = waveSegmentsForNotes(notes);
    for (int i = 0; i < segments->getCount(); ++i) {
        // Each segment completes its own copy (autoreleased) from its own settings.
        static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i))->setPlayAlgorithm(params->copyParams());
    }
}

void QVMelody::offsetPlayAlgoFormantCorrectionBy(float delta, KTList* notes)
{
    changePlayAlgorithms(notes, [delta](QVPlayAlgorithmParams* p) { p->setFormantCorrection(p->getFormantCorrection() + delta); });
}

void QVMelody::offsetPlayAlgoPeriodMultipleBy(int delta, KTList* notes)
{
    changePlayAlgorithms(notes, [delta](QVPlayAlgorithmParams* p) { p->setPeriodMultiple(std::max(1, p->getPeriodMultiple() + delta)); });
}

void QVMelody::setPlayAlgoAttack(float value, KTList* notes)
{
    changePlayAlgorithms(notes, [value](QVPlayAlgorithmParams* p) { p->setAttack(value); });
}

void QVMelody::setPlayAlgoFormantResolution(float value, KTList* notes)
{
    changePlayAlgorithms(notes, [value](QVPlayAlgorithmParams* p) { p->setFormantResolution(value); });
}

void QVMelody::offsetPlayAlgoStretchPositionRatioBy(float delta, KTList* notes)
{
    changePlayAlgorithms(notes, [delta](QVPlayAlgorithmParams* p) { p->setStretchPositionRatio(p->getStretchPositionRatio() + delta); });
}

void QVMelody::offsetPlayAlgoStretchScalePowBy(float delta, KTList* notes)
{
    changePlayAlgorithms(notes, [delta](QVPlayAlgorithmParams* p) { p->setStretchScalePow(p->getStretchScalePow() + delta); });
}

void QVMelody::offsetPlayAlgoOverallDecayFactorBy(float delta, KTList* notes)
{
    changePlayAlgorithms(notes, [delta](QVPlayAlgorithmParams* p) { p->setOverallDecayFactor(p->getOverallDecayFactor() + delta); });
}

void QVMelody::offsetPlayAlgoReleaseRampTimeBy(float delta, KTList* notes)
{
    changePlayAlgorithms(notes, [delta](QVPlayAlgorithmParams* p) { p->setReleaseRampTime(p->getReleaseRampTime() + delta); });
}
