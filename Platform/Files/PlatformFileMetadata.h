// A file's four-character type and creator codes and its resource fork, which the Linux file
// system has no place for, kept in extended attributes with a side file where there are none.
//
// Storage: the codes go in the attribute "user.zephra.typecreator" (8 bytes: type, then
// creator, each big-endian) and the fork in "user.zephra.resourcefork" (its bytes as they are).
// When the file system refuses user attributes (ENOTSUP), or refuses one as too large
// (E2BIG, ENOSPC, ERANGE: ext4 keeps them within one block), the value goes to a side file
// ".zattrs.<name>" next to the file, which holds any number of such values:
//     "ZXA1", then per value: name length (u16 BE), name, value length (u64 BE), value.
// Reads look in the attribute first and then in the side file. The side file belongs to the
// file layer: listings hide it and rename, move, copy, delete and the Trash carry it along.
// Attributes follow a link at the end of the path; a side file sits beside the name given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Four blanks: the code of a file that has no type or no creator.
inline constexpr std::uint32_t kBlankCode = 0x20202020;

// 'TEXT' from "TEXT": the first character in the high byte.
constexpr std::uint32_t makeFourCharCode(const char (&text)[5])
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16)
        | (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

struct TypeAndCreator {
    std::uint32_t type = kBlankCode;
    std::uint32_t creator = kBlankCode;
    bool operator==(const TypeAndCreator&) const = default;
};

// ------------------------------------------------------------------ where values are kept
// automatic tries extended attributes first; sideFilesOnly never does, for file systems that
// accept attributes but lose them (some network shares) and for tests of the side file.
enum class MetadataStorage { automatic, sideFilesOnly };
void setMetadataStorage(MetadataStorage storage);
MetadataStorage getMetadataStorage();

// ------------------------------------------------------------------ type and creator
// Blank codes and 0 when the file has none stored; ENOENT when the file does not exist.
int getTypeAndCreator(const std::string& path, TypeAndCreator& codes);
// Storing two blank codes removes the stored value.
int setTypeAndCreator(const std::string& path, const TypeAndCreator& codes);

// ------------------------------------------------------------------ resource fork
// An empty fork and 0 when the file has none.
int readResourceFork(const std::string& path, std::vector<std::uint8_t>& fork);
// Writing an empty fork removes it.
int writeResourceFork(const std::string& path, const std::vector<std::uint8_t>& fork);
int removeResourceFork(const std::string& path);

// ------------------------------------------------------------------ keeping metadata with its file
// Gives the destination exactly the source's codes and fork (removing any of its own).
int copyMetadata(const std::string& from, const std::string& to);

// To call after rename(from, to) succeeded: the side file follows the file, and a side file
// left over from what 'to' named before is removed, so old codes never stick to a new file.
int moveMetadataSideFile(const std::string& from, const std::string& to);

// To call after the file itself was removed; no side file is no error.
int removeMetadataSideFile(const std::string& path);

// Copies the extended attributes of 'target' onto an open replacement (a file about to be
// renamed over it) so the codes, and the fork when asked, outlive the replacement. Values
// in a side file need nothing: the side file stays by the name.
int keepMetadataOnReplace(const std::string& target, int replacementDescriptor, bool includeResourceFork);

std::string getMetadataSideFilePath(std::string_view path);
bool isMetadataSideFileName(std::string_view name);

} // namespace Platform
