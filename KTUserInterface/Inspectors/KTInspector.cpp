// Inspectors: what each is made for, deriving the inspected objects, and the
// catalogue that creates them and finds the one for a selection.
#include "KTUserInterface/Inspectors/KTInspector.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Definitions/KTUIDesignerDoc.h"
#include "KTUserInterface/Inspectors/KTInspectorType.h"

#include <cstring>

#include <regex.h>

// Implements an inspector, a view controller made for objects of certain classes, and a
// process-wide catalogue that creates inspectors and picks one for a selection. Registration fills
// lists of class names and definition names; createInspectors turns both into new inspectors, and
// findInspectorForObjects chooses among the list its caller passes in. The chosen inspector gets
// the objects through setSelectedObjects, which replaces some by the value at a derivation path
// and hands the result to setInspectedObjects. From there they go to the display group if there is
// one, else to the inspector's own list. initObject must have run before objects are set.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTInspector, KTViewController, KTInspector::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTInspectorFinder, KTObject)

namespace {

const char* const kInspectorSourceName = "KTUserInterface/KTInspector";

// Nil until the first class name is registered, so loops over it test the pointer first and
// callers of the getter must expect nil.
KTList* gClassnames = nullptr;
// Definition names in registration order, and the caller objects of those that have some.
KTList* gDefinitionNames = nullptr;
// Created together with gDefinitionNames and released with it, so a test of the name list covers
// both.
KTDictionary* gDefinitionObjects = nullptr;
KTInspectorFinder* gFinder = nullptr;

// Gives log calls a printable text, since a null pointer must not be passed for %s.
const char* textOf(KTString* string) { return string ? string->getCString() : "(null)"; }

bool isEmpty(KTString* string) { return !string || string->getLength() == 0; }

} // namespace

KTList* KTInspectorFinder::inspectorWasFound(KTInspector*, KTList* candidates, KTList*, KTString*, bool) { return candidates; }

// Publishes the members to the class description under their field names. The display group and
// the two object lists are declared as not owned in the model, yet the inspector still holds
// references to them, which releaseObjects gives up.
void KTInspector::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTInspector, _objectClassName);
    KT_ATTRIBUTE_MEMBER(d, KTInspector, _multipleSelectionSupported);
    KT_CLASS_ATTRIBUTE_MEMBER(d, KTInspector, _derivationPaths, "KTDictionary");
    KT_ATTRIBUTE_MEMBER(d, KTInspector, _intendedToBeInhertited);
    KT_ATTRIBUTE_MEMBER(d, KTInspector, _typeName);
    KT_RELATIONSHIP_MEMBER(d, KTInspector, _qualifier, "KTQualifier", false);
    KT_RELATIONSHIP_MEMBER(d, KTInspector, _displayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTInspector, _inspectedObjects, "KTObject", true)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTInspector, _selectedObjects, "KTObject", true)->setSourceOwnsDestination(false);
}

// Creates the dictionary and both lists up front. The selection methods use them without a nil
// test, so a subclass that overrides this must call it before it sets objects.
void KTInspector::initObject()
{
    KTViewController::initObject();
    _derivationPaths = KTNewObject<KTDictionary>();
    _inspectedObjects = KTNewObject<KTList>();
    _selectedObjects = KTNewObject<KTList>();
}

void KTInspector::releaseObjects()
{
    KTReleaseAndClear(_objectClassName);
    KTReleaseAndClear(_derivationPaths);
    KTReleaseAndClear(_typeName);
    KTReleaseAndClear(_qualifier);
    KTReleaseAndClear(_displayGroup);
    KTReleaseAndClear(_inspectedObjects);
    KTReleaseAndClear(_selectedObjects);
    KTViewController::releaseObjects();
}

// Maps selector names to the virtual accessors, so an override of getTypeName or setTypeName is
// honoured here too. Selectors other than these two go on to the base class.
intptr_t KTInspector::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (std::strcmp(selector, "getTypeName") == 0)
        return KTSetTypedResult<KTString*>("KTString *", arguments, getTypeName());
    if (std::strcmp(selector, "setTypeName") == 0) {
        setTypeName(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    return KTViewController::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// What the inspector is made for

void KTInspector::setTypeName(KTString* name) { KTAssign(_typeName, name); }
KTString* KTInspector::getTypeName() { return _typeName; }
// Looks the type up by name at each call and keeps no pointer, so a type registered after the name
// was set is still found.
KTInspectorType* KTInspector::getType() { return _typeName ? KTInspectorType::getRegisteredTypeWithName(_typeName) : nullptr; }
void KTInspector::setObjectClassName(KTString* name) { KTAssign(_objectClassName, name); }

KTString* KTInspector::getObjectClassName()
{
    if (_objectClassName)
        return _objectClassName;
    // Without an explicit name the class follows the display group, so the answer can change when
    // another group is set.
    KTClassDescription* description = _displayGroup ? _displayGroup->getObjectClassDescription() : nullptr;
    return description ? description->getClassname() : nullptr;
}

// Builds a new list at each call; findInspectorForObjects matches against it. An object class
// Track with derivation paths for Track and Album gives Track, Album: the explicit class comes
// first and a name is not listed twice.
KTList* KTInspector::getObjectClassNames()
{
    KTList* names = KTList::createWithObjects(nullptr);
    if (KTString* name = getObjectClassName())
        names->addObject(name);
    KTList* keys = _derivationPaths ? _derivationPaths->getAllKeys() : nullptr;
    for (int i = 0; keys && i < keys->getCount(); ++i)
        if (!names->containsObject(keys->getObjectAtIndex(i)))
            names->addObject(keys->getObjectAtIndex(i));
    return names;
}

void KTInspector::setQualifier(KTQualifier* qualifier) { KTAssign(_qualifier, qualifier); }
KTQualifier* KTInspector::getQualifier() { return _qualifier; }

void KTInspector::setDerivationPaths(KTDictionary* paths)
{
    // Copies the caller's dictionary, so later changes to it do not reach the inspector. Nil
    // becomes an empty dictionary, because setSelectedObjects asks for the keys without a nil
    // test.
    KTRef<KTDictionary> copy = KTRef<KTDictionary>::retain(paths ? KTDictionary::createWithDictionary(paths) : KTDictionary::create());
    KTAssign(_derivationPaths, copy.get());
}

KTDictionary* KTInspector::getDerivationPaths() { return _derivationPaths; }
void KTInspector::setMultipleSelectionSupported(bool flag) { _multipleSelectionSupported = flag; }
bool KTInspector::isMultipleSelectionSupported() { return _multipleSelectionSupported; }
void KTInspector::setIntendedToBeInhertited(bool flag) { _intendedToBeInhertited = flag; }
bool KTInspector::isIntendedToBeInhertited() { return _intendedToBeInhertited; }
// Stores the group but moves no objects into it; they arrive with the next setInspectedObjects.
// Set the group before the objects.
void KTInspector::setDisplayGroup(KTDisplayGroup* group) { KTAssign(_displayGroup, group); }
KTDisplayGroup* KTInspector::getDisplayGroup() { return _displayGroup; }

KTString* KTInspector::getObjectClassNameForSuperInspector() { _KTRaiseNotImplemented("getObjectClassNameForSuperInspector", kInspectorSourceName); }

//==============================================================================
// The objects

KTObject* KTInspector::getSelectedObject() { return _selectedObjects->getCount() == 1 ? _selectedObjects->getObjectAtIndex(0) : nullptr; }

KTList* KTInspector::getSelectedObjects() { return _selectedObjects; }

void KTInspector::setSelectedObject(KTObject* object)
{
    setSelectedObjects(object ? KTList::createWithObjects(object, nullptr) : KTList::createWithObjects(nullptr));
}

// Keeps the selection as given in _selectedObjects and works out the inspected objects on a copy.
// Nil counts as an empty selection and also empties what is inspected.
void KTInspector::setSelectedObjects(KTList* objects)
{
    KTRef<KTList> given = KTRef<KTList>::retain(objects);
    _selectedObjects->removeAllObjects();
    if (objects)
        _selectedObjects->addObjectsFromList(objects);
    // The copy lets entries be replaced or removed below while getSelectedObjects still answers
    // the original selection.
    KTList* inspected = KTList::createWithList(_selectedObjects);
    KTList* classes = _derivationPaths->getAllKeys();
    // Runs backwards because entries may be removed. With a, b, c and no derived value for b,
    // removing index 1 moves c to 1, which is already done, and the loop goes on with a at 0.
    for (int i = inspected->getCount() - 1; i >= 0; --i) {
        KTObject* object = inspected->getObjectAtIndex(i);
        for (int k = 0; k < classes->getCount(); ++k) {
            auto* classname = static_cast<KTString*>(classes->getObjectAtIndex(k));
            // Matches subclasses as well. If an object fits several derivation classes, the first
            // one in the order of getAllKeys decides.
            if (!object->isKindOfClassWithName(classname))
                continue;
            auto* path = KTCast<KTString>(_derivationPaths->getObjectForKey(classname));
            // An entry that is not a string counts as a missing path, so the object is dropped
            // just as if its value were nil.
            KTObject* derived = path ? object->getValueForKeyPath(path) : nullptr;
            if (derived)
                inspected->setObjectAtIndex(derived, i);
            else
                inspected->removeObjectAtIndex(i);
            // Stops after one match: index i now holds the derived object, or no longer holds this
            // entry at all. A derived object is therefore not derived a second time.
            break;
        }
    }
    setInspectedObjects(inspected);
}

void KTInspector::setInspectedObjects(KTList* objects)
{
    // Keeps the caller's list alive to the end, even if replacing the old contents releases
    // whatever else was holding it.
    KTRef<KTList> given = KTRef<KTList>::retain(objects);
    if (_displayGroup) {
        _displayGroup->setObjects(objects);
        // Selects everything just set, so whatever follows the group's selection covers all
        // inspected objects. The objects have to be in the group before they can be selected
        // there.
        _displayGroup->setSelectedObjects(objects);
        return;
    }
    _inspectedObjects->removeAllObjects();
    if (objects)
        _inspectedObjects->addObjectsFromList(objects);
}

KTList* KTInspector::getInspectedObjects()
{
    // A group without objects does not count, and the inspector's own list is answered instead.
    // The result may be the live list of the group or of the inspector, not a copy.
    if (_displayGroup && _displayGroup->getObjects() && _displayGroup->getObjects()->getCount() > 0)
        return _displayGroup->getObjects();
    return _inspectedObjects;
}

void KTInspector::setInspectedObject(KTObject* object)
{
    setInspectedObjects(object ? KTList::createWithObjects(object, nullptr) : KTList::createWithObjects(nullptr));
}

KTObject* KTInspector::getInspectedObject()
{
    KTList* inspected = getInspectedObjects();
    // Answers an object just when there is exactly one; none and several both give nil, so callers
    // that must tell them apart need getInspectedObjects.
    return inspected && inspected->getCount() == 1 ? inspected->getObjectAtIndex(0) : nullptr;
}

//==============================================================================
// The catalogue

void KTInspector::registerInspectorWithClassname(KTString* classname)
{
    KTAssert(classname);
    if (!gClassnames)
        gClassnames = KTNewObject<KTList>();
    // Registering a class name again changes nothing, so createInspectors makes one inspector for
    // it, at the place of its first registration.
    if (!gClassnames->containsObject(classname))
        gClassnames->addObject(classname);
}

void KTInspector::registerInspectorWithName(KTString* name, KTDictionary* objects)
{
    KTAssert(name);
    if (!gDefinitionNames) {
        gDefinitionNames = KTNewObject<KTList>();
        gDefinitionObjects = KTNewObject<KTDictionary>();
    }
    if (!gDefinitionNames->containsObject(name))
        gDefinitionNames->addObject(name);
    // The last registration decides about the caller objects, while the name keeps its first
    // place. Passing nil for a known name removes the objects it had, and the pattern registration
    // below passes nil for every match.
    if (objects)
        gDefinitionObjects->setObjectForKey(objects, name);
    else
        gDefinitionObjects->removeObjectForKey(name);
}

void KTInspector::registerInspectorsWithRegularExpressionPattern(KTString* pattern)
{
    KTAssert(pattern);
    // The definitions are searched through the application, so a call made before it exists
    // registers nothing and logs nothing.
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return;
    regex_t expression;
    // REG_NOSUB asks for a plain yes or no, which is why regexec below gets no match array. A
    // pattern that failed to compile must not reach regfree, hence the return.
    if (regcomp(&expression, pattern->getCString(), REG_EXTENDED | REG_NOSUB) != 0) {
        KTLog("KTInspector: %s is no regular expression", pattern->getCString());
        return;
    }
    KTList* paths = application->getResourceFilePathsWithTypes(KTList::createWithObjects(KTUIDesignerDoc::getFileType(), nullptr));
    for (int i = 0; paths && i < paths->getCount(); ++i) {
        KTString* name = static_cast<KTFilePath*>(paths->getObjectAtIndex(i))->getLastPathComponentWithoutExtension();
        // The expression may match anywhere in the name unless it is anchored: Inspector also
        // accepts TrackInspectorOld, while Inspector$ does not.
        if (name && regexec(&expression, name->getCString(), 0, nullptr, 0) == 0)
            registerInspectorWithName(name, nullptr);
    }
    // Frees what regcomp allocated. The loop has no early return, so this line is reached after
    // each successful compilation.
    regfree(&expression);
}

KTList* KTInspector::getRegisteredInspectorClassnames() { return gClassnames; }
KTList* KTInspector::getRegisteredInspectorNames() { return gDefinitionNames; }

// Makes new inspectors at each call, first from the classes and then from the definitions, each
// group in registration order. That order matters, because findInspectorForObjects breaks ties by
// position in the list.
KTList* KTInspector::createInspectors()
{
    KTList* inspectors = KTList::createWithObjects(nullptr);
    for (int i = 0; gClassnames && i < gClassnames->getCount(); ++i) {
        KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(
            static_cast<KTString*>(gClassnames->getObjectAtIndex(i)));
        // Skips names without a class description and classes that cannot be instantiated, without
        // a log line.
        if (!description || !description->canCreateNewObjects())
            continue;
        KTObject* object = description->newObject();
        object->_initNewObject();
        // Autoreleased before the cast, so an object that turns out to be no inspector is given up
        // as well.
        object->autorelease();
        if (auto* inspector = KTCast<KTInspector>(object)) {
            inspector->getView();
            inspectors->addObject(inspector);
        }
    }
    for (int i = 0; gDefinitionNames && i < gDefinitionNames->getCount(); ++i) {
        auto* name = static_cast<KTString*>(gDefinitionNames->getObjectAtIndex(i));
        auto* callerObjects = KTCast<KTDictionary>(gDefinitionObjects->getObjectForKey(name));
        // Each load fills its own dictionary with the definition's named objects.
        KTDictionary* objects = callerObjects ? KTDictionary::createWithDictionary(callerObjects) : KTDictionary::create();
        KTViewController* created = KTViewController::createViewControllerWithName(name, objects);
        auto* inspector = KTCast<KTInspector>(created);
        // Also covers a load that gave nothing; the class is then logged as (null) and the
        // remaining definitions are still loaded.
        if (!inspector) {
            KTString* classname = created && created->getClassDescription() ? created->getClassDescription()->getClassname() : nullptr;
            KTLog("%s is not a KTInspector (%s)", textOf(classname), name->getCString());
            continue;
        }
        // Both checks only log and the inspector is added anyway. Without a class name
        // findInspectorForObjects cannot match it, and without a type KTInspectorPanel files it
        // under none of its types.
        KTList* classNames = inspector->getObjectClassNames();
        if (!classNames || classNames->getCount() == 0)
            KTLog("Inspector %s does not define a class to inspect.", name->getCString());
        if (isEmpty(inspector->getTypeName()))
            KTLog("Inspector %s does not define a type.", name->getCString());
        inspectors->addObject(inspector);
    }
    return inspectors;
}

// Walks from the common class to its superclasses and stops at the first level with a candidate,
// so an unqualified inspector for the subclass beats a qualified one for the superclass. Answers
// nil when no level has one.
KTInspector* KTInspector::findInspectorForObjects(KTList* inspectors, KTList* objects, KTClassDescription* classDescription)
{
    // Must come before the class lookup: an empty selection is an ordinary case answered with nil,
    // whereas objects without a common class raise an assertion.
    if (!objects || objects->getCount() == 0)
        return nullptr;
    KTClassDescription* usedSuperclassDesc = classDescription ? classDescription : KTClassDescription::getCommonClassDescriptionForObjects(objects);
    if (!usedSuperclassDesc)
        _KTRaiseAssertion(__LINE__, __FILE__, "usedSuperclassDesc");
    const bool several = objects->getCount() > 1;
    for (KTClassDescription* d = usedSuperclassDesc; d; d = d->getSuperClassDescription()) {
        KTInspector* firstUnqualified = nullptr;
        KTInspector* lastQualified = nullptr;
        for (int i = 0; inspectors && i < inspectors->getCount(); ++i) {
            auto* inspector = KTCast<KTInspector>(inspectors->getObjectAtIndex(i));
            if (!inspector || !inspector->getObjectClassNames()->containsObject(d->getClassname()))
                continue;
            if (several && !inspector->isMultipleSelectionSupported())
                continue;
            KTQualifier* qualifier = inspector->getQualifier();
            bool rejected = false;
            // Every object must pass, and the test uses the objects as passed in, before any
            // derivation path is applied. An inspector without a qualifier is not rejected here.
            for (int k = 0; qualifier && !rejected && k < objects->getCount(); ++k)
                rejected = !qualifier->evaluateWithObject(objects->getObjectAtIndex(k));
            if (rejected)
                continue;
            // Among qualified inspectors the last one wins, among unqualified ones the first. For
            // A unqualified, then B and C qualified, the answer is C if both qualifiers accept, B
            // if only B's does, and A if neither does.
            if (qualifier)
                lastQualified = inspector;
            else if (!firstUnqualified)
                firstUnqualified = inspector;
        }
        if (lastQualified)
            return lastQualified;
        if (firstUnqualified)
            return firstUnqualified;
    }
    return nullptr;
}

void KTInspector::setInspectorFinder(KTInspectorFinder* finder)
{
    // Retains the new finder before releasing the old one, so setting the same finder again cannot
    // destroy it in between.
    if (finder)
        finder->retain();
    if (gFinder)
        gFinder->release();
    gFinder = finder;
}

KTInspectorFinder* KTInspector::getInspectorFinder() { return gFinder; }

void KTInspector::_resetCatalogue()
{
    KTReleaseAndClear(gClassnames);
    KTReleaseAndClear(gDefinitionNames);
    KTReleaseAndClear(gDefinitionObjects);
    // Goes through the setter so that the reference held on the finder is released too.
    setInspectorFinder(nullptr);
}
