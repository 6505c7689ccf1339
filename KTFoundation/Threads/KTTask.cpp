#include "KTFoundation/Threads/KTTask.h"

#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <cstdio>
#include <unistd.h>

KT_IMPLEMENT_CLASS(KTTask, KTObject)

namespace {
struct CleanUpHandler {
    KTTask::CleanUpFunction function;
    void* argument;
};
} // namespace

void KTTaskReleaseStaticObjectHandler(void* object)
{
    if (object)
        static_cast<KTObject*>(object)->release();
}

void KTTask::initObject()
{
    KTObject::initObject();
    _cleanUpHandlers = KTNewObject<KTStorage>();
    _cleanUpHandlers->setStoresElementsByReference(false);
    _cleanUpHandlers->setElementSize(int(sizeof(CleanUpHandler)));
}

void KTTask::releaseObjects()
{
    KTReleaseAndClear(_cleanUpHandlers);
    KTObject::releaseObjects();
}

KTTask* KTTask::getCurrentTask()
{
    static KTTask* currentTask = KTNewObject<KTTask>();
    return currentTask;
}

void KTTask::registerCleanUpHandler(CleanUpFunction function, void* argument)
{
    CleanUpHandler handler{function, argument};
    _cleanUpHandlers->addElement(&handler);
}

void KTTask::unregisterCleanUpHandler(CleanUpFunction function, void* argument)
{
    CleanUpHandler handler{function, argument};
    _cleanUpHandlers->removeElement(&handler);
}

KTObject* KTTask::registerStaticObject(KTObject* object)
{
    registerCleanUpHandler(KTTaskReleaseStaticObjectHandler, object);
    return object;
}

int KTTask::getCleanUpHandlerCount() { return _cleanUpHandlers->getCount(); }

void KTTask::cleanUp()
{
    if (KTAutoreleasePool* pool = KTAutoreleasePool::autoreleasePool())
        pool->releaseCollectedObjects();
    int count = _cleanUpHandlers->getCount();
    if (count > 0) {
        // The run covers the handlers present now; changes they make wait.
        KTStorage* handlers = KTStorage::createWithStorage(_cleanUpHandlers);
        handlers->retain();
        _cleanUpHandlers->removeAllElements();
        for (int i = count - 1; i >= 0; --i) {
            auto* handler = static_cast<CleanUpHandler*>(handlers->getElementAtIndex(i));
            handler->function(handler->argument);
        }
        handlers->release();
    }
    if (KTAutoreleasePool* pool = KTAutoreleasePool::autoreleasePool())
        pool->releaseCollectedObjects();
}

void KTTask::exitTask()
{
    if (this != getCurrentTask())
        KTException::raiseFormat(KTSTR("KTFunctionIsObsoleteException"), "Function %s in %s is obsolete.", "exitTask",
            "KTFoundation/KTTask");
    cleanUp();
    std::fflush(nullptr);
    // _exit: static destructors must not run while other threads still work.
    _exit(_terminationStatus);
}

void KTTask::exitCurrentTask() { getCurrentTask()->exitTask(); }

void KTTask::exitCurrentTask(int status)
{
    KTTask* task = getCurrentTask();
    task->setTerminationStatus(status);
    task->exitTask();
}
