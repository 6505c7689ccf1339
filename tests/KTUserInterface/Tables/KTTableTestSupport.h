// What the table tests share: a data source and delegate that records what
// the table asks and answers from a grid of texts, and a headless window
// with the simple appearance current in which a table sits in a scroll view.
#pragma once

#include "Views/KTViewTestSupport.h"

#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Tables/KTTableView.h"
#include "KTUserInterface/Views/KTScrollView.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class KTColor;

// Cells answer "r<row>c<column index>" unless the grid says otherwise; an
// empty text in the grid answers null.
class TestTableSource : public KTObject, public KTTableViewDataSource, public KTTableViewDelegate {
    KT_DECLARE_CLASS(TestTableSource)
public:
    int getTableViewRowCount(KTTableView*) override;
    KTObject* getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    void setValueForTableViewRow(KTTableView* table, KTObject* value, int row, KTTableColumn* column) override;
    void tableViewRequestsSorting(KTTableView*) override { ++sortRequests; }
    KTObject* getObjectForTableViewRow(KTTableView* table, int row) override;
    void tableViewDidChangeSelection(KTTableView*) override { ++selectionChanges; }
    KTColor* getBackgroundColorForTableViewRow(KTTableView* table, int row, KTTableColumn* column) override;
    void handleNotification(KTNotification* notification) override;

    int rows = 0;
    std::map<std::pair<int, int>, std::string> grid;
    // Every value request as (row, column index).
    std::vector<std::pair<int, int>> valueRequests;
    std::vector<std::string> valuesHandedBack;
    int sortRequests = 0;
    int selectionChanges = 0;
    int loadingNotifications = 0;
    KTObject* lastNotificationSender = nullptr;
    // The cell whose background the delegate colours, and the colour.
    std::pair<int, int> colouredCell = {-1, -1};
    KTColor* cellBackground = nullptr;
};

// A shown headless window (content 300 × 200) with the simple appearance current.
class TableTest : public ViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A table with the columns (each 100 wide) filling a scroll view that
    // fills the window, with the source as data source and delegate.
    KTTableView* makeTable(int columns, int rows);
    uint32_t pixel(int x, int y) { return headless()->getWindowPixel(window->getPrivate(), x, y); }
    // The colour as the window's pixels hold it (opaque ARGB).
    static uint32_t argbOf(KTColor* color);
    void display() { window->getRootView()->display(); }
    // Posts the moves (view coordinates) and the release at `up`, then
    // delivers the press at `down` with the button, modifiers and clicks.
    void press(KTView* view, _KTPoint down, std::vector<_KTPoint> moves, _KTPoint up, int button = Platform::PrimaryButton,
        unsigned modifiers = 0, int clicks = 1);
    // Delivers the press alone: a tracking loop finds no further event.
    void pressAlone(KTView* view, _KTPoint down, int button = Platform::PrimaryButton, unsigned modifiers = 0, int clicks = 1);
    // Delivers a key-down.
    void typeKey(uint32_t keySymbol, uint32_t character, unsigned modifiers = 0);
    // Drops what is left queued.
    void drainInput();

    KTRef<KTWindow> window;
    KTRef<KTAppearance> appearance;
    KTRef<TestTableSource> source = KTRef<TestTableSource>::adopt(KTNewObject<TestTableSource>());
    KTRef<KTScrollView> scrollView;
    KTRef<KTTableView> table;
};

// Whether two pixels differ by at most one step in every channel.
bool nearlyEqual(uint32_t a, uint32_t b);
std::string utf8(KTString* string);
