// KTAudioMixerTrackAuxController: the section of a track strip that shows the
// track's send to one aux bus of the mixer: its level and on/off switch.
//
// Threads: main thread only.
#pragma once

#include "KTAudio/UserInterface/Mixer/KTAudioMixerControllerComponent.h"

class KTAudioMixerAux;
class KTButton;
class KTControl;
class KTDecibelFormatter;

class KTAudioMixerTrackAuxController : public KTAudioMixerTrackControllerComponent {
    KT_DECLARE_CLASS(KTAudioMixerTrackAuxController)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    KTString* getUIName() override;
    // The level control gets the shared decibel tool tip, a maximum of 1.5
    // (about +15 dB) and a default of 1.0 (unity gain).
    void loadUI() override;
    // The level and the switch, each named for undo.
    void handleAction(KTAction* action) override;
    // The level control's tool-tip formatter, shared by every aux section.
    static KTDecibelFormatter* getLevelFormatter();
    // The send level and switch while the bus is in the mixer.
    void updateUI() override;

    // Retained.
    void setAux(KTAudioMixerAux* aux);
    KTAudioMixerAux* getAux() const { return _aux; }
    // The bus's index in the mixer, -1 when it is not there.
    int getAuxIndex();
    KTControl* getGainControl() const { return _gainControl; }
    KTButton* getBypassButton() const { return _bypassButton; }

private:
    KTControl* _gainControl = nullptr;
    KTButton* _bypassButton = nullptr;
    KTAudioMixerAux* _aux = nullptr;
};

KTObject* _KTNew_KTAudioMixerTrackAuxController();
