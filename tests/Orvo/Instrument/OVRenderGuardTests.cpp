// The guard between the renderer and main-thread edits: the audio thread
// never waits, and an edit is never seen half made by a buffer.
#include "OrvoTestSupport.h"

#include <atomic>
#include <thread>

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


} // namespace
