// KTActionPool: the program's catalogue of user actions. Every action a user
// may trigger by a keyboard shortcut or give to a hardware controller is
// registered once, with its name, a title, an optional default shortcut, an
// optional user info and optional event types, sorted into a tree of titled
// groups (KTActionGroup). The shortcut handler takes its defaults from here;
// panels build menus of the registered actions from it.
//
//     KTActionPool* pool = KTActionPool::getActionPool();
//     pool->registerActionGroup(KTSTR("Edit"), KTSTR("Edit"), nullptr);
//     pool->registerAction(KTSTR("KTCopy"), KTSTR("Copy"), KTSTR("Command-c"));
//     KTMenu* menu = pool->getMenuForActionGroup(KTSTR("Edit"));     // items send "KTActionPoolMenuAction"
//     KTString* chosen = pool->getActionNameForMenuItemTag(item->getTag());
//
// An action item's tag is the registration's place in the pool plus 1, so
// that tag 0 stays "no action"; the name is read back through the pool.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTDictionary;
class KTEvent;
class KTMenu;

class KTActionRegistration : public KTObject {
    KT_DECLARE_CLASS(KTActionRegistration)
public:
    void releaseObjects() override;

    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    void setActionName(KTString* name);
    KTString* getActionName() const { return _actionName; }
    // A key description ("Command-v"); nil: no default shortcut.
    void setKeyboardShortCut(KTString* shortcut);
    KTString* getKeyboardShortCut() const { return _keyboardShortCut; }
    void setUserInfo(KTDictionary* userInfo);
    KTDictionary* getUserInfo() const { return _userInfo; }
    // KTNumbers of the event types on which the action is sent (key down 2,
    // key repeat 8, key up 9); nil for an ordinary action.
    void setEventTypes(KTList* types);
    KTList* getEventTypes() const { return _eventTypes; }
    // The key event of the shortcut; nil without one.
    KTEvent* getKeyboardShortCutEvent();

private:
    KTString* _title = nullptr;
    KTString* _actionName = nullptr;
    KTString* _keyboardShortCut = nullptr;
    KTDictionary* _userInfo = nullptr;
    KTList* _eventTypes = nullptr;
};

class KTActionGroup : public KTObject {
    KT_DECLARE_CLASS(KTActionGroup)
public:
    void initObject() override;
    void releaseObjects() override;

    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    // The group's identifier.
    void setName(KTString* name);
    KTString* getName() const { return _name; }
    KTList* getSubgroups() const { return _subgroups; }
    // Appends and becomes the subgroup's supergroup.
    void addSubgroup(KTActionGroup* group);
    void _setSupergroup(KTActionGroup* group) { _supergroup = group; }
    KTActionGroup* getSupergroup() const { return _supergroup; }
    void addActionRegistration(KTActionRegistration* registration);
    KTList* getActionRegistrations() const { return _actionRegistrations; }
    // Whether a registration here or in a subgroup (at any depth) has a shortcut.
    bool containsActionRegistrationsWithKeyboardShortCuts();

private:
    KTString* _title = nullptr;
    KTString* _name = nullptr;
    KTList* _subgroups = nullptr;
    KTActionGroup* _supergroup = nullptr;
    KTList* _actionRegistrations = nullptr;
};

class KTActionPool : public KTObject {
    KT_DECLARE_CLASS(KTActionPool)
public:
    void initObject() override;
    void releaseObjects() override;

    // The shared pool, made on first use.
    static KTActionPool* getActionPool();

    // The group joins its parent (which must exist: "otherGroup") or the top
    // level, and becomes the current group.
    void registerActionGroup(KTString* identifier, KTString* title, KTString* parentIdentifier);
    // The registration joins the pool and the current group (if any).
    void registerAction(KTString* actionName, KTString* title, KTString* keyboardShortCut, KTDictionary* userInfo, KTList* eventTypes);
    void registerAction(KTString* actionName, KTString* title, KTString* keyboardShortCut, KTDictionary* userInfo);
    void registerAction(KTString* actionName, KTString* title, KTString* keyboardShortCut);
    // Not available: raises "KTNotImplementedException".
    void setCurrentActionGroup(KTString* identifier);
    KTActionGroup* getCurrentActionGroup() const { return _currentActionGroup; }

    KTList* getRegisteredActionGroups() const { return _registeredActionGroups; }
    KTList* getRegisteredActionTopLevelGroups() const { return _topLevelGroups; }
    KTList* getActionRegistrations() const { return _actionRegistrations; }
    // The first match of each; nil or false otherwise.
    KTActionGroup* getActionGroupForIdentifier(KTString* identifier);
    KTActionRegistration* getActionRegistrationForActionName(KTString* actionName);
    KTString* getActionTitleForActionName(KTString* actionName);
    bool willActionHaveUserInfoKey(KTString* actionName, KTString* key);
    bool isActionForActionNameKeyReleaseSensitive(KTString* actionName);
    // Nil for every argument.
    KTActionRegistration* getActionRegistrationForKeyboardShortCut(KTString* shortcut);

    // Menus of the group's actions (nil identifier: the top-level menu, nil
    // for an unknown group), made once and kept.
    KTMenu* getMenuForActionGroup(KTString* identifier);
    KTMenu* getMenuWithShortCutEnabledActionsForActionGroup(KTString* identifier);
    KTMenu* _getMenuForActionGroup(KTString* identifier, bool onlyWithShortCuts);
    // The action name an action item's tag stands for; nil for 0 and for
    // tags of no registration.
    KTString* getActionNameForMenuItemTag(int tag);

private:
    KTMenu* makeMenuForGroup(KTActionGroup* group, bool onlyWithShortCuts);

    KTList* _registeredActionGroups = nullptr;
    KTList* _topLevelGroups = nullptr;
    KTList* _actionRegistrations = nullptr;
    KTList* _keyReleaseSensitiveActions = nullptr;
    KTDictionary* _menusOfShortCutActions = nullptr;
    KTDictionary* _menusOfAllActions = nullptr;
    KTActionGroup* _currentActionGroup = nullptr;

    // Tests
public:
    // Forgets the shared pool and every registration.
    static void _resetActionPool();
};

KTObject* _KTNew_KTActionRegistration();
KTObject* _KTNew_KTActionGroup();
KTObject* _KTNew_KTActionPool();

// The action name of the items of action menus.
KTString* KTActionPoolMenuActionName();
