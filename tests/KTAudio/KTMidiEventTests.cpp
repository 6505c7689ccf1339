/*
 * Checks MIDI messages at the level of their bytes: the tests build events through factories or
 * initializers, then compare the raw bytes and the values decoded from them. Expected bytes are
 * written out by hand, so an encoder and a decoder that share a mistake still fail. The tables put
 * boundary values beside ordinary ones, and one test expects refusals instead of events. No state
 * is shared between tests, so they can run in any order.
 */
#include "KTAudio/Midi/KTMidiEvent.h"

#include "KTAudioTestSupport.h"
#include "tests/KTFoundation/KTTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using EventBytes = std::vector<int>;

// Widens each byte to int, so that brace lists of plain literals compare directly and a failure
// prints numbers.
static EventBytes bytesOf(KTMidiEvent* event)
{
    EventBytes bytes;
    for (int i = 0; i < event->getLength(); ++i)
        bytes.push_back(event->getBytes()[i]);
    return bytes;
}

TEST(KTMidiEvent, ChannelMessagesReportStatusChannelAndData)
{
    ScopedPool pool;
    KTMidiEvent* on = KTMidiEvent::createNoteOnEvent(3, 60, 100);
    // The channel fills the low nibble of the status byte: 0x90 | 3 = 0x93. getStatus masks it off
    // again for channel messages.
    EXPECT_EQ(bytesOf(on), (EventBytes{0x93, 0x3C, 0x64}));
    EXPECT_EQ(on->getStatus(), 0x90);
    EXPECT_EQ(on->getChannel(), 3);
    EXPECT_EQ(on->getNoteNumber(), 60);
    EXPECT_EQ(on->getVelocity(), 100);
    EXPECT_TRUE(on->indicatesNoteOn());
    EXPECT_FALSE(on->indicatesNoteOff());
    EXPECT_FALSE(on->isSystemExclusive());

    struct Case {
        KTMidiEvent* event;
        bool noteOn;
        bool noteOff;
        int length;
    };
    // A note-on with velocity 0 counts as a note-off, as 0x95, 64, 0 shows. The length follows
    // from the status, not from the number of bytes passed in: 0xC2 and 0xF1 take one data byte,
    // so the trailing 0 is not counted and the length is 2.
    const Case cases[] = {
        {KTMidiEvent::createEventWith3Bytes(0x95, 64, 0), false, true, 3},
        {KTMidiEvent::createNoteOffEvent(15, 64, 64), false, true, 3},
        {KTMidiEvent::createEventWith3Bytes(0xB0, 7, 127), false, false, 3},
        {KTMidiEvent::createEventWith3Bytes(0xC2, 5, 0), false, false, 2},
        {KTMidiEvent::createEventWith3Bytes(0xF1, 0x72, 0), false, false, 2},
        {KTMidiEvent::createEventWith1Byte(0xF8), false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.event->getBytes()[0]));
        EXPECT_EQ(c.event->indicatesNoteOn(), c.noteOn);
        EXPECT_EQ(c.event->indicatesNoteOff(), c.noteOff);
        EXPECT_EQ(c.event->getLength(), c.length);
    }
    // System messages keep their whole status byte.
    EXPECT_EQ(KTMidiEvent::createEventWith1Byte(0xFA)->getStatus(), 0xFA);
}

TEST(KTMidiEvent, ParametersOutOfRangeAreRefused)
{
    struct Case {
        int channel;
        int data1;
        int data2;
        const char* condition;
    };
    // Each row has one value out of range, so the condition raised tells which check fired. The
    // strings must match the asserted expressions character by character: rewording a check in
    // initWithParameters means rewording it here.
    const Case cases[] = {
        {16, 60, 100, "channel >= 0 && channel <= 15"},
        {-1, 60, 100, "channel >= 0 && channel <= 15"},
        {0, 128, 100, "data1 >= 0 && data1 < 128"},
        {0, 60, 200, "data2 >= 0 && data2 < 128"},
    };
    for (const Case& c : cases) {
        KTRef<KTMidiEvent> event = KTRef<KTMidiEvent>::adopt(KTNewObject<KTMidiEvent>());
        EXPECT_EQ(assertionRaisedBy([&] { event->initWithParameters(0x90, c.channel, c.data1, c.data2); }), c.condition);
    }
}

TEST(KTMidiEvent, SongPositionPointer)
{
    struct Case {
        double beat;
        bool round;
        EventBytes bytes;
        double answered;
    };
    // The position counts sixteenths, four to a beat, sent as the low 7 bits and then the high 7
    // bits. 1.13 * 4 = 4.52 becomes 5 when rounded (beat 1.25) and 4 when cut off (beat 1.0). 1000
    // * 4 = 4000 = 31 * 128 + 32 gives 0x20, 0x1F. Negative beats are held at 0.
    const Case cases[] = {
        {1.13, true, {0xF2, 0x05, 0x00}, 1.25},
        {1.13, false, {0xF2, 0x04, 0x00}, 1.0},
        {-3.0, true, {0xF2, 0x00, 0x00}, 0.0},
        {0.9, true, {0xF2, 0x04, 0x00}, 1.0},
        {-3.0, false, {0xF2, 0x00, 0x00}, 0.0},
        {1000.0, false, {0xF2, 0x20, 0x1F}, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beat);
        KTRef<KTMidiEvent> event = KTRef<KTMidiEvent>::adopt(KTNewObject<KTMidiEvent>());
        // This initializer returns the beat it could encode, not the event, so a caller learns how
        // far the position moved.
        EXPECT_EQ(event->initWithSongPositionPointerForBeat(c.beat, c.round), c.answered);
        EXPECT_EQ(bytesOf(event.get()), c.bytes);
        EXPECT_EQ(event->getSongPositionPointerBeat(), double(int(c.answered * 4.0)) * 0.25);
    }
}

TEST(KTMidiEvent, TimeCodeQuarterFramesCarryOneNibbleEach)
{
    _KTSMPTETime time = {};
    time.type = 1;
    time.hours = 0x17;
    time.minutes = 0x3B;
    time.seconds = 0x2A;
    time.frames = 0x18;
    // The high nibble is the piece number, the low one its value: frames, seconds, minutes, hours,
    // each with its low nibble first. Seconds 0x2A give 0x2A as piece 2 and 0x32 as piece 3. Piece
    // 7 adds the type above the top bit of the hours: (1 << 1) | 1 = 3, so 0x73.
    const int expected[8] = {0x08, 0x11, 0x2A, 0x32, 0x4B, 0x53, 0x67, 0x73};
    for (int piece = 0; piece < 8; ++piece) {
        uint8_t bytes[2] = {0, 0};
        KTMidiEvent::setBytesForMTCQuarterFrameMessageForTime(bytes, piece, time);
        EXPECT_EQ(bytes[0], 0xF1);
        EXPECT_EQ(bytes[1], expected[piece]) << "piece " << piece;
        KTRef<KTMidiEvent> event = KTRef<KTMidiEvent>::adopt(KTNewObject<KTMidiEvent>()->initWith3Bytes(bytes[0], bytes[1], 0));
        EXPECT_EQ(event->getSmpteQuarterFrameMessage(), piece);
        EXPECT_EQ(event->getSmpteQuarterFrameValue(), expected[piece] & 15);
    }
    // With the hours at 0 the type stands alone in piece 7: 1 << 1 = 2.
    time.hours = 0;
    uint8_t bytes[2];
    KTMidiEvent::setBytesForMTCQuarterFrameMessageForTime(bytes, 7, time);
    EXPECT_EQ(bytes[1], 0x72);
}

TEST(KTMidiSystemExclusiveEvent, FullFrameTimeCode)
{
    _KTSMPTETime time = {};
    time.type = 1;
    time.hours = 1;
    time.minutes = 2;
    time.seconds = 3;
    time.frames = 4;
    KTRef<KTMidiSystemExclusiveEvent> event = KTRef<KTMidiSystemExclusiveEvent>::adopt(
        KTNewObject<KTMidiSystemExclusiveEvent>()->initWithFullFrameSMPTETime(time));
    // The type shares a byte with the hours, from bit 5 up: (1 << 5) | 1 = 0x21.
    EXPECT_EQ(bytesOf(event.get()), (EventBytes{0xF0, 0x7F, 0x00, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7}));
    EXPECT_TRUE(event->isSystemExclusive());
    EXPECT_EQ(event->getStatus(), 0xF0);
    ASSERT_TRUE(event->isFullFrameSMPTETime());
    _KTSMPTETime back = event->getFullFrameSMPTETime();
    EXPECT_EQ((EventBytes{int(back.type), back.hours, back.minutes, back.seconds, back.frames}), (EventBytes{1, 1, 2, 3, 4}));

    KTRef<KTMidiSystemExclusiveEvent> copy = KTRef<KTMidiSystemExclusiveEvent>::adopt(
        static_cast<KTMidiSystemExclusiveEvent*>(event->copy()));
    EXPECT_EQ(bytesOf(copy.get()), bytesOf(event.get()));

    struct Case {
        std::vector<uint8_t> bytes;
        bool fullFrame;
    };
    // The third byte may be 0x00 or 0x7F. A different second or fourth byte, or a message that
    // ends early, makes it something else than a full frame.
    const Case cases[] = {
        {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7}, true},
        {{0xF0, 0x7E, 0x00, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7}, false},
        {{0xF0, 0x7F, 0x00, 0x02, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7}, false},
        {{0xF0, 0x7F, 0x00, 0x01, 0xF7}, false},
    };
    for (const Case& c : cases) {
        KTRef<KTMidiSystemExclusiveEvent> other = KTRef<KTMidiSystemExclusiveEvent>::adopt(
            KTNewObject<KTMidiSystemExclusiveEvent>()->initWithBytes(c.bytes.data(), int(c.bytes.size())));
        EXPECT_EQ(other->isFullFrameSMPTETime(), c.fullFrame);
        // The getter may be called on such a message too, and must then answer zero hours and
        // frames.
        if (!c.fullFrame) {
            EXPECT_EQ(other->getFullFrameSMPTETime().hours + other->getFullFrameSMPTETime().frames, 0);
        }
    }
}
