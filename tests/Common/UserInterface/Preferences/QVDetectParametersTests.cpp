// The detection-parameter sets: the default sets of a first start, the slider
// scalings, and the preference page with its edit window over a preferences
// store in a temporary folder, with scripted modal runs, open and save
// panels and alerts.
#include "Application/FamilyPreferencesTestSupport.h"

#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/UserInterface/Preferences/QVDetectParametersController.h"
#include "Common/UserInterface/Preferences/QVDetectParametersPrefCtrl.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTControlMatrix.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Controls/KTRadioButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <fstream>

namespace {

// The shipped definitions are searched from the first test on.
void detectionDefinitionsSearched()
{
    // The static is initialised by the first call and kept for the life of the process, so the
    // resources folder is added to the loader's search path once, however many tests run SetUp.
    static const bool searched = [] {
        KTUIDLoader::addSearchPath(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        return true;
    }();
    (void)searched;
}


// Owns the panel and the page of one test. Tests create the stored sets first, then call show(),
// then drive the page through send(); results are read back from the preferences by storedTitles()
// or from the page itself.
class DetectionSetsTest : public FamilyPreferencesTest {
protected:
    void SetUp() override
    {
        FamilyPreferencesTest::SetUp();
        detectionDefinitionsSearched();
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        // The dialogs object is shared by the whole process. Resetting it here and again in
        // TearDown keeps an answer that one test queued and never used from being taken by a panel
        // of the next.
        Platform::HeadlessFileDialogs::shared().reset();
        // The page edits in the process's one edit window, whose window
        // lives on the loop that made it: each test makes it on its own.
        QVDetectParametersController::_resetDetectParametersController();
    }
    void TearDown() override
    {
        // The edit window goes before the base fixture is torn down, because that window belongs
        // to the loop of this test.
        QVDetectParametersController::_resetDetectParametersController();
        // Tests that never call show() leave the panel null, so it is checked before its window is
        // asked for.
        if (panel.get() && panel->getWindow())
            panel->close();
        // Page and panel are let go by hand here. As members they would otherwise live until the
        // fixture object is destroyed, which is after the base TearDown has run.
        page = KTRef<QVDetectParametersPrefCtrl>();
        panel = KTRef<KTPreferencesPanel>();
        Platform::HeadlessFileDialogs::shared().reset();
        FamilyPreferencesTest::TearDown();
    }
    // Reads the titles from the preferences, not from the table, so a test sees what was really
    // stored. A missing list and an empty one both give an empty vector. The cast is unchecked:
    // each entry has to be a parameter set.
    std::vector<std::string> storedTitles()
    {
        std::vector<std::string> titles;
        KTList* sets = preferences->getDetectSoundFileParameterSets();
        for (int i = 0; sets && i < sets->getCount(); ++i)
            titles.push_back(static_cast<QVDetectSoundfileParameters*>(sets->getObjectAtIndex(i))->getTitle()->getCString());
        return titles;
    }
    void show()
    {
        panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        panel->setWindowWidth(450);
        page = KTRef<QVDetectParametersPrefCtrl>::adopt(KTNewObject<QVDetectParametersPrefCtrl>());
        panel->addPreferenceController(KTSTR("Detection"), page.get());
        panel->orderFront();
        ASSERT_NE(page->getTableView(), nullptr);
    }
    // Hands the page an action by name without going through a menu or button. The sender matters
    // where one action serves several controls: QVChooseDetectParameterAction takes the selected
    // row without a sender, but switches to autodetect when the autodetect button sends it.
    void send(const char* name, KTControl* sender = nullptr)
    {
        KTAction* action = KTAction::createWithName(KTString::createWithCString(name));
        if (sender)
            action->setSendingControl(sender);
        page->handleAction(action);
    }
    // The edit window's run is answered with OK.
    void answerEditWindowWithOK()
    {
        // The step runs inside the modal run, after the page has opened the window, so the shared
        // controller is looked up then and not when the step is queued.
        loop.headless()->queueModalStep([] {
            QVDetectParametersController::getDetectParametersController()->handleAction(KTAction::createWithName(KTSTR("performOK")));
        });
    }
    bool autodetectIsOn() { return page->getAutodetectButton()->getIntValue() == 1; }

    KTRef<KTPreferencesPanel> panel;
    KTRef<QVDetectParametersPrefCtrl> page;
};

TEST_F(DetectionSetsTest, MissingOrEmptyListsGetTheDefaultSetsAndOthersAreLeftAlone)
{
    // The two flags keep three situations apart: no stored list, no stored list with the
    // polyphonic algorithm on, and a list that is stored but has no entries.
    struct Case {
        bool polyphonic;
        bool emptyList;
        std::vector<std::string> expected;
    } cases[] = {{false, false, {"Melodic", "Percussive"}}, {true, false, {"Melodic", "Percussive", "Polyphonic"}},
        {false, true, {"Melodic", "Percussive"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.size());
        set("QVDetectSoundFileParameterSets", nullptr);
        // The nullptr is just the terminator of the argument list, so this stores a list of zero
        // sets in place of the missing entry.
        if (c.emptyList)
            preferences->setDetectSoundFileParameterSets(KTList::createWithObjects(nullptr));
        // The switch is static and would carry over from one case to the next, so each pass sets
        // it; the third case needs it off again after the second turned it on.
        QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(c.polyphonic);
        QVDetectParametersPrefCtrl::createDefaultParameterSetsIfNecessary();
        EXPECT_EQ(storedTitles(), c.expected);
    }
    // The list now in the preferences is the one made in the last pass, so these are the values of
    // a freshly created Melodic set.
    auto* melodic = static_cast<QVDetectSoundfileParameters*>(preferences->getDetectSoundFileParameterSets()->getObjectAtIndex(0));
    EXPECT_FLOAT_EQ(melodic->getPitchDetectionSensitivity(), 0.4f);
    EXPECT_FLOAT_EQ(melodic->getSilenceNoteLimit(), 0.02f);
    EXPECT_EQ(melodic->getNoteSeparationMode(), 0);

    KTRef<QVDetectSoundfileParameters> own = KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
    own->setTitle(KTSTR("Mine"));
    // A single set of the user's own is enough to keep the defaults out: the list stays at one
    // entry and nothing is appended.
    preferences->setDetectSoundFileParameterSets(KTList::createWithObjects(own.get(), nullptr));
    QVDetectParametersPrefCtrl::createDefaultParameterSetsIfNecessary();
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Mine"}));
}

TEST_F(DetectionSetsTest, TheSliderScalingsReadAsSensitivities)
{
    // Each row is read in both directions. The peak limit points fit (2 - position) squared, so 0
    // gives 4 and 2 gives 0; the silence limit is 0.1 - position, so 0.08 gives 0.02; the last one
    // squares, so 0.5 gives 0.25.
    struct Case {
        KTSliderScalingFunction function;
        float position;
        float value;
    } cases[] = {{&QVSeparationPeakLimitScalingFunc, 0, 4}, {&QVSeparationPeakLimitScalingFunc, 1, 1},
        {&QVSeparationPeakLimitScalingFunc, 2, 0}, {&QVSilenceNoteLimitScalingFunc, 0, 0.1f},
        {&QVSilenceNoteLimitScalingFunc, 0.1f, 0}, {&QVSilenceNoteLimitScalingFunc, 0.08f, 0.02f}, {&QVSqrtScalingFunc, 0.5f, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // The second argument picks the direction: 1 turns a slider position into the parameter's
        // value, 0 turns the value back into the position. Both have to agree, or a slider would
        // jump when a stored set is shown again.
        EXPECT_FLOAT_EQ(c.function(c.position, 1), c.value);
        EXPECT_FLOAT_EQ(c.function(c.value, 0), c.position);
    }
}

TEST_F(DetectionSetsTest, ThePageIs256HighWithItsOptionsMenu)
{
    QVDetectParametersPrefCtrl::createDefaultParameterSetsIfNecessary();
    show();
    // The offered height of 40 is ignored; the page asks for its own.
    EXPECT_EQ(page->getSizeForSize(KTMakeSize(300, 40)).height, 256);
    KTMenu* menu = page->getOptionsButton()->getMenu();
    std::vector<std::string> items;
    for (int i = 0; i < menu->getItemCount(); ++i) {
        KTMenuItem* item = menu->getItemAtIndex(i);
        // Title and action name are joined into one string per item, so a single comparison covers
        // order, titles and actions. The action names are the ones the other tests pass to send().
        items.push_back(item->isSeparatorItem() ? "-" : std::string(item->getTitle()->getCString()) + " " + item->getActionName()->getCString());
    }
    EXPECT_EQ(items, (std::vector<std::string>{"Add KTAdd", "Remove KTRemove", "Edit KTEditAction", "-", "Import KTImportAction",
                         "Export KTExportAction"}));
    EXPECT_EQ(page->getTableViewRowCount(page->getTableView()), 2);
    auto* title = KTCast<KTString>(page->getValueForTableViewRow(page->getTableView(), 1, page->getTitleColumn()));
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->getCString(), "Percussive");
    EXPECT_TRUE(autodetectIsOn());
}

TEST_F(DetectionSetsTest, AddingChoosesTheNewSetAndRemovingTheChosenOneShowsAutodetect)
{
    QVDetectParametersPrefCtrl::createDefaultParameterSetsIfNecessary();
    show();
    // The answer is queued before KTAdd because the page runs the edit window within that action.
    answerEditWindowWithOK();
    send("KTAdd");
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Melodic", "Percussive", "New Parameter Set"}));
    ASSERT_NE(page->getChosenParameterSet(), nullptr);
    EXPECT_STREQ(page->getChosenParameterSet()->getTitle()->getCString(), "New Parameter Set");
    EXPECT_FALSE(autodetectIsOn());
    // The new set was appended, so it is row 2, and the choice column marks it with a true number.
    auto* chosen = KTCast<KTNumber>(page->getValueForTableViewRow(page->getTableView(), 2, page->getChoiceColumn()));
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->getBoolValue());

    // Removal goes by the table's selected row, not by the chosen set: a set is chosen at this
    // point, yet nothing is removed until row 2 is selected.
    send("KTRemove");
    EXPECT_EQ(storedTitles().size(), 3u) << "nothing without a selected row";
    page->getTableView()->selectRow(2);
    send("KTRemove");
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Melodic", "Percussive"}));
    EXPECT_TRUE(autodetectIsOn());
    // The stored title outlives its set. No remaining set bears it, so the page has no chosen set
    // to show and autodetect is on.
    EXPECT_STREQ(KTCast<KTString>(stored("QVSelectedDetectSoundFileParameterSetTitle"))->getCString(), "New Parameter Set");

    page->getTableView()->selectRow(1);
    send("QVChooseDetectParameterAction");
    EXPECT_STREQ(page->getChosenParameterSet()->getTitle()->getCString(), "Percussive");
    send("QVChooseDetectParameterAction", page->getAutodetectButton());
    EXPECT_EQ(page->getChosenParameterSet(), nullptr);
    EXPECT_TRUE(autodetectIsOn());
}

TEST_F(DetectionSetsTest, WithoutThePolyphonicAlgorithmTheEditWindowOffersThreeSeparations)
{
    QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(false);
    // This controller is the test's own and not the shared one that the fixture resets, which is
    // why the test closes it at the end.
    KTRef<QVDetectParametersController> controller = KTRef<QVDetectParametersController>::adopt(KTNewObject<QVDetectParametersController>());
    controller->makeWindow();
    KTDictionary* named = controller->getNamedObjects();
    ASSERT_NE(named, nullptr);
    auto* matrix = KTCast<KTControlMatrix>(named->getObjectForKey(KTSTR("SeparationTypeMatrix")));
    auto* polyphonic = KTCast<KTControl>(named->getObjectForKey(KTSTR("PolyphonicSeparationItem")));
    auto* percussive = KTCast<KTControl>(named->getObjectForKey(KTSTR("PercussiveAlgoItem")));
    ASSERT_NE(matrix, nullptr);
    ASSERT_NE(polyphonic, nullptr);
    ASSERT_NE(percussive, nullptr);
    EXPECT_EQ(matrix->getMatrixSize().width, 1);
    EXPECT_EQ(matrix->getMatrixSize().height, 3);
    // The frame shrinks together with the matrix, so no gap is left where a fourth row would be.
    EXPECT_EQ(matrix->getFrame().height, matrix->getFrameSizeForMatrixSize(KTMakeSize(1, 3)).height);
    // The cell is found under its polyphonic name but stands for "No Separation" here. Its tag is
    // 3 although the rows number 0 to 2, so the tag is not the row index.
    EXPECT_STREQ(polyphonic->getTitle()->getCString(), "No Separation");
    EXPECT_EQ(polyphonic->getTag(), 3);
    EXPECT_STREQ(percussive->getTitle()->getCString(), "Percussive");
    ASSERT_NE(controller->getDisplayGroup(), nullptr);
    controller->close();
}

TEST_F(DetectionSetsTest, ExportedSetsImportAgainAndOtherFilesAreRefused)
{
    QVDetectParametersPrefCtrl::createDefaultParameterSetsIfNecessary();
    show();
    const std::string exported = folder + "/melodic.xml";
    page->getTableView()->selectRow(0);
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(exported);
    send("KTExportAction");
    ASSERT_TRUE(std::filesystem::exists(exported));
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({exported});
    send("KTImportAction");
    // Import appends and does not replace: a second Melodic stands beside the first, as titles
    // need not be unique.
    EXPECT_EQ(storedTitles(), (std::vector<std::string>{"Melodic", "Percussive", "Melodic"}));
    EXPECT_TRUE(alerts().empty());

    // A key-value archive of something else, and a file that is no archive.
    const std::string other = folder + "/other.xml";
    KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
    // This file is a well-formed archive whose root is a dictionary, so it is refused for what it
    // holds and not for how it is written.
    ASSERT_TRUE(archiver->writeObjectToFile(KTDictionary::createWithObjectsAndKeys(KTSTR("x"), KTSTR("y"), nullptr), pathOf(other)));
    const std::string garbage = folder + "/garbage.xml";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the import reads it.
    std::ofstream(garbage) << "<plist><dict><key>";
    for (const std::string& refused : {other, garbage}) {
        Platform::HeadlessFileDialogs::shared().queueOpenAnswer({refused});
        send("KTImportAction");
    }
    EXPECT_EQ(storedTitles().size(), 3u);
    ASSERT_EQ(alerts().size(), 2u);
    for (const auto& alert : alerts())
        EXPECT_EQ(alert.text, "The file does not contain a detection parameter set.");

    // A folder stands where the file should go.
    std::filesystem::create_directories(folder + "/taken.xml");
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(folder + "/taken.xml");
    send("KTExportAction");
    ASSERT_EQ(alerts().size(), 3u);
    // rfind with position 0 can match just at the start, so this checks the prefix and leaves the
    // reason that follows it open.
    EXPECT_EQ(alerts().back().text.rfind("Cannot export detection parameters: ", 0), 0u) << alerts().back().text;
}

} // namespace
