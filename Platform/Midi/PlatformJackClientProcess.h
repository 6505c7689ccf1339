// The process of another program's JACK client, and whether it is stopped (a
// job stopped with Ctrl-Z, a SIGSTOP, a debugger at a breakpoint): a stopped
// client runs none of its cycles, and the server then runs no client that
// listens to its ports either. libjack gives every client a socket of its
// own for the server's notifications, bound to "jack_<client>_<user>_<n>" in
// its folder for the server (/dev/shm): the process holding that socket is
// the client's. Linux only; elsewhere, or for a client of another user,
// another network namespace or another machine, none is found.
//
//     const int pid = Platform::findJackClientProcess("seq");
//     if (pid > 0 && Platform::isProcessStopped(pid)) { /* it plays nothing now */ }
//
// Threads: any; both read /proc, and the first may take a few milliseconds.
#pragma once

#include <string>

namespace Platform {

// The process id, or 0 when no process of this user but this one holds the
// client's socket (none, this one, or more than one: a child started by the
// client's process may hold it too).
int findJackClientProcess(const std::string& clientName);
// Whether the process exists and is stopped.
bool isProcessStopped(int pid);

} // namespace Platform
