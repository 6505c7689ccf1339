// Menu items as the senders of actions.
#include "KTUserInterface/Menus/KTMenuItem.h"

#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Responders/KTResponder.h"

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
    KTReleaseAndClear(_submenu);
    KTReleaseAndClear(_keyEquivalent);
    KTReleaseAndClear(_responder);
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

KTMenuItem* KTMenuItem::createWithParameters(KTString* title, KTString* actionName, KTString* keyDescription)
{
    return createWithParameters(title, actionName, keyDescription, nullptr);
}

KTMenuItem* KTMenuItem::createWithParameters(KTString* title, KTString* actionName, KTString* keyDescription, KTResponder* responder)
{
    KTMenuItem* item = createWithParameters(title, actionName);
    item->setEquivalentKeyDescription(keyDescription);
    item->setResponder(responder);
    return item;
}

void KTMenuItem::setEquivalentKeyDescription(KTString* description) { KTAssign(_keyEquivalent, description); }

void KTMenuItem::setSubmenu(KTMenu* menu) { KTAssign(_submenu, menu); }

void KTMenuItem::setResponder(KTResponder* responder) { KTAssign(_responder, responder); }

bool KTMenuItem::isSeparatorItem() { return _actionName && _actionName->isEqualToCString("KTSeparatorItemActionName"); }

void KTMenuItem::setIsSeparatorItem(bool flag)
{
    if (!flag) {
        KTReleaseAndClear(_actionName);
        return;
    }
    setActionName(KTSTR("KTSeparatorItemActionName"));
    _isEnabled = false;
    setTitle(KTSTR("-"));
}
