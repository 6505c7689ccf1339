#include "KTFoundation/Collections/KTDictionary.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"

KT_IMPLEMENT_CLASS(KTDictionary, KTObject)

void KTDictionary::initObject()
{
    KTObject::initObject();
    _keys = KTNewObject<KTList>();
    _objects = KTNewObject<KTList>();
}

void KTDictionary::releaseObjects()
{
    KTReleaseAndClear(_hashIndex);
    KTReleaseAndClear(_keys);
    KTReleaseAndClear(_objects);
    KTObject::releaseObjects();
}

KTDictionary* KTDictionary::create()
{
    KTDictionary* dictionary = KTNewObject<KTDictionary>();
    dictionary->autorelease();
    return dictionary;
}

int KTDictionary::getIndexOfKey(KTObject* key)
{
    return _keys->getIndexOfObject(key);
}

KTObject* KTDictionary::getObjectForKey(KTObject* key)
{
    if (!key)
        return nullptr;
    int index = getIndexOfKey(key);
    return index >= 0 ? _objects->getObjectAtIndex(index) : nullptr;
}

void KTDictionary::setObjectForKey(KTObject* object, KTObject* key)
{
    if (!key)
        KTExitOnError("KTDictionary::setObjectForKey(): nil key.");
    int index = getIndexOfKey(key);
    if (index >= 0) {
        KTObject* old = _objects->getObjectAtIndex(index);
        if (old == object)
            return;
        _objects->insertObjectAtIndex(object, index);
        _objects->removeObjectAtIndex(index + 1);
        return;
    }
    _keys->addObject(key);
    _objects->addObject(object);
}

void KTDictionary::removeObjectForKey(KTObject* key)
{
    int index = getIndexOfKey(key);
    if (index < 0)
        return;
    _keys->removeObjectAtIndex(index);
    _objects->removeObjectAtIndex(index);
}

bool KTDictionary::containsKey(KTObject* key) { return getIndexOfKey(key) >= 0; }

int KTDictionary::getCount() { return _keys->getCount(); }
