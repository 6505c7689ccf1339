// The object provider's buffer and the process-wide default provider.
#include "KTFoundation/Model/KTObjectProvider.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"

// Answers which objects of a class exist and keeps those answers in a dictionary keyed by class
// name. A buffered lookup tries the dictionary first and falls back on the virtual query, which a
// subclass overrides; the base query answers nil, so a plain provider buffers nothing. The default
// provider and the object pool are statics shared by the whole process and belong to no single
// provider.
KT_IMPLEMENT_CLASS(KTObjectProvider, KTObject)

static KTObjectProvider* gDefaultProvider = nullptr;
// Separate from gDefaultProvider: replacing the default provider leaves the pool as it was.
static KTObject* gObjectPool = nullptr;

void KTObjectProvider::initObject()
{
    _bufferedObjects = KTNewObject<KTDictionary>();
    KTObject::initObject();
}

void KTObjectProvider::releaseObjects()
{
    KTReleaseAndClear(_bufferedObjects);
    KTObject::releaseObjects();
}

KTList* KTObjectProvider::getObjectsForClassDescriptionNameAndQualifier(KTString*, KTQualifier*, KTList*) { return nullptr; }
KTObject* KTObjectProvider::getObjectForGlobalID(KTGlobalID*) { return nullptr; }

KTList* KTObjectProvider::getBufferedObjectsForClassDescriptionName(KTString* className)
{
    // A list with no members still counts as a buffered answer, since the test is on the pointer
    // and not on the count.
    if (auto* buffered = static_cast<KTList*>(_bufferedObjects->getObjectForKey(className)))
        return buffered;
    // The qualifier is nil because the buffer is keyed by class name alone; a filtered answer
    // stored here would be handed to callers that want every object.
    KTList* answer = getObjectsForClassDescriptionNameAndQualifier(className, nullptr, nullptr);
    if (answer)
        _bufferedObjects->setObjectForKey(answer, className);
    return answer;
}

void KTObjectProvider::removeBufferedObjectsForClassDescriptionName(KTString* className)
{
    // A null name or one without an entry changes nothing. After a removal the next buffered
    // lookup queries the provider again, which is how a stale answer gets refreshed.
    if (className && _bufferedObjects->containsKey(className))
        _bufferedObjects->removeObjectForKey(className);
}

KTObject* KTObjectProvider::getObjectPool() { return gObjectPool; }

void KTObjectProvider::setDefaultProvider(KTObjectProvider* provider) { KTAssign(gDefaultProvider, provider); }
KTObjectProvider* KTObjectProvider::getDefaultProvider() { return gDefaultProvider; }
void KTObjectProvider::setObjectPool(KTObject* pool) { KTAssign(gObjectPool, pool); }
KTObject* KTObjectProvider::_getObjectPool() { return gObjectPool; }
