// The Audio Unit editor over the plug-in layer's fake component: the rows
// of its own for boolean and indexed parameters, the preset and "File" bar,
// a unit's own view in the overlay (sized to the bounds the view takes and
// following its resizes), a view that fails, and settings files.
#include "KTAudioUITestSupport.h"
#include "KTFoundation/KTTestSupport.h"

#include "../Fakes/FakeAudioUnit.h"

#include "KTAudio/PlugIns/KTAppleAudioComponent.h"
#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/UserInterface/Processors/KTAudioProcessorAUController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Platform/Events/PlatformFileDialogs.h"
#include "Platform/PlugIns/PlatformAudioUnitViews.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <stdlib.h>

namespace {

// Opens the Audio Unit editor over a fake unit and, where a test wants it, a fake view, and checks
// the rows, the bar, the sizes and the settings files. Both fakes read their behaviour from a
// script shared by all tests, which SetUp resets; the view also writes its calls there. A test
// adjusts the scripts first and then calls open, which registers the unit, finds it through the
// catalogue methods, creates it and returns the controller of its panel. File dialogs answer from
// a queue and alerts are recorded, so nothing waits for a person.
constexpr uint32_t kSubtype = 0x65646974;      // 'edit'
constexpr uint32_t kManufacturer = 0x41636D65; // 'Acme'
constexpr uint32_t kViewType = 0x61756376;     // 'aucv'

// What the fake view component was asked, and what it answers.
struct FakeViewScript {
    float width = 500;
    float height = 300;
    // The two failures come at different stages. With openFails there is no view object at all; a
    // createError other than 0 is returned by a view that was opened and then could not be
    // created.
    int32_t createError = 0;
    bool openFails = false;
    // The calls in the order they came: "create" with the size offered, and "closed" when the view
    // is destroyed. Other calls are not noted.
    std::vector<std::string> calls;
    // Kept with its info pointer so that a test can report a resize as the unit's view would. Both
    // belong together: the handler has to be called with the info it was set with.
    PlatformAudioUnitView::ResizeHandler handler = nullptr;
    void* info = nullptr;
};

// Holds nothing but a pointer to the script, so the record of its calls can still be read after
// the view is gone.
class FakeUnitView : public PlatformAudioUnitView {
public:
    explicit FakeUnitView(FakeViewScript* script) : script(script) {}
    ~FakeUnitView() override { script->calls.push_back("closed"); }
    int32_t create(PlatformAudioUnit*, uint64_t parent, float width, float height) override
    {
        // The size is cut to whole numbers for the text, so 800 by 800 reads "create 800x800". The
        // call is noted even when an error is returned.
        script->calls.push_back("create " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
        return script->createError;
    }
    void getBounds(float* width, float* height) override
    {
        *width = script->width;
        *height = script->height;
    }
    void setResizeHandler(ResizeHandler handler, void* info) override
    {
        script->handler = handler;
        script->info = info;
    }
    FakeViewScript* script;
};

// The factory given to the registration in SetUp; data is the script registered with it. Null
// tells the caller that the component did not open, otherwise the new view passes to the caller,
// which has to delete it.
PlatformAudioUnitView* openFakeView(const PlatformAudioUnitViewDescription&, void* data)
{
    auto* script = static_cast<FakeViewScript*>(data);
    return script->openFails ? nullptr : new FakeUnitView(script);
}

// Builds one scripted parameter. The value also serves as the default, and without names the list
// of value strings stays empty, which is the case where the editor has to number the choices
// itself.
FakeAudioUnitScript::Parameter parameter(uint32_t id, const char* name, uint32_t unit, float value, float min, float max,
    std::vector<std::string> names = {})
{
    FakeAudioUnitScript::Parameter p;
    p.id = id;
    p.info.cName = name;
    p.info.name = name;
    p.info.hasName = true;
    p.info.unit = unit;
    p.info.minValue = min;
    p.info.maxValue = max;
    p.info.defaultValue = value;
    p.value = value;
    p.valueStrings = std::move(names);
    return p;
}

// The scripts outlive every test: a released unit and view close when the
// test's autorelease pool drains, after the test's own objects.
FakeAudioUnitScript& sharedScript()
{
    // Held by a pointer that is not deleted, so the script is still there while other static
    // objects are destroyed at the end of the program.
    static FakeAudioUnitScript* const script = new FakeAudioUnitScript;
    return *script;
}

FakeViewScript& sharedViewScript()
{
    static FakeViewScript* const script = new FakeViewScript;
    return *script;
}

// Owns the unit and refers to the two shared scripts. The view component is registered for every
// test, but the unit names it as its own only after open(true), so the tests without a view run
// beside a registered one.
class KTAudioProcessorAUControllerTest : public AudioUserInterfaceTest {
protected:
    void SetUp() override
    {
        AudioUserInterfaceTest::SetUp();
        char pattern[] = "/tmp/zephra-au-editor-XXXXXX";
        folder = mkdtemp(pattern);
        KTSetAlertPanelRunner(&recordAlertText);
        recordedAlertTexts().clear();
        Platform::HeadlessFileDialogs::shared().reset();
        // Assigned over and not replaced: the address stays the same, so a fake that still points
        // here keeps a valid script.
        script = FakeAudioUnitScript();
        viewScript = FakeViewScript();
        // One parameter for each kind of row: boolean, indexed without names, indexed with names,
        // and one of another unit. The first number is the id, while the tests address parameters
        // by position, so Mode has id 2 and is reached as index 1.
        script.parameters = {
            parameter(1, "Bypass", kPlatformAudioUnitParameterUnitBoolean, 0, 0, 1),
            parameter(2, "Mode", kPlatformAudioUnitParameterUnitIndexed, 2, 2, 4),
            parameter(3, "Shape", kPlatformAudioUnitParameterUnitIndexed, 1, 1, 2, {"Low", "High"}),
            parameter(4, "Gain", kPlatformAudioUnitParameterUnitGeneric, 0.5f, 0, 1),
        };
        PlatformAudioUnitViewDescription view;
        view.type = kViewType;
        view.subtype = kSubtype;
        view.manufacturer = kManufacturer;
        PlatformRegisterAudioUnitViewComponent(view, &openFakeView, &viewScript);
    }
    void TearDown() override
    {
        // A test whose unit was not created arrives here with an empty reference. The panel is
        // found by its unit, so it has to be closed before the reference is dropped below.
        if (unit)
            KTAudioProcessorPanel::closePanelForAudioProcessor(unit.get());
        KTAudioProcessorPanel::_resetPanels();
        unit = KTRef<KTAppleAudioComponent>();
        // Components registered by open would otherwise be found by the next test, whose open
        // expects to see one binary.
        PlatformRemoveAudioComponents();
        PlatformRemoveAudioUnitViewComponents();
        KTSetAlertPanelRunner(nullptr);
        Platform::HeadlessFileDialogs::shared().reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        AudioUserInterfaceTest::TearDown();
    }
    // The unit opened as the catalogue opens it, in its panel.
    KTAudioProcessorAUController* open(bool ownView)
    {
        // The unit names the view by the same three codes SetUp registered it under. Passing false
        // does not clear the list, which is emptied when SetUp resets the script.
        if (ownView) {
            PlatformAudioUnitViewDescription view;
            view.type = kViewType;
            view.subtype = kSubtype;
            view.manufacturer = kManufacturer;
            script.viewComponents = {view};
        }
        PlatformAudioComponent component;
        component.type = KTAppleAudioComponent::kTypeEffect;
        component.subtype = kSubtype;
        component.manufacturer = kManufacturer;
        component.name = "Acme: Editor";
        component.version = 0x00010000;
        component.factory = &FakeAudioUnit::open;
        component.factoryData = &script;
        // Registering adds a component each time. A test that opens twice calls
        // PlatformRemoveAudioComponents in between, so that the count of one below holds again.
        PlatformRegisterAudioComponent(component);
        KTList* binaries = KTAppleAudioComponent::getAudioPlugInBinariesForType(KTAppleAudioComponent::kTypeEffect);
        EXPECT_EQ(binaries->getCount(), 1);
        KTList* descriptions =
            KTAppleAudioComponent::getPlugInDescriptionsForPlugInBinary(static_cast<KTAudioPlugInBinary*>(binaries->getObjectAtIndex(0)));
        EXPECT_EQ(descriptions->getCount(), 1);
        // The fixture takes a reference of its own, because window() and TearDown look up the
        // panel by this unit long after open has returned.
        unit = KTRef<KTAppleAudioComponent>::retain(
            KTAppleAudioComponent::createWithPlugInDescription(static_cast<KTAudioPlugInDescription*>(descriptions->getObjectAtIndex(0))));
        // An ASSERT returns without a value and cannot be used in a function that returns a
        // pointer, so the check is followed by a return of its own and the callers assert on the
        // result.
        EXPECT_TRUE(unit);
        if (!unit)
            return nullptr;
        KTAudioProcessorPanel::openPanelForAudioProcessor(unit.get());
        KTAudioProcessorPanel* panel = KTAudioProcessorPanel::getPanelForAudioProcessor(unit.get());
        // Null both when no panel was opened and when its controller is of another class, so a
        // test that gets a pointer knows it has the Audio Unit editor.
        return panel ? KTCast<KTAudioProcessorAUController>(panel->getController()) : nullptr;
    }
    KTWindow* window() { return KTAudioProcessorPanel::getPanelForAudioProcessor(unit.get())->getWindow(); }
    // KTCast gives null for a row of another class, so asking for a row also checks which kind the
    // editor chose for that parameter.
    template <class Row>
    Row* row(KTAudioProcessorAUController* editor, int index)
    {
        return KTCast<Row>(editor->getParameterControllers()->getObjectAtIndex(index));
    }
    // Blank and disabled items are included, so the position in the result is the item's index in
    // the pop-up.
    std::vector<std::string> titlesOf(KTPopUpButton* popUp)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < popUp->getItemCount(); ++i)
            titles.push_back(testUtf8(popUp->getItemTitleAtIndex(i)));
        return titles;
    }

    std::filesystem::path folder;
    FakeAudioUnitScript& script = sharedScript();
    FakeViewScript& viewScript = sharedViewScript();
    KTRef<KTAppleAudioComponent> unit;
};

// The rows are checked for their layout and in both directions: the value of the unit shows in the
// control, and an action of the control reaches the unit.
TEST_F(KTAudioProcessorAUControllerTest, WithoutAViewBooleanAndIndexedParametersGetTheUnitsOwnRows)
{
    KTAudioProcessorAUController* editor = open(false);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getOverlayView(), nullptr);
    ASSERT_EQ(editor->getParameterControllers()->getCount(), 4);

    auto* bypass = row<KTAudioUnitBoolParameterCtrl>(editor, 0);
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->getView()->getFrame().width, 330) << "installed at the column's width";
    EXPECT_EQ(bypass->getView()->getFrame().height, 20);
    const _KTRect box = bypass->getButton()->getFrame();
    EXPECT_EQ(box.x, 95);
    EXPECT_EQ(box.width, 200);
    EXPECT_EQ(testUtf8(bypass->getButton()->getTitle()), "Bypass");

    auto* mode = row<KTAudioUnitIndexParameterCtrl>(editor, 1);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getLabel()->getFrame().width, 90);
    EXPECT_EQ(mode->getButton()->getFrame().x, 95);
    EXPECT_EQ(mode->getButton()->getFrame().width, 165);
    // The item index is the parameter value itself. Mode runs from 2 to 4, so items 0 and 1 exist
    // only as blank, disabled fillers, and value 2 selects item 2 without any conversion.
    EXPECT_EQ(titlesOf(mode->getButton()), (std::vector<std::string>{"", "", "2", "3", "4"}));
    EXPECT_FALSE(mode->getButton()->isItemAtIndexEnabled(0));
    EXPECT_FALSE(mode->getButton()->isItemAtIndexEnabled(1));
    EXPECT_TRUE(mode->getButton()->isItemAtIndexEnabled(2));
    EXPECT_EQ(mode->getButton()->getSelectedIndex(), 2);
    // Choosing an item from code does not tell the row; sendAction does. Item 3 then arrives in
    // the unit as value 3.
    mode->getButton()->setSelectedIndex(3);
    mode->getButton()->sendAction();
    EXPECT_EQ(unit->getParameterAtIndex(1), 3);
    EXPECT_EQ(mode->getButton()->getSelectedIndex(), 3);

    auto* shape = row<KTAudioUnitIndexParameterCtrl>(editor, 2);
    ASSERT_NE(shape, nullptr);
    // Names are laid out from the minimum on. Shape starts at 1, so one blank comes first, Low is
    // item 1 and High is item 2.
    EXPECT_EQ(titlesOf(shape->getButton()), (std::vector<std::string>{"", "Low", "High"}));
    EXPECT_EQ(shape->getButton()->getSelectedIndex(), 1) << "the first name stands for value 1";

    bypass->getButton()->setIntValue(1);
    bypass->getButton()->sendAction();
    EXPECT_EQ(unit->getParameterAtIndex(0), 1);

    EXPECT_NE(row<KTGenericAudioFloatParameterCtrl>(editor, 3), nullptr) << "other units get the generic rows";
}

TEST_F(KTAudioProcessorAUControllerTest, TheBarHasAPresetPopUpOnlyWithPresetsAndAlwaysTheFileMenu)
{
    KTAudioProcessorAUController* editor = open(false);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getPresetPopUp(), nullptr);
    const _KTRect view = editor->getView()->getFrame();
    KTPullDownButton* file = editor->getFilePullDown();
    // The menu is 100 wide and keeps 12 from the right edge: in a view 500 wide it would start at
    // 388.
    EXPECT_EQ(file->getFrame().x, view.width - 100 - 12);
    EXPECT_EQ(file->getFrame().y, view.height - 32);
    EXPECT_EQ(file->getAutoresizingMask(), 9);
    KTMenu* menu = file->getMenu();
    ASSERT_EQ(menu->getItemCount(), 2);
    EXPECT_EQ(testUtf8(menu->getItemAtIndex(0)->getTitle()), "Load setting ...");
    EXPECT_EQ(testUtf8(menu->getItemAtIndex(1)->getTitle()), "Save setting ...");
    // The first unit is taken away completely before the presets are added to the script, since a
    // new editor is needed to show them and open has to find a single component.
    KTAudioProcessorPanel::closePanelForAudioProcessor(unit.get());
    PlatformRemoveAudioComponents();

    script.presets = {{0, "Warm"}, {1, "Bright"}};
    editor = open(false);
    ASSERT_NE(editor, nullptr);
    KTPopUpButton* presets = editor->getPresetPopUp();
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(titlesOf(presets), (std::vector<std::string>{"Warm", "Bright"}));
    EXPECT_EQ(presets->getFrame().x, 12);
    EXPECT_EQ(presets->getFrame().width, 100);
    // As with the rows, the action carries the choice to the unit. Item 1 is Bright, and the unit
    // then reports 1 as its current preset.
    presets->setSelectedIndex(1);
    presets->sendAction();
    EXPECT_EQ(unit->getCurrentFactoryPresetIndex(), 1);
}

TEST_F(KTAudioProcessorAUControllerTest, AUnitsOwnViewSizesTheEditorToItsBoundsAndFollowsItsResizes)
{
    KTAudioProcessorAUController* editor = open(true);
    ASSERT_NE(editor, nullptr);
    KTOverlayedView* overlay = editor->getOverlayView();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isOpen());
    // The view is offered 800 by 800 and then asked for its bounds. The editor takes the 500 by
    // 300 it answers with, not the size that was offered.
    EXPECT_EQ(viewScript.calls, (std::vector<std::string>{"create 800x800"}));
    EXPECT_EQ(editor->getView()->getFrame().width, 500);
    // The bar adds 44 to the height of the view: 300 gives 344 here, and the resize to 350 below
    // gives 394. The width is taken as it is.
    EXPECT_EQ(editor->getView()->getFrame().height, 344);
    EXPECT_EQ(overlay->getFrame().width, 500);
    EXPECT_EQ(overlay->getFrame().height, 300);
    EXPECT_EQ(window()->getContentSize().width, 500);
    EXPECT_EQ(window()->getContentSize().height, 344);
    EXPECT_EQ(editor->getParameterControllers()->getCount(), 0) << "no generic rows under the unit's view";

    ASSERT_NE(viewScript.handler, nullptr);
    // Plays the part of the unit's view changing its own size. The window has to follow at once,
    // without a further call.
    viewScript.handler(viewScript.info, 600, 350);
    EXPECT_EQ(window()->getContentSize().width, 600);
    EXPECT_EQ(window()->getContentSize().height, 394);

    KTAudioProcessorPanel::closePanelForAudioProcessor(unit.get());
    // The fixture still holds the unit at this point, so the view goes with its panel and does not
    // wait for the unit to be released.
    EXPECT_EQ(viewScript.calls.back(), "closed");
}

// Both failures have to end in the same state: one alert, the same text in the log, no view
// component, and the editor a unit without a view would get.
TEST_F(KTAudioProcessorAUControllerTest, AViewThatFailsIsReportedAndTheGenericRowsAreShown)
{
    struct Case {
        bool openFails;
        int32_t createError;
        const char* message;
    };
    const Case cases[] = {
        {true, 0, "Open Audio Carbon View Component"},
        {false, -50, "AudioUnitCarbonViewCreate() failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Made anew for each case, as the alert texts are cleared, so a message from the first
        // case cannot satisfy the second.
        LogCapture log;
        recordedAlertTexts().clear();
        viewScript = FakeViewScript();
        viewScript.openFails = c.openFails;
        viewScript.createError = c.createError;
        KTAudioProcessorAUController* editor = open(true);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(recordedAlertTexts(), (std::vector<std::string>{c.message}));
        EXPECT_TRUE(log.contains(c.message));
        // Either outcome is accepted: no overlay at all, or one that was made and is not open.
        EXPECT_FALSE(editor->getOverlayView() && editor->getOverlayView()->isOpen());
        EXPECT_EQ(editor->getViewComponent(), nullptr);
        EXPECT_EQ(editor->getParameterControllers()->getCount(), 4);
        ASSERT_NE(editor->getFilePullDown(), nullptr);
        const _KTRect view = editor->getView()->getFrame();
        // The bar and the window have to fit the view as it is with the generic rows, with nothing
        // left over from the size meant for the failed view.
        EXPECT_EQ(editor->getFilePullDown()->getFrame().y, view.height - 32);
        EXPECT_EQ(window()->getContentSize().height, view.height);
        EXPECT_EQ(window()->getContentSize().width, view.width);
        KTAudioProcessorPanel::closePanelForAudioProcessor(unit.get());
        PlatformRemoveAudioComponents();
    }
}

// The file is written while Gain is 0.5. Gain is then moved to 0.9, so that a load that takes
// effect can be told from one that does not.
TEST_F(KTAudioProcessorAUControllerTest, SettingsSavedAndLoadedBackRestoreTheParameters)
{
    KTAudioProcessorAUController* editor = open(false);
    ASSERT_NE(editor, nullptr);
    auto& dialogs = Platform::HeadlessFileDialogs::shared();
    const std::string path = (folder / "Mine.xml").string();
    // The answer is queued before the action, because the dialog takes it while the action is
    // being handled.
    dialogs.queueSaveAnswer(path);
    editor->handleAction(KTAction::createWithName(KTSTR("Save setting ...")));
    ASSERT_TRUE(std::filesystem::exists(path));

    unit->setParameterAtIndex(0.9f, 3);
    dialogs.queueCancel();
    editor->handleAction(KTAction::createWithName(KTSTR("Load setting ...")));
    // Two paths are given, even though both name the same good file: the number of files alone is
    // enough for the editor to load nothing.
    dialogs.queueOpenAnswer({path, path});
    editor->handleAction(KTAction::createWithName(KTSTR("Load setting ...")));
    dialogs.queueOpenAnswer({(folder / "missing.xml").string()});
    editor->handleAction(KTAction::createWithName(KTSTR("Load setting ...")));
    EXPECT_FLOAT_EQ(unit->getParameterAtIndex(3), 0.9f) << "a cancel, several files or an unreadable one change nothing";

    dialogs.queueOpenAnswer({path});
    editor->handleAction(KTAction::createWithName(KTSTR("Load setting ...")));
    // The unit takes settings when it runs.
    unit->setSampleRate(48000.0);
    // The rate, the cycle length and both channel formats are set before willRun, which is where
    // the loaded settings reach the unit and Gain returns to 0.5.
    unit->setSampleFramesPerCycle(64);
    unit->setInputChannelFormat(2);
    unit->setOutputChannelFormat(2);
    unit->willRun();
    EXPECT_FLOAT_EQ(unit->getParameterAtIndex(3), 0.5f);
    // Ends the run begun by willRun, so the unit is not closed while it is running.
    unit->didStop();
}

TEST_F(KTAudioProcessorAUControllerTest, ASaveThatDoesNotReachTheDiskIsSaid)
{
    KTAudioProcessorAUController* editor = open(false);
    ASSERT_NE(editor, nullptr);
    auto& dialogs = Platform::HeadlessFileDialogs::shared();
    const std::string saved = (folder / "Mine.xml").string();
    dialogs.queueSaveAnswer(saved);
    editor->handleAction(KTAction::createWithName(KTSTR("Save setting ...")));
    EXPECT_TRUE(std::filesystem::exists(saved));
    // The list is empty after the good save, so the single message expected at the end can only
    // come from the second one.
    EXPECT_TRUE(recordedAlertTexts().empty()) << "a save that worked asks nothing";

    // A folder of that name stands where the file would go.
    const std::string unwritable = (folder / "Taken.xml").string();
    // A folder blocks the writing for every user, where a file without write permission would
    // still be writable for an administrator.
    std::filesystem::create_directory(unwritable);
    dialogs.queueSaveAnswer(unwritable);
    editor->handleAction(KTAction::createWithName(KTSTR("Save setting ...")));
    // The failed save must leave what stands at the path alone, neither removing the folder nor
    // putting a file in its place.
    EXPECT_TRUE(std::filesystem::is_directory(unwritable));
    EXPECT_EQ(recordedAlertTexts(), (std::vector<std::string>{"The setting was not saved: " + unwritable + " cannot be written."}));
}

} // namespace
