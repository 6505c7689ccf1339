// The tone-scale panel's window in a headless loop: what its controls show,
// what their actions change, the edit view, and opening and saving scales
// through scripted dialogs.
#include "Views/KTViewTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/UserInterface/Panels/TZToneScaleKeyView.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The alert runner is a plain function and cannot capture the fixture, so it reaches the running
// test's list through this pointer. It is set between SetUp and TearDown and null outside them.
std::vector<std::string>* gPanelAlerts = nullptr;
// Stands in for the alert dialog: it stores "title: message" and returns 0 at once, so no test
// waits for an answer. It uses gPanelAlerts without a check, so it may be installed only while
// that pointer is set.
int collectPanelAlert(const KTString* title, const KTString* message, const KTString*, const KTString*, const KTString*, int)
{
    gPanelAlerts->push_back(std::string(const_cast<KTString*>(title)->getCString()) + ": " + const_cast<KTString*>(message)->getCString());
    return 0;
}

// A model root that owns an undo manager. A scale that has this object as its superobject records
// its changes in that manager, which lets a test undo them without a whole document.
class PanelUndoRoot : public KTModelObject {
public:
    KTUndoManager* manager = KTNewObject<KTUndoManager>();
    // KTNewObject hands over a reference that is held in a raw pointer, so it is given back here
    // by hand.
    ~PanelUndoRoot() override { manager->release(); }
    KTUndoManager* getUndoManager() override { return manager; }
};

class ToneScalePanelTest : public ViewTest {
protected:
    void SetUp() override
    {
        // The list and the runner are in place before the panel opens, so an alert raised while it
        // opens is collected too.
        gPanelAlerts = &alerts;
        KTSetAlertPanelRunner(&collectPanelAlert);
        // The dialogs are one shared object, so answers left in the queue by another test would be
        // taken by this one.
        Platform::HeadlessFileDialogs::shared().reset();
        // The process id keeps test processes that run side by side out of each other's folder.
        folder = "/tmp/zephra-tonescale-panel-" + std::to_string(getpid());
        mkdir(folder.c_str(), 0700);
        controller->showScalePanel();
    }
    void TearDown() override
    {
        // The controller goes while the alert runner is still installed, and the runner is removed
        // before its list pointer is cleared. In the other order a late alert would write through
        // a null pointer.
        controller->closeWindow();
        controller = KTRef<TZToneScaleController>();
        KTSetAlertPanelRunner(nullptr);
        gPanelAlerts = nullptr;
        Platform::HeadlessFileDialogs::shared().reset();
        for (const std::string& path : files)
            std::remove(path.c_str());
        // rmdir removes only an empty folder, so the files must be gone first. A test that creates
        // something without path() has to delete it itself.
        rmdir(folder.c_str());
    }

    // Sends the control's action to the controller as a user edit would.
    void send(KTControl* control, const char* actionName)
    {
        // The action carries a name and the control that sent it. The controller picks the
        // operation by the name and reads the new value from the control, so no event loop is
        // involved.
        KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
        action->setName(KTString::createWithCString(actionName));
        action->setSendingControl(control);
        controller->handleAction(action.get());
    }
    void type(KTTextField* field, const char* text, const char* actionName)
    {
        // The text must be in the field before the action is sent, since the controller reads it
        // from there. The field may show something else afterwards if the edit is refused or
        // reformatted.
        field->setStringValue(KTString::createWithCString(text));
        send(field, actionName);
    }
    // The cast is unchecked: pass only lists of text fields, and an index that is in the list.
    static KTTextField* field(KTList* fields, int k) { return static_cast<KTTextField*>(fields->getObjectAtIndex(k)); }
    static std::string text(KTControl* control) { return testUtf8(control->getStringValue()); }
    TZToneScale* current() { return controller->currentScale(); }
    std::string path(const char* name)
    {
        // Builds the name and notes it for removal in TearDown; it does not create the file.
        // Removing a name that was never written does no harm.
        std::string p = folder + "/" + name;
        files.push_back(p);
        return p;
    }
    static KTFilePath* filePath(const std::string& p) { return KTFilePathForSystemPath(p.c_str()); }

    KTRef<TZToneScaleController> controller = KTRef<TZToneScaleController>::adopt(KTNewObject<TZToneScaleController>());
    std::vector<std::string> alerts;
    std::vector<std::string> files;
    std::string folder;
};

TEST_F(ToneScalePanelTest, ThePanelShowsTheEqualScaleWithItsFrequenciesAndTemplate)
{
    KTWindow* window = controller->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(testUtf8(window->getTitle()), "Tone Scale");
    EXPECT_EQ(window->getContentSize().width, 120);
    EXPECT_EQ(window->getContentSize().height, 450);
    EXPECT_TRUE(window->isFloating());
    ASSERT_EQ(controller->getFrequencyFields()->getCount(), 12);
    EXPECT_EQ(text(field(controller->getFrequencyFields(), 9)), "440");
    // Step 0 lies nine equal steps below 440 Hz: 440 / 2^(9/12) is 261.63, shown rounded as 262.
    EXPECT_EQ(text(field(controller->getFrequencyFields(), 0)), "262");
    EXPECT_EQ(text(controller->getOffsetField()), "0");
    EXPECT_EQ(controller->getTemplatePopUp()->getItemCount(), 29);
    // Item 0 is the "- - -" entry, so the popup index is one more than the template index: item 1
    // stands for template 0.
    EXPECT_EQ(controller->getTemplatePopUp()->getSelectedIndex(), 1);
    EXPECT_TRUE(controller->getKeyView()->isEnabled());
    EXPECT_TRUE(controller->isDisplayUpToDate());
}

TEST_F(ToneScalePanelTest, FrequencyOffsetAndTemplateEditsChangeTheScale)
{
    type(field(controller->getFrequencyFields(), 9), "442", "QVTakeCurrentScaleFreqAction");
    // The typed frequency becomes an offset for the whole scale: 1200 * log2(442 / 440) is about
    // 7.85 cents.
    EXPECT_NEAR(current()->tuningOffset(), 7.85f, 0.01f);
    EXPECT_EQ(text(field(controller->getFrequencyFields(), 9)), "442");
    // The offset field cuts off the fraction, so 7.85 shows as 7 and not 8. The scale itself keeps
    // the exact value.
    EXPECT_EQ(text(controller->getOffsetField()), "7");
    // A typed offset replaces the old one and is not added to it: the result is -20, not -12.15.
    type(controller->getOffsetField(), "-20", "QVToneScaleTakeCentOffsetAction");
    EXPECT_FLOAT_EQ(current()->tuningOffset(), -20);
    controller->getTemplatePopUp()->setSelectedIndex(2);
    send(controller->getTemplatePopUp(), "QVTakeScaleStepTemplateTypeAction");
    EXPECT_EQ(controller->getScaleStepTemplateIndex(), 1);
    controller->getTemplatePopUp()->setSelectedIndex(0);
    send(controller->getTemplatePopUp(), "QVTakeScaleStepTemplateTypeAction");
    EXPECT_EQ(controller->getTemplatePopUp()->getSelectedIndex(), 2);  // "- - -" changes nothing
    EXPECT_EQ(current()->definitionState(), 2);
}

TEST_F(ToneScalePanelTest, TheEditViewOpensWithItsColumnsAndClosesEmpty)
{
    controller->_showScaleEditView();
    ASSERT_TRUE(controller->isEditViewOpen());
    EXPECT_EQ(controller->getWindow()->getContentSize().width, 380);
    ASSERT_EQ(controller->getScaleCentFields()->getCount(), 12);
    ASSERT_EQ(controller->getNoteRelationFields()->getCount(), 12);
    // Equal steps are 100 cents apart, so step 11 is at 1100. The relation fields show the same
    // distances while the display base is 0.
    EXPECT_EQ(text(field(controller->getScaleCentFields(), 11)), "1100");
    EXPECT_EQ(text(field(controller->getNoteRelationFields(), 7)), "700");
    EXPECT_EQ(text(controller->getScaleNameField()), "Equal Temperament");
    EXPECT_EQ(controller->getScaleTypePopUp()->getItemCount(), 4);
    EXPECT_EQ(controller->getTuningOnlySwitch()->getIntValue(), 1);

    // Out of range the edit is dropped and the field shows the step again.
    KTTextField* step1 = field(controller->getScaleCentFields(), 1);
    // 195 is still below step 2 at 200 but is refused all the same, while 95 is taken.
    type(step1, "195", "QVTakeScaleRelationCentAction");
    EXPECT_EQ(text(step1), "100");
    type(step1, "95", "QVTakeScaleRelationCentAction");
    EXPECT_EQ(text(step1), "95");
    EXPECT_FLOAT_EQ(current()->scaleCentForNote(1), 95);

    // Relations are measured from the display base; an edit moves the step by the difference.
    controller->takeDisplayScaleBase(2);
    // Step 7 at 700 less the base step 2 at 200 gives 500. Typing 510 is a change of 10, which
    // moves step 7 to 710 and not to 510.
    EXPECT_EQ(text(field(controller->getNoteRelationFields(), 7)), "500");
    type(field(controller->getNoteRelationFields(), 7), "510", "QVTakeNoteRelationChangeAction");
    EXPECT_FLOAT_EQ(current()->scaleCentForNote(7), 710);

    // Turning editing off also closes the edit view. Its field lists are then empty and its popup
    // is null, so code that uses them must first check that the view is open. The key view stops
    // taking clicks as well.
    controller->enableScaleEditing(false);
    EXPECT_FALSE(controller->isEditViewOpen());
    EXPECT_EQ(controller->getScaleCentFields()->getCount(), 0);
    EXPECT_EQ(controller->getScaleTypePopUp(), nullptr);
    EXPECT_EQ(controller->getWindow()->getContentSize().width, 120);
    EXPECT_FALSE(controller->getKeyView()->isEnabled());
}

TEST_F(ToneScalePanelTest, TuningOnlyDecidesWhetherABaseScaleAlsoSetsTheKey)
{
    controller->_showScaleEditView();
    current()->setKeyBaseNote(4);
    current()->setTuningOffset(5);
    // The order matters: the pass with tuningOnly true needs the key 4 and offset 5 set above to
    // survive, and the second pass resets both to 0. The Pythagorean scale brings its own scale
    // base, 6, in either case.
    for (bool tuningOnly : {true, false}) {
        controller->getTuningOnlySwitch()->setIntValue(tuningOnly ? 1 : 0);
        controller->getScaleTypePopUp()->setSelectedIndex(1);
        send(controller->getScaleTypePopUp(), "QVTakeScaleTypeAction");
        EXPECT_EQ(testUtf8(current()->scaleName()), "Pythagorean");
        EXPECT_EQ(current()->scaleBaseNote(), 6);
        EXPECT_EQ(current()->keyBaseNote(), tuningOnly ? 4 : 0) << tuningOnly;
        EXPECT_FLOAT_EQ(current()->tuningOffset(), tuningOnly ? 5 : 0) << tuningOnly;
    }
}

TEST_F(ToneScalePanelTest, OnlyAddedScalesCanBeRenamed)
{
    controller->_showScaleEditView();
    controller->getScaleTypePopUp()->setSelectedIndex(0);
    // The current scale is still a built-in one, so the name is refused and the field goes back to
    // the old text.
    type(controller->getScaleNameField(), "Mine", "QVTakeCustomScaleNameAction");
    EXPECT_EQ(testUtf8(current()->scaleName()), "Equal Temperament");
    EXPECT_EQ(text(controller->getScaleNameField()), "Equal Temperament");

    // The new scale is a copy added after the four built-in ones, at index 4, and becomes current.
    // The suffix "_1" keeps its name apart from the one it came from.
    send(controller->getScaleTypePopUp(), "QVNewCustomScaleAction");
    ASSERT_EQ(controller->getBaseScales()->getCount(), 5);
    EXPECT_EQ(testUtf8(current()->scaleName()), "Equal Temperament_1");
    EXPECT_EQ(controller->getScaleTypePopUp()->getItemCount(), 5);
    EXPECT_EQ(controller->getScaleTypePopUp()->getSelectedIndex(), 4);
    type(controller->getScaleNameField(), "Mine", "QVTakeCustomScaleNameAction");
    EXPECT_EQ(testUtf8(current()->scaleName()), "Mine");
    // A rename has to reach three places: the current scale, its entry in the base list and the
    // popup's title.
    EXPECT_EQ(testUtf8(static_cast<TZToneScale*>(controller->getBaseScales()->getObjectAtIndex(4))->scaleName()), "Mine");
    EXPECT_EQ(testUtf8(controller->getScaleTypePopUp()->getItemTitleAtIndex(4)), "Mine");
}

TEST_F(ToneScalePanelTest, OpeningReadsTheChosenFilesInNameOrderAndSkipsBadOnes)
{
    KTRef<TZToneScale> saved = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>()->initForNoteCount(12));
    saved->setScaleNote_toCent(1, 90);
    // This name is already taken by a built-in scale, which forces the opened one to be renamed to
    // "Pythagorean_1".
    saved->setScaleName(KTSTR("Pythagorean"));
    const std::string good = path("b.hvt");
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    ASSERT_TRUE(archiver->writeObjectToFile(saved.get(), filePath(good)));
    const std::string broken = path("a.hvt");
    FILE* file = std::fopen(broken.c_str(), "wb");
    std::fputs("not a scale", file);
    std::fclose(file);
    const std::string scala = path("c.scl");
    file = std::fopen(scala.c_str(), "wb");
    // A minimal Scala file: a comment line, the description, the note count and one ratio, the
    // octave. The opened scale is called "c", not "Fifths" as in its description.
    std::fputs("! c.scl\nFifths\n 1\n 2/1\n", file);
    std::fclose(file);
    // The answer lists the files in reverse, so the result shows the sorting: a.hvt is skipped as
    // unreadable, then b.hvt lands at index 4 and c.scl at 5. The last one read becomes the
    // current scale.
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({scala, good, broken});
    send(controller->getTemplatePopUp(), "QVOpenScaleAction");
    KTList* bases = controller->getBaseScales();
    ASSERT_EQ(bases->getCount(), 6);
    EXPECT_EQ(testUtf8(static_cast<TZToneScale*>(bases->getObjectAtIndex(4))->scaleName()), "Pythagorean_1");
    EXPECT_EQ(testUtf8(static_cast<TZToneScale*>(bases->getObjectAtIndex(5))->scaleName()), "c");
    EXPECT_EQ(testUtf8(current()->scaleName()), "c");

    // A cancelled dialog adds nothing, so the count stays at the four built-in scales plus the two
    // opened ones.
    Platform::HeadlessFileDialogs::shared().queueCancel();
    send(controller->getTemplatePopUp(), "QVOpenScaleAction");
    EXPECT_EQ(bases->getCount(), 6);
}

TEST_F(ToneScalePanelTest, AFailedSaveIsReportedAndAGoodOneReadsBack)
{
    // A folder where the file should go cannot be replaced by it.
    const std::string occupied = folder + "/occupied.hvt";
    // This folder is not in the list that TearDown clears, so the test removes it itself below.
    mkdir(occupied.c_str(), 0700);
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(occupied);
    send(controller->getTemplatePopUp(), "QVSaveScaleAction");
    EXPECT_EQ(alerts, (std::vector<std::string>{"Save Tone Scale: Writing tone scale failed for any reason."}));
    struct stat info;
    // The failed save must leave what was at the path as it was: the folder is still there and
    // still a folder.
    EXPECT_EQ(stat(occupied.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    rmdir(occupied.c_str());

    // Key 3 differs from the starting key 0, so a file that lost the key would not compare equal.
    current()->setKeyBaseNote(3);
    const std::string target = path("saved.hvt");
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(target);
    send(controller->getTemplatePopUp(), "QVSaveScaleAction");
    TZToneScale* read = TZToneScale::createScaleFromDocumentFilePath(filePath(target));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEqual(current()));
    // The one alert is from the failed save; the good save adds none.
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(ToneScalePanelTest, AnUndoRedisplaysThePanel)
{
    KTRef<PanelUndoRoot> root = KTRef<PanelUndoRoot>::adopt(new PanelUndoRoot());
    KTRef<TZToneScale> scale = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>()->initForNoteCount(12));
    // The scale is tied to the root before any edit, since that is how its changes reach the
    // root's undo manager.
    scale->setSuperobject(root.get());
    controller->setCurrentScale(scale.get());
    // The frames on both sides of the edit keep it as a step of its own, so one undo takes back
    // exactly the offset.
    root->manager->newUndoFrame();
    type(controller->getOffsetField(), "30", "QVToneScaleTakeCentOffsetAction");
    // 30 cents up gives 440 * 2^(30/1200), about 447.7, shown as 448.
    EXPECT_EQ(text(field(controller->getFrequencyFields(), 9)), "448");
    root->manager->newUndoFrame();
    root->manager->undo();
    EXPECT_FLOAT_EQ(scale->tuningOffset(), 0);
    // No action is sent after the undo, so the fields can show the old values only if the panel
    // noticed the change itself.
    EXPECT_EQ(text(field(controller->getFrequencyFields(), 9)), "440");
    EXPECT_EQ(text(controller->getOffsetField()), "0");
    // The root is destroyed when this test's body ends, but the controller lives until TearDown.
    // The scale is therefore cut loose from both first.
    scale->setSuperobject(nullptr);
    controller->setCurrentScale(nullptr);
    // The recorded steps hold the scale.
    root->manager->clearStack();
}

} // namespace
