// Moving the separation between two notes of a segment, the original score
// positions the definition editor's beat assignment takes from the
// recording, and cutting notes into trills, slides and beats.
#include "Common/Model/Melody/QVMelody.h"

#include "Common/Model/Analysis/QVScorePositions.h"
#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// The recording a note is cut from: its wave segment's, else its own.
QVSourceWave* recordingOf(QVMelodyNote* note)
{
    QVWaveSegment* segment = note->containingWaveSegment();
    return segment && segment->getSourceWave() ? segment->getSourceWave() : note->getSourceWave();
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
    // The segment's tables cover its notes' recording, no more.
    segment->adaptParameterTablesToNotes();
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
    if (QVSourceWave* wave = recordingOf(last); wave && wave->getDuration() > 0)
        limit = wave->getDuration();
    // The recording's end and the note's anchor bound it.
    const double source = std::clamp(wanted, last->timeAnchorInSourceWave() + kShortestSeparatedNote,
        std::max(limit, last->timeAnchorInSourceWave() + kShortestSeparatedNote));
    if (source == last->endInSourceWave())
        return false;
    last->_setEndInSourceWave(source);
    segment->adaptParameterTablesToNotes();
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

//==============================================================================
// Trills, slides and beats

namespace {

// A 32nd note: the trill step when the editor has no grid.
constexpr int kDefaultSeparationQuanta = 384;
// The score grid of the pieces cut at the beats of a tapped time map.
constexpr int kTappedBeatAssignQuanta = 384;
constexpr double kSeparationQuantaPerQuarter = 3072;

QVMelodyNote* separationNoteAt(KTList* list, int i) { return static_cast<QVMelodyNote*>(list->getObjectAtIndex(i)); }

// The melody time of a grid position: the time map's, else 120 beats a
// minute from the melody's start.
double timeOfQuanta(QVTimeTrack* track, long long quanta)
{
    return track ? track->getTimeForQuanta(int(quanta)) : double(quanta) / kSeparationQuantaPerQuarter * 0.5;
}

long long quantaBelow(QVTimeTrack* track, double time, int grid)
{
    if (track)
        return track->getQuantaForTime(time, grid) - grid;
    return (long long)(std::floor(time * 2 * kSeparationQuantaPerQuarter / grid) - 1) * grid;
}

// The grid lines of quanta inside (start, end) with at least minimumLength
// (a fraction of the step there) on both sides.
std::vector<double> gridTimesInside(QVTimeTrack* track, double start, double end, int quanta, double minimumFraction)
{
    std::vector<double> times;
    for (long long q = quantaBelow(track, start, quanta);; q += quanta) {
        const double t = timeOfQuanta(track, q);
        if (t >= end)
            break;
        const double step = timeOfQuanta(track, q + quanta) - t;
        if (!(step > 0))
            break;
        const double minimum = step * minimumFraction;
        const double previous = times.empty() ? start : times.back();
        if (t - previous >= minimum && t - start >= minimum && end - t >= minimum)
            times.push_back(t);
    }
    return times;
}

// The mean pitch the recording sings over a stretch of source time, or a
// negative value where it has no pitch curve or sings nothing there.
float recordedPitchOver(QVSourceWave* wave, double from, double to)
{
    if (!wave || !wave->origCent() || to <= from)
        return -1;
    const int first = wave->dataIndexForSourceTime(from), last = wave->dataIndexForSourceTime(to);
    const float* cents = wave->getLockedOrigCent();
    if (!cents)
        return -1;
    double sum = 0;
    int count = 0;
    for (int i = first; i < std::max(last, first + 1) && i <= wave->getParameterDataSize(); ++i)
        if (cents[i] > 0) {
            sum += cents[i];
            ++count;
        }
    wave->unlockOrigCent();
    return count ? float(sum / count) : -1;
}

// The list's note to cut into a trill or slide: its first, unless silence.
QVMelodyNote* ornamentedNote(QVMelody* melody, KTList* notes)
{
    QVMelodyNote* note = notes && notes->getCount() ? separationNoteAt(notes, 0) : nullptr;
    if (!note || note->containingMelody() != melody || note->isSilenceOrNoise() || !note->getBezierSegment())
        return nullptr;
    return note;
}

// Each piece takes the pitch its recording sings over its own span.
void takeRecordedPitches(KTList* pieces)
{
    for (int i = 0; pieces && i < pieces->getCount(); ++i) {
        QVMelodyNote* piece = separationNoteAt(pieces, i);
        const float sung = recordedPitchOver(recordingOf(piece), piece->startInSourceWave(), piece->endInSourceWave());
        if (sung > 0 && std::fabs(sung - piece->originalPitchCenter()) > 0.01f)
            piece->_setOriginalPitchCenter(sung);
    }
}

} // namespace

KTList* QVMelody::splitNoteAtMelodyTimes(QVMelodyNote* note, const double* times, int count, int quanta)
{
    KTList* pieces = KTList::createWithObjects(note, nullptr);
    QVMelodyNote* rest = note;
    for (int i = 0; i < count; ++i) {
        const double source = sourceTimeForMelodyTime(rest->getBezierSegment(), times[i]);
        if (QVMelodyNote* next = splitNoteAtSourceTime(rest, source)) {
            pieces->addObject(next);
            rest = next;
        }
    }
    if (pieces->getCount() < 2)
        return nullptr;
    if (quanta > 0)
        findCurrentScoreNotePositions(pieces, quanta);
    return pieces;
}

KTList* QVMelody::separateNotesAsTrill(KTList* notes, int quanta)
{
    QVMelodyNote* note = ornamentedNote(this, notes);
    if (!note)
        return nullptr;
    const int step = quanta > 0 ? quanta : kDefaultSeparationQuanta;
    // Cuts a step apart from the note's start; the last piece is at least half a step.
    QVTimeTrack* track = getTimeTrack();
    const double start = note->externalTimeStart(), end = note->externalTimeEnd();
    const long long origin = track ? track->getQuantaForTime(start, 1) : (long long)std::llround(start * 2 * kSeparationQuantaPerQuarter);
    std::vector<double> times;
    for (long long q = origin + step;; q += step) {
        const double t = timeOfQuanta(track, q), next = timeOfQuanta(track, q + step);
        if (!(next > t) || end - t < (next - t) / 2)
            break;
        times.push_back(t);
    }
    KTList* pieces = splitNoteAtMelodyTimes(note, times.data(), int(times.size()), step);
    takeRecordedPitches(pieces);
    return pieces;
}

KTList* QVMelody::separateNotesAsSlide(KTList* notes, int quanta)
{
    QVMelodyNote* note = ornamentedNote(this, notes);
    QVSourceWave* wave = note ? recordingOf(note) : nullptr;
    if (!wave || !wave->origCent() || wave->getParameterValuesPerSecond() <= 0)
        return nullptr;
    const int step = quanta > 0 ? quanta : kDefaultSeparationQuanta;
    QVTimeTrack* track = getTimeTrack();
    // A piece lasts at least one step (in source time, where the pitch lies).
    const double start = note->externalTimeStart();
    const double stepSeconds = std::max(1e-3, timeOfQuanta(track, quantaBelow(track, start, step) + 2 * step)
            - timeOfQuanta(track, quantaBelow(track, start, step) + step));
    const double from = note->startInSourceWave(), to = note->endInSourceWave();
    const double frame = 1 / wave->getParameterValuesPerSecond();
    std::vector<double> sourceTimes;
    double pieceStart = from;
    int semitone = -1;
    for (double s = from; s < to; s += frame) {
        const float sung = recordedPitchOver(wave, s, s + frame);
        if (sung <= 0)
            continue;
        const int here = int(std::lround(sung / 100));
        if (semitone >= 0 && here != semitone && s - pieceStart >= stepSeconds && to - s >= stepSeconds) {
            sourceTimes.push_back(s);
            pieceStart = s;
        }
        if (semitone < 0 || s == pieceStart)
            semitone = here;
    }
    // The cuts as melody times of the note's curve, where splitting takes them.
    std::vector<double> times;
    for (double s : sourceTimes)
        times.push_back(note->getBezierSegment()->getXforY(s, 1e-9, 64));
    KTList* pieces = splitNoteAtMelodyTimes(note, times.data(), int(times.size()), step);
    takeRecordedPitches(pieces);
    return pieces;
}

bool QVMelody::separateNotesToBeats(KTList* notes, int quanta, float minimumFraction)
{
    if (quanta <= 0)
        return false;
    KTRef<KTList> list = KTRef<KTList>::retain(notesOfMelody(notes));
    QVTimeTrack* track = getTimeTrack();
    bool separated = false;
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = separationNoteAt(list.get(), i);
        if (note->isSilenceOrNoise() || !note->getBezierSegment())
            continue;
        std::vector<double> times = gridTimesInside(track, note->externalTimeStart(), note->externalTimeEnd(), quanta, minimumFraction);
        separated |= splitNoteAtMelodyTimes(note, times.data(), int(times.size()), quanta) != nullptr;
    }
    return separated;
}

bool QVMelody::separateNotesToBeatsWithTimeMap(KTList* notes, QVTimeTrack* timeMap, float minimumFraction)
{
    if (!timeMap)
        return false;
    KTRef<KTList> list = KTRef<KTList>::retain(notesOfMelody(notes));
    bool separated = false;
    for (int i = 0; i < list->getCount(); ++i) {
        QVMelodyNote* note = separationNoteAt(list.get(), i);
        if (note->isSilenceOrNoise() || !note->getBezierSegment())
            continue;
        const double start = note->externalTimeStart(), end = note->externalTimeEnd();
        std::vector<double> times;
        for (double beat = std::floor(timeMap->getBeatForSongTime(start)) + 1;; beat += 1) {
            const double t = timeMap->getSongTimeForBeat(beat);
            const double length = timeMap->getSongTimeForBeat(beat + 1) - t;
            if (t >= end || !(length > 0))
                break;
            const double minimum = length * minimumFraction;
            if (t - (times.empty() ? start : times.back()) >= minimum && end - t >= minimum)
                times.push_back(t);
        }
        separated |= splitNoteAtMelodyTimes(note, times.data(), int(times.size()), kTappedBeatAssignQuanta) != nullptr;
    }
    return separated;
}
