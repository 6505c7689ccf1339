// The melody's play settings live in the wave segments that play its notes:
// an edit gives each concerned segment a changed copy of its settings, which
// the segment records for undo and hands to the renderer; a query tells what
// the segments of some notes have in common.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <vector>

namespace {

// The middle value, or the mean of the two middle values of an even count.
template <typename Read>
double playAlgoMedianOverSegments(KTList* segments, Read read, double none)
{
    // Segments without settings are left out, so they do not pull the median towards a default.
    std::vector<double> values;
    for (int i = 0; i < segments->getCount(); ++i)
        if (QVPlayAlgorithmParams* params = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i))->getPlayAlgorithm())
            values.push_back(read(params));
    // Must come before the indexing below, which would read outside the vector when it is empty.
    if (values.empty())
        return none;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // The values 0.2, 0.4, 0.6 and 1.0 give (0.4 + 0.6) / 2 = 0.5, which none of the segments need
    // hold.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

// Answers 1, the neutral argument passed last, when no concerned segment has settings.
float QVMelody::getPlayAlgoFormantCorrectionMedian(KTList* notes)
{
    return float(playAlgoMedianOverSegments(waveSegmentsForNotes(notes), [](QVPlayAlgorithmParams* p) { return p->getFormantCorrection(); }, 1));
}

float QVMelody::getPlayAlgoAttackMedian(KTList* notes)
{
    return float(playAlgoMedianOverSegments(waveSegmentsForNotes(notes), [](QVPlayAlgorithmParams* p) { return p->getAttack(); }, 0.5));
}

float QVMelody::getPlayAlgoFormantResolutionMedian(KTList* notes)
{
    return float(playAlgoMedianOverSegments(waveSegmentsForNotes(notes), [](QVPlayAlgorithmParams* p) { return p->getFormantResolution(); }, 0.5));
}

// Multiples 2 and 3 are read as 2.1 and 3.1, their mean 2.6 is cut to 2, so a median between two
// steps goes to the lower one.
int QVMelody::getPlayAlgoPeriodMultipleMedian(KTList* notes)
{
    // A tenth added before truncating, so that a whole median never drops a step.
    return int(playAlgoMedianOverSegments(waveSegmentsForNotes(notes), [](QVPlayAlgorithmParams* p) { return p->getPeriodMultiple() + 0.1; }, 1));
}

// A null or empty list stands for all notes of the melody, so an edit or median called without a
// selection covers every segment its notes lie in. Notes in no segment are passed over, and the
// result can be empty but is not null.
KTList* QVMelody::waveSegmentsForNotes(KTList* notes)
{
    KTList* segments = KTList::createWithObjects(nullptr);
    KTList* from = notes && notes->getCount() ? notes : _notes;
    for (int i = 0; from && i < from->getCount(); ++i) {
        QVWaveSegment* segment = static_cast<QVMelodyNote*>(from->getObjectAtIndex(i))->containingWaveSegment();
        // Several notes can share a segment. Listing it once keeps an offset of 0.1 from being
        // added once per note, and keeps a segment with many notes from weighing more in a median.
        if (segment && !segments->containsObjectIdenticalTo(segment))
            segments->addObject(segment);
    }
    return segments;
}

// Runs the given change on each concerned segment's own settings, so what the change does not
// touch stays different from segment to segment. Segments without settings are skipped.
template <typename Change>
void QVMelody::changePlayAlgorithms(KTList* notes, Change change)
{
    KTList* segments = waveSegmentsForNotes(notes);
    for (int i = 0; i < segments->getCount(); ++i) {
        auto* segment = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i));
        QVPlayAlgorithmParams* current = segment->getPlayAlgorithm();
        if (!current)
            continue;
        // The change goes to a copy because the current object is still the segment's; altering it
        // in place would lose the old values before setPlayAlgorithm can record them.
        QVPlayAlgorithmParams* changed = current->copyParams();
        change(changed);
        segment->setPlayAlgorithm(changed);
    }
}

// Unlike the single-value edits below, this also reaches segments that have no settings yet. Null
// params change nothing.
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

// An offset keeps the distance between segments: 0.2 and 0.6 moved by 0.1 are set to 0.3 and 0.7.
void QVMelody::offsetPlayAlgoFormantCorrectionBy(float delta, KTList* notes)
{
    changePlayAlgorithms(notes, [delta](QVPlayAlgorithmParams* p) { p->setFormantCorrection(p->getFormantCorrection() + delta); });
}

// The result is held at 1 or more, so multiples 1 and 3 moved by -2 both end at 1, and moving back
// by 2 gives 3 and 3. It also keeps this edit from storing 0, which the combined settings below
// use for differing multiples.
void QVMelody::offsetPlayAlgoPeriodMultipleBy(int delta, KTList* notes)
{
    changePlayAlgorithms(notes, [delta](QVPlayAlgorithmParams* p) { p->setPeriodMultiple(std::max(1, p->getPeriodMultiple() + delta)); });
}

// Sets one value for all concerned segments, which levels any differences between them.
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

namespace {

// Marks a float setting on which the segments disagree. Code that reads the combined settings has
// to test for it before using the number as a value.
constexpr float kDifferingFloat = -100.0f;

} // namespace

// Answers an autoreleased object separate from the segments' own settings, so changing it edits
// nothing until it is passed to setPlayAlgorithm. allHaveDetectedNotes may be null. Without notes
// it takes the melody's segment list itself rather than going through the notes.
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

    // With no segments the answer is default settings, and the flag is false rather than true for
    // an empty set.
    if (segments->getCount() == 0) {
        if (allHaveDetectedNotes)
            *allHaveDetectedNotes = false;
        return static_cast<QVPlayAlgorithmParams*>(KTNewObject<QVPlayAlgorithmParams>()->autorelease());
    }
    bool detected = true;
    QVPlayAlgorithmParams* combined = nullptr;
    for (int i = 0; i < segments->getCount(); ++i) {
        auto* segment = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i));
        // Asked before the check for settings, so a segment without them still counts towards the
        // flag.
        detected = detected && segment->hasDetectedNotes();
        QVPlayAlgorithmParams* own = segment->getPlayAlgorithm();
        if (!own)
            continue;
        // The first segment with settings supplies the base; settings not compared below keep its
        // values.
        if (!combined) {
            combined = own->copyParams();
            continue;
        }
        // A mark of 0 lasts through later segments: modes 1, 2, 1 become 0 at the second, and the
        // third differs from 0 and sets it again. The integer settings below work the same way,
        // the floats with their own mark.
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
    // A copy is autoreleased already; only a new default needs it.
    if (!combined)
        return static_cast<QVPlayAlgorithmParams*>(KTNewObject<QVPlayAlgorithmParams>()->autorelease());
    return combined;
}
