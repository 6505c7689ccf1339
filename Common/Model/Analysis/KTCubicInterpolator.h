// Cubic interpolation: the natural spline through a set of points, and the
// cubic through four equidistant values.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTCubicInterpolator : public KTObject {
    KT_DECLARE_CLASS(KTCubicInterpolator)
public:
    // The second derivatives of the natural cubic spline through points[1 .. n]
    // (x rising) into secondDerivatives[1 .. n]; both ends get 0 whatever end
    // slopes are passed.
    static void _spline(const _KTPoint* points, int n, float startSlope, float endSlope, float* secondDerivatives);
};

KTObject* _KTNew_KTCubicInterpolator();

// The Lagrange cubic through the values a, b, c, d at -1, 0, 1 and 2, at t in [0, 1].
float KTInterpolateEquidistantValuesCubically(float a, float b, float c, float d, float t);
