// The definition editors of the family application over sound files written
// and analysed by the test: the menu command opens the chosen analysis in a
// definition editor on its melody, a second open brings that editor back,
// files that cannot be defined give their alert and no window, saving
// writes the analysis file, and a note editor opens the definition editor
// of its current note's recording. Correcting the detection in a note
// editor writes the corrections back only on the analysis's own beats, and
// one recording is corrected in one editor at a time.
#include "MelodyViews/HrmvViewTestSupport.h"

#include "Analysis/SyntheticPhrases.h"
#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/Documents/QVDefArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVDefEditorController.h"
#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "Common/UserInterface/MelodyViews/QVEditorView.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Representations/TZDisplayRep.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Controls/KTPopUpButton.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "Common/UserInterface/Documents/QVArrangementDocument.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Windows/KTProgressPanel.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Platform/Events/PlatformFileDialogs.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using hrmvtest::HrmvViewTest;

KTString* definitionTestString(const std::string& text) { return KTStringForSystemText(text.c_str()); }
KTFilePath* definitionTestPath(const std::string& text) { return KTFilePathForSystemPath(text); }

// The editors' window definitions are searched from the first test on, so
// that these tests run alone too.
void definitionEditorsWindowDefinitionsSearched()
{
    // A function-local static runs its initialiser once per process, so the search path is added a
    // single time although each SetUp calls this.
    static const bool searched = [] {
        KTUIDLoader::addSearchPath(definitionTestPath(ZEPHRA_RESOURCES_DIR));
        return true;
    }();
    (void)searched;
}

// Gives each test its own folder, preferences, offline device and progress panel, together with
// helpers that write a sound, analyse it and read back alerts and documents. Documents opened by a
// test are closed in TearDown, so a test may return early from a failed assertion.
class FamilyDefinitionEditorsTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/family-definitions-XXXXXX";
        folder = mkdtemp(pattern);
        // Set before the base fixture runs, as are the window definitions on the next line, so
        // that both are in place when the application's objects are made.
        KTPreferences::setDefaultFilePath(definitionTestPath(folder + "/preferences.plist"));
        definitionEditorsWindowDefinitionsSearched();
        HrmvViewTest::SetUp();
        application->initTimeManager();
        KTAudioTimeManager::getTimeManager()->setClientMode(0);
        device = KTNewObject<KTAudioNullDevice>();
        KTAudioDevice::setDefaultDevice(device);
        // Starts with no alerts, so that what a test reads was raised by the test itself.
        headless()->clearShownAlerts();
        // Loading shows the progress panel: one of this test's loop.
        KTRef<KTProgressPanel> panel = KTRef<KTProgressPanel>::adopt(KTNewObject<KTProgressPanel>());
        KTProgressPanel::setProgressPanel(panel.get());
        // Opened last, so objects autoreleased in the test body collect here and can be let go at
        // a chosen point in TearDown, while the loop and the application still exist.
        testPool.emplace();
    }
    void TearDown() override
    {
        // The editors' documents go, and tell of it, while the test's loop is there.
        KTList* opened = application->getDocuments();
        // Walks from the end because closing a document can take it out of this list, which leaves
        // the lower indices valid. A missing list starts at -1, so the loop does not run.
        for (int i = opened ? opened->getCount() - 1 : -1; i >= 0; --i) {
            auto* document = static_cast<KTDocument*>(opened->getObjectAtIndex(i));
            // An extra reference keeps the document alive through its own close and removal, since
            // the list may have held the last other one.
            KTRef<KTDocument> kept = KTRef<KTDocument>::retain(document);
            // A definition document's editor is closed before the document itself. Other documents
            // fail the cast and skip this step.
            if (auto* definition = KTCast<QVDefArrangementDocument>(document); definition && definition->getDefinitionEditor())
                definition->getDefinitionEditor()->close();
            document->close();
            // Closing may already have removed the document, so it is taken out here if it is
            // still listed.
            if (application->getDocuments()->containsObjectIdenticalTo(document))
                application->removeDocument(document);
        }
        // The pool is emptied once the documents are closed and before the base fixture goes, so
        // that autoreleased objects end while what they refer to is still there.
        testPool.reset();
        KTProgressPanel::setProgressPanel(nullptr);
        // Notifications queued by the closing are delivered now, while their observers and the
        // loop exist, instead of in a later test.
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        application->setCurrentHrmvViewController(nullptr);
        HrmvViewTest::TearDown();
        KTAudioDevice::_resetDevices();
        device->release();
        KTPreferences::_resetDefaultPreferences();
        // The file dialogs are shared by the process. Resetting them drops queued answers that a
        // test did not use, which would otherwise answer the next test's dialog.
        Platform::HeadlessFileDialogs::shared().reset();
        std::filesystem::remove_all(folder);
    }

    // A phrase of three notes, two seconds long.
    std::string writeDefinitionPhrase(const std::string& name)
    {
        using namespace synthetic_phrases;
        // The notes lie at 0.1, 0.5 and 1.3 seconds with gaps between them, the last gap longer
        // than the first. The sound runs on after the last note, up to 2.0.
        std::vector<float> x = render({{0.1, 0.45, 6000}, {0.5, 0.95, 6400}, {1.3, 1.75, 6700}}, 2.0);
        const std::string path = folder + "/" + name;
        KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        out->initForWritingAtPathWithFormat(definitionTestPath(path), KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatInt16, 0, nullptr);
        // appendSamples takes one pointer per channel, and the file was opened with one channel,
        // so an array of one is enough.
        float* channels[] = {x.data()};
        out->appendSamples(channels, int(x.size()));
        // Closed before the path is returned, so that whoever opens the file next finds it
        // complete.
        out->close();
        return path;
    }
    // The phrase analysed as a script does it, its analysis file written beside it.
    std::string writeAnalysedPhrase(const std::string& name)
    {
        const std::string path = writeDefinitionPhrase(name);
        KTAction* action = KTAction::createWithName(KTSTR("DetectSoundfile"));
        // The path travels in the user info under this key, just as the action's name selects the
        // detection; no dialog or menu item is involved.
        action->getUserInfo()->setObjectForKey(definitionTestString(path), KTSTR("sourceSoundfile"));
        // Handled directly rather than queued: callers look for the analysis file as soon as this
        // helper returns.
        application->handleAction(action);
        return path;
    }
    std::string analysisPathOf(const std::string& soundPath)
    {
        // The pool decides where an analysis belongs, so the tests do not build the name
        // themselves. If it gives no path the result is empty, and a check for the file's
        // existence then fails.
        KTFilePath* analysis = QVSourceWavePool::si()->sourceWaveFilePathForSoundFilePath(definitionTestPath(soundPath));
        return analysis ? analysis->getPosixPath()->getCString() : "";
    }
    // Reads and empties in one go. A second call returns nothing unless new alerts came in
    // between, and a bare call whose result is dropped is used to discard alerts from the
    // preparation.
    std::vector<std::string> alertTexts()
    {
        std::vector<std::string> texts;
        for (const auto& alert : headless()->getShownAlerts())
            texts.push_back(alert.title + " / " + alert.text);
        headless()->clearShownAlerts();
        return texts;
    }
    // The application may have no document list yet, which counts as zero.
    int documentCount() { return application->getDocuments() ? application->getDocuments()->getCount() : 0; }
    // Returns null when the document at this index is of another kind. The index itself is not
    // checked, so callers assert the document count first.
    QVDefArrangementDocument* definitionDocumentAt(int index)
    {
        return KTCast<QVDefArrangementDocument>(application->getDocuments()->getObjectAtIndex(index));
    }

    std::string folder;
    KTAudioNullDevice* device = nullptr;
    // Optional so that SetUp and TearDown decide when the pool begins and ends, and not the
    // fixture's construction and destruction.
    std::optional<KTScopedAutoreleasePool> testPool;
};

TEST_F(FamilyDefinitionEditorsTest, TheMenuCommandOpensTheChosenAnalysisInADefinitionEditorOnItsMelody)
{
    const std::string sound = writeAnalysedPhrase("phrase.wav");
    const std::string analysis = analysisPathOf(sound);
    ASSERT_TRUE(std::filesystem::exists(analysis));
    alertTexts();

    // The answer has to be waiting before the command runs, because the open dialog is shown
    // inside handleAction.
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({analysis});
    application->handleAction(KTAction::createWithName(KTSTR("QVOpenMelodyDefinitionAction")));
    EXPECT_TRUE(alertTexts().empty());
    ASSERT_EQ(documentCount(), 1);
    QVDefArrangementDocument* document = definitionDocumentAt(0);
    ASSERT_NE(document, nullptr) << "the analysis opens in a definition document";
    QVDefEditorController* editor = document->getDefinitionEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->getWindow(), nullptr);

    // The editor shows the analysed melody of that very sound file.
    QVMelody* shown = editor->getHrmvView()->getCurrentMelody();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->hasDetectedNotes());
    QVWaveSegment* base = shown->baseWaveSegment();
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base->getSourceWave(), nullptr);
    // The last path component is compared and not the whole path, which may be spelled differently
    // from the one written.
    EXPECT_STREQ(base->getSourceWave()->getSoundFilePath()->getLastPathComponent()->getCString(), "phrase.wav");
    const std::string title = editor->getWindow()->getTitle()->getCString();
    // The size is tested first: for a title shorter than four characters the unsigned subtraction
    // would wrap, and compare would throw for a position past the end.
    EXPECT_TRUE(title.size() > 4 && title.compare(title.size() - 4, 4, ".qvd") == 0) << title;

    // The play range spans the sound.
    QVArrangement* defined = document->getArrangement();
    EXPECT_DOUBLE_EQ(defined->getArrangementPlayRangeStartPos(), defined->getArrangementSoundStart());
    EXPECT_DOUBLE_EQ(defined->getArrangementPlayRangeEndPos(), defined->getArrangementSoundEnd());

    // Opening the same file again brings that editor back, in no new document.
    EXPECT_EQ(application->getMelodyDefineEditorForSourceWave(base->getSourceWave()), editor);
    // Opened by the sound's path this time, where the menu command was given the analysis file.
    // Both have to lead to the same editor, so the document count stays at 1.
    EXPECT_TRUE(application->openMelodyDefineEditorForSoundFilePath(definitionTestPath(sound)));
    EXPECT_EQ(documentCount(), 1);
    EXPECT_TRUE(alertTexts().empty());
}

// Registered with the arrangement document as its superclass, so that what
// finds documents by class (the display groups' revert handling) finds it.
TEST_F(FamilyDefinitionEditorsTest, TheDefinitionDocumentIsRegisteredUnderItsSuperclassAndCountsAsAnArrangement)
{
    KTClassDescription* registered = KTClassDescription::getRegisteredClassDescriptionWithName(KTSTR("QVDefArrangementDocument"));
    ASSERT_NE(registered, nullptr);
    ASSERT_NE(registered->getSuperClassname(), nullptr);
    EXPECT_TRUE(registered->getSuperClassname()->isEqualToCString("QVArrangementDocument"));
    // Makes the object through the registry, as code that knows just the class name would, and
    // then initialises it. The cast below shows that the registered entry really creates this
    // class.
    KTRef<KTObject> made = KTRef<KTObject>::adopt(registered->newObject()->_initNewObject());
    ASSERT_NE(KTCast<QVDefArrangementDocument>(made.get()), nullptr);

    // The application finds an open definition document by its class name.
    const std::string sound = writeAnalysedPhrase("registered.wav");
    ASSERT_TRUE(application->openMelodyDefineEditorForSoundFilePath(definitionTestPath(sound)));
    ASSERT_EQ(documentCount(), 1);
    QVDefArrangementDocument* document = definitionDocumentAt(0);
    ASSERT_NE(document, nullptr);
    // The lookup by class has to return the very document that was opened, and the lookup by
    // arrangement has to lead back to it.
    EXPECT_TRUE(application->getAllArrangementDocuments()->containsObjectIdenticalTo(document));
    EXPECT_EQ(application->getDocumentForArrangement(document->getArrangement()), document);
}

TEST_F(FamilyDefinitionEditorsTest, AKeyTakenInADefinitionEditorShowsInTheToneScalePanel)
{
    const std::string sound = writeAnalysedPhrase("keyed.wav");
    TZToneScaleController* panel = TZToneScaleController::si();
    // The panel is the program's one: it shows its earlier scale again after the test.
    struct PanelScaleKept {
        TZToneScaleController* panel;
        // Initialised from the panel member, which is declared before it and is therefore set
        // first; swapping the two members would read an uninitialised pointer.
        KTRef<TZToneScale> scale = KTRef<TZToneScale>::retain(panel->currentScale());
        // Done in a destructor because a failing ASSERT returns from the test early, and the
        // shared panel must get its scale back on that path too.
        ~PanelScaleKept() { panel->setCurrentScale(scale.get()); }
    } kept{panel};
    ASSERT_TRUE(application->openMelodyDefineEditorForSoundFilePath(definitionTestPath(sound)));
    ASSERT_EQ(documentCount(), 1);
    QVDefEditorController* editor = definitionDocumentAt(0)->getDefinitionEditor();
    ASSERT_NE(editor, nullptr);
    auto* view = dynamic_cast<QVDefEditorView*>(editor->getHrmvView());
    ASSERT_NE(view, nullptr);
    // Two different keys are taken, so a panel that happened to stand on one of them, or that
    // followed just the first change, does not pass.
    for (int key : {5, 9}) {
        view->takeBaseKey(key, false);
        EXPECT_EQ(view->getToneScale()->keyBaseNote(), key);
        // Pointer equality: the panel has to hold the view's own scale object. A copy with the
        // same base note would pass the next check but not this one.
        EXPECT_EQ(panel->currentScale(), view->getToneScale()) << "the panel edits the definition's scale";
        EXPECT_EQ(panel->currentScale()->keyBaseNote(), key);
    }
}

TEST_F(FamilyDefinitionEditorsTest, FilesThatCannotBeDefinedGiveTheirAlertAndNoWindow)
{
    { std::ofstream(folder + "/broken.wav") << "not a sound file"; }
    struct Case {
        std::string path;
        const char* alert;
    } cases[] = {
        {folder + "/broken.wav", "Open / Cannot open Sound File"},
        {folder + "/missing.wav", "Open / Cannot open Sound File"},
    };
    // The first file exists but holds no sound, the second does not exist at all. Both end in the
    // same alert, a false result and no document.
    for (const Case& c : cases) {
        EXPECT_FALSE(application->openMelodyDefineEditorForSoundFilePath(definitionTestPath(c.path))) << c.path;
        // Reading the alerts also clears them, so the second case starts with none and must raise
        // its own.
        EXPECT_EQ(alertTexts(), std::vector<std::string>{c.alert}) << c.path;
        EXPECT_EQ(documentCount(), 0) << c.path;
    }

    // An analysis file whose sound file is gone names itself.
    { std::ofstream(folder + "/orphan.qvd") << "left behind"; }
    // The file has the analysis extension but no sound beside it. The alert has to name the
    // analysis file that was chosen, since that is the name the user saw.
    Platform::HeadlessFileDialogs::shared().queueOpenAnswer({folder + "/orphan.qvd"});
    application->openQVD();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Open / Cannot find Sound File for QVD orphan.qvd."});
    EXPECT_EQ(documentCount(), 0);

    // A cancelled panel does nothing.
    Platform::HeadlessFileDialogs::shared().queueCancel();
    application->openQVD();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(documentCount(), 0);
}

TEST_F(FamilyDefinitionEditorsTest, SavingASourceWaveWritesItsAnalysisFile)
{
    const std::string sound = writeAnalysedPhrase("saved.wav");
    // On failure the message prints the alerts raised so far, which say why the file did not open.
    ASSERT_TRUE(application->openMelodyDefineEditorForSoundFilePath(definitionTestPath(sound))) << testing::PrintToString(alertTexts());
    ASSERT_EQ(documentCount(), 1);
    QVMelody* shown = definitionDocumentAt(0)->getDefinitionEditor()->getHrmvView()->getCurrentMelody();
    ASSERT_NE(shown, nullptr);
    QVSourceWave* wave = shown->baseWaveSegment()->getSourceWave();
    ASSERT_NE(wave, nullptr);

    const std::string analysis = analysisPathOf(sound);
    // The detection has already written this file, so it is removed first. Otherwise its existence
    // after the save would prove nothing.
    std::filesystem::remove(analysis);
    ASSERT_FALSE(std::filesystem::exists(analysis));
    EXPECT_TRUE(application->saveSourceWave(wave));
    EXPECT_TRUE(std::filesystem::exists(analysis));
    // The size is checked as well, because a file that was merely created would pass the existence
    // test.
    EXPECT_GT(std::filesystem::file_size(analysis), 0u);
    EXPECT_TRUE(alertTexts().empty());
    // A null recording is refused with false; the lines above have already drained the alerts.
    EXPECT_FALSE(application->saveSourceWave(nullptr));

    // A folder standing where the analysis file goes cannot be written over.
    std::filesystem::remove(analysis);
    // Removing the file first frees the name for a folder. The save then cannot open the path for
    // writing, which makes the failure independent of the permissions of the account running the
    // test.
    std::filesystem::create_directory(analysis);
    EXPECT_FALSE(application->saveSourceWave(wave));
    // The alert names the sound file, "saved.wav", and not the analysis file that could not be
    // written.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Save / Saving melody definition of saved.wav failed."});
}

// What correcting the detection in a note editor leaves behind: the
// analysis file written again or not, and the window's controls.
class FamilyCorrectDetectionTest : public FamilyDefinitionEditorsTest {
protected:
    // The phrase opened as a document of its own, in a note editor on its melody.
    QVEditorController* openCorrectedPhrase(const std::string& name)
    {
        // Fills the fixture's fields on the way, from the sound path to the document, its first
        // melody that has notes and the recording behind it. Tests may use those fields after a
        // non-null result from here.
        sound = writeAnalysedPhrase(name);
        alertTexts();
        edited = application->openSoundFileAsArrangementDocument(definitionTestPath(sound));
        // Returns before the remaining fields are set, so the caller's assertion on the editor
        // stops the test while they are still null.
        if (!edited)
            return nullptr;
        phrase = static_cast<QVMelody*>(edited->getArrangement()->getNonEmptyMelodies()->getObjectAtIndex(0));
        wave = phrase->baseWaveSegment()->getSourceWave();
        // The list is built from a null-terminated argument list, so the trailing nullptr is
        // required.
        return edited->openMelodyEditorForMelodies(KTList::createWithObjects(phrase, nullptr));
    }
    static void toggleCorrectDetection(QVEditorController* editor)
    {
        // One action both enters and leaves the correction, so a test has to keep track of the
        // state it is in; calling this twice brings the editor back out.
        editor->handleAction(KTAction::createWithName(KTSTR("QVToggleCorrectDefinitionToolAction")));
    }
    // A control counts as shown while it sits in a superview. A hidden one is taken out of the
    // window rather than released, and a null control counts as not shown.
    static bool shown(KTView* control) { return control && control->getSuperview() != nullptr; }

    std::string sound;
    // Not owned here: the document and what hangs on it stay valid until TearDown closes the
    // documents.
    QVArrangementDocument* edited = nullptr;
    QVMelody* phrase = nullptr;
    QVSourceWave* wave = nullptr;
};

TEST_F(FamilyCorrectDetectionTest, LeavingWritesTheCorrectionsBackWhenTheArrangementKeepsTheRecordingsBeats)
{
    QVEditorController* editor = openCorrectedPhrase("corrected.wav");
    ASSERT_NE(editor, nullptr);
    auto* view = KTCast<QVEditorView>(editor->getHrmvView());
    ASSERT_NE(view, nullptr);
    // The arrangement takes its time from the recording's analysis.
    edited->getArrangement()->takeArrangementTimeTrackFromSourceWaveOfMelody(phrase);
    // Precondition of this test: the corrections are written back on leaving when both time tracks
    // agree.
    ASSERT_TRUE(phrase->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack());
    // The correction below works on the note at index 1, so the phrase must have at least two.
    ASSERT_GE(phrase->melodyNotes()->getCount(), 2);
    ASSERT_TRUE(shown(editor->getMelodySelector()));
    ASSERT_TRUE(shown(editor->getPlayedTracksPopUp()));

    toggleCorrectDetection(editor);
    ASSERT_TRUE(view->isInSimpleMelodyDefinitionMode());
    EXPECT_TRUE(view->isEditingNoteSeparationsEnabled());
    EXPECT_FALSE(shown(editor->getMelodySelector())) << "one melody is corrected: nothing to choose";
    EXPECT_FALSE(shown(editor->getPlayedTracksPopUp()));

    // A correction: the second note joins the first.
    const int detected = wave->getNotes()->getCount();
    // Joining is done on the note after the separation: index 1 is selected, and its separation
    // from index 0 is removed.
    view->selectSingleNote(phrase->noteAt(1));
    view->editNoteSeparation(true);
    const int corrected = phrase->baseWaveSegment()->noteCount();
    // Shows that the edit really took effect. Without this, the comparison after leaving could
    // pass with nothing changed.
    ASSERT_LT(corrected, detected);
    const std::string analysis = analysisPathOf(sound);
    // Removed while the correction is still open, so the file found after leaving must have been
    // written by leaving.
    std::filesystem::remove(analysis);

    toggleCorrectDetection(editor);
    EXPECT_FALSE(view->isInSimpleMelodyDefinitionMode());
    // The recording's own list of notes now has the corrected length, where it had the detected
    // one before.
    EXPECT_EQ(wave->getNotes()->getCount(), corrected) << "the recording's analysis is the corrected one";
    EXPECT_TRUE(std::filesystem::exists(analysis)) << "and its file is written";
    EXPECT_TRUE(shown(editor->getMelodySelector()));
    EXPECT_TRUE(shown(editor->getPlayedTracksPopUp()));
    EXPECT_TRUE(alertTexts().empty());
}

TEST_F(FamilyCorrectDetectionTest, OtherBeatsInTheArrangementKeepTheAnalysisAndItsSeparations)
{
    QVEditorController* editor = openCorrectedPhrase("retimed.wav");
    ASSERT_NE(editor, nullptr);
    auto* view = KTCast<QVEditorView>(editor->getHrmvView());
    ASSERT_NE(view, nullptr);
    QVArrangement* arrangement = edited->getArrangement();
    arrangement->takeArrangementTimeTrackFromSourceWaveOfMelody(phrase);
    QVBarTimeDefinition* section = arrangement->getTimeTrack()->getFirstTimeDefinition();
    // Read from the recording and kept before the arrangement is changed, since the end of the
    // test checks that this value did not move.
    const double analysedTempo = wave->getTimeTrack()->getFirstTimeDefinition()->getTempo();
    // Only the arrangement's track is changed. With a tempo 13 higher than the analysed one the
    // two tracks no longer match, which the next line confirms.
    section->setTempo(analysedTempo + 13);
    ASSERT_FALSE(phrase->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack());

    toggleCorrectDetection(editor);
    ASSERT_TRUE(view->isInSimpleMelodyDefinitionMode());
    EXPECT_FALSE(view->isEditingNoteSeparationsEnabled()) << "the separations belong to the analysis's beats";
    // Counted and the file removed while the correction is active, so the checks after leaving
    // show what leaving did: no file appears and the number of notes stays the same.
    const int detected = wave->getNotes()->getCount();
    const std::string analysis = analysisPathOf(sound);
    std::filesystem::remove(analysis);

    toggleCorrectDetection(editor);
    EXPECT_FALSE(view->isInSimpleMelodyDefinitionMode());
    EXPECT_FALSE(std::filesystem::exists(analysis)) << "nothing is written";
    EXPECT_EQ(wave->getNotes()->getCount(), detected);
    EXPECT_DOUBLE_EQ(wave->getTimeTrack()->getFirstTimeDefinition()->getTempo(), analysedTempo) << "the analysis keeps its tempo";
    EXPECT_TRUE(view->isEditingNoteSeparationsEnabled()) << "other tools edit separations again";
    EXPECT_TRUE(shown(editor->getMelodySelector()));
}

TEST_F(FamilyCorrectDetectionTest, ARecordingIsCorrectedInOneEditorAtATime)
{
    QVEditorController* first = openCorrectedPhrase("shared.wav");
    ASSERT_NE(first, nullptr);
    // The same melody is opened a second time, and the document has to give a separate editor for
    // it; the test below needs two views on one recording.
    QVEditorController* second = edited->openMelodyEditorForMelodies(KTList::createWithObjects(phrase, nullptr));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    QVHrmvView* firstView = first->getHrmvView();
    QVHrmvView* secondView = second->getHrmvView();

    toggleCorrectDetection(first);
    ASSERT_TRUE(firstView->isInSimpleMelodyDefinitionMode());
    EXPECT_TRUE(alertTexts().empty());
    toggleCorrectDetection(second);
    EXPECT_FALSE(secondView->isInSimpleMelodyDefinitionMode());
    // The refused editor raises one alert, naming the sound file, and the view falls back to the
    // selection tool instead of staying in a half-entered state.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Correct Detection / The QVD File for shared.wav is already in Definition State in another Editor!"});
    EXPECT_EQ(secondView->getToolMode(), QVSelectTool);

    // Once the first editor is done, the second may correct.
    toggleCorrectDetection(first);
    ASSERT_FALSE(firstView->isInSimpleMelodyDefinitionMode());
    toggleCorrectDetection(second);
    EXPECT_TRUE(secondView->isInSimpleMelodyDefinitionMode());
    EXPECT_TRUE(alertTexts().empty());
    // The second editor leaves as well, so that no note editor is correcting when the definition
    // editor is opened, and the refusal that follows can come from that editor alone.
    toggleCorrectDetection(second);

    // A definition editor open on the recording refuses it too.
    ASSERT_TRUE(application->openMelodyDefineEditorForSoundFilePath(definitionTestPath(sound))) << testing::PrintToString(alertTexts());
    ASSERT_NE(application->getMelodyDefineEditorForSourceWave(wave), nullptr);
    toggleCorrectDetection(first);
    EXPECT_FALSE(firstView->isInSimpleMelodyDefinitionMode());
    // The wording differs from the earlier alert, so the user can tell a definition editor from
    // another note editor.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Correct Detection / The QVD File for shared.wav is already open in a Definition Editor!"});
}

} // namespace

// "Adapt notes to tempo" on a real drop: an analysed sound dragged into a
// note editor whose arrangement plays at half the recording's tempo sounds
// its notes twice as far apart; without it they keep their recorded spacing.
TEST_F(FamilyDefinitionEditorsTest, ADroppedAnalysedSoundAdaptsItsNotesToTheArrangementsTempoWhenAsked)
{
    const std::string dropped = writeAnalysedPhrase("dropped.wav");
    alertTexts();
    // This object is kept to recognise the dropped notes later: the pool has to return the same
    // one for the drop, as the filter below compares pointers.
    QVSourceWave* droppedWave = QVSourceWavePool::si()->sourceWaveFromFile(definitionTestPath(dropped));
    ASSERT_NE(droppedWave, nullptr);
    const double recordedTempo = droppedWave->getTimeTrack()->getFirstTimeDefinition()->getTempo();
    // The arrangement is set to half of this value, so it has to be greater than zero.
    ASSERT_GT(recordedTempo, 0);

    for (bool adapts : {true, false}) {
        // A document of its own each time.
        const std::string base = writeAnalysedPhrase(adapts ? "adapted.wav" : "recorded.wav");
        QVArrangementDocument* edited = application->openSoundFileAsArrangementDocument(definitionTestPath(base));
        ASSERT_NE(edited, nullptr);
        QVArrangement* arrangement = edited->getArrangement();
        QVMelody* phrase = static_cast<QVMelody*>(arrangement->getNonEmptyMelodies()->getObjectAtIndex(0));
        QVEditorController* editor = edited->openMelodyEditorForMelodies(KTList::createWithObjects(phrase, nullptr));
        ASSERT_NE(editor, nullptr);
        auto* view = KTCast<QVEditorView>(editor->getHrmvView());
        ASSERT_NE(view, nullptr);
        QVTimeTrack* map = arrangement->getTimeTrack();
        // At half the tempo a beat lasts twice as long, so notes that keep their beats lie twice
        // as far apart in seconds.
        map->setTempo(map->getFirstTimeDefinition(), recordedTempo / 2, false);
        edited->setNoteAdaptionToTempoActive(adapts);
        ASSERT_EQ(view->isNoteAdaptionToTempoActive(), adapts);

        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        // The drag pasteboard is shared, so it is emptied before the path is put on it and again
        // after the drop.
        pasteboard->reset();
        pasteboard->setObjectForType(definitionTestPath(dropped), KTSTR("KTPosixPathPboardType"), 0);
        // Four seconds into the melody, after the phrase already there.
        const _KTPoint inView = KTMakePoint(view->getContentAnchor().x + 4 * view->getPixPerSecond(), view->getContentAnchor().y);
        KTRef<KTDraggingInfo> info = KTRef<KTDraggingInfo>::adopt(KTNewObject<KTDraggingInfo>());
        info->init(KTDragOperationEvery, view->transformPointToWindow(inView), pasteboard, editor->getWindow());
        // A drop runs in this order: updating has to report an operation other than zero before it
        // is performed, and it is concluded afterwards.
        ASSERT_NE(view->draggingUpdated(info.get()), 0) << adapts;
        ASSERT_TRUE(view->performDragOperation(info.get())) << adapts;
        view->concludeDragOperation(info.get());
        pasteboard->reset();

        std::vector<QVMelodyNote*> notes;
        // Keeps the notes whose segment comes from the dropped recording, so the phrase that was
        // already in the melody does not take part in the comparison.
        for (int i = 0; i < phrase->melodyNotes()->getCount(); ++i)
            if (QVWaveSegment* segment = phrase->noteAt(i)->containingWaveSegment(); segment && segment->getSourceWave() == droppedWave)
                notes.push_back(phrase->noteAt(i));
        ASSERT_GE(notes.size(), 2u) << adapts;
        const double stretch = adapts ? 2.0 : 1.0;
        // Distances are taken from the first dropped note, so the exact place of the drop cancels
        // out. Notes recorded about 0.4 seconds apart have to lie about 0.8 apart when adapted and
        // 0.4 when not, within 2 milliseconds.
        for (size_t i = 1; i < notes.size(); ++i)
            EXPECT_NEAR(notes[i]->timeAnchorInMelody() - notes[0]->timeAnchorInMelody(),
                stretch * (notes[i]->timeAnchorInSourceWave() - notes[0]->timeAnchorInSourceWave()), 2e-3)
                << (adapts ? "adapted" : "as recorded") << ", note " << i;
    }
}

TEST_F(FamilyDefinitionEditorsTest, ANoteEditorOpensTheDefinitionEditorOfItsCurrentNotesRecording)
{
    const std::string sound = writeAnalysedPhrase("noted.wav");
    alertTexts();
    QVArrangementDocument* edited = application->openSoundFileAsArrangementDocument(definitionTestPath(sound));
    ASSERT_NE(edited, nullptr);
    QVMelody* phrase = static_cast<QVMelody*>(edited->getArrangement()->getNonEmptyMelodies()->getObjectAtIndex(0));
    QVEditorController* editor = edited->openMelodyEditorForMelodies(KTList::createWithObjects(phrase, nullptr));
    ASSERT_NE(editor, nullptr);
    auto* view = KTCast<QVEditorView>(editor->getHrmvView());
    ASSERT_NE(view, nullptr);
    QVSourceWave* wave = phrase->baseWaveSegment()->getSourceWave();
    // The note editor's own document may be counted already, so later checks are made against this
    // number and not against zero.
    const int documents = documentCount();
    KTAction* action = KTAction::createWithName(KTSTR("QVEditAdvancedMelodyDefinitionAction"));
    // Without a current note there is no recording to define.
    view->handleInspectorAction(action, 0, nullptr);
    EXPECT_EQ(documentCount(), documents);
    // Selecting the first note's representation gives the view the current note that the command
    // needs to find a recording.
    view->getCurrentMelodyRep()->selectRepsOfTypesForItems(view->getHitSubrepTypes(), KTList::createWithObjects(phrase->firstNote(), nullptr));
    // A view that defines its melody itself opens no other editor for it.
    view->setToolMode(QVCorrectDefinitionTool);
    // A note is selected now, so the unchanged count is due to the tool that corrects the
    // definition in place and not to a missing note.
    view->handleInspectorAction(action, 0, nullptr);
    EXPECT_EQ(documentCount(), documents);
    view->setToolMode(QVEditPitchTool);
    view->handleInspectorAction(action, 0, nullptr);
    EXPECT_TRUE(alertTexts().empty());
    ASSERT_EQ(documentCount(), documents + 1);
    // New documents are added at the end, so the former count is the index of the new one.
    QVDefArrangementDocument* definition = definitionDocumentAt(documents);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(application->getMelodyDefineEditorForSourceWave(wave), definition->getDefinitionEditor());
}
