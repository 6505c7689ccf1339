/*
 * Checks the transformer for real samples, whose n output floats hold a DC term, a Nyquist term
 * and then one pair of sums per remaining frequency. Its results are held against a direct
 * summation in double precision, against signals whose spectrum can be worked out by hand, and
 * against the samples that come back from the inverse. Further tests cover in-place use, refused
 * table sizes and several transformers taking turns on one buffer. A transformer has to be given
 * its table size before it can transform.
 */
#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "KTFoundation/Runtime/KTException.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

class FFTTest : public ModelTest {
protected:
    // The new object goes straight into a KTRef through adopt, so no test has to release a
    // transformer by hand.
    KTRef<KTFastFourierTransformer> make(int size)
    {
        KTRef<KTFastFourierTransformer> fft = KTRef<KTFastFourierTransformer>::adopt(KTNewObject<KTFastFourierTransformer>());
        fft->initWithTableSize(size);
        return fft;
    }
};

// The packed spectrum straight from its definition, in double precision.
std::vector<double> naivePackedSpectrum(const std::vector<float>& x)
{
    const size_t n = x.size();
    // One period of each wave is enough, because the product k * i is reduced modulo n below. That
    // keeps cos and sin out of the quadratic loop, which takes about 33 million steps at n = 8192.
    std::vector<double> cosTable(n), sinTable(n);
    for (size_t i = 0; i < n; ++i) {
        cosTable[i] = std::cos(2 * M_PI * double(i) / double(n));
        sinTable[i] = std::sin(2 * M_PI * double(i) / double(n));
    }
    std::vector<double> out(n);
    double dc = 0, nyquist = 0;
    for (size_t i = 0; i < n; ++i) {
        dc += x[i];
        nyquist += (i % 2 ? -1.0 : 1.0) * x[i];
    }
    // DC has the same 2/n factor as the other terms, so it is twice the mean: 16 samples of 0.75
    // sum to 12 and give 1.5.
    out[0] = 2.0 / n * dc;
    // Nyquist is negated in this packing. Samples alternating between 0.75 and -0.75 sum to 12 for
    // n = 16 and are stored as -1.5.
    out[1] = -2.0 / n * nyquist;
    // Frequencies 0 and n/2 already occupy the first two slots, so k stops before n/2. For n = 8,
    // k runs from 1 to 3 and fills slots 2 to 7.
    for (size_t k = 1; k < n / 2; ++k) {
        double re = 0, im = 0;
        for (size_t i = 0; i < n; ++i) {
            // For n = 8, k = 3 and i = 5 the product 15 wraps to table entry 7.
            size_t at = (k * i) % n;
            re += x[i] * cosTable[at];
            // The sine sum is added with a plus sign, which is why a positive phase in the signal
            // comes back negative.
            im += x[i] * sinTable[at];
        }
        out[2 * k] = 2.0 / n * re;
        out[2 * k + 1] = 2.0 / n * im;
    }
    return out;
}

TEST_F(FFTTest, AgreesWithTheDefinitionForEverySize)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    // Doubling visits each of the eleven accepted sizes from 8 to 8192.
    for (int size = 8; size <= 8192; size *= 2) {
        std::vector<float> x(static_cast<size_t>(size), 0.0f);
        for (float& v : x)
            v = sample(random);
        std::vector<float> out(static_cast<size_t>(size));
        make(size)->performFFT(out.data(), x.data());
        std::vector<double> expected = naivePackedSpectrum(x);
        double worst = 0;
        for (int i = 0; i < size; ++i)
            worst = std::max(worst, std::fabs(out[size_t(i)] - expected[size_t(i)]));
        EXPECT_LT(worst, 1e-5) << "size " << size;
    }
}

TEST_F(FFTTest, InverseRestoresTheSamples)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (int size : {8, 64, 2048, 8192}) {
        std::vector<float> x(static_cast<size_t>(size)), spectrum(static_cast<size_t>(size)), back(static_cast<size_t>(size));
        for (float& v : x)
            v = sample(random);
        auto fft = make(size);
        fft->performFFT(spectrum.data(), x.data());
        // The caller applies no scale factor in between, so the inverse has to undo the 2/n of the
        // forward transform itself.
        fft->performInverseFFT(spectrum.data(), back.data());
        for (int i = 0; i < size; ++i)
            ASSERT_NEAR(back[size_t(i)], x[size_t(i)], 1e-5) << "size " << size << " sample " << i;
    }
}

TEST_F(FFTTest, ConstantAndAlternatingSignalsLandInDCAndNyquist)
{
    const int size = 16;
    std::vector<float> constant(size, 0.75f), alternating(size), out(size);
    for (int i = 0; i < size; ++i)
        alternating[size_t(i)] = i % 2 ? -0.75f : 0.75f;
    auto fft = make(size);
    fft->performFFT(out.data(), constant.data());
    EXPECT_NEAR(out[0], 1.5f, 1e-6);
    for (int i = 1; i < size; ++i)
        EXPECT_NEAR(out[size_t(i)], 0.0f, 1e-6) << i;
    fft->performFFT(out.data(), alternating.data());
    EXPECT_NEAR(out[1], -1.5f, 1e-6);
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
}

TEST_F(FFTTest, ACosineShowsItsAmplitudeAndTheNegatedPhase)
{
    // Exactly 5 periods fit into the 64 samples, so the wave falls on one frequency and does not
    // spread to its neighbours.
    const int size = 64, bin = 5;
    const float amplitude = 0.6f, phase = 0.9f;
    std::vector<float> x(size), out(size);
    for (int i = 0; i < size; ++i)
        x[size_t(i)] = amplitude * std::cos(2 * float(M_PI) * bin * i / size + phase);
    make(size)->performFFT(out.data(), x.data());
    float foundAmplitude = 0, foundPhase = 0;
    // The pair for frequency 5 sits in slots 10 and 11. It is about 0.6 * cos(0.9) = 0.373 and
    // -0.6 * sin(0.9) = -0.470, which reads back as amplitude 0.6 and phase -0.9.
    KTFastFourierTransformer::getAmplitudeAndPhaseForComplexValue(out[2 * bin], out[2 * bin + 1], &foundAmplitude, &foundPhase);
    EXPECT_NEAR(foundAmplitude, amplitude, 1e-5);
    EXPECT_NEAR(foundPhase, -phase, 1e-5);
}

TEST_F(FFTTest, TransformsInPlace)
{
    const int size = 32;
    std::vector<float> x(size), copy(size), separate(size);
    for (int i = 0; i < size; ++i)
        x[size_t(i)] = copy[size_t(i)] = float(i % 5) - 2.0f;
    auto fft = make(size);
    fft->performFFT(separate.data(), copy.data());
    // Input and output are the same buffer here, while copy keeps the samples for the comparison
    // after the inverse.
    fft->performFFT(x.data(), x.data());
    for (int i = 0; i < size; ++i)
        EXPECT_FLOAT_EQ(x[size_t(i)], separate[size_t(i)]);
    fft->performInverseFFT(x.data(), x.data());
    for (int i = 0; i < size; ++i)
        EXPECT_NEAR(x[size_t(i)], copy[size_t(i)], 1e-5);
}

TEST_F(FFTTest, RefusesSizesOutsideEightTo8192)
{
    // 0, 4 and -8 are too small and 16384 is too large, while 12 and 100 lie within the range but
    // are not powers of two.
    for (int size : {0, 4, 12, 100, 16384, -8}) {
        KTRef<KTFastFourierTransformer> fft = KTRef<KTFastFourierTransformer>::adopt(KTNewObject<KTFastFourierTransformer>());
        KTException* caught = KTCatchException([&] { fft->initWithTableSize(size); });
        // A null result has to end the test here, since the next checks read through the pointer.
        ASSERT_NE(caught, nullptr) << size;
        EXPECT_STREQ(caught->getName()->getCString(), "KTMathException");
        EXPECT_STREQ(caught->getReason()->getCString(), "KTFastFourierTransformer initialized with inappropriate table size");
    }
    for (int size : {8, 8192})
        EXPECT_EQ(make(size)->getTableSize(), size);
}

// Transformers of every size sharing one work area, used in turn as a
// processor uses them, give the bits of transformers with buffers of their
// own; the shared plans of a size outlive the transformer that made them.
TEST_F(FFTTest, TransformersSharingOneWorkAreaGiveTheBitsOfOwnBuffers)
{
    const int largest = 4096;
    // The area is sized for the largest transformer, and the smaller ones make do with the same
    // block.
    const int floats = KTFastFourierTransformer::getWorkAreaFloatCountForSize(largest);
    // Whole steps of 64 bytes, as aligned_alloc wants them.
    float* area = static_cast<float*>(std::aligned_alloc(64, size_t(floats) * sizeof(float)));
    ASSERT_NE(area, nullptr);
    std::vector<KTRef<KTFastFourierTransformer>> shared, own;
    for (int size = 8; size <= largest; size *= 2) {
        shared.push_back(KTRef<KTFastFourierTransformer>::adopt(KTNewObject<KTFastFourierTransformer>()));
        shared.back()->initWithTableSizeAndWorkArea(size, area);
        own.push_back(make(size));
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (int round = 0; round < 2; ++round) {
        // Sizes in turn, down and up, so every one finds the area as another size left it.
        for (size_t k = 0; k < shared.size(); ++k) {
            // With ten sizes, the first round runs from index 9 (4096) down to 0 (size 8), and the
            // second climbs back up.
            const size_t which = round == 0 ? shared.size() - 1 - k : k;
            const int size = shared[which]->getTableSize();
            const size_t count = size_t(size);
            std::vector<float> x(count, 0.0f), a(count, 0.0f), b(count, 0.0f), backA(count, 0.0f), backB(count, 0.0f);
            for (float& value : x)
                value = sample(random);
            shared[which]->performFFT(a.data(), x.data());
            own[which]->performFFT(b.data(), x.data());
            // Comparing memory leaves no tolerance: even a zero of the other sign would fail.
            EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << size;
            shared[which]->performInverseFFT(a.data(), backA.data());
            own[which]->performInverseFFT(b.data(), backB.data());
            EXPECT_EQ(std::memcmp(backA.data(), backB.data(), a.size() * sizeof(float)), 0) << size;
        }
        // The transformers that may have made the plans go; the others go on.
        own.clear();
        // Rebuilding in ascending order keeps own[which] at the same size as shared[which] for the
        // next round.
        for (int size = 8; size <= largest; size *= 2)
            own.push_back(make(size));
    }
    // The transformers that were given the area go before it is freed.
    shared.clear();
    std::free(area);
    EXPECT_NE(KTCatchException([] { KTFastFourierTransformer::getWorkAreaFloatCountForSize(100); }), nullptr);
}

TEST_F(FFTTest, ConvertsBetweenComplexValuesAndPolarForm)
{
    float re = 0, im = 0;
    // The helper itself does not negate the phase: 2 at a quarter turn gives 2 * cos = 0 and 2 *
    // sin = +2. The negation seen in the cosine test comes from the transform.
    KTFastFourierTransformer::getComplexValueForAmplitudeAndPhase(&re, &im, 2.0f, float(M_PI / 2));
    EXPECT_NEAR(re, 0.0f, 1e-6);
    EXPECT_NEAR(im, 2.0f, 1e-6);
    float amplitude = 0;
    // Null is accepted for the phase when just the amplitude is wanted.
    KTFastFourierTransformer::getAmplitudeAndPhaseForComplexValue(3.0f, 4.0f, &amplitude, nullptr);
    EXPECT_FLOAT_EQ(amplitude, 5.0f);
}

} // namespace
