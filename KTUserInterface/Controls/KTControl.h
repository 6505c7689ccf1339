// KTControl: the base of every control (buttons, sliders, scrollers, text
// fields, ...). A control holds one value at once as an integer, a float and
// a string (its title), with an integer range that only subclasses and the
// appearance interpret; it sends its named action to its responder, or up
// the responder chain from itself when it has none, with a tracking state
// that tells a single action from the phases of a drag; and an autoenabling
// control enables itself after every dispatched event by asking its chain
// whether its action is valid. The base draws nothing and tracks no mouse:
// subclasses draw through the current appearance by their control type.
//
//     KTRef<KTControl> control = KTRef<KTControl>::adopt(KTNewObject<KTControl>());
//     control->setActionName(KTSTR("setGain"));
//     control->setFloatValue(0.5f);          // the integer value follows: 0
//     control->sendAction();                 // "setGain" from the control up its superviews
//
// Binary archive, after the view's fields: tag (int), action name (object),
// integer value, minimum, maximum (ints), title (object), responder
// (object), enabled, continuous (bools), float value (float), text
// alignment (int), small (bool). No class version.
//
// Threads: main thread only, as every view.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstdint>

class KTDictionary;
class KTFont;
class KTFormatter;

class KTControl : public KTView {
    KT_DECLARE_CLASS(KTControl)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // "%s (%s)" with the title, else "%s (%i)" with a non-zero integer value,
    // else the object's own description.
    KTString* getObjectDescription() override;
    void encodeWithCoder(KTCoder* coder) override;
    // The fields that are not archived keep their defaults (autoenabling off,
    // no font, the class's own control type).
    void initWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // "getTag", "setTag", "_editTag", "setIsAutoenabling",
    // "setToolTipFormatter", "getFrame", "setFrame"; other names go to KTView.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    // Ends automatic enabling and lets the responder go (autoreleased).
    void responderHierarchyWillBeReleased() override;
    // "KTPerformClickAction" performs a click; the rest goes to the view.
    void handleAction(KTAction* action) override;
    // Automatic enabling follows the control into and out of a window.
    void wasAddedToRootView() override;
    void willRemoveFromRootView() override;

    //==============================================================================
    // Value. Each form sets the other: the float is the integer; the integer
    // is the float truncated toward zero. Neither is limited to the range.

    virtual KTControlType getControlType();
    // An unchanged value changes nothing; a new one is redisplayed.
    virtual void setIntValue(int value);
    virtual int getIntValue();
    virtual void setFloatValue(float value);
    virtual float getFloatValue();
    virtual void setMinIntValue(int value);
    virtual int getMinIntValue();
    virtual void setMaxIntValue(int value);
    virtual int getMaxIntValue();
    // A title equal in content to the current one changes nothing.
    virtual void setTitle(KTString* title);
    virtual KTString* getTitle();
    // The string value is the title.
    virtual void setStringValue(KTString* string);
    virtual KTString* getStringValue();
    // By the object's exact class: a KTNumber sets the integer value, a
    // KTString the string value, a KTValue its string representation,
    // anything else its description, nil the empty string.
    virtual void setObjectValue(KTObject* value);
    // The string value when there is one, else a new number of the integer value.
    virtual KTObject* getObjectValue();
    // Retained: the value sliders return to on a reset gesture.
    virtual void setDefaultObjectValue(KTObject* value);
    virtual KTObject* getDefaultObjectValue();

    //==============================================================================
    // Enabling

    virtual void setEnabled(bool flag);
    virtual bool isEnabled();
    // While on, the control asks its action handler to validate its action
    // after every dispatched event and enables itself by the answer.
    virtual void setIsAutoenabling(bool flag);
    virtual bool isAutoenabling();
    virtual void autoenable();

    //==============================================================================
    // Identity and wiring

    // The same string changes nothing; no redisplay.
    virtual void setActionName(KTString* name);
    virtual KTString* getActionName();
    // Retained; the one it replaces is autoreleased (it may be the one
    // receiving the action being sent).
    virtual void setResponder(KTResponder* responder);
    virtual KTResponder* getResponder();
    virtual void setTag(int tag);
    virtual int getTag();
    // Announces the change to the editing context (for undo), then setTag.
    void _editTag(int tag);
    virtual void setContinuouslySendingActions(bool flag);
    virtual bool isContinuouslySendingActions();
    virtual void setTogglesValueOnSendingAction(bool flag);
    virtual bool togglesValueOnSendingAction();
    virtual void setIsPressed(bool flag);
    virtual bool isPressed();
    // Created empty on the first call; owned by the control.
    KTDictionary* getUserInfo();

    //==============================================================================
    // Actions

    // Nothing without an action name; otherwise a new action sent by this
    // control in the state goes to the action handler, whose chain takes it on.
    virtual void sendActionWithTrackingState(KTActionTrackingState state);
    void sendAction() { sendActionWithTrackingState(KTActionTrackingNone); }
    // Sends the action as a single action; the base neither presses nor toggles.
    virtual void performClick();
    // The responder, else the control itself.
    virtual KTResponder* getActionHandler();

protected:
    // Registers the observer that drives automatic enabling, when none exists.
    void startAutoenabling();
    // Unregisters and releases it, breaking its hold on the control.
    void stopAutoenabling();

    int32_t _tag = 0;
    KTString* _actionName = nullptr;
    int32_t _intValue = 0;
    int32_t _minValue = -32000;
    int32_t _maxValue = 32000;
    KTString* _title = nullptr;
    KTResponder* _responder = nullptr;
    bool _isEnabled = true;
    bool _isAutoenabling = false;
    bool _isContinuous = false;
    bool _toggleValueOnSendingAction = false;
    bool _isSmall = false;
    bool _localizesTitle = true;
    float _floatValue = 0;
    int32_t _textAlignment = 255;
    // 0: no cropping.
    KTTextCropping _textCropping = KTTextCropping(0);
    KTFont* _font = nullptr;
    bool _isPressed = false;
    KTControlType _controlType = KTControlTypeGeneric;
    KTObject* _defaultObjectValue = nullptr;
    KTFormatter* _toolTipFormatter = nullptr;
    KTDictionary* _userInfo = nullptr;
    bool _isInvalidIndicatorShown = false;
    KTDictionary* _invalidIndicatorInfo = nullptr;
    KTString* _localizationHint = nullptr;
    KTRunLoopObserver* _autoenablingObserver = nullptr;
};

KTObject* _KTNew_KTControl();

// The handler of the autoenabling observers: the "control" of the
// observer's user info autoenables.
void KTAutoenableControl(KTRunLoopObserver* observer, KTRunLoopState state);
