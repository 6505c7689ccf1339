// KTInspectorPanel: the inspector window. For its selected inspector type it
// shows the one inspector that fits the current selection, installed in its
// inspector view; a type selector (a pop-up gets the types' titles) chooses
// the type. Registered panels follow the application's global selection.
//
//     KTInspectorPanel::setupInspectorPanelWithTypeNames(KTList::createWithObjects(KTSTR("Attributes"), nullptr));
//     KTInspectorPanel::setGloballySelectedObjects(selection);   // every registered panel follows
//
// The window comes from the definition "InspectorPanel" (outlets
// "_inspectorView" and "_typeSelector", action "chooseInspector"); without
// one a 200 x 400 window is made in code.
//
// Threads: main thread only; the registered panels and the global selection
// are process-wide and unguarded.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controllers/KTViewController.h"

class KTControl;
class KTInspector;
class KTInspectorType;

class KTInspectorPanel : public KTViewController {
    KT_DECLARE_CLASS(KTInspectorPanel)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // The definition "InspectorPanel", else a window of 200 x 400 made here.
    void makeWindow() override;
    // "createInspectorPanel" and "chooseInspector"; others go to the base.
    void handleAction(KTAction* action) override;
    KTList* getSelectedObjects() override;

    //==============================================================================
    // Types and objects

    // Registers the types that are missing, then builds the window and the
    // inspectors and selects the first type.
    virtual void initWithTypeNames(KTList* names);
    // Shows the inspector for the objects and titles a controlled window.
    virtual void setSelectedObjects(KTList* objects);
    // "Inspector", "Multiple Selection" or the class's title.
    virtual KTString* getTitleForSelectedObjects();
    virtual KTString* getTitleForObject(KTObject* object);
    virtual KTString* getTitleForObjects(KTList* objects);
    virtual void setSelectedTypeIndex(int index);
    // -1 when the selected name is none of the types'.
    virtual int getSelectedTypeIndex();
    virtual void setSelectedTypeName(KTString* name);
    virtual KTString* getSelectedTypeName();
    virtual KTList* getTypes();
    virtual bool hasTypeNamed(KTString* name);
    virtual void setTypes(KTList* types);
    virtual void addType(KTInspectorType* type);
    virtual void removeType(KTInspectorType* type);
    // Nil here: a subclass may name the class a single object is inspected as.
    virtual KTClassDescription* getUsedClassDescriptionForObject(KTObject* object);

    // Creates the inspectors anew and files them by type.
    void typeSetupChanged();
    KTInspector* getCurrentInspector() const { return _currentInspector; }
    // The type's inspectors, in creation order (nil for an unknown type).
    KTList* getInspectorsForTypeName(KTString* name);
    KTView* getInspectorView() const { return _inspectorView; }
    KTControl* getTypeSelector() const { return _typeSelector; }

    //==============================================================================
    // The registered panels and the global selection

    static KTInspectorPanel* setupInspectorPanelWithTypeNames(KTList* names);
    static void setupInspectorPanels();
    static void registerPanel(KTInspectorPanel* panel);
    static void unregisterPanel(KTInspectorPanel* panel);
    static bool arePanelsRegistered();
    static KTInspectorPanel* getPanelForTypeName(KTString* name);
    static KTList* getRegisteredPanels();
    // Equal selections are passed on once.
    static void setGloballySelectedObjects(KTList* objects);
    static KTList* getGloballySelectedObjects();
    // Forgets the registered panels and the global selection (for tests).
    static void _resetPanels();

    KTString* _selectedTypeName = nullptr;
    KTList* _types = nullptr;
    KTView* _inspectorView = nullptr;
    KTControl* _typeSelector = nullptr;

private:
    void _updateInspector();

    KTInspector* _currentInspector = nullptr;
    KTDictionary* _inspectorsByType = nullptr;
    KTList* _selectedObjects = nullptr;
};

KTObject* _KTNew_KTInspectorPanel();
