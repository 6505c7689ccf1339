// The Mackie Control protocol, bytes in and out, and the Logic Control
// variant's handshake.
#include "RemoteMixerTestSupport.h"

#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "Common/Model/TimeMap/QVTimeTrackClient.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerLogic.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackie.h"
#include "Common/UserInterface/MelodyViews/QVHrmvView.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTUserInterface/Events/KTEvent.h"
#include "KTUserInterface/Responders/KTShortCutHandler.h"

#include <gtest/gtest.h>

// A melody view that only records how it is zoomed.
class ZoomRecordingView : public QVHrmvView {
    // Pairs with KT_IMPLEMENT_CLASS below, which names QVHrmvView as the base and stands outside
    // the unnamed namespace.
    KT_DECLARE_CLASS(ZoomRecordingView)
public:
    void zoomInVertically() override { zooms.push_back("in vertically"); }
    void zoomOutVertically() override { zooms.push_back("out vertically"); }
    void zoomInHorizontally() override { zooms.push_back("in horizontally"); }
    void zoomOutHorizontally() override { zooms.push_back("out horizontally"); }
    // Calls are kept in order, so a test can check the sequence of zooms as well as their number.
    std::vector<std::string> zooms;
};

KT_IMPLEMENT_CLASS(ZoomRecordingView, QVHrmvView)

namespace {

class MackieTest : public RemoteMixerTest {};

// Builds the pitch bend message of one fader. The low three bits of the position go to bits 4 to 6
// of the first data byte and the rest to the second: 806 gives 0x60 and 0x64, so fader 0 sends E0
// 60 64. The position must stay within 0..1023, or the second byte leaves the seven-bit range.
std::vector<uint8_t> faderPosition(int fader, int position)
{
    return {uint8_t(0xE0 + fader), uint8_t((position & 7) << 4), uint8_t(position >> 3)};
}

// The ten time-code characters that the controller messages wrote.
std::string timeCode(const Messages& messages, std::string shown)
{
    // The caller passes in the ten characters shown so far, because a message carries one
    // character and unchanged ones are not sent. Controller 0x49 (73) is the leftmost and 0x40 the
    // rightmost: "B0 48 30" puts '0' at index 73 - 72 = 1.
    for (const std::string& message : messages) {
        if (message.rfind("B0 4", 0) != 0)
            continue;
        const int controller = std::stoi(message.substr(3, 2), nullptr, 16);
        shown[size_t(73 - controller)] = char(std::stoi(message.substr(6, 2), nullptr, 16));
    }
    return shown;
}

TEST_F(MackieTest, FadersTravelAsTenBitPitchBendOnTheirChannel)
{
    makeCurrentArrangement(2);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    // 0x70 7F: (0x7F << 3) | (0x70 >> 4), the top of the travel.
    receive({0xE1, 0x70, 0x7F}, 1.0);
    EXPECT_FLOAT_EQ(visibleTrack(1)->getGainFloatValue(), KTFactorForAudioFader(1.27f));
    receive({0xE0, 0x00, 0x00}, 1.0);
    EXPECT_FLOAT_EQ(visibleTrack(0)->getGainFloatValue(), 0.0f);
    // Channels 9 and above carry no fader.
    const float master = arrangement->getMixer()->getGainForOutputChannelAtIndex(0);
    receive({0xE9, 0x70, 0x7F}, 2.0);
    EXPECT_FLOAT_EQ(arrangement->getMixer()->getGainForOutputChannelAtIndex(0), master);
    receive(faderPosition(8, 403), 3.0);
    // Status 0xE8 is the ninth fader. It drives the output channel at index 1, while the gain at
    // index 0 was the one checked to stay put. Position 403 travels as 0x30 0x32.
    EXPECT_FLOAT_EQ(arrangement->getMixer()->getGainForOutputChannelAtIndex(1), surface->getGainFloatValueForFaderPositionValue(403));

    // Gains go back as positions: unity near 806, anything louder at the top.
    struct Case {
        float gain;
        std::string message;
    };
    // Gain 4.0 lies beyond the fader's travel and is held at position 1023, which is 70 7F on the
    // wire.
    for (const Case& c : {Case{1.0f, hex(faderPosition(0, 806))}, Case{4.0f, "E0 70 7F"}, Case{0.0f, "E0 00 00"}}) {
        // Drains what was sent before, since sent() hands over the messages since its last call.
        // The comparison below then sees the effect of this gain alone.
        sent();
        visibleTrack(0)->setGainFloatValue(c.gain);
        // Comparing the whole list also fails when the position is sent twice.
        EXPECT_EQ(startingWith(sent(), "E0"), Messages{c.message}) << c.gain;
    }
}

TEST_F(MackieTest, PanRingsUseTheCentredModeAndVPotsCountWithBitSixAsSign)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    // Starting the surface already sends the ring of a centred pan, once.
    EXPECT_EQ(countOf(sent(), "B0 30 16"), 1);
    struct Case {
        float pan;
        const char* ring;
    };
    // Ring values run from 0x11 at full left over 0x16 in the centre to 0x1B at full right. The
    // centre comes last because the relative turn after the loop is expected to start from pan 0.
    for (const Case& c : {Case{-1.0f, "B0 30 11"}, Case{1.0f, "B0 30 1B"}, Case{0.0f, "B0 30 16"}}) {
        visibleTrack(0)->setPanFloatValue(c.pan);
        EXPECT_EQ(startingWith(sent(), "B0 30"), Messages{c.ring}) << c.pan;
    }
    receive({0xB3, 16, 0x42}); // two ticks left, on any channel
    // 0x42 is the sign bit 0x40 plus a count of 2. A tick moves the pan by 0.5 / 24, so two ticks
    // left of centre give about -0.0417.
    EXPECT_FLOAT_EQ(visibleTrack(0)->getPanFloatValue(), -2.0f * 0.5f / 24.0f);
    receive({0x90, 32, 0x7F}); // v-pot push centres
    EXPECT_FLOAT_EQ(visibleTrack(0)->getPanFloatValue(), 0.0f);
}

TEST_F(MackieTest, SwitchesArriveAsNotesOnAnyChannelAndLightTheirLeds)
{
    makeCurrentArrangement(2);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    sent();
    // Strip switches come in blocks of eight notes: record-arm from 0, solo from 8, mute from 16
    // and select from 24. The press arrives here with status 0x97, yet the LED message goes out
    // with 0x90.
    receive({0x97, 16 + 1, 0x7F}); // mute of strip 1
    EXPECT_TRUE(visibleTrack(1)->isMuted());
    EXPECT_EQ(countOf(sent(), "90 11 7F"), 1);
    receive({0x90, 8, 0x7F}); // solo of strip 0: its LED and the any-solo LED
    // Kept in a variable because two LEDs are looked up in it, and a second sent() would no longer
    // return these messages.
    const Messages solo = sent();
    EXPECT_EQ(countOf(solo, "90 08 7F"), 1);
    EXPECT_EQ(countOf(solo, "90 73 7F"), 1);
    receive({0x90, 0, 0x7F}); // record-arm of strip 0
    EXPECT_TRUE(visibleTrack(0)->isRecording());
    EXPECT_EQ(countOf(sent(), "90 00 7F"), 1);
    receive({0x90, 25, 0x7F}); // select strip 1
    EXPECT_EQ(surface->getSelectedMixerTrack(), visibleTrack(1));
    EXPECT_EQ(countOf(sent(), "90 19 7F"), 1);
    // Releases and note-offs change nothing.
    receive({0x90, 17, 0x00});
    receive({0x80, 17, 0x7F});
    // The mute was already on, so a release or note-off wrongly taken as a press would have
    // toggled it off.
    EXPECT_TRUE(visibleTrack(1)->isMuted());
}

TEST_F(MackieTest, OneChangedCharacterSendsOneCharacterAndNamesAreCutToSix)
{
    makeCurrentArrangement(2);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    sent();
    visibleTrack(1)->setTitle(KTSTR("T5")); // "  T2   " becomes "  T5   " at offset 7 + 3
    // After the 0x12 command come the offset, 0x0A for column 10, and the new characters, here
    // 0x35 for '5'. Strip 1 begins at column 7 because a strip takes seven columns.
    EXPECT_EQ(startingWith(sent(), "F0"), Messages{"F0 00 00 66 14 12 0A 35 F7"});
    visibleTrack(1)->setTitle(KTSTR("T5"));
    EXPECT_TRUE(startingWith(sent(), "F0").empty());
    visibleTrack(0)->setTitle(KTSTR("Trackname"));
    // Six characters from column 0, "Trackn". The seventh column was blank before and stays blank,
    // so it is not sent again.
    EXPECT_EQ(startingWith(sent(), "F0"), Messages{"F0 00 00 66 14 12 00 54 72 61 63 6B 6E F7"});
    // Characters the display cannot show become spaces.
    visibleTrack(0)->setTitle(KTString::createWithCString("Tr\xC3\xA4"));
    const Messages accented = startingWith(sent(), "F0");
    // Stops the test before accented[0] is read from an empty list.
    ASSERT_EQ(accented.size(), 1u);
    // The name ends in a two-byte UTF-8 character. Neither of its bytes may reach the display, as
    // both are above 0x7F and could not be data bytes inside a system exclusive message.
    EXPECT_EQ(accented[0].find("C3"), std::string::npos);
    EXPECT_EQ(accented[0].find("A4"), std::string::npos);
}

TEST_F(MackieTest, TheTimeCodeShowsBarsOrSmpteAndTheModeSwitchTogglesItsLeds)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    // The question marks would show up in any position that the start-up messages left unwritten.
    std::string shown = timeCode(sent(), std::string(10, '?'));
    EXPECT_EQ(shown.substr(0, 3), "001");

    // The client serves just to find the time of the beat origin, and goes back to the time track
    // that created it.
    QVTimeTrackClient* client = arrangement->getTimeTrack()->createTimeTrackClient();
    application->displaySongTime = client->getSongTimeForBeatOrigin() - 2.5;
    arrangement->getTimeTrack()->deleteTimeTrackClient(client);
    receive({0x90, 53, 0x7F});
    const Messages smpte = sent();
    // LED 0x71 stands for SMPTE and 0x72 for beats. Both are sent on a switch, so that they never
    // stay lit together.
    EXPECT_EQ(countOf(smpte, "90 71 7F"), 1);
    EXPECT_EQ(countOf(smpte, "90 72 00"), 1);
    // 2.5 s at 25 frames: 0 h, 0 min, 2 s, 12 frames, before the origin.
    shown = timeCode(smpte, shown);
    // The half second is 12.5 frames and is shown as 12. The minus sign takes the first of the ten
    // places.
    EXPECT_EQ(shown, "-000002012");
    // Only changed characters go out.
    for (const std::string& message : startingWith(smpte, "B0 4"))
        EXPECT_NE(message, "B0 48 30") << "the second character was '0' already";

    receive({0x90, 53, 0x7F});
    const Messages beats = sent();
    EXPECT_EQ(countOf(beats, "90 71 00"), 1);
    EXPECT_EQ(countOf(beats, "90 72 7F"), 1);
}

TEST_F(MackieTest, CursorKeysZoomWhileZoomIsHeldAndOtherwiseActAsArrowKeys)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    KTRef<ZoomRecordingView> view = KTRef<ZoomRecordingView>::adopt(KTNewObject<ZoomRecordingView>());
    application->currentView = view.get();
    // Binds the left arrow to an action and leaves the down arrow without one, so both outcomes
    // can be tested below.
    KTShortCutHandler::defaultShortCutHandler()->setKeyDownForActionName(
        KTEvent::createKeyEventWithKeyDescription(KTSTR("Left")), KTSTR("QVMoveLeftAction"));

    sent();
    receive({0x90, 100, 0x7F}); // zoom held: its LED lit
    EXPECT_EQ(countOf(sent(), "90 64 7F"), 1);
    receive({0x90, 98, 0x7F});
    receive({0x90, 96, 0x7F});
    // Note 98 is the left key and 96 the up key.
    EXPECT_EQ(view->zooms, (std::vector<std::string>{"out horizontally", "in vertically"}));
    EXPECT_TRUE(application->calls.empty());

    // Velocity 0 releases zoom, which has to be held: the same left key now runs the action bound
    // to the arrow.
    receive({0x90, 100, 0x00});
    receive({0x90, 98, 0x7F});
    receive({0x90, 97, 0x7F}); // no action on the down arrow
    EXPECT_EQ(application->calls, std::vector<std::string>{"action QVMoveLeftAction"});
    EXPECT_EQ(view->zooms.size(), 2u);
    // currentView was set from a plain pointer, so it is cleared before the local reference to the
    // view ends.
    application->currentView = nullptr;
    // The handler is shared by the whole process. Without the reset, the binding of the left arrow
    // would carry over into later tests.
    KTShortCutHandler::_resetDefaultShortCutHandler();
}

TEST_F(MackieTest, TheIdentityReplyAndTheWakeUpMessageBringTheSurfaceUpToDate)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    sent();
    receive({0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x00, 0x66, 0x14, 0x00, 0xF7});
    const Messages all = sent();
    // One strip, one fader message: the full state goes out once, not twice.
    EXPECT_EQ(startingWith(all, "E0").size(), 1u);
    EXPECT_EQ(startingWith(all, "B0 30").size(), 1u);
    receive({0xF0, 0x00, 0x00, 0x66, 0x14, 0x01, 0x00, 0xF7});
    // The wake-up message is answered with an identity request and nothing else. The state follows
    // when the surface replies to that request, as above.
    EXPECT_EQ(sent(), Messages{"F0 7E 00 06 01 F7"});
    // Too short, or another device model: nothing.
    receive({0xF0, 0x7E, 0x00, 0x06, 0x02, 0xF7});
    receive({0xF0, 0x00, 0x00, 0x66, 0x10, 0x01, 0x00, 0xF7});
    EXPECT_TRUE(sent().empty());
}

class LogicTest : public RemoteMixerTest {};

// Wraps a body in the header and the closing 0xF7, which adds seven bytes: a body of eleven makes
// a message of 18 bytes, one of seven a message of 14.
std::vector<uint8_t> logicMessage(uint8_t model, uint8_t number, std::vector<uint8_t> body)
{
    std::vector<uint8_t> bytes{0xF0, 0x00, 0x00, 0x66, model, number};
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes.push_back(0xF7);
    return bytes;
}

TEST_F(LogicTest, TheHandshakeIsAnsweredAndTheConfirmationSendsAllState)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerLogic> surface = startSurface<QVRemoteMixerLogic>();
    const Messages start = sent();
    ASSERT_FALSE(start.empty());
    // This variant opens with its own query for model 0x10 in place of the universal identity
    // request.
    EXPECT_EQ(start.front(), "F0 00 00 66 10 00 F7");
    EXPECT_EQ(countOf(start, "F0 7E 00 06 01 F7"), 0);

    // The body is seven bytes that the reply must repeat, followed by a challenge of four bytes.
    receive(logicMessage(0x10, 0x01, {1, 2, 3, 4, 5, 6, 7, 0x11, 0x22, 0x33, 0x44}));
    const Messages reply = sent();
    ASSERT_EQ(reply.size(), 1u);
    const std::string prefix = "F0 00 00 66 10 02 01 02 03 04 05 06 07 ";
    ASSERT_EQ(reply[0].substr(0, prefix.size()), prefix);
    // The text has two digits per byte and a space between bytes, so 18 bytes make 53 characters:
    // six of header, seven repeated, four of response and the end byte.
    ASSERT_EQ(reply[0].size(), 18u * 3 - 1);
    EXPECT_EQ(reply[0].substr(reply[0].size() - 2), "F7");
    for (int k = 0; k < 4; ++k)
        EXPECT_LT(std::stoi(reply[0].substr(prefix.size() + size_t(3 * k), 2), nullptr, 16), 0x80);

    // Message 0x03 confirms the connection, and the faders and display are sent in answer.
    receive(logicMessage(0x10, 0x03, {1, 2, 3, 4, 5, 6, 7}));
    const Messages all = sent();
    EXPECT_EQ(startingWith(all, "E0").size(), 1u);
    EXPECT_EQ(startingWith(all, "F0 00 00 66 10 12").size() > 0, true);

    // Must exist before the message arrives, or the logged error would be missed.
    LogCapture log;
    receive(logicMessage(0x10, 0x04, {1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(log.contains("QVRemoteMixerLogic: Host Connection Error"));
    // A refused connection is logged but does not stop the surface.
    EXPECT_TRUE(surface->isRunning());
}

TEST_F(LogicTest, MessagesOfTheWrongLengthOrModelAreIgnored)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerLogic> surface = startSurface<QVRemoteMixerLogic>();
    sent();
    const std::vector<std::vector<uint8_t>> ignored = {
        logicMessage(0x10, 0x01, {1, 2, 3, 4, 5, 6, 7, 0x11, 0x22, 0x33}),       // 17 bytes
        logicMessage(0x14, 0x01, {1, 2, 3, 4, 5, 6, 7, 0x11, 0x22, 0x33, 0x44}), // a Mackie's query
        logicMessage(0x14, 0x03, {1, 2, 3, 4, 5, 6, 7}),                         // a Mackie's confirmation
        logicMessage(0x10, 0x03, {1, 2, 3, 4, 5, 6}),
        logicMessage(0x10, 0x05, {1, 2, 3, 4, 5, 6, 7}),
        {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x00, 0x66, 0x10, 0x00, 0xF7}, // identity replies mean nothing here
        {0xF0, 0x00, 0x00, 0x66, 0x10, 0xF7},
    };
    // Output is checked after every message, so a failure names the one that was answered.
    for (const auto& message : ignored) {
        receive(message);
        EXPECT_TRUE(sent().empty()) << hex(message);
    }
}

// The response function is called without a surface, so this needs no fixture.
TEST(LogicChallenge, ResponsesAreSevenBitValuesThatDependOnEveryChallengeByte)
{
    const uint8_t base[4] = {0x11, 0x22, 0x33, 0x44};
    const auto reference = QVRemoteMixerLogic::getResponseForChallenge(base);
    for (uint8_t byte : reference)
        EXPECT_LT(byte, 0x80);
    for (int k = 0; k < 4; ++k) {
        uint8_t changed[4] = {0x11, 0x22, 0x33, 0x44};
        // Flips two low bits and keeps the byte below 0x80, so the altered challenge could still
        // travel over MIDI: 0x11 becomes 0x14 and 0x44 becomes 0x41.
        changed[k] ^= 0x05;
        EXPECT_NE(QVRemoteMixerLogic::getResponseForChallenge(changed), reference) << "challenge byte " << k;
    }
}

} // namespace
