// The qualifier association: a find editor restricted to the objects related
// to another group's selection.
#include "KTUserInterface/Bindings/KTQualifierAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTGlobalID.h"
#include "KTFoundation/Model/KTHighLevelQualifier.h"
#include "KTFoundation/Model/KTQualifierOperator.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Editors/KTQualifierEditor.h"

// Narrows a find editor to objects whose relationship points at what another display group has
// selected. subjectChanged does the work: it reads the group's selection, settles on a key,
// collects the global identifiers of the selected objects and hands the editor a finished
// qualifier. The aspects bound by name steer it, and the editor is the association's own object,
// cast anew on each use. The remaining overrides pass to KTAssociation or return fixed names and
// lists.
KT_IMPLEMENT_CLASS(KTQualifierAssoc, KTAssociation)

namespace {

constexpr const char* kSourceName = "KTUserInterface/KTQualifierAssoc";

} // namespace

void KTQualifierAssoc::initObject() { KTAssociation::initObject(); }

void KTQualifierAssoc::releaseObjects() { KTAssociation::releaseObjects(); }

KTString* KTQualifierAssoc::getName() { return KTSTR("Additional Qualifier"); }

bool KTQualifierAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTQualifierEditor")); }

KTList* KTQualifierAssoc::getAspects()
{
    return KTList::createWithObjects(KTSTR("displayGroup"), KTSTR("backrelation"), KTSTR("objects"), nullptr);
}

// The signatures stand in the order of getAspects, one for each aspect, so the two lists have to
// change together.
KTList* KTQualifierAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR(""), KTSTR("1M"), KTSTR("1M"), nullptr); }

KTQualifierEditor* KTQualifierAssoc::getQualifierEditor() const { return KTCast<KTQualifierEditor>(_object); }

void KTQualifierAssoc::establishConnection()
{
    if (!getQualifierEditor()) {
        KTLog("KTQualifierAssoc requires a KTQualifierEditor");
        return;
    }
    KTAssociation::establishConnection();
}

void KTQualifierAssoc::breakConnection() { KTAssociation::breakConnection(); }

void KTQualifierAssoc::subjectChanged()
{
    KTQualifierEditor* editor = getQualifierEditor();
    if (!editor)
        return;
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("displayGroup"));
    if (!group) {
        // With neither group bound there is nothing to do and the update ends quietly.
        if (getDisplayGroupForAspect(KTSTR("objects")))
            KTNotImplemented("subjectChanged", kSourceName);
        return;
    }
    KTList* selection = group->getSelectedObjects();
    if (!selection || selection->getCount() == 0)
        return;
    // Holds this association until the method returns, even if a call below drops the other
    // references to it.
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);

    KTString* key = getDisplayGroupKeyForAspect(KTSTR("backrelation"));
    if (!key) {
        KTClassDescription* searched = editor->getObjectClassDescription();
        KTClassDescription* selected = group->getObjectClassDescription();
        if (searched != selected) {
            KTList* rels = searched ? searched->getRelationshipsToClassDescription(selected) : nullptr;
            KTAssert(rels);
            // A second relationship would leave it open which key to search by, so anything but a
            // single match stops here, before the editor is touched.
            KTAssert(rels->getCount() == 1);
            key = static_cast<KTRelationship*>(rels->getObjectAtIndex(0))->getKey();
        }
        KTAssert(key);
    }

    KTList* globalIDs = KTList::createWithObjects(nullptr);
    // Objects without a global identifier are left out: three selected objects, one of them
    // without, give two entries.
    for (int i = 0; i < selection->getCount(); ++i)
        if (KTGlobalID* globalID = selection->getObjectAtIndex(i)->getGlobalID())
            globalIDs->addObject(globalID);
    KTRef<KTGlobalIDsQualifier> qualifier = KTRef<KTGlobalIDsQualifier>::adopt(KTNewObject<KTGlobalIDsQualifier>());
    qualifier->setKeyPath(key);
    qualifier->setFindOperator(KTHighLevelQualifierOperator::getOperatorForIdentifier(KTSTR("KTHighLevelQualifierOperatorEqual")));
    qualifier->setComponentOperator(KTComponentQualifierOperator::getOperatorForIdentifier(KTSTR("or")));
    qualifier->setGlobalids(globalIDs);
    // The editor receives the qualifier last, when key, operators and identifiers are all set.
    editor->setAdditionalQualifier(qualifier.get());
}
