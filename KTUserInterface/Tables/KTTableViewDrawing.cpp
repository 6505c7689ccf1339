// The table view: drawing of the background, the selection, every visible
// cell through its column's prototype, the grid and the drop line.
#include "KTUserInterface/Tables/KTTableView.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Controls/KTControl.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Graphics/KTGraphicsContext.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Text/KTFont.h"

#include <algorithm>

namespace {

// Paints the table in one pass of drawRect(): the background, then column by column the selection,
// the cells and the grid, and last the focus ring and the drop line. A cell is drawn by its
// column's data prototype, a control shared by all rows of that column, so its value and frame are
// set right before use and afterwards still describe the last cell handled. Colours come from the
// current appearance, or from the delegate for single cells, and a null colour leaves out the fill
// or colour change it was meant for. Tool tips use the same prototypes to measure whether a cell's
// text fits.
KTColor* gridColor()
{
    // The lambda runs on the first call only, and its retain gives the static pointer a reference
    // that is never given up.
    static KTColor* color = [] {
        KTColor* made = KTColor::createWithRGBValues(0.666f, 0.666f, 0.666f);
        made->retain();
        return made;
    }();
    return color;
}

KTColor* innerShadowBackgroundColor()
{
    static KTColor* color = [] {
        KTColor* made = KTColor::createWithRGBValues(0.935f, 0.94f, 0.95f);
        made->retain();
        return made;
    }();
    return color;
}

constexpr float kDropLineWidth = 3;

} // namespace

//==============================================================================
// Colours

KTColor* KTTableView::getBackgroundColor()
{
    // The inner shadow look has a fixed colour of its own and so needs no appearance; without that
    // look, a missing appearance means no background is filled.
    if (drawsInnerShadow())
        return innerShadowBackgroundColor();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return appearance ? appearance->getControlBackgroundColor(KTControlTypeDataField, true, false) : nullptr;
}

KTColor* KTTableView::getTextColor()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return appearance ? appearance->getControlTextColor(KTControlTypeDataField, true, false) : nullptr;
}

KTColor* KTTableView::getSelectionBackgroundColor()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    if (!appearance)
        return nullptr;
    // The fill tells whether the table has the keyboard: selected-text colour while it is first
    // responder, marked-text colour otherwise. getSelectionTextColor() makes no such difference.
    return isFirstResponder() ? appearance->getSelectedTextBackgroundColor(KTControlTypeDataField, true)
                              : appearance->getMarkedTextBackgroundColor(KTControlTypeDataField, true);
}

KTColor* KTTableView::getSelectionTextColor()
{
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    return appearance ? appearance->getSelectedTextColor(KTControlTypeDataField, true) : nullptr;
}

// Null, for want of a delegate, a column or a delegate's choice, tells drawCellInRect() to paint
// no background for this one cell.
KTColor* KTTableView::getBackgroundColorAtRowAndColumn(int row, int column)
{
    KTTableViewDelegate* delegate = delegateInterface();
    KTTableColumn* shown = getTableColumnAtIndex(column);
    return delegate && shown ? delegate->getBackgroundColorForTableViewRow(this, row, shown) : nullptr;
}

KTColor* KTTableView::getTextColorAtRowAndColumn(int row, int column)
{
    KTTableViewDelegate* delegate = delegateInterface();
    KTTableColumn* shown = getTableColumnAtIndex(column);
    return delegate && shown ? delegate->getTextColorForTableViewRow(this, row, shown) : nullptr;
}

// Null for every cell means that no font is imposed: drawRect() then leaves the prototype's font
// alone and getCroppedCellText() measures with the font the field uses.
KTFont* KTTableView::getFontForRowAndColumn(int, int) { return nullptr; }

void KTTableView::setupPrototypeValue(KTControl* prototype, KTObject* value)
{
    if (prototype)
        prototype->setObjectValue(value);
}

// Returns the whole text of a cell only if it is too wide for its column, otherwise null. With a
// column width of 100 and a margin of 4 there is room for 92: a text 92 wide gives null, one 93
// wide is returned.
KTString* KTTableView::getCroppedCellText(int row, int column)
{
    // Points outside the rows arrive here as row -1, so the range is checked before any value is
    // fetched.
    if (row < 0 || row >= _numberOfRows)
        return nullptr;
    KTTableColumn* shown = getTableColumnAtIndex(column);
    // The cast gives null for a missing column and for prototypes of other kinds, which therefore
    // have no cropped text.
    auto* field = KTCast<KTTableDataField>(shown ? shown->getDataPrototype() : nullptr);
    if (!field || field->getTextCropping() == 0)
        return nullptr;
    // This overwrites the value in the shared prototype. drawRect() sets the value again for each
    // cell it draws, so nothing may rely on the prototype keeping it.
    setupPrototypeValue(field, getValueAtRowAndColumn(row, column));
    KTString* text = field->getTitle();
    KTFont* font = getFontForRowAndColumn(row, column);
    if (!font)
        font = field->getUsedFont();
    if (!text || !font || font->getSizeOfString(text).width <= shown->getWidth() - 2 * field->getMargin())
        return nullptr;
    return text;
}

KTString* KTTableView::getToolTipForPoint(_KTPoint point)
{
    if (KTString* text = getCroppedCellText(getRowForPoint(point), getTableColumnIndexForPoint(point)))
        return text;
    return KTView::getToolTipForPoint(point);
}

_KTRect KTTableView::getToolTipRectForPoint(_KTPoint point)
{
    // The tip belongs to the whole cell, so the cell's rectangle is returned under the same
    // condition that makes getToolTipForPoint() return the cell's text.
    const int row = getRowForPoint(point), column = getTableColumnIndexForPoint(point);
    if (getCroppedCellText(row, column))
        return getRectForRowAndColumn(row, column);
    return KTView::getToolTipRectForPoint(point);
}

// Feedback 3 is the one case in which drawDropTarget() paints a line, so the view as a whole is
// not marked as the destination then.
bool KTTableView::isIndicatingDraggingDestination() { return _dropTargetHighlighted && _dropFeedback != 3; }

//==============================================================================
// Drawing

void KTTableView::drawRect(_KTRect rect)
{
    KTGraphicsContext* context = getGraphicsContext();
    // A table without rows paints nothing at all, not even its background.
    if (_numberOfRows == 0 || !context)
        return;
    const bool printing = context->isPrinting();
    // The index is taken before the state is saved, so the rollback at the end also undoes the
    // clip and any state left over in between.
    const int stateIndex = context->getCurrentStateIndex();
    context->saveState();
    const _KTRect visible = getVisibleRect();
    if (!printing)
        context->addClipRect(KTIntersectionRect(rect, visible));
    if (KTColor* background = getBackgroundColor()) {
        context->setColor(background);
        context->fillRect(rect);
        if (drawsInnerShadow()) {
            if (KTAppearance* appearance = KTAppearance::getCurrentAppearance())
                appearance->drawBackgroundForClippedView(context, getBounds(), visible, background);
        }
    }
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    context->setColor(appearance ? appearance->getBlackColor() : KTColor::createWithRGBValues(0, 0, 0));

    const float p = pitch();
    // Only rows touching rect are drawn. With a pitch of 20, a rect from y 45 with height 30 gives
    // first row 2 and last row int(74 / 20) = 3. A pitch of zero or less cannot be divided by, so
    // all rows are drawn.
    const int firstRow = p > 0 ? std::max(0, int(rect.y / p)) : 0;
    // The 1 taken off keeps out a row that merely begins where the rect ends: y 40 with height 20
    // gives int(59 / 20) = 2, not 3.
    const int lastRow = p > 0 ? std::min(_numberOfRows - 1, int((rect.y + rect.height - 1) / p)) : _numberOfRows - 1;
    const bool editing = isEditingCell();
    const bool focused = hasFocusedCell();
    const bool navigationFocus = isKeyboardNavigationEnabled() && isFirstResponder();
    KTColor* selectionBackground = getSelectionBackgroundColor();
    KTColor* selectionText = getSelectionTextColor();
    KTColor* cellText = getTextColor();
    const _KTRect bounds = getBounds();
    bool hasFocusRect = false;
    _KTRect focusRect = KTZeroRect;

    float x = 0;
    // Columns are not limited to rect as rows are; x has to be summed over the widths from the
    // first column on, and the clip cuts off what lies outside.
    for (int column = 0; column < getNumberOfColumns(); ++column) {
        KTTableColumn* shown = getTableColumnAtIndex(column);
        const float width = shown->getWidth();
        const bool columnSelected = _selectedColumns->containsObjectIdenticalTo(shown);
        KTControl* prototype = shown->getDataPrototype();
        for (int row = firstRow; row <= lastRow; ++row) {
            const float y = float(row) * p;
            KTObject* value = getValueAtRowAndColumn(row, column);
            const bool rowSelected = isRowSelected(row);
            // The row's selection is painted piece by piece in each column, leaving the spacing
            // between columns unfilled. It is left out while a cell is edited or focused, so that
            // this cell stands out, and on paper.
            if (rowSelected && !editing && !focused && !printing && selectionBackground) {
                context->setColor(selectionBackground);
                if (drawsInnerShadow())
                    context->fillRect(KTMakeRect(x + 1, y, width - 2, _rowHeight));
                else if (navigationFocus)
                    context->fillRect(KTMakeRect(x, y + 2, width, _rowHeight - 4));
                else
                    context->fillRect(KTMakeRect(x, y, width, _rowHeight));
            }
            context->saveState();
            context->translateByPoint(KTMakePoint(x, y));
            // The context is already moved to the cell's origin here, hence 0, 0. A selected
            // column is painted over the row's fill, and unlike that fill it stays while a cell
            // has the focus.
            if (columnSelected && !editing && !printing && selectionBackground) {
                context->setColor(selectionBackground);
                context->fillRect(KTMakeRect(0, 0, width, _rowHeight));
            }
            // While a cell is tracked, its working copy lies over it as a subview and shows the
            // value.
            const bool isTrackedCell = _trackingPrototype && row == _trackedRow && column == _trackedColumn;
            if (prototype && !(isTrackedCell && !_drawsTrackedCell)) {
                setupPrototypeValue(prototype, value);
                KTColor* text = rowSelected && !editing ? selectionText : cellText;
                if (text)
                    context->setColor(text);
                if (KTFont* font = getFontForRowAndColumn(row, column)) {
                    // The prototype serves the other rows too, so its own font must come back
                    // after this cell. The reference keeps that font alive while the prototype
                    // holds another one.
                    KTRef<KTFont> own = KTRef<KTFont>::retain(prototype->getFont());
                    prototype->setFont(font);
                    drawCellInRect(prototype, KTMakeRect(0, 0, width, _rowHeight), column, row);
                    prototype->setFont(own.get());
                } else {
                    drawCellInRect(prototype, KTMakeRect(0, 0, width, _rowHeight), column, row);
                }
                // Only noted here: drawn now, the ring could be painted over by the cells that
                // follow.
                if (row == _focusedRow && column == _focusedColumn) {
                    hasFocusRect = true;
                    focusRect = KTMakeRect(x, y, width, _rowHeight);
                }
            }
            // Undoes the move to the cell's origin, because the grid lines are given in the
            // table's coordinates.
            context->restoreState();
            context->setLineWidth(1);
            if (_drawsHorizontalGrid)
                drawHorizontalGridLine(row, y + _rowHeight);
        }
        if (_drawsVerticalGrid) {
            context->setColor(gridColor());
            context->setLineWidth(1);
            // The line runs over the full height of the bounds, so it goes on below the last row.
            context->strokeLine(x + width, 0, x + width, bounds.height);
        }
        x += width + _intercellSpacing.width;
    }
    if (hasFocusRect && appearance)
        appearance->drawKeyboardFocusIndicator(context, focusRect);
    if (_dropTargetHighlighted)
        drawDropTarget(rect);
    context->rollbackToStateIndex(stateIndex);
    // Set after the rollback, so that the colour is still in the context when this method returns.
    if (_trackingPrototype && selectionText)
        context->setColor(selectionText);
}

// Draws one cell in the order background, text colour, delegate, prototype. The value must already
// be in the prototype; drawRect() puts it there.
void KTTableView::drawCellInRect(KTControl* prototype, _KTRect rect, int column, int row)
{
    if (!prototype)
        return;
    // The editor lies over this cell, and text drawn beneath it would show around its edges.
    if (isEditingCell() && row == _editingRow && column == _editingColumn)
        return;
    if (_trackingPrototype && row == _trackedRow && column == _trackedColumn)
        return;
    if (KTColor* background = getBackgroundColorAtRowAndColumn(row, column))
        drawCellBackgroundInRect(rect, background);
    prototype->setFrame(rect);
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    const int stateIndex = context->getCurrentStateIndex();
    context->saveState();
    if (KTColor* text = getTextColorAtRowAndColumn(row, column))
        context->setColor(text);
    context->addClipRect(rect);
    // The delegate comes last before the drawing, so what it changes in the prototype or the
    // colour takes effect. Such a change to the prototype is not undone here and carries over to
    // the next row.
    if (KTTableViewDelegate* delegate = delegateInterface())
        delegate->tableViewWillDrawCell(this, row, getTableColumnAtIndex(column), prototype);
    const _KTRect inner = KTMakeRect(0, 0, rect.width, rect.height);
    // The prototype draws with its origin at the cell's.
    context->translateByPoint(KTMakePoint(rect.x, rect.y));
    prototype->drawRect(inner);
    prototype->drawSubviewsInRect(inner);
    // Removes the clip, the shift and the text colour, along with any state the delegate or the
    // prototype saved and did not restore.
    context->rollbackToStateIndex(stateIndex);
}

void KTTableView::drawCellBackgroundInRect(_KTRect rect, KTColor* color)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context || !color)
        return;
    // No state is saved here, so the colour is put back by hand, and the reference keeps it alive
    // meanwhile.
    KTRef<KTColor> previous = KTRef<KTColor>::retain(context->getColor());
    context->setColor(color);
    // Three points stay free above and below: a cell 20 high is filled from 3 to 17.
    context->fillRect(KTMakeRect(rect.x, rect.y + 3, rect.width, rect.height - 6));
    context->setColor(previous.get());
}

// The row number is not used; y is already the lower edge of the row. Colour and line width stay
// set in the context afterwards.
void KTTableView::drawHorizontalGridLine(int, float y)
{
    KTGraphicsContext* context = getGraphicsContext();
    if (!context)
        return;
    context->setColor(gridColor());
    context->setLineWidth(1);
    context->strokeLine(0, y, getBounds().width, y);
}

void KTTableView::drawDropTarget(_KTRect)
{
    KTGraphicsContext* context = getGraphicsContext();
    KTAppearance* appearance = KTAppearance::getCurrentAppearance();
    if (_dropFeedback != 3 || !context || !appearance)
        return;
    // A drop location without a row, -1, counts as the top of the table.
    const int row = std::max(0, getRowForDropLocation(_dropPoint));
    float y = float(row) * pitch();
    // The line is 3 wide and centred on y, so at 0 half of it would fall above the table. At 1 it
    // reaches from -0.5 to 2.5.
    if (row == 0)
        y += 1;
    const _KTRect bounds = getBounds();
    context->setColor(appearance->getDraggingDestinationIndicatorColor());
    context->setLineWidth(kDropLineWidth);
    context->strokeLine(bounds.x, y, bounds.x + bounds.width - 1, y);
}
