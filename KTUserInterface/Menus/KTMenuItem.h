// KTMenuItem: one item of a menu: a title, the name of the action it sends, a
// tag that callers use freely (the window an item stands for, an index), a key
// description as key equivalent, optionally a submenu and optionally a fixed
// responder for its action. While the item is in a menu, its title, enabled
// state and check mark are mirrored into the menu's platform item.
//
//     KTMenuItem* item = KTMenuItem::createWithParameters(KTSTR("Save"), KTSTR("KTSave"), KTSTR("Command-S"));
//     menu->addItem(item);
//     item->autoenable();         // enabled when the responder validates "KTSave"
//     item->sendAction();         // a KTAction "KTSave" to that responder
//
// The action goes to the item's responder; else to a sending control that
// validates it; else, unless an alert runs, to the key window's first
// responder, the key window, or the application.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTControl;
class KTDictionary;
class KTLocale;
class KTMenu;
class KTResponder;

class KTMenuItem : public KTObject {
    KT_DECLARE_CLASS(KTMenuItem)
public:
    void releaseObjects() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    KTString* getObjectDescription() override;

    static KTMenuItem* createWithParameters(KTString* title, KTString* actionName);
    static KTMenuItem* createWithParameters(KTString* title, KTString* actionName, KTString* keyDescription);
    static KTMenuItem* createWithParameters(KTString* title, KTString* actionName, KTString* keyDescription, KTResponder* responder);

    // The title must be given ("newTitle != 0").
    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    // Separators keep their reserved name (logged).
    void setActionName(KTString* name);
    KTString* getActionName() const { return _actionName; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

    // A key description ("Command-S"); stored only: the platform item learns
    // it when the item is added or the main menu's key equivalents are updated.
    void setEquivalentKeyDescription(KTString* description);
    KTString* getEquivalentKeyDescription() const { return _keyEquivalent; }
    void setEnabled(bool flag);
    bool isEnabled() const { return _isEnabled; }
    void setChecked(bool flag);
    bool isChecked() const { return _isChecked; }
    // Retained; attached to the platform item when the item is in a menu.
    void setSubmenu(KTMenu* menu);
    KTMenu* getSubmenu() const { return _submenu; }
    bool hasSubmenu() const { return _submenu != nullptr; }
    // The menu that holds the item, set by the menu; not retained.
    void setMenu(KTMenu* menu) { _menu = menu; }
    KTMenu* getMenu() const { return _menu; }
    // The fixed receiver of the item's action, usually none; retained.
    void setResponder(KTResponder* responder);
    KTResponder* getFixedResponder() const { return _responder; }
    // The receiver of the item's action now (see above); nil for none.
    KTResponder* getResponder();
    // The control on whose behalf the item is sent next; cleared by sendAction.
    void setSendingControl(KTControl* control);
    KTControl* getSendingControl() const { return _sendingControl; }

    bool isSeparatorItem();
    void setIsSeparatorItem(bool flag);

    // Enables the item when its responder validates its action; an item with
    // a submenu enables the submenu's items instead.
    void autoenable();
    void sendAction();
    // Sends from the event loop once the current event is over.
    void sendActionAsynchronously();

    // Made empty on first request; free for callers.
    KTDictionary* getUserInfo();
    void setLocalizationHint(KTString* table);
    KTString* getLocalizationHint() const { return _localizationHint; }
    void setLocalizesTitle(bool flag) { _localizesTitle = flag; }
    bool localizesTitle() const { return _localizesTitle; }
    virtual void localizeWithLocal(KTLocale* locale, KTString* table);

    static void setUpClassDescription(KTClassDescription* d);

private:
    bool _isEnabled = true;
    int32_t _tag = 0;
    KTString* _actionName = nullptr;
    KTString* _title = nullptr;
    KTMenu* _submenu = nullptr;
    KTMenu* _menu = nullptr;
    KTString* _keyEquivalent = nullptr;
    bool _isChecked = false;
    bool _localizesTitle = true;
    KTResponder* _responder = nullptr;
    KTControl* _sendingControl = nullptr;
    KTDictionary* _userInfo = nullptr;
    KTString* _localizationHint = nullptr;
};

KTObject* _KTNew_KTMenuItem();

// The action name separators carry.
KTString* KTSeparatorItemActionName();
// The asynchronous send's timer function: sends and releases the item.
void KTMenuItemSendActionAsynchronouslyHandler(void* item);
