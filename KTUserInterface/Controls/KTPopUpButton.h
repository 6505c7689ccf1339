// KTPopUpButton: the choice control. It shows the title of its selected item
// and, when clicked, opens a menu of all items with the selected one placed
// over the button; choosing another item selects it and sends the button's
// action. Its value is the selected index (-1: none). The items are those of
// a menu the button owns; a list of images may stand in for the titles.
//
//     KTRef<KTPopUpButton> format = KTRef<KTPopUpButton>::adopt(KTNewObject<KTPopUpButton>());
//     format->setItemTitles(titles);           // "WAVE", "AIFF", ...
//     format->setSelectedIndex(1);             // shows "AIFF"
//     format->setActionName(KTSTR("formatChanged"));
//
// The selected index is never shifted by item changes: the title follows
// whatever item comes to stand at that index.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTButton.h"

class KTList;
class KTLocale;
class KTMenu;
class KTMenuItem;

class KTPopUpButton : public KTButton {
    KT_DECLARE_CLASS(KTPopUpButton)
public:
    KTPopUpButton();
    // Makes the menu (automatic enabling off); control type 4.
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // The button's fields, then the menu.
    void encodeWithCoder(KTCoder* coder) override;
    void initWithCoder(KTCoder* coder) override;
    void responderHierarchyWillBeReleased() override;

    //==============================================================================
    // Items

    // 0 and nil without a menu.
    int getItemCount();
    KTMenuItem* getItemAtIndex(int index);
    KTString* getItemTitleAtIndex(int index);
    KTMenuItem* getLastItem();
    // A nil title is the empty string; the index is kept within 0 to the count.
    void insertItemWithTitleAtIndex(KTString* title, int index);
    void addItemWithTitle(KTString* title);
    void addItemWithTitleAndTag(KTString* title, int tag);
    // Replaces all items ("stringList != 0").
    void setItemTitles(KTList* stringList);
    // "index >= 0", "index < getItemCount()".
    void removeItemAtIndex(int index);
    // While the menu is open the button takes a new empty menu instead, so
    // that the open one does not change under the user.
    void removeAllItems();
    void setItemAtIndexEnabled(int index, bool flag);
    bool isItemAtIndexEnabled(int index);
    // Must not be nil ("menu"); automatic enabling off, the items' responders cleared.
    void setMenu(KTMenu* menu);
    KTMenu* getMenu() const { return _menu; }
    // One image per item index, drawn instead of the title (retained).
    void setImages(KTList* images);
    KTList* getImages() const { return _images; }

    //==============================================================================
    // Selection and value

    int getSelectedIndex() const { return _selectedIndex; }
    // Stored unchanged; the title is that item's, or empty outside the items.
    void setSelectedIndex(int index);
    // The selected index ("_menu", "_menu->hasSubmenu() == 0").
    void setIntValue(int value) override;
    int getIntValue() override;
    // The text becomes the title; the index follows it (-1 when no item has it).
    void setStringValue(KTString* title) override;
    // A number sets the index, a string the title; nil changes nothing; any
    // other object is logged and changes nothing.
    void setObjectValue(KTObject* value) override;
    KTObject* getObjectValue() override;

    //==============================================================================
    // Menu, events and drawing

    // Opens the menu with the selected item over the button.
    void openMenu();
    // "KTPopUpButtonAction" is always valid.
    bool validateActionName(KTString* name) override;
    // The chosen item selects and sends the button's action, unless it was already selected.
    void handleAction(KTAction* action) override;
    bool handleEvent(KTEvent* event) override;
    void drawRect(_KTRect rect) override;
    // The widest menu cell + 10 by the highest + 3; (0, 0) without items.
    _KTSize getSizeToFit() override;
    _KTSize getSizeToFitCurrentContent() override;
    void localizeWithLocal(KTLocale* locale, KTString* hint) override;

private:
    void _updateTitle();
    KTMenu* makeMenu();

    KTMenu* _menu = nullptr;
    int32_t _selectedIndex = -1;
    KTList* _images = nullptr;
};

KTObject* _KTNew_KTPopUpButton();
