// The generic processor editor: the column of rows and when it scrolls, the
// row kind for each parameter type, and rows that set their parameter
// through the panel and follow it through the change flags.
#include "KTAudioUITestSupport.h"
#include "KTAudioTestSupport.h"

#include "KTAudio/UserInterface/Processors/KTGenericAudioParameterCtrl.h"
#include "KTAudio/UserInterface/Processors/KTGenericAudioProcessorCtrl.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Controls/KTSlider.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <gtest/gtest.h>

namespace {

// A row whose view is 40 pixels high, twice the assumed height.
class TestTallRow : public KTGenericAudioParameterCtrl {
    // The height of 40 is the part that matters, as it survives layout. The width of 100 does not:
    // the test below finds the row stretched to 330 like its neighbours.
    KT_DECLARE_CLASS(TestTallRow)
public:
    void makeView() override
    {
        KTRef<KTView> view = KTRef<KTView>::adopt(KTNewObject<KTView>());
        view->setFrame(KTMakeRect(0, 0, 100, 40));
        // The row's view has to be handed over here, because the editor lays out whatever view the
        // row holds afterwards. The local reference ends with the method.
        _setView(view.get());
    }
};

// Makes the row of parameter 1 a tall one.
class TestTallRowEditor : public KTGenericAudioProcessorCtrl {
    KT_DECLARE_CLASS(TestTallRowEditor)
public:
    KTGenericAudioParameterCtrl* createControllerForParameterAtIndex(int32_t index) override
    {
        // Rows 0 and 2 still come from the base class, so they keep the usual 20 pixels and show
        // what a single taller row does to its neighbours.
        if (index != 1)
            return KTGenericAudioProcessorCtrl::createControllerForParameterAtIndex(index);
        // The new object goes to the autorelease pool because the caller gets a plain pointer and
        // has no duty to release it. A row that should outlive the pool must be retained by
        // whoever receives it.
        return static_cast<TestTallRow*>(KTNewObject<TestTallRow>()->autorelease());
    }
};

} // namespace

// The anonymous namespace is closed before these macros and opened again after them. Both classes
// can still be named without a qualifier from here on.
KT_IMPLEMENT_CLASS(TestTallRow, KTGenericAudioParameterCtrl)
KT_IMPLEMENT_CLASS(TestTallRowEditor, KTGenericAudioProcessorCtrl)

namespace {

class KTGenericAudioProcessorCtrlTest : public AudioUserInterfaceTest {
protected:
    KTRef<KTGenericAudioProcessorCtrl> editorFor(KTAudioProcessor* processor)
    {
        // adopt() takes over the reference that KTNewObject created, without adding another one.
        // Using retain() here would leave a count that nobody gives back.
        KTRef<KTGenericAudioProcessorCtrl> editor = KTRef<KTGenericAudioProcessorCtrl>::adopt(KTNewObject<KTGenericAudioProcessorCtrl>());
        editor->setAudioProcessor(processor);
        // The returned view is dropped because the call is made for its effect: it builds the view
        // and the rows. The processor is set first, since the rows are made from its parameters.
        editor->getView();
        return editor;
    }
    static KTGenericAudioParameterCtrl* rowOf(KTGenericAudioProcessorCtrl* editor, int index)
    {
        // This cast is unchecked, so the index must lie within the list. Tests that care about the
        // kind of row check it with KTCast.
        return static_cast<KTGenericAudioParameterCtrl*>(editor->getParameterControllers()->getObjectAtIndex(index));
    }
    static KTScrollView* scrollViewOf(KTGenericAudioProcessorCtrl* editor)
    {
        // This relies on the scroll view being the first subview of the editor's view. If
        // something else were placed there, KTCast would give null and the assertion in the test
        // would report it.
        return KTCast<KTScrollView>(static_cast<KTView*>(editor->getView()->getSubviews()->getObjectAtIndex(0)));
    }
};

TEST_F(KTGenericAudioProcessorCtrlTest, TheColumnFitsUpTo400PixelsAndScrollsBeyond)
{
    struct Case {
        int parameters;
        float width, height;
        bool scrolls;
        // The full height of the column, which keeps growing after the visible height has stopped
        // at 400.
        float documentHeight;
    };
    // The height is 12 above, 26 for each row (20 plus a gap of 6) and 12 below, so 14 rows need
    // 24 + 14 * 26 = 388 and 15 need 414. Only the last exceeds 400 and scrolls. The width is 12 +
    // 330 + 12 = 354, and the scroller's width is added to it so that the rows need not shrink.
    const Case cases[] = {
        {0, 354, 24, false, 24},
        {1, 354, 50, false, 50},
        {14, 354, 388, false, 388},
        {15, 354 + KTScroller::scrollerWidth(), 400, true, 414},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        KTRef<TestParameterProcessor> processor = makeTestProcessor(c.parameters);
        KTRef<KTGenericAudioProcessorCtrl> editor = editorFor(processor.get());
        const _KTRect view = editor->getView()->getFrame();
        EXPECT_EQ(view.width, c.width);
        EXPECT_EQ(view.height, c.height);
        EXPECT_FALSE(editor->getView()->autoresizesSubviews());
        EXPECT_EQ(editor->getParameterControllers()->getCount(), c.parameters);
        KTScrollView* scroll = scrollViewOf(editor.get());
        // The check is fatal because the following lines go through this pointer.
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->hasVerticalScroller(), c.scrolls);
        EXPECT_FALSE(scroll->hasHorizontalScroller());
        EXPECT_EQ(scroll->getFrame().height, c.height);
        EXPECT_EQ(scroll->getDocumentView()->getFrame().height, c.documentHeight);
        EXPECT_EQ(scroll->getClipView()->getBackgroundColor(), nullptr);
        for (int i = 0; i < c.parameters; ++i) {
            const _KTRect row = rowOf(editor.get(), i)->getView()->getFrame();
            // These are fatal checks, so the first misplaced row ends the test instead of being
            // reported again for every row after it.
            ASSERT_EQ(row.x, 12);
            ASSERT_EQ(row.y, 12 + 26 * i);
            ASSERT_EQ(row.width, 330);
            ASSERT_EQ(row.height, 20);
        }
        // The editor lets go of its processor here, while both are still alive, before their
        // references are dropped at the end of the pass.
        editor->setAudioProcessor(nullptr);
    }
}

TEST_F(KTGenericAudioProcessorCtrlTest, ATallerRowPushesTheFollowingRowsDown)
{
    KTRef<TestParameterProcessor> processor = makeTestProcessor(3);
    KTRef<TestTallRowEditor> editor = KTRef<TestTallRowEditor>::adopt(KTNewObject<TestTallRowEditor>());
    editor->setAudioProcessor(processor.get());
    editor->getView();
    ASSERT_EQ(editor->getParameterControllers()->getCount(), 3);
    // Row 1 begins at 12 + 20 + 6 = 38. Its height is 40, so row 2 begins at 38 + 40 + 6 = 84
    // instead of the 64 that three normal rows would give.
    const float ys[] = {12, 38, 84};
    const float heights[] = {20, 40, 20};
    for (int i = 0; i < 3; ++i) {
        const _KTRect row = rowOf(editor.get(), i)->getView()->getFrame();
        EXPECT_EQ(row.y, ys[i]) << i;
        EXPECT_EQ(row.height, heights[i]) << i;
        EXPECT_EQ(row.width, 330) << i;
    }
    // Row 2 ends at 84 + 20 = 104. The gap of 6 follows the last row as well, and the margin of 12
    // comes after it, which makes 122.
    EXPECT_EQ(editor->getView()->getFrame().height, 84 + 20 + 6 + 12);
    editor->setAudioProcessor(nullptr);
}

TEST_F(KTGenericAudioProcessorCtrlTest, EachParameterTypeGetsItsRowKindLabelledWithItsTitle)
{
    KTRef<TestParameterProcessor> processor = makeTestProcessor(0);
    // The values of each entry are type, title, unit, minimum, maximum, current value and item
    // names. The list is replaced before the editor is made, because the rows are built from it.
    processor->parameters = {
        {KTAudioParameterTypeSwitch, "Bypass", "", 0, 1, 1.7f, {}},
        {KTAudioParameterTypeIndexed, "Mode", "", 0, 2, 1.7f, {"Soft", "Hard", "Fold"}},
        {KTAudioParameterTypeIndexed, "Shape", "", 0, 2, 1, {}},
        {KTAudioParameterTypeContinuous, "Gain", "dB", -24, 6, -3, {}},
        {7, "Odd", "", 0, 1, 0.5f, {}},
    };
    KTRef<KTGenericAudioProcessorCtrl> editor = editorFor(processor.get());

    auto* bypass = KTCast<KTGenericAudioBoolParameterCtrl>(rowOf(editor.get(), 0));
    ASSERT_NE(bypass, nullptr);
    EXPECT_STREQ(bypass->getLabel()->getStringValue()->getCString(), "Bypass:");
    EXPECT_EQ(bypass->getButton()->getIntValue(), 1);

    auto* mode = KTCast<KTGenericAudioIndexParameterCtrl>(rowOf(editor.get(), 1));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getButton()->getItemCount(), 3);
    EXPECT_TRUE(mode->getButton()->isEnabled());
    // The value 1.7 selects item 1, so the fraction is cut off. Rounding would have selected item
    // 2.
    EXPECT_EQ(mode->getButton()->getSelectedIndex(), 1);

    auto* shape = KTCast<KTGenericAudioIndexParameterCtrl>(rowOf(editor.get(), 2));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getButton()->getItemCount(), 0);
    // Without item names the pop-up stays empty and disabled, although the parameter's range runs
    // from 0 to 2.
    EXPECT_FALSE(shape->getButton()->isEnabled());

    auto* gain = KTCast<KTGenericAudioFloatParameterCtrl>(rowOf(editor.get(), 3));
    ASSERT_NE(gain, nullptr);
    EXPECT_STREQ(gain->getLabel()->getStringValue()->getCString(), "Gain:");
    EXPECT_STREQ(gain->getUnitLabel()->getStringValue()->getCString(), "dB");
    EXPECT_EQ(gain->getSlider()->getFloatValue(), -3);
    EXPECT_STREQ(gain->getTextField()->getStringValue()->getCString(), "-3.00");
    EXPECT_FALSE(gain->getTextField()->isEditable());
    // Type 7 is none of the three named types used above, and such a parameter falls back to the
    // slider row.
    EXPECT_NE(KTCast<KTGenericAudioFloatParameterCtrl>(rowOf(editor.get(), 4)), nullptr);
    editor->setAudioProcessor(nullptr);
}

TEST_F(KTGenericAudioProcessorCtrlTest, ControlsSetTheirParameterThroughThePanelAndFollowItsFlags)
{
    KTRef<TestParameterProcessor> processor = makeTestProcessor(0);
    processor->parameters = {
        {KTAudioParameterTypeContinuous, "Gain", "dB", -24, 6, 0, {}},
        {KTAudioParameterTypeSwitch, "Bypass", "", 0, 1, 0, {}},
        {KTAudioParameterTypeIndexed, "Mode", "", 0, 2, 0, {"Soft", "Hard", "Fold"}},
    };
    // The three parameters take flags 0 to 2, so the extra ones are 3 to 5. Flag 4, raised further
    // down, is one of these.
    processor->extraFlags = 3;
    KTAudioProcessorPanel::openPanelForAudioProcessor(processor.get());
    // The test borrows this pointer from the panel and holds no reference of its own, so neither
    // the editor nor its rows may be used once the panel is closed.
    auto* editor = KTCast<KTGenericAudioProcessorCtrl>(KTAudioProcessorPanel::getPanelForAudioProcessor(processor.get())->getController());
    ASSERT_NE(editor, nullptr);
    auto* gain = static_cast<KTGenericAudioFloatParameterCtrl*>(rowOf(editor, 0));
    auto* bypass = static_cast<KTGenericAudioBoolParameterCtrl*>(rowOf(editor, 1));
    auto* mode = static_cast<KTGenericAudioIndexParameterCtrl*>(rowOf(editor, 2));

    EXPECT_STREQ(gain->getSlider()->getActionName()->getCString(), "KTGenericAudioFloatParameterCtrl");
    EXPECT_STREQ(bypass->getButton()->getActionName()->getCString(), "KTGenericAudioBoolParameterCtrl");
    EXPECT_STREQ(mode->getButton()->getActionName()->getCString(), "KTGenericAudioIndexParameterCtrl");
    EXPECT_EQ(gain->getSlider()->getMinFloatValue(), -24);
    EXPECT_EQ(gain->getSlider()->getMaxFloatValue(), 6);
    gain->getSlider()->setFloatValue(-6);
    // Setting the slider's value does not reach the processor by itself. Sending the action is
    // what a user's drag would do, and it writes -6 to the parameter.
    gain->getSlider()->sendAction();
    EXPECT_EQ(processor->parameters[0].value, -6);
    // The field follows the processor at the next tick, not at once.
    EXPECT_STREQ(gain->getTextField()->getStringValue()->getCString(), "0.00");
    // Advancing the loop lets the panel's tick run, which picks up the change flag and refreshes
    // the row.
    loop.advanceTime(0.05);
    EXPECT_STREQ(gain->getTextField()->getStringValue()->getCString(), "-6.00");

    bypass->getButton()->setIntValue(1);
    bypass->getButton()->sendAction();
    mode->getButton()->setSelectedIndex(2);
    mode->getButton()->sendAction();
    EXPECT_EQ(processor->parameters[1].value, 1);
    EXPECT_EQ(processor->parameters[2].value, 2);

    // A flag past the rows (one of the processor's own) refreshes nothing.
    processor->parameters[0].value = 3;
    // Parameter 0 now holds 3 without its own flag being raised. Any refresh of row 0 would
    // therefore show as "3.00" in the field.
    runAsAudioThread([&] { processor->setChangeFlag(4, 1); });
    loop.advanceTime(0.05);
    EXPECT_STREQ(gain->getTextField()->getStringValue()->getCString(), "-6.00");
    // A negative index must be ignored as well, not used to look up a row.
    editor->updateControlsForChangeFlagAtIndex(-1);
    EXPECT_STREQ(gain->getTextField()->getStringValue()->getCString(), "-6.00");
    KTAudioProcessorPanel::closePanelForAudioProcessor(processor.get());
}

TEST_F(KTGenericAudioProcessorCtrlTest, ARowWhoseEditorHasNoProcessorRaises)
{
    KTRef<KTGenericAudioProcessorCtrl> editor = KTRef<KTGenericAudioProcessorCtrl>::adopt(KTNewObject<KTGenericAudioProcessorCtrl>());
    KTRef<KTGenericAudioParameterCtrl> rows[] = {
        KTRef<KTGenericAudioParameterCtrl>::adopt(KTNewObject<KTGenericAudioFloatParameterCtrl>()),
        KTRef<KTGenericAudioParameterCtrl>::adopt(KTNewObject<KTGenericAudioBoolParameterCtrl>()),
        KTRef<KTGenericAudioParameterCtrl>::adopt(KTNewObject<KTGenericAudioIndexParameterCtrl>()),
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row->getClassDescription()->getClassname()->getCString());
        row->setEditor(editor.get());
        // The expected text is the failed condition itself, so renaming that variable in a row's
        // code also changes what this test must expect.
        EXPECT_EQ(assertionRaisedBy([&] { row->makeView(); }), "processor");
        // No view exists at this point because makeView() raised. The same answer here means the
        // processor is checked before any control is touched.
        EXPECT_EQ(assertionRaisedBy([&] { row->updateControls(); }), "processor");
    }
}

} // namespace
