// The control association: model values into a control and its actions back.
#include "KTUserInterface/Bindings/KTControlAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Responders/KTAction.h"

KT_IMPLEMENT_CLASS(KTControlAssoc, KTAssociation)

void KTControlAssoc::initObject()
{
    KTAssociation::initObject();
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
    for (int i = 0; i < 6; ++i)
        signatures->addObject(KTSTR("A"));
    return signatures;
}

bool KTControlAssoc::needsUpdateForKey(KTString* keyPath)
{
    return isEstablished() && (hasBindingForKey(keyPath) || hasBindingForNonePropertyKey());
}

//==============================================================================
// Connection

bool KTControlAssoc::installsActionHooks()
{
    return getControl() && (getDisplayGroupForAspect(KTSTR("value")) || getDisplayGroupForAspect(KTSTR("action")));
}

void KTControlAssoc::establishConnection()
{
    if (installsActionHooks()) {
        KTControl* control = getControl();
        control->setResponder(this);
        control->setActionName(KTSTR("KTControlAssocAction"));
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
    }
}

//==============================================================================
// Model to control

void KTControlAssoc::subjectChanged()
{
    KTControl* control = getControl();
    if (!control)
        return;
    bool enabled = getBoolValueForAspect(KTSTR("enabled"));

    applyRanges(control);

    if (KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("value"))) {
        KTList* selection = group->getSelectedObjects();
        const int count = selection ? selection->getCount() : 0;
        if (count > 1 && _isMultipleSelectionSupported) {
            KTObject* value = getValueForAspect(KTSTR("value"));
            control->setObjectValue(value ? value : getMultipleSelectionPlaceholder());
        } else if (count == 1) {
            KTObject* value = getValueForAspect(KTSTR("value"));
            KTObject* current = control->getObjectValue();
            if (!(value && current && value->isEqualTo(current)))
                control->setObjectValue(value);
        } else {
            control->setObjectValue(nullptr);
            enabled = false;
        }
    }

    if (enabled && getDisplayGroupForAspect(KTSTR("action")))
        enabled = isAllowedToPerformSelectorForAspect(KTSTR("action"));
    control->setEnabled(enabled);
    control->setNeedsDisplay();
}

// Ranges: only numbers, and only for controls that have one.
void KTControlAssoc::applyRanges(KTControl* control)
{
    struct Bound {
        const char* aspect;
        bool isMinimum;
    };
    for (Bound bound : {Bound{"minValue", true}, Bound{"maxValue", false}}) {
        KTString* aspect = KTString::createStaticWithConstCString(bound.aspect);
        if (!getDisplayGroupForAspect(aspect))
            continue;
        auto* number = KTCast<KTNumber>(getValueForAspect(aspect));
        if (!number)
            continue;
        if (auto* slider = KTCast<KTSlider>(control)) {
            if (bound.isMinimum)
                slider->setMinFloatValue(number->getFloatValue());
            else
                slider->setMaxFloatValue(number->getFloatValue());
        }
    }
}

bool KTControlAssoc::canEdit()
{
    KTControl* control = getControl();
    return control && control->isEnabled();
}

void KTControlAssoc::startEditing() {}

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
    setValueForAspect(control->getObjectValue(), KTSTR("value"));
    makeObjectPerformSelectorForAspect(KTSTR("action"));
}
