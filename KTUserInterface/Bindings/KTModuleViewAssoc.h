// KTModuleViewAssoc: lets the model decide what a module view shows. It
// reads the definition's name from "uiName" (a delegate may substitute
// another), hands the module view the objects of "objects" (or the selected
// objects of the group bound to "displayGroup") and the group's editing
// context to load with, or puts the objects into a named display group of
// the loaded module instead.
//
//     KTRef<KTModuleViewAssoc> association = KTRef<KTModuleViewAssoc>::adopt(KTNewObject<KTModuleViewAssoc>());
//     association->setObject(moduleView);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("objects"), nullptr, tracks);   // the selected tracks
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("uiName"), KTSTR("inspectorName"), tracks);
//     association->establishConnection();
//
// A "uiName" that is not a string, or not a single file name (it comes from
// model data, and a definition makes objects by class name), is logged and
// the module view keeps its definition.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTList;
class KTModuleView;
class KTModuleViewAssoc;

// Chooses the definition a module-view association loads. A delegate object
// derives from KTObject (or a subclass) and from this interface.
class KTModuleViewAssocDelegate {
public:
    virtual ~KTModuleViewAssocDelegate() = default;
    // The proposed name unchanged by default.
    virtual KTString* moduleViewAssocRequestsUIName(KTModuleViewAssoc* association, KTList* selectedObjects, KTString* proposedName);
};

class KTModuleViewAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTModuleViewAssoc)
public:
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // "ModuleView".
    KTString* getName() override;
    // Module views.
    bool isValidForObject(KTObject* object) override;
    // Several may drive one module view.
    bool supportsMultipleAssociationsPerTarget() override;
    // "objects", "displayGroup", "uiName".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    void establishConnection() override;
    void breakConnection() override;
    // Name first (emptying the module view on a change), then the load, then
    // the objects. Raises "KTNotImplementedException" for a display-group name
    // together with a bound "uiName".
    void subjectChanged() override;

    KTModuleView* getModuleView() const;
    // Not retained; an object that is no KTModuleViewAssocDelegate is never asked.
    void setModuleViewAssocDelegate(KTObject* delegate) { _delegate = delegate; }
    KTObject* getModuleViewAssocDelegate() const { return _delegate; }
    void setDisplayGroupName(KTString* name);
    KTString* getDisplayGroupName() const { return _displayGroupName; }

    // Asked when an association has no delegate of its own; not retained. The
    // program installs none (the proposed name stands): a seam for tests.
    static void setDefaultModuleViewAssocDelegate(KTObject* delegate);
    static KTObject* getDefaultModuleViewAssocDelegate();

private:
    KTModuleViewAssocDelegate* getUsedDelegate() const;

    KTObject* _delegate = nullptr;
    KTString* _displayGroupName = nullptr;
};

KTObject* _KTNew_KTModuleViewAssoc();
