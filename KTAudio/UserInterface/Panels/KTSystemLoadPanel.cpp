/*
 * Shows the default device's load through one shared panel and a repeating timer. open makes the
 * window on first use, and makeWindow builds the bar, starts the timer and draws the first value.
 * Each tick comes back through handleAction, which calls update only while the window is visible.
 */
#include "KTAudio/UserInterface/Panels/KTSystemLoadPanel.h"

#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(KTSystemLoadPanel, KTWindowController)

namespace {

// Holds the reference made in systemLoadPanel until _resetSystemLoadPanel releases it.
KTSystemLoadPanel* gPanel = nullptr;

} // namespace

void KTSystemLoadPanel::releaseObjects()
{
    // Invalidated before it is released, so that no further tick reaches a panel being torn down.
    if (_timer)
        _timer->invalidate();
    KTReleaseAndClear(_timer);
    KTReleaseAndClear(_deviceBar);
    KTWindowController::releaseObjects();
}

KTSystemLoadPanel* KTSystemLoadPanel::systemLoadPanel()
{
    if (!gPanel)
        gPanel = KTNewObject<KTSystemLoadPanel>();
    return gPanel;
}

void KTSystemLoadPanel::_resetSystemLoadPanel()
{
    KTSystemLoadPanel* panel = gPanel;
    // Cleared first, so a call to systemLoadPanel from here on makes a new panel.
    gPanel = nullptr;
    if (!panel)
        return;
    // The timer answers to the panel: stopping it lets the panel go.
    if (panel->_timer)
        panel->_timer->invalidate();
    KTReleaseAndClear(panel->_timer);
    panel->close();
    panel->release();
}

void KTSystemLoadPanel::open()
{
    if (!getWindow())
        makeWindow();
    if (!getWindow())
        _KTRaiseAssertion(__LINE__, __FILE__, "_window");
    orderWindowFront();
}

void KTSystemLoadPanel::makeWindow()
{
    KTWindow* window = makeWindowWithStyle(KTPanelWindowMask | KTClosableWindowMask | KTFloatingWindowMask);
    window->setIsWidthSizable(false);
    window->setIsHeightSizable(false);
    KTRef<KTLabel> label = KTRef<KTLabel>::adopt(KTNewObject<KTLabel>());
    label->setFrame(KTMakeRect(14, 9, 90, 18));
    label->setTitle(KTLocale::getUserLocalizedCString("Processor:", "SystemLoad"));
    window->addView(label.get());
    // A bar left from an earlier window is used again.
    if (!_deviceBar)
        _deviceBar = KTNewObject<KTProgressBar>();
    _deviceBar->setFrame(KTMakeRect(110, 14, 120, 13));
    _deviceBar->setMinIntValue(0);
    // The range is 0 to 1 because the load is set as a fraction: 0.25 fills a quarter of the bar.
    _deviceBar->setMaxIntValue(1);
    _deviceBar->setIntValue(0);
    window->addView(_deviceBar);
    window->setContentSize(KTMakeSize(244, 41));
    window->setTitle(KTLocale::getUserLocalizedCString("System Load", "SystemLoad"));
    // Stops the timer of an earlier window; otherwise two would tick for the same panel.
    if (_timer)
        _timer->invalidate();
    KTAssign(_timer, KTTimer::createWithAction(KTSTR("KTSystemLoadUpdateAction"), this, 1.0, true));
    update();
}

void KTSystemLoadPanel::update()
{
    // The bar exists only after makeWindow, so that has to come first.
    KTAssert(_deviceBar != 0);
    // The current default only: showing the load never chooses or loads a device.
    KTAudioDevice* device = KTAudioDevice::_getDefaultDevice();
    const float load = device ? device->getSystemLoad() : 0.0f;
    // The comparison also turns a load that is not a number into 0.
    _deviceBar->setFloatValue(load > 0.0f ? load : 0.0f);
}

void KTSystemLoadPanel::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("KTSystemLoadUpdateAction")) {
        if (getWindow() && isWindowVisible())
            update();
        // The tick is used up even when the window is hidden, and does not go on to the base
        // class.
        return;
    }
    KTWindowController::handleAction(action);
}
