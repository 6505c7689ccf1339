// The model side of controls: value, wiring, sending, automatic enabling,
// archiving and the by-name edits.
#include "KTUserInterface/Controls/KTControl.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTValue.h"
#include "KTUserInterface/Text/KTFont.h"

#include <cmath>
#include <cstring>

// Keeps a control's value as an integer, a float and a title, and sends its named action to a
// responder. An action goes from performClick through sendActionWithTrackingState to the object
// getActionHandler picks: the responder, or the control itself if there is none. With automatic
// enabling on, a repeating run loop observer keeps asking that same handler whether the action is
// valid and sets the enabled flag from the answer. The observer and the control hold each other,
// so a started observer must be stopped before the control can go away; leaving the root view and
// releasing the hierarchy both do so.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTControl, KTView, KTControl::setUpClassDescription)

namespace {

// The float truncated toward zero; values beyond the integers saturate
// instead of being undefined.
int32_t truncatedInt(float value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // As a float this bound rounds up to 2147483648. The next smaller float, 2147483520, still
    // fits an int32_t, so what passes both checks can be cast. For example 2.9 gives 2, -2.9 gives
    // -2 and 3e9 gives INT32_MAX.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

} // namespace

void KTControl::setUpClassDescription(KTClassDescription* d)
{
    // Press state, user info and the observer are not registered; they belong to the running
    // control.
    KT_ATTRIBUTE_MEMBER(d, KTControl, _actionName);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _title);
    KTRelationship* responder = KT_RELATIONSHIP_MEMBER(d, KTControl, _responder, "KTResponder", false);
    // Not owned, yet held: the control retains its responder.
    responder->setSourceOwnsDestination(false);
    responder->setSourceRetainsDestination(true);
    KT_RELATIONSHIP_MEMBER(d, KTControl, _font, "KTFont", false);
    KT_RELATIONSHIP_MEMBER(d, KTControl, _defaultObjectValue, "KTObject", false);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _tag);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _intValue);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _minValue);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _maxValue);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _textAlignment);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _textCropping);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _isEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _isContinuous);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _toggleValueOnSendingAction);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _isSmall);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _localizesTitle);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _localizationHint);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _floatValue);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _isAutoenabling);
    KT_RELATIONSHIP_MEMBER(d, KTControl, _toolTipFormatter, "KTFormatter", false);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _controlType);
}

void KTControl::releaseObjects()
{
    // Does nothing if the observer is already gone, as it is after removal from the root view.
    stopAutoenabling();
    KTReleaseAndClear(_localizationHint);
    KTReleaseAndClear(_invalidIndicatorInfo);
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_responder);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_font);
    KTReleaseAndClear(_defaultObjectValue);
    KTReleaseAndClear(_toolTipFormatter);
    KTReleaseAndClear(_userInfo);
    KTView::releaseObjects();
}

KTString* KTControl::getObjectDescription()
{
    KTClassDescription* description = getClassDescription();
    // A missing description or class name becomes an empty string, since the formats below need a
    // C string. A title wins even when empty; without one, a value of 3 reads as the class name
    // followed by "(3)", and a value of 0 falls through to the view's description.
    const char* classname = description && description->getClassname() ? description->getClassname()->getCString() : "";
    // The title shown, which a subclass may derive from its value.
    if (KTString* title = getTitle())
        return KTString::createWithFormat("%s (%s)", classname, title->getCString());
    if (_intValue != 0)
        return KTString::createWithFormat("%s (%i)", classname, _intValue);
    return KTView::getObjectDescription();
}

//==============================================================================
// Archives

void KTControl::encodeWithCoder(KTCoder* coder)
{
    KTView::encodeWithCoder(coder);
    // The order is the format: initWithCoder reads slot by slot without names. A field added,
    // moved or retyped here must change there too, and archives already written would no longer
    // line up. Fields not listed, such as the default value, the tool tip formatter and the
    // automatic enabling flag, are not written here.
    coder->encodeInt(_tag);
    coder->encodeObject(_actionName);
    coder->encodeInt(_intValue);
    coder->encodeInt(_minValue);
    coder->encodeInt(_maxValue);
    coder->encodeObject(_title);
    coder->encodeObject(_responder);
    coder->encodeBool(_isEnabled);
    coder->encodeBool(_isContinuous);
    coder->encodeFloat(_floatValue);
    coder->encodeInt(_textAlignment);
    coder->encodeBool(_isSmall);
}

void KTControl::initWithCoder(KTCoder* coder)
{
    KTView::initWithCoder(coder);
    // The reads below overwrite these pointers directly, so references held until now must be
    // given back first or they would leak.
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_responder);
    // Archives come from files: a slot of the wrong class reads as nil.
    _tag = coder->decodeInt();
    _actionName = KTCast<KTString>(coder->decodeObject());
    _intValue = coder->decodeInt();
    _minValue = coder->decodeInt();
    _maxValue = coder->decodeInt();
    _title = KTCast<KTString>(coder->decodeObject());
    _responder = KTCast<KTResponder>(coder->decodeObject());
    _isEnabled = coder->decodeBool();
    _isContinuous = coder->decodeBool();
    _floatValue = coder->decodeFloat();
    _textAlignment = coder->decodeInt();
    _isSmall = coder->decodeBool();
    // The assignments above stored bare pointers. These retains take the references that
    // releaseObjects later gives back.
    if (_actionName)
        _actionName->retain();
    if (_title)
        _title->retain();
    if (_responder)
        _responder->retain();
}

void KTControl::awakeAfterUsingCoder(KTCoder* coder)
{
    KTView::awakeAfterUsingCoder(coder);
    // A control without a root view is left to wasAddedToRootView. If that has already run,
    // startAutoenabling finds its observer and returns.
    if (_isAutoenabling && getRootView())
        startAutoenabling();
}

//==============================================================================
// By name

intptr_t KTControl::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    // Selectors match by their exact text. In the argument storage, index 0 takes the result and
    // arguments count from 1. Names not found here go on to the view.
    KTAssert(selector);
    KTAssert(arguments);
    if (std::strcmp(selector, "getTag") == 0)
        return KTSetTypedResult<int>("int", arguments, getTag());
    if (std::strcmp(selector, "setTag") == 0) {
        setTag(KTGetTypedArgument<int>("int", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editTag") == 0) {
        _editTag(KTGetTypedArgument<int>("int", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setIsAutoenabling") == 0) {
        setIsAutoenabling(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "setToolTipFormatter") == 0) {
        KTAssign(_toolTipFormatter, KTGetTypedArgument<KTFormatter*>("KTFormatter *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "getFrame") == 0) {
        _KTRect frame = getFrame();
        // A rectangle does not fit the intptr_t return value, so it travels through the result
        // slot and the method returns 0.
        KTSetTypedMethodInvocationArgumentPointerAtIndex("KTRect", 0, arguments, &frame);
        return 0;
    }
    if (std::strcmp(selector, "setFrame") == 0) {
        setFrame(KTGetTypedArgument<_KTRect>("KTRect", 1, arguments));
        return 0;
    }
    return KTView::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// Value

KTControlType KTControl::getControlType() { return _controlType; }

void KTControl::setIntValue(int value)
{
    if (value == _intValue)
        return;
    _intValue = value;
    // Written directly so that the integer and the float change in one step with one redraw. Above
    // 16777216 a float cannot hold every integer: 16777217 is kept here as 16777216, while the
    // integer stays exact.
    _floatValue = float(value);
    setNeedsDisplay();
}

int KTControl::getIntValue() { return _intValue; }

void KTControl::setFloatValue(float value)
{
    if (value == _floatValue)
        return;
    _floatValue = value;
    // The integer follows the float, cut toward zero and limited to its range: 2.9 stores 2, and
    // NaN stores 0.
    _intValue = truncatedInt(value);
    setNeedsDisplay();
}

float KTControl::getFloatValue() { return _floatValue; }

void KTControl::setMinIntValue(int value)
{
    // The current value is left as it is, even if it now lies outside the range. The maximum
    // behaves the same way.
    _minValue = value;
    setNeedsDisplay();
}

int KTControl::getMinIntValue() { return _minValue; }

void KTControl::setMaxIntValue(int value)
{
    _maxValue = value;
    setNeedsDisplay();
}

int KTControl::getMaxIntValue() { return _maxValue; }

void KTControl::setTitle(KTString* title)
{
    // The pointer test also covers nil against nil, and isEqualTo is reached only with two
    // strings. Nil and "" count as different, which matters to getObjectValue.
    if (title == _title || (title && _title && _title->isEqualTo(title)))
        return;
    KTAssign(_title, title);
    setNeedsDisplay();
}

KTString* KTControl::getTitle() { return _title; }

// The string value is the title, and no number is parsed from it: setting "12" leaves the integer
// value alone.
void KTControl::setStringValue(KTString* string) { setTitle(string); }

KTString* KTControl::getStringValue() { return getTitle(); }

void KTControl::setObjectValue(KTObject* value)
{
    // Nil becomes an empty string, not a nil title. A number arrives through its integer value, so
    // a fraction does not reach the float. Classes not named here are shown by their description.
    if (!value)
        setStringValue(KTSTR(""));
    else if (value->isMemberOfClassWithName(KTSTR("KTNumber")))
        setIntValue(static_cast<KTNumber*>(value)->getIntValue());
    else if (value->isMemberOfClassWithName(KTSTR("KTString")))
        setStringValue(static_cast<KTString*>(value));
    else if (value->isMemberOfClassWithName(KTSTR("KTValue")))
        setStringValue(static_cast<KTValue*>(value)->getStringRepresentation());
    else
        setStringValue(value->getObjectDescription());
}

KTObject* KTControl::getObjectValue()
{
    // An empty string still counts as a string; the number is returned only when there is no
    // string at all.
    if (KTString* string = getStringValue())
        return string;
    return KTNumber::createWithIntValue(getIntValue());
}

void KTControl::setDefaultObjectValue(KTObject* value) { KTAssign(_defaultObjectValue, value); }

KTObject* KTControl::getDefaultObjectValue() { return _defaultObjectValue; }

//==============================================================================
// Enabling

void KTControl::setEnabled(bool flag)
{
    if (flag == _isEnabled)
        return;
    _isEnabled = flag;
    setNeedsDisplay();
}

bool KTControl::isEnabled() { return _isEnabled; }

void KTControl::setIsAutoenabling(bool flag)
{
    if (flag == _isAutoenabling)
        return;
    // The flag outlives the observer: it stays set when the control leaves its root view, so
    // wasAddedToRootView can start again. Turning it off leaves the enabled state as last
    // computed.
    _isAutoenabling = flag;
    if (flag)
        startAutoenabling();
    else
        stopAutoenabling();
}

bool KTControl::isAutoenabling() { return _isAutoenabling; }

void KTControl::autoenable()
{
    // Without an action name the handler stays nil and the control is disabled. As setEnabled
    // redraws only on a change, repeating this after each event costs little.
    KTString* name = getActionName();
    KTResponder* handler = name ? getActionHandler() : nullptr;
    setEnabled(handler && handler->validateActionName(name));
}

void KTAutoenableControl(KTRunLoopObserver* observer, KTRunLoopState)
{
    // The handler is a plain function with no context of its own, so the control comes from the
    // observer's user info, where startAutoenabling put it.
    if (auto* control = KTCast<KTControl>(observer->getUserInfo()->getObjectForKey(KTSTR("control"))))
        control->autoenable();
}

void KTControl::startAutoenabling()
{
    // Several paths lead here: switching the flag on, entering a root view and waking from an
    // archive. A second observer would overwrite the pointer to the first, which would then stay
    // registered and hold the control with no way to stop it.
    if (_autoenablingObserver)
        return;
    KTRunLoopObserver* observer = KTNewObject<KTRunLoopObserver>();
    observer->setObservedState(KTRunLoopStateDidDispatchEvent);
    observer->setHandler(&KTAutoenableControl);
    observer->setIsRepeating(true);
    // The user info holds the control: the pair lives until
    // stopAutoenabling takes it apart.
    observer->getUserInfo()->setObjectForKey(this, KTSTR("control"));
    // Takes over the reference from KTNewObject; stopAutoenabling releases it.
    _autoenablingObserver = observer;
    observer->registerWithCurrentEventLoop();
}

void KTControl::stopAutoenabling()
{
    KTRunLoopObserver* observer = _autoenablingObserver;
    if (!observer)
        return;
    // Cleared before the release, because that may free the control and run releaseObjects, which
    // calls this method again. The nested call then finds no observer and returns.
    _autoenablingObserver = nullptr;
    observer->unregisterFromCurrentEventLoop();
    // May let go of the last hold on this control: nothing touches it after.
    observer->release();
}

void KTControl::wasAddedToRootView()
{
    KTView::wasAddedToRootView();
    if (_isAutoenabling)
        startAutoenabling();
}

void KTControl::willRemoveFromRootView()
{
    // The superview's list still holds the control here.
    stopAutoenabling();
    KTView::willRemoveFromRootView();
}

void KTControl::responderHierarchyWillBeReleased()
{
    // Stopping the observer may drop the last other reference to the control, and the calls after
    // it still use the object.
    KTRef<KTControl> keep = KTRef<KTControl>::retain(this);
    stopAutoenabling();
    // A responder that in turn holds this control would otherwise keep both alive.
    setResponder(nullptr);
    KTView::responderHierarchyWillBeReleased();
}

//==============================================================================
// Identity and wiring

void KTControl::setActionName(KTString* name)
{
    if (name == _actionName)
        return;
    KTAssign(_actionName, name);
}

KTString* KTControl::getActionName() { return _actionName; }

void KTControl::setResponder(KTResponder* responder)
{
    // The new responder is retained before the old one is let go, so passing the current responder
    // again leaves it held.
    if (responder)
        responder->retain();
    // Autoreleased, not released: the old responder may be the one handling
    // the action that changes it.
    if (_responder)
        _responder->autorelease();
    _responder = responder;
}

KTResponder* KTControl::getResponder() { return _responder; }

void KTControl::setTag(int tag) { _tag = tag; }

int KTControl::getTag() { return _tag; }

void KTControl::_editTag(int tag)
{
    // Announced before the change, with the new tag boxed as a number, so observers that ask
    // getTag at this moment still see the old one. Plain setTag announces nothing.
    willSetValueForKey(KTNumber::createWithIntValue(tag), KTSTR("tag"));
    setTag(tag);
}

void KTControl::setContinuouslySendingActions(bool flag) { _isContinuous = flag; }

bool KTControl::isContinuouslySendingActions() { return _isContinuous; }

void KTControl::setTogglesValueOnSendingAction(bool flag) { _toggleValueOnSendingAction = flag; }

bool KTControl::togglesValueOnSendingAction() { return _toggleValueOnSendingAction; }

void KTControl::setIsPressed(bool flag)
{
    if (flag == _isPressed)
        return;
    _isPressed = flag;
    setNeedsDisplay();
}

bool KTControl::isPressed() { return _isPressed; }

KTDictionary* KTControl::getUserInfo()
{
    // Made on first request, so callers never get nil. The control keeps the reference, and
    // callers must not release the result.
    if (!_userInfo)
        _userInfo = KTNewObject<KTDictionary>();
    return _userInfo;
}

//==============================================================================
// Actions

void KTControl::sendActionWithTrackingState(KTActionTrackingState state)
{
    if (!getActionName())
        return;
    // Held for the length of the call, since handling the action may replace the responder. When
    // the control is its own handler, this keeps the control itself alive.
    KTRef<KTResponder> handler = KTRef<KTResponder>::retain(getActionHandler());
    // Unnamed: its name is the control's action name, read when asked.
    KTAction* action = static_cast<KTAction*>(KTNewObject<KTAction>()->autorelease());
    action->setSendingControl(this);
    action->setTrackingState(state);
    handler->handleAction(action);
}

void KTControl::performClick() { sendActionWithTrackingState(KTActionTrackingNone); }

KTResponder* KTControl::getActionHandler()
{
    // The same choice serves sending and automatic enabling, so the object asked to validate an
    // action is the one that would receive it.
    KTResponder* responder = getResponder();
    return responder ? responder : this;
}

void KTControl::handleAction(KTAction* action)
{
    // A nil action is let through to the view with no name to compare.
    KTString* name = action ? action->getName() : nullptr;
    // A control whose own action bears the name would click itself for ever.
    if (name && name->isEqualToCString("KTPerformClickAction") && action->getSendingControl() != this) {
        // If button A sends "KTPerformClickAction" to control B, B sends its own action to its own
        // handler. If A has no responder it receives that action itself, the sender equals this,
        // and the view takes over instead.
        performClick();
        return;
    }
    KTView::handleAction(action);
}
