// KTSet: a small collection of distinct objects, distinct meaning isEqualTo.
// The members live in one list in the order they were first added, and every
// membership test is the list's linear equality search, so a set is meant for
// a handful of members (qualifier keys, small selections).
//
//     KTSet* keys = KTSet::createWithObjects(KTSTR("title"), KTSTR("count"), nullptr);
//     keys->addObject(KTString::createWithCString("title"));   // already there
//     keys->getCount();                                         // 2
//
// Threads: one thread changes it at a time; once unchanged, any number of threads may read it.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTEnumerator;

class KTSet : public KTObject {
    KT_DECLARE_CLASS(KTSet)
public:
    ~KTSet() override;
    KTString* getObjectDescription() override;
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Creation

    // Each initialiser starts from a fresh, empty member list.
    virtual void initWithList(KTList* list);
    virtual void initWithObject(KTObject* object);
    // The nil-terminated arguments; after the first only live objects are taken.
    virtual void initWithObjects(KTObject* object, ...);
    virtual void initWithSet(KTSet* set);

    static KTSet* createWithObjects(KTObject* object, ...);
    static KTSet* createWithList(KTList* list);
    static KTSet* createWithObject(KTObject* object);
    static KTSet* createWithSet(KTSet* set);

    //==============================================================================
    // Queries

    virtual int getCount();
    // The stored member equal to object, which may be another object than the
    // argument; nil when there is none.
    virtual KTObject* getMember(KTObject* object);
    virtual KTEnumerator* getEnumerator();
    // The member list itself, in first-added order; callers must not change it.
    virtual KTList* getObjects();
    virtual void setObjects(KTSet* set);
    virtual bool containsObject(KTObject* object);
    virtual bool intersectsSet(KTSet* other);
    virtual bool isEqualToSet(KTSet* other);
    // An empty set is a subset of every set.
    virtual bool isSubsetOfSet(KTSet* other);

    //==============================================================================
    // Changes

    // Appends the object unless an equal member is there; nil is refused.
    virtual void addObject(KTObject* object);
    // Removing a non-member is the list's fatal "not in list" error.
    virtual void removeObject(KTObject* object);
    virtual void addObjectsFromList(KTList* list);
    virtual void intersectSet(KTSet* other);
    virtual void minusSet(KTSet* other);
    // Appends the other set's new members behind the existing ones.
    virtual void unionSet(KTSet* other);
    virtual void removeAllObjects();

private:
    void startFreshList();

    KTList* _list = nullptr;
};

KTObject* _KTNew_KTSet();
