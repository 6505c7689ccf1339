// The melody inspector's separation items in the note editor: a note cut into
// a trill or a slide of typed (and grouped) pieces in one undo step, and the
// separation sensitivity of a really analysed recording.
#include "RecordedEditorTestSupport.h"

#include "Common/Model/Analysis/QVDetectSoundfileParameters.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Responders/KTAction.h"
#include "Support/KTUndoTestSupport.h"

#include <cmath>

namespace hrmvtest {
namespace {

struct SeparatedNoteShot {
    double start, end;
    float pitch;
    int type;
    bool grouped;
    bool operator==(const SeparatedNoteShot&) const = default;
};

class EditorSeparationTest : public RecordedEditorTest {
protected:
    void show(std::vector<float> pitches)
    {
        recordNotes(pitches);
        view->setArrangement(arrangement);
    }
    QVMelodyNote* note(int index) { return melody->noteAt(index); }
    int count() { return melody->melodyNotes()->getCount(); }
    void select(std::vector<int> indexes)
    {
        view->getCurrentMelodyRep()->deselectAllSubRepresentations();
        KTList* items = KTList::createWithObjects(nullptr);
        for (int i : indexes)
            items->addObject(note(i));
        view->getCurrentMelodyRep()->selectRepsOfTypesForItems(view->getHitSubrepTypes(), items);
    }
    void send(const char* name, float value = 0)
    {
        view->handleInspectorAction(KTAction::createWithName(KTString::createWithCString(name)), value, nullptr);
    }
    KTUndoManager* undo() { return arrangement->getUndoManager(); }
    std::vector<std::string> undoSteps()
    {
        return closedUndoStepNames(undo());
    }
    std::vector<SeparatedNoteShot> shots()
    {
        std::vector<SeparatedNoteShot> out;
        for (int i = 0; i < count(); ++i)
            out.push_back({note(i)->startInSourceWave(), note(i)->endInSourceWave(), note(i)->pitchCenter(), note(i)->getNoteType(),
                note(i)->isNoteGroupMember()});
        return out;
    }
    // The recording sings a rising line over the first note: from `from`
    // cents at its start by `rise` cents a second.
    void singRamp(float from, float rise)
    {
        KTData* cents = waves[0]->origCent();
        cents->lockAddress();
        float* values = reinterpret_cast<float*>(cents->getBytes());
        for (int64_t k = 0; k < cents->getLength() / 4; ++k)
            values[k] = from + rise * float(std::max(0.0, double(k) / 441 - 0.1));
        cents->unlockAddress();
    }
};

TEST_F(EditorSeparationTest, ATrillNeedsOneNoteOrANoteAndASilenceAndIsOneGroupedStep)
{
    show({6000, 6200, 6400});
    select({0, 1});
    send("QVSeparateTrillAction");
    EXPECT_EQ(count(), 3) << "the second note is sung, not silence";
    EXPECT_TRUE(undoSteps().empty());

    note(1)->setNoteType(QVMelodyNote::silence);
    undo()->clearStack();
    const std::vector<SeparatedNoteShot> before = shots();
    select({0, 1});
    send("QVSeparateTrillAction");
    ASSERT_GT(count(), 3);
    const int pieces = count() - 2;
    for (int i = 0; i < pieces; ++i) {
        EXPECT_EQ(note(i)->getNoteType(), QVMelodyNote::trill) << i;
        EXPECT_TRUE(note(i)->isNoteGroupMember()) << i;
    }
    EXPECT_TRUE(note(pieces)->isSilence()) << "the silence stays whole";
    EXPECT_NEAR(note(pieces - 1)->endInSourceWave(), 1.1, 1e-9);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Separation"}));
    const std::vector<SeparatedNoteShot> after = shots();
    undo()->undo();
    EXPECT_EQ(shots(), before);
    undo()->redo();
    EXPECT_EQ(shots(), after);
}

TEST_F(EditorSeparationTest, ASlideCutsWhereTheSungPitchReachesTheNextSemitoneAndGroupsOnlyWhenWanted)
{
    show({6000, 6400});
    // 300 cents over the note's second: pieces around 6000, 6100, 6200 and
    // 6300, on a grid of 512 quanta (a twelfth of a second at 120).
    singRamp(6000, 300);
    send("QVTakeQuantizeSizeAction", 7);
    ASSERT_EQ(view->getPreferredAssignQuantaSize(), 512);
    send("QVToggleShouldMakeGroupOnTrillOrSlideSeparationAction");
    ASSERT_FALSE(view->shouldMakeGroupOnTrillOrSlideSeparation());
    select({0});
    send("QVSeparateSlideAction");
    ASSERT_GE(count(), 3);
    const int pieces = count() - 1;
    for (int i = 0; i < pieces; ++i) {
        EXPECT_EQ(note(i)->getNoteType(), QVMelodyNote::slide) << i;
        EXPECT_FALSE(note(i)->isNoteGroupMember()) << "grouping switched off";
        EXPECT_GE(note(i)->pitchCenter(), 6000) << i;
        EXPECT_LE(note(i)->pitchCenter(), 6300) << i;
        if (i > 0) {
            EXPECT_GT(note(i)->pitchCenter(), note(i - 1)->pitchCenter() + 50) << "each piece a semitone up";
        }
    }
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Separation"}));
    send("QVToggleShouldMakeGroupOnTrillOrSlideSeparationAction");
    EXPECT_TRUE(view->shouldMakeGroupOnTrillOrSlideSeparation());

    // A steady pitch has nowhere to cut: still a named step, nothing changed.
    singRamp(6400, 0);
    const std::vector<SeparatedNoteShot> steady = shots();
    select({count() - 1});
    send("QVSeparateSlideAction");
    EXPECT_EQ(shots(), steady);
}

TEST_F(EditorSeparationTest, NotesCutToTheGridsBeatsOnlyWithAStepGridAndLoseTheirSelection)
{
    show({6000, 6200});
    // The bar grid is no step to cut at.
    send("QVTakeQuantizeSizeAction", 1);
    select({0});
    send("QVSeparateNotesToBeatsAction");
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(undoSteps().empty());

    // Quarters (half a second at 120): the first note, 0.1 s to 1.1 s of the
    // recording, is cut where the grid's lines cross it.
    send("QVTakeQuantizeSizeAction", 2);
    const std::vector<SeparatedNoteShot> before = shots();
    select({0});
    send("QVSeparateNotesToBeatsAction");
    ASSERT_GT(count(), 2);
    EXPECT_EQ(view->getSelectedNotes()->getCount(), 0);
    EXPECT_EQ(undoSteps(), (std::vector<std::string>{"Changing Note Separation"}));
    const std::vector<SeparatedNoteShot> after = shots();
    undo()->undo();
    EXPECT_EQ(shots(), before);
    undo()->redo();
    EXPECT_EQ(shots(), after);
    // Without taps there is no tapped time map to cut at.
    select({0});
    send("QVSeparateNotesToBeatsWithTimeMapAction");
    EXPECT_EQ(shots(), after);
}

// A two-tone phrase analysed for real, so that its wave has the note
// separations the sensitivity works on.
TEST_F(EditorSeparationTest, TheSeparationSensitivityStepsByATenthOfTwoWithinItsRange)
{
    const int frames = 2 * 44100;
    std::vector<float> samples(size_t(frames), 0.0f);
    for (int i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        if ((t > 0.1 && t < 0.9) || (t > 1.1 && t < 1.9))
            samples[size_t(i)] = float(0.5 * std::sin(2 * M_PI * (t < 1 ? 440 : 660) * t));
    }
    float* channels[] = {samples.data()};
    KTFilePath* file = KTFilePathForSystemPath((folder + "/two-tones.wav").c_str());
    KTRef<KTSoundFile> out = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
    out->initForWritingAtPathWithFormat(file, KTSoundFileFormatWAVE, 1, 44100, KTAudioSampleFormatFloatLE, 0, nullptr);
    out->appendSamples(channels, frames);
    out->close();
    QVSourceWave* wave = QVSourceWavePool::si()->sourceWaveFromFile(file);
    ASSERT_NE(wave, nullptr);
    ASSERT_GT(wave->getNoteSeparations()->getCount(), 0);
    KTRef<QVWaveSegment> segment = KTRef<QVWaveSegment>::adopt(KTNewObject<QVWaveSegment>());
    ASSERT_EQ(segment->initFromSourceWave(wave, nullptr, nullptr), segment.get());
    segment->insertInMelodyAtTimeAfterNote(melody, segment->firstNote()->timeAnchorInMelody(), nullptr);
    view->setArrangement(arrangement);

    struct Case { const char* action; float limit, expected; };
    const Case cases[] = {
        {"QVDecreaseSeparationSensitivityAction", 0.1f, 0.0f},
        {"QVDecreaseSeparationSensitivityAction", 1.0f, 0.8f},
        {"QVIncreaseSeparationSensitivityAction", 1.9f, 2.0f},
        {"QVIncreaseSeparationSensitivityAction", 0.0f, 0.2f},
    };
    for (const Case& c : cases) {
        wave->getDetectSoundfileParameters()->setSeparationPeakLimit(c.limit);
        send(c.action);
        EXPECT_FLOAT_EQ(wave->getDetectSoundfileParameters()->getSeparationPeakLimit(), c.expected) << c.action << " from " << c.limit;
    }
    EXPECT_TRUE(loop.headless()->getShownAlerts().empty());
    EXPECT_GT(count(), 0) << "the notes separated again";
}

} // namespace
} // namespace hrmvtest
