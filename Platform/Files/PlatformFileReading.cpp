/*
 * Opens a path read-only, looks at what the descriptor refers to, and keeps it open only for a
 * regular file within the caller's byte limit. The outcome travels in a ReadingFile, whose saved
 * errno, kind, size and limit outlast the descriptor, so getReadingProblemClause can explain a
 * refusal afterwards. readWholeRegularFile runs the whole path: open, size the buffer from fstat,
 * then fill it through readFully. A ReadingFile closes its descriptor when destroyed, unless
 * releaseDescriptor has handed it over.
 */
#include "Platform/Files/PlatformFileReading.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace Platform {

// The member initializers have already set _descriptor to -1, so the close() inside the assignment
// finds nothing to close.
ReadingFile::ReadingFile(ReadingFile&& other) noexcept { *this = std::move(other); }

ReadingFile& ReadingFile::operator=(ReadingFile&& other) noexcept
{
    if (this != &other) {
        close();
        _descriptor = other._descriptor;
        _error = other._error;
        _kind = other._kind;
        _size = other._size;
        _mostBytes = other._mostBytes;
        // Without this both objects would hold the same number, and the destructor of other would
        // close the file under its new owner.
        other._descriptor = -1;
    }
    return *this;
}

ReadingFile::~ReadingFile() { close(); }

void ReadingFile::close()
{
    if (_descriptor >= 0)
        ::close(_descriptor);
    _descriptor = -1;
}

int ReadingFile::releaseDescriptor()
{
    // Error, kind and size stay as they were; only isOpen() turns false, so the destructor then
    // leaves the descriptor alone.
    const int descriptor = _descriptor;
    _descriptor = -1;
    return descriptor;
}

bool ReadingFile::isRegularFile() const { return _kind == S_IFREG; }

ReadingFile openFileForReading(const std::string& path, std::int64_t mostBytes)
{
    ReadingFile file;
    file._mostBytes = mostBytes;
    // O_NONBLOCK: opening a named pipe nobody writes to answers at once (and
    // is then refused for its kind); on a regular file it changes nothing.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        // Saved at once, because the stat below may overwrite errno.
        file._error = errno;
        // The kind is still told where it can be seen (a device not allowed to open).
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && file._error != ENOENT)
            file._kind = st.st_mode & S_IFMT;
        return file;
    }
    struct stat st;
    if (::fstat(descriptor, &st) != 0) {
        file._error = errno;
        ::close(descriptor);
        return file;
    }
    // Kind and size are stored before the refusal below, which leaves _error at 0: that
    // combination tells a refused file from one that failed to open.
    file._kind = st.st_mode & S_IFMT;
    file._size = std::int64_t(st.st_size);
    if (!S_ISREG(st.st_mode) || file._size > mostBytes) {
        ::close(descriptor);
        return file;
    }
    file._descriptor = descriptor;
    return file;
}

const char* getFileKindName(mode_t kind)
{
    switch (kind & S_IFMT) {
    case S_IFREG:
        return "a file";
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a named pipe";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFLNK:
        return "a symbolic link";
    default:
        return "a special file";
    }
}

std::string getByteCountText(std::int64_t bytes)
{
    char text[64];
    constexpr double kMega = 1024.0 * 1024.0;
    // Units go by the size before rounding, so 1048575 bytes is still below the MB step and prints
    // as "1024 KB".
    if (bytes >= std::int64_t(1) << 30)
        std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / (kMega * 1024.0));
    else if (bytes >= std::int64_t(1) << 20)
        std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / kMega);
    else if (bytes >= 1024)
        std::snprintf(text, sizeof text, "%.0f KB", double(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    return text;
}

std::string getReadingProblemClause(const ReadingFile& file, const char* what)
{
    if (file.isOpen())
        return std::string();
    // Asked before the errno: a device that could not be opened has both a kind and an error, and
    // the kind says more. Kind 0 means nothing was recorded.
    if (file.getKind() != 0 && !file.isRegularFile())
        return std::string("is ") + getFileKindName(file.getKind()) + ", not a file";
    if (file.isTooLarge())
        return "holds " + getByteCountText(file.getSize()) + ", more than the " + getByteCountText(file.getMostBytes())
            + " " + what + " can hold";
    if (file.getError() == ENOENT)
        return "does not exist";
    std::string reason = std::strerror(file.getError());
    if (!reason.empty())
        reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
    return "cannot be read (" + reason + ")";
}

int readFully(int descriptor, void* bytes, std::size_t count, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        // pread may answer less than was asked. With count 10 and a first answer of 4, the next
        // call asks for 6 bytes at offset + 4. The descriptor's own file position does not move.
        const ssize_t n = ::pread(descriptor, static_cast<char*>(bytes) + done, count - done, off_t(offset) + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += std::size_t(n);
    }
    return 0;
}

int readWholeRegularFile(const std::string& path, std::int64_t mostBytes, std::vector<std::uint8_t>& contents,
                         std::string* problem, const char* what)
{
    contents.clear();
    ReadingFile file = openFileForReading(path, mostBytes);
    if (!file.isOpen()) {
        if (problem)
            *problem = getReadingProblemClause(file, what);
        // A failed open answers its errno even when the clause names the kind. Only refusals by
        // kind or size, which carry no errno, reach the choice below.
        if (file.getError() != 0)
            return file.getError();
        return file.isTooLarge() ? EFBIG : EINVAL;
    }
    // Sized by what fstat said; a file that grew since is read no further.
    contents.resize(std::size_t(file.getSize()));
    if (const int error = readFully(file.getDescriptor(), contents.data(), contents.size(), 0); error != 0) {
        // Drops the partly filled buffer, so a failure never leaves bytes that look like the file.
        contents.clear();
        if (problem) {
            std::string reason = error == EIO ? "it changed while it was read" : std::strerror(error);
            *problem = "cannot be read (" + reason + ")";
        }
        return error;
    }
    return 0;
}

} // namespace Platform
