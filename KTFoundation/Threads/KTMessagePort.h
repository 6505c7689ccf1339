// KTMessagePort: request and reply messages between processes of the same
// user through a named port. A server registers a port under a name and
// answers each request on a receive thread of its own through a callback; a
// client connects to the name and sends requests, waiting a given time for
// each reply. Messages are opaque byte blocks; their contents are the
// callers' business.
//
//     static KTData* answer(KTMessagePort* port, KTData* request) { return reply; }
//     KTMessagePort* server = KTMessagePort::registerMessagePortWithName(name, answer, 65536, 63, nullptr);
//     KTMessagePort* client = KTMessagePort::connectToMessagePortWithName(name);
//     KTData* reply = client->sendMessage(request, 1.0);   // valid until the next send
//
// Ports are Unix-domain sequenced-packet sockets in a private folder of the
// user's runtime directory; both sides refuse peers of other users, and every
// packet is checked against its length before it is read. A reply that comes
// after its request timed out is dropped, never taken for a later reply.
//
// Threads: the callback runs on the receive thread. sendMessage blocks its
// caller up to the time-out and must not be called by two threads on one port
// at a time. A server may be released on any thread, its receive thread
// included (from the callback).
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <vector>

class KTData;
class KTThread;
struct KTMessagePortReceiver;

class KTMessagePort : public KTObject {
    KT_DECLARE_CLASS(KTMessagePort)
public:
    // Answers one request (nil when it had no bytes) with the reply, or nil or
    // an empty data object for none. The reply must stay valid until the
    // callback is called again: autoreleasing it is enough.
    using Callback = KTData* (*)(KTMessagePort* port, KTData* request);

    void initObject() override;
    void releaseObjects() override;

    // A server port (autoreleased), or nil when the name is taken or the port
    // cannot be made. The name must be shorter than 256 characters; sizeHint
    // is not used; priority is the receive thread's.
    static KTMessagePort* registerMessagePortWithName(KTString* name, Callback callback, int sizeHint, int priority,
        KTDictionary* userDictionary);
    // A client port (autoreleased), or nil when no port of that name exists.
    static KTMessagePort* connectToMessagePortWithName(KTString* name);

    // Sends the request and answers the reply, or nil when the server sent
    // none. The answered object is reused by the next call; its bytes stay
    // valid until then. Raises "KTMessagePortTimeoutException" when sending
    // or waiting takes longer than timeout seconds and
    // "KTMessagePortDisconnectException" when the port is gone.
    KTData* sendMessage(KTData* message, double timeout);

    static KTData* createDataWithLength(int length);
    KTThread* getReceiveThread() { return _receiveThread; }
    KTDictionary* getUserDictionary() { return _userDictionary; }

private:
    // Server side: shared with the receive thread.
    KTMessagePortReceiver* _receiver = nullptr;
    KTThread* _receiveThread = nullptr;
    KTDictionary* _userDictionary = nullptr;
    // Client side.
    int _connection = -1;
    uint32_t _sequence = 0;
    std::vector<char> _replyBytes;
    KTData* _replyData = nullptr;
};

KTObject* _KTNew_KTMessagePort();

// The two-word transition vector older calling conventions call through: the
// function's address, then the block's own address.
void* _KT_NewCFMFromMachO(void* function);
void _KT_DisposeCFMFromMachO(void* block);
