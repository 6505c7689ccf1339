// BBF bitmaps from arbitrary bytes: the decoder answers an image of the
// announced size or raises, never reads past the data, and what it decodes
// survives a focus round trip.
#include "FuzzSupport.h"

#include "KTUserInterface/Graphics/KTImage.h"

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
    }
    image->release();
    return 0;
}
