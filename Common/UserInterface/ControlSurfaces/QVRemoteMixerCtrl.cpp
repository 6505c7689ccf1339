// The control-surface base: binding to the mixer and the transport, the
// caches of what was sent, display texts, timers and the archive.
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerCtrl.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Version 2 is the archive format that also holds the system channel. The same number is written
// in encodeWithCoder and tested in initWithCoder, so the three places have to change together.
void setUpRemoteMixer(KTClassDescription* description) { description->setVersion(2); }

// Both pointers are shared by all surfaces in the process. Deadlines and the wait at termination
// go through them, so replacing them changes the timing of every surface at once.
QVRemoteMixerCtrl::NowFunction gNow = &KTSystemTime;
QVRemoteMixerCtrl::SleepFunction gSleep = &KTThread::sleepCurrentThread;

// Placeholder for a slot without an action. It is stored in the list like a real name, so a list
// position stays equal to the slot index, and sendUserAssignableActionAtIndex tests for it before
// dispatching.
KTString* noActionName() { return KTSTR("QVNoUserActionAssigned"); }

// Names that observeTransport registers and unregisters. handleNotification compares the same
// literals again, so a name added here also needs a branch there, or it falls through to the base
// class. The spelling is part of the name and must match on both sides.
const char* const kTransportNotifications[] = {
    "KTAudioTimeManagerDidStartPlayingNotification",
    "KTAudioTimeManagerDidStopPlayingNotification",
    "KTAudioTimePlayRangeChangedNotification",
    "QVCurrentArrangmentChangedNotification",
    "KTApplicationWillTerminateNotification",
    "QVTimeDisplayModeChangedNotification",
};

// Kinds are compared by pointer, not by content. This works as long as the kind functions hand out
// the same object on each call.
bool isKind(KTModelObjectChangeKind* kind, std::initializer_list<KTModelObjectChangeKind*> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}
} // namespace

KT_IMPLEMENT_CLASS_WITH_SETUP(QVRemoteMixerCtrl, KTMidiDevice, setUpRemoteMixer)

void QVRemoteMixerCtrl::setClockFunctions(NowFunction now, SleepFunction sleep)
{
    // Null restores the default, so a caller can undo a replacement by passing two null pointers.
    gNow = now ? now : &KTSystemTime;
    gSleep = sleep ? sleep : &KTThread::sleepCurrentThread;
}

double QVRemoteMixerCtrl::getCurrentTime() { return gNow(); }

// Plain functions in the form that KTTimer takes, with the surface as the untyped argument. The
// cast back is valid because the timers are created with this from inside QVRemoteMixerCtrl. The
// pointer is raw, so a timer must be invalidated before its surface goes away, which
// releaseObjects does.
void QVRemoteMixerUpdateDisplayFunction(void* surface) { static_cast<QVRemoteMixerCtrl*>(surface)->autoUpdateDisplay(); }
void QVRemoteMixerUpdateFaderFunction(void* surface) { static_cast<QVRemoteMixerCtrl*>(surface)->autoUpdateFader(); }
void QVRemoteMixerCtrlShowPlayPosition(void* surface) { static_cast<QVRemoteMixerCtrl*>(surface)->showPlayPosition(); }

//==============================================================================
// Life cycle and archive

void QVRemoteMixerCtrl::initObject()
{
    KTMidiDevice::initObject();
    _arrangement = nullptr;
    _bankOffset = 0;
    // This must come before the action list and allocateTables, since both take their sizes from
    // the counts that it sets. A subclass that overrides it gets tables of its own dimensions.
    initSubclassSpecificValues();
    _userActions = KTNewObject<KTList>();
    for (int i = 0; i < _userActionCount; ++i)
        _userActions->addObject(noActionName());
    // Seconds that must pass between two fader moves before the second one is handled at once; see
    // handleRateLimitedFaderValue.
    _faderTimeResolution = 0.05;
    _panStep = 0.5f;
    _jogFactor = 1.0;
    _timeDisplayMode = 0;
    _smpteType = 0;
    allocateTables();
}

// Sizes the caches from the subclass values. A count that changes afterwards needs a new call,
// because the range checks elsewhere compare with the counts and not with the vector sizes.
void QVRemoteMixerCtrl::allocateTables()
{
    // -1 stands for "not known to the device". No real state equals it, so the first value set for
    // a control is sent whatever it is.
    _switchStates.assign(size_t(_switchCount), -1);
    _faderPositions.assign(size_t(_faderCount), -1);
    _vpotCodes.assign(size_t(_vpotCount), -1);
    _vpotValues.assign(size_t(_vpotCount), -1);
    _faderTouchStates.assign(size_t(_faderCount), _releasedValue);
    _displayTemporary.assign(size_t(_displayUnits), 0);
    _displayDeadlines.assign(size_t(_displayUnits), 0.0);
    _faderPending.assign(size_t(_faderCount), 0);
    _faderDeadlines.assign(size_t(_faderCount), 0.0);
    _faderHandlingTimes.assign(size_t(_faderCount), 0.0);
    _faderPendingPositions.assign(size_t(_faderCount), 0);
    // With the base values this is 10 characters * 12 units * 2 lines = 240 bytes. The three text
    // buffers share this layout, so one offset addresses the same character in each of them.
    const size_t displayBytes = size_t(_charactersPerUnit * _displayUnitsPerLine * _displayLines);
    _sentDisplay.assign(displayBytes, 0);
    _normalDisplay.assign(displayBytes, ' ');
    _temporaryDisplay.assign(displayBytes, ' ');
    _timeCharacters.assign(size_t(_timeDisplayDigits + 10), 0);
    _sentTimeCharacters.assign(size_t(_timeDisplayDigits + 10), 0);
}

void QVRemoteMixerCtrl::releaseObjects()
{
    // Stopping comes first because it still sends through the ports and uses the arrangement, the
    // mixer and the tables.
    if (_isRunning)
        stop();
    // After stop() the observed mixer is already cleared. This covers a surface that was not
    // running but still had a mixer registered.
    if (_observedMixer)
        _observedMixer->unregisterObserverForChangeNotifications(this);
    KTReleaseAndClear(_observedMixer);
    KTReleaseAndClear(_userActions);
    // The timers call back with a raw pointer to this surface, so they are invalidated before the
    // base class takes the rest down.
    releaseTimer(_displayRestoreTimer);
    releaseTimer(_faderUpdateTimer);
    releaseTimer(_playPositionTimer);
    KTMidiDevice::releaseObjects();
}

void QVRemoteMixerCtrl::encodeWithCoder(KTCoder* coder)
{
    // The archive's class table holds this version only when it is set while encoding.
    coder->setVersionForClassname(KTSTR("QVRemoteMixerCtrl"), 2);
    KTMidiDevice::encodeWithCoder(coder);
    if (coder->supportsKeyedEncoding()) {
        // The keyed and the sequential branch store the same two values. In the sequential one the
        // order is the format: base class, list, channel, read back in that order by
        // initWithCoder.
        coder->encodeObjectForKey(_userActions, KTSTR("userActions"));
        coder->encodeIntForKey(_systemChannel, KTSTR("systemChannel"));
        return;
    }
    coder->encodeObject(_userActions);
    coder->encodeInt(_systemChannel);
}

void QVRemoteMixerCtrl::initWithCoder(KTCoder* coder)
{
    KTMidiDevice::initWithCoder(coder);
    const bool keyed = coder->supportsKeyedDecoding();
    // The list's own contents arrive later in the decoding: they are checked on awakening.
    if (KTList* decoded = KTCast<KTList>(keyed ? coder->decodeObjectForKey(KTSTR("userActions")) : coder->decodeObject()))
        KTAssign(_userActions, decoded);
    // Version 1 archives hold no channel. Reading one anyway from a sequential archive would
    // consume a value that belongs to whatever was encoded next.
    if (coder->getVersionForClassname(KTSTR("QVRemoteMixerCtrl")) > 1) {
        const int channel = keyed ? coder->decodeIntForKey(KTSTR("systemChannel")) : coder->decodeInt();
        // A channel outside the 4-bit range would make a wrong status byte.
        if (channel >= 0 && channel <= 15)
            _systemChannel = channel;
    }
}

// Brings the decoded list to exactly _userActionCount entries. With 10 slots, an archive of 6
// names is filled up with 4 placeholders, and from one of 12 names the last two are dropped. An
// entry that is no string becomes a placeholder too, which the unchecked cast in
// getUserAssignableActionNameAtIndex relies on.
void QVRemoteMixerCtrl::awakeAfterUsingCoder(KTCoder* coder)
{
    KTMidiDevice::awakeAfterUsingCoder(coder);
    // Only names are taken, one per slot of this surface; the other slots stay empty.
    KTList* actions = KTNewObject<KTList>();
    for (int i = 0; i < _userActionCount; ++i) {
        KTString* name = i < _userActions->getCount() ? KTCast<KTString>(_userActions->getObjectAtIndex(i)) : nullptr;
        actions->addObject(name ? name : noActionName());
    }
    // The old list is released only after its names have been added to the new one. The new list
    // comes from KTNewObject with its own reference, so it is assigned without another retain.
    KTReleaseAndClear(_userActions);
    _userActions = actions;
}

//==============================================================================
// Start and stop

void QVRemoteMixerCtrl::run()
{
    // A second run() is a restart: the old observers and ports are taken down first, so nothing is
    // registered twice.
    if (_isRunning)
        stop();
    // Without both a source and a destination the surface stays stopped, and a later stop() does
    // nothing.
    if (!_sourceIdentifier || !_destinationIdentifier)
        return;
    _connectMidiPorts();
    if (_sourceQueue) {
        _sourceQueue->setNotifiesOnReceipt(true);
        KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTMidiQueueDidReceiveEventsNotificationFunc(), _sourceQueue);
        // Remembers that the registration was made, since a surface may run without a source queue
        // and stop() must undo only what was done here.
        _observesQueue = true;
    }
    _isRunning = true;
    observeTransport(true);
    QVHarmovaApplication* application = getHarmovaApplication();
    if (application) {
        // The time format is read before the arrangement is bound, because binding it draws the
        // displays, play position included.
        _timeDisplayMode = application->getTimeDisplayMode();
        _smpteType = application->getSmpteType();
    }
    sendDeviceQuery();
    // Needed although setArrangement does the same: when there is no current arrangement,
    // setArrangement(nullptr) returns early, and the caches would keep what was sent before the
    // restart.
    initializeDisplays();
    setArrangement(application ? application->getCurrentArrangement() : nullptr);
}

void QVRemoteMixerCtrl::stop()
{
    if (!_isRunning)
        return;
    // Unbinding comes first, while the ports are still connected. It redraws the surface without a
    // mixer, which turns the strip switches off and moves the faders to the position for gain 1,
    // and those messages need the destination port.
    setArrangement(nullptr);
    _isRunning = false;
    // The queue is part of the registration, so the observer is removed while _sourceQueue still
    // refers to the queue it was registered with, before the ports are disconnected.
    if (_observesQueue && _sourceQueue)
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, KTMidiQueueDidReceiveEventsNotificationFunc(), _sourceQueue);
    _observesQueue = false;
    _disconnectMidiPorts();
    observeTransport(false);
}

void QVRemoteMixerCtrl::observeTransport(bool observe)
{
    // The sender is null, so these notifications are received from whichever object posts them.
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    for (const char* name : kTransportNotifications) {
        if (observe)
            center->registerObserver(this, KTString::createWithCString(name), nullptr);
        else
            center->unregisterObserver(this, KTString::createWithCString(name), nullptr);
    }
}

bool QVRemoteMixerCtrl::mapsMidiEvent(KTMidiEvent*) { return true; }

QVHarmovaApplication* QVRemoteMixerCtrl::getHarmovaApplication()
{
    // The cast gives null when the running application is of another class or there is none;
    // callers test for that.
    return KTCast<QVHarmovaApplication>(KTApplication::getApplication());
}

// Takes the pointer by reference and clears it. A null timer field means "no timer running", which
// is what the code that starts timers checks.
void QVRemoteMixerCtrl::releaseTimer(KTTimer*& timer)
{
    if (!timer)
        return;
    timer->invalidate();
    KTReleaseAndClear(timer);
}

//==============================================================================
// Arrangement binding

KTAudioMixer* QVRemoteMixerCtrl::getMixer() { return _arrangement ? _arrangement->getMixer() : nullptr; }

// Moves the surface from one arrangement to another, or to none with null. Everything taken from
// the old arrangement is given back before it is released, then the new one is bound and the whole
// surface is redrawn.
void QVRemoteMixerCtrl::setArrangement(QVArrangement* arrangement)
{
    // Binding the same arrangement again does nothing, so the bank offset and the selection
    // survive a repeated notification.
    if (arrangement == _arrangement)
        return;
    if (_timeTrackClient) {
        // The client is given back to the track that it reports itself, and this happens while the
        // old arrangement is still retained.
        if (QVTimeTrack* track = _timeTrackClient->getTimeTrack())
            track->deleteTimeTrackClient(_timeTrackClient);
        _timeTrackClient = nullptr;
    }
    // The mixer is kept in its own field, so the observer is removed from the same mixer it was
    // added to, whatever the arrangement would return now.
    if (_observedMixer)
        _observedMixer->unregisterObserverForChangeNotifications(this);
    KTReleaseAndClear(_observedMixer);
    // The new arrangement is retained before the old one is released, so it cannot disappear if
    // the old one held the last other reference to it.
    if (arrangement)
        arrangement->retain();
    KTReleaseAndClear(_arrangement);
    _arrangement = arrangement;
    if (_arrangement) {
        if (QVTimeTrack* track = _arrangement->getTimeTrack())
            _timeTrackClient = track->createTimeTrackClient();
        if (KTAudioMixer* mixer = _arrangement->getMixer()) {
            KTAssign(_observedMixer, mixer);
            mixer->registerObserverForChangeNotifications(this);
        }
    }
    // A selected track belongs to the old mixer and would mean nothing in the new one.
    _selectedTrack = nullptr;
    // Clearing the caches before the update makes each value count as changed, so the update sends
    // the full state instead of the differences.
    initializeDisplays();
    updateAllDisplays();
}

// Puts the caches into the state "nothing sent yet" and returns to the first bank. It sends
// nothing itself; the next update does.
void QVRemoteMixerCtrl::initializeDisplays()
{
    std::fill(_switchStates.begin(), _switchStates.end(), -1);
    std::fill(_faderPositions.begin(), _faderPositions.end(), -1);
    std::fill(_vpotCodes.begin(), _vpotCodes.end(), -1);
    std::fill(_vpotValues.begin(), _vpotValues.end(), -1);
    std::fill(_faderHandlingTimes.begin(), _faderHandlingTimes.end(), 0.0);
    std::fill(_faderPendingPositions.begin(), _faderPendingPositions.end(), 0);
    std::fill(_faderTouchStates.begin(), _faderTouchStates.end(), _releasedValue);
    // The sent text is filled with 0 while the wanted text is filled with spaces. They differ in
    // each position, so blank units are transmitted as well and overwrite what the device still
    // shows.
    std::fill(_sentDisplay.begin(), _sentDisplay.end(), 0);
    std::fill(_normalDisplay.begin(), _normalDisplay.end(), ' ');
    std::fill(_temporaryDisplay.begin(), _temporaryDisplay.end(), ' ');
    std::fill(_timeCharacters.begin(), _timeCharacters.begin() + _timeDisplayDigits, '0');
    // 0xFF is no digit character, so it differs from each '0' set in the line before and the time
    // display is sent completely the next time.
    std::fill(_sentTimeCharacters.begin(), _sentTimeCharacters.begin() + _timeDisplayDigits, 0xFF);
    _bankOffset = 0;
}

//==============================================================================
// Subclass values and the operations that the protocols supply

void QVRemoteMixerCtrl::initSubclassSpecificValues()
{
    _deviceModelByte = 16;
    _systemChannel = 0;
    _stripCount = 8;
    _switchCount = 128;
    _faderCount = 9;
    // The strips use faders 0 to 7, so the master is fader 8, just past _stripCount. Both fader
    // methods test for it before they look for a track.
    _masterFader = 8;
    _vpotCount = 12;
    _displayLines = 2;
    _displayUnitsPerLine = 12;
    // Must equal _displayLines * _displayUnitsPerLine, here 2 * 12 = 24. The text buffers are
    // sized by that product, while loops and index limits use this count.
    _displayUnits = 24;
    _charactersPerLine = 40;
    _charactersPerUnit = 10;
    _timeDisplayDigits = 10;
    _soloBase = 8;
    _muteBase = 1;
    _selectBase = 9;
    _recordArmBase = 0;
    _vpotPushBase = 67;
    _faderTouchBase = 119;
    _scrubSwitch = 48;
    _rewindSwitch = 49;
    _fastForwardSwitch = 50;
    _stopSwitch = 51;
    _playSwitch = 52;
    _recordSwitch = 53;
    _faderControllerBase = 23;
    _vpotControllerBase = 83;
    _vpotRingBase = 83;
    _jogController = 95;
    _releasedValue = 0;
    _pressedValue = 1;
    _ledOnValue = 1;
    _ledOffValue = 0;
    _vpotTicksPerPanStep = 24;
    _jogResolution = 24;
    _userActionCount = 10;
}

// Empty hooks. The base calls them wherever a protocol has something to send, draw or interpret,
// so a subclass overrides those its device needs and the others do nothing.
void QVRemoteMixerCtrl::sendDeviceQuery() {}
void QVRemoteMixerCtrl::handleMidiEvent(KTMidiEvent*, double) {}
void QVRemoteMixerCtrl::handleSysExEvent(KTMidiEvent*) {}
void QVRemoteMixerCtrl::handleSwitchEvent(int, int) {}
void QVRemoteMixerCtrl::updateAllMuteAndSoloSwitches() {}
void QVRemoteMixerCtrl::updateMuteAndSoloSwitch(int) {}
void QVRemoteMixerCtrl::updateTextDisplay(int) {}
void QVRemoteMixerCtrl::showPlayPosition() {}
void QVRemoteMixerCtrl::sendSwitchState(int, int) {}
void QVRemoteMixerCtrl::sendFaderValue(int, int) {}
void QVRemoteMixerCtrl::sendVPotValue(int, int) {}
void QVRemoteMixerCtrl::sendDisplayUnitText(int, int, bool) {}
void QVRemoteMixerCtrl::handleIdentityRequestReply(KTMidiEvent*) {}
float QVRemoteMixerCtrl::getGainFloatValueForFaderPositionValue(int) { return 0; }
int QVRemoteMixerCtrl::getFaderPositionValueForGainFloatValue(float) { return 0; }
int QVRemoteMixerCtrl::getVPotValueForValueAndFormat(int, int) { return 0; }

void QVRemoteMixerCtrl::setSystemChannel(int channel) { _systemChannel = channel; }

void QVRemoteMixerCtrl::sendIdentityRequest()
{
    static const uint8_t request[] = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
    // The array holds the whole message with its opening 0xF0 and closing 0xF7, so sizeof gives
    // the number of bytes to send.
    sendMidiSysexEvent(request, int(sizeof request));
}

//==============================================================================
// User actions

KTString* QVRemoteMixerCtrl::getUserAssignableActionNameAtIndex(int index)
{
    if (!_userActions || index < 0 || index >= _userActions->getCount())
        return nullptr;
    // The cast is unchecked. It holds because the list is filled with strings in initObject, in
    // awakeAfterUsingCoder and in the setter.
    return static_cast<KTString*>(_userActions->getObjectAtIndex(index));
}

void QVRemoteMixerCtrl::setUserAssignableActionNameAtIndex(KTString* name, int index)
{
    if (!_userActions || index < 0 || index >= _userActions->getCount())
        return;
    // Null clears the slot by storing the placeholder, which keeps the list length unchanged. The
    // devices are saved right away, so the assignment does not wait for a later save.
    _userActions->setObjectAtIndex(name ? name : noActionName(), index);
    saveMidiDevices();
}

void QVRemoteMixerCtrl::sendUserAssignableActionAtIndex(int index)
{
    KTString* name = getUserAssignableActionNameAtIndex(index);
    // An empty slot or an index out of range ends here, so pressing an unassigned key has no
    // effect.
    if (!name || name->isEqualTo(noActionName()))
        return;
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return;
    KTAction* action = KTAction::createWithName(name);
    // The extra reference keeps the action alive until dispatchAction returns, whatever the
    // receivers do with it.
    action->retain();
    application->dispatchAction(action);
    action->release();
}

//==============================================================================
// Mapping helpers

KTAudioMixerTrack* QVRemoteMixerCtrl::getTargetMixerTrackForHardwareTrack(int strip)
{
    if (strip < 0 || strip >= _stripCount)
        return nullptr;
    KTAudioMixer* mixer = getMixer();
    if (!mixer || mixer->getVisibleTrackCount() <= 0)
        return nullptr;
    const int index = strip + _bankOffset;
    if (index < 0 || index >= mixer->getVisibleTrackCount())
        return nullptr;
    return mixer->getVisibleTrackAtIndex(index);
}

int QVRemoteMixerCtrl::getArrangementTrackCount()
{
    KTAudioMixer* mixer = getMixer();
    return mixer ? mixer->getVisibleTrackCount() : 0;
}

KTAudioMixerTrack* QVRemoteMixerCtrl::getSelectedMixerTrack()
{
    KTAudioMixer* mixer = getMixer();
    // The stored track is only compared by identity with the visible tracks, so a track that was
    // removed or hidden is forgotten without being called. Other code should read the selection
    // through this method and not from the field.
    if (_selectedTrack && (!mixer || !mixer->getVisibleTracks()->containsObjectIdenticalTo(_selectedTrack)))
        _selectedTrack = nullptr;
    return _selectedTrack;
}

int QVRemoteMixerCtrl::getIndexForVPotAndLine(int unit, int line) const
{
    unit = std::clamp(unit, 0, _displayUnitsPerLine - 1);
    return std::clamp(unit + line * _displayUnitsPerLine, 0, _displayUnits - 1);
}

void QVRemoteMixerCtrl::getVPotAndLineForIndex(int index, int* unit, int* line) const
{
    index = std::clamp(index, 0, _displayUnits - 1);
    if (unit)
        *unit = index % _displayUnitsPerLine;
    if (line)
        *line = index / _displayUnitsPerLine;
}

// Limits the offset so that the last bank is still full. With 20 tracks and 8 strips, offset 16
// becomes 20 - 8 = 12. With 5 tracks the difference is -3, which the final max turns into 0.
int QVRemoteMixerCtrl::clampBankOffset(int offset)
{
    const int count = getArrangementTrackCount();
    if (count < _stripCount + offset)
        offset = count - _stripCount;
    return std::max(offset, 0);
}

float QVRemoteMixerCtrl::getPanOfStrip(int strip)
{
    KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(strip);
    // An empty strip counts as centred, so knobs without a track show the middle position.
    return track ? track->getPanFloatValue() : 0.0f;
}

//==============================================================================
// Sending

void QVRemoteMixerCtrl::sendMidiEvent(KTMidiEvent* event)
{
    if (!_destinationPort || !event)
        return;
    // KTNewObject returns an owned packet, so it is released here after the port has received it.
    KTMidiEventPacket* packet = KTNewObject<KTMidiEventPacket>();
    packet->initWithEvent(event, 0.0);
    _destinationPort->receiveEventPacket(packet);
    packet->release();
}

void QVRemoteMixerCtrl::sendMidiEventWith3Bytes(int status, int data1, int data2)
{
    if (!_destinationPort)
        return;
    // The casts keep the low 8 bits of each argument; a caller has to pass values that are valid
    // MIDI bytes.
    sendMidiEvent(KTMidiEvent::createEventWith3Bytes(uint8_t(status), uint8_t(data1), uint8_t(data2)));
}

void QVRemoteMixerCtrl::sendMidiControllerEvent(int number, int value)
{
    if (!_destinationPort)
        return;
    KTMidiEvent* event = KTNewObject<KTMidiEvent>();
    // The holder takes over the reference from KTNewObject without adding one and gives it up at
    // the end of the method, after the event has been sent.
    KTRef<KTMidiEvent> holder = KTRef<KTMidiEvent>::adopt(event);
    event->initWithParameters(0xB0, _systemChannel, number, value);
    sendMidiEvent(event);
}

void QVRemoteMixerCtrl::sendMidiSysexEvent(const uint8_t* bytes, int length)
{
    // Without a port there is nobody to receive the event, so none is built. Empty data is dropped
    // as well.
    if (!_destinationPort || !bytes || length <= 0)
        return;
    KTMidiSystemExclusiveEvent* event = KTNewObject<KTMidiSystemExclusiveEvent>();
    KTRef<KTMidiSystemExclusiveEvent> holder = KTRef<KTMidiSystemExclusiveEvent>::adopt(event);
    event->initWithBytes(bytes, length);
    sendMidiEvent(event);
}

//==============================================================================
// State that sends only changes

void QVRemoteMixerCtrl::setSwitchState(int switchNumber, int state)
{
    if (switchNumber < 0 || switchNumber >= _switchCount)
        return;
    // Sends only a change. After initializeDisplays the stored state is -1, so the first call
    // sends in any case. This lets the update methods refresh whole rows of switches without
    // flooding the device.
    if (_switchStates[size_t(switchNumber)] != state)
        sendSwitchState(switchNumber, state);
    _switchStates[size_t(switchNumber)] = state;
}

int QVRemoteMixerCtrl::getSwitchState(int switchNumber) const
{
    // The same -1 is returned for a number out of range and for a switch whose state has not been
    // set yet.
    if (switchNumber < 0 || switchNumber >= _switchCount)
        return -1;
    return _switchStates[size_t(switchNumber)];
}

void QVRemoteMixerCtrl::setFaderValue(int fader, int position, float decibels, bool showText)
{
    if (fader < 0 || fader >= _faderCount)
        return;
    if (_faderPositions[size_t(fader)] != position) {
        sendFaderValue(fader, position);
        if (showText) {
            KTString* text;
            if (decibels < -100.0f)
                text = KTSTR("Off");
            else if (decibels < 0.0f)
                text = KTString::createWithFormat("%.1f db", double(decibels));
            else if (decibels < 0.001f)
                text = KTSTR("0.0 db");
            else
                text = KTString::createWithFormat("+%.1f db", double(decibels));
            setTemporaryDisplayString(text, fader, 1);
            sendDisplayUnitText(fader, 1, true);
        }
    }
    _faderPositions[size_t(fader)] = position;
}

void QVRemoteMixerCtrl::setVPotValue(int vpot, float value, int format)
{
    if (vpot < 0 || vpot >= _vpotCount)
        return;
    // Format 1 is a pan from -1 to 1 and is first moved to the range 0 to 1. Pan 0.5 becomes 0.75,
    // so v is 750, and the centre gives 500. Other formats use the value as it is.
    const double shown = format == 1 ? (double(value) + 1.0) * 0.5 : double(value);
    const int v = int(shown * 1000.0 + 0.5);
    const int code = getVPotValueForValueAndFormat(v, format);
    // The code for the device and the value in thousandths are cached separately. The device may
    // have fewer steps than v, so the text can change while the code stays the same and is not
    // sent again.
    if (code != _vpotCodes[size_t(vpot)])
        sendVPotValue(vpot, code);
    if (v != _vpotValues[size_t(vpot)]) {
        KTString* text;
        if (format == 1) {
            // Pan text points to the side: 0.5 gives "50>", -0.25 gives "<25", and values within
            // 0.0001 of the centre give "<0>".
            if (std::fabs(value) < 0.0001f)
                text = KTSTR("<0>");
            else if (value >= 0.0f)
                text = KTString::createWithFormat("%i>", int(value * 100.0f));
            else
                text = KTString::createWithFormat("<%i", int(value * -100.0f));
        } else {
            text = KTString::createWithFormat("%.2f", double(value));
        }
        setTemporaryDisplayString(text, vpot, 1);
        sendDisplayUnitText(vpot, 1, true);
    }
    _vpotCodes[size_t(vpot)] = code;
    _vpotValues[size_t(vpot)] = v;
}

// Centres a text in its unit, in the normal or the temporary buffer, and sends nothing. The text
// must not be null and the index must be in range; callers see to both.
void QVRemoteMixerCtrl::writeDisplayText(KTString* text, int index, bool temporary)
{
    // One byte a character, as the display counts them.
    const char* characters = text->getCStringWithEncoding(KTStringEncodingMacRoman);
    // At most 9 of the 10 characters are used, so a long text leaves the last column blank and
    // does not touch the next unit. "+3.0 db" has 7 characters and starts at (10 - 7) / 2 = 1.
    const int length = std::min(int(std::strlen(characters)), _charactersPerUnit - 1);
    const int before = (_charactersPerUnit - length) / 2;
    uint8_t* unit = getDisplayBuffer(temporary) + size_t(index * _charactersPerUnit);
    std::memset(unit, ' ', size_t(_charactersPerUnit));
    for (int i = 0; i < length; ++i) {
        const uint8_t c = uint8_t(characters[i]);
        // The displays know 7-bit characters only.
        unit[before + i] = (c & 0x80) ? ' ' : c;
    }
}

// Finds which characters of a unit differ from what the device shows and marks them as sent, so
// the caller has to transmit them. The range from first to last is inclusive and may contain
// unchanged characters. Going from "+3.0 db" to "+3.5 db" changes column 4 alone, so both are 4.
// When the result is false, last is not written.
bool QVRemoteMixerCtrl::takeChangedDisplayCharacters(int index, bool temporary, int* first, int* last)
{
    if (index < 0 || index >= _displayUnits)
        return false;
    const uint8_t* shown = getDisplayBuffer(temporary) + size_t(index * _charactersPerUnit);
    // There is one sent buffer for both kinds of text, because the device has one display.
    // Switching between temporary and normal text therefore transmits just the differences.
    uint8_t* sent = _sentDisplay.data() + size_t(index * _charactersPerUnit);
    *first = -1;
    for (int i = 0; i < _charactersPerUnit; ++i) {
        if (shown[i] == sent[i])
            continue;
        sent[i] = shown[i];
        if (*first < 0)
            *first = i;
        *last = i;
    }
    return *first >= 0;
}

void QVRemoteMixerCtrl::setStringForDisplayUnitText(KTString* text, int unit, int line, bool temporary)
{
    if (!text)
        return;
    writeDisplayText(text, getIndexForVPotAndLine(unit, line), temporary);
}

// Marks a unit as temporary for one second and stores its text; the caller sends it afterwards. A
// new call for the same unit starts the second again, and a null text extends the time without
// changing what is stored.
void QVRemoteMixerCtrl::setTemporaryDisplayString(KTString* text, int unit, int line)
{
    const int index = getIndexForVPotAndLine(unit, line);
    _displayTemporary[size_t(index)] = 1;
    _displayDeadlines[size_t(index)] = getCurrentTime() + 1.0;
    if (text)
        writeDisplayText(text, index, true);
    // One timer serves all units. It is started by the first temporary text and released by
    // autoUpdateDisplay once none is left.
    if (!_displayRestoreTimer)
        KTAssign(_displayRestoreTimer, KTTimer::createWithFunction(&QVRemoteMixerUpdateDisplayFunction, this, 0.1, true));
}

void QVRemoteMixerCtrl::autoUpdateDisplay()
{
    const double now = getCurrentTime();
    bool stillTemporary = false;
    for (int index = 0; index < _displayUnits; ++index) {
        if (!_displayTemporary[size_t(index)])
            continue;
        // The timer looks every 0.1 seconds, so a text stays for its full second and up to about
        // one timer step longer. Then the normal text, which was kept in its own buffer, is sent
        // again.
        if (_displayDeadlines[size_t(index)] <= now) {
            _displayTemporary[size_t(index)] = 0;
            sendDisplayUnitText(index % _displayUnitsPerLine, index / _displayUnitsPerLine, false);
        } else {
            stillTemporary = true;
        }
    }
    if (!stillTemporary)
        releaseTimer(_displayRestoreTimer);
}

// Fills a whole line with a framed text, in the buffer only. With the base values the line is 120
// characters wide and the text is cut to 36. "Song" leaves 120 - 4 - 4 = 112 dashes, 56 on each
// side; an odd dash goes to the right.
void QVRemoteMixerCtrl::setStringForLineDisplay(KTString* text, int line, bool temporary)
{
    if (!text || line < 0 || line >= _displayLines)
        return;
    const int width = _charactersPerUnit * _displayUnitsPerLine;
    std::string cut(text->getCStringWithEncoding(KTStringEncodingMacRoman));
    cut.resize(std::min(cut.size(), size_t(std::max(_charactersPerLine - 4, 0))));
    // The 4 stands for the two bars and the two spaces around the text. The max keeps the count
    // from going negative when the line is narrower than the text with its frame.
    const int dashes = std::max(width - int(cut.size()) - 4, 0);
    std::string framed = "|";
    framed.append(size_t(dashes / 2), '-').append(" ").append(cut).append(" ");
    framed.append(size_t(dashes - dashes / 2), '-').append("|");
    uint8_t* buffer = getDisplayBuffer(temporary) + size_t(line * width);
    for (int i = 0; i < width; ++i) {
        const uint8_t c = i < int(framed.size()) ? uint8_t(framed[size_t(i)]) : ' ';
        buffer[i] = (c & 0x80) ? ' ' : c;
    }
}

void QVRemoteMixerCtrl::sendWholeDisplay()
{
    for (int line = 0; line < _displayLines; ++line)
        for (int unit = 0; unit < _displayUnitsPerLine; ++unit)
            sendDisplayUnitText(unit, line, false);
}

void QVRemoteMixerCtrl::resetDisplayString(int index)
{
    int unit = 0;
    int line = 0;
    getVPotAndLineForIndex(index, &unit, &line);
    // Sends the normal text, so a temporary text in that unit is replaced before its time is over.
    sendDisplayUnitText(unit, line, false);
}

//==============================================================================
// Fader rate limit

void QVRemoteMixerCtrl::handleRateLimitedFaderValue(int fader, int position, double time)
{
    if (fader < 0 || fader >= _faderCount)
        return;
    // The position is stored before the decision, so a delayed update uses the newest one and the
    // place where the fader comes to rest is not lost.
    _faderPendingPositions[size_t(fader)] = position;
    if (time - _faderHandlingTimes[size_t(fader)] > _faderTimeResolution) {
        _faderHandlingTimes[size_t(fader)] = time;
        _faderPending[size_t(fader)] = 0;
        handleFaderValue(fader, position);
    } else {
        requestFaderAutoUpdate(fader);
    }
}

void QVRemoteMixerCtrl::requestFaderAutoUpdate(int fader)
{
    if (fader < 0 || fader >= _faderCount)
        return;
    _faderPending[size_t(fader)] = 1;
    // Each new request moves the deadline, so the delayed value is applied about 0.1 seconds after
    // the last held-back move. The deadline uses the surface's own clock, not the event time that
    // the rate limit compares.
    _faderDeadlines[size_t(fader)] = getCurrentTime() + 0.1;
    if (!_faderUpdateTimer)
        KTAssign(_faderUpdateTimer, KTTimer::createWithFunction(&QVRemoteMixerUpdateFaderFunction, this, 0.1, true));
}

void QVRemoteMixerCtrl::autoUpdateFader()
{
    const double now = getCurrentTime();
    bool stillPending = false;
    for (int fader = 0; fader < _faderCount; ++fader) {
        if (!_faderPending[size_t(fader)])
            continue;
        if (_faderDeadlines[size_t(fader)] <= now) {
            // The mark is cleared before the value is handled, so the same position is not applied
            // again on the next timer call.
            _faderPending[size_t(fader)] = 0;
            handleFaderValue(fader, _faderPendingPositions[size_t(fader)]);
        } else {
            stillPending = true;
        }
    }
    if (!stillPending)
        releaseTimer(_faderUpdateTimer);
}

//==============================================================================
// Strip controls

void QVRemoteMixerCtrl::handleMuteSwitch(int switchNumber, int value)
{
    // Only the press toggles; the release of the key is ignored. The lamp is not set here but
    // follows when the mixer reports the change through reflectHostChange. The solo and record
    // switches work the same way.
    if (value != _pressedValue)
        return;
    if (KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(switchNumber - _muteBase))
        track->setIsMuted(!track->isMuted());
}

void QVRemoteMixerCtrl::handleSoloSwitch(int switchNumber, int value)
{
    if (value != _pressedValue)
        return;
    if (KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(switchNumber - _soloBase))
        track->setIsSolo(!track->isSolo());
}

void QVRemoteMixerCtrl::handleRecordSwitch(int switchNumber, int value)
{
    if (value != _pressedValue)
        return;
    if (KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(switchNumber - _recordArmBase))
        track->setIsRecording(!track->isRecording());
}

void QVRemoteMixerCtrl::handleSelectSwitch(int switchNumber, int value)
{
    if (value != _pressedValue)
        return;
    // Pressing the key of an empty strip gives null and so clears the selection. The selection is
    // kept in the surface and not set in the mixer, so the displays are updated directly here.
    _selectedTrack = getTargetMixerTrackForHardwareTrack(switchNumber - _selectBase);
    updateAllTrackDisplays();
}

void QVRemoteMixerCtrl::handleVPotPushButton(int switchNumber, int value)
{
    if (value != _pressedValue)
        return;
    // Pushing a knob centres the pan of its strip. With the base value 67, switch 69 belongs to
    // strip 2.
    if (KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(switchNumber - _vpotPushBase))
        track->setPanFloatValue(0.0f);
}

void QVRemoteMixerCtrl::handleVPotValue(int vpot, int ticks)
{
    KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(vpot);
    if (!track)
        return;
    // A full set of _vpotTicksPerPanStep ticks moves the pan by _panStep. With 24 and 0.5, 12
    // ticks add 0.25; from 0.9 that would be 1.15, which is limited to 1.
    const float pan = track->getPanFloatValue() + float(ticks) * _panStep / float(_vpotTicksPerPanStep);
    track->setPanFloatValue(std::clamp(pan, -1.0f, 1.0f));
}

void QVRemoteMixerCtrl::handleFaderTouchSensor(int switchNumber, int value)
{
    const int fader = switchNumber - _faderTouchBase;
    // Both touch and release are stored, as the raw value that the device sent.
    if (fader >= 0 && fader < _faderCount)
        _faderTouchStates[size_t(fader)] = value;
}

// The end of the path for a fader move, reached directly or from the timer. The mixer is looked up
// at that moment, so a delayed move after the arrangement was unbound does nothing.
void QVRemoteMixerCtrl::handleFaderValue(int fader, int position)
{
    KTAudioMixer* mixer = getMixer();
    if (!mixer || fader < 0 || fader >= _faderCount)
        return;
    const float gain = getGainFloatValueForFaderPositionValue(position);
    // The master sets the same gain on all output channels, which removes any difference between
    // them. Other faders go to the track of their strip, and an empty strip ignores the move.
    if (fader == _masterFader) {
        for (int channel = 0; channel < mixer->getOutputChannelCount(); ++channel)
            mixer->setGainForOutputChannelAtIndex(gain, channel);
    } else if (KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(fader)) {
        track->setGainFloatValue(gain);
    }
}

void QVRemoteMixerCtrl::handleMarkerNavigationSwitch(int, int) {}

void QVRemoteMixerCtrl::handleJogWheel(int ticks, double time)
{
    if (QVHarmovaApplication* application = getHarmovaApplication())
        application->handleJogWheel(ticks, time, double(_jogResolution) * _jogFactor);
}

void QVRemoteMixerCtrl::handleRecordingModeChange()
{
    KTAudioMixer* mixer = getMixer();
    setSwitchState(_recordSwitch,
        mixer && mixer->getRecordingMode() == QVAudioMixerTrackInputRecording ? _ledOnValue : _ledOffValue);
    updateAllRecordingSwitches();
}

//==============================================================================
// Transport

void QVRemoteMixerCtrl::handleTransportSwitch(int switchNumber, int value)
{
    QVHarmovaApplication* application = getHarmovaApplication();
    if (!application)
        return;
    const bool pressed = value == _pressedValue;
    if (switchNumber == _rewindSwitch) {
        // Rewind and fast forward act as long as the key is held, so press and release are both
        // passed on and the lamp follows the key.
        setSwitchState(_rewindSwitch, pressed ? _ledOnValue : _ledOffValue);
        application->performFastRewind(pressed);
    } else if (switchNumber == _fastForwardSwitch) {
        setSwitchState(_fastForwardSwitch, pressed ? _ledOnValue : _ledOffValue);
        application->performFastForward(pressed);
    } else if (switchNumber == _scrubSwitch) {
        if (!pressed)
            return;
        KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
        const bool playing = application->isPlaying();
        // Mode 1 is the mode that the scrub key starts. Pressed while playing in that mode, it
        // stops; pressed during other playback, it stops that first and starts again in mode 1.
        if (playing && manager && manager->getSynchronisationMode() == 1) {
            application->stop();
        } else {
            if (playing)
                application->stop();
            application->play(KTAudioTimeSynchronisationMode(1));
        }
    } else if (switchNumber == _stopSwitch) {
        setSwitchState(_stopSwitch, pressed ? _ledOnValue : _ledOffValue);
        if (pressed)
            application->stop();
    } else if (switchNumber == _playSwitch) {
        // The play lamp is not touched here. It changes with the notifications that playback has
        // started or stopped, so it is also right when playback was started elsewhere.
        if (!pressed)
            return;
        // Pressing play during playback stops first and so restarts instead of being ignored.
        if (application->isPlaying())
            application->stop();
        application->play();
    } else if (switchNumber == _recordSwitch) {
        if (!pressed)
            return;
        KTAudioMixer* mixer = getMixer();
        // Turning recording off does not depend on isRecordingEnabled; only turning it on does.
        if (mixer && mixer->getRecordingMode() == QVAudioMixerTrackInputRecording)
            application->setIsRecording(false);
        else if (application->isRecordingEnabled())
            application->setIsRecording(true);
    }
}

void QVRemoteMixerCtrl::audioTimeManagerDidStartPlaying()
{
    setSwitchState(_playSwitch, _ledOnValue);
    KTAudioTimeManager* manager = KTAudioTimeManager::_getExistingTimeManager();
    if (manager && manager->getSynchronisationMode() == 1)
        setSwitchState(_scrubSwitch, _ledOnValue);
    // A start notification during running playback keeps the present timer, so there is one at
    // most.
    if (_playPositionTimer)
        return;
    double interval = 0.05;
    QVHarmovaApplication* application = getHarmovaApplication();
    QVArrangement* current = application ? application->getCurrentArrangement() : nullptr;
    if (QVTimeTrack* track = current ? current->getTimeTrack() : nullptr)
        interval = std::max(track->getAverageBeatDuration() * 0.25, 0.05);
    KTAssign(_playPositionTimer, KTTimer::createWithFunction(&QVRemoteMixerCtrlShowPlayPosition, this, interval, true));
}

void QVRemoteMixerCtrl::audioTimeManagerDidStopPlaying()
{
    releaseTimer(_playPositionTimer);
    setSwitchState(_playSwitch, _ledOffValue);
    setSwitchState(_scrubSwitch, _ledOffValue);
    QVHarmovaApplication* application = getHarmovaApplication();
    setSwitchState(_recordSwitch, application && application->isRecording() ? _ledOnValue : _ledOffValue);
    // The timer is gone by now, so the final position is drawn once more here.
    showPlayPosition();
}

void QVRemoteMixerCtrl::applicationWillTerminate()
{
    // Unbinding redraws the surface without a mixer. These messages must be sent before the flush
    // below, and the flush before the wait.
    setArrangement(nullptr);
    if (_destinationPort)
        _destinationPort->flushReceivedEventPackets();
    // The last messages leave while the main thread waits.
    gSleep(1.0);
}

void QVRemoteMixerCtrl::handleTimeDisplayModeChange()
{
    if (QVHarmovaApplication* application = getHarmovaApplication()) {
        _timeDisplayMode = application->getTimeDisplayMode();
        _smpteType = application->getSmpteType();
    }
    updateAllDisplays();
}

//==============================================================================
// Notifications

void QVRemoteMixerCtrl::drainSourceQueue()
{
    if (!_sourceQueue)
        return;
    // The local reference keeps the queue alive through the loop even if a handler stops the
    // surface and the field is cleared.
    KTRef<KTMidiQueue> queue = KTRef<KTMidiQueue>::retain(_sourceQueue);
    double time = 0;
    // One notification may stand for several events, so the queue is read until it is empty.
    while (KTMidiEvent* event = queue->getNextEvent(&time, nullptr)) {
        handleMidiEvent(event, time);
        // A handler may have stopped the surface.
        if (queue.get() != _sourceQueue)
            break;
    }
}

void QVRemoteMixerCtrl::handleNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    if (!name) {
        KTMidiDevice::handleNotification(notification);
        return;
    }
    // The sender is checked too, since other queues post notifications of the same name.
    if (_sourceQueue && notification->getSender() == _sourceQueue && name->isEqualTo(KTMidiQueueDidReceiveEventsNotificationFunc())) {
        drainSourceQueue();
    } else if (name->isEqualToCString("KTAudioTimeManagerDidStartPlayingNotification")) {
        audioTimeManagerDidStartPlaying();
    } else if (name->isEqualToCString("KTAudioTimeManagerDidStopPlayingNotification")) {
        audioTimeManagerDidStopPlaying();
    } else if (name->isEqualToCString("KTAudioTimePlayRangeChangedNotification")) {
        showPlayPosition();
    } else if (name->isEqualToCString("QVCurrentArrangmentChangedNotification")) {
        // The arrangement is asked from the application instead of being taken from the
        // notification. If it is the one already bound, setArrangement returns without a redraw.
        QVHarmovaApplication* application = getHarmovaApplication();
        setArrangement(application ? application->getCurrentArrangement() : nullptr);
    } else if (name->isEqualToCString("QVTimeDisplayModeChangedNotification")) {
        handleTimeDisplayModeChange();
    } else if (name->isEqualToCString("KTApplicationWillTerminateNotification")) {
        applicationWillTerminate();
    } else if (name->isEqualTo(KTModelObject::didChangeNotificationName())) {
        KTAssert(notification->getUserInfo());
        auto* kind = KTCast<KTModelObjectChangeKind>(
            notification->getUserInfo()->getObjectForKey(KTModelObject::didChangeNotificationChangeKindKey()));
        // The recording mode is taken out first because reflectHostChange has no branch for it. A
        // change without a kind is ignored.
        if (kind == KTAudioMixer::recordingModeChangeKind())
            handleRecordingModeChange();
        else if (kind)
            reflectHostChange(kind);
    } else {
        KTMidiDevice::handleNotification(notification);
    }
}

// Maps a model change to the smallest group of controls that can show it. The kind does not say
// which track changed, so the whole group is refreshed, and the caches hold back the values that
// are the same. Kinds not listed are ignored.
void QVRemoteMixerCtrl::reflectHostChange(KTModelObjectChangeKind* kind)
{
    if (isKind(kind, {KTAudioMixer::inputChannelCountChangeKind(), KTAudioMixer::outputChannelCountChangeKind(),
                         KTAudioMixer::tracksChangeKind(), KTAudioMixer::insertsChangeKind(),
                         KTAudioMixer::equalizersChangeKind(), KTAudioMixer::auxsChangeKind(),
                         KTAudioMixerTrack::insertsChangeKind(), KTAudioMixerTrack::equalizersChangeKind()})) {
        // These changes can alter which track belongs to which strip, so all strip controls are
        // redrawn.
        updateAllTrackDisplays();
    } else if (isKind(kind, {KTAudioMixerTrack::gainChangeKind(), KTAudioMixer::gainChangeKind()})) {
        for (int fader = 0; fader < _faderCount; ++fader)
            updateFader(fader);
    } else if (isKind(kind, {KTAudioMixerTrack::panoramaChangeKind(), KTAudioMixerTrack::auxGainChangeKind()})) {
        for (int vpot = 0; vpot < _vpotCount; ++vpot)
            setVPotValue(vpot, getPanOfStrip(vpot), 1);
    } else if (isKind(kind, {KTAudioMixerTrack::soloChangeKind(), KTAudioMixerTrack::muteChangeKind()})) {
        updateAllMuteAndSoloSwitches();
    } else if (kind == KTAudioMixerTrack::recordingChangeKind()) {
        updateAllRecordingSwitches();
    } else if (kind == KTAudioMixerTrack::titleChangeKind()) {
        updateAllTextDisplays();
    }
}

//==============================================================================
// Feedback

void QVRemoteMixerCtrl::updateAllDisplays()
{
    updateAllTrackDisplays();
    showPlayPosition();
}

void QVRemoteMixerCtrl::updateAllTrackDisplays()
{
    for (int fader = 0; fader < _faderCount; ++fader)
        updateFader(fader);
    for (int vpot = 0; vpot < _vpotCount; ++vpot)
        setVPotValue(vpot, getPanOfStrip(vpot), 1);
    updateAllMuteAndSoloSwitches();
    updateAllSelectSwitches();
    updateAllRecordingSwitches();
    updateAllTextDisplays();
}

void QVRemoteMixerCtrl::updateFader(int fader)
{
    if (fader < 0 || fader >= _faderCount)
        return;
    KTAudioMixer* mixer = getMixer();
    if (fader == _masterFader) {
        float gain = 1.0f;
        if (mixer) {
            // Output channels may have different gains, but there is one master fader, so it shows
            // the loudest. Without a mixer it stays at gain 1; a mixer without output channels
            // gives 0.
            gain = 0.0f;
            for (int channel = 0; channel < mixer->getOutputChannelCount(); ++channel)
                gain = std::max(gain, mixer->getGainForOutputChannelAtIndex(channel));
        }
        setFaderValue(fader, getFaderPositionValueForGainFloatValue(gain), 0.0f, false);
        return;
    }
    float gain = 1.0f;
    if (mixer) {
        KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(fader);
        if (!track)
            return;
        gain = track->getGainFloatValue();
    }
    setFaderValue(fader, getFaderPositionValueForGainFloatValue(gain), KTDecibelForFactor(gain), true);
}

void QVRemoteMixerCtrl::updateAllTextDisplays()
{
    for (int unit = 0; unit < _displayUnitsPerLine; ++unit)
        updateTextDisplay(unit);
}

void QVRemoteMixerCtrl::updateRecordingSwitch(int strip)
{
    KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(strip);
    // An empty strip switches its lamp off, so nothing stays lit when the bank or the arrangement
    // changes.
    setSwitchState(_recordArmBase + strip, track && track->isRecording() ? _ledOnValue : _ledOffValue);
}

void QVRemoteMixerCtrl::updateAllRecordingSwitches()
{
    for (int strip = 0; strip < _stripCount; ++strip)
        updateRecordingSwitch(strip);
}

void QVRemoteMixerCtrl::updateSelectSwitch(int strip)
{
    KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(strip);
    KTAudioMixerTrack* selected = getSelectedMixerTrack();
    // The test for a track is needed: with nothing selected, an empty strip would compare null
    // with null and light its lamp.
    setSwitchState(_selectBase + strip, track && track == selected ? _ledOnValue : _ledOffValue);
}

void QVRemoteMixerCtrl::updateAllSelectSwitches()
{
    for (int strip = 0; strip < _stripCount; ++strip)
        updateSelectSwitch(strip);
}

//==============================================================================
// Time display helpers

bool QVRemoteMixerCtrl::getPositionValues(int* bar, int* beat, int* subBeat, int* tick)
{
    if (!_timeTrackClient) {
        *bar = 1;
        *beat = 1;
        *subBeat = 1;
        *tick = 0;
        return false;
    }
    QVHarmovaApplication* application = getHarmovaApplication();
    const double time = application ? application->getCurrentDisplaySongTime() : 0.0;
    _timeTrackClient->getPositionValuesForTime(time, bar, beat, subBeat, tick);
    return true;
}

// Song time counted from the beat origin of the time track: 5.0 with an origin at 2.0 gives 3.0.
// Before the origin the result is negative, so a caller that formats it has to handle the sign.
double QVRemoteMixerCtrl::getDisplaySongTimeFromBeatOrigin()
{
    QVHarmovaApplication* application = getHarmovaApplication();
    const double time = application ? application->getCurrentDisplaySongTime() : 0.0;
    return time - (_timeTrackClient ? _timeTrackClient->getSongTimeForBeatOrigin() : 0.0);
}
