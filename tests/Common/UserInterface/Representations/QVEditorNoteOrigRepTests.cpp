// Where the definition editor's score tool shows each note under the saved
// time map: a note recorded at 90 beats a minute, shown in an arrangement at
// 120, lies at three quarters of its recorded time and is drawn three
// quarters as wide, its envelope compressed onto that width; silence keeps
// its rectangle but draws nothing.
#include "Graphics/KTGraphicsTestSupport.h"
#include "MelodyViews/RecordedEditorTestSupport.h"

#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/UserInterface/MelodyViews/QVDefEditorView.h"
#include "Common/UserInterface/Representations/QVEditorNoteOrigRep.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "KTUserInterface/Graphics/KTImage.h"
#include "KTUserInterface/Views/KTClipView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using hrmvtest::DefEditorWindowTest;

class SavedMapPositionTest : public DefEditorWindowTest {
protected:
    void SetUp() override
    {
        DefEditorWindowTest::SetUp();

        wave = makeWave(3.0);
        fillTable(wave->origEnvelope(), [](int) { return 0.25f; });
        addNote(wave, 0.0, 0.05, 1.0, 6000);
        addNote(wave, 1.0, 1.05, 2.0, 6400);
        addNote(wave, 2.0, 2.05, 2.8, 6700);
        melody = makeSegmentInMelody(wave)->getMelody();
        for (int i = 0; i < 3; ++i)
            melody->noteAt(i)->setMaximumEnergy(0.25f, i);
        editor->setEditedMelody(melody);
        editor->setToolMode(QVAssignScoreNoteTool);
        // The recording was played at 90; the arrangement shows it at 120.
        editor->getSavedTimeTrack()->getFirstTimeDefinition()->setTempo(90);
        editor->getCurrentTimeTrack()->getFirstTimeDefinition()->setTempo(120);
        editor->getCurrentMelodyRep()->invalidateSubrepsOfType(TZInvalidAll, origType());
    }
    static KTNumber* origType() { return TZRepresentationTypes::si()->representationTypeFor(QVEditorNoteOrigRepType); }
    QVEditorNoteOrigRep* orig(int index)
    {
        return dynamic_cast<QVEditorNoteOrigRep*>(
            editor->getCurrentMelodyRep()->getSubRepresentationForItem(melody->noteAt(index), origType()));
    }
    float xAt(double seconds) { return float(editor->getContentAnchor().x + editor->getPixPerSecond() * seconds); }

    AnalysedWave* wave = nullptr;
    QVMelody* melody = nullptr;
};

TEST_F(SavedMapPositionTest, NotesLieWhereTheSavedMapsBeatsFallInTheCurrentMap)
{
    const double starts[] = {0.0, 1.0, 2.0}, ends[] = {1.0, 2.0, 2.8};
    for (int i = 0; i < 3; ++i) {
        QVEditorNoteOrigRep* rep = orig(i);
        ASSERT_NE(rep, nullptr) << i;
        EXPECT_FALSE(rep->shouldKnowHitPosition());
        const _KTRect r = rep->getAppearanceRect();
        const float left = std::round(xAt(0.75 * starts[i]));
        EXPECT_NEAR(r.x, left, 1) << i;
        EXPECT_NEAR(r.width, std::round(xAt(0.75 * ends[i])) - left + 1, 1) << i;
        EXPECT_NEAR(r.y + r.height / 2, std::round(editor->getContentAnchor().y - editor->getCentHeight() * melody->noteAt(i)->displayPitchCenter()), 1) << i;
        EXPECT_TRUE(r.x == rep->getSelectionRect().x && r.width == rep->getSelectionRect().width);
    }
    EXPECT_NEAR(orig(1)->getStretchRatio(), 0.75f, 0.01f) << "a second of recording becomes three quarters";
    const float scale = std::max(1.0f, editor->getCentHeight() * editor->getNoteHeight()) * 0.4f;
    EXPECT_EQ(orig(0)->getAppearanceRect().height, 2 * int(0.25f * scale + 0.5f) + 2);
}

TEST_F(SavedMapPositionTest, TheEnvelopeIsCompressedOntoTheSavedMapWidthAndSilenceDrawsNothing)
{
    // Loud in the second half of the second note only.
    fillTable(wave->origEnvelope(), [](int k) { return k >= 441 + 220 && k < 2 * 441 ? 0.5f : 0.1f; });
    melody->noteAt(2)->setNoteType(1);
    editor->getCurrentMelodyRep()->invalidateSubrepsOfType(TZInvalidAll, origType());
    QVEditorNoteOrigRep* second = orig(1);
    const _KTRect r = second->getAppearanceRect();
    {
        ImageTarget target{int(r.width) + 2, int(r.height) + 2};
        second->drawUnselectedImageAtPoint(KTMakePoint(0, 0));
    }
    const std::vector<float>& envelope = second->getDisplayEnvelope();
    ASSERT_EQ(envelope.size(), size_t(r.width));
    const int n = int(envelope.size());
    // Column i covers source time up to (i + 1) / pps / ratio: the loud half starts near the middle.
    EXPECT_LT(envelope[size_t(n / 4)], envelope[size_t(3 * n / 4)]);
    EXPECT_EQ(second->getUnselectedImage() != nullptr, second->shouldCacheDrawings()) << "small pictures are cached";

    QVEditorNoteOrigRep* silence = orig(2);
    const _KTRect s = silence->getAppearanceRect();
    EXPECT_GT(s.width, 1);
    ImageTarget target{int(s.width) + 2, int(s.height) + 2};
    silence->drawUnselectedImageAtPoint(KTMakePoint(0, 0));
    EXPECT_EQ(silence->getUnselectedImage(), nullptr);
    EXPECT_FALSE(target.isPainted(int(s.width / 2), int(s.height / 2)));
    EXPECT_TRUE(KTPointInRect(KTMakePoint(s.x + s.width / 2, s.y + s.height / 2), silence->getSelectionRect())) << "silence can still be hit";
}

} // namespace
