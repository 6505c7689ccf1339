/*
 * Sorts a list's object pointers in place, keeping the order of equal members, and then tells the
 * list that it changed.
 */
#include "Common/Model/Analysis/QVListSorting.h"

#include <algorithm>

void QVSortListStably(KTList* list, KTList::CompareFunction function, void* context)
{
    if (!list || list->getCount() < 2)
        return;
    KTObject** members = list->getBytes();
    std::stable_sort(members, members + list->getCount(), [&](KTObject* a, KTObject* b) { return function(a, b, context) < 0; });
    list->_didChange();
}
