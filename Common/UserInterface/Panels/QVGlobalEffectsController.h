// QVGlobalEffectsController: the family application's floating panel
// "Realtime Play Offsets" over the current arrangement: a pitch and a formant
// offset and the play tempo, which the resynthesis applies while playing
// without changing the notes. In "Global" mode pitch and formant are the
// arrangement's; in "Selected Track" mode those of the current melody, which
// may also be told to follow the global offsets. "Fix to Arrangement" writes
// the offsets into the notes, for the whole arrangement or between the
// locators. The values live in the model; the panel picks what to change and
// names the undo steps.
//
//     QVGlobalEffectsController::si()->showGlobalEffectsPanel();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTButton;
class KTPopUpButton;
class KTSwitchButton;
class KTTextField;
class QVArrangement;

class QVGlobalEffectsController : public KTWindowController {
    KT_DECLARE_CLASS(QVGlobalEffectsController)
public:
    // The shared panel, its window built on first call.
    static QVGlobalEffectsController* si();
    // The shared panel when it has been made, else none.
    static QVGlobalEffectsController* getExistingGlobalEffectsController();
    void releaseObjects() override;

    void makeWindow() override;
    // Brings the window to front and shows the current arrangement's values.
    void showGlobalEffectsPanel();
    void takeParametersFromArrangement(QVArrangement* arrangement);
    void takeParametersFromCurrentArrangement();
    void showTempo(QVArrangement* arrangement);
    bool displaysSelectedTrack() const { return _displaysSelectedTrack; }

    void handleAction(KTAction* action) override;
    void handleNotification(KTNotification* notification) override;

    KTTextField* getPitchField() const { return _pitchField; }
    KTTextField* getFormantField() const { return _formantField; }
    KTTextField* getTempoField() const { return _tempoField; }
    KTButton* getFixButton() const { return _fixButton; }
    KTButton* getPitchResetButton() const { return _pitchResetButton; }
    KTButton* getFormantResetButton() const { return _formantResetButton; }
    KTButton* getTempoResetButton() const { return _tempoResetButton; }
    KTSwitchButton* getGlobalsSwitch() const { return _globalsSwitch; }
    KTPopUpButton* getDisplayModePopUp() const { return _displayModePopUp; }

private:
    void setDisplaysSelectedTrack(bool flag);
    void nameUndoStep(const char* name);

    KTTextField* _pitchField = nullptr;
    KTTextField* _formantField = nullptr;
    KTTextField* _tempoField = nullptr;
    KTButton* _fixButton = nullptr;
    KTButton* _pitchResetButton = nullptr;
    KTButton* _formantResetButton = nullptr;
    KTButton* _tempoResetButton = nullptr;
    KTSwitchButton* _globalsSwitch = nullptr;
    KTPopUpButton* _displayModePopUp = nullptr;
    bool _displaysSelectedTrack = false;
};

KTObject* _KTNew_QVGlobalEffectsController();
