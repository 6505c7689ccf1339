// The editor window controllers' shared base: the melody view it holds and
// the melody view's share of the window's life.
#include "Common/UserInterface/EditorWindows/QVHrmvViewController.h"

#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

KT_IMPLEMENT_CLASS(QVHrmvViewController, KTWindowController)

void QVHrmvViewController::initObject() { KTWindowController::initObject(); }

void QVHrmvViewController::releaseObjects()
{
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->unregisterObserver(this, nullptr, nullptr);
    if (_hrmvView)
        center->unregisterObserver(_hrmvView, nullptr, nullptr);
    KTReleaseAndClear(_inspectorView);
    KTReleaseAndClear(_hrmvView);
    KTWindowController::releaseObjects();
}

void QVHrmvViewController::setHrmvView(QVHrmvView* view) { KTAssign(_hrmvView, view); }

QVHrmvView* QVHrmvViewController::getHrmvView() { return _hrmvView; }

void QVHrmvViewController::makeWindow()
{
    if (!_hrmvView)
        return;
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    for (const char* name : {"ArrangementToneScaleDidChangeNotification", "ArrangementTimeScaleDidChangeNotification",
             "ArrangementTimeScaleDidTempChangeNotification"})
        center->registerObserver(_hrmvView, KTString::createWithCString(name), nullptr);
}

void QVHrmvViewController::makeToolBoxView() {}

void QVHrmvViewController::windowDidResignMain() {}

void QVHrmvViewController::otherHrmvViewControllerDidBecomeCurrent(QVHrmvViewController* other)
{
    if (_hrmvView)
        _hrmvView->otherHrmvViewControllerDidBecomeCurrent(other);
}

_KTRect QVHrmvViewController::getInspectorFrame()
{
    if (!_inspectorView)
        KTNotImplemented("getInspectorFrame", "Common/UserInterface/QVHrmvViewController");
    return _inspectorView->getFrame();
}

void QVHrmvViewController::updateControls(bool) {}

void QVHrmvViewController::close()
{
    KTRef<QVHrmvViewController> keep = KTRef<QVHrmvViewController>::retain(this);
    if (_hrmvView) {
        _hrmvView->windowWillClose();
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(_hrmvView, nullptr, nullptr);
    }
    KTWindowController::close();
}
