// KTCondition: a counting semaphore used as a one-way signal that another
// thread has reached a given point. Signals given before anybody waits are
// remembered; each wait consumes one.
//
// Threads: any thread waits or signals.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <semaphore.h>

class KTCondition : public KTObject {
    KT_DECLARE_CLASS(KTCondition)
public:
    void initObject() override;
    void releaseObjects() override;

    // Blocks until a signal is available and consumes it.
    bool waitForSignal();
    bool signal();

private:
    // Unnamed and private to this process: no other user can reach it.
    sem_t _semaphore;
    bool _isInitialised = false;
};

KTObject* _KTNew_KTCondition();
