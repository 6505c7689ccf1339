// The Bezier diagnostic window: a scroll view with zoom buttons and two
// envelope rulers around the time-curve view.
#include "Common/UserInterface/Panels/QVBezierViewController.h"

#include "Common/UserInterface/Panels/QVBezierView.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Builds one shared window whose scroll view holds a time-curve view, two rulers and zoom buttons.
// si() hands out the controller without a window; activate() makes window and view, and until then
// showBezierWindow() finds no window to bring forward and setMelody() is ignored. The melody goes
// to the current view alone, and a new view starts with none, so setMelody() has to be called
// again after each activate().
KT_IMPLEMENT_CLASS(QVBezierViewController, KTWindowController)

namespace {
QVBezierViewController* sharedBezierController = nullptr;
} // namespace

QVBezierViewController* QVBezierViewController::si()
{
    if (!sharedBezierController)
        sharedBezierController = KTNewObject<QVBezierViewController>();
    return sharedBezierController;
}

void QVBezierViewController::releaseObjects()
{
    KTReleaseAndClear(_bezierView);
    // Cleared so that a later si() makes a new controller instead of returning this released one.
    if (sharedBezierController == this)
        sharedBezierController = nullptr;
    KTWindowController::releaseObjects();
}

void QVBezierViewController::makeWindow()
{
    KTViewController::makeWindow();
    KTWindow* window = getWindow();
    window->setContentSize(KTMakeSize(800, 800));
    window->moveTo(KTMakePoint(420, 190));
    window->setTitle(KTSTR("Bezier"));

    KTRef<KTScrollView> scrollView = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    // The frame comes from the root view's bounds, so the content size has to be set before this.
    scrollView->setFrame(window->getRootView()->getBounds());
    scrollView->setKeepsSpaceForWindowResizeButton(true);
    scrollView->setAutoresizingMask(18);
    scrollView->setHasHorizontalScroller(true);
    scrollView->setHasVerticalScroller(true);
    scrollView->makeZoomButtons();
    scrollView->setHorizontalRulerView(KTRef<QVBezierHorizRulerView>::adopt(KTNewObject<QVBezierHorizRulerView>()).get());
    scrollView->setVerticalRulerView(KTRef<QVBezierVertiRulerView>::adopt(KTNewObject<QVBezierVertiRulerView>()).get());
    // The member owns this reference until releaseObjects() or the next activate(), which must
    // release it before it is overwritten here.
    _bezierView = KTNewObject<QVBezierView>();
    _bezierView->setFrame(KTMakeRect(0, 0, 700, 700));
    scrollView->setDocumentView(_bezierView);
    window->addView(scrollView.get());
}

void QVBezierViewController::activate()
{
    _activated = true;
    // The previous view goes here, its window when the new one is made.
    KTReleaseAndClear(_bezierView);
    makeWindow();
}

void QVBezierViewController::showBezierWindow()
{
    if (getWindow())
        orderWindowFront();
}

void QVBezierViewController::setMelody(QVMelody* melody)
{
    if (_activated && _bezierView)
        _bezierView->setMelody(melody);
}
