// KTAction: a named command on its way to a responder, together with what sent
// it (a menu item, a control, a matrix controller of grouped controls), the
// tracking state of a continuously sending control and a dictionary of extra
// data. Made for one dispatch and let go right after it.
//
//     KTAction* action = KTAction::createWithName(KTSTR("zoomIn"));
//     action->setSendingControl(button);
//     firstResponder->handleAction(action);     // climbs to a method "zoomIn"
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTControl;
class KTMatrixController;
class KTMenuItem;

// Where a continuously sending control is in its drag.
using KTActionTrackingState = int;
enum : int {
    KTActionTrackingNone = 0,      // a single action: a click, a key, a menu command
    KTActionTrackingBegan = 1,
    KTActionTrackingContinues = 2,
    KTActionTrackingEnded = 3,
};

class KTAction : public KTObject {
    KT_DECLARE_CLASS(KTAction)
public:
    void releaseObjects() override;

    static KTAction* createWithName(KTString* name);

    // The name must be given.
    void setName(KTString* name);
    // The own name; else the action name of the sending matrix controller, of
    // the sending menu item or of the sending control, the first sender that
    // is set deciding (even when its name is none).
    KTString* getName();

    // Senders are not retained: they outlive the dispatch they send.
    void setSendingMenuItem(KTMenuItem* item);
    KTMenuItem* getSendingMenuItem();
    void setSendingControl(KTControl* control);
    KTControl* getSendingControl();
    void setSendingMatrixController(KTMatrixController* controller);
    KTMatrixController* getSendingMatrixController();

    // The matrix controller's value (the index of its control that is on),
    // else the control's, else 0.
    int getSenderValue();
    // The control's, else the menu item's, else 0.
    int getSenderTag();
    // The control's, else the menu item's, else none.
    KTString* getSenderTitle();
    // The control's, else 0.
    float getSenderFloatValue();

    void setTrackingState(KTActionTrackingState state) { _trackingState = state; }
    KTActionTrackingState getTrackingState() const { return _trackingState; }
    // Created empty on the first call and kept with the action.
    KTDictionary* getUserInfo();

private:
    KTMenuItem* _sendingMenuItem = nullptr;
    KTControl* _sendingControl = nullptr;
    KTMatrixController* _sendingMatrixController = nullptr;
    KTString* _name = nullptr;
    KTDictionary* _userInfo = nullptr;
    KTActionTrackingState _trackingState = KTActionTrackingNone;
};

KTObject* _KTNew_KTAction();
