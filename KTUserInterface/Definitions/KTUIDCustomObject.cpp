// Placeholders of interface definitions.
#include "KTUserInterface/Definitions/KTUIDCustomObject.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"

// Registers the two placeholder classes and draws the view as a titled grey box. Each drawing
// first asks observers for a title, then paints fill, border and text within the bounds.
KT_IMPLEMENT_CLASS(KTUIDCustomObject, KTObject)
KT_IMPLEMENT_CLASS(KTUIDCustomView, KTView)

void KTUIDCustomView::drawRect(_KTRect)
{
    KTRef<KTDictionary> info = KTRef<KTDictionary>::adopt(KTNewObject<KTDictionary>());
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTUIDWillShowTitleForObjectNotification"), this,
        info.get(), KTPostNow, 0);
    // Reading the title here relies on the immediate posting: observers have already run. A value
    // that is not a string counts as no title.
    KTString* title = KTCast<KTString>(info->getObjectForKey(KTSTR("title")));
    if (!title)
        title = KTSTR("Custom View");

    KTGraphicsContext* context = getGraphicsContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    // Tested after the posting, so observers are asked even when nothing can be drawn.
    if (!context || !appearance)
        return;
    const _KTRect bounds = getBounds();
    // Clip, colours, line width and font last until restoreState; a return added in between would
    // leave them set for later drawing.
    context->saveState();
    context->addClipRect(bounds);
    context->setColor(KTColor::createWithColors(appearance->getDarkGrayColor(), appearance->getLightGrayColor(), 0.5f));
    context->fillRect(bounds);
    context->setColor(appearance->getDarkGrayColor());
    context->setLineWidth(1);
    context->strokeRect(bounds);
    context->setColor(appearance->getBlackColor());
    context->setFont(appearance->getSystemFont());
    context->drawStringInRect(title, KTInsetRect(bounds, -4), 2);
    context->restoreState();
}
