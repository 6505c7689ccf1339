// The sound-file recorder on the null device: every frame reaches the file in
// order across half switches, channel counts that differ between chain and
// file, slices dropped and logged when the writer is held up, and stops from
// the main thread, the audio thread and a failing file.
#include "KTAudioEngineTestSupport.h"
#include "SoundFiles/KTSoundFileTestSupport.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Processors/KTAudioFileRecorder.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Strings/KTSystemText.h"

namespace {

// Plays the test signal from frame 0 on, one slice after the other.
class SignalSource : public KTAudioProcessor {
public:
    // Runs on from slice to slice, so a lost, doubled or swapped slice shows as a wrong value in
    // the file.
    int64_t frame = 0;
    void processSamples(float**, float** output, int32_t frames) override
    {
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int k = 0; k < frames; ++k)
                output[c][k] = testSignal(frame + k, c);
        frame += frames;
    }
};

// Puts the recorder between a source of known frames and the null device that pulls the chain.
// Tests record into take.wav, stop, and compare what they read back with the frames it should
// hold. Here recorder is the file recorder, not the notification recorder other tests use under
// that name.
class KTAudioFileRecorderTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        device = keep(KTNewObject<KTAudioNullDevice>());
        source = KTRef<SignalSource>::adopt(KTNewObject<SignalSource>());
        recorder = KTRef<KTAudioFileRecorder>::adopt(KTNewObject<KTAudioFileRecorder>());
    }
    void TearDown() override
    {
        device->stop();
        device->disconnect();
        recorder->disconnect();
        recorder = KTRef<KTAudioFileRecorder>();
        source = KTRef<SignalSource>();
        AudioEngineTest::TearDown();
    }

    KTFilePath* pathOf(const std::string& name)
    {
        return KTFilePathForSystemPath((folder + "/" + name).c_str());
    }
    // chain channels flow from the source; the file has fileChannels.
    void setUpChain(int chainChannels, int fileChannels, int halfFrames, int bufferSize = 512)
    {
        // The formats are set before connecting, and the file and half size before the device
        // runs, since a recorder with autostart begins as soon as the device does.
        source->setOutputChannelFormat(chainChannels);
        recorder->setInputChannelFormat(chainChannels);
        recorder->setOutputChannelFormat(chainChannels);
        KTAudioProcessor::connectProcessors(source.get(), recorder.get());
        KTAudioProcessor::connectProcessors(recorder.get(), device);
        file = KTRef<KTSoundFile>::retain(KTSoundFile::createForWritingAtPathWithFormat(pathOf("take.wav"),
            KTSoundFileFormatWAVE, fileChannels, 44100, KTAudioSampleFormatFloatLE));
        ASSERT_TRUE(file);
        // The recorder has two halves of this many frames: the audio thread fills one while the
        // main thread's timer writes the other. With 1024 and slices of 512, a half is full after
        // two slices.
        recorder->setRecordingBufferSize(halfFrames);
        recorder->setSoundFile(file.get());
        device->setSampleRate(44100);
        device->setBufferSize(bufferSize);
        device->loadDriver();
        device->run();
    }
    void ping()
    {
        runAsAudioThread([this] { device->ping(); });
    }
    std::vector<std::vector<float>> readBack()
    {
        // The take is opened anew by its path, so the recorder must have closed it before; what
        // counts is what reached the disk.
        KTRef<KTSoundFile> back = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(pathOf("take.wav")));
        // EXPECT and an early return, as ASSERT cannot be used in a function that returns a value.
        // The empty result then fails the caller's check of the channel count.
        EXPECT_TRUE(back);
        if (!back)
            return {};
        std::vector<std::vector<float>> channels(size_t(back->getChannelCount()),
            std::vector<float>(size_t(back->getSampleCount())));
        auto pointers = pointersOf(channels);
        back->getSamplesForRange(pointers.data(), 0, int(back->getSampleCount()));
        return channels;
    }
    // The file holds frames [0, frames) of the signal's channel, but for skipped ones.
    static void expectSignal(const std::vector<float>& channel, int signalChannel, const std::vector<int64_t>& frames)
    {
        // The lengths come first: a missing or extra frame is reported as such, and the index
        // below stays within both vectors. Values are compared exactly, as the file stores floats.
        ASSERT_EQ(channel.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(channel[i], testSignal(frames[i], signalChannel)) << "frame " << i;
    }
    static std::vector<int64_t> framesUpTo(int64_t count)
    {
        std::vector<int64_t> frames;
        for (int64_t i = 0; i < count; ++i)
            frames.push_back(i);
        return frames;
    }

    KTAudioNullDevice* device = nullptr;
    KTRef<SignalSource> source;
    KTRef<KTAudioFileRecorder> recorder;
    KTRef<KTSoundFile> file;
};

} // namespace

TEST_F(KTAudioFileRecorderTest, EveryFrameOfEverySliceReachesTheFileInOrderAcrossHalfSwitches)
{
    LogCapture log;
    EXPECT_EQ(KTAudioFileRecorder::getDefaultRecordingBufferSize(), 90112);
    setUpChain(2, 2, 2048);
    recorder->startRecording();
    EXPECT_TRUE(recorder->isRecording());
    // 40 slices of 512 frames: a half fills every four slices, the timer
    // writes every third slice or so.
    for (int slice = 0; slice < 40; ++slice) {
        ping();
        if (slice % 3 == 2)
            loop.advanceTime(KTAudioFileRecorder::kSaveInterval);
    }
    // The last timer run followed slice 38, so the slice after it is still in memory here and must
    // be written by the stop itself.
    recorder->stopRecording();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(file->isOpen());
    EXPECT_EQ(recorder->getRecordedSampleCount(), int64_t(40) * 512);
    auto channels = readBack();
    ASSERT_EQ(channels.size(), 2u);
    expectSignal(channels[0], 0, framesUpTo(40 * 512));
    expectSignal(channels[1], 1, framesUpTo(40 * 512));
    EXPECT_TRUE(log.contains("Start recording."));
    EXPECT_TRUE(log.contains("Stop recording."));
    EXPECT_FALSE(log.contains("Buffer unnderrun"));
}

TEST_F(KTAudioFileRecorderTest, ChannelCountsOfChainAndFileMeetAtTheSmaller)
{
    struct Case {
        int chain, file;
    };
    for (Case c : {Case{2, 1}, Case{1, 2}}) {
        SCOPED_TRACE(std::to_string(c.chain) + " chain channels, " + std::to_string(c.file) + " file channels");
        // The fixture serves both cases, so the second must first undo the wiring of the one
        // before. The source goes back to frame 0, or the second file would start with frame 2560.
        device->stop();
        device->disconnect();
        recorder->disconnect();
        source->frame = 0;
        // Five slices are 2560 frames, less than one half of 4096, so no half is handed over and
        // the stop writes everything.
        setUpChain(c.chain, c.file, 4096);
        recorder->startRecording();
        for (int slice = 0; slice < 5; ++slice)
            ping();
        recorder->stopRecording();
        auto channels = readBack();
        ASSERT_EQ(int(channels.size()), c.file);
        expectSignal(channels[0], 0, framesUpTo(5 * 512));
        if (c.file == 2) {
            for (float sample : channels[1])
                ASSERT_EQ(sample, 0.0f) << "the chain has no second channel";
        }
    }
}

TEST_F(KTAudioFileRecorderTest, AHeldUpWriterDropsWholeSlicesAndLogsEachOnce)
{
    LogCapture log;
    setUpChain(1, 1, 1024);
    recorder->startRecording();
    // Two slices fill half 0; the third hands it over and fills half 1 with
    // the fourth; the fifth and sixth find both halves full.
    for (int slice = 0; slice < 6; ++slice)
        ping();
    EXPECT_EQ(recorder->getSkippedSliceCount(), 2);
    loop.advanceTime(KTAudioFileRecorder::kSaveInterval);
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Buffer unnderrun"), 2);
    ping();
    recorder->stopRecording();
    // Both halves (frames 0-2047), then the seventh slice after the two skipped ones.
    std::vector<int64_t> expected = framesUpTo(2048);
    // The source went on through the skipped slices, so the seventh starts at 6 * 512 = 3072: the
    // file joins frame 2047 directly to 3072, with no silence in between.
    for (int64_t i = 3072; i < 3072 + 512; ++i)
        expected.push_back(i);
    auto channels = readBack();
    ASSERT_EQ(channels.size(), 1u);
    expectSignal(channels[0], 0, expected);
}

TEST_F(KTAudioFileRecorderTest, AStopRightAfterAHalfSwitchWritesTheWaitingHalfFirst)
{
    setUpChain(1, 1, 1024);
    recorder->startRecording();
    for (int slice = 0; slice < 3; ++slice)
        ping(); // half 0 waits, half 1 holds one slice
    // No timer has run, so the stop finds frames 0 to 1023 waiting and 1024 to 1535 in the half
    // being filled. Written the other way round, the take would be out of order.
    recorder->stopRecording();
    auto channels = readBack();
    ASSERT_EQ(channels.size(), 1u);
    expectSignal(channels[0], 0, framesUpTo(3 * 512));
}

TEST_F(KTAudioFileRecorderTest, AStopOnTheAudioThreadIsFinishedByTheMainThread)
{
    setUpChain(1, 1, 4096);
    recorder->startRecording();
    ping();
    ping();
    // Recording is over at once, but the timer does the rest: it writes the 1024 buffered frames,
    // closes the file and goes away. The slice pinged after the stop must not reach the file.
    runAsAudioThread([this] { recorder->stopRecording(); });
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(file->isOpen()) << "the audio thread does not close files";
    ping();
    loop.advanceTime(KTAudioFileRecorder::kSaveInterval);
    EXPECT_FALSE(file->isOpen());
    EXPECT_EQ(loop.getTimerCount(), 0);
    auto channels = readBack();
    ASSERT_EQ(channels.size(), 1u);
    expectSignal(channels[0], 0, framesUpTo(2 * 512));
}

TEST_F(KTAudioFileRecorderTest, AutostartFollowsTheDeviceAndNothingStartsWithoutAFile)
{
    recorder->startRecording();
    EXPECT_FALSE(recorder->isRecording()) << "no file";
    // Set before the chain is built, because running the device at the end of setUpChain() is what
    // starts the recording; stopping the device ends it and closes the file.
    recorder->setDoesAutostartRecording(true);
    setUpChain(2, 2, 4096);
    EXPECT_TRUE(recorder->isRecording());
    ping();
    device->stop();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(file->isOpen());
    auto channels = readBack();
    ASSERT_EQ(channels.size(), 2u);
    expectSignal(channels[1], 1, framesUpTo(512));
}

TEST_F(KTAudioFileRecorderTest, AWriteErrorStopsTheRecordingWithALogLine)
{
    LogCapture log;
    setUpChain(1, 1, 1024);
    recorder->startRecording();
    // Three slices leave the full half 0 waiting, so the next timer run has something to write and
    // meets the closed file.
    for (int slice = 0; slice < 3; ++slice)
        ping();
    file->close(); // the writer loses its file under the recorder
    loop.advanceTime(KTAudioFileRecorder::kSaveInterval);
    EXPECT_TRUE(log.contains("Error while recording to file."));
    EXPECT_FALSE(recorder->isRecording());
    // The failed recording takes its timer with it, so the error is not met again at the next
    // interval.
    EXPECT_EQ(loop.getTimerCount(), 0);
}
