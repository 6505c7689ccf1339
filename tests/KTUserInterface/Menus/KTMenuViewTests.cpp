// Menus the framework draws and tracks: placement and size, choosing with the
// pointer and the keyboard, submenus and the way back to their parents, the
// screen's edge, and the highlighted cell as drawn.
#include "Support/KTObjectTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Menus/KTMenuView.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Text/KTFont.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Kind = Platform::InputEvent::Kind;

class TestPopUpResponder : public KTResponder {
    KT_DECLARE_CLASS(TestPopUpResponder)
public:
    // Accepts any name, so what can be chosen depends on the items' own states.
    bool validateActionName(KTString*) override { return true; }
    void handleAction(KTAction* action) override { received.push_back(testUtf8(action->getName())); }
    std::vector<std::string> received;
};
KT_IMPLEMENT_CLASS(TestPopUpResponder, KTResponder)

class MenuViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        window = makeWindow();
        // Makes the window the key window; with the responder as its first responder, the actions
        // of the fixture's items end up in the received list.
        window->orderFront();
        window->setFirstResponder(responder.get());
        // A, B (disabled), separator, C, Sub > (S1, S2 > (T1))
        deep->addMenuItem(s("T1"), s("t1"));
        sub->addMenuItem(s("S1"), s("s1"));
        // An item that opens a submenu gets no action name, so it has nothing to send itself.
        sub->addMenuItem(s("S2"), nullptr);
        sub->getLastItem()->setSubmenu(deep.get());
        menu->addMenuItem(s("Alpha"), s("a"));
        menu->addMenuItem(s("Beta"), s("b"));
        menu->getLastItem()->setEnabled(false);
        menu->addSeparatorItem();
        menu->addMenuItem(s("Gamma"), s("c"));
        menu->addMenuItem(s("Sub"), nullptr);
        menu->getLastItem()->setSubmenu(sub.get());
        // Needed to keep Beta off: the responder accepts every name, so automatic enabling would
        // turn it on again when the menu opens.
        menu->setAutoenablesItems(false);
        sub->setAutoenablesItems(false);
        deep->setAutoenablesItems(false);
    }

    _KTSize cell(KTMenu* m, int index)
    {
        KTAppearance* appearance = KTAppearance::getCurrentAppearance();
        // Asks the appearance, as the menu's own size must, so the expected places follow the font
        // in use and no pixel numbers are fixed here.
        return appearance->getMenuCellSize(m->getItemAtIndex(index)->getTitle(), appearance->getSystemFont(), false);
    }
    float menuWidth(KTMenu* m)
    {
        float width = 0;
        // The widest cell decides, each rounded up to a whole point: 40.3 becomes 41 and 40.0
        // stays 40.
        for (int i = 0; i < m->getItemCount(); ++i)
            width = std::max(width, float(int(cell(m, i).width + 0.99f)));
        return width;
    }
    // The screen point in the middle of item index of a menu opened at origin.
    _KTPoint centre(KTMenu* m, _KTPoint origin, int index)
    {
        // Adds up the cells above and half of the item's own: with cells 20 high, index 2 is at 20
        // + 20 + 10 = 50 below the origin.
        float y = origin.y;
        for (int i = 0; i < index; ++i)
            y += cell(m, i).height;
        return KTMakePoint(origin.x + 10, y + cell(m, index).height / 2);
    }
    // Only queues the event. Tests post the whole course of a menu first and then run it, and the
    // tracking loop takes the events in order.
    void post(Kind kind, _KTPoint point) { headless()->postInputEvent(mouseRecord(kind, window.get(), point.x, point.y)); }
    void postKey(uint32_t keySymbol, uint32_t character = 0)
    {
        // The character is passed twice, as the last two arguments of the record; keys that type
        // nothing, such as the arrows, leave it at 0.
        headless()->postInputEvent(keyRecord(Kind::KeyDown, window.get(), keySymbol, character, character));
    }
    // The menu windows, front first (closed ones live until the pool drains).
    std::vector<Platform::WindowIdentifier> menuWindows()
    {
        std::vector<Platform::WindowIdentifier> found;
        // The order carries a meaning for the callers: with submenus open, entry 0 is the deepest
        // menu and the outer ones follow.
        for (Platform::WindowIdentifier identifier : headless()->getWindowsFrontToBack())
            if (headless()->getWindowTitle(identifier) == "Menu")
                found.push_back(identifier);
        return found;
    }

    KTRef<KTWindow> window;
    KTRef<TestPopUpResponder> responder = KTRef<TestPopUpResponder>::adopt(KTNewObject<TestPopUpResponder>());
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    KTRef<KTMenu> sub = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    KTRef<KTMenu> deep = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    // Fractions on purpose: the window must land on whole points, at 300 and 200, which is what
    // the tests count from.
    const _KTPoint origin = KTMakePoint(300.6f, 200.4f);
};

TEST_F(MenuViewTest, TheWindowIsSizedByItsCellsAndPlacesTheIndexedItemAtThePoint)
{
    // Index 2 is the separator. Its top must be at the point, so the window starts higher by the
    // cells above it.
    menu->runAtPoint(origin, 2, KTMakeSize(1, 1));
    std::vector<Platform::WindowIdentifier> windows = menuWindows();
    ASSERT_EQ(windows.size(), 1u);
    const Platform::WindowStyle* style = headless()->getWindowStyle(windows[0]);
    ASSERT_NE(style, nullptr);
    // A menu is a pop-up window: shadowed where the appearance wants shadows.
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    EXPECT_EQ(style->kind, appearance && appearance->wantsWindowShadows() ? Platform::WindowStyle::Help : Platform::WindowStyle::Overlay);
    const Platform::ScreenRect rect = headless()->getWindowContentRect(windows[0]);
    float height = 0;
    for (int i = 0; i < menu->getItemCount(); ++i)
        height += cell(menu.get(), i).height;
    EXPECT_EQ(rect.x, 300);
    // With cells 20 high this is 200 - 20 - 20 = 160.
    EXPECT_EQ(rect.y, int(200 - cell(menu.get(), 0).height - cell(menu.get(), 1).height));
    EXPECT_EQ(rect.width, menuWidth(menu.get()));
    EXPECT_EQ(rect.height, int(height));
    // The calculated height keeps its fraction, while the window's height is cut to a whole
    // number.
    EXPECT_EQ(menu->getCalculatedSizeForSystemFont().height, height);
    EXPECT_EQ(int(menu->getCalculatedSizeForSystemFont().width + 0.99f), int(rect.width));
    EXPECT_FALSE(headless()->isWindowVisible(windows[0]));
    EXPECT_EQ(menu->getSelectedItem(), nullptr) << "no events: nothing chosen";
    EXPECT_FALSE(menu->isRunning());

    KTRef<KTMenu> small = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    small->addMenuItem(s("x"), s("x"));
    // The last argument is a least size: one short item needs far less than 250 by 90, so the
    // window takes these values.
    small->runAtPoint(KTMakePoint(10, 40), -1, KTMakeSize(250, 90));
    // The first menu's window may still be listed, but the new one is in front of it.
    const Platform::ScreenRect minimum = headless()->getWindowContentRect(menuWindows()[0]);
    EXPECT_EQ(minimum.width, 250);
    EXPECT_EQ(minimum.height, 90);
}

TEST_F(MenuViewTest, AMenuWithoutItemsOpensNoWindow)
{
    KTRef<KTMenu> empty = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    menu->_setSelectedItem(menu->getItemAtIndex(0));
    empty->runAtPoint(origin, -1, KTMakeSize(1, 1));
    // The fixture's filled menu is not run in this test, so a window found here could only be the
    // empty menu's.
    EXPECT_TRUE(menuWindows().empty());
}

TEST_F(MenuViewTest, ThePointerChoosesEnabledItemsOnly)
{
    struct Case {
        const char* name;
        int releasedOn; // -1: outside
        const char* chosen;
    } cases[] = {
        {"enabled", 0, "a"},
        {"disabled", 1, nullptr},
        {"separator", 2, nullptr},
        {"outside", -1, nullptr},
    };
    for (const Case& c : cases) {
        // The cases share the fixture's responder and menu, so the record of the case before must
        // go.
        responder->received.clear();
        // Counted from 300 and 200, where the window really lies after the fractions are cut. The
        // point at 50, 50 is above and to the left of it.
        const _KTPoint where = c.releasedOn < 0 ? KTMakePoint(50, 50) : centre(menu.get(), KTMakePoint(300, 200), c.releasedOn);
        // The release of the opening click comes first and is dropped.
        post(Kind::MouseUp, where);
        // Move, press and release at one point make a complete click of their own, after the
        // opening click's release.
        post(Kind::MouseMoved, where);
        post(Kind::MouseDown, where);
        post(Kind::MouseUp, where);
        menu->runAtPoint(origin, -1, KTMakeSize(1, 1));
        if (c.chosen) {
            ASSERT_NE(menu->getSelectedItem(), nullptr) << c.name;
            EXPECT_EQ(menu->getSelectedItem(), menu->getItemAtIndex(c.releasedOn)) << c.name;
            EXPECT_EQ(responder->received, std::vector<std::string>{c.chosen}) << c.name;
        } else {
            EXPECT_EQ(menu->getSelectedItem(), nullptr) << c.name;
            EXPECT_TRUE(responder->received.empty()) << c.name;
        }
        // The release that ends the menu must be the last event taken; one left over would be read
        // by the next case.
        EXPECT_EQ(headless()->getPostedInputEventCount(), 0) << c.name;
    }
}

TEST_F(MenuViewTest, ArrowsReturnAndEscape)
{
    using namespace Platform::KeySymbol;
    struct Case {
        const char* name;
        // Pairs of a key symbol and the character it types, 0 where it types none. Down stops at
        // every row, also at the disabled one and the separator, so four of them from none reach
        // Gamma at index 3. Six stay on Sub at index 4, and one Up leads back to Gamma. On Sub the
        // first Return opens the submenu with S1 highlighted and the second one chooses it.
        std::vector<std::pair<uint32_t, uint32_t>> keys;
        const char* chosen;
    } cases[] = {
        {"down twice from none, over the disabled item", {{Down, 0}, {Down, 0}, {Down, 0}, {Down, 0}, {Return, 13}}, "c"},
        {"up from none is the last item's submenu", {{Up, 0}, {Return, 13}, {Return, 13}}, "s1"},
        {"down stops at the last", {{Down, 0}, {Down, 0}, {Down, 0}, {Down, 0}, {Down, 0}, {Down, 0}, {Up, 0}, {Return, 13}}, "c"},
        {"escape chooses nothing", {{Down, 0}, {Escape, 27}}, nullptr},
        {"return on the disabled item", {{Down, 0}, {Down, 0}, {Return, 13}}, nullptr},
        {"right on a plain item is ignored", {{Down, 0}, {Right, 0}, {Return, 13}}, "a"},
        {"left in the outermost menu is ignored", {{Left, 0}, {Down, 0}, {Return, 13}}, "a"},
    };
    for (const Case& c : cases) {
        responder->received.clear();
        for (const auto& [symbol, character] : c.keys)
            postKey(symbol, character);
        menu->runAtPoint(origin, -1, KTMakeSize(1, 1));
        // Compares the whole list, so a null choice means that no action at all was sent.
        EXPECT_EQ(responder->received, c.chosen ? std::vector<std::string>{c.chosen} : std::vector<std::string>{}) << c.name;
        EXPECT_EQ(headless()->getPostedInputEventCount(), 0) << c.name;
    }
}

TEST_F(MenuViewTest, SubmenusOpenBesideTheirItemAndHandBackWithTheLeftArrow)
{
    using namespace Platform::KeySymbol;
    // Up: Sub; Right: its menu with S1 highlighted; Left: back; Up: Gamma.
    for (uint32_t symbol : {Up, Right, Left, Up})
        postKey(symbol);
    // Sent to the outer menu, which has the keyboard again after the left arrow.
    postKey(Return, 13);
    menu->runAtPoint(origin, -1, KTMakeSize(1, 1));
    EXPECT_EQ(responder->received, std::vector<std::string>{"c"});
    // Index 3 is Gamma, one row above Sub: the highlight was still on Sub when the submenu handed
    // back.
    EXPECT_EQ(menu->getSelectedItem(), menu->getItemAtIndex(3));

    // The submenu's choice is the submenu's selected item, not the menu's.
    responder->received.clear();
    // Up goes to Sub, Right opens it at S1, Down goes to S2, and the last Right opens the deepest
    // menu at T1, which Return then chooses.
    for (uint32_t symbol : {Up, Right, Down, Right})
        postKey(symbol);
    postKey(Return, 13);
    menu->runAtPoint(origin, -1, KTMakeSize(1, 1));
    EXPECT_EQ(responder->received, std::vector<std::string>{"t1"});
    EXPECT_EQ(deep->getSelectedItem(), deep->getItemAtIndex(0));
    // The first run left Gamma selected here, so the null also shows that a new run clears the old
    // choice.
    EXPECT_EQ(menu->getSelectedItem(), nullptr);

    // Three windows: the menu, the submenu at Sub's top-right corner, the deeper one.
    std::vector<Platform::WindowIdentifier> windows = menuWindows();
    // At least three, because windows of the first run may still be listed behind them. The three
    // in front belong to this run.
    ASSERT_GE(windows.size(), 3u);
    const Platform::ScreenRect outer = headless()->getWindowContentRect(windows[2]);
    const Platform::ScreenRect middle = headless()->getWindowContentRect(windows[1]);
    EXPECT_EQ(middle.x, outer.x + outer.width);
    // Sub is at index 4, so its top lies below the four cells before it.
    float subTop = 200;
    for (int i = 0; i < 4; ++i)
        subTop += cell(menu.get(), i).height;
    EXPECT_EQ(middle.y, subTop);
}

TEST_F(MenuViewTest, ThePointerKeepsASubmenuWhileMovingRightAndLeavesItOtherwise)
{
    // A sixth row below Sub, at index 5, gives the pointer something to cross on its way to the
    // submenu.
    menu->addMenuItem(s("Delta"), s("d"));
    const _KTPoint top = KTMakePoint(300, 200);
    const _KTPoint opener = centre(menu.get(), top, 4);
    const _KTPoint delta = centre(menu.get(), top, 5);
    const float menuRight = 300 + menuWidth(menu.get());
    float subTop = 200;
    for (int i = 0; i < 4; ++i)
        subTop += cell(menu.get(), i).height;
    // 10 points into the submenu, which starts at the menu's right edge and level with Sub, and
    // halfway down its first cell.
    const _KTPoint s1 = KTMakePoint(menuRight + 10, subTop + cell(sub.get(), 0).height / 2);
    struct Case {
        const char* name;
        // Both paths cross Delta after opening the submenu. In the first, x grows with every move,
        // from 320 to 340 and on into the submenu; in the second, x stays the same and y grows.
        std::vector<_KTPoint> moves;
        const char* chosen;
    } cases[] = {
        // Down-right across Delta into the submenu: it stays open.
        {"right into the submenu", {opener, KTMakePoint(320, delta.y), KTMakePoint(340, delta.y + 1), s1}, "s1"},
        // Over Delta, then further down: the parent takes over and Delta is chosen.
        {"down to a parent item", {opener, delta, KTMakePoint(delta.x, delta.y + 2), KTMakePoint(delta.x, delta.y + 3)}, "d"},
    };
    for (const Case& c : cases) {
        responder->received.clear();
        for (const _KTPoint& point : c.moves)
            post(Kind::MouseMoved, point);
        // The release is at the last point of the path, so it chooses whatever that path has left
        // under the pointer.
        post(Kind::MouseUp, c.moves.back());
        menu->runAtPoint(origin, -1, KTMakeSize(1, 1));
        EXPECT_EQ(responder->received, std::vector<std::string>{c.chosen}) << c.name;
        EXPECT_EQ(headless()->getPostedInputEventCount(), 0) << c.name;
    }

    // 35 events let the parent take over whatever the path.
    responder->received.clear();
    post(Kind::MouseMoved, opener);
    // Each move goes one point to the right, from 301 to 336, so the direction alone would keep
    // the submenu open. With 36 of them the limit is passed.
    for (int i = 0; i < 36; ++i)
        post(Kind::MouseMoved, KTMakePoint(301 + i, delta.y));
    post(Kind::MouseUp, KTMakePoint(338, delta.y));
    menu->runAtPoint(origin, -1, KTMakeSize(1, 1));
    EXPECT_EQ(responder->received, std::vector<std::string>{"d"});
}

TEST_F(MenuViewTest, ASubmenuAtTheRightEdgeOpensLeftAndSoDoItsSubmenus)
{
    using namespace Platform::KeySymbol;
    // The screen is made 420 points plus this width wide. The menu at 400 then leaves 20 points to
    // its right, too few for the submenu: at a width of 80 it ends at 480 on a screen of 500.
    const float width = menuWidth(menu.get());
    // The menu ends a few points before the screen's right edge.
    headless()->setScreenBounds({0, 0, 420 + width, 768}, {0, 22, 420 + width, 746});
    const _KTPoint at = KTMakePoint(400, 200);
    // Opens all three menus and then closes them with Escape, the only key here that carries a
    // character.
    for (uint32_t symbol : {Up, Right, Down, Right, Escape})
        postKey(symbol, symbol == Escape ? 27 : 0);
    menu->runAtPoint(at, -1, KTMakeSize(1, 1));
    std::vector<Platform::WindowIdentifier> windows = menuWindows();
    ASSERT_GE(windows.size(), 3u);
    const Platform::ScreenRect outer = headless()->getWindowContentRect(windows[2]);
    const Platform::ScreenRect middle = headless()->getWindowContentRect(windows[1]);
    const Platform::ScreenRect inner = headless()->getWindowContentRect(windows[0]);
    EXPECT_EQ(outer.x, 400);
    EXPECT_EQ(middle.x, outer.x - middle.width);
    // To the right of the middle menu there is the outer one, so the deepest menu keeps the
    // direction of its parent instead of covering it.
    EXPECT_EQ(inner.x, middle.x - inner.width);
    EXPECT_TRUE(responder->received.empty()) << "escape closes every menu";
}

TEST_F(MenuViewTest, TheHighlightedCellIsDrawnApart)
{
    // Index 0 puts Alpha at the point and highlights it from the start, so no pointer or key event
    // is needed.
    menu->runAtPoint(KTMakePoint(300, 200), 0, KTMakeSize(1, 1));
    std::vector<Platform::WindowIdentifier> windows = menuWindows();
    ASSERT_EQ(windows.size(), 1u);
    const int alpha = int(cell(menu.get(), 0).height / 2);
    // Two points below the top of Gamma. Gamma is enabled like Alpha, so a difference between the
    // two comes from the highlight and not from a greyed cell.
    const int gamma = int(cell(menu.get(), 0).height + cell(menu.get(), 1).height + cell(menu.get(), 2).height + 2);
    // Both pixels are taken 4 points from the left edge, at the same x, so that they differ by row
    // alone.
    const uint32_t highlighted = headless()->getWindowPixel(windows[0], 4, alpha);
    const uint32_t plain = headless()->getWindowPixel(windows[0], 4, gamma);
    EXPECT_NE(highlighted, plain);
    // A cell that was not drawn at all would also differ from the highlighted one; the pixel must
    // therefore hold a colour of its own.
    EXPECT_NE(plain, 0u);
}

} // namespace
