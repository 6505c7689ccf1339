// Aux buses, insert slots and equaliser slots.
#include "KTAudioMixerTestSupport.h"

#include "KTAudio/Processors/KTParametricEqualizer.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "tests/KTFoundation/KTRecordingCoder.h"

#include <atomic>
#include <thread>

namespace {
// One row of the send test: how the track and the aux are set up and what the main pair should
// carry.
struct SendCase {
    const char* name;
    KTAudioChannelFormat trackFormat;
    bool preFader;
    bool monoAux;
    float expectLeft, expectRight;
};
} // namespace

TEST_F(MixerTest, AuxSendsReturnHalfTheEffectToTheMainPair)
{
    // Track: left 1, right 3, fader 0.5, send 0.8, routed nowhere audible
    // (channel 3 of a stereo device), so only the aux return sounds.
    const SendCase cases[] = {
        {"mono post-fader", 1, false, false, 0.5f * 0.8f * 0.5f * 1, 0.5f * 0.8f * 0.5f * 1},
        {"stereo post-fader", 2, false, false, 0.5f * 0.4f * 1, 0.5f * 0.4f * 3},
        {"stereo into a mono aux", 2, false, true, 0.5f * 0.4f / 2 * 4, 0.5f * 0.4f / 2 * 4},
    };
    // Fader and send give 0.5 * 0.8 = 0.4, and the return is halved. The stereo track yields 0.5 *
    // 0.4 * 1 = 0.2 and 0.5 * 0.4 * 3 = 0.6. A mono aux receives the mean of 1 and 3, so both
    // sides get 0.4. The mono track reaches each side with a further half, which gives 0.2.
    for (const SendCase& c : cases) {
        KTAudioMixerTrack* track = addTrack(c.trackFormat, 1.0f, 3.0f);
        track->setGainFloatValue(0.5f);
        ASSERT_TRUE(track->setOutChannelStringValue(KTSTR("3")));
        KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
        KTRef<CopyEffect> effect = KTRef<CopyEffect>::adopt(KTNewObject<CopyEffect>());
        // Set before the aux takes the effect, so it already holds when formats are settled.
        effect->monoInOnly = c.monoAux;
        aux->setProcessor(effect.get());
        mixer->addAux(aux.get());
        track->setAuxGainFloatValueAtIndex(0.8f, 0);
        track->setIsAuxBypassingAtIndex(false, 0);
        start();
        ping();
        EXPECT_FLOAT_EQ(out(0), c.expectLeft) << c.name;
        EXPECT_FLOAT_EQ(out(1), c.expectRight) << c.name;
        // Track and aux are removed after each case. Otherwise their signal would add to the next
        // one, and index 0 would still name the old aux.
        device->stop();
        mixer->removeAux(aux.get());
        mixer->removeTrack(track);
    }
}

TEST_F(MixerTest, APreFaderSendIgnoresTheFader)
{
    KTAudioMixerTrack* track = addTrack(1, 1.0f);
    track->setGainFloatValue(0.5f);
    KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
    mixer->addAux(aux.get());
    track->setAuxGainFloatValueAtIndex(0.8f, 0);
    start();
    ping();
    float left[kFrames] = {}, right[kFrames] = {};
    float* buffers[2] = {left, right};
    // Both calls add to the same buffers. The first sends the signal before the fader to two
    // channels, 0.8 each. The second sends it after the fader to one channel, 0.8 * 0.5 = 0.4, so
    // the left ends at 1.2 and the right stays at 0.8.
    runAsAudioThread([&] {
        track->processSamplesForAuxAtIndex(buffers, 0, 2, true, kFrames);
        track->processSamplesForAuxAtIndex(buffers, 0, 1, false, kFrames);
    });
    EXPECT_FLOAT_EQ(left[0], 0.8f + 0.4f);
    EXPECT_FLOAT_EQ(right[0], 0.8f);
}

TEST_F(MixerTest, AnAuxWithoutEffectAddsNothingAndAsksNoTrack)
{
    KTAudioMixerTrack* track = addTrack(1, 1.0f);
    // Muting keeps the direct signal out, so anything heard on the main pair could come only from
    // the aux.
    track->setIsMuted(true);
    KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
    mixer->addAux(aux.get());
    track->setAuxGainFloatValueAtIndex(1.0f, 0);
    start();
    ping();
    EXPECT_EQ(out(0), 0.0f);
}

TEST_F(MixerTest, InsertAndEqualiserSlotsRunInOrderAndABypassedSlotIsSkippedButKeepsRunning)
{
    KTAudioMixerTrack* track = addTrack(2, 1.0f, 1.0f);
    mixer->addNewEqualizer();
    mixer->addNewInsert();
    mixer->addNewInsert();
    KTRef<GainEffect> doubler = KTRef<GainEffect>::adopt(KTNewObject<GainEffect>());
    KTRef<GainEffect> tripler = KTRef<GainEffect>::adopt(KTNewObject<GainEffect>());
    tripler->factor = 3.0f;
    start();
    // Slot 1 is used and slot 0 stays empty, so the signal also has to pass an empty slot. With
    // the equaliser's factor of 3 and the insert's factor of 2 the input of 1 becomes 6.
    track->getInsertAtIndex(1)->setProcessor(doubler.get());
    track->getEqualizerAtIndex(0)->setProcessor(tripler.get());
    EXPECT_TRUE(doubler->isRunning()) << "a slot of a running mixer starts its effect at once";
    EXPECT_EQ(doubler->getInputChannelFormat(), KTAudioChannelFormatStereo);
    ping();
    EXPECT_EQ(out(0), 6.0f);
    track->getInsertAtIndex(1)->setIsBypassing(true);
    ping();
    // The bypassed doubler drops out and the factor of 3 remains. The effect is kept running, so
    // it can come back without a restart.
    EXPECT_EQ(out(0), 3.0f);
    EXPECT_TRUE(doubler->isRunning());
    EXPECT_FALSE(track->canSetChannelFormat()) << "an insert holds an effect";
    track->getInsertAtIndex(1)->setIsBypassing(false);
    ping();
    EXPECT_EQ(out(0), 6.0f);
}

TEST_F(MixerTest, RemovingOneInsertTakesTheLastEmptySlot)
{
    KTAudioMixerTrack* track = addTrack(1, 1.0f);
    for (int i = 0; i < 3; ++i)
        mixer->addNewInsert();
    KTRef<GainEffect> first = KTRef<GainEffect>::adopt(KTNewObject<GainEffect>());
    KTRef<GainEffect> last = KTRef<GainEffect>::adopt(KTNewObject<GainEffect>());
    track->getInsertAtIndex(0)->setProcessor(first.get());
    track->getInsertAtIndex(2)->setProcessor(last.get());
    // Slots 0 and 2 are filled, so the empty one in the middle goes and the last effect moves from
    // index 2 to index 1. Neither effect is lost.
    mixer->removeOneInsert();
    ASSERT_EQ(track->getInserts()->getCount(), 2);
    EXPECT_EQ(track->getInsertAtIndex(0)->getProcessor(), first.get());
    EXPECT_EQ(track->getInsertAtIndex(1)->getProcessor(), last.get());
    EXPECT_EQ(mixer->getInsertCount(), 2);
}

TEST_F(MixerTest, AutoconfigurationKeepsOneFreeAuxAndOneFreeSlotColumn)
{
    addTrack(1, 1.0f);
    mixer->autoconfigInsertsAndAUXs();
    EXPECT_EQ(mixer->getAuxCount(), 1);
    EXPECT_EQ(mixer->getInsertCount(), 1);
    EXPECT_EQ(mixer->getEqualizerCount(), 1);
    // The slots made by the first call are still empty and count as the free ones, so a second
    // call must not add more.
    mixer->autoconfigInsertsAndAUXs();
    EXPECT_EQ(mixer->getAuxCount(), 1);
    EXPECT_EQ(mixer->getInsertCount(), 1);
    EXPECT_EQ(mixer->getEqualizerCount(), 1);
}

TEST_F(MixerTest, AnEqualiserSlotOwnsItsEqualiserAsSuperobject)
{
    KTAudioMixerTrack* track = addTrack(1, 1.0f);
    mixer->addNewEqualizer();
    KTAudioMixerEqualizer* slot = track->getEqualizerAtIndex(0);
    KTRef<KTPeakingEqualizer> eq = KTRef<KTPeakingEqualizer>::adopt(KTNewObject<KTPeakingEqualizer>());
    KTRef<KTPeakingEqualizer> other = KTRef<KTPeakingEqualizer>::adopt(KTNewObject<KTPeakingEqualizer>());
    slot->setProcessor(eq.get());
    // Setting the same equaliser again must leave it attached: letting go of the old one must not
    // clear the superobject of the new one when both are the same object.
    slot->setProcessor(eq.get());
    EXPECT_EQ(slot->getProcessor(), eq.get());
    EXPECT_EQ(eq->getSuperobject(), slot);
    slot->setProcessor(other.get());
    EXPECT_EQ(eq->getSuperobject(), nullptr);
    EXPECT_EQ(other->getSuperobject(), slot);
    EXPECT_TRUE(track->containsAudioProcessor(other.get()));
}

// A slot's archive names its track, but only the track that holds the slot
// (which sets itself when it wakes) is its track: an archive may name one
// that does not hold it, and that track may be freed first.
TEST_F(MixerTest, ASlotIsReadWithoutTheTrackItsArchiveNames)
{
    for (bool equalizer : {false, true}) {
        SCOPED_TRACE(equalizer ? "equaliser slot" : "insert slot");
        KTRef<KTAudioMixerTrack> named = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
        named->initWithType(KTAudioMixerAudioTrack);
        KTRef<KTReferenceRecordingCoder> coder = KTRef<KTReferenceRecordingCoder>::adopt(KTReferenceRecordingCoder::make());
        coder->versions[equalizer ? "KTAudioMixerEqualizer" : "KTAudioMixerInsert"] = equalizer ? 2 : 4;
        // The archive is written by hand in the order in which the slot reads it: the reference to
        // the track, a null object and a flag. A change to the slot's format has to be followed
        // here.
        coder->encodeObjectReference(named.get());
        coder->encodeObject(nullptr);
        coder->encodeBool(false);
        KTRef<KTAudioMixerInsert> slot = equalizer ? KTRef<KTAudioMixerInsert>::adopt(KTNewObject<KTAudioMixerEqualizer>())
                                                   : KTRef<KTAudioMixerInsert>::adopt(KTNewObject<KTAudioMixerInsert>());
        slot->initWithCoder(coder.get());
        EXPECT_EQ(slot->getTrack(), nullptr);
        // The coder is dropped first because it may still refer to the track. After the next line
        // the test holds no reference to the track either, and the slot must answer without
        // touching it.
        coder = KTRef<KTReferenceRecordingCoder>();
        named = KTRef<KTAudioMixerTrack>();
        EXPECT_EQ(slot->getMixer(), nullptr) << "no track to ask, freed or not";
    }
}

TEST_F(MixerTest, AnEffectThatCannotTakeTheTrackFormatStaysStoppedAndIsSkipped)
{
    KTAudioMixerTrack* track = addTrack(1, 1.0f);
    mixer->addNewInsert();
    // The effect keeps its default of not taking mono, and the track is mono, so the slot cannot
    // start it.
    KTRef<CopyEffect> stereoOnly = KTRef<CopyEffect>::adopt(KTNewObject<CopyEffect>());
    start();
    LogCapture lines;
    track->getInsertAtIndex(0)->setProcessor(stereoOnly.get());
    EXPECT_FALSE(stereoOnly->isRunning());
    ping();
    // The track's own signal passes unchanged, so a refused effect does not silence the track.
    EXPECT_EQ(out(0), 1.0f);
}

TEST_F(MixerTest, SlotEffectsThatCannotWorkInPlaceAreSkippedAndNamedOnceWhenTheTrackStops)
{
    KTAudioMixerTrack* track = addTrack(2, 1.0f, 1.0f);
    mixer->addNewEqualizer();
    mixer->addNewInsert();
    KTRef<GainEffect> equalizer = KTRef<GainEffect>::adopt(KTNewObject<GainEffect>());
    KTRef<GainEffect> insert = KTRef<GainEffect>::adopt(KTNewObject<GainEffect>());
    equalizer->worksInPlace = false;
    insert->worksInPlace = false;
    start();
    track->getEqualizerAtIndex(0)->setProcessor(equalizer.get());
    track->getInsertAtIndex(0)->setProcessor(insert.get());
    LogCapture lines;
    ping();
    ping();
    EXPECT_EQ(out(0), 1.0f);
    // Neither effect was called for a slice, so they were skipped and not run with a discarded
    // result.
    EXPECT_EQ(equalizer->slices + insert->slices, 0);
    EXPECT_TRUE(lines.lines().empty()) << "the audio thread writes no log";
    // What the audio thread noticed is written when the device stops. Two slices met the problem,
    // yet there is one line for each kind of slot.
    device->stop();
    EXPECT_EQ(lines.count("EQ cannot process input buffers. Ignoring."), 1);
    EXPECT_EQ(lines.count("Insert effect cannot process input buffers. Ignoring."), 1);
}

TEST_F(MixerTest, SwapsAndFormatChangesWhileSlicesRunNeverMeetAHalfEditedTrack)
{
    KTAudioMixerTrack* track = addTrack(2, 0.5f, 0.5f);
    mixer->addNewInsert();
    KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
    mixer->addAux(aux.get());
    track->setAuxGainFloatValueAtIndex(0.5f, 0);
    start();
    std::atomic<bool> done{false};
    std::atomic<int> slices{0};
    // This thread plays the audio device's part and runs slices without a pause while the main
    // thread edits the same track and aux.
    std::thread audio([&] {
        // The thread's own pool, made before real-time work and given back at its end.
        KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
        pool->setCapacity(8192);
        while (!done.load()) {
            device->ping();
            slices.fetch_add(1);
        }
        pool->release();
    });
    for (int i = 0; i < 100; ++i) {
        // A pool per round gives back the temporary objects of the edits, so they do not pile up
        // over the 100 rounds.
        KTScopedAutoreleasePool pool;
        KTRef<GainEffect> effect = KTRef<GainEffect>::adopt(KTNewObject<GainEffect>());
        // Each third round, beginning with the first, empties the slot, so the slices meet
        // insertion, replacement and removal.
        track->getInsertAtIndex(0)->setProcessor(i % 3 ? effect.get() : nullptr);
        KTRef<CopyEffect> send = KTRef<CopyEffect>::adopt(KTNewObject<CopyEffect>());
        aux->setProcessor(send.get());
        track->setChannelFormat(i % 2 ? KTAudioChannelFormatMono : KTAudioChannelFormatStereo);
        // Waits for two more slices after the edits. The first one counted may have begun before
        // them, but the second began afterwards and so has met the new state.
        const int seen = slices.load();
        while (slices.load() < seen + 2)
            std::this_thread::yield();
    }
    // The thread uses done, slices and device by reference, so it has to be joined before they go.
    // Destroying a thread that is still joinable would also end the program.
    done.store(true);
    audio.join();
    // 100 rounds that each wait for two slices give at least 200.
    EXPECT_GE(slices.load(), 200);
}
