/*
 * Checks the play range locators and the sound range of an arrangement: how they keep their order,
 * snap to a grid, move, follow the time map and take part in undo. The two ranges differ in undo:
 * locator changes are not recorded, while sound range changes are. Expected times come from the
 * default map, so tests that alter the map change what a bar or a quarter means in seconds from
 * then on. Where a test edits the map directly, it then calls arrangementTimeScaleChanged so that
 * the arrangement can react.
 */
#include "ArrangementTestSupport.h"

#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"

namespace {

using namespace arrangementtest;

// The default map: 4/4 at 120 from 0 s, a quarter is 0.5 s (3072 quanta),
// a bar 2 s.
class RangesTest : public ArrangementFixture {
protected:
    std::pair<double, double> range() { return {arrangement->getArrangementPlayRangeStartPos(), arrangement->getArrangementPlayRangeEndPos()}; }
    std::pair<double, double> soundRange() { return {arrangement->getSoundStartTime(), arrangement->getSoundEndTime()}; }
};

TEST_F(RangesTest, SingleLocatorsPushTheOtherAndReportOnce)
{
    // Starting from 2 to 4 s, a start of 5 passes the end and takes it along, which makes two
    // locator changes and two reports. A start of 3 leaves the end alone and reports once.
    struct Case {
        bool start;
        double value;
        std::pair<double, double> expected;
        int notifications;
    } cases[] = {
        {true, 5, {5, 5}, 2},
        {false, 1, {1, 1}, 2},
        {true, 3, {3, 4}, 1},
        {false, 4.5, {2, 4.5}, 1},
    };
    for (const Case& c : cases) {
        arrangement->setArrangementPlayRange(2, 4, false);
        // Created after the range is reset, so that the reset is not counted.
        auto recorder = NotificationRecorder::make(arrangement.get(), {"ArrangementPlayRangeDidChangeNotification"});
        KTRef<ChangeRecorder> observer = KTRef<ChangeRecorder>::adopt(KTNewObject<ChangeRecorder>());
        arrangement->registerObserverForChangeNotifications(observer.get());
        if (c.start)
            arrangement->setArrangementPlayRangeStartPos(c.value);
        else
            arrangement->setArrangementPlayRangeEndPos(c.value);
        arrangement->unregisterObserverForChangeNotifications(observer.get());
        EXPECT_EQ(range(), c.expected);
        EXPECT_EQ(recorder->count("ArrangementPlayRangeDidChangeNotification"), c.notifications);
        EXPECT_EQ(observer->count("playRangeDidChangeKind"), c.notifications) << "one change seen per locator set";
        // At 120 a second holds two quarters, or 6144 quanta; 4.5 s gives 27648. Adding 0.5 rounds
        // to the nearest whole quantum.
        EXPECT_EQ(arrangement->getArrangementPlayRangeStartQuanta(), int(c.expected.first * 6144 + 0.5));
        EXPECT_EQ(arrangement->getArrangementPlayRangeEndQuanta(), int(c.expected.second * 6144 + 0.5));
        EXPECT_FALSE(undo()->hasChangesInCurrentStackFrame()) << "locators are not undoable";
    }
}

TEST_F(RangesTest, SnappedRangesThatCollapseWidenByOneGridStep)
{
    // The grid is given in quanta: 3072 is a quarter, -1 means bars and 0 turns snapping off. In
    // the third case both ends snap to 4.0; the start moved 0.2 s and the end 0.1 s, so the start
    // goes back a bar to 2.0.
    struct Case {
        double start, end;
        int grid;
        std::pair<double, double> expected;
    } cases[] = {
        {1.01, 1.02, 3072, {1.0, 1.5}},   // the end moved further: it goes on
        {0.98, 1.02, 3072, {0.5, 1.0}},   // the start moved further: it goes back
        {3.8, 4.1, -1, {2.0, 4.0}},       // bars of 2 s
        {1.2, 2.7, 3072, {1.0, 2.5}},
        {1.2, 2.7, 0, {1.2, 2.7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        arrangement->setArrangementPlayRange(c.start, c.end, true, c.grid);
        EXPECT_NEAR(range().first, c.expected.first, 1e-9);
        EXPECT_NEAR(range().second, c.expected.second, 1e-9);
    }
}

TEST_F(RangesTest, SnappingOneLocatorKeepsTheRangeOpen)
{
    arrangement->setArrangementPlayRange(1.2, 1.2, false);
    arrangement->snapArrangementPlayRangeStartPos(3072);
    EXPECT_NEAR(range().first, 1.0, 1e-9);
    EXPECT_NEAR(range().second, 1.0, 1e-9) << "the moved-away end snapped back onto the same point";
    // The bar grid moves the end from 1.9 to 2.0, while the start stays at 1.3, off the grid.
    arrangement->setArrangementPlayRange(1.3, 1.9, false);
    arrangement->snapArrangementPlayRangeEndPos(-1);
    EXPECT_EQ(range(), std::make_pair(1.3, 2.0));
    // Both locators snap to quarters: 1.3 is nearer to 1.5 than to 1.0, and 2.0 is already on the
    // grid.
    arrangement->snapArrangementPlayRangeLocators(3072);
    EXPECT_EQ(range(), std::make_pair(1.5, 2.0));
    // A grid of 0 leaves the locator where it is.
    arrangement->snapArrangementPlayRangeStartPos(0);
    EXPECT_EQ(range(), std::make_pair(1.5, 2.0));
}

TEST_F(RangesTest, MovingByItsOwnLength)
{
    arrangement->setArrangementPlayRange(2, 3, false);
    // The first argument gives direction and count in range lengths. The range is 1 s long, so -1
    // leads to 1 to 2 s, and two moves forward from there lead to 3 to 4 s.
    arrangement->moveArrangementPlayRange(-1, false);
    EXPECT_EQ(range(), std::make_pair(1.0, 2.0));
    arrangement->moveArrangementPlayRange(1, false);
    arrangement->moveArrangementPlayRange(1, false);
    EXPECT_EQ(range(), std::make_pair(3.0, 4.0));
    // By quanta the musical length stays: a bar at 120, then the following
    // bar after the tempo halves from 4 s.
    arrangement->setArrangementPlayRange(2, 4, false);
    QVTimeTrack* map = arrangement->getTimeTrack();
    map->addOrRemoveBarDefinitionAtTime(4, true);
    // 4.5 s is just a time inside the section that begins at 4 s; it selects that section for the
    // slower tempo.
    map->setTempo(map->getBarTimeDefinitionForExternalTime(4.5), 60, true);
    // The range from 2 to 4 s is one bar. The next bar lasts 4 s at 60, so the result is 4 to 8 s;
    // a move by seconds would end at 6 s.
    arrangement->moveArrangementPlayRange(1, true);
    EXPECT_NEAR(range().first, 4.0, 1e-9);
    EXPECT_NEAR(range().second, 8.0, 1e-9);
}

TEST_F(RangesTest, LocatorsFollowTheirBarsWhenTheMapChanges)
{
    arrangement->setArrangementPlayRange(2, 4, false);
    QVTimeTrack* map = arrangement->getTimeTrack();
    map->setTempo(map->getFirstTimeDefinition(), 60, true);
    // The map was edited directly, so the arrangement is told here to put its locators back on
    // their bars.
    arrangement->arrangementTimeScaleChanged(0);
    // At 60 a bar lasts 4 s, so the second bar runs from 4 to 8 s.
    EXPECT_NEAR(range().first, 4.0, 1e-9);
    EXPECT_NEAR(range().second, 8.0, 1e-9);
    // With this switched off the locators keep their seconds, although the bars beneath them move
    // back.
    arrangement->setShouldAdaptLocatorsBarRelated(false);
    map->setTempo(map->getFirstTimeDefinition(), 120, true);
    arrangement->arrangementTimeScaleChanged(0);
    EXPECT_EQ(range(), std::make_pair(4.0, 8.0));
}

TEST_F(RangesTest, UndoOfATimeMapChangeMovesTheLocatorsOnceAtTheEnd)
{
    arrangement->setArrangementPlayRange(2, 4, false);
    QVTimeTrack* map = arrangement->getTimeTrack();
    map->setTempo(map->getFirstTimeDefinition(), 60, true);
    arrangement->arrangementTimeScaleChanged(0);
    // Closes the step with the tempo change, so that the undo below reverts it and the recorder
    // sees the undo alone.
    step();
    auto recorder = NotificationRecorder::make(arrangement.get(), {"ArrangementTimeScaleDidChangeNotification"});
    undo()->undo();
    EXPECT_EQ(recorder->count("ArrangementTimeScaleDidChangeNotification"), 1);
    // Locators have no undo record of their own; they return to 2 and 4 s because they follow the
    // restored map.
    EXPECT_NEAR(range().first, 2.0, 1e-9);
    EXPECT_NEAR(range().second, 4.0, 1e-9);
}

TEST_F(RangesTest, LoopModeAndPositionAreNotUndoable)
{
    auto recorder = NotificationRecorder::make(arrangement.get(), {"ArrangementLoopStateDidChangeNotification"});
    arrangement->setArrangementLoopMode(false);
    arrangement->_setArrLoopMode(true);
    arrangement->setArrangementCurrentPos(7.5);
    EXPECT_TRUE(arrangement->getArrangementLoopMode());
    EXPECT_EQ(arrangement->getArrangementCurrentPos(), 7.5);
    // Two loop setters and a position change have run by now, yet just one loop notification is
    // expected.
    EXPECT_EQ(recorder->count("ArrangementLoopStateDidChangeNotification"), 1);
    EXPECT_FALSE(undo()->hasChangesInCurrentStackFrame());
}

TEST_F(RangesTest, SoundRangeSettersKeepItOrdered)
{
    // An end before the start is raised to it, giving 5 to 5. With the single setters below, the
    // value being set wins and pulls the other one along.
    arrangement->setSoundStartAndEndTime(5, 3);
    EXPECT_EQ(soundRange(), std::make_pair(5.0, 5.0));
    arrangement->setSoundEndTime(2);
    EXPECT_EQ(soundRange(), std::make_pair(2.0, 2.0));
    arrangement->setSoundStartTime(6);
    EXPECT_EQ(soundRange(), std::make_pair(6.0, 6.0));
    step();
    arrangement->setSoundStartAndEndTime(1, 9);
    step();
    // Start and end were set together and must come back together: one undo turns 1 to 9 into 6 to
    // 6.
    undo()->undo();
    EXPECT_EQ(soundRange(), std::make_pair(6.0, 6.0));
    arrangement->snapSoundStartTime(0);
    EXPECT_EQ(soundRange(), std::make_pair(6.0, 6.0));
}

TEST_F(RangesTest, SoundRangeRecordsItsUndoEvenWhileFrozenAndStaysFrozen)
{
    // The setter has to record its undo despite the freeze and then restore the frozen state,
    // because the caller still relies on it.
    undo()->freezeMethodInvocations();
    arrangement->setSoundStartAndEndTime(1, 3);
    EXPECT_TRUE(undo()->methodInvocationsAreFrozen());
    undo()->unfreezeMethodInvocations();
    step();
    undo()->undo();
    // A new arrangement has an empty sound range at 0, which the undo can reach only if the change
    // was recorded while frozen.
    EXPECT_EQ(soundRange(), std::make_pair(0.0, 0.0));
}

TEST_F(RangesTest, SoundRangeWidensToTheMelodiesUnlessLocked)
{
    addTracks({false});
    addNote(track(0), 1, 3);
    arrangement->setSoundStartAndEndTime(0, 4);
    auto recorder = NotificationRecorder::make(arrangement.get(),
        {"QVArrangementSoundRangeWasUpdatedNotification", "QVArrangementSoundRangeLockAppliedNotification", "ArrangementTimeRangeDidChangeNotification"});
    // The note from 1 to 3 s fits within 0 to 4 s, so nothing changes and none of the three
    // notifications may be sent.
    arrangement->updateSoundRange();
    EXPECT_TRUE(recorder->names.empty());
    addNote(track(0), 3, 6);
    arrangement->setSoundRangeLocked(true);
    // The new note ends at 6 s, beyond the range. The lock keeps the range at 0 to 4 s, but its
    // effect is reported.
    arrangement->melodyTimeRangeDidChange(track(0)->getMelody());
    EXPECT_EQ(recorder->count("QVArrangementSoundRangeLockAppliedNotification"), 1);
    EXPECT_EQ(soundRange(), std::make_pair(0.0, 4.0));
    arrangement->setSoundRangeLocked(false);
    arrangement->melodyTimeRangeDidChange(track(0)->getMelody());
    // The range grows to the note end at 6 s but does not shrink: its start stays at 0 although
    // the first note begins at 1 s.
    EXPECT_EQ(soundRange(), std::make_pair(0.0, 6.0));
    EXPECT_EQ(recorder->count("QVArrangementSoundRangeWasUpdatedNotification"), 1);
}

TEST_F(RangesTest, SnappingTheSoundRange)
{
    arrangement->setSoundStartAndEndTime(1.2, 1.2);
    // The end snaps from 1.2 to 1.0, before the start, and pulls the start back with it.
    arrangement->snapSoundEndTime(3072);
    EXPECT_NEAR(arrangement->getSoundStartTime(), 1.0, 1e-9);
    EXPECT_NEAR(arrangement->getSoundEndTime(), 1.0, 1e-9);
    // The nearest bar lines are 0 for 0.3 and 4 for 3.1, which is 0.9 s from 4 and 1.1 s from 2.
    arrangement->setSoundStartAndEndTime(0.3, 3.1);
    arrangement->snapSoundStartTime(-1);
    arrangement->snapSoundEndTime(-1);
    EXPECT_EQ(soundRange(), std::make_pair(0.0, 4.0));
}

TEST_F(RangesTest, LocationOnAnOutsideClockMovesTheBarOrigin)
{
    arrangement->setLocationInExternalTime(3);
    EXPECT_EQ(arrangement->getLocationInExternalTime(), 3);
    // A location of 3 s puts a bar start at -3 s. On the default grid of 2 s bars counted from 0,
    // the line closest to -2.9 would be -2.
    EXPECT_NEAR(arrangement->getTimeTrack()->getClosestBarStartForExternalTime(-2.9), -3, 1e-9);
}

} // namespace
