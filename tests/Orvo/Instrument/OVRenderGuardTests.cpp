// The guard between the renderer and main-thread edits: the audio thread
// never waits, an edit is never seen half made by a buffer, and what a user
// does while playing holds no buffer off.
#include "InstrumentTestSupport.h"

#include "Common/Model/Melody/QVMelody.h"
#include "Common/Model/Melody/QVMelodyNote.h"
#include "Common/Model/Resynthesis/QVPlaySegStruct.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Values/KTData.h"

#include "Orvo/Programs/OVProgram.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

class RenderGuardTest : public ModelTest {};

TEST_F(RenderGuardTest, AnEditHoldsTheRendererOffUntilItsOutermostEnd)
{
    KTRef<OVInstrument> instrument = makeInstrument();
    {
        OVRenderHold outer(instrument.get());
        {
            OVRenderHold inner(instrument.get());
            KTRealTimeScope realTime;
            EXPECT_FALSE(instrument->beginRender());
        }
        KTRealTimeScope realTime;
        EXPECT_FALSE(instrument->beginRender());
        EXPECT_FALSE(instrument->isInRender());
    }
    KTRealTimeScope realTime;
    ASSERT_TRUE(instrument->beginRender());
    EXPECT_TRUE(instrument->isInRender());
    instrument->endRender();
    EXPECT_FALSE(instrument->isInRender());
}

TEST_F(RenderGuardTest, AnEditWaitsForTheRunningBufferToEnd)
{
    KTRef<OVInstrument> instrument = makeInstrument();
    std::atomic<bool> rendering{false};
    std::atomic<bool> bufferDone{false};
    std::thread audio([&] {
        KTRealTimeScope realTime;
        ASSERT_TRUE(instrument->beginRender());
        rendering = true;
        // The buffer outlasts the edit's first attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bufferDone = true;
        instrument->endRender();
    });
    while (!rendering)
        std::this_thread::yield();
    {
        OVRenderHold hold(instrument.get());
        EXPECT_TRUE(bufferDone);
        EXPECT_TRUE(instrument->isRendererHeldOff());
    }
    audio.join();
    EXPECT_FALSE(instrument->isRendererHeldOff());
}

// Buffers that follow each other with no pause between them leave no moment
// free of a buffer: an edit still waits for the one buffer that renders when
// it begins, and no more.
TEST_F(RenderGuardTest, AnEditWaitsForOneBufferAtMostWhenBuffersFollowBackToBack)
{
    KTRef<OVInstrument> instrument = makeInstrument();
    std::atomic<bool> stop{false};
    std::atomic<int> begun{0};
    // The buffers that ended while an edit held the renderer off: those the
    // edit waited for.
    std::atomic<int> endedWhileHeldOff{0};
    std::thread audio([&] {
        KTRealTimeScope realTime;
        while (!stop) {
            if (!instrument->beginRender())
                continue;
            ++begun;
            // A buffer's work: a fifth of a millisecond.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
            while (std::chrono::steady_clock::now() < until) {
            }
            if (instrument->isRendererHeldOff())
                ++endedWhileHeldOff;
            instrument->endRender();
        }
    });
    while (begun < 3)
        std::this_thread::yield();
    // Buffers rendered between reading the count and the hold: a hold that
    // waited for a pause between buffers sees many in nearly every edit. The
    // system may also set the main thread aside between reading the count and
    // asking for the hold, and buffers then pass that the hold never waited
    // for: a few edits may see them.
    int editsThatSawMore = 0;
    for (int edit = 0; edit < 20; ++edit) {
        SCOPED_TRACE(edit);
        const int waitedBefore = endedWhileHeldOff;
        const uint64_t rendered = instrument->getRenderedBufferCount();
        {
            OVRenderHold hold(instrument.get());
            EXPECT_LE(endedWhileHeldOff - waitedBefore, 1) << "waited for more than the running buffer";
            EXPECT_FALSE(instrument->isInRender());
            if (instrument->getRenderedBufferCount() > rendered + 1)
                ++editsThatSawMore;
        }
        const int before = begun;
        while (begun < before + 2)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_LE(editsThatSawMore, 3) << "edits that saw more buffers than the one running when they began";
}

// A buffer that renders on another thread until the test lets it end, or for
// at most the given time: an edit that waited for it would otherwise wait
// for ever.
class RenderGuardTestBuffer {
public:
    RenderGuardTestBuffer(OVInstrument* instrument, std::chrono::milliseconds longest)
        : _thread([this, instrument, longest] {
              {
                  KTRealTimeScope realTime;
                  _began = instrument->beginRender();
              }
              _rendering = true;
              const auto until = std::chrono::steady_clock::now() + longest;
              while (!_letEnd && std::chrono::steady_clock::now() < until)
                  std::this_thread::yield();
              _outlasted = !_letEnd;
              if (_began)
                  instrument->endRender();
          })
    {
        while (!_rendering)
            std::this_thread::yield();
    }
    ~RenderGuardTestBuffer() { end(); }
    // Whether the buffer had to end on its own because nobody let it.
    bool end()
    {
        _letEnd = true;
        if (_thread.joinable())
            _thread.join();
        return _outlasted;
    }
    bool began() const { return _began; }

private:
    std::atomic<bool> _began{false};
    std::atomic<bool> _rendering{false};
    std::atomic<bool> _letEnd{false};
    std::atomic<bool> _outlasted{false};
    std::thread _thread;
};

class RenderGuardPlayingTest : public InstrumentTest {};

// Each edit runs while a buffer renders; one that took the guard would wait
// for the buffer to end, which happens only after the edit returned.
TEST_F(RenderGuardPlayingTest, EditsMadeWhilePlayingFinishWhileABufferRenders)
{
    OVKeyMapping* sounding = mapPhrase(60);
    mapPhrase(62);
    start();
    noteOn(60);
    render();
    ASSERT_NE(voiceOnKey(60), nullptr);
    QVArrangement* fresh = makePhrase(0.5);
    QVArrangement* another = makePhrase(0.5);
    struct {
        const char* name;
        std::function<void()> edit;
    } const edits[] = {
        {"tempo", [&] { instrument->setTempo(97.0); }},
        {"tempo factor of a sounding key", [&] { sounding->setTempoFactor(0.5); }},
        {"gain, panorama, pitch and formant", [&] {
             sounding->setGain(0.5f);
             sounding->setPanorama(-0.25f);
             sounding->setPitch(0.25f);
             sounding->setFormant(-0.25f);
         }},
        {"parameter", [&] { instrument->setParameterAtIndex(0.75f, 2); }},
        {"phrase put on a sounding key", [&] { program()->setArrangementForKey(fresh, 60); }},
        {"phrase put on another key", [&] { program()->setArrangementForKey(another, 61); }},
        {"mapping made apart and put on a key", [&] {
             KTRef<OVKeyMapping> made = KTRef<OVKeyMapping>::adopt(program()->createKeyMappingForArrangement(makePhrase(0.5), 63));
             made->takeAttributesFromKeyMapping(program()->getMappingForKey(62));
             program()->setKeyMappingForKey(made.get(), 63);
         }},
        {"release of parked mappings", [&] { program()->performDelayedRelease(); }},
    };
    const uint64_t silencedBefore = instrument->getSilencedBufferCount();
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        RenderGuardTestBuffer buffer(instrument.get(), std::chrono::milliseconds(3000));
        ASSERT_TRUE(buffer.began());
        e.edit();
        EXPECT_FALSE(buffer.end()) << "the edit waited for the buffer";
        EXPECT_FALSE(instrument->isRendererHeldOff());
    }
    EXPECT_EQ(instrument->getSilencedBufferCount(), silencedBefore);
    EXPECT_DOUBLE_EQ(program()->getMappingForKey(61)->getTempo(), 97.0);
    EXPECT_EQ(program()->getArrangementForKey(60), fresh);
    // The old mapping of key 60 still sounds, parked.
    EXPECT_EQ(voiceOnKey(60)->getKeyMapping(), sounding);
    EXPECT_GT(peak(render()[0]), 0.0f);
}

// A cycle edit of a sounding key neither holds a buffer off nor waits for
// the running one, and the stamp it replaced stays alive until that buffer,
// which may have read it, has ended.
TEST_F(RenderGuardPlayingTest, ACycleEditOfASoundingKeyKeepsTheStampItReplacedUntilTheRunningBufferEnds)
{
    OVKeyMapping* sounding = mapPhrase(60);
    start();
    KTRef<KTAudioTimeStamp> replaced = KTRef<KTAudioTimeStamp>::retain(sounding->getTimeManager()->getCycleEndTime());
    ASSERT_NE(replaced.get(), nullptr);
    const int references = replaced->getRetainCount();
    const uint64_t silencedBefore = instrument->getSilencedBufferCount();
    {
        RenderGuardTestBuffer buffer(instrument.get(), std::chrono::milliseconds(3000));
        sounding->setCycleEndSongTime(0.5);
        EXPECT_NE(sounding->getTimeManager()->getCycleEndTime(), replaced.get());
        EXPECT_EQ(replaced->getRetainCount(), references) << "let go while the buffer may read it";
        sounding->setCycleEndSongTime(0.6);
        EXPECT_EQ(replaced->getRetainCount(), references) << "let go while the buffer may read it";
        EXPECT_FALSE(buffer.end()) << "the edit waited for the buffer";
    }
    sounding->setCycleEndSongTime(0.5);
    EXPECT_EQ(replaced->getRetainCount(), references - 1) << "kept after the buffer ended";
    EXPECT_EQ(instrument->getSilencedBufferCount(), silencedBefore);
    EXPECT_DOUBLE_EQ(sounding->getCycleEndSongTime(), 0.5);
}

// The phrase's first note and the wave segment that plays it.
QVMelodyNote* firstNoteOfPhrase(OVKeyMapping* mapping)
{
    auto* track = static_cast<QVTrack*>(mapping->getArrangement()->getTracks()->getObjectAtIndex(0));
    return track->getMelody()->firstNote();
}

QVPlaySegStruct* playStructOfPhrase(OVKeyMapping* mapping)
{
    return firstNoteOfPhrase(mapping)->containingWaveSegment()->playStruct();
}

// A quantize edit of a sounding key neither holds a buffer off nor waits for
// the running one: the tables it changes are made apart and put in place
// whole, and the one the running buffer reads stays until that buffer ended.
TEST_F(RenderGuardPlayingTest, AQuantizeEditOfASoundingKeyKeepsTheTablesItReplacedUntilTheRunningBufferEnds)
{
    OVKeyMapping* sounding = mapPhrase(60);
    start();
    noteOn(60);
    render();
    QVPlaySegStruct* play = playStructOfPhrase(sounding);
    ASSERT_TRUE(play->areTablesLocked()) << "the sounding note's segment is prepared";
    KTRef<KTData> replaced = KTRef<KTData>::retain(play->getTimeTableObject());
    ASSERT_NE(replaced.get(), nullptr);
    const int references = replaced->getRetainCount();
    const double anchor = firstNoteOfPhrase(sounding)->timeAnchorInMelody();
    const uint64_t silencedBefore = instrument->getSilencedBufferCount();
    {
        RenderGuardTestBuffer buffer(instrument.get(), std::chrono::milliseconds(3000));
        sounding->setQuantizeFactor(1.0f);
        EXPECT_NE(firstNoteOfPhrase(sounding)->timeAnchorInMelody(), anchor) << "the note moved to its score position";
        EXPECT_NE(play->getTimeTableObject(), replaced.get()) << "the new time table is in place";
        EXPECT_NE(play->timeTable, static_cast<const double*>(nullptr));
        sounding->setQuantizeFactor(0.5f);
        EXPECT_GE(replaced->getRetainCount(), references) << "let go while the buffer may read it";
        EXPECT_FALSE(buffer.end()) << "the edit waited for the buffer";
    }
    sounding->setQuantizeFactor(0.0f);
    EXPECT_LT(replaced->getRetainCount(), references) << "kept after the buffer ended";
    EXPECT_EQ(instrument->getSilencedBufferCount(), silencedBefore);
    EXPECT_DOUBLE_EQ(firstNoteOfPhrase(sounding)->timeAnchorInMelody(), anchor);
    EXPECT_GT(peak(render()[0]), 0.0f);
}

// Renders buffers back to back on an audio thread of its own, as a sound
// server that leaves no pause between them, until it is destroyed.
class RenderGuardBackToBack {
public:
    explicit RenderGuardBackToBack(OVInstrument* instrument)
        : _thread([this, instrument] {
              const int frames = instrument->getSampleFramesPerCycle();
              std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
              float* outputs[2] = {left.data(), right.data()};
              KTRealTimeScope realTime;
              while (!_stop.load()) {
                  std::fill(left.begin(), left.end(), 0.0f);
                  std::fill(right.begin(), right.end(), 0.0f);
                  instrument->processSamples(nullptr, outputs, frames);
                  float loudest = 0.0f;
                  for (int i = 0; i < frames; ++i)
                      loudest = std::max(loudest, std::fabs(left[size_t(i)]));
                  if (loudest == 0.0f)
                      _silentBuffers.fetch_add(1);
                  _buffers.fetch_add(1);
              }
          })
    {
    }
    ~RenderGuardBackToBack()
    {
        _stop = true;
        _thread.join();
    }
    // Until the thread has rendered count buffers more.
    void waitForBuffers(uint64_t count) const
    {
        const uint64_t until = _buffers.load() + count;
        while (_buffers.load() < until)
            std::this_thread::yield();
    }
    uint64_t getSilentBufferCount() const { return _silentBuffers.load(); }

private:
    std::atomic<bool> _stop{false};
    std::atomic<uint64_t> _buffers{0};
    std::atomic<uint64_t> _silentBuffers{0};
    std::thread _thread;
};

// The edits of a sounding key's start, cycle and quantisation reach it while
// the audio thread renders buffer after buffer, and no buffer goes silent for
// them.
TEST_F(RenderGuardPlayingTest, StartCycleAndQuantizeEditsOfASoundingKeySilenceNoBufferRenderedBackToBack)
{
    OVKeyMapping* sounding = mapPhrase(60, makePhrase(2.0));
    sounding->setCycleMode(1);
    sounding->setCycleStartSongTime(0.2);
    sounding->setCycleEndSongTime(1.8);
    start(256);
    noteOn(60);
    render();
    ASSERT_NE(voiceOnKey(60), nullptr);
    ASSERT_GT(peak(render()[0]), 0.0f);
    struct {
        const char* name;
        std::function<void(int)> edit;
        std::function<bool()> made;
    } const edits[] = {
        {"cycle start", [&](int i) { sounding->setCycleStartSongTime(i % 2 ? 0.25 : 0.3); },
            [&] { return sounding->getCycleStartSongTime() == 0.25; }},
        {"cycle end", [&](int i) { sounding->setCycleEndSongTime(i % 2 ? 1.75 : 1.7); },
            [&] { return sounding->getCycleEndSongTime() == 1.75; }},
        {"start position", [&](int i) { sounding->setStartSongTime(i % 2 ? 0.05 : 0.1); },
            [&] { return sounding->getStartSongTime() == 0.05; }},
        // The note moves between its own place and its score position, and
        // the segment's tables with it.
        {"quantize", [&](int i) { sounding->setQuantizeFactor(i % 2 ? 1.0f : 0.0f); },
            [&, anchor = firstNoteOfPhrase(sounding)->timeAnchorInMelody()] {
                return sounding->getQuantizeFactor() == 1.0f && firstNoteOfPhrase(sounding)->timeAnchorInMelody() != anchor;
            }},
    };
    const uint64_t silencedBefore = instrument->getSilencedBufferCount();
    for (const auto& e : edits) {
        SCOPED_TRACE(e.name);
        RenderGuardBackToBack audio(instrument.get());
        for (int i = 0; i < 20; ++i) {
            audio.waitForBuffers(2);
            e.edit(i);
        }
        EXPECT_TRUE(e.made());
        audio.waitForBuffers(2);
        EXPECT_EQ(instrument->getSilencedBufferCount(), silencedBefore);
        EXPECT_EQ(audio.getSilentBufferCount(), 0u);
        EXPECT_FALSE(instrument->isRendererHeldOff());
    }
    // The note sounded on through every edit; played again, it begins at
    // the new start and sounds there at once.
    ASSERT_NE(voiceOnKey(60), nullptr);
    EXPECT_EQ(voiceOnKey(60)->getKeyMapping(), sounding);
    noteOff(60);
    render();
    noteOn(60);
    const float loudest = peak(render()[0]);
    ASSERT_NE(voiceOnKey(60), nullptr);
    const double played = voiceOnKey(60)->getTimeStamp()->getSongTime();
    EXPECT_GT(played, 0.05);
    EXPECT_LT(played, 0.05 + 0.1);
    EXPECT_GT(loudest, 0.0f);
}

// A mapping parked while a buffer renders may have been taken up by that
// buffer: it is not looked at before the buffer ends.
TEST_F(RenderGuardPlayingTest, AMappingParkedDuringABufferStaysParkedUntilTheBufferEnds)
{
    mapPhrase(60);
    start();
    KTList* parked = program()->getDelayedReleaseList();
    {
        RenderGuardTestBuffer buffer(instrument.get(), std::chrono::milliseconds(3000));
        program()->setArrangementForKey(makePhrase(0.5), 60);
        ASSERT_EQ(parked->getCount(), 1);
        program()->performDelayedRelease();
        EXPECT_EQ(parked->getCount(), 1) << "the running buffer may play it";
        EXPECT_FALSE(buffer.end());
    }
    program()->performDelayedRelease();
    EXPECT_EQ(parked->getCount(), 0);

    // Parked between buffers: no buffer can find it any more.
    program()->setArrangementForKey(makePhrase(0.5), 60);
    ASSERT_EQ(parked->getCount(), 1);
    program()->performDelayedRelease();
    EXPECT_EQ(parked->getCount(), 0);

    // Played: it stays while the voice sounds, and goes once the voice ends.
    noteOn(60);
    render();
    program()->setArrangementForKey(makePhrase(0.5), 60);
    render();
    program()->performDelayedRelease();
    EXPECT_EQ(parked->getCount(), 1);
    noteOff(60);
    render();
    program()->performDelayedRelease();
    EXPECT_EQ(parked->getCount(), 0);
}

} // namespace
