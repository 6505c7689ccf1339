#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTCompressor.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTSystem.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTCondition.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Threads/KTThread.h"

#include <cstdlib>

void KTRegisterFoundationClasses()
{
    using Registration = KTClassDescription* (*)();
    static const Registration registrations[] = {
        &KTObject::getClassDescriptionOfClass,
        &KTClassDescription::getClassDescriptionOfClass,
        &KTString::getClassDescriptionOfClass,
        &KTList::getClassDescriptionOfClass,
        &KTDictionary::getClassDescriptionOfClass,
        &KTStorage::getClassDescriptionOfClass,
        &KTAutoreleasePool::getClassDescriptionOfClass,
        &KTException::getClassDescriptionOfClass,
        &KTThread::getClassDescriptionOfClass,
        &KTLock::getClassDescriptionOfClass,
        &KTRecursiveLock::getClassDescriptionOfClass,
        &KTCondition::getClassDescriptionOfClass,
        &KTTask::getClassDescriptionOfClass,
        &KTCoder::getClassDescriptionOfClass,
        &KTCompressor::getClassDescriptionOfClass,
    };
    for (Registration registration : registrations)
        registration();
}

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
    KTRegisterFoundationClasses();
    return firstPool;
}
