// QVTrack: melody, mixer channel, play chain, MIDI sending and the archive.
#include "Common/Model/Arrangement/QVTrack.h"

#include "Common/Model/Analysis/QVScorePositions.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVMelodyMidiSender.h"
#include "Common/Model/Arrangement/QVProgressPanelHost.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiComponent.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Mixer/KTReWireAudioProcessor.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTThread.h"

// Connects a melody to its sound: the play structures of the melody's wave segments form a singly
// linked chain, and the processor that walks it feeds the track's mixer channel. Edits to the
// chain hand its head to the processor, and a structure taken out is cut loose only after the
// running audio cycle has ended. The setters with a leading underscore exchange one pointer,
// register the inverse call for undo and report the change, while their public counterparts add
// the wiring around them. Loading takes two steps: initWithCoder reads the raw objects, and
// awakeAfterUsingCoder checks the melody and connects everything.
static void setUpTrack(KTClassDescription* description) { description->setVersion(QVTrack::kClassVersion); }
KT_IMPLEMENT_CLASS_WITH_SETUP(QVTrack, KTModelObject, setUpTrack)

KTModelObjectChangeKind* QVTrack::mixerTrackWasExchangedKind()
{
    // Made once and then shared, because receivers tell kinds apart by pointer, as
    // modelObjectDidChange does.
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("mixerTrackWasExchangedKind"));
    return kind;
}

KTModelObjectChangeKind* QVTrack::melodyWasExchangedKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("melodyWasExchangedKind"));
    return kind;
}

// Reported when a segment is linked or unlinked; clearPlayChain empties the chain without
// reporting it.
KTModelObjectChangeKind* QVTrack::playChainDidChangeKind()
{
    static KTModelObjectChangeKind* const kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("playChainDidChangeKind"));
    return kind;
}

//==============================================================================
// Life cycle

void QVTrack::initObject()
{
    KTModelObject::initObject();
    // The processor exists before any mixer track or arrangement is set, so both setters can wire
    // it at once.
    _processor = KTNewObject<QVHarmovaProcessor>();
    _chainedWaveSegments = KTNewObject<KTList>();
}

// The order matters: the mixer track and the MIDI sender let go first, then the processor stops,
// and the chain is cleared while the processor is still there to be given the empty head. The
// melody follows last because its notes and segments may still be in the chain until then.
void QVTrack::releaseObjects()
{
    if (_mixerTrack) {
        _mixerTrack->unregisterObserverForChangeNotifications(this);
        _mixerTrack->setOutProcessor(nullptr);
    }
    if (_midiSender)
        disconnectMidiSender();
    if (_processor && _processor->isRunning())
        _processor->stop();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    clearPlayChain();
    // A track released for good (not kept by an undo step any more) gives its
    // notes up, which breaks the melody - note - segment cycle.
    if (_melody && _melody->getTrack() == this) {
        // Only a melody that still names this track as its owner is emptied; one that has moved to
        // another track keeps its notes.
        _melody->_setTrack(nullptr);
        _melody->disposeNotes();
    }
    KTReleaseAndClear(_melody);
    KTReleaseAndClear(_processor);
    KTReleaseAndClear(_mixerTrack);
    KTReleaseAndClear(_chainedWaveSegments);
    // Only cleared, not released: the pointer was stored from the coder without a retain.
    _decodedMelody = nullptr;
    KTModelObject::releaseObjects();
}

KTModelObject* QVTrack::getSuperobject() { return _arrangement; }

KTList* QVTrack::getSubobjects()
{
    // Autoreleased, so a caller that wants to keep the list must retain it. The mixer track is not
    // listed as a subobject.
    KTList* list = static_cast<KTList*>(KTNewObject<KTList>()->autorelease());
    if (_melody)
        list->addObject(_melody);
    return list;
}

//==============================================================================
// Structure and naming

void QVTrack::_setArrangement(QVArrangement* arrangement)
{
    // The processor reads the record live: it loses the old one before the
    // arrangement that holds it may go.
    if (_processor)
        _processor->setPlayInfo(nullptr);
    // A plain back pointer without a retain, since the arrangement holds its tracks and a retain
    // here would close a cycle.
    _arrangement = arrangement;
    if (_processor && _arrangement)
        _processor->setPlayInfo(_arrangement->getPlayInfo());
}

static KTString* defaultTrackName(int number)
{
    return KTString::createWithFormatString(KTLocale::getUserLocalizedCString("Track %d", "Arrangement"), number);
}

KTString* QVTrack::getTrackName()
{
    if (_melody && _melody->getMelodyName())
        return _melody->getMelodyName();
    // Track numbers count from 0 and names from 1: the track at index 2 is "Track 3". Without an
    // arrangement the name is "Track 1".
    return defaultTrackName(_arrangement ? getTrackNumber() + 1 : 1);
}

void QVTrack::setTrackName(KTString* name)
{
    // The name lives in the melody, so without a melody the call changes nothing.
    if (_melody)
        _melody->setMelodyName(name);
}

int QVTrack::getTrackNumber()
{
    if (!_arrangement)
        return 0;
    // A negative index, from a list that does not hold this track, becomes 0.
    return std::max(0, _arrangement->getTracks()->getIndexOfObjectIdenticalTo(this));
}

void QVTrack::setTrackNumber(int index)
{
    if (_arrangement)
        _arrangement->resortTrackToIndex(this, index);
}

QVMelody* QVTrack::getMelodyIfDetectedOrEmpty()
{
    // Answers none for a melody that has content but no detected notes yet, so callers can tell it
    // from an empty one.
    return _melody && (_melody->hasDetectedNotes() || _melody->isEmpty()) ? _melody : nullptr;
}

// Precondition: the track has no melody yet, or is given the one it already has, which returns
// without an undo entry or a notification.
void QVTrack::setMelody(QVMelody* melody)
{
    if (melody == _melody)
        return;
    if (_melody)
        KTExitOnError("Removing a living melody from a track not implemented!");
    _setMelody(melody);
    if (!melody)
        return;
    // Called after _setMelody, when the melody's back pointer already leads to this track.
    melody->trackDidChange();
    if (!_mixerTrack)
        return;
    // Only ever switches to stereo; a mono melody leaves the channel format as it is.
    if (melodyIsStereo())
        _mixerTrack->setChannelFormat(KTAudioChannelFormatStereo);
    _mixerTrack->setTitle(getTrackName());
}

void QVTrack::_setMelody(QVMelody* melody)
{
    // Registered while _melody still holds the old value, which becomes the argument of the undo
    // call. Undo runs this same method, which registers the opposite call for redo.
    registerInverseMethodCall("_setMelody", "v@", _melody);
    // The old melody loses its back pointer before the assignment may drop the last reference to
    // it. One that already belongs to another track is left alone.
    if (_melody && _melody->getTrack() == this)
        _melody->_setTrack(nullptr);
    KTAssign(_melody, melody);
    if (_melody)
        _melody->_setTrack(this);
    didChange(melodyWasExchangedKind());
}

void QVTrack::createEmptyMelody()
{
    // The adopted reference ends with this scope; the track keeps the melody through its own
    // reference taken in _setMelody.
    KTRef<QVMelody> melody = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    melody->initEmptyWithName(defaultTrackName(_arrangement ? getTrackNumber() + 1 : 1));
    setMelody(melody.get());
}

void QVTrack::clearPlayChain()
{
    // With neither a head nor chained segments there is nothing to publish, so the wait for the
    // audio thread is saved.
    if (!_firstPlaySegment && (!_chainedWaveSegments || _chainedWaveSegments->getCount() == 0))
        return;
    // The empty head is published first, then the running cycle is waited for, and only then are
    // the links cut. Cutting them earlier would end a walk that is still under way in the middle
    // of the chain.
    _firstPlaySegment = nullptr;
    playChainDidChange();
    waitUntilOutsideProcessing();
    for (int i = 0; _chainedWaveSegments && i < _chainedWaveSegments->getCount(); ++i)
        static_cast<QVWaveSegment*>(_chainedWaveSegments->getObjectAtIndex(i))->playStruct()->next = nullptr;
    // Emptied last, because this list is what keeps the structures alive during the steps above.
    if (_chainedWaveSegments)
        _chainedWaveSegments->removeAllObjects();
}

void QVTrack::disposeMelody()
{
    // The chain goes first so that no structure is still played while its notes are given up. The
    // melody and the mixer track objects themselves stay with the track.
    clearPlayChain();
    if (_melody)
        _melody->disposeNotes();
    if (_mixerTrack)
        _mixerTrack->unregisterObserverForChangeNotifications(this);
}

void QVTrack::arrangementTimeScaleChanged(int state)
{
    if (_melody)
        _melody->arrangementTimeScaleChanged(state);
}

bool QVTrack::melodyIsStereo()
{
    // The base segment's source wave decides for the whole melody; if any link is absent the
    // answer is false.
    QVWaveSegment* base = _melody ? _melody->baseWaveSegment() : nullptr;
    return base && base->getSourceWave() && base->getSourceWave()->isStereo();
}

//==============================================================================
// Mixer channel

KTAudioMixerTrack* QVTrack::getMixerTrack()
{
    // Made on first request through the full setter, so even a query can register an undo step and
    // report an exchange.
    if (!_mixerTrack) {
        KTRef<KTAudioMixerTrack> mixerTrack = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
        setMixerTrack(mixerTrack.get());
    }
    return _mixerTrack;
}

void QVTrack::setMixerTrack(KTAudioMixerTrack* mixerTrack)
{
    // The processor feeds one mixer track at a time: the old one gives it up, and stops reporting
    // to this track, before the new one takes it.
    if (_mixerTrack) {
        _mixerTrack->setOutProcessor(nullptr);
        _mixerTrack->unregisterObserverForChangeNotifications(this);
    }
    _setMixerTrack(mixerTrack);
    if (_mixerTrack) {
        // The format is set before this track observes the mixer track, so this change does not
        // come back to modelObjectDidChange.
        if (melodyIsStereo())
            _mixerTrack->setChannelFormat(KTAudioChannelFormatStereo);
        _mixerTrack->registerObserverForChangeNotifications(this);
        // A title notification from this call does no harm, since the title equals getTrackName
        // and modelObjectDidChange then leaves the melody alone.
        _mixerTrack->setTitle(getTrackName());
        if (_processor)
            _mixerTrack->setOutProcessor(_processor);
    }
}

void QVTrack::_setMixerTrack(KTAudioMixerTrack* mixerTrack)
{
    registerInverseMethodCall("_setMixerTrack", "v@", _mixerTrack);
    KTAssign(_mixerTrack, mixerTrack);
    didChange(mixerTrackWasExchangedKind());
}

// Reads the member directly and so never makes a mixer track, unlike the state methods below,
// which go through getMixerTrack.
bool QVTrack::isStereo() { return _mixerTrack && _mixerTrack->getChannelFormat() == KTAudioChannelFormatStereo; }
bool QVTrack::isInRecordingState() { return getMixerTrack()->isRecording(); }
bool QVTrack::isInSoloState() { return getMixerTrack()->isSolo(); }
bool QVTrack::isInMutedState() { return getMixerTrack()->isMuted(); }
void QVTrack::setRecordingState(bool flag) { getMixerTrack()->setIsRecording(flag); }
void QVTrack::setSoloState(bool flag) { getMixerTrack()->setIsSolo(flag); }
void QVTrack::setMutedState(bool flag) { getMixerTrack()->setIsMuted(flag); }
KTFilePath* QVTrack::getRecordedFilePath() { return getMixerTrack()->getRecordingFilePath(); }

void QVTrack::modelObjectDidChange(KTModelObject* changedObject, KTModelObjectChangeKind* kind)
{
    if (changedObject && changedObject == _mixerTrack) {
        // The segments hold state that depends on the channel format, so each one in the melody is
        // updated when it changes.
        if (kind == KTAudioMixerTrack::channelFormatChangeKind()) {
            KTList* segments = _melody ? _melody->getWaveSegments() : nullptr;
            for (int i = 0; segments && i < segments->getCount(); ++i)
                static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i))->updateStereo();
        } else if (kind == KTAudioMixerTrack::titleChangeKind() && _melody) {
            KTString* title = _mixerTrack->getTitle();
            // Only a title that differs from the current name is a rename. If a nameless melody on
            // the third track gets the title "Track 3", it stays nameless instead of taking the
            // default as its own name.
            if (title && !title->isEqualTo(getTrackName()))
                _melody->setMelodyName(title);
        }
    }
    KTModelObject::modelObjectDidChange(changedObject, kind);
}

//==============================================================================
// Playback

void QVTrack::initProcess()
{
    // Without a mixer track nothing pulls from the processor, so it is not prepared.
    if (_mixerTrack && _processor)
        _processor->initProcess();
}

// Silence is expressed as a null stamp, which the callers hand on to the play structures. While
// the mixer track has either of its recording-output flags set, mute and solo are not applied and
// the stamp passes through.
KTAudioTimeStamp* QVTrack::getAudibleStamp(KTAudioTimeStamp* timeStamp) const
{
    // A muted track, or one that another's solo silences, plays nothing.
    if (_mixerTrack && !_mixerTrack->isRecordingOutput() && !_mixerTrack->isRecordingOutputEnabled()) {
        if (_mixerTrack->isMuted() || _mixerTrack->isApplicationMuted())
            return nullptr;
        KTAudioMixer* mixer = _mixerTrack->getMixer();
        // With one track soloed, that track keeps its stamp and the tracks without solo get none;
        // with no solo at all this test silences nobody.
        if (mixer && mixer->isAnyTrackSolo() && !_mixerTrack->isSolo())
            return nullptr;
    }
    return timeStamp;
}

void QVTrack::updatePlaySegStructs(KTAudioTimeStamp* timeStamp)
{
    // Decided once per pass, so all structures in the chain see the same mute and solo state.
    KTAudioTimeStamp* stamp = getAudibleStamp(timeStamp);
    for (QVPlaySegStruct* s = _firstPlaySegment; s; s = s->next)
        s->updatePrepareForPlay(stamp);
}

void QVTrack::preparePlaySegStructs(KTAudioTimeStamp* timeStamp)
{
    KTAudioTimeStamp* stamp = getAudibleStamp(timeStamp);
    for (QVPlaySegStruct* s = _firstPlaySegment; s; s = s->next)
        s->prepareForPlayIfNeeded(stamp);
}

void QVTrack::setTimeManagerTo(KTAudioTimeManager* timeManager)
{
    for (QVPlaySegStruct* s = _firstPlaySegment; s; s = s->next)
        s->setTimeManager(timeManager);
}

void QVTrack::resetRunningState()
{
    for (QVPlaySegStruct* s = _firstPlaySegment; s; s = s->next)
        s->started.store(false);
}

void QVTrack::checkPlaySegmentsForLoopMode()
{
    for (QVPlaySegStruct* s = _firstPlaySegment; s; s = s->next)
        s->checkForLoopMode();
}

// Compares pointers only and never reads through playStruct. The cost grows with the length of the
// chain.
bool QVTrack::isChained(QVPlaySegStruct* playStruct) const
{
    for (QVPlaySegStruct* s = _firstPlaySegment; s; s = s->next)
        if (s == playStruct)
            return true;
    return false;
}

// Hands the current head to the processor. It must follow each edit of the chain, and before a
// removal's wait, or the next cycle would start from the old head.
void QVTrack::playChainDidChange()
{
    if (_processor)
        _processor->setFirstPlaySegment(_firstPlaySegment);
}

// Answers false and changes nothing for a null segment or one that is already chained; linking a
// structure twice would bend the chain into a loop.
bool QVTrack::linkWaveSegment(QVWaveSegment* waveSegment)
{
    QVPlaySegStruct* playStruct = waveSegment ? waveSegment->playStruct() : nullptr;
    if (!playStruct || isChained(playStruct))
        return false;
    if (!_firstPlaySegment) {
        playStruct->next = nullptr;
        _firstPlaySegment = playStruct;
    } else {
        // New structures go in right behind the head: linking C into A, B gives A, C, B. C's own
        // link is filled before A points to it, so that a walk arriving at C finds its way on to
        // B.
        playStruct->next = _firstPlaySegment->next;
        _firstPlaySegment->next = playStruct;
    }
    // The chain keeps its segments (and so their structures) alive while the
    // audio thread may walk it.
    _chainedWaveSegments->addObject(waveSegment);
    playChainDidChange();
    didChange(playChainDidChangeKind());
    return true;
}

bool QVTrack::unlinkWaveSegment(QVWaveSegment* waveSegment)
{
    // Compared by identity first: a segment that is not chained may already
    // be gone.
    if (!waveSegment || !_chainedWaveSegments->containsObjectIdenticalTo(waveSegment))
        return false;
    QVPlaySegStruct* playStruct = waveSegment->playStruct();
    if (!playStruct || !isChained(playStruct))
        return false;
    if (_firstPlaySegment == playStruct) {
        _firstPlaySegment = playStruct->next;
    } else {
        QVPlaySegStruct* s = _firstPlaySegment;
        // Needs no test for the end of the chain, because isChained has just found the structure
        // and it is not the head.
        while (s->next != playStruct)
            s = s->next;
        // Taking C out of A, C, B makes A point to B. C still points to B until the wait is over,
        // so a walk standing on C can finish.
        s->next = playStruct->next;
    }
    playChainDidChange();
    // The processor has the new head; the structure leaves the chain only
    // after a processing cycle that may still be inside it has ended.
    waitUntilOutsideProcessing();
    playStruct->next = nullptr;
    // The list may hold the last reference; this one keeps the segment alive until the change has
    // been reported.
    KTRef<QVWaveSegment> keep = KTRef<QVWaveSegment>::retain(waveSegment);
    _chainedWaveSegments->removeObjectIdenticalTo(waveSegment);
    didChange(playChainDidChangeKind());
    return true;
}

// Spins, yielding, until the audio cycle has ended. Call it after the new head or link is in
// place: a cycle that starts later then cannot reach what was removed. If no time manager exists
// it returns at once and does not make one.
void QVTrack::waitUntilOutsideProcessing()
{
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager())
        while (manager->isProcessing())
            KTThread::yieldToOtherThread();
}

void QVTrack::_addWaveSegmentToPlayChain(QVWaveSegment* waveSegment)
{
    // A structure already in the chain stays where it is, and no inverse is
    // registered: undoing this call must not take out a segment that the
    // chain held before it.
    QVPlaySegStruct* playStruct = waveSegment ? waveSegment->playStruct() : nullptr;
    if (!playStruct || isChained(playStruct))
        return;
    // Adding and removing name each other as inverse, so undoing one registers the step that
    // redoes it.
    registerInverseMethodCall("_removeWaveSegmentFromPlayChain", "v@", waveSegment);
    linkWaveSegment(waveSegment);
}

void QVTrack::_removeWaveSegmentFromPlayChain(QVWaveSegment* waveSegment)
{
    registerInverseMethodCall("_addWaveSegmentToPlayChain", "v@", waveSegment);
    unlinkWaveSegment(waveSegment);
}

// Segments that join or leave the melody are linked directly, without an undo entry of their own.
void QVTrack::waveSegmentJoinedMelody(QVWaveSegment* waveSegment) { linkWaveSegment(waveSegment); }
void QVTrack::waveSegmentLeftMelody(QVWaveSegment* waveSegment) { unlinkWaveSegment(waveSegment); }

void QVTrack::addAllWaveSegmentsOfMelody()
{
    if (!_melody)
        return;
    // A melody read from an archive knows its segments only through its
    // notes: its segment list is made from them first, without the notes
    // that a segment still lists but the melody no longer holds.
    _melody->dropSegmentNotesNotInMelody();
    _melody->addWaveSegment(nullptr);
    // A retained copy, so the loop does not depend on the melody's own list staying unchanged.
    KTRef<KTList> segments = KTRef<KTList>::retain(KTList::createWithList(_melody->getWaveSegments()));
    // Segments already chained are skipped, so a second call adds nothing twice.
    for (int i = 0; i < segments->getCount(); ++i)
        _addWaveSegmentToPlayChain(static_cast<QVWaveSegment*>(segments->getObjectAtIndex(i)));
    // A melody read from a file of an earlier version may lack its score
    // positions; on the arrangement's time track they can be found.
    if (QVTimeTrack* timeTrack = _melody->getTimeTrack())
        QVDetection_findMissingScoreNotePositions(_melody->melodyNotes(), timeTrack);
}

//==============================================================================
// MIDI sending

void QVTrack::connectMidiSenderIfNeeded()
{
    if (_melody && _melody->shouldSendMidi())
        connectMidiSender();
    else
        disconnectMidiSender();
}

// Tries the melody's settings in a fixed order: the port identifier, the instrument track's input
// queue, then the ReWire queue. A setting whose target cannot be found falls through to the next,
// and none at the end leaves the choice to the caller.
KTMidiComponent* QVTrack::getDestinationForMelodySettings(QVMelody* melody)
{
    if (!melody)
        return nullptr;
    if (KTString* identifier = melody->getMidiSendPortIdentifier())
        if (KTMidiPort* port = KTMidiPort::getDestinationWithIdentifier(identifier))
            return port;
    KTObject* instrumentTrack = melody->getMidiSendInstrumentTrack();
    if (instrumentTrack && instrumentTrack->isKindOfClassWithName(KTSTR("KTAudioMixerTrack")))
        if (KTMidiQueue* queue = static_cast<KTAudioMixerTrack*>(instrumentTrack)->getInstrumentMidiInQueue())
            return queue;
    if (KTString* identifier = melody->getMidiSendReWireIdentifier())
        if (KTMidiQueue* queue = KTReWireAudioProcessor::getReWireMidiInQueueForIdentifier(identifier))
            return queue;
    return nullptr;
}

void QVTrack::connectMidiSender()
{
    // An existing sender is kept as it is, so changed port settings take effect only after
    // disconnectMidiSender.
    if (_midiSender || !_melody)
        return;
    _midiSender = KTNewObject<QVMelodyMidiSender>();
    KTMidiComponent* destination = getDestinationForMelodySettings(_melody);
    if (!destination) {
        KTList* defaults = KTMidiPort::getDefaultDestinations();
        if (!defaults || defaults->getCount() == 0)
            return;
        auto* port = static_cast<KTMidiPort*>(defaults->getFirstObject());
        // The default port is written into the melody's settings, so the next lookup finds it by
        // its identifier.
        _melody->setMidiSendPortIdentifier(port->getIdentifier());
        destination = port;
    }
    _midiSender->setMelody(_melody);
    KTMidiConnection::connect(_midiSender, destination);
}

void QVTrack::disconnectMidiSender()
{
    if (!_midiSender)
        return;
    // The sender is silenced first and the running cycle waited for, so no new note can follow the
    // notes-off message. That message needs the connection, which is therefore cut only
    // afterwards.
    _midiSender->setActive(false);
    if (KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager())
        while (manager->isProcessing())
            KTThread::yieldToOtherThread();
    _midiSender->sendAllNotesOff();
    _midiSender->disconnect();
    _midiSender->setMelody(nullptr);
    KTReleaseAndClear(_midiSender);
}

//==============================================================================
// Recording

void QVTrack::insertRecordedFile(int quantaSize, bool tempoFromRecording)
{
    if (!_mixerTrack || !_melody)
        return;
    const double tempoFactor = _arrangement ? _arrangement->getArrangementPlayTempo() : 1.0;
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // The stamps are read once and held, so all files of this call are placed against the same
    // start.
    KTRef<KTAudioTimeStamp> first = KTRef<KTAudioTimeStamp>::retain(manager ? manager->getFirstTimeStamp() : nullptr);
    KTRef<KTAudioTimeStamp> firstRecording = KTRef<KTAudioTimeStamp>::retain(manager ? manager->getFirstRecordingTimeStamp() : nullptr);
    // Takes files until the mixer track has no more. A file that cannot be placed is passed over
    // and the rest still go in.
    while (KTSoundFile* file = _mixerTrack->getNextRecordedSoundFile())
        insertRecordedSoundFile(file, first.get(), firstRecording.get(), tempoFactor, quantaSize, tempoFromRecording);
}

bool QVTrack::insertRecordedSoundFile(KTSoundFile* file, KTAudioTimeStamp* firstStamp, KTAudioTimeStamp* firstRecordingStamp,
    double tempoFactor, int quantaSize, bool tempoFromRecording)
{
    if (!file || !_melody)
        return false;
    KTDictionary* info = file->getUserInfo();
    // The stamp stored with the file says when it was recorded; without one the file cannot be
    // placed.
    KTAudioTimeStamp* stamp = info ? KTCast<KTAudioTimeStamp>(info->getObjectForKey(KTSTR("recordingTime"))) : nullptr;
    if (!stamp)
        return false;
    bool haveTime = true;
    double t = 0;
    // The position comes from the first usable source: song time, then a beat converted by the
    // time track, then system time measured from the first stamp.
    if (stamp->isSongTimeValid()) {
        t = stamp->getSongTime();
    } else if (stamp->isBeatValid() && _arrangement) {
        t = _arrangement->getTimeTrack()->getSongTimeForBeat(stamp->getBeat());
    } else if (stamp->isSystemTimeValid() && firstStamp && firstStamp->isSystemTimeValid() && firstStamp->isSongTimeValid()) {
        if (!firstRecordingStamp || !firstRecordingStamp->isSystemTimeValid())
            KTLog("Recoding system time is not available. Inserting the sound file will ignore latencies.");
        // Elapsed system time is scaled to song time: a start at song time 10, 4 seconds earlier,
        // with a factor of 0.5 gives 10 + 4 * 0.5 = 12.
        t = firstStamp->getSongTime() + (stamp->getSystemTime() - firstStamp->getSystemTime()) * tempoFactor;
    } else {
        haveTime = false;
    }
    double length = file->getDuration();
    double headCut = 0;
    KTAudioMixer* mixer = _mixerTrack ? _mixerTrack->getMixer() : nullptr;
    // Trims the recording to the punch range. A file at 8 lasting 10 with a range of 10 to 15 is
    // first shortened to 7, then loses 2 at the head, which leaves position 10, length 5 and
    // headCut 2.
    if (haveTime && mixer && mixer->hasValidPunchRange()) {
        KTAudioTimeStamp* punchOut = mixer->getPunchOutTimeStamp();
        if (punchOut && t + length > punchOut->getSongTime())
            length = punchOut->getSongTime() - t;
        KTAudioTimeStamp* punchIn = mixer->getPunchInTimeStamp();
        if (punchIn && punchIn->getSongTime() > t) {
            headCut = punchIn->getSongTime() - t;
            t = punchIn->getSongTime();
            length -= headCut;
        }
    }
    if (!haveTime) {
        KTLog("Cannot insert audio file. No recording time stamp available.");
        return false;
    }
    // Written as a negation so that NaN is refused too. A recording wholly outside the punch range
    // ends here with a zero or negative length.
    if (!(length > 0) || !file->getFilePath())
        return false;
    // The detection of the file may take a while: the shared panel says so.
    QVProgressPanelHost* panel = QVProgressPanelHost::getHost();
    if (panel) {
        KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
        const bool transferred = manager && manager->getClientMode() == 2;
        panel->openProgressPanel(KTLocale::getUserLocalizedCString("Detecting", "Arrangement"),
            KTLocale::getUserLocalizedCString(transferred ? "Detecting Transferred File" : "Detecting Recorded File", "Arrangement"), 0, false);
    }
    // Closes the panel on any way out of the method, an exception included. The destructor runs
    // after the return expression is evaluated, so the panel stays open during the insertion.
    struct PanelCloser {
        QVProgressPanelHost* panel;
        ~PanelCloser()
        {
            if (panel)
                panel->closeProgressPanel(1.0);
        }
    } closer{panel};
    return _melody->insertRecordedSoundAtPathAtPosition(file->getFilePath(), t, length, headCut, quantaSize, tempoFromRecording) != nullptr;
}

//==============================================================================
// Archive

void QVTrack::encodeWithCoder(KTCoder* coder)
{
    // The order and number of values are the archive format. A change here needs a new class
    // version and a matching branch in initWithCoder.
    KTModelObject::encodeWithCoder(coder);
    coder->encodeObjectReference(_arrangement);
    coder->encodeObject(_melody);
    coder->encodeObject(_mixerTrack);
}

void QVTrack::initWithCoder(KTCoder* coder)
{
    KTModelObject::initWithCoder(coder);
    _decodedVersion = coder->getVersionForClassname(KTSTR("QVTrack"));
    KTReleaseAndClear(_melody);
    // Observation ends before the old mixer track is released, in case the track already had one.
    if (_mixerTrack)
        _mixerTrack->unregisterObserverForChangeNotifications(this);
    KTReleaseAndClear(_mixerTrack);
    KTObject* arrangement = coder->decodeObject();
    // Only an arrangement may own a track: any other object of a damaged
    // archive could close a cycle in the model tree.
    _arrangement = arrangement && arrangement->isKindOfClassWithName(KTSTR("QVArrangement")) ? static_cast<QVArrangement*>(arrangement) : nullptr;
    // Kept untyped and without a retain until awakeAfterUsingCoder, because old versions store a
    // list here instead of a melody.
    _decodedMelody = coder->decodeObject();
    // Versions up to 2 hold an integer here; it is read and dropped so that the following reads
    // stay in step. Version 3 has neither this integer nor a mixer track.
    if (_decodedVersion <= 2)
        coder->decodeInt();
    KTObject* mixerTrack = _decodedVersion >= 4 ? coder->decodeObject() : nullptr;
    if (mixerTrack && mixerTrack->isKindOfClassWithName(KTSTR("KTAudioMixerTrack"))) {
        KTAssign(_mixerTrack, static_cast<KTAudioMixerTrack*>(mixerTrack));
        _mixerTrack->registerObserverForChangeNotifications(this);
    }
}

void QVTrack::awakeAfterUsingCoder(KTCoder* coder)
{
    KTModelObject::awakeAfterUsingCoder(coder);
    KTObject* decoded = _decodedMelody;
    _decodedMelody = nullptr;
    // The oldest archives kept a list of melodies, of which the first plays.
    if (_decodedVersion <= 1 && decoded && decoded->isKindOfClassWithName(KTSTR("KTList")))
        decoded = static_cast<KTList*>(decoded)->getCount() > 0 ? static_cast<KTList*>(decoded)->getObjectAtIndex(0) : nullptr;
    // An object of any other class is ignored, and the track then gets an empty melody below.
    if (decoded && decoded->isKindOfClassWithName(KTSTR("QVMelody"))) {
        KTAssign(_melody, static_cast<QVMelody*>(decoded));
        _melody->_setTrack(this);
    }
    // Done before the title is set, since getTrackName asks the melody first.
    if (!_melody)
        createEmptyMelody();
    if (_mixerTrack) {
        // The observer was already registered in initWithCoder, so only the processor and the
        // title are still to be connected.
        _mixerTrack->setOutProcessor(_processor);
        _mixerTrack->setTitle(getTrackName());
    }
    // Decoding stored only the pointer; setting it again hands the arrangement's play settings to
    // the processor.
    if (_arrangement)
        _setArrangement(_arrangement);
}

//==============================================================================
// By-name invocation

KT_IMPLEMENT_METHOD_TABLE(QVTrack, KTModelObject,
    KT_HIDDEN_SETTER(QVTrack, "_setArrangement", "QVArrangement *", _setArrangement),
    KT_HIDDEN_SETTER(QVTrack, "_setMixerTrack", "KTAudioMixerTrack *", _setMixerTrack),
    KT_HIDDEN_SETTER(QVTrack, "_setMelody", "QVMelody *", _setMelody),
    KT_HIDDEN_SETTER(QVTrack, "_addWaveSegmentToPlayChain", "QVWaveSegment *", _addWaveSegmentToPlayChain),
    KT_HIDDEN_SETTER(QVTrack, "_removeWaveSegmentFromPlayChain", "QVWaveSegment *", _removeWaveSegmentFromPlayChain))

