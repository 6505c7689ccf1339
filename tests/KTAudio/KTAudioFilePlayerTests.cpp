// The sound-file player on the null device: samples copied or interpolated
// between rates, mono files on every output, cycling without a gap, the parked
// end announced once, sequences switching inside the slice that ends a file,
// and rings big enough for the fastest file the player takes.
#include "KTAudioEngineTestSupport.h"
#include "SoundFiles/KTSoundFileTestSupport.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Processors/KTAudioFilePlayer.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Strings/KTSystemText.h"

namespace {

// Wires a player into the null device, which the tests drive by hand: one ping() renders one
// slice, and out() reads what that slice left in the device's buffers. The expected sample
// therefore follows from the number of pings.
class KTAudioFilePlayerTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        device = keep(KTNewObject<KTAudioNullDevice>());
        // adopt goes with objects from KTNewObject, whose first reference already belongs to the
        // caller; files returned by a factory are taken with retain instead.
        player = KTRef<KTAudioFilePlayer>::adopt(KTNewObject<KTAudioFilePlayer>());
        player->setOutputChannelFormat(KTAudioChannelFormatStereo);
        KTAudioProcessor::connectProcessors(player.get(), device);
    }
    void TearDown() override
    {
        // Stopping and disconnecting come first, so that no slice pulls from the player while it
        // loses its sequence and is released.
        device->stop();
        device->disconnect();
        player->setSoundFileSequence(nullptr);
        player = KTRef<KTAudioFilePlayer>();
        AudioEngineTest::TearDown();
    }

    KTFilePath* pathOf(const std::string& name)
    {
        return KTFilePathForSystemPath((folder + "/" + name).c_str());
    }
    // A float file of the test signal, offset per file so that files differ.
    KTRef<KTSoundFile> writeFile(const std::string& name, int channels, int frames, double rate, int offset = 0)
    {
        // Written through one object, closed, then opened again through a second one, so the
        // player gets a finished file. Float samples avoid rounding to integers.
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(pathOf(name), KTSoundFileFormatWAVE, channels, rate,
            KTAudioSampleFormatFloatLE, 0, nullptr);
        std::vector<std::vector<float>> samples(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
        // Sample i of channel c is testSignal(i + offset, c): with offset 5000 the first sample is
        // testSignal(5000, c), which tells a test which file is playing.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                samples[size_t(c)][size_t(i)] = testSignal(i + offset, c);
        auto pointers = pointersOf(samples);
        out->appendSamples(pointers.data(), frames);
        out->close();
        return KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(pathOf(name)));
    }
    void start(double rate, int bufferSize)
    {
        device->setSampleRate(rate);
        device->setBufferSize(bufferSize);
        device->loadDriver();
        device->run();
    }
    void ping()
    {
        runAsAudioThread([this] { device->ping(); });
    }
    // Frames count from the start of the latest slice, not from the start of playback: after two
    // pings of 1024 frames, frame 0 is the 1025th played.
    float out(int channel, int frame) const { return device->getDeviceOutputBuffers()[channel][frame]; }

    KTAudioNullDevice* device = nullptr;
    KTRef<KTAudioFilePlayer> player;
};

} // namespace

TEST_F(KTAudioFilePlayerTest, SameRateCopiesSamplesAndAMonoFilePlaysOnBothOutputs)
{
    KTRef<KTSoundFile> file = writeFile("mono.wav", 1, 5000, 44100);
    ASSERT_TRUE(file);
    player->setSoundFile(file.get());
    player->setGain(0.5f);
    EXPECT_FALSE(player->isPlaying()) << "a stopped player has no client, file or not";
    start(44100, 1024);
    EXPECT_TRUE(player->isPlaying());
    ping();
    ping();
    // The second slice starts at file sample 1024. Both outputs are compared with channel 0 of the
    // signal, the only one the file has.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 1024; ++k)
            ASSERT_FLOAT_EQ(out(c, k), 0.5f * testSignal(1024 + k, 0)) << "channel " << c << " frame " << k;
    EXPECT_EQ(player->getCurrentSampleIndex(), 2048);
}

TEST_F(KTAudioFilePlayerTest, AFileAtAnotherRateIsInterpolatedLinearly)
{
    // A stereo 48 kHz file on a 44.1 kHz device: 1.08843 file samples per frame.
    KTRef<KTSoundFile> file = writeFile("fast.wav", 2, 20000, 48000);
    player->setSoundFile(file.get());
    start(44100, 512);
    const double ratio = 48000.0 / 44100.0;
    EXPECT_NEAR(player->getRateRatio(), 1.08843, 1e-5);
    // x follows the play position over all three slices without starting anew, so a fraction lost
    // at a slice boundary would show in the next slice.
    double x = 0.0;
    for (int slice = 0; slice < 3; ++slice) {
        ping();
        for (int k = 0; k < 512; ++k, x += ratio) {
            for (int c = 0; c < 2; ++c) {
                // For frame 1, x is 1.08843: i is 1, f is 0.08843, and the expected value lies 8.8
                // percent of the way from sample 1 to sample 2.
                const int64_t i = int64_t(x);
                const float f = float(x - double(i));
                const float a = testSignal(i, c), b = testSignal(i + 1, c);
                ASSERT_NEAR(out(c, k), a + f * (b - a), 1e-5) << "slice " << slice << " frame " << k;
            }
        }
    }
    // 1536 frames times 1.08843 is 1671.84 file samples; the position keeps the fraction, the
    // sample index cuts it off to 1671.
    EXPECT_NEAR(player->getPlayPosition(), 1536 * ratio, 1e-6);
    EXPECT_EQ(player->getCurrentSampleIndex(), int32_t(1536 * ratio));
}

TEST_F(KTAudioFilePlayerTest, TheFastestAcceptedFileDoesNotOverwriteItsOwnRing)
{
    // 192 kHz on 22.05 kHz with 4096-frame slices reads 35,665 samples per
    // slice, more than the default preload of 32,768.
    KTRef<KTSoundFile> file = writeFile("hires.wav", 1, 100000, 192000);
    player->setSoundFile(file.get());
    start(22050, 4096);
    // The ring has to hold what one slice reads at the highest ratio, or the slice's last samples
    // would land on its first before those were played.
    EXPECT_GE(player->getRingBufferSize(), int32_t(4096 * KTAudioFilePlayer::kMaximumRateRatio));
    ping();
    const double ratio = 192000.0 / 22050.0;
    double x = 0.0;
    for (int k = 0; k < 4096; ++k, x += ratio) {
        const int64_t i = int64_t(x);
        const float f = float(x - double(i));
        const float a = testSignal(i, 0), b = testSignal(i + 1, 0);
        ASSERT_NEAR(out(0, k), a + f * (b - a), 1e-5) << "frame " << k;
    }
}

TEST_F(KTAudioFilePlayerTest, ACycledRangeWrapsInsideTheSliceWithoutAGap)
{
    KTRef<KTSoundFile> file = writeFile("loop.wav", 1, 4000, 44100);
    // The range covers samples 1000 to 1499. The 1024 frames make two full rounds and 24 samples
    // of a third, so frame 500 is sample 1000 again and the index ends at 1024.
    player->setSoundFileAndRange(file.get(), KTMakeRange(1000, 500), 1000);
    player->setIsCycling(true);
    start(44100, 1024);
    ping();
    for (int k = 0; k < 1024; ++k)
        ASSERT_FLOAT_EQ(out(0, k), testSignal(1000 + k % 500, 0)) << "frame " << k;
    EXPECT_EQ(player->getCurrentSampleIndex(), 1000 + 1024 % 500);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(KTAudioFilePlayerTest, TheEndOfTheRangeParksThePlayerAndEverySliceThereAnnouncesIt)
{
    observe("KTAudioFilePlayerDidPlayRangeNotification");
    KTRef<KTSoundFile> file = writeFile("short.wav", 1, 4000, 44100);
    player->setSoundFileAndRange(file.get(), KTMakeRange(0, 1500), 0);
    start(44100, 1024);
    ping();
    // Notifications from a slice are received while the main thread idles; without this call the
    // zero below would prove nothing.
    idle();
    EXPECT_EQ(recorder->count("KTAudioFilePlayerDidPlayRangeNotification"), 0) << "the end is not reached yet";
    ping();
    // The first slice took 1024 of the range's 1500 samples, which leaves 476. The file itself
    // goes on to 4000, so the silence after frame 475 shows that the range ends playback, not the
    // file.
    for (int k = 0; k < 1024; ++k)
        ASSERT_FLOAT_EQ(out(0, k), k < 476 ? testSignal(1024 + k, 0) : 0.0f) << "frame " << k;
    EXPECT_FALSE(player->isPlaying());
    idle();
    EXPECT_EQ(recorder->count("KTAudioFilePlayerDidPlayRangeNotification"), 1);
    ASSERT_EQ(recorder->senders.size(), 1u);
    EXPECT_EQ(recorder->senders[0], player.get());

    // Parked: each later slice is silent and announces the end again, so an
    // observer that missed one (or came later) still hears of it.
    for (int slice = 2; slice <= 4; ++slice) {
        ping();
        for (int k = 0; k < 1024; ++k)
            ASSERT_EQ(out(0, k), 0.0f);
        idle();
        // slice doubles as the expected total: one announcement from the slice that reached the
        // end and one more from each parked slice.
        EXPECT_EQ(recorder->count("KTAudioFilePlayerDidPlayRangeNotification"), slice);
    }
    EXPECT_EQ(player->getCurrentSampleIndex(), 1500);

    // A new position plays again and, at the end, announces again.
    player->setCurrentSampleIndex(1400);
    EXPECT_TRUE(player->isPlaying());
    ping();
    // From 1400 the range has 100 samples left, 1400 to 1499, so frame 99 is the last one heard.
    EXPECT_FLOAT_EQ(out(0, 99), testSignal(1499, 0));
    EXPECT_EQ(out(0, 100), 0.0f);
    idle();
    EXPECT_EQ(recorder->count("KTAudioFilePlayerDidPlayRangeNotification"), 5);
}

TEST_F(KTAudioFilePlayerTest, ASequenceSwitchesFilesInsideTheSliceThatEndsOne)
{
    observe("KTAudioFilePlayerDidChooseNextSoundOfSequenceNotification");
    observe("KTAudioFilePlayerDidPlayRangeNotification");
    KTRef<KTSoundFile> first = writeFile("one.wav", 1, 1500, 44100, 0);
    // The followers are needed only on disk: the player opens them itself from the paths in the
    // sequence.
    writeFile("two.wav", 1, 1200, 44100, 5000);
    writeFile("three.wav", 1, 800, 44100, 9000);
    KTList* paths = KTNewObject<KTList>();
    paths->autorelease();
    for (const char* name : {"one.wav", "two.wav", "three.wav"})
        paths->addObject(pathOf(name));
    player->setSoundFile(first.get());
    player->setSoundFileSequence(paths);
    start(44100, 1024);

    // The sequence's timer opens the follower on the main thread ahead of need, so that the slice
    // that ends a file finds the next one ready.
    loop.advanceTime(0.1);
    ASSERT_TRUE(player->getNextSoundFile());
    EXPECT_TRUE(player->getNextSoundFile()->getFilePath()->isEqualTo(pathOf("two.wav")));
    ping();
    ping();
    // 476 frames of the first file, then the second from its start.
    for (int k = 0; k < 1024; ++k)
        ASSERT_FLOAT_EQ(out(0, k), k < 476 ? testSignal(1024 + k, 0) : testSignal(5000 + k - 476, 0)) << k;
    EXPECT_TRUE(player->getSoundFile()->getFilePath()->isEqualTo(pathOf("two.wav")));
    // The second file gave the slice's last 1024 - 476 = 548 frames, and the range has become the
    // whole of that file.
    EXPECT_EQ(player->getCurrentSampleIndex(), 548);
    EXPECT_EQ(player->getSampleRange().length, 1200);
    idle();
    EXPECT_EQ(recorder->count("KTAudioFilePlayerDidChooseNextSoundOfSequenceNotification"), 0);

    // The sequence's update, as its timer runs it, tells at once.
    player->updateSoundFileSequence();
    EXPECT_EQ(recorder->count("KTAudioFilePlayerDidChooseNextSoundOfSequenceNotification"), 1);
    loop.advanceTime(0.1);
    EXPECT_EQ(recorder->count("KTAudioFilePlayerDidChooseNextSoundOfSequenceNotification"), 1);
    ASSERT_TRUE(player->getNextSoundFile());
    EXPECT_TRUE(player->getNextSoundFile()->getFilePath()->isEqualTo(pathOf("three.wav")));

    // Through the third file to the sequence's end.
    ping();
    EXPECT_FLOAT_EQ(out(0, 0), testSignal(5000 + 548, 0));
    // The second file has 1200 - 548 = 652 samples left, so frame 652 is the first of the third
    // file, which supplies the slice's last 372 frames.
    EXPECT_FLOAT_EQ(out(0, 652), testSignal(9000, 0));
    loop.advanceTime(0.1);
    EXPECT_EQ(player->getNextSoundFile(), nullptr) << "the last entry has no follower";
    ping();
    idle();
    // The third file's remaining 428 samples end inside this slice. The two earlier switches
    // between files were not announced as a range played.
    EXPECT_EQ(recorder->count("KTAudioFilePlayerDidPlayRangeNotification"), 1);
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(KTAudioFilePlayerTest, AnUnreadableSequenceEntryIsLoggedAndPlaybackEndsWithTheFile)
{
    LogCapture log;
    KTRef<KTSoundFile> first = writeFile("one.wav", 1, 1500, 44100);
    KTList* paths = KTNewObject<KTList>();
    paths->autorelease();
    paths->addObject(pathOf("one.wav"));
    paths->addObject(pathOf("missing.wav"));
    player->setSoundFile(first.get());
    player->setSoundFileSequence(paths);
    start(44100, 1024);
    loop.advanceTime(0.1);
    EXPECT_TRUE(log.contains("KTAudioFilePlayer cannot load soundfile of sequence"));
    EXPECT_EQ(player->getNextSoundFile(), nullptr);
    ping();
    ping();
    EXPECT_EQ(out(0, 500), 0.0f);
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(KTAudioFilePlayerTest, SwappingFilesWhileRunningPlaysTheNewFileFromItsStartIndex)
{
    KTRef<KTSoundFile> a = writeFile("a.wav", 1, 3000, 44100, 0);
    KTRef<KTSoundFile> b = writeFile("b.wav", 2, 3000, 44100, 7000);
    player->setSoundFile(a.get());
    start(44100, 256);
    ping();
    player->setSoundFileAndRange(b.get(), KTMakeRange(100, 2000), 200);
    ping();
    // The start index counts from the file's first sample, not from the range's: 200 gives
    // testSignal(7000 + 200, 0), with nothing of the old file left over.
    EXPECT_FLOAT_EQ(out(0, 0), testSignal(7200, 0));
    EXPECT_FLOAT_EQ(out(1, 255), testSignal(7455, 1));
    EXPECT_EQ(player->getBufferedSampleRange().location, 200);
    KTStorage* blocks = player->getBufferedFileBlockSampleRanges();
    ASSERT_GT(blocks->getCount(), 0);
    auto* range = static_cast<KTRange*>(blocks->getElementAtIndex(0));
    EXPECT_GT(range->length, 0);
    player->setSoundFile(nullptr);
    ping();
    EXPECT_EQ(out(0, 10), 0.0f);
    EXPECT_FALSE(player->isPlaying());
}
