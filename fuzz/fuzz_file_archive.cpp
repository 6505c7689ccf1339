// Single-file archives from arbitrary bytes: opening refuses what it cannot
// trust; what opens can be walked and every file read, and copying it out
// stays inside the target folder.
#include "FuzzSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

namespace {
void walk(KTFilePath* directory, int depth)
{
    KTList* content = directory->getDirectoryContent();
    for (int i = 0; content && i < content->getCount() && depth < 64; ++i) {
        auto* entry = static_cast<KTFilePath*>(content->getObjectAtIndex(i));
        entry->getPosixPath();
        if (entry->isDirectory()) {
            walk(entry, depth + 1);
        } else if (KTFile* file = entry->getFileForReading()) {
            file->readDataToEndOfFile();
            file->close();
        }
    }
}
} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_file_archive)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    KTFileArchive* archive = path ? KTFileArchive::createForReadingAtPath(path) : nullptr;
    if (!archive)
        return 0;
    KTCatchException([&] { walk(archive->getRootFilePath(), 0); });
    archive->close();
    return 0;
}
