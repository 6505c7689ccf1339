// KTLock, a plain non-recursive mutex, and KTRecursiveLock, which the thread
// that holds it may take again. The mutex is set up in initObject and given
// back in releaseObjects.
//
// Threads: any thread; a lock is unlocked by the thread that holds it.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <pthread.h>

class KTThread;

class KTLock : public KTObject {
    KT_DECLARE_CLASS(KTLock)
public:
    KTLock();
    void initObject() override;
    void releaseObjects() override;

    virtual void lock();
    // Takes the lock if it is free; true only when the caller now holds it.
    virtual bool tryLock();
    virtual void unlock();
    // Not offered: raises "KTNotImplementedException".
    virtual bool isLocked();

protected:
    pthread_mutex_t _mutex;
    bool _isInitialised = false;
};

class KTRecursiveLock : public KTLock {
    KT_DECLARE_CLASS(KTRecursiveLock)
public:
    void lock() override;
    bool tryLock() override;
    void unlock() override;

    int _getLockLevel() const { return _lockLevel; }

private:
    KTThread* _owningThread = nullptr; // not retained
    int32_t _lockLevel = 0;
};

KTObject* _KTNew_KTLock();
KTObject* _KTNew_KTRecursiveLock();

// Holds a KTLock for the rest of a C++ scope.
class KTLockGuard {
public:
    explicit KTLockGuard(KTLock* lock) : _lock(lock) { _lock->lock(); }
    ~KTLockGuard() { _lock->unlock(); }
    KTLockGuard(const KTLockGuard&) = delete;
    KTLockGuard& operator=(const KTLockGuard&) = delete;

private:
    KTLock* _lock;
};

// A real-time thread's hold of a lock that other threads keep only for a few
// stores: it tries the lock a bounded number of times and never waits; when
// every try failed it goes on without the lock, so what it guards must be
// readable unlocked (single aligned values).
class KTTryLockGuard {
public:
    explicit KTTryLockGuard(KTLock* lock) : _lock(lock)
    {
        for (int attempt = 0; attempt < kAttempts && !_held; ++attempt)
            _held = _lock->tryLock();
    }
    ~KTTryLockGuard()
    {
        if (_held)
            _lock->unlock();
    }
    KTTryLockGuard(const KTTryLockGuard&) = delete;
    KTTryLockGuard& operator=(const KTTryLockGuard&) = delete;
    bool isHeld() const { return _held; }

private:
    static constexpr int kAttempts = 64;
    KTLock* _lock;
    bool _held = false;
};
