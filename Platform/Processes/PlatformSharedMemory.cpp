/*
 * Opens, maps and removes named shared-memory objects that processes of one user find by the same
 * name. Whoever creates the object gives it its size; a later opener checks owner, mode and size
 * before mapping. The descriptor lives only during opening, since the mapping keeps the memory
 * reachable without it.
 */
#include "Platform/Processes/PlatformSharedMemory.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

bool isValidName(const std::string& name)
{
    // The prefix takes at most 19 characters with a ten-digit user id, so 200 more stay below the
    // system's limit of 255.
    if (name.empty() || name.size() > 200)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

} // namespace

std::string getSharedMemoryName(const std::string& name)
{
    return "/zephra-" + std::to_string(geteuid()) + "-" + name;
}

int openSharedMemory(const std::string& name, size_t size, SharedMemory* memory)
{
    *memory = SharedMemory();
    if (!isValidName(name) || size == 0)
        return EINVAL;
    const std::string path = getSharedMemoryName(name);
    bool created = false;
    // O_EXCL tells creator from opener: success means this call made the object and must size it,
    // EEXIST means another did.
    int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        created = true;
    else if (errno == EEXIST)
        fd = shm_open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    struct stat info = {};
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    // Someone else's object under our name, or one others may open, is never used.
    if (info.st_uid != geteuid() || (info.st_mode & 0077) != 0) {
        close(fd);
        return EPERM;
    }
    if (created && ftruncate(fd, off_t(size)) != 0) {
        const int error = errno;
        close(fd);
        // Without the unlink an unsized object would keep the name, and later openers would wait
        // for a size that never comes.
        shm_unlink(path.c_str());
        return error;
    }
    if (!created && info.st_size != off_t(size)) {
        // The other side may not have sized it yet; a moment later it has.
        for (int i = 0; i < 100 && info.st_size == 0; ++i) {
            // Waits 1 ms per turn, at most 100 turns, and only while the size is 0; any other
            // wrong size is refused at once.
            usleep(1000);
            fstat(fd, &info);
        }
        if (info.st_size != off_t(size)) {
            close(fd);
            return EINVAL;
        }
    }
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    close(fd);
    if (address == MAP_FAILED)
        return error;
    memory->address = address;
    memory->size = size;
    return 0;
}

void closeSharedMemory(SharedMemory* memory)
{
    if (memory->address)
        munmap(memory->address, memory->size);
    *memory = SharedMemory();
}

void removeSharedMemory(const std::string& name)
{
    if (isValidName(name))
        shm_unlink(getSharedMemoryName(name).c_str());
}

} // namespace Platform
