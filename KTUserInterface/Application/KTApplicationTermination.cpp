// How the application ends, and the questions documents put to the user.
#include "KTUserInterface/Application/KTApplication.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTUserInterface/Application/KTApplicationSupport.h"
#include "KTUserInterface/Documents/KTDocument.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Ends the program, either in order through terminate() or at once after an error, and asks the
// user about unsaved documents on the way. The panels share one set of answers: 0 for the first
// button, 1 for Cancel, 2 for going on without saving. A 1 from either question leaves the
// application running. The error handlers show an alert only if an application exists, and skip
// the orderly steps.
static KTString* localized(const char* text) { return KTLocale::getUserLocalizedCString(text, "Application"); }

void KTApplication::terminate()
{
    KTApplicationAssert(_documents, "_documents");
    const int answer = runShouldTerminateApplicationPanel();
    if (answer == 1)
        return;
    if (answer == 0) {
        // The changed documents are gathered before the first panel or save, so the walk below
        // does not depend on what happens to _documents meanwhile.
        KTList* changed = KTList::createWithObjects(nullptr);
        for (int i = 0; i < _documents->getCount(); ++i) {
            auto* document = static_cast<KTDocument*>(_documents->getObjectAtIndex(i));
            if (document->hasChanges())
                changed->addObject(document);
        }
        for (int i = 0; i < changed->getCount(); ++i) {
            auto* document = static_cast<KTDocument*>(changed->getObjectAtIndex(i));
            document->orderFront();
            // Without an application there is nobody to ask, and 2 lets the document go unsaved.
            const int choice = getApplication() ? getApplication()->runShouldCloseDocumentPanel(document) : 2;
            // One Cancel calls off the whole termination; documents saved earlier in the walk stay
            // saved.
            if (choice == 1)
                return;
            if (choice == 0) {
                document->save();
                // A save that did not happen (failed write, cancelled panel,
                // veto) must not end the program with the changes lost.
                if (document->hasChanges())
                    return;
            }
        }
    }
    // Set before the notification, so that observers and windows already find it true; past this
    // point the method has no way back.
    _isTerminating = true;
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTApplicationWillTerminateNotification"), this, nullptr, KTPostNow);
    KTList* windows = getOpenWindows();
    // From the end, so that a window leaving the list during its own call does not shift those
    // still to be visited.
    for (int i = windows->getCount() - 1; i >= 0; --i)
        static_cast<KTWindow*>(windows->getObjectAtIndex(i))->applicationWillTerminate();
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTApplicationAssert(preferences != 0, "preferences != 0");
    // Stored after the observers and windows have had their turn, so that preferences they set on
    // the way out are still written.
    preferences->storeNow();
    KTTask::getCurrentTask()->cleanUp();
    KTExit();
}

int KTApplication::runShouldTerminateApplicationPanel()
{
    KTApplicationAssert(_documents, "_documents");
    bool anyChanged = false;
    // One changed document settles the question, so the search stops at the first.
    for (int i = 0; i < _documents->getCount() && !anyChanged; ++i)
        anyChanged = static_cast<KTDocument*>(_documents->getObjectAtIndex(i))->hasChanges();
    if (!anyChanged)
        return 2;
    return runAlertPanel(localized("Quit"), localized("At least one document has unsaved changes."), localized("Show"),
        localized("Cancel"), localized("Discard"), KTAlertAlternateAnswer);
}

int KTApplication::runShouldCloseDocumentPanel(KTDocument* theDoc)
{
    KTApplicationAssert(theDoc != 0, "theDoc != 0");
    // A document saved since terminate() gathered it lands here and is passed over without a
    // panel.
    if (!theDoc->hasChanges())
        return 2;
    KTString* text;
    if (KTFilePath* path = theDoc->getFilePath()) {
        KTString* name = path->getLastPathComponent();
        text = KTString::createWithFormatString(localized("%s has changes."), name ? name->getCString() : "");
    } else {
        text = localized("Document has changes.");
    }
    return runAlertPanel(localized("Close"), text, localized("Save"), localized("Cancel"), localized("Discard"), KTAlertAlternateAnswer);
}

int KTApplication::runShouldRevertDocumentPanel(KTDocument* theDoc)
{
    KTApplicationAssert(theDoc != 0, "theDoc != 0");
    if (!theDoc->hasChanges())
        return 2;
    KTFilePath* path = theDoc->getFilePath();
    // A changed document that has no file has no saved version to go back to, so the answer is
    // that of Cancel.
    if (!path)
        return 1;
    KTString* text = KTString::createWithFormatString(
        localized("Do you want to revert to the most recently saved version of %@? Your changes will be lost."), path->getLastPathComponent());
    return runAlertPanel(localized("Revert"), text, localized("Revert"), localized("Cancel"), nullptr, KTAlertAlternateAnswer);
}

void KTApplication::handleRunLoopException(KTException* exception)
{
    if (getApplication()) {
        KTString* name = exception ? exception->getName() : nullptr;
        KTString* reason = exception ? exception->getReason() : nullptr;
        // A missing name or reason becomes an empty string, so that each %@ has an object to
        // print.
        runAlertPanel(localized("Runloop Error"), KTString::createWithFormat("%@ %@", name ? name : KTSTR(""), reason ? reason : KTSTR("")),
            localized("Quit"), nullptr, nullptr);
    }
    KTExitWithFailure();
}

void KTApplication::handleFatalError(KTString* message)
{
    if (getApplication())
        runAlertPanel(localized("Fatal Error"), message ? message : KTSTR(""), localized("Quit"), nullptr, nullptr);
    KTExitWithFailure();
}

void KTFatalErrorHandler(const char* cMessage)
{
    // Timers stop before the alert goes up, so that none fires into the failing program while the
    // panel waits.
    KTTimer::disableTimers();
    if (KTApplication* application = KTApplication::getApplication())
        application->handleFatalError(KTString::createWithCString(cMessage ? cMessage : ""));
}

void KTApplicationLowMemoryHandler(int)
{
    if (KTApplication* application = KTApplication::getApplication())
        application->memoryIsGettingLow(0);
}
