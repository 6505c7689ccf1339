// KTTableHeaderView: the strip above a table view that shows each column's
// title in a header cell (drawn by the column's header prototype) with a
// sort indicator in columns that allow sorting, and lets the user work on
// the columns with the mouse: drag near a column's right edge to resize it,
// drag a header cell to reorder, click the sort indicator to step the
// column's sorting, and open a per-column menu with the secondary button to
// sort, hide or show columns.
//
// The table installs it as the horizontal ruler of its scroll view, so it
// scrolls horizontally with the table; its table is the ruler's document view.
//
//     table->setShowsHeaderView(true);          // inside a scroll view
//     KTTableHeaderView* header = table->getTableHeaderView();
//
// Threads: main thread only. The resize and drag state is held once for the
// program: only one header is tracked at a time.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTUserInterface/Views/KTRulerView.h"

class KTImage;
class KTMenu;
class KTTableColumn;
class KTTableView;

class KTTableHeaderView : public KTRulerView {
    KT_DECLARE_CLASS(KTTableHeaderView)
public:
    // Clears the program's resize and drag indices.
    KTTableHeaderView();

    // The header height: 20.
    float getRulerWidth() override;
    // Found through the ruler's document view on first need, then kept.
    KTTableView* getTableView();
    // The 12 × 12 icons for -1 (not sorting), 0 (ascending) and 1
    // (descending); nil for any other value. Made once, kept for the run.
    static KTImage* getIconForSortOrderDirection(int direction);
    // "Sort", "Hide" and "Show" as the column and the table allow them;
    // nil when the menu would be empty.
    KTMenu* getTableColumnMenuForColumnAtIndex(int index);

    //==============================================================================
    // Column geometry (s the table's intercell spacing width)

    // The sum of width + s over the columns 0 to index; 0 for a negative index.
    float getLeftCoordForColumnAtIndex(int index);
    // From the right edge of the column before to the column's right edge.
    _KTRect getHitRectForColumnAtIndex(int index);
    // 3 pixels to either side of the column's right edge.
    _KTRect getResizeRectForColumnAtIndex(int index);
    // Sorting allowed and wider than twice the header height.
    bool columnShowsSortingIcon(KTTableColumn* column);
    // The square at the right end of the rectangle.
    _KTRect getSortingIconRectForControlRect(_KTRect rect);

    //==============================================================================
    // Drawing and the mouse

    void drawRect(_KTRect rect) override;
    bool respondsToMouseEvents() override { return true; }
    void mouseDown(_KTPoint point, int keyFlags, int clickCount) override;
    void mouseMoved(_KTPoint point, _KTPoint previousPoint, int keyFlags) override;
    void mouseUp(_KTPoint point, int keyFlags) override;
    // A secondary press opens the column menu; everything else tracks.
    bool handleEvent(KTEvent* event) override;
    // The column menu's actions; other names go to KTView.
    void handleAction(KTAction* action) override;

    // The column whose menu was opened last; nil before any.
    KTTableColumn* getMenuColumn() const { return _menuColumn; }
    // The program's tracking state: the column being resized, the column
    // being dragged (-1 for none) and where the dragged cell's snapshot is drawn.
    static int getResizeIndex();
    static int getDragIndex();
    static float getDragImagePosition();

private:
    // After a press: where the snapshot of column index starts, and the snapshot.
    void prepareDragImage(int index);
    void resizeColumn(_KTPoint point, _KTPoint previousPoint);
    void dragColumn(_KTPoint point, _KTPoint previousPoint);

    KTTableView* _tableView = nullptr;
    KTTableColumn* _menuColumn = nullptr;
};

KTObject* _KTNew_KTTableHeaderView();
