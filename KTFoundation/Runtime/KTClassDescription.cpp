// KTClassDescription: the registry, creation by class name, the properties
// along the superclass chain, key paths, titles and by-name access.
#include "KTFoundation/Runtime/KTClassDescription.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTClassModel.h"
#include "KTFoundation/Model/KTProperty.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTThread.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Registers class descriptions under their names and answers questions about a class from them:
// how to create an instance, which properties it has, what a key path leads to. Static records
// queue classes before start-up, registration turns them into descriptions, and the descriptions
// land in a name map and a runtime class model shared by the whole process. Superclasses and
// destination classes are stored as names and resolved on demand, so classes may refer to each
// other before they are all registered. Several answers are cached per description: the
// superclass, relationships by key, persistent keys and parsed key paths. Registration must run on
// the main thread, and the _edit methods register their inverse before they change anything.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTClassDescription, KTObject, KTClassDescription::_setUpDescription)

static const char* const kClassDescriptionSourceName = "KTFoundation/KTClassDescription";

//==============================================================================
// The registry: the name map, the runtime class model with every registered
// description in registration order, and the additional class models that
// name look-ups consult after the map.

static KTDictionary* gClassDescriptions = nullptr;
static KTClassModel* gRuntimeClassModel = nullptr;
static KTList* gAdditionalClassModels = nullptr;

// Creates the three registry objects together, so a test of gClassDescriptions alone tells whether
// the other two exist. Functions that may be the first to touch the registry call this, and
// repeated calls do nothing.
static void _create_classDescriptions()
{
    if (gClassDescriptions)
        return;
    gClassDescriptions = KTNewObject<KTDictionary>();
    // Every object read from an archive looks its class up by name: among
    // hundreds of classes that is a search by hash, not along the list.
    gClassDescriptions->setHashingEnabled(true);
    gRuntimeClassModel = KTNewObject<KTClassModel>();
    gRuntimeClassModel->setName(KTSTR("Runtime"));
    gAdditionalClassModels = KTNewObject<KTList>();
}

// A constant null initial value is in place before any constructor of a static object runs.
// Records from any source file can therefore link themselves in, whatever the order of static
// initialisation.
static _KTClassRecord* gFirstClassRecord = nullptr;

// Pushes the record on the front of an intrusive list: next takes the old head before the body
// makes this record the new one. Nothing is allocated or registered here. The list keeps bare
// pointers, so a record has to live as long as the list is walked.
_KTClassRecord::_KTClassRecord(const char* name, KTClassDescription* (*registration)(), int classLayer) noexcept
    : classname(name), registerClass(registration), layer(classLayer), next(gFirstClassRecord)
{
    gFirstClassRecord = this;
}

const _KTClassRecord* KTGetFirstClassRecord() noexcept { return gFirstClassRecord; }

// Registers the recorded classes whose layer lies in firstLayer to lastLayer, both ends included.
// Records (1, "B"), (0, "Z") and (1, "A") with the range 0 to 1 are registered as Z, A, B and the
// result is 3. The result counts matching records, including those whose class was registered
// before.
int KTRegisterRecordedClasses(int firstLayer, int lastLayer)
{
    // The pointers are collected first because the linked list itself stays in recording order;
    // just this copy is sorted.
    std::vector<const _KTClassRecord*> records;
    for (const _KTClassRecord* record = gFirstClassRecord; record; record = record->next)
        if (record->layer >= firstLayer && record->layer <= lastLayer)
            records.push_back(record);
    // Static initialisers record in link order; registering in a fixed order
    // keeps start-up the same from build to build.
    std::sort(records.begin(), records.end(), [](const _KTClassRecord* a, const _KTClassRecord* b) {
        // The layer decides first, so a lower layer is complete before a higher one begins. The
        // name then breaks ties between classes of the same layer.
        if (a->layer != b->layer)
            return a->layer < b->layer;
        return std::strcmp(a->classname, b->classname) < 0;
    });
    for (const _KTClassRecord* record : records)
        record->registerClass();
    return int(records.size());
}

// Registers a class at most once per slot and returns its description. The slot moves from empty,
// through registering, to filled, and each state answers a nested or repeated call differently.
KTClassDescription* _KTRegisterClass(_KTClassSlot& slot, const char* classname, KTObject* (*factory)(),
    const char* superClassname, void (*setup)(KTClassDescription*))
{
    // This test comes before the one for isRegistering, so a call made from within setup already
    // gets the description, even though its properties may still be incomplete.
    if (slot.description)
        return slot.description;
    // Reached when creating the description leads back to the same class before the slot is
    // filled. Null ends the recursion, so code that runs during registration has to cope with a
    // missing description.
    if (slot.isRegistering)
        return nullptr;
    slot.isRegistering = true;
    KTString* name = KTString::createStaticWithConstCString(classname);
    KTClassDescription* description = superClassname
        ? KTClassDescription::registerClassDescription(name, factory, KTString::createStaticWithConstCString(superClassname))
        : KTClassDescription::registerClassDescription(name, factory);
    // The slot is filled before setup runs. Were it filled afterwards, a setup that asks for its
    // own class would get null from the check above.
    slot.description = description;
    if (setup)
        setup(description);
    slot.isRegistering = false;
    return description;
}

// Builds a description from its parts and enters it in the registry. The caller gets a plain
// pointer without a reference of its own. The superclass is recorded by name, so it need not be
// registered yet, and a null name marks a root class.
KTClassDescription* KTClassDescription::registerClassDescription(KTString* classname, NewObjectFunction newObjectFunction, KTString* superClassname)
{
    KTAssert(classname);
    KTAssert(newObjectFunction);
    // Held so that a refused registration does not leak the new description.
    KTRef<KTClassDescription> description = KTRef<KTClassDescription>::adopt(KTNewObject<KTClassDescription>());
    // The name has to be set before registration, which uses it as the key in the map.
    description->setClassname(classname);
    description->setSuperClassname(superClassname);
    description->_newObjectFunction = newObjectFunction;
    registerClassDescription(description.get());
    return description.get();
}

KTClassDescription* KTClassDescription::registerClassDescription(KTString* classname, NewObjectFunction newObjectFunction)
{
    return registerClassDescription(classname, newObjectFunction, nullptr);
}

void KTClassDescription::registerClassDescription(KTClassDescription* d)
{
    KTAssert(d);
    // The registry takes no lock: a registration off the main thread would race
    // with every look-up.
    KTAssert(KTThread::getCurrentThread()->isMainThread());
    _create_classDescriptions();
    gClassDescriptions->setObjectForKey(d, d->getClassname());
    gRuntimeClassModel->addClassDescription(d);
}

// Looks in the name map first and then in the additional models, in the order they were added, so
// a registered class hides one of the same name in a model. A miss is logged and gives null.
// Before the registry exists the answer is null without a log line, and the registry is not
// created for it.
KTClassDescription* KTClassDescription::getRegisteredClassDescriptionWithName(KTString* classname)
{
    if (!gClassDescriptions)
        return nullptr;
    if (classname) {
        if (auto* found = static_cast<KTClassDescription*>(gClassDescriptions->getObjectForKey(classname)))
            return found;
        for (int i = 0; i < gAdditionalClassModels->getCount(); ++i) {
            auto* model = static_cast<KTClassModel*>(gAdditionalClassModels->getObjectAtIndex(i));
            if (KTClassDescription* found = model->getClassDescriptionNamed(classname))
                return found;
        }
    }
    KTLog("Class with name %s not registered.", classname ? classname->getCString() : "");
    return nullptr;
}

// Returns a new list, so a caller may change it or register further classes while walking it
// without disturbing the map.
KTList* KTClassDescription::getRegisteredClassDescriptions()
{
    _create_classDescriptions();
    return KTList::createWithList(gClassDescriptions->getAllObjects());
}

KTClassModel* KTClassDescription::getRuntimeClassModel()
{
    _create_classDescriptions();
    return gRuntimeClassModel;
}

// Adds a model to those consulted after the map. Null is ignored, and a model that is already
// there, compared by identity, keeps its place, so one call to unregisterAdditionalClassModel is
// enough to take it out.
void KTClassDescription::registerAdditionalClassModel(KTClassModel* model)
{
    _create_classDescriptions();
    if (model && !gAdditionalClassModels->containsObjectIdenticalTo(model))
        gAdditionalClassModels->addObject(model);
}

void KTClassDescription::unregisterAdditionalClassModel(KTClassModel* model)
{
    if (!gAdditionalClassModels || !model)
        return;
    int index = gAdditionalClassModels->getIndexOfObjectIdenticalTo(model);
    if (index >= 0)
        gAdditionalClassModels->removeObjectAtIndex(index);
}

//==============================================================================
// Common ancestors

static KTClassDescription* commonAncestor(KTClassDescription* a, KTClassDescription* b)
{
    // Each round tests for the same class, then for one being an ancestor of the other, and else
    // moves both up one step. For A:B:R and C:R the first round finds nothing; the step leads to B
    // and R, and R is an ancestor of B, so R is the result. Chains without a common root run out
    // and end in the assertions.
    for (;;) {
        KTAssert(a);
        KTAssert(b);
        if (a->getClassname() && a->getClassname()->isEqualTo(b->getClassname()))
            return a;
        if (a->hasSuperClassWithName(b->getClassname()))
            return b;
        if (b->hasSuperClassWithName(a->getClassname()))
            return a;
        a = a->getSuperClassDescription();
        b = b->getSuperClassDescription();
    }
}

// Folds the list from left to right: the result so far is combined with the next description. A
// list of one returns that entry itself, and a null or empty list returns null.
KTClassDescription* KTClassDescription::getCommonClassDescriptionForClassDescriptions(KTList* descriptions)
{
    if (!descriptions || descriptions->getCount() == 0)
        return nullptr;
    auto* common = static_cast<KTClassDescription*>(descriptions->getObjectAtIndex(0));
    for (int i = 1; i < descriptions->getCount(); ++i)
        common = commonAncestor(common, static_cast<KTClassDescription*>(descriptions->getObjectAtIndex(i)));
    return common;
}

KTClassDescription* KTClassDescription::getCommonClassDescriptionForObjects(KTList* objects)
{
    if (!objects || objects->getCount() == 0)
        return nullptr;
    KTList* descriptions = KTNewObject<KTList>();
    descriptions->autorelease();
    for (int i = 0; i < objects->getCount(); ++i) {
        KTClassDescription* d = objects->getObjectAtIndex(i)->getClassDescription();
        // Many objects usually share few classes. Dropping repeated descriptions saves walking the
        // same superclass chains again for each object.
        if (!descriptions->containsObjectIdenticalTo(d))
            descriptions->addObject(d);
    }
    return getCommonClassDescriptionForClassDescriptions(descriptions);
}

// Returns an autoreleased copy that is not entered in the registry. The factory function is not
// carried over; newObject finds it through the registered class of the same name.
KTClassDescription* KTClassDescription::createWithClassDescription(KTClassDescription* d)
{
    KTAssert(d);
    KTClassDescription* copy = KTNewObject<KTClassDescription>();
    copy->autorelease();
    copy->setClassname(d->getClassname());
    copy->setSuperClassname(d->getSuperClassname());
    copy->setActionNames(d->getActionNames());
    copy->setClassModel(d->getClassModel());
    // The properties are copied one by one, not shared, because adding a property makes this
    // description its owner. Sharing them would take them away from the source description.
    for (int i = 0; d->_relationships && i < d->_relationships->getCount(); ++i)
        copy->addRelationship(KTRelationship::createWithRelationship(static_cast<KTRelationship*>(d->_relationships->getObjectAtIndex(i))));
    for (int i = 0; d->_attributes && i < d->_attributes->getCount(); ++i)
        copy->addAttribute(KTAttribute::createWithAttribute(static_cast<KTAttribute*>(d->_attributes->getObjectAtIndex(i))));
    return copy;
}

//==============================================================================
// Lifecycle

void KTClassDescription::initObject()
{
    KTObject::initObject();
    _attributes = KTNewObject<KTList>();
    _relationships = KTNewObject<KTList>();
    _actionNames = KTNewObject<KTList>();
    _keyValueGetBindings = KTNewObject<KTDictionary>();
    _propertyPaths = KTNewObject<KTDictionary>();
    _statisticsLock = KTNewObject<KTLock>();
    _instances = KTNewObject<KTList>();
    // The list must not keep its members alive. _didDeallocateInstance takes an instance out when
    // it goes away, which would never happen if the list held a reference to it.
    _instances->disableRetainCounting();
}

void KTClassDescription::releaseObjects()
{
    KTReleaseAndClear(_classname);
    KTReleaseAndClear(_superClassname);
    KTReleaseAndClear(_attributes);
    KTReleaseAndClear(_relationships);
    KTReleaseAndClear(_actionNames);
    KTReleaseAndClear(_registeredMemberVariables);
    KTReleaseAndClear(_persistentKeys);
    KTReleaseAndClear(_superClassDescription);
    KTReleaseAndClear(_relationshipCache);
    KTReleaseAndClear(_keyValueGetBindings);
    KTReleaseAndClear(_propertyPaths);
    KTReleaseAndClear(_invalidSelectors);
    KTReleaseAndClear(_statisticsLock);
    KTReleaseAndClear(_instances);
    // The base class comes last, after the fields of this class are given up. _classModel is
    // absent from the list above because a description does not own its model.
    KTObject::releaseObjects();
}

KTString* KTClassDescription::getObjectDescription()
{
    return _classname ? _classname : KTSTR("ClassDescription");
}

//==============================================================================
// Creation

KTObject* KTClassDescription::newObject()
{
    NewObjectFunction function = _newObjectFunction;
    if (!function) {
        KTClassDescription* registered = getRegisteredClassDescriptionWithName(_classname);
        // When this description is itself the registered one, its function is already known to be
        // missing, so there is nothing to borrow.
        if (registered && registered != this)
            function = registered->_newObjectFunction;
    }
    if (!function)
        KTException::raiseFormat(KTSTR("KTInvalidArgumentException"), "Cannot create new object of class %s. No function available.",
            _classname ? _classname->getCString() : "");
    return function();
}

void KTClassDescription::setNewObjectFunction(NewObjectFunction function)
{
    KTAssert(function);
    _newObjectFunction = function;
}

// A size that was never set, and so is still 0, reads as 4; the first call stores that value.
int KTClassDescription::getInstanceSize()
{
    if (_instanceSize == 0)
        _instanceSize = 4;
    return _instanceSize;
}

void KTClassDescription::setClassname(KTString* classname)
{
    KTAssign(_classname, classname);
}

void KTClassDescription::setSuperClassname(KTString* superClassname)
{
    KTAssign(_superClassname, superClassname);
}

//==============================================================================
// Building a description

void KTClassDescription::addAttribute(KTAttribute* attribute)
{
    KTAssert(attribute);
    if (!_attributes)
        _attributes = KTNewObject<KTList>();
    _attributes->addObject(attribute);
    attribute->setOwnerClassDescription(this);
}

void KTClassDescription::addRelationship(KTRelationship* relationship)
{
    KTAssert(relationship);
    if (!_relationships)
        _relationships = KTNewObject<KTList>();
    _relationships->addObject(relationship);
    relationship->setOwnerClassDescription(this);
}

void KTClassDescription::removeAttribute(KTAttribute* attribute)
{
    KTAssert(_attributes);
    if (!attribute || !_attributes->containsObjectIdenticalTo(attribute))
        return;
    // The owner is cleared while the attribute is certainly alive. Removing it from the list may
    // give up the last reference.
    attribute->setOwnerClassDescription(nullptr);
    _attributes->removeObjectIdenticalTo(attribute);
}

void KTClassDescription::removeRelationship(KTRelationship* relationship)
{
    KTAssert(_relationships);
    if (!relationship || !_relationships->containsObjectIdenticalTo(relationship))
        return;
    // As for attributes, the owner is cleared before the list lets go of the relationship.
    relationship->setOwnerClassDescription(nullptr);
    _relationships->removeObjectIdenticalTo(relationship);
}

void KTClassDescription::addActionName(KTString* name)
{
    KTAssert(name);
    if (!_actionNames)
        _actionNames = KTNewObject<KTList>();
    _actionNames->addObject(name);
}

void KTClassDescription::addRegisteredMemberVariable(KTMemberVariableInfo info)
{
    if (!_registeredMemberVariables) {
        _registeredMemberVariables = KTNewObject<KTStorage>();
        // Elements are stored by value. addElement below receives the address of a parameter that
        // is gone once this method returns, so a table of references would point at dead memory.
        // The element size has to be known before the first element is added.
        _registeredMemberVariables->setStoresElementsByReference(false);
        _registeredMemberVariables->setElementSize(int(sizeof(KTMemberVariableInfo)));
    }
    _registeredMemberVariables->addElement(&info);
}

// Replaces the members of an own list by those of another, which may be the
// same list or hold the same objects.
static void copyMembers(KTList*& field, KTList* source)
{
    // The new list is filled before the old one is released, since source may be that old list. A
    // null source gives an empty list, so after this call the field is not null.
    KTList* fresh = KTNewObject<KTList>();
    if (source)
        fresh->addObjectsFromList(source);
    KTReleaseAndClear(field);
    field = fresh;
}

void KTClassDescription::setAttributes(KTList* attributes)
{
    // The old attributes lose their owner before the new ones gain it. An attribute that is in
    // both lists therefore ends up owned by this description; the other order would leave it
    // without an owner.
    for (int i = 0; _attributes && i < _attributes->getCount(); ++i)
        static_cast<KTProperty*>(_attributes->getObjectAtIndex(i))->setOwnerClassDescription(nullptr);
    copyMembers(_attributes, attributes);
    for (int i = 0; i < _attributes->getCount(); ++i)
        static_cast<KTProperty*>(_attributes->getObjectAtIndex(i))->setOwnerClassDescription(this);
}

void KTClassDescription::setRelationships(KTList* relationships)
{
    copyMembers(_relationships, relationships);
    for (int i = 0; i < _relationships->getCount(); ++i)
        static_cast<KTProperty*>(_relationships->getObjectAtIndex(i))->setOwnerClassDescription(this);
}

void KTClassDescription::setActionNames(KTList* names)
{
    copyMembers(_actionNames, names);
}

void KTClassDescription::setOutlets(KTList*) { KTNotImplemented("setOutlets", kClassDescriptionSourceName); }

//==============================================================================
// Undoable edits

void KTClassDescription::_editClassname(KTString* classname)
{
    // A copy: the old name object is released by the rename.
    KTString* old = _classname ? KTString::createWithString(_classname) : nullptr;
    registerInverseMethodCall("_editClassname", "v@", old);
    setClassname(classname);
    // The model is told after the change, with both names, so that it can bring whatever depends
    // on the old name up to date.
    if (_classModel)
        _classModel->classnameDidEditFromTo(this, old, classname);
}

void KTClassDescription::_editSuperClassname(KTString* superClassname)
{
    registerInverseMethodCall("_editSuperClassname", "v@", _superClassname);
    setSuperClassname(superClassname);
    // getSuperClassDescription keeps what it found under the old name. Without this line the
    // description would go on answering with the former superclass.
    KTReleaseAndClear(_superClassDescription);
}

void KTClassDescription::_editIsAttributeClass(bool isAttributeClass)
{
    registerInverseMethodCall("_editIsAttributeClass", "vc", int(_isAttributeClass));
    setIsAttributeClass(isAttributeClass);
}

void KTClassDescription::_editVersion(int version)
{
    registerInverseMethodCall("_editVersion", "vi", _version);
    setVersion(version);
}

// The old members as the inverse call's argument: a new list, or nil when
// there was no list.
static KTList* copyForUndo(KTList* list) { return list ? KTList::createWithList(list) : nullptr; }

// The inverse gets its own copy of the list, because setAttributes releases the present one and
// members added later must not show up in the undo step.
void KTClassDescription::_editAttributes(KTList* attributes)
{
    registerInverseMethodCall("_editAttributes", "v@", copyForUndo(_attributes));
    setAttributes(attributes);
}

void KTClassDescription::_editRelationships(KTList* relationships)
{
    registerInverseMethodCall("_editRelationships", "v@", copyForUndo(_relationships));
    setRelationships(relationships);
}

void KTClassDescription::_editActionNames(KTList* names)
{
    registerInverseMethodCall("_editActionNames", "v@", copyForUndo(_actionNames));
    setActionNames(names);
}

//==============================================================================
// Along the superclass chain

KTClassDescription* KTClassDescription::getSuperClassDescription()
{
    if (_superClassDescription)
        return _superClassDescription;
    if (!_superClassname)
        return nullptr;
    KTClassDescription* found = _classModel ? _classModel->getClassDescriptionNamed(_superClassname) : nullptr;
    if (!found && gRuntimeClassModel)
        found = gRuntimeClassModel->getClassDescriptionNamed(_superClassname);
    // Just a hit is stored. A superclass that is registered later can then still be found by the
    // next call. KTAssign keeps a reference, which releaseObjects gives up.
    if (found)
        KTAssign(_superClassDescription, found);
    return found;
}

// Walks up from the superclass, so a class does not count as its own superclass. A null name
// matches nothing.
bool KTClassDescription::hasSuperClassWithName(KTString* classname)
{
    if (!classname)
        return false;
    for (KTClassDescription* d = getSuperClassDescription(); d; d = d->getSuperClassDescription())
        if (d->getClassname() && d->getClassname()->isEqualTo(classname))
            return true;
    return false;
}

// Gives a list the caller does not have to release. The getAll methods below build on it and
// return a new list at each call, which a caller may change freely.
static KTList* newAutoreleasedList()
{
    KTList* list = KTNewObject<KTList>();
    list->autorelease();
    return list;
}

static void appendList(KTList* into, KTList* from)
{
    if (from)
        into->addObjectsFromList(from);
}

// Inherited attributes come first, from the root class down, and the own ones last. A key that is
// defined again in a subclass appears twice, whereas getAttributeForKey returns the one nearest to
// this class.
KTList* KTClassDescription::getAllAttributes()
{
    KTList* all = newAutoreleasedList();
    if (KTClassDescription* super = getSuperClassDescription())
        appendList(all, super->getAllAttributes());
    appendList(all, _attributes);
    return all;
}

KTList* KTClassDescription::getAllRelationships()
{
    KTList* all = newAutoreleasedList();
    if (KTClassDescription* super = getSuperClassDescription())
        appendList(all, super->getAllRelationships());
    appendList(all, _relationships);
    return all;
}

KTList* KTClassDescription::getAllActionNames()
{
    KTList* all = newAutoreleasedList();
    if (KTClassDescription* super = getSuperClassDescription())
        appendList(all, super->getAllActionNames());
    appendList(all, _actionNames);
    return all;
}

// The order goes class by class, not kind by kind. With a1 and r1 in the superclass and a2 and r2
// here the result is a1, r1, a2, r2.
KTList* KTClassDescription::getAllProperties()
{
    KTList* all = newAutoreleasedList();
    if (KTClassDescription* super = getSuperClassDescription())
        appendList(all, super->getAllProperties());
    appendList(all, _attributes);
    appendList(all, _relationships);
    return all;
}

// Collects the keys in the order of the properties. A property without a key is left out, so the
// result can be shorter than the input and the indexes need not match.
static KTList* keysOf(KTList* properties)
{
    KTList* keys = newAutoreleasedList();
    for (int i = 0; i < properties->getCount(); ++i)
        if (KTString* key = static_cast<KTProperty*>(properties->getObjectAtIndex(i))->getKey())
            keys->addObject(key);
    return keys;
}

KTList* KTClassDescription::getAllRelationshipNames() { return keysOf(getAllRelationships()); }

// Keys of the properties that are not transient, inherited ones first. The list is built once from
// the properties present at the first call and then returned itself, not as a copy, so callers
// share it and must leave it unchanged.
KTList* KTClassDescription::getAllPersistentKeys()
{
    if (_persistentKeys)
        return _persistentKeys;
    KTList* properties = getAllProperties();
    _persistentKeys = KTNewObject<KTList>();
    for (int i = 0; i < properties->getCount(); ++i) {
        auto* property = static_cast<KTProperty*>(properties->getObjectAtIndex(i));
        if (!property->isTransient() && property->getKey())
            _persistentKeys->addObject(property->getKey());
    }
    return _persistentKeys;
}

// Own outlets come before inherited ones, the reverse of the order in getAllAttributes and
// getAllRelationships.
KTList* KTClassDescription::getAllOutlets()
{
    KTList* all = newAutoreleasedList();
    appendList(all, getOutlets());
    if (KTClassDescription* super = getSuperClassDescription())
        appendList(all, super->getAllOutlets());
    return all;
}

KTList* KTClassDescription::getRelationshipNames() { return keysOf(_relationships ? _relationships : newAutoreleasedList()); }

// Outlets have no list of their own: every relationship of the class counts as one. The result is
// a new list, so changing it leaves the relationships alone.
KTList* KTClassDescription::getOutlets()
{
    KTList* outlets = newAutoreleasedList();
    appendList(outlets, _relationships);
    return outlets;
}

//==============================================================================
// Look-ups by key

static bool keyEquals(KTProperty* property, KTString* key)
{
    return property->getKey() && property->getKey()->isEqualTo(key);
}

// Searches this class first and then its superclasses, so the definition nearest to this class
// wins.
KTAttribute* KTClassDescription::getAttributeForKey(KTString* key)
{
    for (KTClassDescription* d = this; d; d = d->getSuperClassDescription())
        for (int i = 0; d->_attributes && i < d->_attributes->getCount(); ++i) {
            auto* attribute = static_cast<KTAttribute*>(d->_attributes->getObjectAtIndex(i));
            if (keyEquals(attribute, key))
                return attribute;
        }
    return nullptr;
}

// Searches the cache, the own relationships and then the superclass, which repeats the same steps
// with its own cache. The nearest definition wins, and null is returned for a null or unknown key.
KTRelationship* KTClassDescription::getRelationshipForKey(KTString* key)
{
    if (!key)
        return nullptr;
    if (_relationshipCache)
        if (auto* cached = static_cast<KTRelationship*>(_relationshipCache->getObjectForKey(key)))
            return cached;
    KTRelationship* found = nullptr;
    for (int i = 0; _relationships && i < _relationships->getCount() && !found; ++i) {
        auto* relationship = static_cast<KTRelationship*>(_relationships->getObjectAtIndex(i));
        if (keyEquals(relationship, key))
            found = relationship;
    }
    if (!found)
        if (KTClassDescription* super = getSuperClassDescription())
            found = super->getRelationshipForKey(key);
    // An inherited relationship is stored here too, so the next look-up needs no walk up the
    // chain. Misses are not stored. Entries stay until invalidateRelationshipCache, which clears
    // the cache of this one description and not those of its subclasses.
    if (found) {
        if (!_relationshipCache)
            _relationshipCache = KTNewObject<KTDictionary>();
        _relationshipCache->setObjectForKey(found, key);
    }
    return found;
}

// Attributes take precedence over the whole chain: an attribute inherited from a superclass is
// found before a relationship of the same key in this class.
KTProperty* KTClassDescription::getPropertyForKey(KTString* key)
{
    if (KTAttribute* attribute = getAttributeForKey(key))
        return attribute;
    return getRelationshipForKey(key);
}

void KTClassDescription::invalidateRelationshipCache()
{
    KTReleaseAndClear(_relationshipCache);
}

// Finds the member variable behind a key by skipping the first character of the member name: the
// key "classname" matches the member "_classname". That character is not checked. For the full
// name there is getRegisteredMemberVariableWithName.
KTMemberVariableInfo* KTClassDescription::getMemberVariableInfoForKey(KTString* key)
{
    if (!key)
        return nullptr;
    const char* keyText = key->getCString();
    for (KTClassDescription* d = this; d; d = d->getSuperClassDescription()) {
        KTStorage* table = d->_registeredMemberVariables;
        for (int i = 0; table && i < table->getCount(); ++i) {
            auto* info = static_cast<KTMemberVariableInfo*>(table->getElementAtIndex(i));
            const char* name = info->name ? info->name->getCString() : "";
            // The test for an empty name keeps name + 1 from pointing past the terminating zero.
            if (name[0] && std::strcmp(name + 1, keyText) == 0)
                return info;
        }
    }
    return nullptr;
}

KTMemberVariableInfo* KTClassDescription::getRegisteredMemberVariableWithName(KTString* name)
{
    for (KTClassDescription* d = this; d; d = d->getSuperClassDescription()) {
        KTStorage* table = d->_registeredMemberVariables;
        for (int i = 0; table && i < table->getCount(); ++i) {
            auto* info = static_cast<KTMemberVariableInfo*>(table->getElementAtIndex(i));
            if (info->name && info->name->isEqualTo(name))
                return info;
        }
    }
    return nullptr;
}

bool KTClassDescription::hasRegisteredMemberVariables()
{
    for (KTClassDescription* d = this; d; d = d->getSuperClassDescription())
        if (d->_registeredMemberVariables && d->_registeredMemberVariables->getCount() > 0)
            return true;
    return false;
}

// Goes to the attribute if there is one for the key and otherwise to the relationship, the same
// order as in getPotentialValuesForKey, so both reach the same property. An unknown key is
// ignored.
void KTClassDescription::setPotentialValuesForKey(KTList* values, KTString* key)
{
    if (KTAttribute* attribute = getAttributeForKey(key))
        attribute->setPotentialValues(values);
    else if (KTRelationship* relationship = getRelationshipForKey(key))
        relationship->setPotentialValues(values);
}

KTList* KTClassDescription::getPotentialValuesForKey(KTString* key)
{
    if (KTAttribute* attribute = getAttributeForKey(key))
        return attribute->getPotentialValues();
    if (KTRelationship* relationship = getRelationshipForKey(key))
        return relationship->getPotentialValues();
    return nullptr;
}

//==============================================================================
// Class names and relationships between classes

KTClassDescription* KTClassDescription::getClassDescriptionForClassname(KTString* classname)
{
    if (!classname)
        return nullptr;
    // A description that belongs to a model asks that model alone; a miss there does not lead on
    // to the registered classes. getSuperClassDescription differs in this, as it does fall back to
    // the runtime model.
    if (_classModel)
        return _classModel->getClassDescriptionNamed(classname);
    return getRegisteredClassDescriptionWithName(classname);
}

KTClassDescription* KTClassDescription::getDestinationClassDescriptionForRelationship(KTRelationship* relationship)
{
    if (!relationship)
        return nullptr;
    return getClassDescriptionForClassname(relationship->getDestinationClassname());
}

static KTClassDescription* classOfAttributeType(KTAttribute* attribute)
{
    // Just a type with the C type "@" and a class name leads to a class. Other attributes have no
    // destination. The name is looked up among the registered classes, not in the model of the
    // attribute's owner.
    KTAttributeType* type = attribute->getType();
    if (!type || !type->getCType() || !type->getCType()->isEqualToCString("@") || !type->getClassname())
        return nullptr;
    return KTClassDescription::getRegisteredClassDescriptionWithName(type->getClassname());
}

// Asks for a relationship first, the opposite order to getPropertyForKey, which matters when both
// kinds share a key.
KTClassDescription* KTClassDescription::getDestinationClassDescriptionForKey(KTString* key)
{
    if (KTRelationship* relationship = getRelationshipForKey(key))
        return relationship->getDestinationClassDescription();
    if (KTAttribute* attribute = getAttributeForKey(key))
        return classOfAttributeType(attribute);
    return nullptr;
}

KTClassDescription* KTClassDescription::getDestinationClassDescriptionForKeyPath(KTString* path)
{
    KTAssert(path);
    // A single key skips the path cache. It also makes an unknown key return null here, whereas a
    // path with a dot goes through registerPropertyPath, which raises an exception for an unknown
    // key.
    if (!std::strchr(path->getCString(), '.'))
        return getDestinationClassDescriptionForKey(path);
    KTProperty* last = getLastProperty(path);
    if (!last)
        return nullptr;
    if (last->isKindOfClassWithName(KTSTR("KTAttribute")))
        return classOfAttributeType(static_cast<KTAttribute*>(last));
    if (last->isKindOfClassWithName(KTSTR("KTRelationship")))
        return static_cast<KTRelationship*>(last)->getDestinationClassDescription();
    return nullptr;
}

static KTList* relationshipsTo(KTClassDescription* self, KTList* relationships, KTClassDescription* d)
{
    KTList* found = newAutoreleasedList();
    for (int i = 0; relationships && i < relationships->getCount(); ++i) {
        auto* relationship = static_cast<KTRelationship*>(relationships->getObjectAtIndex(i));
        // Classes are compared by identity of their descriptions. A null d selects the
        // relationships without a destination name and also those whose name cannot be resolved,
        // since both sides are null then.
        bool matches = relationship->getDestinationClassname()
            ? self->getDestinationClassDescriptionForRelationship(relationship) == d
            : d == nullptr;
        if (matches)
            found->addObject(relationship);
    }
    return found;
}

// Covers the relationships defined in this class alone; getAllRelationshipsToClassDescription adds
// the inherited ones.
KTList* KTClassDescription::getRelationshipsToClassDescription(KTClassDescription* d)
{
    return relationshipsTo(this, _relationships, d);
}

KTList* KTClassDescription::getAllRelationshipsToClassDescription(KTClassDescription* d)
{
    return relationshipsTo(this, getAllRelationships(), d);
}

// Finds the relationship that leads back from the destination class. A name given by the
// relationship itself decides; otherwise the inverse is inferred, and null is returned whenever
// the inference is not unique.
KTRelationship* KTClassDescription::getInverseRelationshipForKey(KTString* key)
{
    KTRelationship* r = getRelationshipForKey(key);
    if (!r)
        return nullptr;
    KTClassDescription* e = getDestinationClassDescriptionForRelationship(r);
    if (!e)
        return nullptr;
    if (r->getNameToSource())
        if (KTRelationship* named = e->getRelationshipForKey(r->getNameToSource()))
            return named;
    // Just relationships that the destination class defines itself and that point at exactly this
    // class are candidates. With two of them, such as "author" and "editor" both leading here,
    // neither can be preferred.
    KTList* back = e->getRelationshipsToClassDescription(this);
    if (back->getCount() != 1)
        return nullptr;
    auto* c = static_cast<KTRelationship*>(back->getObjectAtIndex(0));
    // Two relationships that each own their destination cannot be the two sides of one link, as
    // each object would then own the other.
    if (r->sourceOwnsDestination() && c->sourceOwnsDestination())
        return nullptr;
    // A class may refer to itself. If a node class has just the relationship "parent" to its own
    // class, the one candidate is "parent" itself, which is not its own inverse.
    if (c == r || c->isEqualTo(r))
        return nullptr;
    return c;
}

//==============================================================================
// Key paths

static std::vector<std::string> splitPath(KTString* path)
{
    std::vector<std::string> parts;
    const char* text = path->getCString();
    int length = int(std::strlen(text));
    int start = 0;
    for (int i = 0; i <= length; ++i)
        if (i == length || text[i] == '.') {
            parts.emplace_back(text + start, size_t(i - start));
            start = i + 1;
        }
    return parts;
}

// Resolves a key path to its list of properties and stores it under the path. Each relationship
// moves the search on to its destination class. The list is stored at the very end, so a path that
// raises an exception leaves no entry behind.
void KTClassDescription::registerPropertyPath(KTString* path)
{
    KTAssert(path);
    KTList* properties = newAutoreleasedList();
    KTClassDescription* current = this;
    for (const std::string& part : splitPath(path)) {
        KTString* key = KTString::createWithChars(part.data(), int(part.size()));
        // An attribute ends the walk, and what follows it in the path is ignored without an error.
        // For "owner.name.length", with name an attribute, the stored list is owner, name.
        if (KTAttribute* attribute = current->getAttributeForKey(key)) {
            properties->addObject(attribute);
            break;
        }
        KTRelationship* relationship = current->getRelationshipForKey(key);
        if (!relationship)
            KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"),
                "initWithClassDescriptionAndPath: failed for key:%s in classdescription:%s", part.c_str(),
                current->getClassname() ? current->getClassname()->getCString() : "");
        properties->addObject(relationship);
        current = relationship->getDestinationClassDescription();
        // Without a description of the destination class the rest cannot be checked. The list ends
        // here, shorter than the path, and no exception is raised.
        if (!current)
            break;
    }
    _propertyPaths->setObjectForKey(properties, path);
}

KTList* KTClassDescription::getPropertyPathForKeyPath(KTString* path)
{
    return path && _propertyPaths ? static_cast<KTList*>(_propertyPaths->getObjectForKey(path)) : nullptr;
}

// Parses a path at its first use and returns the stored list afterwards. The path must not be
// null. A path that cannot be resolved raises an exception, so the callers below use the result
// without testing it. The list belongs to the cache and must not be changed.
KTList* KTClassDescription::getCachedPropertyPath(KTString* path)
{
    KTList* properties = getPropertyPathForKeyPath(path);
    if (!properties) {
        registerPropertyPath(path);
        properties = getPropertyPathForKeyPath(path);
    }
    return properties;
}

void KTClassDescription::unregisterAllPropertyPaths()
{
    KTReleaseAndClear(_propertyPaths);
    // An empty dictionary takes the place of the old one because registerPropertyPath stores into
    // it without a test for null.
    _propertyPaths = KTNewObject<KTDictionary>();
}

// Joins the keys with dots, the reverse of registerPropertyPath except for the parts that method
// ignored. A null or empty list gives an empty string.
KTString* KTClassDescription::getKeyPathForPropertyPath(KTList* properties)
{
    KTString* path = KTNewObject<KTString>();
    path->autorelease();
    for (int i = 0; properties && i < properties->getCount(); ++i) {
        if (i > 0)
            path->appendCString(".");
        path->appendString(static_cast<KTProperty*>(properties->getObjectAtIndex(i))->getKey());
    }
    path->makeImmutable();
    return path;
}

KTString* KTClassDescription::getKeyPathAfterKeyPath(KTString* path, KTString* prefix)
{
    if (!path || !prefix)
        return nullptr;
    // Byte lengths of the 8-bit forms, which are compared.
    int prefixLength = int(std::strlen(prefix->getCString()));
    // The character after the prefix is taken as the separator: "g." after "g" leaves an empty path.
    if (int(std::strlen(path->getCString())) <= prefixLength
        || std::strncmp(path->getCString(), prefix->getCString(), size_t(prefixLength)) != 0)
        return nullptr;
    // Skips the prefix and one more character: "owner.address" after "owner" starts at 5 + 1 = 6
    // and gives "address". A path equal to the prefix has already returned null above.
    return KTString::createWithCString(path->getCString() + prefixLength + 1);
}

bool KTClassDescription::isAttributePath(KTString* path)
{
    KTProperty* last = getLastProperty(path);
    return last && last->isKindOfClassWithName(KTSTR("KTAttribute"));
}

// One relationship anywhere in the path is enough. A path such as "owner.name" is therefore both a
// relationship path and, by its last property, an attribute path.
bool KTClassDescription::isRelationshipPath(KTString* path)
{
    KTList* properties = getCachedPropertyPath(path);
    for (int i = 0; i < properties->getCount(); ++i)
        if (properties->getObjectAtIndex(i)->isKindOfClassWithName(KTSTR("KTRelationship")))
            return true;
    return false;
}

// A single to-many step makes the whole path to-many, even when the steps after it are to-one,
// since the path can then lead to several objects.
bool KTClassDescription::isToMany(KTString* path)
{
    KTList* properties = getCachedPropertyPath(path);
    for (int i = 0; i < properties->getCount(); ++i) {
        KTObject* property = properties->getObjectAtIndex(i);
        if (property->isKindOfClassWithName(KTSTR("KTRelationship")) && static_cast<KTRelationship*>(property)->isToMany())
            return true;
    }
    return false;
}

KTProperty* KTClassDescription::getLastProperty(KTString* path)
{
    return static_cast<KTProperty*>(getCachedPropertyPath(path)->getLastObject());
}

// Cuts the path after the first relationship of the wanted kind. With a to-one "owner" and a
// to-many "items", the path "owner.items.name" gives "owner.items" for toMany true and "owner" for
// false. Null means that no such relationship occurs.
KTString* KTClassDescription::getKeyPathIncludingFirstRelationship(KTString* path, bool toMany)
{
    KTList* properties = getCachedPropertyPath(path);
    KTList* collected = newAutoreleasedList();
    for (int i = 0; i < properties->getCount(); ++i) {
        auto* property = static_cast<KTProperty*>(properties->getObjectAtIndex(i));
        collected->addObject(property);
        if (property->isKindOfClassWithName(KTSTR("KTRelationship")) && static_cast<KTRelationship*>(property)->isToMany() == toMany)
            return getKeyPathForPropertyPath(collected);
    }
    return nullptr;
}

//==============================================================================
// Titles

static bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Turns a key into words: "firstName" becomes "First Name". A space goes just where a capital
// follows a character that is not a capital, so a run of capitals stays together and "myURL"
// becomes "My URL".
KTString* KTClassDescription::getTitleForKey(KTString* key)
{
    if (!key)
        return nullptr;
    std::string title(key->getCString());
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
        title[0] = char(title[0] - 'a' + 'A');
    // Running from the end keeps the positions still to be visited valid, since an insertion moves
    // just the characters behind it. The loop stops at index 1, so title[i - 1] exists and no
    // space is put in front; strings of length 0 or 1 skip it.
    for (size_t i = title.size(); i-- > 1;)
        if (isUpper(title[i]) && !isUpper(title[i - 1]))
            title.insert(i, 1, ' ');
    return KTString::createWithChars(title.data(), int(title.size()));
}

KTString* KTClassDescription::getTitle()
{
    // The first two characters of a class name are taken as a prefix and dropped:
    // "KTClassDescription" becomes "Class Description". A name of one or two characters is used
    // whole, so that something is left, and a null name gives null.
    if (!_classname || _classname->getLength() <= 2)
        return getTitleForKey(_classname);
    return getTitleForKey(KTString::createWithCString(_classname->getCString() + 2));
}

// The title is that of the last key, looked for in the class the path leads to: "owner.firstName"
// gives "First Name". This walks the relationships itself instead of using the path cache, so an
// unknown key raises no exception.
KTString* KTClassDescription::getTitleForKeyPath(KTString* path)
{
    if (!path)
        return nullptr;
    const char* text = path->getCString();
    const char* dot = std::strchr(text, '.');
    if (path->getLength() == 0)
        return path;
    if (!dot)
        return getTitleForKey(path);
    KTString* first = KTString::createWithChars(text, int(dot - text));
    KTRelationship* relationship = getRelationshipForKey(first);
    KTClassDescription* destination = relationship ? relationship->getDestinationClassDescription() : nullptr;
    // When the first key is no relationship or its class is unknown, the remaining path is
    // returned unchanged as its own title. Within a recursion that is the part still left, not the
    // full path.
    if (!destination)
        return path;
    return destination->getTitleForKeyPath(KTString::createWithCString(dot + 1));
}

//==============================================================================
// Caches of other layers

void KTClassDescription::registerKeyValueGetBindingForKey(KTObject* binding, KTString* key)
{
    if (!_keyValueGetBindings)
        _keyValueGetBindings = KTNewObject<KTDictionary>();
    _keyValueGetBindings->setObjectForKey(binding, key);
}

KTObject* KTClassDescription::getKeyValueGetBindingForKey(KTString* key)
{
    return _keyValueGetBindings && key ? _keyValueGetBindings->getObjectForKey(key) : nullptr;
}

// Drops the bindings that another layer stored here by key. The bindings are opaque to this class,
// which just keeps and returns them.
void KTClassDescription::unregisterAllKeyValueGetBindings()
{
    KTReleaseAndClear(_keyValueGetBindings);
    _keyValueGetBindings = KTNewObject<KTDictionary>();
}

void KTClassDescription::addInvalidSelector(KTString* selector)
{
    KTAssert(selector);
    if (!_invalidSelectors)
        _invalidSelectors = KTNewObject<KTList>();
    // Compared by equality, not identity, so a selector is listed once however many string objects
    // spell it.
    if (!_invalidSelectors->containsObject(selector))
        _invalidSelectors->addObject(selector);
}

bool KTClassDescription::isSelectorInvalid(KTString* selector)
{
    return _invalidSelectors && selector && _invalidSelectors->containsObject(selector);
}

void KTClassDescription::removeAllInvalidSelectors()
{
    KTReleaseAndClear(_invalidSelectors);
}

//==============================================================================
// Coding (binary archives, class version 2)

void KTClassDescription::encodeWithCoder(KTCoder* coder)
{
    coder->setVersionForClassname(KTSTR("KTClassDescription"), 2);
    KTObject::encodeWithCoder(coder);
    coder->encodeObject(_classname);
    coder->encodeObject(_attributes);
    coder->encodeObject(_relationships);
    coder->encodeObject(_actionNames);
    coder->encodeObject(_superClassname);
    coder->encodeBool(_isAttributeClass);
}

void KTClassDescription::initWithCoder(KTCoder* coder)
{
    // The version written with the archive decides which fields can be read, so it is fetched
    // before any of them.
    int version = coder->getVersionForClassname(KTSTR("KTClassDescription"));
    KTObject::initWithCoder(coder);
    KTReleaseAndClear(_classname);
    KTReleaseAndClear(_attributes);
    KTReleaseAndClear(_relationships);
    KTReleaseAndClear(_actionNames);
    KTReleaseAndClear(_superClassname);
    // Archives come from files: what is not of the expected class reads as nil.
    KTAssign(_classname, KTCast<KTString>(coder->decodeObject()));
    // Each decodeObject call takes the next object in the archive, so a value of the wrong class
    // is still consumed and the following fields stay aligned. The lists may be null afterwards,
    // which is why other methods test them.
    KTAssign(_attributes, KTCast<KTList>(coder->decodeObject()));
    KTAssign(_relationships, KTCast<KTList>(coder->decodeObject()));
    KTAssign(_actionNames, KTCast<KTList>(coder->decodeObject()));
    KTAssign(_superClassname, KTCast<KTString>(coder->decodeObject()));
    // Version 1 archives end before this flag. Reading it from them would take data that belongs
    // to something else, so the flag keeps its present value.
    if (version > 1)
        _isAttributeClass = coder->decodeBool();
}

void KTClassDescription::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    // The lists are whole now: a damaged archive may have put other objects
    // than properties in them, which are dropped.
    for (KTList** list : {&_attributes, &_relationships}) {
        if (!*list)
            continue;
        KTList* properties = KTNewObject<KTList>();
        for (int i = 0; i < (*list)->getCount(); ++i)
            if (KTProperty* property = KTCast<KTProperty>((*list)->getObjectAtIndex(i))) {
                // The owner is not among the fields this class archives, so it is set again for
                // every property that is kept.
                property->setOwnerClassDescription(this);
                properties->addObject(property);
            }
        KTAssign(*list, properties);
        // KTAssign took a reference of its own; this gives up the one from KTNewObject.
        properties->release();
    }
}

//==============================================================================
// By name

KT_IMPLEMENT_METHOD_TABLE(KTClassDescription, KTObject,
    KT_GETTER(KTClassDescription, "getClassname", "KTString *", getClassname),
    KT_GETTER(KTClassDescription, "getSuperClassname", "KTString *", getSuperClassname),
    KT_GETTER(KTClassDescription, "getAttributes", "KTList *", getAttributes),
    KT_GETTER(KTClassDescription, "getRelationships", "KTList *", getRelationships),
    KT_GETTER(KTClassDescription, "getActionNames", "KTList *", getActionNames),
    KT_GETTER(KTClassDescription, "getAllActionNames", "KTList *", getAllActionNames),
    KT_GETTER(KTClassDescription, "getOutlets", "KTList *", getOutlets),
    KT_HIDDEN_GETTER(KTClassDescription, "getAllRelationshipNames", "KTList *", getAllRelationshipNames),
    KT_SETTER(KTClassDescription, "setClassname", "KTString *", setClassname),
    KT_SETTER(KTClassDescription, "setSuperClassname", "KTString *", setSuperClassname),
    KT_SETTER(KTClassDescription, "setAttributes", "KTList *", setAttributes),
    KT_SETTER(KTClassDescription, "setOutlets", "KTList *", setOutlets),
    KT_SETTER(KTClassDescription, "setRelationships", "KTList *", setRelationships),
    KT_SETTER(KTClassDescription, "setActionNames", "KTList *", setActionNames),
    KT_HIDDEN_SETTER(KTClassDescription, "_editClassname", "KTString *", _editClassname),
    KT_HIDDEN_SETTER(KTClassDescription, "_editSuperClassname", "KTString *", _editSuperClassname),
    KT_HIDDEN_SETTER(KTClassDescription, "_editAttributes", "KTList *", _editAttributes),
    KT_HIDDEN_SETTER(KTClassDescription, "_editRelationships", "KTList *", _editRelationships),
    KT_HIDDEN_SETTER(KTClassDescription, "_editActionNames", "KTList *", _editActionNames),
    KT_HIDDEN_SETTER(KTClassDescription, "_editIsAttributeClass", "bool", _editIsAttributeClass),
    KT_HIDDEN_SETTER(KTClassDescription, "_editVersion", "int", _editVersion))

//==============================================================================
// Allocation statistics

void KTClassDescription::_didAllocateInstance(KTObject* instance)
{
    // There is no lock before initObject has made it or after releaseObjects has cleared it.
    // Allocations in those phases, such as objects created while this description is itself being
    // set up, go uncounted.
    if (!_statisticsLock)
        return;
    // The count and the list change under one lock, so a reader that takes the same lock sees them
    // agree.
    KTLockGuard guard(_statisticsLock);
    _allocationCount++;
    _instances->addObject(instance);
}

void KTClassDescription::_didDeallocateInstance(KTObject* instance)
{
    if (!_statisticsLock)
        return;
    KTLockGuard guard(_statisticsLock);
    _deallocationCount++;
    int index = _instances->getIndexOfObjectIdenticalTo(instance);
    // An instance allocated while there was no lock is not in the list. It still counts as a
    // deallocation, but there is nothing to remove.
    if (index >= 0)
        _instances->removeObjectAtIndex(index);
}

void KTClassDescription::_addExtraBytes(long long bytes)
{
    // An atomic addition needs no lock. Relaxed order is enough because just the sum matters and
    // no other data is published through it.
    _extraBytes.fetch_add(bytes, std::memory_order_relaxed);
}

//==============================================================================
// The description of this class itself.

static void addObjectAttribute(KTClassDescription* d, int32_t offset, const char* member, char cType)
{
    KTString* name = KTString::createStaticWithConstCString(member);
    // The size is 1 for the C type 'b' and that of a pointer for anything else, so the helper fits
    // bool and object members.
    d->addRegisteredMemberVariable(KTMemberVariableInfo{offset, cType == 'b' ? 1 : int32_t(sizeof(void*)), name});
    // The attribute's key is the member name without its first character, "classname" for
    // "_classname". getMemberVariableInfoForKey relies on this same rule to get from the key back
    // to the member.
    d->addAttribute(KTAttribute::createAttributeWithNameAndType(KTString::createWithCString(member + 1),
        KTAttributeType::getDefaultTypeForCType(cType)));
}

// Describes a member that refers to other objects: the variable is always a pointer, whether to
// one object or to a list of many. The relationship is returned so that the caller can adjust its
// ownership.
static KTRelationship* addRelationshipMember(KTClassDescription* d, int32_t offset, const char* member, const char* destination, bool toMany)
{
    KTString* name = KTString::createStaticWithConstCString(member);
    d->addRegisteredMemberVariable(KTMemberVariableInfo{offset, int32_t(sizeof(void*)), name});
    KTString* key = KTString::createWithCString(member + 1);
    KTString* destinationName = KTString::createStaticWithConstCString(destination);
    KTRelationship* relationship = toMany
        ? KTRelationship::createNamedToManyRelationshipToClassWithName(key, destinationName)
        : KTRelationship::createNamedToOneRelationshipToClassWithName(key, destinationName);
    d->addRelationship(relationship);
    return relationship;
}

// Runs once as the setup step of this class's registration and describes the class with its own
// means. Destination classes are given by name, so KTAttribute and the others need not be
// registered at this point.
void KTClassDescription::_setUpDescription(KTClassDescription* d)
{
    addObjectAttribute(d, KT_MEMBER_OFFSET(KTClassDescription, _classname), "_classname", '@');
    addObjectAttribute(d, KT_MEMBER_OFFSET(KTClassDescription, _superClassname), "_superClassname", '@');
    addRelationshipMember(d, KT_MEMBER_OFFSET(KTClassDescription, _attributes), "_attributes", "KTAttribute", true);
    addRelationshipMember(d, KT_MEMBER_OFFSET(KTClassDescription, _relationships), "_relationships", "KTRelationship", true);
    addRelationshipMember(d, KT_MEMBER_OFFSET(KTClassDescription, _actionNames), "_actionNames", "KTString", true);
    addObjectAttribute(d, KT_MEMBER_OFFSET(KTClassDescription, _isAttributeClass), "_isAttributeClass", 'b');
    KTRelationship* model = addRelationshipMember(d, KT_MEMBER_OFFSET(KTClassDescription, _classModel), "_classModel", "KTClassModel", false);
    // A class model contains its descriptions, not the other way round. Marking the link as
    // neither owning nor retaining matches releaseObjects, which leaves _classModel alone, and
    // avoids a cycle of references.
    model->setSourceOwnsDestination(false);
    model->setSourceRetainsDestination(false);
}
