// PlatformAudioUnit: one open Audio Unit as its host sees it. The original
// desktop platform reached units through a generic property interface; here
// each property the host uses is an operation of its own, answering the
// platform's status codes (0 for success, the unit errors below otherwise).
// A component registered with PlatformRegisterAudioComponent opens through
// its factory; Linux has no system units, so the only factories are the
// tests' own.
//
// The parameter listeners stand in for the platform's listener service: a
// listener is told of parameter changes that are announced for a unit with
// PlatformNotifyAudioUnitParameterListeners, whichever code made them (the
// host or the unit's own editor).
//
// Threads: a unit's operations on the thread its host allows (render and
// MIDI on the audio thread, the rest on the main thread). Listener creation,
// registration and disposal: main thread; notifying: any thread, without
// allocating or waiting (a notice given while registrations change is
// dropped).
#pragma once

#include "Platform/PlugIns/PlatformAudioComponents.h"
#include "Platform/Values/PlatformValue.h"

#include <cstdint>
#include <string>
#include <vector>

// The unit interface's status codes that hosts look at.
inline constexpr int32_t kPlatformAudioUnitErrParameter = -50;
inline constexpr int32_t kPlatformAudioUnitErrFormatNotSupported = -10868;
inline constexpr int32_t kPlatformAudioUnitErrUninitialized = -10867;
inline constexpr int32_t kPlatformAudioUnitErrInvalidParameter = -10878;
inline constexpr int32_t kPlatformAudioUnitErrInvalidProperty = -10879;
inline constexpr int32_t kPlatformAudioUnitErrCannotOpen = -2003; // no such component or factory

// The parameter ID that stands for every parameter of a unit.
inline constexpr uint32_t kPlatformAudioUnitAnyParameter = 0xFFFFFFFF;

enum class PlatformAudioUnitScope : uint32_t { global = 0, input = 1, output = 2 };

// What names a view component: the codes of the platform's component
// description (20 bytes there: type, subtype, manufacturer, flags, mask).
struct PlatformAudioUnitViewDescription {
    uint32_t type = 0;
    uint32_t subtype = 0;
    uint32_t manufacturer = 0;
    uint32_t flags = 0;
    uint32_t flagsMask = 0;
};

// Parameter units, by the platform's published numbers.
enum : uint32_t {
    kPlatformAudioUnitParameterUnitGeneric = 0,
    kPlatformAudioUnitParameterUnitIndexed = 1,
    kPlatformAudioUnitParameterUnitBoolean = 2,
    kPlatformAudioUnitParameterUnitPercent = 3,
    kPlatformAudioUnitParameterUnitSeconds = 4,
    kPlatformAudioUnitParameterUnitHertz = 8,
    kPlatformAudioUnitParameterUnitDecibels = 13,
};

struct PlatformAudioUnitParameterInfo {
    std::string cName;
    // Empty when the unit gives no long name.
    std::string name;
    bool hasName = false;
    uint32_t unit = kPlatformAudioUnitParameterUnitGeneric;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
};

struct PlatformAudioUnitPreset {
    int32_t number = 0;
    std::string name;
};

// The platform's linear PCM description; only what hosts set is kept.
struct PlatformAudioStreamFormat {
    double sampleRate = 44100.0;
    uint32_t channelsPerFrame = 2;
};

// A pair of supported channel counts; -1 means any count.
struct PlatformAudioChannelPair {
    int16_t inputs = 0;
    int16_t outputs = 0;
};

// At most two buffers of one channel each: hosted units have at most two
// outputs. A buffer without data asks the unit for its own memory.
struct PlatformAudioUnitBufferList {
    struct Buffer {
        uint32_t channels = 1;
        uint32_t byteSize = 0;
        float* data = nullptr;
    };
    uint32_t count = 0;
    Buffer buffers[2];
};

// The unit asks its host for input: fill list's buffers with frames samples.
using PlatformAudioUnitRenderProc = int32_t (*)(void* host, uint32_t* actionFlags, double sampleTime, uint32_t bus,
    uint32_t frames, PlatformAudioUnitBufferList* list);
// The unit asks its host for the current beat and tempo; non-zero: unknown.
using PlatformAudioUnitBeatAndTempoProc = int32_t (*)(void* host, double* beat, double* tempo);

class PlatformAudioUnit {
public:
    virtual ~PlatformAudioUnit() = default;

    virtual int32_t initialize() = 0;
    virtual int32_t uninitialize() = 0;
    virtual int32_t reset() = 0;

    // Parameters, all of the global scope and element 0.
    // ids has room for capacity IDs; count receives how many were written.
    virtual int32_t getParameterList(uint32_t* ids, uint32_t capacity, uint32_t* count) = 0;
    virtual int32_t getParameterInfo(uint32_t id, PlatformAudioUnitParameterInfo* info) = 0;
    // kPlatformAudioUnitErrInvalidProperty when the parameter has no value texts.
    virtual int32_t getParameterValueStrings(uint32_t id, std::vector<std::string>* strings) = 0;
    virtual int32_t getParameter(uint32_t id, float* value) = 0;
    virtual int32_t setParameter(uint32_t id, float value) = 0;

    // Presets: kPlatformAudioUnitErrInvalidProperty when the unit has none.
    virtual int32_t getFactoryPresets(std::vector<PlatformAudioUnitPreset>* presets) = 0;
    virtual int32_t getCurrentPreset(PlatformAudioUnitPreset* preset) = 0;
    virtual int32_t setCurrentPreset(const PlatformAudioUnitPreset& preset) = 0;
    // The unit's whole state as a dictionary of values (its class information).
    virtual int32_t getClassInfo(Platform::Value* info) = 0;
    virtual int32_t setClassInfo(const Platform::Value& info) = 0;

    // Configuration.
    virtual int32_t setHostCallbacks(void* host, PlatformAudioUnitBeatAndTempoProc beatAndTempo) = 0;
    virtual int32_t setMaximumFramesPerSlice(uint32_t frames) = 0;
    virtual int32_t setRenderCallback(PlatformAudioUnitRenderProc render, void* host) = 0;
    virtual int32_t getStreamFormat(PlatformAudioUnitScope scope, PlatformAudioStreamFormat* format) = 0;
    virtual int32_t setStreamFormat(PlatformAudioUnitScope scope, const PlatformAudioStreamFormat& format) = 0;
    // kPlatformAudioUnitErrInvalidProperty when the unit does not list them.
    virtual int32_t getSupportedNumChannels(std::vector<PlatformAudioChannelPair>* pairs) = 0;

    // Audio thread.
    virtual int32_t midiEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offset) = 0;
    virtual int32_t render(uint32_t* actionFlags, double sampleTime, uint32_t bus, uint32_t frames,
        PlatformAudioUnitBufferList* list) = 0;

    // The unit's own editor views (see PlatformAudioUnitViews.h), in the
    // unit's order; kPlatformAudioUnitErrInvalidProperty for a unit without
    // one, which is every unit that does not say otherwise.
    virtual int32_t getViewComponents(std::vector<struct PlatformAudioUnitViewDescription>* views)
    {
        return kPlatformAudioUnitErrInvalidProperty;
    }
};

// Opens a new instance of the component (its factory's), or answers the error.
int32_t PlatformOpenAudioComponent(const PlatformAudioComponent& component, PlatformAudioUnit** unit);
// Closes an instance opened above (nil: nothing).
void PlatformCloseAudioComponent(PlatformAudioUnit* unit);

//==============================================================================
// Parameter listeners

// object: what the listener registered the parameter with; value: the
// parameter's current value.
using PlatformAudioUnitParameterListenerProc = void (*)(void* listenerData, void* object, uint32_t parameterID, float value);
struct PlatformAudioUnitListener;

int32_t PlatformCreateAudioUnitListener(PlatformAudioUnitParameterListenerProc proc, void* listenerData,
    PlatformAudioUnitListener** listener);
int32_t PlatformAddAudioUnitListenerParameter(PlatformAudioUnitListener* listener, void* object, PlatformAudioUnit* unit,
    uint32_t parameterID);
// Removes every registration of the listener and frees it (nil: nothing).
void PlatformDisposeAudioUnitListener(PlatformAudioUnitListener* listener);
// Tells every listener that registered the unit's parameter; for
// kPlatformAudioUnitAnyParameter, every registration of the unit, each with
// its own parameter.
int32_t PlatformNotifyAudioUnitParameterListeners(PlatformAudioUnit* unit, uint32_t parameterID);
