/*
 * Wraps a pthread mutex whose failed calls end the process, and builds a recursive lock on it from
 * an owning thread and a depth. The recursive lock takes the mutex on its owner's first lock and
 * gives it back when the depth returns to zero. Owner and depth are written only while the mutex
 * is held.
 */
#include "KTFoundation/Threads/KTLock.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Threads/KTThread.h"

#include <cerrno>
#include <cstring>

KT_IMPLEMENT_CLASS(KTLock, KTObject)
KT_IMPLEMENT_CLASS(KTRecursiveLock, KTLock)

// pthread calls answer positive error numbers; a failed call is fatal.
static void checkMutexResult(int result, const char* message)
{
    if (result != 0)
        KTExitOnErrorCode(-result, "%s", message);
}

KTLock::KTLock() { std::memset(&_mutex, 0, sizeof(_mutex)); }

void KTLock::initObject()
{
    KTObject::initObject();
    checkMutexResult(pthread_mutex_init(&_mutex, nullptr), "KT_pthread_mutex_init failed.");
    _isInitialised = true;
}

void KTLock::releaseObjects()
{
    if (_isInitialised) {
        pthread_mutex_destroy(&_mutex);
        _isInitialised = false;
    }
    KTObject::releaseObjects();
}

void KTLock::lock()
{
    // Even a free lock may be taken by another thread a moment later.
    KTRealTimeCheckPoint("KTLock::lock");
    checkMutexResult(pthread_mutex_lock(&_mutex), "KT_pthread_mutex_lock failed.");
}

bool KTLock::tryLock()
{
    int result = pthread_mutex_trylock(&_mutex);
    // A busy mutex is the one expected failure, so it is answered before the check that would end
    // the process.
    if (result == EBUSY)
        return false;
    checkMutexResult(result, "KT_pthread_mutex_trylock failed.");
    return result == 0;
}

void KTLock::unlock()
{
    checkMutexResult(pthread_mutex_unlock(&_mutex), "KT_pthread_mutex_unlock failed.");
}

bool KTLock::isLocked()
{
    KTNotImplemented("isLocked", "KTFoundation/KTLock");
}

//==============================================================================

void KTRecursiveLock::lock()
{
    KTThread* current = KTThread::getCurrentThread();
    // Only the owner can find itself here, so reading the owner unlocked is safe.
    if (_owningThread != current) {
        KTLock::lock();
        _owningThread = current;
    }
    _lockLevel++;
}

bool KTRecursiveLock::tryLock()
{
    KTThread* current = KTThread::getCurrentThread();
    if (_owningThread != current) {
        if (!KTLock::tryLock())
            return false;
        _owningThread = current;
    }
    _lockLevel++;
    return true;
}

void KTRecursiveLock::unlock()
{
    KTThread* current = KTThread::getCurrentThread();
    // An unlock from a thread that is not the owner changes nothing.
    if (_owningThread != current)
        return;
    _lockLevel--;
    KTAssert(_lockLevel >= 0);
    // After two locks the first unlock leaves the level at 1 and the mutex held; the second frees
    // it.
    if (_lockLevel == 0) {
        // Cleared before the mutex is given back: a later store could wipe out the next owner's
        // entry.
        _owningThread = nullptr;
        KTLock::unlock();
    }
}
