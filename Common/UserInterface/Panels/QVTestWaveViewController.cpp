// The test wave window: its control strip around the wave view.
#include "Common/UserInterface/Panels/QVTestWaveViewController.h"

#include "Common/UserInterface/Panels/QVTestWaveView.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Builds the wave window once and passes arrangement, time and redraw requests on to the wave view
// inside it. Until activate has run, _waveView is null and the forwarding methods do nothing, as
// they also do while the window is hidden. The controls hold their own settings: they all send the
// same action, handleAction answers it with update, and the view reads the controls it needs back
// through its window's controller.
KT_IMPLEMENT_CLASS(QVTestWaveViewController, KTWindowController)

namespace {
QVTestWaveViewController* sharedController = nullptr;
} // namespace

// Makes only the controller; the window waits for activate. After releaseObjects has cleared the
// pointer, the next call makes a new one.
QVTestWaveViewController* QVTestWaveViewController::si()
{
    if (!sharedController)
        sharedController = KTNewObject<QVTestWaveViewController>();
    return sharedController;
}

void QVTestWaveViewController::releaseObjects()
{
    KTReleaseAndClear(_waveView);
    KTReleaseAndClear(_trackCountField);
    KTReleaseAndClear(_syncPhaseButton);
    KTReleaseAndClear(_separateTracksButton);
    KTReleaseAndClear(_stereoButton);
    // Cleared only by the shared instance itself, so that releasing another controller leaves si()
    // intact.
    if (sharedController == this)
        sharedController = nullptr;
    KTWindowController::releaseObjects();
}

void QVTestWaveViewController::makeWindow()
{
    KTViewController::makeWindow();
    KTWindow* window = getWindow();
    window->setContentSize(KTMakeSize(1830, 620));
    window->moveTo(KTMakePoint(50, 520));
    window->setTitle(KTSTR("Wave View"));
    const _KTRect bounds = window->getRootView()->getBounds();

    // The scroll view is needed only while building, so a local reference is enough. The wave view
    // and the controls are members and keep their creation reference until releaseObjects.
    KTRef<KTScrollView> scrollView = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    scrollView->setFrame(KTMakeRect(0, 30, bounds.width, bounds.height - 30));
    scrollView->setAutoresizingMask(18);
    scrollView->setHasHorizontalScroller(true);
    scrollView->setHasVerticalScroller(true);
    scrollView->setKeepsSpaceForWindowResizeButton(true);
    scrollView->makeZoomButtons();
    _waveView = KTNewObject<QVTestWaveView>();
    _waveView->setFrame(KTMakeRect(0, 0, 1830, 570));
    scrollView->setDocumentView(_waveView);
    window->addView(scrollView.get());

    _trackCountField = KTNewObject<KTTextField>();
    _trackCountField->setFrame(KTMakeRect(30, 5, 50, 18));
    _trackCountField->setTextAlignment(2);
    _trackCountField->setIntValue(1);
    _trackCountField->setActionName(KTSTR("UpdateTheTestWaveView"));
    _trackCountField->setResponder(this);
    window->addView(_trackCountField);
    // Each switch starts at 0 and is returned with its creation reference, which the member it is
    // assigned to then owns.
    auto makeSwitch = [&](float x, const char* title) {
        KTSwitchButton* button = KTNewObject<KTSwitchButton>();
        button->setFrame(KTMakeRect(x, 5, 90, 20));
        button->setTitle(KTString::createWithCString(title));
        button->setIntValue(0);
        button->setActionName(KTSTR("UpdateTheTestWaveView"));
        button->setResponder(this);
        window->addView(button);
        return button;
    };
    _separateTracksButton = makeSwitch(88, "Separate");
    _syncPhaseButton = makeSwitch(186, "Sync Phase");
    _stereoButton = makeSwitch(284, "Stereo");
}

void QVTestWaveViewController::activate()
{
    if (_windowMade)
        return;
    // Set before makeWindow, so a nested call to activate during the building returns at once.
    _windowMade = true;
    makeWindow();
}

void QVTestWaveViewController::takeParametersFromArrangement(QVArrangement* arrangement)
{
    if (_waveView && isWindowVisible())
        _waveView->takeParametersFromArrangement(arrangement);
}

void QVTestWaveViewController::setTime(double t)
{
    if (_waveView && isWindowVisible())
        _waveView->setTime(t);
}

void QVTestWaveViewController::update()
{
    if (_waveView && isWindowVisible())
        _waveView->update();
}

void QVTestWaveViewController::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    if (name && name->isEqualToCString("UpdateTheTestWaveView"))
        update();
    else
        KTWindowController::handleAction(action);
}
