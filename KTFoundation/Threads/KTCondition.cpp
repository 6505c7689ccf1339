/*
 * Wraps an unnamed POSIX semaphore that starts at zero, so a wait blocks until a signal has been
 * given.
 */
#include "KTFoundation/Threads/KTCondition.h"

#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <cerrno>

KT_IMPLEMENT_CLASS(KTCondition, KTObject)

void KTCondition::initObject()
{
    KTObject::initObject();
    if (sem_init(&_semaphore, 0, 0) != 0)
        KTException::raiseFormat(KTSTR("KTSystemResourcesExceededException"), "sem_open failed (%i)", errno);
    _isInitialised = true;
}

void KTCondition::releaseObjects()
{
    // Set only once sem_init has succeeded, so a failed set-up destroys no semaphore.
    if (_isInitialised) {
        sem_destroy(&_semaphore);
        _isInitialised = false;
    }
    KTObject::releaseObjects();
}

bool KTCondition::waitForSignal()
{
    int result;
    // A signal handler can interrupt sem_wait before any post has come; that return consumes
    // nothing, so the wait starts over.
    do
        result = sem_wait(&_semaphore);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool KTCondition::signal()
{
    return sem_post(&_semaphore) == 0;
}
