// Colours and gradients as values: clamping, the fixed-point HSB conversion,
// equality, the named colours, and archives (versions, gradients' own
// colours, and damaged gradient archives).
#include "KTGraphicsTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/KTMemoryCoder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTUserInterface/Graphics/KTColorGradient.h"

#include <cstring>

namespace {

using KTColorTest = GraphicsTest;

// The memory coder with floats, kept as their bit patterns.
class FloatCoder : public KTMemoryCoder {
public:
    // adopt takes over the reference that creation hands out, so no further release is needed.
    static KTRef<FloatCoder> make() { return KTRef<FloatCoder>::adopt(static_cast<FloatCoder*>((new FloatCoder)->_initNewObject())); }
    // Copying the bits keeps the value exact, where a conversion to int would cut 0.25 to 0. Each
    // float takes one integer slot, and decodeFloat has to undo exactly this step.
    void encodeFloat(float value) override
    {
        int32_t bits;
        std::memcpy(&bits, &value, 4);
        encodeInt(bits);
    }
    float decodeFloat() override
    {
        const int32_t bits = decodeInt();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
};

// The order is red, green, blue, alpha. Tests compare the vectors with ==, so the values must
// match exactly, without tolerance.
std::vector<float> components(KTColor* c)
{
    return {c->getRedValue(), c->getGreenValue(), c->getBlueValue(), c->getAlphaValue()};
}

// Red at position 0 and half-transparent blue at 1; the null ends the argument list. Tests read
// the angle back as the value passed here, so rotateBy starts from 0.
KTRef<KTColorGradient> twoColourGradient(float angle)
{
    KTRef<KTColorGradient> g = KTRef<KTColorGradient>::adopt(KTNewObject<KTColorGradient>());
    // A whole-number position is taken as a number too.
    g->initWithColorsAndPositions(KTColor::createWithRGBValues(1, 0, 0), 0, KTColor::createWithRGBAValues(0, 0, 1, 0.5f), 1,
        nullptr);
    g->rotateBy(angle);
    return g;
}

// The result comes back as a plain pointer after both archivers have been let go, and callers do
// not release it.
KTObject* roundTrip(KTObject* root)
{
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(root);
    EXPECT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    return unarchiver->getRootObjectForData(data);
}

TEST_F(KTColorTest, CreationClampsRedGreenAndBlueButNotAlpha)
{
    // 1.5 is cut to 1 and -0.2 raised to 0; the alpha that was not given becomes 1.
    EXPECT_EQ(components(KTColor::createWithRGBValues(1.5f, -0.2f, 0.5f)), (std::vector<float>{1, 0, 0.5f, 1}));
    EXPECT_EQ(components(KTColor::createWithRGBAValues(0, 0, 0, 7)), (std::vector<float>{0, 0, 0, 7}));
    KTColor* c = KTColor::createWithRGBValues(0, 0, 0);
    c->setRedValue(2);
    c->setGreenValue(-1);
    c->setAlphaValue(-3);
    EXPECT_EQ(components(c), (std::vector<float>{1, 0, 0, -3}));
    // A fraction of 2 goes beyond the second colour. Alpha becomes 1 + 2 * (3 - 1) = 5 and stays,
    // while red becomes 0 + 2 * (1 - 0) = 2 and is clamped to 1.
    EXPECT_EQ(components(KTColor::createWithColors(KTColor::blackColor(), KTColor::createWithRGBAValues(1, 1, 1, 3), 2)),
        (std::vector<float>{1, 1, 1, 5}));
}

TEST_F(KTColorTest, HueSaturationBrightnessInFixedPoint)
{
    struct Case {
        float h, s, b;
        float red, green, blue;
    };
    // In the first row the largest component is the brightness 0.5 and the smallest is 0.5 * (1 -
    // 0.5) = 0.25, which at hue 0.5 is red. With saturation 0 the hue has no effect. A third of
    // the circle must give pure green exactly, although 1.0f / 3 is rounded.
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f},
        {0.3f, 0, 0.8f, 0.8f, 0.8f, 0.8f},
        {0, 1, 1, 1, 0, 0},
        {1.0f / 3, 1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        float r, g, b;
        KTColor::convertHSBToRGB(c.h, c.s, c.b, &r, &g, &b);
        EXPECT_EQ(r, c.red) << c.h;
        EXPECT_EQ(g, c.green) << c.h;
        EXPECT_EQ(b, c.blue) << c.h;
    }
    // A hue of 1, a negative one and one that is not a number all have to act as hue 0.
    for (float hue : {1.0f, -0.5f, std::nanf("")})
        EXPECT_TRUE(KTColor::createWithHSBValues(hue, 0.7f, 0.9f)->isEqualTo(KTColor::createWithHSBValues(0, 0.7f, 0.9f))) << hue;
}

TEST_F(KTColorTest, NamedColoursAreMadeOnce)
{
    // This compares pointers: repeated calls return the same object, and not just an equal one.
    EXPECT_EQ(KTColor::darkGrayColor(), KTColor::darkGrayColor());
    // The comparison is exact, so the constants must keep these digits. A computed third or two
    // thirds would be a different float.
    EXPECT_EQ(components(KTColor::darkGrayColor()), (std::vector<float>{0.333333f, 0.333333f, 0.333333f, 1}));
    EXPECT_EQ(components(KTColor::lightGrayColor()), (std::vector<float>{0.66666f, 0.66666f, 0.66666f, 1}));
    EXPECT_EQ(components(KTColor::blackColor()), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(components(KTColor::whiteColor()), (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(KTColorTest, EqualityIgnoresAlphaAndUnrelatedClasses)
{
    KTColor* a = KTColor::createWithRGBAValues(0.1f, 0.2f, 0.3f, 1);
    EXPECT_TRUE(a->isEqualTo(KTColor::createWithRGBAValues(0.1f, 0.2f, 0.3f, 0.2f)));
    EXPECT_FALSE(a->isEqualTo(KTColor::createWithRGBValues(0.1f, 0.2f, 0.4f)));
    // The number holds the same value as the colour's red, so the class alone has to make them
    // unequal.
    EXPECT_FALSE(a->isEqualTo(KTNumber::createWithFloatValue(0.1f)));
    EXPECT_FALSE(a->isEqualTo(nullptr));
    EXPECT_EQ(KTColor::createWithRGBValues(0.1f, 0.2f, 0.3f)->getBlackAlphaColor()->getAlphaValue(), 0.5f);
}

TEST_F(KTColorTest, GradientEqualityAndBlackAlpha)
{
    KTRef<KTColorGradient> a = twoColourGradient(0.5f);
    EXPECT_TRUE(a->isEqualTo(twoColourGradient(0.5f).get()));
    EXPECT_FALSE(a->isEqualTo(twoColourGradient(0.6f).get()));
    EXPECT_FALSE(a->isSolid());

    KTRef<KTRadialColorGradient> radial = KTRef<KTRadialColorGradient>::adopt(KTNewObject<KTRadialColorGradient>());
    radial->initWithColorGradient(a.get());
    // The radial gradient was made from this very gradient, so their contents agree and the kind
    // of gradient decides.
    EXPECT_FALSE(radial->isEqualTo(a.get()));
    KTColorGradient* dimmed = static_cast<KTColorGradient*>(radial->getBlackAlphaColor());
    // The exact class is compared: dimming a radial gradient gives a plain gradient, which keeps
    // the colours and the angle.
    EXPECT_EQ(dimmed->getClassDescription(), KTColorGradient::getClassDescriptionOfClass());
    EXPECT_EQ(dimmed->getColorCount(), 2);
    EXPECT_EQ(dimmed->getColorAtIndex(1)->getAlphaValue(), 0.5f);
    EXPECT_EQ(a->getColorAtIndex(1)->getAlphaValue(), 0.5f);
    EXPECT_FLOAT_EQ(dimmed->getAngle(), 0.5f);
}

TEST_F(KTColorTest, PositionsOutOfRangeFailTheirAssertion)
{
    KTRef<KTColorGradient> g = twoColourGradient(0);
    EXPECT_FLOAT_EQ(g->_getPositionAtIndex(1), 1);
    // With two positions the valid indexes are 0 and 1, so -1 and 2 are the nearest values on
    // either side. The expressions must match the assertion's text character by character.
    for (auto [index, expression] : {std::pair{-1, "i >= 0"}, std::pair{2, "i<_colors->getCount()"}}) {
        // The init capture copies index because a structured binding cannot be captured directly
        // before C++20.
        KTException* raised = KTCatchException([&, i = index] { g->_getPositionAtIndex(i); });
        EXPECT_EQ(assertedExpression(raised), expression) << index;
    }
}

TEST_F(KTColorTest, ColourArchiveOfVersionZeroHasNoAlpha)
{
    KTRef<FloatCoder> coder = FloatCoder::make();
    KTColor* written = KTColor::createWithRGBAValues(0.25f, 0.5f, 0.75f, 0.5f);
    written->encodeWithCoder(coder.get());
    EXPECT_EQ(coder->versions["KTColor"], 1);
    // Four components make four slots, so the version is kept apart from the values.
    ASSERT_EQ(coder->values.size(), 4u);

    coder->rewind();
    KTRef<KTColor> current = KTRef<KTColor>::adopt(KTNewObject<KTColor>());
    current->initWithCoder(coder.get());
    EXPECT_EQ(components(current.get()), (std::vector<float>{0.25f, 0.5f, 0.75f, 0.5f}));

    coder->rewind();
    // Only the version is changed and the four values stay. Read as version 0, the stored alpha of
    // 0.5 is not used and alpha becomes 1.
    coder->versions["KTColor"] = 0;
    KTRef<KTColor> old = KTRef<KTColor>::adopt(KTNewObject<KTColor>());
    old->initWithCoder(coder.get());
    EXPECT_EQ(components(old.get()), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
}

TEST_F(KTColorTest, GradientSurvivesABinaryRoundTrip)
{
    KTRef<KTColorGradient> g = twoColourGradient(1.25f);
    KTColorGradient* back = KTCast<KTColorGradient>(roundTrip(g.get()));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEqualTo(g.get()));
    EXPECT_EQ(back->getColorCount(), 2);
    // Colour equality ignores alpha, so a lost alpha has to be looked for separately.
    EXPECT_EQ(back->getColorAtIndex(1)->getAlphaValue(), 0.5f);
    EXPECT_FLOAT_EQ(back->_getPositionAtIndex(1), 1);
    EXPECT_FLOAT_EQ(back->getAngle(), 1.25f);

    KTRef<KTRadialColorGradient> radial = KTRef<KTRadialColorGradient>::adopt(KTNewObject<KTRadialColorGradient>());
    radial->initWithColorGradient(g.get());
    KTObject* radialBack = roundTrip(radial.get());
    // Checks that the archive brings back the radial class and not only a gradient with the same
    // colours.
    ASSERT_NE(KTCast<KTRadialColorGradient>(radialBack), nullptr);
    EXPECT_TRUE(radialBack->isEqualTo(radial.get()));

    KTColor* plain = KTCast<KTColor>(roundTrip(KTColor::createWithRGBAValues(0.1f, 0.2f, 0.3f, 0.4f)));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(components(plain), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(KTColorTest, GradientArchiveWithoutItsVersionReadsWithoutColours)
{
    KTRef<FloatCoder> coder = FloatCoder::make();
    // Only the plain colour part is written, so the coder has no version for KTColorGradient. The
    // reader then takes the colour itself, red 1, and ends with no gradient colours.
    KTColor::createWithRGBValues(1, 0, 0)->encodeWithCoder(coder.get());
    coder->rewind();
    KTRef<KTColorGradient> g = KTRef<KTColorGradient>::adopt(KTNewObject<KTColorGradient>());
    g->initWithCoder(coder.get());
    g->awakeAfterUsingCoder(coder.get());
    EXPECT_EQ(g->getColorCount(), 0);
    EXPECT_EQ(g->getRedValue(), 1);
}

TEST_F(KTColorTest, DamagedGradientArchiveKeepsOnlyColourAndNumberPairs)
{
    KTRef<FloatCoder> coder = FloatCoder::make();
    KTColor::createWithRGBValues(0, 0, 0)->encodeWithCoder(coder.get());
    // The archive is put together by hand in the order the reader takes it: the plain colour, the
    // list of colours, the list of positions, then a float. The version entry makes the reader
    // look for the gradient part.
    coder->versions["KTColorGradient"] = 1;
    KTRef<KTColorGradient> nested = twoColourGradient(0);
    // The lists are paired by index: white with 0, the number 3 with 0.3, the nested gradient with
    // 0.5, and black with white. The last black has no partner, since there are only four
    // positions.
    coder->encodeObject(KTList::createWithObjects(KTColor::whiteColor(), KTNumber::createWithIntValue(3), nested.get(),
        KTColor::blackColor(), KTColor::blackColor(), nullptr));
    coder->encodeObject(KTList::createWithObjects(KTNumber::createWithFloatValue(0), KTNumber::createWithFloatValue(0.3f),
        KTNumber::createWithFloatValue(0.5f), KTColor::whiteColor(), nullptr));
    coder->encodeFloat(0);
    coder->rewind();
    KTRef<KTColorGradient> g = KTRef<KTColorGradient>::adopt(KTNewObject<KTColorGradient>());
    g->initWithCoder(coder.get());
    g->awakeAfterUsingCoder(coder.get());
    // White with 0 stays; a number, a gradient and a colour paired with a colour go.
    ASSERT_EQ(g->getColorCount(), 1);
    // A pointer comparison: the entry kept is the shared white colour itself.
    EXPECT_EQ(g->getColorAtIndex(0), KTColor::whiteColor());
    EXPECT_FLOAT_EQ(g->_getPositionAtIndex(0), 0);
}

} // namespace
