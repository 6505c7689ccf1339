// What the association kinds that react to input share: installing
// themselves as their object's responder under their own action name and
// taking that back, and the title an item shows for a model value.
//
//     KTInstallActionHooks(getPopUpButton(), this, KTSTR("popUpButtonChanged"));   // establishing
//     KTRemoveActionHooks(getPopUpButton(), this);                                  // breaking
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTAssociation.h"

// Target: anything with setResponder and setActionName (controls, matrix
// controllers, menu items). Nothing without a target.
template <class Target>
void KTInstallActionHooks(Target* target, KTAssociation* association, KTString* actionName)
{
    if (!target)
        return;
    target->setResponder(association);
    target->setActionName(actionName);
}

template <class Target>
void KTRemoveActionHooks(Target* target, KTAssociation* association)
{
    if (!target)
        return;
    // The target may hold the last reference to the association.
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(association);
    target->setResponder(nullptr);
    target->setActionName(nullptr);
}

// A string as it is, any other value by its description; nil for nil.
inline KTString* KTGetItemTitleForValue(KTObject* value)
{
    if (!value)
        return nullptr;
    if (auto* string = KTCast<KTString>(value))
        return string;
    return value->getObjectDescription();
}
