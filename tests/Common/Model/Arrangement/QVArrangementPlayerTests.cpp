/*
 * Runs an arrangement player by hand, one short stereo buffer at a time, to check when it reports
 * the end and what happens when its source is replaced. Each render call processes a buffer under
 * a real-time scope and then drains the mailbox, through which the player's message arrives. Any
 * drained message counts as a report, so set-up empties the mailbox first.
 */
#include "ArrangementTestSupport.h"

#include "Common/Model/Arrangement/QVArrangementPlayer.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Threads/KTRealTimeMailbox.h"

#include <vector>

namespace {

using namespace arrangementtest;

class ArrangementPlayerTest : public ArrangementFixture {
protected:
    void SetUp() override
    {
        ArrangementFixture::SetUp();
        player = KTRef<QVArrangementPlayer>::adopt(KTNewObject<QVArrangementPlayer>());
        player->setSampleRate(44100);
        player->setSampleFramesPerCycle(kFrames);
        player->setOutputChannelFormat(KTAudioChannelFormatStereo);
        KTRealTimeMailbox::drainAll();
    }
    void TearDown() override
    {
        // The player lets go of the arrangement before it is released, and pending messages are
        // delivered before the base fixture is torn down.
        player->setArrangement(nullptr);
        player = KTRef<QVArrangementPlayer>();
        KTRealTimeMailbox::drainAll();
        ArrangementFixture::TearDown();
    }
    // Renders one buffer on a real-time scope; true when the player asked to
    // tell that it passed the end.
    bool render()
    {
        {
            // The scope ends with this block, so draining and whatever the messages trigger happen
            // outside the real-time part.
            KTRealTimeScope realTime;
            float* outputs[2] = {left.data(), right.data()};
            player->processSamples(nullptr, outputs, kFrames);
        }
        return KTRealTimeMailbox::drainAll() > 0;
    }
    // 441 frames at 44100 Hz are 10 ms of audio.
    static constexpr int kFrames = 441;
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    KTRef<QVArrangementPlayer> player;
};

TEST_F(ArrangementPlayerTest, TheEndIsReportedAfterTheSoundEndInSongTime)
{
    addTracks({false});
    arrangement->setArrangementPlayTempo(2.0);
    player->setArrangement(arrangement.get());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->getPrivateTimeManager()->isPlaying());
    EXPECT_EQ(player->getPrivateTimeManager()->getCurrentTimeStamp(), player->getPrivateTimeStamp());
    int buffers = 0;
    // Buffers that reported nothing are counted, so an end reported by the 50th buffer leaves 49.
    // The limit of 200 stops the loop if no report ever comes.
    while (!render() && buffers < 200)
        ++buffers;
    // 0.01 s of audio a buffer is 0.02 s of song time: the end of 1.0 s is
    // passed after 0.5 s of audio, by the 50th buffer or (as the summed song
    // time rounds) the 51st.
    EXPECT_GE(buffers, 49);
    EXPECT_LE(buffers, 50);
    EXPECT_TRUE(render()) << "told again for every buffer after the end";
}

TEST_F(ArrangementPlayerTest, ASoundFileOrNoneReplacesTheArrangement)
{
    addTracks({true});
    player->setArrangement(arrangement.get());
    EXPECT_EQ(player->getArrangement(), arrangement.get());
    // Passing no sound file still removes the arrangement, stops its mixer and disposes its
    // tracks.
    player->setSoundFileAndRange(nullptr, KTMakeRange(0, 0), 0);
    EXPECT_EQ(player->getArrangement(), nullptr);
    EXPECT_FALSE(player->getPrivateTimeManager()->isPlaying());
    EXPECT_FALSE(arrangement->getMixer()->isRunning());
    EXPECT_EQ(track(0)->getMelody()->melodyNotes()->getCount(), 0) << "the tracks were disposed";
    // Clearing an already empty player must be harmless, as TearDown does it again; rendering then
    // posts nothing.
    player->setArrangement(nullptr);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(render());
}

} // namespace
