// The test-parameter window in a headless window beside a melody-view
// controller whose arrangement is the current one: fields from and into the
// arrangement, labels per algorithm and the refresh notification.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/UserInterface/Panels/QVTestParamController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTTextField.h"

namespace hrmvtest {
namespace {

// Sets the parameter panel up against an arrangement that is current through the application,
// which is where the panel finds it. The window is made but not shown, so a test decides itself
// when showPanel first reads the values.
class TestParamWindowTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        application->setCurrentHrmvViewController(controller);
        panel = KTRef<QVTestParamController>::adopt(KTNewObject<QVTestParamController>());
        panel->makeWindow();
    }
    void TearDown() override
    {
        // Window and panel go before the current controller is cleared, so the panel is never left
        // with no arrangement during teardown.
        panel->closeWindow();
        panel = KTRef<QVTestParamController>();
        application->setCurrentHrmvViewController(nullptr);
        HrmvViewTest::TearDown();
    }
    KTTextField* field(int i) { return static_cast<KTTextField*>(panel->getFields()->getObjectAtIndex(i)); }
    // Reads the fields in index order, so the result can be compared with a vector of twenty
    // values.
    std::vector<float> shown()
    {
        std::vector<float> values;
        for (int i = 0; i < QVTestParamController::kParameterCount; ++i)
            values.push_back(field(i)->getFloatValue());
        return values;
    }
    // Setting the value alone does not reach the arrangement; the action does that. The sending
    // control tells the handler which of the fields was edited.
    void edit(int i, float value)
    {
        field(i)->setFloatValue(value);
        KTRef<KTAction> action = KTRef<KTAction>::retain(KTAction::createWithName(KTSTR("QVTakeTestValueAction")));
        action->setSendingControl(field(i));
        panel->handleAction(action.get());
    }
    // Runs over as many labels as the panel has, so a missing or extra label fails the comparison
    // through the size.
    std::vector<std::string> labels()
    {
        std::vector<std::string> titles;
        for (int i = 0; i < panel->getLabels()->getCount(); ++i)
            titles.push_back(testUtf8(static_cast<KTLabel*>(panel->getLabels()->getObjectAtIndex(i))->getTitle()));
        return titles;
    }
    // Same two stages as edit: the pop-up gets its index first, because the handler runs at once
    // and finds its value there.
    void chooseAlgorithm(int index)
    {
        panel->getAlgorithmPopUp()->setIntValue(index);
        KTRef<KTAction> action = KTRef<KTAction>::retain(KTAction::createWithName(KTSTR("QVTestParamsTakeAlgorithmIndexAction")));
        action->setSendingControl(panel->getAlgorithmPopUp());
        panel->handleAction(action.get());
    }
    // The titles "0" to "19", which a label shows when the algorithm has no name for that
    // parameter.
    static std::vector<std::string> numbers()
    {
        std::vector<std::string> titles;
        for (int i = 0; i < 20; ++i)
            titles.push_back(std::to_string(i));
        return titles;
    }

    KTRef<QVTestParamController> panel;
};

TEST_F(TestParamWindowTest, EditsGoIntoTheCurrentArrangementAndShowingReadsThemBack)
{
    EXPECT_EQ(field(0)->getFloatValue(), 1.0f) << "fields start at 1";
    // Covers both ends of the range and the two neighbours in its middle, 9 and 10, so an index
    // off by one would be noticed.
    const std::vector<std::pair<int, float>> edits = {{0, 0.25f}, {9, 3.5f}, {10, -2.0f}, {19, 0.75f}};
    for (const auto& [index, value] : edits) {
        edit(index, value);
        EXPECT_FLOAT_EQ(arrangement->getTestParameter(index), value) << index;
    }
    // Fills the fields with a value the arrangement does not hold and sends no action. If
    // showPanel failed to read, the 99s would remain.
    for (int i = 0; i < 20; ++i)
        field(i)->setFloatValue(99);
    panel->showPanel();
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(field(i)->getFloatValue(), arrangement->getTestParameter(i)) << i;
}

TEST_F(TestParamWindowTest, WithoutACurrentArrangementFieldsShowZeroAndEditsAreIgnored)
{
    // A value other than zero tells the two cases apart: the fields must show 0 without an
    // arrangement, and the parameter must still be 0.5 after the edit to 2.
    arrangement->setTestParameter(4, 0.5f);
    application->setCurrentHrmvViewController(nullptr);
    panel->showPanel();
    EXPECT_EQ(shown(), std::vector<float>(20, 0.0f));
    edit(4, 2.0f);
    EXPECT_FLOAT_EQ(arrangement->getTestParameter(4), 0.5f);
}

TEST_F(TestParamWindowTest, LabelsFollowTheChosenAlgorithm)
{
    // Starts from the plain numbers and replaces the given indices. With {10, "Main Sound"}, the
    // titles run "0" to "9", then "Main Sound", then "11" and so on.
    auto with = [](std::vector<std::pair<int, const char*>> titles) {
        std::vector<std::string> all = numbers();
        for (const auto& [index, title] : titles)
            all[index] = title;
        return all;
    };
    const std::vector<std::string> formant = with({{2, "Period Filter"}, {4, "0: Overlap 4"}, {5, "0: Window 2x"}, {7, "Period Phase"},
        {9, "1: Scale Energy"}, {11, "Processed Bins"}, {12, "Processed Bins 2"}, {17, "WinMode"}, {18, "0: No Out Win"}, {19, "1: Cubic Intp"}});
    // The order matters, as one panel goes through all the rows. Algorithms 3 and 0 follow ones
    // with names, so they prove that old names turn back into numbers.
    const struct {
        int algorithm;
        std::vector<std::string> titles;
    } cases[] = {
        {7, with({{10, "Main Sound"}, {11, "Attack"}})},
        {3, numbers()},
        {4, formant},
        {9, formant},
        {6, with({{8, "0 = fixed Wave"}, {10, "0 = Phase Extrapol"}, {15, "Periodic Amp"}, {16, "Noise Amp"}, {17, "Filter Decay (0.98)"},
                {19, "Filter Size (100)"}})},
        {8, with({{2, "Period Filter"}, {15, "on/off"}, {16, "Periodic Amp"}, {17, "Suboctave Amp"}, {18, "Noise Amp"}, {19, "1 / tonal Width"}})},
        {0, numbers()},
    };
    EXPECT_EQ(panel->getAlgorithmIndex(), 2);
    EXPECT_EQ(panel->getVariationIndex(), 1);
    for (const auto& c : cases) {
        chooseAlgorithm(c.algorithm);
        EXPECT_EQ(labels(), c.titles) << "algorithm " << c.algorithm;
    }
}

TEST_F(TestParamWindowTest, TheChangeNotificationRefreshesOnlyAVisibleWindow)
{
    // KTPostNow delivers the notification before the call returns, so the fields can be checked
    // right after it.
    auto post = [] { KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVTestParametersChangedNotification"), KTSTR("test"), nullptr, KTPostNow); };
    arrangement->setTestParameter(6, 0.5f);
    post();
    EXPECT_EQ(shown(), std::vector<float>(20, 1.0f)) << "hidden: untouched";

    panel->showPanel();
    // Changed after showPanel, since showing reads the values itself. The 0.25 can therefore reach
    // the field only through the notification.
    arrangement->setTestParameter(6, 0.25f);
    post();
    EXPECT_FLOAT_EQ(field(6)->getFloatValue(), 0.25f);
}

} // namespace
} // namespace hrmvtest
