// KTDrawPath: outlines over the platform's path.
#include "KTUserInterface/Graphics/KTDrawPath.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "Platform/Graphics/PlatformPath.h"


// Wraps a platform path, which each object owns alone, as a framework object that can be built,
// copied, measured and drawn. Building calls go straight to that path, while fill and stroke pass
// the whole object to the current graphics context, which must exist. The path is made in
// initObject and used without a null check, so no outline call may come before that or after
// releaseObjects.
static constexpr const char* kSource = "KTUserInterface/KTDrawPath";

KT_IMPLEMENT_CLASS(KTDrawPath, KTObject)

KTDrawPath::~KTDrawPath() { delete _path; }

void KTDrawPath::initObject()
{
    KTObject::initObject();
    if (!_path)
        _path = new PlatformPath;
}

void KTDrawPath::releaseObjects()
{
    delete _path;
    // Cleared because the destructor deletes the same pointer again, which does nothing on null.
    _path = nullptr;
    KTObject::releaseObjects();
}

KTObject* KTDrawPath::copy()
{
    KTDrawPath* other = KTNewObject<KTDrawPath>();
    *other->_path = *_path;
    return other;
}

KTDrawPath* KTDrawPath::_createWithPoints(double x0, double y0, double x1, double y1, const double* more, int count)
{
    KTDrawPath* path = KTNewObject<KTDrawPath>();
    path->autorelease();
    path->moveTo(float(x0), float(y0));
    path->lineTo(float(x1), float(y1));
    // count is the number of values, not of points: five values give two points and the fifth is
    // ignored. KTDrawPathEnd in either half of a pair ends the outline before that pair is used.
    for (int i = 0; i + 1 < count; i += 2) {
        if (more[i] == KTDrawPathEnd || more[i + 1] == KTDrawPathEnd)
            break;
        path->lineTo(float(more[i]), float(more[i + 1]));
    }
    return path;
}

void KTDrawPath::moveTo(float x, float y) { _path->moveTo(x, y); }

void KTDrawPath::lineTo(float x, float y) { _path->lineTo(x, y); }

void KTDrawPath::curveTo(float x1, float y1, float x2, float y2, float x, float y) { _path->curveTo(x1, y1, x2, y2, x, y); }

void KTDrawPath::arcTo(float cx, float cy, float radius, float startAngle, float endAngle, bool clockwise)
{
    _path->arc(cx, cy, radius, startAngle, endAngle, clockwise);
}

void KTDrawPath::lineToFirstPoint() { _path->closeSubpath(); }

void KTDrawPath::fill()
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    KTAssert(gc);
    gc->fillPath(this);
}

void KTDrawPath::stroke()
{
    KTGraphicsContext* gc = KTGraphicsContext::getCurrentContext();
    KTAssert(gc);
    gc->strokePath(this);
}

_KTRect KTDrawPath::getEnclosingRect() const
{
    double x, y, width, height;
    _path->getBoundingBox(x, y, width, height);
    return KTMakeRect(float(x), float(y), float(width), float(height));
}

void KTDrawPath::translateBy(_KTPoint) { KTNotImplemented("translateBy", kSource); }

void KTDrawPath::scaleBy(_KTPoint) { KTNotImplemented("scaleBy", kSource); }

void KTDrawPath::fillScaledAndTranslated(_KTPoint, _KTPoint) { KTNotImplemented("fillScaledAndTranslated", kSource); }

void KTDrawPath::strokeScaledAndTranslated(_KTPoint, _KTPoint) { KTNotImplemented("strokeScaledAndTranslated", kSource); }

// Grows the rectangle just enough to take in the point, each axis by itself; a point inside or on
// an edge changes nothing. With x 10 and width 5, a point at 7 gives x 7 and width 8, the right
// edge staying at 15. The width has to be changed before x, since it is worked out from the old x.
void expandRectByPoint(_KTRect& rect, const _KTPoint& point)
{
    if (point.x < rect.x) {
        rect.width += rect.x - point.x;
        rect.x = point.x;
    } else if (point.x > rect.x + rect.width) {
        rect.width += point.x - (rect.x + rect.width);
    }
    if (point.y < rect.y) {
        rect.height += rect.y - point.y;
        rect.y = point.y;
    } else if (point.y > rect.y + rect.height) {
        rect.height += point.y - (rect.y + rect.height);
    }
}
