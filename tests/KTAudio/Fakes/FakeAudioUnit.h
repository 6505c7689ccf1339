// An Audio Unit of the tests' own, opened through a component the test
// registers: a gain effect (or an instrument that sounds its notes) with
// scripted parameters, presets, channel rules and failures, and a record of
// what its host asked of it. Its output for channel j is the host's input
// channel j (mod the input count) times parameter 0, plus, for an instrument,
// the velocity / 127 of the last note-on from that note's offset on.
#pragma once

#include "Platform/PlugIns/PlatformAudioUnit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A test fills in the script, and the unit opened from it answers its host from that script while
// recording the calls made to it. The constructor copies the parameters, so later edits to their
// values in the script do not reach an open unit; errors, presets and channel rules are read
// through the pointer at each call and can be changed midway. The host sets formats and the
// maximum slice first, then initialises, then renders, since the setters refuse an initialised
// unit and render refuses an uninitialised one.
struct FakeAudioUnitScript {
    struct Parameter {
        uint32_t id;
        PlatformAudioUnitParameterInfo info;
        float value;
        std::vector<std::string> valueStrings; // none: the unit has no value texts
    };
    // Order matters: the first entry is the gain that render applies, and the saved state stores
    // the values by position, not by id.
    std::vector<Parameter> parameters;
    std::vector<PlatformAudioUnitPreset> presets; // none: the property does not exist
    // Kept apart from channelPairs so that a unit can also answer successfully with an empty list;
    // when false, the query fails as an invalid property.
    bool listsChannels = false;
    std::vector<PlatformAudioChannelPair> channelPairs;
    int32_t channelListError = 0;
    // Channel counts (inputs, outputs) that initialising refuses.
    std::vector<std::pair<uint32_t, uint32_t>> refusedCounts;
    // Any nonzero error in the script is returned as it stands, before the call has its usual
    // effect.
    int32_t initializeError = 0;
    int32_t renderError = 0;
    int32_t parameterInfoError = 0;
    int32_t setParameterError = 0;
    int32_t classInfoError = 0;
    bool classInfoWithoutData = false;

    // Not owned: the constructor sets it and the destructor clears it.
    class FakeAudioUnit* opened = nullptr; // the last instance
    // The editor views the unit names; none: it has no view of its own.
    std::vector<PlatformAudioUnitViewDescription> viewComponents;
};

class FakeAudioUnit : public PlatformAudioUnit {
public:
    using Parameter = FakeAudioUnitScript::Parameter;

    explicit FakeAudioUnit(FakeAudioUnitScript* script) : script(script), parameters(script->parameters)
    {
        script->opened = this;
        std::memset(midi, 0, sizeof(midi));
    }
    ~FakeAudioUnit() override
    {
        // With two units open on one script, destroying the older one must not clear the pointer
        // to the newer.
        if (script->opened == this)
            script->opened = nullptr;
    }

    static PlatformAudioUnit* open(const PlatformAudioComponent& component)
    {
        // The cast is unchecked, so the component's factoryData must point to a
        // FakeAudioUnitScript that outlives the unit, whose destructor still reads it.
        return new FakeAudioUnit(static_cast<FakeAudioUnitScript*>(component.factoryData));
    }

    int32_t initialize() override
    {
        // Counted before the failures below, so refused attempts count too.
        ++initializeCount;
        if (script->initializeError)
            return script->initializeError;
        // Both counts must match the current formats: a refused {1, 2} blocks mono in with stereo
        // out, but not stereo in with stereo out.
        for (const auto& [in, out] : script->refusedCounts)
            if (in == inputFormat.channelsPerFrame && out == outputFormat.channelsPerFrame)
                return kPlatformAudioUnitErrFormatNotSupported;
        initialized = true;
        return 0;
    }
    int32_t uninitialize() override
    {
        // Only the flag changes: buffers, formats, parameter values and recorded MIDI events stay,
        // and the format and slice setters are accepted again.
        initialized = false;
        return 0;
    }
    int32_t reset() override
    {
        ++resetCount;
        return 0;
    }
    int32_t getParameterList(uint32_t* ids, uint32_t capacity, uint32_t* count) override
    {
        *count = 0;
        // The count is of ids written, not of parameters held: three parameters with a capacity of
        // 2 give 2.
        for (const auto& p : parameters)
            if (*count < capacity)
                ids[(*count)++] = p.id;
        return 0;
    }
    int32_t getParameterInfo(uint32_t id, PlatformAudioUnitParameterInfo* info) override
    {
        if (script->parameterInfoError)
            return script->parameterInfoError;
        Parameter* p = find(id);
        if (!p)
            return kPlatformAudioUnitErrInvalidParameter;
        *info = p->info;
        return 0;
    }
    int32_t getParameterValueStrings(uint32_t id, std::vector<std::string>* strings) override
    {
        // An unknown id and a parameter without texts give the same error here, unlike the other
        // parameter calls, which report an invalid parameter.
        Parameter* p = find(id);
        if (!p || p->valueStrings.empty())
            return kPlatformAudioUnitErrInvalidProperty;
        *strings = p->valueStrings;
        return 0;
    }
    int32_t getParameter(uint32_t id, float* value) override
    {
        Parameter* p = find(id);
        if (!p)
            return kPlatformAudioUnitErrInvalidParameter;
        *value = p->value;
        return 0;
    }
    int32_t setParameter(uint32_t id, float value) override
    {
        if (script->setParameterError)
            return script->setParameterError;
        Parameter* p = find(id);
        if (!p)
            return kPlatformAudioUnitErrInvalidParameter;
        // Stored as given, without clamping to the range in the parameter's info.
        p->value = value;
        return 0;
    }
    // The unit's own editor moves a control.
    void editorChanges(uint32_t id, float value)
    {
        // The value is stored before the listeners are told, so one that reads it back gets the
        // new value.
        setParameter(id, value);
        PlatformNotifyAudioUnitParameterListeners(this, id);
    }
    int32_t getFactoryPresets(std::vector<PlatformAudioUnitPreset>* presets) override
    {
        if (script->presets.empty())
            return kPlatformAudioUnitErrInvalidProperty;
        *presets = script->presets;
        return 0;
    }
    int32_t getCurrentPreset(PlatformAudioUnitPreset* preset) override
    {
        *preset = currentPreset;
        return 0;
    }
    int32_t setCurrentPreset(const PlatformAudioUnitPreset& preset) override
    {
        // Any preset is accepted, listed in the script or not, and no parameter value changes with
        // it.
        currentPreset = preset;
        return 0;
    }
    // The state: a dictionary of the codes, the name and "data", one float per parameter.
    int32_t getClassInfo(Platform::Value* info) override
    {
        if (script->classInfoError)
            return script->classInfoError;
        Platform::Value::Dictionary entries;
        entries.emplace_back(Platform::Value(u"version"), Platform::Value(int64_t(0)));
        entries.emplace_back(Platform::Value(u"name"), Platform::Value(std::u16string(u"User Preset")));
        if (!script->classInfoWithoutData) {
            // Values are packed in parameter order without ids, so three parameters make 12 bytes.
            Platform::Value::Data bytes(parameters.size() * sizeof(float));
            for (size_t i = 0; i < parameters.size(); ++i)
                std::memcpy(bytes.data() + i * sizeof(float), &parameters[i].value, sizeof(float));
            entries.emplace_back(Platform::Value(u"data"), Platform::Value(std::move(bytes)));
        }
        *info = Platform::Value(std::move(entries));
        return 0;
    }
    int32_t setClassInfo(const Platform::Value& info) override
    {
        ++classInfoSetCount;
        const auto* entries = info.getDictionary();
        if (!entries)
            return kPlatformAudioUnitErrInvalidProperty;
        // Only the "data" entry matters; other keys are skipped, and a state without version or
        // name is accepted.
        for (const auto& [key, value] : *entries) {
            if (!key.getString() || *key.getString() != u"data" || !value.getData())
                continue;
            const Platform::Value::Data& bytes = *value.getData();
            // Checked before anything is copied, so a state of the wrong size leaves every value
            // as it was.
            if (bytes.size() != parameters.size() * sizeof(float))
                return kPlatformAudioUnitErrInvalidProperty;
            for (size_t i = 0; i < parameters.size(); ++i)
                std::memcpy(&parameters[i].value, bytes.data() + i * sizeof(float), sizeof(float));
            return 0;
        }
        // Reached when no entry holds usable data, as with a state saved under
        // classInfoWithoutData.
        return kPlatformAudioUnitErrInvalidProperty;
    }
    int32_t setHostCallbacks(void* host, PlatformAudioUnitBeatAndTempoProc proc) override
    {
        beatAndTempoHost = host;
        beatAndTempo = proc;
        return 0;
    }
    int32_t setMaximumFramesPerSlice(uint32_t frames) override
    {
        if (initialized)
            return kPlatformAudioUnitErrUninitialized; // only while uninitialised
        maximumFrames = frames;
        // Sizes and silences the buffers; render relies on each holding maximumFrames samples.
        for (auto& buffer : ownOutput)
            buffer.assign(frames, 0.0f);
        for (auto& buffer : ownInput)
            buffer.assign(frames, 0.0f);
        return 0;
    }
    int32_t setRenderCallback(PlatformAudioUnitRenderProc proc, void* host) override
    {
        renderProc = proc;
        renderHost = host;
        return 0;
    }
    int32_t getStreamFormat(PlatformAudioUnitScope scope, PlatformAudioStreamFormat* format) override
    {
        *format = scope == PlatformAudioUnitScope::input ? inputFormat : outputFormat;
        return 0;
    }
    int32_t setStreamFormat(PlatformAudioUnitScope scope, const PlatformAudioStreamFormat& format) override
    {
        // Formats stay fixed while initialised, so the channel counts that initialize checked are
        // those render uses.
        if (initialized)
            return kPlatformAudioUnitErrUninitialized;
        (scope == PlatformAudioUnitScope::input ? inputFormat : outputFormat) = format;
        return 0;
    }
    int32_t getSupportedNumChannels(std::vector<PlatformAudioChannelPair>* pairs) override
    {
        if (script->channelListError)
            return script->channelListError;
        if (!script->listsChannels)
            return kPlatformAudioUnitErrInvalidProperty;
        *pairs = script->channelPairs;
        return 0;
    }
    int32_t midiEvent(uint32_t status, uint32_t data1, uint32_t data2, uint32_t offset) override
    {
        // Events after the sixteenth are dropped, yet the call still succeeds.
        if (midiCount < 16)
            midi[midiCount++] = {status, data1, data2, offset};
        return 0;
    }
    int32_t render(uint32_t*, double sampleTime, uint32_t, uint32_t frames, PlatformAudioUnitBufferList* list) override
    {
        if (script->renderError)
            return script->renderError;
        // More frames than maximumFrames, or more than two output channels, would run past the
        // unit's own buffers.
        if (!initialized || frames > maximumFrames || list->count > 2)
            return kPlatformAudioUnitErrParameter;
        // Keeps the last eight times: the ninth successful render overwrites slot 0. Refused
        // renders are not recorded.
        sampleTimes[renderCount++ % 8] = sampleTime;
        const uint32_t inputs = inputFormat.channelsPerFrame;
        if (renderProc && inputs > 0) {
            PlatformAudioUnitBufferList in;
            // Six input channels still pull only two, the number of buffers in ownInput.
            in.count = std::min<uint32_t>(inputs, 2);
            // One channel per buffer, 4 bytes per float sample: 512 frames give 2048 bytes.
            for (uint32_t i = 0; i < in.count; ++i)
                in.buffers[i] = {1, frames * 4, ownInput[i].data()};
            // The mix below reads ownInput, so the host's input is heard only if written into the
            // memory handed over here.
            renderProc(renderHost, nullptr, sampleTime, 1, frames, &in);
        }
        const float gain = parameters.empty() ? 1.0f : parameters[0].value;
        for (uint32_t j = 0; j < list->count; ++j) {
            float* out = ownOutput[j].data();
            // Mono input feeds both outputs, as 0 % 1 and 1 % 1 are both 0. Testing inputs first
            // also keeps the modulo from dividing by zero.
            for (uint32_t f = 0; f < frames; ++f)
                out[f] = inputs > 0 ? gain * ownInput[j % std::min<uint32_t>(inputs, 2)][f] : 0.0f;
            // The mask drops the MIDI channel, so 0x90 and 0x93 both count as note-ons. Render
            // leaves the events recorded, so a later render sounds them again from the same
            // offset.
            for (uint32_t m = 0; m < midiCount; ++m)
                if ((midi[m].status & 0xF0) == 0x90)
                    for (uint32_t f = midi[m].offset; f < frames; ++f)
                        out[f] += float(midi[m].data2) / 127.0f;
            // The list is pointed at the unit's own memory, which the next render overwrites and a
            // new maximum slice may reallocate.
            list->buffers[j].data = out;
        }
        return 0;
    }

    int32_t getViewComponents(std::vector<PlatformAudioUnitViewDescription>* views) override
    {
        if (script->viewComponents.empty())
            return kPlatformAudioUnitErrInvalidProperty;
        *views = script->viewComponents;
        return 0;
    }

    struct Midi {
        uint32_t status, data1, data2, offset;
    };

    FakeAudioUnitScript* script;
    std::vector<FakeAudioUnitScript::Parameter> parameters;
    bool initialized = false;
    int initializeCount = 0;
    int resetCount = 0;
    int classInfoSetCount = 0;
    // Zero until the host sets it, so until then render refuses any slice with frames in it.
    uint32_t maximumFrames = 0;
    PlatformAudioStreamFormat inputFormat{44100.0, 2};
    PlatformAudioStreamFormat outputFormat{44100.0, 2};
    PlatformAudioUnitPreset currentPreset{-1, "User Preset"};
    void* beatAndTempoHost = nullptr;
    PlatformAudioUnitBeatAndTempoProc beatAndTempo = nullptr;
    PlatformAudioUnitRenderProc renderProc = nullptr;
    void* renderHost = nullptr;
    std::vector<float> ownInput[2];
    std::vector<float> ownOutput[2];
    // Only the first midiCount entries are recorded events.
    Midi midi[16];
    uint32_t midiCount = 0;
    // The latest time is at (renderCount - 1) % 8: after ten renders, slot 1.
    double sampleTimes[8] = {};
    int renderCount = 0;

private:
    // Returns the first match if ids repeat, and null for an unknown id. The pointer leads into
    // the unit's own copy, so writing through it leaves the script unchanged.
    Parameter* find(uint32_t id)
    {
        for (auto& p : parameters)
            if (p.id == id)
                return &p;
        return nullptr;
    }
};
