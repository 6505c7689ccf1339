// The melody view's tempo and signature edits, its tempo inspector actions
// and the note-adaption switch, over a real arrangement and its time map.
#include "HrmvViewTestSupport.h"

#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <cmath>

using namespace hrmvtest;

namespace {

// Works on the arrangement's own time map, so each edit made through the view can be checked in
// the sections it leaves behind.
class HrmvViewTempoTest : public HrmvViewTest {
protected:
    QVTimeTrack* timeTrack() { return arrangement->getTimeTrack(); }
    // The list hands out general objects, hence the cast. The index must be below the section
    // count, and section 0 is present from the start.
    QVBarTimeDefinition* section(int index) { return static_cast<QVBarTimeDefinition*>(timeTrack()->getBarPositions()->getObjectAtIndex(index)); }
    double tempo(int index) { return section(index)->getTempo(); }
    // A second section from the third bar on, the first at `first` BPM and
    // the second at `second`; the undo stack cleared.
    void makeTwoSections(double first, double second)
    {
        // Measured before any tempo is changed, because two bars of the first section give the
        // time at which the second one begins.
        const double bar = section(0)->getBarDuration();
        timeTrack()->addOrRemoveBarDefinitionAtTime(section(0)->getExternalTime() + 2 * bar, false);
        ASSERT_EQ(timeTrack()->getBarPositions()->getCount(), 2);
        timeTrack()->setTempo(section(0), first, true);
        timeTrack()->setTempo(section(1), second, true);
        undo()->clearStack();
    }
    // Each as its own event, with its own undo step.
    void inspect(const char* name)
    {
        view->handleInspectorAction(KTAction::createWithName(KTString::createWithCString(name)), 0, nullptr);
        undo()->newUndoFrame();
    }
};

} // namespace

TEST_F(HrmvViewTempoTest, TypedTemposBelowFifteenAreIgnored)
{
    const double before = tempo(0);
    view->performSetTempo(14.9f);
    EXPECT_EQ(tempo(0), before);
    EXPECT_TRUE(undoSteps().empty());
    // 15 is itself accepted. The rejected 14.9 left no undo step, so the single step expected
    // below comes from this call.
    view->performSetTempo(15);
    EXPECT_DOUBLE_EQ(tempo(0), 15);
    EXPECT_EQ(undoSteps(), std::vector<std::string>{"Changing Tempo"});
}

TEST_F(HrmvViewTempoTest, OneSectionChangesAloneAndSeveralScaleByTheFactor)
{
    // A single section takes the tempo even though all bars were asked for.
    view->performSetTempo(90);
    EXPECT_DOUBLE_EQ(tempo(0), 90);

    makeTwoSections(100, 80);
    // Puts the position early in the first section, so 150 is measured against that section's 100.
    // The factor 1.5 then takes the second from 80 to 120.
    arrangement->setArrangementCurrentPos(0.1);
    view->performSetTempo(150);
    EXPECT_NEAR(tempo(0), 150, 1e-6);
    EXPECT_NEAR(tempo(1), 120, 1e-6);
    // The given section alone when the whole map is not asked for.
    view->performSetTempo(60, section(1), false, true);
    // The first section keeps its 150, so no factor was applied to the rest of the map.
    EXPECT_NEAR(tempo(0), 150, 1e-6);
    EXPECT_NEAR(tempo(1), 60, 1e-6);
}

TEST_F(HrmvViewTempoTest, WhilePlayingTheTransportRestartsAtTheSameBeat)
{
    application->playing = true;
    application->displayTime = section(0)->getExternalTime() + 3 * section(0)->getBeatDuration();
    // Read from the map before the edit, since the same time means another beat afterwards. At 120
    // BPM from time 0, beat 3 is at 1.5 s; at 60 BPM it is at 3 s, where playing must resume.
    const double beat = timeTrack()->getBeatForSongTime(application->displayTime);
    view->performSetTempo(float(tempo(0) / 2), nullptr, true, true);
    // The document passes the moved position on to the stopped transport
    // (a scrub) before it plays again.
    std::vector<std::string> transport;
    for (const std::string& call : application->calls)
        if (call.rfind("scrub ", 0) != 0)
            transport.push_back(call);
    // The order matters as well: the transport is stopped before the map changes under it and
    // plays again afterwards.
    EXPECT_EQ(transport, (std::vector<std::string>{"stop", "play"}));
    EXPECT_NEAR(arrangement->getArrangementCurrentPos(), timeTrack()->getSongTimeForBeat(beat), 1e-9);
    EXPECT_NEAR(timeTrack()->getBeatForSongTime(arrangement->getArrangementCurrentPos()), beat, 1e-9);
    // Stopped, the position moves to its beat and nothing plays.
    application->calls.clear();
    view->performSetTempo(float(tempo(0) * 2));
    for (const std::string& call : application->calls)
        EXPECT_EQ(call.rfind("scrub ", 0), 0u) << call;
}

TEST_F(HrmvViewTempoTest, SignaturesNameTheirOwnStep)
{
    view->performSetBarNumerator(3);
    // Closes the first edit's undo step; the list checked at the end expects one entry for each of
    // the two edits.
    undo()->newUndoFrame();
    EXPECT_EQ(section(0)->getSignatureNum(), 3);
    view->performSetBarDenominator(8);
    // The numerator set before must survive the change of denominator, giving 3/8.
    EXPECT_EQ(section(0)->getSignatureNum(), 3);
    EXPECT_EQ(section(0)->getSignatureDenom(), 8);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Signature", "Changing Signature"}));
}

TEST_F(HrmvViewTempoTest, DoubleTempoKeepsTimesAndItsStretchVariantKeepsBeats)
{
    addNotes({6000, 6200}, 1, 1);
    showMelody();
    view->findAllMelodiesScorePositions(nullptr);
    // The second note is used because it stands away from the start, where a stretch shows in its
    // time. Time and beat are both kept, as each variant preserves a different one.
    const double start = note(1)->externalTimeStart();
    const double beat = timeTrack()->getBeatForSongTime(start);

    inspect("QVArrTakeDoubleTempoAction");
    EXPECT_DOUBLE_EQ(note(1)->externalTimeStart(), start);
    // Brings the tempo back to its first value, so the beat noted above is valid for the stretch
    // that follows. At 120 BPM a note at 1 s is on beat 2; doubled with stretch, it stays on beat
    // 2 and moves to 0.5 s.
    inspect("QVArrTakeHalfTempoAction");
    inspect("QVArrTakeDoubleTempoAndStretchAction");
    EXPECT_NEAR(note(1)->externalTimeStart(), timeTrack()->getSongTimeForBeat(beat), 1e-6);
    EXPECT_NE(note(1)->externalTimeStart(), start);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Tempo", "Changing Tempo", "Changing Tempo"}));
    // Signatures have no stretch variant; the plain one names "Changing Tempo".
    inspect("QVSetFollowingBarsToSameSignatureAndStretchAction");
    // Still three steps, so the stretch name did nothing to the undo stack.
    EXPECT_EQ(undoSteps().size(), 3u);
    inspect("QVSetFollowingBarsToSameSignatureAction");
    EXPECT_EQ(undoSteps().back(), "Changing Tempo");
}

TEST_F(HrmvViewTempoTest, NoteAdaptionFollowsTheGridCondition)
{
    document->setNoteAdaptionToTempoActive(true);
    EXPECT_TRUE(view->isNoteAdaptionToTempoDefaultActive());
    // A seconds display with the pitch tool has no musical grid.
    view->setTimeDisplayModeValue(1);
    view->setToolMode(QVEditPitchTool);
    // The document's switch is still on here. The view's answer needs both the switch and a
    // musical grid, which is why the quantize tool brings it back without setting the switch
    // again.
    EXPECT_FALSE(view->isNoteAdaptionToTempoDefaultActive());
    view->setToolMode(QVEditQuantizeTool);
    EXPECT_TRUE(view->isNoteAdaptionToTempoDefaultActive());

    // One call changes two places: the document's switch and whether the arrangement's locators
    // follow the bars. Both must move together, in either direction.
    view->performToggleIsNoteAdaptionToTempoActive();
    EXPECT_FALSE(document->isNoteAdaptionToTempoActive());
    EXPECT_FALSE(arrangement->shouldAdaptLocatorsBarRelated());
    view->performSetNoteAdaptionToTempoActive(true);
    EXPECT_TRUE(document->isNoteAdaptionToTempoActive());
    EXPECT_TRUE(arrangement->shouldAdaptLocatorsBarRelated());
}

TEST_F(HrmvViewTempoTest, LocatorsTheApplicationKeepsBarRelatedStaySoWhateverTheAdaption)
{
    // With this answer from the application, switching the adaption off still changes the document
    // but must leave the locators bar related, unlike in the test before.
    application->keepsLocatorsBarRelated = true;
    arrangement->setShouldAdaptLocatorsBarRelated(true);
    document->setNoteAdaptionToTempoActive(true);
    view->performToggleIsNoteAdaptionToTempoActive();
    EXPECT_FALSE(document->isNoteAdaptionToTempoActive());
    EXPECT_TRUE(arrangement->shouldAdaptLocatorsBarRelated()) << "toggled off";
    // Covers the direct setter as well as the toggle; the adaption is already off at this point,
    // and the locators must still be left alone.
    view->performSetNoteAdaptionToTempoActive(false);
    EXPECT_TRUE(arrangement->shouldAdaptLocatorsBarRelated()) << "set off";
}

TEST_F(HrmvViewTempoTest, WithNoteAdaptionTheSoundRangeKeepsItsBeats)
{
    addNotes({6000, 6200}, 1, 1);
    showMelody();
    view->findAllMelodiesScorePositions(nullptr);
    document->setNoteAdaptionToTempoActive(true);
    arrangement->setSoundStartTime(1);
    arrangement->setSoundEndTime(3);
    // The beats are taken from the old map, before the tempo changes, and compared with those the
    // new map gives for the moved times.
    const double startBeat = timeTrack()->getBeatForSongTime(1);
    const double endBeat = timeTrack()->getBeatForSongTime(3);
    const double noteBeat = timeTrack()->getBeatForSongTime(note(1)->externalTimeStart());
    // Doubling from 120 to 240 BPM with the map starting at 0 moves the range from 1 and 3 s to
    // 0.5 and 1.5 s, which are still beats 2 and 6.
    view->performSetTempo(float(tempo(0) * 2));
    EXPECT_NEAR(timeTrack()->getBeatForSongTime(arrangement->getSoundStartTime()), startBeat, 1e-6);
    EXPECT_NEAR(timeTrack()->getBeatForSongTime(arrangement->getSoundEndTime()), endBeat, 1e-6);
    // The note keeps its beat too, although no stretch was asked for: the adaption switch alone
    // brings this about.
    EXPECT_NEAR(timeTrack()->getBeatForSongTime(note(1)->externalTimeStart()), noteBeat, 1e-6);
}
