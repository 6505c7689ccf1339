// The arrangement document's windows, menu actions, sound files added to it,
// saving with the tone-scale panel and the change reports it passes on.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Common/Model/Scales/TZToneScale.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/EditorWindows/QVArrangementController.h"
#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/ImportExport/QVExportPanel.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTAlertPanel.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace hrmvtest {
namespace {

// Drives real arrangement documents through menu actions, file loading and saving, with scripted
// answers in place of a user. An action runs to its end inside one call, so alert answers, file
// dialog answers and modal steps have to be queued before it starts. An alert raised on the way
// lands in a static list as one of these records, which the test reads afterwards. The fixture
// gives a test its own temporary folder and puts the shared alert runner, file dialogs,
// preferences and tone-scale controller back when it ends. Documents a test creates itself are
// also closed down by that test.
struct DocumentAlert {
    std::string title, text, defaultButton, cancelButton;
};

// Stands in for the alert panel. The members are static because run is installed as a plain
// function with no object behind it, so both lists outlive a test and are cleared in SetUp.
struct DocumentAlerts {
    static inline std::vector<DocumentAlert> shown;
    static inline std::vector<int> answers;
    static int run(const KTString* title, const KTString* text, const KTString* defaultButton, const KTString* cancelButton, const KTString*, int)
    {
        // A null argument is recorded as an empty string, so an alert without a cancel button can
        // be stored too. The cast is there because getCString is called on a non-const string.
        auto utf8 = [](const KTString* s) { return s ? std::string(const_cast<KTString*>(s)->getCString()) : std::string(); };
        shown.push_back({utf8(title), utf8(text), utf8(defaultButton), utf8(cancelButton)});
        // With nothing queued the alert is answered 0, the default button; 1 is the cancel button.
        // With answers {1}, a first alert returns 1 and a second one returns 0.
        if (answers.empty())
            return 0;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// A mono sine of the given length, loud enough to be analysed into notes.
bool writeSineWave(const std::string& path, double seconds, double frequency)
{
    // For writing, libsndfile takes rate, channels and format from this struct, so they must be
    // filled in before sf_open.
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // One sample per frame, as the file is mono: 2.0 seconds give 2.0 * 44100 = 88200 samples.
    std::vector<short> pcm(size_t(seconds * info.samplerate));
    // The peak of 12000 stays well inside the 32767 a short can hold, so the conversion can't
    // overflow. At 220 Hz one period is about 200 samples.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = short(12000 * std::sin(2 * M_PI * frequency * double(i) / info.samplerate));
    // The count is in frames, not samples. The two are equal only because there is one channel.
    sf_writef_short(file, pcm.data(), sf_count_t(pcm.size()));
    return sf_close(file) == 0;
}

// Records the files handed to it instead of analysing them.
class FileRecordingDocument : public QVArrangementDocument {
    KT_DECLARE_CLASS(FileRecordingDocument)
public:
    // Keeps the last path component only, so that expectations don't depend on the random folder
    // name. Returning true reports the file as added, and the caller goes on to the next one.
    bool addContentsOfFileToArrangement(KTFilePath* path) override
    {
        added.push_back(testUtf8(path->getLastPathComponent()));
        return true;
    }
    std::vector<std::string> added;
};

class ArrangementDocumentWindowsTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so its document and application
        // exist for as long as the replacements made here.
        HrmvViewTest::SetUp();
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/arrangement-windows-XXXXXX";
        folder = mkdtemp(pattern);
        // Needs the folder to exist already. From here on preferences belong to the test's own
        // file, so the recording directory one test sets isn't written to the user's settings.
        KTPreferences::setDefaultFilePath(KTFilePathForSystemPath((folder + "/preferences.plist").c_str()));
        DocumentAlerts::shown.clear();
        DocumentAlerts::answers.clear();
        KTSetAlertPanelRunner(&DocumentAlerts::run);
        Platform::HeadlessFileDialogs::shared().reset();
        KTRef<KTProgressPanel> panel = KTRef<KTProgressPanel>::adopt(KTNewObject<KTProgressPanel>());
        KTProgressPanel::setProgressPanel(panel.get());
        // Saving compares the song's scale with those the shared tone-scale
        // panel knows: each test starts with one that knows the built-in ones.
        TZToneScaleController::_resetSharedController();
    }
    void TearDown() override
    {
        TZToneScaleController::_resetSharedController();
        KTProgressPanel::setProgressPanel(nullptr);
        KTSetAlertPanelRunner(nullptr);
        // Leaving long-term processing starts the default device; the next
        // test starts with it stopped, as this one did.
        if (KTAudioDevice* device = KTAudioDevice::_getDefaultDevice(); device && device->isRunning())
            device->stop();
        Platform::HeadlessFileDialogs::shared().reset();
        // The preferences are dropped before the folder that holds their file is deleted.
        KTPreferences::_resetDefaultPreferences();
        std::filesystem::remove_all(folder);
        HrmvViewTest::TearDown();
    }

    std::string full(const std::string& name) { return folder + "/" + name; }
    KTFilePath* path(const std::string& name) { return KTFilePathForSystemPath(full(name).c_str()); }
    // Sends the action straight to the document by name. Tests that care about validation call
    // validateActionName themselves, which lets one send an action that validation has just
    // refused.
    void perform(QVArrangementDocument* target, const char* name) { target->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }
    // The document's controllers as class names, in order.
    std::vector<std::string> controllerClasses(QVArrangementDocument* target)
    {
        std::vector<std::string> names;
        KTList* controllers = target->getWindowControllers();
        // A document without a controller list yields an empty vector, so it compares like one
        // with no windows.
        for (int i = 0; controllers && i < controllers->getCount(); ++i)
            names.push_back(testUtf8(controllers->getObjectAtIndex(i)->getClassDescription()->getClassname()));
        return names;
    }
    // Closes the windows the document made beside the fixture's controller.
    void closeAddedControllers(QVArrangementDocument* target)
    {
        KTList* controllers = target->getWindowControllers();
        // Works from the end and stops at the fixture's controller, so that one and those before
        // it stay open. For a document the test made itself there is no such entry, and the list
        // is emptied. The loop ends only because close() takes the controller out of this same
        // list.
        while (controllers && controllers->getCount() > 0 && controllers->getLastObject() != controller)
            static_cast<KTViewController*>(controllers->getLastObject())->close();
    }

    std::string folder;
};

} // namespace

KT_IMPLEMENT_CLASS(FileRecordingDocument, QVArrangementDocument)

namespace {

// Adding sound files ---------------------------------------------------------

TEST_F(ArrangementDocumentWindowsTest, FilesAreAddedInNameOrderIgnoringCaseAgainstTheArrangementsTimeTrack)
{
    KTRef<FileRecordingDocument> recorder = KTRef<FileRecordingDocument>::adopt(KTNewObject<FileRecordingDocument>());
    // Set to 0 first, so the 2 read below must come from adding the files.
    recorder->getArrangement()->getTimeTrack()->setDetectionState(0);
    // Passed as c, A, b, so a document that kept the given order would fail the comparison.
    recorder->addContentsOfFilesToArrangement(KTList::createWithObjects(path("c.wav"), path("A.wav"), path("b.wav"), nullptr));
    EXPECT_EQ(recorder->added, (std::vector<std::string>{"A.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(recorder->getArrangement()->getTimeTrack()->getDetectionState(), 2);
    recorder->willRemoveFromApplication();
}

TEST_F(ArrangementDocumentWindowsTest, AddMelodyRunsTheOpenPanelAndAddsTheChosenFiles)
{
    KTRef<FileRecordingDocument> recorder = KTRef<FileRecordingDocument>::adopt(KTNewObject<FileRecordingDocument>());
    // Four bytes are enough content, because the recorder notes the names and never opens the
    // files.
    for (const char* name : {"z.wav", "y.wav"})
        std::ofstream(full(name)) << "RIFF";
    // Queued before the action, which asks for the files while it runs. The choice is z before y,
    // so the result y, z shows that sorting applies on this route as well.
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({full("z.wav"), full("y.wav")});
    perform(recorder.get(), "QVAddMelodyAction");
    EXPECT_EQ(recorder->added, (std::vector<std::string>{"y.wav", "z.wav"}));
    EXPECT_NE(recorder->getArrangementController(), nullptr) << "the arrangement window shows what was added";
    // A cancelled panel adds nothing.
    recorder->added.clear();
    Platform::HeadlessFileDialogs::shared().queueCancel();
    perform(recorder.get(), "QVAddMelodyAction");
    EXPECT_TRUE(recorder->added.empty());
    closeAddedControllers(recorder.get());
    recorder->willRemoveFromApplication();
}

TEST_F(ArrangementDocumentWindowsTest, FilesThatAreNoSoundOrCannotBeAnalysedAreToldAndChangeNothing)
{
    std::ofstream(full("notes.txt")) << "no sound";
    // Has the outline of a WAV file, RIFF at byte 0 and WAVE at byte 8, but no usable chunk after
    // it. It therefore gets past the check that stops notes.txt and fails on opening, which is why
    // the two messages differ.
    std::ofstream(full("broken.wav")) << "RIFF....WAVEbroken";
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {{"notes.txt", "File notes.txt cannot be opened."}, {"broken.wav", "Sound file broken.wav cannot be opened."}};
    for (const Case& c : cases) {
        // Cleared per case, so that the count of one below belongs to this file alone.
        DocumentAlerts::shown.clear();
        EXPECT_FALSE(document->loadContentsOfFile(path(c.name))) << c.name;
        ASSERT_EQ(DocumentAlerts::shown.size(), 1u) << c.name;
        EXPECT_EQ(DocumentAlerts::shown[0].title, "Open");
        EXPECT_EQ(DocumentAlerts::shown[0].text, c.message);
        EXPECT_EQ(arrangement->getNonEmptyMelodies()->getCount(), 0) << c.name;
        EXPECT_EQ(application->getPanelLevel(), 0);
    }
}

TEST_F(ArrangementDocumentWindowsTest, ASingleUnsavedSoundOpensInTheNoteEditorAndTheFirstFitsThePlayRange)
{
    ASSERT_TRUE(writeSineWave(full("Tone.wav"), 2.0, 220));
    KTRef<QVArrangementDocument> fresh = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    ASSERT_TRUE(fresh->loadContentsOfFile(path("Tone.wav")));
    QVArrangement* target = fresh->getArrangement();
    EXPECT_TRUE(DocumentAlerts::shown.empty());
    // The count is still the default: the sound goes into the first empty track instead of
    // bringing a new one.
    ASSERT_EQ(target->getTracks()->getCount(), QVArrangementDocument::kDefaultNumberOfTracks);
    QVMelody* added = target->getTrackAtIndex(0)->getMelody();
    ASSERT_NE(added, nullptr);
    ASSERT_FALSE(added->isEmpty()) << "the tone is analysed into notes";
    EXPECT_EQ(testUtf8(added->getMelodyName()), "Tone");
    // The small tolerance absorbs floating-point rounding when the range starts exactly at the
    // sound.
    EXPECT_LE(target->getArrangementPlayRangeStartPos(), target->getArrangementSoundStart() + 1e-9);
    EXPECT_GT(target->getArrangementPlayRangeEndPos(), target->getArrangementPlayRangeStartPos());
    EXPECT_EQ(fresh->getFilePath(), nullptr) << "a sound file is no document file";

    // The document now holds one melody and has no file path, and that combination opens the note
    // editor. An empty document gets the arrangement window instead, as the next test shows.
    fresh->makeWindowControllers();
    EXPECT_EQ(controllerClasses(fresh.get()), (std::vector<std::string>{"QVEditorController"}));
    ASSERT_NE(fresh->getEditorController(), nullptr);
    EXPECT_EQ(fresh->getEditorController()->getHrmvView()->getCurrentMelody(), added);
    closeAddedControllers(fresh.get());
    fresh->willRemoveFromApplication();
}

// Window controllers ---------------------------------------------------------

TEST_F(ArrangementDocumentWindowsTest, AnyOtherDocumentOpensTheArrangementWindowUnlessTheStartUpEditorIsAsked)
{
    KTRef<QVArrangementDocument> fresh = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    fresh->makeWindowControllers();
    EXPECT_EQ(controllerClasses(fresh.get()), (std::vector<std::string>{"QVArrangementController"}));
    // Closed between the calls, so that the next class list shows only what the next call made.
    closeAddedControllers(fresh.get());

    // The one-shot request opens the first track's melody in the note editor, once.
    application->setOpensStartupDocumentInEditor(true);
    fresh->makeWindowControllers();
    EXPECT_EQ(controllerClasses(fresh.get()), (std::vector<std::string>{"QVEditorController"}));
    // makeWindowControllers clears the request itself, which is why the third call is back to the
    // arrangement window.
    EXPECT_FALSE(application->opensStartupDocumentInEditor());
    closeAddedControllers(fresh.get());
    fresh->makeWindowControllers();
    EXPECT_EQ(controllerClasses(fresh.get()), (std::vector<std::string>{"QVArrangementController"}));
    closeAddedControllers(fresh.get());
    fresh->willRemoveFromApplication();
}

TEST_F(ArrangementDocumentWindowsTest, ShowingTheWindowsOpensEachOnceAndSelectsTheEditedMelody)
{
    addNotes({6000, 6200});
    showMelody();
    application->setCurrentHrmvViewController(nullptr);
    QVEditorController* editor = document->openMelodyEditorForMelodies(KTList::createWithObjects(melody, nullptr));
    // Makes the editor the current controller, so there is an edited melody for the arrangement
    // window to select when it opens.
    application->setCurrentHrmvViewController(editor);
    perform(document, "QVShowArrangementWindowAction");
    QVArrangementController* window = document->getArrangementController();
    ASSERT_NE(window, nullptr);
    TZDisplayRep* selected = window->getHrmvView()->getSelectedRepresentation();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->getDisplayedItem(), melody);
    // Both windows are open by now. If either action made a new one instead of showing the old,
    // the class list below would have a fourth entry.
    perform(document, "QVShowArrangementWindowAction");
    perform(document, "QVShowEditorWindowAction");
    EXPECT_EQ(document->getEditorController(), editor);
    EXPECT_EQ(controllerClasses(document),
        (std::vector<std::string>{"QVHrmvViewController", "QVEditorController", "QVArrangementController"}));
    // Cleared before the editor closes, so the application isn't left pointing at a closed
    // controller.
    application->setCurrentHrmvViewController(nullptr);
    closeAddedControllers(document);
}

// Menu actions ---------------------------------------------------------------

TEST_F(ArrangementDocumentWindowsTest, OnlyTheFirstAudioExportTakesTheFormatAutomatically)
{
    QVExportPanel* panel = QVExportPanel::exportPanel();
    // The panel's choice as its modal run starts; the run is cancelled.
    auto exportWith = [&](const char* action) {
        // The panel is shared between the runs, so the switch is reset first; a true read in the
        // modal step was then set by this very action.
        panel->setAutotakeFormatEnabled(false);
        bool autotakes = false;
        // perform doesn't return until the modal run is over, so the reading has to happen in a
        // step queued beforehand. The step also ends the run, with 1 for cancel; without it the
        // panel would wait for input.
        headless()->queueModalStep([&] {
            autotakes = panel->isAutotakeFormatEnabled();
            KTApplication::getApplication()->stopModalWithResult(1);
        });
        perform(document, action);
        return autotakes;
    };
    // The order of the four exports matters. MIDI comes first to show that it doesn't use up the
    // one automatic choice, and the first audio export uses it up even though its panel is
    // cancelled.
    EXPECT_FALSE(exportWith("QVExportMidiAction"));
    EXPECT_FALSE(document->hasExportedOnce());
    EXPECT_TRUE(exportWith("QVExportAudioAction"));
    EXPECT_TRUE(document->hasExportedOnce());
    EXPECT_FALSE(exportWith("QVExportAudioAction"));
    EXPECT_FALSE(exportWith("QVExportDocumentAction"));
    panel->close();
}

TEST_F(ArrangementDocumentWindowsTest, RemovingATrackAsksOnlyForOneWithNotesAndNeverTheLastTrack)
{
    application->setCurrentHrmvViewController(controller);
    std::vector<KTRef<TestMelodyRep>> shownReps;
    std::vector<KTRef<QVMelody>> shownMelodies;
    // Makes a melody the view's current one by giving it a representation and selecting that. The
    // references kept in the two vectors let both outlive the removal of the track, so they can be
    // detached at the end.
    auto show = [&](QVMelody* shown) {
        KTRef<TestMelodyRep> rep = KTRef<TestMelodyRep>::adopt(KTNewObject<TestMelodyRep>());
        shown->addRepresentation(rep.get());
        view->addRepresentation(rep.get());
        view->setSelectedRepresentation(rep.get());
        shownReps.push_back(rep);
        shownMelodies.push_back(KTRef<QVMelody>::retain(shown));
    };
    auto removeShownTrack = [&](int answer) {
        DocumentAlerts::shown.clear();
        // The answer is queued even when no alert is expected. For the empty track it is 1, so an
        // unwanted alert would cancel the removal and the track count would fail too.
        DocumentAlerts::answers = {answer};
        EXPECT_TRUE(document->validateActionName(KTSTR("QVRemoveTrackAction")));
        perform(document, "QVRemoveTrackAction");
    };
    addNotes({6000});
    // Baseline for the counts that follow. Starting from 8 tracks, cancelling leaves 8, confirming
    // leaves 7 and removing the empty track leaves 6.
    const int tracks = arrangement->getTracks()->getCount();
    show(melody);
    ASSERT_EQ(view->getCurrentMelody(), melody);
    removeShownTrack(1);
    ASSERT_EQ(DocumentAlerts::shown.size(), 1u);
    EXPECT_EQ(DocumentAlerts::shown[0].title, "Remove Track");
    EXPECT_EQ(DocumentAlerts::shown[0].text, "Remove the Track and Delete its Content?");
    EXPECT_EQ(DocumentAlerts::shown[0].defaultButton, "Remove");
    EXPECT_EQ(arrangement->getTracks()->getCount(), tracks) << "Cancel keeps the track";
    removeShownTrack(0);
    EXPECT_EQ(arrangement->getTracks()->getCount(), tracks - 1);
    EXPECT_EQ(undoSteps().back(), "Removing Track");

    show(arrangement->getTrackAtIndex(0)->getMelody());
    removeShownTrack(1);
    EXPECT_TRUE(DocumentAlerts::shown.empty()) << "an empty track goes without asking";
    EXPECT_EQ(arrangement->getTracks()->getCount(), tracks - 2);

    // Removes on the arrangement directly, which bypasses the document's question, and from the
    // end, so that the track at index 0 is the one left.
    while (arrangement->getTracks()->getCount() > 1)
        arrangement->removeTrack(arrangement->getTrackAtIndex(arrangement->getTracks()->getCount() - 1));
    show(arrangement->getTrackAtIndex(0)->getMelody());
    EXPECT_FALSE(document->validateActionName(KTSTR("QVRemoveTrackAction")));
    // Sent although validation has just said no: the action itself must refuse as well, not only
    // the menu.
    perform(document, "QVRemoveTrackAction");
    EXPECT_EQ(arrangement->getTracks()->getCount(), 1);
    // The selection is dropped before the representations go. They are detached through the kept
    // melodies, since the arrangement no longer leads to those of removed tracks.
    view->setSelectedRepresentation(nullptr);
    for (KTRef<QVMelody>& shown : shownMelodies)
        shown->disposeRepresentations();
    application->setCurrentHrmvViewController(nullptr);
    closeAddedControllers(document);
}

// Saving and change reports --------------------------------------------------

TEST_F(ArrangementDocumentWindowsTest, SavingOffersTheToneScaleAndTakesTheNameThePanelGives)
{
    TZToneScale* scale = arrangement->getToneScale();
    ASSERT_NE(scale, nullptr);
    // A scale the panel does not know yet, and a different one already
    // listed under its name.
    scale->setScaleName(KTSTR("Song Scale"));
    scale->setTuningOffset(13);
    // Copied after the renaming, so both scales are called Song Scale and differ only in tuning
    // offset, 13 against 37. With the name already taken in the panel by a different scale, saving
    // has to give the song's scale a new one.
    KTRef<TZToneScale> other = KTRef<TZToneScale>::retain(static_cast<TZToneScale*>(scale->copy()));
    other->setTuningOffset(37);
    TZToneScaleController::si()->addToneScaleIfNeeded(other.get());
    // Kept as a separate string, because the save changes the name on the scale object itself.
    const std::string before = testUtf8(scale->scaleName());
    Platform::HeadlessFileDialogs::shared().queueSaveAnswer(full("Song.hva"));
    document->save();
    EXPECT_TRUE(std::filesystem::exists(full("Song.hva")));
    EXPECT_NE(testUtf8(scale->scaleName()), before);
    EXPECT_TRUE(TZToneScaleController::si()->containsToneScaleWithName(scale->scaleName()));
}

TEST_F(ArrangementDocumentWindowsTest, ARecordedTakeIsCopiedIntoTheAudioFolderAndABlockedFolderStopsTheSave)
{
    std::filesystem::create_directories(full("Recordings"));
    ASSERT_TRUE(writeSineWave(full("Recordings/Take.wav"), 1.0, 330));
    // Points the recording directory at the folder the take lies in. That is what makes the loaded
    // file count as a temporary recording, so it has to be set before loading.
    KTPreferences::getDefaultPreferences()->setObjectForKey(KTStringForSystemText(full("Recordings").c_str()), KTSTR("QVDefaultRecordingDirectory"));
    KTRef<QVArrangementDocument> fresh = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    ASSERT_TRUE(fresh->loadContentsOfFile(path("Recordings/Take.wav")));
    KTList* waves = fresh->getArrangement()->getAllSourceWaves();
    ASSERT_EQ(waves->getCount(), 1);
    auto* take = static_cast<QVSourceWave*>(waves->getObjectAtIndex(0));
    ASSERT_TRUE(take->isRecordedInTemporarySoundFilePool());
    // Read before any save, since it decides whether a question about the melody definition comes
    // ahead of the folder alert.
    const bool asksToSave = take->needsToBeSaved();

    // A file where the folder belongs: the alert, and nothing is written.
    std::ofstream(full("Blocked.hva Audio")) << "in the way";
    DocumentAlerts::shown.clear();
    // More answers than the expected alerts need, so none falls back to 0. For the melody
    // definition question, 1 means Skip.
    DocumentAlerts::answers = {1, 1, 1};
    EXPECT_FALSE(fresh->writeToFile(path("Blocked.hva")));
    EXPECT_FALSE(std::filesystem::exists(full("Blocked.hva")));
    ASSERT_FALSE(DocumentAlerts::shown.empty());
    if (asksToSave) {
        EXPECT_EQ(DocumentAlerts::shown[0].text, "Save melody definition of Take.wav?");
        EXPECT_EQ(DocumentAlerts::shown[0].defaultButton, "Save");
        EXPECT_EQ(DocumentAlerts::shown[0].cancelButton, "Skip");
    }
    // Looks at the last alert and not at a fixed index, as the folder alert is first or second
    // depending on asksToSave.
    EXPECT_EQ(DocumentAlerts::shown.back().text,
        "The directory " + folder + " does already contain a file called 'Blocked.hva Audio'. Please remove that file and try again.");

    // The same document is saved again under a free name, so the refused save must have left the
    // take where it was and the document still able to be written.
    DocumentAlerts::shown.clear();
    DocumentAlerts::answers = {1, 1, 1};
    EXPECT_TRUE(fresh->writeToFile(path("Song.hva")));
    EXPECT_TRUE(std::filesystem::is_regular_file(full("Song.hva Audio/Take.wav")));
    EXPECT_FALSE(take->isRecordedInTemporarySoundFilePool()) << "the arrangement now points at the copy";
    fresh->willRemoveFromApplication();
}

TEST_F(ArrangementDocumentWindowsTest, PlayRangeAndPositionChangesReachTheTransport)
{
    application->setCurrentHrmvViewController(controller);
    application->calls.clear();
    // The change is made on the arrangement alone; the end position 5 reaches the application only
    // if the change report is passed on.
    arrangement->setArrangementPlayRange(1, 5, true, 0);
    EXPECT_DOUBLE_EQ(application->getArrangementPlayRangeEndPos(), 5);
    KTRef<KTNotification> bare = KTRef<KTNotification>::adopt(KTNewObject<KTNotification>());
    // Carries the change name but no kind of change. The handler must throw on it rather than
    // ignore it, and a null result from KTCatchException would mean that nothing was thrown.
    bare->setName(KTModelObject::didChangeNotificationName());
    EXPECT_NE(KTCatchException([&] { document->handleNotification(bare.get()); }), nullptr) << "a change report carries its kind";
    application->setCurrentHrmvViewController(nullptr);
}

} // namespace
} // namespace hrmvtest
