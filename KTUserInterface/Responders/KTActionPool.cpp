// The catalogue of user actions in titled groups.
#include "KTUserInterface/Responders/KTActionPool.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Menus/KTMenuSupport.h"

KT_IMPLEMENT_CLASS(KTActionRegistration, KTObject)
KT_IMPLEMENT_CLASS(KTActionGroup, KTObject)
KT_IMPLEMENT_CLASS(KTActionPool, KTObject)

KTString* KTActionPoolMenuActionName()
{
    static KTString* name = KTString::createStaticWithConstCString("KTActionPoolMenuAction");
    return name;
}

//==============================================================================
// KTActionRegistration

void KTActionRegistration::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_keyboardShortCut);
    KTReleaseAndClear(_userInfo);
    KTReleaseAndClear(_eventTypes);
    KTObject::releaseObjects();
}

void KTActionRegistration::setTitle(KTString* title) { KTAssign(_title, title); }
void KTActionRegistration::setActionName(KTString* name) { KTAssign(_actionName, name); }
void KTActionRegistration::setKeyboardShortCut(KTString* shortcut) { KTAssign(_keyboardShortCut, shortcut); }
void KTActionRegistration::setUserInfo(KTDictionary* userInfo) { KTAssign(_userInfo, userInfo); }
void KTActionRegistration::setEventTypes(KTList* types) { KTAssign(_eventTypes, types); }

KTEvent* KTActionRegistration::getKeyboardShortCutEvent()
{
    return _keyboardShortCut ? KTEvent::createKeyEventWithKeyDescription(_keyboardShortCut) : nullptr;
}

//==============================================================================
// KTActionGroup

void KTActionGroup::initObject()
{
    KTObject::initObject();
    _subgroups = KTNewObject<KTList>();
    _actionRegistrations = KTNewObject<KTList>();
}

void KTActionGroup::releaseObjects()
{
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_name);
    KTReleaseAndClear(_subgroups);
    KTReleaseAndClear(_actionRegistrations);
    KTObject::releaseObjects();
}

void KTActionGroup::setTitle(KTString* title) { KTAssign(_title, title); }
void KTActionGroup::setName(KTString* name) { KTAssign(_name, name); }

void KTActionGroup::addSubgroup(KTActionGroup* group)
{
    _subgroups->addObject(group);
    group->_setSupergroup(this);
}

void KTActionGroup::addActionRegistration(KTActionRegistration* registration) { _actionRegistrations->addObject(registration); }

bool KTActionGroup::containsActionRegistrationsWithKeyboardShortCuts()
{
    for (int i = 0; i < _subgroups->getCount(); ++i)
        if (static_cast<KTActionGroup*>(_subgroups->getObjectAtIndex(i))->containsActionRegistrationsWithKeyboardShortCuts())
            return true;
    for (int i = 0; i < _actionRegistrations->getCount(); ++i)
        if (static_cast<KTActionRegistration*>(_actionRegistrations->getObjectAtIndex(i))->getKeyboardShortCut())
            return true;
    return false;
}

//==============================================================================
// KTActionPool

void KTActionPool::initObject()
{
    KTObject::initObject();
    _registeredActionGroups = KTNewObject<KTList>();
    _topLevelGroups = KTNewObject<KTList>();
    _actionRegistrations = KTNewObject<KTList>();
    _keyReleaseSensitiveActions = KTNewObject<KTList>();
    _menusOfShortCutActions = KTNewObject<KTDictionary>();
    _menusOfAllActions = KTNewObject<KTDictionary>();
}

void KTActionPool::releaseObjects()
{
    // Pools made beside the shared one (tests) give back what they hold.
    KTReleaseAndClear(_registeredActionGroups);
    KTReleaseAndClear(_topLevelGroups);
    KTReleaseAndClear(_actionRegistrations);
    KTReleaseAndClear(_keyReleaseSensitiveActions);
    KTReleaseAndClear(_menusOfShortCutActions);
    KTReleaseAndClear(_menusOfAllActions);
    KTObject::releaseObjects();
}

namespace {
// Lives as long as the process, unless a test starts afresh.
KTActionPool* gSharedActionPool = nullptr;
} // namespace

KTActionPool* KTActionPool::getActionPool()
{
    if (!gSharedActionPool)
        gSharedActionPool = KTNewObject<KTActionPool>();
    return gSharedActionPool;
}

void KTActionPool::_resetActionPool() { KTReleaseAndClear(gSharedActionPool); }

void KTActionPool::registerActionGroup(KTString* identifier, KTString* title, KTString* parentIdentifier)
{
    KTRef<KTActionGroup> group = KTRef<KTActionGroup>::adopt(KTNewObject<KTActionGroup>());
    group->setTitle(title);
    group->setName(identifier);
    if (parentIdentifier) {
        KTActionGroup* otherGroup = getActionGroupForIdentifier(parentIdentifier);
        KTMenuAssert(otherGroup, "otherGroup");
        otherGroup->addSubgroup(group.get());
    } else {
        _topLevelGroups->addObject(group.get());
    }
    _registeredActionGroups->addObject(group.get());
    _currentActionGroup = group.get();
}

void KTActionPool::registerAction(KTString* actionName, KTString* title, KTString* keyboardShortCut, KTDictionary* userInfo,
    KTList* eventTypes)
{
    KTRef<KTActionRegistration> registration = KTRef<KTActionRegistration>::adopt(KTNewObject<KTActionRegistration>());
    registration->setActionName(actionName);
    registration->setTitle(title);
    registration->setKeyboardShortCut(keyboardShortCut);
    registration->setUserInfo(userInfo);
    registration->setEventTypes(eventTypes);
    if (eventTypes && actionName)
        _keyReleaseSensitiveActions->addObject(actionName);
    _actionRegistrations->addObject(registration.get());
    if (_currentActionGroup)
        _currentActionGroup->addActionRegistration(registration.get());
}

void KTActionPool::registerAction(KTString* actionName, KTString* title, KTString* keyboardShortCut, KTDictionary* userInfo)
{
    registerAction(actionName, title, keyboardShortCut, userInfo, nullptr);
}

void KTActionPool::registerAction(KTString* actionName, KTString* title, KTString* keyboardShortCut)
{
    registerAction(actionName, title, keyboardShortCut, nullptr, nullptr);
}

void KTActionPool::setCurrentActionGroup(KTString*) { KTNotImplemented("setCurrentActionGroup", "KTActionPool"); }

KTActionGroup* KTActionPool::getActionGroupForIdentifier(KTString* identifier)
{
    for (int i = 0; identifier && i < _registeredActionGroups->getCount(); ++i) {
        auto* group = static_cast<KTActionGroup*>(_registeredActionGroups->getObjectAtIndex(i));
        if (group->getName() && group->getName()->isEqualTo(identifier))
            return group;
    }
    return nullptr;
}

KTActionRegistration* KTActionPool::getActionRegistrationForActionName(KTString* actionName)
{
    for (int i = 0; actionName && i < _actionRegistrations->getCount(); ++i) {
        auto* registration = static_cast<KTActionRegistration*>(_actionRegistrations->getObjectAtIndex(i));
        if (registration->getActionName() && registration->getActionName()->isEqualTo(actionName))
            return registration;
    }
    return nullptr;
}

KTString* KTActionPool::getActionTitleForActionName(KTString* actionName)
{
    KTActionRegistration* registration = getActionRegistrationForActionName(actionName);
    return registration ? registration->getTitle() : nullptr;
}

bool KTActionPool::willActionHaveUserInfoKey(KTString* actionName, KTString* key)
{
    KTActionRegistration* registration = getActionRegistrationForActionName(actionName);
    return registration && registration->getUserInfo() && key && registration->getUserInfo()->containsKey(key);
}

bool KTActionPool::isActionForActionNameKeyReleaseSensitive(KTString* actionName)
{
    KTMenuAssert(_keyReleaseSensitiveActions, "_keyReleaseSensitiveActions");
    return actionName && _keyReleaseSensitiveActions->containsObject(actionName);
}

KTActionRegistration* KTActionPool::getActionRegistrationForKeyboardShortCut(KTString*) { return nullptr; }

KTMenu* KTActionPool::getMenuForActionGroup(KTString* identifier) { return _getMenuForActionGroup(identifier, false); }

KTMenu* KTActionPool::getMenuWithShortCutEnabledActionsForActionGroup(KTString* identifier)
{
    return _getMenuForActionGroup(identifier, true);
}

KTString* KTActionPool::getActionNameForMenuItemTag(int tag)
{
    if (tag < 1 || tag > _actionRegistrations->getCount())
        return nullptr;
    return static_cast<KTActionRegistration*>(_actionRegistrations->getObjectAtIndex(tag - 1))->getActionName();
}

KTMenu* KTActionPool::makeMenuForGroup(KTActionGroup* group, bool onlyWithShortCuts)
{
    KTDictionary* cache = onlyWithShortCuts ? _menusOfShortCutActions : _menusOfAllActions;
    KTString* key = group ? group->getName() : KTSTR("_MAIN");
    if (auto* cached = KTCast<KTMenu>(key ? cache->getObjectForKey(key) : nullptr))
        return cached;
    KTRef<KTMenu> menu = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
    menu->setAutoenablesItems(false);
    KTList* subgroups = _topLevelGroups;
    if (group) {
        KTList* registrations = group->getActionRegistrations();
        for (int i = 0; i < registrations->getCount(); ++i) {
            auto* registration = static_cast<KTActionRegistration*>(registrations->getObjectAtIndex(i));
            if (onlyWithShortCuts && !registration->getKeyboardShortCut())
                continue;
            menu->addMenuItem(registration->getTitle() ? registration->getTitle() : KTSTR(""), KTActionPoolMenuActionName());
            menu->getLastItem()->setTag(_actionRegistrations->getIndexOfObjectIdenticalTo(registration) + 1);
        }
        subgroups = group->getSubgroups();
        if (subgroups->getCount() > 0 && registrations->getCount() > 0)
            menu->addSeparatorItem();
    } else {
        menu->addMenuItem(KTSTR(" "), KTActionPoolMenuActionName());
        menu->getLastItem()->setTag(0);
    }
    for (int i = 0; i < subgroups->getCount(); ++i) {
        auto* subgroup = static_cast<KTActionGroup*>(subgroups->getObjectAtIndex(i));
        if (onlyWithShortCuts && !subgroup->containsActionRegistrationsWithKeyboardShortCuts())
            continue;
        menu->addMenuItem(subgroup->getTitle() ? subgroup->getTitle() : KTSTR(""), nullptr);
        menu->getLastItem()->setSubmenu(makeMenuForGroup(subgroup, onlyWithShortCuts));
    }
    if (key)
        cache->setObjectForKey(menu.get(), key);
    return static_cast<KTMenu*>(menu.detach()->autorelease());
}

KTMenu* KTActionPool::_getMenuForActionGroup(KTString* identifier, bool onlyWithShortCuts)
{
    KTActionGroup* group = nullptr;
    if (identifier) {
        group = getActionGroupForIdentifier(identifier);
        if (!group)
            return nullptr;
    }
    // The cache keeps the menu; callers get it as the cache holds it.
    return makeMenuForGroup(group, onlyWithShortCuts);
}
