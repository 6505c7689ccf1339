/*
 * Turns separation candidates into a gapless run of evaluated notes by starting from one note over
 * the whole recording and cutting it. Work happens on a vector of notes paired with their starting
 * candidates, so the merge rules can still ask how strong a cut was; only the finished vector
 * becomes a list. Each step reads what earlier ones stored on the note: averages first, then pitch
 * position and onset, then transitions, and finally the time curves, which need settled anchors.
 * The detection tables are only read, and times become table frames at one fixed rate. The only
 * state kept between calls is the file-limits callback.
 */
#include "Common/Model/Analysis/QVNoteDetection.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVDetectionAttacks.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Analysis/QVScorePositions.h"
#include "Common/Model/Analysis/QVTempoDetection.h"
#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/Curves/QVBezierTimeHandle.h"
#include "KTAudio/SoundFiles/KTSoundFileChunks.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Table frames per second: frame i stands for time i / 441, so one frame lasts about 2.27 ms.
constexpr double kNoteFps = 441;
// The onset lies within this time after the start of its note.
constexpr double kLatestAnchor = 0.1;
// Neighbours further apart than this glide into each other.
constexpr float kTransitionCents = 50;
// A candidate with one of these bits begins a new region; the merge rules spare such a cut where
// they would drop a plain one of the same value.
constexpr int kRegionBits = QVRawNoteSeparation::kPitchRegionStart | QVRawNoteSeparation::kEnergyRegionStart | QVRawNoteSeparation::kNoiseRegionStart;

// Asked whether detected notes reach the ends of the sound file; none: they do not.
QVNotesExtendToFileLimitsFunction notesExtendToFileLimits = nullptr;

QVMelodyNote* detectedNoteAt(KTList* notes, int i) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i)); }
QVRawNoteSeparation* separationAt(KTList* list, int i) { return static_cast<QVRawNoteSeparation*>(list->getObjectAtIndex(i)); }

// A note and the candidate that started it (nil for the first note).
struct Made {
    // Plain pointers: the vector of these pairs owns neither the note nor its starter.
    QVMelodyNote* note;
    QVRawNoteSeparation* starter;
};

QVMelodyNote* newNote(const QVDetectionTables& t, double start, double end)
{
    // The pitch of 6000 stays on a note without tonal frames, since the averages leave the pitch
    // centre alone there. Start and anchor begin equal; the onset is looked for later.
    QVMelodyNote* note = KTNewObject<QVMelodyNote>();
    note->autorelease();
    note->initWithValues(start, start, end, 6000);
    note->setContainingSourceWave(t.sourceWave);
    return note;
}

// A copy of the note over [start, end). A copy does not carry its wave: the
// one made here belongs to the wave analysed, and with snap its start moves
// to that wave's closest zero crossing.
QVMelodyNote* copyStartingAt(const QVDetectionTables& t, QVMelodyNote* note, double start, double end, bool snap)
{
    QVMelodyNote* copy = static_cast<QVMelodyNote*>(note->copy());
    copy->setContainingSourceWave(t.sourceWave);
    // The start may move when snapping, so the anchor is read back from the note instead of taken
    // from the argument. Callers that need a gapless joint must likewise use the copy's start as
    // the end of the note before.
    copy->setInitialStartInSourceWave(start, snap);
    copy->setTimeAnchorInSourceWave(copy->startInSourceWave());
    copy->setEndInSourceWave(end, true);
    return copy;
}

// Rounds to the nearest frame and clamps to 0..F, so 1.0 s gives frame 441. Callers use the result
// as a half-open range, which makes a note ending at or beyond the last frame stop just before F.
int frameOf(double t, int F) { return std::clamp(int(std::lround(t * kNoteFps)), 0, F); }

// Looks at frames from <= i < to; an empty range has no tonal frame, so an extremely short note
// counts as atonal.
bool hasTonalFrame(const QVDetectionTables& t, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (t.tonality[i] > 1e-6f)
            return true;
    return false;
}

// The mask decides when there is one; otherwise a level above zero counts as sound.
bool nonSilent(const QVDetectionTables& t, int i) { return t.nonSilent ? t.nonSilent[i] > 0 : t.rms[i] > 0; }

// The energy of a frame: the envelope, the level where there is none.
float frameEnergyForNotes(const QVDetectionTables& t, int i) { return t.envelope ? t.envelope[i] : t.rms ? t.rms[i] : 0.0f; }

// Both averages and the final pitch, as every made or merged note needs them.
void evaluateMadeNote(QVMelodyNote* note, const QVDetectionTables& t)
{
    // The averages must come first: the pitch position and the scale note are both derived from
    // the pitch centre they store.
    QVDetection_findNoteAverages(note, t);
    QVDetection_findFinalPitchPosition(note, t, nullptr);
}

// The whole list, filtered.
KTList* withKinds(KTList* list, int bits, float valueAbove)
{
    // A member passes by either test, kind or value. A value bound of 1e30 therefore leaves the
    // kind alone to decide, and bits that match nothing would leave only the value. A null list
    // gives an empty one, and the order is kept.
    KTList* result = KTList::createWithObjects(nullptr);
    for (int i = 0; list && i < list->getCount(); ++i) {
        QVRawNoteSeparation* s = separationAt(list, i);
        if ((s->kind & bits) || s->value > valueAbove)
            result->addObject(s);
    }
    return result;
}

// Chooses the cuts for a mode. The limit becomes the factor beta = (2 - limit) squared, which
// scales the weighting arguments: limit 1 gives beta 1 and m 0.1, limit 0 gives beta 4 and m 0.4,
// and limit 2 brings both to zero. The distance argument o would reach zero there too, so each
// mode sets its own floor for it.
KTList* selectCandidates(const QVDetectionTables& t, int mode, float limit)
{
    const float f = 2 - limit;
    const float beta = f * f;
    const float m = 0.1f * beta;
    float o = 0.1f * std::pow(beta, 0.4f);
    const double d = t.duration;
    if (mode == 2) {
        o = std::max(0.1f, o);
        // Two passes: the first takes candidates by kind alone, and its result is handed to the
        // second, which also admits others whose value exceeds 0.2 * beta and works with half the
        // first argument.
        KTList* P = QVDetection_getDistanceWeightedSeparations(withKinds(t.percussiveSeparations, 2, 1e30f), nullptr, m, 0, m, 0.1f, o, 0, 0, 0, d);
        return QVDetection_getDistanceWeightedSeparations(withKinds(t.percussiveSeparations, 2, 0.2f * beta), P, 0.5f * m, 0, m, 0.1f, o, 0, 0, 0, d);
    }
    if (mode != 0) {
        return QVDetection_getDistanceWeightedSeparations(t.percussiveSeparations ? t.percussiveSeparations : KTList::createWithObjects(nullptr),
            nullptr, m, 0, m, 0.03f, std::max(0.03f, o), 0, 0, 0, d);
    }
    o = std::max(0.05f, o);
    KTList* all = t.noteSeparations ? t.noteSeparations : KTList::createWithObjects(nullptr);
    // The pitch and noise region starts go into the first weighting as its given selection; that
    // result in turn feeds the second weighting over the full candidate list.
    KTList* P = withKinds(all, QVRawNoteSeparation::kPitchRegionStart | QVRawNoteSeparation::kNoiseRegionStart, 1e30f);
    P = QVDetection_getDistanceWeightedSeparations(all, P, 0.15f, 0.8f, 1.2f * m, 0.05f, o, 0, 0, 0, d);
    KTList* selection = QVDetection_getDistanceWeightedSeparations(all, P, m, 0, m, 0.05f, o, 1, 4 * m, 0.7f, d);
    // Noise that belongs to the note before starts nothing; noise that
    // belongs to the note after it stands for that note's start.
    for (int i = 0; i < selection->getCount();) {
        // Without advancing after a removal, the member that slid into this index is examined too.
        QVRawNoteSeparation* s = separationAt(selection, i);
        if ((s->kind & QVRawNoteSeparation::kNoiseRegionStart) && s->noiseAttachment == -1)
            selection->removeObjectAtIndex(i);
        else
            ++i;
    }
    // Must run after the removal above, so that only noise attached to the following note can
    // swallow a start. Each such noise start removes one successor, and the loop then moves on to
    // whatever follows it.
    for (int i = 0; i + 1 < selection->getCount(); ++i) {
        QVRawNoteSeparation* s = separationAt(selection, i);
        if ((s->kind & QVRawNoteSeparation::kNoiseRegionStart) && s->noiseAttachment == 1)
            selection->removeObjectAtIndex(i + 1);
    }
    // Drops a start that comes less than 50 ms after the peak of the last surviving candidate.
    // With a peak at 1.00 s, a start at 1.04 s goes; the next one at 1.06 s is then measured
    // against the same peak and stays.
    for (int i = 1; i < selection->getCount();) {
        if (separationAt(selection, i)->noteStartTime < separationAt(selection, i - 1)->peakTime + 0.05)
            selection->removeObjectAtIndex(i);
        else
            ++i;
    }
    return selection;
}

void mergeInto(std::vector<Made>& notes, size_t into, size_t from)
{
    // Both notes must be neighbours with into first, otherwise the extended end would overlap
    // notes in between. The surviving note keeps its own starter, later indices shift down by one,
    // and its averages are stale until the caller evaluates it again.
    notes[into].note->setEndInSourceWave(notes[from].note->endInSourceWave(), true);
    notes.erase(notes.begin() + long(from));
}

KTList* listOf(const std::vector<Made>& notes)
{
    KTList* list = KTList::createWithObjects(nullptr);
    for (const Made& m : notes)
        list->addObject(m.note);
    return list;
}

// A loop tagged with its beats (Apple Loop or ACID file) sets the first
// section's tempo and signature; false when the chunk tells no loop length.
bool takeLoopTempo(const QVDetectionTables& t, QVTimeTrack* timeTrack)
{
    // The chunk kind is logged even when the chunk then turns out to tell no usable loop length.
    KTSoundFileTimeAndScaleChunk* chunk = t.loopChunk;
    if (!chunk)
        return false;
    if (KTCast<KTSoundFileAppleLoopTimeAndScaleChunk>(chunk))
        KTLog("APPLE LOOP");
    else if (KTCast<KTSoundFileAcidTimeAndScaleChunk>(chunk))
        KTLog("ACID FILE");
    QVBarTimeDefinition* first = timeTrack->getFirstTimeDefinition();
    if (!chunk->isLoop() || chunk->getBeats() <= 0 || !first || !(t.duration > 0))
        return false;
    // A loop of 8 beats lasting 4 s has beats of 0.5 s, which gives a tempo of 120. The signature
    // is touched only when both its numbers are positive.
    timeTrack->setTempo(first, 60 / (t.duration / chunk->getBeats()), false);
    if (chunk->getNumerator() > 0 && chunk->getDenominator() > 0)
        timeTrack->setSignature(first, chunk->getNumerator(), chunk->getDenominator());
    return true;
}

} // namespace

void QVDetection_findNoteAverages(QVMelodyNote* note, const QVDetectionTables& t)
{
    // Without pitch tables nothing is stored, so the maximum energy also keeps its earlier value.
    if (!t.cents || !t.tonality)
        return;
    const int F = t.lastFrame;
    const int s = frameOf(note->startInSourceWave(), F);
    const int e = frameOf(note->endInSourceWave(), F);
    double weighted = 0, weights = 0, tonalSum = 0, tonalWeights = 0, quality = 0;
    for (int i = s; i < e; ++i) {
        const float T = t.tonality[i];
        // Counted before the tonal test, because the quality is averaged over every frame of the
        // note: atonal frames must pull it down, while negative tonality adds nothing.
        quality += std::max(T, 0.0f);
        if (!(T > 1e-6f) || !std::isfinite(t.cents[i]))
            continue;
        // Weighting by energy lets the loud part of a note set its pitch. A frame at 6000 cents
        // with tonality 1 and energy 1 weighs as much as one at 6100 with tonality 0.5 and energy
        // 2, so the pair averages 6050.
        const double w = double(T) * std::max(frameEnergyForNotes(t, i), 0.0f);
        weighted += w * t.cents[i];
        weights += w;
        tonalSum += double(T) * t.cents[i];
        tonalWeights += T;
    }
    // Tonal frames without any energy still tell the pitch, by tonality alone.
    if (weights > 0 || tonalWeights > 0) {
        const double pitch = weights > 0 ? weighted / weights : tonalSum / tonalWeights;
        note->setOriginalPitchCenter(std::min(float(pitch), QVMelodyNote::kMaximumPitch));
    }
    // An empty frame range would divide by zero, so it gets quality 0.
    note->setPitchQuality(e > s ? float(quality / (e - s)) : 0.0f);
    // The strict comparison keeps the earliest of equally loud frames. With no energy at all the
    // maximum is 0 at the start frame, and the onset search then falls back to the note's start.
    int loudest = s;
    float maximum = 0;
    for (int i = s; i < e; ++i)
        if (frameEnergyForNotes(t, i) > maximum) {
            maximum = frameEnergyForNotes(t, i);
            loudest = i;
        }
    note->setMaximumEnergy(maximum, loudest / kNoteFps);
}

void QVDetection_findFinalPitchPosition(QVMelodyNote* note, const QVDetectionTables& t, TZToneScale* scale)
{
    const float pitch = note->originalPitchCenter();
    double best = note->timeAnchorInSourceWave();
    if (t.cents && t.tonality) {
        const int F = t.lastFrame;
        const int s = frameOf(note->startInSourceWave(), F), e = frameOf(note->endInSourceWave(), F);
        int longest = 0, runStart = s;
        // Runs one step past the last frame: at i == e nothing is near, which closes a run
        // reaching the note's end. The test of i < e comes first so that no frame outside the note
        // is read.
        for (int i = s; i <= e; ++i) {
            // A cents value that is not a number fails this comparison and so ends the run as an
            // atonal frame does.
            const bool near = i < e && t.tonality[i] > 1e-6f && std::fabs(t.cents[i] - pitch) <= 50;
            if (near)
                continue;
            // Strictly longer, so the earliest of equal runs wins. A run over frames 100 to 199
            // closes at i = 200 and gives 150 / 441, about 0.34 s.
            if (i - runStart > longest) {
                longest = i - runStart;
                best = (runStart + i) * 0.5 / kNoteFps;
            }
            runStart = i + 1;
        }
    }
    note->setBestPitchPosition(best);
    if (!note->noteAssignedManually()) {
        TZToneScale* assigning = scale ? scale : TZToneScale::defaultScale();
        // The note is given the scale as the caller passed it, null included; the default scale
        // serves only to find the closest note.
        note->setAssignedScaleNote(assigning->closestNoteForCent(pitch), false, scale);
    }
}

// Needs the maximum energy from the averages, and must be repeated whenever the note's start
// moves, since the search begins there.
void QVDetection_findTimeAnchorInSourceWave(QVMelodyNote* note, const QVDetectionTables& t)
{
    const double start = note->startInSourceWave();
    // Also bounded by the note's end. The inner maximum keeps this from falling below the start,
    // which the clamp further down requires of its bounds.
    const double latest = std::min(start + kLatestAnchor, std::max(start, note->endInSourceWave()));
    double anchor = start;
    const float half = 0.5f * note->maximumEnergy();
    if (half > 0) {
        const int F = t.lastFrame;
        const int e = frameOf(note->endInSourceWave(), F);
        for (int i = frameOf(start, F); i < e; ++i)
            if (frameEnergyForNotes(t, i) >= half) {
                // Rounding can put the first frame before the start: a start at 1.001 s maps to
                // frame 441, which is 1.000 s, so the clamp returns 1.001. A half-energy frame
                // found later than the limit is pulled back to the limit, not ignored.
                anchor = std::clamp(i / kNoteFps, start, latest);
                break;
            }
    }
    note->_setTimeAnchorInSourceWave(anchor);
    note->getBezierHandle()->setSegmentTimePosition(anchor);
}

void QVDetection_decideIfWantsPitchTransition(QVMelodyNote* note, QVMelodyNote* next, bool recompute, const QVDetectionTables& t)
{
    if (recompute) {
        QVDetection_findNoteAverages(note, t);
        if (next)
            QVDetection_findNoteAverages(next, t);
    }
    // A missing next note never gets a glide, and a difference of exactly 50 cents does not count
    // either.
    const bool wants = next && next->getNoteType() == QVMelodyNote::tonal && note->getNoteType() == QVMelodyNote::tonal
        && std::fabs(next->pitchCenter() - note->pitchCenter()) > kTransitionCents;
    // The setter is called only for a real change.
    if (wants != note->wantsPitchTransition())
        note->_setWantsPitchTransition(wants);
}

KTList* QVDetection_makeNotesFromSeparations(const QVDetectionTables& t)
{
    QVDetectSoundfileParameters* parameters = t.parameters;
    const int mode = parameters ? parameters->getNoteSeparationMode() : 0;
    // An undetermined or out-of-range limit takes the nearest meaningful one.
    const float limit = std::clamp(parameters ? parameters->getSeparationPeakLimit() : 1.0f, 0.0f, 2.0f);
    // The same factor as in the candidate selection, so one limit governs both which cuts are made
    // and how readily they are merged away.
    const float beta = (2 - limit) * (2 - limit);
    const int F = t.lastFrame;
    KTList* selection = selectCandidates(t, mode, limit);

    // One note spans the whole recording and every accepted candidate cuts the last one, so the
    // notes have no gaps from the start.
    std::vector<Made> notes{{newNote(t, 0, t.duration), nullptr}};
    for (int i = 0; i < selection->getCount(); ++i) {
        QVRawNoteSeparation* s = separationAt(selection, i);
        const double start = s->noteStartTime;
        // The first note already begins at zero; a first candidate within the opening 0.1 s would
        // only split off a sliver.
        if (i == 0 && !(start > 0.1))
            continue;
        // A start that does not move forward would make an empty note.
        if (start <= notes.back().note->startInSourceWave() + 1e-4 || start >= t.duration)
            continue;
        notes.back().note->setEndInSourceWave(start, true);
        notes.push_back({newNote(t, start, t.duration), s});
    }
    for (Made& m : notes)
        evaluateMadeNote(m.note, t);

    if (mode == 0) {
        // After a merge the index stays, so the grown note, with its newly evaluated pitch, is
        // compared with its next neighbour.
        for (size_t n = 0; n + 1 < notes.size();) {
            QVRawNoteSeparation* c = notes[n + 1].starter;
            bool merge = false;
            if (c) {
                const float difference = std::fabs(notes[n].note->pitchCenter() - notes[n + 1].note->pitchCenter());
                const bool regionStart = (c->kind & kRegionBits) != 0;
                // The pitches must be close and the cut weak. At limit 1, notes at 6000 and 6050
                // differ by 50 < 70 and merge across a pitch change of value 0.8; at limit 1.5 the
                // bound shrinks to 17.5 cents and they stay apart. At limit 2 the bound is 0, so
                // this rule merges nothing.
                if (difference < 70 * beta && (((c->kind & QVRawNoteSeparation::kPitchChange) && c->value < 1) || (!regionStart && c->value < 0.4f)))
                    merge = true;
                const float v = t.vibrato ? t.vibrato[std::clamp(int(c->peakTime * kNoteFps), 0, F)] : 0.0f;
                // Stronger vibrato excuses a wider pitch step: 0.4 at the candidate's peak allows
                // up to 200 cents. Region starts and candidates of value 1.5 or more are exempt.
                if (v > 0.3f && !regionStart && difference < 500 * v && c->value < 1.5f)
                    merge = true;
            }
            if (merge) {
                mergeInto(notes, n, n + 1);
                evaluateMadeNote(notes[n].note, t);
            } else {
                ++n;
            }
        }
        // Starts at the second note because an atonal first note has nothing before it to join. A
        // starter with a value above 1.5 is strong enough to keep an atonal note on its own.
        for (size_t n = 1; n < notes.size();) {
            QVRawNoteSeparation* c = notes[n].starter;
            QVMelodyNote* note = notes[n].note;
            if ((!c || c->value <= 1.5f) && !hasTonalFrame(t, frameOf(note->startInSourceWave(), F), frameOf(note->endInSourceWave(), F))) {
                mergeInto(notes, n - 1, n);
                evaluateMadeNote(notes[n - 1].note, t);
            } else {
                ++n;
            }
        }
    }

    // Long silences inside a note become silent notes of their own.
    if (t.rms) {
        // These come to 88 frames as the shortest silence worth its own note and 22 frames as the
        // widest margin.
        const int C = int(kNoteFps * 0.2), E = int(kNoteFps * 0.05);
        for (size_t n = 0; n < notes.size(); ++n) {
            QVMelodyNote* note = notes[n].note;
            const int s = frameOf(note->startInSourceWave(), F), e = frameOf(note->endInSourceWave(), F);
            // The margin ignored at both ends is a tenth of the note, at most 22 frames: 100
            // frames give 10, 300 give 22. It keeps brief sound at the edges from hiding a silent
            // note.
            const int g = std::min(E, int((e - s) * 0.1));
            int loudest = -1;
            float loudestValue = 0;
            bool any = false;
            for (int i = s + g; i < e - g; ++i) {
                if (t.rms[i] > loudestValue) {
                    loudestValue = t.rms[i];
                    loudest = i;
                }
                any = any || nonSilent(t, i);
            }
            if (!any) {
                // A wholly silent note is marked whatever its length if it is the first; later
                // ones need 88 frames, and shorter ones stay ordinary notes.
                if (n == 0 || e - s >= C)
                    note->setSilence(true);
                continue;
            }
            int runStart = -1, foundStart = -1, foundEnd = -1;
            bool previousNonSilent = true;
            // Scanning begins at the loudest frame, so a quiet stretch before the peak is not
            // split off. Only the first sufficiently long silence is taken; a later one is found
            // when the remainder is scanned as its own note.
            for (int i = std::max(loudest, s + g); i < e - g; ++i) {
                const bool loud = nonSilent(t, i);
                if (!loud && runStart < 0 && previousNonSilent)
                    runStart = i;
                if (loud && runStart >= 0) {
                    if (i - runStart >= C) {
                        foundStart = runStart;
                        foundEnd = i;
                        break;
                    }
                    runStart = -1;
                }
                previousNonSilent = loud;
            }
            // A silence still running when the scan stops is measured up to the note's real end,
            // including the margin. Then foundEnd equals e, which below means that no remainder
            // follows.
            if (foundStart < 0 && runStart >= 0 && e - runStart >= C) {
                foundStart = runStart;
                foundEnd = e;
            }
            if (foundStart < 0)
                continue;
            const double end = note->endInSourceWave();
            const double silentStart = foundStart / kNoteFps;
            // When the silence reaches the note's end, the exact end is used rather than a time
            // rounded to a frame.
            const double silentEnd = foundEnd < e ? foundEnd / kNoteFps : end;
            QVMelodyNote* silent = copyStartingAt(t, note, silentStart, silentEnd, true);
            silent->setSilence(true);
            // Ends at the snapped start of the silent copy, not at silentStart, so the two still
            // meet.
            note->setEndInSourceWave(silent->startInSourceWave(), true);
            notes.insert(notes.begin() + long(n) + 1, Made{silent, nullptr});
            if (foundEnd < e) {
                QVMelodyNote* rest = copyStartingAt(t, note, silentEnd, end, false);
                rest->setSilence(false);
                if (!hasTonalFrame(t, foundEnd, e))
                    rest->setNoteType(QVMelodyNote::noise);
                notes.insert(notes.begin() + long(n) + 2, Made{rest, nullptr});
                evaluateMadeNote(rest, t);
            }
            // The note is shorter now, so its averages and pitch position are found again over the
            // remaining frames.
            evaluateMadeNote(note, t);
            // The silent copy is not scanned; the rest is, next.
            ++n;
        }
    }

    // Removes fragments under 70 ms that lead into a silence. Between two silences the three
    // become one silence in every mode; after a sounding note the fragment joins that note in mode
    // 0 only, so in the other modes short hits survive. The first note is never absorbed.
    for (size_t n = 1; n + 1 < notes.size();) {
        QVMelodyNote* note = notes[n].note;
        if (note->durationInSourceWave() < 0.07 && notes[n + 1].note->isSilence()) {
            if (notes[n - 1].note->isSilence()) {
                notes[n - 1].note->setEndInSourceWave(notes[n + 1].note->endInSourceWave(), true);
                notes.erase(notes.begin() + long(n), notes.begin() + long(n) + 2);
                continue;
            }
            if (mode == 0) {
                mergeInto(notes, n - 1, n);
                continue;
            }
        }
        ++n;
    }
    // Must come last, since the step above can leave two silences side by side.
    for (size_t n = 1; n < notes.size();) {
        if (notes[n].note->isSilence() && notes[n - 1].note->isSilence())
            mergeInto(notes, n - 1, n);
        else
            ++n;
    }
    return listOf(notes);
}

void QVDetection_setupNoteBezierSegments(KTList* notes, float forwardRatio, float backwardRatio, float forwardLimit, float backwardLimit)
{
    const int count = notes ? notes->getCount() : 0;
    if (count == 0)
        return;
    // The anchors have to be final before this runs: each segment ends where the next begins, so
    // moving one anchor afterwards would leave two curves outdated.
    double a = detectedNoteAt(notes, 0)->timeAnchorInSourceWave();
    for (int i = 0; i < count; ++i) {
        QVMelodyNote* note = detectedNoteAt(notes, i);
        const double b = i + 1 < count ? detectedNoteAt(notes, i + 1)->timeAnchorInSourceWave() : note->endInSourceWave();
        const double length = b - a;
        // The ratio applies until the limit caps it. With ratios 0.3 and 0.2 and limits 0.2 and
        // 0.1, a length of 1 s places the handles 0.2 s and 0.1 s from the ends, while 0.4 s
        // places them 0.12 s and 0.08 s away. Equal coordinates in each point keep the curve on
        // the diagonal.
        const double c1 = a + std::min(double(forwardLimit), forwardRatio * length);
        const double c2 = b - std::min(double(backwardLimit), backwardRatio * length);
        note->getBezierSegment()->initWithPoints({a, a}, {c1, c1}, {c2, c2}, {b, b});
        a = b;
    }
}

// Replaces the function for the whole process; null restores the answer no.
void QVDetection_setNotesExtendToFileLimitsFunction(QVNotesExtendToFileLimitsFunction function) { notesExtendToFileLimits = function; }

KTList* QVDetection_separateAndEvaluateNotes(const QVDetectionTables& t, QVTimeTrack* timeTrack)
{
    QVDetectSoundfileParameters* parameters = t.parameters;
    const int mode = parameters ? parameters->getNoteSeparationMode() : 0;
    const float limit = parameters ? parameters->getSeparationPeakLimit() : 1.0f;
    const int setMargins = parameters ? parameters->shouldSetMargins() : 1;
    const float silenceLimit = parameters ? parameters->getSilenceNoteLimit() : 0.02f;

    KTList* notes;
    // One note over the whole file, or the notes of the separations; each is
    // evaluated below.
    if (mode == 3 || limit < 1e-6f)
        notes = KTList::createWithObjects(newNote(t, 0, t.duration), nullptr);
    else
        notes = QVDetection_makeNotesFromSeparations(t);
    // The three passes are separate because a transition compares a note with its successor, whose
    // pitch must already be evaluated. This also refreshes notes that the last merges extended
    // without evaluating them.
    const int made = notes->getCount();
    for (int i = 0; i < made; ++i)
        evaluateMadeNote(detectedNoteAt(notes, i), t);
    for (int i = 0; i < made; ++i)
        QVDetection_findTimeAnchorInSourceWave(detectedNoteAt(notes, i), t);
    for (int i = 0; i < made; ++i)
        QVDetection_decideIfWantsPitchTransition(detectedNoteAt(notes, i), i + 1 < made ? detectedNoteAt(notes, i + 1) : nullptr, false, t);

    QVTimeTrack* givenTrack = parameters ? KTCast<QVTimeTrack>(parameters->getTimeTrack()) : nullptr;
    // A track whose detection state is already settled is left alone by both branches, including
    // the shift of its origin.
    if (timeTrack && givenTrack && timeTrack->getDetectionState() == QVTimeTrack::detectionUndefined) {
        timeTrack->initFromTimeTrack(givenTrack);
    } else if (timeTrack && timeTrack->getDetectionState() == QVTimeTrack::detectionUndefined) {
        // The fallback for a user tempo outside 15 to 960 and the whole rule for mode 3; it does
        // nothing without a first time definition.
        auto durationRule = [&] {
            QVBarTimeDefinition* first = timeTrack->getFirstTimeDefinition();
            if (first)
                timeTrack->setTempo(first, QVDetection_getTempoFromFileDuration(t.duration), false);
        };
        const int tempoMode = parameters ? parameters->getTempoDefinitionMode() : 0;
        // Mode 1 cannot occur without parameters, as the default is 0, so they are used here
        // without a test.
        if (tempoMode == 1) {
            const double tempo = parameters->getUserDefinedTempo();
            QVBarTimeDefinition* first = timeTrack->getFirstTimeDefinition();
            if (tempo >= 15 && tempo <= 960 && first)
                timeTrack->setTempo(first, tempo, false);
            else
                durationRule();
        } else if (tempoMode == 0) {
            if (!takeLoopTempo(t, timeTrack)) {
                // This flag must be set before the origin is handled below, which reads it in the
                // same call. It applies when a loop chunk exists but gives no usable tempo.
                if (t.loopChunk && parameters)
                    parameters->setShouldSetTempoZeroToSoundZero(true);
                QVDetection_setDetectedTempo(timeTrack, t.percussiveSeparations, t.duration);
            }
        } else if (tempoMode == 3) {
            durationRule();
        }
        // An explicit bar origin takes precedence over moving the beat origin to the start of the
        // sound.
        if (parameters && parameters->hasGivenBarOriginOffsetToSoundfile())
            timeTrack->setBarOriginTo(parameters->getBarOriginOffsetToSoundfile());
        else if (parameters && parameters->shouldSetTempoZeroToSoundZero())
            timeTrack->offsetBy(-timeTrack->getSongTimeForBeatOrigin());
    }

    const bool extend = notesExtendToFileLimits && notesExtendToFileLimits();
    const int count = notes->getCount();
    // Without parameters the defaults of 1 and 0.02 leave the decision to the callback alone.
    if (count > 0 && (extend || setMargins == 0 || silenceLimit < 1e-6f)) {
        QVMelodyNote* first = detectedNoteAt(notes, 0);
        // A gap of more than 0.2 s becomes a silent note of its own; a smaller one is absorbed by
        // stretching the first note to zero, after which its onset has to be searched again.
        if (first->startInSourceWave() > 0.2) {
            QVMelodyNote* lead = copyStartingAt(t, first, 0, first->startInSourceWave(), false);
            lead->setSilence(true);
            notes->insertObjectAtIndex(lead, 0);
        } else {
            first->setInitialStartInSourceWave(0, false);
            QVDetection_findTimeAnchorInSourceWave(first, t);
        }
        // Fetched after the front was handled, because a lead note shifts the indices.
        QVMelodyNote* last = detectedNoteAt(notes, notes->getCount() - 1);
        if (last->endInSourceWave() < t.duration - 0.2) {
            QVMelodyNote* tail = copyStartingAt(t, last, last->endInSourceWave(), t.duration, true);
            tail->setSilence(true);
            // The tail's start may have snapped to a zero crossing, so the last sounding note is
            // ended there to avoid a gap or overlap.
            last->setEndInSourceWave(tail->startInSourceWave(), true);
            notes->addObject(tail);
        }
        // Applies to the tail if one was added, otherwise to the last note, which absorbs a
        // remainder of up to 0.2 s.
        detectedNoteAt(notes, notes->getCount() - 1)->setEndInSourceWave(t.duration, true);
    }
    // Comes after the file ends, so that added notes get curves too and a moved first anchor is
    // taken into account.
    if (parameters)
        QVDetection_setupNoteBezierSegments(notes, parameters->getForwardHandleRatio(), parameters->getBackwardHandleRatio(),
            parameters->getForwardHandleLimit(), parameters->getBackwardHandleLimit());
    else
        QVDetection_setupNoteBezierSegments(notes, 0.3f, 0.2f, 0.2f, 0.1f);
    if (timeTrack)
        QVDetection_findOriginalScoreNotePositions(notes, timeTrack);
    return notes;
}

KTList* QVDetection_getSeparationsForTimeRange(KTList* separations, double from, double to, bool copies)
{
    KTList* result = KTList::createWithObjects(nullptr);
    for (int i = 0; separations && i < separations->getCount(); ++i) {
        QVRawNoteSeparation* s = separationAt(separations, i);
        // Stopping here relies on a list ordered by rising peak time; in an unordered one, later
        // matches would be missed. Both bounds are inclusive, so a peak exactly on a shared border
        // belongs to both adjoining ranges.
        if (s->peakTime > to)
            break;
        if (s->peakTime >= from)
            result->addObject(copies ? static_cast<QVRawNoteSeparation*>(s->copy()) : s);
    }
    return result;
}
