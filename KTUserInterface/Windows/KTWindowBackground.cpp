// The window's background image, the image built from its background tile,
// and the buffer image that drawBufferedRect copies from.
#include "KTUserInterface/Windows/KTWindow.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTView.h"

void KTWindow::setBackgroundImage(KTImage* image)
{
    KTReleaseAndClear(_backgroundTile);
    KTAssign(_backgroundImage, image);
}

void KTWindow::setBackgroundTile(KTImage* tile)
{
    KTReleaseAndClear(_backgroundImage);
    KTAssign(_backgroundTile, tile);
}

void KTWindow::setBufferImage(KTImage* image) { KTAssign(_bufferImage, image); }

void KTWindow::releaseSizeDependentImages()
{
    // Only the image derived from a tile; a plain image is kept (not scaled).
    if (_backgroundTile)
        KTReleaseAndClear(_backgroundImage);
    KTReleaseAndClear(_bufferImage);
}

// The tile repeated over the content. The blend of a further picture over it,
// never finished where this came from, is left out: the tiled image is the
// background and nothing is raised.
void KTWindow::_calcBackgroundImageFromTile()
{
    KTReleaseAndClear(_backgroundImage);
    if (!_backgroundTile)
        return;
    const _KTSize tile = _backgroundTile->getSize();
    if (tile.width <= 0 || tile.height <= 0 || _contentSize.width <= 0 || _contentSize.height <= 0)
        return;
    KTImage* image = KTNewObject<KTImage>();
    image->initOffscreenBitmapWithSize(_contentSize);
    image->lockFocus();
    KTException* failure = KTCatchException([&] {
        for (float x = 0; x < _contentSize.width; x += tile.width)
            for (float y = 0; y < _contentSize.height; y += tile.height)
                _backgroundTile->compositeAtPoint(KTMakePoint(x, y), 1);
    });
    image->unlockFocus();
    if (failure) {
        image->release();
        failure->raise();
    }
    _backgroundImage = image;
}

void KTWindow::drawBufferedRect(_KTRect rect)
{
    if (_bufferImage)
        _bufferImage->compositeRectAtPoint(rect, KTMakePoint(rect.x, rect.y), 1);
}
