// KTMenuItemAssoc: makes a menu item perform the association's selector on
// the object that "action" reaches in its group, and enables the item only
// while that object may perform it (the item's automatic enabling asks the
// association, its responder).
//
//     association->setObject(deleteItem);
//     association->setSelector(KTSTR("removeFromBank"));
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("action"), nullptr, sounds);
//     association->establishConnection();
//
// An object that is no menu item is logged and the association stays
// unestablished.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTMenuItem;

class KTMenuItemAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTMenuItemAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
    // "meunItemAssocAction": the selector through "action".
    void handleAction(KTAction* action) override;
    // "meunItemAssocAction" is valid while the object reached through
    // "action" may perform the selector.
    bool validateActionName(KTString* name) override;

    // "Menu Item".
    KTString* getName() override;
    // Menu items.
    bool isValidForObject(KTObject* object) override;
    // "action".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Becomes the item's responder with the action "meunItemAssocAction".
    void establishConnection() override;
    void breakConnection() override;

    KTMenuItem* getMenuItem() const;
};

KTObject* _KTNew_KTMenuItemAssoc();
