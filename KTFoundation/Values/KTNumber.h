// KTNumber: a boxed boolean, 32- or 64-bit integer, float or double that
// remembers the C type it was made with and converts on request.
//
//     KTNumber* n = KTNumber::createWithIntValue(42);
//     float f = n->getFloatValue();
//
// Equality across types follows the receiver's type and is not symmetric: an
// 'i' 3 equals an 'f' 3.7, while the 'f' 3.7 does not equal the 'i' 3.
//
// Threads: immutable once made; any number of threads may read a shared one (notification user info).
#pragma once

#include "KTFoundation/Values/KTValue.h"

#include <cstdint>

class KTNumber : public KTValue {
    KT_DECLARE_CLASS(KTNumber)
public:
    ~KTNumber() override;
    KTString* getObjectDescription() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;
    bool isEqualTo(KTObject* other) override;
    unsigned getHash() override;
    int compareTo(KTObject* other) override;
    KTString* getStringRepresentation() override;
    void initWithStringRepresentation(KTString* text) override;

    static KTNumber* createWithBoolValue(bool value);
    static KTNumber* createWithIntValue(int32_t value);
    static KTNumber* createWithInt64Value(int64_t value);
    static KTNumber* createWithFloatValue(float value);
    static KTNumber* createWithDoubleValue(double value);
    // Sums of the list's numbers, each taken as a float.
    static KTNumber* createWithSumOfFloatValues(KTList* list);
    static KTNumber* createWithAverageOfFloatValues(KTList* list);
    // No median is computed: always nil.
    static KTNumber* createWithMedianOfFloatValues(KTList* list);

    // For numbers that have no value yet.
    void initWithBoolValue(bool value);
    void initWithIntValue(int32_t value);
    void initWithInt64Value(int64_t value);
    void initWithFloatValue(float value);
    void initWithDoubleValue(double value);

    bool getBoolValue();
    int32_t getIntValue();
    int64_t getInt64Value();
    float getFloatValue();
    double getDoubleValue();
    // 'b', 'i', 'l', 'f', 'd', or 0 for a number without a value.
    char getCType() const { return _type; }

private:
    void freeBuffer();
    int32_t wordValue() const { return int32_t(intptr_t(_valueWord)); }
    float floatOf() const { return *static_cast<const float*>(_valueWord); }
    double doubleOf() const { return *static_cast<const double*>(_valueWord); }
    int64_t int64Of() const { return *static_cast<const int64_t*>(_valueWord); }
    // The value as a double, the way comparisons read it.
    double comparisonValue() const;
};

// Orders numbers by value and puts nil after every number.
int KTNumberComparison(KTObject* a, KTObject* b, void* context);

KTObject* _KTNew_KTNumber();
