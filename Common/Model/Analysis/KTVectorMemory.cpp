/*
 * Forwards buffer requests of the numeric routines to the platform's allocator and answers both
 * processor probes with a constant.
 */
#include "Common/Model/Analysis/KTVectorMemory.h"

#include "Platform/Signal/PlatformVectorMemory.h"

void* vec_malloc(size_t byteCount) { return PlatformAllocateVectorMemory(byteCount); }
void vec_free(void* block, size_t byteCount) { PlatformFreeVectorMemory(block, byteCount); }

bool KTSystemSupportsSSE() { return true; }
bool KTSystemSupportsSSE2() { return true; }
