// ReWire devices hosted through a ReWire library of the tests' own: opening
// the mixer side, one drive per cycle however many channels are pulled, the
// transport each drive carries, the devices' requests turned into time-manager
// requests, MIDI destinations with out-of-order packets dropped, the idle
// drive of unused devices, and mixer tracks that pull ReWire channels.
#include "KTAudioMixerTestSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Mixer/KTReWireAudioProcessor.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Values/KTNumber.h"

#include <dlfcn.h>

namespace {

using Platform::ReWireEvent;

// Looks up a function of the test library by name. The library handle is not closed, so the
// pointers stay usable, and a name that is not found gives null. The cast checks nothing, so the
// caller's type must match the library's function.
template <class Function>
Function fakeMixerFunction(const char* name)
{
    // The first attempt takes the library just if it is already loaded, so that tests and
    // processors share one instance and its state. Otherwise the second attempt loads it.
    void* library = dlopen(ZEPHRA_FAKE_REWIRE_MIXER, RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        library = dlopen(ZEPHRA_FAKE_REWIRE_MIXER, RTLD_NOW);
    return reinterpret_cast<Function>(dlsym(library, name));
}

// Index 1 belongs to the application's own relay. It gets no processor but still counts, so the
// drums have index 2.
constexpr int32_t kSynth = 0;
constexpr int32_t kDrums = 2;
constexpr int32_t kPPQ = Platform::kReWirePPQ;

// Sets up the ReWire side around the mixer test: a cleared subsystem, the test library as its
// mixer, a default device and a time stamp of its own. A cycle is told from the next by the system
// time of that stamp.
class ReWireProcessorTest : public MixerTest {
protected:
    void SetUp() override
    {
        MixerTest::SetUp();
        // The subsystem's state is static and would carry over from an earlier test, so it is
        // cleared before the new library path is set.
        KTReWireAudioProcessor::_resetSubSystem();
        KTReWireAudioProcessor::setLibraryPath(ZEPHRA_FAKE_REWIRE_MIXER);
        reset(Platform::kReWireOK);
        // Without a default device the list of processors would stay empty.
        KTAudioDevice::setDefaultDevice(device);
        stamp = KTRef<KTAudioTimeStamp>::adopt(KTNewObject<KTAudioTimeStamp>());
        KTAudioTimeManager::getTimeManager()->setCurrentTimeStamp(stamp.get());
    }
    void TearDown() override
    {
        // The stamp is taken from the time manager first, then the subsystem is closed and cleared
        // while its library path is still set. The device goes last, in the base class.
        KTAudioTimeManager::getTimeManager()->setCurrentTimeStamp(nullptr);
        KTReWireAudioProcessor::tryCloseReWireSubSystem();
        KTReWireAudioProcessor::_resetSubSystem();
        KTReWireAudioProcessor::setLibraryPath(nullptr);
        MixerTest::TearDown();
    }
    KTReWireAudioProcessor* processor(const char* name)
    {
        // Asking for the list opens the subsystem and finds the devices, which has to happen
        // before a processor can be looked up by name.
        KTReWireAudioProcessor::getAllReWireAudioProcessors();
        return KTReWireAudioProcessor::getReWireAudioProcessorWithIdentifier(KTString::createWithCString(name));
    }
    // One audio cycle at a system time: the channels pulled as a track would.
    void cycle(KTReWireAudioProcessor* p, double systemTime, std::initializer_list<int> channels)
    {
        // The stamp is set once for all the channels, so they belong to one cycle. Calling again
        // with the same time continues that cycle instead of starting another.
        stamp->setSystemTime(systemTime);
        runAsAudioThread([&] {
            for (int channel : channels)
                p->processSamplesForChannelWithAudioFormat(buffers, channel, 1, kFrames);
        });
    }
    // Stands in for the timer on the main thread, so a test decides when the work left over by the
    // audio thread is done.
    void idleTimer() { KTReWireAudioProcessor::idleTimeFunction(nullptr); }

    // These are looked up while the fixture is constructed, so the test library is loaded before
    // SetUp runs.
    void (*reset)(int32_t) = fakeMixerFunction<void (*)(int32_t)>("FakeReWireReset");
    int (*drives)(int32_t) = fakeMixerFunction<int (*)(int32_t)>("FakeReWireDriveCount");
    int32_t (*playMode)(int32_t) = fakeMixerFunction<int32_t (*)(int32_t)>("FakeReWireLastPlayMode");
    int32_t (*position)(int32_t) = fakeMixerFunction<int32_t (*)(int32_t)>("FakeReWireLastPosition");
    bool (*requested)(int32_t, int32_t) = fakeMixerFunction<bool (*)(int32_t, int32_t)>("FakeReWireWasChannelRequested");
    void (*queueEvent)(int32_t, ReWireEvent) = fakeMixerFunction<void (*)(int32_t, ReWireEvent)>("FakeReWireQueueOutputEvent");
    int (*receivedCount)(int32_t) = fakeMixerFunction<int (*)(int32_t)>("FakeReWireReceivedEventCount");
    ReWireEvent (*received)(int32_t, int) = fakeMixerFunction<ReWireEvent (*)(int32_t, int)>("FakeReWireReceivedEvent");
    bool (*isOpen)(int32_t) = fakeMixerFunction<bool (*)(int32_t)>("FakeReWireIsDeviceOpen");

    KTRef<KTAudioTimeStamp> stamp;
    float left[kFrames] = {};
    float right[kFrames] = {};
    float* buffers[2] = {left, right};
};

} // namespace

TEST_F(ReWireProcessorTest, WithoutALibraryOrADefaultDeviceTheListStaysEmpty)
{
    KTReWireAudioProcessor::setLibraryPath("/nonexistent/ReWireMixer.so");
    EXPECT_EQ(KTReWireAudioProcessor::getAllReWireAudioProcessors()->getCount(), 0);
    // A failed attempt is remembered, so without this reset the correct path would not be tried.
    // The last check shows the same for the default device: setting it afterwards does not help.
    KTReWireAudioProcessor::_resetSubSystem();
    KTReWireAudioProcessor::setLibraryPath(ZEPHRA_FAKE_REWIRE_MIXER);
    KTAudioDevice::_resetDevices();
    EXPECT_EQ(KTReWireAudioProcessor::getAllReWireAudioProcessors()->getCount(), 0);
    KTAudioDevice::setDefaultDevice(device);
    EXPECT_EQ(KTReWireAudioProcessor::getAllReWireAudioProcessors()->getCount(), 0) << "not asked again";
}

TEST_F(ReWireProcessorTest, AnotherMixerApplicationLeavesTheListEmpty)
{
    LogCapture log;
    // The library now answers that another mixer is running, which must leave an empty list and a
    // message.
    reset(Platform::kReWireAnotherMixerRunning);
    EXPECT_EQ(KTReWireAudioProcessor::getAllReWireAudioProcessors()->getCount(), 0);
    EXPECT_TRUE(log.contains("Another VoVire Mixer application is already running"));
}

TEST_F(ReWireProcessorTest, EveryDeviceButTheApplicationsOwnRelayBecomesAProcessor)
{
    KTList* processors = KTReWireAudioProcessor::getAllReWireAudioProcessors();
    ASSERT_EQ(processors->getCount(), 2);
    KTReWireAudioProcessor* synth = processor("Synth");
    ASSERT_TRUE(synth);
    EXPECT_TRUE(processor("Drums"));
    EXPECT_FALSE(isOpen(1)) << "the relay is skipped";
    EXPECT_TRUE(isOpen(kDrums)) << "its index still counts";
    // Channel names count from one, so index 3 is "Synth 4". The device has four channels, and
    // index 4 gives null.
    EXPECT_EQ(textOf(synth->getChannelNameAtIndex(3)), "Synth 4");
    EXPECT_EQ(synth->getChannelNameAtIndex(4), nullptr);
    // Channels 0 and 1 form a stereo pair while 2 stands alone; tracks choose their format by
    // this.
    EXPECT_TRUE(synth->isChannelWithIndexPartOfStereoChannel(1));
    EXPECT_FALSE(synth->isChannelWithIndexPartOfStereoChannel(2));
    EXPECT_EQ(assertionRaisedBy([&] { synth->setChannelWithIndexActive(256, true); }),
        "index >= 0 && index < kReWireAudioChannelCount");
}

TEST_F(ReWireProcessorTest, ChannelsPulledInOneCycleDriveTheDeviceOnce)
{
    KTReWireAudioProcessor* synth = processor("Synth");
    ASSERT_TRUE(synth);
    // Channel 1 between them is left out, so that the checks can tell requested channels from
    // unrequested ones.
    synth->setChannelWithIndexActive(0, true);
    synth->setChannelWithIndexActive(2, true);
    cycle(synth, 1.0, {0, 2});
    EXPECT_EQ(drives(kSynth), 1);
    EXPECT_TRUE(requested(kSynth, 2));
    EXPECT_FALSE(requested(kSynth, 1)) << "only activated channels are requested";
    // The start values differ from the expected ones. The -1 in particular shows that the silence
    // of channel 1 was written and not simply left over.
    float channel0 = 0.0f;
    float channel1 = -1.0f;
    // The time is that of the cycle before, so the samples must come from the drive already made.
    stamp->setSystemTime(1.0);
    runAsAudioThread([&] {
        synth->processSamplesForChannelWithAudioFormat(buffers, 0, 2, kFrames);
        channel0 = left[kFrames - 1];
        channel1 = right[0];
    });
    EXPECT_EQ(drives(kSynth), 1) << "the same cycle";
    EXPECT_EQ(channel0, 0.01f);
    EXPECT_EQ(channel1, 0.0f) << "a channel the device did not serve is silent";
    cycle(synth, 2.0, {2});
    EXPECT_EQ(drives(kSynth), 2);
    // The test library fills a channel with a constant of its index plus one, in hundredths: 0.01
    // for channel 0 and 0.03 for channel 2.
    EXPECT_EQ(left[0], 0.03f);
}

TEST_F(ReWireProcessorTest, PlayingCyclesCarryThePositionAndRestartAfterAJumpBack)
{
    KTReWireAudioProcessor* synth = processor("Synth");
    ASSERT_TRUE(synth);
    synth->setChannelWithIndexActive(0, true);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->_preparePlay(0);
    manager->_concludePlay();
    ASSERT_TRUE(manager->isPlaying());
    struct Step {
        double beat;
        int32_t mode;
    };
    // Mode 2 marks a start or restart, 1 a continued run and 0 a stop. The beats 4, 5, 6 start
    // once and run on; going from 6 back to 2 must count as a restart, and 3 continues from there.
    const Step steps[] = {{4.0, 2}, {5.0, 1}, {6.0, 1}, {2.0, 2}, {3.0, 1}};
    double time = 1.0;
    for (const Step& step : steps) {
        stamp->setBeat(step.beat);
        // The time advances with every step, since a repeated time would count as the same cycle
        // and not drive the device again.
        cycle(synth, time += 1.0, {0});
        EXPECT_EQ(position(kSynth), int32_t(step.beat * kPPQ));
        EXPECT_EQ(playMode(kSynth), step.mode) << "beat " << step.beat;
    }
    manager->_stop();
    cycle(synth, time += 1.0, {0});
    EXPECT_EQ(playMode(kSynth), 0);
}

TEST_F(ReWireProcessorTest, TheDevicesRequestsBecomeTimeManagerRequestsOnTheMainThread)
{
    KTReWireAudioProcessor* synth = processor("Synth");
    ASSERT_TRUE(synth);
    synth->setChannelWithIndexActive(0, true);
    // Positions are in ticks, so 2 * kPPQ is beat 2, and the tempo is in thousandths, so 120500 is
    // 120.5. The loop event carries its start, its end and whether it is on.
    queueEvent(kSynth, ReWireEvent{Platform::kReWireRepositionEvent, {2 * kPPQ}});
    queueEvent(kSynth, ReWireEvent{Platform::kReWireTempoEvent, {120500}});
    queueEvent(kSynth, ReWireEvent{Platform::kReWireLoopEvent, {4 * kPPQ, 8 * kPPQ, 1}});
    queueEvent(kSynth, ReWireEvent{Platform::kReWireSignatureEvent, {3, 4}});
    queueEvent(kSynth, ReWireEvent{Platform::kReWireBusChangesEvent, {}});
    // Observing has to begin before the cycle and the timer, or the notification could pass
    // unseen.
    observe("KTReWireHasBusChangesNotification");
    cycle(synth, 1.0, {0});
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    EXPECT_FALSE(manager->requestIsPending()) << "nothing is asked for on the audio thread";
    // The events travel in stages: the cycle takes them from the device, the timer turns them into
    // requests, and the time manager carries those out when its queue is emptied. Checking earlier
    // would find the old values.
    idleTimer();
    idle();
    manager->_dequeueRequests();
    ASSERT_TRUE(manager->getPlayRangeStartTime());
    EXPECT_EQ(manager->getPlayRangeStartTime()->getBeat(), 2.0);
    EXPECT_EQ(manager->getTempo(), 120.5);
    ASSERT_TRUE(manager->getCycleStartTime());
    EXPECT_EQ(manager->getCycleStartTime()->getBeat(), 4.0);
    EXPECT_EQ(manager->getCycleEndTime()->getBeat(), 8.0);
    EXPECT_EQ(manager->getCycleMode(), 1);
    int32_t numerator = 0;
    int32_t denominator = 0;
    manager->getSignature(&numerator, &denominator);
    EXPECT_EQ(numerator, 3);
    EXPECT_EQ(denominator, 4);

    EXPECT_EQ(recorder->count("KTReWireHasBusChangesNotification"), 1);
    ASSERT_TRUE(synth->hasBusChanges());
    KTDictionary* description = synth->getBusDescription();
    ASSERT_TRUE(description);
    EXPECT_EQ(description->getCount(), 1) << "only channels with a name";
    // The key is built from bus, channel name, channel and device, counted from one, while the
    // stored number for bus 0, channel 0 is 0.
    auto* target = dynamic_cast<KTNumber*>(description->getObjectForKey(KTSTR("Bus 1 Piano Channel 1 - Synth")));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->getIntValue(), 0);
    // The list of names is refreshed first, so that it reflects the bus description just read.
    KTReWireAudioProcessor::updateMidiSendReWireIdentifiers();
    KTList* names = KTReWireAudioProcessor::getCurrentMidiSendReWireIdentifiers();
    ASSERT_EQ(names->getCount(), 1);
    EXPECT_EQ(textOf(static_cast<KTString*>(names->getObjectAtIndex(0))), "Bus 1 Piano Channel 1 - Synth");
}

TEST_F(ReWireProcessorTest, MidiReachesTheDeviceInOrderAndLatePacketsAreDroppedAndLogged)
{
    KTReWireAudioProcessor* synth = processor("Synth");
    ASSERT_TRUE(synth);
    synth->setChannelWithIndexActive(0, true);
    // The device announces its buses first, because the queue is then asked for by the name of one
    // of its channels.
    queueEvent(kSynth, ReWireEvent{Platform::kReWireBusChangesEvent, {}});
    cycle(synth, 1.0, {0});
    idleTimer();
    synth->getBusDescription();
    KTString* name = KTSTR("Bus 1 Piano Channel 1 - Synth");
    KTMidiQueue* queue = KTReWireAudioProcessor::getReWireMidiInQueueForIdentifier(name);
    ASSERT_TRUE(queue);
    EXPECT_EQ(KTReWireAudioProcessor::getReWireMidiInQueueForIdentifier(KTSTR("Bus 1 Piano Channel 1 - Drums")), nullptr)
        << "Drums has no channel in use";

    const double now = 100.0;
    const double rate = synth->getSampleRate();
    // Half a frame past each frame, so that truncation lands on it.
    for (int frame : {10, 5, 20})
        queue->receiveEventPacket(
            KTMidiEventPacket::createWithEvent(KTMidiEvent::createNoteOnEvent(0, 60 + frame, 100), now + (frame + 0.5) / rate));
    LogCapture log;
    // Frame 10 is taken first, so frame 5 comes too late and is dropped, and 20 still follows. Two
    // events reach the device, the first with note 60 + 10 = 70 and the status 0x90 of a note-on.
    cycle(synth, now, {0});
    ASSERT_EQ(receivedCount(kSynth), 2);
    const ReWireEvent first = received(kSynth, 0);
    const ReWireEvent second = received(kSynth, 1);
    EXPECT_EQ(first.type, Platform::kReWireMidiEvent);
    EXPECT_EQ(first.words[0], 10);
    EXPECT_EQ(first.words[1], 0) << "bus 0, channel 0";
    EXPECT_EQ(first.words[2], 0x90);
    EXPECT_EQ(first.words[3], 70);
    EXPECT_EQ(second.words[0], 20);
    EXPECT_EQ(synth->getDroppedMidiPacketCount(), 1);
    // The drop is counted during the cycle, and the message is looked for once the timer has run.
    idleTimer();
    EXPECT_TRUE(log.contains("ignoring midi event @ sampleframe 5 lastSampleFrame 10"));
}

TEST_F(ReWireProcessorTest, AnUnusedDeviceIsDrivenIdleByTheTimer)
{
    KTReWireAudioProcessor* drums = processor("Drums");
    ASSERT_TRUE(drums);
    EXPECT_FALSE(drums->isInUse());
    // The count of a closed device is not asked for; -1 stands in for it, so the check below then
    // expects no drive at all. An open device must have been driven exactly once more.
    const int before = drums->isOpen() ? drives(kDrums) : -1;
    idleTimer();
    EXPECT_EQ(drives(kDrums), before + 1);
    EXPECT_EQ(playMode(kDrums), 0);
    EXPECT_FALSE(requested(kDrums, 0));
    // With no device in use the subsystem agrees to close, and the device is closed with it.
    EXPECT_TRUE(KTReWireAudioProcessor::tryCloseReWireSubSystem());
    EXPECT_FALSE(isOpen(kDrums));
}

TEST_F(ReWireProcessorTest, MixerTracksPullTheirChannelsAndAMissingDeviceStaysSilent)
{
    // The devices must be known before a track is set up from a name, as the track takes its
    // format from the device's channel.
    ASSERT_EQ(KTReWireAudioProcessor::getAllReWireAudioProcessors()->getCount(), 2);
    KTRef<KTAudioMixerTrack> stereo = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    stereo->initWithReWireDeviceIdentifierAndChannel(KTSTR("Synth"), 0);
    EXPECT_EQ(stereo->getChannelFormat(), KTAudioChannelFormatStereo) << "channels 0 and 1 are a pair";
    KTRef<KTAudioMixerTrack> missing = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
    missing->initWithReWireDeviceIdentifierAndChannel(KTSTR("Bass"), 0);
    // No device has this name, so there is no pair to find and the track stays mono and silent.
    EXPECT_EQ(missing->getChannelFormat(), KTAudioChannelFormatMono);
    ASSERT_TRUE(mixer->addTrack(stereo.get()));
    ASSERT_TRUE(mixer->addTrack(missing.get()));
    start();
    ping();
    EXPECT_EQ(stereo->getOutBuffers()[0][0], 0.01f);
    EXPECT_EQ(stereo->getOutBuffers()[1][kFrames - 1], 0.02f);
    EXPECT_EQ(missing->getOutBuffers()[0][0], 0.0f);
    // The test activated no channel itself, so the stereo track must have done so for the second
    // half of its pair.
    EXPECT_TRUE(processor("Synth")->isChannelWithIndexActivated(1));
    // The track pulls two channels, yet the device is driven once for the slice, and the next ping
    // starts a new cycle.
    EXPECT_EQ(drives(kSynth), 1);
    ping();
    EXPECT_EQ(drives(kSynth), 2) << "once per cycle";
}
