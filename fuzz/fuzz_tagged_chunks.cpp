// Tagged object files from arbitrary bytes: chunk searches and the chunk
// readers end (no loop on lying lengths) and never crash.
#include "FuzzSupport.h"

#include "KTFoundation/Archives/KTTaggedObjectFile.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

// The same bytes are tried twice: through a file object in memory for the key searches, then
// through a scratch file on disk for the unarchiver's tagged readers.
ZEPHRA_FUZZ_TARGET(fuzz_tagged_chunks)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTFile* file = KTFile::createForReadingData(KTData::createWithBytes(data, int(size)));
    // Each key has its own catch, so a search that raises does not keep the next one from running
    // on the shared file.
    for (const char* key : {"VRSN", "DATA", "INFO"})
        KTCatchException([&] { KTUnarchiverFindKeyInFile(KTString::createWithCString(key), file); });
    KTFilePath* path = fuzzWriteScratchFile(data, size);
    if (!path)
        return 0;
    KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
    unarchiver->getTaggedStringFromContentsOfFile(KTSTR("INFO"), path);
    unarchiver->getTaggedVersionFromContentsOfFile(KTSTR("VRSN"), path);
    unarchiver->getTaggedDataFromContentsOfFile(KTSTR("DATA"), path);
    // Caught so that the release below still runs if decoding raises.
    KTCatchException([&] { unarchiver->getTaggedObjectFromContentsOfFile(KTSTR("DATA"), path); });
    unarchiver->release();
    return 0;
}
