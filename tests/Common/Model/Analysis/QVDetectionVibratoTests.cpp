/*
 * Feeds synthetic cent and tonality tables to QVDetection_calcVibratoCurve and checks the curve it
 * writes. The tables run at 441 frames per second and hold F + 1 entries, because the last frame F
 * is included. Curve buffers start at -1, so the checks for exactly 0 fail on an entry that is
 * never written.
 */
#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/QVDetectionVibrato.h"

#include <cmath>
#include <vector>

namespace {

class VibratoTest : public ModelTest {};

// Cent tables with a 6 Hz vibrato of the given depth on a slow glide.
std::vector<float> vibratoCents(int frames, double rate, double depth)
{
    std::vector<float> c(size_t(frames) + 1);
    for (int i = 0; i <= frames; ++i)
        c[size_t(i)] = float(6000 + 0.3 * i + depth * std::sin(2 * M_PI * rate * i / 441.0));
    return c;
}

TEST_F(VibratoTest, SixHertzVibratoStandsOutAndASteadyToneDoesNot)
{
    const int F = 441 * 2;
    std::vector<float> tonality(F + 1, 0.8f), curve(F + 1, -1.0f);
    std::vector<float> steady = vibratoCents(F, 6, 0);
    QVDetection_calcVibratoCurve(steady.data(), tonality.data(), F, curve.data());
    for (int i = 0; i <= F; i += 50)
        EXPECT_LT(curve[size_t(i)], 0.1f) << i;
    std::vector<float> vibrato = vibratoCents(F, 6, 40);
    QVDetection_calcVibratoCurve(vibrato.data(), tonality.data(), F, curve.data());
    // The first and last 200 frames, about 0.45 s each, are left out; only the middle has to
    // exceed 0.5.
    for (int i = 200; i <= F - 200; i += 50)
        EXPECT_GT(curve[size_t(i)], 0.5f) << i;
}

// Atonal gaps get 0; a short pitched stretch between gaps is bridged with them.
TEST_F(VibratoTest, GapsAreZeroAndShortPitchedStretchesJoinThem)
{
    const int F = 441 * 3;
    std::vector<float> cents = vibratoCents(F, 6, 40), curve(F + 1, -1.0f);
    for (int pitched : {150, 154}) {
        // The probe at b + 70 is frame 630, inside the pitched stretch: 560 to 709 for a length of
        // 150, 560 to 713 for 154.
        std::vector<float> tonality(F + 1, 0.8f);
        // Gap, short pitched stretch, gap, in the middle.
        const int a = 500, b = 560, c = b + pitched, d = c + 60;
        for (int i = a; i < b; ++i)
            tonality[size_t(i)] = 0;
        for (int i = c; i < d; ++i)
            tonality[size_t(i)] = 0;
        QVDetection_calcVibratoCurve(cents.data(), tonality.data(), F, curve.data());
        EXPECT_EQ(curve[size_t(a + 10)], 0.0f);
        EXPECT_EQ(curve[size_t(c + 10)], 0.0f);
        if (pitched < 154) {
            EXPECT_EQ(curve[size_t(b + 70)], 0.0f);
        } else {
            EXPECT_GT(curve[size_t(b + 70)], 0.0f);
        }
    }
    // Eight fully tonal frames are too few for a curve, and all of them must still be written as
    // 0.
    std::vector<float> few(8, 6000), tonal(8, 1), out(8, -1);
    QVDetection_calcVibratoCurve(few.data(), tonal.data(), 7, out.data());
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

} // namespace
