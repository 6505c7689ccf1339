// KTSoundFileClient: one real-time reader of a sound file through the file's
// read cache. It names the frames it will read, with margins in seconds
// before and after, so that the cache loads them ahead, and copies samples
// out of the cache without touching the disk.
//
//     KTSoundFileClient* client = soundFile->createSoundFileClient();
//     client->loadSamplesForRange(0, 44100, 2.0, 2.0);                 // main thread
//     client->fillRingBufferOfChannelForRange(ring, 0, 0, 512, 2.0, 2.0);  // audio thread
//     soundFile->deleteSoundFileClient(client);
//
// Threads: loadSamplesForRange, setCycleRange and releaseCache on the main
// thread; fillRingBufferOfChannelForRange on the reading thread.
#pragma once

#include "KTAudio/Base/KTAudioBase.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTSoundFile;
class KTSoundFileCache;
struct KTFileCacheRequester;

class KTSoundFileClient : public KTObject {
    KT_DECLARE_CLASS(KTSoundFileClient)
public:
    void releaseObjects() override;

    // The sound file outlives its clients (it deletes them).
    void initWithSoundFile(KTSoundFile* soundFile, KTSoundFileCache* cache);
    KTSoundFile* getSoundFile() const { return _soundFile; }

    // Main thread: the range and its margins are loaded now, on this thread.
    void loadSamplesForRange(int64_t first, int64_t count, double secondsBefore, double secondsAfter);
    // Main thread: keeps a looped range cached too; a count below 1 clears it.
    void setCycleRange(int64_t first, int64_t count, double secondsBefore, double secondsAfter);
    // Reading thread, no I/O, allocation or lock (unless synchronous access is
    // on, when it reads the file and always succeeds). Moves the cached window
    // over the range, then copies what the ring does not hold of it yet; false
    // when the cache does not hold that yet.
    bool fillRingBufferOfChannelForRange(KTAudioRingBuffer* ring, int channel, int64_t first, int count,
        double secondsBefore, double secondsAfter) noexcept;
    // The client needs no samples any more; blocks the file could not give
    // that no client wants now are dropped from the cache.
    void releaseCache();

private:
    void setRequesterRange(KTFileCacheRequester* requester, int64_t first, int64_t count, double secondsBefore,
        double secondsAfter) noexcept;

    KTSoundFile* _soundFile = nullptr;
    KTSoundFileCache* _cache = nullptr;
    KTFileCacheRequester* _requester = nullptr;
    KTFileCacheRequester* _cycleRequester = nullptr;
    double _sampleRate = 0.0;
};

KTObject* _KTNew_KTSoundFileClient();
