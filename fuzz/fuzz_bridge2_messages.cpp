// The Bridge client device's messages from arbitrary bytes: a host's commands,
// the device's replies as a host reads them, and the archived messages to the
// host. The decoders refuse what does not hold together and never read past
// the message; what they take can be walked whole within its bounds.
#include "FuzzSupport.h"

#include "KTAudio/Bridge/KTBridge2Messages.h"

#include <cstdlib>
#include <vector>

ZEPHRA_FUZZ_TARGET(fuzz_bridge2_messages)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    // A copy of exactly the input's size, so that any read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const uint32_t maxFrames = size > 0 ? uint32_t(data[size - 1]) * 16 : 0;

    KTBridge2Command command;
    if (KTDecodeBridge2Command(bytes.data(), bytes.size(), &command, maxFrames) == KTBridge2DecodeOK) {
        if (command.frameCount > maxFrames && (command.type == KTBridge2CommandPlay || command.type == KTBridge2CommandRecord))
            std::abort();
        // Only a record command carries samples; its frame count is bounded by then.
        if (command.inputChannelCount > 0) {
            std::vector<float> channel(command.frameCount);
            for (uint32_t c = 0; c < command.inputChannelCount; ++c)
                command.copyInputChannel(c, channel.data());
        }
    }

    KTBridge2ReplyReader reader(bytes.data(), bytes.size(), int32_t(maxFrames));
    KTBridge2ReplyBlock block;
    float sum = 0.0f;
    while (reader.next(&block))
        for (int32_t k = 0; k < block.frameCount; ++k)
            sum += block.getSample(k);
    (void)sum;

    KTBridgeAudioDeviceDecodeMessage(bytes.data(), bytes.size());
    return 0;
}
