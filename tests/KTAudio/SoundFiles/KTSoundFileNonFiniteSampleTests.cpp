// A float recording may hold samples that are no number or infinite (a
// damaged file, a broken editor's output); every way a recording is read
// gives silence for them and the stored value for every other sample, so
// nothing computed from it (a grain's position, a level, a pitch) meets one.
#include "KTSoundFileTestSupport.h"
#include "../KTAudioTestSupport.h"

#include "KTAudio/SoundFiles/KTSoundFileCache.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTFoundation/Threads/KTMainLoop.h"

#include <cmath>
#include <limits>

namespace {

// Fits whole into the ring of 4096 that the ring paths use.
constexpr int kNonFiniteFrames = 3000;

// Frame i of channel c: every seventh sample is no number, +inf or -inf in turn.
float nonFiniteSignal(int64_t i, int c)
{
    // In channel 0 this hits frames 3, 10 and 17, which become NaN, +inf and -inf; in channel 1 it
    // hits frames 2, 9 and 16. The two channels are never bad in the same frame, so silencing a
    // whole frame for one bad sample would fail the test.
    if ((i + c) % 7 == 3) {
        switch ((i / 7) % 3) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        default: return -std::numeric_limits<float>::infinity();
        }
    }
    return testSignal(i, c);
}

// Derived from the same function that filled the file, so the pattern can be changed in one place.
float expectedRead(int64_t i, int c)
{
    const float stored = nonFiniteSignal(i, c);
    return std::isfinite(stored) ? stored : 0.0f;
}

enum class ReadPath { channelRange, allChannels, ringFromTheFile, ringFromTheCache };

struct NonFiniteReadCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    ReadPath path;
    KTSoundFileFormat format;
    KTAudioSampleFormat sampleFormat;
};

class SoundFileNonFiniteSampleTest : public SoundFileTest, public ::testing::WithParamInterface<NonFiniteReadCase> {
protected:
    void SetUp() override
    {
        SoundFileTest::SetUp();
        // The main loop is in place before any file or client exists, since a client's cache uses
        // a timer on it. TearDown goes the other way round: it lets go of the file first, then
        // takes the loop away.
        KTMainLoop::setMainLoop(&loop);
        KTRef<KTSoundFile> writer = KTRef<KTSoundFile>::adopt(KTNewObject<KTSoundFile>());
        writer->initForWritingAtPathWithFormat(filePath("take.wav"), GetParam().format, 2, 44100.0, GetParam().sampleFormat, 0, nullptr);
        std::vector<std::vector<float>> samples(2, std::vector<float>(kNonFiniteFrames));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kNonFiniteFrames; ++i)
                samples[size_t(c)][size_t(i)] = nonFiniteSignal(i, c);
        auto pointers = pointersOf(samples);
        writer->appendSamples(pointers.data(), kNonFiniteFrames);
        // The writer is closed before the file is opened for reading, so the reader sees the
        // finished header and all the samples. Whether the opening succeeded is checked in the
        // test itself.
        writer->close();
        file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath("take.wav")));
    }
    void TearDown() override
    {
        file = KTRef<KTSoundFile>();
        KTMainLoop::setMainLoop(nullptr);
        SoundFileTest::TearDown();
    }

    // Channel c of the file as the case's path reads it.
    std::vector<float> read(int c)
    {
        // Filled with 99 so that a sample a read leaves untouched does not pass for silence.
        std::vector<float> out(kNonFiniteFrames, 99.0f);
        switch (GetParam().path) {
        case ReadPath::channelRange:
            file->getSamplesOfChannelForRange(out.data(), c, 0, kNonFiniteFrames);
            break;
        case ReadPath::allChannels: {
            // This call reads both channels at once; the other one is dropped here and checked
            // when the test asks for it.
            std::vector<std::vector<float>> both(2, std::vector<float>(kNonFiniteFrames, 99.0f));
            auto pointers = pointersOf(both);
            file->getSamplesForRange(pointers.data(), 0, kNonFiniteFrames);
            out = both[size_t(c)];
            break;
        }
        case ReadPath::ringFromTheFile:
        case ReadPath::ringFromTheCache: {
            KTAudioRingBuffer* ring = KTCreateAudioRingBuffer(4096);
            if (GetParam().path == ReadPath::ringFromTheFile) {
                file->fillRingBufferOfChannelForRange(ring, c, 0, kNonFiniteFrames);
            } else {
                KTSoundFileClient* client = file->createSoundFileClient();
                // The fill on the audio thread takes its samples from the cache, so the range has
                // to be loaded first or the fill gives false.
                client->loadSamplesForRange(0, kNonFiniteFrames, 0, 0);
                bool filled = false;
                runAsAudioThread([&] { filled = client->fillRingBufferOfChannelForRange(ring, c, 0, kNonFiniteFrames, 0, 0); });
                // Not fatal, so that the client and the ring are still disposed of after a
                // failure.
                EXPECT_TRUE(filled);
                file->deleteSoundFileClient(client);
            }
            for (int i = 0; i < kNonFiniteFrames; ++i)
                out[size_t(i)] = ring->samples[i & ring->mask];
            KTDisposeAudioRingBuffer(ring);
            break;
        }
        }
        return out;
    }

    // Declared before the file, so it is destroyed after it.
    KTHeadlessMainLoop loop;
    KTRef<KTSoundFile> file;
};

TEST_P(SoundFileNonFiniteSampleTest, SamplesThatAreNoNumberOrInfiniteReadAsSilenceAndTheOthersAsStored)
{
    ASSERT_TRUE(file.get());
    ASSERT_EQ(file->getSampleCount(), kNonFiniteFrames);
    for (int c = 0; c < 2; ++c) {
        const std::vector<float> samples = read(c);
        // The comparison is exact, as a stored float must come back unchanged. A NaN that slips
        // through equals nothing, not even itself, so it fails here too.
        for (int i = 0; i < kNonFiniteFrames; ++i)
            ASSERT_EQ(samples[size_t(i)], expectedRead(i, c)) << "channel " << c << " frame " << i;
    }
}

// The WAVE rows take all four read paths with little-endian floats. The AIFF rows repeat the two
// ring paths with big-endian ones, where a sample can be judged finite or not only after its bytes
// are swapped.
INSTANTIATE_TEST_SUITE_P(ReadPaths, SoundFileNonFiniteSampleTest,
    ::testing::Values(NonFiniteReadCase{"WaveChannelRange", ReadPath::channelRange, KTSoundFileFormatWAVE, KTAudioSampleFormatFloatLE},
        NonFiniteReadCase{"WaveAllChannels", ReadPath::allChannels, KTSoundFileFormatWAVE, KTAudioSampleFormatFloatLE},
        NonFiniteReadCase{"WaveRingFromTheFile", ReadPath::ringFromTheFile, KTSoundFileFormatWAVE, KTAudioSampleFormatFloatLE},
        NonFiniteReadCase{"WaveRingFromTheCache", ReadPath::ringFromTheCache, KTSoundFileFormatWAVE, KTAudioSampleFormatFloatLE},
        NonFiniteReadCase{"AiffRingFromTheFile", ReadPath::ringFromTheFile, KTSoundFileFormatAIFF, KTAudioSampleFormatFloatBE},
        NonFiniteReadCase{"AiffRingFromTheCache", ReadPath::ringFromTheCache, KTSoundFileFormatAIFF, KTAudioSampleFormatFloatBE}),
    [](const ::testing::TestParamInfo<NonFiniteReadCase>& info) { return std::string(info.param.name); });

} // namespace
