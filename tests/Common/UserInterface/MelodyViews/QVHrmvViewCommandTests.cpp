// The melody view's commands on real melodies: each edit is one named undo
// step that undo reverts, disabled and unknown names climb the responder
// chain, swallowed names stop, the always-enabled names, stepping through
// notes, note groups and pitch ranges.
#include "HrmvViewTestSupport.h"

#include "Common/Model/SourceWaves/QVSourceWave.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"

#include <sndfile.h>
#include <unistd.h>

#include <filesystem>

namespace hrmvtest {
namespace {

// Sends commands to the melody view by name and checks what they leave behind: notes, selection,
// undo steps, alerts and playback calls. A recording responder stands behind the view, so a name
// the view passes on shows up in next->actions, while one it handles or swallows does not. Most
// undo checks clear the stack just before the command, because addNotes() and other preparation
// must not count as steps.
class HrmvCommandTest : public HrmvViewTest {
protected:
    void SetUp() override
    {
        HrmvViewTest::SetUp();
        // adopt() takes over the reference that comes with the new object, so no extra release is
        // needed.
        next = KTRef<RecordingResponder>::adopt(KTNewObject<RecordingResponder>());
        view->setNextResponder(next.get());
        // The general pasteboard is shared between tests. Content left by an earlier one would
        // enable KTPaste before anything was copied.
        KTPasteboard::getGeneralPasteboard()->reset();
    }
    void TearDown() override
    {
        // The view lets go of the responder while it still exists; the member that holds it is
        // destroyed after TearDown().
        view->setNextResponder(nullptr);
        HrmvViewTest::TearDown();
    }
    std::vector<float> pitches(QVMelody* of = nullptr)
    {
        // Without an argument the fixture's own melody is read. The pitches come in note order, so
        // two calls can be compared directly.
        QVMelody* m = of ? of : melody;
        std::vector<float> p;
        for (int i = 0; i < m->melodyNotes()->getCount(); ++i)
            p.push_back(m->noteAt(i)->pitchCenter());
        return p;
    }
    // The melody on the second track, where the parallel-track commands put their notes.
    QVMelody* secondMelody() { return arrangement->getTrackAtIndex(1)->getMelody(); }

    KTRef<RecordingResponder> next;
};

TEST_F(HrmvCommandTest, EveryEditIsOneNamedUndoStepThatUndoReverts)
{
    addNotes({6010, 6230, 6470});
    showMelody();
    // Lets a part of the notes be cut, copied or deleted. With the flag off, a single selected
    // note is not enough for these commands.
    view->treatsNotesAsDetected = true;
    struct Case {
        const char* action;
        std::vector<std::string> steps;
        size_t notesAfter;
        size_t neighbourNotesAfter;
    } cases[] = {
        {"KTDelete", {"Deleting Notes"}, 2, 0},
        {"KTCut", {"Cutting Notes"}, 2, 0},
        {"KTCopy", {}, 3, 0},
        {"QVCopyAndPasteSelectionToParallelTrackAction", {"Copying Notes"}, 3, 1},
        {"QVCutAndPasteSelectionToParallelTrackAction", {"Copying Notes"}, 2, 1},
    };
    // The state that each case starts from and must return to, so the cases can share one melody.
    const std::vector<float> before = pitches();
    for (const Case& c : cases) {
        undo()->clearStack();
        select({1});
        perform(c.action);
        // Compares the whole list of steps, so a second step or a wrong name fails as well.
        // Cutting to the parallel track is also named "Copying Notes".
        EXPECT_EQ(undoSteps(), c.steps) << c.action;
        EXPECT_EQ(size_t(melody->melodyNotes()->getCount()), c.notesAfter) << c.action;
        EXPECT_EQ(size_t(secondMelody()->melodyNotes()->getCount()), c.neighbourNotesAfter) << c.action;
        // KTCopy leaves no step on the cleared stack, so there is nothing to undo for it.
        if (!c.steps.empty())
            undo()->undo();
        EXPECT_EQ(pitches(), before) << c.action;
        EXPECT_EQ(secondMelody()->melodyNotes()->getCount(), 0) << c.action;
    }
    // The view handled the five names itself and passed none of them on.
    EXPECT_EQ(next->actions, std::vector<std::string>{});
}

TEST_F(HrmvCommandTest, PastingNotesAndPitchesAreNamedStepsToo)
{
    addNotes({6010, 6230, 6470});
    showMelody();
    view->treatsNotesAsDetected = true;
    select({0});
    // A selection alone does not enable pasting; the pasteboard is still empty after SetUp().
    EXPECT_FALSE(view->validateActionName(KTSTR("KTPaste")));
    perform("KTCopy");
    EXPECT_TRUE(view->validateActionName(KTSTR("KTPaste")));
    undo()->clearStack();

    perform("KTPaste");
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Pasting Notes"}));
    EXPECT_EQ(melody->melodyNotes()->getCount(), 4);
    undo()->undo();
    EXPECT_EQ(melody->melodyNotes()->getCount(), 3);
    undo()->clearStack();

    select({2});
    // The pasteboard still holds the first note from the copy above, so the third note goes from
    // 6470 to 6010 and keeps its place in the melody.
    perform("QVPasteNotePitchesAction");
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Pasting Pitches"}));
    EXPECT_FLOAT_EQ(note(2)->pitchCenter(), 6010);
    undo()->undo();
    EXPECT_FLOAT_EQ(note(2)->pitchCenter(), 6470);
    EXPECT_EQ(view->log, (std::vector<std::string>{"_copy", "_paste"}));
}

TEST_F(HrmvCommandTest, DisabledEditsAndUnknownNamesClimbTheResponderChain)
{
    addNotes({6000, 6200});
    showMelody();
    view->treatsNotesAsDetected = true;
    perform("KTCut");            // nothing selected
    perform("QVSomethingElseAction");
    EXPECT_EQ(next->actions, (std::vector<std::string>{"KTCut", "QVSomethingElseAction"}));
    // Neither name started an edit in the view before it was passed on.
    EXPECT_TRUE(view->log.empty());
    // Without detected notes a selection is not enough to cut.
    view->treatsNotesAsDetected = false;
    select({0});
    EXPECT_FALSE(view->validateActionName(KTSTR("KTCut")));
    EXPECT_FALSE(view->validateActionName(KTSTR("KTCopy")));
    perform("KTCut");
    // The list keeps growing through the test, so the last entry is the one from this call.
    EXPECT_EQ(next->actions.back(), "KTCut");
    EXPECT_EQ(melody->melodyNotes()->getCount(), 2);
}

// The view does not treat the notes as detected here, so deleting is all or nothing. An empty
// melody counts as fully selected: none of its zero notes is left out.
TEST_F(HrmvCommandTest, DeletingNotesOfAMelodyWithoutDetectedNotesNeedsThemAll)
{
    struct Case {
        const char* label;
        int notes;
        std::vector<int> selected;
        bool enabled;
    } cases[] = {
        {"all selected", 3, {0, 1, 2}, true},
        {"some selected", 3, {0}, false},
        {"none of none", 0, {}, true},
    };
    for (const Case& c : cases) {
        // Takes the old melody apart before the next case builds its own: first the
        // representation, then the fixture's reference to it, then the notes.
        melody->disposeRepresentations();
        melodyRep = KTRef<TestMelodyRep>();
        melody->disposeNotes();
        std::vector<float> p(size_t(c.notes), 6000.0f);
        addNotes(p);
        showMelody();
        select(c.selected);
        EXPECT_EQ(view->validateActionName(KTSTR("KTDelete")), c.enabled) << c.label;
    }
    // With the representations gone the view has no current melody, which disables the command.
    // The empty melody in the table, still on show, enabled it.
    melody->disposeRepresentations();
    melodyRep = KTRef<TestMelodyRep>();
    EXPECT_FALSE(view->validateActionName(KTSTR("KTDelete"))) << "no current melody";
}

TEST_F(HrmvCommandTest, SwallowedNamesGoNowhere)
{
    addNotes({6000, 6200});
    showMelody();
    // With the whole melody selected KTDelete would be enabled, so it is the list of invalid names
    // that stops it.
    select({0, 1});
    view->invalidNames = KTList::createWithObjects(KTSTR("KTDelete"), KTSTR("QVSetEditPitchToolAction"), nullptr);
    view->invalidNames->retain();
    perform("KTDelete");
    perform("QVSetEditPitchToolAction");
    EXPECT_TRUE(view->log.empty());
    // A swallowed name differs from a disabled one here: the next responder does not hear of it.
    EXPECT_TRUE(next->actions.empty());
    EXPECT_EQ(melody->melodyNotes()->getCount(), 2);
    EXPECT_EQ(view->getToolMode(), QVSelectTool);
}

TEST_F(HrmvCommandTest, ThirtyFiveNamesAreAlwaysEnabled)
{
    const char* names[] = {"KTSelectAll", "QVInvertSelectionAction", "QVSelectNextTrackAction", "QVSelectPreviousTrackAction",
        "QVPlaySelectionAction", "QVSetPlayRangeStartToCurrentPositionAction", "QVSetPlayRangeEndToCurrentPositionAction",
        "QVSetLocatorsToEncloseSelectionQuantizedAction", "QVSetLocatorsToEncloseSelectionExactAction",
        "QVScrollToNextMarkerAction", "QVScrollToPreviousMarkerAction", "QVScrollToLeftLocatorAction ",
        "QVScrollToRightLocatorAction", "QVScrollToMarker1Action", "QVScrollToMarker2Action", "QVScrollToMarker3Action",
        "QVScrollToMarker4Action", "QVScrollToMarker5Action", "QVScrollToMarker6Action", "QVScrollToMarker7Action",
        "QVScrollToMarker8Action", "QVScrollToMarker9Action", "QVScrollToMarker10Action", "QVScrollToMarker11Action",
        "QVScrollToMarker12Action", "QVChangeTrackPitchAction", "QVChangeTrackFormantAction", "QVChangeGlobalPitchAction",
        "QVChangeGlobalFormantAction", "QVChangeGlobalTempoAction", "QVResetTrackPitchAction", "QVResetTrackFormantAction",
        "QVResetGlobalPitchAction", "QVResetGlobalFormantAction", "QVResetGlobalTempoAction"};
    // Ties the table to the number in the test's name, so an added or dropped entry is noticed.
    ASSERT_EQ(sizeof names / sizeof names[0], 35u);
    // Without any melody, selection or pasteboard.
    for (const char* name : names)
        EXPECT_TRUE(view->validateActionName(KTString::createWithCString(name))) << name;
    // The left locator's name ends in its blank; without it the view does not know it.
    EXPECT_FALSE(view->validateActionName(KTSTR("QVScrollToLeftLocatorAction")));
    EXPECT_FALSE(view->validateActionName(KTSTR("QVSelectSameNotesAction")));
    EXPECT_FALSE(view->validateActionName(KTSTR("QVSelectEqualNotesAction")));
    // Enabled in the same bare state, although it is not among the 35 names of the table.
    EXPECT_TRUE(view->validateActionName(KTSTR("QVDeleteMarkerAction")));
}

TEST_F(HrmvCommandTest, SteppingWrapsForwardStaysOnTheFirstBackwardAndSkipsSilenceOnlyBackward)
{
    // 0 and 1 tonal, 2 silence, 3 tonal.
    addNotes({6000, 6200, 6400, 6500});
    // Note type 1 marks a silence.
    note(2)->setNoteType(1);
    // Drops whatever the preparation recorded, because the test ends by checking that stepping
    // names no undo step.
    undo()->clearStack();
    showMelody();
    struct Case {
        const char* action;
        std::vector<int> from, to;
    } cases[] = {
        {"QVSelectNextNoteAction", {3}, {0}},          // wraps to the first note
        {"QVSelectNextNoteAction", {0}, {1, 2}},       // the silence after it comes along
        {"QVSelectNextNoteAction", {1, 2}, {3}},
        {"QVSelectPreviousNoteAction", {3}, {1, 2}},   // steps over the silence
        {"QVSelectPreviousNoteAction", {0}, {0}},      // stays on the first
        {"QVSelectNextNoteExtendingAction", {0}, {0, 1, 2}},
        {"QVSelectPreviousNoteExtendingAction", {3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Each case sets its own starting selection, so the order of the cases does not matter.
        select(c.from);
        perform(c.action);
        EXPECT_EQ(selectedIndexes(), c.to) << c.action;
    }
    // Plain stepping leaves playback alone; the commands with "AndPlay" in their name are the ones
    // that start it.
    EXPECT_TRUE(application->calls.empty());
    EXPECT_TRUE(undoSteps().empty());
}

TEST_F(HrmvCommandTest, SteppingAndPlayingPlaysTheSelectedNotes)
{
    addNotes({6000, 6200, 6400});
    showMelody();
    select({0});
    // Playback is already running, so the view stops it before it sets the new range.
    application->playing = true;
    perform("QVSelectAndPlayNextNoteAction");
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{1}));
    // Each note lasts one second, so the second note is played from 1 to 2 s.
    EXPECT_EQ(application->calls, (std::vector<std::string>{"stop", "validate", "range 1.000000 2.000000", "doPlay"}));
    application->calls.clear();
    select({1});
    // Passing true steps backward: from the second note to the first, which is played from 0 to 1
    // s. This time no stop is logged.
    EXPECT_DOUBLE_EQ(view->selectNextNote(true), 1);
    EXPECT_EQ(application->calls, (std::vector<std::string>{"validate", "range 0.000000 1.000000", "doPlay"}));
}

TEST_F(HrmvCommandTest, GroupingIgnoresTrailingSilenceAndTogglesGroups)
{
    addNotes({6000, 6200, 6400, 6500});
    note(3)->setNoteType(1);
    undo()->clearStack();
    showMelody();
    select({0, 1, 3});
    EXPECT_FALSE(view->validateActionName(KTSTR("QVUngroupNotesAction")));
    EXPECT_TRUE(view->validateActionName(KTSTR("QVMakeNoteGroupAction"))); // the trailing silence does not count
    // Note 1 lies unselected between the two, so they do not form an unbroken run.
    select({0, 2});
    EXPECT_FALSE(view->validateActionName(KTSTR("QVMakeNoteGroupAction")));
    select({0, 1, 2, 3});
    EXPECT_TRUE(view->validateActionName(KTSTR("QVMakeNoteGroupAction")));
    perform("QVToggleNoteGroupAction");
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Grouping Notes"}));
    EXPECT_TRUE(note(0)->isNoteGroupMember());
    EXPECT_TRUE(note(2)->isNoteGroupMember());
    // The silence was selected too but is trimmed from the end, so the group holds notes 0 to 2.
    EXPECT_FALSE(note(3)->isNoteGroupMember());

    select({1});
    EXPECT_TRUE(view->validateActionName(KTSTR("QVSetNoteToGroupMainNoteAction")));
    // One selected member is enough to select its whole group.
    perform("QVSelectNoteGroupAction");
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{0, 1, 2}));
    // Making a group of grouped notes ungroups them, like the toggle.
    undo()->clearStack();
    select({1, 2});
    perform("QVMakeNoteGroupAction");
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Ungrouping Notes"}));
    // The selection shrinks from two notes to one when the group is dissolved.
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{1}));
    undo()->undo();
    EXPECT_TRUE(note(0)->isNoteGroupMember());
    EXPECT_TRUE(note(2)->isNoteGroupMember());

    // One note after trimming neither groups nor ungroups.
    undo()->clearStack();
    // Trimming the silence leaves note 1 alone. That it belongs to a group again after the undo
    // does not help.
    select({1, 3});
    EXPECT_FALSE(view->validateActionName(KTSTR("QVToggleNoteGroupAction")));
    perform("QVToggleNoteGroupAction");
    EXPECT_TRUE(undoSteps().empty());
}

TEST_F(HrmvCommandTest, PitchRangeCommandsSnapOnlyWithBeatSnapOn)
{
    addNotes({6010, 6230, 6470, 6520});
    showMelody();
    view->setNoteSnapModeValue(3);
    // Both passes start from the same pitches, because each undoes the command and the direct call
    // that follows it.
    for (bool beatSnap : {false, true}) {
        view->setBeatSnapValue(beatSnap);
        undo()->clearStack();
        select({0, 1, 2, 3});
        perform("QVExpandNotesPitchRangeAction");
        EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Pitch Positions"})) << beatSnap;
        const std::vector<float> byCommand = pitches();
        undo()->undo();
        // Repeats the command's work on the melody itself, with 100 cents and with snap mode 3 or
        // 0. Equal pitches show that the view hands on its snap mode just when beat snap is on.
        melody->stretchNotesPitchRangeByCent(view->getSelectedNotes(), 100, beatSnap ? 3 : 0, nullptr);
        EXPECT_EQ(pitches(), byCommand) << beatSnap;
        // The direct call runs outside a command, so its undo frame is closed by hand before the
        // undo takes it back.
        undo()->newUndoFrame();
        undo()->undo();
    }
    // Nothing selected: nothing changes and nothing is named.
    undo()->clearStack();
    select({});
    const std::vector<float> before = pitches();
    perform("QVInvertNotesPitchRangeAction");
    EXPECT_EQ(pitches(), before);
    EXPECT_TRUE(undoSteps().empty());
}

TEST_F(HrmvCommandTest, PastingPitchesWithNothingToPasteOrReplaceSaysSo)
{
    addNotes({6010, 6230});
    showMelody();
    // Empties the store for copied notes, so the first paste has a selected target but no source.
    QVMelody::setNotesPasteboard(nullptr);
    select({0});
    view->_pastePitches();
    select({0});
    melody->copySelectedNotesToPasteboard();
    // Now the other way round: a note has been copied, but no note is selected to receive its
    // pitch.
    select({});
    view->_pastePitches();
    // In a melody-definition mode nothing is pasted and nothing is said.
    view->setIsInAdvancedMelodyDefinitionMode(true);
    select({1});
    view->_pastePitches();
    const auto& alerts = headless()->getShownAlerts();
    // Two alerts for three calls: the paste in the definition mode stayed silent. The assert also
    // guards the indexing below.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].title, "Paste Pitches");
    EXPECT_EQ(alerts[0].text, "Nothing to paste!");
    EXPECT_EQ(alerts[0].defaultButton, "OK");
    EXPECT_EQ(alerts[1].text, "Nothing to replace!");
    // A source and a target were both there for the last call, so the mode alone kept 6010 from
    // being pasted here.
    EXPECT_FLOAT_EQ(note(1)->pitchCenter(), 6230);
    // A refused paste must not leave an edit open.
    EXPECT_FALSE(view->isDragEditing());
}

TEST_F(HrmvCommandTest, ReSeparatingWithoutSeparationDataIsRefusedWithAnAlert)
{
    KTRef<QVSourceWave> wave = KTRef<QVSourceWave>::adopt(KTNewObject<QVSourceWave>());
    // A newly made wave carries no separation data, and a null wave is answered in the same way.
    // Each call shows its own alert, hence two below.
    EXPECT_FALSE(view->checkForValidNoteSeparations(wave.get()));
    EXPECT_FALSE(view->checkForValidNoteSeparations(nullptr));
    const auto& alerts = headless()->getShownAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].title, "Note Separations");
    EXPECT_EQ(alerts[0].text,
        "No Data for Re-Separation available! This Audio File has probably been Detected by an older Harmova Version.");
}

TEST_F(HrmvCommandTest, SelectionCommands)
{
    addNotes({6000, 6200, 6400, 6500});
    showMelody();
    select({1});
    perform("QVSelectFollowingNotesAction");
    // The selected note itself stays in the selection.
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{1, 2, 3}));
    select({1, 2});
    perform("QVInvertSelectionAction");
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{0, 3}));
    // The range cuts into the first note (0 to 1 s) and the last (3 to 4 s). Neither is selected
    // below, so a note has to lie wholly between the locators.
    arrangement->setArrangementPlayRange(0.9, 3.2, false);
    select({});
    perform("QVSelectBetweenLocatorsAction");
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{1, 2}));
    perform("KTSelectAll");
    EXPECT_EQ(selectedIndexes(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(view->areAllNotesOfCurrentMelodySelected());
}

// A view that accepts sound files but keeps the base class's starting
// highlight: a band 100 px high, as long as the dragged notes or the file.
TEST_F(HrmvCommandTest, TheBaseStartingHighlightLetsAViewThatAcceptsFilesTakeTheDrop)
{
    showMelody();
    // Gives the expected widths: 3 s make 300 pixels, and notes from 0.5 to 2 s make 150.
    view->setPixPerSecond(100);
    view->acceptsDrops = true;
    struct Case {
        const char* name;
        bool analysed;
        float width;
    } cases[] = {{"a file without analysis: its 3 s", false, 300}, {"analysed notes from 0.5 to 2 s", true, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The process id keeps parallel runs apart, and the suffix gives each case its own path,
        // so notes cached for one file are not found for the other.
        const std::filesystem::path file = std::filesystem::temp_directory_path()
            / ("hrmv-drop-" + std::to_string(getpid()) + (c.analysed ? "-analysed" : "-plain") + ".wav");
        SF_INFO format = {};
        format.samplerate = 44100;
        format.channels = 1;
        format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &format);
        std::vector<short> pcm(3 * 44100, 8000);
        // Counts frames, not samples. The two are equal here because the file has one channel: 3 *
        // 44100 frames are 3 s.
        sf_writef_short(sound, pcm.data(), sf_count_t(pcm.size()));
        // Closing finishes the file on disk, which has to happen before the view looks at its
        // length.
        sf_close(sound);
        KTFilePath* path = KTFilePathForSystemPath(file.c_str());
        if (c.analysed) {
            auto rawNote = [](double start, double duration) {
                QVRawNote* note = QVRawNote::createWith(start * 2, start, 60, 0);
                note->track3SecondStart = start;
                note->track3SecondDuration = duration;
                return note;
            };
            KTDictionary* notesInfo = KTDictionary::create();
            notesInfo->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("hasNotes"));
            // The first note runs from 0.5 to 1.5 s and the second from 1.5 to 2 s, so together
            // they span 1.5 s, half the length of the file.
            notesInfo->setObjectForKey(KTList::createWithObjects(rawNote(0.5, 1), rawNote(1.5, 0.5), nullptr), KTSTR("notes"));
            // The analysis is stored under the file's path. The sound file itself is the same in
            // both cases, so this entry alone makes the highlight shorter.
            QVMidiFileFromQvdReader::_cacheNotesInfoForSoundFilePath(notesInfo, path);
        }
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        pasteboard->reset();
        pasteboard->setObjectForType(path, KTSTR("KTPosixPathPboardType"), 0);
        auto* info = static_cast<KTDraggingInfo*>(KTNewObject<KTDraggingInfo>()->autorelease());
        // The drag position is given in window coordinates, so the view point (40, 20) is
        // converted first; the highlight then comes back at view x 40.
        info->init(KTDragOperationEvery, view->transformPointToWindow(KTMakePoint(40, 20)), pasteboard, view->getEffectiveWindow());

        EXPECT_EQ(view->draggingUpdated(info), KTDragOperationEvery) << "the drop is offered";
        const _KTRect highlight = view->getDragHighlightRectValue();
        EXPECT_FLOAT_EQ(highlight.x, 40) << "laid at the pointer";
        EXPECT_FLOAT_EQ(highlight.width, c.width);
        EXPECT_FLOAT_EQ(highlight.height, 100);
        // The size checks below read the image, so a missing one must end the test here.
        ASSERT_NE(view->getDragHighlightImageValue(), nullptr);
        EXPECT_FLOAT_EQ(view->getDragHighlightImageValue()->getSize().width, 16);
        EXPECT_FLOAT_EQ(view->getDragHighlightImageValue()->getSize().height, 16);
        view->draggingExited(info);
        // Leaving the view clears the highlight, so the next case starts without one.
        EXPECT_TRUE(KTIsZeroRect(view->getDragHighlightRectValue()));
        std::filesystem::remove(file);
    }
}

} // namespace
} // namespace hrmvtest
