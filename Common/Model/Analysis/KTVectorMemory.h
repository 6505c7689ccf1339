// Page-aligned, zero-filled vector memory for the numeric routines, and the
// platform probes the analysis asks before choosing its vector code.
#pragma once

#include <cstddef>

// Nil when the system refuses.
void* vec_malloc(size_t byteCount);
// byteCount is the count given to vec_malloc; nil is ignored.
void vec_free(void* block, size_t byteCount);

// Every processor the program runs on has both.
bool KTSystemSupportsSSE();
bool KTSystemSupportsSSE2();
