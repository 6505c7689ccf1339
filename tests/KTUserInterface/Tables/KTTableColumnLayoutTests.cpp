// Columns of a table: sizing to the visible width, the designer's column
// count, moving, hiding and showing, the header switch, sort orderings, and
// the column layout saved and restored as a geometry description, also
// through the preferences file.
#include "KTTableTestSupport.h"

#include "Controls/KTButtonTestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Formatters/KTNumberFormatter.h"
#include "KTFoundation/Model/KTSortOrdering.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Tables/KTTableDataField.h"
#include "KTUserInterface/Tables/KTTableHeaderView.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// Keeps the last notification it receives.
class TestPopulationObserver : public KTObject {
    KT_DECLARE_CLASS(TestPopulationObserver)
public:
    // Copies out what the tests compare later, so that the assertions can run after the
    // notification has been delivered. The table is looked up under "tableView" in the user info;
    // without user info that pointer is null and not left over from an earlier notification.
    void handleNotification(KTNotification* notification) override
    {
        ++count;
        sender = notification->getSender();
        KTDictionary* info = notification->getUserInfo();
        userInfoTable = info ? info->getObjectForKey(KTSTR("tableView")) : nullptr;
    }
    // Tells one coalesced delivery from several, which the sender alone could not show.
    int count = 0;
    // Plain pointers, compared by address only; the observer keeps nothing alive.
    KTObject* sender = nullptr;
    KTObject* userInfoTable = nullptr;
};
KT_IMPLEMENT_CLASS(TestPopulationObserver, KTObject)

class ColumnLayoutTest : public TableTest {
protected:
    // Titles in list order. The cast is unchecked, so the list must hold nothing but table
    // columns.
    std::vector<std::string> titles(KTList* columns)
    {
        std::vector<std::string> found;
        for (int i = 0; i < columns->getCount(); ++i)
            found.push_back(utf8(static_cast<KTTableColumn*>(columns->getObjectAtIndex(i))->getTitle()));
        return found;
    }
    std::vector<std::string> shown() { return titles(table->getShownTableColumns()); }
    std::vector<std::string> hidden() { return titles(table->getHiddenTableColumns()); }
    // Widths in the order the columns are shown. Hidden columns are not counted by
    // getNumberOfColumns, so after hiding one of three columns the result has two entries.
    std::vector<float> widths()
    {
        std::vector<float> found;
        for (int i = 0; i < table->getNumberOfColumns(); ++i)
            found.push_back(table->getTableColumnAtIndex(i)->getWidth());
        return found;
    }
    // Gives every column its title as identifier, for the layout descriptions.
    void identifyColumns()
    {
        // The index runs over the shown columns only, so a column hidden before this call would
        // get no identifier. The tests therefore call this right after makeTable, while everything
        // is still shown.
        for (int i = 0; i < table->getNumberOfColumns(); ++i)
            table->getTableColumnAtIndex(i)->setIdentifier(table->getTableColumnAtIndex(i)->getTitle());
    }
    // The clip view made exactly `width` wide.
    void setVisibleWidth(float width)
    {
        // The difference between frame and clip is what the scroll view takes for itself. With a
        // frame of 220 and a clip of 200, asking for 330 visible sets a frame of 350.
        const float frame = scrollView->getFrame().width;
        const float clip = scrollView->getClipView()->getBounds().width;
        scrollView->setFrame(KTMakeRect(0, 0, width + frame - clip, 200));
        // An ASSERT inside a helper leaves only the helper. The calling test is marked as failed
        // but runs on, so its later width checks may fail as a consequence.
        ASSERT_EQ(scrollView->getClipView()->getBounds().width, width);
    }
    // The identifier is any object and not just a string, so that a test can also build entries of
    // the wrong class. A null identifier leaves the key out altogether.
    static KTDictionary* entry(KTObject* identifier, float width)
    {
        KTDictionary* made = KTDictionary::create();
        if (identifier)
            made->setObjectForKey(identifier, KTSTR("identifier"));
        made->setObjectForKey(KTNumber::createWithFloatValue(width), KTSTR("width"));
        return made;
    }
    // A null list leaves its key out, which is a different description from one with an empty
    // list.
    static KTDictionary* layout(KTList* columns, KTList* hiddenColumns)
    {
        KTDictionary* made = KTDictionary::create();
        if (columns)
            made->setObjectForKey(columns, KTSTR("columns"));
        if (hiddenColumns)
            made->setObjectForKey(hiddenColumns, KTSTR("hiddenColumns"));
        return made;
    }
};

TEST_F(ColumnLayoutTest, SizingToFitSharesTheVisibleWidthAPixelAtATimeWithinTheLimits)
{
    struct Case {
        float visible;
        float spacing;
        std::vector<float> start;
        std::vector<float> sized;
    };
    // The first row has 330 - 300 = 30 pixels to give, 10 for each column. The second has a single
    // spare pixel, and the leftmost column gets it. In the last row the widths first become 20,
    // 100 and 2000, together 2120. The third column is full, so the 2380 missing up to 4500 go to
    // the other two, 1190 each: 20 + 1190 = 1210 and 100 + 1190 = 1290.
    const Case cases[] = {
        {330, 0, {100, 100, 100}, {110, 110, 110}},
        {301, 0, {100, 100, 100}, {101, 100, 100}},
        {240, 0, {100, 100, 100}, {80, 80, 80}},
        // At their minimum and still too wide: they stay at the minimum.
        {30, 0, {20, 20, 20}, {20, 20, 20}},
        {30, 4, {25, 20, 20}, {20, 20, 20}},
        // Below the minimum and above the maximum first come into the limits.
        {4500, 0, {5, 100, 3000}, {1210, 1290, 2000}},
    };
    for (const Case& c : cases) {
        makeTable(3, 4);
        // Automatic sizing is off so that the widths checked below come from the explicit
        // sizeColumnsToFit call and not from the change of the scroll view's frame.
        table->setAutoresizesAllColumnsToFit(false);
        table->setIntercellSpacing(KTMakeSize(c.spacing, 1));
        for (int i = 0; i < 3; ++i)
            table->getTableColumnAtIndex(i)->setWidth(c.start[size_t(i)]);
        setVisibleWidth(c.visible);
        table->sizeColumnsToFit();
        // Comparing floats exactly is fine here: the widths change by whole pixels, and whole
        // numbers of this size are exact in a float.
        EXPECT_EQ(widths(), c.sized) << c.visible;
        // The next round makes a table and scroll view of its own, so the old one leaves the
        // window first.
        window->getRootView()->removeSubview(scrollView.get());
    }
}

TEST_F(ColumnLayoutTest, TheDesignersColumnCountAddsAndRemovesAtTheRightAndAsksForPopulation)
{
    makeTable(5, 2);
    // The new object comes with a reference that adopt takes over without adding another; the
    // observer thus goes away with this variable.
    KTRef<TestPopulationObserver> observer = KTRef<TestPopulationObserver>::adopt(KTNewObject<TestPopulationObserver>());
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    // Delivers what making the table may have queued before the observer listens, so that its
    // count starts from the calls below.
    center->fireQueuedNotifications();
    // No sender is given, so the observer itself checks further down that the notification came
    // from this table.
    center->registerObserver(observer.get(), KTSTR("KTUIDTableViewRequiresPopulationNotification"), nullptr);

    // Zero and negative counts are ignored as a whole: the five columns stay and nothing is
    // queued. The queue is fired before the check, because a request still waiting in it would
    // otherwise go unnoticed.
    table->_editNumberOfColumns(0);
    table->_editNumberOfColumns(-2);
    center->fireQueuedNotifications();
    EXPECT_EQ(shown().size(), 5u);
    EXPECT_EQ(observer->count, 0) << "no count, no request";

    // Going from five to three drops C3 and C4, the two at the right end. The request for
    // population is only queued at this point, so the observer has seen nothing yet.
    table->_editNumberOfColumns(3);
    EXPECT_EQ(shown(), (std::vector<std::string>{"C0", "C1", "C2"}));
    EXPECT_EQ(observer->count, 0) << "queued for the idle time";
    // The same count again queues a second request while the first is still waiting. Firing the
    // queue delivers one notification for both.
    table->_editNumberOfColumns(3);
    center->fireQueuedNotifications();
    EXPECT_EQ(observer->count, 1) << "coalesced, and posted also when nothing changed";
    EXPECT_EQ(observer->sender, table.get());
    EXPECT_EQ(observer->userInfoTable, table.get());

    // Called by its name through the runtime, which proves that the method can be reached that way
    // as well as directly. The count grows from three to four, and the new column is added at the
    // right with its default title.
    KTMethodInvocation::createWithParameters(table.get(), "_editNumberOfColumns", "vi", 4)->invoke();
    EXPECT_EQ(shown(), (std::vector<std::string>{"C0", "C1", "C2", "Column"}));
    // A column added through the count is 50 wide, not the 100 that a newly created KTTableColumn
    // has by itself.
    EXPECT_EQ(table->getTableColumnAtIndex(3)->getWidth(), 50);
    EXPECT_EQ(table->getTableColumnAtIndex(3)->getTableView(), table.get());
    // The default center is shared by the whole process, so the observer is taken out before its
    // last reference goes.
    center->unregisterObserver(observer.get(), nullptr, nullptr);
}

TEST_F(ColumnLayoutTest, MovingAColumnTakesItsCachedValuesAlong)
{
    makeTable(3, 2);
    // Reads row 1 once in each column to fill the value cache; without this the later reads would
    // have to go to the data source.
    for (int column = 0; column < 3; ++column)
        table->getValueAtRowAndColumn(1, column);
    // Forgets the requests made while filling the cache, so that the list records only what the
    // move and the reads after it cause.
    source->valueRequests.clear();
    // The target index is the column's place in the finished order: C0 is taken out, C1 and C2
    // move up, and C0 ends at index 2.
    table->moveColumnAtIndexToIndex(0, 2);
    EXPECT_EQ(shown(), (std::vector<std::string>{"C1", "C2", "C0"}));
    // The cached text names its origin, so "r1c0" at index 2 shows that the value went with its
    // column. Had the cache stayed in place, index 2 would still answer "r1c2".
    EXPECT_EQ(utf8(static_cast<KTString*>(table->getValueAtRowAndColumn(1, 2))), "r1c0");
    EXPECT_EQ(utf8(static_cast<KTString*>(table->getValueAtRowAndColumn(1, 0))), "r1c1");
    EXPECT_TRUE(source->valueRequests.empty()) << "the moved values are still cached";
    table->moveColumnAtIndexToIndex(0, 7);
    EXPECT_EQ(shown(), (std::vector<std::string>{"C1", "C2", "C0"})) << "an index beyond the columns moves nothing";
}

TEST_F(ColumnLayoutTest, HidingAndShowingKeepTheColumnInTheTable)
{
    makeTable(3, 2);
    table->setColumnSelectionEnabled(true);
    // The pointer stays usable after hiding, because the table goes on holding the column in its
    // hidden list.
    KTTableColumn* c1 = table->getTableColumnAtIndex(1);
    table->selectColumn(c1);
    table->hideTableColumn(c1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"C0", "C2"}));
    EXPECT_EQ(hidden(), std::vector<std::string>{"C1"});
    EXPECT_EQ(table->getSelectedColumns()->getCount(), 0) << "a hidden column is no longer selected";
    // Hiding does not detach the column: it still names its table, which is what lets it be shown
    // again later.
    EXPECT_EQ(c1->getTableView(), table.get());
    // The second call must not enter the column into the hidden list again.
    table->hideTableColumn(c1);
    EXPECT_EQ(hidden(), std::vector<std::string>{"C1"}) << "hiding twice";

    // C0 is already shown at index 0. Asking for index 1 neither duplicates it nor moves it;
    // changing the order is left to moveColumnAtIndexToIndex.
    table->showTableColumnAtIndex(table->getTableColumnAtIndex(0), 1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"C0", "C2"})) << "a shown column is not shown again";
    // Cleared just before registering, so that the count below belongs to showing the column and
    // not to the hiding before it.
    source->loadingNotifications = 0;
    KTNotificationCenter::getDefaultCenter()->registerObserver(source.get(), KTSTR("KTTableViewNeedsLoadingNotification"), table.get());
    // The index counts among the shown columns, so 0 puts C1 in front of C0 and not back in its
    // old place between C0 and C2.
    table->showTableColumnAtIndex(c1, 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"C1", "C0", "C2"}));
    EXPECT_TRUE(hidden().empty());
    EXPECT_EQ(source->loadingNotifications, 1) << "showing reloads";
}

TEST_F(ColumnLayoutTest, TheHeaderIsTheScrollViewsRulerAndExistsOnlyInsideOne)
{
    // This table is in no scroll view. The header has nowhere to go, so switching it on has no
    // effect and the getter goes on answering false.
    KTRef<KTTableView> loose = KTRef<KTTableView>::adopt(KTNewObject<KTTableView>());
    loose->setShowsHeaderView(true);
    EXPECT_FALSE(loose->showsHeaderView());

    makeTable(2, 2);
    EXPECT_FALSE(table->showsHeaderView());
    table->setShowsHeaderView(true);
    KTTableHeaderView* header = table->getTableHeaderView();
    ASSERT_NE(header, nullptr);
    // The table and the scroll view must agree on one header object. The header in turn knows its
    // table, and the columns reach the same header.
    EXPECT_EQ(scrollView->getHorizontalRulerView(), header);
    EXPECT_EQ(header->getTableView(), table.get());
    EXPECT_EQ(header->getFrame().height, 20);
    EXPECT_EQ(table->getTableColumnAtIndex(0)->getTableHeaderView(), header);
    table->setShowsHeaderView(true);
    // Compared by address: switching on twice must keep the existing header, since others may
    // already refer to it.
    EXPECT_EQ(table->getTableHeaderView(), header) << "already shown: no new header";

    // Switched off by method name, as with the column count. The scroll view must give up its
    // ruler too, or it would go on showing a header that the table no longer has.
    KTMethodInvocation::createWithParameters(table.get(), "_editShowsHeaderView", "vb", false)->invoke();
    EXPECT_FALSE(table->showsHeaderView());
    EXPECT_EQ(scrollView->getHorizontalRulerView(), nullptr);
}

TEST_F(ColumnLayoutTest, SortOrderingsFollowTheSortingColumnsThatHaveKeys)
{
    makeTable(4, 2);
    KTRef<KTNumberFormatter> formatter = KTRef<KTNumberFormatter>::adopt(KTNewObject<KTNumberFormatter>());
    KTRef<KTTableDataField> field = KTRef<KTTableDataField>::adopt(KTNewObject<KTTableDataField>());
    field->setFormatter(formatter.get());
    struct Setup {
        bool allowed;
        bool sorting;
        int direction;
        const char* key;
        bool formatted;
    };
    // One row for each column, C0 to C3. C0 becomes a descending ordering with a formatter. C1
    // counts as sorting but has no key to sort by. C2 has the flag and a key, yet is left out
    // because sorting is not allowed for it. C3 becomes an ascending ordering without formatter.
    const Setup setups[] = {
        {true, true, 1, "level", true},
        {true, true, 0, nullptr, false}, // no key: left out
        {false, true, 0, "ignored", false}, // sorting not allowed
        {true, true, 0, "name", false},
    };
    KTDictionary* keys = KTDictionary::create();
    for (int i = 0; i < 4; ++i) {
        KTTableColumn* column = table->getTableColumnAtIndex(i);
        column->setSortingAllowed(setups[i].allowed);
        column->setSortOrderDirection(setups[i].direction);
        column->setIsSorting(setups[i].sorting);
        // The formatter sits in the data prototype, and the column must also be told to sort with
        // it. Both are set together here, and only for C0.
        if (setups[i].formatted) {
            column->setDataPrototype(field.get());
            column->setShouldUseFormatterToSort(true);
        }
        // The column object itself is the dictionary key and the sort key its value. Columns
        // without an entry are the ones getSortOrderingsWithKeys skips.
        if (setups[i].key)
            keys->setObjectForKey(KTString::createWithCString(setups[i].key), column);
    }
    // Three columns sort but only two orderings come out: C1 drops out in the second step for want
    // of a key, and the others keep their column order.
    EXPECT_EQ(titles(table->getSortingColumns()), (std::vector<std::string>{"C0", "C1", "C3"}));
    KTList* orderings = table->getSortOrderingsWithKeys(keys);
    ASSERT_EQ(orderings->getCount(), 2);
    auto* first = static_cast<KTSortOrdering*>(orderings->getObjectAtIndex(0));
    auto* second = static_cast<KTSortOrdering*>(orderings->getObjectAtIndex(1));
    EXPECT_EQ(utf8(first->getKey()), "level");
    // Direction 1 on the column means descending, and 0 means ascending, as the second ordering
    // shows.
    EXPECT_EQ(first->getDirection(), KTSortDescending);
    EXPECT_EQ(first->getFormatter(), formatter.get());
    EXPECT_EQ(utf8(second->getKey()), "name");
    EXPECT_EQ(second->getDirection(), KTSortAscending);
    EXPECT_EQ(second->getFormatter(), nullptr);
}

TEST_F(ColumnLayoutTest, ARestoredLayoutReordersWidensHidesAndSorts)
{
    makeTable(4, 2);
    identifyColumns();
    // Holds its own reference to C3, because the table lets go of this column below and the test
    // still has to ask it for its table afterwards.
    KTRef<KTTableColumn> unnamed = KTRef<KTTableColumn>::retain(table->getTableColumnAtIndex(3));
    table->hideTableColumn(unnamed.get());
    source->sortRequests = 0;
    // The flag and the direction are stored as numbers, in the same form that a column's own
    // geometry description uses.
    KTDictionary* sorted = entry(KTSTR("C2"), 70);
    sorted->setObjectForKey(KTNumber::createWithIntValue(1), KTSTR("isSorting"));
    sorted->setObjectForKey(KTNumber::createWithIntValue(1), KTSTR("sortOrderDirection"));
    // Starts from C0, C1, C2 shown and C3 hidden. C2 and C0 are placed in the order given, C1
    // moves to the hidden list with its new width, and C3 appears in neither list.
    table->setGeometryWithDescription(
        layout(KTList::createWithObjects(sorted, entry(KTSTR("C0"), 40), nullptr), KTList::createWithObjects(entry(KTSTR("C1"), 90), nullptr)));
    EXPECT_EQ(shown(), (std::vector<std::string>{"C2", "C0"}));
    // A hidden column the description does not name is no longer the table's.
    EXPECT_EQ(hidden(), std::vector<std::string>{"C1"});
    EXPECT_EQ(unnamed->getTableView(), nullptr);
    // The lookup by identifier goes with the column, so C3 can no longer be found through the
    // table either.
    EXPECT_EQ(table->getColumnForPreferenceIdentifier(KTSTR("C3")), nullptr);
    EXPECT_EQ(widths(), (std::vector<float>{70, 40}));
    EXPECT_EQ(static_cast<KTTableColumn*>(table->getHiddenTableColumns()->getObjectAtIndex(0))->getWidth(), 90);
    EXPECT_TRUE(table->getTableColumnAtIndex(0)->isSorting());
    EXPECT_EQ(table->getTableColumnAtIndex(0)->getSortOrderDirection(), 1);
    // A lower bound on purpose: the flag and the direction can each ask for a sort, and how many
    // requests a restore makes is not fixed here.
    EXPECT_GE(source->sortRequests, 1);

    // Shown columns the description leaves out follow in their order.
    table->showTableColumn(static_cast<KTTableColumn*>(table->getHiddenTableColumns()->getObjectAtIndex(0)));
    // Only C1 is named, so it comes first with its new width, and C2 and C0 follow in the order
    // they had. Unlike hidden columns, shown ones are not dropped for being left out.
    table->setGeometryWithDescription(layout(KTList::createWithObjects(entry(KTSTR("C1"), 30), nullptr), nullptr));
    EXPECT_EQ(shown(), (std::vector<std::string>{"C1", "C2", "C0"}));
    EXPECT_EQ(hidden(), std::vector<std::string>{});
}

TEST_F(ColumnLayoutTest, StaleOrHandEditedDescriptionsSkipWhatTheyCannotPlace)
{
    makeTable(3, 2);
    identifyColumns();
    // Built with a number and then overwritten with a string, so that only the class of the width
    // is wrong and the entry can still be placed.
    KTDictionary* wrongWidth = entry(KTSTR("C1"), 0);
    wrongWidth->setObjectForKey(KTSTR("wide"), KTSTR("width"));
    struct Case {
        const char* what;
        KTObject* description;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
        std::vector<float> widths;
    };
    // The cases run one after another on the same table, so each starts from what the one before
    // left. The third puts C2 in front at 60. The fourth brings C1 to the front but keeps its
    // width of 100, giving 100, 60, 100. The last names C0 as shown and then as hidden; it ends
    // hidden, and C1 and C2 remain. Reordering the rows would change the expected values.
    const Case cases[] = {
        {"not a dictionary", KTList::createWithObjects(entry(KTSTR("C2"), 10), nullptr), {"C0", "C1", "C2"}, {}, {100, 100, 100}},
        {"columns not a list", layout(nullptr, nullptr), {"C0", "C1", "C2"}, {}, {100, 100, 100}},
        {"entries without identifier, unknown or of the wrong class",
            layout(KTList::createWithObjects(entry(nullptr, 10), entry(KTSTR("gone"), 10), entry(KTNumber::createWithIntValue(2), 10),
                       KTSTR("C0"), entry(KTSTR("C2"), 60), nullptr),
                nullptr),
            {"C2", "C0", "C1"}, {}, {60, 100, 100}},
        {"a width that is not a number", layout(KTList::createWithObjects(wrongWidth, nullptr), nullptr), {"C1", "C2", "C0"}, {},
            {100, 60, 100}},
        {"a column named twice is placed once",
            layout(KTList::createWithObjects(entry(KTSTR("C0"), 20), nullptr), KTList::createWithObjects(entry(KTSTR("C0"), 30), nullptr)),
            {"C1", "C2"}, {"C0"}, {100, 60}},
    };
    for (const Case& c : cases) {
        // The cast gives null for the first case, whose description is a list, so only real
        // dictionaries can be altered here.
        KTDictionary* bad = KTCast<KTDictionary>(c.description);
        if (bad && std::string(c.what) == "columns not a list")
            bad->setObjectForKey(KTSTR("C2"), KTSTR("columns"));
        table->setGeometryWithDescription(c.description);
        EXPECT_EQ(shown(), c.shown) << c.what;
        EXPECT_EQ(hidden(), c.hidden) << c.what;
        EXPECT_EQ(widths(), c.widths) << c.what;
    }
    // A null identifier is a caller's error and fails an assertion, unlike an unknown one, for
    // which the same lookup returns null.
    EXPECT_EQ(failedAssertion([&] { table->getColumnForPreferenceIdentifier(nullptr); }), "ident");
    EXPECT_EQ(failedAssertion([&] { table->scrollColumnToVisible(0); }), "KTNotImplementedException");
}

// Gives the default preferences a file in a temporary folder, so that the test can write a layout,
// drop the preferences from memory and read the layout back without touching the user's own.
class ColumnLayoutPreferencesTest : public ColumnLayoutTest {
protected:
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kt-table-layout-" + std::to_string(getpid()));

    // The folder has to exist before the preferences are pointed at a file in it.
    void SetUp() override
    {
        ColumnLayoutTest::SetUp();
        std::filesystem::create_directories(folder);
        usePreferencesFile();
    }
    // Undoes SetUp backwards: the preferences are reset first, so that nothing refers to the file
    // when its folder is removed.
    void TearDown() override
    {
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
        ColumnLayoutTest::TearDown();
    }
    // The reset comes first, so that the next use of the default preferences starts from the file
    // and not from values still in memory. Calling this a second time therefore acts like a new
    // start of the program.
    void usePreferencesFile()
    {
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "prefs.plist").c_str()));
    }
};

TEST_F(ColumnLayoutPreferencesTest, TheLayoutSurvivesThePreferencesFile)
{
    makeTable(4, 2);
    identifyColumns();
    table->setAutoresizesAllColumnsToFit(false);
    // The order becomes C3, C0, C1, C2. The indexes below refer to this new order: 1 is C0, 2 is
    // C1, and 3 is C2.
    table->moveColumnAtIndexToIndex(3, 0);
    table->getTableColumnAtIndex(1)->setWidth(61);
    table->getTableColumnAtIndex(2)->setSortingAllowed(true);
    table->getTableColumnAtIndex(2)->setSortOrderDirection(1);
    table->getTableColumnAtIndex(2)->setIsSorting(true);
    table->hideTableColumn(table->getTableColumnAtIndex(3));
    // Saved are C3, C0, C1 shown, C2 hidden, and the widths 100, 61, 100. They are copied as plain
    // values because the table they come from is replaced below.
    const std::vector<std::string> savedShown = shown();
    const std::vector<std::string> savedHidden = hidden();
    const std::vector<float> savedWidths = widths();
    KTPreferences::getDefaultPreferences()->setObjectForKey(table->getGeometryDescription(), KTSTR("Key Table"));
    // Writes the file at once; otherwise the reset that follows could lose the layout.
    KTPreferences::getDefaultPreferences()->storeNow();

    // From here on the layout can come only from the file.
    usePreferencesFile();
    window->getRootView()->removeSubview(scrollView.get());
    makeTable(4, 2);
    identifyColumns();
    table->setAutoresizesAllColumnsToFit(false);
    // Makes sure that the new table starts out different, so that the matches below are the work
    // of the restore.
    ASSERT_NE(shown(), savedShown);
    table->setGeometryWithDescription(KTPreferences::getDefaultPreferences()->getObjectForKey(KTSTR("Key Table")));
    EXPECT_EQ(shown(), savedShown);
    EXPECT_EQ(hidden(), savedHidden);
    EXPECT_EQ(widths(), savedWidths);
    // Looked up by identifier and not by index, so that this check does not depend on the restored
    // order.
    KTTableColumn* sortingColumn = table->getColumnForPreferenceIdentifier(KTSTR("C1"));
    ASSERT_NE(sortingColumn, nullptr);
    EXPECT_TRUE(sortingColumn->isSorting());
    EXPECT_EQ(sortingColumn->getSortOrderDirection(), 1);
}

} // namespace
