// A stable sort for lists whose ties decide results: the framework's list
// sort is a quick sort, so equal keys would come out in an order that depends
// on the C library, and with them the analysis results.
#pragma once

#include "KTFoundation/Collections/KTList.h"

// Sorts in place with the comparator (negative when the first comes first);
// members with equal keys keep their order. No member is retained or released.
void QVSortListStably(KTList* list, KTList::CompareFunction function, void* context);
