// The root view's cursor: the one the view under the mouse asks for, shown
// in the window.
#include "KTUserInterface/Views/KTRootView.h"

#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Graphics/KTCursor.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "Platform/Events/PlatformEventLoop.h"

#include <vector>

namespace {

// The largest cursor image handed to the platform.
constexpr int kMaxCursorSize = 256;

} // namespace

// The view under the point answers first, in its own coordinates; when it names no cursor, the
// base class answers for the root view.
KTCursor* KTRootView::getCursorAtPoint(_KTPoint point)
{
    KTView* view = getSubviewForPoint(point);
    // Without the comparison with this, a point over the bare root view would make the method call
    // itself without end.
    if (view && view != this)
        if (KTCursor* cursor = view->getCursorAtPoint(view->transformPointFromRootView(point)))
            return cursor;
    return KTView::getCursorAtPoint(point);
}

void KTRootView::setCurrentCursor(KTCursor* cursor)
{
    if (cursor == _currentCursor)
        return;
    // The cursor is remembered even when the check below finds no event loop or window to show it
    // in.
    KTAssign(_currentCursor, cursor);
    KTEventLoop* eventLoop = KTEventLoop::getEventLoopWithSerialNumber(_eventLoopSerialNumber);
    Platform::EventLoop* loop = eventLoop ? eventLoop->getPlatformLoop() : nullptr;
    if (!loop || !_platformWindow)
        return;
    KTImage* image = cursor ? cursor->getImage() : nullptr;
    const int width = image ? int(image->getSize().width) : 0;
    const int height = image ? int(image->getSize().height) : 0;
    // No cursor, no image, an empty image or one over 256 in either direction gives the platform
    // null; exactly 256 by 256 still goes through.
    if (width <= 0 || height <= 0 || width > kMaxCursorSize || height > kMaxCursorSize) {
        loop->setWindowCursor(_platformWindow, nullptr);
        return;
    }
    // The platform takes premultiplied ARGB.
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t r = 0, g = 0, b = 0, a = 0;
            image->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
            // Multiplies by alpha and rounds to the nearest step: 255 at alpha 128 gives (32640 +
            // 127) / 255 = 128, and alpha 0 gives 0.
            auto premultiplied = [a](uint8_t c) { return uint32_t((unsigned(c) * a + 127) / 255); };
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                (uint32_t(a) << 24) | (premultiplied(r) << 16) | (premultiplied(g) << 8) | premultiplied(b);
        }
    Platform::CursorImage platformCursor;
    platformCursor.width = width;
    platformCursor.height = height;
    // Only a pointer into the local vector, which lives until this method returns.
    platformCursor.pixels = pixels.data();
    platformCursor.hotSpotX = int(cursor->getHotSpot().x);
    platformCursor.hotSpotY = int(cursor->getHotSpot().y);
    loop->setWindowCursor(_platformWindow, &platformCursor);
}
