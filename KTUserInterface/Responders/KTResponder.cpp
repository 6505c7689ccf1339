// The responder chain's base behaviour and the dispatch of actions by name.
#include "KTUserInterface/Responders/KTResponder.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Responders/KTAction.h"

// Gives responders the default behaviour of a chain: what a responder does not answer itself is
// asked of getSuperresponder(), which is null here and so ends the climb. Actions are tried first
// as a method of the object's own class, found by the action's name, and the class description
// remembers names that failed. The default handleEvent, validateActionName and drag operations go
// straight up and give a neutral answer at the top. The two selection queries call each other, so
// _isAnsweringSelectionQuery is set around the inner call to stop the recursion.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTResponder, KTObject, KTResponder::setUpClassDescription)

void KTResponder::setUpClassDescription(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, KTResponder, _resignsFirstResponderASAP); }

void KTResponder::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    _resignsFirstResponderASAP = coder->decodeBool();
}

// Must write in the order initWithCoder reads: the superclass part first, then one bool. A value
// added to only one of the two methods would shift what is decoded after it.
void KTResponder::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    coder->encodeBool(_resignsFirstResponderASAP);
}

bool KTResponder::_isDirectMemberVariableAccessRegisteringInverseMethodCalls()
{
    KTApplication* application = KTApplication::getApplication();
    return application && application->isUserInterfaceDesigner();
}

//==============================================================================
// The chain

KTList* KTResponder::getSubresponders()
{
    return nullptr;
}

KTResponder* KTResponder::getSuperresponder()
{
    return nullptr;
}

void KTResponder::responderHierarchyWillBeReleased()
{
    KTList* subresponders = getSubresponders();
    if (!subresponders)
        return;
    // Runs from the last index down, so a subresponder that leaves the list during its call does
    // not move the ones still to be told.
    for (int i = subresponders->getCount() - 1; i >= 0; --i)
        static_cast<KTResponder*>(subresponders->getObjectAtIndex(i))->responderHierarchyWillBeReleased();
}

//==============================================================================
// Actions

void KTResponder::handleAction(KTAction* action)
{
    KTAssert(action != 0);
    KTString* name = action->getName();
    KTAssert(name != 0);
    KTClassDescription* description = getClassDescription();
    // The marks live in the class description, so a failed attempt by one instance spares the
    // others of its class too. A marked name still climbs the chain.
    if (!description->isSelectorInvalid(name)) {
        bool isHandled = false;
        // A class without the method and a method that raised are alike
        // here: either way the class is not offered the name again.
        KTCatchException([&] {
            // A failing invoke() leaves by an exception and skips the assignment below, so
            // isHandled is true only after a normal return.
            KTMethodInvocation::createWithParameters(this, name->getCString(), "v@", action)->invoke();
            isHandled = true;
        });
        if (isHandled)
            return;
        description->addInvalidSelector(name);
    }
    // The superresponder's handleAction runs in full, so an override there can serve names from a
    // table of its own, as KTOutlineView does.
    if (KTResponder* superresponder = getSuperresponder()) {
        superresponder->handleAction(action);
        return;
    }
    KTLog("Action %s not handled", name->getCString());
    KTBeep();
}

bool KTResponder::validateActionName(KTString* name)
{
    KTResponder* superresponder = getSuperresponder();
    // The object is checked before the virtual call; one that fails the check ends the climb with
    // false.
    if (superresponder && KTObjectCheck(superresponder))
        return superresponder->validateActionName(name);
    return false;
}

bool KTResponder::handleEvent(KTEvent* event)
{
    KTResponder* superresponder = getSuperresponder();
    return superresponder ? superresponder->handleEvent(event) : false;
}

bool KTResponder::skipsEvent(KTEvent*) { return false; }
bool KTResponder::handleKeyDown(KTString*, int) { return false; }

//==============================================================================
// Drag and drop

int KTResponder::draggingEntered(KTDraggingInfo* info)
{
    KTResponder* superresponder = getSuperresponder();
    return superresponder ? superresponder->draggingEntered(info) : 0;
}

int KTResponder::draggingUpdated(KTDraggingInfo* info)
{
    KTResponder* superresponder = getSuperresponder();
    return superresponder ? superresponder->draggingUpdated(info) : 0;
}

void KTResponder::draggingExited(KTDraggingInfo* info)
{
    if (KTResponder* superresponder = getSuperresponder())
        superresponder->draggingExited(info);
}

bool KTResponder::prepareForDragOperation(KTDraggingInfo* info)
{
    KTResponder* superresponder = getSuperresponder();
    return superresponder ? superresponder->prepareForDragOperation(info) : false;
}

bool KTResponder::performDragOperation(KTDraggingInfo* info)
{
    KTResponder* superresponder = getSuperresponder();
    return superresponder ? superresponder->performDragOperation(info) : false;
}

void KTResponder::concludeDragOperation(KTDraggingInfo* info)
{
    if (KTResponder* superresponder = getSuperresponder())
        superresponder->concludeDragOperation(info);
}

bool KTResponder::isIndicatingDraggingDestination() { return false; }

//==============================================================================
// First responder

void KTResponder::didBecomeFirstResponder() {}
bool KTResponder::willResignFirstResponder() { return true; }
void KTResponder::setResignsFirstResponderASAP(bool flag) { _resignsFirstResponderASAP = flag; }
bool KTResponder::resignsFirstResponderASAP() { return _resignsFirstResponderASAP; }
bool KTResponder::resignsFirstResponderWhenResigningKeyWindow() { return false; }
// Belongs with the next method: nothing is pending by default, so propagating it succeeds.
bool KTResponder::hasNotPropagatedChanges() { return false; }
bool KTResponder::propergateNotPropagatedChanges() { return true; }

//==============================================================================
// Selection

KTObject* KTResponder::getSelectedObject()
{
    // With only getSelectedObjects overridden, its list is fetched here and a single entry is
    // returned; for no entry or for two, the superresponder is asked instead. With neither query
    // overridden, the inner call finds the flag set and goes up the chain rather than back here.
    if (!_isAnsweringSelectionQuery) {
        _isAnsweringSelectionQuery = true;
        KTList* objects = nullptr;
        KTException* exception = KTCatchException([&] { objects = getSelectedObjects(); });
        // Cleared before the exception is raised again; a flag left set would make later queries
        // skip this responder.
        _isAnsweringSelectionQuery = false;
        if (exception)
            exception->raise();
        if (objects && objects->getCount() == 1)
            return objects->getObjectAtIndex(0);
    }
    KTResponder* superresponder = getSuperresponder();
    return superresponder ? superresponder->getSelectedObject() : nullptr;
}

KTList* KTResponder::getSelectedObjects()
{
    // The mirror case: a subclass that overrides only getSelectedObject has its one object wrapped
    // in a new list. Both queries share the flag, so whichever came first blocks the way back.
    if (!_isAnsweringSelectionQuery) {
        _isAnsweringSelectionQuery = true;
        KTObject* object = nullptr;
        KTException* exception = KTCatchException([&] { object = getSelectedObject(); });
        _isAnsweringSelectionQuery = false;
        if (exception)
            exception->raise();
        if (object)
            return KTList::createWithObjects(object, nullptr);
    }
    KTResponder* superresponder = getSuperresponder();
    return superresponder ? superresponder->getSelectedObjects() : nullptr;
}

void KTResponder::notifyChangedSelection()
{
    if (KTResponder* superresponder = getSuperresponder())
        superresponder->notifyChangedSelection();
}
