// KTAudioTimeManagerRequest: one transport wish from a thread that must not
// run the transport itself, queued by the time manager and carried out on the
// main thread in arrival order.
//
// Threads: made by the asking thread, read and released by the main thread.
#pragma once

#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTAudioTimeStamp;

// The request kinds, each made by the manager operation named.
enum : int32_t {
    KTAudioTimeManagerRequestPlay = 1,          // requestPlay
    KTAudioTimeManagerRequestStop = 2,          // requestStop
    KTAudioTimeManagerRequestCycle = 3,         // requestSetCycleRange
    KTAudioTimeManagerRequestPlayRange = 4,     // requestSetPlayRange
    KTAudioTimeManagerRequestTempo = 5,         // requestTempo
    KTAudioTimeManagerRequestSignature = 6,     // requestSignature
    KTAudioTimeManagerRequestSetupMixer = 7,    // requestSetupMixer
    KTAudioTimeManagerRequestTimeMap = 8,       // requestSetTimeMapObjects
    KTAudioTimeManagerRequestSampleRate = 9,    // requestSampleRate
};

// Not registered with a class description: requests never travel by name.
class KTAudioTimeManagerRequest : public KTObject {
public:
    void releaseObjects() override;

    int32_t type = 0;
    int32_t synchronisationMode = 0;
    int32_t cycleMode = 0;
    KTAudioTimeStamp* playRangeStart = nullptr;  // retained
    KTAudioTimeStamp* playRangeStop = nullptr;   // retained
    KTAudioTimeStamp* cycleStart = nullptr;      // retained
    KTAudioTimeStamp* cycleEnd = nullptr;        // retained
    KTList* timeMap = nullptr;                   // retained
    uint32_t mixerArguments[3] = {0, 0, 0};
    double tempo = 0.0;
    double sampleRate = 0.0;
    int32_t signatureDenominator = 0;
    int32_t signatureNumerator = 0;
    // Arrival order across the manager's two queues.
    uint64_t sequence = 0;
};
