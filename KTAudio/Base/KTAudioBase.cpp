/*
 * Classifies audio sample and channel formats and builds the basic buffer work on top of that:
 * conversion, allocation, clearing, mixing, clipping, ring-buffer bookkeeping, gain curves and
 * channel layouts. Size and byte-order queries feed the sample conversion, which picks one typed
 * loop per format pair and passes samples through float. A buffer set is a single block with a
 * pointer table in front, so it is allocated and freed as a whole. For a ring buffer, one function
 * works out which samples are lacking and which run will be held, and another records that run for
 * the next request. The gain functions use constants that make both parts of the fader curve meet.
 */
#include "KTAudio/Base/KTAudioBase.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Locale/KTLocale.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTLog.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Platform/Signal/PlatformVectorMemory.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

static const char* const kSource = "KTAudio/KTAudioBase";

//==============================================================================
// Formats

int KTAudioChannelCountForFormat(KTAudioChannelFormat format) noexcept
{
    // A bus carries its channel count in the low eight bits; for the other formats the value
    // itself is the count.
    if (format & KTAudioChannelFormatBus)
        return format & 0xFF;
    return format > 0 ? format : 0;
}

static KTString* localised(const char* text)
{
    return KTLocale::getUserLocalizedCString(text, "Audio");
}

KTString* KTTitleOfAudioChannelFormat(KTAudioChannelFormat format)
{
    // No format gives null rather than a title, so callers must be ready for that; an unknown one
    // still gets a text.
    switch (format) {
    case KTAudioChannelFormatNone:
        return nullptr;
    case KTAudioChannelFormatMono:
        return localised("Mono");
    case KTAudioChannelFormatStereo:
        return localised("Stereo");
    case KTAudioChannelFormatSurround51:
        return localised("Dolby 5.1");
    default:
        break;
    }
    // The localised text serves as the format string, so each translation must keep exactly one
    // %i.
    if (format >= KTAudioChannelFormatBus && format <= KTAudioChannelFormatBus + 0xFF)
        return KTString::createWithFormat(localised("Bus (%i channels)")->getCString(), int(format & 0xFF));
    return localised("Unknown channel format");
}

// The format the size tables are indexed by: little-endian twins fold onto
// their big-endian forms.
static int foldedFormat(KTAudioSampleFormat format) noexcept
{
    // For example 17 becomes 1. Values from 32 up pass unchanged.
    return (format >= 16 && format < 32) ? format - 16 : format;
}

KTString* KTTitleOfSampleFormat(KTAudioSampleFormat format)
{
    switch (foldedFormat(format)) {
    case 0:
    case KTAudioSampleFormatInt16:
        return localised("16 bit linear PCM");
    case 1:
    case KTAudioSampleFormatInt24:
        return localised("24 bit linear PCM");
    case 2:
    case KTAudioSampleFormatInt32:
        return localised("32 bit linear PCM");
    case 3:
    case KTAudioSampleFormatFloat:
        return localised("32 bit floating PCM");
    case KTAudioSampleFormatInt8:
    case KTAudioSampleFormatUInt8:
        return localised("8 bit linear PCM");
    // Formats 70 to 73 have titles only: the size functions give 0 for them and the conversion
    // refuses them.
    case 70:
        return localised("ULaw");
    case 71:
        return localised("ALaw");
    case 72:
        return localised("IMA ADPCM");
    case 73:
        return localised("Microsoft ADPCM");
    default:
        return localised("Unknown sample format");
    }
}

// Maps a stored format to the one of the same width used in memory: 1, 17 and 65 all give Int24.
// The 64-bit format 4 and the compressed ones have no such form.
KTAudioSampleFormat KTAudioNativeSampleFormat(KTAudioSampleFormat format) noexcept
{
    switch (format) {
    case 0:
    case 16:
    case 64:
        return KTAudioSampleFormatInt16;
    case 1:
    case 17:
    case 65:
        return KTAudioSampleFormatInt24;
    case 2:
    case 18:
    case 66:
        return KTAudioSampleFormatInt32;
    case 3:
    case 19:
    case 68:
        return KTAudioSampleFormatFloat;
    case 67:
    case 69:
        return KTAudioSampleFormatInt8;
    default:
        return KTAudioSampleFormatNoNativeForm;
    }
}

// Gives the size a sample takes up in memory, which can exceed its significant bits: formats 8 to
// 11 take four bytes here but count as 16, 18, 20 and 24 bits in KTAudioBitsPerSampleForFormat.
// Use this one for strides and allocations. Zero means the format has no fixed sample size known
// here.
int KTAudioBytesPerSampleForFormat(KTAudioSampleFormat format) noexcept
{
    if (format < 0)
        return 0;
    if (format < 64) {
        switch (foldedFormat(format)) {
        case 0:
            return 2;
        case 1:
            return 3;
        case 4:
            return 8;
        default:
            return 4;
        }
    }
    switch (format) {
    case KTAudioSampleFormatInt16:
        return 2;
    case KTAudioSampleFormatInt24:
        return 3;
    case KTAudioSampleFormatInt32:
    case KTAudioSampleFormatFloat:
        return 4;
    case KTAudioSampleFormatInt8:
    case KTAudioSampleFormatUInt8:
        return 1;
    default:
        return 0;
    }
}

// Gives the significant bits, not the storage size; KTAudioMaxFloatValueForFormat derives its
// limit from them.
int KTAudioBitsPerSampleForFormat(KTAudioSampleFormat format) noexcept
{
    if (format < 0)
        return 0;
    if (format < 64) {
        // Format 32 folds twice, onto the 16-bit row.
        int base = foldedFormat(format == 32 ? 16 : format);
        switch (base) {
        case 0:
        case 8:
            return 16;
        case 1:
        case 11:
            return 24;
        case 4:
            return 64;
        case 9:
            return 18;
        case 10:
            return 20;
        default:
            return 32;
        }
    }
    switch (format) {
    case KTAudioSampleFormatInt16:
        return 16;
    case KTAudioSampleFormatInt24:
        return 24;
    case KTAudioSampleFormatInt32:
    case KTAudioSampleFormatFloat:
        return 32;
    case KTAudioSampleFormatInt8:
    case KTAudioSampleFormatUInt8:
        return 8;
    default:
        return 0;
    }
}

// Returns 1 only for the explicitly big-endian formats. Host-order formats give 0 even on a
// big-endian host, so conversions ask isBigEndianFormat instead.
int KTAudioEndianForFormat(KTAudioSampleFormat format) noexcept
{
    return (format >= 0 && format < 16) ? 1 : 0;
}

float KTAudioMaxFloatValueForFormat(KTAudioSampleFormat format) noexcept
{
    const int folded = foldedFormat(format);
    // Floating formats can hold values beyond full scale, so they get no practical limit.
    if (folded == 3 || folded == 4 || format == KTAudioSampleFormatFloat)
        return FLT_MAX;
    switch (KTAudioBitsPerSampleForFormat(format)) {
    case 8:
        // Just below 127 / 128, the largest positive 8-bit value; the 16-bit limit is 32767 /
        // 32768 in the same way. Depths without a row, such as 18 and 20 bits, get 1.
        return 0.992187f;
    case 16:
        return 0.999969f;
    case 24:
    case 32:
        return 0.999999f;
    default:
        return 1.0f;
    }
}

//==============================================================================
// Sample conversion

namespace {

enum class SampleKind { Signed8, Unsigned8, Int16, Int24, Int32, Float32, Unsupported };

SampleKind sampleKindOfFormat(KTAudioSampleFormat format) noexcept
{
    switch (KTAudioBytesPerSampleForFormat(format)) {
    case 1:
        return format == KTAudioSampleFormatInt8 ? SampleKind::Signed8 : SampleKind::Unsigned8;
    case 2:
        return SampleKind::Int16;
    case 3:
        return SampleKind::Int24;
    case 4:
        // Three formats are 32-bit floats; any other four-byte format is read as a full 32-bit
        // integer. Eight-byte samples and formats of size 0 end up as Unsupported.
        return (format == 3 || format == 19 || format == KTAudioSampleFormatFloat) ? SampleKind::Float32 : SampleKind::Int32;
    default:
        return SampleKind::Unsupported;
    }
}

// The little-endian twins are little-endian on any host; every other
// non-big-endian format is in host order.
bool isBigEndianFormat(KTAudioSampleFormat format) noexcept
{
    if (KTAudioEndianForFormat(format))
        return true;
    if (format >= 16 && format < 32)
        return false;
    return std::endian::native == std::endian::big;
}

// Copies the bytes because a sample in a packed stream need not be aligned for its type. Swaps
// only when the wanted order differs from the host's. Meant for types of 2 or 4 bytes: anything
// that is not 2 bytes takes the 32-bit swap.
template <class T>
inline T loadWord(const unsigned char* p, bool big) noexcept
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    if (big != (std::endian::native == std::endian::big)) {
        if constexpr (sizeof(T) == 2)
            value = T(__builtin_bswap16(uint16_t(value)));
        else
            value = T(__builtin_bswap32(uint32_t(value)));
    }
    return value;
}

// Mirror of loadWord, swapping before the copy; again the destination may be unaligned.
template <class T>
inline void storeWord(unsigned char* p, T value, bool big) noexcept
{
    if (big != (std::endian::native == std::endian::big)) {
        if constexpr (sizeof(T) == 2)
            value = T(__builtin_bswap16(uint16_t(value)));
        else
            value = T(__builtin_bswap32(uint32_t(value)));
    }
    std::memcpy(p, &value, sizeof(T));
}

// Truncates toward zero and saturates at the integer range; NaN gives 0.
template <class T>
inline T saturate(double v, double lowest, double highest) noexcept
{
    // The limits are tested before the cast, since casting a double outside the range of the
    // integer type is undefined. NaN fails both comparisons and reaches the third test.
    if (v >= highest)
        return T(highest);
    if (v <= lowest)
        return T(lowest);
    if (v != v)
        return T(0);
    return T(v);
}

// 2 to the power -31. Used for 24-bit samples too, which are read into the top of a 32-bit word.
constexpr float kInt31Scale = 1.0f / 2147483648.0f;

// Left undefined, so using a kind without a specialisation fails to compile. Each specialisation
// has get, from bytes to a float of nominal range -1 to 1, and put for the way back.
template <SampleKind Kind, bool Big>
struct Sample;

template <bool Big>
struct Sample<SampleKind::Signed8, Big> {
    static float get(const unsigned char* p) noexcept { return float(int8_t(*p)) / 128.0f; }
    // Scaled by 127, so 1.0 becomes 127 and -1.0 becomes -127; -128 is reached only by input
    // beyond -1.
    static void put(unsigned char* p, float x) noexcept { *p = uint8_t(saturate<int8_t>(double(x) * 127.0, -128.0, 127.0)); }
};

template <bool Big>
struct Sample<SampleKind::Unsigned8, Big> {
    // Bytes 0 and 255 map to -1 and 1. The centre lies at 127.5, so no byte stands for exactly 0;
    // writing 0.0 gives 127.
    static float get(const unsigned char* p) noexcept { return 2.0f * float(*p) / 255.0f - 1.0f; }
    static void put(unsigned char* p, float x) noexcept { *p = saturate<uint8_t>((x + 1.0f) * 255.0f * 0.5f, 0.0, 255.0); }
};

template <bool Big>
struct Sample<SampleKind::Int16, Big> {
    static float get(const unsigned char* p) noexcept { return float(loadWord<int16_t>(p, Big)) / 32768.0f; }
    static void put(unsigned char* p, float x) noexcept
    {
        // The scale is the one used for reading, so 16-bit values survive the way through float
        // unchanged. 1.0 would be 32768 and saturates to 32767.
        storeWord<int16_t>(p, saturate<int16_t>(double(x) * 32768.0, -32768.0, 32767.0), Big);
    }
};

template <bool Big>
struct Sample<SampleKind::Int24, Big> {
    static float get(const unsigned char* p) noexcept
    {
        // The three bytes go to the top of the word, so the sign bit lands in bit 31 and no sign
        // extension is needed. The bytes 40 00 00 (hex, highest first) become 1073741824, which
        // scales to 0.5. 24 bits fit a float exactly.
        uint32_t word = Big ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8)
                            : (uint32_t(p[2]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[0]) << 8);
        return float(int32_t(word)) * kInt31Scale;
    }
    static void put(unsigned char* p, float x) noexcept
    {
        // Saturates at 32 bits first and then drops the lowest byte, so 1.0 is stored as 7F FF FF
        // (hex) instead of wrapping to a negative value.
        uint32_t v = uint32_t(saturate<int32_t>(double(x) * 2147483648.0, -2147483648.0, 2147483647.0));
        unsigned char top = uint8_t(v >> 24), middle = uint8_t(v >> 16), low = uint8_t(v >> 8);
        if (Big) {
            p[0] = top;
            p[1] = middle;
            p[2] = low;
        } else {
            p[0] = low;
            p[1] = middle;
            p[2] = top;
        }
    }
};

template <bool Big>
struct Sample<SampleKind::Int32, Big> {
    // A float keeps 24 significant bits, so large values are rounded: 2147483647 reads as 1.0, and
    // saturation in put brings it back to 2147483647.
    static float get(const unsigned char* p) noexcept { return float(loadWord<int32_t>(p, Big)) * kInt31Scale; }
    static void put(unsigned char* p, float x) noexcept
    {
        storeWord<int32_t>(p, saturate<int32_t>(double(x) * 2147483648.0, -2147483648.0, 2147483647.0), Big);
    }
};

template <bool Big>
struct Sample<SampleKind::Float32, Big> {
    // The bytes are swapped as an integer and only then viewed as a float, so no swapped pattern
    // passes through a float register. Values beyond 1, infinities and NaN go through untouched.
    static float get(const unsigned char* p) noexcept { return std::bit_cast<float>(loadWord<uint32_t>(p, Big)); }
    static void put(unsigned char* p, float x) noexcept { storeWord<uint32_t>(p, std::bit_cast<uint32_t>(x), Big); }
};

// Steps are in bytes. Each sample is read completely before its result is written, so converting
// in place from a common start works as long as output samples are neither wider nor further apart
// than the input ones, such as packed Int32 to Int16.
template <class From, class To>
void convertSamples(const unsigned char* source, ptrdiff_t sourceStep, unsigned char* destination, ptrdiff_t destinationStep,
    int count) noexcept
{
    for (int i = 0; i < count; ++i) {
        To::put(destination, From::get(source));
        source += sourceStep;
        destination += destinationStep;
    }
}

using ConvertFunction = void (*)(const unsigned char*, ptrdiff_t, unsigned char*, ptrdiff_t, int) noexcept;

// Second half of the choice: the source type is fixed, the destination is looked up. The 8-bit
// kinds have no byte order, so one variant serves both values of big.
template <class From>
ConvertFunction converterTo(SampleKind to, bool big) noexcept
{
    switch (to) {
    case SampleKind::Signed8:
        return &convertSamples<From, Sample<SampleKind::Signed8, false>>;
    case SampleKind::Unsigned8:
        return &convertSamples<From, Sample<SampleKind::Unsigned8, false>>;
    case SampleKind::Int16:
        return big ? &convertSamples<From, Sample<SampleKind::Int16, true>> : &convertSamples<From, Sample<SampleKind::Int16, false>>;
    case SampleKind::Int24:
        return big ? &convertSamples<From, Sample<SampleKind::Int24, true>> : &convertSamples<From, Sample<SampleKind::Int24, false>>;
    case SampleKind::Int32:
        return big ? &convertSamples<From, Sample<SampleKind::Int32, true>> : &convertSamples<From, Sample<SampleKind::Int32, false>>;
    case SampleKind::Float32:
        return big ? &convertSamples<From, Sample<SampleKind::Float32, true>>
                   : &convertSamples<From, Sample<SampleKind::Float32, false>>;
    default:
        return nullptr;
    }
}

// Resolves both formats to one function once per call, so the loop over the samples has no
// branches on the format. Null comes back only for Unsupported.
ConvertFunction converter(SampleKind from, bool fromBig, SampleKind to, bool toBig) noexcept
{
    switch (from) {
    case SampleKind::Signed8:
        return converterTo<Sample<SampleKind::Signed8, false>>(to, toBig);
    case SampleKind::Unsigned8:
        return converterTo<Sample<SampleKind::Unsigned8, false>>(to, toBig);
    case SampleKind::Int16:
        return fromBig ? converterTo<Sample<SampleKind::Int16, true>>(to, toBig) : converterTo<Sample<SampleKind::Int16, false>>(to, toBig);
    case SampleKind::Int24:
        return fromBig ? converterTo<Sample<SampleKind::Int24, true>>(to, toBig) : converterTo<Sample<SampleKind::Int24, false>>(to, toBig);
    case SampleKind::Int32:
        return fromBig ? converterTo<Sample<SampleKind::Int32, true>>(to, toBig) : converterTo<Sample<SampleKind::Int32, false>>(to, toBig);
    case SampleKind::Float32:
        return fromBig ? converterTo<Sample<SampleKind::Float32, true>>(to, toBig)
                       : converterTo<Sample<SampleKind::Float32, false>>(to, toBig);
    default:
        return nullptr;
    }
}

} // namespace

// Strides and offsets count samples, not bytes. The right channel of interleaved 16-bit stereo has
// stride 2 and offset 1: reading starts at byte 2 and moves on by 4.
void KTAudioConvertSampleFormat(const void* source, KTAudioSampleFormat sourceFormat, int sourceStride, int sourceOffset,
    void* destination, KTAudioSampleFormat destinationFormat, int destinationStride, int destinationOffset, int count) noexcept
{
    // Both formats are checked before the count, so an unsupported one is logged even when there
    // is nothing to convert.
    const SampleKind from = sampleKindOfFormat(sourceFormat);
    if (from == SampleKind::Unsupported) {
        KTLog("KTAudioConvertSampleFormat(): Unsupported input format.");
        return;
    }
    const SampleKind to = sampleKindOfFormat(destinationFormat);
    if (to == SampleKind::Unsupported) {
        KTLog("KTAudioConvertSampleFormat(): Unsupported output format.");
        return;
    }
    if (count <= 0 || !source || !destination)
        return;

    const int sourceBytes = KTAudioBytesPerSampleForFormat(sourceFormat);
    const int destinationBytes = KTAudioBytesPerSampleForFormat(destinationFormat);
    // Widened before multiplying, so a large offset or stride cannot overflow int.
    auto* in = static_cast<const unsigned char*>(source) + ptrdiff_t(sourceOffset) * sourceBytes;
    auto* out = static_cast<unsigned char*>(destination) + ptrdiff_t(destinationOffset) * destinationBytes;
    const ptrdiff_t inStep = ptrdiff_t(sourceStride) * sourceBytes;
    const ptrdiff_t outStep = ptrdiff_t(destinationStride) * destinationBytes;

    // Equal formats are copied byte for byte, which avoids the rounding of the way through float,
    // as for 32-bit integers. memmove allows source and destination to be the same sample.
    if (sourceFormat == destinationFormat) {
        for (int i = 0; i < count; ++i) {
            std::memmove(out, in, size_t(sourceBytes));
            in += inStep;
            out += outStep;
        }
        return;
    }
    // The call through the result needs no null test, as both kinds were found to be supported
    // above.
    converter(from, isBigEndianFormat(sourceFormat), to, isBigEndianFormat(destinationFormat))(in, inStep, out, outStep, count);
}

// Decodes to floats packed one after the other and turns NaN and infinities into silence. Only
// floating sources need that second pass: integer samples always give finite values.
void KTAudioDecodeRecordedSamples(const void* source, KTAudioSampleFormat sourceFormat, int sourceStride, int sourceOffset,
    float* destination, int destinationOffset, int count) noexcept
{
    KTAudioConvertSampleFormat(source, sourceFormat, sourceStride, sourceOffset, destination, KTAudioSampleFormatFloat, 1,
        destinationOffset, count);
    // The guards are repeated because the conversion returns without telling whether it wrote
    // anything.
    if (count <= 0 || !source || !destination || sampleKindOfFormat(sourceFormat) != SampleKind::Float32)
        return;
    for (float* sample = destination + destinationOffset; sample < destination + destinationOffset + count; ++sample)
        if (!std::isfinite(*sample))
            *sample = 0.0f;
}

void KTAudioConvertChannelFormat(float** source, KTAudioChannelFormat sourceFormat, float** destination,
    KTAudioChannelFormat destinationFormat, int frames)
{
    const int inCount = KTAudioChannelCountForFormat(sourceFormat);
    const int outCount = KTAudioChannelCountForFormat(destinationFormat);
    if (outCount <= 0)
        return;
    // The source count is a divisor in the loop. The test comes after the one for the output
    // count, so a conversion to no channels passes even without a source.
    KTAssert(inCount > 0);
    if (frames <= 0)
        return;
    for (int i = 0; i < outCount; ++i) {
        // Source channels repeat when there are too few and are left out when there are too many;
        // nothing is mixed. Mono to stereo gives 0, 0, stereo to four channels 0, 1, 0, 1, and
        // stereo to mono keeps only the first. Channels are written in rising order, so a
        // destination buffer must not be a source that a later channel still reads.
        float* from = source[i % inCount];
        if (from != destination[i])
            std::memmove(destination[i], from, size_t(frames) * sizeof(float));
    }
}

//==============================================================================
// Buffer sets

// The channel buffers start on a 32-byte boundary behind the pointer table.
static size_t pointerTableBytes(int channels)
{
    // Rounds up to a multiple of 32: with 8-byte pointers, 2 channels need 16 bytes and get 32, 5
    // need 40 and get 64.
    return (size_t(channels) * sizeof(void*) + 31) & ~size_t(31);
}

void** KTAudioAllocBuffers(KTAudioSampleFormat format, int frames, KTAudioChannelFormat channelFormat)
{
    const int channels = KTAudioChannelCountForFormat(channelFormat);
    // A negative frame count is treated as 0; the table is then still built, with pointers to
    // buffers of no length.
    const size_t bufferBytes = size_t(frames > 0 ? frames : 0) * size_t(KTAudioBytesPerSampleForFormat(format));
    const size_t table = pointerTableBytes(channels);
    const size_t total = table + size_t(channels) * bufferBytes;
    // The allocator takes an int, so the sum is checked in size_t before it is narrowed.
    if (total > size_t(INT32_MAX))
        KTExitOnError("Out of memory. Cannot allocate %zu bytes", total);
    auto* block = static_cast<char*>(KTMalloc(int(total > 0 ? total : 1)));
    void** buffers = reinterpret_cast<void**>(block);
    // The channels follow each other without padding. Nothing here clears them: call
    // KTAudioClearBuffers if silence is wanted.
    for (int c = 0; c < channels; ++c)
        buffers[c] = block + table + size_t(c) * bufferBytes;
    return buffers;
}

void KTAudioFreeBuffers(void** buffers, KTAudioSampleFormat, int, KTAudioChannelFormat)
{
    // The table and all channel buffers are one block, so this single call frees everything; the
    // channel pointers must never be freed on their own.
    KTFree(buffers);
}

void KTAudioClearBuffers(void** buffers, KTAudioSampleFormat format, int frames, KTAudioChannelFormat channelFormat) noexcept
{
    if (!buffers)
        return;
    // Null entries in the table are skipped by KTAudioClearBuffer.
    for (int c = KTAudioChannelCountForFormat(channelFormat) - 1; c >= 0; --c)
        KTAudioClearBuffer(buffers[c], format, frames);
}

void KTAudioClearBuffer(void* buffer, KTAudioSampleFormat format, int frames) noexcept
{
    if (buffer && frames > 0)
        std::memset(buffer, 0, size_t(frames) * size_t(KTAudioBytesPerSampleForFormat(format)));
}

// Adds as float whatever format is passed, so both sets must hold float samples. Sums may exceed
// full scale; clipping is a separate step.
void KTAudioAddBuffersInPlace(float** destination, float** source, KTAudioSampleFormat, int frames,
    KTAudioChannelFormat channelFormat) noexcept
{
    const int channels = KTAudioChannelCountForFormat(channelFormat);
    for (int c = 0; c < channels; ++c) {
        float* out = destination[c];
        const float* in = source[c];
        for (int k = 0; k < frames; ++k)
            out[k] += in[k];
    }
}

//==============================================================================
// Clipping and dithering

void KTAudioClipSamples(float* samples, int count, KTAudioClippingMode mode, float maximum)
{
    if (mode == 2)
        KTNotImplemented("KTAudioClipSamples", kSource);
    // Only mode 1 clips; other values leave the samples as they are.
    if (mode != 1)
        return;
    // NaN fails both comparisons and stays in the buffer.
    for (int i = 0; i < count; ++i) {
        if (samples[i] > maximum)
            samples[i] = maximum;
        else if (samples[i] < -maximum)
            samples[i] = -maximum;
    }
}

void KTAudioDitherSamples(float*, KTAudioSampleFormat, int, KTAudioClippingMode)
{
    KTNotImplemented("KTAudioDitherSamples", kSource);
}

//==============================================================================
// Ring buffer

KTAudioRingBuffer* KTCreateAudioRingBuffer(int size)
{
    // The size must be a power of two so that mask can wrap a position with a bitwise and: with
    // size 1024 the mask is 1023, and position 1030 lands at index 6.
    KTAssert(size > 0 && (size & (size - 1)) == 0);
    auto* ring = static_cast<KTAudioRingBuffer*>(KTMalloc(int(sizeof(KTAudioRingBuffer))));
    // The struct comes from plain allocation, so each field has to be set here. A start of -1 and
    // a source of 0 mean that nothing is held.
    ring->startIndex = -1;
    ring->size = size;
    ring->mask = size - 1;
    ring->samples = static_cast<float*>(KTCalloc(int64_t(size) * int64_t(sizeof(float))));
    // A large block may come as untouched zero pages: they are made resident
    // here rather than at the audio thread's first refill (memory the
    // allocator cleared itself is resident already). One request for the
    // whole pages costs far less than a fault per page; the stores cover the
    // partial pages at both ends and a system without that request.
    const bool resident = PlatformMakeMemoryResident(ring->samples, size_t(size) * sizeof(float));
    constexpr int kFloatsPerPage = 4096 / int(sizeof(float));
    // One store in every 1024 floats touches each 4096-byte page. The volatile access keeps the
    // compiler from dropping writes of zero to memory that is already zero.
    for (int i = resident ? size : 0; i < size; i += kFloatsPerPage)
        reinterpret_cast<volatile float*>(ring->samples)[i] = 0.0f;
    reinterpret_cast<volatile float*>(ring->samples)[0] = 0.0f;
    reinterpret_cast<volatile float*>(ring->samples)[size - 1] = 0.0f;
    ring->heldEnd = -1;
    ring->heldSource = 0;
    ring->heldChannel = 0;
    return ring;
}

void KTDisposeAudioRingBuffer(KTAudioRingBuffer* ring)
{
    if (!ring)
        return;
    // The samples go first, as their pointer lives in the struct freed next.
    KTFree(ring->samples);
    KTFree(ring);
}

// Works out what must be read to have the samples from first up to, but not including, first +
// count in the ring. The result names up to two spans to read and the run held once they are
// written. The ring itself is not changed; KTSetAudioRingHeldRun does that.
KTAudioRingFill KTGetAudioRingFill(const KTAudioRingBuffer* ring, uint64_t source, int channel, int64_t first,
    int64_t count) noexcept
{
    KTAudioRingFill fill{};
    const int64_t end = first + std::max<int64_t>(count, 0);
    // A request longer than the ring is cut to its last size samples, since earlier ones would be
    // overwritten anyway.
    first = std::max(first, end - ring->size);
    const int64_t start = ring->startIndex;
    // The held run counts only if it belongs to the same source and channel and its bounds make
    // sense, so a reset ring or one used for another source is filled from scratch.
    const bool known = source != 0 && ring->heldSource == source && ring->heldChannel == channel && start >= 0
        && ring->heldEnd >= start && ring->heldEnd - start <= ring->size;
    // A request that merely touches the run, with first equal to heldEnd or end equal to start,
    // still extends it. A gap would leave unread samples inside the run, so the old run is given
    // up instead.
    if (!known || first > ring->heldEnd || end < start) {
        // Nothing of the request is held, or the ring holds no run next to it.
        if (first < end) {
            fill.spanFirst[0] = first;
            fill.spanEnd[0] = end;
            fill.spanCount = 1;
        }
        fill.heldStart = first;
        fill.heldEnd = end;
        return fill;
    }
    const int64_t heldEnd = ring->heldEnd;
    fill.heldStart = start;
    fill.heldEnd = heldEnd;
    if (first < start) {
        fill.spanFirst[fill.spanCount] = first;
        fill.spanEnd[fill.spanCount++] = start;
        // Written below the run, the new samples take the places of its top.
        fill.heldStart = first;
        // With size 1024, a run from 1000 to 1800 and a request from 500 to 1100, the span is 500
        // to 1000 and the run then ends at 1524, because positions from 1524 on share places with
        // the new samples.
        fill.heldEnd = std::min(std::max(heldEnd, end), first + ring->size);
    }
    // With the same run and a request from 1700 to 2100, only 1800 to 2100 is read, and the start
    // moves up to 1076. If the request reaches past both ends, both spans are filled.
    if (end > heldEnd) {
        fill.spanFirst[fill.spanCount] = heldEnd;
        fill.spanEnd[fill.spanCount++] = end;
        fill.heldStart = std::max(fill.heldStart, end - ring->size);
        fill.heldEnd = end;
    }
    return fill;
}

// Records the run for the next KTGetAudioRingFill. The start is stored in 32 bits, so a run that
// begins beyond that range, or has its end before its start, is marked as belonging to no source
// and the next fill reads everything again.
void KTSetAudioRingHeldRun(KTAudioRingBuffer* ring, uint64_t source, int channel, int64_t start, int64_t end) noexcept
{
    const bool fits = start >= 0 && start <= INT32_MAX && end >= start;
    ring->startIndex = int32_t(std::clamp<int64_t>(start, 0, INT32_MAX));
    ring->heldEnd = fits ? end : -1;
    ring->heldSource = fits ? source : 0;
    ring->heldChannel = channel;
}

uint64_t KTGetNewAudioRingSource() noexcept
{
    static std::atomic<uint64_t> last{0};
    // The first number is 1, as 0 stands for no source. Relaxed order is enough because the
    // numbers only have to differ between threads, not order other memory.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

//==============================================================================
// Gains. The fader constants are set before main runs, so the audio thread
// never meets a first-use guard.

namespace {
const float kFaderLinearLimit = 0.15f;
const double kFaderSlope = 1.5;
// The value of the exponential part at the linear limit: (0.15 - 1) * 1.5 = -1.275, a factor of
// about 0.053. The three constants belong together; changing one alone makes the fader jump at
// 0.15.
const double kFaderLimitFactor = std::pow(10.0, -1.275);
} // namespace

float KTFactorForDecibel(float decibels) noexcept
{
    // Anything below -144 dB is full silence; -20 dB gives 0.1.
    if (decibels < -144.0f)
        return 0.0f;
    return float(std::pow(10.0, double(decibels) / 20.0));
}

float KTDecibelForFactor(float factor) noexcept
{
    // A factor of 0 gives minus infinity and a negative one NaN.
    return float(20.0 * std::log10(double(factor)));
}

float KTFactorForAudioFader(float position) noexcept
{
    // A straight line down to 0, since the exponential part would never reach silence. Above the
    // limit, 0.5 gives 10 to the power -0.75, about 0.178, and 1 gives exactly full level.
    if (position <= kFaderLinearLimit)
        return float(kFaderLimitFactor / double(kFaderLinearLimit) * double(position));
    return float(std::pow(10.0, (double(position) - 1.0) * kFaderSlope));
}

float KTAudioFaderForFactor(float factor) noexcept
{
    // Inverse of KTFactorForAudioFader, split at the same point. Factors of 0 and below take the
    // linear branch, so the logarithm only sees positive values; 0.178 leads back to about 0.5.
    if (double(factor) <= kFaderLimitFactor)
        return float(double(kFaderLinearLimit) / kFaderLimitFactor * double(factor));
    return float(std::log10(double(factor)) / kFaderSlope + 1.0);
}

//==============================================================================
// Channel layouts

static KTDictionary* layout(KTString* name, KTAudioChannelFormat format)
{
    return KTDictionary::createWithObjectsAndKeys(name, KTSTR("name"), KTNumber::createWithIntValue(format),
        KTSTR("channelFormat"), nullptr);
}

// Each list is built at its first request and then handed to every caller, so callers must not
// change it. Null means there is no fixed layout for the format.
static KTList* sharedLayouts(KTAudioChannelFormat format)
{
    switch (format) {
    case 1: {
        static KTList* const mono = KTList::createStaticWithObjects(layout(KTSTR("Mono"), 1), nullptr);
        return mono;
    }
    case 2: {
        static KTList* const stereo = KTList::createStaticWithObjects(layout(KTSTR("Stereo"), 2), nullptr);
        return stereo;
    }
    case 4: {
        // Four channels are described as two stereo pairs, not as four single channels.
        static KTList* const quad = KTList::createStaticWithObjects(layout(KTSTR("Stereo Front"), 2),
            layout(KTSTR("Stereo Rear"), 2), nullptr);
        return quad;
    }
    case 6: {
        static KTList* const surround = KTList::createStaticWithObjects(layout(KTSTR("Dolby51"), 6), nullptr);
        return surround;
    }
    default:
        return nullptr;
    }
}

KTList* KTAudioChannelLayoutsForChannelFormat(KTAudioChannelFormat format)
{
    if (format == KTAudioChannelFormatNone)
        return nullptr;
    if (KTList* shared = sharedLayouts(format))
        return shared;
    // Any other format gets a new list on each call with one mono entry per channel: 3 channels
    // give Mono 1, Mono 2 and Mono 3. A bus lands here whatever its channel count, as its value
    // never equals one of the fixed cases.
    KTList* layouts = KTList::createWithObjects(nullptr);
    const int channels = KTAudioChannelCountForFormat(format);
    for (int c = 1; c <= channels; ++c)
        layouts->addObject(layout(KTString::createWithFormat("Mono %d", c), KTAudioChannelFormatMono));
    return layouts;
}
