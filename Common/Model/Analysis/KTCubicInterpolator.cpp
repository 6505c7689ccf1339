/*
 * Solves for a spline's second derivatives in double precision and, separately, evaluates a cubic
 * through four values; the two functions share no state.
 */
#include "Common/Model/Analysis/KTCubicInterpolator.h"

#include <vector>

KT_IMPLEMENT_CLASS(KTCubicInterpolator, KTObject)

void KTCubicInterpolator::_spline(const _KTPoint* points, int n, float, float, float* secondDerivatives)
{
    if (n < 1)
        return;
    std::vector<double> u(size_t(n) + 1, 0.0);
    std::vector<double> y2(size_t(n) + 1, 0.0);
    // Tridiagonal forward sweep with natural ends, then back substitution.
    for (int i = 2; i <= n - 1; ++i) {
        // The share of the left interval in the two around point i; equal neighbouring x values
        // would make the divisions here fail. For (0, 0), (1, 1), (2, 0) it is 0.5, and the middle
        // second derivative comes out as -3.
        double sig = (points[i].x - points[i - 1].x) / double(points[i + 1].x - points[i - 1].x);
        double p = sig * y2[size_t(i - 1)] + 2.0;
        y2[size_t(i)] = (sig - 1.0) / p;
        double slopeAfter = (points[i + 1].y - points[i].y) / double(points[i + 1].x - points[i].x);
        double slopeBefore = (points[i].y - points[i - 1].y) / double(points[i].x - points[i - 1].x);
        u[size_t(i)] = (6.0 * (slopeAfter - slopeBefore) / (points[i + 1].x - points[i - 1].x) - sig * u[size_t(i - 1)]) / p;
    }
    y2[size_t(n)] = 0.0;
    for (int k = n - 1; k >= 1; --k)
        y2[size_t(k)] = y2[size_t(k)] * y2[size_t(k + 1)] + u[size_t(k)];
    y2[1] = 0.0;
    for (int i = 1; i <= n; ++i)
        secondDerivatives[i] = float(y2[size_t(i)]);
}

float KTInterpolateEquidistantValuesCubically(float a, float b, float c, float d, float t)
{
    // Collects terms used by two coefficients; t = 0 gives b and t = 1 gives c.
    float e = (d + 3.0f * b) / 6.0f;
    return b + t * (c - e - a / 3.0f) + t * t * (a / 2.0f + c / 2.0f - b) + t * t * t * (e - c / 2.0f - a / 6.0f);
}
