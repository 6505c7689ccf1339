// The root view's answers about its toolbar.
#include "KTUserInterface/Views/KTRootView.h"

#include "KTUserInterface/Controls/KTToolbar.h"

KTToolbarItem* KTRootView::getToolbarItemForIdentifier(KTString* identifier)
{
    auto* toolbar = KTCast<KTToolbar>(getToolbar());
    return toolbar ? toolbar->getItemForIdentifier(identifier) : nullptr;
}
