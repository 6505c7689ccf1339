// Archives of the colour well, the image view, the progress bar, the
// disclosure triangle and the image-drawn sliders from arbitrary bytes: the
// read answers nil or a control whose colour, sub-wells, value and drawing
// inputs are then asked for without crashing, and which is taken apart.
// Objects' own coding may raise; that is caught.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTColorWell.h"
#include "KTUserInterface/Controls/KTCustomSlider.h"
#include "KTUserInterface/Controls/KTImageView.h"
#include "KTUserInterface/Controls/KTProgressBar.h"
#include "KTUserInterface/Controls/KTTriangle.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTColorGradient.h"

ZEPHRA_FUZZ_TARGET(fuzz_picture_control_archive)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    // Named here so that the classes are linked and registered.
    KTColorWell::getClassDescriptionOfClass();
    KTImageView::getClassDescriptionOfClass();
    KTProgressBar::getClassDescriptionOfClass();
    KTTriangle::getClassDescriptionOfClass();
    KTCustomSlider::getClassDescriptionOfClass();
    KTCustomCircularSlider::getClassDescriptionOfClass();
    KTColor::getClassDescriptionOfClass();
    KTColorGradient::getClassDescriptionOfClass();
    KTObject* root = fuzzDecodeArchive(data, size,
        KTList::createWithObjects(KTSTR("KTView"), KTSTR("KTList"), KTSTR("KTString"), KTSTR("KTControl"), KTSTR("KTColorWell"),
            KTSTR("KTColor"), KTSTR("KTColorGradient"), KTSTR("KTRadialColorGradient"), KTSTR("KTImageView"),
            KTSTR("KTProgressBar"), KTSTR("KTTriangle"), KTSTR("KTSlider"), KTSTR("KTCustomSlider"),
            KTSTR("KTCustomCircularSlider"), nullptr));
    KTView* view = KTCast<KTView>(root);
    if (!view)
        return 0;
    KTCatchException([&] {
        if (KTControl* control = KTCast<KTControl>(view)) {
            control->getObjectDescription();
            control->getObjectValue();
        }
        if (KTColorWell* well = KTCast<KTColorWell>(view)) {
            // Setting the decoded colour again lays out its sub-wells.
            well->setColor(well->getColor());
            if (well->getSubviews()->getCount() > 0 && !KTCast<KTColorGradient>(well->getColor()))
                __builtin_trap();
            well->setObjectValue(nullptr);
        }
        if (KTImageView* imageView = KTCast<KTImageView>(view)) {
            imageView->getContentRect();
            imageView->respondsToMouseEvents();
        }
        if (KTTriangle* triangle = KTCast<KTTriangle>(view))
            triangle->isOpen();
        if (KTSlider* slider = KTCast<KTSlider>(view))
            slider->getNormalizedFloatValue();
        view->getDrawingFrame();
    });
    KTCatchException([&] { view->responderHierarchyWillBeReleased(); });
    return 0;
}
