// Standard MIDI Files: the registered file type (KTMidiFile), the reader
// (KTMidiFileReader, which reports every event of a file to its delegate) and
// the writer functions (MIDIFILEBeginWriting and its companions).
//
// The format, as read and written here: a header chunk "MThd" (length 6 or
// more; format, track count and division as big-endian 16-bit numbers), then
// chunks of a four-letter type and a big-endian 32-bit length; "MTrk" chunks
// hold events, others are skipped. Each event is a delta time (a
// variable-length quantity: 7 bits a byte, the high bit set on every byte but
// the last) and then a channel message (running status allowed), F0 + length
// + system-exclusive bytes, F7 + length + bytes sent as they are (an escaped
// message), or FF type length data (a meta event).
//
//     KTMidiFileWriterState* state = MIDIFILEBeginWriting(file, 1, 3072, nullptr);
//     MIDIFILEWriteTempo(state, 0, 120.0);
//     MIDIFILEBeginWritingTrack(state, KTSTR("Melody"));
//     MIDIFILEWriteEvent(state, 0, 3, noteOn);
//     MIDIFILEEndWritingTrack(state, 3072);
//     MIDIFILEEndWriting(state);
//
//     KTRef<KTMidiFileReader> reader = ...->initWithDataAndDelegate(data, &myDelegate);
//     reader->parse();   // raises "KTMidiFileReaderException" on a malformed file
//
// Threads: a reader or a writer state belongs to the thread that uses it.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>
#include <vector>

class KTData;
class KTFile;
class KTFilePath;
class KTFileType;
class KTMidiFileReader;
class KTString;

class KTMidiFile : public KTObject {
    KT_DECLARE_CLASS(KTMidiFile)
public:
    // Registered on first use: "Standard MIDI File", "mid", "midi", HFS type "Midi".
    static KTFileType* getMidiFileType();
    static void registerFileTypes();
};

// What a reader reports, in file order; every operation is empty here.
class KTMidiFileReaderDelegate {
public:
    virtual ~KTMidiFileReaderDelegate() = default;

    virtual void midiFileReaderDidReadHeader(KTMidiFileReader* reader, int format, int trackCount, int division);
    // The message with its F0 (or as escaped after F7), without the length.
    virtual void midiFileReaderDidReadSystemExclusive(KTMidiFileReader* reader, const uint8_t* bytes, int length);
    virtual void midiFileReaderDidReadMetaProprietaryEvent(KTMidiFileReader* reader, const uint8_t* bytes, int length);
    // data2 is 0 for two-byte messages.
    virtual void midiFileReaderDidReadMidiEvent(KTMidiFileReader* reader, uint8_t status, uint8_t data1, uint8_t data2);
    virtual void midiFileReaderDidReadMetaSequenceNumber(KTMidiFileReader* reader, int number);
    // denominator is the note value (2 to the stored power).
    virtual void midiFileReaderDidReadTimeSignatur(KTMidiFileReader* reader, int numerator, int denominator, int clocks,
        int thirtySeconds);
    virtual void midiFileReaderDidReadKeySignature(KTMidiFileReader* reader, int sharps, bool minor);
    virtual void midiFileReaderDidReadSMPTEOffsetCallback(KTMidiFileReader* reader, int hours, int minutes, int seconds,
        int frames, int fractionalFrames);
    virtual void midiFileReaderDidReadEndOfTrack(KTMidiFileReader* reader);
    virtual void midiFileReaderDidReadMetaTempo(KTMidiFileReader* reader, int microsecondsPerQuarterNote);
    // type is the meta type (1 to 15).
    virtual void midiFileReaderDidReadMetaText(KTMidiFileReader* reader, int type, const uint8_t* bytes, int length);
};

class KTMidiFileReader : public KTObject {
    KT_DECLARE_CLASS(KTMidiFileReader)
public:
    void releaseObjects() override;

    ~KTMidiFileReader() override;

    // The delegate is not retained. A file that cannot be read raises
    // "KTMidiFileReaderException" at parse, its reason saying why ("It is a
    // named pipe, not a file."). The file is read as it is parsed, a buffer at
    // a time, so that memory does not follow its size; it is opened without
    // waiting, and only a regular file is read.
    KTMidiFileReader* initWithFilePathAndDelegate(KTFilePath* path, KTMidiFileReaderDelegate* delegate);
    KTMidiFileReader* initWithDataAndDelegate(KTData* data, KTMidiFileReaderDelegate* delegate);

    // Reads the header and every track, reporting each event. Raises
    // "KTMidiFileReaderException" (its reason names what is malformed) for a
    // file without "MThd", a chunk or event running past its end, a
    // variable-length number of more than five bytes, data without status or
    // an event of more than kMostEventBytes; nothing past the end is ever
    // read, nor anything after the header's count of tracks.
    void parse();

    // The most bytes one event (system exclusive, meta) may hold.
    static constexpr int64_t kMostEventBytes = int64_t(16) << 20;

    // During a callback: the track (from 0), its tick position (ticks since
    // the track's start) and the file's ticks per quarter note. A division
    // below 0 counts time in SMPTE frames instead: its high byte is minus the
    // frames a second (-24, -25, -29 or -30), its low byte the ticks a frame
    // (the header callback gets the same signed number).
    int getCurrentTrackIndex() const { return _trackIndex; }
    int64_t getCurrentPPQN() const { return _ticks; }
    // The data given to read (null for a reader made on a file).
    KTData* getData() const { return _data; }
    int getDivision() const { return _division; }
    int getFormat() const { return _format; }

private:
    [[noreturn]] void fail(const char* what);
    void parseTrack(int64_t start, int64_t length);
    // count bytes of the file at offset, valid until the next call.
    const uint8_t* getBytesAt(int64_t offset, int64_t count);
    void closeFile();

    static constexpr int64_t kReadBufferBytes = 64 * 1024;

    KTData* _data = nullptr;
    int _descriptor = -1;
    int64_t _fileLength = 0;
    std::vector<uint8_t> _buffer;
    int64_t _bufferStart = 0;
    KTString* _unreadablePath = nullptr;
    KTString* _unreadableReason = nullptr;
    KTMidiFileReaderDelegate* _delegate = nullptr;
    int _trackIndex = -1;
    int64_t _ticks = 0;
    int _division = 0;
    int _format = 0;
};

//==============================================================================
// Writing. Times are ticks from the start of the track (milliseconds when the
// file was begun with division 0: then 480 ticks per quarter note are written
// and times convert at the last tempo written, 120 before any). All numbers
// are written big-endian; events carry their own status byte (no running
// status); an event whose first byte is F0 or above is escaped as F7 + length.

struct KTMidiFileWriterState;

// Writes the header (track count 1 until the end) and begins the first track,
// with a track-name event when trackName is not empty. None when writing failed.
KTMidiFileWriterState* MIDIFILEBeginWriting(KTFile* file, int format, int division, KTString* trackName);
// Ends the open track when it has content, then begins a new one.
void MIDIFILEBeginWritingTrack(KTMidiFileWriterState* state, KTString* trackName);
void MIDIFILEWriteTempo(KTMidiFileWriterState* state, int64_t ticks, double bpm);
void MIDIFILEWriteTimeSig(KTMidiFileWriterState* state, int64_t ticks, int numerator, int power, int clocks,
    int thirtySeconds);
void MIDIFILEWriteKeySig(KTMidiFileWriterState* state, int64_t ticks, int sharps, bool minor);
void MIDIFILEWriteEvent(KTMidiFileWriterState* state, int64_t ticks, int byteCount, const uint8_t* bytes);
// Writes the end of track at ticks and the track's length.
void MIDIFILEEndWritingTrack(KTMidiFileWriterState* state, int64_t ticks);
// Ends an open track, writes the track count and frees the state; true when
// every write succeeded.
bool MIDIFILEEndWriting(KTMidiFileWriterState* state);

KTObject* _KTNew_KTMidiFile();
KTObject* _KTNew_KTMidiFileReader();
