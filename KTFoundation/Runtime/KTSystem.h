// Process-wide helpers: the system clock, the interrupt level that the audio
// devices raise around real-time processing, and source-file names for
// assertions.
//
// Threads: any thread; the interrupt level is one atomic count for the whole process.
#pragma once

// Seconds since system start-up.
double KTSystemTime();

void KTInterruptLevelWasEntered();
void KTInterruptLevelWillExit();
bool KTIsRunningAtInterruptLevel();

// The text after the last '/' or '\' of a path (the last character is never
// taken for a separator); the whole path when there is none.
const char* KTNameOfFilenameInCPath(const char* path);
