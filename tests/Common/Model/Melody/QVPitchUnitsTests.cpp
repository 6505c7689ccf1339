/*
 * Checks the conversions between cents, frequency, period and ratio, then the invalid range a
 * QVData table keeps, and last the sorting of position values. The conversions are plain functions
 * tested against fixed numbers and each other. The table tests share a fixture whose make() builds
 * a fresh table, so no invalid range carries over from one to the next.
 */
#include "../ModelTestSupport.h"

#include "Common/Model/Melody/QVData.h"
#include "Common/Model/Melody/QVPitchUnits.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"

#include <cmath>
#include <string>

namespace {

TEST(PitchUnits, CentsFrequencyAndPeriodAgree)
{
    struct Case {
        float cents;
        float hz;
    };
    const Case cases[] = {
        {0, 8.1757989f}, {6000, 261.6254f}, {6900, 439.9993f}, {8100, 879.9986f}, {1200, 16.351586f},
    };
    for (const Case& c : cases) {
        // The tolerance scales with the frequency, since the cases run from about 8 to 880 Hz.
        EXPECT_NEAR(freqForCent(c.cents), c.hz, c.hz * 2e-6) << c.cents;
        EXPECT_NEAR(centForFreq(c.hz), c.cents, 0.01) << c.hz;
        // The tone scale converts with the same constants.
        EXPECT_FLOAT_EQ(freqForCent(c.cents), tsFreqForCent(c.cents));
    }
    EXPECT_NEAR(centForFreq(440), 6900, 0.01);
    // A period of 100 samples at 44100 per second is 441 Hz, which lies 3.93 cents above 440.
    EXPECT_FLOAT_EQ(centForPeri(100, 44100), centForFreq(441));
    EXPECT_NEAR(centForPeri(100, 44100), 6903.93, 0.01);
    // MIDI note n lies at 100·n cents.
    for (int n : {21, 60, 69, 108})
        EXPECT_NEAR(centForFreq(float(440 * std::pow(2.0, (n - 69) / 12.0))), 100 * n, 0.02) << n;
}

TEST(PitchUnits, RatiosAndCents)
{
    EXPECT_NEAR(ratioForCent(1200), 2, 1e-6);
    EXPECT_NEAR(ratioForCent(-1200), 0.5, 1e-6);
    EXPECT_NEAR(centForRatio(2), 1200, 1e-4);
    EXPECT_DOUBLE_EQ(ratioForCent(0), 1);
}

class DataTest : public ModelTest {
protected:
    // The length is in bytes, four to a unit. A used size of 0 stands for the whole table:
    // make(100) reads back 100.
    KTRef<QVData> make(int units)
    {
        KTRef<QVData> data = KTRef<QVData>::adopt(KTNewObject<QVData>());
        data->setLength(units * 4);
        data->setUnitSizeAndUsedIndexSize(4, 0);
        return data;
    }
};

TEST_F(DataTest, InvalidRangesUniteIntoOne)
{
    KTRef<QVData> data = make(100);
    EXPECT_TRUE(data->isValid());
    EXPECT_EQ(data->getUsedIndexSize(), 100);
    data->invalidateRange({10, 5});
    data->invalidateRange({40, 2});
    EXPECT_EQ(data->getInvalidRange().location, 10);
    // One range is kept, so the gap counts as invalid too: units 10 to 14 and 40 to 41 become 10
    // to 41, which is 32 units.
    EXPECT_EQ(data->getInvalidRange().length, 32);
    EXPECT_FALSE(data->isCompletelyInvalid());
    data->didValidate();
    EXPECT_TRUE(data->isValid());
    EXPECT_EQ(data->getInvalidRange().location, -1);
    data->invalidate();
    EXPECT_TRUE(data->isCompletelyInvalid());
}

TEST_F(DataTest, RangesOutsideTheTableRaise)
{
    KTRef<QVData> data = make(10);
    // A negative start, an end at 11 in a table of 10, and a negative length.
    for (KTRange range : {KTRange{-1, 2}, KTRange{8, 3}, KTRange{0, -1}}) {
        KTException* e = KTCatchException([&] { data->invalidateRange(range); });
        ASSERT_NE(e, nullptr) << range.location << " " << range.length;
        EXPECT_STREQ(e->getName()->getCString(), "KTAssertionException");
    }
    // A refused range leaves the table untouched.
    EXPECT_TRUE(data->isValid());
    // Ending exactly at 10 is still allowed.
    data->invalidateRange({8, 2});
    EXPECT_EQ(data->getInvalidRange().location, 8);
}

TEST_F(DataTest, UsedSizeMayBeSmallerThanTheTable)
{
    KTRef<QVData> data = make(10);
    data->setUnitSizeAndUsedIndexSize(4, 6);
    data->invalidateRange({0, 6});
    // Units 6 to 9 were not invalidated, but only the used six count.
    EXPECT_TRUE(data->isCompletelyInvalid());
}

TEST(PosValues, SortByValueDescending)
{
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTList* list = KTList::createWithObjects(TZPosValue::createWith(0, 2), TZPosValue2::createWith(1, 5, 7),
        TZPosValue::createWith(2, -1), TZPosValue::createWith(3, 5), nullptr);
    list->sortByFunction(TZComparePosValuesByValueDescending, nullptr);
    std::string order;
    for (int i = 0; i < list->getCount(); ++i)
        order += std::to_string(int(static_cast<TZPosValue*>(list->getObjectAtIndex(i))->value)) + " ";
    EXPECT_EQ(order, "5 5 2 -1 ");
    TZPosValue2* triple = nullptr;
    // The cast gives null for a plain TZPosValue, so the loop runs on to the one TZPosValue2.
    for (int i = 0; i < list->getCount() && !triple; ++i)
        triple = KTCast<TZPosValue2>(list->getObjectAtIndex(i));
    ASSERT_NE(triple, nullptr);
    EXPECT_EQ(triple->value2, 7);
    EXPECT_TRUE(triple->isKindOfClassWithName(KTSTR("TZPosValue")));
    // Released last, as triple still points into the list.
    pool->release();
}

} // namespace
