/*
 * Moves audio from the render to a sound file through two halves of memory. processSamples fills
 * the active half and, once a slice no longer fits, publishes that half in _waitingHalf and turns
 * to the other; on the main thread saveRecordedSamples appends the published half and sets
 * _waitingHalf back to -1. finishRecording shuts the render out before it writes the remainder and
 * closes the file. setSoundFile has to come before startRecording, because it allocates the
 * halves.
 */
#include "KTAudio/Processors/KTAudioFileRecorder.h"

#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTThread.h"

#include <algorithm>
#include <cstring>

KT_IMPLEMENT_CLASS(KTAudioFileRecorder, KTAudioProcessor)

void KTAudioFileRecorder::releaseObjects()
{
    // A recording still running keeps what reached the halves.
    if (_isRecording.load() || _stopRequested.load())
        finishRecording();
    // The timer holds a bare pointer to this recorder, so it has to be gone before the object is.
    removeTimer();
    freeHalves();
    KTReleaseAndClear(_soundFile);
    KTAudioProcessor::releaseObjects();
}

void KTAudioFileRecorder::freeHalves()
{
    for (auto& half : _halves) {
        for (float* buffer : half)
            delete[] buffer;
        half.clear();
    }
    _channelCount = 0;
}

void KTAudioFileRecorder::setSoundFile(KTSoundFile* file)
{
    KTRef<KTSoundFile> keep = KTRef<KTSoundFile>::retain(file);
    // Finished while _soundFile and the halves still belong together, so the old samples go to the
    // old file.
    if (_isRecording.load() || _stopRequested.load())
        finishRecording();
    freeHalves();
    KTAssign(_soundFile, file);
    // With no file _channelCount stays 0 from freeHalves, and startRecording refuses.
    if (!file)
        return;
    _channelCount = std::max(file->getChannelCount(), 0);
    for (auto& half : _halves)
        for (int c = 0; c < _channelCount; ++c)
            half.push_back(new float[size_t(_recordingBufferSize)]());
}

void KTAudioFileRecorder::setRecordingBufferSize(int32_t frames)
{
    _recordingBufferSize = std::max<int32_t>(frames, 1);
}

bool KTAudioFileRecorder::canProcessOnInputBuffers()
{
    return true;
}

void KTAudioFileRecorder::willRun()
{
    KTAudioProcessor::willRun();
    if (_autostartsRecording)
        startRecording();
}

void KTAudioFileRecorder::didStop()
{
    // Without autostart, a recording started by hand is not ended here.
    if (_autostartsRecording)
        stopRecording();
    KTAudioProcessor::didStop();
}

//==============================================================================
// Starting and stopping

void KTAudioFileRecorder::startRecording()
{
    if (_isRecording.load() || !_soundFile || _channelCount < 1)
        return;
    // A stop handed over from the audio thread is finished before a new start.
    if (_stopRequested.load())
        finishRecording();
    KTLog("Start recording.");
    _activeHalf = 0;
    _activeFill = 0;
    _waitingFill.store(0);
    _waitingHalf.store(-1);
    _skippedSlices.store(0);
    _recordedSampleCount = 0;
    if (!_saveTimer)
        if (KTMainLoop* loop = KTMainLoop::getMainLoop())
            _saveTimer = loop->addTimer(kSaveInterval, true, &KTAudioFileRecorder::_saveTimerDidFire, this);
    // Raised last: a slice that sees it also sees the fill, half and counters reset above.
    _isRecording.store(true, std::memory_order_seq_cst);
}

void KTAudioFileRecorder::stopRecording()
{
    if (!_isRecording.load(std::memory_order_seq_cst))
        return;
    if (KTIsInRealTimeScope()) {
        // The audio thread only ends the recording; the save step writes and closes.
        _isRecording.store(false, std::memory_order_seq_cst);
        // Release pairs with the acquire in saveRecordedSamples. The timer is still running, since
        // only finishRecording and releaseObjects remove it, so its next firing completes the
        // stop.
        _stopRequested.store(true, std::memory_order_release);
        return;
    }
    finishRecording();
}

void KTAudioFileRecorder::finishRecording()
{
    _isRecording.store(false, std::memory_order_seq_cst);
    _stopRequested.store(false);
    // A slice still copying finishes before its half is written.
    while (_isProcessing.load(std::memory_order_seq_cst))
        KTThread::yieldToOtherThread();
    KTLog("Stop recording.");
    removeTimer();
    logSkippedSlices();
    // The waiting half is older than the active one and goes first to keep the samples in order.
    // The partly filled active half then takes the same route; after a failed write it is not
    // attempted.
    if (writeWaitingHalf() && _activeFill > 0) {
        _waitingFill.store(_activeFill);
        _waitingHalf.store(_activeHalf);
        _activeFill = 0;
        writeWaitingHalf();
    }
    _waitingHalf.store(-1);
    if (_soundFile && _soundFile->isOpen()) {
        KTSoundFile* file = _soundFile;
        if (KTCatchException([file] { file->close(); }))
            KTLog("Error while recording to file.");
    }
}

void KTAudioFileRecorder::removeTimer()
{
    if (!_saveTimer)
        return;
    if (KTMainLoop* loop = KTMainLoop::getMainLoop())
        loop->removeTimer(_saveTimer);
    _saveTimer = 0;
}

//==============================================================================
// Saving (main thread)

void KTAudioFileRecorder::_saveTimerDidFire(void* recorder)
{
    static_cast<KTAudioFileRecorder*>(recorder)->saveRecordedSamples();
}

void KTAudioFileRecorder::logSkippedSlices()
{
    // The exchange takes the count and zeroes it in one step, so a slice dropped meanwhile is
    // logged by the next call.
    for (int32_t n = _skippedSlices.exchange(0); n > 0; --n)
        KTLog("Buffer unnderrun");
}

bool KTAudioFileRecorder::writeWaitingHalf()
{
    const int32_t half = _waitingHalf.load(std::memory_order_acquire);
    if (half < 0)
        return true;
    const int32_t fill = _waitingFill.load(std::memory_order_acquire);
    bool failed = false;
    if (fill > 0 && _soundFile) {
        KTSoundFile* file = _soundFile;
        float** buffers = _halves[half].data();
        // A file closed under the recorder is a write error like any other.
        failed = !file->isOpen() || !file->isWriting() ||
            KTCatchException([file, buffers, fill] { file->appendSamples(buffers, fill); }) != nullptr;
        if (!failed)
            _recordedSampleCount += fill;
    }
    // Cleared even after a failure and before finishRecording below, whose own call to this method
    // would otherwise try the same half again. That nested call cannot recurse further, as both
    // flags are down by then.
    _waitingHalf.store(-1, std::memory_order_release);
    if (failed) {
        KTLog("Error while recording to file.");
        // What was written so far stays; the file is closed with it.
        if (_isRecording.load() || _stopRequested.load())
            finishRecording();
    }
    return !failed;
}

void KTAudioFileRecorder::saveRecordedSamples()
{
    // Keeps the recorder alive to the end of the step, even if its last other reference is
    // released during it.
    KTRef<KTAudioFileRecorder> keep = KTRef<KTAudioFileRecorder>::retain(this);
    logSkippedSlices();
    if (_stopRequested.load(std::memory_order_acquire)) {
        finishRecording();
        return;
    }
    writeWaitingHalf();
}

//==============================================================================
// The copy (audio thread)

void KTAudioFileRecorder::processSamples(float** input, float** output, int32_t frames)
{
    if (input != output)
        KTAudioProcessor::processSamples(input, output, frames);
    _isProcessing.store(true, std::memory_order_seq_cst);
    if (_isRecording.load(std::memory_order_seq_cst) && frames > 0) {
        const int channels = std::min(getInputChannelCount(), _channelCount);
        bool record = frames <= _recordingBufferSize;
        // Slices are never split across halves, so a half may be handed over short. With 90112
        // frames and slices of 1000, 90 slices fill 90000; the 91st would reach 91000, so the half
        // goes out with a fill of 90000 and the slice starts the other one.
        if (record && _activeFill + frames > _recordingBufferSize) {
            if (_waitingHalf.load(std::memory_order_acquire) != -1) {
                record = false;
            } else {
                _waitingFill.store(_activeFill, std::memory_order_relaxed);
                // Stored after the fill, with release: a main thread that reads this index also
                // sees the matching fill and samples.
                _waitingHalf.store(_activeHalf, std::memory_order_release);
                _activeHalf = 1 - _activeHalf;
                _activeFill = 0;
            }
        }
        if (record) {
            for (int c = 0; c < channels; ++c)
                std::memcpy(_halves[_activeHalf][size_t(c)] + _activeFill, input[c], sizeof(float) * size_t(frames));
            _activeFill += frames;
        } else {
            // Slices longer than _recordingBufferSize are counted here too. This counter is
            // emptied by logging; the total below is not.
            _skippedSlices.fetch_add(1, std::memory_order_relaxed);
            _skippedSliceTotal.fetch_add(1, std::memory_order_relaxed);
        }
    }
    _isProcessing.store(false, std::memory_order_seq_cst);
}
