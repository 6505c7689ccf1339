// The Mackie Control protocol: note switches, pitch-bend faders, ring and
// time-code controllers, system-exclusive display writes.
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackie.h"

#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Translates between the wire messages of the surface and the mixer, transport and display logic
// of the base class. handleMidiEvent splits incoming messages into switches, relative controllers,
// faders and system-exclusive data, and hands them to handlers here or in the base. In the other
// direction the update methods read the mixer and the send methods encode switch lights, fader
// positions, rings and text. Both directions use the layout values set in
// initSubclassSpecificValues, so these must be in place before any message is handled. A subclass
// can replace the start-up exchange and keep the rest.
KT_IMPLEMENT_CLASS(QVRemoteMixerMackie, QVRemoteMixerCtrl)

namespace {
// Ticks of a v-pot or the jog wheel: bit 6 is the sign, bits 0-5 the amount.
int signedTicks(int value) { return (value & 0x40) ? -(value & 0x3F) : (value & 0x3F); }

// Note numbers, used for received switches and for lights alike. The cursor notes must stay
// consecutive in this order, because handleCursorSwitch uses them as a table index. Notes 113 to
// 115 are only lit; handleSwitchEvent has no branch for them.
enum : int {
    kBankDownBy8 = 46,
    kBankUpBy8 = 47,
    kBankDownBy1 = 48,
    kBankUpBy1 = 49,
    kTimeModeSwitch = 53,
    kFirstFunctionKey = 54,
    kCursorUp = 96,
    kCursorDown = 97,
    kCursorLeft = 98,
    kCursorRight = 99,
    kZoomSwitch = 100,
    kSmpteLed = 113,
    kBeatsLed = 114,
    kAnySoloLed = 115,
};
} // namespace

KTString* QVRemoteMixerMackie::getControllerClassname() { return KTSTR("QVRemoteMixerMackieCtrl"); }

void QVRemoteMixerMackie::initSubclassSpecificValues()
{
    // The base values come first so that the assignments below win.
    QVRemoteMixerCtrl::initSubclassSpecificValues();
    _deviceModelByte = 0x14;
    _systemChannel = 0;
    _stripCount = 8;
    _switchCount = 128;
    _faderCount = 9;
    _masterFader = 8;
    _vpotCount = 8;
    // The display values depend on each other: 2 lines of 8 units make 16 units, and 8 units of 7
    // characters make 56 per line.
    _displayLines = 2;
    _displayUnitsPerLine = 8;
    _displayUnits = 16;
    _charactersPerLine = 56;
    _charactersPerUnit = 7;
    _timeDisplayDigits = 10;
    // Each base is the note of strip 0, so the solo light of strip 3 is note 11. handleSwitchEvent
    // tests these ranges as plain numbers, so a base changed here must be changed there too.
    _recordArmBase = 0;
    _soloBase = 8;
    _muteBase = 16;
    _selectBase = 24;
    _vpotPushBase = 32;
    _faderTouchBase = 104;
    _rewindSwitch = 91;
    _fastForwardSwitch = 92;
    _stopSwitch = 93;
    _playSwitch = 94;
    _recordSwitch = 95;
    _scrubSwitch = 101;
    _vpotControllerBase = 16;
    _vpotRingBase = 48;
    _jogController = 60;
    _releasedValue = 0;
    // A press is recognised by equality with this value. It must also equal _ledOnValue, because
    // the zoom switch stores its received value as its light state and is later compared with
    // that.
    _pressedValue = 127;
    _ledOnValue = 127;
    _ledOffValue = 0;
    _vpotTicksPerPanStep = 24;
    _jogResolution = 24;
    _userActionCount = 8;
}

// The reply, not this call, leads to the display refresh in handleIdentityRequestReply.
void QVRemoteMixerMackie::sendDeviceQuery() { sendIdentityRequest(); }

//==============================================================================
// Received messages

void QVRemoteMixerMackie::handleMidiEvent(KTMidiEvent* event, double time)
{
    if (!event)
        return;
    // Tested first, since these messages carry no note, controller or channel. The call is
    // virtual, which lets a subclass run its own handshake.
    if (event->isSystemExclusive()) {
        handleSysExEvent(event);
        return;
    }
    const int status = event->getStatus();
    // A release has to arrive as a note-on with velocity 0; status 0x80 has no branch and is
    // dropped.
    if (status == 0x90) {
        handleSwitchEvent(event->getNoteNumber(), event->getVelocity());
    } else if (status == 0xB0) {
        const int controller = event->getControllerNumber();
        const int ticks = signedTicks(event->getControllerValue());
        // The value is a movement, not a position: controller 18 with value 0x43 turns v-pot 2 by
        // -3 ticks.
        if (controller >= _vpotControllerBase && controller < _vpotControllerBase + _vpotCount)
            handleVPotValue(controller - _vpotControllerBase, ticks);
        else if (controller == _jogController)
            handleJogWheel(ticks, time);
    } else if (status == 0xE0) {
        // The channel is the fader number, 0 to 7 for the strips and 8 for the master. Higher
        // channels are dropped before the number can reach the per-fader tables.
        const int fader = event->getChannel();
        if (fader >= _faderCount)
            return;
        // Keeps the top 10 of the 14 pitch-bend bits: bytes 0 and 64 give 512, bytes 112 and 127
        // give 1023.
        const int position = (event->getBytes()[2] << 3) | (event->getBytes()[1] >> 4);
        handleRateLimitedFaderValue(fader, position, time);
    }
}

void QVRemoteMixerMackie::handleSysExEvent(KTMidiEvent* event)
{
    if (!event || event->getLength() < 7)
        return;
    const uint8_t* bytes = event->getBytes();
    // The 0x7E test comes before the manufacturer bytes, since such a reply carries no 00 00 66
    // header at this place.
    if (bytes[1] == 0x7E)
        handleIdentityRequestReply(event);
    else if (bytes[1] == 0x00 && bytes[2] == 0x00 && bytes[3] == 0x66 && bytes[4] == _deviceModelByte && bytes[5] == 0x01)
        handleWakeUpMessage(event);
}

// The content of the reply is not examined; its arrival is enough to set up the displays and then
// fill them.
void QVRemoteMixerMackie::handleIdentityRequestReply(KTMidiEvent*)
{
    initializeDisplays();
    updateAllDisplays();
}

// Starts the exchange again, so a surface that wakes up while the application runs gets its
// displays filled once it replies.
void QVRemoteMixerMackie::handleWakeUpMessage(KTMidiEvent*) { sendIdentityRequest(); }

// Passes on the raw note, not a strip number, and both presses and releases; the receiver sorts
// them out. With the values set above the ranges do not overlap, so the order of the tests has no
// effect. Other notes are ignored.
void QVRemoteMixerMackie::handleSwitchEvent(int note, int value)
{
    const bool pressed = value == _pressedValue;
    if (note == _scrubSwitch || note == _rewindSwitch || note == _fastForwardSwitch || note == _stopSwitch
        || note == _playSwitch || note == _recordSwitch)
        handleTransportSwitch(note, value);
    else if (note >= 0 && note <= 7)
        handleRecordSwitch(note, value);
    else if (note >= 8 && note <= 15)
        handleSoloSwitch(note, value);
    else if (note >= kFirstFunctionKey && note < kFirstFunctionKey + 8)
        handleFunctionSwitch(note, value);
    else if (note >= 16 && note <= 23)
        handleMuteSwitch(note, value);
    else if (note >= 24 && note <= 31)
        handleSelectSwitch(note, value);
    else if (note >= 32 && note <= 39)
        handleVPotPushButton(note, value);
    else if (note >= 104 && note <= 112)
        handleFaderTouchSensor(note, value);
    else if (note >= kBankDownBy8 && note <= kBankUpBy1)
        handleBankSwitch(note, value);
    else if (note == kTimeModeSwitch) {
        if (!pressed)
            return;
        // Mode 0 shows bars and beats, and any other value shows SMPTE time. A press in any
        // non-zero mode therefore returns to 0.
        _timeDisplayMode = _timeDisplayMode == 0 ? 2 : 0;
        updateTimeDisplayModeLeds();
        showPlayPosition();
    } else if (note >= kCursorUp && note <= kCursorRight)
        handleCursorSwitch(note, value);
    else if (note == kZoomSwitch)
        setSwitchState(kZoomSwitch, value);
}

void QVRemoteMixerMackie::handleFunctionSwitch(int note, int value)
{
    // Notes 54 to 61 give the action indexes 0 to 7, matching _userActionCount.
    if (value == _pressedValue)
        sendUserAssignableActionAtIndex(note - kFirstFunctionKey);
}

void QVRemoteMixerMackie::handleBankSwitch(int note, int value)
{
    if (value != _pressedValue || getArrangementTrackCount() <= 0)
        return;
    int offset = _bankOffset;
    const int step = _stripCount;
    switch (note) {
    case kBankDownBy8:
        // From a position between banks the first press only aligns: offset 11 goes down to 8 or
        // up to 16. From 8 it moves a full bank, to 0 or 16.
        offset = offset % step ? step * (offset / step) : offset - step;
        break;
    case kBankUpBy8:
        offset = offset % step ? step * (offset / step + 1) : offset + step;
        break;
    case kBankDownBy1:
        offset -= 1;
        break;
    default:
        offset += 1;
        break;
    }
    // The steps above may leave the valid range, as 0 down by 8 gives -8, so the limit is applied
    // once here. The strips then stand for other tracks and are all redrawn.
    _bankOffset = clampBankOffset(offset);
    updateAllTrackDisplays();
}

void QVRemoteMixerMackie::handleCursorSwitch(int note, int value)
{
    if (value != _pressedValue)
        return;
    QVHarmovaApplication* application = getHarmovaApplication();
    // The stored light state doubles as the modifier: it is on from the press of the zoom switch
    // until its release.
    if (getSwitchState(kZoomSwitch) == _ledOnValue) {
        QVHrmvView* view = application ? application->getCurrentHrmvView() : nullptr;
        if (!view)
            return;
        switch (note) {
        case kCursorUp: view->zoomInVertically(); break;
        case kCursorDown: view->zoomOutVertically(); break;
        case kCursorLeft: view->zoomOutHorizontally(); break;
        default: view->zoomInHorizontally(); break;
        }
        return;
    }
    // Without zoom the cursor acts as the arrow key of the computer keyboard, so it runs whatever
    // action the short cuts bind to that key. The names must follow the order of the cursor notes.
    static const char* const keys[] = {"Up", "Down", "Left", "Right"};
    KTEvent* key = KTEvent::createKeyEventWithKeyDescription(KTString::createWithCString(keys[note - kCursorUp]));
    KTString* name = KTShortCutHandler::defaultShortCutHandler()->getActionNameForKeyDown(key);
    KTApplication* app = KTApplication::getApplication();
    if (!name || !app)
        return;
    KTAction* action = KTAction::createWithName(name);
    // Held across the dispatch, so the action outlives anything its handlers release.
    action->retain();
    app->dispatchAction(action);
    action->release();
}

//==============================================================================
// Values

float QVRemoteMixerMackie::getGainFloatValueForFaderPositionValue(int position)
{
    // The full travel of 1023 steps covers the fader scale from 0 to 1.27.
    return KTFactorForAudioFader(float(position) / 1023.0f * 1.27f);
}

int QVRemoteMixerMackie::getFaderPositionValueForGainFloatValue(float gain)
{
    // Adding 0.5 rounds to the nearest step: fader value 1.0 gives 806. The clamp keeps gains
    // beyond the scale within 10 bits.
    const int position = int(KTAudioFaderForFactor(gain) / 1.27f * 1023.0f + 0.5f);
    return std::clamp(position, 0, 1023);
}

int QVRemoteMixerMackie::getVPotValueForValueAndFormat(int value, int format)
{
    value = std::clamp(value, 0, 1000);
    // Rounds to one of eleven ring positions, 1 to 11, as code 0 is not produced. Value 500 gives
    // 6, and 22 with format 1.
    return (((value + 50) / 100 + 1) & 0x0F) + (format == 1 ? 0x10 : 0);
}

//==============================================================================
// Feedback

void QVRemoteMixerMackie::updateAllDisplays()
{
    QVRemoteMixerCtrl::updateAllDisplays();
    updateTimeDisplayModeLeds();
}

void QVRemoteMixerMackie::updateTimeDisplayModeLeds()
{
    // Exactly one light of the pair is on.
    setSwitchState(kSmpteLed, _timeDisplayMode != 0 ? _ledOnValue : _ledOffValue);
    setSwitchState(kBeatsLed, _timeDisplayMode == 0 ? _ledOnValue : _ledOffValue);
}

void QVRemoteMixerMackie::handleTimeDisplayModeChange()
{
    // The frame type is read again before the redraw; without an application the last one stays.
    if (QVHarmovaApplication* application = getHarmovaApplication())
        _smpteType = application->getSmpteType();
    updateAllDisplays();
}

void QVRemoteMixerMackie::updateMuteAndSoloSwitch(int strip)
{
    // A strip beyond the last track has no track, and both its lights go off.
    KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(strip);
    setSwitchState(_soloBase + strip, track && track->isSolo() ? _ledOnValue : _ledOffValue);
    setSwitchState(_muteBase + strip, track && track->isMuted() ? _ledOnValue : _ledOffValue);
}

void QVRemoteMixerMackie::updateAllMuteAndSoloSwitches()
{
    for (int strip = 0; strip < _stripCount; ++strip)
        updateMuteAndSoloSwitch(strip);
    // Looks at all visible tracks, not just the current bank, so a solo scrolled out of sight
    // still shows. updateMuteAndSoloSwitch alone does not refresh this light.
    bool anySolo = false;
    if (KTAudioMixer* mixer = getMixer())
        for (int i = 0; i < mixer->getVisibleTrackCount(); ++i)
            anySolo = anySolo || mixer->getVisibleTrackAtIndex(i)->isSolo();
    setSwitchState(kAnySoloLed, anySolo ? _ledOnValue : _ledOffValue);
}

void QVRemoteMixerMackie::updateTextDisplay(int unit)
{
    KTString* title = nullptr;
    KTString* lower = nullptr;
    if (getMixer()) {
        KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(unit);
        if (!track)
            return;
        title = track->getTitle() ? track->getTitle() : KTSTR("");
        lower = KTSTR("Pan");
    } else {
        title = KTSTR("");
        lower = KTSTR("");
    }
    // Each text is stored before it is sent, because sending compares the stored characters with
    // those last sent.
    setStringForDisplayUnitText(title, unit, 0, false);
    sendDisplayUnitText(unit, 0, false);
    setStringForDisplayUnitText(lower, unit, 1, false);
    sendDisplayUnitText(unit, 1, false);
}

//==============================================================================
// Sent messages

void QVRemoteMixerMackie::sendSwitchState(int switchNumber, int state)
{
    sendMidiEventWith3Bytes(0x90, switchNumber & 0x7F, state & 0x7F);
}

void QVRemoteMixerMackie::sendFaderValue(int fader, int position)
{
    // The reverse of the packing in handleMidiEvent: 1023 becomes the bytes 112 and 127.
    sendMidiEventWith3Bytes(0xE0 + (fader & 0x0F), (position & 7) << 4, (position >> 3) & 0x7F);
}

void QVRemoteMixerMackie::sendVPotValue(int vpot, int code)
{
    sendMidiControllerEvent(_vpotRingBase + vpot, code & 0x7F);
}

void QVRemoteMixerMackie::sendDisplayUnitText(int unit, int line, bool temporary)
{
    const int index = getIndexForVPotAndLine(unit, line);
    int first = 0;
    int last = 0;
    // Nothing differs, so no message is needed.
    if (!takeChangedDisplayCharacters(index, temporary, &first, &last))
        return;
    // The last byte is the position of the first changed character: index 2 with first 3 gives 17.
    // With 16 units of 7 it reaches at most 111, which fits a 7-bit data byte.
    std::vector<uint8_t> message = {0xF0, 0x00, 0x00, 0x66, uint8_t(_deviceModelByte), 0x12,
        uint8_t(index * _charactersPerUnit + first)};
    // takeChangedDisplayCharacters has already copied the new characters here, for normal and
    // temporary text alike.
    const uint8_t* sent = _sentDisplay.data() + size_t(index * _charactersPerUnit);
    for (int i = first; i <= last; ++i)
        message.push_back(sent[i]);
    message.push_back(0xF7);
    sendMidiSysexEvent(message.data(), int(message.size()));
}

void QVRemoteMixerMackie::showPlayPosition()
{
    char text[32];
    if (_timeDisplayMode != 0) {
        int hours = 0, minutes = 0, seconds = 0, frames = 0;
        bool negative = false;
        if (_timeTrackClient) {
            double t = getDisplaySongTimeFromBeatOrigin();
            // The sign is taken off before the conversion and printed separately.
            if (t < 0) {
                t = -t;
                negative = true;
            }
            const _KTSMPTETime smpte = KTAudioTimeStamp::getSMPTETimeForSongTime(t, uint32_t(_smpteType));
            hours = smpte.hours;
            minutes = smpte.minutes;
            seconds = smpte.seconds;
            frames = smpte.frames;
        }
        // The minus sign takes one column from the hours, so both formats fill ten digits: one
        // second before zero reads -000001000.
        std::snprintf(text, sizeof text, negative ? "-%02d%02d%02d%03d" : "%03d%02d%02d%03d", hours, minutes, seconds,
            frames);
    } else {
        int bar = 1, beat = 1, subBeat = 1, tick = 0;
        getPositionValues(&bar, &beat, &subBeat, &tick);
        // Bar 12, beat 3, sub-beat 1, tick 40 gives 0120301040.
        std::snprintf(text, sizeof text, "%03d%02d%02d%03d", bar, beat, subBeat, tick);
    }
    for (int i = 0; i < _timeDisplayDigits; ++i) {
        const uint8_t c = text[i] ? uint8_t(text[i]) & 0x7F : uint8_t(' ');
        _timeCharacters[size_t(i)] = c;
        // While time runs, only the digits that changed since the last call are sent.
        if (_sentTimeCharacters[size_t(i)] == c)
            continue;
        _sentTimeCharacters[size_t(i)] = c;
        // The controllers count down from left to right: 73 is the first digit, 64 the tenth.
        sendMidiControllerEvent(73 - i, c);
    }
}
