// playInfoStruct: the play settings of an arrangement, 23 native floats
// (92 bytes) kept inline in the arrangement. A voice copies it when it starts
// a note and rewrites the pitch and formant factors of its copy every buffer;
// the resynthesis processor reads the copy through a pointer.
//
//     playInfoStruct info;                 // the defaults
//     processor->setPlayInfo(&info);
//
// Threads: written on the main thread (or by the voice that owns a copy),
// read by the audio thread without a lock, each value whole (copyShared).
#pragma once

#include "KTFoundation/Threads/KTRelaxedValue.h"

struct playInfoStruct {
    // Glide time in seconds between notes; the engine uses no less than 0.0001.
    float portamentoTime = 0.03f;
    float pitchFactor = 1.0f;
    float formantFactor = 1.0f;
    // Free values for experiments, read by the rendering algorithms.
    float testParameters[20] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

    static constexpr int kValueCount = 23;

    // A copy of settings another thread may be writing, value by value.
    static playInfoStruct copyShared(const playInfoStruct& from) noexcept
    {
        playInfoStruct copy;
        copy.portamentoTime = KTLoadRelaxed(from.portamentoTime);
        copy.pitchFactor = KTLoadRelaxed(from.pitchFactor);
        copy.formantFactor = KTLoadRelaxed(from.formantFactor);
        for (int i = 0; i < 20; ++i)
            copy.testParameters[i] = KTLoadRelaxed(from.testParameters[i]);
        return copy;
    }
};

static_assert(sizeof(playInfoStruct) == 92, "the play information is 23 packed floats");
