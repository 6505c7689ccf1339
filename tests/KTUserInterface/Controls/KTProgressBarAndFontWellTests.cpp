// The progress bar's knob position as the appearance gets it, and the font
// well: its title, object values, and picks of the scripted font panel
// reaching the well clicked last.
#include "Controls/KTControlTestSupport.h"
#include "Controls/KTKnobSpyAppearance.h"
#include "Text/KTTextTestSupport.h"

#include "KTUserInterface/Controls/KTFontWell.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Platform/Text/PlatformFontPanel.h"
#include "Platform/Text/PlatformFonts.h"

#include <gtest/gtest.h>

namespace {

using Kind = Platform::InputEvent::Kind;

// Draws controls through a spy appearance and reads back the calls it recorded, so the tests check
// what a control asks for, not pixels. The redraw helper empties the spy, marks the view dirty and
// displays it, which ties the recorded calls to one pass. The click helper queues the release
// before it delivers the press, since the press is tracked synchronously and takes its next events
// from the queue. The current appearance, the focused font well and the font panel are shared by
// the whole process, so the tear-down clears the last two for the next test.
class SmallControlTest : public ControlWindowTest {
protected:
    void SetUp() override
    {
        PlatformTextSetUsesDesktop(false);
        ControlWindowTest::SetUp();
        spy = KTRef<TestKnobSpyAppearance>::adopt(KTNewObject<TestKnobSpyAppearance>());
        // Set after the base set-up, so the spy replaces whatever appearance that step left
        // current.
        KTAppearance::setCurrentAppearance(spy.get());
    }
    void TearDown() override
    {
        // The wells are locals of the test bodies and already out of scope here, while the focus
        // is static and would carry over.
        KTFontWell::setFocusedFontWell(nullptr);
        // A panel left open would break the next test that expects it hidden before its first
        // click.
        if (PlatformFontPanel::isVisible())
            PlatformFontPanel::deliverScriptedClose();
        ControlWindowTest::TearDown();
    }
    void redraw(KTView* view)
    {
        spy->knobs.clear();
        spy->calls.clear();
        view->setNeedsDisplay();
        window->getRootView()->displayIfNeeded();
    }
    void clickIn(KTControl* control, float x, float y)
    {
        // Queued first: with an empty queue the press would find no release inside the control.
        post(Kind::MouseUp, control, x, y);
        press(control, x, y);
    }

    // The current appearance is not retained; as a member the spy lives on until after TearDown.
    KTRef<TestKnobSpyAppearance> spy;
};

TEST_F(SmallControlTest, TheBarHandsItsValueToTheAppearanceEnabledOrNot)
{
    KTRef<KTProgressBar> bar = KTRef<KTProgressBar>::adopt(KTNewObject<KTProgressBar>());
    install(bar.get(), KTMakeRect(10, 10, 150, 12));
    for (bool enabled : {true, false}) {
        // 1.5 has to arrive as 1.5, so the bar must not limit the value before handing it over.
        // Both values are exact in binary, hence the plain comparison.
        for (float value : {0.25f, 1.5f}) {
            bar->setEnabled(enabled);
            bar->setFloatValue(value);
            redraw(bar.get());
            ASSERT_EQ(spy->knobs.size(), 1u);
            EXPECT_EQ(spy->knobs[0].type, 8);
            EXPECT_EQ(spy->knobs[0].value, value);
            EXPECT_EQ(spy->knobs[0].size, 1.0f);
            EXPECT_TRUE(spy->knobs[0].enabled) << "drawn enabled while " << (enabled ? "enabled" : "disabled");
        }
    }
    // The bar's own control type is 0; the 8 above is only the type passed along with its knob.
    EXPECT_EQ(bar->getControlType(), 0);
    // Flushes the redraw still pending from the setters, so the single knob counted below can come
    // only from setIndetermined. The redraw helper would spoil this, as it marks the view dirty
    // itself.
    window->getRootView()->displayIfNeeded();
    bar->setIndetermined(true);
    EXPECT_TRUE(bar->isIndetermined());
    spy->knobs.clear();
    window->getRootView()->displayIfNeeded();
    EXPECT_EQ(spy->knobs.size(), 1u) << "the flag redisplays the bar";
}

TEST_F(SmallControlTest, TheFontWellsTitleNamesTheFont)
{
    KTRef<KTFontWell> well = KTRef<KTFontWell>::adopt(KTNewObject<KTFontWell>());
    EXPECT_EQ(testUtf8(well->getTitle()), "no Font set");
    // The size is cut, not rounded: 12.7 gives 12, where rounding would give 13. The last part is
    // the style's number, 0 for a plain font.
    well->setSelectedFont(dejaVuSans(12.7f));
    EXPECT_EQ(testUtf8(well->getTitle()), "DejaVu Sans / 12 / 0");
    EXPECT_EQ(testUtf8(well->getStringValue()), "DejaVu Sans / 12 / 0");
    well->setSelectedFont(dejaVuSans(9, KTFontStyleBold));
    EXPECT_EQ(testUtf8(well->getTitle()), "DejaVu Sans / 9 / " + std::to_string(int(KTFontStyleBold)));
    // The title is built from the font on each request, so a title set from outside does not show.
    well->setTitle(KTSTR("ignored"));
    EXPECT_EQ(testUtf8(well->getTitle()), "DejaVu Sans / 9 / " + std::to_string(int(KTFontStyleBold)));

    EXPECT_EQ(well->getObjectValue(), well->getSelectedFont());
    // A string is no font, even when it names a family: the selection is cleared, not looked up or
    // kept.
    well->setObjectValue(KTSTR("DejaVu Sans"));
    EXPECT_EQ(well->getSelectedFont(), nullptr);
    well->setObjectValue(dejaVuSans(10));
    EXPECT_EQ(well->getSelectedFont(), dejaVuSans(10));
}

TEST_F(SmallControlTest, TheFontWellDescribesItselfByTheFontNotByAStoredTitle)
{
    KTRef<KTFontWell> well = KTRef<KTFontWell>::adopt(KTNewObject<KTFontWell>());
    EXPECT_EQ(testUtf8(well->getObjectDescription()), "KTFontWell (no Font set)");
    // Would appear in the next description if that were read from the stored title.
    well->setTitle(KTSTR("stored"));
    EXPECT_EQ(testUtf8(well->getObjectDescription()), "KTFontWell (no Font set)");
    well->setSelectedFont(dejaVuSans(12.7f));
    EXPECT_EQ(testUtf8(well->getObjectDescription()), "KTFontWell (DejaVu Sans / 12 / 0)");
}

TEST_F(SmallControlTest, TheFontWellDrawsItsTitleAsAPressedTextField)
{
    KTRef<KTFontWell> well = KTRef<KTFontWell>::adopt(KTNewObject<KTFontWell>());
    install(well.get(), KTMakeRect(10, 10, 150, 20));
    redraw(well.get());
    const std::vector<TestDrawCall> backgrounds = spy->callsOf("background");
    const std::vector<TestDrawCall> texts = spy->callsOf("text");
    ASSERT_EQ(backgrounds.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(backgrounds[0].type, 17);
    EXPECT_EQ(backgrounds[0].border, 8);
    // Nobody has clicked the well; it passes the pressed look in its resting state too.
    EXPECT_TRUE(backgrounds[0].pressed);
    EXPECT_EQ(texts[0].text, "no Font set");
}

TEST_F(SmallControlTest, APickReachesTheWellClickedLastAndSendsItsActionOnce)
{
    KTRef<KTFontWell> first = KTRef<KTFontWell>::adopt(KTNewObject<KTFontWell>());
    KTRef<KTFontWell> second = KTRef<KTFontWell>::adopt(KTNewObject<KTFontWell>());
    install(first.get(), KTMakeRect(10, 10, 150, 20));
    install(second.get(), KTMakeRect(10, 40, 150, 20));
    // Gives the panel a size to open with, checked as 12 further down.
    first->setSelectedFont(dejaVuSans(12));

    // Released outside: nothing.
    post(Kind::MouseUp, first.get(), 5, 40);
    // The release waiting at y 40 lies below the 20 high well, so the click is abandoned and
    // neither the focus nor the panel changes.
    press(first.get(), 5, 5);
    EXPECT_EQ(KTFontWell::getFocusedFontWell(), nullptr);
    EXPECT_FALSE(PlatformFontPanel::isVisible());

    clickIn(first.get(), 5, 5);
    EXPECT_EQ(KTFontWell::getFocusedFontWell(), first.get());
    ASSERT_TRUE(PlatformFontPanel::isVisible());
    EXPECT_EQ(PlatformFontPanel::getSelection().size, 12);

    PlatformFontSelection pick;
    pick.family = "DejaVu Sans";
    pick.size = 14;
    PlatformFontPanel::deliverScriptedSelection(pick);
    EXPECT_EQ(first->getSelectedFont(), dejaVuSans(14));
    ASSERT_EQ(recorder->received.size(), 1u);
    EXPECT_EQ(recorder->received[0].sender, first.get());

    // The panel is still open from the first well; this click only has to move the focus.
    clickIn(second.get(), 5, 5);
    pick.size = 16;
    PlatformFontPanel::deliverScriptedSelection(pick);
    EXPECT_EQ(second->getSelectedFont(), dejaVuSans(16));
    EXPECT_EQ(first->getSelectedFont(), dejaVuSans(14));

    // Once the panel closed, picks reach no well until one is clicked again.
    PlatformFontPanel::deliverScriptedClose();
    // Opens the panel again without a click on a well, so the next pick has a panel to come from
    // but no well to go to.
    KTFont::showFontPanel(nullptr);
    pick.size = 18;
    PlatformFontPanel::deliverScriptedSelection(pick);
    EXPECT_EQ(second->getSelectedFont(), dejaVuSans(16));
    // One action each for the picks of 14 and 16; the pick of 18 added none.
    EXPECT_EQ(recorder->received.size(), 2u);
}

} // namespace
