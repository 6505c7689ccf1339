/*
 * Orders two objects by the values they give for a key path. An ordering holds the key, the
 * direction and an optional formatter or comparison function; compareUsingSortOrderings() is the
 * callback handed to a sort and accepts one ordering or a list of them. For each ordering it
 * fetches both values, formats them if asked, compares them and reduces the outcome to -1, 0 or 1.
 * The first outcome that is not 0 decides.
 */
#include "KTFoundation/Model/KTSortOrdering.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS(KTSortOrdering, KTObject)

namespace {

const char* directionName(KTSortOrderDirection direction)
{
    switch (direction) {
    case KTSortAscending: return "ascending";
    case KTSortDescending: return "descending";
    case KTSortCaseInsensitiveAscending: return "case insensitive ascending";
    case KTSortCaseInsensitiveDescending: return "case insensitive descending";
    }
    return "undefined";
}

int signOf(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

int compareWithOrdering(KTObject* a, KTObject* b, KTSortOrdering* ordering)
{
    // A nil object or a nil key gives a nil value, so an ordering without a key and without a
    // formatter treats all pairs as equal.
    KTString* key = ordering->getKey();
    KTObject* va = a && key ? a->getValueForKeyPath(key) : nullptr;
    KTObject* vb = b && key ? b->getValueForKeyPath(key) : nullptr;
    if (KTFormatter* formatter = ordering->getFormatter()) {
        // Formatting comes before the nil test, so the formatter is also called for nil values,
        // and its answer decides whether a value counts as missing.
        va = formatter->getStringValueForObjectValue(va);
        vb = formatter->getStringValueForObjectValue(vb);
    }
    const KTSortOrderDirection direction = ordering->getDirection();
    int result = 0;
    if (!va || !vb) {
        result = !va && !vb ? 0 : !va ? -1 : 1;
    } else if (KTSortComparisonFunction function = ordering->getComparisonFunction()) {
        // The function gets the values, already formatted, and not the objects; its result is
        // still reversed for KTSortDescending.
        result = function(va, vb, ordering);
    } else {
        // Both values must be strings for the case to be ignored.
        const bool strings = va->isKindOfClassOfObject(key) && vb->isKindOfClassOfObject(key);
        if (strings && direction == KTSortCaseInsensitiveAscending)
            result = static_cast<KTString*>(va)->compareWithOptions(static_cast<KTString*>(vb), 1);
        else if (strings && direction == KTSortCaseInsensitiveDescending)
            result = static_cast<KTString*>(vb)->compareWithOptions(static_cast<KTString*>(va), 1);
        else
            result = va->compareTo(vb);
    }
    // Reducing to -1, 0 or 1 before the negation matters: the lowest int has no positive
    // counterpart, so negating a raw result could overflow. The case-insensitive descending
    // direction swapped its operands above and must not be negated again.
    result = signOf(result);
    return direction == KTSortDescending ? -result : result;
}

} // namespace

void KTSortOrdering::releaseObjects()
{
    KTReleaseAndClear(_formatter);
    KTReleaseAndClear(_key);
    KTObject::releaseObjects();
}

KTSortOrdering* KTSortOrdering::createWithKeyAndDirection(KTString* key, KTSortOrderDirection direction)
{
    KTSortOrdering* ordering = KTNewObject<KTSortOrdering>();
    ordering->setKey(key);
    ordering->setDirection(direction);
    return static_cast<KTSortOrdering*>(ordering->autorelease());
}

void KTSortOrdering::setKey(KTString* key) { KTAssign(_key, key); }
KTString* KTSortOrdering::getKey() { return _key; }
void KTSortOrdering::setDirection(KTSortOrderDirection direction) { _direction = direction; }
KTSortOrderDirection KTSortOrdering::getDirection() { return _direction; }
void KTSortOrdering::setFormatter(KTFormatter* formatter) { KTAssign(_formatter, formatter); }
KTFormatter* KTSortOrdering::getFormatter() { return _formatter; }
void KTSortOrdering::setComparisonFunction(KTSortComparisonFunction function) { _comparisonFunction = function; }
KTSortComparisonFunction KTSortOrdering::getComparisonFunction() { return _comparisonFunction; }

KTString* KTSortOrdering::getObjectDescription()
{
    return KTString::createWithFormat("%@ key:%@ direction:%s", KTObject::getObjectDescription(), _key, directionName(_direction));
}

int compareUsingSortOrderings(KTObject* a, KTObject* b, void* orderings)
{
    KTObject* context = static_cast<KTObject*>(orderings);
    if (!context)
        return 0;
    // Only the exact class counts as a single ordering; any other context is read as a KTList, so
    // nothing else may be passed.
    if (context->getClassDescription() == KTSortOrdering::getClassDescriptionOfClass())
        return compareWithOrdering(a, b, static_cast<KTSortOrdering*>(context));
    KTList* list = static_cast<KTList*>(context);
    for (int i = 0; i < list->getCount(); ++i) {
        // Later orderings are not evaluated once one has decided: with last names equal (0) and
        // first names giving -1, the result is -1.
        if (const int result = compareWithOrdering(a, b, static_cast<KTSortOrdering*>(list->getObjectAtIndex(i))))
            return result;
    }
    return 0;
}
