// Helpers for the tests that play the instrument: phrases made of a recorded
// steady tone (441 Hz, amplitude 0.5) with one note, put on keys of the
// current program, and an instrument that runs like a device runs it, with
// buffers rendered under the real-time check.
#pragma once

#include "OrvoTestSupport.h"
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "Orvo/Instrument/OVAuxVoice.h"
#include "Orvo/Instrument/OVVoice.h"
#include "Orvo/Programs/OVKeyMapping.h"

#include <algorithm>
#include <cmath>
#include <vector>

using Channels = std::vector<std::vector<float>>;

// Hands the processor an empty event list for its next slice, as the MIDI
// mapper does each buffer: queued MIDI events reach it only through one.
inline void beginSlice(KTAudioProcessor* processor)
{
    static KTList* const slice = [] {
        KTList* list = KTNewObject<KTList>();
        list->setCapacity(256);
        return list;
    }();
    slice->removeAllObjects();
    processor->setEventsForNextProcessingSlice(slice);
}

class InstrumentTest : public WaveSegmentTest {
protected:
    void SetUp() override
    {
        WaveSegmentTest::SetUp();
        OVVoice::setAuditionGain(1.0f);
        OVVoice::setAuditioning(false);
        instrument = makeInstrument();
        instrument->init();
    }
    void TearDown() override
    {
        if (instrument->isRunning())
            instrument->stop();
        instrument = KTRef<OVInstrument>();
        for (auto& phrase : phrases)
            phrase->disposeTracks();
        phrases.clear();
        OVVoice::setAuditioning(false);
        WaveSegmentTest::TearDown();
    }

    // A phrase of seconds of the tone, one note over all of it, played with
    // the algorithm of the old number (2: pitch-synchronous grains) or, by
    // default, unprocessed.
    QVArrangement* makePhrase(double seconds = 1.0, int oldAlgorithm = -1, const std::string& name = "")
    {
        AnalysedWave* wave = makeWave(seconds, true, name.empty() ? "tone" + std::to_string(phrases.size()) + ".wav" : name);
        addNote(wave, 0.0, 0.01, seconds, 6903.9f);
        KTRef<QVArrangement> phrase = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        QVTrack* track = phrase->addTrack();
        QVWaveSegment* segment = makeSegment(wave);
        segment->insertInMelodyAtTimeAfterNote(track->getMelody(), segment->firstNote()->timeAnchorInMelody(), nullptr);
        QVPlayAlgorithmParams* params = oldAlgorithm >= 0 ? QVPlayAlgorithmParams::getPlayAlgorithmParamsForOldAlgorithm(oldAlgorithm)
                                                          : QVPlayAlgorithmParams::getDefaultAlgorithmParamsForUndetectedSound();
        if (oldAlgorithm < 0)
            params->setTimeModeForPlainPlayback(1);
        segment->setPlayAlgorithm(params);
        segment->validate();
        phrase->setArrangementPlayRange(0.0, seconds, false);
        phrases.push_back(phrase);
        return phrase.get();
    }

    OVProgram* program() { return instrument->getCurrentProgram(); }

    // A phrase on the key; its mapping.
    OVKeyMapping* mapPhrase(uint8_t key, QVArrangement* phrase = nullptr)
    {
        program()->setArrangementForKey(phrase ? phrase : makePhrase(), key);
        return program()->getMappingForKey(key);
    }

    void start(int frames = 512, KTAudioChannelFormat format = KTAudioChannelFormatStereo)
    {
        if (instrument->isRunning())
            instrument->stop();
        instrument->setSampleRate(44100.0);
        instrument->setSampleFramesPerCycle(frames);
        instrument->setInputChannelFormat(KTAudioChannelFormatNone);
        instrument->setOutputChannelFormat(format);
        instrument->run();
        // The program's output level is not under test unless a test sets it.
        program()->setGainFloatValue(1.0f);
    }

    void noteOn(uint8_t key, uint8_t velocity = 127, int32_t sampleIndex = 0)
    {
        instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, key, velocity), sampleIndex));
    }
    void noteOff(uint8_t key, int32_t sampleIndex = 0)
    {
        instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOffEvent(0, key, 0), sampleIndex));
    }

    // One buffer, rendered as the audio thread renders it.
    Channels render()
    {
        const int frames = instrument->getSampleFramesPerCycle();
        Channels out(size_t(instrument->getOutputChannelCount()), std::vector<float>(size_t(frames), 0.0f));
        std::vector<float*> pointers;
        for (auto& channel : out)
            pointers.push_back(channel.data());
        beginSlice(instrument.get());
        {
            KTRealTimeScope realTime;
            instrument->processSamples(nullptr, pointers.data(), frames);
        }
        return out;
    }

    OVVoice* voiceOnKey(uint8_t key)
    {
        return static_cast<OVVoice*>(instrument->getPlayingVoiceForNoteNumber(key));
    }

    static float peak(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
    {
        float m = 0.0f;
        for (size_t i = from; i < std::min(to, samples.size()); ++i)
            m = std::max(m, std::fabs(samples[i]));
        return m;
    }

    KTRef<OVInstrument> instrument;
    std::vector<KTRef<QVArrangement>> phrases;
};
