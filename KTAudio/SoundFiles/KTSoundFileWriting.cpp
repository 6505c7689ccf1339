// The writers of KTSoundFile and its asynchronous write ring. A file is
// written through KTFile's temporary file: the header goes out first with the
// sizes known so far, the samples follow, and close appends the chunks of the
// user info, rewrites the header with the final sizes and only then puts the
// file in place of any old one.
#include "KTAudio/SoundFiles/KTSoundFile.h"

#include "KTAudio/SoundFiles/KTSoundFileChunks.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Files/KTFile.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMainLoop.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Platform/Files/PlatformFileMetadata.h"
#include "Platform/Files/PlatformResourceFork.h"
#include "Platform/Files/PlatformSafeFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Bookkeeping for one file on disk. An interleaved sound has a single Output with every channel; a
// split one has an Output per channel. The file and path references are dropped by close, or by
// the guard in initForWritingAtPathWithFormat when creation raises.
struct KTSoundFile::Output {
    KTFile* file = nullptr;
    KTFilePath* path = nullptr;
    int channels = 0;
    // Index into the caller's buffers of the first channel stored here. It is 0 for an interleaved
    // file and i for file i of a split set.
    int firstChannel = 0;
    // Length of the header, and so the offset of the first sample byte. It stays 0 for Sound
    // Designer II, whose header is empty.
    int64_t dataStart = 0;
    // Sample bytes written so far, without the pad byte that follows an odd count.
    int64_t dataBytes = 0;
    int64_t frames = 0;
    // Bytes of the chunks behind the samples, again without the pad byte. writeHeader adds this to
    // the total size, so it must be set before the final header is written.
    int64_t trailingBytes = 0;
    // The file's position is where the next frames go (after frames were
    // appended and nothing else moved it), so appending needs no seek.
    bool atDataEnd = false;
};

namespace {

// Every size field of the formats is 32 bits: the data stops well before.
constexpr int64_t kMaximumDataBytes = 0xFFFFFFFFLL - (1 << 20);

[[noreturn]] void raiseWriteError(KTFilePath* path, const char* why)
{
    KTException::raiseFormat(KTSTR("KTFileException"), "Cannot write %s: %s",
        path && path->getPosixPath() ? path->getPosixPath()->getCString() : "?", why);
}

// Why a finished file could not be put in place of the old one: the writer's
// refusal of the target (made read-only, another user's file in a sticky
// folder, append-only, its folder gone) or what the system said of the close
// or the rename.
std::string describeKeepFailure(KTFilePath* path, int error)
{
    // An empty target leaves no path to describe, so the refusal cases below then fall through to
    // the system's wording.
    const std::string target = path && path->getPosixPath() ? KTSystemTextForString(path->getPosixPath()) : std::string();
    switch (error) {
    case 0:
        // No error code gives an empty text, which makes close use its general message.
        return std::string();
    case EISDIR:
    case Platform::SafeFileWriter::kNotRegularFile:
    case Platform::SafeFileWriter::kDanglingLink:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
        if (!target.empty())
            return "it " + Platform::SafeFileWriter::describeRefusal(target, error);
        break;
    default:
        break;
    }
    std::string reason = std::strerror(error);
    // The reason lands in mid-sentence, so its capital is lowered, but only when a small letter
    // follows: "No space" becomes "no space", while "I/O error" keeps its capital.
    if (reason.size() > 1 && reason[0] >= 'A' && reason[0] <= 'Z' && reason[1] >= 'a' && reason[1] <= 'z')
        reason[0] = char(reason[0] - 'A' + 'a');
    return "it could not be put in place (" + reason + ")";
}

// What the system said of the write that just failed ("no space left on
// device", "file too large"), else the text given.
const char* systemReasonOr(const char* otherwise)
{
    // errno is read before any other call can change it. The caller sets it to 0 ahead of the
    // write, so 0 here means the system gave no reason.
    const int error = errno;
    if (error == 0)
        return otherwise;
    // The returned pointer refers to this buffer, so the text holds until the next call on the
    // same thread. Messages over 127 characters are cut.
    static thread_local char reason[128];
    std::snprintf(reason, sizeof reason, "%s", std::strerror(error));
    if (reason[0] >= 'A' && reason[0] <= 'Z' && reason[1] >= 'a' && reason[1] <= 'z')
        reason[0] = char(reason[0] - 'A' + 'a');
    return reason;
}

// Writes the 80-bit big-endian extended float in which AIFF keeps its sample rate. Zero, negative,
// infinite and NaN values come out as ten zero bytes.
void putExtended(unsigned char* out, double value)
{
    std::memset(out, 0, 10);
    if (!(value > 0.0) || !std::isfinite(value))
        return;
    int exponent = 0;
    // frexp yields a fraction from 0.5 up to 1, so scaling it by 2^64 sets the top bit, which this
    // format stores explicitly. The exponent drops by one to match. For 44100 the fraction is
    // about 0.6729 and the exponent 16, giving 0x400E and then 0xAC44 followed by six zero bytes.
    const double fraction = std::frexp(value, &exponent);
    KTWriteBigEndian<uint16_t>(out, uint16_t(exponent - 1 + 16383));
    KTWriteBigEndian<uint64_t>(out + 2, uint64_t(std::ldexp(fraction, 64)));
}

// Looks the chunk up under "chunks" in the user info. A null result means there is no instrument
// to write, and writeTrailingChunks then leaves its chunk out.
KTSoundFileInstrumentChunk* instrumentChunkOf(KTDictionary* userInfo)
{
    KTDictionary* chunks = userInfo ? KTCast<KTDictionary>(userInfo->getObjectForKey(KTSTR("chunks"))) : nullptr;
    return chunks ? KTCast<KTSoundFileInstrumentChunk>(chunks->getObjectForKey(KTSTR("KTSoundFileInstrumentChunk")))
                  : nullptr;
}

// The time stamp of the first region, when it has one.
KTNumber* timeStampOf(KTDictionary* userInfo)
{
    KTDictionary* chunks = userInfo ? KTCast<KTDictionary>(userInfo->getObjectForKey(KTSTR("chunks"))) : nullptr;
    KTDictionary* holder = chunks ? KTCast<KTDictionary>(chunks->getObjectForKey(KTSTR("regionList"))) : nullptr;
    KTList* regions = holder ? KTCast<KTList>(holder->getObjectForKey(KTSTR("regions"))) : nullptr;
    // The count is checked first because an empty region list has no object at index 0.
    KTDictionary* first = regions && regions->getCount() > 0 ? KTCast<KTDictionary>(regions->getObjectAtIndex(0)) : nullptr;
    return first ? KTCast<KTNumber>(first->getObjectForKey(KTSTR("userTimeStamp"))) : nullptr;
}

// The stored form of a host-order code in a file format; -1 when the format
// cannot hold it.
KTAudioSampleFormat storedFormatFor(KTSoundFileFormat fileFormat, KTAudioSampleFormat native)
{
    switch (fileFormat) {
    case KTSoundFileFormatWAVE:
        switch (native) {
        // WAVE keeps 8-bit samples unsigned, unlike the wider integer sizes, so this case changes
        // the sign convention and not just the byte order.
        case KTAudioSampleFormatInt8: return KTAudioSampleFormatUInt8;
        case KTAudioSampleFormatInt16: return KTAudioSampleFormatInt16LE;
        case KTAudioSampleFormatInt24: return KTAudioSampleFormatInt24LE;
        case KTAudioSampleFormatInt32: return KTAudioSampleFormatInt32LE;
        case KTAudioSampleFormatFloat: return KTAudioSampleFormatFloatLE;
        default: return -1;
        }
    case KTSoundFileFormatAIFF:
    case KTSoundFileFormatSND:
    case KTSoundFileFormatSD2:
        switch (native) {
        case KTAudioSampleFormatInt8: return KTAudioSampleFormatInt8;
        case KTAudioSampleFormatInt16: return KTAudioSampleFormatInt16BE;
        case KTAudioSampleFormatInt24: return KTAudioSampleFormatInt24BE;
        // The three big-endian formats differ here and in the next case: Sound Designer II takes
        // no 32-bit integers, and only AIFF takes floats, for which the header switches to AIFC.
        case KTAudioSampleFormatInt32: return fileFormat == KTSoundFileFormatSD2 ? -1 : KTAudioSampleFormatInt32BE;
        case KTAudioSampleFormatFloat: return fileFormat == KTSoundFileFormatAIFF ? KTAudioSampleFormatFloatBE : -1;
        default: return -1;
        }
    default:
        return -1;
    }
}

// ".../Name.ext" gives ".../Name.L.ext" and ".../Name.R.ext" for a stereo
// pair, ".../Name.1.ext" and onwards for more channels.
KTFilePath* channelPath(KTFilePath* path, int channel, int channels)
{
    KTString* base = path->getLastPathComponentWithoutExtension();
    KTString* extension = path->getFileExtension();
    KTString* tag = channels == 2 ? KTString::createWithCString(channel == 0 ? "L" : "R")
                                  : KTString::createWithFormat("%d", channel + 1);
    // Without an extension the second form avoids a trailing dot: "Take" gives "Take.L".
    KTString* name = extension && extension->getLength() > 0
        ? KTString::createWithFormat("%@.%@.%@", base, tag, extension)
        : KTString::createWithFormat("%@.%@", base, tag);
    // The channel files sit in the same folder as the path that was asked for.
    return path->getDirectory()->getSubpath(name);
}

} // namespace

//==============================================================================
// Creating

void KTSoundFile::initForWritingAtPathWithFormat(KTFilePath* path, KTSoundFileFormat fileFormat,
    KTAudioChannelFormat channelFormat, double sampleRate, KTAudioSampleFormat sampleFormat, KTSoundFileLayout layout,
    KTDictionary* userInfo)
{
    KTAssert(path);
    KTAssert(!_isOpen);
    const int channels = KTAudioChannelCountForFormat(channelFormat);
    // The requested code is first brought to host order and then mapped to what the file format
    // stores, so _sampleFormat can differ from the argument.
    const KTAudioSampleFormat stored = storedFormatFor(fileFormat, KTAudioNativeSampleFormat(sampleFormat));
    // This and the next three checks run before any member is changed, so a refused call leaves
    // the object as it was.
    if (stored < 0)
        KTException::raiseFormat(KTSTR("KTSoundFileFormatNotSupportedException"),
            "Sample format %d cannot be written in file format %d", int(sampleFormat), int(fileFormat));
    // The upper limit matches the fixed array of 256 channel pointers in writeQueuedBlocks.
    // Raising one means raising the other.
    if (channels < 1 || channels > 256)
        KTException::raiseFormat(KTSTR("KTSoundFileFormatNotSupportedException"), "Cannot write %d channels", channels);
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(sampleRate >= 1.0 && sampleRate <= 10000000.0))
        KTException::raiseFormat(KTSTR("KTSoundFileFormatNotSupportedException"), "Cannot write a rate of %g Hz", sampleRate);
    if (layout != KTSoundFileLayoutInterleaved && layout != KTSoundFileLayoutSplit)
        KTException::raiseFormat(KTSTR("KTSoundFileFormatNotSupportedException"), "Unknown file layout %d", int(layout));

    KTAssign(_filePath, path);
    _fileFormat = fileFormat;
    // One channel has nothing to split, so a mono sound goes to the given path itself, without a
    // channel tag in its name.
    _layout = channels == 1 ? KTSoundFileLayoutInterleaved : layout;
    _channelFormat = channelFormat;
    _channelCount = channels;
    _sampleFormat = stored;
    _sampleRate = sampleRate;
    _sampleCount = 0;
    // Plain AIFF holds integers only. Float samples need the AIFC form, with the extra chunk and
    // fields that writeHeader adds for this flag.
    _isAifc = fileFormat == KTSoundFileFormatAIFF && stored == KTAudioSampleFormatFloatBE;
    _isWriting = true;
    KTAssign(_userInfo, userInfo);

    // Cleans up when anything below raises: its destructor runs during unwinding and empties
    // _outputs. _isOpen is still false at that point, so a later close returns at once.
    struct AbortOnRaise {
        KTSoundFile* soundFile;
        bool done = false;
        ~AbortOnRaise()
        {
            if (done)
                return;
            // The temporary files are dropped; nothing replaces an old file.
            for (Output* output : soundFile->_outputs) {
                KTReleaseAndClear(output->file);
                KTReleaseAndClear(output->path);
                delete output;
            }
            soundFile->_outputs.clear();
        }
    } guard{this};

    const int files = _layout == KTSoundFileLayoutSplit ? channels : 1;
    if (_layout == KTSoundFileLayoutSplit) {
        KTReleaseAndClear(_channelPaths);
        _channelPaths = KTNewObject<KTList>();
    }
    for (int i = 0; i < files; i++) {
        auto* output = new Output;
        // Listed before anything below can raise, so that the guard finds and deletes it.
        _outputs.push_back(output);
        // Four split channels give four outputs with one channel each and firstChannel 0 to 3;
        // interleaved, they give one output with four channels starting at 0.
        output->channels = files == 1 ? channels : 1;
        output->firstChannel = files == 1 ? 0 : i;
        KTAssign(output->path, files == 1 ? path : channelPath(path, i, channels));
        if (_channelPaths)
            _channelPaths->addObject(output->path);
        KTFile* file = KTFile::createForWritingAtPath(output->path);
        if (!file)
            KTException::raiseFormat(KTSTR("KTSoundFileCannotOpenFileException"), "Cannot create %s",
                output->path->getPosixPath() ? output->path->getPosixPath()->getCString() : "?");
        KTAssign(output->file, file);
        // This first header holds zero counts and mainly reserves the space. The offset reached
        // after it becomes dataStart, so the header written again at close must have exactly the
        // same length.
        writeHeader(*output, output->channels, false);
        output->dataStart = output->file->getOffsetInFile64();
    }
    // Disarms the guard once every file exists and has its header; from here on close owns the
    // cleanup.
    guard.done = true;
    _isOpen = true;
}

// Runs once at creation and again from close with the real counts. The length depends only on the
// file and sample format, so the second pass overwrites the first without touching the samples. It
// leaves the position behind the header, which is why atDataEnd is cleared.
void KTSoundFile::writeHeader(Output& output, int channels, bool final)
{
    (void)final;
    KTFile* file = output.file;
    output.atDataEnd = false;
    file->seekToFileOffset64(0);
    const int bytesPerSample = KTAudioBytesPerSampleForFormat(_sampleFormat);
    const int64_t pad = output.dataBytes & 1;
    // Size of the whole file. Five frames of 8-bit mono WAVE without chunks make 44 + 5 + 1 + 0 =
    // 50, and the RIFF size becomes 42, since it leaves out the first eight bytes.
    const int64_t end = output.dataStart + output.dataBytes + pad + output.trailingBytes;
    bool ok = true;
    switch (_fileFormat) {
    case KTSoundFileFormatWAVE: {
        const bool isFloat = _sampleFormat == KTAudioSampleFormatFloatLE;
        file->setEndian(0);
        // 58 bytes for float and 44 for integers. Float has a format chunk two bytes longer and a
        // 12-byte "fact" chunk.
        const int headerBytes = isFloat ? 12 + 26 + 12 + 8 : 12 + 24 + 8;
        // On the first pass end is still 0, so the header's own length stands in and the size
        // never goes negative. The cast through uint32_t keeps sizes above 2 GB intact in the
        // signed field.
        ok = file->writeBytes("RIFF", 4) && file->writeInt(int32_t(uint32_t(std::max<int64_t>(end, headerBytes) - 8)))
            && file->writeBytes("WAVE", 4) && file->writeBytes("fmt ", 4) && file->writeInt(isFloat ? 18 : 16)
            && file->writeShort(isFloat ? 3 : 1) && file->writeShort(int16_t(channels))
            && file->writeInt(int32_t(std::lround(_sampleRate)))
            && file->writeInt(int32_t(std::lround(_sampleRate) * channels * bytesPerSample))
            && file->writeShort(int16_t(channels * bytesPerSample)) && file->writeShort(int16_t(bytesPerSample * 8));
        // Float files carry their frame count in a "fact" chunk.
        if (ok && isFloat)
            ok = file->writeShort(0) && file->writeBytes("fact", 4) && file->writeInt(4)
                && file->writeInt(int32_t(uint32_t(output.frames)));
        // The data size leaves out the pad byte, as RIFF requires, although the RIFF size above
        // counts it.
        ok = ok && file->writeBytes("data", 4) && file->writeInt(int32_t(uint32_t(output.dataBytes)));
        break;
    }
    case KTSoundFileFormatAIFF: {
        file->setEndian(1);
        unsigned char rate[10];
        putExtended(rate, _sampleRate);
        // AIFC adds a four-byte compression type and a 22-byte name to the 18 common bytes, 44 in
        // all.
        const int commBytes = _isAifc ? 18 + 4 + 22 : 18;
        // Comes to 54 bytes for AIFF and 92 for AIFC. The closing 16 are the SSND id, its size and
        // its two zero fields.
        const int headerBytes = 12 + (_isAifc ? 12 : 0) + 8 + commBytes + 16;
        ok = file->writeBytes("FORM", 4) && file->writeInt(int32_t(uint32_t(std::max<int64_t>(end, headerBytes) - 8)))
            && file->writeBytes(_isAifc ? "AIFC" : "AIFF", 4);
        if (ok && _isAifc)
            ok = file->writeBytes("FVER", 4) && file->writeInt(4) && file->writeInt(int32_t(0xA2805140u));
        ok = ok && file->writeBytes("COMM", 4) && file->writeInt(commBytes) && file->writeShort(int16_t(channels))
            && file->writeInt(int32_t(uint32_t(output.frames))) && file->writeShort(int16_t(bytesPerSample * 8))
            && file->writeBytes(rate, 10);
        if (ok && _isAifc) {
            // A Pascal string: the length byte 0x15 is 21, the number of characters after it, so
            // 22 bytes in all and an even chunk. The literal is split because the hex escape would
            // otherwise swallow the digits "32".
            static const char name[] = "\x15" "32-bit floating point";
            ok = file->writeBytes("fl32", 4) && file->writeBytes(name, 22);
        }
        // The chunk size covers the offset and block size fields, eight bytes, as well as the
        // samples.
        ok = ok && file->writeBytes("SSND", 4) && file->writeInt(int32_t(uint32_t(8 + output.dataBytes)))
            && file->writeInt(0) && file->writeInt(0);
        break;
    }
    case KTSoundFileFormatSND: {
        file->setEndian(1);
        // 8-bit is encoding 2; 16, 24 and 32 bits are 3, 4 and 5. The subtraction relies on the
        // three big-endian codes having consecutive values.
        const int encoding = _sampleFormat == KTAudioSampleFormatInt8 ? 2 : 3 + (_sampleFormat - KTAudioSampleFormatInt16BE);
        // 24 is the length of this header, six fields of four bytes, and so the offset of the
        // samples.
        ok = file->writeBytes(".snd", 4) && file->writeInt(24) && file->writeInt(int32_t(uint32_t(output.dataBytes)))
            && file->writeInt(encoding) && file->writeInt(int32_t(std::lround(_sampleRate))) && file->writeInt(channels);
        break;
    }
    default:
        // Sound Designer II keeps everything but the samples in the resource fork.
        break;
    }
    if (!ok)
        raiseWriteError(output.path, "cannot write the header");
}

//==============================================================================
// Appending

void KTSoundFile::appendSamples(float** buffers, int frames)
{
    // Between startAsynchronousWriting and stopAsynchronousWriting the frames go through the ring,
    // which keeps them in order with blocks already queued. Otherwise they are written at once.
    if (_ring) {
        appendSamplesAsynchronously(buffers, frames);
        return;
    }
    writeInterleavedFrames(buffers, frames);
}

// Takes one buffer per channel, converts in passes of up to 4096 frames and writes each pass with
// one call. Both the direct path and the drained ring end up here. Raises on failure.
void KTSoundFile::writeInterleavedFrames(float** buffers, int frames)
{
    KTAssert(_isOpen && _isWriting);
    KTAssert(buffers && frames >= 0);
    const int bytesPerSample = KTAudioBytesPerSampleForFormat(_sampleFormat);
    const float maximum = KTAudioMaxFloatValueForFormat(_sampleFormat);
    constexpr int kFramesPerPass = 4096;
    for (Output* output : _outputs) {
        const int frameBytes = bytesPerSample * output->channels;
        // Tested per file before any of its samples are written. For 16-bit stereo, four bytes a
        // frame, the limit is 1073479679 frames. The megabyte held back leaves room for the header
        // and chunks.
        if (output->dataBytes + int64_t(frames) * frameBytes > kMaximumDataBytes)
            raiseWriteError(output->path, "the file would exceed the format's 4 GB");
        _writeScratch.resize(size_t(kFramesPerPass) * size_t(frameBytes));
        _clipScratch.resize(kFramesPerPass);
        // Needed for the first frames after a header was written and after a write that failed.
        if (!output->atDataEnd)
            output->file->seekToFileOffset64(output->dataStart + output->dataBytes);
        // Stays false if a write below raises, so the next append seeks back to the end of the
        // counted data and overwrites a half-written pass.
        output->atDataEnd = false;
        for (int done = 0; done < frames;) {
            const int n = std::min(kFramesPerPass, frames - done);
            for (int c = 0; c < output->channels; c++) {
                const float* source = buffers[output->firstChannel + c] + done;
                // Clipped on a copy: the caller's buffers stay as they are.
                std::copy(source, source + n, _clipScratch.begin());
                // Formats with a limit this large need no clipping, so their samples are neither
                // changed nor counted.
                if (maximum < 1e30f) {
                    // Counted on the source, before clipping hides the evidence. The negated test
                    // counts NaN too.
                    _clippedSamples += std::count_if(source, source + n, [maximum](float x) { return !(std::fabs(x) <= maximum); });
                    KTAudioClipSamples(_clipScratch.data(), n, 1, maximum);
                }
                // The clipped channel is read with a step of 1 and placed with a step of the
                // file's channel count, starting at c. In stereo, sample 2 of the right channel
                // goes to slot 2 * 2 + 1 = 5.
                KTAudioConvertSampleFormat(_clipScratch.data(), KTAudioSampleFormatFloat, 1, 0, _writeScratch.data(),
                    _sampleFormat, output->channels, c, n);
            }
            // Cleared so that a stale code from an earlier call is not reported as the reason for
            // this write.
            errno = 0;
            if (!output->file->writeBytes(_writeScratch.data(), n * frameBytes))
                raiseWriteError(output->path, systemReasonOr("write failed"));
            // The counters advance only after a pass was written, so the sizes in the final header
            // describe samples that are in the file.
            output->dataBytes += int64_t(n) * frameBytes;
            output->frames += n;
            done += n;
        }
        output->atDataEnd = true;
    }
    // Counted once per call and not per file, because all split files hold the same frames.
    _sampleCount += frames;
}

//==============================================================================
// Closing

void KTSoundFile::writeTrailingChunks(Output& output)
{
    KTFile* file = output.file;
    output.atDataEnd = false;
    file->seekToFileOffset64(output.dataStart + output.dataBytes);
    bool ok = true;
    // Chunks must start at an even offset, so odd sample data is followed by one zero byte.
    if (output.dataBytes & 1)
        ok = file->writeByte(0);
    // Starts behind the pad byte, because writeHeader adds that byte separately and would
    // otherwise count it twice.
    const int64_t start = output.dataStart + output.dataBytes + (output.dataBytes & 1);
    KTSoundFileInstrumentChunk* instrument = instrumentChunkOf(_userInfo);
    if (_fileFormat == KTSoundFileFormatWAVE) {
        file->setEndian(0);
        if (ok && instrument) {
            const char bytes[8] = {char(instrument->getBaseNote()), char(instrument->getDetune()),
                char(instrument->getGain()), char(instrument->getLowNote()), char(instrument->getHighNote()),
                char(instrument->getLowVelocity()), char(instrument->getHighVelocity()), 0};
            // The chunk declares seven bytes but eight are written: the last is the pad for the
            // odd size.
            ok = file->writeBytes("inst", 4) && file->writeInt(7) && file->writeBytes(bytes, 8);
        }
        if (ok) {
            if (KTNumber* stamp = timeStampOf(_userInfo)) {
                // All zero to begin with, so the text fields of the broadcast chunk stay empty and
                // only the time reference and version are filled in.
                unsigned char bext[602] = {};
                const uint64_t reference = uint64_t(stamp->getInt64Value());
                // Stores the stamp with its lowest byte first. 48000 is 0xBB80 and becomes 80 BB
                // followed by six zero bytes.
                for (int i = 0; i < 8; i++)
                    bext[338 + i] = uint8_t(reference >> (8 * i));
                bext[346] = 1; // version
                ok = file->writeBytes("bext", 4) && file->writeInt(602) && file->writeBytes(bext, 602);
            }
        }
    } else if (_fileFormat == KTSoundFileFormatAIFF && instrument) {
        file->setEndian(1);
        // Only the first eight bytes are set, six here and the 16-bit gain below. The other twelve
        // are the two loops, left zero for no looping.
        unsigned char bytes[20] = {uint8_t(instrument->getBaseNote()), uint8_t(instrument->getDetune()),
            uint8_t(instrument->getLowNote()), uint8_t(instrument->getHighNote()), uint8_t(instrument->getLowVelocity()),
            uint8_t(instrument->getHighVelocity())};
        KTWriteBigEndian<int16_t>(bytes + 6, int16_t(instrument->getGain()));
        ok = ok && file->writeBytes("INST", 4) && file->writeInt(20) && file->writeBytes(bytes, 20);
    }
    if (!ok)
        raiseWriteError(output.path, "cannot write the chunks");
    output.trailingBytes = file->getOffsetInFile64() - start;
}

// Does nothing when the file is not open, so calling it twice is harmless. For a written file the
// order matters: queued blocks first, then the chunks, then the header that counts them both, and
// last the close that puts the file in place.
void KTSoundFile::close()
{
    if (!_isOpen)
        return;
    if (!_isWriting) {
        closeFiles();
        return;
    }
    // May raise if the last blocks cannot be written. The ring is gone by then but the outputs
    // remain, so another close skips this step and finishes the files.
    if (_ring)
        stopAsynchronousWriting();
    bool failed = false;
    std::string failedWhy;
    // The exception is held back so that every output can still be released. One failure here
    // applies to the whole set: no file of a split sound is kept.
    KTException* failure = KTCatchException([&] {
        for (Output* output : _outputs) {
            writeTrailingChunks(*output);
            writeHeader(*output, output->channels, true);
        }
    });
    // Keeps the exception alive across the loop below; the autorelease before it is raised again
    // balances this.
    if (failure)
        failure->retain();
    for (Output* output : _outputs) {
        // A file whose finishing failed is dropped whole; an old file stays.
        if (failure)
            output->file->close(), failed = true;
        else if (!output->file->close()) {
            failed = true;
            failedWhy = describeKeepFailure(output->path, errno);
        }
        // The resource fork belongs to the file at its final path, so it is written after the
        // close has put that file there, and not once anything has failed.
        if (!failed && _fileFormat == KTSoundFileFormatSD2)
            if (auto* hfsPath = KTCast<KTHFSFilePath>(output->path))
                if (std::optional<std::string> unixPath = hfsPath->getUnixPath()) {
                    const uint32_t stringType = KTReadBigEndian<uint32_t>(reinterpret_cast<const unsigned char*>("STR "));
                    std::vector<Platform::Resource> resources;
                    auto add = [&](int16_t id, const char* name, std::string value) {
                        Platform::Resource resource;
                        resource.type = stringType;
                        resource.id = id;
                        resource.name = std::vector<std::uint8_t>(name, name + std::strlen(name));
                        // The value is stored as a Pascal string, a length byte and then the
                        // characters: "44100.000" is preceded by a 9.
                        resource.data.push_back(uint8_t(value.size()));
                        resource.data.insert(resource.data.end(), value.begin(), value.end());
                        resources.push_back(std::move(resource));
                    };
                    // The size is in bytes, so 16-bit samples are recorded as "2".
                    add(1000, "sample-size", std::to_string(KTAudioBytesPerSampleForFormat(_sampleFormat)));
                    char rate[32];
                    std::snprintf(rate, sizeof(rate), "%.3f", _sampleRate);
                    add(1001, "sample-rate", rate);
                    add(1002, "channels", std::to_string(output->channels));
                    if (Platform::writeResourceFork(*unixPath, Platform::buildResourceFork(resources)) != 0)
                        failed = true;
                }
        KTReleaseAndClear(output->file);
        KTReleaseAndClear(output->path);
        delete output;
    }
    // The state is reset before anything is raised, so the object counts as closed even when
    // closing failed.
    _outputs.clear();
    _isOpen = false;
    _isWriting = false;
    if (failure) {
        failure->autorelease();
        failure->raise();
    }
    // With several failures the message gives the last reason recorded. A failed resource fork
    // records none and gets the general text.
    if (failed)
        raiseWriteError(_filePath, failedWhy.empty() ? "the file could not be kept" : failedWhy.c_str());
}

// Refused while writing, because the finished file is still to be put at the old path. _filePath
// changes only after the move succeeded.
bool KTSoundFile::moveFileToPath(KTFilePath* path)
{
    if (!path || !_filePath || (_isOpen && _isWriting))
        return false;
    if (!_filePath->moveToPath(path))
        return false;
    KTAssign(_filePath, path);
    return true;
}

//==============================================================================
// Asynchronous writing

void KTSoundFile::startAsynchronousWriting(int blockFrames, double seconds)
{
    KTAssert(_isOpen && _isWriting);
    KTAssert(blockFrames > 0 && seconds > 0.0);
    KTAssert(!_ring);
    // Two seconds at 44100 Hz in blocks of 512 frames is 172.3, so 173 blocks. In stereo that is
    // 173 * 2 * 512 = 177152 floats.
    const double blocks = seconds * _sampleRate / blockFrames;
    KTAssert(blocks < 1e7);
    _ringBlockCount = int(blocks) + 1;
    _ringBlockFrames = blockFrames;
    // Laid out by block, then channel, then frame: frame f of channel c in block b is at (b *
    // channels + c) * blockFrames + f.
    _ring = new float[size_t(_ringBlockCount) * size_t(_channelCount) * size_t(blockFrames)];
    _ringBlockLengths = new int32_t[size_t(_ringBlockCount)];
    // Both counters count blocks since the start and are not wrapped. The slot is the counter
    // modulo the block count, and their difference is the number of blocks waiting.
    _ringWritten.store(0);
    _ringRead.store(0);
    // Without a main loop there is no timer, and the queue is written out when
    // stopAsynchronousWriting runs.
    if (KTMainLoop* loop = KTMainLoop::getMainLoop())
        _writeTimer = loop->addTimer(kWriteInterval, true, _writeTimerDidFire, this);
}

// Writes what is still queued and frees the ring. The thread that appends must have finished
// first, since it uses the ring without a lock.
void KTSoundFile::stopAsynchronousWriting()
{
    if (!_ring) {
        KTExitOnError("KTSoundFile: Write buffers are closed, cannot sync file.");
        return;
    }
    // Removed before the ring is deleted, so that the timer cannot fire for a ring that is going
    // away.
    if (_writeTimer) {
        if (KTMainLoop* loop = KTMainLoop::getMainLoop())
            loop->removeTimer(_writeTimer);
        _writeTimer = 0;
    }
    // The ring goes even when the last write fails, so the file can be closed.
    KTException* failure = KTCatchException([&] { writeQueuedBlocks(); });
    delete[] _ring;
    _ring = nullptr;
    delete[] _ringBlockLengths;
    _ringBlockLengths = nullptr;
    _ringBlockCount = 0;
    if (failure)
        failure->raise();
}

void KTSoundFile::_writeTimerDidFire(void* soundFile)
{
    // Nothing above a timer callback could handle an exception, so it is logged. The failed blocks
    // stay queued, because the read counter moves only after a successful write.
    auto* self = static_cast<KTSoundFile*>(soundFile);
    if (KTException* exception = KTCatchException([&] { self->writeQueuedBlocks(); }))
        KTLog("KTSoundFile: %s", exception->getReason() ? exception->getReason()->getCString() : "write failed");
}

void KTSoundFile::writeQueuedBlocks()
{
    if (!_ring)
        return;
    // Only this side moves the read counter, so a relaxed load is enough. The acquire on the
    // written counter pairs with the release in appendSamplesAsynchronously and makes the samples
    // and lengths of those blocks visible.
    uint64_t read = _ringRead.load(std::memory_order_relaxed);
    const uint64_t written = _ringWritten.load(std::memory_order_acquire);
    // Consecutive blocks are gathered into passes of this many frames: one
    // seek and one write per pass instead of one per block.
    const int passFrames = std::max(_ringBlockFrames, 4096);
    _ringGatherScratch.resize(size_t(_channelCount) * size_t(passFrames));
    float* channels[256];
    for (int c = 0; c < _channelCount; c++)
        channels[c] = _ringGatherScratch.data() + size_t(c) * size_t(passFrames);
    // The written counter was read once, so blocks queued during this call wait for the next one.
    while (read < written) {
        uint64_t next = read;
        int gathered = 0;
        while (next < written) {
            const size_t block = size_t(next % uint64_t(_ringBlockCount));
            const int length = _ringBlockLengths[block];
            if (gathered + length > passFrames)
                break;
            for (int c = 0; c < _channelCount; c++)
                std::memcpy(channels[c] + gathered, _ring + (block * size_t(_channelCount) + size_t(c)) * size_t(_ringBlockFrames),
                    size_t(length) * sizeof(float));
            gathered += length;
            next++;
        }
        writeInterleavedFrames(channels, gathered);
        read = next;
        // The slots go back to the producer only once their samples are written.
        _ringRead.store(read, std::memory_order_release);
    }
}

// Made for a single producer thread: it copies into the ring without locking, allocating or
// touching the file. False means nothing was queued.
bool KTSoundFile::appendSamplesAsynchronously(float** buffers, int frames) noexcept
{
    if (!_ring || !buffers || frames < 0)
        return false;
    if (frames == 0)
        return true;
    // Rounds up: 1000 frames in blocks of 512 need two, holding 512 and 488. A short block takes a
    // whole slot.
    const uint64_t needed = uint64_t((frames + _ringBlockFrames - 1) / _ringBlockFrames);
    uint64_t written = _ringWritten.load(std::memory_order_relaxed);
    // The acquire pairs with the consumer's release, so a slot counted as free here is no longer
    // being read.
    const uint64_t read = _ringRead.load(std::memory_order_acquire);
    // All or nothing: a call never leaves part of its frames behind.
    if (written - read + needed > uint64_t(_ringBlockCount))
        return false;
    for (int done = 0; done < frames;) {
        const int n = std::min(_ringBlockFrames, frames - done);
        const size_t block = size_t(written % uint64_t(_ringBlockCount));
        for (int c = 0; c < _channelCount; c++)
            std::memcpy(_ring + (block * size_t(_channelCount) + size_t(c)) * size_t(_ringBlockFrames), buffers[c] + done,
                size_t(n) * sizeof(float));
        // The consumer copies just this many frames, so whatever an earlier block left in the rest
        // of the slot is not written.
        _ringBlockLengths[block] = n;
        written++;
        done += n;
    }
    // Published once, after all blocks are filled. The release keeps the consumer from seeing the
    // new count before the samples.
    _ringWritten.store(written, std::memory_order_release);
    return true;
}

bool KTSoundFile::appendSamplesAsynchronously(float** buffers) noexcept
{
    // Each buffer must hold a full block, the blockFrames given to startAsynchronousWriting.
    return appendSamplesAsynchronously(buffers, _ringBlockFrames);
}
