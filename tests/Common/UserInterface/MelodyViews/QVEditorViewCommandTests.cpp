// The note editor's own commands on real melodies: the names it swallows,
// the arrow keys in the separation tools, pitch steps, splitting and
// combining, paste results, redetection runs and ranges; and its part in
// sound-file drops: the filtering and grid offset of the dragged notes and
// the preview's size and captions.
#include "EditorViewTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Pasteboard/KTDraggingInfo.h"
#include "KTUserInterface/Pasteboard/KTPasteboard.h"
#include "KTUserInterface/Windows/KTWindow.h"
#include "Support/KTUndoTestSupport.h"

#include <sndfile.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace hrmvtest {
namespace {

// Five notes with different pitches are shown in the view, and a recording responder stands behind
// it. Whatever the editor passes on ends up in next->actions, so an empty list there shows that a
// command was handled or swallowed.
class EditorCommandTest : public EditorViewTest {
protected:
    void SetUp() override
    {
        EditorViewTest::SetUp();
        next = KTRef<RecordingResponder>::adopt(KTNewObject<RecordingResponder>());
        addNotes(melody, {6000, 6200, 6400, 6500, 6700});
        view->setArrangement(arrangement);
        view->setNextResponder(next.get());
        // Cleared once the melody is filled and shown, so undoSteps() lists nothing but what the
        // test itself did.
        arrangement->getUndoManager()->clearStack();
        // Both pasteboards outlive a single test. Notes copied by an earlier one would break the
        // check that there is nothing to paste.
        KTPasteboard::getGeneralPasteboard()->reset();
        QVMelody::setNotesPasteboard(nullptr);
    }
    void TearDown() override
    {
        // The view is detached while the recorder still exists, so the base teardown cannot send
        // anything to it through a stale pointer.
        view->setNextResponder(nullptr);
        EditorViewTest::TearDown();
    }
    void perform(const char* name) { view->handleAction(KTAction::createWithName(KTString::createWithCString(name))); }
    // Replaces the selection; an empty vector just clears it. Indexes count in the melody as it is
    // now, so they shift after a split or a combination.
    void select(std::vector<int> indexes)
    {
        TZDisplayRep* rep = view->getCurrentMelodyRep();
        rep->deselectAllSubRepresentations();
        KTList* items = KTList::createWithObjects(nullptr);
        for (int i : indexes)
            items->addObject(melody->noteAt(i));
        rep->selectRepsOfTypesForItems(view->getHitSubrepTypes(), items);
    }
    std::vector<float> pitches()
    {
        std::vector<float> p;
        for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
            p.push_back(melody->noteAt(i)->pitchCenter());
        return p;
    }
    // The names come oldest first, so back() is the latest step.
    std::vector<std::string> undoSteps()
    {
        return closedUndoStepNames(arrangement->getUndoManager());
    }

    KTRef<RecordingResponder> next;
};

TEST_F(EditorCommandTest, TheToolNamesOfOtherEditorsAreSwallowed)
{
    KTList* names = view->getInvalidActionsNames();
    ASSERT_EQ(names->getCount(), 16);
    // The same pointer is expected from both calls, so the list is shared and must not be changed
    // by a caller.
    EXPECT_EQ(names, view->getInvalidActionsNames()) << "one list for every editor";
    for (int i = 0; i < names->getCount(); ++i) {
        // A swallowed name does two things less: it leaves the tool alone, and it does not reach
        // the next responder, which is checked after the loop.
        view->handleAction(KTAction::createWithName(static_cast<KTString*>(names->getObjectAtIndex(i))));
        EXPECT_EQ(view->getToolMode(), QVSelectTool) << i;
    }
    EXPECT_TRUE(next->actions.empty());
    // Validation does not consult the list.
    EXPECT_TRUE(view->validateActionName(KTSTR("QVSetNoteSeparationToolAction")));
}

TEST_F(EditorCommandTest, TheArrowKeysCombineOnlyInTheSeparationToolAndNeverClimb)
{
    select({2});
    perform("KTMoveUp");
    EXPECT_EQ(melody->melodyNotes()->getCount(), 5) << "the select tool leaves the notes";
    EXPECT_TRUE(next->actions.empty());
    view->setToolModeValue(QVNoteSeparationTool);
    // Selected again after the tool change, because the types that can be hit depend on the tool.
    select({2});
    perform("KTMoveUp");
    EXPECT_EQ(melody->melodyNotes()->getCount(), 4) << "combined with its predecessor";
    EXPECT_TRUE(next->actions.empty());
    // A single step is listed, so the key press in the select tool left no undo step behind.
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Combining Notes"}));
}

TEST_F(EditorCommandTest, APitchStepIsOnePixelOfCentsWithoutSnapAndAScaleStepWithIt)
{
    view->setPixPerCent(0.1f);
    // The inverse of the cent height is what one pixel is worth: at a height of 0.1 a step is 10
    // cents, from 6200 to 6210.
    const float centsPerPixel = 1 / view->getCentHeight();
    view->setNoteSnapModeValue(0);
    select({1});
    perform("QVIncreasePitchAction");
    EXPECT_NEAR(pitches()[1], 6200 + centsPerPixel, 0.01);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Pitch"}));
    view->setNoteSnapModeValue(3);
    perform("QVIncreasePitchAction");
    // The note starts slightly above 6200 and lands on 6300, not a full 100 higher. The step goes
    // to the next scale note and drops the odd cents; two steps down then give 6200 and 6100.
    EXPECT_NEAR(pitches()[1], 6300, 0.5) << "to the next note";
    perform("QVDecreasePitchAction");
    perform("QVDecreasePitchAction");
    EXPECT_NEAR(pitches()[1], 6100, 0.5);
    EXPECT_NEAR(pitches()[0], 6000, 0.01) << "unselected notes stay";
}

TEST_F(EditorCommandTest, SplittingUsesTheFirstSelectedNoteAndCombiningTheSelection)
{
    select({1, 2, 3});
    perform("QVSeparateNotesAction");
    EXPECT_EQ(melody->melodyNotes()->getCount(), 6);
    // The notes were one second long, so each half lasts 0.5. Index 3 is the former note 2, moved
    // up by the split; it was selected as well but keeps its full second.
    EXPECT_NEAR(melody->noteAt(1)->externalTimeDuration(), 0.5, 1e-3) << "the first selected note split";
    EXPECT_NEAR(melody->noteAt(3)->externalTimeDuration(), 1, 1e-3);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Splitting Note"}));
    EXPECT_TRUE(view->getSelectedNotes()->getCount() == 0);
    // The split left nothing selected, and the indexes have moved: 3 and 4 are the former notes 2
    // and 3.
    select({3, 4});
    perform("QVCombineNotesAction");
    EXPECT_EQ(melody->melodyNotes()->getCount(), 5);
    EXPECT_EQ(undoSteps().back(), "Combining Notes");
    // The first note has nothing to combine with.
    select({0});
    perform("QVCombineNotesAction");
    EXPECT_EQ(melody->melodyNotes()->getCount(), 5);
}

TEST_F(EditorCommandTest, SelectingByPitchNeedsOneSelectedNote)
{
    select({});
    EXPECT_FALSE(view->validateActionName(KTSTR("QVSelectSameNotesAction")));
    select({0, 1});
    EXPECT_FALSE(view->validateActionName(KTSTR("QVSelectEqualNotesAction")));
    select({1});
    EXPECT_TRUE(view->validateActionName(KTSTR("QVSelectSameNotesAction")));
    // The selected note itself counts as a match, which is why one note stays selected although
    // all five pitches differ.
    perform("QVSelectSameNotesAction");
    EXPECT_EQ(view->getSelectedNotes()->getCount(), 1) << "its pitch occurs nowhere else";
}

TEST_F(EditorCommandTest, PasteResultsShowTheirAlertsAndResultTwoNothing)
{
    loop.headless()->clearShownAlerts();
    view->_paste(false);
    // This is a reference to the loop's own list, so it must be read before the alerts are cleared
    // again below.
    const auto& alerts = loop.headless()->getShownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Paste");
    EXPECT_EQ(alerts[0].text, "Nothing to paste!");
    EXPECT_EQ(alerts[0].defaultButton, "OK");

    // Replacing with nothing selected: result 2.
    select({1});
    view->_copy();
    select({});
    // A position away from the start, so that a paste which moved it would be noticed.
    arrangement->setArrangementCurrentPos(3.5);
    loop.headless()->clearShownAlerts();
    view->_paste(true);
    EXPECT_TRUE(loop.headless()->getShownAlerts().empty());
    EXPECT_DOUBLE_EQ(arrangement->getArrangementCurrentPos(), 3.5);
    EXPECT_EQ(melody->melodyNotes()->getCount(), 5);
}

TEST_F(EditorCommandTest, RedetectionRunsBridgeGapsOfUpToTwoNotes)
{
    using Runs = std::vector<std::pair<int, int>>;
    // Indexes two apart are joined and the note between them is taken in, as in 3, 5, 7. Indexes
    // three apart, 4 and 7, begin a new run.
    EXPECT_EQ(QVEditorView::getRedetectionRuns({3, 4, 7}), (Runs{{3, 4}, {7, 7}}));
    EXPECT_EQ(QVEditorView::getRedetectionRuns({3, 5, 7}), (Runs{{3, 7}}));
    EXPECT_EQ(QVEditorView::getRedetectionRuns({}), Runs{});
    KTRef<QVDetectSoundfileParameters> parameters =
        KTRef<QVDetectSoundfileParameters>::adopt(KTNewObject<QVDetectSoundfileParameters>());
    parameters->setHighPitchLimit(800);
    parameters->setLowPitchLimit(100);
    // A frequency beyond a limit moves that limit 5 percent past it: 1000 * 1.05 = 1050 at the top
    // and, below, 80 * 0.95 = 76 at the bottom. The 200 lies inside the limits and leaves the low
    // one at 100.
    QVEditorView::widenPitchLimitsForFrequencies(parameters.get(), 200, 1000);
    EXPECT_FLOAT_EQ(parameters->getHighPitchLimit(), 1050);
    EXPECT_FLOAT_EQ(parameters->getLowPitchLimit(), 100);
    QVEditorView::widenPitchLimitsForFrequencies(parameters.get(), 80, 500);
    EXPECT_FLOAT_EQ(parameters->getLowPitchLimit(), 76);
    // Notes without tonal meaning only lose their corrections.
    melody->noteAt(2)->setPitchDetectCorrection(700);
    melody->setNotesHaveTonalMeaning(false);
    // The return value of 0 says that no detection was run, yet the correction of 700 is gone
    // afterwards.
    EXPECT_EQ(view->redetectPitchForNotes(KTList::createWithObjects(melody->noteAt(2), nullptr)), 0);
    EXPECT_EQ(melody->noteAt(2)->pitchDetectCorrection(), 0);
}

//==============================================================================
// Sound-file drops

std::string writeSteadyWave(const char* name, double seconds, float level)
{
    // The process id keeps test programs that run at the same time from writing the same file.
    const std::string path = (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".wav")).string();
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // Every sample has the same value; a level of 0.5 gives 16383. The file is mono, so the number
    // of samples is also the number of frames to write.
    std::vector<short> pcm(size_t(seconds * 44100), short(level * 32767));
    sf_writef_short(file, pcm.data(), sf_count_t(pcm.size()));
    sf_close(file);
    return path;
}

QVRawNote* rawNote(double beat, double start, double duration, int number)
{
    // Beat and seconds are stored side by side and not checked against each other. Callers keep
    // them consistent at 120 beats a minute, as with beat 18 at 9 seconds.
    QVRawNote* note = QVRawNote::createWith(beat, start, number, 0);
    note->track3SecondStart = start;
    note->track3SecondDuration = duration;
    return note;
}

// Adds a 30 second sound file and drags of it to the five-note editor. At 100 pixels a second with
// tempo adaption off, expected widths are simply the seconds times 100.
class EditorDropTest : public EditorCommandTest {
protected:
    void SetUp() override
    {
        EditorCommandTest::SetUp();
        document->setNoteAdaptionToTempoActive(false);
        view->setPixPerSecond(100);
        path = writeSteadyWave("editor-drop-", 30, 0.5f);
        filePath = KTRef<KTFilePath>::retain(KTFilePathForSystemPath(path.c_str()));
    }
    void TearDown() override
    {
        std::filesystem::remove(path);
        EditorCommandTest::TearDown();
    }
    // An analysis of the file: its beat origin 2 s in, 120 beats a minute.
    void analyse(KTList* notes)
    {
        KTDictionary* info = KTDictionary::create();
        info->setObjectForKey(KTNumber::createWithBoolValue(true), KTSTR("hasNotes"));
        info->setObjectForKey(KTNumber::createWithDoubleValue(2.0), KTSTR("timeOffset"));
        info->setObjectForKey(notes, KTSTR("notes"));
        info->setObjectForKey(KTList::createWithObjects(TZPosValue::createWith(0, 120), nullptr), KTSTR("tempoChanges"));
        info->setObjectForKey(KTList::createWithObjects(TZPosValue2::createWith(0, 4.1, 4.1), nullptr), KTSTR("timeSignatures"));
        // The analysis is stored under the file's path, where the drag finds it. The steady wave
        // itself contains no notes to detect.
        QVMidiFileFromQvdReader::_cacheNotesInfoForSoundFilePath(info, filePath.get());
    }
    KTDraggingInfo* dragInfo(_KTPoint point, const char* range = nullptr)
    {
        KTPasteboard* pasteboard = KTPasteboard::getDragPasteboard();
        // The drag pasteboard is shared, so a range left from an earlier drag would otherwise
        // apply to one that has none.
        pasteboard->reset();
        pasteboard->setObjectForType(filePath.get(), KTSTR("KTPosixPathPboardType"), 0);
        if (range)
            pasteboard->setDataForType(KTData::createWithBytes(range, int64_t(std::strlen(range))), KTSTR("QVTimeRangePBoardType"), 0);
        auto* info = static_cast<KTDraggingInfo*>(KTNewObject<KTDraggingInfo>()->autorelease());
        // The dragging info carries its point in window coordinates, hence the conversion from the
        // view's.
        info->init(KTDragOperationEvery, view->transformPointToWindow(point), pasteboard, view->getEffectiveWindow());
        return info;
    }
    _KTPoint inView() { return KTMakePoint(view->getVisibleRect().x + 100, view->getVisibleRect().y + 100); }

    std::string path;
    KTRef<KTFilePath> filePath;
};

TEST_F(EditorDropTest, TheDraggedRangeKeepsTheNotesMostlyInsideIt)
{
    KTList* notes = KTList::createWithObjects(rawNote(18, 9, 2, 60), rawNote(20, 10, 2, 62), rawNote(20, 10, 4, 64),
        rawNote(26, 13, 1, 65), nullptr);
    // The range runs from 10.5 to 13.5, the file time less the beat origin at 2. The note from 9
    // to 11 has a quarter of its length inside and goes; 10 to 12 and 10 to 14 have three quarters
    // inside and stay. The note from 13 to 14 has exactly half inside, which is not enough.
    KTList* kept = QVHrmvView::filterDraggedNotesToRange(notes, 12.5 - 2, 3);
    ASSERT_EQ(kept->getCount(), 2);
    EXPECT_EQ(kept->getObjectAtIndex(0), notes->getObjectAtIndex(1));
    EXPECT_EQ(kept->getObjectAtIndex(1), notes->getObjectAtIndex(2));

    // Through a drag: the highlight spans the kept notes, 10 to 14 s.
    analyse(notes);
    EXPECT_GT(view->draggingUpdated(dragInfo(inView(), "12.5,3")), 0);
    EXPECT_FLOAT_EQ(view->getDragHighlightRectValue().width, 400);
    // Ends the first drag, so the next update works out its notes and highlight afresh.
    view->concludeDragOperation(nullptr);
    // A range below 0.01 s counts as the whole file: 9 to 14 s.
    EXPECT_GT(view->draggingUpdated(dragInfo(inView(), "12.5,0.005")), 0);
    EXPECT_FLOAT_EQ(view->getDragHighlightRectValue().width, 500);
    view->draggingExited(nullptr);
}

TEST_F(EditorDropTest, RangeTextsOtherThanTwoNumbersAreIgnored)
{
    for (const char* text : {"1,2,3", "abc,1", "1", "1,", " 2 ,x"}) {
        KTPasteboard* pasteboard = dragInfo(inView(), text)->getDraggingPasteboard();
        // The odd start value shows that a rejected text leaves the output untouched, so a caller
        // may keep a default in it.
        double start = -7, length = -7;
        EXPECT_FALSE(QVHrmvView::readDraggedTimeRange(pasteboard, &start, &length)) << text;
        EXPECT_EQ(start, -7);
    }
    double start = 0, length = 0;
    EXPECT_TRUE(QVHrmvView::readDraggedTimeRange(dragInfo(inView(), "12.5, 3")->getDraggingPasteboard(), &start, &length));
    EXPECT_EQ(start, 12.5);
    EXPECT_EQ(length, 3);
}

TEST_F(EditorDropTest, TheFirstNoteSnapsToTheNearestGridPoint)
{
    view->setQuantizeQuanta(3072);
    view->setBeatSnapValue(true);
    // The grid is one beat, or 3072 quanta. Beat 2.25 lies 0.25 * 3072 = 768 after beat 2, while
    // 2.75 is nearer to beat 3 and lies 768 before it, which makes the offset negative.
    for (auto [beat, offset] : {std::pair{2.25, 768}, std::pair{2.75, -768}}) {
        analyse(KTList::createWithObjects(rawNote(beat, beat / 2, 1, 60), nullptr));
        EXPECT_GT(view->draggingUpdated(dragInfo(inView())), 0) << beat;
        EXPECT_EQ(view->getDragQuantaOffset(), offset) << beat;
        EXPECT_NEAR(view->getDragTimeOffset(), 0, 1e-9) << "the note lies on the file's beat grid";
        view->concludeDragOperation(nullptr);
        EXPECT_EQ(view->getDragQuantaOffset(), 0);
    }
}

TEST_F(EditorDropTest, TheBarOfABeatFollowsTheFilesSignatures)
{
    // Bars are four beats long from beat 0 and three from beat 8, so they start at 0, 4, 8, 11 and
    // so on. Beat 10.5 is still in the bar at 8, and beat 12 is in the one at 11. Without a list
    // the answer is 0.
    KTList* signatures = KTList::createWithObjects(TZPosValue2::createWith(0, 4.1, 4.1), TZPosValue2::createWith(8, 3.1, 4.1), nullptr);
    EXPECT_EQ(QVHrmvView::getBarPositionForNoteBeat(signatures, 5), 4);
    EXPECT_EQ(QVHrmvView::getBarPositionForNoteBeat(signatures, 10.5), 8);
    EXPECT_EQ(QVHrmvView::getBarPositionForNoteBeat(signatures, 12), 11);
    EXPECT_EQ(QVHrmvView::getBarPositionForNoteBeat(nullptr, 12), 0);
}

TEST_F(EditorDropTest, AOneNotePreviewIsThreeSemitonesHighAndCaptioned)
{
    view->setPixPerCent(0.2f);
    analyse(KTList::createWithObjects(rawNote(4, 2, 1.5, 60), nullptr));
    ASSERT_GT(view->draggingUpdated(dragInfo(inView())), 0);
    const _KTRect highlight = view->getDragHighlightRectValue();
    // Three semitones are 300 cents; the width follows from 1.5 seconds at 100 pixels each.
    EXPECT_NEAR(highlight.height, 300 * view->getCentHeight(), 0.01);
    EXPECT_FLOAT_EQ(highlight.width, 150);
    KTImage* image = view->getDragHighlightImageValue();
    ASSERT_NE(image, nullptr);
    // Blue captions "Using Original Tempo" and "Using Original Pitch" above
    // their baselines at 15 and 27, and the waveform around the middle.
    auto blueIn = [&](int baseline) {
        for (int y = baseline - 9; y <= baseline; ++y)
            for (int x = 10; x < 120; ++x) {
                uint8_t r = 0, g = 0, b = 0, a = 0;
                image->getRGBABytesAtPoint(x, y, &r, &g, &b, &a);
                if (b > r + 80 && b > g + 80)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(blueIn(15));
    EXPECT_TRUE(blueIn(27));
    // Red starts at 255, so the check fails if the image does not fill it in. Column 140 lies
    // right of the area searched for captions and still inside the width of 150.
    uint8_t r = 255, g = 0, b = 0, a = 0;
    image->getRGBABytesAtPoint(140, int(highlight.height / 2), &r, &g, &b, &a);
    EXPECT_LT(r, 200) << "inked at the centre line";
    view->draggingExited(nullptr);
    EXPECT_EQ(view->getDragHighlightImageValue(), nullptr);
}

TEST_F(EditorDropTest, AnUndetectedFileIsPreviewedAtMostAThousandPixelsWide)
{
    // No analysis: the whole 30 s file at 100 pixels a second.
    QVMidiFileFromQvdReader::si()->uncacheNotesInfoForSoundFilePath(filePath.get());
    ASSERT_GT(view->draggingUpdated(dragInfo(inView())), 0);
    EXPECT_FALSE(view->isDragSourceDetected());
    // The whole file would take 30 * 100 = 3000 pixels and is cut to 1000. With no notes to
    // measure, the height is four semitones, 400 cents.
    EXPECT_FLOAT_EQ(view->getDragHighlightRectValue().width, 1000);
    EXPECT_NEAR(view->getDragHighlightRectValue().height, 400 * view->getCentHeight(), 0.01);
    view->draggingExited(nullptr);
    // In a definition mode nothing is taken.
    view->setToolModeValue(QVCorrectDefinitionTool);
    // The same drag that was accepted above is now refused with 0, and no highlight is left
    // behind.
    EXPECT_EQ(view->draggingUpdated(dragInfo(inView())), 0);
    EXPECT_EQ(view->getDragHighlightRectValue().width, 0);
}

} // namespace
} // namespace hrmvtest
