// A VST 2 plug-in of the tests' own, built in several variants from this one
// source (FAKE_VST_VARIANT): an effect with parameters, programs and an
// editor, the same with its bank kept as one chunk, an instrument that
// records the MIDI it gets, a shell of two plug-ins, one that crashes when it
// is opened, one that never finishes opening and one with more outputs than
// a host can take. Whatever the
// host passes is recorded where the tests read it (FakeVSTGetRecord).
#include "FakeVSTRecord.h"

#include "KTAudio/PlugIns/KTVSTInterface.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

// Macros rather than an enum because #if has to compare them; there an enumerator's name would
// count as 0.
#define FAKE_VST_EFFECT 1
#define FAKE_VST_CHUNKS 2
#define FAKE_VST_SYNTH 3
#define FAKE_VST_SHELL 4
#define FAKE_VST_CRASH 5
#define FAKE_VST_WIDE 6
#define FAKE_VST_HANG 7

#ifndef FAKE_VST_VARIANT
#define FAKE_VST_VARIANT FAKE_VST_EFFECT
#endif

namespace {
// Filled by position, so the values must keep the order of the fields in FakeVSTRecord. The 2400
// lands in nextVstVersion.
FakeVSTRecord gRecord = {0, {}, 0, {}, {}, nullptr, 0, 0, 0, 0, 0, 0, 0, 2400, 0, 0, 0, 0.0, 0.0, 0.0, 0};
KTVSTHostCallback gHost = nullptr;

constexpr int kParams = 3;
constexpr int kPrograms = 4;

// Owns the effect the host sees: effect.object points back to the whole, and deleting the whole
// frees the effect. The chunk is kept here because the host receives a pointer into it.
struct Fake {
    KTVSTEffect effect;
    float parameters[kPrograms][kParams];
    // A name set by the host fills at most 24 bytes. The four behind them stay zero from the
    // construction and end a name of full length.
    char names[kPrograms][28];
    int32_t program = 0;
    int32_t vstVersion = 2400;
    std::vector<char> chunk;
    KTVSTRect rect = {0, 0, 0, 0};
};

Fake* fakeOf(KTVSTEffect* effect) { return static_cast<Fake*>(effect->object); }

// Output = input × (2 × parameter 0); the instrument writes each event's
// velocity at its frame.
void render(KTVSTEffect* effect, float** inputs, float** outputs, int32_t frames, bool accumulate)
{
    Fake* fake = fakeOf(effect);
    // Parameters start at 0.5, so an untouched program has a gain of 1 and passes its input
    // through.
    const float gain = 2.0f * fake->parameters[fake->program][0];
    for (int c = 0; c < effect->numOutputs; ++c)
        for (int32_t i = 0; i < frames; ++i) {
            // Outputs beyond the inputs get silence: both channels of the instrument, or channels
            // 2 to 39 of the wide variant.
            float value = 0.0f;
            if (c < effect->numInputs)
                value = inputs[c][i] * gain;
            outputs[c][i] = accumulate ? outputs[c][i] + value : value;
        }
#if FAKE_VST_VARIANT == FAKE_VST_SYNTH
    // Writes over the samples from the loop above, even when accumulating. Velocity 127 gives 1.0,
    // and 64 about 0.504. Eight is what the record can hold, though the count may be higher. The
    // events stay recorded, so they sound in each block until the host sends another list.
    for (int e = 0; e < gRecord.midiEventCount && e < 8; ++e)
        if (gRecord.deltaFrames[e] < frames)
            for (int c = 0; c < effect->numOutputs; ++c)
                outputs[c][gRecord.deltaFrames[e]] = gRecord.midiBytes[e][2] / 127.0f;
#endif
}

// Adds to what the outputs hold, so the host has to clear them first. The separate counters show
// which of the two entry points it picked.
void process(KTVSTEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    ++gRecord.processCalls;
    render(effect, inputs, outputs, frames, true);
}

void processReplacing(KTVSTEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    ++gRecord.processReplacingCalls;
    render(effect, inputs, outputs, frames, false);
}

// Changes the current program only. An index outside the three parameters is ignored, and the
// value is stored without limiting it to a range.
void setParameter(KTVSTEffect* effect, int32_t index, float value)
{
    Fake* fake = fakeOf(effect);
    if (index >= 0 && index < kParams)
        fake->parameters[fake->program][index] = value;
}

float getParameter(KTVSTEffect* effect, int32_t index)
{
    Fake* fake = fakeOf(effect);
    return index >= 0 && index < kParams ? fake->parameters[fake->program][index] : 0.0f;
}

// Copies up to and including the final zero without a limit, so the host's buffer needs room for
// the longest text, a program name of 24 characters and its zero.
void copyText(void* pointer, const char* text) { std::strcpy(static_cast<char*>(pointer), text); }

KTVSTEffect* makeEffect(int32_t uniqueID);

intptr_t dispatcher(KTVSTEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* pointer, float option)
{
    Fake* fake = fakeOf(effect);
    // Counted before the switch, so opcodes without a case show up too. The bounds are those of
    // the array.
    if (opcode >= 0 && opcode < 128)
        ++gRecord.opcodeCounts[opcode];
    switch (opcode) {
    case kKTVSTEffOpen:
#if FAKE_VST_VARIANT == FAKE_VST_CRASH
        // Ends the whole process, so this variant can be opened only in one the tests can afford
        // to lose.
        std::abort();
#elif FAKE_VST_VARIANT == FAKE_VST_HANG
        // Until the host ends the process.
        for (;;)
            pause();
#endif
        return 0;
    case kKTVSTEffClose:
        // The count lives in the module's record, so it can still be read after the fake is gone.
        // The effect pointer is dead once this returns.
        --gRecord.liveEffects;
        delete fake;
        return 0;
    case kKTVSTEffSetProgram:
        // A program out of range leaves the current one. Each program has its own parameters, so a
        // switch changes the gain from the next block on.
        if (value >= 0 && value < kPrograms)
            fake->program = int32_t(value);
        return 0;
    case kKTVSTEffGetProgram:
        return fake->program;
    case kKTVSTEffSetProgramName:
        std::strncpy(fake->names[fake->program], static_cast<char*>(pointer), 24);
        return 0;
    case kKTVSTEffGetProgramName:
        copyText(pointer, fake->names[fake->program]);
        return 0;
    case kKTVSTEffGetParamLabel:
        copyText(pointer, index == 0 ? "dB" : "%");
        return 0;
    case kKTVSTEffGetParamDisplay:
        copyText(pointer, "0.50");
        return 0;
    case kKTVSTEffGetParamName:
        copyText(pointer, index == 0 ? "Gain" : index == 1 ? "Mix" : "Tone");
        return 0;
    case kKTVSTEffSetSampleRate:
        gRecord.sampleRate = option;
        return 0;
    case kKTVSTEffSetBlockSize:
        gRecord.blockSize = value;
        return 0;
    case kKTVSTEffMainsChanged:
        gRecord.mains = value;
        return 0;
    // The rectangle is all zeros until the editor opens, so the answer before that has no size and
    // the host must ask again afterwards.
    case kKTVSTEffEditGetRect:
        *static_cast<KTVSTRect**>(pointer) = &fake->rect;
        return 1;
    case kKTVSTEffEditOpen:
        gRecord.editorParent = pointer;
        fake->rect = {0, 0, 300, 400};
        return 1;
    case kKTVSTEffGetChunk: {
        // The chunk: the program, then every parameter of every program.
        fake->chunk.assign(sizeof(fake->parameters) + sizeof(int32_t), 0);
        // The size is 4 + 4 × 3 × 4 = 52 bytes. Program names are not part of it. The pointer
        // handed out lasts until the next request for a chunk or until the effect closes.
        std::memcpy(fake->chunk.data(), &fake->program, sizeof(int32_t));
        std::memcpy(fake->chunk.data() + sizeof(int32_t), fake->parameters, sizeof(fake->parameters));
        *static_cast<void**>(pointer) = fake->chunk.data();
        return intptr_t(fake->chunk.size());
    }
    case kKTVSTEffSetChunk:
        // Only a chunk of exactly the size kKTVSTEffGetChunk produces is taken; any other changes
        // nothing.
        if (value == intptr_t(sizeof(fake->parameters) + sizeof(int32_t))) {
            std::memcpy(&fake->program, pointer, sizeof(int32_t));
            std::memcpy(fake->parameters, static_cast<char*>(pointer) + sizeof(int32_t), sizeof(fake->parameters));
        }
        return 0;
    case kKTVSTEffProcessEvents: {
        auto* events = static_cast<KTVSTEvents*>(pointer);
        // Going by the byte offset makes indexing independent of the length the events array is
        // declared with.
        auto** list = reinterpret_cast<KTVSTMidiEvent**>(reinterpret_cast<char*>(events) + offsetof(KTVSTEvents, events));
        // The full count is recorded, but only eight events are stored: a list of ten gives a
        // count of 10 and the first eight.
        gRecord.midiEventCount = events->numEvents;
        for (int i = 0; i < events->numEvents && i < 8; ++i) {
            // Copied because render reads them in a later call.
            gRecord.deltaFrames[i] = list[i]->deltaFrames;
            std::memcpy(gRecord.midiBytes[i], list[i]->midiData, 4);
        }
        return 1;
    }
    case kKTVSTEffCanBeAutomated:
        return index != 2;
    case kKTVSTEffGetPlugCategory:
        // Only the container of the shell variant answers 10. A plug-in made for an id of its own
        // answers 1, as in the other variants.
        return FAKE_VST_VARIANT == FAKE_VST_SHELL && effect->uniqueID == 0x5368656C ? 10 : 1;
    case kKTVSTEffSetBypass:
        gRecord.bypass = value;
        return 1;
    case kKTVSTEffGetVendorString:
        copyText(pointer, "Fake Audio");
        return 1;
    case kKTVSTEffGetTailSize:
        return 4410;
    case kKTVSTEffGetVstVersion:
        return fake->vstVersion;
    case kKTVSTEffShellGetNextPlugin: {
        // One position per module, shared by its effects. Three calls give the ids in order, the
        // fourth returns 0 and rewinds, so a later scan starts at the first again.
        static int next = 0;
        static const struct { int32_t id; const char* name; } plugIns[] = {{0x53756241, "Alpha"}, {0x53756243, ""}, {0x53756242, "Beta"}};
        if (next >= 3) {
            next = 0;
            return 0;
        }
        copyText(pointer, plugIns[next].name);
        return plugIns[next++].id;
    }
    default:
        return 0;
    }
}

KTVSTEffect* makeEffect(int32_t uniqueID)
{
    // The parentheses matter: they zero the names and parameters before the member defaults are
    // applied.
    Fake* fake = new Fake();
    std::memset(&fake->effect, 0, sizeof(fake->effect));
    KTVSTEffect& e = fake->effect;
    e.magic = kKTVSTMagic;
    e.dispatcher = dispatcher;
    e.process = process;
    e.processReplacing = processReplacing;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numPrograms = kPrograms;
    e.numParams = kParams;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = kKTVSTFlagCanReplacing | kKTVSTFlagHasEditor;
    e.uniqueID = uniqueID;
    e.version = 7;
    e.initialDelay = 441;
    e.object = fake;
#if FAKE_VST_VARIANT == FAKE_VST_CHUNKS
    e.flags |= kKTVSTFlagProgramChunks;
#elif FAKE_VST_VARIANT == FAKE_VST_SYNTH
    e.flags |= kKTVSTFlagIsSynth;
    e.numInputs = 0;
#elif FAKE_VST_VARIANT == FAKE_VST_WIDE
    e.numOutputs = 40;
#endif
    // The tests' wishes come after the variant's settings and so override them; zero keeps the
    // variant's number of outputs. The flags are cleared last for the same reason.
    if (gRecord.nextNumOutputs > 0)
        e.numOutputs = gRecord.nextNumOutputs;
    e.flags &= ~gRecord.nextFlagsToClear;
    fake->vstVersion = gRecord.nextVstVersion;
    for (int p = 0; p < kPrograms; ++p) {
        for (int i = 0; i < kParams; ++i)
            fake->parameters[p][i] = 0.5f;
        std::strcpy(fake->names[p], "Program");
        // "Program" has seven letters, so index 7 takes the digit: "Program1" to "Program4".
        fake->names[p][7] = char('1' + p);
        fake->names[p][8] = 0;
    }
    ++gRecord.liveEffects;
    // The host gets the address of a member. Only kKTVSTEffClose frees it, together with
    // everything around it.
    return &e;
}
} // namespace

// Exported explicitly so that it can be looked up in the loaded module even if the build hides
// symbols.
extern "C" __attribute__((visibility("default"))) FakeVSTRecord* FakeVSTGetRecord() { return &gRecord; }

extern "C" __attribute__((visibility("default"))) KTVSTEffect* VSTPluginMain(KTVSTHostCallback host)
{
    gHost = host;
    // Without a host callback, or with one that reports version 0, no effect is made and nothing
    // is recorded.
    if (!host || host(nullptr, kKTVSTHostVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    // These questions carry a null effect because none exists yet, so the host must answer them
    // without one.
    gRecord.currentIdAtEntry = int32_t(host(nullptr, kKTVSTHostCurrentId, 0, 0, nullptr, 0.0f));
    if (const auto* time = reinterpret_cast<const KTVSTTimeInfo*>(host(nullptr, kKTVSTHostGetTime, 0, 0, nullptr, 0.0f))) {
        gRecord.beatAtEntry = time->ppqPos;
        gRecord.tempoAtEntry = time->tempo;
        gRecord.sampleRateAtEntry = time->sampleRate;
        gRecord.timeFlagsAtEntry = time->flags;
    }
#if FAKE_VST_VARIANT == FAKE_VST_SHELL
    // A current id other than zero asks for that one plug-in of the shell; zero gives the
    // container that lists them.
    if (gRecord.currentIdAtEntry != 0)
        return makeEffect(gRecord.currentIdAtEntry);
    return makeEffect(0x5368656C); // 'Shel'
#else
    return makeEffect(gRecord.nextUniqueID ? gRecord.nextUniqueID : 0x466B4566); // 'FkEf'
#endif
}
