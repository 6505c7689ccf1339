// Bug reports: the record and what it gathers, the ".ktbr" file, the report
// window with its actions, the "Report" menu and the crash flag.
#include "Diagnostics/KTDiagnosticsTestSupport.h"

#include "KTFoundation/Archives/KTBzip2Compressor.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTEditingContext.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTDate.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Diagnostics/KTBugReportWindowController.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTModuleView.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, so the application scope and the log
// capture start afresh. Tests drive the code either by sending named actions to the application or
// by calling documents and controllers directly, then check documents, preferences and files.
// Dialog answers and modal steps are queued before the call that uses them. State kept in class
// statics, such as the default report text, is not part of the fixture and has to be put back by
// the test that changes it.
class BugReportTest : public ::testing::Test {
protected:
    // The reference from KTNewObject goes to autorelease, so the caller gets a plain pointer it
    // must not release. A test that needs an object beyond its removal from the application takes
    // its own KTRef.
    KTBugReport* newReport() { return static_cast<KTBugReport*>(KTNewObject<KTBugReport>()->autorelease()); }
    KTBugReportDocument* newDocument() { return static_cast<KTBugReportDocument*>(KTNewObject<KTBugReportDocument>()->autorelease()); }
    // Builds the path and creates nothing. The name may contain a folder, which then need not
    // exist.
    std::string file(const std::string& name) const { return scope.folder() + "/" + name; }
    // A report with every text set, as a tester would send it.
    KTBugReport* filledReport()
    {
        // The values differ from one another, so a text stored under the wrong key shows up when
        // the report is read back. The crash log holds a line break, and the Windows log is data,
        // not text.
        KTBugReport* report = newReport();
        report->setBugReport(KTSTR("It stops."));
        report->setCrashLog(KTSTR("**********\ncrash"));
        report->setPreferences(KTSTR("{prefs}"));
        report->setWinCrashLog(KTData::createWithBytes("MDMP", 4));
        report->setSystemDescription(KTSTR("Hardware:"));
        report->setAppData(KTSTR("{info}"));
        report->setReproducable(KTSTR("always"));
        report->setFileName(KTSTR("T1"));
        return report;
    }
    KTBugReportDocument* documentWith(KTBugReport* report)
    {
        KTBugReportDocument* document = newDocument();
        document->setBugReport(report);
        return document;
    }
    // A value that yields no string becomes "(nil)", so a missing text can be told from an empty
    // one, which gives "".
    static std::string text(KTObject* value)
    {
        auto* s = KTCast<KTString>(value);
        return s ? utf8Of(s) : "(nil)";
    }
    // The first document the application holds, and its report window.
    KTBugReportDocument* firstDocument()
    {
        // The answer is null when no document is open or when the first one is of another class,
        // so callers check it before use.
        KTList* documents = scope->getDocuments();
        return documents->getCount() > 0 ? KTCast<KTBugReportDocument>(documents->getObjectAtIndex(0)) : nullptr;
    }
    // Accepts null and passes it on as null, so a test can chain it to firstDocument() and check
    // just the final result.
    static KTBugReportWindowController* controllerOf(KTDocument* document)
    {
        KTList* controllers = document ? document->getWindowControllers() : nullptr;
        return controllers && controllers->getCount() > 0 ? KTCast<KTBugReportWindowController>(controllers->getObjectAtIndex(0)) : nullptr;
    }
    // Goes through the application's handleAction, not that of a controller, so the action needs
    // no open report window.
    void send(const char* action) { scope->handleAction(KTAction::createWithName(KTString::createWithCString(action))); }
    // Stores a number object even for false. That is not the same as an unset key, for which
    // getObjectForKey gives nil.
    void setPreference(const char* key, bool value)
    {
        KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(value), KTString::createWithCString(key));
    }

    // Members are built in this order and destroyed in reverse, so the log capture starts after
    // the scope exists and ends before the scope goes.
    DiagnosticsScope scope;
    LogCapture log;
};

} // namespace

TEST_F(BugReportTest, ANewReportIsNotReproducibleAndStartsWithTheDefaultText)
{
    EXPECT_EQ(text(newReport()->_reproducable), "not reproducible");
    EXPECT_EQ(newReport()->_bugReport, nullptr);
    // The default text belongs to the class, so it affects reports created from now on. It is set
    // back to nil at the end, because the nil expectation above would otherwise fail in a later
    // run within the same process.
    KTBugReport::setDefaultBugReportText(KTSTR("Steps:"));
    EXPECT_EQ(text(newReport()->_bugReport), "Steps:");
    KTBugReport::setDefaultBugReportText(nullptr);
}

TEST_F(BugReportTest, TheCrashLogKeepsOnlyTheNewestEntry)
{
    // The kept part starts at the last place where the separator matches, and includes the
    // separator: of first, second and third only the third entry stays. A log without a separator
    // is kept whole. A run of asterisks longer than the separator is cut to its tail, since the
    // last match starts inside the run.
    const struct {
        const char* name;
        const char* log;
        const char* kept;
    } cases[] = {
        {"three entries", "**********\nfirst\n**********\nsecond\n**********\nthird\n", "**********\nthird\n"},
        {"no separator", "a crash without a separator\n", "a crash without a separator\n"},
        {"only asterisks", "**************\n", "**********\n"},
    };
    for (const auto& c : cases) {
        writeFile(scope.crashLogPath(), c.log);
        KTBugReport* report = newReport();
        report->initCrashLog();
        EXPECT_EQ(text(report->_crashLog), c.kept) << c.name;
    }
    // The loop leaves its last log behind, so the file has to go before the missing-file case can
    // be tried.
    std::filesystem::remove(scope.crashLogPath());
    KTBugReport* report = newReport();
    report->initCrashLog();
    EXPECT_EQ(text(report->_crashLog), "") << "a missing log gives an empty text, not nil";
}

TEST_F(BugReportTest, TheSystemDescriptionIsTheMachineProfileWithTheSoundDevices)
{
    KTBugReport* report = newReport();
    report->initSystemDescription();
    const std::string profile = text(report->getSystemDescription());
    // Two fragments are compared instead of the whole profile, since the rest depends on the
    // machine running the test.
    EXPECT_NE(profile.find("Hardware:"), std::string::npos);
    EXPECT_NE(profile.find("Device: Test Card"), std::string::npos);
    // Gathering the profile must leave no file at this path. A file put there by something else
    // would fail the test as well.
    EXPECT_FALSE(std::filesystem::exists("/tmp/system_profiler.txt"));
}

TEST_F(BugReportTest, TheFileIsACompressedXmlArchiveWithTheKeysInTheirOrder)
{
    KTBugReportDocument* document = documentWith(filledReport());
    ASSERT_TRUE(document->writeToFile(posixPathOf(file("Report.ktbr"))));
    const std::string bytes = readFile(file("Report.ktbr"));
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means that the file starts with the bzip2 signature.
    ASSERT_EQ(bytes.rfind("BZh", 0), 0u);

    // The file is unpacked and parsed by hand instead of through KTBugReportDocument, so an error
    // made alike in writing and reading cannot cancel itself out.
    KTData* plain = KTBzip2Compressor::getSharedCompressor()->getDecompressedData(KTData::createWithBytes(bytes.data(), int64_t(bytes.size())));
    KTDictionary* archive = KTDictionary::createWithXMLData(plain);
    ASSERT_NE(archive, nullptr);
    auto* objects = KTCast<KTList>(archive->getObjectForKey(KTSTR("objects")));
    ASSERT_NE(objects, nullptr);
    ASSERT_EQ(objects->getCount(), 1);
    auto* entry = KTCast<KTDictionary>(objects->getObjectAtIndex(0));
    ASSERT_NE(entry, nullptr);
    std::vector<std::string> keys;
    for (int i = 0; i < entry->getAllKeys()->getCount(); i++)
        keys.push_back(text(entry->getAllKeys()->getObjectAtIndex(i)));
    // Vectors compare element by element, so this fixes the order of the keys as well as their
    // spelling. Adding, renaming or moving a key changes the file format and fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"@id", "@isa", "bugReport", "crashLog", "preferences", "winCrashLog",
                        "systemDescription", "appData", "reproducable", "fileName"}));
    EXPECT_EQ(KTCast<KTNumber>(entry->getObjectForKey(KTSTR("@id")))->getIntValue(), 0);
    EXPECT_EQ(text(entry->getObjectForKey(KTSTR("@isa"))), "KTBugReport");
    // Writing also records the path in the preferences, as a side effect of writeToFile.
    EXPECT_EQ(text(KTPreferences::getDefaultPreferences()->getObjectForKey(KTSTR("lastSavedBugReport"))), file("Report.ktbr"));
}

TEST_F(BugReportTest, ASavedReportReadsBackEqualCompressedOrPlain)
{
    KTBugReportDocument* written = documentWith(filledReport());
    ASSERT_TRUE(written->writeToFile(posixPathOf(file("Report.ktbr"))));
    const std::string bytes = readFile(file("Report.ktbr"));
    KTData* plain = KTBzip2Compressor::getSharedCompressor()->getDecompressedData(KTData::createWithBytes(bytes.data(), int64_t(bytes.size())));
    // The plain file is the unpacked content of the compressed one, so the two differ in nothing
    // but compression. Both have the same extension, so the loader cannot tell them apart by name.
    writeFile(file("Plain.ktbr"), std::string(plain->getBytes(), size_t(plain->getLength())));

    for (const char* name : {"Report.ktbr", "Plain.ktbr"}) {
        KTBugReportDocument* read = newDocument();
        ASSERT_TRUE(read->loadContentsOfFile(posixPathOf(file(name)))) << name;
        KTBugReport* report = read->getBugReport();
        ASSERT_NE(report, nullptr);
        // The Windows log is left out of this list because it is data: text() would give "(nil)"
        // on both sides and compare nothing. Its bytes are checked separately below.
        for (const char* key : {"bugReport", "crashLog", "preferences", "systemDescription", "appData", "reproducable", "fileName"})
            EXPECT_EQ(text(report->getValueForKey(KTString::createWithCString(key))),
                text(written->getBugReport()->getValueForKey(KTString::createWithCString(key))))
                << name << " " << key;
        ASSERT_NE(report->getWinCrashLog(), nullptr);
        EXPECT_EQ(std::string(report->getWinCrashLog()->getBytes(), 4), "MDMP");
        EXPECT_EQ(utf8Of(read->getFilePath()->getPosixPath()), file(name));
    }
}

TEST_F(BugReportTest, AReportWithoutWindowsDataIsWrittenBackWithoutTheKey)
{
    KTBugReport* report = filledReport();
    // The nil value makes a full trip: written to A, read back, then written again to B. The
    // second write shows that loading did not turn the missing data into an empty entry.
    report->setWinCrashLog(nullptr);
    ASSERT_TRUE(documentWith(report)->writeToFile(posixPathOf(file("A.ktbr"))));
    KTBugReportDocument* read = newDocument();
    ASSERT_TRUE(read->loadContentsOfFile(posixPathOf(file("A.ktbr"))));
    EXPECT_EQ(read->getBugReport()->getWinCrashLog(), nullptr);
    ASSERT_TRUE(read->writeToFile(posixPathOf(file("B.ktbr"))));
    const std::string bytes = readFile(file("B.ktbr"));
    KTData* plain = KTBzip2Compressor::getSharedCompressor()->getDecompressedData(KTData::createWithBytes(bytes.data(), int64_t(bytes.size())));
    // Searches the raw XML, so a key written with an empty value would be found too.
    EXPECT_EQ(std::string(plain->getBytes(), size_t(plain->getLength())).find("winCrashLog"), std::string::npos);
}

TEST_F(BugReportTest, AFirstSaveProposesProcessNameDateAndExtension)
{
    // A fixed date allows the whole name to be compared: 2009, 3, 3, 14, 5 becomes 20090303_1405.
    // Month, day and minute are padded to two digits and the seconds are dropped.
    KTDate* date = KTDate::createWithParameters(2009, 3, 3, 14, 5, 0);
    EXPECT_EQ(utf8Of(KTBugReportDocument::getProposedFileName(KTSTR("Player"), date)), "Player_20090303_1405.ktbr");

    KTBugReportDocument* document = documentWith(filledReport());
    // The answer has to be queued before saveAs, which asks the dialog during the call. A
    // cancelled dialog still leaves a record of the name it proposed.
    scope.dialogs().queueCancel();
    document->saveAs();
    ASSERT_EQ(scope.dialogs().getSaveRecords().size(), 1u);
    const std::string proposed = scope.dialogs().getSaveRecords()[0].name;
    // The date part depends on when the test runs, so just the process name in front and the
    // extension, the last five characters, are compared.
    EXPECT_EQ(proposed.rfind(utf8Of(KTDiagnosticsGetProcessName()) + "_", 0), 0u) << proposed;
    EXPECT_EQ(proposed.substr(proposed.size() - 5), ".ktbr");
    EXPECT_EQ(document->getFilePath(), nullptr);
}

TEST_F(BugReportTest, AFailedWriteIsAFailureButTheSavedPathIsStoredFirst)
{
    KTBugReportDocument* document = documentWith(filledReport());
    // The folder is not created, which makes the write fail. The preference is nevertheless set,
    // so it can name a file that does not exist, while the document takes its path only from a
    // successful write.
    const std::string path = file("missing folder/Report.ktbr");
    EXPECT_FALSE(document->writeToFile(posixPathOf(path)));
    EXPECT_EQ(document->getFilePath(), nullptr);
    EXPECT_EQ(text(KTPreferences::getDefaultPreferences()->getObjectForKey(KTSTR("lastSavedBugReport"))), path);
}

TEST_F(BugReportTest, FilesThatHoldNoReportLeaveTheDocumentUnopened)
{
    // This text serves as a format string with two slots, the class name and any additional keys.
    // A further percent sign in it would be read as a conversion.
    const std::string archiveOf = xmlPlistOf("<dict><key>objects</key><array><dict><key>@id</key><integer>0</integer>"
                                             "<key>@isa</key><string>%s</string>%s</dict></array></dict>");
    auto archive = [&](const char* isa, const char* extra) {
        // snprintf cuts the result to 1023 characters, so the class name and the additional keys
        // have to stay short.
        char buffer[1024];
        std::snprintf(buffer, sizeof(buffer), archiveOf.c_str(), isa, extra);
        return std::string(buffer);
    };
    // Content that cannot be read as a report makes the load answer false, while an archive naming
    // an unacceptable class raises an exception. A class that is not registered and one that is
    // registered but not allowed here give different reasons. The garbage case begins like a bzip2
    // file, so it passes a look at the signature and fails later.
    const struct {
        const char* name;
        std::string contents;
        const char* reason; // nil: no exception, the load answers false
    } cases[] = {
        {"empty", "", nullptr},
        {"garbage", "BZh9 this is not a report", nullptr},
        {"unknown class", archive("KTNoSuchReport", ""), "Class KTNoSuchReport not registered."},
        {"another class", archive("KTBetaChecklist", ""), "Class KTBetaChecklist not allowed."},
        {"a number as text", archive("KTBugReport", "<key>bugReport</key><integer>7</integer>"), nullptr},
    };
    for (const auto& c : cases) {
        writeFile(file("In.ktbr"), c.contents);
        KTBugReportDocument* document = newDocument();
        // Starts as true so that the expectation of false can be met only by the load's own
        // answer.
        bool loaded = true;
        KTException* failure = KTCatchException([&] { loaded = document->loadContentsOfFile(posixPathOf(file("In.ktbr"))); });
        if (c.reason) {
            ASSERT_NE(failure, nullptr) << c.name;
            EXPECT_EQ(utf8Of(failure->getReason()), c.reason) << c.name;
        } else {
            EXPECT_EQ(failure, nullptr) << c.name;
            EXPECT_FALSE(loaded) << c.name;
        }
        // Holds for both kinds of failure: an exception halfway through must not leave a report or
        // a path in the document.
        EXPECT_EQ(document->getBugReport(), nullptr) << c.name;
        EXPECT_EQ(document->getFilePath(), nullptr) << c.name;
    }
    EXPECT_TRUE(log.contains("KTBugReportDocument: " + file("In.ktbr") + " holds no bug report."));

    // The open action adds no document for such a file.
    writeFile(file("Bad.ktbr"), archive("KTNoSuchReport", ""));
    // Loading this file directly raises an exception, as the cases above show. Nothing catches it
    // here, so the open action has to deal with it and add no document.
    scope.dialogs().queueOpenAnswer({file("Bad.ktbr")});
    send("openBugReport");
    EXPECT_EQ(scope->getDocuments()->getCount(), 0);
}

TEST_F(BugReportTest, TheReportMenuOffersTheChecklistItemsOnlyWithATemplate)
{
    // Turns each item into "title action", with " checked" added when it has a check mark, so one
    // comparison covers text, order and state. An item without a submenu gives an empty list.
    auto itemsOf = [](KTMenuItem* item) {
        std::vector<std::string> items;
        KTMenu* menu = item->getSubmenu();
        for (int i = 0; menu && i < menu->getItemCount(); i++) {
            KTMenuItem* entry = menu->getItemAtIndex(i);
            items.push_back(utf8Of(entry->getTitle()) + " " + utf8Of(entry->getActionName()) + (entry->isChecked() ? " checked" : ""));
        }
        return items;
    };
    KTMenuItem* item = KTBugReportWindowController::createBugReportMenuItem();
    EXPECT_EQ(utf8Of(item->getTitle()), "Report");
    // Built before a template exists and with no preference set, so the check-list items are
    // absent and nothing is checked.
    EXPECT_EQ(itemsOf(item), (std::vector<std::string>{"New Report newBugReport", "Open Report openBugReport",
                                 "Autocreate Report toggleAutocreateBugReportItem"}));

    // The template is found by the application's title, in a registered resource folder. An empty
    // dictionary is enough for the menu to offer the items.
    writeFile(file("Resources/" + utf8Of(scope->getTitle()) + ".bctemplate"), "{}");
    scope->registerResourceDirectory(posixPathOf(file("Resources")));
    // Despite its name, this preference drives the check mark of "Autosave CheckList".
    setPreference("autoSaveBugReport", true);
    EXPECT_EQ(itemsOf(KTBugReportWindowController::createBugReportMenuItem()),
        (std::vector<std::string>{"New Report newBugReport", "Open Report openBugReport", "New Check-List newBetaCheckList",
            "Open Check-List openBetaCheckList", "Autocreate Report toggleAutocreateBugReportItem",
            "Autosave CheckList toggleAutosaveBugReportItem checked"}));
}

TEST_F(BugReportTest, TogglingAnItemInvertsItsPreferenceAndItsCheckMark)
{
    KTMenuItem* item = KTMenuItem::createWithParameters(KTSTR("Autocreate Report"), KTSTR("toggleAutocreateBugReportItem"));
    KTAction* action = KTAction::createWithName(KTSTR("toggleAutocreateBugReportItem"));
    // The handler reaches the item to check through the action. The item belongs to no menu here,
    // so there is no other way to find it.
    action->setSendingMenuItem(item);
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // An unset preference counts as false, so the first toggle turns it on and the second turns it
    // off.
    ASSERT_EQ(preferences->getObjectForKey(KTSTR("autoCreateBugReportAfterCrash")), nullptr);
    scope->handleAction(action);
    EXPECT_TRUE(preferences->getBoolValueForKey(KTSTR("autoCreateBugReportAfterCrash")));
    EXPECT_TRUE(item->isChecked());
    scope->handleAction(action);
    EXPECT_FALSE(preferences->getBoolValueForKey(KTSTR("autoCreateBugReportAfterCrash")));
    EXPECT_FALSE(item->isChecked());
}

TEST_F(BugReportTest, NewReportsShowTheirExplanationAboveTheReport)
{
    send("newBugReport");
    KTBugReportDocument* document = firstDocument();
    ASSERT_NE(document, nullptr);
    KTBugReportWindowController* controller = controllerOf(document);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->getTextView(), nullptr);
    // The full wording is compared, so a change to the explanation has to be made here as well.
    EXPECT_EQ(utf8Of(controller->getTextView()->getString()),
        "The Bug Reporter is designed to ensure that, when you report a problem, our development team has all the information "
        "it needs to make a quick diagnosis and modify the program to prevent it recurring. Please save your bug reports and "
        "send them to bugreport@zephra.org. Many thanks for your assistance!");
    EXPECT_EQ(controller->getModuleView()->getObjects()->getFirstObject(), document->getBugReport());
    EXPECT_NE(document->getBugReport()->getSystemDescription(), nullptr);
    // The report must be in the document's editing context, not merely referenced by the document.
    EXPECT_TRUE(document->getEditingContext()->containsObject(document->getBugReport()));

    // The log has to be in place before the action, which reads it while creating the report. The
    // older entry is there to show that the newest one is picked.
    writeFile(scope.crashLogPath(), "**********\nold\n**********\nnew\n");
    send("newBugReportWithCrashLog");
    // The first report is still open, so the new one is at index 1 and firstDocument() would give
    // the wrong one.
    KTBugReportDocument* second = KTCast<KTBugReportDocument>(scope->getDocuments()->getObjectAtIndex(1));
    ASSERT_NE(controllerOf(second), nullptr);
    EXPECT_EQ(utf8Of(controllerOf(second)->getTextView()->getString()),
        "Last time the\napplication is not\ncorrectly terminated.\nPlease fillout this bug report!");
    EXPECT_EQ(text(second->getBugReport()->_crashLog), "**********\nnew\n");
}

TEST_F(BugReportTest, ADescriptionBeforeTheWindowChangesNothing)
{
    // adopt takes over the reference that KTNewObject returns. Retaining it instead would leave
    // one reference too many.
    KTRef<KTBugReportWindowController> controller = KTRef<KTBugReportWindowController>::adopt(KTNewObject<KTBugReportWindowController>());
    controller->setDescription(KTSTR("early"));
    EXPECT_EQ(controller->getWindow(), nullptr);
    EXPECT_EQ(controller->getTextView(), nullptr);
}

TEST_F(BugReportTest, TheModalReportAnswersOneWhenCancelledAndZeroAfterSaveAndClose)
{
    // runBugReportModal returns only when its loop has ended, so the step that ends it must be
    // queued first and runs inside the loop. The action pointer is captured by value, so the
    // stored step does not depend on the parameter of this call. ASSERT_NE returns from the step
    // alone, not from the test.
    auto runWith = [&](const char* action) {
        scope.platform()->queueModalStep([&, action] {
            KTList* documents = scope->getDocuments();
            KTBugReportWindowController* controller = controllerOf(KTCast<KTDocument>(documents->getLastObject()));
            ASSERT_NE(controller, nullptr);
            EXPECT_TRUE(controller->isRunningModal());
            controller->handleAction(KTAction::createWithName(KTString::createWithCString(action)));
        });
        return KTBugReportWindowController::runBugReportModal();
    };
    EXPECT_EQ(runWith("performCancel"), 1);
    EXPECT_EQ(scope->getDocuments()->getCount(), 0);

    // The report has never been saved, so saveAndClose opens the save panel and needs an answer
    // waiting.
    scope.dialogs().queueSaveAnswer(file("Modal.ktbr"));
    EXPECT_EQ(runWith("saveAndClose"), 0);
    EXPECT_EQ(scope->getDocuments()->getCount(), 0);
    EXPECT_EQ(readFile(file("Modal.ktbr")).rfind("BZh", 0), 0u);
    // Both ways out, cancelling and saving, must stop the loop they were started in.
    EXPECT_EQ(scope.platform()->getUnstoppedModalLoopCount(), 0);
}

TEST_F(BugReportTest, SaveAndCloseKeepsTheReportOpenWhenTheSaveDidNotHappen)
{
    send("newBugReport");
    // Closing takes the document out of the application. This reference keeps it alive while the
    // last saveAndClose below is still running on its controller.
    KTRef<KTBugReportDocument> kept = KTRef<KTBugReportDocument>::retain(firstDocument());
    KTBugReportDocument* document = kept.get();
    ASSERT_NE(controllerOf(document), nullptr);
    scope.dialogs().queueCancel();
    controllerOf(document)->handleAction(KTAction::createWithName(KTSTR("saveAndClose")));
    EXPECT_EQ(scope->getDocuments()->getCount(), 1) << "a cancelled panel keeps the report";

    // Nothing can be created in /proc, whoever runs the test.
    scope.dialogs().queueSaveAnswer("/proc/zephra-report.ktbr");
    controllerOf(document)->handleAction(KTAction::createWithName(KTSTR("saveAndClose")));
    ASSERT_EQ(scope->getDocuments()->getCount(), 1) << "a failed write keeps the report";
    // Because the failed write left no path, the next saveAndClose opens the panel again and uses
    // the third answer.
    EXPECT_EQ(document->getFilePath(), nullptr);

    scope.dialogs().queueSaveAnswer(file("R.ktbr"));
    controllerOf(document)->handleAction(KTAction::createWithName(KTSTR("saveAndClose")));
    EXPECT_EQ(scope->getDocuments()->getCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(file("R.ktbr")));
}

TEST_F(BugReportTest, AReportIsOfferedAfterACrashOnlyWithTheUsersConsent)
{
    // Both the crash and the preference are required. The row that creates a report comes last
    // because its document stays open and would be counted in any row after it.
    const struct {
        bool crashed;
        bool autoCreate;
        int documents;
    } cases[] = {{true, false, 0}, {false, true, 0}, {true, true, 1}};
    for (const auto& c : cases) {
        setPreference("applicationCrashed", c.crashed);
        setPreference("autoCreateBugReportAfterCrash", c.autoCreate);
        KTBugReportWindowController::createBugReportIfNecessary();
        // Moves the test platform's time on, so that work the call has deferred is done before the
        // documents are counted.
        scope.platform()->advanceTime(0.1);
        EXPECT_EQ(scope->getDocuments()->getCount(), c.documents) << c.crashed << c.autoCreate;
        // The modal variant is tried only where no report is due: with one due, it would enter a
        // modal loop for which no step is queued. The answer -1 differs from the 0 for saved and
        // the 1 for cancelled.
        if (c.documents == 0) {
            EXPECT_EQ(KTBugReportWindowController::runBugReportModalIfNecessary(), -1);
        }
    }
    // The flag is set at the start and cleared on a regular exit. A run that ends without
    // applicationWillTerminate therefore leaves it true, and the next start finds it.
    KTBugReportWindowController::applicationStarted();
    EXPECT_TRUE(KTPreferences::getDefaultPreferences()->getBoolValueForKey(KTSTR("applicationCrashed")));
    KTBugReportWindowController::applicationWillTerminate();
    EXPECT_FALSE(KTPreferences::getDefaultPreferences()->getBoolValueForKey(KTSTR("applicationCrashed")));
}

TEST_F(BugReportTest, LoadingTheCrashLogAgainRefreshesTheSelectedReport)
{
    send("newBugReport");
    KTBugReportWindowController* window = controllerOf(firstDocument());
    ASSERT_NE(window, nullptr);
    // The controller of the report view is not held by the window controller here. It is reached
    // as the owner of the definition file that the module view loaded.
    auto* view = KTCast<KTBugReportController>(window->getModuleView()->getLoadedFilesOwner());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getDisplayGroup(), nullptr);
    EXPECT_TRUE(view->validateActionName(KTSTR("loadCrashLog")));
    EXPECT_FALSE(view->validateActionName(KTSTR("saveWinCrashLog")));
    // Written after the report was created, so the expected text can come only from loading the
    // log again.
    writeFile(scope.crashLogPath(), "**********\nfresh\n");
    view->handleAction(KTAction::createWithName(KTSTR("loadCrashLog")));
    EXPECT_EQ(text(firstDocument()->getBugReport()->_crashLog), "**********\nfresh\n");

    // Without objects there is no report to load into. The action must then be refused by
    // validation, and handling it anyway must return without raising an exception.
    view->getDisplayGroup()->setObjects(nullptr);
    EXPECT_FALSE(view->validateActionName(KTSTR("loadCrashLog")));
    view->handleAction(KTAction::createWithName(KTSTR("loadCrashLog")));
}

TEST_F(BugReportTest, DefinitionsWithoutTheirOutletsRaiseTheAssertionNamingThem)
{
    // Entries refer to each other by number: a key such as "@rootObjects" = 1 means the entry
    // whose "@id" is 1. That list holds 3 and 4, the owner and the window, and its count must
    // agree with its "@0" and "@1" keys. Entries 2 and 6 differ between the variants and are added
    // there.
    const std::string head = "{ objects = (\n"
                             "{ \"@id\" = 0; \"@isa\" = KTUIDesignerDoc; \"@rootObjects\" = 1; \"@connections\" = 2; },\n"
                             "{ \"@id\" = 1; \"@isa\" = KTList; count = 2; \"@0\" = 3; \"@1\" = 4; },\n";
    // Entry 5 connects the owner (3) to the window (4) through the property "window", so the
    // window outlet is set in both variants.
    const std::string owner = "{ \"@id\" = 3; \"@isa\" = KTUIDCustomObject; UIDObjectName = \"Files Owner\"; },\n"
                              "{ \"@id\" = 4; \"@isa\" = KTWindow; UIDObjectName = Window; contentSize = \"200,100\"; styleMask = 7; \"@rootView\" = 6; },\n"
                              "{ \"@id\" = 5; \"@isa\" = KTUIDObjectConnection; \"@object\" = 3; propertyName = window; \"@target\" = 4; ownsTarget = NO; needsToBeEstablished = YES; },\n";
    // The connection list holds entry 5 alone and the root view has no subviews, so every outlet
    // but the window stays unset.
    const std::string windowOnly = head + "{ \"@id\" = 2; \"@isa\" = KTList; count = 1; \"@0\" = 5; },\n" + owner
        + "{ \"@id\" = 6; \"@isa\" = KTRootView; frame = \"0,0,200,100\"; }\n); }\n";
    // Adds the module view (8) below the root view (6) through list 7, and connection 9 for it.
    // With moduleView set, the check of that outlet passes and the one for _textView is reached.
    const std::string withModule = head + "{ \"@id\" = 2; \"@isa\" = KTList; count = 2; \"@0\" = 5; \"@1\" = 9; },\n" + owner
        + "{ \"@id\" = 6; \"@isa\" = KTRootView; frame = \"0,0,200,100\"; \"@subviews\" = 7; },\n"
          "{ \"@id\" = 7; \"@isa\" = KTList; count = 1; \"@0\" = 8; },\n"
          "{ \"@id\" = 8; \"@isa\" = KTModuleView; frame = \"0,0,200,100\"; \"@superview\" = 6; },\n"
          "{ \"@id\" = 9; \"@isa\" = KTUIDObjectConnection; \"@object\" = 3; propertyName = moduleView; \"@target\" = 8; ownsTarget = NO; needsToBeEstablished = YES; }\n); }\n";
    // The first two rows load the same controller and differ only in the definition, which shows
    // the order of its checks: _moduleView first, then _textView. isView chooses between makeView
    // and makeWindow.
    const struct {
        const char* definition;
        std::string contents;
        const char* className;
        bool isView;
        const char* member;
    } cases[] = {
        {"KTBugReportWindowController", windowOnly, "KTBugReportWindowController", false, "_moduleView"},
        {"KTBugReportWindowController", withModule, "KTBugReportWindowController", false, "_textView"},
        {"KTBugReportController", windowOnly, "KTBugReportController", true, "_displayGroup"},
        {"KTBetaChecklistEnvironmentController", windowOnly, "KTBetaChecklistEnvironmentController", false, "_displayGroup"},
    };
    // Only one scratch folder a case is searched, so that the shipped files stay out.
    int folder = 0;
    for (const auto& c : cases) {
        // A new folder for each case, Definitions0, Definitions1 and so on, keeps the two
        // definitions with the same file name apart.
        const std::string definitions = file("Definitions" + std::to_string(folder++));
        writeFile(definitions + "/" + c.definition + ".ktui", c.contents);
        // Exchanges the last search path for the folder of this case, so the folder of the case
        // before is no longer searched.
        KTUIDLoader::getSearchPaths()->removeLastObject();
        KTUIDLoader::addSearchPath(posixPathOf(definitions));
        // Creating the controller by its registered name lets one loop handle unrelated classes,
        // as long as each is a KTViewController.
        KTClassDescription* d = KTClassDescription::getRegisteredClassDescriptionWithName(KTString::createWithCString(c.className));
        ASSERT_NE(d, nullptr) << c.className;
        KTRef<KTViewController> controller = KTRef<KTViewController>::adopt(KTCast<KTViewController>(d->newObject()));
        // newObject does not stand in for this call: the controller is initialised separately,
        // before its definition is loaded.
        controller->initNewObject();
        KTException* failure = KTCatchException([&] {
            if (c.isView)
                controller->makeView();
            else
                controller->makeWindow();
        });
        ASSERT_NE(failure, nullptr) << c.member;
        EXPECT_EQ(utf8Of(failure->getName()), "KTAssertionException");
        // The colon and the full stop enclose the name, as in ": _textView.", so a longer name
        // that merely contains it does not match.
        EXPECT_NE(utf8Of(failure->getReason()).find(std::string(": ") + c.member + "."), std::string::npos) << utf8Of(failure->getReason());
        controller->close();
    }
}
