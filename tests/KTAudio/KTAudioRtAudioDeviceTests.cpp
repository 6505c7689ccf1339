// The real audio path: the hardware device over RtAudio, against a JACK server
// with its dummy driver that the test starts and stops (no sound hardware is
// needed). Skipped only where no JACK server can be started.
#include "KTAudioJackServerTestSupport.h"

#include "KTAudio/Devices/KTAudioHALDevice.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "Platform/Audio/PlatformRtAudioSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace {

// A 440 Hz sine at half scale on every output channel; counts the frames asked of it.
class CountingSine : public KTAudioProcessor {
public:
    void processSamples(float**, float** output, int32_t frames) override
    {
        const double step = 2.0 * M_PI * 440.0 / getSampleRate();
        for (int32_t k = 0; k < frames; ++k) {
            const float value = float(0.5 * std::sin(_phase));
            _phase = std::fmod(_phase + step, 2.0 * M_PI);
            for (int c = 0; c < getOutputChannelCount(); ++c)
                output[c][k] = value;
            peak.store(std::max(peak.load(std::memory_order_relaxed), std::fabs(value)), std::memory_order_relaxed);
        }
        rendered.fetch_add(frames, std::memory_order_relaxed);
    }
    std::atomic<int64_t> rendered{0};
    std::atomic<float> peak{0.0f};

private:
    double _phase = 0.0;
};

class RtAudioDeviceTest : public JackServerAudioTest {
protected:
    std::unique_ptr<PlatformAudioSystem> openSystem() override { return jackSystemListingADevice(); }

    // A new audio system on the test's JACK server once that server lists a
    // device; nil while the server cannot be reached yet (it takes a moment
    // before clients can connect, and longer on a loaded machine).
    static std::unique_ptr<PlatformRtAudioSystem> jackSystemListingADevice()
    {
        auto candidate = std::make_unique<PlatformRtAudioSystem>();
        std::vector<PlatformAudioDeviceID> devices;
        if (candidate->getTitle() != "JACK" || candidate->getDevices(devices) != 0 || devices.empty())
            return nullptr;
        return candidate;
    }
    // The first hardware device, once an enumeration of the system under test
    // lists one: an enumeration may still fail on a loaded machine after
    // another has succeeded.
    static KTAudioHALDevice* waitForTheFirstHardwareDevice()
    {
        waitUntil([] {
            KTAudioHALDevice::registerHardwareDevices();
            return KTAudioDevice::getDevices()->getCount() > 0;
        });
        KTList* devices = KTAudioDevice::getDevices();
        return devices->getCount() > 0 ? static_cast<KTAudioHALDevice*>(devices->getObjectAtIndex(0)) : nullptr;
    }

};

} // namespace

TEST_F(RtAudioDeviceTest, ASecondOfSoundPlaysThroughTheHardwareDevice)
{
    KTAudioHALDevice* device = waitForTheFirstHardwareDevice();
    ASSERT_NE(device, nullptr);
    LogCapture loading;
    device->loadDriver();
    ASSERT_TRUE(device->isDriverLoaded()) << textOf(device->getErrorDescription());
    EXPECT_GT(device->getOutputChannelCount(), 0);
    EXPECT_EQ(device->getBufferSize(), 256) << "the server's period before the device runs";
    EXPECT_EQ(loading.countContaining("failed"), 0) << "nothing asked of the server that it refuses";
    KTRef<CountingSine> sine = KTRef<CountingSine>::adopt(KTNewObject<CountingSine>());
    sine->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTAudioProcessor::connectProcessors(sine.get(), device);

    LogCapture log;
    device->run();
    ASSERT_TRUE(device->isRunning());
    const double rate = device->getSampleRate();
    // The device runs at the server's period from its first buffer; the
    // main thread's idle moments carry out whatever the hardware tells. A
    // second of the server's is played once the sine renders.
    idleUntil([&] { return device->isRunning() && device->getBufferSize() == 256 && sine->rendered.load() > 0; });
    const int32_t cycleFrames = device->getBufferSize();
    sine->rendered.store(0);
    const auto start = std::chrono::steady_clock::now();
    idleUntil([&] { return sine->rendered.load() >= int64_t(rate); });
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const int64_t frames = sine->rendered.load();
    device->stop();
    device->unloadDriver();
    device->disconnect();

    EXPECT_EQ(log.countContaining("inconsistent"), 0) << "every buffer had the cycle's size";
    EXPECT_EQ(rate, 48000.0) << "the server's rate";
    EXPECT_EQ(cycleFrames, 256) << "the server's buffer size";
    EXPECT_GE(frames, int64_t(rate)) << "a second of sound is played";
    // A loaded machine may play slower than real time, never faster: the
    // second, less the two cycles it may start and end within, takes its time.
    EXPECT_GE(elapsed.count(), (rate - 2 * cycleFrames) / rate) << "never faster than the server plays";
    EXPECT_NEAR(sine->peak.load(), 0.5f, 0.01f);
}

TEST_F(RtAudioDeviceTest, ADeviceThatGivesUpRecordingSaysSoOnce)
{
    KTAudioHALDevice* device = waitForTheFirstHardwareDevice();
    ASSERT_NE(device, nullptr);
    device->loadDriver();
    ASSERT_TRUE(device->isDriverLoaded()) << textOf(device->getErrorDescription());
    ASSERT_GT(device->getInputChannelCount(), 0) << "listed with inputs";
    KTRef<CountingSine> sine = KTRef<CountingSine>::adopt(KTNewObject<CountingSine>());
    sine->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTAudioProcessor::connectProcessors(sine.get(), device);
    // The inputs are gone when the device opens: it plays only.
    server.reset();
    server = std::make_unique<DummyJackServer>(std::vector<std::string>{"-C", "0", "-P", "2"});
    if (!server->isStarted())
        GTEST_SKIP() << server->getWhyNotStarted();
    LogCapture log;
    const std::string told = "cannot record and play at once";
    // The device keeps what it listed before and learns that the inputs are
    // gone only as it starts: a system of its own waits for the new server,
    // so that the one under test enumerates nothing anew.
    ASSERT_TRUE(waitUntil([] { return jackSystemListingADevice() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        device->run();
        return device->isRunning();
    }));
    EXPECT_TRUE(system->isPlayingOnly(device->getOutputDeviceID()));
    device->stop();
    // A starved server may not take the client a start opens at once (the
    // library then lists no device): the start is asked again, as the first.
    EXPECT_TRUE(waitUntil([&] {
        device->run();
        return device->isRunning();
    })) << "reported:" << reported.takeText();
    device->stop();
    device->unloadDriver();
    device->disconnect();
    EXPECT_EQ(log.countContaining(told), 1) << "told when it gives up, not at every start";
}
