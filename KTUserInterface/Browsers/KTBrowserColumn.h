// The companions of the column browser (KTBrowser):
//
//     KTBrowserColumn: one column: its scroll view and one-column table, fed
//         from the browser's data source through the browser's subitem cache;
//         it reports selections and double clicks back to the browser.
//     KTBrowserColumnScroller: a column's vertical scroller with a handle at
//         its bottom end for dragging the column's width.
//     KTBrowserDataField: the browser's cell prototype; rows whose item has
//         subitems show an arrow pointing right.
//
// The browser creates, lays out and removes columns:
//
//     column->setItem(item);
//     column->setupViewsForBrowser(browser);   // once per column
//     column->setupGeometry();
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Responders/KTResponder.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Tables/KTTableView.h"

class KTBrowser;
class KTImage;
class KTScrollView;

class KTBrowserColumn : public KTResponder, public KTTableViewDataSource, public KTTableViewDelegate {
    KT_DECLARE_CLASS(KTBrowserColumn)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void releaseObjects() override;

    // Retained; the same item changes nothing.
    void setItem(KTObject* item);
    KTObject* getItem() const { return _item; }
    // Raises "_scrollView == 0" or "_tableView == 0" on a column that has its views.
    void setupViewsForBrowser(KTBrowser* browser);
    // The table's row height, and with individual widths the column's width.
    void setupGeometry();
    void reload();
    // New autoreleased list of the subitems of the selected rows, in row order.
    KTList* getSelectedItems();
    void setNeedsDisplayItem(KTObject* item);
    void setNeedsDisplayAllItems();

    KTBrowser* getBrowser() const { return _browser; }
    KTTableView* getTableView() const { return _tableView; }
    KTScrollView* getScrollView() const { return _scrollView; }
    // As the browser lays the column out.
    float getWidth() const { return _width; }
    void setWidth(float width) { _width = width; }
    // The subitems the column lists (through the browser's cache); null without any.
    KTList* getSubitems();

    // The table's selection and double click reach the browser.
    void handleAction(KTAction* action) override;

    // As the table's data source and delegate.
    int getTableViewRowCount(KTTableView* table) override;
    KTObject* getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    void tableViewWillDrawCell(KTTableView* table, int row, KTTableColumn* column, KTControl* cell) override;
    bool tableViewWillProvideSelectedObjects(KTTableView* table, KTPasteboard* pasteboard) override;

private:
    KTObject* _item = nullptr;
    KTTableView* _tableView = nullptr;
    KTScrollView* _scrollView = nullptr;
    KTBrowser* _browser = nullptr;
    float _width = 120;
};

class KTBrowserColumnScroller : public KTScroller {
    KT_DECLARE_CLASS(KTBrowserColumnScroller)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void setColumn(KTBrowserColumn* column) { _column = column; }
    KTBrowserColumn* getColumn() const { return _column; }
    // The square at the bottom end, as wide and high as the scroller is wide.
    _KTRect getHandleRect();
    void drawRect(_KTRect rect) override;
    // A press on the handle drags the column's width.
    bool handleEvent(KTEvent* event) override;

private:
    KTBrowserColumn* _column = nullptr;
    bool _keepsHandleSquareFree = true;
};

class KTBrowserDataField : public KTTableDataField {
    KT_DECLARE_CLASS(KTBrowserDataField)
public:
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    virtual void setIsLeaf(bool flag);
    virtual bool isLeaf();
    // A branch clips its text short of an arrow pointing right.
    void drawRect(_KTRect rect) override;

private:
    bool _isLeaf = true;
};

KTObject* _KTNew_KTBrowserColumn();
KTObject* _KTNew_KTBrowserColumnScroller();
KTObject* _KTNew_KTBrowserDataField();
