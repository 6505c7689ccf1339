// Hosting an Audio Unit as a processor: opening and describing, running and
// rendering, parameters and their texts, presets, saved state and the
// parameter listener. Linux has no Audio Units; the unit is the tests' own
// (Fakes/FakeAudioUnit.h), registered as a component.
#include "KTAudioPlugInTestSupport.h"

#include "../Fakes/FakeAudioUnit.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/PlugIns/KTAppleAudioComponent.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Runtime/KTAutoreleasePool.h"
#include "KTFoundation/Runtime/KTScopeExit.h"
#include "KTFoundation/Values/KTData.h"

#include <cstring>
#include <vector>

namespace {
constexpr uint32_t kSubtype = 0x6761696E; // 'gain'
constexpr uint32_t kManufacturer = 0x41636D65; // 'Acme'

// Only the short cName is filled in, so a test that needs the long name has to set info.name and
// info.hasName itself. Without explicit limits the range is 0 to 1.
FakeAudioUnitScript::Parameter parameter(uint32_t id, const char* name, uint32_t unit, float value, float min = 0.0f,
    float max = 1.0f)
{
    FakeAudioUnitScript::Parameter p;
    p.id = id;
    p.info.cName = name;
    p.info.unit = unit;
    p.info.minValue = min;
    p.info.maxValue = max;
    p.value = value;
    return p;
}

// Sample memory in the shape processSamples() takes: one float array per channel, reached through
// a table of pointers. The table has two slots, so channels must be at most 2; with one channel
// the second slot stays null. The pointers lead into this object's own vectors, so a copy would
// still point at the samples of its source.
struct Buffers {
    Buffers(int channels, int frames, float value) : data(size_t(channels), std::vector<float>(size_t(frames), value))
    {
        for (int c = 0; c < channels; ++c)
            pointers[c] = data[size_t(c)].data();
    }
    std::vector<std::vector<float>> data;
    float* pointers[2] = {};
};

// One script drives the unit in each test. The component is registered with a pointer to it, the
// opened unit announces itself in script.opened, and errors written into the script later take
// effect on the next call that meets them. The usual order is to fill the script, open(),
// prepare(), willRun(), process, didStop().
class AudioUnitTest : public PlugInTest {
protected:
    void SetUp() override
    {
        PlugInTest::SetUp();
        // The IDs 7 and 9 sit at the indexes 0 and 1. As no ID equals its index, code that mixes
        // up the two shows in the tests.
        script.parameters = {parameter(7, "Gain", kPlatformAudioUnitParameterUnitGeneric, 0.5f),
            parameter(9, "Time", kPlatformAudioUnitParameterUnitSeconds, 0.25f, 0.0f, 10.0f)};
    }
    void TearDown() override
    {
        // The registered component holds a pointer to this fixture's script. It has to go before
        // the fixture does, or the next test would find a component whose script no longer exists.
        PlatformRemoveAudioComponents();
        PlugInTest::TearDown();
    }
    // Each call adds a component, while describe() expects exactly one of the type. A test that
    // registers a second time must call PlatformRemoveAudioComponents() first.
    void registerUnit(uint32_t type = KTAppleAudioComponent::kTypeEffect, const char* name = "Acme: Gain")
    {
        PlatformAudioComponent component;
        component.type = type;
        component.subtype = kSubtype;
        component.manufacturer = kManufacturer;
        component.name = name;
        component.version = 0x00010000;
        component.factory = &FakeAudioUnit::open;
        // A pointer and not a copy: a test can register first and change the script afterwards, as
        // the one with the failing initialisation does.
        component.factoryData = &script;
        PlatformRegisterAudioComponent(component);
    }
    // The catalogue entry as the test tool makes it (its channel pairs probed).
    KTAudioPlugInDescription* describe(uint32_t type = KTAppleAudioComponent::kTypeEffect)
    {
        KTList* binaries = KTAppleAudioComponent::getAudioPlugInBinariesForType(type);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns one. The check below therefore has to leave by itself
        // when the list is empty.
        EXPECT_EQ(binaries->getCount(), 1);
        if (binaries->getCount() < 1)
            return nullptr;
        KTList* descriptions =
            KTAppleAudioComponent::getPlugInDescriptionsForPlugInBinary(static_cast<KTAudioPlugInBinary*>(binaries->getObjectAtIndex(0)));
        return descriptions->getCount() ? static_cast<KTAudioPlugInDescription*>(descriptions->getObjectAtIndex(0)) : nullptr;
    }
    // Registers the unit, makes its description and creates the processor from it. The result is
    // an empty reference if either step fails, so callers check it before they read script.opened.
    KTRef<KTAppleAudioComponent> open(uint32_t type = KTAppleAudioComponent::kTypeEffect)
    {
        registerUnit(type);
        KTAudioPlugInDescription* description = describe(type);
        return KTRef<KTAppleAudioComponent>::retain(
            description ? KTAppleAudioComponent::createWithPlugInDescription(description) : nullptr);
    }
    // Sets what willRun() hands on to the unit, so it has to be called before it. The channel
    // formats are plain counts here: 0 inputs stands for an instrument, 1 and 2 for mono and
    // stereo.
    static void prepare(KTAudioProcessor* processor, int frames, int inputs, int outputs)
    {
        processor->setSampleRate(48000.0);
        processor->setSampleFramesPerCycle(frames);
        processor->setInputChannelFormat(inputs);
        processor->setOutputChannelFormat(outputs);
    }
    // Turns the pairs into texts such as "1>2" for mono in and stereo out, in the order of the
    // list, so a failed comparison prints readably. A null list gives an empty vector.
    std::vector<std::string> pairsOf(KTAudioPlugInDescription* description)
    {
        std::vector<std::string> pairs;
        KTList* list = description->_getSupportedChannelFormats();
        for (int i = 0; list && i < list->getCount(); ++i) {
            auto* pair = static_cast<KTAudioPlugInChannelFormat*>(list->getObjectAtIndex(i));
            pairs.push_back(std::to_string(pair->getInputChannelFormat()) + ">" + std::to_string(pair->getOutputChannelFormat()));
        }
        return pairs;
    }

    FakeAudioUnitScript script;
};
} // namespace

//==============================================================================
// Opening and describing

TEST_F(AudioUnitTest, AComponentOpensAsAnInitialisedProcessorWithItsParameters)
{
    KTRef<KTAppleAudioComponent> unit;
    {
        // The pool drains the temporary references made while opening. The reference declared
        // outside it is then the last one, and clearing it further down really closes the unit; an
        // autoreleased reference would keep it open past that check.
        KTScopedAutoreleasePool pool;
        unit = open();
    }
    ASSERT_TRUE(unit);
    // A plain pointer into the opened unit, valid only as long as the processor is held. After the
    // release the test looks at script.opened instead.
    FakeAudioUnit* fake = script.opened;
    ASSERT_NE(fake, nullptr);
    EXPECT_TRUE(fake->initialized);
    EXPECT_GE(fake->resetCount, 1);
    EXPECT_EQ(fake->beatAndTempoHost, unit.get()) << "the host callbacks carry the processor";
    EXPECT_STREQ(unit->getTitle()->getCString(), "Gain");
    EXPECT_EQ(unit->getParameterCount(), 2);
    EXPECT_STREQ(unit->getControllerClassname()->getCString(), "KTAudioProcessorAUController");
    EXPECT_TRUE(unit->canProcessOnInputBuffers());
    unit = KTRef<KTAppleAudioComponent>();
    EXPECT_EQ(script.opened, nullptr) << "releasing the processor closes the unit";
}

TEST_F(AudioUnitTest, AUnitThatCannotInitialiseOrAMissingComponentGivesNoProcessor)
{
    registerUnit();
    KTAudioPlugInDescription* description = describe();
    ASSERT_NE(description, nullptr);
    // Set only after describe(), so the catalogue entry comes from a unit that still initialises
    // and the failure belongs to createWithPlugInDescription() alone.
    script.initializeError = -10875;
    {
        LogCapture log;
        EXPECT_EQ(KTAppleAudioComponent::createWithPlugInDescription(description), nullptr);
        EXPECT_TRUE(log.contains("AudioUnitInitialize() failed (-10875)"));
    }
    EXPECT_EQ(script.opened, nullptr) << "the refused unit is closed";
    // With the error cleared, the unit could initialise again; the null results that follow can
    // then only come from the component being gone.
    script.initializeError = 0;
    PlatformRemoveAudioComponents();
    EXPECT_EQ(KTAppleAudioComponent::createWithPlugInDescription(description), nullptr);
    EXPECT_EQ(description->createInstance(), nullptr);
}

TEST_F(AudioUnitTest, TheCatalogueRecordsTheChannelPairsTheUnitAccepts)
{
    // When lists is true the unit publishes channelPairs, where -1 stands for any count; otherwise
    // the pairs are found by trying, and refused names those the unit turns down. Five pairs can
    // appear, in the order 1>1, 1>2, 2>2, 0>1, 0>2. For example {-1, 2} keeps those with two
    // outputs: 1>2, 2>2 and 0>2. The order counts, as the vectors are compared element by element.
    const struct {
        const char* name;
        bool lists;
        std::vector<PlatformAudioChannelPair> pairs;
        std::vector<std::pair<uint32_t, uint32_t>> refused;
        int32_t listError;
        std::vector<std::string> expected;
    } cases[] = {
        {"listed exactly", true, {{1, 1}, {2, 2}}, {}, 0, {"1>1", "2>2"}},
        {"any count", true, {{-1, -1}}, {}, 0, {"1>1", "1>2", "2>2", "0>1", "0>2"}},
        {"any input, stereo out", true, {{-1, 2}}, {}, 0, {"1>2", "2>2", "0>2"}},
        {"unreadable list accepts all", true, {}, {}, -50, {"1>1", "1>2", "2>2", "0>1", "0>2"}},
        {"probed, mono to stereo refused", false, {}, {{1, 2}}, 0, {"1>1", "2>2", "0>1", "0>2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All four channel settings are written for each row, so nothing from the row before can
        // leak into the next.
        script.listsChannels = c.lists;
        script.channelPairs = c.pairs;
        script.refusedCounts = c.refused;
        script.channelListError = c.listError;
        registerUnit();
        KTAudioPlugInDescription* description = describe();
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(pairsOf(description), c.expected);
        // The next row registers the unit anew, and describe() would otherwise find two.
        PlatformRemoveAudioComponents();
    }
}

//==============================================================================
// Running and rendering

TEST_F(AudioUnitTest, WillRunConfiguresTheUnitAndRenderingFeedsItTheInput)
{
    KTRef<KTAppleAudioComponent> unit = open();
    ASSERT_TRUE(unit);
    FakeAudioUnit* fake = script.opened;
    // Mono in and stereo out on purpose: the unit's second input has no channel of its own to read
    // from.
    prepare(unit.get(), 64, 1, 2);
    unit->willRun();
    EXPECT_TRUE(fake->initialized);
    EXPECT_EQ(fake->maximumFrames, 64u);
    EXPECT_EQ(fake->inputFormat.sampleRate, 48000.0);
    EXPECT_EQ(fake->inputFormat.channelsPerFrame, 1u);
    EXPECT_EQ(fake->outputFormat.sampleRate, 48000.0);
    EXPECT_EQ(fake->outputFormat.channelsPerFrame, 2u);
    ASSERT_NE(fake->renderProc, nullptr) << "an effect with inputs gets the render callback";

    Buffers input(1, 64, 0.8f);
    Buffers output(2, 64, 0.0f);
    // Two slices in a row, because the sample time can only be seen to advance on the second: the
    // first starts at 0, the second at 64.
    runAsAudioThread([&] {
        unit->processSamples(input.pointers, output.pointers, 64);
        unit->processSamples(input.pointers, output.pointers, 64);
    });
    // The Gain parameter stands at 0.5, so an input of 0.8 comes out as 0.8 * 0.5 = 0.4. Checking
    // the first frame of one channel and the last of the other covers both ends of the buffer.
    EXPECT_FLOAT_EQ(output.data[0][0], 0.4f);
    EXPECT_FLOAT_EQ(output.data[1][63], 0.4f) << "the unit's second input repeats the processor's only channel";
    EXPECT_EQ(fake->sampleTimes[0], 0.0);
    EXPECT_EQ(fake->sampleTimes[1], 64.0) << "the sample time advances by the frames rendered";
    unit->didStop();
}

TEST_F(AudioUnitTest, AnInstrumentReceivesTheSlicesMidiEventsAtTheirOffsets)
{
    script.parameters.clear();
    KTRef<KTAppleAudioComponent> unit = open(KTAppleAudioComponent::kTypeInstrument);
    ASSERT_TRUE(unit);
    FakeAudioUnit* fake = script.opened;
    prepare(unit.get(), 128, 0, 2);
    unit->willRun();
    EXPECT_EQ(fake->renderProc, nullptr) << "an instrument without inputs is not asked for input";
    // The event lies 100 frames into a slice of 128. It is handed over before processSamples(),
    // which delivers it to the unit with that offset.
    unit->setEventsForNextProcessingSlice(KTList::createWithObjects(
        KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, 60, 127), 100), nullptr));
    Buffers output(2, 128, 0.0f);
    // With an input format of 0 there are no input channels, so null takes the place of the
    // pointer table.
    runAsAudioThread([&] { unit->processSamples(nullptr, output.pointers, 128); });
    ASSERT_EQ(fake->midiCount, 1u);
    // The MIDI status byte holds the message kind in its upper half and the channel in its lower:
    // a note-on, 0x90, on channel 0 stays 0x90.
    EXPECT_EQ(fake->midi[0].status, 0x90u);
    EXPECT_EQ(fake->midi[0].data1, 60u);
    EXPECT_EQ(fake->midi[0].data2, 127u);
    EXPECT_EQ(fake->midi[0].offset, 100u);
    // Frame 99 is still silent and frame 100 sounds, so the note starts at exactly its offset and
    // not at the start of the slice.
    EXPECT_EQ(output.data[0][99], 0.0f);
    EXPECT_EQ(output.data[1][100], 1.0f);
    unit->didStop();
}

TEST_F(AudioUnitTest, ARenderFailureLeavesTheOutputAndIsLoggedWhenTheProcessorStops)
{
    KTRef<KTAppleAudioComponent> unit = open();
    ASSERT_TRUE(unit);
    prepare(unit.get(), 32, 2, 2);
    unit->willRun();
    // Set after willRun(), so the unit starts normally and only the rendering fails.
    script.renderError = -10863;
    Buffers input(2, 32, 1.0f);
    Buffers output(2, 32, 0.0f);
    runAsAudioThread([&] { unit->processSamples(input.pointers, output.pointers, 32); });
    // A successful render would have written 1.0 * 0.5 = 0.5 here; the 0 from the buffer's setup
    // shows that the output was left alone.
    EXPECT_EQ(output.data[0][0], 0.0f);
    // Capturing starts after the slice has been rendered, so the message found below must have
    // been written by didStop() and not by the audio thread.
    LogCapture log;
    unit->didStop();
    EXPECT_TRUE(log.contains("AudioUnitRenderSlice() failed: -10863"));
}

TEST_F(AudioUnitTest, BeatAndTempoComeFromTheTimeManagersCurrentStamp)
{
    KTRef<KTAppleAudioComponent> unit = open();
    ASSERT_TRUE(unit);
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    double beat = 0, tempo = 0;
    // Both a current stamp with a beat and a valid tempo are needed for an answer. The steps
    // supply them one after the other, and each incomplete stage has to return -1.
    manager->setCurrentTimeStamp(nullptr);
    EXPECT_EQ(KTAppleAudioComponent::getBeatAndTempo(unit.get(), &beat, &tempo), -1);
    manager->setCurrentTimeStamp(KTAudioTimeStamp::createWithSongTime(2.0));
    EXPECT_EQ(KTAppleAudioComponent::getBeatAndTempo(unit.get(), &beat, &tempo), -1) << "a stamp without a beat";
    manager->setCurrentTimeStamp(KTAudioTimeStamp::createWithBeat(4.5));
    KTRef<KTAudioTimeEnvironment> environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
    // The time manager is shared beyond this test. The environment it had is retained here, so it
    // survives being replaced and can be put back at the end.
    KTRef<KTAudioTimeEnvironment> previous = KTRef<KTAudioTimeEnvironment>::retain(manager->getCurrentTimeEnvironment());
    manager->setCurrentTimeEnvironment(environment.get());
    // Checked only if a new environment starts without a valid tempo; if it already has one, there
    // is no such stage to test.
    if (!environment->isTempoValid()) {
        EXPECT_EQ(KTAppleAudioComponent::getBeatAndTempo(unit.get(), &beat, &tempo), -1) << "no valid tempo";
    }
    environment->setTempo(96.0);
    // Beat and tempo are asked for separately, with null for the other one: a caller may want just
    // one of the two.
    EXPECT_EQ(KTAppleAudioComponent::getBeatAndTempo(unit.get(), &beat, nullptr), 0);
    EXPECT_EQ(beat, 4.5);
    EXPECT_EQ(KTAppleAudioComponent::getBeatAndTempo(unit.get(), nullptr, &tempo), 0);
    EXPECT_EQ(tempo, 96.0);
    manager->setCurrentTimeEnvironment(previous.get());
    // Leaves the shared manager without a stamp, so no later test sees the beat 4.5.
    manager->setCurrentTimeStamp(nullptr);
}

//==============================================================================
// Parameters

TEST_F(AudioUnitTest, ParameterTextsFollowTheUnitOfTheParameter)
{
    // The rows show how values become text. Whole-number units cut off the fraction towards zero:
    // 42.9 gives "42" and -3.7 gives "-3", not "-4". The others are rounded to two decimals, so
    // 1.256 gives "1.26". An empty value text means that the unit has none of its own. Only 1 and
    // 2 change the parameter type, to indexed and switch.
    const struct {
        uint32_t unit;
        float value;
        const char* unitText;
        const char* valueText;
        int32_t type;
    } cases[] = {
        {0, 0.5f, "", "", KTAudioParameterTypeContinuous},
        {1, 2.0f, "", "", KTAudioParameterTypeIndexed},
        {2, 1.0f, "", "", KTAudioParameterTypeSwitch},
        {3, 42.9f, "%", "42", KTAudioParameterTypeContinuous},
        {4, 1.256f, "sec", "1.26", KTAudioParameterTypeContinuous},
        {6, 90.4f, "degree", "90", KTAudioParameterTypeContinuous},
        {7, 0.5f, "", "0.50", KTAudioParameterTypeContinuous},
        {8, 440.0f, "Hz", "440.00", KTAudioParameterTypeContinuous},
        {10, -3.7f, "semi tones", "-3", KTAudioParameterTypeContinuous},
        {13, -6.02f, "db", "-6.02", KTAudioParameterTypeContinuous},
        {14, 0.9f, "", "0", KTAudioParameterTypeContinuous},
        {19, 3.5f, "meters", "3", KTAudioParameterTypeContinuous},
        {21, 1.0f, "", "", KTAudioParameterTypeContinuous},
    };
    script.parameters.clear();
    // Filled in table order, so row i is the parameter at index i. The IDs start at 100 and match
    // neither the index nor the unit number, and the wide range holds every value of the table.
    for (const auto& c : cases)
        script.parameters.push_back(parameter(100 + c.unit, "p", c.unit, c.value, -1000.0f, 1000.0f));
    KTRef<KTAppleAudioComponent> unit = open();
    ASSERT_TRUE(unit);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].unit);
        // A new capture for each row, since the message about unit 14 must appear in its own row
        // and be absent from all the others.
        LogCapture log;
        EXPECT_STREQ(unit->getParameterUnitStringAtIndex(i)->getCString(), cases[i].unitText);
        EXPECT_STREQ(unit->getParameterValueStringAtIndex(i)->getCString(), cases[i].valueText);
        EXPECT_EQ(unit->getParameterTypeAtIndex(i), cases[i].type);
        EXPECT_EQ(log.contains("Gain: Unit 14 not explicitly supported yet."), cases[i].unit == 14);
    }
}

TEST_F(AudioUnitTest, ParametersAreReadAndSetThroughTheirIDs)
{
    // The short name "Time" stays in place beside the long one, so the title shows which of them
    // is preferred.
    script.parameters[1].info.name = "Delay Time";
    script.parameters[1].info.hasName = true;
    script.parameters.push_back(parameter(11, "Mode", kPlatformAudioUnitParameterUnitIndexed, 1.0f, 0.0f, 2.0f));
    // The limits are fractions to pin down the rounding: 1.9 is cut to 1, and counting up to 3.2
    // gives 1, 2 and 3.
    script.parameters.push_back(parameter(12, "Shape", kPlatformAudioUnitParameterUnitIndexed, 0.0f, 1.9f, 3.2f));
    script.parameters[2].valueStrings = {"Room", "Hall", "Plate"};
    KTRef<KTAppleAudioComponent> unit = open();
    ASSERT_TRUE(unit);
    EXPECT_STREQ(unit->getParameterTitleAtIndex(0)->getCString(), "Gain");
    EXPECT_STREQ(unit->getParameterTitleAtIndex(1)->getCString(), "Delay Time") << "the long name wins";
    EXPECT_EQ(unit->getParameterMaxValueAtIndex(1), 10.0f);
    // The value comes first and the index second; both are numbers, so swapped arguments would
    // still compile.
    unit->setParameterAtIndex(0.75f, 0);
    EXPECT_EQ(script.opened->parameters[0].value, 0.75f);
    EXPECT_EQ(unit->getParameterAtIndex(0), 0.75f);
    KTList* modes = unit->getStringValuesForIndexedParameterAtIndex(2);
    ASSERT_EQ(modes->getCount(), 3);
    EXPECT_STREQ(static_cast<KTString*>(modes->getObjectAtIndex(2))->getCString(), "Plate");
    KTList* shapes = unit->getStringValuesForIndexedParameterAtIndex(3);
    ASSERT_EQ(shapes->getCount(), 3) << "without texts: every integer from the truncated minimum to the maximum";
    EXPECT_STREQ(static_cast<KTString*>(shapes->getObjectAtIndex(0))->getCString(), "1");
    EXPECT_STREQ(static_cast<KTString*>(shapes->getObjectAtIndex(2))->getCString(), "3");

    // Set once the unit is open, so only later reads of the information fail. The maximum is the
    // telling check: it falls from the parameter's own 10 to the base value 1, while the minimum
    // is 0 either way.
    script.parameterInfoError = -10878;
    EXPECT_EQ(unit->getParameterMinValueAtIndex(1), 0.0f) << "unreadable information gives the base range";
    EXPECT_EQ(unit->getParameterMaxValueAtIndex(1), 1.0f);
    // Cleared first, so that the logged failure comes from setting the value and not from reading
    // the information.
    script.parameterInfoError = 0;
    script.setParameterError = -10878;
    LogCapture log;
    unit->setParameterAtIndex(0.1f, 0);
    EXPECT_TRUE(log.contains("AudioUnitSetParameter() failed. (-10878)"));
}

TEST_F(AudioUnitTest, ParameterChangesMadeByTheUnitRaiseTheChangeFlagsOfTheirIndex)
{
    KTRef<KTAppleAudioComponent> unit = open();
    ASSERT_TRUE(unit);
    FakeAudioUnit* fake = script.opened;
    KTRef<KTStorage> first = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    KTRef<KTStorage> second = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    // A storage holds one byte per parameter index. Two are registered to show that a single
    // change reaches both of them.
    unit->registerChangeFlagStorage(first.get());
    unit->registerChangeFlagStorage(second.get());
    // The change names the parameter by its ID, as the unit knows it; the processor has to
    // translate 9 into index 1 before it raises a flag.
    fake->editorChanges(9, 3.0f);
    for (KTStorage* storage : {first.get(), second.get()}) {
        const auto* flags = static_cast<const uint8_t*>(storage->getBytes());
        EXPECT_EQ(flags[0], 0);
        EXPECT_EQ(flags[1], 1) << "parameter ID 9 is index 1";
    }
    first->clearElements();
    fake->editorChanges(12345, 1.0f);
    EXPECT_EQ(static_cast<const uint8_t*>(first->getBytes())[0], 0) << "an unknown ID raises nothing";
    unit->unregisterChangeFlagStorage(first.get());
    unit->unregisterChangeFlagStorage(second.get());
    // The test still owns the storage after unregistering it, so it can be cleared and read. ID 7
    // is index 0: a listener that was still active would set exactly the byte checked below.
    second->clearElements();
    fake->editorChanges(7, 0.2f);
    EXPECT_EQ(static_cast<const uint8_t*>(second->getBytes())[0], 0) << "the listener left with the last storage";
}

//==============================================================================
// Presets and state

TEST_F(AudioUnitTest, FactoryPresetsAreListedAndChosenByIndex)
{
    {
        // This unit lives in a block of its own, so it is closed before its component is removed
        // and the script gets presets.
        KTRef<KTAppleAudioComponent> plain = open();
        ASSERT_TRUE(plain);
        LogCapture log;
        EXPECT_FALSE(plain->hasFactoryPresets());
        EXPECT_EQ(plain->getFactoryPresetCount(), 0);
        EXPECT_EQ(plain->getFactoryPresetNameAtIndex(0), nullptr);
        EXPECT_EQ(plain->getCurrentFactoryPresetIndex(), -1);
        EXPECT_TRUE(log.lines().empty()) << "a unit without presets is not an error";
    }
    PlatformRemoveAudioComponents();
    // The numbers 3 and 8 differ from the indexes 0 and 1. Choosing index 1 must therefore send
    // number 8 to the unit, and reading back must turn 8 into 1 again.
    script.presets = {{3, "Warm"}, {8, "Bright"}};
    KTRef<KTAppleAudioComponent> unit = open();
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->getFactoryPresetCount(), 2);
    EXPECT_STREQ(unit->getFactoryPresetNameAtIndex(1)->getCString(), "Bright");
    // Having presets does not mean that one is chosen: the index stays -1 until the first choice.
    EXPECT_EQ(unit->getCurrentFactoryPresetIndex(), -1);
    unit->setCurrentFactoryPresetIndex(1);
    EXPECT_EQ(script.opened->currentPreset.number, 8);
    EXPECT_EQ(unit->getCurrentFactoryPresetIndex(), 1);
}

TEST_F(AudioUnitTest, AStoppedUnitAppliesAGivenStateWhenItNextRunsARunningOneAtOnce)
{
    KTRef<KTAppleAudioComponent> unit = open();
    ASSERT_TRUE(unit);
    FakeAudioUnit* fake = script.opened;
    // Taken while Gain is 0.5. The value is then moved to 0.9, so it shows when the state is
    // really applied.
    KTRef<KTData> state = KTRef<KTData>::retain(unit->getParameterState());
    ASSERT_TRUE(state);
    EXPECT_EQ(fake->currentPreset.number, -1) << "the state is taken as the user preset";
    // The state is a property list in XML form. The string is built with the explicit length, so
    // the bytes need no terminating zero.
    EXPECT_NE(std::string(state->getBytes(), size_t(state->getLength())).find("<key>data</key>"), std::string::npos);

    fake->parameters[0].value = 0.9f;
    unit->setParameterState(state.get());
    EXPECT_EQ(fake->parameters[0].value, 0.9f) << "not yet: the unit is stopped";
    prepare(unit.get(), 32, 2, 2);
    unit->willRun();
    EXPECT_EQ(fake->parameters[0].value, 0.5f) << "applied when it runs";

    // The state is taken at 7 and the value then moved to 1; only a state applied within the call
    // itself can bring back the 7.
    fake->parameters[1].value = 7.0f;
    KTRef<KTData> running = KTRef<KTData>::retain(unit->getParameterState());
    fake->parameters[1].value = 1.0f;
    KTRef<KTStorage> flags = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    unit->registerChangeFlagStorage(flags.get());
    unit->setParameterState(running.get());
    EXPECT_EQ(fake->parameters[1].value, 7.0f) << "applied at once while running";
    EXPECT_EQ(static_cast<const uint8_t*>(flags->getBytes())[1], 1) << "every parameter may have changed";
    unit->unregisterChangeFlagStorage(flags.get());

    fake->parameters[1].value = 2.0f;
    unit->didStop();
    // didStop() has kept the state with the value 2. The 5 written straight into the stopped unit
    // is overwritten when willRun() puts that state back, so such a change does not last into the
    // next run.
    fake->parameters[1].value = 5.0f;
    unit->willRun();
    EXPECT_EQ(fake->parameters[1].value, 2.0f) << "the state kept when it stopped returns with the next run";
    unit->didStop();
}

TEST_F(AudioUnitTest, DamagedOrMissingStateIsLoggedAndChangesNothing)
{
    KTRef<KTAppleAudioComponent> unit = open();
    ASSERT_TRUE(unit);
    FakeAudioUnit* fake = script.opened;
    prepare(unit.get(), 32, 2, 2);
    // A stopped unit would only keep the state for later. Running, it tries to apply the state at
    // once, so the failure is logged within the call that the capture surrounds.
    unit->willRun();
    // The two texts fail at different stages: the first cannot be parsed at all, the second is a
    // proper property list that the unit itself refuses with -10879.
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        {"not a property list", "KTAppleAudioComponent::setParameterState(): CFPropertyListCreateFromXMLData failed: the data is not a property list"},
        {"<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>data</key><data>AAAA</data></dict></plist>",
            "KTAppleAudioComponent::setParameterState(): AudioUnitGetProperty(kAudioUnitProperty_ClassInfo) failed. -10879"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        unit->setParameterState(KTData::createWithBytes(c.text, int64_t(std::strlen(c.text))));
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(fake->parameters[0].value, 0.5f);
    }
    // Lacking generic data is only worth a message, and the state is still returned. An error from
    // the unit, as set further down, gives null instead.
    script.classInfoWithoutData = true;
    {
        LogCapture log;
        EXPECT_NE(unit->getParameterState(), nullptr);
        EXPECT_TRUE(log.contains("KTAppleAudioComponent::getParameterState(): AU Gain does not provide any generic state data."));
    }
    script.classInfoError = -4;
    LogCapture log;
    EXPECT_EQ(unit->getParameterState(), nullptr);
    EXPECT_TRUE(log.contains("KTAppleAudioComponent::getParameterState(): AudioUnitSetProperty(kAudioUnitProperty_ClassInfo) failed. -4"));
    // Stopping takes the state once more, so the errors are cleared before didStop().
    script.classInfoError = 0;
    script.classInfoWithoutData = false;
    unit->didStop();
}
