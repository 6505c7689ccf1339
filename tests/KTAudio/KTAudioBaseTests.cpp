/*
 * Checks the audio base functions against tables of cases: format properties, sample and channel
 * conversion, buffer sets, clipping, the ring buffer, gain laws and channel layouts. Most tests
 * loop over rows of inputs and expected results and name the row in a trace, so a failure points
 * to its case. Conversion tests compare raw bytes, which pins byte order and rounding as well as
 * value. Several calls go through runAsAudioThread, with their buffers allocated beforehand.
 * Expected failures are matched by the text of the assertion, exception or log line, so rewording
 * one of those breaks its test.
 */
#include "KTAudio/Base/KTAudioBase.h"

#include "KTAudioTestSupport.h"
#include "tests/KTFoundation/KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Turns a missing title into "(nil)", so that the tables can state it like any other text and a
// null never reaches std::string.
static std::string titleText(KTString* title)
{
    return title ? title->getCString() : "(nil)";
}

//==============================================================================
// Formats

TEST(KTAudioFormats, ChannelCountsAndTitles)
{
    ScopedPool pool;
    struct Case {
        KTAudioChannelFormat format;
        int count;
        const char* title;
    };
    // Bit 0x100 marks a bus and the low byte holds its channel count: 0x103 has 3 and 0x1FF has
    // 255. Formats 4 and 8 have a valid count but no title of their own.
    const Case cases[] = {
        {0, 0, "(nil)"},
        {1, 1, "Mono"},
        {2, 2, "Stereo"},
        {6, 6, "Dolby 5.1"},
        {4, 4, "Unknown channel format"},
        {8, 8, "Unknown channel format"},
        {0x100, 0, "Bus (0 channels)"},
        {0x103, 3, "Bus (3 channels)"},
        {0x1FF, 255, "Bus (255 channels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(KTAudioChannelCountForFormat(c.format), c.count);
        EXPECT_EQ(titleText(KTTitleOfAudioChannelFormat(c.format)), c.title);
    }
}

TEST(KTAudioFormats, SizesLimitsAndTitlesOfEverySampleFormat)
{
    ScopedPool pool;
    // In the rows, endian is 1 for formats below 16, which store the high byte first, and 0 for
    // the others. A native value of 9999 stands where a format has no native counterpart.
    struct Case {
        KTAudioSampleFormat format;
        int bytes;
        int bits;
        float maxFloat;
        const char* title;
        KTAudioSampleFormat native;
        int endian;
    };
    // Compared exactly, so these literals must give the same floats as the functions return. They
    // lie close to 32767/32768, 1 and 127/128. The 32-bit integer formats share the 24-bit limit.
    const float f16 = 0.999969f, f24 = 0.999999f, f8 = 0.992187f;
    // Size and precision are separate: formats 8, 24 and 32 take 4 bytes a sample but carry 16
    // bits.
    const Case cases[] = {
        {0, 2, 16, f16, "16 bit linear PCM", 64, 1},
        {16, 2, 16, f16, "16 bit linear PCM", 64, 0},
        {1, 3, 24, f24, "24 bit linear PCM", 65, 1},
        {17, 3, 24, f24, "24 bit linear PCM", 65, 0},
        {2, 4, 32, f24, "32 bit linear PCM", 66, 1},
        {18, 4, 32, f24, "32 bit linear PCM", 66, 0},
        {3, 4, 32, FLT_MAX, "32 bit floating PCM", 68, 1},
        {19, 4, 32, FLT_MAX, "32 bit floating PCM", 68, 0},
        {4, 8, 64, FLT_MAX, "Unknown sample format", 9999, 1},
        {20, 8, 64, FLT_MAX, "Unknown sample format", 9999, 0},
        {5, 4, 32, f24, "Unknown sample format", 9999, 1},
        {8, 4, 16, f16, "Unknown sample format", 9999, 1},
        {24, 4, 16, f16, "Unknown sample format", 9999, 0},
        {9, 4, 18, 1.0f, "Unknown sample format", 9999, 1},
        {10, 4, 20, 1.0f, "Unknown sample format", 9999, 1},
        {27, 4, 24, f24, "Unknown sample format", 9999, 0},
        {15, 4, 32, f24, "Unknown sample format", 9999, 1},
        {32, 4, 16, f16, "Unknown sample format", 9999, 0},
        {33, 4, 32, f24, "Unknown sample format", 9999, 0},
        {63, 4, 32, f24, "Unknown sample format", 9999, 0},
        {64, 2, 16, f16, "16 bit linear PCM", 64, 0},
        {65, 3, 24, f24, "24 bit linear PCM", 65, 0},
        {66, 4, 32, f24, "32 bit linear PCM", 66, 0},
        {67, 1, 8, f8, "8 bit linear PCM", 67, 0},
        {68, 4, 32, FLT_MAX, "32 bit floating PCM", 68, 0},
        {69, 1, 8, f8, "8 bit linear PCM", 67, 0},
        {70, 0, 0, 1.0f, "ULaw", 9999, 0},
        {71, 0, 0, 1.0f, "ALaw", 9999, 0},
        {72, 0, 0, 1.0f, "IMA ADPCM", 9999, 0},
        {73, 0, 0, 1.0f, "Microsoft ADPCM", 9999, 0},
        {74, 0, 0, 1.0f, "Unknown sample format", 9999, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(KTAudioBytesPerSampleForFormat(c.format), c.bytes);
        EXPECT_EQ(KTAudioBitsPerSampleForFormat(c.format), c.bits);
        EXPECT_EQ(KTAudioMaxFloatValueForFormat(c.format), c.maxFloat);
        EXPECT_EQ(titleText(KTTitleOfSampleFormat(c.format)), c.title);
        EXPECT_EQ(KTAudioNativeSampleFormat(c.format), c.native);
        EXPECT_EQ(KTAudioEndianForFormat(c.format), c.endian);
    }
}

//==============================================================================
// Sample conversion

static Bytes convertOne(const Bytes& source, KTAudioSampleFormat from, KTAudioSampleFormat to)
{
    // Prefilled with 0xEE, so a byte the conversion leaves out shows up as a mismatch. Sizing it
    // here also keeps this allocation out of the audio thread call.
    Bytes out(size_t(KTAudioBytesPerSampleForFormat(to)), 0xEE);
    runAsAudioThread([&] { KTAudioConvertSampleFormat(source.data(), from, 1, 0, out.data(), to, 1, 0, 1); });
    return out;
}

// Gives the bytes in the host's own order, which is what format 68 takes; floatOf is the way back.
static Bytes floatBytes(float value)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

static float floatOf(const Bytes& bytes)
{
    float value;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

TEST(KTAudioConvertSampleFormat, EncodesFloatsIntoEveryIntegerAndFloatLayout)
{
    struct Case {
        float value;
        KTAudioSampleFormat to;
        Bytes expected;
    };
    // 0.5 × 32768 is 0x4000, stored as 40 00 in format 0 and 00 40 in format 16. 1/8388608 is one
    // step of 24 bits. The signed byte scales by 127 and drops the fraction: 0.5 gives 63.5,
    // stored as 0x3F, and -1 gives -127, 0x81. The unsigned byte maps 0 to 127.5, stored as 0x7F.
    const Case cases[] = {
        {0.5f, 0, {0x40, 0x00}},
        {0.5f, 16, {0x00, 0x40}},
        {-1.0f, 0, {0x80, 0x00}},
        {-0.5f, 16, {0x00, 0xC0}},
        {0.5f, 1, {0x40, 0x00, 0x00}},
        {0.5f, 17, {0x00, 0x00, 0x40}},
        {-0.25f, 1, {0xE0, 0x00, 0x00}},
        {1.0f / 8388608.0f, 1, {0x00, 0x00, 0x01}},
        {1.0f / 8388608.0f, 17, {0x01, 0x00, 0x00}},
        {-1.0f / 8388608.0f, 17, {0xFF, 0xFF, 0xFF}},
        {0.5f, 2, {0x40, 0x00, 0x00, 0x00}},
        {-0.5f, 18, {0x00, 0x00, 0x00, 0xC0}},
        {0.5f, 3, {0x3F, 0x00, 0x00, 0x00}},
        {0.5f, 19, {0x00, 0x00, 0x00, 0x3F}},
        {1.0f, 67, {0x7F}},
        {-1.0f, 67, {0x81}},
        {0.5f, 67, {0x3F}},
        {0.0f, 69, {0x7F}},
        {1.0f, 69, {0xFF}},
        {-1.0f, 69, {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " to " << c.to);
        EXPECT_EQ(convertOne(floatBytes(c.value), 68, c.to), c.expected);
    }
}

TEST(KTAudioConvertSampleFormat, DecodesEveryLayoutToFloat)
{
    struct Case {
        Bytes source;
        KTAudioSampleFormat from;
        float expected;
    };
    // Signed bytes decode by 128 although they are encoded by 127: 0x40 is 64/128 = 0.5 and 0x80
    // reaches -1. Unsigned bytes decode as 2v/255 - 1, so only 0x00 and 0xFF land exactly on the
    // ends.
    const Case cases[] = {
        {{0x40, 0x00}, 0, 0.5f},
        {{0x80, 0x00}, 0, -1.0f},
        {{0x7F, 0xFF}, 0, 32767.0f / 32768.0f},
        {{0x00, 0x40}, 16, 0.5f},
        {{0x40, 0x00, 0x00}, 1, 0.5f},
        {{0x00, 0x00, 0x40}, 17, 0.5f},
        {{0xFF, 0xFF, 0xFF}, 1, -1.0f / 8388608.0f},
        {{0xC0, 0x00, 0x00, 0x00}, 2, -0.5f},
        {{0x00, 0x00, 0x00, 0x40}, 18, 0.5f},
        {{0x3F, 0x80, 0x00, 0x00}, 3, 1.0f},
        {{0x00, 0x00, 0x80, 0xBF}, 19, -1.0f},
        {{0x80}, 67, -1.0f},
        {{0x40}, 67, 0.5f},
        {{0x80}, 69, 2.0f * 128.0f / 255.0f - 1.0f},
        {{0xFF}, 69, 1.0f},
        {{0x00}, 69, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from);
        EXPECT_FLOAT_EQ(floatOf(convertOne(c.source, c.from, 68)), c.expected);
    }
    // The unsigned byte 128 is not silence.
    EXPECT_NEAR(floatOf(convertOne({0x80}, 69, 68)), 0.0039, 0.0001);
}

TEST(KTAudioConvertSampleFormat, ConvertsBetweenIntegerLayoutsThroughFloat)
{
    struct Case {
        Bytes source;
        KTAudioSampleFormat from;
        KTAudioSampleFormat to;
        Bytes expected;
    };
    // The path through float keeps 24 significant bits, enough for any 24-bit sample. The 32-bit
    // row ends in a zero byte for that reason; with its low bits in use the value could come back
    // rounded.
    const Case cases[] = {
        {{0x40, 0x00}, 0, 17, {0x00, 0x00, 0x40}},
        {{0x12, 0x34, 0x56}, 17, 1, {0x56, 0x34, 0x12}},
        {{0x00, 0x00, 0x40}, 17, 0, {0x40, 0x00}},
        {{0x12, 0x34}, 0, 16, {0x34, 0x12}},
        {{0x12, 0x34, 0x56, 0x00}, 2, 18, {0x00, 0x56, 0x34, 0x12}},
        {{0xFF}, 69, 67, {0x7F}},
        {{0x80}, 67, 0, {0x80, 0x00}},
        {{0x3F, 0x00, 0x00, 0x00}, 3, 0, {0x40, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        EXPECT_EQ(convertOne(c.source, c.from, c.to), c.expected);
    }
}

TEST(KTAudioConvertSampleFormat, IdenticalFormatsCopyTheBytesUnchanged)
{
    // Equal formats have to skip the path through float, which would not bring back every pattern:
    // a signed byte, for one, is decoded by 128 and encoded by 127.
    const KTAudioSampleFormat formats[] = {0, 1, 2, 3, 16, 17, 19, 64, 65, 66, 67, 68, 69};
    for (KTAudioSampleFormat format : formats) {
        SCOPED_TRACE(format);
        Bytes source = {0x12, 0x34, 0x56, 0x78};
        // These formats take at most four bytes, so this only shortens the source, to three bytes
        // for format 1.
        source.resize(size_t(KTAudioBytesPerSampleForFormat(format)));
        EXPECT_EQ(convertOne(source, format, format), source);
    }
}

// A block shared by several readers (a cache block) must read the same every
// time: the conversion leaves the source as it found it.
TEST(KTAudioConvertSampleFormat, LeavesABigEndianSourceUntouchedAndConvertsItTheSameTwice)
{
    // Eight bytes make four 16-bit samples or two 32-bit ones. Read as big-endian floats, neither
    // of the two is a NaN, which would make the comparison of both results fail.
    const Bytes source = {0x80, 0x00, 0x7F, 0xFF, 0x00, 0x01, 0xC0, 0x00};
    for (KTAudioSampleFormat from : {KTAudioSampleFormat(0), KTAudioSampleFormat(2), KTAudioSampleFormat(3)}) {
        SCOPED_TRACE(from);
        // A copy per format, so that the block can be compared with the original after both
        // conversions.
        Bytes block = source;
        const int count = int(block.size()) / KTAudioBytesPerSampleForFormat(from);
        std::vector<float> first(static_cast<size_t>(count)), second(static_cast<size_t>(count));
        runAsAudioThread([&] {
            KTAudioConvertSampleFormat(block.data(), from, 1, 0, first.data(), 68, 1, 0, count);
            KTAudioConvertSampleFormat(block.data(), from, 1, 0, second.data(), 68, 1, 0, count);
        });
        EXPECT_EQ(block, source);
        EXPECT_EQ(first, second);
    }
    std::vector<float> out(4);
    KTAudioConvertSampleFormat(source.data(), 0, 1, 0, out.data(), 68, 1, 0, 4);
    // The words are 0x8000, 0x7FFF, 0x0001 and 0xC000: both ends of the range, the smallest step
    // and a plain negative value.
    EXPECT_EQ(out, (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 1.0f / 32768.0f, -0.5f}));
}

TEST(KTAudioConvertSampleFormat, IntegerEncodersSaturateAtFullScale)
{
    struct Case {
        float value;
        KTAudioSampleFormat to;
        Bytes expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 1.0 × 32768 is one more than 16 bits can hold, so it has to stop at 0x7FFF and not wrap to
    // 0x8000. The signed byte is limited after scaling: -3 gives -381 and stops at -128, 0x80,
    // while -1 gives only 0x81. A NaN becomes zero.
    const Case cases[] = {
        {1.0f, 0, {0x7F, 0xFF}},
        {4.0f, 0, {0x7F, 0xFF}},
        {-4.0f, 0, {0x80, 0x00}},
        {1.0f, 1, {0x7F, 0xFF, 0xFF}},
        {-2.0f, 17, {0x00, 0x00, 0x80}},
        {1.0f, 2, {0x7F, 0xFF, 0xFF, 0xFF}},
        {-1.0f, 2, {0x80, 0x00, 0x00, 0x00}},
        {3.0f, 67, {0x7F}},
        {-3.0f, 67, {0x80}},
        {3.0f, 69, {0xFF}},
        {-3.0f, 69, {0x00}},
        {nan, 0, {0x00, 0x00}},
        {nan, 2, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " to " << c.to);
        EXPECT_EQ(convertOne(floatBytes(c.value), 68, c.to), c.expected);
    }
}

TEST(KTAudioConvertSampleFormat, StridesAndOffsetsAddressOneChannelOfAnInterleavedBuffer)
{
    // Stereo, 16-bit big-endian: L R L R L R.
    const Bytes interleaved = {0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x10, 0x00};
    // The start value 9 appears in no expected result, so a slot left unwritten fails.
    std::vector<float> right(3, 9.0f);
    // Stride 2 and offset 1 pick the second sample of each frame: 0xC000 is -0.5, 0xE000 is -0.25
    // and 0x1000 is 4096/32768 = 0.125.
    KTAudioConvertSampleFormat(interleaved.data(), 0, 2, 1, right.data(), 68, 1, 0, 3);
    EXPECT_EQ(right, (std::vector<float>{-0.5f, -0.25f, 0.125f}));

    // Written back into the left slots of 24-bit little-endian frames.
    Bytes frames(18, 0xAA);
    // Stride and offset count samples, not bytes: a stereo frame of 24 bits takes 6 bytes, so
    // three frames fill the 18. The right slots must keep their 0xAA.
    KTAudioConvertSampleFormat(right.data(), 68, 1, 0, frames.data(), 17, 2, 0, 3);
    EXPECT_EQ(frames, (Bytes{0x00, 0x00, 0xC0, 0xAA, 0xAA, 0xAA, 0x00, 0x00, 0xE0, 0xAA, 0xAA, 0xAA, 0x00, 0x00,
                          0x10, 0xAA, 0xAA, 0xAA}));
}

TEST(KTAudioConvertSampleFormat, UnconvertibleFormatsLogAndWriteNothing)
{
    LogCapture log;
    const KTAudioSampleFormat unconvertible[] = {4, 20, 70, 71, 72, 73, 80};
    for (KTAudioSampleFormat format : unconvertible) {
        SCOPED_TRACE(format);
        // Fresh for each format, and the first call must leave the destination alone for the
        // second check to mean anything.
        Bytes source(8, 0x11), destination(8, 0xEE);
        KTAudioConvertSampleFormat(source.data(), format, 1, 0, destination.data(), 68, 1, 0, 2);
        EXPECT_EQ(destination, Bytes(8, 0xEE));
        KTAudioConvertSampleFormat(source.data(), 68, 1, 0, destination.data(), format, 1, 0, 2);
        EXPECT_EQ(destination, Bytes(8, 0xEE));
    }
    // Each of the seven formats is tried once as input and once as output, and each attempt logs
    // one line for its side.
    EXPECT_EQ(log.count("KTAudioConvertSampleFormat(): Unsupported input format."), 7);
    EXPECT_EQ(log.count("KTAudioConvertSampleFormat(): Unsupported output format."), 7);
}

//==============================================================================
// Channels and buffer sets

class ChannelSets : public testing::Test {
protected:
    static constexpr int kFrames = 4;
    // Frame k of channel c holds base + 10c + k, so with base 100 frame 3 of channel 2 is 123.
    // With four frames a channel no two samples of a block are equal, and a mixed-up channel is
    // noticed.
    float* set(int channels, float base)
    {
        _storage.emplace_back(size_t(channels * kFrames));
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < kFrames; ++k)
                _storage.back()[size_t(c * kFrames + k)] = base + float(c) * 10.0f + float(k);
        return _storage.back().data();
    }
    // Splits a block into its channels, kFrames samples apart, the same layout that set() fills.
    std::vector<float*> pointers(float* block, int channels)
    {
        std::vector<float*> p;
        for (int c = 0; c < channels; ++c)
            p.push_back(block + c * kFrames);
        return p;
    }
    // Owns the blocks for the length of a test. When the outer vector grows it moves the inner
    // ones, so pointers handed out earlier stay valid.
    std::vector<std::vector<float>> _storage;
};

TEST_F(ChannelSets, DestinationChannelIGetsSourceChannelIModN)
{
    struct Case {
        KTAudioChannelFormat from;
        KTAudioChannelFormat to;
        std::vector<int> sourceOfChannel;
    };
    // From 2 to 6 channels the sources repeat as 0, 1, 0, 1, 0, 1. From 6 to 2 only the first two
    // are taken and the others are left out, not mixed in.
    const Case cases[] = {
        {1, 6, {0, 0, 0, 0, 0, 0}},
        {1, 2, {0, 0}},
        {2, 1, {0}},
        {6, 2, {0, 1}},
        {2, 6, {0, 1, 0, 1, 0, 1}},
        {0x103, 2, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        const int n = KTAudioChannelCountForFormat(c.from), m = KTAudioChannelCountForFormat(c.to);
        auto source = pointers(set(n, 100.0f), n);
        // Starts at -1 and reaches at most 52, below the 100 at which the sources begin, so a
        // channel that was not written can't match by chance.
        auto destination = pointers(set(m, -1.0f), m);
        KTAudioConvertChannelFormat(source.data(), c.from, destination.data(), c.to, kFrames);
        for (int i = 0; i < m; ++i)
            EXPECT_EQ(std::memcmp(destination[size_t(i)], source[size_t(c.sourceOfChannel[size_t(i)])], kFrames * sizeof(float)), 0)
                << "channel " << i;
    }
}

TEST_F(ChannelSets, DestinationChannelsWithoutSourceChannelsAreRefused)
{
    auto destination = pointers(set(2, 0.0f), 2);
    // Taking i modulo the source count needs at least one source. With no destination channels
    // either, as in the next call, there is nothing to fill and no assertion is raised.
    EXPECT_EQ(assertionRaisedBy([&] { KTAudioConvertChannelFormat(nullptr, 0, destination.data(), 2, kFrames); }), "inCount > 0");
    EXPECT_EQ(assertionRaisedBy([&] { KTAudioConvertChannelFormat(nullptr, 0, nullptr, 0, kFrames); }), "");
}

TEST(KTAudioBuffers, ABufferSetHoldsSeparateChannelsInOneBlockThatClearsAndAdds)
{
    const int frames = 5;
    // 0x103 asks for three channels and 68 for floats, which is why the pointers can be used as
    // float**.
    float** a = reinterpret_cast<float**>(KTAudioAllocBuffers(68, frames, 0x103));
    float** b = reinterpret_cast<float**>(KTAudioAllocBuffers(68, frames, 0x103));
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < frames; ++k) {
            // Every sample of the set gets a value of its own, so if two channels shared memory
            // the later write would show in the earlier one.
            a[c][k] = float(c * 100 + k);
            b[c][k] = 0.5f;
        }
    // Writing every channel in full kept the others intact: no overlap.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < frames; ++k)
            ASSERT_EQ(a[c][k], float(c * 100 + k));
    // Adds b into a and only a changes: 204 + 0.5 in the last sample, 0 + 0.5 in the first.
    runAsAudioThread([&] { KTAudioAddBuffersInPlace(a, b, 68, frames, 0x103); });
    EXPECT_EQ(a[2][4], 204.5f);
    EXPECT_EQ(a[0][0], 0.5f);
    runAsAudioThread([&] { KTAudioClearBuffers(reinterpret_cast<void**>(a), 68, frames, 0x103); });
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < frames; ++k)
            EXPECT_EQ(a[c][k], 0.0f);
    // Freed with the same format, frame count and channel format as it was allocated with.
    KTAudioFreeBuffers(reinterpret_cast<void**>(a), 68, frames, 0x103);
    KTAudioFreeBuffers(reinterpret_cast<void**>(b), 68, frames, 0x103);

    // Other sample sizes: 24-bit channels of 3 bytes per frame.
    void** packed = KTAudioAllocBuffers(1, frames, 2);
    // Channels follow each other without padding: 5 frames of 3 bytes put the second one 15 bytes
    // after the first.
    EXPECT_EQ(static_cast<char*>(packed[1]) - static_cast<char*>(packed[0]), frames * 3);
    KTAudioFreeBuffers(packed, 1, frames, 2);
}

//==============================================================================
// Clipping, ring buffer, gains

TEST(KTAudioClipSamples, ModeOneClipsHardAndOtherModesLeaveTheSamples)
{
    const std::vector<float> input = {-2.0f, -0.5f, 0.0f, 0.7f, 1.5f};
    struct Case {
        KTAudioClippingMode mode;
        std::vector<float> expected;
    };
    // With a limit of 0.8 only -2 and 1.5 change in mode 1; samples inside the limit must come
    // through bit for bit. Modes 0 and 3 ignore the limit.
    const Case cases[] = {
        {0, input},
        {1, {-0.8f, -0.5f, 0.0f, 0.7f, 0.8f}},
        {3, input},
    };
    for (const Case& c : cases) {
        std::vector<float> samples = input;
        runAsAudioThread([&] { KTAudioClipSamples(samples.data(), int(samples.size()), c.mode, 0.8f); });
        EXPECT_EQ(samples, c.expected) << "mode " << c.mode;
    }
}

TEST(KTAudioClipSamples, DitheringIsNotOffered)
{
    float sample = 0.5f;
    // Mode 2 must raise instead of passing the samples through like modes 0 and 3.
    KTException* clip = KTCatchException([&] { KTAudioClipSamples(&sample, 1, 2, 1.0f); });
    ASSERT_TRUE(clip);
    EXPECT_STREQ(clip->getName()->getCString(), "KTNotImplementedException");
    EXPECT_STREQ(clip->getReason()->getCString(), "Function KTAudioClipSamples not implemented yet in KTAudio/KTAudioBase.");
    KTException* dither = KTCatchException([&] { KTAudioDitherSamples(&sample, 0, 1, 1); });
    ASSERT_TRUE(dither);
    EXPECT_STREQ(dither->getReason()->getCString(), "Function KTAudioDitherSamples not implemented yet in KTAudio/KTAudioBase.");
}

TEST(KTAudioRingBuffer, ANewRingIsEmptyAndZeroed)
{
    KTAudioRingBuffer* ring = KTCreateAudioRingBuffer(4096);
    EXPECT_EQ(ring->size, 4096);
    // The mask is the size less one, so an index wraps with a single AND: 4096 & 4095 is 0. That
    // works only for powers of two, hence the refusal of 3000 below.
    EXPECT_EQ(ring->mask, 4095);
    // A start of -1 marks the ring as empty; zeroed samples alone would not tell an empty ring
    // from one that holds silence.
    EXPECT_EQ(ring->startIndex, -1);
    for (int i = 0; i < ring->size; ++i)
        ASSERT_EQ(ring->samples[i], 0.0f);
    KTDisposeAudioRingBuffer(ring);
    EXPECT_EQ(assertionRaisedBy([] { KTCreateAudioRingBuffer(3000); }), "size > 0 && (size & (size - 1)) == 0");
}

// A ring large enough to come as fresh zero pages (over the allocator's
// largest mapping threshold) is resident from its creation: the audio
// thread's first refill takes no page fault.
TEST(KTAudioRingBuffer, ANewRingIsResidentBeforeAnythingWritesIt)
{
    // 8,388,608 samples, which at four bytes each make 32 MiB.
    KTAudioRingBuffer* ring = KTCreateAudioRingBuffer(1 << 23);
    const long page = sysconf(_SC_PAGESIZE);
    // mincore takes only an address on a page boundary, so the start is rounded down and the
    // number of pages rounded up.
    const uintptr_t first = reinterpret_cast<uintptr_t>(ring->samples) / uintptr_t(page) * uintptr_t(page);
    const uintptr_t end = reinterpret_cast<uintptr_t>(ring->samples + ring->size);
    std::vector<unsigned char> resident(size_t((end - first + uintptr_t(page) - 1) / uintptr_t(page)));
    // Has to come before the samples are read, because reading would itself touch the pages being
    // asked about.
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), end - first, resident.data()), 0);
    size_t missing = 0;
    // Only the lowest bit of each byte says whether the page is resident; the others carry no
    // promise.
    for (unsigned char flags : resident)
        missing += (flags & 1) ? 0 : 1;
    EXPECT_EQ(missing, 0u);
    // The step is a little below the 1024 floats of a 4096-byte page, so no such page is passed
    // over.
    for (int i = 0; i < ring->size; i += 997)
        ASSERT_EQ(ring->samples[i], 0.0f);
    EXPECT_EQ(ring->samples[ring->size - 1], 0.0f);
    KTDisposeAudioRingBuffer(ring);
}

// What a fill must still write, for a ring of 1024 holding [1000, 1500) of
// channel 0 of source 5.
TEST(KTAudioRingBuffer, AFillWritesWhatTheHeldRunLacks)
{
    // Spans and runs exclude their end, and the held run is at most 1024 long. Filling [1400,
    // 2200) after 1500 moves the start to 2200 - 1024 = 1176; filling [200, 1100) before 1000
    // moves the end to 200 + 1024 = 1224. Of a request of 3000 only the last 1024 are written,
    // from 1976. A gap, another channel or another source drops the old run.
    const struct {
        const char* name;
        uint64_t source;
        int channel;
        int64_t first, count;
        std::vector<std::pair<int64_t, int64_t>> spans;
        int64_t heldStart, heldEnd;
    } cases[] = {
        {"inside", 5, 0, 1100, 200, {}, 1000, 1500},
        {"after", 5, 0, 1400, 300, {{1500, 1700}}, 1000, 1700},
        {"touching the end", 5, 0, 1500, 100, {{1500, 1600}}, 1000, 1600},
        {"pushing the start out", 5, 0, 1400, 800, {{1500, 2200}}, 1176, 2200},
        {"before", 5, 0, 800, 300, {{800, 1000}}, 800, 1500},
        {"before, pushing the end out", 5, 0, 200, 900, {{200, 1000}}, 200, 1224},
        {"around", 5, 0, 900, 700, {{900, 1000}, {1500, 1600}}, 900, 1600},
        {"apart", 5, 0, 3000, 100, {{3000, 3100}}, 3000, 3100},
        {"longer than the ring", 5, 0, 0, 3000, {{1976, 3000}}, 1976, 3000},
        {"another channel", 5, 1, 1100, 200, {{1100, 1300}}, 1100, 1300},
        {"another source", 6, 0, 1100, 200, {{1100, 1300}}, 1100, 1300},
        {"an unknown source", 0, 0, 1100, 200, {{1100, 1300}}, 1100, 1300},
    };
    KTAudioRingBuffer* ring = KTCreateAudioRingBuffer(1024);
    for (const auto& each : cases) {
        // Set again for each row, so that the rows do not depend on their order.
        KTSetAudioRingHeldRun(ring, 5, 0, 1000, 1500);
        const KTAudioRingFill fill = KTGetAudioRingFill(ring, each.source, each.channel, each.first, each.count);
        // Stops the test on a wrong count, since the loop below uses it to index the expected
        // spans.
        ASSERT_EQ(fill.spanCount, int(each.spans.size())) << each.name;
        for (int i = 0; i < fill.spanCount; ++i) {
            EXPECT_EQ(fill.spanFirst[i], each.spans[size_t(i)].first) << each.name;
            EXPECT_EQ(fill.spanEnd[i], each.spans[size_t(i)].second) << each.name;
        }
        EXPECT_EQ(fill.heldStart, each.heldStart) << each.name;
        EXPECT_EQ(fill.heldEnd, each.heldEnd) << each.name;
    }
    // An emptied ring holds nothing, whatever its record says.
    ring->startIndex = -1;
    // With the record in force this request lies inside [1000, 1500) and would need no span, as in
    // the first row; the one span shows that the empty mark wins.
    EXPECT_EQ(KTGetAudioRingFill(ring, 5, 0, 1100, 200).spanCount, 1);
    // A run whose start the ring's index cannot carry is not kept.
    KTSetAudioRingHeldRun(ring, 5, 0, int64_t(INT32_MAX) + 10, int64_t(INT32_MAX) + 20);
    // Source 0 is the unknown source of the table, which matches no held run, so the next fill
    // writes everything.
    EXPECT_EQ(ring->heldSource, 0u);
    KTDisposeAudioRingBuffer(ring);
}

TEST(KTAudioGains, Decibels)
{
    struct Case {
        float decibels;
        float factor;
    };
    // The factor is 10^(dB / 20), so 20 dB is 10 and -6.0206 dB is one half. Below -144 dB it
    // drops to exactly 0: the tolerance scales with the factor and leaves no room in the last row.
    const Case cases[] = {
        {0.0f, 1.0f},
        {20.0f, 10.0f},
        {-6.0206f, 0.5f},
        {-144.0f, float(std::pow(10.0, -7.2))},
        {-144.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(KTFactorForDecibel(c.decibels), c.factor, c.factor * 1e-5f) << c.decibels;
    EXPECT_EQ(KTDecibelForFactor(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(KTDecibelForFactor(10.0f), 20.0f);
    // Not the reverse of the cutoff above: a factor of zero gives minus infinity rather than a
    // lowest level.
    EXPECT_EQ(KTDecibelForFactor(0.0f), -std::numeric_limits<float>::infinity());
}

TEST(KTAudioGains, FaderLaw)
{
    struct Case {
        float position;
        float factor;
    };
    // Up to 0.15 the law is a straight line through zero, so 0.075 gives half of 0.0530884. Above
    // that it moves 30 dB per unit around 1.0: 0.5 is -15 dB, or 0.177828, and 1.2 is +6 dB, or
    // 1.99526.
    const Case cases[] = {
        {0.0f, 0.0f},
        {0.075f, 0.0265442f},
        {0.15f, 0.0530884f},
        {0.5f, 0.177828f},
        {1.0f, 1.0f},
        {1.2f, 1.99526f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_NEAR(KTFactorForAudioFader(c.position), c.factor, 1e-5f);
        EXPECT_NEAR(KTAudioFaderForFactor(c.factor), c.position, 1e-5f);
    }
    // Continuous at the joint, and the two directions inverse everywhere.
    EXPECT_NEAR(KTFactorForAudioFader(0.15f - 1e-6f), KTFactorForAudioFader(0.15f + 1e-6f), 1e-5f);
    // Runs through both parts of the law and past 1.2, so the inverse has to choose its part
    // correctly on either side of the joint.
    for (float p = 0.0f; p <= 1.5f; p += 0.01f)
        EXPECT_NEAR(KTAudioFaderForFactor(KTFactorForAudioFader(p)), p, 1e-4f) << p;
    // +6 dB at 1.2.
    EXPECT_NEAR(KTDecibelForFactor(KTFactorForAudioFader(1.2f)), 6.0f, 0.01f);
}

//==============================================================================
// Channel layouts

TEST(KTAudioChannelLayouts, OneEntryPerGroupOfChannels)
{
    ScopedPool pool;
    struct Case {
        KTAudioChannelFormat format;
        std::vector<std::pair<std::string, int>> layouts;
    };
    // The bus flag matters here: format 2 is one stereo entry, while 0x102, also two channels, is
    // two mono ones. Format 4 splits into two stereo pairs, and the mono names count from one.
    const Case cases[] = {
        {1, {{"Mono", 1}}},
        {2, {{"Stereo", 2}}},
        {4, {{"Stereo Front", 2}, {"Stereo Rear", 2}}},
        {6, {{"Dolby51", 6}}},
        {3, {{"Mono 1", 1}, {"Mono 2", 1}, {"Mono 3", 1}}},
        {0x103, {{"Mono 1", 1}, {"Mono 2", 1}, {"Mono 3", 1}}},
        {0x102, {{"Mono 1", 1}, {"Mono 2", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        KTList* list = KTAudioChannelLayoutsForChannelFormat(c.format);
        ASSERT_TRUE(list);
        ASSERT_EQ(list->getCount(), int(c.layouts.size()));
        for (int i = 0; i < list->getCount(); ++i) {
            auto* entry = static_cast<KTDictionary*>(list->getObjectAtIndex(i));
            KTList* keys = entry->getAllKeys();
            // Two keys and no more, and in this order: the checks below expect the name before the
            // channel format.
            ASSERT_EQ(keys->getCount(), 2);
            EXPECT_STREQ(static_cast<KTString*>(keys->getObjectAtIndex(0))->getCString(), "name");
            EXPECT_STREQ(static_cast<KTString*>(keys->getObjectAtIndex(1))->getCString(), "channelFormat");
            EXPECT_EQ(static_cast<KTString*>(entry->getObjectForKey(KTSTR("name")))->getCString(), c.layouts[size_t(i)].first);
            EXPECT_EQ(static_cast<KTNumber*>(entry->getObjectForKey(KTSTR("channelFormat")))->getIntValue(),
                c.layouts[size_t(i)].second);
        }
    }
    // No channels gives a null rather than an empty list, so callers have to check before they
    // count.
    EXPECT_EQ(KTAudioChannelLayoutsForChannelFormat(0), nullptr);
    // The common layouts are shared, the others made afresh.
    EXPECT_EQ(KTAudioChannelLayoutsForChannelFormat(2), KTAudioChannelLayoutsForChannelFormat(2));
    EXPECT_NE(KTAudioChannelLayoutsForChannelFormat(3), KTAudioChannelLayoutsForChannelFormat(3));
}
