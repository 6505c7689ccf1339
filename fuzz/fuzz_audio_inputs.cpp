// The audio library's readers of outside bytes, chosen by the first byte:
// 0 MIDI bytes parsed into events, 1 a processor's parameter-state blob,
// 2 a binary archive with the audio classes registered, 3 sample bytes
// converted between every pair of sample formats (any bit pattern, NaN and
// infinities included, must convert without undefined behaviour).
// Archived processor chains hold each other; the target disconnects the root
// chain, but run with -detect_leaks=0 when an input builds other cycles.
#include "FuzzSupport.h"

#include "KTAudio/Base/KTAudioBase.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Processors/KTAudioProcessor.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"

#include <vector>

ZEPHRA_FUZZ_TARGET(fuzz_audio_inputs)(const uint8_t* data, size_t size)
{
    static bool registered = (fuzzStartUp(), KTRegisterAudioClasses(), true);
    (void)registered;
    if (size < 1)
        return 0;
    FuzzPool pool;
    const uint8_t* payload = data + 1;
    const int length = int(size - 1);
    switch (data[0] % 4) {
    case 0:
        KTMidiEventPacket::createEventsWithBytes(payload, length);
        break;
    case 1: {
        KTAudioProcessor* processor = KTNewObject<KTAudioProcessor>();
        processor->setParameterState(KTData::createWithBytes(payload, length));
        processor->release();
        break;
    }
    case 2: {
        KTUnarchiver* unarchiver = KTNewObject<KTUnarchiver>();
        KTCatchException([&] {
            KTObject* root = unarchiver->getRootObjectForData(KTData::createWithBytes(payload, length));
            if (!root || !root->isKindOfClassWithName(KTSTR("KTAudioProcessor")))
                return;
            // Hold the chain first: each disconnect gives up a link's reference.
            std::vector<KTRef<KTAudioProcessor>> chain;
            for (auto* p = static_cast<KTAudioProcessor*>(root); p && chain.size() < 4096; p = p->nextProcessor())
                chain.push_back(KTRef<KTAudioProcessor>::retain(p));
            for (auto* p = static_cast<KTAudioProcessor*>(root)->previousProcessor(); p && chain.size() < 8192; p = p->previousProcessor())
                chain.push_back(KTRef<KTAudioProcessor>::retain(p));
            for (auto& p : chain)
                p->disconnect();
        });
        unarchiver->release();
        break;
    }
    default: {
        const KTAudioSampleFormat formats[] = {0, 1, 2, 3, 16, 17, 18, 19, 64, 65, 66, 67, 68, 69};
        std::vector<uint8_t> out(size_t(length) * 4 + 4);
        for (KTAudioSampleFormat from : formats)
            for (KTAudioSampleFormat to : formats)
                KTAudioConvertSampleFormat(payload, from, 1, 0, out.data(), to, 1, 0,
                    length / KTAudioBytesPerSampleForFormat(from));
        break;
    }
    }
    return 0;
}
