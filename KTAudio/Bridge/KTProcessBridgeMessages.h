// The relay messages that travel over a process bridge between a host's relay
// and a client device, and the free functions that build the client's
// messages and hand the host's wishes to the time manager. Every message but
// the bare 4-byte acknowledgement starts with a 16-byte header: type, total
// length, a reserved word and the version word 0x2060009. Words are in host
// byte order: both processes run on the same machine.
//
//     KTBridgeHostMessage message;
//     if (KTDecodeBridgeHostMessage(bytes, length, &message) == KTBridgeDecodeOK) { ... }
//     KTBridgeCycleReplyWriter reply(buffer, sizeof buffer, echo0, echo1, false, nullptr);
//     reply.appendBlock(channel, 0, frames, samples);
//
// Bytes that arrive over the bridge are outside input: the decoders check
// every length, entry count, block length and frame count against the
// message before they read, and answer an error rather than read past it.
// The writers never write past the buffer they are given.
//
// Threads: the functions are reentrant; the time-manager functions use the
// manager's request queue and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

class KTAudioDevice;
class KTAudioTimeManager;
class KTList;
class KTString;

constexpr int32_t KTBridgeMessageVersion = 0x2060009;
constexpr int KTBridgeMessageHeaderSize = 16;
constexpr double KTBridgeNoSongTime = -8765.0;

// Host to client (command channel).
enum : int32_t {
    KTBridgeHostMessageStart = 0,
    KTBridgeHostMessageStop = 1,
    KTBridgeHostMessageProcess = 2,
    KTBridgeHostMessageAudioInput = 3,
    KTBridgeHostMessageMixerSetup = 4,
    KTBridgeHostMessageTimeMap = 5,
};

// Client to host (request channel).
enum : int32_t {
    KTBridgeClientMessageFormatAnswer = 0,
    KTBridgeClientMessageCycleReply = 1,
    KTBridgeClientMessageUserAnswer = 2,
};

using KTBridgeUserRequestType = int32_t;
enum : KTBridgeUserRequestType {
    KTBridgeUserRequestPlayState = 1,
    KTBridgeUserRequestPlayPosition = 2,
    KTBridgeUserRequestTempo = 4,
    KTBridgeUserRequestCycle = 8,
    KTBridgeUserRequestSignature = 16,
};

enum KTBridgeDecodeResult : int32_t {
    KTBridgeDecodeOK = 0,
    // Shorter than its header or than its type's fixed part.
    KTBridgeDecodeTooShort,
    // The length word differs from the bytes received.
    KTBridgeDecodeBadLength,
    // Not the version word 0x2060009: acknowledged, not acted on.
    KTBridgeDecodeBadVersion,
    KTBridgeDecodeUnknownType,
    // A count, block or frame number that does not fit the message or its limits.
    KTBridgeDecodeBadContents,
};

constexpr int KTBridgeTimeMapEntrySize = 40;
constexpr int KTBridgeSampleBlockHeaderSize = 16;
constexpr int KTBridgeCycleReplyHeaderSize = 96;
constexpr int KTBridgeUserAnswerSize = 68;
constexpr int KTBridgeFormatAnswerFixedSize = 40;
// A cycle reply closes once its blocks add up to more than this.
constexpr int KTBridgeCycleReplyBlockLimit = 32767;
constexpr int KTBridgeMixerSlotCount = 32;

struct KTBridgeTimeMapEntry {
    double systemTime;
    double songTime;
    double beat;
    double tempo;
    int32_t numerator;
    int32_t denominator;
};

// One block of samples: the samples stay in the message (unaligned).
struct KTBridgeSampleBlock {
    int32_t channel;
    int32_t firstFrame;
    int32_t frameCount;
    const unsigned char* samples;
    // Sample k as a float.
    float getSample(int32_t k) const noexcept;
};

// Walks the sample blocks that follow a message's fixed part, checking each
// block's length word against its frame count, the bytes left and maxFrames.
class KTBridgeSampleBlockReader {
public:
    KTBridgeSampleBlockReader(const unsigned char* bytes, size_t length, int32_t blockCount, int32_t maxFrames) noexcept;
    // False after the last block and on the first bad block (see isValid).
    bool next(KTBridgeSampleBlock* block) noexcept;
    bool isValid() const noexcept { return _valid; }

private:
    const unsigned char* _bytes;
    size_t _length;
    size_t _offset = 0;
    int32_t _remaining;
    int32_t _maxFrames;
    bool _valid = true;
};

struct KTBridgeHostMessage {
    int32_t type = -1;
    int32_t length = 0;
    // Start and process.
    double songPosition = 0.0;
    double tempo = 0.0;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    bool cycleOn = false;
    // Process and audio input.
    double hostSampleRate = 0.0;
    bool hostPlaying = false;
    int32_t echo[2] = {0, 0};
    // Audio input: the blocks follow at offset 56.
    double songTime = KTBridgeNoSongTime;
    int32_t blockCount = 0;
    int32_t hostChannel = 0;
    // Mixer set-up: channels per host slot (0 none, 1 mono, 2 stereo) and the record mask.
    uint8_t slotChannels[KTBridgeMixerSlotCount] = {};
    uint32_t recordMask = 0;
    // Time map.
    int32_t fragment = 0;
    uint32_t entryCount = 0;
    // The message's bytes, for the blocks and entries read on demand.
    const unsigned char* bytes = nullptr;

    bool isLastTimeMapFragment() const { return fragment < 0; }
    // Entry index of a decoded time map; false outside the count.
    bool getTimeMapEntry(uint32_t index, KTBridgeTimeMapEntry* entry) const noexcept;
    // The audio input's blocks (checked whole by the decoder).
    KTBridgeSampleBlockReader getSampleBlocks(int32_t maxFrames) const noexcept;
};

// maxFrames bounds every sample block's frame count (the device's buffer size).
KTBridgeDecodeResult KTDecodeBridgeHostMessage(const void* bytes, size_t length, KTBridgeHostMessage* message,
    int32_t maxFrames) noexcept;

// What a client sends, decoded by the host's side (the relay, a test peer).
struct KTBridgeClientMessage {
    int32_t type = -1;
    int32_t length = 0;
    // Format answer.
    int32_t bufferPreload = 0;
    int32_t outputChannelCount = 0;
    int32_t bufferCount = 0;
    int32_t bufferSize = 0;
    int32_t titleCount = 0;
    // Cycle reply.
    int32_t blockCount = 0;
    int32_t echo[2] = {0, 0};
    bool takesTimeMap = false;
    // User answer.
    KTBridgeUserRequestType requestKind = 0;
    bool play = false;
    bool cycleOn = false;
    double playPosition = 0.0;
    double tempo = 0.0;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    int32_t numerator = 0;
    int32_t denominator = 0;
    const unsigned char* bytes = nullptr;

    // Format answer: string index (titles, then arrangement name, then path)
    // as a new autoreleased string; nil for an absent one or outside the list.
    KTString* createStringAtIndex(int32_t index) const;
    KTBridgeSampleBlockReader getSampleBlocks(int32_t maxFrames) const noexcept;
};

KTBridgeDecodeResult KTDecodeBridgeClientMessage(const void* bytes, size_t length, KTBridgeClientMessage* message,
    int32_t maxFrames) noexcept;

//==============================================================================
// Building the client's messages

// The acknowledgement word: 0 when accepted, 1 otherwise. Answers 4.
int KTPrepareResponse(void* buffer, bool accepted) noexcept;
// Zero-fills 68 bytes, writes the header and the kind; the caller fills the kind's fields.
void* KTPrepareUserAnswer(void* buffer, KTBridgeUserRequestType kind) noexcept;
void KTSetUserAnswerPlay(void* answer, bool play) noexcept;
void KTSetUserAnswerPlayPosition(void* answer, double beat) noexcept;
void KTSetUserAnswerTempo(void* answer, double tempo) noexcept;
void KTSetUserAnswerCycle(void* answer, bool on, double startBeat, double endBeat) noexcept;
void KTSetUserAnswerSignature(void* answer, int32_t numerator, int32_t denominator) noexcept;
// The format answer for the device: the format state, then the titles of
// mixer tracks 1 to count - 1 (only while the processor the device pulls is a
// running mixer and the application has a document open; none otherwise),
// the arrangement name and the application path. Answers its length, or 0
// when it does not fit capacity.
int KTPrepareFormatAnswer(void* buffer, int capacity, KTAudioDevice* device, KTString* arrangementName,
    KTString* applicationPath);
// The titles that answer carries for the device (autoreleased), or none.
KTList* KTGetFormatAnswerTrackTitles(KTAudioDevice* device);
// The same answer with the given titles (KTStrings; nil for none).
int KTWriteFormatAnswer(void* buffer, int capacity, KTAudioDevice* device, KTString* arrangementName,
    KTString* applicationPath, KTList* trackTitles);

// Cycle replies: a 96-byte header and sample blocks. appendBlock refuses a
// block that would not fit; isFull tells when the reply must go.
class KTBridgeCycleReplyWriter {
public:
    // table: the 64 bytes at offset 32, zero when nil.
    KTBridgeCycleReplyWriter(void* buffer, int capacity, int32_t echo0, int32_t echo1, bool takesTimeMap,
        const void* table) noexcept;
    bool appendBlock(int32_t channel, int32_t firstFrame, int32_t frameCount, const float* samples) noexcept;
    bool isFull() const noexcept { return _blockBytes > KTBridgeCycleReplyBlockLimit; }
    int32_t getBlockCount() const noexcept { return _blockCount; }
    // The reply's length, also written into its header.
    int getLength() const noexcept { return _length; }

private:
    unsigned char* _buffer;
    int _capacity;
    int _length = 0;
    int _blockBytes = 0;
    int32_t _blockCount = 0;
};

//==============================================================================
// Format state and the time manager

// Records the device's buffer size; reads "KTAudioClientDeviceBufferCount"
// (default 8) and "KTAudioClientDeviceBufferPreload" (default 2) from the
// preferences, writing a missing default back.
void KTSetFormatForAudioDevice(KTAudioDevice* device);
int32_t KTGetBridgeBufferSize();
int32_t KTGetBridgeBufferCount();
int32_t KTGetBridgeBufferPreload();
// Buffer size times preload, in frames.
double KTGetEstimatedBridgeLatency();
// "KTAudioClientDeviceBufferSize", default 2048, read by client devices when made.
int32_t KTGetClientDeviceBufferSizePreference();

// Asks for the cycle range between two beat positions, cycle mode 1 when on.
void KTTimeManagerRequestCycle(KTAudioTimeManager* manager, double startBeat, double endBeat, bool on);
// Asks for a sample-rate change when the device runs at another rate.
void KTValidateSampleRate(KTAudioTimeManager* manager, KTAudioDevice* device, double rate);
