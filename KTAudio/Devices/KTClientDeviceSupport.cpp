/*
 * Gives host-driven devices their shared helpers: a running latency mean, transport start and
 * stop, a document query, a device lookup through a port, and a message receive loop. The
 * transport helpers either post a request, when the manager limits the change to the main thread,
 * or carry it out on the calling thread. The lookup reads back the key that the dictionary helper
 * wrote.
 */
#include "KTAudio/Devices/KTClientDeviceSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Bridge/KTProcessBridge.h"
#include "KTAudio/Bridge/KTProcessBridgeMessages.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTMessagePort.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTNumber.h"

void KTClientDeviceLatency::add(uint32_t frames, double rate) noexcept
{
    // The negated comparison also turns away a NaN rate, which would otherwise stay in the sum for
    // 16 calls.
    if (frames == 0 || !(rate > 0.0))
        return;
    _index = (_index + 1) % 16;
    _ring[_index] = 2.0 * frames / rate;
    double sum = 0.0;
    for (double value : _ring)
        sum += value;
    // 0.0625 is 1/16, so empty slots count as zero: 256 frames at 48000 add about 10.67 ms, giving
    // a mean of 0.67 ms after one call and 10.67 ms after sixteen.
    _mean.store(sum * 0.0625, std::memory_order_relaxed);
}

void KTClientDeviceLatency::reset() noexcept
{
    _index = 0;
    for (double& value : _ring)
        value = 0.0;
    _mean.store(0.0, std::memory_order_relaxed);
}

void KTClientDeviceStopPlayback(KTAudioTimeManager* manager)
{
    if (manager->isStoppingPlaybackLimitedToMainThread()) {
        manager->requestStop();
    } else if (manager->isPlaying() && !manager->isGoingToStop() && !manager->isGoingToPlay()) {
        // The setting is off only around these two calls and then gets its former value back.
        const bool inMain = manager->isStoppingPlaybackInMainThread();
        manager->setIsStoppingPlaybackInMainThread(false);
        manager->_prepareStop();
        manager->_concludeStop();
        manager->setIsStoppingPlaybackInMainThread(inMain);
    }
}

void KTClientDeviceStartPlayback(KTAudioTimeManager* manager, double beat)
{
    KTAudioTimeStamp* start = KTAudioTimeStamp::createWithBeat(beat);
    if (manager->isStartingPlaybackLimitedToMainThread()) {
        // The range goes first so that playback starts at the given beat; the stop time is kept.
        manager->requestSetPlayRange(start, manager->getPlayRangeStopTime());
        manager->requestPlay(2);
    } else {
        const bool inMain = manager->isStartingPlaybackInMainThread();
        manager->setIsStartingPlaybackInMainThread(false);
        manager->setPlayRange(start, manager->getPlayRangeStopTime());
        manager->_preparePlay(2);
        manager->_concludePlay();
        manager->setIsStartingPlaybackInMainThread(inMain);
    }
}

bool KTClientDeviceWaitUntilPlaying(KTAudioTimeManager* manager, double seconds)
{
    const double deadline = KTSystemTime() + seconds;
    while (!manager->isPlaying() && KTSystemTime() < deadline)
        KTThread::sleepCurrentThread(0.001);
    // Read again, so a start seen just at the deadline still counts.
    return manager->isPlaying();
}

namespace {
std::atomic<bool (*)()> gDocumentQuery{nullptr};
}

void KTClientDeviceSetDocumentQuery(bool (*hasDocument)())
{
    gDocumentQuery.store(hasDocument);
}

bool KTClientDeviceHasDocument()
{
    bool (*query)() = gDocumentQuery.load();
    // Without a registered query the answer is true.
    return !query || query();
}

KTDictionary* KTClientDeviceCreateUserDictionary(KTObject* device)
{
    KTDictionary* user = KTNewObject<KTDictionary>();
    user->autorelease();
    // Only the address is stored, which does not retain the device: it must outlive lookups
    // through the port.
    user->setObjectForKey(KTNumber::createWithInt64Value(int64_t(reinterpret_cast<intptr_t>(device))),
        KTSTR("KTAudioDeviceKey"));
    return user;
}

KTObject* KTClientDeviceForPort(KTMessagePort* port)
{
    if (!port || !port->getUserDictionary())
        return nullptr;
    auto* number = dynamic_cast<KTNumber*>(port->getUserDictionary()->getObjectForKey(KTSTR("KTAudioDeviceKey")));
    return number ? reinterpret_cast<KTObject*>(intptr_t(number->getInt64Value())) : nullptr;
}

void KTRunBridgeMessageReceiver(uint32_t key, std::atomic<int32_t>& stopFlags, int32_t stopBit,
    std::vector<unsigned char>& buffer, KTBridgeMessageStore store, void* context)
{
    {
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        {
            KTProcessBridge commands(true, key);
            if (KTThread* thread = KTThread::getCurrentThread())
                thread->setThreadPriority(63);
            while (!(stopFlags.load() & stopBit)) {
                const int length =
                    commands.receiveData(buffer.data(), int(buffer.size()), KTProcessBridge::kAnswerTimeoutMilliseconds);
                if (length > 0) {
                    unsigned char answer[4];
                    // Stored before answering, because the answer carries the result.
                    const bool taken = store(context, buffer.data(), length);
                    commands.sendData(answer, KTPrepareResponse(answer, taken));
                } else {
                    KTThread::sleepCurrentThread(0.005);
                }
                KTThread::yieldToOtherThread();
            }
        }
        pool->release();
    }
    // Cleared last, once the bridge and pool are gone, and without touching other bits.
    stopFlags.fetch_and(~stopBit);
}
