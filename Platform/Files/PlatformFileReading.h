// Opening a file for reading the one way every reader does: without waiting
// (a named pipe nobody writes to, a device), only a regular file, and only one
// within the size its kind can hold, looked at on what was opened.
//
//     Platform::ReadingFile file = Platform::openFileForReading(path, 16 << 20);
//     if (!file.isOpen())
//         tell(path + " " + Platform::getReadingProblemClause(file, "a side file"));
//     ... read(file.getDescriptor(), ...) ...
//
// Threads: a ReadingFile belongs to the thread that uses it.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform {

class ReadingFile {
public:
    ReadingFile() = default;
    ReadingFile(const ReadingFile&) = delete;
    ReadingFile& operator=(const ReadingFile&) = delete;
    ReadingFile(ReadingFile&& other) noexcept;
    ReadingFile& operator=(ReadingFile&& other) noexcept;
    ~ReadingFile();

    bool isOpen() const { return _descriptor >= 0; }
    int getDescriptor() const { return _descriptor; }
    // The errno of open or fstat; ENOENT for a missing file. 0 when it opened,
    // or when it was refused for its kind or size.
    int getError() const { return _error; }
    // The kind of what is there (the S_IFMT bits), once it could be looked at.
    mode_t getKind() const { return _kind; }
    bool isRegularFile() const;
    std::int64_t getSize() const { return _size; }
    std::int64_t getMostBytes() const { return _mostBytes; }
    bool isTooLarge() const { return isRegularFile() && _size > _mostBytes; }
    void close();
    // Hands the open descriptor over to the caller, who closes it.
    int releaseDescriptor();

private:
    friend ReadingFile openFileForReading(const std::string& path, std::int64_t mostBytes);
    int _descriptor = -1;
    int _error = 0;
    mode_t _kind = 0;
    std::int64_t _size = 0;
    std::int64_t _mostBytes = 0;
};

// Opens the file (through links) without blocking and looks at what was opened:
// it stays open only when it is a regular file of at most mostBytes bytes.
ReadingFile openFileForReading(const std::string& path, std::int64_t mostBytes);

// Why the file was not opened, as the end of a sentence naming it, without a
// full stop: "is a named pipe, not a file", "holds 1.5 GB, more than the 16 MB
// a side file can hold", "cannot be read (permission denied)". what names the
// kind of file for the size ("a side file"). Empty when the file is open.
std::string getReadingProblemClause(const ReadingFile& file, const char* what);

// "a named pipe", "a folder", "a device", "a socket" ... for the S_IFMT bits.
const char* getFileKindName(mode_t kind);

// "1.5 GB", "16 MB", "900 bytes".
std::string getByteCountText(std::int64_t bytes);

// Reads count bytes from the offset, going on after signals; answers 0, or the
// errno, or EIO when the file ends before them (it shrank while read).
int readFully(int descriptor, void* bytes, std::size_t count, std::int64_t offset);

// The whole file into contents, at most mostBytes bytes (checked before
// anything is allocated): 0, or the errno of opening or reading, EINVAL for
// what is no regular file, EFBIG for a file too large. problem (optional)
// receives the clause that says why, as getReadingProblemClause gives it.
int readWholeRegularFile(const std::string& path, std::int64_t mostBytes, std::vector<std::uint8_t>& contents,
                         std::string* problem = nullptr, const char* what = "the file");

} // namespace Platform
