#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"

#include <cstdlib>
#include "KTFoundation/Formatters/KTDateFormatter.h"

void KTRegisterFoundationClasses() { KTRegisterRecordedClasses(0, 0); }

namespace {

KTAutoreleasePool* firstPool = nullptr;

// The task's clean-up releases the first pool and forgets it: a process that
// goes on after its clean-up (its exit hooked) gets a new pool from the next
// start-up, never the released one.
void releaseFirstPool(void*)
{
    if (KTAutoreleasePool* pool = firstPool) {
        firstPool = nullptr;
        pool->release();
    }
}

} // namespace

KTAutoreleasePool* KTFoundationStartUp()
{
    static bool started = false;
    if (firstPool)
        return firstPool;
    const bool firstStart = !started;
    started = true;
    if (firstStart) {
        if (!KTThread::isMultiProcessingEnabled())
            KTThread::enableMultiProcessing();
        std::srand(unsigned(KTSystemTime() * 1000.0));
    }
    firstPool = KTNewObject<KTAutoreleasePool>();
    KTTask::getCurrentTask()->registerCleanUpHandler(&releaseFirstPool, nullptr);
    if (!firstStart)
        return firstPool;
    KTThread::getCurrentThread()->setIsMainThread(true);
    KTNotificationCenter::getDefaultCenter();
    // Every layer linked into the program, so that no class registers later
    // on whichever thread asks for it first.
    KTRegisterRecordedClasses(0, kKTLastClassLayer);
    // The date formatter is made only by name (interface definitions name it),
    // so it is named here for the linker to keep it in every program.
    KTDateFormatter::getClassDescriptionOfClass();
    KTRunLoopObserver::_setRunLoopRegistationFunctions(&KTMainLoop::registerRunLoopObserver, &KTMainLoop::unregisterRunLoopObserver);
    return firstPool;
}
