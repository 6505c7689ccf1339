// The online help window over a small folder of pages, in a headless window
// beside a melody-view controller whose arrangement is the current one:
// normal links are followed, action links drive the application and are
// not, and a page can open only example arrangements inside its folder.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Melody/QVMelody.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVArrangementController.h"
#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "Common/UserInterface/Panels/QVOnlineHelp.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "KTUserInterface/Views/KTClipView.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeMarker.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTURL.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Controls/KTHtmlView.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Platform/Html/PlatformHtmlRenderer.h"

#include <filesystem>
#include <fstream>

namespace hrmvtest {
namespace {

// Records the names of the actions its links make instead of running them.
class RecordingOnlineHelp : public QVOnlineHelp {
public:
    // The name is stored before the action can run, so a test can read it whether or not the
    // action is passed on. While runs is false the base class never sees the action, and the test
    // checks only which name was cut from the link.
    void dispatchAction(KTAction* action) override
    {
        names.push_back(testUtf8(action->getName()));
        if (runs)
            QVOnlineHelp::dispatchAction(action);
    }
    std::vector<std::string> names;
    // Tests of an action's effects set this to true first. It starts false, so the invented names
    // in the name-cutting test reach no real action.
    bool runs = false;
};

// SetUp sets this to zero for each test, and the arrangement-name test does so again before each
// name it tries.
int gAlerts = 0;
// Stands in for the alert panel: it counts the call, shows nothing and returns 0 at once, so a
// test never waits for a button.
int countAlert(const KTString*, const KTString*, const KTString*, const KTString*, const KTString*, int)
{
    ++gAlerts;
    return 0;
}

// Each test gets its own folder, panel and alert count. The panel is created without a root file
// or a visible window; tests that need a page on screen call showTour, the others hand links
// straight to the panel.
class OnlineHelpTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zephra-online-help-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::create_directories(folder + "/Tour/English.lproj");
        // The relative link tests ordinary navigation between the two pages, the action link tests
        // a click that must not navigate. The titles tell the tests which page is showing.
        write("Tour/English.lproj/one.html", "<title>One</title><a href='two.html'>two</a>"
                                              "<a href='action://QVNullAction?leftLocator=1.0&rightLocator=5.0'>locate</a>");
        write("Tour/English.lproj/two.html", "<title>Two</title><p>Page two</p>");
        // The links work on the arrangement of the current controller, so the fixture's controller
        // has to be current before a test sends one.
        application->setCurrentHrmvViewController(controller);
        help = KTRef<RecordingOnlineHelp>::adopt(new RecordingOnlineHelp);
        help->initObject();
        gAlerts = 0;
        KTSetAlertPanelRunner(&countAlert);
    }
    void TearDown() override
    {
        KTSetAlertPanelRunner(nullptr);
        // Some tests never bring the panel to the front, so the window is closed only if there is
        // one.
        if (help->getWindow())
            help->closeWindow();
        // The panel goes while the application, the current controller and the page folder are
        // still there. The base class is torn down last, in reverse of SetUp.
        help = KTRef<RecordingOnlineHelp>();
        application->setCurrentHrmvViewController(nullptr);
        std::filesystem::remove_all(folder);
        HrmvViewTest::TearDown();
    }

    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read by the next one. It creates no folders: the parent folder must exist already.
    void write(const std::string& name, const std::string& text) { std::ofstream(folder + "/" + name, std::ios::binary) << text; }
    KTFilePath* path(const std::string& name) { return KTFilePathForSystemPath((folder + "/" + name).c_str()); }
    // Asks the panel the question the view would ask on a click, without needing a loaded page.
    // True means the view should follow the link, false that the panel has dealt with it.
    bool link(const char* url) { return help->htmlViewWillHandleLink(help->getHtmlView(), KTURL::createWithURLEncodedCString(url)); }
    // The cast is unchecked and the result may be null; showTour asserts that it is there once the
    // window has been ordered front.
    Platform::HtmlRenderer* renderer() { return static_cast<Platform::HtmlRenderer*>(help->getHtmlView()->getPrivate()); }
    void showTour()
    {
        // The root file is set before the window comes to the front, and the title check then
        // proves that the first page was really loaded.
        help->setRootFilePath(path("Tour/English.lproj/one.html"));
        help->orderWindowFront();
        ASSERT_NE(renderer(), nullptr);
        ASSERT_EQ(renderer()->getTitle(), "One");
    }

    std::string folder;
    KTRef<RecordingOnlineHelp> help;
};

TEST_F(OnlineHelpTest, ANullActionLinkOnlySetsTheLocators)
{
    help->runs = true;
    // The range starts as 0 to 8, which shares neither end with the link's 1 to 5, so a link that
    // did nothing would fail the test.
    arrangement->setArrangementPlayRange(0, 8, false);
    // The values the link does not mention are read beforehand and later compared exactly, without
    // a tolerance, because they must not be written at all.
    const float pitch = arrangement->getArrangementPitch();
    const double tempo = arrangement->getArrangementPlayTempo();
    const bool loop = arrangement->getArrangementLoopMode();
    const double position = arrangement->getArrangementCurrentPos();

    EXPECT_FALSE(link("action://QVNullAction?leftLocator=1.0&rightLocator=5.0"));

    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 1.0);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeEndPos(), 5.0);
    EXPECT_EQ(arrangement->getArrangementPitch(), pitch);
    EXPECT_EQ(arrangement->getArrangementPlayTempo(), tempo);
    EXPECT_EQ(arrangement->getArrangementLoopMode(), loop);
    EXPECT_EQ(arrangement->getArrangementCurrentPos(), position);
    EXPECT_TRUE(application->calls.empty()) << "no transport call";
}

TEST_F(OnlineHelpTest, NormalLinksAreFollowedIntoTheHistoryActionLinksAreNot)
{
    help->runs = true;
    showTour();
    KTHtmlView* view = help->getHtmlView();
    ASSERT_EQ(renderer()->followLink("two.html"), 0);
    EXPECT_EQ(renderer()->getTitle(), "Two");
    // Two entries are expected, one for the root page and one for the link just followed. The
    // position is kept as the mark for the checks after going back.
    const int entries = view->getHistory()->getCount();
    const int position = view->getHistoryPosition();
    EXPECT_EQ(entries, 2);

    // One step back leaves both entries in place with the first page showing. An action link
    // wrongly treated as a page would now change the title, the count or the position.
    view->goBack();
    ASSERT_EQ(renderer()->getTitle(), "One");
    // This goes through the renderer and not through link(), so the way from the page to the
    // panel's answer is covered too.
    renderer()->followLink("action://QVNullAction?leftLocator=1.0&rightLocator=5.0");
    EXPECT_EQ(renderer()->getTitle(), "One") << "the page stays";
    EXPECT_EQ(view->getHistory()->getCount(), entries);
    EXPECT_EQ(view->getHistoryPosition(), position - 1);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeStartPos(), 1.0);
    EXPECT_DOUBLE_EQ(arrangement->getArrangementPlayRangeEndPos(), 5.0);

    // The buttons' actions move through the same history.
    KTRef<KTAction> forward = KTRef<KTAction>::retain(KTAction::createWithName(KTSTR("KTActionGoForward")));
    // Going forward reaches the second page only if the action link left the forward entry alone.
    help->handleAction(forward.get());
    EXPECT_EQ(renderer()->getTitle(), "Two");
}

TEST_F(OnlineHelpTest, SettingTheSameRootFileAgainDoesNotReload)
{
    // Before a first root file is set there is no URL to compare with, and the getter returns
    // null.
    EXPECT_EQ(help->getRootUrl(), nullptr);
    showTour();
    // The test moves away from the root page first. A reload would bring the title back to One,
    // which would go unnoticed if the root page were still showing.
    renderer()->followLink("two.html");
    ASSERT_EQ(renderer()->getTitle(), "Two");

    help->setRootFilePath(path("Tour/English.lproj/one.html"));
    EXPECT_EQ(renderer()->getTitle(), "Two");
    EXPECT_EQ(help->getHtmlView()->getHistory()->getCount(), 2);

    // This page is already on screen, but it is not the root file. The comparison is with the old
    // root and not with the shown page, so it is loaded and becomes the third entry.
    help->setRootFilePath(path("Tour/English.lproj/two.html"));
    // The folder's path begins with a slash, so the expected text has three slashes after the
    // colon.
    EXPECT_EQ(testUtf8(help->getRootUrl()->getStringValue()), "file://" + folder + "/Tour/English.lproj/two.html");
    EXPECT_EQ(help->getHtmlView()->getHistory()->getCount(), 3) << "another root file is shown at once";
}

TEST_F(OnlineHelpTest, TheActionNameIsCutFromTheLinksPath)
{
    const struct {
        const char* url;
        const char* name;
    } cases[] = {
        {"action://QVNullAction", "QVNullAction"},
        {"action://QVNullAction?play=1", "QVNullAction"},
        {"action://QVNullAction/", "QVNullAction"},
        {"action://QVNullAction/?play=1", "QVNullAction"},
        {"action://pages//QVShowTransportBarAction", "/QVShowTransportBarAction"},
        {"action://a//b/?c=1", "/b"},
        {"action://a/b//c", "/c"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a size of exactly one shows that this link dispatched
        // once.
        help->names.clear();
        EXPECT_FALSE(link(c.url)) << c.url;
        ASSERT_EQ(help->names.size(), 1u) << c.url;
        EXPECT_EQ(help->names[0], c.name) << c.url;
    }

    // Not an action: left to the view, nothing dispatched.
    help->names.clear();
    // True hands the link back to the view, which is what makes ordinary pages open.
    EXPECT_TRUE(link("file:///tmp/two.html"));
    EXPECT_TRUE(help->names.empty());

    // An action link without a path is logged, not followed, and runs nothing.
    {
        LogCapture log;
        EXPECT_FALSE(link("action://"));
        EXPECT_TRUE(help->names.empty());
        EXPECT_TRUE(log.contains("QVOnlineHelp::htmlViewWillHandleLink() cannot get path"));
    }
}

TEST_F(OnlineHelpTest, PitchFormantAndTempoComeFromCentsAndBeatsAndAreAnnounced)
{
    help->runs = true;
    KTRef<TestNotificationObserver> observer = KTRef<TestNotificationObserver>::adopt(KTNewObject<TestNotificationObserver>());
    // Registered with the panel as the object, since the panel is the sender the changes are
    // expected from.
    KTNotificationCenter::getDefaultCenter()->registerObserver(observer.get(), KTSTR("QVChangesMadeByRemoteControlNotification"), help.get());
    // The arrangement's play tempo is a factor and not a number of beats. With a first tempo of
    // 120, a link asking for 240 must give 240 / 120 = 2.
    const double firstTempo = 120;
    // Cents become a ratio of 2 to the power of cents / 1200: 1200 gives 2, -1200 gives 0.5 and
    // 2400 gives 4. A value of 1 means that the link does not name the setting.
    const struct {
        const char* url;
        float pitch, formant;
        double tempo;
    } cases[] = {
        {"action://QVNullAction?globalPitchCent=1200", 2.0f, 1.0f, 1.0},
        {"action://QVNullAction?globalPitchCent=-1200&globalFormantCent=2400", 0.5f, 4.0f, 1.0},
        {"action://QVNullAction?globalTempoBpm=240", 1.0f, 1.0f, 240 / firstTempo},
    };
    int announced = 0;
    for (const auto& c : cases) {
        // All three factors go back to 1 before each link, so a setting the link leaves out must
        // still read 1 and nothing carries over from the case before.
        arrangement->setArrangementPitch(1);
        arrangement->setArrangementFormant(1);
        arrangement->setArrangementPlayTempo(1);
        link(c.url);
        EXPECT_NEAR(arrangement->getArrangementPitch(), c.pitch, 1e-4) << c.url;
        EXPECT_NEAR(arrangement->getArrangementFormant(), c.formant, 1e-4) << c.url;
        EXPECT_NEAR(arrangement->getArrangementPlayTempo(), c.tempo, 1e-9) << c.url;
        // Each find adds one if the parameter is in the link. The three links give 1 + 2 + 1 = 4
        // notifications, one for each parameter and not one for each link.
        announced += std::string(c.url).find("globalPitchCent") != std::string::npos;
        announced += std::string(c.url).find("globalFormantCent") != std::string::npos;
        announced += std::string(c.url).find("globalTempoBpm") != std::string::npos;
    }
    EXPECT_EQ(observer->count, announced);
    // The observer is unregistered before its reference ends with the test.
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(observer.get(), nullptr, nullptr);
}

// A page of an edition with tempo stretching stretches the current melody
// view's notes to a tempo: they keep their beats. The family's own list of
// names does not allow it, and the link changes nothing there.
TEST_F(OnlineHelpTest, AStretchLinkKeepsTheNotesBeatsOnlyWhereTheEditionAllowsIt)
{
    help->runs = true;
    addNotes({6000, 6200}, 1, 1);
    showMelody();
    view->findAllMelodiesScorePositions(nullptr);
    QVTimeTrack* timeTrack = arrangement->getTimeTrack();
    const double start = note(1)->externalTimeStart();
    // The beat is read before any link runs. It is the value that has to survive the stretch,
    // while the time in seconds has to change.
    const double beat = timeTrack->getBeatForSongTime(start);
    const double tempo = timeTrack->getAverageBeatDuration();
    // The refused case comes first, so its checks can compare with the untouched tempo and note
    // start. The allowed case then sends the very same link.
    const struct {
        bool allowed;
        double bpm;
    } cases[] = {{false, 60}, {true, 60}};
    for (const auto& c : cases) {
        application->extraHelpActionNames.clear();
        if (c.allowed)
            application->extraHelpActionNames.push_back(testUtf8(QVOnlineHelp::getStretchActionSetName()));
        // Switched off before each link, so that finding it on afterwards can only be the link's
        // doing.
        document->setNoteAdaptionToTempoActive(false);
        // The cast to int makes the link end in 60; to_string on the double would write 60.000000.
        link(("action://QVNullAction?stretchToTempoBpm=" + std::to_string(int(c.bpm))).c_str());
        if (!c.allowed) {
            EXPECT_FALSE(document->isNoteAdaptionToTempoActive());
            EXPECT_EQ(timeTrack->getAverageBeatDuration(), tempo);
            EXPECT_EQ(note(1)->externalTimeStart(), start);
            continue;
        }
        EXPECT_TRUE(document->isNoteAdaptionToTempoActive());
        // The average beat duration is in seconds, so 60 beats a minute must give 60 / 60 = 1.
        EXPECT_NEAR(timeTrack->getAverageBeatDuration(), 60 / c.bpm, 1e-9);
        EXPECT_NEAR(timeTrack->getBeatForSongTime(note(1)->externalTimeStart()), beat, 1e-6) << "the note keeps its beat";
        // The same rule from the other side: the new tempo map turns the old beat into exactly the
        // time at which the note now starts.
        EXPECT_NEAR(note(1)->externalTimeStart(), timeTrack->getSongTimeForBeat(beat), 1e-6);
        EXPECT_GT(note(1)->externalTimeStart(), start + 0.5) << "and lies later at the slower tempo";
    }
    application->extraHelpActionNames.clear();
}

TEST_F(OnlineHelpTest, AMarkerLinkScrollsTheCurrentViewToTheMarkerCountedFromOne)
{
    help->runs = true;
    // The view in a narrow clip view, a marker far to its right.
    putIntoClipView();
    // The link asks for number 2, which is the marker at 60 seconds when counting from one. The
    // marker at 1 second makes sure that the first marker is not taken instead.
    for (double start : {1.0, 60.0}) {
        KTRef<QVTimeMarker> marker = KTRef<QVTimeMarker>::adopt(KTNewObject<QVTimeMarker>());
        // The marker has the time track only while its times are set and is detached again before
        // addTimeMarker receives it.
        marker->_setTimeTrack(arrangement->getTimeTrack());
        marker->setStartTime(start);
        marker->setEndTime(start + 1);
        marker->_setTimeTrack(nullptr);
        arrangement->getTimeTrack()->addTimeMarker(marker.get());
    }
    // The marker's place is the content anchor plus 60 seconds times the pixels per second, the
    // same coordinates as the visible rectangle it is compared with.
    const float markerX = float(view->getContentAnchor().x + view->getPixPerSecond() * 60.0);
    ASSERT_GT(markerX, view->getVisibleRect().x + view->getVisibleRect().width) << "out of sight before the link";
    link("action://QVNullAction?markerNumber=2");
    const _KTRect visible = view->getVisibleRect();
    EXPECT_GE(markerX, visible.x);
    EXPECT_LE(markerX, visible.x + visible.width);
}

// Tracks count from 1 in the pages: "selectTrack" selects the track in the
// arrangement window, "openEditorForTrack" makes its melody the note editor's
// current one.
TEST_F(OnlineHelpTest, TrackLinksSelectTheTrackAndShowItsMelodyInTheNoteEditor)
{
    help->runs = true;
    KTRef<QVMelody> second = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    second->initEmptyWithName(KTSTR("Second"));
    KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    track->setMelody(second.get());
    // Index 1 in the arrangement is track 2 in a link.
    arrangement->insertTrackAtIndex(track.get(), 1);
    // The windows the links act on, as the document opens them, with
    // preferences of this test's own; both go after the test.
    KTPreferences::setDefaultFilePath(path("preferences.plist"));
    // The clean-up sits in a destructor because a failing ASSERT returns from the test early. It
    // also runs before TearDown, while the document and the folder still exist.
    struct WindowsClosed {
        QVArrangementDocument* document;
        QVHrmvViewController* kept;
        ~WindowsClosed()
        {
            KTList* controllers = document->getWindowControllers();
            // Windows are closed from the end of the list until the fixture's own controller is
            // last or the list is empty. The last object is fetched anew each time, and the loop
            // ends only because close() takes a controller off the list.
            while (controllers && controllers->getCount() > 0 && controllers->getLastObject() != kept)
                static_cast<KTViewController*>(controllers->getLastObject())->close();
            KTPreferences::_resetDefaultPreferences();
        }
    } closed{document, controller};
    QVEditorController* editor = document->openMelodyEditorForMelodies(KTList::createWithObjects(melody, second.get(), nullptr));
    ASSERT_NE(editor, nullptr);
    document->handleAction(KTAction::createWithName(KTSTR("QVShowArrangementWindowAction")));
    QVArrangementController* arranger = document->getArrangementController();
    ASSERT_NE(arranger, nullptr);
    // Opening windows can change which controller is current, so the fixture's is set again before
    // the link.
    application->setCurrentHrmvViewController(controller);

    // Track 2 is selected before track 1, so the second link has to replace an existing selection.
    // The representation shows the track's melody, which is why melodies and not tracks are
    // compared.
    link("action://QVNullAction?selectTrack=2");
    TZDisplayRep* selected = arranger->getHrmvView()->getSelectedRepresentation();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->getDisplayedItem(), second.get());
    link("action://QVNullAction?selectTrack=1");
    ASSERT_NE(arranger->getHrmvView()->getSelectedRepresentation(), nullptr);
    EXPECT_EQ(arranger->getHrmvView()->getSelectedRepresentation()->getDisplayedItem(), melody);

    application->setCurrentHrmvViewController(controller);
    link("action://QVNullAction?openEditorForTrack=2");
    EXPECT_EQ(editor->getHrmvView()->getCurrentMelody(), second.get());
}

TEST_F(OnlineHelpTest, ArrangementNamesStayInsideTheHelpFolder)
{
    help->runs = true;
    help->setRootFilePath(path("Tour/English.lproj/one.html"));
    EXPECT_EQ(testUtf8(help->getArrangementDirectory()->getPosixPath()), folder + "/Tour") << "a language folder's parent";
    // Both files named x.hva exist, one above the help folder and one in a subfolder. A name that
    // points to them is therefore refused for where it leads, not because the file is absent.
    write("x.hva", "not an arrangement");
    write("Tour/inside.hva", "not an arrangement");
    std::filesystem::create_directories(folder + "/Tour/sub");
    write("Tour/sub/x.hva", "not an arrangement");

    LogCapture quiet;
    // %2F is an encoded slash, so ..%2Fx.hva reads ../x.hva once decoded. The list covers going
    // up, going down, an absolute path, the folder itself and a plain name without a file.
    for (const char* name : {"..%2Fx.hva", "..", ".", "sub%2Fx.hva", "missing.hva", "%2Ftmp%2Fx.hva"}) {
        // Each link also carries leftLocator=2. A start that stays at 0 shows that the action
        // stopped at the name and did not go on to the locators.
        arrangement->setArrangementPlayRange(0, 8, false);
        gAlerts = 0;
        // The document list may be null, which counts as no documents both before and after the
        // link.
        const int documents = application->getDocuments() ? application->getDocuments()->getCount() : 0;
        link((std::string("action://QVNullAction?arrangementName=") + name + "&leftLocator=2").c_str());
        EXPECT_EQ(arrangement->getArrangementPlayRangeStartPos(), 0) << name << ": the action stops";
        EXPECT_EQ(gAlerts, 0) << name << ": nothing was opened";
        EXPECT_TRUE(quiet.lines().empty()) << name;
        EXPECT_EQ(application->getDocuments() ? application->getDocuments()->getCount() : 0, documents) << name;
    }

    // A plain name in the folder is handed to the application to open; the
    // current document stays and the rest of the action runs.
    arrangement->setArrangementPlayRange(0, 8, false);
    // The list is emptied so that the open call found below must come from this link. The file
    // holds no real arrangement, so the test checks the attempt and not an opened document.
    application->calls.clear();
    link("action://QVNullAction?arrangementName=inside.hva&leftLocator=2");
    EXPECT_NE(std::find(application->calls.begin(), application->calls.end(), "open " + folder + "/Tour/inside.hva"),
        application->calls.end()) << "the file was tried";
    EXPECT_EQ(arrangement->getArrangementPlayRangeStartPos(), 2);
}

} // namespace
} // namespace hrmvtest
