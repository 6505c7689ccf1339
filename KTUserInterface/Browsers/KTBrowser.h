// KTBrowser: a column browser. It shows a tree as a row of columns, one per
// level: the first column lists the root's subitems; selecting an item with
// subitems opens a column to its right, and selecting anything in a column
// closes every column further right. Each column (KTBrowserColumn) shows its
// list in a one-column table inside its own vertical scroll view; the columns
// stand side by side in a document view inside the browser's horizontally
// scrolling scroll view. Everything shown comes from a KTBrowserDataSource
// through a subitem cache kept until the next reload.
//
//     KTRef<KTBrowser> browser = KTRef<KTBrowser>::adopt(KTNewObject<KTBrowser>());
//     browser->setBrowserDataSource(source);          // retained
//     browser->setActionName(KTSTR("browserChanged"));
//     browser->setResponder(controller);
//     browser->reload();                               // one column, no selection
//
// Subclasses (the sound-file browser) override the virtual hooks below.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTView.h"

class KTBrowserColumn;
class KTBrowserDataSource;
class KTColor;
class KTControl;
class KTDictionary;
class KTPasteboard;
class KTScrollView;
class KTTableView;

class KTBrowser : public KTView {
    KT_DECLARE_CLASS(KTBrowser)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    // A browser read without subviews adds its scroll view again.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    void responderHierarchyWillBeReleased() override;
    // Left and right arrows move between levels, up and down between rows.
    bool handleEvent(KTEvent* event) override;
    void setFrame(_KTRect frame) override;
    void setFrameSize(_KTSize size) override;

    //==============================================================================
    // Set-up (retained objects: the same one again changes nothing; no reload)

    void setBrowserDataSource(KTObject* source);
    KTObject* getBrowserDataSource() const { return _dataSource; }
    void setActionName(KTString* name);
    KTString* getActionName() const { return _actionName; }
    void setResponder(KTResponder* responder);
    KTResponder* getResponder() const { return _responder; }
    void setDoubleClickActionName(KTString* name);
    KTString* getDoubleClickActionName() const { return _doubleClickActionName; }
    void setDoubleClickResponder(KTResponder* responder);
    KTResponder* getDoubleClickResponder() const { return _doubleClickResponder; }
    // Each column keeps the data source's height for its item when it gives one.
    void setRowHeight(float height);
    float getRowHeight() const { return _rowHeight; }
    void setAllowsInividualColumnWidths(bool flag);
    bool allowsInividualColumnWidths() const { return _allowsInividualColumnWidths; }
    void setDragEnabled(bool flag);
    bool isDragEnabled() const { return _dragEnabled; }
    void setBordered(bool flag);
    bool isBordered();
    void setMultipleSelectionAllowed(bool) {}
    bool isMultipleSelectionAllowed() { return false; }
    int getNumberOfVisibleColumns() { return 3; }
    // Not available: raise "KTNotImplementedException".
    int getColumnIndexForItem(KTObject* item);
    void selectItems(KTList* items);

    //==============================================================================
    // Hooks for subclasses

    // One KTBrowserDataField shared by all plain browsers.
    virtual KTControl* getDataPrototype();
    virtual bool dataPrototypeTracksMouseDown();
    virtual KTColor* getBackgroundColor();
    // Before a cell of the column is drawn or tracked, after its leaf state is set.
    virtual void willDrawItem(KTObject* item, KTControl* cell, KTBrowserColumn* column);
    virtual void tile();
    virtual void _scrollLastColumnToVisible();
    virtual void scrollLastColumnToBeEntirelyVisible();
    virtual void _columDidSelect(KTBrowserColumn* column);
    virtual void _columDidSelectWithoutSendingAction(KTBrowserColumn* column);
    virtual void _columDidDoubleClick(KTBrowserColumn* column);
    virtual float _getColumnWidthForColumn(KTBrowserColumn* column);
    virtual void _setColumnWidthForColumn(float width, KTBrowserColumn* column);
    virtual void _addBrowerColumnWithItem(KTObject* item);
    virtual void _removeLastBrowserColumn();
    // Before each re-tiling after columns came or went.
    virtual void _updateColumnGeometry();

    //==============================================================================
    // Geometry

    KTList* getColumns() const { return _columns; }
    KTBrowserColumn* _getLastColumn();
    // The browser clip view's width / 3 (whole), and its height.
    _KTSize getColumnSize();
    _KTSize getColumnSizeForColumnAtIndex(int index);
    _KTRect getFrameForColumnAtIndex(int index);
    KTScrollView* getScrollView() const { return _scrollView; }
    KTView* getDocumentView() const { return _docView; }
    // Drags a column's width with the pointer (the column scroller's handle).
    void _resizeColumnWithEvent(KTBrowserColumn* column, KTEvent* event);

    //==============================================================================
    // Content through the cache

    // The cached list, else the data source's answer, stored (null included).
    KTList* _getSubitemsForBrowserItem(KTObject* item);
    KTObject* _getValueForBrowserItem(KTObject* item);
    // True for any cached list, even an empty one; else the data source's answer.
    bool _browserItemHasSubitems(KTObject* item);
    bool _tableColumnWillProvideSelectedObjects(KTBrowserColumn* column, KTTableView* table, KTPasteboard* pasteboard);
    KTBrowserDataSource* dataSourceInterface() const;

    //==============================================================================
    // Selection

    KTList* getSelectedItemPath();
    KTList* getSelectedItems();
    KTObject* getSelectedItem();
    int getRowIndexForItem(KTObject* item);
    void selectItem(KTObject* item);
    void setSelectedItemPath(KTList* path);
    void selectNextLevel();
    void selectPreviousLevel();
    void performSelectNextLevel() { selectNextLevel(); }
    void performSelectPreviousLevel() { selectPreviousLevel(); }
    void selectNextRow();
    void selectPreviousRow();
    void performSelectNextRow();
    void performSelectPreviousRow();
    void setNeedsDisplayItem(KTObject* item);
    // The root column alone, the cache emptied; the selection is not kept.
    void reload();

    //==============================================================================
    // Actions

    void sendAction();
    void sendDoubleAction();

protected:
    // Replaces the subitem cache (retained): what it held is asked for again.
    void setCache(KTDictionary* cache);

private:
    // The root's subitems are cached under a key of their own: the cache
    // retains its keys, and the browser as a key would keep itself alive.
    static KTObject* cacheKeyForItem(KTObject* item);
    KTBrowserColumn* columnAt(int index);
    void detachColumn(KTBrowserColumn* column);
    float sumOfWidthsBefore(int index);
    void replaceCache();
    void sendActionNamed(KTString* name, KTResponder* responder);

    KTObject* _dataSource = nullptr;
    KTScrollView* _scrollView = nullptr;
    KTView* _docView = nullptr;
    KTList* _columns = nullptr;
    KTDictionary* _cache = nullptr;
    KTString* _actionName = nullptr;
    KTResponder* _responder = nullptr;
    KTString* _doubleClickActionName = nullptr;
    KTResponder* _doubleClickResponder = nullptr;
    bool _dragEnabled = false;
    float _rowHeight = 0;
    bool _allowsInividualColumnWidths = false;
    bool _tileAfterColumnChanges = true;
};

KTObject* _KTNew_KTBrowser();
