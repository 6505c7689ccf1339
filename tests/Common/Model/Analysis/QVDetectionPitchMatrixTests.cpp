/*
 * Runs the pitch stages of the detection on synthetic signals and hand-built peak lists, and
 * checks bins, heights and region times against values worked out beforehand. PitchMatrix turns
 * samples into a level curve and then into one peak list per 20 ms column; PitchRegions wraps it
 * and applies the later stages to the same lists. Those stages edit the lists in place and take
 * their limits from the barycenter search, so the order of calls in its constructor matters. Other
 * tests call single functions directly, with input chosen so that one rule decides the result.
 */
#include "../ModelTestSupport.h"
#include "DetectionTestSupport.h"
#include "AnalysisSignals.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/QVDetectionLevels.h"
#include "Common/Model/Analysis/QVDetectionPitchMatrix.h"
#include "Common/Model/Analysis/QVDetectionPitchRegions.h"
#include "Common/Model/Analysis/QVDetectionRegion.h"
#include "Common/Model/Analysis/QVPitchMatrixPeak.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cmath>
#include <thread>
#include <vector>

using namespace analysis_signals;

namespace {

// The pitch-matrix stage as the detection runs it, on a recording made in the test.
struct PitchMatrix {
    // The samples stay a member because PitchRegions reads them again after the matrix stage; rms
    // is the level curve at 441 frames a second.
    std::vector<float> signal, rms;
    KTRef<KTList> peaks = KTRef<KTList>::adopt(KTNewObject<KTList>());
    // Work buffer lent to the matrix stage and later to the range stage of PitchRegions, so two
    // stages must not use one PitchMatrix at the same time.
    std::vector<float> amdf = std::vector<float>(3096);
    int columns = 0;
    // Thresholds are fractions of this level (0.02 here, 0.04 and 0.05 in PitchRegions), so they
    // follow the loudness of the recording.
    float level = 0;

    // Both pointers may be null. A matrix that is given must have room for 480 floats per column,
    // as the silence test allocates it.
    explicit PitchMatrix(std::vector<float> x, KTObject* sender = nullptr, float* matrix = nullptr) : signal(std::move(x))
    {
        const int n = int(signal.size());
        const double duration = n / kRate;
        // The added frame covers the cut-off remainder: 0.2 s gives int(88.2) + 1 = 89 frames.
        const int frames = int(441 * duration) + 1;
        rms.resize(size_t(frames));
        QVDetection_calcRmsAndDCData(signal.data(), nullptr, nullptr, n, kRate, rms.data(), nullptr, frames, 441, 10, 0);
        // Smoothing works in place, so it gets a copy; the peak search below still needs the
        // unsmoothed curve.
        std::vector<float> smooth(rms);
        Filters_filter(smooth.data(), frames, 60, 0);
        // The floor of 0.001 keeps the level above zero for a silent recording, so the threshold
        // 0.02 * level stays positive and silent frames fall below it.
        level = std::max(QVDetection_findAveragePeakLevel(smooth.data(), frames, 441, nullptr), 0.001f);
        // A last column shorter than 20 ms is dropped: 0.05 s gives two columns.
        columns = int(duration / 0.02);
        QVDetection_findPitchMatrixPeaks(signal.data(), n, kRate, rms.data(), frames, 441, 0.02f * level, peaks.get(), columns, matrix,
            0.9f, 0.2f, 20, 4, 172, 2, 6, amdf.data(), 1.05f, 0, 20000, 0, sender);
    }

    KTList* column(int c) { return static_cast<KTList*>(peaks->getObjectAtIndex(c)); }
    // The column must not be empty. After the matrix stage, index 0 is the peak that the tests
    // take as the column's best.
    QVPitchMatrixPeak* first(int c) { return static_cast<QVPitchMatrixPeak*>(column(c)->getObjectAtIndex(0)); }
};

class PitchMatrixTest : public ModelTest {};

// Same access as PitchMatrix::first, but for bare lists and for a peak at index i. Neither index
// is checked here, so tests assert the count first where it is in doubt.
QVPitchMatrixPeak* peakOf(KTList* lists, int c, int i)
{
    return static_cast<QVPitchMatrixPeak*>(static_cast<KTList*>(lists->getObjectAtIndex(c))->getObjectAtIndex(i));
}

TEST_F(PitchMatrixTest, LagTableRunsFrom128To32AndTheLayerRampsCrossFade)
{
    const int* lag = QVDetection_getLagTable();
    // Sixty bins make an octave, so the lag halves from 128 at bin 0 to 64 at bin 60. The lags are
    // whole numbers, which is why neighbours such as bins 117 and 118 can share the lag 33.
    for (auto [j, expected] : {std::pair{0, 128}, {1, 127}, {2, 125}, {3, 124}, {4, 122}, {60, 64}, {116, 34}, {117, 33}, {118, 33}, {119, 32}})
        EXPECT_EQ(lag[j], expected) << j;
    const float* first = QVDetection_getFirstLayerWeights();
    const float* middle = QVDetection_getMiddleLayerWeights();
    const float* last = QVDetection_getLastLayerWeights();
    // The divisor is the number of products that overlap in a 256-sample window at that lag: bin
    // 10 has lag 114, so 256 - 114 = 142. An exact 1/142 means the ramp factor is 1 there. The
    // first layer has no lower neighbour to fade with at bin 10, and the last has no higher one at
    // bin 100.
    EXPECT_FLOAT_EQ(first[10], 1.0f / (256 - lag[10]));
    EXPECT_FLOAT_EQ(last[100], 1.0f / (256 - lag[100]));
    EXPECT_FLOAT_EQ(middle[60], 1.0f / (256 - lag[60]));
    // Bin j > 60 of one layer is bin j - 60 of the next: the two ramps add up to 1.
    for (int j = 61; j < 120; ++j) {
        // Multiplying by the overlap count removes the normalisation and leaves the bare ramp
        // factors. If they did not add up to 1, a pitch in the octave shared by two layers would
        // come out too strong or too weak.
        EXPECT_NEAR(first[j] * (256 - lag[j]) + middle[j - 60] * (256 - lag[j - 60]), 1.0, 1e-6) << j;
        EXPECT_NEAR(middle[j] * (256 - lag[j]) + last[j - 60] * (256 - lag[j - 60]), 1.0, 1e-6) << j;
    }
}

TEST_F(PitchMatrixTest, BinsAreTwentyCentsFromTheBaseFrequency)
{
    EXPECT_EQ(QVDetection_binForFrequency(kQVPitchMatrixBaseFrequency), 0);
    // 440 Hz lies at 261.2 and gives 261, the nearest whole bin.
    EXPECT_EQ(QVDetection_binForFrequency(440), 261);
    EXPECT_EQ(QVDetection_binForFrequency(2 * kQVPitchMatrixBaseFrequency), 60);
    // Zero has no logarithm, so the function must still return a usable integer, far below the 0
    // to 479 of the matrix, for a range check to reject.
    EXPECT_LT(QVDetection_binForFrequency(0), -1000);
    EXPECT_NEAR(QVDetection_frequencyForBin(60), 2 * kQVPitchMatrixBaseFrequency, 1e-9);
}

TEST_F(PitchMatrixTest, PureToneOf440HzPeaksAtBin261)
{
    // 440 Hz lies at bin 261.2, between the whole lags of the layers (101 and
    // 99 in layer 4): the window's phase decides between bins 261 and 262.
    PitchMatrix m(tone(440, 0.3));
    ASSERT_EQ(m.peaks->getCount(), m.columns);
    // Three columns, 60 ms, are left out at each end, where the analysis window may reach past the
    // tone.
    for (int c = 3; c < m.columns - 3; ++c) {
        ASSERT_GT(m.column(c)->getCount(), 0) << c;
        // The tolerance of 1 around 261.2 admits bins 261 and 262 and rejects 260 and 263.
        EXPECT_NEAR(m.first(c)->pitchIndex, 261.2, 1) << c;
        EXPECT_GT(m.first(c)->correlationQuality, 0.9f) << c;
        EXPECT_LE(m.column(c)->getCount(), 20);
    }
}

TEST_F(PitchMatrixTest, SilenceGivesZeroColumnsAndEmptyPeakLists)
{
    std::vector<float> x = tone(440, 0.1);
    appendSilence(x, 0.2);
    // Same expression as in PitchMatrix, so the buffer has exactly as many columns as the stage
    // will fill.
    const int columns = int(x.size() / kRate / 0.02);
    // The filler 7 makes the zeros below meaningful: a silent column that the stage skipped
    // without clearing would still hold 7.
    std::vector<float> matrix(size_t(columns) * 480, 7.0f);
    PitchMatrix m(x, nullptr, matrix.data());
    // Column 8 starts at 0.16 s, 60 ms after the tone ends, so its window no longer touches the
    // tone.
    for (int c = 8; c < m.columns; ++c) {
        EXPECT_EQ(m.column(c)->getCount(), 0) << c;
        for (int b = 0; b < 480; ++b)
            ASSERT_EQ(matrix[size_t(c) * 480 + size_t(b)], 0.0f) << c << " " << b;
    }
    // Column 2, at 0.04 s, lies inside the tone. Without this check a stage that never finds a
    // peak would pass too.
    EXPECT_GT(m.column(2)->getCount(), 0);
}

TEST_F(PitchMatrixTest, ColumnWindowsAtTheSignalEndsReadOnlyTheSamples)
{
    // Under the address sanitizer a read past either end fails the test.
    std::vector<float> x = tone(100, 0.01);
    std::vector<float> column(480, 0.0f), layer(256), correlation(512);
    // Starts negative, so the first pass of the loop fails unless the function writes an energy.
    float energy = -1;
    // The centres cover a window cut off at the start, one near the middle of the 0.01 s tone, one
    // cut off at the end and one entirely beyond the samples.
    for (double centre : {0.0, 220.0, double(x.size()), double(x.size()) + 5000}) {
        std::fill(column.begin(), column.end(), 0.0f);
        QVDetection_calcPitchMatrixColumnWithStackedAutocorrelation(
            column.data(), x.data(), int(x.size()), centre, 1.0, layer.data(), correlation.data(), &energy);
        EXPECT_GE(energy, 0.0f);
    }
}

TEST_F(PitchMatrixTest, AmdfQualityOfPeriodsWindowsAndShortPeriods)
{
    std::vector<float> buffer(3096);
    float quality = -1, best = -1;
    std::vector<float> x = tone(441, 0.1); // exactly 100 samples per period
    QVDetection_iterateAmdfForBestCorrelation(100, 172, 4, 2000, x.data(), int(x.size()), buffer.data(), &quality, &best);
    EXPECT_GT(quality, 0.98f);
    EXPECT_FLOAT_EQ(best, 100);
    // A lag of 1.37 periods compares the tone with itself out of phase, hence the low quality. The
    // last output may be null when the refined period is not wanted.
    QVDetection_iterateAmdfForBestCorrelation(137, 172, 4, 2000, x.data(), int(x.size()), buffer.data(), &quality, nullptr);
    EXPECT_LT(quality, 0.5f);
    // A period of 1.5 samples is too short to score: the quality is 0 and the period comes back
    // unchanged. Both outputs still hold values of earlier calls, so the function has to write the
    // zero itself.
    QVDetection_iterateAmdfForBestCorrelation(1.5f, 172, 4, 2000, x.data(), int(x.size()), buffer.data(), &quality, &best);
    EXPECT_EQ(quality, 0);
    EXPECT_EQ(best, 1.5f);
    // A constant differs from itself by zero at any lag, which says nothing about a period. The
    // result is a fixed 0.3333 and the requested lag, not a perfect score.
    std::vector<float> constant(5000, 0.25f);
    QVDetection_iterateAmdfForBestCorrelation(100, 172, 4, 2500, constant.data(), 5000, buffer.data(), &quality, &best);
    EXPECT_FLOAT_EQ(quality, 0.3333f);
    EXPECT_FLOAT_EQ(best, 100);
    // Long periods are averaged two samples to a value, short ones interpolated.
    std::vector<float> low = tone(110.25, 0.2); // 400 samples per period
    QVDetection_iterateAmdfForBestCorrelation(400, 172, 2, 4000, low.data(), int(low.size()), buffer.data(), &quality, &best);
    EXPECT_GT(quality, 0.95f);
    EXPECT_NEAR(best, 400, 2);
    std::vector<float> high = tone(1764, 0.1); // 25 samples per period
    QVDetection_iterateAmdfForBestCorrelation(25, 172, 6, 2000, high.data(), int(high.size()), buffer.data(), &quality, &best);
    EXPECT_GT(quality, 0.95f);
    EXPECT_NEAR(best, 25, 1);
}

TEST_F(PitchMatrixTest, EmptyHistogramPutsTheBarycenterInTheMiddle)
{
    // Heights are given per column as pairs of bin and height; the middle column is empty and must
    // be tolerated.
    KTList* lists = makePeakLists({{{100, 0.4f}}, {}, {{200, 0.5f}}});
    float values[7];
    QVDetection_findPitchBarycenter(lists, 3, 0.25f, &values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6], nullptr);
    auto semitone = [](int s) { return float(kQVPitchMatrixBaseFrequency * std::pow(2.0, s / 12.0)); };
    // The 480 bins make 96 semitones of five bins, 0 to 95, and 47 is the middle one. The wide
    // limits then span the whole scale, 95 and 0, while the narrow ones lie six semitones either
    // side, at 53 and 41.
    EXPECT_FLOAT_EQ(values[0], semitone(47));
    EXPECT_NEAR(values[0], 325, 1);
    EXPECT_FLOAT_EQ(values[3], semitone(95));
    EXPECT_FLOAT_EQ(values[4], semitone(0));
    EXPECT_FLOAT_EQ(values[5], semitone(53));
    EXPECT_FLOAT_EQ(values[6], semitone(41));
}

TEST_F(PitchMatrixTest, BarycenterAndRangeFollowTheBestPeaks)
{
    std::vector<std::vector<std::pair<int, float>>> columns;
    // Bin 261 leads in 30 columns and bin 276 in 10. The runner-up at bin 130 is present in every
    // column, yet must not pull the barycenter down.
    for (int c = 0; c < 40; ++c)
        columns.push_back({{c < 30 ? 261 : 276, 1.0f}, {130, 0.9f}});
    KTList* lists = makePeakLists(columns);
    float barycenter, highest, half, upper, lower, top, bottom;
    QVDetection_findPitchBarycenter(lists, 40, 0.25f, &barycenter, &highest, &half, &upper, &lower, &top, &bottom, nullptr);
    // Integer division, as five bins share a semitone: 261 / 5 = 52, whereas 276 falls into
    // semitone 55.
    const int semitone = 261 / 5;
    EXPECT_FLOAT_EQ(barycenter, float(kQVPitchMatrixBaseFrequency * std::pow(2.0, semitone / 12.0)));
    EXPECT_GT(upper, barycenter);
    EXPECT_LT(lower, barycenter);
    EXPECT_GE(top, barycenter);
    EXPECT_LE(bottom, barycenter);
    EXPECT_NEAR(cents(top, bottom), 1200, 100.1); // a band of 12 or 13 semitones, or six either side
}

TEST_F(PitchMatrixTest, HighOctavePreferenceOnlyBelowTheReference)
{
    KTList* lists = makePeakLists({{{100, 0.8f}, {160, 0.7f}}});
    // A barycenter of 250 Hz is above the reference of 200 Hz, so neither heights nor order may
    // change.
    QVDetection_increaseHighOctavePreferenceForLowerPitchBarycenter(lists, 1, 4, 250, 1.05f, 0.1f, 200, 1000, 50);
    EXPECT_EQ(peakOf(lists, 0, 0)->pitchIndex, 100);
    EXPECT_EQ(peakOf(lists, 0, 0)->height, 0.8f);

    // 100 Hz lies one octave below 200 Hz: g = 1.15 per octave.
    QVDetection_increaseHighOctavePreferenceForLowerPitchBarycenter(lists, 1, 4, 100, 1.05f, 0.1f, 200, 1000, 50);
    EXPECT_EQ(peakOf(lists, 0, 0)->pitchIndex, 160);
    EXPECT_NEAR(peakOf(lists, 0, 0)->height, std::pow(1.15, 160 / 60.0) * 0.7, 1e-5);
    EXPECT_NEAR(peakOf(lists, 0, 1)->height, std::pow(1.15, 100 / 60.0) * 0.8, 1e-5);
}

TEST_F(PitchMatrixTest, EqualHeightsKeepTheirOrder)
{
    KTList* lists = makePeakLists({{{100, 0.5f}, {120, 0.5f}, {140, 0.5f}, {90, 0.6f}}});
    // With 1.0 and 0.0 the factor is 1 and the heights stay as they are, so only the sort acts.
    // Bin 90 moves to the front, and the three equal peaks must keep their order, which an
    // unstable sort would not promise.
    QVDetection_increaseHighOctavePreferenceForLowerPitchBarycenter(lists, 1, 10, 200, 1.0f, 0.0f, 200, 1000, 50);
    EXPECT_EQ(peakOf(lists, 0, 0)->pitchIndex, 90);
    EXPECT_EQ(peakOf(lists, 0, 1)->pitchIndex, 100);
    EXPECT_EQ(peakOf(lists, 0, 2)->pitchIndex, 120);
    EXPECT_EQ(peakOf(lists, 0, 3)->pitchIndex, 140);
}

TEST_F(PitchMatrixTest, KeepsOneInRangePeakAmongTheFirstAndTrims)
{
    std::vector<float> x = tone(441, 0.1);
    std::vector<float> buffer(3096);
    const int inRange = QVDetection_binForFrequency(441);
    // Bins 400 to 430 lie above the range 300 to 600 Hz; only the fifth is inside.
    KTList* lists = makePeakLists({{{400, 0.9f}, {410, 0.8f}, {420, 0.7f}, {430, 0.6f}, {inRange, 0.5f}, {440, 0.4f}},
        {{inRange, 0.9f}, {400, 0.8f}, {410, 0.7f}, {420, 0.6f}, {430, 0.5f}}});
    // Four peaks are kept. The in-range peak, fifth in the first list, takes the last kept place
    // and pushes out bin 430, while the three strongest stay. The second list already has one in
    // range at its head and is merely trimmed.
    QVDetection_keepAtLeastOnePeakInDetectedPitchRange(lists, 2, 4, 441, 600, 300, x.data(), int(x.size()), kRate, 172, 2, 6, buffer.data(), 0);
    KTList* first = static_cast<KTList*>(lists->getObjectAtIndex(0));
    ASSERT_EQ(first->getCount(), 4);
    EXPECT_EQ(peakOf(lists, 0, 3)->pitchIndex, inRange);
    EXPECT_EQ(peakOf(lists, 0, 2)->pitchIndex, 420);
    EXPECT_GT(peakOf(lists, 0, 3)->correlationQuality, 0.9f); // re-scored on the signal
    EXPECT_EQ(static_cast<KTList*>(lists->getObjectAtIndex(1))->getCount(), 4);
    EXPECT_EQ(peakOf(lists, 1, 0)->correlationQuality, 0.9f); // untouched

    // With 1 as the last argument the peaks outside the range go as well. The pointer first is
    // read again afterwards, so the function must edit the list object and not replace it.
    QVDetection_keepAtLeastOnePeakInDetectedPitchRange(lists, 2, 4, 441, 600, 300, x.data(), int(x.size()), kRate, 172, 2, 6, buffer.data(), 1);
    ASSERT_EQ(first->getCount(), 1);
    EXPECT_EQ(peakOf(lists, 0, 0)->pitchIndex, inRange);
}

TEST_F(PitchMatrixTest, RangeLimitKeepsPeaksStrictlyInside)
{
    KTList* lists = makePeakLists({{{QVDetection_binForFrequency(100), 1}, {QVDetection_binForFrequency(100) + 1, 1},
        {QVDetection_binForFrequency(800), 1}, {QVDetection_binForFrequency(800) - 1, 1}}});
    // Limits are passed upper first. Peaks on the bins of 100 and 800 Hz are dropped and their
    // inner neighbours stay.
    QVDetection_limitPitchMatrixPeaksToPitchRange(lists, 1, 800, 100);
    KTList* column = static_cast<KTList*>(lists->getObjectAtIndex(0));
    ASSERT_EQ(column->getCount(), 2);
    EXPECT_EQ(peakOf(lists, 0, 0)->pitchIndex, QVDetection_binForFrequency(100) + 1);

    // In the matrix stage the limit keeps a peak on its bins.
    std::vector<float> x = tone(440, 0.2);
    std::vector<float> rms(size_t(441 * 0.2) + 1, 1.0f), buffer(3096);
    KTList* all = KTList::createWithObjects(nullptr);
    // Unlimited run that finds the bin to aim at. The level is 1 in every frame, so the threshold
    // of 0.01 rejects no column.
    QVDetection_findPitchMatrixPeaks(x.data(), int(x.size()), kRate, rms.data(), int(rms.size()), 441, 0.01f, all, 10, nullptr, 0.9f,
        0.2f, 20, 4, 172, 2, 6, buffer.data(), 1.05f, 0, 20000, 0, nullptr);
    const int bin = peakOf(all, 5, 0)->pitchIndex;
    // There must be more than one peak here, or the limited run below would have nothing to
    // remove.
    ASSERT_GT(static_cast<KTList*>(all->getObjectAtIndex(5))->getCount(), 1);
    const float onTheBin = float(QVDetection_frequencyForBin(bin));
    KTList* peaks = KTList::createWithObjects(nullptr);
    // Upper and lower limit are both set to the frequency of the found bin. A strict comparison,
    // as in the function above, would leave the column empty.
    QVDetection_findPitchMatrixPeaks(x.data(), int(x.size()), kRate, rms.data(), int(rms.size()), 441, 0.01f, peaks, 10, nullptr, 0.9f,
        0.2f, 20, 4, 172, 2, 6, buffer.data(), 1.05f, 1, onTheBin, onTheBin, nullptr);
    KTList* middle = static_cast<KTList*>(peaks->getObjectAtIndex(5));
    ASSERT_EQ(middle->getCount(), 1);
    EXPECT_EQ(static_cast<QVPitchMatrixPeak*>(middle->getObjectAtIndex(0))->pitchIndex, bin);
}

TEST_F(PitchMatrixTest, NeighboursLinkTheClosestFreePeakUnderTwentyBins)
{
    KTList* lists = makePeakLists({{{100, 1}, {105, 1}, {200, 1}}, {{103, 1}, {106, 1}, {219, 1}, {90, 1}}, {{150, 1}}});
    // Three peaks per column are considered, so bin 90, the fourth, stays unranked. Bins 103 and
    // 150 are 47 apart, too far to link.
    QVDetection_findPitchPeakNeighbours(lists, 3, 3);
    EXPECT_EQ(peakOf(lists, 0, 0)->nextNeighbour, peakOf(lists, 1, 0));
    EXPECT_EQ(peakOf(lists, 0, 1)->nextNeighbour, peakOf(lists, 1, 1)); // 103 is taken
    EXPECT_EQ(peakOf(lists, 0, 2)->nextNeighbour, peakOf(lists, 1, 2)); // 19 bins
    EXPECT_EQ(peakOf(lists, 1, 0)->previousNeighbour, peakOf(lists, 0, 0));
    EXPECT_EQ(peakOf(lists, 1, 3)->valueRank, QVPitchMatrixPeak::kNotRanked); // beyond the considered count
    EXPECT_EQ(peakOf(lists, 1, 0)->nextNeighbour, nullptr);
    EXPECT_EQ(peakOf(lists, 0, 2)->valueRank, 2);
    EXPECT_EQ(peakOf(lists, 1, 0)->getClosestNeighbour(-1), peakOf(lists, 0, 0));
}

TEST_F(PitchMatrixTest, ProgressIsPostedWithTheSourceWaveAsSender)
{
    class Observer : public KTObject {
    public:
        std::vector<float> progress;
        std::vector<KTObject*> senders;
        void handleNotification(KTNotification* n) override
        {
            senders.push_back(n->getSender());
            progress.push_back(static_cast<KTNumber*>(n->getUserInfo()->getObjectForKey(KTSTR("progress")))->getFloatValue());
        }
    };
    // The observer is registered for the notification's name, and its handler stores what arrives;
    // the vectors are read once both analyses have finished.
    KTRef<Observer> observer = KTRef<Observer>::adopt(static_cast<Observer*>((new Observer)->_initNewObject()));
    KTRef<KTObject> sourceWave = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->registerObserver(observer.get(), KTSTR("KTCodingProgressNotification"), nullptr);
    {
        PitchMatrix silent(std::vector<float>(size_t(kRate), 0.0f), sourceWave.get());
        // Runs without a sender while the observer is still registered. Were it to post, the null
        // sender would fail the comparison below.
        PitchMatrix unsent(std::vector<float>(size_t(kRate * 0.5), 0.0f));
    }
    // Done before the first ASSERT, which can leave the test early, so that the observer does not
    // stay registered after it is gone.
    center->unregisterObserver(observer.get(), nullptr, nullptr);
    ASSERT_FALSE(observer->progress.empty());
    for (KTObject* sender : observer->senders)
        EXPECT_EQ(sender, sourceWave.get());
    EXPECT_GT(observer->progress.front(), 0.11f);
    EXPECT_LE(observer->progress.back(), 0.3f);
    EXPECT_GT(observer->progress.back(), 0.28f);
    // Posts must be more than 0.01 apart, which keeps a long recording from sending one for every
    // column.
    for (size_t i = 1; i < observer->progress.size(); ++i)
        EXPECT_GT(observer->progress[i] - observer->progress[i - 1], 0.01f);
}

TEST_F(PitchMatrixTest, TwoAnalysesMayRunAtOnce)
{
    std::vector<int> bins(2, -1);
    auto run = [&](int which, double f0) {
        // Each thread needs its own pool for the objects the stage autoreleases. The bin is copied
        // out as an int before the pool goes.
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        PitchMatrix m(tone(f0, 0.2));
        // The threads write to different elements and the test reads them after both joins, so no
        // lock is needed.
        bins[size_t(which)] = m.first(5)->pitchIndex;
        pool->release();
    };
    std::thread a(run, 0, 220.0), b(run, 1, 660.0);
    a.join();
    b.join();
    EXPECT_NEAR(bins[0], QVDetection_binForFrequency(220), 1);
    EXPECT_NEAR(bins[1], QVDetection_binForFrequency(660), 1);
}

// The stages up to the best pitch of the pitch-relevant regions, as the
// detection runs them.
struct PitchRegions {
    PitchMatrix matrix;
    KTRef<KTList> regions = KTRef<KTList>::adopt(KTNewObject<KTList>());
    KTRef<KTList> copy = KTRef<KTList>::adopt(KTNewObject<KTList>());
    float barycenter = 0, highest = 0, half = 0, upper = 0, lower = 0, top = 0, bottom = 0;

    // The barycenter search comes first, since the later calls take its results as limits. The
    // octave preference then reorders the peaks, and the range stage trims them to four per
    // column, so swapping these two would trim by the unadjusted heights.
    explicit PitchRegions(std::vector<float> x) : matrix(std::move(x))
    {
        PitchMatrix& m = matrix;
        QVDetection_findPitchBarycenter(m.peaks.get(), m.columns, 0.25f, &barycenter, &highest, &half, &upper, &lower, &top, &bottom, nullptr);
        QVDetection_increaseHighOctavePreferenceForLowerPitchBarycenter(m.peaks.get(), m.columns, 4, barycenter, 1.05f, 0.1f, 200, upper, lower);
        QVDetection_keepAtLeastOnePeakInDetectedPitchRange(m.peaks.get(), m.columns, 4, barycenter, top, bottom, m.signal.data(),
            int(m.signal.size()), kRate, 172, 2, 6, m.amdf.data(), 0);
        // One quality value per level frame; findFinalRegions passes both arrays with a single
        // length.
        quality.resize(m.rms.size());
        QVDetection_findPreliminaryPitchRelevantRegions(regions.get(), m.peaks.get(), copy.get(), m.columns, 4, barycenter, upper, lower,
            0.04f * m.level, m.signal.data(), int(m.signal.size()), kRate, quality.data(), int(quality.size()), 441, nullptr);
    }

    // The regions on the analysis frames, from the level and the interpolated quality.
    KTList* findFinalRegions()
    {
        // Needs the quality curve that the constructor filled in, and leaves the preliminary
        // regions untouched.
        KTList* final = KTList::createWithObjects(nullptr);
        QVDetection_findPitchRelevantRegions(final, matrix.rms.data(), nullptr, quality.data(), int(quality.size()), 441, 0.02f, 0.8f, 1,
            0.05f * matrix.level, 0.6f, 5, 0, 60, 30, nullptr);
        return final;
    }

    std::vector<float> quality;
};

TEST_F(PitchMatrixTest, HarmonicTonesFrom50HzTo2kHzGetTheirPitchWithinTenCents)
{
    for (double f0 : {50.0, 82.4, 130.8, 196.0, 311.1, 440.0, 659.3, 1046.5, 1568.0, 2000.0}) {
        std::vector<float> x;
        appendSilence(x, 0.05);
        appendTone(x, f0, 0.4, 6);
        appendSilence(x, 0.05);
        PitchRegions r(x);
        ASSERT_GE(r.regions->getCount(), 1) << f0;
        QVDetectionRegion* region = static_cast<QVDetectionRegion*>(r.regions->getObjectAtIndex(0));
        // Bins are 20 cents apart, so the nearest one is at most 10 cents off. A tolerance of 10
        // therefore demands the right bin; for 440 Hz, 0.2 bins off, the error is about 4 cents.
        EXPECT_NEAR(cents(region->pitch, f0), 0, 10) << f0;
        QVPitchMatrixPeak* best = QVDetection_findBestPitchInPitchPeaksList(r.copy.get(), r.matrix.columns, region, 0);
        ASSERT_NE(best, nullptr) << f0;
        EXPECT_NEAR(cents(QVDetection_frequencyForBin(best->pitchIndex), f0), 0, 10) << f0;
    }
}

TEST_F(PitchMatrixTest, TwoNoteToneSplitsAtTheChange)
{
    std::vector<float> x;
    appendSilence(x, 0.04);
    appendTone(x, 220, 0.3, 4);
    // 220 and 330 Hz are about 35 bins apart, more than the 20 within which peaks of neighbouring
    // columns link, so no chain runs across the change at 0.04 + 0.3 = 0.34 s.
    appendTone(x, 330, 0.3, 4);
    appendSilence(x, 0.04);
    PitchRegions r(x);
    ASSERT_EQ(r.regions->getCount(), 2);
    QVDetectionRegion* first = static_cast<QVDetectionRegion*>(r.regions->getObjectAtIndex(0));
    QVDetectionRegion* second = static_cast<QVDetectionRegion*>(r.regions->getObjectAtIndex(1));
    EXPECT_NEAR(second->startTime, 0.34, 2 * 0.02); // two matrix columns
    EXPECT_NEAR(cents(first->pitch, 220), 0, 10);
    EXPECT_NEAR(cents(second->pitch, 330), 0, 10);
    // On the analysis frames the split lies within two frames of the change.
    KTList* final = r.findFinalRegions();
    ASSERT_EQ(final->getCount(), 2);
    EXPECT_NEAR(static_cast<QVDetectionRegion*>(final->getObjectAtIndex(1))->startTime, 0.34, 2 / 441.0);
    EXPECT_NEAR(static_cast<QVDetectionRegion*>(final->getObjectAtIndex(0))->startTime, 0.04, 0.01);
}

} // namespace
