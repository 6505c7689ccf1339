/*
 * Runs the MIDI file writer and reader against each other, against files spelled out byte by byte
 * and against an independent synthesizer. A delegate turns the reader's callbacks into lines of
 * text, so a whole parse compares as a list of strings. The writer is driven in order: begin,
 * events at absolute times, end; what is written before the first begun track forms a track of its
 * own. Damaged input must end in a named exception, which KTCatchException turns into a value to
 * compare. Tests that write to disk work in a folder of their own under the temporary directory.
 */
#include "KTAudio/MidiFiles/KTMidiFile.h"

#include "KTMidiTestSupport.h"

#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "Platform/Processes/PlatformChildProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Everything a reader reports, one line an event, with track and tick.
class RecordingDelegate : public KTMidiFileReaderDelegate {
public:
    void midiFileReaderDidReadHeader(KTMidiFileReader*, int format, int tracks, int division) override
    {
        // Passing no reader leaves out the track and tick, since the header belongs to no track.
        add(nullptr, "header " + std::to_string(format) + " " + std::to_string(tracks) + " " + std::to_string(division));
    }
    void midiFileReaderDidReadSystemExclusive(KTMidiFileReader* r, const uint8_t* bytes, int length) override
    {
        add(r, "sysex " + hex(bytes, length));
    }
    void midiFileReaderDidReadMetaProprietaryEvent(KTMidiFileReader* r, const uint8_t* bytes, int length) override
    {
        add(r, "proprietary " + hex(bytes, length));
    }
    void midiFileReaderDidReadMidiEvent(KTMidiFileReader* r, uint8_t status, uint8_t data1, uint8_t data2) override
    {
        // Three bytes are recorded whatever the message needs, so a program change of two bytes
        // shows a trailing zero: "C0 05 00".
        const uint8_t bytes[] = {status, data1, data2};
        add(r, "midi " + hex(bytes, 3));
    }
    void midiFileReaderDidReadMetaSequenceNumber(KTMidiFileReader* r, int number) override
    {
        add(r, "sequence " + std::to_string(number));
    }
    void midiFileReaderDidReadTimeSignatur(KTMidiFileReader* r, int n, int d, int clocks, int thirtySeconds) override
    {
        add(r, "time " + std::to_string(n) + "/" + std::to_string(d) + " " + std::to_string(clocks) + " " +
                std::to_string(thirtySeconds));
    }
    void midiFileReaderDidReadKeySignature(KTMidiFileReader* r, int sharps, bool minor) override
    {
        add(r, "key " + std::to_string(sharps) + (minor ? " minor" : " major"));
    }
    void midiFileReaderDidReadSMPTEOffsetCallback(KTMidiFileReader* r, int h, int m, int s, int f, int ff) override
    {
        add(r, "smpte " + std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(s) + ":" +
                std::to_string(f) + "." + std::to_string(ff));
    }
    void midiFileReaderDidReadEndOfTrack(KTMidiFileReader* r) override { add(r, "end"); }
    void midiFileReaderDidReadMetaTempo(KTMidiFileReader* r, int micros) override
    {
        add(r, "tempo " + std::to_string(micros));
    }
    void midiFileReaderDidReadMetaText(KTMidiFileReader* r, int type, const uint8_t* bytes, int length) override
    {
        // The length bounds the text; nothing here relies on a terminating zero behind the bytes.
        add(r, "text " + std::to_string(type) + " " + std::string(reinterpret_cast<const char*>(bytes), size_t(length)));
    }

    std::vector<std::string> lines;

private:
    void add(KTMidiFileReader* reader, const std::string& line)
    {
        if (!reader) {
            lines.push_back(line);
            return;
        }
        // Track and tick are asked of the reader during the callback, so the lines also check that
        // it has moved its position on before it reports an event.
        lines.push_back(std::to_string(reader->getCurrentTrackIndex()) + "@" + std::to_string(reader->getCurrentPPQN()) +
            " " + line);
    }
    static std::string hex(const uint8_t* bytes, int length)
    {
        std::string text;
        for (int i = 0; i < length; ++i) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
            text += (i ? " " : "") + std::string(digits);
        }
        return text;
    }
};

std::vector<std::string> readLines(KTData* data)
{
    RecordingDelegate delegate;
    KTRef<KTMidiFileReader> reader = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
    // The delegate is declared before the reader and so outlives it. An exception from parse
    // passes through this function, and the lines recorded up to then are lost with the delegate.
    reader->initWithDataAndDelegate(data, &delegate);
    reader->parse();
    return delegate.lines;
}

// The name of the exception that reading raises, "" when it reads.
std::string failureOf(const std::vector<uint8_t>& bytes)
{
    KTData* data = KTData::createWithBytes(bytes.data(), int(bytes.size()));
    KTException* failure = KTCatchException([&] { readLines(data); });
    return failure ? failure->getName()->getCString() : "";
}

// A file as this system's MIDI export writes it: format 1, division 3072, a
// tempo track, then a note track with a far-away event and an escaped
// system message.
KTData* writeExportLikeFile()
{
    KTData* data = KTData::createWithSize(0);
    KTFile* file = KTFile::createForWritingData(data);
    KTMidiFileWriterState* state = MIDIFILEBeginWriting(file, 1, 3072, nullptr);
    EXPECT_NE(state, nullptr);
    // The denominator is given as a power of two: 3 and 2 mean 3/4, which is how the reader
    // reports it.
    MIDIFILEWriteTimeSig(state, 0, 3, 2, 24, 8);
    // Stored as microseconds a quarter note: 60,000,000 / 120 = 500,000. The 90 bpm below do not
    // divide evenly and are rounded to 666,667.
    MIDIFILEWriteTempo(state, 0, 120.0);
    MIDIFILEWriteKeySig(state, 0, -2, true);
    MIDIFILEWriteTempo(state, 4 * 3072, 90.0);
    // Closes the tempo track, whose end falls on its last event, tick 12288, as no end was given
    // for it. The name becomes the first event of the new track, a text of type 3.
    MIDIFILEBeginWritingTrack(state, KTSTR("Melody"));
    const uint8_t on[] = {0x90, 60, 100}, off[] = {0x80, 60, 64}, bend[] = {0xE0, 0x00, 0x40}, program[] = {0xC0, 5};
    const uint8_t songPosition[] = {0xF2, 0x05, 0x00};
    MIDIFILEWriteEvent(state, 0, 2, program);
    MIDIFILEWriteEvent(state, 0, 3, on);
    MIDIFILEWriteEvent(state, 3072, 3, bend);
    MIDIFILEWriteEvent(state, 3072, 3, off);
    // The previous event is at tick 3072, so the delta is exactly 2^28. That is one more than four
    // groups of 7 bits can hold, and forces a fifth byte.
    MIDIFILEWriteEvent(state, (int64_t(1) << 28) + 3072, 3, songPosition);
    // The end lies 3072 ticks behind the last event, so the test sees that the given end is
    // written and not the last event's time: 268435456 + 6144 = 268441600.
    MIDIFILEEndWritingTrack(state, (int64_t(1) << 28) + 6144);
    EXPECT_TRUE(MIDIFILEEndWriting(state));
    return data;
}

// What writeExportLikeFile must read back as. A change to the events there needs the same change
// here; the tests that read the file from memory and from disk both compare against this list.
const std::vector<std::string> kExportLikeLines = {
    "header 1 2 3072",
    "0@0 time 3/4 24 8",
    "0@0 tempo 500000",
    "0@0 key -2 minor",
    "0@12288 tempo 666667",
    "0@12288 end",
    "1@0 text 3 Melody",
    "1@0 midi C0 05 00",
    "1@0 midi 90 3C 64",
    "1@3072 midi E0 00 40",
    "1@3072 midi 80 3C 40",
    "1@268438528 midi F2 05 00",
    "1@268441600 end",
};

std::vector<uint8_t> bytesOf(KTData* data)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data->getBytes());
    return std::vector<uint8_t>(bytes, bytes + data->getLength());
}

} // namespace

TEST(KTMidiFile, WhatTheWriterWritesReadsBackIdentically)
{
    ScopedPool pool;
    KTData* data = writeExportLikeFile();
    EXPECT_EQ(readLines(data), kExportLikeLines);
    const std::vector<uint8_t> bytes = bytesOf(data);
    // Track count patched at byte 10; no running status; a five-byte delta.
    EXPECT_EQ(bytes[10], 0);
    EXPECT_EQ(bytes[11], 2);
    // The delta 2^28 as five bytes, then the escape 0xF7 with length 3 and the message itself. A
    // system message such as 0xF2 is not written bare into a track, but wrapped like this.
    const std::vector<uint8_t> farDelta = {0x81, 0x80, 0x80, 0x80, 0x00, 0xF7, 0x03, 0xF2, 0x05, 0x00};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), farDelta.begin(), farDelta.end()), bytes.end());
}

TEST(KTMidiFile, AFileOfAnotherWriterReadsWithItsNotesAndTempo)
{
    ScopedPool pool;
    // Format 0, 96 ticks a quarter, running status, note-offs as note-ons of
    // velocity 0, an extra chunk to skip, a sequence number and an SMPTE offset.
    const std::vector<uint8_t> file = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
        'X', 'T', 'R', 'A', 0, 0, 0, 2, 0xAB, 0xCD,
        'M', 'T', 'r', 'k', 0, 0, 0, 52,
        0x00, 0xFF, 0x00, 0x02, 0x00, 0x07,
        0x00, 0xFF, 0x54, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05,
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
        0x00, 0x91, 0x3C, 0x50,
        0x60, 0x3C, 0x00,
        0x00, 0x40, 0x50,
        0x81, 0x40, 0x40, 0x00,
        0x00, 0xF0, 0x03, 0x43, 0x12, 0xF7,
        0x00, 0xFF, 0x7F, 0x02, 0x00, 0x41,
        0x00, 0xFF, 0x2F, 0x00,
    };
    // The deltas add up to the ticks expected below: 0x60 = 96, then 0x81 0x40 = 1 * 128 + 64 =
    // 192 more gives 288. Events that start with a data byte take over status 0x91. The skipped
    // chunk does not count as a track, so the events still belong to track 0.
    KTData* data = KTData::createWithBytes(file.data(), int(file.size()));
    EXPECT_EQ(readLines(data), (std::vector<std::string>{
        "header 0 1 96",
        "0@0 sequence 7",
        "0@0 smpte 1:2:3:4.5",
        "0@0 tempo 500000",
        "0@0 midi 91 3C 50",
        "0@96 midi 91 3C 00",
        "0@96 midi 91 40 50",
        "0@288 midi 91 40 00",
        "0@288 sysex F0 43 12 F7",
        "0@288 proprietary 00 41",
        "0@288 end",
    }));
}

// The division's bit 15 marks time in SMPTE frames: the header and every
// event see it as a negative number (minus the frames a second, high byte),
// never as a large count of ticks a quarter note.
TEST(KTMidiFile, AnSmpteDivisionReadsAsNegative)
{
    ScopedPool pool;
    // Notes the division twice, from the header callback and from the reader while an event is
    // reported, since the two could differ in sign.
    class DivisionDelegate : public KTMidiFileReaderDelegate {
    public:
        void midiFileReaderDidReadHeader(KTMidiFileReader*, int, int, int division) override { header = division; }
        void midiFileReaderDidReadMidiEvent(KTMidiFileReader* reader, uint8_t, uint8_t, uint8_t) override
        {
            atEvent = reader->getDivision();
        }
        // A start value that no case expects, so that a callback that never comes fails the test,
        // even in the case of division 0.
        int header = 12345, atEvent = 12345;
    };
    // The two bytes are read as one signed 16-bit number: 0xE7 is -25, and -25 * 256 + 40 = -6360.
    // 0x7FFF is the last value that stays positive.
    const struct {
        uint8_t high, low;
        int division;
    } cases[] = {
        {0xE7, 0x28, -6360}, // 25 frames a second, 40 ticks a frame
        {0xE2, 0x50, -7600}, // 30 frames, 80 ticks
        {0xE8, 0x04, -6140}, // 24 frames, 4 ticks
        {0x80, 0x00, -32768},
        {0x7F, 0xFF, 32767}, // the largest count of ticks a quarter
        {0x00, 0x00, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.division);
        // The track is one note-on and its end, 8 bytes, just enough to bring about one event
        // callback.
        const std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, c.high, c.low,
            'M', 'T', 'r', 'k', 0, 0, 0, 8, 0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
        DivisionDelegate delegate;
        KTRef<KTMidiFileReader> reader = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
        reader->initWithDataAndDelegate(KTData::createWithBytes(file.data(), int(file.size())), &delegate);
        reader->parse();
        EXPECT_EQ(delegate.header, c.division);
        EXPECT_EQ(delegate.atEvent, c.division);
        EXPECT_EQ(reader->getDivision(), c.division);
    }
}

TEST(KTMidiFile, ACutOrCorruptFileRaisesAndNeverReadsPastItsEnd)
{
    ScopedPool pool;
    const std::vector<uint8_t> whole = bytesOf(writeExportLikeFile());
    // Every cut: one between two chunks leaves a shorter whole file; any
    // other cuts a chunk, and its bound makes reading fail.
    std::vector<size_t> chunkEnds = {14};
    // Walks the chunks by their own lengths, starting behind the 14 bytes of the header chunk.
    // Each has 4 bytes of type and 4 of big-endian length before its content, so the next end is
    // the current one + 8 + length.
    while (chunkEnds.back() + 8 <= whole.size()) {
        const uint8_t* length = whole.data() + chunkEnds.back() + 4;
        chunkEnds.push_back(chunkEnds.back() + 8 + ((length[0] << 24) | (length[1] << 16) | (length[2] << 8) | length[3]));
    }
    // If the walk does not land on the end of the file, the expectations below would rest on wrong
    // boundaries, so the test stops here.
    ASSERT_EQ(chunkEnds.back(), whole.size());
    // Starts at 0, where even the header is absent and reading must fail. A cut at 14 leaves the
    // header alone, which reads without an exception although it promises two tracks.
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const bool betweenChunks = std::find(chunkEnds.begin(), chunkEnds.end(), length) != chunkEnds.end();
        // A copy of exactly the cut length, so that a read past it shows under ASan.
        EXPECT_EQ(failureOf(std::vector<uint8_t>(whole.begin(), whole.begin() + long(length))),
            betweenChunks ? "" : "KTMidiFileReaderException");
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // A one-track file around events.
    const auto track = [](const std::vector<uint8_t>& events) {
        // The first three bytes of the track length are fixed at zero and the fourth is pushed
        // below, so the events may take 255 bytes at most.
        std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0};
        file.push_back(uint8_t(events.size()));
        for (uint8_t byte : events)
            file.push_back(byte);
        return file;
    };
    // Each file breaks one rule of the format. The length 0xFFFFFFFF would turn into -1 in a
    // signed 32-bit number and slip under a plain upper bound. Five continuation bytes make a
    // delta of six, one more than the longest the writer produces above. 0x81 0x00 announces 128
    // bytes where one follows.
    const Case cases[] = {
        {"no header", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
        {"header length past the end", {'M', 'T', 'h', 'd', 0x7F, 0, 0, 6, 0, 0, 0, 1, 0, 96}},
        {"chunk length past the end", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF}},
        {"six-byte delta time", track({0x81, 0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 0x3C, 0x40})},
        {"data without status", track({0x00, 0x3C, 0x40})},
        {"status among the data", track({0x00, 0x90, 0x3C, 0x90})},
        {"meta length past the track", track({0x00, 0xFF, 0x01, 0x10, 'a'})},
        {"exclusive length past the track", track({0x00, 0xF0, 0x81, 0x00, 0xF7})},
        {"short tempo", track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})},
        {"a message files cannot hold", track({0x00, 0xF8})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.bytes), "KTMidiFileReaderException");
    }
}

TEST(KTMidiFile, AMissingFileRaisesWhenParsed)
{
    ScopedPool pool;
    RecordingDelegate delegate;
    KTRef<KTMidiFileReader> reader = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
    // Naming a file that does not exist must not raise yet: this call stands outside the catch, so
    // an exception here would fail the test. The file's absence comes to light in parse.
    reader->initWithFilePathAndDelegate(KTFilePath::createWithPosixPath(KTSTR("/nonexistent/song.mid")), &delegate);
    KTException* failure = KTCatchException([&] { reader->parse(); });
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure->getName()->getCString(), "KTMidiFileReaderException");
}

// Read from a file, a performance reads as its bytes do, a buffer at a time,
// whatever follows its tracks; what is no file, or an event beyond the bound,
// is refused with its reason.
TEST(KTMidiFile, AFileIsReadAsItIsParsedAndWhatIsNoFileIsRefusedWithItsCause)
{
    ScopedPool pool;
    const std::vector<uint8_t> whole = bytesOf(writeExportLikeFile());
    // The process number keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("kt-midi-read-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes, uintmax_t holeAfter) {
        const std::filesystem::path path = folder / name;
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // file before resize_file extends it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A hole reads as zeros and takes no room on the disk.
        if (holeAfter)
            std::filesystem::resize_file(path, bytes.size() + holeAfter);
        return path;
    };
    // One track of a text event of one byte more than an event may hold: its
    // length is told, its bytes are a hole.
    std::vector<uint8_t> longEvent = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const uint32_t textLength = uint32_t(KTMidiFileReader::kMostEventBytes + 1);
    // 3 bytes for the delta, 0xFF and the type, 4 for the length, then the text. The hole supplies
    // the whole text, so the track is not cut short and the bound on an event is the one reason
    // left to refuse it.
    const uint32_t trackLength = 3 + 4 + textLength;
    for (int shift = 24; shift >= 0; shift -= 8)
        longEvent.push_back(uint8_t(trackLength >> shift));
    longEvent.insert(longEvent.end(), {0x00, 0xFF, 0x01});
    // Writes the text length as four groups of 7 bits, the highest first, with bit 7 set on all
    // but the last. This form holds lengths below 2^28.
    longEvent.insert(longEvent.end(), {uint8_t(0x80 | (textLength >> 21)), uint8_t(0x80 | ((textLength >> 14) & 0x7F)),
                                          uint8_t(0x80 | ((textLength >> 7) & 0x7F)), uint8_t(textLength & 0x7F)});
    // 0xFFFF is the largest count the header's two bytes can hold. Each track below takes 16
    // bytes, so the file stays at about 1 MB.
    std::vector<uint8_t> manyTracks = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0xFF, 0xFF, 0, 96};
    for (int i = 0; i < 0xFFFF; ++i)
        manyTracks.insert(manyTracks.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 8, 0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00});
    // The files, the pipe, the link and the folder come into being while this table is
    // initialized, before the first case runs.
    struct {
        const char* what;
        std::filesystem::path path;
        const char* raises; // nullptr: reads as its bytes do
    } const cases[] = {
        {"the file", write("song.mid", whole, 0), nullptr},
        {"followed by 200 MB of zeros", write("padded.mid", whole, 200u << 20), nullptr},
        {"65,535 tracks", write("tracks.mid", manyTracks, 0), nullptr},
        {"200 MB without a header", write("noise.mid", {'R', 'I', 'F', 'F'}, 200u << 20),
            "The file does not begin with a MIDI header (\"MThd\")."},
        {"an event longer than the bound", write("long.mid", longEvent, textLength),
            "An event is longer than the 16 MB an event of a MIDI file may hold."},
        {"a named pipe", [&] {
             // Opening a pipe for reading normally waits for a writer, and none comes here. The
             // reader must find out what the path is without getting stuck on it.
             EXPECT_EQ(mkfifo((folder / "pipe.mid").c_str(), 0644), 0);
             return folder / "pipe.mid";
         }(), "It is a named pipe, not a file."},
        {"a link to an endless device", [&] {
             // The link is followed, so the reason speaks of a device. Reading it would never
             // reach an end.
             std::filesystem::create_symlink("/dev/zero", folder / "zero.mid");
             return folder / "zero.mid";
         }(), "It is a device, not a file."},
        {"a folder", [&] {
             std::filesystem::create_directory(folder / "folder.mid");
             return folder / "folder.mid";
         }(), "It is a folder, not a file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDelegate delegate;
        KTRef<KTMidiFileReader> reader = KTRef<KTMidiFileReader>::adopt(KTNewObject<KTMidiFileReader>());
        reader->initWithFilePathAndDelegate(KTFilePath::createWithPosixPath(KTString::createWithCString(c.path.c_str())),
            &delegate);
        KTException* failure = KTCatchException([&] { reader->parse(); });
        if (c.raises) {
            ASSERT_NE(failure, nullptr);
            EXPECT_STREQ(failure->getName()->getCString(), "KTMidiFileReaderException");
            // The reason is compared in full, as the exception has the same name for different
            // causes.
            EXPECT_STREQ(failure->getReason()->getCString(), c.raises);
            continue;
        }
        // The streamed message is evaluated on failure alone, so the null pointer of a successful
        // read is not followed.
        ASSERT_EQ(failure, nullptr) << failure->getReason()->getCString();
        if (c.path.filename() == "tracks.mid") {
            // One line for the header and two for each track, its note and its end: 1 + 2 * 65535
            // = 131071. Tracks count from 0, so the last is 65534.
            EXPECT_EQ(delegate.lines.size(), 1u + 2u * 0xFFFF);
            EXPECT_EQ(delegate.lines.back(), "65534@0 end");
        } else {
            // Holds for the padded file as well: the zeros behind the last track add no lines and
            // raise nothing.
            EXPECT_EQ(delegate.lines, kExportLikeLines);
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(KTMidiFile, TheMillisecondModeWritesTicksAtTheLastTempo)
{
    ScopedPool pool;
    KTData* data = KTData::createWithSize(0);
    // Division 0 selects times in milliseconds; the file itself then gets 480 ticks a quarter. No
    // track is begun or ended by hand, so the end falls on the last event.
    KTMidiFileWriterState* state = MIDIFILEBeginWriting(KTFile::createForWritingData(data), 0, 0, KTSTR("Take"));
    const uint8_t on[] = {0x90, 60, 100};
    MIDIFILEWriteEvent(state, 500, 3, on); // 500 ms at 120 bpm: one quarter
    // The tempo's own time is still converted at the old tempo: 500 ms at 120 bpm is tick 480. At
    // 60 bpm it would be 240, before the note already written.
    MIDIFILEWriteTempo(state, 500, 60.0);
    MIDIFILEWriteEvent(state, 2000, 3, on); // at 60 bpm: two quarters
    ASSERT_TRUE(MIDIFILEEndWriting(state));
    // The last note's whole time is converted at the tempo then in force, not piece by piece: 2000
    // ms / 1000 ms a quarter * 480 = 960. Adding up the stretches would give 480 + 720 = 1200.
    EXPECT_EQ(readLines(data), (std::vector<std::string>{
        "header 0 1 480",
        "0@0 text 3 Take",
        "0@480 midi 90 3C 64",
        "0@480 tempo 1000000",
        "0@960 midi 90 3C 64",
        "0@960 end",
    }));
}

TEST(KTMidiFile, TheFileTypeIsRegistered)
{
    ScopedPool pool;
    KTFileType* type = KTMidiFile::getMidiFileType();
    ASSERT_NE(type, nullptr);
    // The extension is looked up in capitals, and both lookups must answer the very same object,
    // not an equal one.
    EXPECT_EQ(KTFileType::getFileTypeForExtension(KTSTR("MID")), type);
    EXPECT_EQ(KTFileType::getFileTypeForHFSType(KTSTR("Midi")), type);
    EXPECT_STREQ(type->getTitle()->getCString(), "Standard MIDI File");
}

// An independent program accepts the files: fluidsynth renders one to a WAV.
TEST(KTMidiFile, FluidsynthRendersAWrittenFile)
{
    ScopedPool pool;
    const char* fluidsynth = "/usr/bin/fluidsynth";
    if (access(fluidsynth, X_OK) != 0)
        GTEST_SKIP() << "fluidsynth is not installed";
    std::string soundFont;
    // Takes the first sound font that can be read. Without one the program is still run and its
    // file measured, but not checked for sound.
    for (const char* candidate : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
             "/usr/share/sounds/sf2/default-GM.sf2"})
        if (access(candidate, R_OK) == 0) {
            soundFont = candidate;
            break;
        }

    // A short file: the export layout with a second of notes.
    KTData* data = KTData::createWithSize(0);
    KTMidiFileWriterState* state = MIDIFILEBeginWriting(KTFile::createForWritingData(data), 1, 3072, nullptr);
    MIDIFILEWriteTimeSig(state, 0, 4, 2, 24, 8);
    MIDIFILEWriteTempo(state, 0, 120.0);
    MIDIFILEBeginWritingTrack(state, KTSTR("Notes"));
    // A step of 1536 ticks is half a quarter, 250 ms at 120 bpm, so four notes fill one second.
    // Each ends after 1400 ticks, 136 before the next begins.
    for (int i = 0; i < 4; ++i) {
        const uint8_t on[] = {0x90, uint8_t(60 + i), 100}, off[] = {0x80, uint8_t(60 + i), 64};
        MIDIFILEWriteEvent(state, i * 1536, 3, on);
        MIDIFILEWriteEvent(state, i * 1536 + 1400, 3, off);
    }
    MIDIFILEEndWritingTrack(state, 4 * 1536);
    ASSERT_TRUE(MIDIFILEEndWriting(state));

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zephra-midi-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string midiPath = (folder / "notes.mid").string(), wavePath = (folder / "notes.wav").string();
    {
        // The inner block closes the stream, so that the file is complete before the other program
        // opens it.
        std::ofstream out(midiPath, std::ios::binary);
        out.write(data->getBytes(), data->getLength());
    }
    // No MIDI input, no shell, quiet, rendering to a file at 44,100 Hz. The array holds bare
    // pointers into the strings above, which must stay alive and unchanged until the child is
    // started.
    std::vector<const char*> argv = {fluidsynth, "-n", "-i", "-q", "-r", "44100", "-F", wavePath.c_str()};
    if (!soundFont.empty())
        argv.push_back(soundFont.c_str());
    argv.push_back(midiPath.c_str());
    argv.push_back(nullptr);
    // The child's input is a pipe to which nothing is written, so it does not take input from the
    // terminal the tests run in.
    int devNull[2] = {-1, -1};
    ASSERT_EQ(Platform::createPipe(devNull), 0);
    Platform::ChildDescriptors descriptors;
    descriptors.input = devNull[0];
    pid_t pid = 0;
    ASSERT_EQ(Platform::spawnChildProcess(fluidsynth, argv.data(), descriptors, &pid), 0);
    Platform::closeDescriptor(devNull[1]);
    // Starts as a failure, so a wait that does not fill it in cannot pass for exit code 0.
    int code = -1;
    EXPECT_EQ(Platform::waitForChildProcess(pid, &code), Platform::ChildState::exited);
    Platform::closeDescriptor(devNull[0]);
    EXPECT_EQ(code, 0);
    std::error_code error;
    // This overload reports through error instead of throwing. On failure it returns the largest
    // value, which would pass the size check below, so error has to be checked as well.
    const auto size = std::filesystem::file_size(wavePath, error);
    EXPECT_FALSE(error);
    // Two seconds of 16-bit stereo at least, behind the 44-byte header.
    EXPECT_GT(size, 44u + 44100u * 4u);
    // The notes get their sound from the font, so nonzero samples are asked for when one was found
    // and the file could be measured.
    if (!soundFont.empty() && !error) {
        std::ifstream wave(wavePath, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(wave)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(std::any_of(bytes.begin() + 44, bytes.end(), [](char b) { return b != 0; })) << "the notes sound";
    }
    std::filesystem::remove_all(folder);
}

TEST(KTMidiFile, TrackNamesKeepMacOSRomanBytesAndHoldNamesItLacksAsUTF8)
{
    // A name that fits Mac OS Roman takes one byte a character: e acute, two bytes in UTF-8,
    // becomes 0x8E. A name with a character outside that set keeps its UTF-8 bytes, the ASCII part
    // included.
    const struct {
        const char* what;
        std::string name;
        std::string written;
    } cases[] = {
        {"ASCII", "Take", "Take"},
        {"e acute, as the files have always held it", "Caf\xC3\xA9", "Caf\x8E"},
        {"Japanese", "\xE9\x8C\xB2\xE9\x9F\xB3", "\xE9\x8C\xB2\xE9\x9F\xB3"},
        {"emoji", "Song \xF0\x9F\x8E\xB5", "Song \xF0\x9F\x8E\xB5"},
    };
    for (const auto& c : cases) {
        ScopedPool pool;
        KTData* data = KTData::createWithSize(0);
        KTMidiFileWriterState* state = MIDIFILEBeginWriting(KTFile::createForWritingData(data), 0, 480, KTString::createWithCString(c.name.c_str()));
        // No event is written, yet the track still gets its name.
        ASSERT_TRUE(MIDIFILEEndWriting(state));
        const std::string bytes(data->getBytes(), size_t(data->getLength()));
        // The name event is 0xFF, 0x03, a length and the bytes. The length counts bytes as
        // written, not characters: 4 for the name with e acute, 6 for the two Japanese characters.
        // One length byte is enough below 128.
        const std::string event = std::string("\xFF\x03", 2) + char(c.written.size()) + c.written;
        EXPECT_NE(bytes.find(event), std::string::npos) << c.what;
    }
}
