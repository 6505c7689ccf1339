// Live MIDI sending of a melody: which packets leave in which buffer and with
// which host time, the note-offs on jumps and stops, the choice of destination
// and the hand-over of a new packet list from the melody.
#include "KTAudio/KTAudioEngineTestSupport.h"
#include "KTAudio/KTMidiTestSupport.h"

#include "Common/Model/Arrangement/QVMelodyMidiSender.h"
#include "Common/Model/Melody/QVMelody.h"
#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "Platform/System/PlatformClock.h"

#include <array>
#include <string>
#include <vector>

namespace {

// Keeps each received packet's messages with its time stamp; room enough that
// receiving on the audio thread allocates nothing.
class PacketLog : public KTMidiComponent {
public:
    // The three bytes start as zero, so a shorter event is padded at its end. The packet number
    // tells which messages arrived together.
    struct Message {
        std::array<uint8_t, 3> bytes;
        double time;
        int packet;
    };
    PacketLog() { messages.reserve(8192); }
    void receiveEventPacket(KTMidiEventPacket* packet) override
    {
        KTList* events = packet->getEvents();
        // The loop stops at the reserved capacity, because a push_back beyond it would allocate on
        // the audio thread. Messages past that point are dropped, while the packet count still
        // rises.
        for (int i = 0; i < events->getCount() && messages.size() < messages.capacity(); ++i) {
            auto* event = static_cast<KTMidiEvent*>(events->getObjectAtIndex(i));
            Message m{{0, 0, 0}, packet->getTimestamp(), packets};
            for (int b = 0; b < event->getLength() && b < 3; ++b)
                m.bytes[size_t(b)] = event->getBytes()[b];
            messages.push_back(m);
        }
        ++packets;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Message& m : messages) {
            // Three pairs of hex digits and two spaces take 8 characters, 9 with the terminator,
            // so the buffer has room to spare.
            char hex[12];
            std::snprintf(hex, sizeof hex, "%02X %02X %02X", m.bytes[0], m.bytes[1], m.bytes[2]);
            out.push_back(hex);
        }
        return out;
    }
    // The whole status byte is compared, channel included: count(0x90) does not count a note-on
    // with status 0x91.
    int count(uint8_t status) const
    {
        int n = 0;
        for (const Message& m : messages)
            n += m.bytes[0] == status;
        return n;
    }
    void clear()
    {
        // Clearing a vector keeps its capacity, so the buffers that follow still receive without
        // allocating.
        messages.clear();
        packets = 0;
    }
    std::vector<Message> messages;
    int packets = 0;
};

// A melody whose track's sender is the test's.
class SendingMelody : public QVMelody {
public:
    QVMelodyMidiSender* getMidiSender() override { return sender; }
    // A plain pointer without ownership. The fixture holds the reference and sets this to null
    // before it lets the sender go.
    QVMelodyMidiSender* sender = nullptr;
};

// Creates an object and takes over its first reference without adding another, so the object goes
// away with the last KTRef. The cast restores the type that _initNewObject does not return.
template <class T>
KTRef<T> make()
{
    return KTRef<T>::adopt(static_cast<T*>((new T)->_initNewObject()));
}

// The last argument is the packet's place in quarter notes. The sender turns it into a host time
// only when the packet leaves.
KTMidiEventPacket* packet(uint8_t status, uint8_t data1, uint8_t data2, double beat)
{
    return KTMidiEventPacket::createWithEvent(KTMidiEvent::createEventWith3Bytes(status, data1, data2), beat);
}

constexpr int kFrames = 512;
constexpr double kRate = 44100;
constexpr double kSlice = kFrames / kRate;

// Drives a sender by hand in place of the audio engine. The time manager supplies tempo, beat and
// host time, the melody supplies the packets, and a log connected directly to the sender collects
// what leaves, so no MIDI port is involved.
class MelodyMidiSenderTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        manager = KTAudioTimeManager::getTimeManager();
        device = keep(KTNewObject<KTAudioNullDevice>());
        device->setSampleRate(kRate);
        device->setBufferSize(kFrames);
        KTAudioDevice::setDefaultDevice(device);
        environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
        environment->setTempo(120);
        manager->setCurrentTimeEnvironment(environment.get());
        melody = make<SendingMelody>();
        melody->initEmptyWithName(KTSTR("Melody"));
        sender = make<QVMelodyMidiSender>();
        // The link goes both ways: the melody needs the sender to announce a new packet list, and
        // the sender needs the melody to find its packets.
        melody->sender = sender.get();
        sender->setMelody(melody.get());
        log = make<PacketLog>();
        KTMidiConnection::connect(sender.get(), log.get());
    }
    void TearDown() override
    {
        // The sender is cut off from the log first, and the melody's plain pointer is cleared
        // before the sender is released. The manager comes from a static getter and is shared, so
        // this test's environment and stamp must not stay set in it.
        sender->disconnect();
        melody->sender = nullptr;
        melody = KTRef<SendingMelody>();
        sender = KTRef<QVMelodyMidiSender>();
        manager->setCurrentTimeEnvironment(nullptr);
        manager->setCurrentTimeStamp(nullptr);
        AudioEngineTest::TearDown();
    }

    void setPackets(std::vector<KTMidiEventPacket*> packets)
    {
        // The argument list ends with a null, so null alone creates an empty list.
        KTList* list = KTList::createWithObjects(nullptr);
        for (KTMidiEventPacket* p : packets)
            list->addObject(p);
        // The list goes in through the melody and not straight to the sender, so each test also
        // passes through the melody's notice to its sender.
        melody->_setPlayedMidiEventPackets(list);
    }

    // Buffers from beat firstBeat at 120 quarter notes per minute, host time
    // 100 at beat 0; each buffer as the audio thread runs it.
    void playBuffers(int count, double firstBeat = 0, bool realTime = true)
    {
        // A fresh stamp for each run means that no field set by an earlier run carries over.
        stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
        manager->setCurrentTimeStamp(stamp.get());
        manager->setCurrentBufferSongDuration(kSlice);
        auto buffers = [&] {
            for (int i = 0; i < count; ++i) {
                // 120 quarter notes per minute are two per second, hence the factor 2 here and the
                // division by 2 for the host time: beat 1 sounds at 100.5.
                double beat = firstBeat + i * kSlice * 2;
                stamp->setBeat(beat)->setSystemTime(100 + beat / 2);
                sender->audioTimeManagerWillStartProcessing(manager, kFrames);
            }
        };
        // The real-time check is left out on request, for receivers that take a lock. The buffers
        // then run directly on the test's own thread.
        if (realTime)
            runAsAudioThread(buffers);
        else
            buffers();
    }

    KTAudioTimeManager* manager = nullptr;
    KTAudioNullDevice* device = nullptr;
    KTRef<KTAudioTimeEnvironment> environment;
    KTRef<KTAudioTimeStamp> stamp;
    KTRef<SendingMelody> melody;
    KTRef<QVMelodyMidiSender> sender;
    KTRef<PacketLog> log;
};

TEST_F(MelodyMidiSenderTest, PacketsLeaveInTheirBufferStampedWithTheHostTimeTheySoundAt)
{
    setPackets({packet(0x90, 60, 100, 0.5), packet(0x80, 60, 64, 1.0), packet(0x91, 62, 90, 1.5), packet(0x81, 62, 64, 2.25)});
    // One buffer covers 0.0232 beats: 43 buffers reach beat 0.975.
    playBuffers(43);
    // The 43rd buffer starts at beat 0.975 and ends at 0.998, so the note-off at 1.0 is not yet
    // due and the note counts as sounding.
    ASSERT_EQ(log->texts(), (std::vector<std::string>{"90 3C 64"}));
    EXPECT_EQ(sender->getSoundingNoteCount(60, 0), 1);
    // The second run begins at the very beat where the first one ended, so the sender sees no
    // jump. Its 60 buffers carry on to beat 2.39, past the last packet at 2.25.
    playBuffers(60, 43 * kSlice * 2);
    ASSERT_EQ(log->texts(), (std::vector<std::string>{"90 3C 64", "80 3C 40", "91 3E 5A", "81 3E 40"}));
    const double beats[] = {0.5, 1.0, 1.5, 2.25};
    // The stamp follows the packet's own beat and not the start of its buffer: beat 0.5 gives
    // 100.25 and beat 2.25 gives 101.125.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(log->messages[i].time, 100 + beats[i] / 2, 1e-9) << i;
    EXPECT_EQ(sender->getSoundingNoteCount(60, 0), 0);
    EXPECT_EQ(sender->getSoundingNoteCount(62, 1), 0);
    // This is not a sum of the counts: it stays true after ordinary note-offs have brought both
    // counts to zero. Switching all notes off, stopping or starting to play resets it, as the
    // tests below show.
    EXPECT_TRUE(sender->areNotesSounding());
    EXPECT_EQ(sender->getNextPacket(), nullptr);
    // The list keeps its places in quarter notes for the next pass.
    EXPECT_EQ(static_cast<double*>(melody->getPlayedMidiEventBeats()->getBytes())[3], 2.25);
}

TEST_F(MelodyMidiSenderTest, AJumpSwitchesOffTheSoundingNotesAndResumesAtTheNewBeat)
{
    setPackets({packet(0x90, 60, 100, 0.0), packet(0x92, 64, 100, 0.01), packet(0x80, 60, 64, 1.0), packet(0x82, 64, 64, 1.0),
        packet(0x90, 67, 100, 3.0), packet(0x80, 67, 64, 3.5)});
    // Two buffers cover beats 0 to 0.046, enough for both note-ons but far from their note-offs at
    // 1.0.
    playBuffers(2);
    ASSERT_EQ(log->count(0x90) + log->count(0x92), 2);
    log->clear();
    // A jump of more than a tenth of a quarter note.
    playBuffers(1, 2.99);
    // The note-offs must come before whatever the new position brings. The buffer from 2.99 ends
    // at 3.013 and so contains the note-on at 3.0, while the packets skipped between the two
    // positions are not sent.
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"80 3C 40", "82 40 40", "90 43 64"}));
    EXPECT_EQ(log->messages[0].time, 0) << "note-offs go out now";
    EXPECT_EQ(log->messages[0].packet, log->messages[1].packet) << "in one packet";
    EXPECT_NEAR(log->messages[2].time, 100 + 3.0 / 2, 1e-9);
    EXPECT_EQ(sender->getSoundingNoteCount(60, 0), 0);
    EXPECT_EQ(sender->getSoundingNoteCount(67, 0), 1);

    // A small step is no jump.
    log->clear();
    // The sender expects to go on at 2.99 + 0.023 = 3.013. The beat 3.05 is only 0.037 away, below
    // the limit of a tenth, so note 67 is not switched off, and its own note-off at 3.5 is not due
    // yet.
    playBuffers(1, 3.05);
    EXPECT_TRUE(log->messages.empty());
}

TEST_F(MelodyMidiSenderTest, ANoteSwitchedOnTooOftenStaysCountedAt127AndIsSwitchedOffThatOften)
{
    std::vector<KTMidiEventPacket*> packets;
    // The last note-on lies at 129 * 0.0001 = 0.0129, so all 130 fall into the first buffer of
    // 0.0232 quarter notes.
    for (int i = 0; i < 130; ++i)
        packets.push_back(packet(0x93, 50, 80, 0.0001 * i));
    setPackets(packets);
    playBuffers(1);
    // The count stops at 127 instead of growing on to 130, and that capped count sets the number
    // of note-offs sent below.
    EXPECT_EQ(sender->getSoundingNoteCount(50, 3), 127);
    log->clear();
    runAsAudioThread([&] { sender->sendNotesOff(); });
    EXPECT_EQ(log->count(0x83), 127);
    // However many note-offs there are, they go out together and do not become a packet each.
    EXPECT_LE(log->packets, 1);
    EXPECT_EQ(sender->getSoundingNoteCount(50, 3), 0);
    EXPECT_FALSE(sender->areNotesSounding());
}

// One set of melody settings with what a stop must send for it. The field resets lists the
// messages that are not note-offs, as hex text in order, and allNotesOffChannels lists the
// channels whose notes are switched off, also in order.
struct StopCase {
    const char* name;
    int channel;
    bool pitchBend;
    bool envelope;
    int bendMode;
    std::vector<std::string> resets;
    std::vector<int> allNotesOffChannels;
};

class MelodyMidiSenderStopTest : public MelodyMidiSenderTest, public testing::WithParamInterface<StopCase> {};

TEST_P(MelodyMidiSenderStopTest, StoppingSendsAllNotesOffAndTheResetsOfTheMelodysSettings)
{
    const StopCase& c = GetParam();
    melody->setMidiSendChannel(c.channel);
    melody->setShouldUsePitchBend(c.pitchBend);
    melody->setShouldUseEnvelope(c.envelope);
    melody->setPitchBendMode(c.bendMode);
    melody->setEnvelopeCtrlNum(7);
    setPackets({packet(uint8_t(0x90 | c.channel), 60, 100, 0.0)});
    // A note has to sound first, because a stop sends messages only while notes are sounding.
    playBuffers(1);
    log->clear();
    sender->audioTimeManagerDidStopPlaying(manager);
    std::vector<int> channels;
    std::vector<std::string> rest;
    // Splits the log into note-offs and everything else. A full round of note-offs holds 128
    // messages but key 0 just once, so counting key 0 alone lists each channel a single time.
    for (const auto& m : log->messages) {
        if ((m.bytes[0] & 0xF0) == 0x80) {
            if (m.bytes[1] == 0)
                channels.push_back(m.bytes[0] & 15);
        } else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "%02X %02X %02X", m.bytes[0], m.bytes[1], m.bytes[2]);
            rest.push_back(hex);
        }
    }
    EXPECT_EQ(channels, c.allNotesOffChannels);
    EXPECT_EQ(log->count(uint8_t(0x80 | c.channel)), 128);
    EXPECT_EQ(rest, c.resets);
    EXPECT_FALSE(sender->areNotesSounding());
    EXPECT_EQ(sender->getSoundingNoteCount(60, c.channel), 0);

    // Nothing sounds any more: a second stop sends nothing.
    log->clear();
    sender->audioTimeManagerDidStopPlaying(manager);
    EXPECT_TRUE(log->messages.empty());
}

// A pitch bend of 00 40 is the centre: 0 + 64 * 128 = 8192. The controller message sets controller
// 7 to its maximum 7F, and only when the envelope is in use. Bend mode 2 repeats everything on the
// next channel, which wraps within the 16 channels: 15 is followed by 0.
INSTANTIATE_TEST_SUITE_P(Settings, MelodyMidiSenderStopTest,
    testing::Values(StopCase{"plain", 2, false, false, 0, {}, {2}},
        StopCase{"bendAndEnvelope", 2, true, true, 0, {"E2 00 40", "B2 07 7F"}, {2}},
        StopCase{"alternating", 4, true, true, 2, {"E4 00 40", "B4 07 7F", "E5 00 40", "B5 07 7F"}, {4, 5}},
        StopCase{"alternatingWraps", 15, true, false, 2, {"EF 00 40", "E0 00 40"}, {15, 0}}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(MelodyMidiSenderTest, WithoutAValidBeatEveryBufferSendsAllNotesOffAndNothingElse)
{
    setPackets({packet(0x90, 60, 100, 0.0)});
    playBuffers(1);
    // The note-on must have left, otherwise nothing would be sounding and the checks for note-offs
    // below could not hold.
    ASSERT_EQ(log->count(0x90), 1);
    log->clear();
    stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
    // Song time and host time are set but no beat, so the sender cannot tell where it is in the
    // packet list.
    stamp->setSongTime(1)->setSystemTime(101);
    manager->setCurrentTimeStamp(stamp.get());
    // Two buffers run in a row: the first switches everything off, the second finds nothing
    // sounding. A total of 128 and not 256 proves it.
    runAsAudioThread([&] {
        sender->audioTimeManagerWillStartProcessing(manager, kFrames);
        sender->audioTimeManagerWillStartProcessing(manager, kFrames);
    });
    EXPECT_EQ(log->count(0x80), 128) << "once: nothing sounds after the first";
    EXPECT_EQ(log->count(0x90), 0);
}

// The environment the family's render loop resets before it sets the next
// tempo, or a stamp without host time: the buffer is one without tempo
// information, never an assertion on the audio thread.
TEST_F(MelodyMidiSenderTest, ABufferWithoutTempoOrHostTimeSendsAllNotesOffAndRaisesNothing)
{
    for (bool withoutTempo : {true, false}) {
        SCOPED_TRACE(withoutTempo ? "no tempo" : "no host time");
        // The round without tempo resets the environment, so each round sets the tempo again
        // before it plays.
        environment->setTempo(120);
        setPackets({packet(0x90, 60, 100, 0.0)});
        playBuffers(1);
        ASSERT_EQ(log->count(0x90), 1);
        log->clear();
        stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
        // The beat is valid in both rounds. Exactly one thing is missing each time: the tempo, or
        // the host time that only the first round sets.
        stamp->setSongTime(1)->setBeat(2);
        if (withoutTempo) {
            environment->reset();
            stamp->setSystemTime(101);
        }
        manager->setCurrentTimeStamp(stamp.get());
        KTException* raised = nullptr;
        // The exception is caught inside the function that runs as the audio thread, and only its
        // pointer is carried out to be checked.
        runAsAudioThread([&] { raised = KTCatchException([&] { sender->audioTimeManagerWillStartProcessing(manager, kFrames); }); });
        EXPECT_EQ(raised, nullptr) << (raised ? raised->getReason()->getCString() : "");
        EXPECT_EQ(log->count(0x80), 128);
        EXPECT_EQ(log->count(0x90), 0);
        log->clear();
    }
}

TEST_F(MelodyMidiSenderTest, AnInactiveSenderOrAStartOfPlaySendsNothing)
{
    setPackets({packet(0x90, 60, 100, 0.0), packet(0x80, 60, 64, 0.5)});
    // An inactive sender drops what falls due while it is off. Once active again it is played from
    // beat 0, and the first note-on then leaves as usual.
    sender->setActive(false);
    playBuffers(3);
    EXPECT_TRUE(log->messages.empty());
    sender->setActive(true);
    playBuffers(1);
    ASSERT_EQ(log->count(0x90), 1);
    // Starting to play forgets the position and the sounding notes without
    // sending anything.
    log->clear();
    sender->audioTimeManagerWillStartPlaying(manager);
    EXPECT_FALSE(sender->isPositionValid());
    EXPECT_EQ(sender->getLastBeat(), -1000);
    EXPECT_FALSE(sender->areNotesSounding());
    EXPECT_TRUE(log->messages.empty());
}

TEST_F(MelodyMidiSenderTest, ANewPacketListOrAPlayRangeChangeMakesTheSenderSearchAgain)
{
    setPackets({packet(0x90, 60, 100, 0.0), packet(0x80, 60, 64, 0.02)});
    playBuffers(1);
    EXPECT_TRUE(sender->isPositionValid());
    setPackets({packet(0x90, 72, 100, 0.1)});
    EXPECT_FALSE(sender->isPositionValid()) << "the melody told its sender";
    // The beats are rebuilt with the list, one entry per packet. If the old two stayed, beats and
    // packets would no longer match.
    EXPECT_EQ(melody->getPlayedMidiEventBeats()->getCount(), 1);
    // The new packet sits at the very start of this buffer, so the search has to include a packet
    // whose beat equals the buffer's first beat.
    playBuffers(1, 0.1);
    EXPECT_EQ(log->texts().back(), "90 48 64");

    // One more buffer makes the position valid again, so that the check after the notification
    // proves something.
    playBuffers(1, 0.12);
    EXPECT_TRUE(sender->isPositionValid());
    // KTPostNow delivers the notification before the call returns, so the effect can be checked on
    // the next line.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTAudioTimePlayRangeChangedNotification"), manager, nullptr, KTPostNow);
    EXPECT_FALSE(sender->isPositionValid());

    melody->_setPlayedMidiEventPackets(nullptr);
    EXPECT_EQ(melody->getPlayedMidiEventBeats(), nullptr);
    log->clear();
    playBuffers(1, 0.2);
    EXPECT_TRUE(log->messages.empty()) << "no list: nothing to do";
}

TEST_F(MelodyMidiSenderTest, NoteOffsDoNotChangeAPacketAQueueStillHolds)
{
    KTRef<KTMidiQueue> queue = make<KTMidiQueue>();
    // The queue joins the log as a second receiver. Unlike the log, which copies bytes, it holds
    // on to the packets themselves.
    KTMidiConnection::connect(sender.get(), queue.get());
    setPackets({packet(0x90, 60, 100, 0.0), packet(0x90, 61, 100, 2.0)});
    // A queue takes a lock: these buffers run outside the real-time check.
    playBuffers(1, 0, false);
    playBuffers(1, 2.0, false); // jump: note-off for 60
    playBuffers(1, 5.0, false); // jump: note-off for 61
    std::vector<std::string> held;
    // The queue is emptied only after all three buffers, so the packets of both jumps were held at
    // once. Had the sender refilled one packet for its note-offs, the first, 80 3C 40, would by
    // now read 80 3D 40.
    while (KTMidiEventPacket* p = queue->getNextEventPacket())
        for (const std::string& text : describeEvents(p->getEvents()))
            held.push_back(text);
    EXPECT_EQ(held, (std::vector<std::string>{"90 3C 64", "80 3C 40", "90 3D 64", "80 3D 40"}));
}

class MelodyMidiDestinationTest : public InMemoryMidiTest {};

TEST_F(MelodyMidiDestinationTest, TheMelodysPortComesFirstElseTheFirstDefaultDestinationWhichItKeeps)
{
    KTRef<QVMelody> melody = make<QVMelody>();
    melody->initEmptyWithName(KTSTR("Melody"));
    EXPECT_EQ(QVMelodyMidiSender::getDestinationForMelody(melody.get()), nullptr) << "no destination at all";

    std::string first = Platform::InMemoryMidi::addDestination("Synth A");
    std::string second = Platform::InMemoryMidi::addDestination("Synth B");
    KTMidiPort* portA = KTMidiPort::getDestinationWithDescription(KTSTR("Synth A"));
    KTMidiPort* portB = KTMidiPort::getDestinationWithDescription(KTSTR("Synth B"));
    ASSERT_TRUE(portA && portB);

    melody->setMidiSendPortIdentifier(portB->getIdentifier());
    EXPECT_EQ(QVMelodyMidiSender::getDestinationForMelody(melody.get()), portB);

    // No port has this identifier, so the choice falls to the first default destination. Its
    // identifier is written back into the melody, which therefore names Synth A from now on.
    melody->setMidiSendPortIdentifier(KTSTR("Gone"));
    EXPECT_EQ(QVMelodyMidiSender::getDestinationForMelody(melody.get()), portA);
    EXPECT_TRUE(melody->getMidiSendPortIdentifier()->isEqualTo(portA->getIdentifier()));

    // The sender reaches the in-memory destination with the packet's host time.
    KTRef<QVMelodyMidiSender> sender = make<QVMelodyMidiSender>();
    ASSERT_TRUE(sender->connectToDestinationForMelody(melody.get()));
    EXPECT_EQ(sender->getMelody(), melody.get());
    KTRef<KTMidiEventPacket> sent = KTRef<KTMidiEventPacket>::retain(packet(0x90, 60, 100, 0));
    // The time lies one second in the past, so the packet is already due when it is sent. It must
    // still arrive with exactly this time, not with the time of sending.
    sent->setTimestamp(Platform::getSystemUptime() - 1);
    sender->receiveEventPacket(sent.get());
    ASSERT_TRUE(Platform::InMemoryMidi::waitForSentPackets(first, 1, 2.0));
    std::vector<Platform::InMemoryMidi::SentPacket> arrived = Platform::InMemoryMidi::takeSentPackets(first);
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].bytes, (std::vector<uint8_t>{0x90, 60, 100}));
    EXPECT_EQ(arrived[0].timestamp, sent->getTimestamp());
    // The second destination stays empty: the sender is connected to the melody's destination and
    // to no other.
    EXPECT_TRUE(Platform::InMemoryMidi::takeSentPackets(second).empty());
    sender->disconnect();
}

} // namespace
