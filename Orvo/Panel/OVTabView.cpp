// The panel's tab view: fixed tab geometry.
#include "Orvo/Panel/OVTabView.h"

#include "KTFoundation/Collections/KTList.h"

KT_IMPLEMENT_CLASS(OVTabView, KTTabView)

void OVTabView::awakeAfterUsingCoder(KTCoder* coder)
{
    KTTabView::awakeAfterUsingCoder(coder);
    KTList* items = getItems();
    if (!items || items->getCount() == 0 || getSelectedItem())
        return;
    // The decoded list holds the items without their tab view or a selection.
    KTList* decoded = KTList::createWithList(items);
    items->removeAllObjects();
    for (int i = 0; i < decoded->getCount(); ++i)
        if (auto* item = KTCast<KTTabViewItem>(decoded->getObjectAtIndex(i)))
            addItem(item);
}

_KTRect OVTabView::getTabRectAtIndex(int index)
{
    _KTRect rect = KTTabView::getTabRectAtIndex(index);
    rect.x = 10.0f + 74.0f * float(index);
    rect.width = 70.0f;
    const int selected = getSelectedItemIndex();
    if (selected >= 0 && selected != index)
        rect.height -= 2.0f;
    return rect;
}
