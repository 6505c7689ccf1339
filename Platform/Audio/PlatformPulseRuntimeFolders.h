// The PulseAudio client library, asked by RtAudio whether a sound server is
// there, makes a runtime folder "pulse-XXXXXXXXXXXX" in TMPDIR when the
// session has no XDG_RUNTIME_DIR, and leaves it behind, empty, whether a
// server answered or not. The program notes the folders there at its start
// and takes away, at its end, the empty ones made since.
//
//     Platform::notePulseRuntimeFolders();          // at the start of main
//     std::atexit(Platform::removeNewPulseRuntimeFolders);
//
// Threads: the main thread (and the exit handlers).
#pragma once

#include <string>
#include <vector>

namespace Platform {

// The folder temporary files go to: TMPDIR, else /tmp.
std::string getTemporaryFolder();
// The names of the "pulse-*" folders in the temporary folder now, sorted.
std::vector<std::string> listPulseRuntimeFolders();
void notePulseRuntimeFolders();
// Removes the "pulse-*" folders of the temporary folder that were not there
// when notePulseRuntimeFolders ran and are empty (one in use by a server is
// never empty, and a folder that is not empty is never touched).
void removeNewPulseRuntimeFolders();

} // namespace Platform
