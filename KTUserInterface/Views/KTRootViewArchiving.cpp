// The root view's archive (its default first responder after the view's
// data) and the toolbar among its subviews.
#include "KTUserInterface/Views/KTRootView.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"

void KTRootView::encodeWithCoder(KTCoder* coder)
{
    KTView::encodeWithCoder(coder);
    coder->encodeObjectReference(_defaultFirstResponder);
}

void KTRootView::initWithCoder(KTCoder* coder)
{
    KTView::initWithCoder(coder);
    // Not retained, like the live relationship; a slot of the wrong class reads as none.
    _defaultFirstResponder = KTCast<KTResponder>(coder->decodeObject());
}

KTView* KTRootView::getToolbar()
{
    KTList* subviews = getSubviews();
    for (int i = 0; subviews && i < subviews->getCount(); ++i) {
        auto* view = static_cast<KTView*>(subviews->getObjectAtIndex(i));
        if (view->isKindOfClassWithName(KTSTR("KTToolbar")))
            return view;
    }
    return nullptr;
}
