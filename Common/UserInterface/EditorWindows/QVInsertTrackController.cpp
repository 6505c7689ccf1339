// The Insert Tracks dialog: its window, its modal run and its two buttons.
#include "Common/UserInterface/EditorWindows/QVInsertTrackController.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <cstring>

// Asks in a modal dialog for a number of tracks and a position, and passes both to the
// arrangement's addTracks. runForArrangementAndSelectedTrack blocks in the application's modal
// loop until a button arrives through handleAction or invokeMethodWithArguments; endRun then
// closes the window and ends the loop with 0 or 1. The arrangement and the selected track are held
// for one run, while the window and its two fields stay for the next.
KT_IMPLEMENT_CLASS_WITH_SETUP(QVInsertTrackController, KTWindowController, QVInsertTrackController::setUpClassDescription)

namespace {

KTString* insertTracksText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Application"); }

} // namespace

void QVInsertTrackController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, QVInsertTrackController, _numberField, "KTTextField", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, QVInsertTrackController, _positionMatrix, "KTControlMatrix", false)->setSourceOwnsDestination(false);
}

QVInsertTrackController* QVInsertTrackController::getInsertTrackController()
{
    // Never released: the dialog keeps its last values for the program's life.
    static QVInsertTrackController* shared = KTNewObject<QVInsertTrackController>();
    return shared;
}

void QVInsertTrackController::releaseObjects()
{
    KTReleaseAndClear(_numberField);
    KTReleaseAndClear(_positionMatrix);
    KTReleaseAndClear(_arrangement);
    KTReleaseAndClear(_selectedTrack);
    KTWindowController::releaseObjects();
}

void QVInsertTrackController::makeWindow()
{
    loadWindowWithName(KTSTR("QVInsertTrackPanel"));
    // The first run offers one track at the end; later runs keep the last choice.
    if (_numberField)
        _numberField->setIntValue(1);
    if (_positionMatrix)
        _positionMatrix->setIntValue(AtEnd);
    if (KTWindow* window = getWindow()) {
        window->setTitle(insertTracksText("Insert Tracks"));
        window->center();
    }
}

int QVInsertTrackController::runForArrangementAndSelectedTrack(QVArrangement* arrangement, QVTrack* selectedTrack)
{
    // makeWindow sets the fields to 1 and AtEnd, so calling it for a window that already exists
    // would overwrite the last choice.
    if (!getWindow())
        makeWindow();
    KTAssign(_arrangement, arrangement);
    KTAssign(_selectedTrack, selectedTrack);
    KTWindow* window = getWindow();
    KTApplication* application = KTApplication::getApplication();
    // Starts as cancelled: without a window or an application nothing is inserted and the caller
    // gets 1.
    int result = 1;
    if (window && application) {
        window->center();
        window->orderFront();
        result = application->runModalForWindow(window);
    }
    // The fields are read after endRun has closed the window, so closing must leave them alive. A
    // missing position field counts as AtEnd, a missing number field as 0 tracks.
    if (result == 0 && _arrangement) {
        const int position = _positionMatrix ? _positionMatrix->getIntValue() : AtEnd;
        const int count = _numberField ? _numberField->getIntValue() : 0;
        _arrangement->addTracks(_selectedTrack, position, count);
        if (KTUndoManager* manager = _arrangement->getUndoManager())
            manager->registerActionName(insertTracksText("Insert Tracks"));
    }
    // The shared dialog outlives the run, so it lets go of both objects here, after Cancel as well
    // as OK.
    KTReleaseAndClear(_arrangement);
    KTReleaseAndClear(_selectedTrack);
    return result;
}

// The result given to stopModalWithResult comes back as the return value of runModalForWindow,
// where 0 means insert.
void QVInsertTrackController::endRun(int result)
{
    if (KTWindow* window = getWindow())
        window->close();
    if (KTApplication* application = KTApplication::getApplication())
        application->stopModalWithResult(result);
}

void QVInsertTrackController::performOK(KTAction*) { endRun(0); }

void QVInsertTrackController::performCancel(KTAction*) { endRun(1); }

void QVInsertTrackController::handleAction(KTAction* action)
{
    // A null or unnamed action matches neither command and goes on to the base class.
    KTString* name = action ? action->getName() : nullptr;
    if (name && name->isEqualToCString("performOK"))
        performOK(action);
    else if (name && name->isEqualToCString("performCancel"))
        performCancel(action);
    else
        KTWindowController::handleAction(action);
}

intptr_t QVInsertTrackController::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    // The same two commands reached by plain selector name. performOK and performCancel ignore
    // their argument, so null will do. The 0 returned says that the selector was handled; it is
    // not the dialog's result.
    if (selector && std::strcmp(selector, "performOK") == 0) {
        performOK(nullptr);
        return 0;
    }
    if (selector && std::strcmp(selector, "performCancel") == 0) {
        performCancel(nullptr);
        return 0;
    }
    return KTWindowController::invokeMethodWithArguments(selector, arguments);
}
