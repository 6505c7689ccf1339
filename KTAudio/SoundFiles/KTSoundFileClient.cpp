#include "KTAudio/SoundFiles/KTSoundFileClient.h"

#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/SoundFiles/KTSoundFileCache.h"
#include "KTFoundation/Runtime/KTException.h"

#include <algorithm>
#include <cmath>

KT_IMPLEMENT_CLASS(KTSoundFileClient, KTObject)

void KTSoundFileClient::releaseObjects()
{
    if (_cache) {
        _cache->deleteCacheRequester(_requester);
        _cache->deleteCacheRequester(_cycleRequester);
    }
    _requester = nullptr;
    _cycleRequester = nullptr;
    KTReleaseAndClear(_cache);
    _soundFile = nullptr;
    KTObject::releaseObjects();
}

void KTSoundFileClient::initWithSoundFile(KTSoundFile* soundFile, KTSoundFileCache* cache)
{
    KTAssert(soundFile && cache);
    _soundFile = soundFile;
    KTAssign(_cache, cache);
    _sampleRate = soundFile->getSampleRate();
    _requester = _cache->createCacheRequester();
    _cycleRequester = _cache->createCacheRequester();
}

void KTSoundFileClient::setRequesterRange(KTFileCacheRequester* requester, int64_t first, int64_t count,
    double secondsBefore, double secondsAfter) noexcept
{
    // Margins are whole frames; a negative or absurd margin counts as none.
    auto frames = [this](double seconds) {
        const double value = seconds * _sampleRate;
        return (value > 0.0 && value < 1e15) ? int64_t(std::ceil(value)) : int64_t(0);
    };
    int32_t firstBlock = -1, lastBlock = -1;
    _cache->getBlockRangeForFrames(first - frames(secondsBefore), first + count + frames(secondsAfter), &firstBlock,
        &lastBlock);
    requester->setBlockRange(firstBlock, lastBlock);
}

void KTSoundFileClient::loadSamplesForRange(int64_t first, int64_t count, double secondsBefore, double secondsAfter)
{
    setRequesterRange(_requester, first, std::max<int64_t>(count, 0), secondsBefore, secondsAfter);
    _cache->synchronize();
}

void KTSoundFileClient::setCycleRange(int64_t first, int64_t count, double secondsBefore, double secondsAfter)
{
    if (count < 1)
        _cycleRequester->setBlockRange(-1, -1);
    else
        setRequesterRange(_cycleRequester, first, count, secondsBefore, secondsAfter);
}

bool KTSoundFileClient::fillRingBufferOfChannelForRange(KTAudioRingBuffer* ring, int channel, int64_t first, int count,
    double secondsBefore, double secondsAfter) noexcept
{
    if (!ring || count < 0 || channel < 0 || channel >= _soundFile->getChannelCount())
        return false;
    if (KTSoundFile::isSynchronousAccessEnabled()) {
        _soundFile->fillRingBufferOfChannelForRange(ring, channel, first, count);
        return true;
    }
    // The window moves first, so the blocks about to be read are covered
    // before they are looked up (the fill pass then leaves them alone).
    setRequesterRange(_requester, first, count, secondsBefore, secondsAfter);
    // Only what the ring does not hold yet is copied.
    const uint64_t source = _soundFile->getRingSource();
    const KTAudioRingFill fill = KTGetAudioRingFill(ring, source, channel, first, count);
    for (int i = 0; i < fill.spanCount; ++i)
        if (!_cache->copySamplesOfChannelIntoRing(ring, channel, fill.spanFirst[i],
                int(fill.spanEnd[i] - fill.spanFirst[i]))) {
            // Part of the span may be copied over older samples: the next fill copies all it asks for.
            ring->heldSource = 0;
            return false;
        }
    KTSetAudioRingHeldRun(ring, source, channel, fill.heldStart, fill.heldEnd);
    return true;
}

void KTSoundFileClient::releaseCache()
{
    _cache->isNotGoingToGetBytes(_requester);
    _cache->isNotGoingToGetBytes(_cycleRequester);
    // What the file could not give is read again when it is next wanted (the
    // file may be whole again by then), not served as the zeros held now.
    _cache->dropFailedBlocks();
}
