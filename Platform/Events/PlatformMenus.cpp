// The process-wide table of platform menus.
#include "Platform/Events/PlatformMenus.h"

namespace Platform {

namespace {

// Folds only the ASCII letters: 'O' (79) becomes 79 - 65 + 97 = 111, 'o'. Other symbols pass
// through unchanged.
uint32_t lowered(uint32_t keySymbol) { return keySymbol >= 'A' && keySymbol <= 'Z' ? keySymbol - 'A' + 'a' : keySymbol; }

// Submenu chains deeper than this are cycles.
constexpr int kMaximumMenuNesting = 64;

} // namespace

Menus& Menus::shared()
{
    static Menus menus;
    return menus;
}

// The pointer stays valid while other menus are created or destroyed, because map nodes do not
// move. It dies with its own menu.
Menus::Menu* Menus::find(MenuIdentifier menu)
{
    auto found = _menus.find(menu);
    return found == _menus.end() ? nullptr : &found->second;
}

const Menus::Menu* Menus::find(MenuIdentifier menu) const
{
    auto found = _menus.find(menu);
    return found == _menus.end() ? nullptr : &found->second;
}

// Turns a position counted from 1 into an index: position 1 is items[0], and position 0 or count +
// 1 gives null. Inserting or deleting items in the menu invalidates the pointer.
MenuItemRecord* Menus::findItem(MenuIdentifier menu, int position)
{
    Menu* record = find(menu);
    if (!record || position < 1 || position > int(record->items.size()))
        return nullptr;
    return &record->items[size_t(position - 1)];
}

// The mirror is called synchronously, so callers finish updating the table first; a mirror that
// reads it back then sees the new state.
void Menus::changed(MenuIdentifier menu, bool structure)
{
    if (_mirror)
        _mirror->menusDidChange(menu, structure);
}

MenuIdentifier Menus::createMenu(const std::string& title, MenuCommandHandler handler, void* info)
{
    // Incrementing before use makes the first identifier 1, which keeps 0 free to mean "no menu"
    // in submenu and _menuBar.
    const MenuIdentifier identifier = ++_lastMenu;
    Menu& menu = _menus[identifier];
    menu.title = title;
    menu.handler = handler;
    menu.info = info;
    return identifier;
}

void Menus::destroyMenu(MenuIdentifier menu)
{
    // Erased before the sweep below, so the menu's own items need no cleaning. An unknown menu
    // changes nothing and sends no notice.
    if (_menus.erase(menu) == 0)
        return;
    // Nothing records which items point to a menu, so all remaining menus are searched. Menus that
    // were submenus of the destroyed one stay in the table.
    for (auto& [identifier, other] : _menus)
        for (MenuItemRecord& item : other.items)
            if (item.submenu == menu)
                item.submenu = 0;
    if (_menuBar == menu)
        _menuBar = 0;
    // The identifier is already unknown at this point: a mirror that asks for its items gets -1
    // from getItemCount.
    changed(menu, true);
}

bool Menus::isMenu(MenuIdentifier menu) const { return find(menu) != nullptr; }

// Sends no notice to the mirror, since a handler is read from the table at the moment it is
// called. An unknown menu is ignored.
void Menus::setMenuHandler(MenuIdentifier menu, MenuCommandHandler handler, void* info)
{
    if (Menu* record = find(menu)) {
        record->handler = handler;
        record->info = info;
    }
}

bool Menus::setMenuTitle(MenuIdentifier menu, const std::string& title)
{
    Menu* record = find(menu);
    if (!record)
        return false;
    record->title = title;
    changed(menu, false);
    return true;
}

std::string Menus::getMenuTitle(MenuIdentifier menu) const
{
    const Menu* record = find(menu);
    return record ? record->title : std::string();
}

// With 3 items, afterPosition 0 puts the new item first and 3 appends it as position 4. Items
// behind it move up by one, so positions the caller has kept must be adjusted.
bool Menus::insertItem(MenuIdentifier menu, int afterPosition, const std::string& text, bool isSeparator, uint32_t commandID)
{
    Menu* record = find(menu);
    if (!record || afterPosition < 0 || afterPosition > int(record->items.size()))
        return false;
    MenuItemRecord item;
    item.text = text;
    item.isSeparator = isSeparator;
    // Separators start disabled; chooseItem also refuses them by their flag, so enabling one later
    // does not make it choosable.
    item.isEnabled = !isSeparator;
    item.commandID = commandID;
    record->items.insert(record->items.begin() + afterPosition, std::move(item));
    changed(menu, true);
    return true;
}

bool Menus::deleteItem(MenuIdentifier menu, int position)
{
    Menu* record = find(menu);
    if (!record || position < 1 || position > int(record->items.size()))
        return false;
    // Later items move down by one: deleting position 2 of 3 makes the old third item position 2.
    // A submenu attached to the deleted item remains in the table.
    record->items.erase(record->items.begin() + (position - 1));
    changed(menu, true);
    return true;
}

bool Menus::setItemText(MenuIdentifier menu, int position, const std::string& text)
{
    MenuItemRecord* item = findItem(menu, position);
    if (!item)
        return false;
    item->text = text;
    changed(menu, false);
    return true;
}

bool Menus::setItemEnabled(MenuIdentifier menu, int position, bool enabled)
{
    MenuItemRecord* item = findItem(menu, position);
    if (!item)
        return false;
    // Only a real change is reported. Handlers may set the same state on each status request, and
    // the mirror is spared those repeats.
    if (item->isEnabled != enabled) {
        item->isEnabled = enabled;
        changed(menu, false);
    }
    return true;
}

bool Menus::setItemChecked(MenuIdentifier menu, int position, bool checked)
{
    MenuItemRecord* item = findItem(menu, position);
    if (!item)
        return false;
    if (item->isChecked != checked) {
        item->isChecked = checked;
        // A mark needs another kind of item in the backends.
        changed(menu, true);
    }
    return true;
}

// The mirror is not told: chooseItem reads the command identifier from the table when the item is
// chosen.
bool Menus::setItemCommandID(MenuIdentifier menu, int position, uint32_t commandID)
{
    MenuItemRecord* item = findItem(menu, position);
    if (!item)
        return false;
    item->commandID = commandID;
    return true;
}

bool Menus::setItemSubmenu(MenuIdentifier menu, int position, MenuIdentifier submenu)
{
    MenuItemRecord* item = findItem(menu, position);
    // Submenu 0 passes this test and detaches. Any other value must name an existing menu.
    if (!item || (submenu && !find(submenu)))
        return false;
    item->submenu = submenu;
    changed(menu, true);
    return true;
}

bool Menus::setItemKeyEquivalent(MenuIdentifier menu, int position, uint32_t keySymbol, unsigned modifiers)
{
    MenuItemRecord* item = findItem(menu, position);
    if (!item)
        return false;
    item->keySymbol = keySymbol;
    // Without a key the modifiers are cleared too, so a record without a key equivalent never
    // carries stray bits.
    item->modifiers = keySymbol ? modifiers : 0;
    changed(menu, true);
    return true;
}

int Menus::getItemCount(MenuIdentifier menu) const
{
    const Menu* record = find(menu);
    return record ? int(record->items.size()) : -1;
}

const MenuItemRecord* Menus::getItem(MenuIdentifier menu, int position) const
{
    const Menu* record = find(menu);
    if (!record || position < 1 || position > int(record->items.size()))
        return nullptr;
    return &record->items[size_t(position - 1)];
}

void Menus::setMenuBar(MenuIdentifier menu)
{
    // An unknown menu clears the bar instead of keeping the previous one, and the mirror is then
    // told of menu 0.
    _menuBar = find(menu) ? menu : 0;
    changed(_menuBar, true);
}

void Menus::setApplicationCommandHandler(ApplicationCommandHandler handler, void* info)
{
    _applicationHandler = handler;
    _applicationInfo = info;
}

void Menus::willOpenMenu(MenuIdentifier menu)
{
    // The count is fixed before the first call, so items a handler adds beyond it are not asked
    // about. An unknown menu gives -1 and the loop does not run.
    const int count = getItemCount(menu);
    for (int position = 1; position <= count; ++position) {
        // The handler may change the menu: look it up for every item.
        const Menu* record = find(menu);
        // Stops when a handler destroyed or shortened the menu: with 5 items and one deleted on
        // the way, position 5 is greater than 4 and ends the round.
        if (!record || position > int(record->items.size()))
            return;
        if (record->handler)
            record->handler(menu, MenuCommandUpdateStatus, position, record->info);
    }
}

bool Menus::chooseItem(MenuIdentifier menu, int position)
{
    const MenuItemRecord* item = getItem(menu, position);
    if (!item || !item->isEnabled || item->isSeparator)
        return false;
    // Copied before the handler runs, because the handler may delete items or the whole menu and
    // leave the item pointer dangling.
    const uint32_t commandID = item->commandID;
    // Needs no null check: getItem has just found an item in this menu.
    const Menu* record = find(menu);
    if (record->handler && record->handler(menu, MenuCommandProcess, position, record->info))
        return true;
    return _applicationHandler && _applicationHandler(commandID, _applicationInfo);
}

// Searches depth first in item order, and the first match wins. The caller passes keySymbol
// already lowered, while each item's symbol is lowered at the comparison. The results are written
// only on a match, and enabled states are not considered.
bool Menus::findKeyIn(MenuIdentifier menu, uint32_t keySymbol, unsigned modifiers, MenuIdentifier& found, int& position,
    int depth) const
{
    const Menu* record = find(menu);
    // The bar is depth 0, so menus down to depth 64 are searched and a chain that loops back on
    // itself ends there.
    if (!record || depth > kMaximumMenuNesting)
        return false;
    for (size_t i = 0; i < record->items.size(); ++i) {
        const MenuItemRecord& item = record->items[i];
        // An item with a submenu stands only for that submenu: a key equivalent set on the item
        // itself is not looked at.
        if (item.submenu) {
            if (findKeyIn(item.submenu, keySymbol, modifiers, found, position, depth + 1))
                return true;
        } else if (item.keySymbol && lowered(item.keySymbol) == keySymbol && item.modifiers == modifiers) {
            found = menu;
            position = int(i) + 1;
            return true;
        }
    }
    return false;
}

bool Menus::findKeyEquivalent(uint32_t keySymbol, unsigned modifiers, MenuIdentifier& menu, int& position) const
{
    // Without a menu bar no key is found, even if other menus in the table have one.
    return _menuBar && findKeyIn(_menuBar, lowered(keySymbol), modifiers, menu, position, 0);
}

bool Menus::performKeyEquivalent(uint32_t keySymbol, unsigned modifiers)
{
    MenuIdentifier menu = 0;
    int position = 0;
    if (!findKeyEquivalent(keySymbol, modifiers, menu, position))
        return false;
    // The menu may not have been opened lately, so its enabled state could be stale. The handler
    // is asked about this one item, and chooseItem then reads the refreshed state.
    if (const Menu* record = find(menu))
        if (record->handler)
            record->handler(menu, MenuCommandUpdateStatus, position, record->info);
    // The result is dropped on purpose: the key counts as used even when the item is disabled or
    // nothing handles the command.
    chooseItem(menu, position);
    return true;
}

} // namespace Platform
