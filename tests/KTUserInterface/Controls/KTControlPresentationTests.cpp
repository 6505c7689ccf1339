// How controls present themselves: the appearance's default alignment,
// cropped titles in a font one unit wide per character, tool tips with live
// values and the invalid mark, the space key, small windows, drawing areas
// and localised titles.
#include "KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Graphics/KTGraphicsTestSupport.h"
#include "Support/KTObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// One decimal of the float value.
class TestTenthsFormatter : public KTFormatter {
    KT_DECLARE_CLASS(TestTenthsFormatter)
public:
    // Formats into a local buffer and hands back a string object made from it, so the buffer may
    // go when the method returns. The tip tests below compare against this exact form, such as 0.5
    // giving "0.5 dB".
    KTString* getStringForFloatValue(float value) override
    {
        // snprintf stops at the buffer's 32 bytes including the terminator, so a huge float is cut
        // short and cannot run over the end.
        char text[32];
        std::snprintf(text, sizeof text, "%.1f dB", double(value));
        return KTString::createWithCString(text);
    }
};
KT_IMPLEMENT_CLASS(TestTenthsFormatter, KTFormatter)

using ControlPresentationTest = ControlTest;

// Each colour channel has to be below 128, so a saturated red or blue is not dark. The alpha byte
// is ignored: 0x00000000 counts as dark.
bool isDark(uint32_t argb) { return ((argb >> 16) & 0xFF) < 0x80 && ((argb >> 8) & 0xFF) < 0x80 && (argb & 0xFF) < 0x80; }

// Checks the rule twice: first as the number the appearance answers for types 0 to 42, then as
// pixels of buttons drawn with that default. Types 17, 23 and 24 answer 0, the others 2.
TEST_F(ControlPresentationTest, TheDefaultAlignmentIsLeftForTextTypesAndCentredOtherwise)
{
    for (int type = 0; type <= 42; ++type) {
        const int expected = (type == 17 || type == 23 || type == 24) ? 0 : 2;
        EXPECT_EQ(appearance->getDefaultTextAlignment(type), expected) << type;
    }
    struct Case {
        int type;
        bool left;
    } cases[] = {{17, true}, {23, true}, {24, true}, {1, false}, {22, false}};
    // A short title in a wide button: left-aligned text starts near the left edge.
    std::vector<KTRef<KTButton>> buttons;
    for (const Case& c : cases) {
        KTRef<KTButton> button = make<KTButton>();
        // The type is set by key and read back at once, because a type that did not arrive would
        // make the pixel check below test the wrong case.
        button->setValueForKey(KTNumber::createWithIntValue(c.type), testString("controlType"));
        ASSERT_EQ(button->getControlType(), c.type);
        // Without a border the first dark pixel found in a row belongs to the title and not to the
        // frame's edge.
        button->setBordered(false);
        button->setTitle(testString("Il"));
        // 255 is also what a new control reports as its alignment. With it the side is chosen by
        // the control type, which is what the pixels have to show.
        button->setTextAlignment(255);
        // The size is read before the button is pushed, so button i gets the row from y = 20 * i,
        // the same band that the scan below searches.
        add(button.get(), KTMakeRect(0, float(20 * buttons.size()), 200, 20));
        buttons.push_back(button);
    }
    drawWindow();
    for (size_t i = 0; i < buttons.size(); ++i) {
        const Case& c = cases[i];
        int leftmost = -1;
        // Walks column by column, so the first hit is the smallest x of the row. The break leaves
        // only the inner loop; the test on leftmost ends the outer one.
        for (int x = 0; x < 200 && leftmost < 0; ++x)
            for (int y = int(20 * i); y < int(20 * i + 20); ++y)
                if (isDark(headless()->getWindowPixel(window->getPrivate(), x, y))) {
                    leftmost = x;
                    break;
                }
        // A row with nothing drawn leaves -1, which is below 20 and would otherwise pass as
        // left-aligned.
        ASSERT_GE(leftmost, 0) << c.type;
        // In 200 units a centred title starts at (200 - width) / 2, which is beyond 20 for a title
        // narrower than 160, so 20 separates the two alignments for these two letters.
        EXPECT_EQ(leftmost < 20, c.left) << c.type << " leftmost " << leftmost;
    }
}

TEST_F(ControlPresentationTest, TitlesAreCroppedAtTheStartTheMiddleOrTheEnd)
{
    KTRef<SpyContext> context = SpyContext::make();
    KTFont* font = KTFont::getFontWithNameAndStyleOfHeight(testString("Courier"), 0, 12);
    ASSERT_NE(font, nullptr);
    context->setFont(font);
    // Courier is fixed-width: one unit is one character.
    const float unit = font->getSizeOfString(testString("0123456789")).width / 10;
    ASSERT_GT(unit, 0);
    // Modes 1, 2 and 3 cut the start, the middle and the end; 0 cuts nothing. Ten units hold three
    // dots and seven letters, which the middle mode splits into four before and three after. At
    // three units two letters still remain, so the result is wider than asked. "ABCDE" stays
    // whole, since two letters and the dots would be five characters as well.
    struct Case {
        int mode;
        float units;
        const char* text;
        const char* expected;
    } cases[] = {
        {1, 10, "ABCDEFGHIJKLMNOP", "...JKLMNOP"},
        {2, 10, "ABCDEFGHIJKLMNOP", "ABCD...NOP"},
        {3, 10, "ABCDEFGHIJKLMNOP", "ABCDEFG..."},
        {1, 3, "ABCDEFGHIJKLMNOP", "...OP"},
        {2, 3, "ABCDEFGHIJKLMNOP", "A...P"},
        {3, 3, "ABCDEFGHIJKLMNOP", "AB..."},
        {0, 3, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {1, 1, "ABCDE", "ABCDE"},
        {2, 1, "ABCDE", "ABCDE"},
        {3, 1, "ABCDE", "ABCDE"},
        {2, 20, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
        {2, 3, "", ""},
    };
    KTRef<KTButton> button = make<KTButton>();
    for (const Case& c : cases) {
        button->setTextCropping(static_cast<KTTextCropping>(c.mode));
        KTString* text = testString(c.text);
        // The extra quarter of a unit absorbs rounding in the measured widths without making room
        // for another character: 10.25 units fit ten characters, not eleven.
        KTString* cropped = button->getCroppedTitle(text, context.get(), KTMakeSize(c.units * unit + unit / 4, 10));
        EXPECT_EQ(testUtf8(cropped), c.expected) << c.mode << " " << c.units << " " << c.text;
        EXPECT_EQ(testUtf8(text), c.text) << "the given text is never changed";
        // Comparing through std::string compares the contents; two char pointers would be compared
        // by address. The check that follows is about identity: an uncropped title comes back as
        // the very object passed in, a cropped one as an immutable string.
        if (std::string(c.expected) == c.text)
            EXPECT_EQ(cropped, text) << "unchanged: the same string";
        else
            EXPECT_FALSE(cropped->isMutable());
    }
    // A null title answers null and trips no assertion, even with a valid context.
    EXPECT_EQ(button->getCroppedTitle(nullptr, context.get(), KTMakeSize(1, 1)), nullptr);
}

// The two preconditions are checked one after the other: first that there is a context, then that
// it has a font. The new spy context has had no font set, so it passes the first and fails the
// second.
TEST_F(ControlPresentationTest, CroppingNeedsAContextWithAFont)
{
    KTRef<KTButton> button = make<KTButton>();
    button->setTextCropping(KTTextCroppingTail);
    KTString* text = testString("ABCDEFGHIJ");
    EXPECT_EQ(failedAssertion([&] { button->getCroppedTitle(text, nullptr, KTMakeSize(1, 1)); }), "context");
    KTRef<SpyContext> context = SpyContext::make();
    EXPECT_EQ(failedAssertion([&] { button->getCroppedTitle(text, context.get(), KTMakeSize(1, 1)); }), "context->getFont()");
    EXPECT_EQ(testUtf8(text), "ABCDEFGHIJ");
}

TEST_F(ControlPresentationTest, AnExplicitToolTipBeatsTheFormattersWhichShowsOnlyWhileEnabled)
{
    KTRef<KTButton> button = make<KTButton>();
    // The temporary reference ends with this statement, so the calls below rely on the button
    // holding the formatter itself.
    button->setToolTipFormatter(make<TestTenthsFormatter>().get());
    button->setFloatValue(-3.25f);
    // -3.25 is exact in binary and lies midway between two tenths; the tie goes to the even digit,
    // giving -3.2 and not -3.3.
    EXPECT_EQ(testUtf8(button->getToolTip()), "-3.2 dB");
    button->setEnabled(false);
    // The formatter's tip vanishes with the enabled state, whereas the explicit one set next is
    // answered in both states.
    EXPECT_EQ(button->getToolTip(), nullptr);
    button->setToolTip(testString("Gain"));
    EXPECT_EQ(testUtf8(button->getToolTip()), "Gain");
    button->setEnabled(true);
    EXPECT_EQ(testUtf8(button->getToolTip()), "Gain");
}

TEST_F(ControlPresentationTest, RealtimeToolTipsShowTheValueWhileSwitchedOn)
{
    KTRef<KTButton> button = make<KTButton>();
    add(button.get(), KTMakeRect(10, 10, 80, 20));
    button->setFloatValue(0.5f);
    button->updateRealtimeToolTip();
    EXPECT_EQ(headless()->getShownHelpTag(), nullptr) << "no formatter";
    button->setToolTipFormatter(make<TestTenthsFormatter>().get());
    // The switch belongs to the class, not to one button. It is tried off before on, because a tag
    // already shown would hide whether the off state suppresses it.
    KTControl::setRealtimeToolTipsEnabled(false);
    button->updateRealtimeToolTip();
    EXPECT_EQ(headless()->getShownHelpTag(), nullptr);
    KTControl::setRealtimeToolTipsEnabled(true);
    EXPECT_TRUE(KTControl::areRealtimeToolTipsEnabled());
    button->updateRealtimeToolTip();
    // Stops the test on null, since the next line reads through the pointer.
    ASSERT_NE(headless()->getShownHelpTag(), nullptr);
    EXPECT_EQ(headless()->getShownHelpTag()->text, "0.5 dB");
}

TEST_F(ControlPresentationTest, TheInvalidMarksDescriptionIsTheTipOverTheMark)
{
    KTRef<KTButton> button = make<KTButton>();
    button->setFrame(KTMakeRect(0, 0, 100, 20));
    button->setToolTip(testString("Level"));
    KTDictionary* first = KTDictionary::createWithObjectsAndKeys(testString("Not a number"), testString("description"), nullptr);
    KTDictionary* second = KTDictionary::createWithObjectsAndKeys(testString("Too large"), testString("description"), nullptr);
    button->setInvalidIndicator(true, first);
    // Marking an already marked control again does not replace its info, so "Not a number" has to
    // survive this call.
    button->setInvalidIndicator(true, second);
    const _KTRect mark = appearance->getInvalidIndicatorRect(nullptr, button->getControlType(), button->getBounds());
    // Two units in from the left and from the far vertical edge of the mark. The assertion below
    // confirms that this point lies within the button, as a tip is asked for only there.
    const _KTPoint overMark = KTMakePoint(mark.x + 2, mark.y + mark.height - 2);
    ASSERT_TRUE(KTPointInRect(overMark, button->getBounds()));
    EXPECT_EQ(testUtf8(button->getToolTipForPoint(overMark)), "Not a number") << "the first info is kept";
    EXPECT_EQ(testUtf8(button->getToolTipForPoint(KTMakePoint(5, 10))), "Level");
    // Away from the mark the tip covers the whole button, 100 by 20, and not just the surroundings
    // of the point.
    const _KTRect area = button->getToolTipRectForPoint(KTMakePoint(5, 10));
    EXPECT_EQ(area.width, 100);
    EXPECT_EQ(area.height, 20);

    // Clearing the mark drops the kept info too; the dictionary passed along with false has no
    // effect on the tip.
    button->setInvalidIndicator(false, second);
    EXPECT_EQ(testUtf8(button->getToolTipForPoint(overMark)), "Level");
    // Being marked is not enough to change the tip: an info without a description falls back to
    // the control's own tip.
    button->setInvalidIndicator(true, KTDictionary::create());
    EXPECT_EQ(testUtf8(button->getToolTipForPoint(overMark)), "Level") << "no description";
}

// A click needs both the application's navigation switch and an enabled control; each of the
// failing cases takes away exactly one of them.
TEST_F(ControlPresentationTest, TheSpaceKeyClicksAFocusedEnabledControl)
{
    struct Case {
        const char* name;
        bool navigation;
        bool enabled;
        bool clicks;
    } cases[] = {
        {"focused and enabled", true, true, true},
        {"disabled", true, false, false},
        {"navigation off", false, true, false},
    };
    for (const Case& c : cases) {
        application->setKeyboardNavigationEnabled(c.navigation);
        KTRef<KTButton> button = make<KTButton>();
        // The action name is required for the count to mean anything, since a control without one
        // sends nothing when clicked.
        button->setActionName(testString("act"));
        button->setResponder(recorder.get());
        button->setEnabled(c.enabled);
        add(button.get(), KTMakeRect(10, 10, 80, 20));
        window->setFirstResponder(button.get());
        // One recorder serves all the cases, so what an earlier case received must go before the
        // key is pressed.
        recorder->received.clear();
        pressKey(' ', ' ');
        EXPECT_EQ(recorder->received.size(), c.clicks ? 1u : 0u) << c.name;
        EXPECT_EQ(button->isKeyboardNavigationEnabled(), c.navigation && c.enabled) << c.name;
        window->setFirstResponder(nullptr);
        button->removeFromSuperview();
    }
    application->setKeyboardNavigationEnabled(false);
}

TEST_F(ControlPresentationTest, TheFocusRingWidensTheDrawingFrame)
{
    application->setKeyboardNavigationEnabled(true);
    KTRef<KTButton> button = make<KTButton>();
    add(button.get(), KTMakeRect(10, 10, 80, 20));
    EXPECT_EQ(button->getDrawingFrame().width, 80);
    window->setFirstResponder(button.get());
    const _KTRect focused = button->getDrawingFrame();
    // The ring adds three units on each side: x goes from 10 to 7 and the width from 80 to 80 + 3
    // + 3 = 86.
    EXPECT_EQ(focused.x, 7);
    EXPECT_EQ(focused.width, 86);
    EXPECT_FALSE(button->isOpaque());
    application->setKeyboardNavigationEnabled(false);
}

TEST_F(ControlPresentationTest, FontsFallBackToTheSystemFont)
{
    KTRef<KTButton> button = make<KTButton>();
    EXPECT_EQ(button->getFont(), nullptr);
    // The fallback is worked out on asking and not stored, so getFont still tells that no font was
    // set.
    EXPECT_EQ(button->getUsedFont(), appearance->getSystemFont());
    KTFont* courier = KTFont::getFontWithNameAndStyleOfHeight(testString("Courier"), 0, 12);
    button->setFont(courier);
    EXPECT_EQ(button->getUsedFont(), courier);
}

TEST_F(ControlPresentationTest, ALocalisationHintOnTheControlWinsOverTheCallers)
{
    // Each key joins the source text and a hint with " // ", so "Gain" has one translation for
    // "Mixer" and another for "UserInterface".
    KTDictionary* table = KTDictionary::createWithObjectsAndKeys(testString("Verstaerkung"), testString("Gain // Mixer"),
        testString("Gain fuer alle"), testString("Gain // UserInterface"), testString("Stumm"), testString("Mute // Mixer"), nullptr);
    KTLocale* locale = KTNewObject<KTLocale>();
    locale->initWithLanguageAndDictionary(testString("English"), KTDictionary::createWithObjectsAndKeys(table, testString("Translations"), nullptr));
    locale->release();

    KTRef<KTButton> outer = make<KTButton>();
    KTRef<KTButton> inner = make<KTButton>();
    outer->addSubview(inner.get());
    outer->setTitle(testString("Gain"));
    inner->setTitle(testString("Mute"));
    outer->setLocalizationHint(testString("Mixer"));
    // The passed hint would select "Gain // UserInterface". The control's own hint replaces it, so
    // "Gain // Mixer" is looked up instead.
    outer->localizeWithLocal(locale, testString("UserInterface"));
    EXPECT_EQ(testUtf8(outer->getTitle()), "Verstaerkung");
    // The inner button has no hint of its own, and the table holds "Mute" only under "Mixer", so
    // this result proves which hint was handed down.
    EXPECT_EQ(testUtf8(inner->getTitle()), "Stumm") << "the subviews get the control's hint";

    KTRef<KTButton> plain = make<KTButton>();
    plain->setTitle(testString("Gain"));
    // With localising off the title stays as it is although the table has a match, which the
    // second call then finds with the caller's hint.
    plain->setLocalizesTitle(false);
    plain->localizeWithLocal(locale, testString("UserInterface"));
    EXPECT_EQ(testUtf8(plain->getTitle()), "Gain");
    plain->setLocalizesTitle(true);
    plain->localizeWithLocal(locale, testString("UserInterface"));
    EXPECT_EQ(testUtf8(plain->getTitle()), "Gain fuer alle");
    KTLocale::_removeAllLocales();
}

} // namespace

namespace {

// Separates two answers: getSmallFlag is stored and sticks once a small window has set it, while
// isSmall is read from the present window.
TEST_F(ControlPresentationTest, AWindowThatPrefersSmallControlsMakesAControlSmallForGood)
{
    KTRef<KTButton> button = make<KTButton>();
    EXPECT_FALSE(button->getSmallFlag());
    KTRef<KTWindow> small = makeWindow();
    small->setPreferresSmallControls(true);
    LogCapture log;
    button->setWindow(window.get());
    EXPECT_FALSE(button->getSmallFlag());
    button->setWindow(small.get());
    EXPECT_TRUE(button->getSmallFlag());
    button->setWindow(window.get());
    EXPECT_TRUE(button->getSmallFlag()) << "moving on leaves the flag set";
    button->setWindow(nullptr);
    EXPECT_TRUE(button->getSmallFlag());
    // The view's answer follows the window alone.
    add(button.get(), KTMakeRect(0, 0, 10, 10));
    // The flag is still set at this point, so the two answers differ.
    EXPECT_FALSE(button->isSmall());
    // An explicit call clears the flag; neither another window nor none at all did.
    button->setSmall(false);
    EXPECT_FALSE(button->getSmallFlag());
}

} // namespace
