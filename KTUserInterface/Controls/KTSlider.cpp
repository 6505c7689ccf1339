// The slider: range, scaling, geometry, drawing and mouse handling.
#include "KTUserInterface/Controls/KTSlider.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <algorithm>
#include <cmath>

// Maps a stored value to a knob position and back, and lets the mouse change it. setFloatValue and
// getFloatValue pass through the scaling function, while the normalized pair skips it and works
// straight in knob space, which drawing and mouse handling use. handleEvent settles wheel turns,
// resets and track steps at once; the remaining primary presses go to trackKnob, which runs its
// own event loop until the release. Direction, knob, track and step size come from virtual
// methods, so a subclass can change them and keep the event code.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTSlider, KTControl, KTSlider::setUpClassDescription)

namespace {

constexpr int kInitialDefaultKeyFlags = KTOptionKeyFlag;
constexpr int kInitialFineTuningKeyFlags = KTShiftKeyFlag;
// A fine drag moves the knob this many times slower.
constexpr float kFineDragDivisor = 10;
constexpr float kWheelStepsPerRange = 100;

// Main thread only; 0 until first read.
int gDefaultKeyFlags = 0;
int gFineTuningKeyFlags = 0;

float limited(float position) { return std::clamp(position, 0.0f, 1.0f); }

// A length quotient that is 0 where the divisor leaves nothing to divide by.
float quotient(float length, float travel) { return travel > 0 ? length / travel : 0.0f; }

} // namespace

// The two directions undo each other for values from 0 up: 0.25 goes in as 0.5 and comes back as
// 0.25. Below 0 the square root is NaN, so this function does not suit a range with negative
// values.
float KTSqrtScalingFunc(float value, KTSliderScalingFunctionDirection direction)
{
    return direction == 0 ? std::sqrt(value) : value * value;
}

KTSlider::KTSlider()
{
    _isContinuous = true;
    _controlType = KTControlTypeSlider;
}

void KTSlider::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTSlider, _minFloatValue);
    KT_ATTRIBUTE_MEMBER(d, KTSlider, _maxFloatValue);
    // A function has no attribute type: the member is listed, not exposed as a key.
    d->addRegisteredMemberVariable(KTMemberVariableInfo{KT_MEMBER_OFFSET(KTSlider, _scalingFunction),
        int32_t(sizeof(KTSliderScalingFunction)), KTString::createStaticWithConstCString("_scalingFunction")});
}

// This order is the archive's format, and initWithCoder must read it alike. The scaling function
// is not written, so a newly decoded slider has none until it is set again.
void KTSlider::encodeWithCoder(KTCoder* coder)
{
    KTControl::encodeWithCoder(coder);
    coder->encodeFloat(_minFloatValue);
    coder->encodeFloat(_maxFloatValue);
}

void KTSlider::initWithCoder(KTCoder* coder)
{
    KTControl::initWithCoder(coder);
    _minFloatValue = coder->decodeFloat();
    _maxFloatValue = coder->decodeFloat();
}

//==============================================================================
// Range and value

void KTSlider::setMinFloatValue(float value)
{
    setNeedsDisplay();
    _minFloatValue = value;
    // The base method is named outright: a virtual call would land in this class's setMinIntValue
    // and overwrite the float bound, turning 0.75 into 0. The clamp keeps the conversion within
    // int, since 2147483520 is the largest float below 2 to the power 31.
    KTControl::setMinIntValue(int(std::clamp(value, -2147483648.0f, 2147483520.0f)));
}

float KTSlider::getMinFloatValue()
{
    return _minFloatValue;
}

void KTSlider::setMaxFloatValue(float value)
{
    setNeedsDisplay();
    _maxFloatValue = value;
    KTControl::setMaxIntValue(int(std::clamp(value, -2147483648.0f, 2147483520.0f)));
}

float KTSlider::getMaxFloatValue()
{
    return _maxFloatValue;
}

void KTSlider::setMinIntValue(int value)
{
    KTControl::setMinIntValue(value);
    _minFloatValue = float(value);
}

void KTSlider::setMaxIntValue(int value)
{
    KTControl::setMaxIntValue(value);
    _maxFloatValue = float(value);
}

void KTSlider::setFloatValue(float value)
{
    KTControl::setFloatValue(_scalingFunction ? _scalingFunction(value, 0) : value);
}

float KTSlider::getFloatValue()
{
    const float stored = KTControl::getFloatValue();
    return _scalingFunction ? _scalingFunction(stored, 1) : stored;
}

void KTSlider::setObjectValue(KTObject* value)
{
    if (value && value->isMemberOfClassWithName(KTSTR("KTNumber")))
        setFloatValue(static_cast<KTNumber*>(value)->getFloatValue());
    else if (value && value->isMemberOfClassWithName(KTSTR("KTString")))
        setFloatValue(static_cast<KTString*>(value)->getFloatValue());
    else
        setFloatValue(_minFloatValue);
}

KTObject* KTSlider::getObjectValue() { return KTNumber::createWithFloatValue(getFloatValue()); }

// The stored value is not converted: if 0.5 is stored and KTSqrtScalingFunc is set afterwards,
// getFloatValue answers 0.25. Set the function before the value.
void KTSlider::setScalingFunction(KTSliderScalingFunction function) { _scalingFunction = function; }

KTSliderScalingFunction KTSlider::getScalingFunction() { return _scalingFunction; }

void KTSlider::setNormalizedFloatValue(float position)
{
    // Bypasses setFloatValue, because a position is already in knob space and scaling it again
    // would misplace the knob. With bounds 2 and 6, position 0.25 stores 3.
    KTControl::setFloatValue(_minFloatValue + (_maxFloatValue - _minFloatValue) * position);
}

float KTSlider::getNormalizedFloatValue()
{
    const float range = _maxFloatValue - _minFloatValue;
    // An empty range has no positions: the knob rests at the start.
    if (range == 0 || !std::isfinite(range))
        return 0;
    return (KTControl::getFloatValue() - _minFloatValue) / range;
}

float KTSlider::getNormalizedClickIncrement() { return 0.05f; }

//==============================================================================
// Geometry

bool KTSlider::isHorizontal() { return _frame.width > _frame.height; }

bool KTSlider::isVertical() { return _frame.height >= _frame.width; }

bool KTSlider::isVerticallyFlipped() { return isVertical(); }

float KTSlider::getKnobPosition()
{
    const float position = getNormalizedFloatValue();
    // The appearance is given a place along the track, not a value: on an upright slider 0.25
    // becomes 0.75, which puts low values at the bottom.
    return isVerticallyFlipped() ? 1 - position : position;
}

_KTRect KTSlider::getContentRect()
{
    KTAppearance* appearance = getAppearance();
    return appearance ? appearance->getControlContentRect(KTControlTypeSlider, getBounds()) : getBounds();
}

_KTRect KTSlider::getKnobRect()
{
    KTAppearance* appearance = getAppearance();
    return appearance ? appearance->getControlKnobRect(KTControlTypeSlider, getBounds(), getKnobPosition(), 0) : getBounds();
}

//==============================================================================
// Drawing

void KTSlider::drawRect(_KTRect)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const float position = getKnobPosition();
    appearance->drawControlBackground(context, KTControlTypeSlider, getBounds(), 0, 0, isEnabled(), isPressed(), false);
    appearance->drawControlKnob(context, KTControlTypeSlider, getBounds(), position, 1, isEnabled(), isPressed(), false);
}

bool KTSlider::isOpaque() { return false; }

//==============================================================================
// Events

bool KTSlider::handleEvent(KTEvent* event)
{
    if (!event)
        return false;
    const KTEventType type = event->getEventType();
    if (type == KTMouseWheelEvent) {
        if (!isEnabled())
            return true;
        // A delta of 5 moves the knob by 0.05 of the track, whatever the bounds are, and the limit
        // stops it at the ends.
        setNormalizedFloatValue(limited(getNormalizedFloatValue() + float(event->getMouseWheelDelta()) / kWheelStepsPerRange));
        setNeedsDisplay();
        sendActionWithTrackingState(KTActionTrackingNone);
        return true;
    }
    if (type != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton)
        return KTControl::handleEvent(event);
    if (!isEnabled())
        return true;
    const int flags = event->getKeyFlags();
    // The reset needs both the key and a default value; without the latter the press goes on as an
    // ordinary one.
    if ((flags & getDefaultDefaultKeyFlags()) && getDefaultObjectValue()) {
        setObjectValue(getDefaultObjectValue());
        sendActionWithTrackingState(KTActionTrackingNone);
        return true;
    }
    setIsPressed(true);
    const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
    _KTRect knob = getKnobRect();
    const _KTRect content = getContentRect();
    if (!KTPointInRect(point, knob)) {
        if (flags & getDefaultFineTuningKeyFlags()) {
            const float increment = getNormalizedClickIncrement();
            float change = 0;
            if (isHorizontal()) {
                if (point.x > knob.x + knob.width - 1)
                    change = increment;
                else if (point.x < knob.x)
                    change = -increment;
            } else {
                // A click below the knob lowers the value on a flipped slider and raises it on an
                // unflipped one such as a vertical scroller, so only the sign differs.
                const float down = isVerticallyFlipped() ? -increment : increment;
                if (point.y > knob.y + knob.height - 1)
                    change = down;
                else if (point.y < knob.y)
                    change = -down;
            }
            setNormalizedFloatValue(limited(getNormalizedFloatValue() + change));
            sendActionWithTrackingState(KTActionTrackingNone);
            // This path never reaches trackKnob, which otherwise clears the pressed state, so it
            // is taken back here.
            setIsPressed(false);
            setNeedsDisplay();
            return true;
        }
        // The knob jumps so that its middle lies under the pointer.
        float position;
        if (isHorizontal()) {
            float t = std::max(0.0f, point.x - std::floor(knob.width * 0.5f));
            if (knob.width + t > content.width)
                t = content.width - knob.width;
            position = limited(quotient(t, content.width - knob.width));
        } else {
            float t = std::max(0.0f, point.y - std::floor(knob.height * 0.5f));
            if (knob.height + t > content.height)
                t = content.height - knob.height;
            position = limited(quotient(t, content.height - knob.height));
            if (isVerticallyFlipped())
                position = 1 - position;
        }
        setNormalizedFloatValue(position);
        // trackKnob measures the grab point from this rectangle; with the old one, the first mouse
        // move would shift the knob away from the pointer. The jump itself sends no action:
        // trackKnob does so during the drag or at its end.
        knob = getKnobRect();
    }
    trackKnob(point, knob, content);
    return true;
}

void KTSlider::trackKnob(_KTPoint point, _KTRect knob, _KTRect content)
{
    // The spot where the knob was grabbed; subtracting it from later pointer places keeps that
    // spot under the pointer.
    const _KTPoint grab = KTMakePoint(point.x - knob.x, point.y - knob.y);
    _KTPoint last = point;
    KTActionTrackingState state = KTActionTrackingBegan;
    bool isFine = false;
    const int fineFlags = getDefaultFineTuningKeyFlags();
    for (;;) {
        // The value tip follows the knob while it moves.
        updateRealtimeToolTip();
        // Fetched on each pass, since an action may have taken the slider out of its window;
        // without a root view the drag ends as on a release.
        KTRootView* root = getRootView();
        KTEvent* event = root ? root->getNextEvent(-1) : nullptr;
        if (!event || event->getEventType() == KTMouseUpEvent)
            break;
        // Once on, the relative mode stays for the rest of the drag; only
        // the slowing follows the key.
        const bool isFineEvent = (event->getKeyFlags() & fineFlags) != 0;
        if (isFineEvent)
            isFine = true;
        if (event->getEventType() != KTMouseMovedEvent)
            continue;
        const _KTPoint pointer = transformPointFromScreen(event->getMouseLocation());
        float position;
        // A slowed knob falls behind the pointer, and a return to absolute places would make it
        // jump, so each change counts from the last move. With 130 units of travel, a move of 13
        // adds 0.1, or 0.01 with the key down.
        if (isFine) {
            float change;
            if (isHorizontal())
                change = quotient(pointer.x - last.x, content.width - knob.width);
            else if (isVerticallyFlipped())
                change = quotient(last.y - pointer.y, content.height - knob.height);
            else
                change = quotient(pointer.y - last.y, content.height - knob.height);
            if (isFineEvent)
                change /= kFineDragDivisor;
            position = limited(getNormalizedFloatValue() + change);
        } else if (isHorizontal()) {
            // Say the track starts at 0 and is 150 wide, and the knob is 20 wide and was grabbed 5
            // in: pointer 70 gives t = 65 of 130 units of travel, so position 0.5. Past the right
            // end t stops at 130, position 1.
            float t = std::max(0.0f, pointer.x - grab.x - content.x);
            if (knob.width + t > content.width)
                t = content.width - knob.width;
            position = limited(quotient(t, content.width - knob.width));
        } else {
            float t = std::max(0.0f, pointer.y - grab.y - content.y);
            if (knob.height + t > content.height)
                t = content.height - knob.height;
            position = quotient(t, content.height - knob.height);
            if (isVerticallyFlipped())
                position = 1 - position;
            position = limited(position);
        }
        setNormalizedFloatValue(position);
        if (isContinuouslySendingActions()) {
            sendActionWithTrackingState(state);
            state = KTActionTrackingContinues;
        }
        last = pointer;
    }
    hideToolTip();
    setIsPressed(false);
    setNeedsDisplay();
    // Ended is sent only to close a series that has begun. With no move, or without continuous
    // sending, the state is still Began and this is the drag's single action.
    sendActionWithTrackingState(state == KTActionTrackingContinues ? KTActionTrackingEnded : KTActionTrackingNone);
}

//==============================================================================
// The keys of all sliders

int KTSlider::getDefaultDefaultKeyFlags()
{
    if (gDefaultKeyFlags == 0)
        gDefaultKeyFlags = kInitialDefaultKeyFlags;
    return gDefaultKeyFlags;
}

void KTSlider::setDefaultDefaultKeyFlags(int flags)
{
    // 0 marks the flags as not yet chosen, so a stored 0 would turn back into Option at the next
    // read. With several flags set, one matching key is enough, since handleEvent tests them with
    // a bitwise and.
    KTAssert(flags != 0);
    gDefaultKeyFlags = flags;
}

int KTSlider::getDefaultFineTuningKeyFlags()
{
    if (gFineTuningKeyFlags == 0)
        gFineTuningKeyFlags = kInitialFineTuningKeyFlags;
    return gFineTuningKeyFlags;
}

void KTSlider::setDefaultFineTuningKeyFlags(int flags)
{
    // The same holds here, with Shift as the value that would return. A drag already running keeps
    // the flags it read at its start.
    KTAssert(flags != 0);
    gFineTuningKeyFlags = flags;
}
