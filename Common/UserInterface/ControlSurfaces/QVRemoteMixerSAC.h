// QVRemoteMixerSAC: the Radikal SAC protocol. Eight strips and a master fader
// with 7-bit motor faders, twelve v-pots with rings, switches reported and lit
// through controllers, three two-line text displays written through pairs of
// controllers, an 8-digit time display, and a system-exclusive identity check
// and configuration. Every channel message uses the system channel (default
// 15, MIDI channel 16). Offered as "Radikal SAC Control".
//
//     surface->run();               // F0 7E 7F 06 01 F7
//     surface->setSystemChannel(0); // reconfigures the surface, then sends all state
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerCtrl.h"

class QVRemoteMixerSAC : public QVRemoteMixerCtrl {
    KT_DECLARE_CLASS(QVRemoteMixerSAC)
public:
    KTString* getControllerClassname() override;
    bool mapsMidiEvent(KTMidiEvent* event) override;

    void initSubclassSpecificValues() override;
    void sendDeviceQuery() override;
    void initializeDisplays() override;
    void handleMidiEvent(KTMidiEvent* event, double time) override;
    void handleSysExEvent(KTMidiEvent* event) override;
    void handleSwitchEvent(int switchNumber, int state) override;
    void handleSelectSwitch(int switchNumber, int value) override;
    void handleMuteSwitch(int switchNumber, int value) override;
    float getGainFloatValueForFaderPositionValue(int position) override;
    int getFaderPositionValueForGainFloatValue(float gain) override;
    int getVPotValueForValueAndFormat(int value, int format) override;
    void updateAllTrackDisplays() override;
    void updateAllMuteAndSoloSwitches() override;
    void updateTextDisplay(int unit) override;
    void updateRecordingSwitch(int strip) override;
    void updateSelectSwitch(int strip) override;
    void showPlayPosition() override;
    void sendSwitchState(int switchNumber, int state) override;
    void sendFaderValue(int fader, int position) override;
    void sendVPotValue(int vpot, int code) override;
    void sendDisplayUnitText(int unit, int line, bool temporary) override;
    // Channels outside 0..15 are refused: no status byte is made from them.
    void setSystemChannel(int channel) override;
    void sendIdentityRequest() override;
    void handleIdentityRequestReply(KTMidiEvent* event) override;

    // The configuration message for device number d and the current channel,
    // then all state again.
    void sendSystemConfiguration(int deviceNumber);
    void updateModeStateDisplays();

    int getTrackCategory() const { return _trackCategory; }
    int getTrackGroup() const { return _trackGroup; }
    int getMixerMode() const { return _mixerMode; }
    int getChannelStripMode() const { return _channelStripMode; }
    bool isInSoloMode() const { return _soloMode; }

protected:
    void sendConfigurationMessage(int deviceNumber, int channel);
    // The strip's LED shared by select and record-arm.
    void updateSelectOrRecordingLed(int strip);

    int _trackCategory = 28;
    int _trackGroup = 34;
    int _mixerMode = 19;
    int _channelStripMode = 0;
    bool _soloMode = false;
    std::vector<int> _ringHighBytes;
};

KTObject* _KTNew_QVRemoteMixerSAC();
