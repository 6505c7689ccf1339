// The sound-bank browser in the real panel window on GTK: a phrase row of a
// bank, pressed and dragged with the X server's test pointer onto a row of
// the key table, maps the key of that row, and the key table shows its title.
#include "BrowserTestSupport.h"
#include "XTestPointerDrag.h"

#include "KTUserInterface/Tables/KTTableColumn.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

class BrowserSmokeTest : public BrowserTest {
protected:
    BrowserSmokeTest() { usesDisplay = true; }

    // Presses the first phrase row of the shown folder and lets it go dy
    // pixels below the top of the key's row, in the phrase column, with the
    // X server's test pointer; success once the key has a mapping.
    testing::AssertionResult dragFirstPhraseOntoKey(KTTableView* phrases, int key, float dy)
    {
        GdkWindow* area = showAndDrawWindow(display->loop.get(), panel->getWindow());
        if (!area)
            return testing::AssertionFailure() << "the window did not show";
        // The title part of the first phrase row, clear of its play button.
        const _KTRect firstRow = phrases->getRectForRow(0);
        const _KTPoint from = phrases->transformPointToView(KTMakePoint(firstRow.x + 10, firstRow.y + firstRow.height / 2), nullptr);
        const _KTRect targetRow = table->getRectForRowAndColumn(OVProcessorController::getTableViewRowForKey(key), 1);
        const _KTPoint to = table->transformPointToView(KTMakePoint(targetRow.x + 20, targetRow.y + dy), nullptr);
        XTestPointerDrag drag(area);
        drag.moveTo(from.x, from.y);
        drag.press();
        drag.moveTo(from.x + 10, from.y + 1);
        drag.waitForTheDragToBegin();
        drag.moveTo(from.x + 30, from.y + 10);
        drag.moveTo((from.x + to.x) / 2, (from.y + to.y) / 2);
        for (float dx : {-2.f, -1.f, 0.f, 1.f, 2.f})
            drag.moveTo(to.x + dx, to.y);
        drag.release();
        if (drag.playUntil([&] { return program()->getMappingForKey(uint8_t(key)) != nullptr; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << drag.getProgress();
    }
};

// The row is 15 pixels high: pointers near its top and near its bottom both
// give the key of the row under them, never the key below.
TEST_F(BrowserSmokeTest, APhraseRowDroppedAnywhereOnAKeysRowMapsThatKey)
{
    Display* xDisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(xDisplay, &eventBase, &errorBase, &major, &minor))
        GTEST_SKIP() << "the X server has no test extension";
    OVSoundbank* bank = addFixtureBank();
    ASSERT_NE(bank, nullptr);
    showFolder(bank, {"/Phrases"});
    KTList* columns = browser->getColumns();
    ASSERT_EQ(columns->getCount(), 3);
    KTTableView* phrases = static_cast<KTBrowserColumn*>(columns->getObjectAtIndex(2))->getTableView();
    ASSERT_NE(phrases, nullptr);

    const struct {
        int key;
        float dy;
    } drops[] = {{64, 7.5f}, {62, 2.0f}, {60, 11.0f}, {57, 13.0f}};
    for (const auto& drop : drops) {
        SCOPED_TRACE(testing::Message() << "key " << drop.key << ", " << drop.dy << " px into its row");
        ASSERT_TRUE(dragFirstPhraseOntoKey(phrases, drop.key, drop.dy));
        EXPECT_EQ(program()->getMappingForKey(uint8_t(drop.key - 1)), nullptr) << "the key below stays free";
        KTTableColumn* titles = table->getTableColumnAtIndex(1);
        EXPECT_EQ(textOf(KTCast<KTString>(controller->getValueForTableViewRow(table, OVProcessorController::getTableViewRowForKey(drop.key), titles))),
            textOf(program()->getMappingForKey(uint8_t(drop.key))->getTitle()));
        EXPECT_FALSE(textOf(program()->getMappingForKey(uint8_t(drop.key))->getTitle()).empty());
    }
}

} // namespace
