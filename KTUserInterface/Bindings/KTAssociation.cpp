// The association base: binding records, reading and writing aspects through
// display groups, permissions, archives and the registry of prototypes.
#include "KTUserInterface/Bindings/KTAssociation.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"

// Ties one user-interface object to display groups through a list of bindings, each naming an
// aspect, a key and a group. Reads and writes look up the binding for an aspect, then ask its
// group for the key's value, choosing between the single and the multiple selection. Binding
// registers the association with the group, and unbinding takes it out again; neither side of that
// link may be changed alone. The object and the bindings are set first, establishConnection comes
// after them, and breakConnection must run before the object can change. Archives may bring
// bindings as a list or as a dictionary, and the dictionary's values move into the list when it is
// empty.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTAssociationBinding, KTObject, KTAssociationBinding::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTAssociation, KTResponder, KTAssociation::setUpClassDescription)

namespace {

constexpr const char* kSource = "KTUserInterface/KTAssociation";

bool isExactly(KTObject* object, const char* classname)
{
    // Asks for membership of this very class, where KTCast is used elsewhere to accept an object
    // by type. A nil object is never a match.
    return object && object->isMemberOfClassWithName(KTString::createStaticWithConstCString(classname));
}

// The boolean rule of bound aspects for one value.
bool boolOfValue(KTObject* value)
{
    // Nil is false, a number counts by its value, and other objects are true whatever they hold:
    // the number 0 gives false, but the string "0" gives true.
    if (!value)
        return false;
    if (isExactly(value, "KTNumber"))
        return static_cast<KTNumber*>(value)->getBoolValue();
    return true;
}

} // namespace

//==============================================================================
// KTAssociationBinding

void KTAssociationBinding::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTAssociationBinding, _key);
    KT_ATTRIBUTE_MEMBER(d, KTAssociationBinding, _aspect);
    KTRelationship* group = KT_RELATIONSHIP_MEMBER(d, KTAssociationBinding, _displayGroup, "KTDisplayGroup", false);
    // The group is a plain pointer that this class neither retains nor releases, so both flags are
    // off. They have to agree with releaseObjects, which only clears the pointer.
    group->setSourceOwnsDestination(false);
    group->setSourceRetainsDestination(false);
}

void KTAssociationBinding::releaseObjects()
{
    KTReleaseAndClear(_key);
    KTReleaseAndClear(_aspect);
    // Cleared without a release, because the binding holds no reference to the group.
    _displayGroup = nullptr;
    KTObject::releaseObjects();
}

KTString* KTAssociationBinding::getObjectDescription()
{
    // The group is asked for its class description only to print a class name. Each missing part
    // prints as "(null)", so a half-filled binding can be logged too.
    KTClassDescription* description = _displayGroup ? _displayGroup->getObjectClassDescription() : nullptr;
    KTString* classname = description ? description->getClassname() : nullptr;
    return KTString::createWithFormat("KTAssociationBinding: %s: %s::%s", _aspect ? _aspect->getCString() : "(null)",
        classname ? classname->getCString() : "(null)", _key ? _key->getCString() : "(null)");
}

void KTAssociationBinding::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    // The three reads follow the order of the writes in encodeWithCoder: key, aspect, group.
    // Changing the order in one method alone makes each cast see the wrong object and leave nil
    // behind.
    KTAssign(_key, KTCast<KTString>(coder->decodeObject()));
    KTAssign(_aspect, KTCast<KTString>(coder->decodeObject()));
    // Assigned without a retain, as everywhere else in this class.
    _displayGroup = KTCast<KTDisplayGroup>(coder->decodeObject());
    _keyIsPropertyState = -1;
}

void KTAssociationBinding::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    // Decoded by key, the members hold whatever the archive named.
    if (_key && !KTCast<KTString>(static_cast<KTObject*>(_key)))
        KTReleaseAndClear(_key);
    // The cast to KTObject first makes the check look at the real object and not at the declared
    // member type. A member of the wrong class is still a retained object, so it is released and
    // not just dropped.
    if (_aspect && !KTCast<KTString>(static_cast<KTObject*>(_aspect)))
        KTReleaseAndClear(_aspect);
    // Only the pointer is cleared here; a release would give up a reference the binding never
    // took.
    if (_displayGroup && !KTCast<KTDisplayGroup>(static_cast<KTObject*>(_displayGroup)))
        _displayGroup = nullptr;
    _keyIsPropertyState = -1;
}

void KTAssociationBinding::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    coder->encodeObject(_key);
    coder->encodeObject(_aspect);
    coder->encodeObjectReference(_displayGroup);
}

void KTAssociationBinding::setKey(KTString* key)
{
    // An equal key keeps the string already held. A nil key on either side fails the test, so
    // passing nil does clear the key.
    if (!(key && _key && key->isEqualTo(_key)))
        KTAssign(_key, key);
    // The cached answer depends on the group's class as well as on the key.
    // bindAspectToKeyOfDisplayGroup calls this method on every rebinding, so the same key moved to
    // a group of another class is looked up afresh.
    _keyIsPropertyState = -1;
}

void KTAssociationBinding::setAspect(KTString* aspect) { KTAssign(_aspect, aspect); }

bool KTAssociationBinding::keyIsProperty()
{
    // The lookup runs once and its answer is kept. It is put off while the group or the key is
    // missing.
    if (_keyIsPropertyState == -1 && _displayGroup && _key) {
        // A path such as "channel.gain" is settled as 0 without asking the class; a plain "gain"
        // goes on to the property lookup.
        if (_key->getIndexOfChar('.') >= 0)
            _keyIsPropertyState = 0;
        else if (KTClassDescription* description = _displayGroup->getObjectClassDescription())
            _keyIsPropertyState = description->getPropertyForKey(_key) ? 1 : 0;
    }
    return _keyIsPropertyState == 1;
}

//==============================================================================
// KTAssociation: lifecycle and archives

void KTAssociation::setUpClassDescription(KTClassDescription* d)
{
    KTRelationship* object = KT_RELATIONSHIP_MEMBER(d, KTAssociation, _object, "KTObject", false);
    // The object is not owned, but setObject retains it and releaseObjects releases it. The retain
    // flag is therefore left alone, unlike that of a binding's group.
    object->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTAssociation, _bindings, "KTAssociationBinding", true);
    KT_ATTRIBUTE_MEMBER(d, KTAssociation, _isMultipleSelectionSupported);
    KT_ATTRIBUTE_MEMBER(d, KTAssociation, _selector);
}

void KTAssociation::initObject()
{
    KTResponder::initObject();
    _bindings = KTNewObject<KTList>();
}

void KTAssociation::releaseObjects()
{
    // The connection is expected to be broken by now. Only the flag is reset here; breakConnection
    // is not called.
    if (_isEstablished) {
        KTLog("Warning: releasing established assocoation %s", getFlatObjectDescription()->getCString());
        _isEstablished = false;
    }
    KTReleaseAndClear(_bindings);
    KTReleaseAndClear(_object);
    KTReleaseAndClear(_selector);
    KTReleaseAndClear(_bindingDictionary);
    KTResponder::releaseObjects();
}

void KTAssociation::initWithCoder(KTCoder* coder)
{
    KTResponder::initWithCoder(coder);
    KTObject* bindings = coder->decodeObject();
    // A decoded value that is not a list leaves the present list in place. awakeAfterUsingCoder
    // later checks the elements and creates a list if there is still none.
    if (KTCast<KTList>(bindings))
        KTAssign(_bindings, static_cast<KTList*>(bindings));
    KTAssign(_object, coder->decodeObject());
}

void KTAssociation::encodeWithCoder(KTCoder* coder)
{
    KTResponder::encodeWithCoder(coder);
    // Bindings first, then the object: initWithCoder reads them in this order.
    coder->encodeObject(_bindings);
    coder->encodeObject(_object);
}

void KTAssociation::adoptBindingDictionary()
{
    // Bindings already in the list win over the dictionary, so repeated calls add nothing twice.
    // This lets lookups, encoding and awakening all call the method freely.
    if (!_bindingDictionary || (_bindings && _bindings->getCount() > 0))
        return;
    if (!_bindings)
        _bindings = KTNewObject<KTList>();
    KTList* values = _bindingDictionary->getAllObjects();
    // The dictionary's keys are not used, since each binding carries its own aspect. Values that
    // are not bindings are passed over.
    for (int i = 0; values && i < values->getCount(); ++i)
        if (KTObject* binding = KTCast<KTAssociationBinding>(values->getObjectAtIndex(i)))
            _bindings->addObject(binding);
}

void KTAssociation::awakeAfterUsingCoder(KTCoder* coder)
{
    KTResponder::awakeAfterUsingCoder(coder);
    // Archives come from files: only bindings stay in the binding list, and
    // the selector is a name or nothing.
    if (_selector && !KTCast<KTString>(static_cast<KTObject*>(_selector)))
        KTReleaseAndClear(_selector);
    if (_bindings && !KTCast<KTList>(static_cast<KTObject*>(_bindings)))
        KTReleaseAndClear(_bindings);
    // Runs from the end because a removal shifts the later elements down. With binding, string,
    // binding, index 1 is removed after index 2 was checked, and index 0 is still where it was.
    // The code that walks the list casts its elements without a check and relies on this pass.
    for (int i = _bindings ? _bindings->getCount() - 1 : -1; i >= 0; --i)
        if (!KTCast<KTAssociationBinding>(_bindings->getObjectAtIndex(i)))
            _bindings->removeObjectAtIndex(i);
    if (!_bindings)
        _bindings = KTNewObject<KTList>();
    // Comes after the filtering: a list that held only foreign objects is empty by now and can
    // still take its bindings from the dictionary.
    adoptBindingDictionary();
}

void KTAssociation::_setValueForKeyDirectly(KTObject* value, KTString* key, char inverse)
{
    // The member behind "bindings" is a list, so a dictionary must not be stored in it.
    // _initWithCoderDirectly has put that dictionary in _bindingDictionary.
    if (key && key->isEqualToCString("bindings") && isExactly(value, "KTDictionary"))
        return;
    KTResponder::_setValueForKeyDirectly(value, key, inverse);
}

void KTAssociation::_initWithCoderDirectly(KTCoder* coder)
{
    // Read before the base class decodes, because _setValueForKeyDirectly discards a dictionary
    // under this key and it would otherwise be lost.
    KTObject* bindings = coder->hasObjectForKey(KTSTR("bindings")) ? coder->decodeObjectForKey(KTSTR("bindings")) : nullptr;
    if (isExactly(bindings, "KTDictionary"))
        KTAssign(_bindingDictionary, static_cast<KTDictionary*>(bindings));
    KTResponder::_initWithCoderDirectly(coder);
    // A to-many member left nil by the archive still needs its list.
    if (!_bindings)
        _bindings = KTNewObject<KTList>();
}

void KTAssociation::_encodeWithCoderDirectly(KTCoder* coder)
{
    // Moves dictionary bindings into the list first, so that an association decoded from a
    // dictionary and not yet used is written with its bindings.
    adoptBindingDictionary();
    KTResponder::_encodeWithCoderDirectly(coder);
}

intptr_t KTAssociation::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    // Goes straight to KTObject's version and steps over KTResponder's.
    return KTObject::invokeMethodWithArguments(selector, arguments);
}

void KTAssociation::responderHierarchyWillBeReleased()
{
    // Must come before setObject, which asserts that the association is not established. The call
    // is virtual, so a kind can take its hooks off while the object is still there.
    breakConnection();
    setObject(nullptr);
    KTResponder::responderHierarchyWillBeReleased();
}

//==============================================================================
// What kinds override

KTString* KTAssociation::getName() { return KTSTR("Association"); }

KTAssociation* KTAssociation::createAssociation()
{
    // Creating and initialising are two steps, as in getPrototypes. The object is not released
    // here, which hands its reference to the caller.
    KTObject* object = getClassDescription()->newObject();
    object->_initNewObject();
    return static_cast<KTAssociation*>(object);
}

bool KTAssociation::isValidForObject(KTObject*) { return true; }
bool KTAssociation::supportsMultipleAssociationsPerTarget() { return false; }
// The nullptr ends the argument list, so this is an empty list and not a list holding nil. With no
// aspects listed, the base class itself refuses every binding.
KTList* KTAssociation::getAspects() { return KTList::createWithObjects(nullptr); }
KTList* KTAssociation::getAspectSignatures() { return KTList::createWithObjects(nullptr); }
bool KTAssociation::canBindAspectToKeyOfDisplayGroup(KTString*, KTString*, KTDisplayGroup*) { return true; }

void KTAssociation::bindAspectToKeyOfDisplayGroup(KTString* aspect, KTString* key, KTDisplayGroup* displayGroup)
{
    KTAssert(_isEstablished == 0);
    KTAssert(aspect);
    KTAssert(displayGroup);
    KTList* aspects = getAspects();
    bool listed = false;
    // Compares by content, so any string equal to a listed aspect will do. The loop ends at the
    // first match.
    for (int i = 0; aspects && i < aspects->getCount() && !listed; ++i)
        listed = aspects->getObjectAtIndex(i)->isEqualTo(aspect);
    if (!listed) {
        KTLog("KTAssociation::bindAspectToKeyOfDisplayGroup(): %s does not have aspect '%s'", getObjectDescription()->getCString(),
            aspect->getCString());
        return;
    }
    KTAssociationBinding* binding = _getBindingForAspect(aspect);
    // Three cases meet here. A binding to another group is taken off that group; a missing binding
    // is created; a binding to the same group passes both branches and only gets its new key.
    if (binding && binding->_displayGroup && binding->_displayGroup != displayGroup) {
        binding->_displayGroup->_removeAssociation(this);
        binding->_displayGroup = nullptr;
    } else if (!binding) {
        KTRef<KTAssociationBinding> made = KTRef<KTAssociationBinding>::adopt(KTNewObject<KTAssociationBinding>());
        // The list keeps the new binding alive once the local reference ends with this block, so
        // the plain pointer stays valid below.
        _bindings->addObject(made.get());
        binding = made.get();
    }
    binding->setKey(key);
    binding->setAspect(aspect);
    // The group is nil for a new binding, for one just taken off another group and for one whose
    // group went away. Registration happens only then, once per binding: "value" and "enabled"
    // bound to one group register the association twice, and unbind removes it twice.
    if (!binding->_displayGroup) {
        binding->_displayGroup = displayGroup;
        displayGroup->_addAssociation(this);
    }
}

// The base only keeps the flag. While it is set, setObject and bindAspectToKeyOfDisplayGroup fail
// their assertions.
void KTAssociation::establishConnection() { _isEstablished = true; }
void KTAssociation::breakConnection() { _isEstablished = false; }
bool KTAssociation::isEstablished() { return _isEstablished; }
void KTAssociation::subjectChanged() {}
bool KTAssociation::canEdit() { return false; }
void KTAssociation::startEditing() {}
void KTAssociation::endEditing() {}
bool KTAssociation::needsUpdateForKey(KTString*) { return true; }

//==============================================================================
// Configuration and bindings

void KTAssociation::setObject(KTObject* object)
{
    // The connection belongs to the present object, so it has to be broken before the object is
    // replaced.
    KTAssert(_isEstablished == 0);
    KTAssign(_object, object);
}

void KTAssociation::setSelector(KTString* selector) { KTAssign(_selector, selector); }

KTAssociationBinding* KTAssociation::_getBindingForAspect(KTString* aspect)
{
    // Dictionary bindings are taken over on first need, so a lookup works even before
    // awakeAfterUsingCoder has run.
    adoptBindingDictionary();
    if (!_bindings || !aspect)
        return nullptr;
    for (int i = 0; i < _bindings->getCount(); ++i) {
        auto* binding = static_cast<KTAssociationBinding*>(_bindings->getObjectAtIndex(i));
        // A binding emptied by unbind has a nil aspect and never matches.
        if (binding->_aspect && binding->_aspect->isEqualTo(aspect))
            return binding;
    }
    return nullptr;
}

int KTAssociation::_getBindingCount() { return _bindings ? _bindings->getCount() : 0; }

KTDisplayGroup* KTAssociation::getDisplayGroupForAspect(KTString* aspect)
{
    KTAssert(aspect);
    KTAssociationBinding* binding = _getBindingForAspect(aspect);
    return binding ? binding->_displayGroup : nullptr;
}

KTString* KTAssociation::getDisplayGroupKeyForAspect(KTString* aspect)
{
    KTAssert(aspect);
    KTAssociationBinding* binding = _getBindingForAspect(aspect);
    return binding ? binding->_key : nullptr;
}

void KTAssociation::unbind()
{
    if (!_bindings)
        return;
    // A group may hold the last reference to this association, and _removeAssociation could then
    // release it in the middle of the loop.
    KTRef<KTAssociation> keep = KTRef<KTAssociation>::retain(this);
    for (int i = _bindings->getCount() - 1; i >= 0; --i) {
        auto* binding = static_cast<KTAssociationBinding*>(_bindings->getObjectAtIndex(i));
        if (KTDisplayGroup* group = binding->_displayGroup) {
            group->_removeAssociation(this);
            binding->_displayGroup = nullptr;
            // The binding can outlive the list, as an adopted one is also held by
            // _bindingDictionary. Clearing its aspect keeps later lookups from finding it.
            KTReleaseAndClear(binding->_key);
            KTReleaseAndClear(binding->_aspect);
            binding->_keyIsPropertyState = -1;
        }
    }
    _bindings->removeAllObjects();
}

void KTAssociation::_forgetDisplayGroup(KTDisplayGroup* group)
{
    for (int i = 0; _bindings && i < _bindings->getCount(); ++i) {
        auto* binding = static_cast<KTAssociationBinding*>(_bindings->getObjectAtIndex(i));
        // Key and aspect stay, so binding the aspect again reuses this entry. Until then the
        // aspect counts as unbound: it reads nil, and as a boolean true. The group is not called
        // back, since it is the one going away.
        if (binding->_displayGroup == group)
            binding->_displayGroup = nullptr;
    }
}

//==============================================================================
// Values

KTObject* KTAssociation::getValueForAspect(KTString* aspect)
{
    KTAssociationBinding* binding = _getBindingForAspect(aspect);
    KTDisplayGroup* group = binding ? binding->_displayGroup : nullptr;
    KTString* key = binding ? binding->_key : nullptr;
    if (!group || !key)
        return nullptr;
    KTList* selection = group->getSelectedObjects();
    // One selected object, or none, takes the single path at the end even when multiple selection
    // is supported.
    if (_isMultipleSelectionSupported && selection && selection->getCount() >= 2) {
        // The aspect cannot be nil here, because a nil aspect finds no binding and has returned
        // above.
        if (!aspect->isEqualToCString("enabled"))
            return group->getValueForKeyAtMultipleSelection(key);
        KTList* displayed = group->getDisplayedObjects();
        for (int i = 0; i < selection->getCount(); ++i) {
            // The group reads values by position among its displayed objects, so each selected
            // object is first turned into such an index; without a displayed list the index is -1.
            const int position = displayed ? displayed->getIndexOfObject(selection->getObjectAtIndex(i)) : -1;
            // The first false value decides. With three selected objects answering 1, 0 and 1, the
            // loop stops at the second and the result is false.
            if (!boolOfValue(group->getValueForKeyAtIndex(key, position)))
                return KTNumber::createWithBoolValue(false);
        }
        return KTNumber::createWithBoolValue(true);
    }
    return group->getValueForKeyAtSelectedIndex(key);
}

bool KTAssociation::getBoolValueForAspect(KTString* aspect)
{
    // Separates an unbound aspect from one that is bound but reads nil. getValueForAspect returns
    // nil for both, yet the first must give true and the second false.
    if (!getDisplayGroupForAspect(aspect) || !getDisplayGroupKeyForAspect(aspect))
        return true;
    return boolOfValue(getValueForAspect(aspect));
}

KTObject* KTAssociation::getValueForAspectAtIndex(KTString* aspect, int index)
{
    KTDisplayGroup* group = getDisplayGroupForAspect(aspect);
    KTString* key = getDisplayGroupKeyForAspect(aspect);
    return group && key ? group->getValueForKeyAtIndex(key, index) : nullptr;
}

void KTAssociation::setValueForAspectAtIndex(KTObject* value, KTString* aspect, int index)
{
    KTDisplayGroup* group = getDisplayGroupForAspect(aspect);
    KTString* key = getDisplayGroupKeyForAspect(aspect);
    if (group && key)
        group->takeValueForKeyAtIndex(value, key, index);
}

void KTAssociation::setValueForAspect(KTObject* value, KTString* aspect)
{
    KTDisplayGroup* group = getDisplayGroupForAspect(aspect);
    KTString* key = getDisplayGroupKeyForAspect(aspect);
    if (!group || !key)
        return;
    // Writing a value can set off changes in the model and the interface that release the group,
    // so it is held until the call returns.
    KTRef<KTDisplayGroup> keep = KTRef<KTDisplayGroup>::retain(group);
    KTList* selection = group->getSelectedObjects();
    if (_isMultipleSelectionSupported && selection && selection->getCount() > 1)
        group->takeValueForKeyAtMultipleSelection(value, key);
    else
        group->takeValueForKeyAtSelectedIndex(value, key);
}

bool KTAssociation::validateValueForAspect(KTObject* value, KTString* aspect, KTDictionary** errors)
{
    KTDisplayGroup* group = getDisplayGroupForAspect(aspect);
    KTString* key = getDisplayGroupKeyForAspect(aspect);
    if (!group || !key)
        return true;
    KTList* selection = group->getSelectedObjects();
    if (_isMultipleSelectionSupported && selection && selection->getCount() >= 2) {
        // Every selected object must accept the value. The first refusal ends the loop, so errors
        // carries nothing from the objects after it.
        for (int i = 0; i < selection->getCount(); ++i)
            if (!group->validateValueForObjectForKey(value, selection->getObjectAtIndex(i), key, errors))
                return false;
        return true;
    }
    return group->validateValueForKeyAtSelectedIndex(value, key, errors);
}

bool KTAssociation::isAllowedToShowValueForAspect(KTString* aspect)
{
    KTDisplayGroup* group = getDisplayGroupForAspect(aspect);
    KTString* key = getDisplayGroupKeyForAspect(aspect);
    // An unbound aspect has no rule to break and is allowed.
    return !group || !key || group->isAllowedToShowValueForKeyAtSelectedIndex(key);
}

bool KTAssociation::isAllowedToEditValueForAspect(KTString* aspect)
{
    KTDisplayGroup* group = getDisplayGroupForAspect(aspect);
    KTString* key = getDisplayGroupKeyForAspect(aspect);
    if (!group || !key)
        return true;
    // A selected index other than -1 settles the question for that one object; the selection is
    // walked only without such an index.
    if (group->getSelectedIndex() != -1)
        return group->isAllowedToEditValueForKeyAtSelectedIndex(key);
    KTList* selection = group->getSelectedObjects();
    // With no selection, or without support for several objects, nothing forbids the edit. An
    // empty selection also ends in true, as the loop below has nothing to check.
    if (!selection || !_isMultipleSelectionSupported)
        return true;
    KTList* displayed = group->getDisplayedObjects();
    for (int i = 0; i < selection->getCount(); ++i) {
        const int position = displayed ? displayed->getIndexOfObject(selection->getObjectAtIndex(i)) : -1;
        if (!group->isAllowedToEditValueForKeyAtIndex(key, position))
            return false;
    }
    return true;
}

bool KTAssociation::isAllowedToPerformSelectorForAspect(KTString* aspect)
{
    // The group comes from the "action" aspect, the key from the aspect passed in. Without a bound
    // action there is nothing to perform, so the answer is false, where the show and edit tests
    // answer true.
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("action"));
    if (!group)
        return false;
    KTString* key = getDisplayGroupKeyForAspect(aspect);
    // Only the flag chooses the path here; the number of selected objects is not looked at, unlike
    // in getValueForAspect.
    if (_isMultipleSelectionSupported)
        return group->isAllowedToMakeObjectPerformSelectorAtMultipleSelection(_selector, key);
    return group->isAllowedToMakeObjectPerformSelectorAtSelectedIndex(_selector, key);
}

void KTAssociation::makeObjectPerformSelectorForAspect(KTString*)
{
    KTDisplayGroup* group = getDisplayGroupForAspect(KTSTR("action"));
    if (!group)
        return;
    // The selector runs model code that may close the interface and release the group, which is
    // still needed for the refresh at the end.
    KTRef<KTDisplayGroup> keep = KTRef<KTDisplayGroup>::retain(group);
    KTString* key = getDisplayGroupKeyForAspect(KTSTR("action"));
    if (_selector) {
        if (_isMultipleSelectionSupported)
            group->makeObjectPerformSelectorAtMultipleSelection(_selector, key);
        else
            group->makeObjectPerformSelectorAtSelectedIndex(_selector, key);
    }
    // Runs without a selector too, so a bound action then just refreshes the group's associations.
    group->updateAssociations();
}

bool KTAssociation::isAllowedToShowValueForAspectAtIndex(KTString*, int)
{
    // Raises an exception, so no value is returned.
    KTNotImplemented("isAllowedToShowValueForAspectAtIndex", kSource);
}

bool KTAssociation::isAllowedToEditValueForAspectAtIndex(KTString*, int)
{
    KTNotImplemented("isAllowedToEditValueForAspectAtIndex", kSource);
}

//==============================================================================
// Refresh tests

bool KTAssociation::hasBindingForKey(KTString* keyPath)
{
    if (!keyPath || !_bindings)
        return false;
    for (int i = 0; i < _bindings->getCount(); ++i) {
        KTString* key = static_cast<KTAssociationBinding*>(_bindings->getObjectAtIndex(i))->_key;
        // A plain text comparison from the start of keyPath: a binding to "mix" answers for "mix"
        // and "mix.gain", and for "mixer" as well. A binding to "mix.gain" does not answer for
        // "mix".
        if (key && keyPath->hasPrefix(key))
            return true;
    }
    return false;
}

bool KTAssociation::hasBindingForNonePropertyKey()
{
    if (!_bindings)
        return false;
    for (int i = 0; i < _bindings->getCount(); ++i)
        if (!static_cast<KTAssociationBinding*>(_bindings->getObjectAtIndex(i))->keyIsProperty())
            return true;
    return false;
}

//==============================================================================
// Prototype registry

namespace {

KTList* gPrototypes = nullptr;

// The built-in kinds in their registry order; a kind joins the registry once
// its class is registered.
const char* const kPrototypeKinds[] = {
    "KTControlAssoc",
    "KTMasterDetailAssoc",
    "KTTableViewAssoc",
    "KTTableColumnAssoc",
    "KTTitleAssoc",
    "KTTitlesAssoc",
    "KTMatrixControllerAssoc",
    "KTComboBoxAssoc",
    "KTOutlineViewAssoc",
    "KTQualifierEditorAssoc",
    "KTQualifierAssoc",
    "KTModuleViewAssoc",
    "KTTextAssoc",
    "KTDictionaryTextAssoc",
    "KTIconsViewAssoc",
    "KTFormattedTitleAssoc",
    "KTPopUpButtonAssoc",
    "KTPopUpButtonSelectionAssoc",
    "KTQualifierEditorRowCtrlAssoc",
    "KTTabViewItemAssoc",
    "KTMenuItemAssoc",
    "KTTableColumnSelectionAssoc",
    "KTCustomAssoc",
};

KTClassDescription* registeredKind(const char* name)
{
    KTList* registered = KTClassDescription::getRegisteredClassDescriptions();
    for (int i = 0; registered && i < registered->getCount(); ++i) {
        // The cast is unchecked and relies on the registry holding class descriptions only.
        auto* description = static_cast<KTClassDescription*>(registered->getObjectAtIndex(i));
        if (description->getClassname() && description->getClassname()->isEqualToCString(name))
            return description;
    }
    return nullptr;
}

} // namespace

KTList* KTAssociation::getPrototypes()
{
    if (gPrototypes)
        return gPrototypes;
    // Stored before it is filled, so a call to getPrototypes from inside a prototype's
    // initialisation gets the list as far as it is built and does not start over.
    gPrototypes = KTNewObject<KTList>();
    for (const char* name : kPrototypeKinds) {
        KTClassDescription* description = registeredKind(name);
        // The list is filled once. A kind not registered at the first call is left out and not
        // looked for again; it can join later through addPrototype.
        if (!description || !description->canCreateNewObjects())
            continue;
        KTObject* prototype = description->newObject();
        prototype->_initNewObject();
        gPrototypes->addObject(prototype);
        // The list holds its own reference, so the one from newObject is given up.
        prototype->release();
    }
    return gPrototypes;
}

void KTAssociation::addPrototype(KTAssociation* association)
{
    // Going through getPrototypes builds the registry first if needed, so added prototypes come
    // after the built-in ones.
    getPrototypes()->addObject(association);
}
