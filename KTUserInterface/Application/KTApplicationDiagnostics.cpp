// The application's diagnostics: its self-descriptions for bug reports and the
// actions of the "Report" menu, the checklist environment and the allocation
// monitor.
#include "KTUserInterface/Application/KTApplication.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplicationSupport.h"
#include "KTUserInterface/Diagnostics/KTAllocationMonitorCtrl.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklist.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistDocument.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistEnvironment.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"

// Made on first use and kept while the application lives.
static KTAllocationMonitorCtrl* gAllocationMonitor = nullptr;
static KTBetaChecklistEnvironmentController* gEnvironmentController = nullptr;

// Clearing the pointers matters as much as releasing the controllers: openBetaCheckListEnvironment
// and showAllocationMonitor make a new controller only when theirs is null, so a stale pointer
// would send orderWindowFront to a released object.
void KTApplicationReleaseDiagnosticsControllers()
{
    KTReleaseAndClear(gAllocationMonitor);
    KTReleaseAndClear(gEnvironmentController);
}

// Names are compared whole and order has no effect. A new diagnostics action must be added here
// too, or isDiagnosticsActionName answers false for it.
static const char* const kDiagnosticsActions[] = {"newBugReport", "newBugReportWithCrashLog", "openBugReport", "newBetaCheckList",
    "openBetaCheckList", "openBetaCheckListEnvironment", "toggleAutocreateBugReportItem", "toggleAutosaveBugReportItem", "-9999"};

// A nil name matches no entry and answers false.
bool KTApplication::isDiagnosticsActionName(KTString* name)
{
    for (const char* text : kDiagnosticsActions)
        if (name && name->isEqualToCString(text))
            return true;
    return false;
}

KTString* KTApplication::getBugReportApplicationDescription()
{
    KTDictionary* info = getInfoDictionary();
    // The base class has no information dictionary, so a program that does not override
    // getInfoDictionary gets an empty string here rather than nil.
    return info ? info->getObjectDescription() : KTString::getEmptyString();
}

KTString* KTApplication::getBugReportPreferencesDescription()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTDictionary* dictionary = preferences ? preferences->getDictionary() : nullptr;
    return dictionary ? dictionary->getObjectDescription() : KTString::getEmptyString();
}

namespace {

// The step runs between willProcess and didProcess; what it raises passes on
// once the processing level is back.
template <class Step>
void whileProcessing(KTApplication* application, Step&& step)
{
    // The step runs inside KTCatchException so that didProcess is reached whether or not it
    // raises; a raise that skipped didProcess would leave willProcess without its counterpart.
    application->willProcess();
    KTException* failure = KTCatchException(step);
    // didProcess is virtual and runs before the exception is raised again, so a reference is held
    // across that call.
    if (failure)
        failure->retain();
    application->didProcess();
    if (failure) {
        // raise does not come back here, so the reference has to be given up beforehand;
        // autorelease does that while keeping the exception alive for the raise.
        failure->autorelease();
        failure->raise();
    }
}

void openNewBugReport(KTApplication* application, bool withCrashLog)
{
    KTRef<KTBugReportDocument> document = KTRef<KTBugReportDocument>::adopt(KTNewObject<KTBugReportDocument>());
    KTRef<KTBugReport> report = KTRef<KTBugReport>::adopt(KTNewObject<KTBugReport>());
    if (withCrashLog)
        report->initCrashLog();
    report->initSystemDescription();
    document->setBugReport(report.get());
    // A document without an editing context still carries the report through setBugReport; only
    // the registration with a context is left out.
    if (KTEditingContext* context = document->getEditingContext())
        context->addObject(report.get());
    application->addDocument(document.get());
    KTList* controllers = document->getWindowControllers();
    // Only the first window controller gets the text. With no controllers, or a first one of
    // another class, the document stays added and merely lacks the description.
    if (auto* controller = controllers && controllers->getCount() > 0
            ? KTCast<KTBugReportWindowController>(controllers->getObjectAtIndex(0))
            : nullptr)
        controller->setDescription(withCrashLog ? KTBugReportWindowController::getCrashReporterDescription()
                                                : KTBugReportWindowController::getReporterDescription());
}

// One document per chosen file, each loaded while the application processes;
// a file that holds no document of the kind, or names a class the kind does
// not allow, adds nothing and is logged. The panel opens where the desktop's
// file chooser decides.
template <class Document>
void openDocuments(KTApplication* application, KTFileType* type)
{
    KTList* chosen = application->runOpenPanel(nullptr, KTList::createWithObjects(type, nullptr), false, true);
    // runOpenPanel hands out the same list on every call and empties it first, so the loop walks
    // its own copy; a panel run while a document loads would otherwise change the paths under it.
    // A nil answer skips the loop.
    KTRef<KTList> paths = KTRef<KTList>::retain(chosen ? KTList::createWithList(chosen) : nullptr);
    for (int i = 0; paths && i < paths->getCount(); i++) {
        auto* path = static_cast<KTFilePath*>(paths->getObjectAtIndex(i));
        // Each file gets its own willProcess and didProcess pair, and the panel above runs outside
        // them.
        whileProcessing(application, [&] {
            KTRef<Document> document = KTRef<Document>::adopt(KTNewObject<Document>());
            bool loaded = false;
            // Only the load is caught, so one unreadable file does not keep the next from opening.
            // An exception from addDocument is not caught here: it passes through whileProcessing
            // and ends the loop. When the load raises, the assignment never happens and loaded
            // stays false, so the test below covers both a raise and a false answer.
            if (KTException* failure = KTCatchException([&] { loaded = document->loadContentsOfFile(path); }))
                KTLog("%s cannot be opened: %s", path->getPosixPath()->getCString(), failure->getReason()->getCString());
            if (loaded)
                application->addDocument(document.get());
        });
    }
}

void addNewBetaCheckList(KTApplication* application)
{
    KTBetaChecklistChapterTemplate* chapterTemplate =
        KTBetaChecklistDocument::readChapterTemplateFromFile(KTBugReportWindowController::getBetaCheckListTemplateFile());
    // The template is read before anything is made, so there is nothing to undo when it is
    // missing.
    if (!chapterTemplate)
        return;
    KTRef<KTBetaChecklist> checklist = KTRef<KTBetaChecklist>::adopt(KTNewObject<KTBetaChecklist>());
    checklist->initFromChapterTemplate(chapterTemplate);
    KTRef<KTBetaChecklistDocument> document = KTRef<KTBetaChecklistDocument>::adopt(KTNewObject<KTBetaChecklistDocument>());
    document->setCheckList(checklist.get());
    if (KTEditingContext* context = document->getEditingContext())
        context->addObjectIfAbsent(checklist.get());
    application->addDocument(document.get());
    // The document already belongs to the application when saving starts, and the outcome is not
    // looked at here: nothing in this function removes the document if it was not saved.
    document->saveAs();
}

void togglePreference(KTAction* action, const char* key)
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // Without preferences the menu item is left alone too, so its check mark never shows a state
    // that was not stored.
    if (!preferences)
        return;
    KTString* name = KTString::createStaticWithConstCString(key);
    // The new state is computed once and used for both the preference and the check mark: a stored
    // true gives on = false, which is written back and unchecks the item.
    const bool on = !preferences->getBoolValueForKey(name);
    preferences->setObjectForKey(KTNumber::createWithBoolValue(on), name);
    // The preference has changed by now even when there is no action or no sending menu item; only
    // the check mark is skipped.
    if (KTMenuItem* item = action ? action->getSendingMenuItem() : nullptr)
        item->setChecked(on);
}

} // namespace

void KTApplication::newBugReport(KTAction*)
{
    whileProcessing(this, [&] { openNewBugReport(this, false); });
}

void KTApplication::newBugReportWithCrashLog(KTAction*)
{
    whileProcessing(this, [&] { openNewBugReport(this, true); });
}

// Not wrapped in whileProcessing, unlike newBugReport, because openDocuments wraps each chosen
// file itself.
void KTApplication::openBugReport(KTAction*) { openDocuments<KTBugReportDocument>(this, KTBugReportDocument::getFileType()); }

void KTApplication::newBetaCheckList(KTAction*)
{
    whileProcessing(this, [&] { addNewBetaCheckList(this); });
}

void KTApplication::openBetaCheckList(KTAction*)
{
    openDocuments<KTBetaChecklistDocument>(this, KTBetaChecklistDocument::getFileType());
}

void KTApplication::openBetaCheckListEnvironment(KTAction*)
{
    // A later call finds the controller already made and only brings its window to the front
    // again.
    if (!gEnvironmentController)
        gEnvironmentController = KTNewObject<KTBetaChecklistEnvironmentController>();
    gEnvironmentController->orderWindowFront();
}

// The key is the name the setting is stored under; changing it would lose the value users have
// already saved.
void KTApplication::toggleAutosaveBugReportItem(KTAction* action) { togglePreference(action, "autoSaveBugReport"); }

void KTApplication::toggleAutocreateBugReportItem(KTAction* action) { togglePreference(action, "autoCreateBugReportAfterCrash"); }

void KTApplication::showAllocationMonitor()
{
    if (!gAllocationMonitor)
        gAllocationMonitor = KTNewObject<KTAllocationMonitorCtrl>();
    gAllocationMonitor->orderWindowFront();
}
