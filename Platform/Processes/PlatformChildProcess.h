// Child processes without a shell: the program and its arguments travel as a
// vector, so no character of a file name can ever become a command. The
// standard descriptors can be redirected; every other descriptor is closed in
// the child.
//
//     int out[2];
//     Platform::createPipe(out);
//     const char* argv[] = {"/bin/echo", "a b;c", nullptr};
//     Platform::ChildDescriptors descriptors;
//     descriptors.output = out[1];
//     pid_t pid = 0;
//     int error = Platform::spawnChildProcess("/bin/echo", argv, descriptors, &pid);
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace Platform {

// The descriptors the child gets as 0, 1 and 2; -1 keeps the parent's.
struct ChildDescriptors {
    int input = -1;
    int output = -1;
    int error = -1;
};

// Starts path with argv (argv[0] first, a null entry last). The vector is
// complete before the call: nothing between fork and exec allocates. Answers 0
// and stores the child's id, or answers the errno of the failed start (a
// program that cannot be executed included).
int spawnChildProcess(const char* path, const char* const* argv, const ChildDescriptors& descriptors, pid_t* pid);

enum class ChildState { running, exited, signalled, unknown };

// Asks without waiting. exited stores the exit code, signalled the signal
// number; unknown means the process is not (or no longer) our child.
ChildState pollChildProcess(pid_t pid, int* code);
// Waits until the child has ended, with the same answers.
ChildState waitForChildProcess(pid_t pid, int* code);
// 0 or the errno.
int signalChildProcess(pid_t pid, int signalNumber);

// Both ends close-on-exec. 0 or the errno.
int createPipe(int descriptors[2]);
// Closes the descriptor unless it is -1, then sets it to -1.
void closeDescriptor(int& descriptor);

// One read, repeated only on EINTR: the count read, 0 at end of file, -1 on
// any other failure (errno tells which).
ssize_t readDescriptor(int descriptor, void* bytes, size_t length);

// Waits until the descriptor is readable or wakeDescriptor (when not -1) is.
// Answers 1 when descriptor is readable (or at its end), 0 when woken, -1 on
// failure.
int waitUntilReadable(int descriptor, int wakeDescriptor);

// The text in single quotes that a POSIX shell reads back as exactly this one
// word, for callers that must hand a command line to a shell.
std::string quoteForShell(const std::string& word);

} // namespace Platform
