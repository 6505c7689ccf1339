// The bug report on screen and around the application: the report window
// (KTBugReportWindowController, loaded from "KTBugReportWindowController.ktui"
// with the outlets moduleView and textView), the view of one report's fields
// (KTBugReportController, "KTBugReportController.ktui" with the outlet
// displayGroup), the "Report" submenu, and the crash flag by which the next
// start notices that a run did not end in order.
//
//     mainMenu->addItem(KTBugReportWindowController::createBugReportMenuItem());
//     KTBugReportWindowController::applicationStarted();            // at launch
//     KTBugReportWindowController::createBugReportIfNecessary();    // offers a report
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Windows/KTWindowController.h"

class KTData;
class KTFilePath;
class KTFileType;
class KTMenuItem;
class KTModuleView;
class KTTextView;

class KTBugReportWindowController : public KTWindowController, public KTDisplayGroupDelegate {
    KT_DECLARE_CLASS(KTBugReportWindowController)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // Loads the window; asserts both outlets, hands the module view the
    // document's report and makes the text view selectable.
    void makeWindow() override;
    // The four report actions are always enabled.
    bool validateActionName(KTString* name) override;
    void handleAction(KTAction* action) override;
    void windowWillClose() override;
    // The display group stores every edited value itself.
    bool displayGroupWillTakeValueForKey(KTDisplayGroup* group, KTObject* object, KTString* key, KTObject* value) override;

    // The text above the report; nothing happens before the window exists.
    void setDescription(KTString* text);
    // Runs the window application-modal: 1 when cancelled, 0 after save and close.
    int runModal();
    bool isRunningModal() const { return _isRunningModal; }
    void saveReport();
    void saveReportAs();
    // Closes the document; a modal run ends with 1.
    void cancel();
    // Saves, then closes the document and ends a modal run with 0; a
    // cancelled save panel or a failed write keeps the report open.
    void saveAndCloseReport();

    KTModuleView* getModuleView() const { return _moduleView; }
    KTTextView* getTextView() const { return _textView; }

    //==============================================================================
    // The application's side

    // "Report" with its submenu; the checklist items only with a template.
    static KTMenuItem* createBugReportMenuItem();
    // "<application title>.bctemplate" among the resources; it may not exist.
    static KTFilePath* getBetaCheckListTemplateFile();
    static void applicationStarted();
    static void applicationWillTerminate();
    // After a run that did not end in order, and with the user's consent in
    // the preferences, a report with the crash log is offered at once.
    static void createBugReportIfNecessary();
    // -1 when nothing was run.
    static int runBugReportModalIfNecessary();
    static int runBugReportModal();
    // The texts above a new report and a report after a crash.
    static KTString* getReporterDescription();
    static KTString* getCrashReporterDescription();

    KTModuleView* _moduleView = nullptr;
    KTTextView* _textView = nullptr;

private:
    bool _isRunningModal = false;
};

class KTBugReportController : public KTViewController {
    KT_DECLARE_CLASS(KTBugReportController)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    void makeView() override;
    bool validateActionName(KTString* name) override;
    void handleAction(KTAction* action) override;
    // The selected report reads the crash log again.
    virtual void loadCrashLog(KTAction* action);
    // Writes the selected report's Windows crash-log data where the user says.
    virtual void saveWinCrashLog(KTAction* action);

    KTDisplayGroup* getDisplayGroup() const { return _displayGroup; }
    static KTFileType* getWinCrashLogFileType();

    KTDisplayGroup* _displayGroup = nullptr;
};

KTObject* _KTNew_KTBugReportWindowController();
KTObject* _KTNew_KTBugReportController();
