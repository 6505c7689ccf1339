// KTNumberFormatter: numbers with a precision, limits, a unit, prefixes for
// positive and negative values, the locale's decimal separator and fixed texts
// for chosen values. With default settings it is the standard formatter that
// KTString's number parsing uses.
//
//     KTNumberFormatter* f = KTNewObject<KTNumberFormatter>();
//     f->setPrecision(2);
//     f->setUnitString(KTSTR("%"));
//     f->setPositivePrefix(KTSTR("+"));
//     f->getStringForFloatValue(0.5f);                          // "+0.50 %"
//     f->setDefaultStringValueForObjectValue(KTSTR("OFF"), KTNumber::createWithIntValue(0));
//     f->release();
//
// Every limit check goes through the virtual limit getters.
#pragma once

#include "KTFoundation/Formatters/KTFormatter.h"

#include <cstdint>

class KTNumberFormatter : public KTFormatter {
    KT_DECLARE_CLASS(KTNumberFormatter)
public:
    void initObject() override;
    void releaseObjects() override;
    // Class version 2: the fixed texts follow the prefixes.
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    KTString* getStringForIntValue(int value) override;
    int getIntValueForString(KTString* s) override;
    KTString* getStringForFloatValue(float value) override;
    float getFloatValueForString(KTString* s) override;
    KTString* getStringForStringValue(KTString* s) override;
    KTString* getStringValueForObjectValue(KTObject* value) override;
    KTObject* getObjectValueForStringValue(KTString* s) override;
    KTString* getIncrementedValueForString(KTString* s, int steps) override;
    bool stringIsValid(KTString* s) override;
    bool charIsValid(char c) override;
    // The text without the unit and outer white space consists only of
    // digits, separators, signs and "%".
    bool validateString(KTString* s, KTDictionary** errorInfo) override;

    virtual void setMinFloatValue(float value);
    virtual float getMinFloatValue();
    virtual void setMaxFloatValue(float value);
    virtual float getMaxFloatValue();

    void setPrecision(int value);
    int getPrecision();
    // Keeps an immutable copy.
    void setUnitString(KTString* unit);
    KTString* getUnitString();
    // Nil removes the prefix: without a negative prefix negative numbers show
    // no sign.
    void setPositivePrefix(KTString* prefix);
    KTString* getPositivePrefix();
    void setNegativePrefix(KTString* prefix);
    KTString* getNegativePrefix();
    void setShouldRemoveTrailingZeros(bool flag);
    bool shouldRemoveTrailingZeros();
    // Larger numbers show fewer decimals.
    void setPrecisionRelatesToAllDigis(bool flag);
    bool precisionRelatesToAllDigits();
    // Nil: the locale's "DecimalSeparator", else ".".
    void setDecimalSeparator(KTString* separator);
    KTString* getDecimalSeparator();
    // The locale's "PossibleDecimalSeparator", else ".,".
    KTString* getPossibleDecimalSeparators();
    // The rightmost separator becomes the point, the other separators go:
    // "1.234,5" gives "1234.5".
    KTString* getStringForSscanf(KTString* s);

    // Fixed texts: value (a number) to text; a nil text removes the value's.
    void setDefaultStringValueForObjectValue(KTString* text, KTObject* value);
    KTString* getDefaultStringValueForObjectValue(KTObject* value);
    KTString* getDefaultStringValueForIntValue(int value);
    KTString* getDefaultStringValueForFloatValue(float value);
    KTObject* getObjectValueForDefaultStringValue(KTString* text);
    void removeAllDefaultStringValues();
    bool hasDefaultStringValues();

protected:
    // The formatting and reading of the number formatter with the given
    // limits instead of the stored ones; the unit formatters convert their
    // limits into the shown unit for one call without changing them.
    KTString* _getStringForFloatValueWithLimits(float value, float minimum, float maximum);
    float _getFloatValueForStringWithLimits(KTString* s, float minimum, float maximum);

private:
    static void setUpClassDescription(KTClassDescription* d);

    int32_t _precision = 0;
    float _minValue = -3.4028235e38f;
    float _maxValue = 3.4028235e38f;
    KTString* _unit = nullptr;
    bool _shouldRemoveTrailingZeros = false;
    bool _precisionRelatesToAllDigits = false;
    KTString* _positivePrefix = nullptr;
    KTString* _negativePrefix = nullptr;
    KTDictionary* _defaultStringValues = nullptr;
    KTString* _decimalSeparator = nullptr;
};

KTObject* _KTNew_KTNumberFormatter();
