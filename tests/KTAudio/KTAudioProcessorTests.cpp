/*
 * Exercises audio processors linked into chains: pulling samples from the end of a chain back to
 * its source, the running state that device events switch, parameter values and their state blobs,
 * and archiving. The tests build processors with makeProcessor, and those that render sound first
 * call startChain and then pull inside runAsAudioThread. The test processors count their calls, so
 * a test can check how often a stage ran as well as what it delivered. Linked processors hold one
 * another, so tests that link them also unlink them before their references go out of scope.
 */
#include "KTAudio/Processors/KTAudioProcessor.h"

#include "KTAudioTestProcessors.h"
#include "KTAudioTestSupport.h"
#include "tests/KTFoundation/KTRecordingCoder.h"
#include "tests/KTFoundation/KTTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Archives/KTTypedStream.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTMethodInvocation.h"
#include "KTFoundation/Values/KTData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Ref = KTRef<KTTestProcessor>;

// The returned Ref takes over the reference that make() hands out, so a new processor has a retain
// count of 1 and goes away with the Ref unless a link still holds it.
Ref makeProcessor(int parameters = 4, KTAudioChannelFormat in = 2, KTAudioChannelFormat out = 2)
{
    return Ref::adopt(KTTestProcessor::make(parameters, in, out));
}

// A device's output buffers: channels of frames floats, filled with garbage.
struct Buffers {
    // The fill value 7 differs from silence and from the samples the tests expect, so a sample
    // that was never written shows up. The pointers aim into the inner vectors, which must not be
    // resized after this.
    Buffers(int channels, int frames) : data(size_t(channels), std::vector<float>(size_t(frames), 7.0f))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    float** get() { return pointers.data(); }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// The rate and frame count have to be set before the start, because a running processor refuses
// both changes. The processor passed in stands in for the device as well, so the rest of the chain
// takes its settings from it.
void startChain(KTAudioProcessor* device, double rate, int frames)
{
    device->setSampleRate(rate);
    device->setSampleFramesPerCycle(frames);
    device->_deviceWillRun(device, device);
}

} // namespace

//==============================================================================
// The pull

TEST(KTAudioProcessorPull, ALoneProcessorDeliversSilence)
{
    // Without a previous processor and without being a source, it has nothing to pull from. The
    // buffers must still be overwritten with zeros, as the caller would otherwise play whatever
    // they held, and the processing step still runs once.
    Ref lone = makeProcessor();
    startChain(lone.get(), 44100.0, 8);
    Buffers out(2, 8);
    runAsAudioThread([&] { lone->getOutput(out.get(), 8); });
    EXPECT_EQ(out.data, std::vector<std::vector<float>>(2, std::vector<float>(8, 0.0f)));
    EXPECT_EQ(lone->processCount, 1);
    lone->_deviceDidStop(lone.get(), lone.get());
}

TEST(KTAudioProcessorPull, AChainPullsItsSourceThroughEachProcessor)
{
    // source -> gain (in place) -> copy (separate buffers, stereo to mono)
    Ref source = makeProcessor(0, 0, 2);
    source->isSource = true;
    // The gain works in the buffers it is handed, while copy needs its own to turn two channels
    // into one. The chain therefore covers both ways of passing samples on.
    Ref gain = makeProcessor();
    gain->processesInPlace = true;
    gain->appliesGain = true;
    gain->setParameterAtIndex(0.5f, 0);
    Ref copy = makeProcessor(0, 2, 1);
    KTAudioProcessor::connectProcessors(source.get(), gain.get());
    KTAudioProcessor::connectProcessors(gain.get(), copy.get());
    startChain(copy.get(), 48000.0, 4);
    EXPECT_TRUE(source->isRunning() && gain->isRunning() && copy->isRunning());
    // The gain can share buffers because it works in place, has a next processor and needs no more
    // input channels than it has outputs. The copy stage does not work in place.
    EXPECT_FALSE(gain->hasSeparateBuffers());
    EXPECT_TRUE(copy->hasSeparateBuffers());

    Buffers out(1, 4);
    // A gain of 0.5 turns source samples 1, 2, 3, 4 into 0.5, 1, 1.5, 2. The second cycle must
    // give the same numbers: a gain applied again to samples left from the first would give 0.25
    // at the start.
    for (int cycle = 0; cycle < 2; ++cycle) {
        runAsAudioThread([&] { copy->getOutput(out.get(), 4); });
        EXPECT_EQ(out.data[0], (std::vector<float>{0.5f, 1.0f, 1.5f, 2.0f}));
    }
    EXPECT_EQ(source->processCount, 2);

    // The stop is sent to the last processor alone and has to travel back to the source. It also
    // gives up the separate buffers, which last only as long as the run.
    copy->_deviceDidStop(copy.get(), copy.get());
    EXPECT_FALSE(source->isRunning() || gain->isRunning() || copy->isRunning());
    EXPECT_FALSE(copy->hasSeparateBuffers());
    // Disconnecting the two outer processors must clear both links of the one in the middle, which
    // is not asked to disconnect itself.
    source->disconnect();
    copy->disconnect();
    EXPECT_EQ(gain->nextProcessor(), nullptr);
    EXPECT_EQ(gain->previousProcessor(), nullptr);
}

TEST(KTAudioProcessorPull, AMissingOutputChannelLeavesEverythingUntouched)
{
    Ref processor = makeProcessor();
    processor->isSource = true;
    startChain(processor.get(), 44100.0, 4);
    Buffers out(2, 4);
    // The first channel stays valid, so its 7s prove that the buffers are checked before anything
    // is written. A processor that checked channel by channel would have filled it already.
    out.pointers[1] = nullptr;
    runAsAudioThread([&] {
        processor->getOutput(out.get(), 4);
        // A null channel array is refused like a null channel within it. The count of 0 below
        // covers both calls.
        processor->getOutput(nullptr, 4);
    });
    EXPECT_EQ(out.data[0], std::vector<float>(4, 7.0f));
    EXPECT_EQ(processor->processCount, 0);
    processor->stop();
}

TEST(KTAudioProcessorPull, SeparateBuffersOnlyWhereInputCannotShareTheCallersBuffers)
{
    struct Case {
        const char* name;
        bool inPlace;
        bool hasNext;
        KTAudioChannelFormat in;
        KTAudioChannelFormat out;
        bool separate;
    };
    // Sharing needs all three conditions: working in place, a next processor, and no more inputs
    // than outputs. One input with two outputs fits into the caller's two buffers, but two inputs
    // with one output do not, as the caller brings just one.
    const Case cases[] = {
        {"base processor", false, true, 2, 2, true},
        {"in place with a next processor", true, true, 2, 2, false},
        {"in place, fewer inputs", true, true, 1, 2, false},
        {"in place at the end of a chain", true, false, 2, 2, true},
        {"in place, more inputs than outputs", true, true, 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref processor = makeProcessor(0, c.in, c.out);
        processor->processesInPlace = c.inPlace;
        Ref next = makeProcessor();
        next->processesInPlace = true;
        if (c.hasNext)
            processor->setNextProcessor(next.get());
        // The frame count comes before run(), which sizes the buffers and the processed range from
        // it; here the range must be 16 long.
        processor->setSampleFramesPerCycle(16);
        processor->run();
        EXPECT_EQ(processor->hasSeparateBuffers(), c.separate);
        EXPECT_EQ(processor->getProcessedSampleRange().length, 16);
        processor->stop();
        // At the end of a round next is destroyed before processor, so the link is dropped while
        // both are still alive.
        processor->setNextProcessor(nullptr);
    }
}

TEST(KTAudioProcessorPull, APushAtTheEndOfAChainPullsIntoTheOwnBuffers)
{
    Ref source = makeProcessor(0, 0, 2);
    source->isSource = true;
    Ref middle = makeProcessor();
    Ref sink = makeProcessor();
    KTAudioProcessor::connectProcessors(source.get(), middle.get());
    KTAudioProcessor::connectProcessors(middle.get(), sink.get());
    startChain(sink.get(), 44100.0, 4);
    // takeInput is given no output buffers, so the samples must end up in buffers the processors
    // own. A count of 1 for all three shows that the pull reaches back to the source and that no
    // stage runs twice for one push.
    runAsAudioThread([&] { middle->takeInput(4, 44100.0, 2, sink.get()); });
    EXPECT_EQ(sink->processCount, 1);
    EXPECT_EQ(middle->processCount, 1);
    EXPECT_EQ(source->processCount, 1);
    sink->_deviceDidStop(sink.get(), sink.get());
    source->disconnect();
    sink->disconnect();
}

//==============================================================================
// Running state and device events

TEST(KTAudioProcessorState, RateBufferSizeAndFormatsChangeOnlyWhileStopped)
{
    struct Case {
        const char* name;
        std::function<void(KTAudioProcessor*)> change;
    };
    const Case cases[] = {
        {"sample rate", [](KTAudioProcessor* p) { p->setSampleRate(96000.0); }},
        {"frames per cycle", [](KTAudioProcessor* p) { p->setSampleFramesPerCycle(64); }},
        {"input format", [](KTAudioProcessor* p) { p->setInputChannelFormat(1); }},
        {"output format", [](KTAudioProcessor* p) { p->setOutputChannelFormat(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref processor = makeProcessor();
        processor->run();
        // assertionRaisedBy gives the text of the failed condition, or an empty string if none
        // failed. Comparing the text makes sure the running check refused the change and not some
        // other assertion.
        EXPECT_EQ(assertionRaisedBy([&] { c.change(processor.get()); }), "!_isRunning");
        processor->stop();
        // The same change on the same processor must now pass, which shows that the running state
        // was the obstacle and not the value.
        EXPECT_EQ(assertionRaisedBy([&] { c.change(processor.get()); }), "");
    }
    Ref processor = makeProcessor();
    processor->setSampleRate(96000.0);
    EXPECT_EQ(processor->getSampleRate(), 96000.0);
}

TEST(KTAudioProcessorState, DeviceEventsReachEveryProcessorOfTheGraphOnce)
{
    // The device stays outside the chain, so the rate and frame count found in a, b and c can only
    // have come from it through the event.
    Ref device = makeProcessor();
    Ref a = makeProcessor(), b = makeProcessor(), c = makeProcessor();
    KTAudioProcessor::connectProcessors(a.get(), b.get());
    KTAudioProcessor::connectProcessors(b.get(), c.get());
    device->setSampleRate(48000.0);
    device->setSampleFramesPerCycle(256);

    // The event enters in the middle, so it has to spread both ways. The counts of 1 show that it
    // is not handed back and forth between neighbours, each of which links to the other.
    b->_deviceWillRun(device.get(), device.get());
    for (KTTestProcessor* p : {a.get(), b.get(), c.get()}) {
        EXPECT_EQ(p->willRunCount, 1);
        EXPECT_TRUE(p->isRunning());
        EXPECT_EQ(p->getSampleRate(), 48000.0);
        EXPECT_EQ(p->getSampleFramesPerCycle(), 256);
    }
    KTModelObjectChangeKind* kind = KTModelObjectChangeKind::createStaticWithName(KTSTR("KTTestSampleRateChange"));
    b->_deviceWillChangeProperty(device.get(), device.get(), kind);
    b->_deviceDidStop(device.get(), device.get());
    for (KTTestProcessor* p : {a.get(), b.get(), c.get()}) {
        EXPECT_EQ(p->propertyChangeCount, 1);
        EXPECT_EQ(p->didStopCount, 1);
        EXPECT_FALSE(p->isRunning());
    }
    a->disconnect();
    c->disconnect();
    // The test owns the kind and releases it last, after the events that use it have been
    // delivered.
    kind->release();
}

TEST(KTAudioProcessorState, ReleasingARunningProcessorLogsAndStopsIt)
{
    LogCapture log;
    // A plain pointer is used because the test itself has to drop the last reference while the
    // processor is running. The pointer must not be used after release().
    KTTestProcessor* processor = KTTestProcessor::make();
    processor->setSampleFramesPerCycle(32);
    processor->run();
    ASSERT_TRUE(processor->hasSeparateBuffers());
    processor->release();
    // The text has to match what releaseObjects() logs letter for letter, spelling included, so a
    // change there needs the same change here.
    EXPECT_TRUE(log.contains("KTAudioProcessor::releaseObjects(): procesor is still running."));
}

TEST(KTAudioProcessorState, SuperobjectIsSetByNameAndNotRetained)
{
    // The owner is declared first and so destroyed last. That matters because the processor points
    // to it without keeping it alive.
    Ref owner = makeProcessor();
    Ref processor = makeProcessor();
    const int before = owner->getRetainCount();
    {
        // The pool closes before the retain count is read, so that references still held through
        // the invocation do not count as ones taken by the processor.
        ScopedPool pool;
        KTMethodInvocation* call = KTMethodInvocation::createWithParameters(processor.get(), "setSuperobject", "v@", owner.get());
        call->invoke();
    }
    EXPECT_TRUE(processor->hasSuperobject());
    EXPECT_EQ(processor->getSuperobject(), owner.get());
    EXPECT_EQ(owner->getRetainCount(), before);
}

//==============================================================================
// Parameters

TEST(KTAudioProcessorParameters, ValueStringsFollowTheParameterType)
{
    ScopedPool pool;
    Ref processor = makeProcessor(3);
    processor->types = {KTAudioParameterTypeContinuous, KTAudioParameterTypeSwitch, KTAudioParameterTypeIndexed};
    struct Case {
        int32_t index;
        float value;
        bool withTexts;
        const char* text;
    };
    // Continuous values show two decimals, and a switch reads Yes for values other than 0, even
    // 0.3. An indexed value loses its fraction before the lookup: 1.9 becomes 1 and gives Medium,
    // while 5.7 becomes 5, past the three texts, and gives an empty string. A negative index or a
    // missing list gives an empty string too.
    const Case cases[] = {
        {0, 0.25f, true, "0.25"},
        {0, -3.14159f, true, "-3.14"},
        {1, 0.0f, true, "No"},
        {1, 0.3f, true, "Yes"},
        {2, 1.9f, true, "Medium"},
        {2, 0.0f, true, "Low"},
        {2, 5.7f, true, ""},
        {2, -1.5f, true, ""},
        {2, 1.0f, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value);
        // The list of the previous round is dropped first, so that it does not leak and a case
        // without texts really finds none.
        KTReleaseAndClear(processor->indexedTexts);
        if (c.withTexts)
            processor->indexedTexts = KTList::createStaticWithObjects(KTSTR("Low"), KTSTR("Medium"), KTSTR("High"), nullptr);
        EXPECT_STREQ(processor->getParameterValueStringAtIndexForValue(c.index, c.value)->getCString(), c.text);
    }
    processor->setParameterAtIndex(1.0f, 1);
    EXPECT_STREQ(processor->getParameterValueStringAtIndex(1)->getCString(), "Yes");

    // These are the defaults of the base class itself, so the object is not a test processor,
    // whose overrides could hide them. Six channels are refused on the input side and on the
    // output side.
    KTRef<KTAudioProcessor> base = KTRef<KTAudioProcessor>::adopt(KTNewObject<KTAudioProcessor>());
    EXPECT_EQ(base->getParameterCount(), 0);
    EXPECT_EQ(base->getParameterMaxValueAtIndex(0), 1.0f);
    EXPECT_STREQ(base->getTitle()->getCString(), "KTAudioProcessor");
    EXPECT_STREQ(base->getControllerClassname()->getCString(), "KTGenericAudioProcessorCtrl");
    EXPECT_TRUE(base->supportsChannelFormats(2, 1));
    EXPECT_FALSE(base->supportsChannelFormats(6, 2));
    EXPECT_FALSE(base->supportsChannelFormats(2, 6));
}

TEST(KTAudioProcessorParameters, StateBlobsCarryEveryParameterAndApplyWhatTheyHold)
{
    ScopedPool pool;
    Ref source = makeProcessor(3);
    source->parameters = {0.25f, -1.5f, 8.0f};
    KTData* state = source->getParameterState();

    Ref target = makeProcessor(3);
    target->setParameterState(state);
    EXPECT_EQ(target->parameters, source->parameters);

    // The blob is a typed stream: Int count, then one Float each.
    EXPECT_EQ(state->getLength(), 5 + 3 * 5);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(state->getBytes());
    EXPECT_EQ(bytes[0], 'i');
    EXPECT_EQ(bytes[5], 'f');

    // cut is the number of leading bytes that are kept, and expected lists the parameters after
    // such a shortened blob is applied to a new processor.
    struct Case {
        int cut;
        std::vector<float> expected;
    };
    // A value counts only if it is complete. At 15 bytes the count and two floats survive; at 12
    // the second float has just two of its five bytes and is dropped. At 3 bytes even the count is
    // incomplete, so nothing is applied.
    const Case cases[] = {
        {20, {0.25f, -1.5f, 8.0f}},
        {15, {0.25f, -1.5f, 0.0f}},
        {12, {0.25f, 0.0f, 0.0f}},
        {5, {0.0f, 0.0f, 0.0f}},
        {3, {0.0f, 0.0f, 0.0f}},
        {0, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        Ref cut = makeProcessor(3);
        cut->setParameterState(KTData::createWithBytes(state->getBytes(), c.cut));
        EXPECT_EQ(cut->parameters, c.expected);
    }
    // A missing state must be accepted without a failure.
    target->setParameterState(nullptr);
}

//==============================================================================
// Archives

TEST(KTAudioProcessorArchive, WritesLinksParametersAndSuperobjectAtVersion3)
{
    Ref owner = makeProcessor();
    Ref previous = makeProcessor();
    Ref processor = makeProcessor(2);
    processor->parameters = {0.5f, 0.75f};
    processor->setPreviousProcessor(previous.get());
    processor->setSuperobject(owner.get());
    KTRef<KTReferenceRecordingCoder> coder = KTRef<KTReferenceRecordingCoder>::adopt(KTReferenceRecordingCoder::make());
    processor->encodeWithCoder(coder.get());
    EXPECT_EQ(coder->versions["KTAudioProcessor"], 3);
    // The order is fixed, as the decoder reads by position: next processor, previous processor,
    // whether parameters follow, their count, their values, then the superobject. The superobject
    // is written as a reference, unlike the neighbours.
    EXPECT_EQ(coder->calls(), (std::vector<std::string>{"encodeObject", "encodeObject", "encodeBool", "encodeInt", "encodeFloat",
                                  "encodeFloat", "encodeObjectReference"}));
    EXPECT_EQ(coder->entries[1].object, previous.get());
    EXPECT_EQ(coder->entries[6].object, owner.get());

    // The coder plays its recorded entries back in order, so the same object serves for reading.
    // The decoded processor must have the same neighbour and owner, not copies of them.
    Ref decoded = makeProcessor(2);
    decoded->initWithCoder(coder.get());
    EXPECT_EQ(decoded->parameters, processor->parameters);
    EXPECT_EQ(decoded->previousProcessor(), previous.get());
    EXPECT_EQ(decoded->nextProcessor(), nullptr);
    EXPECT_EQ(decoded->getSuperobject(), owner.get());
    decoded->disconnect();
    processor->disconnect();
}

TEST(KTAudioProcessorArchive, ThereAreNoParameterValuesWhenParametersAreNotEncoded)
{
    // Answers that parameters are not encoded although it has one. This separates the answer from
    // the case of a processor whose parameter list is simply empty.
    class Unparametered : public KTTestProcessor {
    public:
        bool parametersAreEncoded() override { return false; }
    };
    KTRef<Unparametered> processor = KTRef<Unparametered>::adopt(static_cast<Unparametered*>((new Unparametered)->_initNewObject()));
    processor->parameters = {1.0f};
    KTRef<KTReferenceRecordingCoder> coder = KTRef<KTReferenceRecordingCoder>::adopt(KTReferenceRecordingCoder::make());
    processor->encodeWithCoder(coder.get());
    // The flag is written even when it is false, since the decoder needs it to know that no count
    // follows. The superobject then comes straight after it.
    EXPECT_EQ(coder->calls(), (std::vector<std::string>{"encodeObject", "encodeObject", "encodeBool", "encodeObjectReference"}));
}

TEST(KTAudioProcessorArchive, TheRecordedVersionDecidesWhetherASuperobjectFollows)
{
    struct Case {
        int processorVersion;
        int mixerVersion;
        bool readsSuperobject;
    };
    // From version 3 on a superobject follows. If the processor's own version is 0, the version
    // recorded for KTAudioMixer decides instead, which is why 0 with 3 reads one and 0 with 0 does
    // not.
    const Case cases[] = {
        {2, 0, false},
        {0, 0, false},
        {0, 3, true},
        {3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processorVersion << "/" << c.mixerVersion);
        Ref owner = makeProcessor();
        KTRef<KTReferenceRecordingCoder> coder = KTRef<KTReferenceRecordingCoder>::adopt(KTReferenceRecordingCoder::make());
        // The entries are written by hand and always end with a superobject, even for versions
        // that should not read it. The position then tells the cases apart: 6 entries if it was
        // read, 5 if it was left alone.
        coder->encodeObject(nullptr);
        coder->encodeObject(nullptr);
        coder->encodeBool(true);
        coder->encodeInt(1);
        coder->encodeFloat(0.125f);
        coder->encodeObjectReference(owner.get());
        coder->versions["KTAudioProcessor"] = c.processorVersion;
        if (c.mixerVersion)
            coder->versions["KTAudioMixer"] = c.mixerVersion;
        Ref decoded = makeProcessor(1);
        decoded->initWithCoder(coder.get());
        EXPECT_EQ(decoded->parameters[0], 0.125f);
        EXPECT_EQ(decoded->getSuperobject(), c.readsSuperobject ? owner.get() : nullptr);
        EXPECT_EQ(coder->position, c.readsSuperobject ? 6u : 5u);
    }
}

TEST(KTAudioProcessorArchive, AChainRoundTripsThroughABinaryArchive)
{
    ScopedPool pool;
    Ref first = makeProcessor(2);
    Ref second = makeProcessor(3, 2, 1);
    first->parameters = {0.5f, -2.0f};
    second->parameters = {1.0f, 0.0f, 42.0f};
    // The two processors now refer to each other, and second also names first as its superobject.
    // The archive has to cope with this cycle, starting from first alone.
    KTAudioProcessor::connectProcessors(first.get(), second.get());
    second->setSuperobject(first.get());

    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(first.get());
    ASSERT_TRUE(data);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    auto* root = static_cast<KTTestProcessor*>(unarchiver->getRootObjectForData(data));
    ASSERT_TRUE(root);
    // The root is borrowed from the unarchiver, so the test takes references of its own before it
    // goes on using the decoded objects.
    Ref decodedFirst = Ref::retain(root);
    ASSERT_TRUE(decodedFirst->nextProcessor());
    Ref decodedSecond = Ref::retain(static_cast<KTTestProcessor*>(decodedFirst->nextProcessor()));
    EXPECT_EQ(decodedFirst->parameters, first->parameters);
    EXPECT_EQ(decodedSecond->parameters, second->parameters);
    // Comparing pointers shows that the back link and the superobject lead to the one decoded
    // first processor and not to a second copy of it.
    EXPECT_EQ(decodedSecond->previousProcessor(), decodedFirst.get());
    EXPECT_EQ(decodedSecond->getSuperobject(), decodedFirst.get());

    // Both chains, the built one and the decoded one, hold themselves together by their links, so
    // each has to be taken apart.
    first->disconnect();
    decodedFirst->disconnect();
}

// A damaged archive may name a processor as its own neighbour: read so, it
// would hold itself and never be freed. It is read as having none there.
TEST(KTAudioProcessorArchive, AProcessorNamedAsItsOwnNeighbourHasNoneThere)
{
    for (bool asNext : {true, false}) {
        SCOPED_TRACE(asNext ? "next" : "previous");
        Ref decoded = makeProcessor();
        KTRef<KTReferenceRecordingCoder> coder = KTRef<KTReferenceRecordingCoder>::adopt(KTReferenceRecordingCoder::make());
        coder->encodeObject(asNext ? decoded.get() : nullptr);
        coder->encodeObject(asNext ? nullptr : decoded.get());
        coder->encodeBool(false);
        // Version 2 ends the entry after the flag, which is false here, so neither parameters nor
        // a superobject are expected.
        coder->versions["KTAudioProcessor"] = 2;
        decoded->initWithCoder(coder.get());
        EXPECT_EQ(decoded->nextProcessor(), nullptr);
        EXPECT_EQ(decoded->previousProcessor(), nullptr);
        // The coder's entries also hold the processor. Letting go of the coder first leaves the
        // test's own reference, so a count above 1 would mean that a link to itself was kept.
        coder = KTRef<KTReferenceRecordingCoder>();
        EXPECT_EQ(decoded->getRetainCount(), 1) << "held by the test alone";
    }
}

TEST(KTAudioProcessorArchive, AnArchivedParameterCountOutOfRangeCancelsTheDecoding)
{
    KTRef<KTReferenceRecordingCoder> coder = KTRef<KTReferenceRecordingCoder>::adopt(KTReferenceRecordingCoder::make());
    coder->encodeObject(nullptr);
    coder->encodeObject(nullptr);
    coder->encodeBool(true);
    // The count is the largest 32-bit signed integer and no values follow it. The decoder must
    // refuse it before it reserves memory or reads on, leave the parameters alone and give a
    // reason on the coder.
    coder->encodeInt(0x7FFFFFFF);
    coder->versions["KTAudioProcessor"] = 3;
    Ref decoded = makeProcessor(1);
    decoded->initWithCoder(coder.get());
    EXPECT_TRUE(decoded->changes.empty());
    ASSERT_TRUE(coder->getReasonString());
}

TEST(KTAudioProcessorArchive, APlugInMissingFromTheCatalogueIsReadPastAndGivesNil)
{
    ScopedPool pool;
    struct Case {
        const char* name;
        int stringVersion;
        bool withIdentifier;
        size_t valuesRead;
    };
    // The version recorded for KTString selects the form of the state. As data it is one entry,
    // which makes 2 with the identifier; as floats it is a count and two values, which makes 4.
    // Without an identifier reading stops after that one entry.
    const Case cases[] = {
        {"no plug-in", 3, false, 1},
        {"state as data", 3, true, 2},
        {"state as floats", 2, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTRef<KTReferenceRecordingCoder> coder = KTRef<KTReferenceRecordingCoder>::adopt(KTReferenceRecordingCoder::make());
        coder->encodeObject(c.withIdentifier ? KTSTR("VST:1234") : nullptr);
        if (c.stringVersion > 2) {
            coder->encodeObject(KTData::createWithSize(8));
        } else {
            coder->encodeInt(2);
            coder->encodeFloat(0.5f);
            coder->encodeFloat(0.25f);
        }
        // This entry belongs to whatever comes after the plug-in and must stay unread. If the
        // state of a missing plug-in were not skipped exactly, the next reader would start at the
        // wrong place.
        coder->encodeInt(77);
        coder->versions["KTString"] = c.stringVersion;
        EXPECT_EQ(KTAudioProcessor::decodePlugInWithCoder(coder.get()), nullptr);
        EXPECT_EQ(coder->position, c.valuesRead);
    }
    KTRef<KTReferenceRecordingCoder> coder = KTRef<KTReferenceRecordingCoder>::adopt(KTReferenceRecordingCoder::make());
    Ref processor = makeProcessor();
    // A processor that is not a plug-in is written like none at all, as one null object with no
    // state after it, which is the form the first case above reads.
    KTAudioProcessor::encodePlugInWithCoder(processor.get(), coder.get());
    KTAudioProcessor::encodePlugInWithCoder(nullptr, coder.get());
    EXPECT_EQ(coder->calls(), (std::vector<std::string>{"encodeObject", "encodeObject"}));
    EXPECT_EQ(coder->entries[0].object, nullptr);
}
