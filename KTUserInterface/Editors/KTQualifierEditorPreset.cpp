// The find editor's presets: their groups, their qualifier and their copies.
#include "KTUserInterface/Editors/KTQualifierEditorPreset.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTHighLevelQualifier.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Model/KTQualifierOperator.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTUserInterface/Editors/KTQualifierEditor.h"
#include "KTUserInterface/Editors/KTQualifierEditorRowCtrl.h"

#include <cstring>

// Holds one search as a list of group qualifiers, one of them selected, and joins them into a
// single qualifier on request. adjustPresetFromInputController rewrites the selected group from
// the editor's rows, and getQualifier then folds all the groups from left to right. The result
// view's geometry is kept beside them and applied again by adjustResultOutputFromPreset. Copies
// are made by archiving and unarchiving, so they carry what setUpClassDescription registers.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTQualifierEditorPreset, KTObject, KTQualifierEditorPreset::setUpClassDescription)

void KTQualifierEditorPreset::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditorPreset, _proxyGroups, "KTGroupQualifier", true);
    // The selected group is one of the listed ones: archived as a reference.
    KT_RELATIONSHIP_MEMBER(d, KTQualifierEditorPreset, _selectedProxyGroup, "KTGroupQualifier", false)->setSourceOwnsDestination(false);
    KT_ATTRIBUTE_MEMBER(d, KTQualifierEditorPreset, _outputPreferences);
    KT_ATTRIBUTE_MEMBER(d, KTQualifierEditorPreset, _autoSearch);
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTQualifierEditorPreset, _title), "_title");
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTQualifierEditorPreset, _identifier), "_identifier");
}

void KTQualifierEditorPreset::initObject()
{
    KTObject::initObject();
    // The list is made here and from then on refilled rather than replaced by the setters; the
    // other methods use it without a null test.
    _proxyGroups = KTNewObject<KTList>();
}

void KTQualifierEditorPreset::releaseObjects()
{
    KTReleaseAndClear(_proxyGroups);
    KTReleaseAndClear(_selectedProxyGroup);
    KTReleaseAndClear(_outputPreferences);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_identifier);
    KTObject::releaseObjects();
}

KTString* KTQualifierEditorPreset::getObjectDescription()
{
    KTString* groups = _proxyGroups ? _proxyGroups->getObjectDescription() : KTSTR("(null)");
    return KTString::createWithFormat("%s %s", KTObject::getObjectDescription()->getCString(), groups->getCString());
}

KTString* KTQualifierEditorPreset::createIdentifier()
{
    // The application makes the process information at start-up; code that
    // runs without one (tools, tests) gets it made here.
    KTProcessInfo* info = KTProcessInfo::processInfo();
    return (info ? info : KTProcessInfo::createWithArgs(0, nullptr))->getGloballyUniqueString();
}

void KTQualifierEditorPreset::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    // A stored identifier is kept, so a preset can still be found by it after loading, and a copy
    // made through createCopyOfObject has the same identifier as its source. Only a preset
    // archived without one gets a new one here.
    if (!_identifier)
        setIdentifier(createIdentifier());
}

intptr_t KTQualifierEditorPreset::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (!std::strcmp(selector, "initWithData")) {
        initWithData(KTGetTypedArgument<KTData*>("KTData*", 1, arguments));
        return 0;
    }
    return KTObject::invokeMethodWithArguments(selector, arguments);
}

void KTQualifierEditorPreset::initWithData(KTData*) { KTLog("KTQualifierEditorPreset::initWithData"); }

void KTQualifierEditorPreset::setTitle(KTString* title) { KTAssign(_title, title); }
void KTQualifierEditorPreset::setIdentifier(KTString* identifier) { KTAssign(_identifier, identifier); }
void KTQualifierEditorPreset::setOutputPreferences(KTObject* preferences) { KTAssign(_outputPreferences, preferences); }

void KTQualifierEditorPreset::setProxyGroups(KTList* groups)
{
    // Passing the preset's own list must stop here: the code below would empty it before reading
    // from it.
    if (groups == _proxyGroups)
        return;
    // The old groups may hold the last reference to the incoming list, so it is retained before
    // they are removed.
    KTRef<KTList> keep = KTRef<KTList>::retain(groups);
    _proxyGroups->removeAllObjects();
    if (groups)
        _proxyGroups->addObjectsFromList(groups);
    // A selection outside the new list is dropped; getSelectedProxyGroup then falls back to the
    // first group.
    if (_selectedProxyGroup && !_proxyGroups->containsObjectIdenticalTo(_selectedProxyGroup))
        KTReleaseAndClear(_selectedProxyGroup);
}

void KTQualifierEditorPreset::addProxyGroup(KTGroupQualifier* group)
{
    // Compared by identity, not equality: two tabs with the same criteria are separate groups and
    // both must stay.
    if (group && !_proxyGroups->containsObjectIdenticalTo(group))
        _proxyGroups->addObject(group);
}

void KTQualifierEditorPreset::removeProxyGroup(KTGroupQualifier* group)
{
    if (!group || !_proxyGroups->containsObjectIdenticalTo(group))
        return;
    // The list may hold the last reference, and the group is still needed for the comparison after
    // its removal.
    KTRef<KTGroupQualifier> keep = KTRef<KTGroupQualifier>::retain(group);
    _proxyGroups->removeObjectIdenticalTo(group);
    // Selection moves to the first remaining group, not to a neighbour: removing the selected C
    // from A, B, C selects A. Removing the last group leaves no selection.
    if (group == _selectedProxyGroup)
        setSelectedProxyGroup(_proxyGroups->getCount() > 0 ? static_cast<KTGroupQualifier*>(_proxyGroups->getObjectAtIndex(0)) : nullptr);
}

KTGroupQualifier* KTQualifierEditorPreset::getProxyGroupAtIndex(int index)
{
    return index >= 0 && index < _proxyGroups->getCount() ? static_cast<KTGroupQualifier*>(_proxyGroups->getObjectAtIndex(index)) : nullptr;
}

int KTQualifierEditorPreset::getIndexOfProxyGroup(KTGroupQualifier* group) { return _proxyGroups->getIndexOfObjectIdenticalTo(group); }

// Membership in _proxyGroups is not checked here, although the class description treats the
// selected group as one of the listed ones.
void KTQualifierEditorPreset::setSelectedProxyGroup(KTGroupQualifier* group) { KTAssign(_selectedProxyGroup, group); }

// Not a plain getter: without a selection it selects the first group and keeps that choice. The
// result is null only when there is no selection and the list is empty.
KTGroupQualifier* KTQualifierEditorPreset::getSelectedProxyGroup()
{
    if (!_selectedProxyGroup && _proxyGroups->getCount() > 0)
        setSelectedProxyGroup(static_cast<KTGroupQualifier*>(_proxyGroups->getObjectAtIndex(0)));
    return _selectedProxyGroup;
}

// Each group's join operator connects it to everything before it, with no precedence between
// operators. Groups A, B (or), C (and) give (A or B) and C. Empty groups are skipped, and the
// operator of the first non-empty group goes unused: with A empty the result is B and C. A single
// non-empty group is returned unwrapped, and null means that there are no criteria.
KTQualifier* KTQualifierEditorPreset::getQualifier()
{
    KTQualifier* folded = nullptr;
    for (int i = 0; i < _proxyGroups->getCount(); i++) {
        auto* group = static_cast<KTGroupQualifier*>(_proxyGroups->getObjectAtIndex(i));
        KTQualifier* q = group->getPrimitiveQualifier();
        if (!q || q->isEmpty())
            continue;
        folded = folded ? KTListQualifier::createWithQualifierList(KTList::createWithObjects(folded, q, nullptr), group->getGroupJoinOperator())
                        : q;
    }
    return folded;
}

// Copies a whole object graph by an archive round trip, so changes to the copy's groups do not
// reach the source. Returns null for a null object or when archiving yields no data; callers have
// to test for it.
KTObject* KTQualifierEditorPreset::createCopyOfObject(KTObject* object)
{
    if (!object)
        return nullptr;
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    KTData* data = archiver->getDataForRootObject(object);
    if (!data)
        return nullptr;
    KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
    return unarchiver->getRootObjectForData(data);
}

void KTQualifierEditorPreset::adjustPresetFromInputController(KTQualifierEditor* editor)
{
    // Posted before the rows are read, so whatever observers write into the rows in response is
    // included in the copies below.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDocumentWillSaveNotification"), editor, KTDictionary::create(), 3);
    KTGroupQualifier* group = getSelectedProxyGroup();
    if (!group || !editor)
        return;
    // The selected group is emptied and refilled in row order; the other groups are left alone.
    group->removeQualifiersFromList(group->getQualifiers());
    KTList* rows = editor->getActiveControllers();
    for (int i = 0; rows && i < rows->getCount(); i++) {
        auto* row = static_cast<KTQualifierEditorRowCtrl*>(rows->getObjectAtIndex(i));
        // The group gets a copy, so later edits in the row stay out of the preset until this
        // method runs again. A row without a qualifier, or one that cannot be copied, adds
        // nothing, so the group may end up with fewer entries than there are rows.
        auto* copy = KTCast<KTQualifier>(createCopyOfObject(row->getQualifierProxy()));
        // The group drops an equal qualifier; every row keeps its place here.
        if (copy)
            group->getQualifiers()->addObject(copy);
    }
}

void KTQualifierEditorPreset::adjustPresetFromResultOutput(KTQualifierEditor* editor)
{
    // Without a result view, the geometry stored earlier is kept.
    if (KTView* output = editor ? editor->getResultOutput() : nullptr)
        setOutputPreferences(output->getGeometryDescription());
}

void KTQualifierEditorPreset::adjustResultOutputFromPreset(KTQualifierEditor* editor)
{
    KTView* output = editor ? editor->getResultOutput() : nullptr;
    // A preset that never stored a geometry leaves the result view as it is.
    if (output && _outputPreferences)
        output->setGeometryWithDescription(_outputPreferences);
}
