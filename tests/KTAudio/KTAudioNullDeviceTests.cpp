// The offline device: one cycle per ping, its rates, its buffers and its
// timer form.
#include "KTAudioEngineTestSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Strings/KTSystemText.h"

namespace {

// Fills all samples of a cycle with that cycle's number, so a sample read back tells which cycle
// rendered it.
class RampSource : public KTAudioProcessor {
public:
    int cycles = 0;
    void processSamples(float**, float** output, int32_t frames) override
    {
        // Counted before the fill, so the first cycle writes 1.0 and cannot be mistaken for a
        // silent buffer.
        ++cycles;
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int k = 0; k < frames; ++k)
                output[c][k] = float(cycles);
    }
};

class KTAudioNullDeviceTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        device = keep(KTNewObject<KTAudioNullDevice>());
        source = KTNewObject<RampSource>();
        source->setOutputChannelFormat(KTAudioChannelFormatStereo);
        KTAudioProcessor::connectProcessors(source, device);
        // The test gives up its own reference here. The tests still read source through the raw
        // pointer, so they depend on the connection to the device to keep it alive until
        // TearDown() disconnects.
        source->release();
    }
    void TearDown() override
    {
        // Stopped before it is disconnected, so that no running device loses its source.
        device->stop();
        device->disconnect();
        AudioEngineTest::TearDown();
    }
    void ping()
    {
        runAsAudioThread([this] { device->ping(); });
    }

    KTAudioNullDevice* device = nullptr;
    RampSource* source = nullptr;
};

} // namespace

TEST_F(KTAudioNullDeviceTest, EachPingRendersOneBufferAndAdvancesTheTimeStamp)
{
    EXPECT_EQ(textOf(device->getName()), "Null Device");
    EXPECT_TRUE(device->isProcessingOffline());
    device->loadDriver();
    device->run();
    for (int i = 0; i < 3; ++i)
        ping();
    // Three pings of the default 1024 frames make 3072. The sample at [1][1023] is the last one of
    // the second channel and comes from the third cycle, hence 3.0.
    EXPECT_EQ(device->getOutputTimeStamp()->getSampleIndex(), 3072u);
    EXPECT_EQ(source->cycles, 3);
    EXPECT_EQ(device->getDeviceOutputBuffers()[1][1023], 3.0f);
    EXPECT_EQ(device->getOutputChannelFormat(), KTAudioChannelFormatStereo) << "the driver's buffers keep the format";
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getCurrentTimeStamp(), device->getOutputTimeStamp());
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getCurrentRecordingTimeStamp(), nullptr);
}

TEST_F(KTAudioNullDeviceTest, PingsRenderIntoAnOutputFileInItsFormatAndRate)
{
    KTFilePath* path = KTFilePathForSystemPath((folder + "/render.wav").c_str());
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(
        KTSoundFile::createForWritingAtPathWithFormat(path, KTSoundFileFormatWAVE, KTAudioChannelFormatStereo, 22050, KTAudioSampleFormatFloatLE));
    ASSERT_TRUE(file);
    device->setOutputSoundFile(file.get());
    // The device takes over the file's rate as soon as the file is set, before the driver is
    // loaded.
    EXPECT_EQ(device->getSampleRate(), 22050);
    device->setBufferSize(256);
    device->loadDriver();
    device->run();
    // Offline rendering pings from an ordinary thread: writing is allowed there.
    for (int i = 0; i < 3; ++i)
        device->ping();
    // The device is stopped and lets go of the file before the file is closed, and only a closed
    // file is read back below.
    device->stop();
    device->setOutputSoundFile(nullptr);
    file->close();

    KTRef<KTSoundFile> rendered = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(path));
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->getSampleCount(), 3 * 256);
    EXPECT_EQ(rendered->getChannelCount(), 2);
    std::vector<float> right(3 * 256);
    rendered->getSamplesOfChannelForRange(right.data(), 1, 0, 3 * 256);
    // The ramp source writes the number of its cycle into every sample.
    EXPECT_EQ(right[0], 1.0f);
    // Cycle n covers the samples from (n - 1) * 256 on: sample 256 opens the second cycle, and
    // sample 767, the last, belongs to the third.
    EXPECT_EQ(right[256], 2.0f);
    EXPECT_EQ(right[3 * 256 - 1], 3.0f);
}

TEST_F(KTAudioNullDeviceTest, ItsRatesIncludeElevenKilohertz)
{
    device->setSampleRate(11025.0);
    EXPECT_EQ(device->getSampleRate(), 11025.0);
    // A rate the device does not offer is replaced by 44100; the 11025 set before it is not kept.
    device->setSampleRate(12345.0);
    EXPECT_EQ(device->getSampleRate(), 44100.0);
}

TEST_F(KTAudioNullDeviceTest, ABufferSizeChangeReloadsTheDriverSoTheBuffersMatch)
{
    device->loadDriver();
    device->run();
    // Changed while the device runs: the driver must come back loaded and running without another
    // call. One ping then advances the time stamp by 256, and index 255 is the last frame of the
    // new buffer.
    device->setSampleFramesPerCycle(256);
    EXPECT_TRUE(device->isDriverLoaded());
    EXPECT_TRUE(device->isRunning());
    ping();
    EXPECT_EQ(device->getOutputTimeStamp()->getSampleIndex(), 256u);
    EXPECT_EQ(device->getDeviceOutputBuffers()[0][255], 1.0f);
}

TEST_F(KTAudioNullDeviceTest, PingingBeforeRunIsAnAssertion)
{
    // The expected text is the asserted condition itself: without run() there is no output time
    // stamp to advance.
    EXPECT_EQ(assertionRaisedBy([this] { device->ping(); }), "_outputTimeStamp");
}

TEST_F(KTAudioNullDeviceTest, APingWhileProcessingIsDisabledPullsNothing)
{
    device->loadDriver();
    device->run();
    // The switch is a static of KTAudioDevice, not of this device, so it must be turned back on
    // before the test ends or later tests would render nothing.
    KTAudioDevice::disableProcessing();
    ping();
    KTAudioDevice::reenableProcessing();
    EXPECT_EQ(source->cycles, 0);
}

TEST_F(KTAudioNullDeviceTest, ANeverRunDefaultNullDeviceProducesNoCycles)
{
    KTAudioDevice::tryToSetDefaultDevice(device);
    EXPECT_EQ(loop.advanceTime(5.0), 0);
    EXPECT_EQ(source->cycles, 0);
}

TEST_F(KTAudioNullDeviceTest, ARepeatingMainLoopTimerPingsIt)
{
    device->loadDriver();
    device->run();
    const uint64_t timer = loop.addTimer(0.1, true, &KTAudioNullDevicePing, device);
    // With an interval of 0.1 s the timer fires at 0.1, 0.2 and 0.3 within the 0.35 s, so three
    // cycles of 1024 frames are rendered.
    EXPECT_EQ(loop.advanceTime(0.35), 3);
    loop.removeTimer(timer);
    EXPECT_EQ(source->cycles, 3);
    EXPECT_EQ(device->getOutputTimeStamp()->getSampleIndex(), 3072u);
}
