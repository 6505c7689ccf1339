// KTThread: the framework's object for one thread, holding its per-thread
// state (autorelease pools, notification center, exception handlers,
// conversion scratch). Threads the framework starts enter themselves into the
// process-wide thread map; other threads (the main thread, audio and MIDI
// callbacks) are adopted on their first request, or ahead of time by
// prepareCurrentThread, and leave the map when they end.
//
// Threads: getCurrentThread from any thread; instance state belongs to its own
// thread except where noted.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <atomic>
#include <pthread.h>

class KTList;
class KTNotificationCenter;
struct _KTExceptionHandler;
class KTThread;

struct KTThreadMapEntry {
    pthread_t threadID;
    KTThread* thread;
    unsigned char used;
};

constexpr int kKTThreadMapSize = 1024;
// One conversion scratch value per argument index of a call by name.
constexpr int kKTConversionScratchCount = 8;

class KTThread : public KTObject {
    KT_DECLARE_CLASS(KTThread)
public:
    using Function = void (*)(void*);

    KTThread();
    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Class operations

    static bool enableMultiProcessing();
    static void disableMultiProcessing();
    static bool isMultiProcessingEnabled();

    // The calling thread's object; adopts the thread on its first request.
    // Adopting allocates and locks: inside a real-time scope it is a violation.
    static KTThread* getCurrentThread();
    // Adopts the calling thread now, so that its real-time work later finds
    // its object without allocating. Threads that audio and MIDI libraries
    // create call it before their first real-time callback does real-time
    // work (a back-end whose library gives no earlier hook lets its first
    // callback prepare and output silence). Calling it again changes nothing.
    static KTThread* prepareCurrentThread();
    // True once the calling thread was prepared or started by the framework.
    // Allocates nothing and adopts nothing.
    static bool isCurrentThreadPrepared() noexcept;
    static pthread_t getCurrentThreadID();
    // Starts a detached thread that runs function(argument); the caller owns
    // the answered object. Nil when the thread could not be created.
    static KTThread* detachThreadWithFunction(Function function, void* argument);

    // Bracket for walking the thread map with getThreadCount/getThreadAtIndex.
    static void threadIterationWillStart();
    static void threadIterationDidStop();
    static int getThreadCount();
    static KTThread* getThreadAtIndex(int index);

    static void yieldToOtherThread();
    [[noreturn]] static void exitCurrentThread();
    static void sleepCurrentThread(double seconds);
    static int getCountOfActiveProcessors();

    //==============================================================================
    // Instance operations

    void setIsMainThread(bool isMain);
    bool isMainThread() const { return _isMainThread; }
    bool isRunning() const { return _isRunning.load(std::memory_order_acquire); }
    // Another thread: returns once a started thread has ended its function
    // and will not touch this object again, so its owner may release it.
    void waitUntilFinished() const;
    pthread_t getThreadID() const { return _threadID; }
    int terminate();
    int getThreadPriority();
    void setThreadPriority(int priority);
    // The thread's own notification center, created on the first request; only
    // the thread itself asks for it this way.
    KTNotificationCenter* getNotificationCenter();
    // The center if this thread has one, without creating it: how other
    // threads (the distributed center) reach it while the thread map is locked.
    KTNotificationCenter* _getExistingNotificationCenter() const { return _notificationCenter; }

    //==============================================================================
    // Per-thread state for the runtime

    KTList* _getAutoreleasePoolStack() const { return _autoreleasePoolStack; }
    _KTExceptionHandler* _getExceptionHandler() const { return _exceptionHandler; }
    void _setExceptionHandler(_KTExceptionHandler* handler) { _exceptionHandler = handler; }
    // Holds the plain value converted from an object argument at index, so
    // that converting one argument never overwrites another.
    void* _getConversionScratch(int index);

    // The depth of object deletions by release on the calling thread.
    static int _getDeallocationDepth();
    static void _enterDeallocation();
    static void _leaveDeallocation();

    // The first thread-map entry that holds this object, or nil.
    KTThreadMapEntry* _getMapEntry();

private:
    friend void* KTThreadHandler(void* argument);
    friend KTThreadMapEntry* KTCreateThreadMapEntryWithTid(pthread_t threadID);
    friend void _KTThreadKeyDestructor(void* value);

    pthread_t _threadID{};
    Function _threadFunction = nullptr;
    void* _functionArgument = nullptr;
    KTList* _autoreleasePoolStack = nullptr;
    KTNotificationCenter* _notificationCenter = nullptr;
    _KTExceptionHandler* _exceptionHandler = nullptr;
    alignas(16) unsigned char _conversionScratch[kKTConversionScratchCount][16];
    bool _isMainThread = false;
    // Read by other threads while the thread runs.
    std::atomic<bool> _isRunning{false};
    bool _isAdopted = false;
};

KTObject* _KTNew_KTThread();

void KTInitThreadMapIfNeeded();
KTThreadMapEntry* KTThreadMapEntryWithTid(pthread_t threadID);
KTThreadMapEntry* KTCreateThreadMapEntryWithTid(pthread_t threadID);
KTThreadMapEntry* KTEnterThreadMapEntry(KTThread* thread);
void KTDeleteThreadMapEntryForThread(KTThread* thread);
void* KTThreadHandler(void* argument);
