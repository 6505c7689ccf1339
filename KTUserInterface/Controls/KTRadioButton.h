// KTRadioButton: a button drawn as a radio button, a round marker with its
// title beside it, whose value (0 off, 1 on) is the marker's state. A click
// toggles it like any toggling button; keeping a group exclusive is the
// business of the control matrix or matrix controller that holds it.
//
//     KTRef<KTRadioButton> mono = KTRef<KTRadioButton>::adopt(KTNewObject<KTRadioButton>());
//     mono->setTitle(KTSTR("Mono"));
//     controller->addControl(mono.get());     // the controller keeps one on
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTButton.h"

class KTRadioButton : public KTButton {
    KT_DECLARE_CLASS(KTRadioButton)
public:
    KTRadioButton();
    // Always as type 3, left-aligned, without a focus ring.
    void drawRect(_KTRect rect) override;
    bool handleEvent(KTEvent* event) override;
};

KTObject* _KTNew_KTRadioButton();
