// KTSortOrdering: how to order objects by one key path: the key, a direction,
// and optionally a formatter whose text is compared instead of the values, or
// a comparison function of the caller's own. A list of orderings orders by
// several keys, each later one breaking the ties of those before it.
//
//     KTList* orderings = KTList::createWithObjects(
//         KTSortOrdering::createWithKeyAndDirection(KTSTR("lastName"), KTSortAscending),
//         KTSortOrdering::createWithKeyAndDirection(KTSTR("firstName"), KTSortCaseInsensitiveAscending), nullptr);
//     people->sortByFunction(compareUsingSortOrderings, orderings);
//
// Nil values sort first, or last when descending; the case-insensitive
// directions ignore case only when both values are strings, and the
// descending case-insensitive direction reverses only such pairs.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTFormatter;

enum KTSortOrderDirection : int32_t {
    KTSortAscending = 0,
    KTSortDescending = 1,
    KTSortCaseInsensitiveAscending = 2,
    KTSortCaseInsensitiveDescending = 3,
};

// Compares two values that are both set; the context is the ordering.
using KTSortComparisonFunction = int (*)(KTObject* a, KTObject* b, void* context);

class KTSortOrdering : public KTObject {
    KT_DECLARE_CLASS(KTSortOrdering)
public:
    void releaseObjects() override;
    // KTObject's description, " key:", the key, " direction:" and the
    // direction's name, with nothing between them.
    KTString* getObjectDescription() override;

    static KTSortOrdering* createWithKeyAndDirection(KTString* key, KTSortOrderDirection direction);

    virtual void setKey(KTString* key);
    virtual KTString* getKey();
    virtual void setDirection(KTSortOrderDirection direction);
    virtual KTSortOrderDirection getDirection();
    virtual void setFormatter(KTFormatter* formatter);
    virtual KTFormatter* getFormatter();
    virtual void setComparisonFunction(KTSortComparisonFunction function);
    virtual KTSortComparisonFunction getComparisonFunction();

private:
    KTString* _key = nullptr;
    KTSortOrderDirection _direction = KTSortAscending;
    KTFormatter* _formatter = nullptr;
    KTSortComparisonFunction _comparisonFunction = nullptr;
};

KTObject* _KTNew_KTSortOrdering();

// -1, 0 or 1 for a before, equal to or after b under orderings: one
// KTSortOrdering or a KTList of them. The comparison callback of KTList's
// sorting, with the orderings as its context.
int compareUsingSortOrderings(KTObject* a, KTObject* b, void* orderings);
