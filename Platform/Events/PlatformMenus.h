// The window layer's menus: the process-wide table of platform menus that the
// framework's menu objects mirror themselves into, the menu bar among them,
// and what the user does with them (opening a menu, choosing an item, typing
// an item's key equivalent). Items count from 1 within their menu, as the
// framework's positions do.
//
//     Platform::Menus& menus = Platform::Menus::shared();
//     Platform::MenuIdentifier file = menus.createMenu("File", &handleCommand, fileMenu);
//     menus.insertItem(file, 0, "Open...", false, 1111);        // position 1
//     menus.setItemKeyEquivalent(file, 1, 'o', Platform::ControlModifier);
//     menus.chooseItem(file, 1);                                 // handleCommand(file, MenuCommandProcess, 1, fileMenu)
//
// The table itself is the headless backend: tests read its records and choose
// from them. The GTK event loop mirrors the menu bar into a GtkMenuBar at the
// top of every document window (outside the content area) and reports what
// the user does there through the same calls (MenuMirror).
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Platform {

using MenuIdentifier = uint64_t;

// Kinds of menu commands: an item was chosen; an item's state is asked for
// (before its menu opens, or before its key equivalent acts).
enum : int { MenuCommandProcess = 1, MenuCommandUpdateStatus = 2 };

// A menu's handler: answers whether it handled the command.
using MenuCommandHandler = bool (*)(MenuIdentifier menu, int kind, int position, void* info);
// Where chosen items whose menu did not handle them go, by command identifier.
using ApplicationCommandHandler = bool (*)(uint32_t commandID, void* info);

struct MenuItemRecord {
    std::string text;
    bool isEnabled = true;
    bool isChecked = false;
    bool isSeparator = false;
    uint32_t commandID = 0;
    MenuIdentifier submenu = 0;
    // 0: no key equivalent; else a key symbol with the platform's modifier bits.
    uint32_t keySymbol = 0;
    unsigned modifiers = 0;
};

// A backend that shows the menu bar; told after every change.
class MenuMirror {
public:
    virtual ~MenuMirror() = default;
    // structure: items were added, removed or given other submenus or keys;
    // otherwise only texts, enabled states or marks changed.
    virtual void menusDidChange(MenuIdentifier menu, bool structure) = 0;
};

class Menus {
public:
    static Menus& shared();

    //==============================================================================
    // Menus and items

    // Identifiers are never 0 and never reused in the process.
    MenuIdentifier createMenu(const std::string& title, MenuCommandHandler handler, void* info);
    // Items of other menus that had it as submenu lose it.
    void destroyMenu(MenuIdentifier menu);
    bool isMenu(MenuIdentifier menu) const;
    void setMenuHandler(MenuIdentifier menu, MenuCommandHandler handler, void* info);
    bool setMenuTitle(MenuIdentifier menu, const std::string& title);
    // Empty for an unknown menu.
    std::string getMenuTitle(MenuIdentifier menu) const;
    // The new item stands at afterPosition + 1 (0: first). False for an
    // unknown menu or a position outside 0 ... count.
    bool insertItem(MenuIdentifier menu, int afterPosition, const std::string& text, bool isSeparator, uint32_t commandID);
    // Each answers false for an unknown menu or position.
    bool deleteItem(MenuIdentifier menu, int position);
    bool setItemText(MenuIdentifier menu, int position, const std::string& text);
    bool setItemEnabled(MenuIdentifier menu, int position, bool enabled);
    bool setItemChecked(MenuIdentifier menu, int position, bool checked);
    bool setItemCommandID(MenuIdentifier menu, int position, uint32_t commandID);
    // 0 detaches.
    bool setItemSubmenu(MenuIdentifier menu, int position, MenuIdentifier submenu);
    // keySymbol 0 removes the key equivalent.
    bool setItemKeyEquivalent(MenuIdentifier menu, int position, uint32_t keySymbol, unsigned modifiers);
    // -1 for an unknown menu.
    int getItemCount(MenuIdentifier menu) const;
    // Nil for an unknown menu or position; valid until the next change.
    const MenuItemRecord* getItem(MenuIdentifier menu, int position) const;

    //==============================================================================
    // The menu bar and the application's commands

    // The menu whose items are the bar's titles (with their submenus); 0: none.
    void setMenuBar(MenuIdentifier menu);
    MenuIdentifier getMenuBar() const { return _menuBar; }
    void setApplicationCommandHandler(ApplicationCommandHandler handler, void* info);

    //==============================================================================
    // The user's side (the backends, and tests)

    // Asks the handler for the state of every item, before the menu opens.
    void willOpenMenu(MenuIdentifier menu);
    // The item is chosen when it is enabled and no separator: its menu's
    // handler processes it, else the application's by command identifier.
    // True when one handled it.
    bool chooseItem(MenuIdentifier menu, int position);
    // The item of the menu bar's tree with this key equivalent (key symbols
    // compared in lower case): its state is asked for, then it is chosen.
    // True when an item has the key (even when it was disabled, the key is
    // the menu's); false leaves the key to the window.
    bool performKeyEquivalent(uint32_t keySymbol, unsigned modifiers);
    bool findKeyEquivalent(uint32_t keySymbol, unsigned modifiers, MenuIdentifier& menu, int& position) const;

    void setMirror(MenuMirror* mirror) { _mirror = mirror; }
    MenuMirror* getMirror() const { return _mirror; }

private:
    struct Menu {
        std::string title;
        MenuCommandHandler handler = nullptr;
        void* info = nullptr;
        std::vector<MenuItemRecord> items;
    };
    Menu* find(MenuIdentifier menu);
    const Menu* find(MenuIdentifier menu) const;
    MenuItemRecord* findItem(MenuIdentifier menu, int position);
    void changed(MenuIdentifier menu, bool structure);
    bool findKeyIn(MenuIdentifier menu, uint32_t keySymbol, unsigned modifiers, MenuIdentifier& found, int& position,
        int depth) const;

    std::map<MenuIdentifier, Menu> _menus;
    MenuIdentifier _lastMenu = 0;
    MenuIdentifier _menuBar = 0;
    ApplicationCommandHandler _applicationHandler = nullptr;
    void* _applicationInfo = nullptr;
    MenuMirror* _mirror = nullptr;
};

} // namespace Platform
