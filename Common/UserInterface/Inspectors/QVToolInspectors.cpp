// The note editor's edit-tool inspectors: their strips, their refreshes
// from the selected notes and the one-number actions they send.
#include "Common/UserInterface/Inspectors/QVToolInspectors.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/Model/TimeMap/QVMusicalFormatters.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTView.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Each inspector here builds its strip of controls once, refreshes it from the notes selected in
// the melody view, and turns what the user does into actions for that view. A refresh reads the
// selection, shows exact values for one note, and shows dashes, a drag offset or a common state
// for none or several, depending on the control. A handled action usually goes back as the same
// action with one float read from the control, and unknown actions are forwarded unchanged. The
// melody view pointer ties these steps together, and refreshes and handlers return early without
// it. The strip has to be made before a refresh can show anything, and releasing first cuts the
// controls off from the inspector. The helpers at the top build and refresh the parts that several
// strips share.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorEditSelect, QVInspector, QVInspectorEditSelect::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorEditPitch, QVInspector, QVInspectorEditPitch::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorEditPitchAlign, QVInspector, QVInspectorEditPitchAlign::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorEditPitchTrans, QVInspector, QVInspectorEditPitchTrans::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorEditFormant, QVInspector, QVInspectorEditFormant::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorEditAmp, QVInspector, QVInspectorEditAmp::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorEditTime, QVInspector, QVInspectorEditTime::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorEditTimeHandle, QVInspector, QVInspectorEditTimeHandle::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorEditQuant, QVInspector, QVInspectorEditQuant::setUpClassDescription)
KT_IMPLEMENT_CLASS(QVInspectorEditSeparation, QVInspector)
// The definition strips keep their superclass: an inspector's view, with its
// controls and their menus, is among the owned objects its release lets go,
// and those are found through the registered superclass chain; registered
// without one, every strip left its whole view behind (LeakSanitizer showed
// it in the strips' tests). Their controls stay registered by name, the
// outlets by which an interface definition (and the strips' tests) reach
// them, as the edit-tool inspectors' are.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorDefSelect, QVInspector, QVInspectorDefSelect::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInspectorDefRedetect, QVInspector, QVInspectorDefRedetect::setUpClassDescription)

namespace {

// The tool numbers are compared with the view's tool mode. The pitch, formant and amplitude fields
// can be edited only under their own tool, while the modulation tool decides which of two
// alignment rates is shown.
constexpr int kCentred = 2;
constexpr int kPitchTool = 6;
constexpr int kPitchModulationTool = 8;
constexpr int kFormantTool = 14;
constexpr int kAmplitudeTool = 16;
constexpr float kPopUpWidth = 110;
// The reference track pop-up starts at the narrower width and may grow up to this one when track
// names are long.
constexpr float kPopUpMaxWidth = 200;

// The English text is also the lookup key in the editor window's table, so changing a literal at a
// call site changes which translation is found.
KTString* toolInspectorText(const char* text) { return KTLocale::getUserLocalizedCString(text, "EditorWindow"); }
KTString* dashes() { return KTSTR("---"); }

// A null action, or one without a name, matches nothing. The handlers that test with this then
// reach their last branch and pass the action on to the view.
bool named(KTAction* action, const char* name) { return action && action->getName() && action->getName()->isEqualToCString(name); }

// An editing value field's settings: centred, sending while dragged and typed.
void setUpField(KTTextField* field, const char* toolTip, const char* action, float value, KTFormatter* formatter,
    KTResponder* responder, bool dragToChange = true, bool continuous = true)
{
    field->setToolTip(toolInspectorText(toolTip));
    // Without an action name the field is for display, as the frequency fields are, and keeps
    // whatever name it already had.
    if (action)
        field->setActionName(KTString::createWithCString(action));
    field->setResponder(responder);
    field->setTextAlignment(kCentred);
    field->setContinuouslySendingActions(continuous);
    field->setDragAndEditEnabled(dragToChange);
    // The formatter goes in before the value, so that the starting number is already shown through
    // the right unit and limits.
    field->setFormatter(formatter);
    field->setFloatValue(value);
}

// Such a field, placed in the strip.
KTTextField* addField(KTView* strip, _KTRect frame, const char* toolTip, const char* action, float value, KTFormatter* formatter,
    KTResponder* responder, bool dragToChange = true, bool continuous = true)
{
    // The reference made here is handed to the caller. Inspectors keep it in a member and give it
    // up in releaseControl, so a caller that ignores the result would leak the field.
    KTTextField* field = KTNewObject<KTTextField>();
    field->setFrame(frame);
    setUpField(field, toolTip, action, value, formatter, responder, dragToChange, continuous);
    strip->addSubview(field);
    return field;
}

// The view of the interface definition named after the inspector's class,
// sized to its subviews. An outlet connected to a control of another kind
// than the inspector keeps there is taken as not connected.
template <class Control>
void keepOutletOfKind(Control*& outlet)
{
    // The outlets are registered as plain controls, so a definition can connect one of a different
    // kind than the member's type says. The pointer is therefore first read as a plain object and
    // its real class checked before it is used as the declared type.
    KTObject* loaded = reinterpret_cast<KTObject*>(outlet);
    if (loaded && !dynamic_cast<Control*>(loaded)) {
        // The outlet holds a reference of its own, which has to be given back before the pointer
        // is cleared. A null outlet stays null, and the callers skip it.
        loaded->release();
        outlet = nullptr;
    }
}

bool loadNamedStrip(QVInspector* inspector, const char* name)
{
    inspector->loadViewWithName(KTString::createWithCString(name));
    // False means that no view came of the load. The callers then let the base class make an empty
    // strip, so there is a view either way.
    if (!inspector->getView())
        return false;
    inspector->trimView();
    return true;
}

// A note-showing strip, 14 pixels taller (and wider by extraWidth), begins
// with the selected note's name and frequency, shown only.
void addSelectedNoteFields(KTView* strip, float extraWidth, KTFormatter* names, KTFormatter* hertz, KTResponder* responder,
    KTTextField*& nameField, KTTextField*& hertzField)
{
    // The strip is enlarged before the fields go in. They sit 7 pixels down and are 18 high, so
    // they reach to 25. The name takes 0 to 50 and the frequency 58 to 108 across. Both pointers
    // are written straight into the inspector's members.
    _KTRect frame = strip->getFrame();
    frame.width += extraWidth;
    frame.height += 14;
    strip->setFrame(frame);
    nameField = addField(strip, KTMakeRect(0, 7, 50, 18), "Selected Note", "QVTakeNoteNameAction", 60, names, responder, false);
    hertzField = addField(strip, KTMakeRect(58, 7, 50, 18), "Selected Note Pitch (Hz)", nullptr, 60, hertz, responder, false);
}

// The pitch and the transition inspectors share this switch, so both send the same action name. It
// starts switched off, and a refresh sets it to 0, 1 or −1 from the selected notes.
KTSwitchButton* addTransitionSwitch(KTView* strip, _KTRect frame, KTResponder* responder)
{
    KTSwitchButton* button = KTNewObject<KTSwitchButton>();
    button->setFrame(frame);
    button->setIntValue(0);
    button->setToolTip(toolInspectorText("Portamento Adaptation on/off"));
    button->setTitle(toolInspectorText("Transition"));
    button->setActionName(KTSTR("QVTakeWantsTransitionAction"));
    button->setResponder(responder);
    strip->addSubview(button);
    return button;
}

// The time and quantise strips share this pop-up and its action name. It starts without items,
// which refreshReferenceTracks fills in.
KTPopUpButton* addReferenceTrackPopUp(KTView* strip, const char* toolTip, KTResponder* responder)
{
    KTPopUpButton* popUp = KTNewObject<KTPopUpButton>();
    const float width = strip->getFrame().width;
    // Placed from the right edge with one pixel left over: in a strip 300 wide, x is 300 − 1 − 110
    // = 189 and the pop-up ends at 299.
    popUp->setFrame(KTMakeRect(width - 1 - kPopUpWidth, 0, kPopUpWidth, 20));
    popUp->setAutoresizingMask(33);
    popUp->setToolTip(toolInspectorText(toolTip));
    popUp->setActionName(KTSTR("QVTakeQuantizeSourceAction"));
    popUp->setResponder(responder);
    strip->addSubview(popUp);
    return popUp;
}

// "No Reference Track" and the arrangement's tracks, the reference chosen.
void refreshReferenceTracks(KTPopUpButton* popUp, QVArrangement* arrangement)
{
    // The list is new on every call, and the adopting reference gives it up when the function
    // returns.
    KTRef<KTList> titles = KTRef<KTList>::adopt(KTNewObject<KTList>());
    titles->addObject(toolInspectorText("No Reference Track"));
    // Item 0 means no reference, so the track at index i is item i + 1: the third track, index 2,
    // is item 3. The handlers send the item's index, so this shift is part of what the melody view
    // receives. A reference that is not among the tracks leaves item 0 chosen.
    int chosen = 0;
    KTList* tracks = arrangement ? arrangement->getTracks() : nullptr;
    QVTrack* reference = arrangement ? arrangement->getQuantizeMasterTrack() : nullptr;
    for (int i = 0; tracks && i < tracks->getCount(); ++i) {
        auto* track = static_cast<QVTrack*>(tracks->getObjectAtIndex(i));
        KTString* name = track->getTrackName();
        // A track without a name still gets an item, as a skipped one would shift the later tracks
        // against their indices.
        titles->addObject(name ? name : KTSTR(""));
        if (track == reference)
            chosen = i + 1;
    }
    // The titles go in before the selection, because the chosen index refers to the new items and
    // may lie past the end of the old ones.
    popUp->setItemTitles(titles.get());
    popUp->setSelectedIndex(chosen);
}

// The cast is not checked: the list has to hold melody notes and the index has to lie within it.
// Callers look at the count first.
QVMelodyNote* noteAt(KTList* notes, int index) { return static_cast<QVMelodyNote*>(notes->getObjectAtIndex(index)); }

// The result is not null: without a view, or when the view gives no list, it is an empty list.
// Refreshes can therefore ask for the count at once and treat both cases as nothing selected.
KTList* selectedNotes(QVHrmvView* view)
{
    KTList* notes = view ? view->getSelectedNotes() : nullptr;
    return notes ? notes : KTList::createWithObjects(nullptr);
}

// Null when the note, its melody or the melody's scale is missing. Callers then count notes in
// steps of 100 cents instead.
TZToneScale* scaleOf(QVMelodyNote* note)
{
    QVMelody* melody = note ? note->containingMelody() : nullptr;
    return melody ? melody->getToneScale() : nullptr;
}

// This ties the dashes to one number and forgets earlier ties. The field shows them only while its
// value equals that number, so callers set that same value when there is nothing to show, and
// another value, such as a drag offset, still appears as a number. A refresh for a single note has
// to remove the tie again, or a note with exactly that value would read as dashes.
void showFixedText(KTNumberFormatter* formatter, float value)
{
    formatter->removeAllDefaultStringValues();
    formatter->setDefaultStringValueForObjectValue(dashes(), KTNumber::createWithFloatValue(value));
}

template <class Field>
void releaseControl(Field*& control)
{
    // Something else may still hold the control after this reference is gone. With its responder
    // cleared first, it can no longer send an action to an inspector that is being released.
    if (control)
        control->setResponder(nullptr);
    KTReleaseAndClear(control);
}

// Several inspectors keep no pointer to their formatter and get it back from the field here. Null
// stands for a missing field, a missing formatter or one that is not numeric, and the refreshes
// then return without changing anything.
KTNumberFormatter* formatterOf(KTTextField* field) { return field ? dynamic_cast<KTNumberFormatter*>(field->getFormatter()) : nullptr; }

//==============================================================================
// The detected note, shown by the select and definition inspectors

QVNoteNameFormatter* makeNoteNameFormatter()
{
    QVNoteNameFormatter* formatter = KTNewObject<QVNoteNameFormatter>();
    formatter->setPixelsPerNoteChange(7);
    return formatter;
}

// Shown in whole hertz, with 16 as the lowest value.
KTNumberFormatter* makeHertzFormatter()
{
    KTNumberFormatter* formatter = KTNewObject<KTNumberFormatter>();
    formatter->setPrecision(0);
    formatter->setMinFloatValue(16);
    formatter->setUnitString(KTSTR("Hz"));
    return formatter;
}

// One selected note shows where its pitch was detected (its centre plus the
// detection correction): the closest note of its melody's scale and the
// frequency. None or several show "---" in both fields, disabled.
void showDetectedNote(QVHrmvView* view, QVNoteNameFormatter* nameFormatter, KTNumberFormatter* hertzFormatter, KTTextField* nameField,
    KTTextField* hertzField)
{
    // With one note this sets values only and leaves the enabled state alone, so callers that want
    // the fields for display disable them beforehand.
    KTList* notes = selectedNotes(view);
    if (notes->getCount() == 1) {
        QVMelodyNote* note = noteAt(notes, 0);
        // The position is in cents. Without a scale it is rounded to the nearest hundred: a centre
        // of 6900 with a correction of 30 gives 6930, which divided by 100 is 69.3 and becomes
        // note 69.
        const float p = note->pitchCenter() + note->pitchDetectCorrection();
        TZToneScale* scale = scaleOf(note);
        nameFormatter->setMultipleMode(false);
        // The formatter turns the note number into a name, so it has to use the same scale that
        // the number was found in. A note without a scale leaves the formatter's former scale in
        // place.
        if (scale)
            nameFormatter->setToneScale(scale);
        nameField->setIntValue(scale ? scale->closestNoteForCent(p) : int(std::lround(p / 100)));
        // An earlier refresh with none or several notes took the formatter away, so it is put back
        // before the frequency is set.
        hertzField->setFormatter(hertzFormatter);
        hertzField->setFloatValue(freqForCent(p));
        return;
    }
    nameFormatter->setMultipleMode(true);
    nameField->setIntValue(0);
    // Without a formatter the field shows its title as it stands, which makes room for the dashes.
    hertzField->setFormatter(nullptr);
    hertzField->setTitle(dashes());
    nameField->setEnabled(false);
    hertzField->setEnabled(false);
}

// The two redetection options and the recording's separation settings live
// in the note editors; any other view has them off and at 0.
QVEditorView* editorViewOf(QVHrmvView* view) { return KTCast<QVEditorView>(view); }

// Title and tool tip come in as finished strings, because the two definition strips look them up
// in different tables and some titles are fixed text.
KTSwitchButton* addSwitch(KTView* strip, _KTRect frame, KTString* title, KTString* toolTip, const char* action, KTResponder* responder)
{
    KTSwitchButton* button = KTNewObject<KTSwitchButton>();
    button->setFrame(frame);
    button->setIntValue(0);
    button->setToolTip(toolTip);
    button->setTitle(title);
    button->setActionName(KTString::createWithCString(action));
    button->setResponder(responder);
    strip->addSubview(button);
    return button;
}

//==============================================================================
// The definition select inspector's separation-mode pop-up

KTString* definitionText(const char* text) { return KTLocale::getUserLocalizedCString(text, "DefinitionWindow"); }

// These are tool modes too. The definition strip uses them to decide when the redetection switches
// and the separation settings can be changed.
constexpr int kSelectTool = 0;
constexpr int kNoteSeparationTool = 3;
constexpr int kPitchCorrectionTool = 7;
constexpr int kCorrectDefinitionTool = 43;
// Besides being a mode of its own, this stands in for the polyphonic mode where the pop-up has no
// item for that.
constexpr int kNoSeparationsMode = 3;

// An item chooses a separation mode, sends an application action, or is a
// disabled separator (neither).
struct SeparationModeItem {
    // The text is looked up in the definition window's table when the pop-up is filled.
    const char* title;
    // Zero or more is a mode for the melody view; −1 marks an item that sets no mode.
    int mode;
    // Sent to the application instead of the melody view, and looked at only when the mode is −1.
    const char* applicationAction;
    // Such an item is left out of the pop-up when the polyphonic algorithm is not enabled.
    bool polyphonicOnly;
};

// The order here is the order in the pop-up, and items are found again only by position. There are
// eleven entries, two of them polyphonic, so a pop-up has eleven items or nine. An entry added
// here is picked up by the filling loop and by the lookups without further changes.
constexpr SeparationModeItem kSeparationModeItems[] = {
    {"Melodic Separation", 0, nullptr, false},
    {"Percussive Separation", 1, nullptr, false},
    {"Polyphonic Separation", 2, nullptr, true},
    {"No Note Separations", kNoSeparationsMode, nullptr, false},
    {"--- Reset Detection: ---", -1, nullptr, false},
    {"Reset Detection to Melodic Mode", -1, "QVResetDetectionToMelodicModeAction", false},
    {"Reset Detection to Percussive Mode", -1, "QVResetDetectionToPercussiveModeAction", false},
    {"Reset Detection to Polyphonic Mode", -1, "QVResetDetectionToPolyphonicModeAction", true},
    {"--- Redetect: ----------", -1, nullptr, false},
    {"Redetect Audio File", -1, "QVRedetectWithCustomParametersAction", false},
    {"Select Detection Parameter Set...", -1, "QVShowDetectionPreferencesAction", false},
};

// The number of items tells the lookups which of the two forms a pop-up has. This works only while
// a pop-up holds the whole list or the list without its polyphonic entries, and while the table
// has at least one such entry.
constexpr int kAllSeparationModeItems = int(std::size(kSeparationModeItems));

bool isSeparator(const SeparationModeItem& item) { return item.mode < 0 && !item.applicationAction; }

// The items a pop-up of this many items shows: the polyphonic ones only in
// the full list. None past the end.
const SeparationModeItem* separationModeItemAt(int index, int itemCount)
{
    // The walk skips the entries that the shorter pop-up lacks. With nine items, index 2 passes
    // the melodic and percussive entries, skips the polyphonic one and returns "No Note
    // Separations"; with eleven items the same index returns "Polyphonic Separation".
    const bool polyphonic = itemCount == kAllSeparationModeItems;
    for (const SeparationModeItem& item : kSeparationModeItems) {
        if (item.polyphonicOnly && !polyphonic)
            continue;
        // The index is compared first and then counted down, and only for entries that the pop-up
        // shows. A negative index, as for no selection, moves further from zero and ends in null.
        if (index-- == 0)
            return &item;
    }
    return nullptr;
}

// The item showing the mode; without the polyphonic entries a polyphonic
// recording reads "No Note Separations". −1 for a mode of no item.
int separationModeIndex(int mode, int itemCount)
{
    // With nine items, mode 2 becomes mode 3 and is found at index 2. With eleven items mode 2
    // keeps its own entry, also at index 2, and mode 3 is found at index 3.
    if (itemCount != kAllSeparationModeItems && mode == 2)
        mode = kNoSeparationsMode;
    // The test for a mode of zero or more matters, because separators and application items carry
    // −1: a mode of −1 would otherwise select the first separator.
    for (int i = 0; i < itemCount; ++i)
        if (const SeparationModeItem* item = separationModeItemAt(i, itemCount); item && item->mode == mode && mode >= 0)
            return i;
    return -1;
}

} // namespace

// Both macros expect the class description to be called d where they are used. The registered
// relationship does not own its object, which is why the inspectors release these members
// themselves in releaseObjects.
#define QV_CONTROL_MEMBER(Class, member) KT_RELATIONSHIP_MEMBER(d, Class, member, "KTControl", false)->setSourceOwnsDestination(false)
#define QV_FORMATTER_MEMBER(Class, member) KT_RELATIONSHIP_MEMBER(d, Class, member, "KTFormatter", false)->setSourceOwnsDestination(false)

//==============================================================================
// Type 1: select

void QVInspectorEditSelect::setUpClassDescription(KTClassDescription* d)
{
    QV_CONTROL_MEMBER(QVInspectorEditSelect, _noteNameField);
    QV_CONTROL_MEMBER(QVInspectorEditSelect, _hertzField);
    QV_FORMATTER_MEMBER(QVInspectorEditSelect, _noteNameFormatter);
    QV_FORMATTER_MEMBER(QVInspectorEditSelect, _hertzFormatter);
}

// The controls lose their responder and the inspector's references first, and the base class comes
// last, since its release lets go of the view that the controls sit in.
void QVInspectorEditSelect::releaseObjects()
{
    releaseControl(_noteNameField);
    releaseControl(_hertzField);
    KTReleaseAndClear(_noteNameFormatter);
    KTReleaseAndClear(_hertzFormatter);
    QVInspector::releaseObjects();
}

int QVInspectorEditSelect::getInspectorType() { return 1; }

void QVInspectorEditSelect::makeView()
{
    // The formatter marks the strip as made. The fields would not do for that, as a loaded
    // definition may leave them unconnected.
    if (_noteNameFormatter)
        return;
    // Both formatters have to exist before either way of building the strip, since the field
    // settings take them as arguments.
    _noteNameFormatter = makeNoteNameFormatter();
    _hertzFormatter = makeHertzFormatter();
    if (loadsNamedViews()) {
        // Without the definition the strip stays empty rather than missing.
        if (!loadNamedStrip(this, "QVInspectorEditSelect"))
            QVInspector::makeView();
        // The kinds are checked before the settings, as setUpField calls text field methods on
        // whatever the outlet points to.
        keepOutletOfKind(_noteNameField);
        keepOutletOfKind(_hertzField);
        if (_noteNameField)
            setUpField(_noteNameField, "Selected Note", "QVTakeNoteNameAction", 60, _noteNameFormatter, this, false);
        if (_hertzField)
            setUpField(_hertzField, "Selected Note Pitch (Hz)", nullptr, 60, _hertzFormatter, this, false);
        return;
    }
    // The base class makes the view that getView returns, so it has to run before fields can be
    // added.
    QVInspector::makeView();
    KTView* strip = getView();
    addSelectedNoteFields(strip, 0, _noteNameFormatter, _hertzFormatter, this, _noteNameField, _hertzField);
}

void QVInspectorEditSelect::updateControls(bool full)
{
    if (!_hrmvView || !_noteNameField)
        return;
    // For one selected note showDetectedNote does not touch the enabled state, so a full refresh
    // is what disables both fields here.
    if (full) {
        _noteNameField->setEnabled(false);
        _hertzField->setEnabled(false);
    }
    showDetectedNote(_hrmvView, _noteNameFormatter, _hertzFormatter, _noteNameField, _hertzField);
}

// No number is added: both fields are for display, so the melody view gets the action as it came.
void QVInspectorEditSelect::handleAction(KTAction* action)
{
    if (_hrmvView)
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 2: pitch

void QVInspectorEditPitch::setUpClassDescription(KTClassDescription* d)
{
    // The cent formatter is not registered, so a definition cannot reach it. It is only made in
    // makeView and released in releaseObjects.
    QV_FORMATTER_MEMBER(QVInspectorEditPitch, _noteNameFormatter);
    QV_FORMATTER_MEMBER(QVInspectorEditPitch, _hertzFormatter);
    QV_CONTROL_MEMBER(QVInspectorEditPitch, _noteNameField);
    QV_CONTROL_MEMBER(QVInspectorEditPitch, _centOffsetField);
    QV_CONTROL_MEMBER(QVInspectorEditPitch, _hertzField);
    QV_CONTROL_MEMBER(QVInspectorEditPitch, _wantsTransitionButton);
}

void QVInspectorEditPitch::releaseObjects()
{
    releaseControl(_noteNameField);
    releaseControl(_centOffsetField);
    releaseControl(_hertzField);
    releaseControl(_wantsTransitionButton);
    KTReleaseAndClear(_noteNameFormatter);
    KTReleaseAndClear(_hertzFormatter);
    KTReleaseAndClear(_centFormatter);
    QVInspector::releaseObjects();
}

int QVInspectorEditPitch::getInspectorType() { return 2; }

void QVInspectorEditPitch::makeView()
{
    // Once the formatter exists, later calls do nothing, even if the fields were not added or have
    // since been dropped by installInView.
    if (_noteNameFormatter)
        return;
    _noteNameFormatter = KTNewObject<QVNoteNameFormatter>();
    _noteNameFormatter->setPixelsPerNoteChange(7);
    _centFormatter = KTNewObject<KTNumberFormatter>();
    _centFormatter->setPrecision(0);
    // The offset is signed, so positive values carry a plus. The limits allow 6000 cents, or 60
    // steps of 100, in either direction.
    _centFormatter->setPositivePrefix(KTSTR("+"));
    _centFormatter->setUnitString(KTSTR("ct"));
    _centFormatter->setMinFloatValue(-6000);
    _centFormatter->setMaxFloatValue(6000);
    _hertzFormatter = KTNewObject<KTNumberFormatter>();
    _hertzFormatter->setPrecision(0);
    _hertzFormatter->setMinFloatValue(16);
    _hertzFormatter->setUnitString(KTSTR("Hz"));
    if (loadsNamedViews()) {
        // Without the definition the strip stays empty rather than missing.
        if (!loadNamedStrip(this, "QVInspectorEditPitch"))
            QVInspector::makeView();
        keepOutletOfKind(_noteNameField);
        keepOutletOfKind(_centOffsetField);
        keepOutletOfKind(_hertzField);
        keepOutletOfKind(_wantsTransitionButton);
        if (_noteNameField)
            setUpField(_noteNameField, "Selected Note", "QVTakeNoteNameAction", 60, _noteNameFormatter, this);
        if (_centOffsetField)
            setUpField(_centOffsetField, "Selected Note Offset (cent)", "QVTakeCentOffsetAction", 60, _centFormatter, this);
        return;
    }
    QVInspector::makeView();
    // When no definition is loaded, the melody view has to be set before the first call. Without
    // it the strip stays empty, and the check at the top ends later calls.
    if (!_hrmvView)
        return;
    KTView* strip = getView();
    // From left to right the controls take 0 to 60, 68 to 128, 136 to 196 and 212 to 302.
    // installInView compares these right edges with the width it is given, so moving a control
    // also changes when it is dropped.
    _noteNameField = addField(strip, KTMakeRect(0, 0, 60, 18), "Selected Note", "QVTakeNoteNameAction", 60, _noteNameFormatter, this);
    _centOffsetField =
        addField(strip, KTMakeRect(68, 0, 60, 18), "Selected Note Offset (cent)", "QVTakeCentOffsetAction", 60, _centFormatter, this);
    _hertzField = addField(strip, KTMakeRect(136, 0, 60, 18), "Selected Note Pitch (Hz)", nullptr, 60, _hertzFormatter, this, false);
    _wantsTransitionButton = addTransitionSwitch(strip, KTMakeRect(212, 0, 90, 20), this);
}

void QVInspectorEditPitch::installInView(KTView* superview, _KTRect frame)
{
    // The base class installs the strip first; only then is it cut down to the given width.
    QVInspector::installInView(superview, frame);
    // The switch goes first, then the frequency field; later refreshes skip
    // what is gone.
    auto dropIfOutside = [&](auto*& control) {
        if (!control)
            return;
        const _KTRect own = control->getFrame();
        // A control that ends exactly at the edge is dropped as well. At a width of 250 the
        // switch, ending at 302, goes and the frequency field, ending at 196, stays; at 196 or
        // less both go.
        if (own.x + own.width >= frame.width) {
            // The control has to leave the strip before the reference is given up. releaseControl
            // then clears the member, which is what the null checks in the refresh and in the
            // action handler rely on.
            control->removeFromSuperview();
            releaseControl(control);
        }
    };
    dropIfOutside(_wantsTransitionButton);
    dropIfOutside(_hertzField);
}

void QVInspectorEditPitch::updateControls(bool full)
{
    if (!_hrmvView || !_noteNameField)
        return;
    const int tool = _hrmvView->getToolMode();
    if (full) {
        // A full refresh without an arrangement stops here and leaves the controls as they were.
        if (!_hrmvView->getArrangement())
            return;
        if (tool != kPitchTool) {
            _noteNameField->setEnabled(false);
            _centOffsetField->setEnabled(false);
        }
    }
    KTList* notes = selectedNotes(_hrmvView);
    const int count = notes->getCount();
    if (count > 0) {
        // The note and the offset can be edited only under the pitch tool; under other tools the
        // selection is still shown.
        _noteNameField->setEnabled(tool == kPitchTool);
        _centOffsetField->setEnabled(tool == kPitchTool);
        if (_hertzField)
            _hertzField->setEnabled(false);
        // With several notes the scale comes from the first one. If that note has none, the
        // formatter keeps the scale it had, and the code below uses that one too, so the number
        // and the shown name refer to the same scale.
        if (TZToneScale* scale = scaleOf(noteAt(notes, 0)))
            _noteNameFormatter->setToneScale(scale);
        if (count == 1) {
            // A former refresh may have tied the dashes to 0, and a single note exactly on pitch
            // has an offset of 0 that must be shown as a number.
            _centFormatter->removeAllDefaultStringValues();
            QVMelodyNote* note = noteAt(notes, 0);
            const float p = note->pitchCenter();
            TZToneScale* scale = _noteNameFormatter->getToneScale();
            const int n = scale ? scale->closestNoteForCent(p) : int(std::lround(p / 100));
            _noteNameFormatter->setMultipleMode(false);
            _noteNameFormatter->setCurrentNote(n);
            _noteNameField->setIntValue(n);
            // The offset is what remains after the closest note is taken away. Without a scale, a
            // centre of 6930 gives note 69 at 6900 and an offset of 30; a centre of 6960 gives
            // note 70 and an offset of −40.
            _centOffsetField->setFloatValue(p - (scale ? scale->centForNote(n) : float(n) * 100));
            if (_hertzField) {
                // The formatter may have been removed while none or several notes were selected,
                // so it is put back before the value.
                _hertzField->setFormatter(_hertzFormatter);
                _hertzField->setFloatValue(freqForCent(p));
            }
        } else {
            _noteNameFormatter->setMultipleMode(true);
            _noteNameField->setIntValue(0);
            // Several notes have no common offset, so 0 reads as dashes. During a drag the field
            // shows how far the notes have been moved, and a drag that is back at 0 reads as
            // dashes again.
            showFixedText(_centFormatter, 0);
            _centOffsetField->setFloatValue(_hrmvView->isMouseDraggingActive() ? _hrmvView->getCurrentDragOffset() : 0);
            if (_hertzField) {
                _hertzField->setFormatter(nullptr);
                _hertzField->setTitle(dashes());
            }
        }
        if (_wantsTransitionButton) {
            _wantsTransitionButton->setEnabled(true);
            QVMelody* melody = noteAt(notes, 0)->containingMelody();
            const int state = melody ? melody->wantedTransitionStateOfSelectedNotes() : 0;
            // States 0 and 1 go to the switch directly. Any other answer from the melody becomes
            // −1, so that notes which disagree are not shown as plainly on or off. Without a
            // melody the state counts as 0.
            _wantsTransitionButton->setIntValue(state == 0 || state == 1 ? state : -1);
        }
        return;
    }
    // Nothing is selected: the fields show dashes and are disabled whatever the tool, and the
    // switch is put back to 0.
    _noteNameFormatter->setMultipleMode(true);
    _noteNameField->setIntValue(0);
    _noteNameField->setEnabled(false);
    showFixedText(_centFormatter, 0);
    _centOffsetField->setFloatValue(0);
    _centOffsetField->setEnabled(false);
    if (_hertzField) {
        _hertzField->setFormatter(nullptr);
        _hertzField->setTitle(dashes());
        _hertzField->setEnabled(false);
    }
    if (_wantsTransitionButton) {
        _wantsTransitionButton->setEnabled(false);
        _wantsTransitionButton->setIntValue(0);
    }
}

void QVInspectorEditPitch::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    // The number comes from the control, not from the action. If the control is missing, the
    // action goes on to the view's general handler. The switch state is sent with a half added, so
    // 1 goes out as 1.5 and converting to an integer gives 1 even after a small rounding error.
    if (named(action, "QVTakeNoteNameAction") && _noteNameField)
        _hrmvView->handleInspectorAction(action, float(_noteNameField->getIntValue()), nullptr);
    else if (named(action, "QVTakeCentOffsetAction") && _centOffsetField)
        _hrmvView->handleInspectorAction(action, _centOffsetField->getFloatValue(), nullptr);
    else if (named(action, "QVTakeWantsTransitionAction") && _wantsTransitionButton)
        _hrmvView->handleInspectorAction(action, float(_wantsTransitionButton->getIntValue()) + 0.5f, nullptr);
    else
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 3: pitch alignment

void QVInspectorEditPitchAlign::setUpClassDescription(KTClassDescription* d) { QV_CONTROL_MEMBER(QVInspectorEditPitchAlign, _pitchAlignField); }

void QVInspectorEditPitchAlign::releaseObjects()
{
    releaseControl(_pitchAlignField);
    QVInspector::releaseObjects();
}

int QVInspectorEditPitchAlign::getInspectorType() { return 3; }

// The field itself marks the strip as made here, because it is added on every first call.
void QVInspectorEditPitchAlign::makeView()
{
    if (_pitchAlignField)
        return;
    QVInspector::makeView();
    // The inspector does not keep this formatter. The local reference ends with the method, and
    // refreshes get the formatter back through the field.
    KTRef<KTPerCentFormatter> formatter = KTRef<KTPerCentFormatter>::adopt(KTNewObject<KTPerCentFormatter>());
    formatter->setPrecision(1);
    formatter->setMinFloatValue(-10);
    formatter->setMaxFloatValue(10);
    _pitchAlignField = addField(getView(), KTMakeRect(0, 0, 90, 18), "Selected Notes Pitch Alignment", "QVTakePitchAlignmentAction", 1,
        formatter.get(), this);
}

void QVInspectorEditPitchAlign::updateControls(bool)
{
    KTNumberFormatter* formatter = formatterOf(_pitchAlignField);
    if (!_hrmvView || !formatter)
        return;
    KTList* notes = selectedNotes(_hrmvView);
    const int count = notes->getCount();
    if (count == 1) {
        // One note shows its actual rate, so the plus sign used for offsets has to go, along with
        // the dashes that an earlier refresh may have tied to a value.
        formatter->setPositivePrefix(nullptr);
        formatter->removeAllDefaultStringValues();
        QVMelodyNote* note = noteAt(notes, 0);
        // The modulation tool shows the curve's align rate as it is. Other tools show the wide
        // rate turned round, so a stored 0.25 is shown as 0.75.
        _pitchAlignField->setFloatValue(
            _hrmvView->getToolMode() == kPitchModulationTool ? note->noteCurveAlignRate() : 1 - note->noteCurveWideAlignRate());
    } else if (count > 1) {
        // For several notes the field shows a change instead of a value, hence the plus sign. It
        // holds the drag offset while the mouse drags and 0, read as dashes, otherwise.
        formatter->setPositivePrefix(KTSTR("+"));
        showFixedText(formatter, 0);
        _pitchAlignField->setFloatValue(_hrmvView->isMouseDraggingActive() ? _hrmvView->getCurrentDragOffset() : 0);
    } else {
        formatter->setPositivePrefix(nullptr);
        // With nothing selected the field rests at 1, so the dashes are tied to 1 here and not to
        // 0 as for several notes. The two numbers have to stay equal.
        showFixedText(formatter, 1);
        _pitchAlignField->setFloatValue(1);
    }
    _pitchAlignField->setEnabled(count > 0);
}

void QVInspectorEditPitchAlign::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    if (named(action, "QVTakePitchAlignmentAction") && _pitchAlignField)
        _hrmvView->handleInspectorAction(action, _pitchAlignField->getFloatValue(), nullptr);
    else
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 4: pitch transition

void QVInspectorEditPitchTrans::setUpClassDescription(KTClassDescription* d)
{
    QV_CONTROL_MEMBER(QVInspectorEditPitchTrans, _wantsTransitionButton);
}

void QVInspectorEditPitchTrans::releaseObjects()
{
    releaseControl(_wantsTransitionButton);
    QVInspector::releaseObjects();
}

int QVInspectorEditPitchTrans::getInspectorType() { return 4; }

// Unlike the pitch strip, this one gets its switch whether or not a melody view is set.
void QVInspectorEditPitchTrans::makeView()
{
    if (_wantsTransitionButton)
        return;
    QVInspector::makeView();
    _wantsTransitionButton = addTransitionSwitch(getView(), KTMakeRect(0, 0, 90, 20), this);
}

void QVInspectorEditPitchTrans::updateControls(bool)
{
    if (!_hrmvView || !_wantsTransitionButton)
        return;
    KTList* notes = selectedNotes(_hrmvView);
    // This case is settled first because the code below reads the first note of the list.
    if (notes->getCount() == 0) {
        _wantsTransitionButton->setIntValue(0);
        _wantsTransitionButton->setEnabled(false);
        return;
    }
    QVMelody* melody = noteAt(notes, 0)->containingMelody();
    const int state = melody ? melody->wantedTransitionStateOfSelectedNotes() : 0;
    // Only 0 and 1 are passed through; any other state becomes −1, as in the pitch inspector.
    _wantsTransitionButton->setIntValue(state == 0 || state == 1 ? state : -1);
    _wantsTransitionButton->setEnabled(true);
}

void QVInspectorEditPitchTrans::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    // The half lets the state survive a conversion to an integer: off goes out as 0.5 and on as
    // 1.5, which truncate to 0 and 1.
    if (named(action, "QVTakeWantsTransitionAction") && _wantsTransitionButton)
        _hrmvView->handleInspectorAction(action, float(_wantsTransitionButton->getIntValue()) + 0.5f, nullptr);
    else
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 5: formant

void QVInspectorEditFormant::setUpClassDescription(KTClassDescription* d) { QV_CONTROL_MEMBER(QVInspectorEditFormant, _formantOffsetField); }

void QVInspectorEditFormant::releaseObjects()
{
    releaseControl(_formantOffsetField);
    QVInspector::releaseObjects();
}

int QVInspectorEditFormant::getInspectorType() { return 5; }

void QVInspectorEditFormant::makeView()
{
    if (_formantOffsetField)
        return;
    QVInspector::makeView();
    // The formatter handles the sign and the steps of a drag, while the field's value is a factor,
    // with 1 for no change. The limits of the formatter are in cents.
    KTRef<QVCentFormatter> formatter = KTRef<QVCentFormatter>::adopt(KTNewObject<QVCentFormatter>());
    formatter->setPrecision(1);
    formatter->setPositivePrefix(KTSTR("+"));
    formatter->setCentIncrement(10);
    formatter->setMinFloatValue(-6000);
    formatter->setMaxFloatValue(6000);
    _formantOffsetField = addField(getView(), KTMakeRect(0, 0, 90, 18), "Selected Notes Formant Offset", "QVTakeFormantOffsetAction", 0,
        formatter.get(), this);
}

void QVInspectorEditFormant::updateControls(bool full)
{
    KTNumberFormatter* formatter = formatterOf(_formantOffsetField);
    if (!_hrmvView || !formatter)
        return;
    const int tool = _hrmvView->getToolMode();
    // A full refresh sets the state from the tool alone; the end of the method then corrects it
    // for the selection.
    if (full)
        _formantOffsetField->setEnabled(tool == kFormantTool);
    KTList* notes = selectedNotes(_hrmvView);
    const int count = notes->getCount();
    if (count == 1) {
        formatter->removeAllDefaultStringValues();
        _formantOffsetField->setFloatValue(noteAt(notes, 0)->formant());
    } else {
        // A factor of 1 means no change, so this is the value that reads as dashes when there are
        // none or several notes.
        showFixedText(formatter, 1);
        const bool dragging = count > 1 && _hrmvView->isMouseDraggingActive();
        // The drag offset is in cents and the field wants a factor: 1200 cents give 2, −1200 give
        // 0.5, and 0 gives 1, which reads as dashes.
        _formantOffsetField->setFloatValue(dragging ? std::pow(2.0f, _hrmvView->getCurrentDragOffset() / 1200) : 1);
    }
    // With notes selected under another tool neither branch applies, and the state from the last
    // full refresh stands.
    if (count > 0 && tool == kFormantTool)
        _formantOffsetField->setEnabled(true);
    else if (count == 0)
        _formantOffsetField->setEnabled(false);
}

void QVInspectorEditFormant::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    if (named(action, "QVTakeFormantOffsetAction") && _formantOffsetField)
        _hrmvView->handleInspectorAction(action, _formantOffsetField->getFloatValue(), nullptr);
    else
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 6: amplitude

void QVInspectorEditAmp::setUpClassDescription(KTClassDescription* d) { QV_CONTROL_MEMBER(QVInspectorEditAmp, _ampOffsetField); }

void QVInspectorEditAmp::releaseObjects()
{
    releaseControl(_ampOffsetField);
    QVInspector::releaseObjects();
}

int QVInspectorEditAmp::getInspectorType() { return 6; }

void QVInspectorEditAmp::makeView()
{
    if (_ampOffsetField)
        return;
    QVInspector::makeView();
    // As in the formant strip, the field holds a factor and the formatter presents it in decibels,
    // here in steps of 0.1 and with 24 as the upper limit.
    KTRef<KTDecibelFormatter> formatter = KTRef<KTDecibelFormatter>::adopt(KTNewObject<KTDecibelFormatter>());
    formatter->setPrecision(1);
    formatter->setPositivePrefix(KTSTR("+"));
    formatter->setDecibelIncrement(0.1f);
    formatter->setMaxFloatValue(24);
    _ampOffsetField = addField(getView(), KTMakeRect(0, 0, 90, 18), "Selected Notes Amplitude Offset", "QVTakeAmpOffsetAction", 0,
        formatter.get(), this);
}

void QVInspectorEditAmp::updateControls(bool full)
{
    KTNumberFormatter* formatter = formatterOf(_ampOffsetField);
    if (!_hrmvView || !formatter)
        return;
    const int tool = _hrmvView->getToolMode();
    if (full) {
        // Without an arrangement a full refresh ends before the field is changed.
        if (!_hrmvView->getArrangement())
            return;
        _ampOffsetField->setEnabled(tool == kAmplitudeTool);
    }
    KTList* notes = selectedNotes(_hrmvView);
    const int count = notes->getCount();
    if (count == 1) {
        formatter->removeAllDefaultStringValues();
        // One note shows its own amplitude. Its earlier dashes have to be removed first, as an
        // amplitude of exactly 1 is a real value here.
        _ampOffsetField->setFloatValue(noteAt(notes, 0)->amplitude());
    } else {
        showFixedText(formatter, 1);
        float factor = 1;
        if (count > 1 && _hrmvView->isMouseDraggingActive()) {
            // The offset becomes a factor that is symmetrical around 1: an offset of 1 gives 2, −1
            // gives 1/2 and 0 gives 1, which reads as dashes. Dividing for negative offsets keeps
            // the factor above zero however far the drag goes.
            const float offset = _hrmvView->getCurrentDragOffset();
            const float f = 1 + std::fabs(offset);
            factor = std::max(0.0f, offset < 0 ? 1 / f : f);
        }
        _ampOffsetField->setFloatValue(factor);
    }
    // As for the formant, a selection under another tool changes nothing here, and the state set
    // by the last full refresh remains.
    if (count > 0 && tool == kAmplitudeTool)
        _ampOffsetField->setEnabled(true);
    else if (count == 0)
        _ampOffsetField->setEnabled(false);
}

void QVInspectorEditAmp::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    if (named(action, "QVTakeAmpOffsetAction") && _ampOffsetField)
        _hrmvView->handleInspectorAction(action, _ampOffsetField->getFloatValue(), nullptr);
    else
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 7: time (reference track)

void QVInspectorEditTime::setUpClassDescription(KTClassDescription* d) { QV_CONTROL_MEMBER(QVInspectorEditTime, _quantizeMasterPopUp); }

void QVInspectorEditTime::releaseObjects()
{
    releaseControl(_quantizeMasterPopUp);
    QVInspector::releaseObjects();
}

int QVInspectorEditTime::getInspectorType() { return 7; }

void QVInspectorEditTime::makeView()
{
    // The base class is asked whether the view was made, because the pop-up is missing when the
    // view cannot quantise to a master track and so cannot serve as the mark.
    if (hasMadeView())
        return;
    QVInspector::makeView();
    // The question is asked only once, when the strip is made. Without the pop-up, refreshes
    // return early and the action goes to the view's general handler.
    if (_hrmvView && _hrmvView->canQuantizeToMasterTrack())
        _quantizeMasterPopUp = addReferenceTrackPopUp(getView(), "Select Quantize Master Track", this);
}

void QVInspectorEditTime::updateControls(bool)
{
    QVArrangement* arrangement = _hrmvView ? _hrmvView->getArrangement() : nullptr;
    if (!arrangement || !_quantizeMasterPopUp)
        return;
    refreshReferenceTracks(_quantizeMasterPopUp, arrangement);
    // Wider for long track names, growing to the left so that it keeps to the right edge.
    const _KTRect frame = _quantizeMasterPopUp->getFrame();
    // The titles have to be in place before the size is measured. Names that need more than the
    // largest width do not widen the pop-up further.
    const float wanted = std::min(_quantizeMasterPopUp->getSizeToFit().width, kPopUpMaxWidth);
    // The pop-up only grows. At x 189 and 110 wide, a wanted width of 150 moves x to 149 and the
    // right edge stays at 299; when the names get shorter later, the width remains 150.
    if (wanted > frame.width)
        _quantizeMasterPopUp->setFrame(KTMakeRect(frame.x + frame.width - wanted, frame.y, wanted, frame.height));
}

void QVInspectorEditTime::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    // The item's index goes out with a half added. Item 0, no reference, is sent as 0.5 and the
    // first track as 1.5, so truncating gives the index back.
    if (named(action, "QVTakeQuantizeSourceAction") && _quantizeMasterPopUp)
        _hrmvView->handleInspectorAction(action, float(_quantizeMasterPopUp->getSelectedIndex()) + 0.5f, nullptr);
    else
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 8: attack (time handle)

void QVInspectorEditTimeHandle::setUpClassDescription(KTClassDescription* d) { QV_CONTROL_MEMBER(QVInspectorEditTimeHandle, _speedAngleField); }

void QVInspectorEditTimeHandle::releaseObjects()
{
    releaseControl(_speedAngleField);
    QVInspector::releaseObjects();
}

int QVInspectorEditTimeHandle::getInspectorType() { return 8; }

// The field holds a signed ratio from −1 to 1, and the refresh keeps drag values within the same
// limits.
void QVInspectorEditTimeHandle::makeView()
{
    if (_speedAngleField)
        return;
    QVInspector::makeView();
    KTRef<KTPerCentFormatter> formatter = KTRef<KTPerCentFormatter>::adopt(KTNewObject<KTPerCentFormatter>());
    formatter->setPrecision(1);
    formatter->setPositivePrefix(KTSTR("+"));
    formatter->setMinFloatValue(-1);
    formatter->setMaxFloatValue(1);
    _speedAngleField = addField(getView(), KTMakeRect(8, 0, 90, 18), "Selected Notes Attack Modification", "QVTakeSpeedAngleOffsetAction",
        0, formatter.get(), this);
}

void QVInspectorEditTimeHandle::updateControls(bool)
{
    if (!_hrmvView || !_speedAngleField)
        return;
    KTList* notes = selectedNotes(_hrmvView);
    const int count = notes->getCount();
    // One note shows the ratio it was given by hand. Several notes show the drag offset, which has
    // to be clamped because a drag can go beyond ±1. There are no dashes in this strip: several
    // notes at rest, or none, read as 0.
    if (count == 1)
        _speedAngleField->setFloatValue(float(noteAt(notes, 0)->getManualEditedSpeedAngleRatio()));
    else if (count > 1 && _hrmvView->isMouseDraggingActive())
        _speedAngleField->setFloatValue(std::clamp(_hrmvView->getCurrentDragOffset(), -1.0f, 1.0f));
    else
        _speedAngleField->setFloatValue(0);
    _speedAngleField->setEnabled(count > 0);
}

void QVInspectorEditTimeHandle::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    if (named(action, "QVTakeSpeedAngleOffsetAction") && _speedAngleField)
        _hrmvView->handleInspectorAction(action, _speedAngleField->getFloatValue(), nullptr);
    else
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 9: quantise

void QVInspectorEditQuant::setUpClassDescription(KTClassDescription* d)
{
    QV_CONTROL_MEMBER(QVInspectorEditQuant, _quantizeAmountField);
    QV_CONTROL_MEMBER(QVInspectorEditQuant, _quantizeMasterPopUp);
}

void QVInspectorEditQuant::releaseObjects()
{
    releaseControl(_quantizeAmountField);
    releaseControl(_quantizeMasterPopUp);
    QVInspector::releaseObjects();
}

int QVInspectorEditQuant::getInspectorType() { return 9; }

void QVInspectorEditQuant::makeView()
{
    // The amount field marks the strip as made, as the pop-up exists only where the view can
    // quantise to a master track.
    if (_quantizeAmountField)
        return;
    QVInspector::makeView();
    KTRef<KTPerCentFormatter> formatter = KTRef<KTPerCentFormatter>::adopt(KTNewObject<KTPerCentFormatter>());
    formatter->setPrecision(1);
    formatter->setPositivePrefix(KTSTR("+"));
    formatter->setMinFloatValue(0);
    formatter->setMaxFloatValue(1);
    _quantizeAmountField = addField(getView(), KTMakeRect(0, 0, 90, 18), "Selected Notes Quantise Amount", "QVTakeQuantizeAmountAction", 0,
        formatter.get(), this);
    if (_hrmvView && _hrmvView->canQuantizeToMasterTrack())
        _quantizeMasterPopUp = addReferenceTrackPopUp(getView(), "Select Quantise Master Track", this);
}

void QVInspectorEditQuant::updateControls(bool full)
{
    QVArrangement* arrangement = _hrmvView ? _hrmvView->getArrangement() : nullptr;
    if (!arrangement || !_quantizeAmountField)
        return;
    // The track list is rebuilt only on a full refresh, so a change to the tracks or to the
    // reference needs one to show up here. The amount below is updated on partial refreshes too.
    if (full && _quantizeMasterPopUp)
        refreshReferenceTracks(_quantizeMasterPopUp, arrangement);
    QVMelody* melody = _hrmvView->getCurrentMelody();
    KTList* notes = selectedNotes(_hrmvView);
    // Without a melody or a selection there is nothing to take a median of, so the amount is 0 and
    // the field is disabled. Otherwise one number stands for all the selected notes.
    const bool any = melody && notes->getCount() > 0;
    _quantizeAmountField->setFloatValue(any ? melody->getNotesQuantizeRatioMedian(notes) : 0);
    _quantizeAmountField->setEnabled(any);
}

void QVInspectorEditQuant::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    // The amount is sent as it is, because it is a fraction. The track item is an index and gets
    // the added half.
    if (named(action, "QVTakeQuantizeAmountAction") && _quantizeAmountField)
        _hrmvView->handleInspectorAction(action, _quantizeAmountField->getFloatValue(), nullptr);
    else if (named(action, "QVTakeQuantizeSourceAction") && _quantizeMasterPopUp)
        _hrmvView->handleInspectorAction(action, float(_quantizeMasterPopUp->getSelectedIndex()) + 0.5f, nullptr);
    else
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 10: separation

int QVInspectorEditSeparation::getInspectorType() { return 10; }

// This inspector adds no controls of its own here, so the actions that reach it are simply handed
// on.
void QVInspectorEditSeparation::handleAction(KTAction* action)
{
    if (_hrmvView)
        _hrmvView->handleAction(action);
}

//==============================================================================
// Type 15: definition select

void QVInspectorDefSelect::setUpClassDescription(KTClassDescription* d)
{
    QV_FORMATTER_MEMBER(QVInspectorDefSelect, _noteNameFormatter);
    QV_FORMATTER_MEMBER(QVInspectorDefSelect, _hertzFormatter);
    QV_CONTROL_MEMBER(QVInspectorDefSelect, _noteNameField);
    QV_CONTROL_MEMBER(QVInspectorDefSelect, _hertzField);
    QV_CONTROL_MEMBER(QVInspectorDefSelect, _pitchDetectionLabel);
    QV_CONTROL_MEMBER(QVInspectorDefSelect, _combFilterButton);
    QV_CONTROL_MEMBER(QVInspectorDefSelect, _suboctaveButton);
    QV_CONTROL_MEMBER(QVInspectorDefSelect, _separationLabel);
    QV_CONTROL_MEMBER(QVInspectorDefSelect, _separationSensitivityField);
    QV_CONTROL_MEMBER(QVInspectorDefSelect, _silenceLabel);
    QV_CONTROL_MEMBER(QVInspectorDefSelect, _silenceLimitField);
    QV_CONTROL_MEMBER(QVInspectorDefSelect, _separationModePopUp);
}

// All controls are cut off before the two formatters are released, and the base class follows at
// the end. A control added to this strip needs its line here, or its reference is left behind.
void QVInspectorDefSelect::releaseObjects()
{
    releaseControl(_noteNameField);
    releaseControl(_hertzField);
    releaseControl(_pitchDetectionLabel);
    releaseControl(_combFilterButton);
    releaseControl(_suboctaveButton);
    releaseControl(_separationLabel);
    releaseControl(_separationSensitivityField);
    releaseControl(_silenceLabel);
    releaseControl(_silenceLimitField);
    releaseControl(_separationModePopUp);
    KTReleaseAndClear(_noteNameFormatter);
    KTReleaseAndClear(_hertzFormatter);
    QVInspector::releaseObjects();
}

int QVInspectorDefSelect::getInspectorType() { return 15; }

namespace {

// Labels send nothing, so they get no action name and no responder. The caller owns the returned
// reference, as with the fields.
KTLabel* addDefinitionLabel(KTView* strip, _KTRect frame, const char* text)
{
    KTLabel* label = KTNewObject<KTLabel>();
    label->setFrame(frame);
    label->setTitle(definitionText(text));
    label->setTextAlignment(1);
    strip->addSubview(label);
    return label;
}

// A field of the separation settings: dragged or typed, sent once editing ends.
KTTextField* addDefinitionField(KTView* strip, _KTRect frame, const char* toolTip, const char* action, KTFormatter* formatter,
    KTResponder* responder)
{
    // The last argument turns off sending during a change, so that the separation settings are not
    // applied for every step of a drag.
    KTTextField* field = addField(strip, frame, toolTip, action, 0, formatter, responder, true, false);
    // addField looked the tool tip up in the editor window's table; this replaces it with the text
    // from the definition window's table.
    field->setToolTip(definitionText(toolTip));
    return field;
}

} // namespace

void QVInspectorDefSelect::makeView()
{
    if (_noteNameFormatter)
        return;
    _noteNameFormatter = makeNoteNameFormatter();
    _hertzFormatter = makeHertzFormatter();
    QVInspector::makeView();
    KTView* strip = getView();
    // The strip is made 200 wider to hold the further controls. The call also sets the two field
    // members that the next lines use, so it has to come first.
    addSelectedNoteFields(strip, 200, _noteNameFormatter, _hertzFormatter, this, _noteNameField, _hertzField);
    _noteNameField->setToolTip(definitionText("Selected Note"));
    _hertzField->setToolTip(definitionText("Selected Note Pitch (Hz)"));
    _pitchDetectionLabel = addDefinitionLabel(strip, KTMakeRect(124, 5, 85, 18), "Pitch Detection:");
    _combFilterButton = addSwitch(strip, KTMakeRect(217, 0, 50, 18), KTSTR("emph"),
        definitionText("Emphasize Pitch at Dragged Note Position for Detection"), "QVTakeShouldUseCombFilterOnRedetection", this);
    _suboctaveButton = addSwitch(strip, KTMakeRect(217, 15, 50, 18), KTSTR("rough"), definitionText("Consider Sound Roughness for Detecion"),
        "QVTakeShouldUseSuboctaveOnRedetection", this);

    _separationLabel = addDefinitionLabel(strip, KTMakeRect(275, 7, 80, 14), "Separation:");
    KTRef<KTPerCentFormatter> sensitivity = KTRef<KTPerCentFormatter>::adopt(KTNewObject<KTPerCentFormatter>());
    sensitivity->setPrecision(0);
    // The sensitivity can go from 0 to 2, with 1 in the middle of the range.
    sensitivity->setMinFloatValue(0);
    sensitivity->setMaxFloatValue(2);
    _separationSensitivityField = addDefinitionField(strip, KTMakeRect(359, 7, 60, 18), "Note Separation Sensitivity",
        "QVTakeSeparationSensitivityAction", sensitivity.get(), this);
    _silenceLabel = addDefinitionLabel(strip, KTMakeRect(423, 7, 60, 14), "Silence:");
    KTRef<KTDecibelFormatter> silence = KTRef<KTDecibelFormatter>::adopt(KTNewObject<KTDecibelFormatter>());
    silence->setPrecision(1);
    silence->setPositivePrefix(KTSTR("+"));
    silence->setDecibelIncrement(1);
    silence->setMaxFloatValue(1);
    _silenceLimitField = addDefinitionField(strip, KTMakeRect(491, 7, 60, 18), "Silence Detection Sensitivity", "QVTakeSilenceLimitAction",
        silence.get(), this);

    _separationModePopUp = KTNewObject<KTPopUpButton>();
    _separationModePopUp->setFrame(KTMakeRect(567, 4, 150, 20));
    _separationModePopUp->setToolTip(definitionText("Note Separation Mode"));
    _separationModePopUp->setActionName(KTSTR("QVTakeSeparationModeAction"));
    _separationModePopUp->setResponder(this);
    // This decides whether the pop-up gets eleven or nine items. It is not asked again later, as
    // the lookups go by the number of items.
    const bool polyphonic = QVHarmovaProcessor::isPolyphonicAlgorithmEnabled();
    for (const SeparationModeItem& item : kSeparationModeItems)
        if (polyphonic || !item.polyphonicOnly)
            _separationModePopUp->addItemWithTitle(definitionText(item.title));
    // The separators can only be found once all items are in, because the lookup tells the form of
    // the pop-up from the complete count. For every index below that count it finds an item, so
    // the result can be used without a null check.
    const int count = _separationModePopUp->getItemCount();
    for (int i = 0; i < count; ++i)
        if (isSeparator(*separationModeItemAt(i, count)))
            _separationModePopUp->setItemAtIndexEnabled(i, false);
    strip->addSubview(_separationModePopUp);
}

void QVInspectorDefSelect::updateControls(bool)
{
    if (!_hrmvView || !_noteNameField)
        return;
    const int tool = _hrmvView->getToolMode();
    _hertzField->setEnabled(false);

    QVEditorView* editor = editorViewOf(_hrmvView);
    QVMelody* melody = _hrmvView->getCurrentMelody();
    // Redetection needs notes with a tonal meaning and one of three tools. In all other cases both
    // switches are disabled and shown as off, even if the editor has the options on.
    const bool redetects = melody && melody->notesHaveTonalMeaning()
        && (tool == kSelectTool || tool == kPitchCorrectionTool || tool == kCorrectDefinitionTool);
    _combFilterButton->setEnabled(redetects);
    _suboctaveButton->setEnabled(redetects);
    _combFilterButton->setIntValue(redetects && editor && editor->isUsingCombFilterOnRedetection() ? 1 : 0);
    _suboctaveButton->setIntValue(redetects && editor && editor->isUsingSuboctaveOnRedetection() ? 1 : 0);

    // One selected note would leave this field's state as it was, so it is disabled before the
    // note is shown.
    _noteNameField->setEnabled(false);
    showDetectedNote(_hrmvView, _noteNameFormatter, _hertzFormatter, _noteNameField, _hertzField);

    // These settings come from the note editor; with another kind of view they read 0, and the
    // mode below falls back to 0, the melodic item.
    _separationSensitivityField->setFloatValue(editor ? editor->getSeparationSensitivity() : 0);
    _silenceLimitField->setFloatValue(editor ? editor->getSilenceNoteLimit() : 0);

    const int count = _separationModePopUp->getItemCount();
    _separationModePopUp->setSelectedIndex(separationModeIndex(editor ? editor->getNoteSeparationMode() : 0, count));
    for (int i = 0; i < count; ++i) {
        const SeparationModeItem* item = separationModeItemAt(i, count);
        // Separators stay disabled in each refresh. Items that send an application action are
        // available except under the separation tool. Items that choose a mode are not touched and
        // depend on the pop-up as a whole.
        if (isSeparator(*item))
            _separationModePopUp->setItemAtIndexEnabled(i, false);
        else if (item->applicationAction)
            _separationModePopUp->setItemAtIndexEnabled(i, tool != kNoteSeparationTool);
    }

    // The view has to allow editing of separations, and the tool has to be one of three. The list
    // differs from the one for redetection: it has the separation tool in place of the pitch
    // correction tool.
    const bool editsSeparations = _hrmvView->isEditingNoteSeparationsEnabled()
        && (tool == kSelectTool || tool == kNoteSeparationTool || tool == kCorrectDefinitionTool);
    _separationSensitivityField->setEnabled(editsSeparations);
    _silenceLimitField->setEnabled(editsSeparations);
    _separationModePopUp->setEnabled(editsSeparations);
}

void QVInspectorDefSelect::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    KTString* name = action ? action->getName() : nullptr;
    // The name field stands for the whole strip: makeView creates the controls together, so once
    // it is there the branches below use the others without checking. An action without a name, or
    // one that comes before the strip is made, goes to the view unchanged.
    if (!name || !_noteNameField) {
        _hrmvView->handleAction(action);
        return;
    }
    // The view toggles its options and separates as it knows how: the
    // number carries nothing.
    for (const char* plain : {"QVTakeShouldUseCombFilterOnRedetection", "QVTakeShouldUseSuboctaveOnRedetection", "QVSeparateTrillAction",
             "QVSeparateSlideAction", "QVToggleShouldMakeGroupOnTrillOrSlideSeparationAction"})
        if (name->isEqualToCString(plain)) {
            // The zero is only there because the call needs a number. The return keeps the action
            // from being sent a second time by the branches below.
            _hrmvView->handleInspectorAction(action, 0, nullptr);
            return;
        }
    if (name->isEqualToCString("QVTakeNoteNameAction"))
        _hrmvView->handleInspectorAction(action, float(_noteNameField->getIntValue()), nullptr);
    else if (name->isEqualToCString("QVTakeSeparationSensitivityAction"))
        _hrmvView->handleInspectorAction(action, _separationSensitivityField->getFloatValue(), nullptr);
    else if (name->isEqualToCString("QVTakeSilenceLimitAction"))
        _hrmvView->handleInspectorAction(action, _silenceLimitField->getFloatValue(), nullptr);
    else if (name->isEqualToCString("QVTakeSeparationModeAction"))
        takeSeparationModeItem(action);
    else
        _hrmvView->handleAction(action);
}

void QVInspectorDefSelect::takeSeparationModeItem(KTAction* action)
{
    // What the choice sets off may replace this inspector in its view.
    KTRef<QVInspectorDefSelect> keep = KTRef<QVInspectorDefSelect>::retain(this);
    // With no selection the index finds no item. Nothing is sent then, and only the refresh at the
    // end takes place.
    const SeparationModeItem* item = separationModeItemAt(_separationModePopUp->getSelectedIndex(), _separationModePopUp->getItemCount());
    if (item && item->mode >= 0) {
        // The number sent is the mode, not the position in the pop-up, because positions differ
        // between the two forms. "No Note Separations" goes out as 3.5 whether it is item 2 or
        // item 3.
        _hrmvView->handleInspectorAction(action, float(item->mode) + 0.5f, nullptr);
    } else if (item && item->applicationAction) {
        // These items get a new action under their own name, since the one that came in carries
        // the name of the pop-up's mode action.
        if (KTApplication* application = KTApplication::getApplication())
            application->handleAction(KTAction::createWithName(KTString::createWithCString(item->applicationAction)));
    }
    // The action may have taken the melody view away from this inspector, so the pointer is tested
    // again before it is used.
    if (!_hrmvView)
        return;
    if (QVHrmvViewController* controller = _hrmvView->getHrmvViewController())
        controller->updateControls(true);
    // Choosing an item leaves it selected in the pop-up. This refresh selects the item of the
    // current mode again, so after "Redetect Audio File" the pop-up goes back to showing a mode.
    updateControls(true);
}

//==============================================================================
// Type 16: redetect

void QVInspectorDefRedetect::setUpClassDescription(KTClassDescription* d)
{
    QV_FORMATTER_MEMBER(QVInspectorDefRedetect, _noteNameFormatter);
    QV_FORMATTER_MEMBER(QVInspectorDefRedetect, _hertzFormatter);
    QV_CONTROL_MEMBER(QVInspectorDefRedetect, _noteNameField);
    QV_CONTROL_MEMBER(QVInspectorDefRedetect, _hertzField);
    QV_CONTROL_MEMBER(QVInspectorDefRedetect, _combFilterButton);
    QV_CONTROL_MEMBER(QVInspectorDefRedetect, _suboctaveButton);
}

void QVInspectorDefRedetect::releaseObjects()
{
    releaseControl(_noteNameField);
    releaseControl(_hertzField);
    releaseControl(_combFilterButton);
    releaseControl(_suboctaveButton);
    KTReleaseAndClear(_noteNameFormatter);
    KTReleaseAndClear(_hertzFormatter);
    QVInspector::releaseObjects();
}

int QVInspectorDefRedetect::getInspectorType() { return 16; }

void QVInspectorDefRedetect::makeView()
{
    // The formatter is the mark that the strip exists, as in the other strips that show a note's
    // name.
    if (_noteNameFormatter)
        return;
    _noteNameFormatter = makeNoteNameFormatter();
    _hertzFormatter = makeHertzFormatter();
    QVInspector::makeView();
    KTView* strip = getView();
    addSelectedNoteFields(strip, 0, _noteNameFormatter, _hertzFormatter, this, _noteNameField, _hertzField);
    // The two switches stand one above the other to the right of the note fields, which end at
    // 108. The second begins 17 pixels down, one less than the height of the first.
    _combFilterButton = addSwitch(strip, KTMakeRect(140, 0, 90, 18), toolInspectorText("Force Pitch"), toolInspectorText("Force Pitch to dragged Note Position"),
        "QVTakeShouldUseCombFilterOnRedetection", this);
    _suboctaveButton = addSwitch(strip, KTMakeRect(140, 17, 90, 18), toolInspectorText("Roughness"),
        toolInspectorText("Consider Sound Roughness on Redetecion"), "QVTakeShouldUseSuboctaveOnRedetection", this);
}

void QVInspectorDefRedetect::updateControls(bool full)
{
    if (!_hrmvView || !_noteNameField)
        return;
    // The switches follow the editor's options only on a full refresh, while the detected note is
    // shown on every one. A view that is not a note editor has both off.
    if (full) {
        _noteNameField->setEnabled(false);
        _hertzField->setEnabled(false);
        QVEditorView* editor = editorViewOf(_hrmvView);
        _combFilterButton->setIntValue(editor && editor->isUsingCombFilterOnRedetection() ? 1 : 0);
        _suboctaveButton->setIntValue(editor && editor->isUsingSuboctaveOnRedetection() ? 1 : 0);
    }
    showDetectedNote(_hrmvView, _noteNameFormatter, _hertzFormatter, _noteNameField, _hertzField);
}

void QVInspectorDefRedetect::handleAction(KTAction* action)
{
    if (!_hrmvView)
        return;
    KTSwitchButton* button = nullptr;
    // Both actions are handled alike, so only the switch is chosen here and the sending is done
    // once below.
    if (named(action, "QVTakeShouldUseCombFilterOnRedetection"))
        button = _combFilterButton;
    else if (named(action, "QVTakeShouldUseSuboctaveOnRedetection"))
        button = _suboctaveButton;
    // Unlike the definition select strip, which sends 0 for the same two actions, this one sends
    // the state of the switch with a half added: 0.5 for off and 1.5 for on. If the switch is
    // missing or the action is another one, it goes to the view's general handler.
    if (button)
        _hrmvView->handleInspectorAction(action, float(button->getIntValue()) + 0.5f, nullptr);
    else
        _hrmvView->handleAction(action);
}
