// KTTabViewItemAssoc: shows how many objects a display group displays in a
// tab's additional title ("Sounds (12)"); none shows no additional title.
//
//     association->setObject(soundsTab);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("displayGroup"), nullptr, sounds);
//     association->establishConnection();
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTTabViewItem;

class KTTabViewItemAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTTabViewItemAssoc)
public:
    void initObject() override;
    void releaseObjects() override;

    // "TabView-Item".
    KTString* getName() override;
    // Tab view items.
    bool isValidForObject(KTObject* object) override;
    // "displayGroup".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    void establishConnection() override;
    void breakConnection() override;
    void subjectChanged() override;

    KTTabViewItem* getTabViewItem() const;
};

KTObject* _KTNew_KTTabViewItemAssoc();
