// KTMenuItem: one item of a menu: a title, the name of the action it sends and
// a tag that callers use freely (the window an item stands for, an index).
// Menus, key equivalents and sending come with the menu classes; this is the
// part that actions read of the item that sent them.
//
//     KTMenuItem* item = KTMenuItem::createWithParameters(KTSTR("Save"), KTSTR("save"));
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTMenu;
class KTResponder;

class KTMenuItem : public KTObject {
    KT_DECLARE_CLASS(KTMenuItem)
public:
    void releaseObjects() override;

    static KTMenuItem* createWithParameters(KTString* title, KTString* actionName);
    static KTMenuItem* createWithParameters(KTString* title, KTString* actionName, KTString* keyDescription);
    static KTMenuItem* createWithParameters(KTString* title, KTString* actionName, KTString* keyDescription, KTResponder* responder);

    // The title must be given.
    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    void setActionName(KTString* name);
    KTString* getActionName() const { return _actionName; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

    // A key description ("Command-S"); stored only.
    void setEquivalentKeyDescription(KTString* description);
    KTString* getEquivalentKeyDescription() const { return _keyEquivalent; }
    void setSubmenu(KTMenu* menu);
    KTMenu* getSubmenu() const { return _submenu; }
    bool hasSubmenu() const { return _submenu != nullptr; }
    // The menu that holds the item, set by the menu; not retained.
    void setMenu(KTMenu* menu) { _menu = menu; }
    KTMenu* getMenu() const { return _menu; }
    // The fixed receiver of the item's action, usually none; retained.
    void setResponder(KTResponder* responder);
    KTResponder* getFixedResponder() const { return _responder; }

    static void setUpClassDescription(KTClassDescription* d);

    void setEnabled(bool flag) { _isEnabled = flag; }
    bool isEnabled() const { return _isEnabled; }
    // A separator carries the action name "KTSeparatorItemActionName".
    bool isSeparatorItem();
    // YES: that action name, disabled, title "-"; NO clears the action name.
    void setIsSeparatorItem(bool flag);
    // The check mark.
    void setChecked(bool flag) { _isChecked = flag; }
    bool isChecked() const { return _isChecked; }

private:
    bool _isEnabled = true;
    int32_t _tag = 0;
    KTString* _actionName = nullptr;
    KTString* _title = nullptr;
    KTMenu* _submenu = nullptr;
    KTMenu* _menu = nullptr;
    KTString* _keyEquivalent = nullptr;
    KTResponder* _responder = nullptr;
    bool _isChecked = false;
};

KTObject* _KTNew_KTMenuItem();
