// The one way to write a file over an existing one: the new contents go to a temporary file
// in the same folder and replace the target only once complete, so a crash or a full disk
// never leaves the target half written.
//
// It is also the one place that decides whether a file of the user may be replaced at all
// (checkTarget): only a regular file the user may write, in a folder the user may write.
// A link is written through, to the file it names, and stays a link; a link to nothing is
// not written through (as cp refuses it); a device, a named pipe or a socket, directly or
// behind a link, is never replaced. The new file keeps the replaced one's permission bits,
// and its owner and group where the user may give them (root, or a group of the user's).
//
//     Platform::SafeFileWriter writer;
//     if (writer.open(path) == 0 && writer.write(bytes, count) == 0)
//         error = writer.commit();   // fsync, then rename over the target
//     // an uncommitted writer removes its temporary file when destroyed
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace Platform {

class SafeFileWriter {
public:
    // What of the replaced file's metadata the new file keeps. Its permission bits always stay.
    struct Options {
        bool keepTypeAndCreator = true;
        bool keepResourceFork = true;
    };

    // ------------------------------------------------------------------ construction
    SafeFileWriter() = default;
    ~SafeFileWriter();
    SafeFileWriter(SafeFileWriter&& other) noexcept;
    SafeFileWriter& operator=(SafeFileWriter&& other) noexcept;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // ------------------------------------------------------------------ the rule
    // Whether the file at path may be written, before anything is: 0 when it may; otherwise
    // EISDIR for a folder, kNotRegularFile for a device, a named pipe, a socket or another
    // file that is not a regular one (directly or behind a link), EACCES for a file or a
    // folder the user has no write permission for, EROFS for a read-only file system,
    // ENOENT for a missing folder and ENOTDIR for a file where a folder belongs,
    // kDanglingLink for a link to nothing, EPERM for a file that may not be replaced
    // whatever its bits say: append-only or immutable, or another user's file in a folder
    // whose sticky bit keeps it for its owner (as /tmp).
    //
    // The permission is the user's own write bit: a file the user owns without its owner's
    // write bit is read-only for its owner even when that owner is root, as it is for cp run
    // by anyone else; root passes over other users' bits, but not over a file or folder that
    // nobody may write.
    static int checkTarget(const std::string& targetPath);
    static constexpr int kNotRegularFile = EINVAL;
    static constexpr int kDanglingLink = ENOLINK;

    // A clause that says why checkTarget refused the path, for sentences such as "take.wav
    // is read-only, so ...": "is a folder", "is a named pipe, not a file", "is read-only",
    // "is in a read-only folder", "is in a folder that does not exist", "is on a read-only
    // file system", "is in no folder: /home/me/a is a file", "is a link to notes.txt, which
    // does not exist", "is append-only (chattr +a)", "is another user's file in the shared
    // folder /tmp, where only its owner may replace it" and the like.
    static std::string describeRefusal(const std::string& targetPath, int error);

    // The first folder on the way to path that is not one: the nearest ancestor that
    // exists and is a file (or another non-folder). Empty when every existing ancestor is
    // a folder.
    static std::string findFileInTheWay(const std::string& path);

    // ------------------------------------------------------------------ writing
    // Creates the temporary file beside the target (a link at the target is written through),
    // after checkTarget, whose refusal it answers.
    int open(const std::string& targetPath, Options options);
    int open(const std::string& targetPath) { return open(targetPath, Options()); }

    // Read-write and seekable, for callers that patch what they wrote.
    int getFileDescriptor() const { return descriptor; }
    bool isOpen() const { return descriptor >= 0; }

    // Writes the whole count at the current position, or answers the errno.
    int write(const void* bytes, std::size_t length);

    // fsync, carry the target's metadata over, rename over the target, fsync the folder. The
    // target is looked at once more first: one that became read-only or was replaced by a
    // pipe meanwhile is refused as open would. On failure the temporary file is removed and
    // the target is as it was.
    int commit();

    // Drops the temporary file; the target is untouched.
    void abort();

    const std::string& getTargetPath() const { return targetPath; }
    const std::string& getTemporaryPath() const { return temporaryPath; }

private:
    int descriptor = -1;
    int folderDescriptor = -1; // the folder of the temporary file, while there is one
    bool targetExisted = false;
    Options options;
    std::string targetPath;
    std::string temporaryPath;
};

} // namespace Platform
