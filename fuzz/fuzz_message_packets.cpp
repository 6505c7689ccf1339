// Message-port packets from arbitrary bytes, as a peer of the same user may
// send them: the receiver answers a packet or refuses it by its length and
// never reads past what arrived, and a client port waiting for its replies
// takes only the reply to its own request, or raises.
//
// The input is a series of packets, each one byte of length and that many
// bytes (header and payload as they go over the socket). The first packet
// goes to the bare receiver; then all of them are queued as the replies of a
// server to a client port, which sends two requests and reads what comes back.
#include "FuzzSupport.h"

#include "KTFoundation/Threads/KTMessagePort.h"
#include "Platform/Processes/PlatformChildProcess.h"
#include "Platform/Processes/PlatformMessageSocket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct FuzzPacketServer {
    std::string name;
    std::string path;
    int listening = -1;
};

// A listening socket that plays the server, for the process.
FuzzPacketServer* fuzzPacketServer()
{
    static FuzzPacketServer* server = [] {
        auto* made = new FuzzPacketServer;
        made->name = "zephra-fuzz-packets-" + std::to_string(getpid());
        std::optional<std::string> path = Platform::getMessageSocketPath(made->name);
        if (!path || Platform::listenOnMessageSocket(*path, &made->listening) != 0)
            return made;
        made->path = *path;
        std::atexit([] {
            if (!fuzzPacketServer()->path.empty())
                Platform::removeMessageSocket(fuzzPacketServer()->path);
        });
        return made;
    }();
    return server;
}

std::vector<std::vector<uint8_t>> splitIntoPackets(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> packets;
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min(size_t(data[at]), size - at - 1);
        packets.emplace_back(data + at + 1, data + at + 1 + length);
        at += 1 + length;
    }
    return packets;
}

// Whether one of the packets is a true reply of that sequence with exactly
// these payload bytes.
bool isReplyAmong(const std::vector<std::vector<uint8_t>>& packets, uint32_t sequence, KTData* reply)
{
    const int64_t length = reply ? reply->getLength() : 0;
    for (const auto& packet : packets) {
        Platform::MessagePacketHeader header{};
        if (packet.size() < sizeof(header))
            continue;
        std::memcpy(&header, packet.data(), sizeof(header));
        if (header.sequence != sequence || header.length != packet.size() - sizeof(header) || int64_t(header.length) != length)
            continue;
        if (length == 0 || std::memcmp(reply->getBytes(), packet.data() + sizeof(header), size_t(length)) == 0)
            return true;
    }
    return false;
}

void receiveOnePacket(const std::vector<uint8_t>& packet)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    if (!packet.empty() && send(ends[0], packet.data(), packet.size(), MSG_DONTWAIT) == ssize_t(packet.size())) {
        uint32_t sequence = 0;
        std::vector<char> payload;
        int result = Platform::receiveMessagePacket(ends[1], &sequence, payload, 0);
        if (result == 0 && payload.size() + sizeof(Platform::MessagePacketHeader) != packet.size())
            std::abort();
        if (result != 0 && result != EBADMSG)
            std::abort();
    }
    close(ends[0]);
    close(ends[1]);
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_message_packets)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    const std::vector<std::vector<uint8_t>> packets = splitIntoPackets(data, size);
    if (!packets.empty())
        receiveOnePacket(packets.front());

    FuzzPacketServer* server = fuzzPacketServer();
    if (server->path.empty())
        return 0;
    KTMessagePort* client = KTMessagePort::connectToMessagePortWithName(KTString::createWithCString(server->name.c_str()));
    int connection = -1;
    if (!client || Platform::acceptMessageSocketClient(server->listening, &connection) != 0)
        return 0;
    for (const auto& packet : packets)
        if (send(connection, packet.data(), packet.size(), MSG_DONTWAIT) != ssize_t(packet.size()))
            break;
    // Nothing more comes: the replies are all queued, so no wait is needed.
    for (uint32_t sequence = 1; sequence <= 2; ++sequence) {
        KTData* reply = nullptr;
        KTException* failure = KTCatchException([&] { reply = client->sendMessage(KTData::createWithBytes("ping", 4), 0); });
        if (failure)
            break;
        if (!isReplyAmong(packets, sequence, reply))
            std::abort();
    }
    // What the client sent arrives whole.
    uint32_t sequence = 0;
    std::vector<char> request;
    while (Platform::receiveMessagePacket(connection, &sequence, request, 0) == 0)
        if (request.size() != 4 || std::memcmp(request.data(), "ping", 4) != 0)
            std::abort();
    Platform::closeDescriptor(connection);
    return 0;
}
