/*
 * Plays notes on a fixed pool of voices that init() creates, so starting a note on the audio
 * thread needs no new voice. The list order carries meaning: startNote() moves the voice it uses
 * to the end, which keeps the voices sorted from the oldest start to the newest, and the searches
 * for a voice to take or to stop depend on it. A voice goes from free to held to released and back
 * to free through didStopNote(). processSamples() dispatches the events first and then mixes the
 * playing voices.
 */
#include "KTAudio/Instruments/KTPolyMidiInstrument.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"

#include <algorithm>
#include <cstring>

KT_IMPLEMENT_CLASS(KTPolyMidiInstrumentVoice, KTAudioProcessor)
KT_IMPLEMENT_CLASS(KTPolyMidiInstrument, KTMidiInstrument)

//==============================================================================
// KTPolyMidiInstrumentVoice

void KTPolyMidiInstrumentVoice::initObject()
{
    KTAudioProcessor::initObject();
    // This value marks a voice as free, so it must lie outside the MIDI keys 0 to 127.
    _note = kFreeNote;
}

void KTPolyMidiInstrumentVoice::releaseObjects()
{
    freeVoiceBuffers();
    KTAudioProcessor::releaseObjects();
}

void KTPolyMidiInstrumentVoice::startNote(uint8_t key, uint8_t velocity, int32_t sampleIndex)
{
    _note = key;
    _velocity = velocity;
    _startSampleIndex = sampleIndex;
    _stopSampleIndex = 0;
    _isReleased = false;
    _isPlaying = true;
}

// Only marks the release. The note number and the playing flag stay, so the voice keeps rendering
// its tail and isn't free until didStopNote().
void KTPolyMidiInstrumentVoice::stopNote(uint8_t velocity, int32_t sampleIndex)
{
    _releaseVelocity = velocity;
    _stopSampleIndex = sampleIndex;
    _isReleased = true;
}

void KTPolyMidiInstrumentVoice::didStopNote()
{
    _isReleased = false;
    _isPlaying = false;
    _note = kFreeNote;
}

void KTPolyMidiInstrumentVoice::willRun()
{
    KTAudioProcessor::willRun();
    // Drops buffers from an earlier run, whose size or format may no longer match.
    freeVoiceBuffers();
    if (_instrument && _instrument->usesSeparateVoiceBuffers() && _sampleFramesPerCycle > 0) {
        // Size and format are remembered because freeing needs the values used for allocating, and
        // the processor's own settings may change in between.
        _voiceBufferFrames = _sampleFramesPerCycle;
        _voiceBufferFormat = _outputChannelFormat;
        _voiceBuffers = reinterpret_cast<float**>(
            KTAudioAllocBuffers(KTAudioSampleFormatFloat, _voiceBufferFrames, _voiceBufferFormat));
        KTAudioClearBuffers(reinterpret_cast<void**>(_voiceBuffers), KTAudioSampleFormatFloat, _voiceBufferFrames,
            _voiceBufferFormat);
    }
}

void KTPolyMidiInstrumentVoice::didStop()
{
    freeVoiceBuffers();
    KTAudioProcessor::didStop();
}

void KTPolyMidiInstrumentVoice::freeVoiceBuffers()
{
    if (!_voiceBuffers)
        return;
    KTAudioFreeBuffers(reinterpret_cast<void**>(_voiceBuffers), KTAudioSampleFormatFloat, _voiceBufferFrames,
        _voiceBufferFormat);
    _voiceBuffers = nullptr;
    _voiceBufferFrames = 0;
}

void KTPolyMidiInstrumentVoice::processSamples(float**, float**, int32_t) {}

//==============================================================================
// KTPolyMidiInstrument

void KTPolyMidiInstrument::initObject()
{
    KTMidiInstrument::initObject();
    _voices = KTNewObject<KTList>();
}

void KTPolyMidiInstrument::releaseObjects()
{
    // Voices may outlive the instrument if something else retains them, so their pointer back to
    // it is cleared first.
    if (_voices)
        for (int i = 0; i < _voices->getCount(); ++i)
            static_cast<KTPolyMidiInstrumentVoice*>(_voices->getObjectAtIndex(i))->setInstrument(nullptr);
    KTReleaseAndClear(_voices);
    KTMidiInstrument::releaseObjects();
}

KTPolyMidiInstrumentVoice* KTPolyMidiInstrument::createVoice()
{
    KTPolyMidiInstrumentVoice* voice = KTNewObject<KTPolyMidiInstrumentVoice>();
    voice->autorelease();
    return voice;
}

void KTPolyMidiInstrument::init()
{
    // A second call keeps the existing voices, along with any notes on them.
    if (_voices->getCount() > 0)
        return;
    const int count = getMaximumVoiceCount();
    _voices->setCapacity(count);
    for (int i = 0; i < count; ++i) {
        KTPolyMidiInstrumentVoice* voice = createVoice();
        KTAssert(voice);
        voice->setInstrument(this);
        _voices->addObject(voice);
    }
}

KTPolyMidiInstrumentVoice* KTPolyMidiInstrument::getFreeVoice()
{
    // The maximum may be lower than the number of voices created; the voices beyond it are then
    // not handed out.
    const int count = std::min(_voices->getCount(), getMaximumVoiceCount());
    for (int i = 0; i < count; ++i) {
        auto* voice = static_cast<KTPolyMidiInstrumentVoice*>(_voices->getBytes()[i]);
        if (voice->getNoteNumber() == KTPolyMidiInstrumentVoice::kFreeNote)
            return voice;
    }
    return nullptr;
}

// Chooses by state and age, not by level: the first released voice in the list is the one started
// longest ago. If every voice is held, the oldest held one is taken.
KTPolyMidiInstrumentVoice* KTPolyMidiInstrument::getLeastAudibleVoice()
{
    const int count = _voices->getCount();
    for (int i = 0; i < count; ++i) {
        auto* voice = static_cast<KTPolyMidiInstrumentVoice*>(_voices->getBytes()[i]);
        if (voice->isReleased())
            return voice;
    }
    return count > 0 ? static_cast<KTPolyMidiInstrumentVoice*>(_voices->getBytes()[0]) : nullptr;
}

KTPolyMidiInstrumentVoice* KTPolyMidiInstrument::getPlayingVoiceForNoteNumber(uint8_t key)
{
    // Searches from the end, so of several voices on the same key the one started last is found.
    for (int i = _voices->getCount() - 1; i >= 0; --i) {
        auto* voice = static_cast<KTPolyMidiInstrumentVoice*>(_voices->getBytes()[i]);
        if (voice->getNoteNumber() == key)
            return voice;
    }
    return nullptr;
}

void KTPolyMidiInstrument::startNote(KTMidiEvent* event, int32_t sampleIndex)
{
    KTPolyMidiInstrumentVoice* voice = getFreeVoice();
    if (!voice) {
        voice = getLeastAudibleVoice();
        if (!voice)
            return;
        // A held note taken away stops counting; a released one was counted off.
        if (voice->isPlaying() && !voice->isReleased() && _playingCount > 0)
            --_playingCount;
        // Resets the taken voice before its new note. With 4 voices all held, the count goes from
        // 4 to 3 above and back to 4 below.
        voice->didStopNote();
    }
    // Moving within the list neither allocates nor changes the retain counts.
    _voices->moveObjectAtIndexToEnd(_voices->getIndexOfObjectIdenticalTo(voice));
    voice->startNote(event->getNoteNumber(), event->getVelocity(), sampleIndex);
    ++_playingCount;
}

void KTPolyMidiInstrument::stopNote(KTMidiEvent* event, int32_t sampleIndex)
{
    KTPolyMidiInstrumentVoice* voice = getPlayingVoiceForNoteNumber(event->getNoteNumber());
    if (!voice)
        return;
    voice->stopNote(event->getVelocity(), sampleIndex);
    if (_playingCount > 0)
        --_playingCount;
}

void KTPolyMidiInstrument::stopAllNotes(int32_t sampleIndex)
{
    for (int i = 0; i < _voices->getCount(); ++i) {
        auto* voice = static_cast<KTPolyMidiInstrumentVoice*>(_voices->getBytes()[i]);
        // Voices already released keep their original release velocity and stop sample.
        if (voice->getNoteNumber() != KTPolyMidiInstrumentVoice::kFreeNote && !voice->isReleased())
            voice->stopNote(0, sampleIndex);
    }
    _playingCount = 0;
}

void KTPolyMidiInstrument::processSamples(float** input, float** output, int32_t frames)
{
    dispatchProcessorEvents();
    if (!_isRunning)
        return;
    // The output is cleared once, before the voices. A voice without its own buffers renders
    // straight into it, so it must add to what's there rather than overwrite it.
    const int channels = getOutputChannelCount();
    for (int c = 0; c < channels; ++c)
        std::memset(output[c], 0, size_t(frames) * sizeof(float));
    for (int i = 0; i < _voices->getCount(); ++i) {
        auto* voice = static_cast<KTPolyMidiInstrumentVoice*>(_voices->getBytes()[i]);
        if (!voice->isPlaying())
            continue;
        // Null if the voice last ran without separate buffers; it then renders into the shared
        // output instead.
        float** buffers = voice->getVoiceBuffers();
        if (_separateVoiceBuffers && buffers) {
            // The buffers still hold the voice's previous slice, and they serve as its input as
            // well as its output.
            KTAudioClearBuffers(reinterpret_cast<void**>(buffers), KTAudioSampleFormatFloat, frames, _outputChannelFormat);
            voice->processSamples(buffers, buffers, frames);
            KTAudioAddBuffersInPlace(output, buffers, KTAudioSampleFormatFloat, frames, _outputChannelFormat);
        } else {
            voice->processSamples(input, output, frames);
        }
    }
}

void KTPolyMidiInstrument::willRun()
{
    KTMidiInstrument::willRun();
    for (int i = 0; i < _voices->getCount(); ++i) {
        auto* voice = static_cast<KTPolyMidiInstrumentVoice*>(_voices->getObjectAtIndex(i));
        // A voice allocates its buffers in willRun() from the frame count and output format, so
        // it's stopped, configured and only then run.
        voice->stop();
        voice->setSampleRate(_sampleRate);
        voice->setSampleFramesPerCycle(_sampleFramesPerCycle);
        voice->setInputChannelFormat(_outputChannelFormat);
        voice->setOutputChannelFormat(_outputChannelFormat);
        voice->run();
    }
}

void KTPolyMidiInstrument::didStop()
{
    // Stopping a voice also frees its separate buffers, through its own didStop().
    for (int i = 0; i < _voices->getCount(); ++i)
        static_cast<KTPolyMidiInstrumentVoice*>(_voices->getObjectAtIndex(i))->stop();
    _playingCount = 0;
    KTMidiInstrument::didStop();
}
