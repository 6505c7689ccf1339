// Packets between two ends of a message socket: lengths are checked before
// anything is used, and a refused packet leaves the connection usable.
#include "Platform/Processes/PlatformMessageSocket.h"

#include "../Files/TemporaryFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Holds a listener and both ends of one connection, all driven from the test's single thread.
// Connecting can finish before the accept because the connection waits in the listener's queue.
class PlatformMessageSocketTest : public PlatformTesting::TemporaryFolder {
protected:
    void SetUp() override
    {
        TemporaryFolder::SetUp();
        ASSERT_EQ(Platform::listenOnMessageSocket(path("port"), &listening), 0);
        ASSERT_EQ(Platform::connectToMessageSocket(path("port"), &client), 0);
        ASSERT_EQ(Platform::acceptMessageSocketClient(listening, &server), 0);
    }
    void TearDown() override
    {
        // A test that closes one of these itself must set it to -1, or the number would be closed
        // twice, by then perhaps belonging to another file.
        for (int fd : {listening, client, server})
            if (fd >= 0)
                close(fd);
        TemporaryFolder::TearDown();
    }
    // Sends a packet whose header claims claimedLength over actualLength bytes.
    void sendForged(uint32_t claimedLength, size_t actualLength)
    {
        // The real size comes from actualLength alone. With (100, 4) the packet is a header
        // claiming 100 bytes followed by four 'x' bytes.
        std::vector<char> packet(sizeof(Platform::MessagePacketHeader) + actualLength, 'x');
        Platform::MessagePacketHeader header{7, claimedLength};
        std::memcpy(packet.data(), &header, sizeof(header));
        ASSERT_EQ(send(client, packet.data(), packet.size(), 0), ssize_t(packet.size()));
    }

    int listening = -1;
    int client = -1;
    int server = -1;
};

} // namespace

TEST_F(PlatformMessageSocketTest, PacketsArriveWholeWithTheirSequence)
{
    ASSERT_EQ(Platform::sendMessagePacket(client, 42, "ping", 4, 1000), 0);
    // An empty message may pass a null pointer. It is received into the vector that still holds
    // "ping", so the receiver must also empty it.
    ASSERT_EQ(Platform::sendMessagePacket(client, 43, nullptr, 0, 1000), 0);
    uint32_t sequence = 0;
    std::vector<char> payload;
    ASSERT_EQ(Platform::receiveMessagePacket(server, &sequence, payload, 1000), 0);
    EXPECT_EQ(sequence, 42u);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), "ping");
    ASSERT_EQ(Platform::receiveMessagePacket(server, &sequence, payload, 1000), 0);
    EXPECT_EQ(sequence, 43u);
    EXPECT_TRUE(payload.empty());
}

TEST_F(PlatformMessageSocketTest, PacketsThatLieAboutTheirLengthAreRefused)
{
    // The rows claim more than came, less than came, a length that would wrap if the header size
    // were added in 32 bits, and a truthful length one byte over the limit.
    const struct {
        uint32_t claimed;
        size_t actual;
    } forgeries[] = {
        {100, 4},
        {4, 100},
        {0xFFFFFFFFu, 8},
        {uint32_t(Platform::kMaxMessagePayload + 1), Platform::kMaxMessagePayload + 1},
    };
    for (const auto& forged : forgeries) {
        sendForged(forged.claimed, forged.actual);
        uint32_t sequence = 0;
        std::vector<char> payload;
        EXPECT_EQ(Platform::receiveMessagePacket(server, &sequence, payload, 1000), EBADMSG) << forged.claimed;
    }
    // Too short for a header at all.
    ASSERT_EQ(send(client, "abc", 3, 0), 3);
    uint32_t sequence = 0;
    std::vector<char> payload;
    EXPECT_EQ(Platform::receiveMessagePacket(server, &sequence, payload, 1000), EBADMSG);
    // Each refused packet was consumed whole: the next honest one reads fine.
    ASSERT_EQ(Platform::sendMessagePacket(client, 9, "ok", 2, 1000), 0);
    ASSERT_EQ(Platform::receiveMessagePacket(server, &sequence, payload, 1000), 0);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), "ok");
}

TEST_F(PlatformMessageSocketTest, WaitingEndsAtTheTimeOutOrTheOtherEnd)
{
    uint32_t sequence = 0;
    std::vector<char> payload;
    // Nothing has been sent yet, so the full 20 milliseconds pass. The connection stays open,
    // which sets this result apart from the closed end below.
    EXPECT_EQ(Platform::receiveMessagePacket(server, &sequence, payload, 20), ETIMEDOUT);
    close(client);
    client = -1;
    EXPECT_EQ(Platform::receiveMessagePacket(server, &sequence, payload, 1000), ECONNRESET);
    EXPECT_NE(Platform::sendMessagePacket(server, 1, "x", 1, 1000), 0);
}

TEST_F(PlatformMessageSocketTest, OversizedPayloadsAreNotSent)
{
    std::vector<char> big(Platform::kMaxMessagePayload + 1);
    EXPECT_EQ(Platform::sendMessagePacket(client, 1, big.data(), big.size(), 1000), EMSGSIZE);
    std::vector<char> largest(Platform::kMaxMessagePayload, 'z');
    // No one is receiving while this send runs, so a packet of the largest size has to fit into
    // the socket's buffers whole. The limit itself is allowed; one byte more was refused above.
    ASSERT_EQ(Platform::sendMessagePacket(client, 2, largest.data(), largest.size(), 5000), 0);
    uint32_t sequence = 0;
    std::vector<char> payload;
    ASSERT_EQ(Platform::receiveMessagePacket(server, &sequence, payload, 5000), 0);
    EXPECT_EQ(payload.size(), largest.size());
}

TEST_F(PlatformMessageSocketTest, ALiveNameIsTakenAndAStaleOneIsReplaced)
{
    int second = -1;
    EXPECT_EQ(Platform::listenOnMessageSocket(path("port"), &second), EADDRINUSE);
    // A socket file whose listener is gone.
    int stale = -1;
    ASSERT_EQ(Platform::listenOnMessageSocket(path("stale"), &stale), 0);
    // Closing a listening socket does not remove its file, so the name still exists but nobody
    // answers on it. The live listener on "port" above differs only in that its descriptor is
    // open.
    close(stale);
    EXPECT_EQ(Platform::listenOnMessageSocket(path("stale"), &second), 0);
    close(second);
    // Both ends belong to this process, so the peer's user is necessarily the same.
    EXPECT_TRUE(Platform::isMessageSocketPeerSameUser(client));
}
