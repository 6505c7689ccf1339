// The VST 2 plug-in interface as this host uses it: the effect record a
// plug-in's entry point answers, the calls between host and plug-in, the
// operation codes and flags, and the event, time and rectangle records they
// pass. Written from the published numbers and layouts; the records are laid
// out as the binary interface needs them on this platform (pointer-sized
// words are intptr_t, so 64-bit plug-ins line up).
#pragma once

#include <cstddef>
#include <cstdint>

struct KTVSTEffect;

using KTVSTHostCallback = intptr_t (*)(KTVSTEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option);
using KTVSTDispatcher = intptr_t (*)(KTVSTEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option);
using KTVSTProcess = void (*)(KTVSTEffect* effect, float** inputs, float** outputs, int32_t frames);
using KTVSTSetParameter = void (*)(KTVSTEffect* effect, int32_t index, float value);
using KTVSTGetParameter = float (*)(KTVSTEffect* effect, int32_t index);
using KTVSTEntry = KTVSTEffect* (*)(KTVSTHostCallback host);

struct KTVSTEffect {
    int32_t magic;
    KTVSTDispatcher dispatcher;
    KTVSTProcess process; // the accumulating routine
    KTVSTSetParameter setParameter;
    KTVSTGetParameter getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t hostWord1; // the host's own: the processor
    intptr_t hostWord2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    KTVSTProcess processReplacing;
    void* processDoubleReplacing;
    char future[56];
};

constexpr int32_t kKTVSTMagic = 0x56737450; // 'VstP'

// Effect flags.
enum : int32_t {
    kKTVSTFlagHasEditor = 1,
    kKTVSTFlagCanMono = 8,
    kKTVSTFlagCanReplacing = 0x10,
    kKTVSTFlagProgramChunks = 0x20,
    kKTVSTFlagIsSynth = 0x100,
};

// Host to plug-in operations.
enum : int32_t {
    kKTVSTEffOpen = 0,
    kKTVSTEffClose = 1,
    kKTVSTEffSetProgram = 2,
    kKTVSTEffGetProgram = 3,
    kKTVSTEffSetProgramName = 4,
    kKTVSTEffGetProgramName = 5,
    kKTVSTEffGetParamLabel = 6,
    kKTVSTEffGetParamDisplay = 7,
    kKTVSTEffGetParamName = 8,
    kKTVSTEffSetSampleRate = 10,
    kKTVSTEffSetBlockSize = 11,
    kKTVSTEffMainsChanged = 12,
    kKTVSTEffEditGetRect = 13,
    kKTVSTEffEditOpen = 14,
    kKTVSTEffEditClose = 15,
    kKTVSTEffEditDraw = 16,
    kKTVSTEffEditMouse = 17,
    kKTVSTEffEditKey = 18,
    kKTVSTEffEditIdle = 19,
    kKTVSTEffGetChunk = 23,
    kKTVSTEffSetChunk = 24,
    kKTVSTEffProcessEvents = 25,
    kKTVSTEffCanBeAutomated = 26,
    kKTVSTEffGetPlugCategory = 35,
    kKTVSTEffSetBypass = 44,
    kKTVSTEffGetVendorString = 47,
    kKTVSTEffCanDo = 51,
    kKTVSTEffGetTailSize = 52,
    kKTVSTEffGetVstVersion = 58,
    kKTVSTEffEditKeyDown = 59,
    kKTVSTEffEditKeyUp = 60,
    kKTVSTEffShellGetNextPlugin = 70,
    kKTVSTEffStartProcess = 71,
    kKTVSTEffStopProcess = 72,
};

// Plug-in to host operations.
enum : int32_t {
    kKTVSTHostAutomate = 0,
    kKTVSTHostVersion = 1,
    kKTVSTHostCurrentId = 2,
    kKTVSTHostIdle = 3,
    kKTVSTHostPinConnected = 4,
    kKTVSTHostGetTime = 7,
    kKTVSTHostNeedIdle = 14,
    kKTVSTHostSizeWindow = 15,
    kKTVSTHostGetSampleRate = 16,
    kKTVSTHostGetBlockSize = 17,
    kKTVSTHostGetCurrentProcessLevel = 23,
    kKTVSTHostGetVendorString = 32,
    kKTVSTHostGetProductString = 33,
    kKTVSTHostGetVendorVersion = 34,
    kKTVSTHostCanDo = 37,
    kKTVSTHostGetLanguage = 38,
    kKTVSTHostGetDirectory = 41,
    kKTVSTHostUpdateDisplay = 42,
};

constexpr int32_t kKTVSTCategoryShell = 10;

// One MIDI event (32 bytes).
struct KTVSTMidiEvent {
    int32_t type; // 1 MIDI
    int32_t byteSize; // 24
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(KTVSTMidiEvent) == 32);

// The events of a slice as the plug-in reads them: a count, a pointer-sized
// reserved word, then that many event pointers.
struct KTVSTEvents {
    int32_t numEvents;
    intptr_t reserved;
    void* events[2];
};
constexpr size_t kKTVSTMaximumMidiEvents = 512;
constexpr size_t kKTVSTEventsBlockSize = offsetof(KTVSTEvents, events) + kKTVSTMaximumMidiEvents * sizeof(void*);

// The host's time information (88 bytes).
struct KTVSTTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};
static_assert(sizeof(KTVSTTimeInfo) == 88);

enum : int32_t {
    kKTVSTTransportPlaying = 2,
    kKTVSTTransportCycleActive = 4,
    kKTVSTNanosValid = 0x100,
    kKTVSTPpqPosValid = 0x200,
    kKTVSTTempoValid = 0x400,
    kKTVSTCyclePosValid = 0x1000,
    kKTVSTTimeSigValid = 0x2000,
};

// An editor rectangle.
struct KTVSTRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
