// KTCursor: image, hot spot and the class-wide current cursor.
#include "KTUserInterface/Graphics/KTCursor.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "Platform/Graphics/PlatformCursor.h"

// Keeps an image with its hot spot, remembers one cursor as current for the whole class, and turns
// an image into a platform cursor on request. Making a cursor current only stores it;
// createPlatformCursor is a separate step that reads the image anew on each call.
KT_IMPLEMENT_CLASS(KTCursor, KTObject)

namespace {

// Retained; main thread only.
KTCursor* currentCursor = nullptr;

} // namespace

void KTCursor::releaseObjects()
{
    KTReleaseAndClear(_image);
    KTObject::releaseObjects();
}

KTCursor* KTCursor::createWithImageAndHotSpot(KTImage* image, _KTPoint hotSpot)
{
    KTCursor* cursor = KTNewObject<KTCursor>();
    cursor->setImage(image);
    cursor->setHotSpot(hotSpot);
    return static_cast<KTCursor*>(cursor->autorelease());
}

void KTCursor::setImage(KTImage* image)
{
    if (image == _image)
        return;
    KTAssign(_image, image);
}

void KTCursor::setCurrentCursor(KTCursor* cursor)
{
    if (cursor == currentCursor)
        return;
    // Autoreleased rather than released at once, so that a pointer just obtained from
    // getCurrentCursor, which does not retain, outlives the change until the pool is emptied.
    if (currentCursor)
        currentCursor->autorelease();
    currentCursor = cursor;
    if (cursor)
        cursor->retain();
}

KTCursor* KTCursor::getCurrentCursor() { return currentCursor; }

void* KTCursor::createPlatformCursor()
{
    if (!_image)
        return nullptr;
    const _KTSize size = _image->getSize();
    const int width = int(size.width);
    const int height = int(size.height);
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024)
        return nullptr;
    auto* rgba = static_cast<uint8_t*>(KTMalloc(int64_t(width) * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows follow each other without padding, four bytes a pixel: at width 16, the pixel x
            // 2, y 1 starts at byte 72. Zeroing it first leaves it transparent if the image writes
            // nothing there.
            uint8_t* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
            p[0] = p[1] = p[2] = p[3] = 0;
            _image->getRGBABytesAtPoint(x, y, p, p + 1, p + 2, p + 3);
        }
    void* cursor = PlatformCreateCursor(rgba, width, height, int(_hotSpot.x), int(_hotSpot.y));
    KTFree(rgba);
    return cursor;
}
