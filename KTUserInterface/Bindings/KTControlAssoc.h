// KTControlAssoc: binds one control to display groups. It shows the value the
// group holds for its selected objects, enables the control from "enabled"
// and from whether the object bound to "action" may perform the selector,
// sets a slider's range from "minValue" and "maxValue", and when the user
// operates the control writes the control's value into "value" and then lets
// the object bound to "action" perform the association's selector.
//
//     KTControlAssoc* association = KTNewObject<KTControlAssoc>();
//     association->setObject(slider);
//     association->bindAspectToKeyOfDisplayGroup(KTSTR("value"), KTSTR("gain"), group);
//     association->establishConnection();   // the slider now sends "KTControlAssocAction" here
//
// Several selected objects with differing values show the user-locale
// "<multiple selection>"; no selected object shows nothing and disables.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"

class KTControl;

class KTControlAssoc : public KTAssociation {
    KT_DECLARE_CLASS(KTControlAssoc)
public:
    // Multiple selection is on.
    void initObject() override;
    void releaseObjects() override;
    // "KTControlAssocAction": the control's value into "value", then the
    // selector through "action".
    void handleAction(KTAction* action) override;

    // "Control".
    KTString* getName() override;
    // Any control but the qualifier editor.
    bool isValidForObject(KTObject* object) override;
    // "value", "enabled", "editable", "action", "minValue", "maxValue".
    KTList* getAspects() override;
    KTList* getAspectSignatures() override;
    // Becomes the control's responder with the action "KTControlAssocAction"
    // when "value" or "action" is bound.
    void establishConnection() override;
    void breakConnection() override;
    // Pulls the model state into the control.
    void subjectChanged() override;
    // Whether the control is enabled.
    bool canEdit() override;
    void startEditing() override;
    bool needsUpdateForKey(KTString* keyPath) override;

    KTControl* getControl() const;

    // What a control shows for several selected objects that disagree.
    static KTString* getMultipleSelectionPlaceholder();

private:
    bool installsActionHooks();
    void applyRanges(KTControl* control);
};

KTObject* _KTNew_KTControlAssoc();
