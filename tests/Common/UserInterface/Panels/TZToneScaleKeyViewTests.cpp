// The tone-scale key view in a headless window: which row a click reaches,
// what each mode draws pressed and how it labels the rows.
#include "Views/KTViewTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/UserInterface/Panels/TZToneScaleKeyView.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Records the buttons the view asks for.
class KeyViewSpyAppearance : public KTAppearance {
    KT_DECLARE_CLASS(KeyViewSpyAppearance)
public:
    // The registry is keyed by identifier in the base class, so this override keeps the spy
    // distinct by name.
    KTString* getIdentifier() override { return KTSTR("KeyViewSpyAppearance"); }
    void drawControlBackground(KTGraphicsContext* context, KTControlType type, _KTRect rect, KTBorderStyle border, KTButtonState state,
        char enabled, char pressed, char focused) override
    {
        // The button is recorded first and then passed on to the base class, so the window still
        // draws as usual. The state and focused arguments are forwarded but not recorded.
        buttons.push_back({type, rect, border, enabled != 0, pressed != 0});
        KTAppearance::drawControlBackground(context, type, rect, border, state, enabled, pressed, focused);
    }
    struct Button {
        KTControlType type;
        _KTRect rect;
        KTBorderStyle border;
        bool enabled;
        bool pressed;
    };
    std::vector<Button> buttons;
};
KT_IMPLEMENT_CLASS(KeyViewSpyAppearance, KTAppearance)

class ToneScaleKeyViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        // The spy must be registered and current before the window is made and shown, so that
        // drawing goes through it from the start.
        _KTAppearanceResetRegistry();
        KTAppearance::registerAppearance(appearance.get());
        KTAppearance::setCurrentAppearance(appearance.get());
        window = makeWindow();
        // A height of 336 over twelve rows gives 28 per row, the number that the y values in these
        // tests are built from.
        keys->setFrame(KTMakeRect(10, 0, 50, 336));
        keys->setTarget(controller.get());
        keys->setEnabled(true);
        window->addView(keys.get());
        window->orderFront();
    }
    void TearDown() override
    {
        // The window is closed and released while the spy is still registered; the registry is
        // reset after that, so the next test starts without this spy.
        window->close();
        window = KTRef<KTWindow>();
        _KTAppearanceResetRegistry();
    }

    TZToneScale* scale() { return controller->currentScale(); }
    // The buttons drawn by one display of the window, by row.
    std::vector<KeyViewSpyAppearance::Button> draw()
    {
        appearance->buttons.clear();
        window->getRootView()->display();
        // A row for which no button was drawn keeps a zeroed entry, with enabled and pressed
        // false. Buttons are matched to rows by their top edge, and if a row is drawn twice the
        // later button wins.
        std::vector<KeyViewSpyAppearance::Button> rows(12);
        for (const auto& b : appearance->buttons)
            for (int r = 0; r < 12; ++r)
                if (b.rect.y == keys->getRectForRow(r).y)
                    rows[r] = b;
        return rows;
    }
    std::string label(int row) { return testUtf8(keys->getLabelForRow(row)); }

    // Members are destroyed in reverse order, so the window and the key view go before the
    // controller they target and the appearance they draw with. Keep this order.
    KTRef<KeyViewSpyAppearance> appearance = KTRef<KeyViewSpyAppearance>::adopt(KTNewObject<KeyViewSpyAppearance>());
    KTRef<TZToneScaleController> controller = KTRef<TZToneScaleController>::adopt(KTNewObject<TZToneScaleController>());
    KTRef<TZToneScaleKeyView> keys = KTRef<TZToneScaleKeyView>::adopt(KTNewObject<TZToneScaleKeyView>());
    KTRef<KTWindow> window;
};

TEST_F(ToneScaleKeyViewTest, RowsAreTwelfthsCountedFromTheBottom)
{
    struct Case {
        float y;
        int row;
    };
    // The row is 11 minus the whole number of 28s in y: 167.9 holds five, giving row 6, while 168
    // holds six, giving row 5. The bottom edge 336 and the negative y fall outside and give -1.
    const Case cases[] = {{0, 11}, {27.9f, 11}, {28, 10}, {167.9f, 6}, {168, 5}, {308, 0}, {335.9f, 0}, {336, -1}, {-28, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(keys->getRowForY(c.y), c.row) << c.y;
    // The rectangle is in the view's own coordinates, so x is 0 although the frame starts at 10.
    // The button is 20 high in a row of 28, and row 0 starts at 11 * 28 = 308.
    for (auto [row, y] : {std::pair{11, 0.0f}, std::pair{0, 308.0f}}) {
        const _KTRect r = keys->getRectForRow(row);
        EXPECT_EQ(r.x, 0) << row;
        EXPECT_EQ(r.y, y) << row;
        EXPECT_EQ(r.width, 50) << row;
        EXPECT_EQ(r.height, 20) << row;
    }
}

TEST_F(ToneScaleKeyViewTest, ClicksReachTheControllerOperationOfTheMode)
{
    keys->mouseDown(KTMakePoint(20, 10), 0, 1);
    EXPECT_EQ(scale()->keyBaseNote(), 11);
    keys->mouseDown(KTMakePoint(20, 330), 0, 1);
    EXPECT_EQ(scale()->keyBaseNote(), 0);
    // 336 - r * 28 - 5 lies 5 above the bottom edge of row r. For row 9 that is 79, which holds
    // two 28s, and 11 - 2 = 9. With Shift held the click sets the key and also makes the third
    // minor.
    keys->mouseDown(KTMakePoint(20, 336 - 9 * 28 - 5), KTShiftKeyFlag, 1);
    EXPECT_EQ(scale()->keyBaseNote(), 9);
    EXPECT_TRUE(scale()->isThirdMinor());

    keys->setMode(TZToneScaleKeyView::kUsedStepsMode);
    keys->mouseDown(KTMakePoint(20, 336 - 1 * 28 - 5), 0, 1);
    EXPECT_TRUE(scale()->isScaleUsedNote(1));
    keys->setMode(TZToneScaleKeyView::kScaleBaseMode);
    keys->mouseDown(KTMakePoint(20, 336 - 7 * 28 - 5), 0, 1);
    EXPECT_EQ(scale()->scaleBaseNote(), 7);
    keys->setMode(TZToneScaleKeyView::kDisplayBaseMode);
    // This base belongs to the controller, not to the scale, so it is read back from there.
    keys->mouseDown(KTMakePoint(20, 336 - 4 * 28 - 5), 0, 1);
    EXPECT_EQ(controller->getDisplayScaleBase(), 4);
}

TEST_F(ToneScaleKeyViewTest, ADisabledViewDrawsDisabledButtonsAndIgnoresClicks)
{
    keys->setEnabled(false);
    // This point is in row 11, so the key would become 11 if the click got through.
    keys->mouseDown(KTMakePoint(20, 10), 0, 1);
    EXPECT_EQ(scale()->keyBaseNote(), 0);
    for (const auto& b : draw())
        EXPECT_FALSE(b.enabled);
    keys->setEnabled(true);
    for (const auto& b : draw())
        EXPECT_TRUE(b.enabled);
}

TEST_F(ToneScaleKeyViewTest, TheKeyModeDrawsTheKeyPressedWithItsMinorThird)
{
    // The third is made minor before the key is moved to 9. Row 9 alone is then pressed, and its
    // label gains an "m" that row 0 does not get.
    scale()->toggleMinorMajor();
    scale()->setKeyBaseNote(9);
    const auto rows = draw();
    for (int r = 0; r < 12; ++r) {
        EXPECT_EQ(rows[r].pressed, r == 9) << r;
        EXPECT_EQ(rows[r].type, KTControlTypePushButton) << r;
        EXPECT_EQ(rows[r].border, 4) << r;
    }
    EXPECT_EQ(label(9), testUtf8(scale()->getRelativeNoteNameForNote(9)) + "m");
    EXPECT_EQ(label(0), testUtf8(scale()->getRelativeNoteNameForNote(0)));
}

TEST_F(ToneScaleKeyViewTest, TheScaleBaseModePutsDoOnTheBaseNote)
{
    scale()->setScaleBaseNote(7);
    keys->setMode(TZToneScaleKeyView::kScaleBaseMode);
    // Names are counted from the base with wrap-around: row 9 is step 2, Re, and row 6 is (6 - 7 +
    // 12) = step 11, Si. Step 1 on row 8 has no name.
    EXPECT_EQ(label(7), "Do");
    EXPECT_EQ(label(6), "Si");
    EXPECT_EQ(label(9), "Re");
    EXPECT_EQ(label(8), "");
    const auto rows = draw();
    // The scale's steps are C major's: step 1 (row 8) is unused, step 11 (row 6) used.
    EXPECT_TRUE(rows[7].pressed);
    EXPECT_FALSE(rows[8].pressed);
    EXPECT_TRUE(rows[6].pressed);

    keys->setMode(TZToneScaleKeyView::kUsedStepsMode);
    // In this mode the names do not follow the scale base of 7: row 0 is Do again and row 7 is So.
    EXPECT_EQ(label(7), "So");
    EXPECT_EQ(label(0), "Do");
}

TEST_F(ToneScaleKeyViewTest, NothingIsDrawnWithoutATarget)
{
    keys->setTarget(nullptr);
    // The returned rows are no use here because there are twelve of them even when nothing is
    // drawn, so the spy's own list is checked.
    draw();
    EXPECT_TRUE(appearance->buttons.empty());
    // A click without a target has nothing to change; the test just needs the call to return.
    keys->mouseDown(KTMakePoint(20, 10), 0, 1);
}

} // namespace
