// QVRemoteMixerCtrl: the common base of the family's MIDI control surfaces.
// While it runs, the strips of the hardware (fader, v-pot, mute, solo, select,
// record-arm, a display unit) drive one bank of the visible tracks of the
// current arrangement's mixer, the master fader the mixer's output gain, the
// transport switches and the jog wheel the application's transport, and the
// function keys user-assigned actions; every change is reflected back. The
// surface keeps what it last sent (switch states, fader positions, ring codes,
// display characters, time digits) and sends only what changed.
//
//     QVRemoteMixerMackie* surface = KTNewObject<QVRemoteMixerMackie>();
//     surface->setMidiSourceIdentifier(source);        // the surface's output
//     surface->setMidiDestinationIdentifier(destination);
//     surface->run();                                  // start-up exchange, then all state
//
// The concrete classes supply the wire protocol through the virtual
// operations and the values set in initSubclassSpecificValues.
//
// Threads: main thread only. The source queue is drained when its
// notification arrives there; the three timers are main-loop timers.
#pragma once

#include "KTAudio/Midi/KTMidiDevice.h"

#include <cstdint>
#include <vector>

class KTAudioMixer;
class KTAudioMixerTrack;
class KTList;
class KTMidiEvent;
class KTModelObjectChangeKind;
class KTNotification;
class KTString;
class KTTimer;
class QVArrangement;
class QVHarmovaApplication;
class QVTimeTrackClient;

class QVRemoteMixerCtrl : public KTMidiDevice {
    KT_DECLARE_CLASS(QVRemoteMixerCtrl)
public:
    // Where the surface reads the time for its deadlines and how it pauses at
    // termination; tests put their virtual clock here.
    using NowFunction = double (*)();
    using SleepFunction = void (*)(double seconds);
    static void setClockFunctions(NowFunction now, SleepFunction sleep);
    static double getCurrentTime();

    void initObject() override;
    void releaseObjects() override;
    // Version 2: the device part, the user-action list, the system channel.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void handleNotification(KTNotification* notification) override;

    void run() override;
    void stop() override;
    bool mapsMidiEvent(KTMidiEvent* event) override;

    //==============================================================================
    // Protocol and state (virtual, in this order)

    virtual void initSubclassSpecificValues();
    virtual void sendDeviceQuery();
    virtual void initializeDisplays();
    virtual void handleMidiEvent(KTMidiEvent* event, double time);
    virtual void handleSysExEvent(KTMidiEvent* event);
    virtual void handleSwitchEvent(int switchNumber, int value);
    virtual void handleFaderValue(int fader, int position);
    virtual void handleSelectSwitch(int switchNumber, int value);
    virtual void handleMuteSwitch(int switchNumber, int value);
    virtual void handleRecordSwitch(int switchNumber, int value);
    virtual void handleSoloSwitch(int switchNumber, int value);
    virtual void handleRecordingModeChange();
    virtual float getGainFloatValueForFaderPositionValue(int position);
    virtual int getFaderPositionValueForGainFloatValue(float gain);
    virtual int getVPotValueForValueAndFormat(int value, int format);
    virtual void reflectHostChange(KTModelObjectChangeKind* kind);
    virtual void updateAllDisplays();
    virtual void updateAllTrackDisplays();
    virtual void updateFader(int fader);
    virtual void updateAllMuteAndSoloSwitches();
    virtual void updateMuteAndSoloSwitch(int strip);
    virtual void updateAllTextDisplays();
    virtual void updateTextDisplay(int unit);
    virtual void updateAllRecordingSwitches();
    virtual void updateRecordingSwitch(int strip);
    virtual void updateAllSelectSwitches();
    virtual void updateSelectSwitch(int strip);
    virtual void setFaderValue(int fader, int position, float decibels, bool showText);
    virtual void showPlayPosition();
    virtual void handleTimeDisplayModeChange();
    virtual void sendSwitchState(int switchNumber, int state);
    virtual void sendFaderValue(int fader, int position);
    virtual void sendVPotValue(int vpot, int code);
    virtual void sendDisplayUnitText(int unit, int line, bool temporary);
    virtual void setSystemChannel(int channel);
    virtual void sendIdentityRequest();
    virtual void handleIdentityRequestReply(KTMidiEvent* event);

    //==============================================================================
    // Binding and configuration

    // Retained; the same arrangement again changes nothing.
    void setArrangement(QVArrangement* arrangement);
    QVArrangement* getArrangement() const { return _arrangement; }
    KTAudioMixer* getMixer();
    int getSystemChannel() const { return _systemChannel; }
    int getDeviceModelByte() const { return _deviceModelByte; }

    int getUserAssignableActionCount() const { return _userActionCount; }
    KTString* getUserAssignableActionNameAtIndex(int index);
    // A null name stores "QVNoUserActionAssigned"; an index beyond the list is ignored.
    void setUserAssignableActionNameAtIndex(KTString* name, int index);
    void sendUserAssignableActionAtIndex(int index);

    int getTrackIndexOffset() const { return _bankOffset; }
    double getFaderTimeResolution() const { return _faderTimeResolution; }
    void setFaderTimeResolution(double seconds) { _faderTimeResolution = seconds; }
    int getTimeDisplayMode() const { return _timeDisplayMode; }
    void setTimeDisplayMode(int mode) { _timeDisplayMode = mode; }
    int getSmpteType() const { return _smpteType; }
    void setSmpteType(int type) { _smpteType = type; }

    //==============================================================================
    // Mapping helpers

    int getTargetTrackNumberForHardwareTrack(int strip) const { return strip + _bankOffset; }
    KTAudioMixerTrack* getTargetMixerTrackForHardwareTrack(int strip);
    int getArrangementTrackCount();
    KTAudioMixerTrack* getSelectedMixerTrack();
    int getIndexForVPotAndLine(int unit, int line) const;
    void getVPotAndLineForIndex(int index, int* unit, int* line) const;

    //==============================================================================
    // Sending (to the destination port)

    void sendMidiEvent(KTMidiEvent* event);
    void sendMidiEventWith3Bytes(int status, int data1, int data2);
    void sendMidiControllerEvent(int number, int value);
    void sendMidiSysexEvent(const uint8_t* bytes, int length);

    //==============================================================================
    // State that sends only changes

    void setSwitchState(int switchNumber, int state);
    int getSwitchState(int switchNumber) const;
    void setVPotValue(int vpot, float value, int format);
    void setStringForDisplayUnitText(KTString* text, int unit, int line, bool temporary);
    void setTemporaryDisplayString(KTString* text, int unit, int line);
    void requestFaderAutoUpdate(int fader);
    // The fader rate limit: handled at once, or the last position 0.1 s later.
    void handleRateLimitedFaderValue(int fader, int position, double time);
    void setStringForLineDisplay(KTString* text, int line, bool temporary);
    void sendWholeDisplay();
    void resetDisplayString(int index);

    //==============================================================================
    // Strip, transport and timer work

    void handleVPotPushButton(int switchNumber, int value);
    void handleVPotValue(int vpot, int ticks);
    void handleFaderTouchSensor(int switchNumber, int value);
    void handleMarkerNavigationSwitch(int switchNumber, int value);
    void handleJogWheel(int ticks, double time);
    void handleTransportSwitch(int switchNumber, int value);
    void autoUpdateDisplay();
    void autoUpdateFader();

protected:
    QVHarmovaApplication* getHarmovaApplication();
    void drainSourceQueue();
    void observeTransport(bool observe);
    void audioTimeManagerDidStartPlaying();
    void audioTimeManagerDidStopPlaying();
    void applicationWillTerminate();
    void releaseTimer(KTTimer*& timer);
    // Copies the centred text into the normal or temporary buffer at unit index.
    void writeDisplayText(KTString* text, int index, bool temporary);
    // Copies what differs from the sent buffer there; the first and last
    // differing positions of the unit's characters, false when nothing
    // differs. A permanent text sent while a temporary one shows replaces it.
    bool takeChangedDisplayCharacters(int index, bool temporary, int* first, int* last);
    uint8_t* getDisplayBuffer(bool temporary) { return temporary ? _temporaryDisplay.data() : _normalDisplay.data(); }
    // The pan of the strip's track; 0 (centre) without one.
    float getPanOfStrip(int strip);
    int clampBankOffset(int offset);
    // Bar, beat, sub-beat and tick of the display time; false without a client.
    bool getPositionValues(int* bar, int* beat, int* subBeat, int* tick);
    double getDisplaySongTimeFromBeatOrigin();

    QVArrangement* _arrangement = nullptr;
    QVTimeTrackClient* _timeTrackClient = nullptr;
    KTTimer* _displayRestoreTimer = nullptr;
    KTTimer* _faderUpdateTimer = nullptr;
    KTTimer* _playPositionTimer = nullptr;
    KTAudioMixerTrack* _selectedTrack = nullptr; // not retained
    KTAudioMixer* _observedMixer = nullptr;      // retained while observed
    int _systemChannel = 0;
    int _deviceModelByte = 16;
    int _stripCount = 8;
    int _switchCount = 128;
    int _faderCount = 9;
    int _masterFader = 8;
    int _vpotCount = 12;
    int _displayLines = 2;
    int _displayUnitsPerLine = 12;
    int _displayUnits = 24;
    int _charactersPerLine = 40;
    int _charactersPerUnit = 10;
    int _timeDisplayDigits = 10;
    int _soloBase = 8;
    int _muteBase = 1;
    int _selectBase = 9;
    int _recordArmBase = 0;
    int _vpotPushBase = 67;
    int _faderTouchBase = 119;
    int _scrubSwitch = 48;
    int _rewindSwitch = 49;
    int _fastForwardSwitch = 50;
    int _stopSwitch = 51;
    int _playSwitch = 52;
    int _recordSwitch = 53;
    int _faderControllerBase = 23;
    int _vpotControllerBase = 83;
    int _vpotRingBase = 83;
    int _jogController = 95;
    std::vector<int> _switchStates;
    std::vector<int> _faderPositions;
    std::vector<int> _vpotCodes;
    std::vector<int> _vpotValues;
    std::vector<int> _faderTouchStates;
    std::vector<uint8_t> _displayTemporary;
    std::vector<double> _displayDeadlines;
    std::vector<uint8_t> _faderPending;
    std::vector<double> _faderDeadlines;
    std::vector<double> _faderHandlingTimes;
    std::vector<int> _faderPendingPositions;
    std::vector<uint8_t> _sentDisplay;
    std::vector<uint8_t> _normalDisplay;
    std::vector<uint8_t> _temporaryDisplay;
    std::vector<uint8_t> _timeCharacters;
    std::vector<uint8_t> _sentTimeCharacters;
    int _releasedValue = 0;
    int _pressedValue = 1;
    int _ledOnValue = 1;
    int _ledOffValue = 0;
    int _bankOffset = 0;
    double _faderTimeResolution = 0.05;
    float _panStep = 0.5f;
    int _vpotTicksPerPanStep = 24;
    int _jogResolution = 24;
    double _jogFactor = 1.0;
    int _timeDisplayMode = 0;
    int _smpteType = 0;
    KTList* _userActions = nullptr;
    int _userActionCount = 10;

private:
    void allocateTables();
    bool _observesQueue = false;
};

// Timer entry points, the surface as user data.
void QVRemoteMixerUpdateDisplayFunction(void* surface);
void QVRemoteMixerUpdateFaderFunction(void* surface);
void QVRemoteMixerCtrlShowPlayPosition(void* surface);

KTObject* _KTNew_QVRemoteMixerCtrl();
