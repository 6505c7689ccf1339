// The definition editor's inspectors for pitch assignment, note separation,
// pitch redistribution and transition, the time grid and the tone scale:
// their strips, their refreshes from the definition editor and the one-number
// actions they send.
#include "Common/UserInterface/Inspectors/QVDefEditorInspectors.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/TimeMap/QVMusicalFormatters.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/UserInterface/Preferences/QVDetectParametersController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTView.h"

#include <initializer_list>

// These inspectors have no outlets: they register their names and factories only.
KT_IMPLEMENT_ROOT_CLASS(QVInspectorDefPitchAssign)
KT_IMPLEMENT_ROOT_CLASS(QVInspectorDefSeparation)
KT_IMPLEMENT_ROOT_CLASS(QVInspectorDefPitchTrans)
KT_IMPLEMENT_ROOT_CLASS(QVInspectorDefTimeTrack)
KT_IMPLEMENT_ROOT_CLASS(QVInspectorDefToneScale)

namespace {

constexpr int kDefinitionCentred = 2;
// Room for two rows: a label from 0 to 14 and a slider from 20 to 34. A button 20 high placed at 7
// then sits midway in those 34.
constexpr float kDefinitionStripGrowth = 14;
// Has to agree with the modulus 12 in getBaseNoteForItem and getItemForBaseNote.
constexpr int kBaseNoteItemCount = 12;

KTString* definitionText(const char* text) { return KTLocale::getUserLocalizedCString(text, "DefinitionWindow"); }

// A null action or one without a name matches nothing, so in the handlers it ends up in the last
// branch and is passed on to the view.
bool isDefinitionAction(KTAction* action, const char* name)
{
    return action && action->getName() && action->getName()->isEqualToCString(name);
}

bool isDefinitionActionIn(KTAction* action, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (isDefinitionAction(action, name))
            return true;
    return false;
}

// Builds the field and adds it to the strip. The reference from KTNewObject goes to the caller,
// which keeps it in a member and gives it up in releaseObjects; the other helpers that add
// controls follow the same rule.
KTTextField* addDefinitionField(KTView* strip, _KTRect frame, const char* toolTip, const char* action, KTFormatter* formatter,
    float value, KTResponder* responder)
{
    KTTextField* field = KTNewObject<KTTextField>();
    field->setFrame(frame);
    field->setToolTip(definitionText(toolTip));
    field->setActionName(KTString::createWithCString(action));
    field->setResponder(responder);
    field->setTextAlignment(kDefinitionCentred);
    field->setFormatter(formatter);
    field->setFloatValue(value);
    strip->addSubview(field);
    return field;
}

KTLabel* addDefinitionLabel(KTView* strip, _KTRect frame, KTString* title)
{
    KTLabel* label = KTNewObject<KTLabel>();
    label->setFrame(frame);
    label->setTitle(title);
    label->setTextAlignment(kDefinitionCentred);
    strip->addSubview(label);
    return label;
}

KTSwitchButton* addDefinitionSwitch(KTView* strip, _KTRect frame, const char* title, const char* toolTip, const char* action,
    KTResponder* responder)
{
    KTSwitchButton* button = KTNewObject<KTSwitchButton>();
    button->setFrame(frame);
    button->setTitle(definitionText(title));
    button->setToolTip(definitionText(toolTip));
    button->setActionName(KTString::createWithCString(action));
    button->setResponder(responder);
    button->setIntValue(0);
    strip->addSubview(button);
    return button;
}

// One line of a pull-down menu. For a separator the action is not read.
struct DefinitionMenuEntry {
    const char* title; // nullptr: a separator
    const char* action;
};

// A pull-down whose menu enables its items only when told to; the items
// report to the inspector, which keeps the menu as well.
KTPullDownButton* addDefinitionPullDown(KTView* strip, _KTRect frame, const char* title, const char* toolTip,
    std::initializer_list<DefinitionMenuEntry> entries, KTResponder* responder, KTMenu*& keptMenu)
{
    // Stored straight into the inspector's member, which holds the creation reference. The
    // inspector needs the menu later to enable its items and to detach them.
    keptMenu = KTNewObject<KTMenu>();
    keptMenu->setAutoenablesItems(false);
    for (const DefinitionMenuEntry& entry : entries) {
        if (entry.title)
            keptMenu->addMenuItem(definitionText(entry.title), KTString::createWithCString(entry.action), nullptr, responder);
        else
            keptMenu->addSeparatorItem();
    }
    KTPullDownButton* button = KTNewObject<KTPullDownButton>();
    button->setFrame(frame);
    button->setTitle(definitionText(title));
    button->setToolTip(definitionText(toolTip));
    button->setResponder(responder);
    button->setMenu(keptMenu);
    strip->addSubview(button);
    return button;
}

KTSlider* addDefinitionSlider(KTView* strip, _KTRect frame, const char* toolTip, const char* action, float maximum,
    KTSliderScalingFunction scaling, KTResponder* responder)
{
    KTSlider* slider = KTNewObject<KTSlider>();
    slider->setFrame(frame);
    // Both sliders start at 0 and differ in their upper end: 2 for the separation, 0.1 for the
    // silence limit. The scaling function decides how the values spread over the slider's length.
    slider->setMinFloatValue(0);
    slider->setMaxFloatValue(maximum);
    slider->setScalingFunction(scaling);
    slider->setToolTip(definitionText(toolTip));
    slider->setActionName(KTString::createWithCString(action));
    // A new sensitivity separates the whole recording again: once, at release.
    slider->setContinuouslySendingActions(false);
    slider->setResponder(responder);
    strip->addSubview(slider);
    return slider;
}

// Each call adds the growth again, so makeView may reach this only once; its hasMadeView check
// sees to that.
void makeStripTaller(KTView* strip)
{
    _KTRect frame = strip->getFrame();
    frame.height += kDefinitionStripGrowth;
    strip->setFrame(frame);
}

// Takes the member by reference so that it ends up null, which updateControls and handleAction
// read as "no controls". The responder is cleared first because the strip may still hold the
// control after this reference is gone, and it must not report to a released inspector.
template <class Control>
void releaseDefinitionControl(Control*& control)
{
    if (control)
        control->setResponder(nullptr);
    KTReleaseAndClear(control);
}

// The items hold their responder: without this the menu and the inspector
// would keep each other alive.
void detachMenuItems(KTMenu* menu)
{
    // The null test sits in the loop condition, so a menu that was never built is simply skipped.
    for (int i = 0; menu && i < menu->getItemCount(); ++i)
        menu->getItemAtIndex(i)->setResponder(nullptr);
}

// Sends a whole number as its middle, 0 as 0.5 and 1 as 1.5, so that cutting off the fraction
// gives the number back even after slight float rounding.
float switchValue(KTControl* control) { return float(control->getIntValue()) + 0.5f; }

} // namespace

//==============================================================================
// Type 20: pitch assignment

int QVInspectorDefPitchAssign::getInspectorType() { return 20; }

// Orders the twelve keys in steps of five semitones, a circle of fourths: items 0, 1, 2, 3 give
// notes 6, 11, 4, 9, and item 6 gives 0. As 5 and 12 share no factor, each note appears once. The
// second modulo keeps negative input in range: item -2 gives -4 and then 8.
int QVInspectorDefPitchAssign::getBaseNoteForItem(int item) { return ((6 + 5 * item) % 12 + 12) % 12; }

// The inverse of getBaseNoteForItem: 5 * (6 + 5 * item) + 6 is 36 + 25 * item, which leaves item
// modulo 12. Note 9 gives 51 and so item 3, and item 3 gives 21 and so note 9. Changing one
// formula means changing the other.
int QVInspectorDefPitchAssign::getItemForBaseNote(int note) { return ((5 * note + 6) % 12 + 12) % 12; }

void QVInspectorDefPitchAssign::releaseObjects()
{
    // Has to happen while the menu pointer is still valid, so before the button and the menu are
    // released.
    detachMenuItems(_actionsMenu);
    releaseDefinitionControl(_actionsButton);
    KTReleaseAndClear(_actionsMenu);
    releaseDefinitionControl(_snapRangeField);
    releaseDefinitionControl(_baseNotePopUp);
    releaseDefinitionControl(_scaleTypePopUp);
    releaseDefinitionControl(_tuningOffsetField);
    QVInspector::releaseObjects();
}

// Detaches the items as soon as the hierarchy is about to go. While they still hold the inspector,
// its own release cannot be relied on to break the cycle. Detaching again in releaseObjects does
// no harm, as it only sets null responders once more.
void QVInspectorDefPitchAssign::responderHierarchyWillBeReleased()
{
    detachMenuItems(_actionsMenu);
    QVInspector::responderHierarchyWillBeReleased();
}

void QVInspectorDefPitchAssign::makeView()
{
    // A second pass would build new controls over the members, losing the references to the old
    // ones and doubling the strip's contents.
    if (hasMadeView())
        return;
    // The base class comes first, since the strip fetched next is the view it prepares.
    QVInspector::makeView();
    KTView* strip = getView();

    // The action names have to match the list in handleAction. A name absent there would reach the
    // view through plain handleAction instead of handleInspectorAction.
    _actionsButton = addDefinitionPullDown(strip, KTMakeRect(0, 0, 120, 20), "Define Tone Scale", "Tone Scale Definition Actions",
        {
            {"Find Scale with Standard Tuning considering Tuning Offset", "QVFindScaleAssumingOwnTuningAction"},
            {"Find Scale with Standard Tuning", "QVFindScaleAssumingStandardTuningAction"},
            {"Find Tuning Offset from Standard Tuning", "QVFindTuningOffsetFromStandardTuning"},
            {nullptr, nullptr},
            {"Find Note Assignments for Current Tuning", "QVFindNoteAssignsForCurrentTuningAction"},
            {"Reset all Manual Note Assignments", "QVResetAllManualNoteAssignsAction"},
            {nullptr, nullptr},
            {"Tone Scale Panel...", "QVShowToneScalePanelAction"},
        },
        this, _actionsMenu);

    KTRef<KTPerCentFormatter> snapFormatter = KTRef<KTPerCentFormatter>::adopt(KTNewObject<KTPerCentFormatter>());
    snapFormatter->setPrecision(0);
    // The limits are fractions, so 1 is the full hundred per cent.
    snapFormatter->setMinFloatValue(0);
    snapFormatter->setMaxFloatValue(1);
    _snapRangeField = addDefinitionField(strip, KTMakeRect(128, 0, 60, 18), "Diatonic Snap Range for Note Assignment",
        "QVTakeDiatonicSnapRangeAction", snapFormatter.get(), 0, this);

    _baseNotePopUp = KTNewObject<KTPopUpButton>();
    _baseNotePopUp->setFrame(KTMakeRect(238, 0, 50, 18));
    _baseNotePopUp->setToolTip(definitionText("Scale Base Note"));
    _baseNotePopUp->setActionName(KTSTR("QVTakeScaleBaseNoteAction"));
    _baseNotePopUp->setResponder(this);
    {
        // Each key spelt as its own key signature spells it; the scale that
        // tells is nobody's, so nobody needs to hear of its changes.
        TZToneScaleNotificationSilence silence;
        // Item order is fixed by getBaseNoteForItem, because updateControls and handleAction
        // translate between index and note with the same pair of functions.
        for (int item = 0; item < kBaseNoteItemCount; ++item) {
            const int note = getBaseNoteForItem(item);
            KTRef<TZToneScale> key = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>());
            key->initForNoteCount(12);
            key->setKeyBaseNote(note);
            // Asks a scale based on the note for the name of that very note, so the spelling
            // follows the key. If the scale has no name to give, the note number serves as the
            // title.
            KTString* name = key->getRelativeNoteNameForNote(key->keyBaseNote());
            _baseNotePopUp->addItemWithTitle(name ? name : KTString::createWithFormat("%d", note));
        }
    }
    strip->addSubview(_baseNotePopUp);

    _scaleTypePopUp = KTNewObject<KTPopUpButton>();
    _scaleTypePopUp->setFrame(KTMakeRect(296, 0, 120, 18));
    _scaleTypePopUp->setToolTip(definitionText("Scale Type"));
    _scaleTypePopUp->setActionName(KTSTR("QVTakeScaleStepTemplateTypeAction"));
    _scaleTypePopUp->setResponder(this);
    // Takes index 0 for "no template", which shifts the rest by one: template i is item i + 1.
    // Both updateControls and handleAction count on this.
    _scaleTypePopUp->addItemWithTitle(KTSTR("- - -"));
    KTList* templates = TZToneScaleController::si()->getScaleStepTemplateScales();
    for (int i = 0; templates && i < templates->getCount(); ++i) {
        KTString* name = static_cast<TZToneScale*>(templates->getObjectAtIndex(i))->scaleName();
        // A template without a name still gets its item; leaving it out would shift every template
        // after it.
        _scaleTypePopUp->addItemWithTitle(name ? name : KTString::getEmptyString());
    }
    strip->addSubview(_scaleTypePopUp);

    KTRef<KTNumberFormatter> tuningFormatter = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    // The offset is in cents, so the field reaches one semitone either way.
    tuningFormatter->setMinFloatValue(-100);
    tuningFormatter->setMaxFloatValue(100);
    tuningFormatter->setPositivePrefix(KTSTR("+"));
    tuningFormatter->setPrecision(0);
    tuningFormatter->setUnitString(definitionText("ct"));
    _tuningOffsetField = addDefinitionField(strip, KTMakeRect(424, 0, 60, 18), "Scale Tuning Offset", "QVTakeScaleTuningOffsetAction",
        tuningFormatter.get(), 0, this);
}

void QVInspectorDefPitchAssign::updateControls(bool)
{
    QVArrangement* arrangement = _hrmvView ? _hrmvView->getArrangement() : nullptr;
    TZToneScale* scale = arrangement ? arrangement->getToneScale() : nullptr;
    // The pop-up stands for the whole strip: while it is null, the other controls are not there to
    // be filled either.
    if (!scale || !_baseNotePopUp)
        return;
    // The snap range exists only on the definition editor; with another kind of view the field
    // keeps its value while the scale controls are still refreshed.
    if (auto* editor = dynamic_cast<QVDefEditorView*>(_hrmvView))
        _snapRangeField->setFloatValue(editor->getDiatonicAssignSnapRange());
    _baseNotePopUp->setSelectedIndex(getItemForBaseNote(scale->keyBaseNote()));
    // -1 (no template matches) selects "- - -".
    _scaleTypePopUp->setSelectedIndex(TZToneScaleController::si()->getScaleStepTemplateIndex() + 1);
    _tuningOffsetField->setFloatValue(scale->tuningOffset());
}

void QVInspectorDefPitchAssign::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    // Without controls there is no number to read, so the action goes to the view as it is.
    if (!_baseNotePopUp) {
        _hrmvView->handleAction(action);
    } else if (isDefinitionAction(action, "QVTakeScaleStepTemplateTypeAction")) {
        // Goes to the tone scale controller rather than to the view. The subtraction undoes the
        // extra first item: item 3 is template 2, and "- - -" becomes -1, no template.
        TZToneScaleController::si()->setScaleStepTemplateIndex(_scaleTypePopUp->getSelectedIndex() - 1);
    } else if (isDefinitionAction(action, "QVTakeDiatonicSnapRangeAction")) {
        _hrmvView->handleInspectorAction(action, _snapRangeField->getFloatValue(), nullptr);
    } else if (isDefinitionAction(action, "QVTakeScaleBaseNoteAction")) {
        const int item = _baseNotePopUp->getSelectedIndex();
        // Drops an index outside the twelve keys, such as one for no selection. The note travels
        // with the same added half as in switchValue: item 3 is note 9 and is sent as 9.5.
        if (item >= 0 && item < kBaseNoteItemCount)
            _hrmvView->handleInspectorAction(action, float(getBaseNoteForItem(item)) + 0.5f, nullptr);
    } else if (isDefinitionAction(action, "QVTakeScaleTuningOffsetAction")) {
        _hrmvView->handleInspectorAction(action, _tuningOffsetField->getFloatValue(), nullptr);
    } else if (isDefinitionActionIn(action, {"QVFindScaleAssumingOwnTuningAction", "QVFindScaleAssumingStandardTuningAction",
                                                "QVFindTuningOffsetFromStandardTuning", "QVFindNoteAssignsForCurrentTuningAction",
                                                "QVResetAllManualNoteAssignsAction", "QVShowToneScalePanelAction"})) {
        _hrmvView->handleInspectorAction(action, 0, nullptr);
    } else {
        _hrmvView->handleAction(action);
    }
}

//==============================================================================
// Type 17: separation

int QVInspectorDefSeparation::getInspectorType() { return 17; }

// The menu items are detached before the menu is released, and each control loses its responder
// before its reference goes.
void QVInspectorDefSeparation::releaseObjects()
{
    detachMenuItems(_actionsMenu);
    releaseDefinitionControl(_actionsButton);
    KTReleaseAndClear(_actionsMenu);
    releaseDefinitionControl(_separationLabel);
    releaseDefinitionControl(_separationSlider);
    releaseDefinitionControl(_silenceLabel);
    releaseDefinitionControl(_silenceSlider);
    releaseDefinitionControl(_byPitchSwitch);
    QVInspector::releaseObjects();
}

// As in the pitch assignment inspector, the menu items hold this inspector and have to let go of
// it before it can be released.
void QVInspectorDefSeparation::responderHierarchyWillBeReleased()
{
    detachMenuItems(_actionsMenu);
    QVInspector::responderHierarchyWillBeReleased();
}

void QVInspectorDefSeparation::makeView()
{
    if (hasMadeView())
        return;
    QVInspector::makeView();
    KTView* strip = getView();
    makeStripTaller(strip);
    // The kept menu also tells updateControls and handleAction whether the strip has been built.
    _actionsButton = addDefinitionPullDown(strip, KTMakeRect(0, 7, 120, 20), "Edit Separations", "Note Separation Actions",
        {
            {"Separate Note as Trill", "QVSeparateTrillAction"},
            {"Separate Note as Slide", "QVSeparateSlideAction"},
        },
        this, _actionsMenu);
    _separationLabel = addDefinitionLabel(strip, KTMakeRect(136, 0, 100, 14), definitionText("Separation"));
    _separationSlider = addDefinitionSlider(strip, KTMakeRect(136, 20, 100, 14), "Note Separation Sensitivity",
        "QVTakeSeparationSensitivityAction", 2, &QVSeparationPeakLimitScalingFunc, this);
    _silenceLabel = addDefinitionLabel(strip, KTMakeRect(244, 0, 100, 14), definitionText("Silence"));
    _silenceSlider = addDefinitionSlider(strip, KTMakeRect(244, 20, 100, 14), "Silence Detection Sensitivity", "QVTakeSilenceLimitAction",
        0.1f, &QVSilenceNoteLimitScalingFunc, this);
    _byPitchSwitch = addDefinitionSwitch(strip, KTMakeRect(376, 7, 150, 20), "Separate by Pitch", "Separate Notes by Pitch or by Attack only",
        "QVTakeShouldSeparateByPitchAction", this);
}

void QVInspectorDefSeparation::updateControls(bool)
{
    if (!_hrmvView || !_actionsMenu)
        return;
    // Silences and noises that end the selection go with the note before them.
    KTList* selected = _hrmvView->getSelectedNotes();
    // Counts the selection without its tail of silences and noises. A note followed by a silence
    // and a noise counts as 1; a silence followed by a note counts as 2, since only the end is
    // trimmed. A selection of nothing but silences comes down to 0.
    int count = selected ? selected->getCount() : 0;
    while (count > 0 && static_cast<QVMelodyNote*>(selected->getObjectAtIndex(count - 1))->isSilenceOrNoise())
        --count;
    // Trill and slide apply to exactly one note, so both items are disabled for 0 as well as for 2
    // or more.
    for (int i = 0; i < _actionsMenu->getItemCount(); ++i)
        _actionsMenu->getItemAtIndex(i)->setEnabled(count == 1);
    // The sensitivities belong to QVEditorView; with another kind of view the sliders and the
    // switch keep what they show.
    if (auto* editor = dynamic_cast<QVEditorView*>(_hrmvView)) {
        _separationSlider->setFloatValue(editor->getSeparationSensitivity());
        _silenceSlider->setFloatValue(editor->getSilenceNoteLimit());
        _byPitchSwitch->setIntValue(editor->shouldSeparateNotesByPitch() ? 1 : 0);
    }
}

void QVInspectorDefSeparation::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    // Tested before the branches below, which read the sliders and the switch without a check of
    // their own.
    if (!_actionsMenu)
        _hrmvView->handleAction(action);
    else if (isDefinitionAction(action, "QVTakeSeparationSensitivityAction"))
        _hrmvView->handleInspectorAction(action, _separationSlider->getFloatValue(), nullptr);
    else if (isDefinitionAction(action, "QVTakeSilenceLimitAction"))
        _hrmvView->handleInspectorAction(action, _silenceSlider->getFloatValue(), nullptr);
    else if (isDefinitionAction(action, "QVTakeShouldSeparateByPitchAction"))
        _hrmvView->handleInspectorAction(action, switchValue(_byPitchSwitch), nullptr);
    else if (isDefinitionActionIn(action, {"QVSeparateTrillAction", "QVSeparateSlideAction"}))
        _hrmvView->handleInspectorAction(action, 0, nullptr);
    else
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 21: pitch redistribution and transition

int QVInspectorDefPitchTrans::getInspectorType() { return 21; }

// This inspector has no menu whose items would hold it, so clearing the responders of its three
// controls is enough.
void QVInspectorDefPitchTrans::releaseObjects()
{
    releaseDefinitionControl(_changeNotesButton);
    releaseDefinitionControl(_resetNotesButton);
    releaseDefinitionControl(_transitionSwitch);
    QVInspector::releaseObjects();
}

void QVInspectorDefPitchTrans::makeView()
{
    if (hasMadeView())
        return;
    QVInspector::makeView();
    KTView* strip = getView();
    makeStripTaller(strip);
    // Both push buttons differ only in place, text and action. The returned pointer carries the
    // creation reference, which the member takes over.
    auto addPushButton = [&](_KTRect frame, const char* title, const char* toolTip, const char* action) {
        KTButton* button = KTNewObject<KTButton>();
        button->setFrame(frame);
        button->setTitle(definitionText(title));
        button->setToolTip(definitionText(toolTip));
        button->setActionName(KTString::createWithCString(action));
        button->setResponder(this);
        strip->addSubview(button);
        return button;
    };
    _changeNotesButton = addPushButton(KTMakeRect(8, 7, 90, 20), "Change Notes", "Redistribute Note Pitches", "QVRedistributeNotesAction");
    _resetNotesButton = addPushButton(KTMakeRect(106, 7, 90, 20), "Reset Notes", "Reset Note Pitches", "QVResetRedistributedNotesAction");
    _transitionSwitch = addDefinitionSwitch(strip, KTMakeRect(212, 7, 90, 20), "Transition", "Portamento Adaptation on/off",
        "QVTakeWantsTransitionAction", this);
}

void QVInspectorDefPitchTrans::updateControls(bool)
{
    if (!_hrmvView || !_transitionSwitch)
        return;
    KTList* selected = _hrmvView->getSelectedNotes();
    // With nothing selected there is no state to show, so the switch is turned off as well as
    // disabled and does not keep the last selection's value.
    if (!selected || selected->getCount() == 0) {
        _transitionSwitch->setEnabled(false);
        _transitionSwitch->setIntValue(0);
        return;
    }
    // Only the melody that contains the first selected note is asked for the state. A note without
    // a melody counts as state 0, and the switch still becomes usable.
    QVMelody* melody = static_cast<QVMelodyNote*>(selected->getObjectAtIndex(0))->containingMelody();
    const int state = melody ? melody->wantedTransitionStateOfSelectedNotes() : 0;
    _transitionSwitch->setEnabled(true);
    // Some notes want a transition and some do not: the mixed state.
    _transitionSwitch->setIntValue(state == 0 || state == 1 ? state : -1);
}

void QVInspectorDefPitchTrans::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    if (!_transitionSwitch)
        _hrmvView->handleAction(action);
    else if (isDefinitionActionIn(action, {"QVRedistributeNotesAction", "QVResetRedistributedNotesAction"}))
        _hrmvView->handleInspectorAction(action, 0, nullptr);
    else if (isDefinitionAction(action, "QVTakeWantsTransitionAction"))
        _hrmvView->handleInspectorAction(action, switchValue(_transitionSwitch), nullptr);
    else
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 18: time signature and tempo

int QVInspectorDefTimeTrack::getInspectorType() { return 18; }

// Each field loses its responder before its reference goes; afterwards the null _tempoField makes
// updateControls return early.
void QVInspectorDefTimeTrack::releaseObjects()
{
    releaseDefinitionControl(_numeratorField);
    releaseDefinitionControl(_slashLabel);
    releaseDefinitionControl(_denominatorField);
    releaseDefinitionControl(_tempoField);
    QVInspector::releaseObjects();
}

void QVInspectorDefTimeTrack::makeView()
{
    if (hasMadeView())
        return;
    QVInspector::makeView();
    KTView* strip = getView();
    // The local reference is dropped at the end of makeView; from then on the formatter lives only
    // as long as the field holds it.
    KTRef<QVSignatureNumFormatter> numerator = KTRef<QVSignatureNumFormatter>::adopt(KTNewObject<QVSignatureNumFormatter>());
    _numeratorField = addDefinitionField(strip, KTMakeRect(0, 0, 35, 18), "Signature", "QVTakeSignatureNumAction", numerator.get(), 4, this);
    _slashLabel = addDefinitionLabel(strip, KTMakeRect(41, 0, 8, 14), KTSTR("/"));
    KTRef<QVSignatureDenomFormatter> denominator = KTRef<QVSignatureDenomFormatter>::adopt(KTNewObject<QVSignatureDenomFormatter>());
    _denominatorField =
        addDefinitionField(strip, KTMakeRect(55, 0, 35, 18), "Signature", "QVTakeSignatureDenomAction", denominator.get(), 4, this);
    KTRef<KTNumberFormatter> tempo = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    // One decimal, and limits of 15 and 480 beats per minute for what the field accepts.
    tempo->setPrecision(1);
    tempo->setMinFloatValue(15);
    tempo->setMaxFloatValue(480);
    _tempoField = addDefinitionField(strip, KTMakeRect(122, 0, 60, 18), "Tempo", "QVTakeTempoAction", tempo.get(), 60, this);
    // Unlike the separation sliders, which report once at release, this field reports while the
    // value is still being dragged.
    _tempoField->setContinuouslySendingActions(true);
    _tempoField->setDragAndEditEnabled(true);
}

void QVInspectorDefTimeTrack::updateControls(bool)
{
    QVArrangement* arrangement = _hrmvView ? _hrmvView->getArrangement() : nullptr;
    QVTimeTrack* timeTrack = arrangement ? arrangement->getTimeTrack() : nullptr;
    // Without an arrangement, a time track or a built strip, the fields keep their last values.
    if (!timeTrack || !_tempoField)
        return;
    // The same values the fields are created with, 4/4 at 60. The call below takes pointers to all
    // four; the triplet flag is received but has no control here.
    int numerator = 4;
    int denominator = 4;
    bool triplets = false;
    double tempo = 60;
    // Signature and tempo can change along the arrangement, so the fields show those at its
    // current position.
    timeTrack->getPropertiesWithBarTempoAtTime(arrangement->getArrangementCurrentPos(), &numerator, &denominator, &triplets, &tempo);
    _numeratorField->setIntValue(numerator);
    _denominatorField->setIntValue(denominator);
    _tempoField->setFloatValue(float(tempo));
}

// No number is read from the fields here: every action goes on to the view unchanged, and without
// a view it is dropped.
void QVInspectorDefTimeTrack::handleAction(KTAction* action)
{
    // The window controller sets the signature and tempo at the current bar.
    if (_hrmvView)
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 22: tone scale

int QVInspectorDefToneScale::getInspectorType() { return 22; }

// Does nothing on a refresh, so a control added to this inspector would have to get its value
// here.
void QVInspectorDefToneScale::updateControls(bool) {}

// Passes each action to the view unchanged and drops it while no view is set.
void QVInspectorDefToneScale::handleAction(KTAction* action)
{
    if (_hrmvView)
        _hrmvView->handleAction(action);
}
