// KTAffineTransform: the matrix values, their changes and their mappings.
#include "KTUserInterface/Graphics/KTAffineTransform.h"

#include "KTFoundation/Runtime/KTLog.h"

#include <cmath>

// Holds the six values of a 2-D affine matrix, combines them and maps points, sizes and rectangles
// with them. Scaling and rotating act on the coordinates before the existing matrix and leave tx
// and ty alone, while translating acts after it, so the order of calls matters. The operations
// that compute several values from the old ones finish all of them before storing the first.
KT_IMPLEMENT_CLASS(KTAffineTransform, KTObject)

void KTAffineTransform::initObject()
{
    KTObject::initObject();
    setMatrixParameters(1, 0, 0, 1, 0, 0);
}

bool KTAffineTransform::isEqualTo(KTObject* other)
{
    // Equality needs exactly the same class and exactly equal floats, with no tolerance for
    // rounding.
    if (!other || other->getClassDescription() != getClassDescription())
        return false;
    auto* t = static_cast<KTAffineTransform*>(other);
    return _a == t->_a && _b == t->_b && _c == t->_c && _d == t->_d && _tx == t->_tx && _ty == t->_ty;
}

void KTAffineTransform::setMatrixParameters(float a, float b, float c, float d, float tx, float ty)
{
    _a = a;
    _b = b;
    _c = c;
    _d = d;
    _tx = tx;
    _ty = ty;
}

void KTAffineTransform::getMatrixParameters(float* a, float* b, float* c, float* d, float* tx, float* ty) const
{
    if (a)
        *a = _a;
    if (b)
        *b = _b;
    if (c)
        *c = _c;
    if (d)
        *d = _d;
    if (tx)
        *tx = _tx;
    if (ty)
        *ty = _ty;
}

void KTAffineTransform::setAffineTransform(KTAffineTransform* other)
{
    if (other)
        setMatrixParameters(other->_a, other->_b, other->_c, other->_d, other->_tx, other->_ty);
}

void KTAffineTransform::scaleBy(float sx, float sy)
{
    _a *= sx;
    _b *= sx;
    _c *= sy;
    _d *= sy;
}

void KTAffineTransform::rotateByRadians(float radians)
{
    const float s = std::sin(radians);
    const float k = std::cos(radians);
    // The four results go to locals first because each pair mixes old values of both rows. The
    // identity turned by 90 degrees becomes about (0, 1, -1, 0), which maps (1, 0) to (0, 1).
    const float a = k * _a + s * _c;
    const float b = k * _b + s * _d;
    const float c = k * _c - s * _a;
    const float d = k * _d - s * _b;
    _a = a;
    _b = b;
    _c = c;
    _d = d;
}

void KTAffineTransform::rotateByDegrees(float degrees) { rotateByRadians(float(double(degrees) * M_PI / 180.0)); }

void KTAffineTransform::translateBy(float dx, float dy)
{
    _tx += dx;
    _ty += dy;
}

void KTAffineTransform::invert()
{
    // Only a determinant of exactly 0 is refused; a tiny one still divides and gives very large
    // values.
    const float det = _a * _d - _b * _c;
    if (det == 0) {
        KTLog("KTAffineTransform::invert(): determinant of matrix is 0, cannot invert.");
        return;
    }
    // For a scale of 2 with tx 3, det is 4 and the inverse has a = d = 0.5 and tx = -6 / 4 = -1.5,
    // so (5, 0) goes back to (1, 0).
    setMatrixParameters(_d / det, -_b / det, -_c / det, _a / det, (_c * _ty - _d * _tx) / det, (_b * _tx - _a * _ty) / det);
}

KTAffineTransform* KTAffineTransform::getInvertedTransform()
{
    KTAffineTransform* inverse = KTNewObject<KTAffineTransform>();
    inverse->setAffineTransform(this);
    // For a singular matrix this changes nothing, and the caller receives a plain copy.
    inverse->invert();
    inverse->autorelease();
    return inverse;
}

void KTAffineTransform::appendTransform(KTAffineTransform* t)
{
    if (!t)
        return;
    // The arguments are all computed before anything is stored, so t may be the receiver itself. A
    // scale by 2 with a translation by 3 appended has tx 3; prepending that translation gives tx
    // 6.
    setMatrixParameters(_a * t->_a + _b * t->_c, _a * t->_b + _b * t->_d, _c * t->_a + _d * t->_c, _c * t->_b + _d * t->_d,
        _tx * t->_a + _ty * t->_c + t->_tx, _tx * t->_b + _ty * t->_d + t->_ty);
}

void KTAffineTransform::prependTransform(KTAffineTransform* t)
{
    if (!t)
        return;
    setMatrixParameters(t->_a * _a + t->_b * _c, t->_a * _b + t->_b * _d, t->_c * _a + t->_d * _c, t->_c * _b + t->_d * _d,
        t->_tx * _a + t->_ty * _c + _tx, t->_tx * _b + t->_ty * _d + _ty);
}

_KTPoint KTAffineTransform::transformPoint(_KTPoint p) const
{
    return KTMakePoint(p.x * _a + p.y * _c + _tx, p.x * _b + p.y * _d + _ty);
}

_KTSize KTAffineTransform::transformSize(_KTSize s) const
{
    // A turn can make a component negative: at 90 degrees the size (10, 20) gives (-20, 10),
    // returned as (20, 10).
    return KTMakeSize(std::fabs(s.width * _a + s.height * _c), std::fabs(s.width * _b + s.height * _d));
}

_KTRect KTAffineTransform::transformRect(_KTRect r) const
{
    const _KTPoint origin = transformPoint(KTMakePoint(r.x, r.y));
    const _KTSize size = transformSize(KTMakeSize(r.width, r.height));
    return KTMakeRect(origin.x, origin.y, size.width, size.height);
}
