// The Radikal SAC protocol: controller switches and faders, pressure rings,
// controller-pair displays and the system-exclusive identity and configuration.
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerSAC.h"

#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Strings/KTString.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Translates between the mixer and a SAC surface over MIDI. Incoming system-exclusive messages go
// to the identity check, whose success configures the unit and redraws it; controller messages on
// the system channel are split into switches, faders, v-pots and the jog wheel. Switches change
// the mode fields or the mixer tracks, and the update methods turn that state back into LEDs,
// rings and text. Rings, text and time digits are compared with what was last sent, so
// initializeDisplays has to precede a full redraw of a unit whose contents are unknown.
KT_IMPLEMENT_CLASS(QVRemoteMixerSAC, QVRemoteMixerCtrl)

namespace {
// The values up to 66 are switch numbers, and the LED ranges use the same numbers as their
// switches. The last two are controller numbers for the time display, a separate number space.
enum : int {
    kSoloModeSwitch = 0,
    kFirstMixerMode = 19,
    kLastMixerMode = 27,
    kFirstTrackCategory = 28,
    kLastTrackCategory = 33,
    kFirstTrackGroup = 34,
    kLastTrackGroup = 37,
    kFirstChannelStripMode = 39,
    kLastChannelStripMode = 43,
    kFirstNumberKey = 57,
    kLastNumberKey = 66,
    kTimeAddressController = 103,
    kTimeDigitController = 104,
};

// Contains each number from 19 to 27 once. The order decides only the sequence in which the LEDs
// are set, not which one is lit.
const int kMixerModeLeds[] = {19, 20, 22, 24, 26, 21, 23, 25, 27};
} // namespace

KTString* QVRemoteMixerSAC::getControllerClassname() { return KTSTR("QVRemoteMixerSACCtrl"); }

// Claims events by channel alone; a null event is refused.
bool QVRemoteMixerSAC::mapsMidiEvent(KTMidiEvent* event) { return event && event->getChannel() == _systemChannel; }

void QVRemoteMixerSAC::initSubclassSpecificValues()
{
    // The base's values are the SAC's but for these.
    QVRemoteMixerCtrl::initSubclassSpecificValues();
    // The same byte stands in the expected identity reply and in the configuration message.
    _deviceModelByte = 0x2A;
    _systemChannel = 15;
    _timeDisplayDigits = 8;
    // Mute and solo share switches 1-8, select and record-arm 9-16.
    _soloBase = 1;
    _recordArmBase = 9;
    _vpotTicksPerPanStep = 16;
    _jogResolution = 48;
    // Sized from _vpotCount, so it must follow the base call. -1 can equal no 7-bit value, which
    // forces the first ring message to carry its high byte.
    _ringHighBytes.assign(size_t(_vpotCount), -1);
}

// Returns the mode fields to their starting state and forgets the ring bytes. A _channelStripMode
// of 0 matches none of the LEDs 39 to 43, so all of them go dark.
void QVRemoteMixerSAC::initializeDisplays()
{
    QVRemoteMixerCtrl::initializeDisplays();
    _trackCategory = kFirstTrackCategory;
    _trackGroup = kFirstTrackGroup;
    _mixerMode = kFirstMixerMode;
    _channelStripMode = 0;
    _soloMode = false;
    _ringHighBytes.assign(size_t(_vpotCount), -1);
}

//==============================================================================
// Identity and configuration

void QVRemoteMixerSAC::sendDeviceQuery() { sendIdentityRequest(); }

void QVRemoteMixerSAC::sendIdentityRequest()
{
    static const uint8_t request[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    sendMidiSysexEvent(request, int(sizeof request));
}

void QVRemoteMixerSAC::handleSysExEvent(KTMidiEvent* event)
{
    // The length test comes first so that byte 1 can be read. 0x7E marks a universal non-real-time
    // message, the class to which identity replies belong.
    if (event && event->getLength() > 5 && event->getBytes()[1] == 0x7E)
        handleIdentityRequestReply(event);
}

void QVRemoteMixerSAC::handleIdentityRequestReply(KTMidiEvent* event)
{
    static const uint8_t expected[] = {0x06, 0x02, 0x00, 0x01, 0x36, 0x2A};
    // Bytes 3 to 8 and the end byte are read: a shorter reply is not this surface's.
    const int length = event->getLength();
    const uint8_t* bytes = event->getBytes();
    if (length < 10 || bytes[length - 1] != 0xF7 || !std::equal(expected, expected + 6, bytes + 3))
        return;
    // Byte 2 of the reply is the unit's device number, which addresses the configuration message
    // to it.
    sendSystemConfiguration(bytes[2]);
}

// Both arguments are masked to their field width, 7 bits for the device number and 4 for the
// channel, so neither can put a status byte inside the system-exclusive message.
void QVRemoteMixerSAC::sendConfigurationMessage(int deviceNumber, int channel)
{
    const uint8_t message[] = {0xF0, 0x00, 0x01, 0x36, 0x2A, uint8_t(deviceNumber & 0x7F), 0x44, 0x00, 0x00, 0x00, 0x42,
        uint8_t(channel & 0x0F), 0xF7};
    sendMidiSysexEvent(message, int(sizeof message));
}

// The channel is configured first because the redraw that follows is sent on it.
// initializeDisplays then clears the record of sent ring values before everything is sent again.
void QVRemoteMixerSAC::sendSystemConfiguration(int deviceNumber)
{
    sendConfigurationMessage(deviceNumber, _systemChannel);
    initializeDisplays();
    updateAllDisplays();
}

void QVRemoteMixerSAC::setSystemChannel(int channel)
{
    // A channel outside 0 to 15 is ignored, with no message sent and nothing saved.
    if (channel < 0 || channel > 15)
        return;
    const int previous = _systemChannel;
    // Sent before _systemChannel changes: the old channel fills the device number and the new one
    // the channel byte. The redraw below already uses the new channel.
    sendConfigurationMessage(previous, channel);
    _systemChannel = channel;
    saveMidiDevices();
    initializeDisplays();
    updateAllDisplays();
}

//==============================================================================
// Received messages

void QVRemoteMixerSAC::handleMidiEvent(KTMidiEvent* event, double time)
{
    if (!event)
        return;
    // System-exclusive messages carry no channel, so they must be handled before the channel test
    // below would drop them.
    if (event->isSystemExclusive()) {
        handleSysExEvent(event);
        return;
    }
    if (event->getChannel() != _systemChannel || event->getStatus() != 0xB0)
        return;
    const int controller = event->getControllerNumber();
    const int value = event->getControllerValue();
    // Reads the value as a signed 7-bit number for the relative controls: 1 is one tick forward,
    // 127 becomes -1 and 64 becomes -64.
    const int ticks = value > 63 ? value - 128 : value;
    // For switches the roles are swapped: the controller number carries the state and the value
    // names the switch. sendSwitchState uses the same arrangement for the LEDs.
    if (controller <= 2)
        handleSwitchEvent(value, controller);
    else if (controller >= _faderControllerBase && controller < _faderControllerBase + _faderCount)
        handleFaderValue(controller - _faderControllerBase, value);
    else if (controller >= _vpotControllerBase && controller < _vpotControllerBase + _vpotCount) {
        if (ticks != 0)
            handleVPotValue(controller - _vpotControllerBase, ticks);
    } else if (controller == _jogController && ticks != 0)
        handleJogWheel(ticks, time);
}

// Dispatches by number range, and the first match wins, so a range that is moved or widened may
// hide a later one. The mode switches react to the press and ignore the release.
void QVRemoteMixerSAC::handleSwitchEvent(int number, int state)
{
    const bool pressed = state == _pressedValue;
    if (number >= _scrubSwitch && number <= _recordSwitch) {
        handleTransportSwitch(number, state);
    } else if (number >= 1 && number <= 8) {
        handleMuteSwitch(number, state);
    } else if (number >= 9 && number <= 16) {
        handleSelectSwitch(number, state);
    } else if (number >= _vpotPushBase && number < _vpotPushBase + _vpotCount) {
        handleVPotPushButton(number, state);
    } else if (number >= _faderTouchBase && number < _faderTouchBase + _faderCount) {
        handleFaderTouchSensor(number, state);
    } else if (number == kSoloModeSwitch) {
        handleMuteSwitch(kSoloModeSwitch, state);
    } else if (number >= kFirstMixerMode && number <= kLastMixerMode) {
        if (!pressed)
            return;
        // A mixer mode and a channel strip mode exclude each other, so selecting one sets the
        // other to 0, which matches no LED.
        _mixerMode = number;
        _channelStripMode = 0;
        updateAllTrackDisplays();
    } else if (number == kFirstTrackCategory) {
        if (pressed)
            _trackCategory = kFirstTrackCategory;
    } else if (number >= kFirstTrackGroup && number <= kLastTrackGroup) {
        if (!pressed || getArrangementTrackCount() <= 0)
            return;
        // The four group switches ask for offsets 0, 8, 16 and 24, but clampBankOffset may return
        // less.
        _bankOffset = clampBankOffset((number - kFirstTrackGroup) * 8);
        // The LED follows the offset actually reached, not the switch pressed. If switch 37 asks
        // for 24 and the clamp returns 12, the tests stop at 36 and that LED is lit.
        _trackGroup = kFirstTrackGroup;
        if (_bankOffset > 0)
            _trackGroup = 35;
        if (_bankOffset > 8)
            _trackGroup = 36;
        if (_bankOffset > 16)
            _trackGroup = 37;
        updateAllTrackDisplays();
    } else if (number == kFirstChannelStripMode || number == kFirstChannelStripMode + 1) {
        if (!pressed)
            return;
        _mixerMode = 0;
        _channelStripMode = number;
        updateAllTrackDisplays();
    } else if (number >= 44 && number <= 47) {
        handleMarkerNavigationSwitch(number, state);
    } else if (number >= kFirstNumberKey && number <= kLastNumberKey) {
        // Switch 57 runs slot 0 and switch 66 slot 9, the order in which the set-up window lists
        // its number keys.
        if (pressed)
            sendUserAssignableActionAtIndex(number - kFirstNumberKey);
    }
}

// Switch 0 flips what the eight track switches mean, and the others toggle solo or mute on their
// track accordingly. All LEDs are refreshed afterwards because a change of mode gives every one of
// them a new meaning.
void QVRemoteMixerSAC::handleMuteSwitch(int number, int state)
{
    if (state != _pressedValue)
        return;
    if (number == kSoloModeSwitch) {
        _soloMode = !_soloMode;
    } else if (KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(number - _muteBase)) {
        if (_soloMode)
            track->setIsSolo(!track->isSolo());
        else
            track->setIsMuted(!track->isMuted());
    }
    updateAllMuteAndSoloSwitches();
}

// In input recording mode the select switches arm tracks instead. updateSelectOrRecordingLed tests
// the same mode, so switch and LED keep the same meaning.
void QVRemoteMixerSAC::handleSelectSwitch(int number, int state)
{
    KTAudioMixer* mixer = getMixer();
    if (mixer && mixer->getRecordingMode() == QVAudioMixerTrackInputRecording)
        handleRecordSwitch(number, state);
    else
        QVRemoteMixerCtrl::handleSelectSwitch(number, state);
}

//==============================================================================
// Values

float QVRemoteMixerSAC::getGainFloatValueForFaderPositionValue(int position)
{
    return KTFactorForAudioFader(float(position) / 127.0f * 1.27f);
}

int QVRemoteMixerSAC::getFaderPositionValueForGainFloatValue(float gain)
{
    // Inverse of the method above; adding 0.5 rounds to the nearest position, so fader value 1.0
    // gives 100.5 and then 100. The clamp keeps the result in 7 bits.
    const int position = int(KTAudioFaderForFactor(gain) / 1.27f * 127.0f + 0.5f);
    return std::clamp(position, 0, 127);
}

// Maps 0..1000 to ring positions 1..127 and puts the ring style in the bits above the low seven. A
// value of 500 gives 64 + 1 = 65, and format 1 adds 1536 (12 * 128) for a code of 1601.
// sendVPotValue splits that into 12 and 65.
int QVRemoteMixerSAC::getVPotValueForValueAndFormat(int value, int format)
{
    value = std::clamp(value, 0, 1000);
    const int position = std::min(int((double(value) + 3.90625) / 7.8125) + 1, 127);
    return position + (format == 1 ? 1536 : 128);
}

//==============================================================================
// Feedback

void QVRemoteMixerSAC::updateModeStateDisplays()
{
    for (int led = kFirstTrackCategory; led <= kLastTrackCategory; ++led)
        setSwitchState(led, led == _trackCategory ? _ledOnValue : _ledOffValue);
    for (int led = kFirstTrackGroup; led <= kLastTrackGroup; ++led)
        setSwitchState(led, led == _trackGroup ? _ledOnValue : _ledOffValue);
    for (int led : kMixerModeLeds)
        setSwitchState(led, led == _mixerMode ? _ledOnValue : _ledOffValue);
    for (int led = kFirstChannelStripMode; led <= kLastChannelStripMode; ++led)
        setSwitchState(led, led == _channelStripMode ? _ledOnValue : _ledOffValue);
}

void QVRemoteMixerSAC::updateAllTrackDisplays()
{
    // The mode LEDs are refreshed here so that switch handlers need just one call after changing a
    // mode.
    updateModeStateDisplays();
    QVRemoteMixerCtrl::updateAllTrackDisplays();
}

void QVRemoteMixerSAC::updateAllMuteAndSoloSwitches()
{
    if (!getMixer()) {
        // Runs to _stripCount inclusive, because LED 0 is the solo mode light and the strips start
        // at 1.
        for (int led = 0; led <= _stripCount; ++led)
            setSwitchState(led, _ledOffValue);
        return;
    }
    setSwitchState(kSoloModeSwitch, _soloMode ? _ledOnValue : _ledOffValue);
    for (int strip = 0; strip < _stripCount; ++strip) {
        KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(strip);
        if (!track)
            continue;
        const bool lit = _soloMode ? track->isSolo() : track->isMuted();
        setSwitchState(_muteBase + strip, lit ? _ledOnValue : _ledOffValue);
    }
}

// One LED per strip serves both selection and record arming, which is why both update methods
// below lead here. A strip without a track is dark in either mode.
void QVRemoteMixerSAC::updateSelectOrRecordingLed(int strip)
{
    KTAudioMixerTrack* track = getTargetMixerTrackForHardwareTrack(strip);
    KTAudioMixer* mixer = getMixer();
    bool lit;
    if (mixer && mixer->getRecordingMode() == QVAudioMixerTrackInputRecording)
        lit = track && track->isRecording();
    else
        lit = track && track == getSelectedMixerTrack();
    setSwitchState(_selectBase + strip, lit ? _ledOnValue : _ledOffValue);
}

void QVRemoteMixerSAC::updateRecordingSwitch(int strip) { updateSelectOrRecordingLed(strip); }

void QVRemoteMixerSAC::updateSelectSwitch(int strip) { updateSelectOrRecordingLed(strip); }

void QVRemoteMixerSAC::updateTextDisplay(int unit)
{
    if (unit < 0 || unit >= _displayUnitsPerLine)
        return;
    if (!getMixer()) {
        setStringForDisplayUnitText(KTSTR(""), unit, 0, false);
        sendDisplayUnitText(unit, 0, false);
        setStringForDisplayUnitText(KTSTR(""), unit, 1, false);
        sendDisplayUnitText(unit, 1, false);
        return;
    }
    KTAudioMixerTrack* track = unit < _stripCount ? getTargetMixerTrackForHardwareTrack(unit) : nullptr;
    if (!track)
        return;
    setStringForDisplayUnitText(track->getTitle() ? track->getTitle() : KTSTR(""), unit, 0, false);
    sendDisplayUnitText(unit, 0, false);
    if (_mixerMode == kFirstMixerMode) {
        setStringForDisplayUnitText(KTSTR("Pan"), unit, 1, false);
        sendDisplayUnitText(unit, 1, false);
    }
}

//==============================================================================
// Sent messages

void QVRemoteMixerSAC::sendSwitchState(int number, int state) { sendMidiControllerEvent(state & 0x7F, number & 0x7F); }

void QVRemoteMixerSAC::sendFaderValue(int fader, int position)
{
    sendMidiControllerEvent(_faderControllerBase + fader, position & 0x7F);
}

// The high part holds the ring style and is sent only when it differs from the last one sent to
// this ring. It goes out before the position, so the position is read under the right style. The
// index must be a valid v-pot, as it is not checked here.
void QVRemoteMixerSAC::sendVPotValue(int vpot, int code)
{
    const int status = 0xA0 | _systemChannel;
    const int high = (code >> 7) & 0x7F;
    if (_ringHighBytes[size_t(vpot)] != high) {
        sendMidiEventWith3Bytes(status, 67 + vpot, high);
        _ringHighBytes[size_t(vpot)] = high;
    }
    sendMidiEventWith3Bytes(status, 83 + vpot, code & 0x7F);
}

void QVRemoteMixerSAC::sendDisplayUnitText(int unit, int line, bool temporary)
{
    if (unit < 0 || unit >= 12)
        return;
    const int index = getIndexForVPotAndLine(unit, line);
    int first = 0;
    int last = 0;
    // Nothing is sent when no character changed; otherwise first and last bound the changed part,
    // both inclusive.
    if (!takeChangedDisplayCharacters(index, temporary, &first, &last))
        return;
    const int addressController = 112 + 3 * (unit / 4);
    sendMidiControllerEvent(addressController, (unit % 4) * 10 + line * 64 + first);
    const uint8_t* sent = _sentDisplay.data() + size_t(index * _charactersPerUnit);
    for (int i = first; i <= last; ++i)
        sendMidiControllerEvent(addressController + 1, sent[i] & 0x7F);
}

void QVRemoteMixerSAC::showPlayPosition()
{
    char text[48];
    // Positions of the digits that carry a dot, set for two-digit groups: bar 12, beat 3, sub-beat
    // 2, tick 45 reads 12.03.02.45.
    int dots[3] = {1, 3, 5};
    if (_timeDisplayMode != 0) {
        int hours = 0, minutes = 0, seconds = 0, frames = 0;
        if (_timeTrackClient) {
            double t = getDisplaySongTimeFromBeatOrigin();
            const _KTSMPTETime smpte = KTAudioTimeStamp::getSMPTETimeForSongTime(t < 0 ? -t : t, uint32_t(_smpteType));
            hours = smpte.hours;
            minutes = smpte.minutes;
            seconds = smpte.seconds;
            frames = smpte.frames;
        }
        std::snprintf(text, sizeof text, "%02d%02d%02d%02d", hours, minutes, seconds, frames);
    } else {
        int bar = 1, beat = 1, subBeat = 1, tick = 0;
        getPositionValues(&bar, &beat, &subBeat, &tick);
        if (bar <= 99) {
            std::snprintf(text, sizeof text, "%02d%02d%02d%02d", std::abs(bar), beat, subBeat, tick);
        } else {
            // A three-digit bar moves the dots one place right and makes the text nine characters
            // long. The display takes eight, so the last tick digit drops off: 120, 3, 2, 45 reads
            // 120.03.02.4.
            std::snprintf(text, sizeof text, "%03d%02d%02d%02d", bar, beat, subBeat, tick);
            dots[0] = 2;
            dots[1] = 4;
            dots[2] = 6;
        }
    }
    const int digits = _timeDisplayDigits;
    for (int i = 0; i < digits; ++i) {
        const bool dot = i == dots[0] || i == dots[1] || i == dots[2];
        // The low four bits of an ASCII digit are its value and 0x10 adds the dot, so '3' becomes
        // 0x03, or 0x13 with a dot.
        _timeCharacters[size_t(i)] = uint8_t((text[i] & 0x0F) + (dot ? 0x10 : 0));
    }
    // Finds the outermost changed digits, scanning from the right. The first hit fixes rightmost,
    // while leftmost moves on to the last hit.
    int rightmost = -1;
    int leftmost = -1;
    for (int i = digits - 1; i >= 0; --i) {
        if (_timeCharacters[size_t(i)] == _sentTimeCharacters[size_t(i)])
            continue;
        if (rightmost < 0)
            rightmost = i;
        leftmost = i;
    }
    if (rightmost < 0)
        return;
    // The address counts from the right, starting at 0, and the digits then follow leftwards. If
    // positions 3 and 6 changed, address 1 is sent, followed by digits 6, 5, 4 and 3; the
    // unchanged ones between are repeated because the address is sent just once.
    sendMidiControllerEvent(kTimeAddressController, digits - 1 - rightmost);
    for (int i = rightmost; i >= leftmost; --i) {
        _sentTimeCharacters[size_t(i)] = _timeCharacters[size_t(i)];
        sendMidiControllerEvent(kTimeDigitController, _timeCharacters[size_t(i)]);
    }
}
