// The native appearance: what each control hands the desktop theme's painter
// (asserted on the recording painter), its metrics and metal variant, and the
// headless painter's pixels on an offscreen surface.
#include "Appearances/KTAppearanceTestSupport.h"

#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTUserInterface/Appearances/KTCarbonAppearance.h"
#include "KTUserInterface/Appearances/KTVectorAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Platform/Graphics/PlatformThemePainter.h"

#include <vector>

namespace {

using Platform::RecordingThemePainter;
using Call = RecordingThemePainter::Call;
using CallKind = RecordingThemePainter::Kind;

// Every test draws through `native` and reads back what reached `painter`. The painter is
// installed by raw pointer into static state of the appearance class, not into one instance, so it
// has to be installed and removed around each test.
class KTCarbonAppearanceTest : public GraphicsTest {
protected:
    void SetUp() override { KTCarbonAppearance::_setThemePainter(&painter); }
    void TearDown() override
    {
        // Uninstalled while the painter member still exists. The fixture is destroyed after
        // TearDown, so a pointer left in place would dangle for whatever draws next.
        KTCarbonAppearance::_setThemePainter(nullptr);
        GraphicsTest::TearDown();
    }

    // The calls one drawing made.
    template <class Draw>
    std::vector<Call> callsOf(Draw&& draw)
    {
        // The surface need not hold the whole control. Some tests draw a 200 wide scroller on this
        // 80 wide target, which works because they assert on recorded rectangles, not on pixels.
        WhiteTarget target(80, 240);
        // Calls pile up in the shared recorder, so it is emptied before each drawing. Without
        // this, the second drawing in a test would fail the exactly-one-call check in onlyCall.
        painter.calls.clear();
        draw(target.gc.get());
        // Handed back by value, so a result stays valid when the next drawing clears the recorder.
        return painter.calls;
    }
    // Checks that a drawing made exactly one painter call of the expected kind, then returns it
    // for field-by-field checks. With more than one call the test fails but still goes on with the
    // first.
    Call onlyCall(const std::vector<Call>& calls, CallKind kind)
    {
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // can't be used in a function that returns a Call. That is why an empty list needs its own
        // early return before calls[0] is read.
        EXPECT_EQ(calls.size(), 1u);
        if (calls.empty())
            return Call{};
        EXPECT_EQ(int(calls[0].kind), int(kind));
        return calls[0];
    }
    // Draws a control's background and expects a single button call. Controls whose background
    // becomes a track, tab or frame go through onlyCall directly with their own kind.
    Call buttonOf(KTControlType type, _KTRect r, KTBorderStyle border, KTButtonState state, char enabled, char pressed, char focused)
    {
        return onlyCall(callsOf([&](KTGraphicsContext* gc) {
            native->drawControlBackground(gc, type, r, border, state, enabled, pressed, focused);
        }),
            CallKind::Button);
    }
    // Draws through the knob entry point, which hands over the whole track, thumb included.
    // `value` is the position from 0 to 1 and `size` the knob's share of the track. `pressed` is a
    // char because scrollers use it as a part number from 0 to 3, not just as a flag.
    Call trackOf(KTControlType type, _KTRect r, float value, float size, char enabled, char pressed)
    {
        return onlyCall(callsOf([&](KTGraphicsContext* gc) { native->drawControlKnob(gc, type, r, value, size, enabled, pressed, false); }),
            CallKind::Track);
    }
    // Compares as float, within GoogleTest's few-ULP tolerance, whatever number type the painter's
    // rectangle uses. `what` names the case in the failure message.
    static void expectRectOf(const Platform::ThemeRect& r, float x, float y, float width, float height, const std::string& what)
    {
        EXPECT_FLOAT_EQ(float(r.x), x) << what;
        EXPECT_FLOAT_EQ(float(r.y), y) << what;
        EXPECT_FLOAT_EQ(float(r.width), width) << what;
        EXPECT_FLOAT_EQ(float(r.height), height) << what;
    }

    // Declared before `native`, so it is constructed first and destroyed last. `native` is created
    // with the fixture, before SetUp installs this painter.
    RecordingThemePainter painter;
    KTRef<KTCarbonAppearance> native = KTRef<KTCarbonAppearance>::adopt(KTNewObject<KTCarbonAppearance>());
};

// The border style can override a push button's look: style 0 gives the plain push button, 5 the
// rounded bevel, 4 and 6 the small bevel. A pull-down button starts from the rounded bevel at
// style 0, and style 6 still turns it into the small one. The rectangle must pass through
// unchanged for all of these kinds.
TEST_F(KTCarbonAppearanceTest, ButtonKindsFollowTheTypeAndBorderStyle)
{
    const struct {
        KTControlType type;
        KTBorderStyle border;
        int kind;
    } cases[] = {
        {KTControlTypePushButton, 5, Platform::ThemeButtonRoundedBevel},
        {KTControlTypePushButton, 4, Platform::ThemeButtonSmallBevel},
        {KTControlTypePushButton, 6, Platform::ThemeButtonSmallBevel},
        {KTControlTypePushButton, 0, Platform::ThemeButtonPush},
        {KTControlTypeDefaultPushButton, 5, Platform::ThemeButtonRoundedBevel},
        {KTControlTypePullDownButton, 0, Platform::ThemeButtonRoundedBevel},
        {KTControlTypePullDownButton, 6, Platform::ThemeButtonSmallBevel},
        {KTControlTypeSwitchButton, 0, Platform::ThemeButtonSmallCheckBox},
        {KTControlTypeRadioButton, 0, Platform::ThemeButtonSmallRadio},
        {KTControlTypePopUpButton, 0, Platform::ThemeButtonPopUp},
        {KTControlTypeTextFieldArrowUp, 0, Platform::ThemeButtonArrow},
        {KTControlTypeHeaderField, 0, Platform::ThemeButtonSmallBevel},
        {KTControlTypeComboBoxButton, 0, Platform::ThemeButtonSmallBevel},
    };
    for (const auto& c : cases) {
        const Call call = buttonOf(c.type, KTMakeRect(10, 10, 60, 20), c.border, 0, true, false, false);
        EXPECT_EQ(call.button.kind, c.kind) << "type " << c.type << ", border " << c.border;
        expectRectOf(call.rect, 10, 10, 60, 20, "drawn on the control's rectangle");
    }
}

// Pressed shows only on an enabled control in window state 0: the disabled and the window state 1
// rows are both pressed, yet come out inactive. The default button's adornment takes the place of
// the focus one even when focused. A circular slider stays active while pressed, and a button
// state of -1 becomes the mixed value.
TEST_F(KTCarbonAppearanceTest, ButtonStateValueAndAdornment)
{
    const struct {
        KTControlType type;
        KTButtonState state;
        char enabled, pressed, focused;
        KTAppearanceState windowState;
        int themeState, value, adornment;
    } cases[] = {
        {KTControlTypePushButton, 0, true, false, false, 0, Platform::ThemeStateActive, 0, 0},
        {KTControlTypePushButton, 0, true, true, true, 0, Platform::ThemeStatePressed, 0, Platform::ThemeAdornmentFocus},
        {KTControlTypePushButton, 0, false, true, false, 0, Platform::ThemeStateInactive, 0, 0},
        {KTControlTypePushButton, 0, true, true, false, 1, Platform::ThemeStateInactive, 0, 0},
        {KTControlTypeDefaultPushButton, 0, true, false, true, 0, Platform::ThemeStateActive, 0, Platform::ThemeAdornmentDefault},
        {KTControlTypeSwitchButton, -1, true, false, false, 0, Platform::ThemeStateActive, Platform::ThemeValueMixed, 0},
        {KTControlTypeSwitchButton, 1, true, false, false, 2, Platform::ThemeStateActive, Platform::ThemeValueOn, 0},
        {KTControlTypeRadioButton, 0, true, false, false, 0, Platform::ThemeStateActive, Platform::ThemeValueOff, 0},
        {KTControlTypeCircularSlider, 0, true, true, false, 0, Platform::ThemeStateActive, 0, 0},
        {KTControlTypeCircularSlider, 0, false, false, false, 0, Platform::ThemeStateInactive, 0, 0},
    };
    for (const auto& c : cases) {
        // The window state stays set on the shared appearance, so every row sets its own,
        // including the rows that want 0.
        native->setState(c.windowState);
        const Call call = buttonOf(c.type, KTMakeRect(0, 0, 60, 30), 0, c.state, c.enabled, c.pressed, c.focused);
        const std::string what = "type " + std::to_string(c.type) + ", state " + std::to_string(c.state);
        EXPECT_EQ(call.button.state, c.themeState) << what;
        EXPECT_EQ(call.button.value, c.value) << what;
        EXPECT_EQ(call.button.adornment, c.adornment) << what;
    }
}

// The size picks the kind: 24 by 24 is a round button on its exact rectangle, while 20 by 20 falls
// back to a radio button whose x goes from 10 to 11.
TEST_F(KTCarbonAppearanceTest, CircularSliderIsARoundButtonOnlyFromTwentyFourPixels)
{
    Call call = buttonOf(KTControlTypeCircularSlider, KTMakeRect(10, 10, 24, 24), 0, 0, true, false, false);
    EXPECT_EQ(call.button.kind, Platform::ThemeButtonRound);
    expectRectOf(call.rect, 10, 10, 24, 24, "round button");
    call = buttonOf(KTControlTypeCircularSlider, KTMakeRect(10, 10, 20, 20), 0, 0, true, false, false);
    EXPECT_EQ(call.button.kind, Platform::ThemeButtonRadio);
    expectRectOf(call.rect, 11, 10, 20, 20, "moved one pixel right");
}

TEST_F(KTCarbonAppearanceTest, SlidersAndProgressBarsPassTheirValueOfTenThousand)
{
    // The position is scaled to a range of 0 to 10000, so 0.5 arrives as 5000. The orientation
    // comes from the rectangle: 120 by 16 is wider than tall and gets the horizontal attribute,
    // while the 16 by 120 bar below goes without it.
    Call call = trackOf(KTControlTypeSlider, KTMakeRect(0, 0, 120, 16), 0.5f, 0, true, false);
    EXPECT_EQ(call.track.kind, Platform::ThemeTrackSmallSlider);
    EXPECT_EQ(call.track.minimum, 0);
    EXPECT_EQ(call.track.maximum, 10000);
    EXPECT_EQ(call.track.value, 5000);
    EXPECT_EQ(call.track.attributes, Platform::ThemeTrackShowThumb | Platform::ThemeTrackHorizontal);
    EXPECT_EQ(call.track.enableState, Platform::ThemeTrackActive);

    call = trackOf(KTControlTypeProgressBar, KTMakeRect(0, 0, 16, 120), 0.25f, 0, true, true);
    EXPECT_EQ(call.track.kind, Platform::ThemeTrackProgressBar);
    EXPECT_EQ(call.track.value, 2500);
    EXPECT_EQ(call.track.attributes, Platform::ThemeTrackShowThumb) << "vertical";
    EXPECT_EQ(call.track.pressState, Platform::ThemeTrackPressedThumb);

    // The full position of 1 must land exactly on the maximum. Only the height changes for this
    // control, from 100 to 99; origin and width are kept.
    call = trackOf(KTControlTypeVolumeSlider, KTMakeRect(0, 0, 20, 100), 1, 0, true, false);
    EXPECT_EQ(call.track.kind, Platform::ThemeTrackSlider);
    EXPECT_EQ(call.track.value, 10000);
    EXPECT_EQ(call.track.thumbDirection, 1);
    expectRectOf(call.rect, 0, 0, 20, 99, "one pixel shorter");
}

// For a slider, disabled wins over the window state, so the disabled row with window state 2 is
// still disabled, not inactive. A disabled scroller in window state 0 stays active. Window state 2
// makes a track inactive, although the button test above expects a check box to stay active in it.
TEST_F(KTCarbonAppearanceTest, TrackEnableStateFollowsTheControlAndTheWindow)
{
    const struct {
        KTControlType type;
        char enabled;
        KTAppearanceState windowState;
        int enableState;
    } cases[] = {
        {KTControlTypeSlider, false, 0, Platform::ThemeTrackDisabled},
        {KTControlTypeSlider, false, 2, Platform::ThemeTrackDisabled},
        {KTControlTypeSlider, true, 2, Platform::ThemeTrackInactive},
        {KTControlTypeProgressBar, true, 1, Platform::ThemeTrackInactive},
        {KTControlTypeScroller, false, 0, Platform::ThemeTrackActive},
        {KTControlTypeScroller, true, 1, Platform::ThemeTrackInactive},
        {KTControlTypeVolumeSlider, true, 3, Platform::ThemeTrackInactive},
    };
    for (const auto& c : cases) {
        native->setState(c.windowState);
        // The rectangle is horizontal for every type here, and the share of 0.5 matters only to
        // the scrollers; the enable state depends on neither.
        const Call call = trackOf(c.type, KTMakeRect(0, 0, 120, 15), 0.5f, 0.5f, c.enabled, false);
        EXPECT_EQ(call.track.enableState, c.enableState) << "type " << c.type << ", window state " << c.windowState;
    }
}

// The range is the content length minus the visible length. A 200 long scroller with a knob share
// of 0.25 stands for 200 / 0.25 = 800, which leaves 800 - 200 = 600 to scroll, and position 0.5 is
// then 300. Shares of zero, below zero, above one or NaN can't go through that division, so they
// must yield a maximum of 0.
TEST_F(KTCarbonAppearanceTest, ScrollerRangeComesFromTheKnobShare)
{
    Call call = trackOf(KTControlTypeScroller, KTMakeRect(0, 0, 15, 200), 0.5f, 0.25f, true, false);
    EXPECT_EQ(call.track.kind, Platform::ThemeTrackScrollBar);
    EXPECT_EQ(call.track.maximum, 600);
    EXPECT_EQ(call.track.value, 300);
    EXPECT_EQ(call.track.viewSize, 200);
    EXPECT_EQ(call.track.attributes, Platform::ThemeTrackShowThumb);

    // The pressed argument selects the scroller part: 1 is the thumb, 2 the down arrow, 3 the up
    // arrow, and 0 means that nothing is pressed.
    const struct {
        char part;
        int pressState;
    } parts[] = {{0, 0}, {1, Platform::ThemeTrackPressedThumb}, {2, Platform::ThemeTrackPressedDownArrow}, {3, Platform::ThemeTrackPressedUpArrow}};
    for (const auto& p : parts) {
        // The same scroller laid on its side, 200 by 15, so these cases also cover the horizontal
        // attribute.
        call = trackOf(KTControlTypeScroller, KTMakeRect(0, 0, 200, 15), 0, 0.5f, true, p.part);
        EXPECT_EQ(call.track.pressState, p.pressState) << "part " << int(p.part);
        EXPECT_EQ(call.track.attributes, Platform::ThemeTrackShowThumb | Platform::ThemeTrackHorizontal);
    }
    // A share of nothing or of more than everything has no range to scroll.
    for (float size : {0.0f, -1.0f, 2.0f, std::nanf("")})
        EXPECT_EQ(trackOf(KTControlTypeScroller, KTMakeRect(0, 0, 15, 200), 0.5f, size, true, false).track.maximum, 0) << size;

    // The background of a scroller is an empty scroll bar.
    call = onlyCall(callsOf([&](KTGraphicsContext* gc) { native->drawControlBackground(gc, KTControlTypeScroller, KTMakeRect(0, 0, 15, 200), 0, 0, true, true, false); }),
        CallKind::Track);
    // Pressed was passed as true, yet no part shows as pressed: the background has no thumb to
    // press, and a maximum of 0 leaves nothing to scroll.
    EXPECT_EQ(call.track.maximum, 0);
    EXPECT_EQ(call.track.pressState, 0);
}

// Style 3 depends on thickness: a rectangle 2 thick in either direction is a separator, while one
// 3 thick is a group box. Style 2 is drawn one pixel inside, so 50 by 40 at 10,10 becomes 48 by 38
// at 11,11. Style 11 grows by one pixel on the left, right and far edge and by 8 at the near edge:
// y 20 becomes 12, and height 40 becomes 8 + 40 + 1 = 49.
TEST_F(KTCarbonAppearanceTest, BorderStylesBecomeFramesBoxesSeparatorsAndTabPanes)
{
    const struct {
        KTBorderStyle style;
        _KTRect rect;
        CallKind kind;
        int subkind;
        Platform::ThemeRect drawn;
    } cases[] = {
        {3, KTMakeRect(10, 10, 100, 2), CallKind::Separator, 0, {10, 10, 100, 2}},
        {3, KTMakeRect(10, 10, 2, 100), CallKind::Separator, 0, {10, 10, 2, 100}},
        {3, KTMakeRect(10, 10, 100, 3), CallKind::GroupBox, 0, {10, 10, 100, 3}},
        {2, KTMakeRect(10, 10, 50, 40), CallKind::Frame, Platform::ThemeFrameListBox, {11, 11, 48, 38}},
        {8, KTMakeRect(10, 10, 50, 20), CallKind::Frame, Platform::ThemeFrameTextField, {10, 10, 50, 20}},
        {11, KTMakeRect(10, 20, 50, 40), CallKind::TabPane, 0, {9, 12, 52, 49}},
    };
    for (const auto& c : cases) {
        const Call call = onlyCall(callsOf([&](KTGraphicsContext* gc) { native->drawBorder(gc, c.style, c.rect); }), c.kind);
        const std::string what = "style " + std::to_string(c.style);
        EXPECT_EQ(call.subkind, c.subkind) << what;
        expectRectOf(call.rect, float(c.drawn.x), float(c.drawn.y), float(c.drawn.width), float(c.drawn.height), what);
    }
    // No painter call at all is expected, so this checks the list itself; onlyCall would fail on
    // an empty one.
    EXPECT_TRUE(callsOf([&](KTGraphicsContext* gc) { native->drawBorder(gc, 1, KTMakeRect(10, 10, 50, 20)); }).empty())
        << "other styles are the simple appearance's";
}

TEST_F(KTCarbonAppearanceTest, TabsTextFieldsAndFocusRings)
{
    // Button state 1 marks the selected tab, drawn in front, and state 0 the others. The tab is
    // drawn 2 further along y and 7 shorter than its control, so y 10 and height 24 become 12 and
    // 17.
    Call call = onlyCall(callsOf([&](KTGraphicsContext* gc) {
        native->drawControlBackground(gc, KTControlTypeTab, KTMakeRect(10, 10, 60, 24), 0, 1, true, false, true);
    }),
        CallKind::Tab);
    EXPECT_EQ(call.tab.style, Platform::ThemeTabFront);
    EXPECT_EQ(call.tab.adornment, Platform::ThemeAdornmentFocus);
    expectRectOf(call.rect, 10, 12, 60, 17, "the tab's rectangle");
    call = onlyCall(callsOf([&](KTGraphicsContext* gc) {
        native->drawControlBackground(gc, KTControlTypeTab, KTMakeRect(10, 10, 60, 24), 0, 0, true, false, false);
    }),
        CallKind::Tab);
    EXPECT_EQ(call.tab.style, Platform::ThemeTabNonFront);
    EXPECT_EQ(call.tab.adornment, Platform::ThemeAdornmentNone);

    // Border style 8 gives a text field the same frame kind as drawBorder does, but here the focus
    // flag travels with it.
    call = onlyCall(callsOf([&](KTGraphicsContext* gc) {
        native->drawControlBackground(gc, KTControlTypeTextField, KTMakeRect(5, 5, 60, 20), 8, 0, true, false, true);
    }),
        CallKind::Frame);
    EXPECT_EQ(call.subkind, Platform::ThemeFrameTextField);
    EXPECT_TRUE(call.focused);

    call = onlyCall(callsOf([&](KTGraphicsContext* gc) { native->drawKeyboardFocusIndicator(gc, KTMakeRect(5, 5, 60, 20)); }),
        CallKind::FocusRect);
    EXPECT_TRUE(call.focused);

    // A combo box: the right end of a rounded bevel button, then the text part's frame.
    const std::vector<Call> combo = callsOf([&](KTGraphicsContext* gc) {
        native->drawControlBackground(gc, KTControlTypeComboBox, KTMakeRect(10, 10, 100, 20), 0, 0, true, false, false);
    });
    // ASSERT, because both entries are indexed next. The order counts too: the button comes first
    // and the text frame over it. The frame takes 80 of the 100 pixels, leaving 20 at the right
    // for the button's visible end.
    ASSERT_EQ(combo.size(), 2u);
    EXPECT_EQ(combo[0].button.kind, Platform::ThemeButtonRoundedBevel);
    expectRectOf(combo[1].rect, 10, 10, 80, 20, "the text part");
}

TEST_F(KTCarbonAppearanceTest, MetricsAndPalette)
{
    EXPECT_FLOAT_EQ(native->getHorizontalTextMargin(), 4);
    EXPECT_FLOAT_EQ(native->getHorizontalScrollerHeight(), 15);
    EXPECT_FLOAT_EQ(native->getVerticalScrollerWidth(), 15);
    EXPECT_TRUE(native->wantsWindowShadows());
    EXPECT_TRUE(native->scrollBarUsesSingleArrows()) << "the painter reports one arrow at each end";
    // Each grey is checked by its red and blue parts against one value, which also shows that
    // those two parts are equal.
    const struct {
        KTColor* color;
        float grey;
        const char* what;
    } greys[] = {{native->getWindowBackgroundColor(), 0.95f, "window background"}, {native->getLightGrayColor(), 0.92f, "light grey"},
        {native->getDarkGrayColor(), 0.666666f, "dark grey"}, {native->getMarkedTextBackgroundColor(1, true), 0.92f, "marked text"}};
    for (const auto& g : greys) {
        EXPECT_FLOAT_EQ(g.color->getRedValue(), g.grey) << g.what;
        EXPECT_FLOAT_EQ(g.color->getBlueValue(), g.grey) << g.what;
    }
    // The expected colour is asked from the installed painter rather than written as a number, so
    // the test checks that the appearance takes its selection colour from the theme.
    const Platform::ThemeColor highlight = painter.getBrushColor(Platform::ThemeBrushPrimaryHighlight);
    EXPECT_FLOAT_EQ(native->getSelectedTextBackgroundColor(17, true)->getBlueValue(), highlight.blue);
    EXPECT_NE(native->getSystemFont(), nullptr);
    EXPECT_NE(native->getUserFont(), nullptr);

    // A push button may draw outside its bounds: 3 pixels on each side turn 60 by 20 at 10,10 into
    // 66 by 26 at 7,7. A label gets no such margin.
    expectRect(native->getControlDrawingRect(KTControlTypePushButton, KTMakeRect(10, 10, 60, 20)), 7, 7, 66, 26);
    expectRect(native->getControlDrawingRect(KTControlTypeLabel, KTMakeRect(10, 10, 60, 20)), 10, 10, 60, 20);
    // The base appearance supplies the reference values, so only the native difference is fixed
    // here: the scroller's content starts 5 further in and is 5 shorter, which keeps its far end
    // in place.
    KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
    const _KTRect vertical = KTMakeRect(0, 0, 15, 200);
    const _KTRect base = simple->getControlContentRect(KTControlTypeScroller, vertical);
    expectRect(native->getControlContentRect(KTControlTypeScroller, vertical), base.x, base.y + 5, base.width, base.height - 5);
    // The knob is at least 1.75 times as long as the track is thick.
    const _KTRect content = native->getControlContentRect(KTControlTypeScroller, vertical);
    // A share of 0.01 would leave a knob of about a hundredth of the track, so the minimum length
    // applies. Position 1 must still put the knob's end exactly on the track's end, which holds
    // only if the travel is worked out from the enlarged knob, not from the share.
    const _KTRect knob = native->getControlKnobRect(KTControlTypeScroller, vertical, 1, 0.01f);
    EXPECT_FLOAT_EQ(knob.height, 1.75f * content.width);
    EXPECT_FLOAT_EQ(knob.y + knob.height, content.y + content.height);
}

// A theme whose every brush has one colour.
class TintedThemePainter : public Platform::HeadlessThemePainter {
public:
    explicit TintedThemePainter(Platform::ThemeColor tint) : tint(tint) {}
    // The brush number is ignored, so the test doesn't depend on which brush the appearance asks
    // for.
    Platform::ThemeColor getBrushColor(int) override { return tint; }
    Platform::ThemeColor tint;
};

// The painter is swapped under one living appearance. A colour kept from the first painter would
// fail at blue, and going back to red catches one that was replaced once and then kept.
TEST_F(KTCarbonAppearanceTest, ThemeColoursFollowThePainterInUse)
{
    TintedThemePainter red({1, 0, 0});
    TintedThemePainter blue({0, 0, 1});
    for (TintedThemePainter* theme : {&red, &blue, &red}) {
        KTCarbonAppearance::_setThemePainter(theme);
        for (KTColor* color : {native->getSelectedTextBackgroundColor(17, true), native->getMenuSelectedTextBackgroundColor()}) {
            EXPECT_FLOAT_EQ(color->getRedValue(), theme->tint.red);
            EXPECT_FLOAT_EQ(color->getBlueValue(), theme->tint.blue);
        }
    }
}

// The task's clean-up at the program's end releases the font caches; a view
// drawn after it (a window closing late, a later test) draws with the fonts
// the appearance hands out then, which must be alive.
TEST_F(KTCarbonAppearanceTest, FontsHandedOutAfterTheFontCachesAreReleasedAreAlive)
{
    // All three appearances hand out fonts, so each goes through the same release and second
    // lookup.
    KTRef<KTAppearance> simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
    KTRef<KTAppearance> vector = KTRef<KTAppearance>::adopt(KTNewObject<KTVectorAppearance>());
    // Asks the appearance anew on each call and returns plain pointers that hold no reference.
    // Nothing in the test itself therefore keeps a font alive across the clean-up.
    auto fontsOf = [](KTAppearance* appearance) {
        return std::vector<KTFont*>{appearance->getSystemFont(), appearance->getSmallSystemFont(), appearance->getUserFont(),
            appearance->getFixedWidthFont()};
    };
    for (KTAppearance* appearance : {simple.get(), static_cast<KTAppearance*>(native.get()), vector.get()}) {
        SCOPED_TRACE(appearance->getClassDescription()->getClassname()->getCString());
        {
            // The first lookup makes the appearance fetch its fonts before the caches go. Its own
            // pool ends with the block, so objects autoreleased during the lookup don't outlive it
            // and hide an early release.
            KTScopedAutoreleasePool lookups;
            for (KTFont* font : fontsOf(appearance))
                ASSERT_NE(font, nullptr);
        }
        {
            // A separate pool again, so that whatever the clean-up autoreleases is really gone
            // before the new objects are made.
            KTScopedAutoreleasePool cleanUp;
            KTFontCleanUpHandler(nullptr);
        }
        // Freed memory goes to what is made next: here, fonts without a record.
        std::vector<KTRef<KTFont>> laterObjects;
        // Sixteen objects of the same class are likely to reuse the memory of released fonts. A
        // stale pointer would then equal one of them, which the comparison below detects;
        // `laterObjects` keeps them alive until the checks are done.
        for (int i = 0; i < 16; ++i)
            laterObjects.push_back(KTRef<KTFont>::adopt(KTNewObject<KTFont>()));
        for (KTFont* font : fontsOf(appearance)) {
            ASSERT_NE(font, nullptr);
            for (const KTRef<KTFont>& later : laterObjects)
                ASSERT_NE(font, later.get()) << "a released font was handed out";
            // Measuring and then drawing text make real use of the font, so a dead one that missed
            // the address comparison still has a chance to show itself.
            EXPECT_GT(font->getHeight(), 0);
            WhiteTarget target(120, 30);
            target.gc->setFont(font);
            target.gc->setColor(KTColor::createWithRGBValues(0, 0, 0));
            target.gc->drawString(KTSTR("Wg"), 4, 20);
        }
    }
}

// The same window drawing gives a menu background without the flag and the metal background with
// it. The caching and inner shadow answers switch along with it.
TEST_F(KTCarbonAppearanceTest, TheMetalVariantLastsWhileTheFlagIsSet)
{
    EXPECT_FALSE(native->suggestsWindowBackgroundCaching());
    EXPECT_FALSE(native->drawsClipViewInnerShadow());
    std::vector<Call> calls = callsOf([&](KTGraphicsContext* gc) { native->drawWindowBackground(gc, KTMakeRect(0, 0, 50, 40), KTMakeRect(0, 0, 50, 40)); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(int(calls[0].kind), int(CallKind::MenuBackground));

    native->setIsMetal(true);
    EXPECT_TRUE(native->suggestsWindowBackgroundCaching());
    EXPECT_TRUE(native->drawsClipViewInnerShadow());
    calls = callsOf([&](KTGraphicsContext* gc) { native->drawWindowBackground(gc, KTMakeRect(0, 0, 50, 40), KTMakeRect(0, 0, 50, 40)); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(int(calls[0].kind), int(CallKind::Background));
    EXPECT_EQ(calls[0].subkind, Platform::ThemeBackgroundMetal);

    // Clearing the flag has to undo its effect on the same object, so the answer can't be
    // something remembered from the metal phase.
    native->setIsMetal(false);
    EXPECT_FALSE(native->suggestsWindowBackgroundCaching());
}

// The headless painter's look, probed: what the appearance hands over shows.
TEST_F(KTCarbonAppearanceTest, HeadlessPixelsOfAButtonACheckBoxAndASlider)
{
    // Takes out the recorder that SetUp installed, since this test reads pixels instead of calls.
    // With no painter set, the appearance draws with the headless one.
    KTCarbonAppearance::_setThemePainter(nullptr);
    // One surface serves all three controls, whose rectangles don't overlap: the button spans x 10
    // to 70, the check box x 80 to 130, and the slider lies below them from y 50.
    WhiteTarget target(140, 80);
    KTGraphicsContext* gc = target.gc.get();
    native->drawControlBackground(gc, KTControlTypePushButton, KTMakeRect(10, 10, 60, 20), 0, 0, true, false, false);
    native->drawControlBackground(gc, KTControlTypeSwitchButton, KTMakeRect(80, 10, 50, 14), 0, 1, true, false, false);
    native->drawControlKnob(gc, KTControlTypeSlider, KTMakeRect(10, 50, 120, 16), 0, 0, true, false, false);

    expectNear(target.rgba(40, 20), rgbaOfColor(0.93f, 0.93f, 0.92f), 2, "the button's face");
    // The probe is on the button's left edge, x 10, at half its height. The target starts out
    // white, so a red value below 200 shows that a border was drawn there.
    EXPECT_LT(target.rgba(10, 20)[0], 200) << "the button's border";
    // Two pixels in from the check box's corner at 80,10, so inside the box itself and not in the
    // rest of the 50 wide control. The next check looks for blue well above red, because an
    // unfilled grey or white box would have the two about equal.
    const Rgba box = target.rgba(82, 12);
    EXPECT_GT(box[2], box[0] + 60) << "an on check box is filled with the highlight";
    // With value 0 the thumb sits at the left end. Half the 16 pixel height is 8, so the probe at
    // 18,58 falls on the thumb's middle.
    expectNear(target.rgba(10 + 8, 50 + 8), Rgba{255, 255, 255, 255}, 1, "the thumb at the start");
    // The middle of the slider, well past the thumb. Red below 230 tells the groove from the white
    // target, and red and blue within 20 of each other tell a neutral groove from one filled with
    // the highlight.
    const Rgba groove = target.rgba(80, 58);
    EXPECT_LT(groove[0], 230) << "the groove after the thumb";
    EXPECT_LT(std::abs(groove[0] - groove[2]), 20) << "unfilled after the thumb";
}

} // namespace
