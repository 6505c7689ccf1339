// The mixer's slice: summing with fader, balance and output gains, metering,
// group ordering, the edit handshake, and its channel texts and track lists.
#include "KTAudioMixerTestSupport.h"

#include "KTAudio/Processors/KTAudioFilePlayer.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"

// Renders slices of constant signals through a mixer on an offline device and compares single
// samples with sums worked out by hand. A test builds its tracks, gains and routing first, then
// start runs the device and ping renders a slice of 64 frames on the audio thread, after which out
// reads the device's buffers. Changes made between two pings must show in the later slice. Tests
// that need another channel count detach the mixer, attach a device of their own and give the
// mixer back to the shared device at the end. The remaining tests check texts, track lists,
// refused edits and archives without rendering.
TEST_F(MixerTest, WithoutTracksTheOutputIsSilentAndTheMetersStayAtZero)
{
    start();
    // The sample is dirtied by hand so that the zero read below proves that rendering overwrites
    // the buffer. Without this, a slice that wrote nothing could pass as silence.
    device->getDeviceOutputBuffers()[0][5] = 0.7f;
    ping();
    EXPECT_EQ(out(0, 5), 0.0f);
    EXPECT_EQ(out(1, 5), 0.0f);
    EXPECT_EQ(mixer->getMaxUVOfChannelAtIndex(0), 0.0f);
    EXPECT_EQ(mixer->getOutputChannelCount(), 2);
}

// One routing case: the track's format, balance and routing text, and the samples expected on the
// first two output channels. The text counts channels from one, so "1-2" means the indices 0 and
// 1.
struct SumCase {
    const char* name;
    KTAudioChannelFormat format;
    float pan;
    const char* routing;
    float expectLeft, expectRight;
};

// The balance lowers only the side it turns away from: half left keeps 1 * 0.5 = 0.5 on the left
// and gives 3 * 0.5 * 0.5 = 0.75 on the right. Stereo into a single channel is averaged, (1 + 3) /
// 2 * 0.5 = 1.0, whatever the balance.
TEST_F(MixerTest, TracksAddTheirSignalWithFaderAndBalanceToTheirChannels)
{
    // Sources give left 1 (mono 1) and right 3; the fader is 0.5.
    const SumCase cases[] = {
        {"mono at centre to main", 1, 0.0f, "Main", 0.5f, 0.5f},
        {"stereo at centre to main", 2, 0.0f, "Main", 0.5f, 1.5f},
        {"stereo hard right", 2, 1.0f, "Main", 0.0f, 1.5f},
        {"stereo half left", 2, -0.5f, "Main", 0.5f, 0.75f},
        {"stereo to one channel ignores the pan", 2, 0.7f, "1", 1.0f, 0.0f},
        {"mono to the second channel", 1, 0.0f, "2", 0.0f, 0.5f},
        {"stereo to the pair 1-2", 2, 0.0f, "1-2", 0.5f, 1.5f},
    };
    // The device runs through the whole table, so every track joins and leaves a running mixer.
    start();
    for (const SumCase& c : cases) {
        KTAudioMixerTrack* track = addTrack(c.format, 1.0f, 3.0f);
        track->setGainFloatValue(0.5f);
        track->setPanFloatValue(c.pan);
        EXPECT_TRUE(track->setOutChannelStringValue(KTString::createWithCString(c.routing)));
        ping();
        EXPECT_FLOAT_EQ(out(0, 10), c.expectLeft) << c.name;
        EXPECT_FLOAT_EQ(out(1, 10), c.expectRight) << c.name;
        // The track has to go before the next case, or its signal would be added to the following
        // sums. The helper kept no reference of its own, so the pointer is not to be used after
        // this.
        mixer->removeTrack(track);
    }
}

TEST_F(MixerTest, OutputGainsScaleTheSumAndTheMetersFollowThePeaks)
{
    // Two mono tracks at centre put 0.8 + 0.7 = 1.5 on both channels. The output gain of 0.5 then
    // makes 0.75 on channel 0, while channel 1 stays at 1.5 and goes over full scale.
    addTrack(1, 0.8f);
    addTrack(1, 0.7f);
    mixer->setGainForOutputChannelAtIndex(0.5f, 0);
    mixer->setGainForOutputChannelAtIndex(3.0f, 7); // beyond the channels: ignored
    // An index beyond the channels reads as the initial gain, which shows that the 3.0 was not
    // stored anywhere it could be read back.
    EXPECT_EQ(mixer->getGainForOutputChannelAtIndex(7), mixer->getInitialOutputGain());
    start();
    ping();
    EXPECT_FLOAT_EQ(out(0), 0.75f);
    EXPECT_FLOAT_EQ(out(1), 1.5f);
    // This fails only for a mixer that clipped but noted a peak below 1.5. Together with the next
    // check it demands both the clip flag and the full peak.
    EXPECT_FALSE(mixer->didClip() && mixer->getMaxClippingUV() < 1.5f);
    EXPECT_TRUE(mixer->didClip());
    // Reading with reset clears the meter of that one channel, so channel 1 is zero afterwards and
    // channel 0 still holds its peak.
    EXPECT_FLOAT_EQ(mixer->getAndResetMaxUVOfChannelAtIndex(1), 1.5f);
    EXPECT_EQ(mixer->getMaxUVOfChannelAtIndex(1), 0.0f);
    EXPECT_FLOAT_EQ(mixer->getMaxUVOfChannelAtIndex(0), 0.75f) << "kept until read";
}

TEST_F(MixerTest, TheMasterGainSetsTheMainOutPair)
{
    // The main pair is still the first two channels here, so the master gain can be read back as
    // the output gain of the indices 0 and 1.
    mixer->setMasterGainFloatValue(0.5f);
    EXPECT_FLOAT_EQ(mixer->getMasterGainFloatValue(), 0.5f);
    EXPECT_FLOAT_EQ(mixer->getGainForOutputChannelAtIndex(0), 0.5f);
    EXPECT_FLOAT_EQ(mixer->getGainForOutputChannelAtIndex(1), 0.5f);
    // The main out must be a pair starting at an even index. The expected strings are the asserted
    // expressions themselves, so rewording a condition in the mixer means changing it here too.
    EXPECT_EQ(assertionRaisedBy([&] { mixer->setMainOutChannel(1, 2); }), "(firstIndex % 2) == 0");
    EXPECT_EQ(assertionRaisedBy([&] { mixer->setMainOutChannel(2, 1); }), "channelCount == 2");
    // Texts count from one and indices from zero: "3-4" gives the first index 2.
    mixer->setMainOutChannelStringValue(KTSTR("3-4"));
    EXPECT_EQ(mixer->getMainOutChannelFirstIndex(), 2);
    mixer->setMainOutChannelStringValue(KTSTR("3"));
    EXPECT_EQ(mixer->getMainOutChannelFirstIndex(), 2) << "one part only: ignored";
    EXPECT_EQ(textOf(mixer->getMainOutChannelStringValue()), "3-4");
}

TEST_F(MixerTest, ChannelTextsAndTheRoutingLists)
{
    // Index 2 with two channels reads "3-4" and with one channel "3". A count of three has no text
    // form and gives an empty string.
    EXPECT_EQ(textOf(KTAudioMixer::getStringForFirstChannelIndexAndChannelCount(2, 2)), "3-4");
    EXPECT_EQ(textOf(KTAudioMixer::getStringForFirstChannelIndexAndChannelCount(2, 1)), "3");
    EXPECT_EQ(textOf(KTAudioMixer::getStringForFirstChannelIndexAndChannelCount(2, 3)), "");
    EXPECT_EQ(KTAudioMixer::getFirstChannelIndexOfStringValue(KTSTR("3-4")), 2);
    EXPECT_EQ(KTAudioMixer::getChannelCountOfStringValue(KTSTR("3")), 1);
    EXPECT_EQ(KTAudioMixer::getChannelCountOfStringValue(KTSTR("3-4")), 2);

    // The mixer lets go of the shared device before it takes one with three outputs, which makes
    // the last pair incomplete.
    mixer->setAudioDevice(nullptr);
    TestDevice* three = keep(new TestDevice(3, false));
    three->_initNewObject();
    mixer->setAudioDevice(three);
    KTAudioMixerTrack* group = addTrack(2, 0, 0, KTAudioMixerGroupTrack);
    group->setTitle(KTSTR("Bus"));
    std::vector<std::string> texts;
    KTList* list = mixer->getOutChannelStrings();
    for (int i = 0; i < list->getCount(); ++i)
        texts.push_back(textOf(static_cast<KTString*>(list->getObjectAtIndex(i))));
    // The order is main, single channels, pairs, then group titles. With three channels the pair
    // "3-4" is still offered although channel 4 does not exist.
    EXPECT_EQ(texts, (std::vector<std::string>{"Main", "1", "2", "3", "1-2", "3-4", "Bus"}));
    EXPECT_EQ(mixer->getMainOutChannelStrings()->getCount(), 2);
    mixer->setAudioDevice(nullptr);
    mixer->setAudioDevice(device);
}

TEST_F(MixerTest, AGroupIsPreparedAfterEveryGroupRoutedIntoItWhateverTheMixingOrder)
{
    // B is created first, so going through the tracks in their list order would reach B before A's
    // signal had arrived there.
    KTAudioMixerTrack* b = addTrack(2, 0, 0, KTAudioMixerGroupTrack);
    KTAudioMixerTrack* a = addTrack(2, 0, 0, KTAudioMixerGroupTrack);
    KTAudioMixerTrack* member = addTrack(2, 1.0f, 2.0f);
    ASSERT_TRUE(member->setOutGroupTrack(a));
    ASSERT_TRUE(a->setOutGroupTrack(b));
    a->setGainFloatValue(0.5f);
    start();
    ping();
    EXPECT_FLOAT_EQ(out(0), 0.5f) << "member into A, A (half) into B, B to main";
    EXPECT_FLOAT_EQ(out(1), 1.0f);
    // Only tracks routed directly into the group count, which for A is the single member.
    EXPECT_EQ(mixer->getTracksForGroupTrack(a)->getCount(), 1);
}

TEST_F(MixerTest, GroupRoutingThatWouldCloseALoopIsRefused)
{
    KTAudioMixerTrack* a = addTrack(2, 0, 0, KTAudioMixerGroupTrack);
    KTAudioMixerTrack* b = addTrack(2, 0, 0, KTAudioMixerGroupTrack);
    KTAudioMixerTrack* plain = addTrack(1, 1.0f);
    a->setTitle(KTSTR("A"));
    ASSERT_TRUE(a->setOutGroupTrack(b));
    EXPECT_FALSE(b->setOutGroupTrack(a));
    // Routing by text meets the same refusal, since "A" is the title of the group that already
    // feeds B.
    EXPECT_FALSE(b->setOutChannelStringValue(KTSTR("A")));
    EXPECT_FALSE(a->setOutGroupTrack(a));
    EXPECT_FALSE(a->setOutGroupTrack(plain)) << "only group tracks take tracks in";
    // A refused route leaves the earlier one alone: B still has no group and goes to main.
    EXPECT_EQ(b->getOutGroupTrack(), nullptr);
    EXPECT_TRUE(b->isRoutedToMainOut());
    start();
    ping(); // ends
}

TEST_F(MixerTest, AStructuralEditInProgressSilencesTheSlice)
{
    addTrack(1, 1.0f);
    start();
    ping();
    EXPECT_EQ(out(0), 1.0f);
    // From here until the matching _didEditObjectGraph the graph counts as half changed, and a
    // slice gives silence instead of reading it. The two calls must be paired, or the mixer would
    // stay silent.
    mixer->_willEditObjectGraph();
    ping();
    EXPECT_EQ(out(0), 0.0f);
    mixer->_didEditObjectGraph();
    ping();
    EXPECT_EQ(out(0), 1.0f);
}

TEST_F(MixerTest, TracksAddedAndRemovedWhileRunningStartAndStop)
{
    start();
    KTAudioMixerTrack* track = addTrack(2, 0.25f, 0.5f);
    EXPECT_TRUE(track->isRunning());
    ping();
    EXPECT_EQ(out(1), 0.5f);
    // The mixer's reference goes with the removal, so the test holds its own to go on asking the
    // track afterwards.
    KTRef<KTAudioMixerTrack> keep = KTRef<KTAudioMixerTrack>::retain(track);
    mixer->removeTrack(track);
    EXPECT_FALSE(track->isRunning());
    EXPECT_EQ(track->getMixer(), nullptr);
    ping();
    EXPECT_EQ(out(1), 0.0f);
    EXPECT_FALSE(mixer->addTrack(nullptr));
    EXPECT_TRUE(mixer->addTrack(track));
    EXPECT_FALSE(mixer->addTrack(track)) << "already in";
}

TEST_F(MixerTest, ChangingTheChannelFormatOfARunningTrackFollowsAtOnce)
{
    // A mono source fills just its first channel, so the 3 is unheard and both outputs carry 1. In
    // stereo the right output becomes 3, which tells the two formats apart.
    KTAudioMixerTrack* track = addTrack(1, 1.0f, 3.0f);
    start();
    ping();
    EXPECT_EQ(out(1), 1.0f);
    track->setChannelFormat(KTAudioChannelFormatStereo);
    EXPECT_TRUE(track->isRunning());
    // Had the format change left its edit open, the following slice would be silent.
    EXPECT_FALSE(mixer->isEditingObjectGraph());
    ping();
    EXPECT_EQ(out(1), 3.0f);
    EXPECT_EQ(assertionRaisedBy([&] { track->setChannelFormat(6); }), "format == KTAudioChannelFormatMono || format == KTAudioChannelFormatStereo");
}

TEST_F(MixerTest, TrackOrdersMustHoldEveryTrack)
{
    KTAudioMixerTrack* a = addTrack(1, 1);
    KTAudioMixerTrack* b = addTrack(1, 1);
    KTAudioMixerTrack* c = addTrack(1, 1);
    EXPECT_FALSE(mixer->takeTrackOrder(KTList::createWithObjects(a, b, nullptr)));
    // Three entries for three tracks, yet A stands twice and C is absent, so comparing the counts
    // would not be enough to refuse this list.
    EXPECT_FALSE(mixer->takeTrackOrder(KTList::createWithObjects(a, a, b, nullptr)));
    // A partial list is accepted here: the named tracks come first and the others follow in their
    // former order, so A, B, C becomes C, A, B.
    EXPECT_TRUE(mixer->takeTrackOrderOfPlayOfTracks(KTList::createWithObjects(c, nullptr)));
    EXPECT_EQ(mixer->getTrackAtIndex(0), c);
    EXPECT_EQ(mixer->getTrackAtIndex(1), a);
    EXPECT_EQ(mixer->getTrackAtIndex(2), b);
    b->setIsInvisible(true);
    EXPECT_EQ(mixer->getVisibleTrackCount(), 2);
}

TEST_F(MixerTest, MixerArchivesKeepTracksAuxesSlotsAndGains)
{
    // The group is added first and so has index 0 in the copy, with the track that feeds it at
    // index 1.
    KTAudioMixerTrack* group = addTrack(2, 0, 0, KTAudioMixerGroupTrack);
    group->setTitle(KTSTR("Drums"));
    KTAudioMixerTrack* track = addTrack(2, 1, 1);
    track->setTitle(KTSTR("Kick"));
    track->setGainFloatValue(0.25f);
    track->setPanFloatValue(-0.5f);
    ASSERT_TRUE(track->setOutGroupTrack(group));
    KTRef<KTAudioMixerAux> aux = KTRef<KTAudioMixerAux>::adopt(KTNewObject<KTAudioMixerAux>());
    // The aux must be in the mixer before the send is set, because a track has one send for each
    // aux of its mixer.
    mixer->addAux(aux.get());
    track->setAuxGainFloatValueAtIndex(0.6f, 0);
    mixer->addNewInsert();
    mixer->addNewEqualizer();
    mixer->setGainForOutputChannelAtIndex(0.75f, 1);

    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(mixer.get());
    ASSERT_TRUE(data);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    KTAudioMixer* copy = KTCast<KTAudioMixer>(unarchiver->getRootObjectForData(data));
    ASSERT_TRUE(copy) << textOf(unarchiver->getReasonString());
    KTRef<KTAudioMixer> keep = KTRef<KTAudioMixer>::retain(copy);
    ASSERT_EQ(copy->getTrackCount(), 2);
    EXPECT_EQ(copy->getAuxCount(), 1);
    EXPECT_EQ(copy->getInsertCount(), 1);
    EXPECT_EQ(copy->getEqualizerCount(), 1);
    EXPECT_FLOAT_EQ(copy->getGainForOutputChannelAtIndex(1), 0.75f);
    KTAudioMixerTrack* kick = copy->getTrackAtIndex(1);
    EXPECT_EQ(textOf(kick->getTitle()), "Kick");
    EXPECT_FLOAT_EQ(kick->getGainFloatValue(), 0.25f);
    EXPECT_FLOAT_EQ(kick->getPanFloatValue(), -0.5f);
    // The reference to the group must lead to the copy's own track, not back to the mixer that was
    // archived.
    EXPECT_EQ(kick->getOutGroupTrack(), copy->getTrackAtIndex(0));
    EXPECT_EQ(kick->getMixer(), copy);
    EXPECT_FLOAT_EQ(kick->getAuxGainFloatValueAtIndex(0), 0.6f);
    EXPECT_EQ(kick->getInserts()->getCount(), 1);
    EXPECT_EQ(kick->getEqualizerAtIndex(0)->getTrack(), kick);
    EXPECT_EQ(textOf(kick->getOutChannelStringValue()), "Main") << "routed to main stays with its group set";
}

TEST_F(MixerTest, ThePreviewPlayerSoundsOnTheMainPairOrOnTheFirstPairWhenThatIsMissing)
{
    KTFilePath* path = KTFilePathForSystemPath((folder + "/preview.wav").c_str());
    {
        // The writer has its own scope and is closed before the same path is opened for reading
        // below.
        KTRef<KTSoundFile> file = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        file->initForWritingAtPathWithFormat(path, KTSoundFileFormatWAVE, 2, 44100, KTAudioSampleFormatFloatLE, 0, nullptr);
        std::vector<float> left(4096, 0.5f), right(4096, -0.25f);
        float* buffers[2] = {left.data(), right.data()};
        file->appendSamples(buffers, 4096);
        file->close();
    }
    KTRef<KTSoundFile> file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(path));
    ASSERT_TRUE(file);
    mixer->setAudioDevice(nullptr);
    TestDevice* four = keep(new TestDevice(4, false));
    four->_initNewObject();
    four->setBufferSize(kFrames);
    four->loadDriver();
    mixer->setAudioDevice(four);
    // The device has the channel indices 0 to 3, so a main pair at 4 and 5 does not exist and the
    // player has to fall back to the first pair.
    mixer->setMainOutChannel(4, 2);
    auto* player = static_cast<KTAudioFilePlayer*>(mixer->getAudioFilePlayer());
    ASSERT_TRUE(player);
    player->setSoundFile(file.get());
    four->run();
    // Two slices are rendered and just the second is examined. They use 128 of the file's 4096
    // frames, so the player is far from its end.
    for (int i = 0; i < 2; ++i)
        runAsAudioThread([&] { four->ping(); });
    EXPECT_FLOAT_EQ(four->getDeviceOutputBuffers()[0][10], 0.5f);
    EXPECT_FLOAT_EQ(four->getDeviceOutputBuffers()[1][10], -0.25f);
    EXPECT_EQ(four->getDeviceOutputBuffers()[2][10], 0.0f);
    // TearDown stops the shared device only, so this one is stopped here before the mixer leaves
    // it.
    four->stop();
    mixer->setAudioDevice(nullptr);
    mixer->setAudioDevice(device);
}

TEST_F(MixerTest, AReadTrackKnowsOnlyTheMixerThatHoldsIt)
{
    addTrack(2, 1, 1);
    // A track that names the mixer without being one of its tracks, as a
    // damaged archive may have it: once that mixer is gone, the track must not
    // reach it.
    KTRef<KTAudioMixerTrack> stray = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    stray->initWithType(KTAudioMixerAudioTrack);
    // This sets the track's back reference and nothing else; the mixer's list still holds one
    // track, as the count of the copy confirms.
    stray->_setMixer(mixer.get());
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    // Both go into one archive, so the stray's reference to the mixer is written beside the mixer
    // itself and could be resolved on reading.
    KTData* data = archiver->getDataForRootObject(KTList::createWithObjects(mixer.get(), stray.get(), nullptr));
    ASSERT_TRUE(data);

    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    KTList* read = KTCast<KTList>(unarchiver->getRootObjectForData(data));
    ASSERT_TRUE(read) << textOf(unarchiver->getReasonString());
    ASSERT_EQ(read->getCount(), 2);
    KTAudioMixer* copy = KTCast<KTAudioMixer>(read->getObjectAtIndex(0));
    KTAudioMixerTrack* strayCopy = KTCast<KTAudioMixerTrack>(read->getObjectAtIndex(1));
    ASSERT_TRUE(copy && strayCopy);
    ASSERT_EQ(copy->getTrackCount(), 1);
    EXPECT_EQ(copy->getTrackAtIndex(0)->getMixer(), copy);
    EXPECT_EQ(strayCopy->getMixer(), nullptr);
}
