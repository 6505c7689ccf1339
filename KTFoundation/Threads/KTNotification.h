// KTNotification: a named event with the object that sent it and an optional
// user-info dictionary, delivered to observers by a KTNotificationCenter.
//
//     KTNotificationCenter::getDefaultCenter()->postNotification(
//         KTSTR("QVTrackDidChangeNotification"), track);
//
//
// Threads: built by the posting thread, read by the receiving one; not changed
// after posting.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTNotification : public KTObject {
    KT_DECLARE_CLASS(KTNotification)
public:
    KTString* getObjectDescription() override;
    KTString* getFlatObjectDescription() override;
    void releaseObjects() override;
    void initWithCoder(KTCoder* coder) override;
    void encodeWithCoder(KTCoder* coder) override;

    // The old name and sender are autoreleased, not released at once.
    void setName(KTString* name);
    KTString* getName();
    void setSender(KTObject* sender);
    KTObject* getSender();
    void setUserInfo(KTDictionary* userInfo);
    KTDictionary* getUserInfo();

private:
    KTString* _name = nullptr;
    KTObject* _sender = nullptr;
    KTDictionary* _userInfo = nullptr;
};

KTObject* _KTNew_KTNotification();
