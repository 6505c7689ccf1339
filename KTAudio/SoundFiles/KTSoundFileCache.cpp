#include "KTAudio/SoundFiles/KTSoundFileCache.h"

#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Runtime/KTException.h"

#include <algorithm>
#include <climits>

KT_IMPLEMENT_CLASS(KTSoundFileCache, KTFileCache)

void KTSoundFileCache::initWithSoundFile(KTSoundFile* soundFile, KTFile* file)
{
    KTAssert(soundFile && file);
    _dataOffset = soundFile->getDataOffset();
    _bytesPerFrame = soundFile->getBytesPerFrame();
    _channelCount = soundFile->getChannelCount();
    _sampleFormat = soundFile->getSampleFormat();
    // The block map is sized for the bytes up to the data's end; frames the
    // block cache's 32-bit positions cannot reach are not offered.
    const int64_t end = _dataOffset + soundFile->getDataLength();
    const int64_t reachable = std::min<int64_t>(end, INT_MAX - 2 * 16384);
    _frameCount = _bytesPerFrame > 0 ? std::max<int64_t>(0, std::min<int64_t>(soundFile->getSampleCount(),
                                                                  (reachable - _dataOffset) / _bytesPerFrame))
                                     : 0;
    initWithMaximumDataLengthAndRequesterCount(int(std::max<int64_t>(reachable, 1)), 0);
    setFile(file);
    // The header promised the bytes up to the data's end: a file cut shorter
    // since it opened does not hide them, they are failed reads (zeros).
    _fileLength = std::max(_fileLength, reachable);
}

void KTSoundFileCache::getBlockRangeForFrames(int64_t firstFrame, int64_t lastFrame, int32_t* firstBlock,
    int32_t* lastBlock) const noexcept
{
    firstFrame = std::max<int64_t>(firstFrame, 0);
    lastFrame = std::min(lastFrame, _frameCount);
    if (firstFrame >= lastFrame || _bytesPerFrame <= 0) {
        *firstBlock = -1;
        *lastBlock = -1;
        return;
    }
    const int64_t firstByte = _dataOffset + firstFrame * _bytesPerFrame;
    const int64_t lastByte = _dataOffset + lastFrame * _bytesPerFrame - 1;
    *firstBlock = int32_t(firstByte / _bufferSize);
    *lastBlock = int32_t(lastByte / _bufferSize);
}

bool KTSoundFileCache::copySamplesOfChannelIntoRing(KTAudioRingBuffer* ring, int channel, int64_t first, int count) noexcept
{
    if (!ring || channel < 0 || channel >= _channelCount || count < 0)
        return false;
    // Whole frames pass through this buffer; a frame is at most 1 KiB (256
    // channels of 4 bytes), so every pass moves at least 16 frames.
    alignas(8) unsigned char bytes[16384];
    const int framesPerPass = int(sizeof(bytes)) / std::max(1, _bytesPerFrame);
    int64_t frame = first;
    const int64_t end = first + count;
    while (frame < end) {
        const int position = int(frame & ring->mask);
        int n = int(std::min<int64_t>(end - frame, ring->size - position));
        if (frame < 0 || frame >= _frameCount) {
            // Outside the data: silence, up to where the data starts.
            if (frame < 0)
                n = int(std::min<int64_t>(n, -frame));
            std::fill(ring->samples + position, ring->samples + position + n, 0.0f);
            frame += n;
            continue;
        }
        n = int(std::min<int64_t>({int64_t(n), _frameCount - frame, int64_t(framesPerPass)}));
        const int64_t position64 = _dataOffset + frame * _bytesPerFrame;
        if (!getBytes(bytes, int(position64), n * _bytesPerFrame))
            return false;
        KTAudioDecodeRecordedSamples(bytes, _sampleFormat, _channelCount, channel, ring->samples, position, n);
        frame += n;
    }
    return true;
}
