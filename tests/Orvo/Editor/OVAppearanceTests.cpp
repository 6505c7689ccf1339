// The instrument's appearance: its constants, the tube size chosen by the
// zoom and each drawing level of a note, probed on an image surface.
#include "EditorTestSupport.h"

#include "Graphics/KTGraphicsTestSupport.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTUserInterface/Graphics/KTImage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The probes share one method: an ImageTarget is created, the appearance draws into it without
// being handed it, and single pixels or columns are then read back. The zoom set with
// setCurrentCentHeight stays in the appearance between calls, so a test whose result depends on
// the tube size sets it before drawing.
class InstrumentAppearanceTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // here before the appearance is fetched.
        if (IsSkipped())
            return;
        appearance = OVAppearance::si();
        ASSERT_NE(appearance, nullptr) << "the instrument selects its appearance at start-up";
    }
    // Whether the pixel has the colour (within one step of 255 per channel).
    static bool hasColour(const ImageTarget& target, int x, int y, KTColor* colour)
    {
        const PlatformPixel p = target.pixel(x, y);
        // Colour values run from 0 to 1 and are scaled and rounded first: 0.5 becomes 128, and
        // channels 126 to 130 match it. A pixel that is not fully opaque fails whatever its
        // colour.
        auto near = [](int channel, float value) { return std::abs(channel - int(std::lround(value * 255))) <= 2; };
        return p.alpha == 255 && near(p.red, colour->getRedValue()) && near(p.green, colour->getGreenValue())
            && near(p.blue, colour->getBlueValue());
    }
    static bool anyPainted(const ImageTarget& target, int width, int height)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (target.isPainted(x, y))
                    return true;
        return false;
    }
    // The first and last painted rows of the column; -1 for none.
    static std::pair<int, int> paintedRows(const ImageTarget& target, int x, int height)
    {
        // Only the outermost rows are kept, so an unpainted gap between them goes unnoticed.
        int first = -1, last = -1;
        for (int y = 0; y < height; ++y)
            if (target.isPainted(x, y)) {
                if (first < 0)
                    first = y;
                last = y;
            }
        return {first, last};
    }

    OVAppearance* appearance = nullptr;
    static constexpr int kWidth = 200, kHeight = 90;
    // Both rectangles span columns 40 to 139 and are centred on row 36 (30 + 6 and 24 + 12), so
    // probes at column 90 or row 36 hit the middle of either.
    const _KTRect tube = KTMakeRect(40, 30, 100, 12);
    const _KTRect envelopeRect = KTMakeRect(40, 24, 100, 24);
};

TEST_F(InstrumentAppearanceTest, ConstantsOfTheInstrument)
{
    EXPECT_EQ(appearance->getNoteHeightInCent(), 150);
    EXPECT_EQ(appearance->getNoteEnvelopePow(), 0.5f);
    EXPECT_EQ(appearance->getNoteDrawingLevels(), 4);
    EXPECT_EQ(appearance->getMaxShadowWidth(), 15);
    EXPECT_FALSE(appearance->backgroundTilesAreOpaque());
    // The tube grown by the shadow width of 15 on each side: 40 - 15, 30 - 15, 100 + 30, 12 + 30.
    // The taller envelope, rows 24 to 47, already lies inside and adds nothing.
    expectRect(appearance->getOVEditorNoteBackgroundRect(tube, envelopeRect), 25, 15, 130, 42);
}

TEST_F(InstrumentAppearanceTest, TheZoomChoosesTheTubeSize)
{
    const struct {
        float pixelsPerCent;
        // The index rises as the zoom shrinks, changing between 0.11 and 0.1 and again between
        // 0.08 and 0.05. The steps run on one appearance, so they also cover the way back up and a
        // repeated value.
        int set;
    } steps[] = {{0.2f, 0}, {0.1f, 1}, {0.08f, 1}, {0.05f, 2}, {0.03f, 2}, {0.11f, 0}, {0.11f, 0}, {1.5f, 0}};
    for (const auto& step : steps) {
        appearance->setCurrentCentHeight(step.pixelsPerCent);
        EXPECT_EQ(appearance->getCurrentTubeImageSetIndex(), step.set) << step.pixelsPerCent;
        EXPECT_EQ(appearance->getCurrentCentHeight(), step.pixelsPerCent);
    }
}

TEST_F(InstrumentAppearanceTest, EveryTubeImageIsAShippedResource)
{
    // One zoom for each of the three sets, 0, 1 and 2.
    for (float zoom : {0.2f, 0.1f, 0.05f}) {
        appearance->setCurrentCentHeight(zoom);
        const OVTubeImageSet* set = appearance->getCurrentTubeImageSet();
        EXPECT_NE(set->highlightImage, nullptr) << zoom;
        EXPECT_NE(set->topImage, nullptr) << zoom;
        EXPECT_EQ(set->bottomImage == nullptr, zoom == 0.05f) << "only the smallest tube has no back image";
    }
}

TEST_F(InstrumentAppearanceTest, LevelZeroHighlightsOnlyASelectedNote)
{
    appearance->setCurrentCentHeight(0.2f);
    {
        // The inner scope ends this target before the next is made, so the second probe starts on
        // a blank surface.
        ImageTarget target(kWidth, kHeight);
        appearance->drawOVEditorNote(tube, envelopeRect, nullptr, 1, false, true, 0);
        EXPECT_FALSE(anyPainted(target, kWidth, kHeight));
    }
    ImageTarget target(kWidth, kHeight);
    appearance->drawOVEditorNote(tube, envelopeRect, nullptr, 2, false, true, 0);
    EXPECT_TRUE(target.isPainted(90, 36));
}

TEST_F(InstrumentAppearanceTest, LevelTwoDrawsTheEnvelopeSymmetricAboutThePitch)
{
    appearance->setCurrentCentHeight(0.2f);
    // One value for each of the envelope's 100 columns. A value is the reach in pixels either side
    // of the middle: around row 36, 8 puts the outlines on rows 28 and 44.
    std::vector<float> values(100, 8.0f);
    {
        ImageTarget target(kWidth, kHeight);
        appearance->drawOVEditorNote(tube, envelopeRect, nullptr, 2, false, true, 2);
        EXPECT_FALSE(anyPainted(target, kWidth, kHeight)) << "no values, no envelope";
    }
    ImageTarget target(kWidth, kHeight);
    appearance->drawOVEditorNote(tube, envelopeRect, values.data(), 2, false, true, 2);
    const int middle = int(envelopeRect.y + envelopeRect.height / 2);
    EXPECT_TRUE(hasColour(target, 70, middle, appearance->getWaveFillColor())) << "filled in \"waveFillColor\"";
    EXPECT_TRUE(hasColour(target, 70, middle - 8, appearance->getWaveBorderColor())) << "outlined in \"waveBorderColor\"";
    EXPECT_TRUE(hasColour(target, 70, middle + 8, appearance->getWaveBorderColor()));
    const auto [top, bottom] = paintedRows(target, 70, kHeight);
    EXPECT_EQ(middle - top, bottom - middle) << "symmetric about the pitch";
}

TEST_F(InstrumentAppearanceTest, LevelThreeDrawsTheGlassOverTheOverhangs)
{
    for (float zoom : {0.2f, 0.1f, 0.05f}) {
        appearance->setCurrentCentHeight(zoom);
        const OVTubeImageSet* set = appearance->getCurrentTubeImageSet();
        ImageTarget target(kWidth, kHeight);
        // With no envelope values and the note unselected, the glass alone decides which rows are
        // painted.
        appearance->drawOVEditorNote(tube, envelopeRect, nullptr, 1, false, true, 3);
        // The destination is (0, -top, w, h + top + bottom) from the tube;
        // the image reaches beyond it by its margins round the stretch rectangle.
        const _KTRect r = set->topStretchRect;
        const float imageHeight = set->topImage->getSize().height;
        const int first = int(tube.y - set->topOverhang - r.y);
        // The margin below is what the image has left under its stretch rectangle. The final 1
        // turns an end into the last painted row: with no overhang or margin, 30 + 12 - 1 gives
        // row 41.
        const int last = int(tube.y + tube.height + set->bottomOverhang + (imageHeight - r.y - r.height)) - 1;
        EXPECT_EQ(paintedRows(target, 90, kHeight), std::make_pair(first, last)) << zoom;
    }
}

TEST_F(InstrumentAppearanceTest, AnEnvelopeOneColumnWideDrawsThatColumn)
{
    ImageTarget target(20, 30);
    // A width of 1 allows just one value to be read, since a single float is passed. Around the
    // middle row 10 it reaches rows 5 to 15, which leaves row 3 blank.
    const float value = 5;
    appearance->drawNoteEnvelope(KTMakeSize(1, 20), &value);
    EXPECT_TRUE(target.isPainted(0, 10));
    EXPECT_FALSE(target.isPainted(1, 10));
    EXPECT_FALSE(target.isPainted(0, 3));
}

TEST_F(InstrumentAppearanceTest, DrawingWithoutAGraphicsContextRaisesTheAssertion)
{
    // Drops any graphics context still in focus, so the draw below finds none.
    KTGraphicsContext::rollbackToFocusIndex(0);
    KTException* raised = KTCatchException([&] { appearance->drawOVEditorNote(tube, envelopeRect, nullptr, 2, false, true, 0); });
    // Null means nothing was raised; stopping here keeps the next line from reading through it.
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised->getName()->getCString(), "KTAssertionException");
}

} // namespace
