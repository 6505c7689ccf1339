// PlatformImageSurface: ARGB32 pixels in a cairo image surface.
#include "Platform/Graphics/PlatformImageSurface.h"

#include <cairo.h>

#include <cstring>
#include <new>

// Owns one cairo ARGB32 image surface, created in the constructor and destroyed in the destructor.
// Access to the pixel memory follows one order: flush first, so that pending cairo drawing has
// landed in memory, then touch the words, then mark the surface dirty after a write, so that cairo
// does not go on using old contents. getData splits that order and leaves the last step to its
// caller. The straight-alpha conversions walk two layouts at once: the surface advances by its
// stride, the plain buffer by width × 4.
PlatformImageSurface::PlatformImageSurface(int width, int height, uint8_t fillByte)
    : _width(width < 1 ? 1 : width), _height(height < 1 ? 1 : height)
{
    _surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, _width, _height);
    // A failed creation yields a surface in an error state, not null, so the status has to be
    // asked. The destructor does not run when a constructor throws, so the surface is released
    // here.
    if (cairo_surface_status(_surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(_surface);
        throw std::bad_alloc();
    }
    cairo_surface_flush(_surface);
    // Stride times height also covers any padding at the row ends.
    std::memset(cairo_image_surface_get_data(_surface), fillByte, size_t(getStride()) * size_t(_height));
    cairo_surface_mark_dirty(_surface);
}

PlatformImageSurface::~PlatformImageSurface() { cairo_surface_destroy(_surface); }

int PlatformImageSurface::getStride() const noexcept { return cairo_image_surface_get_stride(_surface); }

uint32_t PlatformImageSurface::getPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= _width || y >= _height)
        return 0;
    cairo_surface_flush(_surface);
    const uint8_t* row = cairo_image_surface_get_data(_surface) + size_t(y) * size_t(getStride());
    uint32_t word;
    // Copying the four bytes into a word keeps the native byte order, so alpha is the top byte on
    // any machine.
    std::memcpy(&word, row + size_t(x) * 4, 4);
    return word;
}

uint8_t* PlatformImageSurface::getData()
{
    cairo_surface_flush(_surface);
    return cairo_image_surface_get_data(_surface);
}

void PlatformImageSurface::markDirty() { cairo_surface_mark_dirty(_surface); }

// Native-endian ARGB32 words: alpha in the top byte, colour premultiplied.
void PlatformImageSurface::setStraightRGBA(const uint8_t* rgba, bool opaque)
{
    cairo_surface_flush(_surface);
    uint8_t* data = cairo_image_surface_get_data(_surface);
    const int stride = getStride();
    for (int y = 0; y < _height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        const uint8_t* in = rgba + size_t(y) * size_t(_width) * 4;
        for (int x = 0; x < _width; ++x, in += 4) {
            const uint32_t alpha = opaque ? 255 : in[3];
            uint32_t red = in[0], green = in[1], blue = in[2];
            if (alpha != 255) {
                // Rounded: (c a + 127) / 255 without a division.
                auto premultiply = [alpha](uint32_t c) {
                    // For c = 200 and alpha = 128, t is 25728 and the result (25728 + 100) >> 8 =
                    // 100.
                    const uint32_t t = c * alpha + 128;
                    return (t + (t >> 8)) >> 8;
                };
                red = premultiply(red);
                green = premultiply(green);
                blue = premultiply(blue);
            }
            row[x] = (alpha << 24) | (red << 16) | (green << 8) | blue;
        }
    }
    cairo_surface_mark_dirty(_surface);
}

void PlatformImageSurface::getStraightRGBA(uint8_t* rgba) const
{
    cairo_surface_flush(_surface);
    const uint8_t* data = cairo_image_surface_get_data(_surface);
    const int stride = getStride();
    for (int y = 0; y < _height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        uint8_t* out = rgba + size_t(y) * size_t(_width) * 4;
        for (int x = 0; x < _width; ++x, out += 4) {
            const uint32_t word = row[x];
            const uint32_t alpha = word >> 24;
            uint32_t red = (word >> 16) & 255, green = (word >> 8) & 255, blue = word & 255;
            // Colour cannot be recovered at alpha 0, and the division below would be by zero.
            if (alpha == 0) {
                red = green = blue = 0;
            } else if (alpha != 255) {
                auto unpremultiply = [alpha](uint32_t c) {
                    // Half of alpha is added to round: 100 at alpha 128 gives 25564 / 128 = 199,
                    // so a round trip from 200 can lose a step.
                    const uint32_t v = (c * 255 + alpha / 2) / alpha;
                    // A colour above its alpha would overflow a byte: 200 at alpha 100 gives 510,
                    // held to 255.
                    return v > 255 ? 255u : v;
                };
                red = unpremultiply(red);
                green = unpremultiply(green);
                blue = unpremultiply(blue);
            }
            out[0] = uint8_t(red);
            out[1] = uint8_t(green);
            out[2] = uint8_t(blue);
            out[3] = uint8_t(alpha);
        }
    }
}

// No unpremultiplying happens: 0x80808080, half-transparent white, becomes the grey 0xFF808080.
void PlatformImageSurface::makeOpaque()
{
    cairo_surface_flush(_surface);
    uint8_t* data = cairo_image_surface_get_data(_surface);
    const int stride = getStride();
    for (int y = 0; y < _height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < _width; ++x)
            row[x] |= 0xFF000000u;
    }
    cairo_surface_mark_dirty(_surface);
}
