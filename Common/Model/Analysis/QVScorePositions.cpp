/*
 * Gives notes their positions on a time track, either on one common grid refined for colliding
 * notes or on grids chosen note by note with steps back. Both modes settle the sounding notes
 * first and then call the step for silent notes, which reads those positions and so has to come
 * last. Notes are addressed by their index in the full list, so neighbours outside the subset
 * count too. A separate pass orders the current positions in a local array and writes them to the
 * notes at the end.
 */
#include "Common/Model/Analysis/QVScorePositions.h"

#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace {

QVMelodyNote* scoreNoteAt(KTList* notes, int i) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i)); }

double anchorOf(QVMelodyNote* n, bool original) { return original ? n->timeAnchorInSourceWave() : n->timeAnchorInMelody(); }
double startOf(QVMelodyNote* n, bool original) { return original ? n->startInSourceWave() : n->externalTimeStart(); }
double endOf(QVMelodyNote* n, bool original) { return original ? n->endInSourceWave() : n->externalTimeEnd(); }

int nonSilentFrom(const std::vector<QVMelodyNote*>& all, int index, int step)
{
    // The note at index itself is not examined. The step is 1 or -1, and -1 is returned when
    // either end of the list is reached.
    for (int i = index + step; i >= 0 && i < int(all.size()); i += step)
        if (!all[size_t(i)]->isSilenceOrNoise())
            return i;
    return -1;
}

// From the anchor to the next sounding note's anchor (or the note's end).
double anchorDistanceIncludingSilence(const std::vector<QVMelodyNote*>& all, int index, bool original)
{
    // Silences in between are skipped: with anchors at 1.0 and 1.5 s and a rest between them, the
    // distance is still 0.5 s.
    const int next = nonSilentFrom(all, index, 1);
    QVMelodyNote* n = all[size_t(index)];
    return (next >= 0 ? anchorOf(all[size_t(next)], original) : endOf(n, original)) - anchorOf(n, original);
}

std::vector<QVMelodyNote*> asVector(KTList* list)
{
    std::vector<QVMelodyNote*> v;
    for (int i = 0; list && i < list->getCount(); ++i)
        v.push_back(scoreNoteAt(list, i));
    return v;
}

} // namespace

int reduceToTripletsQuantaIfDemanded(int quanta, int grid)
{
    // For example, 1536 against a grid of 2048 becomes 1024, which divides that grid evenly.
    if (grid != 0 && quanta < grid && grid % 3 != 0 && quanta % 3 == 0)
        return 2 * quanta / 3;
    return quanta;
}

int getSubquantaForQuanta(int quanta, int grid, QVBarTimeDefinition* definition)
{
    // With grid 1024, both 3072 and 1536 step to 1024, while 768 is halved to 384. Halving 1 gives
    // 0, so callers have to stop there.
    if (grid != 0)
        return (grid == 2 * quanta / 3 || grid == quanta / 3) ? grid : quanta / 2;
    return definition ? definition->getSubquantaForQuanta(quanta) : quanta;
}

void QVDetection_findScoreNotePositionsInQuantizeMode(KTList* notes, KTList* subsetList, QVTimeTrack* track, int q, int s, bool original,
    bool flag)
{
    if (!notes || !subsetList || notes->getCount() == 0 || subsetList->getCount() == 0 || !track || q == 0)
        return;
    if (q < 0)
        q = 3072;
    const std::vector<QVMelodyNote*> all = asVector(notes);
    // The subset in the order of notes, as indices.
    std::vector<int> subset;
    // Walking the full list puts the subset in list order whatever order it came in, and drops
    // notes that are not in the list.
    for (int i = 0; i < int(all.size()); ++i)
        if (subsetList->containsObjectIdenticalTo(all[size_t(i)]))
            subset.push_back(i);
    if (subset.empty())
        return;
    int h = 1;
    if (q % 3 == 0 && s > 0) {
        // h is kept only if halving lands exactly on the limit. For q = 3072 the limit is 4: s =
        // 768 gives 16, 8, 4 and keeps 4, while s = 1024 gives 12, 6, 3 and falls back to 1.
        h = 12288 / s;
        const int limit = 4 * (3072 / q);
        while (h > limit)
            h /= 2;
        if (h != limit)
            h = 1;
    }
    const bool useOffsets = q % 3 != 0 || h >= 2;
    const int G = q % 3 != 0 ? q : h;

    std::vector<int> pending;
    for (int pass = 0;; ++pass) {
        pending.clear();
        for (int i : subset)
            if (!all[size_t(i)]->isSilenceOrNoise())
                pending.push_back(i);
        // Rebuilt in each pass because the subset may have grown. A subset without sounding notes
        // ends here with no position changed.
        if (pending.empty())
            return;
        // Every subset note, silent ones included, first gets an interim position near its anchor.
        // The neighbour checks below read the positions of the subset's outer notes, which may be
        // silent.
        for (int i : subset)
            all[size_t(i)]->setScoreNotePositionQuanta(track->getQuantaForTime(anchorOf(all[size_t(i)], original), 3), track, original, flag);
        const double end = endOf(all[size_t(subset.back())], original);
        const int before = nonSilentFrom(all, subset.front(), -1);
        const int after = nonSilentFrom(all, subset.back(), 1);

        std::vector<double> offset(all.size(), 0.0);
        if (useOffsets)
            for (int i : pending) {
                const int quanta = track->getQuantaForTime(anchorOf(all[size_t(i)], original), 1);
                // The phase is a triangle over 3 * G quanta: 0 at its ends, 1 in the middle. With
                // G = 1024, an onset at 1536 is shifted by the time of 256 quanta and one at 768
                // by half of that.
                const double phase = 1 - std::fabs(double(quanta % (3 * G)) / (3.0 * G / 2) - 1);
                const double o = phase * (track->getTimeForQuanta(quanta + G / 4) - track->getTimeForQuanta(quanta));
                // The cap keeps a shifted onset from passing the middle of the gap to the next
                // sounding note.
                offset[size_t(i)] = std::min(o, 0.5 * anchorDistanceIncludingSilence(all, i, original));
            }

        std::set<int> used;
        // With q = 3072 and h = 1 the grids run 3072, 1536, 768 and so on down to 3, then 1, then
        // 0, which ends the loop. Slots are quanta on every grid, so one taken on a coarse grid
        // stays closed on the finer ones.
        for (int H = q; !pending.empty() && H != 0; H = (h == H / 3) ? h : H / 2) {
            const int endSlot = track->getQuantaForTime(end, H, nullptr, true);
            std::vector<int> stillPending;
            size_t k = 0;
            while (k < pending.size()) {
                // One run: the pending notes that fall into the same slot.
                double gridTime = 0;
                const int slot = track->getQuantaForTime(anchorOf(all[size_t(pending[k])], original) + offset[size_t(pending[k])], H, &gridTime, true);
                size_t runEnd = k;
                int winner = -1;
                double closest = 1e300;
                // Pending notes are in list order, so those sharing a slot are adjacent. The first
                // one always matches its own slot, which guarantees progress; on equal distances
                // the earlier note wins.
                while (runEnd < pending.size()) {
                    const int i = pending[runEnd];
                    const double time = anchorOf(all[size_t(i)], original) + offset[size_t(i)];
                    if (track->getQuantaForTime(time, H, nullptr, true) != slot)
                        break;
                    if (std::fabs(time - gridTime) < closest) {
                        closest = std::fabs(time - gridTime);
                        winner = i;
                    }
                    ++runEnd;
                }
                // The slot holding the end of the subset is barred. At an even tempo on grid 1536,
                // onsets at 1500 and 1600 both fall on 1536; the first is closer and takes it, and
                // the second finds that slot taken until grid 96 offers 1632.
                const bool free = slot != endSlot && !used.count(slot);
                for (size_t j = k; j < runEnd; ++j) {
                    const int i = pending[j];
                    if (free && i == winner) {
                        all[size_t(i)]->setScoreNotePositionQuanta(slot, track, original, flag);
                        used.insert(slot);
                    } else {
                        stillPending.push_back(i);
                    }
                }
                k = runEnd;
            }
            pending.swap(stillPending);
        }

        // Neighbours that the new positions reach are placed again with the subset.
        bool extended = false;
        // Everything up to the neighbour joins the subset, silences included, and the next pass
        // places the whole larger run from scratch.
        if (before >= 0 && all[size_t(before)]->getScoreNotePositionQuanta(original) >= all[size_t(subset.front())]->getScoreNotePositionQuanta(original)) {
            for (int i = subset.front() - 1; i >= before; --i)
                subset.insert(subset.begin(), i);
            extended = true;
        }
        if (after >= 0 && all[size_t(after)]->getScoreNotePositionQuanta(original) <= all[size_t(subset.back())]->getScoreNotePositionQuanta(original)) {
            for (int i = subset.back() + 1; i <= after; ++i)
                subset.push_back(i);
            extended = true;
        }
        // Each extension adds at least one note, so the passes are bounded by the length of the
        // list.
        if (!extended || pass > int(all.size()))
            break;
    }
    // Notes listed here found no free slot on any grid and keep their interim position.
    if (!pending.empty()) {
        KTLog("QVSourceWave::findScoreNotePositionsInQuantizeMode : Note beat assignment for was not successful! Unassigned notes:");
        for (int i : pending)
            KTLog("   %d", i);
    }
    KTList* copy = KTList::createWithObjects(nullptr);
    // This is the subset as extended, so silences pulled in with a neighbour are placed again too.
    for (int i : subset)
        copy->addObject(all[size_t(i)]);
    QVDetection_setSilentNoteQuanta(notes, copy, track, original, flag);
}

void QVDetection_setSilentNoteQuanta(KTList* notes, KTList* subset, QVTimeTrack* track, bool original, bool flag)
{
    if (!notes || !subset || !track)
        return;
    const std::vector<QVMelodyNote*> all = asVector(notes);
    for (int i = 0; i < int(all.size()); ++i) {
        QVMelodyNote* note = all[size_t(i)];
        if (!note->isSilenceOrNoise() || !subset->containsObjectIdenticalTo(note))
            continue;
        // Neighbours come from the whole list, not just the subset, so their positions must
        // already be settled.
        const int p = nonSilentFrom(all, i, -1), n = nonSilentFrom(all, i, 1);
        const double anchor = anchorOf(note, original);
        int b;
        if (p >= 0 && n >= 0) {
            QVMelodyNote* P = all[size_t(p)];
            QVMelodyNote* N = all[size_t(n)];
            const int pp = P->getScoreNotePositionQuanta(original), np = N->getScoreNotePositionQuanta(original);
            const double span = anchorOf(N, original) - anchorOf(P, original);
            // Equal anchors leave no proportion to take: the silence goes right after P.
            const double x = span > 0 ? (startOf(note, original) - anchorOf(P, original)) / span * (np - pp) : 0;
            // With P at 0 and N at 3072, anchors at 1.0 and 2.0 s and a silence starting at 1.25
            // s, x is 768. The lower bound is applied last, so in a gap under 6 quanta the
            // distance from P wins over the distance from N.
            b = pp + int(x + 0.5);
            b = std::min(b, np - 3);
            b = std::max(b, pp + 3);
        } else if (n >= 0) {
            QVMelodyNote* N = all[size_t(n)];
            // With no sounding note before it, the silence keeps its time distance to N, measured
            // back from where N was placed.
            b = track->getQuantaForTime(track->getTimeForQuanta(N->getScoreNotePositionQuanta(original)) - (anchorOf(N, original) - anchor), 1);
        } else if (p >= 0 && i > 0) {
            // This is the note directly before, which may itself be silent. The ascending loop has
            // already placed it if it belongs to the subset.
            QVMelodyNote* before = all[size_t(i - 1)];
            const double distance = anchor - anchorOf(before, original);
            b = track->getQuantaForTime(track->getTimeForQuanta(before->getScoreNotePositionQuanta(original)) + distance, 1);
        } else {
            b = track->getQuantaForTime(anchor, 1);
        }
        // Rounds to the nearest multiple of 3: 7 goes to 6 and 8 to 9. Adding 3 before the second
        // remainder makes negative values work too, so -4 goes to -3.
        const int r = ((b % 3) + 3) % 3;
        if (r == 1)
            b -= 1;
        else if (r == 2)
            b += 1;
        note->setScoreNotePositionQuanta(b, track, original, flag);
    }
    // This check covers the whole list and only logs; no position is changed.
    for (int i = 1; i < int(all.size()); ++i) {
        const int a = all[size_t(i - 1)]->getScoreNotePositionQuanta(original), c = all[size_t(i)]->getScoreNotePositionQuanta(original);
        if (c <= a) {
            KTLog("QVSourceWave::setSilentNoteQuanta: NOTES AT SAME POS!");
            KTLog("    %d :   %d       %d :   %d ", i - 1, a, i, c);
        }
    }
}

void QVDetection_findScoreNotePositionsInVariableMode(KTList* notes, KTList* subsetList, QVTimeTrack* track, int r, bool original,
    bool flag)
{
    if (!notes || !subsetList || notes->getCount() == 0 || subsetList->getCount() == 0 || !track)
        return;
    if (r < 0)
        r = 3072;
    const std::vector<QVMelodyNote*> all = asVector(notes);
    const int count = int(all.size());
    // Only the subset's first and last objects are read, so it must be in list order; notes
    // between them are handled as part of the run.
    const int first = notes->getIndexOfObjectIdenticalTo(subsetList->getObjectAtIndex(0));
    const int last = notes->getIndexOfObjectIdenticalTo(subsetList->getLastObject());
    if (first < 0 || last < 0)
        return;
    auto sectionAt = [&](QVMelodyNote* n) { return track->getBarTimeDefinitionForExternalTime(anchorOf(n, original)); };
    auto sub = [&](int x, QVBarTimeDefinition* section) { return getSubquantaForQuanta(x, r, section); };
    // Subdivides while the condition holds and the grid still gets finer.
    auto subdivideWhile = [&](int x, QVBarTimeDefinition* section, auto condition) {
        while (condition(x) && x > 1) {
            const int finer = sub(x, section);
            // A section may have no finer grid to offer and return x itself; without this exit the
            // loop would not end.
            if (finer == x || finer < 1)
                break;
            x = finer;
        }
        return x;
    };
    auto beatGrid = [&](QVMelodyNote* n, QVBarTimeDefinition* section) {
        const int grid = original ? (section ? section->getBaseBeatQuanta() : 3072) : n->getOrigPositionQuantaSize();
        return reduceToTripletsQuantaIfDemanded(grid, r);
    };
    auto lengthInQuanta = [&](int index, QVBarTimeDefinition* section) {
        const double beatsPerSecond = (section ? section->getTempo() : 120) / 60;
        // The factor 1.33 lets a note somewhat shorter than a grid keep it: 0.4 s at tempo 120 is
        // 2457 quanta, which counts as 3267 and so still fits 3072.
        return int(std::trunc(std::trunc(anchorDistanceIncludingSilence(all, index, original) * 3072 * beatsPerSecond) * 1.33));
    };

    // The grid of the note before the subset bounds the first one's.
    int o = 100000;
    // Only a sounding note directly before the run sets a bound.
    if (first > 0 && !all[size_t(first - 1)]->isSilenceOrNoise()) {
        QVBarTimeDefinition* section = sectionAt(all[size_t(first - 1)]);
        o = beatGrid(all[size_t(first - 1)], section);
        const int lambda = lengthInQuanta(first - 1, section);
        o = subdivideWhile(o, section, [&](int x) { return lambda < x; });
    }

    int smallest = first, lastVisited = first, retry = 0;
    // Every collision makes a grid finer; the walk ends in any case.
    for (int f = first, steps = 0; f < count && steps < 64 * count + 64; ++f, ++steps) {
        QVMelodyNote* note = all[size_t(f)];
        smallest = std::min(smallest, f);
        lastVisited = std::max(lastVisited, f);
        // Skipped notes get no position here; silent ones are left to the final step.
        if (note->isSilenceOrNoise() || !(anchorDistanceIncludingSilence(all, f, original) > 0))
            continue;
        QVBarTimeDefinition* section = sectionAt(note);
        const double A = (section ? section->getTempo() : 120) / 60;
        int C = lengthInQuanta(f, section);
        if (r != 0)
            C = std::min(C, r);
        const int D = subdivideWhile(beatGrid(note, section), section, [&](int x) { return C < x; });
        int E = subdivideWhile(D, section, [&](int x) { return o < x; });
        const double anchor = anchorOf(note, original);
        double gridTime = 0;
        int F = track->getQuantaForTime(anchor, E, &gridTime);
        // The error is compared in quanta. For E = 3072 with a finer grid of 1536 the limit is
        // about 1014, so an onset 1100 quanta off its slot is placed again on 1536.
        if (E > 768 && E % 3 == 0 && sub(E, section) * 0.66 < std::fabs(anchor - gridTime) * 3072 * A) {
            E = sub(E, section);
            F = track->getQuantaForTime(anchor, E, &gridTime);
        }
        note->setScoreNotePositionQuanta(F, track, original, flag);
        // While the walk is back before the note that collided, the tightened bound stays in
        // force. From that note on, the next one is bounded by D, the grid chosen from length, not
        // by the E that a collision forced.
        if (f >= retry)
            o = D;
        const int previous = nonSilentFrom(all, f, -1);
        if (previous >= 0 && all[size_t(previous)]->getScoreNotePositionQuanta(original) >= F) {
            // The finer bound applies to the preceding note and to this one when the walk returns,
            // so a repeated collision refines further.
            o = sub(E, section);
            retry = f;
            if (E <= 1) {
                KTLog("Note %d: position error!", f);
            } else {
                f = previous - 1; // the loop steps on to the preceding note
                continue;
            }
        }
        // Beyond the subset, the walk goes on until the next sounding note lies at least half a
        // grid after this one.
        if (f >= last) {
            const int next = nonSilentFrom(all, f, 1);
            if (next >= 0 && all[size_t(next)]->getScoreNotePositionQuanta(original) >= F + E / 2)
                break;
        }
    }

    int from = smallest;
    if (from > 0 && all[size_t(from - 1)]->isSilenceOrNoise())
        --from;
    // Silences just after the last visited note depend on its position, so up to two further notes
    // are passed on; sounding ones among them are ignored there.
    const int to = std::min(count - 1, lastVisited + 2);
    KTList* silent = KTList::createWithObjects(nullptr);
    for (int i = from; i <= to; ++i)
        silent->addObject(all[size_t(i)]);
    QVDetection_setSilentNoteQuanta(notes, silent, track, original, flag);
}

void QVDetection_findScoreNotePositions(KTList* notes, KTList* subset, QVTimeTrack* track, int grid, bool original, bool flag)
{
    if (grid != 0)
        QVDetection_findScoreNotePositionsInQuantizeMode(notes, subset, track, grid < 0 ? 3072 : grid, 0, original, flag);
    else
        QVDetection_findScoreNotePositionsInVariableMode(notes, subset, track, 0, original, flag);
}

void QVDetection_findOriginalScoreNotePositions(KTList* notes, QVTimeTrack* track)
{
    // The list is its own subset, so there are no neighbours outside it to pull in and a single
    // pass is enough.
    QVDetection_findScoreNotePositionsInQuantizeMode(notes, notes, track, 1536, 0, true, true);
}

namespace {

// Where a note's anchor lies in its melody without quantisation.
double unquantizedAnchorOf(QVMelodyNote* note)
{
    return note->quantizeRatio() == 0 ? note->timeAnchorInMelody() : note->unquantizedMelodyAnchor();
}

} // namespace

void QVDetection_findCurrentScoreNotePositionsInOrder(KTList* notes, QVTimeTrack* track, int grid)
{
    if (!notes || !track)
        return;
    if (grid <= 0)
        grid = 1536;
    const std::vector<QVMelodyNote*> all = asVector(notes);
    const int count = int(all.size());
    // lowest holds how far back each note may later be moved; a note without a sounding
    // predecessor has no limit.
    std::vector<int> positions(size_t(count), 0), lowest(size_t(count), std::numeric_limits<int>::min());
    int lastSounding = -1;
    for (int i = 0; i < count; ++i) {
        QVMelodyNote* note = all[size_t(i)];
        const double anchor = unquantizedAnchorOf(note);
        int position = track->getQuantaForTime(anchor, grid);
        QVMelodyNote* previous = note->isSilenceOrNoise() ? nullptr : note->previousNonSilentNoteInMelody();
        if (previous) {
            // If the predecessor in the melody is not the last sounding note listed, p is -1 and
            // its stored position serves as a fixed bound.
            const int p = lastSounding >= 0 && all[size_t(lastSounding)] == previous ? lastSounding : -1;
            // The quantum after the previous note's; the last quantum there
            // is has none after it, and the note shares it.
            auto earliest = [&] {
                const int before = p >= 0 ? positions[size_t(p)] : previous->getCurrentScoreNotePositionQuanta();
                return before == std::numeric_limits<int>::max() ? before : before + 1;
            };
            // earliest() is asked again each round because the previous note may have moved back.
            // First notes with anchors at 800 and 900 both land on 1536; grid 768 brings both to
            // 768, 384 changes nothing, and 192 puts the second at 960.
            for (int finer = grid / 2; position < earliest() && finer >= 1; finer /= 2) {
                position = track->getQuantaForTime(anchor, finer);
                if (p < 0)
                    continue;
                const int back = track->getQuantaForTime(unquantizedAnchorOf(previous), finer);
                // The previous note only ever moves earlier, and not below its own floor, so the
                // order already set before it holds.
                if (back < positions[size_t(p)] && back >= lowest[size_t(p)])
                    positions[size_t(p)] = back;
            }
            // Taken after the loop, when the previous note has its final position; later rounds
            // move only the note placed here.
            lowest[size_t(i)] = earliest();
            position = std::max(position, lowest[size_t(i)]);
        }
        if (!note->isSilenceOrNoise())
            lastSounding = i;
        positions[size_t(i)] = position;
    }
    // Notes whose position is unchanged are not written.
    for (int i = 0; i < count; ++i)
        if (positions[size_t(i)] != all[size_t(i)]->getCurrentScoreNotePositionQuanta())
            all[size_t(i)]->setScoreNotePositionQuanta(positions[size_t(i)], track, false, false);
}

void QVDetection_findMissingScoreNotePositions(KTList* notes, QVTimeTrack* track)
{
    bool sounding = false;
    for (QVMelodyNote* note : asVector(notes)) {
        if (note->isSilenceOrNoise())
            continue;
        // One sounding note away from 0 is enough to leave the whole list alone.
        if (note->getCurrentScoreNotePositionQuanta() != 0)
            return;
        sounding = true;
    }
    if (sounding)
        QVDetection_findCurrentScoreNotePositionsInOrder(notes, track, 0);
}
