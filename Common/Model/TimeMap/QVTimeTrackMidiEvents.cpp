// QVTimeTrack: the tempo-map track of a Standard MIDI File.
#include "Common/Model/Arrangement/QVMidiEvent.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"

// The quanta of a sixteenth note.
static constexpr int kSixteenthQuanta = 768;

// One tempo event per sixteenth of a section's first bar whose beats were
// placed one by one, else one with the section's tempo.
static void addTempoEvents(KTList* events, QVBarTimeDefinition* section, int time)
{
    // Tempos come from pairs of neighbouring offsets, so a list with fewer than two of them has no
    // interval to offer and the section's own tempo is written instead.
    KTStorage* beats = section->hasIndividualBeats() ? section->getIndividualBeats() : nullptr;
    if (beats && beats->getCount() > 1) {
        const double* t = static_cast<const double*>(beats->getBytes());
        // Two offsets 0.125 s apart give 15 / 0.125 = 120. A pair that does not grow is skipped,
        // which avoids a division by zero and leaves the tempo before it in force.
        for (int i = 0; i + 1 < beats->getCount(); ++i)
            if (t[i + 1] > t[i])
                events->addObject(QVMidiEvent::createTempo(time + kSixteenthQuanta * i, float(15.0 / (t[i + 1] - t[i]))));
        return;
    }
    events->addObject(QVMidiEvent::createTempo(time, float(section->getTempo())));
}

// start and end are compared with the sections' external times, while offset is in quanta and is
// subtracted from section starts. The returned list is autoreleased, so a caller that keeps it has
// to retain it.
KTList* QVTimeTrack::getTimeTrackMidiEvents(float start, float end, int offset, TZToneScale* scale, bool withKeySignature)
{
    KTList* events = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    const int count = _barPositions->getCount();
    int first = 0;
    // Searching backward finds the last section that begins at or before start. If they all begin
    // later, first stays 0.
    for (int i = count - 1; i >= 0; --i)
        if (sectionAt(i)->getExternalTime() <= start) {
            first = i;
            break;
        }
    QVBarTimeDefinition* section = sectionAt(first);
    int numerator = section->getSignatureNum(), denominator = section->getSignatureDenom();
    events->addObject(QVMidiEvent::createTimeSignature(0, numerator, denominator));
    if (section->hasIndividualBeats())
        addTempoEvents(events, section, section->getQuantaForDefinitionStart() - offset);
    else
        events->addObject(QVMidiEvent::createTempo(0, float(section->getTempo())));
    if (withKeySignature && scale)
        events->addObject(QVMidiEvent::createKeySignature(0, scale->getKeySignature(), scale->isThirdMinor() && scale->canToggleToMajor()));
    for (int i = first + 1; i < count; ++i) {
        section = sectionAt(i);
        // end is exclusive, so a section starting exactly there is left out. Stopping here relies
        // on the sections being in ascending time order.
        if (!(section->getExternalTime() < end))
            break;
        const int time = section->getQuantaForDefinitionStart() - offset;
        // The comparison is with the signature written last, so a section that changes just the
        // tempo adds no time signature.
        if (section->getSignatureNum() != numerator || section->getSignatureDenom() != denominator) {
            numerator = section->getSignatureNum();
            denominator = section->getSignatureDenom();
            events->addObject(QVMidiEvent::createTimeSignature(time, numerator, denominator));
        }
        addTempoEvents(events, section, time);
    }
    events->sortByFunction(&QVCompareMidiEventsAscending, nullptr);
    return events;
}
