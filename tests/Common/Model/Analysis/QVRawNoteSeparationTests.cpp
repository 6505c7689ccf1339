/*
 * Covers the note separation candidates, their archive format and the functions that sort them.
 * Candidates are built with createWith and then changed field by field; old archives are imitated
 * by a ScriptedCoder that plays back a list of values in reading order. The sort functions are
 * tested through KTList and, for plain records and numbers, through std::qsort.
 */
#include "../ModelTestSupport.h"

#include "Common/Model/Analysis/QVComparators.h"
#include "Common/Model/Analysis/QVRawNoteSeparation.h"
#include "KTFoundation/Collections/KTList.h"

#include <cstdlib>

namespace {

class SeparationTest : public ModelTest {};

TEST_F(SeparationTest, CreatedCandidatesStartWhereTheyPeak)
{
    QVRawNoteSeparation* s = QVRawNoteSeparation::createWith(1.25, 0.5f, QVRawNoteSeparation::kHighBandAttack);
    EXPECT_EQ(s->peakTime, 1.25);
    EXPECT_EQ(s->noteStartTime, 1.25);
    EXPECT_EQ(s->value, 0.5f);
    // Pins the number behind the constant: kinds are combined as bits and stored in archives as
    // integers.
    EXPECT_EQ(s->kind, 2);
    EXPECT_EQ(s->levelAtPeak, 0);
    EXPECT_EQ(s->energyEffect, 0);
}

TEST_F(SeparationTest, ArchiveRoundTripAndCopy)
{
    QVRawNoteSeparation* s = QVRawNoteSeparation::createWith(2.5, 0.75f, 0x41);
    // Differs from the peak time, so it has to be carried over and cannot be rebuilt from the
    // peak.
    s->noteStartTime = 2.49;
    s->energyEffect = 3;
    s->noiseAttachment = -1;
    for (QVRawNoteSeparation* other : {archiveRoundTrip(s), static_cast<QVRawNoteSeparation*>(s->copy())}) {
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->noteStartTime, 2.49);
        EXPECT_EQ(other->energyEffect, 3);
        EXPECT_EQ(other->kind, 0x41);
        EXPECT_EQ(other->noiseAttachment, -1);
    }
}

TEST_F(SeparationTest, OlderArchivesNumberedTheKinds)
{
    struct Case {
        int version, storedKind, kind;
        bool extraFloat;
    };
    // Before version 4 a kind was stored as a bit number: 4 becomes 0x10, 0 becomes 1 and 6
    // becomes 0x40. A 9 is kept as it is, and so is the 4 from version 4, which already holds
    // bits. Version 2 has one more float at the end.
    for (Case c : {Case{3, 4, 0x10, false}, Case{1, 0, 1, false}, Case{2, 6, 0x40, true}, Case{3, 9, 9, false}, Case{4, 4, 4, false}}) {
        ScriptedCoder* coder = ScriptedCoder::make();
        coder->versions["QVRawNoteSeparation"] = c.version;
        // The order must match the reading order: two doubles, seven floats, the kind, then the
        // extra float.
        coder->values.emplace_back(1.0);
        coder->values.emplace_back(0.9);
        for (int i = 0; i < 7; ++i)
            coder->values.emplace_back(float(i));
        coder->values.emplace_back(int32_t(c.storedKind));
        if (c.extraFloat)
            coder->values.emplace_back(42.0f);
        KTRef<QVRawNoteSeparation> s = KTRef<QVRawNoteSeparation>::adopt(KTNewObject<QVRawNoteSeparation>());
        s->initWithCoder(coder);
        EXPECT_EQ(s->kind, c.kind) << c.version;
        // The seventh float, with value 6, is the energy effect.
        EXPECT_EQ(s->energyEffect, 6.0f);
        // Everything must be consumed; an extra float left unread would shift whatever follows in
        // a real archive.
        EXPECT_EQ(coder->position, coder->values.size());
        coder->release();
    }
}

TEST_F(SeparationTest, ComparatorsSortByValueAndPosition)
{
    KTList* list = KTList::createWithObjects(QVRawNoteSeparation::createWith(3, 0.2f, 1), QVRawNoteSeparation::createWith(1, 0.9f, 1),
        QVRawNoteSeparation::createWith(2, 0.5f, 1), nullptr);
    list->sortByFunction(&QVCompareRawNoteSeparationsByPositionAscending, nullptr);
    EXPECT_EQ(static_cast<QVRawNoteSeparation*>(list->getObjectAtIndex(0))->peakTime, 1);
    list->sortByFunction(&QVCompareRawNoteSeparationsByValueDescending, nullptr);
    EXPECT_EQ(static_cast<QVRawNoteSeparation*>(list->getObjectAtIndex(0))->value, 0.9f);
    list->sortByFunction(&QVCompareRawNoteSeparationsByValueAscending, nullptr);
    EXPECT_EQ(static_cast<QVRawNoteSeparation*>(list->getObjectAtIndex(0))->value, 0.2f);
    list->sortByFunction(&QVCompareRawNoteSeparationsByPositionDescending, nullptr);
    EXPECT_EQ(static_cast<QVRawNoteSeparation*>(list->getObjectAtIndex(0))->peakTime, 3);
    EXPECT_EQ(QVCompareRawNoteSeparationsByValueAscending(list->getObjectAtIndex(0), list->getObjectAtIndex(0), nullptr), 0);
    EXPECT_EQ(QVParameters::si(), QVParameters::si());
}

TEST(AnalysisComparators, OrderPeriodRecordsDescendingAndNumbersAscending)
{
    // Each record is highest in a different field, so a function that ranked by the wrong field
    // would put another period first.
    QVPeriodRecord records[] = {{10, 0.2f, 0.9f, 0.1f}, {20, 0.8f, 0.1f, 0.5f}, {30, 0.5f, 0.5f, 0.9f}};
    std::qsort(records, 3, sizeof(QVPeriodRecord), &QVCompare_periAmp);
    EXPECT_EQ(records[0].period, 20);
    std::qsort(records, 3, sizeof(QVPeriodRecord), &QVCompare_periQual);
    EXPECT_EQ(records[0].period, 10);
    std::qsort(records, 3, sizeof(QVPeriodRecord), &QVCompare_periDistQual);
    EXPECT_EQ(records[0].period, 30);
    float values[] = {3, -1, 2};
    std::qsort(values, 3, sizeof(float), &QVCompare_float);
    EXPECT_EQ(values[0], -1);
    int numbers[] = {5, 4};
    std::qsort(numbers, 2, sizeof(int), &QVCompare_int);
    EXPECT_EQ(numbers[0], 4);
}

} // namespace
