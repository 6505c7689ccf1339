// The messages between a host application's bridge plug-in and the Bridge
// client device, which travel over message ports: the host's commands (one
// per host audio cycle, 92 bytes of fixed fields and, for a record command,
// the input samples), the device's replies (channel blocks), and the device's
// 4096-byte messages to the host carrying one small object as a key-value
// archive. Words are in host byte order: both processes run on one machine.
//
//     KTBridge2Command command;
//     if (KTDecodeBridge2Command(bytes, length, &command, bufferSize) == KTBridge2DecodeOK) { ... }
//     KTBridge2ReplyWriter reply(buffer, capacity);
//     reply.appendBlock(pendingAfter, trackIndex, channel, firstFrame, frames, samples);
//
// Everything that arrives is outside input: the decoders check the length of
// the message, the frame count against the device's buffer size and every
// block against the bytes left before they read, and answer an error rather
// than read past the message. The writers never write past their buffer.
//
// Threads: the functions are reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

class KTData;
class KTObject;

constexpr int32_t KTBridge2Version = 0x30001;
// The fixed fields of a command; record samples follow.
constexpr int KTBridge2CommandSize = 92;
// The longest command, and the longest reply.
constexpr int KTBridge2MaximumMessageSize = 65696;
constexpr int KTBridge2ReplyBlockHeaderSize = 20;
constexpr int KTBridge2HostMessageSize = 4096;
// The archive of a message to the host follows 8 bytes of header.
constexpr int KTBridge2HostMessageArchiveCapacity = KTBridge2HostMessageSize - 8;
// Input channels a record command may carry.
constexpr uint32_t KTBridge2MaximumInputChannels = 32;

enum : int32_t {
    KTBridge2CommandStop = 0,
    KTBridge2CommandPlay = 1,
    KTBridge2CommandNext = 2,
    KTBridge2CommandMixerSetup = 3,
    KTBridge2CommandRecord = 4,
    KTBridge2CommandTrackNames = 5,
};

enum KTBridge2DecodeResult : int32_t {
    KTBridge2DecodeOK = 0,
    // Shorter than the fixed fields, or longer than a command may be.
    KTBridge2DecodeBadLength,
    // Not the version word 0x30001.
    KTBridge2DecodeBadVersion,
    // A frame count above the buffer size, or input samples beyond the message.
    KTBridge2DecodeBadContents,
};

struct KTBridge2Command {
    int32_t type = -1;
    uint32_t stereoMask = 0;
    uint32_t recordMask = 0;
    double sampleRate = 0.0;
    double songPosition = 0.0;
    uint32_t trackMask = 0;
    uint32_t frameCount = 0;
    uint32_t inputChannelCount = 0;
    bool hostPlays = false;
    bool cycleOn = false;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    double tempo = 0.0;
    int32_t signatureSecond = 0;
    int32_t signatureFirst = 0;
    // A record command's samples, one channel of frameCount floats after
    // the other (unaligned); checked to lie within the message.
    const unsigned char* samples = nullptr;

    // Copies input channel c (below inputChannelCount) into destination.
    void copyInputChannel(uint32_t channel, float* destination) const noexcept;
};

KTBridge2DecodeResult KTDecodeBridge2Command(const void* bytes, size_t length, KTBridge2Command* command,
    uint32_t maxFrames) noexcept;
// Writes a command's fixed fields (the host's side; tests play the host).
void KTEncodeBridge2Command(const KTBridge2Command& command, void* buffer) noexcept;

// A reply to a play or next command: channel blocks of a 20-byte header and
// the samples. A block without samples (nil) is 20 zero bytes.
class KTBridge2ReplyWriter {
public:
    KTBridge2ReplyWriter(void* buffer, int capacity) noexcept;
    static int getBlockLength(int32_t frames) noexcept { return KTBridge2ReplyBlockHeaderSize + 4 * frames; }
    // False, writing nothing, when the block does not fit.
    bool appendBlock(int32_t pendingAfter, int32_t trackIndex, int32_t channel, int32_t firstFrame, int32_t frames,
        const float* samples) noexcept;
    int getLength() const noexcept { return _length; }

private:
    unsigned char* _buffer;
    int _capacity;
    int _length = 0;
};

struct KTBridge2ReplyBlock {
    int32_t pendingAfter;
    int32_t trackIndex;
    int32_t channel;
    int32_t firstFrame;
    int32_t frameCount;
    const unsigned char* samples;
    float getSample(int32_t k) const noexcept;
};

// Walks a reply's blocks (the host's side), checking each against the bytes
// left and maxFrames; a zero block has no samples.
class KTBridge2ReplyReader {
public:
    KTBridge2ReplyReader(const void* bytes, size_t length, int32_t maxFrames) noexcept;
    // False after the last block and on the first bad one (see isValid).
    bool next(KTBridge2ReplyBlock* block) noexcept;
    bool isValid() const noexcept { return _valid; }

private:
    const unsigned char* _bytes;
    size_t _length;
    size_t _offset = 0;
    int32_t _maxFrames;
    bool _valid = true;
};

// The 4096-byte message carrying object (a string, a number or a list of
// strings) under the key "key" of an XML key-value archive; nil when the
// archive does not fit 4088 bytes.
KTData* KTBridgeAudioDeviceCreateMessage(KTObject* object);
// The object of such a message (autoreleased), or nil for a message of
// another size or version, a length word beyond it, or an archive that does
// not hold a string, a number or a list of strings.
KTObject* KTBridgeAudioDeviceDecodeMessage(const void* bytes, size_t length);
