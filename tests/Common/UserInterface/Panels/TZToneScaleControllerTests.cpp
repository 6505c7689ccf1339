// The tone-scale panel's scale lists and edits, on fresh controllers so that
// scales one test adds are not seen by the next.
#include "Common/Model/Scales/TZToneScale.h"
#include "Common/UserInterface/Panels/TZToneScaleController.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Model/KTModelObject.h"
#include "KTFoundation/Model/KTUndoManager.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Strings/KTString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The tables are rounded to 0.01 cent; a float cent near 1000 carries
// another 0.0001.
constexpr double kTableTolerance = 0.0051;

// An undo manager at the root of the current scale, as an arrangement is.
class UndoRoot : public KTModelObject {
public:
    // Made together with the root, which owns this one reference and gives it up in its
    // destructor.
    KTUndoManager* manager = KTNewObject<KTUndoManager>();
    ~UndoRoot() override { manager->release(); }
    // A scale whose superobject is this root finds the manager here, which is how its edits become
    // undoable in the last test.
    KTUndoManager* getUndoManager() override { return manager; }
};

class ToneScaleControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool = KTNewObject<KTAutoreleasePool>();
        controller = KTRef<TZToneScaleController>::adopt(KTNewObject<TZToneScaleController>());
    }
    void TearDown() override
    {
        // The controller goes before the pool, so whatever it autoreleases on its way out still
        // has a pool to land in.
        controller = KTRef<TZToneScaleController>();
        pool->release();
    }

    // A new controller fills indexes 0 to 3; scales added later follow from 4. The result is
    // borrowed from the list.
    TZToneScale* base(int i) { return static_cast<TZToneScale*>(controller->getBaseScales()->getObjectAtIndex(i)); }
    // Asks the controller on each call instead of keeping a pointer, because tests replace the
    // current scale.
    TZToneScale* current() { return controller->currentScale(); }
    // A scale without a name gives readable text, since building a std::string from a null pointer
    // is not allowed.
    static std::string name(TZToneScale* s) { return s->scaleName() ? s->scaleName()->getCString() : "(nil)"; }
    // Writes one digit per step, 1 for a used one. By default the steps count from the scale's
    // key, with key set they are fixed keys from C: for key 7, steps 0 2 4 7 9 are keys 7 9 11 2
    // 4, so 101010010100 becomes 001010010101.
    static std::string steps(TZToneScale* s, bool key = false)
    {
        std::string text;
        for (int k = 0; k < 12; ++k)
            text += (key ? s->isKeyUsedNote(k) : s->isScaleUsedNote(k)) ? '1' : '0';
        return text;
    }
    static KTRef<TZToneScale> scaleWithSteps(const char* mask)
    {
        // The factory's result is not the caller's to release, so a reference is added with
        // retain. Elsewhere adopt takes over the reference that KTNewObject already gave.
        return KTRef<TZToneScale>::retain(TZToneScale::createWithNameAndScaleSteps(KTSTR("steps"), KTString::createWithCString(mask)));
    }

    KTAutoreleasePool* pool = nullptr;
    KTRef<TZToneScaleController> controller;
};

TEST_F(ToneScaleControllerTest, TheBuiltInBaseScalesHaveTheirNamesStepCentsAndBaseNotes)
{
    struct Row {
        const char* name;
        int scaleBase;
        float cents[12];
    };
    // The cents count from each scale's own base note, not from C. That is why the two scales with
    // base 6 show other numbers here than in the next test, which reads the same scales by key.
    const Row rows[] = {
        {"Equal Temperament", 0, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100}},
        {"Pythagorean", 6, {0.00f, 113.69f, 203.91f, 317.60f, 407.82f, 521.51f, 611.73f, 701.96f, 815.64f, 905.86f, 1019.55f, 1109.78f}},
        {"Meantone", 6, {0.00f, 76.05f, 193.16f, 269.21f, 386.31f, 462.36f, 579.47f, 696.58f, 772.63f, 889.74f, 965.78f, 1082.89f}},
        {"Pure Ratios", 0, {0.00f, 111.73f, 203.91f, 315.64f, 386.31f, 498.05f, 590.22f, 701.96f, 813.69f, 884.36f, 996.09f, 1088.27f}},
    };
    // The loop reads four entries by index, so a wrong count has to end the test here.
    ASSERT_EQ(controller->getBaseScales()->getCount(), 4);
    for (int i = 0; i < 4; ++i) {
        TZToneScale* s = base(i);
        EXPECT_EQ(name(s), rows[i].name);
        EXPECT_EQ(s->scaleBaseNote(), rows[i].scaleBase) << rows[i].name;
        EXPECT_FALSE(s->shouldChangeKeyNotes()) << rows[i].name;
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(s->scaleCentForNote(k), rows[i].cents[k], kTableTolerance) << rows[i].name << " step " << k;
    }
}

TEST_F(ToneScaleControllerTest, TheChainsOfFifthsSitOnKeyStepZeroAfterTheirBaseNote)
{
    // These follow from the step table by shifting it to base 6. Step 1 is key 7, and 701.96 -
    // 588.27 gives its 113.69. Step 6 wraps round to key 0 an octave up: 1200 - 588.27 = 611.73.
    const float pythagorean[12] = {0.00f, 90.23f, 203.91f, 294.14f, 407.82f, 498.05f, 588.27f, 701.96f, 792.18f, 905.86f, 996.09f, 1109.78f};
    const float meantone[12] = {0.00f, 117.11f, 193.16f, 310.26f, 386.31f, 503.42f, 620.53f, 696.58f, 813.69f, 889.74f, 1006.84f, 1082.89f};
    for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(base(1)->keyCentForNote(k), pythagorean[k], kTableTolerance) << k;
        EXPECT_NEAR(base(2)->keyCentForNote(k), meantone[k], kTableTolerance) << k;
    }
}

TEST_F(ToneScaleControllerTest, TheTritonePythagoreanTuningIsMadeButNotListed)
{
    // Steps six apart differ by 600 cents, within rounding: 101.95 and 701.96, or 203.91 and
    // 803.91. The exception is the pair 5 and 11, where 1109.78 - 498.05 = 611.73.
    const float cents[12] = {0.00f, 101.95f, 203.91f, 305.86f, 407.82f, 498.05f, 600.00f, 701.96f, 803.91f, 905.86f, 1007.82f, 1109.78f};
    KTRef<TZToneScale> s = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>()->initForNoteCount(12));
    // The tuning is written into a scale that the test owns, so the controller's list does not
    // gain an entry, as the last check confirms.
    controller->_setScaleToTritonPythagorean(s.get());
    EXPECT_EQ(name(s.get()), "Tritone Pythagorean");
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(s->scaleCentForNote(k), cents[k], kTableTolerance) << k;
    EXPECT_FALSE(controller->containsToneScaleWithName(KTSTR("Tritone Pythagorean")));
}

TEST_F(ToneScaleControllerTest, CentAndRatioConversionsUseTheFamilysFactorsBitForBit)
{
    // The factor is 1200 / ln 2, rounded. The product is formed in double and converted to float
    // once at the end; working in float throughout could change the last bit and fail this exact
    // comparison.
    EXPECT_EQ(tscCentForRatio(1.5f), float(std::log(1.5) * 1731.234049));
    EXPECT_EQ(tscRatioForCent(1200.0f), float(std::pow(2.0, 1200.0 * 0.000833333)));
    // The factor 0.000833333 is 1 / 1200 cut short, so 1200 cents give the exponent 0.9999996 and
    // a ratio of about 1.9999994. A float can tell that from 2, so an octave does not come out
    // exact.
    EXPECT_NE(tscRatioForCent(1200.0f), 2.0f);
    EXPECT_NEAR(tscCentForRatio(2.0f), 1200.0f, 0.001f);
}

TEST_F(ToneScaleControllerTest, TheTemplatesAreTheTwentyEightPatternsInTableOrder)
{
    // The order matters beyond display. Rows 0 and 4 share one pattern, as do rows 1 and 9, and a
    // search by pattern returns the earlier row.
    const char* table[][2] = {
        {"Major", "101011010101"}, {"Minor (natural)", "101101011010"}, {"Minor (harmonic)", "101101011001"},
        {"Minor (melodic)", "101101010101"}, {"Ionian (Major)", "101011010101"}, {"Dorian", "101101010110"},
        {"Phrygian", "110101011010"}, {"Lydian", "101010110101"}, {"Mixolydian", "101011010110"},
        {"Aeolian (nat. Minor)", "101101011010"}, {"Locrian", "110101101010"}, {"Major Pentatonic", "101010010100"},
        {"Minor Pentatonic", "100101010010"}, {"Blues", "100101110010"}, {"Bop", "101011010111"},
        {"Augmented", "100110011001"}, {"Diminished", "101101101101"}, {"Whole Tone", "101010101010"},
        {"Hungarian Major", "100110110110"}, {"Hungarian Minor", "101100111001"}, {"Neapolitan Major", "110101010101"},
        {"Neapolitan Minor", "110101011001"}, {"Spanish", "110011011010"}, {"Arabian", "101011101010"},
        {"Persian", "110011101001"}, {"Hindu", "101011011010"}, {"Oriental", "110011100110"}, {"Japanese", "110001011000"},
    };
    KTList* templates = controller->getScaleStepTemplateScales();
    ASSERT_EQ(templates->getCount(), 28);
    for (int i = 0; i < 28; ++i) {
        TZToneScale* t = static_cast<TZToneScale*>(templates->getObjectAtIndex(i));
        EXPECT_EQ(name(t), table[i][0]);
        EXPECT_EQ(steps(t), table[i][1]) << table[i][0];
    }
}

TEST_F(ToneScaleControllerTest, TemplateLookupTakesTheFirstMatchAndApplyingOneKeepsTheKey)
{
    EXPECT_EQ(controller->getScaleStepTemplateIndex(), 0);  // a fresh scale is C major
    // Row 9 has the same steps as row 1, so getting 9 back shows that the chosen row is remembered
    // and not searched for.
    controller->setScaleStepTemplateIndex(9);
    EXPECT_EQ(steps(current()), "101101011010");
    EXPECT_EQ(controller->getScaleStepTemplateIndex(), 9);  // the chosen row stands while it matches
    // The index -1 forgets the chosen row but leaves the scale's steps alone, so the search that
    // follows still finds their pattern.
    controller->setScaleStepTemplateIndex(-1);
    EXPECT_EQ(controller->getScaleStepTemplateIndex(), 1);  // searched again, the first match wins
    EXPECT_EQ(controller->findScaleStepTemplateScaleEqualTo(current()), controller->getScaleStepTemplateScales()->getObjectAtIndex(1));

    // Template steps are relative to the key, so applying one has to leave key 7 in place and move
    // only the keys that are used.
    current()->setKeyBaseNote(7);
    controller->setScaleStepTemplateIndex(11);
    EXPECT_EQ(current()->keyBaseNote(), 7);
    EXPECT_EQ(steps(current()), "101010010100");
    EXPECT_EQ(steps(current(), true), "001010010101");  // G major pentatonic: G A B D E
    // 28 is one past the last row and -2 one below the -1 that means no choice. Such indexes are
    // ignored, and the steps set before remain.
    for (int outside : {28, -2, 1000}) {
        controller->setScaleStepTemplateIndex(outside);
        EXPECT_EQ(steps(current()), "101010010100") << outside;
    }
    // A pattern that is not in the table gives null, not the nearest template.
    EXPECT_EQ(controller->findScaleStepTemplateScaleEqualTo(scaleWithSteps("111111111111").get()), nullptr);
}

TEST_F(ToneScaleControllerTest, UniqueNamesCountUpFromTheGivenName)
{
    KTRef<TZToneScale> s = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>()->initForNoteCount(12));
    struct Case {
        const char* given;
        const char* expected;
    };
    // The name is already listed, so it gets the first number. Once Pythagorean_1 is listed too,
    // the count below moves on to 2.
    EXPECT_STREQ(controller->getUniqueNameForName(KTSTR("Pythagorean"))->getCString(), "Pythagorean_1");
    s->setScaleName(KTSTR("Pythagorean_1"));
    controller->addToneScaleIfNeeded(s.get());
    // A name that is free comes back unchanged. The number is attached to the whole given name, so
    // the taken Pythagorean_1 becomes Pythagorean_1_1 and is not counted up to Pythagorean_2.
    const Case cases[] = {{"Pythagorean", "Pythagorean_2"}, {"Unknown", "Unknown"}, {"Pythagorean_1", "Pythagorean_1_1"}};
    for (const Case& c : cases)
        EXPECT_STREQ(controller->getUniqueNameForName(KTString::createWithCString(c.given))->getCString(), c.expected) << c.given;
    // A null name gives an empty string and not null, so the result can be read without a check.
    EXPECT_STREQ(controller->getUniqueNameForName(nullptr)->getCString(), "");
}

TEST_F(ToneScaleControllerTest, StepCentsStayTenCentsInsideTheirNeighbours)
{
    struct Case {
        int step;
        float cents;
        float expected;
    };
    // Limits are inclusive and a value outside them is refused, not clamped. Step 1 lies between 0
    // and 200, so 10 and 190 pass while 9.9 and 195 leave it at 100. The ends wrap by an octave:
    // below step 0 lies step 11 at -100, and above step 11 lies step 0 at 1200.
    const Case cases[] = {
        {1, 95, 95}, {1, 10, 10}, {1, 190, 190}, {1, 195, 100}, {1, 9.9f, 100},
        {0, -90, -90}, {0, 90, 90}, {0, -91, 0}, {0, 91, 0},
        {11, 1010, 1010}, {11, 1190, 1190}, {11, 1009, 1100}, {11, 1191, 1100},
    };
    for (const Case& c : cases) {
        // Without a current scale the controller falls back to one with default cents. Otherwise a
        // refused value would show the previous case's result: 195 would leave 190 standing, not
        // 100.
        controller->setCurrentScale(nullptr);
        controller->_performSetScaleNoteToCent(c.step, c.cents);
        EXPECT_FLOAT_EQ(current()->scaleCentForNote(c.step), c.expected) << c.step << " " << c.cents;
    }
}

TEST_F(ToneScaleControllerTest, ApplyingABaseScaleCopiesTheKeyOnlyWhenAsked)
{
    current()->setKeyBaseNote(2);
    controller->setScaleStepTemplateIndex(1);
    current()->setTuningOffset(7);
    // A copy is edited so that the listed scale keeps its own key and offset. The copy is retained
    // first because adopt takes over a reference.
    KTRef<TZToneScale> keyed = KTRef<TZToneScale>::adopt(static_cast<TZToneScale*>(base(1)->copy()->retain()));
    keyed->setChangeKeyNotes(false);
    keyed->setKeyBaseNote(5);
    keyed->setTuningOffset(-3);
    const std::string usedBefore = steps(current());

    // With false, the name, the scale base and the cents are taken over, while key 2, the minor
    // steps and the offset 7 stay as they were.
    controller->setCurrentScaleTo(keyed.get(), false);
    EXPECT_EQ(name(current()), "Pythagorean");
    EXPECT_EQ(current()->scaleBaseNote(), 6);
    EXPECT_EQ(controller->getDisplayScaleBase(), 6);
    EXPECT_NEAR(current()->scaleCentForNote(1), 113.69f, 0.005);
    EXPECT_EQ(current()->keyBaseNote(), 2);
    EXPECT_EQ(steps(current()), usedBefore);
    EXPECT_FLOAT_EQ(current()->tuningOffset(), 7);

    // With true, the key side follows as well: key 5, the source's major steps and its offset -3.
    controller->setCurrentScaleTo(keyed.get(), true);
    EXPECT_EQ(current()->keyBaseNote(), 5);
    EXPECT_EQ(steps(current()), "101011010101");
    EXPECT_EQ(steps(current(), true), steps(keyed.get(), true));
    EXPECT_FLOAT_EQ(current()->tuningOffset(), -3);
}

TEST_F(ToneScaleControllerTest, ADocumentScaleIsAddedOnlyWhenItIsNew)
{
    // An unaltered copy matches the listed Meantone in name and content, so nothing is added.
    KTRef<TZToneScale> same = KTRef<TZToneScale>::adopt(static_cast<TZToneScale*>(base(2)->copy()->retain()));
    EXPECT_EQ(controller->addToneScaleIfNeeded(same.get()), nullptr);
    EXPECT_EQ(controller->getBaseScales()->getCount(), 4);

    // Step 1 moves from 76.05 to 80, so the name is taken but the content differs. The scale is
    // then added under a free name, which is returned, and the current scale carries it too.
    same->setScaleNote_toCent(1, 80);
    KTString* renamed = controller->addToneScaleIfNeeded(same.get());
    ASSERT_NE(renamed, nullptr);
    EXPECT_STREQ(renamed->getCString(), "Meantone_1");
    ASSERT_EQ(controller->getBaseScales()->getCount(), 5);
    EXPECT_EQ(name(base(4)), "Meantone_1");
    EXPECT_EQ(name(base(2)), "Meantone");
    EXPECT_EQ(name(current()), "Meantone_1");
    EXPECT_NEAR(current()->scaleCentForNote(1), 80, 0.001);

    // A new name needs no change, so the scale is added and the result is null again. Null
    // therefore means that nothing was renamed, not that nothing was added.
    KTRef<TZToneScale> fresh = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>()->initForNoteCount(12));
    fresh->setScaleName(KTSTR("Mine"));
    EXPECT_EQ(controller->addToneScaleIfNeeded(fresh.get()), nullptr);
    EXPECT_EQ(name(base(5)), "Mine");
    // The list holds an object of its own, separate from the one passed in.
    EXPECT_NE(base(5), fresh.get());
    EXPECT_FALSE(base(5)->shouldChangeKeyNotes());
}

TEST_F(ToneScaleControllerTest, TheLastUsedStepStaysUsed)
{
    KTRef<TZToneScale> one = scaleWithSteps("000010000000");
    controller->setCurrentScale(one.get());
    // Step 4 is the only one in use, so switching it off is refused; a scale keeps at least one
    // step.
    controller->toggleScaleUsedNote(4);
    EXPECT_TRUE(current()->isScaleUsedNote(4));
    // With step 7 in use as well, step 4 is no longer the last one and can be switched off.
    controller->toggleScaleUsedNote(7);
    controller->toggleScaleUsedNote(4);
    EXPECT_EQ(steps(current()), "000000010000");
}

TEST_F(ToneScaleControllerTest, EveryPanelEditIsOneNamedUndoStepAndMarksTheScaleEdited)
{
    KTRef<UndoRoot> root = KTRef<UndoRoot>::adopt(new UndoRoot());
    using Edit = void (*)(TZToneScaleController*);
    // None of the lambdas captures anything, so they convert to one function pointer type and
    // edits with different arguments can share the loop.
    const Edit edits[] = {
        [](TZToneScaleController* c) { c->takeBaseKey(9, true); },
        [](TZToneScaleController* c) { c->toggleScaleUsedNote(1); },
        [](TZToneScaleController* c) { c->takeScaleBaseNote(3); },
        [](TZToneScaleController* c) { c->setScaleStepTemplateIndex(5); },
    };
    int i = 0;
    for (Edit edit : edits) {
        KTRef<TZToneScale> scale = KTRef<TZToneScale>::adopt(KTNewObject<TZToneScale>()->initForNoteCount(12));
        // The link to the root has to exist before the edit, as it is the scale's way to the undo
        // manager.
        scale->setSuperobject(root.get());
        // The controller works on this very object, so the checks below can read the edit and its
        // undoing from scale directly.
        controller->setCurrentScale(scale.get());
        // One frame is opened before the edit and another after it, so the next frame to undo
        // holds this edit alone.
        root->manager->newUndoFrame();
        edit(controller.get());
        EXPECT_EQ(scale->definitionState(), 2) << i;
        root->manager->newUndoFrame();
        KTUndoStackFrame* frame = root->manager->getNextUndoStackFrame();
        ASSERT_NE(frame, nullptr) << i;
        ASSERT_NE(frame->getActionName(), nullptr) << i;
        EXPECT_STREQ(frame->getActionName()->getCString(), "Editing Tone Scale") << i;
        root->manager->undo();
        // The state is undone together with the content: 0 before the edit, 2 after it and 0 again
        // now, along with key 0 and the default major steps.
        EXPECT_EQ(scale->definitionState(), 0) << i;
        EXPECT_EQ(scale->keyBaseNote(), 0) << i;
        EXPECT_EQ(steps(scale.get()), "101011010101") << i;
        scale->setSuperobject(nullptr);
        // The recorded steps hold the scale.
        root->manager->clearStack();
        ++i;
    }
    // The controller lives on until TearDown, so it gives up the loop's last scale here, before
    // the root goes out of scope.
    controller->setCurrentScale(nullptr);
}

} // namespace
