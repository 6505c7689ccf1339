// The scroll view's zoom buttons beside its scrollers and the two pictures
// they share.
#include "KTUserInterface/Views/KTScrollView.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTDrawPath.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTClipView.h"

namespace {

// Puts a pair of buttons next to each scroller the scroll view has and shares two cached pictures
// among all pairs. makeZoomButtons first fills both picture caches, then builds one container per
// scroller and hands it to the matching auxiliary view setter. The caches are globals without a
// lock and each own one reference, which the clean-up handler gives back. After that clean-up the
// next makeZoomButtons fills them again.
KTImage* zoomInImage = nullptr;
KTImage* zoomOutImage = nullptr;
bool cleanUpRegistered = false;

KTColor* green() { return KTColor::createWithRGBValues(0, 1, 0); }

// Two black peaks on a transparent 10 x 10 picture, for resources without
// the zoom pictures.
KTImage* drawnZoomImage(bool zoomIn)
{
    // The caller receives the reference made here and must release it.
    KTImage* image = KTNewObject<KTImage>();
    image->initOffscreenBitmapWithSizeAndColorDepth(KTMakeSize(10, 10), 32, true);
    // The current context is fetched only after lockFocus, so that the drawing goes into the
    // picture and not to whatever had the focus before.
    image->lockFocus();
    KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
    context->setLineWidth(0);
    context->setColor(KTColor::createWithRGBValues(0, 0, 0));
    KTDrawPath* path = zoomIn ? KTDrawPath::createWithPoints(0, 9, 3, 0, 5, 5, 7, 3, 9, 9)
                              : KTDrawPath::createWithPoints(2, 8, 4, 3, 5, 7, 6, 5, 7, 8);
    path->lineToFirstPoint();
    context->fillPath(path);
    image->unlockFocus();
    return image;
}

// The cached picture of the resource number, drawn when there is none.
KTImage* zoomImage(KTImage*& cache, int resourceId, bool zoomIn)
{
    // Both branches leave exactly one owned reference in the cache: the resource picture is
    // retained here, the drawn one already arrives owned.
    if (!cache) {
        if (KTImage* image = KTImage::imageWithResourceId(resourceId, green())) {
            image->retain();
            cache = image;
        } else
            cache = drawnZoomImage(zoomIn);
    }
    return cache;
}

// A container of two square buttons of side s, along the scroller's axis.
KTRef<KTView> makeZoomButtonPair(float s, bool horizontal, KTClipView* clipView)
{
    KTRef<KTView> container = KTRef<KTView>::adopt(KTNewObject<KTView>());
    container->setFrame(horizontal ? KTMakeRect(0, 0, 2 * s, s) : KTMakeRect(0, 0, s, 2 * s));
    // The table reads the cached pictures directly, so both must be filled before this runs. With
    // s = 15 a horizontal container is 30 x 15 and its second button starts at x = 15; a vertical
    // one is 15 x 30 with the second at y = 15.
    const struct {
        const char* action;
        KTImage* image;
        _KTRect frame;
    } buttons[] = {
        {horizontal ? "KTZoomInHorizontally" : "KTZoomInVertically", zoomInImage, KTMakeRect(0, 0, s, s)},
        {horizontal ? "KTZoomOutHorizontally" : "KTZoomOutVertically", zoomOutImage,
            horizontal ? KTMakeRect(s, 0, s, s) : KTMakeRect(0, s, s, s)},
    };
    for (const auto& b : buttons) {
        KTButton* button = KTScrollViewCreateZoomButtons();
        button->setActionName(KTString::createWithCString(b.action));
        button->setImage(b.image);
        button->setFrame(b.frame);
        button->setResponder(clipView);
        container->addSubview(button);
    }
    return container;
}

} // namespace

KTButton* KTScrollViewCreateZoomButtons()
{
    KTButton* button = KTNewObject<KTButton>();
    button->setBorderStyle(6);
    // A starting picture only; makeZoomButtonPair replaces it and the frame on every button it
    // makes.
    button->setImage(KTImage::imageWithResourceId(1, green()));
    button->setBordered(true);
    button->setContinuouslySendingActions(true);
    button->setFrame(KTMakeRect(0, 0, 10, 10));
    return static_cast<KTButton*>(button->autorelease());
}

void KTScrollViewCleanUpHandler(void*)
{
    KTReleaseAndClear(zoomInImage);
    KTReleaseAndClear(zoomOutImage);
    // Without this reset a later registration would return early and new pictures would stay
    // unreleased.
    cleanUpRegistered = false;
}

void _KTScrollViewRegisterCleanUpHandler()
{
    if (cleanUpRegistered)
        return;
    cleanUpRegistered = true;
    KTTask::getCurrentTask()->registerCleanUpHandler(KTScrollViewCleanUpHandler, nullptr);
}

KTImage* KTScrollView::getZoomInImage() { return zoomInImage; }

KTImage* KTScrollView::getZoomOutImage() { return zoomOutImage; }

void KTScrollView::makeZoomButtons()
{
    zoomImage(zoomInImage, 1, true);
    zoomImage(zoomOutImage, 2, false);
    // The button side is the scroller's thickness, its height here and its width below. A missing
    // scroller leaves its auxiliary view untouched.
    if (_horizontalScroller) {
        KTRef<KTView> pair = makeZoomButtonPair(_horizontalScroller->getFrame().height, true, _clipView);
        setHorizontalRightAuxiliaryView(pair.get());
    }
    if (_verticalScroller) {
        KTRef<KTView> pair = makeZoomButtonPair(_verticalScroller->getFrame().width, false, _clipView);
        setVerticalBottomAuxiliaryView(pair.get());
    }
}
