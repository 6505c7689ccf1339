// Pop-up buttons: items and the selected index that never shifts, titles,
// values, choosing through the framework-drawn menu, a menu emptied while it
// is open, sizes, drawing and the failed preconditions.
#include "KTButtonTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Text/KTFont.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Kind = Platform::InputEvent::Kind;

// The button's action goes to the base fixture's recorder. The button is not in the window yet, so
// tests that click, draw or open the menu place it with add() first.
class PopUpButtonTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        popUp->setActionName(testString("formatChanged"));
        popUp->setResponder(recorder.get());
    }
    std::vector<std::string> titles()
    {
        std::vector<std::string> found;
        for (int i = 0; i < popUp->getItemCount(); ++i)
            found.push_back(testUtf8(popUp->getItemTitleAtIndex(i)));
        return found;
    }
    // The trailing nullptr ends the list. The tests rely on the resulting order: WAVE is 0, AIFF
    // is 1 and FLAC is 2.
    void fill() { popUp->setItemTitles(KTList::createWithObjects(testString("WAVE"), testString("AIFF"), testString("FLAC"), nullptr)); }

    KTRef<KTPopUpButton> popUp = KTRef<KTPopUpButton>::adopt(KTNewObject<KTPopUpButton>());
};

TEST_F(PopUpButtonTest, ANewPopUpButtonHasAnEmptyMenuAndNoSelection)
{
    EXPECT_EQ(popUp->getControlType(), 4);
    EXPECT_EQ(popUp->getTextAlignment(), 0);
    // -1 stands for no selection; the first item added later does not become selected by itself.
    EXPECT_EQ(popUp->getSelectedIndex(), -1);
    ASSERT_NE(popUp->getMenu(), nullptr);
    EXPECT_FALSE(popUp->getMenu()->autoenablesItems());
    EXPECT_EQ(popUp->getItemCount(), 0);
    EXPECT_TRUE(popUp->isBordered());
    EXPECT_EQ(popUp->getBorderStyle(), 5);
    // The items carry this action name, so the button has to accept it.
    EXPECT_TRUE(popUp->validateActionName(testString("KTPopUpButtonAction")));
}

TEST_F(PopUpButtonTest, InsertionsAreClampedAndNeverShiftTheSelection)
{
    fill();
    popUp->setSelectedIndex(1);
    EXPECT_EQ(testUtf8(popUp->getTitle()), "AIFF");
    popUp->insertItemWithTitleAtIndex(testString("MP3"), -3);
    popUp->insertItemWithTitleAtIndex(testString("OGG"), 99);
    popUp->insertItemWithTitleAtIndex(nullptr, 2);
    // The index -3 becomes 0 and puts MP3 first, 99 becomes the count of 4 and puts OGG last, and
    // the item without a title then lands at 2, between WAVE and AIFF, with an empty text.
    EXPECT_EQ(titles(), (std::vector<std::string>{"MP3", "WAVE", "", "AIFF", "FLAC", "OGG"}));
    // The selection is a position and not an item: AIFF has moved on to index 3, but the index
    // stays 1 and now means WAVE.
    EXPECT_EQ(popUp->getSelectedIndex(), 1);
    EXPECT_EQ(testUtf8(popUp->getTitle()), "WAVE") << "the title follows the item now at the index";
    EXPECT_EQ(testUtf8(popUp->getItemAtIndex(0)->getActionName()), "KTPopUpButtonAction");

    // This removes the selected item itself. The index stays at 1 all the same, so the item
    // inserted there next becomes the selected one.
    popUp->removeItemAtIndex(1);
    popUp->insertItemWithTitleAtIndex(testString("AAC"), 1);
    EXPECT_EQ(popUp->getSelectedIndex(), 1);
    EXPECT_EQ(testUtf8(popUp->getTitle()), "AAC");
    popUp->addItemWithTitleAndTag(testString("Opus"), 7);
    EXPECT_EQ(popUp->getLastItem()->getTag(), 7);
}

TEST_F(PopUpButtonTest, IndexesPastTheEndShowAnEmptyTitleAndUnknownTitlesNone)
{
    fill();
    // With three items, 5 is past the end. Selecting it is allowed and the number is kept as
    // given, unlike removing at such an index, which fails an assertion.
    popUp->setSelectedIndex(5);
    EXPECT_EQ(popUp->getSelectedIndex(), 5);
    EXPECT_EQ(popUp->getIntValue(), 5);
    EXPECT_EQ(testUtf8(popUp->getTitle()), "");
    // The integer value and the selected index are the same thing, so either setter brings the
    // title along.
    popUp->setIntValue(2);
    EXPECT_EQ(testUtf8(popUp->getTitle()), "FLAC");

    popUp->setStringValue(testString("AIFF"));
    EXPECT_EQ(popUp->getSelectedIndex(), 1);
    // A string selects the item with that title. With no such item the index drops to -1, but the
    // string still becomes the title.
    popUp->setStringValue(testString("Vorbis"));
    EXPECT_EQ(popUp->getSelectedIndex(), -1);
    EXPECT_EQ(testUtf8(popUp->getTitle()), "Vorbis") << "the text given is kept";
    // Item changes bring a negative index's title back to empty.
    popUp->addItemWithTitle(testString("MP3"));
    EXPECT_EQ(testUtf8(popUp->getTitle()), "");
}

TEST_F(PopUpButtonTest, ObjectValuesOfNumbersStringsAndOtherClasses)
{
    fill();
    // Numbers select by index, strings by title.
    popUp->setObjectValue(KTNumber::createWithIntValue(2));
    EXPECT_EQ(popUp->getSelectedIndex(), 2);
    popUp->setObjectValue(testString("WAVE"));
    EXPECT_EQ(popUp->getSelectedIndex(), 0);
    // Null does not clear the selection here: WAVE stays selected.
    popUp->setObjectValue(nullptr);
    EXPECT_EQ(popUp->getSelectedIndex(), 0);
    {
        LogCapture log;
        // A dictionary is neither a number nor a string, so it is reported in one log line and the
        // selection is left alone.
        popUp->setObjectValue(KTDictionary::create());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("as an KTPopUpButtons object value."), std::string::npos) << log.lines()[0];
    }
    EXPECT_EQ(popUp->getSelectedIndex(), 0);
    EXPECT_EQ(testUtf8(popUp->getTitle()), "WAVE");
    // Reading back gives the index as a number, although the last accepted value was a string.
    KTNumber* value = KTCast<KTNumber>(popUp->getObjectValue());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getIntValue(), 0);
}

TEST_F(PopUpButtonTest, ChoosingAnotherItemSelectsAndSendsButTheSelectedOneSendsNothing)
{
    using namespace Platform::KeySymbol;
    fill();
    popUp->setSelectedIndex(1);
    add(popUp.get(), KTMakeRect(20, 30, 120, 20));
    // The menu opens with the selected item highlighted: Return chooses it.
    headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), Return, 13, 13));
    // The key is posted before the press because the checks that follow expect the menu to have
    // opened and closed within this one call. Posted afterwards, it would come too late to choose
    // anything.
    pressInside(popUp.get());
    EXPECT_TRUE(recorder->received.empty());
    EXPECT_EQ(popUp->getSelectedIndex(), 1);

    // The highlight starts on the selected index 1, so one Down moves it to 2 and Return then
    // chooses FLAC.
    headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), Down, 0, 0));
    headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), Return, 13, 13));
    pressInside(popUp.get());
    EXPECT_EQ(recorder->received, std::vector<std::string>{"formatChanged"});
    // The single value 2 also shows that the earlier choice of the selected item sent nothing.
    EXPECT_EQ(recorder->values, std::vector<int>{2});
    EXPECT_EQ(testUtf8(popUp->getTitle()), "FLAC");
}

TEST_F(PopUpButtonTest, TheMenuOpensWithTheSelectedItemOverTheButton)
{
    fill();
    popUp->setSelectedIndex(2);
    add(popUp.get(), KTMakeRect(20, 30, 120, 20));
    // Unlike the presses above, this call returns with the menu window still up, so its position
    // can be measured.
    popUp->openMenu();
    std::vector<Platform::WindowIdentifier> menus = menuWindows(headless());
    ASSERT_EQ(menus.size(), 1u);
    const Platform::ScreenRect rect = headless()->getWindowContentRect(menus[0]);
    KTFont* font = appearance->getSystemFont();
    // Two cells lie above the selected index 2. Moving the menu up by their heights brings the
    // FLAC cell over the button. The heights are added up one by one, so they need not be equal.
    const float above = appearance->getMenuCellSize(testString("WAVE"), font, false).height
        + appearance->getMenuCellSize(testString("AIFF"), font, false).height;
    const _KTPoint corner = screen(popUp.get(), KTMakePoint(0, 0));
    EXPECT_EQ(rect.x, int(corner.x));
    // The button's corner is rounded down before the cell heights are taken off, and the
    // difference is then cut to whole pixels; another order could be off by one.
    EXPECT_EQ(rect.y, int(std::floor(corner.y) - above));
    // The button is 120 wide and 20 high, which gives the 100.
    EXPECT_GE(rect.width, 100) << "at least the width less the height";
}

TEST_F(PopUpButtonTest, EmptyingTheItemsWhileTheMenuIsOpenSwapsInANewMenu)
{
    using namespace Platform::KeySymbol;
    fill();
    add(popUp.get(), KTMakeRect(20, 30, 120, 20));
    KTMenu* open = popUp->getMenu();
    // The button lets go of this menu when it swaps in a new one. The extra reference keeps the
    // old menu valid for the checks in the callback.
    KTRef<KTMenu> keep = KTRef<KTMenu>::retain(open);
    bool sawNewMenu = false;
    // The action arrives while the menu still counts as open, so emptying must not touch the items
    // in use: the button gets a fresh menu and the old one keeps its three items. The result is
    // noted here because the difference exists only during the callback.
    recorder->onAction = [&] {
        popUp->removeAllItems();
        sawNewMenu = popUp->getMenu() != open && open->getItemCount() == 3;
    };
    headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), Down, 0, 0));
    headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), Return, 13, 13));
    pressInside(popUp.get());
    // The flag starts out false, so this also fails if the action never came.
    EXPECT_TRUE(sawNewMenu);
    EXPECT_EQ(popUp->getItemCount(), 0);
    // The replacement menu has to be set up like the first one, with enabling by itself turned
    // off.
    EXPECT_FALSE(popUp->getMenu()->autoenablesItems());
    // Closed, the menu empties in place.
    fill();
    // Fetched after the swap, so this is the new menu; it has to stay the same object when
    // emptied.
    KTMenu* closed = popUp->getMenu();
    popUp->removeAllItems();
    EXPECT_EQ(popUp->getMenu(), closed);
    EXPECT_EQ(popUp->getItemCount(), 0);
}

TEST_F(PopUpButtonTest, SizesComeFromTheWidestAndHighestMenuCell)
{
    // Without items the size is plain zero, with no margins added.
    EXPECT_EQ(popUp->getSizeToFit().width, 0);
    EXPECT_EQ(popUp->getSizeToFit().height, 0);
    fill();
    popUp->addItemWithTitle(testString("A much longer title"));
    KTFont* font = appearance->getSystemFont();
    float width = 0, height = 0;
    // Width and height are tracked separately, since the widest cell need not be the highest one.
    for (const char* title : {"WAVE", "AIFF", "FLAC", "A much longer title"}) {
        width = std::max(width, appearance->getMenuCellSize(testString(title), font, false).width);
        height = std::max(height, appearance->getMenuCellSize(testString(title), font, false).height);
    }
    // The margins are 10 units across and 3 down, added to the largest cell and not to the text
    // size.
    EXPECT_FLOAT_EQ(popUp->getSizeToFit().width, width + 10);
    EXPECT_FLOAT_EQ(popUp->getSizeToFit().height, height + 3);
    EXPECT_FLOAT_EQ(popUp->getSizeToFitCurrentContent().width, width + 10);
    // Without a border the current content means the selected title alone: the width comes from
    // the text WAVE and not from the widest menu cell.
    popUp->setBordered(false);
    popUp->setSelectedIndex(0);
    EXPECT_FLOAT_EQ(popUp->getSizeToFitCurrentContent().width, font->getSizeOfString(testString("WAVE")).width + 10);
}

TEST_F(PopUpButtonTest, AnUnborderedPopUpDrawsItsArrowsFiveUnitsRightOfItsTitle)
{
    popUp->setItemTitles(KTList::createWithObjects(testString("Mix"), nullptr));
    popUp->setSelectedIndex(0);
    popUp->setBordered(false);
    add(popUp.get(), KTMakeRect(20, 30, 120, 20));
    drawWindow();
    EXPECT_TRUE(appearance->callsOf("background").empty());
    const float titleWidth = appearance->getSystemFont()->getSizeOfString(testString("Mix")).width;
    // Adding 0.5 before the cut rounds to the nearest pixel. A title 23.4 wide would give 20 +
    // int(28.9), which is 48.
    const int x = 20 + int(titleWidth + 5 + 0.5f);
    // The middle of the 20 high button is at 10, and the arrow bases lie one unit to either side
    // of it: 30 + int(9.5) is 39 and 30 + int(11.5) is 41.
    const int upBase = 30 + int(10 - 1 + 0.5f);
    const int downBase = 30 + int(10 + 1 + 0.5f);
    auto pixel = [&](int px, int py) { return headless()->getWindowPixel(window->getPrivate(), px, py); };
    // With those bases, rows 38 and 42 have to be black and row 35 must not be, which bounds the
    // upward arrow from above as well as proving that it is drawn.
    EXPECT_EQ(pixel(x, upBase - 1), 0xFF000000u) << "inside the upward arrow";
    EXPECT_EQ(pixel(x, downBase + 1), 0xFF000000u) << "inside the downward arrow";
    EXPECT_NE(pixel(x, upBase - 4), 0xFF000000u) << "above the upward arrow's tip";
    EXPECT_NE(pixel(x + 6, upBase), 0xFF000000u) << "right of the arrows";
}

TEST_F(PopUpButtonTest, BorderedDrawingShowsTheTitleOrTheSelectedImage)
{
    fill();
    popUp->setSelectedIndex(1);
    add(popUp.get(), KTMakeRect(20, 30, 120, 20));
    drawWindow();
    ASSERT_EQ(appearance->callsOf("background").size(), 1u);
    EXPECT_EQ(appearance->callsOf("background")[0].type, 4);
    EXPECT_EQ(appearance->callsOf("background")[0].state, 0);
    ASSERT_EQ(appearance->callsOf("text").size(), 1u);
    EXPECT_EQ(appearance->callsOf("text")[0].text, "AIFF");
    EXPECT_EQ(appearance->callsOf("text")[0].alignment, 0);

    appearance->setImage("Red", 6, 6, 0xFFFF0000u);
    // The list needs an entry at index 1, the item selected further down; the same image fills
    // both places.
    popUp->setImages(KTList::createWithObjects(appearance->images["Red"].get(), appearance->images["Red"].get(), nullptr));
    // Images are set but nothing is selected, so neither an image nor a title may stand in for the
    // missing selection.
    popUp->setSelectedIndex(-1);
    drawWindow();
    EXPECT_EQ(appearance->callsOf("background").size(), 1u);
    EXPECT_TRUE(appearance->callsOf("text").empty()) << "no selection: only the background";
    popUp->setSelectedIndex(1);
    drawWindow();
    // The image takes the place of the title; the two are not drawn together.
    EXPECT_TRUE(appearance->callsOf("text").empty());
    const _KTRect content = appearance->getControlContentRect(4, popUp->getBounds());
    // The 6 high image is centred in the content area and set one unit lower. A content area at 3
    // with a height of 14 would give int(3 + 4 + 1), so 38 in the window.
    const int y = 30 + int(content.y + (content.height - 6) * 0.5f + 1);
    // Sampled one pixel in from the image's left and top edges, so that a small shift in placement
    // already misses the colour.
    EXPECT_EQ(headless()->getWindowPixel(window->getPrivate(), 20 + int(content.x) + 1, y + 1), 0xFFFF0000u);
}

TEST_F(PopUpButtonTest, BrokenPreconditionsRaiseBeforeAnythingChanges)
{
    fill();
    popUp->setSelectedIndex(1);
    KTRef<KTMenu> withSubmenu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    withSubmenu->addMenuItem(testString("More"), nullptr);
    // The inner menu's local reference ends with this statement, so from here on the item has to
    // hold it.
    withSubmenu->getLastItem()->setSubmenu(KTRef<KTMenu>::adopt(KTNewObject<KTMenu>()).get());
    struct Case {
        const char* name;
        std::function<void()> call;
        // Compared with the text of the failed condition, so rewording a check in the tested code
        // means changing it here too.
        const char* assertion;
    } cases[] = {
        {"negative index", [&] { popUp->removeItemAtIndex(-1); }, "index >= 0"},
        {"index past the end", [&] { popUp->removeItemAtIndex(3); }, "index < getItemCount()"},
        {"enable past the end", [&] { popUp->setItemAtIndexEnabled(3, false); }, "index < getItemCount()"},
        {"no list", [&] { popUp->setItemTitles(nullptr); }, "stringList != 0"},
        {"no menu", [&] { popUp->setMenu(nullptr); }, "menu"},
    };
    // All cases share one button, so the items and the selection are compared after each call. A
    // call that changed something before failing would be caught at its own case and not at a
    // later one.
    for (const Case& c : cases) {
        EXPECT_EQ(failedAssertion(c.call), c.assertion) << c.name;
        EXPECT_EQ(titles(), (std::vector<std::string>{"WAVE", "AIFF", "FLAC"})) << c.name;
        EXPECT_EQ(popUp->getSelectedIndex(), 1) << c.name;
    }
    // Giving the button a menu with a submenu is allowed; it is reading or setting the integer
    // value that fails afterwards.
    popUp->setMenu(withSubmenu.get());
    EXPECT_EQ(failedAssertion([&] { popUp->setIntValue(0); }), "_menu->hasSubmenu() == 0");
    EXPECT_EQ(failedAssertion([&] { popUp->getIntValue(); }), "_menu->hasSubmenu() == 0");
    popUp->responderHierarchyWillBeReleased();
    // Releasing the hierarchy drops the menu. The next read then stops at the check for a menu,
    // which has to come before the one for submenus.
    EXPECT_EQ(popUp->getMenu(), nullptr);
    EXPECT_EQ(failedAssertion([&] { popUp->getIntValue(); }), "_menu");
}

TEST_F(PopUpButtonTest, ArrowKeysOpenTheMenuAndOtherKeysDoNothing)
{
    using namespace Platform::KeySymbol;
    fill();
    add(popUp.get(), KTMakeRect(20, 30, 120, 20));
    // Keys go to the first responder, so without this line the button would not see them.
    window->setFirstResponder(popUp.get());
    struct Case {
        const char* name;
        uint32_t symbol;
        uint32_t character;
        bool opens;
    } cases[] = {
        {"up", Up, 0, true},
        {"down", Down, 0, true},
        {"space", ' ', ' ', false},
        {"a letter", 'w', 'w', false},
    };
    for (const Case& c : cases) {
        // A pass that opens the menu could leave a selection behind, so the next one starts again
        // from none.
        popUp->setSelectedIndex(-1);
        EXPECT_EQ(opensMenu(recorder.get(), [&] { pressKey(c.symbol, c.character); }), c.opens) << c.name;
    }
}

} // namespace

namespace {

TEST_F(PopUpButtonTest, AGivenMenuStopsEnablingItselfAndItsItemsLoseTheirResponders)
{
    // Selected while the menu is still empty. The index is kept although it is past the end, and
    // it takes effect once the new menu has an item there.
    popUp->setSelectedIndex(1);
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    // The items start with a responder of their own, so the null checks below show that setMenu()
    // took it away.
    menu->addMenuItem(testString("Mono"), testString("mono"), nullptr, recorder.get());
    menu->addMenuItem(testString("Stereo"), testString("stereo"), nullptr, recorder.get());
    // Makes sure that enabling by itself is on beforehand; otherwise the check after setMenu()
    // would prove nothing.
    ASSERT_TRUE(menu->autoenablesItems());
    popUp->setMenu(menu.get());
    EXPECT_EQ(popUp->getMenu(), menu.get());
    EXPECT_FALSE(menu->autoenablesItems());
    EXPECT_EQ(menu->getItemAtIndex(0)->getFixedResponder(), nullptr);
    EXPECT_EQ(menu->getItemAtIndex(1)->getFixedResponder(), nullptr);
    // The kept index 1 now finds an item, and the title is brought up to date without a new
    // selection.
    EXPECT_EQ(testUtf8(popUp->getTitle()), "Stereo");
}

} // namespace
