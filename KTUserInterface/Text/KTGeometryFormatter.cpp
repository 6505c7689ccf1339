// The geometry formatter: values to lists of whole numbers and back.
#include "KTUserInterface/Text/KTGeometryFormatter.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTGeometryStrings.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTValue.h"

#include <cmath>
#include <limits>

KT_IMPLEMENT_CLASS_WITH_SETUP(KTGeometryFormatter, KTFormatter, KTGeometryFormatter::setUpClassDescription)

namespace {

constexpr char kPointType = 'P';
constexpr char kSizeType = 'S';
constexpr char kRectType = 'R';

// Truncated toward zero; a typed number beyond the integers (or not a
// number at all) is written as the nearest integer that exists.
int wholeNumber(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= float(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

float floatOfPart(KTList* parts, int index) { return static_cast<KTString*>(parts->getObjectAtIndex(index))->getFloatValue(); }

} // namespace

void KTGeometryFormatter_appendValue(KTString* text, float value)
{
    if (text->getLength() == 0)
        text->appendFormat("%i", wholeNumber(value));
    else
        text->appendFormat(", %i", wholeNumber(value));
}

void KTGeometryFormatter::initObject()
{
    KTFormatter::initObject();
    _showsX = _showsY = _showsWidth = _showsHeight = false;
}

void KTGeometryFormatter::releaseObjects()
{
    KTReleaseAndClear(_referenceValue);
    KTFormatter::releaseObjects();
}

void KTGeometryFormatter::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTGeometryFormatter, _showsX);
    KT_ATTRIBUTE_MEMBER(d, KTGeometryFormatter, _showsY);
    KT_ATTRIBUTE_MEMBER(d, KTGeometryFormatter, _showsWidth);
    KT_ATTRIBUTE_MEMBER(d, KTGeometryFormatter, _showsHeight);
}

KTString* KTGeometryFormatter::getStringValueForObjectValue(KTObject* value)
{
    KTString* text = KTNewObject<KTString>();
    text->autorelease();
    if (value && value->isKindOfClassWithName(KTSTR("KTValue"))) {
        KTValue* geometry = static_cast<KTValue*>(value);
        KTAssign(_referenceValue, geometry);
        switch (geometry->getCTypeChar()) {
        case kRectType: {
            const _KTRect r = geometry->getRect();
            if (showsX())
                KTGeometryFormatter_appendValue(text, r.x);
            if (showsY())
                KTGeometryFormatter_appendValue(text, r.y);
            if (showsWidth())
                KTGeometryFormatter_appendValue(text, r.width);
            if (showsHeight())
                KTGeometryFormatter_appendValue(text, r.height);
            break;
        }
        case kSizeType: {
            const _KTSize s = geometry->getSize();
            if (showsWidth())
                KTGeometryFormatter_appendValue(text, s.width);
            if (showsHeight())
                KTGeometryFormatter_appendValue(text, s.height);
            break;
        }
        case kPointType: {
            const _KTPoint p = geometry->getPoint();
            if (showsX())
                KTGeometryFormatter_appendValue(text, p.x);
            if (showsY())
                KTGeometryFormatter_appendValue(text, p.y);
            break;
        }
        default:
            break;
        }
        return text->getImmutableString();
    }
    if (value && value->isKindOfClassWithName(KTSTR("KTString"))) {
        KTString* typed = static_cast<KTString*>(value);
        KTReleaseAndClear(_referenceValue);
        KTList* parts = typed->getComponentsSeparatedByString(KTSTR(","), false);
        const int count = parts ? parts->getCount() : 0;
        if (count == 4) {
            const bool shown[4] = {showsX(), showsY(), showsWidth(), showsHeight()};
            for (int i = 0; i < 4; ++i)
                if (shown[i])
                    KTGeometryFormatter_appendValue(text, floatOfPart(parts, i));
            KTAssign(_referenceValue, KTValue::createWithRect(KTRectWithString(typed)));
        } else if (count == 2 && (showsX() || showsY())) {
            if (showsX())
                KTGeometryFormatter_appendValue(text, floatOfPart(parts, 0));
            if (showsY())
                KTGeometryFormatter_appendValue(text, floatOfPart(parts, 1));
            KTAssign(_referenceValue, KTValue::createWithPoint(KTPointWithString(typed)));
        } else if (count == 2) {
            if (showsWidth())
                KTGeometryFormatter_appendValue(text, floatOfPart(parts, 0));
            if (showsHeight())
                KTGeometryFormatter_appendValue(text, floatOfPart(parts, 1));
            KTAssign(_referenceValue, KTValue::createWithSize(KTSizeWithString(typed)));
        }
        return text->getImmutableString();
    }
    KTString* description = value ? value->getObjectDescription() : nullptr;
    KTLog("KTGeometryFormatter cannot format %s", description ? description->getCString() : "");
    KTReleaseAndClear(_referenceValue);
    return text->getImmutableString();
}

KTObject* KTGeometryFormatter::getObjectValueForStringValue(KTString* s)
{
    if (!_referenceValue)
        return nullptr;
    KTList* parts = s ? s->getComponentsSeparatedByString(KTSTR(","), false) : nullptr;
    const int count = parts ? parts->getCount() : 0;
    int next = 0;
    // The next typed number for a shown part, else the reference's own.
    auto take = [&](bool shown, float own) { return shown && next < count ? floatOfPart(parts, next++) : own; };
    switch (_referenceValue->getCTypeChar()) {
    case kRectType: {
        _KTRect r = _referenceValue->getRect();
        r.x = take(showsX(), r.x);
        r.y = take(showsY(), r.y);
        r.width = take(showsWidth(), r.width);
        r.height = take(showsHeight(), r.height);
        return KTValue::createWithRect(r);
    }
    case kSizeType: {
        _KTSize size = _referenceValue->getSize();
        size.width = take(showsWidth(), size.width);
        size.height = take(showsHeight(), size.height);
        return KTValue::createWithSize(size);
    }
    case kPointType: {
        _KTPoint p = _referenceValue->getPoint();
        p.x = take(showsX(), p.x);
        p.y = take(showsY(), p.y);
        return KTValue::createWithPoint(p);
    }
    default:
        return nullptr;
    }
}
