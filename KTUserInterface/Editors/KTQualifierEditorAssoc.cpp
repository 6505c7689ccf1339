// The find editor's bindings to display groups.
#include "KTUserInterface/Editors/KTQualifierEditorAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Editors/KTQualifierEditor.h"
#include "KTUserInterface/Editors/KTQualifierEditorRowCtrl.h"
#include "KTUserInterface/Responders/KTAction.h"

// Wires the find editor into the association machinery. Connecting makes the association the
// editor's responder under a private action name; when that action arrives, handleAction runs
// performQuery, which passes the editor's qualifier to the group bound to "displayGroup", then
// writes the editor's value to "value". subjectChanged carries "value" in the opposite direction.
// The row association runs no query: while connected it is simply recorded in a row or a row
// template.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTQualifierEditorAssoc, KTAssociation, KTQualifierEditorAssoc::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTQualifierEditorRowCtrlAssoc, KTAssociation)

KTObject* _KTNew_KTFindInputControllerAssoc() { return _KTNew_KTQualifierEditorRowCtrlAssoc(); }

//==============================================================================
// The editor's association

void KTQualifierEditorAssoc::setUpClassDescription(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, KTQualifierEditorAssoc, _mode); }

void KTQualifierEditorAssoc::initObject() { KTAssociation::initObject(); }
void KTQualifierEditorAssoc::releaseObjects() { KTAssociation::releaseObjects(); }

bool KTQualifierEditorAssoc::isValidForObject(KTObject* object) { return KTCast<KTQualifierEditor>(object) != nullptr; }

KTString* KTQualifierEditorAssoc::getName() { return KTSTR("Qualifier Editor"); }

KTList* KTQualifierEditorAssoc::getAspects() { return KTList::createWithObjects(KTSTR("displayGroup"), KTSTR("value"), nullptr); }

// Parallel to getAspects: entry i belongs to aspect i, so the two lists must change together.
KTList* KTQualifierEditorAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR(""), KTSTR("A"), nullptr); }

KTQualifierEditor* KTQualifierEditorAssoc::getQualifierEditor() const { return KTCast<KTQualifierEditor>(_object); }

// An editor without a class takes it from the group being bound, whichever aspect that is; one
// that already has a class keeps it. The editor is found through _object, so the object has to be
// set before binding for this to happen.
void KTQualifierEditorAssoc::bindAspectToKeyOfDisplayGroup(KTString* aspect, KTString* key, KTDisplayGroup* group)
{
    KTAssociation::bindAspectToKeyOfDisplayGroup(aspect, key, group);
    KTQualifierEditor* editor = getQualifierEditor();
    if (editor && group && !editor->getObjectClassDescription())
        editor->setObjectClassDescription(group->getObjectClassDescription());
}

void KTQualifierEditorAssoc::establishConnection()
{
    KTQualifierEditor* editor = getQualifierEditor();
    if (!editor) {
        KTLog("KTQualifierEditorAssoc requires a KTQualifierEditor");
        return;
    }
    // The group is optional: without one the action is still wired below, and performQuery returns
    // without doing anything.
    if (KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("displayGroup"))) {
        KTClassDescription* groupClass = group->getObjectClassDescription();
        KTClassDescription* editorClass = editor->getObjectClassDescription();
        // A mismatch is only logged; the connection is still made and the editor keeps its own
        // class.
        if (groupClass && editorClass && groupClass != editorClass)
            KTLog("The KTClassDescriptions in KTQualifierEditorAssoc and KTQualifierEditor are not equal!");
        // The result view is taken from the same group's other associations: the first table view,
        // or the first outline view when there is no table. The lookup happens once, here, so a
        // view bound to the group later is not picked up. Presets store and restore this view's
        // geometry.
        KTList* lists = group->getAssociationsForClassname(KTSTR("KTTableViewAssoc"));
        if (!lists || lists->getCount() == 0)
            lists = group->getAssociationsForClassname(KTSTR("KTOutlineViewAssoc"));
        if (lists && lists->getCount() > 0)
            editor->setResultOutput(KTCast<KTView>(static_cast<KTAssociation*>(lists->getObjectAtIndex(0))->getObject()));
    }
    // handleAction compares against this exact name, so both strings must change together.
    editor->setActionName(KTSTR("KTQualifierEditorAssocAction"));
    editor->setResponder(this);
    KTAssociation::establishConnection();
}

void KTQualifierEditorAssoc::breakConnection()
{
    // Undoes the wiring from establishConnection, so a later Find no longer reaches this
    // association.
    if (KTQualifierEditor* editor = getQualifierEditor()) {
        editor->setActionName(nullptr);
        editor->setResponder(nullptr);
    }
    KTAssociation::breakConnection();
}

void KTQualifierEditorAssoc::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    // Actions with another name, or none, belong to the base class and start no query.
    if (!name || !name->isEqualToCString("KTQualifierEditorAssocAction")) {
        KTAssociation::handleAction(action);
        return;
    }
    performQuery();
    KTQualifierEditor* editor = getQualifierEditor();
    // "value" is optional; the query above has already run without it.
    if (editor && getDisplayGroupForAspect(KTSTR("value")))
        setValueForAspect(editor->getObjectValue(), KTSTR("value"));
}

void KTQualifierEditorAssoc::performQuery()
{
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("displayGroup"));
    KTQualifierEditor* editor = getQualifierEditor();
    if (!group || !editor)
        return;
    // The qualifier is null when the editor has no criteria. It is passed on all the same, so an
    // empty search replaces the previous qualifier instead of leaving it in force.
    KTQualifier* qualifier = editor->getQualifier();
    // Fetching takes three steps in this order: set the qualifier, fetch with it, then let the
    // bound views show the new objects. Filtering only sets the filter qualifier and fetches
    // nothing.
    if (_mode == 0) {
        group->setFetchQualifier(qualifier);
        group->performFetch();
        group->updateAssociations();
    } else if (_mode == 1) {
        group->setFilterQualifier(qualifier);
    }
}

void KTQualifierEditorAssoc::subjectChanged()
{
    KTQualifierEditor* editor = getQualifierEditor();
    // The editor ignores a value that is not a preset, so an empty selection in the "value" group
    // leaves the current preset in place.
    if (editor && getDisplayGroupForAspect(KTSTR("value")))
        editor->setObjectValue(getValueForAspect(KTSTR("value")));
}

//==============================================================================
// The rows' association

void KTQualifierEditorRowCtrlAssoc::initObject() { KTAssociation::initObject(); }
void KTQualifierEditorRowCtrlAssoc::releaseObjects() { KTAssociation::releaseObjects(); }

KTString* KTQualifierEditorRowCtrlAssoc::getName() { return KTSTR("FindObjects"); }

bool KTQualifierEditorRowCtrlAssoc::isValidForObject(KTObject* object)
{
    // establishConnection and breakConnection test for the same two classes; a further class has
    // to be added in all three places.
    return KTCast<KTQualifierEditorRowCtrl>(object) || KTCast<KTQualifierEditorRowTemplate>(object);
}

KTList* KTQualifierEditorRowCtrlAssoc::getAspects() { return KTList::createWithObjects(KTSTR("objects"), nullptr); }

KTList* KTQualifierEditorRowCtrlAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR("A"), nullptr); }

void KTQualifierEditorRowCtrlAssoc::establishConnection()
{
    if (auto* row = KTCast<KTQualifierEditorRowCtrl>(_object))
        row->setObjectsAssociation(this);
    else if (auto* rowTemplate = KTCast<KTQualifierEditorRowTemplate>(_object))
        rowTemplate->setObjectsAssociation(this);
    KTAssociation::establishConnection();
}

void KTQualifierEditorRowCtrlAssoc::breakConnection()
{
    // The reverse order of establishConnection: the row or template keeps its association until
    // the base class has finished disconnecting.
    KTAssociation::breakConnection();
    if (auto* row = KTCast<KTQualifierEditorRowCtrl>(_object))
        row->setObjectsAssociation(nullptr);
    else if (auto* rowTemplate = KTCast<KTQualifierEditorRowTemplate>(_object))
        rowTemplate->setObjectsAssociation(nullptr);
}
