// Menu items as the senders of actions.
#include "KTUserInterface/Menus/KTMenuItem.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

KT_IMPLEMENT_CLASS_WITH_SETUP(KTMenuItem, KTObject, KTMenuItem::setUpClassDescription)

void KTMenuItem::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _isEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _tag);
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _actionName);
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _title);
}

void KTMenuItem::releaseObjects()
{
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_title);
    KTObject::releaseObjects();
}

KTMenuItem* KTMenuItem::createWithParameters(KTString* title, KTString* actionName)
{
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
    item->setTitle(title);
    item->setActionName(actionName);
    return static_cast<KTMenuItem*>(item.detach()->autorelease());
}

void KTMenuItem::setTitle(KTString* newTitle)
{
    KTAssert(newTitle != 0);
    KTAssign(_title, newTitle);
}

void KTMenuItem::setActionName(KTString* name) { KTAssign(_actionName, name); }
