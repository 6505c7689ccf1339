// Images: the BBF format, offscreen bitmaps and their limits, pixel access and
// the one alpha convention across focus round trips and decoding, scaling and
// compositing into a graphics context.
#include "KTImageTestSupport.h"

#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Values/KTData.h"
#include "KTUserInterface/Graphics/KTColor.h"

#include <cstdio>
#include <functional>

namespace {

using KTImageTest = ImageResourcesTest;

// Drives KTImage through each way of filling it (BBF bytes, offscreen bitmaps, image files, raw
// RGBA values, a copy of the focused target) and reads single pixels back to check the result.
// Colours are compared as straight, not premultiplied, RGBA with row 0 at the top. Drawing checks
// run between lockFocus and unlockFocus on an offscreen image, and pixels are read after the
// unlock. Checks that switch on allocation statistics run in a child process, because that switch
// is process-wide.
KTRef<KTImage> newImage() { return KTRef<KTImage>::adopt(KTNewObject<KTImage>()); }

KTRef<KTImage> bbfImage(const std::vector<uint8_t>& bytes)
{
    KTRef<KTImage> image = newImage();
    image->intiWithBBFData(KTData::createWithBytes(bytes.data(), int64_t(bytes.size())));
    return image;
}

//==============================================================================
// BBF

TEST_F(KTImageTest, BbfPixelsFollowTheHeaderAndAreReorderedToRgba)
{
    // Header length 4: the pixels start at byte 8.
    const std::vector<uint8_t> bytes = bbfBytes(4, 2, 1, {10, 20, 30, 40, 1, 2, 3, 4});
    // 4 bytes of header length plus 4 gives the pixel start at 8, and two pixels of 4 bytes bring
    // the total to 16. The first stored pixel 10, 20, 30, 40 is blue, green, red, alpha, so it
    // reads back as 30, 20, 10, 40.
    ASSERT_EQ(bytes.size(), 16u);
    KTRef<KTImage> image = bbfImage(bytes);
    EXPECT_EQ(pixelOf(image.get(), 0, 0), (Rgba{30, 20, 10, 40}));
    EXPECT_EQ(pixelOf(image.get(), 1, 0), (Rgba{3, 2, 1, 4}));
    EXPECT_EQ(std::string(image->getObjectDescription()->getCString()), "KTImage (2 x 1)");
    EXPECT_FALSE(image->isOffscreenBitmap());
    EXPECT_FALSE(image->isOpaque());
}

TEST_F(KTImageTest, BbfFirstStoredRowIsTheBottomRow)
{
    // A header length of 6 moves the pixels to byte 10, so a reader with a fixed offset would fail
    // here too. The image is one pixel wide and two high: the row stored first has to appear at y
    // 1, the row stored second at y 0.
    KTRef<KTImage> image = bbfImage(bbfBytes(6, 1, 2, {1, 1, 1, 255, 2, 2, 2, 255}));
    EXPECT_EQ(pixelOf(image.get(), 0, 1), (Rgba{1, 1, 1, 255}));
    EXPECT_EQ(pixelOf(image.get(), 0, 0), (Rgba{2, 2, 2, 255}));
}

TEST_F(KTImageTest, BbfThatIsTruncatedOrEmptyRaisesBeforeReadingPastTheEnd)
{
    // The complete file has 8 + 2 × 2 × 4 = 24 bytes. Taking one off leaves the last pixel without
    // its alpha, and keeping 6 cuts the file off just before the height field.
    std::vector<uint8_t> whole = bbfBytes(4, 2, 2, std::vector<uint8_t>(16, 7));
    std::vector<uint8_t> shortByOne(whole.begin(), whole.end() - 1);
    std::vector<uint8_t> headerOnly(whole.begin(), whole.begin() + 6);
    std::vector<uint8_t> longHeader = bbfBytes(4, 2, 2, std::vector<uint8_t>(16, 7));
    longHeader[3] = 200;  // pixels announced at byte 204
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one byte short", shortByOne},
        {"shorter than the header", headerOnly},
        {"header length beyond the end", longHeader},
        {"width 0", bbfBytes(4, 0, 2, {})},
        {"height 0", bbfBytes(4, 2, 0, {})},
        {"huge size, few bytes", bbfBytes(4, 65535, 65535, std::vector<uint8_t>(64, 0))},
    };
    // Each case gets a fresh image, so a failed initialisation cannot influence the next one. In
    // the largest case 65535 × 65535 × 4 is 17179344900 bytes, more than 32 bits can hold, so a
    // size computed in 32 bits could wrap round to something that seems to fit.
    for (const auto& c : cases) {
        KTRef<KTImage> image = newImage();
        KTException* failure = KTCatchException([&] { image->intiWithBBFData(KTData::createWithBytes(c.bytes.data(), int64_t(c.bytes.size()))); });
        EXPECT_EQ(exceptionName(failure), "KTResourceException") << c.name;
    }
}

TEST_F(KTImageTest, BbfExtensionIsRecognisedInAnyCase)
{
    // The colour check matters as much as the non-null image: 10, 20, 30 coming back as 30, 20, 10
    // shows that the bytes were decoded as BBF whatever the case of the extension.
    for (const char* name : {"a.bbf", "b.BBF", "c.Bbf"}) {
        writeBytes(application.folder() + "/" + name, bbfBytes(4, 1, 1, {10, 20, 30, 255}));
        KTImage* image = KTImage::createWithContentsOfFile(pathOf(application.folder() + "/" + name));
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{30, 20, 10, 255})) << name;
    }
}

//==============================================================================
// Offscreen bitmaps

TEST_F(KTImageTest, OffscreenSizesOutsideTheLimitsRaiseWithTheirTexts)
{
    // The first two sizes lie one past the largest width 10000 and the largest height 5000, each
    // with the other side harmless, so both limits are checked separately. The rest have a side
    // below 1, including zero and a negative one. The reasons are compared in full, so the six
    // decimals of the size belong to the expected text.
    const struct {
        float width, height;
        const char* reason;
    } cases[] = {
        {10001, 10, "Cannot create offscreen image. Maybe your displayed objects are too large."},
        {10, 5001, "Cannot create offscreen image. Maybe your displayed objects are too large."},
        {0.5f, 10, "Cannot create image of size (0.500000,10.000000): Too small."},
        {10, 0, "Cannot create image of size (10.000000,0.000000): Too small."},
        {-4, 10, "Cannot create image of size (-4.000000,10.000000): Too small."},
    };
    for (const auto& c : cases) {
        KTRef<KTImage> image = newImage();
        KTException* failure = KTCatchException([&] { image->initOffscreenBitmapWithSize(KTMakeSize(c.width, c.height)); });
        EXPECT_EQ(exceptionName(failure), "KTResourceException") << c.width << " x " << c.height;
        EXPECT_EQ(exceptionReason(failure), c.reason);
    }
}

TEST_F(KTImageTest, LargestOffscreenBitmapIsMade)
{
    // The counterpart of the rejected 10001 and 5001: both limits are inclusive and may be reached
    // together. Reading the last pixel, at 9999, 4999, shows that the white fill reaches the far
    // corner.
    KTRef<KTImage> image = newImage();
    image->initOffscreenBitmapWithSizeForRootView(KTMakeSize(10000, 5000), nullptr);
    EXPECT_EQ(image->getSize().width, 10000);
    EXPECT_EQ(pixelOf(image.get(), 9999, 4999), (Rgba{255, 255, 255, 255}));
}

TEST_F(KTImageTest, OffscreenBitmapsStartTransparentOrWhite)
{
    // The starting content depends on the initialiser. The plain one gives fully transparent black
    // and a non-opaque image, the root view one gives opaque white, and the one taking a colour
    // fills with it, here blue, which reads back as 0, 0, 255, 255.
    KTRef<KTImage> clear = newImage();
    clear->initOffscreenBitmapWithSize(KTMakeSize(3, 2));
    EXPECT_EQ(pixelOf(clear.get(), 2, 1), (Rgba{0, 0, 0, 0}));
    EXPECT_TRUE(clear->isOffscreenBitmap());
    EXPECT_FALSE(clear->isOpaque());
    KTRef<KTImage> buffer = newImage();
    buffer->initOffscreenBitmapWithSizeForRootView(KTMakeSize(3, 2), nullptr);
    EXPECT_EQ(pixelOf(buffer.get(), 2, 1), (Rgba{255, 255, 255, 255}));
    EXPECT_TRUE(buffer->isOpaque());
    KTRef<KTImage> coloured = newImage();
    coloured->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(3, 2), -1, false, KTColor::createWithRGBValues(0, 0, 1));
    EXPECT_EQ(pixelOf(coloured.get(), 1, 1), (Rgba{0, 0, 255, 255}));
}

TEST_F(KTImageTest, OffscreenBitmapsCountTheirPixelsInTheAllocationStatistics)
{
    // Statistics stay on once switched on: in a process of its own.
    EXPECT_EXIT(
        {
            KTClassDescription* description = KTImage::getClassDescriptionOfClass();
            auto countedAfter = [&](const std::function<void()>& make) {
                // Measures the change made by one step, so the expected values are differences.
                // The 100 × 50 bitmap adds 120000; remaking it as 10 × 10 adds 2400 and takes off
                // 120000, a change of -117600. If releasing the early image also took off its
                // 2400, the final count would end below the base and the child would exit with 1.
                const long long before = description->getExtraAllocatedBytes();
                make();
                return description->getExtraAllocatedBytes() - before;
            };
            // Before the switch nothing is counted, nor taken off later.
            KTRef<KTImage> early = newImage();
            early->initOffscreenBitmapWithSize(KTMakeSize(10, 10));
            KTEnableAllocationStatistics();
            const long long base = description->getExtraAllocatedBytes();
            KTRef<KTImage> buffer = newImage();
            const bool counted = countedAfter([&] { buffer->initOffscreenBitmapWithSizeForRootView(KTMakeSize(100, 50), nullptr); })
                == 100 * 50 * 24;
            // Made again at another size, the image counts only the new size.
            const bool remade = countedAfter([&] { buffer->initOffscreenBitmapWithSize(KTMakeSize(10, 10)); }) == 2400 - 120000;
            buffer = KTRef<KTImage>();
            early = KTRef<KTImage>();
            const bool released = description->getExtraAllocatedBytes() == base;
            std::exit(counted && remade && released ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Made again as an image of another kind (decoded pixels, given pixels,
// pixels copied from the focused view), an offscreen bitmap no longer counts
// its bitmap's bytes. Answers whether every kind did so.
bool offscreenBitmapsMadeAgainStopCounting()
{
    KTClassDescription* description = KTImage::getClassDescriptionOfClass();
    KTEnableAllocationStatistics();
    // Four opaque pixels of 4 bytes, just enough for the 2 × 2 size passed with them below.
    const uint8_t rgba[16] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    // Made before the loop reads its base values, so the bytes of this bitmap are part of each
    // base and do not disturb the differences.
    KTRef<KTImage> focused = newImage();
    focused->initOffscreenBitmapWithSize(KTMakeSize(8, 8));
    const struct {
        const char* what;
        std::function<void(KTImage*)> remake;
    } cases[] = {
        {"given pixels", [&](KTImage* image) { image->initWithRGBAValuesAndSize(rgba, KTMakeSize(2, 2)); }},
        {"BBF data",
            [&](KTImage* image) {
                const std::vector<uint8_t> bytes = bbfBytes(4, 2, 1, {10, 20, 30, 40, 1, 2, 3, 4});
                image->intiWithBBFData(KTData::createWithBytes(bytes.data(), int64_t(bytes.size())));
            }},
        {"the focused view",
            [&](KTImage* image) {
                // The copy takes its pixels from whatever has the focus, and without a focused
                // target the initialiser raises, so the lock has to surround it.
                focused->lockFocus();
                image->initWithFocusedViewRect(KTMakeRect(0, 0, 4, 4));
                focused->unlockFocus();
            }},
    };
    bool all = true;
    for (const auto& each : cases) {
        const long long base = description->getExtraAllocatedBytes();
        KTRef<KTImage> image = newImage();
        image->initOffscreenBitmapWithSize(KTMakeSize(100, 50));
        const bool counted = description->getExtraAllocatedBytes() - base == 100 * 50 * 24;
        // The image is still alive when the count is read again. A return to the base therefore
        // comes from the remake itself and not from the release at the end of the pass.
        each.remake(image.get());
        const bool uncounted = description->getExtraAllocatedBytes() == base;
        // The parent process sees only the exit code, so the kind that failed is named on stderr.
        if (!counted || !uncounted)
            std::fprintf(stderr, "%s: counted %d, uncounted %d\n", each.what, int(counted), int(uncounted));
        // Collects the results instead of returning at the first failure, so the remaining kinds
        // are still tried and reported.
        all = all && counted && uncounted;
    }
    return all;
}

TEST_F(KTImageTest, AnOffscreenBitmapMadeAgainAsAnotherImageStopsCountingItsPixels)
{
    // Statistics stay on once switched on: in a process of its own.
    EXPECT_EXIT(std::exit(offscreenBitmapsMadeAgainStopCounting() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(KTImageTest, PixelAccessOutsideTheImageReadsAndWritesNothing)
{
    KTRef<KTImage> image = newImage();
    image->initOffscreenBitmapWithSize(KTMakeSize(4, 2));
    // One point past each of the four edges. The nines are markers: they survive only if the read
    // leaves its outputs alone. The write matters because in a plain row-major index of a 4-wide
    // image the point 4, 0 would land on pixel 0, 1, which is why all eight pixels are checked
    // afterwards.
    for (const auto& at : {std::pair<int, int>{4, 0}, {-1, 0}, {0, 2}, {0, -1}}) {
        uint8_t r = 9, g = 9, b = 9, a = 9;
        image->getRGBABytesAtPoint(at.first, at.second, &r, &g, &b, &a);
        EXPECT_EQ((Rgba{r, g, b, a}), (Rgba{9, 9, 9, 9})) << at.first << "," << at.second;
        image->setRGBABytesAtPoint(1, 2, 3, 4, at.first, at.second);
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixelOf(image.get(), x, y), (Rgba{0, 0, 0, 0})) << x << "," << y;
}

// The probe of the alpha convention: drawing premultiplied and reading back
// as straight would halve the colour of a half-transparent pixel each time.
TEST_F(KTImageTest, HalfTransparentPixelKeepsItsColourThroughFocusRoundTrips)
{
    KTRef<KTImage> image = newImage();
    image->initOffscreenBitmapWithSize(KTMakeSize(4, 4));
    image->setRGBABytesAtPoint(200, 100, 50, 128, 1, 1);
    // Each trip is compared with the original colour and not with the previous trip, so rounding
    // may not add up to more than 1 over all three. The fill of pixel 3, 3 makes sure that
    // something is really drawn while the image has the focus.
    for (int trip = 1; trip <= 3; ++trip) {
        image->lockFocus();
        KTGraphicsContext::getCurrentContext()->setColor(KTColor::createWithRGBValues(1, 0, 0));
        KTGraphicsContext::getCurrentContext()->fillRect(KTMakeRect(3, 3, 1, 1));
        image->unlockFocus();
        expectNear(pixelOf(image.get(), 1, 1), Rgba{200, 100, 50, 128}, 1, "trip " + std::to_string(trip));
        EXPECT_EQ(pixelOf(image.get(), 3, 3), (Rgba{255, 0, 0, 255}));
    }
}

TEST_F(KTImageTest, DecodedPngKeepsStraightValuesOfHalfTransparentPixels)
{
    std::vector<uint8_t> pixels = rgbaOf(2, 1, Rgba{0, 0, 0, 0});
    setPixel(pixels, 2, 0, 0, Rgba{200, 100, 50, 128});
    // With alpha 3, premultiplying would turn 7 into 7 × 3 / 255, which rounds to 0, and the
    // colour could not be recovered. Exact equality for this pixel thus rules out a premultiplied
    // step anywhere in decoding.
    setPixel(pixels, 2, 1, 0, Rgba{7, 9, 11, 3});
    const std::string path = application.folder() + "/half.png";
    ASSERT_TRUE(writeImageFile(path, "png", 2, 1, pixels));
    KTImage* image = KTImage::createWithContentsOfFile(pathOf(path));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{200, 100, 50, 128}));
    EXPECT_EQ(pixelOf(image, 1, 0), (Rgba{7, 9, 11, 3}));
    // The answer is true although both pixels have an alpha below 255, so for a decoded file it
    // cannot be used to tell whether the pixels are transparent.
    EXPECT_TRUE(image->isOpaque());
    EXPECT_FALSE(image->isOffscreenBitmap());
}

TEST_F(KTImageTest, RgbaValuesMakeAnOffscreenImageThatCanBeDrawnInto)
{
    std::vector<uint8_t> pixels = rgbaOf(2, 2, Rgba{10, 20, 30, 255});
    setPixel(pixels, 2, 1, 1, Rgba{1, 2, 3, 4});
    KTImage* image = KTImage::createWithRGBAValuesAndSize(pixels.data(), KTMakeSize(2, 2));
    EXPECT_TRUE(image->isOffscreenBitmap());
    EXPECT_FALSE(image->isOpaque());
    EXPECT_EQ(pixelOf(image, 1, 1), (Rgba{1, 2, 3, 4}));
    // An image made from RGBA values accepts the focus, unlike one from BBF data. The fill covers
    // pixel 0, 0 only, and its unchanged right neighbour shows that the drawing starts from the
    // given pixels and not from an empty bitmap.
    image->lockFocus();
    KTGraphicsContext::getCurrentContext()->setColor(KTColor::blackColor());
    KTGraphicsContext::getCurrentContext()->fillRect(KTMakeRect(0, 0, 1, 1));
    image->unlockFocus();
    EXPECT_EQ(pixelOf(image, 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixelOf(image, 1, 0), (Rgba{10, 20, 30, 255}));
}

TEST_F(KTImageTest, ResourceImagesIgnoreFocusAndErasing)
{
    KTRef<KTImage> image = bbfImage(bbfBytes(4, 1, 1, {1, 2, 3, 255}));
    // The capture has to exist before the first focus call, or its message would be missed. A
    // refused lock leaves the focus index at 0, and the erase in between must not touch the pixel.
    LogCapture log;
    image->lockFocus();
    EXPECT_EQ(KTGraphicsContext::getCurrentFocusIndex(), 0);
    image->eraseRect(image->getBounds());
    image->unlockFocus();
    EXPECT_TRUE(log.contains("Cannot lock focus on resource images"));
    EXPECT_TRUE(log.contains("Cannot unlock focus on resource images "));
    EXPECT_EQ(pixelOf(image.get(), 0, 0), (Rgba{3, 2, 1, 255}));
}

//==============================================================================
// Scaling

TEST_F(KTImageTest, ProportionalScalingShrinksToFitOrStaysUnscaled)
{
    // The factor is the smaller of the two side ratios of the 200 × 100 image. For 150 × 30 these
    // are 0.75 and 0.3, giving 60 × 30; for 400 × 50 they are 2 and 0.5, giving 100 × 50. For 400
    // × 400 the factor would be 2, and since nothing is enlarged the scaled size stays 0 × 0,
    // which stands for unscaled.
    const struct {
        float width, height, scaledWidth, scaledHeight;
    } cases[] = {{100, 100, 100, 50}, {400, 50, 100, 50}, {400, 400, 0, 0}, {150, 30, 60, 30}};
    for (const auto& c : cases) {
        KTRef<KTImage> image = newImage();
        image->initOffscreenBitmapWithSize(KTMakeSize(200, 100));
        image->scaleProportionallyToSize(KTMakeSize(c.width, c.height));
        EXPECT_EQ(image->getScaledSize().width, c.scaledWidth) << c.width << " x " << c.height;
        EXPECT_EQ(image->getScaledSize().height, c.scaledHeight) << c.width << " x " << c.height;
    }
}

//==============================================================================
// Compositing into the current context

class CompositeTarget {
public:
    // Makes a 12 × 6 bitmap that starts opaque white, so untouched pixels are recognisable and
    // each blend has a known background.
    CompositeTarget()
    {
        image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
        image->initOffscreenBitmapWithSizeForRootView(KTMakeSize(12, 6), nullptr);
    }
    // Runs the body with the image focused. If the body raises, the unlock is skipped, and the
    // fixture's TearDown rolls the focus back to index 0.
    template <class Draw>
    void draw(Draw body)
    {
        image->lockFocus();
        body();
        image->unlockFocus();
    }
    Rgba at(int x, int y) { return pixelOf(image.get(), x, y); }

    KTRef<KTImage> image;
};

// A 4 × 2 source: red, green, blue, and a half-transparent black pixel in row 0.
KTImage* sourceImage()
{
    std::vector<uint8_t> pixels = rgbaOf(4, 2, Rgba{255, 0, 0, 255});
    setPixel(pixels, 4, 1, 0, Rgba{0, 255, 0, 255});
    setPixel(pixels, 4, 2, 0, Rgba{0, 0, 255, 255});
    setPixel(pixels, 4, 3, 0, Rgba{0, 0, 0, 128});
    return KTImage::createWithRGBAValuesAndSize(pixels.data(), KTMakeSize(4, 2));
}

TEST_F(KTImageTest, CompositingBlendsByAlphaAndModeThreeAtHalfOpacity)
{
    KTImage* source = sourceImage();
    CompositeTarget target;
    target.draw([&] {
        // Half-transparent black over white leaves 255 × (1 - 128 / 255) = 127. Mode 3 halves the
        // source alpha again, so red leaves 127 of the white's green and blue, and the black pixel
        // covers about a quarter and leaves 191. The white pixels at 4, 0 and 0, 2 lie just right
        // of and just below the 4 × 2 source.
        source->compositeAtPoint(KTMakePoint(0, 0), 2);
        source->compositeAtPoint(KTMakePoint(6, 0), 3);
    });
    EXPECT_EQ(target.at(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(target.at(1, 0), (Rgba{0, 255, 0, 255}));
    expectNear(target.at(3, 0), Rgba{127, 127, 127, 255}, 1, "half-transparent black over white");
    expectNear(target.at(6, 0), Rgba{255, 127, 127, 255}, 1, "red at half opacity");
    expectNear(target.at(9, 0), Rgba{191, 191, 191, 255}, 1, "half-transparent black at half opacity");
    EXPECT_EQ(target.at(4, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(target.at(0, 2), (Rgba{255, 255, 255, 255}));
}

TEST_F(KTImageTest, CompositingAPartPlacesItAtThePoint)
{
    KTImage* source = sourceImage();
    CompositeTarget target;
    // Columns 1 and 2 of row 0; a negative size counts from the origin back.
    target.draw([&] {
        source->compositeRectAtPoint(KTMakeRect(1, 0, 2, 1), KTMakePoint(5, 3), 1);
        // From origin 3, 1 the size -2, -1 reaches back to 1, 0, so this names the same two pixels
        // as the rectangle above. Green must therefore come first at 8, 3 too, without being
        // mirrored.
        source->compositeRectAtPoint(KTMakeRect(3, 1, -2, -1), KTMakePoint(8, 3), 1);
    });
    EXPECT_EQ(target.at(5, 3), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(target.at(6, 3), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(target.at(7, 3), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(target.at(5, 4), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(target.at(8, 3), (Rgba{0, 255, 0, 255}));
}

TEST_F(KTImageTest, CompositingARectangleOutsideTheImageDrawsNothing)
{
    KTImage* source = sourceImage();
    CompositeTarget target;
    target.draw([&] {
        // The first rectangle starts at column 4, one past the last, and the second ends at -2,
        // before the first. Neither may be clamped onto the source, so the whole target has to
        // stay white.
        source->compositeRectAtPoint(KTMakeRect(4, 0, 3, 2), KTMakePoint(0, 0), 2);
        source->compositeRectAtPoint(KTMakeRect(-5, -5, 3, 3), KTMakePoint(0, 0), 2);
    });
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(target.at(x, y), (Rgba{255, 255, 255, 255})) << x << "," << y;
}

TEST_F(KTImageTest, ScaledImageCoversItsScaledSize)
{
    KTImage* source = sourceImage();
    // Doubling both sides makes each source pixel cover a 2 × 2 block, so target 3, 1 belongs to
    // the green column and 7, 3 to the red second row. Smoothing mixes neighbours into the green,
    // hence only a lower bound there, and 8, 0 is the first pixel outside.
    source->scaleToSize(KTMakeSize(8, 4));
    CompositeTarget target;
    target.draw([&] { source->drawAtPoint(KTMakePoint(0, 0)); });
    EXPECT_EQ(target.at(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_GT(target.at(3, 1)[1], 127) << "green, smoothed by the scaling";
    EXPECT_EQ(target.at(7, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(target.at(8, 0), (Rgba{255, 255, 255, 255}));
}

TEST_F(KTImageTest, CopyOfTheFocusedTargetUnderARectangle)
{
    KTImage* source = sourceImage();
    CompositeTarget target;
    KTRef<KTImage> copy = newImage();
    target.draw([&] {
        // Drawn before the translation, so the source lands at 2, 2 itself: red, green, blue and
        // the blended pixel fill columns 2 to 5 of row 2, and row 3 is red. Only the copied
        // rectangle is moved by 1, 1.
        source->drawAtPoint(KTMakePoint(2, 2));
        KTGraphicsContext::getCurrentContext()->translateByPoint(KTMakePoint(1, 1));
        copy->initWithFocusedViewRect(KTMakeRect(2, 1, 3, 2));
    });
    EXPECT_EQ(copy->getSize().width, 3);
    EXPECT_TRUE(copy->isOpaque());
    // The rectangle moved by the translation: target pixels (3, 2) to (5, 3).
    EXPECT_EQ(pixelOf(copy.get(), 0, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixelOf(copy.get(), 1, 0), (Rgba{0, 0, 255, 255}));
    expectNear(pixelOf(copy.get(), 2, 0), Rgba{127, 127, 127, 255}, 1, "blended pixel");
    EXPECT_EQ(pixelOf(copy.get(), 2, 1), (Rgba{255, 0, 0, 255}));
    // With no target focused there is nothing to copy from, and the initialiser raises instead of
    // giving an empty image.
    KTRef<KTImage> unfocused = newImage();
    EXPECT_EQ(exceptionName(KTCatchException([&] { unfocused->initWithFocusedViewRect(KTMakeRect(0, 0, 2, 2)); })),
        "KTResourceException");
}

TEST_F(KTImageTest, ColourDepthGivesTheImageOrACopy)
{
    KTImage* source = sourceImage();
    // For these depths the same object comes back, so a caller may not treat the result as a
    // separate copy. Depth 16 gives a new image, whose pixels nevertheless match the source, alpha
    // included.
    EXPECT_EQ(source->createImageWithColorDepth(-1), source);
    EXPECT_EQ(source->createImageWithColorDepth(-2), source);
    EXPECT_EQ(source->createImageWithColorDepth(32), source);
    KTImage* copy = source->createImageWithColorDepth(16);
    ASSERT_NE(copy, source);
    EXPECT_EQ(pixelOf(copy, 2, 0), (Rgba{0, 0, 255, 255}));
    expectNear(pixelOf(copy, 3, 0), Rgba{0, 0, 0, 128}, 1, "copy keeps alpha");
}

} // namespace
