// The sound-file browser over a folder of small fixtures in a headless
// window: which rows get a play button, its size, and the play and stop
// requests of a press on it.
#include "KTSoundFileBrowserTestSupport.h"
#include "Views/KTViewTestSupport.h"

#include "Common/UserInterface/SoundFiles/KTSoundFileBrowser.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Browsers/KTBrowserFileSystemDataSource.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a browser over the fixtures into a headless window and observes its requests. The tests
// reach the first column's table, prepare a cell for a row by hand and feed it events. The
// appearance registry and the notification center are shared by the process, so TearDown has to
// undo what SetUp did to them.
class SoundFileBrowserTest : public PlatformTesting::TemporaryFolder {
protected:
    void SetUp() override
    {
        // The base goes first because the fixtures are written into root.
        TemporaryFolder::SetUp();
        writeSoundFileFixtures(root);
        _KTAppearanceResetRegistry();
        appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
        KTAppearance::setCurrentAppearance(appearance.get());
        window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(400, 240));
        window->orderFront();
        files->setDirectory(filePathOf(root));
        browser->setFrame(KTMakeRect(0, 0, 400, 220));
        browser->setBrowserDataSource(files.get());
        window->addView(browser.get());
        // Reloads once the directory, the data source and the window are in place, so the first
        // column lists the fixtures already on disk.
        browser->reload();
        observer->start();
    }
    void TearDown() override
    {
        observer->stop();
        window->close();
        // Window and browser go before the registry is reset, while the appearance member still
        // holds its object.
        window = KTRef<KTWindow>();
        browser = KTRef<KTSoundFileBrowser>();
        _KTAppearanceResetRegistry();
        TemporaryFolder::TearDown();
    }
    KTBrowserColumn* firstColumn() { return static_cast<KTBrowserColumn*>(browser->getColumns()->getObjectAtIndex(0)); }
    int rowOf(const std::string& name)
    {
        // Rows are found by comparing paths, so the tests don't depend on the sort order. The
        // result is -1 when no entry matches or there is no list.
        KTList* entries = firstColumn()->getSubitems();
        for (int row = 0; entries && row < entries->getCount(); ++row) {
            if (entries->getObjectAtIndex(row)->isEqualTo(filePathOf(path(name))))
                return row;
        }
        return -1;
    }
    // A copy of the prototype prepared for the row and placed over it, as
    // the column's table does before it hands the cell a press.
    KTRef<KTSoundFileBrowserDataField> trackingCellFor(const std::string& name)
    {
        const int row = rowOf(name);
        EXPECT_GE(row, 0) << name;
        KTTableView* table = firstColumn()->getTableView();
        KTRef<KTSoundFileBrowserDataField> cell = KTRef<KTSoundFileBrowserDataField>::adopt(KTNewObject<KTSoundFileBrowserDataField>());
        // This call gives the cell the row's path. Without it the cell would know nothing of the
        // file and isSoundfile would have nothing to judge.
        firstColumn()->tableViewWillDrawCell(table, row, table->getTableColumnAtIndex(0), cell.get());
        cell->setFrame(table->getRectForRowAndColumn(row, 0));
        table->addSubview(cell.get());
        return cell;
    }
    // Posts the moves and the release, then hands the cell the press.
    void press(KTSoundFileBrowserDataField* cell, _KTPoint at, std::vector<_KTPoint> moves, _KTPoint release)
    {
        using Kind = Platform::InputEvent::Kind;
        // The press tracks the mouse inside handleEvent and takes the drags and the release from
        // the queue, so they have to be there before it starts. The points are given in the cell's
        // coordinates, which only convert to the screen while the cell sits in the window's table.
        for (const _KTPoint& move : moves) {
            const _KTPoint p = cell->transformPointToScreen(move);
            loop.headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), p.x, p.y));
        }
        const _KTPoint up = cell->transformPointToScreen(release);
        loop.headless()->postInputEvent(mouseRecord(Kind::MouseUp, window.get(), up.x, up.y));
        cell->handleEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, cell->transformPointToScreen(at), 1, KTPrimaryMouseButton, 0));
    }

    // Members are destroyed in reverse order, so the references below are dropped while the loop
    // and the pool still exist.
    ScopedPool pool;
    HeadlessLoopScope loop;
    RecordingApplicationScope application;
    KTRef<KTAppearance> appearance;
    KTRef<KTWindow> window;
    KTRef<KTBrowserFileSystemDataSource> files = KTRef<KTBrowserFileSystemDataSource>::adopt(KTNewObject<KTBrowserFileSystemDataSource>());
    KTRef<KTSoundFileBrowser> browser = KTRef<KTSoundFileBrowser>::adopt(KTNewObject<KTSoundFileBrowser>());
    KTRef<TestPreviewObserver> observer = KTRef<TestPreviewObserver>::adopt(KTNewObject<TestPreviewObserver>());
};

TEST_F(SoundFileBrowserTest, OnlyRowsOfReadableSoundFilesGetAPlayButton)
{
    struct Case {
        const char* name;
        bool button;
    };
    // The name alone must not decide: four entries end in .wav and still get no button, one
    // because it is a folder and three because of their contents.
    const Case cases[] = {
        {"sound.wav", true},
        {"sound.aiff", true},
        {"notsound.wav", false},
        {"empty.wav", false},
        {"truncated.wav", false},
        {"folder.wav", false},
        {".hidden", false},
        {"nested", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KTSoundFileBrowserDataField::fileIsSoundfile(filePathOf(path(c.name))), c.button) << c.name;
        KTRef<KTSoundFileBrowserDataField> cell = trackingCellFor(c.name);
        EXPECT_EQ(cell->isSoundfile(), c.button) << c.name;
        // Compares pointers: the cell holds the very path object of the column's entry, not an
        // equal one.
        EXPECT_EQ(cell->getFilePath(), firstColumn()->getSubitems()->getObjectAtIndex(rowOf(c.name))) << c.name;
        cell->removeFromSuperview();
    }
    // Neither a null path nor a file that doesn't exist may count as sound.
    EXPECT_FALSE(KTSoundFileBrowserDataField::fileIsSoundfile(nullptr));
    EXPECT_FALSE(KTSoundFileBrowserDataField::fileIsSoundfile(filePathOf(path("vanished.wav"))));
}

TEST_F(SoundFileBrowserTest, TheButtonIsSizedByTheRowHeightAndSitsOnePointInFromTheRight)
{
    KTRef<KTSoundFileBrowserDataField> cell = KTRef<KTSoundFileBrowserDataField>::adopt(KTNewObject<KTSoundFileBrowserDataField>());
    struct Case {
        float height;
        _KTRect button;
        _KTRect playArea;
    };
    // The button is as high as the row up to 18 and 9 wider than high; the play area is one and a
    // half row heights wide, flush with the right edge. At height 24 the button stays 27 by 18 at
    // x 172, while the play area is 36 wide and starts at 164.
    const Case cases[] = {
        {12, KTMakeRect(200 - 1 - 21, 1, 21, 12), KTMakeRect(200 - 18, 0, 18, 12)},
        {18, KTMakeRect(200 - 1 - 27, 1, 27, 18), KTMakeRect(200 - 27, 0, 27, 18)},
        {24, KTMakeRect(200 - 1 - 27, 1, 27, 18), KTMakeRect(200 - 36, 0, 36, 24)},
    };
    for (const Case& c : cases) {
        cell->setFrame(KTMakeRect(0, 0, 200, c.height));
        const _KTRect button = cell->getPlayButtonRect();
        EXPECT_EQ(button.x, c.button.x) << c.height;
        EXPECT_EQ(button.y, c.button.y) << c.height;
        EXPECT_EQ(button.width, c.button.width) << c.height;
        EXPECT_EQ(button.height, c.button.height) << c.height;
        const _KTRect area = cell->getPlayArea();
        EXPECT_EQ(area.x, c.playArea.x) << c.height;
        EXPECT_EQ(area.width, c.playArea.width) << c.height;
        EXPECT_EQ(area.height, c.playArea.height) << c.height;
    }
    EXPECT_EQ(cell->getMargin(), 1);
}

TEST_F(SoundFileBrowserTest, APressOnThePlayButtonAsksForPlayThenStopOnceEachAfterTheCellIsGone)
{
    KTRef<KTSoundFileBrowserDataField> cell = trackingCellFor("sound.wav");
    const _KTRect bounds = cell->getBounds();
    // 8 points in from the right edge lies within both the button and the play area at the usual
    // row heights.
    const _KTPoint onButton = KTMakePoint(bounds.width - 8, bounds.height / 2);
    // The pointer leaves the button before the release.
    press(cell.get(), onButton, {KTMakePoint(20, bounds.height / 2), KTMakePoint(-50, 100)}, KTMakePoint(-50, 100));
    EXPECT_FALSE(cell->isPlayButtonPressed());
    // The table lets go of its working copy before the stop request is delivered.
    cell->removeFromSuperview();
    // Drops the test's own reference too, so the pending stop request has to get by without the
    // cell that caused it.
    cell = KTRef<KTSoundFileBrowserDataField>();
    // The stop request is queued, not sent at once, so it is delivered here. Comparing the whole
    // list also catches a second play or stop caused by the drags.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(observer->heard, (std::vector<std::string>{"play sound.wav", "stop"}));
}

TEST_F(SoundFileBrowserTest, APressOnTheLeftOfTheRowOrOnARowWithoutSoundAsksForNothing)
{
    for (const char* name : {"sound.wav", "notsound.wav", "folder.wav"}) {
        KTRef<KTSoundFileBrowserDataField> cell = trackingCellFor(name);
        const _KTRect bounds = cell->getBounds();
        // The sound row is pressed at x 10, left of its play area; the other two are pressed where
        // a button would be, so only the missing sound can keep them quiet.
        const float x = std::string(name) == "sound.wav" ? 10 : bounds.width - 8;
        press(cell.get(), KTMakePoint(x, bounds.height / 2), {}, KTMakePoint(x, bounds.height / 2));
        cell->removeFromSuperview();
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        EXPECT_TRUE(observer->heard.empty()) << name;
    }
}

TEST_F(SoundFileBrowserTest, TheFirstAnswerForAPathHoldsForTheProcess)
{
    // The answer is cached by path: the text gives false, and the real WAVE written over it
    // afterwards still gives false. A fixture therefore has to be complete before anything asks
    // about its path.
    const std::string later = path("later.wav");
    PlatformTesting::writeText(later, "not yet");
    EXPECT_FALSE(KTSoundFileBrowserDataField::fileIsSoundfile(filePathOf(later)));
    PlatformTesting::writeText(later, testWaveBytes(441));
    EXPECT_FALSE(KTSoundFileBrowserDataField::fileIsSoundfile(filePathOf(later)));
}

TEST_F(SoundFileBrowserTest, EveryColumnSharesOneTrackingPrototypeThatTakesTheRowsPath)
{
    KTControl* prototype = browser->getDataPrototype();
    ASSERT_NE(KTCast<KTSoundFileBrowserDataField>(prototype), nullptr);
    EXPECT_TRUE(browser->dataPrototypeTracksMouseDown());
    KTRef<KTSoundFileBrowser> other = KTRef<KTSoundFileBrowser>::adopt(KTNewObject<KTSoundFileBrowser>());
    // The same object, not an equal one: two browsers share the prototype, so whatever is set on
    // it shows in both.
    EXPECT_EQ(other->getDataPrototype(), prototype);
    KTTableView* table = firstColumn()->getTableView();
    EXPECT_TRUE(table->getTableColumnAtIndex(0)->dataPrototypeTracksMouseDown());
    // Prepares the shared prototype itself here, not a copy, so it keeps the path of "nested"
    // after this call.
    firstColumn()->tableViewWillDrawCell(table, rowOf("nested"), table->getTableColumnAtIndex(0), prototype);
    auto* field = static_cast<KTSoundFileBrowserDataField*>(prototype);
    EXPECT_TRUE(field->getFilePath()->isEqualTo(filePathOf(path("nested"))));
    EXPECT_FALSE(field->isLeaf()) << "a folder is a branch";
}

} // namespace
