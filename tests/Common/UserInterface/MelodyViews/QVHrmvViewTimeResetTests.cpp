// The melody views' actions on the recordings behind the notes: the selected
// notes' timing reset to the recording's (refused with an alert when it does
// not fit), their recorded proportions over the span they hold, every note
// moved to its original score position, the definition editor of the current
// note's recording (with the family's definition editors), and the
// arrangement's tempo and scale written into all its analyses. Each edit is one named step that undoes and redoes exactly.
#include "RecordedEditorTestSupport.h"

#include "Common/Model/SourceWaves/QVSourceWavePool.h"
#include "Common/UserInterface/EditorWindows/QVEditorController.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Support/KTUndoTestSupport.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace hrmvtest {
namespace {

using TimeResetNoteState = std::array<double, 4>;

class TimeResetTest : public RecordedEditorTest {
protected:
    void show(std::vector<float> pitches)
    {
        segment = recordNotes(pitches);
        view->setArrangement(arrangement);
        view->setNoteSnapModeValue(0);
        // What setting up showed (a missing audio device) is not the actions'.
        loop.headless()->clearShownAlerts();
    }
    QVMelodyNote* note(int index) { return melody->noteAt(index); }
    void select(std::vector<int> indexes)
    {
        view->getCurrentMelodyRep()->deselectAllSubRepresentations();
        KTList* items = KTList::createWithObjects(nullptr);
        for (int i : indexes)
            items->addObject(note(i));
        view->getCurrentMelodyRep()->selectRepsOfTypesForItems(view->getHitSubrepTypes(), items);
    }
    // The note's anchor moved away from the recording's timing, as an
    // earlier edit would have left it, outside the undo stack.
    void displace(int index, double seconds)
    {
        for (int i = 0; i < segment->noteCount(); ++i)
            note(i)->disableCurveCheck();
        note(index)->moveNoteBy(seconds);
        for (int i = segment->noteCount() - 1; i >= 0; --i)
            note(i)->reenableCurveCheckAndCalcCoefficients();
        undo()->clearStack();
    }
    void send(const char* name)
    {
        KTEvent::setCurrentEvent(KTEvent::createMouseEventWith(KTMouseUpEvent, KTMakePoint(0, 0), 0, KTPrimaryMouseButton, 0));
        view->handleInspectorAction(KTAction::createWithName(KTString::createWithCString(name)), 0, nullptr);
        KTEvent::setCurrentEvent(nullptr);
    }
    KTUndoManager* undo() { return arrangement->getUndoManager(); }
    std::vector<std::string> undoSteps()
    {
        return closedUndoStepNames(undo());
    }
    // Where each note stands: anchor, start and end in the melody, score position.
    std::vector<TimeResetNoteState> notes()
    {
        std::vector<TimeResetNoteState> states;
        for (int i = 0; i < melody->melodyNotes()->getCount(); ++i)
            states.push_back({note(i)->timeAnchorInMelody(), note(i)->externalTimeStart(), note(i)->externalTimeEnd(),
                double(note(i)->getCurrentScoreNotePositionQuanta())});
        return states;
    }
    void expectUndoRedo(const std::vector<TimeResetNoteState>& before, const std::vector<TimeResetNoteState>& after)
    {
        undo()->undo();
        EXPECT_EQ(notes(), before) << "undone";
        undo()->redo();
        EXPECT_EQ(notes(), after) << "redone";
    }
    std::vector<std::string> alerts()
    {
        std::vector<std::string> texts;
        for (const auto& alert : loop.headless()->getShownAlerts())
            texts.push_back(alert.title + " / " + alert.text);
        loop.headless()->clearShownAlerts();
        return texts;
    }
    void TearDown() override
    {
        KTEvent::setCurrentEvent(nullptr);
        RecordedEditorTest::TearDown();
    }

    QVWaveSegment* segment = nullptr;
};

TEST_F(TimeResetTest, ResettingToTheOriginalGivesTheRecordedTimingBackFromTheFirstSelectedNote)
{
    show({6000, 6200, 6400});
    displace(1, 0.2);
    ASSERT_NEAR(note(1)->timeAnchorInMelody(), 1.35, 1e-9);
    const std::vector<TimeResetNoteState> before = notes();
    select({0, 1});
    send("QVResetNotesTimeCurveToOriginalAction");
    EXPECT_NEAR(note(1)->timeAnchorInMelody(), 1.15, 1e-9) << "the recording's second anchor, as the first note stands";
    EXPECT_NEAR(note(0)->timeAnchorInMelody(), 0.15, 1e-9);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Resetting Notes Time"}));
    EXPECT_EQ(alerts(), std::vector<std::string>{});
    expectUndoRedo(before, notes());
}

TEST_F(TimeResetTest, AResetThatDoesNotFitAlertsAndChangesNothing)
{
    show({6000, 6200, 6400});
    // The recorded length from here would leave the next note less than 30 %.
    displace(1, 0.8);
    const std::vector<TimeResetNoteState> before = notes();
    select({1});
    send("QVResetNotesTimeCurveToOriginalAction");
    EXPECT_EQ(alerts(), (std::vector<std::string>{"Reset / Not enough space to reset to original length!"}));
    EXPECT_EQ(notes(), before);
    EXPECT_TRUE(undoSteps().empty());
}

TEST_F(TimeResetTest, KeepingTheLengthSpreadsTheNotesAsRecordedOverTheirSpan)
{
    show({6000, 6200, 6400});
    displace(1, 0.2);
    const std::vector<TimeResetNoteState> before = notes();
    const double firstAnchor = note(0)->timeAnchorInMelody(), lastAnchor = note(2)->timeAnchorInMelody();
    select({1});
    send("QVResetNotesTimeCurveKeepingLengthAction");
    // Between its unmoved neighbours, as the recording has it.
    EXPECT_NEAR(note(1)->timeAnchorInMelody(), 1.15, 1e-6);
    EXPECT_DOUBLE_EQ(note(0)->timeAnchorInMelody(), firstAnchor);
    EXPECT_NEAR(note(2)->timeAnchorInMelody(), lastAnchor, 1e-9);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Resetting Notes Time"}));
    expectUndoRedo(before, notes());
}

// The detection groups the two notes of the later recording, and groups its
// last note with whatever follows as well. Resetting the selected recording to
// it brings the group back, but no group runs on into the next recording.
TEST_F(TimeResetTest, ResetToOriginalKeepsTheDetectedGroupsInsideTheRecording)
{
    QVWaveSegment* later = recordNotes({6400, 6500});
    later->offsetInMelodyBy(4.0);
    show({6000, 6200});
    ASSERT_EQ(melody->melodyNotes()->getCount(), 4);
    ASSERT_EQ(note(2)->containingWaveSegment(), later);
    KTList* detected = segment->getSourceWave()->getNotes();
    static_cast<QVMelodyNote*>(detected->getObjectAtIndex(0))->setIsGroupedWithNextNote(true);
    static_cast<QVMelodyNote*>(detected->getObjectAtIndex(1))->setIsGroupedWithNextNote(true);
    select({0});
    loop.headless()->queueAlertAnswer(0);
    send("QVResetMelodyToDefinitionAction");
    EXPECT_EQ(alerts(), (std::vector<std::string>{"Reset to Original / Do you really want to reset the selected melody segment to its original state?"}));
    ASSERT_EQ(melody->melodyNotes()->getCount(), 4);
    KTList* group = melody->getNoteGroupContainingNote(note(0));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getCount(), 2);
    EXPECT_FALSE(note(1)->isGroupedWithNextNote());
    EXPECT_EQ(melody->getNoteGroupContainingNote(note(2)), nullptr) << "the next recording stays out of the group";
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Reset to Original"}));
}

TEST_F(TimeResetTest, TimeResetsWithoutSelectedNotesDoNothing)
{
    show({6000, 6200});
    displace(1, 0.2);
    const std::vector<TimeResetNoteState> before = notes();
    send("QVResetNotesTimeCurveToOriginalAction");
    send("QVResetNotesTimeCurveKeepingLengthAction");
    EXPECT_EQ(notes(), before);
    EXPECT_TRUE(undoSteps().empty());
}

TEST_F(TimeResetTest, AdaptingMovesEveryNoteToItsOriginalScorePositionOnTheArrangementsMap)
{
    show({6000, 6200, 6400});
    // The analysis placed the notes on beats 1, 2 and 4 of the recording.
    const int positions[] = {0, 3072, 9216};
    for (int i = 0; i < 3; ++i)
        note(i)->_setOrigScoreQuanta(positions[i]);
    undo()->clearStack();
    const std::vector<TimeResetNoteState> before = notes();
    const double lastLength = note(2)->externalTimeEnd() - note(2)->timeAnchorInMelody();
    send("QVTimeAdaptOriginalToScoreAction");
    QVTimeTrack* map = arrangement->getTimeTrack();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(note(i)->timeAnchorInMelody(), map->getTimeForQuanta(positions[i]), 1e-6) << i;
        EXPECT_EQ(note(i)->getCurrentScoreNotePositionQuanta(), positions[i]) << i;
    }
    EXPECT_NEAR(note(2)->externalTimeEnd() - note(2)->timeAnchorInMelody(), lastLength, 1e-6) << "the last note keeps its length";
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Adapting Notes Time"}));
    expectUndoRedo(before, notes());
}

TEST_F(TimeResetTest, NotesWhosePositionsWereNeverFoundStayWhereTheyAre)
{
    show({6000, 6200, 6400});
    // Every original position 0: no analysis placed them.
    const std::vector<TimeResetNoteState> before = notes();
    melody->adaptAllNotesToScoreUsingOriginal();
    EXPECT_EQ(notes(), before);
    // Falling positions are not followed either.
    note(0)->_setOrigScoreQuanta(6144);
    note(1)->_setOrigScoreQuanta(3072);
    note(2)->_setOrigScoreQuanta(9216);
    const std::vector<TimeResetNoteState> unsorted = notes();
    melody->adaptAllNotesToScoreUsingOriginal();
    EXPECT_EQ(notes(), unsorted);
}

TEST_F(TimeResetTest, ApplyingTheArrangementsPropertiesAsksThenWritesEveryAnalysis)
{
    show({6000, 6200});
    QVSourceWave* wave = segment->getSourceWave();
    const std::filesystem::path analysis =
        testUtf8(QVSourceWavePool::si()->sourceWaveFilePathForSoundFilePath(wave->getSoundFilePath())->getPosixPath());
    std::filesystem::remove(analysis);
    arrangement->getTimeTrack()->getFirstTimeDefinition()->setTempo(90);
    // Cancelled: nothing happens.
    loop.headless()->queueAlertAnswer(1);
    send("QVSetAllToArrangementPropertiesAction");
    EXPECT_EQ(alerts(), (std::vector<std::string>{"Apply Arrangement Properties / The Arrangement's Tone Scale and Tempo Definition will "
                                                  "be Applied to the QVDs of all present Audio Files. (No Undo!)"}));
    EXPECT_NE(wave->getTimeTrack()->getFirstTimeDefinition()->getTempo(), 90);
    EXPECT_FALSE(std::filesystem::exists(analysis));
    // Confirmed: the wave takes the arrangement's map and is saved at once.
    loop.headless()->queueAlertAnswer(0);
    send("QVSetAllToArrangementPropertiesAction");
    EXPECT_EQ(alerts().size(), 1u);
    EXPECT_DOUBLE_EQ(wave->getTimeTrack()->getFirstTimeDefinition()->getTempo(), 90);
    EXPECT_TRUE(std::filesystem::exists(analysis));
}

// The analyses take the arrangement's map with their notes placed on the grid
// of the melody view in front, when that view shows the arrangement.
TEST_F(TimeResetTest, TheAnalysesArePlacedOnTheGridOfTheViewInFrontThatShowsTheArrangement)
{
    show({6000, 6200, 6400});
    QVSourceWave* wave = segment->getSourceWave();
    arrangement->getTimeTrack()->getFirstTimeDefinition()->setTempo(100);
    auto placed = [wave] {
        std::vector<int> quanta;
        for (int i = 0; i < wave->getNotes()->getCount(); ++i)
            quanta.push_back(static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(i))->getOrigScoreNotePositionQuanta());
        return quanta;
    };
    auto placedOn = [&](int grid) {
        wave->findOriginalScoreNotePositions(arrangement->getTimeTrack(), grid);
        return placed();
    };
    ASSERT_NE(placedOn(3072), placedOn(1536)) << "the phrase tells a quarter grid from an eighth";
    struct Case {
        const char* name;
        int quantize;
        bool inFront;
        int grid;
    } const cases[] = {
        {"a quarter grid", 3072, true, 3072},
        {"one bar", -1, true, 3072},
        {"no grid", 0, true, 0},
        {"no view in front", 3072, false, 1536},
    };
    for (const Case& c : cases) {
        view->setQuantizeQuanta(c.quantize);
        application->setCurrentHrmvViewController(c.inFront ? controller : nullptr);
        placedOn(c.grid == 1536 ? 3072 : 1536);
        arrangement->setAllMelodiesSourceWaveToArrangementToneScaleAndTimeTrack();
        const std::vector<int> found = placed();
        EXPECT_EQ(found, placedOn(c.grid)) << c.name;
    }
    application->setCurrentHrmvViewController(nullptr);
}

// A correction of the recording's pitch tables reaches its analysis file at
// once while a note editor is in front, and waits for a save otherwise.
TEST_F(TimeResetTest, APitchCorrectionIsWrittenAtOnceOnlyWhileANoteEditorIsInFront)
{
    show({6000, 6200});
    QVSourceWave* wave = segment->getSourceWave();
    const std::filesystem::path analysis =
        testUtf8(QVSourceWavePool::si()->sourceWaveFilePathForSoundFilePath(wave->getSoundFilePath())->getPosixPath());
    KTRef<QVEditorController> noteEditor = KTRef<QVEditorController>::adopt(KTNewObject<QVEditorController>());
    const std::vector<float> corrected(20, 7000.0f);
    struct Case {
        const char* name;
        QVHrmvViewController* inFront;
        bool written;
    } const cases[] = {
        {"no window in front", nullptr, false},
        {"another melody view", controller, false},
        {"a note editor", noteEditor.get(), true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(analysis);
        application->setCurrentHrmvViewController(c.inFront);
        KTData* values = KTData::createWithBytes(reinterpret_cast<const char*>(corrected.data()), int64_t(corrected.size() * sizeof(float)));
        wave->_setPitchDetectionValues(values, values, values, 441, int(corrected.size()));
        EXPECT_EQ(std::filesystem::exists(analysis), c.written) << c.name;
    }
    application->setCurrentHrmvViewController(nullptr);
}

// Placed again while a definition editor defines the recording's melody, the
// recording's notes take that editor's grid and its arrangement's map;
// otherwise the recording's own map on an eighth.
TEST_F(TimeResetTest, ARecordingsNotesArePlacedOnTheGridOfTheDefinitionEditorInFront)
{
    show({6000, 6200, 6400});
    QVSourceWave* wave = segment->getSourceWave();
    ASSERT_NE(wave->getTimeTrack(), nullptr);
    arrangement->getTimeTrack()->getFirstTimeDefinition()->setTempo(100);
    view->setQuantizeQuanta(3072);
    auto placed = [wave] {
        std::vector<int> quanta;
        for (int i = 0; i < wave->getNotes()->getCount(); ++i)
            quanta.push_back(static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(i))->getOrigScoreNotePositionQuanta());
        return quanta;
    };
    auto placedOn = [&](QVTimeTrack* track, int grid) {
        wave->findOriginalScoreNotePositions(track, grid);
        return placed();
    };
    const std::vector<int> own = placedOn(wave->getTimeTrack(), 1536);
    const std::vector<int> edited = placedOn(arrangement->getTimeTrack(), 3072);
    ASSERT_NE(own, edited) << "the phrase tells the two placements apart";
    struct Case {
        const char* name;
        bool inFront;
        bool defining;
        bool onEditorsGrid;
    } const cases[] = {
        {"a definition editor in front", true, true, true},
        {"a note editor in front that defines nothing", true, false, false},
        {"a definition editor behind", false, true, false},
    };
    for (const Case& c : cases) {
        application->setCurrentHrmvViewController(c.inFront ? controller : nullptr);
        if (c.defining)
            view->startSimpleMelodyDefinitionMode();
        else
            view->stopSimpleMelodyDefinitionMode();
        ASSERT_EQ(view->isInAnyMelodyDefinitionMode(), c.defining) << c.name;
        placedOn(c.onEditorsGrid ? wave->getTimeTrack() : arrangement->getTimeTrack(), c.onEditorsGrid ? 1536 : 3072);
        wave->findOriginalScoreNotePositions(wave->getNotes(), nullptr, true);
        EXPECT_EQ(placed(), c.onEditorsGrid ? edited : own) << c.name;
    }
    view->stopSimpleMelodyDefinitionMode();
    application->setCurrentHrmvViewController(nullptr);
}

} // namespace
} // namespace hrmvtest
