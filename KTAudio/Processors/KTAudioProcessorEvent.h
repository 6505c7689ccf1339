// KTAudioProcessorEvent: a MIDI event or a parameter change that reaches a
// processor at a frame offset within its processing slice (0 is the slice's
// first frame).
//
//     processor->enqueueEvent(KTAudioProcessorEvent::createWithWithParameter(3, 0.5f, 0));
//
// Threads: an event does not change after its initialisation; it travels from
// the thread that makes it to the audio thread through the processor's queue.
#pragma once

#include "KTFoundation/Runtime/KTClassRegistration.h"
#include "KTFoundation/Runtime/KTObject.h"

#include <cstdint>

class KTList;
class KTMidiEvent;

class KTAudioProcessorEvent : public KTObject {
    KT_DECLARE_CLASS(KTAudioProcessorEvent)
public:
    void initObject() override;
    void releaseObjects() override;

    KTAudioProcessorEvent* initWithMidiEvent(KTMidiEvent* event, int32_t sampleIndex);
    KTAudioProcessorEvent* initWithParameter(int32_t parameterIndex, float value, int32_t sampleIndex);
    static KTAudioProcessorEvent* createWithMidiEvent(KTMidiEvent* event, int32_t sampleIndex);
    static KTAudioProcessorEvent* createWithWithParameter(int32_t parameterIndex, float value, int32_t sampleIndex);
    // Audio thread: the next event of a pool (a list of events made before
    // the first slice) that only the pool holds, searching round from
    // *nextIndex and leaving it past the answer; none when every event is
    // still held elsewhere (a processor may keep one).
    static KTAudioProcessorEvent* takeFreeEventFromPool(KTList* pool, int* nextIndex) noexcept;

    int32_t getSampleIndex();
    bool isMidiEvent();
    KTMidiEvent* getMidiEvent();
    bool isParameterEvent();
    int32_t getParameterIndex();
    float getParameterValue();

    // Ascending sample index, in place; equal indices keep no particular order.
    static void sortEventList(KTList* list);

private:
    int32_t _sampleIndex = 0;
    KTMidiEvent* _midiEvent = nullptr;
    int32_t _parameterIndex = -1;
    float _parameterValue = 0.0f;
};

KTObject* _KTNew_KTAudioProcessorEvent();
