// KTMenu: an ordered list of menu items mirrored into one platform menu
// (Platform/Events/PlatformMenus.h), serving as the main menu (the menu bar),
// a submenu, a context or a pop-up menu. Before a platform menu opens, and
// before a key equivalent acts, its items enable themselves through their
// responders (automatic enabling); a chosen item sends its action.
//
//     KTMenu* menu = application->getMainMenu();
//     KTRef<KTMenu> file = KTRef<KTMenu>::adopt(KTNewObject<KTMenu>());
//     file->addMenuItem(KTSTR("Open..."), KTSTR("KTOpen"), KTSTR("Command-O"));
//     menu->addMenuItem(KTSTR("File"), nullptr);
//     menu->getLastItem()->setSubmenu(file.get());      // the bar shows "File"
//     file->runAtPoint(KTMakePoint(300, 200), -1, KTMakeSize(1, 1));   // drawn by the framework
//
// Item i of the list is platform item i + 1; in the main menu, whose first
// platform item is the application menu, it is platform item i + 2.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTControl;
class KTFont;
class KTLocale;
class KTMenuItem;
class KTMenuView;
class KTResponder;
class KTStorage;

// The side of an item at which its submenu opens.
using KTEdge = int;
enum : int { KTTopEdge = 0, KTBottomEdge = 1, KTLeftEdge = 2, KTRightEdge = 3 };

class KTMenu : public KTObject {
    KT_DECLARE_CLASS(KTMenu)
public:
    KTMenu();
    ~KTMenu() override;
    void initObject() override;
    void releaseObjects() override;
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    void awakeAfterUsingCoder(KTCoder* coder) override;

    //==============================================================================
    // The main menu

    // Marks the menu as the main menu and installs it as the menu bar, after
    // the application menu described by the resource "MenuBar.plist"
    // (About, Preferences, Quit); without the resource the program ends
    // ("No menu bar resource found.").
    void setupAsMainMenu();
    bool isMainMenu() const { return _isMainMenu; }
    // Gives every item of the tree its platform key equivalent again.
    void updateMainMenuKeyEquivalents();

    //==============================================================================
    // Items

    // Appends the item and makes this menu its menu.
    void addItem(KTMenuItem* item);
    // The item stands at index afterwards.
    void insertItemAtIndex(KTMenuItem* item, int index);
    // The title must be given; the new item is the last item afterwards.
    void addMenuItem(KTString* title, KTString* actionName);
    void addMenuItem(KTString* title, KTString* actionName, KTString* keyDescription);
    void addMenuItem(KTString* title, KTString* actionName, KTString* keyDescription, KTResponder* responder);
    void addSeparatorItem();
    void removeItem(KTMenuItem* item);
    void removeAllItems();
    KTList* getItems() const { return _items; }
    int getItemCount();
    KTMenuItem* getItemAtIndex(int index);
    // -1 when absent.
    int getIndexOfItem(KTMenuItem* item);
    // Nil for an empty menu.
    KTMenuItem* getLastItem();
    // The first item of an equal title; nil for nil.
    KTMenuItem* getItemWithTitle(KTString* title);
    // The last item of the action name, a later item's submenu searched
    // before an earlier item; nil for nil.
    KTMenuItem* getItemWithActionName(KTString* name);
    bool hasSubmenu();

    //==============================================================================
    // Enabling and sending

    // Every item from the last to the first, when the menu autoenables.
    void autoenableItems();
    void setAutoenablesItems(bool flag) { _autoenablesItems = flag; }
    bool autoenablesItems() const { return _autoenablesItems; }
    void setSendsActionsAsynchronously(bool flag) { _sendsActionsAsynchronously = flag; }
    bool sendsActionsAsynchronously() const { return _sendsActionsAsynchronously; }
    // Puts or removes the platform check mark of an item of this menu.
    void _checkMenuItem(KTMenuItem* item, bool flag);

    //==============================================================================
    // Menus drawn by the framework

    // Opens the menu at a screen point (top-left origin) with the item at
    // index there and highlighted (-1: none), at least size large, tracks it
    // until the user chooses or dismisses, and sends the chosen item's action.
    void runAtPoint(_KTPoint point, int index, _KTSize size, KTMenuView* parentMenuView, KTFont* font, int alignment,
        KTControl* sendingControl, KTEdge edge, KTStorage* boldPath);
    void runAtPoint(_KTPoint point, int index, _KTSize size, KTMenuView* parentMenuView, KTFont* font, int alignment,
        KTControl* sendingControl, KTEdge edge);
    void runAtPoint(_KTPoint point, int index, _KTSize size, KTMenuView* parentMenuView, KTFont* font, int alignment,
        KTControl* sendingControl);
    void runAtPoint(_KTPoint point, int index, _KTSize size);
    // The item chosen in the last pop-up of this menu; nil when none of its own was.
    KTMenuItem* getSelectedItem() const { return _selectedItem; }
    void _setSelectedItem(KTMenuItem* item);
    bool isRunning() const { return _isRunning; }
    // The widest cell and the sum of the cells' heights in the system font.
    _KTSize getCalculatedSizeForSystemFont();

    //==============================================================================
    // Localization

    virtual void localizeWithLocal(KTLocale* locale, KTString* table);
    void setLocalizationHint(KTString* table);
    KTString* getLocalizationHint() const { return _localizationHint; }
    void setLocalizesTitle(bool flag) { _localizesTitle = flag; }
    bool localizesTitle() const { return _localizesTitle; }

    //==============================================================================
    // The platform menu

    uint64_t _getPrivate() const { return _private; }
    // The platform position of an item of the list; 0 when it is not in it.
    int _getPlatformPositionOfItem(KTMenuItem* item);
    int _getPlatformPositionOfIndex(int index) const { return index + (_isMainMenu ? 2 : 1); }
    int16_t getMenuID() const { return _menuID; }
    // The live menu of a platform menu, nil when none.
    static KTMenu* getMenuWithPrivate(uint64_t menuRef);
    // The menu of the tree (the menu, then depth first through the submenus).
    static KTMenu* CarbonFindMenuWithMenuRef(KTMenu* menu, uint64_t menuRef);

    static void setUpClassDescription(KTClassDescription* d);

private:
    void makePlatformMenu();
    void setPlatformKeyEquivalent(KTMenuItem* item, int position);
    void insertPlatformItem(KTMenuItem* item, int index);

    KTList* _items = nullptr;
    bool _autoenablesItems = true;
    bool _isMainMenu = false;
    bool _sendsActionsAsynchronously = false;
    bool _isRunning = false;
    bool _localizesTitle = true;
    KTString* _localizationHint = nullptr;
    KTMenuItem* _selectedItem = nullptr;
    uint64_t _private = 0;
    int16_t _menuID = 0;
    // The archive's items until the whole archive is read.
    KTList* _decodedItems = nullptr;
};

KTObject* _KTNew_KTMenu();

// The platform menu's command handler: the item at the position is chosen
// (kind 1) or asked for its state (kind 2).
bool HandleCarbonCommandEvent(uint64_t menuRef, int kind, int position, void* menu);
