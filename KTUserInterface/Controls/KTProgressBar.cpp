// The progress bar: drawing through the appearance and the indeterminate flag.
#include "KTUserInterface/Controls/KTProgressBar.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTUserInterface/Appearances/KTAppearance.h"

// Draws the control's float value as a knob over a background, both supplied by the appearance,
// and asks that same appearance whether the bar is opaque.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTProgressBar, KTControl, KTProgressBar::setUpClassDescription)

void KTProgressBar::setUpClassDescription(KTClassDescription* d) { KT_ATTRIBUTE_MEMBER(d, KTProgressBar, _isIndetermined); }

void KTProgressBar::drawRect(_KTRect)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    appearance->drawControlBackground(context, KTControlTypeProgressBar, getBounds(), 0, 0, true, false, false);
    // Drawn after the background so that it lies on top; the float value is read anew at each
    // drawing.
    appearance->drawControlKnob(context, KTControlTypeProgressBar, getBounds(), getFloatValue(), 1, true, false, false);
}

bool KTProgressBar::isOpaque()
{
    KTAppearance* appearance = getAppearance();
    // Without an appearance the answer is false, matching drawRect, which then paints nothing.
    return appearance && appearance->isControlBackgroundOpaque(KTControlTypeProgressBar, getBounds());
}

void KTProgressBar::setIndetermined(bool flag)
{
    _isIndetermined = flag;
    setNeedsDisplay();
}
