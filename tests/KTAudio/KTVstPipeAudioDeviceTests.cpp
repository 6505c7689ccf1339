// The VST-pipe client device: the mixer laid out from a host's channel
// layout, the receiver's queue that drops stale cycles behind a stop, and a
// host relay on a thread of this test that sets up the mixer, asks for cycles
// and hears of the transport and the format.
#include "Mixer/KTAudioMixerTestSupport.h"

#include "KTAudio/Bridge/KTProcessBridge.h"
#include "KTAudio/Bridge/KTProcessBridgeMessages.h"
#include "KTAudio/Devices/KTVstPipeAudioDevice.h"
#include "KTFoundation/Values/KTData.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Checks the pipe device from three sides: the channel layout that configureMixer gives the mixer,
// the message queue filled by hand through storeMessage, and a full exchange with a relay thread
// that plays the host. Host messages are byte vectors built by pipeHostMessage and patched by
// putAt at fixed offsets. In the exchange the test thread sends commands over one key, while the
// relay answers the device over another and stores what it hears under a mutex. While it waits,
// the test thread keeps calling the time manager's _dequeueRequests. The keys are derived from the
// process id.
uint32_t pipeProcessKey(char tag)
{
    uint32_t pid = uint32_t(getpid());
    // The tag fills the top byte and three base-26 digits of the process id, written as letters,
    // fill the lower ones. For id 1000 the digits are 12, 12 and 1, or m, m and b, so the tag V
    // gives 0x56626D6D. Two tags in one process can never give the same key.
    uint32_t key = uint32_t(uint8_t(tag)) << 24;
    for (int i = 0; i < 3; ++i, pid /= 26)
        key |= uint32_t('a' + pid % 26) << (8 * i);
    return key;
}

// Grows the vector with zeros if the value would end beyond it. Callers name T themselves, because
// its size decides how many bytes are written. memcpy allows offsets that are not aligned for T,
// and the bytes are in the machine's own order.
template <class T>
void putAt(std::vector<unsigned char>& bytes, size_t offset, T value)
{
    if (bytes.size() < offset + sizeof(T))
        bytes.resize(offset + sizeof(T));
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Fills in the type at byte 0, the length at 4 and the version at 12, and leaves the rest zero.
// The length should be at least 16: with less, putAt would grow the vector past the length written
// into it.
std::vector<unsigned char> pipeHostMessage(int32_t type, size_t length)
{
    std::vector<unsigned char> bytes(length, 0);
    putAt<int32_t>(bytes, 0, type);
    putAt<int32_t>(bytes, 4, int32_t(length));
    putAt<int32_t>(bytes, 12, KTBridgeMessageVersion);
    return bytes;
}

class VstPipeTest : public MixerTest {
protected:
    // Gives track i the values i + 0.25 and i + 0.5, so that a sample met later tells which track
    // and side it came from. The count starts again at 0 with each call, so a test should add its
    // tracks in one call.
    void addTracks(std::initializer_list<KTAudioChannelFormat> formats)
    {
        float value = 0.0f;
        for (KTAudioChannelFormat format : formats) {
            addTrack(format, value + 0.25f, value + 0.5f);
            value += 1.0f;
        }
    }
};

} // namespace

TEST_F(VstPipeTest, TheHostsLayoutGivesStereoThenMonoChannelsAndMutesTheRest)
{
    // Bit n of the masks below stands for track n + 1; track 0 has no slot. 0b1011 leaves out slot
    // 2, so track 3 is muted. 0b1001 makes slots 0 and 3 stereo, so track 4 becomes stereo
    // although it is added as mono here.
    addTracks({2, 1, 1, 1, 1});
    start();
    // Slots 0 to 3 give 2, 1, 0 and 2 channels; track 2 records.
    const bool records = configureMixer(0b1011, 0b1001, 0b0010, 32, mixer.get());
    EXPECT_TRUE(records);
    struct Expected {
        int track;
        int firstOut;
        int outCount;
        KTAudioChannelFormat format;
        bool muted;
        bool recording;
    };
    // The rows follow the order in which output channels are dealt out: the stereo tracks 1 and 4
    // take 0 to 1 and 2 to 3, the mono track 2 takes 4, and the muted track 3 is placed at 5.
    for (const Expected& e : {Expected{1, 0, 2, 2, false, false}, Expected{4, 2, 2, 2, false, false},
             Expected{2, 4, 1, 1, false, true}, Expected{3, 5, 1, 1, true, false}}) {
        KTAudioMixerTrack* track = mixer->getTrackAtIndex(e.track);
        EXPECT_EQ(track->getOutChannelFirstIndex(), e.firstOut) << "track " << e.track;
        EXPECT_EQ(track->getOutChannelCount(), e.outCount) << "track " << e.track;
        EXPECT_FALSE(track->isRoutedToMainOut()) << "track " << e.track;
        EXPECT_EQ(track->isMuted(), e.muted) << "track " << e.track;
        EXPECT_EQ(track->isRecording(), e.recording) << "track " << e.track;
        if (!e.muted) {
            EXPECT_EQ(track->getChannelFormat(), e.format) << "track " << e.track;
        }
    }
    EXPECT_EQ(mixer->getRecordingMode(), QVAudioMixerTrackInputRecording);
}

TEST_F(VstPipeTest, ABudgetOf32ChannelsHoldsFifteenStereoTracks)
{
    for (int t = 0; t < 18; ++t)
        addTrack(2, 1.0f, 1.0f);
    start();
    EXPECT_FALSE(configureMixer(0x1FFFF, 0x1FFFF, 0, 32, mixer.get()));
    // Track t starts at channel 2 * (t - 1), so track 15 has 28 and 29. Track 16 would start at 30
    // but is muted, which keeps the limit at fifteen stereo tracks.
    EXPECT_EQ(mixer->getTrackAtIndex(15)->getOutChannelFirstIndex(), 28);
    EXPECT_FALSE(mixer->getTrackAtIndex(15)->isMuted());
    EXPECT_TRUE(mixer->getTrackAtIndex(16)->isMuted()) << "no channels left";
    EXPECT_EQ(mixer->getTrackAtIndex(16)->getOutChannelFirstIndex(), 30);
    EXPECT_TRUE(mixer->getTrackAtIndex(17)->isMuted()) << "not active";
    EXPECT_EQ(mixer->getRecordingMode(), QVAudioMixerNoRecording);
}

TEST_F(VstPipeTest, AStopBehindABacklogDropsTheQueuedCycles)
{
    KTVstPipeAudioDevice* pipe = keep(KTNewObject<KTVstPipeAudioDevice>());
    EXPECT_EQ(textOf(pipe->getName()), "VST Bridge");
    EXPECT_EQ(pipe->getOutputChannelCount(), 32);
    EXPECT_TRUE(pipe->supportsAsynchronousInput());
    std::vector<unsigned char> start = pipeHostMessage(KTBridgeHostMessageStart, 60);
    std::vector<unsigned char> process = pipeHostMessage(KTBridgeHostMessageProcess, 72);
    std::vector<unsigned char> stop = pipeHostMessage(KTBridgeHostMessageStop, 16);
    std::vector<unsigned char> malformed = pipeHostMessage(KTBridgeHostMessageProcess, 40);
    // The length word agrees with the 40 bytes, so the refusal is due to a size that does not suit
    // a process message, built with 72 bytes elsewhere. A refused message is not queued and is
    // missing from the counts below.
    EXPECT_FALSE(pipe->storeMessage(malformed.data(), int(malformed.size())));
    ASSERT_TRUE(pipe->storeMessage(start.data(), int(start.size())));
    // The device is not run in this test, so nothing takes messages out and the counts depend on
    // storeMessage alone.
    for (int i = 0; i < 9; ++i)
        pipe->storeMessage(process.data(), int(process.size()));
    pipe->storeMessage(stop.data(), int(stop.size()));
    // The stop found ten messages, the start and nine cycles, and was simply added as the
    // eleventh.
    EXPECT_EQ(pipe->getQueuedMessageCount(), 11) << "ten queued messages are no backlog yet";
    pipe->storeMessage(process.data(), int(process.size()));
    pipe->storeMessage(stop.data(), int(stop.size()));
    // This stop found twelve messages, so the ten process messages were dropped. Starts and stops
    // stay in the queue.
    EXPECT_EQ(pipe->getQueuedMessageCount(), 3) << "the start, the first stop and this one";
}

TEST_F(VstPipeTest, AHostRelaySetsUpTheMixerAndGetsEveryTracksChannels)
{
    const uint32_t commandKey = pipeProcessKey('V');
    const uint32_t requestKey = pipeProcessKey('W');
    KTVstPipeAudioDevice::setChannelKeys(commandKey, requestKey);
    KTVstPipeAudioDevice::setApplicationPath(KTSTR("/opt/zephra/Zephra"));
    KTVstPipeAudioDevice* pipe = keep(KTNewObject<KTVstPipeAudioDevice>());
    // The decoding calls below pass 2048 as a fixed number, so the device has to work with the
    // same size.
    ASSERT_EQ(pipe->getBufferSize(), 2048);
    pipe->setArrangementName(KTSTR("Song"));
    mixer->setAudioDevice(pipe);
    addTracks({2, 1, 2, 2});
    const char* const titles[] = {"Main", "Voice", "Keys", "Drums"};
    for (int i = 0; i < 4; ++i)
        mixer->getTrackAtIndex(i)->setTitle(KTString::createWithCString(titles[i]));
    pipe->loadDriver();
    ASSERT_TRUE(pipe->isDriverLoaded());
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    EXPECT_EQ(manager->getClientMode(), 2);
    manager->setAudioDevice(pipe);
    pipe->run();

    // The host relay: answers the device's messages and keeps what they said.
    struct Heard {
        std::mutex mutex;
        std::vector<KTBridgeClientMessage> replies;
        std::vector<std::vector<unsigned char>> replyBytes;
        std::vector<int> playReports;
        std::string arrangement;
        std::string path;
        std::vector<std::string> titles;
    } heard;
    std::atomic<bool> done{false};
    std::thread relay([&] {
        KTRef<KTAutoreleasePool> pool = KTRef<KTAutoreleasePool>::adopt(KTNewObject<KTAutoreleasePool>());
        KTProcessBridge requests(true, requestKey);
        std::vector<unsigned char> buffer(KTProcessBridge::kBlockSize);
        while (!done.load()) {
            const int length = requests.receiveData(buffer.data(), int(buffer.size()), 50);
            // Nothing arrived, so there is nothing to answer; the loop goes back to look at done.
            if (length <= 0)
                continue;
            KTBridgeClientMessage message;
            if (KTDecodeBridgeClientMessage(buffer.data(), size_t(length), &message, 2048) == KTBridgeDecodeOK) {
                std::lock_guard<std::mutex> guard(heard.mutex);
                if (message.type == KTBridgeClientMessageCycleReply) {
                    // The raw bytes and the decoded message are added under one lock, so the same
                    // index in both lists means the same reply.
                    heard.replyBytes.emplace_back(buffer.begin(), buffer.begin() + length);
                    heard.replies.push_back(message);
                } else if (message.type == KTBridgeClientMessageUserAnswer &&
                    message.requestKind == KTBridgeUserRequestPlayState) {
                    heard.playReports.push_back(message.play ? 1 : 0);
                } else if (message.type == KTBridgeClientMessageFormatAnswer) {
                    // The strings hold the track titles first, then the arrangement name and the
                    // path. With three titles, the name is at index 3 and the path at 4.
                    KTString* name = message.createStringAtIndex(message.titleCount);
                    KTString* path = message.createStringAtIndex(message.titleCount + 1);
                    heard.arrangement = name ? name->getCString() : "";
                    heard.path = path ? path->getCString() : "";
                    heard.titles.clear();
                    for (int i = 0; i < message.titleCount; ++i) {
                        KTString* title = message.createStringAtIndex(i);
                        heard.titles.push_back(title ? title->getCString() : "");
                    }
                }
            }
            // Whatever arrived gets an answer, even if it could not be decoded or is of a kind not
            // recorded above.
            unsigned char answer[4];
            requests.sendData(answer, KTPrepareResponse(answer, true));
        }
    });
    // A failed assertion below still ends the relay, so the failure is reported, not an abort.
    struct RelayEnd {
        // Locals are destroyed in reverse order, so this one, declared after relay, joins the
        // thread before the std::thread destructor runs, which would call std::terminate on a
        // joinable thread. After the normal join at the end of the test, joinable is false and
        // nothing is left to do.
        std::atomic<bool>& done;
        std::thread& relay;
        ~RelayEnd()
        {
            done.store(true);
            if (relay.joinable())
                relay.join();
        }
    } relayEnd{done, relay};
    KTProcessBridge commands(false, commandKey);
    std::vector<unsigned char> acknowledgement(KTProcessBridge::kBlockSize);
    auto command = [&](const std::vector<unsigned char>& bytes) -> int32_t {
        // The device may not be ready to take the message yet, so the send is repeated until the
        // full length has gone out, with up to 500 pauses of 10 ms, about five seconds.
        for (int i = 0; i < 500; ++i) {
            if (commands.sendData(bytes.data(), int(bytes.size())) == int(bytes.size()))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Only a block of exactly four bytes counts as the acknowledgement. Its word is returned,
        // 0 for an accepted command and 1 for a refused one in the checks below; -1 means that
        // none came.
        for (int i = 0; i < 25; ++i)
            if (commands.receiveData(acknowledgement.data(), int(acknowledgement.size()), 200) == 4) {
                int32_t word;
                std::memcpy(&word, acknowledgement.data(), 4);
                return word;
            }
        return -1;
    };
    // The condition runs with heard.mutex held, so it may read heard directly but must not lock
    // the mutex itself. The lock is released before the requests are run and the pause begins, so
    // that the relay can add to heard in the meantime.
    auto waitFor = [&](auto&& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> guard(heard.mutex);
                if (condition())
                    return true;
            }
            manager->_dequeueRequests();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };

    // Slots 0 to 2: mono, stereo, stereo.
    std::vector<unsigned char> setup = pipeHostMessage(KTBridgeHostMessageMixerSetup, 84);
    // The channel counts start at byte 16, one byte per slot.
    setup[16] = 1;
    setup[17] = 2;
    setup[18] = 2;
    EXPECT_EQ(command(setup), 0);
    std::vector<unsigned char> lying = pipeHostMessage(KTBridgeHostMessageMixerSetup, 84);
    putAt<int32_t>(lying, 4, 4000);
    EXPECT_EQ(command(lying), 1) << "a length word beyond the message";
    // The acknowledgement alone does not show that the layout is in place. The requests are run
    // here until track 1 has left the main output, for at most 2000 pauses of 5 ms.
    for (int i = 0; i < 2000 && mixer->getTrackAtIndex(1)->isRoutedToMainOut(); ++i) {
        manager->_dequeueRequests();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(mixer->getTrackAtIndex(1)->getChannelFormat(), 1);
    EXPECT_EQ(mixer->getTrackAtIndex(2)->getOutChannelFirstIndex(), 0) << "stereo first";
    // The stereo tracks 2 and 3 take channels 0 to 3, which leaves 4 for the mono track 1.
    EXPECT_EQ(mixer->getTrackAtIndex(1)->getOutChannelFirstIndex(), 4);

    std::vector<unsigned char> process = pipeHostMessage(KTBridgeHostMessageProcess, 72);
    putAt<double>(process, 24, 120.0);
    // This word comes back as echo[0] of the reply, which ties the reply to its request.
    putAt<int32_t>(process, 64, 77);
    putAt<int32_t>(process, 68, 88);
    EXPECT_EQ(command(process), 0);
    ASSERT_TRUE(waitFor([&] { return heard.replies.size() >= 2; }));
    {
        std::lock_guard<std::mutex> guard(heard.mutex);
        // Track 1 mono, track 2 stereo, then track 3's first channel closes the reply.
        EXPECT_EQ(heard.replies[0].blockCount, 4);
        EXPECT_EQ(heard.replies[1].blockCount, 1) << "track 3's second channel opens the next reply";
        EXPECT_EQ(heard.replies[0].echo[0], 77);
        const std::vector<unsigned char>& bytes = heard.replyBytes[0];
        // The table has one byte per slot from byte 32 on. The first output channels follow from
        // byte 64, again starting with track 1.
        EXPECT_EQ(bytes[32], 1) << "the channel table: track 1 has one output channel";
        EXPECT_EQ(bytes[33], 2);
        EXPECT_EQ(bytes[32 + 32], 4) << "track 1's first output channel";
        // The relay reuses its buffer for later messages, so the second reply is decoded again
        // from the bytes kept for it.
        KTBridgeClientMessage second;
        ASSERT_EQ(KTDecodeBridgeClientMessage(heard.replyBytes[1].data(), heard.replyBytes[1].size(), &second, 2048),
            KTBridgeDecodeOK);
        KTBridgeSampleBlockReader reader = second.getSampleBlocks(2048);
        KTBridgeSampleBlock block;
        ASSERT_TRUE(reader.next(&block));
        EXPECT_EQ(block.channel, 3) << "track 3's right channel";
        // Track 3 was added with the values 3.25 and 3.5, and the second belongs to its right
        // channel.
        EXPECT_EQ(block.getSample(100), 3.5f);
    }

    // The application's own transport is reported once each way, and the format in between.
    manager->_preparePlay(0);
    manager->_concludePlay();
    // The play report is awaited before the stop is sent, so that each change of state is seen on
    // its own.
    ASSERT_TRUE(waitFor([&] { return heard.playReports.size() >= 1; }));
    manager->_stop();
    ASSERT_TRUE(waitFor([&] { return heard.playReports.size() >= 2 && !heard.path.empty(); }));
    {
        std::lock_guard<std::mutex> guard(heard.mutex);
        // The exact comparison also rules out a state that is reported twice.
        EXPECT_EQ(heard.playReports, (std::vector<int>{1, 0}));
        EXPECT_EQ(heard.arrangement, "Song");
        EXPECT_EQ(heard.path, "/opt/zephra/Zephra");
        EXPECT_EQ(heard.titles, (std::vector<std::string>{"Voice", "Keys", "Drums"})) << "the tracks the host feeds";
    }

    done.store(true);
    relay.join();
    pipe->stop();
    pipe->unloadDriver();
    EXPECT_FALSE(pipe->isDriverLoaded());
    manager->setAudioDevice(nullptr);
    mixer->setAudioDevice(device);
    // The keys and the path are set on the class, not on this device, so they would carry over
    // into later tests if they were not reset here.
    KTVstPipeAudioDevice::setChannelKeys(0, 0);
    KTVstPipeAudioDevice::setApplicationPath(nullptr);
    KTProcessBridge::removeSharedBlock(commandKey);
    KTProcessBridge::removeSharedBlock(requestKey);
}
