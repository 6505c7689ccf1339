// The label: captions made to fit, values through a formatter, cropped
// drawing and strings dropped on it.
#include "KTUserInterface/Controls/KTLabel.h"

#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Text/KTFont.h"

// Shows a title as static text and turns object values into that title. Values come in through
// setObjectValue, by way of the formatter if there is one, and dropped strings go straight to the
// title. Drawing reads the title anew each time, so cropping affects what is painted and not what
// is stored.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTLabel, KTControl, KTLabel::setUpClassDescription)

KTLabel::KTLabel() { _textAlignment = 1; }

void KTLabel::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTLabel, _formatter, "KTFormatter", false);
}

void KTLabel::releaseObjects()
{
    KTReleaseAndClear(_formatter);
    KTControl::releaseObjects();
}

// Builds the caption in a fresh string, so the caller's string does not gain the colon. A new
// label has no formatter, so the text takes the plain string path of setObjectValue. If "Gain:"
// measures 30 by 12, the frame becomes 30 by 18; without a font it is 0 by 6.
KTLabel* KTLabel::createWithString(KTString* string)
{
    KTLabel* label = KTNewObject<KTLabel>();
    label->autorelease();
    KTString* text = KTNewObject<KTString>();
    text->autorelease();
    if (string)
        text->appendString(string);
    text->appendString(KTSTR(":"));
    label->setObjectValue(text);
    KTFont* font = label->getUsedFont();
    const _KTSize size = font ? font->getSizeOfString(text) : KTMakeSize(0, 0);
    label->setFrame(KTMakeRect(0, 0, size.width, size.height + 6));
    return label;
}

// Nil is handled before the formatter, which therefore is not asked to format a missing value.
void KTLabel::setObjectValue(KTObject* value)
{
    if (!value) {
        setTitle(KTString::getEmptyString());
        return;
    }
    if (_formatter) {
        setTitle(_formatter->getStringValueForObjectValue(value));
        return;
    }
    if (value->isMemberOfClassWithName(KTSTR("KTString"))) {
        setStringValue(static_cast<KTString*>(value));
        return;
    }
    // The description may be nil, and the %s in the log needs a real C string.
    KTString* description = value->getObjectDescription();
    KTLog("Label: Cannot set value '%s'", description ? description->getCString() : "");
}

// The title already shown is not converted again; the formatter applies from the next
// setObjectValue on.
void KTLabel::setFormatter(KTFormatter* formatter)
{
    KTAssign(_formatter, formatter);
    setNeedsDisplay();
}

// The bare text size, without the 6 that createWithString adds to the height.
_KTSize KTLabel::getSizeToFitCurrentContent()
{
    KTFont* font = getUsedFont();
    return font ? font->getSizeOfString(getTitle()) : KTMakeSize(0, 0);
}

void KTLabel::drawRect(_KTRect)
{
    KTAppearance* appearance = getAppearance();
    KTGraphicsContext* context = getGraphicsContext();
    if (!appearance || !context)
        return;
    KTString* text = getTitle();
    if (getTextCropping() != 0) {
        KTFont* font = _font ? _font : appearance->getSystemFont();
        // Cropping is given the context, so the font has to be set on it beforehand. The label's
        // own font comes first, then the appearance's system font.
        context->setFont(font);
        const _KTRect content = appearance->getControlContentRect(KTControlTypeLabel, getBounds());
        text = getCroppedTitle(text, context, KTMakeSize(content.width, content.height));
    }
    appearance->drawControlText(context, KTControlTypeLabel, getBounds(), text, getFont(), getTextAlignment(), _isEnabled, false, false);
}

void KTLabel::concludeDragOperation(KTDraggingInfo* info)
{
    // Without dragging information, or when that has no pasteboard, the shared drag pasteboard is
    // read instead.
    KTPasteboard* pasteboard = info ? info->getDraggingPasteboard() : nullptr;
    if (!pasteboard)
        pasteboard = KTPasteboard::getDragPasteboard();
    // Anything but a string is no title.
    if (KTString* text = KTCast<KTString>(pasteboard->getObjectForType(KTSTR("KTStringPboardType"))))
        setTitle(text);
}
