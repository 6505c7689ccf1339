// The MIDI file readers: tempo maps and notes taken back from files written by
// the framework's writer, from bytes written by hand here, checked against
// fluidsynth's own reading where it is installed, and from melody-definition
// files; malformed files give the parser's error.
#include "ModelTestSupport.h"

#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/Melody/TZPosValue.h"
#include "Common/Model/TimeMap/QVBarTimeDefinition.h"
#include "Common/Model/TimeMap/QVTimeTrack.h"
#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

//==============================================================================
// A small writer of our own, byte by byte, independent of the framework's.

std::vector<uint8_t> vlq(uint32_t n)
{
    // The lowest seven bits go last with the top bit clear, and each higher group is put in front
    // with the top bit set. 200 becomes 0x81 0x48, and 0 still gives one zero byte because the
    // vector starts with that byte.
    std::vector<uint8_t> bytes{uint8_t(n & 0x7F)};
    while (n >>= 7)
        bytes.insert(bytes.begin(), uint8_t((n & 0x7F) | 0x80));
    return bytes;
}

// The body of one track under construction, without its chunk header or end event. Events must be
// added in tick order: the delta is an unsigned difference from `last`, so a smaller tick would
// wrap to a huge delta.
struct HandTrack {
    std::vector<uint8_t> bytes;
    uint32_t last = 0;
    // Takes an absolute tick and stores the distance from the event before it. Returning the track
    // itself lets a whole track be written as one chain of calls.
    HandTrack& event(uint32_t tick, std::vector<uint8_t> message)
    {
        std::vector<uint8_t> delta = vlq(tick - last);
        last = tick;
        bytes.insert(bytes.end(), delta.begin(), delta.end());
        bytes.insert(bytes.end(), message.begin(), message.end());
        return *this;
    }
    // The tempo is given as microseconds per quarter note, stored in three bytes, highest first.
    // 500000 is 0x07A120, written as 07 A1 20, and means 120 beats per minute.
    HandTrack& tempo(uint32_t tick, uint32_t microseconds)
    {
        return event(tick, {0xFF, 0x51, 0x03, uint8_t(microseconds >> 16), uint8_t(microseconds >> 8), uint8_t(microseconds)});
    }
    // The denominator is stored as a power of two, so (3, 2) is 3/4 and (6, 3) is 6/8.
    HandTrack& signature(uint32_t tick, int numerator, int power) { return event(tick, {0xFF, 0x58, 0x04, uint8_t(numerator), uint8_t(power), 24, 8}); }
    HandTrack& key(uint32_t tick, int sharps) { return event(tick, {0xFF, 0x59, 0x02, uint8_t(int8_t(sharps)), 0}); }
};

// Builds a format 1 file. The tracks are taken by value because each gets an end event here, so a
// caller can put the same HandTrack into several files. The track count fills only the low byte of
// its field, which limits a file to 255 tracks.
std::vector<uint8_t> handFile(int division, std::vector<HandTrack> tracks)
{
    std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, uint8_t(tracks.size()), uint8_t(division >> 8), uint8_t(division)};
    for (HandTrack& track : tracks) {
        // The end event falls on the tick of the last event, so its delta is 0. It has to be added
        // before the length is taken, since the length in the chunk header counts it.
        track.event(track.last, {0xFF, 0x2F, 0x00});
        const uint32_t length = uint32_t(track.bytes.size());
        file.insert(file.end(), {'M', 'T', 'r', 'k', uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
        file.insert(file.end(), track.bytes.begin(), track.bytes.end());
    }
    return file;
}

KTData* dataOf(const std::vector<uint8_t>& bytes) { return KTData::createWithBytes(bytes.data(), int(bytes.size())); }

//==============================================================================
// The same through the framework's writer.

struct Note {
    // Start and end are absolute ticks, so the beat they fall on depends on the division given to
    // writtenFile.
    int64_t on;
    // A negative end writes no note-off and leaves the note open.
    int64_t off;
    int number;
    int channel;
};

// Each file gets 4/4 and a key signature of three flats at tick 0, which the notes tests read
// back. Tempos are in beats per minute at absolute ticks and are written before the first note
// track begins. At the default division 3072 ticks make one beat.
KTData* writtenFile(std::vector<std::pair<int64_t, double>> tempos, std::vector<std::vector<Note>> tracks, int division = 3072)
{
    // The writer fills this object through the file made around it, so its contents are complete
    // only after MIDIFILEEndWriting.
    KTData* data = KTData::createWithSize(0);
    KTMidiFileWriterState* state = MIDIFILEBeginWriting(KTFile::createForWritingData(data), 1, division, nullptr);
    MIDIFILEWriteTimeSig(state, 0, 4, 2, 24, 8);
    for (auto [ticks, bpm] : tempos)
        MIDIFILEWriteTempo(state, ticks, bpm);
    MIDIFILEWriteKeySig(state, 0, -3, false);
    for (const std::vector<Note>& notes : tracks) {
        MIDIFILEBeginWritingTrack(state, KTSTR("Notes"));
        std::vector<std::pair<int64_t, std::vector<uint8_t>>> events;
        for (const Note& n : notes) {
            events.push_back({n.on, {uint8_t(0x90 | n.channel), uint8_t(n.number), 100}});
            if (n.off >= 0)
                events.push_back({n.off, {uint8_t(0x80 | n.channel), uint8_t(n.number), 64}});
        }
        // Only ticks are compared, so events on one tick keep the order they were added in. With
        // the notes listed by start, a note-off stays ahead of a note-on at the same tick.
        // Otherwise the end of one 62 at tick 6144 could cut off the next 62 starting there.
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Follows the tick of the last event, which becomes the end of the track. A track without
        // notes ends at 0.
        int64_t end = 0;
        for (auto& [ticks, bytes] : events) {
            MIDIFILEWriteEvent(state, ticks, int(bytes.size()), bytes.data());
            end = ticks;
        }
        MIDIFILEEndWritingTrack(state, end);
    }
    EXPECT_TRUE(MIDIFILEEndWriting(state));
    return data;
}

class MidiFileReadersTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/zephra-readers-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override
    {
        // With an error code passed in, remove_all reports a failure there instead of throwing, so
        // leftover files don't fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ModelTest::TearDown();
    }
    KTFilePath* pathOf(const std::string& name)
    {
        // Only forms the path. The file need not exist, which lets a test name a definition file
        // it expects.
        return KTFilePathForSystemPath((folder + "/" + name).c_str());
    }
    KTFilePath* writeBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned.
        std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return pathOf(name);
    }
    // A sound file and its definition file with the given chunks.
    KTFilePath* soundWithDefinition(const std::string& name, KTData* midi, const double* offset)
    {
        // The sound file holds four bytes and no audio; the notes and the offset come from the
        // definition file beside it. A null `midi` or `offset` leaves that chunk out, and the path
        // returned is the sound's, not the definition's.
        KTFilePath* sound = writeBytes(name, {'R', 'I', 'F', 'F'});
        KTDictionary* chunks = KTDictionary::createWithObjectsAndKeys(KTNumber::createWithIntValue(842412339), KTSTR("VRSN"), nullptr);
        if (midi)
            chunks->setObjectForKey(midi, KTSTR("MIDI"));
        if (offset) {
            // The double is stored highest byte first whatever the byte order of the machine. Its
            // bits are copied into an integer and taken off from the top: i = 0 shifts by 56, i =
            // 7 by 0. 0.375 gives 3F D8 followed by six zero bytes.
            uint8_t bytes[8];
            uint64_t bits;
            std::memcpy(&bits, offset, 8);
            for (int i = 0; i < 8; ++i)
                bytes[i] = uint8_t(bits >> (56 - 8 * i));
            chunks->setObjectForKey(KTData::createWithBytes(bytes, 8), KTSTR("MITO"));
        }
        chunks->setObjectForKey(KTData::createWithBytes("x", 1), KTSTR("DATA"));
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        // The extension is added to the full name and doesn't replace the old one: take.wav gets
        // take.wav.qvd.
        EXPECT_TRUE(archiver->writeTaggedObjectsToFile(chunks, pathOf(name + ".qvd")));
        return sound;
    }

    std::string folder;
};

// Gives the map of a reader that lives only as long as this call.
KTList* timeMapOf(KTData* data)
{
    KTRef<QVMidiFileTimeMapReader> reader = KTRef<QVMidiFileTimeMapReader>::adopt(KTNewObject<QVMidiFileTimeMapReader>());
    reader->initWithMidiData(data);
    KTList* map = reader->getTimeMap();
    // The reader is released on return, so the map is retained and autoreleased to outlive it. The
    // caller gets it without owning it.
    map->retain();
    map->autorelease();
    return map;
}

// "beat: tempo n/d" per stamp and environment pair.
std::vector<std::string> describeTimeMap(KTList* map)
{
    std::vector<std::string> lines;
    // The list is flat, with stamps at even indices and their environments right after them. The
    // bound i + 1 keeps the loop from reading past the end if the count is odd.
    for (int i = 0; i + 1 < map->getCount(); i += 2) {
        auto* stamp = static_cast<KTAudioTimeStamp*>(map->getObjectAtIndex(i));
        auto* environment = static_cast<KTAudioTimeEnvironment*>(map->getObjectAtIndex(i + 1));
        std::ostringstream line;
        line << stamp->getBeat() << ":";
        // Only the valid values are printed, so a line such as "2: 60" also shows that this pair
        // carries no time signature.
        if (environment->isTempoValid())
            line << " " << environment->getTempo();
        if (environment->isTimeSignatureValid())
            line << " " << environment->getTimeSignatureNumerator() << "/" << environment->getTimeSignatureDenominator();
        lines.push_back(line.str());
    }
    return lines;
}

// Nothing is checked here: the dictionary must be one that has notes.
KTList* notesOf(KTDictionary* info) { return static_cast<KTList*>(info->getObjectForKey(KTSTR("notes"))); }
QVRawNote* noteOf(KTDictionary* info, int i) { return static_cast<QVRawNote*>(notesOf(info)->getObjectAtIndex(i)); }

//==============================================================================
// Time maps

TEST_F(MidiFileReadersTest, TheTimeMapHoldsTrackZerosTempoAndSignatureChangesInFileOrder)
{
    HandTrack conductor;
    // At 480 ticks per beat, tick 960 is beat 2 and tick 1920 is beat 4. 1000000 microseconds per
    // beat are 60 beats per minute.
    conductor.signature(0, 3, 2).tempo(0, 500000).tempo(960, 1000000).signature(1920, 6, 3);
    HandTrack notes;
    // This tempo would be 240 beats per minute. It stands in the second track, so it must not show
    // up in the map.
    notes.tempo(0, 250000).event(0, {0x90, 60, 100}).event(480, {0x80, 60, 64});
    KTList* map = timeMapOf(dataOf(handFile(480, {conductor, notes})));
    EXPECT_EQ(describeTimeMap(map), (std::vector<std::string>{"0: 120 3/4", "2: 60", "4: 6/8"}));
    for (int i = 0; i < map->getCount(); i += 2)
        EXPECT_TRUE(static_cast<KTAudioTimeStamp*>(map->getObjectAtIndex(i))->isBeatValid());

    // The framework's writer: tempo then signature at one tick share one pair.
    KTList* written = timeMapOf(writtenFile({{0, 90}, {3072 * 8, 100}}, {{{0, 3072, 60, 0}}}));
    EXPECT_EQ(describeTimeMap(written), (std::vector<std::string>{"0: 90 4/4", "8: 100"}));

    // Without tempo or signature events the map is empty.
    HandTrack bare;
    bare.event(0, {0x90, 60, 1});
    EXPECT_EQ(timeMapOf(dataOf(handFile(96, {bare})))->getCount(), 0);
}

TEST_F(MidiFileReadersTest, AFilesTempoMapBecomesTheTimeTracksSections)
{
    HandTrack conductor;
    // 60000000 / 666667 is just under 90, which is why the tempo is compared with a tolerance
    // below.
    conductor.signature(0, 3, 2).tempo(0, 666667);
    KTFilePath* path = writeBytes("map.mid", handFile(480, {conductor}));
    KTRef<QVMidiFileTimeMapReader> reader = KTRef<QVMidiFileTimeMapReader>::adopt(KTNewObject<QVMidiFileTimeMapReader>());
    reader->initWithMidiFile(path);
    KTRef<QVTimeTrack> track = KTRef<QVTimeTrack>::adopt(KTNewObject<QVTimeTrack>());
    track->takeTimeMap(reader->getTimeMap(), QVTimeTrack::midiFileTimeMap);
    // Stops the test here if no section was made, before the first one is used.
    ASSERT_EQ(track->getBarPositions()->getCount(), 1);
    QVBarTimeDefinition* section = track->getFirstTimeDefinition();
    EXPECT_EQ(section->getSignatureNum(), 3);
    EXPECT_NEAR(section->getTempo(), 90, 0.001);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct MalformedCase {
    const char* name;
    std::vector<uint8_t> bytes;
};

class MalformedFileTest : public MidiFileReadersTest, public testing::WithParamInterface<MalformedCase> {};

// Each reader gets the same bytes and must raise an exception of the same name. The pointers are
// asserted to be non-null first, because the name is read through them.
TEST_P(MalformedFileTest, BothReadersRaiseTheParsersError)
{
    KTData* data = dataOf(GetParam().bytes);
    KTException* timeMap = KTCatchException([&] { timeMapOf(data); });
    ASSERT_NE(timeMap, nullptr);
    EXPECT_STREQ(timeMap->getName()->getCString(), "KTMidiFileReaderException");
    KTRef<QVMidiFileFromQvdReader> reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
    KTException* notes = KTCatchException([&] { reader->getNotesInfoForMidiData(data, 0); });
    ASSERT_NE(notes, nullptr);
    EXPECT_STREQ(notes->getName()->getCString(), "KTMidiFileReaderException");
    // The reader is ready for the next file.
    HandTrack conductor, melody;
    // The notes go into the second track, after an empty conductor track, because that is where
    // the reader looks for them. The same reader object is used again, so anything left over from
    // the failed parse would show up here.
    melody.event(0, {0x90, 60, 100});
    EXPECT_TRUE(QVMidiFileFromQvdReader::hasNotes(reader->getNotesInfoForMidiData(dataOf(handFile(96, {conductor, melody})), 0)));
}

std::vector<uint8_t> truncatedFile()
{
    HandTrack conductor;
    conductor.tempo(0, 500000).signature(0, 4, 2);
    std::vector<uint8_t> bytes = handFile(480, {conductor});
    // The end event takes four bytes, so cutting five also removes the last byte of the time
    // signature. The length in the track header still promises all of them.
    bytes.resize(bytes.size() - 5);
    return bytes;
}

// Well formed except for the division of 0. It has both a tempo and a note, so each reader meets
// an event whose tick would have to be divided by it.
std::vector<uint8_t> zeroDivision()
{
    HandTrack conductor, melody;
    conductor.tempo(0, 500000);
    melody.event(0, {0x90, 60, 100});
    return handFile(0, {conductor, melody});
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedFileTest,
    testing::Values(MalformedCase{"NoHeader", {'R', 'I', 'F', 'F', 0, 0, 0, 0}}, MalformedCase{"Truncated", truncatedFile()},
        MalformedCase{"NoTicksPerQuarter", zeroDivision()}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

//==============================================================================
// Notes

TEST_F(MidiFileReadersTest, NotesTakeTheirSecondsThroughTheTempoChanges)
{
    // 120 until beat 4, then 60: a note at beat 6 starts at 2 + 2 × 1 = 4 s.
    KTData* data = writtenFile({{0, 120}, {4 * 3072, 60}},
        {{{2 * 3072, 3 * 3072, 60, 0}, {6 * 3072, 7 * 3072, 62, 1}}});
    KTRef<QVMidiFileFromQvdReader> reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
    // The offset of 0.25 is kept with the notes but not added to their seconds: the first one, at
    // beat 2, still starts at 1.0.
    KTDictionary* info = reader->getNotesInfoForMidiData(data, 0.25);
    ASSERT_TRUE(QVMidiFileFromQvdReader::hasNotes(info));
    ASSERT_EQ(notesOf(info)->getCount(), 2);
    EXPECT_DOUBLE_EQ(noteOf(info, 0)->secondStart, 1.0);
    EXPECT_DOUBLE_EQ(noteOf(info, 0)->secondDuration, 0.5);
    EXPECT_DOUBLE_EQ(noteOf(info, 1)->beatStart, 6);
    EXPECT_DOUBLE_EQ(noteOf(info, 1)->secondStart, 4.0);
    EXPECT_DOUBLE_EQ(noteOf(info, 1)->secondDuration, 1.0);
    EXPECT_EQ(noteOf(info, 1)->channel, 1);
    EXPECT_EQ(noteOf(info, 1)->noteNumber, 62);
    // The end of the last note, tick 7 × 3072.
    EXPECT_DOUBLE_EQ(static_cast<KTNumber*>(info->getObjectForKey(KTSTR("totalBeatDuration")))->getDoubleValue(), 7);
    EXPECT_EQ(static_cast<KTNumber*>(info->getObjectForKey(KTSTR("keySignature")))->getIntValue(), -3);
    KTList* signatures = static_cast<KTList*>(info->getObjectForKey(KTSTR("timeSignatures")));
    ASSERT_EQ(signatures->getCount(), 1);
    EXPECT_EQ(int(static_cast<TZPosValue2*>(signatures->getObjectAtIndex(0))->value2), 4);

    // The last argument tells whether the seconds count the file's offset. Without it beat 6 is
    // 4.0 s, with it 4.25 s. In the other direction 1.25 - 0.25 = 1.0 s gives beat 2, and 0.1 -
    // 0.25 would be negative and is held at 0.
    EXPECT_DOUBLE_EQ(QVMidiFileFromQvdReader::getBeatsForSeconds(4.0, info, false), 6);
    EXPECT_DOUBLE_EQ(QVMidiFileFromQvdReader::getSecondsForBeats(6, info, false), 4.0);
    EXPECT_DOUBLE_EQ(QVMidiFileFromQvdReader::getSecondsForBeats(6, info, true), 4.25);
    EXPECT_DOUBLE_EQ(QVMidiFileFromQvdReader::getBeatsForSeconds(1.25, info, true), 2);
    EXPECT_DOUBLE_EQ(QVMidiFileFromQvdReader::getBeatsForSeconds(0.1, info, true), 0) << "never below 0";
    // A tempo applies from its own beat on, so beat 4 already has the new one.
    EXPECT_DOUBLE_EQ(QVMidiFileFromQvdReader::getTempoAtBeat(3.9, info), 120);
    EXPECT_DOUBLE_EQ(QVMidiFileFromQvdReader::getTempoAtBeat(4, info), 60);
    float location = 0, length = 0;
    // The second value is a length and not an end. The range runs from 1.0 s to 4.0 s, which is
    // beat 2 to beat 6, so the length is 4 beats.
    QVMidiFileFromQvdReader::getBeatRangeForTimeRange(1.0f, 3.0f, info, false, &location, &length);
    EXPECT_FLOAT_EQ(location, 2);
    EXPECT_FLOAT_EQ(length, 4);
}

TEST_F(MidiFileReadersTest, OpenNotesAreClosedByTheNextNoteOrAfterOneBeat)
{
    HandTrack conductor;
    HandTrack melody;
    // Two note-ons of one note without a note-off between; the last never ends.
    melody.event(0, {0x90, 60, 100}).event(96, {0x90, 60, 100}).event(192, {0x90, 64, 100});
    KTRef<QVMidiFileFromQvdReader> reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
    KTDictionary* info = reader->getNotesInfoForMidiData(dataOf(handFile(96, {conductor, melody})), 0);
    ASSERT_EQ(notesOf(info)->getCount(), 3);
    // The second note-on at tick 96 ends the first note, 96 / 96 = 1 beat after its start.
    EXPECT_DOUBLE_EQ(noteOf(info, 0)->beatDuration, 1);
    EXPECT_DOUBLE_EQ(noteOf(info, 0)->secondDuration, 0.5);
    EXPECT_DOUBLE_EQ(noteOf(info, 1)->beatDuration, 1) << "closed by the next note's start";
    EXPECT_DOUBLE_EQ(noteOf(info, 2)->beatDuration, 1) << "the last one: one beat";
    EXPECT_DOUBLE_EQ(noteOf(info, 2)->secondDuration, 0.5);
    // The conductor has no tempo event, yet the list holds one entry, so half a second per beat
    // can be worked out above.
    KTList* tempos = static_cast<KTList*>(info->getObjectForKey(KTSTR("tempoChanges")));
    ASSERT_EQ(tempos->getCount(), 1);
    EXPECT_EQ(static_cast<TZPosValue*>(tempos->getObjectAtIndex(0))->value, 120) << "the default";

    // Note-ons of velocity 0 end notes; a first track without note-ons has no notes.
    HandTrack quiet;
    quiet.event(0, {0x90, 60, 0}).event(10, {0xB0, 7, 100});
    KTDictionary* none = reader->getNotesInfoForMidiData(dataOf(handFile(96, {conductor, quiet})), 0);
    EXPECT_FALSE(QVMidiFileFromQvdReader::hasNotes(none));
    // A result without notes holds a single entry, so callers must ask hasNotes before they reach
    // for the notes, tempos or signatures.
    EXPECT_EQ(none->getAllKeys()->getCount(), 1);
}

TEST_F(MidiFileReadersTest, TracksTwoAndThreeGiveTheCounterpartSpans)
{
    HandTrack conductor;
    HandTrack one, two, three;
    // The first note track sets the main times. The other two hold the same pitches with shifted
    // starts and shorter lengths, so each span below can come from one track only.
    one.event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0}).event(96, {0x90, 62, 100}).event(192, {0x80, 62, 0});
    two.event(10, {0x90, 60, 100}).event(90, {0x80, 60, 0}).event(100, {0x90, 62, 100}).event(180, {0x80, 62, 0});
    three.event(20, {0x90, 60, 100}).event(50, {0x80, 60, 0}).event(120, {0x90, 62, 100}).event(150, {0x80, 62, 0});
    KTRef<QVMidiFileFromQvdReader> reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
    KTDictionary* info = reader->getNotesInfoForMidiData(dataOf(handFile(96, {conductor, one, two, three})), 0);
    QVRawNote* second = noteOf(info, 1);
    EXPECT_DOUBLE_EQ(second->secondStart, 0.5);
    // Ticks / 96 are beats, and at the default tempo of 120 a beat is half a second: tick 100 is
    // about 0.521 s. The lengths are 180 - 100 = 80 and 150 - 120 = 30 ticks.
    EXPECT_DOUBLE_EQ(second->track2SecondStart, 100 / 96.0 / 2);
    EXPECT_DOUBLE_EQ(second->track2SecondDuration, 80 / 96.0 / 2);
    EXPECT_DOUBLE_EQ(second->track3SecondStart, 120 / 96.0 / 2);
    EXPECT_DOUBLE_EQ(second->track3SecondDuration, 30 / 96.0 / 2);
}

TEST_F(MidiFileReadersTest, WithoutNotesTheConversionsAnswerTheirDefaults)
{
    // A null dictionary and one marked as having no notes must behave alike. The cast gives both
    // list elements the same type, which the loop needs to deduce the list.
    for (KTDictionary* info : {static_cast<KTDictionary*>(nullptr),
             KTDictionary::createWithObjectsAndKeys(KTNumber::createWithBoolValue(false), KTSTR("hasNotes"), nullptr)}) {
        // The value comes back unchanged, so a second counts as a beat here, although the default
        // tempo answered below is 120.
        EXPECT_EQ(QVMidiFileFromQvdReader::getBeatsForSeconds(3.5, info, true), 3.5);
        EXPECT_EQ(QVMidiFileFromQvdReader::getSecondsForBeats(2.5, info, true), 2.5);
        EXPECT_EQ(QVMidiFileFromQvdReader::getTempoAtBeat(2, info), 120);
        EXPECT_EQ(QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(info), 0);
        // Both start from a value that is not expected, so the checks show that the call writes
        // them. A location of -1 stands for no range.
        float location = 5, length = 5;
        QVMidiFileFromQvdReader::getBeatRangeForTimeRange(1, 2, info, false, &location, &length);
        EXPECT_EQ(location, -1);
        EXPECT_EQ(length, 0);
    }
}

//==============================================================================
// Definition files, the cache and the search string

TEST_F(MidiFileReadersTest, TheDefinitionFilesChunksGiveTheNotesAndTheTimeOffset)
{
    const double offset = 0.375;
    KTFilePath* sound = soundWithDefinition("take.wav", writtenFile({{0, 120}}, {{{3072, 6144, 60, 0}}}), &offset);
    KTRef<QVMidiFileFromQvdReader> reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
    EXPECT_TRUE(reader->getQvdFilePath(sound)->getPosixPath()->isEqualTo(pathOf("take.wav.qvd")->getPosixPath()));
    KTDictionary* info = reader->getMidiNotesInfoFromQvdFileForSoundFilePath(nullptr, sound);
    ASSERT_TRUE(QVMidiFileFromQvdReader::hasNotes(info));
    EXPECT_DOUBLE_EQ(QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(info), 0.375);
    // The note begins at beat 1, which is 0.5 s at 120. The offset of 0.375 is reported separately
    // and isn't part of it.
    EXPECT_DOUBLE_EQ(noteOf(info, 0)->secondStart, 0.5);

    // No MITO: offset 0. No MIDI, no file, an untagged file: no notes.
    KTFilePath* noOffset = soundWithDefinition("b.wav", writtenFile({{0, 120}}, {{{0, 10, 60, 0}}}), nullptr);
    EXPECT_EQ(QVMidiFileFromQvdReader::getSoundFileTimeOffsetToBeatOrigin(reader->getMidiNotesInfoFromQvdFileForSoundFilePath(nullptr, noOffset)), 0);
    // Three ways to have no notes follow: a definition without a MIDI chunk, a sound with no
    // definition beside it, and a definition whose bytes aren't a tagged archive. Each gives an
    // ordinary result and no exception.
    EXPECT_FALSE(QVMidiFileFromQvdReader::hasNotes(reader->getMidiNotesInfoFromQvdFileForSoundFilePath(nullptr, soundWithDefinition("c.wav", nullptr, nullptr))));
    EXPECT_FALSE(QVMidiFileFromQvdReader::hasNotes(reader->getMidiNotesInfoFromQvdFileForSoundFilePath(nullptr, writeBytes("d.wav", {1}))));
    writeBytes("e.wav.qvd", {0, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_FALSE(QVMidiFileFromQvdReader::hasNotes(reader->getMidiNotesInfoFromQvdFileForSoundFilePath(nullptr, writeBytes("e.wav", {1}))));
    // Without a path the answer is null and not a dictionary without notes.
    EXPECT_EQ(reader->getNotesInfoForSoundFilePath(nullptr, nullptr), nullptr);
}

TEST_F(MidiFileReadersTest, TheCacheKeepsTheHundredMostRecentlyUsedDictionariesWithNotes)
{
    KTData* midi = writtenFile({{0, 120}}, {{{0, 3072, 60, 0}}});
    // This is the shared reader, so what it caches outlives the test unless it is removed again.
    QVMidiFileFromQvdReader* reader = QVMidiFileFromQvdReader::si();
    std::vector<KTFilePath*> sounds;
    for (int i = 0; i <= 100; ++i)
        sounds.push_back(soundWithDefinition("s" + std::to_string(i) + ".wav", midi, nullptr));
    // The pointers are kept for comparison: the same dictionary again means it came from the
    // cache, a different one that the file was read anew.
    std::vector<KTDictionary*> first;
    for (int i = 0; i < 100; ++i)
        first.push_back(reader->getNotesInfoForSoundFilePath(nullptr, sounds[size_t(i)]));
    // Using the oldest makes it the most recent; the 101st then evicts the second.
    EXPECT_EQ(reader->getNotesInfoForSoundFilePath(nullptr, sounds[0]), first[0]);
    // With s0 just used, s1 is the oldest of the hundred, so reading s100 pushes it out.
    reader->getNotesInfoForSoundFilePath(nullptr, sounds[100]);
    EXPECT_EQ(reader->getNotesInfoForSoundFilePath(nullptr, sounds[0]), first[0]);
    // Reading s1 again pushes out another old entry in turn, s2, so s50 is still there for the
    // next check. The order of these calls matters, as each one changes which entry is the oldest.
    EXPECT_NE(reader->getNotesInfoForSoundFilePath(nullptr, sounds[1]), first[1]) << "read again";
    EXPECT_EQ(reader->getNotesInfoForSoundFilePath(nullptr, sounds[50]), first[50]);

    reader->uncacheNotesInfoForSoundFilePath(sounds[50]);
    EXPECT_NE(reader->getNotesInfoForSoundFilePath(nullptr, sounds[50]), first[50]);
    // Empties the shared cache of this test's entries, whose files are deleted in TearDown.
    for (KTFilePath* sound : sounds)
        reader->uncacheNotesInfoForSoundFilePath(sound);
    // A file without notes is never cached.
    KTFilePath* empty = soundWithDefinition("empty.wav", nullptr, nullptr);
    EXPECT_NE(reader->getNotesInfoForSoundFilePath(nullptr, empty), reader->getNotesInfoForSoundFilePath(nullptr, empty));
}

TEST_F(MidiFileReadersTest, TheSearchStringStepsThroughPitchAndRhythm)
{
    // 60, 62, 62, 59, evenly spaced, each as long as the spacing.
    KTData* midi = writtenFile({{0, 120}}, {{{0, 3072, 60, 0}, {3072, 6144, 62, 0}, {6144, 9216, 62, 0}, {9216, 12288, 59, 0}}});
    KTFilePath* sound = soundWithDefinition("search.wav", midi, nullptr);
    KTString* text = QVMidiFileFromQvdReader::getSearchRepresentationForFilePath(sound);
    ASSERT_NE(text, nullptr);
    // Each step between neighbouring notes gives two letters, pitch then rhythm: 60 to 62 is UE,
    // 62 to 62 is EE, and 62 to 59 is DE. Four notes make three steps.
    EXPECT_STREQ(text->getCString(), "UEEEDE");
    KTFilePath* one = soundWithDefinition("one.wav", writtenFile({{0, 120}}, {{{0, 3072, 60, 0}}}), nullptr);
    // A single note has no step, so the text is empty, while a sound without notes gives null.
    EXPECT_STREQ(QVMidiFileFromQvdReader::getSearchRepresentationForFilePath(one)->getCString(), "");
    EXPECT_EQ(QVMidiFileFromQvdReader::getSearchRepresentationForFilePath(writeBytes("none.wav", {1})), nullptr);
    QVMidiFileFromQvdReader::si()->uncacheNotesInfoForSoundFilePath(sound);
    QVMidiFileFromQvdReader::si()->uncacheNotesInfoForSoundFilePath(one);
}

//==============================================================================
// fluidsynth's reading of the same file

TEST_F(MidiFileReadersTest, NoteStartsAgreeWithFluidsynthsPlayback)
{
    const char* soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0 || !std::filesystem::exists(soundFont))
        GTEST_SKIP() << "fluidsynth or its General MIDI sound font is not installed";
    // The three tempos last 2 s up to beat 4, then 0.8 s a beat up to beat 7 at 4.4 s, then 0.4 s
    // a beat. The notes at beats 0, 5 and 9 therefore start at 0, 2.8 and 5.2 s.
    KTData* data = writtenFile({{0, 120}, {4 * 480, 75}, {7 * 480, 150}},
        {{{0, 240, 60, 0}, {5 * 480, 5 * 480 + 100, 62, 0}, {9 * 480, 9 * 480 + 100, 64, 0}}}, 480);
    // The bytes are copied while the address is locked, so the vector no longer depends on the
    // data object after the unlock.
    data->lockAddress();
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(data->getBytes()), reinterpret_cast<const uint8_t*>(data->getBytes()) + data->getLength());
    data->unlockAddress();
    KTFilePath* file = writeBytes("fluid.mid", bytes);
    // Rendering to /dev/null needs no audio device, and -v makes the program print each note-on.
    // Its error output is joined to the pipe so that these lines arrive whichever stream they are
    // written to.
    const std::string command = "fluidsynth -n -i -v -F /dev/null " + std::string(soundFont) + " '" + folder
        + "/fluid.mid' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<double> starts;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // "fluidsynth: noteon <channel> <key> <velocity> <voice> <start seconds> ..."
        int channel, key, velocity, voice;
        double start;
        // All five fields must be read for a line to count, which passes over the program's other
        // output.
        if (std::sscanf(line, "fluidsynth: noteon %d %d %d %d %lf", &channel, &key, &velocity, &voice, &start) == 5)
            starts.push_back(start);
    }
    pclose(pipe);
    (void)file;
    KTRef<QVMidiFileFromQvdReader> reader = KTRef<QVMidiFileFromQvdReader>::adopt(KTNewObject<QVMidiFileFromQvdReader>());
    KTDictionary* info = reader->getNotesInfoForMidiData(data, 0);
    // The counts must match before the starts are compared one by one, since the loop uses the
    // same index for both lists.
    ASSERT_EQ(int(starts.size()), notesOf(info)->getCount());
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_NEAR(noteOf(info, int(i))->secondStart, starts[i], 0.01) << i;
}

} // namespace
