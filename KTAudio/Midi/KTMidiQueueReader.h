// KTMidiQueueReader: reads a queue's packets event by event on the audio
// thread. Whole lists are swapped out of the queue without waiting, and the
// list read to its end goes back to the queue, which releases its packets
// off the audio thread and fills it again, so reading allocates and frees
// nothing.
//
//     reader.init(queue, 256);                              // main thread
//     while (KTMidiEvent* event = reader.peekEvent(&packet)) {
//         if (!room()) break;                               // stays for the next slice
//         use(event, packet);
//         reader.skipEvent();
//     }
//
// Threads: made, moved and freed on the main thread while no slice reads it;
// read on one thread at a time (the audio thread).
#pragma once

class KTList;
class KTMidiEvent;
class KTMidiEventPacket;
class KTMidiQueue;

class KTMidiQueueReader {
public:
    // Retains the queue; the list read and the queue's spare have room for
    // capacity packets.
    void init(KTMidiQueue* queue, int capacity);
    void free();
    KTMidiQueue* getQueue() const { return _queue; }

    // The oldest event not yet read, and its packet; takes in what arrived
    // when everything taken is read. None when nothing waits (or the queue
    // is busy).
    KTMidiEvent* peekEvent(KTMidiEventPacket** packet) noexcept;
    // Past the event peekEvent answered.
    void skipEvent() noexcept { ++_eventIndex; }
    // Main thread, while no slice reads it: whether every event the queue
    // received so far has been read.
    bool isDrained();

private:
    KTMidiQueue* _queue = nullptr;
    KTList* _taken = nullptr; // being read
    int _packetIndex = 0;
    int _eventIndex = 0;
};
