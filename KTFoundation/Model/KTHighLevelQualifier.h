// The leaves of qualifier trees that the find editor's rows edit. A
// high-level qualifier holds a key path and a find operator (and, for several
// values, a component operator); it does not test objects itself but turns
// into a primitive qualifier of AND, OR, NOT and global-identifier qualifiers
// that does. KTGlobalIDQualifier is the one leaf that looks at objects: it
// compares the global identifier of the value at a key path with its own.
//
//     KTGlobalIDsQualifier* inGroup = KTNewObject<KTGlobalIDsQualifier>();   // "is", "or"
//     inGroup->setKeyPath(KTSTR("soundBank"));
//     inGroup->addGlobalidsFromList(groupIdentifiers);
//     bool shown = inGroup->evaluateWithObject(program);
//
// Archived by keyed coders only, through direct coding; operators travel as
// their identifiers and are found again in the shared registries.
#pragma once

#include "KTFoundation/Model/KTQualifier.h"
#include "KTFoundation/Runtime/KTMethodTable.h"
#include "KTFoundation/Strings/KTString.h"

class KTGlobalID;
class KTHighLevelQualifierOperator;
class KTComponentQualifierOperator;

// Abstract: a subclass answers getSupportedOperators, which initialisation needs.
class KTHighLevelQualifier : public KTQualifier {
    KT_DECLARE_CLASS(KTHighLevelQualifier)
    KT_DECLARE_METHOD_TABLE()
public:
    // Takes the first supported operator as find operator.
    void initObject() override;
    void releaseObjects() override;
    // Only another high-level qualifier whose primitive qualifier exists and
    // equals this one's (two distinct empty qualifiers differ).
    bool isEqualTo(KTObject* other) override;
    KTString* getObjectDescription() override;
    bool isEmpty() override;
    // True when empty, else what the primitive qualifier says.
    bool evaluateWithObject(KTObject* object) override;

    virtual void setKeyPath(KTString* keyPath) { KTAssign(_keyPath, keyPath); }
    virtual KTString* getKeyPath() { return _keyPath; }
    // Keeps only the operator's identifier.
    virtual void setFindOperator(KTHighLevelQualifierOperator* findOperator);
    virtual KTHighLevelQualifierOperator* getFindOperator();
    // Raises "KTNotImplementedException" here.
    virtual KTList* getSupportedOperators();

    KTString* getOperatorIdentifier() { return _operatorIdentifier; }

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTString* _keyPath = nullptr;
    KTString* _operatorIdentifier = nullptr;
};

// Abstract, like its base; adds the component operator ("or" at first).
class KTComponentQualifier : public KTHighLevelQualifier {
    KT_DECLARE_CLASS(KTComponentQualifier)
    KT_DECLARE_METHOD_TABLE()
public:
    void initObject() override;
    void releaseObjects() override;

    virtual void setComponentOperator(KTComponentQualifierOperator* componentOperator);
    virtual KTComponentQualifierOperator* getComponentOperator();

    KTString* getComponentOperatorIdentifier() { return _componentOperatorIdentifier; }

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTString* _componentOperatorIdentifier = nullptr;
};

// Objects whose value at the key path has (or, with "is not", lacks) one of
// the listed global identifiers, or ("is not set") has no value.
class KTGlobalIDsQualifier : public KTComponentQualifier {
    KT_DECLARE_CLASS(KTGlobalIDsQualifier)
public:
    void initObject() override;
    void releaseObjects() override;
    // The operators of "KTObject": is, is not, is not set.
    KTList* getSupportedOperators() override;
    // A new autoreleased tree on every call; nil without identifiers (then
    // every object qualifies), except for "is not set".
    KTQualifier* getPrimitiveQualifier() override;

    // The own list takes over the given list's members.
    virtual void setGlobalids(KTList* globalids);
    virtual KTList* getGlobalids() { return _globalids; }
    // Nil and identifiers already listed are ignored.
    virtual void addGlobalid(KTGlobalID* globalid);
    virtual void addGlobalidsFromList(KTList* globalids);
    virtual void removeGlobalid(KTGlobalID* globalid);
    // Works on a copy, so the qualifier's own list may be passed.
    virtual void removeGlobalidsFromList(KTList* globalids);

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTList* _globalids = nullptr;
};

class KTGlobalIDQualifier : public KTQualifier {
    KT_DECLARE_CLASS(KTGlobalIDQualifier)
public:
    void releaseObjects() override;
    bool isEqualTo(KTObject* other) override;
    KTString* getObjectDescription() override;
    bool isEmpty() override { return false; }
    bool evaluateWithObject(KTObject* object) override;
    KTQualifier* qualifierWithBindingsRequiresAllVariables(KTDictionary* bindings, bool requiresAll) override;
    void addBindingsToDictionary(KTDictionary* bindings) override;
    void addQualifierKeysToSet(KTSet* keys) override;
    // The identifier it matches.
    KTGlobalID* getGlobalID() override { return _globalID; }

    // Nil matches values that are not set (nil or an empty list).
    virtual void setGlobalID(KTGlobalID* globalID);
    virtual void setKey(KTString* key) { KTAssign(_key, key); }
    virtual KTString* getKey() { return _key; }
    // Asserts a key.
    virtual void initWithKeyAndGlobalID(KTString* key, KTGlobalID* globalID);

    static KTGlobalIDQualifier* createWithKeyAndGlobalID(KTString* key, KTGlobalID* globalID);

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTString* _key = nullptr;
    KTGlobalID* _globalID = nullptr;
};

KTObject* _KTNew_KTHighLevelQualifier();
KTObject* _KTNew_KTComponentQualifier();
KTObject* _KTNew_KTGlobalIDsQualifier();
KTObject* _KTNew_KTGlobalIDQualifier();
// The factory name the class registry has always used for KTHighLevelQualifier.
KTObject* _KTNew_KTEditableQualifier();
