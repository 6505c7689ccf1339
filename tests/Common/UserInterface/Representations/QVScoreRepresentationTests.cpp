// The score strip's melody and note representations over a real melody on a
// time map of 4/4 then 3/4 in D major: which notes get a score note, the
// values each takes from the model and the strip, what they draw and what
// they do without a melody or a time map.
#include "ScoreTestSupport.h"

#include "Common/UserInterface/MelodyViews/QVScoreNoteView.h"
#include "Common/UserInterface/Representations/QVScoreMelodyRep.h"
#include "Common/UserInterface/Representations/QVScoreNoteRep.h"
#include "Common/UserInterface/Representations/QVArrangementMelodyRep.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

namespace {

using namespace scoretest;

// Each test runs on one strip, 800 by 80, whose scale and scrolling come from the melody view: 101
// pixels per second from an anchor of 50.3. The strip starts without a melody, so a test can
// prepare notes, groups or flags first and then call setMelody, which builds the representations
// that root() and scoreRep() read.
class ScoreRepresentationTest : public ScoreFixture {
protected:
    void SetUp() override
    {
        ScoreFixture::SetUp();
        melodyView = KTRef<ScoreTestMelodyView>::adopt(KTNewObject<ScoreTestMelodyView>());
        melodyView->setPixPerSecond(101);
        melodyView->setContentAnchor(KTMakePoint(50.3f, 0));
        strip = KTRef<QVScoreNoteView>::adopt(KTNewObject<QVScoreNoteView>());
        strip->setFrame(KTMakeRect(0, 0, 800, 80));
        strip->setAutosizeToRepresentations(false);
        // The strip takes its time scale, anchor and group setting from this view, so the view is
        // configured and attached before a melody is shown.
        strip->setHrmvView(melodyView.get());
    }
    // The strip and the view are members and outlive both TearDown calls. The melody is therefore
    // taken off the strip before the base fixture dismantles what it set up.
    void TearDown() override
    {
        strip->setMelody(nullptr);
        ScoreFixture::TearDown();
    }
    TZDisplayRep* root() { return strip->getSelectedRepresentation(); }
    // Needs a melody on the strip and an index within the sub-representations; the cast is
    // unchecked.
    QVScoreNoteRep* scoreRep(int index)
    {
        return static_cast<QVScoreNoteRep*>(root()->getSubRepresentations()->getObjectAtIndex(index));
    }
    // Gives the notes in sub-representation order, so comparing the result checks both the
    // selection and its order. A missing sub-representation list yields an empty vector, but the
    // root itself must exist.
    std::vector<QVMelodyNote*> shownNotes()
    {
        std::vector<QVMelodyNote*> notes;
        KTList* reps = root()->getSubRepresentations();
        for (int i = 0; reps && i < reps->getCount(); ++i)
            notes.push_back(static_cast<QVMelodyNote*>(static_cast<TZDisplayRep*>(reps->getObjectAtIndex(i))->getDisplayedItem()));
        return notes;
    }

    KTRef<ScoreTestMelodyView> melodyView;
    KTRef<QVScoreNoteView> strip;
};

// Three different reasons for leaving a note out are applied to notes 1, 3 and 5 before the melody
// is shown, so the four even ones must remain in their old order.
TEST_F(ScoreRepresentationTest, MutedSilentAndNoiseNotesGetNoScoreNote)
{
    addScoreNotes(standardNotes());
    note(1)->setMuted(true);
    note(3)->setSilence(true);
    note(5)->setNoteType(QVMelodyNote::noise);
    strip->setMelody(melody);
    ASSERT_NE(root(), nullptr);
    EXPECT_EQ(root()->getRepresentationType()->getIntValue(), QVScoreMelodyRepType);
    EXPECT_EQ(shownNotes(), (std::vector<QVMelodyNote*>{note(0), note(2), note(4), note(6)}));
    EXPECT_EQ(scoreRep(0)->getRepresentationType()->getIntValue(), QVScoreNoteRepType);
    EXPECT_TRUE(root()->subrepsAreSelectable());
}

// The group setting belongs to the melody view. The same melody is shown twice with the setting
// changed in between, so setMelody has to build the list anew even for a melody it already has.
TEST_F(ScoreRepresentationTest, WithGroupSelectionAGroupShowsAsItsMainNote)
{
    addScoreNotes(standardNotes());
    KTList* triplet = KTList::createWithObjects(note(1), note(2), note(3), nullptr);
    ASSERT_TRUE(melody->makeNoteGroup(triplet));
    QVMelodyNote* main = melody->getMainNoteOfGroupContainingNote(note(2));
    ASSERT_NE(main, nullptr);

    melodyView->selectsGroups = true;
    strip->setMelody(melody);
    EXPECT_EQ(shownNotes(), (std::vector<QVMelodyNote*>{note(0), main, note(4), note(5), note(6)}));
    // The result is discarded: the call is there to have the layout worked out before the position
    // and duration are read.
    root()->getAppearanceRect();
    EXPECT_EQ(scoreRep(1)->getScorePosition(), 3072);
    // The three triplet notes of 1024 quanta run from 3072 to 6144, so the main note stands for
    // 3072 quanta, a plain quarter.
    EXPECT_EQ(scoreRep(1)->getScoreDuration(), 3072) << "the group's span, no longer a triplet";

    melodyView->selectsGroups = false;
    strip->setMelody(melody);
    EXPECT_EQ(shownNotes().size(), 7u);
}

// Durations follow from the distance to the next note, for example 24576 - 6144 = 18432 for the
// tied one. The last note has no successor and gets its half second, 3072 quanta at 120 beats per
// minute.
TEST_F(ScoreRepresentationTest, ScoreNotesTakeTheirValuesFromTheModelAndTheStrip)
{
    addScoreNotes(standardNotes());
    strip->setMelody(melody);
    ASSERT_EQ(root()->getSubRepresentations()->getCount(), 7);
    root()->getAppearanceRect();
    // x = int(int(t * 101 + 50.3 + 0.5) + 10.5); the staff's position 0 at
    // 40 + 18; staff pitch = scale note - 12 * 4 (the melody spans 60 to 71).
    struct Expected {
        // barQuanta is the first bar line at or after the note's start. A 4/4 bar has 12288 quanta
        // and the 3/4 bar from 24576 has 9216, so the last note's bar line is at 33792.
        int position, duration, pitch, barQuanta;
        // Both are whole pixels because of the two truncations. The note at 3072 starts at 0.5 s:
        // 50.5 + 50.8 = 101.3 becomes 101, and 101 + 10.5 becomes 111. The bar line at 12288 is at
        // 2 s: 252.8 becomes 252, then 262.
        float x, barX;
    } expected[] = {
        {0, 3072, 18, 0, 60, 60},
        {3072, 1024, 20, 12288, 111, 262},
        {4096, 1024, 21, 12288, 128, 262},
        {5120, 1024, 23, 12288, 144, 262},
        {6144, 18432, 16, 12288, 161, 262},
        {24576, 3840, 12, 24576, 464, 464}, // on the 3/4 bar's start: its own bar
        {28416, 3072, 14, 33792, 527, 616}, // the last note lasts its rounded length
    };
    for (int i = 0; i < 7; ++i) {
        QVScoreNoteRep* rep = scoreRep(i);
        const Expected& e = expected[i];
        EXPECT_EQ(rep->getScorePosition(), e.position) << i;
        EXPECT_EQ(rep->getScoreDuration(), e.duration) << i;
        EXPECT_EQ(rep->getScorePitch(), e.pitch) << i;
        EXPECT_EQ(rep->getBarQuanta(), e.barQuanta) << i;
        EXPECT_EQ(rep->getNotePoint().x, e.x) << i;
        EXPECT_EQ(rep->getBarX(), e.barX) << i;
        EXPECT_EQ(rep->getNotePoint().y, 58) << i;
        // A quarter lasts 0.5 s in both metres, so 101 pixels per second give 50.5 everywhere;
        // unlike the x values it is not rounded.
        EXPECT_FLOAT_EQ(rep->getPixelsPerQuarter(), 50.5f) << i;
        EXPECT_EQ(rep->getKeySignature(), 2) << i;
        EXPECT_FALSE(rep->isRest()) << i;
        EXPECT_TRUE(rep->hasTonalMeaning()) << i;
    }
}

// Checks the positions handed to the drawing observer, not pixels: a glyph's recorded point must
// lie in the note's rectangle, with the right and bottom edges excluded.
TEST_F(ScoreRepresentationTest, ScoreNotesDrawInsideTheirRectangles)
{
    addScoreNotes(standardNotes());
    strip->setMelody(melody);
    ImageTarget target{800, 80};
    for (int i = 0; i < 7; ++i) {
        // The observer appends to this list, so without clearing it a note would also be judged by
        // the glyphs of the notes before it.
        drawn.clear();
        QVScoreNoteRep* rep = scoreRep(i);
        const _KTRect rect = rep->getAppearanceRect();
        // In the strip the two rectangles agree; as part of an arrangement track the appearance
        // rectangle is wider, since it also covers the staff lines.
        EXPECT_TRUE(reptestSameRect(rect, rep->getSelectionRect())) << i;
        rep->draw(rect);
        ASSERT_FALSE(drawn.empty()) << i;
        for (const scoretest::Drawn& d : drawn) {
            // The signs' images keep a blank first column left of the rectangle.
            const bool sign = d.name == "Note6_21" || d.name == "Note6_22" || d.name == "Note6_23";
            EXPECT_GE(d.x + (sign ? 1 : 0), rect.x) << i << " " << d;
            EXPECT_LT(d.x, rect.x + rect.width) << i << " " << d;
            EXPECT_GE(d.y, rect.y) << i << " " << d;
            EXPECT_LT(d.y, rect.y + rect.height) << i << " " << d;
        }
        // The note's 3840 quanta split into 3072 for the quarter and 768 for the rest. A staff
        // position is 3 pixels high, so position 7 is 21 above 58; the head's image starts 4 left
        // of and 3 above its point, at 460, 34.
        if (i == 5) {
            // C natural in D major, a quarter (position 7, stem down) and a
            // 16th rest one quarter (50 px) later on the rest line.
            EXPECT_EQ(drawn, (std::vector<scoretest::Drawn>{{"Note6_10", 460, 58 - 21 - 3}, {"Note6_23", 460 - 7, 58 - 21 - 8},
                                 {"Note6_18", 464 + 50 - 7, 58 - 15 - 9}}));
        }
        if (i == 4) {
            EXPECT_EQ(names(), (std::vector<std::string>{"Note6_09", "Note6_02"})) << "a half tied to a whole note";
        }
        // Names come in drawing order: the triplet's number, the head, then the sign, needed
        // because D major sharpens only F and C.
        if (i == 1) {
            EXPECT_EQ(names(), (std::vector<std::string>{"3", "Note6_11", "Note6_21"})) << "a triplet G sharp";
        }
    }
}

// With tonal meaning this F sharp would sit at position 10, 58 - 30 = 28. Without it the head goes
// to the strip's middle, 40, and the image starts at 60 - 4 = 56 and 40 - 3 = 37.
TEST_F(ScoreRepresentationTest, NotesWithoutTonalMeaningSitOnTheMiddleLineStemDown)
{
    addScoreNotes(standardNotes());
    melody->setNotesHaveTonalMeaning(false);
    strip->setMelody(melody);
    EXPECT_FALSE(strip->notesHaveTonalMeaning());
    QVScoreNoteRep* rep = scoreRep(0);
    root()->getAppearanceRect();
    EXPECT_EQ(rep->getNotePoint().y, 40);
    ImageTarget target{800, 80};
    rep->draw(rep->getAppearanceRect());
    EXPECT_EQ(drawn, (std::vector<scoretest::Drawn>{{"Note6_10", 56, 37}}));
}

// Covers two separate gaps: the loose note has no melody at all, while the orphan has one whose
// time track is null. A new representation's rectangles are zero and must stay so, and drawing
// must get through without a layout.
TEST_F(ScoreRepresentationTest, WithoutMelodyOrTimeMapTheRectanglesStayAsTheyWere)
{
    // A note in no melody, and a note of a melody outside any arrangement.
    KTRef<QVMelodyNote> loose = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
    loose->initWithValues(0, 0, 1, 6000);
    KTRef<QVMelody> orphanMelody = KTRef<QVMelody>::adopt(KTNewObject<QVMelody>());
    KTRef<QVMelodyNote> orphan = KTRef<QVMelodyNote>::adopt(KTNewObject<QVMelodyNote>());
    orphan->initWithValues(0, 0, 1, 6000);
    orphanMelody->_insertNoteAtIndex(orphan.get(), 0);
    ASSERT_EQ(orphanMelody->getTimeTrack(), nullptr);
    for (QVMelodyNote* item : {loose.get(), orphan.get()}) {
        KTRef<QVScoreNoteRep> rep = KTRef<QVScoreNoteRep>::adopt(KTNewObject<QVScoreNoteRep>());
        item->addRepresentation(rep.get());
        EXPECT_TRUE(reptestSameRect(rep->getAppearanceRect(), KTZeroRect));
        EXPECT_TRUE(reptestSameRect(rep->getSelectionRect(), KTZeroRect));
        ImageTarget target{100, 100};
        // The rectangle to draw is not empty, so it gives the representation no reason of its own
        // to skip drawing.
        rep->draw(KTMakeRect(0, 0, 100, 100));
        EXPECT_EQ(rep->getScoreDuration(), 0);
        // Undoes addRepresentation while the representation is still alive; its KTRef goes at the
        // end of this pass, but the note lives on.
        rep->disposeRepresentation();
    }
}

// A known but foreign type and a missing type are told apart: the first gives an empty list and no
// log entry is looked for, the second gives null and logs a message.
TEST_F(ScoreRepresentationTest, OnlyScoreNoteTypesAreShownAndMissingTypesAreLogged)
{
    addScoreNotes(standardNotes());
    KTRef<QVScoreMelodyRep> rep = KTRef<QVScoreMelodyRep>::adopt(KTNewObject<QVScoreMelodyRep>());
    melody->addRepresentation(rep.get());
    EXPECT_EQ(rep->_displayedSubItemsForType(hrmvtest::type(QVScoreNoteRepType))->getCount(), 7);
    EXPECT_EQ(rep->_displayedSubItemsForType(hrmvtest::type(QVEditorNoteRepType))->getCount(), 0);
    EXPECT_EQ(rep->_newSubrepForType(hrmvtest::type(QVEditorNoteRepType)), nullptr);
    {
        LogCapture log;
        EXPECT_EQ(rep->_displayedSubItemsForType(nullptr), nullptr);
        EXPECT_EQ(rep->_newSubrepForType(nullptr), nullptr);
        // One message from each of the two calls above.
        EXPECT_EQ(log.count("repType does not exist!!"), 2);
    }
    rep->disposeRepresentation();
}

} // namespace

namespace {

using namespace scoretest;

// The melody as score notes of an arrangement track 80 pixels high, from y 0:
// the staff's position 0 at 0 + 80 - (40 - 18) = 58, its lines at 52 ... 28.
class ArrangementScoreTest : public ScoreFixture {
protected:
    void SetUp() override
    {
        ScoreFixture::SetUp();
        arrangementView = KTRef<TestArrangementView>::adopt(KTNewObject<TestArrangementView>());
        arrangementView->setFrame(KTMakeRect(0, 0, 1000, 100));
        arrangementView->setAutosizeToRepresentations(false);
        arrangementView->setPixPerSecond(101);
        arrangementView->setContentAnchor(KTMakePoint(150.3f, 0));
    }
    // The track is disposed of while view and melody still exist, then the references are dropped,
    // and the base fixture comes last. A test that never called showTrack has no track to dispose
    // of.
    void TearDown() override
    {
        if (track)
            track->disposeRepresentation();
        track = KTRef<QVArrangementMelodyRep>();
        arrangementView = KTRef<TestArrangementView>();
        ScoreFixture::TearDown();
    }
    // Call it after the notes and the melody's flags are set. The track gets its item and its view
    // first, and the score notes are added last, once the track has been told to show them.
    void showTrack()
    {
        track = KTRef<QVArrangementMelodyRep>::adopt(KTNewObject<QVArrangementMelodyRep>());
        melody->addRepresentation(track.get());
        arrangementView->addRepresentation(track.get());
        arrangementView->getTrackOrderList()->addObject(track.get());
        track->setWantsToShowScoreNotes(true);
        track->addSubRepresentationsOfType(hrmvtest::type(QVArrangementScoreNoteRepType));
    }
    // Selecting the track lets the view add its note bars next to the score notes.
    std::vector<QVScoreNoteRep*> scoreReps()
    {
        // The list is gathered afresh on every call, because the sub-representations can change
        // after showTrack; the dynamic cast leaves out the note bars.
        std::vector<QVScoreNoteRep*> reps;
        KTList* subreps = track->getSubRepresentations();
        for (int i = 0; i < subreps->getCount(); ++i)
            if (auto* rep = dynamic_cast<QVScoreNoteRep*>(subreps->getObjectAtIndex(i)))
                reps.push_back(rep);
        return reps;
    }
    // An index out of range throws here instead of reading past the end.
    QVScoreNoteRep* scoreRep(int index) { return scoreReps().at(size_t(index)); }
    int count() { return int(scoreReps().size()); }
    // The unnamed parameter makes the caller have an image to draw on; the drawing itself does not
    // use it. Note bars are not drawn, so the pixels come from the score notes alone.
    void drawAll(ImageTarget&)
    {
        for (int i = 0; i < count(); ++i)
            scoreRep(i)->draw(scoreRep(i)->getAppearanceRect());
    }

    KTRef<TestArrangementView> arrangementView;
    KTRef<QVArrangementMelodyRep> track;
};

TEST_F(ArrangementScoreTest, ConsecutiveScoreNotesDrawAnUnbrokenStaff)
{
    addScoreNotes(standardNotes());
    showTrack();
    ASSERT_EQ(count(), 7);
    scoreRep(0)->getAppearanceRect();
    EXPECT_EQ(scoreRep(0)->getNotePoint().y, 58);
    // The anchor is 150.3 here: 150.8 becomes 150, and 150 + 10.5 becomes 160.
    EXPECT_EQ(scoreRep(0)->getNotePoint().x, 160);
    // Each note's area reaches the next note's glyphs; the first starts 100
    // pixels before its glyphs, the last ends 100 after.
    for (int i = 0; i + 1 < count(); ++i) {
        const _KTRect area = scoreRep(i)->getAppearanceRect();
        EXPECT_GE(area.x + area.width, scoreRep(i + 1)->getSelectionRect().x) << i;
        // 58 - 32 = 26 lies two pixels above the top line at 28, and 58 lies below the lowest line
        // at 52.
        EXPECT_LE(area.y, 58 - 32) << i;
        EXPECT_GE(area.y + area.height, 58) << i;
    }
    const float firstLeft = scoreRep(0)->getAppearanceRect().x;
    EXPECT_EQ(firstLeft, scoreRep(0)->getSelectionRect().x - 100);
    const _KTRect last = scoreRep(6)->getAppearanceRect();
    const float lastRight = last.x + last.width;
    EXPECT_EQ(lastRight, scoreRep(6)->getSelectionRect().x + 100);

    ImageTarget target{1000, 100};
    drawAll(target);
    // Neighbouring notes each draw their own piece of the five lines, so a gap shows up where two
    // areas fail to meet. One pixel at either end is left out.
    for (int row : {52, 46, 40, 34, 28})
        for (int x = int(firstLeft) + 1; x < int(lastRight) - 1; ++x)
            ASSERT_TRUE(target.isPainted(x, row)) << "a gap at " << x << ", " << row;
    EXPECT_FALSE(target.isPainted(int(firstLeft) - 3, 52));
    EXPECT_FALSE(target.isPainted(int(lastRight) + 3, 52));
    // Between two glyphs the line is dark grey, and nothing lies between the lines.
    const PlatformPixel line = target.pixel(int(firstLeft) + 20, 46);
    EXPECT_EQ((std::vector<int>{line.red, line.green, line.blue}), (std::vector<int>{51, 51, 51}));
    EXPECT_FALSE(target.isPainted(int(firstLeft) + 20, 49));
}

// The line at 52 keeps its dark grey and the rows directly above and below it turn light red. The
// column is 20 pixels into the first area, well before the glyphs, which start 100 pixels in.
TEST_F(ArrangementScoreTest, ASelectedMelodysStaffHasALightRedRim)
{
    addScoreNotes(standardNotes());
    showTrack();
    arrangementView->setSelectedRepresentation(track.get());
    ImageTarget target{1000, 100};
    drawAll(target);
    const int x = int(scoreRep(0)->getAppearanceRect().x) + 20;
    auto rgb = [&](int y) {
        const PlatformPixel p = target.pixel(x, y);
        return std::vector<int>{p.red, p.green, p.blue};
    };
    EXPECT_EQ(rgb(52), (std::vector<int>{51, 51, 51}));
    EXPECT_EQ(rgb(51), (std::vector<int>{255, 153, 153}));
    EXPECT_EQ(rgb(53), (std::vector<int>{255, 153, 153}));
    EXPECT_FALSE(target.isPainted(x, 49));
}

// The single line is at half the track's height of 80. Rows 46 and 34, where a full staff has its
// neighbouring lines, must stay empty.
TEST_F(ArrangementScoreTest, WithoutTonalMeaningOneLineRunsAtTheBandsMiddle)
{
    addScoreNotes(standardNotes());
    melody->setNotesHaveTonalMeaning(false);
    showTrack();
    scoreRep(0)->getAppearanceRect();
    EXPECT_EQ(scoreRep(0)->getNotePoint().y, 40);
    const _KTRect area = scoreRep(1)->getAppearanceRect();
    EXPECT_LE(area.y, 35);
    ImageTarget target{1000, 100};
    drawAll(target);
    const int x = int(scoreRep(0)->getAppearanceRect().x) + 20;
    EXPECT_TRUE(target.isPainted(x, 40));
    EXPECT_FALSE(target.isPainted(x, 46));
    EXPECT_FALSE(target.isPainted(x, 34));
}

} // namespace
