/*
 * Keeps one process-wide list of the senders that have outgoing connections, made together with
 * its lock on first need. didBecomeActive and didResignActive add and remove the sender under that
 * lock, while getActiveSenders answers the list itself without taking it. The transport hooks do
 * nothing until a subclass overrides them.
 */
#include "KTAudio/Midi/KTMidiSender.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTLock.h"

KT_IMPLEMENT_CLASS(KTMidiSender, KTMidiComponent)

namespace {
KTList* gActiveSenders = nullptr;
KTLock* gActiveSendersLock = nullptr;

// The list does not retain its senders: a sender leaves it with its last
// connection, and its connections keep it alive until then.
void makeActiveSenders()
{
    // The initializer of a function-local static runs once, even when two threads arrive together;
    // later calls only pass the check.
    static bool made = [] {
        gActiveSenders = KTNewObject<KTList>();
        gActiveSenders->disableRetainCounting();
        gActiveSenders->setCapacity(KTMidiSender::kActiveSenderCapacity);
        gActiveSendersLock = KTNewObject<KTLock>();
        return true;
    }();
    (void)made;
}
} // namespace

void KTMidiSender::initObject()
{
    KTMidiComponent::initObject();
    makeActiveSenders();
}

void KTMidiSender::releaseObjects()
{
    KTMidiComponent::releaseObjects();
}

KTList* KTMidiSender::getActiveSenders()
{
    makeActiveSenders();
    return gActiveSenders;
}

KTLock* KTMidiSender::getActiveSendersLock()
{
    makeActiveSenders();
    return gActiveSendersLock;
}

void KTMidiSender::didBecomeActive()
{
    KTLockGuard guard(getActiveSendersLock());
    // A sender is listed at most once, so the single removal in didResignActive is enough to take
    // it out.
    if (!gActiveSenders->containsObjectIdenticalTo(this))
        gActiveSenders->addObject(this);
}

void KTMidiSender::didResignActive()
{
    KTLockGuard guard(getActiveSendersLock());
    const int index = gActiveSenders->getIndexOfObjectIdenticalTo(this);
    if (index >= 0)
        gActiveSenders->removeObjectAtIndex(index);
}

void KTMidiSender::audioTimeManagerWillStartProcessing(KTAudioTimeManager*, int32_t) {}
void KTMidiSender::audioTimeManagerDidStopProcessing(KTAudioTimeManager*) {}
void KTMidiSender::audioTimeManagerWillStartPlaying(KTAudioTimeManager*) {}
void KTMidiSender::audioTimeManagerDidStartPlaying(KTAudioTimeManager*) {}
void KTMidiSender::audioTimeManagerWillStopPlaying(KTAudioTimeManager*) {}
void KTMidiSender::audioTimeManagerDidStopPlaying(KTAudioTimeManager*) {}
