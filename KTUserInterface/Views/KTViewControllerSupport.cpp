// What views offer the view controllers installed in them.
#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Views/KTView.h"

// Identity decides what counts as a duplicate, so adding one responder twice keeps a single entry.
// A null responder or a missing list makes the call do nothing.
void KTView::addAdditionalPreviousResponder(KTResponder* responder)
{
    if (responder && _additionalPreviousResponders && !_additionalPreviousResponders->containsObjectIdenticalTo(responder))
        _additionalPreviousResponders->addObject(responder);
}

void KTView::removeAdditionalPreviousResponder(KTResponder* responder)
{
    // Removing a responder that was never added changes nothing.
    if (responder && _additionalPreviousResponders && _additionalPreviousResponders->containsObjectIdenticalTo(responder))
        _additionalPreviousResponders->removeObjectIdenticalTo(responder);
}
