/*
 * Builds and reads events that hold either a retained MIDI event or a parameter index with its
 * value. Which initialiser ran decides the kind: a non-null MIDI event marks one, a parameter
 * index other than -1 the other. Callers test the kind before using the matching getters, which
 * assert it. Lists of events can be sorted by frame, and pooled events are reused once nothing but
 * the pool retains them.
 */
#include "KTAudio/Processors/KTAudioProcessorEvent.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"

KT_IMPLEMENT_CLASS(KTAudioProcessorEvent, KTObject)

void KTAudioProcessorEvent::initObject()
{
    KTObject::initObject();
    _parameterIndex = -1;
}

void KTAudioProcessorEvent::releaseObjects()
{
    KTReleaseAndClear(_midiEvent);
    KTObject::releaseObjects();
}

KTAudioProcessorEvent* KTAudioProcessorEvent::initWithMidiEvent(KTMidiEvent* event, int32_t sampleIndex)
{
    KTAssert(event);
    KTAssign(_midiEvent, event);
    _sampleIndex = sampleIndex;
    return this;
}

KTAudioProcessorEvent* KTAudioProcessorEvent::initWithParameter(int32_t parameterIndex, float value, int32_t sampleIndex)
{
    KTAssert(parameterIndex != -1);
    _parameterIndex = parameterIndex;
    _parameterValue = value;
    _sampleIndex = sampleIndex;
    return this;
}

KTAudioProcessorEvent* KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent* event, int32_t sampleIndex)
{
    // The KTRef owns the new event while the initialiser runs, so an assertion that raises there
    // doesn't leak it. Afterwards autorelease takes over that one reference and detach keeps the
    // KTRef from releasing it too.
    KTRef<KTAudioProcessorEvent> made = KTRef<KTAudioProcessorEvent>::adopt(KTNewObject<KTAudioProcessorEvent>());
    made->initWithMidiEvent(event, sampleIndex);
    made->autorelease();
    return made.detach();
}

KTAudioProcessorEvent* KTAudioProcessorEvent::createWithWithParameter(int32_t parameterIndex, float value, int32_t sampleIndex)
{
    KTRef<KTAudioProcessorEvent> made = KTRef<KTAudioProcessorEvent>::adopt(KTNewObject<KTAudioProcessorEvent>());
    made->initWithParameter(parameterIndex, value, sampleIndex);
    made->autorelease();
    return made.detach();
}

int32_t KTAudioProcessorEvent::getSampleIndex()
{
    return _sampleIndex;
}

bool KTAudioProcessorEvent::isMidiEvent()
{
    return _midiEvent != nullptr;
}

KTMidiEvent* KTAudioProcessorEvent::getMidiEvent()
{
    KTAssert(_midiEvent);
    return _midiEvent;
}

bool KTAudioProcessorEvent::isParameterEvent()
{
    return _parameterIndex != -1;
}

int32_t KTAudioProcessorEvent::getParameterIndex()
{
    KTAssert(_parameterIndex != -1);
    return _parameterIndex;
}

float KTAudioProcessorEvent::getParameterValue()
{
    KTAssert(_parameterIndex != -1);
    return _parameterValue;
}

static int compareSampleIndices(KTObject* a, KTObject* b, void*)
{
    const int32_t x = static_cast<KTAudioProcessorEvent*>(a)->getSampleIndex();
    const int32_t y = static_cast<KTAudioProcessorEvent*>(b)->getSampleIndex();
    // Comparing instead of subtracting keeps the sign right for far-apart indices, where x - y
    // could overflow.
    return x < y ? -1 : (x > y ? 1 : 0);
}

void KTAudioProcessorEvent::sortEventList(KTList* list)
{
    if (list)
        list->sortByFunction(&compareSampleIndices, nullptr);
}

KTAudioProcessorEvent* KTAudioProcessorEvent::takeFreeEventFromPool(KTList* pool, int* nextIndex) noexcept
{
    const int count = pool ? pool->getCount() : 0;
    // Looks at each event at most once. With 4 events and *nextIndex at 3 the order is 3, 0, 1, 2.
    for (int tried = 0; tried < count; ++tried) {
        auto* event = static_cast<KTAudioProcessorEvent*>(pool->getBytes()[*nextIndex % count]);
        *nextIndex = (*nextIndex + 1) % count;
        // A count of 1 is the pool's own reference.
        if (event->getRetainCount() == 1)
            return event;
    }
    return nullptr;
}
