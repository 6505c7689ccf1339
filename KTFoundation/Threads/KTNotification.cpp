// KTNotification: name, sender and user info, with descriptions and coding.
#include "KTFoundation/Threads/KTNotification.h"

#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_ROOT_CLASS(KTNotification)

namespace {
// Autoreleases the old value: it may be what the caller is still reading.
template <class Field, class Value>
void assignAutoreleasingOld(Field*& field, Value* value)
{
    if (field == value)
        return;
    if (value)
        value->retain();
    if (field)
        field->autorelease();
    field = value;
}

const char* textOf(KTString* text) { return text ? text->getCString() : ""; }
} // namespace

void KTNotification::setName(KTString* name)
{
    assignAutoreleasingOld(_name, name);
}

KTString* KTNotification::getName()
{
    return _name;
}

void KTNotification::setSender(KTObject* sender)
{
    assignAutoreleasingOld(_sender, sender);
}

KTObject* KTNotification::getSender()
{
    return _sender;
}

void KTNotification::setUserInfo(KTDictionary* userInfo)
{
    KTAssign(_userInfo, userInfo);
}

KTDictionary* KTNotification::getUserInfo()
{
    return _userInfo;
}

void KTNotification::releaseObjects()
{
    // A damaged sender means the object graph is already broken; touching the
    // other members could only make it worse.
    if (!KTObjectCheck(_sender)) {
        KTLog("Notification is refering to a damaged sender. Skipping release...");
        return;
    }
    KTReleaseAndClear(_sender);
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_userInfo);
    KTObject::releaseObjects();
}

KTString* KTNotification::getObjectDescription()
{
    const char* sender = "anyone";
    if (_sender)
        sender = textOf(_sender->getObjectDescription());
    const char* info = "no special information";
    if (_userInfo)
        info = textOf(_userInfo->getObjectDescription());
    return KTString::createWithFormat("%s from %s with %s", textOf(_name), sender, info);
}

KTString* KTNotification::getFlatObjectDescription()
{
    return KTString::createWithFormat("0x%x %s", unsigned(uintptr_t(this)), textOf(_name));
}

void KTNotification::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    coder->encodeObject(_name);
    // The sender belongs to the graph elsewhere; the notification only points at it.
    coder->encodeObjectReference(_sender);
    coder->encodeObject(_userInfo);
}

void KTNotification::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    KTAssign(_name, static_cast<KTString*>(coder->decodeObject()));
    KTAssign(_sender, coder->decodeObject());
    KTAssign(_userInfo, static_cast<KTDictionary*>(coder->decodeObject()));
}
