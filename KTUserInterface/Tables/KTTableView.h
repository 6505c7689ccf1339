// KTTableView: the framework's row-and-column list view, the base of every
// list in the system. It shows a number of rows, each divided into the shown
// columns (KTTableColumn); it never keeps a control per cell: each column's
// data prototype is filled with a cell's value and drawn at the cell's place.
// Values come from a data source (KTTableViewDataSource) or a plain provider
// function, and are cached until the table reloads; a delegate
// (KTTableViewDelegate) may refine colours and hear of selection changes.
//
//     KTRef<KTTableView> table = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
//     table->addTableColumnWithTitle(KTSTR("Name"), 160);
//     table->setTableViewDataSource(source);   // not retained: cleared by its owner
//     table->reload();                         // asks the row count
//     scrollView->setDocumentView(table.get());
//
// Coordinates are the table's own, y down. Row r occupies rowHeight plus the
// spacing height from y = r × pitch; the spacing lies below every row and to
// the right of every column.
//
// Rows and column indexes outside the counts (a stale row from a delegate or
// a subclass) answer the default value, change nothing or give the zero
// rectangle; they never reach the lists' index checks.
//
// Threads: main thread only.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Strings/KTStringEncoding.h"
#include "KTUserInterface/Views/KTView.h"

#include <vector>

class KTColor;
class KTControl;
class KTDictionary;
class KTDraggingInfo;
class KTFont;
class KTMenu;
class KTPasteboard;
class KTTableColumn;
class KTTableHeaderView;
class KTTableView;
class KTTextField;
class KTTimer;

// The source of a table's rows and values. An implementer is a KTObject that
// also derives from this class; every operation has a default.
class KTTableViewDataSource {
public:
    virtual int getTableViewRowCount(KTTableView*) { return 0; }
    virtual KTObject* getValueForTableViewRow(KTTableView*, int, KTTableColumn*) { return nullptr; }
    virtual void setValueForTableViewRow(KTTableView*, KTObject*, int, KTTableColumn*) {}
    virtual void tableViewRequestsSorting(KTTableView*) {}
    virtual bool tableViewRequestsRowOrdering(KTStorage*, int) { return false; }
    virtual KTObject* getObjectForTableViewRow(KTTableView*, int) { return nullptr; }
};

// What a table asks of its delegate; every operation has a default.
class KTTableViewDelegate {
public:
    virtual bool tableViewWillProvideSelectedObjects(KTTableView*, KTPasteboard*) { return false; }
    virtual void tableViewWillDrawCell(KTTableView*, int, KTTableColumn*, KTControl*) {}
    virtual int tableViewWillUpdateDraging(KTTableView*, KTPasteboard*, int) { return 0; }
    virtual bool tableViewWillPerformDragging(KTTableView*, KTPasteboard*, int) { return false; }
    virtual bool tableViewWillEditCell(KTTableView*, int, KTTableColumn*) { return true; }
    virtual bool tableViewWillTrackCell(KTTableView*, int, KTTableColumn*) { return true; }
    virtual void tableViewDidChangeSelection(KTTableView*) {}
    // Nil: no background of its own.
    virtual KTColor* getBackgroundColorForTableViewRow(KTTableView*, int, KTTableColumn*) { return nullptr; }
    // Nil: the table's text colour.
    virtual KTColor* getTextColorForTableViewRow(KTTableView*, int, KTTableColumn*) { return nullptr; }
    virtual KTMenu* getContextMenuForTableViewRow(KTTableView*, int) { return nullptr; }
};

// How a drop position shows: 3 an insertion line drawn by the table; any
// other value the view framework's dragging indicator.
using KTTableViewDropFeedback = int;

// The value source used while no data source is set.
using KTTableViewDataProvider = KTObject* (*)(KTTableView* table, int row, int column, KTObject* context);

class KTTableView : public KTView {
    KT_DECLARE_CLASS(KTTableView)
public:
    KTTableView();
    static void setUpClassDescription(KTClassDescription* d);
    void initObject() override;
    void releaseObjects() override;
    // Makes the selected-row store match multiple selection.
    void awakeAfterUsingCoder(KTCoder* coder) override;
    // The designer's edits and the selection setting by name; other names go to KTView.
    intptr_t invokeMethodWithArguments(const char* selector, KTStorage* arguments) override;
    void responderHierarchyWillBeReleased() override;
    // The columns translate their titles (hidden ones are left).
    void localizeWithLocal(KTLocale* locale, KTString* hint) override;

    //==============================================================================
    // Data source, delegate and provider (neither is retained)

    void setTableViewDataSource(KTObject* dataSource);
    KTObject* getTableViewDataSource() const { return _dataSource; }
    void setTableViewDelegate(KTObject* delegate);
    KTObject* getTableViewDelegate() const { return _delegate; }
    // The context is retained.
    void setDataProvider(KTTableViewDataProvider function, KTObject* context);
    // The one empty string that marks a cell without a value; compared by identity.
    static KTString* getDefaultValue();

    //==============================================================================
    // Values (row first, shown-column index second)

    // Cached, else fetched; a null answer is not cached and asked again next time.
    virtual KTObject* getValueAtRowAndColumn(int row, int column);
    // To the data source; the cached value is dropped.
    virtual void takeValueAtRowAndColumn(KTObject* value, int row, int column);
    // Straight into the cache, the data source is not told.
    void setValueAtRowAndColumn(KTObject* value, int row, int column);

    //==============================================================================
    // Rows

    int getNumberOfRows() const { return _numberOfRows; }
    // Empties the cache, sizes the frame and drops selected rows beyond the
    // count (one notification at most).
    void setNumberOfRows(int count);
    // The data source's count, every value dropped, then
    // "KTTableViewNeedsLoadingNotification" at once.
    virtual void reload();
    void setNeedsReload();
    float getRowHeight() const { return _rowHeight; }
    void setRowHeight(float height);
    // The tallest minimum size among the data prototypes.
    void sizeRowsToFit();
    // Class-wide; 0 reads as 18. Affects tables made afterwards.
    static float getDefaultRowHeight();
    static void setDefaultRowHeight(float height);
    _KTSize getIntercellSpacing() const { return _intercellSpacing; }
    void setIntercellSpacing(_KTSize size);
    void setDrawsHorizontalGrid(bool flag);
    bool drawsHorizontalGrid() const { return _drawsHorizontalGrid; }
    void setDrawsVerticalGrid(bool flag);
    bool drawsVerticalGrid() const { return _drawsVerticalGrid; }
    void setDrawsTrackedCell(bool flag) { _drawsTrackedCell = flag; }
    bool drawsTrackedCell() const { return _drawsTrackedCell; }

    //==============================================================================
    // Geometry

    _KTRect getRectForRow(int row);
    // A negative column spans the bounds' width; one beyond the count is the zero rectangle.
    _KTRect getRectForRowAndColumn(int row, int column);
    virtual _KTRect getTextRectForRowAndColumn(int row, int column);
    // -1 outside the rows.
    int getRowForPoint(_KTPoint point);
    // -1 left of the first and beyond the last column.
    int getTableColumnIndexForPoint(_KTPoint point);
    KTTableColumn* getTableColumnForPoint(_KTPoint point);
    // The shown columns' widths and the spacings between them; 0 without columns.
    float getColumnWidth();
    float getMinColumnWidth();
    float getMaxColumnWidth();
    virtual float getMinWidthOfColumnAtIndex(int index);
    virtual float getMaxWidthOfColumnAtIndex(int index);
    // The row height: one line of the clip view's scrolling.
    float getLineScrollAmount() override;
    // In inner-shadow mode the table fills its clip view at least.
    void setFrameSize(_KTSize size) override;
    void superviewDidChangeSize() override;
    void willScroll(_KTPoint from, _KTPoint to) override;
    bool acceptsMouseEventsOutOfBounds() override { return true; }
    bool isKeyboardNavigationSupported() override { return true; }

    //==============================================================================
    // Columns

    int getNumberOfColumns();
    KTTableColumn* getTableColumnAtIndex(int index);
    KTList* getShownTableColumns() const { return _columns; }
    KTList* getHiddenTableColumns() const { return _hiddenColumns; }
    // A new autoreleased list: shown, then hidden.
    KTList* getAllTableColumns();
    int getIndexOfTableColumn(KTTableColumn* column);
    KTTableColumn* getTableColumnWithIdentifer(KTObject* identifier);
    // Appends, becomes the column's table, reloads.
    void addTableColumn(KTTableColumn* column);
    // A new column with the title and width, added.
    KTTableColumn* addTableColumnWithTitle(KTString* title, float width);
    // From the shown and the selected columns; reloads.
    void removeTableColumn(KTTableColumn* column);
    void removeAllTableColumns();
    // The scroll view's horizontal ruler when it is a table header; nil outside a scroll view.
    KTTableHeaderView* getTableHeaderView();
    // Asks the data source to sort again.
    void columnRequestsSorting(KTTableColumn* column);
    // Widens and narrows the columns a pixel at a time, in turns and within
    // their limits, until they fill the clip view's width.
    void sizeColumnsToFit();

    //==============================================================================
    // Moving, hiding and showing columns; header, sorting and layout
    // (KTTableViewColumns.cpp)

    // `to` indexes the list without the moved column. The cache moves along;
    // no reload, the header is not told.
    void moveColumnAtIndexToIndex(int from, int to);
    // From the shown and the selected columns to the hidden ones; reloads.
    void hideTableColumn(KTTableColumn* column);
    // Only a hidden column: shown at the index; reloads.
    void showTableColumnAtIndex(KTTableColumn* column, int index);
    void showTableColumn(KTTableColumn* column);
    // A new header as the scroll view's horizontal ruler, or none; nothing
    // outside a scroll view.
    void setShowsHeaderView(bool flag);
    bool showsHeaderView() { return getTableHeaderView() != nullptr; }
    // The designer's edits: announced for undo first.
    void _editShowsHeaderView(bool flag);
    void _editColumnsByAddingObject(KTTableColumn* column);
    void _editColumnsByRemovingObject(KTTableColumn* column);
    // Adds columns titled "Column" or removes the last ones until the count
    // is shown, then asks (queued) for the table to be populated; <= 0 does nothing.
    void _editNumberOfColumns(int count);
    // New autoreleased lists of the shown columns that allow sorting and sort.
    KTList* getSortingColumns();
    KTList* getSortingColumn() { return getSortingColumns(); }
    // One ordering per sorting column that the dictionary (column -> key) names.
    KTList* getSortOrderingsWithKeys(KTDictionary* keys);
    // Among the shown, then the hidden columns; the identifier must be given.
    KTTableColumn* getColumnForPreferenceIdentifier(KTString* identifier);
    // {"hiddenColumns": [...], "columns": [...]}, each only when not empty.
    KTObject* getGeometryDescription() override;
    // Order, widths, sorting and hidden columns; entries that name no column
    // or have the wrong shape are skipped.
    void setGeometryWithDescription(KTObject* description) override;
    // Not implemented: "KTNotImplementedException".
    [[noreturn]] void scrollColumnToVisible(int index);

    //==============================================================================
    // Plain settings

    void setColumnResizingAllowed(bool flag) { _columnResizingAllowed = flag; }
    bool isColumnResizingAllowed() const { return _columnResizingAllowed; }
    void setColumnReorderingAllowed(bool flag) { _columnReorderingAllowed = flag; }
    bool isColumnReorderingAllowed() const { return _columnReorderingAllowed; }
    void setColumnHidingAllowed(bool flag) { _columnHidingAllowed = flag; }
    bool isColumnHidingAllowed() const { return _columnHidingAllowed; }
    void setRowReorderingAllowed(bool flag) { _rowReorderingAllowed = flag; }
    bool isRowReorderingAllowed() const { return _rowReorderingAllowed; }
    void setAssciiExportEnabled(bool flag) { _assciiExportEnabled = flag; }
    bool isAssciiExportEnabled() const { return _assciiExportEnabled; }
    void setDropFeedback(KTTableViewDropFeedback feedback) { _dropFeedback = feedback; }
    KTTableViewDropFeedback getDropFeedback() const { return _dropFeedback; }
    void setDragEnabled(bool flag) { _dragEnabled = flag; }
    bool isDragEnabled() const { return _dragEnabled; }
    void setDropEnabled(bool flag) { _dropEnabled = flag; }
    bool isDropEnabled() const { return _dropEnabled; }
    void setAutoresizesAllColumnsToFit(bool flag) { _autoresizesAllColumnsToFit = flag; }
    bool autoresizesAllColumnsToFit() const { return _autoresizesAllColumnsToFit; }

    // The designer's edits: each announces its key for undo, then stores.
    void _editColumnResizingAllowed(bool flag);
    void _editColumnReorderingAllowed(bool flag);
    void _editColumnHidingAllowed(bool flag);
    void _editAssciiExportEnabled(bool flag);
    void _editDropFeedback(int feedback);
    void _editRowReorderingAllowed(bool flag);

    //==============================================================================
    // Selection (KTTableViewSelection.cpp). Requests while selection is
    // disabled are ignored.

    void setSelectionEnabled(bool flag);
    bool isSelectionEnabled() const { return _selectionEnabled; }
    // Creates or drops the selected-row store.
    void setMultipleSelectionAllowed(bool flag);
    bool isMultipleSelectionAllowed() const { return _multipleSelectionAllowed; }
    void setColumnSelectionEnabled(bool flag) { _isColumnSelectionEnabled = flag; }
    bool isColumnSelectionEnabled() const { return _isColumnSelectionEnabled; }

    // Row -1 deselects all (and scrolls to the top).
    void selectRow(int row, bool extend);
    void selectRow(int row) { selectRow(row, false); }
    // Multiple selection only.
    void deselectRow(int row);
    void deselectAllRows() { selectRow(-1, false); }
    void selectNextRow();
    void selectPreviousRow();
    // The move, then the action.
    void performSelectNextRow();
    void performSelectPreviousRow();
    bool isRowSelected(int row);
    bool hasSelectedRows() const { return _lastSelectedRow != -1; }
    int getLastSelectedRow() const { return _lastSelectedRow; }
    // The store itself in multiple selection; else a new autoreleased one.
    KTStorage* getSelectedRows();
    KTList* getSelectedRowNumbers();
    KTList* getSelectedObjects() override;
    bool areSelectedRowsVisible();
    _KTRect getEnclosingRectForSelectedRows();
    void scrollRowToVisible(int row);
    void scrollRowRangeToVisible(KTRange range);

    void selectColumn(KTTableColumn* column, bool extend);
    void selectColumn(KTTableColumn* column) { selectColumn(column, false); }
    void deselectColumn(KTTableColumn* column);
    void deselectAllColumns();
    KTList* getSelectedColumns() const { return _selectedColumns; }
    KTTableColumn* getLastSelectedColumn();
    KTTableColumn* getLastClickedColumn() const { return _lastClickedColumn; }

    // Up the responder chain and to the delegate, unless held back.
    void notifyChangedSelection() override;
    virtual void disableChangedSelectionNotifications();
    // One notification for what was held back when the count reaches 0.
    virtual void reenableChangedSelectionNotifications();

    // The selection shows in another colour while the table is first responder.
    void didBecomeFirstResponder() override;
    bool willResignFirstResponder() override;

    //==============================================================================
    // Actions (retained; the same object again changes nothing)

    void setActionName(KTString* name);
    KTString* getActionName() const { return _actionName; }
    void setResponder(KTResponder* responder);
    KTResponder* getResponder() const { return _responder; }
    void setDoubleClickActionName(KTString* name);
    KTString* getDoubleClickActionName() const { return _doubleClickActionName; }
    void setDoubleClickResponder(KTResponder* responder);
    KTResponder* getDoubleClickResponder() const { return _doubleClickResponder; }
    // The double-click action for 2 when both its parts are set, else the action.
    virtual void sendActionWithClickCount(int clickCount);
    // "KTSelectAll", "KTCopy", "KTStartEditingSelectedRowAction" and the
    // editor's and tracked cell's finishing actions; the rest goes to KTView.
    void handleAction(KTAction* action) override;
    bool validateActionName(KTString* name) override;

    //==============================================================================
    // Copying as text

    virtual KTString* getAssciiExportLineDelimiter();
    virtual KTString* getAssciiExportFieldDelimiter();
    // UTF-8, the encoding of Linux text files and of the clipboard.
    virtual KTStringEncoding getAssciiExportStringEncoding();
    // The selected rows in ascending order, each cell as its prototype shows it.
    virtual KTString* getAssciiExportString();

    //==============================================================================
    // Drawing (KTTableViewDrawing.cpp)

    void drawRect(_KTRect rect) override;
    // The argument order is the column, then the row.
    virtual void drawCellInRect(KTControl* prototype, _KTRect rect, int column, int row);
    // The band 3 pixels inside the top and bottom of the rectangle.
    virtual void drawCellBackgroundInRect(_KTRect rect, KTColor* color);
    virtual void drawDropTarget(_KTRect rect);
    virtual void drawHorizontalGridLine(int row, float y);
    virtual KTColor* getBackgroundColorAtRowAndColumn(int row, int column);
    virtual KTColor* getTextColorAtRowAndColumn(int row, int column);
    // Nil: the prototype's own font.
    virtual KTFont* getFontForRowAndColumn(int row, int column);
    KTColor* getBackgroundColor();
    KTColor* getTextColor();
    KTColor* getSelectionBackgroundColor();
    KTColor* getSelectionTextColor();
    void setupPrototypeValue(KTControl* prototype, KTObject* value);
    // The whole text of a cell that its column's data field crops (a text
    // cropping is set) because it is wider than the cell; nil for any other
    // cell.
    KTString* getCroppedCellText(int row, int column);
    // Over such a cell: its whole text, for as long as the pointer stays in
    // the cell. Elsewhere the view's own tool tip.
    KTString* getToolTipForPoint(_KTPoint point) override;
    _KTRect getToolTipRectForPoint(_KTPoint point) override;
    bool isIndicatingDraggingDestination() override;
    // Whether tables draw in inner-shadow mode (class-wide, set from the appearance).
    static bool drawsInnerShadow();

    //==============================================================================
    // Mouse and keyboard (KTTableViewEvents.cpp)

    // Presses select, track cells, start editing or drags; arrows move the
    // selection; keys go to a focused cell.
    bool handleEvent(KTEvent* event) override;
    // Ends editing; row -1 removes the focus; a nil column is the first.
    void setFocusedRowAndColumn(int row, KTTableColumn* column);
    int getFocusedRow() const { return _focusedRow; }
    int getFocusedColumnIndex() const { return _focusedColumn; }
    void startTrackingFocusedRowAndColumnWithEvent(KTEvent* event);
    // Move the position to the next (previous) cell that is editable or
    // tracks the mouse and that the delegate accepts; a full pass without
    // one keeps the position. Both pointers must be given.
    void calcNextRowAndColumn(int* row, KTTableColumn** col);
    void calcPreviousRowAndColumn(int* row, KTTableColumn** col);
    // Editing or focus to the next cell (direction > 0) or the previous one.
    virtual void _selectNextKeyboardNavigationTarget(int direction);
    void selectNextKeyboardNavigationTarget() override;
    void selectPreviousKeyboardNavigationTarget() override;
    bool isKeyboardNavigationEnabled() override;
    bool becomeKeyboardNavigationTarget() override;
    // The delegate's menu for the row under the point, else the view's.
    KTMenu* getContextMenuForPoint(_KTPoint point) override;

    //==============================================================================
    // In-place editing and cell tracking (KTTableViewEditing.cpp)

    // The cell under the event, or with nil the editing row and column.
    void startEditingWithEvent(KTEvent* event);
    // A nil column is the first editable one.
    void startEditingAtRowAndColumn(int row, KTTableColumn* column);
    void startEditingSelectedRow();
    // The editor's value to the data source (through the column's formatter).
    void finishEditing();
    KTTextField* getCellEditor() const { return _cellEditor; }
    int getEditingRow() const { return _editingRow; }
    int getEditingColumnIndex() const { return _editingColumn; }
    // Hands the event to a working copy of the cell's prototype; false when
    // it only ended a tracking already under way.
    bool startTrackingPrototypeWithEvent(KTEvent* event, int row, int column);
    KTControl* getTrackingPrototype() const { return _trackingPrototype; }

    //==============================================================================
    // Drag and drop (KTTableViewDragging.cpp)

    // The row a drop at the point goes before; -1 in an empty table. A table
    // whose rows are drop targets themselves answers the row under the point.
    virtual int getRowForDropLocation(_KTPoint point);
    // Puts the reordering entry ("KTTableViewRowsPBoardType", sender only).
    virtual void setupPasteboardForReordering(KTPasteboard* pasteboard);
    virtual int reorderDraggaingUpdated(KTDraggingInfo* draggingInfo, KTDictionary* reorderInfo);
    virtual bool performReorderDragOperation(KTDraggingInfo* draggingInfo, KTDictionary* reorderInfo);
    int draggingEntered(KTDraggingInfo* info) override;
    int draggingUpdated(KTDraggingInfo* info) override;
    void draggingExited(KTDraggingInfo* info) override;
    bool prepareForDragOperation(KTDraggingInfo* info) override;
    bool performDragOperation(KTDraggingInfo* info) override;
    void concludeDragOperation(KTDraggingInfo* info) override;
    // One autoscroll step of a drag hovering at the visible edge.
    void perfromDraggingAutoscroll();
    void _setHighlightDropTarget(bool flag);
    // What identifies this table in its reordering entry, unique in the process.
    uint64_t getReorderingIdentity();

private:
    KTTableViewDataSource* dataSourceInterface() const;
    KTTableViewDelegate* delegateInterface() const;
    // The value cache: one vector per shown column, one retained value per
    // row; nil means nothing cached.
    void rebuildValueCache();
    void clearValueCache();
    bool isValidCell(int row, int column) const;
    float pitch() const { return _rowHeight + _intercellSpacing.height; }
    void createOrDropSelectedRowStore();
    void invalidateVisibleSelection();
    void scrollSelectedRowToVisible(int row);
    bool isEditingCell() const { return _cellEditor != nullptr; }
    bool hasFocusedCell() const { return _focusedRow != -1; }
    // Removes the focus (finishing editing first) and redisplays.
    void removeFocus();
    // The press-and-drag loop of a primary press; answers whether a drag
    // ran. Abandoned: a drag had nothing visible to show, the press is over.
    bool trackPrimaryPress(KTEvent* press, bool* handled, bool* released, _KTPoint* lastPoint, bool* abandoned);
    // A drag of the selected rows, the pointer moved from the press point:
    // 1 it ran, 0 it was not allowed, -1 no selected row is visible.
    int dragSelectedRows(_KTPoint pressPoint, _KTPoint pointer);
    // The reordering entry of this table on the pasteboard, nil for none.
    KTDictionary* getOwnReorderingEntry(KTDraggingInfo* info);
    void stopAutoscroll();
    // Whether the column is editable or its prototype tracks the mouse, and
    // the delegate lets it.
    bool acceptsKeyboardInCell(int row, KTTableColumn* column);
    // The search of calcNext/PreviousRowAndColumn in one direction.
    void moveToCellTakingKeyboard(int* row, KTTableColumn** col, bool forward);
    // Out of the shown and the selected columns, no longer the last clicked.
    void takeOutOfShownColumns(KTTableColumn* column);

    int32_t _trackedRow = -1;
    int32_t _trackedColumn = -1;
    KTList* _columns = nullptr;
    float _rowHeight = 0;
    bool _drawsHorizontalGrid = true;
    bool _drawsVerticalGrid = false;
    _KTSize _intercellSpacing = {0, 1};
    std::vector<std::vector<KTObject*>> _valueCache;
    int32_t _numberOfRows = 0;
    KTTableViewDataProvider _dataProvider = nullptr;
    KTObject* _dataProviderContext = nullptr;
    bool _autoresizesAllColumnsToFit = true;
    KTStorage* _selectedRows = nullptr;
    int32_t _lastSelectedRow = -1;
    bool _selectionEnabled = true;
    bool _multipleSelectionAllowed = false;
    KTString* _actionName = nullptr;
    KTResponder* _responder = nullptr;
    KTControl* _trackingPrototype = nullptr;
    bool _trackingInProgress = false;
    bool _dragEnabled = false;
    KTObject* _delegate = nullptr;
    KTObject* _dataSource = nullptr;
    KTTextField* _cellEditor = nullptr;
    int32_t _editingRow = -1;
    int32_t _editingColumn = -1;
    KTResponder* _doubleClickResponder = nullptr;
    KTString* _doubleClickActionName = nullptr;
    bool _dropEnabled = false;
    bool _dropTargetHighlighted = false;
    _KTPoint _dropPoint = {0, 0};
    bool _drawsTrackedCell = true;
    bool _columnResizingAllowed = true;
    bool _columnReorderingAllowed = false;
    bool _columnHidingAllowed = false;
    bool _rowReorderingAllowed = false;
    bool _assciiExportEnabled = false;
    KTList* _hiddenColumns = nullptr;
    int32_t _dropFeedback = 1;
    KTTimer* _autoscrollTimer = nullptr;
    float _autoscrollStep = 0;
    int32_t _focusedRow = -1;
    int32_t _focusedColumn = -1;
    bool _selectionChangePending = false;
    int8_t _notificationDisableCount = 0;
    bool _isColumnSelectionEnabled = false;
    KTList* _selectedColumns = nullptr;
    KTTableColumn* _lastClickedColumn = nullptr;
    // Given on first need from a process-wide counter.
    uint64_t _reorderingIdentity = 0;

public:
    // Drop feedback and row bookkeeping that subclasses (the outline view) build on.
    bool _isDropTargetHighlighted() const { return _dropTargetHighlighted; }
    void _setDropPoint(_KTPoint point) { _dropPoint = point; }
    _KTPoint _getDropPoint() const { return _dropPoint; }
    // Moves the selected rows at or after the row by delta, without notification,
    // so that the selection stays on the same content when rows come or go above it.
    void _moveSelectedRows(int fromRow, int delta);
    // Added for cell actions of column associations: the row of the cell whose prototype copy is tracked.
    int getTrackedRow() const { return _trackedRow; }
};

KTObject* _KTNew_KTTableView();
