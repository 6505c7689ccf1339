// The text and check-box cell prototypes of table columns.
#include "KTUserInterface/Tables/KTTableDataField.h"

#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"

#include <algorithm>
#include <cmath>

// Converts and draws the values of table cells. A text cell stores its formatter's text as the
// title, draws that title, and asks the formatter to turn the string back into an object when its
// value is read. A check-box cell keeps an integer value, follows the mouse with a pressed flag,
// and toggles and sends its action on release. The free functions hold the font choice and text
// placement, so that cells drawn through them line up.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTableDataField, KTControl, KTTableDataField::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTTableBoolDataField, KTControl)

KTFont* KTTableCellFont(KTFont* own) { return own ? own : KTFont::getUserFontOfHeight(10); }

void KTDrawTableCellText(KTControl* control, KTString* text, KTFont* font, float margin)
{
    KTGraphicsContext* context = control->getGraphicsContext();
    if (!context || !font || !text)
        return;
    const _KTRect bounds = control->getBounds();
    context->setFont(font);
    // The margin is taken off on both sides: a cell 100 wide with a margin of 3 leaves 94 for the
    // text.
    KTString* cut = font->getCuttedStringToFitSize(text, KTMakeSize(bounds.width - 2 * margin, bounds.height));
    // drawString places the baseline, so the ascender is added to the line's top.
    context->drawString(cut, bounds.x + margin, bounds.y + KTTableCellTextTop(font, bounds.height, margin) + font->getAscender());
}

float KTTableCellTextTop(KTFont* font, float height, float margin)
{
    // The line's whole extent, ascent and descent, is what must fit: a row
    // too low for it below the margin gets its text centred instead, so
    // that no descender is cut at the row's bottom.
    const CarbonFont* record = font ? font->getPrivate() : nullptr;
    // Without a font record the font's height stands in, and without a font 0.
    const float lineHeight = record ? float(record->ascent + record->descent) : (font ? font->getHeight() : 0);
    if (margin + lineHeight <= height)
        return margin;
    return std::max(0.0f, std::floor((height - lineHeight) / 2));
}

//==============================================================================
// KTTableDataField

KTTableDataField::KTTableDataField() { _isSmall = true; }

void KTTableDataField::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTTableDataField, _formatter, "KTFormatter", false);
}

void KTTableDataField::releaseObjects()
{
    KTReleaseAndClear(_formatter);
    KTControl::releaseObjects();
}

void KTTableDataField::setFormatter(KTFormatter* formatter) { KTAssign(_formatter, formatter); }

void KTTableDataField::setObjectValue(KTObject* value)
{
    // With a formatter the object itself is not kept, just its text. Changing the formatter later
    // does not rewrite a title already set.
    if (_formatter)
        setTitle(_formatter->getStringValueForObjectValue(value));
    else
        KTControl::setObjectValue(value);
}

KTObject* KTTableDataField::getObjectValue()
{
    // The result depends on the formatter being able to read back its own text.
    if (_formatter)
        return _formatter->getObjectValueForStringValue(getStringValue());
    return KTControl::getObjectValue();
}

KTFont* KTTableDataField::getUsedFont() { return KTTableCellFont(_font); }

float KTTableDataField::getMargin() { return kKTTableCellMargin; }

_KTSize KTTableDataField::getMinFrameSize()
{
    KTFont* font = getUsedFont();
    // A font 12 high gives 18; without a font the two margins alone remain.
    return KTMakeSize(10, (font ? font->getHeight() : 0) + 2 * getMargin());
}

void KTTableDataField::drawRect(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    KTFont* font = getUsedFont();
    if (!context || !font)
        return;
    KTString* text = getTitle();
    if (!text)
        return;
    context->setFont(font);
    const _KTRect bounds = getBounds();
    // Cropping comes before the choice of alignment, so it applies to both drawing paths below.
    if (getTextCropping() != 0)
        text = getCroppedTitle(text, context, KTMakeSize(bounds.width - 2 * getMargin(), bounds.height));
    const int alignment = getTextAlignment();
    // These two values take the shared path with margin and cutting; the others are placed by the
    // context within the full bounds, without the margin.
    if (alignment == 0 || alignment == 255)
        KTDrawTableCellText(this, text, font, getMargin());
    else
        context->drawStringInRect(text, bounds, alignment);
}

//==============================================================================
// KTTableBoolDataField

float KTTableBoolDataField::getMargin() { return kKTTableCellMargin; }

_KTSize KTTableBoolDataField::getMinFrameSize() { return KTMakeSize(12, 12); }

void KTTableBoolDataField::drawRect(_KTRect)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    appearance->drawControlBackground(context, KTControlTypeSwitchButton, getBounds(), 4, getIntValue(), isEnabled(), _pressed, false);
}

bool KTTableBoolDataField::respondsToMouseEvents() { return true; }

void KTTableBoolDataField::mouseDown(_KTPoint, int, int)
{
    // The press is taken as inside without testing the point.
    _pressed = true;
    setNeedsDisplay();
}

void KTTableBoolDataField::mouseMoved(_KTPoint point, _KTPoint, int)
{
    const bool inside = KTPointInRect(point, getBounds());
    // Redisplay is requested just when the pointer crosses the cell's border, not on every move.
    if (inside != _pressed) {
        _pressed = inside;
        setNeedsDisplay();
    }
}

void KTTableBoolDataField::mouseUp(_KTPoint, int)
{
    // The point of release is not tested; the flag left by the last press or move decides.
    if (_pressed) {
        // Toggling comes first so that the action's receiver reads the new value.
        toggleValue();
        sendAction();
    }
    // Cleared after the action, so isTrackingPressed still returns true while the action is being
    // sent.
    _pressed = false;
    setNeedsDisplay();
}

KTObject* KTTableBoolDataField::getObjectValue() { return KTNumber::createWithIntValue(getIntValue()); }

// Any nonzero value becomes 0, and 0 becomes 1.
void KTTableBoolDataField::toggleValue() { setIntValue(!getIntValue()); }
