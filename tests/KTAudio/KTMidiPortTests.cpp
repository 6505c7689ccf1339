/*
 * Feeds MIDI bytes through the stream parser, packets, queues, the queue reader and the ports, and
 * compares what comes out as hex text. The parser carries an unfinished message and the running
 * status from one packet to the next, a packet holds parsed events under one time stamp, and a
 * queue hands them on singly, as packets or as a swapped list. The port tests work on an in-memory
 * MIDI system shared through static calls, so endpoints have to be added before the ports are
 * listed, and bytes are injected under the name that adding a source returned.
 */
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Midi/KTMidiQueueReader.h"

#include "KTAudioTestSupport.h"
#include "KTMidiTestSupport.h"

#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTData.h"
#include "Platform/System/PlatformClock.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

// The reference that KTNewObject gives is adopted, not retained again, so the queue goes away with
// the returned KTRef.
KTRef<KTMidiQueue> makeQueue()
{
    return KTRef<KTMidiQueue>::adopt(KTNewObject<KTMidiQueue>());
}

// Takes events until the queue answers null, so the queue is empty afterwards. Some tests call it
// just for that and ignore the texts.
std::vector<std::string> drain(KTMidiQueue* queue)
{
    std::vector<std::string> texts;
    while (KTMidiEvent* event = queue->getNextEvent())
        texts.push_back(describeEvent(event));
    return texts;
}

} // namespace

//==============================================================================
// The stream parser: what a port keeps from one packet to the next

TEST(KTMidiByteParser, MessagesContinueAcrossPackets)
{
    ScopedPool pool;
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> packets;
        std::vector<std::string> events;
    };
    // A data byte without a status takes the last channel status: after 92 3C 64, the packet 3E 50
    // reads as 92 3E 50. Real-time bytes (F8, FE) come out at once, even ahead of the exclusive
    // message they interrupt, and leave the running status alone. F6 clears it, so the 3E 00 after
    // it yields nothing.
    const Case cases[] = {
        {"running status in the next packet", {{0x92, 0x3C, 0x64}, {0x3E, 0x50}}, {"92 3C 64", "92 3E 50"}},
        {"a message cut between packets", {{0x90, 0x3C}, {0x64}}, {"90 3C 64"}},
        {"exclusive over three packets", {{0xF0, 0x43}, {0x10, 0x4C}, {0x00, 0xF7}}, {"F0 43 10 4C 00 F7"}},
        {"real time inside an exclusive", {{0xF0, 0x43, 0xF8}, {0x10, 0xF7}}, {"F8", "F0 43 10 F7"}},
        {"real time keeps the running status", {{0x90, 0x3C, 0x64}, {0xFE}, {0x3E, 0x00}}, {"90 3C 64", "FE", "90 3E 00"}},
        {"system common cancels it across packets", {{0x90, 0x3C, 0x64}, {0xF6}, {0x3E, 0x00}}, {"90 3C 64", "F6"}},
        {"an exclusive cut by a status byte is dropped", {{0xF0, 0x43}, {0x80, 0x3C, 0x40}}, {"80 3C 40"}},
        {"data without any status", {{0x3C}, {0x64, 0x40}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One parser per case, shared by that case's packets. If it lived on across cases, the
        // status 80 left by the last but one would turn the final case's stray 3C 64 into a
        // note-off.
        KTMidiByteParser parser;
        std::vector<std::string> events;
        for (const auto& bytes : c.packets) {
            KTRef<KTMidiEventPacket> packet = KTRef<KTMidiEventPacket>::adopt(KTNewObject<KTMidiEventPacket>());
            // The packet parses its bytes with the caller's parser, which is how a half message
            // such as 90 3C waits there for the 64 of the next packet.
            packet->initWithBytes(bytes.data(), int(bytes.size()), 1.0, &parser);
            for (const auto& text : describeEvents(packet->getEvents()))
                events.push_back(text);
        }
        EXPECT_EQ(events, c.events);
    }
}

TEST(KTMidiByteParser, AnExclusiveMessageWithoutEndIsDroppedAtItsLimit)
{
    ScopedPool pool;
    KTMidiByteParser parser;
    KTList* events = KTList::createWithObjects(nullptr);
    // The filler 0x11 is below 0x80 and so counts as data: nothing in this buffer ends the
    // exclusive message, and its length alone has to stop it.
    std::vector<uint8_t> endless(KTMidiByteParser::kMaximumSystemExclusiveLength + 10, 0x11);
    endless[0] = 0xF0;
    parser.parseBytes(endless.data(), int(endless.size()), events);
    // 22 and F7 are still the tail of the overlong message. The parser has to remember that it is
    // discarding, or they would come out as an event or upset the note-on behind them.
    const uint8_t end[] = {0x22, 0xF7, 0x90, 0x3C, 0x64};
    parser.parseBytes(end, int(sizeof end), events);
    // The overlong message is gone whole; what follows it is read as usual.
    EXPECT_EQ(describeEvents(events), std::vector<std::string>{"90 3C 64"});
}

TEST(KTMidiEventPacket, AllNotesOffPacketOfAChannel)
{
    ScopedPool pool;
    KTMidiEventPacket* packet = KTMidiEventPacket::getAllNotesOffPacketForChannel(3);
    // Asking twice gives the same object. The packet is shared between callers, so none of them
    // may change it.
    EXPECT_EQ(packet, KTMidiEventPacket::getAllNotesOffPacketForChannel(3));
    EXPECT_EQ(packet->getTimestamp(), 0.0);
    std::vector<std::string> texts = describeEvents(packet->getEvents());
    ASSERT_EQ(texts.size(), 128u);
    // 0x83 is note-off (0x80) on channel 3. The packet has one such message for each key from 00
    // to 7F, with release velocity 0x40, and not a single controller message.
    EXPECT_EQ(texts.front(), "83 00 40");
    EXPECT_EQ(texts.back(), "83 7F 40");
    // A channel past 15 would run into the status bits.
    EXPECT_EQ(assertionRaisedBy([] { KTMidiEventPacket::getAllNotesOffPacketForChannel(16); }),
        "channel >= 0 && channel <= 15");
}

//==============================================================================
// Queues

TEST(KTMidiQueue, EventsLeaveOneByOneWithTheirPacketsTimeAndPort)
{
    ScopedPool pool;
    KTRef<KTMidiQueue> queue = makeQueue();
    // An empty queue answers null at once and does not wait for a packet.
    EXPECT_EQ(queue->getNextEvent(), nullptr);
    KTMidiByteParser parser;
    // One status byte and two notes: the second note relies on running status, so this packet
    // holds two events.
    const uint8_t bytes[] = {0x90, 0x3C, 0x64, 0x3E, 0x64};
    KTRef<KTMidiEventPacket> packet = KTRef<KTMidiEventPacket>::adopt(KTNewObject<KTMidiEventPacket>());
    packet->initWithBytes(bytes, 5, 2.5, &parser);
    queue->receiveEventPacket(packet.get());
    queue->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createEventWith1Byte(0xFA), 3.0));

    double time = 0.0;
    // A pointer that is neither null nor valid, and is never dereferenced. It makes the null check
    // below prove that getNextEvent writes the port even when the packet came from none.
    KTMidiPort* port = reinterpret_cast<KTMidiPort*>(1);
    EXPECT_EQ(describeEvent(queue->getNextEvent(&time, &port)), "90 3C 64");
    EXPECT_EQ(time, 2.5);
    EXPECT_EQ(port, nullptr);
    // A packet whose first event was taken comes out with the rest only.
    KTMidiEventPacket* rest = queue->getNextEventPacket();
    EXPECT_EQ(describeEvents(rest->getEvents()), std::vector<std::string>{"90 3E 64"});
    // A queue that trimmed the packet in place after handing out its first event would leave one
    // event here, while the sender still holds the packet.
    EXPECT_EQ(describeEvents(packet->getEvents()).size(), 2u) << "the sender's packet is not changed";
    // Null may be passed for a result the caller does not want.
    EXPECT_EQ(describeEvent(queue->getNextEvent(&time, nullptr)), "FA");
    EXPECT_EQ(time, 3.0);
    EXPECT_TRUE(queue->isEmpty());
}

// The same packet object is sent twice while the data under it changes in between. The queue has
// to take the bytes on receipt: reading them later would give F1 72 twice. This holds without
// setCopiesOnReceipt.
TEST(KTMidiQueue, APacketOverDataIsStoredAsItWasWhenSent)
{
    ScopedPool pool;
    KTRef<KTMidiQueue> queue = makeQueue();
    uint8_t bytes[2] = {0xF1, 0x00};
    KTData* data = KTData::createWithBytes(bytes, 2);
    KTRef<KTMidiEventPacket> packet = KTRef<KTMidiEventPacket>::adopt(KTNewObject<KTMidiEventPacket>()->initWithData(data, 0.0));
    queue->receiveEventPacket(packet.get());
    data->getBytes()[1] = 0x72; // the time-code sender's next quarter frame
    queue->receiveEventPacket(packet.get());
    EXPECT_EQ(drain(queue.get()), (std::vector<std::string>{"F1 00", "F1 72"}));
}

TEST(KTMidiQueue, CopiesOnReceiptKeepNoEventOfTheSender)
{
    ScopedPool pool;
    KTRef<KTMidiQueue> queue = makeQueue();
    queue->setCopiesOnReceipt(true);
    KTMidiEvent* event = KTMidiEvent::createNoteOnEvent(0, 60, 1);
    queue->receiveEventPacket(KTMidiEventPacket::createWithEvent(event, 0.0));
    KTMidiEvent* stored = queue->getNextEvent();
    // Same content, different object: the sender may go on using its event without touching what
    // the queue stored.
    EXPECT_NE(stored, event);
    EXPECT_EQ(describeEvent(stored), "90 3C 01");
}

// The swap trades an empty list for the filled one, so the audio thread gets the packets without
// copying them. Ownership moves with the lists: the queue takes over the spare one, and the caller
// has to release the one it receives.
TEST(KTMidiQueue, TheAudioThreadSwapsTheListWithoutWaiting)
{
    ScopedPool pool;
    KTRef<KTMidiQueue> queue = makeQueue();
    KTList* spare = KTNewObject<KTList>();
    // Room is reserved beforehand, outside the audio thread.
    spare->setCapacity(8);
    // With nothing waiting the swap answers null and leaves the spare list with the caller, which
    // is why the same list can be offered again below.
    runAsAudioThread([&] { EXPECT_EQ(queue->swapReceivedEventPackets(spare), nullptr); });
    queue->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createEventWith1Byte(0xF8), 1.0));
    KTList* taken = nullptr;
    runAsAudioThread([&] { taken = queue->swapReceivedEventPackets(spare); });
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->getCount(), 1);
    EXPECT_TRUE(queue->isEmpty());
    // The queue now fills the list it was given.
    queue->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createEventWith1Byte(0xF8), 2.0));
    // The test has handed this list over and may look into it just because the queue still holds
    // it.
    EXPECT_EQ(spare->getCount(), 1);
    taken->release();
}

namespace {

// A packet that counts how many of its kind were freed on a real-time thread.
class RealTimeTrackedPacket : public KTMidiEventPacket {
    KT_DECLARE_CLASS(RealTimeTrackedPacket)
public:
    void releaseObjects() override
    {
        // What counts is the state of the thread that drops the packet, not of the one that made
        // or sent it.
        if (KTIsInRealTimeScope())
            ++freedInRealTime;
        KTMidiEventPacket::releaseObjects();
    }
    // Static, so the count outlives a test; a test that checks it has to set it to zero first.
    static inline int freedInRealTime = 0;
};
KT_IMPLEMENT_CLASS(RealTimeTrackedPacket, KTMidiEventPacket)

// The note numbers the audio thread reads in one slice, without allocating.
struct SliceNotes {
    int notes[8];
    int count = 0;
};

// Peeking leaves the event in place, and skipEvent moves on; without the skip the loop would see
// the same event forever. The note number is read before the skip, while the event is still the
// current one.
SliceNotes readSlice(KTMidiQueueReader& reader)
{
    SliceNotes read;
    runAsAudioThread([&] {
        KTMidiEventPacket* packet = nullptr;
        while (KTMidiEvent* event = reader.peekEvent(&packet)) {
            // Notes past the eighth are skipped without being recorded, so the reader is still
            // emptied and count stops at 8. Entries of notes from count onward are not set.
            if (read.count < 8)
                read.notes[read.count++] = event->getNoteNumber();
            reader.skipEvent();
        }
    });
    return read;
}

// Sends a note that the queue alone holds once this returns.
void sendNote(KTMidiQueue* queue, int note, bool fromRealTimeThread)
{
    // The pool and the reference both end with this call. A pool in the test around it could keep
    // objects alive longer, and the moment of freeing would no longer depend on the queue and its
    // reader.
    ScopedPool pool;
    KTRef<KTMidiEventPacket> packet = KTRef<KTMidiEventPacket>::adopt(KTNewObject<RealTimeTrackedPacket>());
    packet->initWithEvent(KTMidiEvent::createNoteOnEvent(0, note, 100), 0.0);
    if (!fromRealTimeThread) {
        queue->receiveEventPacket(packet.get());
        return;
    }
    // A sender on a real-time thread of its own (whose storing may allocate).
    KTSetRealTimeCheckEnabled(false);
    {
        // No thread is started: the scope marks the calling thread as real-time until the inner
        // block closes, and only then is the check switched on again.
        KTRealTimeScope realTime;
        queue->receiveEventPacket(packet.get());
    }
    KTSetRealTimeCheckEnabled(true);
}

} // namespace

TEST(KTMidiQueueReader, TheAudioThreadReadsEveryPacketAndFreesNone)
{
    RealTimeTrackedPacket::freedInRealTime = 0;
    KTRef<KTMidiQueue> queue = makeQueue();
    KTMidiQueueReader reader;
    reader.init(queue.get(), 8);
    EXPECT_EQ(readSlice(reader).count, 0);
    // Six slices, with an ordinary thread's send before each. For note 62 a second packet with
    // note 100 follows, so that slice has to read two notes, 62 first.
    for (int note = 60; note < 66; ++note) {
        sendNote(queue.get(), note, false);
        if (note == 62)
            sendNote(queue.get(), 100, false); // two packets in one slice
        SliceNotes read = readSlice(reader);
        ASSERT_EQ(read.count, note == 62 ? 2 : 1) << note;
        EXPECT_EQ(read.notes[0], note);
    }
    // Nothing is left over and nothing is read twice.
    EXPECT_EQ(readSlice(reader).count, 0);
    EXPECT_EQ(RealTimeTrackedPacket::freedInRealTime, 0);
    // The reader was given a plain pointer to the queue, so it is freed while the queue reference
    // is still alive.
    reader.free();
}

TEST(KTMidiQueueReader, PacketsFromRealTimeSendersAloneStillReachTheReader)
{
    KTRef<KTMidiQueue> queue = makeQueue();
    KTMidiQueueReader reader;
    reader.init(queue.get(), 8);
    for (int note = 60; note < 64; ++note) {
        sendNote(queue.get(), note, true);
        // Nobody else would release the packets read before: the reader
        // does, so this slice is not held to the check.
        KTSetRealTimeCheckEnabled(false);
        SliceNotes read = readSlice(reader);
        KTSetRealTimeCheckEnabled(true);
        // Exactly one note per slice: a packet that got stuck would give 0, and one read again
        // would give 2.
        ASSERT_EQ(read.count, 1) << note;
        EXPECT_EQ(read.notes[0], note);
    }
    reader.free();
}

//==============================================================================
// Ports over the in-memory MIDI system

using KTMidiPortTest = InMemoryMidiTest;

// The suffix counts ports of the same name, not places in the list: the second "Keyboard" is third
// in the list and becomes "Keyboard 2".
TEST_F(KTMidiPortTest, EndpointsBecomePortsWithIdentifiersThatTellTwinsApart)
{
    Platform::InMemoryMidi::addSource("Keyboard");
    Platform::InMemoryMidi::addSource("Pads");
    Platform::InMemoryMidi::addSource("Keyboard");
    Platform::InMemoryMidi::addDestination("Synth");
    KTList* sources = KTMidiPort::getSources();
    ASSERT_EQ(sources->getCount(), 3);
    std::vector<std::string> identifiers;
    for (int i = 0; i < 3; ++i)
        identifiers.push_back(static_cast<KTMidiPort*>(sources->getObjectAtIndex(i))->getIdentifier()->getCString());
    EXPECT_EQ(identifiers, (std::vector<std::string>{"Keyboard", "Pads", "Keyboard 2"}));
    EXPECT_EQ(KTMidiPort::getSourceWithIdentifier(KTSTR("Keyboard 2")), sources->getObjectAtIndex(2));
    // Twins share their description, so a search by description finds the first of them; the
    // identifier is what tells them apart.
    EXPECT_EQ(KTMidiPort::getSourceWithDescription(KTSTR("Keyboard")), sources->getObjectAtIndex(0));
    // "Synth" exists, but as a destination, and the two kinds are searched separately.
    EXPECT_EQ(KTMidiPort::getSourceWithIdentifier(KTSTR("Synth")), nullptr);
    KTMidiPort* synth = KTMidiPort::getDestinationWithIdentifier(KTSTR("Synth"));
    ASSERT_NE(synth, nullptr);
    EXPECT_FALSE(synth->isSource());
    // As long as no defaults were chosen, the default sources are the very list that getSources
    // answers.
    EXPECT_EQ(KTMidiPort::getDefaultSources(), sources);
}

TEST_F(KTMidiPortTest, PortNamesTheSystemGivesInUTF8KeepEveryLetter)
{
    // The MIDI system names its ports in UTF-8 (a JACK client or ALSA port a
    // user named): the lists and the stored identifiers show those letters.
    struct Case {
        std::string name;
        std::u16string letters;
    };
    // The bytes per letter differ: ü takes two, each of the two kanji three, and the keyboard sign
    // four. In UTF-16 that sign is a pair of units, so "Pads" with its space and the sign is 9
    // bytes but has length 7.
    const Case cases[] = {
        {"M\xC3\xBCsik Keyboard", u"M\u00FCsik Keyboard"},
        {"\xE9\x8C\xB2\xE9\x9F\xB3 In", u"\u9332\u97F3 In"},
        {"Pads \xF0\x9F\x8E\xB9", u"Pads \U0001F3B9"},
    };
    // Adding each name twice makes pairs: case i sits at positions 2i and 2i + 1 of the list.
    for (const Case& c : cases) {
        Platform::InMemoryMidi::addSource(c.name);
        Platform::InMemoryMidi::addSource(c.name);
    }
    KTList* sources = KTMidiPort::getSources();
    ASSERT_EQ(sources->getCount(), 6);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        auto* first = static_cast<KTMidiPort*>(sources->getObjectAtIndex(int(2 * i)));
        auto* twin = static_cast<KTMidiPort*>(sources->getObjectAtIndex(int(2 * i + 1)));
        KTString* expected = KTString::createWithCharacters(reinterpret_cast<const unsigned short*>(c.letters.data()), int(c.letters.size()));
        EXPECT_TRUE(first->getDescription()->isEqualTo(expected)) << KTSystemTextForString(first->getDescription());
        EXPECT_EQ(first->getDescription()->getLength(), int(c.letters.size()));
        EXPECT_TRUE(first->getIdentifier()->isEqualTo(expected));
        EXPECT_EQ(KTSystemTextForString(twin->getIdentifier()), c.name + " 2");
        EXPECT_EQ(KTMidiPort::getSourceWithIdentifier(KTStringForSystemText(c.name + " 2")), twin);
        EXPECT_EQ(KTMidiPort::getSourceWithDescription(expected), first);
    }
}

TEST_F(KTMidiPortTest, PacketsFromASourceReachItsConnectionsWithTheirTimeAndPort)
{
    const std::string keyboard = Platform::InMemoryMidi::addSource("Keyboard");
    KTMidiPort* port = KTMidiPort::getSourceWithIdentifier(KTSTR("Keyboard"));
    ASSERT_NE(port, nullptr);
    KTRef<KTMidiQueue> queue = makeQueue();
    // Unlike a new object, the connection that connect returns is retained here, since the test
    // needs it until it disconnects.
    KTRef<KTMidiConnection> connection = KTRef<KTMidiConnection>::retain(KTMidiConnection::connect(port, queue.get()));
    inject(keyboard, {0x90, 0x3C}, 10.0);
    inject(keyboard, {0x64, 0x3E, 0x00}, 10.5);
    double time = 0.0;
    KTMidiPort* from = nullptr;
    EXPECT_EQ(describeEvent(queue->getNextEvent(&time, &from)), "90 3C 64");
    // The note-on began in the packet of 10.0 and was completed by the 64 in that of 10.5. An
    // event carries the time of the packet that completes it.
    EXPECT_EQ(time, 10.5);
    EXPECT_EQ(from, port);
    EXPECT_EQ(describeEvent(queue->getNextEvent()), "90 3E 00");
    connection->disconnect();
    // The source is still there and sends, but its packets no longer reach the queue.
    inject(keyboard, {0x90, 0x40, 0x40}, 11.0);
    EXPECT_TRUE(queue->isEmpty());
}

TEST_F(KTMidiPortTest, AConfigurationChangeKeepsThePortsThatStay)
{
    const std::string keyboard = Platform::InMemoryMidi::addSource("Keyboard");
    KTMidiPort* port = static_cast<KTMidiPort*>(KTMidiPort::getSources()->getObjectAtIndex(0));
    // Keeps the port object alive after its endpoint has gone from the list, so that isPresent can
    // still be asked.
    KTRef<KTMidiPort> kept = KTRef<KTMidiPort>::retain(port);
    KTRef<KTMidiQueue> queue = makeQueue();
    KTRef<KTMidiConnection> connection = KTRef<KTMidiConnection>::retain(KTMidiConnection::connect(port, queue.get()));

    const std::string pads = Platform::InMemoryMidi::addSource("Pads");
    KTList* sources = KTMidiPort::getSources();
    ASSERT_EQ(sources->getCount(), 2);
    // The list is renewed, but a port whose endpoint stayed is the same object. That is why the
    // connection made before the change goes on delivering.
    EXPECT_EQ(sources->getObjectAtIndex(0), port);
    inject(keyboard, {0x90, 0x3C, 0x64}, 1.0);
    EXPECT_EQ(drain(queue.get()), std::vector<std::string>{"90 3C 64"});

    Platform::InMemoryMidi::removeEndpoint(keyboard);
    EXPECT_EQ(KTMidiPort::getSources()->getCount(), 1);
    EXPECT_FALSE(port->isPresent());
    EXPECT_FALSE(inject(keyboard, {0x90, 0x3C, 0x64}));
    connection->disconnect();
}

// A keyboard unplugged or a sequencer ended while keys are down sends no
// note-off of its own: the port sends one for every key its endpoint still
// held, and for no other, once it notices the endpoint has gone or MIDI is
// closed; a source that held nothing sends nothing.
TEST_F(KTMidiPortTest, ASourceThatGoesLetsGoOfTheKeysItStillHeld)
{
    struct Case {
        const char* name;
        bool closesMidi;
        std::vector<std::vector<uint8_t>> played;
        std::vector<std::string> released;
    };
    // In the first case 43 00 is a note-on with velocity 0 by running status and so lets go of key
    // 43, and 80 3C 40 lets go of 3C. Keys 30 on channel 0 and 40 on channel 1 remain, and are
    // released in channel order. In the last case velocity 1 on the highest channel and key still
    // counts as held.
    const Case cases[] = {
        {"keys held on two channels, one let go, one by running status",
            false, {{0x90, 0x3C, 0x64, 0x91, 0x40, 0x5A}, {0x90, 0x43, 0x50}, {0x43, 0x00}, {0x80, 0x3C, 0x40, 0x90, 0x30, 0x40}},
            {"80 30 40", "81 40 40"}},
        // The instrument keeps such keys held until their note-off, and the
        // source's going is that note-off.
        {"all notes off and all sound off end sounds, not keys",
            false, {{0x92, 0x32, 0x64, 0x93, 0x34, 0x64, 0x94, 0x35, 0x64}, {0xB2, 0x7B, 0x00, 0xB3, 0x78, 0x00}},
            {"82 32 40", "83 34 40", "84 35 40"}},
        {"nothing held", false, {{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}, {0xF8}}, {}},
        {"MIDI closed with a key down", true, {{0x9F, 0x7F, 0x01}}, {"8F 7F 40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string keyboard = Platform::InMemoryMidi::addSource("Keyboard");
        const std::string pads = Platform::InMemoryMidi::addSource("Pads");
        KTMidiPort* port = KTMidiPort::getSourceWithIdentifier(KTSTR("Keyboard"));
        KTMidiPort* other = KTMidiPort::getSourceWithIdentifier(KTSTR("Pads"));
        ASSERT_TRUE(port && other);
        KTRef<KTMidiQueue> queue = makeQueue();
        KTRef<KTMidiQueue> otherQueue = makeQueue();
        KTRef<KTMidiConnection> connection = KTRef<KTMidiConnection>::retain(KTMidiConnection::connect(port, queue.get()));
        KTRef<KTMidiConnection> otherConnection =
            KTRef<KTMidiConnection>::retain(KTMidiConnection::connect(other, otherQueue.get()));
        // The second source holds a key throughout. Removing the keyboard must not release it,
        // while closing MIDI must.
        inject(pads, {0x90, 0x3C, 0x64}, 1.0);
        for (const auto& bytes : c.played)
            ASSERT_TRUE(inject(keyboard, bytes, 1.0));
        // Throws away the events that were played, so what arrives from here on can only be
        // releases.
        drain(queue.get());
        drain(otherQueue.get());

        if (c.closesMidi) {
            KTMidiPort::closeMidi();
        } else {
            Platform::InMemoryMidi::removeEndpoint(keyboard);
            // Listing the sources makes the ports look at the system again and notice the missing
            // endpoint.
            KTMidiPort::getSources();
        }
        EXPECT_FALSE(port->isPresent());
        // Starts at a value other than 0, so the check in the loop proves that the stamp was
        // written.
        double time = -1;
        KTMidiPort* from = nullptr;
        std::vector<std::string> released;
        while (KTMidiEvent* event = queue->getNextEvent(&time, &from)) {
            released.push_back(describeEvent(event));
            EXPECT_EQ(time, 0.0) << "stamped now";
            EXPECT_EQ(from, port);
        }
        EXPECT_EQ(released, c.released);
        EXPECT_EQ(drain(otherQueue.get()), c.closesMidi ? std::vector<std::string>{"80 3C 40"} : std::vector<std::string>{})
            << "the other source's key stays down while it is there";
        // Once only: a later look at the system sends nothing again.
        KTMidiPort::getSources();
        EXPECT_TRUE(queue->isEmpty());
        connection->disconnect();
        otherConnection->disconnect();
        // Pads was not removed in most cases. Without closing and resetting, the next case would
        // add a second endpoint of that name beside it.
        KTMidiPort::closeMidi();
        Platform::InMemoryMidi::reset();
    }
}

// The note-on is handed over first but is due 0.05 s ahead; the note-off with stamp 0 overtakes
// it. Stamps are seconds on the clock of getSystemUptime.
TEST_F(KTMidiPortTest, ADestinationSendsAtTheTimeStamp)
{
    const std::string synth = Platform::InMemoryMidi::addDestination("Synth");
    KTMidiPort* port = KTMidiPort::getDestinationWithIdentifier(KTSTR("Synth"));
    ASSERT_NE(port, nullptr);
    const double due = Platform::getSystemUptime() + 0.05;
    port->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createNoteOnEvent(1, 60, 100), due));
    port->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createNoteOffEvent(1, 60, 64), 0.0));
    // Sending does not happen within receiveEventPacket, so the test waits for both packets, up to
    // 10 s.
    ASSERT_TRUE(Platform::InMemoryMidi::waitForSentPackets(synth, 2, 10.0));
    auto sent = Platform::InMemoryMidi::takeSentPackets(synth);
    ASSERT_EQ(sent.size(), 2u);
    // Stamp 0 goes out at once, the stamped one not before its time.
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{0x81, 0x3C, 0x40}));
    EXPECT_EQ(sent[1].bytes, (std::vector<uint8_t>{0x91, 0x3C, 0x64}));
    // Checks the lower bound alone: a busy machine may deliver late, but never early.
    EXPECT_GE(sent[1].deliveredAt, due);
}

TEST_F(KTMidiPortTest, FlushingDropsWhatIsStillScheduled)
{
    const std::string synth = Platform::InMemoryMidi::addDestination("Synth");
    KTMidiPort* port = KTMidiPort::getDestinationWithIdentifier(KTSTR("Synth"));
    ASSERT_NE(port, nullptr);
    // An hour ahead, so this packet cannot leave by itself while the test runs.
    const double later = Platform::getSystemUptime() + 3600.0;
    port->receiveEventPacket(KTMidiEventPacket::getAllNotesOffPacketForChannel(0));
    port->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createNoteOnEvent(0, 60, 100), later));
    // The immediate packet has to be out before the flush, which might otherwise drop it together
    // with the scheduled one.
    ASSERT_TRUE(Platform::InMemoryMidi::waitForSentPackets(synth, 1, 10.0));
    port->flushReceivedEventPackets();
    auto sent = Platform::InMemoryMidi::takeSentPackets(synth);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes.size(), 128u * 3u) << "the 128 note-offs leave as one packet";
}

TEST_F(KTMidiPortTest, DefaultListsAreReplacedAndAnnounced)
{
    Platform::InMemoryMidi::addSource("Keyboard");
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // Delivers what is already queued before the observer registers, so that its count starts from
    // the change made below.
    center->fireQueuedNotifications();
    struct Observer : KTObject {
        int heard = 0;
        void handleNotification(KTNotification*) override { ++heard; }
    };
    KTRef<Observer> observer = KTRef<Observer>::adopt(static_cast<Observer*>((new Observer)->_initNewObject()));
    center->registerObserver(observer.get(), KTMidiPortDefaultConfigurationChangedNotificationFunc(), nullptr);
    // Null is a choice of its own, meaning no default sources; getDefaultSources then answers null
    // and does not fall back to the full list.
    KTMidiPort::setDefaultSources(nullptr);
    // The change is queued, and the observer hears of it when the queue is fired.
    center->fireQueuedNotifications();
    EXPECT_EQ(KTMidiPort::getDefaultSources(), nullptr);
    EXPECT_EQ(observer->heard, 1);
    center->unregisterObserver(observer.get(), nullptr, nullptr);
}

TEST(KTMidiPortSystem, WithoutAMidiSystemTheFirstListingRaisesAndMidiGoesOn)
{
    ScopedPool pool;
    // Closing first makes the next listing open MIDI anew, with the system chosen on the following
    // line.
    KTMidiPort::closeMidi();
    KTMidiPort::setUsesInMemoryMidiSystem(false);
    KTException* failure = KTCatchException([] { KTMidiPort::getSources(); });
    // Both outcomes are valid, depending on the machine: either the first listing raises once and
    // later ones use the in-memory system, or a real backend was opened.
    if (failure) {
        EXPECT_STREQ(failure->getName()->getCString(), "KTMidiException");
        EXPECT_GT(failure->getReason()->getLength(), 0);
        EXPECT_NE(KTMidiPort::getSources(), nullptr) << "later listings answer the stand-in";
        EXPECT_STREQ(KTMidiPort::getBackendName()->getCString(), "In-memory");
    } else {
        const std::string backend = KTMidiPort::getBackendName()->getCString();
        EXPECT_TRUE(backend == "RtMidi (ALSA)" || backend == "JACK") << backend;
    }
    // Closes whatever was opened and returns to the in-memory system, which is a static setting
    // that would otherwise carry over into other tests.
    KTMidiPort::closeMidi();
    KTMidiPort::setUsesInMemoryMidiSystem(true);
}
