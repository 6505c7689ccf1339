// KTSwapFile: the process-wide backing store for large data blocks. A KTData
// marked swappable registers itself here; when memory runs low the swap file
// writes registered blocks out, which shrinks their memory to a 4-byte stub,
// and the next lockAddress of such a data object reads its bytes back. Blocks
// share one file, placed first-fit in the gaps between the blocks already out;
// the file grows as needed and is never compacted.
//
//     data->setCanSwap(true);                        // registers with the default swap file
//     KTSwapFile::getDefaultSwapFile()->swapOut();   // from the low-memory handler
//     data->lockAddress();                           // reads the bytes back
//
// The default swap file lives in a folder of its own that only the user may
// enter, made anew at each launch and removed at clean-up.
//
// Threads: no locks of its own; calls must not overlap (the main thread, or
// whoever locks a swappable data object while the main thread does not).
#pragma once

#include "KTFoundation/Files/KTFile.h"

#include <vector>

class KTData;
class KTFilePath;

class KTSwapFile : public KTFile {
    KT_DECLARE_CLASS(KTSwapFile)
public:
    void initObject() override;
    void releaseObjects() override;

    // Created on first use, on the preference "KTDefaultSwapFilePath" (a file
    // path) or else on getDefaultSwapFilePath; a new empty file every launch.
    static KTSwapFile* getDefaultSwapFile();
    // "Basalt VM" (type 'BSVM') in a private folder of the temporary folder;
    // nil when there is none.
    static KTFilePath* getDefaultSwapFilePath();

    //==============================================================================
    // Registration

    // No check for an entry that exists already.
    void registerData(KTData* data);
    // Frees the entry (and its space in the file); nothing without one.
    void unregisterData(KTData* data);
    // The first entry of the data, or -1.
    int getElementIndexOfData(KTData* data);

    //==============================================================================
    // Moving blocks

    // The first gap that holds length bytes, else the end of the last block.
    int findLocationForLength(int length);
    // Writes the block out and shrinks its memory to 4 bytes. A block whose
    // write fails stays in memory whole (false, and a log line).
    bool writeDataToDisk(KTData* data);
    void readDataFromDisk(KTData* data);
    // Writes registered blocks out, starting where the last call stopped, for
    // as long as the memory layer forecasts low memory (at least one entry).
    void swapOut();
    // Reads the block back, logs it and lowers the swap size.
    void swapIn(KTData* data);
    // Bytes written out and not yet read back.
    int getSwapSize() const { return _swapSize; }
    // Where the data's block lies in the file, -1 while it is in memory.
    int getOffsetOfData(KTData* data);

private:
    struct Entry {
        KTData* data; // not retained
        int offset;   // -1 while in memory
        int length;   // 0 while in memory
    };
    Entry* findEntry(KTData* data);
    void removeSwapped(Entry* entry);

    std::vector<Entry*> _registeredEntries;
    std::vector<Entry*> _swappedEntries;
    bool _sorted = false;
    int _swapSize = 0;
};

KTObject* _KTNew_KTSwapFile();
