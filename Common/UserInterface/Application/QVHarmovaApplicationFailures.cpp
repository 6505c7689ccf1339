// When something goes wrong: the run-loop exception panel, the fatal-error
// panel and the record it leaves in the preferences, low memory, the work
// after every dispatched event, the document questions that scripts answer
// themselves, and the exit.
#include "Common/UserInterface/Application/QVHarmovaApplication.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTSwapFile.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"
#include "KTUserInterface/Events/KTTimer.h"

#include <cstdlib>

namespace {

KTString* failureText(const char* text) { return KTLocale::getUserLocalizedCString(text, "Application"); }

// Raised only while the save of the matching panel runs; the fatal one keeps
// a fatal error inside that save from offering to save again.
bool gSavingAfterRunLoopException = false;
bool gSavingAfterFatalError = false;

// The process ends at once: no termination sequence, no further event.
void endProcessAfterFatalError() { std::_Exit(EXIT_FAILURE); }
void (*gFatalExitFunction)() = endProcessAfterFatalError;

void stopPlayingTransport()
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    if (manager && manager->isPlaying())
        manager->stop();
}

} // namespace

void QVHarmovaApplication::setFatalExitFunction(void (*function)()) { gFatalExitFunction = function ? function : endProcessAfterFatalError; }

bool QVHarmovaApplication::isSavingAfterRunLoopException() { return gSavingAfterRunLoopException; }

bool QVHarmovaApplication::isSavingAfterFatalError() { return gSavingAfterFatalError; }

void QVHarmovaApplication::handleRunLoopException(KTException* exception)
{
    stopPlayingTransport();
    KTString* name = exception ? exception->getName() : nullptr;
    KTString* reason = exception ? exception->getReason() : nullptr;
    KTString* message = KTString::createWithFormatString(failureText("Runloop exception %s, reason: %s"), name ? name->getCString() : "",
        reason ? reason->getCString() : "");
    const int answer = runAlertPanel(failureText("Internal Error"), message, failureText("Ignore"), failureText("Save & Quit"), failureText("Quit"), KTAlertDefaultAnswer);
    if (answer == 0)
        return;
    if (answer == 1) {
        // The program's state is whole after a run-loop exception: a save
        // that failed or was cancelled returns to it rather than losing the
        // changes. What is saved is the application's own (an arrangement
        // document, the instrument's program); Escape answers this button.
        gSavingAfterRunLoopException = true;
        bool saved = false;
        KTException* failure = KTCatchException([&] { saved = saveAsBeforeQuitting(); });
        gSavingAfterRunLoopException = false;
        QVArrangementDocument* document = getCurrentArrangementDocument();
        if (failure || !saved || (document && document->hasChanges()))
            return;
    }
    // Quitting after an internal error is a failed run, saved or not.
    KTExitWithFailure();
}

void QVHarmovaApplication::handleFatalError(KTString* message)
{
    KTTimer::disableTimers();
    stopPlayingTransport();
    KTString* text = KTString::createWithFormatString(
        failureText("%@ detected in internal inconsistency and should be restarted to avoid data loss."), getTitle() ? getTitle() : KTSTR(""));
    QVArrangementDocument* document = getCurrentArrangementDocument();
    if (!document || gSavingAfterFatalError) {
        runAlertPanel(failureText("Fatal Error"), text, failureText("Quit"), nullptr, nullptr);
    } else if (runAlertPanel(failureText("Fatal Error"), text, failureText("Quit"), failureText("Try to Save"), nullptr, KTAlertAlternateAnswer) == 1) {
        gSavingAfterFatalError = true;
        KTCatchException([&] { document->saveAs(); });
        gSavingAfterFatalError = false;
    }
    KTString* description = KTString::createWithFormat("Error: %@\n", text);
    if (KTUndoManager* undo = document ? document->getUndoManager() : nullptr) {
        KTString* stack = undo->getUndoStackDescription();
        description = KTString::createWithFormat("%@\nLast actions:\n%@", description, stack ? stack : KTSTR(""));
    }
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences()) {
        preferences->setObjectForKey(description, KTSTR("KTAssertionDescription"));
        preferences->storeNow();
    }
    gFatalExitFunction();
}

void QVHarmovaApplication::memoryIsGettingLow(int kind)
{
    KTApplication::memoryIsGettingLow(kind);
    QVHrmvView* view = getCurrentHrmvView();
    if (kind == 0) {
        const bool expected = KTMemoryExpectedToGetLow();
        if (expected && view)
            view->invalidateAll();
        if (_usesRealtimeVM && expected)
            if (KTSwapFile* swapFile = KTSwapFile::getDefaultSwapFile())
                swapFile->swapOut();
    } else if (kind == 1 && isMemoryGettingLow(1) && view) {
        view->invalidateAll();
    }
}

void QVHarmovaApplication::didDispatchEvents()
{
    validateWaveSegmentsAndMelodies();
    if (QVHrmvView* view = getCurrentHrmvView())
        view->updateInvalidDisplayRectsFromInvalidReps();
    KTApplication::didDispatchEvents();
}

int QVHarmovaApplication::runShouldCloseDocumentPanel(KTDocument* document)
{
    return _shouldCheckChangedDocuments ? KTApplication::runShouldCloseDocumentPanel(document) : 2;
}

int QVHarmovaApplication::runShouldTerminateApplicationPanel()
{
    return _shouldCheckChangedDocuments ? KTApplication::runShouldTerminateApplicationPanel() : 2;
}

void QVHarmovaApplication::doExit()
{
    KTBugReportWindowController::applicationWillTerminate();
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->storeNow();
    KTExit();
}
