// The playback-algorithm pane: its controls, the strip it arranges from the
// combined settings of the selected notes' segments, and what it sends.
#include "Common/UserInterface/Inspectors/QVInspectorPlayAlgo.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTMatrixController.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTBoxView.h"

// Shows the combined playback settings of the selected notes in a strip whose contents depend on
// them, and sends edits to the melody view. makeView builds the controls once; updateControls then
// puts them in or takes them out by playback mode, time mode and whether the polyphonic algorithm
// is enabled. handleAction relies on the state that refresh leaves behind: _isPlain decides how a
// time mode is encoded, the action name on the shared algorithm matrix decides what its buttons
// mean, and the remembered correction and period turn new values into differences.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorPlayAlgo, QVInspector, QVInspectorPlayAlgo::setUpClassDescription)

namespace {

constexpr int kCentred = 2;
// The playback mode that updateControls treats as processed. handleAction produces the same
// number: button index 1 plus 1.5 is 2.5, which truncates to 2.
constexpr int kProcessed = 2;
// When the algorithm matrix shows Fourier sizes, the large size is button index 0 and the small
// one index 1. handleAction sends the index plus a half, so 0.5 stands for large and 1.5 for
// small.
constexpr int kSmallFourierSize = 2048;
constexpr int kLargeFourierSize = 4096;

KTString* playAlgorithmText(const char* text) { return KTLocale::getUserLocalizedCString(text, "PlayAlgorithm"); }

// Accepts a null action or one without a name; it then matches nothing, and handleAction falls
// through to the view's own handler.
bool named(KTAction* action, const char* name) { return action && action->getName() && action->getName()->isEqualToCString(name); }

// The new button carries a reference that the caller has to release, adopt or keep in a member
// that releaseObjects clears.
KTRadioButton* makeRadio(_KTRect frame, const char* title, const char* toolTip)
{
    KTRadioButton* radio = KTNewObject<KTRadioButton>();
    radio->setFrame(frame);
    radio->setTitle(playAlgorithmText(title));
    radio->setToolTip(playAlgorithmText(toolTip));
    return radio;
}

// Two radio buttons reporting to a new matrix controller with the inspector as responder.
KTMatrixController* makeMatrix(KTRadioButton* first, KTRadioButton* second, const char* action, KTResponder* responder)
{
    // The order of adding sets the index: the first button is 0, the second 1. updateControls
    // writes these numbers and handleAction reads them, so swapping the buttons would swap the
    // settings.
    KTMatrixController* matrix = KTNewObject<KTMatrixController>();
    matrix->addControl(first);
    matrix->addControl(second);
    matrix->setActionName(KTString::createWithCString(action));
    matrix->setResponder(responder);
    matrix->setIntValue(0);
    return matrix;
}

KTLabel* makeLabel(_KTRect frame, const char* title)
{
    KTLabel* label = KTNewObject<KTLabel>();
    label->setFrame(frame);
    label->setTitle(playAlgorithmText(title));
    label->setTextAlignment(kCentred);
    return label;
}

// Sliders run from 0 to 1. Of those built in makeView, only "Formant Tuning" asks to send actions
// continuously.
KTSlider* makeSlider(_KTRect frame, const char* toolTip, const char* action, bool continuous, KTResponder* responder)
{
    KTSlider* slider = KTNewObject<KTSlider>();
    slider->setFrame(frame);
    slider->setMinFloatValue(0);
    slider->setMaxFloatValue(1);
    slider->setToolTip(playAlgorithmText(toolTip));
    slider->setActionName(KTString::createWithCString(action));
    slider->setContinuouslySendingActions(continuous);
    slider->setResponder(responder);
    // Done once, here, because each call takes another 2 off the height.
    QVInspectorPlayAlgo::_fixSliderHeight(slider);
    return slider;
}

// The superview test lets updateControls run repeatedly without adding a control twice. Null
// controls, such as the polyphonic ones when that algorithm is off, are skipped.
void putIn(KTView* strip, KTView* control)
{
    if (control && !control->getSuperview())
        strip->addSubview(control);
}

// The inspector keeps its reference, so a control taken out can be put back by a later refresh.
void takeOut(KTView* control)
{
    if (control && control->getSuperview())
        control->removeFromSuperview();
}

// Takes the pointer by reference so that members of different control types are each cleared in
// place. The control leaves its view and loses its responder before the release; if something else
// still held it, it would otherwise go on pointing at an inspector that is going away.
template <class Control>
void releaseControl(Control*& control)
{
    if (control) {
        takeOut(control);
        control->setResponder(nullptr);
    }
    KTReleaseAndClear(control);
}

// The matrix takes its own buttons out of the view, since some of them, such as "Plain", are held
// in no member.
void releaseMatrix(KTMatrixController*& matrix)
{
    if (matrix) {
        matrix->removeControlsFromView();
        matrix->setResponder(nullptr);
    }
    KTReleaseAndClear(matrix);
}

} // namespace

#define QV_PLAY_MEMBER(member, destination) \
    KT_RELATIONSHIP_MEMBER(d, QVInspectorPlayAlgo, member, destination, false)->setSourceOwnsDestination(false)

// The three radio buttons kept as members are not registered here, but releaseObjects still
// releases them.
void QVInspectorPlayAlgo::setUpClassDescription(KTClassDescription* d)
{
    QV_PLAY_MEMBER(_playbackModeMatrix, "KTMatrixController");
    QV_PLAY_MEMBER(_timeModeMatrix, "KTMatrixController");
    QV_PLAY_MEMBER(_algorithmMatrix, "KTMatrixController");
    QV_PLAY_MEMBER(_formantCorrectionLabel, "KTControl");
    QV_PLAY_MEMBER(_formantCorrectionSlider, "KTControl");
    QV_PLAY_MEMBER(_periodMultipleLabel, "KTControl");
    QV_PLAY_MEMBER(_periodMultipleField, "KTControl");
    QV_PLAY_MEMBER(_attackValueLabel, "KTControl");
    QV_PLAY_MEMBER(_attackValueSlider, "KTControl");
    QV_PLAY_MEMBER(_formantResolutionLabel, "KTControl");
    QV_PLAY_MEMBER(_formantResolutionSlider, "KTControl");
}

int QVInspectorPlayAlgo::getInspectorType() { return 23; }

// Works from the current height, so it is not repeatable: a slider made 14 high ends at 12, and a
// second call would make it 10.
void QVInspectorPlayAlgo::_fixSliderHeight(KTControl* slider)
{
    if (!slider)
        return;
    _KTRect frame = slider->getFrame();
    frame.height -= 2;
    slider->setFrame(frame);
}

// The matrices go first and take their buttons out of the strip. The three button members at the
// end are additional references to buttons that belong to those matrices.
void QVInspectorPlayAlgo::releaseObjects()
{
    releaseMatrix(_playbackModeMatrix);
    releaseMatrix(_timeModeMatrix);
    releaseMatrix(_algorithmMatrix);
    releaseControl(_formantCorrectionLabel);
    releaseControl(_formantCorrectionSlider);
    releaseControl(_periodMultipleLabel);
    releaseControl(_periodMultipleField);
    releaseControl(_attackValueLabel);
    releaseControl(_attackValueSlider);
    releaseControl(_formantResolutionLabel);
    releaseControl(_formantResolutionSlider);
    KTReleaseAndClear(_processedButton);
    KTReleaseAndClear(_firstTimeModeButton);
    KTReleaseAndClear(_secondTimeModeButton);
    QVInspector::releaseObjects();
}

// A control that was taken out of the strip has no superview, so a walk down the view tree would
// not reach it. Telling each matrix and control directly covers those as well. Entries are null if
// the view was never made or the polyphonic controls were not built.
void QVInspectorPlayAlgo::responderHierarchyWillBeReleased()
{
    for (KTMatrixController* matrix : {_playbackModeMatrix, _timeModeMatrix, _algorithmMatrix})
        if (matrix)
            matrix->responderHierarchyWillBeReleased();
    for (KTControl* control : std::initializer_list<KTControl*>{_formantCorrectionLabel, _formantCorrectionSlider, _periodMultipleLabel,
             _periodMultipleField, _attackValueLabel, _attackValueSlider, _formantResolutionLabel, _formantResolutionSlider})
        if (control)
            control->responderHierarchyWillBeReleased();
    QVInspector::responderHierarchyWillBeReleased();
}

void QVInspectorPlayAlgo::makeView()
{
    // updateControls calls this on each refresh, so later calls have to leave without building a
    // second set of controls.
    if (hasMadeView())
        return;
    QVInspector::makeView();
    KTView* strip = getView();
    // Decides both the width of the strip and whether the last four controls are created.
    const bool poly = QVHarmovaProcessor::isPolyphonicAlgorithmEnabled();
    strip->setFrame(KTMakeRect(0, 0, poly ? 450 : 402, 36));
    const _KTRect bounds = strip->getBounds();
    KTRef<KTBoxView> box = KTRef<KTBoxView>::adopt(KTNewObject<KTBoxView>());
    // The box reaches 11 beyond the strip on each side: with bounds starting at 0 and 402 wide, it
    // starts at -11 and is 424 wide.
    box->setFrame(KTMakeRect(bounds.x - 11, bounds.y - 11, bounds.width + 22, bounds.height + 22));
    strip->addSubview(box.get());

    KTRadioButton* plain = makeRadio(KTMakeRect(12, 12, 75, 20), "Plain", "Playback Mode");
    _processedButton = makeRadio(KTMakeRect(12, 29, 75, 20), "Processed", "Playback Mode");
    _playbackModeMatrix = makeMatrix(plain, _processedButton, "QVSelectPlaybackModeAction", this);
    // The matrix keeps "Plain" from here on, so the local reference is dropped. "Processed" stays
    // in a member because updateControls enables and disables it.
    plain->release();
    // Both buttons are kept in members because updateControls gives them other titles for plain
    // playback.
    _firstTimeModeButton = makeRadio(KTMakeRect(93, 12, 105, 20), "Percussive", "Audio Material");
    _secondTimeModeButton = makeRadio(KTMakeRect(93, 29, 105, 20), "Melodic", "Audio Material");
    _timeModeMatrix = makeMatrix(_firstTimeModeButton, _secondTimeModeButton, "QVSelectTimeModeAction", this);
    // Nothing addresses these two buttons individually later, so the adopted references end with
    // this method and the matrix holds the buttons.
    KTRef<KTRadioButton> smooth = KTRef<KTRadioButton>::adopt(makeRadio(KTMakeRect(204, 12, 75, 20), "Smooth", "Algorithm Variation"));
    KTRef<KTRadioButton> crisp = KTRef<KTRadioButton>::adopt(makeRadio(KTMakeRect(204, 29, 75, 20), "Crisp", "Playback Algorithm"));
    _algorithmMatrix = makeMatrix(smooth.get(), crisp.get(), "QVSelectPlayAlgorithmAction", this);

    // From here on controls are created but not added to the strip; updateControls decides which
    // appear. The polyphonic group lies over the same area as the formant and period controls, so
    // only one of the two groups may be in the strip at a time.
    _formantCorrectionLabel = makeLabel(KTMakeRect(280, 13, 85, 14), "Formant Corr.");
    _formantCorrectionSlider = makeSlider(KTMakeRect(285, 33, 75, 14), "Formant Correction", "QVTakeFormantCorrectionAction", false, this);
    _periodMultipleLabel = makeLabel(KTMakeRect(366, 13, 55, 14), "Period");
    KTRef<KTNumberFormatter> period = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    // The formatter is set to whole numbers from 1 to 6, which suits the integer difference
    // handleAction computes.
    period->setMinFloatValue(1);
    period->setMaxFloatValue(6);
    period->setPrecision(0);
    _periodMultipleField = KTNewObject<KTTextField>();
    _periodMultipleField->setFrame(KTMakeRect(381, 29, 24, 18));
    _periodMultipleField->setToolTip(playAlgorithmText("Period Multiplication"));
    _periodMultipleField->setActionName(KTSTR("QVTakePeriodMultipleAction"));
    _periodMultipleField->setResponder(this);
    _periodMultipleField->setTextAlignment(kCentred);
    _periodMultipleField->setContinuouslySendingActions(false);
    _periodMultipleField->setDragAndEditEnabled(true);
    _periodMultipleField->setFormatter(period.get());
    _periodMultipleField->setIntValue(1);
    if (poly) {
        _attackValueLabel = makeLabel(KTMakeRect(279, 14, 89, 14), "Transients");
        _attackValueSlider = makeSlider(KTMakeRect(285, 32, 77, 20), "Transients Intensity", "QVTakeAttackValueAction", false, this);
        _formantResolutionLabel = makeLabel(KTMakeRect(368, 14, 89, 14), "Formant Tuning");
        _formantResolutionSlider = makeSlider(KTMakeRect(374, 32, 77, 20), "Formant Tuning", "QVTakeFormantResolutionAction", true, this);
    }
}

void QVInspectorPlayAlgo::updateControls(bool)
{
    if (!_hrmvView)
        return;
    // Has to come before the first use of a matrix or button, since they do not exist until the
    // view is made.
    makeView();
    KTView* strip = getView();
    QVMelody* melody = _hrmvView->getCurrentMelody();
    // Cleared on each refresh and set again below for plain playback or an empty melody;
    // handleAction reads it later.
    _isPlain = false;
    strip->setNeedsDisplay();
    _playbackModeMatrix->addControlsToView(strip);
    // Takes out the algorithm buttons and the formant and period controls. The polyphonic group
    // has its own flag because case F shows that group and so leaves it in place.
    auto takeOutFineControls = [&](bool alsoPoly) {
        _algorithmMatrix->removeControlsFromView();
        for (KTView* control : std::initializer_list<KTView*>{_formantCorrectionLabel, _formantCorrectionSlider, _periodMultipleLabel, _periodMultipleField})
            takeOut(control);
        if (alsoPoly)
            for (KTView* control : std::initializer_list<KTView*>{_attackValueLabel, _attackValueSlider, _formantResolutionLabel, _formantResolutionSlider})
                takeOut(control);
    };

    // With no notes to read settings from, the strip shrinks to the playback-mode buttons and
    // "Processed" cannot be picked.
    if (!melody || melody->isEmpty()) {
        _isPlain = true;
        _playbackModeMatrix->setIntValue(1);
        _processedButton->setEnabled(false);
        _timeModeMatrix->removeControlsFromView();
        takeOutFineControls(true);
        return;
    }
    bool allDetected = false;
    // One call yields both the combined settings and, through the pointer, the flag that alone
    // decides whether "Processed" is enabled.
    KTList* notes = _hrmvView->getSelectedNotes();
    QVPlayAlgorithmParams* params = melody->getPlayAlgorithmForSegmentsOfNotes(notes, &allDetected);
    _processedButton->setEnabled(allDetected);

    // Case N: no time mode shown; case F: the first time mode.
    bool caseN = false, caseF = false;
    // A combined mode of 0 is neither plain nor processed. The matrix gets -1, the index of
    // neither button, and the time-mode buttons go because their meaning depends on the playback
    // mode.
    const int playback = params->getPlaybackMode();
    int timeMode = 0;
    if (playback == 0) {
        _playbackModeMatrix->setIntValue(-1);
        _timeModeMatrix->removeControlsFromView();
        caseN = true;
    } else {
        if (playback == kProcessed) {
            _playbackModeMatrix->setIntValue(1);
            _firstTimeModeButton->setTitle(playAlgorithmText(QVHarmovaProcessor::isPolyphonicAlgorithmEnabled() ? "Poly/Percussive" : "Percussive"));
            _secondTimeModeButton->setTitle(playAlgorithmText("Melodic"));
            timeMode = params->getTimeMode();
        } else {
            // Plain playback has a time-mode setting of its own and shows it on the same two
            // buttons under other titles.
            _playbackModeMatrix->setIntValue(0);
            _isPlain = true;
            _firstTimeModeButton->setTitle(playAlgorithmText("Original"));
            _secondTimeModeButton->setTitle(playAlgorithmText("Sampler"));
            timeMode = params->getTimeModeForPlainPlayback();
        }
        _timeModeMatrix->addControlsToView(strip);
        // Time modes count from 1 and buttons from 0, so mode 2 becomes index 1 and mode 1 index
        // 0, while 0 again selects neither button.
        if (timeMode == 0) {
            _timeModeMatrix->setIntValue(-1);
            caseN = true;
        } else if (timeMode == 2)
            _timeModeMatrix->setIntValue(1);
        else {
            _timeModeMatrix->setIntValue(0);
            caseF = true;
        }
    }

    // Only processed playback with the second time mode gets past this block. Plain or undecided
    // settings end here without fine controls; case F goes on to the Fourier sizes and the
    // polyphonic sliders if that algorithm is enabled.
    if (_isPlain || caseN || caseF) {
        takeOutFineControls(_isPlain || caseN);
        if (_isPlain || caseN || !QVHarmovaProcessor::isPolyphonicAlgorithmEnabled())
            return;
        // The matrix serves two settings and handleAction tells them apart by the action name
        // alone, so the name is switched before the buttons appear.
        _algorithmMatrix->setActionName(KTSTR("QVSelectFourierSizeAction"));
        _algorithmMatrix->addControlsToView(strip);
        const int size = params->getFourierSize();
        if (size == 0)
            _algorithmMatrix->setIntValue(-1);
        else if (size == kSmallFourierSize)
            _algorithmMatrix->setIntValue(1);
        else if (size == kLargeFourierSize)
            _algorithmMatrix->setIntValue(0);
        putIn(strip, _attackValueLabel);
        putIn(strip, _attackValueSlider);
        // The notes may differ, so the slider shows their median. handleAction sends this value
        // and the formant resolution as they stand, not as differences.
        _attackValueSlider->setFloatValue(melody->getPlayAlgoAttackMedian(notes));
        putIn(strip, _formantResolutionLabel);
        putIn(strip, _formantResolutionSlider);
        _formantResolutionSlider->setFloatValue(melody->getPlayAlgoFormantResolutionMedian(notes));
        return;
    }

    // An earlier refresh in case F may have left the polyphonic group in the strip, where it would
    // cover the controls added below.
    for (KTView* control : std::initializer_list<KTView*>{_attackValueLabel, _attackValueSlider, _formantResolutionLabel, _formantResolutionSlider})
        takeOut(control);
    _algorithmMatrix->setActionName(KTSTR("QVSelectPlayAlgorithmAction"));
    _algorithmMatrix->addControlsToView(strip);
    const int algorithm = params->getAlgorithm();
    // Algorithm numbers run against the button order: 2 is index 0 and 1 is index 1. Other values
    // select neither button.
    _algorithmMatrix->setIntValue(algorithm == 1 ? 1 : algorithm == 2 ? 0 : -1);
    putIn(strip, _formantCorrectionLabel);
    putIn(strip, _formantCorrectionSlider);
    // Kept as the baseline for the next edit. Slider and baseline start from the same median, so
    // the first difference sent is exactly the user's movement.
    _lastFormantCorrection = melody->getPlayAlgoFormantCorrectionMedian(notes);
    _formantCorrectionSlider->setFloatValue(_lastFormantCorrection);
    putIn(strip, _periodMultipleLabel);
    putIn(strip, _periodMultipleField);
    _lastPeriodMultiple = melody->getPlayAlgoPeriodMultipleMedian(notes);
    _periodMultipleField->setIntValue(_lastPeriodMultiple);
}

void QVInspectorPlayAlgo::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    // The original action goes along with the number, so the view can still tell from its name
    // what x means.
    auto send = [&](float x) { _hrmvView->handleInspectorAction(action, x, nullptr); };
    // Index -1, 0 or 1 becomes 0.5, 1.5 or 2.5 and truncates to 0, 1 or 2, the numbering
    // updateControls reads. Time modes work the same way, with 8 added in plain playback: the
    // second button gives 1 + 8 + 1.5 = 10.5 there and 2.5 in processed playback, which keeps the
    // two settings apart.
    if (named(action, "QVSelectPlaybackModeAction"))
        send(float(_playbackModeMatrix->getIntValue()) + 1.5f);
    else if (named(action, "QVSelectTimeModeAction"))
        send(float(_timeModeMatrix->getIntValue()) + (_isPlain ? 8 : 0) + 1.5f);
    else if (named(action, "QVSelectPlayAlgorithmAction")) {
        // The first button is algorithm 2 ("Smooth"), the second algorithm 1 ("Crisp").
        const int index = _algorithmMatrix->getIntValue();
        // Swaps the index before encoding: "Smooth" goes from 0 to 1 and is sent as 2.5, "Crisp"
        // goes from 1 to 0 and is sent as 1.5. With neither chosen, -1 is sent as 0.5.
        send(float(index == 0 ? 1 : index == 1 ? 0 : index) + 1.5f);
    } else if (named(action, "QVSelectFourierSizeAction"))
        send(float(_algorithmMatrix->getIntValue()) + 0.5f);
    else if (named(action, "QVTakeFormantCorrectionAction") && _formantCorrectionSlider) {
        // Sends the change and not the value. Moving the slider from 0.25 to 0.75 sends 0.5, and
        // 0.75 becomes the baseline, so a second move before the next refresh is not counted from
        // the old position.
        const float value = _formantCorrectionSlider->getFloatValue();
        send(value - _lastFormantCorrection);
        _lastFormantCorrection = value;
    } else if (named(action, "QVTakePeriodMultipleAction")) {
        if (!_periodMultipleField)
            return;
        const int value = _periodMultipleField->getIntValue();
        // The period is also sent as a change; confirming the same number sends nothing.
        const int d = value - _lastPeriodMultiple;
        if (d == 0)
            return;
        // The half points away from zero because truncation goes towards it. Going from 3 to 1
        // gives -2 and sends -2.5, which truncates to -2; adding a half instead would give -1.5
        // and lose a step.
        send(d > 0 ? float(d) + 0.5f : float(d) - 0.5f);
        _lastPeriodMultiple = value;
    } else if (named(action, "QVTakeAttackValueAction") && _attackValueSlider)
        send(_attackValueSlider->getFloatValue());
    else if (named(action, "QVTakeFormantResolutionAction") && _formantResolutionSlider)
        send(_formantResolutionSlider->getFloatValue());
    else
        _hrmvView->handleAction(action);
}
