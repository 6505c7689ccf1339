// Plays a 440 Hz sine through the default audio device for a few seconds
// (the first argument, 2 by default). Without any audio device the engine
// falls back to the null device, says so, and renders the same seconds
// offline into a WAVE file instead (the second argument, zephra-sine.wav in
// the current folder by default).
//
//     build/test-plain/examples/zephra_sine_player 3
//     build/test-plain/examples/zephra_sine_player 3 sine.wav
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Processors/KTAudioMeterProcessor.h"
#include "KTAudio/Processors/KTSimpleLimiter.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTFoundationStartUp.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTProcessInfo.h"
#include "KTFoundation/Threads/KTTask.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Ctrl-C or SIGTERM ends the playing early, the same way its time does.
std::atomic<bool> stopRequested{false};
// The handler does nothing but set the flag. The live playing loop polls it between turns, so a
// signal still leads through the normal stop and clean-up at the end of main.
void onStopSignal(int) { stopRequested.store(true); }

// The head of the chain: it ignores its input and computes one sample per frame, written alike to
// each output channel. The phase outlives the call, so one buffer continues the wave exactly where
// the last one ended; restarting it per buffer would click.
class SineSource : public KTAudioProcessor {
public:
    double frequency = 440.0;
    // Linear peak, where 1.0 is full scale; 0.25 is about 12 dB below it.
    float amplitude = 0.25f;

    void processSamples(float**, float** output, int32_t frames) override
    {
        // Radians the wave advances per frame: at 44100 Hz, 440 Hz gives about 0.0627, or some 100
        // frames per cycle. The fallback rate keeps an unset rate from dividing by zero.
        const double step = 2.0 * M_PI * frequency / (_sampleRate > 0 ? _sampleRate : 44100.0);
        for (int32_t k = 0; k < frames; ++k) {
            const float sample = amplitude * float(std::sin(_phase));
            for (int c = 0; c < getOutputChannelCount(); ++c)
                output[c][k] = sample;
            // The sine repeats every full turn, so wrapping changes nothing audible but keeps the
            // phase small; a growing one would lose precision on long runs.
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
    // Declared after the loop and before the processors, so that on return the references below go
    // first, then the pool, then the loop.
    KTScopedAutoreleasePool pool;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // Text that is no number reads as 0 and, like a negative value, becomes 0.1 seconds.
    const double seconds = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 2.0;

    KTAudioDevice::registerDevices();
    KTAudioDevice* device = KTAudioDevice::getDefaultDevice();
    loop.runUntilIdle();
    // This one flag also justifies the casts to the null device further down.
    const bool offline = device->isProcessingOffline();
    // Offline, the seconds go to a file one can listen to.
    KTRef<KTSoundFile> file;
    std::string outputPath;
    if (offline) {
        outputPath = std::filesystem::absolute(argc > 2 ? argv[2] : "zephra-sine.wav").lexically_normal().string();
        file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        KTException* failure = KTCatchException([&] {
            file->initForWritingAtPathWithFormat(KTFilePathForSystemPath(outputPath.c_str()),
                KTSoundFileFormatWAVE, KTAudioChannelFormatStereo, device->getSampleRate() > 0 ? device->getSampleRate() : 44100.0,
                KTAudioSampleFormatInt16LE, 0, nullptr);
        });
        if (failure) {
            std::fprintf(stderr, "zephra_sine_player: %s cannot be written.\n", outputPath.c_str());
            return 1;
        }
        static_cast<KTAudioNullDevice*>(device)->setOutputSoundFile(file.get());
        device->loadDriver();
    }

    // A device with six outputs still gets stereo; one with fewer than two gets mono.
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
    // The meter sits behind the limiter, so the peak printed at the end is that of the limited
    // signal the device receives.
    KTAudioProcessor::connectProcessors(sine.get(), limiter.get());
    KTAudioProcessor::connectProcessors(limiter.get(), meter.get());
    KTAudioProcessor::connectProcessors(meter.get(), device);

    device->run();
    if (!device->isRunning()) {
        KTLog("%s could not be started: %s", device->getName()->getCString(), device->getErrorDescription()->getCString());
        KTTask::getCurrentTask()->cleanUp();
        return 1;
    }
    if (offline) {
        auto* nullDevice = static_cast<KTAudioNullDevice*>(device);
        // Rounded up to whole cycles, so the render is never shorter than asked: 2 seconds at
        // 44100 Hz in cycles of 512 frames is 172.3, hence 173 pings.
        const int buffers = int(std::ceil(seconds * device->getSampleRate() / device->getSampleFramesPerCycle()));
        for (int i = 0; i < buffers; ++i)
            nullDevice->ping();
        std::printf("Rendered %.1f seconds of a 440 Hz sine offline through the %s (peak %.2f) to %s\n", seconds,
            device->getName()->getCString(), double(meter->getMaxUVOfChannelAtIndex(0)), outputPath.c_str());
    } else {
        KTLog("Playing a 440 Hz sine for %.1f seconds through %s (%.0f Hz, %d frames).", seconds,
            device->getName()->getCString(), device->getSampleRate(), int(device->getSampleFramesPerCycle()));
        const double start = KTSystemTime();
        while (KTSystemTime() - start < seconds && !stopRequested.load() && device->isRunning())
            loop.runOnce(50);
        KTLog("Played; peak %.2f, load %.3f.", double(meter->getMaxUVOfChannelAtIndex(0)), double(device->getSystemLoad()));
    }
    // Stopped before the chain is taken apart, so that no cycle pulls from the meter while it is
    // being disconnected.
    device->stop();
    KTAudioProcessor::disconnectProcessors(meter.get(), device);
    if (file) {
        // The device lets go of the file before it is closed, so it keeps no pointer to a finished
        // file.
        static_cast<KTAudioNullDevice*>(device)->setOutputSoundFile(nullptr);
        file->close();
    }
    // Stops the devices and closes their clients: the sound server is left as
    // it was found.
    KTTask::getCurrentTask()->cleanUp();
    return 0;
}
