/*
 * Passes messages between two processes through one shared block, with a message port at each end
 * as the signal that the block holds something new. A send writes the length and payload, then
 * rings the other end's port; that port's callback raises a counter, and a receive waits for the
 * counter before it copies the message out. The block holds a single message and has no lock of
 * its own, so the two ends must take turns.
 */
#include "KTAudio/Bridge/KTProcessBridge.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMessagePort.h"
#include "KTFoundation/Values/KTData.h"
#include "Platform/Processes/PlatformSharedMemory.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

// The doorbells rung at one end, counted by the port's receive thread and
// taken by the end's own thread.
struct KTProcessBridgeDoorbell : public KTObject {
    std::mutex mutex;
    std::condition_variable rung;
    // Rings not yet taken, guarded by mutex. A count lets a ring that arrives before the wait
    // begins still be seen.
    int pending = 0;
};

namespace {

constexpr int32_t kDoorbellMessageID = 9999;

KTString* doorbellKey()
{
    return KTSTR("KTProcessBridgeDoorbell");
}

// The key as eight hex digits, for instance bridge-63726573. The name doesn't tell the ends apart,
// so both open the same block, whereas their port names differ.
std::string blockName(uint32_t key)
{
    char name[32];
    std::snprintf(name, sizeof name, "bridge-%08x", key);
    return name;
}

// Finds the doorbell through the port's user dictionary. The content of the message is ignored:
// any message to the port counts as one ring.
KTData* ringDoorbell(KTMessagePort* port, KTData*)
{
    auto* doorbell = static_cast<KTProcessBridgeDoorbell*>(port->getUserDictionary()->getObjectForKey(doorbellKey()));
    if (doorbell) {
        std::lock_guard<std::mutex> guard(doorbell->mutex);
        ++doorbell->pending;
        doorbell->rung.notify_one();
    }
    return nullptr;
}

// Every byte of the name as one character, so that a key's zero or high bytes keep their place.
KTString* portName(const std::string& name)
{
    // Where char is signed, a byte such as 0xE9 is widened to 0xFFE9 here; the loop below sets it
    // to 0x00E9.
    std::vector<unsigned short> units(name.begin(), name.end());
    for (size_t i = 0; i < name.size(); ++i)
        units[i] = uint8_t(name[i]);
    return KTString::createWithCharacters(units.data(), int(units.size()));
}

} // namespace

std::string KTProcessBridge::getServiceName(bool server, uint32_t key)
{
    std::string name;
    // Key 0x63726573 gives the bytes 73 65 72 63, so the name of end A begins with sercA.
    for (int i = 0; i < 4; ++i)
        name.push_back(char((key >> (8 * i)) & 0xFF));
    name.push_back(server ? 'B' : 'A');
    name += "_BREVANT_AUDIO_BRIDGE";
    return name;
}

KTProcessBridge::KTProcessBridge(bool server, uint32_t key) : _server(server), _key(key)
{
    KTScopedAutoreleasePool pool;
    _doorbell = new KTProcessBridgeDoorbell;
    _doorbell->_initNewObject();
    KTDictionary* user = KTNewObject<KTDictionary>();
    user->autorelease();
    user->setObjectForKey(_doorbell, doorbellKey());
    const std::string name = getServiceName(server, key);
    KTMessagePort* port = KTMessagePort::registerMessagePortWithName(
        portName(name), ringDoorbell, kBlockSize, 63, user);
    if (!port)
        return;
    _localPort = port;
    // Retained because the pool of this constructor drains on return. If registration failed, the
    // block pointer stays null, and that alone makes sends and receives answer 0.
    _localPort->retain();
    // The block only after the name is ours, so a refused end touches no block.
    Platform::SharedMemory memory;
    if (Platform::openSharedMemory(blockName(key), kBlockSize, &memory) == 0)
        _sharedBlock = static_cast<unsigned char*>(memory.address);
}

KTProcessBridge::~KTProcessBridge()
{
    _initialized = 0;
    KTScopedAutoreleasePool pool;
    KTReleaseAndClear(_localPort);
    KTReleaseAndClear(_remotePort);
    if (_sharedBlock) {
        Platform::SharedMemory memory;
        // Only the address was kept, so the record is rebuilt with the fixed size to close it. The
        // block's name is removed by a separate call.
        memory.address = _sharedBlock;
        memory.size = kBlockSize;
        Platform::closeSharedMemory(&memory);
        _sharedBlock = nullptr;
    }
    KTReleaseAndClear(_doorbell);
}

KTMessagePort* KTProcessBridge::findRemotePort(bool server, uint32_t key)
{
    KTScopedAutoreleasePool pool;
    // server names the asking end, so the name looked up is the opposite one: isClientRunning
    // passes true to find end A.
    const std::string name = getServiceName(!server, key);
    KTMessagePort* port = KTMessagePort::connectToMessagePortWithName(
        portName(name));
    if (port)
        port->retain();
    return port;
}

bool KTProcessBridge::isClientRunning(uint32_t key)
{
    KTMessagePort* port = findRemotePort(true, key);
    const bool running = port != nullptr;
    KTReleaseAndClear(port);
    return running;
}

bool KTProcessBridge::isServerRunning(uint32_t key)
{
    KTMessagePort* port = findRemotePort(false, key);
    const bool running = port != nullptr;
    KTReleaseAndClear(port);
    return running;
}

void KTProcessBridge::removeSharedBlock(uint32_t key)
{
    Platform::removeSharedMemory(blockName(key));
}

int KTProcessBridge::sendData(const void* bytes, int length)
{
    if (!_sharedBlock || !bytes || length < 1 || length > kMaximumPayload)
        return 0;
    KTScopedAutoreleasePool pool;
    if (!_remotePort)
        _remotePort = findRemotePort(_server, _key);
    if (!_remotePort)
        return 0;
    const uint32_t word = uint32_t(length);
    // Length and payload must be in place before the ring, since the other end may read as soon as
    // it wakes. A message still unread in the block is overwritten.
    std::memcpy(_sharedBlock, &word, 4);
    std::memcpy(_sharedBlock + 4, bytes, size_t(length));
    KTData* doorbell = KTData::createWithBytes(&kDoorbellMessageID, sizeof kDoorbellMessageID);
    KTMessagePort* remote = _remotePort;
    KTException* failure =
        KTCatchException([remote, doorbell] { remote->sendMessage(doorbell, kSendTimeoutMilliseconds / 1000.0); });
    if (failure) {
        // Dropping the port makes the next send look the name up afresh, which finds an end that
        // has been restarted.
        KTReleaseAndClear(_remotePort);
        return 0;
    }
    return length;
}

int KTProcessBridge::receiveData(void* destination, int capacity, int timeoutMilliseconds)
{
    if (!_sharedBlock || !destination || !_doorbell)
        return 0;
    {
        std::unique_lock<std::mutex> lock(_doorbell->mutex);
        // The condition is tested before and after waiting, so an earlier ring returns at once and
        // a spurious wake-up doesn't count. A negative timeout becomes 0 and just polls.
        if (!_doorbell->rung.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMilliseconds, 0)),
                [this] { return _doorbell->pending > 0; }))
            return 0;
        --_doorbell->pending;
    }
    // The length word is read once; the payload is copied with that length only.
    uint32_t length = 0;
    std::memcpy(&length, _sharedBlock, 4);
    // The other process can change the block at any time, so the test and the copy use the same
    // local value. The ring has been taken by now: a refused message is not announced again.
    if (length < 1 || length > uint32_t(kMaximumPayload) || length > uint32_t(std::max(capacity, 0)))
        return 0;
    std::memcpy(destination, _sharedBlock + 4, length);
    return int(length);
}
