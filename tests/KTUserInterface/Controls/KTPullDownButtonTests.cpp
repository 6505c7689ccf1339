// Pull-down buttons: the menu under the button, a quick click that acts
// instead, the arrow keys, the current button while its menu runs, values
// and drawing.
#include "KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"

#include <gtest/gtest.h>

namespace {

using Kind = Platform::InputEvent::Kind;

// Sets up a button with a one-item menu and tells its two outcomes apart by recorder: one receives
// the button's own action, the other the item's. Mouse presses are delivered synchronously, so
// whatever the button or its menu should meet while running has to be queued beforehand. An empty
// queue stands for a button still held down, and the loop's virtual clock then runs on to the
// long-press limit. The button is the window's first responder, so key records sent to the window
// reach it.
class PullDownButtonTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        // Switched off before the item is added, so the item's state is not left to automatic
        // enabling when the menu opens.
        menu->setAutoenablesItems(false);
        menu->addMenuItem(testString("Sixteenths"), testString("quantiseSixteenths"));
        // Has to follow addMenuItem, as the last item is the one just added.
        menu->getLastItem()->setResponder(itemRecorder.get());
        button->setMenu(menu.get());
        button->setTitle(testString("Quantise"));
        button->setActionName(testString("quantise"));
        button->setResponder(recorder.get());
        add(button.get(), KTMakeRect(20, 30, 150, 20));
        window->setFirstResponder(button.get());
    }
    // With true the release is already waiting when the press arrives, a quick click; with false
    // no release ever comes, a long press.
    void press(bool enqueueRelease)
    {
        const _KTPoint p = screen(button.get(), KTMakePoint(10, 10));
        if (enqueueRelease)
            headless()->postInputEvent(mouseRecord(Kind::MouseUp, window.get(), p.x, p.y));
        headless()->deliverInputEvent(mouseRecord(Kind::MouseDown, window.get(), p.x, p.y));
    }

    KTRef<KTPullDownButton> button = KTRef<KTPullDownButton>::adopt(KTNewObject<KTPullDownButton>());
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    // Kept apart from the button's recorder, so a chosen item cannot be mistaken for a click on
    // the button.
    KTRef<TestButtonActionRecorder> itemRecorder = KTRef<TestButtonActionRecorder>::adopt(KTNewObject<TestButtonActionRecorder>());
};

TEST_F(PullDownButtonTest, ANewPullDownButtonIsLeftAlignedTypeFive)
{
    KTRef<KTPullDownButton> fresh = KTRef<KTPullDownButton>::adopt(KTNewObject<KTPullDownButton>());
    EXPECT_EQ(fresh->getControlType(), 5);
    EXPECT_EQ(fresh->getTextAlignment(), 0);
    EXPECT_EQ(fresh->getMenu(), nullptr);
    EXPECT_FALSE(fresh->sendsActionOnClick());
    // A null menu is refused by an assertion, so a button can start without a menu but not be
    // given null later.
    EXPECT_EQ(failedAssertion([&] { fresh->setMenu(nullptr); }), "menu != 0");
}

TEST_F(PullDownButtonTest, AQuickClickActsAndALongPressOpensTheMenuUnderTheButton)
{
    button->setSendsActionOnClick(true);
    // Taken once for both presses: the quick click must leave the clock below 0.5 seconds, the
    // long press must carry it past.
    const double start = headless()->getTime();
    press(true);
    EXPECT_EQ(recorder->received, std::vector<std::string>{"quantise"});
    EXPECT_TRUE(menuWindows(headless()).empty());
    EXPECT_LT(headless()->getTime() - start, 0.5);

    // No release is queued, so the wait runs out and the menu opens in place of the action.
    press(false);
    EXPECT_EQ(recorder->received.size(), 1u) << "the long press sent nothing of its own";
    EXPECT_GE(headless()->getTime() - start, 0.5);
    std::vector<Platform::WindowIdentifier> menus = menuWindows(headless());
    ASSERT_EQ(menus.size(), 1u);
    const Platform::ScreenRect rect = headless()->getWindowContentRect(menus[0]);
    // The button is 20 high, so 19 is its last row: the menu starts on that row and overlaps the
    // button by one pixel.
    const _KTPoint corner = screen(button.get(), KTMakePoint(0, 19));
    EXPECT_EQ(rect.x, int(corner.x));
    EXPECT_EQ(rect.y, int(corner.y));
    EXPECT_EQ(rect.width, 150) << "as wide as the button";
    // The menu's run has ended by the time the press returns, and the current button is cleared
    // with it.
    EXPECT_EQ(KTPullDownButton::getCurrentPullDownButton(), nullptr);
}

TEST_F(PullDownButtonTest, WithoutSendingOnClickAPressOpensTheMenuAtOnce)
{
    EXPECT_TRUE(opensMenu(itemRecorder.get(), [&] { press(false); }));
    EXPECT_TRUE(recorder->received.empty());
}

TEST_F(PullDownButtonTest, TheButtonIsCurrentOnlyWhileItsMenuRuns)
{
    KTPullDownButton* during = nullptr;
    // The item's action arrives while the menu is still running, the one moment at which the test
    // can see the current button.
    itemRecorder->onAction = [&] { during = KTPullDownButton::getCurrentPullDownButton(); };
    using namespace Platform::KeySymbol;
    // Both keys are queued before the press, because the menu runs inside it: Down moves to the
    // only item, Return chooses it.
    headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), Down, 0, 0));
    headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), Return, 13, 13));
    press(false);
    EXPECT_EQ(itemRecorder->received, std::vector<std::string>{"quantiseSixteenths"});
    EXPECT_EQ(during, button.get());
    EXPECT_EQ(KTPullDownButton::getCurrentPullDownButton(), nullptr);
}

TEST_F(PullDownButtonTest, ADisabledButtonOpensOnTheArrowKeysOnly)
{
    using namespace Platform::KeySymbol;
    // Disabling stops the mouse but not Up and Down; space and letters open nothing.
    button->setEnabled(false);
    EXPECT_FALSE(opensMenu(itemRecorder.get(), [&] { press(false); }));
    struct Case {
        const char* name;
        uint32_t symbol;
        uint32_t character;
        bool opens;
    } cases[] = {
        {"up", Up, 0, true},
        {"down", Down, 0, true},
        {"space", ' ', ' ', false},
        {"a letter", 'q', 'q', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opensMenu(itemRecorder.get(), [&] { pressKey(c.symbol, c.character); }), c.opens) << c.name;
    // Opening the menu by key is not a click, so the button's own action stays unsent.
    EXPECT_TRUE(recorder->received.empty());
}

TEST_F(PullDownButtonTest, StringsAreTitlesAndEverythingElseIsTheValue)
{
    button->setObjectValue(testString("Eighths"));
    EXPECT_EQ(testUtf8(button->getTitle()), "Eighths");
    // A number changes the value and leaves the title from the string before it.
    button->setObjectValue(KTNumber::createWithIntValue(3));
    EXPECT_EQ(button->getIntValue(), 3);
    EXPECT_EQ(testUtf8(button->getTitle()), "Eighths");
    // An empty result means that no assertion failed: unlike a null menu, a null object is
    // accepted and sets the value to 0.
    EXPECT_EQ(failedAssertion([&] { button->setObjectValue(nullptr); }), "");
    EXPECT_EQ(button->getIntValue(), 0);
}

TEST_F(PullDownButtonTest, ItDrawsAsTypeFiveOffWithItsTitle)
{
    // A value of 1 would draw an ordinary button as on; the state expected below is still 0.
    button->setIntValue(1);
    drawWindow();
    std::vector<TestDrawCall> backgrounds = appearance->callsOf("background");
    std::vector<TestDrawCall> texts = appearance->callsOf("text");
    ASSERT_EQ(backgrounds.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(backgrounds[0].type, 5);
    EXPECT_EQ(backgrounds[0].state, 0);
    EXPECT_EQ(backgrounds[0].border, 5);
    EXPECT_EQ(texts[0].type, 5);
    EXPECT_EQ(texts[0].alignment, 0);
    EXPECT_EQ(texts[0].text, "Quantise");
}

TEST_F(PullDownButtonTest, TheMenuIsDroppedWithTheResponderHierarchy)
{
    button->responderHierarchyWillBeReleased();
    EXPECT_EQ(button->getMenu(), nullptr);
    // Must return without opening a window, since the menu is already gone at this point.
    button->runMenu();
    EXPECT_TRUE(menuWindows(headless()).empty());
}

} // namespace

namespace {

TEST_F(PullDownButtonTest, TheControlsHintLocalizesTheMenuAndTheTitle)
{
    // Objects come before their keys and a null ends the list. Each key is the original text, then
    // " // " and the hint, so "Quantise" with the hint "Editor" is looked up as "Quantise //
    // Editor".
    KTDictionary* table = KTDictionary::createWithObjectsAndKeys(testString("Quantisieren"), testString("Quantise // Editor"),
        testString("Sechzehntel"), testString("Sixteenths // Editor"), nullptr);
    KTLocale* locale = KTNewObject<KTLocale>();
    locale->initWithLanguageAndDictionary(testString("English"), KTDictionary::createWithObjectsAndKeys(table, testString("Translations"), nullptr));
    locale->release();
    // The menu item gets no hint of its own; it is translated with the one set on the button.
    button->setLocalizationHint(testString("Editor"));
    button->localizeWithLocal(locale, testString("UserInterface"));
    EXPECT_EQ(testUtf8(button->getTitle()), "Quantisieren");
    EXPECT_EQ(testUtf8(menu->getItemAtIndex(0)->getTitle()), "Sechzehntel");
    // Locales are registered for the whole process, so this one is removed before other tests run.
    KTLocale::_removeAllLocales();
}

} // namespace
