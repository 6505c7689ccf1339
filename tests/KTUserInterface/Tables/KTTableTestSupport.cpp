// The recording data source and the table window of the table tests.
#include "KTTableTestSupport.h"

#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Appearances/KTAppearance.h"
#include "KTUserInterface/Graphics/KTColor.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <cmath>
#include <cstdlib>

// Answers a table's questions from a sparse grid of texts with a computed fallback, and keeps a
// log that tests compare with what they expect. The fixture makes an appearance current, shows a
// window and hangs a table wired to that one source in it. Input is synthetic: follow-up events
// are queued first, then the press is delivered directly. The source must be unhooked from the
// table and the notification centre before the fixture goes.
KT_IMPLEMENT_CLASS(TestTableSource, KTObject)

int TestTableSource::getTableViewRowCount(KTTableView*) { return rows; }

KTObject* TestTableSource::getValueForTableViewRow(KTTableView* table, int row, KTTableColumn* column)
{
    const int index = table->getIndexOfTableColumn(column);
    // Logged before the lookup, so a request answered with null counts too.
    valueRequests.emplace_back(row, index);
    auto found = grid.find({row, index});
    const std::string text = found != grid.end() ? found->second : "r" + std::to_string(row) + "c" + std::to_string(index);
    if (text.empty())
        return nullptr;
    return KTString::createWithCString(text.c_str());
}

// Stores the value in the grid, so the next fetch of that cell returns it. A value that is not a
// string is logged as "?" and stored as an empty text, which later reads back as null.
void TestTableSource::setValueForTableViewRow(KTTableView* table, KTObject* value, int row, KTTableColumn* column)
{
    KTString* text = KTCast<KTString>(value);
    valuesHandedBack.push_back(text ? utf8(text) : "?");
    grid[{row, table->getIndexOfTableColumn(column)}] = text ? utf8(text) : "";
}

KTObject* TestTableSource::getObjectForTableViewRow(KTTableView*, int row)
{
    // Odd rows have no object.
    return row % 2 ? nullptr : KTString::createWithFormat("object %d", row);
}

KTColor* TestTableSource::getBackgroundColorForTableViewRow(KTTableView* table, int row, KTTableColumn* column)
{
    // The default {-1, -1} matches no real cell, so no colour is given until a test sets both
    // fields.
    if (std::make_pair(row, table->getIndexOfTableColumn(column)) == colouredCell)
        return cellBackground;
    return nullptr;
}

void TestTableSource::handleNotification(KTNotification* notification)
{
    ++loadingNotifications;
    lastNotificationSender = notification->getSender();
}

void TableTest::SetUp()
{
    _KTAppearanceResetRegistry();
    appearance = KTRef<KTAppearance>::adopt(KTNewObject<KTAppearance>());
    KTAppearance::setCurrentAppearance(appearance.get());
    window = makeWindow();
    window->setContentSize(KTMakeSize(300, 200));
    window->orderFront();
}

void TableTest::TearDown()
{
    // The table does not retain its source or delegate, so both pointers are cleared while the
    // source is still alive. A test that never called makeTable has no table here.
    if (table) {
        table->setTableViewDataSource(nullptr);
        table->setTableViewDelegate(nullptr);
    }
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(source.get(), nullptr, nullptr);
    if (window)
        window->close();
    window = KTRef<KTWindow>();
    _KTAppearanceResetRegistry();
}

// The returned pointer is borrowed from the `table` member, so a second call may end the earlier
// table. The earlier scroll view stays in the window unless the caller removes it.
KTTableView* TableTest::makeTable(int columns, int rows)
{
    scrollView = KTRef<KTScrollView>::adopt(KTNewObject<KTScrollView>());
    scrollView->setFrame(KTMakeRect(0, 0, 300, 200));
    table = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
    for (int i = 0; i < columns; ++i)
        table->addTableColumnWithTitle(KTString::createWithFormat("C%d", i), 100);
    // The count must be in place before reload, which asks the source for it.
    source->rows = rows;
    table->setTableViewDataSource(source.get());
    table->setTableViewDelegate(source.get());
    table->reload();
    scrollView->setDocumentView(table.get());
    window->addView(scrollView.get());
    return table.get();
}

// Expects channels from 0 to 1; a larger one would spill into its neighbour. Red 1, green 0.5,
// blue 0 gives 0xFFFF8000, as 127.5 rounds up to 128.
uint32_t TableTest::argbOf(KTColor* color)
{
    auto channel = [](float value) { return uint32_t(std::lround(value * 255)); };
    return 0xFF000000u | channel(color->getRedValue()) << 16 | channel(color->getGreenValue()) << 8 | channel(color->getBlueValue());
}

bool nearlyEqual(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8) {
        // The casts to int keep the difference signed: 0x7F against 0x80 gives -1 and passes, 0x7E
        // against 0x80 gives -2 and fails. Alpha is compared as well.
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1)
            return false;
    }
    return true;
}

std::string utf8(KTString* string) { return testUtf8(string); }

void TableTest::press(KTView* view, _KTPoint down, std::vector<_KTPoint> moves, _KTPoint up, int button, unsigned modifiers, int clicks)
{
    using Kind = Platform::InputEvent::Kind;
    // Queued before the press because a view that tracks the mouse runs its own loop inside the
    // delivery of the press and takes the moves and the release from the queue. The points are
    // converted now, so scrolling during the drag does not shift them.
    for (const _KTPoint& move : moves) {
        const _KTPoint p = view->transformPointToScreen(move);
        headless()->postInputEvent(mouseRecord(Kind::MouseDragged, window.get(), p.x, p.y, button, modifiers));
    }
    const _KTPoint released = view->transformPointToScreen(up);
    headless()->postInputEvent(mouseRecord(Kind::MouseUp, window.get(), released.x, released.y, button, modifiers));
    pressAlone(view, down, button, modifiers, clicks);
}

void TableTest::pressAlone(KTView* view, _KTPoint down, int button, unsigned modifiers, int clicks)
{
    const _KTPoint p = view->transformPointToScreen(down);
    Platform::InputEvent record = mouseRecord(Platform::InputEvent::Kind::MouseDown, window.get(), p.x, p.y, button, modifiers);
    record.clickCount = clicks;
    headless()->deliverInputEvent(record);
}

void TableTest::typeKey(uint32_t keySymbol, uint32_t character, unsigned modifiers)
{
    headless()->deliverInputEvent(keyRecord(Platform::InputEvent::Kind::KeyDown, window.get(), keySymbol, character, character, modifiers));
}

void TableTest::drainInput()
{
    Platform::InputEvent left;
    // Each record overwrites the last and none is delivered; the first result other than Event
    // ends the loop.
    while (headless()->waitForInputEvent(-1, left) == Platform::EventLoop::WaitResult::Event) {
    }
}
