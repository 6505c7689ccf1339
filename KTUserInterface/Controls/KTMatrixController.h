// KTMatrixController: groups separate controls (radio buttons placed one by
// one) so that they act as one control whose value is the index of the
// control that is on, and which sends one action for the group. Not a view: a
// responder that its controls use as their responder, and which sits in the
// responder chain below its own responder.
//
//     controller->addControl(first); controller->addControl(second);
//     controller->setActionName(KTSTR("setMode"));
//     controller->setResponder(inspector);
//     controller->setIntValue(1);           // second on, first off
//     controller->getIntValue();            // 1
//
// A control counts as on when its integer value is neither 0 nor -1: -1 is
// the "nothing selected" state that setIntValue(-1) and setObjectValue(nil)
// give every control, and it must read back as no index at all.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Responders/KTResponder.h"

#include <cstdint>

class KTControl;
class KTView;
class KTWindow;

// 0 keeps exactly one control on; any other value leaves each control's
// state to the control itself.
using _KTMatrixMode = int32_t;

class KTMatrixController : public KTResponder {
    KT_DECLARE_CLASS(KTMatrixController)
public:
    void initObject() override;
    void releaseObjects() override;
    // The responder: the controller answers to it in the chain.
    KTResponder* getSuperresponder() override;
    // Clears every control's responder and lets its own responder go, so
    // that no cycle between controller, controls and responder survives.
    void responderHierarchyWillBeReleased() override;
    // Only "KTControlDidAct" (from a control of the group) is handled; every
    // other action ends here.
    void handleAction(KTAction* action) override;

    //==============================================================================
    // Membership and views

    // Gives the control the action name "KTControlDidAct", the controller as
    // responder and the controller's enabled state, then inserts it.
    void addControl(KTControl* control);
    void insertControlAtIndex(KTControl* control, int index);
    KTList* getControls() const { return _controls; }
    int numberOfControls();
    KTControl* controlAtIndex(int index);
    // The first control with the tag, or nil.
    KTControl* controlWithTag(int tag);
    // Moves every control that is not yet in the view into it, in list order.
    void addControlsToView(KTView* view);
    void addControlsToWindow(KTWindow* window);
    // Takes every control out of its superview.
    void removeControlsFromView();
    void removeControlsFromWindow();

    //==============================================================================
    // Configuration

    void setMode(_KTMatrixMode mode) { _mode = mode; }
    _KTMatrixMode getMode() const { return _mode; }
    void setActionName(KTString* name);
    KTString* getActionName() const { return _actionName; }
    // Retained; the one it replaces is autoreleased (it may be handling the
    // action that changes it).
    void setResponder(KTResponder* responder);
    KTResponder* getResponder() const { return _responder; }
    // Handed to every control.
    void setEnabled(bool flag);
    bool isEnabled() const { return _enabled; }

    //==============================================================================
    // Value

    // The index of the first control that is on; -1 when none is.
    int getIntValue();
    int indexOfSelectedControl() { return getIntValue(); }
    // A new number of getIntValue.
    KTObject* getObjectValue();
    // The first control that is on, or nil.
    KTControl* selectedControl();
    // The tag of the first control that is on; -1 when none is.
    int tagOfSelectedControl();
    // -1 sets every control to -1; any other index turns that control on and
    // the others off. Outside -1 ... count - 1 raises the assertion
    // ("selectedRow >= -1", "selectedRow<_controls->getCount()").
    void setIntValue(int index);
    // A number sets the index, nil every control to -1; any other object is
    // logged and changes nothing.
    void setObjectValue(KTObject* value);
    // The control on (listed or not), every listed other one off.
    void selectControl(KTControl* control);
    // Nothing when no control has the tag.
    void selectControlWithTag(int tag);
    // The index must lie within the list (assertion).
    void selectControlAtIndex(int index);

    static void setUpClassDescription(KTClassDescription* d);

private:
    // Every listed control but the one to 0, that one to 1.
    void turnOnOnly(KTControl* control);

    KTList* _controls = nullptr;
    KTString* _actionName = nullptr;
    KTResponder* _responder = nullptr;
    _KTMatrixMode _mode = 0;
    bool _enabled = true;
};

KTObject* _KTNew_KTMatrixController();
