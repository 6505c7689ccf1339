// KTTabView: a container that shows one of several pages at a time. Each
// page is a KTTabViewItem with a title and a view; only the selected item's
// view is in the view tree, placed in the content area below a tab control:
//   mode 0: no control, the content is the whole bounds;
//   mode 1: tabs the tab view draws itself in a strip of the tab height;
//   mode 2: a pop-up button of the titles, 18 high, at the top;
//   mode 3: a row of buttons (a control matrix in radio mode), 18 high.
// The control sends "selectTabViewItem" to the tab view, which selects the
// item at the control's value. A delegate hears of every change of the
// selection and of the number of items.
//
//     KTRef<KTTabView> pages = KTRef<KTTabView>::adopt(KTNewObject<KTTabView>());
//     pages->setFrame(KTMakeRect(0, 0, 400, 300));
//     pages->addItemWithTitleAndView(KTSTR("Input"), inputPanel);   // selected: the first
//     pages->addItemWithTitleAndView(KTSTR("Output"), outputPanel);
//     pages->selectItemAtIndex(1);             // outputPanel at (0, 28, 400, 272)
//
// The tab view neither retains its delegate nor its selected item (one of
// its items). The control of modes 2 and 3 holds the tab view as its
// responder until the window's responders are released or the mode changes.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

#include <cstdint>

class KTControl;
class KTFont;
class KTPopUpButton;
class KTTabView;

// 0 no control, 1 drawn tabs, 2 pop-up button, 3 row of buttons.
using KTTabViewControlMode = int32_t;

class KTTabViewItem : public KTObject {
    KT_DECLARE_CLASS(KTTabViewItem)
public:
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);

    // Retained; the view's autoresizing is left as it is.
    void setView(KTView* view);
    KTView* getView() const { return _view; }
    void setTitle(KTString* title);
    KTString* getTitle() const { return _title; }
    // Shown after the title of a drawn tab, in parentheses.
    void setAdditionalTitle(KTString* title);
    KTString* getAdditionalTitle() const { return _additionalTitle; }
    void setIdentifier(KTObject* identifier);
    KTObject* getIdentifier() const { return _identifier; }
    // Set by the tab view's item list; not retained.
    void setTabView(KTTabView* tabView) { _tabView = tabView; }
    KTTabView* getTabView() const { return _tabView; }
    // Made the window's first responder when the item becomes selected.
    void setInitialFirstResponder(KTView* view);
    KTView* getInitialFirstResponder() const { return _initialFirstResponder; }

    // The ends of the item's keyboard navigation chain (retained).
    virtual KTView* getFirstKeyboardNavigationTarget();
    virtual void setFirstKeyboardNavigationTarget(KTView* view);
    virtual KTView* getLastKeyboardNavigationTarget();
    virtual void setLastKeyboardNavigationTarget(KTView* view);
    // The first (last) target when navigation is enabled in it, else the
    // next (previous) valid one from it; nil without a target.
    virtual KTView* getFirstValidKeyboardNavigationTarget();
    virtual KTView* getLastValidKeyboardNavigationTarget();

private:
    KTView* _view = nullptr;
    KTString* _title = nullptr;
    KTString* _additionalTitle = nullptr;
    KTObject* _identifier = nullptr;
    KTTabView* _tabView = nullptr;
    KTView* _initialFirstResponder = nullptr;
    KTView* _firstKeyboardNavigationTarget = nullptr;
    KTView* _lastKeyboardNavigationTarget = nullptr;
};

KTObject* _KTNew_KTTabViewItem();

// Told around every change of the selected item (item nil when the selection
// is cleared) and after every change of the number of items.
class KTTabViewDelegate {
public:
    virtual ~KTTabViewDelegate() = default;
    virtual void tabViewWillSelectItem(KTTabView* tabView, KTTabViewItem* item);
    virtual void tabViewDidSelectItem(KTTabView* tabView, KTTabViewItem* item);
    virtual void tabViewDidChangeNumberOfItems(KTTabView* tabView);
};

class KTTabView : public KTView {
    KT_DECLARE_CLASS(KTTabView)
public:
    // Mode 1 with the class default tab height.
    KTTabView();
    void initObject() override;
    void releaseObjects() override;
    static void setUpClassDescription(KTClassDescription* d);
    // False for "subviews": only the selected view is a subview, and it
    // belongs to its item.
    bool ownsDestinationOfRelationship(KTRelationship* relationship) override;
    // "_editItemIndex", "_editByInsertingItemAtIndex", "_editByRemoveItem",
    // "_editShowsTabs", "_editControlMode"; other names go to the view.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    // The views of the items not shown are told as well.
    void responderHierarchyWillBeReleased() override;

    //==============================================================================
    // Items

    KTList* getItems() const { return _items; }
    KTTabViewItem* getItemAtIndex(int index);
    int getNumberOfItems();
    // The item itself, else the first item equal to it; -1 when none.
    int getIndexOfItem(KTTabViewItem* item);
    // Nil for a nil identifier or when no item's identifier equals it.
    KTTabViewItem* getItemWithIdentifier(KTObject* identifier);
    // The first item added is selected; a tab view of width 0 (or without
    // content height) first sizes itself to fit.
    void addItem(KTTabViewItem* item);
    // A new item; the view makes its subviews follow it and gets the
    // autoresizing mask 18, so that it follows the tab view's size.
    void addItemWithTitleAndView(KTString* title, KTView* view);
    // The index is kept within 0 to the count.
    void insertItemAtIndex(KTTabViewItem* item, int index);
    // A selected item hands the selection to the next item (the previous one
    // when it was the last); the only item clears it.
    void removeItem(KTTabViewItem* item);
    // Moves an item of the tab view ("_items->containsObject(item)"); the
    // control and the display are not updated.
    void setItemIndex(KTTabViewItem* item, int index);

    //==============================================================================
    // Selection

    KTTabViewItem* getSelectedItem() const { return _selectedItem; }
    // -1 when nothing is selected.
    int getSelectedItemIndex();
    // The item must be one of the items ("item", "_items->containsObject(item)").
    void selectItem(KTTabViewItem* item);
    // Nothing outside the items.
    void selectItemAtIndex(int index);
    // Nothing when no item has the identifier.
    void selectItemWithIdentifier(KTObject* identifier);
    // Places the selected view in the content area again.
    void tile();

    //==============================================================================
    // Undoable edits (the interface designer's, also reached by name)

    void _editItemIndex(KTTabViewItem* item, int index);
    void _editByInsertingItemAtIndex(KTTabViewItem* item, int index);
    void _editByRemoveItem(KTTabViewItem* item);
    void _editBySelectingItem(KTTabViewItem* item);
    void _editShowsTabs(bool flag);
    void _editControlMode(int mode);

    //==============================================================================
    // Tab strip and control

    float getTabHeight() const { return _tabHeight; }
    // Only stored.
    void setTabHeight(float height) { _tabHeight = height; }
    // Class-wide, for tab views made afterwards; 0 reads as 28.
    static float getDefaultTabHeight();
    static void setDefaultTabHeight(float height);
    // The current appearance's system font.
    KTFont* getFont();
    KTTabViewControlMode getControlMode() const { return _controlMode; }
    // Replaces the control at once; neither re-tiles nor redisplays.
    void setControlMode(KTTabViewControlMode mode);
    bool showsTabs() const { return _controlMode == 1; }
    void setShowsTabs(bool flag) { setControlMode(flag ? 1 : 0); }
    // Retained.
    void setControl(KTControl* control);
    KTControl* getControl() const { return _control; }
    // Fills a pop-up button placed elsewhere (a toolbar) with the items and
    // makes it select them ("button").
    virtual void setupPopUpButton(KTPopUpButton* button);
    // Not retained.
    virtual void setDelegate(KTTabViewDelegate* delegate);
    virtual KTTabViewDelegate* getDelegate();

    //==============================================================================
    // Geometry

    // The bounds less the tab strip (the whole bounds in mode 0).
    _KTRect getContentRect();
    // The tabs share the width less 5 at each side in whole points.
    virtual _KTRect getTabRectAtIndex(int index);
    // The item views and the tab view take the largest item size.
    void sizeToFit() override;
    // {"selectedItemIndex": the index, -1 when none}.
    KTObject* getGeometryDescription() override;
    // Selects the described index, lowered to the last item; anything but a
    // dictionary with a number there, a negative index and a tab view
    // without items select nothing.
    void setGeometryWithDescription(KTObject* description) override;

    //==============================================================================
    // Drawing and input

    void drawRect(_KTRect rect) override;
    // Clicks on drawn tabs, the arrow keys (on key up) and typed page numbers.
    bool handleEvent(KTEvent* event) override;
    // "selectTabViewItem": the item at the sending control's value.
    void handleAction(KTAction* action) override;
    // Into the selected item's chain and out of it again.
    KTView* _findNextKeyboardNavigationTarget() override;
    KTView* _findPreviousKeyboardNavigationTarget() override;

    // The text of an item's tab: its title, then "(%@)" with its additional title.
    static KTString* getLabelForItem(KTTabViewItem* item);

private:
    void clearSelection();
    void _updateControlGeometry();
    void _updateControlContent();
    void _updateControlValue();
    bool isDrawnFocused();

    KTList* _items = nullptr;
    KTTabViewItem* _selectedItem = nullptr;
    KTTabViewDelegate* _delegate = nullptr;
    KTTabViewControlMode _controlMode = 1;
    float _tabHeight = 0;
    KTControl* _control = nullptr;
};

KTObject* _KTNew_KTTabView();
