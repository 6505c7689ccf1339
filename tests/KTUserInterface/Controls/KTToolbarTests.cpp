// The window toolbar over headless windows: heights and layout, clicks,
// validation and its targets, drawing, attaching to and detaching from a
// window, the context menu, editing, and the toolbars of root views and
// view controllers.
#include "Controls/KTControlTestSupport.h"
#include "Support/KTGeometryTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/KTMemoryCoder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTToolbar.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Text/KTFont.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Makes its toolbar on demand and counts how often it was asked to.
class ToolbarMakingController : public KTViewController {
    KT_DECLARE_CLASS(ToolbarMakingController)
public:
    // Runs when getToolbar finds no toolbar yet. The counter lets the last test tell a lazy first
    // request from a repeated one, which must leave it at 1.
    void makeToolbar() override
    {
        ++made;
        // The local reference ends with this method, so the toolbar lives on through what
        // setToolbar keeps.
        KTRef<KTToolbar> toolbar = KTRef<KTToolbar>::adopt(KTNewObject<KTToolbar>());
        // Title and identifier differ in case on purpose: finding the item by "play" proves that
        // the second argument is the search key, not the title.
        toolbar->addItem(KTToolbarItem::createWithParameters(KTSTR("Play"), KTSTR("play"), KTSTR("startPlaying"), nullptr), true);
        setToolbar(toolbar.get());
    }
    int made = 0;
};

} // namespace

KT_IMPLEMENT_CLASS(ToolbarMakingController, KTViewController)

namespace {

// Used as the failure message of rectangle checks, since sameRect gives just true or false.
std::string rectText(_KTRect r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " + std::to_string(r.height) + ")";
}

KTImage* solidImage(float red, float green, float blue, _KTSize size)
{
    // Drawing goes to whatever has the focus, so the context must be fetched after lockFocus;
    // fetched earlier it would not be the image's. The matching unlockFocus gives the focus back
    // before the image is used.
    KTImage* image = KTImage::createOffscreenBitmapWithSize(size);
    image->lockFocus();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setColor(KTColor::createWithRGBValues(red, green, blue));
    context->fillRect(KTMakeRect(0, 0, size.width, size.height));
    image->unlockFocus();
    return image;
}

class ToolbarTest : public ViewTest {
protected:
    void SetUp() override
    {
        simple = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        // The appearance is installed before the toolbar and the window exist, so both are made
        // and drawn under it. TearDown resets the registry again.
        KTAppearance::setCurrentAppearance(simple.get());
        recorder = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());
        toolbar = KTRef<KTToolbar>::adopt(KTNewObject<KTToolbar>());
        window = makeWindow();
        window->orderFront();
    }
    void TearDown() override
    {
        // The order matters: ending the editing puts the window's own views back, which needs the
        // toolbar still in its root view. The superview is tested first because removeFromRootView
        // raises on a detached toolbar.
        if (toolbar->getPalette())
            toolbar->stopEditing();
        if (toolbar->getSuperview())
            toolbar->removeFromRootView();
        // The icon size belongs to the class, not to one toolbar, so a size set by one test would
        // change the layout numbers of the next.
        KTToolbar::setDefaultIconSize(KTMakeSize(32, 32));
        _KTAppearanceResetRegistry();
    }

    // The title doubles as the identifier, so tests search for an item by the title they gave it.
    // A null action makes an item that validation keeps disabled. The item is added as used, so it
    // takes part in the layout.
    KTToolbarItem* addItem(const char* title, const char* action, KTImage* image = nullptr)
    {
        KTToolbarItem* item = KTToolbarItem::createWithParameters(title ? KTString::createWithCString(title) : nullptr,
            title ? KTString::createWithCString(title) : nullptr, action ? KTString::createWithCString(action) : nullptr, image);
        toolbar->addItem(item, true);
        return item;
    }
    // dx and dy count from the item's top left corner in toolbar coordinates, and the default of 5
    // lies inside an item. With -40 and 80 on the first item, whose corner is (6, 6), the point is
    // (-34, 86): left of the toolbar and below its 58 units. The layout is read at each call, so
    // the record fits the display mode of that moment.
    Platform::InputEvent mouseAtItem(Platform::InputEvent::Kind kind, KTToolbarItem* item, float dx = 5, float dy = 5)
    {
        const _KTRect rect = toolbar->getRectForItem(item);
        const _KTPoint screen = toolbar->transformPointToScreen(KTMakePoint(rect.x + dx, rect.y + dy));
        return mouseRecord(kind, window.get(), screen.x, screen.y);
    }
    KTRootView* root() const { return window->getRootView(); }

    KTRef<KTAppearance> simple;
    KTRef<TestActionRecorder> recorder;
    KTRef<KTToolbar> toolbar;
    KTRef<KTWindow> window;
};

TEST_F(ToolbarTest, TheHeightFollowsTheDisplayModeAndTheIconSize)
{
    struct Case {
        KTToolbarDisplayMode mode;
        float height;
    };
    // A margin of 6 above and below surrounds the content. Icon and title give 6 + 46 + 6 = 58,
    // the icon alone 6 + 32 + 6 = 44, the title alone 6 + 12 + 6 = 24. Modes outside 0 to 2 have
    // no content height and drop the margins too, giving 0.
    for (const Case& c : {Case{0, 58}, Case{1, 44}, Case{2, 24}, Case{3, 0}, Case{-1, 0}}) {
        toolbar->setDisplayMode(c.mode);
        toolbar->sizeToFit();
        EXPECT_EQ(toolbar->getFrame().height, c.height) << "mode " << c.mode;
    }
    // One zero side discards the whole size: the 20 is not kept as the height, and both sides read
    // 32 again.
    KTToolbar::setDefaultIconSize(KTMakeSize(0, 20));
    EXPECT_EQ(KTToolbar::getIconSize().width, 32);
    EXPECT_EQ(KTToolbar::getDefaultIconSize().height, 32) << "a zero side gives the default size again";
    // The new size reaches a toolbar that already exists once it is sized again: 6 + 40 + 6 = 52.
    KTToolbar::setDefaultIconSize(KTMakeSize(40, 40));
    toolbar->setDisplayMode(1);
    toolbar->sizeToFit();
    EXPECT_EQ(toolbar->getFrame().height, 52);
}

TEST_F(ToolbarTest, ItemsLieLeftToRightAtTheirWidthsInEveryMode)
{
    // An item with a view takes its width from the view's frame, here 50, where the others take it
    // from icon or title.
    KTRef<KTView> wide = KTRef<KTView>::adopt(KTNewObject<KTView>());
    wide->setFrame(KTMakeRect(0, 0, 50, 20));
    KTToolbarItem* viewItem = KTToolbarItem::createWithView(nullptr, KTSTR("wide"), wide.get(), nullptr);
    toolbar->addItem(viewItem, true);
    KTToolbarItem* imageItem = addItem("A", "doIt", solidImage(1, 0, 0, KTMakeSize(32, 32)));
    const char* longTitle = "A title wider than any icon of the bar";
    KTToolbarItem* longItem = addItem(longTitle, "doIt");
    KTToolbarItem* spare = KTToolbarItem::createWithParameters(KTSTR("spare"), KTSTR("spare"), nullptr, nullptr);
    // Added as not used: the toolbar knows the item but gives it no place, so its rectangle is the
    // zero rectangle.
    toolbar->addItem(spare, false);
    const float longWidth = KTToolbar::getFont()->getSizeOfString(KTString::createWithCString(longTitle)).width;
    const float aWidth = KTToolbar::getFont()->getSizeOfString(KTSTR("A")).width;
    // The rectangles below rest on these two facts about the font: the long title must be wider
    // than an icon and the short one narrower. With another font the test stops here instead of
    // failing on puzzling numbers.
    ASSERT_GT(longWidth, 32);
    ASSERT_LT(aWidth, 32);

    // Items start at x = 6 and keep a gap of 6. The view covers 6 to 56, the image item starts at
    // 62, and 62 + 32 + 6 puts the long item at 100. The width is the larger of icon and title, so
    // "A" still gets 32 while the long title sets its own width.
    EXPECT_TRUE(sameRect(toolbar->getRectForItem(viewItem), KTMakeRect(6, 6, 50, 46))) << rectText(toolbar->getRectForItem(viewItem));
    EXPECT_TRUE(sameRect(toolbar->getRectForItem(imageItem), KTMakeRect(62, 6, 32, 46)));
    EXPECT_TRUE(sameRect(toolbar->getRectForItem(longItem), KTMakeRect(100, 6, longWidth, 46)));
    EXPECT_TRUE(sameRect(toolbar->getRectForItem(spare), KTZeroRect)) << "only used items are laid out";
    EXPECT_EQ(toolbar->getItemForPoint(KTMakePoint(70, 20)), imageItem);
    // x = 59 falls in the gap from 56 to 62, which belongs to neither neighbour.
    EXPECT_EQ(toolbar->getItemForPoint(KTMakePoint(59, 20)), nullptr) << "between two items";

    toolbar->setDisplayMode(2);
    // In text mode the view item has no title and so no width, but its gap remains: 6 + 0 + 6 =
    // 12. The item is now as wide as its title, without the icon's 32 as a minimum.
    EXPECT_TRUE(sameRect(toolbar->getRectForItem(imageItem), KTMakeRect(6 + 0 + 6, 6, aWidth, 12)))
        << rectText(toolbar->getRectForItem(imageItem));
    toolbar->setDisplayMode(1);
    // Icon mode reserves 32 by 32 even for an item without an image and ignores its long title.
    // The start stays at 100 because the view keeps its 50 and the image item its 32.
    EXPECT_TRUE(sameRect(toolbar->getRectForItem(longItem), KTMakeRect(100, 6, 32, 32)));
    toolbar->setDisplayMode(7);
    // With no widths left, just the margin and the two gaps before the third item add up: 6 + 6 +
    // 6 = 18.
    EXPECT_TRUE(sameRect(toolbar->getRectForItem(longItem), KTMakeRect(18, 6, 0, 0))) << "an unknown mode lays out at zero size";
}

TEST_F(ToolbarTest, SearchesFindOnlyUsedItemsAndRefuseNullKeys)
{
    KTToolbarItem* play = addItem("Play", "startPlaying");
    KTToolbarItem* spare = KTToolbarItem::createWithParameters(KTSTR("Stop"), KTSTR("Stop"), KTSTR("stopPlaying"), nullptr);
    toolbar->addItem(spare, false);
    EXPECT_EQ(toolbar->getItemForIdentifier(KTSTR("Play")), play);
    EXPECT_EQ(toolbar->getItemForActionNamed(KTSTR("startPlaying")), play);
    EXPECT_EQ(toolbar->getItemForIdentifier(KTSTR("Stop")), nullptr);
    // The list of items counts the unused one too, while both searches above pass over it.
    EXPECT_EQ(toolbar->getItems()->getCount(), 2);
    // The expected strings are the asserted expressions themselves, so renaming these parameters
    // in the toolbar breaks the test.
    EXPECT_EQ(assertedExpression(KTCatchException([&] { toolbar->getItemForIdentifier(nullptr); })), "identifier");
    EXPECT_EQ(assertedExpression(KTCatchException([&] { toolbar->getItemForActionNamed(nullptr); })), "actionName");
    // The same item becomes searchable by its flag alone, without being added again.
    toolbar->setItemUsed(spare, true);
    EXPECT_EQ(toolbar->getItemForIdentifier(KTSTR("Stop")), spare);

    // The root view answers through its toolbar and gives null while it has none, rather than
    // raising.
    EXPECT_EQ(root()->getToolbarItemForIdentifier(KTSTR("Play")), nullptr) << "no toolbar in the window yet";
    toolbar->addToRootView(root());
    EXPECT_EQ(root()->getToolbar(), toolbar.get());
    EXPECT_EQ(root()->getToolbarItemForIdentifier(KTSTR("Play")), play);
}

TEST_F(ToolbarTest, AClickSendsOnlyWhenReleasedOverTheItem)
{
    KTToolbarItem* play = addItem("Play", "startPlaying");
    play->setResponder(recorder.get());
    // The recorder validates just the names listed here. Without this entry the item would stay
    // disabled and no press would be tracked.
    recorder->validNames = {"startPlaying"};
    toolbar->addToRootView(root());
    toolbar->autoenableItems();
    ASSERT_TRUE(play->isEnabled());

    // A press is tracked until its release while the MouseDown is being delivered, and the
    // tracking takes its events from the queue. The drag and the release must therefore be posted
    // before the press is delivered.
    headless()->postInputEvent(mouseAtItem(Platform::InputEvent::MouseDragged, play, -40, 80));
    headless()->postInputEvent(mouseAtItem(Platform::InputEvent::MouseUp, play, -40, 80));
    headless()->deliverInputEvent(mouseAtItem(Platform::InputEvent::MouseDown, play));
    EXPECT_TRUE(recorder->received.empty()) << "released outside";
    // Tracking must clear the pressed item even when nothing is sent, or it would still count as
    // held down.
    EXPECT_EQ(toolbar->getPressedItem(), nullptr);

    headless()->postInputEvent(mouseAtItem(Platform::InputEvent::MouseDragged, play, -40, 80));
    // The pointer leaves the item and comes back. The place of the release decides, so having been
    // outside in between does not cancel the click.
    headless()->postInputEvent(mouseAtItem(Platform::InputEvent::MouseDragged, play, 10, 10));
    headless()->postInputEvent(mouseAtItem(Platform::InputEvent::MouseUp, play, 10, 10));
    headless()->deliverInputEvent(mouseAtItem(Platform::InputEvent::MouseDown, play));
    ASSERT_EQ(recorder->received.size(), 1u) << "back over the item before the release";
    EXPECT_EQ(recorder->received[0].name, "startPlaying");

    // A disabled item does not track.
    recorder->validNames.clear();
    // With no valid names left, this call disables the item that was just clicked.
    toolbar->autoenableItems();
    headless()->postInputEvent(mouseAtItem(Platform::InputEvent::MouseUp, play));
    headless()->deliverInputEvent(mouseAtItem(Platform::InputEvent::MouseDown, play));
    EXPECT_EQ(recorder->received.size(), 1u);
    // Had the press been tracked, it would have consumed the posted release. One event still
    // waiting shows that no tracking started.
    EXPECT_EQ(headless()->getPostedInputEventCount(), 1) << "the release was not taken";
}

TEST_F(ToolbarTest, TheTargetIsFoundInItsOrder)
{
    KTToolbarItem* play = addItem("Play", "startPlaying");
    // Outside a window there is neither a registration nor a first responder to ask, so the
    // toolbar itself is the last resort.
    EXPECT_EQ(toolbar->getResponderForItem(play), toolbar.get()) << "detached";
    play->setResponder(recorder.get());
    EXPECT_EQ(toolbar->getResponderForItem(play), recorder.get()) << "the item's own responder first";
    // The item's own responder must go, since it would win over both candidates tried below.
    play->setResponder(nullptr);
    toolbar->addToRootView(root());
    KTRef<TestActionRecorder> registered = KTRef<TestActionRecorder>::adopt(KTNewObject<TestActionRecorder>());
    root()->registerToolbarActionName(KTSTR("startPlaying"), registered.get());
    EXPECT_EQ(toolbar->getResponderForItem(play), registered.get());
    // The registration is taken back so that the search gets past it and reaches the first
    // responder.
    root()->unregisterToolbarActionName(KTSTR("startPlaying"));
    TestRecordingView* field = addView(window.get(), KTMakeRect(10, 80, 20, 10));
    ASSERT_TRUE(root()->setFirstResponder(field));
    EXPECT_EQ(toolbar->getResponderForItem(play), field);
}

TEST_F(ToolbarTest, ValidationRunsBeforeTheRedisplayAndDisablesItemsWithoutActions)
{
    KTToolbarItem* play = addItem("Play", "startPlaying");
    KTToolbarItem* label = addItem("Label", nullptr);
    play->setResponder(recorder.get());
    label->setResponder(recorder.get());
    toolbar->addToRootView(root());
    // Attaching validates at once. The recorder accepts no name yet, so the item turns disabled
    // here, which makes the later change to enabled meaningful.
    EXPECT_FALSE(play->isEnabled()) << "validated when attached items were added";
    recorder->validNames = {"startPlaying"};
    // Clears the pending redraw left by attaching, so that the validation seen below comes from
    // the setNeedsDisplay that follows.
    root()->displayIfNeeded();
    // Any event that leaves something to redraw validates the items first.
    toolbar->setNeedsDisplay();
    headless()->deliverInputEvent(mouseRecord(Platform::InputEvent::MouseMoved, window.get(), 390, 190));
    EXPECT_TRUE(play->isEnabled());
    // The label has the same responder as the other item, so the missing action alone keeps it
    // disabled.
    EXPECT_FALSE(label->isEnabled());
    toolbar->setAutoenablesItems(false);
    recorder->validNames.clear();
    toolbar->setNeedsDisplay();
    headless()->deliverInputEvent(mouseRecord(Platform::InputEvent::MouseMoved, window.get(), 391, 190));
    // The name is no longer valid, so a validation would have disabled the item. It keeps its
    // state because none ran.
    EXPECT_TRUE(play->isEnabled()) << "automatic enabling switched off";
}

TEST_F(ToolbarTest, DisabledItemsAreDrawnGreyAndAtHalfOpacity)
{
    // The wide, heavy title gives strokes thick enough to contain pixels in the full text colour,
    // which the darkness checks below depend on.
    KTToolbarItem* enabled = addItem("WWWWWWWW", "startPlaying", solidImage(1, 0, 0, KTMakeSize(32, 32)));
    KTToolbarItem* disabled = addItem("WWWWWWWW", nullptr, solidImage(1, 0, 0, KTMakeSize(32, 32)));
    enabled->setResponder(recorder.get());
    recorder->validNames = {"startPlaying"};
    toolbar->addToRootView(root());
    toolbar->autoenableItems();
    ASSERT_TRUE(enabled->isEnabled());
    ASSERT_FALSE(disabled->isEnabled());
    // Draws after the validation, so the pixels show the enabled states just checked.
    root()->display();
    auto pixel = [&](float x, float y) {
        // The pixel reader wants window coordinates, while the item rectangles are in toolbar
        // coordinates.
        const _KTPoint point = toolbar->transformPointToWindow(KTMakePoint(x, y));
        return headless()->getWindowPixel(window->getPrivate(), int(point.x), int(point.y));
    };
    auto darkest = [&](KTToolbarItem* item) {
        const _KTRect rect = toolbar->getRectForItem(item);
        int result = 255;
        // Just the last 12 rows of the item, which hold the title, are scanned. A pixel counts by
        // its smallest colour channel, so the red icon would read as 0 and hide the title's colour
        // if its rows were included.
        for (float y = rect.y + rect.height - 12; y < rect.y + rect.height; ++y)
            for (float x = rect.x; x < rect.x + rect.width; ++x) {
                const uint32_t argb = pixel(x, y);
                result = std::min(result, int(std::min({(argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff})));
            }
        return result;
    };
    const _KTRect on = toolbar->getRectForItem(enabled);
    const _KTRect off = toolbar->getRectForItem(disabled);
    // The icon is centred over the wider title, so the middle of the rectangle, 16 rows down, is
    // the middle of the 32 by 32 image. Full opacity leaves the red unchanged.
    EXPECT_EQ(pixel(on.x + on.width / 2, on.y + 16), 0xffff0000u);
    const uint32_t faded = pixel(off.x + off.width / 2, off.y + 16);
    // At half opacity a pure red pixel keeps about 127 of its own red and adds half the background
    // to every channel. Red then leads green by about 127, well over 60, and green exceeds 0x60
    // when the background is lighter than 0xc0.
    EXPECT_GT((faded >> 16) & 0xff, ((faded >> 8) & 0xff) + 60) << "still red";
    EXPECT_GT((faded >> 8) & 0xff, 0x60u) << "the background shows through the image";
    EXPECT_LT(darkest(enabled), 40) << "black title";
    // The two bounds together pin the colour down: lighter than the black title, yet clearly
    // darker than a light background.
    EXPECT_GT(darkest(disabled), 50) << "dark grey title";
    EXPECT_LT(darkest(disabled), 140);
}

TEST_F(ToolbarTest, AttachingAndDetachingResizeTheWindowByExactlyTheToolbar)
{
    TestRecordingView* content = addView(window.get(), KTMakeRect(10, 10, 50, 20));
    // The sizes are noted before attaching, because each check below is a difference from them.
    const _KTSize size = window->getContentSize();
    const _KTSize minimum = window->getMinContentSize();
    const _KTSize maximum = window->getMaxContentSize();
    addItem("Play", "startPlaying");
    toolbar->addToRootView(root());
    EXPECT_TRUE(sameRect(toolbar->getFrame(), KTMakeRect(0, 0, 200, 58))) << rectText(toolbar->getFrame());
    // The toolbar follows the window's width but not its height, which the display mode decides.
    EXPECT_EQ(toolbar->getAutoresizingMask(), KTViewWidthSizable);
    EXPECT_EQ(window->getContentSize().height, size.height + 58);
    EXPECT_EQ(window->getMinContentSize().height, minimum.height + 58);
    EXPECT_EQ(window->getMaxContentSize().height, maximum.height + 58);
    // The content moves down by the toolbar's height, 10 + 58 = 68, and keeps its place relative
    // to the band below the toolbar.
    EXPECT_EQ(content->getFrame().y, 68);
    EXPECT_EQ(assertedExpression(KTCatchException([&] { toolbar->addToRootView(root()); })), "!_superview");

    toolbar->setDisplayMode(2);
    // Changing the mode while attached replaces the old height instead of adding to it: the window
    // is 24 higher than at first, not 58 + 24, and the content lies at 10 + 24 = 34.
    EXPECT_EQ(window->getContentSize().height, size.height + 24);
    EXPECT_EQ(content->getFrame().y, 34);

    toolbar->removeFromRootView();
    EXPECT_EQ(window->getContentSize().height, size.height);
    EXPECT_EQ(window->getMinContentSize().height, minimum.height);
    EXPECT_EQ(window->getMaxContentSize().height, maximum.height);
    // After a mode change in between, the removal must take off the current 24. Taking off the 58
    // of the time of attaching would leave the view 34 units too high.
    EXPECT_TRUE(sameRect(content->getFrame(), KTMakeRect(10, 10, 50, 20)));
    EXPECT_EQ(root()->getToolbar(), nullptr);
    EXPECT_EQ(assertedExpression(KTCatchException([&] { toolbar->removeFromRootView(); })), "_superview");

    // Detached, the mode is only stored.
    toolbar->setDisplayMode(1);
    // The frame still has the 24 of text mode, although icon mode would give 44, since nothing
    // sized the toolbar again.
    EXPECT_EQ(toolbar->getFrame().height, 24);
    toolbar->setEdge(KTBottomEdge);
    // The edge is checked when attaching, not when it is set, so setEdge accepts the bottom edge
    // without raising.
    EXPECT_EQ(assertedExpression(KTCatchException([&] { toolbar->addToRootView(root()); })), "_edge == KTTopEdge");
    toolbar->setEdge(KTTopEdge);
}

TEST_F(ToolbarTest, TheContextMenuOffersTheModesEditingAndRemovingTheItemUnderThePoint)
{
    addItem("Play", "startPlaying");
    KTToolbarItem* stop = addItem("Stop", "stopPlaying");
    toolbar->setDisplayMode(1);
    auto titles = [](KTMenu* menu) {
        std::vector<std::string> result;
        // Separators are written as "-", so that one comparison covers both the order and the
        // grouping of the entries.
        for (int i = 0; i < menu->getItemCount(); ++i)
            result.push_back(menu->getItemAtIndex(i)->isSeparatorItem() ? "-" : testUtf8(menu->getItemAtIndex(i)->getTitle()));
        return result;
    };
    const _KTRect stopRect = toolbar->getRectForItem(stop);
    KTMenu* overStop = toolbar->getContextMenuForPoint(KTMakePoint(stopRect.x + 2, stopRect.y + 2));
    EXPECT_EQ(titles(overStop), (std::vector<std::string>{"Icons & Text", "Icons Only", "Text Only", "-", "Edit ...", "Remove Stop"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(overStop->getItemAtIndex(i)->isChecked(), i == 1) << i;
    // The two icons end at 6 + 32 + 6 + 32 = 76, so x = 190 hits no item and the entry for
    // removing one is left out.
    EXPECT_EQ(titles(toolbar->getContextMenuForPoint(KTMakePoint(190, 2))).size(), 5u) << "no remove entry away from items";

    // Removing by the menu's tag; other senders and other tags remove nothing.
    KTMenuItem* remove = overStop->getLastItem();
    KTAction* direct = KTAction::createWithName(KTSTR("KTToolbarRemoveItemAction"));
    // This action has no sending menu item, so there is no tag to tell which item is meant, and it
    // must be ignored.
    toolbar->handleAction(direct);
    KTRef<KTMenuItem> wrongTag = KTRef<KTMenuItem>::retain(KTMenuItem::createWithParameters(KTSTR("x"), KTSTR("KTToolbarRemoveItemAction")));
    wrongTag->setTag(5);
    KTAction* wrong = KTAction::createWithName(KTSTR("KTToolbarRemoveItemAction"));
    wrong->setSendingMenuItem(wrongTag.get());
    toolbar->handleAction(wrong);
    EXPECT_EQ(toolbar->getUsedItems()->getCount(), 2);
    KTAction* fromMenu = KTAction::createWithName(KTSTR("KTToolbarRemoveItemAction"));
    fromMenu->setSendingMenuItem(remove);
    // The entry built for the point over "Stop" carries the tag that leads back to that item, so
    // exactly this one leaves the used items.
    toolbar->handleAction(fromMenu);
    EXPECT_EQ(toolbar->getUsedItems()->getCount(), 1);
    EXPECT_EQ(toolbar->getItemForIdentifier(KTSTR("Stop")), nullptr);
    // The mode actions need no sending menu item, unlike the removal, because their name says
    // everything.
    toolbar->handleAction(KTAction::createWithName(KTSTR("KTToolbarShowTextOnlyAction")));
    EXPECT_EQ(toolbar->getToolbarDisplayMode(), 2);
}

TEST_F(ToolbarTest, ToolTipsShowOnlyInIconOnlyMode)
{
    KTToolbarItem* play = addItem("Play", "startPlaying");
    const _KTRect rect = toolbar->getRectForItem(play);
    // The first item starts at (6, 6) with or without titles, so this point stays inside it after
    // the mode changes below.
    const _KTPoint inside = KTMakePoint(rect.x + 3, rect.y + 3);
    EXPECT_EQ(toolbar->getToolTipForPoint(inside), nullptr);
    // While titles are visible there is no tip anywhere, so one rectangle covers the whole
    // toolbar. In icon mode it shrinks to the item, because the tip changes as the pointer leaves
    // it.
    EXPECT_TRUE(sameRect(toolbar->getToolTipRectForPoint(inside), toolbar->getBounds()));
    toolbar->setDisplayMode(1);
    EXPECT_EQ(testUtf8(toolbar->getToolTipForPoint(inside)), "Play");
    EXPECT_TRUE(sameRect(toolbar->getToolTipRectForPoint(inside), toolbar->getRectForItem(play)));
    EXPECT_EQ(toolbar->getToolTipForPoint(KTMakePoint(190, 3)), nullptr);
}

TEST_F(ToolbarTest, EditingCoversTheContentAndOkRestoresItAndTheWindowSize)
{
    KTRef<KTToolbarPalette> fresh = KTRef<KTToolbarPalette>::adopt(KTNewObject<KTToolbarPalette>());
    EXPECT_TRUE(sameRect(fresh->getFrame(), KTMakeRect(0, 0, 200, 200)));
    ASSERT_EQ(fresh->getSubviews()->getCount(), 1);
    auto* ok = static_cast<KTButton*>(fresh->getSubviews()->getObjectAtIndex(0));
    // The button keeps 20 units from the right and bottom edges of the 200 by 200 palette: 200 -
    // 100 - 80 and 200 - 160 - 20.
    EXPECT_TRUE(sameRect(ok->getFrame(), KTMakeRect(100, 160, 80, 20)));
    EXPECT_EQ(testUtf8(ok->getTitle()), "OK");
    fresh->stop();

    TestRecordingView* back = addView(window.get(), KTMakeRect(10, 10, 50, 20));
    TestRecordingView* front = addView(window.get(), KTMakeRect(20, 15, 50, 20));
    toolbar->addToRootView(root());
    // Taken after attaching, so it includes the toolbar's 58 and is the size that must come back
    // when editing ends.
    const _KTSize size = window->getContentSize();
    toolbar->handleAction(KTAction::createWithName(KTSTR("KTToolbarStartEditingAction")));
    KTToolbarPalette* palette = toolbar->getPalette();
    ASSERT_NE(palette, nullptr);
    // Both content views have left the root view while the palette covers their area.
    EXPECT_EQ(root()->getSubviews()->getCount(), 2) << "the toolbar and the palette";
    EXPECT_TRUE(sameRect(palette->getFrame(), KTMakeRect(0, 58, 200, 100))) << rectText(palette->getFrame());
    toolbar->startEditing();
    EXPECT_EQ(toolbar->getPalette(), palette) << "one palette at a time";

    // Resizes the window during editing, so the checks below prove a real return to the old size
    // and not just an untouched window.
    window->setContentSize(KTMakeSize(300, 250));
    auto* button = static_cast<KTButton*>(palette->getSubviews()->getObjectAtIndex(0));
    KTAction* pressed = KTAction::createWithName(KTSTR("KTToolbarStopEditingAction"));
    // Sends the action the way the button would, to its own responder, without depending on mouse
    // tracking.
    button->getResponder()->handleAction(pressed);
    EXPECT_EQ(toolbar->getPalette(), nullptr);
    EXPECT_EQ(window->getContentSize().width, size.width);
    EXPECT_EQ(window->getContentSize().height, size.height);
    KTList* subviews = root()->getSubviews();
    ASSERT_EQ(subviews->getCount(), 3);
    // The two views overlap, so their order in the list decides which one is seen on top. Putting
    // them back reversed would swap them.
    EXPECT_EQ(subviews->getObjectAtIndex(1), back);
    EXPECT_EQ(subviews->getObjectAtIndex(2), front) << "the stacking order is kept";
}

TEST_F(ToolbarTest, ThePreferenceOperationsAreNotImplemented)
{
    // Both members have the same signature, so one list of member pointers can hold them and one
    // loop checks both.
    for (auto call : {&KTToolbar::loadUsedItemsFromPreferences, &KTToolbar::storeUsedItemsInPreferences}) {
        KTException* raised = KTCatchException([&] { (toolbar.get()->*call)(); });
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(testUtf8(raised->getName()), "KTNotImplementedException");
        // Just the fixed part of the reason is compared; what follows "in" may vary between the
        // two calls.
        EXPECT_NE(testUtf8(raised->getReason()).find("Preferences not implemented yet in"), std::string::npos)
            << testUtf8(raised->getReason());
    }
}

TEST_F(ToolbarTest, AControllerPutsItsToolbarIntoTheWindowsItMakes)
{
    KTRef<ToolbarMakingController> controller = KTRef<ToolbarMakingController>::adopt(KTNewObject<ToolbarMakingController>());
    controller->makeWindowWithStyle(KTClosableWindowMask);
    EXPECT_EQ(controller->made, 0) << "making a window does not ask for a toolbar";
    KTToolbar* made = controller->getToolbar();
    EXPECT_EQ(controller->made, 1);
    EXPECT_EQ(controller->getToolbar(), made);
    EXPECT_EQ(controller->made, 1);
    // The toolbar made on request is not put into the window that already exists.
    EXPECT_EQ(made->getSuperview(), nullptr);
    const float before = controller->getWindow()->getContentSize().height;
    // The window is made anew, now that the controller has a toolbar, and this is the moment when
    // it is attached.
    controller->makeWindowWithStyle(KTClosableWindowMask);
    EXPECT_EQ(made->getRootView(), controller->getWindow()->getRootView());
    EXPECT_EQ(controller->getWindow()->getRootView()->getToolbarItemForIdentifier(KTSTR("play"))->getActionName()->getCString(),
        std::string("startPlaying"));
    // The height noted from the first window is a fair base, since both were made with the same
    // style. The difference is the default toolbar of 58.
    EXPECT_EQ(controller->getWindow()->getContentSize().height, before + 58);
    made->removeFromRootView();
    controller->close();
}

} // namespace
