// The tab-item association: the number of displayed objects beside a tab's title.
#include "KTUserInterface/Bindings/KTTabViewItemAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Views/KTTabView.h"

// Keeps a tab item's additional title in step with the number of objects a display group displays.
// The count is taken afresh in each subjectChanged, so no state is held between updates.
KT_IMPLEMENT_CLASS(KTTabViewItemAssoc, KTAssociation)

void KTTabViewItemAssoc::initObject() { KTAssociation::initObject(); }

void KTTabViewItemAssoc::releaseObjects() { KTAssociation::releaseObjects(); }

KTString* KTTabViewItemAssoc::getName() { return KTSTR("TabView-Item"); }

bool KTTabViewItemAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTTabViewItem")); }

KTList* KTTabViewItemAssoc::getAspects() { return KTList::createWithObjects(KTSTR("displayGroup"), nullptr); }

// One signature for the one aspect of getAspects, in the same order.
KTList* KTTabViewItemAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR(""), nullptr); }

void KTTabViewItemAssoc::establishConnection() { KTAssociation::establishConnection(); }

void KTTabViewItemAssoc::breakConnection() { KTAssociation::breakConnection(); }

KTTabViewItem* KTTabViewItemAssoc::getTabViewItem() const { return KTCast<KTTabViewItem>(_object); }

void KTTabViewItemAssoc::subjectChanged()
{
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("displayGroup"));
    KTTabViewItem* item = getTabViewItem();
    // Without a group, or with an object that is no tab item, the title stays as it was.
    if (!group || !item)
        return;
    KTList* displayed = group->getDisplayedObjects();
    const int count = displayed ? displayed->getCount() : 0;
    // Twelve displayed objects give "12"; a count of 0, which also stands for a missing list,
    // passes null and clears the title instead of showing "0".
    item->setAdditionalTitle(count >= 1 ? KTString::createWithFormat("%d", count) : nullptr);
}
