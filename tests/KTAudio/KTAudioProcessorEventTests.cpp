/*
 * Checks two paths through a processor: events going in and parameter changes coming out. Events
 * arrive in a queue from enqueueEvent() or in a slice list; evaluateParameterEvents() applies the
 * parameter events and puts queued MIDI into the slice, from which getNextEvent() and its variants
 * hand it out. A slice therefore has to be set before the evaluation that is to add to it. On the
 * way out, a changed parameter raises a byte in the registered storages, which takeChangeFlag()
 * reads and clears. The queue and the list of storages are shared between threads, so several
 * tests run real threads against them.
 */
#include "KTAudio/Processors/KTAudioProcessorEvent.h"

#include "KTAudioTestProcessors.h"
#include "KTAudioTestSupport.h"
#include "tests/KTFoundation/KTTestSupport.h"

#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Threads/KTLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Ref = KTRef<KTTestProcessor>;

// The processor has four parameters, indices 0 to 3, and thus four change flags. The frame count
// is the bound below which getNextEvent() hands out events.
Ref makeEventProcessor(int frames = 512)
{
    Ref processor = Ref::adopt(KTTestProcessor::make(4));
    processor->setSampleFramesPerCycle(frames);
    return processor;
}

// The note number serves as a label: it lets a test tell events apart that share a sample index.
KTAudioProcessorEvent* midiAt(int sampleIndex, int note = 60)
{
    return KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, note, 100), sampleIndex);
}

// The order of the arguments differs from that of the factory, which takes the sample index last.
KTAudioProcessorEvent* parameterAt(int sampleIndex, int index, float value)
{
    return KTAudioProcessorEvent::createWithWithParameter(index, value, sampleIndex);
}

// "m<sample>:<note>" or "p<sample>" for each event of the list.
std::vector<std::string> describeEvents(KTList* events)
{
    // A null list gives an empty result, the same as a list without events.
    std::vector<std::string> texts;
    for (int i = 0; events && i < events->getCount(); ++i) {
        auto* event = static_cast<KTAudioProcessorEvent*>(events->getObjectAtIndex(i));
        texts.push_back(event->isMidiEvent()
                ? "m" + std::to_string(event->getSampleIndex()) + ":" + std::to_string(event->getMidiEvent()->getNoteNumber())
                : "p" + std::to_string(event->getSampleIndex()));
    }
    return texts;
}

// Every event getNextEvent hands out now, described. The audio thread only
// notes the events in room made beforehand.
std::vector<std::string> drain(KTTestProcessor* processor)
{
    // Room for 32 events on the stack. The loop still takes further events from the processor but
    // does not note them, so a test with more than 32 would see a shortened list.
    std::array<KTAudioProcessorEvent*, 32> handed = {};
    size_t count = 0;
    runAsAudioThread([&] {
        while (KTAudioProcessorEvent* event = processor->getNextEvent())
            if (count < handed.size())
                handed[count++] = event;
    });
    // The list and the strings are built only after the audio section has ended, because building
    // them allocates.
    KTList* list = KTList::createWithObjects(nullptr);
    for (size_t i = 0; i < count; ++i)
        list->addObject(handed[i]);
    return describeEvents(list);
}

} // namespace

//==============================================================================
// Events

TEST(KTAudioProcessorEvent, KindsAndTheirGuards)
{
    ScopedPool pool;
    KTAudioProcessorEvent* midi = midiAt(12);
    EXPECT_TRUE(midi->isMidiEvent());
    EXPECT_FALSE(midi->isParameterEvent());
    EXPECT_EQ(midi->getSampleIndex(), 12);
    // An index of -1 marks an event that carries no parameter. The getters assert on it, and for
    // the same reason the factory below refuses -1 as an index.
    EXPECT_EQ(assertionRaisedBy([&] { midi->getParameterIndex(); }), "_parameterIndex != -1");
    EXPECT_EQ(assertionRaisedBy([&] { midi->getParameterValue(); }), "_parameterIndex != -1");

    KTAudioProcessorEvent* parameter = parameterAt(3, 7, 0.25f);
    EXPECT_TRUE(parameter->isParameterEvent());
    EXPECT_FALSE(parameter->isMidiEvent());
    EXPECT_EQ(parameter->getParameterIndex(), 7);
    EXPECT_EQ(parameter->getParameterValue(), 0.25f);
    EXPECT_EQ(assertionRaisedBy([&] { parameter->getMidiEvent(); }), "_midiEvent");

    EXPECT_EQ(assertionRaisedBy([] { KTAudioProcessorEvent::createWithWithParameter(-1, 0.0f, 0); }), "parameterIndex != -1");
    EXPECT_EQ(assertionRaisedBy([] { KTAudioProcessorEvent::createWithMidiEvent(nullptr, 0); }), "event");
}

TEST(KTAudioProcessorEvent, SortingOrdersBySampleIndex)
{
    ScopedPool pool;
    // The sample indices 30, 10, 20, 0 are out of order and of both kinds, so the sort must
    // compare the sample index alone, whatever the event carries.
    KTList* events = KTList::createWithObjects(midiAt(30, 1), midiAt(10, 2), parameterAt(20, 0, 1.0f), midiAt(0, 3), nullptr);
    KTAudioProcessorEvent::sortEventList(events);
    EXPECT_EQ(describeEvents(events), (std::vector<std::string>{"m0:3", "m10:2", "p20", "m30:1"}));
}

//==============================================================================
// Evaluation of parameter events

TEST(KTAudioProcessorEvents, WithoutASliceListQueuedParametersApplyAndMidiIsDropped)
{
    ScopedPool pool;
    Ref processor = makeEventProcessor();
    processor->enqueueEvent(parameterAt(0, 1, 0.5f));
    processor->enqueueEvent(midiAt(4));
    // No slice list is set, so the MIDI event has nowhere to go, while the parameter event needs
    // none and is applied.
    runAsAudioThread([&] { processor->evaluateParameterEvents(); });
    EXPECT_EQ(processor->parameters[1], 0.5f);
    EXPECT_EQ(drain(processor.get()), std::vector<std::string>{});
    // The queue was emptied: a later slice list does not see the dropped event.
    KTList* slice = KTList::createWithObjects(nullptr);
    // Had the MIDI event stayed in the queue, this evaluation would move it into the empty slice
    // and the drain would return "m4:60".
    processor->setEventsForNextProcessingSlice(slice);
    runAsAudioThread([&] { processor->evaluateParameterEvents(); });
    EXPECT_EQ(drain(processor.get()), std::vector<std::string>{});
}

TEST(KTAudioProcessorEvents, QueuedParametersWinOverTheSlicesOwnAndOnlyMidiStays)
{
    ScopedPool pool;
    Ref processor = makeEventProcessor();
    KTList* slice = KTList::createWithObjects(midiAt(10), parameterAt(20, 3, 0.5f), nullptr);
    processor->setEventsForNextProcessingSlice(slice);
    processor->enqueueEvent(parameterAt(0, 3, 0.9f));
    runAsAudioThread([&] { processor->evaluateParameterEvents(); });
    // Reads the very list that was handed in: the evaluation takes the parameter event out of the
    // caller's slice rather than out of a copy.
    EXPECT_EQ(describeEvents(slice), (std::vector<std::string>{"m10:60"}));
    // Both events aim at parameter 3. The queued 0.9 remains although the slice's 0.5 has the
    // later sample index, so the sample index does not decide between them.
    EXPECT_EQ(processor->parameters[3], 0.9f);
}

TEST(KTAudioProcessorEvents, TheNewestQueuedValueWins)
{
    for (bool withSlice : {false, true}) {
        SCOPED_TRACE(withSlice ? "with a slice list" : "without a slice list");
        ScopedPool pool;
        Ref processor = makeEventProcessor();
        if (withSlice)
            processor->setEventsForNextProcessingSlice(KTList::createWithObjects(nullptr));
        // Two events enqueued as a list and one enqueued singly must keep their common order: 0.1,
        // 0.4, then 0.7.
        processor->enqueueEvents(KTList::createWithObjects(parameterAt(0, 2, 0.1f), parameterAt(0, 2, 0.4f), nullptr));
        processor->enqueueEvent(parameterAt(0, 2, 0.7f));
        runAsAudioThread([&] { processor->evaluateParameterEvents(); });
        EXPECT_EQ(processor->parameters[2], 0.7f);
        // Each queued value is applied in turn, not only the last one, so three changes are
        // recorded for the one parameter.
        EXPECT_EQ(processor->changes.size(), 3u);
    }
}

TEST(KTAudioProcessorEvents, WithinTheSliceTheFrontmostParameterEventIsAppliedLast)
{
    ScopedPool pool;
    Ref processor = makeEventProcessor();
    // Both parameter events aim at parameter 0. The one at sample 9 sets 0.7 first, then the one
    // at sample 5 sets 0.2, which remains: position in the list counts here, not time.
    KTList* slice = KTList::createWithObjects(parameterAt(5, 0, 0.2f), midiAt(6), parameterAt(9, 0, 0.7f), nullptr);
    processor->setEventsForNextProcessingSlice(slice);
    runAsAudioThread([&] { processor->evaluateParameterEvents(); });
    EXPECT_EQ(processor->parameters[0], 0.2f);
    EXPECT_EQ(describeEvents(slice), (std::vector<std::string>{"m6:60"}));
}

TEST(KTAudioProcessorEvents, QueuedMidiGoesAheadOfTheSlicesOwnEventsInQueueOrder)
{
    ScopedPool pool;
    Ref processor = makeEventProcessor();
    KTList* slice = KTList::createWithObjects(midiAt(3, 1), midiAt(8, 2), nullptr);
    processor->setEventsForNextProcessingSlice(slice);
    // The queue holds note 10, a parameter and note 11. The parameter is applied and leaves no
    // gap, and the two notes go in front of the slice's own in the order they were enqueued, not
    // reversed.
    processor->enqueueEvent(midiAt(0, 10));
    processor->enqueueEvent(parameterAt(0, 1, 1.0f));
    processor->enqueueEvent(midiAt(0, 11));
    runAsAudioThread([&] { processor->evaluateParameterEvents(); });
    EXPECT_EQ(drain(processor.get()), (std::vector<std::string>{"m0:10", "m0:11", "m3:1", "m8:2"}));
    EXPECT_EQ(processor->parameters[1], 1.0f);
}

TEST(KTAudioProcessorEvents, ABusyQueueLockDelaysTheQueueByOneCycle)
{
    ScopedPool pool;
    Ref processor = makeEventProcessor();
    processor->enqueueEvent(parameterAt(0, 0, 0.3f));
    // The lock stays held across the whole evaluation. If evaluateParameterEvents() waited for it,
    // the call could not return, since the unlock comes only afterwards. It has to skip the queue
    // and leave the event there for the next cycle.
    processor->eventLock()->lock();
    runAsAudioThread([&] { processor->evaluateParameterEvents(); });
    EXPECT_EQ(processor->parameters[0], 0.0f);
    processor->eventLock()->unlock();
    runAsAudioThread([&] { processor->evaluateParameterEvents(); });
    EXPECT_EQ(processor->parameters[0], 0.3f);
}

TEST(KTAudioProcessorEvents, AParameterChangeMayEnqueueWhileTheQueueIsApplied)
{
    ScopedPool pool;
    Ref processor = makeEventProcessor();
    // Makes a change of a parameter enqueue the same value for parameter 3, so enqueueEvent() is
    // entered from within the evaluation. That works only if the queue's lock is not held while
    // events are applied.
    processor->echoToParameter = 3;
    processor->enqueueEvent(parameterAt(0, 0, 0.6f));
    processor->evaluateParameterEvents();
    EXPECT_EQ(processor->parameters[0], 0.6f);
    // The echoed event waits for the next evaluation. Were it picked up in the same pass,
    // parameters that set each other could keep that pass from ending.
    EXPECT_EQ(processor->parameters[3], 0.0f);
    processor->evaluateParameterEvents();
    EXPECT_EQ(processor->parameters[3], 0.6f);
}

// A producer thread enqueues while the audio thread evaluates cycle after
// cycle: every value arrives exactly once and in the order it was set.
TEST(KTAudioProcessorEvents, EventsEnqueuedFromAnotherThreadArriveOnceInOrder)
{
    ScopedPool pool;
    Ref processor = makeEventProcessor();
    constexpr int kEvents = 2000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < kEvents; ++i) {
            // A pool of the producer's own, renewed for each event, so that temporary objects do
            // not pile up over the 2000 rounds.
            ScopedPool inner;
            processor->enqueueEvent(parameterAt(0, 0, float(i)));
        }
        done = true;
    });
    while (!done.load())
        runAsAudioThread([&] { processor->evaluateParameterEvents(); });
    producer.join();
    // One more evaluation after the join: events enqueued after the last cycle of the loop, or
    // passed over because the lock was busy, are still in the queue.
    processor->evaluateParameterEvents();
    // Checked before the values, since the loop below indexes up to kEvents. A lost event makes
    // the count too small, a repeated one too large. Whole numbers up to 1999 are exact as floats,
    // so the values can be compared for equality.
    ASSERT_EQ(processor->changes.size(), size_t(kEvents));
    for (int i = 0; i < kEvents; ++i)
        ASSERT_EQ(processor->changes[size_t(i)].second, float(i));
}

//==============================================================================
// Handing out MIDI events

TEST(KTAudioProcessorEvents, EventsAreHandedOutOnceUpToTheBound)
{
    ScopedPool pool;
    Ref processor = makeEventProcessor(512);
    // With 512 frames the valid sample indices are 0 to 511. The event at 511 is the last to be
    // handed out and the one at 512 lies just outside.
    KTList* slice = KTList::createWithObjects(midiAt(0, 1), midiAt(0, 2), midiAt(100, 3), midiAt(511, 4), midiAt(512, 5), nullptr);

    processor->setEventsForNextProcessingSlice(slice);
    EXPECT_EQ(drain(processor.get()), (std::vector<std::string>{"m0:1", "m0:2", "m100:3", "m511:4"}));
    EXPECT_EQ(drain(processor.get()), std::vector<std::string>{});

    // Setting the same list again starts from its front: handing events out moves a position
    // forward and does not remove them from the list.
    processor->setEventsForNextProcessingSlice(slice);
    std::array<int, 16> handed = {};
    size_t count = 0;
    // A zero is written between the three queries, so the result shows which query returned which
    // note. No note in the list has the number 0.
    auto note = [&](KTAudioProcessorEvent* e) { handed[count++] = e ? e->getMidiEvent()->getNoteNumber() : 0; };
    runAsAudioThread([&] {
        while (KTAudioProcessorEvent* e = processor->getNextEventForSampleIndex(0))
            note(e);
        note(nullptr);
        // The arguments are a start and a length: (1, 100) covers samples 1 to 100 and finds note
        // 3 at 100, and (101, 411) covers 101 to 511 and finds note 4. Note 5 at 512 stays out
        // again.
        while (KTAudioProcessorEvent* e = processor->getNextEventForSampleRange(1, 100))
            note(e);
        note(nullptr);
        while (KTAudioProcessorEvent* e = processor->getNextEventForSampleRange(101, 411))
            note(e);
    });
    EXPECT_EQ(std::vector<int>(handed.begin(), handed.begin() + long(count)), (std::vector<int>{1, 2, 0, 3, 0, 4}));

    // Taking the slice away must also drop the position in it, so that the old list is not read
    // again.
    processor->setEventsForNextProcessingSlice(nullptr);
    EXPECT_EQ(processor->getNextEvent(), nullptr);
}

//==============================================================================
// Change flags

static std::vector<int> flagsOf(KTStorage* storage)
{
    // Reads one byte per element, which fits only storages whose elements are a single byte stored
    // in place.
    std::vector<int> flags;
    for (int i = 0; i < storage->getCount(); ++i)
        flags.push_back(static_cast<uint8_t*>(storage->getBytes())[i]);
    return flags;
}

TEST(KTAudioProcessorChangeFlags, ChangesRaiseTheFlagInEveryRegisteredStorage)
{
    Ref processor = makeEventProcessor();
    KTRef<KTStorage> first = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    KTRef<KTStorage> second = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    KTRef<KTStorage> stranger = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    // A storage with leftovers is sized to the parameters and cleared.
    const uint8_t junk = 9;
    // Gives the storage single bytes held by value, then fills it with six elements of 9, so that
    // registering has to correct both its length and its contents.
    first->setStoresElementsByReference(false);
    first->setElementSize(1);
    for (int i = 0; i < 6; ++i)
        first->addElement(&junk);
    processor->registerChangeFlagStorage(first.get());
    processor->registerChangeFlagStorage(second.get());
    EXPECT_EQ(flagsOf(first.get()), (std::vector<int>{0, 0, 0, 0}));

    // The value comes first here and the index second: parameter 2 is set to 0.5, which raises the
    // third flag.
    runAsAudioThread([&] { processor->setParameterAtIndex(0.5f, 2); });
    EXPECT_EQ(flagsOf(first.get()), (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(flagsOf(second.get()), (std::vector<int>{0, 0, 1, 0}));

    // Out of range indices touch nothing.
    runAsAudioThread([&] {
        // Index 4 is the first one past the four flags and -1 the last one before them, so both
        // ends of the range check are tried.
        processor->setChangeFlag(4, 1);
        processor->setChangeFlag(-1, 1);
    });
    EXPECT_EQ(flagsOf(second.get()), (std::vector<int>{0, 0, 1, 0}));

    // Unregistering a storage that was never registered must leave the others in the list.
    processor->unregisterChangeFlagStorage(stranger.get());
    processor->unregisterChangeFlagStorage(first.get());
    runAsAudioThread([&] { processor->setParameterAtIndex(1.0f, 0); });
    // The storage that left keeps what it had. The one still registered gains flag 0 and keeps
    // flag 2, as flags stay up until they are taken.
    EXPECT_EQ(flagsOf(first.get()), (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(flagsOf(second.get()), (std::vector<int>{1, 0, 1, 0}));
    processor->unregisterChangeFlagStorage(second.get());
}

// A storage that runs a step when the processor's list takes hold of it or
// lets go of it: inside the main thread's change of the list.
class HookedFlagStorage : public KTStorage {
    KT_DECLARE_CLASS(HookedFlagStorage)
public:
    KTObject* retain() override
    {
        // The hook is emptied before it is called, so it runs once even if the step itself, or a
        // later owner, retains the storage again.
        if (onRetain)
            std::exchange(onRetain, nullptr)();
        return KTStorage::retain();
    }
    void release() override
    {
        // Runs ahead of the base class's release, while the storage is still certain to exist;
        // that release may be the last one.
        if (onRelease)
            std::exchange(onRelease, nullptr)();
        KTStorage::release();
    }
    std::function<void()> onRetain, onRelease;
};
KT_IMPLEMENT_CLASS(HookedFlagStorage, KTStorage)

// A parameter changed on the audio thread while the main thread registers or
// unregisters an editor's storage still reaches every storage registered
// once the change is done: an open editor shows the value it was given.
TEST(KTAudioProcessorChangeFlags, AFlagRaisedWhileTheListChangesReachesEveryRegisteredStorage)
{
    for (const bool registering : {true, false}) {
        SCOPED_TRACE(registering ? "registering" : "unregistering");
        Ref processor = makeEventProcessor();
        KTRef<KTStorage> resident = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
        processor->registerChangeFlagStorage(resident.get());
        KTRef<HookedFlagStorage> visitor = KTRef<HookedFlagStorage>::adopt(KTNewObject<HookedFlagStorage>());
        // For the unregistering round the visitor is registered before its hook is set, so only
        // the removal under test can set the hook off.
        if (!registering)
            processor->registerChangeFlagStorage(visitor.get());
        bool raised = false;
        auto raiseOnTheAudioThread = [&] {
            // A real second thread, joined inside the hook while the main thread is still in the
            // middle of its change. If raising a flag waited for that change to finish, the join
            // would never return.
            std::thread audio([&] { runAsAudioThread([&] { processor->setParameterAtIndex(0.5f, 2); }); });
            audio.join();
            raised = true;
        };
        if (registering) {
            // Set after adopt(), so the retain that sets it off is the one made by the processor's
            // list.
            visitor->onRetain = raiseOnTheAudioThread;
            processor->registerChangeFlagStorage(visitor.get());
        } else {
            visitor->onRelease = raiseOnTheAudioThread;
            processor->unregisterChangeFlagStorage(visitor.get());
        }
        // Without this check, a list that never retained or released the storage would let the
        // hook go unused, and the flags below would not test a change under way.
        ASSERT_TRUE(raised) << "the flag was raised inside the change";
        EXPECT_EQ(flagsOf(resident.get()), (std::vector<int>{0, 0, 1, 0}));
        if (registering) {
            // The flag was raised before registering had returned, and the new storage must show
            // it all the same. Clearing the storage on its way in must not wipe the flag out.
            EXPECT_EQ(flagsOf(visitor.get()), (std::vector<int>{0, 0, 1, 0})) << "the editor that came in";
            processor->unregisterChangeFlagStorage(visitor.get());
        } else {
            // The leaving storage has the four cleared flags from its registration, and a change
            // raised during its removal no longer reaches it.
            EXPECT_EQ(flagsOf(visitor.get()), (std::vector<int>{0, 0, 0, 0})) << "the editor that left";
        }
        processor->unregisterChangeFlagStorage(resident.get());
    }
}

// Editors come and go while another thread raises flags: the writer never
// writes into a storage that is being removed or a list that is growing.
TEST(KTAudioProcessorChangeFlags, RegisteringWhileAnotherThreadRaisesFlags)
{
    Ref processor = makeEventProcessor();
    KTRef<KTStorage> resident = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    processor->registerChangeFlagStorage(resident.get());
    std::atomic<bool> done{false}, started{false};
    std::thread writer([&] {
        started = true;
        while (!done.load())
            processor->setChangeFlag(1, 1);
        // No editor is busy any more: this one lands.
        processor->setChangeFlag(2, 1);
    });
    // Waits until the writer runs; otherwise the 300 rounds could be over before it raises its
    // first flag.
    while (!started.load())
        std::this_thread::yield();
    for (int i = 0; i < 300; ++i) {
        KTStorage* visitor = KTNewObject<KTStorage>();
        processor->registerChangeFlagStorage(visitor);
        processor->unregisterChangeFlagStorage(visitor);
        visitor->release();
    }
    // Set only after the last visitor has left, so the writer's final flag meets a list that no
    // longer changes and may not be skipped.
    done = true;
    writer.join();
    // Flag 2 is raised nowhere but in the writer's last call, so it shows that this one call
    // landed, whatever became of the calls in the loop.
    EXPECT_EQ(flagsOf(resident.get())[2], 1);
    processor->unregisterChangeFlagStorage(resident.get());
}

// The audio thread raises flags in a tight loop, never waiting, allocating or
// locking, while the main thread registers and unregisters an editor's
// storage again and again; each storage is freed right after it leaves.
TEST(KTAudioProcessorChangeFlags, EditorsComeAndGoAHundredThousandTimesUnderTheAudioThreadsFlags)
{
    Ref processor = makeEventProcessor();
    std::atomic<bool> done{false}, started{false};
    std::atomic<long> passes{0};
    std::thread writer([&] {
        // The whole loop runs as one audio section, so waiting, allocating or locking in any of
        // its passes counts as a violation.
        runAsAudioThread([&] {
            started = true;
            // Walks through the flags 0 to 3 over and over. Relaxed order is enough for done,
            // because no other data is handed over with it.
            for (int i = 0; !done.load(std::memory_order_relaxed); i = (i + 1) % 4) {
                processor->setChangeFlag(i, 1);
                passes.fetch_add(1, std::memory_order_relaxed);
            }
        });
    });
    while (!started.load())
        std::this_thread::yield();
    for (int i = 0; i < 100000; ++i) {
        KTStorage* editor = KTNewObject<KTStorage>();
        processor->registerChangeFlagStorage(editor);
        processor->unregisterChangeFlagStorage(editor);
        // The last reference goes right after unregistering returns, so a flag written any later
        // would land in freed memory.
        editor->release();
    }
    done = true;
    writer.join();
    // Makes sure the writer did raise flags; a writer that never got going would let the test pass
    // without testing anything.
    EXPECT_GT(passes.load(), 0);
}

// With two threads raising flags, one pass ending must not let the main
// thread take a storage away while the other pass still writes into it. The
// leaving storage is kept first in the list, which the passes walk from the
// last registered to the first, so that a pass still under way would write
// into it after unregistering has returned. The moment is narrow: the test
// catches it now and then, ThreadSanitizer every time.
TEST(KTAudioProcessorChangeFlags, UnregisteringWaitsForThePassesOfEveryWriter)
{
    Ref processor = makeEventProcessor();
    KTRef<KTStorage> leaving = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    std::vector<KTRef<KTStorage>> residents;
    // The processor's list as the test sees it: appended on registering,
    // swapped with the last on unregistering.
    std::vector<KTStorage*> order;
    // Changes the processor's list and the test's picture of it together. Both must go through add
    // and remove, or order.front() would no longer name the storage that is really first.
    auto add = [&](KTStorage* storage) {
        processor->registerChangeFlagStorage(storage);
        order.push_back(storage);
    };
    auto remove = [&](KTStorage* storage) {
        processor->unregisterChangeFlagStorage(storage);
        auto found = std::find(order.begin(), order.end(), storage);
        *found = order.back();
        order.pop_back();
    };
    add(leaving.get());
    // The 64 residents lie between the start of a pass and the storage at the front, which
    // lengthens the time in which a pass is under way but has not reached it yet.
    for (int i = 0; i < 64; ++i) {
        residents.push_back(KTRef<KTStorage>::adopt(KTNewObject<KTStorage>()));
        add(residents.back().get());
    }
    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    auto write = [&] {
        runAsAudioThread([&] {
            ++started;
            while (!done.load(std::memory_order_relaxed))
                processor->setChangeFlag(3, 1);
        });
    };
    std::thread first(write), second(write);
    // Both writers must be running, since the case needs one pass to end while another is still in
    // progress.
    while (started.load() < 2)
        std::this_thread::yield();
    int lateWrites = 0;
    for (int i = 0; i < 2000 && lateWrites == 0; ++i) {
        remove(leaving.get());
        // Clears what was rightly written before the removal. From here on a nonzero flag can only
        // come from a pass that went on after unregistering had returned.
        KTAudioProcessor::takeChangeFlag(leaving.get(), 3);
        // Keeps looking for a while, because a late pass may still have residents to visit before
        // it gets to this storage. The first late write ends both loops.
        for (int spin = 0; spin < 2000 && lateWrites == 0; ++spin)
            if (KTAudioProcessor::getChangeFlag(leaving.get(), 3) != 0)
                ++lateWrites;
        // Back in, then moved to the front in place of the first resident.
        add(leaving.get());
        // Removing the leaving storage put the last resident R64 in its place, and adding it again
        // gave R64, R1 to R63, leaving. Removing R64 now moves the last entry, leaving, to the
        // front, and adding R64 puts it at the end: leaving, R1 to R64, as at the start.
        KTStorage* front = order.front();
        remove(front);
        add(front);
    }
    // The writers are ended before the result is judged, so no thread still uses the processor or
    // the storages when the test leaves its scope.
    done = true;
    first.join();
    second.join();
    EXPECT_EQ(lateWrites, 0);
}

// The main thread's poll: a set flag is taken once; indices outside the
// storage and a missing storage take nothing.
TEST(KTAudioProcessorChangeFlags, TakingAFlagClearsItAndAnswersWhetherItWasSet)
{
    Ref processor = makeEventProcessor();
    KTRef<KTStorage> flags = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    processor->registerChangeFlagStorage(flags.get());
    // Raised with 7 instead of 1: the byte is kept as given, and any nonzero value counts as set
    // when it is taken.
    runAsAudioThread([&] { processor->setChangeFlag(2, 7); });
    EXPECT_EQ(KTAudioProcessor::getChangeFlag(flags.get(), 2), 7);
    EXPECT_TRUE(KTAudioProcessor::takeChangeFlag(flags.get(), 2));
    EXPECT_FALSE(KTAudioProcessor::takeChangeFlag(flags.get(), 2));
    // Tries the index just below the four flags, the one just past them and one far outside.
    for (int index : {-1, 4, 1000})
        EXPECT_FALSE(KTAudioProcessor::takeChangeFlag(flags.get(), index)) << index;
    EXPECT_FALSE(KTAudioProcessor::takeChangeFlag(nullptr, 0));
    EXPECT_EQ(KTAudioProcessor::getChangeFlag(nullptr, 0), 0);
    processor->unregisterChangeFlagStorage(flags.get());
}
