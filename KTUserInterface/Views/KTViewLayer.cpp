// View layers and their overview pictures.
#include "KTUserInterface/Views/KTViewLayer.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTView.h"

#include <algorithm>
#include <cstring>

// Groups views in a list and renders that group as a small picture on request. Rendering borrows
// the superview of the views: its subview list is swapped for the layer's, drawn into a full-size
// offscreen image and put back, and that image is then reduced into the overview. The list is
// created in initObject and used without a null check by addView, removeView and the rendering, so
// they may run only between initObject and releaseObjects.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTViewLayer, KTObject, KTViewLayer::setUpClassDescription)

namespace {

// The size of every overview picture.
constexpr float kOverviewWidth = 48;
constexpr float kOverviewHeight = 32;

} // namespace

void KTViewLayer::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTViewLayer, _name);
    KT_ATTRIBUTE_MEMBER(d, KTViewLayer, _isEditable);
    KT_ATTRIBUTE_MEMBER(d, KTViewLayer, _isVisible);
    // The views belong to their superview's tree; the layer only names them.
    KTRelationship* views = KT_RELATIONSHIP_MEMBER(d, KTViewLayer, _views, "KTView", true);
    views->setSourceOwnsDestination(false);
}

void KTViewLayer::initObject()
{
    KTObject::initObject();
    _views = KTNewObject<KTList>();
}

void KTViewLayer::releaseObjects()
{
    KTReleaseAndClear(_views);
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_overviewImage);
    KTObject::releaseObjects();
}

intptr_t KTViewLayer::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    if (std::strcmp(selector, "getOverviewImage") == 0)
        return KTSetTypedResult<KTImage*>("KTImage *", arguments, getOverviewImage());
    return KTObject::invokeMethodWithArguments(selector, arguments);
}

void KTViewLayer::setName(KTString* name)
{
    if (name != _name)
        KTAssign(_name, name);
}

void KTViewLayer::addView(KTView* view) { _views->addObject(view); }

void KTViewLayer::removeView(KTView* view) { _views->removeObjectIdenticalTo(view); }

KTImage* KTViewLayer::getOverviewImage() { return makeOverviewImage(); }

KTImage* KTViewLayer::getOverviewImageWithSize(_KTSize)
{
    KTNotImplemented("getOverviewImageWithSize", "KTUserInterface/KTViewLayer");
}

void KTViewLayer::invalidateOverviewImageCache()
{
    KTNotImplemented("invalidateOverviewImageCache", "KTUserInterface/KTViewLayer");
}

// Draws anew on each call; _overviewImage merely keeps the latest result owned by the layer.
// Callers get a borrowed pointer, or null when there is nothing to draw.
KTImage* KTViewLayer::makeOverviewImage()
{
    if (_views->getCount() == 0)
        return nullptr;
    // The last view stands for the group: its superview supplies the bounds and does the drawing
    // for the whole list.
    KTView* last = KTCast<KTView>(_views->getLastObject());
    KTView* superview = last ? last->getSuperview() : nullptr;
    if (!superview)
        return nullptr;
    const _KTRect bounds = superview->getBounds();
    // Nothing to reduce: an empty superview would scale by zero.
    if (bounds.width < 1 || bounds.height < 1)
        return nullptr;

    // The layer's views alone, at full size, over the window background.
    KTImage* picture = KTImage::createOffscreenBitmapWithSize(KTMakeSize(bounds.width, bounds.height));
    picture->lockFocus();
    KTList* subviews = superview->_setSubviewsTemporary(_views);
    // The exception is caught and held so that the real subviews return and the image loses focus
    // first. Raising at once would leave the superview holding the layer's list.
    KTException* exception = KTCatchException([&] {
        KTGraphicsContext* context = KTGraphicsContext::getCurrentContext();
        KTAppearance* appearance = KTAppearance::getCurrentAppearance();
        if (appearance)
            context->setColor(appearance->getWindowBackgroundColor());
        context->fillRect(picture->getBounds());
        superview->drawSubviewsInRect(bounds);
    });
    superview->_resetSubviews(subviews);
    picture->unlockFocus();
    // Raised before _overviewImage is touched, so a failed drawing keeps the former overview.
    if (exception)
        exception->raise();

    // Autoreleased, not released: an overview handed out before stays valid
    // for its caller until the pool drains.
    if (_overviewImage)
        _overviewImage->autorelease();
    _overviewImage = KTNewObject<KTImage>();
    _overviewImage->initOffscreenBitmapWithSize(KTMakeSize(kOverviewWidth, kOverviewHeight));
    // Bounds of 200 x 100 give a scale of 4.17, hence a 48 x 24 picture drawn at (0, 4).
    const _KTRect fitted = KTProportionalyScaledRect(bounds, KTMakeSize(kOverviewWidth, kOverviewHeight));
    picture->scaleToSize(KTMakeSize(fitted.width, fitted.height));
    _overviewImage->lockFocus();
    exception = KTCatchException([&] { picture->drawAtPoint(KTMakePoint(fitted.x, fitted.y)); });
    _overviewImage->unlockFocus();
    if (exception)
        exception->raise();
    return _overviewImage;
}

_KTRect KTProportionalyScaledRect(_KTRect rect, _KTSize size)
{
    // The larger ratio wins, so that both sides fit. A 96 x 96 rect in 48 x 32 has the ratios 3
    // and 2; dividing by 3 gives 32 x 32 at (8, 0). Both sides of size must be non-zero, and rect
    // must not be empty in both directions, or a division by zero follows.
    const float scale = std::max(rect.height / size.height, rect.width / size.width);
    const float width = rect.width / scale;
    const float height = rect.height / scale;
    return KTMakeRect((size.width - width) * 0.5f, (size.height - height) * 0.5f, width, height);
}
