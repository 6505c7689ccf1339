// KTControl: the base of every control (buttons, sliders, text fields, ...):
// a value held at once as an integer, a float and a string (the title), a tag
// and the name of the action the control sends. This is the model side that
// actions read of the control that sent them; drawing, tracking and sending
// come with the views.
//
//     control->setActionName(KTSTR("setGain"));
//     control->setFloatValue(0.5f);          // the integer value follows: 0
//
// Threads: main thread only.
#pragma once

#include "KTUserInterface/Responders/KTResponder.h"

#include <cstdint>

class KTControl : public KTResponder {
    KT_DECLARE_CLASS(KTControl)
public:
    void releaseObjects() override;

    // Each value sets the other: the float is the integer; the integer is the
    // float truncated toward zero.
    virtual void setIntValue(int value);
    virtual int getIntValue();
    virtual void setFloatValue(float value);
    virtual float getFloatValue();
    virtual void setTitle(KTString* title);
    virtual KTString* getTitle();
    virtual void setActionName(KTString* name);
    virtual KTString* getActionName();
    virtual void setTag(int tag);
    virtual int getTag();

    // The responder that receives the control's actions: retained; the one it
    // replaces is autoreleased.
    virtual void setResponder(KTResponder* responder);
    KTResponder* getResponder() const { return _responder; }
    // With an action name and a responder, hands the responder an action named
    // so, sent by this control in the tracking state; nothing otherwise.
    virtual void sendActionWithTrackingState(int state);
    void sendAction() { sendActionWithTrackingState(0); }

    static void setUpClassDescription(KTClassDescription* d);

private:
    int32_t _tag = 0;
    KTString* _actionName = nullptr;
    int32_t _intValue = 0;
    KTString* _title = nullptr;
    float _floatValue = 0;
    KTResponder* _responder = nullptr;
};

KTObject* _KTNew_KTControl();
