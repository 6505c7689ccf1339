// KTFontWell: the focused well, the selected font, its title, drawing and
// the click that opens the font panel.
#include "KTUserInterface/Controls/KTFontWell.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Text/KTFont.h"

KT_IMPLEMENT_CLASS(KTFontWell, KTControl)

namespace {

KTFontWell* gFocusedFontWell = nullptr;

// The well draws as a text field with this border.
constexpr KTBorderStyle kBorderStyle = 8;

} // namespace

void KTFontWell::releaseObjects()
{
    KTReleaseAndClear(_selectedFont);
    KTControl::releaseObjects();
}

KTFontWell* KTFontWell::getFocusedFontWell() { return gFocusedFontWell; }

void KTFontWell::setFocusedFontWell(KTFontWell* fontWell) { KTAssign(gFocusedFontWell, fontWell); }

void KTFontWell::setSelectedFont(KTFont* font)
{
    // Compares the objects, not what they describe: a second object for an equal font is taken
    // over and redraws the well.
    if (font == _selectedFont)
        return;
    KTAssign(_selectedFont, font);
    setNeedsDisplay();
}

void KTFontWell::setObjectValue(KTObject* value)
{
    // The class name is tested before the cast because any object may be passed in. Null is caught
    // first and clears the selection.
    setSelectedFont(value && value->isMemberOfClassWithName(KTSTR("KTFont")) ? static_cast<KTFont*>(value) : nullptr);
}

KTObject* KTFontWell::getObjectValue() { return _selectedFont; }

KTString* KTFontWell::getTitle()
{
    if (!_selectedFont)
        return KTSTR("no Font set");
    KTString* name = _selectedFont->getName();
    // A font named "Sans" with height 12.7 and style mask 0 reads "Sans / 12 / 0".
    return KTString::createWithFormat("%@ / %i / %i", name ? name : KTSTR(""), int(_selectedFont->getHeight()),
        int(_selectedFont->getFontStyleMask()));
}

void KTFontWell::drawRect(_KTRect)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    appearance->drawControlBackground(context, KTControlTypeTextField, getBounds(), kBorderStyle, 0, isEnabled(), true, false);
    // The text is drawn in the control's own font, so the well describes the selected font without
    // being set in it.
    appearance->drawControlText(context, KTControlTypeTextField, getBounds(), getTitle(), getFont(), getTextAlignment(), isEnabled(),
        true, false);
}

void KTFontWell::mouseUp(_KTPoint point, int)
{
    // Releasing the button outside the well cancels the click.
    if (!KTPointInRect(point, getBounds()))
        return;
    // The well takes the focus before the panel opens, so that the panel's picks have their
    // receiver from the start.
    setFocusedFontWell(this);
    display();
    KTFont::showFontPanel(_selectedFont);
}
