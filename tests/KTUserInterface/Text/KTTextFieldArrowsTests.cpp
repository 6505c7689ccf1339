// The text field's stepper arrows on the virtual clock: clicks in either
// half, repeats after the delay at the formatter's interval, drags out of the
// arrows, fields that are editing or disabled, drawing, and the field's side
// (making and removing its arrows, the archive).
#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Text/KTTextFieldArrows.h"

#include <gtest/gtest.h>

namespace {

using Kind = Platform::InputEvent::Kind;

// Whole steps of one; repeats at the interval it is given (0: the base's).
class TestStepFormatter : public KTNumberFormatter {
    KT_DECLARE_CLASS(TestStepFormatter)
public:
    double getIncrementTimeInterval() override { return interval > 0 ? interval : KTNumberFormatter::getIncrementTimeInterval(); }
    double interval = 0;
};
KT_IMPLEMENT_CLASS(TestStepFormatter, KTNumberFormatter)

class ArrowsTest : public ControlTest {
protected:
    // The base fixture comes first because it supplies the recorder used here. The field spans x
    // 20 to 80 and the arrows start at 82, so a point inside one is never inside the other. The
    // arrows are 22 high, which puts the border between their halves at y 11.
    void SetUp() override
    {
        ControlTest::SetUp();
        formatter = KTRef<TestStepFormatter>::adopt(KTNewObject<TestStepFormatter>());
        // With no decimals the titles read "11" rather than "11.0", and the limits lie far beyond
        // the values these tests reach, so no step is cut short.
        formatter->setPrecision(0);
        formatter->setMinFloatValue(-1000);
        formatter->setMaxFloatValue(1000);
        field = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
        field->setFormatter(formatter.get());
        field->setTitle(testString("10"));
        field->setActionName(KTSTR("changed"));
        field->setResponder(recorder.get());
        add(field.get(), KTMakeRect(20, 20, 60, 22));
        arrows = KTRef<KTTextFieldArrows>::adopt(KTNewObject<KTTextFieldArrows>());
        arrows->setTextField(field.get());
        add(arrows.get(), KTMakeRect(82, 20, 13, 22));
    }
    void TearDown() override
    {
        // The views are let go before the base fixture takes down the window they were added to.
        arrows = KTRef<KTTextFieldArrows>();
        field = KTRef<KTTextField>();
        ControlTest::TearDown();
    }
    std::string value() { return testUtf8(field->getTitle()); }
    double now() { return headless()->getTime(); }
    // Moves the virtual clock to that many seconds after the press.
    void holdUntil(double pressedAt, double seconds) { headless()->advanceTime(pressedAt + seconds - now()); }

    KTRef<TestStepFormatter> formatter;
    KTRef<KTTextField> field;
    KTRef<KTTextFieldArrows> arrows;
};

} // namespace

TEST_F(ArrowsTest, AClickStepsOnceUpInTheUpperHalfAndDownInTheLower)
{
    EXPECT_TRUE(arrows->acceptsFirstMouse());
    struct Case {
        float y;
        const char* after;
    };
    // The cases build on one another: 10, 11, 12, 11, 10. They also pin the border between the
    // halves: y 10.9 still steps up, while y 11 already steps down.
    for (const Case& c : {Case{2, "11"}, Case{10.9f, "12"}, Case{11, "11"}, Case{21, "10"}}) {
        const size_t actions = recorder->received.size();
        click(arrows.get(), KTMakePoint(6, c.y), {}, KTMakePoint(6, c.y));
        EXPECT_EQ(value(), c.after) << "click at y " << c.y;
        EXPECT_EQ(recorder->received.size(), actions + 1) << "every click reports";
        EXPECT_EQ(arrows->getStep(), 0);
    }
    // No timer outlives the gesture.
    headless()->advanceTime(5);
    EXPECT_EQ(value(), "10");
}

TEST_F(ArrowsTest, HeldArrowsRepeatAfterTheDelayAtTheFormattersInterval)
{
    struct Case {
        double interval; // 0: the plain formatter's
        double repeatEvery;
    };
    // The first repeat comes one interval after the delay, not at its end. With 0.333 the value is
    // still 10 at 0.823 seconds, 11 at 0.834 and 13 at 1.5; with 0.1 the same checks fall at 0.59,
    // 0.601 and 0.801.
    for (const Case& c : {Case{0, 0.333}, Case{0.1, 0.1}}) {
        formatter->interval = c.interval;
        field->setTitle(testString("10"));
        // Taken before the press, so the later times count from the press itself and do not add up
        // the errors of several small advances.
        const double pressedAt = now();
        arrows->mouseDown(KTMakePoint(6, 3), 0, 1);
        // The step is set at once, but the title waits for the first repeat or the release.
        EXPECT_EQ(arrows->getStep(), 1);
        holdUntil(pressedAt, 0.5 + c.repeatEvery - 0.01);
        EXPECT_EQ(value(), "10") << "nothing before the delay and one interval";
        holdUntil(pressedAt, 0.5 + c.repeatEvery + 0.001);
        EXPECT_EQ(value(), "11");
        holdUntil(pressedAt, 0.5 + 3 * c.repeatEvery + 0.001);
        EXPECT_EQ(value(), "13") << "each repeat one step further from the start";
        // A release before the first repeat makes the single step of a click. Here the repeats
        // have already stepped, so another step would give 14.
        arrows->mouseUp(KTMakePoint(6, 3), 0);
        EXPECT_EQ(value(), "13") << "a release after repeats adds no step";
        headless()->advanceTime(2);
        EXPECT_EQ(value(), "13");
    }
    // The lower arrow repeats downward.
    const double pressedAt = now();
    arrows->mouseDown(KTMakePoint(6, 18), 0, 1);
    holdUntil(pressedAt, 0.5 + 2 * 0.1 + 0.001);
    arrows->mouseUp(KTMakePoint(6, 18), 0);
    EXPECT_EQ(value(), "11");
}

TEST_F(ArrowsTest, DraggedOutTheFieldFollowsTheDistanceFromThePress)
{
    const double pressedAt = now();
    arrows->mouseDown(KTMakePoint(6, 5), 0, 1);
    // The formatter's interval is 0 here, so the base's 0.333 applies and exactly one repeat has
    // happened before the drag leaves the arrows.
    holdUntil(pressedAt, 0.5 + 0.333 + 0.001);
    ASSERT_EQ(value(), "11");
    // 20 points above the press: the value on leaving plus 20.
    arrows->mouseMoved(KTMakePoint(6, -15), KTMakePoint(6, 5), 0);
    EXPECT_EQ(value(), "31");
    // Outside the arrows neither half is active, which is what stops the repeats.
    EXPECT_EQ(arrows->getStep(), 0);
    // The distance is added to 11, the value on leaving, and not to the 31 shown last: 11 + 7.5
    // appears as 18 without decimals. Moving sideways adds nothing.
    arrows->mouseMoved(KTMakePoint(30, -2.5f), KTMakePoint(6, -15), 0);
    EXPECT_EQ(value(), "18") << "to the right of the arrows, 7.5 points above the press";
    headless()->advanceTime(1);
    EXPECT_EQ(value(), "18") << "no repeats while outside";
    // Back into the lower half: repeats go on downward from the value shown.
    arrows->mouseMoved(KTMakePoint(6, 15), KTMakePoint(30, -2.5f), 0);
    EXPECT_EQ(arrows->getStep(), -1);
    // Coming back in does not start the half-second delay again: a single interval is enough for
    // the step from 18 to 17.
    headless()->advanceTime(0.334);
    EXPECT_EQ(value(), "17");
    const size_t actions = recorder->received.size();
    arrows->mouseUp(KTMakePoint(6, 15), 0);
    EXPECT_EQ(value(), "17");
    // The release adds no step but still reports one action.
    EXPECT_EQ(recorder->received.size(), actions + 1);
}

TEST_F(ArrowsTest, AnEditingFieldCommitsBeforeTheFirstStep)
{
    window->getRootView()->setTextInputEventsEnabled(false);
    pressInside(field.get());
    ASSERT_TRUE(field->isEditing());
    for (const char* key : {"4", "2"})
        pressKey(uint32_t(key[0]), uint32_t(key[0]));
    // The press in the field selected its text, so "42" replaced the 10. The editing has to be
    // committed before the step is worked out, or the step would start from the old 10 and give
    // 11.
    click(arrows.get(), KTMakePoint(6, 3), {}, KTMakePoint(6, 3));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(value(), "43") << "the typed text is the start";
}

TEST_F(ArrowsTest, ADisabledFieldsArrowsIgnoreTheMouse)
{
    // The arrows are never disabled themselves; they take the state from their field.
    field->setEnabled(false);
    EXPECT_FALSE(arrows->isEnabled());
    EXPECT_FALSE(arrows->respondsToMouseEvents());
    click(arrows.get(), KTMakePoint(6, 3), {}, KTMakePoint(6, 3));
    // Calling the method directly shows that it refuses the press by itself, whatever the click
    // above went through. Two seconds would be long enough for several repeats had a timer been
    // started.
    arrows->mouseDown(KTMakePoint(6, 3), 0, 1);
    headless()->advanceTime(2);
    arrows->mouseUp(KTMakePoint(6, 3), 0);
    EXPECT_EQ(value(), "10");
    EXPECT_TRUE(recorder->received.empty());
    // Arrows without a field count as disabled.
    arrows->setTextField(nullptr);
    EXPECT_FALSE(arrows->isEnabled());
}

TEST_F(ArrowsTest, EachHalfIsAPushButtonHalfHighPressedWhileItsArrowIs)
{
    KTRef<KTFilePath> resources = KTRef<KTFilePath>::retain(KTFilePathForSystemPath(KT_FRAMEWORK_RESOURCES_DIR));
    // Pictures cached earlier must not answer for the directory registered next. The same clearing
    // at the end keeps these pictures from reaching later tests.
    KTImage::clearResourceCache();
    application->registerResourceDirectory(resources.get());
    KTImage* up = KTImage::imageWithResourceId(5);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->getSize().height, 11) << "the pictures are half of the arrows beside a 22-point field";

    struct Case {
        float height;
        bool enabled;
        float pressAt; // -1: not pressed
        bool upperPressed, lowerPressed;
    };
    // Each half is (height + 2) / 2 high, cut to a whole number: 22 gives 12, and 21 gives 11.5
    // and so 11. The odd height is there to cover that cut.
    for (const Case& c : {Case{22, true, -1, false, false}, Case{22, true, 3, true, false}, Case{21, true, 18, false, true},
             Case{22, false, -1, false, false}}) {
        arrows->setFrameSize(KTMakeSize(13, c.height));
        field->setEnabled(c.enabled);
        if (c.pressAt >= 0)
            arrows->mouseDown(KTMakePoint(6, c.pressAt), 0, 1);
        drawWindow();
        std::vector<TestDrawCall> halves;
        // The field beside the arrows is drawn in the same pass, so the calls are narrowed to push
        // buttons. The upper half is drawn first and is therefore index 0.
        for (const TestDrawCall& call : appearance->callsOf("background"))
            if (call.type == KTControlTypePushButton)
                halves.push_back(call);
        ASSERT_EQ(halves.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(halves[i].rect.x, -1);
            EXPECT_EQ(halves[i].rect.width, 13);
            EXPECT_EQ(halves[i].rect.height, int((c.height + 2) * 0.5f)) << c.height;
            EXPECT_EQ(halves[i].border, 4);
            EXPECT_EQ(halves[i].state, 0);
            EXPECT_EQ(halves[i].enabled, c.enabled);
            EXPECT_FALSE(halves[i].focused);
        }
        EXPECT_EQ(halves[0].pressed, c.upperPressed);
        EXPECT_EQ(halves[1].pressed, c.lowerPressed);
        // Ends the gesture so that no pressed half or running timer carries over into the next
        // case.
        if (c.pressAt >= 0)
            arrows->mouseUp(KTMakePoint(6, c.pressAt), 0);
    }
    application->unregisterResourceDirectory(resources.get());
    KTImage::clearResourceCache();
}

TEST_F(ArrowsTest, TheFieldMakesItsArrowsAndRemovingTheFieldTakesThemAway)
{
    KTRef<KTTextField> plain = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
    plain->_createArrows();
    EXPECT_EQ(plain->getArrows(), nullptr) << "no superview to put them in";
    add(plain.get(), KTMakeRect(10, 60, 80, 22));
    plain->_createArrows();
    KTTextFieldArrows* made = plain->getArrows();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTextField(), plain.get());
    EXPECT_EQ(made->getSuperview(), plain->getSuperview());
    // The field gives up 15 points of its width, 80 to 65, and so ends at x 75. The arrows start 3
    // points further on, at 78, and end at 91, one point past the field's old right edge.
    EXPECT_EQ(made->getFrame().x, 10 + 80 - 12);
    EXPECT_EQ(made->getFrame().y, 60);
    EXPECT_EQ(made->getFrame().width, 13);
    EXPECT_EQ(made->getFrame().height, 22);
    EXPECT_EQ(plain->getFrame().width, 65);
    plain->_createArrows();
    EXPECT_EQ(plain->getArrows(), made) << "one set of arrows";

    // Removing the field drops its arrows, so this reference keeps them alive for the checks that
    // follow.
    KTRef<KTTextFieldArrows> keep = KTRef<KTTextFieldArrows>::retain(made);
    plain->removeFromSuperview();
    EXPECT_EQ(plain->getArrows(), nullptr);
    EXPECT_EQ(keep->getSuperview(), nullptr);
    EXPECT_EQ(keep->getTextField(), nullptr);
    // The 15 points taken for the arrows are given back.
    EXPECT_EQ(plain->getFrame().width, 80);
}

TEST_F(ArrowsTest, ArchivedArrowsKeepTheirField)
{
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    // Only the arrows are passed as the root; the field gets into the archive through their link
    // to it.
    KTData* archive = archiver->getDataForRootObject(arrows.get());
    ASSERT_NE(archive, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    auto* decoded = KTCast<KTTextFieldArrows>(unarchiver->getRootObjectForData(archive));
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(decoded->getTextField(), nullptr);
    EXPECT_EQ(testUtf8(decoded->getTextField()->getTitle()), "10");
    EXPECT_TRUE(decoded->acceptsFirstMouse());
    decoded->responderHierarchyWillBeReleased();
}
