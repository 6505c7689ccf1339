// The sheets of the instrument panel on the panel the stand-alone instrument
// opens: the set-up sheet's bank list, colours, display mode and parameter
// rows, the agreement sheet between adding and registering a bank, and the
// about sheet. Dialogs and alerts are scripted on the headless loop.
#include "PanelTestSupport.h"

#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Bindings/KTTableViewAssoc.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "Orvo/Application/OVPreferences.h"
#include "Orvo/Editor/OVAppearance.h"
#include "Orvo/Panel/OVAgreementController.h"
#include "Orvo/Panel/OVCentFormatter.h"
#include "Orvo/Panel/OVDecibelFormatter.h"
#include "Orvo/Panel/OVInfoPanelController.h"
#include "Orvo/Panel/OVScaledFormatter.h"
#include "Orvo/Panel/OVSetupController.h"
#include "Orvo/Programs/OVParameterMapping.h"
#include "Orvo/Soundbanks/OVSoundbank.h"
#include "Platform/Events/PlatformFileDialogs.h"
#include "Platform/Events/PlatformLauncher.h"
#include "Platform/Events/PlatformEventLoop.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Depth-first search in which a view is tested before its subviews, so of two controls with the
// same action the one met first in subview order is returned. Null means that no control in the
// tree sends the action, and the tests assert on that before they use the result.
KTControl* sheetsControlWithAction(KTView* view, const char* action)
{
    // A control may have no action name, so the name is tested before it is compared. A control
    // that does not match is still searched, as its subviews may hold the one wanted, for example
    // the cells of a matrix.
    if (auto* control = KTCast<KTControl>(view))
        if (control->getActionName() && control->getActionName()->isEqualToCString(action))
            return control;
    // A null view or a null subview list ends the loop before its first round, so a leaf falls
    // through to the null at the end.
    KTList* subviews = view ? view->getSubviews() : nullptr;
    for (int i = 0; subviews && i < subviews->getCount(); ++i)
        if (KTControl* found = sheetsControlWithAction(static_cast<KTView*>(subviews->getObjectAtIndex(i)), action))
            return found;
    return nullptr;
}

// A matrix cell is found by its place among the subviews. The index is not checked here, so it
// must stay below the eight cells that the definitions test asserts for each parameter matrix.
KTControl* sheetsCell(KTControlMatrix* matrix, int index) { return KTCast<KTControl>(matrix->getSubviews()->getObjectAtIndex(index)); }

// Fixture for the sheets: it writes small bank files and sends actions without a mouse. It also
// reads the same bank list from several places, the application's registry, the stored preferences
// and any list handed to titlesOf, so that a test can tell a change that was only shown from one
// that was also stored.
class SheetsTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Taken before the skip check because GoogleTest runs TearDown for a skipped test too.
        // With acceptedBefore still at 0, TearDown would empty the whole list of accepted banks,
        // including those accepted before this test.
        acceptedBefore = OVSoundbank::getAcceptedSoundbanks()->getCount();
        if (IsSkipped())
            return;
        // The launcher is shared by the whole process, and the tests compare exact counts, such as
        // two opened addresses in the about test. What earlier steps recorded has to go first.
        Platform::RecordingLauncher::shared().reset();
        eventLoop->headless()->clearShownAlerts();
    }
    void TearDown() override
    {
        // The accepted banks are kept for the program: those this test
        // accepted go with it.
        KTList* accepted = OVSoundbank::getAcceptedSoundbanks();
        // Cuts the list back from its end, which works as long as a test only appends to it. With
        // 2 banks accepted before and 3 now, one is removed. This runs before the base class takes
        // the panel down.
        while (accepted->getCount() > acceptedBefore)
            accepted->removeLastObject();
        PanelTest::TearDown();
    }
    // A bank file with the identifier; an agreement text and a colour when given.
    std::string bank(const std::string& name, const std::string& identifier, const std::string& agreement = "",
        const std::string& colour = "")
    {
        // The title is the file name, so a test can expect "plain.zephra" both as a bank's title
        // and as the end of its path. The identifier is what marks two banks as duplicates,
        // whatever their files are called.
        std::vector<std::pair<std::string, std::string>> info = {{"identifier", identifier}, {"title", name}};
        // Without a colour the entry is left out altogether, not written as an empty string.
        if (!colour.empty())
            info.push_back({"color", colour});
        // The phrase member holds only the four letters RIFF and is no playable sound. That is
        // enough here, since the tests list, move and delete these banks but never play them.
        std::map<std::string, std::string> members = {{"/Info.plist", infoPropertyList(info)}, {"/Phrases/a.wav", "RIFF"}};
        if (!agreement.empty())
            members["/agreement.txt"] = agreement;
        // A failed write is reported but does not end the test, and the path is returned all the
        // same. Two calls with the same name in one test write to the same path.
        const std::string file = path(name);
        EXPECT_TRUE(writeBankFile(file, members));
        return file;
    }
    KTRootView* rootView() { return panel->getWindow()->getRootView(); }
    int acceptedBefore = 0;
    // The notifications posted for when the application is idle.
    void deliverIdleNotifications() { KTNotificationCenter::getDefaultCenter()->applicationDidBecomeIdle(); }
    // Gives null when the sheet then shown is not the set-up sheet, for example because another
    // sheet was already up and setup did nothing. The controller returned is the one
    // getSetupController gives, so a test may hold either.
    OVSetupController* openSetup()
    {
        controller->setup(nullptr);
        return KTCast<OVSetupController>(rootView()->getSheetController());
    }
    // Hands the named action straight to the responder. Actions that read a value from a control,
    // such as the colour or a key zone, need that control as the sender; those that work on the
    // selection or on the sheet itself go without one.
    void act(KTResponder* responder, const char* name, KTControl* sender = nullptr)
    {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        if (sender)
            action->setSendingControl(sender);
        responder->handleAction(action);
    }
    // The titles in the order of the application's list. Tests compare the whole vector, which
    // checks the order and the number of banks as well as their names.
    std::vector<std::string> registry()
    {
        std::vector<std::string> titles;
        KTList* banks = application->getSoundbanks();
        for (int i = 0; i < banks->getCount(); ++i)
            titles.push_back(textOf(static_cast<OVSoundbank*>(banks->getObjectAtIndex(i))->getTitle()));
        return titles;
    }
    // Takes a null list as an empty one, so an expected title missing from the result shows up as
    // a failed comparison and not as a crash.
    std::vector<std::string> titlesOf(KTList* banks)
    {
        std::vector<std::string> titles;
        for (int i = 0; banks && i < banks->getCount(); ++i)
            titles.push_back(textOf(static_cast<OVSoundbank*>(banks->getObjectAtIndex(i))->getTitle()));
        return titles;
    }
    // The stored form is a list of dictionaries, each with the bank's file under "path". When
    // nothing was stored, or the value is not a list, the result is empty.
    std::vector<std::string> storedPaths()
    {
        std::vector<std::string> paths;
        KTList* stored = KTCast<KTList>(preferences()->getObjectForKey(KTSTR("registeredSoundbanks")));
        for (int i = 0; stored && i < stored->getCount(); ++i)
            paths.push_back(textOf(KTCast<KTString>(static_cast<KTDictionary*>(stored->getObjectAtIndex(i))->getObjectForKey(KTSTR("path")))));
        return paths;
    }
    // Title and text are joined by a bar, so an alert without a title starts with it, as in "|The
    // soundbank '...' is not loadable !".
    std::vector<std::string> alertTexts()
    {
        std::vector<std::string> texts;
        for (const auto& alert : alerts())
            texts.push_back(alert.title + "|" + alert.text);
        return texts;
    }
    // The titles are in item order, so a position in the result can be passed to setSelectedIndex:
    // in {"green", "red"} the red item is 1.
    std::vector<std::string> popUpTitles(KTPopUpButton* popUp)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < popUp->getItemCount(); ++i)
            titles.push_back(textOf(popUp->getItemTitleAtIndex(i)));
        return titles;
    }
};

//==============================================================================
// The shipped definitions

TEST_F(SheetsTest, TheSheetDefinitionsProvideTheOutletsTagsAndActions)
{
    OVSetupController* setup = controller->getSetupController();
    ASSERT_NE(setup->getView(), nullptr);
    // One matrix each for the values, targets and key zones of the eight parameter rows. Tag and
    // position must agree: the test of the rows sends an action from cell 4 and expects parameter
    // mapping 4 to change.
    for (KTControlMatrix* matrix : {setup->getValueMatrix(), setup->getTargetMatrix(), setup->getKeyZoneMatrix()}) {
        ASSERT_NE(matrix, nullptr);
        ASSERT_EQ(matrix->getSubviews()->getCount(), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(sheetsCell(matrix, i)->getTag(), i);
    }
    // One cell of each matrix is sampled, at a different position each time, so this does not
    // check the action of every cell.
    EXPECT_EQ(textOf(sheetsCell(setup->getValueMatrix(), 0)->getActionName()), "OVTakeParameterValueAction");
    EXPECT_EQ(textOf(sheetsCell(setup->getTargetMatrix(), 7)->getActionName()), "OVTakeParameterTargetAction");
    EXPECT_EQ(textOf(sheetsCell(setup->getKeyZoneMatrix(), 3)->getActionName()), "OVTakeParameterKeyZoneAction");
    EXPECT_NE(setup->getAutosyncTempoButton(), nullptr);
    EXPECT_NE(setup->getColorPopUpButton(), nullptr);
    EXPECT_NE(setup->getDisplayModePopUpButton(), nullptr);
    EXPECT_NE(setup->getSoundBanks(), nullptr);
    EXPECT_NE(setup->getSoundBanksTableView(), nullptr);
    // The definitions tie controls to actions by name, which no compiler checks. A name changed on
    // one side only would leave a button that does nothing, and this loop reports which one.
    for (const char* action : {"performAddSoundbanks", "performDeleteSoundbanks", "performSortSoundbanks", "performReassignSoundbanks",
             "OVTakeColor", "OVTakeDisplayModeAction", "OVTakeAutosyncTempoAction", "closeSheet"})
        EXPECT_NE(sheetsControlWithAction(setup->getView(), action), nullptr) << action;

    OVAgreementController* agreement = controller->getAgreementPanel();
    ASSERT_NE(agreement->getView(), nullptr);
    ASSERT_NE(agreement->getTextView(), nullptr);
    EXPECT_FALSE(agreement->getTextView()->isEditable());
    for (const char* action : {"accept", "acceptNot"})
        EXPECT_NE(sheetsControlWithAction(agreement->getView(), action), nullptr) << action;

    // adopt takes over the reference that KTNewObject returns, while retain, used for the export
    // controller below, adds one of its own. Mixing them up would leak the controller or release
    // it too early.
    KTRef<OVInfoPanelController> info = KTRef<OVInfoPanelController>::adopt(KTNewObject<OVInfoPanelController>());
    ASSERT_NE(info->getView(), nullptr);
    EXPECT_NE(info->getLabel(), nullptr);
    for (const char* action : {"closeSheet", "openDunmarrowWebSite", "openBrevantWebSite"})
        EXPECT_NE(sheetsControlWithAction(info->getView(), action), nullptr) << action;

    KTRef<KTViewController> progress = KTRef<KTViewController>::retain(KTViewController::createViewControllerWithName(KTSTR("Export")));
    EXPECT_NE(sheetsControlWithAction(progress->getView(), "cancelExport"), nullptr);
    EXPECT_NE(progress->getNamedObjects()->getObjectForKey(KTSTR("CancelButton")), nullptr);
}

TEST_F(SheetsTest, AnAgreementDefinitionWithoutItsTextViewIsAProgrammingError)
{
    // The altered definition goes into the test's own folder, so the shipped resources stay as
    // they are.
    const std::string folder = path("definitions");
    std::filesystem::create_directories(folder);
    std::ifstream shipped(std::string(ZEPHRA_RESOURCES_DIR) + "/OVAgreement.ktui");
    std::string definition((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    // The text edited below is found by its exact wording. Should the shipped definition change,
    // the test stops here and does not go on with a copy from which nothing was removed.
    const size_t connection = definition.find("propertyName = textView;");
    ASSERT_NE(connection, std::string::npos);
    // The connections list without the text view's connection, its only entry.
    const std::string list = "\"@id\" = 2; \"@isa\" = KTList; count = 1;";
    // The header must match letter for letter, including its id of 2 and its count of 1. A second
    // connection added to the shipped definition would change the count and end the test here.
    const size_t connections = definition.find(list);
    ASSERT_NE(connections, std::string::npos);
    // Everything from the header up to the first closing brace is replaced, and the brace itself
    // stays. The new header says count = 0, so that the loader expects no entry.
    const size_t end = definition.find('}', connections);
    definition.replace(connections, end - connections, "\"@id\" = 2; \"@isa\" = KTList; count = 0; ");
    std::ofstream(folder + "/OVAgreement.ktui") << definition;
    // The folder searched last wins.
    KTUIDLoader::addSearchPath(posixFilePath(folder));
    KTList* searchPaths = KTUIDLoader::getSearchPaths();
    KTRef<OVAgreementController> agreement = KTRef<OVAgreementController>::adopt(KTNewObject<OVAgreementController>());
    // The exception is caught and handed back as a value, null when makeView raised none, so the
    // cleanup on the next line runs in either case.
    KTException* failure = KTCatchException([&] { agreement->makeView(); });
    // The search paths are shared by the process. The folder is taken out before the first
    // assertion on the result, because a failing ASSERT leaves the function at once and later
    // tests would then load the broken definition.
    searchPaths->removeObjectAtIndex(searchPaths->getCount() - 1);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(textOf(failure->getName()), "KTAssertionException");
    // The reason has to name the missing outlet; any other assertion raised while the view is made
    // would not pass.
    EXPECT_NE(textOf(failure->getReason()).find("_textView"), std::string::npos) << textOf(failure->getReason());
}

//==============================================================================
// Banks

TEST_F(SheetsTest, AddingRegistersPlainBanksQueuesAgreementBanksAndSelectsTheAdded)
{
    // Two banks that differ in one respect: only the second carries an agreement text, and that
    // alone sends it another way through the adding.
    const std::string plain = bank("plain.zephra", "org.test.plain");
    const std::string licensed = bank("licensed.zephra", "org.test.licensed", "You agree.");
    OVSetupController* setup = openSetup();
    ASSERT_NE(setup, nullptr);
    // The answer has to be queued before the action, since the dialog opens and is answered inside
    // act. Both files come back from a single dialog, as with a multiple selection.
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({plain, licensed});
    act(setup, "performAddSoundbanks");
    ASSERT_EQ(Platform::HeadlessFileDialogs::shared().getOpenRecords().size(), 1u);
    EXPECT_TRUE(Platform::HeadlessFileDialogs::shared().getOpenRecords()[0].hasFilter);

    // Only the plain bank is registered and stored. The licensed one is in neither list until its
    // text has been accepted.
    EXPECT_EQ(registry(), std::vector<std::string>{"plain.zephra"});
    EXPECT_EQ(storedPaths(), std::vector<std::string>{plain});
    // The registry and the preferences are already changed when the action returns, but the
    // browser hears of it through a notification held back until the application is idle. The
    // browser's list is therefore read only after this call.
    deliverIdleNotifications();
    EXPECT_EQ(titlesOf(controller->getSoundbanksOfBrowser()), std::vector<std::string>{"plain.zephra"})
        << "the panel heard the configuration change";
    OVAgreementController* agreement = controller->getAgreementPanel();
    EXPECT_EQ(titlesOf(agreement->getSoundbanksToAgree()), std::vector<std::string>{"licensed.zephra"});
    EXPECT_EQ(rootView()->getSheetController(), agreement) << "the agreement sheet took the set-up sheet's place";
    // The set-up controller outlives its sheet, so its selection can be read although the
    // agreement sheet is now the one shown.
    EXPECT_EQ(titlesOf(setup->getSoundBanks()->getSelectedObjects()), std::vector<std::string>{"plain.zephra"});
    // The list of added banks ends up empty although one bank still waits; the waiting one is held
    // by the agreement controller.
    EXPECT_EQ(application->getAddedSoundbanks()->getCount(), 0);
}

// The sheet's table shows the registered banks, a row each with the bank's
// identifier and file, and its selection is the bank the buttons act on.
TEST_F(SheetsTest, TheBankTableShowsEveryRegisteredBankAndSelectsThroughItsRows)
{
    const std::string first = bank("first.zephra", "org.test.first");
    const std::string second = bank("second.zephra", "org.test.second");
    // These two are registered before the sheet is opened, so the table has to pick up banks it
    // did not see being added. The third, below, covers a bank added while the sheet is up.
    controller->getSetupController()->addSoundbanks(KTList::createWithObjects(posixFilePath(first), posixFilePath(second), nullptr));
    OVSetupController* setup = openSetup();
    ASSERT_NE(setup, nullptr);
    KTTableView* table = setup->getSoundBanksTableView();
    auto* source = KTCast<KTTableViewAssoc>(table->getTableViewDataSource());
    ASSERT_NE(source, nullptr) << "the table is bound to the bank list";
    ASSERT_EQ(table->getNumberOfRows(), 2);
    // Reads a cell's value through the table's own data source, so the bindings of the columns are
    // tested along with the list. Column 0 is bound to the identifier and column 1 to the file
    // path.
    auto cell = [&](int row, int column) {
        return textOf(KTCast<KTString>(source->getValueForTableViewRow(table, row, table->getTableColumnAtIndex(column))));
    };
    EXPECT_EQ(cell(0, 0), "org.test.first");
    EXPECT_EQ(cell(1, 0), "org.test.second");
    EXPECT_EQ(cell(0, 1), first);
    EXPECT_EQ(cell(1, 1), second);
    // A click on the row selects it and sends the table's action.
    table->selectRow(1);
    table->sendActionWithClickCount(1);
    // The selection is read twice, from the display group and from the controller, since the
    // buttons act on what the controller reports.
    EXPECT_EQ(titlesOf(setup->getSoundBanks()->getSelectedObjects()), std::vector<std::string>{"second.zephra"});
    EXPECT_EQ(textOf(setup->getSelectedSoundbank()->getTitle()), "second.zephra");
    // A bank added while the sheet is open shows as a row at once.
    const std::string third = bank("third.zephra", "org.test.third");
    setup->addSoundbanks(KTList::createWithObjects(posixFilePath(third), nullptr));
    EXPECT_EQ(table->getNumberOfRows(), 3);
    EXPECT_EQ(cell(2, 0), "org.test.third");
}

TEST_F(SheetsTest, TheOpenPanelRefusesRegisteredBanksWhileItRuns)
{
    const std::string plain = bank("plain.zephra", "org.test.plain");
    OVSetupController* setup = openSetup();
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({plain});
    act(setup, "performAddSoundbanks");
    // Starts as true so that the test also fails when the callback below is never run.
    bool shownDuringDialog = true;
    Platform::HeadlessFileDialogs::shared().queueCancel();
    // The question is put from inside the running dialog, the only time at which a registered bank
    // is refused. The same call after the dialog, three lines on, answers true.
    Platform::HeadlessFileDialogs::shared().setDuringDialog([&] { shownDuringDialog = application->validateOpenPanelPosixPath(::text(plain)); });
    act(setup, "performAddSoundbanks");
    EXPECT_FALSE(shownDuringDialog);
    EXPECT_TRUE(application->validateOpenPanelPosixPath(::text(plain)));
    EXPECT_EQ(registry(), std::vector<std::string>{"plain.zephra"}) << "a cancelled dialog changes nothing";
}

TEST_F(SheetsTest, DuplicateUnloadableAndForeignFilesAreRefused)
{
    // Both banks share one identifier but differ in file and title, so the refusal of the second
    // can only come from the identifier.
    const std::string first = bank("first.zephra", "org.test.same");
    const std::string second = bank("second.zephra", "org.test.same");
    const std::string broken = path("broken.zephra");
    // This file has the extension of a bank but is no archive, so it gets past the check of the
    // name and fails on loading.
    std::ofstream(broken) << "not an archive";
    const std::string foreign = path("notes.txt");
    std::ofstream(foreign) << "text";
    OVSetupController* setup = controller->getSetupController();
    setup->addSoundbanks(KTList::createWithObjects(posixFilePath(first), nullptr));
    eventLoop->headless()->clearShownAlerts();

    // Three files go in and two alerts come out, in the order of the files. The text file is left
    // out without a message, as its extension is not that of a bank.
    setup->addSoundbanks(KTList::createWithObjects(posixFilePath(second), posixFilePath(broken), posixFilePath(foreign), nullptr));
    EXPECT_EQ(registry(), std::vector<std::string>{"first.zephra"});
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{"|The soundbank '" + second + "' is already registered !",
                                "|The soundbank '" + broken + "' is not loadable !"}));
}

TEST_F(SheetsTest, DeletingAsksAndOnlyDeleteRemovesTheBanks)
{
    OVSetupController* setup = controller->getSetupController();
    setup->addSoundbanks(KTList::createWithObjects(posixFilePath(bank("a.zephra", "org.test.a")),
        posixFilePath(bank("b.zephra", "org.test.b")), nullptr));
    KTDisplayGroup* group = setup->getSoundBanks();
    // Only the first of the two banks is selected, so a confirmed delete must take a.zephra and
    // leave b.zephra.
    group->setSelectedObject(application->getSoundbanks()->getObjectAtIndex(0));
    ASSERT_TRUE(setup->validateActionName(KTSTR("performDeleteSoundbanks")));
    eventLoop->headless()->clearShownAlerts();

    // "Cancel", and Escape or the close box, keep them: the dismissal used to
    // answer the second button, "Delete".
    const std::vector<std::string> both = {path("a.zephra"), path("b.zephra")};
    // Two answers that must both keep the banks: the button named Cancel, and closing the alert
    // without pressing a button.
    for (int answer : {int(Platform::AlertDefaultButton), int(Platform::AlertDismissed)}) {
        SCOPED_TRACE(answer);
        // Cleared in each round, so that the count of one alert below belongs to this answer
        // alone.
        eventLoop->headless()->clearShownAlerts();
        eventLoop->headless()->queueAlertAnswer(answer);
        act(setup, "performDeleteSoundbanks");
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0].text, "Do you want really delete the selected soundbanks ?");
        // The labels sit the other way round from what the field names suggest: "Cancel" is the
        // default button and "Delete" is in the place of the cancel button.
        EXPECT_EQ(alerts()[0].defaultButton, "Cancel");
        EXPECT_EQ(alerts()[0].cancelButton, "Delete");
        EXPECT_EQ(registry(), (std::vector<std::string>{"a.zephra", "b.zephra"})) << "kept";
        EXPECT_EQ(storedPaths(), both);
        // The identifier serves as the sign of an open archive: it is there while the archive is
        // open and null once it was closed, which the end of this test relies on.
        EXPECT_NE(static_cast<OVSoundbank*>(application->getSoundbanks()->getObjectAtIndex(0))->getIdentifier(), nullptr)
            << "its archive stays open";
    }

    // Holds a reference of its own, because the bank leaves the application's list below and the
    // test still asks it for its identifier afterwards.
    KTRef<OVSoundbank> removed = KTRef<OVSoundbank>::retain(static_cast<OVSoundbank*>(application->getSoundbanks()->getObjectAtIndex(0)));
    // This answer confirms the deletion, because "Delete" is the label on the alert's cancel
    // button.
    eventLoop->headless()->queueAlertAnswer(Platform::AlertCancelButton);
    act(setup, "performDeleteSoundbanks");
    EXPECT_EQ(registry(), std::vector<std::string>{"b.zephra"});
    EXPECT_EQ(storedPaths(), std::vector<std::string>{path("b.zephra")});
    EXPECT_EQ(removed->getIdentifier(), nullptr) << "its archive was closed";
    deliverIdleNotifications();
    EXPECT_EQ(titlesOf(controller->getSoundbanksOfBrowser()), std::vector<std::string>{"b.zephra"});
}

TEST_F(SheetsTest, SortingAndDraggingStoreTheNewOrderAtOnce)
{
    OVSetupController* setup = controller->getSetupController();
    // Added in the order c, a, b, so that the sorted order differs from the order of adding and an
    // action that did nothing would be noticed.
    setup->addSoundbanks(KTList::createWithObjects(posixFilePath(bank("c.zephra", "org.test.c")),
        posixFilePath(bank("a.zephra", "org.test.a")), posixFilePath(bank("b.zephra", "org.test.b")), nullptr));
    act(setup, "performSortSoundbanks");
    EXPECT_EQ(registry(), (std::vector<std::string>{"a.zephra", "b.zephra", "c.zephra"}));
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{path("a.zephra"), path("b.zephra"), path("c.zephra")}));

    KTDisplayGroup* group = setup->getSoundBanks();
    // Moves the object at index 2 to the front, as a drag in the list does: a, b, c becomes c, a,
    // b. The change is made on the display group, and both the registry and the stored paths have
    // to follow without any further call.
    group->reorderByMovingObjectsToIndex(KTList::createWithObjects(group->getObjects()->getObjectAtIndex(2), nullptr), 0);
    EXPECT_EQ(registry(), (std::vector<std::string>{"c.zephra", "a.zephra", "b.zephra"}));
    EXPECT_EQ(storedPaths(), (std::vector<std::string>{path("c.zephra"), path("a.zephra"), path("b.zephra")}));
}

TEST_F(SheetsTest, ReassigningIsOfferedOnlyForAnUnloadedBankAndRepointsItByFileName)
{
    OVSetupController* setup = controller->getSetupController();
    const std::string original = bank("moved.zephra", "org.test.moved");
    setup->addSoundbanks(KTList::createWithObjects(posixFilePath(original), nullptr));
    // The bank is loaded at this point, so there is nothing to find and the action is not offered.
    EXPECT_FALSE(setup->validateActionName(KTSTR("performReassignSoundbanks")));

    std::filesystem::create_directories(path("elsewhere"));
    std::filesystem::rename(original, path("elsewhere/moved.zephra"));
    auto* moved = static_cast<OVSoundbank*>(application->getSoundbanks()->getObjectAtIndex(0));
    // Closes the archive, then sets the path to another name and back. The bank ends with its
    // registered path, where no file lies any more, and the assertion below makes sure that it is
    // now unloaded.
    moved->unloadFileArchive();
    moved->setSourceFilePosixPath(::text(original + ".gone"));
    moved->setSourceFilePosixPath(::text(original));
    ASSERT_FALSE(moved->isLoaded());
    // The bank was changed directly and not through the controller, which is therefore told to
    // look at it again before it is asked whether the action is offered.
    setup->updateSoundbank();
    EXPECT_TRUE(setup->validateActionName(KTSTR("performReassignSoundbanks")));

    // The answer is a file with the same name in another folder. The bank object stays the same
    // and only its path changes, so the pointer taken above is still the one to ask.
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({path("elsewhere/moved.zephra")});
    act(setup, "performReassignSoundbanks");
    EXPECT_TRUE(moved->isLoaded());
    EXPECT_EQ(textOf(moved->getSourceFilePosixPath()), path("elsewhere/moved.zephra"));
    EXPECT_EQ(storedPaths(), std::vector<std::string>{path("elsewhere/moved.zephra")});
    EXPECT_FALSE(setup->validateActionName(KTSTR("performReassignSoundbanks")));
}

TEST_F(SheetsTest, DroppedBankFilesAreAddedAfterTheDrop)
{
    OVSetupController* setup = controller->getSetupController();
    KTPasteboard* words = KTPasteboard::getDragPasteboard();
    words->reset();
    // The pasteboard holds words and no file path, so the drop has to be refused.
    words->setObjectForType(KTSTR("words"), KTSTR("KTStringPboardType"), 0);
    EXPECT_FALSE(setup->displayGroupWillPerformDragging(setup->getSoundBanks(), words, 0, nullptr));

    KTPasteboard* files = KTPasteboard::getDragPasteboard();
    // This is the same drag pasteboard as above. Without the reset the words would still be on it.
    files->reset();
    files->setObjectForType(posixFilePath(bank("dropped.zephra", "org.test.dropped")), KTSTR("KTPosixPathPboardType"), 0);
    // The answer is already true while the registry is still empty. The files are only noted
    // during the drop, and the adding runs later from the event loop.
    EXPECT_TRUE(setup->displayGroupWillPerformDragging(setup->getSoundBanks(), files, 0, nullptr));
    EXPECT_TRUE(registry().empty()) << "not while the drop runs";
    // Moving the headless loop's clock on by 0.01 seconds lets the postponed adding run.
    eventLoop->advanceTime(0.01);
    EXPECT_EQ(registry(), std::vector<std::string>{"dropped.zephra"});
}

//==============================================================================
// Colour, display mode, host tempo and parameter rows

TEST_F(SheetsTest, TheColourPopUpOffersGreenAndTheBanksColoursThatHaveAnAppearance)
{
    // A second colour's bitmap appearance, as a bank's colour bundle brings it.
    const std::string red = path("Red.appearance");
    std::filesystem::create_directories(red);
    std::ifstream greenInfo(std::string(ZEPHRA_RESOURCES_DIR) + "/Green.appearance/Info.plist");
    std::string info((std::istreambuf_iterator<char>(greenInfo)), std::istreambuf_iterator<char>());
    // Only the end of the identifier changes, from green to red. The pop-up matches a bank's
    // colour with that ending, which is why "blue" below finds no appearance.
    info.replace(info.find("org.zephra.Zephra.green"), std::string("org.zephra.Zephra.green").size(), "org.zephra.Zephra.red");
    // Its own grid colour, which the note drawing takes over.
    const std::string grid = "<key>browserGidColor</key><string>0.22,0.33,0.25</string>";
    ASSERT_NE(info.find(grid), std::string::npos);
    // A red part of 0.8 in place of 0.22 lies far outside the tolerance of 0.01 used below, so the
    // two looks cannot be mistaken for each other.
    info.replace(info.find(grid), grid.size(), "<key>browserGidColor</key><string>0.8,0.1,0.1</string>");
    std::ofstream(red + "/Info.plist") << info;
    KTRef<KTBitmapAppearance> redAppearance = KTRef<KTBitmapAppearance>::adopt(KTNewObject<KTBitmapAppearance>());
    redAppearance->initWithFilePath(posixFilePath(red + "/Info.plist"));
    // Registered before any bank names the colour, because the pop-up is rebuilt as banks are
    // added and offers only colours with an appearance at that moment.
    KTAppearance::registerAppearance(redAppearance.get());

    OVSetupController* setup = controller->getSetupController();
    KTPopUpButton* colours = setup->getColorPopUpButton();
    setup->updateColorPopUpButton();
    EXPECT_EQ(popUpTitles(colours), std::vector<std::string>{"green"});
    setup->addSoundbanks(KTList::createWithObjects(posixFilePath(bank("blue.zephra", "org.test.blue", "", "blue")), nullptr));
    EXPECT_EQ(popUpTitles(colours), std::vector<std::string>{"green"}) << "no appearance ends in blue";
    setup->addSoundbanks(KTList::createWithObjects(posixFilePath(bank("red.zephra", "org.test.red", "", "red")), nullptr));
    EXPECT_EQ(popUpTitles(colours), (std::vector<std::string>{"green", "red"}));
    // Allowed and offered are two different things. Blue is allowed because a registered bank
    // names it, yet it is missing from the pop-up for want of an appearance; yellow is named by no
    // bank.
    EXPECT_TRUE(setup->allowsColorWithName(KTSTR("blue")));
    EXPECT_FALSE(setup->allowsColorWithName(KTSTR("yellow")));

    // The key table has drawn its keyboard in the green look.
    auto target = std::make_unique<ImageTarget>(int(table->getBounds().width), int(table->getBounds().height));
    // Draws the key table once so that the keyboard's images are loaded. Unless they are, finding
    // them gone after the change of colour would prove nothing.
    table->drawRect(table->getBounds());
    ASSERT_TRUE(OVKeyboardTableView::_hasLoadedImages());
    OVAppearance* notes = OVAppearance::si();
    ASSERT_NE(notes, nullptr);
    EXPECT_NEAR(notes->getGreenGridColor()->getRedValue(), 0.22f, 0.01f);
    // A sound-file overview has drawn its picture in the green look.
    const std::string sound = path("overview.wav");
    {
        // 22050 samples at 44100 Hz make half a second. The tone of 441 Hz takes 100 samples for
        // one period and reaches 0.5, half of full scale.
        std::vector<float> samples(22050);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(0.5 * std::sin(2 * M_PI * 441 * double(i) / 44100.0));
        float* channels[] = {samples.data()};
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(posixFilePath(sound), KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatInt16, 0, nullptr);
        out->appendSamples(channels, int(samples.size()));
        // The writer is closed, and released at the end of the block, before the overview reads
        // the same path.
        out->close();
    }
    KTRef<QVSoundFileOverView> overview = KTRef<QVSoundFileOverView>::adopt(KTNewObject<QVSoundFileOverView>());
    overview->setSoundFilePath(posixFilePath(sound));
    // Asking for the picture is what puts it into the cache. The count above zero on the next line
    // is the starting point for the zero expected after the colour has changed.
    ASSERT_NE(overview->getCachedSoundFileImage(34, 100), nullptr);
    ASSERT_GT(QVSoundFileOverView::_getCachedImageCount(), 0);

    // Item 1 is "red", as the titles compared above show. The action takes the colour from the
    // pop-up passed as its sender.
    colours->setSelectedIndex(1);
    act(setup, "OVTakeColor", colours);
    EXPECT_EQ(textOf(preferences()->getStringValueForKey(KTSTR("OVDefaultColorName"))), "red");
    EXPECT_EQ(textOf(application->getAppearanceColorName()), "red");
    // Everything drawn in the old colours is drawn again in the new look:
    // the note drawing's colours, the keyboard's images, the overviews' pictures.
    EXPECT_EQ(KTAppearance::getCurrentAppearance(), redAppearance.get());
    // This is the object fetched before the change, so its colours are replaced in place. Despite
    // its name, the getter returns the grid colour of whichever look is current.
    EXPECT_NEAR(notes->getGreenGridColor()->getRedValue(), 0.8f, 0.01f);
    EXPECT_FALSE(OVKeyboardTableView::_hasLoadedImages());
    EXPECT_EQ(QVSoundFileOverView::_getCachedImageCount(), 0) << "the overviews draw their pictures again";

    KTPopUpButton* modes = setup->getDisplayModePopUpButton();
    // Mode 2 must reach two places in the same action, the stored preference and the browser
    // already on the panel.
    modes->setSelectedIndex(2);
    act(setup, "OVTakeDisplayModeAction", modes);
    EXPECT_EQ(preferences()->getIntValueForKey(KTSTR("OVDefaultBrowserDisplayMode")), 2);
    EXPECT_EQ(controller->getBrowser()->getDisplayMode(), 2);
}

TEST_F(SheetsTest, RowsShowTheProgramAndTakeTargetsZonesValuesAndTheHostTempoSwitch)
{
    OVSetupController* setup = controller->getSetupController();
    KTControl* sync = KTCast<KTControl>(setup->getAutosyncTempoButton());
    sync->setIntValue(0);
    act(setup, "OVTakeAutosyncTempoAction", sync);
    EXPECT_FALSE(program()->autosyncsTempoToHost());

    // Value-cell formatters by target 0 to 5: none, dB, scaled percent, scaled cent twice, unchanged.
    KTControl* value = sheetsCell(setup->getValueMatrix(), 4);
    KTControl* target = sheetsCell(setup->getTargetMatrix(), 4);
    // The order of the cases matters. Target 5 sets no formatter and keeps the one in place, so it
    // shows OVScaledFormatter only because target 4 came just before it.
    const struct {
        int target;
        const char* formatter;
    } cases[] = {{0, "none"}, {1, "OVDecibelFormatter"}, {2, "OVScaledFormatter"}, {3, "OVScaledFormatter"},
        {4, "OVScaledFormatter"}, {5, "OVScaledFormatter"}};
    for (const auto& c : cases) {
        program()->getParameterMappingAtIndex(4)->setTarget(c.target);
        // The target was set on the mapping directly, so the sheet has to be told to bring its
        // rows up to date. The action sent after the loop does that by itself.
        setup->updateParameterMappings();
        KTFormatter* formatter = value->getToolTipFormatter();
        EXPECT_EQ(formatter ? textOf(formatter->getClassDescription()->getClassname()) : "none", c.formatter) << c.target;
    }
    target->setIntValue(1);
    act(setup, "OVTakeParameterTargetAction", target);
    EXPECT_EQ(program()->getParameterMappingAtIndex(4)->getTarget(), 1);
    EXPECT_NE(KTCast<OVDecibelFormatter>(value->getToolTipFormatter()), nullptr);

    KTControl* zone = sheetsCell(setup->getKeyZoneMatrix(), 4);
    // The text is split into the lowest and the highest key, here 41 and 61. A text with one part,
    // as in the next step, leaves both limits as they were.
    zone->setStringValue(KTSTR("41-61"));
    act(setup, "OVTakeParameterKeyZoneAction", zone);
    EXPECT_EQ(program()->getParameterMappingAtIndex(4)->getMinKey(), 41);
    EXPECT_EQ(program()->getParameterMappingAtIndex(4)->getMaxKey(), 61);
    zone->setStringValue(KTSTR("41"));
    act(setup, "OVTakeParameterKeyZoneAction", zone);
    EXPECT_EQ(program()->getParameterMappingAtIndex(4)->getMaxKey(), 61) << "one part is ignored";

    // The value cell of row 4 writes parameter 4 of the instrument itself, without the help of a
    // poll.
    value->setFloatValue(0.25f);
    act(setup, "OVTakeParameterValueAction", value);
    EXPECT_FLOAT_EQ(instrument->getParameterAtIndex(4), 0.25f);
    // The cell is set to 0 by hand, without an action, so the 0.25 expected afterwards can only
    // come from the instrument by way of the poll.
    value->setFloatValue(0.0f);
    raiseAndPoll({4});
    EXPECT_FLOAT_EQ(value->getFloatValue(), 0.25f) << "the panel's poll reaches the sheet's cell";
}

// The sheet opens showing the colour in use (green before one was chosen)
// and the registered banks' whole paths; what it sets in the rows, the
// panel's own target and key-zone rows show once it is done.
TEST_F(SheetsTest, TheSheetShowsItsColourAndThePanelShowsTheRowsItSetAfterDone)
{
    // The demo bank, at its path in the source tree: longer than the list is wide.
    loadDemoProgram();
    // A precondition of the next lines: with a colour already stored, the check of what is shown
    // before any choice would test nothing.
    ASSERT_EQ(preferences()->getObjectForKey(KTSTR("OVDefaultColorName")), nullptr);
    OVSetupController* setup = openSetup();
    KTPopUpButton* colours = setup->getColorPopUpButton();
    ASSERT_GT(colours->getItemCount(), 0);
    ASSERT_GE(colours->getSelectedIndex(), 0) << "no colour was ever chosen: the window's green is shown";
    EXPECT_EQ(textOf(colours->getItemTitleAtIndex(colours->getSelectedIndex())), "green");
    EXPECT_EQ(textOf(colours->getTitle()), "green");
    // Now the same colour comes from the preferences and not from the fallback. Nothing tells the
    // sheet of it, hence the call to updateControls.
    preferences()->setObjectForKey(KTSTR("green"), KTSTR("OVDefaultColorName"));
    setup->updateControls();
    ASSERT_GE(colours->getSelectedIndex(), 0) << "the stored colour is shown";
    EXPECT_EQ(textOf(colours->getItemTitleAtIndex(colours->getSelectedIndex())), "green");
    EXPECT_EQ(textOf(colours->getTitle()), "green");
    // The bank list names its columns.
    KTTableView* banks = setup->getSoundBanksTableView();
    ASSERT_NE(banks, nullptr);
    EXPECT_TRUE(banks->showsHeaderView());
    EXPECT_EQ(textOf(banks->getTableColumnAtIndex(1)->getTitle()), "File");
    // However the window lays the sheet out, its columns share the list's
    // width: nothing scrolls sideways. Each file cell holds the bank's whole
    // path; one wider than the cell is drawn with letters left out of its
    // start, its file name kept, and its tool tip shows it whole.
    auto* scroll = KTCast<KTScrollView>(banks->getEnclosingScrollView());
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->hasHorizontalScroller());
    // The column draws its cells with this one field, so its font and margin are the ones to
    // measure with.
    auto* fileCell = KTCast<KTTableDataField>(banks->getTableColumnAtIndex(1)->getDataPrototype());
    ASSERT_NE(fileCell, nullptr);
    // The size given by the window's layout is kept as the middle case. The list is then tried 20
    // narrower and 10 lower, as laid out, and 60 wider, and the columns have to fit the list again
    // each time.
    const _KTSize laidOut = KTMakeSize(scroll->getFrame().width, scroll->getFrame().height);
    for (const _KTSize size : {KTMakeSize(laidOut.width - 20, laidOut.height - 10), laidOut, KTMakeSize(laidOut.width + 60, laidOut.height)}) {
        SCOPED_TRACE(size.width);
        scroll->setFrameSize(size);
        const _KTRect visible = banks->getVisibleRect();
        EXPECT_LE(banks->getColumnWidth(), visible.width) << "the columns fit the list";
        // Without a bank the loop below would check nothing and still pass.
        ASSERT_GT(setup->getSoundBanks()->getDisplayedObjects()->getCount(), 0);
        for (int i = 0; i < setup->getSoundBanks()->getDisplayedObjects()->getCount(); ++i) {
            const std::string path = textOf(KTCast<OVSoundbank>(setup->getSoundBanks()->getDisplayedObjects()->getObjectAtIndex(i))->getSourceFilePosixPath());
            SCOPED_TRACE(path);
            EXPECT_EQ(textOf(KTCast<KTString>(banks->getValueAtRowAndColumn(i, 1))), path) << "the cell holds the whole path";
            const _KTRect cell = banks->getRectForRowAndColumn(i, 1);
            EXPECT_LE(cell.x + cell.width, visible.x + visible.width) << "the file cell lies in the list";
            // The text has the cell's width less the margin on both sides: a cell 200 wide with a
            // margin of 3 leaves 194.
            const float room = cell.width - 2 * fileCell->getMargin();
            // The demo bank's path in the source tree is wider than the cell.
            ASSERT_GT(fileCell->getUsedFont()->getSizeOfString(::text(path)).width, room);
            EXPECT_EQ(textOf(banks->getToolTipForPoint(KTMakePoint(cell.x + cell.width / 2, cell.y + 2))), path);

            KTRef<KTImage> canvas = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
            canvas->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(cell.width, cell.height), 32, true);
            // Cropping measures the text in a graphics context, and locking the focus on this
            // off-screen image makes one current. It has to be fetched and used before
            // unlockFocus.
            canvas->lockFocus();
            KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
            gc->setFont(fileCell->getUsedFont());
            KTString* shown = fileCell->getCroppedTitle(::text(path), gc, KTMakeSize(room, cell.height));
            canvas->unlockFocus();
            EXPECT_LE(fileCell->getUsedFont()->getSizeOfString(shown).width, room);
            const std::string cropped = textOf(shown);
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the text begins with the three dots.
            ASSERT_EQ(cropped.rfind("...", 0), 0u) << cropped << ": the path's start left out";
            const std::string end = cropped.substr(3);
            // What follows the dots must be a true end of the path and shorter than it. For a path
            // /x/y/ZephraDemo.zephra, a shown text of .../ZephraDemo.zephra passes, because the
            // path ends in /ZephraDemo.zephra.
            EXPECT_TRUE(path.size() > end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0) << cropped << ": the path's end";
            EXPECT_NE(end.find("/ZephraDemo.zephra"), std::string::npos) << cropped << ": the file name whole";
        }
    }

    KTControl* target = sheetsCell(setup->getTargetMatrix(), 2);
    target->setIntValue(3);
    act(setup, "OVTakeParameterTargetAction", target);
    KTControl* zone = sheetsCell(setup->getKeyZoneMatrix(), 2);
    zone->setStringValue(KTSTR("41-61"));
    act(setup, "OVTakeParameterKeyZoneAction", zone);
    // A text that is not a zone sets none, and the cell shows the zone in effect.
    KTControl* other = sheetsCell(setup->getKeyZoneMatrix(), 3);
    const std::string before = textOf(other->getStringValue());
    // Written straight into the cell, so the rejected text is what the cell shows until the action
    // puts the old zone back.
    other->setStringValue(KTSTR("-5-400"));
    act(setup, "OVTakeParameterKeyZoneAction", other);
    EXPECT_EQ(textOf(other->getStringValue()), before);
    act(setup, "closeSheet");
    // The panel has matrices of its own, apart from the sheet's, and they are fetched by name.
    // They are read only after closeSheet, as they take over the rows when the sheet is done.
    auto* targets = KTCast<KTControlMatrix>(controller->getValueForKey(KTSTR("targetMatrix")));
    auto* zones = KTCast<KTControlMatrix>(controller->getValueForKey(KTSTR("keyZoneMatrix")));
    ASSERT_NE(targets, nullptr);
    ASSERT_NE(zones, nullptr);
    EXPECT_EQ(sheetsCell(targets, 2)->getIntValue(), 3);
    EXPECT_EQ(textOf(sheetsCell(zones, 2)->getStringValue()), "41-61");
}

TEST_F(SheetsTest, TwoHeldKeysWriteTheSheetsKeyZoneBeingEdited)
{
    OVSetupController* setup = openSetup();
    auto* zone = KTCast<KTTextField>(sheetsCell(setup->getKeyZoneMatrix(), 1));
    ASSERT_NE(zone, nullptr);
    // The root view has one editor for its text fields. While a zone is being edited its text is
    // here, which is why the test reads the editor and not the cell.
    KTTextView* editor = rootView()->getFieldEditor();
    // Queues the note-ons and then the note-offs, has one buffer processed so that the instrument
    // takes them, and lets the panel poll the held keys. Keys stay down from one call to the next
    // until a call lists them in its second argument.
    auto hold = [&](std::vector<int> down, std::vector<int> up) {
        for (int key : down)
            instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, key, 100), 0));
        for (int key : up)
            instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOffEvent(0, key, 0), 0));
        ping();
        controller->idle();
        return textOf(editor->getString());
    };
    zone->startEditing();
    ASSERT_TRUE(editor->isEditing());
    EXPECT_EQ(hold({40, 50}, {}), "40-50");
    // Letting go of the keys writes nothing, so the zone stays as it was set.
    EXPECT_EQ(hold({}, {40, 50}), "40-50");
    EXPECT_EQ(hold({30}, {}), "40-50") << "one key writes nothing";
    // Keys 30 and 80 are down now, and each is brought to the nearest end of the range 36 to 72
    // before it is written.
    EXPECT_EQ(hold({80}, {}), "36-72");
    EXPECT_EQ(hold({60}, {}), "36-72") << "three keys write nothing";
    // Lets go of the three keys still down, so that the test ends with none held.
    hold({}, {30, 60, 80});
}

//==============================================================================
// Agreement

TEST_F(SheetsTest, AgreementTextsShowInTurnAndOnlyAcceptedBanksAreRegistered)
{
    OVSetupController* setup = openSetup();
    // Both banks carry a text, so neither is registered by the adding itself and the agreement
    // sheet takes the set-up sheet's place.
    setup->addSoundbanks(KTList::createWithObjects(posixFilePath(bank("one.zephra", "org.test.one", "Terms of one")),
        posixFilePath(bank("two.zephra", "org.test.two", "Terms of two")), nullptr));
    OVAgreementController* agreement = controller->getAgreementPanel();
    ASSERT_EQ(rootView()->getSheetController(), agreement);
    EXPECT_EQ(textOf(agreement->getTextView()->getString()), "Terms of one");
    EXPECT_TRUE(registry().empty());

    // Accepting registers and stores the bank, adds it to the list of accepted banks, and shows
    // the next text in the same sheet.
    act(agreement, "accept");
    EXPECT_EQ(registry(), std::vector<std::string>{"one.zephra"});
    EXPECT_EQ(storedPaths(), std::vector<std::string>{path("one.zephra")});
    EXPECT_EQ(OVSoundbank::getAcceptedSoundbanks()->getCount(), acceptedBefore + 1);
    ASSERT_EQ(rootView()->getSheetController(), agreement) << "the next text follows";
    EXPECT_EQ(textOf(agreement->getTextView()->getString()), "Terms of two");

    // Refusing drops the bank without registering it. As it was the last one waiting, the sheet
    // closes, and the set-up sheet does not come back as it does after an acceptance.
    act(agreement, "acceptNot");
    EXPECT_EQ(registry(), std::vector<std::string>{"one.zephra"});
    EXPECT_EQ(rootView()->getSheetController(), nullptr) << "refusing the last reopens nothing";
    EXPECT_FALSE(agreement->hasSoundbanksToAgree());
}

TEST_F(SheetsTest, AcceptingTheLastBankReopensTheSetupSheetWithItSelected)
{
    OVSetupController* setup = openSetup();
    // The plain bank is registered at once, while the licensed one brings up the agreement sheet.
    setup->addSoundbanks(KTList::createWithObjects(posixFilePath(bank("plain.zephra", "org.test.plain")),
        posixFilePath(bank("licensed.zephra", "org.test.licensed", "Terms")), nullptr));
    act(controller->getAgreementPanel(), "accept");
    ASSERT_EQ(rootView()->getSheetController(), setup);
    // Only the bank just accepted is selected, although both were added in the same call.
    EXPECT_EQ(titlesOf(setup->getSoundBanks()->getSelectedObjects()), std::vector<std::string>{"licensed.zephra"});
    deliverIdleNotifications();
    EXPECT_EQ(titlesOf(controller->getSoundbanksOfBrowser()), (std::vector<std::string>{"plain.zephra", "licensed.zephra"}));
}

//==============================================================================
// About

TEST_F(SheetsTest, TheAboutSheetShowsTheVersionAndOpensTheWebSites)
{
    controller->showInfoPanel(nullptr);
    auto* info = KTCast<OVInfoPanelController>(rootView()->getSheetController());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(textOf(info->getLabel()->getTitle()), "ZEPHRA INSTRUMENTS  1.5.1.2");
    // The format suffix for each kind number. Kinds 3 and 5 have none and must give an empty
    // string and not null, as EXPECT_STREQ tells the two apart.
    const struct {
        int kind;
        const char* suffix;
    } kinds[] = {{0, "VST"}, {1, "AU"}, {2, "DXi2"}, {3, ""}, {4, "RTAS"}, {5, ""}};
    for (const auto& k : kinds)
        EXPECT_STREQ(OVInfoPanelController::getPlugInFormatSuffixForKind(k.kind), k.suffix) << k.kind;

    act(info, "openDunmarrowWebSite");
    act(info, "openBrevantWebSite");
    // The recording launcher only notes the addresses and opens no browser. SetUp has emptied it,
    // so the two entries are those of the two actions above.
    const auto& opened = Platform::RecordingLauncher::shared().getOpenedURIs();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    EXPECT_EQ(opened[1].rfind("https://", 0), 0u);
    EXPECT_EQ(rootView()->getSheetController(), info) << "the sheet stays open";

    controller->setup(nullptr);
    EXPECT_EQ(rootView()->getSheetController(), info) << "one sheet at a time";
    act(info, "closeSheet");
    EXPECT_EQ(rootView()->getSheetController(), nullptr);
    // The same rule the other way round: with the set-up sheet up, the request for the about sheet
    // is dropped.
    controller->setup(nullptr);
    controller->showInfoPanel(nullptr);
    EXPECT_NE(KTCast<OVSetupController>(rootView()->getSheetController()), nullptr) << "about waits while a sheet is shown";
}

TEST_F(SheetsTest, ClosingASheetRestartsTheEditorsPlayCursorOnTheEditorTab)
{
    mapPhrase(60);
    controller->selectArrangementForKey(60);
    controller->getTabView()->selectItemAtIndex(1);
    // Makes sure that the editor really shows the phrase of key 60; the cursor checks below depend
    // on it.
    ASSERT_EQ(controller->getEditorView()->getKeyMapping(), program()->getMappingForKey(60));
    EXPECT_TRUE(controller->getEditorView()->isPlayCursorRunning());
    OVSetupController* setup = openSetup();
    EXPECT_FALSE(controller->getEditorView()->isPlayCursorRunning());
    act(setup, "closeSheet");
    EXPECT_EQ(rootView()->getSheetController(), nullptr);
    EXPECT_TRUE(controller->getEditorView()->isPlayCursorRunning());
    // The cursor runs only while the editor's tab is in front and no sheet covers the panel, so
    // changing the tab stops it as well.
    controller->getTabView()->selectItemAtIndex(0);
    EXPECT_FALSE(controller->getEditorView()->isPlayCursorRunning());
}

} // namespace

//==============================================================================
// What the sheet draws

namespace {

// Adds to the sheet fixture the means to compare pixels: it reads the headless window's surface,
// so a test can check what was drawn and not only what a control reports about itself.
class SheetDrawingTest : public SheetsTest {
protected:
    KTWindow* window() { return panel->getWindow(); }
    PlatformImageSurface* surface() { return eventLoop->headless()->getWindowDrawingTarget(window()->getPrivate()).surface; }
    // The pointer moved over the window: the event after which the window
    // brings its controls up to date, and then draws.
    void movePointer()
    {
        Platform::InputEvent moved;
        moved.kind = Platform::InputEvent::MouseMoved;
        moved.window = window()->getPrivate();
        // The event carries screen coordinates, so a point just inside the root view's corner is
        // converted first.
        const _KTPoint at = rootView()->transformPointToScreen(KTMakePoint(2, 2));
        moved.x = at.x;
        moved.y = at.y;
        eventLoop->headless()->deliverInputEvent(moved);
        rootView()->displayIfNeeded();
    }
    // Copies the visible part of a view row by row from the window's surface, with its corner
    // converted to window coordinates. Two pictures can be compared only while the view keeps its
    // place and size. Nothing is drawn here, so changes must have been displayed before.
    std::vector<uint32_t> pictureOf(KTView* view)
    {
        const _KTRect visible = view->getVisibleRect();
        const _KTPoint origin = view->transformPointToView(KTMakePoint(visible.x, visible.y), nullptr);
        std::vector<uint32_t> out;
        for (int y = int(origin.y); y < int(origin.y + visible.height); ++y)
            for (int x = int(origin.x); x < int(origin.x + visible.width); ++x)
                out.push_back(surface()->getPixel(x, y));
        return out;
    }
    // The control as drawn now, and drawn enabled and disabled.
    std::vector<uint32_t> pictureWhenEnabled(KTControl* control, bool enabled)
    {
        // The control's own state is kept, then set again and redrawn, so that taking a reference
        // picture leaves both the control and the window as they were.
        const bool was = control->isEnabled();
        control->setEnabled(enabled);
        rootView()->displayIfNeeded();
        std::vector<uint32_t> out = pictureOf(control);
        control->setEnabled(was);
        rootView()->displayIfNeeded();
        return out;
    }
};

// While every bank opens, "Locate..." has nothing to find and is drawn
// disabled; once a bank's file has moved away it is drawn enabled. The
// colour pop-up shows the window's green from the first drawing on.
TEST_F(SheetDrawingTest, LocateIsDrawnDisabledWhileEveryBankOpensAndTheColourPopUpShowsGreen)
{
    OVSetupController* setup = controller->getSetupController();
    const std::string original = bank("moved.zephra", "org.test.moved");
    setup->addSoundbanks(KTList::createWithObjects(posixFilePath(original), nullptr));
    ASSERT_EQ(openSetup(), setup);
    // The button's state is brought up to date by this event. Without it the checks below would
    // see the state from before the sheet was opened.
    movePointer();
    KTControl* locate = sheetsControlWithAction(rootView(), "performReassignSoundbanks");
    ASSERT_NE(locate, nullptr);
    EXPECT_FALSE(locate->isEnabled());
    // Both looks are recorded as references now. The assertion that they differ comes first, since
    // otherwise either comparison would pass whatever was drawn.
    const std::vector<uint32_t> enabled = pictureWhenEnabled(locate, true), disabled = pictureWhenEnabled(locate, false);
    ASSERT_TRUE(enabled != disabled);
    EXPECT_TRUE(pictureOf(locate) == disabled) << "drawn disabled";

    KTPopUpButton* colours = setup->getColorPopUpButton();
    EXPECT_EQ(textOf(colours->getTitle()), "green");
    const std::vector<uint32_t> shown = pictureOf(colours);
    // Clearing the title must change the picture, which shows that the title is part of what is
    // drawn. updateControls then has to bring back the very same pixels.
    colours->setTitle(KTSTR(""));
    rootView()->displayIfNeeded();
    EXPECT_TRUE(pictureOf(colours) != shown) << "the title is drawn";
    setup->updateControls();
    rootView()->displayIfNeeded();
    EXPECT_TRUE(pictureOf(colours) == shown);

    std::filesystem::create_directories(path("elsewhere"));
    std::filesystem::rename(original, path("elsewhere/moved.zephra"));
    auto* moved = static_cast<OVSoundbank*>(application->getSoundbanks()->getObjectAtIndex(0));
    // The bank's path is set to another name and back to its registered one, where the file no
    // longer is, so the bank counts as not loaded.
    moved->unloadFileArchive();
    moved->setSourceFilePosixPath(::text(original + ".gone"));
    moved->setSourceFilePosixPath(::text(original));
    ASSERT_FALSE(moved->isLoaded());
    setup->updateSoundbank();
    // updateSoundbank is followed by another pointer event, because the button is enabled and
    // redrawn only when the window brings its controls up to date.
    movePointer();
    EXPECT_TRUE(locate->isEnabled());
    EXPECT_TRUE(pictureOf(locate) == enabled) << "drawn enabled";
    EXPECT_EQ(textOf(colours->getTitle()), "green") << "the rebuilt pop-up still shows it";
}

} // namespace
