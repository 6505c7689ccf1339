// The table view: in-place editing of a cell with a text field over it, and
// tracking of a cell by a working copy of its column's prototype.
#include "KTUserInterface/Tables/KTTableView.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Formatters/KTFormatter.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Text/KTTextField.h"

namespace {

// One finishing at a time: ending the editor's editing sends its action,
// which would finish again.
bool gFinishingEditing = false;

// The editor sits inside the cell, off its border.
constexpr float kEditorInset = 2;
// Added to the origin only, so it moves the editor without making it smaller.
constexpr float kEditorShift = 1;
// Prototypes other than the plain data field draw their text further right.
constexpr float kOtherPrototypeShift = 2;

// A new control with every setting of the prototype, sharing nothing with it;
// nil when the prototype cannot be archived and read back.
KTControl* newCopyOfPrototype(KTControl* prototype)
{
    if (!prototype)
        return nullptr;
    KTObject* copy = nullptr;
    // A control with direct coding goes through the key-value archiver, any other through the
    // plain one. Either way the prototype is written to data and a new object is read back from
    // it.
    if (prototype->_isDirectCodingEnabled()) {
        KTRef<KTKeyValueArchiver> archiver = KTRef<KTKeyValueArchiver>::adopt(KTNewObject<KTKeyValueArchiver>());
        archiver->setDataFormat(KTKeyValueArchiveDataFormatBinary);
        KTData* data = archiver->getDataForRootObject(prototype);
        KTRef<KTKeyValueUnarchiver> unarchiver = KTRef<KTKeyValueUnarchiver>::adopt(KTNewObject<KTKeyValueUnarchiver>());
        copy = data ? unarchiver->getRootObjectForData(data) : nullptr;
    } else {
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        KTData* data = archiver->getDataForRootObject(prototype);
        KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
        copy = data ? unarchiver->getRootObjectForData(data) : nullptr;
    }
    KTControl* control = KTCast<KTControl>(copy);
    // The caller gets a reference of its own. startTrackingPrototypeWithEvent() keeps it in
    // _trackingPrototype and gives it up through KTReleaseAndClear().
    if (control)
        control->retain();
    return control;
}

} // namespace

//==============================================================================
// In-place editing

void KTTableView::startEditingWithEvent(KTEvent* event)
{
    // The former focus and editing must end before the cell is chosen below, because
    // finishEditing() still stores its value under the old _editingRow and _editingColumn.
    if (hasFocusedCell())
        removeFocus();
    if (isEditingCell())
        finishEditing();
    // Without an event the caller has already put the cell into _editingRow and _editingColumn, as
    // startEditingAtRowAndColumn() does.
    if (event) {
        const _KTPoint point = transformPointFromScreen(event->getMouseLocation());
        _editingRow = getRowForPoint(point);
        _editingColumn = getTableColumnIndexForPoint(point);
    }
    if (_editingRow == -1 || _editingColumn == -1 || !isValidCell(_editingRow, _editingColumn))
        return;
    KTTableColumn* column = getTableColumnAtIndex(_editingColumn);
    // The delegate may refuse the cell; both indexes then go back to -1, so no cell is left marked
    // as the one to edit.
    if (KTTableViewDelegate* delegate = delegateInterface(); delegate && !delegate->tableViewWillEditCell(this, _editingRow, column)) {
        _editingRow = -1;
        _editingColumn = -1;
        return;
    }
    KTControl* prototype = column->getDataPrototype();
    _KTRect frame = getTextRectForRowAndColumn(_editingRow, _editingColumn);
    // A text rect at 100, 40 of size 80 by 20 gives an editor at 103, 43 of size 76 by 16.
    frame = KTMakeRect(frame.x + kEditorInset + kEditorShift, frame.y + kEditorInset + kEditorShift, frame.width - 2 * kEditorInset,
        frame.height - 2 * kEditorInset);
    // A missing prototype counts as one of the other kinds. The editor from the example above then
    // starts at x 105 and is 72 wide.
    if (!prototype || !prototype->isKindOfClassWithName(KTSTR("KTTableDataField"))) {
        frame.x += kOtherPrototypeShift;
        frame.width -= 2 * kOtherPrototypeShift;
    }
    KTRef<KTTextField> editor = KTRef<KTTextField>::adopt(KTNewObject<KTTextField>());
    // The formatter goes in before the value, so the editor already has it when the value arrives.
    if (KTFormatter* formatter = column->getDataFormatter())
        editor->setFormatter(formatter);
    editor->setObjectValue(getValueAtRowAndColumn(_editingRow, _editingColumn));
    editor->setFrame(frame);
    editor->setActionName(KTSTR("KTTableViewEditingFinishedAction"));
    // The end of editing is reported to this table, which is the editor's responder.
    editor->setResponder(this);
    editor->setBordered(false);
    if (prototype)
        editor->setFont(prototype->getUsedFont());
    editor->setResignsFirstResponderASAP(true);
    if (KTAppearance* appearance = KTAppearance::getCurrentAppearance())
        editor->setForegroundColor(appearance->getControlTextColor(KTControlTypeDataField, true, false));
    // The local reference passes to _cellEditor, and finishEditing() releases it.
    _cellEditor = editor.detach();
    addSubview(_cellEditor);
    setNeedsDisplayRect(getRectForRow(_editingRow));
    // The press that chose the cell is not handed on; the editor just begins editing.
    _cellEditor->startEditingWithEvent(nullptr);
}

// Opens the editor in the given column, or for a null column in the first editable one. Nothing
// happens if no such column is found.
void KTTableView::startEditingAtRowAndColumn(int row, KTTableColumn* column)
{
    // Has to come before the two fields are overwritten, or the old editor's value would be stored
    // in the new cell.
    if (isEditingCell())
        finishEditing();
    int index = -1;
    if (column) {
        index = getIndexOfTableColumn(column);
    } else {
        for (int i = 0; i < getNumberOfColumns() && index == -1; ++i) {
            if (getTableColumnAtIndex(i)->isEditable())
                index = i;
        }
    }
    if (index == -1)
        return;
    _editingColumn = index;
    _editingRow = row;
    startEditingWithEvent(nullptr);
}

void KTTableView::startEditingSelectedRow()
{
    // A running editor is left alone, and of several selected rows the last selected one is
    // edited.
    if (hasSelectedRows() && !isEditingCell())
        startEditingAtRowAndColumn(_lastSelectedRow, nullptr);
}

void KTTableView::finishEditing()
{
    // The flag is one for all tables, so while one table finishes, a call on any other returns
    // here as well.
    if (!_cellEditor || gFinishingEditing)
        return;
    // The destructor clears the flag on every way out, an exception included; left set, it would
    // block all later finishing.
    struct Finishing {
        Finishing() { gFinishingEditing = true; }
        ~Finishing() { gFinishingEditing = false; }
    } finishing;
    // Storing the value and ending the editor run code outside this method that may drop the last
    // reference to the table.
    KTRef<KTTableView> keep = KTRef<KTTableView>::retain(this);
    KTRef<KTObject> value = KTRef<KTObject>::retain(_cellEditor->getObjectValue());
    KTTableColumn* column = getTableColumnAtIndex(_editingColumn);
    KTFormatter* formatter = column ? column->getDataFormatter() : nullptr;
    // Only a string is parsed by the formatter; other values are stored as they are. If the
    // formatter returns null for the text, null is what gets stored.
    if (value && value->isKindOfClassWithName(KTSTR("KTString")) && formatter)
        value = KTRef<KTObject>::retain(formatter->getObjectValueForStringValue(static_cast<KTString*>(value.get())));
    takeValueAtRowAndColumn(value.get(), _editingRow, _editingColumn);
    // The field is read again after the value has been stored, in case that call has already done
    // away with the editor.
    if (KTTextField* editor = _cellEditor) {
        editor->stopEditing();
        if (editor->getSuperview())
            editor->removeFromSuperview();
        KTReleaseAndClear(_cellEditor);
    }
    // _editingRow still holds the edited row here and is needed for the redraw.
    setNeedsDisplayRect(getRectForRow(_editingRow));
    makeFirstResponder();
}

//==============================================================================
// Cell tracking

bool KTTableView::startTrackingPrototypeWithEvent(KTEvent* event, int row, int column)
{
    // A call made while tracking is under way starts nothing: it ends the running tracking by
    // dropping the copy and returns false. The outer call then finds _trackingPrototype null and
    // skips its own cleanup.
    if (_trackingInProgress) {
        if (KTControl* copy = _trackingPrototype) {
            if (copy->getSuperview())
                copy->removeFromSuperview();
            KTReleaseAndClear(_trackingPrototype);
        }
        return false;
    }
    KTRef<KTTableView> keep = KTRef<KTTableView>::retain(this);
    KTTableColumn* tableColumn = getTableColumnAtIndex(column);
    int clickCount = 0;
    // Only a mouse press changes the selection and carries a click count. A key sent to a focused
    // cell leaves the selection alone and reports 0 clicks.
    if (event && event->getEventType() == KTMouseDownEvent) {
        const int pressed = getRowForPoint(transformPointFromScreen(event->getMouseLocation()));
        if (pressed != _lastSelectedRow)
            selectRow(pressed);
        clickCount = event->getClickCount();
    }
    KTControl* prototype = tableColumn ? tableColumn->getDataPrototype() : nullptr;
    KTControl* copy = newCopyOfPrototype(prototype);
    // A null copy stands for a missing column, a missing prototype or one that could not be
    // copied. The lines below use both copy and prototype unchecked.
    if (!copy)
        _KTRaiseAssertion(__LINE__, __FILE__, "_mouseTrackingPrototype");
    KTReleaseAndClear(_trackingPrototype);
    _trackingPrototype = copy;
    // The flag is set for the rest of this method and cleared on every way out, so that tracking
    // can start again.
    struct Tracking {
        bool& flag;
        explicit Tracking(bool& f) : flag(f) { flag = true; }
        ~Tracking() { flag = false; }
    } tracking(_trackingInProgress);
    // The table's action goes out before the value is fetched for the copy, so data changed by
    // that action already shows in the tracked cell.
    sendActionWithClickCount(clickCount);
    // A prototype with an action of its own keeps its action and receiver in the copy; otherwise
    // the end of the tracking is reported to this table.
    if (KTString* ownAction = prototype->getActionName()) {
        copy->setActionName(ownAction);
        copy->setResponder(prototype->getResponder());
    } else {
        copy->setActionName(KTSTR("KTTableViewTrackingFinishedAction"));
        copy->setResponder(this);
    }
    copy->setFont(prototype->getFont());
    // From here on drawRect() leaves this cell to the copy.
    _trackedRow = row;
    _trackedColumn = column;
    copy->setObjectValue(getValueAtRowAndColumn(row, column));
    copy->setFrame(getRectForRowAndColumn(row, column));
    // The delegate adjusts the copy as it adjusts the prototype in drawCellInRect(), so the cell
    // looks the same while tracked.
    if (KTTableViewDelegate* delegate = delegateInterface())
        delegate->tableViewWillDrawCell(this, row, tableColumn, copy);
    // The copy is held here too: its action may end the tracking.
    KTRef<KTControl> working = KTRef<KTControl>::retain(copy);
    addSubview(copy);
    copy->handleEvent(event);
    // Null if the tracking was ended during the event; otherwise the copy is taken away here and
    // the cell is redrawn from the shared prototype.
    if (_trackingPrototype) {
        if (_trackingPrototype->getSuperview())
            _trackingPrototype->removeFromSuperview();
        KTReleaseAndClear(_trackingPrototype);
        setNeedsDisplayRect(getRectForRowAndColumn(row, column));
    }
    return true;
}
