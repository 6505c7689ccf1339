// QVArrangement: life cycle, the track list and its primitives, queries over
// the melodies, the mixer, change kinds, notifications and by-name invocation.
#include "Common/Model/Arrangement/QVArrangement.h"

#include "Common/Model/Arrangement/QVArrangementPlayer.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <algorithm>

static void setUpArrangement(KTClassDescription* description) { description->setVersion(QVArrangement::kClassVersion); }
KT_IMPLEMENT_CLASS_WITH_SETUP(QVArrangement, KTModelObject, setUpArrangement)

static KTList* newAutoreleasedList() { return static_cast<KTList*>(KTNewObject<KTList>()->autorelease()); }
// Neither the index nor the cast is checked here, so callers pass an index below getCount().
// getTrackAtIndex is the checked way in.
static QVTrack* trackAt(KTList* tracks, int index) { return static_cast<QVTrack*>(tracks->getObjectAtIndex(index)); }

// Each kind is one static object made on the first call. The same pointer comes back each time, so
// kinds can be compared with ==, as modelObjectDidChange does with the mixer's kinds.
#define QV_CHANGE_KIND(name)                                                                                 \
    KTModelObjectChangeKind* QVArrangement::name()                                                          \
    {                                                                                                       \
        static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR(#name)); \
        return kind;                                                                                        \
    }
QV_CHANGE_KIND(playRangeDidChangeKind)
QV_CHANGE_KIND(tracksDidChangeKind)
QV_CHANGE_KIND(trackOrderDidChangeKind)
QV_CHANGE_KIND(currentPositionDidChangeKind)
QV_CHANGE_KIND(loopStateDidChangeKind)
QV_CHANGE_KIND(clickStateDidChangeKind)
QV_CHANGE_KIND(arrTempoDidChangeKind)
QV_CHANGE_KIND(arrPitchDidChangeKind)
QV_CHANGE_KIND(arrFormantDidChangeKind)
#undef QV_CHANGE_KIND

void QVArrangement::postNotification(const char* name)
{
    KTNotificationCenter::getDefaultCenter()->postNotification(KTString::createStaticWithConstCString(name), this, nullptr, KTPostNow);
}

//==============================================================================
// Life cycle

QVArrangement::QVArrangement() = default;

// initObject registers these with a null object, so posts from other undo managers and tone scales
// arrive too. handleNotification therefore compares the sender before it reports a change.
static const char* const kObservedNotifications[] = {
    "KTUndoManagerWillPerformNotification",
    "KTUndoManagerDidPerformNotification",
    "KTUndoManagerWillFinishPerformingNotification",
    "ToneScaleTuningDidChangeNotification",
    "ToneScaleKeyStepsDidChangeNotification",
    "ToneScaleNameDidChangeNotification",
};

void QVArrangement::initObject()
{
    KTModelObject::initObject();
    _tracks = KTNewObject<KTList>();
    _toneScale = KTNewObject<TZToneScale>();
    _toneScale->initForNoteCount(12);
    // The scale and the time track each get a pointer back to the arrangement; releaseObjects
    // takes both away again.
    _toneScale->_setSuperobject(this);
    _timeTrack = KTNewObject<QVTimeTrack>();
    _timeTrack->_setArrangement(this);
    _userInfo = KTNewObject<KTDictionary>();
    _loopMode = true;
    // The cycle stays on unless the preference is present. Looking for the key first keeps a
    // missing value from being read as a bool.
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        if (preferences->getObjectForKey(KTSTR("NewArrangementCycleActive")))
            _loopMode = preferences->getBoolValueForKey(KTSTR("NewArrangementCycleActive"));
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    for (const char* name : kObservedNotifications)
        center->registerObserver(this, KTString::createStaticWithConstCString(name), nullptr);
}

void QVArrangement::releaseObjects()
{
    // First: detaching the parts below must not record undo steps that hold
    // objects being released.
    KTReleaseAndClear(_undoManager);
    // Observation ends before the members are released, so no notification reaches
    // handleNotification while they are going away.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    // A part is detached only while it still points here, because a track that now belongs to
    // another arrangement must keep that owner. The null test covers an object whose tracks are
    // already gone.
    for (int i = 0; _tracks && i < _tracks->getCount(); ++i)
        if (trackAt(_tracks, i)->getArrangement() == this)
            trackAt(_tracks, i)->_setArrangement(nullptr);
    KTReleaseAndClear(_tracks);
    if (_toneScale && _toneScale->getSuperobject() == this)
        _toneScale->_setSuperobject(nullptr);
    KTReleaseAndClear(_toneScale);
    if (_timeTrack && _timeTrack->getArrangement() == this)
        _timeTrack->_setArrangement(nullptr);
    KTReleaseAndClear(_timeTrack);
    // Others may still hold the mixer after the release below, so it first loses its player and
    // its link to this arrangement.
    if (_mixer) {
        _mixer->setAudioFilePlayer(nullptr);
        if (_mixer->getSuperobject() == this)
            _mixer->setSuperobject(nullptr);
    }
    KTReleaseAndClear(_mixer);
    KTReleaseAndClear(_userInfo);
    // An unowned pointer to one of the tracks: clearing it is enough, and it must not outlive
    // _tracks.
    _quantizeMasterTrack = nullptr;
    _decodedTracks = _decodedToneScale = _decodedTimeTrack = _decodedMixer = _decodedUserInfo = _decodedQuantizeMasterTrack = nullptr;
    KTModelObject::releaseObjects();
}

void QVArrangement::disposeTracks()
{
    // An arrangement whose read failed has already let its tracks go.
    for (int i = _tracks ? _tracks->getCount() - 1 : -1; i >= 0; --i)
        trackAt(_tracks, i)->disposeMelody();
    // Undo steps can hold tracks that were removed earlier, so the manager goes too, after the
    // melodies of the listed tracks.
    disposeUndoManager();
}

void QVArrangement::createUndoManager()
{
    if (!_undoManager)
        _undoManager = KTNewObject<KTUndoManager>();
}

void QVArrangement::disposeUndoManager() { KTReleaseAndClear(_undoManager); }

KTList* QVArrangement::getSubobjects()
{
    // A copy of the track list, so that the two objects added here don't end up in _tracks. The
    // mixer is not among the subobjects.
    KTList* list = KTList::createWithList(_tracks);
    list->addObject(_timeTrack);
    list->addObject(_toneScale);
    return list;
}

void QVArrangement::setUserInfo(KTDictionary* userInfo)
{
    // Registers no undo step and reports no change, unlike the track primitives.
    if (userInfo != _userInfo)
        KTAssign(_userInfo, userInfo);
}

void QVArrangement::melodyWasDetected() { postNotification("ArrangementDidChangeNotification"); }
void QVArrangement::melodyBecameUndetected() { postNotification("ArrangementDidChangeNotification"); }

//==============================================================================
// Tracks

QVTrack* QVArrangement::getTrackAtIndex(int index)
{
    return index >= 0 && index < _tracks->getCount() ? trackAt(_tracks, index) : nullptr;
}

QVTrack* QVArrangement::getTrackForMixerTrack(KTAudioMixerTrack* mixerTrack)
{
    if (!mixerTrack)
        return nullptr;
    for (int i = 0; i < _tracks->getCount(); ++i) {
        KTAudioMixerTrack* own = trackAt(_tracks, i)->getMixerTrack();
        // Compared with isEqualTo, not by pointer, so an equal mixer track object finds the track
        // as well. Tracks without a mixer track are passed over.
        if (own && own->isEqualTo(mixerTrack))
            return trackAt(_tracks, i);
    }
    return nullptr;
}

// A track with no melody at all counts as empty too, which insertTrack and the used-track queries
// rely on.
static bool melodyIsEmpty(QVTrack* track) { return !track->getMelody() || track->getMelody()->isEmpty(); }

QVTrack* QVArrangement::getFirstEmptyTrack()
{
    for (int i = 0; i < _tracks->getCount(); ++i)
        if (melodyIsEmpty(trackAt(_tracks, i)))
            return trackAt(_tracks, i);
    return nullptr;
}

int QVArrangement::getNumberOfUsedTracks()
{
    int count = 0;
    for (int i = 0; i < _tracks->getCount(); ++i)
        count += melodyIsEmpty(trackAt(_tracks, i)) ? 0 : 1;
    return count;
}

bool QVArrangement::isEmpty() { return getNumberOfUsedTracks() == 0; }

void QVArrangement::insertTrack(QVTrack* track)
{
    createMixer();
    // Ends up just after the last used track: with used, empty, used, empty the index is 3, ahead
    // of the trailing empty track. With no used track it is 0.
    int index = 0;
    for (int i = 0; i < _tracks->getCount(); ++i)
        if (!melodyIsEmpty(trackAt(_tracks, i)))
            index = i + 1;
    insertTrackAtIndex(track, index);
}

void QVArrangement::insertTrackAtIndex(QVTrack* track, int index)
{
    if (!track)
        return;
    // The mixer must exist before the track enters _tracks. createMixer adds each listed track
    // itself, so if it ran later it would add the new one, and addTrack below would add it again.
    createMixer();
    _insertTrackAtIndex(track, index);
    _mixer->addTrack(track->getMixerTrack());
    // addTrack is given no position, so the sort brings the new mixer track to the place its track
    // has in the list.
    sortMixerTracks();
}

QVTrack* QVArrangement::addTrack()
{
    createMixer();
    // adopt takes over the reference from KTNewObject. The track list holds its own, which keeps
    // the returned pointer valid after this method ends.
    KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    _addTrack(track.get());
    _mixer->addTrack(track->getMixerTrack());
    // The melody must exist before its name flag is set below.
    if (!track->getMelody())
        track->createEmptyMelody();
    // The count is read after the insertion, so the first track is called Track 1.
    track->setTrackName(KTString::createWithFormatString(KTLocale::getUserLocalizedCString("Track %d", "Arrangement"), _tracks->getCount()));
    track->getMelody()->_setMelodyNameIsInital(true);
    return track.get();
}

void QVArrangement::addTracks(QVTrack* referenceTrack, int position, int count)
{
    if (count <= 0)
        return;
    // A larger request is cut down, not refused, and the alert comes before the insertion.
    if (count > kMaximumTracksInsertedAtOnce) {
        KTRunAlertPanel(KTLocale::getUserLocalizedCString("Insert Tracks", "Arrangement"), KTSTR("16 Tracks will be inserted."), nullptr, nullptr, nullptr);
        count = kMaximumTracksInsertedAtOnce;
    }
    // A null or unlisted reference gives -1. Position 2 then appends and position 1 falls back to
    // the front; position 3 and the default case don't look at the reference.
    int referenceIndex = referenceTrack ? _tracks->getIndexOfObjectIdenticalTo(referenceTrack) : -1;
    int first;
    switch (position) {
    case 2:
        first = referenceIndex >= 0 ? referenceIndex + 1 : _tracks->getCount();
        break;
    case 3:
        first = _tracks->getCount();
        break;
    case 1:
        first = std::max(referenceIndex, 0);
        break;
    default:
        first = 0;
        break;
    }
    // Taken before the loop because the naming compares it with the insertion point. Two tracks
    // appended to three are called Track 4 and Track 5; two inserted further up are called New
    // Track 1 and New Track 2.
    const int countBefore = _tracks->getCount();
    createMixer();
    for (int i = 0; i < count; ++i) {
        KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
        _insertTrackAtIndex(track.get(), first + i);
        _mixer->addTrack(track->getMixerTrack());
        if (!track->getMelody())
            track->createEmptyMelody();
        KTString* name = first == countBefore
            ? KTString::createWithFormatString(KTLocale::getUserLocalizedCString("Track %d", "Arrangement"), _tracks->getCount())
            : KTString::createWithFormatString(KTLocale::getUserLocalizedCString("New Track %d", "Arrangement"), i + 1);
        track->setTrackName(name);
        track->getMelody()->_setMelodyNameIsInital(true);
    }
    sortMixerTracks();
}

void QVArrangement::removeTrack(QVTrack* track)
{
    createMixer();
    // The last remaining track is not removed, so this call can't empty the list.
    if (_tracks->getCount() < 2 || !_tracks->containsObjectIdenticalTo(track))
        return;
    // The mixer and the list both let go of the track below; this reference keeps it alive through
    // both calls.
    KTRef<QVTrack> keep = KTRef<QVTrack>::retain(track);
    _mixer->removeTrack(track->getMixerTrack());
    // The melody keeps its notes: the removal is undoable, and the track
    // gives its notes up when it is released for good.
    _removeTrack(track);
}

// The list primitive followed by the mixer's order. The notifying twin below differs only in the
// notification its primitive posts.
void QVArrangement::resortTrackToIndex(QVTrack* track, int index)
{
    createMixer();
    if (!_tracks->containsObjectIdenticalTo(track))
        return;
    _resortTrackToIndex(track, index);
    sortMixerTracks();
}

void QVArrangement::resortTrackToIndexAndNotify(QVTrack* track, int index)
{
    createMixer();
    if (!_tracks->containsObjectIdenticalTo(track))
        return;
    _resortTrackToIndexAndNotify(track, index);
    sortMixerTracks();
}

// The primitive behind inserting, also reached by name when a removal is undone. It changes the
// list and the track's owner but not the mixer, which the public methods bring into line. A track
// already in the list is ignored.
void QVArrangement::_insertTrackAtIndex(QVTrack* track, int index)
{
    if (!track || _tracks->containsObjectIdenticalTo(track))
        return;
    // The count itself is a valid position and means append, which is what _addTrack passes.
    index = std::clamp(index, 0, _tracks->getCount());
    registerInverseMethodCall("_removeTrack", "v@", track);
    _tracks->insertObjectAtIndex(track, index);
    track->_setArrangement(this);
    didChange(tracksDidChangeKind());
    postNotification("ArrangementDidChangeNotification");
}

void QVArrangement::_addTrack(QVTrack* track) { _insertTrackAtIndex(track, _tracks->getCount()); }

void QVArrangement::_removeTrack(QVTrack* track)
{
    // Read before the removal, because the inverse call puts the track back at exactly this index.
    const int index = _tracks->getIndexOfObjectIdenticalTo(track);
    if (index < 0)
        return;
    KTRef<QVTrack> keep = KTRef<QVTrack>::retain(track);
    registerInverseMethodCall("_insertTrackAtIndex", "v@i", track, index);
    if (_quantizeMasterTrack == track) {
        // Undo brings the track back as the master it was.
        registerInverseMethodCall("_setQuantizeMasterTrack", "v@", track);
        // The pointer is unowned and would otherwise go on naming a track outside the list.
        _quantizeMasterTrack = nullptr;
    }
    track->_setArrangement(nullptr);
    _tracks->removeObjectAtIndex(index);
    didChange(tracksDidChangeKind());
    postNotification("ArrangementDidChangeNotification");
}

void QVArrangement::_setTracks(KTList* tracks)
{
    // A copy, since the other primitives change _tracks in place and the inverse call needs the
    // old order as it was.
    KTRef<KTList> old = KTRef<KTList>::retain(KTList::createWithList(_tracks));
    registerInverseMethodCall("_setTracks", "v@", old.get());
    // The old tracks are detached before the new ones are attached. The other way round, a track
    // in both lists would end up without an arrangement.
    for (int i = 0; i < _tracks->getCount(); ++i)
        trackAt(_tracks, i)->_setArrangement(nullptr);
    // Null means an empty list. The copy keeps later insertions out of the caller's list.
    KTList* list = KTList::createWithList(tracks ? tracks : KTList::getEmptyList());
    KTAssign(_tracks, list);
    for (int i = 0; i < _tracks->getCount(); ++i)
        trackAt(_tracks, i)->_setArrangement(this);
    // The master must be one of the tracks, so it is dropped when the new list lacks it.
    if (_quantizeMasterTrack && !_tracks->containsObjectIdenticalTo(_quantizeMasterTrack))
        _quantizeMasterTrack = nullptr;
    didChange(tracksDidChangeKind());
}

void QVArrangement::_resortTrackToIndex(QVTrack* track, int index)
{
    const int old = _tracks->getIndexOfObjectIdenticalTo(track);
    if (old < 0)
        return;
    // The inverse names the notifying twin, so undo tells the observers even when the move itself
    // was silent.
    registerInverseMethodCall("_resortTrackToIndexAndNotify", "v@i", track, old);
    // No slot is added, so the upper bound is one less than for an insertion: with four tracks an
    // index of 9 becomes 3. The return above ensures at least one track, which keeps the bounds in
    // order.
    _tracks->moveObjectAtIndexToIndex(old, std::clamp(index, 0, _tracks->getCount() - 1));
    didChange(trackOrderDidChangeKind());
}

void QVArrangement::_resortTrackToIndexAndNotify(QVTrack* track, int index)
{
    _resortTrackToIndex(track, index);
    postNotification("ArrangementDidChangeNotification");
}

//==============================================================================
// Queries

KTList* QVArrangement::melodiesOf(bool nonEmptyOnly)
{
    // Tracks without a melody leave no entry, so an index in this list is not a track index. The
    // list is autoreleased: a caller that keeps it must retain it.
    KTList* list = newAutoreleasedList();
    for (int i = 0; i < _tracks->getCount(); ++i) {
        QVMelody* melody = trackAt(_tracks, i)->getMelody();
        if (melody && (!nonEmptyOnly || !melody->isEmpty()))
            list->addObject(melody);
    }
    return list;
}

KTList* QVArrangement::getMelodies() { return melodiesOf(false); }
KTList* QVArrangement::getNonEmptyMelodies() { return melodiesOf(true); }

KTList* QVArrangement::getAllWaveSegments()
{
    KTList* list = newAutoreleasedList();
    KTList* melodies = getNonEmptyMelodies();
    // A segment reached through several melodies is listed once.
    for (int i = 0; i < melodies->getCount(); ++i)
        list->addObjectsFromListIfAbsent(static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->getWaveSegments());
    return list;
}

KTList* QVArrangement::getAllSourceWaves()
{
    KTList* list = newAutoreleasedList();
    // Empty melodies are visited as well, unlike in getAllWaveSegments, so waves of segments they
    // still have are included.
    KTList* melodies = getMelodies();
    for (int i = 0; i < melodies->getCount(); ++i) {
        KTList* segments = static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->getWaveSegments();
        for (int k = 0; segments && k < segments->getCount(); ++k)
            if (QVSourceWave* wave = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(k))->getSourceWave())
                list->addObjectIfAbsent(wave);
    }
    return list;
}

KTList* QVArrangement::getAllSoundFiles()
{
    KTList* list = newAutoreleasedList();
    KTList* waves = getAllSourceWaves();
    for (int i = 0; i < waves->getCount(); ++i)
        if (KTSoundFile* file = static_cast<QVSourceWave*>(waves->getObjectAtIndex(i))->getSoundFile())
            list->addObject(file);
    return list;
}

KTList* QVArrangement::getAllSoundFilePaths()
{
    KTList* list = newAutoreleasedList();
    KTList* waves = getAllSourceWaves();
    for (int i = 0; i < waves->getCount(); ++i)
        if (KTFilePath* path = static_cast<QVSourceWave*>(waves->getObjectAtIndex(i))->getSoundFilePath())
            list->addObject(path);
    return list;
}

double QVArrangement::getArrangementSoundStart(bool clampToZero)
{
    KTList* melodies = getNonEmptyMelodies();
    // A start beyond the expected positions, so that the first melody replaces it; an empty
    // arrangement turns it into 0.
    double start = 1e8;
    for (int i = 0; i < melodies->getCount(); ++i)
        start = std::min(start, static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->getMelodySoundStart());
    if (melodies->getCount() == 0)
        start = 0;
    // The clamp only moves a late start back to 0: 3.5 becomes 0, while -1.2 stays.
    return clampToZero ? std::min(start, 0.0) : start;
}

double QVArrangement::getArrangementSoundEnd()
{
    KTList* melodies = getNonEmptyMelodies();
    // With the start at 0, an empty arrangement still has a range of length 1.
    if (melodies->getCount() == 0)
        return 1.0;
    double end = -1e8;
    for (int i = 0; i < melodies->getCount(); ++i)
        end = std::max(end, static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->getMelodySoundEnd());
    return end;
}

bool QVArrangement::allMelodiesReflectOriginalSourceWave()
{
    KTList* melodies = getNonEmptyMelodies();
    // The loop alone would answer true for an empty arrangement, so that case is settled first.
    if (melodies->getCount() == 0)
        return false;
    for (int i = 0; i < melodies->getCount(); ++i)
        if (!static_cast<QVMelody*>(melodies->getObjectAtIndex(i))->reflectsOriginalSourceWave())
            return false;
    return true;
}

void QVArrangement::dropSegmentsMissingSourceWaves()
{
    QVSourceWavePool::si()->cleanupDroppedFileNames();
    // Gathered before the loop, because removing notes can leave a melody empty, and a later query
    // would then skip its other segments.
    KTRef<KTList> segments = KTRef<KTList>::retain(getAllWaveSegments());
    for (int i = 0; i < segments->getCount(); ++i) {
        auto* segment = static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i));
        if (segment->sourceWaveWasNotFound())
            segment->removeAllNotesFromMelodyIfSourceWaveWasNotFound();
    }
}

//==============================================================================
// Mixer and playback

void QVArrangement::createMixer()
{
    if (_mixer)
        return;
    _mixer = KTNewObject<KTAudioMixer>();
    KTRef<QVArrangementPlayer> player = KTRef<QVArrangementPlayer>::adopt(KTNewObject<QVArrangementPlayer>());
    _mixer->setAudioFilePlayer(player.get());
    _mixer->setSuperobject(this);
    KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
    _mixer->_addAux(aux.get());
    // The time track comes first, then the tracks in list order, the same order that
    // sortMixerTracks sets.
    _mixer->_addTrack(_timeTrack->getMixerTrack());
    for (int i = 0; i < _tracks->getCount(); ++i)
        _mixer->_addTrack(trackAt(_tracks, i)->getMixerTrack());
}

KTAudioMixer* QVArrangement::getMixer()
{
    createMixer();
    return _mixer;
}

void QVArrangement::sortMixerTracks()
{
    // Without a mixer there is nothing to sort: createMixer takes the order from _tracks when it
    // runs.
    if (!_mixer)
        return;
    KTList* order = newAutoreleasedList();
    order->addObject(_timeTrack->getMixerTrack());
    for (int i = 0; i < _tracks->getCount(); ++i)
        order->addObject(trackAt(_tracks, i)->getMixerTrack());
    _mixer->takeTrackOrderOfPlayOfTracks(order);
}

void QVArrangement::initProcess()
{
    for (int i = 0; i < _tracks->getCount(); ++i)
        trackAt(_tracks, i)->initProcess();
    _timeTrack->initProcess();
}

void QVArrangement::updatePlaySegStructs(KTAudioTimeStamp* timeStamp)
{
    for (int i = 0; i < _tracks->getCount(); ++i)
        trackAt(_tracks, i)->updatePlaySegStructs(timeStamp);
    _timeTrack->updatePlaySegStructs(timeStamp);
}

// Only the tracks take part in this step; the time track is included in initProcess and
// updatePlaySegStructs.
void QVArrangement::preparePlaySegStructs(KTAudioTimeStamp* timeStamp)
{
    for (int i = 0; i < _tracks->getCount(); ++i)
        trackAt(_tracks, i)->preparePlaySegStructs(timeStamp);
}

void QVArrangement::setTracksAudible(KTList* tracks)
{
    for (int i = 0; i < _tracks->getCount(); ++i) {
        QVTrack* track = trackAt(_tracks, i);
        // A null list unmutes the tracks, while an empty list mutes them all. The time track's
        // mixer track is not touched.
        track->getMixerTrack()->setIsApplicationMuted(tracks && !tracks->containsObjectIdenticalTo(track));
    }
}

void QVArrangement::connectMidiSendersIfNeeded()
{
    for (int i = _tracks->getCount() - 1; i >= 0; --i)
        trackAt(_tracks, i)->connectMidiSenderIfNeeded();
}

void QVArrangement::disconnectMidiSenders()
{
    for (int i = _tracks->getCount() - 1; i >= 0; --i)
        trackAt(_tracks, i)->disconnectMidiSender();
}

KTList* QVArrangement::getTracksInRecordingState()
{
    KTList* list = newAutoreleasedList();
    for (int i = 0; i < _tracks->getCount(); ++i)
        if (trackAt(_tracks, i)->isInRecordingState())
            list->addObject(trackAt(_tracks, i));
    return list;
}

bool QVArrangement::areTracksInRecordingState() { return getTracksInRecordingState()->getCount() > 0; }

KTList* QVArrangement::getTracksWhichHaveBeenRecorded()
{
    KTList* list = newAutoreleasedList();
    for (int i = 0; i < _tracks->getCount(); ++i)
        if (trackAt(_tracks, i)->getMixerTrack()->didRecord())
            list->addObject(trackAt(_tracks, i));
    return list;
}

bool QVArrangement::hasTracksWhichHaveBeenRecorded() { return getTracksWhichHaveBeenRecorded()->getCount() > 0; }

void QVArrangement::insertRecordedFiles(int quantaSize, bool tempoFromRecording)
{
    // The list is fixed and retained for the loop, so inserting a file can't change which tracks
    // are visited.
    KTRef<KTList> recorded = KTRef<KTList>::retain(getTracksWhichHaveBeenRecorded());
    // Two or more recordings could disagree about the tempo, so it is taken only from a single
    // one.
    const bool tempo = tempoFromRecording && recorded->getCount() < 2;
    for (int i = 0; i < recorded->getCount(); ++i)
        static_cast<QVTrack*>(recorded->getObjectAtIndex(i))->insertRecordedFile(quantaSize, tempo);
}

//==============================================================================
// Changes below and notifications

void QVArrangement::modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind)
{
    // Noted for handleNotification, which tests the flag when the undo manager is about to finish.
    if (changedObject && changedObject == _timeTrack)
        _timeTrackChanged = true;
    if (changedObject && changedObject == _mixer
        && (kind == KTAudioMixer::tracksChangeKind() || kind == KTAudioMixerTrack::titleChangeKind())) {
        KTAudioProcessor* next = _mixer->nextProcessor();
        // Class and message are both matched by name, and the call is made only if the object
        // responds. The mixer is its one argument.
        if (next && next->isKindOfClassWithName(KTSTR("KTBridgeAudioDevice"))) {
            const char* message = kind == KTAudioMixer::tracksChangeKind() ? "documentDidChangeTrackCount" : "documentDidChangeTrackTitle";
            if (next->respondsToSelector(message)) {
                KTMethodInvocation::createWithParameters(next, message, "v@", _mixer)->invoke();
            }
        } else if (kind == KTAudioMixer::tracksChangeKind()) {
            // Without the bridge device, a changed set of tracks can leave a melody sending MIDI
            // to an instrument track that is gone. Such targets are cleared here; a null
            // instrument list clears them all.
            KTList* instrumentTracks = _mixer->getInstrumentTracks();
            KTList* melodies = getMelodies();
            for (int i = 0; i < melodies->getCount(); ++i) {
                auto* melody = static_cast<QVMelody*>(melodies->getObjectAtIndex(i));
                KTObject* target = melody->getMidiSendInstrumentTrack();
                if (target && (!instrumentTracks || !instrumentTracks->containsObjectIdenticalTo(target)))
                    melody->setMidiSendInstrumentTrack(nullptr);
            }
        }
    }
    KTModelObject::modelObjectDidChange(changedObject, kind);
}

void QVArrangement::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (name->isEqualTo(KTSTR("KTUndoManagerWillPerformNotification"))) {
        // An undo run lies between two notifications. The flag is cleared here, set by
        // modelObjectDidChange when a step touches the time track, and tested before the run
        // finishes, so many time track changes lead to a single arrangementTimeScaleChanged call.
        _timeTrackChanged = false;
    } else if (name->isEqualTo(KTSTR("KTUndoManagerWillFinishPerformingNotification"))) {
        if (_timeTrackChanged && notification->getSender() == _undoManager)
            arrangementTimeScaleChanged(0);
    } else if ((name->isEqualTo(KTSTR("ToneScaleTuningDidChangeNotification")) || name->isEqualTo(KTSTR("ToneScaleKeyStepsDidChangeNotification"))
                   || name->isEqualTo(KTSTR("ToneScaleNameDidChangeNotification")))
        && notification->getSender() == _toneScale) {
        // Three kinds of scale change become one notification, posted only for this arrangement's
        // own scale.
        postNotification("ArrangementToneScaleDidChangeNotification");
    }
    KTModelObject::handleNotification(notification);
}

//==============================================================================
// By-name invocation

namespace {
// An adapter for a method with two arguments. They count from 1, the track first and then the
// index, as in the v@i signature; the 0 returned stands for a void result.
intptr_t invokeInsertTrackAtIndex(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<QVArrangement*>(self)->_insertTrackAtIndex(
        KTGetTypedArgument<QVTrack*>("QVTrack *", 1, arguments), KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
intptr_t invokeResortTrackToIndex(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<QVArrangement*>(self)->_resortTrackToIndex(
        KTGetTypedArgument<QVTrack*>("QVTrack *", 1, arguments), KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
intptr_t invokeResortTrackToIndexAndNotify(KTObject* self, KTStorage* arguments, const char*)
{
    static_cast<QVArrangement*>(self)->_resortTrackToIndexAndNotify(
        KTGetTypedArgument<QVTrack*>("QVTrack *", 1, arguments), KTGetTypedArgument<int>("int", 2, arguments));
    return 0;
}
} // namespace

// These strings are the names that registerInverseMethodCall uses, such as _removeTrack or
// _insertTrackAtIndex. Renaming a primitive means changing both places, or its undo step no longer
// finds it. Methods with one argument use the setter macro; those with two go through the adapters
// above.
KT_IMPLEMENT_METHOD_TABLE(QVArrangement, KTModelObject,
    KT_HIDDEN_SETTER(QVArrangement, "_addTrack", "QVTrack *", _addTrack),
    KT_HIDDEN_METHOD("_insertTrackAtIndex", &invokeInsertTrackAtIndex),
    KT_HIDDEN_METHOD("_resortTrackToIndex", &invokeResortTrackToIndex),
    KT_HIDDEN_METHOD("_resortTrackToIndexAndNotify", &invokeResortTrackToIndexAndNotify),
    KT_HIDDEN_SETTER(QVArrangement, "_removeTrack", "QVTrack *", _removeTrack),
    KT_HIDDEN_SETTER(QVArrangement, "_setTracks", "KTList *", _setTracks),
    KT_HIDDEN_SETTER(QVArrangement, "_setQuantizeMasterTrack", "QVTrack *", _setQuantizeMasterTrack),
    KT_HIDDEN_SETTER(QVArrangement, "_setArrCurrentPos", "double", _setArrCurrentPos),
    KT_HIDDEN_SETTER(QVArrangement, "_setArrPlayTempo", "double", _setArrPlayTempo),
    KT_HIDDEN_SETTER(QVArrangement, "_setArrPortamentoTime", "float", _setArrPortamentoTime),
    KT_HIDDEN_SETTER(QVArrangement, "_setArrPitch", "float", _setArrPitch),
    KT_HIDDEN_SETTER(QVArrangement, "_setArrFormant", "float", _setArrFormant),
    KT_HIDDEN_SETTER(QVArrangement, "_setArrPlayRangeStartPos", "double", _setArrPlayRangeStartPos),
    KT_HIDDEN_SETTER(QVArrangement, "_setArrPlayRangeEndPos", "double", _setArrPlayRangeEndPos),
    KT_HIDDEN_SETTER(QVArrangement, "_setArrLoopMode", "bool", _setArrLoopMode),
    KT_HIDDEN_SETTER(QVArrangement, "_setArrPlayRangeStartQuanta", "int", _setArrPlayRangeStartQuanta),
    KT_HIDDEN_SETTER(QVArrangement, "_setArrPlayRangeEndQuanta", "int", _setArrPlayRangeEndQuanta),
    KT_HIDDEN_SETTER(QVArrangement, "_setSoundStartTime", "double", _setSoundStartTime),
    KT_HIDDEN_SETTER(QVArrangement, "_setSoundEndTime", "double", _setSoundEndTime))
