// Shared memory between processes of one user: a POSIX shared-memory object
// of a fixed size, named per user so that another user's object of the same
// name is never met, created with mode 0600 and refused when it belongs to
// another user, is open to others or has another size.
//
//     Platform::SharedMemory block;
//     if (Platform::openSharedMemory("bridge-cres", 65536, &block) == 0)
//         memcpy(block.address, bytes, length);
//     Platform::closeSharedMemory(&block);        // the object stays for the other side
//
// Threads: any thread; the bytes are the callers' to guard.
#pragma once

#include <cstddef>
#include <string>

namespace Platform {

struct SharedMemory {
    void* address = nullptr;
    size_t size = 0;
};

// "/zephra-<uid>-<name>"; name is a short word of letters, digits and '-'.
std::string getSharedMemoryName(const std::string& name);
// Opens the object, creating it (zero-filled) when there is none, and maps it.
// 0 or an errno: EPERM for an object of another user or one that others may
// open, EINVAL for a bad name or an object of another size.
int openSharedMemory(const std::string& name, size_t size, SharedMemory* memory);
// Unmaps; the object itself stays.
void closeSharedMemory(SharedMemory* memory);
// Removes the object's name; mapped copies stay valid.
void removeSharedMemory(const std::string& name);

} // namespace Platform
