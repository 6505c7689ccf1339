// Control archives from arbitrary bytes (controls, sliders and scrollers
// saved in a document or an interface file): the read answers nil or a
// control whose values, positions, geometry, description and actions are
// then asked for without crashing, and which is taken apart. Objects' own
// coding may raise; that is caught.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Controls/KTSlider.h"

#include <cmath>

ZEPHRA_FUZZ_TARGET(fuzz_control_archive)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    // Named here so that the control classes are linked and registered.
    KTControl::getClassDescriptionOfClass();
    KTSlider::getClassDescriptionOfClass();
    KTScroller::getClassDescriptionOfClass();
    KTObject* root = fuzzDecodeArchive(data, size, KTList::createWithObjects(KTSTR("KTControl"), KTSTR("KTSlider"),
        KTSTR("KTScroller"), KTSTR("KTView"), KTSTR("KTList"), KTSTR("KTString"), nullptr));
    if (KTControl* control = KTCast<KTControl>(root)) {
        KTCatchException([&] {
            control->getObjectDescription();
            control->getObjectValue();
            control->setFloatValue(control->getFloatValue() * 2);
            if (KTSlider* slider = KTCast<KTSlider>(control)) {
                const float position = slider->getNormalizedFloatValue();
                if (std::isnan(position) && !std::isnan(slider->getFloatValue()))
                    __builtin_trap();
                slider->getKnobRect();
                slider->getContentRect();
                slider->setNormalizedFloatValue(0.5f);
            }
            if (KTScroller* scroller = KTCast<KTScroller>(control)) {
                scroller->_isUsable();
                scroller->getIncreaseArrowRect();
                scroller->getNormalizedClickIncrement();
            }
        });
        KTCatchException([&] { control->responderHierarchyWillBeReleased(); });
    }
    return 0;
}
