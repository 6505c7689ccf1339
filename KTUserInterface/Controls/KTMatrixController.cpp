// Groups of controls that act as one.
#include "KTUserInterface/Controls/KTMatrixController.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTControl.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTMatrixController, KTResponder, KTMatrixController::setUpClassDescription)

void KTMatrixController::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTMatrixController, _controls, "KTControl", true);
    KT_ATTRIBUTE_MEMBER(d, KTMatrixController, _actionName);
}

void KTMatrixController::initObject()
{
    KTResponder::initObject();
    _controls = KTNewObject<KTList>();
}

void KTMatrixController::releaseObjects()
{
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_controls);
    KTResponder::releaseObjects();
}

void KTMatrixController::addControl(KTControl* control) { insertControlAtIndex(control, _controls->getCount()); }

void KTMatrixController::insertControlAtIndex(KTControl* control, int index)
{
    KTAssert(control != 0);
    control->setActionName(KTSTR("KTControlDidAct"));
    _controls->insertObjectAtIndex(control, index);
}

void KTMatrixController::setActionName(KTString* name) { KTAssign(_actionName, name); }

int KTMatrixController::getIntValue()
{
    for (int i = 0; i < _controls->getCount(); ++i)
        if (static_cast<KTControl*>(_controls->getObjectAtIndex(i))->getIntValue() != 0)
            return i;
    return -1;
}
