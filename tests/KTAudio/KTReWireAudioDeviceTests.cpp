// The first-generation ReWire client device, with another process of this
// suite playing the host's relay: the host's transport and malformed messages
// arrive on the command channel, the rendered channels go back in cycle
// replies, and this application's transport wishes travel to the host.
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Devices/KTReWire2AudioDevice.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMessagePort.h"
#include "KTAudioEngineTestSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Bridge/KTProcessBridge.h"
#include "KTAudio/Bridge/KTProcessBridgeMessages.h"
#include "KTAudio/Devices/KTReWireAudioDevice.h"
#include "KTAudio/Devices/KTVstPipeAudioDevice.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Support/KTUnshardedScope.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

// Named, so that its helpers never meet the bridge tests' in a batched build.
namespace rewire_test {

namespace {

// The static channel setting, the sources' formats and the block counts expected on both sides all
// come from this constant. The peer's expected split of two replies with four blocks each holds
// for eight channels only.
constexpr int kChannels = 8;
constexpr int kFrames = 2048;

// Channel c, frame k: c + k / 4096, exact in single precision.
class ChannelSource : public KTAudioProcessor {
public:
    // The ramp starts again at frame 0 on each call, so a check doesn't depend on which render
    // cycle it sees. With at most 2048 frames the fraction stays below one half and the whole part
    // names the channel: channel 3, frame 1024 gives 3.25.
    void processSamples(float**, float** output, int32_t frames) override
    {
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int k = 0; k < frames; ++k)
                output[c][k] = float(c) + float(k) / 4096.0f;
    }
};

// Puts the tag in the top byte and three base-26 letters of the process id below it, lowest digit
// in the lowest byte. Process 1000 with tag 'C' gives 'C', 'b', 'm', 'm' from the top byte down,
// as 1000 = 1 * 676 + 12 * 26 + 12.
uint32_t processKey(char tag)
{
    uint32_t pid = uint32_t(getpid());
    uint32_t key = uint32_t(uint8_t(tag)) << 24;
    for (int i = 0; i < 3; ++i, pid /= 26)
        key |= uint32_t('a' + pid % 26) << (8 * i);
    return key;
}

// Writes a value in this machine's byte order. Callers spell out T, because the type alone decides
// how many bytes are written: a plain 1000 passed for a 64-bit field would otherwise fill only
// half of it.
template <class T>
void putHostBytes(std::vector<unsigned char>& bytes, size_t offset, T value)
{
    // Growth fills the gap with zeros but leaves a length word written earlier as it was. A field
    // that ends exactly at the end, such as a double at offset 56 of 64 bytes, doesn't grow the
    // message.
    if (bytes.size() < offset + sizeof(T))
        bytes.resize(offset + sizeof(T));
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The length sets both the real size and the length word at offset 4, so the two agree by default.
// A test that wants them to differ overwrites the word afterwards. Bytes 8 to 11 stay zero.
std::vector<unsigned char> hostMessage(int32_t type, size_t length, int32_t version = KTBridgeMessageVersion)
{
    std::vector<unsigned char> bytes(length, 0);
    putHostBytes<int32_t>(bytes, 0, type);
    putHostBytes<int32_t>(bytes, 4, int32_t(length));
    putHostBytes<int32_t>(bytes, 12, version);
    return bytes;
}

// Nothing checks the range here, so the caller must have checked the length first. The copy
// through memcpy also works at offsets that aren't aligned for an int32_t.
int32_t get32(const char* bytes, size_t offset)
{
    int32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// Null becomes an empty string, so the result can go straight into a failure message. The length
// is taken from the data, which therefore needs no terminating zero.
std::string textOfData(KTData* data)
{
    return data ? std::string(data->getBytes(), size_t(data->getLength())) : "";
}

class KTReWireAudioDeviceTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        // The count belongs to the class, not to a device, so it is set again for each test; one
        // test below lowers it to 2 for a while.
        KTReWireAudioDevice::setMaxChannelCount(kChannels);
    }
    void TearDown() override
    {
        // The keys are static too. A test that picked keys of its own must not leave them to the
        // next one, since the test of the standard keys sets none before it reads them.
        KTReWireAudioDevice::setChannelKeys(0, 0);
        AudioEngineTest::TearDown();
    }
};

} // namespace

// The request key carries the channel count in its third character, which is why a count of 2 must
// give '2' there. The count goes back to eight before the device is made, as the device takes its
// output count from the class.
TEST_F(KTReWireAudioDeviceTest, ChannelKeysFollowTheChannelCountAndCountsAreFixed)
{
    const uint32_t crec = ('c' << 24) | ('r' << 16) | ('e' << 8) | 'c';
    const uint32_t cr2s = ('c' << 24) | ('r' << 16) | ('2' << 8) | 's';
    EXPECT_EQ(KTReWireAudioDevice::getCommandChannelKey(), crec);
    KTReWireAudioDevice::setMaxChannelCount(2);
    EXPECT_EQ(KTReWireAudioDevice::getRequestChannelKey(), cr2s);
    KTReWireAudioDevice::setMaxChannelCount(kChannels);

    KTReWireAudioDevice* device = keep(KTNewObject<KTReWireAudioDevice>());
    EXPECT_EQ(textOf(device->getName()), "Rewire Slave");
    EXPECT_EQ(device->getBufferSize(), 2048);
    EXPECT_EQ(device->getOutputChannelCount(), kChannels);
    EXPECT_EQ(device->getMaximumInputChannelCount(), 0);
    EXPECT_FALSE(device->isDriverLoaded());
    // The count is fixed per class, so the setter must raise an assertion. The expected text is
    // the failed expression itself, quotes and exclamation mark included.
    EXPECT_EQ(assertionRaisedBy([&] { device->setOutputChannelCount(4); }), "!\"setOutputChannelCount\"");
    device->setSampleRate(48000);
    KTList* rates = device->getSupportedSampleRates();
    // The list may hold other rates in any order, so the whole of it is searched instead of
    // comparing one position.
    bool found = false;
    for (int i = 0; i < rates->getCount(); ++i)
        found = found || static_cast<KTNumber*>(rates->getObjectAtIndex(i))->getDoubleValue() == 48000.0;
    EXPECT_TRUE(found) << "every rate set joins the supported list";
    KTSetFormatForAudioDevice(device);
    // Two full buffers of latency: 4096 frames at 48000 per second are about 85 milliseconds.
    EXPECT_DOUBLE_EQ(device->getOutputLatency(), 2048.0 * 2 / 48000.0);
}

// Each relay client class keeps its own list of the rates its hosts set: a
// rate set on a device of one class is offered by that class's devices only.
TEST_F(KTReWireAudioDeviceTest, ARateSetOnOneRelayClassStaysOutOfTheOthersList)
{
    // The comparison is exact, which works because the rates looked for are whole numbers that a
    // double holds without rounding.
    auto offers = [](KTAudioDevice* device, double rate) {
        KTList* rates = device->getSupportedSampleRates();
        for (int i = 0; i < rates->getCount(); ++i)
            if (static_cast<KTNumber*>(rates->getObjectAtIndex(i))->getDoubleValue() == rate)
                return true;
        return false;
    };
    // Rates no other test sets, as the lists last as long as the process.
    constexpr double kReWireRate = 37011.0;
    constexpr double kPipeRate = 29017.0;
    KTReWireAudioDevice* rewire = keep(KTNewObject<KTReWireAudioDevice>());
    KTVstPipeAudioDevice* pipe = keep(KTNewObject<KTVstPipeAudioDevice>());
    rewire->setSampleRate(kReWireRate);
    pipe->setSampleRate(kPipeRate);
    EXPECT_TRUE(offers(rewire, kReWireRate));
    EXPECT_FALSE(offers(rewire, kPipeRate));
    EXPECT_TRUE(offers(pipe, kPipeRate));
    EXPECT_FALSE(offers(pipe, kReWireRate));
    // Another device of the class offers what the class was set to.
    EXPECT_TRUE(offers(keep(KTNewObject<KTReWireAudioDevice>()), kReWireRate));
}

// This process is the client and starts its own binary again as the host. The user's wishes are
// made before the peer exists, so they have to wait in the device until the host fetches them. The
// peer checks what it receives and reports through its exit status; afterwards this side checks
// what the host's transport did to the time manager.
TEST_F(KTReWireAudioDeviceTest, AHostProcessDrivesTheDeviceThroughTheBridge)
{
    const uint32_t commandKey = processKey('C');
    const uint32_t requestKey = processKey('S');
    // The device must have these keys before it loads. The same two numbers reach the peer as
    // decimal text in its environment, and that is how both processes come to open the same
    // blocks.
    KTReWireAudioDevice::setChannelKeys(commandKey, requestKey);
    KTReWireAudioDevice* device = keep(KTNewObject<KTReWireAudioDevice>());
    KTRef<ChannelSource> source = KTRef<ChannelSource>::adopt(KTNewObject<ChannelSource>());
    source->setOutputChannelFormat(0x100 + kChannels);
    KTAudioProcessor::connectProcessors(source.get(), device);
    // The peer's environment is made before the device's worker thread starts
    // and given back after it ends: changing the environment while another
    // thread reads it is a race.
    setenv("ZEPHRA_TEST_REWIRE_COMMAND_KEY", std::to_string(commandKey).c_str(), 1);
    setenv("ZEPHRA_TEST_REWIRE_REQUEST_KEY", std::to_string(requestKey).c_str(), 1);
    // The peer runs its one test whole and once, not the shard of it this
    // process runs.
    std::optional<KTUnshardedScope> unsharded(std::in_place);
    device->loadDriver();
    ASSERT_TRUE(device->isDriverLoaded());
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getClientMode(), 1);
    device->run();
    // The transport, locked to the host, hands the user's wishes to the host
    // instead of carrying them out.
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // In this client mode a start stays pending until the host answers, unlike the second
    // generation's mode 3 below, where play() leaves no pending start.
    manager->play(2);
    EXPECT_TRUE(manager->isGoingToPlay()) << "the host concludes the start";
    manager->setPlayRangeStartTime(KTAudioTimeStamp::createWithBeat(16.0));
    manager->setTempo(133.0);
    manager->setSignature(3, 4);
    manager->setCycleRange(KTAudioTimeStamp::createWithBeat(4.0), KTAudioTimeStamp::createWithBeat(12.0));
    // The tempo, signature and cycle still read as unset (0, 0 and null) although each was just
    // asked for. The wishes are only queued, as the pending check below confirms.
    EXPECT_EQ(manager->getTempo(), 0.0) << "the host decides";
    int32_t numerator = 0;
    manager->getSignature(&numerator, nullptr);
    EXPECT_EQ(numerator, 0);
    EXPECT_EQ(manager->getCycleStartTime(), nullptr);
    EXPECT_TRUE(KTReWireAudioDevice::hasPendingUserRequests());

    KTRef<KTTask> peer = KTRef<KTTask>::adopt(KTNewObject<KTTask>());
    // Linux keeps a link to the running binary here. Resolving it makes the peer the same build of
    // the suite, so both ends agree on the message layouts.
    peer->setExecutablePath(KTFilePathForSystemPath(std::filesystem::read_symlink("/proc/self/exe").c_str()));
    // The filter picks the one peer test. Its DISABLED_ prefix keeps it out of ordinary runs, so
    // the second flag is needed or GoogleTest would pass over it.
    peer->setArguments(KTList::createWithObjects(KTSTR("--gtest_filter=KTReWireHostPeer.DISABLED_PlayTheHost"),
        KTSTR("--gtest_also_run_disabled_tests"), nullptr));
    KTRef<KTPipe> output = KTRef<KTPipe>::adopt(KTNewObject<KTPipe>());
    peer->setStandardOutPipe(output.get());
    peer->run();
    // A pipe holds a limited amount of unread text. Reading starts before the wait, as a peer with
    // many failures to print could otherwise block on its output and never exit.
    output->readInBackground(false);

    // Allows at least 30 seconds, more than the 20 seconds the peer gives its own message loop, so
    // a peer that misses messages can still end by itself and say which.
    for (int i = 0; i < 3000 && peer->isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(peer->isRunning());
    // GoogleTest exits with a nonzero status when a test fails, so this one check carries all the
    // peer's expectations over. The peer's output is shown only on failure.
    EXPECT_EQ(peer->getTerminationStatus(), 0) << textOfData(output->readData());
    EXPECT_FALSE(KTReWireAudioDevice::hasPendingUserRequests()) << "the host answered every wish";

    device->stop();
    device->unloadDriver();
    EXPECT_FALSE(device->isDriverLoaded());
    unsharded.reset();
    unsetenv("ZEPHRA_TEST_REWIRE_COMMAND_KEY");
    unsetenv("ZEPHRA_TEST_REWIRE_REQUEST_KEY");
    // The host's transport reached the time manager through its requests.
    idle();
    // These are the values the peer wrote into its process message: tempo 120 and a cycle from 4
    // to 8. The user's own 133 and 4 to 12 must not show up, since they were only wishes.
    EXPECT_EQ(manager->getTempo(), 120.0);
    ASSERT_TRUE(manager->getCycleStartTime());
    EXPECT_EQ(manager->getCycleStartTime()->getBeat(), 4.0);
    EXPECT_EQ(manager->getCycleEndTime()->getBeat(), 8.0);
    EXPECT_EQ(manager->getCycleMode(), 1);
    // The time manager is shared by the whole process, so a start still pending is concluded and
    // the transport then stopped before the next test meets it.
    if (manager->isGoingToPlay())
        manager->_concludePlay();
    manager->_stop();
    device->disconnect();
    // Comes last because the device and the peer both use these blocks until the one has unloaded
    // and the other has exited.
    KTProcessBridge::removeSharedBlock(commandKey);
    KTProcessBridge::removeSharedBlock(requestKey);
}

// The host's relay of the test above; skipped unless that test starts it.
TEST(KTReWireHostPeer, DISABLED_PlayTheHost)
{
    // Without both keys there is no device to talk to, for example when someone runs the disabled
    // tests by hand, so the test skips instead of failing.
    const char* commandText = std::getenv("ZEPHRA_TEST_REWIRE_COMMAND_KEY");
    const char* requestText = std::getenv("ZEPHRA_TEST_REWIRE_REQUEST_KEY");
    if (!commandText || !requestText)
        GTEST_SKIP();
    ScopedPool pool;
    // The host takes the ends the device leaves: the command channel's client
    // end and the request channel's server end.
    KTProcessBridge commands(false, uint32_t(std::strtoul(commandText, nullptr, 10)));
    KTProcessBridge requests(true, uint32_t(std::strtoul(requestText, nullptr, 10)));
    ASSERT_TRUE(commands.isUsable());
    ASSERT_TRUE(requests.isUsable());

    // One buffer serves the command replies and the device's messages alike, so whatever a message
    // holds must be used before the next receive overwrites it.
    std::vector<unsigned char> buffer(KTProcessBridge::kBlockSize);
    // Sends one message and returns the device's four-byte answer. A message that can't be sent
    // gives -1 and a missing answer -2, so neither passes for the 0 or 1 the checks expect.
    auto command = [&](const std::vector<unsigned char>& bytes) -> int32_t {
        int sent = 0;
        // A send that returns 0 is tried again for at least 5 seconds, since the device's end may
        // not be ready to take the message yet.
        for (int i = 0; i < 500 && !sent; ++i) {
            sent = commands.sendData(bytes.data(), int(bytes.size()));
            if (!sent)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!sent)
            return -1;
        // Only a result of exactly four bytes counts as the answer; anything else is passed over,
        // up to 25 attempts.
        for (int i = 0; i < 25; ++i)
            if (commands.receiveData(buffer.data(), int(buffer.size()), 200) == 4) {
                int32_t word;
                std::memcpy(&word, buffer.data(), 4);
                return word;
            }
        return -2;
    };

    // Three refused messages go first, each wrong in one way only. The well-formed one after them
    // must still be answered with 0, which shows that a refusal doesn't stop the channel.
    std::vector<unsigned char> malformed = hostMessage(KTBridgeHostMessageStop, 16, 0x30001);
    EXPECT_EQ(command(malformed), 1) << "another version";
    std::vector<unsigned char> lying = hostMessage(KTBridgeHostMessageProcess, 72);
    // The message really has 72 bytes while its length word now claims 60000, so a receiver that
    // trusted the word would read past the end.
    putHostBytes<int32_t>(lying, 4, 60000);
    EXPECT_EQ(command(lying), 1) << "a length word beyond the message";
    std::vector<unsigned char> map = hostMessage(KTBridgeHostMessageTimeMap, 24);
    // The count of 1000 fills the last four bytes of a 24-byte message, so there is no room for
    // even one entry.
    putHostBytes<uint32_t>(map, 20, 1000);
    EXPECT_EQ(command(map), 1) << "entries beyond the message";

    std::vector<unsigned char> process = hostMessage(KTBridgeHostMessageProcess, 72);
    putHostBytes<double>(process, 16, 2.0);
    putHostBytes<double>(process, 24, 120.0);
    putHostBytes<double>(process, 32, 4.0);
    putHostBytes<double>(process, 40, 8.0);
    putHostBytes<int32_t>(process, 56, 1);
    // The two marks 77 and 88 must come back as the echo of the cycle replies, which ties those
    // replies to this command.
    putHostBytes<int32_t>(process, 64, 77);
    putHostBytes<int32_t>(process, 68, 88);
    EXPECT_EQ(command(process), 0);

    // The device's messages until the cycle's eight channels and the five wishes of the test above came.
    std::vector<int> blocksPerReply;
    std::vector<std::string> wishes;
    int blocks = 0;
    // One flag gathers the result for all blocks, so a wrong signal gives one failure instead of
    // one per block.
    bool samplesRight = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop ends only when both the blocks and the wishes are complete, because the device may
    // mix them in any order. The deadline keeps a silent device from holding the peer forever.
    while ((blocks < kChannels || wishes.size() < 5) && std::chrono::steady_clock::now() < deadline) {
        const int length = requests.receiveData(buffer.data(), int(buffer.size()), 200);
        if (length <= 0)
            continue;
        KTBridgeClientMessage message;
        const KTBridgeDecodeResult result = KTDecodeBridgeClientMessage(buffer.data(), size_t(length), &message, kFrames);
        unsigned char done[4];
        ASSERT_EQ(result, KTBridgeDecodeOK);
        if (message.type == KTBridgeClientMessageCycleReply) {
            EXPECT_EQ(message.echo[0], 77);
            EXPECT_EQ(message.echo[1], 88);
            blocksPerReply.push_back(message.blockCount);
            KTBridgeSampleBlockReader reader = message.getSampleBlocks(kFrames);
            KTBridgeSampleBlock block;
            while (reader.next(&block)) {
                ++blocks;
                // Frame 1024 of the source's ramp is 1024 / 4096 = 0.25 above the channel number,
                // so this proves both the channel and the place within the block.
                samplesRight = samplesRight && block.frameCount == kFrames &&
                    block.getSample(1024) == float(block.channel) + 0.25f;
            }
        } else if (message.type == KTBridgeClientMessageUserAnswer) {
            // Each wish becomes a short text, so a single comparison at the end covers kind,
            // values and order. The %g format prints 16.0 as 16.
            char wish[96];
            switch (message.requestKind) {
            case KTBridgeUserRequestPlayState:
                std::snprintf(wish, sizeof wish, "play %d", int(message.play));
                break;
            case KTBridgeUserRequestPlayPosition:
                std::snprintf(wish, sizeof wish, "position %g", message.playPosition);
                break;
            case KTBridgeUserRequestTempo:
                std::snprintf(wish, sizeof wish, "tempo %g", message.tempo);
                break;
            case KTBridgeUserRequestSignature:
                std::snprintf(wish, sizeof wish, "signature %d/%d", message.numerator, message.denominator);
                break;
            case KTBridgeUserRequestCycle:
                std::snprintf(wish, sizeof wish, "cycle %g %g %d", message.cycleStart, message.cycleEnd, int(message.cycleOn));
                break;
            default:
                // An unexpected kind is recorded as well, so it shows up in the final comparison
                // instead of vanishing.
                std::snprintf(wish, sizeof wish, "kind %d", message.requestKind);
            }
            wishes.push_back(wish);
        } else if (message.type == KTBridgeClientMessageFormatAnswer) {
            EXPECT_EQ(message.outputChannelCount, kChannels);
            EXPECT_EQ(message.bufferSize, kFrames);
        }
        // Every decoded message is answered, whatever its type; the other process expects no
        // pending wishes afterwards. KTPrepareResponse fills the four bytes while the arguments
        // are evaluated, so they are ready when sendData starts.
        requests.sendData(done, KTPrepareResponse(done, true));
    }
    // Eight channels of 2048 floats come to 65536 bytes of samples, and the device must spread
    // them over two replies of four channels each.
    EXPECT_EQ(blocksPerReply, (std::vector<int>{4, 4}));
    EXPECT_TRUE(samplesRight);
    // The order is the one in which the device's test made the wishes. The cycle ends in 0 because
    // only a range was set there, never the cycle mode.
    EXPECT_EQ(wishes, (std::vector<std::string>{"play 1", "position 16", "tempo 133", "signature 3/4", "cycle 4 12 0"}));
}

//==============================================================================
// Second generation: the host is a port of this process, on its own thread.


namespace {

// What the host's port handler and the test body share. The handler runs on the port's thread, so
// the counters and the tempo are atomic and the list of wishes has a lock.
struct Host2 {
    std::atomic<int> stopRequests{0};
    std::atomic<int> queries{0};
    std::atomic<double> tempoWish{0.0};
    // The handler connects back to the device under this name, so it is filled in before the
    // host's port is registered.
    std::string clientName;
    // Every transport request after the device loaded, as text.
    std::mutex wishLock;
    std::vector<std::string> wishes;
    // Stays off while a device loads, which keeps the stop request sent during loading out of the
    // list; the counters go up regardless.
    bool recordsWishes = false;
    // Stops the application's transport when asked to stop, as a host does.
    bool stopsWhenAsked = false;

    void record(const std::string& wish)
    {
        std::lock_guard<std::mutex> guard(wishLock);
        if (recordsWishes)
            wishes.push_back(wish);
    }
    // Hands over the wishes and leaves the list empty, so the next call returns only what came in
    // between. The move is done before the guard lets go of the lock.
    std::vector<std::string> takeWishes()
    {
        std::lock_guard<std::mutex> guard(wishLock);
        return std::move(wishes);
    }
};

// The port handler is a plain function that receives only the port and the request, so it finds
// the fixture's host through this pointer. While it is null, requests get a null answer.
Host2* gHost2 = nullptr;

// The second generation's header has the version at offset 4, where the first has its length, and
// the frame count at 8. The defaults make a valid message; tests change the version or the size to
// have one refused.
std::vector<unsigned char> command2(int32_t type, uint32_t frames, int32_t version = 2, size_t size = 64)
{
    std::vector<unsigned char> bytes(size, 0);
    putHostBytes<int32_t>(bytes, 0, type);
    putHostBytes<int32_t>(bytes, 4, version);
    putHostBytes<uint32_t>(bytes, 8, frames);
    // Matters only for a size below 12, where writing the header has made the message longer than
    // asked.
    bytes.resize(size);
    return bytes;
}

KTData* send2(KTMessagePort* port, const std::vector<unsigned char>& bytes)
{
    return port->sendMessage(KTData::createWithBytes(bytes.data(), int64_t(bytes.size())), 5.0);
}

// The host answers a state query as a host does: with a set-position command.
KTData* answerRequest(KTMessagePort*, KTData* request)
{
    // Requests are exactly 56 bytes long. The last field read below is a double at offset 48, so
    // this check covers every read in the handler.
    if (!gHost2 || !request || request->getLength() != 56)
        return nullptr;
    const char* bytes = request->getBytes();
    // Turns the double at an offset into whole-number text, dropping any fraction, so the tests
    // use whole values for what they compare this way.
    auto number = [bytes](size_t offset) {
        double value;
        std::memcpy(&value, bytes + offset, 8);
        return std::to_string(int(value));
    };
    const int32_t kind = get32(bytes, 0);
    if (kind == KTReWire2AudioDevice::kRequestPlayState) {
        if (get32(bytes, 8)) {
            gHost2->record("play");
        } else {
            ++gHost2->stopRequests;
            gHost2->record("stop");
            if (gHost2->stopsWhenAsked)
                KTAudioTimeManager::getTimeManager()->requestStop();
        }
    }
    if (kind == KTReWire2AudioDevice::kRequestTempo) {
        double tempo;
        std::memcpy(&tempo, bytes + 40, 8);
        // The exact tempo is kept whether or not wishes are being recorded, so a test can check it
        // without turning the list on.
        gHost2->tempoWish.store(tempo);
        gHost2->record("tempo " + number(40));
    }
    if (kind == KTReWire2AudioDevice::kRequestSignature)
        gHost2->record("signature " + std::to_string(get32(bytes, 12)) + "/" + std::to_string(get32(bytes, 16)));
    if (kind == KTReWire2AudioDevice::kRequestCycle)
        gHost2->record("cycle " + number(24) + " " + number(32) + (get32(bytes, 20) ? " on" : " off"));
    if (kind == KTReWire2AudioDevice::kRequestPlayPosition)
        gHost2->record("position " + number(48));
    if (kind == KTReWire2AudioDevice::kRequestHostState) {
        ++gHost2->queries;
        // The position command goes out before the query's own reply, so the device has to accept
        // a command on its port while its query is still open. The load test relies on this to see
        // the query ended.
        KTMessagePort* client = KTMessagePort::connectToMessagePortWithName(
            KTString::createWithCString(gHost2->clientName.c_str()));
        std::vector<unsigned char> position = command2(KTReWire2AudioDevice::kCommandSetPosition, 0);
        putHostBytes<double>(position, 48, 16.0);
        if (client)
            send2(client, position);
    }
    return KTData::createWithBytes("ok", 2);
}

// The host's port of this process, under port names of this process alone.
class ReWire2DeviceTest : public KTReWireAudioDeviceTest {
protected:
    void SetUp() override
    {
        KTReWireAudioDeviceTest::SetUp();
        KTReWire2AudioDevice::setMaxChannelCount(kChannels);
        // Both port names are read after the prefix is set. The process id in it keeps test
        // processes that run at the same time from reaching each other's ports.
        KTReWire2AudioDevice::setPortNamePrefix(("zt" + std::to_string(getpid()) + "-").c_str());
        host.clientName = textOf(KTReWire2AudioDevice::getClientPortName());
        // Set before the port is registered, because a request may arrive as soon as the port
        // exists.
        gHost2 = &host;
        hostPort = KTMessagePort::registerMessagePortWithName(KTReWire2AudioDevice::getHostPortName(), answerRequest,
            65536, 0, nullptr);
        // A fatal failure here skips the test body but not TearDown, which is why that one checks
        // the port for null before releasing it.
        ASSERT_TRUE(hostPort);
        hostPort->retain();
    }
    void TearDown() override
    {
        // Cleared first, as the host it points to is a member of the fixture and ends with it.
        gHost2 = nullptr;
        if (hostPort)
            hostPort->release();
        KTReWire2AudioDevice::setPortNamePrefix(nullptr);
        KTReWireAudioDeviceTest::TearDown();
    }

    Host2 host;
    KTMessagePort* hostPort = nullptr;
};

} // namespace

TEST_F(ReWire2DeviceTest, SecondGenerationAnswersPlayCommandsWithEveryChannel)
{
    // Observing starts before the load, or the loaded notification would be missed and the count
    // at the end would be 0.
    observe("KTReWire2AudioDeviceVersionConflictNotification");
    observe("KTReWire2AudioDeviceLoadedNotification");

    KTReWire2AudioDevice* device = keep(KTNewObject<KTReWire2AudioDevice>());
    KTRef<ChannelSource> source = KTRef<ChannelSource>::adopt(KTNewObject<ChannelSource>());
    source->setOutputChannelFormat(0x100 + kChannels);
    KTAudioProcessor::connectProcessors(source.get(), device);
    device->loadDriver();
    ASSERT_TRUE(device->isDriverLoaded());
    EXPECT_EQ(host.stopRequests.load(), 1) << "a stop request first";
    EXPECT_EQ(host.queries.load(), 1);
    EXPECT_FALSE(device->isQueryingHostState()) << "the set-position command ended the query";
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getClientMode(), 3);
    device->run();

    KTMessagePort* client = KTMessagePort::connectToMessagePortWithName(KTReWire2AudioDevice::getClientPortName());
    ASSERT_TRUE(client);
    std::vector<unsigned char> play = command2(KTReWire2AudioDevice::kCommandPlay, 512);
    // The rate takes the last eight bytes of the 64-byte command and enters the latency checked
    // below.
    putHostBytes<double>(play, 56, 44100.0);
    KTData* reply = send2(client, play);
    ASSERT_TRUE(reply);
    // Each channel's block is an 8-byte header (channel, frame count) and 512 floats. The 2048
    // here is therefore a number of bytes, and the whole reply has 8 * 2056 = 16448.
    ASSERT_EQ(reply->getLength(), kChannels * (8 + 2048));
    for (int c = 0; c < kChannels; ++c) {
        const char* block = reply->getBytes() + c * (8 + 2048);
        EXPECT_EQ(get32(block, 0), 0);
        EXPECT_EQ(get32(block, 4), 512);
        float sample;
        // Sample 256 lies 1024 bytes behind the header and must be the channel number plus 0.0625.
        std::memcpy(&sample, block + 8 + 4 * 256, 4);
        EXPECT_EQ(sample, float(c) + 256.0f / 4096.0f);
    }
    // Two blocks of 512 frames at 44100 per second, divided by 16, give about 1.45 milliseconds.
    EXPECT_NEAR(device->getOutputLatency(), 2.0 * 512 / 44100.0 / 16, 1e-9) << "one of sixteen ring entries";

    EXPECT_EQ(send2(client, command2(KTReWire2AudioDevice::kCommandPlay, 512, 2, 48)), nullptr) << "48 bytes";
    EXPECT_EQ(send2(client, command2(KTReWire2AudioDevice::kCommandPlay, 4096)), nullptr) << "beyond the buffer";
    // Read before the two outdated commands are sent, as they may set the flag themselves. Two are
    // sent to show that the second causes no further notification.
    const bool reportedBefore = KTReWire2AudioDevice::hasReportedVersionConflict();
    EXPECT_EQ(send2(client, command2(KTReWire2AudioDevice::kCommandPlay, 512, 1)), nullptr);
    EXPECT_EQ(send2(client, command2(KTReWire2AudioDevice::kCommandPlay, 512, 1)), nullptr);
    idle();
    EXPECT_TRUE(KTReWire2AudioDevice::hasReportedVersionConflict());
    // Once per process: a run that met one before hears nothing more.
    EXPECT_EQ(recorder->count("KTReWire2AudioDeviceVersionConflictNotification"), reportedBefore ? 0 : 1);
    EXPECT_EQ(recorder->count("KTReWire2AudioDeviceLoadedNotification"), 1);

    EXPECT_TRUE(device->requestSetTempo(128.0));
    // Read right after the call, so the request must have reached the host before requestSetTempo
    // returned.
    EXPECT_EQ(host.tempoWish.load(), 128.0);

    device->stop();
    device->unloadDriver();
    EXPECT_FALSE(device->isDriverLoaded());
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getClientMode(), 0) << "no longer a client once unloaded";
    device->disconnect();
}

TEST_F(ReWire2DeviceTest, ALoadThatFindsNoHostLeavesTheApplicationOnItsOwn)
{
    // Names under which no host listens.
    KTReWire2AudioDevice::setPortNamePrefix(("zt" + std::to_string(getpid()) + "-alone-").c_str());
    // The fixture's host still listens under the earlier prefix; only the changed names make this
    // load fail.
    KTReWire2AudioDevice* device = keep(KTNewObject<KTReWire2AudioDevice>());
    device->loadDriver();
    EXPECT_FALSE(device->isDriverLoaded());
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getClientMode(), 0);
}

TEST_F(ReWire2DeviceTest, ASecondGenerationClientsTransportAsksTheHostInsteadOfActing)
{
    KTReWire2AudioDevice* device = keep(KTNewObject<KTReWire2AudioDevice>());
    device->loadDriver();
    ASSERT_TRUE(device->isDriverLoaded());
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    ASSERT_EQ(manager->getClientMode(), 3);
    manager->setAudioDevice(device);
    // Stores a start of 16 directly, without asking the host. Of the two start wishes below, the
    // one for 16 then changes nothing and only the one for 8 is sent.
    manager->_setPlayRange(KTAudioTimeStamp::createWithBeat(16.0), nullptr);
    const double tempo = manager->getTempo();
    host.recordsWishes = true;

    manager->play();
    EXPECT_FALSE(manager->isGoingToPlay() || manager->isPlaying()) << "the host's start comes back as a request";
    manager->setTempo(128.0);
    manager->setSignature(3, 4);
    manager->setCycleRange(KTAudioTimeStamp::createWithBeat(4.0), KTAudioTimeStamp::createWithBeat(12.0));
    // No cycle range is stored, because the range wish before it went to the host only. The mode
    // wish therefore carries 0 and 0.
    manager->setCycleMode(1);
    manager->setPlayRangeStartTime(KTAudioTimeStamp::createWithBeat(16.0));
    manager->setPlayRangeStartTime(KTAudioTimeStamp::createWithBeat(8.0));
    EXPECT_EQ(host.takeWishes(), (std::vector<std::string>{"play", "tempo 128", "signature 3/4", "cycle 4 12 off",
                                     "cycle 0 0 on", "position 8"}))
        << "the cycle mode sends the stored range, which the range wish did not change; an unchanged start sends nothing";
    EXPECT_EQ(manager->getTempo(), tempo);
    EXPECT_EQ(manager->getCycleStartTime(), nullptr);
    EXPECT_EQ(manager->getCycleMode(), 0);
    EXPECT_EQ(manager->getPlayRangeStartTime()->getBeat(), 16.0);

    // The host starts; a stop is asked of the host, which stops the transport through a request.
    manager->requestPlay(0);
    // A request from the host is only queued until this call carries it out, so the test runs the
    // queue itself before it looks at the transport.
    manager->_dequeueRequests();
    ASSERT_TRUE(manager->isPlaying());
    EXPECT_EQ(manager->getSynchronisationMode(), 2);
    host.stopsWhenAsked = true;
    manager->stop();
    EXPECT_EQ(host.takeWishes(), (std::vector<std::string>{"stop"}));
    // The test runs no queue between stop() and this check, so stop() itself must have carried out
    // the stop that the host requested while answering.
    EXPECT_FALSE(manager->isPlaying());

    device->unloadDriver();
}

// The default device while a second-generation mixer runs: the user is asked
// whether to run as its client, and the device that comes is the second
// generation's, loaded and in client mode 3.
TEST_F(ReWire2DeviceTest, ARunningSecondGenerationMixerGivesItsDeviceWhenTheUserSaysYes)
{
    ASSERT_TRUE(KTReWire2AudioDevice::isMixerApplicationRunning());
    KTAudioNullDevice* hardware = KTNewObject<KTAudioNullDevice>();
    KTAudioDevice::registerDevice(hardware);
    // Gives up the test's own reference once the device is registered; the pointer isn't used
    // after this.
    hardware->release();
    // The switch is static, so it is on for this one call only and doesn't affect the default
    // device in later tests.
    KTAudioDevice::setReWireSlaveSupportEnabled(true);
    // The scripted answer stands in for the user, so the alert doesn't wait for a click.
    AlertScript::shared().answers = {0};
    KTAudioDevice* chosen = KTAudioDevice::getDefaultDevice();
    KTAudioDevice::setReWireSlaveSupportEnabled(false);
    ASSERT_NE(KTCast<KTReWire2AudioDevice>(chosen), nullptr) << textOf(chosen->getName());
    EXPECT_TRUE(chosen->isDriverLoaded());
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getClientMode(), 3);
    // Fatal, because the next check reads the first alert and there must be one.
    ASSERT_EQ(AlertScript::shared().shown.size(), 1u);
    EXPECT_EQ(AlertScript::shared().shown[0].text, "Running as ReWire Client");
    // getDefaultDevice loaded the driver on its own, so the test has to unload it, which also ends
    // the client mode.
    chosen->unloadDriver();
}

} // namespace rewire_test
