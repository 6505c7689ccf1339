// The definition document and its editor window over real arrangements in
// headless windows: the window's build, title, panes and validation, the
// document's swallowed actions and validation, and the output routing it
// takes over from a source track through mixer groups.
#include "EditorWindows/EditorWindowTestSupport.h"

#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTUserInterface/Bindings/KTDisplayGroup.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "Common/UserInterface/Documents/QVDefArrangementDocument.h"
#include "Common/UserInterface/EditorWindows/QVDefEditorController.h"
#include "Common/UserInterface/EditorWindows/QVHrmvViewControllerLogic.h"
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Controls/KTPullDownButton.h"
#include "KTUserInterface/Menus/KTMenu.h"
#include "KTUserInterface/Menus/KTMenuItem.h"
#include "KTUserInterface/Windows/KTWindow.h"

namespace hrmvtest {
namespace {

// The shipped definitions are searched from the first test on.
void definitionEditorDefinitionsSearched()
{
    // A local static is initialised once per process, so the search path is added a single time
    // however many tests call this.
    static const bool searched = [] {
        KTUIDLoader::addSearchPath(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        return true;
    }();
    (void)searched;
}


// A display group that records the documents its revert handling is given.
class RevertRecordingDisplayGroup : public KTDisplayGroup {
    KT_DECLARE_CLASS(RevertRecordingDisplayGroup)
public:
    // Both overrides note the document first and then call the base class, so the group still
    // behaves as an ordinary display group while it is watched.
    void documentWillRevert(KTDocument* reverting) override
    {
        handed.push_back(reverting);
        KTDisplayGroup::documentWillRevert(reverting);
    }
    void documentDidRevert(KTDocument* reverted) override
    {
        handed.push_back(reverted);
        KTDisplayGroup::documentDidRevert(reverted);
    }
    // Holds plain pointers that are compared by identity. One revert leaves two entries, the first
    // from before it and the second from after it.
    std::vector<KTDocument*> handed;
};
KT_IMPLEMENT_CLASS(RevertRecordingDisplayGroup, KTDisplayGroup)

class DefinitionDocumentTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The definitions have to be searchable before a test makes an editor window.
        definitionEditorDefinitionsSearched();
        application = KTRef<TestFamilyApplication>::adopt(KTNewObject<TestFamilyApplication>());
        application->registerResourceDirectory(KTFilePathForSystemPath(ZEPHRA_RESOURCES_DIR));
        document = KTRef<QVDefArrangementDocument>::adopt(KTNewObject<QVDefArrangementDocument>());
        // Relies on a new definition document already having a track with a melody at index 0; the
        // tests reach the same melody again by that path.
        QVMelody* melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
        KTRef<QVMelodyNote> note = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        note->initWithValues(0, 0, 1, 6000);
        melody->_insertNoteAtIndex(note.get(), 0);
    }
    void TearDown() override
    {
        // Null when the test opened no editor. An open one is closed while its document and the
        // application still exist.
        if (QVDefEditorController* editor = document->getDefinitionEditor())
            editor->close();
        // Assigning empty references releases the document before the application, and both before
        // the members declared above them.
        document = KTRef<QVDefArrangementDocument>();
        application = KTRef<TestFamilyApplication>();
    }
    QVDefEditorController* openEditor()
    {
        // The document makes the editor and hands it out through getDefinitionEditor, so the
        // pointer returned here is borrowed. TearDown closes the window.
        document->makeWindowControllers();
        QVDefEditorController* editor = document->getDefinitionEditor();
        editor->orderWindowFront();
        return editor;
    }
    // The track whose output routing the takeIOConfiguration calls are expected to change.
    KTAudioMixerTrack* definitionMixerTrack() { return document->getArrangement()->getTrackAtIndex(0)->getMixerTrack(); }

    // Members are destroyed in reverse order of declaration, so the pool, the loop and the
    // preferences last longer than the application and the document. Keep these three first.
    ScopedPool pool;
    HeadlessLoopScope loop;
    editorwindowtest::TemporaryPreferences preferences;
    KTRef<TestFamilyApplication> application;
    KTRef<QVDefArrangementDocument> document;
};

TEST_F(DefinitionDocumentTest, TheWindowIsBuiltAsADefinitionEditor)
{
    // Made as the document makes it, before the document names the window.
    KTRef<QVDefEditorController> made = KTRef<QVDefEditorController>::adopt(KTNewObject<QVDefEditorController>());
    document->_addWindowController(made.get());
    QVDefEditorController* editor = made.get();
    editor->makeWindow();
    KTWindow* window = editor->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getContentSize().width, 900);
    EXPECT_EQ(window->getContentSize().height, 450);
    // The construction's "Define Original Melody" gives way at the first
    // update of the controls; without a named melody it reads so.
    EXPECT_STREQ(window->getTitle()->getCString(), "Edit Definition");
    EXPECT_NE(dynamic_cast<QVDefEditorView*>(editor->getHrmvView()), nullptr);
    ASSERT_NE(editor->getDefinitionScoreNoteView(), nullptr);
    EXPECT_EQ(editor->getDefinitionScoreNoteView()->getFrame().height, 65);
    EXPECT_FALSE(editor->showsScoreNotes()) << "the inherited strip stays empty";
    EXPECT_EQ(editor->getMelodySelector(), nullptr);
    EXPECT_EQ(editor->getPlayedTracksPopUp(), nullptr);

    KTMenu* grid = editor->getLogic()->getQuantizeButton()->getMenu();
    ASSERT_NE(grid, nullptr);
    // Unlike the melody editor's menu, this one ends with the grids: no separator and no
    // "Autostretch", so the tags run from 1 to 11 without a gap.
    EXPECT_EQ(grid->getItemCount(), 11);
    for (int i = 0; i < grid->getItemCount(); ++i) {
        EXPECT_FALSE(grid->getItemAtIndex(i)->isSeparatorItem());
        EXPECT_STRNE(grid->getItemAtIndex(i)->getTitle()->getCString(), "Autostretch");
        EXPECT_EQ(grid->getItemAtIndex(i)->getTag(), i + 1);
    }
    EXPECT_TRUE(editor->showsViewControllerWithClassname(KTSTR("QVInspectorPlayAlgo")));
    // The two toggles are checked as a pair: a definition has no use for the MIDI panes' action
    // here, which is refused, while the algorithm action stays enabled.
    EXPECT_FALSE(editor->validateActionName(KTSTR("QVToggleShowMidiIOAction")));
    EXPECT_TRUE(editor->validateActionName(KTSTR("QVToggleShowAlgorithmAction")));
    // Closed while the local reference still holds the editor.
    editor->close();
}

TEST_F(DefinitionDocumentTest, TheTitleNamesTheAnalysisFile)
{
    QVDefEditorController* editor = openEditor();
    // With a null path the title has to come from the melody's name; without a named melody it is
    // the plain one.
    editor->takeWindowTitleFromFilePath(nullptr);
    EXPECT_STREQ(editor->getWindow()->getTitle()->getCString(), "Edit Definition");
    QVMelody* melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
    melody->setMelodyName(KTSTR("Vocal"));
    // Puts the document's melody into the editor's view. The assertion that follows matters,
    // because the title is taken from the view's current melody.
    document->openMelodyDefineEditor(nullptr);
    ASSERT_EQ(editor->getHrmvView()->getCurrentMelody(), melody);
    editor->takeWindowTitleFromFilePath(nullptr);
    EXPECT_STREQ(editor->getWindow()->getTitle()->getCString(), "Vocal.qvd");
}

TEST_F(DefinitionDocumentTest, TheTitleNamesTheMelodyInAnyScript)
{
    QVDefEditorController* editor = openEditor();
    QVMelody* melody = document->getArrangement()->getTrackAtIndex(0)->getMelody();
    document->openMelodyDefineEditor(nullptr);
    ASSERT_EQ(editor->getHrmvView()->getCurrentMelody(), melody);
    // The names are spelled as byte escapes, so the test does not depend on how the compiler reads
    // this source. They differ in script and in bytes per character, and the last one mixes
    // several.
    for (const std::string name : {"\xE9\x8C\xB2\xE9\x9F\xB3 1", "\xD0\x9C\xD0\xB5\xD0\xBB\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x8F",
             "\xCE\x9C\xCE\xB5\xCE\xBB\xCF\x89\xCE\xB4\xCE\xAF\xCE\xB1", "Caf\xC3\xA9", "Song \xF0\x9F\x8E\xB5",
             "\xE9\x8C\xB2\xD0\x9C\xCE\xB1\xF0\x9F\x8E\xB5"}) {
        melody->setMelodyName(KTStringForSystemText(name));
        editor->takeWindowTitleFromFilePath(nullptr);
        // Comparing the whole text after conversion back from the title catches a character that
        // was lost or replaced on the way.
        EXPECT_EQ(KTSystemTextForString(editor->getWindow()->getTitle()), name + ".qvd");
    }
}

TEST_F(DefinitionDocumentTest, TheDocumentSwallowsArrangementActionsAndSavesOnly)
{
    // Each action is paired with the answer expected from validation; saving in place is the one
    // that stays enabled.
    struct Case {
        const char* name;
        bool enabled;
    } cases[] = {{"QVAddMelodyAction", false}, {"KTSaveDocumentAs", false}, {"QVExportDocumentAction", false}, {"QVAddTrackAction", false},
        {"QVRemoveTrackAction", false}, {"QVShowArrangementWindowAction", false}, {"QVShowEditorWindowAction", false},
        {"QVEditAdvancedMelodyDefinitionAction", false}, {"QVToggleCorrectDefinitionToolAction", false}, {"KTSaveDocument", true}};
    for (const Case& c : cases)
        EXPECT_EQ(document->validateActionName(KTString::createWithCString(c.name)), c.enabled) << c.name;
    // The actions are also sent directly, past validation. Their effects would show as a changed
    // track count or an editor. No modal step is queued either, so nothing would answer an Insert
    // Tracks dialog if "QVAddTrackAction" ran one.
    const int tracks = document->getArrangement()->getTracks()->getCount();
    for (const char* swallowed : {"QVAddMelodyAction", "QVAddTrackAction", "QVRemoveTrackAction", "QVShowArrangementWindowAction",
             "QVShowEditorWindowAction"})
        document->handleAction(KTAction::createWithName(KTString::createWithCString(swallowed)));
    EXPECT_EQ(document->getArrangement()->getTracks()->getCount(), tracks);
    EXPECT_EQ(document->getDefinitionEditor(), nullptr) << "no window was opened";
    // A null controller has to be accepted, as there is no editor to pass.
    EXPECT_TRUE(document->shouldCloseWindowController(nullptr));
    EXPECT_FALSE(document->isNoteAdaptionToTempoActive());
    EXPECT_FALSE(document->addContentsOfFileChecksForSoundFileRegions());
    document->save();    // without an editor, nothing to write and nothing raised
}

TEST_F(DefinitionDocumentTest, TheDefinitionPlaysThroughTheSourcesOutputsAcrossGroups)
{
    // The source lives in a document of its own with its own mixer, so the routing has to be
    // carried over from one mixer to another.
    KTRef<QVArrangementDocument> sourceDocument = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    KTAudioMixer* sourceMixer = sourceDocument->getArrangement()->getMixer();
    ASSERT_NE(sourceMixer, nullptr);
    // Returns a borrowed pointer: the local reference ends with the lambda, and the group lives on
    // through the mixer it was added to. That is why the addition itself is checked.
    auto group = [&](const char* title) {
        KTRef<KTAudioMixerTrack> made = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
        made->initWithType(KTAudioMixerGroupTrack);
        made->setTitle(KTString::createWithCString(title));
        EXPECT_TRUE(sourceMixer->addTrack(made.get()));
        return made.get();
    };
    KTAudioMixerTrack* first = group("A");
    KTAudioMixerTrack* second = group("B");
    KTAudioMixerTrack* source = sourceDocument->getArrangement()->getTrackAtIndex(0)->getMixerTrack();
    // Builds the chain source, A, B. The main output is switched off for the source and A, and
    // giving B its own output channels takes B off it too, as the assertion below confirms before
    // the real check starts.
    ASSERT_TRUE(source->setOutGroupTrack(first));
    ASSERT_TRUE(first->setOutGroupTrack(second));
    source->setIsRoutedToMainOut(false);
    first->setIsRoutedToMainOut(false);
    second->setOutChannel(2, 2);
    ASSERT_FALSE(second->isRoutedToMainOut());

    // No output channels are set on the source or on A, so first index 2 and count 2 show that the
    // document followed the groups to the end of the chain.
    document->takeIOConfigurationFromTrack(sourceDocument->getArrangement()->getTrackAtIndex(0));
    EXPECT_FALSE(definitionMixerTrack()->isRoutedToMainOut());
    EXPECT_EQ(definitionMixerTrack()->getOutChannelFirstIndex(), 2);
    EXPECT_EQ(definitionMixerTrack()->getOutChannelCount(), 2);

    // A group routing back into the chain can be refused by the mixer; the walk ends either way.
    second->setOutGroupTrack(first);
    // No result is expected here; a walk that went round in circles would show as a test that does
    // not finish.
    document->takeIOConfigurationFromMixerTrack(source);

    // A second track that this test puts in no group. The definition was off the main output after
    // the first check, and taking over this track's routing has to bring it back.
    KTAudioMixerTrack* direct = sourceDocument->getArrangement()->getTrackAtIndex(1)->getMixerTrack();
    direct->setIsRoutedToMainOut(true);
    document->takeIOConfigurationFromMixerTrack(direct);
    EXPECT_TRUE(definitionMixerTrack()->isRoutedToMainOut());
    // A null track has to be accepted; the call is made for that alone.
    document->takeIOConfigurationFromTrack(nullptr);
}

// The display groups of an interface learn of a definition document's revert
// as of an arrangement document's: they are handed the document.
TEST_F(DefinitionDocumentTest, DisplayGroupsAreHandedTheRevertingDefinitionDocument)
{
    // The test does not connect the group to either document, so being told of the reverts cannot
    // rest on anything set up here.
    KTRef<RevertRecordingDisplayGroup> group = KTRef<RevertRecordingDisplayGroup>::adopt(KTNewObject<RevertRecordingDisplayGroup>());
    KTRef<QVArrangementDocument> arrangementDocument = KTRef<QVArrangementDocument>::adopt(KTNewObject<QVArrangementDocument>());
    // The casts give both pointers the one type that the braced list needs. The arrangement
    // document goes first as the known case, and the definition document has to behave the same.
    for (KTDocument* reverting : {static_cast<KTDocument*>(arrangementDocument.get()), static_cast<KTDocument*>(document.get())}) {
        // Emptied for each document, or the second pass would still hold the two entries of the
        // first.
        group->handed.clear();
        reverting->willRevert();
        reverting->didRevert();
        EXPECT_EQ(group->handed, (std::vector<KTDocument*>{reverting, reverting})) << reverting->getClassDescription()->getClassname()->getCString();
    }
    // The cast has to give back the very same object, not null, so code that asks for an
    // arrangement document also accepts a definition document.
    EXPECT_EQ(KTCast<QVArrangementDocument>(document.get()), document.get()) << "a definition document is an arrangement document";
    // Told while the reference is still held; the group itself goes when the test returns.
    group->responderHierarchyWillBeReleased();
}

} // namespace
} // namespace hrmvtest
