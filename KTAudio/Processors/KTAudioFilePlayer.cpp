/*
 * Plays a sound file, or a sequence of files, into the output channels, resampling by linear
 * interpolation when the rates differ. The main side prepares files, clients and ranges; the
 * render reads them through one ring per channel and moves the position on. beginChange and
 * endChange keep the two apart: during a change the render gives silence instead of waiting. For a
 * sequence, a timer opens the following file ahead of time, the render swaps it in at the end of
 * the current one, and the next timer call releases the finished file.
 */
#include "KTAudio/Processors/KTAudioFilePlayer.h"

#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFileCache.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTFoundation/Threads/KTThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

KT_IMPLEMENT_CLASS(KTAudioFilePlayer, KTAudioProcessor)

KTString* KTAudioFilePlayer::getDidPlayRangeNotificationName()
{
    return KTSTR("KTAudioFilePlayerDidPlayRangeNotification");
}

KTString* KTAudioFilePlayer::getDidChooseNextSoundOfSequenceNotificationName()
{
    return KTSTR("KTAudioFilePlayerDidChooseNextSoundOfSequenceNotification");
}

void KTAudioFilePlayer::initObject()
{
    KTAudioProcessor::initObject();
    // Interned here, before any render may post it.
    getDidPlayRangeNotificationName();
    _mailbox = new KTRealTimeMailbox(4);
}

void KTAudioFilePlayer::releaseObjects()
{
    // The timer goes first because it holds this object as a plain pointer and would otherwise
    // fire into a player being torn down.
    if (_sequenceTimer) {
        if (KTMainLoop* loop = KTMainLoop::getMainLoop())
            loop->removeTimer(_sequenceTimer);
        _sequenceTimer = 0;
    }
    KTReleaseAndClear(_soundFileSequence);
    dropNextSoundFile();
    dropFinishedSoundFile();
    // A client is deleted through the file that made it, so this has to happen before the file is
    // released.
    if (_soundFileClient)
        _soundFile->deleteSoundFileClient(_soundFileClient);
    _soundFileClient = nullptr;
    KTReleaseAndClear(_soundFile);
    freeRingBuffers();
    delete _mailbox;
    _mailbox = nullptr;
    KTAudioProcessor::releaseObjects();
}

//==============================================================================
// The handshake with the render

void KTAudioFilePlayer::beginChange()
{
    // Changes may be nested; only the outermost one raises the flag and waits for the render.
    if (_changeDepth++ > 0)
        return;
    // Each side raises its own flag and then reads the other's. Sequential consistency on all four
    // accesses ensures that at least one side sees the other; with weaker ordering both could read
    // false and run together. Once the loop ends, a new slice finds _isChanging set and does not
    // touch the file.
    _isChanging.store(true, std::memory_order_seq_cst);
    while (_isProcessing.load(std::memory_order_seq_cst))
        KTThread::yieldToOtherThread();
}

void KTAudioFilePlayer::endChange()
{
    if (--_changeDepth == 0)
        _isChanging.store(false, std::memory_order_seq_cst);
}

// The ratio is the number of file samples consumed per output frame: a 44100 Hz file on a 48000 Hz
// processor gives 0.91875, a 96000 Hz file gives 2.0.
KTAudioFilePlayer::FileState KTAudioFilePlayer::stateForFile(KTSoundFile* file) const
{
    if (!file)
        return {true, 1.0};
    const double fileRate = file->getSampleRate();
    if (fileRate == _sampleRate)
        return {true, 1.0};
    // No processor rate yet: the ratio is not finite and the render stays silent until run.
    return {false, _sampleRate > 0.0 ? fileRate / _sampleRate : HUGE_VAL};
}

//==============================================================================
// Rings

void KTAudioFilePlayer::emptyRingBuffers() noexcept
{
    // A startIndex of -1 marks a ring as holding no samples; its memory stays allocated. Needed
    // whenever the position jumps or the file changes, so that old samples are not taken for
    // current ones.
    for (int i = 0; i < _ringCount; ++i)
        _ringBuffers[i].startIndex = -1;
}

void KTAudioFilePlayer::freeRingBuffers()
{
    for (int i = 0; i < _ringCount; ++i) {
        delete[] _ringBuffers[i].samples;
        _ringBuffers[i] = {};
    }
    _ringCount = 0;
    _hasRingBuffers = false;
}

// Replaces the rings without beginChange, so no render may be running at this point.
void KTAudioFilePlayer::willRun()
{
    KTAudioProcessor::willRun();
    freeRingBuffers();
    // Room for the preload and for the longest fill one slice makes at the
    // largest accepted rate ratio, with the interpolation's look-ahead.
    const int64_t frames = std::max<int32_t>(_sampleFramesPerCycle, 1);
    const int64_t needed = std::max<int64_t>(_preloadSampleCount, int64_t(std::ceil(frames * kMaximumRateRatio)) + 4);
    // Rounded up to a power of two so that "& mask" can wrap an index: a need of 5000 gives size
    // 8192 and mask 8191, and sample 8195 lands in slot 3.
    int32_t size = 1;
    while (size < needed && size < (1 << 30))
        size <<= 1;
    _ringSize = size;
    _ringCount = std::min(getOutputChannelCount(), kMaximumChannelCount);
    for (int i = 0; i < _ringCount; ++i) {
        _ringBuffers[i].startIndex = -1;
        _ringBuffers[i].size = size;
        _ringBuffers[i].mask = size - 1;
        _ringBuffers[i].samples = new float[size_t(size)]();
    }
    _hasRingBuffers = true;
    // The processor's rate may have changed since the file was set.
    const FileState state = stateForFile(_soundFile);
    _hasSameSampleRate = state.hasSameSampleRate;
    _rateRatio = state.rateRatio;
    // A file set before the run has no client yet, because setSoundFileAndRange makes one only
    // while rings exist. Loading starts at the current position, not at the start of the file.
    if (_soundFile && !_soundFileClient) {
        _soundFileClient = _soundFile->createSoundFileClient();
        _soundFileClient->loadSamplesForRange(_currentSampleIndex, _preloadSampleCount, _cacheMargin, _cacheMargin);
        setClientCycleRange();
    }
}

// The file, range and position are kept, so willRun can resume where playback stopped. Without a
// client isPlaying answers false in the meantime.
void KTAudioFilePlayer::didStop()
{
    if (_soundFileClient)
        _soundFile->deleteSoundFileClient(_soundFileClient);
    _soundFileClient = nullptr;
    freeRingBuffers();
    KTAudioProcessor::didStop();
}

void KTAudioFilePlayer::setClientCycleRange()
{
    if (!_soundFileClient)
        return;
    if (_isCycling)
        _soundFileClient->setCycleRange(_sampleRange.location, _sampleRange.length, _cacheMargin, _cacheMargin);
    else
        _soundFileClient->setCycleRange(0, 0, 0.0, 0.0);
}

//==============================================================================
// The file

void KTAudioFilePlayer::setSoundFile(KTSoundFile* file)
{
    const int64_t count = file ? file->getSampleCount() : 0;
    // Positions are 32-bit, so the range of a longer file is cut at INT32_MAX samples.
    setSoundFileAndRange(file, KTMakeRange(0, int32_t(std::min<int64_t>(count, INT32_MAX))), 0);
}

void KTAudioFilePlayer::setSoundFileAndRange(KTSoundFile* file, KTRange range, int32_t startIndex)
{
    // Holds the file through the exchange: if it is the one already playing, releasing the old
    // reference could otherwise destroy it before it is retained again.
    KTRef<KTSoundFile> keep = KTRef<KTSoundFile>::retain(file);
    beginChange();
    KTSoundFile* old = _soundFile;
    _soundFile = nullptr;
    // The client belongs to the old file, so it is deleted through that file and before its
    // release.
    if (_soundFileClient)
        old->deleteSoundFileClient(_soundFileClient);
    _soundFileClient = nullptr;
    if (old)
        old->release();
    emptyRingBuffers();
    _currentSampleIndex = startIndex;
    _sampleRange = range;
    // _playPosition carries the fractional position for resampling and _currentSampleIndex its
    // whole part; wherever one is set, the other must follow.
    _playPosition = startIndex;
    const FileState state = stateForFile(file);
    _hasSameSampleRate = state.hasSameSampleRate;
    _rateRatio = state.rateRatio;
    if (file) {
        file->retain();
        if (_hasRingBuffers) {
            _soundFileClient = file->createSoundFileClient();
            _soundFileClient->loadSamplesForRange(startIndex, _preloadSampleCount, _cacheMargin, _cacheMargin);
        }
        // Published last: the render sees a file only with everything it needs.
        _soundFile = file;
        setClientCycleRange();
    }
    endChange();
}

bool KTAudioFilePlayer::isPlaying()
{
    // The sum is made in 64 bits because location plus length can exceed the 32-bit range.
    return _soundFileClient && _currentSampleIndex >= _sampleRange.location &&
        int64_t(_currentSampleIndex) < int64_t(_sampleRange.location) + _sampleRange.length;
}

void KTAudioFilePlayer::setCurrentSampleIndex(int32_t index)
{
    beginChange();
    _currentSampleIndex = index;
    _playPosition = index;
    emptyRingBuffers();
    endChange();
}

void KTAudioFilePlayer::setSampleRange(KTRange range)
{
    beginChange();
    _sampleRange = range;
    // While not cycling the client has no cycle range to update; setIsCycling passes on the
    // current range when cycling starts.
    if (_isCycling)
        setClientCycleRange();
    endChange();
}

void KTAudioFilePlayer::setIsCycling(bool cycling)
{
    beginChange();
    _isCycling = cycling;
    setClientCycleRange();
    endChange();
}

void KTAudioFilePlayer::setPreloadSampleCount(int32_t count)
{
    // Takes effect at the next load; the rings keep their size until the next willRun.
    _preloadSampleCount = std::clamp<int32_t>(count, 1024, 1 << 24);
}

//==============================================================================
// The render (audio thread)

void KTAudioFilePlayer::processSamples(float**, float** output, int32_t frames)
{
    // The render's half of the handshake: raised before _isChanging is read and lowered after the
    // last use of the file and rings.
    _isProcessing.store(true, std::memory_order_seq_cst);
    const int outputs = getOutputChannelCount();
    // Everything starts as silence, so each early return and each failed fill further down leaves
    // clean zeros instead of old buffer contents.
    for (int c = 0; c < outputs; ++c)
        std::memset(output[c], 0, sizeof(float) * size_t(std::max(frames, 0)));
    if (!_isChanging.load(std::memory_order_seq_cst) && _soundFile && _hasRingBuffers && frames > 0)
        render(output, frames);
    _isProcessing.store(false, std::memory_order_seq_cst);
}

// Decides at the end of the range or file how the slice goes on: back to the start of the cycle,
// over to the prepared next file, or stop. True means that there is a new position to render from.
bool KTAudioFilePlayer::continueAfterEnd() noexcept
{
    const int64_t count = _soundFile->getSampleCount();
    const int64_t rangeStart = _sampleRange.location;
    const int64_t rangeEnd = rangeStart + _sampleRange.length;
    // A cycle needs at least one sample to play, or the slice would never end.
    if (_isCycling && rangeStart >= 0 && rangeStart < std::min(count, rangeEnd)) {
        _currentSampleIndex = int32_t(rangeStart);
        _playPosition = double(rangeStart);
        emptyRingBuffers();
        return true;
    }
    // The hand-over moves pointers and their ownership without retaining, releasing or opening
    // anything on the audio thread. The finished slot must be empty, or the file still waiting
    // there for release would be lost.
    if (!_isCycling && _nextSoundFile && _nextSoundFileClient && !_finishedSoundFile) {
        _finishedSoundFile = _soundFile;
        _finishedSoundFileClient = _soundFileClient;
        _soundFile = _nextSoundFile;
        _soundFileClient = _nextSoundFileClient;
        _nextSoundFile = nullptr;
        _nextSoundFileClient = nullptr;
        _sampleRange = KTMakeRange(0, int32_t(std::min<int64_t>(_soundFile->getSampleCount(), INT32_MAX)));
        _currentSampleIndex = 0;
        _playPosition = 0.0;
        const FileState state = stateForFile(_soundFile);
        _hasSameSampleRate = state.hasSameSampleRate;
        _rateRatio = state.rateRatio;
        emptyRingBuffers();
        return true;
    }
    // Parked at the end, so that isPlaying answers false from here on.
    const int64_t end = std::clamp<int64_t>(std::min(count, rangeEnd), 0, INT32_MAX);
    // With 1000 samples in the file and a range ending at 800, a position of 790 moves to 800. A
    // position already past the end stays where it is.
    if (_currentSampleIndex < end) {
        _currentSampleIndex = int32_t(end);
        _playPosition = double(end);
    }
    // Every slice that meets the parked end says so again; the main loop's
    // delivery folds the posts between two drains into one.
    _mailbox->post(getDidPlayRangeNotificationName(), this);
    return false;
}

// Fills the slice piece by piece. With a cycle over 0 to 1000, position 900 and a slice of 256
// frames, the first pass plays 100 frames and reaches the end, continueAfterEnd goes back to 0,
// and the second pass plays the other 156.
void KTAudioFilePlayer::render(float** output, int32_t n) noexcept
{
    const float gain = _gain;
    int32_t c = 0;
    int idleEnds = 0;
    while (c < n) {
        // Read again on each pass, because continueAfterEnd may have exchanged the file, its range
        // and its ratio.
        KTSoundFile* file = _soundFile;
        const int fileChannels = file->getChannelCount();
        const int64_t count = file->getSampleCount();
        const int64_t rangeEnd = int64_t(_sampleRange.location) + _sampleRange.length;
        const int64_t p = _currentSampleIndex;
        const double ratio = _rateRatio;
        // An infinite ratio from stateForFile fails this test and leaves silence. The channel test
        // also protects the modulo by fileChannels further down.
        if (fileChannels < 1 || (!_hasSameSampleRate && !(ratio > 0.0 && ratio <= kMaximumRateRatio)))
            return;
        bool atEnd = false;
        int32_t rendered = 0;
        if (p < 0) {
            // Before the file: nothing sensible to play; treat as the end.
            atEnd = true;
        } else if (_hasSameSampleRate) {
            int64_t m = std::min<int64_t>(n - c, _ringSize);
            // Landing exactly on the end counts as reaching it, so a cycle or the next file
            // continues within the same slice, without a gap. A position past the end makes m
            // negative and nothing is played.
            if (p + m >= count) {
                m = count - p;
                atEnd = true;
            }
            if (p + m >= rangeEnd) {
                m = rangeEnd - p;
                atEnd = true;
            }
            if (m > 0) {
                // File channels repeat over the outputs: a mono file feeds all rings, a stereo
                // file feeds four as 0, 1, 0, 1. Outputs beyond the ring count stay silent.
                for (int i = 0; i < _ringCount; ++i) {
                    KTAudioRingBuffer& ring = _ringBuffers[i];
                    // A block the cache does not hold yet plays as silence, never as stale samples.
                    if (!_soundFileClient->fillRingBufferOfChannelForRange(&ring, i % fileChannels, p, int(m),
                            _cacheMargin, _cacheMargin))
                        continue;
                    float* out = output[i] + c;
                    for (int64_t j = 0; j < m; ++j)
                        out[j] = ring.samples[(p + j) & ring.mask] * gain;
                }
                // The position advances even if a fill failed, so playback keeps its time and a
                // late block costs a gap, not a delay.
                rendered = int32_t(m);
                _currentSampleIndex = int32_t(p + m);
                _playPosition = double(p + m);
            }
        } else {
            // Each fill must fit the ring with the interpolation's look-ahead.
            const int32_t limit = int32_t(std::max(1.0, std::floor((_ringSize - 4) / ratio)));
            int32_t outFrames = std::min(n - c, limit);
            int64_t m = int64_t(outFrames * ratio);
            if (p + m >= count) {
                m = count - p;
                // Rounded down so that reading stops at the end: 5 samples left at a ratio of 2.0
                // give 2 frames.
                outFrames = int32_t(double(m) / ratio);
                atEnd = true;
            }
            if (p + m >= rangeEnd) {
                m = std::max<int64_t>(rangeEnd - p, 0);
                outFrames = int32_t(double(m) / ratio);
                atEnd = true;
            }
            if (outFrames >= 1) {
                double x = _playPosition;
                for (int i = 0; i < _ringCount; ++i) {
                    KTAudioRingBuffer& ring = _ringBuffers[i];
                    if (!_soundFileClient->fillRingBufferOfChannelForRange(&ring, i % fileChannels, p, int(m + 3),
                            _cacheMargin, _cacheMargin))
                        continue;
                    const float* s = ring.samples;
                    const int32_t mask = ring.mask;
                    float* out = output[i] + c;
                    // Each channel starts again from the shared position, so all channels read the
                    // same places. At position 10.25, with sample 10 at 0.4 and sample 11 at 0.8,
                    // the result is 0.5 before gain.
                    double xi = _playPosition;
                    for (int32_t j = 0; j < outFrames; ++j) {
                        const int64_t k = int64_t(xi);
                        const float fraction = float(xi - double(k));
                        const float a = s[k & mask];
                        const float b = s[(k + 1) & mask];
                        out[j] = (a + fraction * (b - a)) * gain;
                        xi += ratio;
                    }
                }
                // Advanced once for all channels and outside their loop, so a failed fill in one
                // of them does not shift the others.
                x += outFrames * ratio;
                _playPosition = x;
                _currentSampleIndex = int32_t(std::min<double>(x, INT32_MAX));
                rendered = outFrames;
            }
        }
        c += rendered;
        if (!atEnd) {
            if (rendered == 0)
                return;
            continue;
        }
        // An end reached twice without a sample in between would loop for ever.
        idleEnds = rendered > 0 ? 0 : idleEnds + 1;
        // One idle end is allowed, since a slice may begin on a parked end while the next file has
        // become ready. If that file yields nothing either, the second idle end stops the loop.
        if (idleEnds > 1 || !continueAfterEnd())
            return;
    }
}

//==============================================================================
// Sequences

void KTAudioFilePlayer::setSoundFileSequence(KTList* paths)
{
    // The timer runs as long as there is a list; replacing one list with another keeps the same
    // timer.
    KTAssign(_soundFileSequence, paths);
    KTMainLoop* loop = KTMainLoop::getMainLoop();
    if (paths && !_sequenceTimer && loop)
        _sequenceTimer = loop->addTimer(kSequenceInterval, true, &KTAudioFilePlayer::_sequenceTimerDidFire, this);
    else if (!paths && _sequenceTimer) {
        if (loop)
            loop->removeTimer(_sequenceTimer);
        _sequenceTimer = 0;
    }
}

void KTAudioFilePlayer::_sequenceTimerDidFire(void* player)
{
    static_cast<KTAudioFilePlayer*>(player)->updateSoundFileSequence();
}

// Callers must keep the render out, by beginChange or because it no longer runs, since
// continueAfterEnd takes over these same two pointers.
void KTAudioFilePlayer::dropNextSoundFile()
{
    if (_nextSoundFileClient)
        _nextSoundFile->deleteSoundFileClient(_nextSoundFileClient);
    _nextSoundFileClient = nullptr;
    KTReleaseAndClear(_nextSoundFile);
}

void KTAudioFilePlayer::dropFinishedSoundFile()
{
    if (_finishedSoundFileClient)
        _finishedSoundFile->deleteSoundFileClient(_finishedSoundFileClient);
    _finishedSoundFileClient = nullptr;
    KTReleaseAndClear(_finishedSoundFile);
}

// Runs on each timer call. For files A, B and C: while A plays, B is opened and preloaded; the
// render moves to B at the end of A; the next call releases A, posts the notification and opens C.
void KTAudioFilePlayer::updateSoundFileSequence()
{
    // Observers of the notification may release the player, so it holds itself until the method
    // ends.
    KTRef<KTAudioFilePlayer> keep = KTRef<KTAudioFilePlayer>::retain(this);
    bool finished = false;
    KTFilePath* following = nullptr;
    beginChange();
    // Emptying this slot also allows the render to make its next hand-over.
    if (_finishedSoundFile) {
        dropFinishedSoundFile();
        finished = true;
    }
    const int index = (_soundFileSequence && _soundFile && _soundFile->getFilePath())
        ? _soundFileSequence->getIndexOfObject(_soundFile->getFilePath())
        : -1;
    if (index >= 0 && index + 1 < _soundFileSequence->getCount())
        following = static_cast<KTFilePath*>(_soundFileSequence->getObjectAtIndex(index + 1));
    // Compares paths, so a file that is already waiting is not opened again on each timer call. If
    // the list changed and another file should follow, the waiting one is dropped.
    const bool prepared = following && _nextSoundFile && _nextSoundFile->getFilePath() &&
        _nextSoundFile->getFilePath()->isEqualTo(following);
    if (!prepared)
        dropNextSoundFile();
    endChange();
    // Posted after endChange, so that observers' work does not keep the render silent.
    if (finished)
        KTNotificationCenter::getDefaultCenter()->postNotification(getDidChooseNextSoundOfSequenceNotificationName(), this,
            nullptr, KTPostNow);
    if (!following || prepared)
        return;

    // Opened and preloaded while the render goes on; only the hand-over waits.
    KTRef<KTFilePath> path = KTRef<KTFilePath>::retain(following);
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(path.get()));
    if (!file) {
        KTLog("KTAudioFilePlayer cannot load soundfile of sequence");
        return;
    }
    KTSoundFileClient* client = file->createSoundFileClient();
    // Loaded from sample 0 because the hand-over starts the next file there, whatever range the
    // current one has.
    client->loadSamplesForRange(0, _preloadSampleCount, _cacheMargin, _cacheMargin);
    beginChange();
    // Empties the slot once more, so that a file placed there since the first change is not
    // leaked. detach then passes the local reference to the member.
    dropNextSoundFile();
    _nextSoundFile = file.detach();
    _nextSoundFileClient = client;
    endChange();
}

//==============================================================================
// What is loaded

KTRange KTAudioFilePlayer::getBufferedSampleRange() const
{
    // Location -1 with length 0 means that there are no rings. The first ring stands for all of
    // them, and an allocated but empty one answers -1 with its full size.
    if (_ringCount < 1)
        return KTMakeRange(-1, 0);
    return KTMakeRange(_ringBuffers[0].startIndex, _ringBuffers[0].size);
}

// Converts the cached blocks of the file from byte offsets to sample ranges. A missing, closed or
// still recording file gives an empty storage.
KTStorage* KTAudioFilePlayer::getBufferedFileBlockSampleRanges()
{
    KTStorage* ranges = KTNewObject<KTStorage>();
    ranges->setStoresElementsByReference(false);
    ranges->setElementSize(int(sizeof(KTRange)));
    ranges->autorelease();
    if (!_soundFile || !_soundFile->isOpen() || _soundFile->isWriting())
        return ranges;
    // Frames from the file's own frame size and data offset, so that 24-bit
    // and float files answer their real positions too.
    const int bytesPerFrame = std::max(_soundFile->getBytesPerFrame(), 1);
    const int64_t dataOffset = _soundFile->getDataOffset();
    KTFileCache* cache = _soundFile->getFileCache();
    if (!cache)
        return ranges;
    KTStorage* offsets = cache->getValidBufferIndices();
    const int64_t blockSize = cache->getBufferSize();
    for (int i = 0; i < offsets->getCount(); ++i) {
        const int64_t offset = *static_cast<int64_t*>(offsets->getElementAtIndex(i));
        // The header is subtracted before dividing. With data at byte 44, 4 bytes per frame and
        // blocks of 32768 bytes, the block at 0 covers samples 0 to 8181 and the block at 32768
        // goes on from 8181 to 16373. A block that lies wholly in the header gets length 0.
        const int64_t first = std::max<int64_t>(offset - dataOffset, 0) / bytesPerFrame;
        const int64_t last = std::max<int64_t>(offset + blockSize - dataOffset, 0) / bytesPerFrame;
        KTRange range = KTMakeRange(int32_t(std::min<int64_t>(first, INT32_MAX)),
            int32_t(std::min<int64_t>(last - first, INT32_MAX)));
        ranges->addElement(&range);
    }
    return ranges;
}
