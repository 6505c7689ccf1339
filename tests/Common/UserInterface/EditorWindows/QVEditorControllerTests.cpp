// The note-editor window in a headless window over a real arrangement: its
// construction, the melody selector and played-tracks pop-up, their places
// after a resize, the title and the score-note strip.
#include "EditorWindowTestSupport.h"

#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/MelodyViews/QVScrollerOverview.h"
#include "Common/UserInterface/Rulers/QVScoreVertiRulerView.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Controls/KTScroller.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "KTUserInterface/Views/KTScrollView.h"

namespace editorwindowtest {
namespace {

// Records what the melody selector and the played-tracks pop-up send.
class SelectorRecordingEditorView : public QVEditorView {
public:
    // Keeps the two pop-ups' actions away from the real editor, which would otherwise act on them;
    // other actions take the normal path through the base class.
    void handleInspectorAction(KTAction* action, float value, KTList* notes) override
    {
        // The action is tested before its name is read, so a null action goes on to the base
        // class.
        if (action && action->getName()->hasPrefix(KTSTR("QVSelect")))
            sent.emplace_back(action->getName()->getCString(), value);
        else
            QVEditorView::handleInspectorAction(action, value, notes);
    }
    // Name and value of each kept action in the order of arrival, so a test can check how many
    // were sent and with which values.
    std::vector<std::pair<std::string, float>> sent;
};

// SetUp stops at an application and a document without a window. Opening is a separate step, so a
// test can first add tracks, store preferences or build the main menu, or can make the controller
// itself.
class EditorControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        application = KTNewObject<TestFamilyApplication>();
        // Must come before a test builds a window that looks up its resources.
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        document = KTNewObject<QVArrangementDocument>();
        // Borrowed from the document, so TearDown does not release it.
        arrangement = document->getArrangement();
    }
    // Returns nothing because a fatal assertion such as ASSERT_NE can only stand in a void
    // function; the results are left in the controller and editor fields.
    void open()
    {
        controller = KTNewObject<QVEditorController>();
        // The controller joins the document before makeWindow, so the window finds a document name
        // for its title. Without this step the title is "Edit Melody", as a test below shows.
        document->_addWindowController(controller);
        controller->makeWindow();
        editor = dynamic_cast<QVEditorView*>(controller->getHrmvView());
        ASSERT_NE(editor, nullptr);
    }
    // Takes things down in the reverse order of their making: window, document, application. The
    // controller is null if a test never made one; one that a test made without open() is closed
    // here too.
    void TearDown() override
    {
        if (controller) {
            controller->close();
            controller->release();
        }
        document->release();
        application->release();
    }
    KTWindow* window() { return controller->getWindow(); }
    // Reads the selector afresh at each call and copies the titles into std::string, so the result
    // stays valid when the pop-up is filled again.
    std::vector<std::string> selectorTitles()
    {
        std::vector<std::string> titles;
        for (int i = 0; i < controller->getMelodySelector()->getItemCount(); ++i)
            titles.push_back(controller->getMelodySelector()->getItemTitleAtIndex(i)->getCString());
        return titles;
    }
    // Puts one note in front of whatever the melody holds. The adopted reference is given up when
    // the function returns; the note then lives on through the melody.
    void addNoteTo(QVMelody* melody)
    {
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        note->initWithValues(0, 0, 1, 6000);
        melody->_insertNoteAtIndex(note.get(), 0);
    }

    // Members are destroyed in reverse order after TearDown has run, so the pool outlives the loop
    // and the preferences, and all three exist before SetUp makes the first object.
    ScopedPool pool;
    HeadlessLoopScope loop;
    TemporaryPreferences preferences;
    // Application, document and controller are owned as raw pointers and released in TearDown;
    // arrangement and editor only point into them.
    TestFamilyApplication* application = nullptr;
    QVArrangementDocument* document = nullptr;
    QVArrangement* arrangement = nullptr;
    QVEditorController* controller = nullptr;
    // Set by open() alone, so it stays null in tests that make the controller themselves.
    QVEditorView* editor = nullptr;
};

TEST_F(EditorControllerTest, TheWindowIsBuiltWithItsSizesQuantiseMenuAndTitle)
{
    open();
    EXPECT_FLOAT_EQ(window()->getContentSize().width, 900);
    // 900 / 1.7, in whole pixels as windows keep their content.
    EXPECT_NEAR(window()->getContentSize().height, 529.41174, 1);
    // The smallest width equals the opening width, so the window can grow wider but not narrower,
    // while its height may shrink from about 529 to 350.
    EXPECT_EQ(window()->getMinContentSize().width, 900);
    EXPECT_EQ(window()->getMinContentSize().height, 350);
    // An unsaved document: its name is "Untitled Arrangement".
    EXPECT_EQ(std::string(window()->getTitle()->getCString()).rfind("Untitled Arrangement", 0), 0u);
    // The same class name also begins the preference keys under which shown panes are stored.
    EXPECT_STREQ(window()->getGeometryName()->getCString(), "QVEditorController");

    KTPullDownButton* quantize = controller->getLogic()->getQuantizeButton();
    ASSERT_NE(quantize, nullptr);
    KTMenu* menu = quantize->getMenu();
    // Eleven choices, a separator and the tempo adaption toggle: 11 + 1 + 1 = 13.
    ASSERT_EQ(menu->getItemCount(), 13);
    const char* titles[] = {"Bar", "1/4", "1/4 T", "1/8", "1/8 T", "1/16", "1/16 T", "1/32", "1/32 T", "Seconds", "SMPTE"};
    for (int i = 0; i < 13; ++i) {
        KTMenuItem* item = menu->getItemAtIndex(i);
        // Tags count from 1 and include the separator, so the item with tag 5 is at index 4. Other
        // tests find items by this rule.
        EXPECT_EQ(item->getTag(), i + 1);
        if (i < 11) {
            EXPECT_STREQ(item->getTitle()->getCString(), titles[i]);
            EXPECT_STREQ(item->getActionName()->getCString(), "QVTakeQuantizeSizeAction");
        }
    }
    EXPECT_TRUE(menu->getItemAtIndex(11)->isSeparatorItem());
    EXPECT_STREQ(menu->getItemAtIndex(12)->getActionName()->getCString(), "QVToggleIsNoteAdaptionToTempoActiveAction");
    EXPECT_NE(controller->getLogic()->getScaleSnapButton(), nullptr);
    EXPECT_NE(controller->getScoreNoteButton(), nullptr);
    EXPECT_TRUE(controller->showsToolBar());
    // The inspector of the current tool lands in the inspector area.
    EXPECT_NO_THROW(controller->getInspectorFrame());
}

// Does not use open(), because that would register the controller with the document.
TEST_F(EditorControllerTest, WithoutADocumentTheTitleStaysEditMelody)
{
    controller = KTNewObject<QVEditorController>();
    controller->makeWindow();
    EXPECT_STREQ(window()->getTitle()->getCString(), "Edit Melody");
}

TEST_F(EditorControllerTest, TheMelodySelectorListsTheTracksAndSendsTheChoice)
{
    // Tops the arrangement up to three tracks, however many a new one has, so that index 2 exists
    // below.
    while (arrangement->getTracks()->getCount() < 3)
        arrangement->addTrack();
    addNoteTo(arrangement->getTrackAtIndex(2)->getMelody());
    open();
    std::vector<std::string> titles = selectorTitles();
    const int tracks = arrangement->getTracks()->getCount();
    // One extra row follows the tracks; with three tracks the selector has four rows and the extra
    // one is at index 3.
    ASSERT_EQ(int(titles.size()), tracks + 1);
    // Rows are numbered from 1 while indexes start at 0, so the track at index 2 appears as number
    // 3.
    EXPECT_EQ(titles[2], "3. (not detected)");
    EXPECT_EQ(titles[0].rfind("1. ", 0), 0u) << titles[0];
    EXPECT_EQ(titles.back(), editor->getCurrentMelody() ? "Remove from Editor" : "Nothing in Editor");
    // The title list covers the tracks only, without the extra last row.
    EXPECT_EQ(controller->getMelodyTitles()->getCount(), tracks);
    // With no melody in the editor the extra row is the selected one, and its index equals the
    // number of tracks.
    if (!editor->getCurrentMelody()) {
        EXPECT_EQ(controller->getMelodySelector()->getSelectedIndex(), tracks);
    }
}

// A pop-up's index is sent as index + 0.5, so row 0 gives 0.5 and row 2 gives 2.5. The selector's
// last row, which stands for no melody, gives -1 instead.
TEST_F(EditorControllerTest, SelectorAndPlayedTracksSendOffsetIndexes)
{
    // A note editor whose view records what the pop-ups send.
    controller = KTNewObject<QVEditorController>();
    document->_addWindowController(controller);
    controller->makeWindow();
    KTRef<SelectorRecordingEditorView> recording = KTRef<SelectorRecordingEditorView>::adopt(
        static_cast<SelectorRecordingEditorView*>((new SelectorRecordingEditorView)->_initNewObject()));
    // Holds a reference to the controller's own view while the recording one takes its place, so
    // that it can be put back before TearDown closes the window.
    KTRef<QVHrmvView> original = KTRef<QVHrmvView>::retain(controller->getHrmvView());
    controller->setHrmvView(recording.get());
    KTPopUpButton* selector = controller->getMelodySelector();
    KTAction* action = KTAction::createWithName(KTSTR("QVSelectEditedMelodyAction"));
    selector->setSelectedIndex(selector->getItemCount() - 1);
    // The action carries no index. The controller reads the selector's current row, which is why
    // one action object can be sent twice with different results.
    controller->handleAction(action);
    selector->setSelectedIndex(0);
    controller->handleAction(action);
    controller->getPlayedTracksPopUp()->setSelectedIndex(2);
    controller->handleAction(KTAction::createWithName(KTSTR("QVSelectPlayedTracksAction")));
    controller->setHrmvView(original.get());
    // Fatal, because the lines below index into the list; exactly three entries also shows that
    // changing a selection sends nothing by itself.
    ASSERT_EQ(recording->sent.size(), 3u);
    EXPECT_FLOAT_EQ(recording->sent[0].second, -1);
    EXPECT_FLOAT_EQ(recording->sent[1].second, 0.5f);
    EXPECT_EQ(recording->sent[2].first, "QVSelectPlayedTracksAction");
    EXPECT_FLOAT_EQ(recording->sent[2].second, 2.5f);
}

// The places are chained from the right edge. At width 1200, with both pop-ups 200 wide, the
// selector covers 988 to 1188, the played-tracks pop-up 780 to 980, the inspector area ends at 776
// and the right margin is 412.
TEST_F(EditorControllerTest, ThePopUpsKeepToTheRightEdgeAfterAResize)
{
    open();
    // Starts at the smallest width, grows and then shrinks, so places that only follow growth, or
    // that add up from one resize to the next, would be noticed.
    for (float width : {900.0f, 1200.0f, 950.0f}) {
        window()->setContentSize(KTMakeSize(width, 600));
        controller->windowDidSize();
        const _KTRect selector = controller->getMelodySelector()->getFrame();
        const _KTRect played = controller->getPlayedTracksPopUp()->getFrame();
        EXPECT_FLOAT_EQ(selector.x + selector.width, width - 12) << width;
        EXPECT_FLOAT_EQ(played.x + played.width, selector.x - 8) << width;
        EXPECT_FLOAT_EQ(selector.y, controller->getInspectorFrame().y);
        EXPECT_FLOAT_EQ(controller->getRightInspectorMargin(), width - played.x - 8);
        const _KTRect area = controller->getInspectorFrame();
        EXPECT_FLOAT_EQ(area.x + area.width, played.x - 4) << width;
        // Both widths stay between 110 and 200 at each window width; only the positions follow the
        // edge.
        for (const _KTRect& r : {selector, played}) {
            EXPECT_GE(r.width, 110);
            EXPECT_LE(r.width, 200);
        }
    }
}

// Mode numbers and pop-up rows are the same: 2 for the arrangement, 1 for the visible tracks, 0
// for the selected track. Each shortcut has to change the editor and the pop-up together.
TEST_F(EditorControllerTest, PlayedTracksShortcutsChooseTheModeAndItem)
{
    open();
    const char* names[] = {"QVSetPlayedTracksToArrangementAction", "QVSetPlayedTracksToVisibleTracksAction", "QVSetPlayedTracksToSelectedTrackAction"};
    const int modes[] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(controller->validateActionName(KTString::createWithCString(names[i])));
        controller->handleAction(KTAction::createWithName(KTString::createWithCString(names[i])));
        EXPECT_EQ(editor->getPlayedTracksMode(), modes[i]);
        EXPECT_EQ(controller->getPlayedTracksPopUp()->getSelectedIndex(), modes[i]);
    }
}

TEST_F(EditorControllerTest, TogglingTheScoreStripTwiceRestoresPreferenceAndVisibleArea)
{
    open();
    KTString* key = KTSTR("QVHrmvViewShowsScoreNotes");
    // Stores a known starting value, so the first toggle is a change to true and the second a
    // change back to false.
    preferences.get()->setObjectForKey(KTNumber::createWithBoolValue(false), key);
    const _KTRect visible = editor->getVisibleRect();
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowScoreNotesAction")));
    EXPECT_TRUE(controller->showsScoreNotes());
    EXPECT_TRUE(preferences.get()->getBoolValueForKey(key));
    // While the strip is shown, createScoreNoteView hands back the view the editor already holds
    // instead of making a second one.
    EXPECT_EQ(editor->getScoreNoteView(), static_cast<KTView*>(controller->createScoreNoteView()));
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowScoreNotesAction")));
    EXPECT_FALSE(controller->showsScoreNotes());
    EXPECT_FALSE(preferences.get()->getBoolValueForKey(key));
    EXPECT_EQ(editor->getScoreNoteView(), nullptr);
    const _KTRect again = editor->getVisibleRect();
    // Compares the edge at y + height, which has to return to its old place once the strip no
    // longer takes up room.
    EXPECT_FLOAT_EQ(again.y + again.height, visible.y + visible.height);
}

TEST_F(EditorControllerTest, StoredPanesReappearInNewWindows)
{
    // The key joins the window class, "_Shows_" and the pane's class. It is stored before open()
    // because the window brings back its panes while it is built.
    preferences.get()->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("QVEditorController_Shows_QVInspectorPlayAlgo"));
    open();
    EXPECT_TRUE(controller->showsViewControllerWithClassname(KTSTR("QVInspectorPlayAlgo")));
    EXPECT_FALSE(controller->showsViewControllerWithClassname(KTSTR("QVInspectorMidiSend")));
}

// The one subview of a class among a view's subviews, or none.
template <typename Wanted>
Wanted* editorSubviewOfClass(KTView* view)
{
    // A null view gives a null list, which ends the loop at once and returns null; otherwise the
    // first match is returned.
    KTList* subviews = view ? view->getSubviews() : nullptr;
    for (int i = 0; subviews && i < subviews->getCount(); ++i)
        if (auto* wanted = dynamic_cast<Wanted*>(subviews->getObjectAtIndex(i)))
            return wanted;
    return nullptr;
}

// The overviews are direct subviews of the two scrollers, while the staff head is the vertical
// ruler of the clip view around the strip, so it can only be reached while the strip is shown.
TEST_F(EditorControllerTest, BothScrollersShowAnOverviewAndTheScoreStripItsStaffHead)
{
    open();
    auto* scrollView = dynamic_cast<KTScrollView*>(editor->getEnclosingScrollView());
    ASSERT_NE(scrollView, nullptr);
    auto* timeOverview = editorSubviewOfClass<QVHorizScrollerOverview>(scrollView->getHorizontalScroller());
    auto* pitchOverview = editorSubviewOfClass<QVVertiScrollerOverview>(scrollView->getVerticalScroller());
    ASSERT_NE(timeOverview, nullptr);
    ASSERT_NE(pitchOverview, nullptr);
    EXPECT_EQ(timeOverview->getHrmvView(), editor) << "the overview finds the editor through its scroll view";
    EXPECT_GT(timeOverview->getFrame().width, 0) << "laid out in the scroller";

    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowScoreNotesAction")));
    ASSERT_TRUE(controller->showsScoreNotes());
    auto* stripClip = dynamic_cast<KTClipView*>(controller->createScoreNoteView()->getSuperview());
    ASSERT_NE(stripClip, nullptr);
    EXPECT_NE(dynamic_cast<QVScoreVertiRulerView*>(stripClip->getVerticalRulerView()), nullptr);
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowScoreNotesAction")));
}

TEST_F(EditorControllerTest, TheMenuChecksFollowTheCurrentWindow)
{
    // The menu items have to exist before the controller becomes current and sets their checks.
    application->setupMainMenu();
    if (arrangement->getTracks()->getCount() == 0)
        arrangement->addTrack();
    open();
    // Makes this controller the application's current one; toggles in a window that is not current
    // leave the checks alone.
    controller->windowDidBecomeMain();
    ASSERT_EQ(application->getCurrentHrmvViewController(), controller);
    KTMenuItem* scoreNotes = application->getScoreNotesMenuItem();
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowScoreNotesAction")));
    EXPECT_TRUE(scoreNotes->isChecked());
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowScoreNotesAction")));
    EXPECT_FALSE(scoreNotes->isChecked());

    // Both audio-to-MIDI items and the play-algorithm item show the panes of the current window.
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowMidiIOAction")));
    // One pane drives two menu items, so both have to change with a single toggle.
    EXPECT_TRUE(application->getAudioToMidiViewMenuItem()->isChecked());
    EXPECT_TRUE(application->getAudioToMidiMidiMenuItem()->isChecked());
    EXPECT_FALSE(application->getPlayAlgorithmMenuItem()->isChecked());
    // The algorithm pane opens while the MIDI pane is still shown, and then the MIDI pane closes,
    // which shows that the two checks do not depend on each other.
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowAlgorithmAction")));
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowMidiIOAction")));
    EXPECT_FALSE(application->getAudioToMidiViewMenuItem()->isChecked());
    EXPECT_TRUE(application->getPlayAlgorithmMenuItem()->isChecked());
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowAlgorithmAction")));

    // The correct-definition item: checked exactly while the editor defines its melody.
    QVMelody* melody = arrangement->getTrackAtIndex(0)->getMelody();
    addNoteTo(melody);
    // The null pointer ends the argument list.
    editor->addMelodies(KTList::createWithObjects(melody, nullptr));
    ASSERT_EQ(editor->getCurrentMelody(), melody);
    KTMenuItem* correct = application->getCorrectDefinitionMenuItem();
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleCorrectDefinitionToolAction")));
    EXPECT_EQ(correct->isChecked(), editor->isInSimpleMelodyDefinitionMode());
    // The line above only ties the check to the editor's mode and would also hold if both were
    // false; this one shows that the tool was really switched on.
    EXPECT_TRUE(correct->isChecked());
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleCorrectDefinitionToolAction")));
    EXPECT_FALSE(correct->isChecked());

    KTMenuItem* tonal = application->getTonalScoreDisplayMenuItem();
    // The flag is set on the melody itself and not through an action, so updateMenu has to be
    // called for the check to follow.
    melody->setNotesHaveTonalMeaning(false);
    controller->updateMenu();
    EXPECT_FALSE(tonal->isChecked());
    melody->setNotesHaveTonalMeaning(true);
    controller->updateMenu();
    EXPECT_TRUE(tonal->isChecked());
}

TEST_F(EditorControllerTest, TheQuantiseMenuReachesTheEditorsGridThroughItsController)
{
    open();
    KTMenu* menu = controller->getLogic()->getQuantizeButton()->getMenu();
    auto choose = [&](int tag) {
        KTMenuItem* item = menu->getItemAtIndex(tag - 1);
        KTAction* action = KTAction::createWithName(item->getActionName());
        // The eleven choices share one action name, so the sending item is what tells them apart.
        action->setSendingMenuItem(item);
        // The items are aimed at the editor view, which hands the choice on.
        editor->handleAction(action);
    };
    // Starts outside the bar display, so that the return to mode 0 after choosing a grid is a
    // visible change.
    editor->setTimeDisplayMode(2);
    choose(5); // "1/8 T"
    EXPECT_EQ(editor->getTimeDisplayMode(), 0) << "a grid returns the display to bars";
    EXPECT_EQ(editor->getCurrentQuantizeQuanta(), 1024);
    EXPECT_TRUE(menu->getItemAtIndex(4)->isChecked());
    choose(10); // "Seconds"
    EXPECT_EQ(editor->getTimeDisplayMode(), 1);
    EXPECT_EQ(editor->getQuantizeQuanta(), 1024) << "seconds keep the grid";
    EXPECT_TRUE(menu->getItemAtIndex(9)->isChecked());
    choose(1); // "Bar"
    EXPECT_EQ(editor->getCurrentQuantizeQuanta(), -1);
}

// Each window keeps its own pane state, and the shared menu shows that of the current one: shown
// in the first window, hidden in the second, so the check goes on, off and on again as they take
// turns.
TEST_F(EditorControllerTest, TheWindowThatBecomesCurrentTakesThePaneChecksWithIt)
{
    application->setupMainMenu();
    open();
    controller->windowDidBecomeMain();
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowMidiIOAction")));
    KTMenuItem* midiPane = application->getAudioToMidiViewMenuItem();
    ASSERT_TRUE(midiPane->isChecked());
    KTRef<QVEditorController> other = KTRef<QVEditorController>::adopt(KTNewObject<QVEditorController>());
    document->_addWindowController(other.get());
    other->makeWindow();
    EXPECT_TRUE(other->showsViewControllerWithClassname(KTSTR("QVInspectorMidiSend"))) << "stored for the class";
    // Hides the pane in the second window only; the first one still shows it.
    other->handleAction(KTAction::createWithName(KTSTR("QVToggleShowMidiIOAction")));
    EXPECT_TRUE(midiPane->isChecked()) << "a window that is not current changes nothing";
    other->windowDidBecomeMain();
    EXPECT_FALSE(midiPane->isChecked());
    controller->windowDidBecomeMain();
    EXPECT_TRUE(midiPane->isChecked());
    // Closed here because TearDown only knows the first controller.
    other->close();
    controller->handleAction(KTAction::createWithName(KTSTR("QVToggleShowMidiIOAction")));
}

} // namespace
} // namespace editorwindowtest
