/*
 * Packs and unpacks the messages of the bridge at fixed byte offsets, copying each word so that
 * alignment doesn't matter. A command is decoded into a local struct and handed over only when all
 * checks pass; its samples, like those of a reply block, stay in the received buffer and are only
 * pointed to. The reply writer appends blocks back to back, and the reader walks them by the same
 * header and length rule. Messages to the host wrap one object in a dictionary, archive it and pad
 * the result to a fixed size; decoding reverses this and then checks the kind of object.
 */
#include "KTAudio/Bridge/KTBridge2Messages.h"

#include "KTFoundation/Archives/KTKeyValueArchiver.h"
#include "KTFoundation/Archives/KTKeyValueUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <cstring>

namespace {

// Copies through memcpy because fields may be unaligned: the doubles of a command at 52, 60 and 68
// are not on multiples of 8. No bounds are checked here, so the caller must have compared offset
// and size with the length first.
template <class T>
T readAt(const unsigned char* bytes, size_t offset) noexcept
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

template <class T>
void writeAt(unsigned char* bytes, size_t offset, T value) noexcept
{
    std::memcpy(bytes + offset, &value, sizeof(T));
}

KTString* messageKey()
{
    return KTSTR("key");
}

// Null fails all the casts and answers false. An empty list passes; a list holding numbers or
// further lists does not.
bool isMessageObject(KTObject* object)
{
    if (dynamic_cast<KTString*>(object) || dynamic_cast<KTNumber*>(object))
        return true;
    auto* list = dynamic_cast<KTList*>(object);
    if (!list)
        return false;
    for (int i = 0; i < list->getCount(); ++i)
        if (!dynamic_cast<KTString*>(list->getObjectAtIndex(i)))
            return false;
    return true;
}

} // namespace

//==============================================================================
// Commands

void KTBridge2Command::copyInputChannel(uint32_t channel, float* destination) const noexcept
{
    if (!samples || !destination || channel >= inputChannelCount)
        return;
    // Channels lie one after the other, not interleaved: with 512 frames, channel 1 starts at byte
    // 2048. The message buffer must still be alive, because samples points into it.
    std::memcpy(destination, samples + size_t(channel) * frameCount * 4, size_t(frameCount) * 4);
}

KTBridge2DecodeResult KTDecodeBridge2Command(const void* data, size_t length, KTBridge2Command* command,
    uint32_t maxFrames) noexcept
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!bytes || !command || length < 4 || length > size_t(KTBridge2MaximumMessageSize))
        return KTBridge2DecodeBadLength;
    // The version first: a host of another protocol is told apart from a short message.
    if (readAt<int32_t>(bytes, 0) != KTBridge2Version)
        return KTBridge2DecodeBadVersion;
    if (length < size_t(KTBridge2CommandSize))
        return KTBridge2DecodeBadLength;
    KTBridge2Command c;
    c.type = readAt<int32_t>(bytes, 4);
    c.stereoMask = readAt<uint32_t>(bytes, 8);
    c.recordMask = readAt<uint32_t>(bytes, 12);
    c.sampleRate = readAt<double>(bytes, 16);
    c.songPosition = readAt<double>(bytes, 24);
    c.trackMask = readAt<uint32_t>(bytes, 32);
    c.frameCount = readAt<uint32_t>(bytes, 36);
    c.inputChannelCount = readAt<uint32_t>(bytes, 40);
    c.hostPlays = readAt<int32_t>(bytes, 44) != 0;
    c.cycleOn = readAt<int32_t>(bytes, 48) != 0;
    c.cycleStart = readAt<double>(bytes, 52);
    c.cycleEnd = readAt<double>(bytes, 60);
    c.tempo = readAt<double>(bytes, 68);
    // The second number of the signature comes before the first. Bytes 76 to 83, between the tempo
    // and this word, are not read; the encoder leaves them 0.
    c.signatureSecond = readAt<int32_t>(bytes, 84);
    c.signatureFirst = readAt<int32_t>(bytes, 88);
    // Only play and record are held to maxFrames; other types, unknown ones included, pass with
    // the count they carry.
    if ((c.type == KTBridge2CommandPlay || c.type == KTBridge2CommandRecord) && c.frameCount > maxFrames)
        return KTBridge2DecodeBadContents;
    if (c.type == KTBridge2CommandRecord) {
        if (c.inputChannelCount == 0 || c.inputChannelCount > KTBridge2MaximumInputChannels)
            return KTBridge2DecodeBadContents;
        // Computed in 64 bits so that a huge frame count can't wrap. Two channels of 512 frames
        // need 2 * 512 * 4 = 4096 bytes, so the message must be at least 4188 long; extra bytes
        // are accepted. The subtraction below can't go under zero, since the length was held to
        // the fixed fields above.
        const uint64_t needed = uint64_t(c.inputChannelCount) * c.frameCount * 4;
        if (needed > length - size_t(KTBridge2CommandSize))
            return KTBridge2DecodeBadContents;
        c.samples = bytes + KTBridge2CommandSize;
    } else {
        // Without samples the channel count from the message means nothing, so it is cleared,
        // whatever the host sent.
        c.inputChannelCount = 0;
    }
    *command = c;
    return KTBridge2DecodeOK;
}

// The buffer must hold at least 92 bytes. Samples are not written: for a record command the caller
// puts them right behind the fixed fields, where the decoder looks for them.
void KTEncodeBridge2Command(const KTBridge2Command& c, void* buffer) noexcept
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::memset(bytes, 0, KTBridge2CommandSize);
    writeAt<int32_t>(bytes, 0, KTBridge2Version);
    writeAt<int32_t>(bytes, 4, c.type);
    writeAt<uint32_t>(bytes, 8, c.stereoMask);
    writeAt<uint32_t>(bytes, 12, c.recordMask);
    writeAt<double>(bytes, 16, c.sampleRate);
    writeAt<double>(bytes, 24, c.songPosition);
    writeAt<uint32_t>(bytes, 32, c.trackMask);
    writeAt<uint32_t>(bytes, 36, c.frameCount);
    writeAt<uint32_t>(bytes, 40, c.inputChannelCount);
    writeAt<int32_t>(bytes, 44, c.hostPlays ? 1 : 0);
    writeAt<int32_t>(bytes, 48, c.cycleOn ? 1 : 0);
    writeAt<double>(bytes, 52, c.cycleStart);
    writeAt<double>(bytes, 60, c.cycleEnd);
    writeAt<double>(bytes, 68, c.tempo);
    writeAt<int32_t>(bytes, 84, c.signatureSecond);
    writeAt<int32_t>(bytes, 88, c.signatureFirst);
}

//==============================================================================
// Replies

KTBridge2ReplyWriter::KTBridge2ReplyWriter(void* buffer, int capacity) noexcept
    : _buffer(static_cast<unsigned char*>(buffer)), _capacity(buffer ? capacity : 0)
{
}

// A block of 512 frames takes 20 + 2048 = 2068 bytes. A refused block leaves the length as it was,
// so the blocks already written still form a complete reply.
bool KTBridge2ReplyWriter::appendBlock(int32_t pendingAfter, int32_t trackIndex, int32_t channel, int32_t firstFrame,
    int32_t frames, const float* samples) noexcept
{
    if (frames < 0)
        return false;
    const int64_t length = samples ? int64_t(getBlockLength(frames)) : KTBridge2ReplyBlockHeaderSize;
    if (_length + length > _capacity)
        return false;
    unsigned char* block = _buffer + _length;
    if (!samples) {
        std::memset(block, 0, KTBridge2ReplyBlockHeaderSize);
        // Without samples pendingAfter is still sent, while track, channel, first frame and frame
        // count stay 0 whatever was passed. The zero count makes the reader step over the header
        // alone.
        writeAt<int32_t>(block, 0, pendingAfter);
    } else {
        writeAt<int32_t>(block, 0, pendingAfter);
        writeAt<int32_t>(block, 4, trackIndex);
        writeAt<int32_t>(block, 8, channel);
        writeAt<int32_t>(block, 12, firstFrame);
        writeAt<int32_t>(block, 16, frames);
        std::memcpy(block + KTBridge2ReplyBlockHeaderSize, samples, size_t(frames) * 4);
    }
    _length += int(length);
    return true;
}

float KTBridge2ReplyBlock::getSample(int32_t k) const noexcept
{
    // k must be at least 0 and below frameCount; it is not checked here.
    return readAt<float>(samples, size_t(k) * 4);
}

KTBridge2ReplyReader::KTBridge2ReplyReader(const void* bytes, size_t length, int32_t maxFrames) noexcept
    : _bytes(static_cast<const unsigned char*>(bytes)), _length(bytes ? length : 0), _maxFrames(maxFrames)
{
}

bool KTBridge2ReplyReader::next(KTBridge2ReplyBlock* block) noexcept
{
    // Ending exactly at the last byte leaves the reader valid, which is how a caller tells a
    // complete reply from a broken one. After a bad block it stays stopped.
    if (!_valid || _offset >= _length)
        return false;
    if (_length - _offset < size_t(KTBridge2ReplyBlockHeaderSize)) {
        _valid = false;
        return false;
    }
    const unsigned char* at = _bytes + _offset;
    KTBridge2ReplyBlock b;
    b.pendingAfter = readAt<int32_t>(at, 0);
    b.trackIndex = readAt<int32_t>(at, 4);
    b.channel = readAt<int32_t>(at, 8);
    b.firstFrame = readAt<int32_t>(at, 12);
    b.frameCount = readAt<int32_t>(at, 16);
    b.samples = at + KTBridge2ReplyBlockHeaderSize;
    // The signs are tested before the count is turned unsigned, where a negative one would look
    // huge. The bytes left are known to cover the header, so the subtraction can't wrap.
    if (b.pendingAfter < 0 || b.trackIndex < 0 || b.channel < 0 || b.firstFrame < 0 || b.frameCount < 0 ||
        b.frameCount > _maxFrames ||
        uint64_t(b.frameCount) * 4 > uint64_t(_length - _offset - KTBridge2ReplyBlockHeaderSize)) {
        _valid = false;
        return false;
    }
    // Moves to the next header: after a block of 512 frames at 0 it stands at 2068, and after an
    // empty one there at 2088.
    _offset += size_t(KTBridge2ReplyBlockHeaderSize) + size_t(b.frameCount) * 4;
    *block = b;
    return true;
}

//==============================================================================
// Messages to the host

KTData* KTBridgeAudioDeviceCreateMessage(KTObject* object)
{
    if (!object)
        return nullptr;
    KTDictionary* root = KTNewObject<KTDictionary>();
    root->autorelease();
    root->setObjectForKey(object, messageKey());
    KTKeyValueArchiver* archiver = KTNewObject<KTKeyValueArchiver>();
    archiver->setDataFormat(KTKeyValueArchiveDataFormatXML);
    KTData* archive = nullptr;
    // An exception while archiving is caught, so that the archiver is released on every path and
    // the caller gets nil. The kind of object is not tested here; the decoder refuses one that is
    // no string, number or list of strings.
    KTException* failure = KTCatchException([&] { archive = archiver->getDataForRootObject(root); });
    archiver->release();
    if (failure || !archive || archive->getLength() > KTBridge2HostMessageArchiveCapacity)
        return nullptr;
    KTData* message = KTData::createWithSize(KTBridge2HostMessageSize);
    auto* bytes = reinterpret_cast<unsigned char*>(message->getBytes());
    // The bytes behind the archive are sent too, so they are zeroed; the length word tells the
    // reader where the archive ends.
    std::memset(bytes, 0, KTBridge2HostMessageSize);
    writeAt<int32_t>(bytes, 0, KTBridge2Version);
    writeAt<int32_t>(bytes, 4, int32_t(archive->getLength()));
    std::memcpy(bytes + 8, archive->getBytes(), size_t(archive->getLength()));
    return message;
}

KTObject* KTBridgeAudioDeviceDecodeMessage(const void* data, size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!bytes || length != size_t(KTBridge2HostMessageSize) || readAt<int32_t>(bytes, 0) != KTBridge2Version)
        return nullptr;
    const int32_t archiveLength = readAt<int32_t>(bytes, 4);
    if (archiveLength <= 0 || archiveLength > KTBridge2HostMessageArchiveCapacity)
        return nullptr;
    KTData* archive = KTData::createWithBytes(reinterpret_cast<const char*>(bytes + 8), archiveLength);
    KTKeyValueUnarchiver* unarchiver = KTNewObject<KTKeyValueUnarchiver>();
    // Limits the classes the archive may name to those a message can consist of, the wrapping
    // dictionary included.
    unarchiver->setAllowedClassnames(KTList::createWithObjects(KTSTR("KTDictionary"), KTSTR("KTList"),
        KTSTR("KTString"), KTSTR("KTNumber"), nullptr));
    KTObject* root = nullptr;
    KTException* failure = KTCatchException([&] { root = unarchiver->getRootObjectForData(archive); });
    // Holds the root across the release of the unarchiver, then leaves it to the autorelease pool.
    // The object returned below is reached through this dictionary, so a caller that keeps it must
    // retain it.
    if (root)
        root->retain();
    unarchiver->release();
    if (root)
        root->autorelease();
    auto* dictionary = dynamic_cast<KTDictionary*>(root);
    if (failure || !dictionary)
        return nullptr;
    KTObject* object = dictionary->getObjectForKey(messageKey());
    return isMessageObject(object) ? object : nullptr;
}
