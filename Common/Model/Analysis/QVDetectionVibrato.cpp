/*
 * Measures periodic pitch modulation block by block on a private copy of the cents, leaving the
 * caller's table untouched. The gaps are bridged before the trend is filtered out, since both the
 * filter and the correlation would otherwise respond to the pitch values inside them. Each block
 * then gets one strength, which is spread over its frames, and the same gap list finally blanks
 * the curve.
 */
#include "Common/Model/Analysis/QVDetectionVibrato.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/KTCorrelator.h"
#include "Common/Model/Analysis/QVComparators.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWindow = 512;
constexpr int kLowestLag = 39;
constexpr int kHighestLag = 108;
constexpr int kMostPeaks = 100;
constexpr int kKeptPeaks = 10;

} // namespace

void QVDetection_calcVibratoCurve(const float* cents, const float* tonality, int lastFrame, float* curve)
{
    const int F = lastFrame;
    if (F < 0)
        return;
    // L is 10 frames; with F below 10 there is no block and the curve becomes 0.
    const int L = int(441 * 0.023);
    const int B = F / L;
    std::vector<float> W(cents, cents + F + 1);

    // Atonal gaps as (start + 0.5, end + 0.5); a pitched stretch shorter
    // than 0.35 s joins the gaps on both sides of it.
    std::vector<double> gaps;
    int gapStart = 0, lastGapEnd = 0;
    const int shortest = int(441 * 0.35);
    for (int j = 1; j <= F; ++j) {
        const float g = tonality[j - 1], h = tonality[j];
        if (g >= 1e-6f && h < 1e-6f) {
            // Removing the last gap while gapStart keeps its old value lets the next gap cover
            // both. With gaps at 200 to 300 and 400 to 500, the pitched 100 frames are fewer than
            // 154, so one gap from 200 to 500 results.
            if (j - lastGapEnd < shortest) {
                if (gaps.size() >= 2)
                    gaps.resize(gaps.size() - 2);
            } else {
                gapStart = j;
            }
        } else if ((g < 1e-6f && h >= 1e-6f) || (j == F && h < 1e-6f)) {
            gaps.push_back(gapStart + 0.5);
            gaps.push_back(j + 0.5);
            lastGapEnd = j;
        }
    }
    for (size_t k = 0; k + 1 < gaps.size(); k += 2) {
        const int s = int(gaps[k]), e = std::min(int(gaps[k + 1]), F);
        for (int i = s + 1; i < e; ++i)
            W[size_t(i)] = W[size_t(s)] + (W[size_t(e)] - W[size_t(s)]) * float(i - s) / float(e - s);
    }

    // Without the slow movement only the modulation is left.
    std::vector<float> trend(W);
    Filters_filter(trend.data(), F + 1, 80.0f, 1);
    for (int i = 0; i <= F; ++i)
        W[size_t(i)] -= trend[size_t(i)];

    std::vector<float> blockAmplitude(size_t(std::max(B, 0)), 0.0f);
    std::vector<float> x(kWindow), r(2 * kWindow);
    std::vector<QVPeriodRecord> peaks;
    for (int k = 0; k < B; ++k) {
        const int c = k * L;
        double energy = 0;
        for (int i = 0; i < kWindow; ++i) {
            const int at = c - kWindow / 2 + i;
            x[size_t(i)] = at >= 0 && at <= F ? W[size_t(at)] : 0.0f;
            energy += double(x[size_t(i)]) * x[size_t(i)];
        }
        std::fill(r.begin(), r.end(), 0.0f);
        Correlator_correlationFor_size_toResult(x.data(), x.data(), kWindow, r.data());
        for (int i = 1; i < kWindow / 2; ++i)
            r[size_t(i)] = (r[size_t(i)] + r[size_t(kWindow - i)]) * 0.5f;
        peaks.clear();
        for (int l = kLowestLag; l <= kHighestLag && int(peaks.size()) < kMostPeaks; ++l) {
            // The forced negative slope keeps the lowest lag from counting as a peak when the
            // curve merely falls from there.
            const float slope = l == kLowestLag ? -1.0f : r[size_t(l)] - r[size_t(l - 1)];
            if (slope >= 0 && r[size_t(l)] > 0 && r[size_t(l + 1)] < r[size_t(l)])
                peaks.push_back({l, r[size_t(l)], 0, 0});
        }
        if (!peaks.empty())
            std::qsort(peaks.data(), peaks.size(), sizeof(QVPeriodRecord), QVCompare_periAmp);
        // Padding with zero records guarantees that peaks[0] exists, so a block without a peak
        // gets 0.
        peaks.resize(kKeptPeaks, QVPeriodRecord{1, 0, 0, 0});
        // Correlation and energy both grow with the square of the modulation depth, so their
        // quotient reflects regularity rather than depth; the lower bound avoids a division by
        // zero in a flat window.
        const double epsilon = std::max(energy / kWindow, 1e-6);
        blockAmplitude[size_t(k)] = float(peaks[0].amplitude / kWindow / epsilon);
    }
    for (int j = 0; j <= F; ++j)
        curve[j] = B > 0 ? blockAmplitude[size_t(std::min(j / L, B - 1))] : 0.0f;
    for (size_t k = 0; k + 1 < gaps.size(); k += 2) {
        const int s = int(gaps[k]), e = std::min(int(gaps[k + 1]), F + 1);
        for (int i = s + 1; i < e; ++i)
            curve[i] = 0;
    }
}
