// Relay messages from arbitrary bytes, in both directions: the decoders refuse
// what does not hold together and never read past the message; what they take
// can be walked whole (blocks, time-map entries, strings) within its bounds.
#include "FuzzSupport.h"

#include "KTAudio/Bridge/KTProcessBridgeMessages.h"

#include <cstdlib>
#include <vector>

ZEPHRA_FUZZ_TARGET(fuzz_process_bridge_messages)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    FuzzPool pool;
    // A copy of exactly the input's size, so that any read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const int32_t maxFrames = size > 0 ? int32_t(data[0]) * 16 : 0;

    KTBridgeHostMessage host;
    if (KTDecodeBridgeHostMessage(bytes.data(), bytes.size(), &host, maxFrames) == KTBridgeDecodeOK) {
        if (host.length != int32_t(size))
            std::abort();
        KTBridgeSampleBlockReader blocks = host.getSampleBlocks(maxFrames);
        KTBridgeSampleBlock block;
        float sum = 0.0f;
        while (blocks.next(&block))
            for (int32_t k = 0; k < block.frameCount; ++k)
                sum += block.getSample(k);
        if (!blocks.isValid())
            std::abort();
        KTBridgeTimeMapEntry entry;
        for (uint32_t i = 0; host.getTimeMapEntry(i, &entry); ++i)
            sum += float(entry.beat);
        (void)sum;
    }

    KTBridgeClientMessage client;
    if (KTDecodeBridgeClientMessage(bytes.data(), bytes.size(), &client, maxFrames) == KTBridgeDecodeOK) {
        KTBridgeSampleBlockReader blocks = client.getSampleBlocks(maxFrames);
        KTBridgeSampleBlock block;
        while (blocks.next(&block))
            block.getSample(block.frameCount > 0 ? block.frameCount - 1 : 0);
        if (!blocks.isValid())
            std::abort();
        for (int32_t i = 0; i < client.titleCount + 2 && i < 64; ++i)
            client.createStringAtIndex(i);
    }
    return 0;
}
