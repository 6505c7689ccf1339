// The table view: data model, value cache, rows, geometry, columns and life cycle.
#include "KTUserInterface/Tables/KTTableView.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Model/KTMemberRegistration.h"
#include "KTFoundation/Model/KTRelationship.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Events/KTTimer.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Text/KTTextField.h"
#include "KTUserInterface/Views/KTRootView.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <algorithm>
#include <cstring>

// Keeps a table's rows and columns in step with a data source or a provider function, and caches
// the cell values it fetches. Reloads and row count changes go through setNumberOfRows, which
// rebuilds the cache, sizes the frame and drops selected rows that no longer exist. Adding or
// removing a column ends in a reload, because the cache is laid out by column and row. The
// geometry methods derive rectangles and hit tests from column widths, intercell spacing and the
// row pitch. The inner shadow settings, the default row height and the default value are shared by
// the tables of the program.
KT_IMPLEMENT_CLASS_WITH_SETUP(KTTableView, KTView, KTTableView::setUpClassDescription)

namespace {

// 0 stands for not set; getDefaultRowHeight then stores kFallbackRowHeight here.
float gDefaultRowHeight = 0;
KTString* gDefaultValue = nullptr;
bool gInnerShadowMode = false;
float gInnerShadowWidth = 0;

constexpr float kFallbackRowHeight = 18;

// The retained flag has to match the life cycle code: releaseObjects releases the two responders,
// while the delegate and the data source are plain pointers that are never released.
void notOwned(KTRelationship* relationship, bool retained)
{
    relationship->setSourceOwnsDestination(false);
    relationship->setSourceRetainsDestination(retained);
}

KTList* newList()
{
    return KTNewObject<KTList>();
}

} // namespace

void KTTableView::setUpClassDescription(KTClassDescription* d)
{
    KT_RELATIONSHIP_MEMBER(d, KTTableView, _columns, "KTTableColumn", true)->setIsDestinationListOrdered(true);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _rowHeight);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _drawsHorizontalGrid);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _drawsVerticalGrid);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _intercellSpacing);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _selectionEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _multipleSelectionAllowed);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _dragEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _dropEnabled);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _actionName);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTTableView, _responder, "KTResponder", false), true);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _doubleClickActionName);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTTableView, _doubleClickResponder, "KTResponder", false), true);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTTableView, _delegate, "KTObject", false), false);
    notOwned(KT_RELATIONSHIP_MEMBER(d, KTTableView, _dataSource, "KTObject", false), false);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _columnResizingAllowed);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _columnReorderingAllowed);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _columnHidingAllowed);
    // The spelling recurs in the key that _editAssciiExportEnabled passes and in the selector
    // table of invokeMethodWithArguments, so these places have to change together.
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _assciiExportEnabled);
    KT_RELATIONSHIP_MEMBER(d, KTTableView, _hiddenColumns, "KTTableColumn", true)->setIsDestinationListOrdered(true);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _autoresizesAllColumnsToFit);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _dropFeedback);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _rowReorderingAllowed);
    KT_ATTRIBUTE_MEMBER(d, KTTableView, _isColumnSelectionEnabled);
}

KTTableView::KTTableView()
{
    // Read once at construction, so a later setDefaultRowHeight leaves the tables that already
    // exist as they are.
    _rowHeight = getDefaultRowHeight();
    getDefaultValue();
    // This is program-wide state, not the table's own: constructing a table switches it off, and
    // initObject switches it on again when the current appearance draws the inner shadow.
    gInnerShadowMode = false;
    gInnerShadowWidth = 0;
}

void KTTableView::initObject()
{
    KTView::initObject();
    _columns = newList();
    _hiddenColumns = newList();
    _selectedColumns = newList();
    _valueCache.clear();
    if (KTAppearance* appearance = KTAppearance::getCurrentAppearance(); appearance && appearance->drawsClipViewInnerShadow()) {
        gInnerShadowMode = true;
        gInnerShadowWidth = appearance->getClipViewInnerShadowWidth();
    }
}

void KTTableView::releaseObjects()
{
    clearValueCache();
    KTReleaseAndClear(_selectedColumns);
    // A column that someone else still holds outlives the table, so its back pointer is cleared
    // while the lists can still reach it.
    for (KTList* list : {_columns, _hiddenColumns}) {
        for (int i = 0; list && i < list->getCount(); ++i)
            static_cast<KTTableColumn*>(list->getObjectAtIndex(i))->setTableView(nullptr);
    }
    KTReleaseAndClear(_columns);
    KTReleaseAndClear(_hiddenColumns);
    KTReleaseAndClear(_dataProviderContext);
    KTReleaseAndClear(_selectedRows);
    KTReleaseAndClear(_actionName);
    KTReleaseAndClear(_responder);
    KTReleaseAndClear(_doubleClickResponder);
    KTReleaseAndClear(_doubleClickActionName);
    KTReleaseAndClear(_trackingPrototype);
    KTReleaseAndClear(_cellEditor);
    // The timer calls this table until it is invalidated.
    stopAutoscroll();
    // The table holds no reference to this column, so the pointer is cleared without a release.
    _lastClickedColumn = nullptr;
    KTView::releaseObjects();
}

void KTTableView::awakeAfterUsingCoder(KTCoder* coder)
{
    KTView::awakeAfterUsingCoder(coder);
    // A definition may leave a list out; the table relies on all three.
    if (!_columns)
        _columns = newList();
    if (!_hiddenColumns)
        _hiddenColumns = newList();
    if (!_selectedColumns)
        _selectedColumns = newList();
    // Decoded columns get their pointer back to this table here. The checked cast passes over list
    // entries of another class, and hidden columns are included so that they are ready when shown.
    for (KTList* list : {_columns, _hiddenColumns}) {
        for (int i = 0; i < list->getCount(); ++i) {
            if (KTTableColumn* column = KTCast<KTTableColumn>(list->getObjectAtIndex(i)))
                column->setTableView(this);
        }
    }
    createOrDropSelectedRowStore();
    // Runs after the column list is in place, since the cache gets one inner vector for each shown
    // column.
    rebuildValueCache();
}

// Lets go of the responders before the table itself is released. The table retains them, so a
// responder that in turn holds the table would otherwise keep both alive. The data source and the
// delegate are not retained and are just set to null.
void KTTableView::responderHierarchyWillBeReleased()
{
    for (KTList* list : {_columns, _hiddenColumns}) {
        for (int i = 0; list && i < list->getCount(); ++i)
            static_cast<KTTableColumn*>(list->getObjectAtIndex(i))->responderHierarchyWillBeReleased();
    }
    KTReleaseAndClear(_responder);
    KTReleaseAndClear(_doubleClickResponder);
    _dataSource = nullptr;
    _delegate = nullptr;
    KTView::responderHierarchyWillBeReleased();
}

void KTTableView::localizeWithLocal(KTLocale* locale, KTString* hint)
{
    KTAssert(_columns);
    for (int i = 0; i < _columns->getCount(); ++i)
        static_cast<KTTableColumn*>(_columns->getObjectAtIndex(i))->localizeWithLocal(locale, hint);
}

//==============================================================================
// By name

void KTTableView::_editColumnResizingAllowed(bool flag)
{
    // The announcement carries the new value and comes before the assignment, so code it reaches
    // can still read the old value from the field. The other _edit methods here keep the same
    // order.
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("columnResizingAllowed"));
    _columnResizingAllowed = flag;
}

void KTTableView::_editColumnReorderingAllowed(bool flag)
{
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("columnReorderingAllowed"));
    _columnReorderingAllowed = flag;
}

void KTTableView::_editColumnHidingAllowed(bool flag)
{
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("columnHidingAllowed"));
    _columnHidingAllowed = flag;
}

void KTTableView::_editAssciiExportEnabled(bool flag)
{
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("assciiExportEnabled"));
    _assciiExportEnabled = flag;
}

void KTTableView::_editDropFeedback(int feedback)
{
    willSetValueForKey(KTNumber::createWithIntValue(feedback), KTSTR("dropFeedback"));
    _dropFeedback = feedback;
}

void KTTableView::_editRowReorderingAllowed(bool flag)
{
    willSetValueForKey(KTNumber::createWithBoolValue(flag), KTSTR("rowReorderingAllowed"));
    _rowReorderingAllowed = flag;
}

// Finds a method by its exact, case-sensitive name. Setters take their value from argument 1 and
// return 0, getters pass their result through KTSetTypedResult, and a name not handled here goes
// on to KTView.
intptr_t KTTableView::invokeMethodWithArguments(const char* selector, KTStorage* arguments)
{
    KTAssert(selector);
    KTAssert(arguments);
    struct BoolEdit {
        const char* name;
        void (KTTableView::*edit)(bool);
    };
    // An entry needs a method that takes one bool and returns nothing; setters with another
    // argument type are handled one by one below.
    static const BoolEdit boolEdits[] = {
        {"_editColumnResizingAllowed", &KTTableView::_editColumnResizingAllowed},
        {"_editColumnReorderingAllowed", &KTTableView::_editColumnReorderingAllowed},
        {"_editColumnHidingAllowed", &KTTableView::_editColumnHidingAllowed},
        {"_editAssciiExportEnabled", &KTTableView::_editAssciiExportEnabled},
        {"_editRowReorderingAllowed", &KTTableView::_editRowReorderingAllowed},
        {"setMultipleSelectionAllowed", &KTTableView::setMultipleSelectionAllowed},
    };
    for (const BoolEdit& entry : boolEdits) {
        if (std::strcmp(selector, entry.name) == 0) {
            (this->*entry.edit)(KTGetTypedArgument<bool>("bool", 1, arguments));
            return 0;
        }
    }
    if (std::strcmp(selector, "_editDropFeedback") == 0) {
        _editDropFeedback(KTGetTypedArgument<int>("int", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "getNumberOfColumns") == 0)
        return KTSetTypedResult<int>("int", arguments, getNumberOfColumns());
    if (std::strcmp(selector, "showsHeaderView") == 0)
        return KTSetTypedResult<bool>("bool", arguments, showsHeaderView());
    if (std::strcmp(selector, "_editShowsHeaderView") == 0) {
        _editShowsHeaderView(KTGetTypedArgument<bool>("bool", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "_editNumberOfColumns") == 0) {
        _editNumberOfColumns(KTGetTypedArgument<int>("int", 1, arguments));
        return 0;
    }
    if (std::strcmp(selector, "isMultipleSelectionAllowed") == 0)
        return KTSetTypedResult<bool>("bool", arguments, _multipleSelectionAllowed);
    return KTView::invokeMethodWithArguments(selector, arguments);
}

//==============================================================================
// Data source, delegate and provider

void KTTableView::setTableViewDataSource(KTObject* dataSource)
{
    // The data source is not retained and nothing is reloaded: values cached from the previous one
    // stay until reload, and the owner must keep the object alive while it is set here.
    _dataSource = dataSource;
}

void KTTableView::setTableViewDelegate(KTObject* delegate)
{
    _delegate = delegate;
}

// Yields null when no data source is set and also when the object does not implement the
// interface. In both cases getValueAtRowAndColumn turns to the provider function.
KTTableViewDataSource* KTTableView::dataSourceInterface() const { return dynamic_cast<KTTableViewDataSource*>(_dataSource); }

KTTableViewDelegate* KTTableView::delegateInterface() const { return dynamic_cast<KTTableViewDelegate*>(_delegate); }

// The context is held by the table and handed back on each call of the function. Cached values
// stay, so a table that already shows data needs a reload to display what the new function
// delivers.
void KTTableView::setDataProvider(KTTableViewDataProvider function, KTObject* context)
{
    _dataProvider = function;
    KTAssign(_dataProviderContext, context);
}

// Makes one string on first use and keeps it. Other methods recognise it by address to tell "no
// value" from a real one, so it must stay a single object.
KTString* KTTableView::getDefaultValue()
{
    if (!gDefaultValue)
        gDefaultValue = KTNewObject<KTString>();
    return gDefaultValue;
}

//==============================================================================
// The value cache

void KTTableView::clearValueCache()
{
    for (std::vector<KTObject*>& column : _valueCache) {
        for (KTObject*& value : column) {
            if (value) {
                // The slot is emptied before the release, so code that runs while the object goes
                // away does not find a dead pointer in it.
                KTObject* old = value;
                value = nullptr;
                old->release();
            }
        }
    }
    _valueCache.clear();
}

// Lays the cache out as [column][row] with empty slots: 3 shown columns and 100 rows give 3
// vectors of 100 null pointers. It reads _numberOfRows and _columns, so both have to be up to date
// first.
void KTTableView::rebuildValueCache()
{
    clearValueCache();
    const int columns = _columns ? _columns->getCount() : 0;
    _valueCache.assign(size_t(columns), std::vector<KTObject*>(size_t(std::max(_numberOfRows, 0)), nullptr));
}

bool KTTableView::isValidCell(int row, int column) const
{
    return row >= 0 && row < _numberOfRows && column >= 0 && _columns && column < _columns->getCount();
}

// Looks in the cache first, then asks the data source, or the provider function if there is no
// data source. The caller gets a pointer without a reference of its own and must retain it to keep
// it beyond the next reload. A cell outside the table gives the default value.
KTObject* KTTableView::getValueAtRowAndColumn(int row, int column)
{
    KTString* none = getDefaultValue();
    if (!isValidCell(row, column))
        return none;
    const bool cached = size_t(column) < _valueCache.size() && size_t(row) < _valueCache[size_t(column)].size();
    if (cached) {
        if (KTObject* value = _valueCache[size_t(column)][size_t(row)])
            return value;
    }
    KTObject* value = nullptr;
    // A data source that returns null does not fall back to the provider; the cell then shows the
    // default value.
    if (KTTableViewDataSource* source = dataSourceInterface())
        value = source->getValueForTableViewRow(this, row, getTableColumnAtIndex(column));
    else if (_dataProvider)
        value = _dataProvider(this, row, column, _dataProviderContext);
    // The default value is not cached, so an empty cell is asked for again at each read and picks
    // up a value as soon as one exists.
    if (!value || value == none)
        return none;
    if (cached) {
        // The cache holds its own reference, which is given up when the slot is emptied or
        // replaced.
        value->retain();
        _valueCache[size_t(column)][size_t(row)] = value;
    }
    return value;
}

// Hands an edited value to the data source and then empties the cached slot, so the next read
// fetches what the source really stored, which may differ from what was passed. Without a data
// source the value is dropped, even if a provider function is set.
void KTTableView::takeValueAtRowAndColumn(KTObject* value, int row, int column)
{
    KTTableViewDataSource* source = dataSourceInterface();
    if (!source || !isValidCell(row, column))
        return;
    source->setValueForTableViewRow(this, value, row, getTableColumnAtIndex(column));
    // The data source may have reloaded meanwhile.
    if (size_t(column) < _valueCache.size() && size_t(row) < _valueCache[size_t(column)].size()) {
        KTObject*& entry = _valueCache[size_t(column)][size_t(row)];
        if (KTObject* old = entry) {
            entry = nullptr;
            old->release();
        }
    }
}

// Writes to the cache only; the data source is not told, and the next reload discards the value.
// takeValueAtRowAndColumn is the way to change the model.
void KTTableView::setValueAtRowAndColumn(KTObject* value, int row, int column)
{
    if (!isValidCell(row, column) || size_t(column) >= _valueCache.size() || size_t(row) >= _valueCache[size_t(column)].size())
        return;
    KTObject*& entry = _valueCache[size_t(column)][size_t(row)];
    // The default value is stored as an empty slot, so the next read asks the source or the
    // provider again.
    KTAssign(entry, value == getDefaultValue() ? nullptr : value);
    setNeedsDisplayRect(getRectForRow(row));
}

//==============================================================================
// Rows

void KTTableView::setNumberOfRows(int count)
{
    // A negative count is taken as 0.
    count = std::max(count, 0);
    if (count != _numberOfRows && _superview && getEffectiveWindow()) {
        if (KTRootView* root = getRootView())
            root->setNeedsDisplay();
    }
    _numberOfRows = count;
    // Has to follow the assignment above, because the new cache is sized from _numberOfRows.
    rebuildValueCache();
    setFrameSize(KTMakeSize(getColumnWidth(), float(count) * pitch()));
    // The last selected row is judged against the new count before the selection is trimmed. Going
    // from 10 rows to 5 with rows 2 and 7 selected and 7 as the last, row 7 is removed, the field
    // becomes -1 and then 2, the element left in the store.
    const bool lastDropped = _lastSelectedRow >= count;
    if (lastDropped)
        _lastSelectedRow = -1;
    if (_selectedRows) {
        disableChangedSelectionNotifications();
        // Runs from the end so that removing an element does not shift those still to be checked.
        for (int i = _selectedRows->getCount() - 1; i >= 0; --i) {
            if (*static_cast<int32_t*>(_selectedRows->getElementAtIndex(i)) >= count) {
                _selectedRows->removeElementAtIndex(i);
                notifyChangedSelection();
            }
        }
        // The rows that stay selected keep one of them as the last selected.
        if (lastDropped && _selectedRows->getCount() > 0)
            _lastSelectedRow = *static_cast<int32_t*>(_selectedRows->getLastElement());
        reenableChangedSelectionNotifications();
    }
    setNeedsDisplay();
}

void KTTableView::reload()
{
    if (KTTableViewDataSource* source = dataSourceInterface())
        setNumberOfRows(source->getTableViewRowCount(this));
    // Runs with or without a data source, so a table fed by a provider function also drops its
    // cached values.
    setNumberOfRows(_numberOfRows);
    // Posted after the row count and the cache are renewed, so an observer called now sees the new
    // state.
    KTNotificationCenter::getDefaultCenter()->postNotification(
        KTSTR("KTTableViewNeedsLoadingNotification"), this, nullptr, KTPostNow);
    setNeedsDisplay();
}

void KTTableView::setNeedsReload()
{
    // The reload happens at once, not at the next drawing, so the data source is called before
    // this returns.
    reload();
    setNeedsDisplay();
}

void KTTableView::setRowHeight(float height)
{
    if (height == _rowHeight)
        return;
    _rowHeight = height;
    setFrameSize(KTMakeSize(getColumnWidth(), float(_numberOfRows) * pitch()));
    setNeedsDisplay();
}

// Takes the largest minimum height among the data prototypes of the shown columns. Columns without
// a prototype do not count, nor do hidden ones.
void KTTableView::sizeRowsToFit()
{
    float height = 0;
    for (int i = 0; i < getNumberOfColumns(); ++i) {
        if (KTControl* prototype = getTableColumnAtIndex(i)->getDataPrototype())
            height = std::max(height, prototype->getMinFrameSize().height);
    }
    setRowHeight(height);
}

float KTTableView::getDefaultRowHeight()
{
    if (gDefaultRowHeight == 0)
        gDefaultRowHeight = kFallbackRowHeight;
    return gDefaultRowHeight;
}

// Setting 0 brings the fallback of 18 back at the next read.
void KTTableView::setDefaultRowHeight(float height) { gDefaultRowHeight = height; }

void KTTableView::setIntercellSpacing(_KTSize size)
{
    _intercellSpacing = size;
    setNeedsDisplay();
}

void KTTableView::setDrawsHorizontalGrid(bool flag)
{
    _drawsHorizontalGrid = flag;
    setNeedsDisplay();
}

void KTTableView::setDrawsVerticalGrid(bool flag)
{
    _drawsVerticalGrid = flag;
    setNeedsDisplay();
}

bool KTTableView::drawsInnerShadow() { return gInnerShadowMode; }

//==============================================================================
// Geometry

_KTRect KTTableView::getRectForRow(int row)
{
    const _KTRect bounds = getBounds();
    // Row tops are one pitch apart while the rectangle is only the row height tall, so any gap
    // between rows stays outside it. The row is not checked against the row count.
    return KTMakeRect(bounds.x, float(row) * pitch(), bounds.width, _rowHeight);
}

// A negative column gives the whole row, and one past the end gives the zero rectangle. With
// widths 50 and 80, a spacing of 2 and a pitch of 20, row 3 of column 1 starts at x = 52 and y =
// 60 and is 80 wide.
_KTRect KTTableView::getRectForRowAndColumn(int row, int column)
{
    if (column < 0) {
        const _KTRect bounds = getBounds();
        return KTMakeRect(bounds.x, float(row) * pitch(), bounds.width, _rowHeight);
    }
    if (column >= getNumberOfColumns())
        return KTZeroRect;
    float x = 0;
    for (int i = 0; i < column; ++i)
        x += getTableColumnAtIndex(i)->getWidth() + _intercellSpacing.width;
    return KTMakeRect(x, float(row) * pitch(), getTableColumnAtIndex(column)->getWidth(), _rowHeight);
}

_KTRect KTTableView::getTextRectForRowAndColumn(int row, int column) { return getRectForRowAndColumn(row, column); }

int KTTableView::getRowForPoint(_KTPoint point)
{
    const float p = pitch();
    if (p <= 0)
        return -1;
    const float r = point.y / p;
    // The sign is tested before the conversion to int, which cuts toward zero: -0.5 would
    // otherwise become row 0. With a pitch of 20, y = 45 gives 2.25 and so row 2.
    if (r < 0 || r >= float(_numberOfRows))
        return -1;
    return int(r);
}

int KTTableView::getTableColumnIndexForPoint(_KTPoint point)
{
    if (point.x < 0)
        return -1;
    float right = 0;
    for (int i = 0; i < getNumberOfColumns(); ++i) {
        right += getTableColumnAtIndex(i)->getWidth() + _intercellSpacing.width;
        // The spacing after a column counts as part of it. Widths 50 and 80 with a spacing of 2
        // put x from 0 to below 52 in column 0 and from 52 to below 134 in column 1.
        if (right > point.x)
            return i;
    }
    return -1;
}

KTTableColumn* KTTableView::getTableColumnForPoint(_KTPoint point)
{
    const int index = getTableColumnIndexForPoint(point);
    return index < 0 ? nullptr : getTableColumnAtIndex(index);
}

float KTTableView::getColumnWidth()
{
    const int count = getNumberOfColumns();
    float total = 0;
    for (int i = 0; i < count; ++i)
        total += getTableColumnAtIndex(i)->getWidth() + _intercellSpacing.width;
    // The spacing lies between columns only, so the one added after the last column is taken off:
    // 50 + 2 + 80 + 2 - 2 = 132.
    return count > 0 ? total - _intercellSpacing.width : 0;
}

float KTTableView::getMinColumnWidth()
{
    float total = 0;
    for (int i = 0; i < getNumberOfColumns(); ++i)
        total += getMinWidthOfColumnAtIndex(i);
    return total;
}

float KTTableView::getMaxColumnWidth()
{
    float total = 0;
    for (int i = 0; i < getNumberOfColumns(); ++i)
        total += getMaxWidthOfColumnAtIndex(i);
    return total;
}

float KTTableView::getMinWidthOfColumnAtIndex(int index)
{
    KTTableColumn* column = getTableColumnAtIndex(index);
    return column ? column->getMinWidth() : 0;
}

float KTTableView::getMaxWidthOfColumnAtIndex(int index)
{
    KTTableColumn* column = getTableColumnAtIndex(index);
    return column ? column->getMaxWidth() : 0;
}

float KTTableView::getLineScrollAmount() { return _rowHeight; }

// With the inner shadow on, the table is made at least as large as the clip view's visible area. A
// size of 132 × 90 in a clip view of 400 × 300 becomes 400 × 300, while a larger table keeps its
// size.
void KTTableView::setFrameSize(_KTSize size)
{
    if (gInnerShadowMode) {
        if (KTView* clipView = getEnclosingClipView()) {
            const _KTRect visible = clipView->getBounds();
            size.width = std::max(size.width, visible.width);
            size.height = std::max(size.height, visible.height);
        }
    }
    KTView::setFrameSize(size);
}

void KTTableView::superviewDidChangeSize()
{
    if (_autoresizesAllColumnsToFit)
        sizeColumnsToFit();
    // Passing the present size again lets setFrameSize enlarge the table to a clip view that has
    // grown; this call does not make it smaller.
    if (gInnerShadowMode)
        setFrameSize(KTMakeSize(_frame.width, _frame.height));
}

// The shadow belongs to the edges of the visible area, not to the content, so scrolling would
// carry its old pixels along. Each edge strip is marked twice, where it is and moved by the scroll
// distance. With a visible area from y = 0 to 300, a width of 5 and dy = 40, the strips start at 0
// and 295, then at 40 and 335.
void KTTableView::willScroll(_KTPoint from, _KTPoint to)
{
    if (gInnerShadowMode) {
        const _KTRect v = getVisibleRect();
        const float w = gInnerShadowWidth;
        const float dx = to.x - from.x;
        const float dy = to.y - from.y;
        if (dy != 0) {
            for (_KTRect strip : {KTMakeRect(v.x, v.y, v.width, w), KTMakeRect(v.x, v.y + v.height - w, v.width, w)}) {
                setNeedsDisplayRect(strip);
                setNeedsDisplayRect(KTMakeRect(strip.x, strip.y + dy, strip.width, strip.height));
            }
        }
        if (dx != 0) {
            for (_KTRect strip : {KTMakeRect(v.x, v.y, w, v.height), KTMakeRect(v.x + v.width - w, v.y, w, v.height)}) {
                setNeedsDisplayRect(strip);
                setNeedsDisplayRect(KTMakeRect(strip.x + dx, strip.y, strip.width, strip.height));
            }
        }
    }
    KTView::willScroll(from, to);
}

//==============================================================================
// Columns

int KTTableView::getNumberOfColumns() { return _columns ? _columns->getCount() : 0; }

KTTableColumn* KTTableView::getTableColumnAtIndex(int index)
{
    if (!_columns || index < 0 || index >= _columns->getCount())
        return nullptr;
    return static_cast<KTTableColumn*>(_columns->getObjectAtIndex(index));
}

// Builds a new autoreleased list with the shown columns first and the hidden ones after them.
// Changing that list does not alter the table, and positions past the shown columns are not valid
// column indices.
KTList* KTTableView::getAllTableColumns()
{
    KTList* all = newList();
    all->autorelease();
    all->addObjectsFromList(_columns);
    all->addObjectsFromList(_hiddenColumns);
    return all;
}

// Compares with isEqualTo and searches the shown columns only, so a hidden column gives -1, as
// does null.
int KTTableView::getIndexOfTableColumn(KTTableColumn* column)
{
    for (int i = 0; column && i < getNumberOfColumns(); ++i) {
        if (getTableColumnAtIndex(i)->isEqualTo(column))
            return i;
    }
    return -1;
}

KTTableColumn* KTTableView::getTableColumnWithIdentifer(KTObject* identifier)
{
    for (int i = 0; identifier && i < getNumberOfColumns(); ++i) {
        KTTableColumn* column = getTableColumnAtIndex(i);
        if (identifier->isEqualTo(column->getIdentifier()))
            return column;
    }
    return nullptr;
}

// Null and a column that is already shown are ignored. The column gets its table pointer before
// the reload, so a data source called from there can go from the column to its table.
void KTTableView::addTableColumn(KTTableColumn* column)
{
    if (!column || _columns->containsObjectIdenticalTo(column))
        return;
    _columns->addObject(column);
    column->setTableView(this);
    reload();
    setNeedsDisplay();
}

KTTableColumn* KTTableView::addTableColumnWithTitle(KTString* title, float width)
{
    KTRef<KTTableColumn> column = KTRef<KTTableColumn>::adopt(KTNewObject<KTTableColumn>());
    column->setTitle(title);
    column->setWidth(width);
    addTableColumn(column.get());
    // The local reference ends here and the column lives on through _columns. The returned pointer
    // is borrowed, so a caller that keeps it past the column's removal must retain it.
    return column.get();
}

void KTTableView::removeTableColumn(KTTableColumn* column)
{
    if (!column || !_columns->containsObjectIdenticalTo(column))
        return;
    // The lists may hold the last references, and the column is still used after it leaves
    // _columns, so it is kept alive to the end of this method.
    KTRef<KTTableColumn> keep = KTRef<KTTableColumn>::retain(column);
    column->setTableView(nullptr);
    takeOutOfShownColumns(column);
    reload();
    setNeedsDisplay();
}

void KTTableView::takeOutOfShownColumns(KTTableColumn* column)
{
    _columns->removeObjectIdenticalTo(column);
    if (_selectedColumns->containsObjectIdenticalTo(column))
        _selectedColumns->removeObjectIdenticalTo(column);
    // This pointer holds no reference and would dangle once the column is gone.
    if (_lastClickedColumn == column)
        _lastClickedColumn = nullptr;
}

// Each pass removes the first shown column and reloads, so the data source is asked for its row
// count once per column. Hidden columns stay.
void KTTableView::removeAllTableColumns()
{
    while (getNumberOfColumns() > 0)
        removeTableColumn(getTableColumnAtIndex(0));
}

// Climbs from the table to its superview and on to the scroll view, and checks the class at both
// casts. The result is null when the table is not inside a scroll view or the horizontal ruler is
// of another kind.
KTTableHeaderView* KTTableView::getTableHeaderView()
{
    KTView* scrollView = _superview ? _superview->getSuperview() : nullptr;
    if (!scrollView || !scrollView->isKindOfClassWithName(KTSTR("KTScrollView")))
        return nullptr;
    KTRulerView* ruler = static_cast<KTScrollView*>(scrollView)->getHorizontalRulerView();
    return ruler && ruler->isKindOfClassWithName(KTSTR("KTTableHeaderView")) ? static_cast<KTTableHeaderView*>(ruler) : nullptr;
}

// The data source learns only that this table wants sorting, not which column asked; it has to
// find that out from the table's columns.
void KTTableView::columnRequestsSorting(KTTableColumn*)
{
    if (KTTableViewDataSource* source = dataSourceInterface())
        source->tableViewRequestsSorting(this);
}

// First forces the widths into their limits, then spreads the difference to the clip view's width
// one pixel at a time over the columns in turn. Widths of 90 and 100 without spacing in a clip
// view of 200, with maxima of 150, become 95 and 105. Does nothing without columns or a clip view.
void KTTableView::sizeColumnsToFit()
{
    const int count = getNumberOfColumns();
    KTView* clipView = getEnclosingClipView();
    if (count == 0 || !clipView)
        return;
    setFrameSize(KTMakeSize(clipView->getBounds().width, getBounds().height));
    const float target = getBounds().width;
    float sumOfMaxima = 0;
    for (int i = 0; i < count; ++i) {
        KTTableColumn* column = getTableColumnAtIndex(i);
        if (getMinWidthOfColumnAtIndex(i) > column->getWidth())
            column->setWidth(getMinWidthOfColumnAtIndex(i));
        // The maximum is applied after the minimum, so it wins if the two limits contradict each
        // other.
        if (column->getWidth() > getMaxWidthOfColumnAtIndex(i))
            column->setWidth(getMaxWidthOfColumnAtIndex(i));
        sumOfMaxima += getMaxWidthOfColumnAtIndex(i);
    }
    int j = 0;
    // A full round that changes no column ends either loop, whatever the limits.
    int unchangedInARow = 0;
    while (getColumnWidth() < target && getColumnWidth() < sumOfMaxima && unchangedInARow < count) {
        KTTableColumn* column = getTableColumnAtIndex(j);
        if (getMaxWidthOfColumnAtIndex(j) > column->getWidth()) {
            column->setWidth(column->getWidth() + 1);
            // Counts only columns in a row that could not change; one that still moves starts the
            // count again, so the loop goes on while any column has room.
            unchangedInARow = 0;
        } else {
            ++unchangedInARow;
        }
        j = (j + 1) % count;
    }
    // The first loop may have ended with the count full, which would stop this one before its
    // first step. The index j is kept, so the turn goes on where it stopped.
    unchangedInARow = 0;
    while (getColumnWidth() > target && unchangedInARow < count) {
        KTTableColumn* column = getTableColumnAtIndex(j);
        if (column->getWidth() > getMinWidthOfColumnAtIndex(j)) {
            column->setWidth(column->getWidth() - 1);
            unchangedInARow = 0;
        } else {
            ++unchangedInARow;
        }
        j = (j + 1) % count;
    }
}
