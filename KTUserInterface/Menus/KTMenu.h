// KTMenu: an ordered list of menu items, serving as the main menu, a submenu,
// a context or a pop-up menu. The application owns the main menu and appends
// its own items (the "Developer" menu, for example).
//
//     KTMenu* menu = application->getMainMenu();
//     menu->addMenuItem(KTSTR("Developer"), nullptr);
//     menu->getLastItem()->setSubmenu(submenu);
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

class KTMenuItem;
class KTResponder;

class KTMenu : public KTObject {
    KT_DECLARE_CLASS(KTMenu)
public:
    void initObject() override;
    void releaseObjects() override;

    // Marks the menu as the program's main menu.
    void setupAsMainMenu();
    bool isMainMenu() const { return _isMainMenu; }

    //==============================================================================
    // Items

    // Appends the item and makes this menu its menu.
    void addItem(KTMenuItem* item);
    // The title must be given; the new item is the last item afterwards.
    void addMenuItem(KTString* title, KTString* actionName);
    void addMenuItem(KTString* title, KTString* actionName, KTString* keyDescription);
    void addMenuItem(KTString* title, KTString* actionName, KTString* keyDescription, KTResponder* responder);
    void removeItem(KTMenuItem* item);
    KTList* getItems() const { return _items; }
    int getItemCount();
    KTMenuItem* getItemAtIndex(int index);
    // -1 when absent.
    int getIndexOfItem(KTMenuItem* item);
    // Nil for an empty menu.
    KTMenuItem* getLastItem();
    KTMenuItem* getItemWithTitle(KTString* title);

    static void setUpClassDescription(KTClassDescription* d);

    // Puts the item at the index (0 to the count) and makes this menu its menu.
    void insertItemAtIndex(KTMenuItem* item, int index);
    // Appends a separator item (title "-", disabled).
    void addSeparatorItem();
    // Removes the last item until the menu is empty.
    void removeAllItems();
    // While false, automatic enabling leaves the items' enabled states alone.
    void setAutoenablesItems(bool flag) { _autoenablesItems = flag; }
    bool autoenablesItems() const { return _autoenablesItems; }

private:
    KTList* _items = nullptr;
    bool _autoenablesItems = true;
    bool _isMainMenu = false;
};

KTObject* _KTNew_KTMenu();
