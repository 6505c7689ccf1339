// Cutting notes into trills and beats: where the cuts fall on the time map,
// what is left alone, and that each separation undoes and redoes exactly.
#include "MelodyTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace melodytest;

class MelodySeparationTest : public MelodyFixture {
protected:
    int count() { return melody->melodyNotes()->getCount(); }
    // The notes' spans in melody time.
    std::vector<std::pair<double, double>> spans()
    {
        std::vector<std::pair<double, double>> s;
        for (int i = 0; i < count(); ++i)
            s.emplace_back(note(i)->externalTimeStart(), note(i)->externalTimeEnd());
        return s;
    }
    // The edit is one step that undo takes back and redo makes again, bit for bit.
    void expectUndoesAndRedoes(const char* what)
    {
        step();
        MelodyState after = captureState(melody);
        root->manager->undo();
        EXPECT_TRUE(captureState(melody) == before) << what << " undo";
        root->manager->redo();
        EXPECT_TRUE(captureState(melody) == after) << what << " redo";
    }
    void remember() { before = captureState(melody); }
    MelodyState before;
};

TEST_F(MelodySeparationTest, ATrillCutsTheNoteAtEveryStepAndKeepsALastPieceOfHalfAStep)
{
    // 4/4 at 120: a 16th (768 quanta) lasts 0.125 s; without a grid the step is a 32nd.
    struct Case { double length; int quanta; double step; int pieces; double lastLength; };
    const Case cases[] = {
        {1.0, 768, 0.125, 8, 0.125},
        {0.56, 768, 0.125, 4, 0.185},  // 0.06 s after the fourth step: too short for a piece
        {0.9, 0, 0.0625, 14, 0.0875},
        {0.1, 768, 0.125, 0, 0},       // shorter than a step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        melody->deleteAllNotes();
        addNotes({6000}, c.length);
        remember();
        KTList* pieces = melody->separateNotesAsTrill(list({0}), c.quanta);
        if (c.pieces == 0) {
            EXPECT_EQ(pieces, nullptr);
            EXPECT_EQ(count(), 1);
            continue;
        }
        ASSERT_NE(pieces, nullptr);
        ASSERT_EQ(pieces->getCount(), c.pieces);
        ASSERT_EQ(count(), c.pieces);
        EXPECT_EQ(pieces->getObjectAtIndex(0), note(0)) << "the note stays the first piece";
        auto s = spans();
        for (int i = 0; i < c.pieces; ++i) {
            EXPECT_NEAR(s[size_t(i)].first, c.step * i, 1e-6) << i;
            EXPECT_EQ(note(i)->getCurrentScoreNotePositionQuanta(), (c.quanta ? c.quanta : 384) * i) << i;
            EXPECT_FLOAT_EQ(note(i)->pitchCenter(), 6000) << "no recording: the pitch stays";
        }
        EXPECT_NEAR(s.back().second - s.back().first, c.lastLength, 1e-6);
        EXPECT_NEAR(s.back().second, c.length, 1e-6);
        expectUndoesAndRedoes("trill");
    }
}

TEST_F(MelodySeparationTest, ATrillCutsOnlyAPitchedFirstNote)
{
    addNotes({6000, 6200}, 0.5);
    note(1)->setSilence(true);
    // A note and the silence after it: the silence stays whole.
    KTList* pieces = melody->separateNotesAsTrill(list({0, 1}), 768);
    ASSERT_NE(pieces, nullptr);
    EXPECT_EQ(pieces->getCount(), 4);
    EXPECT_EQ(count(), 5);
    EXPECT_TRUE(note(4)->isSilence());
    EXPECT_NEAR(note(4)->externalTimeEnd() - note(4)->externalTimeStart(), 0.5, 1e-9);
    EXPECT_EQ(melody->separateNotesAsTrill(list({4}), 768), nullptr) << "a silence is no trill";
    EXPECT_EQ(melody->separateNotesAsTrill(nullptr, 768), nullptr);
    // Without a recorded pitch curve a slide has nowhere to cut.
    EXPECT_EQ(melody->separateNotesAsSlide(list({0}), 768), nullptr);
}

TEST_F(MelodySeparationTest, BeatsCutTheNotesAtTheGridLinesLeavingNoSliverShorterThanTheFraction)
{
    // Eighths (1536 quanta) last 0.25 s: lines at 0.25 … 1.25 inside 0.1 … 1.3.
    struct Case { float fraction; std::vector<double> starts; };
    const Case cases[] = {
        {0.1f, {0.1, 0.25, 0.5, 0.75, 1.0, 1.25}},
        {0.5f, {0.1, 0.25, 0.5, 0.75, 1.0}},   // 0.05 s after 1.25 is less than half an eighth
        {0.7f, {0.1, 0.5, 0.75, 1.0}},          // 0.15 s before 0.25 is too short as well
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        melody->deleteAllNotes();
        addNotes({6000}, 1.2, 0.1);
        remember();
        EXPECT_TRUE(melody->separateNotesToBeats(list({0}), 1536, c.fraction));
        auto s = spans();
        ASSERT_EQ(s.size(), c.starts.size());
        for (size_t i = 0; i < s.size(); ++i)
            EXPECT_NEAR(s[i].first, c.starts[i], 1e-6) << i;
        EXPECT_NEAR(s.back().second, 1.3, 1e-6);
        expectUndoesAndRedoes("beats");
    }
    melody->deleteAllNotes();
    addNotes({6000, 6100}, 0.2, 0.05);
    note(1)->setSilence(true);
    EXPECT_FALSE(melody->separateNotesToBeats(list({0, 1}), 3072, 0.1f)) << "no quarter line inside; a silence is not cut";
    EXPECT_FALSE(melody->separateNotesToBeats(list({0}), 0, 0.1f)) << "no grid";
}

TEST_F(MelodySeparationTest, BeatsOfAGivenTimeMapCutTheNotesWhereverTheMelodysOwnMapLies)
{
    // The melody's own map runs at 60; the tapped one at 120 (a beat each 0.5 s).
    melody->timeTrack->setTempo(melody->timeTrack->getFirstTimeDefinition(), 60, true);
    addNotes({6000, 6300}, 0.8, 0.3);
    KTRef<QVTimeTrack> tapped = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    remember();
    EXPECT_TRUE(melody->separateNotesToBeatsWithTimeMap(list({0, 1}), tapped.get(), 0.1f));
    auto s = spans();
    const std::vector<double> starts = {0.3, 0.5, 1.0, 1.1, 1.5};
    ASSERT_EQ(s.size(), starts.size());
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_NEAR(s[i].first, starts[i], 1e-6) << i;
    expectUndoesAndRedoes("tapped beats");
    EXPECT_FALSE(melody->separateNotesToBeatsWithTimeMap(list({0}), nullptr, 0.1f));
}

} // namespace
