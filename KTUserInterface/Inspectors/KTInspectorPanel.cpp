// The inspector window: its types, the inspector shown for the selection,
// and the registered panels that follow the global selection.
#include "KTUserInterface/Inspectors/KTInspectorPanel.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Inspectors/KTInspector.h"
#include "KTUserInterface/Inspectors/KTInspectorType.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Runs a panel that shows one inspector at a time for its selected type and objects, and keeps a
// process-wide list of panels that follow a global selection. typeSetupChanged creates the
// inspectors and files them by type name; _updateInspector then looks up those of the selected
// type, lets KTInspector choose one and installs it in the inspector view. A change of type or of
// selection ends in _updateInspector. After types are added or removed, typeSetupChanged has to be
// called before the inspectors and the type selector reflect it.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTInspectorPanel, KTViewController, KTInspectorPanel::setUpClassDescription)

namespace {

// Holds a reference to each registered panel; for a panel made by setupInspectorPanelWithTypeNames
// this is what keeps it alive after that call.
KTList* gPanels = nullptr;
// A copy of the last global selection, nil until one is first set. It serves to recognise a
// selection that has not changed.
KTList* gGlobalSelection = nullptr;

const char* panelTextOf(KTString* string) { return string ? string->getCString() : "(null)"; }

} // namespace

void KTInspectorPanel::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTInspectorPanel, _selectedTypeName);
    KT_RELATIONSHIP_MEMBER(d, KTInspectorPanel, _types, "KTInspectorType", true);
    KT_RELATIONSHIP_MEMBER(d, KTInspectorPanel, _inspectorView, "KTView", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTInspectorPanel, _typeSelector, "KTControl", false)->setSourceOwnsDestination(false);
}

// The collections made here are used without nil tests in the rest of the class, so this must run
// before types or objects are set.
void KTInspectorPanel::initObject()
{
    KTViewController::initObject();
    _types = KTNewObject<KTList>();
    _inspectorsByType = KTNewObject<KTDictionary>();
    _selectedObjects = KTNewObject<KTList>();
}

void KTInspectorPanel::releaseObjects()
{
    KTReleaseAndClear(_selectedTypeName);
    KTReleaseAndClear(_types);
    KTReleaseAndClear(_inspectorView);
    KTReleaseAndClear(_typeSelector);
    KTReleaseAndClear(_currentInspector);
    KTReleaseAndClear(_inspectorsByType);
    KTReleaseAndClear(_selectedObjects);
    KTViewController::releaseObjects();
}

//==============================================================================
// The window

void KTInspectorPanel::makeWindow()
{
    // The definition is optional. What it leaves out is filled in below: first a window, then a
    // view for the inspector.
    if (KTUIDLoader::findFilePathForName(KTSTR("InspectorPanel"))) {
        loadWindowWithName(KTSTR("InspectorPanel"));
    }
    if (!getWindow()) {
        // Also reached when a definition was found but gave no window.
        KTViewController::makeWindow();
        getWindow()->setContentSize(KTMakeSize(200, 400));
    }
    if (!_inspectorView) {
        // Without a definition the whole content shows the inspector.
        KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
        // Covers the whole content, for example 200 by 400 at the origin in the plain window made
        // above; the resizing mask keeps it that way when the window changes size.
        view->setFrame(KTMakeRect(0, 0, getWindow()->getContentSize().width, getWindow()->getContentSize().height));
        view->setAutoresizingMask(KTViewWidthSizable | KTViewHeightSizable);
        getWindow()->addView(view.get());
        // Keeps a reference in the same way as for a view set by a definition, so releaseObjects
        // can treat both alike.
        KTAssign(_inspectorView, view.get());
    }
    _inspectorView->setAutoresizesSubviews(true);
}

// Handles two actions by name and passes the rest, including a nil action, to the base class.
// createInspectorPanel opens another panel with all registered types at each call and leaves this
// one as it is.
void KTInspectorPanel::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("createInspectorPanel")) {
        setupInspectorPanels();
        return;
    }
    if (name && name->isEqualToCString("chooseInspector")) {
        // The selector's integer is taken as an index into _types. The action counts as handled
        // even without a selector.
        if (_typeSelector)
            setSelectedTypeIndex(_typeSelector->getIntValue());
        return;
    }
    KTViewController::handleAction(action);
}

KTList* KTInspectorPanel::getSelectedObjects() { return _selectedObjects; }

//==============================================================================
// Types

void KTInspectorPanel::initWithTypeNames(KTList* names)
{
    for (int i = 0; names && i < names->getCount(); ++i) {
        auto* name = static_cast<KTString*>(names->getObjectAtIndex(i));
        KTInspectorType* type = KTInspectorType::getRegisteredTypeWithName(name);
        // A name without a registered type is registered on the spot, so unknown names still get a
        // place in the panel.
        if (!type)
            type = KTInspectorType::registerTypeWithName(name, name, nullptr);
        addType(type);
    }
    // The order matters: the window definition may supply the type selector, which
    // typeSetupChanged fills with titles, and the inspectors must be filed before a type is
    // selected. With no types, index 0 is out of range and nothing is selected.
    makeWindow();
    typeSetupChanged();
    setSelectedTypeIndex(0);
}

// Replaces all inspectors by new ones and files them by type. The inspector on display is not
// exchanged here; it stays, held by _currentInspector, until the next _updateInspector.
void KTInspectorPanel::typeSetupChanged()
{
    KTList* inspectors = KTInspector::createInspectors();
    _inspectorsByType->removeAllObjects();
    KTRef<KTList> matched = KTRef<KTList>::adopt(KTNewObject<KTList>());
    for (int t = 0; t < _types->getCount(); ++t) {
        KTString* typeName = static_cast<KTInspectorType*>(_types->getObjectAtIndex(t))->getName();
        KTList* ofType = KTList::createWithObjects(nullptr);
        for (int i = 0; i < inspectors->getCount(); ++i) {
            auto* inspector = static_cast<KTInspector*>(inspectors->getObjectAtIndex(i));
            if (typeName && inspector->getTypeName() && inspector->getTypeName()->isEqualTo(typeName)) {
                ofType->addObject(inspector);
                matched->addObject(inspector);
            }
        }
        // A type without inspectors gets an empty list, so getInspectorsForTypeName answers nil
        // just for names that were not filed.
        if (typeName)
            _inspectorsByType->setObjectForKey(ofType, typeName);
    }
    for (int i = 0; i < inspectors->getCount(); ++i) {
        auto* inspector = static_cast<KTInspector*>(inspectors->getObjectAtIndex(i));
        // Inspectors with no type, or with one this panel does not have, are logged and not kept;
        // the autoreleased list was all that held them here.
        if (!matched->containsObjectIdenticalTo(inspector))
            KTLog("%s for %s has an probably invalid type %s", panelTextOf(inspector->getObjectDescription()),
                panelTextOf(inspector->getObjectClassName()), panelTextOf(inspector->getTypeName()));
    }
    if (auto* popUp = KTCast<KTPopUpButton>(_typeSelector)) {
        KTList* titles = KTList::createWithObjects(nullptr);
        for (int t = 0; t < _types->getCount(); ++t) {
            auto* type = static_cast<KTInspectorType*>(_types->getObjectAtIndex(t));
            // A type without a title still takes up a place, so that positions in the pop-up equal
            // positions in _types. If the first of two types has no title, choosing the second
            // still gives index 1.
            titles->addObject(type->getTitle() ? type->getTitle() : KTSTR(""));
        }
        popUp->setItemTitles(titles);
    }
    // Keeps the selected type if it still exists, else takes the first, or nil when there are no
    // types. The name is assigned directly, so the display is not updated from here.
    if (!hasTypeNamed(_selectedTypeName)) {
        KTString* first = _types->getCount() > 0 ? static_cast<KTInspectorType*>(_types->getObjectAtIndex(0))->getName() : nullptr;
        KTAssign(_selectedTypeName, first);
    }
}

KTList* KTInspectorPanel::getInspectorsForTypeName(KTString* name)
{
    return name ? KTCast<KTList>(_inspectorsByType->getObjectForKey(name)) : nullptr;
}

// An index out of range leaves the selection alone. The -1 that getSelectedTypeIndex answers for
// no match can thus be passed back without effect.
void KTInspectorPanel::setSelectedTypeIndex(int index)
{
    if (index < 0 || index >= _types->getCount())
        return;
    setSelectedTypeName(static_cast<KTInspectorType*>(_types->getObjectAtIndex(index))->getName());
}

int KTInspectorPanel::getSelectedTypeIndex()
{
    for (int t = 0; _selectedTypeName && t < _types->getCount(); ++t) {
        KTString* name = static_cast<KTInspectorType*>(_types->getObjectAtIndex(t))->getName();
        if (name && name->isEqualTo(_selectedTypeName))
            return t;
    }
    return -1;
}

void KTInspectorPanel::setSelectedTypeName(KTString* name)
{
    // The name is not checked against _types. An unknown one has no inspectors, so the update
    // below takes the current inspector away.
    KTAssign(_selectedTypeName, name);
    _updateInspector();
}

KTString* KTInspectorPanel::getSelectedTypeName() { return _selectedTypeName; }
KTList* KTInspectorPanel::getTypes() { return _types; }

bool KTInspectorPanel::hasTypeNamed(KTString* name)
{
    for (int t = 0; name && t < _types->getCount(); ++t) {
        KTString* typeName = static_cast<KTInspectorType*>(_types->getObjectAtIndex(t))->getName();
        if (typeName && typeName->isEqualTo(name))
            return true;
    }
    return false;
}

// Replaces the types through addType, which ignores nil, so entries of another class and repeated
// types are left out.
void KTInspectorPanel::setTypes(KTList* types)
{
    KTRef<KTList> given = KTRef<KTList>::retain(types);
    _types->removeAllObjects();
    for (int t = 0; types && t < types->getCount(); ++t)
        addType(KTCast<KTInspectorType>(types->getObjectAtIndex(t)));
}

void KTInspectorPanel::addType(KTInspectorType* type)
{
    if (type && !_types->containsObjectIdenticalTo(type))
        _types->addObject(type);
}

void KTInspectorPanel::removeType(KTInspectorType* type)
{
    const int index = type ? _types->getIndexOfObjectIdenticalTo(type) : -1;
    if (index >= 0)
        _types->removeObjectAtIndex(index);
}

// Hook for subclasses, asked when exactly one object is selected. Nil lets KTInspector work out
// the class from the object itself.
KTClassDescription* KTInspectorPanel::getUsedClassDescriptionForObject(KTObject*) { return nullptr; }

//==============================================================================
// Objects

void KTInspectorPanel::setSelectedObjects(KTList* objects)
{
    KTRef<KTList> given = KTRef<KTList>::retain(objects);
    _selectedObjects->removeAllObjects();
    if (objects)
        _selectedObjects->addObjectsFromList(objects);
    // Updates the inspector before the title. The title is set only if this panel controls its
    // window, so a panel placed in another controller's window leaves that title alone.
    _updateInspector();
    if (isControllingWindow() && getWindow())
        getWindow()->setTitle(getTitleForSelectedObjects());
}

KTString* KTInspectorPanel::getTitleForSelectedObjects()
{
    // An empty selection needs its own title here, because getTitleForObjects would pass nil on
    // and answer nil. One object gives its class title, two or more give Multiple Selection.
    if (_selectedObjects->getCount() == 0)
        return KTSTR("Inspector");
    return getTitleForObjects(_selectedObjects);
}

KTString* KTInspectorPanel::getTitleForObjects(KTList* objects)
{
    if (objects && objects->getCount() > 1)
        return KTSTR("Multiple Selection");
    return getTitleForObject(objects && objects->getCount() == 1 ? objects->getObjectAtIndex(0) : nullptr);
}

KTString* KTInspectorPanel::getTitleForObject(KTObject* object)
{
    KTClassDescription* description = object ? object->getClassDescription() : nullptr;
    return description ? description->getTitle() : nullptr;
}

// Brings the display in line with the selected type and objects. Going from one object to another
// that the same inspector handles keeps the view installed and just passes the new objects on.
void KTInspectorPanel::_updateInspector()
{
    KTList* inspectors = getInspectorsForTypeName(_selectedTypeName);
    KTClassDescription* used = _selectedObjects->getCount() == 1 ? getUsedClassDescriptionForObject(_selectedObjects->getObjectAtIndex(0)) : nullptr;
    KTInspector* found = KTInspector::findInspectorForObjects(inspectors, _selectedObjects, used);
    if (found != _currentInspector) {
        if (_currentInspector) {
            // Taken out of the view while the panel still holds its reference, which may be the
            // last one after typeSetupChanged has emptied the dictionary.
            if (_currentInspector->isInstalled())
                _currentInspector->removeFromView();
            KTReleaseAndClear(_currentInspector);
        }
        if (found) {
            // Retained on its own account, so the inspector survives when typeSetupChanged
            // replaces the filed ones.
            KTAssign(_currentInspector, found);
            if (_inspectorView)
                found->installInView(_inspectorView, _inspectorView->getBounds());
        }
    }
    // Outside the comparison above, because the objects can change while the inspector stays the
    // same. Nil here means that nothing suits the selection.
    if (_currentInspector)
        _currentInspector->setSelectedObjects(_selectedObjects);
}

//==============================================================================
// The registered panels and the global selection

KTInspectorPanel* KTInspectorPanel::setupInspectorPanelWithTypeNames(KTList* names)
{
    KTRef<KTInspectorPanel> panel = KTRef<KTInspectorPanel>::adopt(KTNewObject<KTInspectorPanel>());
    panel->setIsControllingWindow(true);
    // Registered first, so the list holds the panel when the local reference ends. The caller gets
    // a pointer it does not own, and unregisterPanel may release the last reference.
    registerPanel(panel.get());
    panel->initWithTypeNames(names);
    panel->orderWindowFront();
    return panel.get();
}

void KTInspectorPanel::setupInspectorPanels() { setupInspectorPanelWithTypeNames(KTInspectorType::getRegisteredTypeNames()); }

void KTInspectorPanel::registerPanel(KTInspectorPanel* panel)
{
    if (!panel)
        return;
    if (!gPanels)
        gPanels = KTNewObject<KTList>();
    // Compares by identity, so a panel is listed once and gets each selection once. Registering
    // does not pass on the current global selection; the panel receives objects with the next
    // change.
    if (!gPanels->containsObjectIdenticalTo(panel))
        gPanels->addObject(panel);
}

void KTInspectorPanel::unregisterPanel(KTInspectorPanel* panel)
{
    const int index = gPanels && panel ? gPanels->getIndexOfObjectIdenticalTo(panel) : -1;
    if (index >= 0)
        gPanels->removeObjectAtIndex(index);
}

bool KTInspectorPanel::arePanelsRegistered() { return gPanels && gPanels->getCount() > 0; }

// Searches in registration order, so the first panel wins when several have the type. A nil name
// finds none.
KTInspectorPanel* KTInspectorPanel::getPanelForTypeName(KTString* name)
{
    for (int i = 0; gPanels && i < gPanels->getCount(); ++i) {
        auto* panel = static_cast<KTInspectorPanel*>(gPanels->getObjectAtIndex(i));
        if (panel->hasTypeNamed(name))
            return panel;
    }
    return nullptr;
}

KTList* KTInspectorPanel::getRegisteredPanels() { return gPanels; }

void KTInspectorPanel::setGloballySelectedObjects(KTList* objects)
{
    // Clearing a selection that was never set has nothing to do. The next test stops a list equal
    // to the stored one, so selecting the same objects twice updates the panels once.
    if (!objects && !gGlobalSelection)
        return;
    if (objects && gGlobalSelection && gGlobalSelection->isEqualTo(objects))
        return;
    KTRef<KTList> given = KTRef<KTList>::retain(objects);
    if (!gGlobalSelection)
        gGlobalSelection = KTNewObject<KTList>();
    gGlobalSelection->removeAllObjects();
    if (objects)
        gGlobalSelection->addObjectsFromList(objects);
    // A panel may unregister while it follows the selection.
    KTRef<KTList> panels = KTRef<KTList>::retain(gPanels ? KTList::createWithList(gPanels) : nullptr);
    // Works on the copy: a panel unregistered during the loop is still alive and still gets this
    // selection, while one registered during the loop waits for the next.
    for (int i = 0; panels && i < panels->getCount(); ++i)
        static_cast<KTInspectorPanel*>(panels->getObjectAtIndex(i))->setSelectedObjects(objects);
}

KTList* KTInspectorPanel::getGloballySelectedObjects() { return gGlobalSelection; }

// Gives up the panels and the stored selection. Both lists are made again on demand, and after
// this even a selection equal to the former one counts as new.
void KTInspectorPanel::_resetPanels()
{
    KTReleaseAndClear(gPanels);
    KTReleaseAndClear(gGlobalSelection);
}
