// KTSoundFileCache: the read cache of one sound file, the file block cache
// over the file's bytes with the sample data's place in it, so that clients
// can name frame ranges and copy samples without touching the disk. It keeps
// the block cache's fill pass, run by its 0.2 s main-loop timer while any
// client exists.
//
// Threads: as KTFileCache: the main thread fills, clients read on any thread.
#pragma once

#include "KTFoundation/Files/KTFileCache.h"

#include "KTAudio/Base/KTAudioBase.h"

#include <cstdint>

class KTSoundFile;

class KTSoundFileCache : public KTFileCache {
    KT_DECLARE_CLASS(KTSoundFileCache)
public:
    // Main thread: sized for the file, the sample data's layout taken from it.
    // Every byte up to the data's end is read from the file, even when the
    // file is shorter now: what it cannot give reads as zeros and counts as a
    // failed read (getFailedReadCount).
    void initWithSoundFile(KTSoundFile* soundFile, KTFile* file);

    // The blocks holding frames [firstFrame, lastFrame) of the sample data,
    // cut at the data's end; -1, -1 for an empty range.
    void getBlockRangeForFrames(int64_t firstFrame, int64_t lastFrame, int32_t* firstBlock, int32_t* lastBlock) const noexcept;

    // Any thread, no I/O, allocation or lock: copies frames [first, first +
    // count) of one channel as float into the ring (element k & mask holds
    // frame k); frames past the data's end are 0. False as soon as a block is
    // not cached; what was copied before stays.
    bool copySamplesOfChannelIntoRing(KTAudioRingBuffer* ring, int channel, int64_t first, int count) noexcept;

    int64_t getFrameCount() const { return _frameCount; }
    int getBytesPerFrame() const { return _bytesPerFrame; }

private:
    int64_t _dataOffset = 0;
    int64_t _frameCount = 0;
    int _bytesPerFrame = 0;
    int _channelCount = 0;
    KTAudioSampleFormat _sampleFormat = 0;
};

KTObject* _KTNew_KTSoundFileCache();
