// KTProcessBridge: one end of a channel between two processes of this user on
// the same machine, through which a host application's relay drives a client
// device. A 64 KiB shared block carries the message; each end has a message
// port under its own service name that serves as the other end's doorbell.
// The block is used in turn: an end writes its message and rings, the other
// end reads it and writes its answer into the same block before ringing back.
//
//     KTProcessBridge bridge(false, 'cres');              // the client end ("A")
//     bridge.sendData(message, length);                   // 0: nobody there
//     int answered = bridge.receiveData(buffer, sizeof buffer, 200);
//
// Service names are the key's four bytes, least significant first, then "A"
// (client end) or "B" (server end), then "_BREVANT_AUDIO_BRIDGE". Ports and
// the block belong to the current user only (mode 0600, peers' user ids
// checked); a name or block held by another user is refused, and the end then
// answers 0 to every send and receive.
//
// Threads: each end belongs to the thread that made it; sends wait for the
// other end's doorbell at most 2 s and receives as long as they are told, so
// neither runs on the audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class KTMessagePort;
struct KTProcessBridgeDoorbell;

class KTProcessBridge {
public:
    static constexpr int kBlockSize = 65536;
    // The block's length word takes 4 bytes; 65532 is refused as well.
    static constexpr int kMaximumPayload = 65531;
    static constexpr int kSendTimeoutMilliseconds = 2000;
    // How long either end waits for an answer to what it sent.
    static constexpr int kAnswerTimeoutMilliseconds = 200;

    // server false is end A (the client device), true end B (the host's relay).
    KTProcessBridge(bool server, uint32_t key);
    virtual ~KTProcessBridge();
    KTProcessBridge(const KTProcessBridge&) = delete;
    KTProcessBridge& operator=(const KTProcessBridge&) = delete;

    int initialize() { return 0; }
    void uninitialize() { _initialized = 0; }
    bool isServer() const { return _server; }
    uint32_t getKey() const { return _key; }
    // Registration and block both succeeded.
    bool isUsable() const { return _sharedBlock != nullptr; }

    // Writes length bytes into the block and rings the other end. Answers
    // length, or 0 when the other end is absent, does not take the doorbell
    // within 2 s, or length lies outside 1 to 65531. A failed send forgets the
    // other end, which the next send looks up again.
    int sendData(const void* bytes, int length);
    // Waits up to timeoutMilliseconds for the other end's doorbell, then
    // copies the block's message into destination. Answers its length, or 0
    // when none came, the length word lies outside 1 to 65531 or exceeds
    // capacity (nothing is copied then).
    int receiveData(void* destination, int capacity, int timeoutMilliseconds);

    // True when an end of that kind is registered for the key.
    static bool isClientRunning(uint32_t key);
    static bool isServerRunning(uint32_t key);
    // The port of the end opposite to server (retained, for the caller to
    // release), or nil when that end is not there.
    static KTMessagePort* findRemotePort(bool server, uint32_t key);
    static std::string getServiceName(bool server, uint32_t key);
    // Removes the key's shared block; ends already attached keep theirs.
    static void removeSharedBlock(uint32_t key);

private:
    int32_t _initialized = 0;
    bool _server = false;
    uint32_t _key = 0;
    unsigned char* _sharedBlock = nullptr;
    KTMessagePort* _localPort = nullptr;
    KTMessagePort* _remotePort = nullptr;
    KTProcessBridgeDoorbell* _doorbell = nullptr;
};
