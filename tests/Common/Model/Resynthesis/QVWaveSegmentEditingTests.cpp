// Building, trimming, splitting, combining and placing wave segments, with
// the refusals and their log lines.
#include "Resynthesis/WaveSegmentTestSupport.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Curves/TZBezierSegment.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Runtime/KTException.h"

#include <gtest/gtest.h>

namespace {

// Fixture for edits on a recording of three notes, each one second long and lying end to end from
// 0.1 to 3.1 s, with anchors 0.05 s after their starts. The round numbers let the tests state cut
// points as fractions of a note. Segments come from makeSegment, from makeSegmentInMelody where
// the edit needs a melody around it, or from rangedSegment for a part of the recording.
class WaveSegmentEditingTest : public WaveSegmentTest {
protected:
    void SetUp() override
    {
        WaveSegmentTest::SetUp();
        wave = makeWave(4.0);
        addNote(wave, 0.1, 0.15, 1.1, 6900);
        addNote(wave, 1.1, 1.15, 2.1, 7000);
        addNote(wave, 2.1, 2.15, 3.1, 7100);
    }
    static KTRef<KTAudioTimeStamp> stampAt(double seconds)
    {
        KTRef<KTAudioTimeStamp> stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
        stamp->setSongTime(seconds);
        return stamp;
    }
    // The two stamps are temporaries that live until the end of the init call. The allocated
    // segment goes into the fixture's list whatever init returns, and the caller gets init's own
    // result, so a refused range can be told by null.
    QVWaveSegment* rangedSegment(double from, double to)
    {
        KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
        QVWaveSegment* made = segment->initFromSourceWave(wave, stampAt(from).get(), stampAt(to).get());
        segments.push_back(segment);
        return made;
    }
    AnalysedWave* wave = nullptr;
};

TEST_F(WaveSegmentEditingTest, AWholeRecordingTakesEveryDetectedNoteUnmoved)
{
    QVWaveSegment* segment = makeSegment(wave);
    ASSERT_EQ(segment->noteCount(), 3);
    EXPECT_NE(note(segment, 0), static_cast<QVMelodyNote*>(wave->getNotes()->getObjectAtIndex(0))) << "copies";
    EXPECT_DOUBLE_EQ(note(segment, 0)->timeAnchorInMelody(), 0.15);
    EXPECT_DOUBLE_EQ(note(segment, 2)->endInSourceWave(), 3.1);
    EXPECT_EQ(segment->getPlayAlgorithm()->getActualProcessingAlgorithm(),
        wave->getPlayAlgorithm()->getActualProcessingAlgorithm());
    // The params have the same algorithm but are a separate object, so an edit to the segment's
    // params leaves the wave's alone.
    EXPECT_NE(segment->getPlayAlgorithm(), wave->getPlayAlgorithm());
}

// The cut-off length isn't pinned exactly: 0.1 s of a note is too little to keep it and 0.3 s is
// enough. The same 0.1 s is too little at the far end of the range.
TEST_F(WaveSegmentEditingTest, ARangeDropsAFirstNoteEndingSoonAfterItsStart)
{
    // 0.1 s before the first note's end: that note goes, the next starts at the range.
    QVWaveSegment* dropped = rangedSegment(1.0, 4.0);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->noteCount(), 2);
    EXPECT_NEAR(note(dropped, 0)->startInSourceWave(), 1.0, 1e-3);
    // With the first note gone, index 1 is the recording's third note. Its anchor at 2.15 s is
    // counted from the range start and becomes 1.15 s.
    EXPECT_NEAR(note(dropped, 1)->timeAnchorInMelody(), 2.15 - 1.0, 1e-6) << "moved by the range start";
    // 0.3 s before: the note stays with its own start.
    QVWaveSegment* kept = rangedSegment(0.8, 4.0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->noteCount(), 3);
    EXPECT_DOUBLE_EQ(note(kept, 0)->startInSourceWave(), 0.1);
    // A range ending shortly after the last note's start drops it, and the
    // new last note ends at the range.
    QVWaveSegment* end = rangedSegment(0.0, 2.2);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->noteCount(), 2);
    EXPECT_DOUBLE_EQ(end->lastNote()->endInSourceWave(), 2.2);
}

TEST_F(WaveSegmentEditingTest, ARangeRenewsItsOuterNotesAndTheirTimeCurves)
{
    // The recording holds one steady 6903.9-cent tone; the notes were
    // declared at 6900, 7000 and 7100 cents.
    QVWaveSegment* segment = rangedSegment(0.8, 2.5);
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->noteCount(), 3);
    // The cut first and last notes take their properties from the recording
    // again; the middle note is left as it was.
    EXPECT_NEAR(note(segment, 0)->originalPitchCenter(), 6903.9f, 0.01f);
    EXPECT_FLOAT_EQ(note(segment, 1)->originalPitchCenter(), 7000.0f);
    EXPECT_NEAR(note(segment, 2)->originalPitchCenter(), 6903.9f, 0.01f);
    // Each time curve runs in the recording from its anchor to the next
    // note's anchor, the last one to where the range ends.
    EXPECT_DOUBLE_EQ(note(segment, 0)->getBezierSegment()->startPoint().y, 0.15);
    EXPECT_DOUBLE_EQ(note(segment, 0)->getBezierSegment()->endPoint().y, 1.15);
    EXPECT_DOUBLE_EQ(note(segment, 2)->getBezierSegment()->startPoint().y, 2.15);
    EXPECT_DOUBLE_EQ(note(segment, 2)->getBezierSegment()->endPoint().y, 2.5);
}

TEST_F(WaveSegmentEditingTest, SplittingFollowsItsCases)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelody* melody = segment->getMelody();
    {
        LogLines log;
        // A note made by hand belongs to no segment. The split returns null, logs once and leaves
        // the three notes in place, so the cases below start from an unchanged segment.
        KTRef<QVMelodyNote> stranger = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
        stranger->initWithValues(0, 0.1, 0.5, 6000);
        EXPECT_EQ(segment->splitAtNotes(listOf({stranger.get()}), false), nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], "QVWaveSegment::splitAtNotes ERROR: note not in this WaveSegment!");
        EXPECT_EQ(segment->noteCount(), 3);
    }
    EXPECT_EQ(segment->splitAtNotes(listOf({note(segment, 0)}), false), segment) << "at the first note: itself";
    EXPECT_EQ(segment->noteCount(), 3);

    QVMelodyNote* second = note(segment, 1);
    QVWaveSegment* tail = segment->splitAtNotes(listOf({second}), false);
    ASSERT_NE(tail, nullptr);
    ASSERT_NE(tail, segment);
    // The last case takes the tail out of its melody and then asks it for its melody, so the test
    // holds a reference of its own.
    KTRef<QVWaveSegment> keepTail = KTRef<QVWaveSegment>::retain(tail);
    EXPECT_EQ(segment->noteCount(), 1);
    EXPECT_EQ(tail->noteCount(), 2);
    // The split moves the notes and doesn't copy them: the tail's first note is the same object
    // that was at index 1 before.
    EXPECT_EQ(tail->firstNote(), second);
    EXPECT_EQ(second->containingWaveSegment(), tail);
    EXPECT_EQ(tail->getMelody(), melody);
    EXPECT_DOUBLE_EQ(segment->lastNote()->endInSourceWave(), 1.1);
    EXPECT_NEAR(segment->endFadeLength(), 0.002, 1e-12);
    EXPECT_TRUE(melody->getWaveSegments()->containsObjectIdenticalTo(tail));

    // All of a segment's notes: the segment leaves the melody.
    EXPECT_EQ(tail->splitAtNotes(tail->getNotes(), false), nullptr);
    EXPECT_EQ(tail->getMelody(), nullptr);
    EXPECT_EQ(melody->melodyNotes()->getCount(), 1);
}

// Every note a segment lists is one its melody holds: cut notes leave their
// segment, each run of them cut out of it.
void expectSegmentsListOnlyMelodyNotes(QVMelody* melody)
{
    KTList* notes = melody->melodyNotes();
    for (int i = 0; i < notes->getCount(); ++i) {
        QVWaveSegment* segment = static_cast<QVMelodyNote*>(notes->getObjectAtIndex(i))->containingWaveSegment();
        ASSERT_NE(segment, nullptr);
        for (int k = 0; k < segment->noteCount(); ++k)
            EXPECT_TRUE(notes->containsObjectIdenticalTo(segment->getNotes()->getObjectAtIndex(k))) << "note " << i;
    }
}

TEST_F(WaveSegmentEditingTest, CutNotesLeaveTheirSegmentRunByRun)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelody* melody = segment->getMelody();
    // The first and last notes are examined after the cut, when neither melody nor segment holds
    // them any more, so they are retained. The middle note stays in the melody and needs no extra
    // reference.
    KTRef<QVMelodyNote> first = KTRef<QVMelodyNote>::retain(note(segment, 0));
    QVMelodyNote* middle = note(segment, 1);
    KTRef<QVMelodyNote> last = KTRef<QVMelodyNote>::retain(note(segment, 2));
    // The two notes aren't neighbours, so they make two runs of one note each, cut out of the same
    // segment in a single call.
    melody->cutNotesOutOfWaveSegments(listOf({first.get(), last.get()}));
    ASSERT_EQ(melody->melodyNotes()->getCount(), 1);
    EXPECT_EQ(melody->melodyNotes()->getObjectAtIndex(0), middle);
    ASSERT_NE(middle->containingWaveSegment(), nullptr);
    EXPECT_EQ(middle->containingWaveSegment()->noteCount(), 1);
    EXPECT_EQ(first->containingWaveSegment(), nullptr);
    EXPECT_EQ(last->containingWaveSegment(), nullptr);
    EXPECT_EQ(melody->getWaveSegments()->getCount(), 1);
    expectSegmentsListOnlyMelodyNotes(melody);
}

// A melody read with a note its segment lists but the melody no longer holds
// (as a cut that left the segment alone saved it): the note is cut out of
// the segment, whose notes on either side then play in segments of their own.
TEST_F(WaveSegmentEditingTest, ANoteTheMelodyNoLongerHoldsIsDroppedFromItsSegment)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelody* melody = segment->getMelody();
    KTRef<QVMelodyNote> stray = KTRef<QVMelodyNote>::retain(note(segment, 1));
    // _removeNote takes the note out of the melody alone. The segment still counts three notes,
    // which is the mismatch that dropSegmentNotesNotInMelody has to settle.
    melody->_removeNote(stray.get());
    ASSERT_EQ(segment->noteCount(), 3);
    melody->dropSegmentNotesNotInMelody();
    EXPECT_EQ(stray->containingWaveSegment(), nullptr);
    ASSERT_EQ(melody->melodyNotes()->getCount(), 2);
    expectSegmentsListOnlyMelodyNotes(melody);
    QVMelodyNote* before = static_cast<QVMelodyNote*>(melody->melodyNotes()->getObjectAtIndex(0));
    QVMelodyNote* after = static_cast<QVMelodyNote*>(melody->melodyNotes()->getObjectAtIndex(1));
    EXPECT_NE(before->containingWaveSegment(), after->containingWaveSegment());
    EXPECT_DOUBLE_EQ(before->endInSourceWave(), stray->startInSourceWave()) << "the note before ends where the dropped one began";
    // A second call finds segments and melody in agreement and must change nothing.
    melody->dropSegmentNotesNotInMelody();
    EXPECT_EQ(melody->melodyNotes()->getCount(), 2) << "nothing more to drop";
}

TEST_F(WaveSegmentEditingTest, CombiningRefusesSegmentsTooFarApartInTheMelody)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    KTRef<QVWaveSegment> tail = KTRef<QVWaveSegment>::retain(segment->splitAtNotes(listOf({note(segment, 2)}), false));
    ASSERT_TRUE(tail);
    // Three times farther in the melody than in the recording: refused.
    tail->offsetInMelodyBy(2.1);
    EXPECT_FALSE(segment->combineWithNextSegment(tail.get()));
    EXPECT_FALSE(segment->combineWithNextSegment(nullptr));
    tail->offsetInMelodyBy(-2.1);
    ASSERT_TRUE(segment->combineWithNextSegment(tail.get()));
    EXPECT_EQ(segment->noteCount(), 3);
    EXPECT_EQ(tail->getMelody(), nullptr);
    EXPECT_EQ(segment->getMelody()->melodyNotes()->getCount(), 3);
    EXPECT_DOUBLE_EQ(note(segment, 1)->endInSourceWave(), note(segment, 2)->startInSourceWave());
}

TEST_F(WaveSegmentEditingTest, TrimmingToASourceRangeKeepsNotesItMostlyCovers)
{
    struct Case { double a, b; int kept; };
    const Case cases[] = {
        {0.5, 3.1, 3}, // begins inside the first note and covers 60 % of it
        {0.7, 3.1, 2}, // covers 40 %: the first note goes
        {0.0, 1.7, 2}, // ends inside the second note covering 60 %
        {0.0, 1.5, 1}, // 40 % of the second note
        {3.5, 3.9, 0}, // no note
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The method trims the segment it is called on and returns that same segment, or null when
        // no note is left. Every case therefore needs a fresh one.
        QVWaveSegment* segment = makeSegment(wave);
        QVWaveSegment* result = segment->createWaveSegmentWithNotesInSourceTimeRange(c.a, c.b);
        SCOPED_TRACE(i);
        if (c.kept == 0) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_EQ(result, segment);
        EXPECT_EQ(segment->noteCount(), c.kept);
    }
}

TEST_F(WaveSegmentEditingTest, NotesAtTheEndGoForAnInsertionBefore70Percent)
{
    // The last note begins at 2.1 s and lasts 1 s. An insertion at 2.79 s comes before 70 percent
    // of it and removes it; one at 2.80 s leaves it.
    for (double fraction : {0.69, 0.70}) {
        QVWaveSegment* segment = makeSegment(wave);
        segment->removeNotesAtEndForInsertion(2.1 + fraction * 1.0);
        EXPECT_EQ(segment->noteCount(), fraction < 0.7 ? 2 : 3) << fraction;
    }
    QVWaveSegment* segment = makeSegment(wave);
    LogLines log;
    // The second note alone isn't at the end, since the third follows it, so the call refuses and
    // removes nothing. With both listed, the two go and the first note remains. A null list is
    // refused as well.
    EXPECT_FALSE(segment->removeNotesAtEndIfContainedInTheseNotes(listOf({note(segment, 1)})));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "QVWaveSegment::removeNotesAtEndIfContainedInTheseNotes ERROR: Notes not at End!");
    EXPECT_TRUE(segment->removeNotesAtEndIfContainedInTheseNotes(listOf({note(segment, 1), note(segment, 2)})));
    EXPECT_EQ(segment->noteCount(), 1);
    EXPECT_FALSE(segment->removeNotesAtEndIfContainedInTheseNotes(nullptr));
}

TEST_F(WaveSegmentEditingTest, ShiftingInTheMelody)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    const double anchor = note(segment, 1)->timeAnchorInMelody();
    // A shift of 5 microseconds counts as none and leaves the anchor exactly where it was.
    segment->offsetInMelodyBy(0.000005);
    EXPECT_DOUBLE_EQ(note(segment, 1)->timeAnchorInMelody(), anchor);
    segment->offsetInMelodyBy(0.5);
    EXPECT_NEAR(note(segment, 1)->timeAnchorInMelody(), anchor + 0.5, 1e-9);
    // The shift moves the notes at once but only marks the time table as out of date, so song
    // times are asked for after validate. They are exact to two table frames, 2 / 441 or about 4.5
    // ms.
    EXPECT_FALSE(segment->getTimeTableData()->isValid());
    segment->validate();
    EXPECT_NEAR(segment->externalTimeForSourceTime(1.15), anchor + 0.5, 2.0 / 441);
}

// A melody whose arrangement's time map the test chooses.
class SegmentEditingMappedMelody : public QVMelody {
public:
    QVTimeTrack* getTimeTrack() override { return arrangementTimeTrack; }
    // The pointer is not owned. The test keeps the map alive and sets the pointer back to null
    // before the map goes.
    QVTimeTrack* arrangementTimeTrack = nullptr;
};

TEST_F(WaveSegmentEditingTest, TheArrangementsMapMustBeTheOneTheRecordingWasAnalysedWith)
{
    auto* melody = new SegmentEditingMappedMelody;
    // Melodies from KTNewObject are used elsewhere without this call. This subclass is made with
    // plain new, so its object set-up is called by hand before the melody's own init.
    melody->_initNewObject();
    melody->initEmptyWithName(KTSTR("Phrase"));
    melodies.push_back(melody);
    KTRef<QVTimeTrack> arrangementMap = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    arrangementMap->initFromTimeTrack(wave->getTimeTrack());
    melody->arrangementTimeTrack = arrangementMap.get();
    EXPECT_FALSE(melody->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack()) << "no recording yet";

    QVWaveSegment* segment = makeSegment(wave);
    // Inserting at the first note's own anchor time leaves the notes where they were recorded, so
    // nothing but the time maps differs between the checks below.
    segment->insertInMelodyAtTimeAfterNote(melody, segment->firstNote()->timeAnchorInMelody(), nullptr);
    segment->validate();
    ASSERT_EQ(melody->baseWaveSegment(), segment);
    EXPECT_TRUE(melody->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack());

    arrangementMap->getFirstTimeDefinition()->setTempo(97);
    EXPECT_FALSE(melody->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack()) << "the arrangement's tempo changed";
    // Taking the wave's map over again restores the equivalence, so the answer is worked out from
    // the maps' present contents and not remembered from the call before.
    arrangementMap->initFromTimeTrack(wave->getTimeTrack());
    EXPECT_TRUE(melody->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack());
    melody->arrangementTimeTrack = nullptr;
    EXPECT_FALSE(melody->arrangementTimeTrackIsEquivalentToSourceWaveTimeTrack()) << "no arrangement";
}

TEST_F(WaveSegmentEditingTest, TakingOverNotesWithoutADonorWaveRaisesTheAssertion)
{
    // This note lies in no segment, so there is no donor whose wave the new segment could take
    // over.
    KTRef<QVMelodyNote> loose = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
    loose->initWithValues(0, 0.1, 0.5, 6000);
    KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    for (int which : {0, 1}) {
        KTException* caught = KTCatchException([&] {
            if (which == 0)
                segment->initWithNotes(listOf({loose.get()}));
            else
                segment->initWithCopiesOfNotes(listOf({loose.get()}));
        });
        ASSERT_NE(caught, nullptr);
        EXPECT_STREQ(caught->getName()->getCString(), "KTAssertionException");
        EXPECT_STREQ(caught->getReason()->getCString(),
            which == 0 ? "Assertion failed in line 522 of QVWaveSegment: waveSeg->_sourceWave."
                       : "Assertion failed in line 486 of QVWaveSegment: waveSeg->_sourceWave.");
    }
    // A null or an empty list isn't an error: init returns null without raising the assertion that
    // notes lacking a wave raise.
    EXPECT_EQ(segment->initWithNotes(nullptr), nullptr);
    EXPECT_EQ(segment->initWithCopiesOfNotes(listOf({})), nullptr);
}

TEST_F(WaveSegmentEditingTest, CopiesForThePasteboardLeaveTheOriginalsAlone)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVWaveSegment* copy = QVWaveSegment::copyWithNotesForPasteboard(listOf({note(segment, 1), note(segment, 2)}));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->noteCount(), 2);
    EXPECT_EQ(copy->getMelody(), nullptr);
    EXPECT_EQ(copy->getSourceWave(), wave);
    EXPECT_NE(copy->firstNote(), note(segment, 1));
    EXPECT_EQ(segment->noteCount(), 3);
    // The copy is made without play tables, so it can be held on the pasteboard without the cost
    // of calculating them.
    EXPECT_FALSE(copy->areTablesMade());
    copy->_setSourceWave(nullptr);
}

TEST_F(WaveSegmentEditingTest, EvenTimingWithOnlySilenceChangesNothing)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    note(segment, 1)->setNoteType(QVMelodyNote::silence);
    const double anchor = note(segment, 1)->timeAnchorInMelody();
    // The list is kept in a variable because the call changes it: the silent note is struck from
    // the caller's own list, which ends up empty, and no note is left to retime.
    KTList* notes = listOf({note(segment, 1)});
    segment->resetNotesTimeCurveKeepingLength(notes);
    EXPECT_EQ(notes->getCount(), 0);
    EXPECT_DOUBLE_EQ(note(segment, 1)->timeAnchorInMelody(), anchor);
}

TEST_F(WaveSegmentEditingTest, TakingTheDetectedNotesAgainKeepsTheSoundInPlace)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelody* melody = segment->getMelody();
    segment->offsetInMelodyBy(0.5);
    // The shift left the tables out of date, so they are validated before the start is noted for
    // comparison.
    segment->validate();
    QVMelodyNote* old = note(segment, 0);
    const double start = segment->externalTimeStart();
    segment->takeNotesFromDetectedSourceWave();
    ASSERT_EQ(segment->noteCount(), 3);
    EXPECT_NE(note(segment, 0), old) << "fresh copies of the detection";
    segment->validate();
    EXPECT_NEAR(segment->externalTimeStart(), start, 1e-4);
    // The detected anchor at 0.15 s plus the shift of 0.5 s: the fresh notes take the place the
    // old ones had in the melody, not their place in the recording.
    EXPECT_NEAR(note(segment, 0)->timeAnchorInMelody(), 0.65, 1e-4);
    EXPECT_EQ(melody->melodyNotes()->getCount(), 3) << "the old notes left the melody";
    EXPECT_EQ(note(segment, 1)->containingMelody(), melody);
}

TEST_F(WaveSegmentEditingTest, OriginalTimingComesBackFromTheFirstListedNote)
{
    QVWaveSegment* segment = makeSegmentInMelody(wave);
    QVMelodyNote* second = note(segment, 1);
    for (int i = 0; i < segment->noteCount(); ++i)
        note(segment, i)->disableCurveCheck();
    second->moveNoteBy(0.2);
    for (int i = segment->noteCount() - 1; i >= 0; --i)
        note(segment, i)->reenableCurveCheckAndCalcCoefficients();
    ASSERT_NEAR(second->timeAnchorInMelody(), 1.35, 1e-9);
    segment->resetNotesTimeCurveToOriginal(listOf({note(segment, 0), second}));
    // The first listed note never moved from 0.15 s, and the second was recorded 1 s after it, so
    // its anchor returns from 1.35 to 1.15 s.
    EXPECT_NEAR(second->timeAnchorInMelody(), 1.15, 1e-9);
    EXPECT_FALSE(segment->getTimeTableData()->isValid());
    segment->resetNotesTimeCurveToOriginal(nullptr);
}

TEST_F(WaveSegmentEditingTest, InsertingAtATimePlacesTheFirstAnchorThere)
{
    KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    // Null for both stamps takes the whole recording, as the three notes counted below show.
    ASSERT_TRUE(segment->initFromSourceWave(wave, nullptr, nullptr));
    segments.push_back(segment);
    QVMelody* melody = KTNewObject<QVMelody>();
    melody->initEmptyWithName(KTSTR("Insert"));
    melodies.push_back(melody);
    EXPECT_EQ(segment->insertInMelodyAtTimeAfterNote(melody, 4.0, nullptr), segment.get());
    EXPECT_EQ(melody->melodyNotes()->getCount(), 3);
    // The anchor recorded at 0.15 s lands at 4.0 s, a shift of 3.85 s that every note shares, so
    // the third goes from 2.15 to 6.0 s.
    EXPECT_NEAR(note(segment.get(), 0)->timeAnchorInMelody(), 4.0, 1e-9);
    EXPECT_NEAR(note(segment.get(), 2)->timeAnchorInMelody(), 6.0, 1e-9);
    EXPECT_TRUE(melody->getWaveSegments()->containsObjectIdenticalTo(segment.get()));
    EXPECT_FALSE(segment->isTimeModifierSetUp());
    segment->validate();
    EXPECT_NEAR(segment->externalTimeForSourceTime(2.15), 6.0, 2.0 / 441);
}

} // namespace
