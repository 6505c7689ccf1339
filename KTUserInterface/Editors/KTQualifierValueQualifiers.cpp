// The find editor's value qualifiers and the comparison leaf they turn into.
#include "KTUserInterface/Editors/KTQualifierValueQualifiers.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTQualifierOperator.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTDate.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cmath>
#include <cstring>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTValueComparisonQualifier, KTQualifier, KTValueComparisonQualifier::setUpClassDescription)
KT_IMPLEMENT_CLASS_WITH_SETUP(KTValueQualifier, KTHighLevelQualifier, KTValueQualifier::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTStringValueQualifier, KTValueQualifier)
KT_IMPLEMENT_CLASS(KTNumberValueQualifier, KTValueQualifier)
KT_IMPLEMENT_CLASS(KTDateValueQualifier, KTValueQualifier)

namespace {
constexpr double kSecondsPerDay = 86400.0;

bool is(KTString* identifier, const char* name)
{
    return identifier && identifier->isEqualToCString(name);
}

bool getNumber(KTObject* value, double* number)
{
    if (auto* n = KTCast<KTNumber>(value)) {
        *number = n->getDoubleValue();
        return true;
    }
    if (auto* d = KTCast<KTDate>(value)) {
        *number = d->getAbsoluteTime();
        return true;
    }
    return false;
}

bool isUnset(KTObject* value)
{
    if (!value)
        return true;
    auto* text = KTCast<KTString>(value);
    return text && text->getLength() == 0;
}

// The positive form of an operator and whether the answer is negated.
struct Comparison {
    const char* positive;
    bool negated;
};

Comparison getComparison(KTString* identifier)
{
    static const struct {
        const char* name;
        Comparison comparison;
    } table[] = {
        {"KTHighLevelQualifierOperatorNotContains", {"KTHighLevelQualifierOperatorContains", true}},
        {"KTHighLevelQualifierOperatorNotEqual", {"KTHighLevelQualifierOperatorEqual", true}},
        {"KTHighLevelQualifierOperatorNotAtDate", {"KTHighLevelQualifierOperatorAtDate", true}},
        {"KTHighLevelQualifierOperatorNotInLastN", {"KTHighLevelQualifierOperatorInLastN", true}},
        {"KTHighLevelQualifierOperatorNotInNextN", {"KTHighLevelQualifierOperatorInNextN", true}},
    };
    for (const auto& entry : table)
        if (is(identifier, entry.name))
            return entry.comparison;
    return {identifier ? identifier->getCString() : "", false};
}

bool compare(const char* op, KTObject* found, KTObject* value, KTObject* secondValue)
{
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorNotSet"))
        return isUnset(found);
    if (!found)
        return false;
    auto* text = KTCast<KTString>(found);
    auto* wanted = KTCast<KTString>(value);
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorContains"))
        return text && wanted && text->containsString(wanted);
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorHasPrefix"))
        return text && wanted && text->hasPrefix(wanted);
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorHasSuffix"))
        return text && wanted && text->hasSuffix(wanted);
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorEqual"))
        return value && found->isEqualTo(value);

    double x = 0, a = 0, b = 0;
    if (!getNumber(found, &x))
        return false;
    const double now = KTDate::createWithTimeIntervalSinceNow(0)->getAbsoluteTime();
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorInFuture"))
        return x > now;
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorInPast"))
        return x < now;
    if (!getNumber(value, &a))
        return false;
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorGreaterThan") || !std::strcmp(op, "KTHighLevelQualifierOperatorAfterDate"))
        return x > a;
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorSmallerThan") || !std::strcmp(op, "KTHighLevelQualifierOperatorBeforeDate"))
        return x < a;
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorAtDate"))
        return std::floor(x / kSecondsPerDay) == std::floor(a / kSecondsPerDay);
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorInLastN"))
        return x <= now && x >= now - a * kSecondsPerDay;
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorInNextN"))
        return x >= now && x <= now + a * kSecondsPerDay;
    if (!std::strcmp(op, "KTHighLevelQualifierOperatorInRangeOf") || !std::strcmp(op, "KTHighLevelQualifierOperatorInPeriodOf"))
        return getNumber(secondValue, &b) && x >= std::min(a, b) && x <= std::max(a, b);
    return false;
}

KTList* getOperatorsFor(const char* classname)
{
    return KTHighLevelQualifierOperator::getSupportedOperatorsForClassname(KTString::createStaticWithConstCString(classname));
}
} // namespace

//==============================================================================
// The comparison leaf

void KTValueComparisonQualifier::setUpClassDescription(KTClassDescription* d)
{
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTValueComparisonQualifier, _keyPath), "_keyPath");
    KTAddStringAttributeMember(d, KT_MEMBER_OFFSET(KTValueComparisonQualifier, _operatorIdentifier), "_operatorIdentifier");
    KT_ATTRIBUTE_MEMBER(d, KTValueComparisonQualifier, _value);
    KT_ATTRIBUTE_MEMBER(d, KTValueComparisonQualifier, _secondValue);
}

void KTValueComparisonQualifier::releaseObjects()
{
    KTReleaseAndClear(_keyPath);
    KTReleaseAndClear(_operatorIdentifier);
    KTReleaseAndClear(_value);
    KTReleaseAndClear(_secondValue);
    KTQualifier::releaseObjects();
}

KTValueComparisonQualifier* KTValueComparisonQualifier::createWithKeyPath(KTString* keyPath, KTString* operatorIdentifier,
    KTObject* value, KTObject* secondValue)
{
    auto* qualifier = KTNewObject<KTValueComparisonQualifier>();
    KTAssign(qualifier->_keyPath, keyPath);
    KTAssign(qualifier->_operatorIdentifier, operatorIdentifier);
    KTAssign(qualifier->_value, value);
    KTAssign(qualifier->_secondValue, secondValue);
    qualifier->autorelease();
    return qualifier;
}

bool KTValueComparisonQualifier::isEqualTo(KTObject* other)
{
    auto* that = KTCast<KTValueComparisonQualifier>(other);
    if (!that)
        return false;
    auto same = [](KTObject* a, KTObject* b) { return a == b || (a && b && a->isEqualTo(b)); };
    return same(_keyPath, that->_keyPath) && same(_operatorIdentifier, that->_operatorIdentifier) && same(_value, that->_value)
        && same(_secondValue, that->_secondValue);
}

bool KTValueComparisonQualifier::evaluateWithObject(KTObject* object)
{
    if (!object || !_keyPath)
        return false;
    const Comparison comparison = getComparison(_operatorIdentifier);
    const bool answer = compare(comparison.positive, object->getValueForKeyPath(_keyPath), _value, _secondValue);
    return comparison.negated ? !answer : answer;
}

//==============================================================================
// The value qualifiers

void KTValueQualifier::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTValueQualifier, _value);
    KT_ATTRIBUTE_MEMBER(d, KTValueQualifier, _secondValue);
}

void KTValueQualifier::releaseObjects()
{
    KTReleaseAndClear(_value);
    KTReleaseAndClear(_secondValue);
    KTHighLevelQualifier::releaseObjects();
}

void KTValueQualifier::setValue(KTObject* value) { KTAssign(_value, value); }
void KTValueQualifier::setSecondValue(KTObject* value) { KTAssign(_secondValue, value); }

bool KTValueQualifier::operatorNeedsValue()
{
    KTString* op = getOperatorIdentifier();
    return !is(op, "KTHighLevelQualifierOperatorNotSet") && !is(op, "KTHighLevelQualifierOperatorInFuture")
        && !is(op, "KTHighLevelQualifierOperatorInPast");
}

bool KTValueQualifier::operatorNeedsSecondValue()
{
    KTString* op = getOperatorIdentifier();
    return is(op, "KTHighLevelQualifierOperatorInRangeOf") || is(op, "KTHighLevelQualifierOperatorInPeriodOf");
}

KTQualifier* KTValueQualifier::getPrimitiveQualifier()
{
    KTString* keyPath = getKeyPath();
    if (!keyPath || !getOperatorIdentifier())
        return nullptr;
    // A row whose value is not filled in yet does not restrict the search.
    if (operatorNeedsValue() && isUnset(_value))
        return nullptr;
    if (operatorNeedsSecondValue() && isUnset(_secondValue))
        return nullptr;
    return KTValueComparisonQualifier::createWithKeyPath(keyPath, getOperatorIdentifier(), _value, _secondValue);
}

KTList* KTStringValueQualifier::getSupportedOperators() { return getOperatorsFor("KTString"); }
KTList* KTNumberValueQualifier::getSupportedOperators() { return getOperatorsFor("KTNumber"); }
KTList* KTDateValueQualifier::getSupportedOperators() { return getOperatorsFor("KTDate"); }
