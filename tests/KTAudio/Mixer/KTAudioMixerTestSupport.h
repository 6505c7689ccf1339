// The mixer tests' surroundings: an offline device of small buffers with a
// mixer attached, sources of constant signals and a gain effect.
#pragma once

#include "../KTAudioEngineTestSupport.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Collections/KTList.h"

#include <array>

// Fills each output channel with its own constant while it is on; off, it
// produces silence and reports an empty processed range (a player at its end).
class ConstantSource : public KTAudioProcessor {
public:
    std::array<float, 2> values{1.0f, 1.0f};
    bool on = true;
    int resets = 0;
    int pulls = 0;
    bool canProcessOnInputBuffers() override { return true; }
    void resetBuffers() override { ++resets; }
    void processSamples(float**, float** output, int32_t frames) override
    {
        ++pulls;
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int32_t i = 0; i < frames; ++i)
                output[c][i] = on ? values[size_t(c % 2)] : 0.0f;
        setProcessedSampleRange(KTMakeRange(0, on ? frames : 0));
    }
};

// Multiplies in place; takes mono or stereo, the same in and out.
class GainEffect : public KTAudioProcessor {
public:
    float factor = 2.0f;
    int slices = 0;
    int resets = 0;
    bool worksInPlace = true;
    bool canProcessOnInputBuffers() override { return worksInPlace; }
    void resetBuffers() override { ++resets; }
    bool supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output) override
    {
        return input == output && (input == 1 || input == 2);
    }
    void processSamples(float** input, float** output, int32_t frames) override
    {
        ++slices;
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int32_t i = 0; i < frames; ++i)
                output[c][i] = input[c][i] * factor;
    }
};

// An aux effect that copies its input to its output (mono in is spread to both).
class CopyEffect : public KTAudioProcessor {
public:
    bool monoInOnly = false;
    bool supportsChannelFormats(KTAudioChannelFormat input, KTAudioChannelFormat output) override
    {
        if (monoInOnly)
            return input == 1 && output == 2;
        return (input == 1 || input == 2) && output == 2;
    }
    void processSamples(float** input, float** output, int32_t frames) override
    {
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i)
                output[c][i] = input[getInputChannelCount() == 2 ? c : 0][i];
    }
};

// An offline device with the output channels a test wants; live, it claims
// to render in real time, so recordings go through the asynchronous ring. It
// has no inputs: tests push input into the mixer themselves.
class TestDevice : public KTAudioNullDevice {
public:
    TestDevice(int32_t outputs, bool live)
    {
        _outputChannelCount = outputs;
        _outputChannelFormat = outputs < 3 ? outputs : KTAudioChannelFormatBus + outputs;
        _live = live;
    }
    bool isProcessingOffline() override { return !_live; }

private:
    bool _live = false;
};

class MixerTest : public AudioEngineTest {
protected:
    static constexpr int32_t kFrames = 64;

    void SetUp() override
    {
        AudioEngineTest::SetUp();
        device = keep(KTNewObject<KTAudioNullDevice>());
        device->setBufferSize(kFrames);
        device->loadDriver();
        mixer = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
        mixer->setReflectsTimeManager(false);
        mixer->setAudioDevice(device);
    }
    void TearDown() override
    {
        device->stop();
        mixer->setAudioDevice(nullptr);
        mixer = KTRef<KTAudioMixer>();
        AudioEngineTest::TearDown();
    }
    KTAudioMixerTrack* addTrack(KTAudioChannelFormat format, float left, float right = 0.0f,
        KTAudioMixerTrackType type = KTAudioMixerAudioTrack)
    {
        KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
        track->initWithType(type);
        track->setChannelFormat(format);
        if (type != KTAudioMixerGroupTrack) {
            KTRef<ConstantSource> source = KTRef<ConstantSource>::adopt(KTNewObject<ConstantSource>());
            source->values = {left, right};
            track->setOutProcessor(source.get());
        }
        EXPECT_TRUE(mixer->addTrack(track.get()));
        return track.get();
    }
    static ConstantSource* sourceOf(KTAudioMixerTrack* track)
    {
        return static_cast<ConstantSource*>(track->getPreviousProcessor());
    }
    void start() { device->run(); }
    void ping() { runAsAudioThread([this] { device->ping(); }); }
    float out(int channel, int frame = 0) { return device->getDeviceOutputBuffers()[channel][frame]; }

    KTAudioNullDevice* device = nullptr;
    KTRef<KTAudioMixer> mixer;
};
