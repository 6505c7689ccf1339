// KTAudioMixerTrackIOController: the bottom section of every track strip:
// level fader, panorama, mute, solo, record arm, input and output routing,
// channel format and title, with a level meter and the level and panorama
// texts. The meter is fed from the mixer window's 0.05 s timer with the
// track's peak since the last read.
//
// Threads: main thread only; the track's peak is raised by the audio thread
// and read and reset here in one exchange.
#pragma once

#include "KTAudio/UserInterface/Mixer/KTAudioMixerControllerComponent.h"

class KTAudioMeterView;
class KTAudioMixerTrack;
class KTButton;
class KTControl;
class KTLabel;
class KTMenu;
class KTPopUpButton;
class KTPullDownButton;
class KTTextField;

class KTAudioMixerTrackIOController : public KTAudioMixerTrackControllerComponent {
    KT_DECLARE_CLASS(KTAudioMixerTrackIOController)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    // The group-output menu's items let go of the window controller.
    void responderHierarchyWillBeReleased() override;
    KTString* getUIName() override;
    // After loading: toggling mute, solo and record buttons, centred texts,
    // unity gain and centre as the controls' defaults.
    void loadUI() override;
    // The controls from the strip's track.
    void updateUI() override;
    // Channel 0 of the meter: the track's peak as a fader position, 0 while
    // the section is not installed; the clip light shows a recording track
    // above 0.8.
    void updateMeterViews();
    // The table of controls, each edit named for undo; an instrument menu's
    // choice (forwarded by the window controller) becomes the track's
    // instrument with its editor panel open.
    void handleAction(KTAction* action) override;
    void editTitle();
    // Handed to the mixer window controller.
    void registerActionName(KTString* name);

    KTAudioMeterView* getMeterView() const { return _meterView; }
    KTControl* getGainControl() const { return _gainControl; }
    KTControl* getPanoramaControl() const { return _panoramaControl; }
    KTButton* getMuteButton() const { return _muteButton; }
    KTButton* getSoloButton() const { return _soloButton; }
    KTButton* getRecordButton() const { return _recordButton; }
    KTPopUpButton* getInputPopUp() const { return _inputPopUp; }
    KTPopUpButton* getOutputPopUp() const { return _outputPopUp; }
    KTPopUpButton* getFormatPopUp() const { return _formatPopUp; }
    KTLabel* getPanoramaLabel() const { return _panoramaLabel; }
    KTLabel* getGainLabel() const { return _gainLabel; }
    KTTextField* getTrackTitleTextField() const { return _trackTitleTextField; }
    // Only on instrument tracks, in the input pop-up's place.
    KTPullDownButton* getInstrumentButton() const { return _instrumentButton; }

private:
    // The input pop-up and the instrument button trade places when the track's type asks.
    void swapInputControlForTrackType(int type);
    // The window's output menu less the groups that would route the group into itself.
    KTMenu* updateGroupOutputMenu(KTAudioMixerTrack* track);

private:
    KTAudioMeterView* _meterView = nullptr;
    KTControl* _gainControl = nullptr;
    KTControl* _panoramaControl = nullptr;
    KTButton* _muteButton = nullptr;
    KTButton* _soloButton = nullptr;
    KTButton* _recordButton = nullptr;
    KTPopUpButton* _inputPopUp = nullptr;
    KTPopUpButton* _outputPopUp = nullptr;
    KTPopUpButton* _formatPopUp = nullptr;
    KTLabel* _panoramaLabel = nullptr;
    KTLabel* _gainLabel = nullptr;
    KTTextField* _trackTitleTextField = nullptr;
    KTPullDownButton* _instrumentButton = nullptr;
    KTMenu* _groupOutputMenu = nullptr;
    bool _formatImagesLookedFor = false;
};

KTObject* _KTNew_KTAudioMixerTrackIOController();
