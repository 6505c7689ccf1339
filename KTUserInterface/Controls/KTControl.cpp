// The value, tag, title and action name of controls.
#include "KTUserInterface/Controls/KTControl.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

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
