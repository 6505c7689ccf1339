// Every edit of the melody is one undo step that restores the exact previous
// state, and redo the exact state after it; random sequences of edits undone
// to the start must give the melody back bit for bit.
#include "MelodyTestSupport.h"

#include <functional>
#include <random>

namespace {

using namespace melodytest;

using Edit = std::function<void(class UndoTest*, std::mt19937&)>;

// The fixture holds the six notes every test starts from, and the helpers the edit table needs.
// Each random helper draws from the generator its caller passes in, so the seed in a test decides
// which notes and amounts an edit gets.
class UndoTest : public MelodyFixture {
public:
    void SetUp() override
    {
        MelodyFixture::SetUp();
        addNotes({6000, 6150, 6400, 6500, 6700, 6900}, 0.5, 0.1);
        // The positions are set up before the stack is cleared, so this call belongs to the
        // starting state and not to a step under test.
        melody->findCurrentScoreNotePositions(nullptr, 768);
        // With the stack empty here, undoing until canUndo() is false stops at the six notes and
        // not at some state before them.
        root->manager->clearStack();
    }
    void TearDown() override
    {
        // The pasteboard belongs to the class and not to one melody, so notes left there by the
        // paste edit would outlast this test. It is emptied before the base fixture goes.
        QVMelody::setNotesPasteboard(nullptr);
        MelodyFixture::TearDown();
    }
    int count() { return melody->melodyNotes()->getCount(); }
    // An empty melody gives 0 without a draw, which avoids a modulo by zero. That 0 is no valid
    // index then, so a caller has to check count() itself, as run() does.
    int pick(std::mt19937& random) { return count() ? int(random() % unsigned(count())) : 0; }
    // One to three neighbouring notes from a random place.
    std::vector<int> run(std::mt19937& random)
    {
        std::vector<int> indexes;
        if (!count())
            return indexes;
        int first = pick(random);
        int length = 1 + int(random() % 3);
        // The run is cut at the last note: with six notes, first 5 and length 3 give only index 5.
        for (int i = first; i < count() && i < first + length; ++i)
            indexes.push_back(i);
        return indexes;
    }
    // Used by edits that work on the selection; runList() serves those that take their notes as a
    // list.
    void selectRun(std::mt19937& random) { select(run(random)); }
    KTList* runList(std::mt19937& random) { return list(run(random)); }
    double uniform(std::mt19937& random, double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }
    using MelodyFixture::melody;
};

struct NamedEdit {
    const char* name;
    Edit edit;
};

// The table is built once, on the first call, and shared by the tests. Its order matters: one test
// applies the entries in turn from one generator, the other picks them by index, so adding or
// moving an entry changes what the seeds produce.
const std::vector<NamedEdit>& edits()
{
    static const std::vector<NamedEdit> all = {
        {"pitch free", [](UndoTest* t, std::mt19937& r) { t->melody->addPitchOffsetToNotes(t->runList(r), float(t->uniform(r, -300, 300)), 0, false, nullptr, 0.3f); }},
        {"pitch semitones", [](UndoTest* t, std::mt19937& r) { t->melody->addPitchOffsetToNotes(t->runList(r), float(t->uniform(r, -80, 80)), 3, false, nullptr, 0); }},
        {"pitch scale", [](UndoTest* t, std::mt19937& r) { t->melody->addPitchOffsetToNotes(t->runList(r), float(t->uniform(r, -200, 200)), 4, true, nullptr, 0); }},
        {"next pitch", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->moveSelectedNotesToNextPitchPosition(r() % 2 ? 1 : -1, 4, false, nullptr, 0); }},
        {"stretch range", [](UndoTest* t, std::mt19937& r) { t->melody->stretchNotesPitchRangeByCent(t->runList(r), float(t->uniform(r, -100, 100)), 0, nullptr); }},
        {"invert range", [](UndoTest* t, std::mt19937& r) { t->melody->invertNotesPitchRange(t->runList(r), 0, nullptr); }},
        {"correct pitches", [](UndoTest* t, std::mt19937& r) { t->melody->correctNotePitches(t->runList(r), 0.5f, 0.2f); }},
        {"reset correction", [](UndoTest* t, std::mt19937&) { t->melody->resetNotesPitchCorrection(); }},
        {"restore pitch", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->restoreOriginalPitch(0); }},
        {"retune", [](UndoTest* t, std::mt19937& r) { t->melody->setNotesToToneScale(t->runList(r), 4, false, int(r() % 3), true, TZToneScale::defaultScale(), nullptr, 1, 0); }},
        {"pitch ratio drag", [](UndoTest* t, std::mt19937& r) { for (int i = 0; i < 3; ++i) t->melody->setPitchRatio(float(t->uniform(r, 0.5, 2))); }},
        {"formant", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->offsetNoteFormantByCent(float(t->uniform(r, -500, 500))); }},
        {"amplitude", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->offsetNoteAmplitudeByFactor(float(t->uniform(r, 0.1, 2))); }},
        {"mute", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->toggleMuteStateforSelectedNotes(); }},
        {"transition", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->offsetNotePitchTransitionBy(0.02f); t->melody->offsetNoteCurveAlignRateBy(-0.3f); }},
        {"move", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->moveSelectedNotesBy(t->uniform(r, -0.3, 0.3), r() % 2 == 0, 768); }},
        {"move quanta", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->moveSelectedNotesByQuanta(768 * (int(r() % 5) - 2), 768); }},
        {"stretch", [](UndoTest* t, std::mt19937& r) { t->melody->stretchNotesBy(t->runList(r), r() % 2 == 0, t->uniform(r, -0.2, 0.4), 0); }},
        {"move melody", [](UndoTest* t, std::mt19937& r) { t->melody->moveBy(t->uniform(r, -1, 1), 768); }},
        {"stretch about a note", [](UndoTest* t, std::mt19937& r) {
             KTList* notes = t->runList(r);
             // The list is empty when the melody has no notes, and then there is no last note to
             // stretch about.
             if (notes->getCount())
                 t->melody->stretchNotesByMovingCenterNoteBy(notes, static_cast<QVMelodyNote*>(notes->getLastObject()), t->uniform(r, -0.2, 0.2), 0, 0);
         }},
        {"attack handle", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->changeTimeHandleForSelectedNotesBy(t->uniform(r, 0.5, 1.5), t->uniform(r, -0.2, 0.2), true); t->melody->changeTimeHandleEditingFinished(); }},
        {"split at a time", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->splitSelectedNoteClosestToTime(t->uniform(r, 0, 3), 0.1, 0); }},
        {"speed angle", [](UndoTest* t, std::mt19937& r) { t->melody->offsetNotesSpeedAngleBy(t->runList(r), t->uniform(r, -0.3, 0.3)); }},
        {"quantise ratio", [](UndoTest* t, std::mt19937& r) { t->melody->setNotesQuantizeRatioTo(float(t->uniform(r, 0, 1)), true, nullptr); }},
        {"quantise timings", [](UndoTest* t, std::mt19937& r) { t->melody->quantizeNoteTimings(t->runList(r), float(t->uniform(r, 0, 1)), 8, 0, r() % 2 == 0); }},
        {"source position", [](UndoTest* t, std::mt19937&) { t->melody->resetAllNotesToSourcePosition(); }},
        {"split", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->splitSelectedNoteClosestToTime(0, -1, 768); }},
        {"combine", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->combineSelectedNotes(0); }},
        {"group", [](UndoTest* t, std::mt19937& r) { t->melody->makeNoteGroup(t->runList(r)); }},
        {"ungroup", [](UndoTest* t, std::mt19937& r) { t->melody->ungroupNotes(t->runList(r)); }},
        {"cut", [](UndoTest* t, std::mt19937& r) { if (t->count() > 2) { t->selectRun(r); t->melody->cutSelectedNotes(true); } }},
        {"copy and paste", [](UndoTest* t, std::mt19937& r) {
             // Copying and pasting within one edit means the paste finds the run just copied, and
             // not what an earlier edit left behind.
             t->melody->copyNotesToPasteboard(t->runList(r));
             double end;
             int result;
             t->melody->insertNotesFromPasteboardAtTime(t->uniform(r, 0, 3), 768, false, &end, false, false, &result, 768);
         }},
        {"assign", [](UndoTest* t, std::mt19937& r) { t->selectRun(r); t->melody->offsetNoteAssignBy(int(r() % 5) - 2); }},
        {"midi", [](UndoTest* t, std::mt19937& r) {
             // Three settings change in one edit, and one undo has to take all of them back. The
             // draws give channels 0 to 15 and, further down, bend ranges 1 to 12.
             t->melody->setMidiSendChannel(int(r() % 16));
             t->melody->setVelocityMapValues(float(t->uniform(r, 0, 1)), 1, 0.5f);
             t->melody->setPitchBendRange(1 + int(r() % 12));
         }},
        {"trill", [](UndoTest* t, std::mt19937& r) { t->melody->separateNotesAsTrill(t->runList(r), 768 * (1 + int(r() % 2))); }},
        {"beats", [](UndoTest* t, std::mt19937& r) { t->melody->separateNotesToBeats(t->runList(r), 1536, float(t->uniform(r, 0, 0.5))); }},
    };
    return all;
}

TEST_F(UndoTest, EachEditUndoesAndRedoesExactly)
{
    std::mt19937 random(7);
    for (const NamedEdit& e : edits()) {
        // Taken anew for each edit, since the melody is not reset: after the redo the edit stays
        // applied, and the next one starts from its result.
        MelodyState before = captureState(melody);
        e.edit(this, random);
        // Asked before step(), so the answer is about the edit just made.
        bool recorded = root->manager->hasChangesInCurrentStackFrame();
        step();
        MelodyState after = captureState(melody);
        // An edit may find nothing to do, as "cut" does with two notes or fewer. An undo() would
        // then take back the edit before it, so this case only checks that the state did not
        // change.
        if (recorded) {
            root->manager->undo();
            EXPECT_TRUE(captureState(melody) == before) << e.name << " undo";
            root->manager->redo();
            EXPECT_TRUE(captureState(melody) == after) << e.name << " redo";
        } else {
            EXPECT_TRUE(after == before) << e.name << " changed without an undo step";
        }
    }
}

TEST_F(UndoTest, RandomEditSequencesUndoToTheStart)
{
    // Captured once for all seeds. Each pass must leave the melody in this state with an empty
    // stack, or the next seed would start from something else.
    MelodyState start = captureState(melody);
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        std::vector<std::string> done;
        for (int i = 0; i < 10; ++i) {
            const NamedEdit& e = edits()[random() % edits().size()];
            e.edit(this, random);
            done.push_back(e.name);
            // Closing a step after each edit lets undo visit the states between them instead of
            // jumping back in one go.
            step();
        }
        MelodyState end = captureState(melody);
        int steps = 0;
        // The steps are counted and not assumed to be ten, because an edit that changes nothing
        // need not leave one.
        while (root->manager->canUndo()) {
            root->manager->undo();
            ++steps;
        }
        std::string trail;
        for (auto& d : done)
            trail += d + ", ";
        // This stops the whole test on a mismatch, as later seeds would begin from the wrong
        // melody. The trail lists the edits in order, to repeat the failure by hand.
        ASSERT_TRUE(captureState(melody) == start) << "seed " << seed << ": " << trail;
        while (root->manager->canRedo())
            root->manager->redo();
        ASSERT_TRUE(captureState(melody) == end) << "seed " << seed << " redo: " << trail;
        // The redo left the melody at its end state, so it is wound back once more for the next
        // seed. These undos are not counted in steps.
        while (root->manager->canUndo())
            root->manager->undo();
        root->manager->clearStack();
        EXPECT_LE(steps, 10);
    }
}

// A stretch drag in an editor: many small stretches, the step frozen after
// the first, must still undo to the exact times before the drag.
TEST_F(UndoTest, AFrozenStretchDragUndoesEveryNoteExactly)
{
    const struct {
        std::vector<int> notes;
        bool fromStart;
        double step;
    } cases[] = {{{1}, false, 0.03}, {{1}, true, -0.03}, {{1}, false, -0.02}, {{2, 3, 4}, true, 0.04}, {{0, 1}, false, 0.05}, {{5}, false, 0.03},
        {{0}, true, -0.02}};
    for (const auto& c : cases) {
        const MelodyState before = captureState(melody);
        QVMelodyNote* first = note(c.notes.front());
        // Kept as plain numbers beside the captured state. The duration is computed by the same
        // subtraction as in the check below, so both can be compared without a tolerance.
        const double start = first->timeAnchorInMelody(), duration = first->anchorEndInMelody() - start;
        for (int i = 0; i < 12; ++i) {
            // The same small step is asked for twelve times, so a step of 0.03 adds up to a
            // request of 0.36.
            melody->stretchNotesBy(list(c.notes), c.fromStart, c.step, 0);
            root->manager->freezeMethodInvocations();
        }
        step();
        const MelodyState after = captureState(melody);
        // Without a real change the undo check below would pass while proving nothing.
        ASSERT_FALSE(after == before) << c.notes.front() << " " << c.step;
        // A single undo has to take back all twelve stretches.
        root->manager->undo();
        EXPECT_TRUE(captureState(melody) == before) << c.notes.front() << " " << c.step << " undo";
        EXPECT_EQ(first->timeAnchorInMelody(), start);
        EXPECT_EQ(first->anchorEndInMelody() - first->timeAnchorInMelody(), duration);
        root->manager->redo();
        EXPECT_TRUE(captureState(melody) == after) << c.notes.front() << " " << c.step << " redo";
        // Back to the state before the drag, so that each case stretches the same melody.
        root->manager->undo();
        root->manager->clearStack();
    }
}

TEST_F(UndoTest, EditsWithoutAnUndoManagerStillApply)
{
    // Taking the melody off its track is what leaves it without an undo manager for the next edit.
    melody->_setTrack(nullptr);
    melody->addPitchOffsetToNotes(list({0}), 100, 0, false, nullptr, 0);
    // The offset arrives in full, 6000 + 100 = 6100, though nothing records it.
    EXPECT_EQ(note(0)->pitchCenter(), 6100);
    EXPECT_FALSE(root->manager->canUndo());
    // The track is put back before the fixture is torn down.
    melody->_setTrack(root);
}

} // namespace
