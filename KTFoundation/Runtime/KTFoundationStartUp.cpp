#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <cstdlib>

void KTRegisterFoundationClasses() { KTRegisterRecordedClasses(0, 0); }

KTAutoreleasePool* KTFoundationStartUp()
{
    static KTAutoreleasePool* firstPool = nullptr;
    if (firstPool)
        return firstPool;
    if (!KTThread::isMultiProcessingEnabled())
        KTThread::enableMultiProcessing();
    std::srand(unsigned(KTSystemTime() * 1000.0));
    firstPool = KTNewObject<KTAutoreleasePool>();
    KTTask::getCurrentTask()->registerStaticObject(firstPool);
    KTThread::getCurrentThread()->setIsMainThread(true);
    KTNotificationCenter::getDefaultCenter();
    // Every layer linked into the program, so that no class registers later
    // on whichever thread asks for it first.
    KTRegisterRecordedClasses(0, kKTLastClassLayer);
    return firstPool;
}
