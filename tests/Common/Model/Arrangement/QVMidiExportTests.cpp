/*
 * Checks the writing of MIDI files on two levels. The first tests build events by hand or from a
 * tempo map and compare the bytes of single track chunks. The export tests build an arrangement
 * whose melodies hold known notes, write it with writeMIDITracks, and either read the file back
 * through the readers or compare the names of the files created. Times go in as seconds, become
 * ticks at 3072 per quarter note in the file, and come back as quarter notes, so the expected
 * values depend on the tempo set before the export.
 */
#include "../Resynthesis/WaveSegmentTestSupport.h"
#include "../TimeMap/TimeMapTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/Model/Arrangement/QVMidiEvent.h"
#include "Common/Model/Arrangement/QVMidiFile.h"
#include "Common/Model/Arrangement/QVMidiFileReaders.h"
#include "Common/Model/Arrangement/QVTrack.h"
#include "Common/Model/Scales/TZToneScale.h"
#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <filesystem>
#include <fstream>

namespace {

using Bytes = std::vector<uint8_t>;

// Each byte carries seven bits, highest first, and a set top bit says that another byte follows.
// 200 is 1 * 128 + 72 and becomes 81 48.
Bytes vlq(uint32_t value)
{
    Bytes bytes;
    QVMidiFile::appendVariableLengthQuantity(&bytes, value);
    return bytes;
}

// The bytes of track chunk t (after its length).
Bytes trackBytes(const Bytes& file, int t)
{
    // The header chunk takes 14 bytes: a tag of four, a length of four and six bytes of data. The
    // first track chunk starts right behind it.
    size_t at = 14;
    for (int i = 0;; ++i) {
        // A chunk is a four-byte tag, a length with its highest byte first, and the data. The loop
        // steps over whole chunks and has no end of its own, so t must name a track the file
        // contains.
        const size_t length = (size_t(file[at + 4]) << 24) | (size_t(file[at + 5]) << 16) | (size_t(file[at + 6]) << 8) | file[at + 7];
        if (i == t)
            return Bytes(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        at += 8 + length;
    }
}

// The end is given in seconds, and the default lies behind every section used here. With end 4 a
// section that starts at second 4 is left out, and 19 bytes remain: 8 for the signature, 7 for the
// tempo and 4 for the end of the track.
Bytes tempoTrackOf(QVTimeTrack* map, float end = 100)
{
    KTList* tracks = KTList::createWithObjects(map->getTimeTrackMidiEvents(0, end, 0, nullptr, false), nullptr);
    return trackBytes(QVMidiFile::getFileBytes(tracks), 0);
}

class MidiFileTest : public ModelTest {};

TEST_F(MidiFileTest, VariableLengthQuantities)
{
    EXPECT_EQ(vlq(0), (Bytes{0x00}));
    EXPECT_EQ(vlq(127), (Bytes{0x7F}));
    EXPECT_EQ(vlq(128), (Bytes{0x81, 0x00}));
    EXPECT_EQ(vlq(200), (Bytes{0x81, 0x48}));
    // Four bytes carry 4 * 7 = 28 bits, so this is the largest value that fits into them. One more
    // needs a fifth byte.
    EXPECT_EQ(vlq((1u << 28) - 1), (Bytes{0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_EQ(vlq(1u << 28), (Bytes{0x81, 0x80, 0x80, 0x80, 0x00}));
}

TEST_F(MidiFileTest, HeaderAndASingleSectionTempoTrack)
{
    KTRef<QVTimeTrack> map = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}}));
    KTList* tracks = KTList::createWithObjects(map->getTimeTrackMidiEvents(0, 100, 0, nullptr, false), nullptr);
    Bytes file = QVMidiFile::getFileBytes(tracks);
    // After the length 6 come format 1, one track, and the resolution 0C 00, which is 12 * 256 =
    // 3072 ticks per quarter note.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x0C, 0x00}));
    EXPECT_EQ(trackBytes(file, 0),
        (Bytes{0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST_F(MidiFileTest, LaterSectionsWriteChangedSignaturesAndEveryTempo)
{
    // The last number of each section is its start in seconds. Four seconds at 120 are 8 quarter
    // notes, or 24576 ticks, and the two seconds that follow at 90 are 3 quarter notes, or 9216
    // ticks.
    KTRef<QVTimeTrack> map = KTRef<QVTimeTrack>::adopt(makeTimeTrack({{4, 4, 120, 0}, {3, 4, 90, 4}, {3, 4, 100, 6}}));
    Bytes track = tempoTrackOf(map.get());
    // After the first two events: 24576 ticks (bar 3), the signature 3/4,
    // the tempo 90 (666667 µs); then the third section's tempo alone.
    Bytes expected = {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    Bytes delta = vlq(24576);
    expected.insert(expected.end(), delta.begin(), delta.end());
    expected.insert(expected.end(), {0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x51, 0x03, 0x0A, 0x2C, 0x2B});
    // Times in a track are distances from the event before. The third section therefore counts
    // from the second, and as its signature is still 3/4, the tempo of 600000 microseconds (09 27
    // C0) carries the distance itself.
    delta = vlq(3 * 3072);
    expected.insert(expected.end(), delta.begin(), delta.end());
    expected.insert(expected.end(), {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xFF, 0x2F, 0x00});
    EXPECT_EQ(track, expected);
    // A section at or after the end is left out.
    EXPECT_EQ(tempoTrackOf(map.get(), 4).size(), 19u);
}

TEST_F(MidiFileTest, DenominatorsAreWrittenAsPowersOfTwo)
{
    // The file stores the exponent and not the denominator: 8 is 2 to the power of 3, so the byte
    // is 3.
    for (auto [denominator, power] : {std::pair{8, 3}, {2, 1}, {4, 2}, {16, 4}}) {
        QVMidiEvent* event = QVMidiEvent::createTimeSignature(0, 6, denominator);
        EXPECT_EQ(event->getByte2(), power);
    }
}

TEST_F(MidiFileTest, OrderAtEqualTimes)
{
    KTList* events = KTList::createWithObjects(QVMidiEvent::createWith(10, 0x90, 60, 100), QVMidiEvent::createTempo(10, 120),
        QVMidiEvent::createWith(10, 0x80, 60, 64), QVMidiEvent::createTimeSignature(10, 4, 4), QVMidiEvent::createWith(5, 0xE0, 0, 64),
        nullptr);
    // The order at equal times matters for repeated notes: if a note-on came before the note-off
    // of the same key, the new note would be cut off at once.
    events->sortByFunction(&QVCompareMidiEventsAscending, nullptr);
    std::vector<int> order;
    for (int i = 0; i < events->getCount(); ++i)
        order.push_back(static_cast<QVMidiEvent*>(events->getObjectAtIndex(i))->getByte1());
    // The first byte is enough to tell the events apart: the status for channel messages, the
    // numerator 4 for the time signature and 127 for the tempo. The pitch bend leads only because
    // its time, 5, is earlier.
    EXPECT_EQ(order, (std::vector<int>{0xE0, 4, 127, 0x80, 0x90})) << "a time signature, a tempo, note-offs before note-ons";
    QVMidiEvent* event = QVMidiEvent::createWith(0, 0x93, 1, 2);
    // Only the low four bits count as the channel: 1E becomes 14, and the upper half of the status
    // byte, 90, stays untouched.
    event->setChannel(0x1E);
    EXPECT_EQ(event->getByte1(), 0x9E);
    EXPECT_EQ(event->getChannel(), 14);
}

TEST_F(MidiFileTest, AnEmptyTrackEndsWhereTheLastWrittenEventWas)
{
    KTList* notes = KTList::createWithObjects(QVMidiEvent::createWith(0, 0x90, 60, 100), QVMidiEvent::createWith(3072, 0x80, 60, 64), nullptr);
    KTList* tracks = KTList::createWithObjects(notes, KTList::createWithObjects(nullptr), nullptr);
    Bytes file = QVMidiFile::getFileBytes(tracks);
    // The end mark of the empty track has no event of its own to follow, so it takes the last time
    // written in the track before: 3072 is 24 * 128, hence 98 00.
    Bytes expectedEmpty = vlq(3072);
    expectedEmpty.insert(expectedEmpty.end(), {0xFF, 0x2F, 0x00});
    EXPECT_EQ(trackBytes(file, 1), expectedEmpty);
    EXPECT_EQ(file[11], 2) << "the header counts the tracks";
    // A system message is escaped with F7 and its length.
    QVMidiEvent* reset = static_cast<QVMidiEvent*>(KTNewObject<QVMidiEvent>()->autorelease())->initWith(0, 0xFF);
    // Written bare, the byte FF would read as the start of a meta event in a file. The escape F7
    // 01 marks it as one raw byte to be sent.
    Bytes escaped = trackBytes(QVMidiFile::getFileBytes(KTList::createWithObjects(KTList::createWithObjects(reset, nullptr), nullptr)), 0);
    EXPECT_EQ(escaped, (Bytes{0x00, 0xF7, 0x01, 0xFF, 0x00, 0xFF, 0x2F, 0x00}));
}

//==============================================================================
// Export of an arrangement

class MidiExportTest : public WaveSegmentTest {
protected:
    void SetUp() override
    {
        WaveSegmentTest::SetUp();
        arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
        arrangement->createUndoManager();
    }
    void TearDown() override
    {
        // The reverse of the setup: the tracks are disposed of and the arrangement is let go
        // before the base fixture cleans up.
        arrangement->disposeTracks();
        arrangement = KTRef<QVArrangement>();
        WaveSegmentTest::TearDown();
    }
    // A track whose melody holds the detected notes of a new recording: one
    // per second, each half a second long, at the given note numbers.
    QVTrack* addMelodyTrack(const char* name, std::vector<int> noteNumbers)
    {
        // The recording lasts one second per note, so every note lies within it. The track's name
        // also names the wave file.
        AnalysedWave* wave = makeWave(double(noteNumbers.size()), true, std::string(name) + ".wav");
        // Pitches are given in cents, a hundred to the semitone: note 60 becomes 6000.
        for (size_t i = 0; i < noteNumbers.size(); ++i)
            addNote(wave, double(i), double(i), i + 0.5, float(noteNumbers[i] * 100));
        QVWaveSegment* segment = makeSegmentInMelody(wave);
        QVMelody* melody = segment->getMelody();
        KTRef<QVTrack> track = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
        track->setMelody(melody);
        arrangement->insertTrackAtIndex(track.get(), arrangement->getTracks()->getCount());
        track->setTrackName(KTString::createWithCString(name));
        // The local reference ends here, and the arrangement keeps the track alive. The plain
        // pointer is valid as long as the track stays reachable from there.
        return track.get();
    }
    KTData* readFile(KTFilePath* file)
    {
        std::ifstream in(file->getPosixPath()->getCString(), std::ios::binary);
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function. A file that cannot be opened gives empty data, which the length
        // check in the first export test would catch.
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return KTData::createWithBytes(bytes.data(), int(bytes.size()));
    }
    KTRef<QVArrangement> arrangement;
};

TEST_F(MidiExportTest, OneFileRoundTripsThroughTheReaders)
{
    QVTrack* track = addMelodyTrack("Voice", {60, 64, 67});
    ASSERT_TRUE(track->getMelody()->hasDetectedNotes());
    QVTimeTrack* map = arrangement->getTimeTrack();
    map->setTempo(map->getFirstTimeDefinition(), 90, true);
    KTFilePath* file = KTFilePathForSystemPath(path("song.mid").c_str());
    // The list holds mixer tracks, from which the arrangement has to find its own tracks and
    // melodies. The flag true asks for one common file, and the range runs from 0 to 10 seconds,
    // well past the last note.
    arrangement->writeMIDITracks(KTList::createWithObjects(track->getMixerTrack(), nullptr), true, 0, 10, false, file);
    KTData* data = readFile(file);
    ASSERT_GT(data->getLength(), 14);

    KTRef<QVMidiFileTimeMapReader> tempo = KTRef<QVMidiFileTimeMapReader>::adopt(KTNewObject<QVMidiFileTimeMapReader>());
    tempo->initWithMidiData(data);
    // The tempo environment is read at index 1, so the map must hold at least two entries.
    ASSERT_GE(tempo->getTimeMap()->getCount(), 2);
    auto* environment = static_cast<KTAudioTimeEnvironment*>(tempo->getTimeMap()->getObjectAtIndex(1));
    EXPECT_NEAR(environment->getTempo(), 90, 1e-3);

    KTDictionary* info = QVMidiFileFromQvdReader::si()->getNotesInfoForMidiData(data, 0);
    KTList* notes = static_cast<KTList*>(info->getObjectForKey(KTSTR("notes")));
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->getCount(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* note = static_cast<QVRawNote*>(notes->getObjectAtIndex(i));
        SCOPED_TRACE(i);
        EXPECT_EQ(note->noteNumber, (std::vector<int>{60, 64, 67})[size_t(i)]);
        EXPECT_NEAR(note->beatStart, i * 1.5, 1e-3) << "a second is 1.5 quarter notes at 90";
        // Half a second at 90 quarter notes per minute is 0.5 * 1.5 = 0.75.
        EXPECT_NEAR(note->beatDuration, 0.75, 1e-3);
        EXPECT_EQ(note->channel, 0);
    }
}

// A range that starts while a note sounds: the note is kept and starts with
// the range, the note that ended before it is left out, the one after it
// keeps its place. At 90 beats a minute the notes span beats 0 to 0.75, 1.5
// to 2.25 and 3 to 3.75; the range from 1.4 s starts on the beat before,
// beat 2.
TEST_F(MidiExportTest, ANoteSoundingAtTheRangesStartStartsWithIt)
{
    QVTrack* track = addMelodyTrack("Voice", {60, 64, 67});
    QVTimeTrack* map = arrangement->getTimeTrack();
    map->setTempo(map->getFirstTimeDefinition(), 90, true);
    KTFilePath* file = KTFilePathForSystemPath(path("range.mid").c_str());
    // 1.4 seconds are 1.4 * 1.5 = 2.1 quarter notes, which goes down to beat 2.
    arrangement->writeMIDITracks(KTList::createWithObjects(track->getMixerTrack(), nullptr), true, 1.4, 10, false, file);
    KTDictionary* info = QVMidiFileFromQvdReader::si()->getNotesInfoForMidiData(readFile(file), 0);
    KTList* notes = static_cast<KTList*>(info->getObjectForKey(KTSTR("notes")));
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->getCount(), 2);
    auto* kept = static_cast<QVRawNote*>(notes->getObjectAtIndex(0));
    EXPECT_EQ(kept->noteNumber, 64);
    // Places count from the start of the song and not from the start of the range: the shortened
    // note is found at 2, not at 0, and its 0.25 is what remains up to its old end at 2.25.
    EXPECT_NEAR(kept->beatStart, 2.0, 1e-3);
    EXPECT_NEAR(kept->beatDuration, 0.25, 1e-3) << "what sounds of it from the range's start";
    auto* after = static_cast<QVRawNote*>(notes->getObjectAtIndex(1));
    EXPECT_EQ(after->noteNumber, 67);
    EXPECT_NEAR(after->beatStart, 3.0, 1e-3);
    EXPECT_NEAR(after->beatDuration, 0.75, 1e-3);
}

TEST_F(MidiExportTest, ChannelsFollowTheListAndStopAtSixteen)
{
    QVTrack* track = addMelodyTrack("Voice", {62});
    KTList* list = KTList::createWithObjects(nullptr);
    // Sixteen mixer tracks that belong to no track of the arrangement. They bring no notes, yet
    // each uses up a channel. The temporary reference ends with the statement, so the list is what
    // keeps them alive.
    for (int i = 0; i < 16; ++i)
        list->addObject(KTRef<KTAudioMixerTrack>::adopt(KTNewObject<KTAudioMixerTrack>()).get());
    list->addObject(track->getMixerTrack());
    KTFilePath* file = KTFilePathForSystemPath(path("channel.mid").c_str());
    arrangement->writeMIDITracks(list, true, 0, 10, false, file);
    KTDictionary* info = QVMidiFileFromQvdReader::si()->getNotesInfoForMidiData(readFile(file), 0);
    KTList* notes = static_cast<KTList*>(info->getObjectForKey(KTSTR("notes")));
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->getCount(), 1);
    // The melody's mixer track is at index 16, but a MIDI channel has four bits and ends at 15, so
    // the last channel is used again. If the sixteen before it were skipped, this would be 0.
    EXPECT_EQ(static_cast<QVRawNote*>(notes->getObjectAtIndex(0))->channel, 15);
}

TEST_F(MidiExportTest, OneFilePerTrackWithUniqueNames)
{
    QVTrack* first = addMelodyTrack("Voice", {60});
    // Created as Voice2 so that its wave file does not collide with the first, then renamed so
    // that both tracks compete for the same export name.
    QVTrack* second = addMelodyTrack("Voice2", {62});
    second->setTrackName(KTSTR("Voice"));
    // A track without notes gets no file, so three mixer tracks lead to only two names below.
    KTRef<QVTrack> empty = KTRef<QVTrack>::adopt(KTNewObject<QVTrack>());
    empty->createEmptyMelody();
    arrangement->insertTrackAtIndex(empty.get(), 2);
    KTFilePath* folder = KTFilePathForSystemPath(path("export").c_str());
    std::filesystem::create_directories(path("export"));
    arrangement->writeMIDITracks(KTList::createWithObjects(first->getMixerTrack(), second->getMixerTrack(), empty->getMixerTrack(), nullptr),
        false, 0, 10, true, folder);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path("export")))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Voice", "Voice_1"}));
}

TEST_F(MidiExportTest, OneFilePerTrackKeepsTrackNamesInAnyScript)
{
    // The names are spelled as UTF-8 bytes, so the test does not depend on the encoding of its
    // source text. They mix characters of one, two, three and four bytes, and the last name
    // combines several lengths without any plain letters.
    const std::vector<std::string> scriptNames = {"\xE9\x8C\xB2\xE9\x9F\xB3 1",
        "\xD0\x9C\xD0\xB5\xD0\xBB\xD0\xBE\xD0\xB4\xD0\xB8\xD1\x8F", "\xCE\x9C\xCE\xB5\xCE\xBB\xCF\x89\xCE\xB4\xCE\xAF\xCE\xB1",
        "Caf\xC3\xA9", "Song \xF0\x9F\x8E\xB5", "\xE9\x8C\xB2\xD0\x9C\xCE\xB1\xF0\x9F\x8E\xB5"};
    KTList* mixerTracks = KTList::createWithObjects(nullptr);
    for (const std::string& name : scriptNames) {
        // Each name twice: the second file gets the number.
        mixerTracks->addObject(addMelodyTrack(name.c_str(), {60})->getMixerTrack());
        // The same name comes back with a different note, so both tracks have something to write
        // and the second file needs the suffix.
        mixerTracks->addObject(addMelodyTrack(name.c_str(), {62})->getMixerTrack());
    }
    std::filesystem::create_directories(path("export"));
    KTFilePath* folder = KTFilePathForSystemPath(path("export").c_str());
    ASSERT_TRUE(arrangement->writeMIDITracks(mixerTracks, false, 0, 10, true, folder));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path("export")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (const std::string& name : scriptNames) {
        expected.push_back(name);
        expected.push_back(name + "_1");
    }
    // Both lists are sorted by the same byte order, so they line up for any script. The comparison
    // is exact to the byte: a name that was shortened, replaced or encoded anew would fail.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

} // namespace
