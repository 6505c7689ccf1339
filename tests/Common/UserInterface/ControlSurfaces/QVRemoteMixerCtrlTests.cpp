// The control-surface base, seen through the Mackie Control surface on the
// in-memory MIDI system: start and stop, the archive, binding to the current
// arrangement's mixer, sending only changes, banks, display texts and their
// timers, the fader rate limit, the transport and the user actions.
#include "RemoteMixerTestSupport.h"

#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackie.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerSAC.h"
#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// A surface whose archive is written by hand: of another class version, with
// another channel or another action list.
class HandWrittenSAC : public QVRemoteMixerSAC {
    KT_DECLARE_CLASS(HandWrittenSAC)
public:
    void encodeWithCoder(KTCoder* coder) override
    {
        // The version is stored under the base class's name, since that number tells the reader
        // whether a channel follows the action list. The fields come in the order the reader
        // expects: device part, actions, channel.
        coder->setVersionForClassname(KTSTR("QVRemoteMixerCtrl"), version);
        // Calling the KTMidiDevice version directly skips the encoding of the classes in between,
        // which would otherwise write their own actions and channel.
        KTMidiDevice::encodeWithCoder(coder);
        coder->encodeObject(actions ? actions : _userActions);
        // An archive of version 1 ends after the action list, so a channel set on the object has
        // no effect there.
        if (version > 1)
            coder->encodeInt(channel);
    }
    int version = 2;
    int channel = 0;
    // Null writes the surface's own actions. The list must outlive the archiving, as nothing here
    // holds on to it.
    KTList* actions = nullptr; // not retained: autoreleased in the test's pool
};

KT_IMPLEMENT_CLASS(HandWrittenSAC, QVRemoteMixerSAC)

namespace {

QVRemoteMixerSAC* roundTrip(KTObject* object)
{
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(object);
    // A hand-written archive of another version leaves the class at the current one.
    QVRemoteMixerCtrl::getClassDescriptionOfClass()->setVersion(2);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    // Null means either that nothing could be archived or that the root object is no SAC surface,
    // so callers check the result before using it.
    return data ? KTCast<QVRemoteMixerSAC>(unarchiver->getRootObjectForData(data)) : nullptr;
}

// What a Mackie Control display shows: the two lines of 56 characters that
// the display messages wrote.
class MackieDisplay {
public:
    void apply(const Messages& messages)
    {
        for (const std::string& message : messages) {
            // rfind with position 0 tests for a prefix. Everything that is no display write, such
            // as faders, LEDs and time code digits, is passed over.
            if (message.rfind("F0 00 00 66 14 12 ", 0) != 0)
                continue;
            std::vector<int> bytes;
            // A byte takes two hex digits and a space, hence steps of three characters. The bound
            // looks at the second digit, so the last byte needs no space behind it.
            for (size_t i = 0; i + 1 < message.size(); i += 3)
                bytes.push_back(std::stoi(message.substr(i, 2), nullptr, 16));
            // Six header bytes are followed by the position in byte 6 and the characters from byte
            // 7 on; the closing F7 is left out. A message with position 0x38 (56) thus writes from
            // the start of the second line.
            for (size_t k = 7; k + 1 < bytes.size(); ++k)
                _text[size_t(bytes[6]) + k - 7] = char(bytes[k]);
        }
    }
    // The unit's seven characters without the surrounding spaces.
    std::string unit(int strip, int line) const
    {
        std::string text = _text.substr(size_t(line * 56 + strip * 7), 7);
        const size_t first = text.find_first_not_of(' ');
        // A unit of spaces alone gives an empty string; without the check substr would throw on
        // the npos position.
        return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
    }
    // A whole line of 56 characters.
    std::string line(int line) const { return _text.substr(size_t(line * 56), 56); }

private:
    // The text is kept from one apply to the next, as on the device. A test has to feed in the
    // batches in the order they were sent, or it compares against a stale display.
    std::string _text = std::string(112, ' ');
};

class RemoteMixerBaseTest : public RemoteMixerTest {};



TEST_F(RemoteMixerBaseTest, ASurfaceRunsOnlyWithBothPortsAndStartsWhenTheSecondIsChosen)
{
    makeCurrentArrangement(2);
    // Autorun lets the surface start when its second port is chosen. The explicit run() below,
    // with just the source set, must leave it stopped and silent.
    KTMidiDevice::setAutorunEnabled(true);
    KTRef<QVRemoteMixerMackie> surface = KTRef<QVRemoteMixerMackie>::adopt(KTNewObject<QVRemoteMixerMackie>());
    surface->setTitle(KTSTR("Desk"));
    KTMidiDevice::addMidiDevice(surface.get());
    KTMidiDevice::setMidiDeviceEnabled(surface.get(), true);
    surface->setMidiSourceIdentifier(sourceIdentifier());
    surface->run();
    EXPECT_FALSE(surface->isRunning());
    EXPECT_TRUE(sent().empty());

    surface->setMidiDestinationIdentifier(destinationIdentifier());
    EXPECT_TRUE(surface->isRunning());
    EXPECT_EQ(surface->getArrangement(), arrangement.get());
    Messages messages = sent();
    ASSERT_FALSE(messages.empty());
    // The first message is the standard MIDI identity request, which goes out before anything
    // about the mixer.
    EXPECT_EQ(messages.front(), "F0 7E 00 06 01 F7");

    // Clearing a port stops the surface and lets go of the arrangement.
    surface->setMidiDestinationIdentifier(nullptr);
    EXPECT_FALSE(surface->isRunning());
    EXPECT_EQ(surface->getArrangement(), nullptr);
}

TEST_F(RemoteMixerBaseTest, BindingSendsEveryStateOnceAndAnIdenticalUpdateNothing)
{
    // Eight tracks fill all eight strips, so no strip is left out of the counts below for want of
    // a track.
    makeCurrentArrangement(8);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    const Messages messages = sent();

    // Nine faders, since the master follows the eight strips; each has its own pitch-bend channel,
    // E0 to E8.
    for (int fader = 0; fader <= 8; ++fader)
        EXPECT_EQ(startingWith(messages, hex({uint8_t(0xE0 + fader)})).size(), 1u) << "fader " << fader;
    for (int ring = 0; ring < 8; ++ring)
        EXPECT_EQ(startingWith(messages, hex({0xB0, uint8_t(0x30 + ring)})).size(), 1u) << "ring " << ring;
    for (int digit = 0; digit < 10; ++digit)
        EXPECT_EQ(startingWith(messages, hex({0xB0, uint8_t(0x40 + digit)})).size(), 1u) << "digit " << digit;
    // Record, solo, mute and select LEDs of the eight strips, any-solo, SMPTE and beats.
    std::vector<int> leds;
    // The notes 0 to 31 are four groups of eight, one LED of each kind for a strip.
    for (int note = 0; note < 32; ++note)
        leds.push_back(note);
    leds.insert(leds.end(), {113, 114, 115});
    for (int note : leds)
        EXPECT_EQ(startingWith(messages, hex({0x90, uint8_t(note)})).size(), 1u) << "LED " << note;
    MackieDisplay display;
    display.apply(messages);
    EXPECT_EQ(display.unit(0, 0), "T1");
    EXPECT_EQ(display.unit(7, 0), "T8");

    // sent() hands out what was sent since it was last called. The update goes through all states
    // again, but each equals the value sent last, so nothing may go out.
    surface->updateAllDisplays();
    EXPECT_TRUE(sent().empty());
}

TEST_F(RemoteMixerBaseTest, ALineTextShowsCentredBetweenDashesAcrossTheWholeLine)
{
    makeCurrentArrangement(8);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    MackieDisplay display;
    display.apply(sent());
    // 56 characters less two bars and two spaces leave 52 for the text.
    const std::string fits(52, 'x');
    // The dashes share what the text leaves of the 52 characters. "Tempo 120" has 9, which leaves
    // 43: 21 on the left and the odd one more on the right, 22. The empty text leaves 26 on either
    // side. The accented letter turns into a space and still counts, so "Caf " leaves 48, 24 on
    // either side.
    const struct {
        KTString* text;
        std::string shown;
    } cases[] = {
        {KTSTR("Tempo 120"), "|" + std::string(21, '-') + " Tempo 120 " + std::string(22, '-') + "|"},
        {KTSTR(""), "|" + std::string(26, '-') + "  " + std::string(26, '-') + "|"},
        // The longest text that fits leaves no dash; a longer one is cut.
        {KTString::createWithCString(fits.c_str()), "| " + fits + " |"},
        {KTString::createWithCString((fits + "yyyyyyyy").c_str()), "| " + fits + " |"},
        // The displays know 7-bit characters only.
        {KTString::createWithCStringAndEncoding("Caf\xc3\xa9", KTStringEncodingUTF8),
            "|" + std::string(24, '-') + " Caf  " + std::string(24, '-') + "|"},
    };
    for (const auto& each : cases) {
        surface->setStringForLineDisplay(each.text, 1, false);
        // The text is only written into the surface's copy of the display by the call above;
        // sending the display brings it out for sent() to collect.
        surface->sendWholeDisplay();
        display.apply(sent());
        EXPECT_EQ(display.line(1), each.shown) << each.shown;
        EXPECT_EQ(display.unit(0, 0), "T1") << "the other line stays as it was";
    }
}

TEST_F(RemoteMixerBaseTest, ArchivesKeepUserActionsAndTheChannelFromVersionTwoOn)
{
    KTRef<QVRemoteMixerSAC> surface = KTRef<QVRemoteMixerSAC>::adopt(KTNewObject<QVRemoteMixerSAC>());
    surface->setTitle(KTSTR("SAC"));
    surface->setMidiSourceIdentifier(KTSTR("In"));
    // Slot 3 is filled and slot 2 is not, so the checks below show that names keep their slots and
    // that a free slot comes back with the placeholder name.
    surface->setUserAssignableActionNameAtIndex(KTSTR("QVPlayAction"), 3);
    surface->setSystemChannel(4);
    QVRemoteMixerSAC* copy = roundTrip(surface.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getTitle()->getCString(), "SAC");
    EXPECT_STREQ(copy->getMidiSourceIdentifier()->getCString(), "In");
    EXPECT_STREQ(copy->getUserAssignableActionNameAtIndex(3)->getCString(), "QVPlayAction");
    EXPECT_STREQ(copy->getUserAssignableActionNameAtIndex(2)->getCString(), "QVNoUserActionAssigned");
    EXPECT_EQ(copy->getSystemChannel(), 4);

    // Archives as the first version wrote them have no channel; a channel
    // outside 0..15 is not taken. Either way the class's default stays.
    struct Case {
        int version;
        int channel;
    };
    // The first case sets channel 4 but writes version 1, so the 4 never reaches the archive. The
    // other two write 16 and -1, the nearest values outside the range. All three must end with 15.
    for (Case c : {Case{1, 4}, Case{2, 16}, Case{2, -1}}) {
        KTRef<HandWrittenSAC> written = KTRef<HandWrittenSAC>::adopt(KTNewObject<HandWrittenSAC>());
        // The action shows that the rest of the archive is still read when the channel is absent
        // or refused.
        written->setUserAssignableActionNameAtIndex(KTSTR("QVPlayAction"), 3);
        written->version = c.version;
        written->channel = c.channel;
        QVRemoteMixerSAC* old = roundTrip(written.get());
        ASSERT_NE(old, nullptr) << c.version << " " << c.channel;
        EXPECT_EQ(old->getSystemChannel(), 15) << c.version << " " << c.channel;
        EXPECT_STREQ(old->getUserAssignableActionNameAtIndex(3)->getCString(), "QVPlayAction");
    }
}

TEST_F(RemoteMixerBaseTest, ArchivedUserActionsAreNamesOnly)
{
    KTRef<HandWrittenSAC> written = KTRef<HandWrittenSAC>::adopt(KTNewObject<HandWrittenSAC>());
    // Slot 1 gets a number where a name belongs, and the list ends after two of ten entries. Both
    // the wrong type and the missing entries must come back as the placeholder, with the count
    // still 10.
    written->actions = KTList::createWithObjects(KTSTR("QVPlayAction"), KTNumber::createWithIntValue(3), nullptr);
    QVRemoteMixerSAC* copy = roundTrip(written.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getUserAssignableActionCount(), 10);
    EXPECT_STREQ(copy->getUserAssignableActionNameAtIndex(0)->getCString(), "QVPlayAction");
    for (int slot = 1; slot < 10; ++slot)
        EXPECT_STREQ(copy->getUserAssignableActionNameAtIndex(slot)->getCString(), "QVNoUserActionAssigned") << slot;
}

TEST_F(RemoteMixerBaseTest, BankStepsAreClampedAndStripsWithoutTracksAreInert)
{
    makeCurrentArrangement(10);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    MackieDisplay display;
    display.apply(sent());
    // A full step would lead to offset 8, but with 10 tracks and 8 strips the last useful offset
    // is 10 - 8 = 2. Strip 0 then shows T3 and strip 7 shows T10.
    receive({0x90, 47, 0x7F}); // bank up by 8
    EXPECT_EQ(surface->getTrackIndexOffset(), 2);
    display.apply(sent());
    EXPECT_EQ(display.unit(0, 0), "T3");
    EXPECT_EQ(display.unit(7, 0), "T10");
    EXPECT_EQ(surface->getTargetMixerTrackForHardwareTrack(7), visibleTrack(9));

    makeCurrentArrangement(5);
    // The surface learns of the new arrangement through this notification; it is posted
    // synchronously, so the strips are bound anew before the next line.
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("QVCurrentArrangmentChangedNotification"), application,
        nullptr, KTPostNow);
    display.apply(sent());
    EXPECT_EQ(surface->getTargetMixerTrackForHardwareTrack(5), nullptr);
    receive({0x90, 16 + 6, 0x7F}); // mute of strip 6
    receive({0xE6, 0x00, 0x00});    // fader of strip 6 down
    // No track may have taken the mute or the fader move: a strip without a track must not pass
    // its input on to one of the five that exist.
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(visibleTrack(i)->isMuted());
        EXPECT_FLOAT_EQ(visibleTrack(i)->getGainFloatValue(), 1.0f);
    }
    // Their texts keep what they last showed.
    surface->updateAllTrackDisplays();
    EXPECT_TRUE(startingWith(sent(), "F0").empty());
    // Strip 6 had shown the track at index 2 + 6 = 8, T9, and this text stays because nothing is
    // sent for a strip without a track.
    EXPECT_EQ(display.unit(6, 0), "T9");
}

TEST_F(RemoteMixerBaseTest, FaderTextsShowForOneSecondAndNeverOnTheMaster)
{
    makeCurrentArrangement(2);
    KTRef<QVRemoteMixerSAC> surface = startSurface<QVRemoteMixerSAC>();
    (void)surface;
    // The wait lets the temporary texts of the binding run out, and the bare sent() drops those
    // messages so that the cases start with an empty record.
    advance(1.5);
    sent();
    // The SAC's display units hold nine characters: the whole text shows.
    struct Case {
        float gain;
        const char* text;
    };
    // The texts are 20 * log10(gain): 0.5 gives -6.02, shown as -6.0, and 2.0 gives +6.0. A gain
    // of 0 has no logarithm and reads Off.
    const Case cases[] = {{0.0f, "Off"}, {0.5f, "-6.0 db"}, {1.0f, "0.0 db"}, {2.0f, "+6.0 db"}};
    for (const Case& c : cases) {
        visibleTrack(0)->setGainFloatValue(c.gain);
        std::string shown;
        // Display 0 gets the address of unit 0, line 1, then the characters.
        for (const std::string& message : sent())
            if (message.rfind("BF 71 ", 0) == 0)
                shown += char(std::stoi(message.substr(6, 2), nullptr, 16));
        // The collected string begins with the address characters, so the text is searched for and
        // not compared as a whole.
        EXPECT_NE(shown.find(c.text), std::string::npos) << c.text << " in '" << shown << "'";
        // The two waits bracket the second: at 0.9 s the level still shows, at 0.9 + 0.3 = 1.2 s
        // the permanent text must have returned.
        advance(0.9);
        EXPECT_TRUE(startingWith(sent(), "BF 70").empty()) << c.text;
        advance(0.3);
        EXPECT_FALSE(startingWith(sent(), "BF 70").empty()) << "the permanent text returns after " << c.text;
    }

    // The master fader follows the loudest output channel.
    arrangement->getMixer()->setGainForOutputChannelAtIndex(0.5f, 0);
    EXPECT_TRUE(startingWith(sent(), "BF 1F").empty());
    arrangement->getMixer()->setGainForOutputChannelAtIndex(0.5f, 1);
    const Messages master = sent();
    EXPECT_EQ(startingWith(master, "BF 1F").size(), 1u);
    EXPECT_TRUE(startingWith(master, "BF 70").empty());
}

TEST_F(RemoteMixerBaseTest, PanTicksStopAtTheEndAndShowTheValueForASecond)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    MackieDisplay display;
    display.apply(sent());
    // Three ticks are 3 * 0.5 / 24 = 0.0625, and 0.98 + 0.0625 would be 1.0425, so the move has to
    // be cut at 1.0.
    visibleTrack(0)->setPanFloatValue(0.98f);
    advance(1.5);
    display.apply(sent());
    EXPECT_EQ(display.unit(0, 1), "Pan");

    receive({0xB0, 16, 0x03}); // three ticks right: 0.0625 more
    EXPECT_EQ(visibleTrack(0)->getPanFloatValue(), 1.0f);
    display.apply(sent());
    EXPECT_EQ(display.unit(0, 1), "100>");
    advance(1.2);
    display.apply(sent());
    EXPECT_EQ(display.unit(0, 1), "Pan");

    // 0x41 is bit 6 for the direction plus a count of 1, so the pan goes from 1.0 to about 0.979.
    receive({0xB0, 16, 0x41}); // one tick left: the sign is bit 6
    EXPECT_FLOAT_EQ(visibleTrack(0)->getPanFloatValue(), 1.0f - 0.5f / 24.0f);
}

// The permanent texts go out as soon as they are written, also over a
// temporary text that is still showing: the level and pan texts of the
// binding are replaced by the labels at once, and so is a pan value by a
// renamed track's labels.
TEST_F(RemoteMixerBaseTest, APermanentTextReplacesATemporaryOneAtOnce)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    MackieDisplay display;
    display.apply(sent());
    EXPECT_EQ(display.unit(0, 0), "T1");
    EXPECT_EQ(display.unit(0, 1), "Pan") << "the labels of the binding show at once";

    advance(1.5);
    receive({0xB0, 16, 0x03});
    display.apply(sent());
    // Three ticks from the centre give 0.0625, shown as 6 percent to the right. An ASSERT, because
    // the test means nothing unless the temporary text is showing when the track is renamed.
    ASSERT_EQ(display.unit(0, 1), "6>");
    visibleTrack(0)->setTitle(KTSTR("Vocal"));
    display.apply(sent());
    EXPECT_EQ(display.unit(0, 0), "Vocal");
    EXPECT_EQ(display.unit(0, 1), "Pan");
    // Its second over, the temporary text has nothing left to restore.
    advance(1.2);
    // The second that began with the pan move is over here. Its end must not send the labels once
    // more, since the renaming has already put them out.
    const Messages late = sent();
    EXPECT_TRUE(late.empty());
    display.apply(late);
    EXPECT_EQ(display.unit(0, 1), "Pan");
}

TEST_F(RemoteMixerBaseTest, AContinuousFaderMoveIsRateLimitedAndLandsAfterTheLastMessage)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    // The 10-bit position is split over the two data bytes: the low 3 bits go to bits 4 to 6 of
    // the first, the upper 7 fill the second. For 420 that is 4 << 4 = 0x40 and 420 >> 3 = 52 =
    // 0x34.
    auto position = [](int p) { return std::vector<uint8_t>{0xE0, uint8_t((p & 7) << 4), uint8_t(p >> 3)}; };
    // The expected gain comes from the surface's own conversion, so this test checks the timing
    // and not the fader curve.
    auto gainOf = [&](int p) { return surface->getGainFloatValueForFaderPositionValue(p); };

    receive(position(400), 10.00);
    EXPECT_FLOAT_EQ(visibleTrack(0)->getGainFloatValue(), gainOf(400));
    // Both come within 0.05 s of the move handled at 10.00 and are held back. The limit counts
    // from the last handled message, not the last received one: 10.06 is only 0.02 after 10.04 and
    // still gets through.
    receive(position(420), 10.02);
    receive(position(440), 10.04);
    EXPECT_FLOAT_EQ(visibleTrack(0)->getGainFloatValue(), gainOf(400));
    receive(position(460), 10.06); // more than 0.05 s after the last handled one
    EXPECT_FLOAT_EQ(visibleTrack(0)->getGainFloatValue(), gainOf(460));
    receive(position(480), 10.07);
    // The move to 480 came 0.01 s after the handled one and waits. After 0.05 s it is still
    // pending, after 0.11 s it has landed without any further message, so the fader does not stop
    // short of its end position.
    advance(0.05);
    EXPECT_FLOAT_EQ(visibleTrack(0)->getGainFloatValue(), gainOf(460));
    advance(0.06);
    EXPECT_FLOAT_EQ(visibleTrack(0)->getGainFloatValue(), gainOf(480));
}

TEST_F(RemoteMixerBaseTest, TransportSwitchesDriveTheApplication)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    struct Case {
        const char* name;
        bool playing;
        bool recordingArmed;
        bool recordingEnabled;
        std::vector<std::vector<uint8_t>> notes;
        std::vector<std::string> calls;
    };
    // The lists of calls are compared whole, so an extra call fails as well, and an empty list
    // means that the switch must do nothing. The jog value 0x43 is the sign bit 0x40 plus 3, hence
    // the -3.
    const Case cases[] = {
        {"play", false, false, true, {{0x90, 94, 0x7F}}, {"play"}},
        {"play while playing restarts", true, false, true, {{0x90, 94, 0x7F}}, {"stop", "play"}},
        {"play released", false, false, true, {{0x90, 94, 0x00}}, {}},
        {"scrub", false, false, true, {{0x90, 101, 0x7F}}, {"play 1"}},
        {"stop", true, false, true, {{0x90, 93, 0x7F}, {0x90, 93, 0x00}}, {"stop"}},
        {"rewind held", false, false, true, {{0x90, 91, 0x7F}, {0x90, 91, 0x00}}, {"rewind 1", "rewind 0"}},
        {"fast forward held", false, false, true, {{0x90, 92, 0x7F}, {0x90, 92, 0x00}}, {"fastForward 1", "fastForward 0"}},
        {"record arms", false, false, true, {{0x90, 95, 0x7F}}, {"record 1"}},
        {"record disarms", false, true, true, {{0x90, 95, 0x7F}}, {"record 0"}},
        {"record while disabled", false, false, false, {{0x90, 95, 0x7F}}, {}},
        {"jog", false, false, true, {{0xB0, 60, 0x43}}, {"jog -3 24"}},
    };
    for (const Case& c : cases) {
        // All cases share one surface and one application, so the record and the states a switch
        // depends on are set anew before the notes arrive.
        application->calls.clear();
        application->playing = c.playing;
        application->recordingEnabled = c.recordingEnabled;
        arrangement->getMixer()->setRecordingMode(c.recordingArmed ? QVAudioMixerTrackInputRecording : QVAudioMixerNoRecording);
        for (const auto& note : c.notes)
            receive(note);
        EXPECT_EQ(application->calls, c.calls) << c.name;
    }
    // The held switches light their LEDs while held.
    sent();
    receive({0x90, 91, 0x7F});
    EXPECT_EQ(countOf(sent(), "90 5B 7F"), 1);
    receive({0x90, 91, 0x00});
    EXPECT_EQ(countOf(sent(), "90 5B 00"), 1);
}

TEST_F(RemoteMixerBaseTest, FunctionKeysSendTheirAssignedActionsOnly)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    // Slot 2 answers to note 56 and slot 1 to note 55. Just the press of the filled slot may reach
    // the application; its release and the empty slot stay silent.
    surface->setUserAssignableActionNameAtIndex(KTSTR("QVToggleLoopAction"), 2);
    surface->setUserAssignableActionNameAtIndex(KTSTR("QVSomething"), 40); // beyond the keys: ignored
    EXPECT_EQ(surface->getUserAssignableActionNameAtIndex(40), nullptr);
    receive({0x90, 56, 0x7F});
    receive({0x90, 56, 0x00});
    receive({0x90, 55, 0x7F}); // an empty slot
    EXPECT_EQ(application->calls, (std::vector<std::string>{"action QVToggleLoopAction"}));
    // Clearing a slot with null stores the placeholder name, so a valid slot still gives a string.
    // Null is the answer for an index beyond the keys, such as 40 above.
    surface->setUserAssignableActionNameAtIndex(nullptr, 2);
    EXPECT_STREQ(surface->getUserAssignableActionNameAtIndex(2)->getCString(), "QVNoUserActionAssigned");
}

TEST_F(RemoteMixerBaseTest, TerminationFlushesAndWaitsOnTheClock)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    sent();
    KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTApplicationWillTerminateNotification"), application,
        nullptr, KTPostNow);
    EXPECT_EQ(surface->getArrangement(), nullptr);
    // The whole list is compared: termination makes one wait of one second, no more.
    EXPECT_EQ(sleptSeconds(), std::vector<double>{1.0});
}

TEST_F(RemoteMixerBaseTest, AChangeNotificationWithoutUserInfoIsAnAssertion)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    // The notification has a name and a sender but no user info. It is handed to the surface
    // directly, not posted, so that the assertion is raised inside the call being watched. The
    // test owns the object and releases it below.
    KTNotification* notification = KTNewObject<KTNotification>();
    notification->setName(KTModelObject::didChangeNotificationName());
    notification->setSender(arrangement->getMixer());
    EXPECT_THAT(assertionText([&] { surface->handleNotification(notification); }),
        ::testing::HasSubstr("notification->getUserInfo()"));
    notification->release();
}

} // namespace

namespace {

TEST_F(RemoteMixerBaseTest, TheRegistrySkipsWhatIsNoSurfaceAndSurvivesATruncatedList)
{
    KTRef<QVRemoteMixerMackie> mackie = KTRef<QVRemoteMixerMackie>::adopt(KTNewObject<QVRemoteMixerMackie>());
    mackie->setTitle(KTSTR("Desk"));
    KTRef<QVRemoteMixerSAC> sac = KTRef<QVRemoteMixerSAC>::adopt(KTNewObject<QVRemoteMixerSAC>());
    sac->setTitle(KTSTR("SAC"));
    // The channel differs from the default of 15, so finding 3 after loading proves that it was
    // read from the archive.
    sac->setSystemChannel(3);
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(KTList::createWithObjects(mackie.get(), KTSTR("not a device"), sac.get(), nullptr));
    ASSERT_NE(data, nullptr);

    KTPreferences::getDefaultPreferences()->setObjectForKey(data, KTSTR("KTLoadedMidiDevices"));
    // The reset drops the devices in memory, so the next getMidiDevices has to read the
    // preferences written just before.
    KTMidiDevice::_resetMidiDevices();
    KTList* devices = KTMidiDevice::getMidiDevices();
    // The string between the two surfaces is dropped and leaves no gap, so the SAC follows the
    // Mackie at index 1.
    ASSERT_EQ(devices->getCount(), 2);
    EXPECT_NE(KTCast<QVRemoteMixerMackie>(devices->getObjectAtIndex(0)), nullptr);
    auto* loaded = KTCast<QVRemoteMixerSAC>(devices->getObjectAtIndex(1));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getSystemChannel(), 3);

    // Half of the bytes make an archive that breaks off in the middle. The registry must then come
    // up empty, without a partial list and without failing.
    KTPreferences::getDefaultPreferences()->setObjectForKey(
        KTData::createWithBytes(data->getBytes(), data->getLength() / 2), KTSTR("KTLoadedMidiDevices"));
    KTMidiDevice::_resetMidiDevices();
    EXPECT_EQ(KTMidiDevice::getMidiDevices()->getCount(), 0);
}

} // namespace

namespace {

TEST_F(RemoteMixerBaseTest, WhilePlayingThePositionIsShownAtLeastEveryTwentiethSecond)
{
    makeCurrentArrangement(1);
    KTRef<QVRemoteMixerMackie> surface = startSurface<QVRemoteMixerMackie>();
    sent();
    KTNotificationCenter* center = KTNotificationCenter::getDefaultCenter();
    center->postNotification(KTSTR("KTAudioTimeManagerDidStartPlayingNotification"), application, nullptr, KTPostNow);
    EXPECT_EQ(countOf(sent(), "90 5E 7F"), 1);

    // Each quarter beat (120 per minute: an eighth of a second) the time code follows.
    application->displaySongTime = 10.0;
    advance(0.13);
    EXPECT_FALSE(startingWith(sent(), "B0 4").empty());
    application->displaySongTime = 20.0;
    advance(0.13);
    EXPECT_FALSE(startingWith(sent(), "B0 4").empty());

    center->postNotification(KTSTR("KTAudioTimeManagerDidStopPlayingNotification"), application, nullptr, KTPostNow);
    EXPECT_EQ(countOf(sent(), "90 5E 00"), 1);
    // The position changes once more and the wait covers four periods of the timer, so a timer
    // left running would show up as sent digits.
    application->displaySongTime = 30.0;
    advance(0.5);
    EXPECT_TRUE(startingWith(sent(), "B0 4").empty()) << "no position timer after stopping";
}

} // namespace
