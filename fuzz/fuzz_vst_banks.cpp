// VST program and bank data (fxp, fxb and the processor's state blob) from
// arbitrary bytes, applied to a small in-process plug-in that checks every
// chunk it is handed lies inside the data: the host applies what is valid,
// ignores the rest, and never reads past the bytes.
#include "FuzzSupport.h"

#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

#include <cstring>

namespace {
float gParameters[4][2];
int32_t gProgram = 0;
char gName[32];

intptr_t fuzzDispatcher(KTVSTEffect* effect, int32_t opcode, int32_t, intptr_t value, void* pointer, float)
{
    switch (opcode) {
    case kKTVSTEffSetProgram:
        if (value >= 0 && value < 4)
            gProgram = int32_t(value);
        return 0;
    case kKTVSTEffGetProgram:
        return gProgram;
    case kKTVSTEffSetProgramName:
        std::memcpy(gName, pointer, 24);
        return 0;
    case kKTVSTEffGetProgramName:
        std::strcpy(static_cast<char*>(pointer), "Fuzz");
        return 0;
    case kKTVSTEffSetChunk: {
        // The chunk must lie inside the input it came from.
        const auto* bytes = static_cast<const uint8_t*>(pointer);
        volatile uint8_t sum = 0;
        for (intptr_t i = 0; i < value; ++i)
            sum = uint8_t(sum + bytes[i]);
        (void)sum;
        return 0;
    }
    default:
        (void)effect;
        return 0;
    }
}
void fuzzSetParameter(KTVSTEffect*, int32_t index, float value)
{
    if (index >= 0 && index < 2)
        gParameters[gProgram][index] = value;
}
float fuzzGetParameter(KTVSTEffect*, int32_t index) { return index >= 0 && index < 2 ? gParameters[gProgram][index] : 0.0f; }

KTVSTEffect gEffect;
KTVSTEffect* fuzzEntry(KTVSTHostCallback)
{
    std::memset(&gEffect, 0, sizeof(gEffect));
    gEffect.magic = kKTVSTMagic;
    gEffect.dispatcher = fuzzDispatcher;
    gEffect.setParameter = fuzzSetParameter;
    gEffect.getParameter = fuzzGetParameter;
    gEffect.numPrograms = 4;
    gEffect.numParams = 2;
    gEffect.numInputs = 2;
    gEffect.numOutputs = 2;
    gEffect.flags = kKTVSTFlagCanReplacing | kKTVSTFlagProgramChunks;
    gEffect.uniqueID = 0x46757A7A;
    gEffect.version = 1;
    return &gEffect;
}
} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_vst_banks)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    KTAudioPlugInDescription* description = KTNewObject<KTAudioPlugInDescription>();
    description->autorelease();
    description->setBinary(KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindVST, KTSTR("/fuzz.so"), KTSTR("fuzz"), nullptr));
    description->_setIdentifier(KTSTR("vst46757a7a-00000000"));
    KTAudioVSTPlugIn* plugIn = KTAudioVSTPlugIn::_createWithPlugInDescription(description, KTAudioVSTPlugIn::audiomaster, fuzzEntry);
    if (!plugIn)
        return 0;
    // A copy of exactly the input's bytes, so that reading past it is seen.
    KTData* bytes = KTData::createWithBytes(data, int64_t(size));
    KTCatchException([&] {
        plugIn->setBankState(bytes);
        plugIn->setEffectState(bytes);
        if (size > 0)
            plugIn->setParameterState(bytes);
    });
    // The plug-in's effect is static: it is not closed, only forgotten.
    return 0;
}
