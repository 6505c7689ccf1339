/*
 * Runs the life of an inspector strip from lazy creation to removal. Installing makes the view if
 * needed, fits it to the given area, and starts listening for the undo manager's notification,
 * which leads to updateControls. Removal, the release of the responder hierarchy and
 * releaseObjects each stop that listening, so it ends whichever comes first. The base strip has no
 * controls, and updateControls does nothing until a subclass overrides it.
 */
#include "Common/UserInterface/Inspectors/QVInspector.h"

#include "KTFoundation/Runtime/KTRetainCycleDetector.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Views/KTView.h"

KT_IMPLEMENT_CLASS(QVInspector, KTViewController)

namespace {

bool gLoadsNamedViews = false;

void stopObserving(KTObject* inspector) { KTNotificationCenter::getDefaultCenter()->unregisterObserver(inspector, nullptr, nullptr); }

} // namespace

void QVInspector::releaseObjects()
{
    stopObserving(this);
    _hrmvView = nullptr;
    KTViewController::releaseObjects();
}

void QVInspector::release()
{
    // The detector lets go of the candidate it examines under its own lock;
    // registering again from there would wait on that lock for ever.
    if (getRetainCount() > 1 && KTRetainCycleDetector::getCurrentObject() != this)
        KTRetainCycleDetector::registerCandidate(this);
    // Comes last because at a count of one this call can destroy the object, so neither the count
    // nor the pointer may be used after it.
    KTViewController::release();
}

void QVInspector::handleNotification(KTNotification* notification)
{
    if (notification && notification->getName()->isEqualTo(KTSTR("KTUndoManagerDidPerformNotification"))) {
        updateControls(true);
        return;
    }
    KTViewController::handleNotification(notification);
}

void QVInspector::responderHierarchyWillBeReleased()
{
    stopObserving(this);
    KTViewController::responderHierarchyWillBeReleased();
}

void QVInspector::handleAction(KTAction* action) { KTViewController::handleAction(action); }

void QVInspector::makeView()
{
    // installInView calls this on each install, so a repeated call must keep the existing strip.
    if (_hasView)
        return;
    _hasView = true;
    KTView* strip = KTNewObject<KTView>();
    strip->setFrame(KTMakeRect(0, 0, 500, 20));
    strip->setAutoresizesSubviews(true);
    strip->setAutoresizingMask(KTViewWidthSizable);
    _setView(strip);
    strip->release();
}

void QVInspector::installInView(KTView* superview, _KTRect frame)
{
    makeView();
    const float height = getView()->getFrame().height;
    if (height > frame.height) {
        // Half the excess height is cut to a whole number: a strip of 34 in an area of 20 moves y
        // by 7, and one of 35 also by 7, not 7.5.
        frame.y -= float(int((height - frame.height) * 0.5f));
        frame.height = height;
    }
    KTViewController::installInView(superview, frame);
    _isInstalled = true;
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTSTR("KTUndoManagerDidPerformNotification"), nullptr);
    if (superview)
        superview->setNeedsDisplay();
}

void QVInspector::removeFromView()
{
    stopObserving(this);
    // An inspector made while its view had no window was never installed.
    if (_isInstalled)
        KTViewController::removeFromView();
    // Cleared so that a second removal does not reach the base class again.
    _isInstalled = false;
}

int QVInspector::getInspectorType() { return 0; }

QVInspector* QVInspector::initForHrmvView(QVHrmvView* view)
{
    _hrmvView = view;
    return this;
}

void QVInspector::updateControls(bool) {}

bool QVInspector::loadsNamedViews() { return gLoadsNamedViews; }
void QVInspector::setLoadsNamedViews(bool flag) { gLoadsNamedViews = flag; }
