// KTFileCache: fixed-size blocks of one file kept in memory so that real-time
// readers (the audio thread) copy file bytes without touching the disk.
//
//     KTFileCache* cache = KTNewObject<KTFileCache>();
//     cache->initWithMaximumDataLengthAndRequesterCount(fileLength, 4);
//     cache->setFile(file);
//     KTFileCacheRequester* r = cache->createCacheRequester();
//     r->setBlockRange(0, 3);         // reader: the blocks it is going to read
//     cache->synchronize();           // main thread: loads them
//     cache->getBytes(buffer, 0, n);  // reader: copies, never reads the disk
//
// Hand-over between the filling thread and the readers takes no lock. A reader
// publishes its block range before it looks a block up, and the fill pass
// takes an entry away from a block only after it has withdrawn the block and
// seen that no requester still covers it; so a block a reader copies from is
// never freed or refilled underneath it, as long as the reader keeps its
// requester's range over the blocks it reads.
//
// A block the file cannot give (a file cut short or damaged since, a failing
// disk) is held as zeros, and every read that copies from it counts as a
// failed read; once no requester covers it any more, the next fill drops it,
// so that a later request reads the file again.
//
// Threads: any thread reads; one filling thread per cache writes.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <atomic>
#include <cstdint>

class KTFile;
class KTStorage;

// One reader's wish: the blocks (inclusive, -1 for none) it is going to read.
// Written by its owner, read by the fill pass on another thread.
struct KTFileCacheRequester {
    std::atomic<bool> used{false};
    std::atomic<int32_t> firstBlock{-1};
    std::atomic<int32_t> lastBlock{-1};

    void setBlockRange(int32_t first, int32_t last) noexcept
    {
        firstBlock.store(first, std::memory_order_seq_cst);
        lastBlock.store(last, std::memory_order_seq_cst);
    }
    bool coversBlock(int32_t block) const noexcept
    {
        if (!used.load(std::memory_order_seq_cst))
            return false;
        int32_t first = firstBlock.load(std::memory_order_seq_cst);
        int32_t last = lastBlock.load(std::memory_order_seq_cst);
        return first != -1 && first <= block && block <= last;
    }
};

class KTFileCache : public KTObject {
    KT_DECLARE_CLASS(KTFileCache)
public:
    ~KTFileCache() override;
    void releaseObjects() override;

    //==============================================================================
    // Set-up (main thread)

    // maximumDataLength 0 leaves room for 2 GiB; requesterCount 0 allows 20,480.
    // Lengths and positions are 64-bit: sound files over 2 GB are cached.
    virtual void initWithMaximumDataLengthAndRequesterCount(int64_t maximumDataLength, int requesterCount);
    void setFile(KTFile* file);
    KTFile* getFile() const { return _file; }

    //==============================================================================
    // Requesters

    KTFileCacheRequester* createCacheRequester();
    void deleteCacheRequester(KTFileCacheRequester* requester);
    void isNotGoingToGetBytes(KTFileCacheRequester* requester);
    [[noreturn]] void isGoingToGetBytes(KTFileCacheRequester* requester, int64_t position, int64_t length);
    int getRequesterCount() const { return _requesterCount; }
    int getMaximumRequesterCount() const { return _maximumRequesters; }

    //==============================================================================
    // Filling (the thread that owns the cache)

    // The periodic fill runs on a repeating timer of the main loop installed
    // when caching starts; without a loop the owner calls synchronize.
    void startAsynchronousCaching();
    void stopAsynchronousCaching();
    bool isCachingAsynchronously() const { return _isCachingAsynchronously; }
    // The fill timer's work; the event loop calls it every 0.2 seconds while
    // asynchronous caching runs.
    static void _fillTimerDidFire(void* cache);
    static constexpr double kFillInterval = 0.2;

    void synchronize();
    virtual void _cacheRequestedBytes();
    // Withdraws the blocks the file could not give that no requester covers,
    // so that the next request reads them from the file again (every fill
    // does this first; a reader that gave up its range may ask for it at once).
    void dropFailedBlocks();

    //==============================================================================
    // Reading (any thread; no I/O, allocation or lock)

    bool getBytes(void* bytes, int64_t position, int64_t length) noexcept;
    bool hasMissedBlocks() const noexcept { return _missed.load(std::memory_order_relaxed); }
    // The reads so far that copied bytes of a block the file could not give
    // (they got zeros); it only grows. Any thread.
    uint64_t getFailedReadCount() const noexcept { return _failedReads.load(std::memory_order_relaxed); }
    bool isFilling() const noexcept { return _filling.load(std::memory_order_relaxed); }

    //==============================================================================
    // Block bookkeeping for subclasses

    int _indexForBlock(int block);
    int _freeBlock();
    int _freeBlock(int first, int last);
    int _addBlock();
    int getMaximumEntryCount() const { return _maximumEntries; }
    int getEntryCount() const { return _entryCount.load(std::memory_order_relaxed); }
    // Blocks the file has, at most the block map's length.
    int getFileBlockCount() const;

    //==============================================================================
    // Statistics

    void startStatistic();
    void stopStatistic();
    double getUsedIOTime() const { return _ioTime; }
    int64_t getUsedMemory() const { return int64_t(getEntryCount()) * _bufferSize; }
    int getBufferSize() const { return _bufferSize; }
    // The file offsets (int64_t elements) of the blocks held.
    KTStorage* getValidBufferIndices();

protected:
    struct Entry {
        std::atomic<int32_t> block{-1};
        // The file could not give the block: the buffer holds zeros. Set
        // before the block is published.
        std::atomic<bool> failed{false};
        char* buffer = nullptr;
    };

    // The entry holding block, found without logging; -1 when not cached.
    int findEntryForBlock(int block) const noexcept;
    // Withdraws entry's block from the readers; false (and nothing changed)
    // when a requester still covers it.
    bool tryToReclaimEntry(int entry);
    bool isBlockRequested(int block) const;
    void loadBlockIntoEntry(int block, int entry);

    KTFile* _file = nullptr;
    Entry* _entries = nullptr;
    std::atomic<int32_t>* _blocks = nullptr;
    int _bufferSize = 16384;
    std::atomic<int32_t> _entryCount{0};
    int _maximumEntries = 0;
    int _maximumRequesters = 0;
    int64_t _fileLength = 0;
    bool _isCachingAsynchronously = false;
    uint64_t _fillLoopIdentifier = 0;
    uint64_t _fillTimer = 0;
    std::atomic<bool> _missed{false};
    std::atomic<uint64_t> _failedReads{0};
    bool _statisticsOn = false;
    double _ioTime = 0.0;
    std::atomic<bool> _filling{false};
    KTFileCacheRequester* _requesters = nullptr;
    int _requesterCount = 0;
};

KTObject* _KTNew_KTFileCache();
