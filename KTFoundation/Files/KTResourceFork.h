// Single resources in a file's resource fork, named by a four-character type
// and a 16-bit id, as sound files and settings of the original platform keep
// them.
//
//     KTWriteDataToHFSResourceFork(path, 'STR ', 128, data);
//     KTData* back = KTReadDataFromHFSResourceFork(path, 'STR ', 128);
//
#pragma once

#include <cstdint>

class KTData;
class KTFilePath;

// Nothing for nil data. A resource of the same type and id is replaced. Raises
// "KTFileException" when the fork cannot be read or written, or holds a layout
// that would be lost by rewriting it.
void KTWriteDataToHFSResourceFork(KTFilePath* path, uint32_t type, int16_t resourceId, KTData* data);
// A copy of the resource's bytes; nil when the file, its fork or the resource
// is missing or the fork does not hold together.
KTData* KTReadDataFromHFSResourceFork(KTFilePath* path, uint32_t type, int16_t resourceId);
