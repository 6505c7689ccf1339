// The image view: its image and settings, drawing with the three scalings,
// appearance changes, dragging out and dropping in.
#include "KTUserInterface/Controls/KTImageView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Appearances/KTBitmapAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Views/KTRootView.h"

#include <cmath>
#include <cstring>

// Draws one image over an optional background and inside an optional border, and lets it travel in
// and out by dragging. Images arriving by name, as object value, by notification or by drop pass
// through setImage, which retains them and asks for a redisplay; drawRect later reads the image
// and settings. The resource name is not kept by the view but asked of the image, which is how an
// appearance change finds what to reload. Dragging out puts an image reference on the drag
// pasteboard, and the drop methods look for that reference or a file path. Observation starts in
// initObject and must end before the fields are released.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTImageView, KTControl, KTImageView::setUpClassDescription)

namespace {

// mouseDown writes this type and the drop methods read it back, so an image dragged out of one
// image view can be dropped on another. The two sides must use the same string.
constexpr const char* kImageReferenceType = "KTImageRefPBoardType";
constexpr const char* kPathType = "KTPosixPathPboardType";
// The same value is offered by mouseDown and answered by draggingUpdated, so the source and the
// destination of a drag agree on the operation.
constexpr int kGenericDragOperation = 4;
// Full opacity.
constexpr KTCompositeMode kCompositeMode = 2;
// Width and height follow the destination.
constexpr int kStretchBoth = 18;

KTString* staticString(const char* text) { return KTString::createStaticWithConstCString(text); }

} // namespace

void KTImageView::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTImageView, _image, "KTImage", false);
    KT_ATTRIBUTE_MEMBER(d, KTImageView, _imageAlignment);
    KT_ATTRIBUTE_MEMBER(d, KTImageView, _imageScaling);
    KT_ATTRIBUTE_MEMBER(d, KTImageView, _borderStyle);
    KT_RELATIONSHIP_MEMBER(d, KTImageView, _backgroundColor, "KTColor", false);
    KT_ATTRIBUTE_MEMBER(d, KTImageView, _dragEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTImageView, _dropEnabled);
}

void KTImageView::initObject()
{
    KTControl::initObject();
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, staticString("KTAppearanceChangedNotification"), nullptr);
}

// Observation ends first, so that no appearance change can reach handleNotification while the
// image and colour are being let go.
void KTImageView::releaseObjects()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    KTReleaseAndClear(_image);
    KTReleaseAndClear(_backgroundColor);
    KTControl::releaseObjects();
}

// A view that others still retain after its hierarchy is gone stops following appearance changes
// here and gives up its image early. releaseObjects unregisters again for views that did not come
// this way.
void KTImageView::responderHierarchyWillBeReleased()
{
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, nullptr, nullptr);
    setImage(nullptr);
    KTControl::responderHierarchyWillBeReleased();
}

// Reloads the image under its own resource name, so that the new appearance can supply its
// variant. Images without a resource name, such as dropped files, stay as they are. The
// notification goes on to the control in either case.
void KTImageView::handleNotification(KTNotification* notification)
{
    KTString* name = notification ? notification->getName() : nullptr;
    if (name && name->isEqualToCString("KTAppearanceChangedNotification") && _image && _image->getResourceName()) {
        // The name belongs to the image that setImage is about to let go, so it is held until the
        // replacement is done.
        KTRef<KTString> resourceName = KTRef<KTString>::retain(_image->getResourceName());
        setImage(KTImage::createWithResourceNamed(resourceName.get()));
    }
    KTControl::handleNotification(notification);
}

// Lets a caller reach the two image name methods by selector text. The result of getImageName goes
// back through the argument storage; the return value is 0 for both.
intptr_t KTImageView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    KTAssert(selector);
    if (std::strcmp(selector, "setImageName") == 0) {
        setImageName(KTGetTypedArgument<KTString*>("KTString *", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "getImageName") == 0) {
        KTSetTypedResult<KTString*>("KTString *", arguments, getImageName());
        return 0;
    }
    return KTControl::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// Settings

void KTImageView::setImage(KTImage* image)
{
    // Compares pointers, not contents: an image that was changed in place and is set again causes
    // no redisplay, so the caller has to ask for one.
    if (image == _image)
        return;
    KTAssign(_image, image);
    setNeedsDisplay();
}

void KTImageView::setObjectValue(KTObject* value) { setImage(KTCast<KTImage>(value)); }

KTObject* KTImageView::getObjectValue() { return _image; }

// The name itself is not stored. One that finds no image clears the view, and getImageName then
// answers nil rather than the name asked for.
void KTImageView::setImageName(KTString* name)
{
    if (!name || name->getLength() == 0) {
        setImage(nullptr);
        return;
    }
    setImage(KTImage::createWithResourceNamed(name));
}

KTString* KTImageView::getImageName() { return _image ? _image->getResourceName() : nullptr; }

void KTImageView::setImageAlignment(KTImageAlignment alignment)
{
    _imageAlignment = alignment;
    setNeedsDisplay();
}

void KTImageView::setImageScaling(KTImageScaling scaling)
{
    _imageScaling = scaling;
    setNeedsDisplay();
}

void KTImageView::setBorderStyle(KTBorderStyle style)
{
    setNeedsDisplay();
    _borderStyle = style;
}

void KTImageView::setBackgroundColor(KTColor* color)
{
    KTAssign(_backgroundColor, color);
    setNeedsDisplay();
}

// The area that drawRect fills with the background, clips to and fits the image into. Border style
// 0 and a missing appearance both give the full bounds.
_KTRect KTImageView::getContentRect()
{
    KTAppearance* appearance = _borderStyle != 0 ? getAppearance() : nullptr;
    return appearance ? appearance->getContentRectForBorderStyle(_borderStyle, getBounds()) : getBounds();
}

//==============================================================================
// Drawing

void KTImageView::drawRect(_KTRect dirty)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    const _KTRect content = getContentRect();
    // Each way out below this line has to restore the state, including the early return for
    // scaling 3; otherwise the clips set here would stay on the context for whatever draws next.
    context->saveState();
    context->addClipRect(dirty);
    if (_backgroundColor) {
        context->setColor(_backgroundColor);
        context->fillRect(content);
    }
    // The border is drawn before the clip is narrowed to the content, since that clip would cut
    // the border itself away. From then on the image cannot paint over it.
    if (_borderStyle != 0) {
        if (KTAppearance* appearance = getAppearance())
            appearance->drawBorder(context, _borderStyle, getBounds());
        context->addClipRect(content);
    }
    if (_image) {
        _KTSize size = _image->getSize();
        if (_imageScaling == 3) {
            // The target is the bounds and not the content rectangle. With a border the image is
            // therefore stretched to the outer size, and the clip set above hides the part under
            // the border.
            KTBitmapAppearance::drawImageInRect(_image, _image->getBounds(), getBounds(), kStretchBoth);
            context->restoreState();
            return;
        }
        bool isScaled = false;
        // Shrinks but does not enlarge, and treats each axis alone, so proportions may change. An
        // image of 200 by 50 in a content of 100 by 40 is first scaled to 100 by 50, then to 100
        // by 40. The local size carries the reduced width into the second call; without that the
        // height step would ask for the full width again.
        if (_imageScaling == 1) {
            if (size.width > content.width) {
                _image->scaleToSize(KTMakeSize(content.width, size.height));
                size.width = content.width;
                isScaled = true;
            }
            if (size.height > content.height) {
                _image->scaleToSize(KTMakeSize(size.width, content.height));
                size.height = content.height;
                isScaled = true;
            }
        }
        const _KTRect centred = KTCenteredRect(content, size);
        // Centring can give a fractional origin, for example 0.5 for an image of 64 in a content
        // of 65. Rounding down puts the image on whole coordinates.
        const float x0 = std::floor(centred.x);
        const float y0 = std::floor(centred.y);
        // A scaled image is composited whole, and the clip to the dirty rectangle limits what is
        // painted. An unscaled one is cut to the dirty part first, so small updates of a large
        // image copy little.
        if (isScaled)
            _image->compositeAtPoint(KTMakePoint(x0, y0), kCompositeMode);
        else {
            // The source rectangle is in image coordinates, hence the subtraction. With the image
            // at x 10 and a dirty area starting at x 30, copying starts at x 20 within the image
            // and lands at x 30 in the view. No overlap means nothing is copied.
            const _KTRect visible = KTIntersectionRect(KTMakeRect(x0, y0, size.width, size.height), dirty);
            if (visible.width > 0 && visible.height > 0)
                _image->compositeRectAtPoint(KTMakeRect(visible.x - x0, visible.y - y0, visible.width, visible.height),
                    KTMakePoint(visible.x, visible.y), kCompositeMode);
        }
    }
    context->restoreState();
}

//==============================================================================
// Dragging out and dropping in

bool KTImageView::respondsToMouseEvents() { return _dragEnabled && _image; }

// Starts the drag at once, without waiting for the mouse to move. It does not test the drag
// setting itself but relies on respondsToMouseEvents for that. The picture under the mouse is the
// whole view as displayed, background and border included, while the pasteboard carries the image
// object itself.
void KTImageView::mouseDown(_KTPoint, int, int)
{
    KTRootView* root = getRootView();
    if (!root)
        return;
    KTRef<KTImage> shown = KTRef<KTImage>::adopt(KTNewObject<KTImage>());
    lockFocus();
    // A failure is caught only long enough to unlock the focus and is then raised again. Leaving
    // directly would keep the focus locked. The copy into the snapshot below follows the same
    // pattern.
    KTException* failure = KTCatchException([&] { shown->initWithFocusedViewRect(getBounds()); });
    unlockFocus();
    if (failure)
        failure->raise();
    // The drag takes its picture from an offscreen bitmap: what the window
    // shows is copied into one.
    KTImage* snapshot = KTImage::createOffscreenBitmapWithSize(shown->getSize());
    snapshot->lockFocus();
    failure = KTCatchException([&] { shown->compositeAtPoint(KTMakePoint(0, 0), kCompositeMode); });
    snapshot->unlockFocus();
    if (failure)
        failure->raise();
    KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
    // The drag pasteboard is shared, so what an earlier drag left there must go before the new
    // reference is set.
    pasteboard->reset();
    if (_image)
        pasteboard->setObjectReferenceForType(_image, staticString(kImageReferenceType));
    root->dragImage(snapshot, transformPointToView(KTMakePoint(0, 0), nullptr), KTEvent::getCurrentEvent(), pasteboard,
        kGenericDragOperation);
}

// Shared test of draggingUpdated and prepareForDragOperation. A reference counts only if it really
// is an image, but a path counts by its type alone: the file is not opened while the mouse moves,
// so performDragOperation may still find that it does not load.
bool KTImageView::offersImage(KTDraggingInfo* info)
{
    KTPasteboard* pasteboard = info ? info->getDraggingPasteboard() : nullptr;
    if (!pasteboard)
        return false;
    if (KTCast<KTImage>(pasteboard->getObjectReferenceForType(staticString(kImageReferenceType))))
        return true;
    return pasteboard->getAvailableTypeFromList(KTList::createWithObjects(staticString(kPathType), nullptr)) != nullptr;
}

int KTImageView::draggingUpdated(KTDraggingInfo* info)
{
    if (!_dropEnabled)
        return KTControl::draggingUpdated(info);
    return offersImage(info) ? kGenericDragOperation : KTControl::draggingUpdated(info);
}

bool KTImageView::prepareForDragOperation(KTDraggingInfo* info)
{
    if (!_dropEnabled)
        return KTControl::prepareForDragOperation(info);
    return offersImage(info) || KTControl::prepareForDragOperation(info);
}

bool KTImageView::performDragOperation(KTDraggingInfo* info)
{
    KTPasteboard* pasteboard = _dropEnabled && info ? info->getDraggingPasteboard() : nullptr;
    if (!pasteboard)
        return KTControl::performDragOperation(info);
    KTImage* image = KTCast<KTImage>(pasteboard->getObjectReferenceForType(staticString(kImageReferenceType)));
    // A file path takes precedence over an image reference when the pasteboard holds both.
    if (auto* path = KTCast<KTFilePath>(pasteboard->getObjectForType(staticString(kPathType))))
        image = KTImage::createWithContentsOfFile(path);
    if (!image)
        return KTControl::performDragOperation(info);
    setImage(image);
    // setImage does nothing when the dropped image is the one already shown, so the redisplay is
    // requested here as well.
    setNeedsDisplay();
    // The drag is still finishing: show the new image now.
    KTEvent::didDispatchEvent(nullptr);
    return true;
}
