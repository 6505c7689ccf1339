// BBF bitmaps from arbitrary bytes, as a picture file or resource holds them:
// the decoder answers an image of the announced size or raises, never reads
// past the data, and what it decodes survives a focus round trip. A decoded
// image is then used as a picture is: scaled, hit, drawn whole, in part and
// stretched on a small surface, and read back pixel by pixel.
#include "FuzzDrawing.h"
#include "FuzzSupport.h"

#include "KTUserInterface/Graphics/KTImage.h"

namespace {

// The image drawn every way a view draws a picture, onto a surface of 16 × 16.
void drawBBFImageOnASurface(KTImage* image)
{
    fuzzDrawOnASurface(16, 16, [&](KTGraphicsContext*) {
        const _KTRect bounds = image->getBounds();
        image->drawAtPoint(KTMakePoint(1, 1));
        image->compositeAtPoint(KTMakePoint(-2, 3), 2);
        image->compositeAtPoint(KTMakePoint(3, -2), 3);
        image->drawRectAtPoint(KTMakeRect(1, 1, bounds.width / 2, bounds.height / 2), KTMakePoint(0, 0));
        image->drawRectInRect(bounds, KTMakeRect(0, 0, 16, 16));
        image->scaleProportionallyToSize(KTMakeSize(8, 8));
        image->drawAtPoint(KTMakePoint(4, 4));
        image->scaleToOriginalSize();
    });
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_bbf_image)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTImage* image = KTNewObject<KTImage>();
    // An exact copy, so that a read past the end reaches no other byte.
    std::vector<uint8_t> bytes(data, data + size);
    const bool decoded = !KTCatchException([&] { image->intiWithBBFBytes(bytes.data(), int64_t(bytes.size())); });
    if (decoded) {
        const int width = size >= 8 ? data[4] << 8 | data[5] : 0;
        const int height = size >= 8 ? data[6] << 8 | data[7] : 0;
        if (image->getSize().width != float(width) || image->getSize().height != float(height))
            __builtin_trap();
        uint8_t red = 0, green = 0, blue = 0, alpha = 0;
        image->getRGBABytesAtPoint(width - 1, height - 1, &red, &green, &blue, &alpha);
        // Bottom-left of the image is the first stored pixel.
        const size_t first = size_t(data[2] << 8 | data[3]) + 4;
        uint8_t r0 = 0, g0 = 0, b0 = 0, a0 = 0;
        image->getRGBABytesAtPoint(0, height - 1, &r0, &g0, &b0, &a0);
        if (r0 != data[first + 2] || g0 != data[first + 1] || b0 != data[first] || a0 != data[first + 3])
            __builtin_trap();
        if (!image->hitTest(KTMakePoint(0, 0)) || image->hitTest(KTMakePoint(float(width), 0)))
            __builtin_trap();
        // The pixels become a picture and come back: an opaque pixel keeps
        // its colour exactly.
        image->lockFocus();
        image->unlockFocus();
        drawBBFImageOnASurface(image);
        uint8_t r1 = 0, g1 = 0, b1 = 0, a1 = 0;
        image->getRGBABytesAtPoint(0, height - 1, &r1, &g1, &b1, &a1);
        if (a0 == 255 && (r1 != r0 || g1 != g0 || b1 != b0 || a1 != a0))
            __builtin_trap();
        image->setRGBABytesAtPoint(1, 2, 3, 255, width - 1, 0);
        image->getRGBABytesAtPoint(width - 1, 0, &red, &green, &blue, &alpha);
        if (red != 1 || green != 2 || blue != 3 || alpha != 255)
            __builtin_trap();
    }
    image->release();
    return 0;
}
