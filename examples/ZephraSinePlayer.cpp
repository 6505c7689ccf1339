// Plays a 440 Hz sine through the default audio device for a few seconds
// (the first argument, 2 by default). Without any audio device the engine
// falls back to the null device, says so, and renders the same seconds
// offline instead.
//
//     build/plain/examples/zephra_sine_player 3
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Processors/KTAudioMeterProcessor.h"
#include "KTAudio/Processors/KTSimpleLimiter.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTProcessInfo.h"

#include <cmath>
#include <cstdlib>

namespace {

class SineSource : public KTAudioProcessor {
public:
    double frequency = 440.0;
    float amplitude = 0.25f;

    void processSamples(float**, float** output, int32_t frames) override
    {
        const double step = 2.0 * M_PI * frequency / (_sampleRate > 0 ? _sampleRate : 44100.0);
        for (int32_t k = 0; k < frames; ++k) {
            const float sample = amplitude * float(std::sin(_phase));
            for (int c = 0; c < getOutputChannelCount(); ++c)
                output[c][k] = sample;
            _phase = std::fmod(_phase + step, 2.0 * M_PI);
        }
    }

private:
    double _phase = 0.0;
};

} // namespace

int main(int argc, const char** argv)
{
    KTProcessInfo::createWithArgs(argc, argv);
    KTFoundationStartUp();
    KTRegisterAudioClasses();
    KTHeadlessMainLoop loop;
    KTMainLoop::setMainLoop(&loop);
    KTScopedAutoreleasePool pool;
    const double seconds = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 2.0;

    KTAudioDevice::registerDevices();
    KTAudioDevice* device = KTAudioDevice::getDefaultDevice();
    loop.runUntilIdle();
    const bool offline = device->isProcessingOffline();
    if (offline)
        device->loadDriver();

    const KTAudioChannelFormat format =
        device->getOutputChannelCount() >= 2 ? KTAudioChannelFormatStereo : KTAudioChannelFormatMono;
    KTRef<SineSource> sine = KTRef<SineSource>::adopt(KTNewObject<SineSource>());
    KTRef<KTSimpleLimiter> limiter = KTRef<KTSimpleLimiter>::adopt(KTNewObject<KTSimpleLimiter>());
    KTRef<KTAudioMeterProcessor> meter = KTRef<KTAudioMeterProcessor>::adopt(KTNewObject<KTAudioMeterProcessor>());
    sine->setOutputChannelFormat(format);
    for (KTAudioProcessor* processor : {static_cast<KTAudioProcessor*>(limiter.get()), static_cast<KTAudioProcessor*>(meter.get())}) {
        processor->setInputChannelFormat(format);
        processor->setOutputChannelFormat(format);
    }
    KTAudioProcessor::connectProcessors(sine.get(), limiter.get());
    KTAudioProcessor::connectProcessors(limiter.get(), meter.get());
    KTAudioProcessor::connectProcessors(meter.get(), device);

    device->run();
    if (!device->isRunning()) {
        KTLog("%s could not be started: %s", device->getName()->getCString(), device->getErrorDescription()->getCString());
        return 1;
    }
    if (offline) {
        auto* nullDevice = static_cast<KTAudioNullDevice*>(device);
        const int buffers = int(std::ceil(seconds * device->getSampleRate() / device->getSampleFramesPerCycle()));
        for (int i = 0; i < buffers; ++i)
            nullDevice->ping();
        KTLog("Rendered %.1f seconds of a 440 Hz sine offline through the %s (peak %.2f).", seconds,
            device->getName()->getCString(), double(meter->getMaxUVOfChannelAtIndex(0)));
    } else {
        KTLog("Playing a 440 Hz sine for %.1f seconds through %s (%.0f Hz, %d frames).", seconds,
            device->getName()->getCString(), device->getSampleRate(), int(device->getSampleFramesPerCycle()));
        const double start = KTSystemTime();
        while (KTSystemTime() - start < seconds)
            loop.runOnce(50);
        KTLog("Played; peak %.2f, load %.3f.", double(meter->getMaxUVOfChannelAtIndex(0)), double(device->getSystemLoad()));
    }
    device->stop();
    KTAudioProcessor::disconnectProcessors(meter.get(), device);
    return 0;
}
