// KTAudioFilePlayer: a source processor that plays a range of one sound file,
// or a list of sound files one after another, into its output channels. The
// file is never read on the audio thread: a client of the file's read cache
// keeps the samples around the play position loaded, and the render copies
// them into one ring per output channel, converting the file's rate to the
// processor's by linear interpolation when the two differ.
//
//     KTRef<KTAudioFilePlayer> player = KTRef<KTAudioFilePlayer>::adopt(KTNewObject<KTAudioFilePlayer>());
//     player->setOutputChannelFormat(KTAudioChannelFormatStereo);
//     player->setSoundFileAndRange(file, KTMakeRange(0, 44100), 0);
//     player->run();                               // rings and cache client made here
//     player->getOutput(buffers, 512);             // audio thread, once per slice
//
// A mono file plays on every output; output i plays file channel i mod n. At
// the range's end the player wraps (cycling), switches to the prepared next
// file of its sequence, or parks there and posts
// "KTAudioFilePlayerDidPlayRangeNotification", again in every later slice
// until the position, range or file changes.
//
// Threads: processSamples on the audio thread (no allocation, lock or I/O);
// everything else on the main thread, which changes what the render reads
// only after the render has finished and while it keeps the next one out.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

#include <atomic>
#include <cstdint>

class KTList;
class KTRealTimeMailbox;
class KTSoundFile;
class KTSoundFileClient;
class KTStorage;

// Stored and answered only.
using KTAudioFilePlayDirection = int32_t;
enum : KTAudioFilePlayDirection {
    KTAudioFilePlayDirectionForward = 0,
    KTAudioFilePlayDirectionBackward = 1,
};

class KTAudioFilePlayer : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTAudioFilePlayer)
public:
    // The largest file rate over processor rate that is played; the rings are
    // sized for it, so a fill never overwrites samples the same slice still
    // reads. Files beyond it play silence.
    static constexpr double kMaximumRateRatio = 16.0;
    // The ring table's size: outputs beyond it stay silent.
    static constexpr int kMaximumChannelCount = 255;
    static constexpr int32_t kDefaultPreloadSampleCount = 32768;
    static constexpr double kSequenceInterval = 0.1;

    void initObject() override;
    void releaseObjects() override;
    void willRun() override;
    void didStop() override;
    void processSamples(float** input, float** output, int32_t frames) override;

    //==============================================================================
    // The file and what of it plays (main thread)

    // The whole file from its start; nil stops playback.
    virtual void setSoundFile(KTSoundFile* file);
    virtual void setSoundFileAndRange(KTSoundFile* file, KTRange range, int32_t startIndex);
    // A client exists (the player runs with a file) and the position lies inside the range.
    virtual bool isPlaying();

    KTSoundFile* getSoundFile() const { return _soundFile; }
    void setGain(float gain) { _gain = gain; }
    float getGain() const { return _gain; }
    void setCurrentSampleIndex(int32_t index);
    int32_t getCurrentSampleIndex() const { return _currentSampleIndex; }
    // The fractional file position of the resampling render.
    double getPlayPosition() const { return _playPosition; }
    double getRateRatio() const { return _rateRatio; }
    void setDirection(KTAudioFilePlayDirection direction) { _direction = direction; }
    KTAudioFilePlayDirection getDirection() const { return _direction; }
    void setSampleRange(KTRange range);
    KTRange getSampleRange() const { return _sampleRange; }
    void setIsCycling(bool cycling);
    bool isCycling() const { return _isCycling; }
    // Also the size of each load request; takes effect with the next run.
    void setPreloadSampleCount(int32_t count);
    int32_t getPreloadSampleCount() const { return _preloadSampleCount; }
    // Seconds the read cache keeps before and after what the render reads.
    void setCacheMargin(float seconds) { _cacheMargin = seconds; }
    float getCacheMargin() const { return _cacheMargin; }

    //==============================================================================
    // Sequences (main thread): a list of file paths. While the current file's
    // path is in the list, the following entry is opened ahead on a 0.1 s
    // timer and takes over in the slice that ends the current one.

    void setSoundFileSequence(KTList* paths);
    KTList* getSoundFileSequence() const { return _soundFileSequence; }
    // The timer's work, also callable directly.
    void updateSoundFileSequence();
    KTSoundFile* getNextSoundFile() const { return _nextSoundFile; }

    //==============================================================================
    // What is loaded (main thread)

    // The first ring's start index and size.
    KTRange getBufferedSampleRange() const;
    // Autoreleased storage of KTRange values: per block the read cache holds,
    // its first frame and its length in frames.
    KTStorage* getBufferedFileBlockSampleRanges();
    int32_t getRingBufferSize() const { return _ringSize; }

    static KTString* getDidPlayRangeNotificationName();
    static KTString* getDidChooseNextSoundOfSequenceNotificationName();

private:
    struct FileState {
        bool hasSameSampleRate;
        double rateRatio;
    };
    FileState stateForFile(KTSoundFile* file) const;
    void beginChange();
    void endChange();
    void emptyRingBuffers() noexcept;
    void freeRingBuffers();
    void dropNextSoundFile();
    void dropFinishedSoundFile();
    void setClientCycleRange();
    void render(float** output, int32_t frames) noexcept;
    // At the range's end: wraps, switches files or parks. False when parked.
    bool continueAfterEnd() noexcept;
    static void _sequenceTimerDidFire(void* player);

    KTSoundFile* _soundFile = nullptr;
    KTSoundFileClient* _soundFileClient = nullptr;
    KTSoundFile* _nextSoundFile = nullptr;
    KTSoundFileClient* _nextSoundFileClient = nullptr;
    KTSoundFile* _finishedSoundFile = nullptr;
    KTSoundFileClient* _finishedSoundFileClient = nullptr;
    int32_t _currentSampleIndex = 0;
    KTRange _sampleRange = {0, 0};
    KTAudioFilePlayDirection _direction = KTAudioFilePlayDirectionForward;
    int32_t _preloadSampleCount = kDefaultPreloadSampleCount;
    int32_t _ringSize = 0;
    int32_t _ringCount = 0;
    KTAudioRingBuffer _ringBuffers[kMaximumChannelCount] = {};
    KTList* _soundFileSequence = nullptr;
    bool _isCycling = false;
    float _cacheMargin = 2.0f;
    float _gain = 1.0f;
    uint64_t _sequenceTimer = 0;
    double _playPosition = 0.0;
    double _rateRatio = 1.0;
    bool _hasSameSampleRate = true;
    bool _hasRingBuffers = false;
    // The handshake: the render raises _isProcessing and then looks at
    // _isChanging; the main thread raises _isChanging and then waits for
    // _isProcessing to drop, so the two never overlap.
    std::atomic<bool> _isProcessing{false};
    std::atomic<bool> _isChanging{false};
    int _changeDepth = 0;
    KTRealTimeMailbox* _mailbox = nullptr;
};

KTObject* _KTNew_KTAudioFilePlayer();
