// QVHarmovaProcessor: construction and the class-wide tables, set-up, the
// buffer walk over the chain with the choice of algorithm, the main-thread
// upkeep, the metronome click and the simple synthesis, the source reading
// and the spectral helpers.
#include "Common/Model/Resynthesis/QVHarmovaProcessor.h"

#include "Common/Model/Analysis/Filters.h"
#include "Common/Model/Analysis/KTVectorMemory.h"
#include "Common/Model/Resynthesis/KTHannWindows.h"
#include "Common/Model/Resynthesis/QVResynthesisHost.h"
#include "Common/Model/Resynthesis/QVTableInterpolation.h"
#include "Platform/Signal/PlatformVectorMemory.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Values/KTData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

KT_IMPLEMENT_CLASS(QVHarmovaProcessor, KTAudioProcessor)

namespace {
std::atomic<bool> polyphonicAlgorithmEnabled{false};

// The synthesis windows and overlap sums of each FFT size, made on the first
// request of that size and kept for the life of the process.
struct FourierSynthesisTables {
    float* window1 = nullptr;
    float* window2 = nullptr;
    float* overlapSum = nullptr;
};
// One entry per size 16, 32, 64 and so on, found by fourierSizeIndex and shared by all processors.
// The pointers that setTransformerAndTablesForFourierSynthesis hands out belong to this array and
// must not be freed by callers.
FourierSynthesisTables synthesisTables[QVHarmovaProcessor::kFourierSizeCount];

// The tables every processor shares, built by the first construction on the
// main thread and only read afterwards.
struct ClassWideTables {
    float clickWaveform[QVHarmovaProcessor::kClickWaveformSize + 1];
    double quarterTurns[2048];
    float stretchFactors[5];
    float attackCurve[200];
    float softClip[QVHarmovaProcessor::kSoftClipTableSize];
};
// Null until makeClassWideTables has filled the tables. The release store there pairs with the
// acquire loads, so a reader that sees the pointer also sees complete tables.
std::atomic<ClassWideTables*> classWideTables{nullptr};

// Does not test for null: makeClassWideTables must have run, as initObject and the table getters
// see to. getClipLimitedValue can be called earlier and therefore loads the pointer itself.
const ClassWideTables& tables() noexcept { return *classWideTables.load(std::memory_order_acquire); }
std::once_flag classWideTablesMade;

constexpr float kSoftClipThreshold = 0.9f;
constexpr float kSoftClipRange = 0.3f; // from the threshold up to the ceiling 1.2

// Turns an FFT size into its slot: 16 gives 0, 32 gives 1, 64 gives 2. A size that is no power of
// two, or lies outside the slots, gives -1, which the caller turns into an exception.
int fourierSizeIndex(int n)
{
    for (int i = 0; i < QVHarmovaProcessor::kFourierSizeCount; ++i)
        if (n == (16 << i))
            return i;
    return -1;
}

FourierSynthesisTables& synthesisTablesOfSize(int index, int n)
{
    FourierSynthesisTables& tables = synthesisTables[index];
    // window1 doubles as the mark that the entry is made, so it is stored last, after the other
    // two tables.
    if (!tables.window1) {
        float* window1 = KTCreateHannWindowWithSize(n);
        float* window2 = new float[size_t(n) + 1];
        // Four squared Hann windows, each a quarter of the size apart, add up to 1.5; the factor
        // 2/3 in the second window brings the sum of the products to 1.
        for (int i = 0; i <= n; ++i)
            window2[i] = window1[i] * 0.6666667f;
        float* overlapSum = new float[size_t(n)];
        const int hop = n / 4;
        // Adds the window product at k and at each later quarter step still inside the window. For
        // n = 16 the hop is 4: element 1 takes positions 1, 5, 9 and 13 and comes to 1, while
        // element 13 takes only itself and comes to about 0.06.
        for (int k = 0; k < n; ++k) {
            float sum = 0;
            for (int m = 0; m < 4 && k + m * hop < n; ++m)
                sum += window1[k + m * hop] * window2[k + m * hop];
            overlapSum[k] = sum;
        }
        tables.window2 = window2;
        tables.overlapSum = overlapSum;
        tables.window1 = window1;
    }
    return tables;
}

// The forward and backward first-order low-pass of the analysis filters with
// zeros beyond both ends, computed in place without a work array so that it
// may run on the audio thread.
void smoothWithZeroMargins(float* values, int count, float width) noexcept
{
    // Written as a negated comparison so that a width that is not a number returns here too.
    // Widths below 1, including the 0 that calcFormantAmpFactorsPoly passes for a zero divisor,
    // leave the values as they are.
    if (count < 1 || !(width >= 1))
        return;
    const float a = float(std::exp(-2.5 / double(width)));
    if (!(a > 0) || !(a < 1))
        return;
    // Since a is exp(-2.5 / width), this gives back about the width: at width 10, a is 0.779 and
    // the tail is followed for 9 or 10 elements, by which point it has sunk to about 8 percent.
    const int margin = std::max(1, int(-2.5 / std::log(double(a))));
    float s = 0;
    for (int i = 0; i < count; ++i) {
        s = (s - values[i]) * a + values[i];
        values[i] = s;
    }
    // The end margin, filtered forwards from zeros: element k is s a^(k + 1).
    const float end = s;
    auto marginValue = [&](int k) { return float(double(end) * std::pow(double(a), k + 1)); };
    // The backward pass begins in the margin, so that it enters the last real element with the
    // state the decaying tail leaves behind instead of with a jump.
    s = marginValue(margin - 1);
    for (int k = margin - 1; k >= 0; --k) {
        const float p = marginValue(k);
        s = (s - p) * a + p;
    }
    for (int i = count - 1; i >= 0; --i) {
        s = (s - values[i]) * a + values[i];
        values[i] = s;
    }
}

// The floats of the frequency-domain work buffers of size n: six spectra of
// n / 2 bins, four sample buffers of n, one single of n and three of n / 2.
size_t fourierWorkFloatCount(int n)
{
    const size_t half = size_t(n / 2), whole = size_t(n);
    // A complex bin takes two floats, so the six spectra take 6n and the total is 12.5n: for n =
    // 16, 96 + 64 + 16 + 24 = 200. cutWorkBuffers hands out the same amounts; a buffer added there
    // must be counted here, or it would run past the block.
    return 6 * 2 * half + 4 * whole + whole + 3 * half;
}

// Makes the pages holding [first, first + count) resident and writable
// without writing to them, so that a thread that may be writing there meets
// no other writer: the range is widened to whole pages inside the block
// [block, block + blockBytes) (a page-aligned allocation). False when the
// system could not.
bool makeResidentWithoutWriting(const float* block, size_t blockBytes, const float* first, size_t count) noexcept
{
    constexpr uintptr_t kPageBytes = 4096;
    if (!first || count == 0)
        return true;
    const uintptr_t lowest = reinterpret_cast<uintptr_t>(block);
    const uintptr_t highest = lowest + blockBytes;
    // Rounds the start down and the end up to whole pages, then cuts both to the block: bytes 100
    // to 200 of a page-aligned block become 0 to 4096, and a short last page ends with the block.
    // A range that comes out empty counts as success.
    const uintptr_t start = std::max(lowest, reinterpret_cast<uintptr_t>(first) / kPageBytes * kPageBytes);
    const uintptr_t end = std::min(highest, (reinterpret_cast<uintptr_t>(first + count) + kPageBytes - 1) / kPageBytes * kPageBytes);
    return end <= start || PlatformMakeMemoryResident(reinterpret_cast<void*>(start), size_t(end - start));
}

// The mask of each ring wraps a running source position into it, so index is a position in the
// source, not in the ring.
void readStereoTap(const KTAudioRingBuffer* left, const KTAudioRingBuffer* right, int index, float* l, float* r) noexcept
{
    *l = left->samples[index & left->mask];
    *r = right->samples[index & right->mask];
}
} // namespace

//==============================================================================
// Construction

void QVHarmovaProcessor::makeClassWideTables()
{
    // Stands outside the call_once because it tests for itself whether its windows exist: a
    // repeated call costs only that test, and windows freed in the meantime are made again.
    KTCreateAllHannWindows();
    std::call_once(classWideTablesMade, [] {
        ClassWideTables* tables = new ClassWideTables;
        for (int i = 0; i < kClickWaveformSize; ++i) {
            const double x = double(i) / kClickWaveformSize * 2 * M_PI;
            float sum = float(std::sin(x));
            sum = float(sum + 0.5 * std::sin(2 * x));
            sum = float(sum + 0.25 * std::sin(4 * x));
            tables->clickWaveform[i] = float(0.8 * sum);
        }
        // One element past the period, equal to the start, lets _processSimpleSynth interpolate
        // between i and i + 1 at the last index without wrapping.
        tables->clickWaveform[kClickWaveformSize] = 0;
        for (int i = 0; i < 2048; ++i)
            tables->quarterTurns[i] = i * M_PI / 2;
        const float factors[5] = {1.0f, 1.05f, 1.1f, 1.15f, 1.2f};
        std::copy(factors, factors + 5, tables->stretchFactors);
        // Falls from 4000 at i = 0 to about 0.8 at the last entry. At i = 100, a is 0.5 and the
        // value is 160 * 0.5 * 5 = 400.
        for (int i = 0; i < 200; ++i) {
            const double a = 1.0 - i / 200.0;
            tables->attackCurve[i] = float(160 * a * std::pow(5.0, 2 * a));
        }
        float* clip = tables->softClip;
        const float rise = 1.0f - kSoftClipThreshold;
        // Before the filter the table follows the input up to 1 and then stays flat: the entry for
        // an input of 0.95 is 0.05 and the one for 1.1 is 0.1, to which 0.9 is added at the end.
        // The corner lies a third of the way in, at 0.1 of the 0.3 covered, and the filter rounds
        // it.
        for (int i = 0; i < kSoftClipTableSize; ++i) {
            const float value = i * kSoftClipRange / kSoftClipTableSize;
            clip[i] = value <= rise ? value : rise;
        }
        Filters_filter(clip, kSoftClipTableSize, float(kSoftClipTableSize) / 3, 3);
        for (int i = 0; i < kSoftClipTableSize; ++i)
            clip[i] += kSoftClipThreshold;
        classWideTables.store(tables, std::memory_order_release);
    });
}

void QVHarmovaProcessor::initObject()
{
    KTAudioProcessor::initObject();
    makeClassWideTables();
    KTAudioProcessor::setOutputChannelFormat(KTAudioChannelFormatStereo);
    for (float*& buffer : _smallBuffers)
        buffer = new float[kSmallBufferBytes / sizeof(float)]();
    // The work buffers of the largest size, with the work area all the
    // transformers share (the processor runs one transform at a time), as
    // one block of untouched zero pages: a processor whose segments never
    // take the frequency-domain path costs no more, and one whose segments
    // do has the pages it uses made resident by touchFourierWorkOfChain.
    const size_t floats = size_t(KTFastFourierTransformer::getWorkAreaFloatCountForSize(kLargestFourierSize))
        + fourierWorkFloatCount(kLargestFourierSize);
    _workBlock = static_cast<float*>(vec_malloc(floats * sizeof(float)));
    if (!_workBlock)
        KTException::raiseFormat(KTSTR("KTMathException"), "No memory for FFT work buffers of size %d!", kLargestFourierSize);
    _workBlockBytes = floats * sizeof(float);
    // A system that cannot make pages resident without writing to them: the
    // whole block is written now, while no other thread knows it, since
    // later the audio thread may be writing into it at any time.
    if (!PlatformCanMakeMemoryResident()) {
        constexpr size_t kFloatsPerPage = 4096 / sizeof(float);
        for (size_t i = 0; i < floats; i += kFloatsPerPage)
            reinterpret_cast<volatile float*>(_workBlock)[i] = 0.0f;
        // The page stride can step over the end of the block, so its last float is written
        // separately.
        reinterpret_cast<volatile float*>(_workBlock)[floats - 1] = 0.0f;
        // With the largest size recorded, touchFourierWorkForSize returns at once from now on.
        _touchedFourierWorkSize = kLargestFourierSize;
    }
    _transformWorkArea = _workBlock;
    // The transform work area lies at the front, sized for the largest transform, and the buffers
    // follow directly behind it. Both parts are counted in floats above.
    cutWorkBuffers(_workBlock + KTFastFourierTransformer::getWorkAreaFloatCountForSize(kLargestFourierSize), kLargestFourierSize);
    // Every size, so that the rendering never has to make a transformer, a
    // window or a work buffer.
    for (int n = kLargestFourierSize; n >= 16; n /= 2)
        setTransformerAndTablesForFourierSynthesis(n, nullptr, nullptr, nullptr, nullptr);
}

void QVHarmovaProcessor::releaseObjects()
{
    // Without a first segment updateUpkeepTimer removes the timer, which holds a bare pointer to
    // this processor and would otherwise fire into a released object. Setting the target wave to
    // nullptr then unlocks its tables while the wave is still held.
    _firstPlaySegment.store(nullptr);
    updateUpkeepTimer();
    setTargetSourceWave(nullptr);
    freeWorkBuffers();
    for (float*& buffer : _smallBuffers) {
        delete[] buffer;
        buffer = nullptr;
    }
    KTReleaseAndClear(_fallBackTimeManager);
    KTAudioProcessor::releaseObjects();
}

//==============================================================================
// Audio processor

void QVHarmovaProcessor::requireSupportedChannelCount(int count)
{
    if (count != 1 && count != 2)
        KTException::raiseFormat(KTSTR("KTInternalInconsistencyException"), "Inconsistent Channel Count!");
}

void QVHarmovaProcessor::setOutputChannelFormat(KTAudioChannelFormat format)
{
    requireSupportedChannelCount(KTAudioChannelCountForFormat(format));
    KTAudioProcessor::setOutputChannelFormat(format);
}

bool QVHarmovaProcessor::supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output)
{
    const int out = KTAudioChannelCountForFormat(output);
    // Up to two input channels are accepted, none included, since processSamples does not read its
    // input; the output must be mono or stereo.
    return KTAudioChannelCountForFormat(input) <= 2 && (out == 1 || out == 2);
}

void QVHarmovaProcessor::willRun()
{
    requireSupportedChannelCount(getOutputChannelCount());
    // Until a sample rate is set, 44100 stands in, here and in the rendering, so that no division
    // meets zero.
    const double rate = _sampleRate > 0 ? _sampleRate : 44100.0;
    samplePeriod = float(1.0 / rate);
    // The decay per sample is rescaled so that a click dies away in the same time at every rate:
    // 0.99 at 44100, about 0.995 at 88200, where twice as many samples fill that time.
    clickDecay = float(std::exp(std::log(0.99) / (rate / 44100.0)));
    // The reciprocal of 2.3 ms counted in samples, about 1/101 at 44100.
    smoothingReciprocal = float(1.0 / (0.0023 * rate));
    KTAudioProcessor::willRun();
}

//==============================================================================
// Set-up

void QVHarmovaProcessor::setFirstPlaySegment(QVPlaySegStruct* segment)
{
    // The release store publishes the chain to the audio thread, so its segments must be filled in
    // before this call. The upkeep timer then runs for as long as there is a first segment and a
    // main loop.
    _firstPlaySegment.store(segment, std::memory_order_release);
    touchFourierWorkOfChain();
    updateUpkeepTimer();
}

void QVHarmovaProcessor::setTimeManager(KTAudioTimeManager* timeManager)
{
    for (QVPlaySegStruct* segment = getFirstPlaySegment(); segment; segment = segment->next)
        segment->setTimeManager(timeManager);
}

void QVHarmovaProcessor::setFallBackTimeManager(KTAudioTimeManager* timeManager) { KTAssign(_fallBackTimeManager, timeManager); }

// Asks the first segment, then the fallback, then the shared manager. A manager set only on a
// later segment has no effect here, which is why setTimeManager gives the same one to the whole
// chain.
KTAudioTimeManager* QVHarmovaProcessor::getTimeManager()
{
    QVPlaySegStruct* first = getFirstPlaySegment();
    if (first && first->getOwnTimeManager())
        return first->getOwnTimeManager();
    if (_fallBackTimeManager)
        return _fallBackTimeManager;
    return KTAudioTimeManager::getTimeManager();
}

KTAudioTimeManager* QVHarmovaProcessor::timeManagerForRendering() noexcept
{
    QVPlaySegStruct* first = getFirstPlaySegment();
    if (first && first->getOwnTimeManager())
        return first->getOwnTimeManager();
    if (_fallBackTimeManager)
        return _fallBackTimeManager;
    // The same order as getTimeManager except for this last step, which may leave the caller
    // without a manager; processSamples then counts the buffer and renders nothing.
    return KTAudioTimeManager::_getExistingTimeManager();
}

void QVHarmovaProcessor::setTargetSourceWave(QVSourceWave* sourceWave)
{
    if (sourceWave == _targetSourceWave)
        return;
    // The table pointers stand for the locks taken below: they are set only after both tables were
    // found and locked. Unlocking comes before KTAssign, which gives up the reference that keeps
    // the old wave.
    if (_targetSourceWave) {
        if (KTData* periods = _targetSourceWave->origPeriods(); periods && _targetPeriods)
            periods->unlockAddress();
        if (KTData* tonality = _targetSourceWave->origTonality(); tonality && _targetTonality)
            tonality->unlockAddress();
    }
    _targetPeriods = _targetTonality = nullptr;
    _targetDataSize = 0;
    KTAssign(_targetSourceWave, sourceWave);
    if (!sourceWave)
        return;
    KTData* periods = sourceWave->origPeriods();
    KTData* tonality = sourceWave->origTonality();
    if (!periods || !tonality)
        return;
    periods->lockAddress();
    tonality->lockAddress();
    _targetPeriods = reinterpret_cast<float*>(periods->getBytes());
    _targetTonality = reinterpret_cast<float*>(tonality->getBytes());
    // The tables hold one float per frame; never write beyond either of them.
    const int64_t capacity = std::min(periods->getLength(), tonality->getLength()) / int64_t(sizeof(float));
    // The smaller of what the wave reports and what the shorter table holds: tables of 4000 and
    // 3996 bytes hold 999 frames, even if the wave reports 1000. If either table is missing the
    // size stays 0 and nothing is locked.
    _targetDataSize = int32_t(std::min<int64_t>(sourceWave->getParameterDataSize(), capacity));
    _targetFramesPerSecond = sourceWave->getParameterValuesPerSecond();
}

void QVHarmovaProcessor::initProcess()
{
    // Far below any usual song time, so that the first buffer cannot look like a jump back to the
    // cycle test in processSamples.
    lastSongTime = -10000;
    _lastWrittenTargetDataIndex = -1;
    _totalProcessedSamples = 0;
    for (QVPlaySegStruct* segment = getFirstPlaySegment(); segment; segment = segment->next)
        _calcCurrentSegmentLimits(segment);
    touchFourierWorkOfChain();
}

void QVHarmovaProcessor::_calcCurrentSegmentLimits(QVPlaySegStruct* segment)
{
    KTAudioTimeManager* manager = getTimeManager();
    KTAudioTimeStamp* stop = manager ? manager->getPlayRangeStopTime() : nullptr;
    if (stop && stop->isSongTimeValid()) {
        KTAudioTimeStamp* start = manager->getPlayRangeStartTime();
        // A stop without a valid start leaves the beginning open: minus infinity lies below every
        // segment start.
        const double rangeStart = start && start->isSongTimeValid() ? start->getSongTime() : -HUGE_VAL;
        const double rangeStop = stop->getSongTime();
        // Cuts the segment to the play range. For a segment from 2 to 6 and a range from 3 to 5,
        // both limits move to the range and each fade limit collapses onto its cut end, so no fade
        // span is left there. A segment that lies inside the range keeps its own times and fades.
        if (segment->timeStart > rangeStart) {
            segment->limitStart = segment->timeStart;
            segment->fadeInEndLimit = segment->fadeInEnd;
        } else {
            segment->limitStart = segment->fadeInEndLimit = rangeStart;
        }
        if (segment->timeEnd < rangeStop) {
            segment->limitEnd = segment->timeEnd;
            segment->fadeOutStartLimit = segment->fadeOutStart;
        } else {
            segment->limitEnd = segment->fadeOutStartLimit = rangeStop;
        }
        return;
    }
    // Without a valid stop time there is no range at all, even if a start is set, and the segment
    // plays whole.
    segment->limitStart = segment->timeStart;
    segment->limitEnd = segment->timeEnd;
    segment->fadeInEndLimit = segment->fadeInEnd;
    segment->fadeOutStartLimit = segment->fadeOutStart;
}

//==============================================================================
// Main-thread upkeep

void QVHarmovaProcessor::updateUpkeepTimer()
{
    KTMainLoop* loop = KTMainLoop::getMainLoop();
    // Compares what is wanted with the timer there is, so the method may be called at any time and
    // adds or removes a timer only when the two differ.
    const bool wanted = getFirstPlaySegment() && loop;
    if (_upkeepTimer && (!wanted || loop != _upkeepLoop)) {
        // A loop that is no longer the main loop took its timers with it.
        if (loop == _upkeepLoop)
            loop->removeTimer(_upkeepTimer);
        _upkeepTimer = 0;
        _upkeepLoop = nullptr;
    }
    if (wanted && !_upkeepTimer) {
        _upkeepTimer = loop->addTimer(kUpkeepInterval, true, &QVHarmovaProcessor::upkeepTimerFired, this);
        _upkeepLoop = loop;
    }
}

void QVHarmovaProcessor::upkeepTimerFired(void* info) { static_cast<QVHarmovaProcessor*>(info)->performMainThreadUpkeep(); }

void QVHarmovaProcessor::performMainThreadUpkeep()
{
    // The audio thread only counts and the logging happens here. Taking the count with exchange(0)
    // loses no event that arrives meanwhile and reports each batch once.
    if (_noSongTime.pending.exchange(0, std::memory_order_relaxed))
        KTLog("QVHarmovaProcessor::processSamples(): No song time available.");
    if (_noValidSongTime.pending.exchange(0, std::memory_order_relaxed))
        KTLog("QVHarmovaProcessor::processSamples(): No valid song time available.");
    if (const uint32_t skipped = _skippedWithoutRings.pending.exchange(0, std::memory_order_relaxed))
        KTLog("QVHarmovaProcessor::processSamples(): %u buffers skipped a segment without source audio.", skipped);
    // A segment that ran dry keeps its rings but lost its prepared mark (the
    // audio thread cannot read the file itself); preparing it again at the
    // last rendered song time refills them around where it plays.
    const double songTime = _lastRenderedSongTime.load(std::memory_order_relaxed);
    for (QVPlaySegStruct* segment = getFirstPlaySegment(); segment; segment = segment->next) {
        if (segment->active.load() && !segment->prepared.load() && segment->ringBufferCount > 0
            && segment->needsSoundData() && segment->getSoundFileClient())
            segment->_prepareForPlay(songTime);
    }
    // Asks again for pages refused earlier and follows segments whose Fourier size has grown since
    // the last tick.
    touchFourierWorkOfChain();
}

//==============================================================================
// Rendering one buffer

int QVHarmovaProcessor::chooseAlgorithm(int mode, bool slowBuffer, bool playOriginal, bool playDetectedPitch,
    bool* raisesFourierOverride)
{
    if (raisesFourierOverride)
        *raisesFourierOverride = false;
    // The order of the tests is the priority: a click stays a click, then the two temporary play
    // switches override every other mode, and the mapping for slow buffers applies last.
    if (mode == 0)
        return 0;
    if (playOriginal)
        return 2;
    if (playDetectedPitch)
        return 1;
    if (slowBuffer) {
        if (mode == 1)
            return 1;
        if (mode == 2 || mode == 3)
            return 3;
        // A slow mode 4 returns 6, but the raised flag lets processSamples set 4 again where the
        // segment has rings and work buffers. Modes 5 to 11 simply become 6.
        if (mode == 4 && raisesFourierOverride)
            *raisesFourierOverride = true;
        if (mode >= 4 && mode <= 11)
            return 6;
    }
    return mode;
}

// Algorithms 0 and 1 make their sound from tables, while 2 to 6 read source audio. Numbers above 6
// render nothing and so need no rings.
bool QVHarmovaProcessor::needsSourceRings(int algorithm) const noexcept { return algorithm >= 2 && algorithm <= 6; }

void QVHarmovaProcessor::buffersDidUnderrun(QVPlaySegStruct* segment)
{
    if (!segment)
        return;
    // Clearing prepared keeps the segment silent from the next buffer on until it is prepared
    // again, which performMainThreadUpkeep sees to; clearing started makes it set itself up anew
    // instead of going on with old state.
    segment->started.store(false);
    segment->prepared.store(false);
}

void QVHarmovaProcessor::processSamples(float** /*input*/, float** output, int32_t frames)
{
    if (!output || !output[0] || frames <= 0)
        return;
    _bufferFrameCount = frames;
    // Taken before the count advances, so it is the index of this buffer's first sample. The count
    // stands still while no target wave is set.
    _bufferStartSampleIndex = _totalProcessedSamples;
    samplesLeft = frames;
    if (_targetSourceWave)
        _totalProcessedSamples += frames;

    QVResynthesisHost* host = QVResynthesisHost::getHost();
    bestQuality = (host && (host->isExporting() || host->alwaysUseBestQuality()))
        || (!_autosetProcessingOffline && _processingOffline);
    processStereoChannelsSeparately = host && host->processStereoChannelsSeparately();
    KTAudioTimeManager* manager = timeManagerForRendering();
    slowMode = (manager && manager->getSynchronisationMode() == 1) || (host && host->isInTemporaryScrubTimeMode());
    const bool playOriginal = host && host->shouldTemporaryPlayOriginal();
    const bool playDetectedPitch = host && host->shouldTemporaryPlayDetectedPitch();

    KTAudioTimeStamp* stamp = manager ? manager->getCurrentTimeStamp() : nullptr;
    if (!stamp) {
        _noSongTime.count();
        return;
    }
    if (!stamp->isSongTimeValid()) {
        _noValidSongTime.count();
        return;
    }
    const double t = stamp->getSongTime();
    const double d = manager->getCurrentBufferSongDuration();
    const int cycleMode = manager->getCycleMode();
    const double rate = _sampleRate > 0 ? _sampleRate : 44100.0;
    // Song seconds per real second: 441 frames at 44100 last 0.01 s, so a song duration of 0.01
    // gives 1 and one of 0.001 gives 0.1, which counts as slow. Backward playback is negative and
    // therefore counts as slow too.
    speed = float(d / (frames / rate));
    songSecondsPerSample = d / frames;
    const bool slow = speed < 0.2f || slowMode;
    // A buffer that moves the song by no more than a ten-millionth of a second counts as standing
    // still.
    direction = d > 1e-7 ? 1 : (d < -1e-7 ? -1 : 0);

    // In cycle mode 1, a forward buffer that begins more than 0.01 s before the previous one has
    // jumped back, and the segments are then restarted. The test has to come before lastSongTime
    // is overwritten.
    const bool cycleJump = cycleMode == 1 && t < lastSongTime - 0.01 && direction == 1;
    lastSongTime = t;
    _lastRenderedSongTime.store(t, std::memory_order_relaxed);

    // The format was checked when it was set and when the processor started.
    outputChannelCount = getOutputChannelCount();
    if (outputChannelCount != 1 && outputChannelCount != 2) {
        setProcessedSampleRange(KTMakeRange(0, 0));
        return;
    }

    outputChannels[0] = outputChannels[1] = nullptr;
    // These values describe an empty range: if no segment renders, last - first is negative and an
    // empty range is reported. Segments covering frames 100 to 512 and 0 to 300 of a 512-frame
    // buffer give 0 to 512.
    int32_t first = frames;
    int32_t last = 0;
    bool fourierOverride = false;
    for (QVPlaySegStruct* segment = getFirstPlaySegment(); segment; segment = segment->next) {
        currentPlaySegment = segment;
        if (!segment->active.load(std::memory_order_acquire) || !segment->prepared.load(std::memory_order_acquire)) {
            segment->started.store(false);
            continue;
        }
        const int mode = segment->mode.load(std::memory_order_relaxed);
        bool raises = false;
        int algorithm = chooseAlgorithm(mode, slow, playOriginal, playDetectedPitch, &raises);
        // The flag is carried along the chain: once a segment raises it, the later ones are
        // overridden as well, the earlier ones are not.
        fourierOverride = fourierOverride || raises;
        // The override reaches only segments the Fourier algorithm can read:
        // never the click, never one without source rings or work buffers.
        if (fourierOverride && mode != 0 && segment->ringBufferCount > 0 && segment->getFourierSizeOfWorkBuffers() > 0)
            algorithm = 4;
        // Algorithm 4 is used for forward playback only; standing still or running backwards goes
        // to 5. Coming after the override, this covers overridden segments too.
        if (algorithm == 4 && direction != 1)
            algorithm = 5;
        // Each algorithm reads the segment's state as its own type, so a change of algorithm must
        // pass through the set-up branch, which runs only while started is false.
        if (algorithm != segment->currentAlgorithm)
            segment->started.store(false);
        segment->currentAlgorithm = algorithm;
        if (cycleJump)
            segment->started.store(false);
        if (needsSourceRings(algorithm) && (segment->ringBufferCount < 1 || !segment->ringBuffers->rings[0])) {
            segment->started.store(false);
            _skippedWithoutRings.count();
            continue;
        }

        const bool started = segment->started.load();
        // Only a segment that is not sounding yet is tested against the buffer, which spans t to t
        // + d forwards and t + d to t backwards, d being negative. A started one goes on until
        // started is cleared.
        if (!started) {
            const bool overlaps = direction >= 0 ? (t + d > segment->limitStart && segment->limitEnd > t)
                                                 : (t > segment->limitStart && segment->limitEnd > t + d);
            if (!overlaps)
                continue;
        }
        outputChannels[0] = output[0];
        outputChannels[1] = outputChannelCount > 1 ? output[1] : nullptr;
        samplesLeft = frames;
        currentSongTime = t;
        int32_t skip = 0;
        if (!started) {
            // Countdowns of 0 make the algorithm compute its control values at the first sample.
            segment->parameterUpdateCountdown = 0;
            segment->bufferRefillCountdown = 0;
            // Begins inside the buffer, at the frame where the limit falls: t = 10, 441 frames
            // lasting 0.01 s and limitStart = 10.004 give 176 skipped frames. Backwards, the
            // difference and the step are both negative, so the count is positive again.
            if (direction == 1 && segment->limitStart > t) {
                skip = int32_t(std::min<double>(frames, (segment->limitStart - t) / songSecondsPerSample));
                currentSongTime = segment->limitStart;
            } else if (direction == -1 && t > segment->limitEnd) {
                skip = int32_t(std::min<double>(frames, (segment->limitEnd - t) / songSecondsPerSample));
                currentSongTime = segment->limitEnd;
            }
        }
        outputChannels[0] += skip;
        if (outputChannels[1])
            outputChannels[1] += skip;
        samplesLeft -= skip;
        if (samplesLeft <= 0)
            continue;
        leftCursor = outputChannels[0];
        rightCursor = outputChannels[1];
        renderSegment(algorithm);
        first = std::min(first, skip);
        // An algorithm that stops early leaves samplesLeft above 0, so this is the frame at which
        // the segment ended.
        last = std::max(last, frames - samplesLeft);
    }
    currentPlaySegment = nullptr;
    setProcessedSampleRange(last - first < 1 ? KTMakeRange(0, 0) : KTMakeRange(first, last - first));
}

void QVHarmovaProcessor::renderSegment(int algorithm)
{
    switch (algorithm) {
    case 0: _processClickPlay(); break;
    case 1: _processSimpleSynth(); break;
    case 2: _processOriginalPlay(); break;
    case 3: _processSamplePlay(); break;
    case 4: _processPolyphonic(); break;
    case 5: _processGranular(); break;
    case 6: _processPosfof(); break;
    default: break; // 7 to 11 select nothing that sounds
    }
}

//==============================================================================
// Metronome click

const float* QVHarmovaProcessor::getClickWaveform()
{
    makeClassWideTables();
    return tables().clickWaveform;
}

void QVHarmovaProcessor::_processClickPlay()
{
    QVPlaySegStruct* segment = currentPlaySegment;
    // As read here, h[0] is the time the pre-roll clicks lead up to, h[1] their spacing and h[2]
    // their accent period; h[3] is the first repeated click, h[4] the length n of the list, h[5]
    // and h[6] the spacing and accent period of the repeats. From h[7] on come pairs of a click
    // time and a value that is 0 for an accent.
    const double* h = segment->eventData.load(std::memory_order_acquire);
    if (direction != 1 || !h) {
        // Clicks sound only forwards; with started cleared, the next click is looked up afresh
        // when forward playback returns.
        segment->started.store(false);
        return;
    }
    QVClickPlayState& state = algorithmStateOf<QVClickPlayState>(segment);
    const int n = int(h[4]);
    const double* clicks = h + 7;
    // The clicks after the list: h3, h3 + h5, ... from index n on.
    auto repeatedAtOrAfter = [&](double u, int* index, double* time) {
        *time = h[3];
        // With h[3] = 8, h[5] = 0.5 and u = 9.2 the loop stops at 9.5 with the index raised by 3.
        // Without a spacing there is a single click at h[3]; once that is past, the infinite time
        // means that none follows.
        if (h[5] > 0) {
            while (*time < u) {
                *time += h[5];
                ++*index;
            }
        } else if (*time < u) {
            *time = HUGE_VAL;
        }
    };
    if (!segment->started.load()) {
        const double u = currentSongTime;
        int index = 0;
        double time = 0;
        if (h[0] > u && h[1] > 0) {
            // Truncation picks the first pre-roll click that is not before u: h[0] = 10, h[1] =
            // 0.5 and u = 8.7 give -int(2.6) = -2 and the time 9.0. The negative index then counts
            // up to 0, where the list begins.
            index = -int((h[0] - u) / h[1]);
            time = h[0] + index * h[1];
        } else if (n == 0) {
            repeatedAtOrAfter(u, &index, &time);
        } else if (n < 0) {
            time = clicks[0];
        } else {
            // A click up to 0.04 s in the past is still taken and sounds at once, so one that lies
            // just before the start of playback is not lost.
            while (index < n && clicks[2 * index] < u - 0.04)
                ++index;
            if (index < n)
                time = clicks[2 * index];
            else
                repeatedAtOrAfter(u, &index, &time);
        }
        state.nextClickIndex = index;
        state.nextClickTime = time;
        state.amplitude = 0;
        state.phase = 0;
        state.frequency = 1000;
        segment->started.store(true);
    }
    const float* waveform = tables().clickWaveform;
    const int prerollAccent = int(h[2]);
    const int repeatedAccent = int(h[6]);
    while (samplesLeft > 0) {
        const bool startsClick = currentSongTime >= state.nextClickTime;
        if (startsClick) {
            const int index = state.nextClickIndex;
            // Pre-roll accents count back from the list, so a period of 4 accents the indices -8
            // and -4. A list click is accented when its second value is 0. Repeats count from n,
            // so the first of them is accented. A period of 0 gives no accents.
            bool accented;
            if (index < 0)
                accented = prerollAccent > 0 && (-index) % prerollAccent == 0;
            else if (index < n)
                accented = int(clicks[2 * index + 1]) == 0;
            else
                accented = repeatedAccent > 0 && (index - n) % repeatedAccent == 0;
            state.frequency = accented ? 2000.0f : 1000.0f;
            // Steps across the borders between the three parts: index -1 plus one spacing lands on
            // h[0], the last list click is followed by h[3], and from there on h[5] is added.
            const int next = index + 1;
            if (index < 0)
                state.nextClickTime += h[1];
            else if (next == n)
                state.nextClickTime = h[3];
            else if (next > n)
                state.nextClickTime += h[5] > 0 ? h[5] : HUGE_VAL;
            else
                state.nextClickTime = clicks[2 * next];
            state.nextClickIndex = next;
            // Restarts the single voice, so a click that comes while the previous one still rings
            // replaces it.
            state.phase = 0;
            state.amplitude = 1;
        }
        // Falling by 0.99 a sample, the amplitude takes 528 samples, about 12 ms at 44100, to drop
        // below 0.005. After that only the time advances until the next click.
        if (startsClick || state.amplitude >= 0.005f) {
            const float value = state.amplitude * waveform[int(state.phase * kClickWaveformSize)];
            *leftCursor += value;
            if (rightCursor)
                *rightCursor += value;
            state.phase += state.frequency * samplePeriod;
            if (state.phase >= 1)
                state.phase -= std::floor(state.phase);
            state.amplitude *= clickDecay;
        }
        ++leftCursor;
        if (rightCursor)
            ++rightCursor;
        currentSongTime += songSecondsPerSample;
        --samplesLeft;
    }
}

//==============================================================================
// Simple synthesis

void QVHarmovaProcessor::_processSimpleSynth()
{
    QVPlaySegStruct* segment = currentPlaySegment;
    const double* timeTable = KTLoadAcquire(segment->timeTable);
    const float* frequencies = segment->outFrequency.load(std::memory_order_acquire);
    const float* envelope = segment->origEnvelope;
    const int frameCount = segment->frameCount;
    if (!timeTable || !frequencies || !envelope || frameCount < 1) {
        segment->started.store(false);
        return;
    }
    QVSimpleSynthState& state = algorithmStateOf<QVSimpleSynthState>(segment);
    const playInfoStruct* info = getPlayInfo();
    float w = info ? KTLoadRelaxed(info->pitchFactor) : 1.0f;
    if (segment->melodyPitchRatio)
        w *= segment->melodyPitchRatio->load(std::memory_order_relaxed);
    const float portamento = std::max(1e-4f, info ? KTLoadRelaxed(info->portamentoTime) : 0.03f);
    const double rate = _sampleRate > 0 ? _sampleRate : 44100.0;
    // Sets a new target only when the factor moved by more than 0.05 percent either way; the tests
    // for positive factors keep both divisions defined. A glide under way otherwise keeps its
    // step.
    if (segment->started.load() && state.targetPitchFactor > 0 && w > 0
        && (w / state.targetPitchFactor > 1.0005f || state.targetPitchFactor / w > 1.0005f)) {
        state.targetPitchFactor = w;
        // Spreads the difference over the control steps that fit into the portamento time. A glide
        // from 1.0 to 1.06 in 0.03 s at 44100 covers 1323 samples, so each step adds 0.06 *
        // kControlPeriod / 1323.
        state.pitchFactorStep = float((w - state.currentPitchFactor) / rate * kControlPeriod / portamento);
    }
    const float* waveform = tables().clickWaveform;
    const double sourceFrames = frameCount;
    int countdown = segment->parameterUpdateCountdown;
    double tableTime = segment->tableTime;
    while (samplesLeft > 0) {
        if (countdown <= 0) {
            if (!segment->started.load()) {
                const double frame = (currentSongTime - segment->timeStart) * segment->timeScale * segment->tableRate;
                // The time table turns a place in the segment into a fraction of the source, which
                // times the frame count indexes the frequency and envelope tables: 0.25 of 400
                // frames is frame 100.
                const double sourceFrame = QVInterpolateTable(timeTable, frame, frameCount) * sourceFrames;
                state.frequency = float(QVInterpolateTable(frequencies, sourceFrame, frameCount) * w);
                segment->pendingTimeCorrection = 0;
                segment->hasPendingTimeCorrection.store(false);
                segment->started.store(true);
                state.phase = 0;
                state.currentPitchFactor = state.targetPitchFactor = w;
                state.pitchFactorStep = 0;
                // The tone ramps up from silence during its first control period instead of
                // entering with a jump.
                state.amplitude = 0;
            }
            // The limits are tested only at control steps, so the tone can run past limitEnd to
            // the end of a period; the look-ahead below has by then steered the amplitude towards
            // 0.
            if (currentSongTime < segment->limitStart || currentSongTime > segment->limitEnd) {
                segment->started.store(false);
                break;
            }
            // Fades and table values are taken one control period ahead, the time the increments
            // below aim at. With limitEnd = 6 and a fade from 5.9 on, a look-ahead of 5.95 gives
            // 0.5; a fade without length gives 0.
            const double lookAhead = currentSongTime + kControlPeriod * songSecondsPerSample;
            float fade = 1;
            if (segment->fadeInEndLimit > lookAhead) {
                const float span = float(segment->fadeInEndLimit - segment->limitStart);
                fade = span > 0 ? std::max(0.0f, float(lookAhead - segment->limitStart) / span) : 0.0f;
            }
            // Assigned, not multiplied: where the two fades overlap, the fade-out alone counts.
            if (lookAhead > segment->fadeOutStartLimit) {
                const float span = float(segment->limitEnd - segment->fadeOutStartLimit);
                fade = span > 0 ? std::max(0.0f, float(segment->limitEnd - lookAhead) / span) : 0.0f;
            }
            tableTime = (currentSongTime - segment->timeStart) * segment->timeScale;
            const double frame = (kControlPeriod * songSecondsPerSample * segment->timeScale + tableTime) * segment->tableRate;
            const double sourceFrame = QVInterpolateTable(timeTable, frame, frameCount) * sourceFrames;
            state.currentPitchFactor += state.pitchFactorStep;
            // The last step can overshoot in either direction; the factor is then put exactly on
            // the target and the glide ends.
            if ((state.pitchFactorStep > 0 && state.currentPitchFactor > state.targetPitchFactor)
                || (state.pitchFactorStep < 0 && state.currentPitchFactor < state.targetPitchFactor)) {
                state.currentPitchFactor = state.targetPitchFactor;
                state.pitchFactorStep = 0;
            }
            countdown = kControlPeriod;
            state.amplitudeIncrement
                = float((QVInterpolateTable(envelope, sourceFrame, frameCount) * fade - state.amplitude) * controlReciprocal);
            state.frequencyIncrement = float(
                (state.currentPitchFactor * QVInterpolateTable(frequencies, sourceFrame, frameCount) - state.frequency)
                * controlReciprocal);
        }
        const float position = state.phase * kClickWaveformSize;
        // The clamp keeps i + 1 inside the table even if rounding carries the phase to the very
        // end.
        const int i = std::clamp(int(position), 0, kClickWaveformSize - 1);
        const float value = state.amplitude * (waveform[i] + (waveform[i + 1] - waveform[i]) * (position - i));
        *leftCursor++ += value;
        if (rightCursor)
            *rightCursor++ += value;
        state.frequency += state.frequencyIncrement;
        state.phase += state.frequency * samplePeriod;
        // Taking off the floor works on both sides: 1.25 becomes 0.25 and -0.25 becomes 0.75.
        if (state.phase >= 1 || state.phase < 0)
            state.phase -= std::floor(state.phase);
        currentSongTime += songSecondsPerSample;
        --samplesLeft;
        --countdown;
        tableTime += songSecondsPerSample * segment->timeScale;
        state.amplitude += state.amplitudeIncrement;
    }
    // Kept in the segment, so that a control period runs on across buffer boundaries whatever the
    // buffer length.
    segment->parameterUpdateCountdown = countdown;
    segment->tableTime = tableTime;
}

//==============================================================================
// Class-wide switches and tables

void QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(bool flag) { polyphonicAlgorithmEnabled.store(flag); }

bool QVHarmovaProcessor::isPolyphonicAlgorithmEnabled() { return polyphonicAlgorithmEnabled.load(); }

// Gives 1 for 44100 and 48000, 2 for 88200 and 96000, 4 for 192000 and 0 for rates below 44000.
// Passed on as r, the 0 selects the doubling branch of readSourceData.
int QVHarmovaProcessor::getSampleRateReductionForSourceSampleRate(double rate) { return int(rate / 44000.0); }

const double* QVHarmovaProcessor::getQuarterTurnTable()
{
    // tables() has no test for null, so each of these getters makes the tables first and also
    // works before any processor exists.
    makeClassWideTables();
    return tables().quarterTurns;
}

const float* QVHarmovaProcessor::getStretchFactorTable()
{
    makeClassWideTables();
    return tables().stretchFactors;
}

const float* QVHarmovaProcessor::getAttackCurveTable()
{
    makeClassWideTables();
    return tables().attackCurve;
}

//==============================================================================
// Source reading

void QVHarmovaProcessor::readSourceData(const KTAudioRingBuffer* ring, int first, int count, float* destination, int r) noexcept
{
    if (!ring || count <= 0)
        return;
    const float* samples = ring->samples;
    const int mask = ring->mask;
    if (r == 1) {
        for (int i = 0; i < count; ++i)
            destination[i] = samples[(first + i) & mask];
    } else if (r >= 2) {
        // The r source samples are summed, not averaged: at r = 2 a constant 0.5 comes out as 1.0.
        // The loop reads count * r source samples, so the ring must hold that many from first on.
        for (int i = 0; i < count; ++i) {
            float sum = 0;
            for (int k = 0; k < r; ++k)
                sum += samples[(first + i * r + k) & mask];
            destination[i] = sum;
        }
    } else {
        // Doubles the rate with halfway values: for count = 4, source samples 0 and 1 become 0,
        // 0.5, 1, 1, the last pair repeating its sample since no further one is read. An odd count
        // leaves the final element unwritten.
        const int half = count / 2;
        for (int i = 0; i < half; ++i) {
            const float a = samples[(first + i) & mask];
            const float b = i + 1 < half ? samples[(first + i + 1) & mask] : a;
            destination[2 * i] = a;
            destination[2 * i + 1] = (a + b) * 0.5f;
        }
    }
}

void QVHarmovaProcessor::readSourceDataStereoToMono(KTAudioRingBuffer* const* rings, int channelCount, int first,
    int count, float* destination, int r) noexcept
{
    // Needs both rings; without them the destination keeps its old contents and the caller is not
    // told.
    if (channelCount < 2 || !rings || !rings[0] || !rings[1] || count <= 0)
        return;
    const KTAudioRingBuffer* left = rings[0];
    const KTAudioRingBuffer* right = rings[1];
    float l = 0, rr = 0;
    if (r == 1) {
        for (int i = 0; i < count; ++i) {
            readStereoTap(left, right, first + i, &l, &rr);
            destination[i] = 0.5f * (l + rr);
        }
    } else if (r >= 2) {
        for (int i = 0; i < count; ++i) {
            float sum = 0;
            for (int k = 0; k < r; ++k) {
                readStereoTap(left, right, first + i * r + k, &l, &rr);
                sum += l + rr;
            }
            // Half of both channels together, still summed over r as in readSourceData, so two
            // equal channels come out at the level one of them has there.
            destination[i] = 0.5f * sum;
        }
    } else {
        const int half = count / 2;
        for (int i = 0; i < half; ++i) {
            readStereoTap(left, right, first + i, &l, &rr);
            const float a = 0.5f * (l + rr);
            float b = a;
            if (i + 1 < half) {
                readStereoTap(left, right, first + i + 1, &l, &rr);
                b = 0.5f * (l + rr);
            }
            destination[2 * i] = a;
            destination[2 * i + 1] = (a + b) * 0.5f;
        }
    }
}

// first and length name the source samples to bring into the rings and count the values to write,
// so length must cover what r makes of count: 1024 values at r = 2 read 2048 samples. False means
// that no audio could be had; with separate channels the first output may already be overwritten
// by then.
bool QVHarmovaProcessor::fillBuffersWithWindow(int first, int length, int r, const float* window, int count,
    float** outputs, KTSoundFileClient* client, KTAudioRingBuffer* const* rings, int channelCount,
    double preCacheDuration, double postCacheDuration, bool mixToMono, bool midSide) noexcept
{
    if (channelCount <= 0 || !rings)
        return false;
    channelCount = std::min(channelCount, 2);
    auto applyWindow = [&](float* values) {
        if (window)
            for (int i = 0; i < count; ++i)
                values[i] *= window[i];
    };
    // The mix needs both rings, so a missing one fails the call, whereas the path for separate
    // channels skips it. A mono mix returns before the mid and side step.
    if (mixToMono && channelCount > 1) {
        for (int channel = 0; channel < channelCount; ++channel)
            if (!client || !rings[channel]
                || !client->fillRingBufferOfChannelForRange(rings[channel], channel, first, length, preCacheDuration,
                    postCacheDuration))
                return false;
        readSourceDataStereoToMono(rings, channelCount, first, count, outputs[0], r);
        applyWindow(outputs[0]);
        return true;
    }
    for (int channel = 0; channel < channelCount; ++channel) {
        if (!rings[channel])
            continue;
        if (!client
            || !client->fillRingBufferOfChannelForRange(rings[channel], channel, first, length, preCacheDuration,
                postCacheDuration))
            return false;
        readSourceData(rings[channel], first, count, outputs[channel], r);
    }
    // Sum and difference are not halved: 0.5 and 0.25 become 0.75 and 0.25. Both values are read
    // first because the results replace them.
    if (midSide && channelCount > 1 && rings[0] && rings[1]) {
        for (int i = 0; i < count; ++i) {
            const float left = outputs[0][i];
            const float right = outputs[1][i];
            outputs[0][i] = left + right;
            outputs[1][i] = left - right;
        }
    }
    for (int channel = 0; channel < channelCount; ++channel)
        if (rings[channel])
            applyWindow(outputs[channel]);
    return true;
}

void QVHarmovaProcessor::getPhasesAndMagnitudes(float* const* inputs, int channelCount,
    KTFastFourierTransformer* transformer, int firstBin, int endBin, FCOMPLEX* const* spectra,
    FCOMPLEX* const* phases, float* const* magnitudes) noexcept
{
    // Keeps the loop off bin 0, which is handled apart: its magnitude is the real part with its
    // sign, and its phase is fixed at 1 + 0i.
    const int b = std::max(firstBin, 1);
    for (int channel = 0; channel < channelCount; ++channel) {
        FCOMPLEX* spectrum = spectra[channel];
        transformer->performFFT(reinterpret_cast<float*>(spectrum), inputs[channel]);
        FCOMPLEX* phase = phases[channel];
        float* magnitude = magnitudes ? magnitudes[channel] : nullptr;
        if (firstBin == 0) {
            if (magnitude)
                magnitude[0] = spectrum[0].real;
            phase[0] = {1.0f, 0.0f};
        }
        for (int bin = b; bin < endBin; ++bin) {
            const float re = spectrum[bin].real;
            const float im = spectrum[bin].imag;
            // Dividing by the larger part before squaring keeps very large or very small parts
            // from overflowing or vanishing: 3 and 4 give 4 * sqrt(1 + 0.5625) = 5 and the phase
            // 0.6 + 0.8i. A zero bin gets the phase 1, so nothing is divided by zero.
            const float larger = std::max(std::fabs(re), std::fabs(im));
            const float smaller = std::min(std::fabs(re), std::fabs(im));
            float value = 0;
            if (larger > 0) {
                const float ratio = smaller / larger;
                value = larger * std::sqrt(1 + ratio * ratio);
            }
            if (magnitude)
                magnitude[bin] = value;
            phase[bin] = value > 0 ? FCOMPLEX{re / value, im / value} : FCOMPLEX{1.0f, 0.0f};
        }
    }
}

bool QVHarmovaProcessor::fillBuffersWithWindowAndGetPhasesAndMagnitudes(int first, int length, int r,
    const float* window, int count, float** outputs, KTSoundFileClient* client, KTAudioRingBuffer* const* rings,
    int channelCount, double preCacheDuration, double postCacheDuration, bool mixToMono, bool midSide,
    KTFastFourierTransformer* transformer, int firstBin, int endBin, FCOMPLEX* const* spectra, FCOMPLEX* const* phases,
    float* const* magnitudes) noexcept
{
    if (!fillBuffersWithWindow(first, length, r, window, count, outputs, client, rings, channelCount,
            preCacheDuration, postCacheDuration, mixToMono, midSide))
        return false;
    // The channel count follows what fillBuffersWithWindow wrote: one output after a mono mix, at
    // most two otherwise.
    getPhasesAndMagnitudes(outputs, mixToMono ? 1 : std::min(channelCount, 2), transformer, firstBin, endBin, spectra,
        phases, magnitudes);
    return true;
}

//==============================================================================
// Spectral helpers

void calcFormantAmpFactorsPoly(const float* magnitudes, float* envelope, float* factors, int count, float ratio,
    float width, float divisor) noexcept
{
    if (count < 2)
        return;
    // The caller's envelope is overwritten, while the sums at the end need the unsmoothed
    // magnitudes, so the two must be separate arrays.
    smoothWithZeroMargins(envelope, count, divisor != 0 ? width / divisor : 0.0f);
    for (int i = 1; i < count; ++i) {
        // Bin i takes the level the envelope has at i * ratio: at ratio 1.5, bin 3 reads halfway
        // between elements 4 and 5, and its factor is multiplied by that over envelope[3].
        // Positions without a neighbour to interpolate with give 0, and a zero envelope leaves the
        // factor alone. Bin 0 is not touched.
        const double position = double(i) * ratio;
        const int j = int(position);
        if (position < 0 || j > count - 2) {
            factors[i] = 0;
        } else if (envelope[i] > 0) {
            const double shifted = envelope[j] + (double(envelope[j + 1]) - envelope[j]) * (position - j);
            factors[i] = float(factors[i] * shifted / envelope[i]);
        }
    }
    double shiftedSum = 0;
    double sum = 0;
    for (int i = 1; i < count; ++i) {
        shiftedSum += double(magnitudes[i]) * factors[i];
        sum += magnitudes[i];
    }
    // Restores the summed magnitude: if the bins add up to 10 and the shaped ones to 8, the
    // factors grow by 1.25. When the shaped sum is 0 there is nothing to scale and no division.
    if (shiftedSum > 0) {
        const double scale = sum / shiftedSum;
        for (int i = 1; i < count; ++i)
            factors[i] = float(factors[i] * scale);
    }
}

float getClipLimitedValue(float x) noexcept
{
    const float magnitude = std::fabs(x);
    if (magnitude < kSoftClipThreshold)
        return x;
    // The table comes with the first processor; before one exists the
    // ceiling is kept by a hard clip.
    const ClassWideTables* made = classWideTables.load(std::memory_order_acquire);
    if (!made)
        return std::copysign(std::min(magnitude, 1.0f), x);
    const float* table = made->softClip;
    // The added 0.5 rounds to the nearest entry: 1.05 lies halfway through the 0.3 covered and
    // reads the middle of the table. Comparing as float before the cast sends huge and infinite
    // inputs to the last entry, since converting them to int would be undefined.
    const float position = (magnitude - kSoftClipThreshold) * QVHarmovaProcessor::kSoftClipTableSize / kSoftClipRange + 0.5f;
    const int index = position < float(QVHarmovaProcessor::kSoftClipTableSize - 1)
        ? int(position)
        : QVHarmovaProcessor::kSoftClipTableSize - 1;
    return std::copysign(table[index], x);
}

//==============================================================================
// Frequency-domain set-up

void QVHarmovaProcessor::freeWorkBuffers()
{
    // The transformers run on the block: they go first.
    for (KTFastFourierTransformer*& transformer : _transformers)
        KTReleaseAndClear(transformer);
    vec_free(_workBlock, _workBlockBytes);
    _workBlock = nullptr;
    _workBlockBytes = 0;
    _transformWorkArea = nullptr;
    for (auto& pair : _spectra)
        for (FCOMPLEX*& buffer : pair)
            buffer = nullptr;
    for (auto& pair : _samples)
        for (float*& buffer : pair)
            buffer = nullptr;
    for (float*& buffer : _singles)
        buffer = nullptr;
    // With both sizes at 0, touchFourierWorkOfChain asks for size 0 and does nothing until a block
    // is cut again.
    _currentFourierWorkSize = 0;
    _touchedFourierWorkSize = 0;
}

void QVHarmovaProcessor::cutWorkBuffers(float* next, int n)
{
    // Lays the buffers end to end in the order that fourierWorkFloatCount adds them up. initObject
    // cuts them for the largest size only; a smaller transform uses the front part of each buffer.
    const size_t half = size_t(n / 2), whole = size_t(n);
    for (auto& pair : _spectra)
        for (FCOMPLEX*& buffer : pair) {
            buffer = reinterpret_cast<FCOMPLEX*>(next);
            next += 2 * half;
        }
    for (auto& pair : _samples)
        for (float*& buffer : pair) {
            buffer = next;
            next += whole;
        }
    _singles[0] = next;
    next += whole;
    for (int i = 1; i < 4; ++i) {
        _singles[i] = next;
        next += half;
    }
    _currentFourierWorkSize = n;
}

void QVHarmovaProcessor::touchFourierWorkOfChain()
{
    int n = 0;
    for (QVPlaySegStruct* segment = getFirstPlaySegment(); segment; segment = segment->next)
        n = std::max(n, segment->getFourierSizeOfWorkBuffers());
    // Limited to the size the buffers were cut for, so that a segment asking for more cannot lead
    // past them.
    touchFourierWorkForSize(std::min(n, _currentFourierWorkSize));
}

void QVHarmovaProcessor::touchFourierWorkForSize(int n)
{
    if (n <= _touchedFourierWorkSize || !_workBlock)
        return;
    // Only what size n uses beyond the size made resident before: the audio
    // thread may be writing into that part already, and into the new part
    // as soon as a segment of size n renders; nothing here writes into
    // either, the system makes the pages resident.
    const int before = _touchedFourierWorkSize;
    const size_t oldHalf = size_t(before / 2), oldWhole = size_t(before);
    const size_t half = size_t(n / 2), whole = size_t(n);
    // Each buffer is extended on its own: going from 1024 to 4096 asks for floats 1024 to 4095 of
    // the spectra and sample buffers and 512 to 2047 of the half-size ones.
    auto extend = [&](const float* buffer, size_t from, size_t to) {
        return to <= from || makeResidentWithoutWriting(_workBlock, _workBlockBytes, buffer + from, to - from);
    };
    const size_t areaBefore = before > 0 ? size_t(KTFastFourierTransformer::getWorkAreaFloatCountForSize(before)) : 0;
    bool resident = extend(_transformWorkArea, areaBefore, size_t(KTFastFourierTransformer::getWorkAreaFloatCountForSize(n)));
    // extend stands to the left of the &&, so one refusal does not keep the remaining buffers from
    // being asked for.
    for (auto& pair : _spectra)
        for (FCOMPLEX* buffer : pair)
            resident = extend(reinterpret_cast<const float*>(buffer), 2 * oldHalf, 2 * half) && resident;
    for (auto& pair : _samples)
        for (float* buffer : pair)
            resident = extend(buffer, oldWhole, whole) && resident;
    resident = extend(_singles[0], oldWhole, whole) && resident;
    for (int i = 1; i < 4; ++i)
        resident = extend(_singles[i], oldHalf, half) && resident;
    // What the system refused now is asked for again at the next upkeep.
    if (resident)
        _touchedFourierWorkSize = n;
}

int QVHarmovaProcessor::setTransformerAndTablesForFourierSynthesis(int n, KTFastFourierTransformer** transformer,
    float** window1, float** window2, float** overlapSum)
{
    const int index = fourierSizeIndex(n);
    if (index < 0)
        KTException::raiseFormat(KTSTR("KTMathException"), "Inappropriate table size for FFT (%d)!", n);
    // The transformers of a processor all run on the one _transformWorkArea, so no two of them may
    // transform at the same time. initObject goes through the sizes once, after which this branch
    // is not taken again until freeWorkBuffers has released them.
    if (!_transformers[index]) {
        KTRef<KTFastFourierTransformer> made = KTRef<KTFastFourierTransformer>::adopt(KTNewObject<KTFastFourierTransformer>());
        made->initWithTableSizeAndWorkArea(n, _transformWorkArea);
        _transformers[index] = made.detach();
    }
    const FourierSynthesisTables& tables = synthesisTablesOfSize(index, n);
    // Each output pointer may be null, as in the calls from initObject, which only want things
    // made. What is handed out stays owned by the processor or the shared tables.
    if (transformer)
        *transformer = _transformers[index];
    if (window1)
        *window1 = tables.window1;
    if (window2)
        *window2 = tables.window2;
    if (overlapSum)
        *overlapSum = tables.overlapSum;
    return n;
}
