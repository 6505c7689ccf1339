/*
 * Carries whole messages between processes of one user over local sockets. Both sides turn a name
 * into the same path with getMessageSocketPath; one listens there and accepts, the other connects,
 * and each checks the peer's user before handing out the connection. The sockets are
 * SOCK_SEQPACKET, which keeps packet boundaries, so one send matches one receive and no partial
 * message has to be joined. Calls on sockets answer 0 or an errno value, and the descriptors they
 * store belong to the caller.
 */
#include "Platform/Processes/PlatformMessageSocket.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform {

namespace {

// lstat does not follow a link, so a link to a private folder is refused. The mask 077 demands no
// rights for group or others: 0700 passes, 0750 does not.
bool isPrivateFolder(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool fillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, because its terminating zero is copied too.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The monotonic clock does not jump when the system time is set, so deadlines hold.
int64_t nowMilliseconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// 1 ready, 0 timed out, -1 failed.
int waitFor(int descriptor, short events, int64_t deadline)
{
    pollfd fd{descriptor, events, 0};
    for (;;) {
        int timeout = -1;
        // The time left is worked out anew on each pass, so interruptions do not lengthen the
        // wait. Once the deadline has passed, the timeout of 0 still allows one look; a negative
        // deadline waits without limit.
        if (deadline >= 0) {
            int64_t left = deadline - nowMilliseconds();
            timeout = left > 0 ? int(left) : 0;
        }
        int n = ::poll(&fd, 1, timeout);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // Ready also covers a hang-up or an error on the socket; the send or receive that follows
        // reports which.
        return n > 0 ? 1 : 0;
    }
}

int newSocket()
{
    int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (s >= 0) {
        // A packet goes into the buffer whole or not at all, so room is asked for two of the
        // largest.
        int size = int(kMaxMessagePayload + sizeof(MessagePacketHeader)) * 2;
        ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    return s;
}

} // namespace

std::optional<std::string> getMessageSocketFolder()
{
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is ignored, as the folder would then depend on the working
    // directory. The user id in the /tmp name keeps users apart.
    if (runtime && runtime[0] == '/')
        folder = std::string(runtime) + "/zephra-ports";
    else
        folder = "/tmp/zephra-ports-" + std::to_string(::geteuid());
    // An existing folder is no failure here; the check below decides whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // A folder someone else made or opened up is never used.
    if (!isPrivateFolder(folder))
        return std::nullopt;
    return folder;
}

std::optional<std::string> getMessageSocketPath(const std::string& name)
{
    std::optional<std::string> folder = getMessageSocketFolder();
    if (!folder)
        return std::nullopt;
    // Hashing turns a name of any length, slashes included, into a file name of fixed length. Both
    // sides must compute the same value, so changing a constant cuts off processes that still use
    // the old one.
    uint64_t hash = 1469598103934665603ull;
    // Going through unsigned char keeps bytes above 127 from being sign-extended where char is
    // signed; the product wraps at 64 bits.
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[24];
    // Padding to 16 digits plus the final zero takes 17 of the 24 bytes.
    std::snprintf(text, sizeof(text), "%016llx", (unsigned long long)hash);
    return *folder + "/" + text;
}

int listenOnMessageSocket(const std::string& path, int* listening)
{
    *listening = -1;
    sockaddr_un address;
    if (!fillAddress(path, address))
        return ENAMETOOLONG;
    int s = newSocket();
    if (s < 0)
        return errno;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        int error = errno;
        if (error == EADDRINUSE) {
            // Left behind by a process that ended without removing it?
            int probe = -1;
            // A successful probe means someone is listening, and EADDRINUSE stands. ECONNREFUSED
            // means the file is there but nobody listens, so it can be replaced. Any other answer
            // leaves the file alone.
            int probeError = connectToMessageSocket(path, &probe);
            if (probe >= 0)
                ::close(probe);
            if (probeError == ECONNREFUSED) {
                ::unlink(path.c_str());
                // bind does not reuse an existing file, so the stale one has to be unlinked first.
                if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
                    error = 0;
                else
                    error = errno;
            }
        }
        if (error != 0) {
            ::close(s);
            // The file at the path is not ours in this case, so unlike after a failed listen it is
            // not removed.
            return error;
        }
    }
    if (::listen(s, 16) != 0) {
        // errno is saved before close and unlink can overwrite it.
        int error = errno;
        ::close(s);
        ::unlink(path.c_str());
        return error;
    }
    *listening = s;
    return 0;
}

// Closing the listening socket leaves its file in the folder, so the listener also has to call
// this.
void removeMessageSocket(const std::string& path) { ::unlink(path.c_str()); }

// The kernel supplies these credentials, not the peer's messages. A failed query counts as a
// different user.
bool isMessageSocketPeerSameUser(int connection)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

int connectToMessageSocket(const std::string& path, int* connection)
{
    *connection = -1;
    sockaddr_un address;
    if (!fillAddress(path, address))
        return ENAMETOOLONG;
    int s = newSocket();
    if (s < 0)
        return errno;
    int result;
    do
        result = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        int error = errno;
        ::close(s);
        return error;
    }
    // The check also guards the connecting side, against a listener run by another user.
    if (!isMessageSocketPeerSameUser(s)) {
        ::close(s);
        return EPERM;
    }
    *connection = s;
    return 0;
}

int acceptMessageSocketClient(int listening, int* connection)
{
    *connection = -1;
    int s;
    do
        s = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    while (s < 0 && errno == EINTR);
    if (s < 0)
        return errno;
    if (!isMessageSocketPeerSameUser(s)) {
        ::close(s);
        // EPERM concerns this one client; the listening socket remains usable for the next accept.
        return EPERM;
    }
    *connection = s;
    return 0;
}

int sendMessagePacket(int connection, uint32_t sequence, const void* bytes, size_t length, int timeoutMilliseconds)
{
    if (length > kMaxMessagePayload)
        return EMSGSIZE;
    MessagePacketHeader header{sequence, uint32_t(length)};
    iovec parts[2] = {{&header, sizeof(header)}, {const_cast<void*>(bytes), length}};
    msghdr message{};
    message.msg_iov = parts;
    // An empty message is sent as a bare header, so bytes may then be null.
    message.msg_iovlen = length > 0 ? 2 : 1;
    // A timeout of 0 still tries once: the deadline is now, and a full buffer then gives
    // ETIMEDOUT. A negative one sets no deadline.
    const int64_t deadline = timeoutMilliseconds < 0 ? -1 : nowMilliseconds() + timeoutMilliseconds;
    for (;;) {
        // MSG_NOSIGNAL turns the SIGPIPE of a closed peer into an error. MSG_DONTWAIT leaves all
        // waiting to waitFor, where the deadline applies.
        ssize_t n = ::sendmsg(connection, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return errno == ENOTCONN ? ECONNRESET : errno;
        int ready = waitFor(connection, POLLOUT, deadline);
        if (ready == 0)
            return ETIMEDOUT;
        if (ready < 0)
            return errno;
    }
}

// The sequence is stored only on success, but the buffer may already have been resized when a
// later step fails.
int receiveMessagePacket(int connection, uint32_t* sequence, std::vector<char>& buffer, int timeoutMilliseconds)
{
    const int64_t deadline = timeoutMilliseconds < 0 ? -1 : nowMilliseconds() + timeoutMilliseconds;
    for (;;) {
        int ready = waitFor(connection, POLLIN, deadline);
        if (ready == 0)
            return ETIMEDOUT;
        if (ready < 0)
            return errno;
        // The packet's true size, before any of it is taken.
        MessagePacketHeader header{};
        // MSG_PEEK leaves the packet queued and MSG_TRUNC makes recv answer its full length,
        // though only the header is copied.
        ssize_t size = ::recv(connection, &header, sizeof(header), MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        // Nothing was there after all, so the wait starts over under the same deadline.
        if (size < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (size < 0)
            return errno;
        // Each packet sent by sendMessagePacket has at least a header, so 0 is taken as the peer
        // having closed.
        if (size == 0)
            return ECONNRESET;
        // For a packet shorter than the header this wraps to a huge value; the size test on the
        // next line refuses such a packet. A packet of sizeof(header) + 10 bytes gives 10, and
        // header.length must then say 10 too.
        const size_t payload = size_t(size) - sizeof(header);
        if (size_t(size) < sizeof(header) || payload > kMaxMessagePayload || header.length != payload) {
            // Consumed whole (the kernel drops what does not fit) and refused.
            char discard;
            ::recv(connection, &discard, 1, MSG_DONTWAIT);
            return EBADMSG;
        }
        // Resized before data() is taken below, since resizing can move the storage.
        buffer.resize(payload);
        iovec parts[2] = {{&header, sizeof(header)}, {buffer.data(), payload}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = payload > 0 ? 2 : 1;
        ssize_t n;
        do
            n = ::recvmsg(connection, &message, MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return errno;
        if (n == 0)
            return ECONNRESET;
        // The packet taken must be as long as the one peeked at; it could differ if a second
        // reader on the same connection took that one in between.
        if (size_t(n) != size_t(size))
            return EBADMSG;
        *sequence = header.sequence;
        return 0;
    }
}

} // namespace Platform
