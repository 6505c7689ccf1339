// KTFileCache: the fill pass, the lock-free reads and the block bookkeeping.
// Every hand-over between the filling thread and readers goes through the
// sequentially consistent block map, entry blocks and requester ranges.
#include "KTFoundation/Files/KTFileCache.h"
#include "KTFoundation/Threads/KTMainLoop.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Keeps blocks of one file in memory in three arrays: entries own the buffers, the block map leads
// from a block number to its entry, and requesters hold the ranges readers are about to read. A
// reader publishes a range and calls getBytes, which copies from entries or reports a miss. The
// fill pass, run by the timer or by synchronize, walks the requesters and loads what is absent.
// Loading makes an entry visible last, and reclaiming withdraws a block before it asks whether a
// reader wants it. Set-up comes first, since the arrays have a fixed size and a fill needs both
// them and a file.
KT_IMPLEMENT_CLASS(KTFileCache, KTObject)

namespace {
constexpr int kDefaultRequesterCount = 20480;
constexpr int64_t kDefaultMaximumLength = 1073741824;
}

KTFileCache::~KTFileCache()
{
    // releaseObjects frees everything; a cache that was never initialised
    // through the object protocol still gives its arrays back.
    if (_entries) {
        // Entries beyond _entryCount have a null buffer, because _addBlock allocates a buffer only
        // when an entry is first taken.
        for (int i = 0; i < _maximumEntries; i++)
            if (_entries[i].buffer)
                KTFree(_entries[i].buffer);
        delete[] _entries;
    }
    // After releaseObjects these pointers are null, and delete[] on null does nothing.
    delete[] _blocks;
    delete[] _requesters;
}

void KTFileCache::releaseObjects()
{
    // The timer holds a bare pointer to this cache, so it has to go before the arrays do; a later
    // tick would otherwise fill freed memory.
    stopAsynchronousCaching();
    KTReleaseAndClear(_file);
    if (_entries) {
        for (int i = 0; i < _maximumEntries; i++)
            if (_entries[i].buffer)
                KTFree(_entries[i].buffer);
        delete[] _entries;
        _entries = nullptr;
    }
    delete[] _blocks;
    _blocks = nullptr;
    delete[] _requesters;
    _requesters = nullptr;
    // With the counts at zero the loops over entries and requesters find nothing, and the null
    // _entries lets the set-up method run again.
    _entryCount.store(0);
    _maximumEntries = 0;
    _maximumRequesters = 0;
    _requesterCount = 0;
    KTObject::releaseObjects();
}

//==============================================================================
// Set-up

void KTFileCache::initWithMaximumDataLengthAndRequesterCount(int64_t maximumDataLength, int requesterCount)
{
    // Set-up runs once per life of the arrays; a second call without releaseObjects in between
    // would leak them and invalidate requester pointers already handed out.
    KTAssert(_entries == nullptr);
    KTAssert(maximumDataLength >= 0 && requesterCount >= 0);
    // Block numbers are 32-bit: 2^31 blocks of 16 KB are 32 TB.
    KTAssert(maximumDataLength / _bufferSize < INT32_MAX - 2);
    // The default gives 1073741824 / 16384 = 65536 blocks, doubled plus 2 = 131074 entries. A
    // given length gets 2 extra: one for the partial last block that the division drops, one to
    // spare. 40000 bytes give 2 + 2 = 4 entries for a file of 3 blocks.
    if (maximumDataLength == 0)
        _maximumEntries = int(kDefaultMaximumLength / _bufferSize * 2 + 2);
    else
        _maximumEntries = int(maximumDataLength / _bufferSize + 2);
    _maximumRequesters = requesterCount ? requesterCount : kDefaultRequesterCount;

    // Only the bookkeeping is allocated for the full size here; the 16 KB buffers follow one by
    // one as blocks are needed.
    _entries = new Entry[size_t(_maximumEntries)];
    _blocks = new std::atomic<int32_t>[size_t(_maximumEntries)];
    // -1 marks a block without an entry. Zero would not do, as it is the index of the first entry.
    // Relaxed order is enough because no reader uses the map during set-up.
    for (int i = 0; i < _maximumEntries; i++)
        _blocks[i].store(-1, std::memory_order_relaxed);
    _requesters = new KTFileCacheRequester[size_t(_maximumRequesters)];
    _requesterCount = 0;
    _entryCount.store(0);
}

// Takes the length once, here: a file that grows later is still read only up to this length. A
// path that reports a negative size counts as empty, and a file without a path is measured as its
// current offset plus what remains.
void KTFileCache::setFile(KTFile* file)
{
    KTAssign(_file, file);
    _fileLength = 0;
    if (!_file)
        return;
    if (KTFilePath* path = _file->getFilePath())
        _fileLength = std::max<int64_t>(0, path->getFileSize64());
    else
        _fileLength = _file->getOffsetInFile64() + _file->getRemainingLength();
}

// Rounds up, so a partial last block counts: 40000 bytes give (40000 + 16383) / 16384 = 3. The cap
// keeps every number below the result a valid index into the block map.
int KTFileCache::getFileBlockCount() const
{
    int64_t blocks = (_fileLength + _bufferSize - 1) / _bufferSize;
    return int(std::min<int64_t>(blocks, _maximumEntries));
}

//==============================================================================
// Requesters

KTFileCacheRequester* KTFileCache::createCacheRequester()
{
    KTAssert(_requesters != nullptr);
    // Given-back slots are used again before the array grows into new ones, so _requesterCount is
    // the highest number of slots ever in use and does not shrink when a requester is deleted.
    for (int i = 0; i < _requesterCount; i++) {
        if (!_requesters[i].used.load()) {
            // The range is cleared before the slot is marked used, so the fill pass cannot take up
            // a range left by an earlier owner.
            _requesters[i].setBlockRange(-1, -1);
            _requesters[i].used.store(true);
            return &_requesters[i];
        }
    }
    if (_requesterCount >= _maximumRequesters) {
        KTExitOnError("KTFileCache: To many file requesters.");
        return nullptr;
    }
    KTFileCacheRequester* requester = &_requesters[_requesterCount];
    requester->setBlockRange(-1, -1);
    requester->used.store(true);
    _requesterCount++;
    return requester;
}

// Only marks the slot as free; the memory stays in the array. The blocks it covered also stay
// cached until a fill needs their entries.
void KTFileCache::deleteCacheRequester(KTFileCacheRequester* requester)
{
    if (!requester)
        return;
    requester->setBlockRange(-1, -1);
    requester->used.store(false);
}

// Gives up the range but keeps the slot, so the same requester can publish a new range later.
void KTFileCache::isNotGoingToGetBytes(KTFileCacheRequester* requester)
{
    if (requester)
        requester->setBlockRange(-1, -1);
}

void KTFileCache::isGoingToGetBytes(KTFileCacheRequester*, int64_t, int64_t)
{
    KTExitOnError("KTFileCache::isGoingToGetBytes() is obsolete");
    // Only reached while exit is disabled (tests): the caller must not go on.
    _KTRaiseAssertion(__LINE__, __FILE__, "KTFileCache::isGoingToGetBytes() is obsolete");
}

//==============================================================================
// Filling

void KTFileCache::startAsynchronousCaching()
{
    if (_isCachingAsynchronously)
        return;
    // The flag is set even when there is no loop, so isCachingAsynchronously tells what was asked
    // for, not that a timer runs.
    _isCachingAsynchronously = true;
    // Without an event loop (a tool, a test) the owner fills by synchronize.
    if (KTMainLoop* loop = KTMainLoop::getMainLoop()) {
        // The loop is remembered by identifier rather than by pointer, so that stopping can find
        // out whether it still exists.
        _fillLoopIdentifier = loop->getIdentifier();
        _fillTimer = loop->addTimer(kFillInterval, true, _fillTimerDidFire, this);
    }
}

void KTFileCache::stopAsynchronousCaching()
{
    // Cleared first, so a tick that still arrives does nothing.
    _isCachingAsynchronously = false;
    // A loop that is gone took its timers with it.
    if (_fillTimer) {
        if (KTMainLoop* loop = KTMainLoop::getLoopWithIdentifier(_fillLoopIdentifier))
            loop->removeTimer(_fillTimer);
        _fillTimer = 0;
        _fillLoopIdentifier = 0;
    }
}

void KTFileCache::_fillTimerDidFire(void* cache)
{
    auto* self = static_cast<KTFileCache*>(cache);
    if (self->_isCachingAsynchronously)
        self->_cacheRequestedBytes();
}

void KTFileCache::synchronize()
{
    _cacheRequestedBytes();
}

bool KTFileCache::isBlockRequested(int block) const
{
    for (int i = 0; i < _requesterCount; i++)
        if (_requesters[i].coversBlock(block))
            return true;
    return false;
}

// Frees an entry for another block, or puts everything back and returns false. An entry that holds
// no block is free at once. Only the filling thread may call this, since it alone changes the map.
bool KTFileCache::tryToReclaimEntry(int entry)
{
    int32_t old = _entries[entry].block.load();
    if (old == -1)
        return true;
    // Withdraw the block first, then look at the requesters: a reader that
    // published its range before this point is seen here, and one that
    // publishes it afterwards finds the block gone.
    if (old < _maximumEntries && _blocks[old].load() == entry)
        _blocks[old].store(-1);
    // Both sides store first and load afterwards: the reader its range and then the map, this
    // method the map and then the ranges. In sequentially consistent order at least one of them
    // sees the other, so a reader cannot copy from a buffer that is about to be refilled.
    _entries[entry].block.store(-1);
    if (isBlockRequested(old)) {
        // Restored in the order used for loading, entry before map. A reader that looked in
        // between got a miss and has to try again.
        _entries[entry].block.store(old);
        if (old < _maximumEntries && _blocks[old].load() == -1)
            _blocks[old].store(entry);
        return false;
    }
    return true;
}

// Expects an entry that was reclaimed or newly added, and a block below getFileBlockCount, because
// the block is used as an index into the map unchecked.
void KTFileCache::loadBlockIntoEntry(int block, int entry)
{
    const int64_t offset = int64_t(block) * _bufferSize;
    // The last block is usually short: with 40000 bytes, block 2 starts at 32768 and has 7232. The
    // rest of its buffer keeps old bytes, which getBytes does not reach because it stops at
    // _fileLength.
    const int length = int(std::min<int64_t>(_bufferSize, _fileLength - offset));
    // One positioned read; bytes that cannot be read (a file cut short since)
    // read as zeros, and the reads that copy them are counted as failed.
    const bool failed = length > 0 && !_file->readBytesAtOffset64(_entries[entry].buffer, offset, length);
    if (failed) {
        std::memset(_entries[entry].buffer, 0, size_t(length));
        KTLog("KTFileCache: block %d (%d bytes at %lld) of the file could not be read.", block, length, (long long)offset);
    }
    // Relaxed order is enough for the mark: the stronger store of the block number after it makes
    // it visible to any reader that sees that number.
    _entries[entry].failed.store(failed, std::memory_order_relaxed);
    // The entry becomes visible only now, with its bytes and mark complete.
    _entries[entry].block.store(block);
    _blocks[block].store(entry);
}

void KTFileCache::dropFailedBlocks()
{
    const int count = _entryCount.load();
    for (int i = 0; i < count; i++) {
        if (!_entries[i].failed.load(std::memory_order_relaxed))
            continue;
        const int32_t held = _entries[i].block.load();
        // The mark is cleared only once the block is withdrawn. If a requester claims the block in
        // between, the reclaim fails and the mark stays with the zeros.
        if (held != -1 && !isBlockRequested(held) && tryToReclaimEntry(i))
            _entries[i].failed.store(false, std::memory_order_relaxed);
    }
}

void KTFileCache::_cacheRequestedBytes()
{
    if (!_entries || !_file)
        return;
    // Cleared before the work rather than after it, so a miss that happens while the pass runs is
    // still reported.
    _missed.store(false, std::memory_order_relaxed);
    // Subtracting the start time here and adding the end time below leaves the duration added to
    // the total, without a separate variable.
    if (_statisticsOn)
        _ioTime -= KTSystemTime();
    _filling.store(true, std::memory_order_relaxed);
    dropFailedBlocks();

    // Blocks past the end of the file or of the block map are refused: the
    // map has one slot per block and nothing beyond it may be indexed.
    const int blockLimit = getFileBlockCount();
    for (int r = 0; r < _requesterCount; r++) {
        KTFileCacheRequester& requester = _requesters[r];
        if (!requester.used.load())
            continue;
        int first = requester.firstBlock.load();
        int last = requester.lastBlock.load();
        if (first < 0 || first > last)
            continue;
        // A range wholly past the end gets a last block below its first, and the loop does not
        // run.
        last = std::min(last, blockLimit - 1);
        for (int block = first; block <= last; block++) {
            if (findEntryForBlock(block) != -1)
                continue;
            int entry = -1;
            int count = _entryCount.load();
            // The first entry that is empty or unrequested is taken; no order of age or use is
            // kept. The test before the reclaim avoids withdrawing a wanted block even for a
            // moment.
            for (int i = 0; i < count && entry == -1; i++) {
                int32_t held = _entries[i].block.load();
                if ((held == -1 || !isBlockRequested(held)) && tryToReclaimEntry(i))
                    entry = i;
            }
            // Reached when every entry holds a block that is wanted now, so memory grows with the
            // number of blocks requested at the same time.
            if (entry == -1)
                entry = _addBlock();
            loadBlockIntoEntry(block, entry);
        }
    }

    _filling.store(false, std::memory_order_relaxed);
    if (_statisticsOn)
        _ioTime += KTSystemTime();
}

//==============================================================================
// Reading

int KTFileCache::findEntryForBlock(int block) const noexcept
{
    if (block < 0 || block >= _maximumEntries)
        return -1;
    // The map gives the usual answer in one step, and -1 there ends the search. The entry's own
    // number is compared as well, because the two are stored one after the other.
    int32_t entry = _blocks[block].load();
    if (entry == -1)
        return -1;
    if (_entries[entry].block.load() == block)
        return entry;
    // The map and the entry disagree while an entry changes hands; another
    // entry may already hold the block.
    int count = _entryCount.load();
    for (int i = 0; i < count; i++)
        if (_entries[i].block.load() == block)
            return i;
    return -1;
}

// Copies what lies within the file and returns true even if the end cuts the length short; a
// position at or past the end returns false. A miss also returns false, but bytes of earlier
// blocks are then already in the caller's buffer.
bool KTFileCache::getBytes(void* bytes, int64_t position, int64_t length) noexcept
{
    if (position < 0 || length < 0 || !_entries || position >= _fileLength)
        return false;
    // Limiting the length before adding keeps a huge length from overflowing the sum.
    int64_t end = position + std::min(length, _fileLength - position);
    int64_t at = position;
    char* out = static_cast<char*>(bytes);
    bool copiedFailedBlock = false;
    while (at < end) {
        int block = int(at / _bufferSize);
        int offset = int(at % _bufferSize);
        int entry = findEntryForBlock(block);
        if (entry == -1) {
            _missed.store(true, std::memory_order_relaxed);
            if (copiedFailedBlock)
                _failedReads.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        copiedFailedBlock = copiedFailedBlock || _entries[entry].failed.load(std::memory_order_relaxed);
        // Copies up to the end of the block or of the request. Position 16000 and length 1000 take
        // 384 bytes from block 0, then 616 from the start of block 1.
        int count = int(std::min<int64_t>(end - at, _bufferSize - offset));
        std::memcpy(out, _entries[entry].buffer + offset, size_t(count));
        out += count;
        at += count;
    }
    if (copiedFailedBlock)
        _failedReads.fetch_add(1, std::memory_order_relaxed);
    return true;
}

//==============================================================================
// Block bookkeeping

int KTFileCache::_indexForBlock(int block)
{
    // Does the same search as findEntryForBlock but logs when map and entry disagree, so it does
    // not belong on a real-time thread.
    if (block < 0 || block >= _maximumEntries)
        return -1;
    int32_t slot = _blocks[block].load();
    if (slot == -1)
        return -1;
    if (_entries[slot].block.load() == block)
        return slot;
    int count = _entryCount.load();
    for (int i = 0; i < count; i++) {
        if (_entries[i].block.load() == block) {
            KTLog("_cache[%i].block = %i | _blocks[%i] = %i", i, block, block, slot);
            return i;
        }
    }
    return -1;
}

// Only names a candidate: the held block is not withdrawn, and a reader may ask for it right after
// the test. Making the entry writable is the work of tryToReclaimEntry.
int KTFileCache::_freeBlock()
{
    int count = _entryCount.load();
    for (int i = 0; i < count; i++) {
        int32_t held = _entries[i].block.load();
        if (held == -1 || !isBlockRequested(held))
            return i;
    }
    return -1;
}

// Judges by the given range alone and does not look at the requesters.
int KTFileCache::_freeBlock(int first, int last)
{
    int count = _entryCount.load();
    for (int i = 0; i < count; i++) {
        int32_t held = _entries[i].block.load();
        if (held == -1 || held < first || held > last)
            return i;
    }
    return -1;
}

int KTFileCache::_addBlock()
{
    int index = _entryCount.load();
    if (index >= _maximumEntries) {
        KTExitOnError("KTFileCache: Buffer block count to low.");
        // Stops the call when the exit above is disabled, before an index past the array is used.
        KTAssert(index < _maximumEntries);
    }
    _entries[index].buffer = static_cast<char*>(KTMalloc(_bufferSize));
    _entries[index].block.store(-1);
    // The count is raised last, so a scan by a reader does not meet an entry that has no buffer
    // yet.
    _entryCount.store(index + 1);
    return index;
}

//==============================================================================
// Statistics

void KTFileCache::startStatistic()
{
    _statisticsOn = true;
    _ioTime = 0.0;
}

void KTFileCache::stopStatistic()
{
    _statisticsOn = false;
}

// Returns byte offsets, not block numbers: block 3 gives 3 * 16384 = 49152. They come in entry
// order, which need not be file order.
KTStorage* KTFileCache::getValidBufferIndices()
{
    KTStorage* indices = KTNewObject<KTStorage>();
    indices->setStoresElementsByReference(false);
    indices->setElementSize(int(sizeof(int64_t)));
    int count = _entryCount.load();
    for (int i = 0; i < count; i++) {
        int32_t block = _entries[i].block.load();
        if (block != -1) {
            int64_t offset = int64_t(block) * _bufferSize;
            indices->addElement(&offset);
        }
    }
    indices->autorelease();
    return indices;
}
