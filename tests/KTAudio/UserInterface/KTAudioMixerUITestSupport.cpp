/*
 * Renders a view into an offscreen image, without a window, and turns both its pixels and expected
 * float colours into 0 to 255 integers, so a test can compare them within a tolerance.
 */
#include "KTAudioMixerUITestSupport.h"

#include <cstdlib>

KTRef<KTImage> drawnImageOf(KTView* view)
{
    const _KTRect bounds = view->getBounds();
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initOffscreenBitmapWithSize(KTMakeSize(bounds.width, bounds.height));
    image->lockFocus();
    view->drawRect(bounds);
    image->unlockFocus();
    return image;
}

Rgb8 rgbAt(KTImage* image, int x, int y)
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    image->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
    return Rgb8{r, g, b};
}

Rgb8 rgbOf(float red, float green, float blue)
{
    // Adding 0.5 before the cut to int rounds to nearest: 0.1 gives 26, not 25.
    return Rgb8{int(red * 255 + 0.5f), int(green * 255 + 0.5f), int(blue * 255 + 0.5f)};
}

bool isNear(const Rgb8& a, const Rgb8& b, int tolerance)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}
