// PlatformImageSurface: a block of 32-bit pixels that drawing lands in when no
// window is involved: offscreen images, and tests that read back what was
// drawn. Pixels are cairo's ARGB32: one native-endian word per pixel, alpha in
// the top byte, colour premultiplied by alpha.
//
//     PlatformImageSurface surface(20, 20, 0);             // transparent
//     PlatformGraphicsContext* gc = PlatformGraphicsContext::createForImageSurface(&surface);
//     ...                                                   // draw
//     gc->release();
//     uint32_t pixel = surface.getPixel(3, 4);              // 0xAARRGGBB
//
// Threads: one thread at a time; the surface itself takes no lock.
#pragma once

#include <cstdint>

typedef struct _cairo_surface cairo_surface_t;

class PlatformImageSurface {
public:
    // Every byte of the new pixels is fillByte: 255 gives opaque white, 0
    // transparent black. A size below 1 is taken as 1, so that a surface is
    // never without pixels.
    PlatformImageSurface(int width, int height, uint8_t fillByte);
    ~PlatformImageSurface();
    PlatformImageSurface(const PlatformImageSurface&) = delete;
    PlatformImageSurface& operator=(const PlatformImageSurface&) = delete;

    int getWidth() const noexcept { return _width; }
    int getHeight() const noexcept { return _height; }
    // Bytes from one row to the next.
    int getStride() const noexcept;

    // The pixel at (x, y) as 0xAARRGGBB, premultiplied; 0 outside the surface.
    // Drawing still pending in a context is finished first.
    uint32_t getPixel(int x, int y) const;
    // The first byte of row 0, after pending drawing is finished. Whoever
    // writes through it calls markDirty afterwards, so that the backend drops
    // what it cached of the old pixels.
    uint8_t* getData();
    void markDirty();

    // The pixels as straight (not premultiplied) red, green, blue and alpha:
    // rows from the top, width × 4 bytes each, no padding. These are the one
    // place where the two alpha conventions meet, each way converting once.
    // With opaque, every pixel is written with alpha 255.
    void setStraightRGBA(const uint8_t* rgba, bool opaque);
    void getStraightRGBA(uint8_t* rgba) const;
    // Every pixel's alpha becomes 255, its stored colour kept: how a picture
    // that ignores its alpha byte shows it (cleared pixels become black).
    void makeOpaque();

    // The backend's surface, for the contexts that draw into it.
    cairo_surface_t* getBackendSurface() const noexcept { return _surface; }

private:
    int _width;
    int _height;
    cairo_surface_t* _surface;
};

// The components of an ARGB32 pixel, 0 to 255 each.
struct PlatformPixel {
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

inline PlatformPixel PlatformPixelFromWord(uint32_t word)
{
    return PlatformPixel{uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
}
