// Key mappings with a phrase: the tempo and formant laws, putting phrases on
// keys of a program, copying settings, and archives that carry the phrase.
#include "OrvoTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Orvo/Programs/OVKeyMapping.h"

#include <cmath>

namespace {

// Ties an arrangement to a key mapping and checks that values set on one side show up, by the
// right law, on the other. The tests build both objects with the two helpers, attach the phrase
// directly or through a program's key, change the mapping and read the phrase back. Both sides
// work on the same phrase object, so the effect of a setter can be read from it at once. Order
// matters where the tempo factor is tested: attaching a phrase derives the factor from the tempo
// known at that moment, so the tempo is set first.
class KeyMappingPhraseTest : public ModelTest {
protected:
    // An arrangement of one empty track whose time map starts at the given
    // tempo and which plays at the given play-tempo factor.
    static KTRef<QVArrangement> makePhrase(double firstSectionTempo, double playTempo)
    {
        // adopt takes over the reference a new object comes with, so the returned KTRef is the
        // phrase's owner until a mapping takes it.
        KTRef<QVArrangement> phrase = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        phrase->addTrack();
        phrase->getTimeTrack()->getFirstTimeDefinition()->setTempo(firstSectionTempo);
        phrase->setArrangementPlayTempo(playTempo);
        return phrase;
    }
    static KTRef<OVKeyMapping> makeMapping() { return KTRef<OVKeyMapping>::adopt(KTNewObject<OVKeyMapping>()); }
};

TEST_F(KeyMappingPhraseTest, PlayTempoFollowsTempoFirstSectionTempoAndFactor)
{
    // The law is play tempo = mapping tempo / first section tempo * tempo factor. With 120, 100
    // and 0.5 that is 0.6, and halving the tempo to 60 halves it to 0.3.
    KTRef<OVKeyMapping> mapping = makeMapping();
    mapping->setTempo(120.0);
    KTRef<QVArrangement> phrase = makePhrase(100.0, 1.2);
    mapping->setArrangement(phrase.get());
    // The phrase keeps the play tempo it had: factor 1.2 / (120 / 100).
    EXPECT_DOUBLE_EQ(mapping->getTempoFactor(), 1.0);
    EXPECT_DOUBLE_EQ(phrase->getArrangementPlayTempo(), 1.2);
    mapping->setTempoFactor(0.5);
    EXPECT_DOUBLE_EQ(phrase->getArrangementPlayTempo(), 0.6);
    mapping->setTempo(60.0);
    EXPECT_DOUBLE_EQ(phrase->getArrangementPlayTempo(), 0.3);

    KTRef<QVArrangement> other = makePhrase(90.0, 0.9);
    // The tempo goes back to 120 before the phrase is attached, since the factor comes out of it:
    // 0.9 / (120 / 90) = 0.675. At 60 it would be 1.35.
    mapping->setTempo(120.0);
    mapping->setArrangement(other.get());
    EXPECT_DOUBLE_EQ(mapping->getTempoFactor(), 0.675);
    {
        // The scope covers the render-thread setter alone and closes before the expectations run.
        // The factor stays at 0.675, so the phrase must end at 2 * 0.675 = 1.35.
        KTRealTimeScope realTime;
        mapping->setTempoInRenderThread(180.0);
    }
    EXPECT_DOUBLE_EQ(other->getArrangementPlayTempo(), 180.0 / 90.0 * 0.675);
    EXPECT_DOUBLE_EQ(mapping->getTempo(), 180.0);
}

TEST_F(KeyMappingPhraseTest, FormantFollowsTranspositionByTheShifts)
{
    // With t = log2(pitchFactor) + transpose / 12 octaves, the formant factor is 2^(formantOffset
    // + shift * t), where shiftUp applies for t above 0 and shiftDown for t below 0. Second row: t
    // = 1 + 1 = 2, times 0.5 gives 1, so the factor is 2. Third row: t = -1 takes shiftDown, which
    // is 0, so the offset of -0.25 alone remains.
    struct {
        float pitchFactor, shiftUp, shiftDown, formantOffset;
        int32_t transpose;
        float formantFactor;
    } const cases[] = {
        {2.0f, 0.5f, 0.0f, 0.0f, 0, std::sqrt(2.0f)},
        {2.0f, 0.5f, 0.0f, 0.0f, 12, 2.0f},
        {0.5f, 0.5f, 0.0f, -0.25f, 0, std::exp2(-0.25f)},
        {1.0f, 1.0f, 1.0f, 0.5f, 0, std::exp2(0.5f)},
        {0.5f, 0.0f, 1.0f, 0.0f, 0, 0.5f},
        {1.0f, 0.5f, 0.25f, 0.0f, -12, std::exp2(-0.25f)},
        {4.0f, 0.0f, 0.0f, 0.0f, 0, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitchFactor);
        KTRef<QVArrangement> phrase = makePhrase(120.0, 1.0);
        // The transposition is not set on the mapping: it lives in the phrase's user info, and
        // getTransposeOffset must find it there once the phrase is attached.
        KTDictionary* info = KTDictionary::create();
        info->setObjectForKey(KTNumber::createWithIntValue(c.transpose), KTSTR("OVArrangementUserInfoTransposeOffset"));
        phrase->setUserInfo(info);
        KTRef<OVKeyMapping> mapping = makeMapping();
        mapping->setArrangement(phrase.get());
        EXPECT_EQ(mapping->getTransposeOffset(), c.transpose);
        mapping->setFormantShiftUp(c.shiftUp);
        mapping->setFormantShiftDown(c.shiftDown);
        mapping->setFormant(c.formantOffset);
        // The mapping's pitch counts octaves while the phrase holds a factor, so a factor of 0.5
        // goes in as -1 and 4 as 2.
        mapping->setPitch(std::log2(c.pitchFactor));
        EXPECT_FLOAT_EQ(phrase->getArrangementPitch(), c.pitchFactor);
        EXPECT_FLOAT_EQ(mapping->getPitch(), std::log2(c.pitchFactor));
        EXPECT_FLOAT_EQ(phrase->getArrangementFormant(), c.formantFactor);
    }
}

TEST_F(KeyMappingPhraseTest, APhraseDroppedOnAKeyKeepsTheKeysSettings)
{
    KTRef<OVInstrument> instrument = makeInstrument();
    // The instrument's tempo enters the tempo factor of the phrases put on its keys. The second
    // phrase below has 0.6 / (120 / 100) = 0.5 for that reason.
    instrument->setTempo(120.0);
    OVProgram* program = instrument->getCurrentProgram();
    KTRef<QVArrangement> first = makePhrase(120.0, 1.0);
    program->setArrangementForKey(first.get(), 60);
    OVKeyMapping* old = program->getMappingForKey(60);
    ASSERT_NE(old, nullptr);
    // Each value differs from that of a new mapping, so a setting that is not carried over to the
    // next phrase shows up.
    old->setGain(0.5f);
    old->setPanorama(-0.3f);
    old->setFirstOutputChannelndex(2);
    old->setQuantizeFactor(0.25f);
    old->setFormant(0.125f);
    old->setPitch(1.0f);
    old->setStartSongTime(0.5);

    KTRef<QVArrangement> second = makePhrase(100.0, 0.6);
    // The play range is set before the drop because the new mapping takes its cycle from it.
    second->setArrangementPlayRange(1.0, 3.0, false);
    program->setArrangementForKey(second.get(), 60);
    OVKeyMapping* mapping = program->getMappingForKey(60);
    // The drop puts a new mapping on the key instead of changing the old one. The old pointer can
    // still be compared because the parking list keeps that mapping alive.
    ASSERT_NE(mapping, old);
    EXPECT_TRUE(program->getDelayedReleaseList()->containsObjectIdenticalTo(old));
    EXPECT_EQ(mapping->getKey(), 60);
    EXPECT_EQ(mapping->getProgram(), program);
    EXPECT_FLOAT_EQ(mapping->getGain(), 0.5f);
    EXPECT_FLOAT_EQ(mapping->getPanorama(), -0.3f);
    EXPECT_EQ(mapping->getFirstOutputChannelndex(), 2);
    EXPECT_FLOAT_EQ(mapping->getQuantizeFactor(), 0.25f);
    EXPECT_FLOAT_EQ(mapping->getFormant(), 0.125f);
    EXPECT_FLOAT_EQ(mapping->getPitch(), 1.0f);
    // Tempo factor and cycle from the new phrase, start at its beginning.
    EXPECT_DOUBLE_EQ(mapping->getTempoFactor(), 0.6 / (120.0 / 100.0));
    EXPECT_DOUBLE_EQ(mapping->getCycleStartSongTime(), second->getArrangementPlayRangeStartPos());
    EXPECT_DOUBLE_EQ(mapping->getCycleEndSongTime(), second->getArrangementPlayRangeEndPos());
    EXPECT_DOUBLE_EQ(mapping->getStartSongTime(), 0.0);
    EXPECT_EQ(program->getArrangementForKey(60), second.get());
    EXPECT_EQ(program->getKeyForArrangement(second.get()), 60);
    // The first phrase is on no key any more, and 0 is the answer for that.
    EXPECT_EQ(program->getKeyForArrangement(first.get()), 0);
    // No edit leaves the renderer held off.
    ASSERT_TRUE(instrument->beginRender());
    // Closes the render that beginRender opened. A failed ASSERT_TRUE leaves the test before this
    // line, so the two calls stay paired.
    instrument->endRender();
}

TEST_F(KeyMappingPhraseTest, TakingAttributesCopiesAllButQuantizeTransposeAndTitle)
{
    KTRef<QVArrangement> source = makePhrase(100.0, 1.0);
    // The two phrases differ in range and in first section tempo, so a copied value cannot be
    // mistaken for one the target already had.
    source->setArrangementPlayRange(1.0, 3.0, false);
    KTRef<OVKeyMapping> other = makeMapping();
    other->setArrangement(source.get());
    other->setTempo(90.0);
    other->setTempoFactor(0.8);
    other->setGain(1.5f);
    other->setPanorama(0.25f);
    other->setFirstOutputChannelndex(4);
    other->setStartSongTime(0.75);
    other->setFormant(-0.5f);
    other->setPitch(-1.0f);
    other->setQuantizeFactor(0.5f);
    other->setTitle(KTSTR("Source"));

    KTRef<QVArrangement> target = makePhrase(120.0, 1.0);
    target->setArrangementPlayRange(0.0, 8.0, false);
    KTRef<OVKeyMapping> mapping = makeMapping();
    mapping->setArrangement(target.get());
    mapping->setTitle(KTSTR("Target"));
    mapping->takeAttributesFromKeyMapping(other.get());
    EXPECT_FLOAT_EQ(mapping->getGain(), 1.5f);
    EXPECT_FLOAT_EQ(mapping->getPanorama(), 0.25f);
    EXPECT_EQ(mapping->getFirstOutputChannelndex(), 4);
    EXPECT_DOUBLE_EQ(mapping->getTempo(), 90.0);
    EXPECT_DOUBLE_EQ(mapping->getTempoFactor(), 0.8);
    // The tempo and factor are copied, but the play tempo is worked out anew against the target's
    // own first section: 90 / 120 * 0.8 = 0.6, where the source plays at 90 / 100 * 0.8 = 0.72.
    EXPECT_DOUBLE_EQ(target->getArrangementPlayTempo(), 90.0 / 120.0 * 0.8);
    EXPECT_DOUBLE_EQ(mapping->getStartSongTime(), 0.75);
    EXPECT_DOUBLE_EQ(mapping->getCycleStartSongTime(), other->getCycleStartSongTime());
    EXPECT_DOUBLE_EQ(mapping->getCycleEndSongTime(), other->getCycleEndSongTime());
    EXPECT_FLOAT_EQ(mapping->getFormant(), -0.5f);
    EXPECT_FLOAT_EQ(mapping->getPitch(), -1.0f);
    // The source has 0.5 here, so 0 shows that the target kept its own value.
    EXPECT_FLOAT_EQ(mapping->getQuantizeFactor(), 0.0f);
    EXPECT_STREQ(mapping->getTitle()->getCString(), "Target");
}

TEST_F(KeyMappingPhraseTest, WithoutAPhraseTheTitleAndShiftsGo)
{
    KTRef<OVKeyMapping> mapping = makeMapping();
    KTRef<QVArrangement> phrase = makePhrase(120.0, 1.0);
    mapping->setArrangement(phrase.get());
    mapping->setTitle(KTSTR("Harp"));
    mapping->setFormantShiftUp(0.5f);
    // Detaching clears what belonged to the phrase. The pitch also reads 0 from here on, as there
    // is no phrase to hold it.
    mapping->setArrangement(nullptr);
    EXPECT_EQ(mapping->getArrangement(), nullptr);
    EXPECT_EQ(mapping->getTitle(), nullptr);
    EXPECT_FLOAT_EQ(mapping->getFormantShiftUp(), 0.0f);
    EXPECT_FLOAT_EQ(mapping->getPitch(), 0.0f);
    mapping->setPitch(1.0f); // nothing without a phrase
    EXPECT_FLOAT_EQ(mapping->getPitch(), 0.0f);
}

TEST_F(KeyMappingPhraseTest, AKeyMappingFileCarriesItsPhrase)
{
    KTRef<QVArrangement> phrase = makePhrase(100.0, 1.0);
    KTRef<OVKeyMapping> mapping = makeMapping();
    mapping->setArrangement(phrase.get());
    mapping->setGain(0.75f);
    OVKeyMapping* loaded = archiveRoundTrip(mapping.get());
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->getArrangement(), nullptr);
    // The phrase is written in full with the mapping, so reading makes a second object with the
    // same contents.
    EXPECT_NE(loaded->getArrangement(), phrase.get());
    EXPECT_DOUBLE_EQ(loaded->getArrangement()->getTimeTrack()->getFirstTimeDefinition()->getTempo(), 100.0);
    EXPECT_FLOAT_EQ(loaded->getGain(), 0.75f);
    // Run last on the phrase that was read. There is no expectation after it: the call only has to
    // come through on a loaded mapping.
    loaded->initArrangementAfterLoading();
}

} // namespace
