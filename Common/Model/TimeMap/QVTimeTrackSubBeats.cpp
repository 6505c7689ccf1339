// QVTimeTrack: the map as sub-beats (entries one sixteenth apart) and the
// rebuilding of sections from them.
#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTLog.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSixteenth = 0.25;

// A sixteenth of 0.125 s gives 15 / 0.125 = 120 quarters per minute. A length that is zero or
// negative has no usable tempo, so the caller's previous one carries on.
double intervalTempo(double length, double previous) { return length > 0 ? 15.0 / length : previous; }

} // namespace

// Resamples the entries to a grid of sixteenths, timing each step from an entry's time and tempo.
// The entries must be in ascending beat order, because the search only moves forward. On false,
// subBeats is left empty.
bool QVTimeTrack::getAllSubBeatsFromTimeMapEntries(const std::vector<QVTimeMapEntry>& entries, std::vector<QVTimeMapEntry>* subBeats)
{
    subBeats->clear();
    if (entries.empty())
        return false;
    // Entries come from outside (tempo maps of files): a tempo that is not
    // positive would time every later sub-beat at infinity.
    for (const QVTimeMapEntry& entry : entries)
        if (!(entry.tempo > 0) || !std::isfinite(entry.tempo) || !std::isfinite(entry.time) || !std::isfinite(entry.beat))
            return false;
    const size_t last = entries.size() - 1;
    double beat = entries[0].beat;
    size_t pair = 0;
    QVTimeMapEntry first = entries[0];
    int64_t nearest = QVTruncateToInt64(4 * beat + 0.5);
    // A first beat within a rounding error of the grid is kept as it is. Otherwise the grid starts
    // at the next sixteenth: for beat 0.3, 4 * 0.3 + 1 = 2.2 truncates to 2, which gives beat 0.5.
    if (std::fabs(double(nearest) - 4 * beat) >= 0.000001) {
        beat = double(QVTruncateToInt64(4 * beat + 1)) * kSixteenth;
        bool found = false;
        // Finds the first pair that ends after the new start beat, so the interpolation below
        // divides by a positive beat distance. A single entry off the grid has no such pair and
        // fails.
        for (size_t i = 0; i < last; ++i)
            if (entries[i + 1].beat > beat) {
                pair = i;
                found = true;
                break;
            }
        if (!found)
            return false;
        const QVTimeMapEntry& a = entries[pair];
        const QVTimeMapEntry& b = entries[pair + 1];
        first = a;
        first.beat = beat;
        first.time = a.time + (beat - a.beat) / (b.beat - a.beat) * (b.time - a.time);
    }
    subBeats->push_back(first);
    auto timedFrom = [](const QVTimeMapEntry& entry, double at) { return entry.time + (at - entry.beat) * 60.0 / entry.tempo; };
    for (;;) {
        beat += kSixteenth;
        // Copying first gives every sub-beat the signature of the starting entry; signatures of
        // later entries are not carried over here.
        QVTimeMapEntry next = first;
        next.beat = beat;
        bool beyond = beat > entries[last].beat;
        // The comparison is strict, so a sub-beat lying exactly on an entry is still timed from
        // the entry before it.
        if (!beyond)
            while (pair + 1 < last && beat > entries[pair + 1].beat)
                ++pair;
        next.time = timedFrom(beyond ? entries[last] : entries[pair], beat);
        // This reference points into the vector and must be used up before push_back, which may
        // reallocate. The tempo of a sub-beat is known only now, once the next time is.
        QVTimeMapEntry& previous = subBeats->back();
        previous.tempo = intervalTempo(next.time - previous.time, previous.tempo);
        subBeats->push_back(next);
        // The first sub-beat past the last entry gets one more after it, so that it too has an
        // interval to take a tempo from. Entries at beats 0 and 1 thus give sub-beats 0 to 1.5,
        // seven in all.
        if (beyond) {
            QVTimeMapEntry after = next;
            after.beat = beat + kSixteenth;
            after.time = timedFrom(entries[last], after.beat);
            subBeats->back().tempo = intervalTempo(after.time - next.time, subBeats->back().tempo);
            after.tempo = subBeats->back().tempo;
            subBeats->push_back(after);
            return true;
        }
    }
}

// Works on times first and derives the tempos from them afterwards, so a time moved in the first
// pass shows up in the tempos on both sides of it.
void QVTimeTrack::adjustTempoJumpsAndRecalcTempoValues(std::vector<QVTimeMapEntry>* subBeats)
{
    std::vector<QVTimeMapEntry>& s = *subBeats;
    const int n = int(s.size());
    auto t = [&s](int k) -> double& { return s[size_t(k)].time; };
    // Two intervals count as equal when both are positive and their ratio is below 1.001.
    auto steadyPair = [](double x, double y) { return x > 0 && y > 0 && std::max(x / y, y / x) < 1.001; };
    if (n > 8) {
        double after = t(n - 1) - t(n - 2);
        int steady = 0;
        // Walks backward; after is the interval that follows d, and steady counts how many
        // neighbouring pairs in a row matched.
        for (int k = n - 3; k >= 1; --k) {
            double d = t(k + 1) - t(k);
            if (steadyPair(d, after)) {
                ++steady;
            } else {
                // A jump is touched only with at least seven even intervals after it and five even
                // ones before it. The test k > 6 keeps the index k - 7 inside the vector.
                if (steady >= 6 && k > 6) {
                    bool before = true;
                    for (int j = k - 7; j < k - 3 && before; ++j)
                        before = steadyPair(t(j + 1) - t(j), t(j + 2) - t(j + 1));
                    if (before) {
                        double g = t(k - 6) - t(k - 7);
                        // Moves the boundary so that the interval after it matches the later
                        // tempo, provided this also brings the interval before it closer to the
                        // earlier one. With intervals of 0.125 before and 0.1 after, and times
                        // 1.0, 1.14, 1.225, the middle time becomes 1.125.
                        double moved = t(k + 1) - after;
                        if (std::fabs(t(k) - t(k - 1) - g) > std::fabs(moved - t(k - 1) - g))
                            t(k) = moved;
                    }
                }
                steady = 0;
            }
            after = d;
        }
    }
    for (int k = 0; k + 1 < n; ++k) {
        double length = t(k + 1) - t(k);
        s[size_t(k)].tempo = length > 0 ? (s[size_t(k + 1)].beat - s[size_t(k)].beat) * 60.0 / length : s[size_t(k)].tempo;
    }
    // The last entry has no interval of its own and takes the tempo of its neighbour; a lone entry
    // gets 120.
    if (n == 1)
        s[0].tempo = 120;
    else if (n > 1)
        s[size_t(n - 1)].tempo = s[size_t(n - 2)].tempo;
}

std::vector<QVTimeMapEntry> QVTimeTrack::getSubBeatsFromCurrentTimeTrackUpToBeat(double beat)
{
    invalidateAllBarPositions();
    double lastStart = double(getLastTimeDefinition()->getQuantaForDefinitionStart() / QVBarTimeDefinition::kQuantaPerQuarter);
    // The range is widened to the start of the last section, so a small beat cannot cut sections
    // off the map.
    beat = std::max(beat, lastStart);
    std::vector<QVTimeMapEntry> subBeats;
    double tempo = 120;
    // The margin takes in one sixteenth past beat, with 0.001 for rounding: beat 4 ends at entry
    // 4.25, the eighteenth.
    for (int i = 0; i * kSixteenth <= beat + 0.251; ++i) {
        double at = i * kSixteenth;
        QVTimeMapEntry entry{};
        entry.beat = at;
        entry.time = getSongTimeForBeat(at);
        tempo = intervalTempo(getSongTimeForBeat(at + kSixteenth) - entry.time, tempo);
        entry.tempo = tempo;
        QVBarTimeDefinition* section = getBarTimeDefinitionForExternalTime(entry.time);
        // The limits keep both values positive and inside int8_t, where a denominator of 128 would
        // not fit.
        entry.numerator = int8_t(std::clamp(section->getSignatureNum(), 1, 127));
        entry.denominator = int8_t(std::clamp(section->getSignatureDenom(), 1, 64));
        subBeats.push_back(entry);
    }
    return subBeats;
}

// Signatures are matched by index, not by beat, so both lists should start at the same beat. A
// shorter target is extended at its last interval; a longer one keeps the last signature read, or
// 4/4 if from is empty.
void QVTimeTrack::writeSignatureOfBeatsToOtherBeats(const std::vector<QVTimeMapEntry>& from, std::vector<QVTimeMapEntry>* to)
{
    if (to->empty())
        return;
    double step = to->size() >= 2 ? to->back().time - (*to)[to->size() - 2].time : 0;
    int8_t numerator = 4, denominator = 4;
    const size_t count = std::max(from.size(), to->size());
    for (size_t i = 0; i < count; ++i) {
        if (i >= to->size()) {
            QVTimeMapEntry extended = to->back();
            extended.time += step;
            extended.beat += kSixteenth;
            to->push_back(extended);
        }
        if (i < from.size()) {
            numerator = from[i].numerator;
            denominator = from[i].denominator;
        }
        (*to)[i].numerator = numerator;
        (*to)[i].denominator = denominator;
    }
}

// Goes through the sub-beats bar by bar and opens a new section where the tempo or signature
// changes. The vector is changed in place: it grows when the last bar is incomplete.
void QVTimeTrack::makeNewBarPositionsFromSubBeatEntries(std::vector<QVTimeMapEntry>* subBeats, double tempoTolerance, double spreadTolerance)
{
    std::vector<QVTimeMapEntry>& s = *subBeats;
    KTRef<KTList> sections = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // Signatures come from outside too; a bar is at least one sixteenth.
    auto sixteenthsPerBar = [](const QVTimeMapEntry& e) {
        int denominator = std::max(int(e.denominator), 1);
        // 6/8 gives 16 * 6 / 8 = 12 sixteenths, while 1/32 gives 0.5 and is raised to 1. A length
        // of 0 would keep the loop below from advancing.
        return std::max(int(16.0 * std::max(int(e.numerator), 1) / denominator + 0.001), 1);
    };
    auto extend = [&s]() {
        QVTimeMapEntry extended = s.back();
        extended.time += s.size() >= 2 ? s.back().time - s[s.size() - 2].time : 0;
        extended.beat += kSixteenth;
        s.push_back(extended);
    };
    QVBarTimeDefinition* current = nullptr;
    // No real tempo is near -1, so with small tolerances the first bar opens a section.
    double currentTempo = -1;
    size_t currentStart = 0;
    double previousIntervalTempo = 120;
    double previousBarTempo = 120;
    int8_t previousNum = s.empty() ? 4 : s[0].numerator, previousDenom = s.empty() ? 4 : s[0].denominator;
    size_t i = 0;
    while (i + 1 < s.size()) {
        const int barLength = sixteenthsPerBar(s[i]);
        bool signatureChanged = s[i].numerator != previousNum || s[i].denominator != previousDenom;
        previousNum = s[i].numerator;
        previousDenom = s[i].denominator;
        // The bar needs the entry at its end as well, since that one closes the last interval.
        // Missing entries repeat the last interval.
        while (s.size() - 1 < i + size_t(barLength))
            extend();
        double minimum = 0, maximum = 0;
        for (int k = 0; k < barLength; ++k) {
            double tempo = intervalTempo(s[i + size_t(k) + 1].time - s[i + size_t(k)].time, previousIntervalTempo);
            previousIntervalTempo = tempo;
            minimum = k == 0 ? tempo : std::min(minimum, tempo);
            maximum = k == 0 ? tempo : std::max(maximum, tempo);
        }
        const size_t barEnd = i + size_t(barLength);
        double barDuration = s[barEnd].time - s[i].time;
        // Sixteen sixteenths lasting 2 s give 4 * 60 / 2 = 120.
        double barTempo = barDuration > 0 ? (barLength / 4.0) * 60.0 / barDuration : previousBarTempo;
        previousBarTempo = barTempo;
        bool spread = maximum - minimum > spreadTolerance;
        // The bar is compared with the tempo that opened the section, not with the bar before, so
        // slow drift adds up: with a tolerance of 1, bars at 120, 120.6 and 121.2 split at the
        // third. Individual beats describe one bar, so the bar after them has to open a section.
        bool startsSection = std::fabs(barTempo - currentTempo) > tempoTolerance || spread
            || (current && current->hasIndividualBeats()) || signatureChanged;
        if (startsSection) {
            // A finished section gets its average over all its bars, so that it ends where the
            // next one starts. Two 4/4 bars in 4.1 s give 8 * 60 / 4.1, about 117.07.
            if (current && !current->hasIndividualBeats()) {
                double duration = s[i].time - s[currentStart].time;
                if (duration > 0)
                    current->_setTempo(std::clamp((i - currentStart) / 4.0 * 60.0 / duration, QVBarTimeDefinition::kMinimumTempo,
                        QVBarTimeDefinition::kMaximumTempo));
            }
            KTRef<QVBarTimeDefinition> section = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
            section->initWith(s[i].numerator, s[i].denominator, barTempo, s[i].time);
            sections->addObject(section.get());
            // A bare pointer that outlives the local reference; it relies on the list holding the
            // section.
            current = section.get();
            currentTempo = barTempo;
            currentStart = i;
            if (spread) {
                KTRef<KTStorage> beats = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
                beats->setStoresElementsByReference(false);
                beats->setElementSize(sizeof(double));
                beats->setDataEncoding(KTDataEncoding64);
                // The entry at barEnd is included, so a 4/4 bar stores 17 offsets, from 0 to the
                // bar's duration, and its last sixteenth has a length too.
                for (size_t k = i; k <= barEnd; ++k) {
                    double offset = s[k].time - s[i].time;
                    beats->addElement(&offset);
                }
                section->_setIndividualBeats(beats.get());
                // If the data ends with this bar, a plain section follows it and carries on at the
                // tempo of the last sixteenth.
                if (barEnd + 1 >= s.size()) {
                    KTRef<QVBarTimeDefinition> after = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
                    after->initWith(s[i].numerator, s[i].denominator, previousIntervalTempo, s[barEnd].time);
                    sections->addObject(after.get());
                }
            }
        }
        i = barEnd;
    }
    if (sections->getCount() == 0) {
        KTLog("QVTimeTrack::makeNewBarPositionsFromSubBeatEntries(): Cannot read tempo map.");
        // A single entry forms no bar, so its own tempo is used if it lies between 10 and 360. The
        // 0 for an empty list fails that test.
        float tempo = s.empty() ? 0 : float(s[0].tempo);
        if (tempo > 10 && tempo < 360) {
            KTLog("QVTimeTrack::makeNewBarPositionsFromSubBeatEntries(): Taking tempo from first entry.");
            KTRef<QVBarTimeDefinition> section = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
            section->initWith(4, 4, tempo, s[0].time);
            sections->addObject(section.get());
        }
    }
    // Without any section the map keeps what it had: it never becomes empty.
    if (sections->getCount() == 0)
        return;
    // The new list has to be in place first, because the flag below is set on its first section.
    _setBarPositions(sections.get());
    getFirstTimeDefinition()->setNewDefinitionSequenceStart(true);
    _setDetectionState(detectionDefined);
    if (_arrangement)
        calcClicks();
}

// Resamples the map to sixteenths, filters their times and rebuilds the sections from the result.
// A map with one section has no tempo change to smooth.
void QVTimeTrack::setSmoothTempoChanges()
{
    if (_barPositions->getCount() <= 1)
        return;
    invalidateAllBarPositions();
    QVBarTimeDefinition* first = getFirstTimeDefinition();
    QVBarTimeDefinition* last = getLastTimeDefinition();
    const double span = last->getExternalTime() - first->getExternalTime();
    const int quarters = last->getQuantaForDefinitionStart() / QVBarTimeDefinition::kQuantaPerQuarter;
    // The filter spans one and a half of the map's average quarter beats.
    const double width = span >= 0.1 && quarters > 0 ? 1.5 / (span / quarters) : 3;
    const int lead = int(4 * width + 0.5);
    // The extra 8 quarters give the last section some length of its own to be measured by.
    std::vector<QVTimeMapEntry> subBeats = getSubBeatsFromCurrentTimeTrackUpToBeat(last->getQuarterBeatPositionForDefinitionStart() + 8);
    if (subBeats.empty())
        return;
    // Leading values continue the first section's sixteenths backward, so the
    // filter does not pull the start of the map.
    const double sixteenth = first->getQuarterBeatDuration() * kSixteenth;
    std::vector<double> times(size_t(lead) + subBeats.size());
    // With a lead of 12 and sixteenths of 0.125 s, these values run from 1.5 s to 0.125 s before
    // the first sub-beat.
    for (int k = 0; k < lead; ++k)
        times[size_t(k)] = subBeats[0].time - (lead - k) * sixteenth;
    for (size_t i = 0; i < subBeats.size(); ++i)
        times[size_t(lead) + i] = subBeats[i].time;
    Filters_filter_double_nonrecursive(times.data(), int(times.size()), lead, 3);
    // The filter has replaced the values in place, so the lead is skipped when reading back. The
    // tempos still hold their old values here, but the rebuild measures bars by their times.
    for (size_t i = 0; i < subBeats.size(); ++i)
        subBeats[i].time = times[size_t(lead) + i];
    makeNewBarPositionsFromSubBeatEntries(&subBeats, 1.0, 1.0);
    calcClicks();
}
