// KTQualifier: a predicate over objects. evaluateWithObject answers whether an
// object qualifies; compound qualifiers join others with the logical
// operators, leaves (elsewhere) test one key path of the object. Lists filter
// with a qualifier (KTList::getFilteredListUsingQualifier), display groups
// filter and fetch with one, the find editor builds one from its rows.
//
//     KTQualifier* both = KTAndQualifier::createWithQualifierList(
//         KTList::createWithObjects(isLoud, isLong, nullptr));
//     KTList* hits = notes->getFilteredListUsingQualifier(both);
//
// Qualifiers are archived only by keyed coders, through direct coding of
// their registered members ("qualifiers", "qualifier", "qualifierJoinOperator",
// "groupJoinOperator").
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTSet;

// For a list of qualifiers q1 ... qn.
enum KTQualifierLogicalOperator : int32_t {
    KTQualifierOperatorOr = 0,      // q1 or ... or qn
    KTQualifierOperatorAnd = 1,     // q1 and ... and qn
    KTQualifierOperatorNotOr = 2,   // not (q1 or ... or qn)
    KTQualifierOperatorNotAnd = 3,  // not (q1 and ... and qn)
    KTQualifierOperatorOrNot = 4,   // (not q1) or ... or (not qn)
    KTQualifierOperatorAndNot = 5,  // (not q1) and ... and (not qn)
};

// The abstract predicate: every operation a subclass does not answer raises
// "KTNotImplementedException".
class KTQualifier : public KTObject {
    KT_DECLARE_CLASS(KTQualifier)
public:
    bool isEqualTo(KTObject* other) override;

    virtual bool isEmpty();
    virtual bool evaluateWithObject(KTObject* object);
    // The qualifier with its variables replaced from bindings; nil when nothing
    // of it remains. Answers the receiver itself when nothing changed.
    virtual KTQualifier* qualifierWithBindingsRequiresAllVariables(KTDictionary* bindings, bool requiresAll);
    virtual void addBindingsToDictionary(KTDictionary* bindings);
    virtual void addQualifierKeysToSet(KTSet* keys);
    // The keys of the dictionary addBindingsToDictionary fills.
    virtual KTList* bindingKeys();
    virtual KTSet* allQualifierKeys();
    virtual KTString* keyPathForBindingKey(KTString* key);
    // What a group stands for as a plain qualifier; nil for everything else.
    virtual KTQualifier* getPrimitiveQualifier();

    // The operator's title key ("or", "and", "not or", ...) translated in the
    // context "Qualifier"; "" for a value outside 0 to 5.
    static KTString* getTitleForLogicalOperator(int32_t logicalOperator);
};

// Sub-qualifiers in a list; AND and OR are its two concrete kinds, and a plain
// list qualifier cannot be evaluated.
class KTListQualifier : public KTQualifier {
    KT_DECLARE_CLASS(KTListQualifier)
public:
    void initObject() override;
    void releaseObjects() override;
    bool isEqualTo(KTObject* other) override;

    // True when every sub-qualifier is empty, so also when there are none.
    bool isEmpty() override;
    void addBindingsToDictionary(KTDictionary* bindings) override;
    void addQualifierKeysToSet(KTSet* keys) override;

    // The members of list that are live objects, in order.
    virtual void initWithQualifierList(KTList* list);
    // The nil-terminated arguments; after the first only live objects are taken.
    virtual void initWithQualifiers(KTQualifier* qualifier, ...);
    // The list itself, not a copy.
    virtual KTList* getQualifiers();
    // Replaces each member by its negation: a NOT qualifier by its inner
    // qualifier, anything else by a new NOT qualifier around it.
    virtual void negateQualifiers();
    // Appends unless an equal qualifier is already in the list.
    virtual void addQualifier(KTQualifier* qualifier);

    // The qualifier that joins list by logicalOperator; nil for a nil or empty
    // list or an unknown operator. The caller's list is never changed.
    static KTQualifier* createWithQualifierList(KTList* list, int32_t logicalOperator);

protected:
    // What AND and OR share when bindings are substituted: the receiver when
    // every sub-qualifier answered itself, else the answers joined by a new
    // qualifier of the receiver's kind (one answer alone, nil for none).
    KTQualifier* substituteBindings(KTDictionary* bindings, bool requiresAll, KTListQualifier* (*make)(KTList*));
    // The sub-qualifiers' descriptions joined by separator, parenthesised when
    // there is more than one.
    KTString* describeJoinedBy(const char* separator);

    KTList* _qualifiers = nullptr;

private:
    static void setUpClassDescription(KTClassDescription* d);
};

class KTAndQualifier : public KTListQualifier {
    KT_DECLARE_CLASS(KTAndQualifier)
public:
    bool isEqualTo(KTObject* other) override;
    KTString* getObjectDescription() override;
    // True when every sub-qualifier is; stops at the first false one.
    bool evaluateWithObject(KTObject* object) override;
    KTQualifier* qualifierWithBindingsRequiresAllVariables(KTDictionary* bindings, bool requiresAll) override;

    static KTAndQualifier* createWithQualifierList(KTList* list);
};

class KTOrQualifier : public KTListQualifier {
    KT_DECLARE_CLASS(KTOrQualifier)
public:
    bool isEqualTo(KTObject* other) override;
    KTString* getObjectDescription() override;
    // True when some sub-qualifier is; stops at the first true one.
    bool evaluateWithObject(KTObject* object) override;
    KTQualifier* qualifierWithBindingsRequiresAllVariables(KTDictionary* bindings, bool requiresAll) override;

    static KTOrQualifier* createWithQualifierList(KTList* list);
    static KTOrQualifier* createWithQualifiers(KTQualifier* qualifier, ...);
};

// The negation of one qualifier. Without an inner qualifier (after
// setQualifier(nil)) it is empty, lets every object pass, contributes no keys
// or bindings and substitutes to nil.
class KTNotQualifier : public KTQualifier {
    KT_DECLARE_CLASS(KTNotQualifier)
public:
    void releaseObjects() override;
    bool isEqualTo(KTObject* other) override;
    KTString* getObjectDescription() override;

    bool isEmpty() override;
    bool evaluateWithObject(KTObject* object) override;
    KTQualifier* qualifierWithBindingsRequiresAllVariables(KTDictionary* bindings, bool requiresAll) override;
    void addBindingsToDictionary(KTDictionary* bindings) override;
    void addQualifierKeysToSet(KTSet* keys) override;

    // Asserts a qualifier.
    virtual void initWithQualifier(KTQualifier* qualifier);
    virtual void setQualifier(KTQualifier* qualifier) { KTAssign(_qualifier, qualifier); }
    virtual KTQualifier* getQualifier() { return _qualifier; }

    static KTNotQualifier* createWithQualifier(KTQualifier* qualifier);

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTQualifier* _qualifier = nullptr;
};

// One group of the find editor: qualifiers joined by the qualifier join
// operator. A group is not evaluated itself; its users evaluate
// getPrimitiveQualifier. The group join operator joins this group to the
// groups before it and is read by whoever joins the groups.
class KTGroupQualifier : public KTQualifier {
    KT_DECLARE_CLASS(KTGroupQualifier)
public:
    void initObject() override;
    void releaseObjects() override;
    bool isEqualTo(KTObject* other) override;
    KTString* getObjectDescription() override;

    // True when there is no primitive qualifier.
    bool isEmpty() override;
    // New autoreleased qualifiers on every call; a single sub-qualifier is
    // answered as it is for the operators 0 to 3.
    KTQualifier* getPrimitiveQualifier() override;

    virtual void setQualifierJoinOperator(int32_t logicalOperator) { _qualifierJoinOperator = logicalOperator; }
    virtual int32_t getQualifierJoinOperator() { return _qualifierJoinOperator; }
    virtual void setGroupJoinOperator(int32_t logicalOperator) { _groupJoinOperator = logicalOperator; }
    virtual int32_t getGroupJoinOperator() { return _groupJoinOperator; }
    virtual void setQualifiers(KTList* qualifiers);
    virtual KTList* getQualifiers() { return _qualifiers; }
    // Nil is ignored; appends unless an equal qualifier is present.
    virtual void addQualifier(KTQualifier* qualifier);
    virtual void addQualifiersFromList(KTList* qualifiers);
    // Removes only when that very object is a member.
    virtual void removeQualifier(KTQualifier* qualifier);
    // Works on a copy, so the group's own list may be passed.
    virtual void removeQualifiersFromList(KTList* qualifiers);

private:
    static void setUpClassDescription(KTClassDescription* d);

    int32_t _qualifierJoinOperator = 0;
    int32_t _groupJoinOperator = 0;
    KTList* _qualifiers = nullptr;
};

KTObject* _KTNew_KTQualifier();
KTObject* _KTNew_KTListQualifier();
KTObject* _KTNew_KTAndQualifier();
KTObject* _KTNew_KTOrQualifier();
KTObject* _KTNew_KTNotQualifier();
KTObject* _KTNew_KTGroupQualifier();
