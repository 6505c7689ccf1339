// The qualifiers that the find editor's rows edit, one per kind of value: a
// text, a number or a date compared with the value at the row's key path by
// the row's find operator. Each turns into a KTValueComparisonQualifier, the
// leaf that looks at objects.
//
//     KTStringValueQualifier* name = KTNewObject<KTStringValueQualifier>();
//     name->setKeyPath(KTSTR("name"));
//     name->setFindOperator(KTHighLevelQualifierOperator::getOperatorForIdentifier(KTSTR("KTHighLevelQualifierOperatorHasPrefix")));
//     name->setValue(KTSTR("Pi"));
//     bool hit = name->evaluateWithObject(piano);   // "Piano" starts with "Pi"
//
// The value (and, for ranges, the second value) are attributes, so the
// qualifiers archive by key with the rows' presets.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Model/KTHighLevelQualifier.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"

// value OP object[keyPath]; OP is a find operator identifier.
class KTValueComparisonQualifier : public KTQualifier {
    KT_DECLARE_CLASS(KTValueComparisonQualifier)
public:
    void releaseObjects() override;
    bool isEqualTo(KTObject* other) override;
    bool isEmpty() override { return false; }
    bool evaluateWithObject(KTObject* object) override;

    static KTValueComparisonQualifier* createWithKeyPath(KTString* keyPath, KTString* operatorIdentifier, KTObject* value,
        KTObject* secondValue);

    KTString* getKeyPath() const { return _keyPath; }
    KTString* getOperatorIdentifier() const { return _operatorIdentifier; }
    KTObject* getValue() const { return _value; }

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTString* _keyPath = nullptr;
    KTString* _operatorIdentifier = nullptr;
    KTObject* _value = nullptr;
    KTObject* _secondValue = nullptr;
};

// The common part: a value and a second value (the end of a range).
class KTValueQualifier : public KTHighLevelQualifier {
    KT_DECLARE_CLASS(KTValueQualifier)
public:
    void releaseObjects() override;
    // Nil while the operator needs a value that is not set.
    KTQualifier* getPrimitiveQualifier() override;

    virtual void setValue(KTObject* value);
    virtual KTObject* getValue() { return _value; }
    virtual void setSecondValue(KTObject* value);
    virtual KTObject* getSecondValue() { return _secondValue; }
    // Whether the find operator compares with a value at all.
    bool operatorNeedsValue();
    bool operatorNeedsSecondValue();

private:
    static void setUpClassDescription(KTClassDescription* d);

    KTObject* _value = nullptr;
    KTObject* _secondValue = nullptr;
};

class KTStringValueQualifier : public KTValueQualifier {
    KT_DECLARE_CLASS(KTStringValueQualifier)
public:
    KTList* getSupportedOperators() override;
};

class KTNumberValueQualifier : public KTValueQualifier {
    KT_DECLARE_CLASS(KTNumberValueQualifier)
public:
    KTList* getSupportedOperators() override;
};

// Dates: "is" compares the day; "in the last/next" count days (a number value).
class KTDateValueQualifier : public KTValueQualifier {
    KT_DECLARE_CLASS(KTDateValueQualifier)
public:
    KTList* getSupportedOperators() override;
};

KTObject* _KTNew_KTValueComparisonQualifier();
KTObject* _KTNew_KTValueQualifier();
KTObject* _KTNew_KTStringValueQualifier();
KTObject* _KTNew_KTNumberValueQualifier();
KTObject* _KTNew_KTDateValueQualifier();
