// The plug-in page over a catalogue of the test's own: where its controls
// sit, what each column shows, how it sorts, what switching a plug-in asks
// and stores, which binaries a rescan hands on, and the log window.
#include "KTAudioUITestSupport.h"
#include "Support/KTScriptedAlertDismissal.h"

#include "KTAudio/PlugIns/KTAudioPlugInBinary.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/PlugIns/KTAudioVSTPlugIn.h"
#include "KTAudio/UserInterface/Preferences/KTAudioPlugInPrefCtrl.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTButton.h"
#include "KTUserInterface/Preferences/KTPreferencesPanel.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Tables/KTTableColumn.h"
#include "KTUserInterface/Text/KTTextView.h"
#include "KTUserInterface/Views/KTScrollView.h"
#include "KTUserInterface/Windows/KTWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <stdlib.h>

namespace {

// Runs the plug-in preference page inside a real preferences panel, with every alert answered by a
// function instead of a person. storeCatalogue writes made-up descriptions into a preferences file
// in a temporary folder and drops the cached catalogue, show puts the page into the panel, and the
// tests then ask the page for its cell values or send it actions by name. runAlert notes what each
// alert said in alerts() and answers from alertAnswer, so a test sets the answer before it sends
// the action. The catalogue has to be stored before show, because the page lists what it finds
// then.
struct Alert {
    std::string text, defaultButton, alternateButton;
};
// The alert runner is a plain function pointer and cannot carry state, so the record lives in a
// static that runner and tests both reach. It grows over a whole test; SetUp empties it, and a
// test that wants to count from zero again clears it itself.
std::vector<Alert>& alerts()
{
    static std::vector<Alert> list;
    return list;
}
// What runAlert returns next: 0 stands for the default button and 1 for the alternate one, as the
// test of the crashed plug-in uses them. It stays in force until changed, so several alerts in a
// row get the same answer.
int alertAnswer = 0;

// kScriptedAlertDismissal answers as Escape does.
int runAlert(const KTString*, const KTString* text, const KTString* defaultButton, const KTString* alternateButton,
    const KTString* otherButton, int harmlessAnswer)
{
    // Noted before the answer is worked out, so a dismissed alert counts like an answered one. An
    // alert without an alternate button is kept with an empty string in that place.
    alerts().push_back({testUtf8(const_cast<KTString*>(text)), testUtf8(const_cast<KTString*>(defaultButton)),
        alternateButton ? testUtf8(const_cast<KTString*>(alternateButton)) : ""});
    // The dismissal value is a marker and not a button number. It has to be turned into an answer
    // from the buttons this alert has and the answer its caller named as harmless; returned as it
    // is, it would reach the caller as an unknown button.
    if (alertAnswer == kScriptedAlertDismissal)
        return answerOfScriptedDismissal(alternateButton, otherButton, harmlessAnswer);
    return alertAnswer;
}

// One plug-in of a stored catalogue. Tests fill it by position in braces, so the order of the
// fields matters. The title also becomes the identifier and the stem of the binary's names, and a
// null log means no test results are set.
struct Entry {
    const char* title;
    const char* manufacturer;
    KTAudioPlugInType type;
    KTAudioPlugInValidationState state;
    bool enabled;
    const char* version;
    const char* log;
};

// Gives each test its own folder, preferences file, panel and page. The search path, the
// preferences, the catalogue and the alert runner belong to the whole process, so whatever SetUp
// changes there TearDown has to put back, or the next test would start from it.
class KTAudioPlugInPrefCtrlTest : public AudioUserInterfaceTest {
protected:
    void SetUp() override
    {
        AudioUserInterfaceTest::SetUp();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zephra-plugin-page-XXXXXX";
        folder = mkdtemp(pattern);
        std::filesystem::create_directories(folder / "vst");
        // Scans look at an empty folder of the test's own only.
        setenv("VST_PATH", (folder / "vst").c_str(), 1);
        KTAudioVSTPlugIn::setFolder(nullptr);
        KTPreferences::_resetDefaultPreferences();
        // Everything the page stores goes to a file in the test's folder. The path is set after
        // the reset, so the preferences that are created next belong to that file.
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder / "Preferences.plist").c_str()));
        // A catalogue left in memory by an earlier test would hide the one stored here. Once
        // released, it is built again from the preferences when it is next asked for.
        KTAudioPlugInDescription::_releaseCatalogue();
        KTSetAlertPanelRunner(&runAlert);
        alerts().clear();
        alertAnswer = 0;
        panel = KTRef<KTPreferencesPanel>::adopt(KTNewObject<KTPreferencesPanel>());
        panel->setWindowWidth(600);
        // The page is made before the test stores its catalogue. That works as long as the page
        // reads its descriptions when it is shown and not when it is constructed.
        page = KTRef<KTAudioPlugInPrefCtrl>::adopt(KTNewObject<KTAudioPlugInPrefCtrl>());
    }
    void TearDown() override
    {
        if (panel->getWindow())
            panel->close();
        // Closes what a test left open, such as the log window. Counting down keeps the remaining
        // indexes right when a closing window drops out of the list.
        for (int i = KTWindow::getOpenWindows()->getCount() - 1; i >= 0; --i)
            static_cast<KTWindow*>(KTWindow::getOpenWindows()->getObjectAtIndex(i))->close();
        KTAudioPlugInDescription::_releaseCatalogue();
        KTSetAlertPanelRunner(nullptr);
        KTPreferences::_resetDefaultPreferences();
        unsetenv("VST_PATH");
        // With an error code remove_all reports a failure there instead of throwing, so a folder
        // that cannot be deleted does not end the teardown before the base class has had its turn.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        AudioUserInterfaceTest::TearDown();
    }
    // The stored catalogue the page will list (besides the built-in reverb).
    void storeCatalogue(std::initializer_list<Entry> entries)
    {
        KTList* list = KTList::createWithObjects(nullptr);
        for (const Entry& e : entries) {
            KTRef<KTAudioPlugInDescription> d = KTRef<KTAudioPlugInDescription>::adopt(KTNewObject<KTAudioPlugInDescription>());
            KTString* title = KTString::createWithCString(e.title);
            // The names of the binary come from the title: "Two" gives "test/Two" and "Two
            // binary". The second form is what the rescan and log tests look for, which shows that
            // the page went to the binary and not to the description.
            d->setBinary(KTAudioPlugInBinary::createWithParameters(KTAudioPlugInKindInternal,
                KTString::createWithFormat("test/%s", e.title), KTString::createWithFormat("%s binary", e.title),
                KTString::createWithCString(e.version)));
            // The title doubles as the identifier, so the titles within one catalogue have to
            // differ.
            d->_setIdentifier(title);
            d->_setTitle(title);
            d->_setManufacturer(KTString::createWithCString(e.manufacturer));
            d->_setKind(KTAudioPlugInKindInternal);
            d->_setType(e.type);
            d->setValidationState(e.state);
            d->setIsEnabled(e.enabled);
            if (e.log)
                d->setLastTestResults(KTString::createWithCString(e.log));
            list->addObject(d.get());
        }
        // This is the key the page itself stores under, which lets tests read the same entry back
        // after a switch. The catalogue is released only after the list is in place, so that the
        // next access reads the new list.
        KTPreferences::getDefaultPreferences()->setObjectForKey(list, KTSTR("KTAudioKnownPlugIns2"));
        KTAudioPlugInDescription::_releaseCatalogue();
    }
    void show()
    {
        panel->addPreferenceController(KTSTR("Plug-Ins"), page.get());
        panel->orderFront();
    }
    // Hands the action straight to the page, as a control would, without clicking anything.
    // Whether the matching button is enabled therefore plays no part.
    void act(const char* name) { page->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }
    // Reads a column through the same methods the table uses to fill its cells, top row first. It
    // suits text columns only: the switch column holds KTNumber values, which the cast to KTString
    // would misread.
    std::vector<std::string> column(KTTableColumn* c)
    {
        std::vector<std::string> values;
        for (int row = 0; row < page->getTableViewRowCount(page->getTableView()); ++row)
            values.push_back(testUtf8(static_cast<KTString*>(page->getValueForTableViewRow(page->getTableView(), row, c))));
        return values;
    }
    // Looks the title up in the page's own list, whose order is the order of the table rows, so
    // the result can be used for selecting and for cell values alike. It is -1 when the title is
    // not listed, and changes when the list is sorted again.
    int rowOf(const char* title)
    {
        KTList* rows = page->getDescriptions();
        for (int i = 0; i < rows->getCount(); ++i)
            if (static_cast<KTAudioPlugInDescription*>(rows->getObjectAtIndex(i))->getTitle()->isEqualToCString(title))
                return i;
        return -1;
    }
    // The title has to be listed, as the row goes to the list unchecked. The pointer is borrowed
    // from the page's list.
    KTAudioPlugInDescription* described(const char* title)
    {
        return static_cast<KTAudioPlugInDescription*>(page->getDescriptions()->getObjectAtIndex(rowOf(title)));
    }

    std::filesystem::path folder;
    KTRef<KTPreferencesPanel> panel;
    KTRef<KTAudioPlugInPrefCtrl> page;
};

// The page's rows start at the panel's row origin: x 26, y 42.
constexpr float kPlugInPageX = 26;
constexpr float kPlugInPageY = 42;

// Positions are in the window's coordinates, so each one contains the page origin. From top to
// bottom: boxes at 42, table from 70 to 242, buttons at 250, which leaves a gap of 8 under the
// table.
TEST_F(KTAudioPlugInPrefCtrlTest, KindBoxesAreOffAtFirstAboveTheTableAndTheButtonsBelow)
{
    storeCatalogue({{"Echo", "Acme", KTAudioPlugInTypeEffect, KTAudioPlugInPassed, true, "1.0", nullptr}});
    show();
    // The page is offered a height of 999 and still asks for 228, so its height does not come from
    // the space on offer.
    EXPECT_EQ(page->getSizeForSize(KTMakeSize(500, 999)).height, 228);
    const float w = panel->getWindow()->getContentSize().width - 2 * kPlugInPageX;
    const float h = 228;
    EXPECT_EQ(page->getAudioUnitBox()->getIntValue(), 0);
    EXPECT_EQ(page->getVSTBox()->getIntValue(), 0);
    EXPECT_EQ(page->getAudioUnitBox()->getFrame().y, kPlugInPageY);
    EXPECT_EQ(page->getAudioUnitBox()->getFrame().x, kPlugInPageX + 1);
    // The second box starts at half the width, cut to a whole number. For a width of 549 the half
    // is 274.5, and the box sits 274 to the right of the first one.
    EXPECT_EQ(page->getVSTBox()->getFrame().x, kPlugInPageX + 1 + float(int(w * 0.5f)));
    const _KTRect scroll = page->getScrollView()->getFrame();
    EXPECT_EQ(scroll.y, kPlugInPageY + 28);
    EXPECT_EQ(scroll.height, h - 56);
    EXPECT_EQ(scroll.width, w);
    EXPECT_EQ(page->getScrollView()->getAutoresizingMask(), KTViewWidthSizable | KTViewHeightSizable);
    EXPECT_EQ(page->getRescanButton()->getFrame().y, kPlugInPageY + h - 20);
    EXPECT_EQ(page->getLogButton()->getFrame().x, kPlugInPageX + 158);
    // The table stretches with the page while the button keeps its size and lets the space above
    // it grow, so it stays at the bottom edge.
    EXPECT_EQ(page->getLogButton()->getAutoresizingMask(), KTViewMinYMargin);
    EXPECT_FALSE(page->getLogButton()->isEnabled());
    EXPECT_EQ(page->getTableView()->getNumberOfRows(), page->getDescriptions()->getCount());
}

TEST_F(KTAudioPlugInPrefCtrlTest, ColumnsShowSwitchTitleManufacturerVerdictAndVersionEffectsBeforeInstruments)
{
    storeCatalogue({
        {"Zither", "Strings Inc", KTAudioPlugInTypeInstrument, KTAudioPlugInPassed, true, "2.1", nullptr},
        {"Crashy", "Bad Co", KTAudioPlugInTypeEffect, KTAudioPlugInNoVerdict, false, "0.9", nullptr},
        {"Gone", "Old Co", KTAudioPlugInTypeEffect, KTAudioPlugInMissing, false, "1.0", nullptr},
        {"Broken", "Old Co", KTAudioPlugInTypeEffect, KTAudioPlugInFailed, false, "1.1", nullptr},
    });
    show();
    const std::vector<std::string> titles = column(page->getTitleColumn());
    ASSERT_EQ(titles.back(), "Zither") << "instruments follow the effects";
    const int crashy = rowOf("Crashy");
    const int zither = rowOf("Zither");
    KTTableView* table = page->getTableView();
    EXPECT_EQ(testUtf8(static_cast<KTString*>(page->getValueForTableViewRow(table, crashy, page->getValidityColumn()))), "Invalid");
    EXPECT_EQ(testUtf8(static_cast<KTString*>(page->getValueForTableViewRow(table, rowOf("Gone"), page->getValidityColumn()))),
        "Not installed");
    EXPECT_EQ(testUtf8(static_cast<KTString*>(page->getValueForTableViewRow(table, rowOf("Broken"), page->getValidityColumn()))),
        "Not available");
    EXPECT_EQ(testUtf8(static_cast<KTString*>(page->getValueForTableViewRow(table, zither, page->getValidityColumn()))), "OK");
    EXPECT_EQ(testUtf8(static_cast<KTString*>(page->getValueForTableViewRow(table, zither, page->getManufacturerColumn()))),
        "Strings Inc");
    // The switch and the version column are fetched by position, 0 and 4. Moving or inserting
    // columns means changing these numbers too.
    KTTableColumn* enabled = table->getTableColumnAtIndex(0);
    KTTableColumn* version = table->getTableColumnAtIndex(4);
    EXPECT_TRUE(static_cast<KTNumber*>(page->getValueForTableViewRow(table, zither, enabled))->getBoolValue());
    EXPECT_FALSE(static_cast<KTNumber*>(page->getValueForTableViewRow(table, crashy, enabled))->getBoolValue());
    EXPECT_EQ(testUtf8(static_cast<KTString*>(page->getValueForTableViewRow(table, zither, version))), "2.1");
    // Row 999 lies past the end. The page has to answer with empty text there instead of reaching
    // into its list.
    EXPECT_EQ(testUtf8(static_cast<KTString*>(page->getValueForTableViewRow(table, 999, version))), "");
    // Plug-ins that are not there draw grey; the others in the table's colour.
    EXPECT_NE(page->getTextColorForTableViewRow(table, rowOf("Gone"), page->getTitleColumn()), nullptr);
    // A null colour leaves the choice to the table. Crashy is switched off and "Invalid" but still
    // installed, so it is not greyed: the colour tells about presence, not about the verdict.
    EXPECT_EQ(page->getTextColorForTableViewRow(table, crashy, page->getTitleColumn()), nullptr);
}

TEST_F(KTAudioPlugInPrefCtrlTest, SortingByTitleOrManufacturerIgnoresCase)
{
    storeCatalogue({
        {"B plug", "zeta", KTAudioPlugInTypeEffect, KTAudioPlugInPassed, true, "1", nullptr},
        {"a plug", "Alpha", KTAudioPlugInTypeEffect, KTAudioPlugInPassed, true, "1", nullptr},
        {"c plug", "beta", KTAudioPlugInTypeEffect, KTAudioPlugInPassed, true, "1", nullptr},
    });
    show();
    std::vector<std::string> titles = column(page->getTitleColumn());
    // The built-in reverb is listed along with the stored entries and would turn up somewhere in
    // the sorted titles, so it is taken out before comparing.
    titles.erase(std::remove(titles.begin(), titles.end(), "Reverb"), titles.end());
    // The mixed case is what makes this a test: compared by character codes, "B plug" would come
    // first, since B is 66 and a is 97.
    EXPECT_EQ(titles, (std::vector<std::string>{"a plug", "B plug", "c plug"}));

    // The sort state is set on the columns by hand, so the title column has to be switched off as
    // well as the other on. Nothing moves until _reloadDescriptions reads the state; direction 1
    // means descending.
    page->getTitleColumn()->setIsSorting(false);
    page->getManufacturerColumn()->setIsSorting(true);
    page->getManufacturerColumn()->setSortOrderDirection(1);
    page->_reloadDescriptions();
    titles = column(page->getTitleColumn());
    titles.erase(std::remove(titles.begin(), titles.end(), "Reverb"), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"B plug", "c plug", "a plug"})) << "zeta, beta, Alpha descending";
}

TEST_F(KTAudioPlugInPrefCtrlTest, APlugInThatCrashedAsksBeforeItIsSwitchedOn)
{
    storeCatalogue({
        {"Crashy", "Bad Co", KTAudioPlugInTypeEffect, KTAudioPlugInNoVerdict, false, "1", nullptr},
        {"Gone", "Old Co", KTAudioPlugInTypeEffect, KTAudioPlugInMissing, false, "1", nullptr},
        {"Fine", "Good Co", KTAudioPlugInTypeEffect, KTAudioPlugInPassed, true, "1", nullptr},
    });
    show();
    // Kept across all the toggles below, which relies on a toggle changing this very object and
    // not replacing it in the list.
    KTAudioPlugInDescription* crashy = described("Crashy");
    // The toggle action works on the selected row. The selection is made once and stays, so every
    // toggle below meets the same plug-in.
    page->getTableView()->selectRow(rowOf("Crashy"), false);
    alertAnswer = 0;
    act("KTTogglePlugInActiveAction");
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].text, "Don't activate this plugin. It caused crashes in the past.");
    EXPECT_EQ(alerts()[0].defaultButton, "OK");
    EXPECT_EQ(alerts()[0].alternateButton, "Activate Anyway");
    EXPECT_FALSE(crashy->isEnabled()) << "OK leaves it off";
    // So do Escape and the close box, which used to answer "Activate Anyway".
    alertAnswer = kScriptedAlertDismissal;
    act("KTTogglePlugInActiveAction");
    EXPECT_EQ(alerts().size(), 2u);
    EXPECT_FALSE(crashy->isEnabled()) << "dismissed";

    alertAnswer = 1;
    act("KTTogglePlugInActiveAction");
    EXPECT_TRUE(crashy->isEnabled());
    auto* stored = KTCast<KTList>(KTPreferences::getDefaultPreferences()->getObjectForKey(KTSTR("KTAudioKnownPlugIns2")));
    ASSERT_NE(stored, nullptr);
    // Compares by identity: the stored list holds the description the page works on, so the new
    // switch state is in the preferences without a separate copy to keep in step.
    EXPECT_TRUE(stored->containsObjectIdenticalTo(crashy));

    alerts().clear();
    act("KTTogglePlugInActiveAction");
    EXPECT_FALSE(crashy->isEnabled());
    EXPECT_TRUE(alerts().empty()) << "switching off asks nothing";

    // Called directly, without selection or action. The refusal for a missing plug-in is silent:
    // the switch stays off and no alert is recorded, unlike for one that crashed.
    page->setPlugInDescriptionActive(described("Gone"), true);
    EXPECT_FALSE(described("Gone")->isEnabled()) << "a plug-in not installed cannot be switched";
    page->setPlugInDescriptionActive(described("Fine"), false);
    EXPECT_FALSE(described("Fine")->isEnabled());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(KTAudioPlugInPrefCtrlTest, ARescanHandsOnTheSelectedRowsBinariesInSelectionOrder)
{
    storeCatalogue({
        {"One", "A", KTAudioPlugInTypeEffect, KTAudioPlugInPassed, true, "1", nullptr},
        {"Two", "A", KTAudioPlugInTypeEffect, KTAudioPlugInPassed, true, "1", nullptr},
        {"Three", "A", KTAudioPlugInTypeEffect, KTAudioPlugInPassed, true, "1", nullptr},
    });
    show();
    EXPECT_EQ(page->getSelectedPluginBinaries()->getCount(), 0);
    page->getTableView()->selectRow(rowOf("Two"), false);
    // The second argument adds to the selection where false replaces it. Two is picked before One
    // although One stands higher in the table, so a result in row order would fail the checks
    // below.
    page->getTableView()->selectRow(rowOf("One"), true);
    KTList* binaries = page->getSelectedPluginBinaries();
    ASSERT_EQ(binaries->getCount(), 2);
    EXPECT_EQ(testUtf8(static_cast<KTAudioPlugInBinary*>(binaries->getObjectAtIndex(0))->getTitle()), "Two binary");
    EXPECT_EQ(testUtf8(static_cast<KTAudioPlugInBinary*>(binaries->getObjectAtIndex(1))->getTitle()), "One binary");
    act("KTRescanAudioPlugInAction");
    // A rescan may change which plug-ins are listed, so the table is compared with the page's list
    // as it is now and not with a fixed number.
    EXPECT_EQ(page->getTableView()->getNumberOfRows(), page->getDescriptions()->getCount());
    EXPECT_NE(KTPreferences::getDefaultPreferences()->getObjectForKey(KTSTR("KTAudioKnownPlugIns2")), nullptr);
}

TEST_F(KTAudioPlugInPrefCtrlTest, TheLogButtonFollowsTheSelectionAndOpensTheLogWindow)
{
    storeCatalogue({
        {"Logged", "A", KTAudioPlugInTypeEffect, KTAudioPlugInPassed, true, "1", "Opened.\nProcessed 512 frames."},
        {"Quiet", "A", KTAudioPlugInTypeEffect, KTAudioPlugInPassed, true, "1", nullptr},
    });
    show();
    page->getTableView()->selectRow(rowOf("Quiet"), false);
    // The select action is sent by hand after the row is chosen from code, since it is what makes
    // the page look at the selection again and set the button.
    act("KTSelectAudioPlugInAction");
    EXPECT_FALSE(page->getLogButton()->isEnabled());
    page->getTableView()->selectRow(rowOf("Logged"), false);
    act("KTSelectAudioPlugInAction");
    EXPECT_TRUE(page->getLogButton()->isEnabled());

    const int before = KTWindow::getOpenWindows()->getCount();
    act("KTShowAudioPlugInLogAction");
    ASSERT_EQ(KTWindow::getOpenWindows()->getCount(), before + 1);
    KTWindow* log = nullptr;
    for (int i = 0; i < KTWindow::getOpenWindows()->getCount(); ++i) {
        auto* window = static_cast<KTWindow*>(KTWindow::getOpenWindows()->getObjectAtIndex(i));
        // The log window is found by elimination, as the open window that is not the panel's. The
        // count checked above makes sure that exactly one was added.
        if (window != panel->getWindow())
            log = window;
    }
    ASSERT_NE(log, nullptr);
    // The title names the binary, not the plug-in, because one binary can hold several plug-ins.
    EXPECT_EQ(testUtf8(log->getTitle()), "Log for Logged binary");
    auto* text = KTCast<KTTextView>(log->getRootView()->getSubviews()->getObjectAtIndex(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(testUtf8(text->getString()), "Opened.\nProcessed 512 frames.");
}

TEST_F(KTAudioPlugInPrefCtrlTest, SwitchingAKindStoresItAndRescansTheCatalogue)
{
    storeCatalogue({{"Echo", "Acme", KTAudioPlugInTypeEffect, KTAudioPlugInPassed, true, "1.0", nullptr}});
    show();
    // Setting the value only changes the box. The page learns of it through sendAction, which has
    // to come second so that it reads the new value.
    page->getVSTBox()->setIntValue(1);
    page->getVSTBox()->sendAction();
    EXPECT_TRUE(KTAudioPlugInDescription::isPlugInKindEnabled(KTAudioPlugInKindVST));
    EXPECT_FALSE(KTAudioPlugInDescription::isPlugInKindEnabled(KTAudioPlugInKindAudioUnit));
    // Echo is of the internal kind, so the rescan after switching VST on must leave it listed.
    EXPECT_NE(rowOf("Echo"), -1);
    page->getVSTBox()->setIntValue(0);
    page->getVSTBox()->sendAction();
    EXPECT_FALSE(KTAudioPlugInDescription::isPlugInKindEnabled(KTAudioPlugInKindVST));
}

} // namespace
