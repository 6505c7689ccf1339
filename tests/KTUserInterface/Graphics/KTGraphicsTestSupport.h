// What the drawing tests share: a graphics context over an image surface whose
// pixels the test reads back, and a spy context that records what reaches the
// backend layer.
#pragma once

#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// A transparent surface and a context that draws into it, antialiasing off so
// that every pixel is either painted or not.
class ImageTarget {
public:
    ImageTarget(int width, int height) : surface(width, height, 0)
    {
        KTGrahicsContextPrivate target{};
        target.context = PlatformGraphicsContext::createForImageSurface(&surface);
        gc = KTRef<KTGraphicsContext>::retain(KTGraphicsContext::createWithGraphicsContextPrivate(target));
        target.context->release();
        gc->lockFocus();
        gc->setAntialiasingEnabled(false);
    }
    ~ImageTarget()
    {
        if (KTGraphicsContext::getCurrentContext() == gc.get())
            gc->unlockFocus();
    }

    PlatformPixel pixel(int x, int y) const { return PlatformPixelFromWord(surface.getPixel(x, y)); }
    bool isPainted(int x, int y) const { return pixel(x, y).alpha != 0; }
    // The red component of an opaque pixel, 0 to 255.
    int red(int x, int y) const { return pixel(x, y).red; }

    PlatformImageSurface surface;
    KTRef<KTGraphicsContext> gc;
};

// Records every call of the backend layer by name, and reaches no backend.
class SpyContext : public KTGraphicsContext {
public:
    static KTRef<SpyContext> make() { return KTRef<SpyContext>::adopt(static_cast<SpyContext*>((new SpyContext)->_initNewObject())); }

    void _applyFont(KTFont*) override { calls.push_back("font"); }
    void _applyColor(KTColor*) override { calls.push_back("color"); }
    void _applyLineWidth(float) override { calls.push_back("lineWidth"); }
    void _applyTransform(KTAffineTransform*) override { calls.push_back("transform"); }
    void _applyClipRect(_KTRect) override { calls.push_back("clipRect"); }
    void _applyAntialiasingEnabled(bool) override { calls.push_back("antialiasing"); }
    void _applyLockFocus() override { calls.push_back("lockFocus"); }
    void _applyUnlockFocus() override { calls.push_back("unlockFocus"); }
    void _willSaveState() override { calls.push_back("save"); }
    void _didRestoreState() override { calls.push_back("restore"); }

    std::vector<std::string> calls;
};

// Leaves the class-wide focus stack empty after every test, even a failed one.
class GraphicsTest : public testing::Test {
protected:
    void TearDown() override { KTGraphicsContext::rollbackToFocusIndex(0); }
    ScopedPool pool;
};

inline void expectRect(_KTRect actual, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.width, width);
    EXPECT_FLOAT_EQ(actual.height, height);
}
