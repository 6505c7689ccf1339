// KTSet over one KTList of members in first-added order.
#include "KTFoundation/Collections/KTSet.h"

#include "KTFoundation/Collections/KTEnumerator.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstdarg>

// Keeps distinct objects by delegating storage and searching to one KTList and adding the rule
// that no two members are equal. The initialisers, the creation functions and unionSet insert
// through addObject, which enforces that rule; setObjects takes over the list of another set,
// which already obeys it. The list is made in initObject, and the other methods use it without
// checking that it exists. The comparing and combining operations walk an enumerator until it
// returns nil, which works because nil is refused as a member.
KT_IMPLEMENT_CLASS(KTSet, KTObject)

KTSet::~KTSet() = default;

void KTSet::initObject()
{
    KTObject::initObject();
    _list = KTNewObject<KTList>();
}

void KTSet::releaseObjects()
{
    KTReleaseAndClear(_list);
    KTObject::releaseObjects();
}

KTString* KTSet::getObjectDescription()
{
    return KTString::createWithFormat("%@, %@", KTObject::getObjectDescription(), _list);
}

// The old list is released and replaced, not emptied, so code that retained the list returned by
// getObjects keeps its old contents.
void KTSet::startFreshList()
{
    KTReleaseAndClear(_list);
    _list = KTNewObject<KTList>();
}

//==============================================================================
// Creation

void KTSet::initWithList(KTList* list)
{
    startFreshList();
    addObjectsFromList(list);
}

// A null set passes on a null list, which addObjectsFromList treats as empty, so the result is an
// empty set.
void KTSet::initWithSet(KTSet* set) { initWithList(set ? set->getObjects() : nullptr); }

void KTSet::initWithObject(KTObject* object)
{
    startFreshList();
    if (object && KTObjectCheck(object))
        addObject(object);
}

static void addArguments(KTSet* set, KTObject* first, va_list arguments)
{
    if (!first)
        return;
    set->addObject(first);
    // The scan ends at the first nil, so the terminator is required. An argument that fails
    // KTObjectCheck is skipped and the scan goes on behind it.
    while (KTObject* next = va_arg(arguments, KTObject*))
        if (KTObjectCheck(next))
            set->addObject(next);
}

void KTSet::initWithObjects(KTObject* object, ...)
{
    startFreshList();
    va_list arguments;
    va_start(arguments, object);
    addArguments(this, object, arguments);
    va_end(arguments);
}

KTSet* KTSet::createWithObjects(KTObject* object, ...)
{
    KTSet* set = KTNewObject<KTSet>();
    set->autorelease();
    va_list arguments;
    va_start(arguments, object);
    // A variadic function cannot hand its arguments on to another one, so this opens its own
    // va_list for the shared helper instead of calling initWithObjects.
    addArguments(set, object, arguments);
    va_end(arguments);
    return set;
}

KTSet* KTSet::createWithList(KTList* list)
{
    KTSet* set = KTNewObject<KTSet>();
    set->autorelease();
    set->initWithList(list);
    return set;
}

KTSet* KTSet::createWithObject(KTObject* object)
{
    KTSet* set = KTNewObject<KTSet>();
    set->autorelease();
    set->initWithObject(object);
    return set;
}

KTSet* KTSet::createWithSet(KTSet* other)
{
    KTSet* set = KTNewObject<KTSet>();
    set->autorelease();
    set->initWithSet(other);
    return set;
}

//==============================================================================
// Queries

int KTSet::getCount() { return _list->getCount(); }

KTObject* KTSet::getMember(KTObject* object)
{
    int index = _list->getIndexOfObject(object);
    return index >= 0 ? _list->getObjectAtIndex(index) : nullptr;
}

KTEnumerator* KTSet::getEnumerator() { return _list->getEnumerator(); }
KTList* KTSet::getObjects() { return _list; }

void KTSet::setObjects(KTSet* set)
{
    // The contents change inside the existing list, so a pointer obtained from getObjects still
    // refers to this set's members.
    if (set)
        _list->setObjects(set->getObjects());
    else
        _list->removeAllObjects();
}

bool KTSet::containsObject(KTObject* object) { return _list->containsObject(object); }

bool KTSet::intersectsSet(KTSet* other)
{
    KTAssert(other);
    KTEnumerator* members = getEnumerator();
    while (KTObject* member = members->getNextObject())
        if (other->containsObject(member))
            return true;
    return false;
}

bool KTSet::isEqualToSet(KTSet* other)
{
    // Since members are distinct, equal counts and one subset test suffice; order plays no part. A
    // null set gives false before isSubsetOfSet could raise.
    return other && getCount() == other->getCount() && isSubsetOfSet(other);
}

bool KTSet::isSubsetOfSet(KTSet* other)
{
    KTAssert(other);
    KTEnumerator* members = getEnumerator();
    while (KTObject* member = members->getNextObject())
        if (!other->containsObject(member))
            return false;
    return true;
}

//==============================================================================
// Changes

void KTSet::addObject(KTObject* object)
{
    KTAssert(object);
    // The earlier of two equal objects stays, in its old place.
    if (!_list->containsObject(object))
        _list->addObject(object);
}

void KTSet::removeObject(KTObject* object) { _list->removeObject(object); }

void KTSet::addObjectsFromList(KTList* list)
{
    for (int i = 0; list && i < list->getCount(); ++i) {
        KTObject* member = list->getObjectAtIndex(i);
        if (member && KTObjectCheck(member))
            addObject(member);
    }
}

// The combining operations walk a snapshot, so removing members on the way
// cannot disturb them, even when other is this set.
void KTSet::intersectSet(KTSet* other)
{
    KTAssert(other);
    KTEnumerator* members = getEnumerator();
    while (KTObject* member = members->getNextObject())
        if (!other->containsObject(member))
            removeObject(member);
}

void KTSet::minusSet(KTSet* other)
{
    KTAssert(other);
    KTEnumerator* members = getEnumerator();
    // With this set as other, every member is found and the set ends up empty.
    while (KTObject* member = members->getNextObject())
        if (other->containsObject(member))
            removeObject(member);
}

void KTSet::unionSet(KTSet* other)
{
    KTAssert(other);
    KTEnumerator* members = other->getEnumerator();
    // Adding b and c to a set of a and b gives a, b, c: the b already there is kept.
    while (KTObject* member = members->getNextObject())
        addObject(member);
}

void KTSet::removeAllObjects() { _list->removeAllObjects(); }
