// The header readers of KTSoundFile. Sound files come from anywhere, so every
// field is checked before use: a chunk may not run past the end of the file
// (only the sample data is cut there), lists inside chunks are bounded by the
// chunk, and channel counts and rates must be plausible, so that no input can
// make the reader loop, read outside the file or allocate without limit.
//
// Layouts (sizes in bytes):
// - WAVE, little-endian: "RIFF" size "WAVE", then chunks of id, 32-bit size,
//   data padded to even length: "fmt " (tag 1 integer, 3 float, 0xFFFE
//   extensible; channels, rate, byte rate, block align, bits), "data",
//   "inst" (7), "acid" (24), "bext" (time reference at 338), "cue " with
//   "LIST"/"adtl" ("labl" names, "ltxt" lengths).
// - AIFF/AIFC, big-endian: "FORM" size "AIFF"/"AIFC", chunks as above: "COMM"
//   (channels, frames, bits, 80-bit rate; AIFC: compression "NONE", "sowt",
//   "fl32"), "SSND" (offset, block size, samples), "INST" (20), "MARK",
//   "basc" (Apple Loop).
// - SND, big-endian: ".snd", data offset, data size, encoding, rate, channels.
// - Sound Designer II: bare big-endian samples; 'STR ' resources named
//   "sample-size", "sample-rate", "channels" in the resource fork.
#include "KTAudio/SoundFiles/KTSoundFile.h"

#include "KTAudio/SoundFiles/KTSoundFileCache.h"
#include "KTAudio/SoundFiles/KTSoundFileChunks.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Platform/Files/PlatformFileMetadata.h"
#include "Platform/Files/PlatformResourceFork.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

// The channel limit is tested before wider header values are narrowed to int, and it keeps the
// bytes of one frame small in later products.
constexpr int kMaximumChannels = 256;
constexpr double kMaximumSampleRate = 10000000.0;
// Metadata chunks are read whole; anything larger than this is not metadata.
constexpr int64_t kMaximumMetadataChunk = 1 << 20;

// For files whose contents are damaged or contradict themselves; raiseNotSupported is for contents
// that may be well formed but use an encoding or type not handled here. Neither returns, so
// callers go on without an else branch.
[[noreturn]] void raiseCannotRead(KTFilePath* path, const char* why)
{
    KTException::raiseFormat(KTSTR("KTSoundFileCannotReadFileException"), "Cannot read %s: %s",
        path && path->getPosixPath() ? path->getPosixPath()->getCString() : "?", why);
}

[[noreturn]] void raiseNotSupported(KTFilePath* path, const char* why)
{
    KTException::raiseFormat(KTSTR("KTSoundFileFormatNotSupportedException"), "Cannot read %s: %s",
        path && path->getPosixPath() ? path->getPosixPath()->getCString() : "?", why);
}

// Compares exactly four bytes and ignores the terminator of text, so short identifiers must carry
// their blank, as in "fmt " and "cue ".
bool isId(const unsigned char* id, const char* text)
{
    return std::memcmp(id, text, 4) == 0;
}

// The bytes of one chunk, read whole after its length was checked.
struct ChunkBytes {
    std::vector<unsigned char> bytes;
    size_t size() const { return bytes.size(); }
    // None of the accessors checks its offset. The caller must have compared the chunk's size with
    // the last field it reads.
    const unsigned char* at(size_t offset) const { return bytes.data() + offset; }
    // Little-endian fields go through the big-endian helper on reversed bytes.
    template <class T>
    T little(size_t offset) const
    {
        // The bytes 44 AC 00 00 become 00 00 AC 44, which reads as 44100.
        unsigned char reversed[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); i++)
            reversed[i] = bytes[offset + sizeof(T) - 1 - i];
        return KTReadBigEndian<T>(reversed);
    }
    template <class T>
    T big(size_t offset) const { return KTReadBigEndian<T>(bytes.data() + offset); }
};

// The 80-bit IEEE extended rate of an AIFF "COMM" chunk; NaN for what no
// finite value can be.
double extendedToDouble(const unsigned char* p)
{
    // The top bit of the first byte is the sign and the next 15 bits are the exponent. The
    // mantissa has an explicit integer bit, so it is scaled by a further 63 places: exponent
    // 0x400E and mantissa AC44 followed by zeros give 0xAC44 * 2^48 * 2^(16398 - 16383 - 63) =
    // 44100.
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    const uint64_t mantissa = KTReadBigEndian<uint64_t>(p + 2);
    if (exponent == 0x7FFF)
        return NAN;
    if (mantissa == 0)
        return 0.0;
    const double value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -value : value;
}

KTString* stringOfBytes(const unsigned char* bytes, size_t length)
{
    // Texts end at their first zero byte; what they hold is taken as Latin-1
    // free of any particular writer's encoding.
    size_t n = 0;
    // The length bounds the search, so text that fills its field without a zero byte is taken
    // whole.
    while (n < length && bytes[n] != 0)
        n++;
    return KTString::createWithCharsAndEncoding(reinterpret_cast<const char*>(bytes), int(n), KTStringEncodingISOLatin1);
}

} // namespace

//==============================================================================
// Opening

void KTSoundFile::initWithContentsOfFile(KTFilePath* path)
{
    KTAssert(path);
    KTAssert(!_isOpen);
    // Through the path, so that sound files inside sound banks read the same way.
    KTFile* file = path->isFile() ? path->getFileForReading() : nullptr;
    if (!file)
        KTException::raiseFormat(KTSTR("KTSoundFileCannotOpenFileException"), "Cannot open %s",
            path->getPosixPath() ? path->getPosixPath()->getCString() : "?");
    KTAssign(_file, file);
    KTAssign(_filePath, path);
    _isWriting = false;
    _layout = KTSoundFileLayoutInterleaved;
    // A raise on the way leaves nothing open.
    struct CloseOnRaise {
        // The destructor also runs when a reader raises, so the file is closed on each failing way
        // out. Setting done after finishReadingHeader is what keeps a good file open.
        KTSoundFile* soundFile;
        bool done = false;
        ~CloseOnRaise()
        {
            if (!done)
                soundFile->closeFiles();
        }
    } guard{this};
    // The readers measure each chunk against _fileLength, so it must be known before readHeader
    // runs. A negative result counts as an empty file.
    _fileLength = std::max<int64_t>(0, _file->seekToEndOfFile64());
    _file->seekToFileOffset64(0);
    readHeader();
    finishReadingHeader();
    guard.done = true;
    _isOpen = true;
}

void KTSoundFile::closeFiles()
{
    // Clients that outlive the file find nothing cached rather than a closed file.
    if (_cache) {
        // Caching is stopped and the cache detached before the file is closed, so that background
        // loading does not go on with a closed file. The cache object itself stays for its
        // clients.
        _cache->stopAsynchronousCaching();
        _cache->setFile(nullptr);
    }
    if (_file) {
        _file->close();
        KTReleaseAndClear(_file);
    }
    _isOpen = false;
}

namespace {

// Reads bytes at an offset; false when the file does not hold them all.
bool readAt(KTFile* file, int64_t offset, void* bytes, int64_t length)
{
    // readBytes takes its count as an int, so longer requests are refused instead of being cut by
    // the conversion.
    if (length < 0 || length > INT32_MAX)
        return false;
    // Each read seeks to an absolute offset first, so the readers may look ahead or back without
    // restoring the file position.
    file->seekToFileOffset64(offset);
    int n = int(length);
    return n == 0 || file->readBytes(bytes, &n);
}

ChunkBytes readChunk(KTFile* file, KTFilePath* path, int64_t offset, int64_t size)
{
    // The limit is tested before the buffer is sized; a header claiming 4 GB is refused without
    // allocating it.
    if (size > kMaximumMetadataChunk)
        raiseCannotRead(path, "metadata chunk too large");
    ChunkBytes chunk;
    // On return the buffer holds exactly size bytes, which lets callers check field offsets
    // against size alone.
    chunk.bytes.resize(size_t(size));
    if (!readAt(file, offset, chunk.bytes.data(), size))
        raiseCannotRead(path, "truncated chunk");
    return chunk;
}

// Where the chunk after one of the size at body begins: after its pad byte
// when the size is odd, as RIFF has it, unless the writer left the pad out:
// an identifier (four printable characters) right after the chunk, where
// none follows the pad byte, begins the next one.
int64_t nextChunkOffset(KTFile* file, int64_t body, int64_t size, int64_t end)
{
    // For a body at 100 with size 5 the next header is expected at 106, or at 105 if the pad is
    // missing. The result is never before the end of the chunk, so a walk over chunks always moves
    // forward.
    const int64_t padded = body + size + (size & 1);
    // With no room for another 8-byte header there is nothing to probe, and the caller's loop ends
    // on the padded offset.
    if ((size & 1) == 0 || padded + 8 > end)
        return padded;
    auto isIdentifierAt = [&](int64_t offset) {
        unsigned char id[4];
        return readAt(file, offset, id, 4) && std::all_of(id, id + 4, [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
    };
    // The padded position wins when both look like identifiers; the unpadded one is taken only if
    // the padded one does not.
    return !isIdentifierAt(padded) && isIdentifierAt(padded - 1) ? padded - 1 : padded;
}

// Cue points of a WAVE file, by id, with their label and length.
struct CuePoint {
    // A length of 0 makes the cue a marker, a larger one a region. The name stays null until a
    // label for the cue is found.
    int64_t frame = 0;
    int64_t length = 0;
    KTString* name = nullptr;
};

// Everything the header readers collect goes under this one dictionary: instrument and loop chunks
// by their identifier, markers and regions in lists. It is created on first use.
KTDictionary* chunksOf(KTDictionary* userInfo)
{
    KTDictionary* chunks = KTCast<KTDictionary>(userInfo->getObjectForKey(KTSTR("chunks")));
    if (!chunks) {
        chunks = KTDictionary::create();
        userInfo->setObjectForKey(chunks, KTSTR("chunks"));
    }
    return chunks;
}

// Finds or creates two levels, a holder dictionary under listKey and the list under itemsKey
// inside it. Since it is called only to add an item, it does not leave a new list empty.
KTList* listUnder(KTDictionary* chunks, const char* listKey, const char* itemsKey)
{
    KTDictionary* holder = KTCast<KTDictionary>(chunks->getObjectForKey(KTString::createWithCString(listKey)));
    if (!holder) {
        holder = KTDictionary::create();
        chunks->setObjectForKey(holder, KTString::createWithCString(listKey));
    }
    KTList* items = KTCast<KTList>(holder->getObjectForKey(KTString::createWithCString(itemsKey)));
    if (!items) {
        items = KTList::createWithObjects(nullptr);
        holder->setObjectForKey(items, KTString::createWithCString(itemsKey));
    }
    return items;
}

void addMarker(KTDictionary* userInfo, int64_t frame, KTString* name)
{
    KTDictionary* marker = KTDictionary::create();
    marker->setObjectForKey(KTNumber::createWithInt64Value(frame), KTSTR("frame"));
    // A marker always has both keys, with empty text for a missing name. Regions instead leave the
    // name key out.
    marker->setObjectForKey(name ? name : KTString::getEmptyString(), KTSTR("name"));
    listUnder(chunksOf(userInfo), "markerList", "markers")->addObject(marker);
}

void addRegion(KTDictionary* userInfo, KTDictionary* region)
{
    listUnder(chunksOf(userInfo), "regionList", "regions")->addObject(region);
}

} // namespace

void KTSoundFile::readHeader()
{
    unsigned char magic[12] = {};
    // RIFF and FORM files need 12 bytes to be recognised, the form type being at offset 8. Shorter
    // files go on to the tests below.
    if (_fileLength >= 12 && readAt(_file, 0, magic, 12)) {
        if (isId(magic, "RIFF") && isId(magic + 8, "WAVE"))
            return readWave();
        if (isId(magic, "FORM") && (isId(magic + 8, "AIFF") || isId(magic + 8, "AIFC")))
            return readAiff();
        // A known container with another form type is refused here, so it is not tried as bare
        // Sound Designer II samples.
        if (isId(magic, "RIFF") || isId(magic, "FORM"))
            raiseNotSupported(_filePath, "unknown form type");
    }
    // Four bytes are enough to choose this reader; readSnd itself reports a header that is cut
    // short.
    if (_fileLength >= 4 && readAt(_file, 0, magic, 4) && isId(magic, ".snd"))
        return readSnd();
    // Tried last because these files have no identifier in their data: only the resource fork
    // tells them apart.
    if (readSoundDesigner2())
        return;
    raiseNotSupported(_filePath, "not a sound file of a known format");
}

void KTSoundFile::finishReadingHeader()
{
    // The checks come first because the arithmetic below depends on them: a positive channel count
    // and sample size keep frameBytes above zero for the division.
    if (_channelCount <= 0)
        raiseCannotRead(_filePath, "no channels");
    if (_channelCount > kMaximumChannels)
        raiseNotSupported(_filePath, "too many channels");
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    // extendedToDouble relies on this.
    if (!(_sampleRate >= 1.0 && _sampleRate <= kMaximumSampleRate))
        raiseCannotRead(_filePath, "implausible sample rate");
    if (KTAudioBytesPerSampleForFormat(_sampleFormat) <= 0)
        raiseNotSupported(_filePath, "unsupported sample encoding");
    _channelFormat = _channelCount;
    // The offset is clamped first because the room left for the length is measured from it.
    _dataOffset = std::clamp<int64_t>(_dataOffset, 0, _fileLength);
    _dataLength = std::clamp<int64_t>(_dataLength, 0, _fileLength - _dataOffset);
    const int frameBytes = getBytesPerFrame();
    // Incomplete frames at the end are dropped: 1003 bytes of 4-byte frames give 250. A
    // _sampleCount of 0 means that the header announced none, and the available count is used.
    const int64_t available = _dataLength / frameBytes;
    // A frame count announced by the header is kept only as far as the data goes.
    _sampleCount = _sampleCount > 0 ? std::min(_sampleCount, available) : available;
    // The length is recomputed from the frames kept, so it is always a whole number of frames; 250
    // frames of 4 bytes leave 1000 of the 1003 bytes.
    _dataLength = _sampleCount * frameBytes;
}

//==============================================================================
// WAVE

void KTSoundFile::readWave()
{
    _fileFormat = KTSoundFileFormatWAVE;
    unsigned char header[12];
    readAt(_file, 0, header, 12);
    ChunkBytes riff;
    // The header is wrapped in a ChunkBytes only to reach the little-endian accessor.
    riff.bytes.assign(header, header + 12);
    // Sizes are unsigned 32-bit values widened to 64 bits, so adding offsets to them cannot wrap.
    const int64_t riffSize = riff.little<uint32_t>(4);
    // A writer that never patched the size leaves 0 or less than the chunks:
    // the file's end then bounds the walk.
    int64_t end = (riffSize >= 4 && 8 + riffSize <= _fileLength) ? 8 + riffSize : _fileLength;

    bool haveFormat = false, haveData = false;
    // Labels and lengths refer to cues by id, hence the map. It sorts by id, so cueOrder keeps the
    // order in which the file listed them.
    std::map<uint32_t, CuePoint> cues;
    std::vector<uint32_t> cueOrder;
    for (int64_t offset = 12; offset + 8 <= end;) {
        ChunkBytes head = readChunk(_file, _filePath, offset, 8);
        const int64_t size = head.little<uint32_t>(4);
        const int64_t body = offset + 8;
        const unsigned char* id = head.at(0);
        // Handled ahead of the bounds check below because sample data, unlike other chunks, may be
        // cut short by the end of the file.
        if (isId(id, "data")) {
            // Only the first data chunk supplies the samples; later ones are stepped over.
            if (!haveData) {
                haveData = true;
                _dataOffset = body;
                _dataLength = std::min(size, _fileLength - body);
            }
            // Data that runs past the end leaves no room for further chunks. The walk stops with
            // what it has, so the format chunk must have come earlier.
            if (body + size > _fileLength)
                break;
            offset = nextChunkOffset(_file, body, size, end);
            continue;
        }
        if (body + size > _fileLength)
            raiseCannotRead(_filePath, "chunk runs past the end of the file");
        if (isId(id, "fmt ")) {
            if (size < 16)
                raiseCannotRead(_filePath, "format chunk too short");
            // No field past byte 40 is used, so a longer format chunk is read only that far.
            ChunkBytes fmt = readChunk(_file, _filePath, body, std::min<int64_t>(size, 40));
            int tag = fmt.little<uint16_t>(0);
            _channelCount = fmt.little<uint16_t>(2);
            _sampleRate = fmt.little<uint32_t>(4);
            const int blockAlign = fmt.little<uint16_t>(12);
            const int bits = fmt.little<uint16_t>(14);
            // An extensible header keeps the real encoding in its subformat identifier, whose
            // first two bytes at offset 24 are the ordinary tag.
            if (tag == 0xFFFE) {
                if (size < 40)
                    raiseCannotRead(_filePath, "extensible format chunk too short");
                tag = fmt.little<uint16_t>(24);
            }
            // Checked here and not left to finishReadingHeader, because the next step divides by
            // it.
            if (_channelCount == 0)
                raiseCannotRead(_filePath, "no channels");
            const int containerBytes = blockAlign / _channelCount;
            // Two channels with block align 6 give 3-byte containers, which may hold 24 or 20
            // bits. Block align 5 fails, since 5 / 2 * 2 is 4.
            if (containerBytes * _channelCount != blockAlign || bits < 1 || bits > containerBytes * 8)
                raiseCannotRead(_filePath, "inconsistent sample size");
            // Indexed by container size, not by bits: 20-bit samples in 3 bytes are read as 24-bit
            // ones. Single bytes are unsigned in WAVE, unlike in AIFF.
            static constexpr KTAudioSampleFormat kIntegerFormats[] = {KTAudioSampleFormatUInt8,
                KTAudioSampleFormatInt16LE, KTAudioSampleFormatInt24LE, KTAudioSampleFormatInt32LE};
            if (tag == 1 && containerBytes >= 1 && containerBytes <= 4)
                _sampleFormat = kIntegerFormats[containerBytes - 1];
            else if (tag == 3 && containerBytes == 4)
                _sampleFormat = KTAudioSampleFormatFloatLE;
            else
                raiseNotSupported(_filePath, "unsupported WAVE encoding");
            haveFormat = true;
        } else if (isId(id, "inst") && size >= 7) {
            ChunkBytes inst = readChunk(_file, _filePath, body, 7);
            // The fields are signed bytes, so 0xFB must come out as -5 and not 251.
            auto value = [&](int i) { return int(int8_t(*inst.at(size_t(i)))); };
            // WAVE stores the gain as its third byte, while AIFF has it last as 16 bits. Passing
            // value(2) at the end brings both formats to the same parameter order.
            KTSoundFileInstrumentChunk* chunk = KTSoundFileInstrumentChunk::createWithParameter(
                KTSoundFileFormatWAVE, value(0), value(1), value(3), value(4), value(5), value(6), value(2));
            chunksOf(getUserInfo())->setObjectForKey(chunk, chunk->getIdentifier());
        } else if (isId(id, "acid") && size >= 24) {
            ChunkBytes acid = readChunk(_file, _filePath, body, 24);
            const uint32_t flags = acid.little<uint32_t>(0);
            KTRef<KTSoundFileAcidTimeAndScaleChunk> chunk =
                KTRef<KTSoundFileAcidTimeAndScaleChunk>::adopt(KTNewObject<KTSoundFileAcidTimeAndScaleChunk>());
            // Read as unsigned and capped before narrowing, so a huge count does not turn
            // negative. In the call below offset 18 goes before 16, because this chunk stores the
            // two time signature fields in the reverse of the order readAiff finds at 12 and 14.
            const int64_t beats = acid.little<uint32_t>(12);
            chunk->initWithLoop((flags & 1) == 0, int(std::min<int64_t>(beats, INT32_MAX)), acid.little<uint16_t>(18),
                acid.little<uint16_t>(16));
            chunk->setRootNoteAndTempo(acid.little<uint16_t>(4), acid.little<float>(20));
            chunksOf(getUserInfo())->setObjectForKey(chunk.get(), chunk->getIdentifier());
        } else if (isId(id, "bext") && size >= 346) {
            ChunkBytes bext = readChunk(_file, _filePath, body, 346);
            // The 64-bit time reference is stored with its low half first: low 1 and high 1 make
            // 4294967297. The mask on storing clears the top bit, so the time stamp is never
            // negative.
            const uint64_t reference = uint64_t(bext.little<uint32_t>(338)) | (uint64_t(bext.little<uint32_t>(342)) << 32);
            KTDictionary* region = KTDictionary::create();
            // No stopFrame is set yet, since the sample data and format may not have been read.
            // The pass at the end of this method fills it in.
            region->setObjectForKey(KTNumber::createWithInt64Value(0), KTSTR("startFrame"));
            region->setObjectForKey(KTNumber::createWithInt64Value(int64_t(reference & INT64_MAX)), KTSTR("userTimeStamp"));
            if (KTString* name = _filePath->getLastPathComponentWithoutExtension())
                region->setObjectForKey(name, KTSTR("name"));
            addRegion(getUserInfo(), region);
        } else if (isId(id, "cue ") && size >= 4) {
            ChunkBytes cue = readChunk(_file, _filePath, body, size);
            const uint32_t count = cue.little<uint32_t>(0);
            // Two cues need 2 * 24 + 4 = 52 bytes. The product is taken in 64 bits, so a count of
            // 0xFFFFFFFF cannot wrap to a small value and pass.
            if (int64_t(count) * 24 + 4 > size)
                raiseCannotRead(_filePath, "cue list longer than its chunk");
            for (uint32_t i = 0; i < count; i++) {
                const size_t at = 4 + size_t(i) * 24;
                const uint32_t cueId = cue.little<uint32_t>(at);
                // A repeated id keeps its first place in the order but takes the frame of its last
                // entry.
                if (!cues.count(cueId))
                    cueOrder.push_back(cueId);
                cues[cueId].frame = cue.little<uint32_t>(at + 20);
            }
        } else if (isId(id, "LIST") && size >= 4) {
            ChunkBytes list = readChunk(_file, _filePath, body, size);
            if (isId(list.at(0), "adtl")) {
                // Starts behind the four bytes of the list type and needs 8 bytes for each entry's
                // id and size.
                for (size_t at = 4; at + 8 <= list.size();) {
                    const size_t subSize = list.little<uint32_t>(at + 4);
                    const size_t subBody = at + 8;
                    // Comparing with the room left, instead of adding subSize to an offset, cannot
                    // overflow; the loop condition guarantees that subBody is within the list.
                    if (subSize > list.size() - subBody)
                        raiseCannotRead(_filePath, "label runs past its list");
                    const unsigned char* sub = list.at(at);
                    if ((isId(sub, "labl") || isId(sub, "note")) && subSize >= 4) {
                        const uint32_t cueId = list.little<uint32_t>(subBody);
                        // The count test comes first because indexing the map with an unknown id
                        // would add a cue.
                        if (isId(sub, "labl") && cues.count(cueId))
                            cues[cueId].name = stringOfBytes(list.at(subBody + 4), subSize - 4);
                    } else if (isId(sub, "ltxt") && subSize >= 8) {
                        const uint32_t cueId = list.little<uint32_t>(subBody);
                        // The length stands 4 bytes into the entry, behind the cue id, which is
                        // why subSize must be at least 8.
                        if (cues.count(cueId))
                            cues[cueId].length = list.little<uint32_t>(subBody + 4);
                    }
                    at = subBody + subSize + (subSize & 1);
                }
            }
        }
        offset = nextChunkOffset(_file, body, size, end);
    }
    if (!haveFormat)
        raiseCannotRead(_filePath, "no format chunk");
    if (!haveData)
        raiseCannotRead(_filePath, "no sample data");
    // Built only after the walk, because names and lengths arrive in chunks separate from the cue
    // positions. A cue at 1000 with length 500 becomes a region from 1000 to 1500; without a
    // length it becomes a marker.
    for (uint32_t cueId : cueOrder) {
        const CuePoint& point = cues[cueId];
        if (point.length > 0) {
            KTDictionary* region = KTDictionary::create();
            region->setObjectForKey(KTNumber::createWithInt64Value(point.frame), KTSTR("startFrame"));
            region->setObjectForKey(KTNumber::createWithInt64Value(point.frame + point.length), KTSTR("stopFrame"));
            if (point.name)
                region->setObjectForKey(point.name, KTSTR("name"));
            addRegion(getUserInfo(), region);
        } else {
            addMarker(getUserInfo(), point.frame, point.name);
        }
    }
    // A region made from the broadcast data covers the whole file.
    if (_userInfo) {
        if (KTDictionary* chunks = KTCast<KTDictionary>(_userInfo->getObjectForKey(KTSTR("chunks"))))
            if (KTDictionary* holder = KTCast<KTDictionary>(chunks->getObjectForKey(KTSTR("regionList"))))
                if (KTList* regions = KTCast<KTList>(holder->getObjectForKey(KTSTR("regions"))))
                    for (int i = 0; i < regions->getCount(); i++) {
                        auto* region = static_cast<KTDictionary*>(regions->getObjectAtIndex(i));
                        // A time stamp without a stopFrame marks the broadcast region, as the
                        // regions made from cues have a stopFrame and no time stamp.
                        if (region->getObjectForKey(KTSTR("userTimeStamp")) && !region->getObjectForKey(KTSTR("stopFrame"))) {
                            // Worked out from the raw fields because finishReadingHeader has not
                            // run yet. With 176400 data bytes, two channels and 2-byte samples,
                            // the region stops at frame 44100.
                            const int frameBytes = KTAudioBytesPerSampleForFormat(_sampleFormat) * _channelCount;
                            const int64_t frames = frameBytes > 0 ? _dataLength / frameBytes : 0;
                            region->setObjectForKey(KTNumber::createWithInt64Value(frames), KTSTR("stopFrame"));
                        }
                    }
    }
}

//==============================================================================
// AIFF and AIFC

void KTSoundFile::readAiff()
{
    _fileFormat = KTSoundFileFormatAIFF;
    unsigned char header[12];
    readAt(_file, 0, header, 12);
    _isAifc = isId(header + 8, "AIFC");
    // As in readWave, the announced size bounds the walk only if it fits inside the file;
    // otherwise the end of the file does.
    const int64_t formSize = KTReadBigEndian<uint32_t>(header + 4);
    int64_t end = (formSize >= 4 && 8 + formSize <= _fileLength) ? 8 + formSize : _fileLength;

    bool haveCommon = false, haveSound = false;
    int bits = 0;
    for (int64_t offset = 12; offset + 8 <= end;) {
        ChunkBytes head = readChunk(_file, _filePath, offset, 8);
        const int64_t size = head.big<uint32_t>(4);
        const int64_t body = offset + 8;
        const unsigned char* id = head.at(0);
        if (isId(id, "SSND")) {
            if (size < 8)
                raiseCannotRead(_filePath, "sound chunk too short");
            // The samples are preceded by an offset and a block size of 4 bytes each. A chunk of
            // size 4008 with offset 0 therefore holds 4000 bytes of samples.
            ChunkBytes ssnd = readChunk(_file, _filePath, body, 8);
            const int64_t skip = ssnd.big<uint32_t>(0);
            if (skip > size - 8)
                raiseCannotRead(_filePath, "sound data offset past its chunk");
            if (!haveSound) {
                haveSound = true;
                // The offset is limited to the file's length first, which keeps the length
                // computed from it from going negative when the data is cut off.
                _dataOffset = std::min(body + 8 + skip, _fileLength);
                _dataLength = std::min(size - 8 - skip, _fileLength - _dataOffset);
            }
            if (body + size > _fileLength)
                break;
            offset = nextChunkOffset(_file, body, size, end);
            continue;
        }
        if (body + size > _fileLength)
            raiseCannotRead(_filePath, "chunk runs past the end of the file");
        if (isId(id, "COMM")) {
            // AIFC adds a compression identifier at offset 18, so 4 more bytes are required there.
            if (size < 18 || (_isAifc && size < 22))
                raiseCannotRead(_filePath, "common chunk too short");
            ChunkBytes comm = readChunk(_file, _filePath, body, _isAifc ? 22 : 18);
            // Channels and bits are signed in this format: 0xFFFF reads as -1 and is refused by
            // the tests below.
            _channelCount = comm.big<int16_t>(0);
            _sampleCount = comm.big<uint32_t>(2);
            bits = comm.big<int16_t>(6);
            _sampleRate = extendedToDouble(comm.at(8));
            if (_channelCount <= 0)
                raiseCannotRead(_filePath, "no channels");
            if (bits < 1 || bits > 32)
                raiseNotSupported(_filePath, "unsupported sample size");
            // Bits are rounded up to whole bytes, so 12 bits take 2 and 20 bits take 3. The
            // integer format is then computed: sizes 2 to 4 map to 0 to 2, plus 16 for
            // little-endian, so 20-bit "sowt" gives 17. This depends on the numeric values of the
            // KTAudioSampleFormat constants.
            const int bytes = (bits + 7) / 8;
            bool little = false, isFloat = false;
            if (_isAifc) {
                const unsigned char* compression = comm.at(18);
                // "sowt" is "twos" spelled backwards and means byte-swapped integers, so the
                // samples are little-endian although the rest of the file is big-endian.
                if (isId(compression, "sowt"))
                    little = true;
                else if (isId(compression, "fl32") || isId(compression, "FL32"))
                    isFloat = true;
                else if (!isId(compression, "NONE") && !isId(compression, "twos"))
                    raiseNotSupported(_filePath, "unsupported AIFC compression");
            }
            if (isFloat)
                _sampleFormat = KTAudioSampleFormatFloatBE;
            else if (bytes == 1)
                _sampleFormat = KTAudioSampleFormatInt8;
            else
                _sampleFormat = (little ? 16 : 0) + (bytes - 2);
            haveCommon = true;
        } else if (isId(id, "INST") && size >= 8) {
            // Only the first 8 bytes are used, the last two of them as a signed 16-bit gain. The
            // loop fields behind them are not read.
            ChunkBytes inst = readChunk(_file, _filePath, body, 8);
            auto value = [&](int i) { return int(int8_t(*inst.at(size_t(i)))); };
            KTSoundFileInstrumentChunk* chunk = KTSoundFileInstrumentChunk::createWithParameter(KTSoundFileFormatAIFF,
                value(0), value(1), value(2), value(3), value(4), value(5), inst.big<int16_t>(6));
            chunksOf(getUserInfo())->setObjectForKey(chunk, chunk->getIdentifier());
        } else if (isId(id, "MARK") && size >= 2) {
            ChunkBytes mark = readChunk(_file, _filePath, body, size);
            const int count = mark.big<uint16_t>(0);
            size_t at = 2;
            for (int i = 0; i < count; i++) {
                // Seven bytes are the fixed part of an entry: a 2-byte id, a 4-byte frame and the
                // length of the name. Checking this on each turn stops a count that is larger than
                // the list.
                if (at + 7 > mark.size())
                    raiseCannotRead(_filePath, "marker list longer than its chunk");
                const int64_t frame = mark.big<uint32_t>(at + 2);
                // A 4-letter name takes 1 + 4 bytes, padded to 6, so the next entry is 12 bytes
                // on. A 3-letter name fills 4 bytes exactly and the step is 10.
                const size_t nameLength = *mark.at(at + 6);
                if (at + 7 + nameLength > mark.size())
                    raiseCannotRead(_filePath, "marker name runs past its chunk");
                addMarker(getUserInfo(), frame, stringOfBytes(mark.at(at + 7), nameLength));
                // The count byte and the text together take an even length.
                at += 6 + ((nameLength + 2) & ~size_t(1));
            }
        } else if (isId(id, "basc") && size >= 18) {
            ChunkBytes basc = readChunk(_file, _filePath, body, 18);
            KTRef<KTSoundFileAppleLoopTimeAndScaleChunk> chunk = KTRef<KTSoundFileAppleLoopTimeAndScaleChunk>::adopt(
                KTNewObject<KTSoundFileAppleLoopTimeAndScaleChunk>());
            // Capped like the beats of the "acid" chunk, so the conversion to int cannot turn
            // negative.
            const int64_t beats = basc.big<uint32_t>(4);
            // Loop type 1 is a one-shot.
            chunk->initWithLoop(basc.big<uint16_t>(16) != 1, int(std::min<int64_t>(beats, INT32_MAX)),
                basc.big<uint16_t>(12), basc.big<uint16_t>(14));
            chunk->setRootNoteAndScaleType(basc.big<uint16_t>(8), basc.big<uint16_t>(10));
            chunksOf(getUserInfo())->setObjectForKey(chunk.get(), chunk->getIdentifier());
        }
        // The offset grows by at least the 8 header bytes on each turn, so chunks of size 0 cannot
        // stall the walk.
        offset = body + size + (size & 1);
    }
    if (!haveCommon)
        raiseCannotRead(_filePath, "no common chunk");
    if (!haveSound) {
        // A file that announces no frames may leave the sound chunk out and opens as empty, with
        // its data placed at the end of the file.
        if (_sampleCount > 0)
            raiseCannotRead(_filePath, "no sound data");
        _dataOffset = _fileLength;
        _dataLength = 0;
    }
    // finishReadingHeader takes a count of 0 as not announced and would use all the data there is;
    // a data length of 0 makes its result 0 as well.
    if (_sampleCount == 0) {
        // No frames announced: nothing is read, whatever the sound chunk holds.
        _dataLength = 0;
    }
}

//==============================================================================
// SND

void KTSoundFile::readSnd()
{
    _fileFormat = KTSoundFileFormatSND;
    if (_fileLength < 24)
        raiseCannotRead(_filePath, "header cut short");
    ChunkBytes header = readChunk(_file, _filePath, 0, 24);
    const int64_t offset = header.big<uint32_t>(4);
    const int64_t size = header.big<uint32_t>(8);
    const uint32_t encoding = header.big<uint32_t>(12);
    _sampleRate = header.big<uint32_t>(16);
    // Kept in 64 bits until the limit has been tested, since a value such as 0xFFFFFFFF would
    // become negative as an int.
    const int64_t channels = header.big<uint32_t>(20);
    // The fixed header takes 24 bytes, so samples cannot start earlier. An offset equal to the
    // file's length is accepted and gives an empty sound.
    if (offset < 24 || offset > _fileLength)
        raiseCannotRead(_filePath, "data offset outside the file");
    if (channels == 0)
        raiseCannotRead(_filePath, "no channels");
    if (channels > kMaximumChannels)
        raiseNotSupported(_filePath, "too many channels");
    _channelCount = int(channels);
    // The numbers are the encodings of the SND format itself. Compressed ones such as 1, mu-law,
    // end in the default case.
    switch (encoding) {
    case 2: _sampleFormat = KTAudioSampleFormatInt8; break;
    case 3: _sampleFormat = KTAudioSampleFormatInt16BE; break;
    case 4: _sampleFormat = KTAudioSampleFormatInt24BE; break;
    case 5: _sampleFormat = KTAudioSampleFormatInt32BE; break;
    case 6: _sampleFormat = KTAudioSampleFormatFloatBE; break;
    default: raiseNotSupported(_filePath, "unsupported SND encoding");
    }
    _dataOffset = offset;
    // A size of all ones is the format's way of saying unknown, and the data then reaches to the
    // end of the file. A stated size is cut to what the file holds.
    _dataLength = size == 0xFFFFFFFF ? _fileLength - offset : std::min(size, _fileLength - offset);
    // The header has no frame count, so finishReadingHeader derives it from the data length.
    _sampleCount = 0;
}

//==============================================================================
// Sound Designer II

bool KTSoundFile::readSoundDesigner2()
{
    // Returning false means "not this format" and lets readHeader raise its general exception.
    // Once the three resources are found, bad values raise here instead.
    auto* hfsPath = KTCast<KTHFSFilePath>(_filePath);
    std::optional<std::string> unixPath = hfsPath ? hfsPath->getUnixPath() : std::nullopt;
    if (!unixPath)
        return false;
    std::vector<std::uint8_t> fork;
    if (Platform::readResourceFork(*unixPath, fork) != 0 || fork.empty())
        return false;
    auto resources = Platform::parseResourceFork(fork);
    if (!resources)
        return false;
    std::map<std::string, std::string> values;
    // The type is built from its four characters with the same big-endian reading, so that it
    // compares as a number with resource.type.
    const uint32_t stringType = KTReadBigEndian<uint32_t>(reinterpret_cast<const unsigned char*>("STR "));
    for (const Platform::Resource& resource : *resources) {
        // Empty data must be skipped because the next step reads its first byte.
        if (resource.type != stringType || !resource.name || resource.data.empty())
            continue;
        // The value is a Pascal string, a length byte followed by the text: 05 and "44100". A
        // length byte larger than the data behind it is cut to what is there.
        const size_t length = std::min<size_t>(resource.data[0], resource.data.size() - 1);
        values[std::string(resource.name->begin(), resource.name->end())] =
            std::string(resource.data.begin() + 1, resource.data.begin() + 1 + long(length));
    }
    if (!values.count("sample-size") || !values.count("sample-rate") || !values.count("channels"))
        return false;
    _fileFormat = KTSoundFileFormatSD2;
    // The size is in bytes, not bits. Text that is no number gives 0 for all three values: the
    // size and channel checks refuse it here, and finishReadingHeader refuses a rate of 0.
    const long sampleSize = std::strtol(values["sample-size"].c_str(), nullptr, 10);
    const long channels = std::strtol(values["channels"].c_str(), nullptr, 10);
    _sampleRate = std::strtod(values["sample-rate"].c_str(), nullptr);
    if (channels <= 0)
        raiseCannotRead(_filePath, "no channels");
    if (channels > kMaximumChannels)
        raiseNotSupported(_filePath, "too many channels");
    _channelCount = int(channels);
    switch (sampleSize) {
    case 1: _sampleFormat = KTAudioSampleFormatInt8; break;
    case 2: _sampleFormat = KTAudioSampleFormatInt16BE; break;
    case 3: _sampleFormat = KTAudioSampleFormatInt24BE; break;
    default: raiseNotSupported(_filePath, "unsupported Sound Designer II sample size");
    }
    // The data fork has no header, so the samples start at its first byte and fill the file.
    _dataOffset = 0;
    _dataLength = _fileLength;
    _sampleCount = 0;
    return true;
}
