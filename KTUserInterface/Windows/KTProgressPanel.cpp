// The shared progress panel: layout, updates that draw at once and poll for
// Escape, and the delayed close.
#include "KTUserInterface/Windows/KTProgressPanel.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cmath>

// Runs a shared progress window for work that blocks the main thread. Setters change a control,
// set gNeedsDisplay and call _sync, which draws, flushes and looks at one event, so the panel
// reacts only as often as it is updated. An Escape key or the performCancel action sets
// _shouldStop, which the working code has to read. Notifications feed the same path. Opening
// raises the application's panel level and either way of closing lowers it, so the calls must be
// paired.
KT_IMPLEMENT_CLASS(KTProgressPanel, KTWindowController)

namespace {

KTProgressPanel* gProgressPanel = nullptr;
// Shared by all panels: the next synchronisation draws the invalid parts first.
bool gNeedsDisplay = false;

constexpr int kPanelStyle = KTPanelWindowMask | KTClosableWindowMask | KTFloatingWindowMask;
constexpr float kWidth = 300;
constexpr float kHeightWithCancel = 108;
constexpr float kHeightWithoutCancel = 72;

KTString* launchingName() { return KTSTR("KTApplicationLaunchingNotification"); }
KTString* codingProgressName() { return KTSTR("KTCodingProgressNotification"); }

// Null when there is no dictionary, no "progress" entry or an entry that is not a number; callers
// then leave the bar as it is.
KTNumber* progressOf(KTDictionary* userInfo)
{
    return userInfo ? KTCast<KTNumber>(userInfo->getObjectForKey(KTSTR("progress"))) : nullptr;
}

// The timer takes a plain function and one pointer, so this turns the pointer back into the panel.
void closeAfterDelay(void* panel) { static_cast<KTProgressPanel*>(panel)->_closeAfterDelay(); }

// The result is borrowed: the local reference ends on return and the window's view tree keeps the
// label. A caller that stores the pointer must retain it, as makeWindow does.
KTLabel* makeLabel(KTWindow* window, _KTRect frame, const char* text)
{
    KTRef<KTLabel> label = KTRef<KTLabel>::adopt(KTNewObject<KTLabel>());
    label->setFrame(frame);
    label->setTitle(KTLocale::getUserLocalizedCString(text, "ProgressPanel"));
    label->setTextAlignment(0);
    window->addView(label.get());
    return label.get();
}

} // namespace


KTProgressPanel* KTProgressPanel::getProgressPanel()
{
    if (!gProgressPanel)
        gProgressPanel = KTNewObject<KTProgressPanel>();
    return gProgressPanel;
}

KTProgressPanel* KTProgressPanel::getExistingProgressPanel() { return gProgressPanel; }

void KTProgressPanel::setProgressPanel(KTProgressPanel* panel) { KTAssign(gProgressPanel, panel); }

void KTProgressPanel::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_textLabel);
    KTReleaseAndClear(_progressBar);
    KTWindowController::releaseObjects();
}

//==============================================================================
// The window

void KTProgressPanel::makeWindow()
{
    // Registered with the window rather than in open, so coding progress reaches the bar while the
    // panel is still hidden; _sync then returns without drawing.
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, codingProgressName(), nullptr);
    KTWindow* _window = makeWindowWithStyle(kPanelStyle);
    KTAssert(_window != 0);
    _window->setContentSize(KTMakeSize(kWidth, _isCancelEnabled ? kHeightWithCancel : kHeightWithoutCancel));
    _window->setIsWidthSizable(false);
    _window->setIsHeightSizable(false);
    // Centred after the content size is set, since a later resize would shift the middle.
    _window->center();

    KTReleaseAndClear(_textLabel);
    _textLabel = static_cast<KTLabel*>(makeLabel(_window, KTMakeRect(12, 12, 276, 21), "Please wait.")->retain());
    KTReleaseAndClear(_progressBar);
    _progressBar = KTNewObject<KTProgressBar>();
    _progressBar->setFrame(KTMakeRect(12, 38, 276, 20));
    // The bar runs from 0 to 1, so setProgress takes fractions: 0.25 is a quarter of the work.
    _progressBar->setMinIntValue(0);
    _progressBar->setMaxIntValue(1);
    _progressBar->setFloatValue(0);
    _window->addView(_progressBar);
    // Below the 72-pixel content when cancelling is off.
    makeLabel(_window, KTMakeRect(12, 78, 276, 21), "Press esc to cancel.");
}

void KTProgressPanel::makeWindowIfNeeded()
{
    if (!getWindow())
        makeWindow();
}

bool KTProgressPanel::isVisible() { return getWindow() && getWindow()->isVisible(); }

void KTProgressPanel::setCancelEnabled(bool enabled)
{
    // The window comes first because the resize below needs one. If it is made here it still gets
    // the height of the old flag and is then corrected.
    makeWindowIfNeeded();
    _isCancelEnabled = enabled;
    getWindow()->setContentSize(KTMakeSize(kWidth, enabled ? kHeightWithCancel : kHeightWithoutCancel));
}

//==============================================================================
// Opening and closing

void KTProgressPanel::open()
{
    makeWindowIfNeeded();
    KTWindow* _window = getWindow();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, launchingName(), nullptr);
    _window->orderFront();
    if (KTApplication* application = KTApplication::getApplication())
        application->raisePanelLevel();
    _openDelay = 0;
    // Cleared before _sync, which may already read an Escape and set it again.
    _shouldStop = false;
    _window->displayContent();
    gNeedsDisplay = true;
    _sync();
}

void KTProgressPanel::openDelayed(double seconds)
{
    if (seconds == 0) {
        open();
        return;
    }
    // While this is non-zero, setProgress leaves the bar untouched. open, close and
    // _closeAfterDelay set it back to 0.
    _openDelay = seconds;
    _shouldStop = false;
}

void KTProgressPanel::close()
{
    KTWindow* _window = getWindow();
    KTAssert(_window != 0);
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, launchingName(), nullptr);
    if (KTApplication* application = KTApplication::getApplication())
        application->lowerPanelLevel();
    _openDelay = 0;
    _window->close();
}

void KTProgressPanel::closeDelayed(double seconds)
{
    // The timer carries only a bare pointer, so this reference keeps the panel alive until
    // _closeAfterDelay releases it.
    retain();
    _isClosing = true;
    if (KTApplication* application = KTApplication::getApplication())
        application->lowerPanelLevel();
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, launchingName(), nullptr);
    KTTimer::createWithFunction(&closeAfterDelay, this, seconds, false);
}

void KTProgressPanel::_closeAfterDelay()
{
    _openDelay = 0;
    KTWindow* _window = getWindow();
    KTAssert(_window != 0);
    // Closes the window directly instead of calling the panel's close(), which would lower the
    // panel level a second time.
    _window->close();
    _isClosing = false;
    // Must stay last: it may drop the final reference, after which no member may be used.
    release();
}

//==============================================================================
// Updates

void KTProgressPanel::setTitle(KTString* title)
{
    makeWindowIfNeeded();
    getWindow()->setTitle(title);
    gNeedsDisplay = true;
    _sync();
}

void KTProgressPanel::setText(KTString* text)
{
    makeWindowIfNeeded();
    _textLabel->setTitle(text);
    gNeedsDisplay = true;
    _sync();
}

void KTProgressPanel::setProgress(float value)
{
    makeWindowIfNeeded();
    KTAssert(_progressBar != 0);
    // Small steps still flush and poll, but do not redraw.
    gNeedsDisplay = false;
    // _lastProgress moves only when the bar does, so small steps add up. After 0.500, a value of
    // 0.504 is skipped (0.004), but 0.508 is drawn (0.008).
    if (_openDelay == 0 && std::fabs(value - _lastProgress) > 0.005f) {
        _progressBar->setFloatValue(value);
        _lastProgress = value;
        gNeedsDisplay = true;
    }
    _sync();
}

// Does nothing while the window is hidden, so text and title can be prepared before opening. The
// flush comes before the event poll, so the user sees the new state even when no event arrives.
void KTProgressPanel::_sync()
{
    if (!isVisible())
        return;
    KTWindow* _window = getWindow();
    if (gNeedsDisplay)
        _window->displayContentIfNeeded();
    KTRootView* rootView = _window->getRootView();
    if (KTGraphicsContext* context = rootView->getGraphicsContext())
        context->flush();
    // A panel waiting for its delayed close has no operation left to cancel, so events are left
    // for others.
    if (_isClosing)
        return;
    KTEvent* event = rootView->getNextEvent(0.001);
    if (!event || event->getEventType() != KTKeyDownEvent)
        return;
    KTString* entered = event->getEnteredString();
    if (!entered || entered->getLength() != 1)
        return;
    const int character = entered->getCharacterAtIndex(0);
    // 27 is the character code of Escape; other single characters are only logged.
    if (character == 27)
        _shouldStop = true;
    else
        KTLog("%i", character);
}

//==============================================================================
// Actions and notifications

void KTProgressPanel::handleAction(KTAction* action)
{
    KTAssert(action != 0);
    if (action->getName()->isEqualTo(KTSTR("performCancel"))) {
        KTLog("Aber hallo");
        _shouldStop = true;
    }
}

void KTProgressPanel::handleNotification(KTNotification* notification)
{
    KTString* name = notification->getName();
    if (name->isEqualTo(launchingName())) {
        KTDictionary* userInfo = notification->getUserInfo();
        auto* message = userInfo ? KTCast<KTString>(userInfo->getObjectForKey(KTSTR("message"))) : nullptr;
        // A launch message replaces the text each time; without a string under "message" the label
        // becomes empty instead of showing the previous step.
        if (_textLabel)
            _textLabel->setStringValue(message ? message : KTString::getEmptyString());
        if (KTNumber* progress = progressOf(userInfo))
            setProgress(progress->getFloatValue());
        _sync();
        return;
    }
    if (name->isEqualTo(codingProgressName())) {
        if (KTNumber* progress = progressOf(notification->getUserInfo()))
            setProgress(progress->getFloatValue());
        return;
    }
    KTWindowController::handleNotification(notification);
}
