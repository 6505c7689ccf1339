/*
 * Builds the small value objects that carry a sound file's instrument mapping and loop
 * information. Instrument data goes through a factory that checks the file format before the
 * initializer limits each value. Loop data is filled in two independent steps: the shared base
 * stores beats and time signature, then a subclass setter adds what its own kind of file supplies.
 */
#include "KTAudio/SoundFiles/KTSoundFileChunks.h"

#include "KTFoundation/Strings/KTString.h"

#include <algorithm>

KT_IMPLEMENT_CLASS(KTSoundFileInstrumentChunk, KTObject)
KT_IMPLEMENT_CLASS(KTSoundFileTimeAndScaleChunk, KTObject)
KT_IMPLEMENT_CLASS(KTSoundFileAppleLoopTimeAndScaleChunk, KTSoundFileTimeAndScaleChunk)
KT_IMPLEMENT_CLASS(KTSoundFileAcidTimeAndScaleChunk, KTSoundFileTimeAndScaleChunk)

//==============================================================================
// KTSoundFileInstrumentChunk

KTSoundFileInstrumentChunk* KTSoundFileInstrumentChunk::createWithParameter(int32_t format, int baseNote, int detune,
    int lowNote, int highNote, int lowVelocity, int highVelocity, int gain)
{
    // Refused before anything is allocated; initWithParameter itself stores whatever format it is
    // given.
    if (format != 2 && format != 3)
        return nullptr;
    KTRef<KTSoundFileInstrumentChunk> chunk = KTRef<KTSoundFileInstrumentChunk>::adopt(KTNewObject<KTSoundFileInstrumentChunk>());
    chunk->initWithParameter(format, baseNote, detune, lowNote, highNote, lowVelocity, highVelocity, gain);
    // The reference held by chunk passes to the autorelease pool, and detach keeps KTRef from
    // releasing it a second time. A caller that keeps the result must retain it.
    chunk->autorelease();
    return chunk.detach();
}

void KTSoundFileInstrumentChunk::initWithParameter(int32_t format, int baseNote, int detune, int lowNote, int highNote,
    int lowVelocity, int highVelocity, int gain)
{
    // The chunks hold single bytes: values are kept in the range they can be written in.
    auto byte = [](int v) { return std::clamp(v, 0, 127); };
    // Detune and gain may be negative: -200 becomes -128 and 200 becomes 127, while byte turns -5
    // into 0.
    auto signedByte = [](int v) { return std::clamp(v, -128, 127); };
    _format = format;
    _baseNote = byte(baseNote);
    _detune = signedByte(detune);
    _lowNote = byte(lowNote);
    _highNote = byte(highNote);
    _lowVelocity = byte(lowVelocity);
    _highVelocity = byte(highVelocity);
    _gain = signedByte(gain);
}

KTString* KTSoundFileInstrumentChunk::getIdentifier()
{
    return KTSTR("KTSoundFileInstrumentChunk");
}

//==============================================================================
// Time and scale

void KTSoundFileTimeAndScaleChunk::initWithLoop(bool isLoop, int beats, int numerator, int denominator)
{
    _isLoop = isLoop;
    // Negative counts become 0, the value that stands for unknown.
    _beats = std::max(0, beats);
    _numerator = std::max(0, numerator);
    _denominator = std::max(0, denominator);
}

KTString* KTSoundFileTimeAndScaleChunk::getIdentifier()
{
    // Both loop subclasses inherit this identifier, so under it one chunk would replace the other
    // in a dictionary.
    return KTSTR("KTSoundFileTimeAndScaleChunk");
}

void KTSoundFileAppleLoopTimeAndScaleChunk::setRootNoteAndScaleType(int rootNote, int scaleType)
{
    // Stored as given, without limits.
    _rootNote = rootNote;
    _scaleType = scaleType;
}

void KTSoundFileAcidTimeAndScaleChunk::setRootNoteAndTempo(int rootNote, float tempo)
{
    _rootNote = rootNote;
    _tempo = tempo;
}
