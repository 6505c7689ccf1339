// Actions and what they tell of their sender.
#include "KTUserInterface/Responders/KTAction.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Controls/KTMatrixController.h"
#include "KTUserInterface/Menus/KTMenuItem.h"

KT_IMPLEMENT_CLASS(KTAction, KTObject)

void KTAction::releaseObjects()
{
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_userInfo);
    KTObject::releaseObjects();
}

KTAction* KTAction::createWithName(KTString* name)
{
    KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
    action->setName(name);
    return static_cast<KTAction*>(action.detach()->autorelease());
}

void KTAction::setName(KTString* name)
{
    KTAssert(name);
    KTAssign(_name, name);
}

KTString* KTAction::getName()
{
    if (_name)
        return _name;
    if (_sendingMatrixController)
        return _sendingMatrixController->getActionName();
    if (_sendingMenuItem)
        return _sendingMenuItem->getActionName();
    if (_sendingControl)
        return _sendingControl->getActionName();
    return nullptr;
}

void KTAction::setSendingMenuItem(KTMenuItem* item) { _sendingMenuItem = item; }

KTMenuItem* KTAction::getSendingMenuItem()
{
    return _sendingMenuItem;
}

void KTAction::setSendingControl(KTControl* control) { _sendingControl = control; }

KTControl* KTAction::getSendingControl()
{
    return _sendingControl;
}

void KTAction::setSendingMatrixController(KTMatrixController* controller) { _sendingMatrixController = controller; }

KTMatrixController* KTAction::getSendingMatrixController()
{
    return _sendingMatrixController;
}

int KTAction::getSenderValue()
{
    if (_sendingMatrixController)
        return _sendingMatrixController->getIntValue();
    if (_sendingControl)
        return _sendingControl->getIntValue();
    return 0;
}

int KTAction::getSenderTag()
{
    if (_sendingControl)
        return _sendingControl->getTag();
    if (_sendingMenuItem)
        return _sendingMenuItem->getTag();
    return 0;
}

KTString* KTAction::getSenderTitle()
{
    if (_sendingControl)
        return _sendingControl->getTitle();
    if (_sendingMenuItem)
        return _sendingMenuItem->getTitle();
    return nullptr;
}

float KTAction::getSenderFloatValue()
{
    return _sendingControl ? _sendingControl->getFloatValue() : 0.0f;
}

KTDictionary* KTAction::getUserInfo()
{
    if (!_userInfo)
        _userInfo = KTNewObject<KTDictionary>();
    return _userInfo;
}
