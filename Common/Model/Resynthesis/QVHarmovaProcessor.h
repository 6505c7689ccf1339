// QVHarmovaProcessor: the audio processor that turns play segments into
// sound. It owns no model: a track (or the time track, or a voice) hands it
// the head of a chain of QVPlaySegStructs and a pointer to the play
// information; once per buffer processSamples reads the buffer's song time
// from the time manager, walks the chain, picks for each segment that
// overlaps the buffer one of seven rendering algorithms (0 metronome click,
// 1 simple synthesis, 2 unprocessed source, 3 sample playback, 4 short-time
// Fourier, 5 granular, 6 pitch-synchronous grains) and lets it add the
// segment's samples into the output. Everything that survives a buffer lives
// in the segments, so one processor renders any number of segments in turn.
//
//     processor->setFirstPlaySegment(track->firstPlayStruct());   // main thread
//     processor->setPlayInfo(&arrangementPlayInfo);
//     processor->initProcess();
//     processor->processSamples(nullptr, outputs, frames);        // audio thread, outputs cleared
//
// The processor also keeps the FFT transformers and work buffers of the
// frequency-domain algorithms (made for every size up to 4096 at
// construction: the transformers share the process-wide FFT plans of their
// size and one work area of the processor's, and the work buffers come as
// untouched zero pages, made resident on the main thread for the sizes the
// chain's segments can use), the class-wide tables (synthesis windows,
// click waveform, soft-clip table, Fourier helper tables, each built once),
// and the source reading shared by the algorithms.
//
// Nothing on the audio thread raises, logs or allocates: what it has to tell
// (no song time, a segment without source rings) is counted there and
// written to the log by the main thread, at most once per upkeep; a segment
// whose source ran dry is prepared again by that upkeep, which a repeating
// main-loop timer runs while the processor has a chain (or a test or offline
// renderer calls performMainThreadUpkeep).
//
// Threads: set-up, upkeep and the class operations on the main thread;
// processSamples, the rendering algorithms and the source reading on the
// audio thread (or the export's thread when rendering offline).
#pragma once

#include "Common/Model/Analysis/KTFastFourierTransformer.h"
#include "Common/Model/Arrangement/QVPlayInfo.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Processors/KTAudioProcessor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class KTAudioTimeManager;
class KTMainLoop;
class KTSoundFileClient;
class QVSourceWave;

// The running state each algorithm keeps in a segment's algorithm state area
// between buffers.
struct QVClickPlayState {
    double nextClickTime;
    float amplitude;
    float phase;
    float frequency;
    int32_t nextClickIndex;
};

struct QVSimpleSynthState {
    float amplitude;
    float amplitudeIncrement;
    float currentPitchFactor;
    float targetPitchFactor;
    float pitchFactorStep;
    float phase;
    float frequency;
    float frequencyIncrement;
};

struct QVDirectPlayState {
    double readPosition;      // source sample index in the file
    double readIncrement;     // source samples per output sample (sample playback)
    int32_t integerReadPosition; // unprocessed playback at equal rates
    float gain;
    float gainStep;
};

class QVHarmovaProcessor : public KTAudioProcessor {
    KT_DECLARE_CLASS(QVHarmovaProcessor)
public:
    static constexpr int kFourierSizeCount = 9; // 16, 32, ... 4096
    static constexpr int kLargestFourierSize = 4096;
    static constexpr int kClickWaveformSize = 1024; // plus a closing 0
    static constexpr int kSoftClipTableSize = 8192;
    static constexpr int kSmallBufferBytes = 400;
    // Samples between two parameter updates of the synthesis algorithms.
    static constexpr int kControlPeriod = 100;
    // Seconds between two runs of the main-thread upkeep.
    static constexpr double kUpkeepInterval = 0.25;

    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Audio processor

    // Sets the sample period, click decay and smoothing reciprocal. Raises
    // "KTInternalInconsistencyException" with "Inconsistent Channel Count!"
    // for an output of other than one or two channels.
    void willRun() override;
    bool canProcessOnInputBuffers() override { return true; }
    bool supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output) override;
    // Renders one buffer into output (which the caller cleared); the input
    // buffers are not read.
    void processSamples(float** input, float** output, int32_t frames) override;
    // Refuses (with the same exception as willRun) a format of other than one
    // or two channels, so that the audio thread never meets one.
    void setOutputChannelFormat(KTAudioChannelFormat format);

    //==============================================================================
    // Set-up (main thread)

    // Not retained: the chain belongs to the track that sets it.
    void setFirstPlaySegment(QVPlaySegStruct* segment);
    QVPlaySegStruct* getFirstPlaySegment() const { return _firstPlaySegment.load(std::memory_order_acquire); }
    // Not retained.
    void setPlayInfo(const playInfoStruct* info) { _playInfo.store(info, std::memory_order_release); }
    const playInfoStruct* getPlayInfo() const { return _playInfo.load(std::memory_order_acquire); }
    // Sets the time manager of every segment of the chain; keeps none itself.
    void setTimeManager(KTAudioTimeManager* timeManager);
    // Retained: used when the first segment has no time manager of its own.
    void setFallBackTimeManager(KTAudioTimeManager* timeManager);
    KTAudioTimeManager* getFallBackTimeManager() const { return _fallBackTimeManager; }
    // The first segment's own, else the fall-back one, else the global one.
    KTAudioTimeManager* getTimeManager();
    // Retained; the export's target, into whose period and tonality tables
    // the algorithms write while it is set.
    void setTargetSourceWave(QVSourceWave* sourceWave);
    QVSourceWave* getTargetSourceWave() const { return _targetSourceWave; }
    int getLastWrittenTargetSourceWaveDataIndex() const { return _lastWrittenTargetDataIndex; }
    int64_t getTotalProcessedSamples() const { return _totalProcessedSamples; }
    // A new run: last song time -10000, nothing written to the target, the
    // limits of every segment of the chain computed again.
    void initProcess();
    // Clips the segment's limits and fades to the time manager's play range.
    void _calcCurrentSegmentLimits(QVPlaySegStruct* segment);

    // The main thread's share of rendering: writes the log lines the audio
    // thread counted, and prepares again every active segment of the chain
    // that ran dry (its rings could not be refilled). Runs from a repeating
    // timer of the main loop while a chain is set.
    void performMainThreadUpkeep();

    // The number of buffers in which the audio thread skipped a segment that
    // needs source audio but had no rings, since the processor was made.
    uint64_t getSkippedSegmentWithoutRingsCount() const { return _skippedWithoutRings.total.load(); }

    //==============================================================================
    // Class-wide switches and helpers

    static void setPolyphonicAlgorithmEnabled(bool flag);
    static bool isPolyphonicAlgorithmEnabled();
    // The integer part of rate / 44000: 0 below 44000 Hz, 1 at 44100 and
    // 48000, 2 at 88200 and 96000, 4 at 176400 and 192000.
    static int getSampleRateReductionForSourceSampleRate(double rate);
    // The click waveform: 1025 floats, the last one 0.
    static const float* getClickWaveform();
    // The algorithm for a segment's mode in a buffer (without the slow-buffer
    // Fourier override, which depends on the chain): mode 0 stays 0; else the
    // temporary play-original switch gives 2, the play-detected-pitch switch
    // 1; a slow buffer maps 1 to 1, 2 and 3 to 3, 5 to 11 to 6 and 4 to 6
    // (raising the override); otherwise the mode itself.
    static int chooseAlgorithm(int mode, bool slowBuffer, bool playOriginal, bool playDetectedPitch,
        bool* raisesFourierOverride);

    //==============================================================================
    // Audio thread

    void buffersDidUnderrun(QVPlaySegStruct* segment);

    // The rendering algorithms: each works on the current play segment, the
    // cursors, the samples left and the current song time, and adds into the
    // output.
    void _processClickPlay();
    void _processSimpleSynth();
    void _processOriginalPlay();
    void _processSamplePlay();
    void _processPolyphonic();
    void _processGranular();
    void _processPosfof();

    //==============================================================================
    // Source reading for the algorithms (audio thread)

    // count values from the ring starting at source sample first: r = 1
    // copies, r >= 2 sums r samples per value, r = 0 doubles count / 2 samples
    // by linear interpolation. Nothing for a null ring.
    static void readSourceData(const KTAudioRingBuffer* ring, int first, int count, float* destination, int r) noexcept;
    // The same on the mean of the first two channels (r >= 2: half the sum of
    // both over r samples); nothing for fewer than two channels.
    static void readSourceDataStereoToMono(KTAudioRingBuffer* const* rings, int channelCount, int first, int count,
        float* destination, int r) noexcept;
    // Fills the rings for [first, first + length) from the client and reads
    // count values per channel into outputs (mixed to mono into the first
    // output, or per channel with mid/side), multiplied by the window when
    // given. False for no channels or when the client cannot fill a ring.
    static bool fillBuffersWithWindow(int first, int length, int r, const float* window, int count, float** outputs,
        KTSoundFileClient* client, KTAudioRingBuffer* const* rings, int channelCount, double preCacheDuration,
        double postCacheDuration, bool mixToMono, bool midSide) noexcept;
    // Forward FFT of each channel's input into its spectrum, then per bin
    // from max(firstBin, 1) to endBin - 1 the magnitude (when magnitudes is
    // given) and the unit phase; bin 0's when firstBin is 0.
    static void getPhasesAndMagnitudes(float* const* inputs, int channelCount, KTFastFourierTransformer* transformer,
        int firstBin, int endBin, FCOMPLEX* const* spectra, FCOMPLEX* const* phases, float* const* magnitudes) noexcept;
    static bool fillBuffersWithWindowAndGetPhasesAndMagnitudes(int first, int length, int r, const float* window,
        int count, float** outputs, KTSoundFileClient* client, KTAudioRingBuffer* const* rings, int channelCount,
        double preCacheDuration, double postCacheDuration, bool mixToMono, bool midSide,
        KTFastFourierTransformer* transformer, int firstBin, int endBin, FCOMPLEX* const* spectra,
        FCOMPLEX* const* phases, float* const* magnitudes) noexcept;

    //==============================================================================
    // Frequency-domain set-up (main thread)

    // For n one of 16 ... 4096: creates what is missing of the transformer
    // and the class-wide windows and overlap sum of that size and answers
    // them through the non-null out-parameters (the work buffers are of the
    // largest size from the start). Any other n raises "KTMathException" with
    // "Inappropriate table size for FFT (%d)!". Answers n. The transformer
    // runs on the processor's work area: it is for this processor's thread
    // and lives no longer than the processor.
    int setTransformerAndTablesForFourierSynthesis(int n, KTFastFourierTransformer** transformer, float** window1,
        float** window2, float** overlapSum);
    int getCurrentFourierWorkSize() const { return _currentFourierWorkSize; }
    // The largest size whose share of the work buffers and transform area is
    // resident: the largest Fourier work size of the chain's segments seen
    // when the chain was set, at initProcess or at an upkeep; 0 before. The
    // system makes the pages resident without writes, as the audio thread
    // may be using the buffers; a system that cannot do that has the whole
    // block written when the processor is made (then the largest size).
    // Main thread.
    int getTouchedFourierWorkSize() const { return _touchedFourierWorkSize; }
    // The work block (work buffers and transform area) and its bytes.
    const float* getFourierWorkBlock() const { return _workBlock; }
    size_t getFourierWorkBlockBytes() const { return _workBlockBytes; }

    // The work buffers of the frequency-domain algorithms, per channel.
    FCOMPLEX* getSpectrumBuffer(int which, int channel) const { return _spectra[which][channel]; }
    float* getSampleBuffer(int which, int channel) const { return _samples[which][channel]; }
    float* getSingleBuffer(int which) const { return _singles[which]; }
    // Two buffers of 400 bytes, one per channel.
    float* getSmallBuffer(int channel) const { return _smallBuffers[channel]; }

    // The class-wide helper tables of the short-time Fourier algorithm: 2048
    // doubles i x pi / 2; the five factors 1.0 to 1.2; 200 floats
    // 160 a 5^(2a) with a = 1 - i / 200.
    static const double* getQuarterTurnTable();
    static const float* getStretchFactorTable();
    static const float* getAttackCurveTable();

    //==============================================================================
    // Rendering state, read and advanced by the algorithms

    float* outputChannels[2] = {};
    int32_t outputChannelCount = 2;
    float* leftCursor = nullptr;
    float* rightCursor = nullptr;
    int32_t samplesLeft = 0;
    double songSecondsPerSample = 0;
    double currentSongTime = 0;
    double lastSongTime = -10000;
    float samplePeriod = 1.0f / 44100;
    float clickDecay = 0.99f;
    float smoothingTime = 0.0023f;
    float smoothingReciprocal = 1.0f / (0.0023f * 44100);
    int32_t direction = 1;
    double timeStep = 0.01;
    float controlReciprocal = 0.01f;
    float unitGain = 1.0f;
    float controlPeriod = 100;
    float speed = 1;
    bool bestQuality = false;
    bool processStereoChannelsSeparately = false;
    bool slowMode = false;
    QVPlaySegStruct* currentPlaySegment = nullptr;
    // The export hand-over: what was last written into the target's tables.
    float lastWrittenTargetPeriod = 0;
    float lastWrittenTargetTonality = 0;
    double lastWrittenTargetPosition = 0;

    // The output sample index (since initProcess) under the cursors.
    int64_t getCurrentOutputSampleIndex() const { return _bufferStartSampleIndex + (_bufferFrameCount - samplesLeft); }

    template <class State>
    static State& algorithmStateOf(QVPlaySegStruct* segment)
    {
        static_assert(sizeof(State) <= QVPlaySegStruct::kAlgorithmStateBytes, "the state fits the segment's area");
        return *reinterpret_cast<State*>(segment->algorithmState);
    }

private:
    // Counts on the audio thread what the main thread logs later.
    struct PendingLog {
        std::atomic<uint32_t> pending{0};
        std::atomic<uint64_t> total{0};
        void count() noexcept
        {
            pending.fetch_add(1, std::memory_order_relaxed);
            total.fetch_add(1, std::memory_order_relaxed);
        }
    };

    void freeWorkBuffers();
    void cutWorkBuffers(float* next, int n);
    // Makes resident, without changing a value, the pages of the work
    // buffers and the transform area that the chain's segments can write.
    void touchFourierWorkOfChain();
    void touchFourierWorkForSize(int n);
    static void makeClassWideTables();
    static void requireSupportedChannelCount(int count);
    KTAudioTimeManager* timeManagerForRendering() noexcept;
    bool needsSourceRings(int algorithm) const noexcept;
    void renderSegment(int algorithm);
    void updateUpkeepTimer();
    static void upkeepTimerFired(void* info);
    // The direct algorithms share one loop.
    template <bool kSamplePlayback>
    void processDirectPlay();
    // The export hand-over of the direct algorithms.
    bool isWritingTarget(const QVPlaySegStruct* segment) const noexcept;
    double targetPositionForOutputSample(int64_t sample) const noexcept;
    int targetFrameForPosition(double position) const noexcept;
    void initTargetWriting(const QVPlaySegStruct* segment, double sourceFrame, float playbackRatio) noexcept;
    void writeTargetFrames(const QVPlaySegStruct* segment, double sourceFrame, float playbackRatio) noexcept;

    std::atomic<QVPlaySegStruct*> _firstPlaySegment{nullptr};
    std::atomic<const playInfoStruct*> _playInfo{nullptr};
    KTAudioTimeManager* _fallBackTimeManager = nullptr;
    QVSourceWave* _targetSourceWave = nullptr;
    // The target's tables, locked while it is set.
    float* _targetPeriods = nullptr;
    float* _targetTonality = nullptr;
    int32_t _targetDataSize = 0;
    double _targetFramesPerSecond = 441;
    int32_t _lastWrittenTargetDataIndex = -1;
    int64_t _totalProcessedSamples = 0;
    int64_t _bufferStartSampleIndex = 0;
    int32_t _bufferFrameCount = 0;
    // The last buffer's song time, for the main thread's upkeep.
    std::atomic<double> _lastRenderedSongTime{-10000};
    uint64_t _upkeepTimer = 0;
    // The loop that runs the upkeep timer.
    KTMainLoop* _upkeepLoop = nullptr;
    PendingLog _noSongTime;
    PendingLog _noValidSongTime;
    PendingLog _skippedWithoutRings;

    KTFastFourierTransformer* _transformers[kFourierSizeCount] = {};
    int32_t _currentFourierWorkSize = 0;
    FCOMPLEX* _spectra[3][2] = {};
    float* _samples[2][2] = {};
    // One of n floats, then three of n / 2 floats.
    float* _singles[4] = {};
    int32_t _touchedFourierWorkSize = 0;
    // The one zeroed block (vector memory) the transformers' work area and
    // the spectra, samples and singles are cut from.
    float* _workBlock = nullptr;
    size_t _workBlockBytes = 0;
    float* _transformWorkArea = nullptr;
    float* _smallBuffers[2] = {};
};

KTObject* _KTNew_QVHarmovaProcessor();

// Scales the factors so that the magnitudes take the formant shift by ratio:
// the envelope is smoothed in place (width / divisor, zero margins); factor i
// is multiplied by envelope(i x ratio) / envelope(i) (0 beyond the end), and
// then all factors from bin 1 on by the ratio that keeps the summed magnitude.
void calcFormantAmpFactorsPoly(const float* magnitudes, float* envelope, float* factors, int count, float ratio,
    float width, float divisor) noexcept;
// Soft clipping: |x| < 0.9 passes; above, a smooth curve that never exceeds
// about 1.0, with the sign of x.
float getClipLimitedValue(float x) noexcept;
