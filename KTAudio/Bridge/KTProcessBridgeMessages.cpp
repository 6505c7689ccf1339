/*
 * Turns the bytes of bridge messages into plain structs and builds the client's outgoing messages,
 * using fixed byte offsets on both sides. Decoding checks the header first, then the fixed part of
 * the type, then every block, string or entry count; the accessors that later read blocks, strings
 * and map entries rely on those checks. Decoded messages and sample blocks point into the received
 * bytes rather than owning them, so that buffer has to outlive them. Three atomics hold the buffer
 * format that goes into format answers and the latency estimate. The last functions pass cycle and
 * sample-rate wishes to the time manager.
 */
#include "KTAudio/Bridge/KTProcessBridgeMessages.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDevice.h"
#include "KTAudio/Devices/KTClientDeviceSupport.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Transport/KTAudioTimeManager.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Copies the value out instead of casting the pointer, because fields may be unaligned: the user
// answer has a double at offset 28. Nothing is bounds-checked here, so the caller must already
// know that offset + sizeof(T) lies inside the message.
template <class T>
T readAt(const unsigned char* bytes, size_t offset) noexcept
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// Callers spell out T so that the width on the wire is fixed by the call and not deduced from the
// argument. The buffer must have room for it.
template <class T>
void writeAt(unsigned char* bytes, size_t offset, T value) noexcept
{
    std::memcpy(bytes + offset, &value, sizeof(T));
}

// For a cycle reply the length given here is provisional: appendBlock rewrites the word at offset
// 4 as the reply grows.
void writeHeader(unsigned char* bytes, int32_t type, int32_t length) noexcept
{
    writeAt<int32_t>(bytes, 0, type);
    writeAt<int32_t>(bytes, 4, length);
    writeAt<int32_t>(bytes, 8, 0);
    writeAt<int32_t>(bytes, 12, KTBridgeMessageVersion);
}

// Inclusive: channels 0 to 255 pass the block check.
constexpr int32_t kMaximumBlockChannel = 255;

// The header's checks, shared by both directions.
KTBridgeDecodeResult decodeHeader(const unsigned char* bytes, size_t length, int32_t* type, int32_t* declared) noexcept
{
    // Has to come first, as the reads below need all 16 header bytes. On this return type and
    // declared stay untouched, which is why the callers preset them.
    if (!bytes || length < size_t(KTBridgeMessageHeaderSize))
        return KTBridgeDecodeTooShort;
    *type = readAt<int32_t>(bytes, 0);
    *declared = readAt<int32_t>(bytes, 4);
    // The first test also catches negative lengths before the cast to size_t could turn them into
    // huge ones. The match must be exact, so a message with surplus bytes is refused too.
    if (*declared < KTBridgeMessageHeaderSize || size_t(*declared) != length)
        return KTBridgeDecodeBadLength;
    // On a version mismatch the decoders return before storing anything, so the message keeps type
    // -1.
    if (readAt<int32_t>(bytes, 12) != KTBridgeMessageVersion)
        return KTBridgeDecodeBadVersion;
    return KTBridgeDecodeOK;
}

// A dry run with the same reader class that getSampleBlocks hands out later, so a consumer using
// the same maxFrames meets no bad block halfway through. A count of 0 passes with nothing to walk;
// a negative one makes the reader invalid.
bool blocksAreValid(const unsigned char* bytes, size_t length, int32_t count, int32_t maxFrames) noexcept
{
    KTBridgeSampleBlockReader reader(bytes, length, count, maxFrames);
    KTBridgeSampleBlock block;
    int32_t seen = 0;
    while (reader.next(&block))
        ++seen;
    return reader.isValid() && seen == count;
}

// Format-state integers, read by the client devices' threads.
std::atomic<int32_t> gBufferSize{2048};
// Each value is atomic by itself, but the three are stored one after another, so a reader can see
// a new size beside an old count.
std::atomic<int32_t> gBufferCount{8};
std::atomic<int32_t> gBufferPreload{2};

} // namespace

//==============================================================================
// Sample blocks

float KTBridgeSampleBlock::getSample(int32_t k) const noexcept
{
    // The index is not checked: k must lie in 0 to frameCount - 1, and the message's bytes must
    // still exist.
    return readAt<float>(samples, size_t(k) * 4);
}

// Bad arguments make the reader invalid at once, so next never touches the bytes. A null pointer
// with length 0 is accepted: that is how getSampleBlocks returns an empty reader for a message of
// another type.
KTBridgeSampleBlockReader::KTBridgeSampleBlockReader(const unsigned char* bytes, size_t length, int32_t blockCount,
    int32_t maxFrames) noexcept
    : _bytes(bytes), _length(length), _remaining(blockCount), _maxFrames(maxFrames)
{
    if (blockCount < 0 || maxFrames < 0 || (!bytes && length > 0))
        _valid = false;
}

// Leaves the caller's block unchanged when it returns false. The reader moves on only after all
// checks pass, and once invalid it stays so.
bool KTBridgeSampleBlockReader::next(KTBridgeSampleBlock* block) noexcept
{
    if (!_valid || _remaining <= 0)
        return false;
    // The subtraction cannot wrap: _offset starts at 0 and grows only by block lengths already
    // found to fit in the bytes left.
    if (_length - _offset < size_t(KTBridgeSampleBlockHeaderSize)) {
        _valid = false;
        return false;
    }
    const unsigned char* at = _bytes + _offset;
    const int32_t blockLength = readAt<int32_t>(at, 0);
    const int32_t channel = readAt<int32_t>(at, 4);
    const int32_t first = readAt<int32_t>(at, 8);
    // With maxFrames 512, first 500 and frames 12 pass, since 500 is not above 512 - 12; 13 frames
    // fail against 499. Subtracting on the right avoids overflowing first + frames. The 12-frame
    // block must declare 16 + 48 = 64 bytes.
    const int32_t frames = readAt<int32_t>(at, 12);
    // Frames first, so that the length arithmetic below cannot overflow.
    if (frames < 0 || frames > _maxFrames || first < 0 || first > _maxFrames - frames || channel < 0 ||
        channel > kMaximumBlockChannel || blockLength != KTBridgeSampleBlockHeaderSize + 4 * frames ||
        size_t(blockLength) > _length - _offset) {
        _valid = false;
        return false;
    }
    block->channel = channel;
    block->firstFrame = first;
    block->frameCount = frames;
    // Borrowed, not copied: the pointer is good only as long as the message buffer.
    block->samples = at + KTBridgeSampleBlockHeaderSize;
    _offset += size_t(blockLength);
    --_remaining;
    return true;
}

//==============================================================================
// Host messages

bool KTBridgeHostMessage::getTimeMapEntry(uint32_t index, KTBridgeTimeMapEntry* entry) const noexcept
{
    // Comparing with entryCount is enough to stay in bounds, because the decoder has already
    // limited that count by the message length. The entry is left untouched on false.
    if (type != KTBridgeHostMessageTimeMap || !bytes || index >= entryCount)
        return false;
    // Entries start right after the fragment and count words: index 2 is read from 24 + 2 * 40 =
    // 104.
    const size_t at = 24 + size_t(index) * KTBridgeTimeMapEntrySize;
    entry->systemTime = readAt<double>(bytes, at);
    entry->songTime = readAt<double>(bytes, at + 8);
    entry->beat = readAt<double>(bytes, at + 16);
    entry->tempo = readAt<double>(bytes, at + 24);
    entry->numerator = readAt<int32_t>(bytes, at + 32);
    entry->denominator = readAt<int32_t>(bytes, at + 36);
    return true;
}

KTBridgeSampleBlockReader KTBridgeHostMessage::getSampleBlocks(int32_t maxFrames) const noexcept
{
    // Another type gives an empty reader that still counts as valid, so a loop over it simply
    // ends.
    if (type != KTBridgeHostMessageAudioInput || !bytes)
        return KTBridgeSampleBlockReader(nullptr, 0, 0, maxFrames);
    // Needs a message the decoder accepted: it guarantees at least 56 bytes, without which the
    // subtraction would wrap.
    return KTBridgeSampleBlockReader(bytes + 56, size_t(length) - 56, blockCount, maxFrames);
}

// Resets the message first, so fields the type does not carry keep their defaults. The message
// pointer must not be null, and data has to outlive the message, which keeps a pointer into it.
KTBridgeDecodeResult KTDecodeBridgeHostMessage(const void* data, size_t length, KTBridgeHostMessage* message,
    int32_t maxFrames) noexcept
{
    *message = KTBridgeHostMessage();
    const auto* bytes = static_cast<const unsigned char*>(data);
    int32_t type = -1, declared = 0;
    const KTBridgeDecodeResult header = decodeHeader(bytes, length, &type, &declared);
    if (header != KTBridgeDecodeOK)
        return header;
    // Stored before the checks of the type's own contents, so a message refused below still
    // reports its type. Go by the result code, not the type, before using the other fields.
    message->type = type;
    message->length = declared;
    message->bytes = bytes;
    auto needs = [length](size_t size) { return length >= size; };
    switch (type) {
    case KTBridgeHostMessageStart:
        if (!needs(60))
            return KTBridgeDecodeTooShort;
        message->songPosition = readAt<double>(bytes, 16);
        message->tempo = readAt<double>(bytes, 24);
        // A start message has its cycle at 40 and 48, a process message at 32 and 40, so the two
        // cases cannot share their reads.
        message->cycleStart = readAt<double>(bytes, 40);
        message->cycleEnd = readAt<double>(bytes, 48);
        message->cycleOn = readAt<int32_t>(bytes, 56) != 0;
        return KTBridgeDecodeOK;
    // The header alone is a complete stop message.
    case KTBridgeHostMessageStop:
        return KTBridgeDecodeOK;
    case KTBridgeHostMessageProcess:
        if (!needs(72))
            return KTBridgeDecodeTooShort;
        message->songPosition = readAt<double>(bytes, 16);
        message->tempo = readAt<double>(bytes, 24);
        message->cycleStart = readAt<double>(bytes, 32);
        message->cycleEnd = readAt<double>(bytes, 40);
        message->hostSampleRate = readAt<double>(bytes, 48);
        message->cycleOn = readAt<int32_t>(bytes, 56) != 0;
        message->hostPlaying = readAt<int32_t>(bytes, 60) != 0;
        message->echo[0] = readAt<int32_t>(bytes, 64);
        message->echo[1] = readAt<int32_t>(bytes, 68);
        return KTBridgeDecodeOK;
    case KTBridgeHostMessageAudioInput:
        if (!needs(56))
            return KTBridgeDecodeTooShort;
        message->songPosition = readAt<double>(bytes, 16);
        message->songTime = readAt<double>(bytes, 32);
        message->hostSampleRate = readAt<double>(bytes, 40);
        // One or two blocks are required here, whereas a cycle reply may have none. The host
        // channel must be 0 to 31, and the blocks are walked in full before the message is
        // accepted.
        message->blockCount = readAt<int32_t>(bytes, 48);
        message->hostChannel = readAt<int32_t>(bytes, 52);
        if (message->blockCount < 1 || message->blockCount > 2 || message->hostChannel < 0 ||
            message->hostChannel >= KTBridgeMixerSlotCount ||
            !blocksAreValid(bytes + 56, length - 56, message->blockCount, maxFrames))
            return KTBridgeDecodeBadContents;
        return KTBridgeDecodeOK;
    case KTBridgeHostMessageMixerSetup:
        if (!needs(84))
            return KTBridgeDecodeTooShort;
        // The slot bytes fill offsets 16 to 47 and the mask sits at 80; the bytes between them are
        // not read.
        std::memcpy(message->slotChannels, bytes + 16, KTBridgeMixerSlotCount);
        message->recordMask = readAt<uint32_t>(bytes, 80);
        return KTBridgeDecodeOK;
    case KTBridgeHostMessageTimeMap: {
        if (!needs(24))
            return KTBridgeDecodeTooShort;
        // The sign matters: isLastTimeMapFragment takes a negative number as the end of the map.
        message->fragment = readAt<int32_t>(bytes, 16);
        // A 104-byte message has room for (104 - 24) / 40 = 2 entries, so a count of 3 is refused.
        message->entryCount = readAt<uint32_t>(bytes, 20);
        // Compared by division: a huge count cannot overflow the product.
        if (message->entryCount > (length - 24) / KTBridgeTimeMapEntrySize)
            return KTBridgeDecodeBadContents;
        return KTBridgeDecodeOK;
    }
    default:
        return KTBridgeDecodeUnknownType;
    }
}

//==============================================================================
// Client messages

KTString* KTBridgeClientMessage::createStringAtIndex(int32_t index) const
{
    // The list holds the titles plus two more strings: with 3 titles, index 3 is the arrangement
    // name and 4 the application path.
    if (type != KTBridgeClientMessageFormatAnswer || !bytes || index < 0 || index >= titleCount + 2)
        return nullptr;
    // There is no offset table, so each earlier string is skipped by its own count. If the first
    // has 3 units and the second none, they start at 36 and 44, and the third at 46. The loop does
    // no bounds checks, as the decoder has already walked the same strings.
    size_t at = 36;
    for (int32_t i = 0; i < index; ++i)
        at += 2 + 2 * size_t(readAt<uint16_t>(bytes, at));
    const uint16_t count = readAt<uint16_t>(bytes, at);
    // An empty string and an absent one look alike, because the writer stores a count of 0 for
    // both.
    if (count == 0)
        return nullptr;
    // Copied into a vector first, since the message bytes need not be aligned for 16-bit reads.
    std::vector<unsigned short> units(count);
    std::memcpy(units.data(), bytes + at + 2, 2 * size_t(count));
    return KTString::createWithCharacters(units.data(), int(count));
}

KTBridgeSampleBlockReader KTBridgeClientMessage::getSampleBlocks(int32_t maxFrames) const noexcept
{
    if (type != KTBridgeClientMessageCycleReply || !bytes)
        return KTBridgeSampleBlockReader(nullptr, 0, 0, maxFrames);
    // As with the host's audio input, the subtraction depends on the decoder having accepted the
    // message.
    return KTBridgeSampleBlockReader(bytes + KTBridgeCycleReplyHeaderSize,
        size_t(length) - KTBridgeCycleReplyHeaderSize, blockCount, maxFrames);
}

KTBridgeDecodeResult KTDecodeBridgeClientMessage(const void* data, size_t length, KTBridgeClientMessage* message,
    int32_t maxFrames) noexcept
{
    *message = KTBridgeClientMessage();
    const auto* bytes = static_cast<const unsigned char*>(data);
    int32_t type = -1, declared = 0;
    const KTBridgeDecodeResult header = decodeHeader(bytes, length, &type, &declared);
    if (header != KTBridgeDecodeOK)
        return header;
    message->type = type;
    message->length = declared;
    message->bytes = bytes;
    switch (type) {
    case KTBridgeClientMessageFormatAnswer: {
        if (length < size_t(KTBridgeFormatAnswerFixedSize))
            return KTBridgeDecodeTooShort;
        message->bufferPreload = readAt<int32_t>(bytes, 16);
        message->outputChannelCount = readAt<int32_t>(bytes, 20);
        message->bufferCount = readAt<int32_t>(bytes, 24);
        message->bufferSize = readAt<int32_t>(bytes, 28);
        message->titleCount = readAt<int32_t>(bytes, 32);
        // A string takes at least 2 bytes, so a 40-byte message can claim at most 2 titles. This
        // limit also keeps titleCount + 2 from overflowing in the loop below.
        if (message->titleCount < 0 || size_t(message->titleCount) > (length - 36) / 2)
            return KTBridgeDecodeBadContents;
        size_t at = 36;
        for (int32_t i = 0; i < message->titleCount + 2; ++i) {
            // The count word must fit before it is read, and its units before the offset moves
            // past them. That order keeps at within length, so neither subtraction wraps.
            if (length - at < 2)
                return KTBridgeDecodeBadContents;
            const size_t units = readAt<uint16_t>(bytes, at);
            if (length - at - 2 < 2 * units)
                return KTBridgeDecodeBadContents;
            at += 2 + 2 * units;
        }
        return KTBridgeDecodeOK;
    }
    case KTBridgeClientMessageCycleReply:
        if (length < size_t(KTBridgeCycleReplyHeaderSize))
            return KTBridgeDecodeTooShort;
        // Not limited here; blocksAreValid refuses a negative count or one larger than the blocks
        // present.
        message->blockCount = readAt<int32_t>(bytes, 16);
        message->echo[0] = readAt<int32_t>(bytes, 20);
        message->echo[1] = readAt<int32_t>(bytes, 24);
        message->takesTimeMap = readAt<int32_t>(bytes, 28) != 0;
        if (!blocksAreValid(bytes + KTBridgeCycleReplyHeaderSize, length - KTBridgeCycleReplyHeaderSize,
                message->blockCount, maxFrames))
            return KTBridgeDecodeBadContents;
        return KTBridgeDecodeOK;
    case KTBridgeClientMessageUserAnswer:
        if (length < size_t(KTBridgeUserAnswerSize))
            return KTBridgeDecodeTooShort;
        // Every field is read whatever the kind. Those that a client built with
        // KTPrepareUserAnswer did not set arrive as zero, so requestKind must be consulted before
        // a zero is taken as a wish.
        message->requestKind = readAt<int32_t>(bytes, 16);
        message->play = readAt<int32_t>(bytes, 20) != 0;
        message->cycleOn = readAt<int32_t>(bytes, 24) != 0;
        message->playPosition = readAt<double>(bytes, 28);
        message->tempo = readAt<double>(bytes, 36);
        message->cycleStart = readAt<double>(bytes, 44);
        message->cycleEnd = readAt<double>(bytes, 52);
        message->numerator = readAt<int32_t>(bytes, 60);
        message->denominator = readAt<int32_t>(bytes, 64);
        return KTBridgeDecodeOK;
    default:
        return KTBridgeDecodeUnknownType;
    }
}

//==============================================================================
// Building

int KTPrepareResponse(void* buffer, bool accepted) noexcept
{
    // Written without a header, so these 4 bytes must not go through the decoders, which would
    // answer too short.
    writeAt<int32_t>(static_cast<unsigned char*>(buffer), 0, accepted ? 0 : 1);
    return 4;
}

// Call this before the setters: it clears the whole answer and would wipe fields already set. The
// buffer needs 68 bytes, and it is returned for convenience.
void* KTPrepareUserAnswer(void* buffer, KTBridgeUserRequestType kind) noexcept
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::memset(bytes, 0, KTBridgeUserAnswerSize);
    writeHeader(bytes, KTBridgeClientMessageUserAnswer, KTBridgeUserAnswerSize);
    writeAt<int32_t>(bytes, 16, kind);
    return buffer;
}

// Like the other setters, writes just its own field and leaves the kind word alone, so the kind
// given to KTPrepareUserAnswer must match.
void KTSetUserAnswerPlay(void* answer, bool play) noexcept
{
    writeAt<int32_t>(static_cast<unsigned char*>(answer), 20, play ? 1 : 0);
}

void KTSetUserAnswerPlayPosition(void* answer, double beat) noexcept
{
    writeAt<double>(static_cast<unsigned char*>(answer), 28, beat);
}

void KTSetUserAnswerTempo(void* answer, double tempo) noexcept
{
    writeAt<double>(static_cast<unsigned char*>(answer), 36, tempo);
}

// The three cycle fields are not adjacent: the flag is at 24, before the play position, and the
// beats are at 44 and 52.
void KTSetUserAnswerCycle(void* answer, bool on, double startBeat, double endBeat) noexcept
{
    auto* bytes = static_cast<unsigned char*>(answer);
    writeAt<int32_t>(bytes, 24, on ? 1 : 0);
    writeAt<double>(bytes, 44, startBeat);
    writeAt<double>(bytes, 52, endBeat);
}

void KTSetUserAnswerSignature(void* answer, int32_t numerator, int32_t denominator) noexcept
{
    auto* bytes = static_cast<unsigned char*>(answer);
    writeAt<int32_t>(bytes, 60, numerator);
    writeAt<int32_t>(bytes, 64, denominator);
}

KTList* KTGetFormatAnswerTrackTitles(KTAudioDevice* device)
{
    // The cast gives null both when there is no previous processor and when it is not a mixer, so
    // one test covers both.
    auto* mixer = device ? dynamic_cast<KTAudioMixer*>(device->previousProcessor()) : nullptr;
    if (!mixer || !KTClientDeviceHasDocument())
        return nullptr;
    // Track 0 is the one the host does not feed; a mixer that does not run gives none.
    return mixer->copyTrackTitlesFromIndex(1);
}

int KTPrepareFormatAnswer(void* buffer, int capacity, KTAudioDevice* device, KTString* arrangementName,
    KTString* applicationPath)
{
    return KTWriteFormatAnswer(buffer, capacity, device, arrangementName, applicationPath, KTGetFormatAnswerTrackTitles(device));
}

int KTWriteFormatAnswer(void* buffer, int capacity, KTAudioDevice* device, KTString* arrangementName,
    KTString* applicationPath, KTList* trackTitles)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    const int32_t titles = trackTitles ? trackTitles->getCount() : 0;
    std::vector<KTString*> strings;
    for (int32_t i = 0; i < titles; ++i) {
        KTObject* title = trackTitles->getObjectAtIndex(i);
        // A title that is not a string becomes null but keeps its place, so the count and the
        // indices of later titles still agree.
        strings.push_back(dynamic_cast<KTString*>(title));
    }
    // This order is what createStringAtIndex counts on.
    strings.push_back(arrangementName);
    strings.push_back(applicationPath);
    // The length word counts 40 bytes of fixed part before the strings.
    int64_t length = KTBridgeFormatAnswerFixedSize;
    for (KTString* string : strings)
        length += 2 + 2 * int64_t(string ? std::min(string->getLength(), 65535) : 0);
    // The sum is kept in 64 bits so that many long strings cannot wrap it before this comparison.
    // A 4-unit title, a 4-unit name and no path need 40 + 10 + 10 + 2 = 62 bytes. On 0 the buffer
    // is untouched.
    if (!bytes || length > capacity)
        return 0;
    // Also clears the 4 bytes after the last string: the strings start at 36 while the length
    // counts 40, so a 62-byte answer has its text end at 58.
    std::memset(bytes, 0, size_t(length));
    writeHeader(bytes, KTBridgeClientMessageFormatAnswer, int32_t(length));
    writeAt<int32_t>(bytes, 16, KTGetBridgeBufferPreload());
    writeAt<int32_t>(bytes, 20, device ? device->getOutputChannelCount() : 0);
    writeAt<int32_t>(bytes, 24, KTGetBridgeBufferCount());
    writeAt<int32_t>(bytes, 28, KTGetBridgeBufferSize());
    writeAt<int32_t>(bytes, 32, titles);
    size_t at = 36;
    for (KTString* string : strings) {
        // Must cut at 65535 exactly as the length calculation did, or the strings would outgrow
        // the space just checked. The limit comes from the 16-bit count.
        const uint16_t count = uint16_t(string ? std::min(string->getLength(), 65535) : 0);
        writeAt<uint16_t>(bytes, at, count);
        if (count > 0)
            std::memcpy(bytes + at + 2, string->getCharactersPtr(), 2 * size_t(count));
        at += 2 + 2 * size_t(count);
    }
    return int(length);
}

KTBridgeCycleReplyWriter::KTBridgeCycleReplyWriter(void* buffer, int capacity, int32_t echo0, int32_t echo1,
    bool takesTimeMap, const void* table) noexcept
    : _buffer(static_cast<unsigned char*>(buffer)), _capacity(capacity)
{
    // Capacity 0 marks the writer as unusable: appendBlock then refuses everything and getLength
    // stays 0.
    if (!_buffer || capacity < KTBridgeCycleReplyHeaderSize) {
        _capacity = 0;
        return;
    }
    std::memset(_buffer, 0, KTBridgeCycleReplyHeaderSize);
    // The reply is already complete at this point, with 96 bytes and no blocks, and can be sent as
    // it is.
    writeHeader(_buffer, KTBridgeClientMessageCycleReply, KTBridgeCycleReplyHeaderSize);
    writeAt<int32_t>(_buffer, 20, echo0);
    writeAt<int32_t>(_buffer, 24, echo1);
    writeAt<int32_t>(_buffer, 28, takesTimeMap ? 1 : 0);
    // The caller must supply 64 readable bytes; they fill the header from 32 to its end at 96.
    if (table)
        std::memcpy(_buffer + 32, table, 64);
    _length = KTBridgeCycleReplyHeaderSize;
}

bool KTBridgeCycleReplyWriter::appendBlock(int32_t channel, int32_t firstFrame, int32_t frameCount,
    const float* samples) noexcept
{
    if (_capacity == 0 || frameCount < 0 || !samples)
        return false;
    // Worked out in 64 bits, so a huge frame count fails the capacity test instead of wrapping
    // past it.
    const int64_t blockLength = KTBridgeSampleBlockHeaderSize + 4 * int64_t(frameCount);
    if (_length + blockLength > _capacity)
        return false;
    unsigned char* at = _buffer + _length;
    writeAt<int32_t>(at, 0, int32_t(blockLength));
    writeAt<int32_t>(at, 4, channel);
    writeAt<int32_t>(at, 8, firstFrame);
    writeAt<int32_t>(at, 12, frameCount);
    std::memcpy(at + KTBridgeSampleBlockHeaderSize, samples, 4 * size_t(frameCount));
    _length += int(blockLength);
    // Counts blocks without the 96-byte header, for isFull. Blocks of 512 frames take 2064 bytes
    // each: 15 make 30960, and the 16th brings 33024, over the limit of 32767. Being full does not
    // stop further appends; only capacity does.
    _blockBytes += int(blockLength);
    ++_blockCount;
    // Both header words are updated on every append, so the buffer holds a consistent reply after
    // each block with no closing step.
    writeAt<int32_t>(_buffer, 4, _length);
    writeAt<int32_t>(_buffer, 16, _blockCount);
    return true;
}

//==============================================================================
// Format state and the time manager

namespace {

int32_t preferenceOrDefault(KTPreferences* preferences, const char* key, int32_t fallback)
{
    KTString* name = KTString::createWithCString(key);
    if (!preferences)
        return fallback;
    // Tests for the object rather than its integer value, so a stored 0 counts as set and is not
    // replaced by the fallback.
    if (!preferences->getObjectForKey(name)) {
        preferences->setObjectForKey(KTNumber::createWithIntValue(fallback), name);
        return fallback;
    }
    return preferences->getIntValueForKey(name);
}

} // namespace

void KTSetFormatForAudioDevice(KTAudioDevice* device)
{
    // Without a device the last recorded size stays, while the two preferences are still read
    // again.
    if (device)
        gBufferSize.store(device->getBufferSize());
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    gBufferCount.store(preferenceOrDefault(preferences, "KTAudioClientDeviceBufferCount", 8));
    gBufferPreload.store(preferenceOrDefault(preferences, "KTAudioClientDeviceBufferPreload", 2));
}

int32_t KTGetBridgeBufferSize()
{
    return gBufferSize.load();
}

int32_t KTGetBridgeBufferCount()
{
    return gBufferCount.load();
}

int32_t KTGetBridgeBufferPreload()
{
    return gBufferPreload.load();
}

double KTGetEstimatedBridgeLatency()
{
    // With the initial values this is 2048 * 2 = 4096 frames. Converting before multiplying avoids
    // integer overflow.
    return double(gBufferSize.load()) * double(gBufferPreload.load());
}

int32_t KTGetClientDeviceBufferSizePreference()
{
    KTPreferences* preferences = KTPreferences::getDefaultPreferences();
    KTString* name = KTSTR("KTAudioClientDeviceBufferSize");
    // Unlike the count and preload preferences, a missing size is not written back, and
    // gBufferSize is not changed.
    if (!preferences || !preferences->getObjectForKey(name))
        return 2048;
    return preferences->getIntValueForKey(name);
}

void KTTimeManagerRequestCycle(KTAudioTimeManager* manager, double startBeat, double endBeat, bool on)
{
    if (!manager)
        return;
    // The references keep both time stamps alive through the request and let go of them on return.
    KTRef<KTAudioTimeStamp> start = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithBeat(startBeat));
    KTRef<KTAudioTimeStamp> end = KTRef<KTAudioTimeStamp>::retain(KTAudioTimeStamp::createWithBeat(endBeat));
    manager->requestSetCycleRange(start.get(), end.get(), on ? 1 : 0);
}

void KTValidateSampleRate(KTAudioTimeManager* manager, KTAudioDevice* device, double rate)
{
    // The rates are compared exactly, so any difference, however small, leads to a request; equal
    // rates cause none.
    if (manager && device && device->getSampleRate() != rate)
        manager->requestSampleRate(rate);
}
