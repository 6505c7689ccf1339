// KTAffineTransform: a 2-D affine matrix (a, b, c, d, tx, ty) in the backend's
// convention: a point is a row vector with the matrix on its right, so (x, y)
// maps to (x a + y c + tx, x b + y d + ty). The graphics context keeps one per
// state record to follow the transformation of the current drawing.
//
//     KTRef<KTAffineTransform> t = KTRef<KTAffineTransform>::adopt(KTNewObject<KTAffineTransform>());
//     t->scaleBy(2, 2);
//     t->translateBy(3, 0);                  // not scaled: tx becomes 3
//     _KTPoint p = t->transformPoint(KTMakePoint(1, 0));   // (5, 0)
//
// Threads: a plain value; one thread at a time.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"

class KTAffineTransform : public KTObject {
    KT_DECLARE_CLASS(KTAffineTransform)
public:
    void initObject() override;
    bool isEqualTo(KTObject* other) override;

    //==============================================================================
    // The six values

    void setMatrixParameters(float a, float b, float c, float d, float tx, float ty);
    void getMatrixParameters(float* a, float* b, float* c, float* d, float* tx, float* ty) const;
    // Copies the other's six values; nil changes nothing.
    void setAffineTransform(KTAffineTransform* other);

    //==============================================================================
    // Changes in place

    void scaleBy(float sx, float sy);
    void scaleBySize(_KTSize size) { scaleBy(size.width, size.height); }
    void rotateByRadians(float radians);
    void rotateByDegrees(float degrees);
    // Adds to tx and ty as they are: after a scale or rotation a translation
    // moves in the target's units, not in scaled ones.
    void translateBy(float dx, float dy);
    void translateByPoint(_KTPoint delta) { translateBy(delta.x, delta.y); }
    // A singular matrix is logged and left as it is.
    void invert();
    // A new autoreleased transform, inverted.
    KTAffineTransform* getInvertedTransform();
    // The receiver first, then t.
    void appendTransform(KTAffineTransform* t);
    // t first, then the receiver.
    void prependTransform(KTAffineTransform* t);

    //==============================================================================
    // Mapping

    _KTPoint transformPoint(_KTPoint point) const;
    // Without the translation, each component made non-negative.
    _KTSize transformSize(_KTSize size) const;
    // The mapped origin and the mapped size: exact for the origin only when
    // the matrix rotates.
    _KTRect transformRect(_KTRect rect) const;

private:
    float _a = 0;
    float _b = 0;
    float _c = 0;
    float _d = 0;
    float _tx = 0;
    float _ty = 0;
};

KTObject* _KTNew_KTAffineTransform();
