// The scroller: knob proportion, arrows with their repeat, drawing and the
// link to the clip view.
#include "KTUserInterface/Controls/KTScroller.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <algorithm>

// Turns a slider into a scroll bar: KTSlider keeps the value and does the knob drag, while this
// code adds the knob proportion, the arrows and the clip view as fallback responder. A primary
// press on a usable bar either repeats an arrow step in a loop of its own or goes on to the
// slider, which calls back into the geometry and page size given here. The two arrow flags tie it
// together: the press sets and clears them, the step takes its direction from them and drawing
// shows them.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTScroller, KTSlider, KTScroller::setUpClassDescription)

namespace {

constexpr float kScrollerWidth = 15;
// A held arrow waits this long before it repeats...
constexpr double kArrowRepeatDelay = 0.3;
// ...and then steps at most this often. Each step used to be paced by a
// synchronous screen update; without one, the repeat would run the
// document to its end at once.
constexpr double kArrowRepeatInterval = 0.05;

// What the appearance passes to the drawing as the pressed part.
enum : int { kNothingPressed = 0, kKnobPressed = 1, kIncreaseArrowPressed = 2, kDecreaseArrowPressed = 3 };

} // namespace

KTScroller::KTScroller()
{
    _isContinuous = true;
    _controlType = KTControlTypeScroller;
}

void KTScroller::setUpClassDescription(KTClassDescription* d)
{
    KTRelationship* clipView = KT_RELATIONSHIP_MEMBER(d, KTScroller, _clipView, "KTClipView", false);
    clipView->setSourceOwnsDestination(false);
    clipView->setSourceRetainsDestination(false);
    KT_ATTRIBUTE_MEMBER(d, KTScroller, _knobProportion);
}

float KTScroller::scrollerWidth() { return kScrollerWidth; }

// Takes the number as it is; the readers cope with the extremes: from 1 up _isUsable reports
// nothing to scroll, and at 0 or below the click increment is 0.
void KTScroller::setKnobProportion(float proportion)
{
    setNeedsDisplay();
    _knobProportion = proportion;
}

KTResponder* KTScroller::getResponder()
{
    KTResponder* responder = KTSlider::getResponder();
    return responder ? responder : _clipView;
}

bool KTScroller::hasButtons()
{
    KTAppearance* appearance = getAppearance();
    return appearance && appearance->scrollersHaveButtons();
}

bool KTCarbonScrollBarUsesSingleArrows()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return appearance && appearance->scrollBarUsesSingleArrows();
}

//==============================================================================
// Geometry

_KTRect KTScroller::shiftedForSingleArrows(_KTRect rect)
{
    KTAppearance* appearance = getAppearance();
    if (!appearance || !appearance->scrollBarUsesSingleArrows())
        return rect;
    // The decrease arrow fills a square at the start, so knob and track move along by the
    // thickness: on a 200 by 15 bar x grows by 15, on a 15 by 200 bar y does.
    if (_frame.width > _frame.height)
        rect.x += _frame.height;
    else
        rect.y += _frame.width;
    return rect;
}

_KTRect KTScroller::getKnobRect()
{
    KTAppearance* appearance = getAppearance();
    if (!appearance)
        return getBounds();
    return shiftedForSingleArrows(
        appearance->getControlKnobRect(KTControlTypeScroller, getBounds(), getNormalizedFloatValue(), _knobProportion));
}

_KTRect KTScroller::getContentRect()
{
    KTAppearance* appearance = getAppearance();
    if (!appearance)
        return getBounds();
    return shiftedForSingleArrows(appearance->getControlContentRect(KTControlTypeScroller, getBounds()));
}

_KTRect KTScroller::getIncreaseArrowRect()
{
    if (!hasButtons())
        return KTMakeRect(0, 0, 0, 0);
    const _KTRect b = getBounds();
    if (b.width > b.height)
        return KTMakeRect(b.x + b.width - b.height, b.y, b.height, b.height);
    return KTMakeRect(b.x, b.y + b.height - b.width, b.width, b.width);
}

_KTRect KTScroller::getDecreaseArrowRect()
{
    if (!hasButtons())
        return KTMakeRect(0, 0, 0, 0);
    const _KTRect b = getBounds();
    KTAppearance* appearance = getAppearance();
    if (appearance && appearance->scrollBarUsesSingleArrows()) {
        const float side = std::min(b.width, b.height);
        return KTMakeRect(b.x, b.y, side, side);
    }
    // Both arrows sit together at the end here, so this one starts two thicknesses before it: at x
    // 170 on a 200 by 15 bar, with the increase arrow at 185.
    if (b.width > b.height)
        return KTMakeRect(b.x + b.width - 2 * b.height, b.y, b.height, b.height);
    return KTMakeRect(b.x, b.y + b.height - 2 * b.width, b.width, b.width);
}

float KTScroller::getNormalizedClickIncrement()
{
    // One page; a proportion outside (0, 1) leaves no page to turn.
    if (_knobProportion <= 0)
        return 0;
    if (_knobProportion >= 1)
        return 1;
    // The visible length measured against the distance the document can travel. With a proportion
    // of 0.25, 100 of 400 units show and 300 remain, so a page is 1 / (4 - 1), a third of the
    // range. Above 0.5 the result exceeds 1, and the slider's handleEvent limits the position.
    return 1 / (1 / _knobProportion - 1);
}

bool KTScroller::isSmall() { return false; }

// Reverses the upright slider's direction: with false, getKnobPosition leaves the position
// unturned, and the slider's track steps and drags raise the value as the pointer goes down.
bool KTScroller::isVerticallyFlipped() { return false; }

bool KTScroller::_isUsable()
{
    KTAppearance* appearance = getAppearance();
    if (!appearance || _knobProportion >= 1 || !isEnabled())
        return false;
    const _KTRect bounds = getBounds();
    const _KTRect knob =
        appearance->getControlKnobRect(KTControlTypeScroller, bounds, getNormalizedFloatValue(), _knobProportion);
    const _KTRect content = appearance->getControlContentRect(KTControlTypeScroller, bounds);
    // Only lengths are compared, so the shift for single arrows plays no part. A knob as long as
    // the track has no way to move and counts as unusable.
    return bounds.width > bounds.height ? knob.width < content.width : knob.height < content.height;
}

//==============================================================================
// Arrows

void KTScroller::_performButtonScrolling()
{
    // The step shrinks with the visible part: at 0.25 it is 0.025, so a held arrow needs about 40
    // steps from 0 to 1.
    const float step = _knobProportion == 0 ? (_maxFloatValue - _minFloatValue) / 10 : _knobProportion / 10;
    if (_isIncreaseArrowPressed)
        setFloatValue(std::min(getFloatValue() + step, _maxFloatValue));
    else if (_isDecreaseArrowPressed)
        setFloatValue(std::max(getFloatValue() - step, _minFloatValue));
    sendActionWithTrackingState(KTActionTrackingNone);
    setNeedsDisplay();
}

void KTScroller::handleButtonEvent(KTEvent*) { KTNotImplemented("handleButtonEvent", "KTUserInterface/KTScroller"); }

void KTScroller::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("KTScrollerButtonPressedAction")) {
        _performButtonScrolling();
        return;
    }
    KTSlider::handleAction(action);
}

bool KTScroller::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent || event->getMouseButton() != KTPrimaryMouseButton)
        return KTSlider::handleEvent(event);
    // A press on a bar with nothing to scroll is taken and dropped; it reaches neither the arrows
    // nor the slider's tracking.
    if (!_isUsable())
        return true;
    if (hasButtons()) {
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        if (KTPointInRect(point, getIncreaseArrowRect()))
            _isIncreaseArrowPressed = true;
        else if (KTPointInRect(point, getDecreaseArrowRect()))
            _isDecreaseArrowPressed = true;
    }
    if (!_isIncreaseArrowPressed && !_isDecreaseArrowPressed)
        return KTSlider::handleEvent(event);
    // The arrow may scroll this scroller out of its window: it stays alive
    // until the repeat ends.
    KTRef<KTScroller> keep = KTRef<KTScroller>::retain(this);
    setNeedsDisplay();
    _performButtonScrolling();
    if (KTRootView* root = getRootView()) {
        // A null event means the wait ran out, so the arrow counts as still held; any event, not
        // just a release, ends the repeat. A press held for 0.42 s steps at about 0, 0.3, 0.35 and
        // 0.4 s.
        KTEvent* next = root->getNextEvent(kArrowRepeatDelay);
        while (!next && (_isIncreaseArrowPressed || _isDecreaseArrowPressed)) {
            _performButtonScrolling();
            // The step has sent an action, which may have taken the scroller out of its window, so
            // the root view is fetched again.
            root = getRootView();
            if (!root)
                break;
            next = root->getNextEvent(kArrowRepeatInterval);
        }
    }
    // A flag left on would make the next press on the knob or track count as an arrow press, and
    // drawRect would go on showing the arrow as held.
    _isIncreaseArrowPressed = false;
    _isDecreaseArrowPressed = false;
    setNeedsDisplay();
    return true;
}

//==============================================================================
// Drawing

void KTScroller::drawRect(_KTRect rect)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const int state = _isDecreaseArrowPressed ? kDecreaseArrowPressed
        : _isIncreaseArrowPressed             ? kIncreaseArrowPressed
        : isPressed()                         ? kKnobPressed
                                              : kNothingPressed;
    const bool usable = _isUsable();
    context->saveState();
    // An exception from the drawing is held back until restoreState has run and is then raised
    // again; otherwise the saved state and the clip would stay on the context.
    KTException* exception = KTCatchException([&] {
        if (appearance->scrollersHaveButtons())
            context->addClipRect(rect);
        appearance->drawControlBackground(context, KTControlTypeScroller, getBounds(), 0, 0, usable, char(state), false);
        if (usable)
            appearance->drawControlKnob(context, KTControlTypeScroller, getBounds(), getNormalizedFloatValue(),
                _knobProportion, isEnabled(), char(state), false);
    });
    context->restoreState();
    if (exception)
        exception->raise();
}
