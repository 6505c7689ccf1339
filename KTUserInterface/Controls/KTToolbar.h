// KTToolbar: the framework-drawn toolbar along the top of a window's root
// view. It shows a row of KTToolbarItems (a title with an image, or with an
// embedded view) in one of three display modes (icons and text, icons only,
// text only), sends an item's action by name when it is clicked, enables the
// items by asking the responder chain before every redisplay, offers a
// context menu to change the mode, remove an item or start editing, and has
// a minimal editing mode (KTToolbarPalette) that covers the window's content
// until its OK button is pressed. Attaching grows the window by the
// toolbar's height and moves the other views down; detaching undoes it.
//
//     KTRef<KTToolbar> toolbar = KTRef<KTToolbar>::adopt(KTNewObject<KTToolbar>());
//     toolbar->addItem(KTToolbarItem::createWithParameters(KTSTR("Play"), KTSTR("play"), KTSTR("startPlaying"), playImage), true);
//     toolbar->addToRootView(window->getRootView());     // usually done by the window's controller
//     toolbar->setDisplayMode(KTToolbarIconOnlyMode);     // the window shrinks by 14
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTGeometry.h"
#include "KTFoundation/Threads/KTRunLoopObserver.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Views/KTView.h"

class KTFont;
class KTImage;
class KTList;
class KTMenu;
class KTResponder;
class KTRootView;
class KTString;
class KTToolbarPalette;

using KTToolbarDisplayMode = int32_t;
enum : int32_t { KTToolbarIconAndTextMode = 0, KTToolbarIconOnlyMode = 1, KTToolbarTextOnlyMode = 2 };

// One entry of a toolbar: a title with an image, or with a view shown
// instead of the image (and optionally a menu that a click pops up).
class KTToolbarItem : public KTObject {
    KT_DECLARE_CLASS(KTToolbarItem)
public:
    void initObject() override;
    void releaseObjects() override;

    // Autoreleased.
    static KTToolbarItem* createWithParameters(KTString* title, KTString* identifier, KTString* actionName, KTImage* image);
    static KTToolbarItem* createWithView(KTString* title, KTString* identifier, KTView* view, KTMenu* menu);
    void initWithParameters(KTString* title, KTString* identifier, KTString* actionName, KTImage* image);
    void initWithView(KTString* title, KTString* identifier, KTView* view, KTMenu* menu);

    // Retaining accessors; an unchanged value changes nothing.
    KTString* getTitle() const { return _title; }
    void setTitle(KTString* title);
    KTString* getIdentifier() const { return _identifier; }
    void setIdentifier(KTString* identifier);
    KTString* getActionName() const { return _actionName; }
    void setActionName(KTString* name);
    KTImage* getImage() const { return _image; }
    void setImage(KTImage* image);
    KTView* getView() const { return _view; }
    void setView(KTView* view);
    KTMenu* getMenu() const { return _menu; }
    void setMenu(KTMenu* menu);
    // When set, the fixed target of the item's action and validation.
    KTResponder* getResponder() const { return _responder; }
    void setResponder(KTResponder* responder);
    // A plain store: nothing is redisplayed.
    bool isEnabled() const { return _isEnabled; }
    void setEnabled(bool flag) { _isEnabled = flag; }

    // The action named after the action name to the item's own responder;
    // nothing without either.
    void sendAction();

private:
    bool _isEnabled = true;
    KTString* _title = nullptr;
    KTString* _identifier = nullptr;
    KTView* _view = nullptr;
    KTMenu* _menu = nullptr;
    KTString* _actionName = nullptr;
    KTImage* _image = nullptr;
    KTResponder* _responder = nullptr;
};

KTObject* _KTNew_KTToolbarItem();

class KTToolbar : public KTView, public virtual KTRunLoopObserverDelegate {
    KT_DECLARE_CLASS(KTToolbar)
public:
    void initObject() override;
    void releaseObjects() override;
    // Validates the items on "KTResponderDidBecomeFirst",
    // "KTResponderChainChangedNotification" and
    // "KTDisplayGroupDidChangeSelectionNotification" (the owner registers).
    void handleNotification(KTNotification* notification) override;
    // Drops the run-loop observer after the view's own work.
    void responderHierarchyWillBeReleased() override;
    // The display modes, "KTToolbarRemoveItemAction" and
    // "KTToolbarStartEditingAction"; the rest goes up the chain.
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;
    // A primary click on an item: its menu, its view, or tracking and sending.
    bool handleEvent(KTEvent* event) override;
    // Keeps the width; the height of the display mode.
    void sizeToFit() override;
    void drawRect(_KTRect rect) override;
    // Only in icon-only mode: the title and rectangle of the item there.
    KTString* getToolTipForPoint(_KTPoint point) override;
    _KTRect getToolTipRectForPoint(_KTPoint point) override;
    KTMenu* getContextMenuForPoint(_KTPoint point) override;
    // The observer of the redisplay state: validates the items.
    virtual void runLoopSwitchesState(KTRunLoopObserver* observer, KTRunLoopState state) override;

    //==============================================================================
    // Class-wide layout

    // 32 x 32; a stored size with a zero side reads as 32 x 32 again.
    static _KTSize getIconSize();
    static _KTSize getDefaultIconSize();
    static void setDefaultIconSize(_KTSize size);
    static _KTSize getMargins() { return KTMakeSize(6, 6); }
    static _KTSize getIntercellSpacing() { return KTMakeSize(6, 2); }
    static _KTSize getMinimumTextSize() { return KTMakeSize(32, 12); }
    // The current appearance's small system font.
    static KTFont* getFont();

    //==============================================================================
    // Items

    // Into the catalogue; a default item is also shown.
    void addItem(KTToolbarItem* item, bool isDefault);
    void setUsedItems(KTList* items);
    void setItemUsed(KTToolbarItem* item, bool used);
    KTList* getItems() const { return _items; }
    KTList* getDefaultItems() const { return _defaultItems; }
    KTList* getUsedItems() const { return _usedItems; }
    // The first shown item with the identifier (action name); null arguments
    // raise "identifier" ("actionName").
    KTToolbarItem* getItemForIdentifier(KTString* identifier);
    KTToolbarItem* getItemForActionNamed(KTString* actionName);

    //==============================================================================
    // Settings

    KTToolbarDisplayMode getToolbarDisplayMode() const { return _displayMode; }
    // Attached: applies the mode (also an unchanged one) and grows or shrinks the window.
    void setDisplayMode(KTToolbarDisplayMode mode);
    KTEdge getEdge() const { return _edge; }
    // Only the top edge is supported: another edge raises when attaching.
    void setEdge(KTEdge edge);
    KTString* getIdentifier() const { return _identifier; }
    void setIdentifier(KTString* identifier);
    bool autoenablesItems() const { return _autoenablesItems; }
    void setAutoenablesItems(bool flag) { _autoenablesItems = flag; }

    //==============================================================================
    // The window

    // Sizes itself to the root view's width and the mode's height, grows the
    // window by that height, moves the other subviews down and starts validating.
    void addToRootView(KTRootView* rootView);
    void removeFromRootView();

    //==============================================================================
    // Layout, validation, editing, drawing

    float getWidthForItem(KTToolbarItem* item);
    // Toolbar coordinates; the zero rectangle for items not shown.
    _KTRect getRectForItem(KTToolbarItem* item);
    KTToolbarItem* getItemForPoint(_KTPoint point);
    // The item's responder, this toolbar when detached, the root view's
    // registered responder, the first responder, else this toolbar.
    KTResponder* getResponderForItem(KTToolbarItem* item);
    void autoenableItem(KTToolbarItem* item);
    void autoenableItems();
    void startEditing();
    void stopEditing();
    KTToolbarPalette* getPalette() const { return _palette; }
    KTToolbarItem* getPressedItem() const { return _pressedItem; }
    void drawItemInRect(KTToolbarItem* item, _KTRect rect);
    // Not implemented: "KTNotImplementedException".
    void loadUsedItemsFromPreferences();
    void storeUsedItemsInPreferences();

private:
    // Grows (shrinks for a negative d) the window and the size limits by d
    // and moves the other subviews of the root view by d.
    void extendRootView(KTRootView* rootView, float d);
    void invalidateItemViews();
    void autoenableItemsIfNeeded();
    float getItemHeight();

    KTList* _items = nullptr;
    KTList* _defaultItems = nullptr;
    KTList* _usedItems = nullptr;
    KTToolbarDisplayMode _displayMode = KTToolbarIconAndTextMode;
    KTEdge _edge = 0;
    KTString* _identifier = nullptr;
    KTToolbarItem* _pressedItem = nullptr;
    KTToolbarPalette* _palette = nullptr;
    bool _autoenablesItems = false;
    KTRunLoopObserver* _runLoopObserver = nullptr;
};

KTObject* _KTNew_KTToolbar();

// The toolbar's editing mode: covers the window's content below the toolbar
// with an OK button until it is pressed; the content comes back as it was.
class KTToolbarPalette : public KTView {
    KT_DECLARE_CLASS(KTToolbarPalette)
public:
    // 200 x 200 with its OK button at (100, 160).
    void initObject() override;
    void releaseObjects() override;
    // "KTToolbarStopEditingAction" ends the toolbar's editing.
    void handleAction(KTAction* action) override;

    // Takes the other subviews out of the toolbar's root view and covers it.
    void runWithToolbar(KTToolbar* toolbar);
    // Restores the content size and puts the views back.
    void stop();
    KTToolbar* getToolbar() const { return _toolbar; }

private:
    KTList* _savedViews = nullptr;
    KTToolbar* _toolbar = nullptr;
    _KTSize _savedContentSize = {0, 0};
};

KTObject* _KTNew_KTToolbarPalette();
