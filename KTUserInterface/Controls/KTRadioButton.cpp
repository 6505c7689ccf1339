// The radio button.
#include "KTUserInterface/Controls/KTRadioButton.h"

#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

// Draws a KTButton as a radio marker with its title through the current appearance; the toggle
// flag set in the constructor and the inherited event handling do the rest.
KT_IMPLEMENT_CLASS(KTRadioButton, KTButton)

KTRadioButton::KTRadioButton() { _toggleValueOnSendingAction = true; }

void KTRadioButton::drawRect(_KTRect)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const _KTRect bounds = getBounds();
    // The integer value goes in as the marker's state; the title is drawn afterwards, over the
    // finished background.
    appearance->drawControlBackground(context, KTControlTypeRadioButton, bounds, 0, getIntValue(), isEnabled(), isPressed(), false);
    appearance->drawControlText(context, KTControlTypeRadioButton, bounds, getTitle(), getFont(), 0, isEnabled(), isPressed(), false);
}

bool KTRadioButton::handleEvent(KTEvent* event) { return KTButton::handleEvent(event); }
