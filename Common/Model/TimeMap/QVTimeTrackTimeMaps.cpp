// QVTimeTrack: sections taken from beat times that come from outside (MIDI
// clock, the tempo map of a MIDI file, tempo tapping), by way of sub-beats.
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Turns a list of time stamps and time environments into one entry per sixteenth, each with a
// time, a beat, a tempo and a signature, and hands these to makeNewBarPositionsFromSubBeatEntries.
// takeTimeMap picks the converter by type; one that returns false or yields no entries ends the
// work there. The MIDI clock and bridge converters smooth measured times with medians, move them
// to start at 0 and let joinRecordedSubBeats fit them into the map in force. The MIDI file and
// tapping converters compute song times themselves. The joining and bar line steps use an entry's
// index as its sixteenth number from beat 0, so entries must follow each other without gaps.
constexpr double kSixteenth = 0.25;
constexpr int kClocksPerQuarter = 24;
// Outside maps longer than this (over four hours at 240 quarter notes per
// minute) are refused: their sub-beats and sections would fill the memory.
constexpr double kMaximumMapBeats = 65536;

// The comparison the median computations sort with.
int compareDoubles(const void* a, const void* b)
{
    // NaN would compare equal to everything and leave the order undefined, so times are checked
    // with usableTime before they get here.
    const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The value at place index (from 0) of the sorted values.
double sortedValueAt(std::vector<double> values, size_t index)
{
    // Sorts its own copy, so the caller's vector keeps its order. The vector must not be empty:
    // size() - 1 would wrap around and the clamp would no longer hold the index inside.
    std::qsort(values.data(), values.size(), sizeof(double), compareDoubles);
    return values[std::min(index, values.size() - 1)];
}

KTAudioTimeStamp* asStamp(KTObject* object)
{
    return object && object->isKindOfClassWithName(KTSTR("KTAudioTimeStamp")) ? static_cast<KTAudioTimeStamp*>(object) : nullptr;
}

KTAudioTimeEnvironment* asEnvironment(KTObject* object)
{
    return object && object->isKindOfClassWithName(KTSTR("KTAudioTimeEnvironment")) ? static_cast<KTAudioTimeEnvironment*>(object)
                                                                                       : nullptr;
}

// The result must fit an int8_t, so high may be at most 127. Zero and negative values become 1,
// which keeps later divisions by the denominator defined.
int8_t signatureValue(int value, int high) { return int8_t(std::clamp(value, 1, high)); }

// Sixteenths per bar of a signature; at least one.
int sixteenthsPerBar(int numerator, int denominator)
{
    // The 0.001 keeps a quotient just under a whole number from being cut to the one below. 3/4
    // gives 12 and 7/8 gives 14; 1/32 gives 0.5, which truncates to 0 and is raised to 1, because
    // callers divide by the result.
    return std::max(int(16.0 * std::max(numerator, 1) / std::max(denominator, 1) + 0.001), 1);
}

bool usableTime(double value) { return std::isfinite(value); }

} // namespace

// The tolerances pass through to the section maker, except that a MIDI file overrides
// tempoTolerance. An empty list or an unknown type returns before anything is changed.
void QVTimeTrack::takeTimeMap(KTList* list, int type, double tempoTolerance, double spreadTolerance)
{
    if (!list || list->getCount() == 0)
        return;
    std::vector<QVTimeMapEntry> subBeats;
    bool made = false;
    switch (type) {
    case midiClockTimeMap:
        made = getSubBeatsFromMidiClockTimeMap(list, &subBeats);
        break;
    case midiFileTimeMap:
        made = getSubBeatsFromMidiFileTimeMap(list, &subBeats);
        // Tempo changes of a file are exact: every change of a bar's tempo counts.
        tempoTolerance = 0.01;
        break;
    case harmovaBridgeTimeMap:
        made = getSubBeatsFromHarmovaBridgeTimeMap(list, &subBeats);
        break;
    case tempoTappingTimeMap:
        made = getSubBeatsFromTempoTappingTimeMap(list, false, &subBeats);
        break;
    case tempoTappingSystemTimeMap:
        made = getSubBeatsFromTempoTappingTimeMap(list, true, &subBeats);
        break;
    default:
        return;
    }
    if (made && !subBeats.empty())
        makeNewBarPositionsFromSubBeatEntries(&subBeats, tempoTolerance, spreadTolerance);
}

//==============================================================================
// MIDI clock

bool QVTimeTrack::getSubBeatsFromMidiClockTimeMap(KTList* list, std::vector<QVTimeMapEntry>* subBeats)
{
    subBeats->clear();
    std::vector<double> times;
    bool haveBeat = false;
    double startBeat = 0;
    for (int i = 0; i < list->getCount(); ++i) {
        KTAudioTimeStamp* stamp = asStamp(list->getObjectAtIndex(i));
        if (!stamp || !stamp->isSystemTimeValid() || !usableTime(stamp->getSystemTime()))
            continue;
        // Each stamp that is kept counts as one clock tick, whatever beat it carries; a skipped
        // stamp leaves no gap in the count.
        times.push_back(stamp->getSystemTime());
        if (!haveBeat && stamp->isBeatValid() && usableTime(stamp->getBeat())) {
            startBeat = stamp->getBeat();
            haveBeat = true;
        }
    }
    const int n = int(times.size());
    // At least 48 ticks, two quarter notes, are needed. The upper limit is compared in ticks,
    // hence the factor 24.
    if (n < 2 * kClocksPerQuarter || n > kMaximumMapBeats * kClocksPerQuarter)
        return false;
    const double first = times[0];
    for (double& t : times)
        t -= first;

    // Each tick's time becomes the median of its own and 36 straight-line
    // estimates between its neighbours up to six ticks away.
    std::vector<double> smoothed = times;
    std::vector<double> estimates;
    // The range leaves six neighbours on both sides, so the first and last six ticks keep their
    // measured times. Estimates read from times and not from smoothed, so no result feeds into the
    // next one.
    for (int k = 6; k <= n - 7; ++k) {
        estimates.clear();
        estimates.push_back(times[size_t(k)]);
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) {
                const double before = times[size_t(k - i)], after = times[size_t(k + j)];
                // Weights by distance: with i = 1 and j = 2 the tick lies a third of the way from
                // before to after.
                estimates.push_back(before + (after - before) * i / (i + j));
            }
        // There are 1 + 6 * 6 = 37 estimates, so index 18 is the middle one.
        smoothed[size_t(k)] = sortedValueAt(estimates, 18);
    }

    std::vector<QVTimeMapEntry> entries(static_cast<size_t>(n));
    double tempo = 120;
    for (int k = 0; k < n; ++k) {
        QVTimeMapEntry& e = entries[size_t(k)];
        e.time = smoothed[size_t(k)];
        e.beat = startBeat + double(k) / kClocksPerQuarter;
        if (k + 1 < n) {
            // A tick lasts a 24th of a quarter, so the tempo is 60 / (24 * interval) = 2.5 /
            // interval; 0.02 s gives 125. Where the interval is not positive, and at the last
            // tick, the previous tempo stays in force.
            const double interval = smoothed[size_t(k + 1)] - smoothed[size_t(k)];
            if (interval > 0)
                tempo = 2.5 / interval;
        }
        e.tempo = tempo;
        e.numerator = 4;
        e.denominator = 4;
    }
    std::vector<QVTimeMapEntry> recorded;
    // The medians below read nine entries at either end, so fewer than nine cannot be used.
    if (!getAllSubBeatsFromTimeMapEntries(entries, &recorded) || recorded.size() <= 8)
        return false;
    adjustTempoJumpsAndRecalcTempoValues(&recorded);

    // The ends of a recording are the least certain: their first and last
    // five sixteenths follow the median tempo of the nine at either end.
    const size_t count = recorded.size();
    std::vector<double> tempos;
    for (size_t i = 0; i < 9; ++i)
        tempos.push_back(recorded[i].tempo);
    const double startTempo = sortedValueAt(tempos, 4);
    tempos.clear();
    for (size_t i = count - 9; i < count; ++i)
        tempos.push_back(recorded[i].tempo);
    const double endTempo = sortedValueAt(tempos, 4);
    // Written as a negated comparison so that NaN is refused along with zero and negative tempos,
    // before the divisions below.
    if (!(startTempo > 0) || !(endTempo > 0))
        return false;
    const double startSixteenth = 60.0 / startTempo * kSixteenth;
    const double endSixteenth = 60.0 / endTempo * kSixteenth;
    // Runs backwards because each time is built from the one after it, starting at entry 5, which
    // keeps its time.
    for (int k = 4; k >= 0; --k) {
        recorded[size_t(k)].time = recorded[size_t(k + 1)].time - startSixteenth;
        recorded[size_t(k)].tempo = startTempo;
    }
    // Runs forwards, each time built from the one before. With exactly nine entries, entry 4
    // belongs to both ends and this loop has the last word.
    for (size_t k = count - 5; k < count; ++k) {
        recorded[k].time = recorded[k - 1].time + endSixteenth;
        recorded[k].tempo = endTempo;
    }
    // joinRecordedSubBeats adds the map's time to the recorded times, so they must start at 0.
    const double origin = recorded[0].time;
    for (QVTimeMapEntry& e : recorded)
        e.time -= origin;

    // The number of the sixteenth the recording starts on: beat 1.25 gives 5. The 0.001 absorbs
    // rounding just below a whole number, and a negative start counts as 0.
    const int firstSixteenth = int(4 * recorded[0].beat + 0.001);
    joinRecordedSubBeats(&recorded, std::max(firstSixteenth, 0), startTempo, true, subBeats);
    return !subBeats->empty();
}

// Fits a recording whose first entry is sixteenth k0 into the current map, either replacing the
// map or splicing into it. The recorded times must start at 0. With copySignatures the signatures
// come from the current map, otherwise the recording's own are kept.
void QVTimeTrack::joinRecordedSubBeats(std::vector<QVTimeMapEntry>* recorded, int k0, double startTempo, bool copySignatures,
    std::vector<QVTimeMapEntry>* result)
{
    std::vector<QVTimeMapEntry>& r = *recorded;
    result->clear();
    if (r.empty())
        return;
    std::vector<QVTimeMapEntry> current = getSubBeatsFromCurrentTimeTrackUpToBeat(r.back().beat + 4);
    const double lastSectionBeat = double(getLastTimeDefinition()->getQuantaForDefinitionStart()) / QVBarTimeDefinition::kQuantaPerQuarter;
    // The map is replaced when its state is not detectionDefined, when the recording runs from
    // beat 0 past the start of the last section, or when the map does not reach sixteenth k0. The
    // last condition also keeps current[k0] in range in the merge below.
    const bool replace = _detectionState != detectionDefined || (k0 == 0 && r.back().beat > lastSectionBeat)
        || current.size() <= size_t(k0);
    if (replace) {
        // The lead-in before the recording is filled at the start tempo, counted back from the
        // first entry: at 120 a sixteenth is 0.125 s, so with k0 = 4 the map begins 0.5 s before
        // the recording.
        const double sixteenth = 60.0 / startTempo * kSixteenth;
        for (int k = 0; k < k0; ++k) {
            QVTimeMapEntry e = r[0];
            e.beat = k * kSixteenth;
            e.time = r[0].time - (k0 - k) * sixteenth;
            e.tempo = startTempo;
            result->push_back(e);
        }
        result->insert(result->end(), r.begin(), r.end());
        // Everything moves together so that beat 0 falls on the start of the first section; the
        // intervals and so the tempos stay the same.
        const double shift = getFirstTimeDefinition()->getExternalTime() - (*result)[0].time;
        for (QVTimeMapEntry& e : *result)
            e.time += shift;
        if (copySignatures)
            writeSignatureOfBeatsToOtherBeats(current, result);
        return;
    }
    // Merge: the map before the recording, the recording from the map's time
    // at its first sixteenth, then the rest of the map after it.
    result->assign(current.begin(), current.begin() + k0);
    const double from = current[size_t(k0)].time;
    for (size_t i = 0; i < r.size(); ++i) {
        QVTimeMapEntry e = r[i];
        e.time += from;
        // Entry i of the recording is sixteenth k0 + i of the song, which is also its index in
        // current.
        const size_t index = size_t(k0) + i;
        if (copySignatures && index < current.size()) {
            e.numerator = current[index].numerator;
            e.denominator = current[index].denominator;
        }
        result->push_back(e);
    }
    // The index of the last recorded sixteenth. When the map is shorter than that, nothing follows
    // the recording.
    const size_t end = size_t(k0) + r.size() - 1;
    if (end < current.size()) {
        const double lastRecorded = result->back().time;
        for (size_t i = end + 1; i < current.size(); ++i) {
            QVTimeMapEntry e = current[i];
            // Keeps each later entry's distance from the map's own time at sixteenth end, but
            // measures it from the last recorded time. If the map has 10.0 s there and the
            // recording ends at 10.4 s, the rest moves 0.4 s later.
            e.time = e.time - current[end].time + lastRecorded;
            // An entry's tempo describes the interval after it, so it is set once the next time is
            // known. At the seam this gives the last recorded entry a tempo that leads into the
            // old map.
            QVTimeMapEntry& previous = result->back();
            const double interval = e.time - previous.time;
            if (interval > 0)
                previous.tempo = 15.0 / interval;
            result->push_back(e);
        }
    }
}

//==============================================================================
// Standard MIDI File

bool QVTimeTrack::getSubBeatsFromMidiFileTimeMap(KTList* list, std::vector<QVTimeMapEntry>* subBeats)
{
    subBeats->clear();
    std::vector<QVTimeMapEntry> entries;
    // A file without any events still starts with 120 and 4/4 at beat 0. This entry also keeps
    // entries.back() valid below.
    QVTimeMapEntry inForce{0, 0, 120, 4, 4};
    entries.push_back(inForce);
    for (int i = 0; i < list->getCount(); ++i) {
        KTObject* object = list->getObjectAtIndex(i);
        if (KTAudioTimeStamp* stamp = asStamp(object)) {
            // A stamp on a new beat opens an entry with the values in force; the environments
            // after it then change that entry in place. Several environments on one beat therefore
            // end up in one entry.
            if (stamp->isBeatValid() && usableTime(stamp->getBeat()) && stamp->getBeat() != entries.back().beat) {
                QVTimeMapEntry e = inForce;
                e.beat = stamp->getBeat();
                entries.push_back(e);
            }
        } else if (KTAudioTimeEnvironment* environment = asEnvironment(object)) {
            if (environment->isTimeSignatureValid()) {
                inForce.numerator = signatureValue(environment->getTimeSignatureNumerator(), 127);
                inForce.denominator = signatureValue(environment->getTimeSignatureDenominator(), 64);
                entries.back().numerator = inForce.numerator;
                entries.back().denominator = inForce.denominator;
            }
            if (environment->isTempoValid()) {
                inForce.tempo = environment->getTempo();
                entries.back().tempo = inForce.tempo;
            }
        }
    }
    // A file's beats only go forward; an entry behind its predecessor would
    // run time backwards.
    std::vector<QVTimeMapEntry> ordered;
    // Beats come out strictly increasing: on equal beats the later entry wins, and an earlier beat
    // is dropped. The first entry sits at beat 0, so negative beats fall away too.
    for (const QVTimeMapEntry& e : entries)
        if (ordered.empty() || e.beat > ordered.back().beat)
            ordered.push_back(e);
        else if (e.beat == ordered.back().beat)
            ordered.back() = e;
    if (ordered.back().beat - ordered.front().beat > kMaximumMapBeats)
        return false;
    // The stretch before an entry runs at the previous entry's tempo: four beats at 120 add 2 s.
    // The times count from 0 until the start of the first section is added at the end.
    ordered[0].time = 0;
    for (size_t i = 1; i < ordered.size(); ++i)
        ordered[i].time = ordered[i - 1].time + (ordered[i].beat - ordered[i - 1].beat) * 60.0 / ordered[i - 1].tempo;

    std::vector<QVTimeMapEntry>& s = *subBeats;
    if (!getAllSubBeatsFromTimeMapEntries(ordered, &s) || s.empty())
        return false;
    adjustTempoJumpsAndRecalcTempoValues(&s);

    // Signature changes take effect on bar lines: on the bar line before the
    // change, or on the next one when the change lies late in its bar.
    int numerator = ordered[0].numerator, denominator = ordered[0].denominator;
    int barLength = sixteenthsPerBar(numerator, denominator);
    int64_t barOrigin = 0;
    for (size_t i = 1; i < ordered.size(); ++i) {
        const QVTimeMapEntry& e = ordered[i];
        if (e.numerator == numerator && e.denominator == denominator)
            continue;
        // Sixteenths from the bar line where the signature in force began. In 4/4 a change 13
        // sixteenths in lies past 0.75 * 16 = 12 and moves on to 16, while one at 12 goes back to
        // 0.
        const int64_t m = QVTruncateToInt64(4 * e.beat) - barOrigin;
        int64_t bars = m / barLength;
        if (double(m % barLength) > 0.75 * barLength)
            ++bars;
        const int64_t at = barOrigin + bars * barLength;
        // Writes to the end of the map; a later change overwrites its own part. That is why the
        // changes must be taken in beat order.
        for (int64_t k = std::max<int64_t>(at, 0); k < int64_t(s.size()); ++k) {
            s[size_t(k)].numerator = e.numerator;
            s[size_t(k)].denominator = e.denominator;
        }
        numerator = e.numerator;
        denominator = e.denominator;
        barLength = sixteenthsPerBar(numerator, denominator);
        // Bars of the new signature are counted from the bar line where it took effect, not from
        // where the file placed the change.
        barOrigin = at;
    }
    const double start = getFirstTimeDefinition()->getExternalTime();
    for (QVTimeMapEntry& e : s)
        e.time += start;
    return true;
}

//==============================================================================
// A host's transport through the bridge client device

bool QVTimeTrack::getSubBeatsFromHarmovaBridgeTimeMap(KTList* list, std::vector<QVTimeMapEntry>* subBeats)
{
    subBeats->clear();
    std::vector<QVTimeMapEntry> collected;
    QVTimeMapEntry inForce{0, 0, 120, 4, 4};
    bool hostSignature = false;
    for (int i = 0; i < list->getCount(); ++i) {
        KTObject* object = list->getObjectAtIndex(i);
        if (KTAudioTimeStamp* stamp = asStamp(object)) {
            if (!stamp->isBeatValid() || !stamp->isSystemTimeValid() || !usableTime(stamp->getBeat())
                || !usableTime(stamp->getSystemTime()))
                continue;
            if (!collected.empty() && stamp->getBeat() == collected.back().beat)
                continue;
            QVTimeMapEntry e = inForce;
            e.time = stamp->getSystemTime();
            e.beat = stamp->getBeat();
            collected.push_back(e);
        } else if (KTAudioTimeEnvironment* environment = asEnvironment(object)) {
            if (environment->isTimeSignatureValid()) {
                inForce.numerator = signatureValue(environment->getTimeSignatureNumerator(), 127);
                inForce.denominator = signatureValue(environment->getTimeSignatureDenominator(), 64);
                // The first signature from the host also applies to the stamps collected before it
                // arrived. Later ones change only the latest stamp and those that follow.
                if (!hostSignature)
                    for (QVTimeMapEntry& e : collected) {
                        e.numerator = inForce.numerator;
                        e.denominator = inForce.denominator;
                    }
                hostSignature = true;
                if (!collected.empty()) {
                    collected.back().numerator = inForce.numerator;
                    collected.back().denominator = inForce.denominator;
                }
            }
            if (environment->isTempoValid() && environment->getTempo() > 0) {
                inForce.tempo = environment->getTempo();
                if (!collected.empty())
                    collected.back().tempo = inForce.tempo;
            }
        }
    }
    // Beats only go forward; in the second half a step back is the host's
    // cycle jump, which ends the recording.
    std::vector<QVTimeMapEntry> e;
    // In the first half a step back is skipped and collecting goes on. The half is measured on
    // collected, including entries that were skipped.
    for (size_t i = 0; i < collected.size(); ++i) {
        if (e.empty() || collected[i].beat > e.back().beat)
            e.push_back(collected[i]);
        else if (i >= collected.size() / 2)
            break;
    }
    if (e.size() <= 49 || e.back().beat - e.front().beat > kMaximumMapBeats)
        return false;

    // The steady stretch around the middle: no interval whose beat rate is
    // below half or above twice the mean of its neighbours'.
    const int n = int(e.size());
    // Beats per second over the interval from entry i to i + 1. An interval without positive
    // length gets an infinite rate, so it stands out against neighbours with finite ones.
    auto rate = [&e](int i) {
        const double length = e[size_t(i + 1)].time - e[size_t(i)].time;
        return length > 0 ? (e[size_t(i + 1)].beat - e[size_t(i)].beat) / length : HUGE_VAL;
    };
    auto unsteady = [&](int i) {
        double sum = 0;
        int count = 0;
        if (i > 0) {
            sum += rate(i - 1);
            ++count;
        }
        // rate(i + 1) reads entry i + 2, so the last interval has a neighbour on its left side
        // only.
        if (i + 2 < n) {
            sum += rate(i + 1);
            ++count;
        }
        if (count == 0)
            return false;
        const double mean = sum / count, r = rate(i);
        return !(r >= 0.5 * mean && r <= 2 * mean);
    };
    const int middle = n / 2;
    int last = n - 1, first = 0;
    // Interval i joins entries i and i + 1, so an unsteady one on the right ends the stretch at
    // entry i, and one on the left starts it at i + 1. With intervals 10 and 80 unsteady, entries
    // 11 to 80 remain.
    for (int i = middle; i + 1 < n; ++i)
        if (unsteady(i)) {
            last = i;
            break;
        }
    for (int i = middle - 1; i >= 0; --i)
        if (unsteady(i)) {
            first = i + 1;
            break;
        }
    if (last - first <= 49)
        return false;
    e = std::vector<QVTimeMapEntry>(e.begin() + first, e.begin() + last + 1);
    const size_t count = e.size();
    // Tempos measured from the stamps' own times replace the reported ones. The last entry has no
    // interval after it and takes the tempo before.
    double tempo = 120;
    for (size_t i = 0; i < count; ++i) {
        if (i + 1 < count) {
            const double length = e[i + 1].time - e[i].time;
            if (length > 0)
                tempo = (e[i + 1].beat - e[i].beat) * 60.0 / length;
        }
        e[i].tempo = tempo;
    }

    // Sixteenths from after the fifth entry while five entries follow, each
    // the median of five straight-line estimates across it.
    std::vector<QVTimeMapEntry> recorded;
    // The first sixteenth strictly after the fifth entry: beat 2.3 gives 9.2, cut to 9, then 10,
    // which is beat 2.5. A negative beat starts at 0 instead, so no sixteenth before the song is
    // made.
    double x = e[4].beat < 0 ? 0 : double(QVTruncateToInt64(4 * e[4].beat) + 1) * kSixteenth;
    size_t j = 4;
    std::vector<double> estimates;
    for (; x <= e.back().beat; x += kSixteenth) {
        // Moves j to the last entry at or before x. As x only grows, j never has to go back.
        while (j + 1 < count && e[j + 1].beat <= x)
            ++j;
        // The widest pair below reads entries j - 4 and j + 5, and both must exist.
        if (j < 4 || j + 5 >= count)
            break;
        estimates.clear();
        for (size_t m = 0; m < 5; ++m) {
            const QVTimeMapEntry& a = e[j - m];
            const QVTimeMapEntry& b = e[j + 1 + m];
            // The pairs widen outwards around x. Beats were made strictly increasing above, so the
            // divisor cannot be zero.
            estimates.push_back(a.time + (x - a.beat) * (b.time - a.time) / (b.beat - a.beat));
        }
        QVTimeMapEntry sub = e[j + 1];
        sub.beat = x;
        sub.time = sortedValueAt(estimates, 2);
        recorded.push_back(sub);
    }
    if (recorded.size() < 2)
        return false;
    adjustTempoJumpsAndRecalcTempoValues(&recorded);

    // Back to the quarter-beat line at the first interval's length, from time 0.
    const double sixteenth = recorded[1].time - recorded[0].time;
    if (!(sixteenth > 0))
        return false;
    const double quarterLine = std::floor(recorded[0].beat);
    // For a first beat of 2.5 this puts 2.25 and then 2.0 in front. The 1e-9 lets the entry on the
    // line itself through despite rounding.
    while (recorded[0].beat - kSixteenth >= quarterLine - 1e-9) {
        QVTimeMapEntry before = recorded[0];
        before.beat -= kSixteenth;
        before.time -= sixteenth;
        before.tempo = 15.0 / sixteenth;
        recorded.insert(recorded.begin(), before);
    }
    const double origin = recorded[0].time;
    for (QVTimeMapEntry& sub : recorded)
        sub.time -= origin;
    const int k0 = std::max(int(4 * recorded[0].beat + 0.001), 0);
    // The track's signatures are copied only when the host sent none; otherwise they would
    // overwrite the host's.
    joinRecordedSubBeats(&recorded, k0, 15.0 / sixteenth, !hostSignature, subBeats);
    if (hostSignature)
        snapSignatureChangesToBarLines(subBeats);
    return !subBeats->empty();
}

void QVTimeTrack::snapSignatureChangesToBarLines(std::vector<QVTimeMapEntry>* subBeats)
{
    std::vector<QVTimeMapEntry>& s = *subBeats;
    if (s.empty())
        return;
    // Changes are looked for in a copy, because s is rewritten on the way and a moved change would
    // hide or repeat later ones.
    const std::vector<QVTimeMapEntry> original = s;
    int barLength = sixteenthsPerBar(original[0].numerator, original[0].denominator);
    int64_t barOrigin = 0;
    for (size_t k = 1; k < original.size(); ++k) {
        if (original[k].numerator == original[k - 1].numerator && original[k].denominator == original[k - 1].denominator)
            continue;
        // The index serves as the sixteenth number. In 3/4 a bar has 12, so a change at 10 lies
        // past 9 and moves on to 12, while one at 9 goes back to 0.
        const int64_t m = int64_t(k) - barOrigin;
        int64_t bars = m / barLength;
        if (double(m % barLength) > 0.75 * barLength)
            ++bars;
        const int64_t at = barOrigin + bars * barLength;
        for (int64_t i = std::max<int64_t>(at, 0); i < int64_t(s.size()); ++i) {
            s[size_t(i)].numerator = original[k].numerator;
            s[size_t(i)].denominator = original[k].denominator;
        }
        barLength = sixteenthsPerBar(original[k].numerator, original[k].denominator);
        barOrigin = at;
    }
}

//==============================================================================
// Tempo tapping

bool QVTimeTrack::getSubBeatsFromTempoTappingTimeMap(KTList* list, bool useSystemTime, std::vector<QVTimeMapEntry>* subBeats)
{
    subBeats->clear();
    struct Tap {
        double time;
        double beat;
    };
    std::vector<Tap> taps;
    double firstSystemTime = 0;
    for (int i = 0; i < list->getCount(); ++i) {
        KTAudioTimeStamp* stamp = asStamp(list->getObjectAtIndex(i));
        if (!stamp || !stamp->isBeatValid() || !stamp->isSongTimeValid())
            continue;
        if (useSystemTime && !stamp->isSystemTimeValid())
            continue;
        Tap tap{stamp->getSongTime(), stamp->getBeat()};
        // System times are turned into song times by anchoring them to the first tap kept: a tap
        // 0.5 s after it lies 0.5 s later in the song. The anchor is taken anew until a tap has
        // been kept.
        if (useSystemTime) {
            if (taps.empty())
                firstSystemTime = stamp->getSystemTime();
            else
                tap.time = stamp->getSystemTime() - firstSystemTime + taps[0].time;
        }
        if (!usableTime(tap.time) || !usableTime(tap.beat))
            continue;
        taps.push_back(tap);
    }
    if (taps.size() < 2)
        return false;
    for (const Tap& tap : taps)
        if (std::fabs(tap.beat - taps[0].beat) > kMaximumMapBeats)
            return false;
    // The beat distance of the first two taps, rounded to a sixteenth: 1.02 becomes 1.0, while 0.1
    // becomes 0 and is refused. A positive step is also what ends the filling loop below.
    const double step = double(QVTruncateToInt64(4 * (taps[1].beat - taps[0].beat) + 0.5)) / 4;
    if (!(step > 0))
        return false;
    double position;
    if (useSystemTime) {
        position = taps[0].beat;
    } else {
        // Without system time the song position comes from the first tap's time, with the tap step
        // in quanta as the grid. All taps move by that position.
        const int grid = std::max(int(step * QVBarTimeDefinition::kQuantaPerQuarter), 1);
        position = double(getQuantaForTime(taps[0].time, grid)) / QVBarTimeDefinition::kQuantaPerQuarter;
        for (Tap& tap : taps)
            tap.beat += position;
    }
    if (!(position <= kMaximumMapBeats))
        return false;
    // The map must begin at beat 0, so taps at the old map's times are put in front: position 4
    // with step 1 adds beats 0 to 3. The 1e-9 avoids a double entry at position itself.
    if (position > 0) {
        std::vector<Tap> before;
        for (double beat = 0; beat < position - 1e-9; beat += step)
            before.push_back({getSongTimeForBeat(beat), beat});
        taps.insert(taps.begin(), before.begin(), before.end());
    }

    std::vector<QVTimeMapEntry>& s = *subBeats;
    auto append = [&](double time, double beat, double tempo) {
        QVTimeMapEntry e{};
        e.time = time;
        e.beat = beat;
        e.tempo = tempo;
        int num = 4, denom = 4;
        bool triplets = false;
        double barTempo = 120;
        // Only the signature is taken from the track at this time; the triplet flag and the bar
        // tempo are not used.
        getPropertiesWithBarTempoAtTime(time, &num, &denom, &triplets, &barTempo);
        e.numerator = signatureValue(num, 127);
        e.denominator = signatureValue(denom, 64);
        s.push_back(e);
    };
    for (size_t i = 0; i + 1 < taps.size(); ++i) {
        // Taps 0.5 s and one beat apart give n = 4 sixteenths of 0.125 s at tempo 120. A pair that
        // does not advance by at least a rounded sixteenth adds nothing.
        const int n = int(QVTruncateToInt64(4 * (taps[i + 1].beat - taps[i].beat) + 0.5));
        if (n <= 0)
            continue;
        const double interval = taps[i + 1].time - taps[i].time;
        const double sixteenth = interval / n;
        for (int j = 0; j < n; ++j)
            append(taps[i].time + j * sixteenth, taps[i].beat + j * kSixteenth, sixteenth > 0 ? 15.0 / sixteenth : 120);
    }
    const Tap& last = taps.back();
    const double lastTempo = s.empty() ? 120 : s.back().tempo;
    // The loop above stops short of each pair's second tap, so the final one is added here.
    append(last.time, last.beat, lastTempo);

    // After the last tap the map goes on as it was.
    const double lastSectionStart = getLastTimeDefinition()->getExternalTime();
    if (useSystemTime) {
        // Continues to 2 s past the later of the last section's start and the last tap. The time
        // check ends the loop, which has no limit of its own on the beat.
        const double end = std::max(lastSectionStart, last.time) + 2.0;
        const double lastBeatTime = getSongTimeForBeat(last.beat);
        for (double beat = last.beat + kSixteenth;; beat += kSixteenth) {
            // The old map's intervals are kept but start from the last tap, so the rest of the
            // song moves with the tapping.
            const double time = last.time + (getSongTimeForBeat(beat) - lastBeatTime);
            if (time > end || !usableTime(time))
                break;
            append(time, beat, lastTempo);
        }
    } else if (hasBarTimeDefinitionsAfterTime(last.time)) {
        const double lastInterval = taps[taps.size() - 1].time - taps[taps.size() - 2].time;
        // Here the rest keeps its old times unshifted, so the last tap must fit them: with taps
        // 0.5 s apart it may lie at most 0.25 s from the map's time for its beat.
        if (std::fabs(getSongTimeForBeat(last.beat) - last.time) > 0.5 * std::fabs(lastInterval)) {
            KTLog("*** invalid beat sequence! ***");
            s.clear();
            return false;
        }
        // The 0.01 s lets in a sixteenth that falls on the last section's start despite rounding.
        const double end = lastSectionStart + 0.01;
        for (double beat = last.beat + kSixteenth;; beat += kSixteenth) {
            const double time = getSongTimeForBeat(beat);
            if (time > end || !usableTime(time))
                break;
            append(time, beat, lastTempo);
        }
    }
    // The entries after the last tap only carried its tempo along, so tempos are worked out again
    // from the final times. The last entry, and any interval that is not positive, keeps what it
    // had.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        const double interval = s[i + 1].time - s[i].time;
        if (interval > 0)
            s[i].tempo = (s[i + 1].beat - s[i].beat) * 60.0 / interval;
    }
    return !s.empty();
}
