// Ring fills read each sample once: a fill from the file (synchronous) or
// from the read cache (a client on the audio thread) writes only the samples
// the ring does not hold yet, wrapping at the ring's end, for every channel
// of mono and stereo files; the samples it skips are left exactly as they
// were, which the tests see by marking them.
#include "KTSoundFileTestSupport.h"
#include "../KTAudioTestSupport.h"

#include "KTAudio/SoundFiles/KTSoundFileCache.h"
#include "KTAudio/SoundFiles/KTSoundFileClient.h"
#include "KTFoundation/Threads/KTMainLoop.h"

#include <cmath>

namespace {

constexpr float kUnread = 7.0f; // no sample of the test signal
constexpr int kRingFrames = 40000;

struct RingFillCase {
    const char* name;
    int channels;
    bool cached;
};

class SoundFileRingFillTest : public SoundFileTest, public ::testing::WithParamInterface<RingFillCase> {
protected:
    void SetUp() override
    {
        SoundFileTest::SetUp();
        KTMainLoop::setMainLoop(&loop);
        writeTestFile("ring.wav", 2, GetParam().channels, 64, kRingFrames);
        file = KTRef<KTSoundFile>::retain(KTSoundFile::createWithContentsOfFile(filePath("ring.wav")));
        ASSERT_TRUE(file.get());
        for (int c = 0; c < GetParam().channels; ++c)
            rings.push_back(KTCreateAudioRingBuffer(1024));
        client = file->createSoundFileClient();
        client->loadSamplesForRange(0, kRingFrames, 0, 0);
    }
    void TearDown() override
    {
        if (client)
            file->deleteSoundFileClient(client);
        for (KTAudioRingBuffer* ring : rings)
            KTDisposeAudioRingBuffer(ring);
        file = KTRef<KTSoundFile>();
        KTMainLoop::setMainLoop(nullptr);
        SoundFileTest::TearDown();
    }

    // Every channel's ring, as the rendering fills them.
    void fill(int64_t first, int count)
    {
        for (int c = 0; c < int(rings.size()); ++c) {
            if (GetParam().cached) {
                bool filled = false;
                runAsAudioThread([&] { filled = client->fillRingBufferOfChannelForRange(rings[size_t(c)], c, first, count, 0, 0); });
                ASSERT_TRUE(filled) << first;
            } else {
                file->fillRingBufferOfChannelForRange(rings[size_t(c)], c, first, count);
            }
        }
    }
    void mark()
    {
        for (KTAudioRingBuffer* ring : rings)
            std::fill(ring->samples, ring->samples + ring->size, kUnread);
    }
    // Frames [first, end) hold the file's samples (or were left unread).
    void expectFrames(int64_t first, int64_t end, bool read)
    {
        for (int c = 0; c < int(rings.size()); ++c)
            for (int64_t k = first; k < end; ++k) {
                const float held = rings[size_t(c)]->samples[k & rings[size_t(c)]->mask];
                const float expected = !read ? kUnread : k < kRingFrames ? testSignal(k, c) : 0.0f;
                ASSERT_NEAR(held, expected, toleranceOf(64)) << "channel " << c << " frame " << k;
            }
    }

    KTHeadlessMainLoop loop;
    KTRef<KTSoundFile> file;
    KTSoundFileClient* client = nullptr;
    std::vector<KTAudioRingBuffer*> rings;
};

TEST_P(SoundFileRingFillTest, ARefillWritesOnlyWhatTheRingDoesNotHold)
{
    fill(1000, 500);
    expectFrames(1000, 1500, true);
    mark();
    // Inside what is held: nothing is written.
    fill(1100, 300);
    expectFrames(1000, 1500, false);
    // Overlapping the end: only the frames after what is held.
    const int64_t held = rings[0]->heldEnd;
    ASSERT_GE(held, 1500);
    fill(held - 200, 500);
    expectFrames(held - 200, held, false);
    expectFrames(held, held + 300, true);
    EXPECT_EQ(rings[0]->heldEnd - rings[0]->startIndex, std::min<int64_t>(rings[0]->heldEnd - 1000, 1024));
}

TEST_P(SoundFileRingFillTest, SpansThatWrapAroundTheRingsEnd)
{
    // Frames 900 to 1400 sit at ring places 900 to 1023 and 0 to 375.
    fill(900, 500);
    expectFrames(900, 1400, true);
    mark();
    // The 700 frames after the held run wrap again; the 324 held before them stay.
    const int64_t held = rings[0]->heldEnd;
    fill(held - 324, 1024);
    expectFrames(held - 324, held, false);
    expectFrames(held, held + 700, true);
    EXPECT_EQ(rings[0]->startIndex, held - 324);
    EXPECT_EQ(rings[0]->heldEnd, held + 700);
}

TEST_P(SoundFileRingFillTest, AFillBelowTheHeldRunReadsDownwards)
{
    fill(5000, 400);
    mark();
    fill(4800, 400);
    expectFrames(4800, 5000, true);
    expectFrames(5000, 5200, false);
    EXPECT_LE(rings[0]->startIndex, 4800);
    EXPECT_GE(rings[0]->heldEnd, 5200);
}

TEST_P(SoundFileRingFillTest, AJumpAnEmptiedRingOrAnotherChannelReadsTheWholeRange)
{
    fill(2000, 300);
    mark();
    fill(30000, 300);
    expectFrames(30000, 30300, true);

    mark();
    for (KTAudioRingBuffer* ring : rings)
        ring->startIndex = -1;
    fill(30000, 300);
    expectFrames(30000, 30300, true);

    if (rings.size() < 2)
        return;
    // The first ring filled from the second channel holds other samples.
    mark();
    const int last = 1;
    if (GetParam().cached) {
        bool filled = false;
        runAsAudioThread([&] { filled = client->fillRingBufferOfChannelForRange(rings[0], last, 30000, 300, 0, 0); });
        ASSERT_TRUE(filled);
    } else {
        file->fillRingBufferOfChannelForRange(rings[0], last, 30000, 300);
    }
    for (int64_t k = 30000; k < 30300; ++k)
        ASSERT_NEAR(rings[0]->samples[k & rings[0]->mask], testSignal(k, last), toleranceOf(64)) << k;
}

TEST_P(SoundFileRingFillTest, FramesPastTheFilesEndAreHeldAsSilence)
{
    fill(kRingFrames - 200, 500);
    expectFrames(kRingFrames - 200, kRingFrames + 300, true);
    mark();
    fill(kRingFrames - 100, 400);
    expectFrames(kRingFrames - 100, kRingFrames + 300, false);
}

INSTANTIATE_TEST_SUITE_P(Channels, SoundFileRingFillTest,
    ::testing::Values(RingFillCase{"MonoFromTheFile", 1, false}, RingFillCase{"StereoFromTheFile", 2, false},
        RingFillCase{"MonoFromTheCache", 1, true}, RingFillCase{"StereoFromTheCache", 2, true}),
    [](const ::testing::TestParamInfo<RingFillCase>& info) { return std::string(info.param.name); });

} // namespace
