// Named request/reply endpoints between processes of one user: Unix-domain
// sequenced-packet sockets in a private folder of the user's runtime
// directory. Every packet is a header (sequence number, payload length) and
// the payload; a packet whose header does not match its size is refused
// before anything of it is used. Both sides check that the peer runs under
// the same user.
//
//     int server = -1;
//     Platform::listenOnMessageSocket(*Platform::getMessageSocketPath("tool"), &server);
//     int client = -1;
//     Platform::connectToMessageSocket(*Platform::getMessageSocketPath("tool"), &client);
//     Platform::sendMessagePacket(client, 1, "ping", 4, 1000);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The largest payload one packet carries; the kernel's socket buffers bound it.
constexpr size_t kMaxMessagePayload = 128 * 1024;

struct MessagePacketHeader {
    uint32_t sequence;
    uint32_t length;
};

// $XDG_RUNTIME_DIR/zephra-ports (or /tmp/zephra-ports-<uid> without one),
// created with mode 0700; nullopt when it cannot be made or is not a folder
// of this user that only this user may enter.
std::optional<std::string> getMessageSocketFolder();
// The socket path for a name (the name's 64-bit hash in the folder, so that
// any name of up to 255 characters fits); nullopt without a folder.
std::optional<std::string> getMessageSocketPath(const std::string& name);

// Binds and listens (close-on-exec). A socket file that nobody listens on any
// more is replaced; a live one answers EADDRINUSE.
int listenOnMessageSocket(const std::string& path, int* listening);
// Removes the socket file.
void removeMessageSocket(const std::string& path);
// 0 and the connection, ECONNREFUSED/ENOENT when nobody listens, EPERM when
// the listener runs under another user.
int connectToMessageSocket(const std::string& path, int* connection);
// 0 and the connection, EPERM (connection closed) for a peer of another user.
int acceptMessageSocketClient(int listening, int* connection);
bool isMessageSocketPeerSameUser(int connection);

// timeoutMilliseconds < 0 waits for ever. 0 or an errno: ETIMEDOUT, EPIPE or
// ECONNRESET when the peer is gone, EMSGSIZE for a payload above the maximum.
int sendMessagePacket(int connection, uint32_t sequence, const void* bytes, size_t length, int timeoutMilliseconds);
// Receives one packet; the payload replaces buffer's contents. ETIMEDOUT,
// ECONNRESET at the peer's end, EBADMSG for a packet whose header lies about
// its length (the packet is consumed).
int receiveMessagePacket(int connection, uint32_t* sequence, std::vector<char>& buffer, int timeoutMilliseconds);

} // namespace Platform
