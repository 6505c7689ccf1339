// The application singleton's part of the event core.
#include "KTUserInterface/Application/KTApplication.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(KTApplication, KTResponder)

static KTApplication* gApplication = nullptr;

KTApplication::KTApplication()
{
    _modalWindows = KTNewObject<KTList>();
    _documents = KTNewObject<KTList>();
    if (!gApplication)
        gApplication = this;
}

KTApplication::~KTApplication()
{
    if (gApplication == this)
        gApplication = nullptr;
}

void KTApplication::initObject() { KTResponder::initObject(); }

void KTApplication::releaseObjects()
{
    KTReleaseAndClear(_modalWindows);
    KTReleaseAndClear(_documents);
    KTResponder::releaseObjects();
}

KTApplication* KTApplication::getApplication() { return gApplication; }

bool KTApplication::isUserInterfaceDesigner() { return false; }

void KTApplication::didDispatchEvents() {}

bool KTApplication::needsToDisplayWindows() { return true; }

void KTApplication::displayWindowsIfNeeded()
{
    KTAssert(this != 0);
    // Drawing autoreleases per window; the pool keeps that out of the event's.
    KTScopedAutoreleasePool pool;
}

void KTApplication::willWaitForNextEvent()
{
    if (KTUndoManager* manager = KTUndoManager::getCurrentUndoManager())
        manager->newUndoFrame();
}

void KTApplication::lowerPanelLevel()
{
    KTAssert(_panelLevel > 0);
    --_panelLevel;
}

KTWindow* KTApplication::getModalWindow()
{
    if (!_modalWindows || _modalWindows->getCount() == 0)
        return nullptr;
    return reinterpret_cast<KTWindow*>(_modalWindows->getLastObject());
}

void KTApplication::handleRunLoopException(KTException* exception)
{
    if (gApplication) {
        KTString* name = exception ? exception->getName() : nullptr;
        KTString* reason = exception ? exception->getReason() : nullptr;
        KTLog("Runloop Error: %s %s", name ? name->getCString() : "", reason ? reason->getCString() : "");
    }
    KTExit();
}
