// The instrument's parameter state (a program file as the host or the
// program loader hands it over) from arbitrary bytes: the instrument either
// keeps its program or makes the decoded one current with parameters within
// [0, 1], and then renders notes on every mapped key without harm.
// Seeds in fuzz/corpus/fuzz_instrument_state: an empty program and one with
// mapped keys, parameter routes and user info (the program files' seeds),
// and the demo program saved with a deleted note its segment still lists.
#include "FuzzSupport.h"

#include "Common/Model/QVCommonModelStartUp.h"
#include "KTAudio/Base/KTAudioStartUp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTData.h"
#include "Orvo/Instrument/OVInstrument.h"
#include "Orvo/OVInstrumentStartUp.h"
#include "Orvo/Programs/OVProgram.h"

#include <cstdlib>
#include <vector>

ZEPHRA_FUZZ_TARGET(fuzz_instrument_state)(const uint8_t* data, size_t size)
{
    static bool registered = [] {
        fuzzStartUp();
        KTRegisterAudioClasses();
        QVRegisterCommonModelClasses();
        OVRegisterInstrumentClasses();
        return true;
    }();
    (void)registered;
    FuzzPool pool;
    KTRef<OVInstrument> instrument = KTRef<OVInstrument>::adopt(KTNewObject<OVInstrument>());
    instrument->init();
    instrument->setSampleRate(44100);
    instrument->setSampleFramesPerCycle(64);
    instrument->setOutputChannelFormat(2);
    instrument->run();
    OVProgram* before = instrument->getCurrentProgram();
    KTCatchException([&] { instrument->setParameterState(KTData::createWithBytes(data, int64_t(size))); });
    if (!instrument->getCurrentProgram())
        abort();
    for (int i = 0; i < OVInstrument::kParameterCount; ++i) {
        const float value = instrument->getParameterAtIndex(i);
        if (!(value >= 0.0f && value <= 1.0f))
            abort();
    }
    if (instrument->getCurrentProgram() != before) {
        KTList* slice = KTNewObject<KTList>();
        slice->autorelease();
        for (int key = 0; key < OVProgram::kKeyCount; ++key)
            if (instrument->getCurrentProgram()->getMappingForKey(uint8_t(key)))
                slice->addObject(KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, key, 100), 0));
        std::vector<float> left(64), right(64);
        float* outputs[2] = {left.data(), right.data()};
        KTCatchException([&] {
            instrument->setEventsForNextProcessingSlice(slice);
            instrument->processSamples(nullptr, outputs, 64);
            for (float sample : left)
                if (!(sample >= -1.0f && sample <= 1.0f))
                    abort();
        });
    }
    instrument->stop();
    return 0;
}
