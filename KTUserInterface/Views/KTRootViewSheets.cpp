// Sheets at the root view: a view controller's view shown at the window's top
// edge over a picture of the window background, sliding in from the top and
// back out again.
#include "KTUserInterface/Views/KTRootView.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controllers/KTViewController.h"
#include "KTUserInterface/Controls/KTImageView.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <cmath>

namespace {

// Shows a view controller's view as a sheet at the top of the root view and takes it away again,
// one sheet at a time. Starting retains the controller, puts a background picture behind its
// views, optionally slides a picture of the sheet in, and then installs the real view. Stopping
// removes the view first and then slides its picture out over a picture of the window. Both
// animations run as loops inside the call and report each step to a frame function. That function
// and the animation switch are shared by all root views.
bool gDoAnimateSheetController = true;
KTRootView::SheetAnimationFrameFunction gFrameFunction = nullptr;
void* gFrameInfo = nullptr;

// What the view shows over its bounds, drawn into a new opaque image of its
// size (the view need not be in a window).
KTRef<KTImage> createPictureOfView(KTView* view, bool isRootView, bool& needsOwnDrawing)
{
    const _KTRect bounds = view->getBounds();
    KTRef<KTImage> image = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    image->initOffscreenBitmapWithSizeForRootView(KTMakeSize(bounds.width, bounds.height), nullptr);
    image->lockFocus();
    KTGraphicsContext* context = image->getGraphicsContext();
    context->saveState();
    context->addClipRect(bounds);
    // The root view draws the window background only while it is itself invalid.
    const bool wasNeedingOwnDrawing = needsOwnDrawing;
    // needsOwnDrawing refers to the root view's own flag, so the change is visible to its drawing
    // code and has to be undone right after it.
    if (isRootView)
        needsOwnDrawing = true;
    // An exception is held back until the flag, the graphics state and the focus are restored, and
    // is raised again only then.
    KTException* failure = KTCatchException([&] {
        view->drawRect(bounds);
        view->drawSubviewsInRect(bounds);
    });
    needsOwnDrawing = wasNeedingOwnDrawing;
    context->restoreState();
    image->unlockFocus();
    if (failure)
        failure->raise();
    return image;
}

void tellFrame(KTRootView* rootView, int visibleHeight)
{
    if (gFrameFunction)
        gFrameFunction(rootView, visibleHeight, gFrameInfo);
}

} // namespace

void KTRootView::setDoAnimateSheetController(bool flag) { gDoAnimateSheetController = flag; }

bool KTRootView::getDoAnimateSheetController() { return gDoAnimateSheetController; }

void KTRootView::setSheetAnimationFrameFunction(SheetAnimationFrameFunction function, void* info)
{
    gFrameFunction = function;
    gFrameInfo = info;
}

KTView* KTRootView::getSheetView() { return _sheetController ? _sheetController->getView() : nullptr; }

void KTRootView::runSheetController(KTViewController* controller)
{
    KTAssert(controller);
    KTAssert(_sheetController == 0);
    _sheetController = static_cast<KTViewController*>(controller->retain());
    KTView* sheetView = controller->getView();
    const _KTRect sheetFrame = sheetView->getFrame();
    const float w = sheetFrame.width;
    const float h = sheetFrame.height;
    // Centres the sheet and rounds down to a whole position: a sheet 500 wide in a root view 801
    // wide starts at floor(150.5) = 150.
    const float x = std::floor((getBounds().width - w) * 0.5f);
    const _KTRect sheetBounds = KTMakeRect(0, 0, w, h);

    // The window background behind the sheet's own views, so the sheet is
    // opaque wherever they leave it empty.
    if (w > 0 && h > 0) {
        KTRef<KTImage> background = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
        background->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(w, h), 32, true);
        background->lockFocus();
        KTException* failure = KTCatchException([&] {
            KTAppearance::getCurrentAppearance()->drawWindowBackground(background->getGraphicsContext(), sheetBounds, sheetBounds);
        });
        background->unlockFocus();
        if (failure)
            failure->raise();
        KTRef<KTImageView> imageView = KTRef<KTImageView>::adopt(KTNewObject<KTImageView>());
        imageView->setImage(background.get());
        imageView->setBorderStyle(1);
        imageView->setImageScaling(2);
        imageView->setFrame(sheetView->getBounds());
        sheetView->addViewPositionedRelativeTo(imageView.get(), KTViewOrderedBack, nullptr);
    }

    KTGraphicsContext* context = getGraphicsContext();
    if (gDoAnimateSheetController && context && w > 0 && h > 0) {
        KTRef<KTImage> picture = createPictureOfView(sheetView, false, _needsOwnDrawing);
        const int height = int(picture->getSize().height);
        // Picks a small first step from which steps of 6 land exactly on the full height: 100
        // comes down to 10, and the loop then shows 10, 16, 22 and so on up to 100.
        int n = int(h);
        while (n > 10)
            n -= 6;
        lockFocus();
        for (; n <= height; n += 6) {
            // The lowest n rows of the picture go to the top edge, so the sheet seems to come down
            // from above the window.
            picture->drawRectAtPoint(KTMakeRect(0, h - n, w, n), KTMakePoint(x, 0));
            context->flush();
            tellFrame(this, n);
        }
        unlockFocus();
        setNeedsDisplayRect(KTMakeRect(x, 0, w, h));
    }
    controller->installInView(this, KTMakeRect(x, 0, w, h));
}

void KTRootView::stopSheetController()
{
    KTAssert(_sheetController);
    KTView* sheetView = _sheetController->getView();
    const _KTRect frame = sheetView->getFrame();
    // Removed before the pictures are taken, so the window's picture shows what lay under the
    // sheet. The frame is read beforehand, while the view is still in place.
    _sheetController->removeFromView();

    KTGraphicsContext* context = getGraphicsContext();
    if (gDoAnimateSheetController && context && frame.width > 0 && frame.height > 0) {
        KTRef<KTImage> window = createPictureOfView(this, true, _needsOwnDrawing);
        KTRef<KTImage> sheet = createPictureOfView(sheetView, false, _needsOwnDrawing);
        const _KTPoint origin = KTMakePoint(frame.x, frame.y);
        const float w = sheet->getSize().width;
        const float h = sheet->getSize().height;
        lockFocus();
        // A sheet 100 high shows 100, 80, 60, 40 and 20 rows; a rest of 9 or less is skipped, and
        // the window's picture alone ends the slide.
        for (int n = int(h); n > 9; n -= 20) {
            // The window's picture goes down first, because the sheet's piece covers less of the
            // frame at each step.
            window->drawRectAtPoint(frame, origin);
            sheet->drawRectAtPoint(KTMakeRect(0, h - n, w, float(n)), origin);
            context->flush();
            tellFrame(this, n);
        }
        window->drawRectAtPoint(frame, origin);
        context->flush();
        unlockFocus();
        setNeedsDisplay();
    }
    // Released last: sheetView is a plain pointer obtained from the controller and is still drawn
    // above.
    KTReleaseAndClear(_sheetController);
}
