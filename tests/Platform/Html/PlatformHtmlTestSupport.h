// What the HTML renderer's and the HTML view's tests share: pictures for
// their page fixtures.
#pragma once

#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"

#include <cairo.h>

#include <string>

// A PNG file of one solid red picture.
inline void writeRedPng(const std::string& path, int width, int height)
{
    PlatformImageSurface surface(width, height, 0);
    PlatformGraphicsContext* context = PlatformGraphicsContext::createForImageSurface(&surface);
    context->setColor(1, 0, 0, 1);
    context->fillRect(0, 0, width, height);
    context->flush();
    context->release();
    cairo_surface_write_to_png(surface.getBackendSurface(), path.c_str());
}
