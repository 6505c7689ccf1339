// The panel's value formatters: octaves as cents, a linear map in front of
// another formatter, and fader positions as decibels.
#include "KTAudio/Base/KTAudioBase.h"
#include "KTFoundation/KTTestSupport.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "Orvo/Panel/OVCentFormatter.h"
#include "Orvo/Panel/OVDecibelFormatter.h"
#include "Orvo/Panel/OVScaledFormatter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null string becomes a readable marker, since building a std::string from a null pointer is
// undefined. Two null strings therefore compare equal here.
std::string text(KTString* s) { return s ? s->getCString() : "(nil)"; }

template <typename T>
KTRef<T> make()
{
    return KTRef<T>::adopt(KTNewObject<T>());
}

// What a number formatter with the cent formatter's settings writes for n.
std::string centText(float cents)
{
    KTRef<KTNumberFormatter> plain = make<KTNumberFormatter>();
    plain->setPositivePrefix(KTSTR("+"));
    plain->setPrecision(0);
    // The unit is looked up, not spelled out, so the expected text follows the user's language.
    plain->setUnitString(KTLocale::getUserLocalizedCString("cent", "CentFormatter"));
    return text(plain->getStringForFloatValue(cents));
}

TEST(OVCentFormatterTest, OctavesShowAsWholeSignedCentsWithTheLocalisedUnit)
{
    // Declared before the references, so it is destroyed after them.
    ScopedPool pool;
    KTRef<OVCentFormatter> cents = make<OVCentFormatter>();
    EXPECT_EQ(text(cents->getPositivePrefix()), "+");
    EXPECT_EQ(cents->getPrecision(), 0);
    EXPECT_EQ(text(cents->getUnitString()), text(KTLocale::getUserLocalizedCString("cent", "CentFormatter")));
    const std::string half = text(cents->getStringForFloatValue(0.5f));
    EXPECT_EQ(half, centText(600.0f));
    // rfind with position 0 can match only at the start. This pins the sign and digits (0.5
    // octaves * 1200 = 600) whatever the localised unit is, and without relying on centText.
    EXPECT_EQ(half.rfind("+600", 0), 0u) << half;
    EXPECT_EQ(text(cents->getStringForFloatValue(-1.0f)), centText(-1200.0f));
    // The text is read without a unit, and the result is in octaves again: 600 / 1200 = 0.5.
    EXPECT_FLOAT_EQ(cents->getFloatValueForString(KTSTR("600")), 0.5f);
    EXPECT_FLOAT_EQ(cents->getFloatValueForString(KTSTR("-300")), -0.25f);
}

TEST(OVScaledFormatterTest, MapsTheSourceRangeOntoTheTargetBeforeTheWriterWrites)
{
    ScopedPool pool;
    KTRef<OVCentFormatter> cents = make<OVCentFormatter>();
    KTRef<OVScaledFormatter> scaled = make<OVScaledFormatter>();
    scaled->initWithNumberFormatter(cents.get());
    // A range is a location and a length, not two ends: the target (-1, 2) runs from -1 to 1.
    // Slider 0.75 thus gives -1 + 0.75 * 2 = 0.5 octaves.
    scaled->setRanges(KTMakeFloatRange(0, 1), KTMakeFloatRange(-1, 2));
    const struct {
        float slider;
        float octaves;
    } cases[] = {{0.75f, 0.5f}, {0.5f, 0.0f}, {0.0f, -1.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(text(scaled->getStringForFloatValue(c.slider)), text(cents->getStringForFloatValue(c.octaves))) << c.slider;
    // Checks one end against a plain number formatter, so the test does not rest on the cent
    // formatter alone.
    EXPECT_EQ(text(scaled->getStringForFloatValue(0.0f)), centText(-1200.0f));
}

TEST(OVScaledFormatterTest, WithoutAWriterItsOwnNumberSettingsWriteAndTheIdentityIsTheDefault)
{
    ScopedPool pool;
    KTRef<OVScaledFormatter> scaled = make<OVScaledFormatter>();
    EXPECT_FLOAT_EQ(scaled->getSourceRange().location, 0.0f);
    EXPECT_FLOAT_EQ(scaled->getTargetRange().length, 1.0f);
    scaled->setPrecision(2);
    KTRef<KTNumberFormatter> plain = make<KTNumberFormatter>();
    plain->setPrecision(2);
    EXPECT_EQ(text(scaled->getStringForFloatValue(0.25f)), text(plain->getStringForFloatValue(0.25f)));
    scaled->setRanges(KTMakeFloatRange(0, 1), KTMakeFloatRange(-1, 2));
    // The value is mapped before it is written: -1 + 0.25 * 2 = -0.5.
    EXPECT_EQ(text(scaled->getStringForFloatValue(0.25f)), text(plain->getStringForFloatValue(-0.5f)));
}

TEST(OVScaledFormatterTest, ReadingATextIsNotImplemented)
{
    ScopedPool pool;
    KTRef<OVScaledFormatter> scaled = make<OVScaledFormatter>();
    KTException* failure = KTCatchException([&] { scaled->getFloatValueForString(KTSTR("1")); });
    // Null means nothing was thrown; the assertion ends the test before the pointer is used below.
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(text(failure->getName()), "KTNotImplementedException");
    const std::string reason = text(failure->getReason());
    EXPECT_NE(reason.find("getFloatValueForString"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Orvo/OVScaledFormatter"), std::string::npos) << reason;
}

TEST(OVDecibelFormatterTest, FaderPositionsShowAsTheDecibelsOfTheirFactor)
{
    ScopedPool pool;
    KTRef<OVDecibelFormatter> positions = make<OVDecibelFormatter>();
    KTRef<KTDecibelFormatter> factors = make<KTDecibelFormatter>();
    // The unit is set on this formatter alone, so the comparisons below hold only if the position
    // formatter brings "dB" itself.
    factors->setUnitString(KTSTR("dB"));
    // The cast gives both list elements one type, without which the loop's braced list would not
    // compile.
    for (KTDecibelFormatter* f : {(KTDecibelFormatter*)positions.get(), factors.get()})
        f->setPositivePrefix(KTSTR("+"));
    for (float position : {0.0f, 0.25f, KTAudioFaderForFactor(1.0f), KTAudioFaderForFactor(1.995f)})
        EXPECT_EQ(text(positions->getStringForFloatValue(position)), text(factors->getStringForFloatValue(KTFactorForAudioFader(position))))
            << position;
    // Position 0 is compared with factor 0 directly, not through the fader conversion: the bottom
    // of the fader must read as silence.
    EXPECT_EQ(text(positions->getStringForFloatValue(0.0f)), text(factors->getStringForFloatValue(0.0f)));
    const float unity = KTAudioFaderForFactor(1.0f);
    EXPECT_NEAR(positions->getFloatValueForString(positions->getStringForFloatValue(unity)), unity, 1e-4f);
    // In "dB", with the plus before gains above 0 dB alone; read back alike.
    const struct {
        // A linear gain, shown as 20 * log10(factor): 0.5 gives -6.02 and 1.995 gives 5.999,
        // rounded to +6.00.
        float factor;
        const char* shown;
    } gains[] = {{0.25f, "-12.04 dB"}, {0.5f, "-6.02 dB"}, {1.0f, "0.00 dB"}, {1.995f, "+6.00 dB"}};
    for (const auto& gain : gains) {
        const float position = KTAudioFaderForFactor(gain.factor);
        EXPECT_EQ(text(positions->getStringForFloatValue(position)), gain.shown) << gain.factor;
        // The tolerance is wider than for unity above, because two decimals lose a little: factor
        // 0.25 is -12.0412 dB but is read back from -12.04.
        EXPECT_NEAR(positions->getFloatValueForString(KTString::createWithCString(gain.shown)), position, 1e-3f) << gain.shown;
    }
}

} // namespace
