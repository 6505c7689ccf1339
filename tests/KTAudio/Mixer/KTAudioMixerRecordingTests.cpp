// Recording: the mix file with its frame limit, the live ring, track output
// and input files with the punch range, file names and the defaults.
#include "KTAudioMixerTestSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"
#include "KTFoundation/Values/KTNumber.h"

#include <fstream>

namespace {
// Shared steps for the recording tests. The helpers drive the transport and feed input blocks,
// while the tests run the device and start the mixer's recording themselves, so the order of these
// calls stays visible in each test.
class RecordingTest : public MixerTest {
protected:
    // The name may hold slashes, such as missing/folder/mix.wav. Nothing here creates the folders
    // in between, which one test relies on.
    KTFilePath* pathNamed(const char* name)
    {
        return KTFilePathForSystemPath((folder + "/" + name).c_str());
    }
    // Float samples keep values such as 0.25 and -0.5 exact in the file, so a test can compare
    // them without allowing for rounding to an integer format.
    void useWaveFloat()
    {
        mixer->setRecordingSoundFileFormat(KTSoundFileFormatWAVE);
        mixer->setRecordingSampleFormat(KTAudioSampleFormatFloat);
    }
    void play()
    {
        // The capture lasts until this method returns. A test that wants to read what the
        // transport logs has to call the time manager directly.
        LogCapture quiet;
        KTAudioTimeManager::getTimeManager()->play();
    }
    void stopTransport()
    {
        LogCapture quiet;
        KTAudioTimeManager::getTimeManager()->stop();
    }
    // Live devices hand the blocks to the file's ring; a slice of its own
    // stands for the device's input push.
    void takeInput(float value)
    {
        // One mono block of equal samples. The lambda below takes the array by reference, so
        // runAsAudioThread has to be finished with it before this method returns.
        float samples[kFrames];
        std::fill(std::begin(samples), std::end(samples), value);
        float* buffers[1] = {samples};
        runAsAudioThread([&] { mixer->takeSamples(buffers, kFrames, 44100, KTAudioChannelFormatMono, device); });
    }
    void useLiveDevice()
    {
        // The old device is stopped and detached before the pointer changes, because takeInput()
        // passes whatever device points to. The new one comes from plain new, so _initNewObject()
        // is called by hand. It is loaded but not yet running: a test calls device->run() once its
        // tracks and paths are set.
        device->stop();
        mixer->setAudioDevice(nullptr);
        device = keep(new TestDevice(2, true));
        device->_initNewObject();
        device->setBufferSize(kFrames);
        device->loadDriver();
        mixer->setAudioDevice(device);
    }
};
} // namespace

TEST_F(RecordingTest, AFrameLimitWritesExactlyThatManyFramesWhileTheCountGoesOn)
{
    // A bounce takes the tracks whose output recording is enabled.
    addTrack(2, 0.25f, -0.5f)->setRecordingOutputEnabled(true);
    // This track is not enabled for output recording. If it leaked into the mix, the samples read
    // back would no longer be 0.25 and -0.5.
    addTrack(1, 1.0f);
    useWaveFloat();
    mixer->setRecordingFilePath(pathNamed("mix.wav"));
    mixer->setRecordingMode(QVAudioMixerMixRecording);
    EXPECT_EQ(mixer->getRecordingSoundFile(), nullptr) << "opened only when recording starts";
    // 100 is no multiple of the 64-frame block, so the limit falls inside the second block: 64
    // frames come from the first, 36 from the second and none from the third.
    mixer->setMaximumCountOfRecordedSamples(100);
    start();
    mixer->startRecording();
    ASSERT_TRUE(mixer->getRecordingSoundFile());
    std::vector<int64_t> counts;
    for (int i = 0; i < 3; ++i) {
        ping();
        counts.push_back(mixer->getRecordedSampleCount());
    }
    // The count follows the blocks that were processed and not the frames in the file, so it
    // reaches 192 although the file ends at 100.
    EXPECT_EQ(counts, (std::vector<int64_t>{64, 128, 192}));
    mixer->stopRecording();
    EXPECT_EQ(mixer->getRecordingSoundFile(), nullptr);
    // The file is opened again from its path after the stop, so the checks read what reached the
    // disk and not the state of the writing object.
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(pathNamed("mix.wav")));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSampleCount(), 100);
    float left[100], right[100];
    file->getSamplesOfChannelForRange(left, 0, 0, 100);
    file->getSamplesOfChannelForRange(right, 1, 0, 100);
    // Frames 0 and 63 are the ends of the first block, 64 is the first frame of the second and 99
    // the last one before the limit. A gap or a shift at the block border would show here.
    for (int i : {0, 63, 64, 99}) {
        EXPECT_EQ(left[i], 0.25f) << i;
        EXPECT_EQ(right[i], -0.5f) << i;
    }
}

TEST_F(RecordingTest, ALiveMixRecordingGoesThroughTheRingAndIsWrittenWhenItStops)
{
    // The device must be swapped before anything else is set up, since the recording takes the
    // ring only with a live device.
    useLiveDevice();
    addTrack(1, 0.5f)->setRecordingOutputEnabled(true);
    useWaveFloat();
    mixer->setRecordingFilePath(pathNamed("live.wav"));
    mixer->setRecordingMode(QVAudioMixerMixRecording);
    device->run();
    mixer->startRecording();
    ASSERT_TRUE(mixer->getRecordingSoundFile());
    EXPECT_TRUE(mixer->getRecordingSoundFile()->isWritingAsynchronously());
    for (int i = 0; i < 3; ++i)
        ping();
    // A stop asked for on the audio thread is carried out by the main thread.
    runAsAudioThread([this] { mixer->stopRecording(); });
    // The request from the audio thread has not taken effect yet. Draining the mailbox, idling and
    // firing the queued notifications let the main thread act on it, and only after these three
    // steps is the recording expected to be over.
    EXPECT_TRUE(mixer->isRecording());
    KTRealTimeMailbox::drainAll();
    idle();
    KTNotificationCenter::getDistributedCenter()->fireQueuedNotifications();
    EXPECT_FALSE(mixer->isRecording());
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(pathNamed("live.wav")));
    ASSERT_TRUE(file);
    // Three blocks of 64 frames give 192, so what was still waiting in the ring at the stop has
    // been written too.
    EXPECT_EQ(file->getSampleCount(), 3 * kFrames);
}

TEST_F(RecordingTest, AMixFileThatCannotBeOpenedIsLoggedAndNothingIsRecorded)
{
    LogCapture lines;
    mixer->setRecordingMode(QVAudioMixerMixRecording);
    mixer->startRecording();
    EXPECT_TRUE(lines.contains("Mixer: Cannot record, no path set."));
    // The attempt without a path is ended before the next one, so the second startRecording()
    // begins from a stopped mixer and its failure comes from the path alone.
    mixer->stopRecording();
    mixer->setRecordingFilePath(pathNamed("missing/folder/mix.wav"));
    mixer->startRecording();
    EXPECT_EQ(mixer->getRecordingSoundFile(), nullptr);
    bool logged = false;
    // Only the start of the line is compared, because rfind with position 0 matches a prefix and
    // the message may go on with details after it.
    for (const std::string& line : lines.lines())
        logged = logged || line.rfind("Mixer: Cannot record, can't open soundfile for writing.", 0) == 0;
    EXPECT_TRUE(logged);
    mixer->stopRecording();
}

TEST_F(RecordingTest, TrackOutputRecordingWritesTheTrackAfterFaderAndPanWhileTheTransportPlays)
{
    // Both channels carry 1. The fader at 0.5 halves them, and the pan at 0.5 to the right halves
    // the left side once more, so the file should hold 1 * 0.5 * 0.5 = 0.25 on the left and 1 *
    // 0.5 = 0.5 on the right.
    KTAudioMixerTrack* track = addTrack(2, 1.0f, 1.0f);
    // The slash would split the file name into a folder and a file. It is dropped, which turns the
    // title into LeadVox in the name checked at the end.
    track->setTitle(KTSTR("Lead/Vox"));
    track->setGainFloatValue(0.5f);
    track->setPanFloatValue(0.5f);
    track->setRecordingOutputEnabled(true);
    KTAudioMixerTrack* other = addTrack(1, 1.0f);
    useWaveFloat();
    mixer->setRecordingDirectory(KTFilePathForSystemPath(folder.c_str()));
    mixer->setRecordingMode(QVAudioMixerTrackOutputRecording);
    EXPECT_FALSE(other->isGoingToProcess()) << "only tracks that record are processed";
    start();
    // The track opens its file when the transport starts, so directory, mode and formats have to
    // be set before this call.
    play();
    ASSERT_TRUE(track->isRecordingOutput());
    mixer->startRecording();
    ping();
    ping();
    stopTransport();
    EXPECT_EQ(mixer->getRecordingMode(), QVAudioMixerNoRecording) << "the transport's stop ends the mode";
    ASSERT_TRUE(track->didRecord());
    KTSoundFile* recorded = track->getNextRecordedSoundFile();
    // Two pings of 64 frames each give 128 frames.
    EXPECT_EQ(recorded->getSampleCount(), 2 * kFrames);
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(recorded->getFilePath()));
    ASSERT_TRUE(file);
    float left, right;
    file->getSamplesOfChannelForRange(&left, 0, 3, 1);
    file->getSamplesOfChannelForRange(&right, 1, 3, 1);
    EXPECT_FLOAT_EQ(left, 0.25f);
    EXPECT_FLOAT_EQ(right, 0.5f);
    EXPECT_EQ(textOf(recorded->getFilePath()->getLastPathComponent()), "LeadVox_1.wav");
}

TEST_F(RecordingTest, ArmedTracksRecordTheirInputWithinThePunchRangeAndItsMargin)
{
    useLiveDevice();
    KTAudioMixerTrack* track = addTrack(1, 0.0f);
    track->setInChannel(0, 1);
    track->setIsRecording(true);
    useWaveFloat();
    mixer->setRecordingDirectory(KTFilePathForSystemPath(folder.c_str()));
    mixer->setRecordingMode(QVAudioMixerTrackInputRecording);
    // With the margin of half a second the range from 10 to 20 accepts blocks from 9.5 to 20.5. Of
    // the four song times below, 9.4 and 20.6 fall outside, while 9.6 and 20.4 are kept.
    mixer->setPunchInTimeStamp(KTAudioTimeStamp::createWithSongTime(10.0));
    mixer->setPunchOutTimeStamp(KTAudioTimeStamp::createWithSongTime(20.0));
    device->run();
    play();
    ASSERT_TRUE(track->isRecordingInput());
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    KTRef<KTAudioTimeStamp> now = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    for (double songTime : {9.4, 9.6, 20.4, 20.6}) {
        // The stamp is moved on before the block is handed over, because the track decides by the
        // manager's current time whether to keep the block.
        now->setSongTime(songTime);
        manager->setCurrentTimeStamp(now.get());
        takeInput(float(songTime));
    }
    // The time manager is shared, so the test takes its own stamp away again before it stops the
    // transport.
    manager->setCurrentTimeStamp(nullptr);
    stopTransport();
    ASSERT_TRUE(track->didRecord());
    KTSoundFile* recorded = track->getNextRecordedSoundFile();
    EXPECT_EQ(recorded->getSampleCount(), 2 * kFrames) << "9.6 and 20.4 lie within the margin of 0.5 s";
    EXPECT_EQ(textOf(recorded->getFilePath()->getLastPathComponent()), "Soundfile_1.wav");
    KTAudioTimeStamp* stamp = KTCast<KTAudioTimeStamp>(recorded->getUserInfo()->getObjectForKey(KTSTR("recordingTime")));
    ASSERT_TRUE(stamp);
    // The file's stamp is the time of the first block that was kept, 9.6, and neither the punch-in
    // at 10 nor the first block offered at 9.4.
    EXPECT_DOUBLE_EQ(stamp->getSongTime(), 9.6);
}

TEST_F(RecordingTest, InputRecordedWithoutSongTimeOrRecordingStampIsNamedOnceWhenTheTransportStops)
{
    const std::string missesSongTime = "KTAudioMixerTrack misses song time. PunchIn/Out ignored.";
    const std::string noRecordingStamp = "No recording time stamp set. Using current time stamp. Hardware was (";
    // The two stamps are varied independently. Each one that is missing should cost a single log
    // line however many blocks arrive, so the last case expects one of both.
    struct Case {
        bool songTime, recordingStamp;
        int missesSongTimeLines, noRecordingStampLines;
    } cases[] = {
        {true, true, 0, 0},
        {false, true, 1, 0},
        {true, false, 0, 1},
        {false, false, 1, 1},
    };
    useLiveDevice();
    KTAudioMixerTrack* track = addTrack(1, 0.0f);
    track->setInChannel(0, 1);
    track->setIsRecording(true);
    useWaveFloat();
    mixer->setRecordingDirectory(KTFilePathForSystemPath(folder.c_str()));
    device->run();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.songTime ? "song time" : "no song time") +
            (c.recordingStamp ? ", recording stamp" : ", no recording stamp"));
        // The mode is set in each round because the transport's stop resets it to no recording.
        mixer->setRecordingMode(QVAudioMixerTrackInputRecording);
        play();
        ASSERT_TRUE(track->isRecordingInput());
        KTRef<KTAudioTimeStamp> now = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
        // Without this call the stamp carries a system time but no song time, which is the state
        // the first message is about.
        if (c.songTime)
            now->setSongTime(1.0);
        now->setSystemTime(2.0);
        manager->setCurrentTimeStamp(now.get());
        manager->setCurrentRecordingTimeStamp(c.recordingStamp ? now.get() : nullptr);
        // The capture starts after play(), so it holds just what the three blocks and the stop
        // write.
        LogCapture lines;
        for (int block = 0; block < 3; ++block)
            takeInput(0.5f);
        EXPECT_TRUE(lines.lines().empty()) << "the audio thread writes no log";
        // The manager is stopped directly because stopTransport() opens a LogCapture of its own,
        // and the lines written at the stop are the ones to be counted here.
        manager->stop();
        manager->setCurrentTimeStamp(nullptr);
        manager->setCurrentRecordingTimeStamp(nullptr);
        EXPECT_EQ(lines.count(missesSongTime), c.missesSongTimeLines);
        // The message goes on with values after its opening bracket, so it is searched for within
        // the lines and not compared as a whole.
        EXPECT_EQ(lines.countContaining(noRecordingStamp), c.noRecordingStampLines);
        ASSERT_TRUE(track->didRecord());
        EXPECT_EQ(track->getNextRecordedSoundFile()->getSampleCount(), 3 * kFrames) << "every block is recorded";
    }
}

TEST_F(RecordingTest, AnArmedTrackThatGetsNoInputLeavesNoFileBehind)
{
    useLiveDevice();
    KTAudioMixerTrack* track = addTrack(1, 0.0f);
    track->setIsRecording(true);
    mixer->setRecordingDirectory(KTFilePathForSystemPath(folder.c_str()));
    mixer->setRecordingMode(QVAudioMixerTrackInputRecording);
    device->run();
    play();
    ASSERT_TRUE(track->isRecordingInput());
    KTFilePath* path = track->getRecordingSoundFile()->getFilePath();
    // The path is needed after the stop, when the track may have let go of its sound file, so the
    // test holds a reference of its own.
    KTRef<KTFilePath> keepPath = KTRef<KTFilePath>::retain(path);
    stopTransport();
    EXPECT_FALSE(track->didRecord());
    // The file was opened when the transport started. As no block arrived, stopping must also
    // clear it from the disk and must not report a recording.
    EXPECT_FALSE(path->isFile());
}

TEST_F(RecordingTest, RecordingFilesTakeTheFirstFreeNumber)
{
    KTAudioMixerTrack* track = addTrack(1, 0.0f);
    mixer->setRecordingSoundFileFormat(KTSoundFileFormatWAVE);
    EXPECT_EQ(track->getAvailableRecordingFilePath(), nullptr) << "no directory";
    mixer->setRecordingDirectory(KTFilePathForSystemPath(folder.c_str()));
    // The temporary stream closes at the end of this statement, so the file exists when the track
    // looks for a free name and moves on to number 2.
    std::ofstream(folder + "/Soundfile_1.wav") << "taken";
    EXPECT_EQ(textOf(track->getAvailableRecordingFilePath()->getLastPathComponent()), "Soundfile_2.wav");
    // A path set on the track itself wins over the directory and the numbering.
    track->setRecordingFilePath(pathNamed("explicit.wav"));
    EXPECT_EQ(textOf(track->getAvailableRecordingFilePath()->getLastPathComponent()), "explicit.wav");
    EXPECT_FALSE(addTrack(1, 0, 0, KTAudioMixerReWireTrack)->canSetRecording());
}

TEST_F(RecordingTest, PunchRangesAreValidWhenWiderThanATenthOfASecond)
{
    // A lone punch-in is valid because the range is then open at its end. With both ends set, 2.0
    // to 2.05 is 0.05 s wide and refused, while 2.0 to 2.2 is 0.2 s wide and accepted.
    struct Case {
        double in, out;
        bool hasIn, hasOut, valid;
    } cases[] = {
        {0, 0, false, false, false},
        {2.0, 0, true, false, true},
        {2.0, 2.05, true, true, false},
        {2.0, 2.2, true, true, true},
    };
    for (const Case& c : cases) {
        mixer->setPunchInTimeStamp(c.hasIn ? KTAudioTimeStamp::createWithSongTime(c.in) : nullptr);
        mixer->setPunchOutTimeStamp(c.hasOut ? KTAudioTimeStamp::createWithSongTime(c.out) : nullptr);
        EXPECT_EQ(mixer->hasValidPunchRange(), c.valid) << c.in << " " << c.out;
    }
    LogCapture lines;
    KTRef<KTAudioTimeStamp> noSongTime = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    // The loop left a punch-in at 2.0. A stamp without song time is refused and also clears that
    // earlier value, so the getter returns null.
    mixer->setPunchInTimeStamp(noSongTime.get());
    EXPECT_EQ(mixer->getPunchInTimeStamp(), nullptr);
    EXPECT_TRUE(lines.contains("KTAudioMixer::setPunchInTimeStamp(): song time is required to be valid."));
}

TEST_F(RecordingTest, TheDefaultFormatsComeFromThePreferences)
{
    EXPECT_EQ(KTAudioMixer::getDefaultSampleFormat(), KTAudioSampleFormatInt16);
    EXPECT_EQ(KTAudioMixer::getDefaultSoundFileFormat(), KTSoundFile::getPreferredFileFormat());
    prefs()->setObjectForKey(KTNumber::createWithIntValue(24), KTSTR("KTAudioMixerDefaultSoundFileChannelFormat"));
    EXPECT_EQ(KTAudioMixer::getDefaultSampleFormat(), KTAudioSampleFormatInt24);
    // The 24 under the other key is still stored at this point, so the float result shows that
    // this key takes precedence.
    prefs()->setObjectForKey(KTNumber::createWithIntValue(68), KTSTR("KTAudioMixerDefaultSoundFileSampleFormat"));
    EXPECT_EQ(KTAudioMixer::getDefaultSampleFormat(), KTAudioSampleFormatFloat);
    prefs()->setObjectForKey(KTSoundFile::getTitleForFormat(KTSoundFileFormatWAVE), KTSTR("KTAudioMixerDefaultSoundFileFormat"));
    // The mixer was never given a file format in this test, so it falls back to the default, which
    // is stored by its title and not by a number.
    EXPECT_EQ(mixer->getRecordingSoundFileFormat(), KTSoundFileFormatWAVE);
}

// Joins the recording helpers with a track title as the test's parameter.
class RecordingNameTest : public RecordingTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RecordingNameTest, ARecordedFileIsNamedAfterItsTrackInAnyScript)
{
    const std::string title = GetParam();
    KTAudioMixerTrack* track = addTrack(2, 1.0f, 1.0f);
    track->setTitle(KTStringForSystemText(title));
    track->setRecordingOutputEnabled(true);
    useWaveFloat();
    mixer->setRecordingDirectory(KTFilePathForSystemPath(folder.c_str()));
    mixer->setRecordingMode(QVAudioMixerTrackOutputRecording);
    start();
    play();
    ASSERT_TRUE(track->isRecordingOutput());
    mixer->startRecording();
    ping();
    stopTransport();
    ASSERT_TRUE(track->didRecord());
    KTSoundFile* recorded = track->getNextRecordedSoundFile();
    // The whole title is expected in front of the number, so no character of any script may be
    // dropped or replaced on the way to the file name.
    EXPECT_EQ(KTSystemTextForString(recorded->getFilePath()->getLastPathComponent()), title + "_1.wav");
    // The file is opened by the raw bytes of the title, independently of the path object checked
    // above.
    std::ifstream written(folder + "/" + title + "_1.wav", std::ios::binary);
    EXPECT_TRUE(written.good()) << "the file on disk has the track's name";
}

// The titles are spelled as byte escapes, so the source stays plain ASCII and the bytes do not
// depend on the encoding a compiler assumes.
INSTANTIATE_TEST_SUITE_P(Scripts, RecordingNameTest,
    ::testing::Values("\xE9\x8C\xB2\xE9\x9F\xB3 1", "\xD0\x9C\xD0\xB5\xD0\xBB\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x8F",
        "\xCE\x9C\xCE\xB5\xCE\xBB\xCF\x89\xCE\xB4\xCE\xAF\xCE\xB1", "Caf\xC3\xA9", "Song \xF0\x9F\x8E\xB5",
        "\xE9\x8C\xB2\xD0\x9C\xCE\xB1\xF0\x9F\x8E\xB5"));
