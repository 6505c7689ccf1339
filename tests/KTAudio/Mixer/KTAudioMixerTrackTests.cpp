// Mixer tracks: what decides whether a track is processed (mute, solo, groups,
// the permanently processed track), the sends and the idle countdown.
#include "KTAudioMixerTestSupport.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTFoundation/Model/KTUndoManager.h"

namespace {
// A root above the mixer that owns the undo manager, as a document does.
class UndoRoot : public KTModelObject {
public:
    // A plain pointer that keeps nothing alive: the test's own KTRef holds the manager and must do
    // so while undo steps are made.
    KTUndoManager* undo = nullptr;
    KTUndoManager* getUndoManager() override { return undo; }
};
} // namespace

TEST_F(MixerTest, SoloingOneTrackLeavesOnlyThePermanentAndInvisibleOnesProcessed)
{
    KTAudioMixerTrack* t[4];
    for (auto& track : t)
        track = addTrack(1, 1.0f);
    // One track is soloed, one invisible and one permanently processed, which leaves t[1] as the
    // single track that the solo may silence.
    t[2]->setIsInvisible(true);
    mixer->setPermanentlyProcessedTrack(t[3]);
    t[0]->setIsSolo(true);
    EXPECT_TRUE(mixer->isAnyTrackSolo());
    EXPECT_TRUE(t[0]->isGoingToProcess());
    EXPECT_FALSE(t[1]->isGoingToProcess());
    EXPECT_TRUE(t[2]->isGoingToProcess());
    EXPECT_TRUE(t[3]->isGoingToProcess());
    mixer->resetTrackSolo();
    EXPECT_TRUE(t[1]->isGoingToProcess());
}

TEST_F(MixerTest, AMutedTrackIsSilentAndNeitherPulledNorSummed)
{
    KTAudioMixerTrack* loud = addTrack(1, 1.0f);
    KTAudioMixerTrack* quiet = addTrack(1, 0.25f);
    loud->setIsMuted(true);
    start();
    ping();
    EXPECT_EQ(out(0), 0.25f);
    // The output alone could not tell a skipped track from one rendered and thrown away, so the
    // source's own counter shows that it was never asked for samples.
    EXPECT_EQ(sourceOf(loud)->pulls, 0);
    loud->setIsApplicationMuted(false);
    loud->setIsMuted(false);
    // The application's mute is separate from the user's and silences a track by itself: the sum
    // is 1.0 and not 1.25.
    quiet->setIsApplicationMuted(true);
    ping();
    EXPECT_EQ(out(0), 1.0f);
}

TEST_F(MixerTest, SoloAndMuteFollowTheGroups)
{
    KTAudioMixerTrack* group = addTrack(2, 0, 0, KTAudioMixerGroupTrack);
    KTAudioMixerTrack* a = addTrack(1, 1.0f);
    KTAudioMixerTrack* b = addTrack(1, 1.0f);
    ASSERT_TRUE(a->setOutGroupTrack(group));
    ASSERT_TRUE(b->setOutGroupTrack(group));

    // Solo travels upwards, because a soloed member would stay unheard if its group were silenced.
    // The group keeps its solo until the last soloed member gives it up.
    a->setIsSoloSyncingDependentTracks(true);
    EXPECT_TRUE(group->isSolo()) << "a soloed member solos its group";
    b->setIsSoloSyncingDependentTracks(true);
    a->setIsSoloSyncingDependentTracks(false);
    EXPECT_TRUE(group->isSolo()) << "another member is still soloed";
    b->setIsSoloSyncingDependentTracks(false);
    EXPECT_FALSE(group->isSolo()) << "unsoloed with its last soloed member";

    // Mute travels downwards, from the group to its members.
    group->setIsMutedSyncingDependentTracks(true);
    EXPECT_TRUE(a->isMuted());
    EXPECT_TRUE(b->isMuted());
    // The group is unmuted again first, or the check after the member's mute would find it muted
    // for another reason.
    group->setIsMutedSyncingDependentTracks(false);
    a->setIsMutedSyncingDependentTracks(true);
    EXPECT_FALSE(group->isMuted()) << "muting never goes up";
}

TEST_F(MixerTest, SendsKeepTheirLevelWhileBypassed)
{
    KTAudioMixerTrack* track = addTrack(1, 1.0f);
    KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
    mixer->addAux(aux.get());
    ASSERT_EQ(track->getAuxGainCount(), 1);
    track->setIsAuxBypassingAtIndex(true, 0);
    EXPECT_TRUE(track->isAuxBypassingAtIndex(0)) << "a send of 0 cannot change its state";
    track->setAuxGainFloatValueAtIndex(0.5f, 0);
    // The bypass is set again now that the send has a level. A level given meanwhile is stored, so
    // 0.7 can be read back although no samples go to the aux.
    track->setIsAuxBypassingAtIndex(true, 0);
    track->setAuxGainFloatValueAtIndex(0.7f, 0);
    EXPECT_TRUE(track->isAuxBypassingAtIndex(0));
    EXPECT_FALSE(track->hasSamplesForAuxAtIndex(0));
    EXPECT_FLOAT_EQ(track->getAuxGainFloatValueAtIndex(0), 0.7f);
    track->setIsAuxBypassingAtIndex(false, 0);
    EXPECT_TRUE(track->hasSamplesForAuxAtIndex(0));
    // Removing the aux also takes away the track's send for it, so indices of sends are good only
    // for the mixer's present auxes.
    mixer->removeAux(aux.get());
    EXPECT_EQ(track->getAuxGainCount(), 0);
}

TEST_F(MixerTest, AnIdleTrackRingsOnForTenSlicesThenStopsUntilItsSourcePlaysAgain)
{
    KTAudioMixerTrack* track = addTrack(1, 1.0f);
    KTRef<GainEffect> effect = KTRef<GainEffect>::adopt(KTNewObject<GainEffect>());
    // The mixer adds the insert slot to its tracks, and the effect is then put into this track's
    // slot. With its factor of 2 the source's 1.0 comes out as 2.0.
    mixer->addNewInsert();
    track->getInsertAtIndex(0)->setProcessor(effect.get());
    start();
    ping();
    EXPECT_EQ(out(0), 2.0f);
    // Switched off, the source reports an empty processed range along with its silence, and that
    // is how the track learns that it has gone idle.
    sourceOf(track)->on = false;
    const int before = effect->slices;
    // Fifteen slices are more than the ten of the countdown, so a count of exactly ten shows both
    // that the effect's tail was rendered and that the effect then stopped.
    for (int i = 0; i < 15; ++i)
        ping();
    EXPECT_EQ(effect->slices - before, 10);
    // The count is taken after the countdown, so the one reset checked below belongs to the waking
    // slice. That same slice already carries the signal.
    const int resets = sourceOf(track)->resets;
    sourceOf(track)->on = true;
    ping();
    EXPECT_EQ(out(0), 2.0f);
    EXPECT_EQ(sourceOf(track)->resets, resets + 1) << "old tails are cleared first";
}

TEST_F(MixerTest, RoutingTextsChooseMainAGroupOrChannels)
{
    KTAudioMixerTrack* group = addTrack(2, 0, 0, KTAudioMixerGroupTrack);
    // Routing texts are matched against group titles, so a group called "Main" could not be told
    // from the main out. The title is refused and stays null.
    group->setTitle(KTSTR("Main"));
    EXPECT_EQ(group->getTitle(), nullptr) << "a group cannot be called Main";
    group->setTitle(KTSTR("Bus"));
    KTAudioMixerTrack* track = addTrack(2, 1, 1);
    ASSERT_TRUE(track->setOutChannelStringValue(KTSTR("Bus")));
    EXPECT_EQ(track->getOutGroupTrack(), group);
    EXPECT_FALSE(track->isRoutedToMainOut());
    // Choosing channels takes the track out of its group. The pair is accepted although the device
    // has just two outputs.
    ASSERT_TRUE(track->setOutChannelStringValue(KTSTR("3-4")));
    EXPECT_EQ(track->getOutGroupTrack(), nullptr);
    EXPECT_EQ(track->getOutChannelFirstIndex(), 2);
    EXPECT_EQ(track->getOutChannelCount(), 2);
    ASSERT_TRUE(track->setOutChannelStringValue(KTSTR("Main")));
    EXPECT_TRUE(track->isRoutedToMainOut());
    // A text that is neither main, nor a group's title, nor channel numbers is refused.
    EXPECT_FALSE(track->setOutChannelStringValue(KTSTR("nothing")));
}

TEST_F(MixerTest, RemovingThePermanentlyProcessedTrackIsUndoneWhole)
{
    KTRef<UndoRoot> root = KTRef<UndoRoot>::adopt(KTNewObject<UndoRoot>());
    KTRef<KTUndoManager> undo = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    root->undo = undo.get();
    // The mixer finds the undo manager through the objects above it, so without this no step would
    // be recorded.
    mixer->setSuperobject(root.get());
    KTAudioMixerTrack* track = addTrack(1, 1.0f);
    KTRef<KTAudioMixerTrack> keep = KTRef<KTAudioMixerTrack>::retain(track);
    mixer->setPermanentlyProcessedTrack(track);
    // A new frame keeps the set-up apart from the removal, so that one undo takes back the removal
    // and nothing before it.
    undo->newUndoFrame();
    mixer->removeTrack(track);
    EXPECT_EQ(mixer->getPermanentlyProcessedTrack(), nullptr);
    undo->newUndoFrame();
    undo->undo();
    // One undo step has to restore three things: the track's place in the list, its permanent
    // processing and its reference to the mixer.
    EXPECT_EQ(mixer->getTrackCount(), 1);
    EXPECT_EQ(mixer->getPermanentlyProcessedTrack(), track);
    EXPECT_EQ(track->getMixer(), mixer.get());
    // The mixer lives on until TearDown while the root ends with this test, so the link between
    // them is cut here.
    mixer->setSuperobject(nullptr);
}

TEST_F(MixerTest, TheObsoleteSetMixerSaysSoAndIsUndoneLikeTheCurrentOne)
{
    KTRef<UndoRoot> root = KTRef<UndoRoot>::adopt(KTNewObject<UndoRoot>());
    KTRef<KTUndoManager> undo = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    root->undo = undo.get();
    mixer->setSuperobject(root.get());
    KTAudioMixerTrack* track = addTrack(1, 1.0f);
    KTRef<KTAudioMixerTrack> keep = KTRef<KTAudioMixerTrack>::retain(track);
    // The frame starts after the track was added, so the undo below reverses setMixer alone and
    // does not remove the track.
    undo->newUndoFrame();
    {
        // The capture lives in its own block so that it counts the message of this one call.
        LogCapture log;
        track->setMixer(nullptr);
        EXPECT_EQ(log.count("KTAudioMixerTrack setMixer() is obsolete."), 1) << "clearing says so too";
    }
    EXPECT_EQ(track->getMixer(), nullptr);
    undo->newUndoFrame();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(track->getMixer(), mixer.get()) << "undo gives the track its mixer back";

    // A track without a mixer has no document above it, hence no undo.
    track->_setMixer(nullptr);
    {
        LogCapture log;
        track->setMixer(mixer.get());
        EXPECT_EQ(log.count("KTAudioMixerTrack setMixer() is obsolete."), 1);
    }
    EXPECT_EQ(track->getMixer(), mixer.get());
    mixer->setSuperobject(nullptr);
}

TEST_F(MixerTest, AReleasedMixerLeavesItsTracksNoMixerAndNoUndoStep)
{
    KTRef<UndoRoot> root = KTRef<UndoRoot>::adopt(KTNewObject<UndoRoot>());
    KTRef<KTUndoManager> undo = KTRef<KTUndoManager>::adopt(KTNewObject<KTUndoManager>());
    root->undo = undo.get();
    // A mixer of the test's own, because the shared one must last until TearDown.
    KTRef<KTAudioMixer> doomed = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
    KTRef<KTAudioMixerTrack> survivor = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    survivor->initWithType(KTAudioMixerAudioTrack);
    ASSERT_TRUE(doomed->addTrack(survivor.get()));
    ASSERT_EQ(survivor->getMixer(), doomed.get());
    // The mixer gets its root after the track was added, so adding it leaves no undo step that
    // would spoil the check at the end.
    doomed->setSuperobject(root.get());
    undo->newUndoFrame();
    LogCapture log;
    // This drops the last reference held here, and the mixer must clear the back reference of a
    // track that outlives it. It does so without the obsolete setter, hence no message.
    doomed = KTRef<KTAudioMixer>();
    EXPECT_EQ(survivor->getMixer(), nullptr);
    EXPECT_EQ(log.count("KTAudioMixerTrack setMixer() is obsolete."), 0);
    undo->newUndoFrame();
    EXPECT_FALSE(undo->canUndo()) << "nothing may bring the released mixer back";
}

namespace {
// An instrument that notes the frame and note of every MIDI event of a slice.
class NoteTaker : public KTAudioProcessor {
public:
    // Room must be reserved before the slice. Events beyond the capacity are not noted, so the
    // vector does not allocate on the audio thread, and without a reserve nothing would be noted
    // at all.
    std::vector<std::pair<int32_t, int>> notes;
    void processSamples(float**, float** output, int32_t frames) override
    {
        // The loop takes events until none is left, even when the list is full, and leaves out
        // those that are not MIDI.
        while (KTAudioProcessorEvent* event = getNextEvent())
            if (event->isMidiEvent() && notes.size() < notes.capacity())
                notes.emplace_back(event->getSampleIndex(), int(event->getMidiEvent()->getNoteNumber()));
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int32_t i = 0; i < frames; ++i)
                output[c][i] = 0.0f;
    }
};
} // namespace

TEST_F(MixerTest, MidiSentIntoAnInstrumentTrackPlaysAtItsPlaceInTheSlice)
{
    KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    track->initWithType(KTAudioMixerInstrumentTrack);
    ASSERT_TRUE(track->getInstrumentMidiInQueue());
    KTRef<NoteTaker> instrument = KTRef<NoteTaker>::adopt(KTNewObject<NoteTaker>());
    instrument->notes.reserve(16);
    track->setOutProcessor(instrument.get());
    mixer->addTrack(track.get());
    start();
    // The slice after the first starts at system time 0 on the offline device.
    KTMidiQueue* queue = track->getInstrumentMidiInQueue();
    // The packets arrive out of order on purpose. At 44.1 kHz 0.001 s is frame 44.1, cut to 44,
    // while 5.0 s lies far beyond the 64 frames and is played at frame 0. Notes 62 and 64 then
    // share frame 0 and keep their order of arrival.
    queue->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createNoteOnEvent(0, 60, 100), 0.001));
    queue->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createNoteOnEvent(0, 62, 100), 0.0));
    queue->receiveEventPacket(KTMidiEventPacket::createWithEvent(KTMidiEvent::createNoteOnEvent(0, 64, 100), 5.0));
    ping();
    ASSERT_EQ(instrument->notes.size(), 3u);
    EXPECT_EQ(instrument->notes[0], std::make_pair(int32_t(0), 62)) << "ordered by frame";
    EXPECT_EQ(instrument->notes[1], std::make_pair(int32_t(0), 64)) << "beyond the slice: at its start";
    EXPECT_EQ(instrument->notes[2], std::make_pair(int32_t(44), 60)) << "1 ms at 44.1 kHz";
}
