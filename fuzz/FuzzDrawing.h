// What the fuzz targets that draw share: a small surface with the focus on it.
#pragma once

#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"
#include "Platform/Graphics/PlatformImageSurface.h"

// Calls draw(gc) with the focus on a fresh transparent surface of the size;
// whatever draw raises is caught, and the focus is taken back either way.
template <class Draw>
void fuzzDrawOnASurface(int width, int height, Draw draw)
{
    PlatformImageSurface surface(width, height, 0);
    KTGrahicsContextPrivate target{};
    target.context = PlatformGraphicsContext::createForImageSurface(&surface);
    KTGraphicsContext* gc = KTGraphicsContext::createWithGraphicsContextPrivate(target);
    target.context->release();
    KTCatchException([&] {
        gc->lockFocus();
        draw(gc);
    });
    KTGraphicsContext::rollbackToFocusIndex(0);
}
