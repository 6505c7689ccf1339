// The Radikal SAC protocol, bytes in and out, on its system channel.
#include "RemoteMixerTestSupport.h"

#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerSAC.h"
#include "KTAudio/Midi/KTMidiEvent.h"

#include <gtest/gtest.h>

namespace {

// Feeds raw bytes to the surface and compares the hex text of its answers. The system channel is
// 15 unless a test changes it, hence the status 0xBF. Switches and LEDs put their state in the
// controller number and their own number in the value: BF 01 34 is switch 52 pressed, BF 00 34 the
// same switch released.
class SACTest : public RemoteMixerTest {};

// The eight time digits the controller pairs wrote: 103 gives the rightmost
// changed digit as 7 - h, then 104 fills leftwards from there.
std::vector<int> timeDigits(const Messages& messages, std::vector<int> digits)
{
    // Carries over from one message to the next. BF 67 00 sets it to 7, and each BF 68 then writes
    // one digit and steps left. Once it has passed digit 0 it is -1, and further digits are
    // dropped instead of being written outside the list.
    int position = 0;
    for (const std::string& message : messages) {
        if (message.rfind("BF 67 ", 0) == 0)
            position = 7 - std::stoi(message.substr(6, 2), nullptr, 16);
        else if (message.rfind("BF 68 ", 0) == 0 && position >= 0)
            digits[size_t(position--)] = std::stoi(message.substr(6, 2), nullptr, 16);
    }
    return digits;
}

TEST_F(SACTest, OnlyAWholeIdentityReplyOfTheSurfaceConfiguresIt)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerSAC> surface = startSurface<QVRemoteMixerSAC>();
    const Messages start = sent();
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.front(), "F0 7E 7F 06 01 F7");

    const std::vector<std::vector<uint8_t>> ignored = {
        {0xF0, 0x7E, 0x05, 0x06, 0x02, 0xF7},                                 // too short to hold the maker
        {0xF0, 0x7E, 0x05, 0x06, 0x02, 0x00, 0x00, 0x66, 0x14, 0x00, 0xF7},   // another maker
        {0xF0, 0x7E, 0x05, 0x06, 0x02, 0x00, 0x01, 0x36, 0x2B, 0x00, 0xF7},   // another model
    };
    for (const auto& reply : ignored) {
        receive(reply);
        EXPECT_TRUE(sent().empty()) << hex(reply);
    }
    // A reply left open ends in the next packet: it arrives whole, with every
    // byte the check reads, and is taken.
    receive({0xF0, 0x7E, 0x05, 0x06, 0x02, 0x00, 0x01, 0x36, 0x2A});
    EXPECT_TRUE(sent().empty());
    receive({0xF7});
    const Messages joined = sent();
    ASSERT_FALSE(joined.empty());
    // The 05 repeats the device byte of the identity reply, and the 0F near the end is the system
    // channel, 15.
    EXPECT_EQ(joined.front(), "F0 00 01 36 2A 05 44 00 00 00 42 0F F7");

    // A reply that goes on after the model byte is accepted too, and a surface that is already
    // configured is configured again.
    receive({0xF0, 0x7E, 0x05, 0x06, 0x02, 0x00, 0x01, 0x36, 0x2A, 0x01, 0x00, 0xF7});
    const Messages configured = sent();
    ASSERT_FALSE(configured.empty());
    EXPECT_EQ(configured.front(), "F0 00 01 36 2A 05 44 00 00 00 42 0F F7");
    EXPECT_EQ(startingWith(configured, "BF 17").size(), 1u); // the whole state follows
}

TEST_F(SACTest, EventsCountOnlyOnTheSystemChannel)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerSAC> surface = startSurface<QVRemoteMixerSAC>();
    EXPECT_TRUE(surface->mapsMidiEvent(KTMidiEvent::createEventWith3Bytes(0xBF, 1, 52)));
    // The same controller and value are refused when the channel differs.
    EXPECT_FALSE(surface->mapsMidiEvent(KTMidiEvent::createEventWith3Bytes(0xB0, 1, 52)));

    receive({0xBF, 0, 52}); // play released
    receive({0xB0, 1, 52}); // play pressed on another channel
    receive({0x9F, 52, 1}); // not a controller
    EXPECT_TRUE(application->calls.empty());
    receive({0xBF, 1, 52});
    EXPECT_EQ(application->calls, std::vector<std::string>{"play"});

    // Turns are seven-bit two's complement: 127 is -1, 126 is -2 and 0 is no movement. A v-pot
    // tick moves the pan by 1/32.
    receive({0xBF, 83, 127}); // one tick left
    EXPECT_FLOAT_EQ(visibleTrack(0)->getPanFloatValue(), -1.0f / 32.0f);
    receive({0xBF, 83, 0});
    EXPECT_FLOAT_EQ(visibleTrack(0)->getPanFloatValue(), -1.0f / 32.0f);
    receive({0xBF, 23, 127}); // fader 0 at the top, at once
    EXPECT_FLOAT_EQ(visibleTrack(0)->getGainFloatValue(), surface->getGainFloatValueForFaderPositionValue(127));
    receive({0xBF, 95, 126}); // jog two ticks back
    EXPECT_EQ(application->calls.back(), "jog -2 48");
}

TEST_F(SACTest, TrackGroupsSelectBanksOfEight)
{
    makeCurrentArrangement(20);
    KTRef<QVRemoteMixerSAC> surface = startSurface<QVRemoteMixerSAC>();
    sent();
    // The offset ends at 20 - 8 = 12, so the eight strips show tracks 12 to 19 with none left
    // empty. The group in force is then 36, although switch 37 was pressed.
    receive({0xBF, 1, 37});
    EXPECT_EQ(surface->getTrackIndexOffset(), 12);
    EXPECT_EQ(surface->getTrackGroup(), 36);
    const Messages leds = sent();
    // 0x24 is group 36 being lit, 0x22 is group 34 going dark.
    EXPECT_EQ(countOf(leds, "BF 01 24"), 1);
    EXPECT_EQ(countOf(leds, "BF 00 22"), 1);
    EXPECT_EQ(surface->getTargetMixerTrackForHardwareTrack(0), visibleTrack(12));
}

TEST_F(SACTest, MuteSwitchesSoloInSoloModeAndSelectArmsWhileRecordingIsArmed)
{
    makeCurrentArrangement(2);
    KTRef<QVRemoteMixerSAC> surface = startSurface<QVRemoteMixerSAC>();
    receive({0xBF, 1, 2}); // mute strip 1
    EXPECT_TRUE(visibleTrack(1)->isMuted());
    receive({0xBF, 1, 0}); // solo mode
    EXPECT_TRUE(surface->isInSoloMode());
    sent();
    // The switch that would mute strip 0 now solos it, and its LED follows the solo state.
    receive({0xBF, 1, 1});
    EXPECT_TRUE(visibleTrack(0)->isSolo());
    EXPECT_FALSE(visibleTrack(0)->isMuted());
    EXPECT_EQ(countOf(sent(), "BF 01 01"), 1);

    // With input recording on, the select switch arms the strip and leaves the selection empty.
    arrangement->getMixer()->setRecordingMode(QVAudioMixerTrackInputRecording);
    receive({0xBF, 1, 10});
    EXPECT_TRUE(visibleTrack(1)->isRecording());
    EXPECT_EQ(surface->getSelectedMixerTrack(), nullptr);
}

TEST_F(SACTest, DisplaysAreWrittenThroughControllerPairsFromTheFirstChangedPosition)
{
    makeCurrentArrangement(8);
    KTRef<QVRemoteMixerSAC> surface = startSurface<QVRemoteMixerSAC>();
    const Messages start = sent();
    EXPECT_GE(countOf(start, "BF 70 00"), 1); // unit 0, line 0
    EXPECT_GE(countOf(start, "BF 73 0A"), 1); // unit 5, line 0
    EXPECT_GE(countOf(start, "BF 76 4A"), 1); // unit 9, line 1: its v-pot's value
    visibleTrack(0)->setTitle(KTSTR("T5")); // "    T1    " becomes "    T5    "
    // The first controller of the pair sets the position, here column 5, and the next one writes
    // the character, 0x35 for '5'.
    EXPECT_EQ(startingWith(sent(), "BF 7"), (Messages{"BF 70 05", "BF 71 35"}));
}

TEST_F(SACTest, BarsAboveNinetyNineDropTheSecondTickDigit)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerSAC> surface = startSurface<QVRemoteMixerSAC>();
    std::vector<int> digits = timeDigits(sent(), std::vector<int>(8, -1));
    // Adding 0x10 to a digit lights the dot after it, so 0x11 reads "1.".
    EXPECT_EQ(digits, (std::vector<int>{0, 0x11, 0, 0x11, 0, 0x11, 0, 0})); // 01.01.01.00

    QVTimeTrackClient* client = arrangement->getTimeTrack()->createTimeTrackClient();
    double time = client->getSongTimeForBeatOrigin() + 244.75;
    int bar = 0, beat = 0, subBeat = 0, tick = 0;
    client->getPositionValuesForTime(time, &bar, &beat, &subBeat, &tick);
    arrangement->getTimeTrack()->deleteTimeTrackClient(client);
    // The digits expected below are written out for bar 123 and for a beat and sub-beat of one
    // digit, so the test stops here if the time falls elsewhere.
    ASSERT_EQ(bar, 123);
    ASSERT_LT(beat, 10);
    ASSERT_LT(subBeat, 10);
    application->displaySongTime = time;
    surface->showPlayPosition();
    digits = timeDigits(sent(), digits);
    // Three bar digits push the rest one place to the right. Of the eight places one is left for
    // the tick, which shows its tens.
    EXPECT_EQ(digits, (std::vector<int>{1, 2, 0x13, 0, 0x10 + beat, 0, 0x10 + subBeat, tick / 10}));
}

TEST_F(SACTest, ChangingTheSystemChannelReconfiguresTheSurfaceAndResendsAllState)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerSAC> surface = startSurface<QVRemoteMixerSAC>();
    sent();
    surface->setSystemChannel(0);
    const Messages messages = sent();
    ASSERT_FALSE(messages.empty());
    // The last data byte is now the new channel, 0. The surface has to learn it before the state
    // arrives there, so this message comes first.
    EXPECT_EQ(messages.front(), "F0 00 01 36 2A 0F 44 00 00 00 42 00 F7");
    EXPECT_TRUE(startingWith(messages, "BF").empty());
    EXPECT_TRUE(startingWith(messages, "AF").empty());
    EXPECT_EQ(startingWith(messages, "B0 17").size(), 1u);
    // 0x53 is controller 83, the v-pot of strip 0. Its display value goes out with status 0xA0,
    // while the fader uses 0xB0, so both must follow the channel.
    EXPECT_EQ(startingWith(messages, "A0 53").size(), 1u);
    // No status byte is ever made from a channel outside 0..15.
    surface->setSystemChannel(16);
    // A channel out of range is refused: the previous one stays and nothing is sent.
    EXPECT_EQ(surface->getSystemChannel(), 0);
    EXPECT_TRUE(sent().empty());
}

} // namespace
