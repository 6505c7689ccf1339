// The control association: model values into a control and its actions back.
#include "KTUserInterface/Bindings/KTControlAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

// Binds a single control to its display groups in both directions. subjectChanged pulls ranges,
// value, enabling and editability from the model into the control, and handleAction writes the
// control's value back and then performs the bound selector. For text fields the association also
// listens to the typing: _hasPendingTextEdit, set on each change of the text, tells subjectChanged
// to leave the typed text alone during editing. establishConnection and breakConnection put in and
// take out the hooks through which the control reports here.
KT_IMPLEMENT_CLASS(KTControlAssoc, KTAssociation)

void KTControlAssoc::initObject()
{
    KTAssociation::initObject();
    // With this flag off, subjectChanged treats several selected objects like none: it clears the
    // control and disables it.
    _isMultipleSelectionSupported = true;
}

void KTControlAssoc::releaseObjects() { KTAssociation::releaseObjects(); }

KTControl* KTControlAssoc::getControl() const { return KTCast<KTControl>(_object); }

KTString* KTControlAssoc::getMultipleSelectionPlaceholder()
{
    return KTLocale::getUserLocalizedCString("<multiple selection>", "UserInterface");
}

//==============================================================================
// The kind

KTString* KTControlAssoc::getName() { return KTSTR("Control"); }

bool KTControlAssoc::isValidForObject(KTObject* object)
{
    return object && object->isKindOfClassWithName(KTSTR("KTControl")) && !object->isKindOfClassWithName(KTSTR("KTQualifierEditor"));
}

KTList* KTControlAssoc::getAspects()
{
    return KTList::createWithObjects(KTSTR("value"), KTSTR("enabled"), KTSTR("editable"), KTSTR("action"), KTSTR("minValue"),
        KTSTR("maxValue"), nullptr);
}

KTList* KTControlAssoc::getAspectSignatures()
{
    KTList* signatures = KTList::createWithObjects(nullptr);
    // One signature for each of the six aspects in getAspects, so the bound has to change when an
    // aspect is added or removed there.
    for (int i = 0; i < 6; ++i)
        signatures->addObject(KTSTR("A"));
    return signatures;
}

bool KTControlAssoc::needsUpdateForKey(KTString* keyPath)
{
    // Before the connection is established nothing needs updating. A binding to a non-property key
    // cannot be matched against keyPath, so having one makes the answer true for whatever key
    // changed.
    return isEstablished() && (hasBindingForKey(keyPath) || hasBindingForNonePropertyKey());
}

//==============================================================================
// Connection

bool KTControlAssoc::installsActionHooks()
{
    // Asked both when connecting and when disconnecting. The hooks come off only if the answer is
    // still true then, so the bindings of "value" and "action" must outlast the connection.
    return getControl() && (getDisplayGroupForAspect(KTSTR("value")) || getDisplayGroupForAspect(KTSTR("action")));
}

void KTControlAssoc::establishConnection()
{
    // The hooks are in place before the base class connects, so the control already reports here
    // while the base work runs.
    if (installsActionHooks()) {
        KTControl* control = getControl();
        control->setResponder(this);
        control->setActionName(KTSTR("KTControlAssocAction"));
        if (auto* field = KTCast<KTTextField>(control))
            field->setTextViewDelegate(this);
    }
    KTAssociation::establishConnection();
}

void KTControlAssoc::breakConnection()
{
    KTAssociation::breakConnection();
    if (installsActionHooks()) {
        KTControl* control = getControl();
        // The control may hold the last reference to this association.
        KTRef<KTControlAssoc> keep = KTRef<KTControlAssoc>::retain(this);
        control->setResponder(nullptr);
        control->setActionName(nullptr);
        // The delegate is cleared only if it is still this association; another object may have
        // taken the place since, and keeps it.
        if (auto* field = KTCast<KTTextField>(control); field && field->getTextViewDelegate() == this)
            field->setTextViewDelegate(nullptr);
    }
}

//==============================================================================
// Model to control

void KTControlAssoc::subjectChanged()
{
    KTControl* control = getControl();
    if (!control)
        return;
    // Setting values and reading the model run code outside this class, so the control is held
    // until the last call on it.
    KTRef<KTControl> keep = KTRef<KTControl>::retain(control);
    bool enabled = getBoolValueForAspect(KTSTR("enabled"));
    bool editable = getBoolValueForAspect(KTSTR("editable"));
    auto* field = KTCast<KTTextField>(control);

    // The limits go in before the value, so a new value meets the limits that belong to it and not
    // those of the object shown before.
    applyRanges(control);

    if (KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("value"))) {
        KTList* selection = group->getSelectedObjects();
        const int count = selection ? selection->getCount() : 0;
        // For several selected objects a nil value stands for disagreement and shows the
        // placeholder; a common value is shown as it is.
        if (count > 1 && _isMultipleSelectionSupported) {
            KTObject* value = getValueForAspect(KTSTR("value"));
            control->setObjectValue(value ? value : getMultipleSelectionPlaceholder());
        } else if (count == 1) {
            KTObject* value = getValueForAspect(KTSTR("value"));
            KTObject* current = control->getObjectValue();
            // Two nil values do not count as the same, so nil is set again in that case. Equal
            // values are not set, which spares the control a needless change.
            const bool same = value && current && value->isEqualTo(current);
            if (field && field->isEditing()) {
                // The user's typing wins over the model until editing ends.
                if (!_hasPendingTextEdit && !same)
                    control->setObjectValue(value);
            } else if (!same) {
                control->setObjectValue(value);
                if (field)
                    _hasPendingTextEdit = false;
            }
        } else {
            // Reached with nothing selected, or with several objects when multiple selection is
            // off. The old value must not stay visible, and there is no single object to edit.
            control->setObjectValue(nullptr);
            enabled = false;
        }
        // Permission is asked only when the field would otherwise be editable, so it can narrow
        // "editable" but not widen it.
        if (editable)
            editable = isAllowedToEditValueForAspect(KTSTR("value"));
    }

    // The order matters: a control already disabled, for instance for want of a selection, is not
    // enabled again by a permitted action.
    if (enabled && getDisplayGroupForAspect(KTSTR("action")))
        enabled = isAllowedToPerformSelectorForAspect(KTSTR("action"));
    control->setEnabled(enabled);
    if (field)
        field->setEditable(editable);
    control->setNeedsDisplay();
}

// Ranges: only numbers, and only for controls that have one.
void KTControlAssoc::applyRanges(KTControl* control)
{
    struct Bound {
        const char* aspect;
        bool isMinimum;
    };
    // Each limit is handled by itself, so one may be bound without the other. A "maxValue" of 10
    // alone sets a slider's maximum to 10 and leaves its minimum as it was.
    for (Bound bound : {Bound{"minValue", true}, Bound{"maxValue", false}}) {
        KTString* aspect = KTString::createStaticWithConstCString(bound.aspect);
        if (!getDisplayGroupForAspect(aspect))
            continue;
        auto* number = KTCast<KTNumber>(getValueForAspect(aspect));
        // A value that is nil or not a number leaves the previous limit standing.
        if (!number)
            continue;
        if (auto* slider = KTCast<KTSlider>(control)) {
            if (bound.isMinimum)
                slider->setMinFloatValue(number->getFloatValue());
            else
                slider->setMaxFloatValue(number->getFloatValue());
        } else if (auto* field = KTCast<KTTextField>(control)) {
            // A text field has no range of its own; its number formatter carries it. A field with
            // another formatter, or none, is skipped.
            auto* formatter = KTCast<KTNumberFormatter>(field->getFormatter());
            if (!formatter)
                continue;
            if (bound.isMinimum)
                formatter->setMinFloatValue(number->getFloatValue());
            else
                formatter->setMaxFloatValue(number->getFloatValue());
        }
    }
}

bool KTControlAssoc::canEdit()
{
    KTControl* control = getControl();
    if (!control || !control->isEnabled())
        return false;
    auto* field = KTCast<KTTextField>(control);
    // Being enabled is enough for other controls; a text field must be editable as well.
    return !field || field->isEditable();
}

void KTControlAssoc::startEditing()
{
    if (auto* field = KTCast<KTTextField>(getControl()); field && canEdit())
        field->startEditing();
}

//==============================================================================
// Control to model

void KTControlAssoc::handleAction(KTAction* action)
{
    KTControl* control = getControl();
    KTString* name = action ? action->getName() : nullptr;
    if (!control || !name || !name->isEqualToCString("KTControlAssocAction")) {
        KTAssociation::handleAction(action);
        return;
    }
    KTRef<KTControlAssoc> keep = KTRef<KTControlAssoc>::retain(this);
    // The value is written before the selector is performed, so that the selector finds the user's
    // new value in the model.
    setValueForAspect(control->getObjectValue(), KTSTR("value"));
    makeObjectPerformSelectorForAspect(KTSTR("action"));
}

//==============================================================================
// The text-field side

void KTControlAssoc::textViewDidReplaceString(KTTextView*)
{
    // Set before the validation test, so fields that do not validate while typing are protected
    // from model changes too.
    _hasPendingTextEdit = true;
    auto* field = KTCast<KTTextField>(getControl());
    if (!field || !field->isValidatingWhileTyping())
        return;
    KTRef<KTTextField> keep = KTRef<KTTextField>::retain(field);
    KTDictionary* errors = nullptr;
    // Validation only moves the indicator here and writes nothing to the model; a text that
    // becomes valid again also takes the indicator away.
    if (validateValueForAspect(field->getTitle(), KTSTR("value"), &errors))
        field->setInvalidIndicator(false, nullptr);
    else
        field->setInvalidIndicator(true, errors);
}

bool KTControlAssoc::textViewWillResignFirstResponder(KTTextView*, KTDictionary** errorInfo)
{
    auto* field = KTCast<KTTextField>(getControl());
    // Without a text field there is no text to hold back, so the focus may move on.
    if (!field)
        return true;
    return validateValueForAspect(field->getTitle(), KTSTR("value"), errorInfo);
}
