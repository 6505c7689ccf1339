// KTInspector: a small view controller that shows and edits the objects
// selected somewhere in the application. Each inspector is made for a class
// of objects (and, through derivation paths, for classes whose objects lead
// to one it inspects), filed under an inspector type, and may ask for a
// qualifier that every inspected object must meet. The class keeps the
// catalogue of inspectors: classes and interface definitions that make one.
//
//     KTInspector::registerInspectorWithName(KTSTR("TrackInspector"), nullptr);
//     KTInspector::registerInspectorsWithRegularExpressionPattern(KTSTR("^.*Inspector$"));
//     KTList* inspectors = KTInspector::createInspectors();
//     KTInspector* shown = KTInspector::findInspectorForObjects(inspectors, selection, nullptr);
//
// Threads: main thread only; the catalogue is unguarded.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTDisplayGroup;
class KTInspector;
class KTInspectorType;
class KTQualifier;

// Hook for applications that steer the choice of inspectors; the lookup of
// this framework does not consult it.
class KTInspectorFinder : public KTObject {
    KT_DECLARE_CLASS(KTInspectorFinder)
public:
    // Answers candidates.
    virtual KTList* inspectorWasFound(KTInspector* inspector, KTList* candidates, KTList* objects, KTString* typeName, bool multiple);
};

class KTInspector : public KTViewController {
    KT_DECLARE_CLASS(KTInspector)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // "getTypeName" and "setTypeName" (a "KTString *"): how definitions set the type.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    // The only selected object, else nil.
    KTObject* getSelectedObject() override;
    KTList* getSelectedObjects() override;

    //==============================================================================
    // What the inspector is made for

    virtual void setTypeName(KTString* name);
    virtual KTString* getTypeName();
    virtual KTInspectorType* getType();
    virtual void setObjectClassName(KTString* name);
    // The explicit name, else the class of the display group's objects, else nil.
    virtual KTString* getObjectClassName();
    // The object class name followed by the derivation classes.
    virtual KTList* getObjectClassNames();
    virtual void setQualifier(KTQualifier* qualifier);
    virtual KTQualifier* getQualifier();
    // Class name to key path; the dictionary keeps its own entries.
    virtual void setDerivationPaths(KTDictionary* paths);
    virtual KTDictionary* getDerivationPaths();
    virtual void setMultipleSelectionSupported(bool flag);
    virtual bool isMultipleSelectionSupported();

    //==============================================================================
    // The objects

    // Derives the inspected objects: an object of a derivation class is
    // replaced by its value at the key path, or dropped without one.
    virtual void setSelectedObjects(KTList* objects);
    void setSelectedObject(KTObject* object);
    virtual void setInspectedObjects(KTList* objects);
    virtual KTList* getInspectedObjects();
    void setInspectedObject(KTObject* object);
    KTObject* getInspectedObject();
    virtual void setDisplayGroup(KTDisplayGroup* group);
    virtual KTDisplayGroup* getDisplayGroup();
    // Raises "KTNotImplementedException".
    virtual KTString* getObjectClassNameForSuperInspector();
    virtual void setIntendedToBeInhertited(bool flag);
    virtual bool isIntendedToBeInhertited();
    // Nil here.
    KTInspector* getEmptyInspector() { return nullptr; }
    KTInspector* getNotAvailableMessageInspector() { return nullptr; }
    KTInspector* getMultipleSelectionMessageInspector() { return nullptr; }

    //==============================================================================
    // The catalogue

    static void registerInspectorWithClassname(KTString* classname);
    // objects: the caller objects of each load, or nil.
    static void registerInspectorWithName(KTString* name, KTDictionary* objects);
    // Every shipped interface definition whose name matches the POSIX extended
    // regular expression; an invalid pattern registers nothing (logged).
    static void registerInspectorsWithRegularExpressionPattern(KTString* pattern);
    static KTList* getRegisteredInspectorClassnames();
    static KTList* getRegisteredInspectorNames();
    // One new inspector per registered class and definition; autoreleased list.
    static KTList* createInspectors();
    // The inspector for the objects' most specific common class, walking up
    // the superclasses; a qualified candidate wins over unqualified ones.
    static KTInspector* findInspectorForObjects(KTList* inspectors, KTList* objects, KTClassDescription* classDescription);
    // Retained.
    static void setInspectorFinder(KTInspectorFinder* finder);
    static KTInspectorFinder* getInspectorFinder();
    // Forgets the catalogue (for tests and for applications that rebuild it).
    static void _resetCatalogue();

    KTString* _objectClassName = nullptr;
    bool _multipleSelectionSupported = false;
    KTDictionary* _derivationPaths = nullptr;
    bool _intendedToBeInhertited = false;
    KTString* _typeName = nullptr;
    KTQualifier* _qualifier = nullptr;
    KTDisplayGroup* _displayGroup = nullptr;
    KTList* _inspectedObjects = nullptr;
    KTList* _selectedObjects = nullptr;
};

KTObject* _KTNew_KTInspector();
KTObject* _KTNew_KTInspectorFinder();
