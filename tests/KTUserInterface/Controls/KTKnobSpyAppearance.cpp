/*
 * Notes each knob request, all but its focus flag, in a growing list, then has KTAppearance draw
 * the knob as usual.
 */
#include "Controls/KTKnobSpyAppearance.h"

KT_IMPLEMENT_CLASS(TestKnobSpyAppearance, TestSpyAppearance)

void TestKnobSpyAppearance::drawControlKnob(KTGraphicsContext* context, KTControlType type, _KTRect rect, float value, float size,
    char enabled, char pressed, char focused)
{
    knobs.push_back(TestKnobCall{type, rect, value, size, enabled != 0, pressed != 0});
    KTAppearance::drawControlKnob(context, type, rect, value, size, enabled, pressed, focused);
}
