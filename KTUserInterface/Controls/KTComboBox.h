// KTComboBox: a text field with a list of items to pick from a menu opened by
// the arrow part of the field. Its mode says how text, menu and selection
// relate: free text that the menu fills in (0), the title of one selected
// item (1, and 2 where the binding layer binds the item's identifier), or the
// titles of several selected items joined by the separator (3). In the
// selection modes, typed text selects the items whose titles it names when
// editing ends, while the field keeps the text as typed.
//
//     KTRef<KTComboBox> tags = KTRef<KTComboBox>::adopt(KTNewObject<KTComboBox>());
//     tags->setMode(KTComboBoxIdentifiersMode);
//     tags->setItemTitles(titles);              // "Bass", "Lead", "Pad"
//     tags->setStringValue(KTSTR("Pad, Bass")); // selects Bass and Pad: "Bass, Pad"
//
// The binding layer's combo-box association fills the items from model
// objects and moves the selection to and from the model.
//
// Object archive, after the text field's fields: items, selected items
// (objects), mode (int), separator (object), auto-completion flag (bool).
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTComboBoxItem.h"
#include "KTUserInterface/Text/KTTextField.h"

#include <cstdint>

class KTList;
class KTMenu;

using KTComboBoxMode = int32_t;
enum : KTComboBoxMode {
    KTComboBoxTextMode = 0,
    KTComboBoxIndexMode = 1,
    KTComboBoxIdentifierMode = 2,
    KTComboBoxIdentifiersMode = 3,
};

class KTComboBox : public KTTextField {
    KT_DECLARE_CLASS(KTComboBox)
public:
    KTComboBox();
    // Empty item and selection lists, mode 0, the separator ", ",
    // auto-completion on.
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    void encodeWithCoder(KTCoder* coder) override;
    // Slots of the wrong class keep the defaults: the lists and the separator
    // are never nil.
    void initWithCoder(KTCoder* coder) override;
    // Objects in the lists that are no items are left out.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // "_editAutoCompletionEnabled" (bool); the rest goes to the control.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;

    //==============================================================================
    // Items. Removing or replacing items leaves the selection alone.

    // Nil empties the items.
    void setItems(KTList* items);
    KTList* getItems() const { return _items; }
    int getItemCount() const;
    // Asserts "item".
    void addItem(KTComboBoxItem* item);
    void removeItem(KTComboBoxItem* item);
    void removeAllItems();
    // New enabled items, one per string.
    void setItemTitles(KTList* titles);
    void addItemWithTitle(KTString* title);
    // New autoreleased list, in item order.
    KTList* getItemTitles();
    KTString* getItemTitleAtIndex(int index);

    //==============================================================================
    // Selection. The setters write the text as the control's string value.

    KTList* getSelectedItems() const { return _selectedItems; }
    // The single selected item; nil for none or several.
    KTComboBoxItem* getSelectedItem();
    // Its index among the items, else -1.
    int getSelectedItemIndex();
    // The current single selection changes nothing; nil clears the selection
    // and the text. Asserts that the items hold the item.
    void setSelectedItem(KTComboBoxItem* selectedItem);
    // -1 clears the selection; any other index outside the items raises the
    // assertion exception.
    void setSelectedItemIndex(int index);
    // The first item whose identifier is equal; none clears the selection.
    void setSelectedItemIdentifier(KTObject* identifier);
    // Nil selects nothing. The text: the selected titles in item order,
    // joined by the separator.
    void setSelectedItems(KTList* items);
    // Nil changes nothing; identifiers that name no item are skipped.
    void setSelectedItemIdentifiers(KTList* identifiers);
    KTObject* getSelectedItemIdentifier();
    // The non-nil identifiers in selection order; nil when there are none.
    KTList* getSelectedItemIdentifiers();

    //==============================================================================
    // Settings

    void setMode(KTComboBoxMode mode) { _mode = mode; }
    KTComboBoxMode getMode() const { return _mode; }
    // Asserts "kommaSpace".
    void setItemSeparator(KTString* kommaSpace);
    KTString* getItemSeparator() const { return _separator; }
    void setAutoCompletionEnabled(bool flag) { _autoCompletionEnabled = flag; }
    bool isAutoCompletionEnabled() const { return _autoCompletionEnabled; }
    // Announces the change to key-value observers, then stores it.
    virtual void _editAutoCompletionEnabled(bool flag);

    //==============================================================================
    // Text, menu, events and drawing

    // Mode 0: the text. Modes 1 and 2: empty text clears the selection, a
    // text naming exactly one item selects it, any other text changes
    // nothing. Mode 3: the items the text names become the selection.
    void setStringValue(KTString* text) override;
    // A new autoreleased menu of the items, sending "KTComboBoxMenuAction" to
    // the combo box; check marks on the selected items outside mode 0.
    virtual KTMenu* createMenu();
    // The field's completer; made once from the item titles of that moment
    // (single-word in mode 2, multi-word in mode 3), none in modes 0 and 1.
    KTTextAutoCompleter* getAutoCompleter() override;
    // The chosen item ("KTComboBoxMenuAction"); other actions go to the field.
    void handleAction(KTAction* action) override;
    // A primary click on the arrow part of an enabled, editable combo box
    // runs the menu under it; everything else is the text field's.
    bool handleEvent(KTEvent* event) override;
    // The typed text selects the items it names; the field keeps the text as
    // typed. Escape selects nothing new.
    void _finishEditing(bool changed) override;
    void drawRect(_KTRect rect) override;

    // The items a text names: its parts between separators, trimmed, each
    // naming the first item of that title (a part naming none is skipped).
    KTList* _getItemsForTitle(KTString* text);
    // The titles of the selected items in item order, joined by the separator.
    KTString* _getTitleForItems(KTList* selectedItems);

private:
    KTComboBoxItem* getFirstItemWithTitle(KTString* title);
    KTComboBoxItem* getFirstItemWithIdentifier(KTObject* identifier);

    KTList* _items = nullptr;
    KTList* _selectedItems = nullptr;
    KTComboBoxMode _mode = KTComboBoxTextMode;
    KTString* _separator = nullptr;
    bool _autoCompletionEnabled = false;
    bool _isApplyingTypedText = false;
};

KTObject* _KTNew_KTComboBox();
