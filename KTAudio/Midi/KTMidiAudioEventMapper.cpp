/*
 * Gathers MIDI from connected sources and hands it to the preceding processor as a list of events
 * sorted by sample offset. Each source writes into a queue of its own, and a reader takes the
 * events out on the audio thread. Listening code changes the readers under _readersLock, which
 * drainQueues only tries, so the audio thread never waits for it. Each slice empties the list the
 * instrument has just used, refills it from the queues with pooled events and hands it over for
 * the next slice.
 */
#include "KTAudio/Midi/KTMidiAudioEventMapper.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTAudio/Midi/KTMidiQueue.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Threads/KTLock.h"
#include "KTFoundation/Threads/KTNotification.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"

#include <cmath>

KT_IMPLEMENT_CLASS(KTMidiAudioEventMapper, KTAudioProcessor)

void KTMidiAudioEventMapper::initObject()
{
    KTAudioProcessor::initObject();
    _queues = KTNewObject<KTList>();
    _connections = KTNewObject<KTList>();
    _readersLock = KTNewObject<KTLock>();
    // The instrument puts its own queued events in front of the mapper's.
    _sliceList = KTNewObject<KTList>();
    _sliceList->setCapacity(kSliceEventCapacity * 2);
    _eventPool = KTNewObject<KTList>();
    _eventPool->setCapacity(kSliceEventCapacity);
    KTMidiEvent* placeholder = KTMidiEvent::createEventWith1Byte(0xFE);
    for (int i = 0; i < kSliceEventCapacity; ++i) {
        KTRef<KTAudioProcessorEvent> event = KTRef<KTAudioProcessorEvent>::adopt(KTNewObject<KTAudioProcessorEvent>());
        event->initWithMidiEvent(placeholder, 0);
        _eventPool->addObject(event.get());
    }
    setInputChannelFormat(KTAudioChannelFormatStereo);
    setOutputChannelFormat(KTAudioChannelFormatStereo);
}

void KTMidiAudioEventMapper::releaseObjects()
{
    // Must come first: it disconnects the sources and frees the readers, for which it needs the
    // lists and the lock released below.
    stopReceiving();
    KTReleaseAndClear(_queues);
    KTReleaseAndClear(_connections);
    KTReleaseAndClear(_readersLock);
    KTReleaseAndClear(_sliceList);
    KTReleaseAndClear(_eventPool);
    KTAudioProcessor::releaseObjects();
}

//==============================================================================
// Listening

void KTMidiAudioEventMapper::receiveOnAllMidiSources()
{
    // Also clears _followsAllSources and unregisters the observer, so calling this twice leaves a
    // single registration.
    stopReceiving();
    _followsAllSources = true;
    KTNotificationCenter::getDefaultCenter()->registerObserver(this, KTMidiPortConfigurationDidChangeNotificationFunc(), nullptr);
    receiveOnNewMidiSources();
}

// Can be called repeatedly: a source is compared by pointer with those of the existing
// connections, and only an unmatched one gets a new queue.
void KTMidiAudioEventMapper::receiveOnNewMidiSources()
{
    KTList* sources = KTMidiPort::getSources();
    forgetGoneMidiSources();
    for (int i = 0; i < sources->getCount(); ++i) {
        auto* source = static_cast<KTMidiComponent*>(sources->getObjectAtIndex(i));
        bool listened = false;
        for (int c = 0; c < _connections->getCount() && !listened; ++c)
            listened = static_cast<KTMidiConnection*>(_connections->getObjectAtIndex(c))->getSource() == source;
        if (!listened)
            receiveFromMidiComponent(source);
    }
}

void KTMidiAudioEventMapper::waitForMidiSources(double seconds)
{
    if (!_followsAllSources)
        return;
    KTMidiPort::waitForFirstLists(seconds);
    KTCatchException([this] { receiveOnNewMidiSources(); });
}

int KTMidiAudioEventMapper::getListenedSourceCount() const
{
    int count = 0;
    for (int c = 0; c < _connections->getCount(); ++c) {
        KTMidiComponent* source = static_cast<KTMidiConnection*>(_connections->getObjectAtIndex(c))->getSource();
        // A source that is not a KTMidiPort has no presence to ask for, so it counts for as long
        // as its connection has it.
        auto* port = KTCast<KTMidiPort>(source);
        if (source && (!port || port->isPresent()))
            ++count;
    }
    return count;
}

void KTMidiAudioEventMapper::handleNotification(KTNotification* notification)
{
    // MIDI that cannot be opened was told to whoever started the listening.
    if (_followsAllSources && notification->getName()->isEqualTo(KTMidiPortConfigurationDidChangeNotificationFunc()))
        KTCatchException([this] { receiveOnNewMidiSources(); });
    else
        KTAudioProcessor::handleNotification(notification);
}

// Works in two passes: the first disconnects absent ports, after which getSource answers null; the
// second removes the disconnected entries whose reader is drained. An undrained entry stays and is
// tried again at the next call.
void KTMidiAudioEventMapper::forgetGoneMidiSources()
{
    // A source that left the system sends nothing more: its connection goes
    // at once. Its queue and reader go once the audio thread has read what
    // the source sent last (the note-offs of the keys it held), at a later
    // change of the sources if not now; so the mapper holds nothing for the
    // sources that came and went.
    for (int c = _connections->getCount() - 1; c >= 0; --c) {
        auto* connection = static_cast<KTMidiConnection*>(_connections->getObjectAtIndex(c));
        auto* port = KTCast<KTMidiPort>(connection->getSource());
        if (port && !port->isPresent())
            connection->disconnect();
    }
    KTLockGuard guard(_readersLock);
    // Runs backwards so that a removal doesn't shift the entries still to be visited.
    for (int c = _connections->getCount() - 1; c >= 0; --c) {
        auto* connection = static_cast<KTMidiConnection*>(_connections->getObjectAtIndex(c));
        if (connection->getSource() || !_readers[size_t(c)].isDrained())
            continue;
        // Reader, queue and connection are found by the same index, so an entry has to leave all
        // three together. The reader is freed before the erase, after which index c would name its
        // successor.
        _readers[size_t(c)].free();
        _readers.erase(_readers.begin() + c);
        _queues->removeObjectAtIndex(c);
        _connections->removeObjectAtIndex(c);
    }
}

KTMidiQueue* KTMidiAudioEventMapper::receiveFromMidiComponent(KTMidiComponent* source)
{
    KTAssert(source);
    KTRef<KTMidiQueue> queue = KTRef<KTMidiQueue>::adopt(KTNewObject<KTMidiQueue>());
    KTMidiQueueReader reader;
    reader.init(queue.get(), kQueuePacketCapacity);
    {
        KTLockGuard guard(_readersLock);
        _queues->addObject(queue.get());
        _readers.push_back(reader);
    }
    // Connected last, so the queue already has its reader when the first packet can arrive.
    _connections->addObject(KTMidiConnection::connect(source, queue.get()));
    return queue.get();
}

void KTMidiAudioEventMapper::stopReceiving()
{
    if (_followsAllSources) {
        _followsAllSources = false;
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(this, KTMidiPortConfigurationDidChangeNotificationFunc(), nullptr);
    }
    // After releaseObjects has cleared the lists there is no lock left to take either.
    if (!_connections)
        return;
    // The sources are cut off before the queues go, so none still delivers into a queue being
    // dropped.
    while (_connections->getCount() > 0) {
        static_cast<KTMidiConnection*>(_connections->getLastObject())->disconnect();
        _connections->removeLastObject();
    }
    KTLockGuard guard(_readersLock);
    freeReaders();
    _queues->removeAllObjects();
}

// The caller holds _readersLock, as drainQueues walks the same vector.
void KTMidiAudioEventMapper::freeReaders()
{
    for (KTMidiQueueReader& reader : _readers)
        reader.free();
    _readers.clear();
}

//==============================================================================
// Processing

int32_t KTMidiAudioEventMapper::getSampleOffset(double packetTime, double sliceTime, bool sliceTimeValid,
    double sampleRate, int32_t frames) noexcept
{
    if (frames <= 0 || !sliceTimeValid || packetTime == 0.0 || !(sampleRate > 0.0))
        return 0;
    // At 48000 Hz with 512 frames, a packet 1/128 s after the slice began gets offset 375; one
    // 1/64 s after it would get 750 and is clamped to 511. An earlier packet gets 0.
    const double offset = std::trunc((packetTime - sliceTime) * sampleRate);
    // The comparisons also turn NaN into the first frame.
    if (!(offset > 0.0))
        return 0;
    // Compared as doubles before the cast, because converting a value outside the int32_t range is
    // undefined.
    if (!(offset < double(frames - 1)))
        return frames - 1;
    return int32_t(offset);
}

void KTMidiAudioEventMapper::willRun()
{
    KTAudioProcessor::willRun();
    // Without a list the instrument would drop the notes the main thread
    // enqueues before the first slice.
    _sliceList->removeAllObjects();
    if (_previousProcessor)
        _previousProcessor->setEventsForNextProcessingSlice(_sliceList);
}

void KTMidiAudioEventMapper::processSamples(float** input, float** output, int32_t frames)
{
    // The instrument was pulled into input by getOutput (in place: the output).
    KTAudioProcessor::processSamples(input, output, frames);
    // Its slice is over: the events it read go back to the pool.
    _sliceList->removeAllObjects();
    // May add nothing when the lock is busy; the empty list is still handed over below.
    drainQueues(frames);
    if (_previousProcessor)
        _previousProcessor->setEventsForNextProcessingSlice(_sliceList);
}

void KTMidiAudioEventMapper::drainQueues(int32_t frames) noexcept
{
    if (!_readersLock->tryLock())
        return;
    KTAudioTimeStamp* stamp = getCurrentTimeStamp();
    const bool sliceTimeValid = stamp && stamp->isSystemTimeValid();
    const double sliceTime = sliceTimeValid ? stamp->getSystemTime() : 0.0;
    const double sampleRate = getSampleRate();
    // Counts across all readers: if the first queue fills the slice with 256 events, the later
    // queues keep theirs until a following slice.
    int added = 0;
    for (KTMidiQueueReader& reader : _readers) {
        KTMidiEventPacket* packet = nullptr;
        while (added < kSliceEventCapacity) {
            // Only peeked at here, so an event stays in its queue if the pool has none to carry
            // it.
            KTMidiEvent* midi = reader.peekEvent(&packet);
            if (!midi)
                break;
            KTAudioProcessorEvent* event = takePooledEvent();
            if (!event)
                break;
            reader.skipEvent();
            event->initWithMidiEvent(midi, getSampleOffset(packet->getTimestamp(), sliceTime, sliceTimeValid, sampleRate, frames));
            insertSorted(event);
            ++added;
        }
    }
    _readersLock->unlock();
}

KTAudioProcessorEvent* KTMidiAudioEventMapper::takePooledEvent() noexcept
{
    return KTAudioProcessorEvent::takeFreeEventFromPool(_eventPool, &_poolIndex);
}

// Searches from the back, which is short when events arrive in time order. With offsets 0, 120,
// 120, 300 a new 120 passes only the 300 and lands at index 3, behind its equals.
void KTMidiAudioEventMapper::insertSorted(KTAudioProcessorEvent* event) noexcept
{
    // Stable: among equal offsets the order of arrival stays.
    int index = _sliceList->getCount();
    // The raw slots are read only before the insertion, which may move them.
    KTObject** slots = _sliceList->getBytes();
    while (index > 0 && static_cast<KTAudioProcessorEvent*>(slots[index - 1])->getSampleIndex() > event->getSampleIndex())
        --index;
    _sliceList->insertObjectAtIndex(event, index);
}
