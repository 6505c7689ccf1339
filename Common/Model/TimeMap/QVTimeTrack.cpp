// QVTimeTrack: the section list, the lookups over it, markers, clients,
// primitives, copies and the archive.
#include "Common/Model/TimeMap/QVTimeTrack.h"

#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Converts between song time, beats, quanta and bar positions over an ordered list of sections. A
// lookup first picks the section in force, walking from the end of the list, and then leaves the
// arithmetic to that section; anything before the first start falls to the first section. Edits of
// the map go through underscore primitives, which register the inverse call, change the list, drop
// the sections' derived values and report the change. The track also holds markers and clients and
// keeps their back pointers in step with its lists. Archives are read in two stages, initWithCoder
// and then awakeAfterUsingCoder.
static void setUpTimeTrack(KTClassDescription* description) { description->setVersion(7); }
KT_IMPLEMENT_CLASS_WITH_SETUP(QVTimeTrack, KTModelObject, setUpTimeTrack)

// Notifications of model objects are delivered at once, not when idle.
static constexpr int kPostNow = 3;

KTModelObjectChangeKind* QVTimeTrack::timeTrackDidChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("timeTrackDidChangeKind"));
    return kind;
}

KTModelObjectChangeKind* QVTimeTrack::mixerTrackWasExchangedKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("mixerTrackWasExchangedKind"));
    return kind;
}

KTString* QVTimeTrack::timeMarkerDidChangeNotificationName() { return KTSTR("QVTimeMakerDidChangeNotification"); }

QVTimeTrack* QVTimeTrack::defaultTimeTrack()
{
    // One track shared by all callers and held by this static for the rest of the run; an edit
    // made through one caller shows up for the others.
    static QVTimeTrack* const track = KTNewObject<QVTimeTrack>();
    return track;
}

//==============================================================================
// Lifecycle

void QVTimeTrack::initObject()
{
    KTModelObject::initObject();
    // The lists must exist before the first section goes in, since the insertion below works on
    // _barPositions at once.
    _barPositions = KTNewObject<KTList>();
    _quantaPerBeatChanges = KTNewObject<KTList>();
    _timeMarkers = KTNewObject<KTList>();
    _timeTrackClients = KTNewObject<KTList>();
    // The reference from KTNewObject is adopted and dropped at the end of the method, which leaves
    // the section to the list.
    KTRef<QVBarTimeDefinition> section = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
    // From here on the map has a section to fall back on, which the lookups need: they return
    // sectionAt(0) without checking the count.
    _insertBarPositionAtIndex(section.get(), 0);
    section->setNewDefinitionSequenceStart(true);
    calcClicks();
}

void QVTimeTrack::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // Sections, markers and clients may be retained elsewhere and outlive the track, so their
    // plain back pointers are cleared while the lists can still be walked. The list checks cover a
    // track whose lists are already gone.
    for (int i = 0; _barPositions && i < _barPositions->getCount(); ++i)
        sectionAt(i)->_setTimeTrack(nullptr);
    for (int i = 0; _timeMarkers && i < _timeMarkers->getCount(); ++i)
        static_cast<QVTimeMarker*>(_timeMarkers->getObjectAtIndex(i))->_setTimeTrack(nullptr);
    for (int i = 0; _timeTrackClients && i < _timeTrackClients->getCount(); ++i)
        static_cast<QVTimeTrackClient*>(_timeTrackClients->getObjectAtIndex(i))->setTimeTrack(nullptr);
    KTReleaseAndClear(_barPositions);
    releaseClickPlayer();
    KTReleaseAndClear(_clickTable);
    KTReleaseAndClear(_mixerTrack);
    KTReleaseAndClear(_timeMarkers);
    KTReleaseAndClear(_quantaPerBeatChanges);
    KTReleaseAndClear(_timeTrackClients);
    KTReleaseAndClear(_backupTimeTrack);
    // These two were never retained, so they are forgotten rather than released.
    _decodedBarPositions = nullptr;
    _decodedTimeMarkers = nullptr;
    KTModelObject::releaseObjects();
}

//==============================================================================
// Archive

void QVTimeTrack::encodeWithCoder(KTCoder* coder)
{
    KTModelObject::encodeWithCoder(coder);
    // The order is the archive format and matches the newest branch of initWithCoder. Clients, the
    // backup and the click table are not written; awakeAfterUsingCoder runs calcClicks after
    // reading. A new field needs a higher class version and a version check on the reading side.
    coder->encodeObjectReference(_arrangement);
    coder->encodeObject(_barPositions);
    coder->encodeInt(_detectionState);
    coder->encodeObject(_mixerTrack);
    coder->encodeObject(_timeMarkers);
}

void QVTimeTrack::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    // Each check below stands for a field that some versions lack. A version 3 archive yields
    // sections and the dropped flag and nothing else; version 6 yields all fields plus the flag;
    // version 7 yields all fields without it.
    int version = coder->getVersionForClassname(KTSTR("QVTimeTrack"));
    if (version > 3) {
        // Only an arrangement may own the track: any other object of a damaged
        // archive could close a cycle in the model tree.
        KTObject* arrangement = coder->decodeObject();
        _arrangement = arrangement && arrangement->isKindOfClassWithName(KTSTR("QVArrangement")) ? static_cast<KTModelObject*>(arrangement) : nullptr;
    }
    KTObject* sections = coder->decodeObject();
    // The flag has no use any more but must still be read, otherwise the next decode call would
    // start at the wrong value.
    if (version >= 2 && version <= 6)
        coder->decodeBool();
    if (version > 3)
        _detectionState = coder->decodeInt();
    if (version > 4) {
        KTObject* mixerTrack = coder->decodeObject();
        KTAssign(_mixerTrack, mixerTrack && mixerTrack->isKindOfClassWithName(KTSTR("KTAudioMixerTrack")) ? mixerTrack : nullptr);
    }
    // Up to version 5 this is null, which awakeAfterUsingCoder takes as "no markers stored" and
    // not as damage.
    KTObject* markers = version > 5 ? coder->decodeObject() : nullptr;
    // The archive creates every object before it reads any, so the lists may
    // still be empty here; they are checked and installed once all are read.
    // Until then the coder holds them: retaining them here would leak a track
    // whose damaged list holds the track itself when the reading fails.
    _decodedBarPositions = sections && sections->isKindOfClassWithName(KTSTR("KTList")) ? static_cast<KTList*>(sections) : nullptr;
    _decodedTimeMarkers = markers && markers->isKindOfClassWithName(KTSTR("KTList")) ? static_cast<KTList*>(markers) : nullptr;
}

void QVTimeTrack::awakeAfterUsingCoder(KTCoder* coder)
{
    KTModelObject::awakeAfterUsingCoder(coder);
    // A damaged list must not leave the map empty or hold foreign objects:
    // the track keeps the map it has and the reading is cancelled.
    KTList* sections = _decodedBarPositions;
    // An empty list is as unusable as a missing one, because lookups take section 0 unchecked.
    bool usable = sections && sections->getCount() > 0;
    for (int i = 0; usable && i < sections->getCount(); ++i) {
        KTObject* section = sections->getObjectAtIndex(i);
        usable = section && section->isKindOfClassWithName(KTSTR("QVBarTimeDefinition"));
    }
    // The track keeps copies of the lists it checked: another object of the
    // archive may hold the very list read here and change it afterwards (a
    // mixer track filling it with its equalizers).
    if (usable) {
        // The sections about to be replaced let go of the track while the old list still holds
        // them.
        for (int i = 0; i < _barPositions->getCount(); ++i)
            sectionAt(i)->_setTimeTrack(nullptr);
        KTAssign(_barPositions, KTList::createWithList(sections));
    } else {
        // The method carries on after cancelling: the old map is still in place, so the loops
        // further down have valid sections to work on.
        coder->cancelCodingWithReason(KTSTR("QVTimeTrack: the archive holds no usable sections."));
    }
    KTList* markers = _decodedTimeMarkers;
    bool markersUsable = true;
    // One null or foreign entry rejects the whole marker list, whereas an empty list passes. The
    // class is checked here because later code casts the entries without looking.
    for (int i = 0; markers && i < markers->getCount(); ++i)
        markersUsable = markersUsable && markers->getObjectAtIndex(i)
            && markers->getObjectAtIndex(i)->isKindOfClassWithName(KTSTR("QVTimeMarker"));
    if (!markersUsable)
        coder->cancelCodingWithReason(KTSTR("QVTimeTrack: the archive holds foreign markers."));
    else if (markers)
        KTAssign(_timeMarkers, KTList::createWithList(markers));
    _decodedBarPositions = nullptr;
    _decodedTimeMarkers = nullptr;
    // Sections and markers always belong to the track that holds them,
    // whatever an archive's references say.
    for (int i = 0; i < _barPositions->getCount(); ++i)
        sectionAt(i)->_setTimeTrack(this);
    for (int i = 0; i < _timeMarkers->getCount(); ++i)
        static_cast<QVTimeMarker*>(_timeMarkers->getObjectAtIndex(i))->_setTimeTrack(this);
    // Comes last, when the final map is installed and its sections point to this track.
    calcClicks();
}

//==============================================================================
// Accessors

QVBarTimeDefinition* QVTimeTrack::sectionAt(int index)
{
    // Neither the index nor the class is checked. Callers keep the index within the list, and only
    // sections may ever be put into it.
    return static_cast<QVBarTimeDefinition*>(_barPositions->getObjectAtIndex(index));
}

// Compares by identity, so an equal copy of a section is not found; contains() reads a negative
// result as absent.
int QVTimeTrack::indexOf(QVBarTimeDefinition* section) { return _barPositions->getIndexOfObjectIdenticalTo(section); }
bool QVTimeTrack::contains(QVBarTimeDefinition* section) { return section && indexOf(section) >= 0; }

QVBarTimeDefinition* QVTimeTrack::getFirstTimeDefinition() { return sectionAt(0); }
QVBarTimeDefinition* QVTimeTrack::getLastTimeDefinition() { return sectionAt(_barPositions->getCount() - 1); }
bool QVTimeTrack::isFirstBarTimeDefinition(QVBarTimeDefinition* section) { return section == getFirstTimeDefinition(); }
double QVTimeTrack::getSongTimeForBeatOrigin() { return getFirstTimeDefinition()->getExternalTime(); }

void QVTimeTrack::invalidateAllBarPositions()
{
    // Clears every section, not just those behind an edit, since the positions of later sections
    // are built on the earlier ones.
    for (int i = 0; i < _barPositions->getCount(); ++i)
        sectionAt(i)->invalidateDerivedValues();
}

//==============================================================================
// The section in force

QVBarTimeDefinition* QVTimeTrack::getBarTimeDefinitionForExternalTime(double time)
{
    // Walking backward makes the latest start at or before the time win, which relies on the list
    // being in ascending order. With starts at 0, 10 and 20, time 10 gives the second section,
    // 9.99 the first. Index 0 is not tested because it is the answer when nothing else fits, also
    // for negative times.
    for (int i = _barPositions->getCount() - 1; i >= 1; --i)
        if (sectionAt(i)->getExternalTime() <= time)
            return sectionAt(i);
    return sectionAt(0);
}

QVBarTimeDefinition* QVTimeTrack::getBarTimeDefinitionForBeatTime(double beat)
{
    // Beat 0 is the start of the first section, so this needs no section positions at all.
    if (beat <= 0)
        return sectionAt(0);
    for (int i = _barPositions->getCount() - 1; i >= 1; --i)
        if (sectionAt(i)->getQuarterBeatPositionForDefinitionStart() <= beat)
            return sectionAt(i);
    return sectionAt(0);
}

QVBarTimeDefinition* QVTimeTrack::getBarTimeDefinitionForQuanta(int quanta)
{
    // The division is done in double to keep fractions of a beat. At 3072 quanta per quarter, 1536
    // quanta is beat 0.5; whole-number division would make it 0.
    return getBarTimeDefinitionForBeatTime(double(quanta) / QVBarTimeDefinition::kQuantaPerQuarter);
}

QVBarTimeDefinition* QVTimeTrack::getBarTimeDefinitionForBarNumber(int barIndex)
{
    // The index counts from 0, unlike the bar shown to the user. With sections starting at bars 0
    // and 8, index 7 belongs to the first and 8 to the second.
    if (barIndex <= 0 || _barPositions->getCount() == 1)
        return sectionAt(0);
    for (int i = _barPositions->getCount() - 1; i >= 1; --i)
        if (sectionAt(i)->getBarNumberForDefinitionStart() <= barIndex)
            return sectionAt(i);
    return sectionAt(0);
}

bool QVTimeTrack::hasBarTimeDefinitionsAfterTime(double time)
{
    // A time exactly on the last section's start already counts as inside it and gives false, as
    // does any time in a map of one section.
    return getBarTimeDefinitionForExternalTime(time) != getLastTimeDefinition();
}

bool QVTimeTrack::isBarDefinitionStartInRange(double* from, double to)
{
    for (int i = 0; i < _barPositions->getCount(); ++i) {
        double start = sectionAt(i)->getExternalTime();
        // Sections are in ascending order, so nothing behind this one can lie in the range.
        if (start > to)
            return false;
        // The range includes *from and excludes to, and *from is overwritten with the start that
        // was found. With starts at 0, 10 and 20, the range 5 to 20 sets *from to 10, while 12 to
        // 20 finds nothing and leaves *from alone.
        if (start >= *from && start < to) {
            *from = start;
            return true;
        }
    }
    return false;
}

//==============================================================================
// Conversions

double QVTimeTrack::getBeatForSongTime(double time) { return getBarTimeDefinitionForExternalTime(time)->getBeatForSongTime(time); }
// The section is chosen by beat, not by time, since the time is what is being asked for.
double QVTimeTrack::getSongTimeForBeat(double beat) { return getBarTimeDefinitionForBeatTime(beat)->getSongTimeForBeat(beat); }
double QVTimeTrack::getTimeForQuanta(int quanta) { return getBarTimeDefinitionForQuanta(quanta)->getTimeForQuanta(quanta); }

int QVTimeTrack::getQuantaForTime(double time, int grid, double* outTime, bool adaptGrid)
{
    QVBarTimeDefinition* section = getBarTimeDefinitionForExternalTime(time);
    // Falls back to single beats when a coarse grid does not divide the bar. With 3072 quanta per
    // beat, a grid of 12288 stays in 4/4 (bar 12288) but becomes 3072 in 3/4 (bar 9216). Grids up
    // to one beat are left alone.
    if (adaptGrid && grid > section->getQuantaPerBeat() && section->getQuantaPerBar() % grid != 0)
        grid = section->getQuantaPerBeat();
    int quanta = section->getQuantaForTime(time, grid);
    // Gives the time of the resulting quanta, which may differ from the time passed in. The same
    // section converts both ways, even if rounding lands on the start of the next one.
    if (outTime)
        *outTime = section->getTimeForQuanta(quanta);
    return quanta;
}

double QVTimeTrack::getTempoAtTime(double time) { return getBarTimeDefinitionForExternalTime(time)->getTempoAtSongTime(time); }

double QVTimeTrack::getTempoAtQuanta(int quanta)
{
    // A section reports its tempo by song time, so the quanta are converted first and the section
    // is then looked up by that time.
    double time = getTimeForQuanta(quanta);
    return getBarTimeDefinitionForExternalTime(time)->getTempoAtSongTime(time);
}

double QVTimeTrack::getBarDurationAtTime(double time) { return getBarTimeDefinitionForExternalTime(time)->getBarDuration(); }
int QVTimeTrack::getBarQuantaAtTime(double time) { return getBarTimeDefinitionForExternalTime(time)->getQuantaPerBar(); }

double QVTimeTrack::getQuarterBeatDurationAtTime(double time)
{
    return getBarTimeDefinitionForExternalTime(time)->getQuarterBeatDurationAtSongTime(time);
}

void QVTimeTrack::getPropertiesWithBarTempoAtTime(double time, int* num, int* denom, bool* triplets, double* tempo)
{
    // Reports the section's own tempo, where getPropertiesWithLocalTempoAtQuanta asks for the
    // tempo at the exact time. All four result pointers are written unconditionally and must not
    // be null.
    QVBarTimeDefinition* section = getBarTimeDefinitionForExternalTime(time);
    *num = section->getSignatureNum();
    *denom = section->getSignatureDenom();
    *triplets = section->hasTriplets();
    *tempo = section->getTempo();
}

void QVTimeTrack::getPropertiesWithLocalTempoAtQuanta(int quanta, int* num, int* denom, bool* triplets, double* tempo)
{
    double time = getTimeForQuanta(quanta);
    QVBarTimeDefinition* section = getBarTimeDefinitionForExternalTime(time);
    *num = section->getSignatureNum();
    *denom = section->getSignatureDenom();
    *triplets = section->hasTriplets();
    *tempo = section->getTempoAtSongTime(time);
}

double QVTimeTrack::getAverageBeatDuration()
{
    int count = _barPositions->getCount();
    if (count == 0)
        return 0;
    double sum = 0;
    // Each section has the same weight whatever its length: beat durations of 0.5 and 1.0 give
    // 0.75 even if one section lasts far longer.
    for (int i = 0; i < count; ++i)
        sum += sectionAt(i)->getBeatDuration();
    return sum / count;
}

double QVTimeTrack::getMaximumBeatDuration()
{
    double maximum = 0;
    for (int i = 0; i < _barPositions->getCount(); ++i)
        maximum = std::max(maximum, sectionAt(i)->getMaximumBeatDuration());
    return maximum;
}

double QVTimeTrack::getBeatStartForExternalTime(double time)
{
    double start;
    int beatInBar;
    getBarTimeDefinitionForExternalTime(time)->getBeatStartTimeForExternalTime(time, &start, &beatInBar);
    return start;
}

double QVTimeTrack::getClosestBeatStartForExternalTime(double time)
{
    // Looking half a beat ahead lets a time just before a section change see the section about to
    // start. With beats of 0.5 and a section starting at 10.0, time 9.8 is looked up as 10.05 and
    // so handled by the new section.
    double half = getBarTimeDefinitionForExternalTime(time)->getBeatDuration() / 2;
    double start;
    int index;
    getBarTimeDefinitionForExternalTime(time + half)->getClosestBeatStartTimeForExternalTime(time, &start, &index);
    return start;
}

double QVTimeTrack::getClosestBarStartForExternalTime(double time)
{
    // Rounds by moving half a bar on and taking the start of the bar found there. With 2-second
    // bars from 0, time 3.2 becomes 4.2 and gives 4.0; 2.9 becomes 3.9 and gives 2.0.
    double later = time + getBarTimeDefinitionForExternalTime(time)->getBarDuration() / 2;
    double start;
    bool isSectionStart;
    getBarTimeDefinitionForExternalTime(later)->getBarStartTimeForExternalTime(later, &start, &isSectionStart);
    return start;
}

void QVTimeTrack::getPositionValuesForTime(double time, int* bar, int* beat, int* subBeat, int* tick)
{
    getPositionValuesForTimeFromBarDef(getBarTimeDefinitionForExternalTime(time), time, bar, beat, subBeat, tick);
}

// Measures the distance from the section start in quanta and splits it by successive remainders.
// Bar, beat and sub-beat count from 1, ticks from 0. With 3072 quanta per beat and 768 per
// sub-beat, 4608 quanta into a bar is beat 2, sub-beat 3, tick 0.
void QVTimeTrack::getPositionValuesForTimeFromBarDef(QVBarTimeDefinition* section, double time, int* bar, int* beat, int* subBeat, int* tick)
{
    double d = time - section->getExternalTime();
    int64_t perBar = section->getQuantaPerBar();
    int64_t perBeat = section->getQuantaPerBeat();
    // The lower limit of 1 keeps the divisions below from dividing by zero when a beat has fewer
    // quanta than sub-beats or ticks.
    int64_t perSubBeat = std::max(section->getQuantaPerSubBeat(), 1);
    int64_t perTick = std::max(section->getQuantaPerTick(), 1);
    int64_t q;
    int64_t barOffset;
    if (d >= 0) {
        q = int64_t(section->getQuantaForTime(time, 1)) - section->getQuantaForDefinitionStart();
        // Turns the count from 0 into the displayed number: the first bar of a section that starts
        // at bar 0 is bar 1.
        barOffset = 1;
    } else {
        // The map runs on 10000 bars backward at the first section's signature
        // and tempo; 64 bits keep long bars of slow sections from overflowing.
        q = 10000 * perBar + QVTruncateToInt64(d * section->getQuantaPerTime() + 0.5);
        // Takes the added bars off again without the extra 1, so the bar before the song start is
        // -1 and there is no bar 0. One beat before the start in 4/4 gives bars = 9999, hence bar
        // -1, beat 4.
        barOffset = -10000;
    }
    // Earlier than 10000 bars the remainders would turn negative; the bar
    // numbering runs on with floor division there.
    int64_t bars = q >= 0 ? q / perBar : -((-q + perBar - 1) / perBar);
    // Floor division keeps this between 0 and perBar - 1. For q = -1 and 12288 quanta per bar,
    // bars is -1 and inBar 12287; plain division would give 0 and -1.
    int64_t inBar = q - bars * perBar;
    *bar = QVTruncateToInt(double(bars) + section->getBarNumberForDefinitionStart() + double(barOffset));
    *beat = int(inBar / perBeat + 1);
    *subBeat = int((inBar % perBeat) / perSubBeat + 1);
    *tick = int(((inBar % perBeat) % perSubBeat) / perTick);
}

double QVTimeTrack::getTimeForPositionValues(int bar, int beat, int subBeat, int tick)
{
    // The lookup wants a bar index from 0. The subtraction is done in double because the smallest
    // int minus 1 would overflow.
    QVBarTimeDefinition* section = getBarTimeDefinitionForBarNumber(QVTruncateToInt(double(bar) - 1));
    // Undoes the numbering of getPositionValuesForTimeFromBarDef: 1 becomes 0, while -1 stays -1
    // because there is no bar 0. A passed 0 is treated like 1.
    auto zeroBased = [](int value) { return value > 0 ? value - 1 : value; };
    // Sums in 64 bits, starting from the section's own quanta. In a 4/4 section starting at bar
    // index 8, bar 10, beat 2, sub-beat 1, tick 0 lies 12288 * (9 - 8) + 3072 = 15360 quanta
    // behind the section start.
    int64_t q = int64_t(section->getQuantaPerBar()) * (int64_t(zeroBased(bar)) - section->getBarNumberForDefinitionStart())
        + int64_t(zeroBased(beat)) * section->getQuantaPerBeat() + int64_t(zeroBased(subBeat)) * section->getQuantaPerSubBeat()
        + int64_t(tick) * section->getQuantaPerTick() + section->getQuantaForDefinitionStart();
    return section->getTimeForQuanta(QVTruncateToInt(double(q)));
}

int QVTimeTrack::getBarNumberForExternalTime(double time)
{
    QVBarTimeDefinition* section = getBarTimeDefinitionForExternalTime(time);
    // The result counts from 0 at the song start, and the bars before it run -1, -2 and so on.
    // With 2-second bars from time 0 and bar 0, time -0.5 gives -1, -2.5 gives -2 and 3.0 gives 1.
    if (time < getFirstTimeDefinition()->getExternalTime())
        return QVTruncateToInt(double(section->getBarNumberForDefinitionStart()) - 1
            - std::trunc(std::fabs(time - section->getExternalTime()) / section->getBarDuration()));
    int bars, beats;
    section->getIntegerBarAndBeatCountToTime(time, &bars, &beats);
    return QVTruncateToInt(double(section->getBarNumberForDefinitionStart()) + bars);
}

// Moves *quanta to a bar line and returns the song time of that line. A position already on a bar
// line stays put in both directions, so a caller stepping from bar to bar must first move off the
// line.
static double barStartForQuanta(QVTimeTrack* track, int* quanta, bool next)
{
    KTList* sections = track->getBarPositions();
    auto at = [sections](int i) { return static_cast<QVBarTimeDefinition*>(sections->getObjectAtIndex(i)); };
    QVBarTimeDefinition* section = at(0);
    // Quanta at or below 0 belong to the first section, as in getBarTimeDefinitionForBeatTime, but
    // here the integer quanta are compared and no rounding to beats comes in.
    if (*quanta > 0)
        for (int i = sections->getCount() - 1; i >= 0; --i)
            if (at(i)->getQuantaForDefinitionStart() <= *quanta) {
                section = at(i);
                break;
            }
    int64_t perBar = section->getQuantaPerBar();
    int64_t r = int64_t(*quanta) - section->getQuantaForDefinitionStart();
    int64_t n = std::llabs(r) / perBar;
    bool remainder = std::llabs(r) % perBar != 0;
    // The division rounds toward the section start, so one more bar is needed only when moving
    // away from it. With 12288 quanta per bar, 15000 goes on to 24576 or back to 12288, and -3000
    // goes on to 0 or back to -12288.
    if (remainder && (next ? r >= 0 : r < 0))
        ++n;
    int sign = r < 0 ? -1 : 1;
    *quanta = int(section->getQuantaForDefinitionStart() + sign * n * perBar);
    // Time and quanta are both counted from this section's start with its own bar length and time
    // per quanta; the following section is not consulted.
    return section->getExternalTime() + sign * n * perBar * section->getTimePerQuanta();
}

double QVTimeTrack::getNextBarStartForQuanta(int* quanta) { return barStartForQuanta(this, quanta, true); }
double QVTimeTrack::getPreviousBarStartForQuanta(int* quanta) { return barStartForQuanta(this, quanta, false); }

//==============================================================================
// Markers

bool QVTimeTrack::canAddMarkerWithStartAndEndTime(double start, double end)
{
    // Refuses empty and reversed ranges.
    if (start >= end)
        return false;
    // Only an identical start time is a conflict; overlaps are allowed. Beside a marker from 2 to
    // 4, the range 3 to 5 passes and 2 to 3 does not.
    for (int i = 0; i < _timeMarkers->getCount(); ++i)
        if (static_cast<QVTimeMarker*>(_timeMarkers->getObjectAtIndex(i))->getStartTime() == start)
            return false;
    return true;
}

QVTimeMarker* QVTimeTrack::getMarkerWithTitle(KTString* title)
{
    for (int i = 0; i < _timeMarkers->getCount(); ++i) {
        auto* marker = static_cast<QVTimeMarker*>(_timeMarkers->getObjectAtIndex(i));
        // Untitled markers and a null title match nothing. The null returned for "not found" is
        // what tells setSmartTitle that a title is free.
        if (marker->getTitle() && title && marker->getTitle()->isEqualTo(title))
            return marker;
    }
    return nullptr;
}

QVTimeMarker* QVTimeTrack::getMarkerAtIndex(int index)
{
    if (index < 0 || index >= _timeMarkers->getCount())
        return nullptr;
    return static_cast<QVTimeMarker*>(_timeMarkers->getObjectAtIndex(index));
}

void QVTimeTrack::addTimeMarker(QVTimeMarker* marker)
{
    // A marker stored in quanta needs a track to tell its start time.
    marker->_setTimeTrack(this);
    double start = marker->getStartTime();
    int index = _timeMarkers->getCount();
    // Finds the first marker that starts later, so equal starts keep their order of arrival: with
    // starts 1, 4, 4 and 9, another 4 goes to index 3. The place is chosen once; the marker's
    // setters do not move it in the list.
    for (int i = 0; i < _timeMarkers->getCount(); ++i)
        if (static_cast<QVTimeMarker*>(_timeMarkers->getObjectAtIndex(i))->getStartTime() > start) {
            index = i;
            break;
        }
    // The pointer was lent for the conversion above. The primitive sets it for good, and the
    // marker enters it detached, just as when undo replays an insertion.
    marker->_setTimeTrack(nullptr);
    _insertTimeMarkerAtIndex(marker, index);
}

void QVTimeTrack::removeTimeMarker(QVTimeMarker* marker) { _removeTimeMarker(marker); }

//==============================================================================
// Clients

QVTimeTrackClient* QVTimeTrack::createTimeTrackClient()
{
    QVTimeTrackClient* client = KTNewObject<QVTimeTrackClient>();
    client->setTimeTrack(this);
    client->invalidate();
    _timeTrackClients->addObject(client);
    // Drops the creator's reference, so the list alone keeps the client alive. The returned
    // pointer is borrowed and ends with deleteTimeTrackClient unless the caller retains it.
    client->release();
    return client;
}

void QVTimeTrack::deleteTimeTrackClient(QVTimeTrackClient* client)
{
    // Null, a client of another track or a second deletion is ignored.
    if (!client || !_timeTrackClients->containsObjectIdenticalTo(client))
        return;
    // Done before the removal, which may release the last reference to the client.
    client->setTimeTrack(nullptr);
    _timeTrackClients->removeObjectIdenticalTo(client);
}

//==============================================================================
// Primitives

void QVTimeTrack::_insertBarPositionAtIndex(QVBarTimeDefinition* section, int index)
{
    // The inverse names the section and not the index, so undo finds it even if it has moved. The
    // index is used unclamped and must lie between 0 and the count.
    registerInverseMethodCall("_removeBarPosition", "v@", section);
    _barPositions->insertObjectAtIndex(section, index);
    section->_setTimeTrack(this);
    invalidateAllBarPositions();
    didChange(timeTrackDidChangeKind());
}

void QVTimeTrack::_addBarPosition(QVBarTimeDefinition* section) { _insertBarPositionAtIndex(section, _barPositions->getCount()); }

void QVTimeTrack::_resortBarPositionToIndex(QVBarTimeDefinition* section, int index)
{
    int old = indexOf(section);
    if (old < 0)
        return;
    // The method is its own inverse: undo moves the section back to the index it has now.
    registerInverseMethodCall("_resortBarPositionToIndex", "v@i", section, old);
    // The list may hold the only reference, and removal would then destroy the section before it
    // is put back.
    section->retain();
    _barPositions->removeObjectAtIndex(old);
    // The index applies to the list without the section. Moving A in A, B, C to index 2 gives B,
    // C, A; a larger index is clamped to the same place.
    _barPositions->insertObjectAtIndex(section, std::clamp(index, 0, _barPositions->getCount()));
    section->release();
    invalidateAllBarPositions();
    didChange(timeTrackDidChangeKind());
}

void QVTimeTrack::_removeBarPosition(QVBarTimeDefinition* section)
{
    int old = indexOf(section);
    // The last section stays: every lookup relies on a non-empty map.
    if (old < 0 || _barPositions->getCount() <= 1)
        return;
    // Carries the old index so that undo restores the section to its exact place in the map.
    registerInverseMethodCall("_insertBarPositionAtIndex", "v@i", section, old);
    // Keeps the section alive until the change has been reported, even if the list held the last
    // reference.
    section->retain();
    section->_setTimeTrack(nullptr);
    _barPositions->removeObjectAtIndex(old);
    invalidateAllBarPositions();
    didChange(timeTrackDidChangeKind());
    section->release();
}

void QVTimeTrack::_setBarPositions(KTList* sections)
{
    // An empty list is refused as the removal of the last section is: every
    // lookup takes a section of the map.
    if (!sections || sections->getCount() == 0)
        return;
    // Undo gets a copy of the current list, which later edits of the original cannot alter.
    registerInverseMethodCall("_setBarPositions", "v@", KTList::createWithList(_barPositions));
    for (int i = 0; i < _barPositions->getCount(); ++i)
        sectionAt(i)->_setTimeTrack(nullptr);
    // The list passed in becomes the map itself, without a copy. Hand over a list that nobody else
    // goes on changing.
    KTAssign(_barPositions, sections);
    // Runs after the old sections were cleared, so a section present in both lists ends up
    // pointing to this track.
    for (int i = 0; i < _barPositions->getCount(); ++i)
        sectionAt(i)->_setTimeTrack(this);
    invalidateAllBarPositions();
    didChange(timeTrackDidChangeKind());
}

void QVTimeTrack::_setDetectionState(int state)
{
    registerInverseMethodCall("_setDetectionState", "vi", int(_detectionState));
    _detectionState = state;
    didChange(timeTrackDidChangeKind());
}

void QVTimeTrack::_setClickTable(KTData* table)
{
    // Setting the same table again leaves no undo step and sends no change message.
    if (table == _clickTable)
        return;
    registerInverseMethodCall("_setClickTable", "v@", _clickTable);
    for (int i = 0; i < _timeTrackClients->getCount(); ++i)
        static_cast<QVTimeTrackClient*>(_timeTrackClients->getObjectAtIndex(i))->invalidate();
    // The assignment may release the old table, which is still passed on two lines below; this
    // reference holds it until the method ends.
    KTRef<KTData> previous = KTRef<KTData>::retain(_clickTable);
    KTAssign(_clickTable, table);
    handClickTableToPlayer(previous.get());
    didChange(timeTrackDidChangeKind());
}

void QVTimeTrack::_insertTimeMarkerAtIndex(QVTimeMarker* marker, int index)
{
    registerInverseMethodCall("_removeTimeMarker", "v@", marker);
    // The index is clamped, so an undo whose old index now lies beyond the end appends the marker
    // instead.
    _timeMarkers->insertObjectAtIndex(marker, std::clamp(index, 0, _timeMarkers->getCount()));
    marker->_setTimeTrack(this);
    didChange(timeTrackDidChangeKind());
    // Posted after the list and back pointer are set, so an observer called at once finds the
    // marker in place.
    KTNotificationCenter::getDefaultCenter()->postNotification(timeMarkerDidChangeNotificationName(), this, nullptr, kPostNow);
}

void QVTimeTrack::_removeTimeMarker(QVTimeMarker* marker)
{
    int old = _timeMarkers->getIndexOfObjectIdenticalTo(marker);
    if (old < 0)
        return;
    // Undo returns the marker to its old index and does not sort it in by start time again.
    registerInverseMethodCall("_insertTimeMarkerAtIndex", "v@i", marker, old);
    marker->retain();
    // From here a marker stored in quanta can no longer tell its times, and asking for them
    // raises; observers of the notification below must not try.
    marker->_setTimeTrack(nullptr);
    _timeMarkers->removeObjectAtIndex(old);
    didChange(timeTrackDidChangeKind());
    KTNotificationCenter::getDefaultCenter()->postNotification(timeMarkerDidChangeNotificationName(), this, nullptr, kPostNow);
    marker->release();
}


namespace {
// Adapts any primitive taking an object and an int to the plain function form of the method table.
// The primitive is a template argument, so each entry gets its own function and needs no stored
// state.
template <class Object, void (QVTimeTrack::*method)(Object*, int)>
intptr_t invokeAtIndex(KTObject* self, KTStorage* arguments, const char* typeName)
{
    (static_cast<QVTimeTrack*>(self)->*method)(KTGetTypedArgument<Object*>(typeName, 1, arguments), KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}

// The entry carries the type name the first argument is read under.
#define QV_AT_INDEX(name, Object, method) KTMethodEntry{name, &invokeAtIndex<Object, &QVTimeTrack::method>, #Object " *", false}
} // namespace

// Undo finds the primitives under these names, so they must match the strings given to
// registerInverseMethodCall, and the listed types must match the parameters.
KT_IMPLEMENT_METHOD_TABLE(QVTimeTrack, KTModelObject,
    KT_HIDDEN_SETTER(QVTimeTrack, "_addBarPosition", "QVBarTimeDefinition *", _addBarPosition),
    QV_AT_INDEX("_insertBarPositionAtIndex", QVBarTimeDefinition, _insertBarPositionAtIndex),
    QV_AT_INDEX("_resortBarPositionToIndex", QVBarTimeDefinition, _resortBarPositionToIndex),
    KT_HIDDEN_SETTER(QVTimeTrack, "_removeBarPosition", "QVBarTimeDefinition *", _removeBarPosition),
    KT_HIDDEN_SETTER(QVTimeTrack, "_setBarPositions", "KTList *", _setBarPositions),
    KT_HIDDEN_SETTER(QVTimeTrack, "_setArrangement", "QVArrangement *", _setArrangement),
    KT_HIDDEN_SETTER(QVTimeTrack, "_setDetectionState", "int", _setDetectionState),
    KT_HIDDEN_SETTER(QVTimeTrack, "_setClickTable", "KTData *", _setClickTable),
    KT_HIDDEN_SETTER(QVTimeTrack, "_setMixerTrack", "KTAudioMixerTrack *", _setMixerTrack),
    QV_AT_INDEX("_insertTimeMarkerAtIndex", QVTimeMarker, _insertTimeMarkerAtIndex),
    KT_HIDDEN_SETTER(QVTimeTrack, "_removeTimeMarker", "QVTimeMarker *", _removeTimeMarker))
#undef QV_AT_INDEX

void QVTimeTrack::modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind)
{
    // Both tests compare identity. A section that has left the map, or a change of some other
    // kind, does not touch the derived values.
    if (kind == QVBarTimeDefinition::barTimeDefinitionDidChangeKind()
        && _barPositions->containsObjectIdenticalTo(changedObject)) {
        // The later sections' positions are sums over this one; a change that
        // arrives without an edit of the map (undo, redo, a direct setter)
        // must not leave them stale.
        invalidateAllBarPositions();
        // Reports the section's change as one of the track too, so listeners interested in the map
        // need not watch single sections.
        didChange(timeTrackDidChangeKind());
    }
    // Called in every case, so the original change also takes the base class's path.
    KTModelObject::modelObjectDidChange(changedObject, kind);
}

//==============================================================================
// Copies

void QVTimeTrack::initFromTimeTrack(QVTimeTrack* other)
{
    // Copies every section, so later edits on one track leave the other alone. Markers, clients,
    // mixer track and arrangement are not taken over.
    KTRef<KTList> copies = KTRef<KTList>::adopt(KTNewObject<KTList>());
    KTList* sections = other->getBarPositions();
    for (int i = 0; i < sections->getCount(); ++i) {
        KTRef<QVBarTimeDefinition> copy = KTRef<QVBarTimeDefinition>::adopt(KTNewObject<QVBarTimeDefinition>());
        copy->initFromBarTimeDefinition(static_cast<QVBarTimeDefinition*>(sections->getObjectAtIndex(i)));
        copies->addObject(copy.get());
    }
    // Goes through the primitive, so replacing the map can be undone and the old sections are
    // detached properly.
    _setBarPositions(copies.get());
    // Set on the first section whatever the source says, as initObject does for a new track.
    getFirstTimeDefinition()->setNewDefinitionSequenceStart(true);
    _setDetectionState(other->getDetectionState());
    didChange(timeTrackDidChangeKind());
    // A track without an arrangement skips the clicks; backup() assigns none to the track it
    // fills.
    if (_arrangement)
        calcClicks();
}

namespace {

// Song times and tempi that agree closer than this are the same: a stored
// analysis reads its values back exactly, edits move them by far more.
constexpr double kEquivalentTimeTolerance = 1e-6;

// The limit itself still counts as equal: tempi of 120 and 120.0000005 agree, 120 and 120.00001 do
// not. A NaN agrees with nothing, not even itself.
bool timeTrackValuesAgree(double a, double b) { return std::fabs(a - b) <= kEquivalentTimeTolerance; }

bool timeTrackIndividualBeatsAgree(KTStorage* a, KTStorage* b)
{
    // Missing storage counts as an empty one, so a section without individual beats matches one
    // whose storage is empty.
    const int countA = a ? a->getCount() : 0;
    const int countB = b ? b->getCount() : 0;
    if (countA != countB)
        return false;
    // Leaves before the storages are used, since either may be null here.
    if (countA == 0)
        return true;
    // The bytes are read as doubles below, so any other element size would read wrong values or
    // run past the end.
    if (a->getElementSize() != int(sizeof(double)) || b->getElementSize() != int(sizeof(double)))
        return false;
    const auto* x = static_cast<const double*>(a->getBytes());
    const auto* y = static_cast<const double*>(b->getBytes());
    for (int i = 0; i < countA; ++i)
        if (!timeTrackValuesAgree(x[i], y[i]))
            return false;
    return true;
}

} // namespace

// Compares the two maps section by section, in order. Markers, detection state and click tables
// play no part, so tracks that differ only there are equivalent.
bool QVTimeTrack::isEquivalentToTimeTrack(QVTimeTrack* other)
{
    if (!other)
        return false;
    if (other == this)
        return true;
    KTList* mine = getBarPositions();
    KTList* theirs = other->getBarPositions();
    if (!mine || !theirs || mine->getCount() != theirs->getCount())
        return false;
    for (int i = 0; i < mine->getCount(); ++i) {
        auto* a = static_cast<QVBarTimeDefinition*>(mine->getObjectAtIndex(i));
        auto* b = static_cast<QVBarTimeDefinition*>(theirs->getObjectAtIndex(i));
        // Whole-number and flag properties must match exactly; tempo, start time and individual
        // beats are allowed the tolerance.
        if (a->getSignatureNum() != b->getSignatureNum() || a->getSignatureDenom() != b->getSignatureDenom()
            || a->hasTriplets() != b->hasTriplets() || !timeTrackValuesAgree(a->getTempo(), b->getTempo())
            || !timeTrackValuesAgree(a->getExternalTime(), b->getExternalTime())
            || !timeTrackIndividualBeatsAgree(a->getIndividualBeats(), b->getIndividualBeats()))
            return false;
    }
    return true;
}

void QVTimeTrack::backup()
{
    // There is one backup at a time; a new one replaces the last. It holds what initFromTimeTrack
    // copies, so markers are not part of it.
    KTReleaseAndClear(_backupTimeTrack);
    _backupTimeTrack = KTNewObject<QVTimeTrack>();
    _backupTimeTrack->initFromTimeTrack(this);
}

bool QVTimeTrack::resetToBackup()
{
    if (!_backupTimeTrack)
        return false;
    // Runs through the undoable primitives, so the reset itself can be undone. The backup's
    // sections are copied, which is why it can be released right after.
    initFromTimeTrack(_backupTimeTrack);
    // The backup is used up: a second call without a new backup() returns false and changes
    // nothing.
    KTReleaseAndClear(_backupTimeTrack);
    return true;
}
