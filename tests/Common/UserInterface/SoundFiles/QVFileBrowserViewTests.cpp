// The Tunebay entry field and browser in a headless window: the play
// button's place and its requests, the loading note, the folder arrow, when
// a press becomes a drag and what a drag of an entry puts on the
// pasteboard, and the frame count of row-height animations.
#include "QVFileBrowserTestSupport.h"

#include "Common/UserInterface/Documents/QVDefArrangementDocument.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace tunebaytest;

namespace {

// Records the drags instead of running them.
class RecordingDataField : public QVFileBrowserDataField {
public:
    // Returning at once lets press() come back without a release event, and the count tells
    // whether the field decided on a drag.
    void performDragWithEvent(KTEvent*) override { ++drags; }
    int drags = 0;
};

// Adds a plain window that holds single fields, so their geometry and mouse handling can be tested
// without building the browser. The observer listens for the whole test.
class TunebayViewTest : public TunebayTest {
protected:
    void SetUp() override
    {
        // The base class makes the application and the preferences first; the window is created on
        // top of them.
        TunebayTest::SetUp();
        window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
        window->initWithStyleMask(KTClosableWindowMask);
        window->setContentSize(KTMakeSize(400, 200));
        window->orderFront();
        observer->start();
    }
    void TearDown() override
    {
        observer->stop();
        window->close();
        // Assigning an empty reference drops the window now, before the base class releases the
        // application, and not later in the destructor.
        window = KTRef<KTWindow>();
        TunebayTest::TearDown();
    }
    template <class Field>
    KTRef<Field> fieldFor(const std::string& file, _KTRect frame = KTMakeRect(0, 0, 150, 20))
    {
        KTRef<Field> field = KTRef<Field>::adopt(new Field());
        field->initNewObject();
        field->setFrame(frame);
        // An empty name stands for a field without a file.
        field->setFilePath(file.empty() ? nullptr : filePathOf(file));
        // The field has to be in the window before press() is used, which converts the field's
        // points to screen points.
        window->addView(field.get());
        return field;
    }
    // Without a release the press ends with the moves (a drag takes the rest).
    void press(KTView* field, _KTPoint at, std::vector<_KTPoint> moves, std::optional<_KTPoint> release, int clicks = 1)
    {
        using Kind = Platform::InputEvent::Kind;
        // The moves and the release are posted before the press is delivered, because the field
        // follows the mouse inside handleEvent and takes them from the loop. Posted afterwards,
        // they would come too late for it.
        for (const _KTPoint& move : moves) {
            const _KTPoint p = field->transformPointToScreen(move);
            loop.headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), p.x, p.y));
        }
        if (release) {
            const _KTPoint up = field->transformPointToScreen(*release);
            loop.headless()->postInputEvent(mouseRecord(Kind::MouseUp, window.get(), up.x, up.y));
        }
        // The press goes straight to the field, without the window looking for the view under the
        // mouse, and carries the click count it is given.
        field->handleEvent(KTEvent::createMouseEventWith(KTMouseDownEvent, field->transformPointToScreen(at), clicks, KTPrimaryMouseButton, 0));
    }
    std::string pasted(const char* type)
    {
        auto* object = KTPasteboard::getDragPasteboard()->getObjectForType(KTString::createWithCString(type));
        if (auto* text = KTCast<KTString>(object))
            return text->getCString();
        return object ? posixOf(object) : "<none>";
    }

    KTRef<KTWindow> window;
    KTRef<TestPreviewObserver> observer = KTRef<TestPreviewObserver>::adopt(KTNewObject<TestPreviewObserver>());
};

TEST_F(TunebayViewTest, ThePlayButtonSitsInsideTheTopLeftCornerAndAsksForPlayThenStop)
{
    ASSERT_TRUE(writeWave(path("tree/a.wav")));
    // The height of 54 is a plain row of 20 plus the 34 that an overview adds.
    KTRef<QVFileBrowserDataField> field = fieldFor<QVFileBrowserDataField>(path("tree/a.wav"), KTMakeRect(0, 0, 150, 54));
    // The button's left edge at 4 is one pixel of border plus the margin of 3. It reaches to x 27
    // and y 17, which the presses in the other tests stay clear of.
    const _KTRect button = field->getButtonRect();
    EXPECT_EQ(button.x, 4);
    EXPECT_EQ(button.y, 1);
    EXPECT_EQ(button.width, 23);
    EXPECT_EQ(button.height, 16);
    EXPECT_EQ(field->getMargin(), 3);

    // The press starts on the button, but the mouse leaves it and is released at x 60. The stop
    // must follow all the same, and the move of 50 pixels must not turn into a drag.
    press(field.get(), KTMakePoint(10, 8), {KTMakePoint(60, 8)}, KTMakePoint(60, 8));
    // The requests wait in the notification queue, so the observer has heard nothing to compare
    // until they are fired.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(observer->heard, (std::vector<std::string>{"play a.wav", "stop"}));
    EXPECT_FALSE(field->isPlayButtonPressed());
}

// The preference decides what a double click does to a sound file: open its
// analysis in the definition editor, or open the file as a document (which
// before the end of the launch opens nothing).
TEST_F(TunebayViewTest, ADoubleClickOpensTheDefinitionEditorWhenThePreferenceSaysSo)
{
    ASSERT_TRUE(writeWave(path("tree/a.wav")));
    KTRef<QVFileBrowserDataField> field = fieldFor<QVFileBrowserDataField>(path("tree/a.wav"), KTMakeRect(0, 0, 150, 54));
    // Checked while the file is still a valid sound: the field must take it for one before its
    // contents are replaced.
    ASSERT_TRUE(field->isSoundfile());
    // Spoilt after the browser listed it: the definition editor says it cannot
    // open it, and so shows that the double click asked for it.
    { std::ofstream(path("tree/a.wav")) << "not a sound file any more"; }
    // The same field serves both values, so the preference has to take effect at the double click
    // and not when the field is made. Alerts are cleared on each pass to keep the two results
    // apart.
    for (bool definition : {false, true}) {
        loop.headless()->clearShownAlerts();
        preferences()->setObjectForKey(KTNumber::createWithBoolValue(definition), KTSTR("QVOpenDefineEditorOnDoubleClickInTunebay"));
        // At x 100 the press is well to the right of the play button. The click count of 2 makes
        // it a double click, and no release is posted.
        press(field.get(), KTMakePoint(100, 8), {}, std::nullopt, 2);
        std::vector<std::string> shown;
        // These alerts come from the headless loop's own record, not from ScriptedAlerts::shown.
        for (const auto& alert : loop.headless()->getShownAlerts())
            shown.push_back(alert.title + ": " + alert.text);
        EXPECT_EQ(shown, definition ? std::vector<std::string>{"Open: Cannot open Sound File"} : std::vector<std::string>{});
    }
}

TEST_F(TunebayViewTest, AnArrangementWhileLoadingShowsTheLoadingNote)
{
    // No such file is written: the path and its extension are enough for the title.
    KTRef<QVFileBrowserDataField> field = fieldFor<QVFileBrowserDataField>(path("tree/song.hva"));
    field->setObjectValue(KTSTR("song.hva"));
    EXPECT_EQ(testUtf8(field->getDrawnTitle()), "song.hva");
    field->setIsLoading(true);
    // The note is added only to the drawn title.
    EXPECT_EQ(testUtf8(field->getDrawnTitle()), "song.hva ... loading.");
}

TEST_F(TunebayViewTest, AFolderArrowFollowsAShortTitleButNotBeforeX125)
{
    std::filesystem::create_directories(path("tree/Drums"));
    KTRef<QVFileBrowserDataField> field = fieldFor<QVFileBrowserDataField>(path("tree/Drums"));
    // An entry that is not a leaf is a folder.
    field->setIsLeaf(false);
    field->setObjectValue(KTSTR("Drums"));
    // "Drums" ends well before 125, so the minimum decides. The long title below runs past the
    // field, and the arrow stops at 149, one pixel inside the width of 150.
    EXPECT_EQ(field->getFolderArrowX(), 125);
    field->setObjectValue(KTSTR("A folder whose title is far wider than the column it is shown in"));
    EXPECT_EQ(field->getFolderArrowX(), 149);
}

TEST_F(TunebayViewTest, OnlyAMoveOfMoreThanFourPixelsStartsADrag)
{
    ASSERT_TRUE(writeWave(path("tree/a.wav")));
    struct Case {
        float dx, dy;
        int drags;
    } cases[] = {{4, 0, 0}, {0, -4, 0}, {5, 0, 1}, {0, 5, 1}, {-5, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // A new field for each case starts the drag count at 0.
        KTRef<RecordingDataField> field = fieldFor<RecordingDataField>(path("tree/a.wav"));
        const _KTPoint start = KTMakePoint(80, 10);
        const _KTPoint moved = KTMakePoint(start.x + c.dx, start.y + c.dy);
        // Without a drag the field keeps following the mouse until the release, so those cases
        // post one. With a drag, performDragWithEvent ends the press.
        press(field.get(), start, {moved}, c.drags ? std::nullopt : std::optional<_KTPoint>(moved));
        EXPECT_EQ(field->drags, c.drags);
        field->removeFromSuperview();
        loop.headless()->advanceTime(0.5);
    }
}

TEST_F(TunebayViewTest, ADraggedEntryPutsItsRangeOnlyWhenItHasOne)
{
    ASSERT_TRUE(writeWave(path("tree/a.wav")));
    KTRef<QVFileBrowserDataField> field = fieldFor<QVFileBrowserDataField>(path("tree/a.wav"));
    field->writeDragPasteboard(KTPasteboard::getDragPasteboard());
    // A field without an overview writes an empty range at 0 and selection type 0, next to the
    // path.
    EXPECT_EQ(pasted("QVTimeRangePBoardType"), "0.000000,0.000000");
    EXPECT_EQ(pasted("QVSelectionTypePBoardType"), "0");
    EXPECT_EQ(pasted("KTPosixPathPboardType"), path("tree/a.wav"));

    KTRef<QVFileBrowserOverView> overview = KTRef<QVFileBrowserOverView>::adopt(KTNewObject<QVFileBrowserOverView>());
    field->setOverView(overview.get());
    // A start of -1 stands for no selection. Writing to the same pasteboard again must also remove
    // the range left by the first write, or the checks below would find the old text.
    overview->setSelectedTimeRangeAndPixelRange(KTMakeFloatRange(-1, 0), KTMakeFloatRange(-1, 0));
    field->writeDragPasteboard(KTPasteboard::getDragPasteboard());
    EXPECT_EQ(pasted("QVTimeRangePBoardType"), "<none>");
    EXPECT_EQ(pasted("QVSelectionTypePBoardType"), "<none>");
    EXPECT_EQ(pasted("KTPosixPathPboardType"), path("tree/a.wav"));

    // The first range is in seconds, as start and length, and is written with six decimals. The
    // pixel range does not appear in the text.
    overview->setSelectedTimeRangeAndPixelRange(KTMakeFloatRange(0.5f, 0.25f), KTMakeFloatRange(10, 5));
    field->writeDragPasteboard(KTPasteboard::getDragPasteboard());
    EXPECT_EQ(pasted("QVTimeRangePBoardType"), "0.500000,0.250000");
    // Detached while both objects are still alive, since the local references go away at the end
    // of the test.
    field->setOverView(nullptr);
}

TEST_F(TunebayViewTest, TheEmbeddedOverviewFillsTheFieldsBottomBand)
{
    ASSERT_TRUE(writeWave(path("tree/a.wav")));
    KTRef<QVFileBrowserDataField> field = fieldFor<QVFileBrowserDataField>(path("tree/a.wav"), KTMakeRect(0, 0, 200, 54));
    KTRef<QVFileBrowserOverView> overview = KTRef<QVFileBrowserOverView>::adopt(KTNewObject<QVFileBrowserOverView>());
    field->setOverView(overview.get());
    // Setting the same overview again must change nothing: it stays in the field with the same
    // frame.
    field->setOverView(overview.get());
    const _KTRect frame = overview->getFrame();
    // In a field of 200 by 54, one pixel of border on each side leaves a width of 198, and 54 - 1
    // - 32 puts the top at 21.
    EXPECT_EQ(frame.x, 1);
    EXPECT_EQ(frame.y, 21);
    EXPECT_EQ(frame.width, 198);
    EXPECT_EQ(frame.height, 32);
    EXPECT_EQ(overview->getSuperview(), field.get());
    EXPECT_EQ(posixOf(overview->getSoundFilePath()), path("tree/a.wav"));
    field->setOverView(nullptr);
    // The test's own reference keeps the overview alive here, so its missing superview can be
    // checked after the field lets go.
    EXPECT_EQ(overview->getSuperview(), nullptr);
}

// Needs no fixture, because the calculation is a static function of the two measured values.
TEST(TunebayAnimation, TheNextAnimationDrawsTheFramesThatFillAFifthOfASecond)
{
    struct Case {
        int frames;
        double seconds;
        int next;
    } cases[] = {{5, 0.05, 20}, {5, 1.0, 4}, {5, 0.0, 25}, {20, 0.1, 25}, {20, 0.2, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " in " + std::to_string(c.seconds));
        EXPECT_EQ(QVSoundFileBrowser::getFrameCountForMeasuredTime(c.frames, c.seconds), c.next);
    }
}

TEST_F(TunebayViewTest, TheLastColumnGetsTheVisibleWidthAndTheWindowsScroller)
{
    // writeWave also creates the Mix folder, and does so before the window first lists the tree.
    ASSERT_TRUE(writeWave(path("tree/Mix/a.wav")));
    makeWindowController();
    // Selecting a file inside a folder opens the columns down to it, so the last column is not the
    // root's.
    controller->selectFilePath(treePath("Mix/a.wav"));
    QVSoundFileBrowser* browser = controller->getBrowser();
    KTBrowserColumn* last = browser->_getLastColumn();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getWidth(), browser->getScrollView()->getClipView()->getFrame().width);
    // The pointers are compared: the column must use the controller's scroller itself, not one of
    // its own.
    EXPECT_EQ(last->getScrollView()->getVerticalScroller(), controller->getLastColumnScroller());
}

// The browser's tables press a copy of the entry field, made through an archive.
TEST_F(TunebayViewTest, TheEntryFieldCopiesThroughAnArchiveWithItsOverview)
{
    ASSERT_TRUE(writeWave(path("tree/a.wav")));
    KTRef<QVFileBrowserDataField> field = fieldFor<QVFileBrowserDataField>(path("tree/a.wav"), KTMakeRect(0, 0, 150, 54));
    KTRef<QVFileBrowserOverView> overview = KTRef<QVFileBrowserOverView>::adopt(KTNewObject<QVFileBrowserOverView>());
    field->setOverView(overview.get());
    field->setShowsOverview(true);
    // As the prototype, outside any window.
    field->removeFromSuperview();
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = nullptr;
    // KTCatchException returns null when nothing was thrown. The reason is read only if the
    // assertion fails, so a null failure is not dereferenced.
    KTException* failure = KTCatchException([&] { data = archiver->getDataForRootObject(field.get()); });
    ASSERT_EQ(failure, nullptr) << testUtf8(failure->getReason());
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    KTObject* copy = nullptr;
    failure = KTCatchException([&] { copy = unarchiver->getRootObjectForData(data); });
    ASSERT_EQ(failure, nullptr) << testUtf8(failure->getReason());
    // Unarchiving can also give null without throwing, in which case the unarchiver's own reason
    // explains it.
    ASSERT_NE(copy, nullptr) << testUtf8(unarchiver->getReasonString());
    auto* copied = KTCast<QVFileBrowserDataField>(copy);
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied->getOverView(), nullptr);
    // The copied overview must sit inside the copied field; a link back to the original field
    // would draw it in the wrong place.
    EXPECT_EQ(copied->getOverView()->getSuperview(), copied);
    field->setOverView(nullptr);
}

} // namespace
