// The shared table from key events to action names.
#include "KTUserInterface/Responders/KTShortCutHandler.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Menus/KTMenuSupport.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTActionPool.h"
#include "KTUserInterface/Windows/KTWindow.h"

// Turns key events into named actions by way of two dictionaries from key-down event to action
// name: the user's table, which dispatch and menus read, and the default table, which
// resetToDefaults copies over it. Defaults come in through the take methods and fill only gaps in
// the user's table. For a key event, handleEvent picks the target with getResponder, looks the key
// up as a key-down, checks the action's event types and the target's consent, and then sends the
// action; otherwise the event goes on as in KTResponder.
KT_IMPLEMENT_CLASS(KTShortCutHandler, KTResponder)

namespace {

KTShortCutHandler* gDefaultHandler = nullptr;

KTString* shortCutsKey()
{
    static KTString* key = KTString::createStaticWithConstCString("KTShortCuts");
    return key;
}

// A key-down copy of the event: tables hold key-downs only.
KTEvent* keyDownCopyOf(KTEvent* event)
{
    // A key made from a description has no text and stays without: an empty
    // text would stand between it and the same key typed, which has one.
    return KTEvent::createKeyEventWithStringAndFlags(KTKeyDownEvent, event->getEnteredString(), event->getKeyFlags(),
        event->getKeyTitleCharacter());
}

bool isString(KTObject* value) { return value && value->isMemberOfClassWithName(KTSTR("KTString")); }

} // namespace

// Checks the keys only. An empty dictionary passes, and so do values of any class;
// getActionNameForKeyDown sorts those out by returning nothing but strings.
bool KTShortCutHandler::isValidShortCutTable(KTObject* table)
{
    auto* dictionary = KTCast<KTDictionary>(table);
    if (!dictionary)
        return false;
    KTList* keys = dictionary->getAllKeys();
    for (int i = 0; keys && i < keys->getCount(); ++i)
        if (!KTCast<KTEvent>(keys->getObjectAtIndex(i)))
            return false;
    return true;
}

void KTShortCutHandler::initObject()
{
    KTResponder::initObject();
    // Both tables are made before the preferences are read, so a rejected value leaves the handler
    // with empty tables to work on.
    _userTable = KTNewObject<KTDictionary>();
    _defaultTable = KTNewObject<KTDictionary>();
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences()) {
        KTObject* stored = preferences->getObjectForKey(shortCutsKey());
        // A foreign value would be used as a table and crash: it is ignored.
        if (isValidShortCutTable(stored))
            setUserTable(static_cast<KTDictionary*>(stored));
    }
}

void KTShortCutHandler::releaseObjects()
{
    KTReleaseAndClear(_userTable);
    KTReleaseAndClear(_defaultTable);
    KTResponder::releaseObjects();
}

KTShortCutHandler* KTShortCutHandler::defaultShortCutHandler()
{
    if (!gDefaultHandler)
        gDefaultHandler = KTNewObject<KTShortCutHandler>();
    return gDefaultHandler;
}

// The next defaultShortCutHandler() builds a new handler, which reads the preferences again and
// has an empty default table until defaults are taken anew.
void KTShortCutHandler::_resetDefaultShortCutHandler() { KTReleaseAndClear(gDefaultHandler); }

void KTShortCutHandler::setUserTable(KTDictionary* table)
{
    // The copy is finished before the old table is released, so a caller may pass the current user
    // table itself. Copying also keeps the tables apart: after resetToDefaults, edits of the
    // user's table do not reach _defaultTable.
    KTDictionary* copy = KTNewObject<KTDictionary>();
    copy->setObjects(table);
    KTReleaseAndClear(_userTable);
    _userTable = copy;
}

void KTShortCutHandler::storeInPreferences()
{
    // Hands over a new dictionary, so edits of the live table do not show in the stored one until
    // the next store.
    if (KTPreferences* preferences = KTPreferences::getDefaultPreferences())
        preferences->setObjectForKey(KTDictionary::createWithDictionary(_userTable), shortCutsKey());
}

//==============================================================================
// The tables

void KTShortCutHandler::setKeyDownForActionName(KTEvent* event, KTString* actionName)
{
    // Old keys go first, so the action ends with one key or, without an event, with none. If A has
    // Command-K and B has Command-J, giving Command-K to B removes Command-J and then overwrites
    // A's entry, which leaves A without a key.
    if (actionName)
        _userTable->removeKeysForObject(actionName);
    if (event && actionName)
        _userTable->setObjectForKey(actionName, keyDownCopyOf(event));
    storeInPreferences();
}

void KTShortCutHandler::setDefaultKeyDownForActionName(KTEvent* event, KTString* actionName)
{
    if (!event || !actionName)
        return;
    KTEvent* key = keyDownCopyOf(event);
    _defaultTable->setObjectForKey(actionName, key);
    // Both conditions protect the user's choice. While A holds Command-K, a default of Command-K
    // for B stays in the default table only, and so does Command-J for A, which has a key already.
    // Command-J for C, which has no key, enters both tables.
    if (!_userTable->containsKey(key) && _userTable->getKeysForObject(actionName)->getCount() == 0)
        _userTable->setObjectForKey(actionName, key);
}

void KTShortCutHandler::takeDefaultKeysFromActionPool(KTActionPool* pool)
{
    KTList* registrations = pool ? pool->getActionRegistrations() : nullptr;
    for (int i = 0; registrations && i < registrations->getCount(); ++i) {
        auto* registration = static_cast<KTActionRegistration*>(registrations->getObjectAtIndex(i));
        if (!registration->getActionName() || !registration->getKeyboardShortCut())
            continue;
        // An empty or unreadable text leaves the action assignable without a
        // default: its keyless event would otherwise stand for every such action.
        KTEvent* key = registration->getKeyboardShortCutEvent();
        if (key && key->getKeyTitleCharacter() != 0)
            setDefaultKeyDownForActionName(key, registration->getActionName());
    }
}

void KTShortCutHandler::takeDefaultKeysFromMenu(KTMenu* menu)
{
    for (int i = 0; menu && i < menu->getItemCount(); ++i) {
        KTMenuItem* item = menu->getItemAtIndex(i);
        // An item with a submenu is only a way down; a key of its own is not read.
        if (item->hasSubmenu()) {
            takeDefaultKeysFromMenu(item->getSubmenu());
            continue;
        }
        KTString* description = item->getEquivalentKeyDescription();
        // A description that yields no event is dropped by the null check in
        // setDefaultKeyDownForActionName.
        if (description && description->getLength() > 0 && item->getActionName())
            setDefaultKeyDownForActionName(KTEvent::createKeyEventWithKeyDescription(description), item->getActionName());
    }
}

KTEvent* KTShortCutHandler::getKeyDownEventForActionName(KTString* actionName)
{
    if (!actionName)
        return nullptr;
    KTList* keys = _userTable->getKeysForObject(actionName);
    return keys->getCount() ? static_cast<KTEvent*>(keys->getLastObject()) : nullptr;
}

KTString* KTShortCutHandler::getActionNameForKeyDown(KTEvent* event)
{
    if (!event)
        return nullptr;
    // The event must be a key-down to match, as the stored keys are; handleEventForResponder
    // changes the type for this lookup.
    KTObject* value = _userTable->getObjectForKey(event);
    return isString(value) ? static_cast<KTString*>(value) : nullptr;
}

void KTShortCutHandler::updateMenu(KTMenu* menu)
{
    KTMenuAssert(menu, "menu");
    // The table is null once releaseObjects has run.
    if (!_userTable)
        return;
    // A function object rather than a loop, so the walk can call itself for submenus with the same
    // table.
    struct Walk {
        KTDictionary* table;
        void operator()(KTMenu* menu)
        {
            for (int i = 0; i < menu->getItemCount(); ++i) {
                KTMenuItem* item = menu->getItemAtIndex(i);
                if (item->hasSubmenu()) {
                    (*this)(item->getSubmenu());
                    continue;
                }
                if (!item->getActionName())
                    continue;
                KTList* keys = table->getKeysForObject(item->getActionName());
                if (keys->getCount() > 0)
                    item->setEquivalentKeyDescription(static_cast<KTEvent*>(keys->getObjectAtIndex(0))->getKeyDescription());
            }
        }
    } walk{_userTable};
    walk(menu);
    // Runs after the walk, when the items already carry their new key descriptions.
    if (menu->isMainMenu())
        menu->updateMainMenuKeyEquivalents();
}

//==============================================================================
// Files and defaults

bool KTShortCutHandler::writeToFileAtPath(KTFilePath* path)
{
    if (!path)
        return false;
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    return archiver->writeObjectToFile(_userTable, path);
}

bool KTShortCutHandler::readFromFileAtPath(KTFilePath* path)
{
    if (!path)
        return false;
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    // Only what a table of key events and action names holds.
    unarchiver->setAllowedClassnames(KTList::createWithObjects(KTSTR("KTDictionary"), KTSTR("KTList"), KTSTR("KTEvent"),
        KTSTR("KTString"), nullptr));
    KTObject* root = unarchiver->getRootObjectWithContentsOfFile(path);
    if (!isValidShortCutTable(root))
        return false;
    // Reached only with a valid table, so a failed read changes neither the user's table nor the
    // preferences.
    setUserTable(static_cast<KTDictionary*>(root));
    storeInPreferences();
    return true;
}

void KTShortCutHandler::resetToDefaults()
{
    setUserTable(_defaultTable);
    storeInPreferences();
}

//==============================================================================
// Dispatch

KTResponder* KTShortCutHandler::getResponder()
{
    KTApplication* app = KTApplication::getApplication();
    KTMenuAssert(app, "app");
    if (KTWindow* keyWindow = app->getKeyWindow()) {
        KTResponder* first = keyWindow->getFirstResponder();
        return first ? first : keyWindow;
    }
    return app;
}

bool KTShortCutHandler::handleEvent(KTEvent* event) { return handleEventForResponder(event, getResponder()); }

bool KTShortCutHandler::handleEventForResponder(KTEvent* event, KTResponder* responder)
{
    const KTEventType type = event ? event->getEventType() : 0;
    // Other events go to the base version by its qualified name; this class's handleEvent would
    // come straight back here.
    if (type != KTKeyDownEvent && type != KTKeyRepeatEvent && type != KTKeyUpEvent)
        return KTResponder::handleEvent(event);
    // Tables hold key-downs: a repeat or a release is looked up as its press.
    event->setEventType(KTKeyDownEvent);
    KTString* actionName = getActionNameForKeyDown(event);
    // The caller's event is altered for the lookup only. Its real type must be back before it is
    // passed on.
    event->setEventType(type);
    if (!actionName || !responder)
        return KTResponder::handleEvent(event);
    // Retained because the action may change the table that holds the string, for instance through
    // setKeyDownForActionName, while the name is still in use.
    KTRef<KTString> name = KTRef<KTString>::retain(actionName);
    KTActionRegistration* registration = KTActionPool::getActionPool()->getActionRegistrationForActionName(name.get());
    KTList* types = registration ? registration->getEventTypes() : nullptr;
    const bool plain = !types || types->getCount() == 0;
    // Without listed types the action runs on a press and on repeats, but not on the release. With
    // down and up listed, a repeat finds no match and is passed on, while the release acts.
    bool listed = plain && type != KTKeyUpEvent;
    for (int i = 0; !plain && i < types->getCount() && !listed; ++i)
        if (auto* number = KTCast<KTNumber>(types->getObjectAtIndex(i)))
            listed = number->getIntValue() == type;
    // A key whose action the responder cannot take now is passed on, as a
    // key without an action is: to the text it may type, to the desktop.
    if (!listed || !responder->validateActionName(name.get()))
        return KTResponder::handleEvent(event);
    // The key is handled: the root view learns so from the cleared flag.
    if (KTApplication* application = KTApplication::getApplication())
        application->setKeyEventReachedApplication(false);
    KTRef<KTAction> action = KTRef<KTAction>::retain(KTAction::createWithName(name.get()));
    // Only an action with listed types is told the phase: keyPressed is true for the press and
    // false for the release, and a repeat carries no entry. It has to be set before handleAction
    // delivers the action.
    if (!plain && type == KTKeyDownEvent)
        action->getUserInfo()->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("keyPressed"));
    else if (!plain && type == KTKeyUpEvent)
        action->getUserInfo()->setObjectForKey(KTNumber::createWithBoolValue(false), KTSTR("keyPressed"));
    responder->handleAction(action.get());
    return true;
}
