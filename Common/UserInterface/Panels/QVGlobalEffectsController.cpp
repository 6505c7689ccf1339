// The "Realtime Play Offsets" panel: its code-built window, what it shows of
// the arrangement or the selected track, and the actions with their undo names.
#include "Common/UserInterface/Panels/QVGlobalEffectsController.h"
#include "Common/UserInterface/Application/QVNames.h"
#include "Common/UserInterface/Application/QVPreferences.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/TimeMap/QVMusicalFormatters.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/Panels/QVPanelControls.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Shows the playback offsets of the current arrangement or the current melody in one shared
// floating panel and passes the user's changes on. si() makes the controller and builds its
// window; the controls send their actions to handleAction(), which picks the target by
// _displaysSelectedTrack, hands the new value to the application or the melody and names the undo
// step. After a change takeParametersFromArrangement() reads the model back into the controls and
// decides which buttons are enabled. The notification that an undo was performed leads to the same
// read, so the panel follows the model in both directions.
KT_IMPLEMENT_CLASS(QVGlobalEffectsController, KTWindowController)

namespace {

// Set by si() and cleared by releaseObjects() when that same panel goes, so the getter for an
// existing panel does not hand out a released object.
QVGlobalEffectsController* sharedGlobalEffects = nullptr;

// The text itself is the key into the "GlobalOffsets" table, so rewording a title or an undo name
// in this code also changes the key that is looked up.
KTString* globalOffsetsText(const char* text) { return KTLocale::getUserLocalizedCString(text, "GlobalOffsets"); }



// A result other than null implies that the application exists. handleAction() relies on this: it
// tests only the arrangement before it calls the application.
QVArrangement* currentArrangement()
{
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    return app ? app->getCurrentArrangement() : nullptr;
}

QVMelody* currentMelody()
{
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    return app ? app->getCurrentMelody() : nullptr;
}

// In bpm, compared with the display tempo: 14.9 keeps the Fix button off, 15 passes.
constexpr float kMinimumFixableTempo = 15;

} // namespace

// The pointer is set before the window is built, so a call of si() from within makeWindow() would
// get this panel and not start a second one.
QVGlobalEffectsController* QVGlobalEffectsController::si()
{
    if (!sharedGlobalEffects) {
        sharedGlobalEffects = KTNewObject<QVGlobalEffectsController>();
        sharedGlobalEffects->makeWindow();
    }
    return sharedGlobalEffects;
}

QVGlobalEffectsController* QVGlobalEffectsController::getExistingGlobalEffectsController() { return sharedGlobalEffects; }

// Undoes makeWindow(): the observer registered there is removed under all names and senders, and
// the references kept in the members are given back. The labels are not among them, as they were
// released right after being added.
void QVGlobalEffectsController::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_pitchField);
    KTReleaseAndClear(_formantField);
    KTReleaseAndClear(_tempoField);
    KTReleaseAndClear(_fixButton);
    KTReleaseAndClear(_pitchResetButton);
    KTReleaseAndClear(_formantResetButton);
    KTReleaseAndClear(_tempoResetButton);
    KTReleaseAndClear(_globalsSwitch);
    KTReleaseAndClear(_displayModePopUp);
    if (sharedGlobalEffects == this)
        sharedGlobalEffects = nullptr;
    KTWindowController::releaseObjects();
}

// Builds the controls with neutral values only; the model's values come in when
// takeParametersFromArrangement() runs. Controls stored in members keep their creation reference
// until releaseObjects(). The action names given here must match those compared in handleAction(),
// or the control's action falls through to the base class.
void QVGlobalEffectsController::makeWindow()
{
    KTWindow* window = makeWindowWithStyle(KTPanelWindowMask | KTClosableWindowMask | KTFloatingWindowMask | KTDoubleBufferedWindowMask);
    window->setTitle(globalOffsetsText("Realtime Play Offsets"));

    _displayModePopUp = QVAddControlToWindow<KTPopUpButton>(window, KTMakeRect(84, 10, 115, 20));
    _displayModePopUp->addItemWithTitle(globalOffsetsText("Global"));
    _displayModePopUp->addItemWithTitle(globalOffsetsText("Selected Track"));
    _displayModePopUp->setSelectedIndex(0);
    _displayModePopUp->setActionName(KTSTR("QVTakeDisplayModeAction"));
    _displayModePopUp->setResponder(this);

    // No member refers to a label later, so its creation reference is dropped at once and the
    // window's view tree keeps it.
    auto label = [&](const char* title, float y) {
        KTLabel* made = QVAddControlToWindow<KTLabel>(window, KTMakeRect(14, y, 70, 14));
        made->setTitle(globalOffsetsText(title));
        made->setTextAlignment(1);
        made->release();
    };
    auto field = [&](float y, const char* action, KTNumberFormatter* formatter, float value) {
        KTTextField* made = QVAddControlToWindow<KTTextField>(window, KTMakeRect(90, y, 106, 18));
        made->setActionName(KTString::createWithCString(action));
        made->setResponder(this);
        made->setTextAlignment(2);
        // The field sends its action while the value is still being changed, so handleAction() can
        // run many times for one drag and must cope with intermediate values.
        made->setContinuouslySendingActions(true);
        made->setDragAndEditEnabled(true);
        made->setFormatter(formatter);
        made->setFloatValue(value);
        return made;
    };
    // Each call makes a fresh formatter, so the pitch and formant fields do not share one.
    auto centFormatter = [] {
        KTRef<QVCentFormatter> formatter = KTRef<QVCentFormatter>::adopt(KTNewObject<QVCentFormatter>());
        formatter->setPrecision(1);
        formatter->setPositivePrefix(KTSTR("+"));
        formatter->setCentIncrement(10);
        return formatter;
    };
    label("Pitch:", 42);
    // The temporary reference keeps the formatter alive until the whole statement ends, thus
    // through the call of field(). The start value 1 is the neutral ratio, the same one the track
    // resets write.
    _pitchField = field(42, "QVTakeArrangementPitchAction", centFormatter().get(), 1);
    label("Formant:", 68);
    _formantField = field(68, "QVTakeArrangementFormantAction", centFormatter().get(), 1);
    label("Tempo:", 94);
    KTRef<KTNumberFormatter> tempo = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    // The precision is read once, while the window is being built.
    tempo->setPrecision(QVPreferences::getTempoFieldPrecision());
    tempo->setUnitString(KTSTR("bpm"));
    _tempoField = field(94, "QVTakeArrangementPlayTempoAction", tempo.get(), 60);
    _tempoField->setRelativeEditingEnabled(true);

    auto button = [&](_KTRect frame, const char* title, const char* action) {
        KTButton* made = QVAddControlToWindow<KTButton>(window, frame);
        made->setTitle(globalOffsetsText(title));
        made->setActionName(KTString::createWithCString(action));
        made->setResponder(this);
        return made;
    };
    _pitchResetButton = button(KTMakeRect(210, 42, 62, 18), "Reset", "QVResetArrangementPitchAction");
    _formantResetButton = button(KTMakeRect(210, 68, 62, 18), "Reset", "QVResetArrangementFormantAction");
    _tempoResetButton = button(KTMakeRect(210, 94, 62, 18), "Reset", "QVResetArrangementTempoAction");
    for (KTButton* reset : {_pitchResetButton, _formantResetButton, _tempoResetButton})
        reset->setBorderStyle(4);
    // Reaches one point short of the right edge of the tempo reset button.
    _fixButton = button(KTMakeRect(90, 124, 210 + 62 - 1 - 90, 18), "Fix to Arrangement", "QVApplyGlobalOffsetsToArrangementAction");
    // Stays off until takeParametersFromArrangement() has found something that can be fixed.
    _fixButton->setEnabled(false);

    window->setContentSize(KTMakeSize(286, 156));
    // No sender is given, so the undo manager of any arrangement can trigger the refresh; the
    // handler then reads the current arrangement, whichever manager sent it.
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTUndoManagerDidPerformNotification"), nullptr);
}

void QVGlobalEffectsController::showGlobalEffectsPanel()
{
    orderWindowFront();
    takeParametersFromCurrentArrangement();
}

// Without a current arrangement this leaves the controls as they are. handleAction() instead
// passes the null on to takeParametersFromArrangement(), which turns the buttons off.
void QVGlobalEffectsController::takeParametersFromCurrentArrangement()
{
    if (QVArrangement* arrangement = currentArrangement())
        takeParametersFromArrangement(arrangement);
}

// The field is tested because this method is public and can be called before makeWindow() has made
// it.
void QVGlobalEffectsController::showTempo(QVArrangement* arrangement)
{
    if (_tempoField && arrangement)
        _tempoField->setFloatValue(float(arrangement->getArrangementDisplayTempo()));
}

// Needs the window's controls to exist. It reads values and the "can be reset" answers from the
// model and changes only the controls, so it can be called as often as needed. Pitch and formant
// come from the melody or the arrangement depending on the mode, the tempo from the arrangement in
// both.
void QVGlobalEffectsController::takeParametersFromArrangement(QVArrangement* arrangement)
{
    // Set from the flag and not trusted to be right already, so the pop-up and
    // _displaysSelectedTrack agree after each refresh.
    if (_displayModePopUp)
        _displayModePopUp->setSelectedIndex(_displaysSelectedTrack ? 1 : 0);
    if (!arrangement) {
        _fixButton->setEnabled(false);
        _pitchResetButton->setEnabled(false);
        _formantResetButton->setEnabled(false);
        _tempoResetButton->setEnabled(false);
        _pitchField->setFloatValue(0);
        _formantField->setFloatValue(0);
        return;
    }
    // Only the Global branch can set this to true, so the Fix button is off whenever the selected
    // track is displayed.
    bool fixable = false;
    if (_displaysSelectedTrack) {
        if (QVMelody* melody = currentMelody()) {
            _pitchField->setFloatValue(melody->getPitchRatio());
            _formantField->setFloatValue(melody->getFormantRatio());
            _pitchResetButton->setEnabled(melody->melodyPitchCanBeReset());
            _formantResetButton->setEnabled(melody->melodyFormantCanBeReset());
            // The switch exists only while the selected track is displayed;
            // setDisplaysSelectedTrack() makes and removes it.
            if (_globalsSwitch)
                _globalsSwitch->setIntValue(melody->getTakesGlobalOffsets() ? 1 : 0);
        } else {
            _pitchField->setFloatValue(0);
            _formantField->setFloatValue(0);
            _pitchResetButton->setEnabled(false);
            _formantResetButton->setEnabled(false);
        }
        // The tempo belongs to the arrangement, so in track mode its reset button is off here and
        // its field is disabled below.
        _tempoResetButton->setEnabled(false);
    } else {
        _pitchField->setFloatValue(arrangement->getArrangementPitch());
        _formantField->setFloatValue(arrangement->getArrangementFormant());
        const bool pitch = arrangement->arrangementPitchCanBeReset();
        const bool formant = arrangement->arrangementFormantCanBeReset();
        const bool tempo = arrangement->arrangementPlayTempoCanBeReset();
        _pitchResetButton->setEnabled(pitch);
        _formantResetButton->setEnabled(formant);
        _tempoResetButton->setEnabled(tempo);
        KTList* melodies = arrangement->getNonEmptyMelodies();
        const int count = melodies ? melodies->getCount() : 0;
        // A melody being defined cannot take offsets into its notes.
        const bool defining = count > 0 && static_cast<QVMelody*>(melodies->getObjectAtIndex(0))->isInDefineMode();
        bool melodyOffsets = false;
        // One melody with an offset of its own is enough, and the loop stops there. With
        // arrangement pitch, formant and tempo all neutral, a single track with a changed pitch
        // still makes the arrangement fixable.
        for (int i = 0; i < count && !melodyOffsets; ++i) {
            auto* melody = static_cast<QVMelody*>(melodies->getObjectAtIndex(i));
            melodyOffsets = melody->melodyPitchCanBeReset() || melody->melodyFormantCanBeReset();
        }
        fixable = !defining && (pitch || formant || tempo || melodyOffsets);
    }
    showTempo(arrangement);
    _tempoField->setEnabled(!_displaysSelectedTrack);
    _fixButton->setEnabled(fixable && arrangement->getArrangementDisplayTempo() >= kMinimumFixableTempo);
}

// The two guards make repeated calls with the same flag harmless: no second switch is added and
// none is removed twice. The 0 written into a new switch is only a start value; the refresh at the
// end of handleAction() replaces it with the melody's setting.
void QVGlobalEffectsController::setDisplaysSelectedTrack(bool flag)
{
    _displaysSelectedTrack = flag;
    if (flag && !_globalsSwitch) {
        _globalsSwitch = QVAddControlToWindow<KTSwitchButton>(getWindow(), KTMakeRect(209, 10, 90, 20));
        _globalsSwitch->setTitle(globalOffsetsText("Globals"));
        _globalsSwitch->setIntValue(0);
        _globalsSwitch->setActionName(KTSTR("QVSetTrackTakesGlobalOffsetsAction"));
        _globalsSwitch->setResponder(this);
    } else if (!flag && _globalsSwitch) {
        // Taken out of the window before its reference is given up; the cleared pointer then tells
        // the refresh and the next call that there is no switch.
        _globalsSwitch->removeFromSuperview();
        KTReleaseAndClear(_globalsSwitch);
    }
}

// Called after the change has been made, to name the step it left in the arrangement's undo
// manager. Without an arrangement or a manager nothing is named.
void QVGlobalEffectsController::nameUndoStep(const char* name)
{
    QVArrangement* arrangement = currentArrangement();
    if (KTUndoManager* undo = arrangement ? arrangement->getUndoManager() : nullptr)
        undo->registerActionName(globalOffsetsText(name));
}

void QVGlobalEffectsController::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    QVHarmovaApplication* app = QVHarmovaApplication::getFamilyApplication();
    QVArrangement* arrangement = currentArrangement();
    // Null in Global mode, even if a melody is current. The "else if (melody)" branches below
    // therefore cannot change a track when Global mode merely lacks an arrangement; nothing
    // happens then.
    QVMelody* melody = _displaysSelectedTrack ? currentMelody() : nullptr;
    const bool track = _displaysSelectedTrack;
    if (QVIsNamed(name, "QVTakeArrangementPitchAction")) {
        if (!track && arrangement) {
            app->setArrangementPitch(_pitchField->getFloatValue());
            nameUndoStep("Global Pitch change");
        } else if (melody) {
            melody->setPitchRatio(_pitchField->getFloatValue());
            nameUndoStep("Track Pitch change");
        }
    } else if (QVIsNamed(name, "QVTakeArrangementFormantAction")) {
        if (!track && arrangement) {
            app->setArrangementFormant(_formantField->getFloatValue());
            nameUndoStep("Global Formant change");
        } else if (melody) {
            melody->setFormantRatio(_formantField->getFloatValue());
            nameUndoStep("Track Formant change");
        }
    } else if (QVIsNamed(name, "QVTakeArrangementPlayTempoAction")) {
        // The mode is not tested, since the tempo is the arrangement's in both modes and its
        // controls are disabled while a track is displayed.
        if (arrangement) {
            app->setArrangementPlayTempo(_tempoField->getFloatValue());
            nameUndoStep("Global Tempo change");
        }
    } else if (QVIsNamed(name, "QVResetArrangementPitchAction")) {
        if (!track && arrangement) {
            app->resetArrangementPitch();
            nameUndoStep("Global Pitch reset");
        } else if (melody) {
            melody->setPitchRatio(1);
            nameUndoStep("Track Pitch reset");
        }
    } else if (QVIsNamed(name, "QVResetArrangementFormantAction")) {
        if (!track && arrangement) {
            app->setArrangementFormant(1);
            nameUndoStep("Global Formant reset");
        } else if (melody) {
            melody->setFormantRatio(1);
            nameUndoStep("Track Formant reset");
        }
    } else if (QVIsNamed(name, "QVResetArrangementTempoAction")) {
        if (arrangement) {
            app->resetArrangementPlayTempo();
            nameUndoStep("Global Tempo reset");
        }
    } else if (QVIsNamed(name, "QVApplyGlobalOffsetsToArrangementAction")) {
        if (!arrangement)
            return;
        // Answers 0 and 1, from the first two buttons, go on; any other leaves without a change or
        // a refresh. Answer 1 passes true, which limits the change to the range between the
        // locators.
        const int answer = app->runAlertPanel(globalOffsetsText("Fix Play Offsets"), globalOffsetsText("Do you really want to change the arrangement constantly with these values?"),
            globalOffsetsText("Change Whole Arrangement"), globalOffsetsText("Change between Locators"), globalOffsetsText("No"), KTAlertOtherAnswer);
        if (answer != 0 && answer != 1)
            return;
        app->applyGlobalOffsetsToArrangement(answer == 1);
        nameUndoStep("Applying Global Changes");
    } else if (QVIsNamed(name, "QVTakeDisplayModeAction")) {
        // Changes only what the panel displays, so no undo step is named. The refresh below then
        // fills the controls for the new mode.
        setDisplaysSelectedTrack(_displayModePopUp->getSelectedIndex() != 0);
    } else if (QVIsNamed(name, "QVSetTrackTakesGlobalOffsetsAction")) {
        if (track && _globalsSwitch && melody) {
            melody->setTakesGlobalOffsets(_globalsSwitch->getIntValue() != 0);
            nameUndoStep("Track Global Mode Change");
        }
    } else {
        // Actions not known here go to the base class and skip the refresh, as they changed none
        // of these values.
        KTWindowController::handleAction(action);
        return;
    }
    // The arrangement is fetched again and not taken from the local variable, so the controls show
    // what is current after the action.
    takeParametersFromArrangement(currentArrangement());
}

void QVGlobalEffectsController::handleNotification(KTNotification* notification)
{
    if (QVIsNamed(notification->getName(), "KTUndoManagerDidPerformNotification")) {
        takeParametersFromCurrentArrangement();
        return;
    }
    KTWindowController::handleNotification(notification);
}
