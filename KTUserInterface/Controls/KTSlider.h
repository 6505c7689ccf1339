// KTSlider: the linear slider, drawn by the current appearance as control
// type 14 ("Slider"); wider than high it runs left to right, otherwise
// (square included) bottom to top. Its value moves between a float minimum
// and maximum as the knob is dragged, the track clicked, the wheel turned;
// a click with the default key (Option) resets it to its default object
// value, and the fine-tuning key (Shift) slows a drag tenfold and turns a
// click on the track into one small step. Dragging sends the action with
// the tracking states 1, 2, ..., 3 while the slider sends continuously.
//
// An optional scaling function maps the value callers see to the knob's
// place: the stored value is always in knob space.
//
//     KTRef<KTSlider> gain = KTRef<KTSlider>::adopt(KTNewObject<KTSlider>());
//     gain->setFrame(KTMakeRect(10, 10, 150, 20));
//     gain->setScalingFunction(&KTSqrtScalingFunc);   // small values get more track
//     gain->setFloatValue(0.25f);                     // the knob sits in the middle
//
// Binary archive: the control's fields, then the minimum and the maximum
// (floats). No class version.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTControl.h"

// 0: from the callers' value to knob space; 1: back.
using KTSliderScalingFunctionDirection = int;
using KTSliderScalingFunction = float (*)(float value, KTSliderScalingFunctionDirection direction);

// The square root into knob space, the square back.
float KTSqrtScalingFunc(float value, KTSliderScalingFunctionDirection direction);

class KTSlider : public KTControl {
    KT_DECLARE_CLASS(KTSlider)
public:
    KTSlider();
    static void setUpClassDescription(KTClassDescription* d);
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;

    //==============================================================================
    // Range and value

    // Redisplay; the integer bound becomes the float bound truncated.
    virtual void setMinFloatValue(float value);
    virtual float getMinFloatValue();
    virtual void setMaxFloatValue(float value);
    virtual float getMaxFloatValue();
    // The integer bound, and the float bound to the same number.
    void setMinIntValue(int value) override;
    void setMaxIntValue(int value) override;
    // Through the scaling function when one is set; never limited.
    void setFloatValue(float value) override;
    float getFloatValue() override;
    // Exactly a KTNumber or a KTString sets the float value; anything else,
    // nil included, the minimum.
    void setObjectValue(KTObject* value) override;
    // A new number of the float value.
    KTObject* getObjectValue() override;
    virtual void setScalingFunction(KTSliderScalingFunction function);
    virtual KTSliderScalingFunction getScalingFunction();
    // The knob's place from 0 to 1, without the scaling function; an empty
    // range answers 0.
    virtual void setNormalizedFloatValue(float position);
    virtual float getNormalizedFloatValue();
    // The step of a click on the track with the fine-tuning key: 0.05.
    virtual float getNormalizedClickIncrement();

    //==============================================================================
    // Geometry

    virtual bool isHorizontal();
    virtual bool isVertical();
    // A vertical slider's value grows upward.
    virtual bool isVerticallyFlipped();
    virtual _KTRect getKnobRect();
    virtual _KTRect getContentRect();

    //==============================================================================
    // Drawing and events

    void drawRect(_KTRect rect) override;
    bool isOpaque() override;
    // The wheel, presses (reset, step, jump) and the drag that follows.
    bool handleEvent(KTEvent* event) override;

    //==============================================================================
    // The keys of all sliders: default 8 (Option), fine-tuning 4 (Shift).
    // Flags of 0 fail the assertion "flags != 0".

    static int getDefaultDefaultKeyFlags();
    static void setDefaultDefaultKeyFlags(int flags);
    static int getDefaultFineTuningKeyFlags();
    static void setDefaultFineTuningKeyFlags(int flags);

protected:
    // The knob's place along the track for a position: 1 - position on a
    // flipped slider.
    float getKnobPosition();
    // Follows the mouse from a press on the knob until the button is released.
    void trackKnob(_KTPoint point, _KTRect knob, _KTRect content);

    float _minFloatValue = 0;
    float _maxFloatValue = 1;
    KTSliderScalingFunction _scalingFunction = nullptr;
};

KTObject* _KTNew_KTSlider();
