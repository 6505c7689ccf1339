// KTColorGradient and KTRadialColorGradient: band and circle fills, equality,
// archiving.
#include "KTUserInterface/Graphics/KTColorGradient.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "Platform/Graphics/PlatformGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Paints rectangles in blended colours, and compares and archives the gradients that do so.
// Colours and positions lie in two lists matched by index, but the fills read only the colours. A
// linear fill turns the angle into a side and hands its bands to the platform context as gradient
// stops; the radial one draws circles through the graphics context. Both take their blends from
// two class-wide colour objects, so a blend has to be used before two more are requested. Decoding
// takes two steps: initWithCoder accepts the lists as they come, and awakeAfterUsingCoder later
// keeps the usable pairs.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTColorGradient, KTColor, KTColorGradient::setUpClassDescription)
KT_IMPLEMENT_CLASS(KTRadialColorGradient, KTColorGradient)

void KTColorGradient::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTColorGradient, _colors, "KTColor", true);
    KT_RELATIONSHIP_MEMBER(d, KTColorGradient, _positions, "KTNumber", true);
    KT_ATTRIBUTE_MEMBER(d, KTColorGradient, _angle);
}

void KTColorGradient::initObject()
{
    KTColor::initObject();
    if (!_colors)
        _colors = KTNewObject<KTList>();
    if (!_positions)
        _positions = KTNewObject<KTList>();
}

void KTColorGradient::releaseObjects()
{
    KTReleaseAndClear(_colors);
    KTReleaseAndClear(_positions);
    KTColor::releaseObjects();
}

void KTColorGradient::_addColorAndPosition(KTColor* color, float position)
{
    _colors->addObject(color);
    _positions->addObject(KTNumber::createWithFloatValue(position));
}

void KTColorGradient::initWithColorGradient(KTColorGradient* other)
{
    if (!other)
        return;
    // Appends rather than replaces: a gradient that already holds two colours and takes two more
    // ends with four, and then fills as two halves.
    _colors->addObjectsFromList(other->_colors);
    _positions->addObjectsFromList(other->_positions);
    _angle = other->_angle;
}

int KTColorGradient::getColorCount() const { return _colors->getCount(); }

KTColor* KTColorGradient::_getColorAtIndex(int index) { return static_cast<KTColor*>(_colors->getObjectAtIndex(index)); }

void KTColorGradient::setColorAtIndex(KTColor* color, int index) { _colors->setObjectAtIndex(color, index); }

float KTColorGradient::_getPositionAtIndex(int i)
{
    KTAssert(_colors);
    KTAssert(i >= 0);
    KTAssert(i<_colors->getCount());
    // A position list shorter than the colours (a damaged archive) fails
    // here rather than ending the process in the list.
    KTAssert(i < _positions->getCount());
    return static_cast<KTNumber*>(_positions->getObjectAtIndex(i))->getFloatValue();
}

float KTColorGradient::getAngle() { return _angle; }

void KTColorGradient::rotateBy(float delta) { _angle += delta; }

bool KTColorGradient::isSolid() { return false; }

KTColor* KTColorGradient::getBlackAlphaColor()
{
    KTColorGradient* result = KTNewObject<KTColorGradient>();
    result->autorelease();
    // The copy has its own lists but the same colour objects, so each slot gets a new
    // half-transparent colour; changing a colour in place would alter this gradient too.
    result->initWithColorGradient(this);
    for (int i = 0; i < result->getColorCount(); ++i)
        result->setColorAtIndex(result->_getColorAtIndex(i)->getBlackAlphaColor(), i);
    return result;
}

bool KTColorGradient::isEqualTo(KTObject* other)
{
    // Comparing the class first makes the cast valid and keeps a linear and a radial gradient of
    // the same colours unequal. The gradient's own red, green, blue and alpha take no part, and
    // the angles have to match exactly.
    if (!other || other->getClassDescription() != getClassDescription())
        return false;
    auto* gradient = static_cast<KTColorGradient*>(other);
    return _colors->isEqualTo(gradient->_colors) && _positions->isEqualTo(gradient->_positions) && _angle == gradient->_angle;
}

//==============================================================================
// Shared band colours

KTColor* KTColorGradient::_getGradientColor()
{
    // Kept for the life of the process, so callers do not release them. The index flips on each
    // call, so a returned colour keeps its components through one further blend and is overwritten
    // by the one after that.
    static KTColor* const shared[2] = {KTNewObject<KTColor>(), KTNewObject<KTColor>()};
    static int next = 0;
    next ^= 1;
    return shared[next];
}

KTColor* KTColorGradient::_getGradientColorWithColors(KTColor* a, KTColor* b, float f)
{
    KTColor* color = _getGradientColor();
    // Runs from a at f = 0 to b at f = 1: red 0.2 and 0.6 with f 0.5 give 0.4. Nothing is clamped;
    // the fills keep f at 0 or more and below 1.
    color->_setComponents(a->getRedValue() + (b->getRedValue() - a->getRedValue()) * f,
        a->getGreenValue() + (b->getGreenValue() - a->getGreenValue()) * f,
        a->getBlueValue() + (b->getBlueValue() - a->getBlueValue()) * f,
        a->getAlphaValue() + (b->getAlphaValue() - a->getAlphaValue()) * f);
    return color;
}

KTColor* KTColorGradient::_getGradientColorWithRGBAValues(float red, float green, float blue, float alpha)
{
    KTColor* color = _getGradientColor();
    color->_setComponents(red, green, blue, alpha);
    return color;
}

//==============================================================================
// Fills

namespace {

void addRectPath(PlatformGraphicsContext* backend, double x, double y, double width, double height)
{
    backend->beginPath();
    backend->moveTo(x, y);
    backend->lineTo(x + width, y);
    backend->lineTo(x + width, y + height);
    backend->lineTo(x, y + height);
    backend->closePath();
}

} // namespace

void KTColorGradient::fillRect(_KTRect rect)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    KTAssert(gc);
    gc->setLineWidth(1);
    const int count = getColorCount();
    if (count == 1) {
        gc->setColor(_getColorAtIndex(0));
        gc->fillRect(rect);
        return;
    }
    if (count < 2 || count > 4)
        return;

    // The side of the first colour; an angle that is not a number counts as
    // the top.
    enum class Side { Top, Right, Bottom, Left };
    const double a = _angle;
    // An angle of 1.57 lies between π/4 and 3π/4 and gives Right, 3.14 gives Bottom and −1.57
    // gives Left; values around 0 match no test and stay Top.
    Side side = Side::Top;
    if (a > M_PI / 4 && a <= 3 * M_PI / 4)
        side = Side::Right;
    else if (a > 3 * M_PI / 4 || a < -3 * M_PI / 4)
        side = Side::Bottom;
    else if (a >= -3 * M_PI / 4 && a < -M_PI / 4)
        side = Side::Left;
    const bool horizontalLines = side == Side::Top || side == Side::Bottom;
    // Bands are stacked along the height for Top and Bottom, along the width otherwise. The
    // fraction is cut off below, so 20.7 gives 20 bands; an empty or negative extent gives 0 and
    // draws none.
    const float extent = horizontalLines ? rect.height : rect.width;
    // A rectangle too large for an int has no sensible number of bands.
    const int n = extent > 0 && extent < 1e8f ? int(extent) : 0;

    // Band k (counted from the first colour's side) is the one-pixel line
    // from the rectangle's first to its last pixel, its ends centred on
    // them; all bands are filled as one area through a gradient with a hard
    // edge between neighbours, a few thousand bands per fill.
    PlatformGraphicsContext* backend = gc->_getPrivate().context;
    constexpr int kBandsPerFill = 4096;
    std::vector<PlatformGraphicsContext::GradientStop> stops;
    auto fillBands = [&](int first, int count, auto colorOfBand) {
        // The body runs only when there is at least one band, so color is set before the context
        // gets it, and the callers' divisions by their band count never meet a zero.
        for (int start = first; start < first + count; start += kBandsPerFill) {
            const int end = std::min(first + count, start + kBandsPerFill);
            stops.clear();
            KTColor* color = nullptr;
            for (int k = start; k < end; ++k) {
                color = colorOfBand(k);
                const PlatformGraphicsContext::GradientStop stop{0, color->getRedValue(), color->getGreenValue(),
                    color->getBlueValue(), color->getAlphaValue()};
                // Each band pushes its colour at its start and again at its end, where the next
                // band starts; the shared offset makes the hard edge. Of four bands, band 1 has
                // its stops at 0.25 and 0.5. Offsets count from start because each batch is a
                // gradient of its own.
                stops.push_back(stop);
                stops.back().offset = double(k - start) / double(end - start);
                stops.push_back(stop);
                stops.back().offset = double(k - start + 1) / double(end - start);
            }
            // The context's colour is the last band's, as if each band had set it.
            gc->setColor(color);
            if (!backend)
                continue;
            const double a = start, b = end;
            switch (side) {
            case Side::Top:
                addRectPath(backend, rect.x + 0.5, rect.y + a, rect.width - 1, b - a);
                backend->fillPathWithLinearGradient(0, rect.y + a, 0, rect.y + b, stops.data(), int(stops.size()));
                break;
            case Side::Bottom:
                addRectPath(backend, rect.x + 0.5, rect.y + rect.height - b, rect.width - 1, b - a);
                // The axis runs from the larger y to the smaller so that offset 0 stays on the
                // first colour's side: with y 0, height 20 and bands 0 to 20 it goes from 20 to 0.
                // Right does the same with x.
                backend->fillPathWithLinearGradient(0, rect.y + rect.height - a, 0, rect.y + rect.height - b, stops.data(), int(stops.size()));
                break;
            case Side::Left:
                addRectPath(backend, rect.x + a, rect.y + 0.5, b - a, rect.height - 1);
                backend->fillPathWithLinearGradient(rect.x + a, 0, rect.x + b, 0, stops.data(), int(stops.size()));
                break;
            case Side::Right:
                addRectPath(backend, rect.x + rect.width - b, rect.y + 0.5, b - a, rect.height - 1);
                backend->fillPathWithLinearGradient(rect.x + rect.width - a, 0, rect.x + rect.width - b, 0, stops.data(), int(stops.size()));
                break;
            }
        }
    };

    if (count == 2) {
        KTColor* from = _getColorAtIndex(0);
        KTColor* to = _getColorAtIndex(1);
        fillBands(0, n, [&](int k) { return _getGradientColorWithColors(from, to, float(k) / float(n)); });
        return;
    }
    const int m = n / 2;
    KTColor* firstFrom = _getColorAtIndex(0);
    KTColor* firstTo = _getColorAtIndex(1);
    // With three colours the middle one ends the first half and begins the second; with four, each
    // half has its own pair and the colour may jump between them. For 20 bands m is 10, and band
    // 10 starts again at f 0.
    KTColor* secondFrom = _getColorAtIndex(count == 3 ? 1 : 2);
    KTColor* secondTo = _getColorAtIndex(count == 3 ? 2 : 3);
    fillBands(0, m, [&](int k) { return _getGradientColorWithColors(firstFrom, firstTo, float(k) / float(m)); });
    fillBands(m, m, [&](int k) { return _getGradientColorWithColors(secondFrom, secondTo, float(k - m) / float(m)); });
}

void KTRadialColorGradient::fillRect(_KTRect rect)
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    KTAssert(gc);
    gc->setLineWidth(1);
    const int count = getColorCount();
    if (count == 1) {
        gc->setColor(_getColorAtIndex(0));
        gc->fillRect(rect);
        return;
    }
    if (count != 4)
        return;
    const _KTPoint centre = KTMakePoint(rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f);
    const float halfWidth = rect.width * 0.5f;
    const float halfHeight = rect.height * 0.5f;
    // Half the diagonal, so that the circles reach towards the corners: 60 by 80 gives d 50 and r
    // 25, with ring radii from 49 down to 25 and disc radii from 24 down to 0.
    const float d = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
    const float half = d * 0.5f;
    const int r = half > 0 && half < 1e8f ? int(half) : 0;
    // Circles go from the largest to the smallest, ring before disc, because each is painted over
    // the middle of those before it; in the opposite order wide opaque circles would hide the
    // small ones.
    for (int k = r - 1; k >= 0; --k) {
        gc->setColor(_getGradientColorWithColors(_getColorAtIndex(2), _getColorAtIndex(3), float(k) / float(r)));
        gc->fillCircle(centre, float(r + k));
    }
    for (int k = r - 1; k >= 0; --k) {
        gc->setColor(_getGradientColorWithColors(_getColorAtIndex(0), _getColorAtIndex(1), float(k) / float(r)));
        gc->fillCircle(centre, float(k));
    }
}

//==============================================================================
// Archiving

void KTColorGradient::encodeWithCoder(KTCoder* coder)
{
    KTColor::encodeWithCoder(coder);
    coder->setVersionForClassname(KTSTR("KTColorGradient"), 1);
    coder->encodeObject(_colors);
    coder->encodeObject(_positions);
    coder->encodeFloat(_angle);
}

void KTColorGradient::initWithCoder(KTCoder* coder)
{
    KTColor::initWithCoder(coder);
    // Done before the version check, so that an archive without the lists still leaves two empty
    // ones for getColorCount and the fills, which use them without a null check.
    if (!_colors)
        _colors = KTNewObject<KTList>();
    if (!_positions)
        _positions = KTNewObject<KTList>();
    if (coder->getVersionForClassname(KTSTR("KTColorGradient")) < 1)
        return;
    // The lists' members are decoded after the gradient; they are checked
    // once the whole archive is read.
    if (KTList* colors = KTCast<KTList>(coder->decodeObject()))
        KTAssign(_colors, colors);
    if (KTList* positions = KTCast<KTList>(coder->decodeObject()))
        KTAssign(_positions, positions);
    _angle = coder->decodeFloat();
}

void KTColorGradient::awakeAfterUsingCoder(KTCoder* coder)
{
    KTColor::awakeAfterUsingCoder(coder);
    // Only pairs of a colour and a number are kept, in lists of the
    // gradient's own, so that every colour has its position whatever the
    // archive held.
    KTList* colors = KTNewObject<KTList>();
    KTList* positions = KTNewObject<KTList>();
    // Three colours with two positions give two pairs, and the third colour goes. A pair is kept
    // or dropped whole, so one bad entry among four leaves a three-colour gradient.
    const int pairs = std::min(_colors->getCount(), _positions->getCount());
    for (int i = 0; i < pairs; ++i) {
        KTColor* color = KTCast<KTColor>(_colors->getObjectAtIndex(i));
        KTNumber* position = KTCast<KTNumber>(_positions->getObjectAtIndex(i));
        // A gradient among the colours could hold itself, and compare and
        // fill without end.
        if (!color || !color->isSolid() || !position)
            continue;
        colors->addObject(color);
        positions->addObject(position);
    }
    KTAssign(_colors, colors);
    KTAssign(_positions, positions);
    colors->release();
    positions->release();
}
