// The audio engine's base: channel and sample formats with their sizes and
// titles, sample conversion between formats, channel copying, buffer sets,
// the float ring buffer, clipping, decibels and the fader law.
//
// Inside the engine every processing buffer is non-interleaved 32-bit float
// in host byte order (KTAudioSampleFormatFloat), one buffer per channel; the
// other sample formats occur only at the edges (sound files, devices).
//
//     float** buffers = (float**)KTAudioAllocBuffers(KTAudioSampleFormatFloat, 512, KTAudioChannelFormatStereo);
//     KTAudioConvertSampleFormat(fileBytes, 0, 2, 1, buffers[1], 68, 1, 0, 512); // right channel of BE 16-bit
//     KTAudioFreeBuffers((void**)buffers, KTAudioSampleFormatFloat, 512, KTAudioChannelFormatStereo);
//
// Threads: every function is reentrant; conversion, clearing, adding and
// clipping allocate nothing and may run on the audio thread. Only
// KTAudioAllocBuffers, KTCreateAudioRingBuffer and the layout function allocate.
#pragma once

#include <cstdint>

class KTList;
class KTString;

// 0 none, 1 mono, 2 stereo, 6 surround 5.1, 0x100 + n a bus of n channels,
// any other value n channels.
using KTAudioChannelFormat = int32_t;

enum : KTAudioChannelFormat {
    KTAudioChannelFormatNone = 0,
    KTAudioChannelFormatMono = 1,
    KTAudioChannelFormatStereo = 2,
    KTAudioChannelFormatSurround51 = 6,
    KTAudioChannelFormatBus = 0x100,
};

// 0 to 15 big-endian, 16 to 31 their little-endian twins, 64 to 69 host order,
// 70 to 73 compressed (size and title only).
using KTAudioSampleFormat = int32_t;

enum : KTAudioSampleFormat {
    KTAudioSampleFormatInt16BE = 0,
    KTAudioSampleFormatInt24BE = 1,
    KTAudioSampleFormatInt32BE = 2,
    KTAudioSampleFormatFloatBE = 3,
    KTAudioSampleFormatInt16LE = 16,
    KTAudioSampleFormatInt24LE = 17,
    KTAudioSampleFormatInt32LE = 18,
    KTAudioSampleFormatFloatLE = 19,
    KTAudioSampleFormatInt16 = 64,
    KTAudioSampleFormatInt24 = 65,
    KTAudioSampleFormatInt32 = 66,
    KTAudioSampleFormatInt8 = 67,
    KTAudioSampleFormatFloat = 68,
    KTAudioSampleFormatUInt8 = 69,
    // The answer of KTAudioNativeSampleFormat for a format without a host-order form.
    KTAudioSampleFormatNoNativeForm = 9999,
};

// 0 leaves samples alone, 1 clips hard, 2 (dithering) is not offered.
using KTAudioClippingMode = int32_t;

// Sample k of the source lives in samples[k & mask]; the readers that fill the
// ring keep startIndex (-1 while empty). The sound-file fills also note the
// run they hold, samples [startIndex, heldEnd) of channel heldChannel of the
// source numbered heldSource (0: not known), so that a later fill from the
// same source writes only the samples the ring does not hold yet.
struct KTAudioRingBuffer {
    int32_t startIndex;
    int32_t size;
    int32_t mask;
    float* samples;
    int64_t heldEnd;
    uint64_t heldSource;
    int32_t heldChannel;
};

//==============================================================================
// Formats

int KTAudioChannelCountForFormat(KTAudioChannelFormat format) noexcept;
// Localised; nil for no channels.
KTString* KTTitleOfAudioChannelFormat(KTAudioChannelFormat format);
KTString* KTTitleOfSampleFormat(KTAudioSampleFormat format);
KTAudioSampleFormat KTAudioNativeSampleFormat(KTAudioSampleFormat format) noexcept;
int KTAudioBytesPerSampleForFormat(KTAudioSampleFormat format) noexcept;
int KTAudioBitsPerSampleForFormat(KTAudioSampleFormat format) noexcept;
// 1 for the big-endian formats 0 to 15, else 0.
int KTAudioEndianForFormat(KTAudioSampleFormat format) noexcept;
// The largest float that an integer encoder of the format takes without overflow.
float KTAudioMaxFloatValueForFormat(KTAudioSampleFormat format) noexcept;

//==============================================================================
// Conversion. Strides and offsets count samples: sample i lies at byte
// (offset + i * stride) * bytes-per-sample. The source is only read, never
// swapped in place, so a buffer shared by several readers stays intact.
// Integer encoders saturate at full scale; callers that want the file
// writers' headroom clip to KTAudioMaxFloatValueForFormat first.

void KTAudioConvertSampleFormat(const void* source, KTAudioSampleFormat sourceFormat, int sourceStride, int sourceOffset,
    void* destination, KTAudioSampleFormat destinationFormat, int destinationStride, int destinationOffset,
    int count) noexcept;
// Stored samples of a recording read as floats (stride 1), as
// KTAudioConvertSampleFormat converts them, except that a stored float that is
// no number or infinite reads as silence: nothing computed from a recording
// (a grain's position, a pitch, a level) ever meets one.
void KTAudioDecodeRecordedSamples(const void* source, KTAudioSampleFormat sourceFormat, int sourceStride, int sourceOffset,
    float* destination, int destinationOffset, int count) noexcept;
// Destination channel i gets a copy of source channel i mod n; no mixing.
void KTAudioConvertChannelFormat(float** source, KTAudioChannelFormat sourceFormat, float** destination,
    KTAudioChannelFormat destinationFormat, int frames);

//==============================================================================
// Buffer sets: one block holding the table of channel pointers and behind it
// the channels' buffers; contents are not cleared.

void** KTAudioAllocBuffers(KTAudioSampleFormat format, int frames, KTAudioChannelFormat channelFormat);
void KTAudioFreeBuffers(void** buffers, KTAudioSampleFormat format, int frames, KTAudioChannelFormat channelFormat);
void KTAudioClearBuffers(void** buffers, KTAudioSampleFormat format, int frames, KTAudioChannelFormat channelFormat) noexcept;
void KTAudioClearBuffer(void* buffer, KTAudioSampleFormat format, int frames) noexcept;
// Float samples only: destination[c][k] += source[c][k].
void KTAudioAddBuffersInPlace(float** destination, float** source, KTAudioSampleFormat format, int frames,
    KTAudioChannelFormat channelFormat) noexcept;

//==============================================================================
// Clipping and dithering

void KTAudioClipSamples(float* samples, int count, KTAudioClippingMode mode, float maximum);
// Not offered: raises "KTNotImplementedException".
[[noreturn]] void KTAudioDitherSamples(float* samples, KTAudioSampleFormat format, int count, KTAudioClippingMode mode);

//==============================================================================
// Ring buffer

// size must be a power of two; the ring is empty and zeroed, and its pages
// are resident, so that the audio thread's first write into it takes no
// page fault.
KTAudioRingBuffer* KTCreateAudioRingBuffer(int size);
void KTDisposeAudioRingBuffer(KTAudioRingBuffer* ring);

// What a fill of samples [first, first + count) of a source's channel must
// still write into the ring: at most two spans (before and after the run the
// ring holds), and the run the ring holds once they are written. Of a request
// longer than the ring only its last size samples count.
struct KTAudioRingFill {
    int64_t spanFirst[2];
    int64_t spanEnd[2];
    int spanCount;
    int64_t heldStart;
    int64_t heldEnd;
};
KTAudioRingFill KTGetAudioRingFill(const KTAudioRingBuffer* ring, uint64_t source, int channel, int64_t first,
    int64_t count) noexcept;
// Notes the run [start, end) of the source's channel as held; a run whose
// start startIndex cannot carry is noted as not known (source 0).
void KTSetAudioRingHeldRun(KTAudioRingBuffer* ring, uint64_t source, int channel, int64_t start, int64_t end) noexcept;
// A number for a new source, never 0 and never given twice in the process.
uint64_t KTGetNewAudioRingSource() noexcept;

//==============================================================================
// Gains: decibels and the fader law of every gain fader. Position 1 is unity
// gain, positions above 1 boost, below 0.15 the gain falls linearly to 0.

float KTFactorForDecibel(float decibels) noexcept;
float KTDecibelForFactor(float factor) noexcept;
float KTFactorForAudioFader(float position) noexcept;
float KTAudioFaderForFactor(float factor) noexcept;

//==============================================================================
// Channel layouts: dictionaries {"name", "channelFormat"}, one per group of
// channels that belong together. The lists of 1, 2, 4 and 6 channels are
// shared for the life of the process; others are autoreleased.

KTList* KTAudioChannelLayoutsForChannelFormat(KTAudioChannelFormat format);
