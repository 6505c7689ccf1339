// The info panel's view: its text views and progress bar, the preferred size
// from the built-in picture, and the picture named for all info views.
#include "Controls/KTButtonTestSupport.h"
#include "Images/KTImageTestSupport.h"
#include "Support/KTGeometryTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTInfoView.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "KTUITestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class InfoViewTest : public ImageResourcesTest {
protected:
    void TearDown() override
    {
        // The background name belongs to the class and not to one view, so without this reset the
        // next test's views would draw the picture named here. The cache is emptied for the same
        // reason: it could still hold a picture from this test's resources.
        KTInfoView::setBackgroundImageName(nullptr);
        KTImage::clearResourceCache();
        ImageResourcesTest::TearDown();
    }
    // The built-in picture, number 500, is the resource "InfoPanelBackground".
    void writeBuiltIn(int width, int height)
    {
        // The picture is plain blue so that it can't be mistaken for the red one in the background
        // test. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(writeImageFile(resources() + "/InfoPanelBackground.png", "png", width, height, rgbaOf(width, height, Rgba{0, 0, 255, 255})));
    }
};

TEST_F(InfoViewTest, ANewViewShowsInfoAndNoProgressBar)
{
    KTRef<KTInfoView> info = KTRef<KTInfoView>::adopt(KTNewObject<KTInfoView>());
    // The two subviews are the version and message text views. They lie one above the other, the
    // version from 84 to 84 + 168 = 252, where the message begins. The progress bar already exists
    // but has no superview yet.
    ASSERT_EQ(info->getSubviews()->getCount(), 2);
    EXPECT_TRUE(sameRect(info->getVersionTextView()->getFrame(), KTMakeRect(24, 84, 452, 168)));
    EXPECT_TRUE(sameRect(info->getMessageTextView()->getFrame(), KTMakeRect(24, 252, 452, 16)));
    EXPECT_EQ(testUtf8(info->getVersionTextView()->getString()), "Info");
    EXPECT_EQ(info->getProgressBar()->getSuperview(), nullptr);
    info->setVersionString(KTSTR("Zephra 1.0"));
    EXPECT_EQ(testUtf8(info->getVersionTextView()->getString()), "Zephra 1.0");
    info->setProgressMessage(KTSTR("Loading sounds"));
    EXPECT_EQ(testUtf8(info->getMessageTextView()->getString()), "Loading sounds");
}

TEST_F(InfoViewTest, ProgressAddsTheBarOnce)
{
    KTRef<KTInfoView> info = KTRef<KTInfoView>::adopt(KTNewObject<KTInfoView>());
    // Setting a progress value is enough to put the bar into the view; setShowsProgress need not
    // be called first.
    info->setProgress(0.5f);
    KTProgressBar* bar = info->getProgressBar();
    EXPECT_EQ(bar->getSuperview(), info.get());
    EXPECT_TRUE(sameRect(bar->getFrame(), KTMakeRect(24, 272, 202, 12)));
    EXPECT_EQ(bar->getFloatValue(), 0.5f);
    info->setShowsProgress(false);
    EXPECT_EQ(bar->getSuperview(), nullptr);
    info->setShowsProgress(true);
    info->setShowsProgress(true);
    info->setProgress(0.75f);
    // Two text views and one bar. Showing the bar again while it is there, or setting another
    // value, must not add it a second time.
    EXPECT_EQ(info->getSubviews()->getCount(), 3);
}

TEST_F(InfoViewTest, ThePreferredSizeIsTheBuiltInPicturesWhenLargeEnough)
{
    struct Case {
        int width, height;
        _KTSize expected;
        bool logs;
    } cases[] = {
        {320, 200, {320, 200}, false},
        {8, 200, {500, 300}, true},
        {11, 11, {11, 11}, false},
        {200, 10, {500, 300}, true},
    };
    for (const Case& c : cases) {
        // Each case writes the same file name, so the cache is emptied first; otherwise the
        // picture of the case before could be returned.
        KTImage::clearResourceCache();
        writeBuiltIn(c.width, c.height);
        KTRef<KTInfoView> info = KTRef<KTInfoView>::adopt(KTNewObject<KTInfoView>());
        // The capture starts after the view is made, so the logged line must come from
        // getPreferredSize.
        LogCapture log;
        const _KTSize size = info->getPreferredSize();
        EXPECT_EQ(size.width, c.expected.width) << c.width << " x " << c.height;
        EXPECT_EQ(size.height, c.expected.height) << c.width << " x " << c.height;
        EXPECT_EQ(log.contains("InfoView image should be at least 10 x 10 pixels"), c.logs)
            << c.width << " x " << c.height;
    }
    // With no picture at all the size is the same 500 x 300 as for one that is too small.
    std::filesystem::remove(resources() + "/InfoPanelBackground.png");
    KTImage::clearResourceCache();
    KTRef<KTInfoView> without = KTRef<KTInfoView>::adopt(KTNewObject<KTInfoView>());
    const _KTSize size = without->getPreferredSize();
    EXPECT_EQ(size.width, 500.0f);
    EXPECT_EQ(size.height, 300.0f);
}

TEST_F(InfoViewTest, TheNamedBackgroundIsDrawnFromTheNextDrawingOn)
{
    writeBuiltIn(30, 30);
    ASSERT_TRUE(writeImageFile(resources() + "/Banner.png", "png", 20, 20, rgbaOf(20, 20, Rgba{255, 0, 0, 255})));
    KTRef<KTInfoView> info = KTRef<KTInfoView>::adopt(KTNewObject<KTInfoView>());
    info->setFrame(KTMakeRect(0, 0, 40, 40));
    KTRef<KTImage> target = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    target->initOffscreenBitmapWithSize(KTMakeSize(40, 40));
    // drawRect is called directly, without a window, so the offscreen image must hold the focus
    // while it runs to receive the drawing.
    auto drawInto = [&] {
        target->lockFocus();
        info->drawRect(info->getBounds());
        target->unlockFocus();
    };
    drawInto();
    // The point (25, 25) lies inside the 30 x 30 picture but would lie outside a 20 x 20 one drawn
    // at the origin, so it tells the two apart.
    expectNear(pixelOf(target.get(), 25, 25), Rgba{0, 0, 255, 255}, 1, "the built-in picture");

    KTInfoView::setBackgroundImageName(KTSTR("Banner"));
    // Naming another picture doesn't load it yet: the view keeps the 30 x 30 one until drawRect
    // runs again, and then the size becomes 20.
    EXPECT_EQ(info->getPreferredSize().width, 30.0f) << "the size comes from the picture held";
    drawInto();
    expectNear(pixelOf(target.get(), 5, 5), Rgba{255, 0, 0, 255}, 1, "the named picture");
    EXPECT_EQ(info->getPreferredSize().width, 20.0f);
}

// The info panel in a window shown on the headless screen.
class InfoViewInWindowTest : public InfoViewTest {
protected:
    // As a member, the loop scope is there before the test body makes its window and lasts until
    // after TearDown.
    HeadlessLoopScope loop;
};

TEST_F(InfoViewInWindowTest, AProgressMessageIsOnTheScreenBeforeTheLaunchGoesOn)
{
    KTRef<KTWindow> window = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    window->initWithStyleMask(KTClosableWindowMask);
    window->setContentSize(KTMakeSize(500, 300));
    KTRef<KTInfoView> info = KTRef<KTInfoView>::adopt(KTNewObject<KTInfoView>());
    info->setFrame(KTMakeRect(0, 0, 500, 300));
    window->addView(info.get());
    window->orderFront();
    // The first drawing is finished here, so ink found later can't come from a display that was
    // still waiting.
    window->getRootView()->displayIfNeeded();
    const uint64_t ref = window->getPrivate();
    // Dark pixels where the message line is.
    auto inkInMessageLine = [&] {
        int dark = 0;
        // The rows are those of the message text view, 252 to 267, and the columns cover the start
        // of its line. A pixel counts as dark when its red byte is under 128.
        for (int y = 252; y < 268; ++y)
            for (int x = 24; x < 200; ++x)
                if (((loop.headless()->getWindowPixel(ref, x, y) >> 16) & 0xFF) < 128)
                    ++dark;
        return dark;
    };
    ASSERT_EQ(inkInMessageLine(), 0) << "no message yet";

    info->setProgressMessage(KTSTR("Loading sounds"));
    // The limit is well below what a line of text covers, so the check doesn't depend on the exact
    // shapes of the font.
    EXPECT_GT(inkInMessageLine(), 20) << "drawn at once, with no event handled in between";

    window->close();
    info->setProgressMessage(KTSTR("Hidden"));
    EXPECT_EQ(testUtf8(info->getMessageTextView()->getString()), "Hidden") << "a closed panel only keeps the text";
}

} // namespace
