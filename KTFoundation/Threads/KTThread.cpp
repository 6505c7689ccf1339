#include "KTFoundation/Threads/KTThread.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Threads/KTCondition.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "Platform/System/PlatformScheduling.h"

#include <cstring>

KT_IMPLEMENT_CLASS(KTThread, KTObject)

static KTThreadMapEntry* gThreadMap = nullptr;
static KTLock* _threadMapLock = nullptr;
static KTCondition* gStartupCondition = nullptr;
static pthread_key_t _pthread_key;
static bool gMultiProcessing = false;

// The current thread's object, kept beside the thread-specific key so that the
// look-up on hot paths (release, autorelease, every protected block) is one
// thread-local read.
static thread_local KTThread* tCurrentThread = nullptr;
static thread_local int tDeallocationDepth = 0;
static thread_local bool tIsPrepared = false;

static void lockMap()
{
    if (gMultiProcessing && _threadMapLock)
        _threadMapLock->lock();
}

static void unlockMap()
{
    if (gMultiProcessing && _threadMapLock)
        _threadMapLock->unlock();
}

// Adopted threads leave the map when they end; started threads belong to
// whoever started them.
void _KTThreadKeyDestructor(void* value)
{
    KTThread* thread = static_cast<KTThread*>(value);
    if (!thread || !thread->_isAdopted)
        return;
    // Keep the thread reachable while its object tears down.
    pthread_setspecific(_pthread_key, thread);
    tCurrentThread = thread;
    thread->release();
    tCurrentThread = nullptr;
    pthread_setspecific(_pthread_key, nullptr);
}

//==============================================================================
// The thread map

void KTInitThreadMapIfNeeded()
{
    if (gMultiProcessing && !gStartupCondition) {
        gStartupCondition = KTNewObject<KTCondition>();
        _threadMapLock = KTNewObject<KTLock>();
    }
    if (gThreadMap)
        return;
    lockMap();
    if (!gThreadMap) {
        auto* map = (KTThreadMapEntry*)KTMalloc(int(sizeof(KTThreadMapEntry) * kKTThreadMapSize));
        std::memset((void*)map, 0, sizeof(KTThreadMapEntry) * kKTThreadMapSize);
        gThreadMap = map;
    }
    unlockMap();
}

static KTThreadMapEntry* findEntryWithTid(pthread_t threadID)
{
    for (int i = 0; i < kKTThreadMapSize; ++i)
        if (gThreadMap[i].used && pthread_equal(gThreadMap[i].threadID, threadID))
            return &gThreadMap[i];
    return nullptr;
}

static KTThreadMapEntry* firstFreeEntry()
{
    for (int i = 0; i < kKTThreadMapSize; ++i)
        if (!gThreadMap[i].used)
            return &gThreadMap[i];
    return nullptr;
}

KTThreadMapEntry* KTThreadMapEntryWithTid(pthread_t threadID)
{
    KTInitThreadMapIfNeeded();
    lockMap();
    KTThreadMapEntry* entry = findEntryWithTid(threadID);
    unlockMap();
    return entry;
}

KTThreadMapEntry* KTCreateThreadMapEntryWithTid(pthread_t threadID)
{
    KTInitThreadMapIfNeeded();
    lockMap();
    KTThreadMapEntry* entry = findEntryWithTid(threadID);
    if (!entry) {
        entry = firstFreeEntry();
        if (entry) {
            // Claim the entry before creating the object, whose creation may
            // itself ask for the current thread.
            entry->threadID = threadID;
            entry->used = 1;
            KTThread* thread = KTNewObject<KTThread>();
            thread->_threadID = threadID;
            thread->_isAdopted = true;
            entry->thread = thread;
        }
    }
    unlockMap();
    return entry;
}

KTThreadMapEntry* KTEnterThreadMapEntry(KTThread* thread)
{
    KTInitThreadMapIfNeeded();
    KTThreadMapEntry* entry = firstFreeEntry();
    if (entry) {
        entry->threadID = thread->getThreadID();
        entry->thread = thread;
        entry->used = 1;
    }
    return entry;
}

static void clearEntryHolding(KTThread* thread)
{
    if (!gThreadMap)
        return;
    for (int i = 0; i < kKTThreadMapSize; ++i)
        if (gThreadMap[i].used && gThreadMap[i].thread == thread) {
            gThreadMap[i] = KTThreadMapEntry{};
            return;
        }
}

void KTDeleteThreadMapEntryForThread(KTThread* thread)
{
    lockMap();
    clearEntryHolding(thread);
    unlockMap();
}

KTThreadMapEntry* KTThread::_getMapEntry()
{
    if (!gThreadMap)
        return nullptr;
    lockMap();
    KTThreadMapEntry* found = nullptr;
    for (int i = 0; i < kKTThreadMapSize && !found; ++i)
        if (gThreadMap[i].used && gThreadMap[i].thread == this)
            found = &gThreadMap[i];
    unlockMap();
    return found;
}

//==============================================================================

KTThread::KTThread()
{
    std::memset(_conversionScratch, 0, sizeof(_conversionScratch));
}

void KTThread::initObject()
{
    KTObject::initObject();
    if (!_autoreleasePoolStack) {
        _autoreleasePoolStack = KTNewObject<KTList>();
        _autoreleasePoolStack->disableRetainCounting();
    }
}

void KTThread::releaseObjects()
{
    // Out of the map first: a distributed post reaches this thread's center
    // only through the map, under its lock.
    KTDeleteThreadMapEntryForThread(this);
    KTReleaseAndClear(_notificationCenter);
    KTReleaseAndClear(_autoreleasePoolStack);
    KTObject::releaseObjects();
}

bool KTThread::enableMultiProcessing()
{
    if (gMultiProcessing)
        return true;
    gMultiProcessing = pthread_key_create(&_pthread_key, _KTThreadKeyDestructor) == 0;
    return gMultiProcessing;
}

void KTThread::disableMultiProcessing() { gMultiProcessing = false; }
bool KTThread::isMultiProcessingEnabled() { return gMultiProcessing; }

KTThread* KTThread::getCurrentThread()
{
    if (gMultiProcessing) {
        if (KTThread* cached = tCurrentThread) [[likely]]
            return cached;
        if (auto* stored = static_cast<KTThread*>(pthread_getspecific(_pthread_key))) {
            tCurrentThread = stored;
            return stored;
        }
    }
    KTRealTimeCheckPoint("KTThread::getCurrentThread adopting a thread");
    pthread_t self = pthread_self();
    KTThreadMapEntry* entry = KTThreadMapEntryWithTid(self);
    if (!entry)
        entry = KTCreateThreadMapEntryWithTid(self);
    if (!entry) {
        KTExitOnError("The thread map is full: cannot adopt another thread (%i threads).", kKTThreadMapSize);
        return nullptr;
    }
    KTThread* thread = entry->thread;
    if (gMultiProcessing) {
        pthread_setspecific(_pthread_key, thread);
        tCurrentThread = thread;
    }
    return thread;
}

pthread_t KTThread::getCurrentThreadID() { return pthread_self(); }

KTThread* KTThread::prepareCurrentThread()
{
    KTThread* thread = getCurrentThread();
    tIsPrepared = thread != nullptr;
    return thread;
}

bool KTThread::isCurrentThreadPrepared() noexcept { return tIsPrepared || tCurrentThread != nullptr; }

void* KTThreadHandler(void* argument)
{
    KTThread* thread = static_cast<KTThread*>(argument);
    thread->_isRunning = true;
    if (gMultiProcessing) {
        // Stored before the map is touched, so this thread never waits for the
        // lock its creator holds on its behalf.
        tCurrentThread = thread;
        KTAssert(pthread_setspecific(_pthread_key, thread) == 0);
    }
    KTEnterThreadMapEntry(thread);
    if (gMultiProcessing)
        gStartupCondition->signal();
    thread->_threadFunction(thread->_functionArgument);
    // Once this thread has ended, a thread started later may be given its
    // identifier: the entry stays the owner's (found by its object) but no
    // longer answers for the identifier, so that thread is adopted as one of
    // its own instead of being handed this one's object and pools.
    lockMap();
    for (int i = 0; gThreadMap && i < kKTThreadMapSize; ++i)
        if (gThreadMap[i].used && gThreadMap[i].thread == thread)
            gThreadMap[i].threadID = pthread_t{};
    unlockMap();
    // The owner may release the object as soon as it sees the thread stop, so
    // the thread lets go of it first: the key's destructor must not find it.
    if (gMultiProcessing) {
        pthread_setspecific(_pthread_key, nullptr);
        tCurrentThread = nullptr;
    }
    thread->_isRunning = false;
    return nullptr;
}

KTThread* KTThread::detachThreadWithFunction(Function function, void* argument)
{
    KTThread* thread = KTNewObject<KTThread>();
    thread->_threadFunction = function;
    thread->_functionArgument = argument;
    KTInitThreadMapIfNeeded();
    lockMap();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    int result = pthread_create(&thread->_threadID, &attributes, KTThreadHandler, thread);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        KTLog("pthread_create() failed. %i", result);
        unlockMap();
        thread->release();
        return nullptr;
    }
    if (gMultiProcessing)
        gStartupCondition->waitForSignal();
    unlockMap();
    return thread;
}

void KTThread::threadIterationWillStart()
{
    KTInitThreadMapIfNeeded();
    lockMap();
}

void KTThread::threadIterationDidStop()
{
    if (gMultiProcessing)
        KTAssert(_threadMapLock);
    unlockMap();
}

int KTThread::getThreadCount()
{
    if (!gThreadMap)
        return 0;
    int count = 0;
    for (int i = 0; i < kKTThreadMapSize; ++i)
        count += gThreadMap[i].used ? 1 : 0;
    return count;
}

KTThread* KTThread::getThreadAtIndex(int index)
{
    if (!gThreadMap || index < 0)
        return nullptr;
    for (int i = 0; i < kKTThreadMapSize; ++i)
        if (gThreadMap[i].used && index-- == 0)
            return gThreadMap[i].thread;
    return nullptr;
}

void KTThread::yieldToOtherThread() { Platform::yieldProcessor(); }

void KTThread::exitCurrentThread() { pthread_exit(nullptr); }

void KTThread::waitUntilFinished() const
{
    // The handler's last touch of the object is clearing the running flag.
    while (isRunning())
        sleepCurrentThread(0.001);
}

void KTThread::sleepCurrentThread(double seconds)
{
    KTAssert(seconds >= 0);
    long milliseconds = long(seconds * 1000.0);
    int result = Platform::sleepMilliseconds(milliseconds);
    if (result != 0) {
        KTLog("thread_switch() failed. %i", result);
        Platform::yieldProcessor();
    }
}

int KTThread::getCountOfActiveProcessors() { return Platform::getProcessorCount(); }

//==============================================================================

void KTThread::setIsMainThread(bool isMain) { _isMainThread = isMain; }

KTNotificationCenter* KTThread::getNotificationCenter()
{
    if (!_notificationCenter) {
        // Published under the map lock, which the distributed center holds
        // while it reads the field from other threads.
        KTNotificationCenter* center = KTNewObject<KTNotificationCenter>();
        lockMap();
        _notificationCenter = center;
        unlockMap();
    }
    return _notificationCenter;
}

void* KTThread::_getConversionScratch(int index)
{
    KTAssert(index >= 0 && index < kKTConversionScratchCount);
    return _conversionScratch[index];
}

int KTThread::terminate() { return pthread_cancel(_threadID); }

int KTThread::getThreadPriority() { return Platform::getThreadPriority(_threadID); }

void KTThread::setThreadPriority(int priority)
{
    int result = Platform::setThreadPriority(_threadID, priority, priority != Platform::kTimeCriticalPriority);
    if (result != 0)
        KTLog("Cannot set THREAD_EXTENDED_POLICY: %i %s\n", result, std::strerror(result));
    int currentPriority = getThreadPriority();
    KTAssert(currentPriority != 0);
}

int KTThread::_getDeallocationDepth() { return tDeallocationDepth; }
void KTThread::_enterDeallocation() { tDeallocationDepth++; }
void KTThread::_leaveDeallocation() { tDeallocationDepth--; }
