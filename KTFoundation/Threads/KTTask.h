// KTTask: the current task stands for the program itself and keeps the
// clean-up handlers that run, last registered first, before the process ends.
//
// Threads: the process-wide task is reached from any thread; clean-up runs on
// the main thread.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTStorage;

class KTTask : public KTObject {
    KT_DECLARE_CLASS(KTTask)
public:
    using CleanUpFunction = void (*)(void*);

    void initObject() override;
    void releaseObjects() override;

    // The program's own task, created on the first call.
    static KTTask* getCurrentTask();

    void registerCleanUpHandler(CleanUpFunction function, void* argument);
    void unregisterCleanUpHandler(CleanUpFunction function, void* argument);
    // Releases the object at clean-up; answers it.
    KTObject* registerStaticObject(KTObject* object);
    // Drains the calling thread's pool, runs the handlers registered when it
    // begins (last first, each once), forgets them and drains again.
    void cleanUp();
    int getCleanUpHandlerCount();

    // Clean-up, then the process ends with the termination status.
    [[noreturn]] void exitTask();
    [[noreturn]] static void exitCurrentTask();
    // Ends with the given status, which a fatal error sets to a failure.
    [[noreturn]] static void exitCurrentTask(int status);

    int getTerminationStatus() { return _terminationStatus; }
    void setTerminationStatus(int status) { _terminationStatus = status; }

private:
    KTStorage* _cleanUpHandlers = nullptr;
    int _processID = 0;
    bool _isRunning = false;
    int32_t _terminationStatus = 0;
};

KTObject* _KTNew_KTTask();
void KTTaskReleaseStaticObjectHandler(void* object);
