// KTAudioFileRecorder: a pass-through processor that records what flows
// through it into a sound file. The audio thread never touches the file: it
// copies each slice into one half of a double buffer, and a 0.1 s main-loop
// timer appends a full half to the file while the other half fills.
//
//     KTRef<KTAudioFileRecorder> recorder = KTRef<KTAudioFileRecorder>::adopt(KTNewObject<KTAudioFileRecorder>());
//     recorder->setSoundFile(file);        // opened for writing; sizes the halves
//     recorder->startRecording();          // main thread
//     ... slices pass through processSamples on the audio thread ...
//     recorder->stopRecording();           // writes what is left and closes the file
//
// A slice that finds both halves full (the timer held up for longer than one
// half) is dropped and logged as "Buffer unnderrun" by the next save step.
// stopRecording called on the audio thread only ends the recording there; the
// writing and closing follow on the main thread's next save step.
//
// Threads: processSamples on the audio thread (no allocation, lock, log or
// I/O); everything else on the main thread, stopRecording also on the audio thread.
#pragma once

#include "KTAudio/Processors/KTAudioProcessor.h"

#include <atomic>
#include <cstdint>
#include <vector>

class KTSoundFile;

class KTAudioFileRecorder : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTAudioFileRecorder)
public:
    static constexpr int32_t kDefaultRecordingBufferSize = 90112;
    static constexpr double kSaveInterval = 0.1;

    void releaseObjects() override;
    void willRun() override;
    void didStop() override;
    bool canProcessOnInputBuffers() override;
    void processSamples(float** input, float** output, int32_t frames) override;

    // Main thread. Stops a running recording first, frees the halves, keeps
    // the file and sizes one buffer per file channel and half for it.
    void setSoundFile(KTSoundFile* file);
    KTSoundFile* getSoundFile() const { return _soundFile; }
    // Samples per channel and half, used by the next setSoundFile.
    void setRecordingBufferSize(int32_t frames);
    int32_t getRecordingBufferSize() const { return _recordingBufferSize; }
    static int32_t getDefaultRecordingBufferSize() { return kDefaultRecordingBufferSize; }
    void setDoesAutostartRecording(bool flag) { _autostartsRecording = flag; }
    bool doesAutostartRecording() const { return _autostartsRecording; }

    // Main thread; without a file nothing happens.
    void startRecording();
    // Main thread: writes everything recorded, in order, and closes the file.
    // Audio thread: ends the recording and leaves the rest to the main thread.
    void stopRecording();
    bool isRecording() const { return _isRecording.load(std::memory_order_acquire); }
    // Frames of each channel written to the file by this recording.
    int64_t getRecordedSampleCount() const { return _recordedSampleCount; }
    // Slices dropped because both halves were full, over the recorder's life.
    int64_t getSkippedSliceCount() const { return _skippedSliceTotal.load(std::memory_order_relaxed); }

    // The timer's work: appends a waiting half, logs dropped slices and
    // finishes a stop asked for on the audio thread.
    void saveRecordedSamples();

private:
    void freeHalves();
    // False when the file refused the samples.
    bool writeWaitingHalf();
    void logSkippedSlices();
    void finishRecording();
    void removeTimer();
    static void _saveTimerDidFire(void* recorder);

    KTSoundFile* _soundFile = nullptr;
    bool _autostartsRecording = false;
    int32_t _recordingBufferSize = kDefaultRecordingBufferSize;
    // _halves[h][c]: _recordingBufferSize floats.
    std::vector<float*> _halves[2];
    int32_t _channelCount = 0;
    int32_t _activeHalf = 0;
    int32_t _activeFill = 0;
    // The hand-over: the audio thread sets it only while it is -1, the main
    // thread clears it only after writing that half.
    std::atomic<int32_t> _waitingHalf{-1};
    std::atomic<int32_t> _waitingFill{0};
    std::atomic<bool> _isRecording{false};
    // The render raises it and then looks at _isRecording; a main-thread stop
    // lowers _isRecording and then waits for it to drop.
    std::atomic<bool> _isProcessing{false};
    std::atomic<bool> _stopRequested{false};
    std::atomic<int32_t> _skippedSlices{0};
    std::atomic<int64_t> _skippedSliceTotal{0};
    int64_t _recordedSampleCount = 0;
    uint64_t _saveTimer = 0;
};

KTObject* _KTNew_KTAudioFileRecorder();
