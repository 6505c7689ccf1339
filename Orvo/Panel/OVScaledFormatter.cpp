// A linear map in front of another number formatter.
#include "Orvo/Panel/OVScaledFormatter.h"

#include "KTFoundation/Runtime/KTException.h"

// Puts a linear map between a raw value and the formatter that writes it, falling back on its own
// number settings when no other formatter is set.
KT_IMPLEMENT_CLASS(OVScaledFormatter, KTNumberFormatter)

void OVScaledFormatter::initObject()
{
    KTNumberFormatter::initObject();
    _sourceRange = KTMakeFloatRange(0, 1);
    _targetRange = KTMakeFloatRange(0, 1);
}

void OVScaledFormatter::releaseObjects()
{
    KTReleaseAndClear(_numberFormatter);
    KTNumberFormatter::releaseObjects();
}

void OVScaledFormatter::initWithNumberFormatter(KTNumberFormatter* formatter) { KTAssign(_numberFormatter, formatter); }

void OVScaledFormatter::setRanges(KTFloatRange source, KTFloatRange target)
{
    _sourceRange = source;
    _targetRange = target;
}

KTString* OVScaledFormatter::getStringForFloatValue(float value)
{
    // Ranges are location and length, and the source length must not be zero. With source (0, 1)
    // and target (-1, 2), 0.25 gives 0.25 / 1 * 2 - 1 = -0.5. Nothing is clamped: 1.5 gives 2.
    const float scaled = (value - _sourceRange.location) / _sourceRange.length * _targetRange.length + _targetRange.location;
    return _numberFormatter ? _numberFormatter->getStringForFloatValue(scaled) : KTNumberFormatter::getStringForFloatValue(scaled);
}

float OVScaledFormatter::getFloatValueForString(KTString*)
{
    KTNotImplemented("getFloatValueForString", "Orvo/OVScaledFormatter");
}
