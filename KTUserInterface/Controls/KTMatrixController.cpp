// Groups of controls that act as one.
#include "KTUserInterface/Controls/KTMatrixController.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Makes a list of controls behave as one control with one value, the index of the control that is
// on. Each inserted control gets this controller as responder and a common action name, so its
// actions arrive in handleAction, which adjusts the selection and passes the action on to the
// controller's own responder. The selection is not stored: getIntValue reads it from the controls
// each time, and the setters write it into them. The list is created in initObject, which must
// have run before the other methods are used.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTMatrixController, KTResponder, KTMatrixController::setUpClassDescription)

namespace {

// insertControlAtIndex gives this name to the controls and handleAction accepts no other, so both
// must take it from here.
KTString* controlDidActName() { return KTSTR("KTControlDidAct"); }

// -1 is the cleared state, not a selection.
bool isOn(KTControl* control)
{
    const int value = control->getIntValue();
    return value != 0 && value != -1;
}

} // namespace

void KTMatrixController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTMatrixController, _controls, "KTControl", true);
    KT_ATTRIBUTE_MEMBER(d, KTMatrixController, _actionName);
    KTRelationship* responder = KT_RELATIONSHIP_MEMBER(d, KTMatrixController, _responder, "KTResponder", false);
    // Describes the field as setResponder treats it: the responder is retained, but it is not a
    // part owned by the controller.
    responder->setSourceOwnsDestination(false);
    responder->setSourceRetainsDestination(true);
}

void KTMatrixController::initObject()
{
    KTResponder::initObject();
    _controls = KTNewObject<KTList>();
}

void KTMatrixController::releaseObjects()
{
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_controls);
    KTReleaseAndClear(_responder);
    KTResponder::releaseObjects();
}

KTResponder* KTMatrixController::getSuperresponder() { return _responder; }

// Cuts the links in both directions, from the controls to this controller and from it to its
// responder. The controller holds itself meanwhile, because the references dropped on the way
// might be the last ones.
void KTMatrixController::responderHierarchyWillBeReleased()
{
    KTRef<KTMatrixController> keep = KTRef<KTMatrixController>::retain(this);
    if (_controls)
        for (int i = 0; i < _controls->getCount(); ++i)
            controlAtIndex(i)->setResponder(nullptr);
    if (KTResponder* responder = _responder) {
        // The field is cleared before the reference is given up, so nothing called from here on
        // finds the old responder through it.
        _responder = nullptr;
        responder->autorelease();
    }
    KTResponder::responderHierarchyWillBeReleased();
}

//==============================================================================
// Membership and views

void KTMatrixController::addControl(KTControl* control) { insertControlAtIndex(control, _controls->getCount()); }

// Replaces whatever action name and responder the control had, and brings it to the group's
// enabled state. Its value is left alone: adding a control that is on does not turn the others
// off. Indexes from the given one on move up, so with row 1 selected, inserting a control that is
// off at 0 makes getIntValue answer 2.
void KTMatrixController::insertControlAtIndex(KTControl* control, int index)
{
    KTAssert(control != 0);
    control->setActionName(controlDidActName());
    control->setResponder(this);
    control->setEnabled(_enabled);
    _controls->insertObjectAtIndex(control, index);
}

int KTMatrixController::numberOfControls() { return _controls->getCount(); }

// The cast is unchecked and relies on the list holding nothing but controls, as
// insertControlAtIndex ensures by its parameter type.
KTControl* KTMatrixController::controlAtIndex(int index) { return static_cast<KTControl*>(_controls->getObjectAtIndex(index)); }

// Tags need not be unique; the first control in list order wins.
KTControl* KTMatrixController::controlWithTag(int tag)
{
    for (int i = 0; i < _controls->getCount(); ++i)
        if (controlAtIndex(i)->getTag() == tag)
            return controlAtIndex(i);
    return nullptr;
}

void KTMatrixController::addControlsToView(KTView* view)
{
    KTAssert(view);
    for (int i = 0; i < _controls->getCount(); ++i) {
        KTControl* control = controlAtIndex(i);
        // A control already in this view keeps its place, so calling this again after adding
        // controls moves just the new ones.
        if (control->getSuperview() == view)
            continue;
        // The list holds the control while it changes place.
        if (control->getSuperview())
            control->removeFromSuperview();
        view->addSubview(control);
    }
}

void KTMatrixController::addControlsToWindow(KTWindow* window)
{
    KTAssert(window);
    addControlsToView(window->getRootView());
}

// Takes the controls out of whichever views they are in. They stay in the list and can be added to
// a view again.
void KTMatrixController::removeControlsFromView()
{
    for (int i = 0; i < _controls->getCount(); ++i)
        if (controlAtIndex(i)->getSuperview())
            controlAtIndex(i)->removeFromSuperview();
}

void KTMatrixController::removeControlsFromWindow() { removeControlsFromView(); }

//==============================================================================
// Configuration

void KTMatrixController::setActionName(KTString* name) { KTAssign(_actionName, name); }

void KTMatrixController::setResponder(KTResponder* responder)
{
    // The new responder is retained before the old one is given up, so setting the same one again
    // cannot lose it. Autorelease lets the old one live on for a while, which matters when it
    // makes this call from its own action handler.
    if (responder)
        responder->retain();
    if (_responder)
        _responder->autorelease();
    _responder = responder;
}

void KTMatrixController::setEnabled(bool flag)
{
    // Remembered as well as passed on, since controls inserted later take their state from it.
    _enabled = flag;
    for (int i = 0; i < _controls->getCount(); ++i)
        controlAtIndex(i)->setEnabled(flag);
}

//==============================================================================
// Value

int KTMatrixController::getIntValue()
{
    // The first control that is on decides: values 0, 1, 1 give 1. With no control on, or none at
    // all, the answer is -1.
    for (int i = 0; i < _controls->getCount(); ++i)
        if (isOn(controlAtIndex(i)))
            return i;
    return -1;
}

KTObject* KTMatrixController::getObjectValue() { return KTNumber::createWithIntValue(getIntValue()); }

KTControl* KTMatrixController::selectedControl()
{
    const int index = getIntValue();
    return index >= 0 ? controlAtIndex(index) : nullptr;
}

// -1 stands for no selection, so a control that itself has the tag -1 cannot be told apart from
// that.
int KTMatrixController::tagOfSelectedControl()
{
    KTControl* control = selectedControl();
    return control ? control->getTag() : -1;
}

// Takes -1 up to the last index; an empty group accepts just -1. For three controls, 1 sets them
// to 0, 1, 0, while -1 sets each to -1, the cleared state, which getIntValue also reports as -1.
void KTMatrixController::setIntValue(int selectedRow)
{
    KTAssert(selectedRow >= -1);
    KTAssert(selectedRow<_controls->getCount());
    for (int i = 0; i < _controls->getCount(); ++i)
        controlAtIndex(i)->setIntValue(selectedRow == -1 ? -1 : (i == selectedRow ? 1 : 0));
}

void KTMatrixController::setObjectValue(KTObject* value)
{
    if (!value) {
        setIntValue(-1);
        return;
    }
    // The class must match exactly, which makes the cast below valid. A number outside the range
    // then meets the assertions of setIntValue.
    if (!value->isMemberOfClassWithName(KTSTR("KTNumber"))) {
        KTLog("KTMatrixController::setObjectValue(): Not a number !");
        return;
    }
    setIntValue(static_cast<KTNumber*>(value)->getIntValue());
}

// The others go off before the given control goes on. Nil turns the whole group off with 0, not
// with the cleared value -1.
void KTMatrixController::turnOnOnly(KTControl* control)
{
    for (int i = 0; i < _controls->getCount(); ++i)
        if (controlAtIndex(i) != control)
            controlAtIndex(i)->setIntValue(0);
    if (control)
        control->setIntValue(1);
}

void KTMatrixController::selectControl(KTControl* control) { turnOnOnly(control); }

// An unknown tag leaves the selection as it was.
void KTMatrixController::selectControlWithTag(int tag)
{
    if (KTControl* control = controlWithTag(tag))
        turnOnOnly(control);
}

void KTMatrixController::selectControlAtIndex(int index)
{
    // Unlike setIntValue, this does not take -1 to clear the selection.
    KTAssert(index >= 0 && index < _controls->getCount());
    turnOnOnly(controlAtIndex(index));
}

//==============================================================================
// The action path

void KTMatrixController::handleAction(KTAction* action)
{
    if (!action)
        return;
    KTString* name = action->getName();
    // Actions with another name are dropped here and do not reach the responder.
    if (!name || !name->isEqualTo(controlDidActName()))
        return;
    // In mode 0 one control stays on, as with radio buttons; in other modes the controls keep the
    // values they have. The sender is set to 1 even if the click has just turned it off, so
    // clicking the selected control does not deselect it.
    if (_mode == 0) {
        KTControl* sender = action->getSendingControl();
        for (int i = 0; i < _controls->getCount(); ++i)
            if (controlAtIndex(i) != sender)
                controlAtIndex(i)->setIntValue(0);
        if (sender)
            sender->setIntValue(1);
    }
    // Tested after the selection is updated, so a group without an action name or responder still
    // switches its controls.
    if (!_actionName || !_responder)
        return;
    // The responder may let go of this controller while handling the action.
    KTRef<KTMatrixController> keep = KTRef<KTMatrixController>::retain(this);
    KTRef<KTResponder> responder = KTRef<KTResponder>::retain(_responder);
    // The same action object travels on, now with this controller attached, so the receiver can
    // ask the group for its value and not just the control that was clicked.
    action->setSendingMatrixController(this);
    responder->handleAction(action);
}
