// KTResponder: the base of everything that receives input events and named
// actions (views, windows, controllers, documents, the application). Each
// responder names its superresponder; from a window's first responder the
// chain leads to the application. Actions climb the chain until a class has a
// method of the action's name; a name a class does not answer is remembered in
// its class description, so later dispatches skip that class at once.
//
//     class KTNoteEditor : public KTResponder {
//         KT_DECLARE_CLASS(KTNoteEditor)
//         KT_DECLARE_METHOD_TABLE()
//     public:
//         void quantize(KTAction* action);     // answers the action "quantize"
//     };
//     KT_IMPLEMENT_METHOD_TABLE(KTNoteEditor, KTResponder,
//         KT_SETTER(KTNoteEditor, "quantize", "KTAction *", quantize))
//
// Threads: main thread only; the per-class marks and the selection-query guard
// are unguarded.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTAction;
class KTDraggingInfo;
class KTEvent;

class KTResponder : public KTObject {
    KT_DECLARE_CLASS(KTResponder)
public:
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    // Only the interface designer records undo steps for direct member edits.
    bool _isDirectMemberVariableAccessRegisteringInverseMethodCalls() override;

    //==============================================================================
    // The chain

    // The responders this one owns in the hierarchy; none here.
    virtual KTList* getSubresponders();
    // None here: subclasses say where their chain goes.
    virtual KTResponder* getSuperresponder();
    // Told before a window's hierarchy is taken apart; passes the call to the
    // subresponders, last first.
    virtual void responderHierarchyWillBeReleased();

    //==============================================================================
    // Actions and events

    // Dispatches by name: this class's method of the action's name, else the
    // superresponder's dispatch; at the top of the chain the log line
    // "Action %s not handled" and a beep. An exception raised by the method is
    // logged and the action climbs; only a missing method marks the name as
    // unanswered for the class.
    virtual void handleAction(KTAction* action);
    // The superresponder's answer; false at the top or when it is not live.
    virtual bool validateActionName(KTString* name);
    // The superresponder's; false at the top.
    virtual bool handleEvent(KTEvent* event);
    virtual bool skipsEvent(KTEvent* event);
    virtual bool handleKeyDown(KTString* enteredString, int keyFlags);

    //==============================================================================
    // Drag and drop: each passes to the superresponder (0 or false at the top).

    virtual int draggingEntered(KTDraggingInfo* info);
    virtual int draggingUpdated(KTDraggingInfo* info);
    virtual void draggingExited(KTDraggingInfo* info);
    virtual bool prepareForDragOperation(KTDraggingInfo* info);
    virtual bool performDragOperation(KTDraggingInfo* info);
    virtual void concludeDragOperation(KTDraggingInfo* info);
    virtual bool isIndicatingDraggingDestination();

    //==============================================================================
    // First responder

    virtual void didBecomeFirstResponder();
    // False refuses to give up first-responder status.
    virtual bool willResignFirstResponder();
    virtual void setResignsFirstResponderASAP(bool flag);
    virtual bool resignsFirstResponderASAP();
    virtual bool resignsFirstResponderWhenResigningKeyWindow();
    virtual bool hasNotPropagatedChanges();
    virtual bool propergateNotPropagatedChanges();

    //==============================================================================
    // Selection: each query is answered through the other, so a subclass
    // overrides either; what neither answers comes from the superresponder.

    virtual KTObject* getSelectedObject();
    virtual KTList* getSelectedObjects();
    virtual void notifyChangedSelection();

    static void setUpClassDescription(KTClassDescription* d);

private:
    bool _resignsFirstResponderASAP = false;
    bool _isAnsweringSelectionQuery = false;
};

KTObject* _KTNew_KTResponder();
