// QVTimeTrack: tempo and signature edits. Each works through the undoable
// setters of the sections and the list primitives, so that one user action
// is one step of the caller's undo manager; nested edits suspend the click
// calculation and the outer edit recalculates once.
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Suspends the click calculation for a nested edit and restores the previous
// state, also when the edit raises.
class ClickSuspension {
public:
    // The earlier state is remembered because edits nest: an inner suspension that simply switched
    // the calculation on again would end the outer one too soon.
    explicit ClickSuspension(QVTimeTrack* track) : _track(track), _was(track->isClickCalculationSuspended())
    {
        track->setClickCalculationSuspended(true);
    }
    // Restoring the state does not calculate anything, so the edits call calcClicks after the
    // suspension has ended.
    ~ClickSuspension() { _track->setClickCalculationSuspended(_was); }
    ClickSuspension(const ClickSuspension&) = delete;
    ClickSuspension& operator=(const ClickSuspension&) = delete;

private:
    QVTimeTrack* _track;
    bool _was;
};

// The list is autoreleased; whoever needs it beyond the current pool must retain it.
KTList* newResult() { return static_cast<KTList*>(KTNewObject<KTList>()->autorelease()); }

} // namespace

//==============================================================================
// Helpers

void QVTimeTrack::markDefined() { _setDetectionState(detectionDefined); }

KTList* QVTimeTrack::sectionsFrom(QVBarTimeDefinition* section)
{
    KTList* result = newResult();
    // A section that is not in the map has a negative index, so the answer is then the whole map.
    for (int i = std::max(indexOf(section), 0); i < _barPositions->getCount(); ++i)
        result->addObject(sectionAt(i));
    return result;
}

void QVTimeTrack::removeSectionsWithoutUndo(int from, int to)
{
    // Removes the sections from index from up to, but not including, to. Going backward keeps the
    // remaining indices right, and the count test leaves the map at least one section.
    for (int i = to - 1; i >= from && _barPositions->getCount() > 1; --i) {
        sectionAt(i)->_setTimeTrack(nullptr);
        _barPositions->removeObjectAtIndex(i);
    }
    invalidateAllBarPositions();
    didChange(timeTrackDidChangeKind());
}

QVBarTimeDefinition* QVTimeTrack::grabbedBeat(double from, double* beat, bool* atStart)
{
    // Looking half a beat ahead finds the section about to begin when the grab falls slightly
    // before its start. With beats of 0.5 s and a section at 10, a grab at 9.9 looks at 10.15 and
    // so reaches the beat at 10.
    double half = getBarTimeDefinitionForExternalTime(from)->getBeatDuration() / 2;
    int index;
    getBarTimeDefinitionForExternalTime(from + half)->getClosestBeatStartTimeForExternalTime(from, beat, &index);
    // The closest beat can lie in another section than the one searched, so the owner is looked up
    // again.
    QVBarTimeDefinition* section = getBarTimeDefinitionForExternalTime(*beat);
    *atStart = std::fabs(*beat - section->getExternalTime()) < section->getBeatDuration() / 2;
    return section;
}

//==============================================================================
// Tempo

KTList* QVTimeTrack::setTempo(QVBarTimeDefinition* section, double tempo, bool shiftFollowing)
{
    KTList* result = newResult();
    if (!contains(section))
        return result;
    // Counted before the tempo changes, since the same stretch of time holds a different number of
    // bars at the new tempo.
    int bars = section->getBarCountToNextDefinition();
    if (section->isLastDefinition()) {
        section->setTempo(tempo);
        result->addObject(section);
    } else if (shiftFollowing) {
        double oldBar = section->getBarDuration();
        section->setTempo(tempo);
        // Four 4/4 bars going from 120 to 60 grow from 2 s to 4 s each, so all later sections move
        // by 4 * 2 = 8 s and keep their own tempo.
        double shift = bars * (section->getBarDuration() - oldBar);
        for (int i = indexOf(section) + 1; i < _barPositions->getCount(); ++i)
            sectionAt(i)->offsetExternalTimeBy(shift, true);
        result = sectionsFrom(section);
    } else {
        section->setTempo(tempo);
        // The section keeps its number of bars and the next one begins where they end. Four 4/4
        // bars from 0, slowed from 120 to 100, last 2.4 s each, so the next start moves from 8 to
        // 9.6.
        double newStart = section->getExternalTime() + bars * section->getBarDuration();
        QVBarTimeDefinition* next = section->nextDefinition();
        next->setExternalTime(newStart);
        invalidateAllBarPositions();
        // Sections squeezed below one beat give way to their successors.
        for (QVBarTimeDefinition* after = next->nextDefinition();
             after && after->getExternalTime() < newStart + section->getBeatDuration(); after = next->nextDefinition()) {
            // With newStart 9.6 and a beat of 0.6, a section at 10 lies before 10.2. The one
            // between has no room, so it is removed and its successor begins at 9.6 instead.
            _removeBarPosition(next);
            next = after;
            next->setExternalTime(newStart);
            invalidateAllBarPositions();
        }
        // The sections behind next stay where they are, so next takes up the difference in its own
        // tempo.
        next->adaptTempoToNextBarDefinition();
        result->addObject(section);
        result->addObject(next);
    }
    invalidateAllBarPositions();
    markDefined();
    calcClicks();
    return result;
}

// Neither this nor setHalfTempo recalculates the clicks; that is left to the caller, as
// setAllDoubleTempo shows.
bool QVTimeTrack::setDoubleTempo(QVBarTimeDefinition* section)
{
    section->deleteIndividualBeats();
    section->setTempo(section->getTempo() * 2);
    return true;
}

bool QVTimeTrack::setHalfTempo(QVBarTimeDefinition* section)
{
    section->deleteIndividualBeats();
    // Bar count, start and bar length are read before the tempo is halved, because the branches
    // below need the old values.
    int bars = section->getBarCountToNextDefinition();
    int num = section->getSignatureNum(), denom = section->getSignatureDenom();
    // Half the tempo needs half the beats for a bar of the same length: 4/4 at 120 becomes 2/4 at
    // 60, both 2 s. An odd numerator cannot be halved, so the beat value is: 3/4 at 120 becomes
    // 3/8 at 60, both 1.5 s.
    int halvedNum = num % 2 ? num : num / 2;
    int halvedDenom = num % 2 ? denom * 2 : denom;
    double halvedTempo = section->getTempo() / 2;
    double start = section->getExternalTime(), bar = section->getBarDuration();
    if (bars == 1) {
        section->setSignature(halvedNum, halvedDenom);
        section->setTempo(halvedTempo);
    } else if (bars > 1 && bars % 2) {
        // An odd bar count would break the last bar line: the last old bar
        // becomes a section of its own with half the beats at half the tempo.
        section->setTempo(halvedTempo);
        // Five 4/4 bars at 120 from time 0 last 10 s. At 60 the section fills the first 8 s with
        // two bars, and the new section starts at 0 + 4 * 2 = 8 with one 2/4 bar of 2 s.
        KTRef<QVBarTimeDefinition> last = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
        last->initWith(halvedNum, halvedDenom, halvedTempo, start + (bars - 1) * bar);
        int index = indexOf(section);
        _insertBarPositionAtIndex(last.get(), index >= 0 ? index + 1 : _barPositions->getCount());
    } else {
        section->setTempo(halvedTempo);
    }
    invalidateAllBarPositions();
    return true;
}

bool QVTimeTrack::setAllDoubleTempo()
{
    for (int i = 0; i < _barPositions->getCount(); ++i) {
        setDoubleTempo(sectionAt(i));
        invalidateAllBarPositions();
    }
    calcClicks();
    return true;
}

bool QVTimeTrack::setAllHalfTempo()
{
    // Works on a copy because setHalfTempo can insert sections; a loop over the live list would
    // reach those and halve them again.
    KTRef<KTList> sections = KTRef<KTList>::retain(KTList::createWithList(_barPositions));
    for (int i = 0; i < sections->getCount(); ++i) {
        setHalfTempo(static_cast<QVBarTimeDefinition*>(sections->getObjectAtIndex(i)));
        invalidateAllBarPositions();
    }
    calcClicks();
    return true;
}

bool QVTimeTrack::setEqualTempo()
{
    if (_barPositions->getCount() <= 1)
        return false;
    invalidateAllBarPositions();
    double t0 = getFirstTimeDefinition()->getExternalTime();
    QVBarTimeDefinition* last = getLastTimeDefinition();
    // The average covers the stretch from the first section's start to the last one's. If the last
    // begins 32 quarters and 16 s after the first, a quarter takes 0.5 s and the tempo becomes
    // 120.
    int quarters = last->getQuantaForDefinitionStart() / QVBarTimeDefinition::kQuantaPerQuarter;
    double secondsPerQuarter = quarters > 0 ? (last->getExternalTime() - t0) / quarters : 0;
    // A map whose sections start within one quarter or in the wrong order has
    // no average tempo; it stays as it is.
    if (!(secondsPerQuarter > 0))
        return false;
    // All musical positions are read before the first start moves; read inside the next loop, they
    // could come from a half-moved map.
    std::vector<int> quanta;
    for (int i = 0; i < _barPositions->getCount(); ++i)
        quanta.push_back(sectionAt(i)->getQuantaForDefinitionStart());
    for (int i = 0; i < _barPositions->getCount(); ++i) {
        QVBarTimeDefinition* section = sectionAt(i);
        section->setExternalTime(t0 + secondsPerQuarter / QVBarTimeDefinition::kQuantaPerQuarter * quanta[size_t(i)]);
        section->setTempo(60.0 / secondsPerQuarter);
    }
    QVBarTimeDefinition* reference = getFirstTimeDefinition();
    // At one common tempo, a section with the same signature as the one before it adds nothing.
    // The signatures 4/4, 4/4, 3/4, 3/4, 4/4 shrink to 4/4, 3/4, 4/4. The index stays put after a
    // removal, since the next section has moved into its place.
    for (int i = 1; i < _barPositions->getCount();) {
        QVBarTimeDefinition* section = sectionAt(i);
        if (section->getSignatureNum() == reference->getSignatureNum() && section->getSignatureDenom() == reference->getSignatureDenom()) {
            _removeBarPosition(section);
        } else {
            reference = section;
            ++i;
        }
    }
    for (int i = 0; i < _barPositions->getCount(); ++i)
        sectionAt(i)->deleteIndividualBeats();
    invalidateAllBarPositions();
    calcClicks();
    return true;
}

KTList* QVTimeTrack::setEqualBeatsInCurrentBar(QVBarTimeDefinition* section)
{
    KTList* result = newResult();
    if (!contains(section))
        return result;
    section->deleteIndividualBeats();
    result->addObject(section);
    calcClicks();
    return result;
}

KTList* QVTimeTrack::setEqualBeatsInFollowingBar(QVBarTimeDefinition* section)
{
    // For an unknown section this must return early, because sectionsFrom would answer the whole
    // map and all its individual beats would be lost.
    if (!contains(section))
        return newResult();
    KTList* result = sectionsFrom(section);
    for (int i = 0; i < result->getCount(); ++i)
        static_cast<QVBarTimeDefinition*>(result->getObjectAtIndex(i))->deleteIndividualBeats();
    calcClicks();
    return result;
}

static bool tempoForBarDuration(QVBarTimeDefinition* first, double barDuration, double* tempo)
{
    // Written as a negated comparison so that a duration that is not a number fails as well.
    if (!(barDuration > 0) || !std::isfinite(barDuration))
        return false;
    // The tempo counts quarters whatever the signature: a 4/4 bar of 2 s has quarters of 0.5 s,
    // giving 120, and a 6/8 bar of 3 s has quarters of 1 s, giving 60.
    double quarter = barDuration / first->getSignatureNum() * first->getSignatureDenom() / 4;
    *tempo = 60.0 / quarter;
    // The tempo is written even when it is out of range, so callers must go by the answer.
    return *tempo >= QVBarTimeDefinition::kMinimumTempo && *tempo <= QVBarTimeDefinition::kMaximumTempo;
}

bool QVTimeTrack::defineByBarDuration(double barStart, double barDuration, double referenceTime)
{
    QVBarTimeDefinition* first = getFirstTimeDefinition();
    double tempo;
    // Checked before the first edit, so a refused duration leaves the map untouched.
    if (!tempoForBarDuration(first, barDuration, &tempo))
        return false;
    // Moves the start back by whole bars until it lies at most half a bar after the reference.
    // With start 10, bars of 2 s and reference 0, the excess is 9, 4.5 rounds up to 5 bars, and
    // the start becomes 0. An earlier start is left alone.
    double excess = barStart - referenceTime - barDuration / 2;
    if (excess > 0)
        barStart -= std::ceil(excess / barDuration) * barDuration;
    first->deleteIndividualBeats();
    first->setTempo(tempo);
    first->setExternalTime(barStart);
    while (_barPositions->getCount() > 1)
        _removeBarPosition(getLastTimeDefinition());
    calcClicks();
    return true;
}

bool QVTimeTrack::deriveTempoFromBarMultipleDuration(double barStart, double duration)
{
    QVBarTimeDefinition* first = getFirstTimeDefinition();
    double bar = first->getBarDuration();
    if (!(duration > 0) || !std::isfinite(duration))
        return false;
    double chosen = duration;
    // The duration may span several bars, so it is divided by 2, 3 and so on until a part is no
    // longer than the present bar. The nearer of the last two parts wins: with a 2 s bar, 7 s
    // gives 2.33 and 1.75, and 1.75 is chosen. A tie goes to the shorter part.
    if (duration > bar) {
        double previous = duration, current = duration / 2;
        for (int divisor = 3; current > bar; ++divisor) {
            previous = current;
            current = duration / divisor;
        }
        chosen = (previous - bar < bar - current) ? previous : current;
    }
    double tempo;
    if (!tempoForBarDuration(first, chosen, &tempo))
        return false;
    first->deleteIndividualBeats();
    first->setTempo(tempo);
    first->setExternalTime(barStart);
    while (_barPositions->getCount() > 1)
        _removeBarPosition(getLastTimeDefinition());
    calcClicks();
    return true;
}

void QVTimeTrack::setAutodetectedTempo(QVBarTimeDefinition* section, double startTime)
{
    // A map that already has several sections is left as it is.
    if (!section || _barPositions->getCount() != 1)
        return;
    QVBarTimeDefinition* first = getFirstTimeDefinition();
    first->initFromBarTimeDefinition(section);
    first->setNewDefinitionSequenceStart(true);
    adaptFirstBarStartToStartTime(startTime);
    first->setExternalTime(first->getExternalTime());
    // Sets the automatic state where the edits by hand call markDefined.
    _setDetectionState(detectionAutomatic);
    if (_arrangement)
        calcClicks();
}

void QVTimeTrack::adaptFirstBarStartToStartTime(double time)
{
    QVBarTimeDefinition* first = getFirstTimeDefinition();
    double bar = first->getBarDuration();
    double distance = time - first->getExternalTime();
    if (!(std::fabs(distance) > bar / 2))
        return;
    // Bar by bar toward the time while it lies more than half a bar away, so
    // a time half way between two bar starts keeps the nearer side of the
    // start; taken in one step rather than one per bar.
    const double away = std::fabs(distance);
    // With bars of 2 s and a distance of 5 s, this gives 2 bars, which leaves exactly half a bar,
    // and that is allowed. The two tests below correct the count by one where rounding in the
    // division put it on the wrong side.
    double bars = std::ceil(away / bar - 0.5);
    if (bars > 1 && !(away - (bars - 1) * bar > bar / 2))
        bars -= 1;
    else if (away - bars * bar > bar / 2)
        bars += 1;
    first->offsetExternalTimeBy(std::copysign(bars * bar, distance), false);
}

// Called when a section has been inserted or moved: first the section before it is fitted to the
// new start, then the section itself to its successor. Both are tried even if the first fails, and
// the positions are invalidated between them because each fit changes what the next one reads.
bool QVTimeTrack::adaptNeighbourBars(QVBarTimeDefinition* section)
{
    invalidateAllBarPositions();
    bool previousAdapted = true;
    if (QVBarTimeDefinition* previous = section->previousDefinition())
        previousAdapted = previous->adaptTempoToNextBarDefinition();
    invalidateAllBarPositions();
    bool adapted = section->adaptTempoToNextBarDefinition();
    invalidateAllBarPositions();
    return previousAdapted && adapted;
}

void QVTimeTrack::changeTempoByFactor(double factor, double from, double to)
{
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    double oldOrigin = getFirstTimeDefinition()->getExternalTime();
    // A range shorter than 0.1 s, or one whose end lies before its start, means the whole map.
    bool whole = to - from < 0.1;
    // The widest limits stand for an open range, so an end that finds no boundary below reaches to
    // the end of the map.
    int64_t rangeStart = std::numeric_limits<int64_t>::min(), rangeEnd = std::numeric_limits<int64_t>::max();
    // Held in an optional so that it can end before the final calcClicks, while an early return
    // still restores the state.
    std::optional<ClickSuspension> suspension(std::in_place, this);
    if (!whole) {
        // A range shorter than half a bar changes nothing: with bars of 2 s it must last at least
        // 1 s.
        if (getBarTimeDefinitionForExternalTime(from)->getBarDuration() > 2 * (to - from))
            return;
        const double givenFrom = from;
        from = std::max(from, oldOrigin);
        // The section that begins at the bar line near t: an existing one, or
        // one split off the section in force there.
        auto boundaryAt = [this](double t, double inForceAt) -> QVBarTimeDefinition* {
            // Looking half a bar ahead and taking that bar's start gives the nearest bar line.
            // With lines at 0, 2 and 4, time 3.2 looks at 4.2 and finds 4, while 2.8 looks at 3.8
            // and finds 2.
            double later = t + getBarTimeDefinitionForExternalTime(t)->getBarDuration() / 2;
            double barLine;
            bool isSectionStart;
            getBarTimeDefinitionForExternalTime(later)->getBarStartTimeForExternalTime(later, &barLine, &isSectionStart);
            for (int i = 0; i < _barPositions->getCount(); ++i) {
                double start = sectionAt(i)->getExternalTime();
                // A section that starts up to 0.01 s after the bar line is taken as it is, so no
                // tiny section is split off in front of it.
                if (start >= barLine - 1e-9 && start < barLine + 0.01)
                    return sectionAt(i);
            }
            QVBarTimeDefinition* owner = getBarTimeDefinitionForExternalTime(inForceAt);
            QVBarTimeDefinition* split = owner->splitAt(barLine);
            if (!split)
                return nullptr;
            _insertBarPositionAtIndex(split, indexOf(owner) + 1);
            adaptNeighbourBars(split);
            return split;
        };
        QVBarTimeDefinition* first = boundaryAt(from, givenFrom);
        if (!first)
            first = getBarTimeDefinitionForExternalTime(givenFrom);
        invalidateAllBarPositions();
        // The range is kept in quanta because the loop below shifts the sections in time as it
        // goes, and limits in seconds would soon point at the wrong ones.
        rangeStart = first->getQuantaForDefinitionStart();
        // Makes the range at least one bar long, so the end boundary does not fall on the start
        // boundary.
        to = std::max(to, first->getExternalTime() + first->getBarDuration());
        QVBarTimeDefinition* last = boundaryAt(to, to);
        invalidateAllBarPositions();
        // The end is exclusive: the section beginning there keeps its tempo. If no section could
        // be split off, the range runs to the next existing start.
        if (last)
            rangeEnd = last->getQuantaForDefinitionStart();
        else if (QVBarTimeDefinition* after = getBarTimeDefinitionForExternalTime(to)->nextDefinition())
            rangeEnd = after->getQuantaForDefinitionStart();
    }
    bool firstInRange = whole;
    for (int i = 0; i < _barPositions->getCount(); ++i) {
        invalidateAllBarPositions();
        QVBarTimeDefinition* section = sectionAt(i);
        int64_t quanta = section->getQuantaForDefinitionStart();
        bool inRange = whole || (quanta >= rangeStart && quanta < rangeEnd);
        if (i == 0)
            firstInRange = inRange;
        // Each call moves all later sections along. A section outside the range is given its own
        // tempo, so its bar length, and with it the shift, stays unchanged.
        setTempo(section, inRange ? section->getTempo() * factor : section->getTempo(), true);
    }
    // If the first section is in the range, the time before it scales too: an origin at 3 s with
    // factor 1.5 moves to 2 s. Otherwise the origin stays.
    double origin = firstInRange ? oldOrigin / factor : oldOrigin;
    double shift = origin - getFirstTimeDefinition()->getExternalTime();
    for (int i = 0; i < _barPositions->getCount(); ++i)
        sectionAt(i)->offsetExternalTimeBy(shift, true);
    invalidateAllBarPositions();
    suspension.reset();
    calcClicks();
}

//==============================================================================
// Signature

// An edit of one section of this map that moves no other section: answers
// the section, or nothing when it is not in the map.
template <typename Edit>
KTList* QVTimeTrack::editOneSection(QVBarTimeDefinition* section, Edit edit)
{
    KTList* result = newResult();
    if (!contains(section))
        return result;
    // Runs after the membership test, so a foreign section is not altered and the answer is empty.
    edit();
    invalidateAllBarPositions();
    result->addObject(section);
    markDefined();
    calcClicks();
    return result;
}

KTList* QVTimeTrack::setSignature(QVBarTimeDefinition* section, int numerator, int denominator)
{
    return editOneSection(section, [&] { section->setSignature(numerator, denominator); });
}

KTList* QVTimeTrack::setSignatureDenom(QVBarTimeDefinition* section, int denominator)
{
    return editOneSection(section, [&] { section->setSignatureDenom(denominator); });
}

KTList* QVTimeTrack::setTriplets(QVBarTimeDefinition* section, bool triplets)
{
    return editOneSection(section, [&] { section->setTriplets(triplets); });
}

void QVTimeTrack::setAllTriplets(bool triplets)
{
    for (int i = 0; i < _barPositions->getCount(); ++i)
        sectionAt(i)->setTriplets(triplets);
    markDefined();
    calcClicks();
}

KTList* QVTimeTrack::setSignatureNum(QVBarTimeDefinition* section, int numerator)
{
    // Besides rejecting foreign sections, this keeps the remainder below from dividing by zero.
    if (!contains(section) || numerator < 1)
        return newResult();
    double oldStart = section->getExternalTime();
    int remainder = 0;
    {
        ClickSuspension suspension(this);
        if (section->isLastDefinition()) {
            section->deleteIndividualBeats();
            section->setSignatureNum(numerator);
        } else {
            // Taken before the signature changes, because these entries supply the old beat times
            // for the rebuilt map.
            std::vector<QVTimeMapEntry> subBeats = getSubBeatsFromCurrentTimeTrackUpToBeat(0);
            int bars = section->getBarCountToNextDefinition();
            int r = (bars * section->getSignatureNum()) % numerator;
            section->setSignatureNum(numerator);
            invalidateAllBarPositions();
            // Rounds the section to the nearer number of whole bars. Four 4/4 bars have 16 beats:
            // in 3 the remainder is 1, and later sections move one beat earlier to leave 15. In 6
            // it is 4, taken as -2, and they move two beats later to make 18.
            remainder = r <= numerator / 2 ? r : r - numerator;
            if (remainder != 0) {
                double shift = -(remainder * section->getBeatDuration());
                for (int i = indexOf(section) + 1; i < _barPositions->getCount(); ++i)
                    sectionAt(i)->offsetExternalTimeBy(shift, true);
                invalidateAllBarPositions();
            }
            // The changed map lends its signatures to the entries saved above, and the sections
            // are then built anew from those.
            writeSignatureOfBeatsToOtherBeats(getSubBeatsFromCurrentTimeTrackUpToBeat(0), &subBeats);
            makeNewBarPositionsFromSubBeatEntries(&subBeats, 1.0, 1.0);
        }
        markDefined();
    }
    invalidateAllBarPositions();
    // The rebuild may have replaced the section objects, so the changed one is found by its old
    // start. The added 0.01 still finds it when rounding put the new start slightly later.
    QVBarTimeDefinition* changed = getBarTimeDefinitionForExternalTime(oldStart + 0.01);
    KTList* result = newResult();
    if (remainder != 0)
        result = sectionsFrom(changed);
    else
        result->addObject(changed);
    calcClicks();
    return result;
}

KTList* QVTimeTrack::setFollowingBarsToSameTempo(QVBarTimeDefinition* section)
{
    return rebuildFollowingBars(section, true);
}

KTList* QVTimeTrack::setFollowingBarsToSameSignature(QVBarTimeDefinition* section)
{
    return rebuildFollowingBars(section, false);
}

// Extends section over the bars after it: either its timing with the later
// bars' signatures, or the later bars' timing with its signature.
KTList* QVTimeTrack::rebuildFollowingBars(QVBarTimeDefinition* section, bool takeTimingFromSection)
{
    if (!contains(section))
        return newResult();
    double oldStart = section->getExternalTime();
    {
        ClickSuspension suspension(this);
        std::vector<QVTimeMapEntry> before = getSubBeatsFromCurrentTimeTrackUpToBeat(0);
        // Ends because section is known to be in the map. With the later sections gone, its beats
        // run on over their bars, and the entries read next record that.
        while (getLastTimeDefinition() != section)
            _removeBarPosition(getLastTimeDefinition());
        section->deleteIndividualBeats();
        std::vector<QVTimeMapEntry> extended = getSubBeatsFromCurrentTimeTrackUpToBeat(0);
        // The list chosen here keeps its beat times, and the other one supplies the signatures
        // written into it.
        std::vector<QVTimeMapEntry>& timing = takeTimingFromSection ? extended : before;
        writeSignatureOfBeatsToOtherBeats(takeTimingFromSection ? before : extended, &timing);
        makeNewBarPositionsFromSubBeatEntries(&timing, 1.0, 1.0);
    }
    invalidateAllBarPositions();
    KTList* result = sectionsFrom(getBarTimeDefinitionForExternalTime(oldStart + 0.01));
    calcClicks();
    return result;
}

//==============================================================================
// Dragging beats and section starts

KTList* QVTimeTrack::modifyTimeByMovingBeat(double from, double to, bool shiftFollowing)
{
    double beat;
    bool atStart;
    QVBarTimeDefinition* section = grabbedBeat(from, &beat, &atStart);
    KTList* result = newResult();
    // The start of the map has no section before it that could stretch, so it cannot be dragged
    // here.
    if (atStart && section == getFirstTimeDefinition())
        return result;
    if (section->isLastDefinition() || shiftFollowing) {
        // A beat at a section's start is also the end of the section before, and that one's tempo
        // has to change to move it.
        if (atStart)
            section = section->previousDefinition();
        double a = from - section->getExternalTime(), b = to - section->getExternalTime();
        // Both positions must lie on the same side of the section's start, or the tempo would
        // become negative or infinite. With start 10, a drag from 12 to 12.5 turns 120 into 120 *
        // 2 / 2.5 = 96.
        if (!((a > 0 && b > 0) || (a < 0 && b < 0)))
            return result;
        {
            ClickSuspension suspension(this);
            result = setTempo(section, section->getTempo() * a / b, shiftFollowing);
        }
        calcClicks();
        return result;
    }
    // With the following sections fixed, a beat inside a section cannot move; only the border
    // between two sections can.
    if (!atStart)
        return result;
    QVBarTimeDefinition* previous = section->previousDefinition();
    // Bar counts, tempos and beats are read before the move. The counts make both sections keep
    // their bars, and the rest serves to restore them if the fit fails.
    int previousBars = previous->getBarCountToNextDefinition();
    int bars = section->getBarCountToNextDefinition();
    double previousTempo = previous->getTempo(), tempo = section->getTempo();
    KTRef<KTStorage> previousBeats = KTRef<KTStorage>::retain(previous->getIndividualBeats());
    KTRef<KTStorage> beats = KTRef<KTStorage>::retain(section->getIndividualBeats());
    section->offsetExternalTimeBy(to - from, true);
    invalidateAllBarPositions();
    bool adapted = previous->adaptTempoToNextBarDefinition(previousBars);
    invalidateAllBarPositions();
    // The call stands before the && so that it also runs when the previous section could not
    // adapt.
    adapted = section->adaptTempoToNextBarDefinition(bars) && adapted;
    invalidateAllBarPositions();
    if (!adapted) {
        // Undoes the move and writes the saved values back as they were; adapting a second time
        // might not give exactly the old tempos and beats.
        section->offsetExternalTimeBy(from - to, true);
        previous->_setTempo(previousTempo);
        section->_setTempo(tempo);
        previous->_setIndividualBeats(previousBeats.get());
        section->_setIndividualBeats(beats.get());
        invalidateAllBarPositions();
        calcClicks();
        return result;
    }
    result->addObject(previous);
    result->addObject(section);
    calcClicks();
    return result;
}

// A drag near the reference point moves the section itself; a drag farther away keeps that point
// and changes the tempo around it. The reference is the anchor if the sequence has just this
// section, and the section's start otherwise.
KTList* QVTimeTrack::modifyTimeByMovingBeatForDefinition(double from, double to, double startTime, bool adaptFirstBar, bool shiftFollowing)
{
    double beat;
    bool atStart;
    QVBarTimeDefinition* section = grabbedBeat(from, &beat, &atStart);
    markDefined();
    KTList* result = newResult();
    double reference = section->isTheOnlyDefinitionInSequence() ? section->getExternalTimeAnchor() : section->getExternalTime();
    bool nearReference = std::fabs(beat - reference) < section->getBeatDuration() / 2;
    QVBarTimeDefinition* previous = section->previousDefinition();
    if (!nearReference) {
        // The product is positive when both positions lie on one side of the reference, which
        // keeps the new tempo positive. With reference 10, a drag from 14 to 12 doubles the tempo.
        bool sameSide = (from - reference) * (to - reference) > 0;
        if ((section->isLastDefinition() || shiftFollowing) && sameSide) {
            ClickSuspension suspension(this);
            result = setTempo(section, section->getTempo() * (from - reference) / (to - reference), shiftFollowing);
        }
    } else if (shiftFollowing) {
        // The section and all after it move by the same amount and keep their tempo; the section
        // before takes up the change.
        result = sectionsFrom(section);
        for (int i = 0; i < result->getCount(); ++i)
            static_cast<QVBarTimeDefinition*>(result->getObjectAtIndex(i))->offsetExternalTimeBy(to - from, true);
        invalidateAllBarPositions();
        if (previous) {
            previous->adaptTempoToNextBarDefinition();
            // Put in front so that the list stays in time order.
            result->insertObjectAtIndex(previous, 0);
        }
    } else {
        section->offsetExternalTimeBy(to - from, true);
        if (adaptNeighbourBars(section)) {
            if (previous)
                result->addObject(previous);
            result->addObject(section);
        } else {
            // If either neighbour cannot adapt, the section goes back and both are fitted again to
            // the old start; the answer stays empty.
            section->offsetExternalTimeBy(from - to, true);
            adaptNeighbourBars(section);
        }
    }
    invalidateAllBarPositions();
    if (adaptFirstBar && _barPositions->getCount() == 1)
        adaptFirstBarStartToStartTime(startTime);
    calcClicks();
    return result;
}

KTList* QVTimeTrack::addOrRemoveBarDefinitionAtTime(double time, bool keepTempo)
{
    KTList* result = newResult();
    // Finds the nearest bar line by looking half a bar ahead. A time more than half a beat away
    // from that line changes nothing.
    double later = time + getBarTimeDefinitionForExternalTime(time)->getBarDuration() / 2;
    double barLine;
    bool isSectionStart;
    getBarTimeDefinitionForExternalTime(later)->getBarStartTimeForExternalTime(later, &barLine, &isSectionStart);
    QVBarTimeDefinition* section = getBarTimeDefinitionForExternalTime(barLine);
    if (std::fabs(barLine - time) > section->getBeatDuration() / 2)
        return result;
    markDefined();
    // A section starting at this bar line is removed; otherwise the section in force is split
    // there.
    if (std::fabs(barLine - section->getExternalTime()) < section->getBeatDuration()) {
        QVBarTimeDefinition* previous = section->previousDefinition();
        if (!previous)
            return result;
        QVBarTimeDefinition* next = section->nextDefinition();
        int bars = 0;
        if (next) {
            int64_t distance = int64_t(next->getQuantaForDefinitionStart()) - previous->getQuantaForDefinitionStart();
            // The previous section must fill the gap up to the next one with whole bars. A
            // distance of 8 quarters makes two bars in 4/4 but does not divide in 3/4, and then
            // nothing is removed.
            if (distance % previous->getQuantaPerBar() != 0)
                return result;
            bars = int(distance / previous->getQuantaPerBar());
        }
        previous->deleteIndividualBeats();
        if (keepTempo) {
            ClickSuspension suspension(this);
            // Takes over the previous tempo before the removal and shifts the later sections to
            // match, so that the previous section can run on at its own tempo.
            setTempo(section, previous->getTempo(), true);
        }
        // Collected while the section is still in the map; it is entry 0, which is why the loop
        // below starts at 1.
        KTRef<KTList> later_ = KTRef<KTList>::retain(sectionsFrom(section));
        _removeBarPosition(section);
        invalidateAllBarPositions();
        if (next)
            previous->adaptTempoToNextBarDefinition(bars);
        result->addObject(previous);
        if (keepTempo)
            for (int i = 1; i < later_->getCount(); ++i)
                result->addObject(later_->getObjectAtIndex(i));
    } else {
        QVBarTimeDefinition* split = section->splitAt(barLine);
        if (!split)
            return result;
        _insertBarPositionAtIndex(split, indexOf(section) + 1);
        adaptNeighbourBars(split);
        result->addObject(section);
        result->addObject(split);
    }
    invalidateAllBarPositions();
    calcClicks();
    return result;
}

//==============================================================================
// Moving the whole map

void QVTimeTrack::offsetBy(double seconds)
{
    // All starts move by the same amount, so the distances between them, and with them the tempos,
    // stay the same.
    for (int i = 0; i < _barPositions->getCount(); ++i)
        sectionAt(i)->offsetExternalTimeBy(seconds, true);
    invalidateAllBarPositions();
    calcClicks();
}

void QVTimeTrack::setBarOriginTo(double time) { offsetBy(time - getFirstTimeDefinition()->getExternalTime()); }

KTList* QVTimeTrack::offsetByQuanta(int quanta)
{
    QVBarTimeDefinition* first = getFirstTimeDefinition();
    // The values -1 and 1 stand for a whole bar: -1 moves the map one bar later and 1 one bar
    // earlier. Other values count quanta at the first section's tempo, so half of getQuantaPerBeat
    // with beats of 0.5 s gives 0.25 s.
    if (quanta == -1)
        quanta = first->getQuantaPerBar();
    else if (quanta == 1)
        quanta = -first->getQuantaPerBar();
    double seconds = first->getBeatDuration() / first->getQuantaPerBeat() * quanta;
    for (int i = 0; i < _barPositions->getCount(); ++i)
        sectionAt(i)->offsetExternalTimeBy(seconds, true);
    invalidateAllBarPositions();
    markDefined();
    calcClicks();
    return sectionsFrom(getFirstTimeDefinition());
}

int QVTimeTrack::reduceOriginByQuanta(int quanta)
{
    int barStart = quanta;
    getPreviousBarStartForQuanta(&barStart);
    QVBarTimeDefinition* section = getBarTimeDefinitionForQuanta(barStart);
    // Read before the removal below, because quanta are counted from the start of the map and that
    // is about to change.
    double time = section->getTimeForQuanta(barStart);
    // Drops the sections before the one in force, which then becomes the first and starts at the
    // bar line found above. The answer is that bar line in the old count.
    removeSectionsWithoutUndo(0, indexOf(section));
    section->setNewDefinitionSequenceStart(true);
    section->setExternalTime(time);
    invalidateAllBarPositions();
    calcClicks();
    return barStart;
}

void QVTimeTrack::deleteDefinitionsAfterTime(double time)
{
    // The section in force at the time stays, even if it began earlier; removal starts with the
    // one after it.
    int index = indexOf(getBarTimeDefinitionForExternalTime(time));
    removeSectionsWithoutUndo(index + 1, _barPositions->getCount());
    calcClicks();
}
