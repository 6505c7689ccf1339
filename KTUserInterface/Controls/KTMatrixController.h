// KTMatrixController: groups separate controls (radio buttons placed one by
// one) so that they act as one control whose value is the index of the
// control that is on, and which sends one action for the group. Not a view: a
// responder that its controls use as their responder.
//
//     controller->addControl(first); controller->addControl(second);
//     controller->setActionName(KTSTR("setMode"));
//     second->setIntValue(1);
//     controller->getIntValue();            // 1
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Responders/KTResponder.h"

class KTControl;

class KTMatrixController : public KTResponder {
    KT_DECLARE_CLASS(KTMatrixController)
public:
    void initObject() override;
    void releaseObjects() override;

    // Gives the control the action name "KTControlDidAct" and appends it.
    void addControl(KTControl* control);
    void insertControlAtIndex(KTControl* control, int index);
    KTList* getControls() const { return _controls; }

    void setActionName(KTString* name);
    KTString* getActionName() const { return _actionName; }

    // The index of the first control whose integer value is not 0; -1 when
    // none is on.
    int getIntValue();

    static void setUpClassDescription(KTClassDescription* d);

private:
    KTList* _controls = nullptr;
    KTString* _actionName = nullptr;
};

KTObject* _KTNew_KTMatrixController();
