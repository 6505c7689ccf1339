// QVRemoteMixerMackie: the Mackie Control protocol. Eight strips whose 10-bit
// motor faders travel as pitch bend, a master fader, eight v-pots with LED
// rings, switches and LEDs as note messages, a 2 x 56-character display
// written with system-exclusive messages and a 10-digit time-code display
// written with controllers. Offered as "Mackie Control".
//
//     surface->run();   // F0 7E 00 06 01 F7; the identity reply brings up all displays
//
// Threads: main thread only.
#pragma once

#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerCtrl.h"

class QVRemoteMixerMackie : public QVRemoteMixerCtrl {
    KT_DECLARE_CLASS(QVRemoteMixerMackie)
public:
    KTString* getControllerClassname() override;

    void initSubclassSpecificValues() override;
    void sendDeviceQuery() override;
    void handleMidiEvent(KTMidiEvent* event, double time) override;
    void handleSysExEvent(KTMidiEvent* event) override;
    void handleSwitchEvent(int switchNumber, int value) override;
    float getGainFloatValueForFaderPositionValue(int position) override;
    int getFaderPositionValueForGainFloatValue(float gain) override;
    int getVPotValueForValueAndFormat(int value, int format) override;
    void updateAllDisplays() override;
    void updateAllMuteAndSoloSwitches() override;
    void updateMuteAndSoloSwitch(int strip) override;
    void updateTextDisplay(int unit) override;
    void showPlayPosition() override;
    void handleTimeDisplayModeChange() override;
    void sendSwitchState(int switchNumber, int state) override;
    void sendFaderValue(int fader, int position) override;
    void sendVPotValue(int vpot, int code) override;
    void sendDisplayUnitText(int unit, int line, bool temporary) override;
    void handleIdentityRequestReply(KTMidiEvent* event) override;

    void handleFunctionSwitch(int note, int value);
    void handleBankSwitch(int note, int value);
    void handleCursorSwitch(int note, int value);
    void handleWakeUpMessage(KTMidiEvent* event);

protected:
    void updateTimeDisplayModeLeds();
};

KTObject* _KTNew_QVRemoteMixerMackie();
