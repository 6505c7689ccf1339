/*
 * Checks the real-input FFT against signals whose spectrum is known in closed form, and the
 * page-level memory calls for alignment, zeroing and residency. The transform tests fix the
 * conventions callers depend on: the sign of the exponent, n / 2 + 1 output bins and an inverse
 * that leaves the factor n in place. The residency test flips a switch that outlasts the call
 * setting it, so it must be put back before the test ends.
 */
#include "Platform/Signal/PlatformRealFFT.h"
#include "Platform/Signal/PlatformVectorMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(PlatformRealFFT, SupportedSizesArePowersOfTwo)
{
    EXPECT_EQ(PlatformRealFFT::getLog2OfSupportedSize(2), 1);
    EXPECT_EQ(PlatformRealFFT::getLog2OfSupportedSize(8192), 13);
    EXPECT_EQ(PlatformRealFFT::getLog2OfSupportedSize(65536), 16);
    // 131072 is a power of two (2^17) but lies above the largest supported size, 65536, and 1 lies
    // below the smallest.
    for (int size : {0, 1, 3, 12, 131072, -4})
        EXPECT_EQ(PlatformRealFFT::getLog2OfSupportedSize(size), -1) << size;
}

TEST(PlatformRealFFT, ForwardUsesTheNegativeExponentAndInverseIsUnscaled)
{
    const int n = 16;
    std::vector<float> x(n), back(n);
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = std::sin(2 * float(M_PI) * 3 * i / n); // bin 3, sine
    // Real input makes the upper bins conjugates of the lower ones, so 16 samples need only bins 0
    // to 8.
    std::vector<PlatformComplex> bins(n / 2 + 1);
    PlatformRealFFT fft(n);
    fft.forward(x.data(), bins.data());
    // sin = (e^(i w) - e^(-i w)) / 2i: bin 3 of the e^(-i) transform is -i n/2.
    EXPECT_NEAR(bins[3].re, 0, 1e-5);
    EXPECT_NEAR(bins[3].im, -n / 2.0f, 1e-5);
    EXPECT_NEAR(bins[2].im, 0, 1e-5);
    fft.inverse(bins.data(), back.data());
    // A round trip multiplies each sample by n, here 16; a caller who wants the input back must
    // divide.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(back[size_t(i)], n * x[size_t(i)], 1e-4);
}

TEST(PlatformRealFFT, UnalignedBuffersAndSeparateThreads)
{
    const int n = 256;
    std::vector<float> storage(n + 1, 0.0f);
    float* unaligned = storage.data() + 1;
    // A single 1 at index 1 transforms to e^(-2 pi i k / n), so the real part of bin k is cos(2 pi
    // k / n).
    unaligned[1] = 1.0f;
    std::vector<PlatformComplex> here(n / 2 + 1), there(n / 2 + 1);
    PlatformRealFFT a(n);
    a.forward(unaligned, here.data());
    std::thread([&] {
        PlatformRealFFT b(n);
        b.forward(unaligned, there.data());
    }).join();
    for (int k = 0; k <= n / 2; ++k) {
        EXPECT_FLOAT_EQ(here[size_t(k)].re, there[size_t(k)].re);
        EXPECT_NEAR(here[size_t(k)].re, std::cos(2 * M_PI * k / n), 1e-5);
    }
}

TEST(PlatformVectorMemory, BlocksArePageAlignedAndZeroed)
{
    // Not a multiple of 4096, so the block ends partway through a page.
    const size_t bytes = 10000;
    auto* block = static_cast<unsigned char*>(PlatformAllocateVectorMemory(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
    for (size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(block[i], 0) << i;
    block[bytes - 1] = 1;
    PlatformFreeVectorMemory(block, bytes);
    EXPECT_EQ(PlatformAllocateVectorMemory(0), nullptr);
    PlatformFreeVectorMemory(nullptr, 0);
}

// Whether the system can make memory resident without writing is asked
// without making anything resident, and agrees with what a request does; a
// test may take the request away, as older systems lack it.
TEST(PlatformVectorMemory, ResidencyRequestsAreAskedAboutWithoutTouchingMemory)
{
    const size_t bytes = 4 * 4096;
    void* block = PlatformAllocateVectorMemory(bytes);
    ASSERT_NE(block, nullptr);
    const bool can = PlatformCanMakeMemoryResident();
    EXPECT_EQ(PlatformMakeMemoryResident(block, bytes), can);
    PlatformSetMemoryResidencyUnavailableForTesting(true);
    EXPECT_FALSE(PlatformCanMakeMemoryResident());
    EXPECT_FALSE(PlatformMakeMemoryResident(block, bytes));
    // Without this, later tests in the same process would still see residency as unavailable.
    PlatformSetMemoryResidencyUnavailableForTesting(false);
    EXPECT_EQ(PlatformCanMakeMemoryResident(), can);
    PlatformFreeVectorMemory(block, bytes);
}

} // namespace
