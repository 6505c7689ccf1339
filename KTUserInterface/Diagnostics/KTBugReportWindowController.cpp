/*
 * Shows a bug report in a window, builds the report submenu and reads and writes the crash flag. A
 * report is filled first and handed to its document; the window controller then takes it from the
 * document's root display group and gives it to the module view. User actions come back by name
 * through validateActionName and handleAction, and saving and closing are left to the document. In
 * a modal run the closing methods end the event loop with a result, which travels back through
 * runModal to the caller. The menu's check marks and the two "IfNecessary" methods read the same
 * preferences.
 */
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTNames.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistDocument.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Diagnostics/KTDiagnosticsSupport.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTModuleView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTBugReportWindowController, KTWindowController, KTBugReportWindowController::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBugReportController, KTViewController, KTBugReportController::setUpClassDescription)

static bool preferenceIsOn(const char* key)
{
    // Without a preferences object the answer is false, so callers treat the option as off.
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    return preferences && preferences->getBoolValueForKey(KTString::createStaticWithConstCString(key));
}

static void setPreference(const char* key, bool value)
{
    // Without a preferences object the value is dropped silently; callers get no sign of it.
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(KTNumber::createWithBoolValue(value), KTString::createStaticWithConstCString(key));
}

//==============================================================================
// The report window

void KTBugReportWindowController::setUpClassDescription(KTClassDescription* d)
{
    // The model relationship is declared as not owning, yet the member still holds a reference
    // that releaseObjects has to give up.
    KT_RELATIONSHIP_MEMBER(d, KTBugReportWindowController, _moduleView, "KTModuleView", false)->setSourceOwnsDestination(false);
    KT_RELATIONSHIP_MEMBER(d, KTBugReportWindowController, _textView, "KTTextView", false)->setSourceOwnsDestination(false);
}

void KTBugReportWindowController::releaseObjects()
{
    // The outlets go before the base class takes its own part down, and clearing them makes a late
    // setDescription return early.
    KTReleaseAndClear(_moduleView);
    KTReleaseAndClear(_textView);
    KTWindowController::releaseObjects();
}

void KTBugReportWindowController::makeWindow()
{
    loadWindowWithName(KTSTR("KTBugReportWindowController"));
    // Both outlets are used below without a further check, so a window resource that leaves one
    // unconnected must stop here.
    KTAssert(_moduleView);
    KTAssert(_textView);
    KTDocument* document = getDocument();
    // A controller without a document, or a document without a root group, is allowed: the module
    // view then gets null instead of a list.
    KTDisplayGroup* root = document ? document->getRootDisplayGroup() : nullptr;
    _moduleView->setObjects(root ? root->getObjects() : nullptr);
    _textView->setSelectable(true);
}

bool KTBugReportWindowController::validateActionName(KTString* name)
{
    // This list has to match the names in handleAction. A name added only there would be enabled
    // or disabled by the base class.
    if (isNamed(name, "performCancel") || isNamed(name, "saveAndClose") || isNamed(name, "KTSaveDocument") || isNamed(name, "KTSaveDocumentAs"))
        return true;
    return KTWindowController::validateActionName(name);
}

void KTBugReportWindowController::handleAction(KTAction* action)
{
    // Both save actions are caught here, so they reach saveReport and saveReportAs and not the
    // base class; other names are passed on.
    KTString* name = action->getName();
    if (isNamed(name, "performCancel"))
        cancel();
    else if (isNamed(name, "KTSaveDocument"))
        saveReport();
    else if (isNamed(name, "saveAndClose"))
        saveAndCloseReport();
    else if (isNamed(name, "KTSaveDocumentAs"))
        saveReportAs();
    else
        KTWindowController::handleAction(action);
}

void KTBugReportWindowController::windowWillClose() { KTWindowController::windowWillClose(); }

bool KTBugReportWindowController::displayGroupWillTakeValueForKey(KTDisplayGroup*, KTObject*, KTString*, KTObject*) { return false; }

void KTBugReportWindowController::setDescription(KTString* text)
{
    if (!_textView)
        return;
    // Null clears the text: it is replaced by the empty string before it reaches the view.
    _textView->setString(text ? text : KTString::getEmptyString());
    _textView->setNeedsDisplay();
}

int KTBugReportWindowController::runModal()
{
    KTApplication* application = KTApplication::getApplication();
    // With nothing to run, the result is the same 1 as for a cancelled report, so a caller cannot
    // tell the two apart.
    if (!application || !getWindow())
        return 1;
    // Set before the loop starts, because cancel and saveAndCloseReport are called from inside it
    // and read the flag to decide whether there is a modal run to stop. It is written again after
    // the loop, so the caller must keep this controller alive until then.
    _isRunningModal = true;
    const int result = application->runModalForWindow(getWindow());
    _isRunningModal = false;
    return result;
}

void KTBugReportWindowController::saveReport()
{
    KTDocument* document = getDocument();
    if (!document)
        return;
    // A document that has never been saved has no path and needs the panel; one with a path is
    // written there without asking.
    if (document->getFilePath())
        document->save();
    else
        document->saveAs();
}

void KTBugReportWindowController::saveReportAs()
{
    if (KTDocument* document = getDocument())
        document->saveAs();
}

void KTBugReportWindowController::cancel()
{
    // Closing the document may drop the last other reference to this controller, so one is held
    // until the method ends.
    KTRef<KTBugReportWindowController> keep = KTRef<KTBugReportWindowController>::retain(this);
    // Read before close, so that whatever closing sets off cannot change the decision below.
    // Outside a modal run no stop is sent, since it could only hit some other loop.
    const bool wasModal = _isRunningModal;
    if (KTDocument* document = getDocument())
        document->close();
    if (wasModal)
        if (KTApplication* application = KTApplication::getApplication())
            application->stopModalWithResult(1);
}

void KTBugReportWindowController::saveAndCloseReport()
{
    KTRef<KTBugReportWindowController> keep = KTRef<KTBugReportWindowController>::retain(this);
    KTDocument* document = getDocument();
    if (!document)
        return;
    // Taken before saving, since a first save gives the document its path. Example: a new report
    // has hadPath false; if the panel is cancelled the path is still null and the method returns
    // with the window open.
    const bool hadPath = document->getFilePath() != nullptr;
    saveReport();
    // Closing after a cancelled panel or a failed write would lose the report.
    if (!document->didSave() || (!hadPath && !document->getFilePath()))
        return;
    const bool wasModal = _isRunningModal;
    document->close();
    if (wasModal)
        if (KTApplication* application = KTApplication::getApplication())
            application->stopModalWithResult(0);
}

KTString* KTBugReportWindowController::getReporterDescription()
{
    return KTSTR("The Bug Reporter is designed to ensure that, when you report a problem, our development team has all the "
                 "information it needs to make a quick diagnosis and modify the program to prevent it recurring. Please save "
                 "your bug reports and send them to bugreport@zephra.org. Many thanks for your assistance!");
}

KTString* KTBugReportWindowController::getCrashReporterDescription()
{
    return KTSTR("Last time the\napplication is not\ncorrectly terminated.\nPlease fillout this bug report!");
}

//==============================================================================
// Menu and crash flag

static KTString* reportText(const char* text) { return KTLocale::getUserLocalizedCString(text, "KTBugReportWindowController"); }

KTFilePath* KTBugReportWindowController::getBetaCheckListTemplateFile()
{
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return nullptr;
    return application->getResourceFilePathWithNameAndType(application->getTitle(), KTBetaChecklistDocument::getTemplateFileType());
}

KTMenuItem* KTBugReportWindowController::createBugReportMenuItem()
{
    // The path may be null or name a file that does not exist; both cases leave out the checklist
    // items. The submenu has six items with a template and three without.
    KTFilePath* templateFile = getBetaCheckListTemplateFile();
    const bool hasTemplate = templateFile && templateFile->isFile();
    KTMenu* menu = KTNewObject<KTMenu>();
    menu->addMenuItem(reportText("New Report"), KTSTR("newBugReport"));
    menu->addMenuItem(reportText("Open Report"), KTSTR("openBugReport"));
    if (hasTemplate) {
        menu->addMenuItem(reportText("New Check-List"), KTSTR("newBetaCheckList"));
        menu->addMenuItem(reportText("Open Check-List"), KTSTR("openBetaCheckList"));
    }
    menu->addMenuItem(reportText("Autocreate Report"), KTSTR("toggleAutocreateBugReportItem"));
    // getLastItem means the item just added, so this line must directly follow its addMenuItem.
    // The mark shows the preference as it was when the menu was built.
    menu->getLastItem()->setChecked(preferenceIsOn("autoCreateBugReportAfterCrash"));
    if (hasTemplate) {
        menu->addMenuItem(reportText("Autosave CheckList"), KTSTR("toggleAutosaveBugReportItem"));
        menu->getLastItem()->setChecked(preferenceIsOn("autoSaveBugReport"));
    }
    KTMenuItem* item = KTMenuItem::createWithParameters(reportText("Report"), nullptr);
    item->setSubmenu(menu);
    // Gives up the reference from KTNewObject; from here on the menu lives through the item that
    // carries it.
    menu->release();
    return item;
}

void KTBugReportWindowController::applicationStarted() { setPreference("applicationCrashed", true); }

void KTBugReportWindowController::applicationWillTerminate() { setPreference("applicationCrashed", false); }

void KTBugReportWindowController::createBugReportIfNecessary()
{
    // Both preferences must be on: the crash flag and the user's consent to automatic reports.
    if (!preferenceIsOn("applicationCrashed") || !preferenceIsOn("autoCreateBugReportAfterCrash"))
        return;
    if (KTApplication* application = KTApplication::getApplication())
        KTTimer::createWithAction(KTSTR("newBugReportWithCrashLog"), application, 0, false);
}

int KTBugReportWindowController::runBugReportModalIfNecessary()
{
    // The -1 lies outside the 0 and 1 that the report window ends with, so "not run" stays
    // distinct from "cancelled".
    if (!preferenceIsOn("applicationCrashed") || !preferenceIsOn("autoCreateBugReportAfterCrash"))
        return -1;
    return runBugReportModal();
}

int KTBugReportWindowController::runBugReportModal()
{
    KTApplication* application = KTApplication::getApplication();
    if (!application)
        return 1;
    KTRef<KTBugReportDocument> document = KTRef<KTBugReportDocument>::adopt(KTNewObject<KTBugReportDocument>());
    KTRef<KTBugReport> report = KTRef<KTBugReport>::adopt(KTNewObject<KTBugReport>());
    // The report is filled and placed in the document before addDocument, because makeWindow reads
    // the document's objects once, when it loads the window.
    report->initCrashLog();
    report->initSystemDescription();
    document->setBugReport(report.get());
    application->addDocument(document.get());
    KTList* controllers = document->getWindowControllers();
    // Relies on addDocument having made the window controllers. No controller, or a first one of
    // another class, ends the call with 1.
    auto* controller = controllers && controllers->getCount() > 0
        ? KTCast<KTBugReportWindowController>(controllers->getObjectAtIndex(0))
        : nullptr;
    if (!controller)
        return 1;
    // Saving or cancelling closes the document while runModal is still on the stack; this
    // reference keeps the controller valid until runModal has reset its flag.
    KTRef<KTBugReportWindowController> keep = KTRef<KTBugReportWindowController>::retain(controller);
    controller->setDescription(getReporterDescription());
    if (KTWindow* window = controller->getWindow())
        window->displayContent();
    return controller->runModal();
}

//==============================================================================
// The view of one report

void KTBugReportController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTBugReportController, _displayGroup, "KTDisplayGroup", false)->setSourceOwnsDestination(false);
}

void KTBugReportController::releaseObjects()
{
    KTReleaseAndClear(_displayGroup);
    KTViewController::releaseObjects();
}

void KTBugReportController::makeView()
{
    loadViewWithName(KTSTR("KTBugReportController"));
    KTAssert(_displayGroup);
}

// Null for a missing group, an empty selection or a selected object of another class, so callers
// need just one check.
static KTBugReport* selectedReport(KTDisplayGroup* group) { return group ? KTCast<KTBugReport>(group->getSelectedObject()) : nullptr; }

bool KTBugReportController::validateActionName(KTString* name)
{
    if (isNamed(name, "loadCrashLog"))
        return selectedReport(_displayGroup) != nullptr;
    if (isNamed(name, "saveWinCrashLog")) {
        // Saving needs a report that carries Windows crash data, while loading a crash log needs
        // only a selected report.
        KTBugReport* report = selectedReport(_displayGroup);
        return report && report->getWinCrashLog();
    }
    return KTViewController::validateActionName(name);
}

void KTBugReportController::handleAction(KTAction* action)
{
    KTString* name = action->getName();
    if (isNamed(name, "loadCrashLog"))
        loadCrashLog(action);
    else if (isNamed(name, "saveWinCrashLog"))
        saveWinCrashLog(action);
    else
        KTViewController::handleAction(action);
}

void KTBugReportController::loadCrashLog(KTAction*)
{
    KTBugReport* report = selectedReport(_displayGroup);
    if (!report)
        return;
    // This changes the report itself and bypasses the display group, so the group has to be told
    // that "crashLog" changed or its views would go on showing the old text.
    report->initCrashLog();
    _displayGroup->updateAssociationsForKey(KTSTR("crashLog"));
}

KTFileType* KTBugReportController::getWinCrashLogFileType()
{
    // Built on the first call and kept for the rest of the run, so every caller gets the same
    // object.
    static KTFileType* type = KTDiagnosticsCreateFileType("BugReport Windows CrashLog", "org.zephra.bugreport.windowscrashlog", "dmp", "KTDM");
    return type;
}

void KTBugReportController::saveWinCrashLog(KTAction*)
{
    KTBugReport* report = selectedReport(_displayGroup);
    // Checked again although validateActionName has done so, because the selection may have
    // changed or the action may arrive without validation.
    KTData* data = report ? report->getWinCrashLog() : nullptr;
    KTApplication* application = KTApplication::getApplication();
    if (!data || !application)
        return;
    // The list is made on the first save and never released; later saves reuse it.
    static KTList* types = [] {
        KTList* list = KTNewObject<KTList>();
        list->addObject(getWinCrashLogFileType());
        return list;
    }();
    // The panel handles events while it is open, and the report could lose or replace its data
    // meanwhile. The extra reference keeps the bytes chosen at the start until they are written.
    KTRef<KTData> keep = KTRef<KTData>::retain(data);
    // A cancelled panel gives no path and ends quietly; only a failed write brings up the alert.
    if (KTHFSFilePath* path = application->runSavePanel(nullptr, types))
        if (!keep->writeToFile(path))
            application->runAlertPanel(nullptr, KTString::createWithFormat("Saving %@ failed.", path->getPosixPath()),
                nullptr, nullptr, nullptr);
}
