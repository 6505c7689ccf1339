// The preferences window: its window and pop-up, the layout of a group's
// rows, choosing groups and the hidden group revealed by a typed code.
#include "Definitions/KTDefinitionTestSupport.h"
#include "KTUITestSupport.h"

#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Preferences/KTPreferenceController.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Views/KTBoxView.h"

#include "KTFoundation/Runtime/KTException.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A row of a fixed height that records where it was laid out.
class TestFixedRow : public KTPreferenceController {
    // Stands in for real rows in the layout tests: its height is known in advance and it makes no
    // controls, so the expected positions depend on the panel alone.
    KT_DECLARE_CLASS(TestFixedRow)
public:
    // Takes whatever width is offered and answers with its own height, so the panel decides the
    // one and the row the other.
    _KTSize getSizeForSize(_KTSize offered) override { return KTMakeSize(offered.width, height); }
    void addViewsToPreferencesController(KTPreferencesPanel* panel, _KTRect frame) override
    {
        // The base class goes first; if it raises, neither a frame nor a journal entry is recorded
        // for a layout that did not happen.
        KTPreferenceController::addViewsToPreferencesController(panel, frame);
        frames.push_back(frame);
        testJournal().push_back("add " + name);
    }
    void removeViewsFromPreferencesController() override
    {
        // Written before the base class takes the views away. The journal is shared by all rows,
        // so the order of removing one row and adding another can be read from it.
        testJournal().push_back("remove " + name);
        KTPreferenceController::removeViewsFromPreferencesController();
    }
    float height = 20;
    // Stays empty for rows made without addRow; the tests that do so do not look at the journal.
    std::string name;
    // Grows by one with each layout, so a size of 1 also proves that the row was not laid out
    // twice.
    std::vector<_KTRect> frames;
};

} // namespace

KT_IMPLEMENT_CLASS(TestFixedRow, KTPreferenceController)

namespace {

std::vector<std::string> titlesOf(KTPopUpButton* popUp)
{
    std::vector<std::string> titles;
    for (int i = 0; i < popUp->getItemCount(); ++i)
        titles.push_back(popUp->getItemTitleAtIndex(i)->getCString());
    return titles;
}

class KTPreferencesPanelTest : public DefinitionTest {
protected:
    void SetUp() override
    {
        DefinitionTest::SetUp();
        // The shared panel outlives a single test, so it is dropped before and after each one.
        KTPreferencesPanel::_resetDefaultPreferencesController();
        // The journal is shared too, and entries of an earlier test would break the exact
        // comparisons below.
        testJournal().clear();
    }
    void TearDown() override
    {
        panel->close();
        KTPreferencesPanel::_resetDefaultPreferencesController();
        DefinitionTest::TearDown();
    }
    // One name serves as key, title and journal name. The returned pointer is not an owning one:
    // the local reference ends here, and the row lives on because the panel holds it. It must not
    // be used once that panel is gone.
    TestFixedRow* addRow(const char* group, const std::string& name, float height)
    {
        KTRef<TestFixedRow> row = KTRef<TestFixedRow>::adopt(KTNewObject<TestFixedRow>());
        row->setKey(KTString::createWithCString(name.c_str()));
        row->setTitle(KTString::createWithCString(name.c_str()));
        row->name = name;
        row->height = height;
        panel->addPreferenceController(KTString::createWithCString(group), row.get());
        return row.get();
    }
    KTRef<KTPreferencesPanel> panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
};

TEST_F(KTPreferencesPanelTest, TheWindowIsAWidthSizablePanelWithTheGroupPopUpOnTopOfTheBox)
{
    addRow("Hardware", "a", 20);
    addRow("Files", "b", 20);
    addRow("Hardware", "c", 20);
    // Rows are laid out when the panel opens, so the width is set before that.
    panel->setWindowWidth(450);
    panel->orderFront();
    KTWindow* window = panel->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isPanel());
    EXPECT_STREQ(window->getTitle()->getCString(), "Preferences");
    EXPECT_TRUE(window->isWidthSizable());
    EXPECT_FALSE(window->isHeightSizable());
    EXPECT_EQ(window->getMinContentSize().width, 450);
    EXPECT_EQ(window->getMinContentSize().height, 150);
    KTPopUpButton* popUp = panel->getGroupPopUp();
    ASSERT_NE(popUp, nullptr);
    const _KTRect f = popUp->getFrame();
    EXPECT_EQ(std::vector<float>({f.x, f.y, f.width, f.height}), std::vector<float>({26, 14, 150, 20}));
    EXPECT_STREQ(popUp->getActionName()->getCString(), "KTChoosePreferenceGroupAction");
    EXPECT_EQ(popUp->getResponder(), panel.get());
    // Groups in the order their titles were first used; rows of one title form one group.
    EXPECT_EQ(titlesOf(popUp), (std::vector<std::string>{"Hardware", "Files"}));
    // Only the first group is laid out. Row b belongs to "Files" and gets no views until that
    // group is chosen.
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"add a", "add c"}));
    // The space left beside the pop-up: it starts 8 after the pop-up's right end, 26 + 150 + 8 =
    // 184, and reaches the right end of the rows, 184 + 240 = 424.
    const _KTRect pullDown = panel->getPullDownButtonRect();
    EXPECT_EQ(std::vector<float>({pullDown.x, pullDown.y, pullDown.width, pullDown.height}), std::vector<float>({184, 14, 240, 20}));
}

TEST_F(KTPreferencesPanelTest, RowsAreStackedWithGapsAndTheWindowTakesTheirHeightButAtLeast150)
{
    // Rows start at 42 and are 8 apart: 42 + 20 + 8 = 70, then 70 + 16 + 8 = 94. The last one ends
    // at 94 + 34 = 128, and 26 below it gives 154. The short group would come to 86 + 26 = 112 and
    // is raised to 150. The box follows the window, not the rows: it ends 14 above the bottom, 24
    // + 116 = 140 and 24 + 112 = 136.
    struct Case {
        const char* what;
        std::vector<float> heights;
        std::vector<float> ys;
        float contentHeight;
        _KTRect box;
    } cases[] = {
        {"three rows", {20, 16, 34}, {42, 70, 94}, 154, {14, 24, 422, 116}},
        {"a short group", {20, 16}, {42, 70}, 150, {14, 24, 422, 112}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KTPreferencesPanel::_resetDefaultPreferencesController();
        // A new panel for each case, so that the rows of the case before are not stacked above
        // these.
        panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        std::vector<TestFixedRow*> rows;
        for (size_t i = 0; i < c.heights.size(); ++i)
            rows.push_back(addRow("Hardware", "row" + std::to_string(i), c.heights[i]));
        panel->setWindowWidth(450);
        panel->orderFront();
        for (size_t i = 0; i < rows.size(); ++i) {
            // Stops the test before the first frame is read, should the row not have been laid
            // out.
            ASSERT_EQ(rows[i]->frames.size(), 1u);
            EXPECT_EQ(rows[i]->frames[0].x, 26);
            EXPECT_EQ(rows[i]->frames[0].y, c.ys[i]);
            EXPECT_EQ(rows[i]->frames[0].width, 398);
            EXPECT_EQ(rows[i]->frames[0].height, c.heights[i]);
        }
        EXPECT_EQ(panel->getWindow()->getContentSize().height, c.contentHeight);
        const _KTRect box = panel->getBoxView()->getFrame();
        EXPECT_EQ(std::vector<float>({box.x, box.y, box.width, box.height}), std::vector<float>({c.box.x, c.box.y, c.box.width, c.box.height}));
        panel->close();
    }
}

TEST_F(KTPreferencesPanelTest, ChoosingAGroupSwapsTheRowsOnceAndUnknownTitlesAreLogged)
{
    addRow("Hardware", "a", 20);
    addRow("Files", "b", 40);
    panel->setPreferenceControllerHeightSizable(KTSTR("Files"), true);
    panel->setWindowWidth(450);
    panel->orderFront();
    // Forgets the "add a" of the opening, so that the journal shows the change of group alone.
    testJournal().clear();

    panel->chooseGroupWithTitle(KTSTR("Files"));
    // "Files" is already the current group, so this second choice leaves the rows alone; otherwise
    // the journal would also hold a removal and a second adding of b.
    panel->chooseGroupAtIndex(1);
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"remove a", "add b"}));
    EXPECT_EQ(panel->getGroupPopUp()->getSelectedIndex(), 1);
    // Being height-sizable belongs to the group and is passed on to the window when the group is
    // chosen. Going back to "Hardware" takes it away again.
    EXPECT_TRUE(panel->getWindow()->isHeightSizable());

    LogCapture log;
    panel->chooseGroupWithTitle(KTSTR("Nope"));
    EXPECT_TRUE(log.contains("Preferences Group Nope not found."));
    // An unknown title changes nothing but the log: the group chosen before stays current.
    EXPECT_EQ(panel->getCurrentGroupIndex(), 1);

    // The pop-up's action chooses its selected group.
    panel->getGroupPopUp()->setSelectedIndex(0);
    panel->getGroupPopUp()->sendAction();
    EXPECT_EQ(panel->getCurrentGroupIndex(), 0);
    EXPECT_FALSE(panel->getWindow()->isHeightSizable());
}

TEST_F(KTPreferencesPanelTest, TheHiddenGroupShowsAfterItsCodeIsTypedEvenAfterOtherKeys)
{
    addRow("Hardware", "a", 20);
    // The title is rebuilt from its characters by addRow, so the panel has to know the hidden
    // group by the text of its title.
    addRow(KTPreferencesPanel::getHiddenGroupTitle()->getCString(), "secret", 20);
    panel->setWindowWidth(450);
    panel->orderFront();
    EXPECT_EQ(titlesOf(panel->getGroupPopUp()), (std::vector<std::string>{"Hardware"}));

    // The panel compares the last six characters typed, and keys it does not consume count as
    // well. After five keys it holds "xplqp"; the sixth makes "xplqpl", which is full but wrong.
    // From then on each key pushes out the oldest, until the tenth completes the code. Had "x" not
    // been counted, the sixth key would still have been consumed.
    struct Key {
        const char* characters;
        bool consumed;
    } keys[] = {
        // Shorter than the code: consumed when the key is part of it.
        {"x", false}, {"p", true}, {"l", true}, {"q", false}, {"p", true},
        // As long as the code: consumed only once the code is in.
        {"l", false}, {"o", false}, {"v", false}, {"i", false}, {"k", true},
        // Revealed: keys are the window's again.
        {"p", false},
    };
    for (const Key& key : keys)
        EXPECT_EQ(panel->handleKeyDown(KTString::createWithCString(key.characters), 0), key.consumed) << key.characters;
    EXPECT_TRUE(panel->isHiddenGroupRevealed());
    EXPECT_EQ(titlesOf(panel->getGroupPopUp()).size(), 2u);
    // Revealing the group also chooses it, without a further call; the journal shows the row swap
    // that comes with it.
    EXPECT_EQ(panel->getCurrentGroupIndex(), 1);
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"add a", "remove a", "add secret"}));
}

TEST_F(KTPreferencesPanelTest, AnOnlyHiddenGroupShowsNothingUntilItsCodeIsTyped)
{
    addRow(KTPreferencesPanel::getHiddenGroupTitle()->getCString(), "secret", 20);
    panel->setWindowWidth(450);
    panel->orderFront();
    // The window still opens, with an empty pop-up and no rows.
    EXPECT_EQ(panel->getGroupPopUp()->getItemCount(), 0);
    EXPECT_TRUE(testJournal().empty());
    // Several characters may come in one call; they count as if typed one after the other.
    EXPECT_TRUE(panel->handleKeyDown(KTSTR("plovik"), 0));
    EXPECT_EQ(testJournal(), (std::vector<std::string>{"add secret"}));
    EXPECT_EQ(panel->getGroupPopUp()->getSelectedIndex(), 0);
}

TEST_F(KTPreferencesPanelTest, NilGroupsAndRowsAreRefused)
{
    KTRef<TestFixedRow> row = KTRef<TestFixedRow>::adopt(KTNewObject<TestFixedRow>());
    // Refused means that an assertion is raised. The calls are caught one by one, so all four are
    // tried even though each of them raises.
    for (auto call : std::vector<std::function<void()>>{
             [&] { panel->addPreferenceController(nullptr, row.get()); },
             [&] { panel->addPreferenceController(KTSTR("Hardware"), nullptr); },
             [&] { row->setKey(nullptr); },
             [&] { row->setTitle(nullptr); },
         }) {
        KTException* failure = KTCatchException(call);
        ASSERT_NE(failure, nullptr);
        EXPECT_STREQ(failure->getName()->getCString(), "KTAssertionException");
    }
}

// The window the user works in, and the preferences of the scratch folder.
class KTPreferencesPanelPlaceTest : public KTPreferencesPanelTest {
protected:
    void SetUp() override
    {
        KTPreferencesPanelTest::SetUp();
        // The preferences object is dropped before the path is changed, so that the next use makes
        // one for the scratch folder, and stored window places cannot come from or reach another
        // test.
        KTPreferences::_resetDefaultPreferences();
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath(scratchPath("prefs")));
        working = makeWindow();
        working->setFrame(KTMakeRect(40, 60, 300, 200));
        working->orderFront();
        // Makes this window the one the user works in, with a frame far from where the tests
        // expect Preferences.
        application->_setMainWindow(working.get());
        // The tests below open the panel without filing a row themselves.
        addRow("Hardware", "a", 20);
    }
    void TearDown() override
    {
        // The application lets go of the window before it is closed and released.
        application->_setMainWindow(nullptr);
        working->close();
        KTPreferences::_resetDefaultPreferences();
        KTPreferencesPanelTest::TearDown();
    }
    RecordingApplicationScope application;
    KTRef<KTWindow> working;
};

TEST_F(KTPreferencesPanelPlaceTest, AWindowNeverPlacedOpensWhereNewWindowsOpenWhateverWindowIsInFront)
{
    panel->orderFront();
    const _KTRect first = panel->getWindow()->getFrame();
    KTString* place = panel->getWindow()->getGeometryName();
    ASSERT_NE(place, nullptr);
    // Kept by a reference of its own, because the name is still needed after the panel and its
    // window are closed.
    KTRef<KTString> placeName = KTRef<KTString>::retain(place);
    panel->close();
    // As at a first start: no place stored.
    KTPreferences::getDefaultPreferences()->setObjectForKey(nullptr, placeName.get());
    // The window the user works in moved to where Preferences opened: the
    // next Preferences still opens there, over it.
    working->setFrame(KTMakeRect(first.x, first.y, 300, 200));
    KTRef<KTPreferencesPanel> again = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
    // The temporary reference lasts until the end of this statement, so the panel must take hold
    // of the row during the call.
    again->addPreferenceController(KTSTR("Hardware"), KTRef<TestFixedRow>::adopt(KTNewObject<TestFixedRow>()).get());
    again->orderFront();
    // Had the place been derived from the window in front, which now has the same origin, the new
    // window would have been shifted away from it.
    EXPECT_EQ(again->getWindow()->getFrame().x, first.x);
    EXPECT_EQ(again->getWindow()->getFrame().y, first.y);
    again->close();
}

TEST_F(KTPreferencesPanelPlaceTest, AWindowTheUserPlacedOpensWhereItWasLeft)
{
    panel->orderFront();
    // Moves the window and keeps its size, so the place is the one thing that changes.
    panel->getWindow()->setFrame(KTMakeRect(500, 400, panel->getWindow()->getFrame().width, panel->getWindow()->getFrame().height));
    // Written out explicitly, before closing, so that the second panel can find the place under
    // the name both windows share.
    panel->getWindow()->storeGeometryInPreferences();
    panel->close();
    // The next run's first opening.
    KTRef<KTPreferencesPanel> again = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
    again->addPreferenceController(KTSTR("Hardware"), KTRef<TestFixedRow>::adopt(KTNewObject<TestFixedRow>()).get());
    again->orderFront();
    EXPECT_EQ(again->getWindow()->getFrame().x, 500);
    EXPECT_EQ(again->getWindow()->getFrame().y, 400);
    again->close();
}

TEST_F(KTPreferencesPanelTest, TheSharedPanelIsMadeOnce)
{
    // The first call after the reset in SetUp makes the panel, the second returns the same one. It
    // is separate from the fixture's own panel.
    KTPreferencesPanel* shared = KTPreferencesPanel::getDefaultPreferencesController();
    EXPECT_EQ(KTPreferencesPanel::getDefaultPreferencesController(), shared);
    // The widths of a panel nobody has set up. The layout tests replace the 300 by 450 and leave
    // the label width as it is.
    EXPECT_EQ(shared->getWindowWidth(), 300);
    EXPECT_EQ(shared->getLabelWidth(), 100);
}

} // namespace
