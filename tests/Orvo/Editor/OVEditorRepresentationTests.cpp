// The instrument editor's note and melody representations: the tube, the
// envelope rectangle and the background by the editor's scales, which notes
// get a tube, groups as one tube, and the envelope's one-pass building.
#include "EditorTestSupport.h"

#include "Common/Model/Resynthesis/QVWaveSegment.h"
#include "Common/UserInterface/Representations/TZRepresentationTypes.h"
#include "Graphics/KTGraphicsTestSupport.h"
#include "Orvo/Editor/OVEditorMelodyRep.h"

#include <gtest/gtest.h>

#include <cmath>

// Counts the envelope reads and whether each continues the previous scan.
class OVEditorNoteProbeRep : public OVEditorNoteRep {
    // A probe that draws like the real note representation, since it only records and then passes
    // on; it can stand in for one on a note.
    KT_DECLARE_CLASS(OVEditorNoteProbeRep)
public:
    // One entry for each envelope read, in call order: false where a scan starts, true where it
    // goes on from the read before. It grows across draws until a test clears it.
    std::vector<bool> continues;

protected:
    float readEnvelope(QVWaveSegment* segment, double t0, double t1, bool continuing, bool withEdits) override
    {
        continues.push_back(continuing);
        return OVEditorNoteRep::readEnvelope(segment, t0, t1, continuing, withEdits);
    }
};
KT_IMPLEMENT_CLASS(OVEditorNoteProbeRep, OVEditorNoteRep)

namespace {

class EditorRepresentationTest : public EditorTest {
protected:
    void SetUp() override
    {
        // A skip inside the base set-up returns only from that function, so it has to be asked for
        // here before the fixture is shown.
        EditorTest::SetUp();
        if (IsSkipped())
            return;
        showFixture();
    }
    // The start or end of the note in its source wave, mapped through its wave segment to the time
    // at which it is displayed, in seconds.
    double displayTime(QVMelodyNote* item, bool end)
    {
        return item->containingWaveSegment()->displayExternalTimeForSourceTime(end ? item->endInSourceWave() : item->startInSourceWave());
    }
};

// Each expected rectangle is worked out again from the note's times and the scales, then compared
// with what the representation reports.
TEST_F(EditorRepresentationTest, TubesEnvelopesAndBackgroundsFollowTheScales)
{
    const struct {
        float pixelsPerSecond, pixelsPerCent;
    } scales[] = {{60, 0.15f}, {133.3f, 0.1f}, {750, 1.5f}, {10, 0.05f}, {51, 0.37f}};
    OVAppearance* appearance = OVAppearance::si();
    for (const auto& s : scales) {
        setScales(s.pixelsPerSecond, s.pixelsPerCent);
        // Read back from the editor, so that the expectations follow the scales it really uses.
        const float pps = editor->getPixPerSecond(), ppc = editor->getCentHeight();
        const _KTPoint anchor = editor->getContentAnchor();
        ASSERT_EQ(noteReps()->getCount(), 4) << "no groups in the fixture";
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::to_string(pps) + " px/s, " + std::to_string(ppc) + " px/cent, note " + std::to_string(i));
            OVEditorNoteRep* rep = repOf(note(i));
            // Drops what was worked out at the previous scales, so that the rectangles below
            // belong to this pass of the loop.
            rep->invalidate(TZInvalidAll, 0);
            const _KTRect background = rep->getNewBackgroundRect();
            const _KTRect tube = rep->getAppearanceRect();
            const long startX = std::lround(displayTime(note(i), false) * pps + anchor.x);
            const long endX = std::lround(displayTime(note(i), true) * pps + anchor.x);
            EXPECT_EQ(tube.x, float(startX)) << "halves round away from zero";
            // Both end columns belong to the tube, hence the 1 added: at 60 px/s and an anchor of
            // 10, a note from 1.5 s to 2.3 s runs from column 100 to 148 and is 49 wide. A very
            // short note keeps one column.
            EXPECT_EQ(tube.width, float(std::max(1L, endX - startX + 1)));
            // 100 cents tall, rounded: 0.15 px/cent gives 15, 0.05 gives 5.
            EXPECT_EQ(tube.height, float(std::max(1, int(ppc * 100 + 0.5f))));
            const float scale = std::max(1.0f, ppc * 150) * 0.4f;
            EXPECT_FLOAT_EQ(rep->getEnvelopeScale(), scale);
            const float amplitude = note(i)->getMaximumDisplayAmplitude();
            const _KTRect envelope = rep->getEnvelopeRect();
            // Half the height is rounded before it is doubled, so the result is always even: at
            // 0.15 px/cent the scale is 22.5 * 0.4 = 9, and an amplitude of 1 gives 9 * 2 + 2 =
            // 20.
            EXPECT_EQ(envelope.height, float(int(scale * std::sqrt(amplitude) + 0.5f) * 2 + 2));
            EXPECT_EQ(envelope.x, tube.x);
            EXPECT_EQ(envelope.width, tube.width);
            const _KTRect grown = KTMakeRect(tube.x - 15, tube.y - 15, tube.width + 30, tube.height + 30);
            const _KTRect expected = appearance->getOVEditorNoteBackgroundRect(tube, envelope);
            // The exact rectangle comes from the appearance; the two checks after it hold
            // independently of that, so a change to the appearance's margins must still leave 15
            // pixels around the tube.
            expectRect(background, expected.x, expected.y, expected.width, expected.height);
            EXPECT_TRUE(KTContainsRect(background, grown));
            EXPECT_TRUE(KTContainsRect(background, envelope));
        }
    }
}

TEST_F(EditorRepresentationTest, SilencesAndNoisesHaveNoTube)
{
    note(1)->setNoteType(QVMelodyNote::silence);
    note(2)->setNoteType(QVMelodyNote::noise);
    // The type alone is changed above; this call brings the set of tubes into line with it.
    melodyRep()->updateSubRepresentations();
    EXPECT_EQ(noteReps()->getCount(), 2);
    EXPECT_EQ(repOf(note(1)), nullptr);
    EXPECT_EQ(repOf(note(2)), nullptr);
    // Nor can they be selected by a click where they lie.
    note(1)->setNoteType(QVMelodyNote::tonal);
    melodyRep()->updateSubRepresentations();
    // Taken while the note is tonal and has its tube; the click then goes to the same point after
    // the tube is gone.
    const _KTPoint where = centreOf(1);
    note(1)->setNoteType(QVMelodyNote::silence);
    melodyRep()->updateSubRepresentations();
    click(where);
    EXPECT_TRUE(editor->getSelectedNotes()->getCount() == 0);
}

TEST_F(EditorRepresentationTest, AGroupIsOneTubeFromItsFirstToItsLastNote)
{
    // Ties note 1 to note 2, so four notes give three tubes.
    note(1)->setIsGroupedWithNextNote(true);
    note(1)->setGroupMainNote(true);
    setScales(30, 0.1f);
    // The rest of the test holds only at a scale where the editor treats a group as one item.
    ASSERT_TRUE(editor->shouldSelectNoteGroups());
    melodyRep()->updateSubRepresentations();
    ASSERT_EQ(noteReps()->getCount(), 3);
    OVEditorNoteRep* group = repOf(note(1));
    ASSERT_NE(group, nullptr);
    group->invalidate(TZInvalidAll, 0);
    group->getNewBackgroundRect();
    const _KTRect tube = group->getAppearanceRect();
    const float pps = editor->getPixPerSecond(), ax = editor->getContentAnchor().x;
    EXPECT_EQ(tube.x, float(std::lround(displayTime(note(1), false) * pps + ax)));
    // The width counts both end columns, so the last one is x + width - 1.
    EXPECT_EQ(tube.x + tube.width - 1, float(std::lround(displayTime(note(2), true) * pps + ax)));
    // A selected member stands for the whole group.
    click(centreOf(1));
    EXPECT_EQ(editor->getSelectedNotes()->getCount(), 2);
}

TEST_F(EditorRepresentationTest, TheEnvelopeIsBuiltInOnePassAndRebuiltAfterAStretch)
{
    KTRef<OVEditorNoteProbeRep> probe = KTRef<OVEditorNoteProbeRep>::adopt(KTNewObject<OVEditorNoteProbeRep>());
    note(2)->addRepresentation(probe.get());
    // The probe is attached by hand to both the note and the melody's representation, and is
    // disposed of by hand at the end.
    melodyRep()->addSubRepresentation(probe.get());
    probe->getNewBackgroundRect();
    const int width = int(probe->getAppearanceRect().width);
    // Wide enough for a scan to have a first read and several that continue it.
    ASSERT_GT(width, 2);
    ImageTarget target(1200, 1200);
    probe->draw(probe->getNewBackgroundRect());
    ASSERT_EQ(int(probe->continues.size()), width) << "one read per column";
    EXPECT_FALSE(probe->continues.front()) << "the first read starts the scan";
    // With the check before it, this rules out a scan restarted midway: a width of 40 needs one
    // false followed by 39 true.
    EXPECT_EQ(std::count(probe->continues.begin(), probe->continues.end(), true), width - 1) << "the others continue it";
    probe->draw(probe->getNewBackgroundRect());
    EXPECT_EQ(int(probe->continues.size()), width) << "drawing again reads the cached values";

    // A stretch changes the width without the amplitude: rebuilt to the new width.
    melody()->stretchNotesBy(KTList::createWithObjects(note(2), nullptr), false, 0.2, 0);
    // Only the position is invalidated, so the rebuild has to come from the changed width.
    probe->invalidate(TZInvalidPosition, 0);
    probe->getNewBackgroundRect();
    const int stretched = int(probe->getAppearanceRect().width);
    // With equal widths the counts below could not tell new values from old ones.
    ASSERT_NE(stretched, width);
    // Leaves only the reads of the next draw to be counted.
    probe->continues.clear();
    probe->draw(probe->getNewBackgroundRect());
    EXPECT_EQ(int(probe->continues.size()), stretched);
    EXPECT_EQ(int(probe->getEnvelopeValues().size()), stretched);
    probe->disposeRepresentation();
}

TEST_F(EditorRepresentationTest, TheMelodyRepresentationShowsOnlyTubes)
{
    auto* rep = KTCast<OVEditorMelodyRep>(melodyRep());
    ASSERT_NE(rep, nullptr);
    // A known type that is not shown gives an empty list, while a null type gives no list at all.
    EXPECT_EQ(rep->_displayedSubItemsForType(TZRepresentationTypes::si()->representationTypeFor(8))->getCount(), 0);
    EXPECT_EQ(rep->_newSubrepForType(TZRepresentationTypes::si()->representationTypeFor(8)), nullptr);
    EXPECT_EQ(rep->_displayedSubItemsForType(nullptr), nullptr);
    EXPECT_EQ(rep->getRepresentationType(), TZRepresentationTypes::si()->representationTypeFor(26));
}

} // namespace
