// PlatformImageSurface: ARGB32 pixels in a cairo image surface.
#include "Platform/Graphics/PlatformImageSurface.h"

#include <cairo.h>

#include <cstring>
#include <new>

PlatformImageSurface::PlatformImageSurface(int width, int height, uint8_t fillByte)
    : _width(width < 1 ? 1 : width), _height(height < 1 ? 1 : height)
{
    _surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, _width, _height);
    if (cairo_surface_status(_surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(_surface);
        throw std::bad_alloc();
    }
    cairo_surface_flush(_surface);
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
    std::memcpy(&word, row + size_t(x) * 4, 4);
    return word;
}

uint8_t* PlatformImageSurface::getData()
{
    cairo_surface_flush(_surface);
    return cairo_image_surface_get_data(_surface);
}

void PlatformImageSurface::markDirty() { cairo_surface_mark_dirty(_surface); }
