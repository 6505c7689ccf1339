// An appearance that records the knobs controls ask it to draw, besides the
// backgrounds and texts its base records.
#pragma once

#include "Controls/KTButtonTestSupport.h"

struct TestKnobCall {
    int type = 0;
    _KTRect rect = {0, 0, 0, 0};
    float value = 0;
    float size = 0;
    bool enabled = false;
    bool pressed = false;
};

class TestKnobSpyAppearance : public TestSpyAppearance {
    KT_DECLARE_CLASS(TestKnobSpyAppearance)
public:
    void drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect rect, float value, float size, char enabled,
        char pressed, char focused) override;
    std::vector<TestKnobCall> knobs;
};
