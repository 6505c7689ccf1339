// How a control presents itself: the area it draws, fonts and alignment,
// shortened titles, tool tips (live values and the invalid mark), the space
// key, and the localisation of its title.
#include "KTUserInterface/Controls/KTControl.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Text/KTFont.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Windows/KTWindow.h"

namespace {

// Main thread only; the application sets it from a preference.
bool gRealtimeToolTipsEnabled = true;

// The shortest text cropping leaves: "..." and a character on either side.
constexpr int kShortestCroppedLength = 5;

// Accepts a null dictionary, so the tool tip methods below can pass _invalidIndicatorInfo without
// checking whether the mark is shown.
KTString* descriptionOf(KTDictionary* info)
{
    return info ? KTCast<KTString>(info->getObjectForKey(KTSTR("description"))) : nullptr;
}

} // namespace

//==============================================================================
// Drawing geometry

bool KTControl::isOpaque() { return false; }

// Being first responder is not enough: isKeyboardNavigationEnabled also requires an enabled
// control, so a control disabled while it has the focus draws no focus ring.
bool KTControl::isDrawnFocused()
{
    KTRootView* root = getRootView();
    return root && root->getFirstResponder() == this && isKeyboardNavigationEnabled();
}

// The area is the appearance's drawing rectangle for this control type, joined with that of the
// focus ring while the control is drawn focused. Without an appearance it is the plain frame.
_KTRect KTControl::getDrawingFrame()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    if (!appearance)
        return getFrame();
    const _KTRect frame = getFrame();
    _KTRect drawn = appearance->getControlDrawingRect(getControlType(), frame);
    if (isDrawnFocused())
        drawn = KTUnionRect(drawn, appearance->getKeyboardFocusIndicatorDrawingRect(getControlType(), frame));
    return drawn;
}

// Works in the control's own coordinates and, unlike getDrawingFrame, leaves the focus ring out.
_KTRect KTControl::getDrawingBounds()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return appearance ? appearance->getControlDrawingRect(getControlType(), getBounds()) : getBounds();
}

//==============================================================================
// Fonts, alignment and size

void KTControl::setFont(KTFont* font)
{
    KTAssign(_font, font);
    setNeedsDisplay();
}

KTFont* KTControl::getFont() { return _font; }

// The control's own font wins, then the appearance's system font. The result is null when there is
// neither, so callers must allow for that.
KTFont* KTControl::getUsedFont()
{
    if (_font)
        return _font;
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return appearance ? appearance->getSystemFont() : nullptr;
}

void KTControl::setTextAlignment(int alignment)
{
    _textAlignment = alignment;
    setNeedsDisplay();
}

int KTControl::getTextAlignment() { return _textAlignment; }

void KTControl::setTextCropping(KTTextCropping cropping)
{
    _textCropping = cropping;
    setNeedsDisplay();
}

KTTextCropping KTControl::getTextCropping() { return _textCropping; }

void KTControl::setSmall(bool flag) { _isSmall = flag; }

void KTControl::setWindow(KTWindow* window)
{
    // Once small, a control stays small in every window.
    if (window && window->preferresSmallControls())
        _isSmall = true;
    // The size flag is settled before the base class learns of the window. A null window, meaning
    // removal, leaves the flag alone and asks for no redraw.
    KTView::setWindow(window);
    if (window)
        setNeedsDisplay();
}

bool KTControl::isSmall() { return KTView::isSmall(); }

//==============================================================================
// Title cropping

KTString* KTControl::getCroppedTitle(KTString* text, KTGraphicsContext* context, _KTSize size)
{
    // Widths are measured with the context's font, so the caller has to set it before asking for a
    // cropped title.
    KTAssert(context);
    KTAssert(context->getFont());
    if (!text || text->getLength() == 0)
        return text;
    // With a mode other than these three the text comes back whole, however wide it is.
    const KTTextCropping mode = getTextCropping();
    if (mode != KTTextCroppingHead && mode != KTTextCroppingMiddle && mode != KTTextCroppingTail)
        return text;
    KTFont* font = context->getFont();
    KTString* dots = KTSTR("...");
    KTString* empty = KTSTR("");
    // Created on the first step; the given text is never changed.
    KTString* copy = nullptr;
    int dotsAt = 0;
    bool deleteBefore = true;
    // The first pass measures the given text, later ones the copy. A text of five characters or
    // fewer is returned uncropped even when it is too wide. The length test also guarantees that
    // the character removed below exists.
    for (KTString* current = text; font->getSizeOfString(current).width > size.width && current->getLength() > kShortestCroppedLength;
         current = copy) {
        if (!copy) {
            copy = KTNewObject<KTString>();
            // Autoreleased, so a caller that keeps the cropped title must retain it.
            copy->autorelease();
            copy->appendString(text);
            const int length = copy->getLength();
            // Head puts the dots over the first character, Tail over the last and Middle over the
            // one at half the length. For "Volume" (6) that is index 0, 5 or 3.
            dotsAt = mode == KTTextCroppingHead ? 0 : mode == KTTextCroppingMiddle ? length / 2 : length - 1;
            // One character becomes three, so this step makes the text longer: "Volume" turns into
            // "Vol...me" in the middle mode. The loop then measures again before it takes anything
            // away.
            copy->replaceRangeWithString(KTMakeRange(dotsAt, 1), dots);
            continue;
        }
        switch (mode) {
        case KTTextCroppingHead:
            // The dots stay at index 0, so the character after them is always at index 3:
            // "...olume", "...lume", "...ume", "...me".
            copy->replaceRangeWithString(KTMakeRange(dotsAt + 3, 1), empty);
            break;
        case KTTextCroppingTail:
            copy->replaceRangeWithString(KTMakeRange(dotsAt - 1, 1), empty);
            // The dots moved one place left with the removal. Without this step the next pass
            // would cut into the dots themselves.
            --dotsAt;
            break;
        default:
            // The middle mode takes characters from the left and the right of the dots in turn,
            // left first: "Vol...me", "Vo...me", "Vo...e", "V...e". The last has five characters
            // and ends the loop.
            if (deleteBefore) {
                copy->replaceRangeWithString(KTMakeRange(dotsAt - 1, 1), empty);
                --dotsAt;
            } else {
                copy->replaceRangeWithString(KTMakeRange(dotsAt + 3, 1), empty);
            }
            deleteBefore = !deleteBefore;
            break;
        }
    }
    // No copy means that the text fitted or was too short to crop, and the caller gets its own
    // object back.
    if (!copy)
        return text;
    copy->makeImmutable();
    return copy;
}

//==============================================================================
// Tool tips

KTString* KTControl::getToolTip()
{
    // A tip text set on the view goes before the formatted value. The formatter is used only while
    // the control is enabled, and it reads the value at the moment of asking.
    if (KTString* tip = KTView::getToolTip())
        return tip;
    if (_toolTipFormatter && isEnabled())
        return _toolTipFormatter->getStringForFloatValue(getFloatValue());
    return nullptr;
}

void KTControl::setToolTipFormatter(KTFormatter* formatter) { KTAssign(_toolTipFormatter, formatter); }

KTFormatter* KTControl::getToolTipFormatter() { return _toolTipFormatter; }

void KTControl::setRealtimeToolTipsEnabled(bool flag) { gRealtimeToolTipsEnabled = flag; }

bool KTControl::areRealtimeToolTipsEnabled() { return gRealtimeToolTipsEnabled; }

// Shows the formatted value at once instead of waiting to be asked for a tip, and passes over a
// fixed tip text. KTCustomCircularSlider calls it throughout a drag so that the tip follows the
// value.
void KTControl::updateRealtimeToolTip()
{
    if (!gRealtimeToolTipsEnabled || !_toolTipFormatter)
        return;
    showToolTip(_toolTipFormatter->getStringForFloatValue(getFloatValue()), 0, getBounds());
}

void KTControl::setInvalidIndicator(bool shown, KTDictionary* info)
{
    // A call that does not change the state is ignored together with its info.
    if (shown == _isInvalidIndicatorShown)
        return;
    _isInvalidIndicatorShown = shown;
    // Hiding the mark drops the info, after which both tool tip methods below fall back to the
    // base class.
    KTAssign(_invalidIndicatorInfo, shown ? info : nullptr);
}

KTString* KTControl::getToolTipForPoint(_KTPoint point)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    // The mark's rectangle is worked out only when there is a description to show. Elsewhere in
    // the control the ordinary tip applies.
    if (KTString* description = descriptionOf(_invalidIndicatorInfo); description && appearance) {
        const _KTRect mark = appearance->getInvalidIndicatorRect(KTGraphicsContext::getCurrentContext(), getControlType(), getBounds());
        if (KTPointInRect(point, mark))
            return description;
    }
    return KTView::getToolTipForPoint(point);
}

_KTRect KTControl::getToolTipRectForPoint(_KTPoint point)
{
    // With a description the whole control is the tip's rectangle, not just the mark.
    if (descriptionOf(_invalidIndicatorInfo))
        return getBounds();
    return KTView::getToolTipRectForPoint(point);
}

//==============================================================================
// Keyboard

bool KTControl::isKeyboardNavigationSupported() { return true; }

bool KTControl::isKeyboardNavigationEnabled() { return KTView::isKeyboardNavigationEnabled() && isEnabled(); }

bool KTControl::handleEvent(KTEvent* event)
{
    // Exactly one space counts, and only on the key going down: a held key arrives as a repeat
    // event and does not click again. A disabled control fails the last test and passes the key to
    // the base class.
    if (event && event->getEventType() == KTKeyDownEvent && event->getEnteredString()
        && event->getEnteredString()->isEqualToCString(" ") && isKeyboardNavigationEnabled()) {
        performClick();
        return true;
    }
    return KTView::handleEvent(event);
}

//==============================================================================
// Localisation

void KTControl::setLocalizesTitle(bool flag) { _localizesTitle = flag; }

bool KTControl::localizesTitle() { return _localizesTitle; }

void KTControl::setLocalizationHint(KTString* hint)
{
    if (hint != _localizationHint)
        KTAssign(_localizationHint, hint);
}

KTString* KTControl::getLocalizationHint() { return _localizationHint; }

void KTControl::localizeWithLocal(KTLocale* locale, KTString* hint)
{
    // The control's own hint takes precedence over the one handed in, and the base class receives
    // the same choice.
    KTString* table = _localizationHint ? _localizationHint : hint;
    KTString* title = getTitle();
    if (locale && title && _localizesTitle) {
        KTString* translated = locale->getLocalizedString(title, table);
        // The title is set only if the translation differs, which spares an untranslated control a
        // needless change.
        if (translated && !translated->isEqualTo(title))
            setTitle(translated);
    }
    // Runs even when the title was not translated, so the base class does its part without a
    // locale or title too.
    KTView::localizeWithLocal(locale, table);
}
