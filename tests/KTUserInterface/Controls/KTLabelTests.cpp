// The label: captions made to fit, values with and without a formatter,
// drawing as a label whatever the stored type, cropping, and drops.
#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTLabel.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Platform/Events/PlatformDrags.h"

#include <gtest/gtest.h>

namespace {

// Takes every drop, as a panel that holds a label would.
class TestDropTakingView : public KTView {
    KT_DECLARE_CLASS(TestDropTakingView)
public:
    int draggingEntered(KTDraggingInfo*) override { return KTDragOperationCopy; }
    int draggingUpdated(KTDraggingInfo*) override { return KTDragOperationCopy; }
    bool prepareForDragOperation(KTDraggingInfo*) override { return true; }
    bool performDragOperation(KTDraggingInfo*) override { return true; }
};
KT_IMPLEMENT_CLASS(TestDropTakingView, KTView)

class LabelTest : public ControlTest {
protected:
    // The local reference ends on return, so callers count on add() to keep the label alive behind
    // the plain pointer.
    KTLabel* addLabel(const char* title, _KTRect frame)
    {
        KTRef<KTLabel> label = KTRef<KTLabel>::adopt(KTNewObject<KTLabel>());
        label->setTitle(testString(title));
        add(label.get(), frame);
        return label.get();
    }
};

} // namespace

TEST_F(LabelTest, ACaptionReadsTheWordAndAColonAndFitsItsText)
{
    KTLabel* label = KTLabel::createWithString(testString("Size"));
    EXPECT_EQ(testUtf8(label->getTitle()), "Size:");
    // Measured with the colon included, because the label fits the finished caption and not the
    // word passed in.
    const _KTSize text = appearance->getSystemFont()->getSizeOfString(testString("Size:"));
    ASSERT_GT(text.width, 0);
    const _KTRect frame = label->getFrame();
    EXPECT_EQ(frame.x, 0);
    EXPECT_EQ(frame.y, 0);
    EXPECT_FLOAT_EQ(frame.width, text.width);
    // The height gets 6 units on top of the text, while the width gets no margin.
    EXPECT_FLOAT_EQ(frame.height, text.height + 6);
    EXPECT_EQ(label->getTextAlignment(), 1);
    EXPECT_FALSE(label->isOpaque());
    EXPECT_FLOAT_EQ(label->getSizeToFitCurrentContent().width, text.width);
    // A null word counts as empty text, and the colon is still appended.
    EXPECT_EQ(testUtf8(KTLabel::createWithString(nullptr)->getTitle()), ":");
}

TEST_F(LabelTest, ValuesItCannotShowAreLoggedAndTheTitleStays)
{
    KTRef<KTLabel> label = KTRef<KTLabel>::adopt(KTNewObject<KTLabel>());
    label->setObjectValue(testString("Gain"));
    EXPECT_EQ(testUtf8(label->getTitle()), "Gain");
    {
        // The capture lives for this block alone, so the single expected line must come from the
        // one call inside it.
        LogCapture log;
        // A number is no text for a label without a formatter (a text field would show it).
        label->setObjectValue(KTNumber::createWithIntValue(12));
        ASSERT_EQ(log.lines().size(), 1u);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test that leaves the rest of the message open.
        EXPECT_EQ(log.lines()[0].rfind("Label: Cannot set value '", 0), 0u) << log.lines()[0];
    }
    EXPECT_EQ(testUtf8(label->getTitle()), "Gain");
    // Null is not refused like the number above: it empties the title.
    label->setObjectValue(nullptr);
    EXPECT_EQ(testUtf8(label->getTitle()), "");

    KTRef<KTNumberFormatter> formatter = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    formatter->setPrecision(1);
    label->setFormatter(formatter.get());
    EXPECT_EQ(label->getFormatter(), formatter.get());
    KTNumber* number = KTNumber::createWithFloatValue(2.5f);
    label->setObjectValue(number);
    // The expected text comes from the formatter itself, so the test does not depend on how 2.5 is
    // written at this precision.
    EXPECT_EQ(testUtf8(label->getTitle()), testUtf8(formatter->getStringValueForObjectValue(number)));
    // The formatter goes before the string check too.
    label->setObjectValue(testString("7"));
    EXPECT_EQ(testUtf8(label->getTitle()), testUtf8(formatter->getStringValueForObjectValue(testString("7"))));
}

TEST_F(LabelTest, DrawsAsALabelWhateverItsStoredTypeAndNeverFocused)
{
    KTLabel* label = addLabel("Volume", KTMakeRect(10, 10, 120, 20));
    // The stored type is changed by key, and the drawing below must still report a label.
    label->setValueForKey(KTNumber::createWithIntValue(KTControlTypePushButton), KTSTR("controlType"));
    struct Case {
        bool enabled;
        int alignment;
    };
    // Exactly one text is expected after the second pass too, so the record must hold only the
    // latest drawing.
    for (const Case& c : {Case{true, 1}, Case{false, 2}}) {
        label->setEnabled(c.enabled);
        label->setTextAlignment(c.alignment);
        drawWindow();
        const std::vector<TestDrawCall> texts = appearance->callsOf("text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_TRUE(appearance->callsOf("background").empty());
        EXPECT_EQ(texts[0].type, KTControlTypeLabel);
        EXPECT_EQ(texts[0].text, "Volume");
        EXPECT_EQ(texts[0].alignment, c.alignment);
        EXPECT_EQ(texts[0].enabled, c.enabled);
        EXPECT_FALSE(texts[0].pressed);
        EXPECT_FALSE(texts[0].focused);
        EXPECT_EQ(texts[0].rect.width, label->getBounds().width);
        // The text rectangle is in the label's own coordinates: x is 0 although the frame starts
        // at 10.
        EXPECT_EQ(texts[0].rect.x, 0);
    }
}

TEST_F(LabelTest, CroppingShortensOnlyTheDrawnText)
{
    const char* title = "A rather long caption for a narrow label";
    KTLabel* label = addLabel(title, KTMakeRect(10, 10, 60, 20));
    drawWindow();
    ASSERT_EQ(appearance->callsOf("text").size(), 1u);
    EXPECT_EQ(appearance->callsOf("text")[0].text, title) << "without cropping the whole title is drawn";

    label->setTextCropping(KTTextCroppingTail);
    drawWindow();
    ASSERT_EQ(appearance->callsOf("text").size(), 1u);
    const std::string drawn = appearance->callsOf("text")[0].text;
    // Only the length and both ends are compared, so the test holds wherever the font's widths
    // make the cut fall.
    EXPECT_LT(drawn.size(), std::string(title).size());
    EXPECT_EQ(drawn.substr(drawn.size() - 3), "...");
    EXPECT_EQ(drawn.substr(0, 3), "A r");
    EXPECT_EQ(testUtf8(label->getTitle()), title);
}

TEST_F(LabelTest, AStringDroppedOnTheLabelBecomesItsTitle)
{
    // This panel would accept the drop too but sets no title, so the title changes only if the
    // label under the pointer handles the drop.
    KTRef<TestDropTakingView> panel = KTRef<TestDropTakingView>::adopt(KTNewObject<TestDropTakingView>());
    add(panel.get(), KTMakeRect(0, 0, 200, 100));
    KTRef<KTLabel> label = KTRef<KTLabel>::adopt(KTNewObject<KTLabel>());
    label->setTitle(testString("Name:"));
    // The drop at (250, 130) on the screen is (50, 30) in the window and so in the panel, which is
    // (30, 10) inside this 100 by 20 label. Moving the frame means moving the drag steps as well.
    label->setFrame(KTMakeRect(20, 20, 100, 20));
    panel->addSubview(label.get());

    auto pasteboard = std::make_shared<Platform::Pasteboard>("foreign drag");
    Platform::PasteboardForeignItem item;
    item.flavors.push_back({"public.utf8-plain-text", {'B', 'a', 's', 's'}});
    pasteboard->setForeignContents({item});
    using Step = Platform::HeadlessDrags::Step;
    // The window's content is at (200, 100) on the screen.
    const int status = Platform::HeadlessDrags::shared().playIncomingDrag(pasteboard, Platform::DragActionsOfPlatform,
        {Step{Step::Move, window->getPrivate(), 250, 130, false}, Step{Step::Drop, window->getPrivate(), 250, 130, false}});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testUtf8(label->getTitle()), "Bass");
    // The drag player and the pasteboards are shared beyond this fixture, so both are cleaned up
    // here to keep their state out of later tests.
    Platform::HeadlessDrags::shared().reset();
    KTPasteboardCleanUpHandler(nullptr);
}
