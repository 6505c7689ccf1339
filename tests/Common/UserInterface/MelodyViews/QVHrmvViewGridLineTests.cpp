// The beat-division lines of one beat column: how many, where, and when they
// are thinned or left out.
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(HrmvViewGridLineTest, GridLinesDivideTheBeatAndThinOutBelowTenPixels)
{
    struct Case {
        const char* label;
        // The step is doubled until its lines stand at least 10 px apart, and when it outgrows the
        // beat nothing is drawn. 384 over 32 px goes from 4 to 8 to 16 px and keeps two lines;
        // 1536 over 4 px has only 4 px left at a whole beat and keeps none.
        int grid;
        float width;
        // gridPoint is the last grid point at or before the beat. From 2048 the next is 4096,
        // which is 1024 past the beat at 3072, so x = 100 + 1024 / 3072 * 60 = 120.
        int beatQuanta, beatStart, gridPoint;
        bool barStart;
        std::vector<float> xs;
    } cases[] = {
        {"quarters over 30 px beats", 3072, 30, 3072, 0, 0, false, {100}},
        {"eighths", 1536, 30, 3072, 0, 0, false, {100, 115}},
        {"sixteenths doubled once", 768, 30, 3072, 0, 0, false, {100, 115}},
        {"thirty-seconds at 8 px thinned twice", 384, 32, 3072, 0, 0, false, {100, 116}},
        {"triplets divide evenly", 1024, 60, 3072, 0, 0, false, {100, 120, 140}},
        {"too dense to keep any", 1536, 4, 3072, 0, 0, false, {}},
        {"2048 over 3072 at 60 px: on the grid points", 2048, 60, 3072, 3072, 2048, false, {120}},
        {"2048 starting on the beat", 2048, 60, 3072, 6144, 6144, false, {100, 140}},
        {"2048 over 3072 too narrow", 2048, 12, 3072, 3072, 2048, false, {}},
        {"bars only, at a bar start", -1, 30, 3072, 0, 0, true, {100}},
        {"bars only, inside a bar", -1, 30, 3072, 0, 0, false, {}},
        {"no grid", 0, 30, 3072, 0, 0, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<float> xs;
        QVHrmvView::appendBeatDivisionLines(xs, c.grid, 100, c.width, c.beatQuanta, c.beatStart, c.gridPoint, c.barStart);
        EXPECT_EQ(xs, c.xs) << c.label;
    }
}

} // namespace
