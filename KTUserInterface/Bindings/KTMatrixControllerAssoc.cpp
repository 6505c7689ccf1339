// The matrix-controller association: a radio group's index follows a value.
#include "KTUserInterface/Bindings/KTMatrixControllerAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTAssociationHooks.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTMatrixController.h"
#include "KTUserInterface/Responders/KTAction.h"

// Carries a value both ways between a display group and a matrix controller. A refresh runs
// subjectChanged, which pushes the selected object's value and then the enabled state; a switched
// control sends the installed action, and handleAction writes the controller's value back through
// "value". The hooks set up in establishConnection are what make the second direction work, and
// breakConnection takes them away again.
KT_IMPLEMENT_CLASS(KTMatrixControllerAssoc, KTAssociation)

namespace {

// Gives the log call a string in every case: the fallback stands in for a null object and for an
// object without a description.
const char* describe(KTObject* object, const char* fallback)
{
    KTString* description = object ? object->getObjectDescription() : nullptr;
    return description ? description->getCString() : fallback;
}

} // namespace

void KTMatrixControllerAssoc::initObject()
{
    KTAssociation::initObject();
    // Read in subjectChanged: with it on, several selected objects are asked for a common value
    // instead of clearing and disabling the controls.
    _isMultipleSelectionSupported = true;
}

void KTMatrixControllerAssoc::releaseObjects() { KTAssociation::releaseObjects(); }

KTString* KTMatrixControllerAssoc::getName() { return KTSTR("Matrix Controller"); }

bool KTMatrixControllerAssoc::isValidForObject(KTObject* object)
{
    return object && object->isKindOfClassWithName(KTSTR("KTMatrixController"));
}

KTList* KTMatrixControllerAssoc::getAspects() { return KTList::createWithObjects(KTSTR("value"), KTSTR("enabled"), nullptr); }

KTList* KTMatrixControllerAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR("A"), KTSTR("A"), nullptr); }

KTMatrixController* KTMatrixControllerAssoc::getMatrixController() const { return KTCast<KTMatrixController>(_object); }

void KTMatrixControllerAssoc::establishConnection()
{
    // The action name must match the one tested in handleAction, or a switched control would fall
    // through to the base class.
    KTInstallActionHooks(getMatrixController(), this, KTSTR("KTMatrixControllerAssocAction"));
    KTAssociation::establishConnection();
}

void KTMatrixControllerAssoc::breakConnection()
{
    KTAssociation::breakConnection();
    KTRemoveActionHooks(getMatrixController(), this);
}

void KTMatrixControllerAssoc::handleAction(KTAction* action)
{
    KTMatrixController* controller = getMatrixController();
    KTString* name = action ? action->getName() : nullptr;
    if (!controller || !name || !name->isEqualToCString("KTMatrixControllerAssocAction")) {
        KTAssociation::handleAction(action);
        return;
    }
    // Writing the value can refresh the group and run code that drops this association.
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    setValueForAspect(controller->getObjectValue(), KTSTR("value"));
}

void KTMatrixControllerAssoc::subjectChanged()
{
    KTMatrixController* controller = getMatrixController();
    if (!controller)
        return;
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    KTRef<KTMatrixController> keepController = KTRef<KTMatrixController>::retain(controller);
    bool enabled = getBoolValueForAspect(KTSTR("enabled"));
    // Without a group bound to "value" the controller keeps its value, and just the enabled state
    // below is applied.
    if (KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("value"))) {
        // Declared outside the guarded block so that the log can name it; it stays null if reading
        // the value is what failed.
        KTObject* value = nullptr;
        KTException* failure = KTCatchException([&] {
            KTList* selection = group->getSelectedObjects();
            const int count = selection ? selection->getCount() : 0;
            // With no object selected the value is cleared and "enabled" is overruled. One
            // selected object is always read; three are read while multiple selection is
            // supported, and otherwise treated like none.
            if ((count > 1 && _isMultipleSelectionSupported) || count == 1) {
                value = getValueForAspect(KTSTR("value"));
                controller->setObjectValue(value);
            } else {
                controller->setObjectValue(nullptr);
                enabled = false;
            }
        });
        if (failure) {
            KTString* keyPath = getDisplayGroupKeyForAspect(KTSTR("value"));
            KTString* reason = failure->getReason();
            KTLog("Setting the value %s of %s to %s failed. %s", describe(value, "an object"), describe(controller, ""),
                keyPath ? keyPath->getCString() : "", reason ? reason->getCString() : "");
        }
    }
    // Stands outside the guarded block, so a failed value does not keep the enabled state from
    // being updated.
    controller->setEnabled(enabled);
}
