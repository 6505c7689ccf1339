// The Hann-window store and the window calculation.
#include "Common/Model/Resynthesis/KTHannWindows.h"

#include <cmath>

namespace {
constexpr int kStoredWindowCount = 128;
constexpr int kStoredBlockSize = kStoredWindowCount * (kStoredWindowCount + 1) + 1; // 16513
constexpr int kBigWindowSize = 16384;

float* storedWindows = nullptr;
float* bigWindow = nullptr;
} // namespace

void KTCalculateHannWindowWithSize(float* values, int n, bool normalise)
{
    if (n <= 0)
        return;
    // The step is taken with n as a float and the angle summed in double, so
    // that every table built here agrees value for value.
    const double step = 2.0 * M_PI / double(float(n));
    double angle = -M_PI;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        values[i] = float((std::cos(angle) + 1.0) * 0.5);
        sum += values[i];
        angle += step;
    }
    if (normalise && sum > 0) {
        const double scale = 1.0 / sum;
        for (int i = 0; i < n; ++i)
            values[i] = float(values[i] * scale);
    }
}

float* KTCreateHannWindowWithSize(int n, bool normalise)
{
    float* values = new float[size_t(n > 0 ? n : 0) + 1]();
    KTCalculateHannWindowWithSize(values, n, normalise);
    values[n > 0 ? n : 0] = 0.0f;
    return values;
}

float* KTCreateHannWindowWithSize(int n) { return KTCreateHannWindowWithSize(n, false); }

void KTCreateAllHannWindows()
{
    if (!storedWindows) {
        float* block = new float[kStoredBlockSize]();
        for (int k = 0; k < kStoredWindowCount; ++k)
            KTCalculateHannWindowWithSize(block + k * (k + 1), 2 * (k + 1), true);
        block[kStoredBlockSize - 1] = 0.0f;
        storedWindows = block;
    }
    if (!bigWindow)
        bigWindow = KTCreateHannWindowWithSize(kBigWindowSize);
}

void KTFreeAllHannWindows()
{
    delete[] storedWindows;
    storedWindows = nullptr;
    delete[] bigWindow;
    bigWindow = nullptr;
}

const float* KTGetStoredHannWindowWithSideValuesCount(int k)
{
    if (!storedWindows)
        return nullptr;
    if (k < 0)
        k = 0;
    // Beyond the largest stored size the caller gets the largest window
    // rather than memory past the block.
    if (k >= kStoredWindowCount)
        k = kStoredWindowCount - 1;
    return storedWindows + k * (k + 1);
}

const float* KTGetStoredHannWindowOfSize(int n)
{
    return KTGetStoredHannWindowWithSideValuesCount(n / 2 <= 0 ? 0 : n / 2 - 1);
}

const float* KTGetBigHannWindow() { return bigWindow; }

int KTGetBigHannWindowSize() { return kBigWindowSize; }
