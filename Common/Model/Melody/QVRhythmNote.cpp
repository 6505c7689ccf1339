/*
 * Answers for a run of melody notes as if it were one note, passing each question on to the notes
 * taken in by createWithMelodyNotes. Starts, anchors and the wave segment come from first(), ends
 * from last() and the pitch from firstVoiced(). The muted and silence tests stop at the first note
 * that fails them, while the amplitude walks the whole list for its peak. No answer is stored, so
 * a change in a note shows in the next one. Without a list the numbers are 0 and the tests false.
 */
#include "Common/Model/Melody/QVRhythmNote.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>

KT_IMPLEMENT_CLASS(QVRhythmNote, QVNote)

void QVRhythmNote::releaseObjects()
{
    KTReleaseAndClear(_notes);
    QVNote::releaseObjects();
}

QVRhythmNote* QVRhythmNote::createWithMelodyNotes(KTList* notes)
{
    QVRhythmNote* rhythm = KTNewObject<QVRhythmNote>();
    rhythm->_notes = KTList::createWithList(notes);
    // Pairs with the release in releaseObjects; without it the list would not outlive the
    // autorelease of createWithList.
    rhythm->_notes->retain();
    return static_cast<QVRhythmNote*>(rhythm->autorelease());
}

QVMelodyNote* QVRhythmNote::first() const { return _notes ? static_cast<QVMelodyNote*>(_notes->getFirstObject()) : nullptr; }
QVMelodyNote* QVRhythmNote::last() const { return _notes && _notes->getCount() ? static_cast<QVMelodyNote*>(_notes->getLastObject()) : nullptr; }

QVMelodyNote* QVRhythmNote::firstVoiced() const
{
    for (int i = 0; _notes && i < _notes->getCount(); ++i)
        if (!static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->isSilenceOrNoise())
            return static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i));
    // In a run of nothing but silence or noise the first note answers for the pitch.
    return first();
}

double QVRhythmNote::startInSourceWave() { return first() ? first()->startInSourceWave() : 0; }
double QVRhythmNote::endInSourceWave() { return last() ? last()->endInSourceWave() : 0; }
double QVRhythmNote::timeAnchorInSourceWave() { return first() ? first()->timeAnchorInSourceWave() : 0; }
double QVRhythmNote::timeAnchorInMelody() { return first() ? first()->timeAnchorInMelody() : 0; }
// From the first note's anchor to the last note's anchor end: 2.0 and 4.5 give 2.5, whatever lies
// between.
double QVRhythmNote::anchorDistDurationInMelody() { return last() ? last()->anchorEndInMelody() - timeAnchorInMelody() : 0; }
double QVRhythmNote::externalTimeStart() { return first() ? first()->externalTimeStart() : 0; }
double QVRhythmNote::externalTimeEnd() { return last() ? last()->externalTimeEnd() : 0; }
float QVRhythmNote::displayPitchCenter() { return firstVoiced() ? firstVoiced()->displayPitchCenter() : 0; }
float QVRhythmNote::assignedPitchCenter(int snapMode, TZToneScale* scale) { return firstVoiced() ? firstVoiced()->assignedPitchCenter(snapMode, scale) : 0; }
QVMelodyNote* QVRhythmNote::nextNoteInSegment() { return last() ? last()->nextNoteInSegment() : nullptr; }
QVMelodyNote* QVRhythmNote::previousNoteInMelody() { return first() ? first()->previousNoteInMelody() : nullptr; }

QVWaveSegment* QVRhythmNote::containingWaveSegment()
{
    QVMelodyNote* note = first();
    return note ? note->containingWaveSegment() : nullptr;
}

bool QVRhythmNote::isMuted()
{
    for (int i = 0; _notes && i < _notes->getCount(); ++i)
        if (!static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->isMuted())
            return false;
    // Reached when no note failed the test; a run without notes passes the loop too, but must not
    // count as muted.
    return first() != nullptr;
}

bool QVRhythmNote::isSilence()
{
    for (int i = 0; _notes && i < _notes->getCount(); ++i)
        if (!static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->isSilence())
            return false;
    return first() != nullptr;
}

bool QVRhythmNote::isSilenceOrNoise()
{
    for (int i = 0; _notes && i < _notes->getCount(); ++i)
        if (!static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->isSilenceOrNoise())
            return false;
    return first() != nullptr;
}

float QVRhythmNote::getMaximumDisplayAmplitude()
{
    float peak = 0;
    for (int i = 0; _notes && i < _notes->getCount(); ++i)
        peak = std::max(peak, static_cast<QVMelodyNote*>(_notes->getObjectAtIndex(i))->getMaximumDisplayAmplitude());
    return peak;
}
