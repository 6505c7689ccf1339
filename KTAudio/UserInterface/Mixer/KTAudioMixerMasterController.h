// KTAudioMixerMasterController: the master strip of the mixer window: the
// master I/O section (main output pair, left and right faders, record
// monitor, two meters) at the bottom of the window's master container, and
// above it one aux return section per aux bus of the mixer, bus 1 topmost.
// The I/O section lines up with the track strips' I/O sections.
//
// KTAudioMixerMasterAuxController and KTAudioMixerMasterIOController are its
// two kinds of sections.
//
// Threads: main thread only; the output peaks are raised by the audio thread
// and read and reset by the meters in one exchange per channel.
#pragma once

#include "KTAudio/UserInterface/Mixer/KTAudioMixerControllerComponent.h"

class KTAudioMeterView;
class KTAudioMixerAux;
class KTButton;
class KTControl;
class KTLabel;
class KTList;
class KTPopUpButton;
class KTPullDownButton;

class KTAudioMixerMasterAuxController : public KTAudioMixerMasterControllerComponent {
    KT_DECLARE_CLASS(KTAudioMixerMasterAuxController)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    KTString* getUIName() override;
    // The bus effect's title and the mono-to-stereo effect menu.
    void updateUI() override;
    // The effect menu's choice replaces the bus effect and moves the editor
    // panel to it; a click on the pull-down opens the effect's editor.
    void handleAction(KTAction* action) override;
    // Retained.
    void setAux(KTAudioMixerAux* aux);
    KTAudioMixerAux* getAux() const { return _aux; }
    KTPullDownButton* getPopUp() const { return _popUp; }

private:
    KTPullDownButton* _popUp = nullptr;
    KTAudioMixerAux* _aux = nullptr;
};

class KTAudioMixerMasterIOController : public KTAudioMixerMasterControllerComponent {
    KT_DECLARE_CLASS(KTAudioMixerMasterIOController)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    KTString* getUIName() override;
    // Titles the record-monitor and sync buttons and couples the faders.
    void loadUI() override;
    void updateUI() override;
    // The output pair, the record monitor and the faders, each named for
    // undo; the pair and the monitor are stored for the next mixer.
    void handleAction(KTAction* action) override;
    // The main pair's peaks since the last read on the two meters; a clip
    // light goes out only while the transport stands still.
    void updateMeterViews();

    KTAudioMeterView* getLeftMeterView() const { return _leftMeterView; }
    KTAudioMeterView* getRightMeterView() const { return _rightMeterView; }
    KTPopUpButton* getOutputPopUp() const { return _outputPopUp; }
    KTButton* getSyncGainsButton() const { return _syncGainsButton; }
    KTButton* getPlayThroughButton() const { return _playThoughButton; }
    KTControl* getLeftGainControl() const { return _leftGainControl; }
    KTControl* getRightGainControl() const { return _rightGainControl; }

private:
    void updateMeter(KTAudioMeterView* meter, int channel);

    KTPopUpButton* _outputPopUp = nullptr;
    KTButton* _syncGainsButton = nullptr;
    KTButton* _playThoughButton = nullptr;
    KTControl* _leftGainControl = nullptr;
    KTControl* _rightGainControl = nullptr;
    KTAudioMeterView* _leftMeterView = nullptr;
    KTAudioMeterView* _rightMeterView = nullptr;
    KTLabel* _leftGainLabel = nullptr;
    KTLabel* _rightGainLabel = nullptr;
};

class KTAudioMixerMasterController : public KTResponder {
    KT_DECLARE_CLASS(KTAudioMixerMasterController)
public:
    // Aux return sections made up front; a mixer with more buses gets more on demand.
    static constexpr int kAuxSectionCount = 8;

    // Makes the strip view, the I/O section and the first aux return sections, each loaded.
    void initObject() override;
    void releaseObjects() override;
    // Every section lets its controls go.
    void responderHierarchyWillBeReleased() override;

    // Not retained: the window controller keeps its master strip.
    KTAudioMixerMasterController* initWithMixerController(KTAudioMixerController* controller);
    KTAudioMixerController* getMixerController() const { return _mixerController; }
    void installInView(KTView* superview);
    void removeFromView();
    bool isInstalled();
    // Places the strip in its container and stacks the aux returns upward
    // from the I/O section; the strip must be installed.
    void updateUI();
    void updateMeterViews();

    KTView* getMasterView() const { return _masterView; }
    KTAudioMixerMasterIOController* getIOComponent() const { return _ioComponent; }
    KTList* getAuxComponents() const { return _auxComponents; }

private:
    KTAudioMixerController* _mixerController = nullptr;
    KTList* _auxComponents = nullptr;
    KTAudioMixerMasterIOController* _ioComponent = nullptr;
    KTView* _masterView = nullptr;
};

KTObject* _KTNew_KTAudioMixerMasterAuxController();
KTObject* _KTNew_KTAudioMixerMasterIOController();
KTObject* _KTNew_KTAudioMixerMasterController();
