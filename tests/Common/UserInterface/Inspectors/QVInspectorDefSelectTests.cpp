// The definition select and redetect inspectors: over a melody view that
// answers a chosen tool and selection and records what the inspectors send,
// and over a real definition editor whose recording holds (or lacks) the data
// to separate its notes again, where the view's answer to each action shows.
#include "MelodyViews/RecordedEditorTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"
#include "Common/UserInterface/Inspectors/QVToolInspectors.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <string>
#include <vector>

namespace hrmvtest {
namespace {

// Records the actions handed to the application and whether any came with a sender.
class DefinitionTestApplication : public QVHarmovaApplication {
    KT_DECLARE_CLASS(DefinitionTestApplication)
public:
    void handleAction(KTAction* action) override
    {
        // The name is copied into a std::string, so the record stays valid after the action itself
        // is gone.
        actions.push_back(action->getName()->getCString());
        // Any one of the three possible senders is enough to set the flag. Nothing sets it back,
        // so it covers every action handled since the application was made.
        if (action->getSendingControl() || action->getSendingMenuItem() || action->getSendingMatrixController())
            sentWithSender = true;
    }
    std::vector<std::string> actions;
    bool sentWithSender = false;
};

KT_IMPLEMENT_CLASS(DefinitionTestApplication, QVHarmovaApplication)

// Answers the tool, selection and separation editing the test sets and
// records the inspector actions and the actions passed on.
class DefinitionFakeView : public TestHrmvView {
public:
    static KTRef<DefinitionFakeView> make()
    {
        // adopt takes over the reference that new returns, so the KTRef is the sole owner and no
        // extra release is needed. The cast restores the concrete type after _initNewObject.
        return KTRef<DefinitionFakeView>::adopt(static_cast<DefinitionFakeView*>((new DefinitionFakeView)->_initNewObject()));
    }
    KTList* getSelectedNotes() override
    {
        // The argument list ends at a null pointer, so passing nullptr alone gives an empty list.
        // A new list is built on each call, in the order of the selection vector, so a test can
        // change the selection between two refreshes.
        KTList* list = KTList::createWithObjects(nullptr);
        for (QVMelodyNote* note : selection)
            list->addObject(note);
        return list;
    }
    bool isEditingNoteSeparationsEnabled() override { return editsSeparations; }
    QVHrmvViewController* getHrmvViewController() override { return controller; }
    // Actions land here with the number the inspector attached, while those in handleAction below
    // carry a name alone. Keeping the two records apart lets a test tell an action the inspector
    // understood from one it merely passed on. The note list is ignored.
    void handleInspectorAction(KTAction* action, float value, KTList*) override { sent.emplace_back(action->getName()->getCString(), value); }
    void handleAction(KTAction* action) override { passed.push_back(action->getName()->getCString()); }
    // Writes the inherited field directly, with no refresh of any inspector, so a test calls
    // updateControls itself after changing the tool.
    void setTool(int mode) { _toolMode = mode; }

    // Plain pointers that this view does not own. The notes have to stay alive through the melody
    // for as long as they are listed here.
    std::vector<QVMelodyNote*> selection;
    bool editsSeparations = true;
    QVHrmvViewController* controller = nullptr;
    std::vector<std::pair<std::string, float>> sent;
    std::vector<std::string> passed;
};

// Looks a control up by its outlet name. The cast is unchecked, so the caller must name a type the
// control really has; KTControl is enough where only the title, integer value or enabled state is
// read.
template <class Outlet>
Outlet* outletOf(QVInspector* inspector, const char* name)
{
    return static_cast<Outlet*>(inspector->getValueForKey(KTString::createWithCString(name)));
}

KTPopUpButton* modePopUpOf(QVInspector* inspector) { return outletOf<KTPopUpButton>(inspector, "separationModePopUp"); }

std::string textOf(KTControl* control) { return control->getTitle()->getCString(); }

std::vector<std::string> itemTitles(KTPopUpButton* popUp)
{
    std::vector<std::string> titles;
    for (int i = 0; i < popUp->getItemCount(); ++i)
        titles.push_back(popUp->getItemTitleAtIndex(i)->getCString());
    return titles;
}

// Returns -1 when no item has the title. The menu has a different layout with and without the
// polyphonic algorithm, so tests look items up by title instead of relying on a fixed index.
int itemIndexTitled(KTPopUpButton* popUp, const std::string& title)
{
    const std::vector<std::string> titles = itemTitles(popUp);
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == title)
            return int(i);
    return -1;
}

// The action is given a name and nothing more, so the inspector has to take the value from its own
// controls. A test therefore sets the control first and sends the action afterwards.
void sendAction(QVInspector* inspector, const char* name) { inspector->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }

// The index must be set before the action goes out, because the inspector decides what to send
// from the item selected at that moment. Setting the index sends nothing by itself, which the
// tests expecting exactly one action depend on.
void chooseItem(QVInspector* inspector, int index)
{
    modePopUpOf(inspector)->setSelectedIndex(index);
    sendAction(inspector, "QVTakeSeparationModeAction");
}

// Builds an inspector that no editor shows. The view may be null. The menu items are in place once
// makeView has run, so a PolyphonicAlgorithmScope has to be opened before this call to affect
// them.
template <class Inspector>
KTRef<Inspector> makeDefinitionInspector(QVHrmvView* view)
{
    KTRef<Inspector> inspector = KTRef<Inspector>::adopt(KTNewObject<Inspector>());
    inspector->initForHrmvView(view);
    inspector->makeView();
    return inspector;
}

// The polyphonic algorithm is switched for one test only.
class PolyphonicAlgorithmScope {
public:
    // The setting is static and shared by all tests in the process. The old value is read in the
    // initializer, before the body overwrites it.
    explicit PolyphonicAlgorithmScope(bool enabled) : _previous(QVHarmovaProcessor::isPolyphonicAlgorithmEnabled())
    {
        QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(enabled);
    }
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so the
    // next loop pass or test starts from the earlier setting.
    ~PolyphonicAlgorithmScope() { QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(_previous); }

private:
    bool _previous;
};

// The order matters, since tests address items by position: 0 to 3 are the separation modes, 4 and
// 8 the separators, 5 to 7 the resets, 9 and 10 the redetection items. Without the polyphonic
// algorithm items 2 and 7 drop out, which leaves nine and moves the later ones up.
const std::vector<std::string> kPolyphonicItems = {"Melodic Separation", "Percussive Separation", "Polyphonic Separation",
    "No Note Separations", "--- Reset Detection: ---", "Reset Detection to Melodic Mode", "Reset Detection to Percussive Mode",
    "Reset Detection to Polyphonic Mode", "--- Redetect: ----------", "Redetect Audio File", "Select Detection Parameter Set..."};

class DefinitionInspectorFakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The inspectors are not handed this object, yet their application actions arrive in it,
        // so it has to exist before any inspector sends one.
        application = KTNewObject<DefinitionTestApplication>();
        document = KTNewObject<QVArrangementDocument>();
        // Borrowed from the document's first track, so it is not released in TearDown and must not
        // be used after the document is.
        melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
        controller = KTNewObject<TestEditorController>();
        view = DefinitionFakeView::make();
        view->controller = controller;
    }
    void TearDown() override
    {
        // Assigning an empty reference lets go of the view first, because it holds a plain pointer
        // to the controller released next.
        view = KTRef<DefinitionFakeView>();
        controller->release();
        document->release();
        application->release();
    }
    // Appends a note, using the count before insertion as its position: the first gets the values
    // 0, 0, 1 and the second 1, 1, 2. Pitch is in hundredths of a semitone, so 6000 is note 60.
    QVMelodyNote* addNote(float pitch)
    {
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        const int index = melody->melodyNotes()->getCount();
        note->initWithValues(index, index, index + 1, pitch);
        melody->_insertNoteAtIndex(note.get(), index);
        // The local reference ends with this function, so the returned pointer relies on the
        // melody holding the note.
        return note.get();
    }

    // Declared first and so destroyed last, after the loop and the view reference that follow it.
    ScopedPool pool;
    HeadlessLoopScope loop;
    DefinitionTestApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    QVMelody* melody = nullptr;
    TestEditorController* controller = nullptr;
    KTRef<DefinitionFakeView> view;
};

TEST_F(DefinitionInspectorFakeTest, TheStripsAreTallerAndTheSelectStripWider)
{
    auto select = makeDefinitionInspector<QVInspectorDefSelect>(view.get());
    auto redetect = makeDefinitionInspector<QVInspectorDefRedetect>(view.get());
    EXPECT_EQ(select->getInspectorType(), 15);
    EXPECT_EQ(redetect->getInspectorType(), 16);
    EXPECT_FLOAT_EQ(select->getView()->getFrame().width, 700);
    EXPECT_FLOAT_EQ(select->getView()->getFrame().height, 34);
    EXPECT_FLOAT_EQ(redetect->getView()->getFrame().width, 500);
    EXPECT_FLOAT_EQ(redetect->getView()->getFrame().height, 34);
    // Both inspectors use the same outlet names but caption them differently, so the helpers and
    // the tests that loop over both can share one lookup.
    EXPECT_EQ(textOf(outletOf<KTControl>(select.get(), "combFilterButton")), "emph");
    EXPECT_EQ(textOf(outletOf<KTControl>(select.get(), "suboctaveButton")), "rough");
    EXPECT_EQ(textOf(outletOf<KTControl>(redetect.get(), "combFilterButton")), "Force Pitch");
    EXPECT_EQ(textOf(outletOf<KTControl>(redetect.get(), "suboctaveButton")), "Roughness");
}

TEST_F(DefinitionInspectorFakeTest, ThePolyphonicAlgorithmDecidesBetweenElevenAndNineItemsWithTheSeparatorsAlwaysDisabled)
{
    for (bool polyphonic : {true, false}) {
        PolyphonicAlgorithmScope algorithm(polyphonic);
        auto select = makeDefinitionInspector<QVInspectorDefSelect>(view.get());
        KTPopUpButton* popUp = modePopUpOf(select.get());
        std::vector<std::string> expected = kPolyphonicItems;
        // Removes the two titles containing the word, "Polyphonic Separation" and "Reset Detection
        // to Polyphonic Mode", and leaves the rest in order: 11 items become 9.
        if (!polyphonic)
            std::erase_if(expected, [](const std::string& title) { return title.find("Polyphonic") != std::string::npos; });
        // Compared before any updateControls call, so the list has to be complete as soon as the
        // view is made.
        EXPECT_EQ(itemTitles(popUp), expected) << polyphonic;
        // Whatever the tool, the separators stay disabled and nothing else is.
        for (int tool : {0, 3, 7, 43}) {
            view->setTool(tool);
            select->updateControls(true);
            for (int i = 0; i < popUp->getItemCount(); ++i) {
                // rfind with position 0 can match only at the start, which makes it a prefix test.
                const bool separator = expected[size_t(i)].rfind("---", 0) == 0;
                // The commands are the items after "No Note Separations" that are not separators.
                // That title sits at index 3 with the polyphonic algorithm and at 2 without it.
                const bool command = i > itemIndexTitled(popUp, "No Note Separations") && !separator;
                // Tool 3 is the exception: it disables the commands as well. In the eleven-item
                // menu that turns off 5, 6, 7, 9 and 10 besides the separators 4 and 8, while the
                // modes 0 to 3 stay enabled.
                EXPECT_EQ(popUp->isItemAtIndexEnabled(i), !separator && !(command && tool == 3)) << expected[size_t(i)] << " tool " << tool;
            }
        }
    }
}

TEST_F(DefinitionInspectorFakeTest, EachItemSendsItsModeOrApplicationActionAndEveryChoiceRefreshes)
{
    // One row per menu choice. A mode item reaches the view, a command reaches the application,
    // and a separator reaches neither, though it still causes a refresh.
    struct Case {
        bool polyphonic;
        int index;
        const char* modeAction; // x of the mode action, else none
        // The mode number plus a half, so 3.5 stands for mode 3. It follows the mode and not the
        // menu position: "No Note Separations" sends 3.5 from index 3 in the long menu and from
        // index 2 in the short one.
        float x;
        const char* applicationAction;
    };
    const Case cases[] = {
        {true, 0, "QVTakeSeparationModeAction", 0.5f, nullptr},
        {true, 1, "QVTakeSeparationModeAction", 1.5f, nullptr},
        {true, 2, "QVTakeSeparationModeAction", 2.5f, nullptr},
        {true, 3, "QVTakeSeparationModeAction", 3.5f, nullptr},
        {true, 4, nullptr, 0, nullptr},
        {true, 5, nullptr, 0, "QVResetDetectionToMelodicModeAction"},
        {true, 6, nullptr, 0, "QVResetDetectionToPercussiveModeAction"},
        {true, 7, nullptr, 0, "QVResetDetectionToPolyphonicModeAction"},
        {true, 8, nullptr, 0, nullptr},
        {true, 9, nullptr, 0, "QVRedetectWithCustomParametersAction"},
        {true, 10, nullptr, 0, "QVShowDetectionPreferencesAction"},
        {false, 2, "QVTakeSeparationModeAction", 3.5f, nullptr},
        {false, 3, nullptr, 0, nullptr},
        {false, 4, nullptr, 0, "QVResetDetectionToMelodicModeAction"},
        {false, 5, nullptr, 0, "QVResetDetectionToPercussiveModeAction"},
        {false, 6, nullptr, 0, nullptr},
        {false, 7, nullptr, 0, "QVRedetectWithCustomParametersAction"},
        {false, 8, nullptr, 0, "QVShowDetectionPreferencesAction"},
    };
    for (const Case& c : cases) {
        PolyphonicAlgorithmScope algorithm(c.polyphonic);
        auto select = makeDefinitionInspector<QVInspectorDefSelect>(view.get());
        // View, application and controller are shared by all rows, so the records are emptied for
        // each one.
        view->sent.clear();
        application->actions.clear();
        // The counter keeps growing from row to row, so the test compares against its value just
        // before the choice.
        const int updates = controller->controlUpdates;
        chooseItem(select.get(), c.index);
        const std::string label = std::to_string(c.index) + (c.polyphonic ? " with polyphonic" : " without");
        if (c.modeAction) {
            // An ASSERT, because the next lines read element 0 and would run past an empty vector.
            ASSERT_EQ(view->sent.size(), 1u) << label;
            EXPECT_EQ(view->sent[0].first, c.modeAction) << label;
            EXPECT_FLOAT_EQ(view->sent[0].second, c.x) << label;
        } else {
            EXPECT_TRUE(view->sent.empty()) << label;
        }
        if (c.applicationAction)
            EXPECT_EQ(application->actions, std::vector<std::string>{c.applicationAction}) << label;
        else
            EXPECT_TRUE(application->actions.empty()) << label;
        // Exactly one refresh, also for a separator: without it the popup would go on showing an
        // item that is not a mode.
        EXPECT_EQ(controller->controlUpdates, updates + 1) << label;
        // The refresh shows the view's mode again (melodic: a plain view has none).
        EXPECT_EQ(modePopUpOf(select.get())->getSelectedIndex(), 0) << label;
        EXPECT_TRUE(view->passed.empty()) << label;
    }
    // Checked once after the loop, since the flag keeps any hit from an earlier row.
    EXPECT_FALSE(application->sentWithSender);
}

TEST_F(DefinitionInspectorFakeTest, TheNoteSeparationToolDisablesTheCommandsButNotTheSettings)
{
    auto select = makeDefinitionInspector<QVInspectorDefSelect>(view.get());
    auto* sensitivity = outletOf<KTTextField>(select.get(), "separationSensitivityField");
    auto* silence = outletOf<KTTextField>(select.get(), "silenceLimitField");
    KTPopUpButton* popUp = modePopUpOf(select.get());
    const int redetect = itemIndexTitled(popUp, "Redetect Audio File");
    const int reset = itemIndexTitled(popUp, "Reset Detection to Melodic Mode");
    // Settings and commands depend on different things. Tools 6 and 7 turn the settings off even
    // where separations may be edited, and so does editsSeparations being false with any tool
    // listed. The commands go off with tool 3 alone, whatever the settings do, as the last two
    // rows show.
    const struct {
        int tool;
        bool editsSeparations;
        bool settings;
        bool commands;
    } cases[] = {
        {0, true, true, true},
        {3, true, true, false},
        {43, true, true, true},
        {7, true, false, true},
        {6, true, false, true},
        {0, false, false, true},
        {3, false, false, false},
    };
    for (const auto& c : cases) {
        view->setTool(c.tool);
        view->editsSeparations = c.editsSeparations;
        select->updateControls(true);
        const std::string label = "tool " + std::to_string(c.tool) + (c.editsSeparations ? "" : " without separation editing");
        EXPECT_EQ(sensitivity->isEnabled(), c.settings) << label;
        EXPECT_EQ(silence->isEnabled(), c.settings) << label;
        EXPECT_EQ(popUp->isEnabled(), c.settings) << label;
        EXPECT_EQ(popUp->isItemAtIndexEnabled(redetect), c.commands) << label;
        EXPECT_EQ(popUp->isItemAtIndexEnabled(reset), c.commands) << label;
        // The state of an item is separate from that of the popup: the first mode stays enabled
        // even in rows where the whole popup is disabled.
        EXPECT_TRUE(popUp->isItemAtIndexEnabled(0)) << label;
    }
}

TEST_F(DefinitionInspectorFakeTest, OneNoteShowsWhereItsPitchWasDetectedAndTwoShowDashes)
{
    QVMelodyNote* first = addNote(6720);
    // The detected pitch is the note's pitch plus this correction: 6720 + 190 = 6910. That is 10
    // cents above note 69, or 440 * 2^(10/1200) = 442.6 Hz, shown as 443. Without the correction
    // the fields would read note 67 and about 397 Hz.
    first->_setPitchDetectCorrection(190);
    QVMelodyNote* second = addNote(6000);
    auto select = makeDefinitionInspector<QVInspectorDefSelect>(view.get());
    auto redetect = makeDefinitionInspector<QVInspectorDefRedetect>(view.get());
    // The two references have unrelated template types, so both are cast to the common base to fit
    // one list.
    for (QVInspector* inspector : {static_cast<QVInspector*>(select.get()), static_cast<QVInspector*>(redetect.get())}) {
        auto* name = outletOf<KTTextField>(inspector, "noteNameField");
        auto* hertz = outletOf<KTTextField>(inspector, "hertzField");
        view->selection = {first};
        inspector->updateControls(true);
        EXPECT_EQ(name->getIntValue(), 69);
        // Tests only the start of the text, so anything written after the number does not matter.
        EXPECT_EQ(textOf(hertz).rfind("443", 0), 0u) << textOf(hertz);
        EXPECT_FALSE(name->isEnabled());
        EXPECT_FALSE(hertz->isEnabled());
        view->selection = {first, second};
        inspector->updateControls(true);
        EXPECT_EQ(textOf(name), "---");
        EXPECT_EQ(textOf(hertz), "---");
        EXPECT_FALSE(name->isEnabled());
        EXPECT_FALSE(hertz->isEnabled());
    }
}

TEST_F(DefinitionInspectorFakeTest, TheFieldsAndSwitchesSendTheirNumbersAndOtherActionsGoToTheView)
{
    view->setTool(0);
    auto select = makeDefinitionInspector<QVInspectorDefSelect>(view.get());
    outletOf<KTTextField>(select.get(), "noteNameField")->setIntValue(62);
    outletOf<KTTextField>(select.get(), "separationSensitivityField")->setFloatValue(1.25f);
    outletOf<KTTextField>(select.get(), "silenceLimitField")->setFloatValue(0.5f);
    // Set to 1 on purpose: the select inspector is still expected to send 0 for this switch below,
    // because there the action is a plain toggle and carries no state.
    outletOf<KTControl>(select.get(), "suboctaveButton")->setIntValue(1);
    for (const char* name : {"QVTakeNoteNameAction", "QVTakeSeparationSensitivityAction", "QVTakeSilenceLimitAction",
             "QVTakeShouldUseCombFilterOnRedetection", "QVTakeShouldUseSuboctaveOnRedetection", "QVSeparateTrillAction", "QVSeparateSlideAction",
             "QVToggleShouldMakeGroupOnTrillOrSlideSeparationAction", "QVSomeOtherAction"})
        sendAction(select.get(), name);
    // The silence limit is left out, as its number cannot be compared exactly. The view's record
    // is therefore one entry longer than this list.
    const std::vector<std::pair<std::string, float>> sent = {{"QVTakeNoteNameAction", 62}, {"QVTakeSeparationSensitivityAction", 1.25f},
        {"QVTakeShouldUseCombFilterOnRedetection", 0}, {"QVTakeShouldUseSuboctaveOnRedetection", 0}, {"QVSeparateTrillAction", 0},
        {"QVSeparateSlideAction", 0}, {"QVToggleShouldMakeGroupOnTrillOrSlideSeparationAction", 0}};
    ASSERT_EQ(view->sent.size(), sent.size() + 1);
    EXPECT_EQ(view->sent[0], sent[0]);
    EXPECT_EQ(view->sent[1], sent[1]);
    // The silence limit reads back through its decibels, to a tenth of one.
    EXPECT_EQ(view->sent[2].first, "QVTakeSilenceLimitAction");
    // 0.5 is -6.02 dB, kept as -6.0, which converts back to 0.501. An exact comparison would fail.
    EXPECT_NEAR(view->sent[2].second, 0.5f, 0.01f);
    // The silence limit takes place 2 in the view's record, so from there on entry i of the
    // expected list matches entry i + 1 of the record.
    for (size_t i = 2; i < sent.size(); ++i)
        EXPECT_EQ(view->sent[i + 1], sent[i]);
    EXPECT_EQ(view->passed, std::vector<std::string>{"QVSomeOtherAction"});

    // The redetect inspector's switches carry their state; its note field goes to the view.
    view->sent.clear();
    view->passed.clear();
    auto redetect = makeDefinitionInspector<QVInspectorDefRedetect>(view.get());
    // Only this switch is turned on, so the two actions show both states: 0.5 for off and 1.5 for
    // on.
    outletOf<KTControl>(redetect.get(), "suboctaveButton")->setIntValue(1);
    for (const char* name : {"QVTakeShouldUseCombFilterOnRedetection", "QVTakeShouldUseSuboctaveOnRedetection", "QVTakeNoteNameAction"})
        sendAction(redetect.get(), name);
    EXPECT_EQ(view->sent, (std::vector<std::pair<std::string, float>>{
                              {"QVTakeShouldUseCombFilterOnRedetection", 0.5f}, {"QVTakeShouldUseSuboctaveOnRedetection", 1.5f}}));
    // The select inspector turns this same action into a value for handleInspectorAction; the
    // redetect inspector hands it on unchanged.
    EXPECT_EQ(view->passed, std::vector<std::string>{"QVTakeNoteNameAction"});
}

TEST_F(DefinitionInspectorFakeTest, WithoutAMelodyViewActionsAreIgnoredAndTypedSettingsAreHeld)
{
    auto lone = makeDefinitionInspector<QVInspectorDefSelect>(nullptr);
    lone->updateControls(true);
    sendAction(lone.get(), "QVTakeSeparationSensitivityAction");
    // Index 9 is "Redetect Audio File" in the eleven-item menu, a command meant for the
    // application. With no view even that must not be sent.
    chooseItem(lone.get(), 9);
    EXPECT_TRUE(application->actions.empty());
    auto loneRedetect = makeDefinitionInspector<QVInspectorDefRedetect>(nullptr);
    loneRedetect->updateControls(true);
    // No expectation follows, because there is no view to record anything: the check is that the
    // call returns normally.
    sendAction(loneRedetect.get(), "QVTakeShouldUseSuboctaveOnRedetection");

    auto select = makeDefinitionInspector<QVInspectorDefSelect>(view.get());
    auto* sensitivity = outletOf<KTTextField>(select.get(), "separationSensitivityField");
    auto* silence = outletOf<KTTextField>(select.get(), "silenceLimitField");
    // Sets the text as if typed, so that the field's own parsing and limits apply. The value is
    // held between 0 and 2, which the two entries here test from above and below.
    sensitivity->setTitle(KTSTR("350"));
    EXPECT_FLOAT_EQ(sensitivity->getFloatValue(), 2);
    sensitivity->setTitle(KTSTR("-20"));
    EXPECT_FLOAT_EQ(sensitivity->getFloatValue(), 0);
    // +6 dB would be a factor of about 2, so the field holds it at 1, the value of 0 dB.
    silence->setTitle(KTSTR("+6"));
    EXPECT_FLOAT_EQ(silence->getFloatValue(), 1);
    silence->setTitle(KTSTR("-20"));
    // -20 dB is 10^(-20/20) = 0.1, inside the range, so it is converted and not limited.
    EXPECT_NEAR(silence->getFloatValue(), 0.1f, 0.001f);
}

//==============================================================================
// Over a real definition editor

class DefinitionInspectorEditorTest : public DefEditorWindowTest {
protected:
    void SetUp() override
    {
        // Has to come first: the window and editor used below belong to the base fixture.
        DefEditorWindowTest::SetUp();
        window->orderFront();
        wave = makeWave(3.0);
        addNote(wave, 0.0, 0.05, 1.0, 6000);
        addNote(wave, 1.0, 1.05, 2.0, 6400);
        addNote(wave, 2.0, 2.05, 2.9, 6700);
        melody = makeSegmentInMelody(wave)->getMelody();
        editor->setEditedMelody(melody);
        // The starting values that later tests compare against. They are set after the editor has
        // taken the melody, so a test calls updateControls before reading them from the
        // inspector's fields.
        parameters()->setSeparationPeakLimit(1.5f);
        parameters()->setSilenceNoteLimit(0.1f);
        parameters()->setNoteSeparationMode(1);
    }
    QVDetectSoundfileParameters* parameters() { return wave->getDetectSoundfileParameters(); }
    // Null when the editor shows some other inspector, hence the ASSERT_NE after nearly every
    // call.
    QVInspectorDefSelect* shownInspector() { return dynamic_cast<QVInspectorDefSelect*>(editor->getCurrentInspector()); }
    void selectNote(int index)
    {
        TZDisplayRep* rep = editor->getCurrentMelodyRep();
        // Clears the earlier selection first, so that exactly one note ends up selected and the
        // name field shows a number instead of dashes.
        rep->deselectAllSubRepresentations();
        rep->selectRepsOfTypesForItems(editor->getHitSubrepTypes(), KTList::createWithObjects(melody->noteAt(index), nullptr));
    }
    // Collects every alert shown so far, so a test counts them from its beginning.
    std::vector<Platform::AlertRequest> alerts() { return loopScope->headless()->getShownAlerts(); }

    AnalysedWave* wave = nullptr;
    QVMelody* melody = nullptr;
};

TEST_F(DefinitionInspectorEditorTest, TheSelectStripShowsTheRecordingsSeparationSettings)
{
    QVInspectorDefSelect* select = shownInspector();
    ASSERT_NE(select, nullptr);
    select->updateControls(true);
    EXPECT_FLOAT_EQ(outletOf<KTTextField>(select, "separationSensitivityField")->getFloatValue(), 1.5f);
    EXPECT_NEAR(outletOf<KTTextField>(select, "silenceLimitField")->getFloatValue(), 0.1f, 0.001f);
    EXPECT_EQ(modePopUpOf(select)->getSelectedIndex(), 1);
}

// Mode 2 has no item in the short menu, so the popup falls back to "No Note Separations". The
// recording's mode and the menu index also part here: mode 3 is item 2 when the polyphonic item is
// absent.
TEST_F(DefinitionInspectorEditorTest, APolyphonicRecordingWithoutThePolyphonicAlgorithmReadsNoNoteSeparations)
{
    const struct {
        bool polyphonic;
        int mode;
        const char* shown;
    } cases[] = {
        {true, 2, "Polyphonic Separation"},
        {true, 3, "No Note Separations"},
        {false, 2, "No Note Separations"},
        {false, 3, "No Note Separations"},
        {false, 0, "Melodic Separation"},
    };
    for (const auto& c : cases) {
        PolyphonicAlgorithmScope algorithm(c.polyphonic);
        parameters()->setNoteSeparationMode(c.mode);
        // A new inspector for each row, because its menu has to be built under that row's
        // algorithm setting; the one the editor already shows was made before it.
        auto select = makeDefinitionInspector<QVInspectorDefSelect>(editor);
        select->updateControls(true);
        KTPopUpButton* popUp = modePopUpOf(select.get());
        EXPECT_EQ(popUp->getItemCount(), c.polyphonic ? 11 : 9);
        EXPECT_EQ(std::string(popUp->getItemTitleAtIndex(popUp->getSelectedIndex())->getCString()), c.shown)
            << "mode " << c.mode << (c.polyphonic ? " with polyphonic" : " without");
    }
}

TEST_F(DefinitionInspectorEditorTest, TheRedetectionSwitchesNeedTonalNotesAndARedetectingTool)
{
    editor->setUsesCombFilterOnRedetection(true);
    QVInspectorDefSelect* select = shownInspector();
    ASSERT_NE(select, nullptr);
    auto* emphasis = outletOf<KTControl>(select, "combFilterButton");
    auto* roughness = outletOf<KTControl>(select, "suboctaveButton");
    select->updateControls(true);
    EXPECT_TRUE(emphasis->isEnabled());
    EXPECT_EQ(emphasis->getIntValue(), 1);
    EXPECT_EQ(roughness->getIntValue(), 0);

    // The pitch-correction tool keeps the switches but not the separation settings.
    editor->setToolMode(QVCorrectDetectedPitchTool);
    // The editor keeps the same inspector across these tools, so the control pointers fetched
    // above remain usable. No updateControls call follows: changing the tool has to refresh the
    // strip by itself.
    ASSERT_EQ(shownInspector(), select);
    EXPECT_TRUE(emphasis->isEnabled());
    EXPECT_EQ(emphasis->getIntValue(), 1);
    EXPECT_FALSE(outletOf<KTControl>(select, "separationSensitivityField")->isEnabled());
    EXPECT_FALSE(outletOf<KTControl>(select, "silenceLimitField")->isEnabled());
    EXPECT_FALSE(modePopUpOf(select)->isEnabled());

    // With this tool the switch reads 0 although the view's option is still on, since a disabled
    // switch shows off.
    editor->setToolMode(QVNoteSeparationTool);
    EXPECT_FALSE(emphasis->isEnabled());
    EXPECT_EQ(emphasis->getIntValue(), 0);

    // Goes back to a tool that allows the switches, so that the missing tonal meaning is the one
    // reason left for them to be disabled.
    editor->setToolMode(QVCorrectDetectedPitchTool);
    melody->setNotesHaveTonalMeaning(false);
    select->updateControls(true);
    EXPECT_FALSE(emphasis->isEnabled());
    EXPECT_FALSE(roughness->isEnabled());
    EXPECT_EQ(emphasis->getIntValue(), 0);
    EXPECT_TRUE(editor->isUsingCombFilterOnRedetection()) << "the view keeps its option";
}

TEST_F(DefinitionInspectorEditorTest, TheRoughnessSwitchTogglesTheViewsOptionWhichBothInspectorsShow)
{
    QVInspectorDefSelect* select = shownInspector();
    ASSERT_NE(select, nullptr);
    // The button is not touched beforehand. The action alone flips the option, and the strip then
    // shows the new state without being told to update.
    sendAction(select, "QVTakeShouldUseSuboctaveOnRedetection");
    EXPECT_TRUE(editor->isUsingSuboctaveOnRedetection());
    EXPECT_FALSE(editor->isUsingCombFilterOnRedetection());
    EXPECT_EQ(outletOf<KTControl>(select, "suboctaveButton")->getIntValue(), 1);

    auto redetect = makeDefinitionInspector<QVInspectorDefRedetect>(editor);
    // This inspector is not the one the editor shows, so it has to be updated by hand, here and
    // again after the second toggle.
    redetect->updateControls(true);
    auto* roughness = outletOf<KTControl>(redetect.get(), "suboctaveButton");
    EXPECT_EQ(roughness->getIntValue(), 1);
    EXPECT_EQ(outletOf<KTControl>(redetect.get(), "combFilterButton")->getIntValue(), 0);
    // The button reads 1, so the action carries 1.5, and still the option goes off: the editor
    // flips its option and does not take the state from the number.
    sendAction(redetect.get(), "QVTakeShouldUseSuboctaveOnRedetection");
    EXPECT_FALSE(editor->isUsingSuboctaveOnRedetection());
    EXPECT_EQ(outletOf<KTControl>(select, "suboctaveButton")->getIntValue(), 0);
    redetect->updateControls(true);
    EXPECT_EQ(roughness->getIntValue(), 0);
}

TEST_F(DefinitionInspectorEditorTest, TheSettingsSeparateTheRecordingAgainWhenItHasSeparationData)
{
    // One entry is enough for the recording to count as having separation data. The fixture adds
    // none, which is what the refusal test further down relies on.
    wave->getNoteSeparations()->addObject(QVRawNoteSeparation::createWith(1.0, 1, QVRawNoteSeparation::kLowBandAttack));
    QVInspectorDefSelect* select = shownInspector();
    ASSERT_NE(select, nullptr);
    outletOf<KTTextField>(select, "separationSensitivityField")->setFloatValue(0.5f);
    sendAction(select, "QVTakeSeparationSensitivityAction");
    EXPECT_FLOAT_EQ(parameters()->getSeparationPeakLimit(), 0.5f);
    outletOf<KTTextField>(select, "silenceLimitField")->setFloatValue(0.05f);
    sendAction(select, "QVTakeSilenceLimitAction");
    // 0.05 is -26.02 dB and comes back from -26.0 as 0.0501, hence the tolerance.
    EXPECT_NEAR(wave->getSilenceNoteLimit(), 0.05f, 0.001f);

    // Without separations the recording becomes one note, which the melody takes.
    KTPopUpButton* popUp = modePopUpOf(select);
    chooseItem(select, itemIndexTitled(popUp, "No Note Separations"));
    EXPECT_EQ(parameters()->getNoteSeparationMode(), 3);
    // The fixture started with three notes, so a count of one shows that the new separation
    // reached the melody as well as the recording's parameters.
    EXPECT_EQ(melody->melodyNotes()->getCount(), 1);
    EXPECT_EQ(popUp->getSelectedIndex(), itemIndexTitled(popUp, "No Note Separations"));
    EXPECT_TRUE(alerts().empty());
}

TEST_F(DefinitionInspectorEditorTest, WithoutSeparationDataTheSettingsAreRefusedWithAnAlert)
{
    QVInspectorDefSelect* select = shownInspector();
    ASSERT_NE(select, nullptr);
    KTPopUpButton* popUp = modePopUpOf(select);
    chooseItem(select, itemIndexTitled(popUp, "No Note Separations"));
    outletOf<KTTextField>(select, "separationSensitivityField")->setFloatValue(0.5f);
    sendAction(select, "QVTakeSeparationSensitivityAction");
    // One alert for each of the two attempts. The ASSERT also protects the read of element 0
    // below.
    ASSERT_EQ(alerts().size(), 2u);
    EXPECT_EQ(alerts()[0].title, "Note Separations");
    // Mode, limit and notes all keep the fixture's values, so a refused setting leaves no partial
    // change behind.
    EXPECT_EQ(parameters()->getNoteSeparationMode(), 1);
    EXPECT_FLOAT_EQ(parameters()->getSeparationPeakLimit(), 1.5f);
    EXPECT_EQ(melody->melodyNotes()->getCount(), 3);
    // The refresh shows what is in force again.
    EXPECT_EQ(popUp->getSelectedIndex(), 1);
    EXPECT_FLOAT_EQ(outletOf<KTTextField>(select, "separationSensitivityField")->getFloatValue(), 1.5f);
}

TEST_F(DefinitionInspectorEditorTest, TheNoteNameSetsTheSelectedNotesDisplayPitch)
{
    // Selected before the inspector is fetched and updated, because the name field takes its
    // number from the selection: 6400 reads as 64.
    selectNote(1);
    QVInspectorDefSelect* select = shownInspector();
    ASSERT_NE(select, nullptr);
    select->updateControls(true);
    auto* name = outletOf<KTTextField>(select, "noteNameField");
    EXPECT_EQ(name->getIntValue(), 64);
    name->setIntValue(62);
    sendAction(select, "QVTakeNoteNameAction");
    // The typed note number becomes hundredths of a semitone, 62 * 100 = 6200. The neighbour
    // checked next keeps 6000, so the change stays with the selected note.
    EXPECT_FLOAT_EQ(melody->noteAt(1)->originalPitchCenter(), 6200);
    EXPECT_FLOAT_EQ(melody->noteAt(0)->originalPitchCenter(), 6000);
}

} // namespace
} // namespace hrmvtest
