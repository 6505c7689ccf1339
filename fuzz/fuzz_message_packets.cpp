// Message-port packets from arbitrary bytes: the receiver answers a packet or
// refuses it by its length and never reads past what arrived.
#include "FuzzSupport.h"

#include "Platform/Processes/PlatformMessageSocket.h"

#include <cerrno>
#include <sys/socket.h>
#include <vector>

ZEPHRA_FUZZ_TARGET(fuzz_message_packets)(const uint8_t* data, size_t size)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    if (size > 0 && send(ends[0], data, size, MSG_DONTWAIT) == ssize_t(size)) {
        uint32_t sequence = 0;
        std::vector<char> payload;
        int result = Platform::receiveMessagePacket(ends[1], &sequence, payload, 0);
        if (result == 0 && payload.size() + sizeof(Platform::MessagePacketHeader) != size)
            std::abort();
        if (result != 0 && result != EBADMSG)
            std::abort();
    }
    close(ends[0]);
    close(ends[1]);
    return 0;
}
