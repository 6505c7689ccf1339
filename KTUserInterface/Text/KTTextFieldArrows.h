// KTTextFieldArrows: the small stepper beside a text field, an upper arrow
// that steps the field's value up and a lower one that steps it down. A click
// steps once; holding the button repeats after half a second at the
// formatter's increment interval; dragging out of the arrows turns the
// gesture into a continuous change of one step per point of vertical
// distance. The arrows never compute values: every step asks the field to
// increment a text (_incrementValueBy), which asks the field's formatter.
//
//     KTTextFieldArrows* arrows = ...;       // from an interface definition
//     arrows->setTextField(gainField);
//
// Only one arrows view tracks the mouse at a time, so the state of a gesture
// (start text, timers) is kept once for the program.
//
// Object archive, after the view's fields: the text field (object).
//
// Threads: main thread only; the timers fire on the main event loop.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstdint>

class KTTextField;

class KTTextFieldArrows : public KTView {
    KT_DECLARE_CLASS(KTTextFieldArrows)
public:
    KTTextFieldArrows();
    void releaseObjects() override;
    // Lets go of the field, which holds the arrows too.
    void responderHierarchyWillBeReleased() override;
    void encodeWithCoder(KTCoder* coder) override;
    // A slot holding anything but a text field reads as no field.
    void initWithCoder(KTCoder* coder) override;

    // Retained; the same field changes nothing.
    void setTextField(KTTextField* field);
    KTTextField* getTextField() const { return _textField; }
    // A field is attached and enabled; otherwise the mouse is ignored.
    bool isEnabled();
    bool respondsToMouseEvents() override { return isEnabled(); }

    // Positive while the upper arrow is pressed, negative for the lower one,
    // 0 otherwise; while the button is held, the steps from the start text
    // that the next repeat applies.
    int getStep() const { return _step; }

    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint lastPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    // Each half as a push button background with its arrow picture (pictures
    // 5 and 6), pressed while its arrow is.
    void drawRect(_KTRect rect) override;

    // The gesture's timers (delay, then repeats).
    static void _startRepeating(void* arrows);
    static void _repeat(void* arrows);

private:
    void stopTracking();

    KTTextField* _textField = nullptr;
    int32_t _step = 0;
};

KTObject* _KTNew_KTTextFieldArrows();
