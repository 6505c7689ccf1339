// KTAudioMixerTrackInsertController: the section of a track strip that shows
// one insert slot of the track: the effect's pull-down (the effect menu of
// the track's channel format) and its bypass button.
//
// Threads: main thread only.
#pragma once

#include "KTAudio/UserInterface/Mixer/KTAudioMixerControllerComponent.h"

class KTAudioMixerInsert;
class KTControl;
class KTPullDownButton;

class KTAudioMixerTrackInsertController : public KTAudioMixerTrackControllerComponent {
    KT_DECLARE_CLASS(KTAudioMixerTrackInsertController)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;
    KTString* getUIName() override;
    // The effect's title and menu and the bypass from the slot.
    void updateUI() override;
    // The bypass button; the effect menu's choice (forwarded by the window
    // controller) replaces the effect and moves the editor panel to it; a
    // click on the pull-down opens the effect's editor.
    void handleAction(KTAction* action) override;

    // Retained.
    void setInsert(KTAudioMixerInsert* insert);
    KTAudioMixerInsert* getInsert() const { return _insert; }
    KTPullDownButton* getPopUp() const { return _popUp; }
    KTControl* getBypassButton() const { return _bypassButton; }

private:
    KTPullDownButton* _popUp = nullptr;
    // Any control will do: only the value and the enabling are used.
    KTControl* _bypassButton = nullptr;
    KTControl* _editButton = nullptr;
    KTAudioMixerInsert* _insert = nullptr;
};

KTObject* _KTNew_KTAudioMixerTrackInsertController();
