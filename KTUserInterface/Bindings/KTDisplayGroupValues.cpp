// The display group's work on its objects: values by key path, validation,
// permissions, model methods performed by name, adding, removing and
// reordering, navigation, the group's actions and in-place editing.
#include "KTUserInterface/Bindings/KTDisplayGroup.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Bindings/KTMasterDetailAssoc.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTView.h"

#include <algorithm>

namespace {

// keyPath split at its last ".": the key, and the path before it (nil when
// there is none).
struct SplitKeyPath {
    KTString* path;
    KTString* key;
};

// Splits "customer.address.city" into path "customer.address" and key "city". A plain "city" comes
// back unchanged with a nil path, so callers can test path alone to know whether they must first
// walk to another object.
SplitKeyPath splitAtLastDot(KTString* keyPath)
{
    if (keyPath->getIndexOfChar('.') < 0)
        return {nullptr, keyPath};
    // The components are copied into a list of our own because its last entry is removed below.
    // The key has to be taken before that removal, and joining what remains gives the path.
    KTList* keys = KTList::createWithList(keyPath->getComponentsSeparatedByString(KTSTR(".")));
    KTAssert(keys->getCount());
    auto* key = static_cast<KTString*>(keys->getLastObject());
    keys->removeLastObject();
    return {KTString::createWithComponentsJoinedByString(keys, KTSTR(".")), key};
}

} // namespace

//==============================================================================
// Reading values

KTObject* KTDisplayGroup::getValueOfObjectForKey(KTObject* object, KTString* keyPath)
{
    // Passing no keys skips the attribute loading hint; only reads by position hand over the
    // group's recommended keys.
    return getValueOfObjectForKey(object, keyPath, nullptr);
}

// Reads in three steps: the delegate's answer, then the loading hint for a placeholder, then the
// object's own value. A nil answer from the delegate means "no replacement", so a delegate cannot
// use this call to force an empty value. For a nil object the delegate is not asked at all.
KTObject* KTDisplayGroup::getValueOfObjectForKey(KTObject* object, KTString* keyPath, KTList* keys)
{
    if (!object)
        return nullptr;
    KTString* string = keyPath;
    KTAssert(string);
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        if (KTObject* value = delegate->displayGroupWillGetValueForKey(this, object, keyPath))
            return value;
    if (keys && keys->getCount() > 0) {
        // A placeholder about to be loaded learns which attributes to load
        // together. Keys served only by accessors have no direct value.
        KTObject* direct = nullptr;
        KTCatchException([&] { direct = object->_getValueForKeyPathDirectly(keyPath); });
        // The hint must reach the placeholder before the ordinary read at the end of the method,
        // which may be what loads it. Both tests are needed: an object that is already loaded has
        // no use for the keys, and a class without the method cannot take them.
        if (direct && direct->isFault() && direct->respondsToSelector("setRecommendedKeysForAttributeFaulting"))
            KTMethodInvocation::createWithParameters(direct, "setRecommendedKeysForAttributeFaulting", "v@", keys)->invoke();
    }
    return object->getValueForKeyPath(keyPath);
}

KTObject* KTDisplayGroup::getValueForKeyAtIndex(KTString* keyPath, int position)
{
    // A due fetch can replace the displayed objects, so it runs before the position is checked.
    // Checking first would test the position against a list that is about to go.
    fetchIfNeeded();
    if (!isValidPosition(position))
        return nullptr;
    return getValueOfObjectForKey(_displayedObjects->getObjectAtIndex(position), keyPath, _recommendedKeysForAttributeFaulting);
}

KTObject* KTDisplayGroup::getValueForKeyAtSelectedIndex(KTString* keyPath)
{
    // The position is -1 without a selection, with several selected objects, or when the selected
    // object is not displayed. The caller gets nil in each case and cannot tell them apart from a
    // value that is nil.
    const int position = singleSelectedPosition();
    if (position < 0)
        return nullptr;
    return getValueForKeyAtIndex(keyPath, position);
}

KTObject* KTDisplayGroup::getValueForKeyAtMultipleSelection(KTString* keyPath)
{
    // With an empty selection the result is nil and the delegate is not asked.
    if (!_selectedObjects || _selectedObjects->getCount() == 0)
        return nullptr;
    // Collects the values that are not nil, for the delegate. The list can therefore be shorter
    // than the selection, and its indexes need not match those of the selected objects.
    KTList* values = KTList::createWithObjects(nullptr);
    KTObject* common = nullptr;
    bool isCommon = true;
    // The loop runs over a copy because reading can start a fetch or call the delegate, and either
    // may change the selection while it is being walked.
    KTRef<KTList> selection = KTRef<KTList>::adopt(KTNewObject<KTList>());
    selection->addObjectsFromList(_selectedObjects);
    for (int i = 0; i < selection->getCount(); ++i) {
        const int position = positionOfObject(selection->getObjectAtIndex(i));
        fetchIfNeeded();
        // A selected object that is not displayed counts as having a nil value, which is enough to
        // end the common value for the whole selection.
        KTObject* value = isValidPosition(position) ? getValueForKeyAtIndex(keyPath, position) : nullptr;
        if (value)
            values->addObject(value);
        // The first value is the candidate and each later one must equal it. "red", "red", "red"
        // gives "red"; "red", "red", nil gives nil, though the values list still holds two
        // entries. A difference is final: once isCommon is false, later matches do not restore it.
        if (i == 0)
            common = value;
        else if (isCommon && (!value || !common || !value->isEqualTo(common)))
            isCommon = false;
    }
    if (!isCommon)
        common = nullptr;
    // When there is a delegate, its answer is the result even if it is nil. It is also asked when
    // just one object is selected.
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        return delegate->displayGroupWillReturnValueForMultipleSelection(this, _selectedObjects, keyPath, values, common);
    return common;
}

//==============================================================================
// Writing values

void KTDisplayGroup::takeValueForObjectForKey(KTObject* value, KTObject* object, KTString* keyPath)
{
    KTAssert(object);
    KTString* string = keyPath;
    KTAssert(string);
    // The write, the refresh and the delegate calls can all drop references to the object, which
    // is still needed below for the delegate and the notification.
    KTRef<KTObject> keepObject = KTRef<KTObject>::retain(object);
    const SplitKeyPath split = splitAtLastDot(keyPath);
    KTDisplayGroupDelegate* delegate = getDelegate();
    // When the delegate writes the value itself, the comparison with the current value is skipped
    // too. The refresh and the announcements below then run even if the value is the same as
    // before.
    if (!(delegate && delegate->displayGroupWillTakeValueForKey(this, object, keyPath, value))) {
        // For "customer.name" the object written to is the customer, not the row's object. If the
        // path leads to nil, there is nothing to write to.
        KTObject* target = split.path ? object->getValueForKeyPath(split.path) : object;
        if (target) {
            KTObject* current = target->getValueForKey(split.key);
            // Leaves the whole method, not just the write, so committing an unchanged field causes
            // no refresh and does not mark the target as edited. Two nil values count as equal;
            // nil against a value does not.
            if ((current && value && value->isEqualTo(current)) || (!current && !value))
                return;
            // The context is told before the value changes, while the target still holds its old
            // state. It is told about the target, the object that really changes, and not about
            // the row's object.
            if (KTEditingContext* context = getEditingContext())
                context->willEditObject(target);
            target->setValueForKey(value, split.key);
        }
    }
    // This tests the group's own context, not getEditingContext(), which falls back to the current
    // one. A group that merely falls back still refreshes its associations here; one with a
    // context of its own does not.
    if (!_editingContext)
        updateAssociationsForKey(keyPath);
    // The delegate is read again because the write and the refresh ran other code that may have
    // replaced it since the first read.
    if ((delegate = getDelegate()))
        delegate->displayGroupDidTakeValueForKey(this, object, keyPath, value);
    if (_shouldPostDidSetValueNotification) {
        // The new value is not part of the info; a receiver reads it through the object and the
        // key path.
        KTDictionary* info = KTDictionary::createWithObjectsAndKeys(this, KTSTR("displayGroup"), object, KTSTR("object"), keyPath,
            KTSTR("keyPath"), nullptr);
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTDisplayGroupDidSetValueForKeyNotification"), this, info,
            KTPostNow);
    }
}

void KTDisplayGroup::takeValueForKeyAtIndex(KTObject* value, KTString* keyPath, int position)
{
    // Fetches first, so that the position is checked against the list the write will use.
    fetchIfNeeded();
    if (isValidPosition(position))
        takeValueForObjectForKey(value, _displayedObjects->getObjectAtIndex(position), keyPath);
}

void KTDisplayGroup::takeValueForKeyAtSelectedIndex(KTObject* value, KTString* keyPath)
{
    // Without exactly one displayed selected object the value is dropped silently, and the
    // delegate is not asked.
    const int position = singleSelectedPosition();
    if (position < 0)
        return;
    takeValueForKeyAtIndex(value, keyPath, position);
}

void KTDisplayGroup::takeValueForKeyAtMultipleSelection(KTObject* value, KTString* keyPath)
{
    if (!_selectedObjects)
        return;
    // Each write refreshes, and a refresh may change the selection.
    KTRef<KTList> selection = KTRef<KTList>::adopt(KTNewObject<KTList>());
    selection->addObjectsFromList(_selectedObjects);
    for (int i = 0; i < selection->getCount(); ++i) {
        // The position is looked up anew for each object because an earlier write may have
        // reordered or refiltered the rows. An object that is no longer displayed gives -1 and is
        // left unwritten.
        const int position = positionOfObject(selection->getObjectAtIndex(i));
        fetchIfNeeded();
        takeValueForKeyAtIndex(value, keyPath, position);
    }
}

void KTDisplayGroup::willEditObject(KTObject* object)
{
    if (KTEditingContext* context = getEditingContext())
        context->willEditObject(object);
}

KTString* KTDisplayGroup::getColorIdentifierOfObjectForKey(KTObject* object, KTString* key, int colorContext)
{
    // The delegate is asked even when the object is nil, so it can colour a value that has no
    // object behind it.
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        if (KTString* identifier = delegate->displayGroupWillGetColorIdentifierForKey(this, object, key, colorContext))
            return identifier;
    if (!object || !object->respondsToSelector("getColorIdentifierForKey"))
        return nullptr;
    // The argument signature starts with the result, so a nil object pointer takes its place
    // before the two real arguments, key and colorContext.
    KTMethodInvocation* call = KTMethodInvocation::createWithParameters(object, "getColorIdentifierForKey", "@@i", (KTObject*)nullptr, key,
        colorContext);
    // invoke() returns the result as a plain number, which is turned back into an object pointer.
    // The checked cast then gives nil for an answer that is not a string.
    return KTCast<KTString>(reinterpret_cast<KTObject*>(call->invoke()));
}

KTString* KTDisplayGroup::getColorIdentifierForKeyAtIndex(KTString* key, int position, int colorContext)
{
    fetchIfNeeded();
    if (!isValidPosition(position))
        return nullptr;
    return getColorIdentifierOfObjectForKey(_displayedObjects->getObjectAtIndex(position), key, colorContext);
}

//==============================================================================
// Validation

bool KTDisplayGroup::validateValueForObjectForKey(KTObject* value, KTObject* object, KTString* key, KTDictionary** errors)
{
    // A refusal by the delegate is final. Its consent is not: the object is still asked afterwards
    // and may refuse the value.
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        if (!delegate->displayGroupWillValidateValueForKey(this, object, key, value, errors))
            return false;
    // Model classes that validate single values answer "validateValueForKey"
    // by name; every other value passes. The record of the result comes first.
    if (!object || !object->respondsToSelector("validateValueForKey"))
        return true;
    return KTMethodInvocation::createWithParameters(object, "validateValueForKey", "b@@^", 0, value, key, errors)->invoke() != 0;
}

bool KTDisplayGroup::validateValueForKeyAtIndex(KTObject* value, KTString* key, int position, KTDictionary** errors)
{
    fetchIfNeeded();
    // A row that is not displayed has nothing to validate against; the list
    // would end the program for it.
    if (!isValidPosition(position))
        return false;
    return validateValueForObjectForKey(value, _displayedObjects->getObjectAtIndex(position), key, errors);
}

bool KTDisplayGroup::validateValueForKeyAtSelectedIndex(KTObject* value, KTString* key, KTDictionary** errors)
{
    // Without a single displayed selection there is no object to object to the value, so it
    // passes. This differs from validateValueForKeyAtIndex, which answers false for a row that
    // does not exist.
    const int position = singleSelectedPosition();
    if (position < 0)
        return true;
    return validateValueForKeyAtIndex(value, key, position, errors);
}

bool KTDisplayGroup::validateObject(KTObject* object, KTDictionary** errors)
{
    // When the delegate refuses, the object is not asked, and errors holds whatever the delegate
    // put there.
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        if (!delegate->displayGroupWillValidateObject(this, object, errors))
            return false;
    // The object must not be nil here. A nil validation result means it is valid, so on success
    // *errors is set to nil and an older error dictionary does not remain with the caller.
    KTDictionary* result = object->getValidationResult();
    if (errors)
        *errors = result;
    return result == nullptr;
}

//==============================================================================
// Permissions

bool KTDisplayGroup::isAllowedToShowValueOfObjectForKey(KTObject* object, KTString* keyPath)
{
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        if (!delegate->isDisplayGroupAllowedToShowValueOfObjectForKey(this, object, keyPath))
            return false;
    // Permissions consult only the context set on this group. Without one, the delegate's consent
    // is enough, even if there is a current context.
    if (!_editingContext)
        return true;
    // The context is asked about the object that owns the last key: for "customer.name" that is
    // the customer with "name". If the path leads to nil, the context is asked with a nil object
    // and makes the decision.
    const SplitKeyPath split = splitAtLastDot(keyPath);
    if (split.path)
        return _editingContext->isAllowedToShowValueOfObjectForKey(object ? object->getValueForKeyPath(split.path) : nullptr, split.key);
    return _editingContext->isAllowedToShowValueOfObjectForKey(object, keyPath);
}

bool KTDisplayGroup::isAllowedToEditValueOfObjectForKey(KTObject* object, KTString* keyPath)
{
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        if (!delegate->isDisplayGroupAllowedToEditValueOfObjectForKey(this, object, keyPath))
            return false;
    if (_editingContext) {
        const SplitKeyPath split = splitAtLastDot(keyPath);
        // Unlike showing, editing is refused outright when the path leads to nil, since there
        // would be no object to take the value.
        KTObject* target = split.path ? (object ? object->getValueForKeyPath(split.path) : nullptr) : object;
        if (!target)
            return false;
        return _editingContext->isAllowedToEditValueOfObjectForKey(target, split.key);
    }
    // Without a context of its own, the group still honours the one the object belongs to. Both
    // the reference and the context it points to can be nil, and then editing is allowed.
    KTEditingContext** slot = object ? object->getEditingContextReference() : nullptr;
    if (slot && *slot)
        return (*slot)->isAllowedToEditValueOfObjectForKey(object, keyPath);
    return true;
}

bool KTDisplayGroup::isAllowedToDeleteObject(KTObject* object)
{
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        if (!delegate->isDisplayGroupAllowedToDeleteObject(this, object))
            return false;
    return !_editingContext || _editingContext->isAllowedToDeleteObject(object);
}

bool KTDisplayGroup::isAllowedToCreateObjectOfClass(KTClassDescription* description)
{
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        if (!delegate->isDisplayGroupAllowedToCreateObjectOfClass(this, description))
            return false;
    return !_editingContext || _editingContext->isAllowedToCreateObjectOfClass(description);
}

bool KTDisplayGroup::isAllowedToMakeObjectPerformSelector(KTObject* object, KTString* selector)
{
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        if (!delegate->isDisplayGroupAllowedToMakeObjectPerformSelector(this, object, selector))
            return false;
    return !_editingContext || _editingContext->isAllowedToMakeObjectPerformSelector(object, selector);
}

bool KTDisplayGroup::isAllowedToShowValueForKeyAtIndex(KTString* keyPath, int position)
{
    fetchIfNeeded();
    // A row outside the displayed objects is not refused; the context and the delegate are asked
    // only about real objects.
    if (!isValidPosition(position))
        return true;
    return isAllowedToShowValueOfObjectForKey(_displayedObjects->getObjectAtIndex(position), keyPath);
}

bool KTDisplayGroup::isAllowedToEditValueForKeyAtIndex(KTString* keyPath, int position)
{
    fetchIfNeeded();
    if (!isValidPosition(position))
        return true;
    return isAllowedToEditValueOfObjectForKey(_displayedObjects->getObjectAtIndex(position), keyPath);
}

bool KTDisplayGroup::isAllowedToDeleteObjectAtIndex(int position)
{
    fetchIfNeeded();
    // An empty list has nothing to delete, so the answer is false. This test must come before the
    // position check below, which answers true for an invalid position.
    if (!_displayedObjects || _displayedObjects->getCount() == 0)
        return false;
    if (!isValidPosition(position))
        return true;
    return isAllowedToDeleteObject(_displayedObjects->getObjectAtIndex(position));
}

bool KTDisplayGroup::isAllowedToShowValueForKeyAtSelectedIndex(KTString* keyPath)
{
    const int position = singleSelectedPosition();
    // The refusal needs exactly one selected object. With none or several the answer is true
    // without asking anyone.
    return position < 0 || isAllowedToShowValueForKeyAtIndex(keyPath, position);
}

bool KTDisplayGroup::isAllowedToEditValueForKeyAtSelectedIndex(KTString* keyPath)
{
    const int position = singleSelectedPosition();
    return position < 0 || isAllowedToEditValueForKeyAtIndex(keyPath, position);
}

bool KTDisplayGroup::isAllowedToDeleteSelectedObjects()
{
    // Deleting needs a selection, and one refused object refuses the whole selection.
    if (!_selectedObjects || _selectedObjects->getCount() == 0)
        return false;
    for (int i = 0; i < _selectedObjects->getCount(); ++i)
        if (!isAllowedToDeleteObjectAtIndex(positionOfObject(_selectedObjects->getObjectAtIndex(i))))
            return false;
    return true;
}

//==============================================================================
// Performing model methods

KTList* KTDisplayGroup::getMakePerformSelectorObjectsAtIndex(KTString* keyPath, int position)
{
    KTList* targets = KTList::createWithObjects(nullptr);
    fetchIfNeeded();
    if (!isValidPosition(position))
        return targets;
    KTObject* object = _displayedObjects->getObjectAtIndex(position);
    targets->addObject(object);
    // The key path counts only if the class description says it ends in a relationship. For an
    // attribute, or in a group without a class description, the row's object stays the single
    // target.
    if (keyPath && _objectClassDescripton && KTCast<KTRelationship>(_objectClassDescripton->getLastProperty(keyPath))) {
        KTObject* related = object->getValueForKeyPath(keyPath);
        // A to-many relationship replaces the row's object: an order with three items gives the
        // three items without the order, and an order without items gives an empty list. A to-one
        // relationship adds to it: "customer" gives the order and its customer. The identity test
        // keeps an object that refers to itself from performing the selector twice.
        if (KTList* list = KTCast<KTList>(related))
            targets->setObjects(list);
        else if (related && !targets->containsObjectIdenticalTo(related))
            targets->addObject(related);
    }
    return targets;
}

void KTDisplayGroup::makeObjectPerformSelector(KTObject* object, KTString* selector)
{
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        if (delegate->displayGroupWillMakeObjectPerformSelector(this, object, selector))
            return;
    // The "v" signature stands for a method without arguments or result, so only such methods can
    // be named here.
    KTMethodInvocation::createWithParameters(object, selector->getCString(), "v")->invoke();
}

void KTDisplayGroup::makeObjectPerformSelectorAtIndex(KTString* selector, KTString* keyPath, int position)
{
    // The list is retained because the performed methods can run arbitrary model code before the
    // loop is done with it.
    KTRef<KTList> targets = KTRef<KTList>::retain(getMakePerformSelectorObjectsAtIndex(keyPath, position));
    for (int i = 0; i < targets->getCount(); ++i)
        makeObjectPerformSelector(targets->getObjectAtIndex(i), selector);
}

void KTDisplayGroup::makeObjectPerformSelectorAtSelectedIndex(KTString* selector, KTString* keyPath)
{
    const int position = singleSelectedPosition();
    if (position >= 0)
        makeObjectPerformSelectorAtIndex(selector, keyPath, position);
}

void KTDisplayGroup::makeObjectPerformSelectorAtMultipleSelection(KTString* selector, KTString* keyPath)
{
    if (!_selectedObjects)
        return;
    // A performed method may change the selection, so the loop works on a copy. Each position is
    // looked up only when its turn comes, since earlier calls can also change the displayed rows.
    KTRef<KTList> selection = KTRef<KTList>::adopt(KTNewObject<KTList>());
    selection->addObjectsFromList(_selectedObjects);
    for (int i = 0; i < selection->getCount(); ++i)
        makeObjectPerformSelectorAtIndex(selector, keyPath, positionOfObject(selection->getObjectAtIndex(i)));
}

bool KTDisplayGroup::isAllowedToMakeObjectPerformSelectorAtIndex(KTString* selector, KTString* keyPath, int position)
{
    // Asks about the same targets that makeObjectPerformSelectorAtIndex would use, so the two
    // agree on what is affected. An empty target list, as for an invalid position, gives true.
    KTList* targets = getMakePerformSelectorObjectsAtIndex(keyPath, position);
    for (int i = 0; i < targets->getCount(); ++i)
        if (!isAllowedToMakeObjectPerformSelector(targets->getObjectAtIndex(i), selector))
            return false;
    return true;
}

bool KTDisplayGroup::isAllowedToMakeObjectPerformSelectorAtSelectedIndex(KTString* selector, KTString* keyPath)
{
    const int position = singleSelectedPosition();
    // Without a single displayed selection the answer is false, unlike the show and edit checks,
    // which then answer true.
    return position >= 0 && isAllowedToMakeObjectPerformSelectorAtIndex(selector, keyPath, position);
}

bool KTDisplayGroup::isAllowedToMakeObjectPerformSelectorAtMultipleSelection(KTString* selector, KTString* keyPath)
{
    // An empty selection gives false; otherwise every target of every selected object has to be
    // allowed.
    if (!_selectedObjects || _selectedObjects->getCount() == 0)
        return false;
    for (int i = 0; i < _selectedObjects->getCount(); ++i)
        if (!isAllowedToMakeObjectPerformSelectorAtIndex(selector, keyPath, positionOfObject(_selectedObjects->getObjectAtIndex(i))))
            return false;
    return true;
}

//==============================================================================
// Adding, removing and reordering

void KTDisplayGroup::performAdd()
{
    if (!_isAddingObjectsEnabled || !_objectClassDescripton)
        return;
    KTObject* object = _objectClassDescripton->newObject();
    // The new object is initialised before it is added, so the refresh that adding causes already
    // shows its initial values.
    object->_initNewObject(this);
    // Gives up the reference from newObject(). The overload called next retains the object for as
    // long as it works on it.
    object->autorelease();
    performAdd(object);
}

void KTDisplayGroup::performAdd(KTObject* object)
{
    if (!object || !_isAddingObjectsEnabled)
        return;
    KTRef<KTObject> keep = KTRef<KTObject>::retain(object);
    // In a detail group the master-detail association hears of the object first. If it answers
    // with an object, registration with the editing context is skipped here; without an
    // association the object is registered.
    KTObject* added = _masterDetailAssociation ? _masterDetailAssociation->displayGroupWillAddObject(this, object) : nullptr;
    // No class of the system gives its objects global IDs, so every added
    // object is registered as possibly known already.
    if (!added)
        if (KTEditingContext* context = getEditingContext())
            context->addObjectIfAbsent(object);
    KTList* objects = KTList::createWithList(_objects);
    // An object equal to one already in the list is not added twice, but it is still selected and
    // announced to the delegate below.
    if (!objects->containsObject(object))
        objects->addObject(object);
    setObjects(objects);
    // The selection has to follow setObjects(), which replaces the list and can choose a selection
    // of its own.
    if (_autoselectNewObjects)
        setSelectedObject(object);
    // The user goes on by typing into the new object's first field.
    if (_newObjectFirstResponder)
        _newObjectFirstResponder->becomeKeyboardNavigationTarget();
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        delegate->displayGroupDidAddObject(this, object);
}

void KTDisplayGroup::performInsertAtIndex(KTObject* object, int index)
{
    if (!object || !_isAddingObjectsEnabled)
        return;
    KTRef<KTObject> keep = KTRef<KTObject>::retain(object);
    KTObject* added = _masterDetailAssociation ? _masterDetailAssociation->displayGroupWillInsertObject(this, object, index) : nullptr;
    if (!added)
        if (KTEditingContext* context = getEditingContext())
            context->addObjectIfAbsent(object);
    KTList* objects = KTList::createWithList(_objects);
    // An index outside the list is moved to the nearest end: with three objects, 10 becomes 3 and
    // appends, and -1 becomes 0.
    objects->insertObjectAtIndex(object, std::clamp(index, 0, objects->getCount()));
    setObjects(objects);
    if (_autoselectNewObjects)
        setSelectedObject(object);
    // The user goes on by typing into the new object's first field.
    if (_newObjectFirstResponder)
        _newObjectFirstResponder->becomeKeyboardNavigationTarget();
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        delegate->displayGroupDidAddObject(this, object);
}

void KTDisplayGroup::performRemove()
{
    if (_isRemovingObjectsEnabled)
        performRemove(getSelectedObjects());
}

void KTDisplayGroup::performRemove(KTList* list)
{
    if (!list || list->getCount() == 0 || !_isRemovingObjectsEnabled)
        return;
    // The caller may pass the group's own selection, as performRemove() does. That list can change
    // as soon as objects are removed, so the rest of the method uses a copy.
    KTRef<KTList> copy = KTRef<KTList>::adopt(KTNewObject<KTList>());
    copy->addObjectsFromList(list);
    KTDisplayGroupDelegate* delegate = getDelegate();
    if (delegate && !delegate->displayGroupWillRemoveObjects(this, copy.get()))
        return;
    KTRef<KTObject> next;
    // The object to select next must be found before the removal shifts the positions. With A, B,
    // C, D displayed, removing C finds position 2 and keeps B. When the first removed object is at
    // position 0 or not displayed, nothing is kept and the selection is set to an empty list.
    const int first = positionOfObject(copy->getObjectAtIndex(0));
    if (first > 0)
        next = KTRef<KTObject>::retain(_displayedObjects->getObjectAtIndex(first - 1));
    // With a master-detail association the removal is left to it and the group's own list is not
    // edited here. A refused object is logged and the loop goes on with the others.
    if (KTRef<KTMasterDetailAssoc> masterDetail = KTRef<KTMasterDetailAssoc>::retain(_masterDetailAssociation)) {
        for (int i = 0; i < copy->getCount(); ++i)
            if (!masterDetail->displayGroupWillRemoveObject(this, copy->getObjectAtIndex(i)))
                KTLog("object not removed");
    } else {
        KTList* objects = KTList::createWithList(_objects);
        for (int i = 0; i < copy->getCount(); ++i) {
            // The index is looked up for each object because every removal shifts the ones behind
            // it. Objects missing from the list are skipped.
            const int index = objects->getIndexOfObject(copy->getObjectAtIndex(i));
            if (index >= 0)
                objects->removeObjectAtIndex(index);
        }
        setObjects(objects);
    }
    setSelectedObjects(next ? KTList::createWithObjects(next.get(), nullptr) : KTList::getEmptyList());
    if ((delegate = getDelegate()))
        delegate->displayGroupDidRemoveObjects(this, copy.get());
}

void KTDisplayGroup::reorderByMovingObjectsToIndex(KTList* objects, int index)
{
    // The list passed in may be one the group itself replaces during setObjects(); retaining it
    // keeps it valid for the delegate call at the end.
    KTRef<KTList> moved = KTRef<KTList>::retain(objects);
    if (!_objects)
        _objects = KTNewObject<KTList>();
    // This moves the underlying objects, and setObjects() then derives the displayed ones again.
    // While sort orderings are set, they decide the displayed order, not this move.
    _objects->moveObjectsToIndex(objects, index);
    setObjects(_objects);
    if (KTDisplayGroupDelegate* delegate = getDelegate())
        delegate->displayGroupDidReorderByMovingObjectsToIndex(this, objects, index);
}

//==============================================================================
// Navigation and actions

void KTDisplayGroup::selectNextObject()
{
    const int position = singleSelectedPosition();
    if (position < 0)
        return;
    // The fetch may shorten the list, so the upper bound is checked after it. With three rows,
    // position 1 moves on to 2, and position 2 stays because there is no wrapping around.
    fetchIfNeeded();
    if (_displayedObjects && position < _displayedObjects->getCount() - 1)
        setSelectedObject(_displayedObjects->getObjectAtIndex(position + 1));
}

void KTDisplayGroup::selectPreviousObject()
{
    const int position = singleSelectedPosition();
    // Position 0 has no predecessor and -1 means no single selection, so one comparison covers
    // both.
    if (position > 0)
        setSelectedObject(_displayedObjects->getObjectAtIndex(position - 1));
}

void KTDisplayGroup::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("KTAdd"))
        performAdd();
    else if (name && name->isEqualToCString("KTRemove")) {
        if (_isRemovingObjectsEnabled)
            performRemove(getSelectedObjects());
    } else if (name && name->isEqualToCString("KTSelectNextAction"))
        selectNextObject();
    else if (name && name->isEqualToCString("KTSelectPreviousAction"))
        selectPreviousObject();
    else
        KTResponder::handleAction(action);
}

bool KTDisplayGroup::validateActionName(KTString* name)
{
    const bool next = name && name->isEqualToCString("KTSelectNextAction");
    if (next || (name && name->isEqualToCString("KTSelectPreviousAction"))) {
        fetchIfNeeded();
        if (!_displayedObjects || _displayedObjects->getCount() == 0)
            return false;
        // Stepping is refused at the end it leads to: with A, B, C displayed and C selected, next
        // is refused and previous is allowed. The comparison is by identity.
        KTObject* end = next ? _displayedObjects->getLastObject() : _displayedObjects->getFirstObject();
        return end != getSelectedObject();
    }
    // Other names, "KTAdd" and "KTRemove" among them, are judged by the superclass.
    return KTResponder::validateActionName(name);
}

//==============================================================================
// In-place editing

bool KTDisplayGroup::canEditValueForKey(KTString* keyPath)
{
    KTString* key = keyPath;
    KTAssert(key);
    if (!_selectedObjects || _selectedObjects->getCount() == 0)
        return false;
    // Only associations bound to the "value" aspect of this key path count, and one that can edit
    // is enough.
    KTList* associations = getAssociationsForAspectAndKey(KTSTR("value"), keyPath);
    for (int i = 0; i < associations->getCount(); ++i)
        if (static_cast<KTAssociation*>(associations->getObjectAtIndex(i))->canEdit())
            return true;
    return false;
}

void KTDisplayGroup::startEditingForKey(KTString* keyPath, KTList* objects)
{
    KTString* key = keyPath;
    KTAssert(key);
    // The selection must be set before canEditValueForKey(), which answers false for an empty one.
    // A nil list keeps the present selection.
    if (objects)
        setSelectedObjects(objects);
    if (!canEditValueForKey(keyPath))
        return;
    KTList* associations = getAssociationsForAspectAndKey(KTSTR("value"), keyPath);
    for (int i = 0; i < associations->getCount(); ++i) {
        auto* association = static_cast<KTAssociation*>(associations->getObjectAtIndex(i));
        // Editing starts in the first association that can edit, in the order the query returns
        // them. Stopping there keeps two views from editing the same key at once.
        if (association->canEdit()) {
            association->startEditing();
            return;
        }
    }
}
