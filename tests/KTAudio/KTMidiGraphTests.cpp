/*
 * Sends MIDI packets through small graphs of senders and destinations, and cuts raw bytes into
 * events. In the graph tests a packet enters at a sender's receiveEventPacket and follows the
 * connections, while recording components note each arrival as text before handing it on. The
 * packet tests need no graph: they wrap bytes in a packet and compare its events as hex strings.
 * Each test declares its ScopedPool first, so it is destroyed after the KTRef locals that follow
 * it.
 */
#include "KTAudio/Midi/KTMidiComponent.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiSender.h"

#include "KTAudioTestSupport.h"
#include "tests/KTFoundation/KTTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A destination that notes what reaches it, then passes it on.
class RecordingComponent : public KTMidiComponent {
public:
    void receiveEventPacket(KTMidiEventPacket* packet) override
    {
        received.push_back(name + "@" + std::to_string(packet->getTimestamp()));
        // The base class does the passing on; without this call a component connected behind this
        // one would record nothing.
        KTMidiComponent::receiveEventPacket(packet);
    }
    static KTRef<RecordingComponent> make(const std::string& name)
    {
        auto* c = static_cast<RecordingComponent*>((new RecordingComponent)->_initNewObject());
        c->name = name;
        return KTRef<RecordingComponent>::adopt(c);
    }
    std::string name;
    std::vector<std::string> received;
};

KTRef<KTMidiSender> makeSender()
{
    return KTRef<KTMidiSender>::adopt(KTNewObject<KTMidiSender>());
}

// Writes each event as two-digit uppercase hex bytes with single spaces between them, such as "90
// 3C 64". An empty list gives an empty vector, which is what the cases without events expect.
std::vector<std::string> describe(KTList* events)
{
    std::vector<std::string> texts;
    for (int i = 0; i < events->getCount(); ++i) {
        auto* event = static_cast<KTMidiEvent*>(events->getObjectAtIndex(i));
        std::string text;
        for (int b = 0; b < event->getLength(); ++b) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", event->getBytes()[b]);
            text += (b ? " " : "") + std::string(hex);
        }
        texts.push_back(text);
    }
    return texts;
}

} // namespace

TEST(KTMidiGraph, PacketsReachEveryDestinationInConnectionOrder)
{
    ScopedPool pool;
    KTRef<KTMidiSender> sender = makeSender();
    auto first = RecordingComponent::make("first");
    auto second = RecordingComponent::make("second");
    auto third = RecordingComponent::make("third");
    // The graph is sender to first to third, plus sender to second, so third hears the sender only
    // through first.
    KTMidiConnection* a = KTMidiConnection::connect(sender.get(), first.get());
    KTMidiConnection::connect(sender.get(), second.get());
    KTMidiConnection::connect(first.get(), third.get());
    EXPECT_EQ(a->getSource(), sender.get());
    EXPECT_EQ(a->getDestination(), first.get());

    sender->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createEventWith1Byte(0xF8), 1.0));
    EXPECT_EQ(first->received, std::vector<std::string>{"first@1.000000"});
    EXPECT_EQ(second->received, std::vector<std::string>{"second@1.000000"});
    EXPECT_EQ(third->received, std::vector<std::string>{"third@1.000000"});

    a->disconnect();
    // Disconnecting a connection that is already cut must change nothing: second still gets the
    // next packet, and first stays at one.
    a->disconnect();
    sender->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createEventWith1Byte(0xF8), 2.0));
    EXPECT_EQ(first->received.size(), 1u);
    EXPECT_EQ(second->received.size(), 2u);

    // A component's disconnect removes its incoming and outgoing connections.
    first->disconnect();
    // The sender's link to first went with the connection cut above, so this removes its last one
    // and empties its destination list without a call on the sender.
    second->disconnect();
    EXPECT_EQ(third->getConnections()->getCount(), 0);
    EXPECT_EQ(sender->getDestinations()->getCount(), 0);
    EXPECT_EQ(assertionRaisedBy([&] { sender->receiveEventPacket(nullptr); }), "packet");
}

TEST(KTMidiGraph, ASenderIsActiveWhileItHasOutgoingConnections)
{
    ScopedPool pool;
    KTRef<KTMidiSender> sender = makeSender();
    KTRef<KTMidiSender> listener = makeSender();
    auto port = RecordingComponent::make("port");
    // The list is fetched once and read again after each change, so the test relies on it being
    // live and not a snapshot.
    KTList* active = KTMidiSender::getActiveSenders();
    // Counts are compared with this starting value, so senders that were active before the test do
    // not disturb it.
    const int before = active->getCount();

    // An incoming connection does not make a sender active.
    KTMidiConnection* in = KTMidiConnection::connect(port.get(), listener.get());
    EXPECT_FALSE(active->containsObjectIdenticalTo(listener.get()));

    KTMidiConnection* one = KTMidiConnection::connect(sender.get(), port.get());
    // Two outgoing connections still list the sender once, hence before + 1; it leaves the list
    // only when the second of them is cut.
    KTMidiConnection* two = KTMidiConnection::connect(sender.get(), listener.get());
    EXPECT_EQ(active->getCount(), before + 1);
    EXPECT_TRUE(active->containsObjectIdenticalTo(sender.get()));
    one->disconnect();
    EXPECT_TRUE(active->containsObjectIdenticalTo(sender.get()));
    two->disconnect();
    EXPECT_FALSE(active->containsObjectIdenticalTo(sender.get()));
    EXPECT_EQ(active->getCount(), before);
    in->disconnect();
}

TEST(KTMidiEventPacket, ParsesRunningStatusRealTimeAndExclusiveMessages)
{
    ScopedPool pool;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> events;
    };
    // A real-time byte comes out ahead of the message it interrupts: 90 3C F8 64 gives F8, then 90
    // 3C 64, and the following 40 50 still runs under 90. After F1 72 no status is left to reuse,
    // so 3E 00 yields nothing.
    const Case cases[] = {
        {"one note", {0x90, 0x3C, 0x64}, {"90 3C 64"}},
        {"running status", {0x91, 0x3C, 0x64, 0x3E, 0x00}, {"91 3C 64", "91 3E 00"}},
        {"real time inside a message", {0x90, 0x3C, 0xF8, 0x64, 0x40, 0x50}, {"F8", "90 3C 64", "90 40 50"}},
        {"two-byte messages", {0xC3, 0x05, 0x06}, {"C3 05", "C3 06"}},
        {"system common cancels running status", {0x90, 0x3C, 0x64, 0xF1, 0x72, 0x3E, 0x00}, {"90 3C 64", "F1 72"}},
        {"exclusive", {0xF0, 0x7E, 0x01, 0xF7, 0xFA}, {"F0 7E 01 F7", "FA"}},
        {"unfinished exclusive is dropped", {0xF0, 0x7E, 0x90, 0x3C, 0x64}, {"90 3C 64"}},
        {"data without status", {0x3C, 0x64, 0xF7, 0x01}, {}},
        {"cut message", {0x90, 0x3C}, {}},
        {"song position", {0xF2, 0x05, 0x00}, {"F2 05 00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTData* data = KTData::createWithBytes(c.bytes.data(), int(c.bytes.size()));
        KTMidiEventPacket* packet = KTNewObject<KTMidiEventPacket>()->initWithData(data, 0.0);
        // EXPECT rather than ASSERT lets a failed case go on to the release below and to the
        // remaining cases.
        EXPECT_EQ(describe(packet->getEvents()), c.events);
        packet->release();
    }
}

TEST(KTMidiEventPacket, APacketOverDataReadsTheBytesAtEachUse)
{
    ScopedPool pool;
    uint8_t bytes[2] = {0xF1, 0x00};
    KTData* data = KTData::createWithBytes(bytes, 2);
    KTRef<KTMidiEventPacket> packet = KTRef<KTMidiEventPacket>::adopt(KTNewObject<KTMidiEventPacket>()->initWithData(data, 3.5));
    EXPECT_EQ(describe(packet->getEvents()), std::vector<std::string>{"F1 00"});
    // Changes the byte inside the data object after the packet has already been read once; the
    // second reading must give "F1 72", so events may not be cached from the first.
    data->getBytes()[1] = 0x72;
    EXPECT_EQ(describe(packet->getEvents()), std::vector<std::string>{"F1 72"});
    EXPECT_EQ(packet->getTimestamp(), 3.5);
    packet->setTimestamp(4.0);
    EXPECT_EQ(packet->getTimestamp(), 4.0);
}
