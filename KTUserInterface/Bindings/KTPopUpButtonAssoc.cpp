// The pop-up button associations: titles, objects or an index chosen with a
// pop-up, and the variant for lists hanging off the selected object.
#include "KTUserInterface/Bindings/KTPopUpButtonAssoc.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTAssociationHooks.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <string>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTPopUpButtonAssoc, KTAssociation, KTPopUpButtonAssoc::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTPopUpButtonSelectionAssoc, KTPopUpButtonAssoc, KTPopUpButtonSelectionAssoc::setUpClassDescription)

namespace {

bool isChoiceAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    return name && name->isEqualToCString("popUpButtonChanged");
}

const char* describe(KTObject* object)
{
    KTString* description = object ? object->getObjectDescription() : nullptr;
    return description ? description->getCString() : "";
}

// Clears the flag however the update ends.
struct UpdatingScope {
    explicit UpdatingScope(bool& flag) : flag(flag) { flag = true; }
    ~UpdatingScope() { flag = false; }
    bool& flag;
};

} // namespace

//==============================================================================
// KTPopUpButtonAssoc

void KTPopUpButtonAssoc::setUpClassDescription(KTClassDescription* d) { d->addActionName(KTSTR("popUpButtonChanged")); }

void KTPopUpButtonAssoc::releaseObjects()
{
    KTReleaseAndClear(_itemObjects);
    KTAssociation::releaseObjects();
}

KTString* KTPopUpButtonAssoc::getName() { return KTSTR("PopUpButton"); }

bool KTPopUpButtonAssoc::isValidForObject(KTObject* object) { return object && object->isKindOfClassWithName(KTSTR("KTPopUpButton")); }

KTList* KTPopUpButtonAssoc::getAspects() { return KTList::createWithObjects(KTSTR("value"), KTSTR("objects"), KTSTR("titles"), nullptr); }

KTList* KTPopUpButtonAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR("A"), KTSTR("A"), KTSTR("A"), nullptr); }

bool KTPopUpButtonAssoc::isNullAllowed() { return true; }

KTString* KTPopUpButtonAssoc::getTitleForNullValue() { return KTSTR(" "); }

KTPopUpButton* KTPopUpButtonAssoc::getPopUpButton() const { return KTCast<KTPopUpButton>(_object); }

void KTPopUpButtonAssoc::setItemObjects(KTList* objects) { KTAssign(_itemObjects, objects); }

void KTPopUpButtonAssoc::establishConnection()
{
    KTInstallActionHooks(getPopUpButton(), this, KTSTR("popUpButtonChanged"));
    KTAssociation::establishConnection();
}

void KTPopUpButtonAssoc::breakConnection()
{
    KTAssociation::breakConnection();
    KTRemoveActionHooks(getPopUpButton(), this);
}

void KTPopUpButtonAssoc::subjectChanged()
{
    KTPopUpButton* popUp = getPopUpButton();
    if (_isUpdating || !popUp)
        return;
    UpdatingScope updating(_isUpdating);
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    KTRef<KTPopUpButton> keepPopUp = KTRef<KTPopUpButton>::retain(popUp);

    KTDisplayGroup* titlesGroup = getDisplayGroupForAspect(KTSTR("titles"));
    KTString* readingAspect = titlesGroup ? KTSTR("titles") : KTSTR("value");
    KTDisplayGroup* readingGroup = getDisplayGroupForAspect(readingAspect);
    if (!readingGroup) {
        popUp->setEnabled(false);
        return;
    }
    KTString* key = getDisplayGroupKeyForAspect(readingAspect);
    KTClassDescription* description = readingGroup->getObjectClassDescription();
    KTList* selection = readingGroup->getSelectedObjects();
    bool enabled = selection && selection->getCount() >= 1;

    if (description && key) {
        const bool valueBound = getDisplayGroupForAspect(KTSTR("value")) != nullptr;
        KTDisplayGroup* objectsGroup = getDisplayGroupForAspect(KTSTR("objects"));
        if (!valueBound || objectsGroup) {
            if (titlesGroup) {
                KTObject* title = readingGroup->getValueOfObjectForKey(readingGroup->getSelectedObject(), key);
                if (title)
                    popUp->setStringValue(KTGetItemTitleForValue(title));
                enabled = enabled && isAllowedToEditValueForAspect(KTSTR("titles"));
            } else if (objectsGroup) {
                rebuildObjectItems(enabled);
            }
        } else {
            auto* number = KTCast<KTNumber>(readingGroup->getValueForKeyAtSelectedIndex(key));
            if (number)
                popUp->setIntValue(number->getIntValue());
            enabled = enabled && isAllowedToEditValueForAspect(KTSTR("value"));
        }
    }
    popUp->setEnabled(enabled);
}

void KTPopUpButtonAssoc::rebuildObjectItems(bool& enabled)
{
    KTPopUpButton* popUp = getPopUpButton();
    const bool blank = isNullAllowed();
    popUp->removeAllItems();
    // Removing items keeps the index: nothing stays selected unless the
    // model's value is found again below.
    popUp->setIntValue(-1);
    if (blank)
        popUp->addItemWithTitle(getTitleForNullValue());
    setItemObjects(nullptr);
    if (enabled)
        enabled = isAllowedToEditValueForAspect(KTSTR("value"));

    KTDisplayGroup* objectsGroup = getDisplayGroupForAspect(KTSTR("objects"));
    KTString* objectsKey = getDisplayGroupKeyForAspect(KTSTR("objects"));
    KTClassDescription* objectsDescription = objectsGroup->getObjectClassDescription();
    if (!objectsKey || !objectsDescription)
        return;
    KTList* list = nullptr;
    KTString* titleKey = nullptr;
    if (KTString* relationshipPath = objectsDescription->getKeyPathIncludingFirstRelationship(objectsKey, true)) {
        list = KTCast<KTList>(objectsGroup->getValueForKeyAtSelectedIndex(relationshipPath));
        if (!list)
            return;
        if (relationshipPath->isEqualTo(objectsKey)) {
            KTLog("KTPopUpButtonAssoc::objects: no title in key path");
            return;
        }
        titleKey = objectsKey->getSubstringFromIndex(relationshipPath->getLength() + 1);
    } else {
        list = objectsGroup->getDisplayedObjects();
        if (!list)
            return;
        titleKey = objectsKey;
    }

    KTDisplayGroup* valueGroup = getDisplayGroupForAspect(KTSTR("value"));
    KTString* valueKey = getDisplayGroupKeyForAspect(KTSTR("value"));
    KTObject* selectedValue = valueGroup && valueKey ? valueGroup->getValueForKeyAtSelectedIndex(valueKey) : nullptr;
    KTRef<KTObject> keepValue = KTRef<KTObject>::retain(selectedValue);
    setItemObjects(KTList::createWithList(list));

    const int offset = blank ? 1 : 0;
    const int count = _itemObjects->getCount();
    for (int i = 0; i < count; ++i) {
        KTObject* object = _itemObjects->getObjectAtIndex(i);
        popUp->addItemWithTitle(KTGetItemTitleForValue(valueGroup ? valueGroup->getValueOfObjectForKey(object, titleKey) : nullptr));
        if (object == selectedValue)
            popUp->setIntValue(i + offset);
    }
    if (!selectedValue)
        popUp->setIntValue(blank ? 0 : -1);
    else if (!_itemObjects->containsObjectIdenticalTo(selectedValue))
        logValueNotListed(selectedValue, _itemObjects);
}

void KTPopUpButtonAssoc::logValueNotListed(KTObject* value, KTList* list)
{
    KTLog("KTPopUpButtonAssoc: Object %s not in list of available objects %s.", describe(value), describe(list));
    KTEditingContext* context = KTEditingContext::getEditingContextForObject(value);
    if (!context)
        KTLog("Object %s not registered within an editing context", describe(value));
    else if (list->getCount() > 0 && KTEditingContext::getEditingContextForObject(list->getObjectAtIndex(0)) != context)
        KTLog("Objects belong to different editing contexts.");
}

void KTPopUpButtonAssoc::handleAction(KTAction* action)
{
    KTPopUpButton* popUp = getPopUpButton();
    if (!popUp || !isChoiceAction(action)) {
        KTAssociation::handleAction(action);
        return;
    }
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    if (KTRootView* root = popUp->getRootView())
        root->resetFirstResponder();
    const int index = popUp->getSelectedIndex();
    if (getDisplayGroupForAspect(KTSTR("objects"))) {
        const int position = isNullAllowed() ? index - 1 : index;
        KTObject* chosen = nullptr;
        if (position >= 0) {
            // Items added to the pop-up since the last rebuild stand for nothing.
            if (!_itemObjects || position >= _itemObjects->getCount())
                return;
            chosen = _itemObjects->getObjectAtIndex(position);
        }
        setValueForAspect(chosen, KTSTR("value"));
    } else if (getDisplayGroupForAspect(KTSTR("titles"))) {
        setValueForAspect(popUp->getStringValue(), KTSTR("titles"));
    } else {
        setValueForAspect(KTNumber::createWithIntValue(index), KTSTR("value"));
    }
}

//==============================================================================
// KTPopUpButtonSelectionAssoc

void KTPopUpButtonSelectionAssoc::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTPopUpButtonSelectionAssoc, _shouldLoadItemsOnSubjectChanged);
}

void KTPopUpButtonSelectionAssoc::initObject()
{
    KTPopUpButtonAssoc::initObject();
    _shouldLoadItemsOnSubjectChanged = true;
    if (KTPopUpButton* popUp = getPopUpButton())
        popUp->removeAllItems();
}

void KTPopUpButtonSelectionAssoc::releaseObjects()
{
    KTReleaseAndClear(_objectsKey);
    KTReleaseAndClear(_titleKey);
    KTPopUpButtonAssoc::releaseObjects();
}

KTString* KTPopUpButtonSelectionAssoc::getName() { return KTSTR("Selection"); }

KTList* KTPopUpButtonSelectionAssoc::getAspects() { return KTList::createWithObjects(KTSTR("value"), KTSTR("objects"), nullptr); }

KTList* KTPopUpButtonSelectionAssoc::getAspectSignatures() { return KTList::createWithObjects(KTSTR("A"), KTSTR("A"), nullptr); }

void KTPopUpButtonSelectionAssoc::establishConnection()
{
    KTPopUpButtonAssoc::establishConnection();
    if (KTPopUpButton* popUp = getPopUpButton()) {
        popUp->removeAllItems();
        popUp->setTitle(KTSTR(""));
        setItemObjects(nullptr);
    }
}

void KTPopUpButtonSelectionAssoc::breakConnection() { KTPopUpButtonAssoc::breakConnection(); }

void KTPopUpButtonSelectionAssoc::setObjectsKey(KTString* key) { KTAssign(_objectsKey, key); }

void KTPopUpButtonSelectionAssoc::setTitleKey(KTString* key) { KTAssign(_titleKey, key); }

void KTPopUpButtonSelectionAssoc::setShouldLoadItemsOnSubjectChanged(bool flag) { _shouldLoadItemsOnSubjectChanged = flag; }

KTList* KTPopUpButtonSelectionAssoc::getObjects()
{
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("objects"));
    if (!group)
        return nullptr;
    if (_objectsKey)
        return KTCast<KTList>(group->getValueOfObjectForKey(group->getSelectedObject(), _objectsKey));
    return group->getDisplayedObjects();
}

void KTPopUpButtonSelectionAssoc::establishKeys()
{
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("objects"));
    KTString* keyPath = getDisplayGroupKeyForAspect(KTSTR("objects"));
    if (!group || !keyPath)
        return;
    KTList* components = keyPath->getComponentsSeparatedByString(KTSTR("."), false);
    const int count = components ? components->getCount() : 0;
    std::string prefix;
    for (int i = 0; i + 1 < count; ++i) {
        if (i > 0)
            prefix += '.';
        prefix += static_cast<KTString*>(components->getObjectAtIndex(i))->getCString();
        KTString* path = KTString::createWithCString(prefix.c_str());
        if (KTCast<KTList>(group->getValueForKeyAtSelectedIndex(path))) {
            KTList* rest = KTList::createWithObjects(nullptr);
            for (int j = i + 1; j < count; ++j)
                rest->addObject(components->getObjectAtIndex(j));
            setObjectsKey(path);
            setTitleKey(KTString::createWithComponentsJoinedByString(rest, KTSTR(".")));
            return;
        }
    }
    setTitleKey(keyPath);
    setObjectsKey(nullptr);
}

void KTPopUpButtonSelectionAssoc::loadItems()
{
    if (!_titleKey)
        establishKeys();
    KTPopUpButton* popUp = getPopUpButton();
    if (!popUp || !getDisplayGroupKeyForAspect(KTSTR("objects")))
        return;
    popUp->removeAllItems();
    KTList* objects = getObjects();
    if (!objects)
        return;
    KTRef<KTList> keep = KTRef<KTList>::retain(objects);
    for (int i = 0; i < objects->getCount(); ++i)
        popUp->addItemWithTitle(KTGetItemTitleForValue(_titleKey ? objects->getObjectAtIndex(i)->getValueForKeyPath(_titleKey) : nullptr));
    _itemsLoaded = true;
}

void KTPopUpButtonSelectionAssoc::subjectChanged()
{
    KTPopUpButton* popUp = getPopUpButton();
    if (!popUp)
        return;
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    if (!_titleKey || _shouldLoadItemsOnSubjectChanged)
        establishKeys();
    if (!_itemsLoaded || _shouldLoadItemsOnSubjectChanged) {
        popUp->removeAllItems();
        popUp->setTitle(KTSTR(""));
        setItemObjects(nullptr);
        loadItems();
    }
    if (!getDisplayGroupForAspect(KTSTR("objects")))
        return;
    KTList* objects = getObjects();
    if (!objects)
        return;
    if (KTObject* value = getValueForAspect(KTSTR("value"))) {
        int index = objects->getIndexOfObjectIdenticalTo(value);
        if (index < 0)
            index = objects->getIndexOfObject(value);
        popUp->setSelectedIndex(index);
    }
}

void KTPopUpButtonSelectionAssoc::handleAction(KTAction* action)
{
    if (!getDisplayGroupForAspect(KTSTR("value")))
        return;
    KTPopUpButton* popUp = getPopUpButton();
    KTList* objects = popUp && isChoiceAction(action) ? getObjects() : nullptr;
    if (!objects) {
        KTPopUpButtonAssoc::handleAction(action);
        return;
    }
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    // With items loaded once, the list may have changed since: an index
    // beyond it stands for nothing.
    const int index = popUp->getSelectedIndex();
    if (index >= 0 && index < objects->getCount())
        setValueForAspect(objects->getObjectAtIndex(index), KTSTR("value"));
}
