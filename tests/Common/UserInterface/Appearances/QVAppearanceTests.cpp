// The current appearance as the representation views use it: its transparent
// colour, and its generated note colours from dark red to nearly white.
#include "Representations/RepresentationTestSupport.h"

#include "Common/UserInterface/Appearances/QVAppearance.h"
#include "Common/UserInterface/Representations/TZColorTable.h"

namespace {

using namespace reptest;

TEST(AppearanceTest, RepresentationViewsMarkUnusedPartsWithTheTransparentGreen)
{
    ScopedPool pool;
    QVAppearance* appearance = QVAppearance::si();
    ASSERT_NE(appearance, nullptr);
    EXPECT_EQ(QVAppearance::si(), appearance);
    KTColor* green = appearance->getTransparentColor();
    EXPECT_EQ(appearance->getTransparentColor(), green);
    EXPECT_EQ(green->getRedValue(), 0);
    EXPECT_EQ(green->getGreenValue(), 1);
    EXPECT_EQ(green->getBlueValue(), 0);
    KTRef<TZRepresentationView> view = KTRef<TZRepresentationView>::adopt(KTNewObject<TZRepresentationView>());
    EXPECT_EQ(view->getUnusedColor(), green);
}

TEST(AppearanceTest, NoteColoursRunFromADarkRedOutlineToNearlyWhite)
{
    ScopedPool pool;
    TZColorTable* table = QVAppearance::si()->getNoteColorTable();
    ASSERT_EQ(table->size(), 100);
    ASSERT_TRUE(table->isValid());
    float r = 0, g = 0, b = 0;
    KTColor::convertHSBToRGB(1, 1, 0.5f, &r, &g, &b);
    EXPECT_EQ(table->red(0), r);
    EXPECT_EQ(table->green(0), g);
    EXPECT_EQ(table->blue(0), b);
    EXPECT_GT(table->red(99), 0.9f);
    EXPECT_GT(table->green(99), 0.9f);
    EXPECT_GT(table->blue(99), 0.9f);
    // Brighter towards the high indices.
    EXPECT_LT(table->red(10) + table->green(10) + table->blue(10), table->red(90) + table->green(90) + table->blue(90));
    EXPECT_NE(table->getColor(100), nullptr);
}

} // namespace
