// The value, tag, title and action name of controls.
#include "KTUserInterface/Controls/KTControl.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Responders/KTAction.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTControl, KTResponder, KTControl::setUpClassDescription)

void KTControl::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTControl, _actionName);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _title);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _tag);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _intValue);
    KT_ATTRIBUTE_MEMBER(d, KTControl, _floatValue);
}

void KTControl::releaseObjects()
{
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_responder);
    KTResponder::releaseObjects();
}

void KTControl::setIntValue(int value)
{
    _intValue = value;
    _floatValue = float(value);
}

int KTControl::getIntValue() { return _intValue; }

void KTControl::setFloatValue(float value)
{
    _floatValue = value;
    _intValue = int(value);
}

float KTControl::getFloatValue() { return _floatValue; }
void KTControl::setTitle(KTString* title) { KTAssign(_title, title); }
KTString* KTControl::getTitle() { return _title; }
void KTControl::setActionName(KTString* name) { KTAssign(_actionName, name); }
KTString* KTControl::getActionName() { return _actionName; }
void KTControl::setTag(int tag) { _tag = tag; }
int KTControl::getTag() { return _tag; }

void KTControl::setResponder(KTResponder* responder)
{
    if (responder == _responder)
        return;
    if (responder)
        responder->retain();
    // Autoreleased, not released: the old responder may be the one sending.
    if (_responder)
        _responder->autorelease();
    _responder = responder;
}

void KTControl::sendActionWithTrackingState(int state)
{
    if (!_actionName || !_responder)
        return;
    KTAction* action = KTAction::createWithName(_actionName);
    action->setSendingControl(this);
    action->setTrackingState(state);
    KTRef<KTResponder> responder = KTRef<KTResponder>::retain(_responder);
    responder->handleAction(action);
}
