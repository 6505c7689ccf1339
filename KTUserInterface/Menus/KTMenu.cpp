// Menus as ordered lists of items mirrored into platform menus.
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Responders/KTAction.h"

#include "KTFoundation/Archives/KTArchiveCycles.h"
#include "KTFoundation/Archives/KTCoder.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Application/KTApplication.h"
#include "KTUserInterface/Application/KTApplicationSupport.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Events/KTEventLoop.h"
#include "KTUserInterface/Events/KTPlatformEvents.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Menus/KTMenuSupport.h"
#include "KTUserInterface/Text/KTFont.h"
#include "Platform/Events/PlatformMenus.h"

#include <algorithm>
#include <vector>

// Keeps a list of menu items and a platform menu in step, and turns platform menu commands back
// into item actions. Adding or removing an item changes the platform menu first and the list
// afterwards, with positions worked out from list indexes. Commands arrive in
// HandleCarbonCommandEvent, which finds the item by its platform position and sends its action or
// updates its enabled state. The main menu is rebuilt as a menu bar led by an application menu,
// whose commands go to the application by command identifier instead. Archived items wait in a
// separate list until decoding has ended.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTMenu, KTObject, KTMenu::setUpClassDescription)

namespace {

// Command identifiers of items the framework makes; separators carry 0.
constexpr uint32_t kItemCommandID = 1111;
constexpr uint32_t kAboutCommand = 0x61626F75;       // 'abou'
constexpr uint32_t kPreferencesCommand = 0x70726566; // 'pref'
constexpr uint32_t kQuitCommand = 0x71756974;        // 'quit'

// Shared by all menus: each call of makePlatformMenu takes the next number, so the first menu gets
// 2000 and the second 2001.
int16_t gNextMenuID = 2000;

// Every live menu, for the lookup from a platform menu.
std::vector<KTMenu*>& liveMenus()
{
    // A local static is built on first use, so a menu constructed early still finds the list
    // ready. The pointers are not retained; the destructor has to take them out.
    static std::vector<KTMenu*> menus;
    return menus;
}

// Packs a text of exactly four UTF-8 bytes into a command identifier, first byte highest: "quit"
// gives 0x71, 0x75, 0x69, 0x74 and so 0x71756974, which is kQuitCommand. Any other length gives 0,
// which matches no application command.
uint32_t commandOfString(KTString* string)
{
    const std::string text = KTApplicationUTF8(string);
    if (text.size() != 4)
        return 0;
    // The casts to uint8_t keep a byte above 0x7F from being sign-extended and spilling ones into
    // the higher bytes.
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8
        | uint32_t(uint8_t(text[3]));
}

// The application menu's commands, and those of any item no menu handled.
bool handleApplicationCommand(uint32_t commandID)
{
    KTApplication* application = KTApplication::getApplication();
    switch (commandID) {
    case kAboutCommand:
        KTApplicationAssert(application != 0, "KTApplication::getApplication() != 0");
        application->showInfoPanel();
        break;
    case kQuitCommand:
        KTApplicationAssert(application != 0, "KTApplication::getApplication() != 0");
        application->terminate();
        break;
    case kPreferencesCommand:
        // Unlike the two commands above, this one reports itself unhandled when there is no
        // application, instead of failing an assertion.
        if (!application)
            return false;
        application->handleAction(KTAction::createWithName(KTSTR("KTOpenPreferencesPanel")));
        break;
    default:
        // Returning here skips the notification below, so an unknown command does not mark the
        // platform event as handled.
        return false;
    }
    KTDidHandlePlatformEvent(nullptr, true);
    return true;
}

// Carries the command into the callback and the result back out, since callFromPlatform passes
// just one untyped pointer.
struct CommandCall {
    uint32_t commandID;
    bool handled;
};

bool HandleCarbonAppleMenuCommandEvent(uint32_t commandID, void*)
{
    CommandCall call{commandID, false};
    // The record lives on this stack frame and is read right after the call, so the callback has
    // to finish before callFromPlatform returns. The lambda captures nothing, which lets it
    // convert to a plain function pointer.
    KTEventLoop::callFromPlatform([](void* info) {
        auto* c = static_cast<CommandCall*>(info);
        c->handled = handleApplicationCommand(c->commandID);
    }, &call);
    return call.handled;
}

bool handleApplicationMenuCommand(Platform::MenuIdentifier menu, int kind, int position, void*)
{
    // Status updates are answered as handled without changing the item; kinds other than these two
    // are refused.
    if (kind != Platform::MenuCommandProcess)
        return kind == Platform::MenuCommandUpdateStatus;
    const Platform::MenuItemRecord* item = Platform::Menus::shared().getItem(menu, position);
    // A position without an item counts as unhandled. Otherwise the command identifier stored with
    // the item decides, not its position.
    return item && HandleCarbonAppleMenuCommandEvent(item->commandID, nullptr);
}

// The application menu that leads the menu bar, from the resource.
Platform::MenuIdentifier makeApplicationMenu(KTDictionary* description, KTString* fallbackTitle, std::string& title)
{
    Platform::Menus& menus = Platform::Menus::shared();
    KTString* ownTitle = KTCast<KTString>(description->getObjectForKey(KTSTR("title")));
    // The resource's own title wins; the application's title is used when the resource has none or
    // holds something other than a string.
    title = KTApplicationUTF8(ownTitle ? ownTitle : fallbackTitle);
    const Platform::MenuIdentifier menu = menus.createMenu(title, &handleApplicationMenuCommand, nullptr);
    KTList* items = KTCast<KTList>(description->getObjectForKey(KTSTR("items")));
    for (int i = 0; items && i < items->getCount(); ++i) {
        auto* entry = KTCast<KTDictionary>(items->getObjectAtIndex(i));
        KTString* itemTitle = entry ? KTCast<KTString>(entry->getObjectForKey(KTSTR("title"))) : nullptr;
        // An entry without a title is skipped and takes no position, so platform positions can
        // fall behind i + 1.
        if (!itemTitle)
            continue;
        const bool isSeparator = itemTitle->isEqualTo(KTSTR("-"));
        // Positions count from 1 and insertItem takes the position to insert after. With three
        // items present the new one gets position 4 and is inserted after 3, at the end.
        const int position = menus.getItemCount(menu) + 1;
        KTString* command = KTCast<KTString>(entry->getObjectForKey(KTSTR("command")));
        menus.insertItem(menu, position - 1, KTApplicationUTF8(itemTitle), isSeparator, isSeparator ? 0 : commandOfString(command));
        KTMenuKeyEquivalent key;
        // Entries without a usable key description keep the platform item's default, because the
        // equivalent is set only when the description could be read.
        if (KTGetMenuKeyEquivalentForKeyDescription(KTCast<KTString>(entry->getObjectForKey(KTSTR("key"))), key))
            menus.setItemKeyEquivalent(menu, position, key.keySymbol, key.modifiers);
    }
    if (menus.getItemCount(menu) < 1)
        KTLog("Cannot get about menu");
    else
        menus.setItemCommandID(menu, 1, kAboutCommand);
    return menu;
}

} // namespace

KTMenu::KTMenu() { liveMenus().push_back(this); }

KTMenu::~KTMenu()
{
    // Leaves the list before the platform menu is destroyed, so getMenuWithPrivate cannot return a
    // dying menu.
    std::erase(liveMenus(), this);
    if (_private)
        Platform::Menus::shared().destroyMenu(_private);
}

void KTMenu::setUpClassDescription(KTClassDescription* d)
{
    KTArchiveDeclareRetainedReference(d, KT_RELATIONSHIP_MEMBER(d, KTMenu, _items, "KTMenuItem", true));
    KT_ATTRIBUTE_MEMBER(d, KTMenu, _autoenablesItems);
    KT_ATTRIBUTE_MEMBER(d, KTMenu, _sendsActionsAsynchronously);
    KT_ATTRIBUTE_MEMBER(d, KTMenu, _localizesTitle);
    KT_ATTRIBUTE_MEMBER(d, KTMenu, _localizationHint);
}

void KTMenu::makePlatformMenu()
{
    // Passing this as the callback's context is what lets HandleCarbonCommandEvent find the menu
    // again. The platform menu must therefore not outlive the object, and the destructor destroys
    // it.
    _menuID = gNextMenuID++;
    _private = Platform::Menus::shared().createMenu("MyMenu", &HandleCarbonCommandEvent, this);
}

void KTMenu::initObject()
{
    KTObject::initObject();
    makePlatformMenu();
    _items = KTNewObject<KTList>();
}

void KTMenu::releaseObjects()
{
    // Items may be retained elsewhere and outlive the menu, so their link back to it is cleared
    // while the list still exists. The platform menu stays until the destructor.
    if (_items)
        for (int i = 0; i < _items->getCount(); ++i)
            static_cast<KTMenuItem*>(_items->getObjectAtIndex(i))->setMenu(nullptr);
    KTReleaseAndClear(_localizationHint);
    KTReleaseAndClear(_items);
    KTReleaseAndClear(_selectedItem);
    KTReleaseAndClear(_decodedItems);
    KTObject::releaseObjects();
}

void KTMenu::encodeWithCoder(KTCoder* coder)
{
    KTObject::encodeWithCoder(coder);
    // The order here is the archive's format: items, autoenabling flag, main menu flag.
    // initWithCoder must read the same three values in the same order.
    coder->encodeObject(_items);
    coder->encodeBool(_autoenablesItems);
    coder->encodeBool(_isMainMenu);
}

void KTMenu::initWithCoder(KTCoder* coder)
{
    KTObject::initWithCoder(coder);
    // A menu that already went through initObject has its platform menu; making a second would
    // lose the handle of the first.
    if (!_private)
        makePlatformMenu();
    // The items are decoded after the menu: they join it once the archive is read.
    KTAssign(_decodedItems, KTCast<KTList>(coder->decodeObject()));
    _autoenablesItems = coder->decodeBool();
    // The value is dropped, but it must still be read so that whatever follows in the archive is
    // decoded from the right place.
    coder->decodeBool(); // the main menu is set up by the launch, never by an archive
    if (!_items)
        _items = KTNewObject<KTList>();
}

void KTMenu::awakeAfterUsingCoder(KTCoder* coder)
{
    KTObject::awakeAfterUsingCoder(coder);
    // Takes over the reference that initWithCoder stored, so the list is released when this method
    // ends. The field is cleared next, or releaseObjects would release the same reference again.
    KTRef<KTList> decoded = KTRef<KTList>::adopt(_decodedItems);
    _decodedItems = nullptr;
    for (int i = 0; decoded && i < decoded->getCount(); ++i)
        if (auto* item = KTCast<KTMenuItem>(decoded->getObjectAtIndex(i)))
            if (!_items->containsObjectIdenticalTo(item))
                addItem(item);
}

//==============================================================================
// The main menu

void KTMenu::setupAsMainMenu()
{
    _isMainMenu = true;
    KTApplication* application = KTApplication::getApplication();
    KTFilePath* path = application
        ? application->getResourceFilePathWithNameAndTypes(KTSTR("MenuBar"), KTList::createWithObjects(KTSTR("plist"), nullptr))
        : nullptr;
    KTDictionary* description = path ? KTDictionary::createWithXMLFilePath(path) : nullptr;
    // Checked before the old platform menu is destroyed, so without a description the existing one
    // stays in place.
    if (!description) {
        KTExitOnError("No menu bar resource found.");
        return;
    }
    Platform::Menus& menus = Platform::Menus::shared();
    // The bar: the application menu first, then the items already here.
    menus.destroyMenu(_private);
    // The new bar starts empty, which is why the items already in the list are inserted again
    // below. They stay in _items, and their menu link does not change.
    _private = menus.createMenu("", &HandleCarbonCommandEvent, this);
    KTMenuAssert(_private != 0, "_private != 0");
    std::string title;
    const Platform::MenuIdentifier applicationMenu = makeApplicationMenu(description, application->getTitle(), title);
    // Inserting after position 0 puts the application menu first, and the next line attaches its
    // submenu at position 1. It has no entry in _items, so list indexes do not count it.
    menus.insertItem(_private, 0, title, false, kItemCommandID);
    menus.setItemSubmenu(_private, 1, applicationMenu);
    for (int i = 0; i < _items->getCount(); ++i)
        insertPlatformItem(static_cast<KTMenuItem*>(_items->getObjectAtIndex(i)), i);
    // Installs the application-wide handler for commands by identifier; the one given to
    // createMenu works by menu and position.
    menus.setApplicationCommandHandler(&HandleCarbonAppleMenuCommandEvent, this);
    menus.setMenuBar(_private);
}

void KTMenu::updateMainMenuKeyEquivalents()
{
    for (int i = 0; i < _items->getCount(); ++i) {
        auto* item = static_cast<KTMenuItem*>(_items->getObjectAtIndex(i));
        // Only items without a submenu carry a key equivalent here; the others pass the update
        // down, so the whole menu tree is covered.
        if (item->hasSubmenu())
            item->getSubmenu()->updateMainMenuKeyEquivalents();
        else
            setPlatformKeyEquivalent(item, _getPlatformPositionOfItem(item));
    }
}

//==============================================================================
// Items

int KTMenu::_getPlatformPositionOfItem(KTMenuItem* item)
{
    const int index = _items ? _items->getIndexOfObjectIdenticalTo(item) : -1;
    // Platform positions count from 1, so 0 is free to mean that the item is not in this menu.
    // Callers such as _checkMenuItem test for it.
    return index < 0 ? 0 : _getPlatformPositionOfIndex(index);
}

void KTMenu::setPlatformKeyEquivalent(KTMenuItem* item, int position)
{
    KTMenuKeyEquivalent key;
    // The result is not tested: without a readable description the key's initial values are set,
    // which replaces an equivalent set earlier.
    KTGetMenuKeyEquivalentForKeyDescription(item->getEquivalentKeyDescription(), key);
    Platform::Menus::shared().setItemKeyEquivalent(_private, position, key.keySymbol, key.modifiers);
}

// The platform item of an item about to stand at index.
void KTMenu::insertPlatformItem(KTMenuItem* item, int index)
{
    Platform::Menus& menus = Platform::Menus::shared();
    // The position comes from the index and not from the item, because the item is not in _items
    // yet when addItem and insertItemAtIndex call this.
    const int position = _getPlatformPositionOfIndex(index);
    const bool isSeparator = item->isSeparatorItem();
    // Separators get command 0 and ordinary items the shared kItemCommandID, so the identifier
    // cannot tell items apart; performMenuCommand goes by position.
    if (!menus.insertItem(_private, position - 1, KTApplicationUTF8(item->getTitle()), isSeparator, isSeparator ? 0 : kItemCommandID))
        _KTRaiseAssertionCode(__LINE__, __FILE__, -50);
    if (KTMenu* submenu = item->getSubmenu())
        menus.setItemSubmenu(_private, position, submenu->_getPrivate());
    if (!isSeparator)
        setPlatformKeyEquivalent(item, position);
    // A fresh platform item knows nothing of the item's state, so enabled and checked are copied
    // over. This matters most when setupAsMainMenu inserts existing items again.
    menus.setItemEnabled(_private, position, item->isEnabled());
    menus.setItemChecked(_private, position, item->isChecked());
}

void KTMenu::addItem(KTMenuItem* item)
{
    KTMenuAssert(item, "item");
    KTMenuAssert(_private, "_private");
    // The count before the append is the index the item is about to get: with two items present it
    // is inserted at index 2.
    insertPlatformItem(item, _items->getCount());
    _items->addObject(item);
    item->setMenu(this);
}

void KTMenu::insertItemAtIndex(KTMenuItem* item, int index)
{
    KTMenuAssert(item, "item");
    KTMenuAssert(_private, "_private");
    KTMenuAssert(index >= 0, "index >= 0");
    // An index equal to the count is allowed and appends, just as addItem does.
    KTMenuAssert(index <= _items->getCount(), "index <= _items->getCount()");
    insertPlatformItem(item, index);
    _items->insertObjectAtIndex(item, index);
    item->setMenu(this);
}

void KTMenu::addMenuItem(KTString* title, KTString* actionName) { addMenuItem(title, actionName, nullptr, nullptr); }

void KTMenu::addMenuItem(KTString* title, KTString* actionName, KTString* keyDescription)
{
    addMenuItem(title, actionName, keyDescription, nullptr);
}

void KTMenu::addMenuItem(KTString* newTitle, KTString* actionName, KTString* keyDescription, KTResponder* responder)
{
    KTMenuAssert(newTitle != 0, "newTitle != 0");
    // The shorter overloads end up here with null for what they leave out. The created item goes
    // through addItem like any other.
    addItem(KTMenuItem::createWithParameters(newTitle, actionName, keyDescription, responder));
}

void KTMenu::addSeparatorItem()
{
    KTRef<KTMenuItem> item = KTRef<KTMenuItem>::adopt(KTNewObject<KTMenuItem>());
    // Must precede addItem, since insertPlatformItem reads the flag when it creates the platform
    // item. A later change would not reach that item through this path.
    item->setIsSeparatorItem(true);
    addItem(item.get());
}

void KTMenu::removeItem(KTMenuItem* item)
{
    KTMenuAssert(_items != 0, "_items != 0");
    KTMenuAssert(item != 0, "item != 0");
    KTMenuAssert(_items->containsObjectIdenticalTo(item), "_items->containsObject(item)");
    KTMenuAssert(_private, "_private");
    // Has to come before the list removal: the position is looked up through _items and would be 0
    // once the item is gone.
    Platform::Menus::shared().deleteItem(_private, _getPlatformPositionOfItem(item));
    // Holds the item until the method ends, since the list may have the last reference to it.
    KTRef<KTMenuItem> keep = KTRef<KTMenuItem>::retain(item);
    item->setMenu(nullptr);
    _items->removeObjectIdenticalTo(item);
}

void KTMenu::removeAllItems()
{
    // Going from the end leaves the positions of the remaining items unchanged. getLastItem
    // returns null for an empty list and ends the loop.
    while (KTMenuItem* last = getLastItem())
        removeItem(last);
}

int KTMenu::getItemCount() { return _items->getCount(); }

KTMenuItem* KTMenu::getItemAtIndex(int index)
{
    KTMenuAssert(index >= 0, "index >= 0");
    KTMenuAssert(index < _items->getCount(), "index < _items->getCount()");
    return static_cast<KTMenuItem*>(_items->getObjectAtIndex(index));
}

int KTMenu::getIndexOfItem(KTMenuItem* item) { return _items->getIndexOfObjectIdenticalTo(item); }

KTMenuItem* KTMenu::getLastItem()
{
    const int count = _items->getCount();
    return count ? static_cast<KTMenuItem*>(_items->getObjectAtIndex(count - 1)) : nullptr;
}

KTMenuItem* KTMenu::getItemWithTitle(KTString* title)
{
    if (!title)
        return nullptr;
    // Searches this menu only, not its submenus, and the first of several equal titles wins. Items
    // without a title are passed over.
    for (int i = 0; i < _items->getCount(); ++i) {
        auto* item = static_cast<KTMenuItem*>(_items->getObjectAtIndex(i));
        if (item->getTitle() && item->getTitle()->isEqualTo(title))
            return item;
    }
    return nullptr;
}

KTMenuItem* KTMenu::getItemWithActionName(KTString* name)
{
    if (!name)
        return nullptr;
    // Runs from the last item to the first and tests an item before descending into its submenu.
    // With the same action at indexes 1 and 4, the item at 4 is returned.
    for (int i = _items->getCount() - 1; i >= 0; --i) {
        auto* item = static_cast<KTMenuItem*>(_items->getObjectAtIndex(i));
        if (item->getActionName() && item->getActionName()->isEqualTo(name))
            return item;
        if (item->hasSubmenu())
            if (KTMenuItem* found = item->getSubmenu()->getItemWithActionName(name))
                return found;
    }
    return nullptr;
}

bool KTMenu::hasSubmenu()
{
    for (int i = 0; i < _items->getCount(); ++i)
        if (static_cast<KTMenuItem*>(_items->getObjectAtIndex(i))->hasSubmenu())
            return true;
    return false;
}

//==============================================================================
// Enabling and sending

void KTMenu::autoenableItems()
{
    // With the flag off, items keep the enabled state they were given by hand.
    if (!_autoenablesItems)
        return;
    for (int i = _items->getCount() - 1; i >= 0; --i)
        static_cast<KTMenuItem*>(_items->getObjectAtIndex(i))->autoenable();
}

void KTMenu::_checkMenuItem(KTMenuItem* item, bool flag)
{
    KTMenuAssert(item != 0, "item != 0");
    const int position = _getPlatformPositionOfItem(item);
    // Changes only the platform's check mark, and does nothing for an item that is not in the
    // list.
    if (position > 0)
        Platform::Menus::shared().setItemChecked(_private, position, flag);
}

void KTMenu::_setSelectedItem(KTMenuItem* item) { KTAssign(_selectedItem, item); }

_KTSize KTMenu::getCalculatedSizeForSystemFont()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    _KTSize total = {0, 0};
    if (!appearance)
        return total;
    KTFont* font = appearance->getSystemFont();
    for (int i = 0; i < _items->getCount(); ++i) {
        const _KTSize cell = appearance->getMenuCellSize(static_cast<KTMenuItem*>(_items->getObjectAtIndex(i))->getTitle(), font, false);
        // The widest cell sets the width while the heights add up: cells of 80 x 18 and 120 x 18
        // give 120 x 36. An empty menu, or no current appearance, gives 0 x 0.
        total.width = std::max(total.width, cell.width);
        total.height += cell.height;
    }
    return total;
}

//==============================================================================
// Localization

void KTMenu::localizeWithLocal(KTLocale* locale, KTString* table)
{
    // The menu's own hint takes precedence over the table passed in, and the choice is handed on
    // to the items.
    KTString* hint = _localizationHint ? _localizationHint : table;
    for (int i = _items->getCount() - 1; i >= 0; --i)
        static_cast<KTMenuItem*>(_items->getObjectAtIndex(i))->localizeWithLocal(locale, hint);
}

void KTMenu::setLocalizationHint(KTString* table) { KTAssign(_localizationHint, table); }

//==============================================================================
// Lookups and commands from the platform

KTMenu* KTMenu::getMenuWithPrivate(uint64_t menuRef)
{
    // Looks through live menus whether or not they hang in a menu tree. setupAsMainMenu replaces a
    // menu's handle, so a handle kept from before it no longer leads to that menu.
    for (KTMenu* menu : liveMenus())
        if (menu->_private == menuRef)
            return menu;
    return nullptr;
}

KTMenu* KTMenu::CarbonFindMenuWithMenuRef(KTMenu* menu, uint64_t menuRef)
{
    KTMenuAssert(menu != 0, "menu != 0");
    KTMenuAssert(menuRef != 0, "ref != 0");
    if (menu->_private == menuRef)
        return menu;
    // Searches depth-first through the submenus below the given menu, so unlike getMenuWithPrivate
    // it finds only menus within that tree.
    for (int i = 0; i < menu->_items->getCount(); ++i)
        if (KTMenu* submenu = static_cast<KTMenuItem*>(menu->_items->getObjectAtIndex(i))->getSubmenu())
            if (KTMenu* found = CarbonFindMenuWithMenuRef(submenu, menuRef))
                return found;
    return nullptr;
}

namespace {

struct MenuCommand {
    KTMenu* menu;
    int kind;
    int position;
    bool handled;
};

void performMenuCommand(void* info)
{
    auto* command = static_cast<MenuCommand*>(info);
    KTMenu* menu = command->menu;
    KTMenuItem* item = nullptr;
    for (int i = 0; i < menu->getItemCount(); ++i)
        if (menu->_getPlatformPositionOfIndex(i) == command->position)
            item = menu->getItemAtIndex(i);
    // A position that belongs to no list item, such as the application menu's in the bar, leaves
    // the command unhandled.
    if (!item)
        return;
    if (command->kind == Platform::MenuCommandProcess) {
        // In asynchronous mode the command counts as handled as soon as the action is handed over,
        // not when it has run.
        if (menu->sendsActionsAsynchronously())
            item->sendActionAsynchronously();
        else
            item->sendAction();
        command->handled = true;
        KTDidHandlePlatformEvent(nullptr, true);
    } else if (command->kind == Platform::MenuCommandUpdateStatus) {
        if (menu->autoenablesItems())
            item->autoenable();
        // The update counts as answered even when autoenabling is off and the item was left as it
        // is.
        command->handled = true;
    }
}

} // namespace

bool HandleCarbonCommandEvent(uint64_t, int kind, int position, void* menu)
{
    if (!menu)
        return false;
    MenuCommand command{static_cast<KTMenu*>(menu), kind, position, false};
    // The command lives on this stack frame, and handled is read back as soon as callFromPlatform
    // returns. It stays false unless performMenuCommand found an item and knew the kind.
    KTEventLoop::callFromPlatform(&performMenuCommand, &command);
    return command.handled;
}
