// The mixer's cost: sixteen tracks, each with an equaliser, sending into one
// reverb aux, rendered buffer by buffer on the offline device. The counter
// "cpu_per_audio_second" is the processing time one second of audio takes.
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerAux.h"
#include "KTAudio/Mixer/KTAudioMixerInsert.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTAudio/Processors/KTSimpleReverb.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Renders sixteen generated saw waves through a mixer on a null device and reports the processing
// time per second of audio. Each track owns a source and a peaking equaliser and sends part of its
// signal to one aux holding the reverb. The mixer's equaliser and aux are added before the tracks,
// which address both by index 0. Teardown stops the device and detaches the mixer before anything
// shared is released.
class Saw : public KTAudioProcessor {
public:
    float step = 0.01f;
    float value = 0.0f;
    void processSamples(float**, float** output, int32_t frames) override
    {
        for (int32_t k = 0; k < frames; ++k) {
            // The value advances once per frame and falls by 1 after passing 0.5, so a step of
            // 0.001 repeats about every 1000 frames; all channels get the same value.
            value += step;
            if (value > 0.5f)
                value -= 1.0f;
            for (int c = 0; c < getOutputChannelCount(); ++c)
                output[c][k] = value;
        }
        // Reports the whole buffer as filled.
        setProcessedSampleRange(KTMakeRange(0, frames));
    }
};

void startUp()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    KTFoundationStartUp();
    KTRegisterAudioClasses();
}

void BM_SixteenTrackMixWithEqualisersAndReverb(benchmark::State& state)
{
    startUp();
    KTScopedAutoreleasePool pool;
    const int32_t frames = int32_t(state.range(0));
    KTAudioNullDevice* device = KTNewObject<KTAudioNullDevice>();
    device->setSampleFramesPerCycle(frames);
    device->loadDriver();
    KTAudioMixer* mixer = KTNewObject<KTAudioMixer>();
    mixer->setReflectsTimeManager(false);
    mixer->setAudioDevice(device);
    mixer->addNewEqualizer();
    KTAudioMixerAux* aux = KTNewObject<KTAudioMixerAux>();
    KTSimpleReverb* reverb = KTNewObject<KTSimpleReverb>();
    aux->setProcessor(reverb);
    mixer->addAux(aux);
    for (int t = 0; t < 16; ++t) {
        KTAudioMixerTrack* track = KTNewObject<KTAudioMixerTrack>();
        // Odd tracks are stereo and even ones mono, eight of each.
        track->setChannelFormat(t % 2 ? KTAudioChannelFormatStereo : KTAudioChannelFormatMono);
        Saw* source = KTNewObject<Saw>();
        // Steps run from 0.001 to 0.016, so track t rises t + 1 times as fast as the first and the
        // sources differ in pitch.
        source->step = 0.001f * float(t + 1);
        track->setOutProcessor(source);
        mixer->addTrack(track);
        KTPeakingEqualizer* eq = KTNewObject<KTPeakingEqualizer>();
        eq->setFreq(200.0f * float(t + 1));
        eq->setDbGain(3.0f);
        track->getEqualizerAtIndex(0)->setProcessor(eq);
        // The value comes first and the aux index second.
        track->setAuxGainFloatValueAtIndex(0.2f, 0);
        // Spreads the tracks from -1.0 for the first, through 0.0 for track 8, to 0.875 for the
        // last.
        track->setPanFloatValue(float(t) / 8.0f - 1.0f);
        // These drop only the references from KTNewObject; the track and mixer are relied on to
        // hold their own, as the objects are still needed while the device runs.
        eq->release();
        source->release();
        track->release();
    }
    device->run();
    for (auto _ : state)
        device->ping();
    // For example, 1000 iterations of 256 frames at 44,100 Hz are about 5.8 seconds of audio.
    const double audioSeconds = double(state.iterations()) * double(frames) / device->getSampleRate();
    state.SetItemsProcessed(state.iterations() * frames);
    // kIsRate divides the audio seconds by the measured time and kInvert turns the result over:
    // 5.8 seconds rendered in 0.058 give 0.01.
    state.counters["cpu_per_audio_second"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    device->stop();
    mixer->setAudioDevice(nullptr);
    reverb->release();
    aux->release();
    mixer->release();
    device->release();
}
BENCHMARK(BM_SixteenTrackMixWithEqualisersAndReverb)->Arg(256)->Arg(1024);

} // namespace
