// The header cell of a table column.
#include "KTUserInterface/Tables/KTTableHeaderField.h"

#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"

// Draws one header cell in layers: the appearance's background first, then the title in black on
// top. Without an appearance or a graphics context nothing is drawn; without a font or a title the
// background stands alone.
KT_IMPLEMENT_CLASS(KTTableHeaderField, KTControl)

namespace {

// The header strip is 20 pixels high; its text sits on this baseline.
constexpr float kHeaderBaseline = 14;
constexpr float kHeaderTextInset = 3;

} // namespace

KTTableHeaderField::KTTableHeaderField() { _isSmall = true; }

void KTTableHeaderField::drawRect(_KTRect)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    const _KTRect bounds = getBounds();
    appearance->drawControlBackground(context, KTControlTypeHeaderField, bounds, 4, getIntValue(), isEnabled(), isPressed(), false);
    // The field's own font wins over the appearance's system font.
    KTFont* font = _font ? _font : appearance->getSystemFont();
    if (!font || !getTitle())
        return;
    context->setFont(font);
    context->setColor(KTColor::createWithRGBValues(0, 0, 0));
    // The inset counts on both sides, so a cell 100 wide leaves 94 for the title.
    KTString* text = font->getCuttedStringToFitSize(getTitle(), KTMakeSize(bounds.width - 2 * kHeaderTextInset, bounds.height));
    context->drawString(text, bounds.x + kHeaderTextInset, bounds.y + kHeaderBaseline);
}
