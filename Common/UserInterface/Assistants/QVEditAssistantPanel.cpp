// The edit assistants' common part: the modal run, the real-time bracketing
// of applications in one undo step, and OK and Cancel.
#include "Common/UserInterface/Assistants/QVEditAssistantPanel.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Views/KTView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS(QVEditAssistantPanel, KTViewController)

namespace {

constexpr int kAssistantWindowStyle = 1;

// Both validateActionName and handleAction go by this list, so a name added here is enabled and
// also forwarded to the melody view.
const char* const kAssistantTransportActions[] = {
    "QVTogglePlayingAction", "QVStartPlayingAction", "QVStopPlayingAction", "QVPlaySelectionAction"};

bool isAssistantTransportAction(KTString* name)
{
    for (const char* transport : kAssistantTransportActions)
        if (isNamed(name, transport))
            return true;
    return false;
}

} // namespace

void QVEditAssistantPanel::initObject()
{
    KTViewController::initObject();
    _realtime = false;
    _appliedCount = 0;
    _hrmvView = nullptr;
    _asSheet = false;
}

void QVEditAssistantPanel::releaseObjects()
{
    // The view was stored without a retain, so it is cleared and not released. It stays set after
    // a run, and the caller has to keep it alive for as long as the panel may use it.
    _hrmvView = nullptr;
    KTViewController::releaseObjects();
}

//==============================================================================
// Running

void QVEditAssistantPanel::runModalWithHrmvView(QVHrmvView* view, bool asSheet)
{
    _asSheet = asSheet;
    makeViewIfNeeded();
    _hrmvView = view;
    // After OK the last run leaves the count at 1. Without this reset the first application of the
    // new run would undo that accepted edit.
    _appliedCount = 0;
    _realtime = true;

    // The sheet run belongs to the root view; stopModalWithResult later reads _asSheet to end it
    // through the root view instead of the application.
    if (asSheet) {
        KTWindow* window = view ? view->getWindow() : nullptr;
        if (KTRootView* root = window ? window->getRootView() : nullptr)
            root->runSheetController(this);
        return;
    }

    // The window's view tree owns the view while the window is open; the
    // panel keeps it (and its controls' values) for the next run.
    KTRef<KTView> panelView = KTRef<KTView>::retain(getView());
    makeWindowWithStyleAndView(kAssistantWindowStyle);
    KTRef<KTWindow> window = KTRef<KTWindow>::retain(getWindow());
    window->setTitle(getWindowTitle());
    window->setIsWidthSizable(false);
    window->setIsHeightSizable(false);

    // Comes before the modal loop, so the edit shows with the controls' present values as the
    // window opens. The count goes from 0 to 1, which gives Cancel a step to take back.
    update();
    if (_realtime)
        applyInRealtime();

    window->setFirstResponder(this);
    window->orderFront();
    KTApplication* application = KTApplication::getApplication();
    // Holds here until stopModalWithResult ends the loop; without an application the result is -1,
    // the same as Cancel.
    _lastResult = application ? application->runModalForWindow(window.get()) : -1;
    close();
    // The view leaves the closed window's tree and becomes the controller's view again.
    // _hasMadeView stays true, so the next run does not load it anew and depends on finding it
    // here.
    if (panelView->getSuperview())
        panelView->removeFromSuperview();
    _setView(panelView.get());
}

void QVEditAssistantPanel::makeViewIfNeeded()
{
    if (_hasMadeView)
        return;
    // The flag is set only after makeView returns, so a load that raises is tried again at the
    // next call.
    makeView();
    _hasMadeView = true;
}

void QVEditAssistantPanel::applyToHrmvView(QVHrmvView* view)
{
    if (!_hasMadeView) {
        runModalWithHrmvView(view, false);
        return;
    }
    // No bracket around apply here: nothing is taken back first and the count does not change, so
    // two calls apply the edit twice, one on top of the other.
    _hrmvView = view;
    apply();
}

void QVEditAssistantPanel::stopModalWithResult(int result)
{
    // This is what keeps the result of a sheet run; in a window run the value returned by the
    // modal loop is stored over it.
    _lastResult = result;
    if (_asSheet) {
        KTView* view = getView();
        if (KTRootView* root = view ? view->getRootView() : nullptr)
            root->stopSheetController();
        return;
    }
    if (KTApplication* application = KTApplication::getApplication())
        application->stopModalWithResult(result);
}

KTString* QVEditAssistantPanel::getWindowTitle()
{
    // A subclass has to override this, because both the window title and the name of each undo
    // step come from it.
    KTNotImplemented("getWindowTitle", "Common/UserInterface/QVEditAssistantPanel");
}

void QVEditAssistantPanel::update() {}
void QVEditAssistantPanel::apply() {}

//==============================================================================
// Real-time application in one undo step

KTUndoManager* QVEditAssistantPanel::getUndoManager()
{
    QVArrangement* arrangement = _hrmvView ? _hrmvView->getArrangement() : nullptr;
    return arrangement ? arrangement->getUndoManager() : nullptr;
}

KTList* QVEditAssistantPanel::getEffectedNotes()
{
    if (!_hrmvView)
        return KTList::createWithObjects(nullptr);
    KTList* selected = _hrmvView->getSelectedNotes();
    if (selected && selected->getCount() > 0)
        return selected;
    QVMelody* melody = _hrmvView->getCurrentMelody();
    KTList* all = melody ? melody->melodyNotes() : nullptr;
    return all ? KTList::createWithList(all) : KTList::createWithObjects(nullptr);
}

// Undoes one frame per counted application, so the panel's step must still be the newest on the
// undo stack. The count drops even without an undo manager, which lets the loop end.
void QVEditAssistantPanel::willApplyInRealtime()
{
    while (_appliedCount > 0) {
        if (KTUndoManager* undoManager = getUndoManager())
            undoManager->undo();
        --_appliedCount;
    }
}

void QVEditAssistantPanel::didApplyInRealtime()
{
    KTUndoManager* undoManager = getUndoManager();
    // An application that cannot be undone is not counted, so no later call tries to take it back.
    if (!undoManager)
        return;
    ++_appliedCount;
    // The name goes to the frame that is still open, so it has to be registered before
    // newUndoFrame closes that frame.
    undoManager->registerActionName(getWindowTitle());
    undoManager->newUndoFrame();
}

void QVEditAssistantPanel::applyInRealtime()
{
    willApplyInRealtime();
    apply();
    didApplyInRealtime();
}

void QVEditAssistantPanel::cancelApplications()
{
    willApplyInRealtime();
    // The undo above moves the cancelled step to the redo stack, from where a redo could bring it
    // back.
    if (KTUndoManager* undoManager = getUndoManager())
        undoManager->clearRedoStack();
}

bool QVEditAssistantPanel::currentEventApplies()
{
    const KTEventType type = KTEvent::getCurrentEventType();
    return type == KTMouseUpEvent || type == KTMouseWheelEvent;
}

//==============================================================================
// Actions

bool QVEditAssistantPanel::validateActionName(KTString* name)
{
    return isAssistantTransportAction(name) || KTViewController::validateActionName(name);
}

void QVEditAssistantPanel::handleAction(KTAction* action)
{
    KTString* name = action ? action->getName() : nullptr;
    if (isAssistantTransportAction(name)) {
        // Handled here even without a melody view; the action is then dropped and does not reach
        // the base controller.
        if (_hrmvView)
            _hrmvView->handleAction(action);
        return;
    }
    if (isNamed(name, "performOK")) {
        // In real time the edit is already on the notes, and applying again would make it a second
        // time on top.
        if (!_realtime)
            apply();
        stopModalWithResult(1);
        return;
    }
    if (isNamed(name, "performCancel")) {
        cancelApplications();
        stopModalWithResult(-1);
        return;
    }
    KTViewController::handleAction(action);
}

KTFont* QVEditAssistantPanel::getLabelFont()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTFont* font = appearance ? appearance->getLargeFont() : nullptr;
    return font ? font : KTFont::getSystemFontOfHeight(24);
}
