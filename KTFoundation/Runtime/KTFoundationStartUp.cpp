#include "KTFoundation/Runtime/KTFoundationStartUp.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Archives/KTCompressor.h"
#include "KTFoundation/Archives/KTBzip2Compressor.h"
#include "KTFoundation/Archives/KTTypedStream.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFileCache.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTFileArchive.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTEnumerator.h"
#include "KTFoundation/Collections/KTHashTable.h"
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
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTKeyValueBinding.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Model/KTClassModel.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Model/KTAttributeType.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTScanner.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Formatters/KTUnitFormatters.h"
#include "KTFoundation/Values/KTDate.h"
#include "KTFoundation/Formatters/KTDateFormatter.h"
#include "KTFoundation/Model/KTSortOrdering.h"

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
        &KTHashTable::getClassDescriptionOfClass,
        &KTObjectHashTable::getClassDescriptionOfClass,
        &KTEnumerator::getClassDescriptionOfClass,
        &KTAutoreleasePool::getClassDescriptionOfClass,
        &KTException::getClassDescriptionOfClass,
        &KTThread::getClassDescriptionOfClass,
        &KTLock::getClassDescriptionOfClass,
        &KTRecursiveLock::getClassDescriptionOfClass,
        &KTCondition::getClassDescriptionOfClass,
        &KTTask::getClassDescriptionOfClass,
        &KTCoder::getClassDescriptionOfClass,
        &KTCompressor::getClassDescriptionOfClass,
        &KTBzip2Compressor::getClassDescriptionOfClass,
        &KTTypedStream::getClassDescriptionOfClass,
        &KTArchiver::getClassDescriptionOfClass,
        &KTUnarchiver::getClassDescriptionOfClass,
        &KTFilePath::getClassDescriptionOfClass,
        &KTHFSFilePath::getClassDescriptionOfClass,
        &KTFile::getClassDescriptionOfClass,
        &KTFileType::getClassDescriptionOfClass,
        &KTFileArchive::getClassDescriptionOfClass,
        &KTFileArchiveFilePath::getClassDescriptionOfClass,
        &KTFileArchiveFile::getClassDescriptionOfClass,
        &KTFileCache::getClassDescriptionOfClass,
        &KTKeyValueArchiver::getClassDescriptionOfClass,
        &KTKeyValueUnarchiver::getClassDescriptionOfClass,
        &KTPreferences::getClassDescriptionOfClass,
        &KTMethodInvocation::getClassDescriptionOfClass,
        &KTKeyValueGetBinding::getClassDescriptionOfClass,
        &KTMethodInvocationKeyValueGetBinding::getClassDescriptionOfClass,
        &KTDirectAccessKeyValueGetBinding::getClassDescriptionOfClass,
        &KTKeyValueSetBinding::getClassDescriptionOfClass,
        &KTNotification::getClassDescriptionOfClass,
        &KTNotificationCenter::getClassDescriptionOfClass,
        &KTDistributedNotificationCenter::getClassDescriptionOfClass,
        &KTLocale::getClassDescriptionOfClass,
        &KTValue::getClassDescriptionOfClass,
        &KTNumber::getClassDescriptionOfClass,
        &KTNull::getClassDescriptionOfClass,
        &KTData::getClassDescriptionOfClass,
        &KTClassModel::getClassDescriptionOfClass,
        &KTProperty::getClassDescriptionOfClass,
        &KTAttribute::getClassDescriptionOfClass,
        &KTRelationship::getClassDescriptionOfClass,
        &KTAttributeType::getClassDescriptionOfClass,
        &KTModelObject::getClassDescriptionOfClass,
        &KTModelObjectChangeKind::getClassDescriptionOfClass,
        &KTUndoManager::getClassDescriptionOfClass,
        &KTUndoStackFrame::getClassDescriptionOfClass,
        &KTScanner::getClassDescriptionOfClass,
        &KTFormatter::getClassDescriptionOfClass,
        &KTNumberFormatter::getClassDescriptionOfClass,
        &KTDecibelFormatter::getClassDescriptionOfClass,
        &KTPerCentFormatter::getClassDescriptionOfClass,
        &KTByteFormatter::getClassDescriptionOfClass,
        &KTFrequencyFormatter::getClassDescriptionOfClass,
        &KTDate::getClassDescriptionOfClass,
        &KTDateFormatter::getClassDescriptionOfClass,
        &KTSortOrdering::getClassDescriptionOfClass,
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
    KTNotificationCenter::getDefaultCenter();
    KTRegisterFoundationClasses();
    return firstPool;
}
