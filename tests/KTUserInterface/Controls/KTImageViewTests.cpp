// The image view in a headless window: the three scalings and the centring
// as pixels, partial redraws, object values and resource names across
// appearance changes, and drops.
#include "Controls/KTButtonTestSupport.h"
#include "Controls/KTControlTestSupport.h"
#include "Images/KTImageTestSupport.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTImageView.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "Platform/Events/PlatformDrags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Shows solid and two-coloured images in an image view and reads the window's pixels to find where
// each edge and colour change falls. The other tests follow the image through object values,
// resource names, the drag pasteboard and a scripted drag between two views. The view is smaller
// than its window, so drawing beyond its bounds shows up as well. Drawing tests have to call draw
// or displayRect after a change, because setting an image does not put it on the screen at once.
constexpr uint32_t kRed = 0xFFFF0000u;
// Pixels are read as alpha, red, green and blue from the highest byte down.
constexpr uint32_t kBlue = 0xFF0000FFu;

// An image whose columns left of split are red and the others blue.
KTImage* twoColourImage(int width, int height, int split)
{
    // Starts out all red; the loops then paint the columns from split onwards blue.
    std::vector<uint8_t> pixels = rgbaOf(width, height, Rgba{255, 0, 0, 255});
    for (int y = 0; y < height; ++y)
        for (int x = split; x < width; ++x)
            setPixel(pixels, width, x, y, Rgba{0, 0, 255, 255});
    return KTImage::createWithRGBAValuesAndSize(pixels.data(), KTMakeSize(float(width), float(height)));
}

// With split equal to the width no column turns blue.
KTImage* redImage(int width, int height) { return twoColourImage(width, height, width); }

class ImageViewTest : public ControlWindowTest {
protected:
    void SetUp() override
    {
        ControlWindowTest::SetUp();
        // Leaves 100 points free to the right of the view and below it, for the checks at x 200
        // and for a second view.
        window->sizeContentTo(300, 300);
        view = KTRef<KTImageView>::adopt(KTNewObject<KTImageView>());
        install(view.get(), KTMakeRect(0, 0, 200, 200));
    }
    uint32_t pixel(int x, int y) { return headless()->getWindowPixel(window->getPrivate(), x, y); }
    void draw() { window->getRootView()->displayIfNeeded(); }

    KTRef<KTImageView> view;
};

TEST_F(ImageViewTest, ShrinkingLimitsEachAxisOnItsOwnAndCentres)
{
    // Each axis is cut to 200 on its own and a smaller one is kept, so proportions can change: 400
    // x 100 becomes 200 x 100 at y (200 - 100) / 2 = 50. A width of 50 stays and is centred at x
    // 75.
    struct Case {
        int width, height;
        _KTRect drawn;
    } cases[] = {
        {400, 100, {0, 50, 200, 100}},
        {400, 300, {0, 0, 200, 200}},
        {50, 300, {75, 0, 50, 200}},
    };
    for (const Case& c : cases) {
        KTImage* image = redImage(c.width, c.height);
        view->setImage(image);
        draw();
        const std::string label = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(image->getScaledSize().width, c.drawn.width) << label;
        EXPECT_EQ(image->getScaledSize().height, c.drawn.height) << label;
        // Right and bottom are the last pixels inside: a top of 50 and a height of 100 give 149.
        const int left = int(c.drawn.x), top = int(c.drawn.y), right = int(c.drawn.x + c.drawn.width) - 1,
                  bottom = int(c.drawn.y + c.drawn.height) - 1;
        EXPECT_EQ(pixel(left, top), kRed) << label;
        EXPECT_EQ(pixel(right, bottom), kRed) << label;
        // An image that starts at the view's edge has no pixel before it to read, so the check is
        // left out there.
        if (top > 0) {
            EXPECT_NE(pixel(left, top - 1), kRed) << label;
        }
        if (left > 0) {
            EXPECT_NE(pixel(left - 1, top), kRed) << label;
        }
        EXPECT_NE(pixel(200, top), kRed) << label << ": nothing beyond the view";
        // Clears the red from the window, since the next case expects other pixels not to be red.
        view->setImage(nullptr);
        draw();
    }
}

TEST_F(ImageViewTest, OtherScalingsDrawTheNaturalSizeCentredAndClipped)
{
    // Both values have to give the same picture, hence one loop.
    for (int scaling : {0, 2}) {
        view->setImage(nullptr);
        view->setImageScaling(scaling);
        // 400 wide, split at its middle: centred in 200 the split falls on x 100.
        KTImage* image = twoColourImage(400, 300, 200);
        // The origin is (200 - 400) / 2 = -100 across and (200 - 300) / 2 = -50 down, so only the
        // middle 200 x 200 of the image is visible.
        view->setImage(image);
        draw();
        EXPECT_EQ(pixel(99, 100), kRed) << scaling;
        EXPECT_EQ(pixel(100, 100), kBlue) << scaling;
        EXPECT_EQ(pixel(0, 0), kRed) << scaling;
        EXPECT_EQ(pixel(199, 199), kBlue) << scaling;
        EXPECT_NE(pixel(200, 100), kBlue) << scaling << ": clipped to the view";
        // The image is new in each pass, so a width of 0 shows that drawing never gave it a scaled
        // size.
        EXPECT_EQ(image->getScaledSize().width, 0.0f) << scaling << ": not scaled";
    }
}

TEST_F(ImageViewTest, StretchingFillsTheBounds)
{
    view->setImageScaling(3);
    // Each image pixel covers 20 x 20 points, so the four corners are enough to show that both
    // axes are filled.
    view->setImage(twoColourImage(10, 10, 5));
    draw();
    EXPECT_EQ(pixel(0, 0), kRed);
    EXPECT_EQ(pixel(0, 199), kRed);
    EXPECT_EQ(pixel(199, 0), kBlue);
    EXPECT_EQ(pixel(199, 199), kBlue);
    EXPECT_NE(pixel(200, 100), kBlue);
}

TEST_F(ImageViewTest, ACentredOriginIsRoundedDown)
{
    // (41 - 20) / 2 = 10.5 and (61.4 - 20) / 2 = 20.7.
    view->setFrame(KTMakeRect(0, 0, 41, 61.4f));
    view->setImage(redImage(20, 20));
    draw();
    // The origin becomes (10, 20), so the image covers x 10 to 29 and y 20 to 39. Rounding to the
    // nearest would start at y 21 instead.
    EXPECT_EQ(pixel(10, 20), kRed);
    EXPECT_EQ(pixel(29, 39), kRed);
    EXPECT_NE(pixel(9, 20), kRed);
    EXPECT_NE(pixel(10, 19), kRed);
    EXPECT_NE(pixel(30, 39), kRed);
}

TEST_F(ImageViewTest, APartialRedrawDrawsThatPartOfTheImageInItsPlace)
{
    view->setImageScaling(0);
    // Drawn without an image first, to learn the background colour for the later checks.
    draw();
    const uint32_t background = pixel(100, 100);
    // 100 x 50 centred: at (50, 75); its colours change at x 100.
    view->setImage(twoColourImage(100, 50, 50));
    // Covers x 90 to 109 and y 80 to 89, a strip across the colour change. Drawing the image from
    // its own corner into this strip would show red only.
    window->getRootView()->displayRect(KTMakeRect(90, 80, 20, 10));
    EXPECT_EQ(pixel(90, 80), kRed);
    EXPECT_EQ(pixel(99, 89), kRed);
    EXPECT_EQ(pixel(100, 80), kBlue);
    EXPECT_EQ(pixel(109, 89), kBlue);
    // Both background points lie within the image's place, x 50 to 149 and y 75 to 124, so they
    // show that drawing was limited to the strip.
    EXPECT_EQ(pixel(60, 80), background) << "outside the dirty rectangle nothing is drawn yet";
    EXPECT_EQ(pixel(100, 100), background);
}

TEST_F(ImageViewTest, ObjectValuesAndEmptyNamesClearTheImage)
{
    KTImage* image = redImage(4, 4);
    view->setObjectValue(image);
    EXPECT_EQ(view->getObjectValue(), image);
    // A value that is not an image clears the view instead of leaving the old picture.
    view->setObjectValue(KTSTR("picture"));
    EXPECT_EQ(view->getImage(), nullptr);
    // The image is put back before each attempt, so that a null afterwards really comes from the
    // name.
    view->setImage(image);
    view->setImageName(KTSTR(""));
    EXPECT_EQ(view->getImage(), nullptr);
    view->setImage(image);
    view->setImageName(KTSTR("NoSuchImageAnywhere"));
    EXPECT_EQ(view->getImage(), nullptr);
    // A name that finds nothing is not remembered either.
    EXPECT_EQ(view->getImageName(), nullptr);
}

TEST_F(ImageViewTest, AnImageSetByNameFollowsTheAppearance)
{
    KTRef<TestSpyAppearance> first = KTRef<TestSpyAppearance>::adopt(KTNewObject<TestSpyAppearance>());
    KTRef<TestSpyAppearance> second = KTRef<TestSpyAppearance>::adopt(KTNewObject<TestSpyAppearance>());
    // The same name in both appearances with different images, so the pointer tells which one
    // supplied it.
    first->setImage("Logo", 4, 4, 0xFFFF0000u);
    second->setImage("Logo", 6, 6, 0xFF0000FFu);
    KTAppearance::setCurrentAppearance(first.get());
    view->setImageName(KTSTR("Logo"));
    EXPECT_EQ(view->getImage(), first->images["Logo"].get());
    EXPECT_EQ(testUtf8(view->getImageName()), "Logo");
    // Has no image name, so a change of appearance gives it nothing to look up again.
    KTRef<KTImageView> direct = KTRef<KTImageView>::adopt(KTNewObject<KTImageView>());
    KTImage* plain = redImage(3, 3);
    direct->setImage(plain);

    KTAppearance::setCurrentAppearance(second.get());
    // The change is announced when the application becomes idle.
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(view->getImage(), second->images["Logo"].get());
    EXPECT_EQ(direct->getImage(), plain) << "an image set directly stays";
    // The fixture's plain appearance has no Logo, so the view ends up empty instead of keeping the
    // previous image.
    KTAppearance::setCurrentAppearance(simple.get());
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
    EXPECT_EQ(view->getImage(), nullptr) << "an appearance without the image";
}

TEST_F(ImageViewTest, DropsAreTakenOnlyWhileEnabled)
{
    char folder[] = "/tmp/kt-image-view-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string good = std::string(folder) + "/good.png";
    const std::string bad = std::string(folder) + "/bad.png";
    // The size of 7 x 5 is used by no other image here, so the width later proves that this file
    // was decoded.
    ASSERT_TRUE(writeImageFile(good, "png", 7, 5, rgbaOf(7, 5, Rgba{0, 0, 255, 255})));
    std::ofstream(bad) << "not an image at all";

    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    KTRef<KTDraggingInfo> info = KTRef<KTDraggingInfo>::adopt(KTNewObject<KTDraggingInfo>());
    info->init(4, KTMakePoint(10, 10), pasteboard, window.get());
    KTImage* kept = redImage(2, 2);
    view->setImage(kept);

    pasteboard->reset();
    pasteboard->setObjectForType(KTFilePathForSystemPath(good.c_str()), KTSTR("KTPosixPathPboardType"), 0);
    // An answer of 0 means that no drop is taken. The drop itself is tried as well, since it has
    // to refuse on its own.
    EXPECT_EQ(view->draggingUpdated(info.get()), 0) << "dropping is off";
    EXPECT_FALSE(view->performDragOperation(info.get()));
    EXPECT_EQ(view->getImage(), kept);

    view->setDropEnabled(true);
    EXPECT_EQ(view->draggingUpdated(info.get()), 4);
    EXPECT_TRUE(view->prepareForDragOperation(info.get()));
    EXPECT_TRUE(view->performDragOperation(info.get()));
    ASSERT_NE(view->getImage(), nullptr);
    EXPECT_EQ(view->getImage()->getSize().width, 7.0f);

    // A file that does not decode leaves the image, even beside a reference.
    KTImage* current = view->getImage();
    pasteboard->reset();
    pasteboard->setObjectReferenceForType(redImage(3, 3), KTSTR("KTImageRefPBoardType"));
    // Both kinds are offered and the file path is preferred. When it fails there is no falling
    // back to the reference, so the drop fails as a whole.
    pasteboard->setObjectForType(KTFilePathForSystemPath(bad.c_str()), KTSTR("KTPosixPathPboardType"), 0);
    EXPECT_FALSE(view->performDragOperation(info.get()));
    EXPECT_EQ(view->getImage(), current);

    // A reference alone is taken.
    KTImage* referenced = redImage(3, 3);
    pasteboard->reset();
    // The same kind of reference as before, now without a path beside it, so it is used.
    pasteboard->setObjectReferenceForType(referenced, KTSTR("KTImageRefPBoardType"));
    EXPECT_EQ(view->draggingUpdated(info.get()), 4);
    EXPECT_TRUE(view->performDragOperation(info.get()));
    EXPECT_EQ(view->getImage(), referenced);
    pasteboard->reset();
    EXPECT_EQ(view->draggingUpdated(info.get()), 0) << "nothing offered";
    std::filesystem::remove_all(folder);
}

TEST_F(ImageViewTest, TheImageDraggedOutDropsIntoAnotherImageView)
{
    using Step = Platform::HeadlessDrags::Step;
    KTImage* image = redImage(30, 30);
    view->setImage(image);
    view->setDragEnabled(true);
    KTRef<KTImageView> target = KTRef<KTImageView>::adopt(KTNewObject<KTImageView>());
    // Lies to the right of the first view, in the free part of the window, so the two do not
    // overlap.
    install(target.get(), KTMakeRect(210, 0, 80, 80));
    target->setDropEnabled(true);
    const _KTPoint drop = target->transformPointToScreen(KTMakePoint(40, 40));
    // The script has to be in place before the press, because the press starts the drag and the
    // whole drag runs before it returns.
    Platform::HeadlessDrags::shared().setScript(
        {Step{Step::Move, window->getPrivate(), drop.x, drop.y, false}, Step{Step::Drop, window->getPrivate(), drop.x, drop.y, false}});
    // The drag service is shared, so the test compares with the count before the press instead of
    // expecting 1.
    const int tracked = Platform::HeadlessDrags::shared().getTrackedDragCount();
    press(view.get(), 100, 100);
    EXPECT_EQ(Platform::HeadlessDrags::shared().getTrackedDragCount(), tracked + 1);
    // The image is only 30 wide, so 200 can only be the width of the view.
    EXPECT_EQ(Platform::HeadlessDrags::shared().getLastImageWidth(), 200) << "a snapshot of the whole view";
    EXPECT_EQ(Platform::HeadlessDrags::shared().getLastAllowableActions() & 4u, 4u);
    EXPECT_EQ(target->getImage(), image) << "the reference to the very image";
    // The script would otherwise stay in the shared service for later tests.
    Platform::HeadlessDrags::shared().setScript({});
}

TEST_F(ImageViewTest, OnlyAnImageWithDraggingOnTakesTheMouse)
{
    // Begins with neither condition, then adds dragging and then the image; the view takes the
    // mouse only once both hold.
    EXPECT_FALSE(view->respondsToMouseEvents());
    view->setDragEnabled(true);
    EXPECT_FALSE(view->respondsToMouseEvents()) << "no image";
    view->setImage(redImage(2, 2));
    EXPECT_TRUE(view->respondsToMouseEvents());
}

} // namespace
