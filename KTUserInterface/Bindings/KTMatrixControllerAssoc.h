// KTMatrixControllerAssoc: binds a matrix controller (separate controls
// acting as one radio group whose value is the index of the control that is
// on) to a display group. The bound value is the controller's value, the
// whole group of controls is enabled or disabled together, and switching a
// control writes the controller's new value back.
//
//     association->setObject(modeController);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("voiceMode"), programs);
//     association->establishConnection();
//
// No selected object gives the controller no value and disables it; several
// selected objects that disagree give no value with the controls enabled. A
// controller that fails to take its value is logged and still gets its
// enabled state.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTMatrixController;

class KTMatrixControllerAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTMatrixControllerAssoc)
public:
    // Multiple selection is on.
    void initObject() override;
    void releaseObjects() override;
    // "KTMatrixControllerAssocAction": the controller's value into "value".
    void handleAction(KTAction* action) override;

    // "Matrix Controller".
    KTString* getName() override;
    // Matrix controllers.
    bool isValidForObject(KTObject* object) override;
    // "value", "enabled".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Becomes the controller's responder with the action "KTMatrixControllerAssocAction".
    void establishConnection() override;
    void breakConnection() override;
    void subjectChanged() override;

    KTMatrixController* getMatrixController() const;
};

KTObject* _KTNew_KTMatrixControllerAssoc();
