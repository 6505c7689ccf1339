// The fader and the rotary knob drawn from the appearance's images.
#include "KTUserInterface/Controls/KTCustomSlider.h"

#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <cmath>

KT_IMPLEMENT_CLASS(KTCustomSlider, KTSlider)
KT_IMPLEMENT_CLASS(KTCustomCircularSlider, KTSlider)

namespace {

constexpr float kUnitsPerRange = 100;
constexpr float kFineUnitsPerRange = 1000;

} // namespace

KTCustomSlider::KTCustomSlider() { _isContinuous = true; }

void KTCustomSlider::drawRect(_KTRect)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    float position = getNormalizedFloatValue();
    // A value at a quarter of the range is drawn at 0.75 on a flipped fader.
    if (isVerticallyFlipped())
        position = 1 - position;
    // The background goes first because the knob is painted over it.
    appearance->drawControlBackground(context, KTControlTypeVolumeSlider, getBounds(), 0, 0, isEnabled(), isPressed(), false);
    appearance->drawControlKnob(context, KTControlTypeVolumeSlider, getBounds(), position, 1, isEnabled(), isPressed(), false);
}

//==============================================================================
// The knob

KTCustomCircularSlider::KTCustomCircularSlider()
{
    _isContinuous = true;
    _isPressed = false;
}

void KTCustomCircularSlider::releaseObjects()
{
    // The menu is given up here and in responderHierarchyWillBeReleased. Clearing the pointer lets
    // both run, in either order, without releasing it twice.
    KTReleaseAndClear(_menu);
    KTSlider::releaseObjects();
}

void KTCustomCircularSlider::responderHierarchyWillBeReleased()
{
    KTReleaseAndClear(_menu);
    KTControl::responderHierarchyWillBeReleased();
}

void KTCustomCircularSlider::setMenu(KTMenu* menu) { KTAssign(_menu, menu); }

void KTCustomCircularSlider::drawRect(_KTRect)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    // Only the magnitudes of the two ends are compared: -1 to 1 gives 0, while 0 to 1 and -1 to 2
    // give 1.
    const float second = std::fabs(getMinFloatValue()) == std::fabs(getMaxFloatValue()) ? 0.0f : 1.0f;
    appearance->drawControlBackground(context, KTControlTypeCircularSlider, getBounds(), 0, 0, isEnabled(), isPressed(), false);
    appearance->drawControlKnob(context, KTControlTypeCircularSlider, getBounds(), getNormalizedFloatValue(), second, isEnabled(),
        isPressed(), false);
}

// A primary press runs its own event loop here and returns only when the drag is over, so the
// movements and the release never come through this method as separate calls.
bool KTCustomCircularSlider::handleEvent(KTEvent* event)
{
    if (!event || event->getEventType() != KTMouseDownEvent)
        return KTSlider::handleEvent(event);
    // Tested before isEnabled, so the menu opens on a disabled knob too.
    if (event->getMouseButton() == KTSecondaryMouseButton && _menu) {
        // Code that runs while the menu is open may replace or release _menu, so a reference is
        // held until it closes.
        KTRef<KTMenu> menu = KTRef<KTMenu>::retain(_menu);
        const _KTRect bounds = getBounds();
        menu->runAtPoint(transformPointToScreen(KTMakePoint(bounds.x, bounds.y + bounds.height)), -1, KTMakeSize(bounds.width, bounds.height));
        return true;
    }
    if (event->getMouseButton() != KTPrimaryMouseButton)
        return KTSlider::handleEvent(event);
    // A disabled knob still takes the primary press, so nothing else reacts to it.
    if (!isEnabled())
        return true;
    // An action sent during the drag may drop the last reference to the knob, which this loop goes
    // on using.
    KTRef<KTCustomCircularSlider> keep = KTRef<KTCustomCircularSlider>::retain(this);
    const int defaultFlags = getDefaultDefaultKeyFlags();
    const int fineFlags = getDefaultFineTuningKeyFlags();
    // The key flags must match exactly, so a further modifier held down starts a normal drag. A
    // reset sends one action outside any tracking and begins no drag.
    if (event->getKeyFlags() == defaultFlags && getDefaultObjectValue()) {
        setObjectValue(getDefaultObjectValue());
        sendActionWithTrackingState(KTActionTrackingNone);
        return true;
    }
    setIsPressed(true);
    _KTPoint last = transformPointFromScreen(event->getMouseLocation());
    updateRealtimeToolTip();
    KTActionTrackingState state = KTActionTrackingBegan;
    for (;;) {
        // Asked for afresh on every pass, since an action may take the knob out of its window.
        // Without a root view the drag ends as if the button had been released.
        KTRootView* root = getRootView();
        KTEvent* next = root ? root->getNextEvent(-1) : nullptr;
        if (!next || next->getEventType() == KTMouseUpEvent)
            break;
        const int flags = next->getKeyFlags();
        if (next->getEventType() == KTMouseMovedEvent) {
            const _KTPoint point = transformPointFromScreen(next->getMouseLocation());
            const float divisor = flags == fineFlags ? kFineUnitsPerRange : kUnitsPerRange;
            const float minimum = getMinFloatValue();
            const float maximum = getMaxFloatValue();
            // An empty range has nowhere to turn: the change is 0.
            const float change = ((point.x - last.x) + (last.y - point.y)) / divisor * (maximum - minimum);
            // For a range of -1 to 1, moving 10 right and 5 up gives 15 / 100 * 2 = 0.3, or 0.03
            // with the fine-tuning key. The change is added to the current value, which has
            // already been limited, so after overshooting an end the first movement back takes
            // effect at once.
            float value = getFloatValue() + change;
            if (value < minimum)
                value = minimum;
            if (value > maximum)
                value = maximum;
            // While the default key is held the movement is discarded and the knob stays at its
            // default.
            if (flags == defaultFlags && getDefaultObjectValue())
                setObjectValue(getDefaultObjectValue());
            else
                setFloatValue(value);
            if (isContinuouslySendingActions()) {
                sendActionWithTrackingState(state);
                // The first action sent in a drag says Began and later ones Continues. The closing
                // action relies on this to tell whether any were sent.
                state = KTActionTrackingContinues;
            }
            setNeedsDisplay();
            // Moved on even while the default key pins the value, so the knob does not jump when
            // that key is let go.
            last = point;
        } else if (next->getEventType() == KTKeyModifiersChangedEvent && flags == defaultFlags && getDefaultObjectValue()) {
            setObjectValue(getDefaultObjectValue());
            if (isContinuouslySendingActions()) {
                sendActionWithTrackingState(state);
                state = KTActionTrackingContinues;
            }
            setNeedsDisplay();
        }
        updateRealtimeToolTip();
    }
    setIsPressed(false);
    hideToolTip();
    // One last action is sent in every case: Ended if the drag already sent some, otherwise None,
    // as after a plain click or when the knob does not send continuously.
    sendActionWithTrackingState(state == KTActionTrackingContinues ? KTActionTrackingEnded : KTActionTrackingNone);
    return true;
}
