// The Bridge client device: a host's commands arrive on the device's port and
// are answered with the rendered channels of mixer tracks 1 to 16 over as many
// replies as they need; the host's transport reaches the time manager; the
// device's messages carry the document's state to the host. The last test
// plays the host from another process of this suite.
#include "Mixer/KTAudioMixerTestSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Bridge/KTBridge2Messages.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Devices/KTBridgeAudioDevice.h"
#include "KTAudio/SoundFiles/KTSoundFile.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMessagePort.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Support/KTUnshardedScope.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int32_t kBridgeFrames = 2048;
// One channel's share of a reply: the block header, then 2048 samples of four bytes each, 8192
// bytes.
constexpr int kBlockLength = KTBridge2ReplyBlockHeaderSize + 4 * kBridgeFrames;

// A play command for one full buffer. hostPlays says whether the host's transport runs, so a
// command with false still asks for audio; by default all sixteen mask bits are set.
KTBridge2Command playCommand(bool hostPlays, uint32_t trackMask = 0xFFFF)
{
    KTBridge2Command command;
    command.type = KTBridge2CommandPlay;
    command.frameCount = kBridgeFrames;
    command.sampleRate = 0.0;
    command.trackMask = trackMask;
    command.hostPlays = hostPlays;
    return command;
}

// The extra bytes follow the fixed fields, where a record command carries its input samples. They
// are zero, which is silence when read as floats.
std::vector<unsigned char> encode(const KTBridge2Command& command, size_t extra = 0)
{
    std::vector<unsigned char> bytes(KTBridge2CommandSize + extra, 0);
    KTEncodeBridge2Command(command, bytes.data());
    return bytes;
}

// One decoded reply block, cut down to what the tests compare. pendingAfter counts the blocks
// still to come after this one, in this reply or a later one, and sample is the block's last
// sample.
struct Block {
    int32_t pendingAfter;
    int32_t track;
    int32_t channel;
    float sample;
};

// No reply gives an empty vector, so a test sees a wrong size instead of reading through null. A
// block without frames gets -1, which matches none of the expected samples, as they are zero or
// positive.
std::vector<Block> blocksOf(KTData* reply)
{
    std::vector<Block> blocks;
    if (!reply)
        return blocks;
    KTBridge2ReplyReader reader(reply->getBytes(), size_t(reply->getLength()), kBridgeFrames);
    KTBridge2ReplyBlock block;
    while (reader.next(&block))
        blocks.push_back({block.pendingAfter, block.trackIndex, block.channel,
            block.frameCount > 0 ? block.getSample(block.frameCount - 1) : -1.0f});
    // next also ends the loop on a malformed block, so this tells a reply read to its end from one
    // that broke off.
    EXPECT_TRUE(reader.isValid());
    return blocks;
}

// What a host's port heard, decoded.
struct HostLog {
    // Held by hostAnswer while it adds to the log and by the tests while they read it, as messages
    // may be answered on another thread.
    std::mutex mutex;
    std::vector<std::string> texts;
    std::vector<int32_t> numbers;
    std::vector<std::vector<std::string>> lists;
    int32_t startupAnswer = 1;
};
// hostAnswer reaches the log through this pointer. A test sets it before registering the host
// port, so that the first message is already logged, and clears it at its end because the log is a
// local of that test.
HostLog* gHostLog = nullptr;

// Plays the host's side of the port: decodes the message and files it by its type as text, number
// or list of titles. The startup request is answered with the four bytes of startupAnswer,
// everything else with "ok". An object that can't be decoded is null, fails each cast and is not
// logged.
KTData* hostAnswer(KTMessagePort*, KTData* message)
{
    if (!gHostLog || !message)
        return nullptr;
    KTObject* object = KTBridgeAudioDeviceDecodeMessage(message->getBytes(), size_t(message->getLength()));
    std::lock_guard<std::mutex> guard(gHostLog->mutex);
    if (auto* text = dynamic_cast<KTString*>(object)) {
        gHostLog->texts.push_back(text->getCString());
        if (gHostLog->texts.back() == "KTBridge2ClientRequestStartup")
            return KTData::createWithBytes(&gHostLog->startupAnswer, 4);
    } else if (auto* number = dynamic_cast<KTNumber*>(object)) {
        gHostLog->numbers.push_back(number->getIntValue());
    } else if (auto* list = dynamic_cast<KTList*>(object)) {
        std::vector<std::string> titles;
        for (int i = 0; i < list->getCount(); ++i)
            titles.push_back(static_cast<KTString*>(list->getObjectAtIndex(i))->getCString());
        gHostLog->lists.push_back(titles);
    }
    return KTData::createWithBytes("ok", 2);
}

// Gives each test a loaded Bridge device behind its own mixer, and the client connection a host
// would use. Tests add tracks, call run on the device and then send commands; send waits for the
// answer, so what a command did can be checked right after it.
class BridgeDeviceTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        // The process id keeps the ports of suite processes running at the same time apart. The
        // prefix is set before the driver is loaded and before a port name is asked for.
        prefix = "zb" + std::to_string(getpid()) + "-";
        KTBridgeAudioDevice::setPortNamePrefix(prefix.c_str());
        // Some state, such as the reported version conflict and the host latency, belongs to the
        // class and would otherwise pass from one test to the next in this process.
        KTBridgeAudioDevice::_resetClassState();
        device = keep(KTNewObject<KTBridgeAudioDevice>());
        device->loadDriver();
        mixer = KTRef<KTAudioMixer>::adopt(KTNewObject<KTAudioMixer>());
        mixer->setReflectsTimeManager(false);
        mixer->setAudioDevice(device);
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        // Commands are handled on the receive thread while the test's thread waits in send. With
        // the limits on, a start or stop would have to go through that waiting thread; TearDown
        // puts them back, as the time manager is shared with other tests.
        manager->setIsStartingPlaybackLimitedToMainThread(false);
        manager->setIsStoppingPlaybackLimitedToMainThread(false);
    }
    void TearDown() override
    {
        device->stop();
        device->unloadDriver();
        mixer->setAudioDevice(nullptr);
        mixer = KTRef<KTAudioMixer>();
        KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
        manager->setIsStartingPlaybackLimitedToMainThread(true);
        manager->setIsStoppingPlaybackLimitedToMainThread(true);
        KTBridgeAudioDevice::setPortNamePrefix(nullptr);
        AudioEngineTest::TearDown();
    }
    // Track 0 (never exchanged), then stereo tracks whose left and right are t + 0.25 and t + 0.5.
    void addTracks(int count)
    {
        // count includes track 0, so addTracks(6) gives five exchanged stereo tracks, that is ten
        // channels. Track 3 plays 3.25 and 3.5, so a sample alone shows its track and side.
        for (int t = 0; t < count; ++t) {
            KTRef<KTAudioMixerTrack> track = KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>());
            track->initWithType(KTAudioMixerAudioTrack);
            track->setChannelFormat(KTAudioChannelFormatStereo);
            KTRef<ConstantSource> source = KTRef<ConstantSource>::adopt(KTNewObject<ConstantSource>());
            source->values = {float(t) + 0.25f, float(t) + 0.5f};
            track->setOutProcessor(source.get());
            track->setTitle(KTString::createWithCString(("Track " + std::to_string(t)).c_str()));
            ASSERT_TRUE(mixer->addTrack(track.get()));
        }
    }
    KTData* send(const std::vector<unsigned char>& bytes)
    {
        if (!client) {
            // Connected at the first send and kept, so that all commands of a test take the same
            // connection.
            client = KTRef<KTMessagePort>::retain(KTMessagePort::connectToMessagePortWithName(KTBridgeAudioDevice::getClientPortName()));
            EXPECT_TRUE(client.get());
            if (!client)
                return nullptr;
        }
        KTData* reply = client->sendMessage(KTData::createWithBytes(bytes.data(), int64_t(bytes.size())), 15.0);
        // An empty reply counts as none, which lets the tests compare with nullptr in both cases.
        return reply && reply->getLength() > 0 ? reply : nullptr;
    }

    std::string prefix;
    KTBridgeAudioDevice* device = nullptr;
    KTRef<KTAudioMixer> mixer;
    KTRef<KTMessagePort> client;
};

} // namespace

TEST(KTBridge2Messages, CommandsAreCheckedAgainstTheirLengthAndTheBufferSize)
{
    KTBridge2Command record = playCommand(true);
    record.type = KTBridge2CommandRecord;
    // Four frames of two channels at four bytes a sample need 32 bytes after the fixed fields; the
    // cases below give exactly 32, then 31.
    record.frameCount = 4;
    record.inputChannelCount = 2;
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        KTBridge2DecodeResult result;
    };
    std::vector<unsigned char> otherVersion = encode(playCommand(true));
    otherVersion[0] ^= 1;
    std::vector<unsigned char> shortCommand = encode(playCommand(true));
    shortCommand.resize(KTBridge2CommandSize - 1);
    std::vector<unsigned char> tooMany = encode(playCommand(true));
    // Overwrites the encoded frame count with 2049, one more than kBridgeFrames, leaving the rest
    // of the command as it was.
    std::memcpy(tooMany.data() + 36, "\x01\x08\x00\x00", 4);
    // A message too short for the fixed fields or longer than the maximum is a bad length. If the
    // fixed fields are whole but promise more than the buffer or the message holds, the contents
    // are bad. The empty case also covers a vector without data.
    const Case cases[] = {
        {"a play command", encode(playCommand(true)), KTBridge2DecodeOK},
        {"empty", {}, KTBridge2DecodeBadLength},
        {"another version", otherVersion, KTBridge2DecodeBadVersion},
        {"short of the fixed fields", shortCommand, KTBridge2DecodeBadLength},
        {"more frames than the buffer", tooMany, KTBridge2DecodeBadContents},
        {"two input channels of four frames", encode(record, 32), KTBridge2DecodeOK},
        {"input samples beyond the message", encode(record, 31), KTBridge2DecodeBadContents},
        {"longer than a command may be", std::vector<unsigned char>(KTBridge2MaximumMessageSize + 1, 0),
            KTBridge2DecodeBadLength},
    };
    for (const Case& c : cases) {
        KTBridge2Command command;
        EXPECT_EQ(KTDecodeBridge2Command(c.bytes.data(), c.bytes.size(), &command, kBridgeFrames), c.result) << c.what;
    }
}

TEST(KTBridge2Messages, HostMessagesCarryOneSmallObject)
{
    KTRef<KTAutoreleasePool> pool = KTRef<KTAutoreleasePool>::adopt(KTNewObject<KTAutoreleasePool>());
    KTData* message = KTBridgeAudioDeviceCreateMessage(KTList::createWithObjects(KTSTR("Bass"), KTSTR("Keys"), nullptr));
    ASSERT_TRUE(message);
    // The message has its full fixed size however small the object in it is.
    EXPECT_EQ(message->getLength(), KTBridge2HostMessageSize);
    auto* list = dynamic_cast<KTList*>(KTBridgeAudioDeviceDecodeMessage(message->getBytes(), 4096));
    ASSERT_TRUE(list);
    EXPECT_EQ(textOf(static_cast<KTString*>(list->getObjectAtIndex(1))), "Keys");
    EXPECT_EQ(KTBridgeAudioDeviceCreateMessage(KTString::createWithCString(std::string(5000, 'a').c_str())), nullptr)
        << "an archive beyond 4088 bytes";
    // A good message whose length field, at offset 4, is made to claim 4089 bytes. Only 4088 fit
    // behind the first eight of 4096, so the decoder has to refuse it rather than read past the
    // end.
    std::vector<char> lying(message->getBytes(), message->getBytes() + 4096);
    const int32_t length = 4089;
    std::memcpy(lying.data() + 4, &length, 4);
    EXPECT_EQ(KTBridgeAudioDeviceDecodeMessage(lying.data(), lying.size()), nullptr);
}

TEST_F(BridgeDeviceTest, TenChannelsComeBackInAFullReplyAndANextOne)
{
    EXPECT_EQ(textOf(device->getName()), "Rewire Slave");
    EXPECT_EQ(device->getBufferSize(), kBridgeFrames);
    EXPECT_EQ(device->getOutputChannelCount(), 32);
    EXPECT_EQ(assertionRaisedBy([&] { device->setOutputChannelCount(2); }), "!\"setOutputChannelCount\"");
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getClientMode(), 2);
    addTracks(6);
    device->run();
    KTBridge2Command play = playCommand(true);
    // A rate is given here so that the latency further down can be worked out from 44100.
    play.sampleRate = 44100.0;
    KTData* reply = send(encode(play));
    EXPECT_TRUE(KTAudioTimeManager::getTimeManager()->isPlaying()) << "the host's play started the transport";
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getLength(), 8 * kBlockLength) << "eight blocks fill a reply exactly";
    std::vector<Block> blocks = blocksOf(reply);
    ASSERT_EQ(blocks.size(), 8u);
    // Ten channels are pending and eight come now, so pendingAfter runs from 9 down to 2. Blocks
    // go in pairs of left and right: block 5 is track 2, channel 1, and holds 2 + 1 + 0.5 = 3.5.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(blocks[size_t(i)].pendingAfter, 9 - i);
        EXPECT_EQ(blocks[size_t(i)].track, i / 2) << "track index minus one";
        EXPECT_EQ(blocks[size_t(i)].channel, i % 2);
        EXPECT_EQ(blocks[size_t(i)].sample, float(i / 2 + 1) + (i % 2 ? 0.5f : 0.25f));
    }
    KTBridge2Command next;
    // Next fetches what the play command left over and renders nothing new: the two channels of
    // the fifth exchanged track, counted 1 and 0.
    next.type = KTBridge2CommandNext;
    blocks = blocksOf(send(encode(next)));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].pendingAfter, 1);
    EXPECT_EQ(blocks[1].pendingAfter, 0);
    EXPECT_EQ(blocks[1].track, 4);
    EXPECT_EQ(send(encode(next)), nullptr) << "nothing pending";
    // 2 * 2048 / 44100 / 16 is about 0.0058 s. The host latency is given in milliseconds and
    // added, so 12 gives about 0.0178 s. It is set back to 0 because it belongs to the class, not
    // to this device.
    EXPECT_NEAR(device->getOutputLatency(), 2.0 * kBridgeFrames / 44100.0 / 16, 1e-9);
    KTBridgeAudioDevice::setHostLatency(12.0f);
    EXPECT_NEAR(device->getOutputLatency(), 0.012 + 2.0 * kBridgeFrames / 44100.0 / 16, 1e-7);
    KTBridgeAudioDevice::setHostLatency(0.0f);

    // A muted track and a clear track-mask bit leave their tracks out.
    mixer->getTrackAtIndex(2)->setIsMuted(true);
    // Mask bits count from mixer track 1, so bit 4 stands for mixer track 5. With track 2 muted,
    // mixer tracks 1, 3 and 4 remain: six blocks with track numbers 0, 2 and 3. The numbers keep
    // their gaps and are not closed up.
    blocks = blocksOf(send(encode(playCommand(true, 0xFFFF & ~(1u << 4)))));
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[0].pendingAfter, 5);
    EXPECT_EQ(blocks[2].track, 2) << "track 2 (index 1) is muted";
    EXPECT_EQ(blocks[4].track, 3);
}

// A hardware device that follows the unloaded one leaves the application on
// its own, not a client of a host that is gone.
TEST_F(BridgeDeviceTest, UnloadingTheDriverEndsTheClientMode)
{
    ASSERT_EQ(KTAudioTimeManager::getTimeManager()->getClientMode(), 2);
    device->unloadDriver();
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getClientMode(), 0);
    // Loading again brings back mode 2 and gives TearDown a loaded driver to unload.
    device->loadDriver();
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getClientMode(), 2) << "a loaded driver is a client again";
}

TEST_F(BridgeDeviceTest, MalformedCommandsAndAnotherVersionGetNoReply)
{
    addTracks(2);
    device->run();
    observe("KTBridgeAudioDeviceVersionConflictNotification");
    std::vector<unsigned char> otherVersion = encode(playCommand(true));
    otherVersion[0] = 2;
    EXPECT_EQ(send(otherVersion), nullptr);
    // Sent a second time to show that the conflict is refused again but not announced again.
    EXPECT_EQ(send(otherVersion), nullptr);
    idle();
    EXPECT_EQ(recorder->count("KTBridgeAudioDeviceVersionConflictNotification"), 1) << "once per process";
    EXPECT_TRUE(KTBridgeAudioDevice::hasReportedVersionConflict());
    std::vector<unsigned char> shortCommand = encode(playCommand(true));
    shortCommand.resize(60);
    EXPECT_EQ(send(shortCommand), nullptr);
    KTBridge2Command tooLong = playCommand(true);
    tooLong.frameCount = kBridgeFrames * 2;
    EXPECT_EQ(send(encode(tooLong)), nullptr);
    EXPECT_EQ(send(std::vector<unsigned char>(KTBridge2MaximumMessageSize + 4, 0)), nullptr);
    // The commands with a wrong version, length or frame count all say that the host plays, so a
    // transport at rest shows they were dropped before they took effect.
    EXPECT_FALSE(KTAudioTimeManager::getTimeManager()->isPlaying()) << "none of them was acted on";
    EXPECT_TRUE(blocksOf(send(encode(playCommand(true)))).size() == 2) << "the device still answers";
}

TEST_F(BridgeDeviceTest, TheHostsTransportBecomesRequestsAndAStopSkipsFourCycles)
{
    addTracks(2);
    device->run();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    KTBridge2Command command = playCommand(false);
    command.tempo = 0.0;
    command.signatureFirst = 4;
    command.signatureSecond = 0;
    send(encode(command));
    EXPECT_FALSE(manager->requestIsPending()) << "tempo 0 and an incomplete signature are stored, not asked for";
    command.tempo = 133.0;
    command.cycleOn = true;
    command.cycleStart = 4.0;
    command.cycleEnd = 8.0;
    send(encode(command));
    // The host's tempo and cycle wait as requests in the manager, so they have to be dequeued
    // before the checks can see them.
    manager->_dequeueRequests();
    EXPECT_EQ(manager->getTempo(), 133.0);
    ASSERT_TRUE(manager->getCycleStartTime());
    EXPECT_EQ(manager->getCycleStartTime()->getBeat(), 4.0);
    EXPECT_EQ(manager->getCycleMode(), 1);
    // Switching the cycle off with 0 to 0 must not move the manager's cycle: the mode goes to 0
    // while the start stays at beat 4.
    command.cycleOn = false;
    command.cycleStart = 0.0;
    command.cycleEnd = 0.0;
    send(encode(command));
    manager->_dequeueRequests();
    EXPECT_EQ(manager->getCycleStartTime()->getBeat(), 4.0) << "the manager's own cycle again";
    EXPECT_EQ(manager->getCycleMode(), 0);

    send(encode(playCommand(true)));
    ASSERT_TRUE(manager->isPlaying());
    KTBridge2Command stop;
    stop.type = KTBridge2CommandStop;
    send(encode(stop));
    EXPECT_FALSE(manager->isPlaying()) << "stopped at once on the receive thread";
    EXPECT_EQ(device->getStopSkipCount(), 4);
    // The stop sets the skip count to 4. Each of the next four play commands uses one up and gets
    // no reply, leaving 3, 2, 1 and 0; the command after the loop finds 0 and is handled as usual.
    for (int i = 3; i >= 0; --i) {
        EXPECT_EQ(send(encode(playCommand(false))), nullptr);
        EXPECT_EQ(device->getStopSkipCount(), i);
    }
    send(encode(playCommand(false)));
    EXPECT_EQ(device->getStopSkipCount(), 0) << "the fifth is processed";
}

TEST_F(BridgeDeviceTest, WhileTheHostDoesNotPlayTheApplicationsPlayLetsTheHardwarePullTheDevice)
{
    KTAudioNullDevice* hardware = KTNewObject<KTAudioNullDevice>();
    KTAudioDevice::registerDevice(hardware);
    // The test gives up its own reference but goes on using the pointer, so it relies on the
    // registration to keep the device alive.
    hardware->release();
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setAudioDevice(device);
    KTBridgeAudioDevice::setAutoswitchHardwareDeviceEnabled(true);
    // Switching is a setting of the class. The destructor turns it off however the test ends, also
    // when a failed ASSERT returns early.
    struct AutoswitchOff {
        ~AutoswitchOff() { KTBridgeAudioDevice::setAutoswitchHardwareDeviceEnabled(false); }
    } autoswitchOff;
    device->run();

    manager->play();
    EXPECT_TRUE(manager->isPlaying());
    EXPECT_TRUE(device->isDrivenByHardwareDevice());
    EXPECT_TRUE(hardware->isRunning());
    // The device's next processor is now the hardware, which asks it for audio in place of the
    // host; stopping takes both back to where they were.
    EXPECT_EQ(device->nextProcessor(), hardware) << "the hardware pulls the Bridge device";
    manager->stop();
    EXPECT_FALSE(manager->isPlaying());
    EXPECT_FALSE(device->isDrivenByHardwareDevice());
    EXPECT_FALSE(hardware->isRunning());

    manager->play(2);
    EXPECT_FALSE(device->isDrivenByHardwareDevice()) << "playing locked to the host needs no hardware";
    manager->stop();
    EXPECT_FALSE(hardware->isRunning());
}

// Automatic switching concerns the Bridge device alone: a transport of its
// own (a key mapping's has no device) and one on another device play as
// they would without it, rather than stopping the program.
TEST_F(BridgeDeviceTest, AutomaticSwitchingLetsTransportsWithoutTheBridgeDevicePlay)
{
    KTBridgeAudioDevice::setAutoswitchHardwareDeviceEnabled(true);
    struct AutoswitchOff {
        ~AutoswitchOff() { KTBridgeAudioDevice::setAutoswitchHardwareDeviceEnabled(false); }
    } autoswitchOff;
    // A manager made here instead of the shared one, so it has no device until one is set.
    KTRef<KTAudioTimeManager> own = KTRef<KTAudioTimeManager>::adopt(KTNewObject<KTAudioTimeManager>());
    own->play();
    EXPECT_TRUE(own->isPlaying()) << "no device";
    own->stop();
    EXPECT_FALSE(own->isPlaying());

    KTRef<KTAudioNullDevice> plain = KTRef<KTAudioNullDevice>::adopt(KTNewObject<KTAudioNullDevice>());
    own->setAudioDevice(plain.get());
    own->play();
    EXPECT_TRUE(own->isPlaying()) << "a device that is not the Bridge device";
    own->stop();
    EXPECT_FALSE(own->isPlaying());
    // plain is declared after own and so released first; detaching it here keeps own from being
    // left with a device that is gone.
    own->setAudioDevice(nullptr);
    EXPECT_FALSE(device->isDrivenByHardwareDevice());
}

TEST_F(BridgeDeviceTest, TheHostHearsOfTheDocumentAndTheMixerFollowsItsSetUp)
{
    HostLog log;
    gHostLog = &log;
    KTRef<KTMessagePort> host = KTRef<KTMessagePort>::retain(KTMessagePort::registerMessagePortWithName(KTBridgeAudioDevice::getHostPortName(),
        hostAnswer, 4096, 0, nullptr));
    ASSERT_TRUE(host.get());
    EXPECT_TRUE(KTBridgeAudioDevice::isMixerApplicationRunning());
    // The host's startup answer of 1 gives a yes to running the device and a no to opening an
    // empty document. The log shows a single startup request for the whole test.
    EXPECT_TRUE(KTBridgeAudioDevice::autoRunBridgeDevice());
    EXPECT_FALSE(KTBridgeAudioDevice::autoOpenEmptyDocument());

    addTracks(4);
    // Four tracks are told as 3, since track 0 is never exchanged, and the titles start at Track 1
    // for the same reason. A null path and a closed document have texts of their own, so the host
    // can tell them from a file path.
    device->documentDidChangeTrackCount(mixer.get());
    device->documentDidChangeTrackTitle(mixer.get());
    device->documentDidChangeFilePath(KTSTR("/tmp/Song.zephra"));
    device->documentDidChangeFilePath(nullptr);
    device->documentDidChange(false, nullptr);
    device->requestNewState();
    {
        // Locked in a scope of its own: hostAnswer takes the same mutex, and a later message to
        // the host would wait for it.
        std::lock_guard<std::mutex> guard(log.mutex);
        EXPECT_EQ(log.numbers, std::vector<int32_t>{3});
        ASSERT_EQ(log.lists.size(), 1u);
        EXPECT_EQ(log.lists[0], (std::vector<std::string>{"Track 1", "Track 2", "Track 3"}));
        EXPECT_EQ(log.texts, (std::vector<std::string>{"KTBridge2ClientRequestStartup", "/tmp/Song.zephra",
                                 "KTBridge2ClientRequestNoPath", "KTBridge2ClientRequestNoDoc",
                                 "KTBridge2ClientRequestNewState"}));
    }

    device->run();
    // Bit 0 stands for mixer track 1 in all three masks. 0x7 covers tracks 1 to 3, 0x1 makes track
    // 1 stereo and the other two mono, and 0x6 lets tracks 2 and 3 record. The recording mono
    // tracks take input channels in turn, 0 and then 1.
    const bool set = device->setupMixer(0x7, 0x1, 0x6);
    EXPECT_TRUE(set);
    KTAudioMixerTrack* first = mixer->getTrackAtIndex(1);
    KTAudioMixerTrack* second = mixer->getTrackAtIndex(2);
    KTAudioMixerTrack* third = mixer->getTrackAtIndex(3);
    EXPECT_EQ(first->getChannelFormat(), KTAudioChannelFormatStereo);
    EXPECT_FALSE(first->isRecording());
    EXPECT_EQ(second->getChannelFormat(), KTAudioChannelFormatMono);
    EXPECT_TRUE(second->isRecording());
    EXPECT_EQ(second->getInChannelFirstIndex(), 0);
    EXPECT_TRUE(third->isRecording());
    EXPECT_EQ(third->getInChannelFirstIndex(), 1);
    EXPECT_EQ(mixer->getRecordingMode(), QVAudioMixerTrackInputRecording);
    // With no track left to record, the mixer's recording mode is switched off as well.
    device->setupMixer(0x7, 0x1, 0x0);
    EXPECT_EQ(mixer->getRecordingMode(), QVAudioMixerNoRecording);
    gHostLog = nullptr;
}

//==============================================================================
// Two processes: this one runs the device, another plays the host.

TEST_F(BridgeDeviceTest, AHostProcessDrivesTheDeviceAndHearsOfTheDocument)
{
    addTracks(4);
    // Track 1 records what the host sends.
    KTAudioMixerTrack* recording = mixer->getTrackAtIndex(1);
    // Two input channels from the first on, matching the two channels the peer sends.
    recording->setInChannel(0, 2);
    recording->setIsRecording(true);
    mixer->setRecordingSoundFileFormat(KTSoundFileFormatWAVE);
    mixer->setRecordingSampleFormat(KTAudioSampleFormatFloat);
    mixer->setRecordingDirectory(KTFilePathForSystemPath(folder.c_str()));
    mixer->setRecordingMode(QVAudioMixerTrackInputRecording);
    // As in the application: the host's start goes through the main thread, where the mixer hears of it.
    KTAudioTimeManager::getTimeManager()->setIsStartingPlaybackLimitedToMainThread(true);
    device->run();
    // Set before the peer starts, since a child takes over the environment at its start. The
    // prefix makes both processes arrive at the same port names.
    setenv("ZEPHRA_TEST_BRIDGE2_PREFIX", prefix.c_str(), 1);
    KTRef<KTTask> peer = KTRef<KTTask>::adopt(KTNewObject<KTTask>());
    // The link leads to the running test program itself, so the peer is the same build.
    peer->setExecutablePath(KTFilePathForSystemPath(std::filesystem::read_symlink("/proc/self/exe").c_str()));
    // The filter picks the peer's test alone; its DISABLED_ name keeps it out of normal runs,
    // hence the second flag.
    peer->setArguments(KTList::createWithObjects(KTSTR("--gtest_filter=KTBridgeHostPeer.DISABLED_PlayTheHost"),
        KTSTR("--gtest_also_run_disabled_tests"), nullptr));
    KTRef<KTPipe> output = KTRef<KTPipe>::adopt(KTNewObject<KTPipe>());
    peer->setStandardOutPipe(output.get());
    {
        // The peer runs its one test whole and once, not the shard of it this
        // process runs.
        KTUnshardedScope unsharded;
        peer->run();
    }
    // Reads while the loop below waits; a peer with a full pipe would block on its output and
    // never end.
    output->readInBackground(false);
    unsetenv("ZEPHRA_TEST_BRIDGE2_PREFIX");

    // Once the host's play has started the recording, the document's state
    // goes to the host, which then sends its input.
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    bool told = false;
    // Ends when the peer exits, or after 3000 rounds of at least 10 ms, about half a minute, if it
    // hangs.
    for (int i = 0; i < 3000 && peer->isRunning(); ++i) {
        // Waits until the host's play has started the recording, then sends -1 to find out whether
        // the host port answers. The peer expects -1 and 3, so the probe must get through once,
        // and before the track count.
        if (!told && recording->isRecordingInput() && device->sendObjectToHost(KTNumber::createWithIntValue(-1))) {
            device->documentDidChangeTrackCount(mixer.get());
            device->documentDidChangeTrackTitle(mixer.get());
            told = true;
        }
        // The start limit is on in this test, so the host's play takes effect only when this
        // thread works off the requests; meanwhile the peer is waiting for its reply.
        manager->_dequeueRequests();
        idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(told);
    EXPECT_FALSE(peer->isRunning());
    KTData* printed = output->readData();
    EXPECT_EQ(peer->getTerminationStatus(), 0)
        << (printed ? std::string(printed->getBytes(), size_t(printed->getLength())) : "");
    // Takes in requests that came after the loop's last round, before tempo and cycle are checked.
    manager->_dequeueRequests();
    EXPECT_EQ(manager->getTempo(), 133.0) << "the host's tempo";
    ASSERT_TRUE(manager->getCycleStartTime());
    EXPECT_EQ(manager->getCycleEndTime()->getBeat(), 8.0);
    EXPECT_TRUE(manager->isPlaying()) << "the host's play";
    {
        LogCapture quiet;
        manager->stop();
    }
    idle();
    ASSERT_TRUE(recording->didRecord());
    KTSoundFile* recorded = recording->getNextRecordedSoundFile();
    EXPECT_EQ(recorded->getChannelCount(), 2);
    // Exactly one buffer: the peer sends its input once, and the earlier play cycle adds nothing
    // to the file.
    EXPECT_EQ(recorded->getSampleCount(), kBridgeFrames) << "the host's input";
}

// The host of the test above; skipped unless that test starts it.
TEST(KTBridgeHostPeer, DISABLED_PlayTheHost)
{
    const char* prefix = std::getenv("ZEPHRA_TEST_BRIDGE2_PREFIX");
    if (!prefix)
        GTEST_SKIP();
    KTRef<KTAutoreleasePool> pool = KTRef<KTAutoreleasePool>::adopt(KTNewObject<KTAutoreleasePool>());
    KTBridgeAudioDevice::setPortNamePrefix(prefix);
    HostLog log;
    gHostLog = &log;
    KTRef<KTMessagePort> host = KTRef<KTMessagePort>::retain(KTMessagePort::registerMessagePortWithName(KTBridgeAudioDevice::getHostPortName(),
        hostAnswer, 4096, 0, nullptr));
    ASSERT_TRUE(host.get());
    KTRef<KTMessagePort> client;
    // Tries for about ten seconds, as the device's port may not be reachable at the first attempt.
    for (int i = 0; i < 1000 && !client; ++i) {
        client = KTRef<KTMessagePort>::retain(KTMessagePort::connectToMessagePortWithName(KTBridgeAudioDevice::getClientPortName()));
        if (!client)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(client.get());
    auto send = [&](const std::vector<unsigned char>& bytes) -> KTData* {
        KTData* reply = client->sendMessage(KTData::createWithBytes(bytes.data(), int64_t(bytes.size())), 15.0);
        return reply && reply->getLength() > 0 ? reply : nullptr;
    };

    // Malformed commands: refused without a reply.
    std::vector<unsigned char> otherVersion = encode(playCommand(true));
    otherVersion[1] = 7;
    EXPECT_EQ(send(otherVersion), nullptr);
    KTBridge2Command record = playCommand(true);
    record.type = KTBridge2CommandRecord;
    record.inputChannelCount = 2;
    record.recordMask = 1;
    // Two channels of 2048 frames need 16384 bytes and only 8192 follow, so the command is refused
    // although its fixed fields are whole.
    EXPECT_EQ(send(encode(record, 4 * kBridgeFrames)), nullptr) << "one channel's samples of two";
    std::vector<unsigned char> truncated = encode(playCommand(true));
    truncated.resize(40);
    EXPECT_EQ(send(truncated), nullptr);

    // The host plays: three stereo tracks come back, and audio goes the other way.
    KTBridge2Command play = playCommand(true);
    // The other process checks this tempo and the cycle end after the peer has ended, so the
    // values must stay the same in both tests.
    play.tempo = 133.0;
    play.cycleOn = true;
    play.cycleStart = 4.0;
    play.cycleEnd = 8.0;
    play.sampleRate = 0.0;
    std::vector<Block> blocks = blocksOf(send(encode(play)));
    // Tracks 1 to 3 of the other process in stereo. Six blocks fit into one reply of eight, so no
    // next command is needed.
    ASSERT_EQ(blocks.size(), 6u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].pendingAfter, int32_t(5 - i));
        // Track 1 records: it sounds its input, silent in this cycle.
        EXPECT_EQ(blocks[i].sample, i < 2 ? 0.0f : float(i / 2 + 1) + (i % 2 ? 0.5f : 0.25f));
    }

    // The device tells this host about the document once it records; the host's input follows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the list of titles, which is sent after the track count, so both numbers are
    // logged by then. The lock is dropped before the sleep, or hostAnswer could not add the list.
    // After 20 seconds the loop gives up and the checks below fail.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(log.mutex);
            if (!log.lists.empty() || std::chrono::steady_clock::now() > deadline)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<unsigned char> input = encode(record, 8 * kBridgeFrames);
    // The channels lie one after the other, not interleaved: 2048 samples of 0.125 for the first,
    // then 2048 of -0.125 for the second.
    for (size_t k = 0; k < 2 * size_t(kBridgeFrames); ++k) {
        const float sample = k < size_t(kBridgeFrames) ? 0.125f : -0.125f;
        std::memcpy(input.data() + KTBridge2CommandSize + 4 * k, &sample, 4);
    }
    EXPECT_EQ(send(input), nullptr) << "recorded input is not answered";
    std::lock_guard<std::mutex> guard(log.mutex);
    EXPECT_EQ(log.numbers, (std::vector<int32_t>{-1, 3}));
    ASSERT_EQ(log.lists.size(), 1u);
    EXPECT_EQ(log.lists[0], (std::vector<std::string>{"Track 1", "Track 2", "Track 3"}));
    gHostLog = nullptr;
}
