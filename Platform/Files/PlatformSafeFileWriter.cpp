#include "Platform/Files/PlatformSafeFileWriter.h"

#include "Platform/Files/PlatformFileInfo.h"
#include "Platform/Files/PlatformFileMetadata.h"
#include "Platform/Files/PlatformPaths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace Platform {

// Writing through a link keeps the link: the file it points at is the one replaced, and a
// dangling link is followed by its text to the file it will then point at.
static std::string getWrittenPath(std::string path)
{
    std::string target;
    for (int depth = 0; depth < 40 && readSymbolicLink(path, target) == 0; ++depth) {
        std::string resolved;
        if (resolvePath(path, resolved) == 0)
            return resolved;
        path = (!target.empty() && target.front() == '/') ? target : joinPath(getParentPath(path), target);
    }
    return path;
}

// 0 when the user may write the file or folder st describes, else why not. The kernel
// decides first (groups, access lists, read-only file systems); root, whom the kernel lets
// write anything, is held to the owner's write bit of what it owns and to some write bit
// of what others own.
static int checkUserMayWrite(const std::string& path, const struct stat& st)
{
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return errno == EROFS ? EROFS : EACCES;
    if (geteuid() == 0) {
        const mode_t bits = st.st_uid == 0 ? mode_t(S_IWUSR) : mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
        if ((st.st_mode & bits) == 0)
            return EACCES;
    }
    return 0;
}

static const char* fileKindText(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a named pipe";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    default:
        return "a special file";
    }
}

// Whether the file's attributes forbid replacing it whoever asks: an append-only or an
// immutable file (chattr +a, +i) cannot be renamed over, not even by root.
static const char* getProtectionText(const std::string& path)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return nullptr;
    int flags = 0;
    const bool known = ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(file);
    if (known && (flags & FS_IMMUTABLE_FL) != 0)
        return "is immutable (chattr +i)";
    if (known && (flags & FS_APPEND_FL) != 0)
        return "is append-only (chattr +a)";
    return nullptr;
}

// Whether a folder's sticky bit keeps this user from replacing the file in it: only the
// owner of the file or of the folder (or root) may, as for /tmp.
static bool isKeptByStickyFolder(const struct stat& folder, const struct stat& target)
{
    const uid_t user = geteuid();
    return (folder.st_mode & S_ISVTX) != 0 && user != 0 && target.st_uid != user && folder.st_uid != user;
}

static bool isDanglingLink(const std::string& path, const std::string& written)
{
    struct stat st;
    return written != path && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(written.c_str(), &st) != 0
        && errno == ENOENT;
}

int SafeFileWriter::checkTarget(const std::string& path)
{
    const std::string written = getWrittenPath(path);
    // A link to nothing is not written through, as cp does not: the file it names is not
    // the user's take but whatever its text happens to say.
    if (isDanglingLink(path, written))
        return kDanglingLink;
    struct stat target;
    const bool exists = stat(written.c_str(), &target) == 0;
    if (exists) {
        if (S_ISDIR(target.st_mode))
            return EISDIR;
        if (!S_ISREG(target.st_mode))
            return kNotRegularFile;
        if (getProtectionText(written))
            return EPERM;
        if (const int error = checkUserMayWrite(written, target); error != 0)
            return error;
    } else if (errno != ENOENT) {
        return errno;
    }
    const std::string folder = getParentPath(written);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (const int error = checkUserMayWrite(folder, st); error != 0)
        return error;
    if (exists && isKeptByStickyFolder(st, target))
        return EPERM;
    return 0;
}

std::string SafeFileWriter::findFileInTheWay(const std::string& path)
{
    // Below a file nothing exists, so the first one found going up is the one.
    std::string folder = getParentPath(path);
    for (int depth = 0; depth < 4096; ++depth) {
        struct stat st;
        if (stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return folder;
        const std::string parent = getParentPath(folder);
        if (parent == folder)
            break;
        folder = parent;
    }
    return {};
}

std::string SafeFileWriter::describeRefusal(const std::string& path, int error)
{
    const std::string written = getWrittenPath(path);
    const bool isLink = written != path;
    struct stat target;
    const bool exists = stat(written.c_str(), &target) == 0;
    const std::string folder = getParentPath(written);
    switch (error) {
    case EISDIR:
        return "is a folder";
    case kNotRegularFile:
        if (!exists || S_ISREG(target.st_mode))
            break;
        if (isLink)
            return std::string("is a link to ") + fileKindText(target.st_mode) + " (" + written + "), not to a file";
        return std::string("is ") + fileKindText(target.st_mode) + ", not a file";
    case EACCES:
        if (exists && checkUserMayWrite(written, target) != 0)
            return "is read-only";
        return "is in the folder " + folder + ", which is read-only";
    case EROFS:
        return "is on a read-only file system";
    case ENOENT:
        return "is in the folder " + folder + ", which does not exist";
    case kDanglingLink: {
        std::string text;
        readSymbolicLink(path, text);
        return "is a link to " + text + ", which does not exist";
    }
    case EPERM: {
        if (!exists)
            break;
        if (const char* protection = getProtectionText(written))
            return protection;
        struct stat st;
        if (stat(folder.c_str(), &st) == 0 && isKeptByStickyFolder(st, target))
            return "is another user's file in the shared folder " + folder + ", where only its owner may replace it";
        break;
    }
    case ENOTDIR:
        if (const std::string inTheWay = findFileInTheWay(written); !inTheWay.empty())
            return "cannot be made: " + inTheWay + " is a file, not a folder";
        break;
    default:
        break;
    }
    std::string reason = std::strerror(error);
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
        reason[0] = char(reason[0] - 'A' + 'a');
    return "cannot be written (" + reason + ")";
}

static std::string makeTemporaryName()
{
    std::uint64_t random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random)
        random = std::uint64_t(getpid()) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(std::time(nullptr));
    char name[32];
    std::snprintf(name, sizeof name, ".zsave-%016llx", static_cast<unsigned long long>(random));
    return name;
}

SafeFileWriter::~SafeFileWriter() { abort(); }

SafeFileWriter::SafeFileWriter(SafeFileWriter&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)), folderDescriptor(std::exchange(other.folderDescriptor, -1)),
      targetExisted(other.targetExisted), options(other.options), targetPath(std::move(other.targetPath)),
      temporaryPath(std::move(other.temporaryPath))
{
}

SafeFileWriter& SafeFileWriter::operator=(SafeFileWriter&& other) noexcept
{
    if (this != &other) {
        abort();
        descriptor = std::exchange(other.descriptor, -1);
        folderDescriptor = std::exchange(other.folderDescriptor, -1);
        targetExisted = other.targetExisted;
        options = other.options;
        targetPath = std::move(other.targetPath);
        temporaryPath = std::move(other.temporaryPath);
    }
    return *this;
}

int SafeFileWriter::open(const std::string& path, Options newOptions)
{
    abort();
    options = newOptions;
    if (const int refused = checkTarget(path); refused != 0)
        return refused;
    targetPath = getWrittenPath(path);

    struct stat target;
    targetExisted = stat(targetPath.c_str(), &target) == 0;

    // O_EXCL on a name of our own rather than mkstemp: the umask then applies to a new file.
    // The folder is held open: a temporary file is removed from it even when the folder was
    // renamed or moved meanwhile.
    const std::string folder = getParentPath(targetPath);
    folderDescriptor = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0)
        return errno;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = makeTemporaryName();
        temporaryPath = joinPath(folder, name);
        descriptor = ::openat(folderDescriptor, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            break;
        if (errno != EEXIST) {
            const int error = errno;
            temporaryPath.clear();
            abort();
            return error;
        }
    }
    if (descriptor < 0) {
        temporaryPath.clear();
        abort();
        return EEXIST;
    }
    if (targetExisted) {
        // The new file keeps the owner and group of the one it replaces, as cp and sox keep
        // them: root rendering over a user's take leaves it the user's. Whoever may not give
        // a file away keeps at least the group, when it is one of theirs; the set-user and
        // set-group bits go with an owner or group that could not be kept.
        mode_t mode = target.st_mode & 07777;
        if (fchown(descriptor, target.st_uid, target.st_gid) != 0) {
            if (fchown(descriptor, uid_t(-1), target.st_gid) != 0)
                mode &= ~mode_t(S_ISGID);
            mode &= ~mode_t(S_ISUID);
        }
        if (fchmod(descriptor, mode) != 0) {
            const int error = errno;
            abort();
            return error;
        }
    }
    return 0;
}

int SafeFileWriter::write(const void* bytes, std::size_t length)
{
    if (descriptor < 0)
        return EBADF;
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    while (length > 0) {
        const ssize_t written = ::write(descriptor, at, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        at += written;
        length -= std::size_t(written);
    }
    return 0;
}

int SafeFileWriter::commit()
{
    if (descriptor < 0)
        return EBADF;
    int error = fsync(descriptor) == 0 ? 0 : errno;
    if (error == 0)
        error = checkTarget(targetPath);
    if (error == 0 && targetExisted && (options.keepTypeAndCreator || options.keepResourceFork))
        error = keepMetadataOnReplace(targetPath, descriptor, options.keepResourceFork);
    if (error != 0) {
        abort();
        return error;
    }
    const int fd = std::exchange(descriptor, -1);
    if (::close(fd) != 0) {
        error = errno;
        abort();
        return error;
    }
    if (rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        error = errno;
        abort();
        return error;
    }
    temporaryPath.clear();
    ::close(std::exchange(folderDescriptor, -1));

    // The rename itself is only durable once the folder is flushed.
    const int folder = ::open(getParentPath(targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        ::close(folder);
    }

    // A side file stays by the name, so what must not be kept is taken out after the rename.
    if (!targetExisted)
        return 0;
    if (!options.keepTypeAndCreator && (error = setTypeAndCreator(targetPath, TypeAndCreator())) != 0)
        return error;
    if (!options.keepResourceFork && (error = removeResourceFork(targetPath)) != 0)
        return error;
    return 0;
}

void SafeFileWriter::abort()
{
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
    if (!temporaryPath.empty()) {
        if (folderDescriptor < 0 || unlinkat(folderDescriptor, std::string(getLastPathComponent(temporaryPath)).c_str(), 0) != 0)
            unlink(temporaryPath.c_str());
        temporaryPath.clear();
    }
    if (folderDescriptor >= 0)
        ::close(std::exchange(folderDescriptor, -1));
}

} // namespace Platform
