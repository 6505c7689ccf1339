// What a test plug-in module records of its host, and what the tests ask of
// the next effect it makes; one per loaded module (FakeVSTGetRecord).
#pragma once

#include <cstdint>

extern "C" {
struct FakeVSTRecord {
    int32_t currentIdAtEntry;
    int32_t opcodeCounts[128];
    int32_t midiEventCount;
    int32_t deltaFrames[8];
    unsigned char midiBytes[8][4];
    void* editorParent;
    int32_t processCalls;
    int32_t processReplacingCalls;
    float sampleRate;
    intptr_t blockSize;
    intptr_t mains;
    intptr_t bypass;
    int32_t liveEffects;
    // Set by the tests before the next effect is made.
    int32_t nextVstVersion;
    int32_t nextFlagsToClear;
    int32_t nextNumOutputs;
    int32_t nextUniqueID;
    // The time information the entry point was given, asked without an effect.
    double beatAtEntry;
    double tempoAtEntry;
    double sampleRateAtEntry;
    int32_t timeFlagsAtEntry;
};
}
