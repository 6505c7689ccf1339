// KTControlAssoc: binds one control to display groups. It shows the value the
// group holds for its selected objects, enables the control from "enabled"
// and from whether the object bound to "action" may perform the selector,
// makes a text field editable or read-only from "editable", sets the range of
// a slider or of a text field's number formatter from "minValue" and
// "maxValue", and when the user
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
// For a bound text field the association is also the field's text-view
// delegate: typing marks a pending edit (model changes then leave the typed
// text alone until editing ends) and is validated while the field validates
// while typing; the focus stays in the field while its text does not validate.
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Bindings/KTAssociation.h"
#include "KTUserInterface/Text/KTTextView.h"

class KTControl;

class KTControlAssoc : public KTAssociation, public KTTextViewDelegate {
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
    // when "value" or "action" is bound, and a text field's text-view delegate.
    void establishConnection() override;
    void breakConnection() override;
    // Pulls the model state into the control.
    void subjectChanged() override;
    // Whether the control is enabled (and a text field editable).
    bool canEdit() override;
    // Starts editing in a text field that may be edited.
    void startEditing() override;
    bool needsUpdateForKey(KTString* keyPath) override;

    KTControl* getControl() const;

    // What a control shows for several selected objects that disagree.
    static KTString* getMultipleSelectionPlaceholder();

private:
    bool installsActionHooks();
    void applyRanges(KTControl* control);

public:
    //==============================================================================
    // The text-field side: the association is a bound field's text-view delegate

    // After every change of the field's text: a pending edit; validated
    // against "value" while the field validates while typing, shown by the
    // field's invalid indicator.
    void textViewDidReplaceString(KTTextView* textView) override;
    // Whether the field's current text validates for "value"; false keeps
    // the field editing, with the reason in the slot.
    bool textViewWillResignFirstResponder(KTTextView* textView, KTDictionary** errorInfo) override;
};

KTObject* _KTNew_KTControlAssoc();
