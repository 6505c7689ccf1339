// The sound-file overview over files libsndfile wrote: its settings and
// archive, picture keys, sizes and the shared cache's limits, pixels of the
// rendered pictures in each display mode, the selection by scripted mouse
// events, and the queue of picture requests on the virtual clock.
#include "QVSoundFileOverViewTestSupport.h"

#include "Views/KTViewTestSupport.h"

#include "Common/UserInterface/SoundFiles/QVSoundFileOverView.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/KTRecordingCoder.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Graphics/KTColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

//==============================================================================
// Helpers

// Records what a view hands to its drag hook.
class TestDraggingOverView : public QVSoundFileOverView {
    KT_DECLARE_CLASS(TestDraggingOverView)
public:
    // Replaces the base class's hand-over, so a test counts the request and no real drag and drop
    // is started.
    void performDragWithEvent(KTEvent*) override { ++dragCount; }
    int dragCount = 0;
};
KT_IMPLEMENT_CLASS(TestDraggingOverView, QVSoundFileOverView)

// Counts live views, to see when the queue lets go of one.
class TestCountedOverView : public QVSoundFileOverView {
    KT_DECLARE_CLASS(TestCountedOverView)
public:
    TestCountedOverView() { ++live(); }
    ~TestCountedOverView() override { --live(); }
    // The counter is a function-local static shared by the constructor and the destructor. Tests
    // compare it with a value taken beforehand instead of with zero, so a view still alive from
    // elsewhere does not upset them.
    static int& live()
    {
        static int count = 0;
        return count;
    }
};
KT_IMPLEMENT_CLASS(TestCountedOverView, QVSoundFileOverView)

// The overview notifications in arrival order, with what they carried.
class TestOverviewListener : public KTObject {
    KT_DECLARE_CLASS(TestOverviewListener)
public:
    struct Heard {
        std::string name;
        // A plain pointer that keeps nothing alive. Compare it by address and do not call through
        // it, since the view may be gone by the time a test looks; the lifetime test depends on
        // the listener not holding its senders.
        KTObject* sender;
        // Retained, so the dictionary can still be read after the notification itself has been
        // released.
        KTRef<KTDictionary> userInfo;
    };
    void handleNotification(KTNotification* notification) override
    {
        heard.push_back(Heard{notification->getName()->getCString(), notification->getSender(),
            KTRef<KTDictionary>::retain(notification->getUserInfo())});
    }
    // Registers once per name with no particular sender, so one listener hears the views a test
    // creates later. It must be paired with stop() before the listener is released.
    void start()
    {
        for (const char* name : names())
            KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTString::createWithCString(name), nullptr);
    }
    void stop() { KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr); }
    std::vector<std::string> namesHeard() const
    {
        std::vector<std::string> result;
        for (const Heard& h : heard)
            result.push_back(h.name);
        return result;
    }
    // Adds the comparison's result as 0 or 1, so a name that was never heard counts as 0.
    int count(const std::string& name) const
    {
        int n = 0;
        for (const Heard& h : heard)
            n += h.name == name;
        return n;
    }
    // The notifications start() subscribes to. A test that counts another name gets 0 whatever the
    // view posts, so a new notification has to be added here first.
    static std::vector<const char*> names()
    {
        return {"KTSoundFileOverviewDidClickNotification", "QVSoundFileOverViewIsSelectingNotification",
            "QVSoundFileOverViewDidSelectNotification", "KTSoundFileBrowserRequestsPlayNotification",
            "QVSoundFileOverViewDidLoadImageNotification"};
    }
    std::vector<Heard> heard;
};
KT_IMPLEMENT_CLASS(TestOverviewListener, KTObject)

namespace {

constexpr int kRate = 44100;
const char* const kDidLoad = "QVSoundFileOverViewDidLoadImageNotification";

// Turns a missing string into an empty one, so a failed lookup shows up as a text mismatch instead
// of a crash.
std::string textOf(KTString* string) { return string ? string->getCString() : ""; }

// A square wave of peak 0.5 (period 100 samples).
float squareWave(int64_t i) { return (i / 50) % 2 == 0 ? 0.5f : -0.5f; }

// The queue, the pictures and the file formats are cached per class, not per view, so they would
// survive from one test to the next. The fixture empties them on both sides of each test and gives
// each test its own folder and listener.
class OverviewTest : public ViewTest {
protected:
    // The caches are emptied before the listener starts, so it begins with no request of an
    // earlier test waiting.
    void SetUp() override
    {
        clearClassCaches();
        listener = KTRef<TestOverviewListener>::adopt(KTNewObject<TestOverviewListener>());
        listener->start();
    }
    void TearDown() override
    {
        // Stops listening first, so that nothing the clearing below might post reaches a listener
        // about to be released.
        listener->stop();
        clearClassCaches();
    }
    static void clearClassCaches()
    {
        // The queue goes first: it keeps a view alive and would otherwise put pictures into the
        // cache that is emptied next.
        QVSoundFileOverView::clearAsyncImageFileCache();
        QVSoundFileOverView::clearImageCache();
        QVSoundFileOverView::clearFormatCaches();
    }

    // A mono file of the length, written by libsndfile; answers its path.
    KTFilePath* writeFile(const std::string& name, double seconds, const std::function<float(int64_t)>& sampleAt = squareWave)
    {
        const std::string path = folder.file(name);
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this method
        // has to answer a path. The frame count is cut to a whole number: 0.1 s gives 4410 frames.
        EXPECT_TRUE(writeOverviewFixture(path, kRate, int64_t(seconds * kRate), sampleAt)) << path;
        return overviewPathOf(path);
    }
    template <class View = QVSoundFileOverView>
    KTRef<View> makeOverview(KTFilePath* path, QVSoundFileOverViewDisplayMode mode = QVSoundFileOverViewDisplayModeWaveform)
    {
        // Answers a view that belongs to no window; the returned reference is its owner. A null
        // path is accepted. Calling this while requests wait in the queue is unwise, because
        // setDisplayMode() below cancels them.
        KTRef<View> view = KTRef<View>::adopt(KTNewObject<View>());
        // At the default 50 px/s the 300 px show 6 s. The height of 34 is the one the tests pass
        // when they ask for a picture, so a drawn view and a direct request share a cache key.
        view->setFrame(KTMakeRect(0, 0, 300, 34));
        view->setSoundFilePath(path);
        view->setDisplayMode(mode);
        // A new view loads asynchronously. Switched off here, a picture is rendered within the
        // call or the draw that needs it, and the queue tests ask for queueing explicitly.
        view->setAsyncLoadingEnabled(false);
        return view;
    }
    // A view in a window of its own, for drawing and mouse tests.
    template <class View = QVSoundFileOverView>
    View* addOverview(KTFilePath* path, QVSoundFileOverViewDisplayMode mode = QVSoundFileOverViewDisplayModeWaveform)
    {
        // The window is made on first use and shared by later views of the same test.
        if (!window) {
            window = makeWindow();
            window->setContentSize(KTMakeSize(400, 100));
        }
        KTRef<View> view = makeOverview<View>(path, mode);
        window->addView(view.get());
        // The plain pointer stays valid because the window holds the view once it has been added;
        // the local reference ends here.
        return view.get();
    }
    // Builds an input record from a point in the view's own coordinates. The view must already be
    // in the window, since the point is converted to screen coordinates through it.
    Platform::InputEvent mouse(QVSoundFileOverView* view, Platform::InputEvent::Kind kind, float x, float y = 10,
        int clicks = 1, unsigned modifiers = 0)
    {
        const _KTPoint screen = view->transformPointToScreen(KTMakePoint(x, y));
        Platform::InputEvent record = mouseRecord(kind, window.get(), screen.x, screen.y, Platform::PrimaryButton, modifiers);
        // The click count matters for a press alone, so the argument is ignored for moves and
        // releases.
        if (kind == Platform::InputEvent::MouseDown)
            record.clickCount = clicks;
        return record;
    }
    // A press at x, moves through the points and the release at the last.
    void drag(QVSoundFileOverView* view, float from, std::vector<float> through, unsigned modifiers = 0)
    {
        // The moves and the release are posted before the press is delivered, because the view
        // follows the mouse while it handles the press and takes these events from the queue. The
        // list must not be empty: the release is placed at its last element.
        for (float x : through)
            headless()->postInputEvent(mouse(view, Platform::InputEvent::MouseDragged, x, 10, 0, modifiers));
        headless()->postInputEvent(mouse(view, Platform::InputEvent::MouseUp, through.back(), 10, 0, modifiers));
        // Delivered directly and last. When this returns, the view has finished with the drag and
        // the test can read the selection.
        headless()->deliverInputEvent(mouse(view, Platform::InputEvent::MouseDown, from, 10, 1, modifiers));
    }
    uint32_t windowPixel(int x, int y) { return headless()->getWindowPixel(window->getPrivate(), x, y); }

    // Members are destroyed in reverse order, so the window and its views go before the folder
    // with their sound files is removed.
    OverviewFixtureFolder folder;
    KTRef<TestOverviewListener> listener;
    // Null until addOverview() is called; tests that need no drawing or mouse never open a window.
    KTRef<KTWindow> window;
};

// Ranges hold floats worked out from pixels and seconds, such as 40 / 50 = 0.8, so they are
// compared within a tolerance and not exactly.
void expectRange(KTFloatRange actual, float location, float length, const std::string& label, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.location, location, tolerance) << label;
    EXPECT_NEAR(actual.length, length, tolerance) << label;
}

void expectColor(KTColor* color, float red, float green, float blue, const std::string& label)
{
    // The ASSERT leaves this helper and not the calling test; it keeps the lines below from
    // reading a null colour.
    ASSERT_NE(color, nullptr) << label;
    EXPECT_NEAR(color->getRedValue(), red, 1e-4) << label;
    EXPECT_NEAR(color->getGreenValue(), green, 1e-4) << label;
    EXPECT_NEAR(color->getBlueValue(), blue, 1e-4) << label;
}

bool isTransparent(const OverviewPixel& p) { return p.alpha == 0; }

// Asks for full opacity as well as the colour, so a half-covered pixel does not pass. The
// tolerance takes up rounding: 0.3 × 255 = 76.5 may come out as 76 or 77.
bool isNear(const OverviewPixel& p, int red, int green, int blue, int tolerance = 2)
{
    return p.alpha == 255 && std::abs(p.red - red) <= tolerance && std::abs(p.green - green) <= tolerance
        && std::abs(p.blue - blue) <= tolerance;
}

} // namespace

//==============================================================================
// Settings and archive

TEST_F(OverviewTest, ANewViewHasThePartsDefaults)
{
    KTRef<QVSoundFileOverView> view = KTRef<QVSoundFileOverView>::adopt(KTNewObject<QVSoundFileOverView>());
    EXPECT_EQ(view->getDisplayMode(), QVSoundFileOverViewDisplayModeScoreOnWaveform);
    EXPECT_EQ(view->getPixelsPerSecond(), 50);
    EXPECT_EQ(view->getMaxImageCacheWidth(), 1024);
    EXPECT_EQ(view->getPixelsPerThird(), 3);
    // -1 stands for no cursor; 0 would be a cursor at the left edge.
    EXPECT_EQ(view->getPlayCursorLocation(), -1);
    EXPECT_TRUE(view->isAsyncLoadingEnabled());
    EXPECT_FALSE(view->drawsBackground());
    EXPECT_TRUE(view->drawsForeground());
    expectRange(view->getSelectedTimeRange(), 0, 0, "time");
    expectRange(view->getSelectedPixelRange(), 0, 0, "pixels");
    expectColor(view->getSelectionBackgroundColor(), 0.5f, 0.5f, 1, "selection background");
    expectColor(view->getCursorColor(), 0, 0, 0.5f, "cursor");
    expectColor(view->getWaveformOverViewColor(), 0.3f, 0.3f, 0.3f, "waveform");
    expectColor(view->getWaveformSplitFrontColor(), 0, 0, 0, "split front");
    expectColor(view->getWaveformSplitBackColor(), 1, 1, 1, "split back");
    expectColor(view->getStaffColor(), 0.6f, 0.6f, 0.6f, "staff");
    expectColor(view->getBarlineColor(), 0.4f, 0.4f, 0.4f, "bar line");
    EXPECT_NE(view->getBackgroundColor(), nullptr);
    EXPECT_NE(view->getForegroundColor(), nullptr);
    EXPECT_NE(view->getSelectionForegroundColor(), nullptr);
    // Without a path there is nothing to read, so the duration is 0 while the sample rate falls
    // back to 44100. An unreadable file gives the same pair.
    EXPECT_EQ(view->getSoundFileDuration(), 0) << "no path";
    EXPECT_EQ(view->getSoundFileSampleRate(), 44100);

}

TEST_F(OverviewTest, AnArchivedViewComesBackWithItsFieldsInOrderWithoutPathOrAsyncLoading)
{
    KTRef<QVSoundFileOverView> view = makeOverview(writeFile("a.wav", 1));
    view->setDisplayMode(QVSoundFileOverViewDisplayModeSplitWaveform);
    view->setPixelsPerSecond(80);
    // The two ranges agree at the 80 px/s set above: 0.25 s is 20 px and 0.5 s is 40 px.
    view->setSelectedTimeRangeAndPixelRange(KTMakeFloatRange(0.25f, 0.5f), KTMakeFloatRange(20, 40));
    view->setPixelsPerThird(2);
    view->setDrawsBackground(true);
    view->setDrawsForeground(false);
    view->setStaffColor(KTColor::createWithRGBValues(0.1f, 0.2f, 0.3f));
    // A missing colour must come back as missing and not as the default, which is checked after
    // decoding.
    view->setBarlineColor(nullptr);

    KTRef<KTRecordingCoder> recording = KTRef<KTRecordingCoder>::adopt(static_cast<KTRecordingCoder*>((new KTRecordingCoder)->_initNewObject()));
    view->encodeWithCoder(recording.get());
    std::vector<std::string> calls = recording->calls();
    ASSERT_GE(calls.size(), 20u);
    // The base class writes its fields first, so the view's own are the last 20 calls: 1 + 6 + 10
    // + 3. A field added to the archive changes this number and the list below.
    const std::vector<std::string> ownFields(calls.end() - 20, calls.end());
    // Compares the kinds of the calls in order, not their values. Two floats that changed places
    // would pass here; the decoded values further down are what tells them apart.
    std::vector<std::string> expected = {"encodeInt"};
    expected.insert(expected.end(), 6, "encodeFloat");
    expected.insert(expected.end(), 10, "encodeObject");
    expected.insert(expected.end(), {"encodeInt", "encodeBool", "encodeBool"});
    EXPECT_EQ(ownFields, expected);

    // The second half is a round trip through the real archiver, which checks that reading follows
    // the order of writing.
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(view.get());
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    auto* decoded = KTCast<QVSoundFileOverView>(unarchiver->getRootObjectForData(data));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->getDisplayMode(), QVSoundFileOverViewDisplayModeSplitWaveform);
    EXPECT_EQ(decoded->getPixelsPerSecond(), 80);
    expectRange(decoded->getSelectedTimeRange(), 0.25f, 0.5f, "time");
    expectRange(decoded->getSelectedPixelRange(), 20, 40, "pixels");
    // Never set on the archived view, so the value for no cursor has to survive the trip.
    EXPECT_EQ(decoded->getPlayCursorLocation(), -1);
    EXPECT_EQ(decoded->getPixelsPerThird(), 2);
    EXPECT_TRUE(decoded->drawsBackground());
    EXPECT_FALSE(decoded->drawsForeground());
    expectColor(decoded->getStaffColor(), 0.1f, 0.2f, 0.3f, "staff");
    EXPECT_EQ(decoded->getBarlineColor(), nullptr);
    // Left untouched before archiving: a default colour is written and read like one that was set.
    expectColor(decoded->getCursorColor(), 0, 0, 0.5f, "cursor");
    EXPECT_EQ(decoded->getSoundFilePath(), nullptr) << "the path is not archived";
    EXPECT_FALSE(decoded->isAsyncLoadingEnabled());
}

TEST_F(OverviewTest, BadValuesRaiseAndOptionalColoursTakeNone)
{
    KTRef<QVSoundFileOverView> view = makeOverview(nullptr);
    // NaN is in the list because it compares false with everything: a check that only refuses
    // values of 0 or less would let it through, and infinity as well.
    for (float scale : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        KTException* raised = KTCatchException([&] { view->setPixelsPerSecond(scale); });
        ASSERT_NE(raised, nullptr) << scale;
        EXPECT_EQ(textOf(raised->getName()), "KTAssertionException");
    }
    EXPECT_EQ(view->getPixelsPerSecond(), 50) << "refused values change nothing";

    // These five colours are required, so null raises. The lambdas capture the view by reference
    // and run while it is in scope.
    const std::vector<std::function<void()>> asserting = {[&] { view->setBackgroundColor(nullptr); },
        [&] { view->setForegroundColor(nullptr); }, [&] { view->setSelectionBackgroundColor(nullptr); },
        [&] { view->setSelectionForegroundColor(nullptr); }, [&] { view->setCursorColor(nullptr); }};
    for (const auto& call : asserting) {
        KTException* raised = KTCatchException(call);
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(textOf(raised->getName()), "KTAssertionException");
        const std::string reason = textOf(raised->getReason());
        // The ending \": color.\" has 8 characters. Asking for more than 8 makes sure that
        // something stands before it and keeps the subtraction from wrapping around.
        EXPECT_TRUE(reason.size() > 8 && reason.substr(reason.size() - 8) == ": color.") << reason;
    }
    // The three waveform colours may be null. A picture key then spells the missing colour as 1.0
    // three times, as the key test shows.
    view->setWaveformOverViewColor(nullptr);
    view->setWaveformSplitFrontColor(nullptr);
    view->setWaveformSplitBackColor(nullptr);
    EXPECT_EQ(view->getWaveformOverViewColor(), nullptr);
}

//==============================================================================
// Keys, sizes and the cache

TEST_F(OverviewTest, PictureKeysNameThePathSizeScaleModeAndColour)
{
    KTFilePath* path = overviewPathOf("/tmp/some folder/take 1.wav");
    // A key is the path, height, scale, mode number and three colour parts joined by hyphens, with
    // floats to six decimals. Whatever changes the picture has to appear in it, or two different
    // pictures would share one cache entry. The file need not exist, as the key is made from its
    // path alone.
    struct Case {
        KTFilePath* path;
        QVSoundFileOverViewDisplayMode mode;
        KTColor* color;
        std::string expected;
    } cases[] = {
        {path, QVSoundFileOverViewDisplayModeWaveform, KTColor::createWithRGBValues(0.3f, 0.3f, 0.3f),
            "/tmp/some folder/take 1.wav-40.000000-50.000000-0-0.300000-0.300000-0.300000"},
        {nullptr, QVSoundFileOverViewDisplayModeWaveform, KTColor::createWithRGBValues(0.3f, 0.3f, 0.3f),
            "NOFILE-40.000000-50.000000-0-0.300000-0.300000-0.300000"},
        {path, QVSoundFileOverViewDisplayModeSplitWaveform, nullptr,
            "/tmp/some folder/take 1.wav-40.000000-50.000000-3-1.000000-1.000000-1.000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(QVSoundFileOverView::getKeyForSoundFileImage(c.path, 40, 50, c.mode, c.color)), c.expected);
}

TEST_F(OverviewTest, PictureWidthFollowsDurationScaleNotesAndTheMaximum)
{
    KTFilePath* plain = writeFile("plain.wav", 10);
    KTFilePath* analysed = writeFile("analysed.wav", 10);
    // The third argument is a time offset of 2 s, which the picture leaves out at the left.
    cacheOverviewNotes(analysed, {{60, 0, 1, 0, 1, 2.1, 0.8}}, 2.0);
    // Width is duration × scale: 10 s × 50 = 500. With notes the offset is taken off and 20 px are
    // added: (10 - 2) × 50 + 20 = 420. At 1000 px/s the 10000 px are cut to the maximum of 1024,
    // and only that picture counts as limited.
    struct Case {
        KTFilePath* path;
        QVSoundFileOverViewDisplayMode mode;
        float scale;
        float width;
        bool limited;
    } cases[] = {
        {plain, QVSoundFileOverViewDisplayModeWaveform, 50, 500, false},
        {plain, QVSoundFileOverViewDisplayModeSplitWaveform, 50, 500, false}, // no notes: mode 0
        {analysed, QVSoundFileOverViewDisplayModeSplitWaveform, 50, 420, false},
        {plain, QVSoundFileOverViewDisplayModeWaveform, 1000, 1024, true},
    };
    for (const Case& c : cases) {
        KTRef<QVSoundFileOverView> view = makeOverview(c.path, c.mode);
        // The count belongs to the class and grows from case to case, so the difference is what
        // tells whether this picture was cut.
        const int limitedBefore = QVSoundFileOverView::_getWidthLimitedImageCount();
        KTImage* image = view->getCachedSoundFileImage(34, c.scale);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getSize().width, c.width) << textOf(c.path->getPosixPath()) << " at " << c.scale;
        EXPECT_EQ(image->getSize().height, 34);
        EXPECT_EQ(QVSoundFileOverView::_getWidthLimitedImageCount() - limitedBefore, c.limited ? 1 : 0);
        EXPECT_TRUE(view->hasCachedSoundFileImage(34, c.scale));
    }
    KTRef<QVSoundFileOverView> view = makeOverview(plain);
    // The frame starts at 300 px; fitting takes the picture's 10 s × 50 px/s = 500 as its width
    // and leaves the height alone.
    view->sizeToFit();
    EXPECT_EQ(view->getFrame().width, 500);
    EXPECT_EQ(view->getFrame().height, 34);
}

TEST_F(OverviewTest, TheHundredAndFirstPictureEvictsTheLeastRecentlyUsedEverywhere)
{
    // Every picture is cut to the maximum width, so each is on both lists.
    KTRef<QVSoundFileOverView> view = makeOverview(writeFile("long.wav", 1));
    // One second at 2000 px/s would be 2000 px wide, above the maximum of 1024, so each picture is
    // cut.
    const float scale = 2000;
    // Heights 10 to 109 make 100 pictures with different keys, which fills the cache exactly to
    // its limit.
    for (int height = 10; height < 110; ++height)
        ASSERT_NE(view->getCachedSoundFileImage(float(height), scale), nullptr);
    EXPECT_EQ(QVSoundFileOverView::_getCachedImageCount(), 100);
    EXPECT_EQ(QVSoundFileOverView::_getWidthLimitedImageCount(), 100);

    // Captures from here on, so what the filling may have logged does not count against the
    // eviction.
    LogCapture log;
    // A hit has to move the picture on both lists. If one list kept the old order, the next
    // eviction would pick different pictures from the two.
    view->getCachedSoundFileImage(10, scale); // the oldest becomes the most recent
    view->getCachedSoundFileImage(110, scale);
    EXPECT_EQ(log.lines(), std::vector<std::string>{}) << "eviction finds the picture on both lists";
    EXPECT_EQ(QVSoundFileOverView::_getCachedImageCount(), 100);
    EXPECT_EQ(QVSoundFileOverView::_getWidthLimitedImageCount(), 100);
    EXPECT_TRUE(view->hasCachedSoundFileImage(10, scale));
    // Height 11 is now the oldest, since 10 was just used, and makes room for 110.
    EXPECT_FALSE(view->hasCachedSoundFileImage(11, scale)) << "the least recently used one left";
    EXPECT_TRUE(view->hasCachedSoundFileImage(110, scale));
}

TEST_F(OverviewTest, RaisingTheMaximumDropsOnlyPicturesCutToTheOldOne)
{
    KTRef<QVSoundFileOverView> view = makeOverview(writeFile("one.wav", 1));
    // One picture that the maximum cut, 2000 px to 1024, and one that fits in full at 500 px.
    ASSERT_EQ(view->getCachedSoundFileImage(34, 2000)->getSize().width, 1024);
    ASSERT_EQ(view->getCachedSoundFileImage(34, 500)->getSize().width, 500);

    // A picture wider than the new maximum is still a correct picture, so there is no reason to
    // render it again.
    view->setMaxImageCacheWidth(800); // lowering drops nothing
    EXPECT_EQ(QVSoundFileOverView::_getCachedImageCount(), 2);
    // The cut picture would now be wider, so its cached copy is out of date. The 500 px one would
    // come out the same and stays.
    view->setMaxImageCacheWidth(1500);
    EXPECT_FALSE(view->hasCachedSoundFileImage(34, 2000));
    EXPECT_TRUE(view->hasCachedSoundFileImage(34, 500));
    EXPECT_EQ(QVSoundFileOverView::_getWidthLimitedImageCount(), 0);
    EXPECT_EQ(view->getCachedSoundFileImage(34, 2000)->getSize().width, 1500) << "rendered again at the new maximum";

    QVSoundFileOverView::clearImageCache();
    EXPECT_EQ(QVSoundFileOverView::_getCachedImageCount(), 0);
    EXPECT_EQ(QVSoundFileOverView::_getWidthLimitedImageCount(), 0);
}

//==============================================================================
// Pixels of the pictures

TEST_F(OverviewTest, TheWaveformFillsEachColumnByItsPositivePeakAndNothingElse)
{
    // A square wave of peak 0.5, negative only from 1 s to 2 s.
    KTRef<QVSoundFileOverView> view = makeOverview(writeFile("square.wav", 3, [](int64_t i) {
        // The second from 1 s to 2 s is a constant -0.5. Its columns have no positive sample,
        // which shows that the peak is not taken from absolute values.
        return i >= kRate && i < 2 * kRate ? -0.5f : squareWave(i);
    }));
    KTImage* image = view->getCachedSoundFileImage(34, 50);
    ASSERT_NE(image, nullptr);
    // 3 s × 50 px/s = 150 columns of 882 samples each. The square wave repeats after 100 samples,
    // so a column outside the negative second always meets its positive half.
    ASSERT_EQ(image->getSize().width, 150);
    // half = 17, h = trunc(17 × 0.5) = 8: rows 9 to 24.
    for (int x = 0; x < 150; ++x) {
        // At 50 px/s the second from 1 s to 2 s is columns 50 to 99.
        const bool negativeOnly = x >= 50 && x < 100;
        for (int y = 0; y < 34; ++y) {
            const OverviewPixel p = pixelOf(image, x, y);
            const bool inLine = !negativeOnly && y >= 9 && y < 25;
            // 77 is the default waveform grey, 0.3 × 255. Pixels outside the line must be fully
            // transparent, since the picture is laid over the view's background.
            if (inLine)
                ASSERT_TRUE(isNear(p, 77, 77, 77)) << x << ", " << y << ": " << p.red << " a " << p.alpha;
            else
                ASSERT_TRUE(isTransparent(p)) << x << ", " << y << ": alpha " << p.alpha;
        }
    }
}

TEST_F(OverviewTest, NineSamplesPerColumnOrFewerDrawNoWaveform)
{
    KTFilePath* path = writeFile("fine.wav", 1);
    cacheOverviewNotes(path, {{60, 0, 1, 0, 1, 0, 0.5}, {64, 1, 1, 1, 1, 0.5, 0.5}});
    // With too few samples per column the waveform is left out. The split mode still draws staff
    // and bar lines, while score on waveform comes out as empty as the plain waveform here.
    struct Case {
        QVSoundFileOverViewDisplayMode mode;
        bool staff;
    } cases[] = {{QVSoundFileOverViewDisplayModeWaveform, false}, {QVSoundFileOverViewDisplayModeSplitWaveform, true},
        {QVSoundFileOverViewDisplayModeScoreOnWaveform, false}};
    for (const Case& c : cases) {
        KTRef<QVSoundFileOverView> view = makeOverview(path, c.mode);
        // 44100 / 5000 = 8.82 samples per column. The picture would be 5000 px wide and is cut to
        // 1024.
        KTImage* image = view->getCachedSoundFileImage(34, 5000);
        ASSERT_NE(image, nullptr);
        int inked = 0;
        for (int x = 0; x < int(image->getSize().width); ++x)
            for (int y = 0; y < 34; ++y) {
                const OverviewPixel p = pixelOf(image, x, y);
                if (isTransparent(p))
                    continue;
                ++inked;
                // The staff has five lines three rows apart, from row 11 to row 23. Between them
                // only a bar line in its grey, 0.4 × 255 = 102, is accepted.
                const bool staffRow = y == 11 || y == 14 || y == 17 || y == 20 || y == 23;
                ASSERT_TRUE(c.staff && (staffRow || (y >= 11 && y < 23 && isNear(p, 102, 102, 102))))
                    << "mode " << c.mode << " at " << x << ", " << y;
            }
        // Also fails when the split mode draws nothing at all, which the pixel checks above would
        // let pass.
        EXPECT_EQ(inked > 0, c.staff) << "mode " << c.mode;
    }
}

TEST_F(OverviewTest, SplitWaveformFollowsTheNotesOnTheStaff)
{
    // Peak 0.4356: a = (17 × 0.5 × P)^0.7 ≈ 2.5, so b = 2 and the edge is blended.
    const float peak = 0.4356f;
    // A constant signal gives each column the same peak, so the thickness of the line depends on
    // the formula alone.
    KTFilePath* path = writeFile("melody.wav", 3, [peak](int64_t) { return peak; });
    // At 120 quarters a minute a 4/4 bar is 2 s: bar lines at x = 0 and 100.
    cacheOverviewNotes(path, {{60, 0, 1, 0, 0.5, 0.2, 0.8}, {67, 1, 1, 0.5, 0.5, 1.0, 0.8}}, 0, 120);
    KTRef<QVSoundFileOverView> view = makeOverview(path, QVSoundFileOverViewDisplayModeSplitWaveform);
    // Pure red and pure blue let a blended edge be read from its channels: the red part comes from
    // the front colour and the blue part from the back colour.
    view->setWaveformSplitFrontColor(KTColor::createWithRGBValues(1, 0, 0));
    view->setWaveformSplitBackColor(KTColor::createWithRGBValues(0, 0, 1));
    ASSERT_TRUE(view->displaysNotes());
    // The type is 1 when notes are shown and 0 for a plain waveform.
    EXPECT_EQ(view->getSelectionType(), 1);
    KTImage* image = view->getCachedSoundFileImage(34, 50);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getSize().width, 170) << "3 s at 50 px/s and the notes' 20";

    // Staff: five rows in the staff colour where nothing else is drawn.
    for (int y = 0; y < 34; ++y) {
        const bool staffRow = y == 11 || y == 14 || y == 17 || y == 20 || y == 23;
        // Column 150 is 3 s: past the last note, whose source ends at 1.8 s or x = 90, and away
        // from the bar lines, so the staff stands alone. Its grey is 0.6 × 255 = 153.
        const OverviewPixel p = pixelOf(image, 150, y);
        EXPECT_TRUE(staffRow ? isNear(p, 153, 153, 153) : isTransparent(p)) << "row " << y;
    }
    // Row 19 lies between the staff lines at 17 and 20, so the colour found there can only be the
    // bar line's.
    EXPECT_TRUE(isNear(pixelOf(image, 100, 19), 102, 102, 102)) << "bar line at 2 s, outside the notes' window";
    // x = 5 is 0.1 s and the first note's source starts at 0.2 s, x = 10. Row 27 is below the
    // staff, so a stray mark would show.
    EXPECT_TRUE(isTransparent(pixelOf(image, 5, 27))) << "before the first note's source start";

    // Reference pitch 48, a semitone 0.875 px, y3 = 26: centres 15 (note 60) and 9 (note 67).
    const double a = std::pow(17 * 0.5 * double(peak), 0.7);
    // The whole part of a gives the solid rows on each side of the centre, and the fraction f sets
    // how strongly the row beyond them is coloured.
    const double f = a - std::trunc(a);
    // Stops the test if the peak no longer gives two solid rows, as the rows checked below are
    // built on that.
    ASSERT_EQ(int(std::trunc(a)), 2);
    // With f ≈ 0.5 the back colour has a share of 0.5³ = 0.125, so the edge is about 223 red and
    // 32 blue.
    const double blend = std::pow(1 - f, 3);
    const int edgeRed = int(std::lround(255 * (1 - blend)));
    const int edgeBlue = int(std::lround(255 * blend));
    // Note 60 sounds in the source from 0.2 to 1.0 s, x = 10 to 50, and note 67 from 1.0 to 1.8 s,
    // x = 50 to 90. The centres are 26 - 12 × 0.875 = 15.5, cut to 15, and 26 - 19 × 0.875 =
    // 9.375, cut to 9. Two columns are read for each note.
    struct Column {
        int x, centre;
    } columns[] = {{20, 15}, {45, 15}, {55, 9}, {85, 9}};
    for (const Column& c : columns) {
        // Four solid rows, two on each side of the line between the rows centre - 1 and centre.
        // For centre 15 these are 13 to 16, with the blended edges at 12 and 17.
        for (int y = c.centre - 2; y < c.centre + 2; ++y)
            EXPECT_TRUE(isNear(pixelOf(image, c.x, y), 255, 0, 0)) << c.x << ", " << y;
        EXPECT_TRUE(isNear(pixelOf(image, c.x, c.centre - 3), edgeRed, 0, edgeBlue, 3)) << c.x << " top edge";
        EXPECT_TRUE(isNear(pixelOf(image, c.x, c.centre + 2), edgeRed, 0, edgeBlue, 3)) << c.x << " bottom edge";
        // The row past the edge must be empty unless a staff line runs there.
        EXPECT_TRUE(isTransparent(pixelOf(image, c.x, c.centre + 3)) || c.centre + 3 == 11 || c.centre + 3 == 14
            || c.centre + 3 == 17) << c.x;
    }
}

TEST_F(OverviewTest, ScoreModesPlaceNotesOnTheStaffAboveAGreyOrNoWaveform)
{
    KTFilePath* path = writeFile("score.wav", 3, [](int64_t) { return 0.5f; });
    // Pitches 60 and 84 give the reference C 60: the first sits on the ledger
    // line below the staff (y3 = 26), the second two ledger lines above it (8 and 5).
    cacheOverviewNotes(path, {{60, 0, 1, 0, 1, 0, 1}, {84, 2, 1, 2, 1, 2, 1}});
    // Both modes place the notes alike; the flag says whether a waveform is expected behind them.
    struct Case {
        QVSoundFileOverViewDisplayMode mode;
        bool waveform;
    } cases[] = {{QVSoundFileOverViewDisplayModeScore, false}, {QVSoundFileOverViewDisplayModeScoreOnWaveform, true}};
    for (const Case& c : cases) {
        KTRef<QVSoundFileOverView> view = makeOverview(path, c.mode);
        KTImage* image = view->getCachedSoundFileImage(34, 50);
        ASSERT_NE(image, nullptr);
        const std::string mode = "mode " + std::to_string(c.mode);
        // The first note's glyph anchor is x = 50 × 0 + 5; its ledger line spans x ± 2.5.
        for (int x : {3, 5, 7})
            EXPECT_TRUE(isNear(pixelOf(image, x, 26), 0, 0, 0)) << mode << " ledger line below at " << x;
        // The second note starts at 2 s in the score, so its anchor is 50 × 2 + 5 = 105. The
        // ledger lines go on in steps of three rows above the staff's top line at 11.
        EXPECT_TRUE(isNear(pixelOf(image, 105, 8), 0, 0, 0)) << mode << " first ledger line above";
        EXPECT_TRUE(isNear(pixelOf(image, 105, 5), 0, 0, 0)) << mode << " second ledger line above";
        EXPECT_TRUE(isNear(pixelOf(image, 60, 14), 153, 153, 153)) << mode << " staff over the waveform";
        // Row 12 is between two staff lines and inside the waveform's rows 9 to 24, and x = 60 is
        // clear of both notes. The grey 191 is lighter than the 77 of the plain waveform mode.
        const OverviewPixel wave = pixelOf(image, 60, 12);
        EXPECT_TRUE(c.waveform ? isNear(wave, 191, 191, 191) : isTransparent(wave)) << mode << " waveform";
    }
}

TEST_F(OverviewTest, ColumnsBeforeTheFilesFirstSampleReadNothing)
{
    // The beat origin lies a second before the recording starts.
    KTFilePath* path = writeFile("late.wav", 2, [](int64_t) { return 0.5f; });
    // The offset of -1 s puts the file's first sample at x = 50, so the columns to its left have
    // no samples behind them.
    cacheOverviewNotes(path, {{60, 0, 1, 0, 1, 1.5, 0.5}}, -1.0);
    KTRef<QVSoundFileOverView> view = makeOverview(path, QVSoundFileOverViewDisplayModeScoreOnWaveform);
    KTImage* image = view->getCachedSoundFileImage(34, 50);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getSize().width, 170) << "(2 s + 1 s) at 50 px/s and the notes' 20";
    EXPECT_TRUE(isTransparent(pixelOf(image, 30, 12))) << "0.6 s before the first sample";
    EXPECT_TRUE(isNear(pixelOf(image, 60, 12), 191, 191, 191)) << "0.2 s into the file";
    // The cursor uses the same offset as the picture: (0 s + 1 s) × 50 px/s = 50. If the two
    // differed, the cursor would run beside the sound it marks.
    view->setPlayCursorSampleIndex(0);
    EXPECT_EQ(view->getPlayCursorLocation(), 50) << "the file's start lies at the offset";
}

TEST_F(OverviewTest, ATimeSignatureBelowOneCountsAsFourFour)
{
    KTFilePath* path = writeFile("damaged.wav", 6, [](int64_t) { return 0.0f; });
    // A numerator of 0, a denominator of 0 and both negative. Taken literally they give a bar of
    // no length, a division by zero or bars running backwards.
    for (auto signature : {std::array<double, 3>{0, 0, 4}, std::array<double, 3>{0, 3, 0}, std::array<double, 3>{0, -2, -1}}) {
        // The three rounds share path, size, mode and colour and so the same picture key; without
        // clearing, the second round would be given the first one's picture.
        QVSoundFileOverView::clearImageCache();
        // One beat a second: 4/4 bars at x = 0 and 200.
        cacheOverviewNotes(path, {{60, 0, 0.5, 0, 0.5, 0.1, 0.3}}, 0, 60, {signature});
        KTRef<QVSoundFileOverView> view = makeOverview(path, QVSoundFileOverViewDisplayModeSplitWaveform);
        KTImage* image = view->getCachedSoundFileImage(34, 50);
        ASSERT_NE(image, nullptr) << signature[1] << "/" << signature[2];
        EXPECT_TRUE(isNear(pixelOf(image, 200, 19), 102, 102, 102)) << signature[1] << "/" << signature[2];
        // x = 150 would hold a bar line if the 3 of the second signature were kept with quarter
        // beats. Its absence shows that the whole signature is replaced.
        EXPECT_TRUE(isTransparent(pixelOf(image, 150, 19))) << signature[1] << "/" << signature[2];
    }
}

TEST_F(OverviewTest, AnAnalysisWithAnEmptyNoteListIsShownAsAWaveform)
{
    KTFilePath* path = writeFile("empty-notes.wav", 2);
    // The offset of 0.5 s must be ignored along with the empty list. If it counted, the picture
    // would be (2 - 0.5) × 50 + 20 = 95 px wide and not 100.
    cacheOverviewNotes(path, {}, 0.5);
    KTRef<QVSoundFileOverView> view = makeOverview(path, QVSoundFileOverViewDisplayModeSplitWaveform);
    EXPECT_FALSE(view->displaysNotes());
    EXPECT_EQ(view->getSelectionType(), 0);
    KTImage* image = view->getCachedSoundFileImage(34, 50);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getSize().width, 100) << "no time offset and no room for notes";
    // The picture is filed under the mode really drawn and not under the one that was set, so a
    // view in waveform mode finds the same entry.
    EXPECT_TRUE(QVSoundFileOverView::_isImageKeyCached(QVSoundFileOverView::getKeyForSoundFileImage(path, 34, 50,
        QVSoundFileOverViewDisplayModeWaveform, view->getWaveformOverViewColor())));
    EXPECT_TRUE(isNear(pixelOf(image, 10, 17), 77, 77, 77));
    // 44100 samples are 1 s, x = 50. With the offset applied it would be 25.
    view->setPlayCursorSampleIndex(kRate);
    EXPECT_EQ(view->getPlayCursorLocation(), 50) << "no time offset without notes";
}

TEST_F(OverviewTest, TheDurationCacheKeepsTheHundredMostRecentlyUsedPaths)
{
    std::vector<KTFilePath*> paths;
    // 101 files, one more than the cache keeps.
    for (int i = 0; i <= 100; ++i)
        paths.push_back(writeFile("d" + std::to_string(i) + ".wav", 0.1));
    KTRef<QVSoundFileOverView> view = makeOverview(nullptr);
    // One view serves for the whole test, which works because the cache belongs to the class and
    // is keyed by path.
    auto durationOf = [&](int i) {
        view->setSoundFilePath(paths[size_t(i)]);
        return view->getSoundFileDuration();
    };
    // Fills the cache with files 0 to 99 in order, so file 0 is the oldest.
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR(durationOf(i), 0.1, 1e-9);
    durationOf(0); // the oldest becomes the most recent
    // The 101st path pushes out file 1, the oldest since file 0 was used again.
    durationOf(100);
    // Files rewritten longer show which paths are read again.
    for (int i : {0, 1})
        ASSERT_TRUE(writeOverviewFixture(textOf(paths[size_t(i)]->getPosixPath()), kRate, kRate / 5, squareWave));
    EXPECT_NEAR(durationOf(0), 0.1, 1e-9) << "still cached";
    EXPECT_NEAR(durationOf(1), 0.2, 1e-9) << "dropped as the least recently used";
    QVSoundFileOverView::clearFormatCaches();
    EXPECT_NEAR(durationOf(0), 0.2, 1e-9);
}

//==============================================================================
// Unreadable files

TEST_F(OverviewTest, AnUnreadableFileLogsCachesNothingAndIsReadAgainOnceRepaired)
{
    const std::string file = folder.file("broken.wav");
    {
        // The inner block closes the stream, so the bytes are on disk before the view opens the
        // file. They are the beginning of a header and hold no audio.
        std::ofstream out(file, std::ios::binary);
        out << "RIFF\x24\x00\x00\x00WAVEfmt ";
    }
    KTFilePath* path = overviewPathOf(file);
    QVSoundFileOverView* view = addOverview(path);
    LogCapture log;
    // Asking is what reads the file, so the failure is logged here. The answers are the same
    // fallbacks as for a view without a path.
    EXPECT_EQ(view->getSoundFileDuration(), 0);
    EXPECT_EQ(view->getSoundFileSampleRate(), 44100);
    EXPECT_TRUE(log.contains("Cannot read soundfile " + file));
    view->setNeedsDisplay();
    // Loading is synchronous in this view, so the draw tries to render at once, fails and reports
    // that it has nothing to show.
    window->getRootView()->displayIfNeeded();
    EXPECT_TRUE(log.contains("Canot read soundfile to render waveform image " + file));
    EXPECT_TRUE(log.contains("QVSoundFileOverView::drawRect(): No image to draw"));
    // A failure must leave no entry behind, or the repaired file would never be rendered.
    EXPECT_EQ(QVSoundFileOverView::_getCachedImageCount(), 0);
    EXPECT_EQ(view->loadCachedSoundFileImage(nullptr, 34, 50, QVSoundFileOverViewDisplayModeWaveform), nullptr);
    EXPECT_TRUE(log.contains("No file path"));

    // Queued, it fails without a notification.
    view->setAsyncLoadingEnabled(true);
    view->cacheImageFileAsync(34, 50);
    // Long enough for two ticks. The failed request has left the queue, and no notification tells
    // listeners of a picture that does not exist.
    loop.advanceTime(0.02);
    EXPECT_EQ(QVSoundFileOverView::_getQueuedRequestCount(), 0);
    EXPECT_EQ(listener->count(kDidLoad), 0);

    // Rate and length both differ from the fallback values 44100 and 0, so the answers below must
    // come from the file.
    ASSERT_TRUE(writeOverviewFixture(file, 22050, 22050 * 2, squareWave));
    view->setSoundFilePath(path);
    EXPECT_EQ(view->getSoundFileDuration(), 2) << "the failure was not cached";
    EXPECT_EQ(view->getSoundFileSampleRate(), 22050);
    EXPECT_NE(view->getCachedSoundFileImage(34, 50), nullptr);
}

//==============================================================================
// Drawing the view

TEST_F(OverviewTest, APlayCursorHidesTheSelectionWhileItIsShown)
{
    // A silent file has no waveform, so the pixels read below belong to the background, the
    // selection or the cursor.
    QVSoundFileOverView* view = addOverview(writeFile("cursor.wav", 4, [](int64_t) { return 0.0f; }));
    view->setSelectedTimeRangeAndPixelRange(KTMakeFloatRange(0.8f, 1.2f), KTMakeFloatRange(40, 60));
    auto draw = [&] {
        view->setNeedsDisplay();
        window->getRootView()->displayIfNeeded();
    };
    // Window pixels are counted from the root view, so the view's own origin is added to each
    // position.
    const _KTPoint origin = view->transformPointToRootView(KTMakePoint(0, 0));
    // Masks the top byte, so only the colour is compared.
    auto at = [&](int x, int y) { return windowPixel(int(origin.x) + x, int(origin.y) + y) & 0xffffffu; };
    draw();
    const uint32_t selection = at(50, 5);
    const uint32_t outside = at(150, 5);
    // The default selection background (0.5, 0.5, 1) in bytes. The selection spans x = 40 to 100,
    // so 50 is inside and 150 outside.
    EXPECT_EQ(selection, 0x8080ffu) << std::hex << selection;
    EXPECT_NE(outside, selection);

    view->setPlayCursorSampleIndex(kRate * 2); // 2 s: x = 100
    EXPECT_EQ(view->getPlayCursorLocation(), 100);
    draw();
    EXPECT_EQ(at(50, 5), outside) << "the selection is hidden";
    EXPECT_EQ(at(100, 5), 0x000080u) << std::hex << at(100, 5);
    EXPECT_EQ(at(100, 33), outside) << "the line ends a pixel above the bottom";

    // A negative sample index takes the cursor away, which is stored as location -1.
    view->setPlayCursorSampleIndex(-1);
    EXPECT_EQ(view->getPlayCursorLocation(), -1);
    draw();
    // The selection was kept and only not drawn while the cursor was there.
    EXPECT_EQ(at(50, 5), selection);

    view->setSelectedTimeRangeAndPixelRange(KTMakeFloatRange(0, 0), KTMakeFloatRange(120, 0));
    draw();
    EXPECT_EQ(at(120, 5), 0x000080u) << "an empty selection is a cursor line";
    view->setSelectedTimeRangeAndPixelRange(KTMakeFloatRange(0, 0), KTMakeFloatRange(-1, 0));
    draw();
    // Looks at the left edge, where a line would appear if -1 were moved into the view.
    EXPECT_EQ(at(0, 5), outside) << "location -1 draws no cursor";
}

//==============================================================================
// Selection

TEST_F(OverviewTest, SelectionsFromPixelsAreCutToTheFile)
{
    KTRef<QVSoundFileOverView> view = makeOverview(writeFile("two.wav", 2));
    // The file is 2 s long and ends at 100 px. The time range is always cut to it, with a start
    // beyond the end giving an empty range.
    struct Case {
        KTFloatRange pixels;
        // Says whether the pixel range is worked out again from the cut time range. Without it the
        // pixels stay as given, even 150 + 20 beyond the file's end; with it -20 + 50 becomes 0 +
        // 30 and 90 + 30 becomes 90 + 10.
        bool recompute;
        KTFloatRange time;
        KTFloatRange stored;
    } cases[] = {
        {{40, 60}, false, {0.8f, 1.2f}, {40, 60}},
        {{150, 20}, false, {0, 0}, {150, 20}},       // starts beyond the end
        {{150, 20}, true, {0, 0}, {0, 0}},
        {{-20, 50}, true, {0, 0.6f}, {0, 30}},       // starts before 0
        {{90, 30}, true, {1.8f, 0.2f}, {90, 10}},    // runs past the end
    };
    for (const Case& c : cases) {
        view->setSelectedPixelRange(c.pixels, false, c.recompute);
        const std::string label = std::to_string(c.pixels.location) + "+" + std::to_string(c.pixels.length);
        expectRange(view->getSelectedTimeRange(), c.time.location, c.time.length, label + " time");
        expectRange(view->getSelectedPixelRange(), c.stored.location, c.stored.length, label + " pixels");
    }
}

TEST_F(OverviewTest, DraggingLeftSelectsFromTheReleaseToThePress)
{
    QVSoundFileOverView* view = addOverview(writeFile("drag.wav", 10));
    // The press at 100 stays the fixed edge while the mouse goes left, so the range is turned
    // round to 40 + 60 and its length never becomes negative.
    drag(view, 100, {80, 60, 40});
    expectRange(view->getSelectedPixelRange(), 40, 60, "pixels");
    expectRange(view->getSelectedTimeRange(), 0.8f, 1.2f, "time");
    EXPECT_EQ(listener->count("KTSoundFileOverviewDidClickNotification"), 1);
    EXPECT_EQ(listener->count("QVSoundFileOverViewIsSelectingNotification"), 4);
    // The final notification has to come after those sent during the drag, as listeners take it to
    // mean that the selection stands.
    EXPECT_EQ(listener->heard.back().name, "QVSoundFileOverViewDidSelectNotification");

    // Shift extends from the farther edge: a press at 50 (nearer the start) keeps 100.
    listener->heard.clear();
    // The selection is 40 to 100. A press at 50 is 10 px from the start and 50 px from the end, so
    // 100 stays fixed and the release at 30 gives 30 to 100.
    drag(view, 50, {30}, Platform::ShiftModifier);
    expectRange(view->getSelectedPixelRange(), 30, 70, "shift inside");
    // Now 30 is the farther edge, and a press without movement is enough to extend the selection:
    // 30 to 250.
    drag(view, 250, {250}, Platform::ShiftModifier);
    expectRange(view->getSelectedPixelRange(), 30, 220, "shift right of the selection");
    // The release at 380 lies outside the 300 px wide view, so the range ends at 300: 30 + 270.
    drag(view, 280, {380}, Platform::ShiftModifier);
    expectRange(view->getSelectedPixelRange(), 30, 270, "cut at the view's width");
}

TEST_F(OverviewTest, ADoubleClickAsksForPlayAndSelectsNothing)
{
    KTFilePath* path = writeFile("play.wav", 2);
    QVSoundFileOverView* view = addOverview(path);
    // Posted before the press, as in drag(), so the release is already there should the view wait
    // for one.
    headless()->postInputEvent(mouse(view, Platform::InputEvent::MouseUp, 30));
    headless()->deliverInputEvent(mouse(view, Platform::InputEvent::MouseDown, 30, 10, 2));
    // Comparing the whole list also proves that neither of the selection notifications was sent.
    EXPECT_EQ(listener->namesHeard(), (std::vector<std::string>{"KTSoundFileOverviewDidClickNotification",
                                          "KTSoundFileBrowserRequestsPlayNotification"}));
    KTDictionary* info = listener->heard.back().userInfo.get();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->getObjectForKey(KTSTR("path"))->isEqualTo(path));
    headless()->runOnce(0);
}

TEST_F(OverviewTest, PressesInsideTheSelectionOrVerticalDragsHandTheFileOver)
{
    TestDraggingOverView* view = addOverview<TestDraggingOverView>(writeFile("out.wav", 10));
    // Selects x = 50 to 150, which decides whether a later press hands the file over or starts a
    // new selection.
    view->setSelectedPixelRange(KTMakeFloatRange(50, 100), false, false);
    // The first move is 3 px, still within the limit of 4; the second, 6 px from the press, starts
    // the drag.
    drag(view, 100, {103, 106});
    EXPECT_EQ(view->dragCount, 1) << "moved more than 4 px";
    expectRange(view->getSelectedPixelRange(), 50, 100, "kept");
    EXPECT_EQ(listener->count("QVSoundFileOverViewDidSelectNotification"), 0);
    // Gives the loop a turn before the next press, so events left over from this drag do not mix
    // with those posted below.
    headless()->runOnce(0);

    // Written out because drag() keeps the mouse at one height. It moves 20 px down and 1 px
    // sideways, from a press at 200 outside the selection.
    headless()->postInputEvent(mouse(view, Platform::InputEvent::MouseDragged, 201, 30));
    headless()->postInputEvent(mouse(view, Platform::InputEvent::MouseUp, 201, 30));
    headless()->deliverInputEvent(mouse(view, Platform::InputEvent::MouseDown, 200, 10));
    EXPECT_EQ(view->dragCount, 2) << "a vertical move from outside the selection";
    // The press had already dropped the old selection when the move turned out to be vertical, so
    // an empty one at 200 remains.
    expectRange(view->getSelectedPixelRange(), 200, 0, "collapsed at the press");
    headless()->runOnce(0);
}

TEST_F(OverviewTest, WithNotesADragTakesTheNotesItCoversMostly)
{
    KTFilePath* path = writeFile("notes.wav", 4);
    // Source spans 1 to 2 s and 2 to 3 s, 50 to 100 and 100 to 150 px.
    cacheOverviewNotes(path, {{60, 0, 1, 0, 1, 1, 1}, {62, 1, 1, 1, 1, 2, 1}});
    QVSoundFileOverView* view = addOverview(path, QVSoundFileOverViewDisplayModeSplitWaveform);
    ASSERT_TRUE(view->displaysNotes());
    // Covers 70 to 100 of the first note, 30 of its 50 px, and 100 to 110 of the second, 10 of 50.
    // Only the first passes half, and the selection snaps to its whole source span.
    drag(view, 70, {110});
    expectRange(view->getSelectedTimeRange(), 1, 1, "more than half of the first note");
    expectRange(view->getSelectedPixelRange(), 50, 50, "its source span");
    // Clears the selection of 50 to 100 first; the next press at 80 would otherwise fall inside it
    // and hand the file over instead of selecting.
    view->setSelectedPixelRange(KTMakeFloatRange(0, 0), false, false);
    // 15 of the note's 50 px are too few, so nothing is taken and the selection collapses to the
    // press: 80 / 50 = 1.6 s.
    drag(view, 80, {95});
    expectRange(view->getSelectedTimeRange(), 1.6f, 0, "less than half: collapsed to the drag's start");
    expectRange(view->getSelectedPixelRange(), 80, 0, "pixels");
    view->setSelectedPixelRange(KTMakeFloatRange(0, 0), false, false);
    // Covers 40 of 50 px of each note, so the selection runs from the first one's start at 1 s to
    // the second one's end at 3 s.
    drag(view, 60, {140});
    expectRange(view->getSelectedTimeRange(), 1, 2, "both notes");
}

//==============================================================================
// The queue

TEST_F(OverviewTest, QueuedPicturesAreRenderedOnePerTickWithANotification)
{
    KTFilePath* first = writeFile("q1.wav", 1);
    KTFilePath* second = writeFile("q2.wav", 1);
    // Both views are made before anything is queued, because makeOverview() sets the display mode
    // and that cancels waiting requests.
    KTRef<QVSoundFileOverView> a = makeOverview(first);
    KTRef<QVSoundFileOverView> b = makeOverview(second);
    a->cacheImageFileAsync(34, 50);
    // A path that already waits is not queued again, even for another height and scale, so the
    // first request's values are the ones rendered.
    a->cacheImageFileAsync(20, 80); // the same path: nothing more
    b->cacheImageFileAsync(34, 50);
    EXPECT_EQ(QVSoundFileOverView::_getQueuedRequestCount(), 2);

    // The timer ticks every 10 ms: at 5 ms nothing has happened, at 11 ms one picture is done and
    // at 21 ms the second.
    loop.advanceTime(0.005);
    EXPECT_EQ(QVSoundFileOverView::_getCachedImageCount(), 0);
    loop.advanceTime(0.006);
    EXPECT_EQ(QVSoundFileOverView::_getCachedImageCount(), 1);
    EXPECT_TRUE(a->hasCachedSoundFileImage(34, 50));
    ASSERT_EQ(listener->count(kDidLoad), 1);
    const auto& heard = listener->heard.back();
    EXPECT_EQ(heard.sender, a.get()) << "the view that armed the timer";
    // The notification carries the request itself, from which a listener can tell which picture is
    // ready.
    KTDictionary* request = heard.userInfo.get();
    EXPECT_TRUE(request->getObjectForKey(KTSTR("path"))->isEqualTo(first));
    EXPECT_EQ(KTCast<KTNumber>(request->getObjectForKey(KTSTR("height")))->getFloatValue(), 34);
    EXPECT_EQ(KTCast<KTNumber>(request->getObjectForKey(KTSTR("pixelsPerSecond")))->getFloatValue(), 50);
    EXPECT_EQ(KTCast<KTNumber>(request->getObjectForKey(KTSTR("displayMode")))->getIntValue(), 0);

    loop.advanceTime(0.01);
    EXPECT_TRUE(b->hasCachedSoundFileImage(34, 50));
    EXPECT_EQ(listener->count(kDidLoad), 2);
    EXPECT_EQ(QVSoundFileOverView::_getQueuedRequestCount(), 0);
    // Ten more periods pass without a notification, so the timer stopped once the queue was empty.
    loop.advanceTime(0.1);
    EXPECT_EQ(listener->count(kDidLoad), 2) << "no timer is left";
}

TEST_F(OverviewTest, AViewWithAsyncLoadingQueuesItsPictureWhenDrawnAndDrawsItLater)
{
    QVSoundFileOverView* view = addOverview(writeFile("later.wav", 2));
    // makeOverview() switched this off; with it on, drawing queues the picture and returns without
    // rendering.
    view->setAsyncLoadingEnabled(true);
    view->setNeedsDisplay();
    window->getRootView()->displayIfNeeded();
    EXPECT_EQ(QVSoundFileOverView::_getQueuedRequestCount(), 1);
    EXPECT_EQ(QVSoundFileOverView::_getCachedImageCount(), 0);
    loop.advanceTime(0.01);
    EXPECT_TRUE(view->hasCachedSoundFileImage(34, 50));
}

TEST_F(OverviewTest, ChangingTheModeOrClearingTheQueueCancelsWaitingRequestsButClearingPicturesDoesNot)
{
    KTRef<QVSoundFileOverView> view = makeOverview(writeFile("cancel.wav", 1));
    struct Case {
        const char* what;
        std::function<void()> change;
        // The number of requests still queued after the change and, because each renders one
        // picture, also the number of notifications that follow.
        int left;
    } cases[] = {
        {"setDisplayMode", [&] { view->setDisplayMode(QVSoundFileOverViewDisplayModeWaveform); }, 0},
        {"clearAsyncImageFileCache", [] { QVSoundFileOverView::clearAsyncImageFileCache(); }, 0},
        {"clearImageCache", [] { QVSoundFileOverView::clearImageCache(); }, 1},
    };
    for (const Case& c : cases) {
        // Each case starts with nothing queued and nothing cached, whatever the one before left
        // behind.
        clearClassCaches();
        listener->heard.clear();
        view->cacheImageFileAsync(34, 50);
        c.change();
        EXPECT_EQ(QVSoundFileOverView::_getQueuedRequestCount(), c.left) << c.what;
        loop.advanceTime(0.05);
        EXPECT_EQ(listener->count(kDidLoad), c.left) << c.what;
    }
}

TEST_F(OverviewTest, AViewReleasedWhileItsRequestsWaitLivesUntilTheQueueIsDone)
{
    KTFilePath* first = writeFile("r1.wav", 1);
    KTFilePath* second = writeFile("r2.wav", 1);
    // Taken before the view exists, so the checks measure this view alone.
    const int before = TestCountedOverView::live();
    {
        KTRef<TestCountedOverView> view = makeOverview<TestCountedOverView>(first);
        view->cacheImageFileAsync(34, 50);
        // The queue takes one request per path, so a second path is needed to have two waiting.
        view->setSoundFilePath(second);
        view->cacheImageFileAsync(34, 50);
    }
    EXPECT_EQ(TestCountedOverView::live(), before + 1) << "the queue keeps the view that armed it";
    loop.advanceTime(0.01);
    EXPECT_EQ(listener->count(kDidLoad), 1);
    // One request is still waiting after the first tick, so the view must stay: the timer it armed
    // has another picture to render.
    EXPECT_EQ(TestCountedOverView::live(), before + 1);
    loop.advanceTime(0.01);
    EXPECT_EQ(listener->count(kDidLoad), 2);
    listener->heard.clear(); // the notifications do not hold the sender
    EXPECT_EQ(TestCountedOverView::live(), before) << "let go once nothing waits";
    // Runs on after the view is gone; a timer still pointing at it would fire here.
    loop.advanceTime(0.05);

    {
        KTRef<TestCountedOverView> view = makeOverview<TestCountedOverView>(first);
        // The first half left this file's picture in the cache. Clearing it makes the new request
        // one for a picture still to be rendered.
        QVSoundFileOverView::clearImageCache();
        view->cacheImageFileAsync(34, 50);
    }
    QVSoundFileOverView::clearAsyncImageFileCache();
    // Checked before time moves on, so it is the clearing and not a later tick that releases the
    // view.
    EXPECT_EQ(TestCountedOverView::live(), before) << "cancelling lets go of it too";
    loop.advanceTime(0.05);
    EXPECT_EQ(listener->count(kDidLoad), 0);
}

TEST_F(OverviewTest, ARequestThatCannotBeRenderedDoesNotStallTheQueue)
{
    KTRef<QVSoundFileOverView> flat = makeOverview(writeFile("flat.wav", 1));
    KTRef<QVSoundFileOverView> next = makeOverview(writeFile("next.wav", 1));
    // The request is accepted as it stands and fails only when the timer comes to render it.
    flat->cacheImageFileAsync(0, 50); // no offscreen bitmap is 0 pixels high
    next->cacheImageFileAsync(34, 50);
    LogCapture log;
    // The first tick is spent on the failing request: nothing is announced and the next one has to
    // wait for its own tick.
    loop.advanceTime(0.01);
    EXPECT_EQ(listener->count(kDidLoad), 0);
    EXPECT_FALSE(log.lines().empty()) << "the failure is logged";
    loop.advanceTime(0.01);
    // The failed request was removed and the timer kept running; had it stayed at the head, each
    // tick would meet it again and this picture would never come.
    EXPECT_EQ(listener->count(kDidLoad), 1);
    EXPECT_TRUE(next->hasCachedSoundFileImage(34, 50));
}
