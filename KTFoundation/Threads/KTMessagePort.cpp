/*
 * Runs a local request and reply channel in which one background thread serves the clients of a
 * registered name. Registration builds a receiver record with the listening socket, a wake pipe
 * and two conditions, then starts the thread, which polls, reads a packet, runs the callback and
 * sends the result back under the request's sequence number. On the client side, sending writes
 * one numbered packet and reads until a packet with that number arrives. Teardown sets the stop
 * flag, writes to the pipe and then either waits for the thread or, when already on it, leaves the
 * record for the thread to free.
 */
#include "KTFoundation/Threads/KTMessagePort.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTCondition.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTData.h"
#include "Platform/Processes/PlatformChildProcess.h"
#include "Platform/Processes/PlatformMessageSocket.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <string>
#include <unistd.h>

KT_IMPLEMENT_CLASS(KTMessagePort, KTObject)

// What the receive thread works on. It outlives the port when the port is
// released on the receive thread itself; the thread then frees it.
struct KTMessagePortReceiver {
    // Becomes null when the callback releases the port. The loop tests stopping before each
    // request, so the callback is not run with that null.
    KTMessagePort* port = nullptr; // not retained
    KTMessagePort::Callback callback = nullptr;
    std::string path;
    int listening = -1;
    // The thread polls wake[0]; releaseObjects writes to wake[1].
    int wake[2] = {-1, -1};
    KTCondition* started = nullptr;
    KTCondition* ended = nullptr;
    std::atomic<bool> stopping{false};
    // Set on the receive thread when the port is released there.
    bool freedByReceiveThread = false;

    // Also runs for a receiver that registration gave up on halfway, whose later descriptors are
    // still -1 and whose conditions are still null.
    ~KTMessagePortReceiver()
    {
        Platform::closeDescriptor(listening);
        Platform::closeDescriptor(wake[0]);
        Platform::closeDescriptor(wake[1]);
        KTReleaseAndClear(started);
        KTReleaseAndClear(ended);
    }
};

namespace {

// Replies wait at most this long for room in a slow client's socket.
constexpr int kReplySendTimeoutMilliseconds = 1000;

// Copies the text so that the converted C string can be freed here; a failed conversion gives an
// empty name.
std::string socketName(KTString* name)
{
    char* utf8 = name->getCStringWithEncoding(KTStringEncodingUTF8);
    std::string text = utf8 ? utf8 : "";
    KTFree(utf8);
    return text;
}

void serveRequest(KTMessagePortReceiver* receiver, KTAutoreleasePool* pool, int connection, uint32_t sequence,
    std::vector<char>& request)
{
    // The previous reply lived until now.
    pool->releaseCollectedObjects();
    // Wraps the loop's receive buffer without copying. The next request overwrites those bytes, so
    // a callback that needs them later must copy them.
    KTData* requestData = request.empty() ? nullptr : KTData::createWithBytesNoCopy(request.data(), int(request.size()));
    KTData* reply = nullptr;
    // An exception must not leave the receive thread's loop. It is turned into an empty reply, so
    // the client gets an answer instead of waiting for its time-out.
    KTException* failure = KTCatchException([&] { reply = receiver->callback(receiver->port, requestData); });
    if (failure)
        reply = nullptr;
    int length = reply ? reply->getLength() : 0;
    if (length > 0)
        reply->lockAddress();
    // An empty packet is sent even when there is no reply, and sendMessage turns it into nil. The
    // request's sequence number goes back unchanged because the client matches replies by it.
    Platform::sendMessagePacket(connection, sequence, length > 0 ? reply->getBytes() : nullptr, size_t(length),
        kReplySendTimeoutMilliseconds);
    if (length > 0)
        reply->unlockAddress();
}

void receiveLoop(void* argument)
{
    auto* receiver = static_cast<KTMessagePortReceiver*>(argument);
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    receiver->started->signal();
    std::vector<int> clients;
    std::vector<char> request;
    std::vector<pollfd> fds;
    while (!receiver->stopping.load()) {
        // The list is rebuilt each round: slot 0 is the wake pipe, slot 1 the listening socket,
        // and slot i from 2 on belongs to clients[i - 2], so slot 4 is clients[2].
        fds.clear();
        fds.push_back({receiver->wake[0], POLLIN, 0});
        fds.push_back({receiver->listening, POLLIN, 0});
        for (int client : clients)
            fds.push_back({client, POLLIN, 0});
        // Waits without limit, so an idle thread notices a stop only through the wake pipe.
        int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            int client = -1;
            // The new client has no slot in this round's fds; it is first polled in the next
            // round.
            if (Platform::acceptMessageSocketClient(receiver->listening, &client) == 0)
                clients.push_back(client);
        }
        // The stop flag is tested again for each client because the callback may have released the
        // port during the previous request.
        for (size_t i = 2; i < fds.size() && !receiver->stopping.load(); ++i) {
            if (!fds[i].revents)
                continue;
            int& client = clients[i - 2];
            uint32_t sequence = 0;
            int result = Platform::receiveMessagePacket(client, &sequence, request, 0);
            // With a wait of 0 this means that no packet was ready; the client stays connected.
            if (result == ETIMEDOUT)
                continue;
            if (result != 0) {
                // Gone, or a packet that lies about its length: the peer is dropped.
                Platform::closeDescriptor(client);
                continue;
            }
            serveRequest(receiver, pool, client, sequence, request);
        }
        // Dropped clients are removed only after the walk, since erasing earlier would shift the i
        // - 2 mapping. This relies on closeDescriptor leaving -1 in the slot.
        std::erase(clients, -1);
    }
    for (int& client : clients)
        Platform::closeDescriptor(client);
    // Drained before the end is announced, so the last reply and other objects pooled by callbacks
    // go while the receiver still exists.
    pool->release();
    // The receiver must not be touched after either branch: it is deleted here, or the thread
    // waiting on ended may delete it.
    if (receiver->freedByReceiveThread)
        delete receiver;
    else
        receiver->ended->signal();
}

// Waits until the thread has ended; all it did happens before what follows.
void waitUntilEnded(KTThread* thread)
{
    while (thread->isRunning())
        KTThread::yieldToOtherThread();
}

// At the task's end, the object of a receive thread that freed its own port
// goes once the thread has ended.
void releaseEndedReceiveThread(void* object)
{
    auto* thread = static_cast<KTThread*>(object);
    waitUntilEnded(thread);
    thread->release();
}

} // namespace

void KTMessagePort::initObject()
{
    KTObject::initObject();
    _replyData = KTNewObject<KTData>();
}

void KTMessagePort::releaseObjects()
{
    if (KTMessagePortReceiver* receiver = _receiver) {
        // Cleared first, so a repeated call finds nothing to stop. Client ports have no receiver
        // and skip this block.
        _receiver = nullptr;
        // Stored before the pipe is written, so the flag is already set when the thread wakes.
        receiver->stopping.store(true);
        // The name is free again at once.
        Platform::removeMessageSocket(receiver->path);
        char wake = 1;
        ssize_t ignored = ::write(receiver->wake[1], &wake, 1);
        (void)ignored;
        // Waiting here on the receive thread itself would never finish, since that same thread has
        // to signal ended.
        if (_receiveThread && KTThread::getCurrentThread() == _receiveThread) {
            // The thread ends after the callback returns and frees what it
            // shares; its object must outlive it, so the process keeps it
            // until the thread has ended.
            receiver->port = nullptr;
            receiver->freedByReceiveThread = true;
            KTTask::getCurrentTask()->registerCleanUpHandler(releaseEndedReceiveThread, _receiveThread);
            // The reference now belongs to the clean-up handler; clearing the field keeps the
            // release below from dropping it a second time.
            _receiveThread = nullptr;
        } else {
            if (_receiveThread) {
                receiver->ended->waitForSignal();
                // The signal alone is not enough: the thread may still be inside signal() on a
                // condition that the delete below frees.
                waitUntilEnded(_receiveThread);
            }
            delete receiver;
        }
    }
    KTReleaseAndClear(_receiveThread);
    KTReleaseAndClear(_userDictionary);
    Platform::closeDescriptor(_connection);
    // Released before the buffer is cleared, because it may still point into _replyBytes.
    KTReleaseAndClear(_replyData);
    _replyBytes.clear();
    KTObject::releaseObjects();
}

KTMessagePort* KTMessagePort::registerMessagePortWithName(KTString* name, Callback callback, int, int priority,
    KTDictionary* userDictionary)
{
    KTMessagePort* port = KTNewObject<KTMessagePort>();
    // Autoreleased at once, so the early nil returns below need no release of their own.
    port->autorelease();
    KTAssert(name);
    KTAssert(name->getLength() < 256);
    KTAssert(callback);
    KTAssign(port->_userDictionary, userDictionary);

    std::optional<std::string> path = Platform::getMessageSocketPath(socketName(name));
    if (!path)
        return nullptr;
    auto* receiver = new KTMessagePortReceiver;
    receiver->port = port;
    receiver->callback = callback;
    receiver->path = *path;
    // On failure the socket path is left alone, as it may belong to another port that holds the
    // name. Once listening has succeeded the path is this port's, and later failures remove it.
    if (Platform::listenOnMessageSocket(*path, &receiver->listening) != 0) {
        delete receiver;
        return nullptr;
    }
    if (Platform::createPipe(receiver->wake) != 0) {
        Platform::removeMessageSocket(receiver->path);
        delete receiver;
        return nullptr;
    }
    receiver->started = KTNewObject<KTCondition>();
    receiver->ended = KTNewObject<KTCondition>();
    KTThread* thread = KTThread::detachThreadWithFunction(receiveLoop, receiver);
    if (!thread) {
        Platform::removeMessageSocket(receiver->path);
        delete receiver;
        return nullptr;
    }
    // From here on the port owns the receiver, and releaseObjects is what stops the thread and
    // settles who frees the record.
    port->_receiver = receiver;
    port->_receiveThread = thread;
    thread->setThreadPriority(priority);
    // Returns only after receiveLoop has created its pool and signalled.
    receiver->started->waitForSignal();
    KTThread::yieldToOtherThread();
    return port;
}

KTMessagePort* KTMessagePort::connectToMessagePortWithName(KTString* name)
{
    KTAssert(name);
    KTAssert(name->getLength() < 256);
    KTMessagePort* port = KTNewObject<KTMessagePort>();
    port->autorelease();
    std::optional<std::string> path = Platform::getMessageSocketPath(socketName(name));
    if (!path || Platform::connectToMessageSocket(*path, &port->_connection) != 0)
        return nullptr;
    return port;
}

KTData* KTMessagePort::sendMessage(KTData* message, double timeout)
{
    // Also the case for a server port, whose _connection stays -1.
    if (_connection < 0)
        KTException::raise(KTSTR("KTMessagePortDisconnectException"));
    int length = message ? message->getLength() : 0;
    KTAssert(size_t(length) <= Platform::kMaxMessagePayload);
    // Converts seconds to whole milliseconds: 1.5 gives 1500, 0.0004 gives 0, and 3000000 would
    // give 3000000000, so it is capped at INT_MAX. Zero and negative values give 0.
    int milliseconds = timeout <= 0 ? 0 : timeout * 1000.0 >= double(INT_MAX) ? INT_MAX : int(timeout * 1000.0);
    const uint32_t sequence = ++_sequence;

    if (length > 0)
        message->lockAddress();
    // The result is examined only after the unlock, so a raise does not leave the message locked.
    int result = Platform::sendMessagePacket(_connection, sequence, length > 0 ? message->getBytes() : nullptr,
        size_t(length), milliseconds);
    if (length > 0)
        message->unlockAddress();
    for (;;) {
        // A failed send skips the receive and goes straight to the checks that raise.
        if (result == 0) {
            uint32_t replySequence = 0;
            result = Platform::receiveMessagePacket(_connection, &replySequence, _replyBytes, milliseconds);
            // The late reply to a request that timed out earlier.
            if (result == 0 && replySequence != sequence)
                continue;
        }
        if (result == ETIMEDOUT)
            KTException::raise(KTSTR("KTMessagePortTimeoutException"));
        if (result != 0)
            KTException::raise(KTSTR("KTMessagePortDisconnectException"));
        break;
    }
    if (_replyBytes.empty())
        return nullptr;
    // Points the one reused object at _replyBytes without copying, which is why the next call
    // invalidates the earlier answer.
    _replyData->initWithBytesNoCopy(_replyBytes.data(), int(_replyBytes.size()));
    return _replyData;
}

KTData* KTMessagePort::createDataWithLength(int length) { return KTData::createWithSize(length); }

// The caller owns the block and gives it back through _KT_DisposeCFMFromMachO, which frees the two
// words but not the function.
void* _KT_NewCFMFromMachO(void* function)
{
    auto** block = static_cast<void**>(KTMalloc(int(2 * sizeof(void*))));
    block[0] = function;
    block[1] = block;
    return block;
}

void _KT_DisposeCFMFromMachO(void* block) { KTFree(block); }
