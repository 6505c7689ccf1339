// MIDI clock and time code in step with the transport: what the senders send
// per slice and on play, stop and jumps, and how the receivers drive the
// transport from what arrives.
#include "KTAudioEngineTestSupport.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Midi/KTMidiClockSync.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiTimeCodeSync.h"
#include "KTFoundation/Collections/KTList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// A destination that keeps every message with its time stamp; it has room
// enough that receiving on the audio thread allocates nothing.
class MessageLog : public KTMidiComponent {
public:
    struct Message {
        std::array<uint8_t, 10> raw;
        int length;
        double time;
        std::vector<uint8_t> bytes() const { return {raw.begin(), raw.begin() + length}; }
    };
    MessageLog() { messages.reserve(4096); }
    void receiveEventPacket(KTMidiEventPacket* packet) override
    {
        KTList* events = packet->getEvents();
        for (int i = 0; i < events->getCount() && messages.size() < messages.capacity(); ++i) {
            auto* event = static_cast<KTMidiEvent*>(events->getObjectAtIndex(i));
            Message message{{}, std::min(event->getLength(), 10), packet->getTimestamp()};
            std::copy(event->getBytes(), event->getBytes() + message.length, message.raw.begin());
            messages.push_back(message);
        }
    }
    int count(uint8_t status) const
    {
        int n = 0;
        for (const Message& m : messages)
            n += m.raw[0] == status;
        return n;
    }
    std::vector<Message> messages;
};

// The value body answers, computed as the audio thread computes it.
template <class Body>
double runAsAudioThreadValue(Body&& body)
{
    double value = 0;
    runAsAudioThread([&] { value = body(); });
    return value;
}

template <class T>
KTRef<T> make()
{
    auto* object = static_cast<T*>((new T)->_initNewObject());
    return KTRef<T>::adopt(object);
}

class MidiSyncTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        manager = KTAudioTimeManager::getTimeManager();
        device = keep(KTNewObject<KTAudioNullDevice>());
        device->setSampleRate(44100);
        device->setBufferSize(512);
        KTAudioDevice::setDefaultDevice(device);
        environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
        environment->setTempo(120);
        manager->setCurrentTimeEnvironment(environment.get());
        log = make<MessageLog>();
    }
    void TearDown() override
    {
        manager->setCurrentTimeEnvironment(nullptr);
        manager->setPlayRange(nullptr, nullptr);
        log = KTRef<MessageLog>();
        AudioEngineTest::TearDown();
    }

    // Runs slices of 512 frames through a sender's per-slice hook from song
    // time 0 (host time 100), as the transport does while it plays.
    template <class Sender>
    void playSlices(Sender* sender, int slices, double startSongTime = 0)
    {
        const double duration = 512 / 44100.0;
        stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
        manager->setCurrentTimeStamp(stamp.get());
        manager->setCurrentBufferSongDuration(duration);
        runAsAudioThread([&] {
            for (int i = 0; i < slices; ++i) {
                double songTime = startSongTime + i * duration;
                stamp->setSongTime(songTime)->setBeat(songTime * 2)->setSystemTime(100 + i * duration);
                sender->audioTimeManagerWillStartProcessing(manager, 512);
            }
        });
        manager->setCurrentTimeStamp(nullptr);
    }

    KTAudioTimeManager* manager = nullptr;
    KTAudioNullDevice* device = nullptr;
    KTRef<KTAudioTimeEnvironment> environment;
    KTRef<KTAudioTimeStamp> stamp;
    KTRef<MessageLog> log;
};

TEST_F(MidiSyncTest, TheClockSenderSends24ClocksPerBeatAheadForEachSlice)
{
    KTRef<KTMidiClockSender> sender = make<KTMidiClockSender>();
    KTMidiConnection::connect(sender.get(), log.get());
    // Half a second at 120 beats per minute is one beat: 44 slices cover it.
    playSlices(sender.get(), 44);
    const double covered = 44 * 512 / 44100.0 * 2;
    EXPECT_EQ(log->count(0xF8), int(covered * 24) + 1);
    ASSERT_GE(log->messages.size(), 25u);
    // Clock k falls at host time 100 + k / 48 s.
    for (int k = 0; k < 25; ++k)
        EXPECT_NEAR(log->messages[size_t(k)].time, 100 + k / 48.0, 1e-9) << k;
    sender->disconnect();
}

// The transport's slice with the clock sender active: a slice whose
// environment has no tempo yet (reset between two updates, as the family's
// render loop does) or whose stamp has no host time sends no clock and raises
// nothing; once both are there, the clocks follow.
TEST_F(MidiSyncTest, ASliceWithoutTempoOrHostTimeSendsNoClockAndRaisesNothing)
{
    KTRef<KTMidiClockSender> sender = make<KTMidiClockSender>();
    KTMidiConnection::connect(sender.get(), log.get());
    manager->setCurrentBufferSongDuration(512 / 44100.0);
    manager->_preparePlay(0);
    manager->_concludePlay();
    ASSERT_TRUE(manager->isPlaying());
    log->messages.clear();
    stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    manager->setCurrentTimeStamp(stamp.get());
    struct Case {
        const char* what;
        bool tempo;
        bool hostTime;
        bool clocks;
    };
    for (Case c : {Case{"no tempo", false, true, false}, Case{"no host time", true, false, false},
             Case{"tempo and host time", true, true, true}}) {
        SCOPED_TRACE(c.what);
        log->messages.clear();
        environment->reset();
        if (c.tempo)
            environment->setTempo(120);
        stamp->reset();
        stamp->setSongTime(0)->setBeat(0);
        if (c.hostTime)
            stamp->setSystemTime(100);
        KTException* raised = nullptr;
        runAsAudioThread([&] {
            raised = KTCatchException([&] {
                manager->willStartProcessing(512);
                manager->didStopProcessing();
            });
        });
        EXPECT_EQ(raised, nullptr) << (raised ? textOf(raised->getReason()) : "");
        EXPECT_EQ(log->count(0xF8) > 0, c.clocks);
    }
    manager->setCurrentTimeStamp(nullptr);
    manager->_stop();
    sender->disconnect();
}

TEST_F(MidiSyncTest, SongPositionPointersGoToTheNearestSixteenth)
{
    KTRef<KTMidiClockSender> sender = make<KTMidiClockSender>();
    KTMidiConnection::connect(sender.get(), log.get());
    EXPECT_EQ(sender->sendSongPositionPointer(1.13, 5), 1.25);
    EXPECT_EQ(log->messages.back().bytes(), (std::vector<uint8_t>{0xF2, 0x05, 0x00}));
    EXPECT_EQ(sender->sendSongPositionPointer(-3, 5), 0);
    EXPECT_EQ(log->messages.back().bytes(), (std::vector<uint8_t>{0xF2, 0x00, 0x00}));

    // Playing from beat 2.3 continues from the sixteenth at 2.25, where the
    // next clock falls; stopping sends stop.
    manager->_setPlayRange(KTAudioTimeStamp::createWithBeat(2.3), nullptr);
    log->messages.clear();
    sender->audioTimeManagerWillStartPlaying(manager);
    ASSERT_EQ(log->messages.size(), 2u);
    EXPECT_EQ(log->messages[0].bytes(), (std::vector<uint8_t>{0xF2, 9, 0}));
    EXPECT_EQ(log->messages[1].bytes(), (std::vector<uint8_t>{0xFB}));
    EXPECT_EQ(sender->getNextClockBeat(), 2.25);
    sender->audioTimeManagerDidStopPlaying(manager);
    EXPECT_EQ(log->messages.back().bytes(), (std::vector<uint8_t>{0xFC}));
    EXPECT_FALSE(sender->isRunning());

    log->messages.clear();
    sender->runningBeatJumpedTo(8);
    ASSERT_EQ(log->messages.size(), 3u);
    EXPECT_EQ(log->messages[0].raw[0], 0xFC);
    EXPECT_EQ(log->messages[1].bytes(), (std::vector<uint8_t>{0xF2, 32, 0}));
    EXPECT_EQ(log->messages[2].raw[0], 0xFB);
    sender->disconnect();
}

// Feeds the receiver single messages at host times.
void feed(KTMidiComponent* receiver, std::vector<uint8_t> bytes, double time)
{
    KTRef<KTMidiEventPacket> packet = KTRef<KTMidiEventPacket>::adopt(KTNewObject<KTMidiEventPacket>());
    KTMidiByteParser parser;
    packet->initWithBytes(bytes.data(), int(bytes.size()), time, &parser);
    receiver->receiveEventPacket(packet.get());
}

TEST_F(MidiSyncTest, TheClockReceiverFollowsContinueClocksAndStop)
{
    KTRef<KTMidiClockReceiver> receiver = make<KTMidiClockReceiver>();
    EXPECT_NEAR(runAsAudioThreadValue([&] { return receiver->getBeatForSystemTime(0.025 * 24); }), 23 / 24.0, 1e-9)
        << "before any clock (index -1): 0.025 s per clock";

    // Song position beat 8, continue, then clocks at 120 beats per minute.
    feed(receiver.get(), {0xF2, 32, 0}, 10);
    feed(receiver.get(), {0xFB}, 10);
    const double interval = 0.5 / 24;
    feed(receiver.get(), {0xF8}, 10);
    // A second clock 1 ms after the first counts as one, a 24th beat later.
    feed(receiver.get(), {0xF8}, 10.001);
    EXPECT_NEAR(receiver->getSongPositionBeat(), 8 + 1 / 24.0, 1e-12);
    EXPECT_EQ(receiver->getClockIndex(), 0);
    for (int k = 1; k < 8; ++k)
        feed(receiver.get(), {0xF8}, 10.001 + k * interval);
    EXPECT_EQ(receiver->getReferenceTime(), 10.001 + 7 * interval) << "fewer than nine clocks: the latest stamp";
    for (int k = 8; k < 48; ++k)
        feed(receiver.get(), {0xF8}, 10.001 + k * interval);
    EXPECT_NEAR(receiver->getClockInterval(), interval, 1e-9);
    const double later = 10.001 + 48 * interval;
    EXPECT_NEAR(runAsAudioThreadValue([&] { return receiver->getBeatForSystemTime(later); }), 8 + 1 / 24.0 + 2, 1e-6);

    feed(receiver.get(), {0xFC}, 11);
    EXPECT_NEAR(receiver->getSongPositionBeat(), 8 + 1 / 24.0 + 2, 1e-12);
    EXPECT_EQ(receiver->getClockIndex(), -1);
    // The requests ran in order on the main thread: relocate, play, stop.
    manager->_dequeueRequests();
    EXPECT_FALSE(manager->isPlaying());
    ASSERT_NE(manager->getPlayRangeStartTime(), nullptr);
    EXPECT_EQ(manager->getPlayRangeStartTime()->getBeat(), 8);
}

TEST_F(MidiSyncTest, TheTimeCodeSenderSendsQuarterFramesInOrder)
{
    KTRef<KTMTCSender> sender = make<KTMTCSender>();
    sender->setSmpteType(KTSMPTETimeType25);
    EXPECT_NEAR(sender->getQuarterFrameInterval(), 0.01, 1e-12);
    sender->setSmpteType(4);
    EXPECT_NEAR(sender->getQuarterFrameInterval(), 0.01, 1e-12) << "type 4 is ignored";
    KTMidiConnection::connect(sender.get(), log.get());
    // One second of slices: 100 quarter frames, pieces 0 to 7 in order.
    playSlices(sender.get(), 86);
    const double covered = 86 * 512 / 44100.0;
    EXPECT_EQ(log->count(0xF1), int(covered * 100) + 1);
    for (size_t i = 0; i < log->messages.size(); ++i) {
        EXPECT_EQ(log->messages[i].raw[1] >> 4, int(i % 8)) << i;
        EXPECT_NEAR(log->messages[i].time, 100 + i * 0.01, 1e-9);
        if (i % 8 == 7) {
            EXPECT_EQ((log->messages[i].raw[1] >> 1) & 3, 1) << "rate code of 25 frames per second";
        }
    }
    // A slice far from the next quarter frame starts again at piece 0 of its frame.
    log->messages.clear();
    playSlices(sender.get(), 1, 30.013);
    ASSERT_FALSE(log->messages.empty());
    EXPECT_EQ(log->messages[0].raw[1] >> 4, 0);
    sender->disconnect();
}

TEST_F(MidiSyncTest, AJumpSendsItsFullFrameFromTheAudioThreadWithoutAllocating)
{
    KTRef<KTMTCSender> sender = make<KTMTCSender>();
    sender->setSmpteType(KTSMPTETimeType25);
    sender->setShouldSendFullFrameOnJumpWhenRunning(true);
    KTMidiConnection::connect(sender.get(), log.get());
    // Two jumps in a row, under the real-time check: each starts with the
    // full frame of the slice's position, stamped with the slice's host time.
    for (double start : {30.0, 61.24}) {
        log->messages.clear();
        playSlices(sender.get(), 1, start);
        ASSERT_FALSE(log->messages.empty());
        const int seconds = int(start) % 60, frames = int(std::lround((start - std::floor(start)) * 25)) % 25;
        EXPECT_EQ(log->messages[0].bytes(), (std::vector<uint8_t>{0xF0, 0x7F, 0x00, 0x01, 0x01, 1 << 5, uint8_t(int(start) / 60),
                                                uint8_t(seconds), uint8_t(frames), 0xF7}))
            << start;
        EXPECT_EQ(log->messages[0].time, 100);
        EXPECT_EQ(log->messages[1].raw[0], 0xF1);
    }
    sender->disconnect();
}

TEST_F(MidiSyncTest, TheTimeCodeReceiverRelocatesThenPlaysAndStopsOnAGap)
{
    KTRef<KTMTCReceiver> receiver = make<KTMTCReceiver>();
    // Two frames of 25 frames per second at 01:00:10:00 and 01:00:10:02,
    // quarter frames 0.01 s apart, hours set (ignored).
    auto sendFrame = [&](int frame, double start) {
        const int nibbles[8] = {frame & 15, frame >> 4, 10 & 15, 10 >> 4, 0, 0, 1, (1 << 1) | 0};
        for (int piece = 0; piece < 8; ++piece)
            feed(receiver.get(), {0xF1, uint8_t((piece << 4) | nibbles[piece])}, start + piece * 0.01);
    };
    sendFrame(0, 50);
    EXPECT_NEAR(receiver->getLastSongTime(), 10.0, 1e-9) << "hours ignored";
    EXPECT_FALSE(receiver->isPlayRequested());
    sendFrame(2, 50.08);
    EXPECT_TRUE(receiver->isPlayRequested());
    manager->_dequeueRequests();
    ASSERT_NE(manager->getPlayRangeStartTime(), nullptr);
    EXPECT_NEAR(manager->getPlayRangeStartTime()->getSongTime(), 10.0, 1e-9);
    receiver->didStartPlaying();
    EXPECT_NEAR(runAsAudioThreadValue([&] { return receiver->getSongTimeForSystemTime(50.5); }), 10.08 + (50.5 - 50.08), 0.05);

    // A quarter frame 0.3 s later asks for one stop.
    feed(receiver.get(), {0xF1, 0x00}, 50.45);
    EXPECT_TRUE(receiver->isStopRequested());
    receiver->didStopPlaying();
    EXPECT_FALSE(receiver->isSyncing());
}

} // namespace
