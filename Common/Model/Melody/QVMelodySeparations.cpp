// Moving the separation between two notes of a segment, and the original
// score positions the definition editor's beat assignment takes from the
// recording.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Analysis/QVScorePositions.h"
#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>

namespace {

// Notes shorter than this in source time are not made by a separation move.
constexpr double kShortestSeparatedNote = 1e-3;

// The source time the chain of time curves plays at a melody time; outside
// the chain the recording plays at its own speed.
double sourceTimeForMelodyTime(TZBezierSegment* segment, double x)
{
    while (x < segment->startPoint().x && segment->previousSegment())
        segment = segment->previousSegment();
    while (x > segment->endPoint().x && segment->nextSegment())
        segment = segment->nextSegment();
    if (x <= segment->startPoint().x)
        return segment->startPoint().y - (segment->startPoint().x - x);
    if (x >= segment->endPoint().x)
        return segment->endPoint().y + (x - segment->endPoint().x);
    return segment->getYforX(x, 1e-9, 64);
}

// The note before this one in its segment, whose end the separation is.
QVMelodyNote* separatedPredecessor(QVMelody* melody, QVMelodyNote* note)
{
    if (!note || note->containingMelody() != melody)
        return nullptr;
    QVMelodyNote* previous = note->previousNoteInMelody();
    if (!previous || previous->containingWaveSegment() != note->containingWaveSegment())
        return nullptr;
    return previous;
}

} // namespace

double QVMelody::separationSourceTimeForMove(QVMelodyNote* note, double seconds)
{
    QVMelodyNote* previous = separatedPredecessor(this, note);
    if (!previous || !note->getBezierSegment())
        return -1;
    const double source = sourceTimeForMelodyTime(note->getBezierSegment(), note->externalTimeStart() + seconds);
    // The previous note keeps its anchor; this note's anchor follows a later start.
    if (source < previous->timeAnchorInSourceWave() + kShortestSeparatedNote || source > note->endInSourceWave() - kShortestSeparatedNote)
        return -1;
    return source;
}

bool QVMelody::mayNoteStartMoveBy(QVMelodyNote* note, double seconds)
{
    return seconds != 0 && separationSourceTimeForMove(note, seconds) >= 0;
}

KTList* QVMelody::moveNoteStartBy(QVMelodyNote* note, double seconds, int quantaSize)
{
    if (!mayNoteStartMoveBy(note, seconds))
        return nullptr;
    const double source = separationSourceTimeForMove(note, seconds);
    QVMelodyNote* previous = note->previousNoteInMelody();
    previous->_setEndInSourceWave(source);
    note->_setStartInSourceWave(source);
    if (note->timeAnchorInSourceWave() < source)
        note->setTimeAnchorInSourceWave(source);
    KTList* changed = KTList::createWithObjects(previous, note, nullptr);
    if (quantaSize)
        findCurrentScoreNotePositions(changed, quantaSize);
    notesChanged(changed, noteStartMovedKind);
    return changed;
}

// The first selected note's segment, or none.
static QVWaveSegment* selectedSegment(QVMelody* melody)
{
    QVMelodyNote* note = melody->getFirstSelectedMelodyNote();
    return note ? note->containingWaveSegment() : nullptr;
}

bool QVMelody::moveSelectedSegmentStartBy(double seconds, int quantaSize)
{
    QVWaveSegment* segment = selectedSegment(this);
    QVMelodyNote* first = segment ? segment->firstNote() : nullptr;
    if (!first || first->containingMelody() != this || seconds == 0 || !first->getBezierSegment())
        return false;
    // The recording's start and the note's anchor bound it.
    const double wanted = sourceTimeForMelodyTime(first->getBezierSegment(), first->externalTimeStart() + seconds);
    const double source = std::clamp(wanted, 0.0, first->timeAnchorInSourceWave());
    if (source == first->startInSourceWave())
        return false;
    first->_setStartInSourceWave(source);
    KTList* changed = KTList::createWithObjects(first, nullptr);
    if (quantaSize)
        findCurrentScoreNotePositions(changed, quantaSize);
    notesChanged(changed, noteStructureKind);
    return true;
}

bool QVMelody::moveSelectedSegmentEndBy(double seconds)
{
    QVWaveSegment* segment = selectedSegment(this);
    QVMelodyNote* last = segment ? segment->lastNote() : nullptr;
    if (!last || last->containingMelody() != this || seconds == 0 || !last->getBezierSegment())
        return false;
    const double wanted = sourceTimeForMelodyTime(last->getBezierSegment(), last->externalTimeEnd() + seconds);
    double limit = wanted;
    if (QVSourceWave* wave = last->getSourceWave(); wave && wave->getDuration() > 0)
        limit = wave->getDuration();
    // The recording's end and the note's anchor bound it.
    const double source = std::clamp(wanted, last->timeAnchorInSourceWave() + kShortestSeparatedNote,
        std::max(limit, last->timeAnchorInSourceWave() + kShortestSeparatedNote));
    if (source == last->endInSourceWave())
        return false;
    last->_setEndInSourceWave(source);
    notesChanged(KTList::createWithObjects(last, nullptr), noteStructureKind);
    return true;
}

void QVMelody::findOriginalScoreNotePositions(KTList* notes, int quantaSize)
{
    QVTimeTrack* track = getTimeTrack();
    KTList* list = notesOfMelody(notes);
    if (!track || list->getCount() == 0)
        return;
    QVDetection_findScoreNotePositions(_notes, list, track, quantaSize > 0 ? quantaSize : 1536, true, true);
    notesChanged(list, notesMovedOrCutKind);
}
