/*
 * Moves registered data blocks between memory and one shared file, tracking each through an entry.
 * swapOut walks the registered entries and passes candidates to writeDataToDisk, which gets a
 * place from findLocationForLength, writes the bytes and only then shrinks the memory. swapIn goes
 * through readDataFromDisk, which restores the bytes and gives the file range back. An entry's
 * offset is its state: negative means in memory, zero or more means on disk. A block has to be
 * registered, and its memory unlocked, before it can be moved. The default file, its folder and
 * the resume position of swapOut are process-wide.
 */
#include "KTFoundation/Files/KTSwapFile.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTData.h"
#include "Platform/Files/PlatformSpecialFolders.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

KT_IMPLEMENT_CLASS(KTSwapFile, KTFile)

namespace {

constexpr int kInitialEntryCapacity = 512;
constexpr int kStubSize = 4;

KTSwapFile* gDefaultSwapFile = nullptr;
// Where the next swapOut starts, kept across calls.
int gSwapOutStartIndex = 0;
// The private folder of the default swap file, removed at clean-up.
std::string* gPrivateFolder = nullptr;

void removePrivateFolder(void*)
{
    if (!gPrivateFolder)
        return;
    // The error_code overload reports failure through its argument instead of throwing a
    // filesystem error, so a folder that cannot be removed does not interrupt clean-up.
    std::error_code ignored;
    std::filesystem::remove_all(*gPrivateFolder, ignored);
}

} // namespace

void KTSwapFile::initObject()
{
    KTFile::initObject();
    _registeredEntries.reserve(kInitialEntryCapacity);
    _swappedEntries.reserve(kInitialEntryCapacity);
}

void KTSwapFile::releaseObjects()
{
    // The registered list owns the entries. The swapped list holds pointers to some of the same
    // objects, so it is only cleared; deleting through it as well would free them twice.
    for (Entry* entry : _registeredEntries)
        delete entry;
    _registeredEntries.clear();
    _swappedEntries.clear();
    KTFile::releaseObjects();
}

KTFilePath* KTSwapFile::getDefaultSwapFilePath()
{
    if (!gPrivateFolder) {
        std::string temporary = Platform::getTemporaryDirectory();
        if (temporary.empty())
            return nullptr;
        // The blocks are the user's data: nobody else may read them.
        std::string pattern = temporary + "/zephra-swap-XXXXXX";
        // mkdtemp replaces the X characters in place and creates the folder with access for its
        // owner only, so pattern holds the real name afterwards. On failure gPrivateFolder stays
        // null and a later call tries again; on success later calls reuse the folder and the
        // handler is registered just once.
        if (!mkdtemp(pattern.data()))
            return nullptr;
        gPrivateFolder = new std::string(pattern);
        KTTask::getCurrentTask()->registerCleanUpHandler(removePrivateFolder, nullptr);
    }
    KTFilePath* folder = KTFilePathForSystemPath(gPrivateFolder->c_str());
    return folder ? folder->getPathToFileWithNameAndType(KTSTR("Basalt VM"), KTSTR("BSVM")) : nullptr;
}

KTSwapFile* KTSwapFile::getDefaultSwapFile()
{
    if (gDefaultSwapFile)
        return gDefaultSwapFile;
    KTFilePath* path = nullptr;
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences()) {
        KTObject* preferred = preferences->getObjectForKey(KTSTR("KTDefaultSwapFilePath"));
        // A preference can hold another kind of object, so its class is checked before the cast.
        // Anything but a file path falls back to the private folder.
        if (preferred && preferred->isKindOfClassWithName(KTSTR("KTFilePath")))
            path = static_cast<KTFilePath*>(preferred);
    }
    if (!path)
        path = getDefaultSwapFilePath();
    if (!path) {
        KTExitOnError("Cannot create swap file.");
        return nullptr;
    }
    KTSwapFile* file = KTNewObject<KTSwapFile>();
    // The exception is caught so that the half-made object can be released, then raised again.
    // gDefaultSwapFile is set only after success, so a failed attempt leaves it null and the next
    // call starts afresh.
    KTException* failure = KTCatchException([&] { file->initForWritingAtPath(path); });
    if (failure) {
        file->release();
        failure->raise();
    }
    gDefaultSwapFile = file;
    return file;
}

//==============================================================================
// Registration

KTSwapFile::Entry* KTSwapFile::findEntry(KTData* data)
{
    for (Entry* entry : _registeredEntries)
        if (entry->data == data)
            return entry;
    return nullptr;
}

void KTSwapFile::removeSwapped(Entry* entry)
{
    // Erasing keeps the remaining entries in their order, so _sorted stays valid and needs no
    // reset here. An entry that is not swapped out is simply not found.
    auto found = std::find(_swappedEntries.begin(), _swappedEntries.end(), entry);
    if (found != _swappedEntries.end())
        _swappedEntries.erase(found);
}

// A new entry starts in memory, with offset -1 and length 0. It holds a bare pointer that swapOut
// dereferences, so the data must be unregistered before it is destroyed.
void KTSwapFile::registerData(KTData* data) { _registeredEntries.push_back(new Entry{data, -1, 0}); }

void KTSwapFile::unregisterData(KTData* data)
{
    int index = getElementIndexOfData(data);
    if (index < 0)
        return;
    Entry* entry = _registeredEntries[size_t(index)];
    // The entry leaves the swapped list before it is deleted; otherwise findLocationForLength
    // would read a dangling pointer. Dropping it there also makes its file range available again.
    removeSwapped(entry);
    _registeredEntries.erase(_registeredEntries.begin() + index);
    delete entry;
}

int KTSwapFile::getElementIndexOfData(KTData* data)
{
    for (size_t i = 0; i < _registeredEntries.size(); ++i)
        if (_registeredEntries[i]->data == data)
            return int(i);
    return -1;
}

int KTSwapFile::getOffsetOfData(KTData* data)
{
    // The result -1 covers two cases: the data is in memory, or it has no entry at all.
    Entry* entry = findEntry(data);
    return entry ? entry->offset : -1;
}

//==============================================================================
// Moving blocks

int KTSwapFile::findLocationForLength(int length)
{
    if (!_sorted) {
        std::sort(_swappedEntries.begin(), _swappedEntries.end(),
            [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
        _sorted = true;
    }
    // The scan needs the entries in offset order, with candidate at the end of the block before.
    // With blocks at 0 to 100 and 300 to 400, a length of 200 fits the gap exactly and gives 100,
    // while 250 fits nowhere and gives 400, which extends the file.
    int candidate = 0;
    for (const Entry* entry : _swappedEntries) {
        if (entry->offset - candidate >= length)
            return candidate;
        candidate = entry->offset + entry->length;
    }
    return candidate;
}

bool KTSwapFile::writeDataToDisk(KTData* data)
{
    Entry* entry = findEntry(data);
    if (!entry) {
        KTExitOnError("KTSwapFile: Cannot write unregistered data.");
        return false;
    }
    KTMemory* memory = data->getMemoryHandle();
    if (!memory || KTMemoryAddressIsLocked(memory)) {
        KTExitOnError("KTSwapFile: Cannot write locked memory.");
        return false;
    }
    const int length = data->getLength();
    const int offset = findLocationForLength(length);
    // The lock keeps the address valid while the bytes are written. It is released on success and
    // failure alike, and before the memory is resized below.
    KTMemoryLockAddress(memory);
    seekToFileOffset(offset);
    const bool written = writeBytes(KTMemoryGetAddress(memory), length);
    KTMemoryUnlockAddress(memory);
    if (!written) {
        // The only copy stays in memory until the whole block is on disk.
        KTLog("KTSwapFile: Cannot write %i bytes to the swap file.", length);
        return false;
    }
    KTMemorySetSize(memory, kStubSize);
    // The entry is marked as swapped only after a full write. Appending it can break the offset
    // order, so _sorted is cleared and the next search sorts again.
    entry->offset = offset;
    entry->length = length;
    _swappedEntries.push_back(entry);
    _sorted = false;
    data->didSwapOut();
    return true;
}

void KTSwapFile::readDataFromDisk(KTData* data)
{
    Entry* entry = findEntry(data);
    if (!entry) {
        KTExitOnError("KTSwapFile: Cannot read unregistered data.");
        return;
    }
    KTMemory* memory = data->getMemoryHandle();
    if (!memory || KTMemoryAddressIsLocked(memory)) {
        KTExitOnError("KTSwapFile: Cannot read locked memory.");
        return;
    }
    // A block that is already in memory has nothing to read, so its bytes are left alone and
    // didSwapIn is not called.
    if (entry->offset < 0)
        return;
    // The stub has to grow to the stored length first, or the read would run past the end of the
    // memory. count goes in as the wanted length and comes back as the number of bytes read, so a
    // short read is caught too.
    KTMemorySetSize(memory, entry->length);
    KTMemoryLockAddress(memory);
    seekToFileOffset(entry->offset);
    int count = entry->length;
    const bool read = count == 0 || readBytes(KTMemoryGetAddress(memory), &count);
    KTMemoryUnlockAddress(memory);
    if (!read || count != entry->length) {
        KTExitOnError("KTSwapFile: Cannot read data from file.");
        return;
    }
    // The entry is reset only once the bytes are back, since until then the file holds the only
    // full copy. Leaving the swapped list lets later writes reuse the range.
    entry->offset = -1;
    entry->length = 0;
    removeSwapped(entry);
    data->didSwapIn();
}

void KTSwapFile::swapOut()
{
    const int count = int(_registeredEntries.size());
    if (count == 0)
        return;
    int swapped = 0, empty = 0, locked = 0, written = 0, bytes = 0;
    // Entries may have been unregistered since the last call, which can leave the saved index past
    // the end of the list.
    if (gSwapOutStartIndex >= count)
        gSwapOutStartIndex = 0;
    // Visits each entry at most once, wrapping at the end: with 5 entries and a start of 3 the
    // order is 3, 4, 0, 1, 2.
    for (int visited = 0; visited < count; ++visited) {
        Entry* entry = _registeredEntries[size_t(gSwapOutStartIndex)];
        KTMemory* memory = entry->data->getMemoryHandle();
        if (entry->offset >= 0) {
            swapped++;
        } else if (!memory || entry->data->getLength() == 0) {
            empty++;
        } else if (KTMemoryAddressIsPhysicallyLocked(memory)) {
            locked++;
        } else {
            // The length is taken before the write because a successful write shrinks the block's
            // memory.
            const int length = entry->data->getLength();
            if (writeDataToDisk(entry->data)) {
                written++;
                bytes += length;
            }
        }
        // Tested after the visit, so a call handles at least one entry. The break skips the
        // increment, so the next call begins with this same entry.
        if (!KTMemoryExpectedToGetLow())
            break;
        gSwapOutStartIndex = (gSwapOutStartIndex + 1) % count;
    }
    _swapSize += bytes;
    if (written > 0) {
        KTLog("SwapOut: Registered: %i.", count);
        KTLog("         Swapped:    %i.", swapped);
        KTLog("         Locked:     %i.", locked);
        KTLog("         Empty:      %i.", empty);
        KTLog("         Written:    %i (%i bytes).", written, bytes);
    }
}

void KTSwapFile::swapIn(KTData* data)
{
    readDataFromDisk(data);
    const int length = data->getLength();
    KTLog("SwapIn:  Read:       %i (%i bytes).", 1, length);
    _swapSize -= length;
}
