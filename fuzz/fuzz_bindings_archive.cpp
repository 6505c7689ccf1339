// Display groups and their associations from arbitrary key-value archives (as
// interface definitions hold them): the read answers nil or objects whose
// members are of the classes they need, which then derive, select, read and
// write through their bindings and are taken apart without crashing.
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"

namespace {

// After one decode under a class list, control runs over the unarchiver's whole list of decoded
// objects, not just the root, so groups and associations nested deeper in the archive are reached
// too. A group is driven first, then the associations it lists. An association can be met both
// through its group and in the decoded list, so these steps must bear being repeated on one that
// is already unbound.
void exerciseAssociation(KTAssociation* association)
{
    // A raise in here skips the remaining aspects and queries; unbind has its own catch so that it
    // runs all the same.
    KTCatchException([&] {
        for (const char* aspect : {"value", "enabled", "action"}) {
            KTString* name = KTString::createWithCString(aspect);
            association->getValueForAspect(name);
            association->isAllowedToEditValueForAspect(name);
            // The string is written whatever isAllowedToEditValueForAspect answered, so aspects
            // that refuse edits are written to as well.
            association->setValueForAspect(KTSTR("fuzz"), name);
        }
        association->hasBindingForKey(KTSTR("title.x"));
        association->hasBindingForNonePropertyKey();
        association->getObjectDescription();
    });
    KTCatchException([&] { association->unbind(); });
}

void exerciseGroup(KTDisplayGroup* group)
{
    KTCatchException([&] {
        KTList* objects = KTList::createWithObjects(KTSTR("a"), KTSTR("b"), nullptr);
        group->setObjects(objects);
        group->selectAllObjects();
        // Both objects are selected at this point, and "a" and "b" are each one character long.
        group->getValueForKeyAtMultipleSelection(KTSTR("length"));
        group->setSelectedObject(nullptr);
        group->updateAssociations();
        group->getObjectDescription();
    });
    KTList* associations = group->getAssociations();
    // The count is read again on each pass because exerciseAssociation unbinds, which may change
    // the list being walked.
    for (int i = 0; associations && i < associations->getCount(); ++i)
        if (auto* association = KTCast<KTAssociation>(associations->getObjectAtIndex(i)))
            exerciseAssociation(association);
    KTCatchException([&] { group->responderHierarchyWillBeReleased(); });
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_bindings_archive)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    // Named here so that the classes are linked and registered.
    KTDisplayGroup::getClassDescriptionOfClass();
    KTAssociation::getClassDescriptionOfClass();
    KTAssociationBinding::getClassDescriptionOfClass();
    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    unarchiver->autorelease();
    // The list has to be set before the decode below, and nullptr ends its arguments.
    unarchiver->setAllowedClassnames(KTList::createWithObjects(KTSTR("KTDisplayGroup"), KTSTR("KTAssociation"),
        KTSTR("KTAssociationBinding"), KTSTR("KTList"), KTSTR("KTDictionary"), KTSTR("KTString"), KTSTR("KTNumber"), nullptr));
    KTObject* root = nullptr;
    KTCatchException([&] { root = unarchiver->getRootObjectForData(KTData::createWithBytes(data, int64_t(size))); });
    KTList* decoded = unarchiver->getDecodedObjects();
    // A decode that raised leaves root null, and then nothing is exercised, even if some objects
    // had already been decoded.
    for (int i = 0; root && decoded && i < decoded->getCount(); ++i) {
        if (auto* group = KTCast<KTDisplayGroup>(decoded->getObjectAtIndex(i)))
            exerciseGroup(group);
        else if (auto* association = KTCast<KTAssociation>(decoded->getObjectAtIndex(i)))
            exerciseAssociation(association);
    }
    return 0;
}
