/*
 * Checks the MIDI layer at three depths: in-memory endpoints, the output scheduler, and the client
 * for the machine's own MIDI system. The in-memory tests play both sides, adding endpoints and
 * injecting packets through static calls while clients record what reaches their callbacks. They
 * compare results without waiting, so a callback must have run by the time the call that causes it
 * returns. The scheduler test runs against the real clock and has to wait for its deliveries.
 */
#include "Platform/Midi/PlatformMidi.h"
#include "Platform/Midi/PlatformMidiScheduler.h"
#include "Platform/System/PlatformClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Endpoints belong to static state that outlives a client, so it is cleared on both sides of a
// test.
class InMemoryMidiSystem : public testing::Test {
protected:
    void SetUp() override { Platform::InMemoryMidi::reset(); }
    void TearDown() override { Platform::InMemoryMidi::reset(); }
};

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> list)
{
    return std::vector<uint8_t>(list);
}

} // namespace

TEST_F(InMemoryMidiSystem, InjectedBytesReachEveryListeningClient)
{
    auto first = Platform::createInMemoryMidiClient("first");
    auto second = Platform::createInMemoryMidiClient("second");
    const std::string keys = Platform::InMemoryMidi::addSource("Keys");
    const std::string pads = Platform::InMemoryMidi::addSource("Pads");
    ASSERT_EQ(first->getSources().size(), 2u);
    EXPECT_EQ(first->getSources()[1].name, "Pads");

    std::vector<std::string> heard;
    auto listen = [&](const std::string& who) {
        // The name is captured by value because the callback runs after listen has returned; the
        // list is shared by reference.
        return [&heard, who](const uint8_t* b, size_t n, double t) {
            heard.push_back(who + ":" + std::to_string(n) + "@" + std::to_string(int(t)));
        };
    };
    EXPECT_TRUE(first->connectSource(keys, listen("first")));
    EXPECT_TRUE(second->connectSource(keys, listen("second")));
    EXPECT_FALSE(first->connectSource("no such source", listen("first")));
    const uint8_t note[] = {0x90, 0x3C, 0x64};
    EXPECT_TRUE(Platform::InMemoryMidi::injectPacket(keys, note, 3, 7.0));
    // The result tells whether the source exists, not whether a client heard the packet.
    EXPECT_TRUE(Platform::InMemoryMidi::injectPacket(pads, note, 3, 8.0)); // nobody listens
    EXPECT_EQ(heard, (std::vector<std::string>{"first:3@7", "second:3@7"}));

    second->disconnectSource(keys);
    second.reset();
    heard.clear();
    Platform::InMemoryMidi::injectPacket(keys, note, 2, 9.0);
    EXPECT_EQ(heard, std::vector<std::string>{"first:2@9"});
}

TEST_F(InMemoryMidiSystem, EndpointChangesAreAnnounced)
{
    auto client = Platform::createInMemoryMidiClient("client");
    std::atomic<int> changes{0};
    client->setConfigurationChangedCallback([&] { ++changes; });
    const std::string synth = Platform::InMemoryMidi::addDestination("Synth");
    const std::string keys = Platform::InMemoryMidi::addSource("Keys");
    Platform::InMemoryMidi::removeEndpoint(synth);
    // Synth added, Keys added and Synth removed make three announcements.
    EXPECT_EQ(changes.load(), 3);
    EXPECT_TRUE(client->getDestinations().empty());
    EXPECT_FALSE(client->send(synth, bytes({0xF8}).data(), 1, 0.0));
    // A removed source is no longer listened to.
    EXPECT_TRUE(client->connectSource(keys, [](const uint8_t*, size_t, double) {}));
    Platform::InMemoryMidi::removeEndpoint(keys);
    EXPECT_FALSE(Platform::InMemoryMidi::injectPacket(keys, bytes({0xF8}).data(), 1, 0.0));
}

TEST(MidiOutputScheduler, ItemsLeaveInTimeOrderAndNotBeforeTheirTime)
{
    std::mutex mutex;
    std::vector<std::pair<std::string, double>> delivered; // bytes as text, time of delivery
    // The mutex and the list are declared before the scheduler, so they outlive it and its
    // callback.
    Platform::MidiOutputScheduler scheduler([&](const std::string& identity, const std::vector<uint8_t>& b, double) {
        std::lock_guard<std::mutex> guard(mutex);
        delivered.emplace_back(identity + std::to_string(b[0]), Platform::getSystemUptime());
    });
    const double now = Platform::getSystemUptime();
    const uint8_t one = 1, two = 2, three = 3, four = 4;
    // Queued in reverse: 3 is due after 60 ms, 2 after 30 ms, and 1 at time 0.0, which has already
    // passed.
    scheduler.schedule("a", &three, 1, now + 0.06);
    scheduler.schedule("a", &two, 1, now + 0.03);
    scheduler.schedule("a", &one, 1, 0.0);
    scheduler.schedule("b", &four, 1, now + 3600.0);
    // Drops the item due in an hour; left queued, it would keep the loop below going for all 500
    // rounds.
    scheduler.flush("b");
    for (int i = 0; i < 500 && scheduler.getPendingCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A pending count of zero need not mean that the last callback has finished recording.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard<std::mutex> guard(mutex);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].first, "a1");
    EXPECT_EQ(delivered[1].first, "a2");
    EXPECT_EQ(delivered[2].first, "a3");
    // Only early delivery fails; a loaded machine may deliver late.
    EXPECT_GE(delivered[1].second, now + 0.03);
    EXPECT_GE(delivered[2].second, now + 0.06);
}

TEST(RtMidiBackend, OpensOrSaysWhyNot)
{
    std::string error;
    auto client = Platform::createMidiClient("Zephra test", &error);
    if (!client) {
        EXPECT_FALSE(error.empty());
        GTEST_SKIP() << "no MIDI system here: " << error;
    }
    EXPECT_NE(client->getBackendName().find("RtMidi"), std::string::npos);
    for (const auto& source : client->getSources())
        EXPECT_FALSE(source.identity.empty());
}
