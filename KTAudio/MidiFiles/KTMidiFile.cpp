/*
 * Reads and writes Standard MIDI Files. Reading is a single pass: an init call keeps a data object
 * or an open file, then parse walks the chunks and parseTrack hands the events to the delegate,
 * with the bytes coming through getBytesAt. Malformed input ends the pass with an exception, when
 * the delegate may already have received earlier events. Writing goes through one state, made by
 * MIDIFILEBeginWriting, which also opens the first track, and freed by MIDIFILEEndWriting. Track
 * lengths and the track count are written as placeholders and filled in by seeking back.
 */
#include "KTAudio/MidiFiles/KTMidiFile.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"
#include "Platform/Files/PlatformFileReading.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

KT_IMPLEMENT_CLASS(KTMidiFile, KTObject)
KT_IMPLEMENT_CLASS(KTMidiFileReader, KTObject)

//==============================================================================
// KTMidiFile

void KTMidiFile::registerFileTypes()
{
    KTRef<KTFileType> type = KTRef<KTFileType>::adopt(KTNewObject<KTFileType>());
    type->setIdentifier(KTSTR("public.midi-audio"));
    type->setTitle(KTSTR("Standard MIDI File"));
    type->addExtension(KTSTR("midi"));
    type->addExtension(KTSTR("mid"));
    type->addHFSType(KTSTR("Midi"));
    KTFileType::registerFileType(type.get());
}

KTFileType* KTMidiFile::getMidiFileType()
{
    KTFileType* type = KTFileType::getFileTypeForIdentifier(KTSTR("public.midi-audio"));
    if (!type) {
        registerFileTypes();
        type = KTFileType::getFileTypeForIdentifier(KTSTR("public.midi-audio"));
    }
    return type;
}

//==============================================================================
// The delegate's empty defaults

void KTMidiFileReaderDelegate::midiFileReaderDidReadHeader(KTMidiFileReader*, int, int, int) {}
void KTMidiFileReaderDelegate::midiFileReaderDidReadSystemExclusive(KTMidiFileReader*, const uint8_t*, int) {}
void KTMidiFileReaderDelegate::midiFileReaderDidReadMetaProprietaryEvent(KTMidiFileReader*, const uint8_t*, int) {}
void KTMidiFileReaderDelegate::midiFileReaderDidReadMidiEvent(KTMidiFileReader*, uint8_t, uint8_t, uint8_t) {}
void KTMidiFileReaderDelegate::midiFileReaderDidReadMetaSequenceNumber(KTMidiFileReader*, int) {}
void KTMidiFileReaderDelegate::midiFileReaderDidReadTimeSignatur(KTMidiFileReader*, int, int, int, int) {}
void KTMidiFileReaderDelegate::midiFileReaderDidReadKeySignature(KTMidiFileReader*, int, bool) {}
void KTMidiFileReaderDelegate::midiFileReaderDidReadSMPTEOffsetCallback(KTMidiFileReader*, int, int, int, int, int) {}
void KTMidiFileReaderDelegate::midiFileReaderDidReadEndOfTrack(KTMidiFileReader*) {}
void KTMidiFileReaderDelegate::midiFileReaderDidReadMetaTempo(KTMidiFileReader*, int) {}
void KTMidiFileReaderDelegate::midiFileReaderDidReadMetaText(KTMidiFileReader*, int, const uint8_t*, int) {}

//==============================================================================
// KTMidiFileReader

namespace {

uint32_t readBig32(const uint8_t* bytes)
{
    // The first byte is widened before its shift: 0x80 and above, shifted by 24, would overflow an
    // int.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

uint16_t readBig16(const uint8_t* bytes)
{
    return uint16_t((bytes[0] << 8) | bytes[1]);
}

// The file's own writer uses a fifth byte for values of 2^28 and above.
constexpr int kMaximumQuantityBytes = 5;

} // namespace

void KTMidiFileReader::releaseObjects()
{
    KTReleaseAndClear(_data);
    KTReleaseAndClear(_unreadablePath);
    KTReleaseAndClear(_unreadableReason);
    closeFile();
    KTObject::releaseObjects();
}

KTMidiFileReader::~KTMidiFileReader() { closeFile(); }

void KTMidiFileReader::closeFile()
{
    // Runs from the init calls, releaseObjects and the destructor alike. The -1 left behind keeps
    // a second call from closing a descriptor number that may meanwhile belong to another file.
    if (_descriptor >= 0)
        ::close(_descriptor);
    _descriptor = -1;
    _buffer.clear();
    _buffer.shrink_to_fit();
}

KTMidiFileReader* KTMidiFileReader::initWithFilePathAndDelegate(KTFilePath* path, KTMidiFileReaderDelegate* delegate)
{
    _delegate = delegate;
    closeFile();
    KTHFSFilePath* hfsPath = path && path->isKindOfClassWithName(KTSTR("KTHFSFilePath")) ? static_cast<KTHFSFilePath*>(path)
                                                                                          : nullptr;
    const std::optional<std::string> unixPath = hfsPath ? hfsPath->getUnixPath() : std::nullopt;
    if (unixPath) {
        // Read as it is parsed, a buffer at a time: what the file holds past
        // what is read costs nothing. Opening never waits for a pipe's writer.
        Platform::ReadingFile file = Platform::openFileForReading(*unixPath, INT64_MAX);
        if (file.isOpen()) {
            _fileLength = file.getSize();
            // The reader now owns the descriptor, and closeFile closes it. The length stays as
            // measured here; a file that shrinks afterwards fails in getBytesAt.
            _descriptor = file.releaseDescriptor();
            return this;
        }
        const std::string clause = "It " + Platform::getReadingProblemClause(file, "a MIDI file") + ".";
        KTAssign(_unreadableReason, KTStringForSystemText(clause));
    } else {
        // Paths of other kinds (inside archives) are read whole.
        KTData* data = nullptr;
        KTCatchException([&] { data = KTData::createWithContentsOfFile(path); });
        KTAssign(_data, data);
        if (data)
            return this;
    }
    // A file that cannot be opened raises nothing here: the path and, where known, the reason are
    // kept, and parse raises the exception.
    KTAssign(_unreadablePath, path ? path->getPosixPath() : KTSTR(""));
    return this;
}

KTMidiFileReader* KTMidiFileReader::initWithDataAndDelegate(KTData* data, KTMidiFileReaderDelegate* delegate)
{
    KTAssert(data);
    closeFile();
    _delegate = delegate;
    KTAssign(_data, data);
    return this;
}

void KTMidiFileReader::fail(const char* what)
{
    // Callers count on this not returning. The text goes in as an argument, so a percent sign in
    // it is not taken for a format.
    KTException::raiseFormat(KTSTR("KTMidiFileReaderException"), "%s", what);
}

// For a file the answer points into _buffer and holds only until the next call, which may refill
// it, so callers use or copy the bytes before they read on. With a data object the answer points
// straight into its bytes.
const uint8_t* KTMidiFileReader::getBytesAt(int64_t offset, int64_t count)
{
    // Callers never ask past the end of the file nor more than an event may hold.
    KTAssert(offset >= 0 && count >= 0 && count <= _fileLength - offset);
    if (_data)
        return reinterpret_cast<const uint8_t*>(_data->getBytes()) + offset;
    // A request must lie wholly in the buffer. With bytes 1000 to 1999 held, 20 bytes at 1990 do
    // not, so the buffer is filled anew from 1990.
    if (offset >= _bufferStart && offset + count <= _bufferStart + int64_t(_buffer.size()))
        return _buffer.data() + (offset - _bufferStart);
    // The file is read forward: the buffer starts again where it is needed.
    const int64_t wanted = std::min(std::max(count, kReadBufferBytes), _fileLength - offset);
    _buffer.resize(size_t(wanted));
    _bufferStart = offset;
    if (const int error = Platform::readFully(_descriptor, _buffer.data(), _buffer.size(), offset); error != 0) {
        // _bufferStart has already moved, so the emptied buffer keeps a later call from taking
        // stale bytes for those at the new place.
        _buffer.clear();
        if (error == EIO)
            fail("The file became shorter while it was read.");
        KTException::raiseFormat(KTSTR("KTMidiFileReaderException"), "The file cannot be read (%s).",
            std::strerror(error));
    }
    return _buffer.data();
}

void KTMidiFileReader::parse()
{
    if (!_data && _descriptor < 0) {
        if (_unreadableReason)
            KTException::raiseFormat(KTSTR("KTMidiFileReaderException"), "%@", _unreadableReason);
        KTException::raiseFormat(KTSTR("KTMidiFileReaderException"), "Cannot read the file %s.",
            _unreadablePath ? _unreadablePath->getCString() : "");
    }
    if (_data)
        _fileLength = _data->getLength();
    _bufferStart = 0;
    _buffer.clear();
    const int64_t length = _fileLength;
    if (length < 14)
        fail("The file is too short for a MIDI header.");
    const uint8_t* bytes = getBytesAt(0, 14);
    if (std::memcmp(bytes, "MThd", 4) != 0)
        fail("The file does not begin with a MIDI header (\"MThd\").");
    const uint32_t headerLength = readBig32(bytes + 4);
    if (headerLength < 6 || int64_t(headerLength) > length - 8)
        fail("The MIDI header runs past the end of the file.");
    _format = readBig16(bytes + 8);
    const int trackCount = readBig16(bytes + 10);
    // Bit 15 set counts time in SMPTE frames: as a signed number the
    // division is then negative (minus the frames a second in its high byte).
    _division = int16_t(readBig16(bytes + 12));
    _trackIndex = -1;
    _ticks = 0;
    if (_delegate)
        _delegate->midiFileReaderDidReadHeader(this, _format, trackCount, _division);
    int64_t position = 8 + int64_t(headerLength);
    // Chunks of other kinds are passed over and not counted. A file that ends before the counted
    // tracks have all come is accepted.
    int track = 0;
    // The header counts the tracks: what follows the last of them is not part
    // of the file and is not read.
    while (position < length && track < trackCount) {
        if (length - position < 8)
            fail("A chunk header runs past the end of the file.");
        const uint8_t* chunk = getBytesAt(position, 8);
        const int64_t chunkLength = readBig32(chunk + 4);
        if (chunkLength > length - position - 8)
            fail("A chunk runs past the end of the file.");
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            _trackIndex = track++;
            _ticks = 0;
            parseTrack(position + 8, chunkLength);
        }
        // Goes by the declared length, so the next chunk is found even when parseTrack stopped
        // early at an end-of-track event.
        position += 8 + chunkLength;
    }
    _buffer.clear();
    _buffer.shrink_to_fit();
}

void KTMidiFileReader::parseTrack(int64_t start, int64_t length)
{
    int64_t position = 0;
    // Answers a variable-length number read within the track.
    auto readQuantity = [&]() -> int64_t {
        // Seven bits a byte, highest first, with the top bit set on all but the last: 83 60 gives
        // (3 << 7) + 0x60 = 480.
        int64_t value = 0;
        for (int count = 0;; ++count) {
            if (count == kMaximumQuantityBytes)
                fail("A variable-length number is longer than five bytes.");
            if (position >= length)
                fail("A variable-length number runs past the end of its track.");
            const uint8_t byte = *getBytesAt(start + position++, 1);
            value = (value << 7) | (byte & 0x7F);
            if (!(byte & 0x80))
                return value;
        }
    };
    // Answers the start of count bytes within the track and moves past them.
    auto take = [&](int64_t count) -> const uint8_t* {
        if (count < 0 || count > length - position)
            fail("An event runs past the end of its track.");
        // This bound also keeps the counts that are passed on as int within range.
        if (count > kMostEventBytes)
            fail("An event is longer than the 16 MB an event of a MIDI file may hold.");
        const uint8_t* data = getBytesAt(start + position, count);
        position += count;
        return data;
    };

    uint8_t runningStatus = 0;
    while (position < length) {
        // Delta times add up to the absolute time in the track, which is in place before the
        // delegate hears of the event.
        _ticks += readQuantity();
        uint8_t status = *take(1);
        // Running status: after 90 3C 40, the bytes 3C 00 behind the next delta time mean 90 3C
        // 00. Zero means that no status is in force.
        if (status < 0x80) {
            if (!runningStatus)
                fail("A track holds data without a status byte.");
            status = runningStatus;
            --position; // the byte was the first data byte
        }
        if (status < 0xF0) {
            runningStatus = status;
            // Program change and channel pressure have one data byte, the other channel messages
            // two; the delegate gets 0 for a missing second one.
            const int dataCount = KTMidiEvent::getLengthForStatus(status) - 1;
            const uint8_t* data = take(dataCount);
            for (int i = 0; i < dataCount; ++i)
                if (data[i] >= 0x80)
                    fail("A channel message holds a status byte among its data.");
            if (_delegate)
                _delegate->midiFileReaderDidReadMidiEvent(this, status, data[0], dataCount > 1 ? data[1] : 0);
            continue;
        }
        // System exclusive and meta events cancel the running status.
        runningStatus = 0;
        if (status == 0xF0 || status == 0xF7) {
            const int64_t count = readQuantity();
            const uint8_t* data = take(count);
            // The counted bytes leave out the F0, so it is put back in front: F0 05 7E 7F 09 01 F7
            // reaches the delegate as six bytes, F0 7E 7F 09 01 F7. An F7 event that holds exactly
            // one system message, such as F7 03 F2 00 10, is reported as a MIDI event instead.
            if (status == 0xF0) {
                std::vector<uint8_t> message(size_t(count) + 1);
                message[0] = 0xF0;
                if (count > 0)
                    std::memcpy(message.data() + 1, data, size_t(count));
                if (_delegate)
                    _delegate->midiFileReaderDidReadSystemExclusive(this, message.data(), int(message.size()));
            } else if (count > 0 && data[0] > 0xF0 && data[0] != 0xF7
                && count == KTMidiEvent::getLengthForStatus(data[0])) {
                // One escaped system message (song position, real time ...).
                if (_delegate)
                    _delegate->midiFileReaderDidReadMidiEvent(this, data[0], count > 1 ? data[1] : 0, count > 2 ? data[2] : 0);
            } else if (_delegate) {
                // Other escaped bytes, such as the continuation of a divided system exclusive
                // message, pass unchanged, with no F0 added.
                _delegate->midiFileReaderDidReadSystemExclusive(this, data, int(count));
            }
            continue;
        }
        if (status != 0xFF)
            fail("A track holds a system message that files cannot hold.");
        const uint8_t type = *take(1);
        const int64_t count = readQuantity();
        const uint8_t* data = take(count);
        // Shorter data would let the cases below read past the event; longer data is accepted and
        // its tail ignored.
        auto need = [&](int64_t least) {
            if (count < least)
                fail("A meta event is shorter than its type requires.");
        };
        if (!_delegate) {
            if (type == 0x2F)
                return;
            continue;
        }
        switch (type) {
        case 0x00:
            _delegate->midiFileReaderDidReadMetaSequenceNumber(this, count >= 2 ? readBig16(data) : _trackIndex);
            break;
        case 0x2F:
            _delegate->midiFileReaderDidReadEndOfTrack(this);
            // Whatever follows the end of the track is not part of it.
            return;
        case 0x51:
            need(3);
            // Microseconds per quarter note: 07 A1 20 is 500000, or 120 beats a minute.
            _delegate->midiFileReaderDidReadMetaTempo(this, (data[0] << 16) | (data[1] << 8) | data[2]);
            break;
        case 0x54:
            need(5);
            _delegate->midiFileReaderDidReadSMPTEOffsetCallback(this, data[0], data[1], data[2], data[3], data[4]);
            break;
        case 0x58:
            need(4);
            // The denominator is stored as a power of two: 3 gives 8. From 31 on the shift would
            // leave the range of an int, so 0 is reported.
            _delegate->midiFileReaderDidReadTimeSignatur(this, data[0], data[1] < 31 ? 1 << data[1] : 0, data[2], data[3]);
            break;
        case 0x59:
            need(2);
            _delegate->midiFileReaderDidReadKeySignature(this, int8_t(data[0]), data[1] != 0);
            break;
        case 0x7F:
            _delegate->midiFileReaderDidReadMetaProprietaryEvent(this, data, int(count));
            break;
        default:
            // Types 01 to 0F are the text kinds; a type with no case here is skipped without an
            // error.
            if (type >= 0x01 && type <= 0x0F)
                _delegate->midiFileReaderDidReadMetaText(this, type, data, int(count));
            break;
        }
    }
}

//==============================================================================
// Writing

struct KTMidiFileWriterState {
    KTFile* file = nullptr; // retained
    int trackCount = 0;
    bool trackOpen = false;
    // Whether an event or a name was written since the track began; decides if the next begin call
    // closes the open track or takes it over.
    bool trackHasContent = false;
    // File offset of the four length bytes, filled in when the track ends.
    int trackLengthOffset = 0;
    // Absolute ticks of the latest event; within a track it never goes back.
    int64_t lastTicks = 0;
    bool inMilliseconds = false;
    // Used only to turn milliseconds into ticks.
    double bpm = 120.0;
    // Stays set after one failed write; writing goes on, and the result shows at the end.
    bool failed = false;
};

namespace {

constexpr int kMillisecondModeDivision = 480;
constexpr int64_t kMaximumQuantity = (int64_t(1) << 35) - 1;

void writeBytes(KTMidiFileWriterState* state, const void* bytes, int length)
{
    if (!state->file->writeBytes(bytes, length))
        state->failed = true;
}

void writeQuantity(KTMidiFileWriterState* state, int64_t value)
{
    if (value < 0)
        value = 0;
    if (value > kMaximumQuantity)
        value = kMaximumQuantity;
    uint8_t bytes[kMaximumQuantityBytes];
    int count = 0;
    // Collects groups of seven bits, lowest first, which are then turned round: 480 becomes 60, 03
    // and is written as 83 60. The do loop gives 0 its one byte.
    do {
        bytes[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value > 0);
    uint8_t ordered[kMaximumQuantityBytes];
    for (int i = 0; i < count; ++i)
        ordered[i] = uint8_t(bytes[count - 1 - i] | (i < count - 1 ? 0x80 : 0));
    writeBytes(state, ordered, count);
}

int64_t toTicks(KTMidiFileWriterState* state, int64_t time)
{
    if (!state->inMilliseconds)
        return time;
    // 500 ms at 120 beats a minute give 500 * 480 * 120 / 60000 = 480 ticks, one quarter note.
    return int64_t(double(time) * kMillisecondModeDivision * state->bpm / 60000.0);
}

// The delta time of an event at time; events given out of order get 0.
void writeDelta(KTMidiFileWriterState* state, int64_t time)
{
    const int64_t ticks = toTicks(state, time);
    // With lastTicks at 960, an event at 1200 gets 240. One at 400 gets 0 and leaves lastTicks at
    // 960, so later deltas still add up to their true times.
    const int64_t delta = ticks > state->lastTicks ? ticks - state->lastTicks : 0;
    if (ticks > state->lastTicks)
        state->lastTicks = ticks;
    writeQuantity(state, delta);
    state->trackHasContent = true;
}

void writeMeta(KTMidiFileWriterState* state, int64_t time, uint8_t type, const uint8_t* data, int length)
{
    writeDelta(state, time);
    const uint8_t head[2] = {0xFF, type};
    writeBytes(state, head, 2);
    writeQuantity(state, length);
    if (length > 0)
        writeBytes(state, data, length);
}

void writeTrackName(KTMidiFileWriterState* state, KTString* name)
{
    if (!name || name->getLength() == 0)
        return;
    // Mac OS Roman as the files have always held, UTF-8 for names it cannot hold.
    const std::string text = name->getFileCString();
    // The name counts as content, so the next begin call closes a named track even if it holds no
    // events.
    writeMeta(state, 0, 0x03, reinterpret_cast<const uint8_t*>(text.data()), int(text.size()));
}

} // namespace

KTMidiFileWriterState* MIDIFILEBeginWriting(KTFile* file, int format, int division, KTString* trackName)
{
    if (!file)
        return nullptr;
    auto* state = new KTMidiFileWriterState;
    file->retain();
    state->file = file;
    // A division of 0 means that callers give times in milliseconds; the header then states 480
    // ticks per quarter note.
    state->inMilliseconds = division == 0;
    const int writtenDivision = state->inMilliseconds ? kMillisecondModeDivision : division;
    // The count of one track is a placeholder at offset 10, behind the 8-byte chunk header and the
    // 2-byte format.
    const uint8_t header[14] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), 0, 1,
        uint8_t(writtenDivision >> 8), uint8_t(writtenDivision)};
    writeBytes(state, header, 14);
    MIDIFILEBeginWritingTrack(state, trackName);
    if (state->failed) {
        file->release();
        delete state;
        return nullptr;
    }
    return state;
}

void MIDIFILEBeginWritingTrack(KTMidiFileWriterState* state, KTString* trackName)
{
    if (!state)
        return;
    // An open track without content is taken over: MIDIFILEBeginWriting without a name, followed
    // by this call, leaves one track and no empty one in front.
    if (state->trackOpen && state->trackHasContent)
        MIDIFILEEndWritingTrack(state, 0);
    if (!state->trackOpen) {
        writeBytes(state, "MTrk", 4);
        state->trackLengthOffset = state->file->getOffsetInFile();
        const uint8_t zero[4] = {0, 0, 0, 0};
        writeBytes(state, zero, 4);
        state->trackOpen = true;
        ++state->trackCount;
    }
    state->trackHasContent = false;
    state->lastTicks = 0;
    writeTrackName(state, trackName);
}

void MIDIFILEWriteTempo(KTMidiFileWriterState* state, int64_t ticks, double bpm)
{
    if (!state || !(bpm > 0.0))
        return;
    const double micros = std::floor(60000000.0 / bpm + 0.5);
    // The field has 24 bits, so tempos below about 3.58 beats a minute are held at its largest
    // value.
    const uint32_t value = micros > 0xFFFFFF ? 0xFFFFFF : uint32_t(micros);
    const uint8_t data[3] = {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    writeMeta(state, ticks, 0x51, data, 3);
    // Set after the event is written, so the event's own time is still converted with the former
    // tempo.
    state->bpm = bpm;
}

void MIDIFILEWriteTimeSig(KTMidiFileWriterState* state, int64_t ticks, int numerator, int power, int clocks,
    int thirtySeconds)
{
    if (!state)
        return;
    // power is the exponent of the denominator: 6/8 is numerator 6 and power 3.
    const uint8_t data[4] = {uint8_t(numerator), uint8_t(power), uint8_t(clocks), uint8_t(thirtySeconds)};
    writeMeta(state, ticks, 0x58, data, 4);
}

void MIDIFILEWriteKeySig(KTMidiFileWriterState* state, int64_t ticks, int sharps, bool minor)
{
    if (!state)
        return;
    const uint8_t data[2] = {uint8_t(int8_t(sharps)), uint8_t(minor ? 1 : 0)};
    writeMeta(state, ticks, 0x59, data, 2);
}

void MIDIFILEWriteEvent(KTMidiFileWriterState* state, int64_t ticks, int byteCount, const uint8_t* bytes)
{
    if (!state || byteCount <= 0 || !bytes)
        return;
    writeDelta(state, ticks);
    // System messages are wrapped in an F7 event with a length, since a track cannot hold them
    // bare: F8 becomes F7 01 F8, which parseTrack unwraps again.
    if (bytes[0] >= 0xF0) {
        const uint8_t escape = 0xF7;
        writeBytes(state, &escape, 1);
        writeQuantity(state, byteCount);
    }
    writeBytes(state, bytes, byteCount);
}

void MIDIFILEEndWritingTrack(KTMidiFileWriterState* state, int64_t ticks)
{
    if (!state || !state->trackOpen)
        return;
    // A time before the last event gives delta 0, so passing 0 ends the track at its last event.
    writeMeta(state, ticks, 0x2F, nullptr, 0);
    const int end = state->file->getOffsetInFile();
    // The length leaves out its own four bytes: an offset of 18 and an end of 60 give 38.
    const int length = end - state->trackLengthOffset - 4;
    state->file->seekToFileOffset(state->trackLengthOffset);
    if (!state->file->writeInt(length))
        state->failed = true;
    state->file->seekToFileOffset(end);
    state->trackOpen = false;
    state->trackHasContent = false;
}

bool MIDIFILEEndWriting(KTMidiFileWriterState* state)
{
    if (!state)
        return false;
    // lastTicks is already in ticks and would be converted a second time in millisecond mode, so 0
    // is passed there; either way the track ends at its last event.
    if (state->trackOpen)
        MIDIFILEEndWritingTrack(state, state->inMilliseconds ? 0 : state->lastTicks);
    const int end = state->file->getOffsetInFile();
    // Counted from the start of the file, so the MIDI header must lie at offset 0.
    state->file->seekToFileOffset(10);
    if (!state->file->writeShort(int16_t(state->trackCount)))
        state->failed = true;
    state->file->seekToFileOffset(end);
    // A file over a data object gives the data its final length here.
    state->file->synchronize();
    // Read before the state is deleted. The state is gone whatever the answer, so the caller must
    // not use it again.
    const bool succeeded = !state->failed;
    state->file->release();
    delete state;
    return succeeded;
}
