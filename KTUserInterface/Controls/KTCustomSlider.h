// Two sliders drawn entirely from the appearance's images: KTCustomSlider,
// a linear fader (control type 16, "VolumeSlider"), which moves as KTSlider
// does; and KTCustomCircularSlider, a rotary knob (control type 15,
// "CircularSlider") turned by dragging: 100 units right or up cross the
// whole range (1000 with the fine-tuning key), left or down turn it back.
// The knob can offer a context menu on the secondary button. Both keep the
// slider's control type (14) and send their actions while dragged.
//
//     KTRef<KTCustomCircularSlider> pan = KTRef<KTCustomCircularSlider>::adopt(KTNewObject<KTCustomCircularSlider>());
//     pan->setMinFloatValue(-1);      // a symmetric range: the arc starts at the top
//     pan->setMaxFloatValue(1);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTSlider.h"

class KTMenu;

class KTCustomSlider : public KTSlider {
    KT_DECLARE_CLASS(KTCustomSlider)
public:
    KTCustomSlider();
    // The knob at the normalized value, 1 − that on a vertical fader.
    void drawRect(_KTRect rect) override;
};

class KTCustomCircularSlider : public KTSlider {
    KT_DECLARE_CLASS(KTCustomCircularSlider)
public:
    KTCustomCircularSlider();
    void releaseObjects() override;
    void responderHierarchyWillBeReleased() override;
    // Retained; opened by the secondary button at the knob's bottom-left corner.
    void setMenu(KTMenu* menu);
    KTMenu* getMenu() const { return _menu; }
    // The second knob value is 0 for a range symmetric around zero, else 1.
    void drawRect(_KTRect rect) override;
    // A primary press turns the knob until the button is released; the
    // default key resets it; the secondary button opens the menu.
    bool handleEvent(KTEvent* event) override;

private:
    KTMenu* _menu = nullptr;
};

KTObject* _KTNew_KTCustomSlider();
KTObject* _KTNew_KTCustomCircularSlider();
