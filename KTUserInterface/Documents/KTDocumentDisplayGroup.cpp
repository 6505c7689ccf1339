// A document's root display group with its editing context, and windows
// opened on given objects.
#include "KTUserInterface/Documents/KTDocument.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Windows/KTWindow.h"

void KTDocument::setRootDisplayGroup(KTDisplayGroup* group)
{
    KTAssign(_rootDisplayGroup, group);
    // The group is assigned first because getEditingContext() reads the context from it. A null
    // group, or one without a context, leaves the present undo manager in place.
    if (KTEditingContext* context = getEditingContext())
        setUndoManager(context->getUndoManager());
}

void KTDocument::setEditingContext(KTEditingContext* context)
{
    if (!_rootDisplayGroup)
        _rootDisplayGroup = KTNewObject<KTDisplayGroup>();
    _rootDisplayGroup->setEditingContext(context);
    if (context)
        setUndoManager(context->getUndoManager());
}

KTEditingContext* KTDocument::getEditingContext()
{
    return _rootDisplayGroup ? _rootDisplayGroup->getEditingContext() : nullptr;
}

void KTDocument::responderHierarchyWillBeReleased()
{
    // Taking the responders apart can drop the last other reference to the document, and its
    // members are still needed below.
    KTRef<KTDocument> keep = KTRef<KTDocument>::retain(this);
    KTResponder::responderHierarchyWillBeReleased();
    if (_rootDisplayGroup)
        _rootDisplayGroup->responderHierarchyWillBeReleased();
    if (KTEditingContext* context = getEditingContext())
        context->responderHierarchyWillBeReleased();
}

bool KTDocument::openWindowWithRootObjects(KTList* rootObjects, KTString* uiName)
{
    KTAssert(rootObjects);
    KTAssert(rootObjects->getCount());
    if (!uiName) {
        KTLog("KTDocument::openWindowWithRootObjects() should be implemented for uiName==0 by concrete subclasses");
        return false;
    }
    KTRef<KTDocument> keep = KTRef<KTDocument>::retain(this);
    // The objects join the context before a window shows them, so edits made there are to objects
    // the context already knows.
    if (KTEditingContext* context = getEditingContext())
        context->addObjectsIfAbsent(rootObjects);
    KTDictionary* objects = KTDictionary::create();
    KTViewController* controller = KTViewController::createWindowControllerWithName(uiName, objects, this);
    KTWindow* window = controller->getWindow();
    KTString* geometryName = window->getGeometryName();
    // A geometry name from the interface definition wins. Otherwise the definition's own name
    // serves, and the stored geometry is read only after that name is set, since it is looked up
    // for the window by it.
    if (!geometryName || geometryName->getLength() == 0) {
        window->setGeometryName(uiName);
        window->setupGeometryFromPreferences();
    }
    auto* group = KTCast<KTDisplayGroup>(KTUIDLoader::findLoadedDisplayGroup(controller, objects));
    // The window already exists, so the controller is added without the window making and titling
    // of addWindowController(). This comes before setObjects(), so the controller has its document
    // by the time the objects appear.
    _addWindowController(controller);
    if (group) {
        group->setObjects(rootObjects);
        group->warnIfRootWithoutKeptGlobalIDs(uiName);
    }
    controller->orderWindowFront();
    return true;
}
