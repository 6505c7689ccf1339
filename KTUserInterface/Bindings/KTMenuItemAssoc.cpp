// The menu-item association: a selector performed on the selected object,
// and the item enabled while it may be.
#include "KTUserInterface/Bindings/KTMenuItemAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTAssociationHooks.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"

// Turns a menu item's action into a selector performed through the "action" aspect. Connecting
// makes the association the target of the item's action, handleAction then performs the selector,
// and validateActionName answers whether it may be performed now. Both pass other action names on
// to the base class.
KT_IMPLEMENT_CLASS(KTMenuItemAssoc, KTAssociation)

namespace {

// The name has always been spelt so; archived menus carry it.
bool isItemAction(KTString* name) { return name && name->isEqualToCString("meunItemAssocAction"); }

} // namespace

void KTMenuItemAssoc::initObject() { KTAssociation::initObject(); }

void KTMenuItemAssoc::releaseObjects() { KTAssociation::releaseObjects(); }

KTString* KTMenuItemAssoc::getName() { return KTSTR("Menu Item"); }

bool KTMenuItemAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTMenuItem")); }

KTList* KTMenuItemAssoc::getAspects() { return KTList::createWithObjects(KTSTR("action"), nullptr); }

KTList* KTMenuItemAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR(""), nullptr); }

KTMenuItem* KTMenuItemAssoc::getMenuItem() const { return KTCast<KTMenuItem>(_object); }

void KTMenuItemAssoc::establishConnection()
{
    KTMenuItem* item = getMenuItem();
    if (!item) {
        KTLog("KTMenuItemAssoc requires a KTMenuItem");
        return;
    }
    // This name and the one in isItemAction have to stay identical, odd spelling included;
    // otherwise the item's action would be neither handled nor validated here.
    KTInstallActionHooks(item, this, KTSTR("meunItemAssocAction"));
    KTAssociation::establishConnection();
}

void KTMenuItemAssoc::breakConnection()
{
    // Unhooks the item first, so it no longer sends its action here while the base class takes the
    // bindings apart.
    KTRemoveActionHooks(getMenuItem(), this);
    KTAssociation::breakConnection();
}

void KTMenuItemAssoc::handleAction(KTAction* action)
{
    if (!action || !isItemAction(action->getName())) {
        KTAssociation::handleAction(action);
        return;
    }
    // The selector may do anything, including removing the object or closing the menu's owner, so
    // the association holds itself meanwhile.
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    makeObjectPerformSelectorForAspect(KTSTR("action"));
}

bool KTMenuItemAssoc::validateActionName(KTString* name)
{
    if (!isItemAction(name))
        return KTAssociation::validateActionName(name);
    // Without a group bound to "action" the item is invalid, and the permission question is not
    // asked.
    return getDisplayGroupForAspect(KTSTR("action")) && isAllowedToPerformSelectorForAspect(KTSTR("action"));
}
