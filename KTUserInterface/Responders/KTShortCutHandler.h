// KTShortCutHandler: the shared table from key events to action names. Keys
// that no responder of the chain used reach the application, which hands
// them here: a key of the user's table becomes its action, sent to the key
// window's first responder (once per key-down, or on down, repeat and up as
// the action's registration in the action pool asks). The factory defaults
// come from the action pool and the main menu; the user's table is kept in
// the preferences under "KTShortCuts", shown in the menus' key equivalents,
// and written to and read from shortcuts files.
//
//     KTShortCutHandler* handler = KTShortCutHandler::defaultShortCutHandler();
//     handler->takeDefaultKeysFromActionPool(KTActionPool::getActionPool());
//     handler->takeDefaultKeysFromMenu(mainMenu);
//     handler->updateMenu(mainMenu);                    // menus show the user's keys
//     handler->setKeyDownForActionName(KTEvent::createKeyEventWithKeyDescription(KTSTR("Command-K")), KTSTR("KTCut"));
//
// The preference and shortcuts files are outside input: a table is taken only
// when it is a dictionary with key events as keys (a file is read with only
// the classes such a table holds); values that are not strings never act.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Responders/KTResponder.h"

class KTActionPool;
class KTDictionary;
class KTEvent;
class KTFilePath;
class KTMenu;

class KTShortCutHandler : public KTResponder {
    KT_DECLARE_CLASS(KTShortCutHandler)
public:
    // Both tables empty; the user's table from the preferences when they
    // hold a valid one under "KTShortCuts".
    void initObject() override;
    void releaseObjects() override;

    // The shared handler, made on first use.
    static KTShortCutHandler* defaultShortCutHandler();
    // Forgets the shared handler (tests).
    static void _resetDefaultShortCutHandler();

    //==============================================================================
    // The tables

    // The action loses every key it had; with an event, the key becomes the
    // action's (taken from any other action). Stored in the preferences.
    void setKeyDownForActionName(KTEvent* event, KTString* actionName);
    // A factory default; it enters the user's table only for a free key and
    // an action without a key. The preferences are not written.
    void setDefaultKeyDownForActionName(KTEvent* event, KTString* actionName);
    void takeDefaultKeysFromActionPool(KTActionPool* pool);
    void takeDefaultKeysFromMenu(KTMenu* menu);
    // The action's last key; nil for none.
    KTEvent* getKeyDownEventForActionName(KTString* actionName);
    // The key's action when it is a string; nil otherwise.
    KTString* getActionNameForKeyDown(KTEvent* event);
    KTDictionary* getUserTable() const { return _userTable; }
    KTDictionary* getDefaultTable() const { return _defaultTable; }
    // Items of the menu tree whose action has a key show its first key; the
    // main menu's platform key equivalents follow.
    void updateMenu(KTMenu* menu);

    //==============================================================================
    // Files, defaults and dispatch

    // The user's table as a binary archive; false when it cannot be written.
    virtual bool writeToFileAtPath(KTFilePath* path);
    // False, with the table unchanged, for a file that cannot be read or
    // holds no valid table; otherwise the table is replaced and stored.
    virtual bool readFromFileAtPath(KTFilePath* path);
    // The user's table becomes the defaults, stored in the preferences.
    virtual void resetToDefaults();
    // The key window's first responder, the key window, or the application.
    virtual KTResponder* getResponder();
    bool handleEvent(KTEvent* event) override;
    bool handleEventForResponder(KTEvent* event, KTResponder* responder);

    // Whether the object is a table this handler takes: a dictionary whose
    // keys are key events.
    static bool isValidShortCutTable(KTObject* table);

private:
    void storeInPreferences();
    void setUserTable(KTDictionary* table);

    KTDictionary* _userTable = nullptr;
    KTDictionary* _defaultTable = nullptr;
};

KTObject* _KTNew_KTShortCutHandler();
