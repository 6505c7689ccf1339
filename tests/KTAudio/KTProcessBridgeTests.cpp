// The process bridge and its relay messages: service names, payload limits,
// a corrupt length word, blocks open to other users, the decoders' checks of
// every length and count, the writers' layouts, the format state, and two
// processes of this suite talking as host and client.
#include "Mixer/KTAudioMixerTestSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Bridge/KTProcessBridge.h"
#include "KTAudio/Bridge/KTProcessBridgeMessages.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Devices/KTClientDeviceSupport.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Platform/Processes/PlatformSharedMemory.h"
#include "Support/KTUnshardedScope.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A key of this process's own, so that parallel test runs never meet.
uint32_t testKey(char tag)
{
    // Four letters: the tag and the process id in base 26.
    uint32_t pid = uint32_t(getpid());
    // The tag fills the top byte and the lowest base-26 digit the bottom one. Process id 1000
    // gives the digits 12, 12 and 1, so below the tag the bytes read b, m, m from high to low.
    uint32_t key = uint32_t(uint8_t(tag)) << 24;
    for (int i = 0; i < 3; ++i, pid /= 26)
        key |= uint32_t('a' + pid % 26) << (8 * i);
    return key;
}

// A null result becomes an empty string, so this can be streamed into a failure message even when
// the peer printed nothing. The length is passed on, so zero bytes inside the data are kept.
std::string textOfData(KTData* data)
{
    return data ? std::string(data->getBytes(), size_t(data->getLength())) : "";
}

// Writes a value in the machine's byte order and grows the buffer when the value ends past it,
// filling a gap with zeros. Writing four bytes at offset 56 of a 56-byte message makes it 60 long.
// Copying bytewise allows offsets that are not aligned for the type.
template <class T>
void put(std::vector<unsigned char>& bytes, size_t offset, T value)
{
    if (bytes.size() < offset + sizeof(T))
        bytes.resize(offset + sizeof(T));
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Reads without a bounds check, so the caller must know that the offset plus the size of the type
// lies within the bytes.
template <class T>
T get(const unsigned char* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// The type goes to offset 0, the length to 4 and the version to 12; the word at 8 and the rest
// stay zero. The length word holds the length given here, so a caller that appends afterwards must
// write it again.
std::vector<unsigned char> header(int32_t type, size_t length, int32_t version = KTBridgeMessageVersion)
{
    std::vector<unsigned char> bytes(length, 0);
    put<int32_t>(bytes, 0, type);
    put<int32_t>(bytes, 4, int32_t(length));
    put<int32_t>(bytes, 12, version);
    return bytes;
}

// An audio-input message of one block per channel, sample k of channel c = c + k / 1000.
std::vector<unsigned char> audioInput(int channels, int frames, int hostChannel)
{
    std::vector<unsigned char> bytes = header(KTBridgeHostMessageAudioInput, 56);
    put<double>(bytes, 16, 12.0);
    put<double>(bytes, 32, KTBridgeNoSongTime);
    put<double>(bytes, 40, 44100.0);
    put<int32_t>(bytes, 48, channels);
    put<int32_t>(bytes, 52, hostChannel);
    for (int c = 0; c < channels; ++c) {
        // The block's start is taken before the first write, because each write past the end
        // changes the size.
        const size_t at = bytes.size();
        // A block's length counts its own 16-byte head and four bytes per sample, so 64 frames
        // give 272.
        put<int32_t>(bytes, at, 16 + 4 * frames);
        put<int32_t>(bytes, at + 4, c);
        put<int32_t>(bytes, at + 8, 0);
        put<int32_t>(bytes, at + 12, frames);
        for (int k = 0; k < frames; ++k)
            put<float>(bytes, at + 16 + 4 * size_t(k), float(c) + float(k) / 1000.0f);
    }
    // The header was made for the fixed 56 bytes only. With two channels of 32 frames the total
    // becomes 56 + 2 * (16 + 128) = 344, and the decoder compares this word with the bytes it got.
    put<int32_t>(bytes, 4, int32_t(bytes.size()));
    return bytes;
}

// Builds a complete process message of 72 bytes. The two echo words are the caller's mark: the
// client has to send them back in its cycle reply, which ties that reply to this command.
std::vector<unsigned char> processMessage(int32_t echo0, int32_t echo1)
{
    std::vector<unsigned char> bytes = header(KTBridgeHostMessageProcess, 72);
    put<double>(bytes, 16, 8.0);
    put<double>(bytes, 24, 120.0);
    // The cycle sits at 32 and 40 here, eight bytes earlier than in a start message.
    put<double>(bytes, 32, 4.0);
    put<double>(bytes, 40, 8.0);
    put<double>(bytes, 48, 48000.0);
    put<int32_t>(bytes, 56, 1);
    put<int32_t>(bytes, 60, 1);
    put<int32_t>(bytes, 64, echo0);
    put<int32_t>(bytes, 68, echo1);
    return bytes;
}

// Receives until something arrives or about two seconds passed.
int receivePatiently(KTProcessBridge& bridge, void* buffer, int capacity)
{
    // Each round waits up to one answer timeout. Any non-zero result ends the loop at once, so 0
    // means that nothing was delivered in all ten rounds.
    for (int i = 0; i < 10; ++i)
        if (int length = bridge.receiveData(buffer, capacity, KTProcessBridge::kAnswerTimeoutMilliseconds))
            return length;
    return 0;
}

// Sending gives 0 while nobody is at the other end, so it is tried up to 200 times with 10 ms
// between tries. A payload that the bridge refuses also gives 0 and therefore uses up the whole
// wait before failing.
int sendPatiently(KTProcessBridge& bridge, const void* bytes, int length)
{
    for (int i = 0; i < 200; ++i) {
        if (int sent = bridge.sendData(bytes, length))
            return sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Tests take their keys through key(), which records them so that the shared blocks are removed
// afterwards. The clean-up also runs when an assertion ends a test early, and the bridges, being
// locals of the test body, are gone by then.
class KTProcessBridgeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (uint32_t key : keys)
            KTProcessBridge::removeSharedBlock(key);
    }
    uint32_t key(char tag)
    {
        keys.push_back(testKey(tag));
        return keys.back();
    }
    ScopedPool pool;
    std::vector<uint32_t> keys;
};

} // namespace

TEST_F(KTProcessBridgeTest, EachEndRegistersItsLetterAndSendsToTheOther)
{
    // The name takes the key's bytes from the lowest up, so the key spelled c, r, e, s from the
    // top reads "serc". The letter after it tells the ends apart: A for the client, B for the
    // server.
    const uint32_t cres = ('c' << 24) | ('r' << 16) | ('e' << 8) | 's';
    EXPECT_EQ(KTProcessBridge::getServiceName(false, cres), "sercA_BREVANT_AUDIO_BRIDGE");
    EXPECT_EQ(KTProcessBridge::getServiceName(true, cres), "sercB_BREVANT_AUDIO_BRIDGE");
    EXPECT_EQ(KTProcessBridge::getServiceName(false, cres).size(), 26u);

    const uint32_t k = key('n');
    EXPECT_FALSE(KTProcessBridge::isClientRunning(k));
    KTProcessBridge client(false, k);
    ASSERT_TRUE(client.isUsable());
    EXPECT_TRUE(KTProcessBridge::isClientRunning(k));
    EXPECT_FALSE(KTProcessBridge::isServerRunning(k));
    const char hello[] = "hello";
    EXPECT_EQ(client.sendData(hello, 5), 0) << "nobody at the other end";

    // The first client is still alive here and holds the name. The second object is constructed
    // all the same but is not usable, and its sends give 0.
    KTProcessBridge second(false, k);
    EXPECT_FALSE(second.isUsable()) << "an end's name is taken only once";
    EXPECT_EQ(second.sendData(hello, 5), 0);
}

TEST_F(KTProcessBridgeTest, PayloadsUpToTheBlockTravelAndLongerOnesAreRefused)
{
    const uint32_t k = key('p');
    KTProcessBridge client(false, k);
    std::vector<unsigned char> big(KTProcessBridge::kMaximumPayload);
    // The factor 7 is odd, so each run of 256 bytes holds every byte value once, and a shifted or
    // truncated copy would not compare equal.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    std::vector<unsigned char> received(KTProcessBridge::kMaximumPayload + 16);
    int serverGot = 0;
    std::vector<unsigned char> serverCopy;
    // The server end is created, used and destroyed on its own thread, with a pool of its own. The
    // two captured results are read only after join(), which makes the thread's writes visible
    // here.
    std::thread server([&] {
        ScopedPool threadPool;
        KTProcessBridge end(true, k);
        std::vector<unsigned char> buffer(KTProcessBridge::kBlockSize);
        serverGot = receivePatiently(end, buffer.data(), int(buffer.size()));
        // The lower bound of 0 keeps a negative result from forming an invalid range.
        serverCopy.assign(buffer.begin(), buffer.begin() + std::max(serverGot, 0));
        const char answer[] = "ok";
        sendPatiently(end, answer, 2);
        // Stays until the client had its answer.
        end.receiveData(buffer.data(), int(buffer.size()), 2000);
    });
    // The server's name must be registered first. Otherwise the two refusals below would also give
    // 0 just because nobody is listening, and would prove nothing about the length limits.
    while (!KTProcessBridge::isServerRunning(k))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // One byte too many and an empty payload are both refused. Neither may reach the server, whose
    // first receive must be the full-sized message.
    EXPECT_EQ(client.sendData(big.data(), KTProcessBridge::kMaximumPayload + 1), 0);
    EXPECT_EQ(client.sendData(big.data(), 0), 0);
    EXPECT_EQ(client.sendData(big.data(), int(big.size())), KTProcessBridge::kMaximumPayload);
    EXPECT_EQ(receivePatiently(client, received.data(), int(received.size())), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(received.data()), 2), "ok");
    // This message releases the server from its last receive, so that join() need not wait out the
    // two seconds.
    client.sendData("x", 1);
    server.join();
    EXPECT_EQ(serverGot, KTProcessBridge::kMaximumPayload);
    EXPECT_TRUE(serverCopy == big);
}

TEST_F(KTProcessBridgeTest, ALengthWordOutsideTheBlockDeliversNothing)
{
    const uint32_t k = key('l');
    KTProcessBridge client(false, k);
    KTProcessBridge server(true, k);
    Platform::SharedMemory block;
    char name[32];
    // The test maps the bridge's own block by its name, the key in eight hex digits, so that it
    // can change what the sender wrote.
    std::snprintf(name, sizeof name, "bridge-%08x", k);
    ASSERT_EQ(Platform::openSharedMemory(name, KTProcessBridge::kBlockSize, &block), 0);
    std::vector<unsigned char> buffer(KTProcessBridge::kBlockSize);
    // 0 would be an empty payload, and 0xFFFFFFFF is -1 when read as signed, so a check of the
    // upper bound alone on a signed value would let it through.
    for (uint32_t word : {uint32_t(0), uint32_t(65532), uint32_t(0xFFFFFFFF)}) {
        SCOPED_TRACE(word);
        ASSERT_EQ(client.sendData("abcd", 4), 4);
        // The length word is at the start of the block. It is overwritten after the send, so that
        // the doorbell has rung and the server really looks at the changed word.
        std::memcpy(block.address, &word, 4);
        EXPECT_EQ(server.receiveData(buffer.data(), int(buffer.size()), 1000), 0);
    }
    ASSERT_EQ(client.sendData("abcd", 4), 4);
    // Four bytes do not fit into room for three, so nothing is delivered, not even a part. The
    // refused message is used up as well: the next receive has enough room and still finds
    // nothing.
    EXPECT_EQ(server.receiveData(buffer.data(), 3, 1000), 0) << "more than the receiver has room for";
    EXPECT_EQ(server.receiveData(buffer.data(), int(buffer.size()), 0), 0) << "no doorbell";
    Platform::closeSharedMemory(&block);
}

TEST(PlatformSharedMemory, AnObjectOthersMayOpenOrOfAnotherSizeIsRefused)
{
    const std::string name = "test-open-" + std::to_string(getpid());
    const std::string path = Platform::getSharedMemoryName(name);
    // O_EXCL makes the call fail if the object already exists, so the mode and size tested below
    // are the ones set here.
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // The mode is widened with fchmod because the umask would filter one given to shm_open.
    ASSERT_EQ(fchmod(fd, 0666), 0);
    // A new shared memory object has length zero and needs its size set before it can match a
    // requested one.
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    Platform::SharedMemory memory;
    EXPECT_EQ(Platform::openSharedMemory(name, 4096, &memory), EPERM);
    EXPECT_EQ(memory.address, nullptr);
    // With the mode back at 0600, only the size can still be the reason for a refusal. The same
    // object then opens once the size matches too.
    ASSERT_EQ(fchmod(fd, 0600), 0);
    EXPECT_EQ(Platform::openSharedMemory(name, 8192, &memory), EINVAL);
    EXPECT_EQ(Platform::openSharedMemory(name, 4096, &memory), 0);
    Platform::closeSharedMemory(&memory);
    close(fd);
    Platform::removeSharedMemory(name);
    // A name with path parts is refused as invalid.
    EXPECT_EQ(Platform::openSharedMemory("../escape", 4096, &memory), EINVAL);

    // A new object is made for this user only.
    ASSERT_EQ(Platform::openSharedMemory(name, 4096, &memory), 0);
    struct stat info = {};
    // Linux shows shared memory objects as files under /dev/shm. The path already begins with a
    // slash, so the two strings join directly.
    ASSERT_EQ(stat(("/dev/shm" + path).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    Platform::closeSharedMemory(&memory);
    Platform::removeSharedMemory(name);
}

//==============================================================================
// Messages

TEST(KTProcessBridgeMessages, StartAndProcessMessagesKeepTheCycleAtTheirOwnOffsets)
{
    std::vector<unsigned char> start = header(KTBridgeHostMessageStart, 60);
    put<double>(start, 16, 16.0);
    put<double>(start, 24, 100.0);
    // A decoder that used the process layout here would report a cycle from 99 to 4 instead of
    // from 4 to 8.
    put<double>(start, 32, 99.0); // not part of a start message
    put<double>(start, 40, 4.0);
    put<double>(start, 48, 8.0);
    // The flag is 7 rather than 1 to show that a non-zero word counts as on.
    put<int32_t>(start, 56, 7);
    KTBridgeHostMessage message;
    ASSERT_EQ(KTDecodeBridgeHostMessage(start.data(), start.size(), &message, 2048), KTBridgeDecodeOK);
    EXPECT_EQ(message.type, KTBridgeHostMessageStart);
    EXPECT_EQ(message.songPosition, 16.0);
    EXPECT_EQ(message.tempo, 100.0);
    EXPECT_EQ(message.cycleStart, 4.0);
    EXPECT_EQ(message.cycleEnd, 8.0);
    EXPECT_TRUE(message.cycleOn);

    std::vector<unsigned char> process = processMessage(11, 22);
    ASSERT_EQ(KTDecodeBridgeHostMessage(process.data(), process.size(), &message, 2048), KTBridgeDecodeOK);
    EXPECT_EQ(message.cycleStart, 4.0);
    EXPECT_EQ(message.cycleEnd, 8.0);
    EXPECT_EQ(message.hostSampleRate, 48000.0);
    EXPECT_TRUE(message.hostPlaying);
    EXPECT_EQ(message.echo[0], 11);
    EXPECT_EQ(message.echo[1], 22);
}

TEST(KTProcessBridgeMessages, MalformedHostMessagesAreRefusedBeforeAnythingIsRead)
{
    // Most cases start from a well-formed message and spoil one thing, so the expected result
    // shows which check refused it.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        KTBridgeDecodeResult expected;
    };
    std::vector<Case> cases;
    // One byte less than the 16 of a header.
    cases.push_back({"shorter than a header", std::vector<unsigned char>(15, 0), KTBridgeDecodeTooShort});
    {
        auto bytes = processMessage(1, 2);
        put<int32_t>(bytes, 4, 4000);
        cases.push_back({"length word beyond the bytes", bytes, KTBridgeDecodeBadLength});
    }
    {
        auto bytes = processMessage(1, 2);
        bytes.resize(60);
        // The length word is corrected to the 60 bytes left, so the length check passes. What
        // refuses the message is the 72 bytes that a process message needs.
        put<int32_t>(bytes, 4, 60);
        cases.push_back({"process message cut short", bytes, KTBridgeDecodeTooShort});
    }
    // A header alone is enough here: type and length are valid, which leaves the version as the
    // only reason.
    cases.push_back({"another version", header(KTBridgeHostMessageStop, 16, 0x30001), KTBridgeDecodeBadVersion});
    cases.push_back({"unknown type", header(9, 16), KTBridgeDecodeUnknownType});
    {
        auto bytes = header(KTBridgeHostMessageTimeMap, 24 + 40);
        // An entry takes 40 bytes after the fixed 24, so the 64 bytes present hold one entry and
        // two would need 104.
        put<uint32_t>(bytes, 20, 2);
        cases.push_back({"more time-map entries than bytes", bytes, KTBridgeDecodeBadContents});
        // Read as signed, this count is -1 and the needed size -40 + 24 = -16, which a plain
        // comparison with 64 bytes would accept. The previous case keeps its own copy of the
        // bytes, so changing them here does not affect it.
        put<uint32_t>(bytes, 20, 0xFFFFFFFF);
        cases.push_back({"an entry count that overflows", bytes, KTBridgeDecodeBadContents});
    }
    {
        auto bytes = audioInput(2, 64, 0);
        cases.push_back({"frames beyond the buffer size", bytes, KTBridgeDecodeBadContents}); // max 32 below
    }
    {
        auto bytes = audioInput(1, 16, 0);
        // The block head starts at 56. Sixteen frames need 16 + 64 = 80 bytes, and the word now
        // says 76.
        put<int32_t>(bytes, 56, 16 + 4 * 15);
        cases.push_back({"block length against its frames", bytes, KTBridgeDecodeBadContents});
    }
    {
        auto bytes = audioInput(1, 16, 0);
        // The count promises two blocks, but the message ends after the first.
        put<int32_t>(bytes, 48, 2);
        cases.push_back({"a block count beyond the blocks", bytes, KTBridgeDecodeBadContents});
    }
    {
        auto bytes = audioInput(1, 16, 40);
        cases.push_back({"a host channel beyond the slots", bytes, KTBridgeDecodeBadContents});
    }
    {
        auto bytes = audioInput(1, 16, 0);
        // Four bytes times 0x40000000 is 2 to the power of 32, which is 0 in 32-bit arithmetic, so
        // the samples would seem to need no room at all.
        put<int32_t>(bytes, 56 + 12, int32_t(0x40000000));
        cases.push_back({"a frame count whose length overflows", bytes, KTBridgeDecodeBadContents});
    }
    for (const Case& c : cases) {
        KTBridgeHostMessage message;
        EXPECT_EQ(KTDecodeBridgeHostMessage(c.bytes.data(), c.bytes.size(), &message, 32), c.expected) << c.what;
    }

    // A well-formed audio input and time map read back whole.
    auto input = audioInput(2, 32, 3);
    KTBridgeHostMessage message;
    // 32 frames are exactly the limit given to the decoder, so the bound is inclusive.
    ASSERT_EQ(KTDecodeBridgeHostMessage(input.data(), input.size(), &message, 32), KTBridgeDecodeOK);
    KTBridgeSampleBlockReader blocks = message.getSampleBlocks(32);
    KTBridgeSampleBlock block;
    int seen = 0;
    // The reader gives the blocks in the order they were written and returns false after the last.
    // Sample 31 is the final one of its block, so a block read too short would show.
    while (blocks.next(&block)) {
        EXPECT_EQ(block.channel, seen);
        EXPECT_FLOAT_EQ(block.getSample(31), float(seen) + 0.031f);
        ++seen;
    }
    EXPECT_EQ(seen, 2);
    auto map = header(KTBridgeHostMessageTimeMap, 24 + 40);
    // The word at 16 is negative, and the message is expected to count as the last fragment.
    put<int32_t>(map, 16, -3);
    put<uint32_t>(map, 20, 1);
    // Within the 40-byte entry, which starts at 24, the beat is at 16, the numerator at 32 and the
    // denominator at 36.
    put<double>(map, 24 + 16, 32.0);
    put<int32_t>(map, 24 + 32, 6);
    put<int32_t>(map, 24 + 36, 8);
    ASSERT_EQ(KTDecodeBridgeHostMessage(map.data(), map.size(), &message, 32), KTBridgeDecodeOK);
    KTBridgeTimeMapEntry entry;
    ASSERT_TRUE(message.getTimeMapEntry(0, &entry));
    // Index 1 is one past the single entry and gives false instead of reading on.
    EXPECT_FALSE(message.getTimeMapEntry(1, &entry));
    EXPECT_TRUE(message.isLastTimeMapFragment());
    EXPECT_EQ(entry.beat, 32.0);
    EXPECT_EQ(entry.numerator, 6);
    EXPECT_EQ(entry.denominator, 8);
}

TEST(KTProcessBridgeMessages, CycleRepliesCloseAfterMoreThan32767BytesOfBlocks)
{
    std::vector<float> samples(2048, 0.25f);
    std::vector<unsigned char> buffer(KTProcessBridge::kMaximumPayload);
    std::vector<int> replies;
    int channel = 0;
    while (channel < 8) {
        // Every pass starts a new reply in the same buffer, so a reply must be decoded before the
        // next writer begins.
        KTBridgeCycleReplyWriter reply(buffer.data(), int(buffer.size()), 5, 6, true, nullptr);
        // A block of 2048 samples takes 16 + 8192 = 8208 bytes. Three blocks make 24624 and leave
        // the reply open; the fourth brings 32832, which is over 32767. Eight channels therefore
        // split into two replies of four.
        while (channel < 8 && !reply.isFull())
            ASSERT_TRUE(reply.appendBlock(channel++, 0, 2048, samples.data()));
        replies.push_back(reply.getBlockCount());
        EXPECT_EQ(reply.getLength(), 96 + reply.getBlockCount() * 8208);
        KTBridgeClientMessage message;
        ASSERT_EQ(KTDecodeBridgeClientMessage(buffer.data(), size_t(reply.getLength()), &message, 2048), KTBridgeDecodeOK);
        EXPECT_EQ(message.blockCount, reply.getBlockCount());
        EXPECT_EQ(message.echo[0], 5);
        EXPECT_EQ(message.echo[1], 6);
        EXPECT_TRUE(message.takesTimeMap);
        KTBridgeClientMessage bounded;
        EXPECT_EQ(KTDecodeBridgeClientMessage(buffer.data(), size_t(reply.getLength()), &bounded, 1024),
            KTBridgeDecodeBadContents)
            << "blocks are bounded by the receiver's buffer size";
    }
    EXPECT_EQ(replies, (std::vector<int>{4, 4}));

    // A writer never writes past its buffer.
    std::vector<unsigned char> small(96 + 16 + 4 * 10);
    KTBridgeCycleReplyWriter reply(small.data(), int(small.size()), 0, 0, false, nullptr);
    // The buffer has room for exactly ten samples after the 96-byte head and the 16 bytes of the
    // block. Eleven are refused, and the refusal leaves the writer usable, since ten still fit
    // afterwards.
    EXPECT_FALSE(reply.appendBlock(0, 0, 11, samples.data()));
    EXPECT_TRUE(reply.appendBlock(0, 0, 10, samples.data()));
}

TEST(KTProcessBridgeMessages, AnswersAndTheAcknowledgementHaveTheirFixedLayouts)
{
    // The bytes start as 9 so that the test sees all four being written. The word is 0 for a taken
    // message and 1 for a refused one, and the returned size can go straight into sendData().
    unsigned char word[4] = {9, 9, 9, 9};
    EXPECT_EQ(KTPrepareResponse(word, true), 4);
    EXPECT_EQ(get<int32_t>(word, 0), 0);
    KTPrepareResponse(word, false);
    EXPECT_EQ(get<int32_t>(word, 0), 1);

    // The 0xEE filling shows that preparing the answer clears it: the numerator is not set below
    // and must still read 0.
    std::vector<unsigned char> answer(KTBridgeUserAnswerSize, 0xEE);
    // Preparing must come before the setters, because it clears the buffer and would wipe their
    // values. It also stores the mask that tells the host which fields count.
    KTPrepareUserAnswer(answer.data(), KTBridgeUserRequestCycle | KTBridgeUserRequestTempo);
    KTSetUserAnswerCycle(answer.data(), true, 4.0, 12.0);
    KTSetUserAnswerTempo(answer.data(), 133.0);
    KTBridgeClientMessage message;
    ASSERT_EQ(KTDecodeBridgeClientMessage(answer.data(), answer.size(), &message, 0), KTBridgeDecodeOK);
    EXPECT_EQ(message.length, 68);
    EXPECT_EQ(message.requestKind, KTBridgeUserRequestCycle | KTBridgeUserRequestTempo);
    EXPECT_TRUE(message.cycleOn);
    EXPECT_EQ(message.cycleStart, 4.0);
    EXPECT_EQ(message.cycleEnd, 12.0);
    EXPECT_EQ(message.tempo, 133.0);
    EXPECT_FALSE(message.play);
    EXPECT_EQ(message.numerator, 0) << "zero-filled";
}

class KTProcessBridgeFormatTest : public AudioEngineTest {};

TEST_F(KTProcessBridgeFormatTest, TheFormatAnswerCarriesTheFormatStateAndItsStrings)
{
    KTAudioNullDevice* device = keep(KTNewObject<KTAudioNullDevice>());
    device->setBufferSize(512);
    // The preference must be absent at first, so that the 8 read below is the default and its
    // presence afterwards comes from the call.
    EXPECT_FALSE(prefs()->getObjectForKey(KTSTR("KTAudioClientDeviceBufferCount")));
    KTSetFormatForAudioDevice(device);
    EXPECT_EQ(KTGetBridgeBufferCount(), 8);
    EXPECT_EQ(KTGetBridgeBufferPreload(), 2);
    EXPECT_EQ(prefs()->getIntValueForKey(KTSTR("KTAudioClientDeviceBufferCount")), 8) << "the default is written back";
    // Two preloaded buffers of 512 frames make 1024.
    EXPECT_EQ(KTGetEstimatedBridgeLatency(), 1024.0);
    EXPECT_EQ(KTGetClientDeviceBufferSizePreference(), 2048);

    std::vector<unsigned char> buffer(4096);
    // The fixed part takes 40 bytes, and each of the two absent strings still takes its two-byte
    // length word.
    EXPECT_EQ(KTPrepareFormatAnswer(buffer.data(), int(buffer.size()), device, nullptr, nullptr), 44);
    KTBridgeClientMessage message;
    ASSERT_EQ(KTDecodeBridgeClientMessage(buffer.data(), 44, &message, 0), KTBridgeDecodeOK);
    EXPECT_EQ(message.titleCount, 0);
    EXPECT_EQ(message.bufferSize, 512);
    EXPECT_EQ(message.createStringAtIndex(0), nullptr);

    KTList* titles = KTList::createWithObjects(KTSTR("Vocals"), KTSTR("Bass"), nullptr);
    const int length = KTWriteFormatAnswer(buffer.data(), int(buffer.size()), device, KTSTR("Song"),
        KTSTR("/Apps/Tool"), titles);
    // A string is stored as a two-byte length word and two bytes per character. The titles
    // "Vocals" and "Bass" come first, then the arrangement and the path, for a total of 96.
    EXPECT_EQ(length, 40 + (2 + 12) + (2 + 8) + (2 + 8) + (2 + 20));
    ASSERT_EQ(KTDecodeBridgeClientMessage(buffer.data(), size_t(length), &message, 0), KTBridgeDecodeOK);
    EXPECT_EQ(message.titleCount, 2);
    EXPECT_EQ(textOf(message.createStringAtIndex(1)), "Bass");
    // The strings share one index: titles 0 and 1, the arrangement at 2 and the path at 3.
    EXPECT_EQ(textOf(message.createStringAtIndex(3)), "/Apps/Tool");
    EXPECT_EQ(KTWriteFormatAnswer(buffer.data(), length - 1, device, KTSTR("Song"), KTSTR("/Apps/Tool"), titles), 0)
        << "nothing is written past the buffer";

    // A title count the strings do not hold is refused.
    put<int32_t>(buffer, 32, 40);
    // The message has only four strings, so the count of 40 leads the decoder past the end of the
    // bytes.
    EXPECT_EQ(KTDecodeBridgeClientMessage(buffer.data(), size_t(length), &message, 0), KTBridgeDecodeBadContents);
}

namespace {

// The query is installed as a plain function without an argument, so what it answers has to live
// outside the tests.
bool formatDocumentOpen = false;
bool answerFormatDocumentOpen() { return formatDocumentOpen; }

// The mixer of the offline device, whose tracks a host is told about.
class KTProcessBridgeMixerFormatTest : public MixerTest {
protected:
    void TearDown() override
    {
        // The query is set through a free function and does not belong to the fixture, so it would
        // stay installed for later tests if it were not cleared.
        KTClientDeviceSetDocumentQuery(nullptr);
        MixerTest::TearDown();
    }
    // The track titles of the device's format answer, an absent one as "".
    std::vector<std::string> answeredTitles(KTAudioDevice* answering)
    {
        std::vector<unsigned char> buffer(4096);
        const int length = KTPrepareFormatAnswer(buffer.data(), int(buffer.size()), answering, KTSTR("Song"), nullptr);
        KTBridgeClientMessage message;
        EXPECT_EQ(KTDecodeBridgeClientMessage(buffer.data(), size_t(length), &message, 0), KTBridgeDecodeOK);
        std::vector<std::string> titles;
        for (int i = 0; i < message.titleCount; ++i) {
            KTString* title = message.createStringAtIndex(i);
            // A track without a title keeps its place as an empty string, so the titles after it
            // still match their tracks.
            titles.push_back(title ? textOf(title) : "");
        }
        // Reading one place past the titles must find the arrangement. This catches a count that
        // disagrees with the strings actually written.
        EXPECT_EQ(textOf(message.createStringAtIndex(message.titleCount)), "Song") << "the arrangement follows the titles";
        return titles;
    }
};

} // namespace

TEST_F(KTProcessBridgeMixerFormatTest, TheHostHearsTheTitlesOfTracksOneOnWhileTheMixerRunsForAnOpenDocument)
{
    // The cast gives the null entry the same type as the literals; a bare nullptr would leave the
    // list's element type undeducible.
    for (const char* title : {"Main", "Vocals", static_cast<const char*>(nullptr), "Bass"})
        addTrack(2, 0.5f, 0.5f)->setTitle(title ? KTString::createWithCString(title) : nullptr);
    KTClientDeviceSetDocumentQuery(&answerFormatDocumentOpen);
    struct Case {
        const char* name;
        bool runs;
        bool document;
        std::vector<std::string> titles;
    } const cases[] = {
        {"a running mixer and a document", true, true, {"Vocals", "", "Bass"}},
        {"a stopped mixer", false, true, {}},
        {"no document open", true, false, {}},
    };
    // The device is started again for the last case, so its empty list can only come from the
    // closed document.
    for (const Case& c : cases) {
        formatDocumentOpen = c.document;
        if (c.runs)
            device->run();
        else
            device->stop();
        // Running the device must have started its mixer, and stopping it must have stopped the
        // mixer. Without this check an empty list could have the wrong cause.
        ASSERT_EQ(mixer->isRunning(), c.runs) << c.name;
        EXPECT_EQ(answeredTitles(device), c.titles) << c.name;
    }
    // A renamed track is heard under its new title.
    formatDocumentOpen = true;
    device->run();
    // Index 3 is "Bass", as "Main" at index 0 is left out of the answer. The new title shows up
    // without restarting the device.
    mixer->getTrackAtIndex(3)->setTitle(KTSTR("Bass 2"));
    EXPECT_EQ(answeredTitles(device), (std::vector<std::string>{"Vocals", "", "Bass 2"}));
    device->stop();
    // A device that pulls no mixer names no track.
    KTAudioNullDevice* alone = keep(KTNewObject<KTAudioNullDevice>());
    // The document is still open here, so the missing mixer is what leaves the list empty.
    EXPECT_EQ(answeredTitles(alone), std::vector<std::string>{});
}

TEST_F(KTProcessBridgeFormatTest, HostCycleAndRateWishesBecomeTimeManagerRequests)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    KTTimeManagerRequestCycle(manager, 4.0, 8.0, true);
    // The call only files a request. The cycle is there to read once idle() has let the manager
    // carry it out.
    EXPECT_TRUE(manager->requestIsPending());
    idle();
    ASSERT_TRUE(manager->getCycleStartTime());
    EXPECT_EQ(manager->getCycleStartTime()->getBeat(), 4.0);
    EXPECT_EQ(manager->getCycleEndTime()->getBeat(), 8.0);
    EXPECT_EQ(manager->getCycleMode(), 1);

    KTAudioNullDevice* device = keep(KTNewObject<KTAudioNullDevice>());
    device->setSampleRate(44100);
    // The rate the device already has files no request; only the different one below does.
    KTValidateSampleRate(manager, device, 44100);
    EXPECT_FALSE(manager->requestIsPending());
    KTValidateSampleRate(manager, device, 48000);
    EXPECT_TRUE(manager->requestIsPending());
}

//==============================================================================
// Two processes: this one is the client device, the peer plays the host's relay.

namespace {

// Both processes use this as the client's buffer size, so the peer can send exactly twice as many
// frames to provoke a refusal.
constexpr int kPeerFrames = 64;

struct Keys {
    uint32_t command;
    uint32_t request;
};

// The keys travel as decimal text. If either is missing, both become 0, which a real key cannot be
// because its top byte holds the tag letter.
Keys keysFromEnvironment()
{
    const char* command = std::getenv("ZEPHRA_TEST_BRIDGE_COMMAND_KEY");
    const char* request = std::getenv("ZEPHRA_TEST_BRIDGE_REQUEST_KEY");
    if (!command || !request)
        return {0, 0};
    return {uint32_t(std::strtoul(command, nullptr, 10)), uint32_t(std::strtoul(request, nullptr, 10))};
}

// The host's side of one command: sends it and waits for the acknowledgement word.
int32_t sendCommand(KTProcessBridge& bridge, const std::vector<unsigned char>& bytes)
{
    if (!sendPatiently(bridge, bytes.data(), int(bytes.size())))
        return -1;
    unsigned char answer[8] = {};
    if (receivePatiently(bridge, answer, sizeof answer) != 4)
        return -2;
    return get<int32_t>(answer, 0);
}

} // namespace

TEST_F(KTProcessBridgeTest, TwoProcessesPassAudioAndTransportBothWays)
{
    const Keys bridgeKeys = {key('c'), key('r')};
    // The keys are put into the environment before the peer starts, since it picks them up from
    // there. They are removed once it runs, so that a process started later does not inherit them.
    setenv("ZEPHRA_TEST_BRIDGE_COMMAND_KEY", std::to_string(bridgeKeys.command).c_str(), 1);
    setenv("ZEPHRA_TEST_BRIDGE_REQUEST_KEY", std::to_string(bridgeKeys.request).c_str(), 1);
    // The client's ends first; the host may come and go around them.
    KTProcessBridge commands(false, bridgeKeys.command);
    // Each direction has a bridge of its own: the host's commands use one, the client's requests
    // the other. An acknowledgement on one can therefore not be taken for a message on the other.
    KTProcessBridge requests(false, bridgeKeys.request);
    ASSERT_TRUE(commands.isUsable());
    ASSERT_TRUE(requests.isUsable());

    KTRef<KTTask> peer = KTRef<KTTask>::adopt(KTNewObject<KTTask>());
    // This link names the running test program, so the peer is the same executable with another
    // filter.
    peer->setExecutablePath(KTFilePathForSystemPath(std::filesystem::read_symlink("/proc/self/exe").c_str()));
    // The DISABLED_ prefix keeps the peer's test out of normal runs, so it needs the second
    // argument to run at all.
    peer->setArguments(KTList::createWithObjects(KTSTR("--gtest_filter=KTProcessBridgePeer.DISABLED_PlayTheHost"),
        KTSTR("--gtest_also_run_disabled_tests"), nullptr));
    KTRef<KTPipe> output = KTRef<KTPipe>::adopt(KTNewObject<KTPipe>());
    peer->setStandardOutPipe(output.get());
    {
        // The peer runs its one test whole and once, not the shard of it this
        // process runs.
        KTUnshardedScope unsharded;
        peer->run();
    }
    // Reading while the peer runs keeps it from blocking on a full pipe. The collected text is
    // shown when one of the checks below fails.
    output->readInBackground(false);
    unsetenv("ZEPHRA_TEST_BRIDGE_COMMAND_KEY");
    unsetenv("ZEPHRA_TEST_BRIDGE_REQUEST_KEY");

    std::vector<unsigned char> buffer(KTProcessBridge::kBlockSize);
    unsigned char ack[4];
    // Waits for a command, decodes it and acknowledges it. The wait also ends when the peer has
    // exited, so a crash there does not cost all 50 rounds. The buffer is reused by the next call,
    // so the sample blocks of a message must be read before that.
    auto nextCommand = [&](KTBridgeHostMessage* message) {
        int length = 0;
        for (int i = 0; i < 50 && !length && peer->isRunning(); ++i)
            length = commands.receiveData(buffer.data(), int(buffer.size()), KTProcessBridge::kAnswerTimeoutMilliseconds);
        // If nothing arrived, the result is "too short", which makes the caller's check fail
        // instead of decoding old bytes.
        const KTBridgeDecodeResult result = length > 0
            ? KTDecodeBridgeHostMessage(buffer.data(), size_t(length), message, kPeerFrames)
            : KTBridgeDecodeTooShort;
        // Every host message is acknowledged; only a taken one with 0.
        commands.sendData(ack, KTPrepareResponse(ack, result == KTBridgeDecodeOK));
        return result;
    };

    // The host starts the transport with a cycle.
    KTBridgeHostMessage message;
    ASSERT_EQ(nextCommand(&message), KTBridgeDecodeOK) << textOfData(output->readData());
    EXPECT_EQ(message.type, KTBridgeHostMessageStart);
    EXPECT_EQ(message.tempo, 96.0);
    EXPECT_EQ(message.cycleStart, 4.0);
    EXPECT_EQ(message.cycleEnd, 8.0);
    // Audio from the host.
    ASSERT_EQ(nextCommand(&message), KTBridgeDecodeOK);
    ASSERT_EQ(message.type, KTBridgeHostMessageAudioInput);
    EXPECT_EQ(message.hostChannel, 5);
    KTBridgeSampleBlockReader blocks = message.getSampleBlocks(kPeerFrames);
    KTBridgeSampleBlock block;
    int channels = 0;
    while (blocks.next(&block)) {
        EXPECT_FLOAT_EQ(block.getSample(10), float(block.channel) + 0.010f);
        ++channels;
    }
    EXPECT_EQ(channels, 2);
    // Malformed commands are acknowledged with 1 and not acted on.
    EXPECT_EQ(nextCommand(&message), KTBridgeDecodeBadVersion);
    // The refusals come in the order the peer sends them: another version, a length word of 4096
    // over 72 bytes, then 128 frames for a buffer of 64.
    EXPECT_EQ(nextCommand(&message), KTBridgeDecodeBadLength);
    EXPECT_EQ(nextCommand(&message), KTBridgeDecodeBadContents);
    // A process command: the cycle's audio goes back with the echoed words.
    ASSERT_EQ(nextCommand(&message), KTBridgeDecodeOK);
    ASSERT_EQ(message.type, KTBridgeHostMessageProcess);
    std::vector<float> samples(kPeerFrames);
    for (int k = 0; k < kPeerFrames; ++k)
        samples[size_t(k)] = float(k) / 64.0f;
    std::vector<unsigned char> reply(KTProcessBridge::kMaximumPayload);
    // The echo words come from the command just taken, so the peer can match this reply to its 77
    // and 88.
    KTBridgeCycleReplyWriter writer(reply.data(), int(reply.size()), message.echo[0], message.echo[1], false, nullptr);
    writer.appendBlock(0, 0, kPeerFrames, samples.data());
    writer.appendBlock(1, 0, kPeerFrames, samples.data());
    ASSERT_EQ(sendPatiently(requests, reply.data(), writer.getLength()), writer.getLength());
    // The peer answers each request before it receives the next one, so the acknowledgement is
    // awaited before the second request goes out.
    EXPECT_GT(receivePatiently(requests, buffer.data(), int(buffer.size())), 0) << "the host answers";
    // The client's transport wish.
    unsigned char answer[KTBridgeUserAnswerSize];
    // The play bit has to be in the mask. The cleared answer already reads as not playing, so the
    // bit is what turns it into a wish to stop.
    KTPrepareUserAnswer(answer, KTBridgeUserRequestPlayState | KTBridgeUserRequestTempo);
    KTSetUserAnswerPlay(answer, false);
    KTSetUserAnswerTempo(answer, 140.0);
    ASSERT_EQ(sendPatiently(requests, answer, sizeof answer), int(sizeof answer));
    EXPECT_GT(receivePatiently(requests, buffer.data(), int(buffer.size())), 0);

    // Gives the peer about ten seconds to finish.
    for (int i = 0; i < 1000 && peer->isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(peer->isRunning());
    // The peer's own failed expectations reach this test only through its exit status, which
    // GoogleTest makes non-zero when a test fails.
    EXPECT_EQ(peer->getTerminationStatus(), 0) << textOfData(output->readData());
}

// The host's relay of the test above; skipped unless that test starts it.
TEST(KTProcessBridgePeer, DISABLED_PlayTheHost)
{
    // Without the keys the test was not started by its partner, for example in a run of all
    // disabled tests, and there would be nobody to talk to.
    const Keys keys = keysFromEnvironment();
    if (!keys.command)
        GTEST_SKIP();
    ScopedPool pool;
    KTProcessBridge commands(true, keys.command);
    KTProcessBridge requests(true, keys.request);
    ASSERT_TRUE(commands.isUsable());
    ASSERT_TRUE(requests.isUsable());

    // The commands from here on must keep the order in which the other process takes them, one
    // call of nextCommand each. An added or moved command needs the matching change there.
    std::vector<unsigned char> start = header(KTBridgeHostMessageStart, 60);
    put<double>(start, 24, 96.0);
    put<double>(start, 40, 4.0);
    put<double>(start, 48, 8.0);
    put<int32_t>(start, 56, 1);
    EXPECT_EQ(sendCommand(commands, start), 0);
    EXPECT_EQ(sendCommand(commands, audioInput(2, kPeerFrames, 5)), 0);
    EXPECT_EQ(sendCommand(commands, header(KTBridgeHostMessageStop, 16, 0x30001)), 1);
    auto lying = processMessage(1, 2);
    // Only the length word is changed; the message itself still has 72 bytes.
    put<int32_t>(lying, 4, 4096);
    EXPECT_EQ(sendCommand(commands, lying), 1);
    EXPECT_EQ(sendCommand(commands, audioInput(1, kPeerFrames * 2, 0)), 1) << "more frames than the client's buffer";
    EXPECT_EQ(sendCommand(commands, processMessage(77, 88)), 0);

    std::vector<unsigned char> buffer(KTProcessBridge::kBlockSize);
    unsigned char done[4];
    const int length = receivePatiently(requests, buffer.data(), int(buffer.size()));
    KTBridgeClientMessage reply;
    // If no reply came, the length is 0 and the decoder refuses it, so the test stops here instead
    // of checking old bytes.
    ASSERT_EQ(KTDecodeBridgeClientMessage(buffer.data(), size_t(length), &reply, kPeerFrames), KTBridgeDecodeOK);
    // The client waits for this word before it sends its second request.
    requests.sendData(done, KTPrepareResponse(done, true));
    EXPECT_EQ(reply.type, KTBridgeClientMessageCycleReply);
    EXPECT_EQ(reply.echo[0], 77);
    EXPECT_EQ(reply.echo[1], 88);
    EXPECT_EQ(reply.blockCount, 2);
    KTBridgeSampleBlockReader blocks = reply.getSampleBlocks(kPeerFrames);
    KTBridgeSampleBlock block;
    // The client sends sample k as k / 64, which a float holds exactly, so sample 32 is 0.5 in
    // both blocks.
    while (blocks.next(&block))
        EXPECT_FLOAT_EQ(block.getSample(32), 0.5f);

    // The buffer is used again, so everything needed from the cycle reply has been read before
    // this.
    const int answerLength = receivePatiently(requests, buffer.data(), int(buffer.size()));
    KTBridgeClientMessage answer;
    ASSERT_EQ(KTDecodeBridgeClientMessage(buffer.data(), size_t(answerLength), &answer, 0), KTBridgeDecodeOK);
    requests.sendData(done, KTPrepareResponse(done, true));
    EXPECT_EQ(answer.type, KTBridgeClientMessageUserAnswer);
    EXPECT_EQ(answer.requestKind, KTBridgeUserRequestPlayState | KTBridgeUserRequestTempo);
    EXPECT_FALSE(answer.play);
    EXPECT_EQ(answer.tempo, 140.0);
}
