// The one way to write a file over an existing one: the new contents go to a temporary file
// in the same folder and replace the target only once complete, so a crash or a full disk
// never leaves the target half written.
//
//     Platform::SafeFileWriter writer;
//     if (writer.open(path) == 0 && writer.write(bytes, count) == 0)
//         error = writer.commit();   // fsync, then rename over the target
//     // an uncommitted writer removes its temporary file when destroyed
#pragma once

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

    // ------------------------------------------------------------------ writing
    // Creates the temporary file beside the target (a link at the target is written through).
    // EISDIR when the target is a folder; the target's folder must exist.
    int open(const std::string& targetPath, Options options);
    int open(const std::string& targetPath) { return open(targetPath, Options()); }

    // Read-write and seekable, for callers that patch what they wrote.
    int getFileDescriptor() const { return descriptor; }
    bool isOpen() const { return descriptor >= 0; }

    // Writes the whole count at the current position, or answers the errno.
    int write(const void* bytes, std::size_t length);

    // fsync, carry the target's metadata over, rename over the target, fsync the folder. On
    // failure the temporary file is removed and the target is as it was.
    int commit();

    // Drops the temporary file; the target is untouched.
    void abort();

    const std::string& getTargetPath() const { return targetPath; }
    const std::string& getTemporaryPath() const { return temporaryPath; }

private:
    int descriptor = -1;
    bool targetExisted = false;
    Options options;
    std::string targetPath;
    std::string temporaryPath;
};

} // namespace Platform
