// Beta checklists: the state table, plans made from templates, report titles,
// merging, the ".ktbc" file with its safety checks, and the tester's
// environment record.
#include "Diagnostics/KTDiagnosticsTestSupport.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklist.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistController.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistDocument.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistEnvironment.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTablePopUpDataField.h"
#include "KTUserInterface/Views/KTModuleView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

namespace {

class BetaChecklistTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return scope.folder() + "/" + name; }
    // Writes a null string as "(nil)", so that a test expecting "" fails when there is no string
    // at all. Several tests depend on telling the two apart.
    static std::string text(KTString* s) { return s ? utf8Of(s) : "(nil)"; }
    // "Plan": chapter "Audio" with lines "Play" and "Stop", then the line "Quit".
    static KTBetaChecklistChapterTemplate* planTemplate()
    {
        // A null list gives a chapter template with no subitems yet; the chapter "Audio" below
        // gets a line for each string in its list. "Quit" stands directly under the root beside a
        // chapter, so its line template is made by hand and added.
        KTBetaChecklistChapterTemplate* plan = KTBetaChecklistChapterTemplate::createWithTitleAndList(KTSTR("Plan"), nullptr);
        plan->addSubitem(KTBetaChecklistChapterTemplate::createWithTitleAndList(KTSTR("Audio"),
            KTList::createWithObjects(KTSTR("Play"), KTSTR("Stop"), nullptr)));
        KTBetaChecklistLineTemplate* quit = static_cast<KTBetaChecklistLineTemplate*>(KTNewObject<KTBetaChecklistLineTemplate>()->autorelease());
        quit->setTitle(KTSTR("Quit"));
        plan->addSubitem(quit);
        return plan;
    }
    // The checklist is autoreleased, as are the templates and documents made here. Tests use plain
    // pointers to them and do not release them.
    static KTBetaChecklist* checklistFrom(KTBetaChecklistChapterTemplate* chapterTemplate)
    {
        KTBetaChecklist* checklist = static_cast<KTBetaChecklist*>(KTNewObject<KTBetaChecklist>()->autorelease());
        checklist->initFromChapterTemplate(chapterTemplate);
        return checklist;
    }
    static KTObject* itemAt(KTBetaChecklistChapter* chapter, int index) { return chapter->getSubitems()->getObjectAtIndex(index); }
    // Gives nullptr when the item at the index is a chapter, as chapterAt does for a line, so a
    // test can tell the two kinds apart by the result. The index itself has to be in range.
    static KTBetaChecklistLine* lineAt(KTBetaChecklistChapter* chapter, int index) { return KTCast<KTBetaChecklistLine>(itemAt(chapter, index)); }
    static KTBetaChecklistChapter* chapterAt(KTBetaChecklistChapter* chapter, int index) { return KTCast<KTBetaChecklistChapter>(itemAt(chapter, index)); }
    KTBetaChecklistDocument* newDocument() { return static_cast<KTBetaChecklistDocument*>(KTNewObject<KTBetaChecklistDocument>()->autorelease()); }
    void writeTemplate(KTBetaChecklistChapterTemplate* chapterTemplate)
    {
        // Archives the template into a file named after the application's title and makes its
        // folder known as a resource folder. Both are needed for the template to be found, and
        // they must be done before the action or the loading that looks for it. The contents are
        // copied by length, as archive data need not end in a zero byte.
        KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
        KTData* data = archiver->getDataForRootObject(chapterTemplate);
        writeFile(file("Resources/" + utf8Of(scope->getTitle()) + ".bctemplate"), std::string(data->getBytes(), size_t(data->getLength())));
        scope->registerResourceDirectory(posixPathOf(file("Resources")));
    }

    // Supplies the scratch folder, the answers to dialogs and, through the arrow, the application
    // object that takes actions and lists documents and windows. It is declared before the log and
    // so outlives it.
    DiagnosticsScope scope;
    LogCapture log;
};

} // namespace

TEST_F(BetaChecklistTest, TheStatesComeInTheirOrderAndNotSetHasAnEmptyTitle)
{
    std::vector<std::string> titles;
    for (int i = 0; i < KTBetaChecklistState::getAllTitles()->getCount(); i++)
        titles.push_back(text(KTCast<KTString>(KTBetaChecklistState::getAllTitles()->getObjectAtIndex(i))));
    // The full list in the order in which the state column offers it. "not set" appears here under
    // its key, although the state itself answers an empty title.
    EXPECT_EQ(titles, (std::vector<std::string>{"ok", "cosmetic", "malfunction", "crash", "not set"}));
    // A state is looked up by its key, which need not be its title: "not set" finds a state whose
    // title is "". That state asks for a bug report as "crash" does, while "ok" does not. An
    // unknown key gives nullptr, not the state "not set".
    const struct {
        const char* key;
        const char* title;
        bool needsBugReport;
    } cases[] = {{"ok", "ok", false}, {"crash", "crash", true}, {"not set", "", true}};
    for (const auto& c : cases) {
        KTBetaChecklistState* state = KTBetaChecklistState::getStateForTitle(KTString::createWithCString(c.key));
        ASSERT_NE(state, nullptr) << c.key;
        EXPECT_EQ(text(state->getTitle()), c.title);
        EXPECT_EQ(state->needsBugReport(), c.needsBugReport) << c.key;
    }
    EXPECT_EQ(KTBetaChecklistState::getStateForTitle(KTSTR("broken")), nullptr);
}

TEST_F(BetaChecklistTest, ATemplateBecomesATreeOfChaptersAndLinesWithOwners)
{
    KTBetaChecklistChapterTemplate* plan = planTemplate();
    // A bare string among the subitems is neither kind of template. It is skipped when the tree is
    // built, so three entries give two items.
    plan->getSubitems()->addObject(KTSTR("neither chapter nor line"));
    KTBetaChecklist* checklist = checklistFrom(plan);
    KTBetaChecklistChapter* root = checklist->getRootChapter();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getSubitems()->getCount(), 2) << "the foreign item is left out";
    KTBetaChecklistChapter* audio = chapterAt(root, 0);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(text(lineAt(audio, 1)->getTitle()), "Stop");
    // Each item points to what holds it: the line to its chapter, the root chapter to the
    // checklist. getCheckList therefore has to reach the checklist from a line two levels down.
    EXPECT_EQ(lineAt(audio, 1)->getOwner(), audio);
    EXPECT_EQ(lineAt(audio, 1)->getCheckList(), checklist);
    EXPECT_EQ(root->getOwner(), checklist);
    EXPECT_TRUE(root->containsSubItem(lineAt(audio, 0)));
    EXPECT_EQ(lineAt(audio, 0)->getBugReport()->getOwner(), lineAt(audio, 0));
    // A line has its bug report from the start, and the report's text is empty and not null.
    EXPECT_EQ(text(KTCast<KTString>(lineAt(audio, 0)->getBugReport()->_bugReport)), "");

    // Objects come before their keys here. The kind of each value decides what becomes of it: a
    // dictionary gives a chapter of chapters, a list a chapter of lines, and the string under
    // "Note" is left out. Three entries thus give two chapters, in the order they were put in and
    // not by name, as "Menus" comes before "Audio".
    KTDictionary* tree = KTDictionary::createWithObjectsAndKeys(
        KTDictionary::createWithObjectsAndKeys(KTList::createWithObjects(KTSTR("Open"), nullptr), KTSTR("Files"), nullptr), KTSTR("Menus"),
        KTSTR("skipped"), KTSTR("Note"), KTList::createWithObjects(KTSTR("Play"), nullptr), KTSTR("Audio"), nullptr);
    KTBetaChecklistChapterTemplate* fromTree = KTBetaChecklistChapterTemplate::createWithTitleAndDictionary(KTSTR("Plan"), tree);
    ASSERT_EQ(fromTree->getSubitems()->getCount(), 2);
    EXPECT_EQ(text(KTCast<KTBetaChecklistChapterTemplate>(fromTree->getSubitems()->getObjectAtIndex(0))->getTitle()), "Menus");
    EXPECT_EQ(text(KTCast<KTBetaChecklistChapterTemplate>(fromTree->getSubitems()->getObjectAtIndex(1))->getTitle()), "Audio");
}

TEST_F(BetaChecklistTest, ReportTitlesJoinTheFileNameAndTheState)
{
    KTBetaChecklist* checklist = checklistFrom(planTemplate());
    KTBetaChecklistLine* play = lineAt(chapterAt(checklist->getRootChapter(), 0), 0);
    // With neither a file name nor a state there is nothing to join, and the title is empty. "T1"
    // and "crash" then give "T1 / crash".
    EXPECT_EQ(text(play->getReportTitle()), "");
    checklist->setFileName(KTSTR("T1"));
    play->setState(KTBetaChecklistState::getStateForTitle(KTSTR("crash")));
    EXPECT_EQ(text(play->getReportTitle()), "T1 / crash");
    // Once a line holds merged results it stands as a heading over them, so its report title
    // changes to its own title, "Play", although file name and state are still set. A chapter's
    // report title is its own title as well.
    play->importResultsFromLine(KTBetaChecklistLine::createWithTitle(KTSTR("merged")));
    EXPECT_EQ(text(play->getReportTitle()), "Play");
    EXPECT_EQ(text(chapterAt(checklist->getRootChapter(), 0)->getReportTitle()), "Audio");
}

TEST_F(BetaChecklistTest, AWrittenChecklistReadsBackWithTheSameStates)
{
    KTBetaChecklist* checklist = checklistFrom(planTemplate());
    KTBetaChecklistChapter* audio = chapterAt(checklist->getRootChapter(), 0);
    lineAt(audio, 0)->setState(KTBetaChecklistState::getStateForTitle(KTSTR("ok")));
    lineAt(audio, 1)->setState(KTBetaChecklistState::getStateForTitle(KTSTR("crash")));
    lineAt(audio, 1)->setDescription(KTSTR("stops at once"));
    // The checklist's file name, "T1", differs from the name of the file written, "Plan.ktbc".
    // This shows below that the report title uses the name stored in the checklist.
    checklist->setFileName(KTSTR("T1"));
    KTBetaChecklistDocument* written = newDocument();
    written->setCheckList(checklist);
    ASSERT_TRUE(written->writeToFile(posixPathOf(file("Plan.ktbc"))));
    // A successful save also stores the path in the preferences.
    EXPECT_EQ(text(KTCast<KTString>(KTPreferences::getDefaultPreferences()->getObjectForKey(KTSTR("lastSavedBetaCheckList")))), file("Plan.ktbc"));
    EXPECT_NE(checklist->_systemDescription, nullptr) << "every save gathers the profile";

    // A second document reads the file, so that everything checked below comes from the archive
    // and not from objects in memory.
    KTBetaChecklistDocument* read = newDocument();
    ASSERT_TRUE(read->loadContentsOfFile(posixPathOf(file("Plan.ktbc"))));
    KTBetaChecklist* back = read->getCheckList();
    ASSERT_NE(back, nullptr);
    KTBetaChecklistChapter* readAudio = chapterAt(back->getRootChapter(), 0);
    ASSERT_NE(readAudio, nullptr);
    EXPECT_EQ(text(lineAt(readAudio, 0)->getState()->getTitle()), "ok");
    EXPECT_EQ(text(lineAt(readAudio, 1)->getState()->getTitle()), "crash");
    EXPECT_TRUE(lineAt(readAudio, 1)->getState()->needsBugReport());
    EXPECT_EQ(text(lineAt(readAudio, 1)->getDescription()), "stops at once");
    // The links to the owners must lead to the checklist just read, both from a line inside a
    // chapter and from one directly under the root. Report titles depend on them, since a line
    // gets the file name from its checklist.
    EXPECT_EQ(lineAt(chapterAt(back->getRootChapter(), 0), 0)->getCheckList(), back);
    EXPECT_EQ(lineAt(back->getRootChapter(), 1)->getCheckList(), back);
    EXPECT_EQ(text(lineAt(readAudio, 1)->getReportTitle()), "T1 / crash");
    EXPECT_EQ(lineAt(readAudio, 1)->getBugReport()->getOwner(), lineAt(readAudio, 1));
    EXPECT_TRUE(newDocument()->hasChanges()) << "a checklist never saved counts as changed";
    // A folder that does not exist makes the write answer false; it does not raise an exception.
    EXPECT_FALSE(written->writeToFile(posixPathOf(file("missing folder/Plan.ktbc")))) << "a failed write is a failure";
}

TEST_F(BetaChecklistTest, ResultsOfAnotherChecklistMergeByPosition)
{
    KTBetaChecklist* mine = checklistFrom(planTemplate());
    KTBetaChecklistChapterTemplate* bigger = planTemplate();
    // Gives their plan a third item at a position where this plan has none.
    bigger->addSubitem(KTBetaChecklistChapterTemplate::createWithTitleAndList(KTSTR("Extra"), KTList::createWithObjects(KTSTR("More"), nullptr)));
    KTBetaChecklist* theirs = checklistFrom(bigger);
    KTBetaChecklistLine* theirPlay = lineAt(chapterAt(theirs->getRootChapter(), 0), 0);
    theirPlay->setState(KTBetaChecklistState::getStateForTitle(KTSTR("crash")));

    // Their line "Quit" stands where a chapter stands in this plan: left alone.
    KTBetaChecklistChapter* swapped = checklistFrom(planTemplate())->getRootChapter();
    // Swaps the line "Quit" for a chapter with the same title, so that position 1 holds a
    // different kind of item in the two plans.
    swapped->removeSubitem(itemAt(swapped, 1));
    swapped->addSubitem(KTBetaChecklistChapter::createWithTemplate(KTBetaChecklistChapterTemplate::createWithTitleAndList(KTSTR("Quit"), nullptr)));

    // Items are paired by index. Line meets line at "Play", so their line is added below it. Index
    // 2 exists only in their plan, so the chapter "Extra" is added to this one, which makes three
    // items.
    mine->getRootChapter()->importResultsFromChapter(theirs->getRootChapter());
    KTBetaChecklistChapter* root = mine->getRootChapter();
    ASSERT_EQ(root->getSubitems()->getCount(), 3);
    KTBetaChecklistLine* play = lineAt(chapterAt(root, 0), 0);
    ASSERT_EQ(play->getSubitems()->getCount(), 1);
    // The result is their line object itself, not a copy, so later changes to that line show in
    // both checklists. Its state "crash" is what makes hasResultWithState true.
    EXPECT_EQ(play->getSubitems()->getObjectAtIndex(0), theirPlay);
    EXPECT_TRUE(play->hasResultWithState());
    EXPECT_EQ(text(chapterAt(root, 2)->getTitle()), "Extra");
    // A line that comes in with a new chapter is treated like one that was there before: it holds
    // their line as its one result.
    EXPECT_EQ(lineAt(chapterAt(root, 2), 0)->getSubitems()->getCount(), 1);

    // At index 1 a chapter meets a line. The kinds do not match, so nothing is merged and the
    // chapter stays empty, even though the titles are equal.
    swapped->importResultsFromChapter(mine->getRootChapter());
    EXPECT_NE(chapterAt(swapped, 1), nullptr);
    EXPECT_EQ(chapterAt(swapped, 1)->getSubitems()->getCount(), 0);
}

TEST_F(BetaChecklistTest, TheProposedNameComesFromTheTemplateOrTheProcessAndVersion)
{
    KTBetaChecklistChapterTemplate* plan = planTemplate();
    // The field is set directly and holds a reference of its own, so the string is retained by
    // hand.
    plan->_defaultFileName = static_cast<KTString*>(KTSTR("Plan")->retain());
    // The template's default name wins over process and version and only gets the extension.
    // Without it the two are joined by an underscore and the blanks are taken out of the version:
    // "1.0 b 2" becomes "1.0b2".
    EXPECT_EQ(utf8Of(KTBetaChecklistDocument::getProposedFileName(checklistFrom(plan), KTSTR("Player"), KTSTR("1.0 b 2"))), "Plan.ktbc");
    EXPECT_EQ(utf8Of(KTBetaChecklistDocument::getProposedFileName(checklistFrom(planTemplate()), KTSTR("Player"), KTSTR("1.0 b 2"))),
        "Player_1.0b2.ktbc");
}

TEST_F(BetaChecklistTest, ANewChecklistNeedsTheTemplateAndIsGivenItsFileAtOnce)
{
    // The first attempt comes before a template has been written. The action then ends without a
    // document and without raising an exception.
    scope->handleAction(KTAction::createWithName(KTSTR("newBetaCheckList")));
    EXPECT_EQ(scope->getDocuments()->getCount(), 0) << "no template, no checklist";

    writeTemplate(planTemplate());
    // The answer has to be queued before the action, because the new checklist asks for its file
    // while the action is being handled.
    scope.dialogs().queueSaveAnswer(file("New.ktbc"));
    scope->handleAction(KTAction::createWithName(KTSTR("newBetaCheckList")));
    ASSERT_EQ(scope->getDocuments()->getCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(file("New.ktbc")));
    auto* document = KTCast<KTBetaChecklistDocument>(scope->getDocuments()->getObjectAtIndex(0));
    EXPECT_EQ(text(document->getCheckList()->getRootChapter()->getTitle()), "Plan");
}

TEST_F(BetaChecklistTest, OnlyATemplatesSingleFileNameOpensTheTestedProductsPreferences)
{
    const std::string folder = utf8Of(scope->getPreferencesFilePath()->getDirectory()->getPosixPath());
    // The file exists but cannot be read as preferences, so trying to read it leaves an error in
    // the log. That error is the sign that the file was opened at all.
    writeFile(folder + "/Product Preferences", "not an archive");
    // Only the first case reaches the file: a plain file name that came from the template. A name
    // with a folder part is refused, a name that did not come from the template is not followed,
    // and a missing file is passed over without an error.
    const struct {
        const char* name;
        bool fromTemplate;
        bool logsError;
    } cases[] = {
        {"Product Preferences", true, true},
        {"../Product Preferences", true, false},
        {"Product Preferences", false, false},
        {"Missing Preferences", true, false},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that the error of the first is not found again in the
        // ones after it.
        LogCapture caseLog;
        KTBetaChecklistChapterTemplate* plan = planTemplate();
        KTString* name = KTString::createWithCString(c.name);
        KTBetaChecklist* checklist = checklistFrom(c.fromTemplate ? plan : planTemplate());
        if (c.fromTemplate)
            checklist->setTrustedPrefIdentMac(name);
        else
            checklist->_prefIdentMac = static_cast<KTString*>(name->retain());
        // The description is null in all four cases, even where the file was opened, so only the
        // log tells them apart.
        EXPECT_EQ(checklist->getBugReportPreferencesDescription(), nullptr) << c.name;
        EXPECT_EQ(caseLog.contains("error reading preferences file"), c.logsError) << c.name;
    }

    // A received checklist's own name is followed only where the application's template names the same file.
    KTBetaChecklistChapterTemplate* own = planTemplate();
    own->_prefIdentMac = static_cast<KTString*>(KTSTR("Product Preferences")->retain());
    // The application's template has to be in place before a checklist is loaded, since loading
    // compares the checklist's name with the template's.
    writeTemplate(own);
    // The first name ends in the right file but carries a path, so it does not equal the
    // template's and nothing is taken over: "(nil)". The second equals it and is kept.
    for (const char* name : {"../../Product Preferences", "Product Preferences"}) {
        KTBetaChecklist* received = checklistFrom(planTemplate());
        received->_prefIdentMac = static_cast<KTString*>(KTString::createWithCString(name)->retain());
        KTBetaChecklistDocument* sender = newDocument();
        sender->setCheckList(received);
        ASSERT_TRUE(sender->writeToFile(posixPathOf(file("Received.ktbc"))));
        KTBetaChecklistDocument* opened = newDocument();
        ASSERT_TRUE(opened->loadContentsOfFile(posixPathOf(file("Received.ktbc"))));
        EXPECT_EQ(text(opened->getCheckList()->getTrustedPrefIdentMac()), name[0] == '.' ? "(nil)" : name) << name;
    }
}

TEST_F(BetaChecklistTest, FilesThatHoldNoPlanLeaveTheDocumentUnopened)
{
    // Wraps the entries as an archive's object list. Each entry has an "@id" and its class under
    // "@isa"; other keys that begin with "@" refer to an object by its id.
    auto archive = [](const std::string& entries) {
        return xmlPlistOf("<dict><key>objects</key><array>" + entries + "</array></dict>");
    };
    const std::string checklist = "<dict><key>@id</key><integer>0</integer><key>@isa</key><string>KTBetaChecklist</string>"
                                  "<key>@rootChapter</key><integer>1</integer></dict>";
    // Chapter 1 has list 2 as its subitems, and the list's one element is chapter 1 again. A walk
    // down this tree that did not look for repeats would never end.
    const std::string ring = "<dict><key>@id</key><integer>1</integer><key>@isa</key><string>KTBetaChecklistChapter</string>"
                             "<key>@subitems</key><integer>2</integer></dict>"
                             "<dict><key>@id</key><integer>2</integer><key>@isa</key><string>KTList</string>"
                             "<key>count</key><integer>1</integer><key>@0</key><integer>1</integer></dict>";
    // A reason means that loading has to raise an exception with just that text. Without one,
    // loading has to answer false and raise nothing.
    const struct {
        const char* name;
        std::string contents;
        const char* reason;
    } cases[] = {
        {"empty", "", nullptr},
        {"unknown class",
            archive("<dict><key>@id</key><integer>0</integer><key>@isa</key><string>KTNoSuchPlan</string></dict>"),
            "Class KTNoSuchPlan not registered."},
        {"a chapter inside itself", archive(checklist + ring), nullptr},
        {"a number as file name",
            archive("<dict><key>@id</key><integer>0</integer><key>@isa</key><string>KTBetaChecklist</string>"
                    "<key>fileName</key><integer>3</integer></dict>"),
            nullptr},
    };
    for (const auto& c : cases) {
        writeFile(file("In.ktbc"), c.contents);
        KTBetaChecklistDocument* document = newDocument();
        // Starts as true, so that the false expected below can only come from the load itself.
        bool loaded = true;
        KTException* failure = KTCatchException([&] { loaded = document->loadContentsOfFile(posixPathOf(file("In.ktbc"))); });
        if (c.reason) {
            ASSERT_NE(failure, nullptr) << c.name;
            EXPECT_EQ(utf8Of(failure->getReason()), c.reason);
        } else {
            EXPECT_EQ(failure, nullptr) << c.name;
            EXPECT_FALSE(loaded) << c.name;
        }
        // However the loading fails, no half-read checklist stays behind in the document.
        EXPECT_EQ(document->getCheckList(), nullptr) << c.name;
    }
}

TEST_F(BetaChecklistTest, TheEnvironmentDescribesWhatIsSetAndLivesInThePreferences)
{
    KTRef<KTBetaChecklistEnvironment> record = KTRef<KTBetaChecklistEnvironment>::adopt(KTNewObject<KTBetaChecklistEnvironment>());
    record->setComputer(KTSTR("G5"));
    record->setRam(KTSTR("2 GB"));
    record->setProduct(KTSTR("Player"));
    // Only fields that have been set are listed, one to a line, with no line break at the end. The
    // product has been set too but is not part of this text.
    EXPECT_EQ(utf8Of(record->getDescription()), "Computer:G5\nRAM:2 GB");

    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    // There must be no record yet, so that the one found below is known to come from the first
    // request, which creates the record, stores it and writes the preferences file. Later requests
    // give the same object.
    ASSERT_EQ(preferences->getObjectForKey(KTSTR("environment")), nullptr);
    KTBetaChecklistEnvironment* shared = KTBetaChecklistEnvironment::getSharedEnvironment();
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(preferences->getObjectForKey(KTSTR("environment")), nullptr);
    EXPECT_TRUE(std::filesystem::exists(file("Test Preferences"))) << "written at once";
    EXPECT_EQ(KTBetaChecklistEnvironment::getSharedEnvironment(), shared);

    // Drops the record held in memory, so that the next request has to go back to the preferences.
    // Without this the damaged data would never be looked at.
    KTBetaChecklistEnvironment::_resetSharedEnvironment();
    preferences->setObjectForKey(KTData::createWithBytes("junk", 4), KTSTR("environment"));
    EXPECT_NE(KTBetaChecklistEnvironment::getSharedEnvironment(), nullptr) << "damaged data gives a new record";
}

TEST_F(BetaChecklistTest, TheEnvironmentWindowEditsTheSharedRecordAndStoresItOnClose)
{
    scope->handleAction(KTAction::createWithName(KTSTR("openBetaCheckListEnvironment")));
    KTBetaChecklistEnvironment* shared = KTBetaChecklistEnvironment::getSharedEnvironment();
    shared->setComputer(KTSTR("G5"));
    // Takes the key window, else the main window, else the first one in the list of open windows;
    // the loop stops as soon as it has one.
    KTWindow* window = scope->getKeyWindow() ? scope->getKeyWindow() : scope->getMainWindow();
    KTList* open = scope->getOpenWindows();
    for (int i = 0; !window && i < open->getCount(); i++)
        window = static_cast<KTWindow*>(open->getObjectAtIndex(i));
    ASSERT_NE(window, nullptr);
    auto* controller = KTCast<KTBetaChecklistEnvironmentController>(window->getWindowController());
    ASSERT_NE(controller, nullptr);
    // The window edits the shared record itself and no copy of it, so the value set above is
    // already in what it shows.
    EXPECT_EQ(controller->getDisplayGroup()->getSelectedObject(), shared);
    // Closing is what stores the record. The reset that follows makes sure that "G5" is read from
    // the preferences and not from the object still in memory.
    controller->closeWindow();

    KTBetaChecklistEnvironment::_resetSharedEnvironment();
    EXPECT_EQ(utf8Of(KTBetaChecklistEnvironment::getSharedEnvironment()->getComputer()), "G5");
}

namespace {

// A checklist document of the "Plan" template with its window.
class BetaChecklistWindowTest : public BetaChecklistTest {
protected:
    void SetUp() override
    {
        // The document gets its checklist before its window controllers are made, as the outline
        // is filled from it. The document is assigned first because TearDown runs even when an
        // assertion here fails, and it needs the pointer.
        document = newDocument();
        checklist = checklistFrom(planTemplate());
        document->setCheckList(checklist);
        document->makeWindowControllers();
        ASSERT_EQ(document->getWindowControllers()->getCount(), 1);
        controller = KTCast<KTBetaChecklistController>(document->getWindowControllers()->getObjectAtIndex(0));
        ASSERT_NE(controller, nullptr);
        outline = controller->getOutlineView();
        ASSERT_NE(outline, nullptr);
        audio = chapterAt(checklist->getRootChapter(), 0);
        play = lineAt(audio, 0);
        quit = lineAt(checklist->getRootChapter(), 1);
    }
    void TearDown() override { document->close(); }
    KTTableColumn* column(const char* identifier) { return outline->getTableColumnWithIdentifer(KTString::createWithCString(identifier)); }
    // Asks the controller directly, in its role as the outline view's data source, so the item
    // needs no visible row.
    KTObject* value(KTObject* item, const char* identifier) { return controller->getValueForOutlineViewItem(outline, item, column(identifier)); }
    void setAutoSave(bool flag) { KTPreferences::getDefaultPreferences()->setObjectForKey(KTNumber::createWithBoolValue(flag), KTSTR("autoSaveBugReport")); }

    // None of these pointers holds a reference. The document is autoreleased, and the others
    // belong to it or to its window.
    KTBetaChecklistDocument* document = nullptr;
    KTBetaChecklist* checklist = nullptr;
    KTBetaChecklistController* controller = nullptr;
    KTOutlineView* outline = nullptr;
    KTBetaChecklistChapter* audio = nullptr;
    KTBetaChecklistLine* play = nullptr;
    KTBetaChecklistLine* quit = nullptr;
};

} // namespace

TEST_F(BetaChecklistWindowTest, TheWindowShowsThePlanWithAStateColumnOfComboBoxes)
{
    ASSERT_NE(controller->getWindow(), nullptr);
    EXPECT_NE(KTCast<KTScrollView>(outline->getSuperview() ? outline->getSuperview()->getSuperview() : nullptr), nullptr)
        << "a long plan scrolls";
    ASSERT_EQ(outline->getNumberOfColumns(), 2);
    EXPECT_EQ(text(KTCast<KTString>(outline->getTableColumnAtIndex(0)->getIdentifier())), "name");
    KTTableColumn* state = outline->getTableColumnAtIndex(1);
    EXPECT_EQ(text(state->getTitle()), "State");
    EXPECT_EQ(text(KTCast<KTString>(state->getIdentifier())), "state");
    EXPECT_EQ(state->getMinWidth(), 80);
    EXPECT_TRUE(state->isEditable());
    EXPECT_TRUE(state->dataPrototypeTracksMouseDown());
    EXPECT_NE(KTCast<KTComboBoxDataField>(state->getDataPrototype()), nullptr);
    EXPECT_EQ(outline->getOutlineViewDataSource(), controller);
    EXPECT_EQ(outline->getTableViewDelegate(), controller);

    // The top level is the root chapter's subitems; lines are leaves even with merged results.
    play->importResultsFromLine(KTBetaChecklistLine::createWithTitle(KTSTR("merged")));
    // Only the two top items show at first, "Audio" and "Quit"; the root chapter itself has no
    // row. Expanding "Audio" puts "Play" and "Stop" between them, which makes four rows and moves
    // "Quit" from row 1 to row 3.
    outline->reload();
    ASSERT_EQ(outline->getVisibleItems()->getCount(), 2);
    EXPECT_EQ(outline->getItemForRow(0), audio);
    EXPECT_EQ(outline->getItemForRow(1), quit);
    outline->expandItem(audio);
    ASSERT_EQ(outline->getVisibleItems()->getCount(), 4);
    EXPECT_EQ(outline->getItemForRow(1), play);
    EXPECT_FALSE(outline->isItemExpandable(play));
    // "Play" now holds a merged line, yet the outline is given no children for it. The answer is
    // null and not an empty list.
    EXPECT_EQ(controller->getSubitemsForOutlineViewItem(outline, play), nullptr);

    play->setState(KTBetaChecklistState::getStateForTitle(KTSTR("ok")));
    // An item with nothing to show in the state column, be it a chapter or a line without a state,
    // gives an empty string. A null value would appear as "(nil)" and fail.
    const struct {
        KTObject* item;
        const char* name;
        const char* state;
    } rows[] = {{audio, "Audio", ""}, {play, "Play", "ok"}, {quit, "Quit", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text(KTCast<KTString>(value(row.item, "name"))), row.name);
        EXPECT_EQ(text(KTCast<KTString>(value(row.item, "state"))), row.state);
    }
}

TEST_F(BetaChecklistWindowTest, OnlyALinesStateIsEditedAndTheComboBoxStoresTheSharedState)
{
    // "Play" has a row only while its chapter is open, so this comes before the rows are looked
    // up.
    outline->expandItem(audio);
    const int audioRow = outline->getRowForItem(audio);
    const int playRow = outline->getRowForItem(play);
    const struct {
        int row;
        const char* column;
        bool editable;
    } cells[] = {{playRow, "state", true}, {audioRow, "state", false}, {playRow, "name", false}, {audioRow, "name", false}};
    // Editing and tracking the mouse have to agree for every cell, otherwise the combo box could
    // open on a cell that cannot be changed.
    for (const auto& cell : cells) {
        SCOPED_TRACE(std::to_string(cell.row) + " " + cell.column);
        EXPECT_EQ(controller->tableViewWillEditCell(outline, cell.row, column(cell.column)), cell.editable);
        EXPECT_EQ(controller->tableViewWillTrackCell(outline, cell.row, column(cell.column)), cell.editable);
    }

    // One field is used for both rows on purpose: a column draws its cells with a shared
    // prototype. The arrows must be switched off for a chapter as well as on for a line, or they
    // would stay from the row drawn before.
    KTRef<KTComboBoxDataField> combo = KTRef<KTComboBoxDataField>::adopt(KTNewObject<KTComboBoxDataField>());
    controller->tableViewWillDrawCell(outline, playRow, column("state"), combo.get());
    EXPECT_TRUE(combo->drawsArrows());
    EXPECT_TRUE(combo->getItemTitles()->isEqualTo(KTBetaChecklistState::getAllTitles()));
    controller->tableViewWillDrawCell(outline, audioRow, column("state"), combo.get());
    EXPECT_FALSE(combo->drawsArrows());

    // The column delivers a title, and the controller turns it into the state object. The pointers
    // are compared, since each title has one shared state.
    controller->setValueForOutlineViewItem(outline, KTSTR("crash"), play, column("state"));
    EXPECT_EQ(play->getState(), KTBetaChecklistState::getStateForTitle(KTSTR("crash")));
    EXPECT_EQ(text(KTCast<KTString>(outline->getValueAtRowAndColumn(playRow, 1))), "crash");
    // A name, or the state of a chapter, cannot be set this way; both calls are ignored and raise
    // nothing.
    controller->setValueForOutlineViewItem(outline, KTSTR("Renamed"), play, column("name"));
    controller->setValueForOutlineViewItem(outline, KTSTR("crash"), audio, column("state"));
    EXPECT_EQ(text(play->getTitle()), "Play");
    // An unknown title does not leave the old state in place: "crash" is replaced by null, which
    // the column shows as an empty string.
    controller->setValueForOutlineViewItem(outline, KTSTR("no such state"), play, column("state"));
    EXPECT_EQ(play->getState(), nullptr);
    EXPECT_EQ(text(KTCast<KTString>(value(play, "state"))), "");
}

TEST_F(BetaChecklistWindowTest, SelectingALineFillsTheDetailAndAChapterEmptiesIt)
{
    KTDisplayGroup* group = controller->getDisplayGroup();
    EXPECT_EQ(group->getDelegateObject(), controller);
    EXPECT_EQ(group->getObject(), nullptr);
    // The detail module brings its own display group, separate from the controller's, so the
    // selection has to be passed from one to the other.
    auto* detail = KTCast<KTDisplayGroup>(controller->getModuleView()->getLoadedDisplayGroup());
    ASSERT_NE(detail, nullptr) << "the detail module loads with the window";
    EXPECT_EQ(detail->getDelegateObject(), controller);

    outline->expandItem(audio);
    outline->setSelectedItem(play);
    // The test sends the action that follows a change of selection itself. The controller then
    // looks up the selected item and hands a line to its group, while a chapter leaves the group
    // without an object.
    controller->handleAction(KTAction::createWithName(KTSTR("selectionDidChange")));
    EXPECT_EQ(group->getObject(), play);
    EXPECT_EQ(group->getSelectedObject(), play);
    EXPECT_EQ(detail->getSelectedObject(), play) << "the module shows the selected line";

    outline->setSelectedItem(audio);
    controller->handleAction(KTAction::createWithName(KTSTR("selectionDidChange")));
    EXPECT_EQ(group->getObject(), nullptr);
    EXPECT_EQ(group->getSelectedObject(), nullptr);

    // The detail may annotate a line but never rename it.
    EXPECT_FALSE(controller->isDisplayGroupAllowedToEditValueOfObjectForKey(group, play, KTSTR("title")));
    EXPECT_TRUE(controller->isDisplayGroupAllowedToEditValueOfObjectForKey(group, play, KTSTR("description")));
}

TEST_F(BetaChecklistWindowTest, SavingFollowsChangesAndTheAutoSavePreferenceWhenTheWindowLosesKey)
{
    EXPECT_TRUE(controller->validateActionName(KTSTR("KTSaveDocument"))) << "never saved counts as changed";
    EXPECT_TRUE(controller->validateActionName(KTSTR("KTSaveDocumentAs")));

    // The document has changes at this point, so only the preference keeps the file from being
    // written.
    setAutoSave(false);
    controller->windowWillResignKey();
    EXPECT_FALSE(std::filesystem::exists(file("Auto.ktbc")));

    setAutoSave(true);
    // The document has no file yet, so the automatic save has to ask for one, and the answer must
    // be waiting before the window loses key.
    scope.dialogs().queueSaveAnswer(file("Auto.ktbc"));
    controller->windowWillResignKey();
    ASSERT_TRUE(std::filesystem::exists(file("Auto.ktbc")));
    EXPECT_FALSE(document->hasChanges());
    EXPECT_FALSE(controller->validateActionName(KTSTR("KTSaveDocument")));

    // Without changes nothing is written again.
    std::filesystem::remove(file("Auto.ktbc"));
    controller->windowWillResignKey();
    EXPECT_FALSE(std::filesystem::exists(file("Auto.ktbc")));

    // Only one answer was queued and it has been used, so this save goes to the path the document
    // already knows. It also writes without changes, though the menu item would be disabled.
    controller->handleAction(KTAction::createWithName(KTSTR("KTSaveDocument")));
    EXPECT_TRUE(std::filesystem::exists(file("Auto.ktbc"))) << "an explicit save writes";
}

TEST_F(BetaChecklistTest, AChecklistDefinitionWithoutItsOutletsRaisesTheAssertionNamingThem)
{
    const std::string shipped = readFile(std::string(KT_SHIPPED_RESOURCES_DIR) + "/KTBetaChecklistController.ktui");
    const std::string detail = readFile(std::string(KT_SHIPPED_RESOURCES_DIR) + "/KTBetaChecklistLineDetail.ktui");
    // This must match the shipped definition character for character, as it is searched for and
    // replaced. The assertion below comes first because replacing at a position that was not found
    // would throw.
    const std::string connections = "\"@id\" = 2; \"@isa\" = KTList; count = 5; \"@0\" = 5; \"@1\" = 8; \"@2\" = 9; \"@3\" = 10; \"@4\" = 18;";
    ASSERT_NE(shipped.find(connections), std::string::npos);
    // Each case leaves out one or two ids and closes up the numbering, with count set to match, so
    // the list itself stays readable. The second case lacks both 8 and 9 and names _outlineView,
    // which shows that this outlet is checked before _displayGroup.
    const struct {
        const char* connections; // window 5, displayGroup 8, outlineView 9, moduleView 10, association 18
        const char* member;
    } cases[] = {
        {"\"@id\" = 2; \"@isa\" = KTList; count = 4; \"@0\" = 5; \"@1\" = 8; \"@2\" = 10; \"@3\" = 18;", "_outlineView"},
        {"\"@id\" = 2; \"@isa\" = KTList; count = 3; \"@0\" = 5; \"@1\" = 10; \"@2\" = 18;", "_outlineView"},
        {"\"@id\" = 2; \"@isa\" = KTList; count = 4; \"@0\" = 5; \"@1\" = 9; \"@2\" = 10; \"@3\" = 18;", "_displayGroup"},
        {"\"@id\" = 2; \"@isa\" = KTList; count = 4; \"@0\" = 5; \"@1\" = 8; \"@2\" = 9; \"@3\" = 18;", "_moduleView"},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        // Each case gets its own folder, holding the altered definition and the unchanged detail
        // definition that goes with it.
        const std::string definitions = file("Definitions" + std::to_string(folder++));
        std::string contents = shipped;
        contents.replace(contents.find(connections), connections.size(), c.connections);
        writeFile(definitions + "/KTBetaChecklistController.ktui", contents);
        writeFile(definitions + "/KTBetaChecklistLineDetail.ktui", detail);
        // Only the scratch folder is searched, so that the shipped file stays out.
        KTUIDLoader::getSearchPaths()->removeLastObject();
        // The new folder takes the last place in the search paths, so the next pass removes
        // exactly this one and definitions of earlier cases are not found again.
        KTUIDLoader::addSearchPath(posixPathOf(definitions));
        KTRef<KTBetaChecklistController> controller = KTRef<KTBetaChecklistController>::adopt(KTNewObject<KTBetaChecklistController>());
        KTException* failure = KTCatchException([&] { controller->makeWindow(); });
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(utf8Of(failure->getName()), "KTAssertionException");
        // The colon before and the full stop after the name make sure that the whole member name
        // is matched and not part of a longer one.
        EXPECT_NE(utf8Of(failure->getReason()).find(std::string(": ") + c.member + "."), std::string::npos) << utf8Of(failure->getReason());
        controller->close();
    }
}
