// How a window's content reaches its pixels: through the root view's double
// buffer, over a background image or tile; the window's archive and by-name
// access; colours as the platform's 16-bit triples.
#include "Views/KTViewTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/KTRecordingCoder.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTPlatformEvents.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Writes the first archive form: one more object after the controller flag.
class TestFirstFormWindow : public KTWindow {
    KT_DECLARE_CLASS(TestFirstFormWindow)
public:
    // The calls have to follow the order in which the window reads its archive, because a value is
    // found by its position alone. Leaving one out or swapping two would put everything after it
    // out of step.
    void encodeWithCoder(KTCoder* coder) override
    {
        // The version is stored under the name KTWindow, not under this class's name, as it is
        // KTWindow's reading that has to choose the form by it.
        coder->setVersionForClassname(KTSTR("KTWindow"), 1);
        // Goes straight to KTResponder. Calling KTWindow's own method would write the present form
        // as well.
        KTResponder::encodeWithCoder(coder);
        coder->encodeObject(getRootView());
        coder->encodeObjectReference(nullptr);
        coder->encodeSize(getContentSize());
        coder->encodeObjectReference(nullptr);
        coder->encodeBool(true);
        coder->encodeBool(false);
        coder->encodeInt(getStyleMask());
        coder->encodeBool(false);
        // This is the object that sets the first form apart. The reader must take it and drop it
        // before the minimum size, or the size would be read from the wrong place.
        coder->encodeObject(KTSTR("the first form's extra object"));
        coder->encodeSize(getMinContentSize());
        // The two nulls stand for the background image and the background tile, in that order,
        // with the title last.
        coder->encodeObject(nullptr);
        coder->encodeObject(nullptr);
        coder->encodeObject(getTitle());
    }
};
KT_IMPLEMENT_CLASS(TestFirstFormWindow, KTWindow)

// Writes the second form without a root view, as a definition's window that
// only names its size may be stored.
class TestRootlessWindow : public KTWindow {
    KT_DECLARE_CLASS(TestRootlessWindow)
public:
    void encodeWithCoder(KTCoder* coder) override
    {
        // Under version 2 the minimum size follows the controller flag directly, with no extra
        // object in between.
        coder->setVersionForClassname(KTSTR("KTWindow"), 2);
        KTResponder::encodeWithCoder(coder);
        coder->encodeObject(nullptr);
        coder->encodeObjectReference(nullptr);
        coder->encodeSize(getContentSize());
        coder->encodeObjectReference(nullptr);
        coder->encodeBool(true);
        coder->encodeBool(true);
        coder->encodeInt(getStyleMask());
        coder->encodeBool(false);
        coder->encodeSize(getMinContentSize());
        coder->encodeObject(nullptr);
        coder->encodeObject(nullptr);
        coder->encodeObject(getTitle());
    }
};
KT_IMPLEMENT_CLASS(TestRootlessWindow, KTWindow)

constexpr uint32_t kWindowRed = 0xFFFF0000u;
// Pixels are read as alpha, red, green and blue from the highest byte down, so both colours are
// opaque.
constexpr uint32_t kWindowBlue = 0xFF0000FFu;

// Fills an image with one opaque colour, four bytes to a pixel: 7 by 5 makes 35 pixels and 140
// bytes.
KTImage* solidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> rgba(size_t(width * height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    return KTImage::createWithRGBAValuesAndSize(rgba.data(), KTMakeSize(float(width), float(height)));
}

class WindowDisplayTest : public ViewTest {
protected:
    // The tests order windows to the front without closing them. The list of open windows outlives
    // a single test, so it is emptied here, or the next test would start with the windows of this
    // one.
    void TearDown() override
    {
        KTList* open = KTWindow::getOpenWindows();
        while (open->getCount() > 0)
            open->removeLastObject();
    }
    // Stores the window and reads it back as a new one, going through the same archiver and
    // unarchiver as a real archive. The caller gets a plain pointer and must not adopt it.
    KTWindow* copyThroughArchive(KTWindow* window)
    {
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        KTData* data = archiver->getDataForRootObject(window);
        EXPECT_NE(data, nullptr);
        KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
        // An EXPECT does not leave the function, and an ASSERT cannot be used in one that returns
        // a value, so missing data is handled once more here.
        return data ? KTCast<KTWindow>(unarchiver->getRootObjectForData(data)) : nullptr;
    }
};

//==============================================================================
// The double buffer

TEST_F(WindowDisplayTest, ADoubleBufferedRootViewDrawsThroughItsBufferAndKeepsIt)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    KTRootView* root = window->getRootView();
    root->setDoubleBufferingDisabled(false);
    // The view covers x 10 to 40 and y 20 to 50 of the window. The pixels read below, 15,25 and
    // 35,45, both lie inside it.
    TestRecordingView* view = addView(window.get(), KTMakeRect(10, 20, 30, 30));
    view->red = 1;
    root->displayIfNeeded();
    KTImage* buffer = root->getDoubleBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->getSize().width, 200);
    EXPECT_EQ(buffer->getSize().height, 100);
    const uint64_t ref = window->getPrivate();
    EXPECT_EQ(headless()->getWindowPixel(ref, 15, 25), kWindowRed) << "copied from the buffer to the window";
    EXPECT_EQ(buffer->getGraphicsContext() != nullptr, true);

    // A later pass draws only what is invalid into the same buffer.
    view->red = 0;
    view->blue = 1;
    // Forgets the first pass, so that the count of 1 below belongs to the second one alone.
    view->drawnRects.clear();
    // Only x 10 to 20 and y 20 to 30 become invalid. The pixel at 15,25 turns blue, while 35,45
    // still belongs to the view but keeps its red from the first pass.
    root->setNeedsDisplayRect(KTMakeRect(10, 20, 10, 10));
    root->displayIfNeeded();
    EXPECT_EQ(root->getDoubleBuffer(), buffer);
    ASSERT_EQ(view->drawnRects.size(), 1u);
    EXPECT_EQ(view->drawnRects[0].width, 10);
    EXPECT_EQ(headless()->getWindowPixel(ref, 15, 25), kWindowBlue);
    EXPECT_EQ(headless()->getWindowPixel(ref, 35, 45), kWindowRed) << "outside the invalid rectangle the buffer's older drawing stays";

    window->setContentSize(KTMakeSize(300, 100));
    ASSERT_NE(root->getDoubleBuffer(), nullptr) << "the content is drawn again at once";
    EXPECT_EQ(root->getDoubleBuffer()->getSize().width, 300) << "a new size needs a new buffer";
    root->setDoubleBufferingDisabled(true);
    // The buffer is looked at only after another drawing pass, which now goes to the window
    // directly and must not bring a buffer back.
    root->displayRect(KTMakeRect(0, 0, 300, 100));
    EXPECT_EQ(root->getDoubleBuffer(), nullptr);
}

//==============================================================================
// Background image and tile

TEST_F(WindowDisplayTest, ATileIsRepeatedBehindTheViewsAndRebuiltForANewSize)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    // 7 does not divide the width of 200: 28 whole tiles reach x 196 and the last one is cut after
    // 4 columns. 5 goes into the height of 100 exactly 20 times.
    KTImage* tile = solidImage(7, 5, 0, 0, 255);
    window->setBackgroundTile(tile);
    KTRootView* root = window->getRootView();
    // The background is drawn here outside a display pass, so the root view has to be made the
    // drawing target by hand and released again afterwards.
    root->lockFocus();
    window->_drawBackgroundRect(KTMakeRect(0, 0, 200, 100));
    root->unlockFocus();
    KTImage* built = window->getBackgroundImage();
    ASSERT_NE(built, nullptr) << "the tile's image is built on the first drawing";
    EXPECT_EQ(built->getSize().width, 200);
    const uint64_t ref = window->getPrivate();
    // 6 and 7 lie on either side of the first seam and 199 in the cut tile at the right edge. Row
    // 99 is the bottom row of the last repeat, so a gap in either direction would show.
    for (int x : {0, 6, 7, 150, 199})
        EXPECT_EQ(headless()->getWindowPixel(ref, x, 99), kWindowBlue) << x;

    // The image built from the tile fits one size only and is dropped, while the tile stays as the
    // source for the next one.
    window->setContentSize(KTMakeSize(250, 100));
    EXPECT_EQ(window->getBackgroundImage(), nullptr) << "made again for the new size";
    EXPECT_EQ(window->getBackgroundTile(), tile);

    KTImage* plain = solidImage(4, 4, 255, 0, 0);
    window->setBackgroundImage(plain);
    EXPECT_EQ(window->getBackgroundTile(), nullptr) << "an image replaces the tile";
    window->setContentSize(KTMakeSize(260, 100));
    EXPECT_EQ(window->getBackgroundImage(), plain) << "a plain image is kept, not scaled";

    window->setBackgroundTile(tile);
    EXPECT_EQ(window->getBackgroundImage(), nullptr);
    // A rectangle without width is refused with an exception rather than passed over silently.
    EXPECT_TRUE(KTCatchException([&] { window->_drawBackgroundRect(KTMakeRect(0, 0, 0, 10)); }) != nullptr);
}

TEST_F(WindowDisplayTest, BufferedRectsComeFromTheBufferImage)
{
    KTRef<KTWindow> window = makeWindow();
    window->orderFront();
    EXPECT_FALSE(window->hasBuffer());
    // The image has the size of the content, 200 by 100, so the same rectangle applies to both.
    window->setBufferImage(solidImage(200, 100, 255, 0, 0));
    EXPECT_TRUE(window->hasBuffer());
    KTRootView* root = window->getRootView();
    root->lockFocus();
    window->drawBufferedRect(KTMakeRect(20, 30, 10, 10));
    root->unlockFocus();
    EXPECT_EQ(headless()->getWindowPixel(window->getPrivate(), 25, 35), kWindowRed);
    // The copied rectangle ends at x 30. A pixel at 35 in the same row shows that no more than the
    // requested part was copied.
    EXPECT_NE(headless()->getWindowPixel(window->getPrivate(), 35, 35), kWindowRed);
    window->setContentSize(KTMakeSize(220, 100));
    EXPECT_FALSE(window->hasBuffer()) << "released by a new content size";
}

//==============================================================================
// Archives and by-name access

TEST_F(WindowDisplayTest, AWindowComesBackFromItsArchive)
{
    const bool creates = KTWindow::createsWrappedWindowOnAwake();
    KTWindow::setCreatesWrappedWindowOnAwake(false);
    // The setting is shared by all windows. Restoring it at scope exit also covers a failed
    // ASSERT, which returns from the middle of the test.
    KTScopeExit restore([&] { KTWindow::setCreatesWrappedWindowOnAwake(creates); });
    KTRef<KTWindow> window = makeWindow(KTClosableWindowMask | KTFloatingWindowMask);
    window->setTitle(KTSTR("Mixer"));
    window->setMinContentSize(KTMakeSize(50, 40));
    addView(window.get(), KTMakeRect(10, 10, 20, 20));

    KTWindow* copy = copyThroughArchive(window.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getTitle()->getCString(), "Mixer");
    EXPECT_EQ(copy->getStyleMask(), KTClosableWindowMask | KTFloatingWindowMask);
    EXPECT_EQ(copy->getContentSize().width, 200);
    EXPECT_EQ(copy->getMinContentSize().height, 40);
    ASSERT_NE(copy->getRootView(), nullptr);
    EXPECT_EQ(copy->getRootView()->getSubviews()->getCount(), 1);
    // No default first responder was chosen, and the copy's root view then answers with itself.
    EXPECT_EQ(copy->getRootView()->getDefaultFirstResponder(), copy->getRootView());

    // With a tile, the image made from it is not stored.
    KTImage* tile = solidImage(2, 2, 0, 0, 255);
    window->setBackgroundTile(tile);
    window->getRootView()->lockFocus();
    // This drawing builds the image from the tile. Without it there would be no image to leave
    // out, and the null found below would prove nothing.
    window->_drawBackgroundRect(KTMakeRect(0, 0, 10, 10));
    window->getRootView()->unlockFocus();
    ASSERT_NE(window->getBackgroundImage(), nullptr);
    KTRef<KTReferenceRecordingCoder> coder = KTRef<KTReferenceRecordingCoder>::adopt(KTReferenceRecordingCoder::make());
    window->encodeWithCoder(coder.get());
    std::vector<KTObject*> objects;
    // Keeps the objects stored in full and passes over references, sizes and flags, so that the
    // positions below count only encodeObject calls.
    for (const auto& entry : coder->entries)
        if (entry.call == "encodeObject")
            objects.push_back(entry.object);
    ASSERT_GE(objects.size(), 3u);
    // Counted from the end, where the order is background image, tile, title. Objects added
    // earlier in the archive do not shift these positions.
    EXPECT_EQ(objects[objects.size() - 3], nullptr) << "background image";
    EXPECT_EQ(objects[objects.size() - 2], tile) << "background tile";
    KTRef<KTWindow> decoded = KTRef<KTWindow>::adopt(KTNewObject<KTWindow>());
    // The same coder plays the recorded calls back, so this window reads exactly what the other
    // one wrote.
    decoded->initWithCoder(coder.get());
    EXPECT_EQ(decoded->getBackgroundTile(), tile);
    EXPECT_EQ(decoded->getBackgroundImage(), nullptr);

    KTRef<TestFirstFormWindow> old = KTRef<TestFirstFormWindow>::adopt(KTNewObject<TestFirstFormWindow>());
    old->initWithStyleMask(KTClosableWindowMask);
    old->setTitle(KTSTR("Old"));
    KTWindow* oldCopy = copyThroughArchive(old.get());
    ASSERT_NE(oldCopy, nullptr);
    EXPECT_STREQ(oldCopy->getTitle()->getCString(), "Old") << "the extra object of the first form is read and dropped";
    // The old window never set a minimum size, so 16 is the untouched width. It is read right
    // after the extra object and would come out wrong if that object were left unread.
    EXPECT_EQ(oldCopy->getMinContentSize().width, 16);
}

TEST_F(WindowDisplayTest, OnlyAWindowWokenWithItsPlatformWindowSetsUpItsRootView)
{
    const bool creates = KTWindow::createsWrappedWindowOnAwake();
    KTScopeExit restore([&] { KTWindow::setCreatesWrappedWindowOnAwake(creates); });
    // A definition's window: double buffered, as windows read from archives may be.
    KTRef<KTWindow> window = makeWindow(KTClosableWindowMask);
    // The double buffer bit is what makes the two runs below differ: with a platform window the
    // copy's root view takes it up, without one it stays unbuffered.
    window->_editStyleMask(KTClosableWindowMask | KTDoubleBufferedWindowMask);
    addView(window.get(), KTMakeRect(10, 10, 20, 20));
    KTRef<TestRootlessWindow> rootless = KTRef<TestRootlessWindow>::adopt(KTNewObject<TestRootlessWindow>());
    rootless->initWithStyleMask(KTClosableWindowMask);
    // Both runs read the same two windows, so any difference between the copies comes from the
    // setting alone.
    for (const bool wrapped : {true, false}) {
        SCOPED_TRACE(wrapped ? "with its platform window" : "without a platform window");
        KTWindow::setCreatesWrappedWindowOnAwake(wrapped);
        KTWindow* copy = copyThroughArchive(window.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getPrivate() != 0, wrapped);
        ASSERT_NE(copy->getRootView(), nullptr) << "the stored root view is read either way";
        EXPECT_EQ(copy->getRootView()->getSubviews()->getCount(), 1);
        // The root view is set up for the window (its drawing target, its
        // double buffer) only when there is a platform window to draw into.
        EXPECT_EQ(copy->getRootView()->isDoubleBufferingEnabled(), wrapped);
        EXPECT_EQ(copy->getRootView()->getGraphicsContext() != nullptr, wrapped);

        // The archive holds no root view here, so one that turns up in the copy was made on
        // awaking and not read.
        KTWindow* bare = copyThroughArchive(rootless.get());
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(bare->getRootView() != nullptr, wrapped) << "a root view is made only with the platform window";
        if (wrapped) {
            EXPECT_EQ(bare->getRootView()->getWindow(), bare);
        }
    }
}

TEST_F(WindowDisplayTest, TheWindowAnswersByName)
{
    KTRef<KTWindow> window = makeWindow();
    EXPECT_TRUE(window->respondsToSelector("setTitle"));
    EXPECT_TRUE(window->respondsToSelector("getTitle"));
    // The first letter of the signature is the result and the rest are the parameters: "v@"
    // returns nothing and takes an object, "vi" takes an int, and "i" or "@" alone returns a value
    // and takes nothing.
    KTMethodInvocation::createWithParameters(window.get(), "_editTitle", "v@", KTSTR("Editor"))->invoke();
    EXPECT_STREQ(window->getTitle()->getCString(), "Editor");
    KTMethodInvocation::createWithParameters(window.get(), "_editStyleMask", "vi", 0x9)->invoke();
    EXPECT_EQ(window->getStyleMask(), 0x9);
    EXPECT_EQ(KTMethodInvocation::createWithParameters(window.get(), "getStyleMask", "i", 0)->invoke(), 0x9);
    // The result comes back as an integer whatever its type, so an object has to be turned into a
    // pointer again.
    auto* title = reinterpret_cast<KTString*>(KTMethodInvocation::createWithParameters(window.get(), "getTitle", "@", nullptr)->invoke());
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->getCString(), "Editor");
}

//==============================================================================
// Colours

TEST_F(WindowDisplayTest, ColoursBecomeSixteenBitTriplesAndBack)
{
    // The scaled value is cut off, not rounded: 0.5 * 65535 is 32767.5 and becomes 32767, 0.25 *
    // 65535 is 16383.75 and becomes 16383. 1.5 lies above the range and is held at 65535 instead
    // of wrapping round.
    const struct {
        float r, g, b;
        uint16_t red, green, blue;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {1, 1, 1, 65535, 65535, 65535},
        {0.5f, 0.25f, 1.5f, 32767, 16383, 65535},
    };
    for (const auto& c : cases) {
        KTPlatformRGBColor rgb = PlatformRGBColorForKTColor(KTColor::createWithRGBValues(c.r, c.g, c.b));
        EXPECT_EQ(rgb.red, c.red);
        EXPECT_EQ(rgb.green, c.green);
        EXPECT_EQ(rgb.blue, c.blue);
    }
    KTPlatformRGBColor none = PlatformRGBColorForKTColor(nullptr);
    EXPECT_EQ(none.red + 0, 65535) << "no colour is white";
    // 32768 / 65535 is about 0.500008, not quite a half, which is why blue is compared with a
    // tolerance while red comes back as a full 1.
    KTColor* back = KTColorForPlatformRGBColor({65535, 0, 32768});
    EXPECT_FLOAT_EQ(back->getRedValue(), 1.0f);
    EXPECT_NEAR(back->getBlueValue(), 0.5f, 1e-4);
}

} // namespace
