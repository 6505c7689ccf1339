// The instrument without a window: program files that cannot be played, a
// performance from a Standard MIDI File rendered offline, and notes from a
// MIDI source played through the null device.
#include "../Instrument/InstrumentTestSupport.h"
#include "Common/Model/SoundbankTestSupport.h"
#include "Analysis/SyntheticChords.h"
#include "DamagedSoundbank.h"
#include "../Instrument/PitchTestSupport.h"
#include "KTFoundation/KTTestSupport.h"
#include "../../Support/KTSanitizers.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlayAlgorithmParams.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/UserInterface/Application/QVPreferences.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "Orvo/Application/OVApplication.h"
#include "Orvo/Soundbanks/OVSoundbank.h"

#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Midi/KTMidiAudioEventMapper.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "Platform/Midi/PlatformMidi.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/Driver/OVInstrumentDriver.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>

#include <sys/stat.h>

namespace {

// A format-0 file written byte by byte: tempo 120, division 960, the events
// given as (ticks, status, key, velocity), in order.
struct Note {
    int ticks;
    uint8_t status, key, velocity;
};

void writeMidiFile(const std::string& path, const std::vector<Note>& notes, int division = 960)
{
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    int at = 0;
    for (const Note& note : notes) {
        uint32_t delta = uint32_t(note.ticks - at);
        at = note.ticks;
        std::vector<uint8_t> quantity = {uint8_t(delta & 0x7F)};
        while (delta >>= 7)
            quantity.insert(quantity.begin(), uint8_t(0x80 | (delta & 0x7F)));
        track.insert(track.end(), quantity.begin(), quantity.end());
        track.insert(track.end(), {note.status, note.key, note.velocity});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, uint8_t(division >> 8), uint8_t(division & 0xFF),
        'M', 'T', 'r', 'k', uint8_t(track.size() >> 24), uint8_t(track.size() >> 16), uint8_t(track.size() >> 8),
        uint8_t(track.size())};
    bytes.insert(bytes.end(), track.begin(), track.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class DriverTest : public InstrumentTest {
protected:
    void SetUp() override
    {
        InstrumentTest::SetUp();
        driver = KTRef<OVInstrumentDriver>::adopt(KTNewObject<OVInstrumentDriver>());
        // The tests' phrases go on the driver's instrument.
        instrument = KTRef<OVInstrument>::retain(driver->getInstrument());
    }
    void TearDown() override
    {
        driver = KTRef<OVInstrumentDriver>();
        InstrumentTest::TearDown();
    }
    KTFilePath* filePath(const std::string& name) { return KTFilePathForSystemPath(path(name).c_str()); }

    KTRef<OVInstrumentDriver> driver;
};

TEST_F(DriverTest, ProgramFilesThatCannotBePlayedAreRefusedClearly)
{
    KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    program->setTitle(KTSTR("Strings"));
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* good = archiver->getDataForRootObject(program.get());
    KTData* text = archiver->getDataForRootObject(KTSTR("not a program"));
    const std::string goodBytes(static_cast<const char*>(good->getBytes()), size_t(good->getLength()));
    // Archived bytes whose archived length (48) is one less than the bytes
    // themselves say: the reader stops while it unpacks them.
    const std::string pattern(48, 'Z');
    std::string misCounted;
    {
        KTData* block = KTData::createWithBytes(pattern.data(), int64_t(pattern.size()));
        KTData* archived = archiver->getDataForRootObject(block);
        misCounted.assign(static_cast<const char*>(archived->getBytes()), size_t(archived->getLength()));
        // The block's own length stands just before it, the archived length before that.
        size_t at = misCounted.find(pattern);
        ASSERT_NE(at, std::string::npos);
        int lengthsSeen = 0;
        while (at > 0 && lengthsSeen < 2)
            if (misCounted[--at] == char(48) && ++lengthsSeen == 2)
                misCounted[at] = char(49);
        ASSERT_EQ(lengthsSeen, 2);
    }
    struct {
        const char* name;
        std::string bytes; // "/" a folder, "|" a named pipe, "@" a link to an endless device, "+" a program and junk
        const char* says;
    } const cases[] = {
        {"missing.zphd", "", "does not exist"},
        {"empty.zphd", "-", "damaged or is not a Zephra program"},
        {"noise.zphd", "\x01\x02garbage\xff\xfe", "damaged or is not a Zephra program"},
        {"text.zphd", std::string(static_cast<const char*>(text->getBytes()), size_t(text->getLength())),
            "damaged or is not a Zephra program"},
        {"cut.zphd", goodBytes.substr(0, goodBytes.size() / 2), "damaged or is not a Zephra program"},
        {"miscounted.zphd", misCounted,
            "is damaged or is not a Zephra program: KTData: archived length 49 does not match its 48 bytes."},
        {"folder.zphd", "/", "is a folder, not a file."},
        {"pipe.zphd", "|", "is a named pipe, not a file."},
        {"zero.zphd", "@", "is a device, not a file."},
        {"padded.zphd", "+", "holds 300 MB, more than the 256 MB a program file can hold."},
    };
    OVProgram* before = instrument->getCurrentProgram();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes == "/") {
            std::filesystem::create_directory(path(c.name));
        } else if (c.bytes == "|") {
            ASSERT_EQ(mkfifo(path(c.name).c_str(), 0644), 0);
        } else if (c.bytes == "@") {
            std::filesystem::create_symlink("/dev/zero", path(c.name));
        } else if (c.bytes == "+") {
            // A program followed by junk (a hole: it takes no room on the disk).
            std::ofstream(path(c.name), std::ios::binary) << goodBytes;
            std::filesystem::resize_file(path(c.name), 300u << 20);
        } else if (!c.bytes.empty()) {
            std::ofstream(path(c.name), std::ios::binary) << (c.bytes == "-" ? std::string() : c.bytes);
        }
        KTString* error = nullptr;
        EXPECT_FALSE(driver->loadProgramFile(filePath(c.name), &error));
        ASSERT_NE(error, nullptr);
        EXPECT_NE(std::string(error->getCString()).find(c.says), std::string::npos) << error->getCString();
        EXPECT_NE(std::string(error->getCString()).find(c.name), std::string::npos) << "the message names the file";
        EXPECT_EQ(instrument->getCurrentProgram(), before);
    }
    std::ofstream(path("good.zphd"), std::ios::binary) << goodBytes;
    KTString* error = nullptr;
    ASSERT_TRUE(driver->loadProgramFile(filePath("good.zphd"), &error));
    EXPECT_STREQ(instrument->getCurrentProgram()->getTitle()->getCString(), "Strings");
}

TEST_F(DriverTest, APerformanceRendersOfflineIntoASoundFile)
{
    mapPhrase(60, makePhrase(2.0));
    // Tempo 120: 960 ticks are half a second.
    writeMidiFile(path("performance.mid"), {{480, 0x90, 60, 127}, {1440, 0x80, 60, 0}});
    double seconds = 0.0;
    KTString* error = nullptr;
    ASSERT_TRUE(driver->renderPerformance(filePath("performance.mid"), filePath("out.wav"), 0.5, &seconds, &error))
        << (error ? error->getCString() : "");
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath("out.wav")));
    ASSERT_NE(file.get(), nullptr);
    EXPECT_EQ(file->getChannelCount(), 2);
    EXPECT_GE(file->getSampleCount(), int64_t(1.25 * 44100));
    EXPECT_NEAR(seconds, double(file->getSampleCount()) / 44100.0, 1e-9);
    std::vector<float> left(size_t(file->getSampleCount()));
    file->getSamplesOfChannelForRange(left.data(), 0, 0, int(left.size()));
    EXPECT_EQ(peak(left, 0, size_t(0.25 * 44100)), 0.0f) << "silent before the note";
    EXPECT_GT(peak(left, size_t(0.35 * 44100), size_t(0.7 * 44100)), 0.1f);
    // The note-off's buffer fades it; every later buffer is silent.
    EXPECT_EQ(peak(left, size_t(0.75 * 44100) + 512, left.size()), 0.0f);

    std::ofstream(path("broken.mid"), std::ios::binary) << "MThd\x00\x00";
    EXPECT_FALSE(driver->renderPerformance(filePath("broken.mid"), filePath("never.wav"), 0.5, &seconds, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error->getCString()).find("broken.mid"), std::string::npos);
}

// A render writes the frames asked for, no more; what a WAVE file cannot
// hold is refused before the file is begun, and --seconds' limit renders
// its beginning instead.
TEST_F(DriverTest, ARenderWritesTheFramesAskedForAndRefusesWhatAWaveFileCannotHold)
{
    mapPhrase(60, makePhrase(2.0));
    const std::vector<OVPerformanceEvent> held = {{0.0, {0x90, 60, 100}, 3}, {30000.0, {0x80, 60, 0}, 3}};
    double seconds = -1.0;
    KTString* error = nullptr;
    EXPECT_FALSE(driver->renderEvents(held, filePath("long.wav"), 0.5, &seconds, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(textOf(error).find("would last 8.3 hours, longer than the 6.8 hours a WAVE file holds"), std::string::npos)
        << textOf(error);
    EXPECT_EQ(seconds, 0.0);
    EXPECT_FALSE(std::filesystem::exists(path("long.wav")));
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path("long.wav")).parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(".zsave-", 0), 0u) << "nothing is begun: " << entry.path();

    for (const double limit : {1.0, 0.3, 2.0 / 3.0}) {
        SCOPED_TRACE(limit);
        driver->setMaximumRenderSeconds(limit);
        error = nullptr;
        ASSERT_TRUE(driver->renderEvents(held, filePath("start.wav"), 0.5, &seconds, &error)) << textOf(error);
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath("start.wav")));
        ASSERT_NE(file.get(), nullptr);
        EXPECT_EQ(file->getSampleCount(), int64_t(std::ceil(limit * 44100.0 - 1e-6)));
        EXPECT_DOUBLE_EQ(seconds, double(file->getSampleCount()) / 44100.0);
        std::vector<float> left(size_t(file->getSampleCount()));
        file->getSamplesOfChannelForRange(left.data(), 0, 0, int(left.size()));
        EXPECT_GT(peak(left, left.size() / 2, left.size()), 0.1f) << "the held key sounds to the end";
        file->close();
        std::filesystem::remove(path("start.wav"));
    }
}

// A performance keeps the messages it plays, no more than the bound, and is
// refused in one sentence where it would keep more: a render of its first
// second does not hold the rest of a huge file.
TEST_F(DriverTest, APerformanceKeepsWhatIsPlayedAndIsRefusedBeyondItsBound)
{
    // The bound counts as the program's four million do, at a thousand: the
    // files beyond it are written and read in a moment.
    const int most = 1000;
    // Notes every quarter of a second (480 ticks at 120 beats a minute and 960 a quarter).
    auto spread = [](int count) {
        std::vector<Note> notes;
        for (int i = 0; i < count; ++i)
            notes.push_back({i * 480, uint8_t(i % 2 ? 0x80 : 0x90), 60, uint8_t(i % 2 ? 0 : 100)});
        return notes;
    };
    auto atOnce = [](int count) {
        std::vector<Note> notes;
        for (int i = 0; i < count; ++i)
            notes.push_back({0, uint8_t(i % 2 ? 0x80 : 0x90), 60, uint8_t(i % 2 ? 0 : 100)});
        return notes;
    };
    // Each file is written once, for the cases in a row that read it.
    const std::vector<Note> few = spread(40), many = spread(most + 2), manyAtOnce = atOnce(most + 2);
    struct {
        const char* name;
        const std::vector<Note>* notes;
        double playedSeconds;
        int kept;        // -1: refused
        double lastSeconds;
    } const cases[] = {
        {"forty messages, all played", &few, 0.0, 40, 9.75},
        {"forty messages, the first second played", &few, 1.0, 5, 1.0},
        {"more than the bound, all played", &many, 0.0, -1, 0.0},
        {"more than the bound, the first second played", &many, 1.0, 5, 1.0},
        {"more than the bound at one time, the first second played", &manyAtOnce, 1.0, -1, 0.0},
    };
    const std::vector<Note>* written = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.notes != written)
            writeMidiFile(path("big.mid"), *c.notes);
        written = c.notes;
        std::vector<OVPerformanceEvent> events;
        KTString* error = nullptr;
        const bool read = OVInstrumentDriver::readPerformance(filePath("big.mid"), &events, &error, c.playedSeconds, most);
        if (c.kept < 0) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(events.empty());
            ASSERT_NE(error, nullptr);
            // Already cut by --seconds, the performance gets no advice to cut it.
            if (c.playedSeconds > 0)
                EXPECT_EQ(textOf(error), "The MIDI file " + path("big.mid") + " holds more than " + std::to_string(most)
                        + " channel messages to play in its first second, more than a performance may hold, so "
                          "nothing was rendered.");
            else
                EXPECT_EQ(textOf(error), "The MIDI file " + path("big.mid") + " holds more than " + std::to_string(most)
                        + " channel messages to play, more than a performance may hold, so nothing was rendered: "
                          "--seconds renders its beginning.");
            continue;
        }
        ASSERT_TRUE(read) << textOf(error);
        ASSERT_EQ(int(events.size()), c.kept);
        EXPECT_DOUBLE_EQ(events.back().seconds, c.lastSeconds);
        for (size_t i = 1; i < events.size(); ++i)
            EXPECT_LE(events[i - 1].seconds, events[i].seconds);
        // Played for that long, the kept ones render as the whole file would.
        driver->setMaximumRenderSeconds(c.playedSeconds);
        EXPECT_EQ(driver->getRenderFrameCount(events, 2.0),
            c.playedSeconds > 0 ? int64_t(c.playedSeconds * 44100) : int64_t(std::ceil((c.lastSeconds + 2.0) * 44100 - 1e-6)));
    }
}

// A render writes a file only once it has frames for it: stopped before its
// first buffer, or refused its file, it leaves the file it was to replace as
// it was and begins no temporary file.
TEST_F(DriverTest, ARenderStoppedOrRefusedBeforeItsFirstBufferLeavesTheOldFileAsItWas)
{
    mapPhrase(60, makePhrase(2.0));
    const std::vector<OVPerformanceEvent> held = {{0.0, {0x90, 60, 100}, 3}, {1.0, {0x80, 60, 0}, 3}};
    const std::string old = "RIFF\x24\0\0\0WAVEthe user's own take";
    struct {
        const char* name;
        bool stopped;    // the stop flag is up before the render
        mode_t mode;     // 0: no file there before
        bool rendered;
        const char* said;
    } const cases[] = {
        {"stopped.wav", true, 0644, false, nullptr},
        {"stopped-new.wav", true, 0, false, nullptr},
        {"read-only.wav", false, 0444, false, "cannot be written: it is read-only."},
        {"played.wav", false, 0644, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode != 0) {
            std::ofstream(path(c.name), std::ios::binary) << old;
            std::filesystem::permissions(path(c.name), std::filesystem::perms(c.mode));
        }
        std::atomic<bool> stop{c.stopped};
        driver->setRenderStopFlag(&stop);
        double seconds = -1.0;
        KTString* error = nullptr;
        const bool done = driver->renderEvents(held, filePath(c.name), 0.5, &seconds, &error);
        driver->setRenderStopFlag(nullptr);
        EXPECT_EQ(done, c.said == nullptr) << textOf(error);
        EXPECT_EQ(driver->wasRenderStopped(), c.stopped);
        if (c.said) {
            ASSERT_NE(error, nullptr);
            EXPECT_NE(textOf(error).find(c.said), std::string::npos) << textOf(error);
        }
        if (c.rendered) {
            EXPECT_NEAR(seconds, 1.5, 0.02);
            KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath(c.name)));
            ASSERT_NE(file.get(), nullptr);
            EXPECT_EQ(file->getSampleCount(), int64_t(1.5 * 44100));
            file->close();
        } else {
            EXPECT_EQ(seconds, 0.0);
            if (c.mode == 0) {
                EXPECT_FALSE(std::filesystem::exists(path(c.name)));
            } else {
                std::ifstream in(path(c.name), std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path(c.name)).parent_path()))
            EXPECT_NE(entry.path().filename().string().rfind(".zsave-", 0), 0u) << entry.path();
    }
}

// The frequency of a steady tone from its rising zero crossings.
double frequencyOf(const std::vector<float>& samples, double rate = 44100.0)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    return crossings > 1 ? (crossings - 1) * rate / double(last - first) : 0.0;
}

// The whole road without a window: a MIDI source of the system, the mapper,
// the instrument and its program, the null device's cycle.
class RoadTest : public DriverTest {
protected:
    void SetUp() override
    {
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
        KTMidiPort::setUsesInMemoryMidiSystem(true);
        DriverTest::SetUp();
        keyboard = Platform::InMemoryMidi::addSource("Keyboard");
    }
    void TearDown() override
    {
        driver->stop();
        DriverTest::TearDown();
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
    }
    void send(std::vector<uint8_t> bytes) { Platform::InMemoryMidi::injectPacket(keyboard, bytes.data(), bytes.size(), 0.0); }

    // Starts the driver on a null device; answers it.
    KTAudioNullDevice* startNullDevice()
    {
        device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
        device->setSampleRate(44100.0);
        device->setBufferSize(512);
        device->loadDriver();
        EXPECT_TRUE(driver->startWithDevice(device.get()));
        return device.get();
    }
    // Buffers of the device's left channel.
    std::vector<float> ping(int buffers)
    {
        std::vector<float> left;
        for (int b = 0; b < buffers; ++b) {
            device->ping();
            const float* channel = device->getDeviceOutputBuffers()[0];
            left.insert(left.end(), channel, channel + 512);
        }
        return left;
    }

    std::string keyboard;
    KTRef<KTAudioNullDevice> device;
};

TEST_F(RoadTest, ANoteFromAMidiSourcePlaysThePhraseTransposedThenFallsSilent)
{
    // Seven semitones up, by pitch-synchronous grains.
    OVKeyMapping* mapping = mapPhrase(60, makePhrase(2.0, 2));
    mapping->setPitch(7.0f / 12.0f);
    startNullDevice();
    EXPECT_EQ(driver->getMapper()->getMidiQueues()->getCount(), 1);
    EXPECT_EQ(peak(ping(2)), 0.0f);
    send({0x90, 60, 127});
    const std::vector<float> sound = ping(60);
    EXPECT_GT(peak(sound), 0.1f);
    const std::vector<float> steady(sound.begin() + 512 * 20, sound.begin() + 512 * 50);
    EXPECT_NEAR(frequencyOf(steady), 441.0 * std::exp2(7.0 / 12.0), 441.0 * 0.02);
    send({0x80, 60, 0});
    // The note-off reaches the instrument in the next slice, which fades it.
    const std::vector<float> release = ping(2);
    EXPECT_EQ(peak(release, 512 + 64, release.size()), 0.0f);
    EXPECT_EQ(peak(ping(4)), 0.0f) << "silent after the release fade";
    EXPECT_EQ(driver->getInstrument()->getPlayingVoiceCount(), 0);
}

// A machine without MIDI: the first listing of the sources fails, and the
// instrument plays on the device all the same, saying why no key answers.
class NoMidiRoadTest : public RoadTest {
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::setUnavailable("The ALSA sequencer cannot be opened.");
    }
};

TEST_F(NoMidiRoadTest, TheDeviceRunsWithoutMidiInputAndTheProblemIsOneSentence)
{
    mapPhrase(60, makePhrase(1.0, 2));
    KTAudioNullDevice* null = startNullDevice();
    EXPECT_TRUE(null->isRunning());
    EXPECT_EQ(driver->getMapper()->getMidiQueues()->getCount(), 0);
    ASSERT_NE(driver->getMidiProblem(), nullptr);
    EXPECT_STREQ(driver->getMidiProblem()->getCString(),
        "The instrument plays without MIDI input: The ALSA sequencer cannot be opened.");
    EXPECT_EQ(peak(ping(4)), 0.0f);
    // Started again once MIDI opens, it listens and says nothing.
    driver->stop();
    KTMidiPort::closeMidi();
    Platform::InMemoryMidi::reset();
    keyboard = Platform::InMemoryMidi::addSource("Keyboard");
    startNullDevice();
    EXPECT_EQ(driver->getMidiProblem(), nullptr);
    send({0x90, 60, 127});
    EXPECT_GT(peak(ping(20)), 0.05f) << "the key answers once MIDI is there";
}

// The same road from a sound bank: the bank is built here, a single-file
// archive with "/Info.plist" and a phrase (its recording and analysis).
class BankRoadTest : public RoadTest {
protected:
    void SetUp() override
    {
        RoadTest::SetUp();
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(posixFilePath(path("instrument.prefs")));
        QVSourceWavePool::si()->setAutorunsPanels(false);
        application = KTRef<OVApplication>::adopt(KTNewObject<OVApplication>());
        application->createPreferences();
    }
    void TearDown() override
    {
        RoadTest::TearDown();
        application = KTRef<OVApplication>();
        // The preferences created in the set-up are the family's installed ones.
        QVPreferences::_resetInstalledPreferences();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(true);
        // A change queues the store's writing for the idle time; written now,
        // it lands in this test's file, not in the file of the next test.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        KTPreferences::_resetDefaultPreferences();
    }
    // A packed bank at the path with the identifier and one phrase for each
    // (member path, frequency): a second of a harmonic tone, analysed.
    void writeBank(const std::string& bankPath, const std::string& identifier,
        const std::vector<std::pair<std::string, double>>& phrases)
    {
        std::map<std::string, std::string> members = {{"/Info.plist", infoPropertyList({{"identifier", identifier}, {"title", "Road"}})}};
        for (const auto& [member, frequency] : phrases) {
            const std::string tone = path("tone.wav");
            ASSERT_TRUE(writeTone(tone, 1.0, frequency));
            ASSERT_NE(application->createArrangementWithSoundFilePath(nullptr, posixFilePath(tone)), nullptr);
            members[member] = fileContents(tone);
            members[member + ".qvd"] = fileContents(tone + ".qvd");
            QVSourceWavePool::si()->_resetForTesting();
            std::filesystem::remove(tone);
            std::filesystem::remove(tone + ".qvd");
        }
        std::filesystem::create_directories(std::filesystem::path(bankPath).parent_path());
        ASSERT_TRUE(writeBankFile(bankPath, members, true));
    }

    // A bank of one phrase, "/<name>.wav": a second of writeTone's float tone
    // whose samples the change rewrites (each by its frame), analysed as it
    // then is; the phrase is mapped to key 60 of the driver's program. The
    // bank's path, or "" when a step failed.
    std::string mapChangedTone(const std::string& name, const std::function<float(size_t, float)>& change)
    {
        static int made = 0;
        const std::string tone = path(name + ".wav");
        if (!writeTone(tone, 1.0, 196.0))
            return "";
        std::string bytes = fileContents(tone);
        const size_t data = bytes.find("data");
        if (data == std::string::npos)
            return "";
        for (size_t at = data + 8, frame = 0; at + 4 <= bytes.size(); at += 4, ++frame) {
            float sample = 0.0f;
            std::memcpy(&sample, &bytes[at], 4);
            sample = change(frame, sample);
            std::memcpy(&bytes[at], &sample, 4);
        }
        std::ofstream(tone, std::ios::binary | std::ios::trunc) << bytes;
        if (!application->createArrangementWithSoundFilePath(nullptr, posixFilePath(tone)))
            return "";
        const std::string identifier = "org.zephra." + name + std::to_string(made);
        const std::string bank = path(name + std::to_string(made++) + ".zephra");
        const std::string member = "/" + name + ".wav";
        const bool written = writeBankFile(bank,
            {{"/Info.plist", infoPropertyList({{"identifier", identifier}, {"title", name}})}, {member, fileContents(tone)},
                {member + ".qvd", fileContents(tone + ".qvd")}},
            true);
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(false);
        std::filesystem::remove(tone);
        std::filesystem::remove(tone + ".qvd");
        KTRef<OVSoundbank> opened = KTRef<OVSoundbank>::retain(OVSoundbank::createWithFilePath(posixFilePath(bank)));
        if (!written || !opened || !opened->isLoaded())
            return "";
        application->addSoundbank(opened.get());
        application->updateSoundbanks();
        OVProgram* program = driver->getInstrument()->getCurrentProgram();
        KTFilePath* phrasePath = opened->getFileArchive()->getFilePathWithPosixPath(KTStringForSystemText(member));
        if (!program->makeMappingWithSoundFilePathAndKey(nullptr, phrasePath, 60))
            return "";
        program->getMappingForKey(60)->initArrangementAfterLoading();
        return bank;
    }

    // The left channel of the events rendered offline into the named file.
    std::vector<float> renderLeft(const std::vector<OVPerformanceEvent>& events, const std::string& name, double tail = 0.5)
    {
        double seconds = 0.0;
        KTString* error = nullptr;
        EXPECT_TRUE(driver->renderEvents(events, posixFilePath(path(name)), tail, &seconds, &error)) << textOf(error);
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(posixFilePath(path(name))));
        if (!file)
            return {};
        std::vector<float> left(size_t(file->getSampleCount()));
        file->getSamplesOfChannelForRange(left.data(), 0, 0, int(left.size()));
        return left;
    }

    struct Level {
        float peak = 0.0f;
        double mean = 0.0, rms = 0.0;
        // The share of the sounding samples (above -60 dBFS) at or above
        // the limiter's knee.
        double kneeShare = 0.0;
    };
    static Level levelOf(const std::vector<float>& samples, size_t from, size_t to)
    {
        Level level;
        to = std::min(to, samples.size());
        double sum = 0.0, squares = 0.0;
        size_t sounding = 0, inKnee = 0;
        for (size_t i = from; i < to; ++i) {
            const float magnitude = std::fabs(samples[i]);
            level.peak = std::max(level.peak, magnitude);
            sum += samples[i];
            squares += double(samples[i]) * samples[i];
            sounding += magnitude > 0.001f;
            inKnee += magnitude >= OVInstrument::kLimiterKnee;
        }
        if (to > from) {
            level.mean = sum / double(to - from);
            level.rms = std::sqrt(squares / double(to - from));
        }
        level.kneeShare = sounding ? double(inKnee) / double(sounding) : 0.0;
        return level;
    }

    KTRef<OVApplication> application;
};

TEST_F(BankRoadTest, APhraseOfABankPlaysTransposedFromAMidiNoteAndFallsSilent)
{
    writeBank(path("road.zephra"), "org.zephra.road", {{"/Voices/voice.wav", 196.0}});
    KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::retain(OVSoundbank::createWithFilePath(posixFilePath(path("road.zephra"))));
    ASSERT_TRUE(bank && bank->isLoaded());
    EXPECT_STREQ(bank->getIdentifier()->getCString(), "org.zephra.road");
    application->addSoundbank(bank.get());
    application->updateSoundbanks();
    OVProgram* program = driver->getInstrument()->getCurrentProgram();
    KTFilePath* phrasePath = bank->getFileArchive()->getFilePathWithPosixPath(KTSTR("/Voices/voice.wav"));
    ASSERT_NE(program->makeMappingWithSoundFilePathAndKey(nullptr, phrasePath, 60), nullptr);
    OVKeyMapping* mapping = program->getMappingForKey(60);
    // The phrase's play chain is filled as for a phrase read from a program file.
    mapping->initArrangementAfterLoading();
    // A fifth up.
    mapping->setPitch(7.0f / 12.0f);

    startNullDevice();
    EXPECT_EQ(peak(ping(2)), 0.0f);
    send({0x90, 60, 127});
    const std::vector<float> sound = ping(50);
    EXPECT_GT(peak(sound), 0.05f);
    const std::vector<float> steady(sound.begin() + 512 * 20, sound.begin() + 512 * 40);
    EXPECT_NEAR(pitchOf(steady), 196.0 * std::exp2(7.0 / 12.0), 196.0 * std::exp2(7.0 / 12.0) * 0.02);
    send({0x80, 60, 0});
    const std::vector<float> release = ping(2);
    EXPECT_EQ(peak(release, 512 + 64, release.size()), 0.0f);
    EXPECT_EQ(peak(ping(4)), 0.0f);
}

// A recording of float samples, some of them no number or infinite (a
// damaged take), analysed and played from a bank: the phrase sounds through
// its note where the other samples are, and nothing the grains are placed by
// meets such a value.
TEST_F(BankRoadTest, ARecordingWithSamplesThatAreNoNumberOrInfinitePlaysFromTheOthers)
{
    struct {
        const char* name;
        std::vector<float> spoilers;
    } const cases[] = {
        {"no number", {std::numeric_limits<float>::quiet_NaN()}},
        {"infinite", {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}},
        {"all three", {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every 997th frame of the data is spoilt.
        ASSERT_NE(mapChangedTone("spoilt", [&](size_t frame, float sample) {
            return frame % 997 == 5 ? c.spoilers[(frame / 997) % c.spoilers.size()] : sample;
        }), "");
        const std::vector<float> left = renderLeft({{0.0, {0x90, 60, 110}, 3}, {0.9, {0x80, 60, 0}, 3}}, "spoilt.wav", 0.2);
        ASSERT_GE(left.size(), size_t(44100));
        for (const auto& [from, to] : {std::pair{0.15, 0.35}, std::pair{0.4, 0.6}, std::pair{0.65, 0.85}})
            EXPECT_GT(peak(left, size_t(from * 44100), size_t(to * 44100)), 0.05f) << from << " s to " << to << " s";
        EXPECT_LT(peak(left, 0, left.size()), 1.0f);
        std::filesystem::remove(path("spoilt.wav"));
    }
}

// A program whose recording goes above full scale is told once after its
// render, naming the recording (the output limiter holds its peaks back, and
// samples beyond full scale are counted); a render within full scale says
// nothing.
TEST_F(BankRoadTest, ARenderBeyondFullScaleIsToldOnceWithTheRecordingAboveIt)
{
    struct {
        const char* name;
        float gain;
        bool told;
    } const cases[] = {
        {"within full scale", 1.0f, false},
        {"twelve times louder", 12.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bank = mapChangedTone("loud", [&](size_t, float sample) { return sample * c.gain; });
        ASSERT_NE(bank, "");
        const std::vector<float> left = renderLeft({{0.0, {0x90, 60, 127}, 3}, {0.9, {0x80, 60, 0}, 3}}, "loud-render.wav", 0.2);
        ASSERT_FALSE(left.empty());
        KTString* notice = driver->getRenderNotice();
        if (!c.told) {
            EXPECT_EQ(notice, nullptr) << textOf(notice);
            continue;
        }
        ASSERT_NE(notice, nullptr);
        const std::string text = textOf(notice);
        EXPECT_EQ(text.rfind("The recording /loud.wav of the sound bank " + bank + " goes above full scale, so the render to "
                      + path("loud-render.wav") + " limits its loudest parts",
                      0),
            0u)
            << text;
        // The limiter holds the render near full scale, where the recording's peaks are.
        EXPECT_GE(peak(left, 0, left.size()), OVInstrument::kLimiterKnee);
        EXPECT_LE(peak(left, 0, left.size()), 1.0f);
    }
}

// A program written to a file and read back plays its phrase: the wave
// segments travel in the archive with their notes and are chained again.
TEST_F(BankRoadTest, AProgramReadFromAFilePlaysItsMappedKey)
{
    writeBank(path("road.zephra"), "org.zephra.road", {{"/Voices/voice.wav", 196.0}});
    KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::retain(OVSoundbank::createWithFilePath(posixFilePath(path("road.zephra"))));
    ASSERT_TRUE(bank && bank->isLoaded());
    application->addSoundbank(bank.get());
    application->updateSoundbanks();
    {
        KTRef<OVProgram> written = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
        KTFilePath* phrasePath = bank->getFileArchive()->getFilePathWithPosixPath(KTSTR("/Voices/voice.wav"));
        ASSERT_NE(written->makeMappingWithSoundFilePathAndKey(nullptr, phrasePath, 60), nullptr);
        written->getMappingForKey(60)->setPitch(7.0f / 12.0f);
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        ASSERT_TRUE(archiver->writeObjectToFile(written.get(), posixFilePath(path("road.zphd"))));
        written->resetMappings();
        written->performDelayedRelease();
    }

    // Without the bank its phrase cannot play: the program loads, and the
    // phrase is named with its key and the bank, never the program file.
    QVSourceWavePool::si()->_resetForTesting();
    QVSourceWavePool::si()->setAutorunsPanels(false);
    KTString* error = nullptr;
    ASSERT_TRUE(driver->loadProgramFile(posixFilePath(path("road.zphd")), &error)) << textOf(error);
    KTList* silent = driver->getSilentPhrases();
    ASSERT_EQ(silent->getCount(), 1);
    const std::string sentence = textOf(static_cast<KTString*>(silent->getObjectAtIndex(0)));
    EXPECT_NE(sentence.find("org.zephra.road"), std::string::npos) << sentence;
    EXPECT_NE(sentence.find("key 60"), std::string::npos) << sentence;
    EXPECT_EQ(sentence.find("road.zphd"), std::string::npos) << sentence;
    EXPECT_FALSE(QVSourceWavePool::si()->dropsMissingRecordings()) << "only the driver's read drops recordings";

    application->updateSoundbanks();
    ASSERT_TRUE(driver->loadProgramFile(posixFilePath(path("road.zphd")), &error)) << textOf(error);
    EXPECT_EQ(driver->getSilentPhrases()->getCount(), 0);
    OVKeyMapping* mapping = driver->getInstrument()->getCurrentProgram()->getMappingForKey(60);
    ASSERT_NE(mapping, nullptr);
    QVTrack* track = static_cast<QVTrack*>(mapping->getArrangement()->getTracks()->getObjectAtIndex(0));
    QVMelody* melody = track->getMelody();
    ASSERT_GT(melody->melodyNotes()->getCount(), 0);
    for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
        EXPECT_NE(static_cast<QVMelodyNote*>(melody->melodyNotes()->getObjectAtIndex(i))->containingWaveSegment(), nullptr) << i;
    ASSERT_GT(melody->getWaveSegments()->getCount(), 0);

    const std::vector<OVPerformanceEvent> events = {{0.0, {0x90, 60, 127}, 3}, {1.0, {0x80, 60, 0}, 3}};
    double seconds = 0.0;
    ASSERT_TRUE(driver->renderEvents(events, posixFilePath(path("road.wav")), 0.5, &seconds, &error)) << textOf(error);
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(posixFilePath(path("road.wav"))));
    ASSERT_NE(file.get(), nullptr);
    std::vector<float> left(size_t(file->getSampleCount()));
    file->getSamplesOfChannelForRange(left.data(), 0, 0, int(left.size()));
    ASSERT_GT(left.size(), size_t(44100));
    EXPECT_GT(peak(left, 0, 44100), 0.05f);
    const std::vector<float> steady(left.begin() + 512 * 20, left.begin() + 512 * 40);
    EXPECT_NEAR(pitchOf(steady), 196.0 * std::exp2(7.0 / 12.0), 196.0 * std::exp2(7.0 / 12.0) * 0.02);
}

// One reading of program files for the window and the driver; only the
// policy for a recording that cannot be found differs: the window's read
// leaves it to the source-wave pool's question (here answered without a
// user, which cancels the read), the driver's drops it and lists it.
TEST_F(BankRoadTest, AMissingRecordingIsAskedAboutOrDroppedAsTheReaderChooses)
{
    writeBank(path("road.zephra"), "org.zephra.road", {{"/Voices/voice.wav", 196.0}});
    {
        KTRef<OVSoundbank> bank = KTRef<OVSoundbank>::retain(OVSoundbank::createWithFilePath(posixFilePath(path("road.zephra"))));
        ASSERT_TRUE(bank && bank->isLoaded());
        KTRef<OVProgram> written = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
        KTFilePath* phrasePath = bank->getFileArchive()->getFilePathWithPosixPath(KTSTR("/Voices/voice.wav"));
        QVSourceWavePool::si()->registerFileArchiveWithIdentifier(bank->getFileArchive(), bank->getIdentifier());
        ASSERT_NE(written->makeMappingWithSoundFilePathAndKey(nullptr, phrasePath, 60), nullptr);
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        ASSERT_TRUE(archiver->writeObjectToFile(written.get(), posixFilePath(path("road.zphd"))));
        written->resetMappings();
        written->performDelayedRelease();
    }
    QVSourceWavePool::si()->_resetForTesting();
    QVSourceWavePool::si()->setAutorunsPanels(false);
    OVInstrument* played = driver->getInstrument();
    OVProgram* before = played->getCurrentProgram();

    KTString* reason = nullptr;
    KTList* missing = nullptr;
    // Nothing of the file is damaged: the recording's bank is not there.
    EXPECT_EQ(played->loadProgramFile(posixFilePath(path("road.zphd")), false, &reason, &missing), OVProgramFileRecordingNotFound);
    EXPECT_NE(textOf(reason).find("org.zephra.road"), std::string::npos) << textOf(reason);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(played->getCurrentProgram(), before);

    EXPECT_EQ(played->loadProgramFile(posixFilePath(path("road.zphd")), true, &reason, &missing), OVProgramFileLoaded);
    ASSERT_NE(missing, nullptr);
    ASSERT_EQ(missing->getCount(), 1);
    EXPECT_EQ(textOf(static_cast<KTString*>(static_cast<KTDictionary*>(missing->getObjectAtIndex(0))->getObjectForKey(KTSTR("identifier")))),
        "org.zephra.road");
    EXPECT_NE(played->getCurrentProgram(), before);
    EXPECT_FALSE(QVSourceWavePool::si()->dropsMissingRecordings()) << "the pool's policy is put back";

    EXPECT_EQ(played->loadProgramFile(posixFilePath(path("none.zphd")), true, &reason, &missing), OVProgramFileMissing);
    EXPECT_FALSE(QVSourceWavePool::si()->dropsMissingRecordings());
}

// What the run command does without an audio device: the shipped demo
// program on the shipped bank, playing the shipped performance offline.
TEST_F(BankRoadTest, TheDemoProgramRendersTheDemoPerformance)
{
    KTString* error = nullptr;
    std::filesystem::create_directory(path("empty"));
    EXPECT_FALSE(driver->loadDemoProgram(posixFilePath(path("empty")), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error->getCString()).find("No demo sound bank"), std::string::npos);

    const std::string resources = ZEPHRA_RESOURCES_DIR;
    ASSERT_TRUE(driver->loadDemoProgram(posixFilePath(resources), &error)) << textOf(error);
    OVProgram* program = driver->getInstrument()->getCurrentProgram();
    EXPECT_EQ(textOf(program->getTitle()), "Zephra Demo");
    // Every key the performance plays is mapped.
    std::vector<OVPerformanceEvent> events;
    ASSERT_TRUE(OVInstrumentDriver::readPerformance(posixFilePath(resources + "/Performances/DemoPerformance.mid"), &events, &error));
    ASSERT_FALSE(events.empty());
    for (const OVPerformanceEvent& event : events)
        EXPECT_NE(program->getMappingForKey(event.bytes[1]), nullptr) << int(event.bytes[1]);

    const std::vector<float> left = renderLeft(events, "demo.wav", 1.0);
    const size_t lastEvent = size_t(events.back().seconds * 44100);
    EXPECT_GT(peak(left, 0, lastEvent), 0.1f);
    // After the last note-off's buffer and its fade, nothing sounds.
    EXPECT_EQ(peak(left, lastEvent + 1024, left.size()), 0.0f);
    // Clean: no DC, and the limiter's knee is hardly ever reached.
    const Level level = levelOf(left, 0, left.size());
    EXPECT_LT(level.peak, 0.98f);
    EXPECT_LT(std::fabs(level.mean), 0.005);
    EXPECT_LT(level.kneeShare, 0.01);
}

// The demo program on its own keys: every key from 48 to 72, held alone,
// starts its phrase on the key's own note, at a level that leaves room for
// chords; a chord of eight keys stays below the output limiter's knee.
TEST_F(BankRoadTest, EveryKeyOfTheDemoProgramPlaysItsOwnNote)
{
    KTString* error = nullptr;
    ASSERT_TRUE(driver->loadDemoProgram(posixFilePath(ZEPHRA_RESOURCES_DIR), &error)) << textOf(error);
    constexpr int kLowest = 48, kHighest = 72;
    constexpr double kHold = 0.8, kStride = 1.2;
    std::vector<OVPerformanceEvent> events;
    for (int key = kLowest; key <= kHighest; ++key) {
        const double start = (key - kLowest) * kStride;
        events.push_back({start, {0x90, uint8_t(key), 100}, 3});
        events.push_back({start + kHold, {0x80, uint8_t(key), 0}, 3});
    }
    const std::vector<float> keys = renderLeft(events, "keys.wav");
    ASSERT_GE(keys.size(), size_t(events.back().seconds * 44100));
    for (int key = kLowest; key <= kHighest; ++key) {
        SCOPED_TRACE(key);
        const size_t onset = size_t((key - kLowest) * kStride * 44100);
        const double decibels = 20 * std::log10(levelOf(keys, onset, onset + size_t(kHold * 44100)).rms);
        EXPECT_GT(decibels, -40.0);
        EXPECT_LT(decibels, -12.0);
        // The phrase's first note, after its attack.
        const std::vector<float> first(keys.begin() + long(onset + 0.15 * 44100), keys.begin() + long(onset + 0.3 * 44100));
        const double expected = 440.0 * std::exp2((key - 69) / 12.0);
        EXPECT_NEAR(pitchOf(first), expected, expected * 0.03);
    }

    events.clear();
    for (const int key : {48, 52, 55, 60, 64, 67, 69, 72}) {
        events.push_back({0.0, {0x90, uint8_t(key), 100}, 3});
        events.push_back({1.5, {0x80, uint8_t(key), 0}, 3});
    }
    const std::vector<float> chord = renderLeft(events, "chord.wav");
    EXPECT_LT(levelOf(chord, 0, chord.size()).peak, OVInstrument::kLimiterKnee);
}

// A key of the demo program sounds as it is struck, and the phrases are in
// tune: the recordings start at their attack, and the pluck, played as
// recorded (69) or transposed (72), sounds the key's own note within 3 cents.
// (The voices' vibrato moves their pitch by a third of a semitone, so a
// window of a tenth of a second says little about their tuning.)
TEST_F(BankRoadTest, TheDemoKeysSoundAtOnceAndInTune)
{
    KTString* error = nullptr;
    ASSERT_TRUE(driver->loadDemoProgram(posixFilePath(ZEPHRA_RESOURCES_DIR), &error)) << textOf(error);
    const struct {
        int key;
        double start;
        bool steadyPitch;
    } keys[] = {{60, 0.5, false}, {69, 2.0, true}, {52, 3.5, false}, {72, 5.0, true}};
    std::vector<OVPerformanceEvent> events;
    for (const auto& each : keys) {
        events.push_back({each.start, {0x90, uint8_t(each.key), 100}, 3});
        events.push_back({each.start + 1.0, {0x80, uint8_t(each.key), 0}, 3});
    }
    const std::vector<float> left = renderLeft(events, "onsets.wav");
    for (const auto& each : keys) {
        SCOPED_TRACE(each.key);
        const size_t noteOn = size_t(each.start * 44100);
        ASSERT_LT(noteOn + 44100, left.size());
        size_t onset = noteOn;
        while (onset < noteOn + 44100 && std::fabs(left[onset]) < 0.001f)
            ++onset;
        EXPECT_LT(double(onset - noteOn) / 44100, 0.015) << "sounds within 15 ms of its note-on";
        if (!each.steadyPitch)
            continue;
        const std::vector<float> first(left.begin() + long(noteOn + 0.1 * 44100), left.begin() + long(noteOn + 0.35 * 44100));
        const double expected = 440.0 * std::exp2((each.key - 69) / 12.0);
        EXPECT_NEAR(1200 * std::log2(pitchOf(first) / expected), 0.0, 3.0) << "cents from the key's own note";
    }
}

// The strongest frequency within 60 cents of the given one in a Hann window
// of 16384 samples from a point (a Goertzel sweep a cent apart, refined by
// a parabola), and its power there.
std::pair<double, double> strongestFrequencyNear(const std::vector<float>& x, size_t from, double hz, double rate = 44100.0)
{
    constexpr size_t window = 16384;
    if (from + window > x.size())
        return {0.0, 0.0};
    auto power = [&](double f) {
        const double c = 2 * std::cos(2 * M_PI * f / rate);
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < window; ++i) {
            const double s0 = (0.5 - 0.5 * std::cos(2 * M_PI * (double(i) + 0.5) / window)) * x[from + i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - c * s1 * s2;
    };
    std::vector<double> powers;
    for (int cents = -60; cents <= 60; ++cents)
        powers.push_back(power(hz * std::exp2(cents / 1200.0)));
    const size_t best = size_t(std::max_element(powers.begin(), powers.end()) - powers.begin());
    double cents = double(best) - 60;
    if (best > 0 && best + 1 < powers.size()) {
        const double a = std::log(powers[best - 1] + 1e-30), b = std::log(powers[best] + 1e-30), c = std::log(powers[best + 1] + 1e-30);
        if (a - 2 * b + c < 0)
            cents += 0.5 * (a - c) / (a - 2 * b + c);
    }
    return {hz * std::exp2(cents / 1200), powers[best]};
}

// A chord dropped on a key, as a user does (the recording analysed, the
// analysis choosing how to play it), and played a fourth down, a third and a
// fifth up: every note of the chord sounds moved by the interval, within 25
// cents, and none falls more than 10 dB away from the others' level change
// (a plucked chord's notes die away each at its pace, so a window of a third
// of a second tells their levels roughly). Once, the analysis followed one
// pitch and the granular algorithm left the other notes where they were
// recorded, 20 to 40 dB down where the moved notes belonged.
TEST_F(BankRoadTest, AChordOnAKeyPlaysEveryNoteMovedByTheInterval)
{
    const std::vector<synthetic_chords::Recording> all = synthetic_chords::chords();
    for (const synthetic_chords::Recording& chord : {all[0], all[4]}) {
        SCOPED_TRACE(chord.name);
        const std::vector<float> recorded = synthetic_chords::render(chord);
        const std::string wave = path("chord" + std::to_string(chord.notes.size()) + ".wav");
        {
            std::vector<float> samples(recorded);
            float* channels[] = {samples.data()};
            KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
            file->initForWritingAtPathWithFormat(posixFilePath(wave), KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatFloatLE, 0, nullptr);
            file->appendSamples(channels, int(samples.size()));
            file->close();
        }
        OVProgram* program = driver->getInstrument()->getCurrentProgram();
        ASSERT_NE(program->makeMappingWithSoundFilePathAndKey(nullptr, posixFilePath(wave), 60), nullptr);
        QVSourceWave* analysed = QVSourceWavePool::si()->sourceWaveFromFileIfPresentInPool(posixFilePath(wave));
        ASSERT_NE(analysed, nullptr);
        EXPECT_EQ(analysed->getPlayAlgorithm()->getActualProcessingAlgorithm(), QVPlayAlgorithmParams::shortTimeFourierAlgorithm);
        OVKeyMapping* mapping = program->getMappingForKey(60);
        mapping->initArrangementAfterLoading();
        for (int semitones : {-5, 4, 7}) {
            SCOPED_TRACE(semitones);
            mapping->setPitch(float(semitones) / 12.0f);
            const double offset = mapping->getStartSongTime();
            const std::vector<float> played = renderLeft({{0.0, {0x90, 60, 100}, 3}, {chord.seconds - offset - 0.1, {0x80, 60, 0}, 3}},
                "chord" + std::to_string(semitones) + ".wav", 0.2);
            std::vector<double> changes;
            for (const synthetic_chords::ChordNote& note : chord.notes) {
                const double moved = note.frequency * std::exp2(semitones / 12.0);
                const auto [heard, power] = strongestFrequencyNear(played, size_t((chord.sustainStart() - offset) * 44100), moved);
                EXPECT_NEAR(1200 * std::log2(heard / moved), 0.0, 25.0) << "the note of " << note.frequency << " Hz moved";
                const double before = strongestFrequencyNear(recorded, size_t(chord.sustainStart() * 44100), note.frequency).second;
                changes.push_back(10 * std::log10((power + 1e-30) / (before + 1e-30)));
            }
            std::vector<double> sorted(changes);
            std::sort(sorted.begin(), sorted.end());
            for (double change : changes)
                EXPECT_NEAR(change, sorted[sorted.size() / 2], 10.0) << "dB against the median note's level change";
        }
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(false);
    }
}

// The shipped demo bank damaged in each way a bank can be: the program still
// loads, the damaged phrase is named with its bank and recording, and the
// rest of the program stays.
TEST_F(BankRoadTest, EachDamageOfTheDemoBankSilencesOnlyItsPhraseAndSaysWhy)
{
    const std::string resources = ZEPHRA_RESOURCES_DIR;
    const std::string recording = firstRecordingOfBank(resources + "/Soundbanks/ZephraDemo.zephra");
    ASSERT_FALSE(recording.empty());
    const std::string name = std::filesystem::path(recording).filename().string();
    for (BankDamage damage : {BankDamage::missingRecording, BankDamage::emptyRecord, BankDamage::waveWithoutFrames,
             BankDamage::waveCutInItsHeader, BankDamage::missingAnalysis, BankDamage::analysisDamagedInTheMiddle}) {
        SCOPED_TRACE(describeBankDamage(damage));
        const std::string folder = path("damaged-" + std::to_string(int(damage)));
        ASSERT_TRUE(makeDamagedResources(resources, folder, recording, damage));
        KTRef<OVInstrumentDriver> damaged = KTRef<OVInstrumentDriver>::adopt(KTNewObject<OVInstrumentDriver>());
        KTString* error = nullptr;
        {
            LogCapture quiet;
            ASSERT_TRUE(damaged->loadDemoProgram(posixFilePath(folder), &error)) << textOf(error);
        }
        EXPECT_EQ(damaged->getSoundbankProblems()->getCount(), 0);
        KTList* silent = damaged->getSilentPhrases();
        ASSERT_EQ(silent->getCount(), 1);
        const std::string sentence = textOf(static_cast<KTString*>(silent->getObjectAtIndex(0)));
        EXPECT_NE(sentence.find(folder + "/Soundbanks/ZephraDemo.zephra"), std::string::npos) << sentence;
        EXPECT_NE(sentence.find(name), std::string::npos) << sentence;
        // The other phrases keep their keys.
        OVProgram* program = damaged->getInstrument()->getCurrentProgram();
        int playable = 0;
        for (int key = 0; key < OVProgram::kKeyCount; ++key)
            if (OVKeyMapping* mapping = program->getMappingForKey(uint8_t(key)))
                if (KTList* segments = mapping->getArrangement() ? mapping->getArrangement()->getAllWaveSegments() : nullptr)
                    if (segments->getCount() > 0 && !static_cast<QVWaveSegment*>(segments->getObjectAtIndex(0))->sourceWaveWasNotFound())
                        ++playable;
        EXPECT_GT(playable, 0);
        damaged = KTRef<OVInstrumentDriver>();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(false);
    }
}

// What keeps a recording from playing is told as it is: a sound file of a
// form the reader does not read is unsupported, not damaged.
TEST_F(BankRoadTest, ARecordingOfAnUnsupportedFormIsCalledUnsupportedAndADamagedOneDamaged)
{
    const std::string resources = ZEPHRA_RESOURCES_DIR;
    const std::string recording = firstRecordingOfBank(resources + "/Soundbanks/ZephraDemo.zephra");
    ASSERT_FALSE(recording.empty());
    struct {
        BankDamage damage;
        std::string says;
    } const cases[] = {
        {BankDamage::wave64BitFloat, "is a sound file of a form that is not supported (unsupported WAVE encoding)."},
        {BankDamage::waveCutInItsHeader, "is damaged: it is no readable sound file."},
        {BankDamage::waveWithoutFrames, "holds no sound (0 frames)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describeBankDamage(c.damage));
        const std::string folder = path("told-" + std::to_string(int(c.damage)));
        ASSERT_TRUE(makeDamagedResources(resources, folder, recording, c.damage));
        KTRef<OVInstrumentDriver> damaged = KTRef<OVInstrumentDriver>::adopt(KTNewObject<OVInstrumentDriver>());
        KTString* error = nullptr;
        {
            LogCapture quiet;
            ASSERT_TRUE(damaged->loadDemoProgram(posixFilePath(folder), &error)) << textOf(error);
        }
        KTList* silent = damaged->getSilentPhrases();
        ASSERT_EQ(silent->getCount(), 1);
        const std::string sentence = textOf(static_cast<KTString*>(silent->getObjectAtIndex(0)));
        const std::string expected = "the recording " + recording + " in the sound bank " + folder
            + "/Soundbanks/ZephraDemo.zephra " + c.says;
        EXPECT_EQ(sentence.substr(sentence.size() - std::min(sentence.size(), expected.size())), expected) << sentence;
        damaged = KTRef<OVInstrumentDriver>();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(false);
    }
}

// The shipped demo bank and program in folders named beyond ASCII: the stored
// files read byte for byte as shipped, play as they do where they ship, and a
// sentence about them names the folder as the system names it.
TEST_F(BankRoadTest, TheDemoInFoldersNamedBeyondASCIIReadsAsShippedAndIsNamedAsTyped)
{
    const std::string resources = ZEPHRA_RESOURCES_DIR;
    const std::string folder = path("M\u00fcsik/\u0417\u0430\u043f\u0438\u0441\u044c \u9332\u97f3");
    copyDemoResources(resources, folder);
    for (const char* stored : {"/Programs/Demo.zphd", "/Soundbanks/ZephraDemo.zephra"}) {
        std::ifstream in(resources + stored, std::ios::binary);
        const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        KTData* read = KTData::createWithContentsOfFile(KTStringForSystemText(folder + stored));
        ASSERT_NE(read, nullptr) << stored;
        EXPECT_EQ(std::string(static_cast<const char*>(read->getBytes()), size_t(read->getLength())), shipped) << stored;
    }
    KTString* error = nullptr;
    ASSERT_TRUE(driver->loadDemoProgram(KTFilePathForSystemPath(folder), &error)) << KTSystemTextForString(error);
    EXPECT_EQ(driver->getSoundbankProblems()->getCount(), 0);
    EXPECT_EQ(driver->getSilentPhrases()->getCount(), 0);
    OVProgram* program = driver->getInstrument()->getCurrentProgram();
    EXPECT_EQ(textOf(program->getTitle()), "Zephra Demo");
    EXPECT_EQ(program->getKeyMappings()->getCount(), 25);
    std::vector<OVPerformanceEvent> events;
    ASSERT_TRUE(OVInstrumentDriver::readPerformance(
        KTFilePathForSystemPath(folder + "/Performances/DemoPerformance.mid"), &events, &error));
    const std::vector<float> left = renderLeft(events, "\u9332\u97f3.wav", 0.5);
    EXPECT_GT(peak(left, 0, left.size()), 0.1f);
    // A fresh driver and pool for the damaged copy, whose bank has the same identifier.
    driver->stop();
    driver = KTRef<OVInstrumentDriver>::adopt(KTNewObject<OVInstrumentDriver>());
    instrument = KTRef<OVInstrument>::retain(driver->getInstrument());
    QVSourceWavePool::si()->_resetForTesting();
    QVSourceWavePool::si()->setAutorunsPanels(false);

    // A recording missing from the bank there: the sentence names the bank
    // in its folder with every letter.
    const std::string damagedFolder = folder + " \u00e9";
    ASSERT_TRUE(makeDamagedResources(resources, damagedFolder, firstRecordingOfBank(resources + "/Soundbanks/ZephraDemo.zephra"),
        BankDamage::missingRecording));
    {
        LogCapture quiet;
        ASSERT_TRUE(driver->loadDemoProgram(KTFilePathForSystemPath(damagedFolder), &error)) << KTSystemTextForString(error);
    }
    KTList* silent = driver->getSilentPhrases();
    ASSERT_EQ(silent->getCount(), 1);
    const std::string sentence = KTSystemTextForString(static_cast<KTString*>(silent->getObjectAtIndex(0)));
    EXPECT_NE(sentence.find(damagedFolder + "/Soundbanks/ZephraDemo.zephra"), std::string::npos) << sentence;

    // A program file that is not there is named as typed.
    const std::string missing = folder + "/\u0424\u0430\u0439\u043b.zphd";
    EXPECT_FALSE(driver->loadProgramFile(KTFilePathForSystemPath(missing), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(KTSystemTextForString(error).find(missing), std::string::npos) << KTSystemTextForString(error);
}

// Read as the application reads it, without dropping anything, a program
// whose recording is missing fails its read; the clean-up of the half-read
// phrases, which let go of each other in turn, never ends the process.
TEST_F(BankRoadTest, AProgramReadThatFailsOnAMissingRecordingCleansUpWithoutEndingTheProcess)
{
    const std::string resources = ZEPHRA_RESOURCES_DIR;
    const std::string recording = firstRecordingOfBank(resources + "/Soundbanks/ZephraDemo.zephra");
    ASSERT_FALSE(recording.empty());
    ASSERT_TRUE(makeDamagedResources(resources, path("missing"), recording, BankDamage::missingRecording));
    ASSERT_EQ(driver->registerDemoSoundbanks(posixFilePath(path("missing"))), 1);
    KTData* data = KTData::createWithContentsOfFile(posixFilePath(path("missing") + "/Programs/Demo.zphd"));
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    KTObject* root = nullptr;
    {
        LogCapture quiet;
        KTException* failure = KTCatchException([&] { root = unarchiver->getRootObjectForData(data); });
        EXPECT_EQ(failure, nullptr);
    }
    EXPECT_EQ(root, nullptr);
    ASSERT_NE(unarchiver->getReasonString(), nullptr);
    EXPECT_NE(textOf(unarchiver->getReasonString()).find(recording), std::string::npos) << textOf(unarchiver->getReasonString());
}

// A bank that cannot be opened, or whose Info.plist is damaged, is named with
// its fault; the demo program's phrases then cannot find their bank.
TEST_F(BankRoadTest, ABankThatCannotBeOpenedIsNamedWithItsFault)
{
    const std::string resources = ZEPHRA_RESOURCES_DIR;
    copyDemoResources(resources, path("unreadable"));
    const std::string bank = path("unreadable") + "/Soundbanks/ZephraDemo.zephra";
    std::filesystem::resize_file(bank, 100);
    KTString* error = nullptr;
    {
        LogCapture quiet;
        EXPECT_FALSE(driver->loadDemoProgram(posixFilePath(path("unreadable")), &error));
    }
    ASSERT_EQ(driver->getSoundbankProblems()->getCount(), 1);
    const std::string problem = textOf(static_cast<KTString*>(driver->getSoundbankProblems()->getObjectAtIndex(0)));
    EXPECT_NE(problem.find(bank + " cannot be opened"), std::string::npos) << problem;

    copyDemoResources(resources, path("plist"));
    const std::string damagedInfo = path("plist") + "/Soundbanks/ZephraDemo.zephra";
    const BankMember info = findBankMember(damagedInfo, "/Info.plist");
    ASSERT_GT(info.size, 0);
    BankBytes bytes(damagedInfo);
    bytes.fill(info.dataOffset, size_t(info.size), '<');
    ASSERT_TRUE(bytes.save());
    KTRef<OVInstrumentDriver> other = KTRef<OVInstrumentDriver>::adopt(KTNewObject<OVInstrumentDriver>());
    {
        LogCapture quiet;
        ASSERT_TRUE(other->loadDemoProgram(posixFilePath(path("plist")), &error)) << textOf(error);
    }
    ASSERT_EQ(other->getSoundbankProblems()->getCount(), 1);
    EXPECT_NE(textOf(static_cast<KTString*>(other->getSoundbankProblems()->getObjectAtIndex(0))).find(damagedInfo + " has a damaged Info.plist"),
        std::string::npos);
    EXPECT_GT(other->getSilentPhrases()->getCount(), 0);
    EXPECT_EQ(std::string(textOf(error)).find("Demo.zphd"), std::string::npos);
}

// A recording that fails while the render reads it (its bank cut after the
// program loaded) fails the render with a sentence naming bank and phrase.
// The failure belongs to that render: the bank made whole again, the next
// render succeeds.
TEST_F(BankRoadTest, ARecordingThatFailsWhileRenderingFailsThatRenderOnly)
{
    const std::string resources = ZEPHRA_RESOURCES_DIR;
    const std::string recording = firstRecordingOfBank(resources + "/Soundbanks/ZephraDemo.zephra");
    ASSERT_FALSE(recording.empty());
    copyDemoResources(resources, path("cut"));
    const std::string bank = path("cut") + "/Soundbanks/ZephraDemo.zephra";
    const std::string whole = fileContents(bank);
    const BankMember wave = findBankMember(bank, recording);
    KTString* error = nullptr;
    ASSERT_TRUE(driver->loadDemoProgram(posixFilePath(path("cut")), &error)) << textOf(error);
    ASSERT_EQ(driver->getSilentPhrases()->getCount(), 0);
    std::filesystem::resize_file(bank, uint64_t(wave.dataOffset + wave.size / 8));

    std::vector<OVPerformanceEvent> events;
    ASSERT_TRUE(OVInstrumentDriver::readPerformance(posixFilePath(resources + "/Performances/DemoPerformance.mid"), &events, &error));
    // As zephra renders: the recordings are read where they are needed, on
    // the rendering thread, which the real-time rules then allow.
    auto render = [&](const std::string& name, double* seconds) {
        KTSoundFile::setSynchronousAccessEnabled(true);
        KTSetRealTimeCheckEnabled(false);
        error = nullptr;
        bool rendered = false;
        {
            LogCapture quiet;
            rendered = driver->renderEvents(events, posixFilePath(path(name)), 1.0, seconds, &error);
        }
        KTSetRealTimeCheckEnabled(true);
        KTSoundFile::setSynchronousAccessEnabled(false);
        return rendered;
    };
    double seconds = 0.0;
    EXPECT_FALSE(render("cut.wav", &seconds));
    const std::string sentence = textOf(error);
    EXPECT_NE(sentence.find(bank), std::string::npos) << sentence;
    EXPECT_NE(sentence.find(std::filesystem::path(recording).filename().string()), std::string::npos) << sentence;
    EXPECT_GT(seconds, 0.0) << "the file is written all the same";

    std::ofstream(bank, std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(whole.size()));
    EXPECT_TRUE(render("whole.wav", &seconds)) << textOf(error);
    EXPECT_EQ(error, nullptr);
}

} // namespace


namespace {

// A value of a binary archive: where its bytes start, how many there are and
// the type its tag gives ('i' int, 'f' float, 'd' double).
struct ArchiveValue {
    size_t offset;
    char type;
};

// Every int, float and double of a binary archive, found by walking its
// typed items: a tag byte, then 4 or 8 bytes, 1 for a char, or an int count
// and as many bytes for a string or a byte block (whose count is a value too;
// the bytes inside a block are not walked). Empty when an unknown tag shows
// that the bytes are no archive.
std::vector<ArchiveValue> archiveValues(const std::string& bytes)
{
    std::vector<ArchiveValue> values;
    size_t at = 0;
    while (at < bytes.size()) {
        const char tag = bytes[at];
        if ((tag == 'i' || tag == 'f') && at + 5 <= bytes.size()) {
            values.push_back({at + 1, tag});
            at += 5;
        } else if (tag == 'd' && at + 9 <= bytes.size()) {
            values.push_back({at + 1, tag});
            at += 9;
        } else if (tag == 'c' && at + 2 <= bytes.size()) {
            at += 2;
        } else if ((tag == '*' || tag == 'b') && at + 6 <= bytes.size() && bytes[at + 1] == 'i') {
            values.push_back({at + 2, 'i'});
            const uint32_t count = uint32_t(uint8_t(bytes[at + 2])) << 24 | uint32_t(uint8_t(bytes[at + 3])) << 16
                | uint32_t(uint8_t(bytes[at + 4])) << 8 | uint32_t(uint8_t(bytes[at + 5]));
            at += 6 + count;
        } else {
            return {};
        }
    }
    return values;
}

template <class T>
std::string bigEndian(T value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    std::string out(sizeof(T), '\0');
    for (size_t i = 0; i < sizeof(T); ++i)
        out[i] = char(bytes[sizeof(T) - 1 - i]);
    return out;
}

// A text the driver tells: one sentence, begun with a capital and ended with
// a full stop, on one line.
bool isOneSentence(KTString* text)
{
    const std::string s = textOf(text);
    return text && s.size() > 2 && std::isupper(static_cast<unsigned char>(s.front())) && s.back() == '.'
        && s.find('\n') == std::string::npos;
}

// Plays each mapped key of the driver's current program for two buffers and
// lets it go for two. Empty when that went well or was refused with one
// sentence, else what went wrong.
std::string playEveryMappedKey(OVInstrumentDriver* driver, const std::string& outputPath)
{
    const double buffer = double(OVInstrumentDriver::kBufferFrames) / OVInstrumentDriver::kSampleRate;
    std::vector<OVPerformanceEvent> events;
    OVProgram* program = driver->getInstrument()->getCurrentProgram();
    for (int key = 0; key < OVProgram::kKeyCount; ++key)
        if (program->getMappingForKey(uint8_t(key))) {
            events.push_back({0.0, {0x90, uint8_t(key), 100}, 3});
            events.push_back({2 * buffer, {0x80, uint8_t(key), 0}, 3});
        }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    if (events.empty())
        return "";
    double seconds = 0.0;
    KTString* error = nullptr;
    if (!driver->renderEvents(events, posixFilePath(outputPath), 2 * buffer, &seconds, &error))
        return isOneSentence(error) ? "" : "render refused without one sentence: " + textOf(error);
    return "";
}

// The instrument without a window with the demo sound bank registered, as
// the driver's start registers it for a program file given to it.
class DamagedProgramTest : public DriverTest {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        QVSourceWavePool::si()->setAutorunsPanels(false);
        ASSERT_GT(driver->registerDemoSoundbanks(posixFilePath(ZEPHRA_RESOURCES_DIR)), 0);
        // A load fills the phrases' first buffers ahead of time: the first
        // tenth of a second is all that the few buffers played here need.
        preload = QVPlaySegStruct::getPreloadDuration();
        QVPlaySegStruct::setPreloadDuration(0.1);
    }
    void TearDown() override
    {
        QVPlaySegStruct::setPreloadDuration(preload);
        DriverTest::TearDown();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(true);
    }

    // Reads the program file as the driver's start does, then, when every
    // phrase can play, plays each mapped key for two buffers and lets it go
    // for two. Empty when that went well, else what went wrong.
    std::string loadAndPlay(const std::string& programPath, const std::string& outputPath)
    {
        KTString* error = nullptr;
        if (!driver->loadProgramFile(posixFilePath(programPath), &error))
            return isOneSentence(error) ? "" : "refused without one sentence: " + textOf(error);
        KTList* silent = driver->getSilentPhrases();
        for (int i = 0; i < silent->getCount(); ++i)
            if (!isOneSentence(static_cast<KTString*>(silent->getObjectAtIndex(i))))
                return "a silent phrase told without one sentence: " + textOf(static_cast<KTString*>(silent->getObjectAtIndex(i)));
        if (silent->getCount() > 0)
            return "";
        return playEveryMappedKey(driver.get(), outputPath);
    }

    double preload = 0.0;
};

} // namespace

namespace {

// The values of a phrase analysis inside a bank file: its ".qvd" member is a
// file of tagged chunks ("KTOA", then four-character tags with big-endian
// lengths); the values are those of its "DATA" chunk's archive, at their
// places in the bank file.
std::vector<ArchiveValue> analysisValuesInBank(const std::string& bank, const BankMember& analysis)
{
    std::vector<ArchiveValue> values;
    int64_t at = analysis.dataOffset + 4;
    const int64_t end = analysis.dataOffset + analysis.size;
    while (at + 8 <= end) {
        const uint32_t length = uint32_t(uint8_t(bank[size_t(at + 4)])) << 24 | uint32_t(uint8_t(bank[size_t(at + 5)])) << 16
            | uint32_t(uint8_t(bank[size_t(at + 6)])) << 8 | uint32_t(uint8_t(bank[size_t(at + 7)]));
        if (bank.compare(size_t(at), 4, "DATA") == 0) {
            for (const ArchiveValue& value : archiveValues(bank.substr(size_t(at + 8), length)))
                values.push_back({size_t(at + 8) + value.offset, value.type});
            break;
        }
        at += 8 + int64_t(length);
    }
    return values;
}

} // namespace

// The demo program's phrases on the demo bank whose analyses have each int,
// float and double set in turn to what damage makes of them (ints to the extremes, 0
// and -1; floats and doubles to NaN, infinity, ±1e21 and 1e-30), the damaged
// copy registered in the bank's place: each load renders, or its damaged
// phrase is named in one sentence with its bank, or the program is refused in
// one; the sanitizers see nothing, and nothing is left beside the copy and the
// render. One case for each analysis of the bank.
class DamagedAnalysisTest : public DriverTest, public testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        QVSourceWavePool::si()->setAutorunsPanels(false);
        ASSERT_GT(driver->registerDemoSoundbanks(posixFilePath(ZEPHRA_RESOURCES_DIR)), 0);
        demo = KTRef<KTFileArchive>::retain(QVSourceWavePool::si()->getFileArchiveRegisteredUnderIdentifier(KTSTR("org.zephra.demo")));
        ASSERT_TRUE(demo);
        // The few buffers played need the first tenth of a second of each phrase.
        preload = QVPlaySegStruct::getPreloadDuration();
        QVPlaySegStruct::setPreloadDuration(0.1);
        // The demo program with the damaged analysis' phrase on two keys
        // alone (its own key, which plays it untransposed, and the key
        // above): the analysis is read, and read again for the second key as
        // a phrase on many keys reads it, in a small part of the time of the
        // whole program. The other phrases, whose analyses are whole, are
        // left out of the walk.
        KTString* error = nullptr;
        ASSERT_TRUE(driver->loadProgramFile(posixFilePath(std::string(ZEPHRA_RESOURCES_DIR) + "/Programs/Demo.zphd"), &error))
            << textOf(error);
        const std::string phrase = std::filesystem::path(GetParam()).stem().stem().string();
        OVProgram* program = driver->getInstrument()->getCurrentProgram();
        KTList* mappings = KTList::createWithList(program->getKeyMappings());
        for (int i = 0; i < mappings->getCount(); ++i)
            if (auto* mapping = static_cast<OVKeyMapping*>(mappings->getObjectAtIndex(i));
                std::fabs(mapping->getPitch() * 12.0f - 0.5f) > 0.6f || textOf(mapping->getTitle()) != phrase)
                program->removeKeyMapping(mapping);
        ASSERT_EQ(program->getKeyMappings()->getCount(), 2) << "two keys for " << phrase;
        programPath = path("two-keys-a-phrase.zphd");
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        ASSERT_TRUE(archiver->writeObjectToFile(program, posixFilePath(programPath)));
        KTRef<OVProgram> empty = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
        driver->setProgram(empty.get());
    }
    void TearDown() override
    {
        QVPlaySegStruct::setPreloadDuration(preload);
        if (copy && copy->isOpen())
            copy->close();
        copy = KTRef<KTFileArchive>();
        demo = KTRef<KTFileArchive>();
        DriverTest::TearDown();
        QVSourceWavePool::si()->_resetForTesting();
        QVSourceWavePool::si()->setAutorunsPanels(true);
    }

    // The damaged bank at the path in the demo bank's place, the demo program
    // read and every mapped key played, the demo bank back in its place.
    // Empty when that went well or was told in sentences, else what went wrong.
    std::string loadAndPlayOn(const std::string& bankPath, const std::string& outputPath)
    {
        if (!copy)
            copy = KTRef<KTFileArchive>::adopt(KTNewObject<KTFileArchive>());
        if (copy->isOpen())
            copy->close();
        // One archive object reads every copy, so that the pool's entry for
        // it is replaced with each pass rather than added to.
        if (KTCatchException([&] { copy->initForReadingAtPath(posixFilePath(bankPath)); }))
            return "the damaged copy does not open as an archive";
        QVSourceWavePool* pool = QVSourceWavePool::si();
        pool->registerFileArchiveWithIdentifier(copy.get(), KTSTR("org.zephra.demo"));
        std::string wrong;
        KTString* error = nullptr;
        bool loaded = false;
        {
            LogCapture quiet;
            loaded = driver->loadProgramFile(posixFilePath(programPath), &error);
        }
        if (!loaded) {
            if (!isOneSentence(error))
                wrong = "refused without one sentence: " + textOf(error);
        } else {
            KTList* silent = driver->getSilentPhrases();
            for (int i = 0; i < silent->getCount() && wrong.empty(); ++i) {
                KTString* sentence = static_cast<KTString*>(silent->getObjectAtIndex(i));
                if (!isOneSentence(sentence) || textOf(sentence).find("ZephraDemo.zephra") == std::string::npos)
                    wrong = "a silent phrase told without one sentence that names its bank: " + textOf(sentence);
            }
            LogCapture quiet;
            if (wrong.empty())
                wrong = playEveryMappedKey(driver.get(), outputPath);
            // The program read goes now, with the waves it held, as it
            // would at the next idle time.
            KTRef<OVProgram> empty = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
            driver->setProgram(empty.get());
            empty->performDelayedRelease();
            KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        }
        pool->registerFileArchiveWithIdentifier(demo.get(), KTSTR("org.zephra.demo"));
        return wrong;
    }

    KTRef<KTFileArchive> demo;
    KTRef<KTFileArchive> copy;
    std::string programPath;
    double preload = 0.0;
};

TEST_P(DamagedAnalysisTest, EveryExtremeValueOfAnAnalysisRendersOrIsToldInOneSentence)
{
#if defined(KT_TEST_THREAD_SANITIZER)
    // Thousands of the reads and renders other tests already run under
    // ThreadSanitizer, at minutes of its time: the plain and the
    // AddressSanitizer builds walk them.
    GTEST_SKIP() << "the walk is left to the builds without ThreadSanitizer";
#endif
    const std::string demoBank = std::string(ZEPHRA_RESOURCES_DIR) + "/Soundbanks/ZephraDemo.zephra";
    const BankMember analysis = findBankMember(demoBank, GetParam());
    ASSERT_GT(analysis.size, 0) << GetParam() << " is no member of the demo bank";
    std::ifstream in(demoBank, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<ArchiveValue> values = analysisValuesInBank(original, analysis);
    ASSERT_GT(values.size(), 100u) << "the analysis is an archive of values";

    const std::map<char, std::vector<std::pair<const char*, std::string>>> extremes = {
        {'i', {{"0x7FFFFFFF", bigEndian<int32_t>(INT32_MAX)}, {"0x80000000", bigEndian<int32_t>(INT32_MIN)},
                  {"0", bigEndian<int32_t>(0)}, {"-1", bigEndian<int32_t>(-1)}}},
        {'f', {{"NaN", bigEndian(std::numeric_limits<float>::quiet_NaN())}, {"infinity", bigEndian(std::numeric_limits<float>::infinity())},
                  {"1e21", bigEndian(1e21f)}, {"-1e21", bigEndian(-1e21f)}, {"1e-30", bigEndian(1e-30f)}}},
        {'d', {{"NaN", bigEndian(std::numeric_limits<double>::quiet_NaN())}, {"infinity", bigEndian(std::numeric_limits<double>::infinity())},
                  {"1e21", bigEndian(1e21)}, {"-1e21", bigEndian(-1e21)}, {"1e-30", bigEndian(1e-30)}}},
    };
    const std::string folder = path("walk");
    std::filesystem::create_directory(folder);
    const std::string bankPath = folder + "/ZephraDemo.zephra";
    const std::string outputPath = folder + "/render.wav";
    for (const ArchiveValue& value : values) {
        for (const auto& [name, bytes] : extremes.at(value.type)) {
            SCOPED_TRACE(GetParam() + " at " + std::to_string(value.offset) + " (" + value.type + ") set to " + name);
            // What a pass makes goes with it, not with the whole walk.
            KTScopedAutoreleasePool pool;
            std::string damaged = original;
            damaged.replace(value.offset, bytes.size(), bytes);
            std::ofstream(bankPath, std::ios::binary | std::ios::trunc).write(damaged.data(), std::streamsize(damaged.size()));
            EXPECT_EQ(loadAndPlayOn(bankPath, outputPath), "");
            std::filesystem::remove(outputPath);
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_EQ(entry.path(), bankPath) << "left behind";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DemoBank, DamagedAnalysisTest,
    testing::Values("/Voices/Voice Long.wav.qvd", "/Voices/Voice Figure.wav.qvd", "/Plucks/Pluck.wav.qvd"),
    [](const testing::TestParamInfo<std::string>& info) {
        std::string name;
        for (const char c : std::filesystem::path(info.param).stem().stem().string())
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
        return name;
    });

// Each int, float and double of a small program on the demo bank (one key,
// whose phrase has three notes) is set in turn to the extremes its type can
// hold (an int to 0x7FFFFFFF and 0x80000000; a float or double to ±1e9, its
// largest value or 1e300, NaN and infinity) and read and played by the
// driver: the program renders or is refused with one sentence, the
// sanitizers see nothing, and no file but the program and the render is left.
TEST_F(DamagedProgramTest, EveryExtremeValueOfAProgramFileRendersOrIsRefusedInOneSentence)
{
    std::ifstream in(std::string(ZEPHRA_TEST_FIXTURES_DIR) + "/programs/one-key-on-the-demo-bank.zphd", std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<ArchiveValue> values = archiveValues(original);
    ASSERT_FALSE(values.empty()) << "the fixture is a binary archive";

    const float floatNaN = std::numeric_limits<float>::quiet_NaN();
    const double doubleNaN = std::numeric_limits<double>::quiet_NaN();
    const std::map<char, std::vector<std::pair<const char*, std::string>>> extremes = {
        {'i', {{"0x7FFFFFFF", bigEndian<int32_t>(INT32_MAX)}, {"0x80000000", bigEndian<int32_t>(INT32_MIN)}}},
        {'f', {{"1e9", bigEndian(1e9f)}, {"-1e9", bigEndian(-1e9f)}, {"largest", bigEndian(std::numeric_limits<float>::max())},
                  {"NaN", bigEndian(floatNaN)}, {"infinity", bigEndian(std::numeric_limits<float>::infinity())}}},
        {'d', {{"1e9", bigEndian(1e9)}, {"-1e9", bigEndian(-1e9)}, {"1e300", bigEndian(1e300)}, {"NaN", bigEndian(doubleNaN)},
                  {"infinity", bigEndian(std::numeric_limits<double>::infinity())}}},
    };
    const std::string folder = path("walk");
    std::filesystem::create_directory(folder);
    const std::string programPath = folder + "/program.zphd";
    const std::string outputPath = folder + "/render.wav";
    for (const ArchiveValue& value : values) {
        for (const auto& [name, bytes] : extremes.at(value.type)) {
            SCOPED_TRACE(std::string("offset ") + std::to_string(value.offset) + " (" + value.type + ") set to " + name);
            std::string damaged = original;
            damaged.replace(value.offset, bytes.size(), bytes);
            std::ofstream(programPath, std::ios::binary | std::ios::trunc).write(damaged.data(), std::streamsize(damaged.size()));
            EXPECT_EQ(loadAndPlay(programPath, outputPath), "");
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_TRUE(entry.path() == programPath || entry.path() == outputPath) << "left behind: " << entry.path();
            std::filesystem::remove(outputPath);
        }
    }
}
