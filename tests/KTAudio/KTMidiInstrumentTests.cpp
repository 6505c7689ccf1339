#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Instruments/KTPolyMidiInstrument.h"
#include "KTAudio/Midi/KTMidiAudioEventMapper.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include "KTAudioTestSupport.h"
#include "KTMidiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kFrames = 512;

// A voice that renders 1.0 from its start frame on, and counts nothing else.
class TestVoice : public KTPolyMidiInstrumentVoice {
public:
    void startNote(uint8_t key, uint8_t velocity, int32_t sampleIndex) override
    {
        KTPolyMidiInstrumentVoice::startNote(key, velocity, sampleIndex);
        startsInThisSlice = true;
    }
    void processSamples(float**, float** output, int32_t frames) override
    {
        for (int32_t k = startsInThisSlice ? _startSampleIndex : 0; k < frames; ++k)
            output[0][k] += 1.0f;
        startsInThisSlice = false;
    }
    bool startsInThisSlice = false;
};

class TestInstrument : public KTPolyMidiInstrument {
public:
    KTPolyMidiInstrumentVoice* createVoice() override
    {
        auto* voice = static_cast<TestVoice*>((new TestVoice)->_initNewObject());
        voice->autorelease();
        return voice;
    }
    void processChannelStatusEvent(KTMidiEvent*, int32_t) override { ++channelMessages; }
    static KTRef<TestInstrument> make()
    {
        auto* made = static_cast<TestInstrument*>((new TestInstrument)->_initNewObject());
        made->setOutputChannelFormat(KTAudioChannelFormatStereo);
        made->init();
        return KTRef<TestInstrument>::adopt(made);
    }
    int channelMessages = 0;
};

// Two channels of one slice, as a device would hand them.
struct StereoBuffers {
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    float* channels[2] = {left.data(), right.data()};
};

// The instrument behind a mapper, running as a device would run them, with
// the slice's time stamp advanced by hand.
class MapperTest : public InMemoryMidiTest {
protected:
    void SetUp() override
    {
        InMemoryMidiTest::SetUp();
        instrument = TestInstrument::make();
        mapper = KTRef<KTMidiAudioEventMapper>::adopt(KTNewObject<KTMidiAudioEventMapper>());
        KTAudioProcessor::connectProcessors(instrument.get(), mapper.get());
        stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    }
    void TearDown() override
    {
        mapper->_deviceDidStop(mapper.get(), mapper.get());
        mapper->stopReceiving();
        mapper->disconnect();
        InMemoryMidiTest::TearDown();
    }
    void start()
    {
        mapper->setSampleRate(kRate);
        mapper->setSampleFramesPerCycle(kFrames);
        mapper->_deviceWillRun(mapper.get(), mapper.get());
    }
    // One slice that starts at the slice time; answers the first frame
    // holding sound, -1 for silence.
    int runSlice()
    {
        stamp->setSystemTime(sliceTime);
        mapper->setTimeStampForNextProcessingSlice(stamp.get());
        runAsAudioThread([&] { mapper->getOutput(buffers.channels, kFrames); });
        sliceTime += kFrames / kRate;
        for (int k = 0; k < kFrames; ++k)
            if (buffers.left[size_t(k)] != 0.0f)
                return k;
        return -1;
    }

    KTRef<TestInstrument> instrument;
    KTRef<KTMidiAudioEventMapper> mapper;
    KTRef<KTAudioTimeStamp> stamp;
    StereoBuffers buffers;
    double sliceTime = 1000.0;
};

} // namespace

//==============================================================================
// The mapper

TEST(KTMidiAudioEventMapper, SampleOffsetsLieInTheSlice)
{
    struct Case {
        const char* name;
        double packetTime, sliceTime;
        bool valid;
        int32_t offset;
    };
    const Case cases[] = {
        {"100 frames after the start", 10.0 + 100.5 / kRate, 10.0, true, 100},
        {"before the slice", 9.0, 10.0, true, 0},
        {"beyond the slice", 11.0, 10.0, true, kFrames - 1},
        {"packet without time", 0.0, 10.0, true, 0},
        {"slice without time", 10.5, 10.0, false, 0},
        {"not a number", std::nan(""), 10.0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KTMidiAudioEventMapper::getSampleOffset(c.packetTime, c.sliceTime, c.valid, kRate, kFrames), c.offset);
    }
}

TEST_F(MapperTest, ANoteFromAVirtualSourcePlaysOneSliceLaterAtItsOffset)
{
    const std::string keyboard = Platform::InMemoryMidi::addSource("Keyboard");
    mapper->receiveOnAllMidiSources();
    ASSERT_EQ(mapper->getMidiQueues()->getCount(), 1);
    start();

    EXPECT_EQ(runSlice(), -1);
    // Arrives 100 frames into the slice that runs now.
    inject(keyboard, {0x90, 0x3C, 0x64}, sliceTime + 100.5 / kRate);
    EXPECT_EQ(runSlice(), -1) << "the note takes effect one buffer after it arrives";
    EXPECT_EQ(runSlice(), 100);
    EXPECT_EQ(buffers.left[kFrames - 1], 1.0f);
    auto* voice = static_cast<KTPolyMidiInstrumentVoice*>(instrument->getVoices()->getLastObject());
    EXPECT_EQ(voice->getNoteNumber(), 60);
    EXPECT_EQ(voice->getVelocity(), 100);
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 1);
    EXPECT_EQ(runSlice(), 0) << "a playing voice fills the next slice whole";
}

// The whole road: virtual source, port, the mapper's queue, the instrument,
// and the offline device's cycle.
TEST_F(MapperTest, ANoteFromAVirtualSourceSoundsThroughTheOfflineDevice)
{
    const std::string keyboard = Platform::InMemoryMidi::addSource("Keyboard");
    mapper->receiveOnAllMidiSources();
    KTRef<KTAudioNullDevice> device = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    device->setSampleRate(kRate);
    device->setBufferSize(kFrames);
    KTAudioProcessor::connectProcessors(mapper.get(), device.get());
    device->loadDriver();
    device->run();
    // One buffer of the device; answers the first frame holding sound, -1 for silence.
    auto ping = [&] {
        runAsAudioThread([&] { device->ping(); });
        float* left = device->getDeviceOutputBuffers()[0];
        for (int k = 0; k < kFrames; ++k)
            if (left[k] != 0.0f)
                return k;
        return -1;
    };
    EXPECT_EQ(ping(), -1);
    // Offline, the device's slices carry no host time: a note stamped "now"
    // starts at the slice's first frame, one buffer after it arrives.
    inject(keyboard, {0x90, 0x3C, 0x64}, 0.0);
    EXPECT_EQ(ping(), -1);
    EXPECT_EQ(ping(), 0);
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 1);
    device->stop();
    device->disconnect();
}

// A keyboard plugged in while the instrument plays is heard; the sources
// already listened to keep their single queue, and a mapper that stopped
// listening follows no more.
TEST_F(MapperTest, ASourceThatAppearsLaterIsListenedToUntilListeningStops)
{
    const std::string keyboard = Platform::InMemoryMidi::addSource("Keyboard");
    mapper->receiveOnAllMidiSources();
    start();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->fireQueuedNotifications();
    ASSERT_EQ(mapper->getMidiQueues()->getCount(), 1);

    const std::string pads = Platform::InMemoryMidi::addSource("Pads");
    center->fireQueuedNotifications();
    ASSERT_EQ(mapper->getMidiQueues()->getCount(), 2) << "one queue for the new source, none more for the old";
    EXPECT_EQ(runSlice(), -1);
    inject(pads, {0x90, 0x40, 0x64}, 0.0);
    runSlice();
    EXPECT_EQ(runSlice(), 0) << "the new source's note plays";
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 1);

    // A source that leaves is let go of, and its queue once the audio thread
    // has read what it sent last (the note-offs of its keys); one that comes
    // back is a new port, listened to again. However often a source comes and
    // goes, the mapper keeps a queue for each source there and none more.
    std::string current = keyboard;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Platform::InMemoryMidi::removeEndpoint(current);
        center->fireQueuedNotifications();
        runSlice();
        runSlice();
        EXPECT_EQ(instrument->getPlayingVoiceCount(), 1) << "the keys of the source that went are let go; the pads' sounds on";
        current = Platform::InMemoryMidi::addSource("Keyboard");
        center->fireQueuedNotifications();
        EXPECT_EQ(mapper->getMidiQueues()->getCount(), 2) << "the pads' queue and the returned keyboard's";
        inject(current, {0x90, uint8_t(0x30 + round), 0x64}, 0.0);
        runSlice();
        runSlice();
        EXPECT_EQ(instrument->getPlayingVoiceCount(), 2) << "the returned keyboard's key plays";
    }

    mapper->stopReceiving();
    Platform::InMemoryMidi::addSource("Drums");
    center->fireQueuedNotifications();
    EXPECT_EQ(mapper->getMidiQueues()->getCount(), 0);
}

// A keyboard unplugged while two of its keys are down: once the main thread
// hears of the change, their note-offs reach the instrument one buffer later,
// as every note does, and no voice plays on; the keys of a source that stays
// are left alone.
TEST_F(MapperTest, TheKeysOfASourceThatGoesAreLetGoOneBufferLater)
{
    const std::string keyboard = Platform::InMemoryMidi::addSource("Keyboard");
    const std::string pads = Platform::InMemoryMidi::addSource("Pads");
    mapper->receiveOnAllMidiSources();
    start();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    inject(keyboard, {0x90, 0x3C, 0x64, 0x91, 0x40, 0x64}, 0.0);
    inject(pads, {0x90, 0x30, 0x64}, 0.0);
    runSlice();
    runSlice();
    ASSERT_EQ(instrument->getPlayingVoiceCount(), 3);

    Platform::InMemoryMidi::removeEndpoint(keyboard);
    center->fireQueuedNotifications();
    runSlice();
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 3) << "taken by the mapper in this buffer";
    runSlice();
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 1) << "the pads' key sounds on";
    EXPECT_EQ(instrument->getPlayingVoiceForNoteNumber(0x3C)->isReleased(), true);
    EXPECT_EQ(instrument->getPlayingVoiceForNoteNumber(0x40)->isReleased(), true);
    EXPECT_EQ(instrument->getPlayingVoiceForNoteNumber(0x30)->isReleased(), false);
}

TEST_F(MapperTest, ANoteEnqueuedBetweenSlicesIsNeverDropped)
{
    start();
    // Before the first slice and in a slice without any MIDI from the sources.
    instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, 60, 90), 7));
    EXPECT_EQ(runSlice(), 7);
    EXPECT_EQ(runSlice(), 0);
    instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, 62, 90), 0));
    runSlice();
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 2);
}

TEST_F(MapperTest, WhatDoesNotFitIntoOneSliceFollowsInTheNext)
{
    KTRef<KTMidiComponent> feed = KTRef<KTMidiComponent>::adopt(KTNewObject<KTMidiComponent>());
    mapper->receiveFromMidiComponent(feed.get());
    start();
    const int count = KTMidiAudioEventMapper::kSliceEventCapacity + 44;
    for (int i = 0; i < count; ++i)
        feed->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createEventWith3Bytes(0xB0, 7, uint8_t(i & 127)), 0.0));
    runSlice();
    runSlice();
    EXPECT_EQ(instrument->channelMessages, KTMidiAudioEventMapper::kSliceEventCapacity);
    runSlice();
    EXPECT_EQ(instrument->channelMessages, count);
}

TEST_F(MapperTest, WithoutAnInstrumentTheMapperGivesSilence)
{
    const std::string keyboard = Platform::InMemoryMidi::addSource("Keyboard");
    mapper->receiveOnAllMidiSources();
    start();
    KTAudioProcessor::disconnectProcessors(instrument.get(), mapper.get());
    inject(keyboard, {0x90, 0x3C, 0x64}, 0.0);
    EXPECT_EQ(runSlice(), -1);
    EXPECT_EQ(runSlice(), -1);
    instrument->stop();
}

//==============================================================================
// The voice pool

namespace {

// The pool as text: the non-free voices in list order, "r" marking released
// ones, then the playing count.
std::string describePool(TestInstrument* instrument)
{
    std::ostringstream text;
    KTList* voices = instrument->getVoices();
    for (int i = 0; i < voices->getCount(); ++i) {
        auto* voice = static_cast<KTPolyMidiInstrumentVoice*>(voices->getObjectAtIndex(i));
        if (voice->getNoteNumber() == KTPolyMidiInstrumentVoice::kFreeNote)
            continue;
        text << int(voice->getNoteNumber()) << (voice->isReleased() ? "r" : "") << " ";
    }
    text << "| " << instrument->getPlayingVoiceCount();
    return text.str();
}

// Operations: "+n" note-on, "-n" note-off, "0n" note-on with velocity 0,
// "x" controller 123, "s" controller 120, "c" a program change; "+a..b"
// starts notes a to b.
void play(TestInstrument* instrument, const std::vector<std::string>& operations)
{
    KTList* slice = KTList::createWithObjects(nullptr);
    slice->setCapacity(256);
    for (const std::string& op : operations) {
        auto add = [&](KTMidiEvent* event) { slice->addObject(KTAudioProcessorEvent::createWithMidiEvent(event, 0)); };
        if (op == "x" || op == "s" || op == "c") {
            add(op == "c" ? KTMidiEvent::createEventWith3Bytes(0xC0, 5, 0)
                          : KTMidiEvent::createEventWith3Bytes(0xB0, op == "x" ? 123 : 120, 0));
            continue;
        }
        const size_t dots = op.find("..");
        const int first = std::stoi(op.substr(1, dots == std::string::npos ? std::string::npos : dots - 1));
        const int last = dots == std::string::npos ? first : std::stoi(op.substr(dots + 2));
        for (int note = first; note <= last; ++note) {
            if (op[0] == '+')
                add(KTMidiEvent::createNoteOnEvent(0, note, 100));
            else if (op[0] == '-')
                add(KTMidiEvent::createNoteOffEvent(0, note, 64));
            else
                add(KTMidiEvent::createNoteOnEvent(0, note, 0));
        }
    }
    if (!instrument->isRunning())
        instrument->setSampleFramesPerCycle(kFrames);
    instrument->setEventsForNextProcessingSlice(slice);
    runAsAudioThread([&] { instrument->dispatchProcessorEvents(); });
}

} // namespace

TEST(KTPolyMidiInstrument, VoicesAreAllocatedStolenAndReleasedByTheRules)
{
    ScopedPool pool;
    struct Case {
        const char* name;
        int voiceMode;
        std::vector<std::string> operations;
        std::string pool;
    };
    const Case cases[] = {
        {"a started voice goes to the end", 0, {"+60"}, "60 | 1"},
        {"a note-off releases the newest voice of the key", 0, {"+60", "+62", "+60", "-60"}, "60 62 60r | 2"},
        {"a note-on with velocity 0 is a note-off", 0, {"+60", "060"}, "60r | 0"},
        {"a note-off for a key nobody plays changes nothing", 0, {"+60", "-61"}, "60 | 1"},
        {"the playing count never falls below 0", 0, {"+60", "-60", "-60", "-60"}, "60r | 0"},
        {"a released voice is stolen first", 0, {"+0..31", "-5", "+40"},
            "0 1 2 3 4 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 40 | 32"},
        {"else the voice started longest ago", 0, {"+0..32"},
            "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 | 32"},
        {"controller 123 stops every note", 0, {"+60", "+62", "x"}, "60r 62r | 0"},
        {"controller 120 stops every note", 0, {"+60", "+62", "s"}, "60r 62r | 0"},
        {"a program change leaves the notes sounding", 0, {"+60", "+62", "c"}, "60 62 | 2"},
        {"monophonic mode stops the held note", 1, {"+60", "+62"}, "60r 62 | 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTRef<TestInstrument> instrument = TestInstrument::make();
        ASSERT_EQ(instrument->getVoices()->getCount(), 32);
        instrument->setInstrumentVoiceMode(c.voiceMode);
        play(instrument.get(), c.operations);
        EXPECT_EQ(describePool(instrument.get()), c.pool);
    }
}

TEST(KTPolyMidiInstrument, SeparateVoiceBuffersAreSummedIntoTheOutput)
{
    ScopedPool pool;
    KTRef<TestInstrument> instrument = TestInstrument::make();
    instrument->setUsesSeparateVoiceBuffers(true);
    instrument->setSampleRate(kRate);
    instrument->setSampleFramesPerCycle(kFrames);
    instrument->run();
    auto* voice = static_cast<KTPolyMidiInstrumentVoice*>(instrument->getVoices()->getObjectAtIndex(0));
    EXPECT_NE(voice->getVoiceBuffers(), nullptr);
    play(instrument.get(), {"+60", "+64"});
    StereoBuffers buffers;
    runAsAudioThread([&] { instrument->processSamples(buffers.channels, buffers.channels, kFrames); });
    EXPECT_EQ(buffers.left[0], 2.0f);
    EXPECT_EQ(buffers.right[0], 0.0f);
    instrument->stop();
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 0);
    EXPECT_EQ(voice->getVoiceBuffers(), nullptr);
}
