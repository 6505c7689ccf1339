// The titled group box.
#include "KTUserInterface/Views/KTBoxView.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Graphics/KTImage.h"

// Draws a titled border through the current appearance and confines its subviews to the box's
// bounds. The class stores the style, the title and an image, and passes the style and title to
// the appearance whenever it draws or measures, so the same two values decide both the picture and
// the geometry. Title changes go through one setter, which localization uses too, so a translation
// that differs also triggers a redisplay.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTBoxView, KTView, KTBoxView::setUpClassDescription)

void KTBoxView::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTBoxView, _borderStyle);
    KT_RELATIONSHIP_MEMBER(d, KTBoxView, _backgroundTile, "KTImage", false);
    KT_ATTRIBUTE_MEMBER(d, KTBoxView, _title);
    KT_ATTRIBUTE_MEMBER(d, KTBoxView, _localizesTitle);
}

void KTBoxView::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_backgroundTile);
    KTView::releaseObjects();
}

void KTBoxView::setBorderStyle(int style)
{
    setNeedsDisplay();
    _borderStyle = style;
}

void KTBoxView::setTitle(KTString* title)
{
    // The pointer test also covers two null titles. The content test needs both strings, so a
    // change from a title to null, or back, goes on to the assignment.
    if (title == _title || (title && _title && title->isEqualTo(_title)))
        return;
    KTAssign(_title, title);
    setNeedsDisplay();
}

void KTBoxView::setBackgroundTile(KTImage* image) { KTAssign(_backgroundTile, image); }

_KTRect KTBoxView::getContentRectForFrame(_KTRect rect)
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    KTAssert(appearance);
    return appearance->getContentRectForBorderStyle(_borderStyle, rect);
}

_KTRect KTBoxView::getContentRect() { return getContentRectForFrame(getBounds()); }

_KTRect KTBoxView::getDrawingFrame()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    // Without an appearance the plain frame is the answer, whereas getContentRectForFrame requires
    // one.
    return appearance ? appearance->getBoxDrawingRect(_borderStyle, getFrame(), _title) : getFrame();
}

void KTBoxView::drawRect(_KTRect)
{
    KTAssert(KTAppearance::getCurrentAppearance());
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    KTAppearance::getCurrentAppearance()->drawBox(context, _borderStyle, getBounds(), _title);
}

void KTBoxView::drawSubviewsInRect(_KTRect rect)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context) {
        KTView::drawSubviewsInRect(rect);
        return;
    }
    // An exception from a subview leaves the state to the drawing pass's
    // roll-back, as for any view.
    context->saveState();
    // The saved state confines this clip to the subviews; without the restore it would also cut
    // whatever is drawn next.
    context->addClipRect(getBounds());
    KTView::drawSubviewsInRect(rect);
    context->restoreState();
}

void KTBoxView::localizeWithLocal(KTLocale* locale, KTString* hint)
{
    if (_title && _localizesTitle && locale) {
        KTString* translated = locale->getLocalizedString(_title, hint);
        // The translation replaces the stored title, so a later call looks up the translated text
        // and not the first one.
        if (translated && !translated->isEqualTo(_title))
            setTitle(translated);
    }
    KTView::localizeWithLocal(locale, hint);
}
