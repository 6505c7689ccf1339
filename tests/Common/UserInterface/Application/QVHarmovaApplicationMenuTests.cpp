// The family's menu bar, read back from the menu records: its menus and
// items in order with their actions and keys, the conditional items, the
// check marks taken from the preferences, the held item references, the
// bug-report text and the keys handed to the shortcut handler; and the
// documentation menu and help folders beside the program.
#include "FamilyPreferencesTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Diagnostics/KTBugReport.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"

#include <fstream>

namespace {

// The family's menus are built without a window and read back as text, so that whole menus can be
// compared with a table. A fixture adds the building and reading helpers to the shared preferences
// fixture; row makes the expected lines and rowsOf the actual ones, both passing keys through
// keyOf. Tests set switches, stored preferences or folders first and build afterwards, because the
// menus take their items and check marks from that state while being built. Null text is written
// as "(nil)", so a missing value shows in a failure message instead of crashing.
std::string menuTextOf(KTString* value) { return value ? value->getCString() : "(nil)"; }

// A key description as the shortcut handler writes it back, so that the
// tables' spelling and the handler's compare equal.
std::string keyOf(KTString* description)
{
    KTEvent* event = description ? KTEvent::createKeyEventWithKeyDescription(description) : nullptr;
    return event ? menuTextOf(event->getKeyDescription()) : menuTextOf(description);
}

// One expected line in the form rowsOf produces. Without a key, row("Open Recent",
// "KTOpenRecentDocument") gives "Open Recent|KTOpenRecentDocument|(nil)".
std::string row(const char* title, const char* action, const char* key = nullptr)
{
    return std::string(title) + "|" + action + "|" + keyOf(key ? KTString::createWithCString(key) : nullptr);
}

class MenuBarTest : public FamilyPreferencesTest {
protected:
    void TearDown() override
    {
        // The items go while the application is still there; the base class takes down the rest
        // afterwards.
        application->getMainMenu()->removeAllItems();
        FamilyPreferencesTest::TearDown();
    }
    // Anything that should influence the menus must be set before this call.
    KTMenu* build()
    {
        application->setupMainMenu();
        return application->getMainMenu();
    }
    // The title must be one in the bar, as the item found is used without a null check. Call build
    // first.
    KTMenu* menu(const char* title) { return application->getMainMenu()->getItemWithTitle(text(title))->getSubmenu(); }
    // "title|action|key" per item, "-" for a separator, "title>" for a submenu.
    static std::vector<std::string> rowsOf(KTMenu* menu)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < menu->getItemCount(); ++i) {
            KTMenuItem* item = menu->getItemAtIndex(i);
            // Separators and submenus are sorted out first, since only a plain item is described
            // by its action and key.
            if (item->isSeparatorItem())
                rows.push_back("-");
            else if (item->hasSubmenu())
                rows.push_back(menuTextOf(item->getTitle()) + ">");
            else
                rows.push_back(menuTextOf(item->getTitle()) + "|" + menuTextOf(item->getActionName()) + "|"
                    + keyOf(item->getEquivalentKeyDescription()));
        }
        return rows;
    }
    void makeFile(const std::string& path)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the menus look for it. Its content does not matter.
        std::ofstream(path) << "x";
    }
};

} // namespace

TEST_F(MenuBarTest, TheEightMenusFollowInOrderAndFileListsItsItems)
{
    KTMenu* bar = build();
    std::vector<std::string> titles;
    for (int i = 0; i < bar->getItemCount(); ++i)
        titles.push_back(menuTextOf(bar->getItemAtIndex(i)->getTitle()));
    // The application menu is not among these items; it appears only in the platform's own bar.
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Definition", "View", "Navigation", "MIDI", "Window", "Help"}));
    EXPECT_EQ(rowsOf(menu("File")),
        (std::vector<std::string>{row("New Arrangement", "KTNewDocument", "Command-n"), row("Open...", "KTOpenDocument", "Command-o"),
            row("Open Recent", "KTOpenRecentDocument"), "-", row("Tunebay...", "QVShowFileBrowserAction", "Command-Shift-b"), "-",
            row("Import Audio File...", "QVAddMelodyAction", "Command-Shift-o"), row("Insert Empty Tracks...", "QVAddTrackAction", "Command-+"),
            row("Remove Selected Track", "QVRemoveTrackAction", "Command--"), "-", row("Save Arrangement", "KTSaveDocument", "Command-s"),
            row("Save Arrangement As...", "KTSaveDocumentAs", "Command-Shift-s"), row("Save Audio...", "QVExportAudioAction", "Command-e"),
            row("Save Audio to MIDI...", "QVExportMidiAction"), row("Revert to Saved", "performRevert")}));
    EXPECT_EQ(rowsOf(menu("Navigation")), (std::vector<std::string>{row("Create Marker", "QVCreateMarkerAction"), "Scroll to>", "Zoom to>",
                                              "Delete Marker>"}));
    // The exact size guards the position of the document window separator, which another test
    // expects at index 11.
    EXPECT_EQ(rowsOf(menu("Window")).size(), 15u);
}

TEST_F(MenuBarTest, TheConditionalItemsFollowTheirSwitches)
{
    // Both switches are read while the menu is built, so they are set before it.
    application->addsEmptyTracks = false;
    QVHarmovaProcessor::setPolyphonicAlgorithmEnabled(false);
    build();
    std::vector<std::string> file = rowsOf(menu("File"));
    // Rows 0 to 5 are New, Open, Open Recent, a separator, Tunebay and a separator, which puts the
    // import item at 6. Row 7 would normally be "Insert Empty Tracks..."; a separator there means
    // that the remove item has gone as well.
    EXPECT_EQ(file[6], row("Import Audio File...", "QVAddMelodyAction", "Command-Shift-o"));
    EXPECT_EQ(file[7], "-") << "the separator follows the import item directly";
    int resets = 0;
    // The loop variable hides the row function here. Adding the comparison counts the titles that
    // begin with "Reset Detection".
    for (const std::string& row : rowsOf(menu("Definition")))
        resets += row.rfind("Reset Detection", 0) == 0;
    EXPECT_EQ(resets, 2);
    // Without help folders, Help begins with "FAQ" and has no slide show.
    std::vector<std::string> help = rowsOf(menu("Help"));
    EXPECT_EQ(help.front(), row("FAQ", "QVOpenFAQWebSiteAction"));
    EXPECT_EQ(help.size(), 6u) << "five web items and the bug-report item";
}

TEST_F(MenuBarTest, HelpListsWhatLiesBesideTheProgram)
{
    // Help looks for its folders below this one, so they must exist before build is called.
    application->installFolder = folder + "/Zephra";
    makeFile(folder + "/Zephra/Documentation/User_Guide.1.5.English.pdf");
    makeFile(folder + "/Zephra/Tour/index.html");
    makeFile(folder + "/Zephra/Tutorials/Basics/index.html");
    makeFile(folder + "/Zephra/Tutorials/Empty/readme.txt");
    // The empty folder is enough for the slide show item; no file is needed in it.
    std::filesystem::create_directories(folder + "/Zephra/Slides");
    build();
    std::vector<std::string> help = rowsOf(menu("Help"));
    // Three items for the folders, five web items, a separator and the slide show fill rows 0 to
    // 9, and at least one more row follows. The check also keeps the indexes below in range.
    ASSERT_GE(help.size(), 11u);
    EXPECT_EQ(help[0], "Documentation>");
    EXPECT_EQ(help[1], row("Show Experience Tour", "QVShowExperienceTourAction"));
    EXPECT_EQ(help[2], "Tutorials>");
    EXPECT_EQ(help[8], "-");
    EXPECT_EQ(help[9], row("Show Slide Show", "QVShowSlideShowAction", "Control-Left"));
    // The language and the extension are dropped from the file name: "User_Guide.1.5.English.pdf"
    // leaves "User_Guide.1.5", which is shown as "User Guide 1.5".
    EXPECT_EQ(rowsOf(menu("Help")->getItemAtIndex(0)->getSubmenu()), std::vector<std::string>{row("User Guide 1.5", "openDocumentation")});
    EXPECT_EQ(rowsOf(application->getTutorialsMenuItem()->getSubmenu()), std::vector<std::string>{row("Basics", "QVOpenTutorialAction")})
        << "a tutorial without a page is left out";
}

TEST_F(MenuBarTest, KeysOfTheTablesAreTheItemsAccelerators)
{
    KTMenu* bar = build();
    struct Case {
        const char* action;
        const char* key;
    };
    // Two of the keys are the plus and minus signs. In "Command--" the last character is the key
    // and the one before it the separator, so a plain split at the minus sign would lose it.
    for (Case c : {Case{"QVShowFileBrowserAction", "Command-Shift-b"}, Case{"QVAddTrackAction", "Command-+"},
             Case{"QVRemoveTrackAction", "Command--"}, Case{"QVPasteUsingReplacedPitchPositionsAction", "Command-Alt-v"},
             Case{"KTDelete", "Backspace"}, Case{"QVEditAdvancedMelodyDefinitionAction", "Command-Shift-Alt-d"}}) {
        KTMenuItem* item = bar->getItemWithActionName(text(c.action));
        ASSERT_NE(item, nullptr) << c.action;
        EXPECT_EQ(keyOf(item->getEquivalentKeyDescription()), keyOf(text(c.key))) << c.action;
        // Building the menu also registers the key with the shortcut handler under the action's
        // name.
        EXPECT_NE(KTShortCutHandler::defaultShortCutHandler()->getKeyDownEventForActionName(text(c.action)), nullptr)
            << "the handler took the item's key as its default: " << c.action;
    }
    KTMenuItem* tonal = application->getTonalScoreDisplayMenuItem();
    ASSERT_NE(tonal, nullptr);
    EXPECT_EQ(menuTextOf(tonal->getTitle()), "Show Pitched Notation on selected Track");
    EXPECT_EQ(menuTextOf(tonal->getEquivalentKeyDescription()), "");
    // An item without a key must not leave an entry in the handler.
    EXPECT_EQ(KTShortCutHandler::defaultShortCutHandler()->getKeyDownEventForActionName(KTSTR("QVToggleMelodyNotesHaveTonalMeaningAction")), nullptr);
}

TEST_F(MenuBarTest, AUsersKeyReplacesTheDefaultOfTheTable)
{
    KTEvent* own = KTEvent::createKeyEventWithKeyDescription(KTSTR("Command-Alt-u"));
    // The user's key is registered before the menu is built; build must then show it and not put
    // the table's key in its place.
    KTShortCutHandler::defaultShortCutHandler()->setKeyDownForActionName(own, KTSTR("QVShowFileBrowserAction"));
    KTMenu* bar = build();
    KTMenuItem* item = bar->getItemWithActionName(KTSTR("QVShowFileBrowserAction"));
    EXPECT_EQ(keyOf(item->getEquivalentKeyDescription()), keyOf(KTSTR("Command-Alt-u")));
}

TEST_F(MenuBarTest, AFirstLaunchChecksAndStoresTheDefaults)
{
    build();
    // The panes are not installed in this test. When they are, autoscrolling starts checked, as
    // the last test shows.
    EXPECT_FALSE(application->getAutoscrollingMenuItem()->isChecked());
    EXPECT_FALSE(application->getCompoundNotesMenuItem()->isChecked());
    EXPECT_TRUE(application->getPitchCurveMenuItem()->isChecked());
    EXPECT_TRUE(application->alwaysWantsToShowPitchCurve());
    EXPECT_FALSE(application->getSeparationsMenuItem()->isChecked());
    EXPECT_TRUE(application->getSmpteMenu()->getItemAtIndex(0)->isChecked());
    EXPECT_TRUE(application->getIgnoreHoursMenuItem()->isChecked());
    EXPECT_EQ(application->getMidiMode(), 1);
    EXPECT_TRUE(application->getMidiMenu()->getItemAtIndex(1)->isChecked());
    // The MIDI menu marks two things at once: item 1 for the mode itself and item 6 for the
    // channel mode that belongs to it.
    EXPECT_TRUE(application->getMidiMenu()->getItemAtIndex(6)->isChecked()) << "mode 1, all channels to the selected track";
    EXPECT_FALSE(application->getMidiMenu()->getItemAtIndex(7)->isChecked());
    struct Stored {
        const char* key;
        int value;
    };
    for (Stored s : {Stored{"KTFollowCursor", 0}, Stored{"QVAlwaysShowPitchCurve", 1}, Stored{"QVAlwaysShowSeparations", 0},
             Stored{"KTShouldSelectNoteGroups", 0}, Stored{"QVSmpteType", 0}, Stored{"QVSmpteIgnoreHours", 1}, Stored{"QVMidiInMode", 1}}) {
        // Several defaults are 0, so the test first asserts that a value is stored; the number
        // alone might not tell a stored 0 from a missing one.
        ASSERT_NE(stored(s.key), nullptr) << s.key;
        EXPECT_EQ(store()->getIntValueForKey(text(s.key)), s.value) << s.key;
    }
    EXPECT_TRUE(store()->getBoolValueForKey(KTSTR("QVAskIfCustomDetectionParametersAreActive")));
}

TEST_F(MenuBarTest, StoredDisplayStateIsShownAndAnUnknownSmpteTypeChecksNothing)
{
    set("KTFollowCursor", KTNumber::createWithBoolValue(true));
    set("QVSmpteType", KTNumber::createWithIntValue(7));
    set("QVMidiInMode", KTNumber::createWithIntValue(3));
    set("QVAskIfCustomDetectionParametersAreActive", KTNumber::createWithBoolValue(false));
    // The menu items number the types 0 to 3, so the stored 7 matches none of them and leaves them
    // unchecked.
    build();
    EXPECT_TRUE(application->getAutoscrollingMenuItem()->isChecked());
    for (int tag = 0; tag < 4; ++tag)
        EXPECT_FALSE(application->getSmpteMenu()->getItemAtIndex(tag)->isChecked()) << tag;
    // The unknown type is kept as it is, neither limited to the range nor replaced by the default.
    EXPECT_EQ(application->getSmpteType(), 7);
    EXPECT_TRUE(application->getMidiMenu()->getItemAtIndex(3)->isChecked());
    EXPECT_FALSE(application->getMidiMenu()->getItemAtIndex(6)->isChecked()) << "mode 3 checks no channel mode";
    // The test stored false, so true here means that building the menu overwrote it.
    EXPECT_TRUE(store()->getBoolValueForKey(KTSTR("QVAskIfCustomDetectionParametersAreActive"))) << "every launch asks again";
}

TEST_F(MenuBarTest, TheHeldItemsAndTheBugReportTextAreSet)
{
    // The references are filled in by build, so callers must expect null before it.
    EXPECT_EQ(application->getUndoMenuItem(), nullptr);
    build();
    EXPECT_EQ(menuTextOf(application->getOpenRecentMenuItem()->getTitle()), "Open Recent");
    EXPECT_EQ(menuTextOf(application->getUndoMenuItem()->getActionName()), "KTUndo");
    EXPECT_EQ(menuTextOf(application->getRedoMenuItem()->getActionName()), "KTRedo");
    EXPECT_EQ(menuTextOf(application->getUndoHistoryMenuItem()->getTitle()), "Undo History");
    // This separator is held as a place marker: 11 rows of the Window menu come before it and 3
    // after it.
    EXPECT_TRUE(application->getDocumentWindowMenuItem()->isSeparatorItem());
    EXPECT_EQ(menu("Window")->getIndexOfItem(application->getDocumentWindowMenuItem()), 11);
    EXPECT_EQ(menuTextOf(application->getScoreNotesMenuItem()->getActionName()), "QVToggleShowScoreNotesAction");
    EXPECT_EQ(menuTextOf(application->getCorrectDefinitionMenuItem()->getActionName()), "QVToggleCorrectDefinitionToolAction");
    EXPECT_EQ(application->getLockArrangementSoundRangeMenuItem(), nullptr);
    EXPECT_EQ(menuTextOf(application->getPlayAlgorithmMenuItem()->getActionName()), "QVToggleShowAlgorithmAction");
    // The same command is held as two separate items, so a change to one does not reach the other.
    EXPECT_NE(application->getAudioToMidiViewMenuItem(), application->getAudioToMidiMidiMenuItem());
    EXPECT_EQ(menuTextOf(application->getVariableTempoEditingMenuItem()->getActionName()), "QVEnableTempoEditingByMovingBackgroundAction");
    EXPECT_EQ(menuTextOf(application->getTempoRecordingMenuItem(2)->getActionName()), "QVTakeTimeFromTempoTappingAction");
    // The marker submenus exist from the start but are empty, which is why rowsOf shows them with
    // ">".
    for (KTMenuItem* item : {application->getScrollToMenuItem(), application->getZoomToMenuItem(), application->getDeleteMarkerMenuItem()})
        EXPECT_EQ(item->getSubmenu()->getItemCount(), 0);
    EXPECT_EQ(application->getPortamentoMenu()->getItemAtIndex(2)->getTag(), 2);
    // The text is compared in full, including its spacing and line breaks, so any change of
    // wording has to be made here too.
    EXPECT_EQ(menuTextOf(KTBugReport::getDefaultBugReportText()),
        "ENTER DETAILS HERE...\n\n... this can help a lot in chasing and fixing the bug:\n- what did you do before the crash ?"
        "\n\t- did you run in Rewire- or HarmovaBridge-mode ?\n\t- what kind of file did you use (16 bit, 24 bit, 44. 1 kHz, 96 kHz, "
        "..., mono / stereo, short / long, etc...) ?\n\t- can you reproduce the crash or not ?\n\nThanks for your help!");
}

TEST_F(MenuBarTest, DocumentationTitlesKeepVersionNumbers)
{
    struct Case {
        const char* name;
        const char* title;
    };
    // Underscores become spaces, and so do dots, except between two digits. In
    // "Release.Notes.2.0.1.Final" the dots around "Notes" and before "Final" turn into spaces,
    // while "2.0.1" stays whole.
    for (Case c : {Case{"User_Guide.1.5", "User Guide 1.5"}, Case{"Quick.Start", "Quick Start"}, Case{"Manual", "Manual"},
             Case{"Release.Notes.2.0.1.Final", "Release Notes 2.0.1 Final"}})
        EXPECT_EQ(menuTextOf(application->getTitleForDocumentationMenu(text(c.name))), c.title) << c.name;
    // Null is passed through and not turned into a title.
    EXPECT_EQ(application->getTitleForDocumentationMenu(nullptr), nullptr);
    // A manual's file named beyond ASCII keeps every letter in its title.
    EXPECT_EQ(KTSystemTextForString(application->getTitleForDocumentationMenu(
                  KTStringForSystemText("Handbuch_f\xC3\xBCr.\xE9\x8C\xB2\xE9\x9F\xB3.2.0"))),
        "Handbuch f\xC3\xBCr \xE9\x8C\xB2\xE9\x9F\xB3 2.0");
}

TEST_F(MenuBarTest, ThePanesInstalledBeforeTheMenuStartAutoscrollingChecked)
{
    // Order is the point here: the panes store their default first, and build then finds a value
    // and keeps it instead of storing its own.
    preferences->installPreferenceControllers();
    build();
    EXPECT_TRUE(application->getAutoscrollingMenuItem()->isChecked()) << "the panes stored KTFollowCursor YES";
    // Installing the panes made the preferences object an observer, so it is removed before the
    // fixture goes down.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(preferences.get(), nullptr, nullptr);
}
