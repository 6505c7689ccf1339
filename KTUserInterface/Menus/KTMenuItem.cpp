// Menu items as the senders of actions.
#include "KTUserInterface/Menus/KTMenuItem.h"

#include "KTFoundation/Archives/KTArchiveCycles.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Application/KTApplicationSupport.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuSupport.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Responders/KTResponder.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformMenus.h"

// Holds a menu item's state in fields and copies title, enabled state, check mark and submenu to
// the platform item when the item belongs to a menu. The platform item is addressed by position,
// looked up in the menu at each change. getResponder decides who receives the action, and both
// autoenable and sendAction ask it, so an item is enabled against the receiver it would be sent to
// at that moment. A sending control set beforehand takes part in that choice and lasts until
// sendAction has finished.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTMenuItem, KTObject, KTMenuItem::setUpClassDescription)

KTString* KTSeparatorItemActionName()
{
    static KTString* name = KTString::createStaticWithConstCString("KTSeparatorItemActionName");
    return name;
}

// Left out are _sendingControl, which serves a single send, and _userInfo.
void KTMenuItem::setUpClassDescription(KTClassDescription* d)
{
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _isEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _tag);
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _actionName);
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _title);
    KTArchiveDeclareRetainedReference(d, KT_RELATIONSHIP_MEMBER(d, KTMenuItem, _submenu, "KTMenu", false));
    // The holding menu, referred to and not held: an item read back from a
    // key-value archive would otherwise keep its menu alive for ever.
    KTRelationship* menu = KT_RELATIONSHIP_MEMBER(d, KTMenuItem, _menu, "KTMenu", false);
    menu->setSourceOwnsDestination(false);
    menu->setSourceRetainsDestination(false);
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _keyEquivalent);
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _isChecked);
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _localizesTitle);
    KTArchiveDeclareRetainedReference(d, KT_RELATIONSHIP_MEMBER(d, KTMenuItem, _responder, "KTResponder", false));
    KT_ATTRIBUTE_MEMBER(d, KTMenuItem, _localizationHint);
}

// _menu is not released, because the item holds no reference to it.
void KTMenuItem::releaseObjects()
{
    KTReleaseAndClear(_localizationHint);
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_title);
    KTReleaseAndClear(_submenu);
    KTReleaseAndClear(_keyEquivalent);
    KTReleaseAndClear(_responder);
    KTReleaseAndClear(_sendingControl);
    KTReleaseAndClear(_userInfo);
    KTObject::releaseObjects();
}

// Values are read back by position, so order and types must match initWithCoder step for step. The
// localization fields, the sending control and the user info are not written; a decoded item
// starts with their defaults.
void KTMenuItem::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    coder->encodeBool(_isEnabled);
    coder->encodeInt(_tag);
    coder->encodeObject(_actionName);
    coder->encodeObject(_title);
    coder->encodeObject(_submenu);
    coder->encodeObjectReference(_menu);
    coder->encodeObject(_keyEquivalent);
    coder->encodeBool(_isChecked);
    coder->encodeObject(_responder);
}

void KTMenuItem::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    // The fields are filled directly, not through the setters: setEnabled, for one, would reach
    // for the platform item and assert that the menu already lists this item.
    _isEnabled = coder->decodeBool();
    _tag = coder->decodeInt();
    KTAssign(_actionName, KTCast<KTString>(coder->decodeObject()));
    KTAssign(_title, KTCast<KTString>(coder->decodeObject()));
    KTAssign(_submenu, KTCast<KTMenu>(coder->decodeObject()));
    // The holding menu is a reference: it holds the item, not the reverse.
    _menu = KTCast<KTMenu>(coder->decodeObject());
    KTAssign(_keyEquivalent, KTCast<KTString>(coder->decodeObject()));
    _isChecked = coder->decodeBool();
    KTAssign(_responder, KTCast<KTResponder>(coder->decodeObject()));
}

KTString* KTMenuItem::getObjectDescription()
{
    return _title ? KTString::createWithFormat("MenuItem: %@", _title) : KTSTR("");
}

KTMenuItem* KTMenuItem::createWithParameters(KTString* title, KTString* actionName)
{
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
    item->setTitle(title);
    item->setActionName(actionName);
    // detach gives up the local reference and autorelease leaves it to the pool, so a caller that
    // keeps the item must retain it.
    return static_cast<KTMenuItem*>(item.detach()->autorelease());
}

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

void KTMenuItem::setTitle(KTString* newTitle)
{
    KTMenuAssert(newTitle != 0, "newTitle != 0");
    KTAssign(_title, newTitle);
    if (_menu && _menu->_getPrivate()) {
        // Position 0 means that _menu is set but does not list the item; then only the field
        // changes.
        const int position = _menu->_getPlatformPositionOfItem(this);
        if (position > 0)
            Platform::Menus::shared().setItemText(_menu->_getPrivate(), position, KTApplicationUTF8(_title));
    }
}

void KTMenuItem::setActionName(KTString* name)
{
    // To turn a separator into a command, call setIsSeparatorItem(false) first: it clears the
    // reserved name, and this check then passes.
    if (isSeparatorItem()) {
        KTLog("KTMenuItem::setActionName() is not allowed to be called for separator items.");
        return;
    }
    KTAssign(_actionName, name);
}

void KTMenuItem::setEquivalentKeyDescription(KTString* description) { KTAssign(_keyEquivalent, description); }

// Stricter than setTitle: an item that has a menu must be in that menu's list, and the menu must
// have its platform menu. Item 0 of the list is platform item 1, or 2 in the main menu.
void KTMenuItem::setEnabled(bool flag)
{
    if (_menu) {
        KTMenuAssert(_menu->_getPrivate(), "_menu->_private");
        KTMenuAssert(_menu->getIndexOfItem(this) != -1, "_menu->getIndexOfItem(this) != -1");
        Platform::Menus::shared().setItemEnabled(_menu->_getPrivate(), _menu->_getPlatformPositionOfItem(this), flag);
    }
    _isEnabled = flag;
}

void KTMenuItem::setChecked(bool flag)
{
    _isChecked = flag;
    if (_menu)
        _menu->_checkMenuItem(this, flag);
}

void KTMenuItem::setSubmenu(KTMenu* menu)
{
    KTAssign(_submenu, menu);
    // Without a menu there is no platform item to attach to, so the submenu is only held.
    if (!menu || !_menu)
        return;
    KTMenuAssert(_menu->_getPrivate() != 0, "_menu->_private != 0");
    KTMenuAssert(_submenu->_getPrivate() != 0, "_submenu->_private != 0");
    Platform::Menus& menus = Platform::Menus::shared();
    const int position = _menu->_getPlatformPositionOfItem(this);
    if (!menus.setItemSubmenu(_menu->_getPrivate(), position, _submenu->_getPrivate()))
        _KTRaiseAssertionCode(__LINE__, __FILE__, -50);
    // The platform submenu takes the item's title as it is now; a later setTitle changes only the
    // item's own text.
    menus.setMenuTitle(_submenu->_getPrivate(), KTApplicationUTF8(_title));
}

void KTMenuItem::setResponder(KTResponder* responder) { KTAssign(_responder, responder); }

void KTMenuItem::setSendingControl(KTControl* control) { KTAssign(_sendingControl, control); }

// The action name alone makes an item a separator. There is no separate flag, so the state is
// archived together with the name.
bool KTMenuItem::isSeparatorItem() { return _actionName && _actionName->isEqualTo(KTSeparatorItemActionName()); }

// Writes _actionName directly, since setActionName refuses any change once the item is a
// separator. Passing false drops whatever action name the item has, even on an ordinary item, and
// leaves the title "-" and the disabled state as they are.
void KTMenuItem::setIsSeparatorItem(bool flag)
{
    if (flag) {
        KTAssign(_actionName, KTSeparatorItemActionName());
        _isEnabled = false;
        setTitle(KTSTR("-"));
    } else {
        KTReleaseAndClear(_actionName);
    }
}

// The first match wins. The fixed responder is returned without validation and, like a sending
// control that validates the action, also while an alert runs. The window and application steps
// only name where the action goes; autoenable asks whether it is valid there.
KTResponder* KTMenuItem::getResponder()
{
    if (!_actionName)
        return nullptr;
    if (_responder)
        return _responder;
    if (_sendingControl && _sendingControl->validateActionName(_actionName))
        return _sendingControl;
    KTApplication* app = KTApplication::getApplication();
    KTMenuAssert(app, "app");
    // While an alert runs, menus act on nothing.
    if (app->getAlertLevel() > 0)
        return nullptr;
    if (KTWindow* keyWindow = app->getKeyWindow()) {
        KTResponder* first = keyWindow->getFirstResponder();
        return first ? first : keyWindow;
    }
    return app;
}

// An item with a submenu, or one without an action name, keeps its own enabled state.
void KTMenuItem::autoenable()
{
    if (_submenu) {
        _submenu->autoenableItems();
        return;
    }
    if (!_actionName)
        return;
    KTResponder* responder = getResponder();
    // With no receiver, as during an alert when neither a fixed responder nor a validating control
    // is set, the item is disabled.
    setEnabled(responder && KTObjectCheck(responder) && responder->validateActionName(_actionName));
}

void KTMenuItem::sendAction()
{
    if (!_actionName)
        return;
    // Handling the action may remove this item from its menu and drop the last other reference.
    // Locals end in reverse order: clear touches the item first, then the action goes, and keep
    // releases the item last.
    KTRef<KTMenuItem> keep = KTRef<KTMenuItem>::retain(this);
    KTRef<KTAction> action = KTRef<KTAction>::adopt(KTNewObject<KTAction>());
    action->setSendingControl(_sendingControl);
    action->setSendingMenuItem(this);
    // The sending control applies to this one send, whatever the responder does.
    struct ClearSendingControl {
        KTMenuItem* item;
        ~ClearSendingControl() { KTReleaseAndClear(item->_sendingControl); }
    } clear{this};
    // With no receiver nothing is sent, yet the sending control is still cleared.
    if (KTResponder* responder = getResponder())
        responder->handleAction(action.get());
}

// Adopts the reference retained by sendActionAsynchronously, so it must run exactly once for each
// such call.
void KTMenuItemSendActionAsynchronouslyHandler(void* info)
{
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(static_cast<KTMenuItem*>(info));
    item->sendAction();
}

void KTMenuItem::sendActionAsynchronously()
{
    // The timer gets a bare pointer; this reference keeps the item alive until the handler runs.
    // The sending control stays set meanwhile and goes into the later send.
    retain();
    KTTimer::createWithFunction(&KTMenuItemSendActionAsynchronouslyHandler, this, 0, false);
}

KTDictionary* KTMenuItem::getUserInfo()
{
    if (!_userInfo)
        _userInfo = KTNewObject<KTDictionary>();
    return _userInfo;
}

void KTMenuItem::setLocalizationHint(KTString* table) { KTAssign(_localizationHint, table); }

// The item's own hint wins over the table passed in. The translation replaces the title that
// served as the lookup key, so a second call looks up the translated text. An equal result is
// skipped, which spares the platform update.
void KTMenuItem::localizeWithLocal(KTLocale* locale, KTString* table)
{
    if (!locale || !_title)
        return;
    KTString* hint = _localizationHint ? _localizationHint : table;
    KTString* localized = locale->getLocalizedString(_title, hint);
    if (localized && !localized->isEqualTo(_title))
        setTitle(localized);
}
