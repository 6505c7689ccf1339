// Tagged object files: "KTOA", then chunks of a four-character key, a 32-bit
// big-endian length L and L payload bytes, until the end of the file. The
// writer is KTArchiver::writeTaggedObjectsToFile, the readers are KTUnarchiver's
// getTagged... operations; this is the chunk search they share.
#pragma once

#include <cstdint>

class KTFile;
class KTString;

// The magic as the first big-endian Int of the file.
inline constexpr int32_t KTTaggedObjectFileMagic = 0x4B544F41; // "KTOA"

// The payload length of the chunk with the key, the file positioned at its
// first payload byte; -1 when there is none. Raises "KTCodingException"
// ("Cannot read magic.", a key not four characters long),
// "KTUnsupportedFileFormatException" for a file without the magic and
// "KTCodingException" for a chunk length below zero or beyond the file's end.
int KTUnarchiverFindKeyInFile(KTString* key, KTFile* file);
