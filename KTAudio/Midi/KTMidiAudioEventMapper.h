// KTMidiAudioEventMapper: the processor placed after an instrument that
// gathers MIDI from the system's sources and hands it to the instrument as
// processor events for the next slice, one buffer after it arrived.
//
//     KTMidiAudioEventMapper* mapper = KTNewObject<KTMidiAudioEventMapper>();
//     KTAudioProcessor::connectProcessors(instrument, mapper);
//     mapper->receiveOnAllMidiSources();
//     KTAudioProcessor::connectProcessors(mapper, device);
//
// In every slice the mapper first pulls the instrument, then drains its queues
// and hands the instrument a list of events (possibly empty, so that events
// the main thread enqueued into the instrument are merged and never dropped).
// An event's sample offset is its packet's time after the start of the
// current slice, so every note keeps its place within the buffer, one buffer
// later. What does not fit into one slice's list stays for the next slice.
//
// Threads: listening (receiveOnAllMidiSources, receiveFromMidiComponent,
// stopReceiving) on the main thread; processSamples on the audio thread, which
// allocates nothing: the event objects and lists are made beforehand, the
// queues are swapped with trylocks, and a busy queue list is left for the next
// slice.
#pragma once

#include "KTAudio/Midi/KTMidiQueueReader.h"
#include "KTAudio/Processors/KTAudioProcessor.h"

#include <vector>

class KTMidiComponent;
class KTMidiQueue;

class KTMidiAudioEventMapper : public KTAudioProcessor {
    KT_DECLARE_CLASS(KTMidiAudioEventMapper)
public:
    // Events handed over in one slice at most; room is left in the list for
    // the events the instrument merges from its own queue.
    static constexpr int kSliceEventCapacity = 256;
    // Packets a queue may collect between two slices before its list grows
    // (on the MIDI thread).
    static constexpr int kQueuePacketCapacity = 256;

    void initObject() override;
    void releaseObjects() override;

    //==============================================================================
    // Listening (main thread)

    // Stops listening, then listens on every source port of the system
    // through a queue of its own, and on every source that appears later
    // (a keyboard plugged in, a MIDI client started): each
    // "KTMidiPortConfigurationDidChangeNotification" connects the sources
    // not yet listened to, until stopReceiving. A source port that left the
    // system is let go of at such a change, and its queue once the audio
    // thread has read it to its end.
    void receiveOnAllMidiSources();
    // Listens on one component through a new queue; answers the queue.
    KTMidiQueue* receiveFromMidiComponent(KTMidiComponent* source);
    void stopReceiving();
    // The queues, one per source (a source that went keeps its queue until
    // the audio thread has read it).
    KTList* getMidiQueues() const { return _queues; }
    // Listening on all sources, after the start: waits up to the seconds
    // for a MIDI system whose first lists a stalled server has not given
    // yet, and listens on the sources there are then.
    void waitForMidiSources(double seconds);
    // The sources it is connected to now.
    int getListenedSourceCount() const;
    void handleNotification(KTNotification* notification) override;

    //==============================================================================
    // Processing (audio thread)

    bool canProcessOnInputBuffers() override { return true; }
    // Hands the instrument its (empty) list before the first slice.
    void willRun() override;
    void processSamples(float** input, float** output, int32_t frames) override;

    // The offset of an event stamped packetTime in a slice of frames that
    // began at sliceTime: clamped into the slice, 0 when a time is unknown (0).
    static int32_t getSampleOffset(double packetTime, double sliceTime, bool sliceTimeValid, double sampleRate,
        int32_t frames) noexcept;

private:
    // Listens on the sources of the system that no queue listens to yet.
    void receiveOnNewMidiSources();
    void forgetGoneMidiSources();
    void freeReaders();
    void drainQueues(int32_t frames) noexcept;
    KTAudioProcessorEvent* takePooledEvent() noexcept;
    void insertSorted(KTAudioProcessorEvent* event) noexcept;

    KTList* _queues = nullptr;      // of KTMidiQueue
    KTList* _connections = nullptr; // of KTMidiConnection, one per queue
    std::vector<KTMidiQueueReader> _readers; // one per queue, the audio thread's side
    KTLock* _readersLock = nullptr; // main thread takes, audio thread tries
    KTList* _sliceList = nullptr;   // handed to the instrument every slice
    KTList* _eventPool = nullptr;   // of KTAudioProcessorEvent
    int _poolIndex = 0;
    bool _followsAllSources = false;
};

KTObject* _KTNew_KTMidiAudioEventMapper();
