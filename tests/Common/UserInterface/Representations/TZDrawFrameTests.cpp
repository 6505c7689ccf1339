// The bevelled frame, probed on a small surface: each of the four edges in
// its grey, raised and sunken, and nothing for an unknown style.
#include "Common/UserInterface/Representations/TZDrawFrame.h"
#include "KTUserInterface/Graphics/KTGraphicsTestSupport.h"

namespace {

using DrawFrameTest = GraphicsTest;

TEST_F(DrawFrameTest, RaisedAndSunkenEdgesTakeTheirGreys)
{
    // The frame (2, 2, 10, 8): outer edges on columns 2 and 12 and rows 2
    // and 10, inner ones a pixel inside; probed away from the corners.
    struct Probe {
        int x, y;
        int raised, sunken; // grey level 0 to 255
    } probes[] = {
        {2, 6, 255, 170},  // outer left
        {7, 2, 255, 170},  // outer top
        {3, 6, 240, 0},    // inner left
        {7, 3, 240, 0},    // inner top
        {12, 6, 0, 255},   // outer right
        {7, 10, 0, 255},   // outer bottom
        {11, 6, 170, 240}, // inner right
        {7, 9, 170, 240},  // inner bottom
    };
    for (int style : {1, 2}) {
        ImageTarget image(16, 16);
        TZDrawFrame(KTMakeRect(2, 2, 10, 8), style);
        for (const Probe& p : probes) {
            const int expected = style == 1 ? p.raised : p.sunken;
            ASSERT_TRUE(image.isPainted(p.x, p.y)) << style << ": " << p.x << "," << p.y;
            EXPECT_NEAR(image.pixel(p.x, p.y).red, expected, 1) << style << ": " << p.x << "," << p.y;
            EXPECT_EQ(image.pixel(p.x, p.y).red, image.pixel(p.x, p.y).blue) << style;
        }
        EXPECT_FALSE(image.isPainted(7, 6)) << style;
        EXPECT_FALSE(image.isPainted(14, 6)) << style;
    }
}

TEST_F(DrawFrameTest, PlainIsBlackAndUnknownStylesDrawNothing)
{
    {
        ImageTarget image(16, 16);
        TZDrawFrame(KTMakeRect(2, 2, 10, 8), 0);
        ASSERT_TRUE(image.isPainted(2, 6));
        EXPECT_EQ(image.pixel(2, 6).red, 0);
        EXPECT_FALSE(image.isPainted(7, 6));
    }
    for (int style : {3, -1, 100}) {
        ImageTarget image(16, 16);
        TZDrawFrame(KTMakeRect(2, 2, 10, 8), style);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_FALSE(image.isPainted(x, y)) << style << ": " << x << "," << y;
    }
}

} // namespace
