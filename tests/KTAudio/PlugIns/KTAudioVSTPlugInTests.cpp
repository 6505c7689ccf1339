// Hosting VST 2 plug-ins: the host callback, parameters, programs, banks and
// chunks, processing and events, the editor, and finding and describing
// plug-ins on disk. The plug-ins are the tests' own (Fakes/FakeVSTPlugIn.cpp).
#include "KTAudioPlugInTestSupport.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/PlugIns/KTAudioPlugInDescription.h"
#include "KTAudio/Processors/KTAudioProcessorEvent.h"
#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTData.h"

#include <cstring>
#include <vector>

namespace {
// Drives hosted VST 2 processors from both sides: calls made on the processor are checked against
// a record kept by the fake plug-in, and host questions go straight into the static callback with
// the plug-in's effect. The audio tests share one order of calls: create, set rate, block size and
// channel formats, willRun, process inside runAsAudioThread, then didStop. The record also carries
// requests for the next effect to be created, so these are set before the creation they should
// shape. The default device, time stamp, time environment and current shell ID are reached without
// a plug-in instance, and several tests check or restore them at their end.
struct StereoBuffers {
    explicit StereoBuffers(int frames, float value = 0.0f) : left(frames, value), right(frames, value) {}
    float** get()
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    std::vector<float> left, right;
    float* pointers[2] = {};
};

// Gives the processor its rate, block size and channel formats, but does not start it: tests that
// process audio still call willRun themselves. An input format of 0, as the synth test passes,
// means no input at all.
void prepare(KTAudioVSTPlugIn* plugIn, int frames, KTAudioChannelFormat in = 2, KTAudioChannelFormat out = 2)
{
    plugIn->setSampleRate(44100.0);
    plugIn->setSampleFramesPerCycle(frames);
    plugIn->setInputChannelFormat(in);
    plugIn->setOutputChannelFormat(out);
}
} // namespace

//==============================================================================
// The host callback

TEST_F(PlugInTest, TheHostCallbackAnswersThePlugInsQuestions)
{
    KTRef<KTAudioVSTPlugIn> plugIn = create("effect");
    ASSERT_TRUE(plugIn);
    prepare(plugIn.get(), 64, 2, 1);
    KTVSTEffect* effect = plugIn->getEffect();
    // Calls the static callback the way a plug-in would, with nothing but its effect to say who is
    // asking. Answers come back as intptr_t, which for some opcodes is a number and for others a
    // pointer.
    auto ask = [&](int32_t opcode, int32_t index = 0, intptr_t value = 0, void* pointer = nullptr) {
        return KTAudioVSTPlugIn::audiomaster(effect, opcode, index, value, pointer, 0.0f);
    };
    struct Case {
        const char* what;
        int32_t opcode;
        int32_t index;
        intptr_t value;
        const char* text;
        intptr_t expected;
    };
    // The pin answers are inverted: 0 means connected and 1 means not. The value selects the side,
    // 1 for outputs and 0 for inputs, so with the 2 in, 1 out set above output pin 1 is missing
    // while input pin 1 exists. The vendor version packs the first three numbers, 3.1.2 as
    // 0x030102, and drops the fourth.
    const Case cases[] = {
        {"version", kKTVSTHostVersion, 0, 0, nullptr, 2400},
        {"idle", kKTVSTHostIdle, 0, 0, nullptr, 1},
        {"language", kKTVSTHostGetLanguage, 0, 0, nullptr, 1},
        {"an output pin that exists is connected", kKTVSTHostPinConnected, 0, 1, nullptr, 0},
        {"a second output pin of a mono output is not", kKTVSTHostPinConnected, 1, 1, nullptr, 1},
        {"a second input pin of a stereo input is connected", kKTVSTHostPinConnected, 1, 0, nullptr, 0},
        {"online processing", kKTVSTHostGetCurrentProcessLevel, 0, 0, nullptr, 0},
        {"vendor version 3.1.2.7", kKTVSTHostGetVendorVersion, 0, 0, nullptr, (3 << 16) | (1 << 8) | 2},
        {"can send MIDI events", kKTVSTHostCanDo, 0, 0, "sendVstMidiEvent", 1},
        {"a longer text that starts with a known one", kKTVSTHostCanDo, 0, 0, "sendVstMidiEventFlagIsRealtime", 1},
        {"size window", kKTVSTHostCanDo, 0, 0, "sizeWindow", 1},
        {"an unknown wish", kKTVSTHostCanDo, 0, 0, "openFileSelector", 0},
        {"no current shell plug-in", kKTVSTHostCurrentId, 0, 0, nullptr, 0},
        {"no window to resize", kKTVSTHostSizeWindow, 300, 200, nullptr, 0},
        {"automation needs nothing", kKTVSTHostAutomate, 0, 0, nullptr, 0},
        {"an unknown opcode", 99, 0, 0, nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(c.opcode, c.index, c.value, const_cast<char*>(c.text)), c.expected) << c.what;

    // The buffer is much larger than the texts and filled with x, so that a missing terminator or
    // a write past the end shows up.
    char text[256];
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(ask(kKTVSTHostGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Zephra Tests");
    // Filled again because the vendor answer has left its own text and zero in the buffer.
    std::memset(text, 'x', sizeof(text));
    ask(kKTVSTHostGetProductString, 0, 0, text);
    // 63 characters put the terminating zero at index 63, which makes index 64 the first byte that
    // must still hold its x.
    EXPECT_EQ(std::strlen(text), 63u) << "the product text is cut to 63 characters";
    EXPECT_EQ(text[64], 'x') << "nothing is written past the terminating zero";

    // This answer is a pointer carried in the integer result. It is checked for null first,
    // because building a std::string from null is undefined.
    const char* directory = reinterpret_cast<const char*>(ask(kKTVSTHostGetDirectory));
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(std::string(directory), std::string(ZEPHRA_FAKE_VST_FOLDER));

    // The answers to the next two questions are ignored on purpose: what counts is the side
    // effect, the rate and block size from prepare() arriving in the plug-in's record.
    FakeVSTRecord* record = fakeVSTRecord("effect");
    ask(kKTVSTHostGetSampleRate);
    ask(kKTVSTHostGetBlockSize);
    EXPECT_EQ(record->sampleRate, 44100.0f) << "asking for the rate sends it";
    EXPECT_EQ(record->blockSize, 64);
    // Automatic setting has to be off for the hand-set flag to decide the level. Offline
    // processing is reported as 4, against the 0 of the online case in the table.
    plugIn->setAutosetProcessingOfflineEnabled(false);
    plugIn->setProcessingOffline(true);
    EXPECT_EQ(ask(kKTVSTHostGetCurrentProcessLevel), 4);
}

namespace {
// A default device that renders offline (an export) or live, as the test says.
class ExportingDevice : public KTAudioNullDevice {
public:
    // Reads the field at each call, so a test can switch between export and live while the device
    // stays installed.
    bool isProcessingOffline() override { return exporting; }
    bool exporting = true;
};
} // namespace

// Covers both sources of the offline answer: the default device while automatic setting is on, and
// the processor's own flag once it is off.
TEST_F(PlugInTest, APlugInLeftToTheTransportIsToldWhetherTheDefaultDeviceRendersOffline)
{
    KTRef<KTAudioVSTPlugIn> plugIn = create("effect");
    ASSERT_TRUE(plugIn);
    prepare(plugIn.get(), 64);
    ExportingDevice* device = keep(KTNewObject<ExportingDevice>());
    // Installing the device can be refused, and without it the expected levels below would say
    // nothing about the export.
    ASSERT_TRUE(KTAudioDevice::tryToSetDefaultDevice(device));
    auto level = [&] {
        return KTAudioVSTPlugIn::audiomaster(plugIn->getEffect(), kKTVSTHostGetCurrentProcessLevel, 0, 0, nullptr, 0.0f);
    };
    EXPECT_EQ(level(), 4) << "an export is offline processing";
    // Starts at -1, which is neither of the levels expected here, so a question that was never
    // asked cannot pass as an answer. The check itself stays outside the audio thread call.
    intptr_t askedWhileProcessing = -1;
    runAsAudioThread([&] { askedWhileProcessing = level(); });
    EXPECT_EQ(askedWhileProcessing, 4) << "asked from inside the plug-in's processing";

    // Nothing tells the processor about this change; the new answer shows that the device is
    // consulted again for each question and not remembered.
    device->exporting = false;
    EXPECT_EQ(level(), 0);

    // From here the flag and the device disagree on purpose, in both directions: flag on with a
    // live device gives 4, flag off with an exporting device gives 0.
    plugIn->setAutosetProcessingOfflineEnabled(false);
    plugIn->setProcessingOffline(true);
    EXPECT_EQ(level(), 4) << "a flag set by hand wins over the transport";
    device->exporting = true;
    plugIn->setProcessingOffline(false);
    EXPECT_EQ(level(), 0);
}

TEST_F(PlugInTest, TheTimeInformationFollowsTheTransportAndBelongsToEachInstance)
{
    KTRef<KTAudioVSTPlugIn> first = create("effect");
    KTRef<KTAudioVSTPlugIn> second = create("effect");
    ASSERT_TRUE(first && second);
    prepare(first.get(), 64);
    prepare(second.get(), 64);
    // A different rate from the first instance, so that a record shared between the two would be
    // noticed.
    second->setSampleRate(48000.0);
    // The answer is the address of a record that the instance keeps, not a fresh copy for the
    // caller. The test holds on to the first address and reads it again after the second instance
    // has been asked.
    auto timeOf = [](KTAudioVSTPlugIn* plugIn) {
        return reinterpret_cast<KTVSTTimeInfo*>(
            KTAudioVSTPlugIn::audiomaster(plugIn->getEffect(), kKTVSTHostGetTime, 0, 0, nullptr, 0.0f));
    };
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    // Without a time stamp there is no beat, but tempo and rate are still filled in; the tempo is
    // then 120. The validity flags tell the plug-in which fields it may use.
    manager->setCurrentTimeStamp(nullptr);
    KTVSTTimeInfo* info = timeOf(first.get());
    EXPECT_EQ(info->tempo, 120.0);
    EXPECT_EQ(info->sampleRate, 44100.0);
    EXPECT_EQ(info->flags & kKTVSTPpqPosValid, 0) << "no beat, no position";
    EXPECT_NE(info->flags & kKTVSTTempoValid, 0);

    KTAudioTimeStamp* stamp = KTAudioTimeStamp::createWithBeat(8.0);
    manager->setCurrentTimeStamp(stamp);
    KTVSTTimeInfo* other = timeOf(second.get());
    EXPECT_NE(other, info) << "each instance has its own record";
    EXPECT_EQ(other->ppqPos, 8.0);
    EXPECT_NE(other->flags & kKTVSTPpqPosValid, 0);
    EXPECT_EQ(other->sampleRate, 48000.0);
    EXPECT_EQ(info->sampleRate, 44100.0) << "the other instance's record is left alone";

    // Beat 0 is a real stamp, yet it is reported like a missing one: the position flag stays
    // clear. A plug-in therefore sees a valid position only once the beat has moved off 0.
    manager->setCurrentTimeStamp(KTAudioTimeStamp::createWithBeat(0.0));
    EXPECT_EQ(timeOf(first.get())->flags & kKTVSTPpqPosValid, 0) << "at beat 0 the position flag is not set";
    // The time manager outlives this test, so a stamp left here would reach whichever test asks
    // for the time next.
    manager->setCurrentTimeStamp(nullptr);
}

// A plug-in that asks for the time while its entry point runs, before it has
// a processor, is given the transport as any other caller, without a sample rate.
TEST_F(PlugInTest, TheTimeAskedBeforeThePlugInHasAProcessorFollowsTheTransport)
{
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    KTRef<KTAudioTimeEnvironment> environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
    // The reference keeps the earlier environment alive while another one is current, so that it
    // can be put back afterwards.
    KTRef<KTAudioTimeEnvironment> previous = KTRef<KTAudioTimeEnvironment>::retain(manager->getCurrentTimeEnvironment());
    // 96 and 3/4 differ from the tempo of 120 seen without a beat, so the values can be told from
    // defaults.
    environment->setTempo(96.0);
    environment->setTimeSignature(3, 4);
    // Environment and stamp must be in place before create(), because the plug-in asks for the
    // time during its entry point, inside that call.
    manager->setCurrentTimeEnvironment(environment.get());
    manager->setCurrentTimeStamp(KTAudioTimeStamp::createWithBeat(8.0));
    FakeVSTRecord* record = fakeVSTRecord("effect");
    KTRef<KTAudioVSTPlugIn> plugIn = create("effect");
    // Restored before the assertion on purpose: a failed ASSERT_TRUE leaves the test at once and
    // would otherwise leave the changed transport behind.
    manager->setCurrentTimeEnvironment(previous.get());
    manager->setCurrentTimeStamp(nullptr);
    ASSERT_TRUE(plugIn);
    EXPECT_EQ(record->beatAtEntry, 8.0);
    EXPECT_EQ(record->tempoAtEntry, 96.0);
    // The rate belongs to a processor, and none is linked to the effect yet, so it is 0 while the
    // transport fields are already valid.
    EXPECT_EQ(record->sampleRateAtEntry, 0.0);
    // The mask picks the three flags the test cares about; other flags may be set or clear without
    // failing it.
    EXPECT_EQ(record->timeFlagsAtEntry & (kKTVSTPpqPosValid | kKTVSTTempoValid | kKTVSTTimeSigValid),
        kKTVSTPpqPosValid | kKTVSTTempoValid | kKTVSTTimeSigValid);
}

//==============================================================================
// Creating

TEST_F(PlugInTest, CreatingOpensThePlugInAndLinksItToItsProcessor)
{
    KTAudioPlugInDescription* description = describe(fakeVSTPath("effect"));
    ASSERT_NE(description, nullptr);
    FakeVSTRecord* record = fakeVSTRecord("effect");
    KTRef<KTAudioVSTPlugIn> plugIn;
    {
        // The inner pool drains the autoreleased references of the creation, which leaves plugIn
        // as the owner. Without it the processor could survive the assignment further down, and
        // the plug-in would not be closed when the test looks.
        KTScopedAutoreleasePool inner;
        plugIn = KTRef<KTAudioVSTPlugIn>::retain(KTAudioVSTPlugIn::createWithPlugInDescription(description));
    }
    ASSERT_TRUE(plugIn);
    // The effect carries the address of its processor, which is what lets a static callback that
    // receives only the effect reach the right instance.
    EXPECT_EQ(reinterpret_cast<KTAudioVSTPlugIn*>(plugIn->getEffect()->hostWord1), plugIn.get());
    EXPECT_EQ(record->opcodeCounts[kKTVSTEffOpen], 1);
    EXPECT_EQ(plugIn->getVstVersion(), 2400);
    EXPECT_TRUE(plugIn->isPlugIn());
    EXPECT_STREQ(plugIn->getTitle()->getCString(), "FakeVST_effect");
    EXPECT_STREQ(plugIn->getVendor()->getCString(), "Fake Audio");
    EXPECT_EQ(record->currentIdAtEntry, 0);
    EXPECT_TRUE(KTAudioVSTPlugIn::getInstances()->containsObjectIdenticalTo(plugIn.get()));
    // Compared with the count just before the release and not with a fixed number, so other living
    // effects do not matter.
    const int live = record->liveEffects;
    plugIn = KTRef<KTAudioVSTPlugIn>();
    EXPECT_EQ(record->liveEffects, live - 1) << "releasing the processor closes the plug-in";
}

TEST_F(PlugInTest, AShellSubPlugInIsCreatedWithItsIDAnsweredAsTheCurrentOne)
{
    // Index 1 selects the second plug-in inside the shell; index 0 would be the one with ID
    // 0x53756241.
    KTAudioPlugInDescription* beta = describe(fakeVSTPath("shell"), 1);
    ASSERT_NE(beta, nullptr);
    FakeVSTRecord* record = fakeVSTRecord("shell");
    KTRef<KTAudioVSTPlugIn> plugIn = KTRef<KTAudioVSTPlugIn>::retain(KTAudioVSTPlugIn::createWithPlugInDescription(beta));
    ASSERT_TRUE(plugIn);
    EXPECT_EQ(record->currentIdAtEntry, 0x53756242) << "the eight digits after the hyphen";
    EXPECT_EQ(plugIn->getEffect()->uniqueID, 0x53756242);
    // The current shell ID is static, so a value left over would be answered to the next plug-in
    // that asks, even one that is no shell.
    EXPECT_EQ(KTAudioVSTPlugIn::getCurrentShellID(), 0) << "reset after the creation";
}

// Covers two ways to fail: a binary that loads but is refused for its channel count, and a path
// where there is nothing to load. Both give null.
TEST_F(PlugInTest, PlugInsThatCannotBeHostedGiveNoProcessor)
{
    KTAudioPlugInBinary* wide = binaryAt(fakeVSTPath("wide"));
    // The description is built by hand because describing this binary yields an empty list, as the
    // last test expects, so there is none to fetch.
    KTAudioPlugInDescription* description = KTNewObject<KTAudioPlugInDescription>();
    description->autorelease();
    description->setBinary(wide);
    description->_setIdentifier(KTSTR("vst466b4566-00000000"));
    FakeVSTRecord* record = fakeVSTRecord("wide");
    EXPECT_EQ(KTAudioVSTPlugIn::createWithPlugInDescription(description), nullptr) << "40 outputs are more than 32";
    // The output count is known only after the effect exists, so refusing it has to include
    // closing it; a count above 0 would be a leak.
    EXPECT_EQ(record->liveEffects, 0) << "the refused plug-in is closed again";

    description->setBinary(binaryAt(folder + "/missing.so"));
    EXPECT_EQ(KTAudioVSTPlugIn::createWithPlugInDescription(description), nullptr);
}

//==============================================================================
// Parameters and programs

TEST_F(PlugInTest, ParametersAndProgramsReachThePlugIn)
{
    KTRef<KTAudioVSTPlugIn> plugIn = create("effect");
    ASSERT_TRUE(plugIn);
    EXPECT_EQ(plugIn->getParameterCount(), 3);
    // 0.25 is exact in binary, so the value can be compared for equality after its way through the
    // plug-in.
    plugIn->setParameterAtIndex(0.25f, 1);
    EXPECT_EQ(plugIn->getParameterAtIndex(1), 0.25f);
    EXPECT_STREQ(plugIn->getParameterTitleAtIndex(0)->getCString(), "Gain");
    EXPECT_STREQ(plugIn->getParameterUnitStringAtIndex(0)->getCString(), "dB");
    EXPECT_STREQ(plugIn->getParameterValueStringAtIndex(0)->getCString(), "0.50");
    EXPECT_TRUE(plugIn->parameterAtIndexCanBeAutomated(0));
    EXPECT_FALSE(plugIn->parameterAtIndexCanBeAutomated(2));
    // The tail is given in seconds and needs a rate: 0.1 s at 44100 Hz corresponds to 4410 frames.
    plugIn->setSampleRate(44100.0);
    EXPECT_EQ(plugIn->getTailDuration(), 0.1);
    EXPECT_EQ(plugIn->getProgamCount(), 4);

    plugIn->setProgramWithIndex(2);
    // The name is cut to 23 characters, which with the terminating zero makes 24 bytes: "A name
    // longer than twen".
    plugIn->setProgramName(KTSTR("A name longer than twenty-three characters"));
    EXPECT_STREQ(plugIn->getProgramName()->getCString(), "A name longer than twen");
    // Moves away from the renamed program before listing, so that the check on the current program
    // can tell 1 from the first, the last and the renamed one.
    plugIn->setProgramWithIndex(1);
    KTList* names = plugIn->getProgamNames();
    ASSERT_EQ(names->getCount(), 4);
    EXPECT_STREQ(static_cast<KTString*>(names->getObjectAtIndex(0))->getCString(), "Program1");
    EXPECT_STREQ(static_cast<KTString*>(names->getObjectAtIndex(2))->getCString(), "A name longer than twen");
    EXPECT_EQ(plugIn->getIndexOfCurrentProgram(), 1) << "listing the names keeps the current program";

    FakeVSTRecord* record = fakeVSTRecord("effect");
    plugIn->setIsBypassing(true);
    EXPECT_EQ(record->bypass, 1);
}

// Runs the same round trip for a plug-in saved parameter by parameter and for one that saves
// itself as a chunk. The stored kinds differ, but what comes back must not.
TEST_F(PlugInTest, AParameterStateRestoresProgramsCurrentProgramAndTheReplacingChoice)
{
    for (const char* variant : {"effect", "chunks"}) {
        SCOPED_TRACE(variant);
        KTRef<KTAudioVSTPlugIn> source = create(variant);
        ASSERT_TRUE(source);
        // Two programs are changed, and program 3 stays current when the state is taken. Program 1
        // then shows whether programs other than the current one are saved too.
        source->setProgramWithIndex(1);
        source->setParameterAtIndex(0.125f, 0);
        source->setProgramWithIndex(3);
        source->setParameterAtIndex(0.75f, 2);
        KTRef<KTData> state = KTRef<KTData>::retain(source->getParameterState());
        ASSERT_TRUE(state);
        const auto* bytes = reinterpret_cast<const unsigned char*>(state->getBytes());
        const bool chunk = std::string(variant) == "chunks";
        EXPECT_EQ(KTReadBigEndian<uint32_t>(bytes + 8), chunk ? 0x46424368u : 0x4678426Bu) << "FBCh or FxBk";
        // The last four bytes follow the bank and hold what it has no place for: the top bit is
        // the replacing choice and the low bits the current program, so 0x80000003 is replacing
        // with program 3.
        const uint32_t trailer = KTReadBigEndian<uint32_t>(bytes + state->getLength() - 4);
        EXPECT_EQ(trailer, 0x80000003u) << "program 3, replacing";

        KTRef<KTAudioVSTPlugIn> copy = create(variant);
        copy->setParameterState(state.get());
        EXPECT_EQ(copy->getIndexOfCurrentProgram(), 3);
        EXPECT_EQ(copy->getParameterAtIndex(2), 0.75f);
        // Selecting program 1 brings back its 0.125. Parameter 1 was never touched and must still
        // read 0.5, which shows that the values of program 3 have not spilled over.
        copy->setProgramWithIndex(1);
        EXPECT_EQ(copy->getParameterAtIndex(0), 0.125f);
        EXPECT_EQ(copy->getParameterAtIndex(1), 0.5f);
    }
}

TEST_F(PlugInTest, AProgramRecordCarriesTheCurrentProgram)
{
    KTRef<KTAudioVSTPlugIn> source = create("effect");
    ASSERT_TRUE(source);
    source->setParameterAtIndex(0.875f, 1);
    source->setProgramName(KTSTR("Lead"));
    KTRef<KTData> program = KTRef<KTData>::retain(source->getEffectState());
    // A header of 56 bytes and one 4-byte value for each of the three parameters, 68 bytes in all.
    ASSERT_EQ(program->getLength(), 56 + 4 * 3);
    KTRef<KTAudioVSTPlugIn> copy = create("effect");
    ASSERT_TRUE(copy);
    copy->setEffectState(program.get());
    EXPECT_EQ(copy->getParameterAtIndex(1), 0.875f);
    EXPECT_STREQ(copy->getProgramName()->getCString(), "Lead");
}

// Damages a good bank in one place per case and loads it into a fresh plug-in, whose parameter
// must keep its value. A loader therefore has to check the whole bank before it changes anything.
TEST_F(PlugInTest, AnInvalidOrMismatchingBankChangesNothing)
{
    KTRef<KTAudioVSTPlugIn> source = create("effect");
    ASSERT_TRUE(source);
    source->setParameterAtIndex(0.25f, 0);
    KTRef<KTData> bank = KTRef<KTData>::retain(source->getBankState());
    KTRef<KTAudioVSTPlugIn> chunkSource = create("chunks");
    ASSERT_TRUE(chunkSource);
    KTRef<KTData> chunkBank = KTRef<KTData>::retain(chunkSource->getBankState());
    ASSERT_TRUE(bank && chunkBank);
    const int64_t recordSize = 56 + 4 * 3;
    // A case overwrites the 32-bit big-endian word at offset with value and drops cut bytes from
    // the end. The chunk flag selects which of the two banks is damaged, and with it the kind of
    // plug-in that loads it.
    struct Case {
        const char* what;
        bool chunk;
        int64_t offset;
        uint32_t value;
        int64_t cut;
    };
    // Offsets count from the start of the bank: program records or the chunk size begin at 156, so
    // the second record's kind lies at 156 + 68 + 8 = 232. The cases that only shorten the bank
    // write the usual magic word at offset 0, which leaves the length as the sole damage. The last
    // one keeps 100 bytes, less than the 156 before the chunk size. Read as signed, 0xFFFFFFF0 is
    // -16.
    const Case cases[] = {
        {"another plug-in's unique ID", false, 16, 0x12345678, 0},
        {"another version", false, 20, 99, 0},
        {"a second program record of the wrong kind", false, 156 + recordSize + 8, 0x46784D4D, 0},
        {"a newer file version", false, 12, 2, 0},
        {"fewer programs than the plug-in has", false, 24, 3, 0},
        {"a truncated bank", false, 0, 0x43636E4B, 20},
        {"a chunk size beyond the data", true, 156, 0x7FFFFFF0, 0},
        {"a negative chunk size", true, 156, 0xFFFFFFF0, 0},
        {"a header cut short", true, 0, 0x43636E4B, chunkBank->getLength() - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KTData* original = c.chunk ? chunkBank.get() : bank.get();
        KTData* damaged = KTData::createWithBytes(original->getBytes(), original->getLength() - c.cut);
        KTWriteBigEndian<uint32_t>(reinterpret_cast<unsigned char*>(damaged->getBytes()) + c.offset, c.value);
        KTRef<KTAudioVSTPlugIn> target = create(c.chunk ? "chunks" : "effect");
        // 0.625 is neither the untouched 0.5 nor the 0.25 stored in the bank, so a reset shows up
        // as well as a partial load.
        target->setParameterAtIndex(0.625f, 0);
        target->setBankState(damaged);
        EXPECT_EQ(target->getParameterAtIndex(0), 0.625f);
    }
}

//==============================================================================
// Processing

TEST_F(PlugInTest, ProcessingInPlaceUsesTheHostsOwnBuffersAndChoosesTheRoutine)
{
    struct Case {
        const char* what;
        int32_t version;
        bool canReplace;
        bool choice;
        bool expectReplacing;
    };
    // In the first two cases the choice is the opposite of the expected routine, which proves that
    // version and flag overrule it. Only the third case lets the choice decide.
    const Case cases[] = {
        {"a 2.4 plug-in always replaces", 2400, true, false, true},
        {"an older one without the flag accumulates", 2300, false, true, false},
        {"an older one with the flag follows the choice", 2300, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case makes replacing calls and the second expects none, so the counters have
        // to start afresh for each case.
        FakeVSTRecord* record = fakeVSTRecord("effect");
        // These requests shape the next effect that is created and must be set before create().
        record->nextVstVersion = c.version;
        record->nextFlagsToClear = c.canReplace ? 0 : kKTVSTFlagCanReplacing;
        KTRef<KTAudioVSTPlugIn> plugIn = create("effect");
        ASSERT_TRUE(plugIn);
        plugIn->setProcessReplacing(c.choice);
        prepare(plugIn.get(), 32);
        plugIn->willRun();
        EXPECT_EQ(record->mains, 1);
        plugIn->setParameterAtIndex(0.75f, 0); // gain 1.5
        // Parameter 0 at 0.75 means a gain of 1.5, so an input of 2.0 has to come out as 3.0.
        StereoBuffers buffers(32, 2.0f);
        // Input and output are the same memory. An accumulating routine adds to what is in its
        // output, so without care the old input would be added and give 2.0 + 3.0 = 5.0.
        runAsAudioThread([&] { plugIn->processSamples(buffers.get(), buffers.get(), 32); });
        EXPECT_EQ(buffers.left[5], 3.0f) << "processed in place, the stale input not added";
        EXPECT_EQ(buffers.right[31], 3.0f);
        EXPECT_EQ(record->processReplacingCalls > 0, c.expectReplacing);
        EXPECT_EQ(record->processCalls > 0, !c.expectReplacing);
        // willRun switched the plug-in on, and didStop has to switch it off again; the record's
        // mains value follows both.
        plugIn->didStop();
        EXPECT_EQ(record->mains, 0);
    }
}

TEST_F(PlugInTest, OutputsBeyondTheProcessorsGoToTheSpareBuffer)
{
    KTAudioPlugInDescription* description = describe(fakeVSTPath("effect"));
    FakeVSTRecord* record = fakeVSTRecord("effect");
    // Set after the description was made, so the created effect has three outputs while the
    // processor is set up for two. The third must still be given memory to write to, since output
    // offers two channels.
    record->nextNumOutputs = 3;
    KTRef<KTAudioVSTPlugIn> plugIn = KTRef<KTAudioVSTPlugIn>::retain(KTAudioVSTPlugIn::createWithPlugInDescription(description));
    ASSERT_TRUE(plugIn);
    prepare(plugIn.get(), 16);
    plugIn->willRun();
    StereoBuffers input(16, 1.0f), output(16, 0.0f);
    runAsAudioThread([&] { plugIn->processSamples(input.get(), output.get(), 16); });
    // At the untouched parameter value of 0.5 the gain is 1, so the input of 1.0 arrives unchanged
    // in both real outputs.
    EXPECT_EQ(output.left[0], 1.0f);
    EXPECT_EQ(output.right[15], 1.0f);
    plugIn->didStop();
}

TEST_F(PlugInTest, MidiEventsReachThePlugInAtTheirFrames)
{
    FakeVSTRecord* record = fakeVSTRecord("synth");
    KTRef<KTAudioVSTPlugIn> plugIn = create("synth");
    ASSERT_TRUE(plugIn);
    EXPECT_TRUE(plugIn->isSynthy());
    EXPECT_TRUE(plugIn->supportsChannelFormats(0, 2));
    EXPECT_TRUE(plugIn->supportsChannelFormats(0, 1));
    EXPECT_FALSE(plugIn->supportsChannelFormats(2, 6));
    // No input channels and stereo output, the first of the pairs accepted above.
    prepare(plugIn.get(), 256, 0, 2);
    plugIn->willRun();
    // Note 60 on channel 0 at full velocity for frame 100, together with a parameter change. The
    // two take different ways: the note is handed to the plug-in as MIDI, the change is applied as
    // a parameter. The list ends at the nullptr.
    KTList* events = KTList::createWithObjects(
        KTAudioProcessorEvent::createWithMidiEvent(KTMidiEvent::createNoteOnEvent(0, 60, 127), 100),
        KTAudioProcessorEvent::createWithWithParameter(0, 0.25f, 3), nullptr);
    // The events apply to the next slice, so they are handed over before processSamples.
    plugIn->setEventsForNextProcessingSlice(events);
    StereoBuffers output(256);
    runAsAudioThread([&] { plugIn->processSamples(output.get(), output.get(), 256); });
    // One and not two: the parameter event must not turn up among the MIDI events. This is an
    // assertion because the lines below read entry 0.
    ASSERT_EQ(record->midiEventCount, 1);
    EXPECT_EQ(record->deltaFrames[0], 100);
    EXPECT_EQ(record->midiBytes[0][0], 0x90);
    EXPECT_EQ(record->midiBytes[0][1], 60);
    EXPECT_EQ(output.left[100], 1.0f);
    EXPECT_EQ(plugIn->getParameterAtIndex(0), 0.25f) << "a parameter event is applied";
    plugIn->didStop();
}

//==============================================================================
// The editor

TEST_F(PlugInTest, TheEditorOpensInTheWindowItIsGiven)
{
    FakeVSTRecord* record = fakeVSTRecord("effect");
    KTRef<KTAudioVSTPlugIn> plugIn = create("effect");
    ASSERT_TRUE(plugIn->hasEditor());
    float rect[4];
    // Asked before the editor is open, when the plug-in reports an empty rectangle; the same
    // question after opening gives the real size.
    plugIn->getEditorRect(rect);
    EXPECT_EQ(rect[2], 600.0f) << "an empty rectangle gives 600 × 600";
    EXPECT_EQ(rect[3], 600.0f);
    // Any address will do as the parent window, since the test only checks that the same pointer
    // reaches the plug-in.
    int window = 0;
    plugIn->editorOpen(&window);
    EXPECT_EQ(record->editorParent, &window);
    EXPECT_TRUE(plugIn->editorIsOpen());
    plugIn->getEditorRect(rect);
    EXPECT_EQ(rect[2], 400.0f) << "the open editor's own size";
    EXPECT_EQ(rect[3], 300.0f);
    // Idle calls depend on a panel window, and this editor was opened in a window handed in from
    // outside, so the count stays 0 although the editor is open.
    KTAudioVSTPlugIn::idleTimeProvider();
    EXPECT_EQ(record->opcodeCounts[kKTVSTEffEditIdle], 0) << "no panel window, no idle calls";
    EXPECT_TRUE(plugIn->editorKeyDown('a', 0, 0) == false);
    plugIn->editorClose();
    EXPECT_FALSE(plugIn->editorIsOpen());
    EXPECT_EQ(record->opcodeCounts[kKTVSTEffEditClose], 1);

    // Affects the next effect only; the plug-in created above keeps its editor.
    record->nextFlagsToClear = kKTVSTFlagHasEditor;
    KTRef<KTAudioVSTPlugIn> plain = create("effect");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->hasEditor());
    // Opening an editor that does not exist is a broken precondition and raises an assertion,
    // whose text is the failed condition.
    EXPECT_EQ(assertionRaisedBy([&] { plain->editorOpen(nullptr); }), "hasEditor()");
}

//==============================================================================
// Finding and describing plug-ins

TEST_F(PlugInTest, TheFolderSearchFindsBinariesOnceAndEndsOnLinkLoops)
{
    // Four files are installed and two are expected. Hidden.so lies deeper inside a .vst folder
    // that already counts as one plug-in, and the bridge file at the top is left out.
    install("effect", "Top.so");
    install("effect", "Group/Nested.vst/Nested.so");
    install("effect", "Group/Nested.vst/Inner/Hidden.so");
    install("effect", "HarmovaBridge.so");
    // Both links lead back to a folder above themselves, one from an ordinary folder and one from
    // inside the .vst folder. A search that followed them blindly would not end, or would list the
    // same binary again under a longer path.
    std::filesystem::create_directory_symlink(vstFolder, vstFolder + "/Group/loop");
    std::filesystem::create_directory_symlink(vstFolder + "/Group", vstFolder + "/Group/Nested.vst/Inner/back");
    KTList* binaries = KTAudioVSTPlugIn::getAudioPlugInBinariesForFilePath(
        KTFilePathForSystemPath(vstFolder.c_str()));
    std::vector<std::string> titles;
    for (int i = 0; i < binaries->getCount(); ++i)
        titles.push_back(static_cast<KTAudioPlugInBinary*>(binaries->getObjectAtIndex(i))->getTitle()->getCString());
    // The whole list is compared, so the order is checked as well as the absence of doubles.
    EXPECT_EQ(titles, (std::vector<std::string>{"Nested", "Top"}));
    auto* nested = static_cast<KTAudioPlugInBinary*>(binaries->getObjectAtIndex(0));
    // A plug-in in a .vst folder is identified by that folder, not by the .so within it.
    EXPECT_EQ(std::string(nested->getIdentifier()->getCString()), vstFolder + "/Group/Nested.vst");
    // Ten characters of date, a space and eight of time make 19. Only the length is checked, as
    // the time depends on when the file was installed.
    EXPECT_EQ(nested->getVersion()->getLength(), 19) << "dd.mm.yyyy hh:mm:ss";
}

TEST_F(PlugInTest, ABinaryIsDescribedOncePerPlugInWithTheChannelPairsItTakes)
{
    // Identifiers and pairs are compared by position, so their order belongs to the expectation.
    // An empty identifier list means that the binary yields no description.
    struct Case {
        const char* variant;
        std::vector<std::string> identifiers;
        std::vector<std::pair<int, int>> pairs;
        KTAudioPlugInType type;
    };
    // The first eight digits are the plug-in's ID in hexadecimal. The digits after the hyphen are
    // the shell ID, zero for a plug-in that does not come from a shell. The shell gives two
    // descriptions from one binary.
    const Case cases[] = {
        {"effect", {"vst466b4566-00000000"}, {{2, 2}}, KTAudioPlugInTypeEffect},
        {"synth", {"vst466b4566-00000000"}, {{1, 1}, {1, 2}, {2, 2}, {0, 2}, {0, 1}}, KTAudioPlugInTypeInstrument},
        {"shell", {"vst53756241-53756241", "vst53756242-53756242"}, {{2, 2}}, KTAudioPlugInTypeEffect},
        {"wide", {}, {}, KTAudioPlugInTypeEffect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        // The modules stay loaded: what an earlier test asked of the next
        // effect must not shape this one.
        fakeVSTRecord(c.variant);
        KTAudioPlugInBinary* binary = binaryAt(fakeVSTPath(c.variant));
        KTList* list = KTAudioVSTPlugIn::getPlugInDescriptionsForPlugInBinary(binary);
        // Has to stop here on a mismatch, because the loop indexes c.identifiers with positions
        // taken from the list.
        ASSERT_EQ(list->getCount(), int(c.identifiers.size()));
        for (int i = 0; i < list->getCount(); ++i) {
            auto* description = static_cast<KTAudioPlugInDescription*>(list->getObjectAtIndex(i));
            EXPECT_EQ(std::string(description->getIdentifier()->getCString()), c.identifiers[i]);
            EXPECT_EQ(description->getBinary(), binary);
            EXPECT_EQ(description->getType(), c.type);
            EXPECT_STREQ(description->getManufacturer()->getCString(), "Fake Audio");
            KTList* pairs = description->_getSupportedChannelFormats();
            ASSERT_EQ(pairs->getCount(), int(c.pairs.size()));
            for (int p = 0; p < pairs->getCount(); ++p) {
                auto* pair = static_cast<KTAudioPlugInChannelFormat*>(pairs->getObjectAtIndex(p));
                EXPECT_EQ(pair->getInputChannelFormat(), c.pairs[p].first);
                EXPECT_EQ(pair->getOutputChannelFormat(), c.pairs[p].second);
            }
        }
    }
    // Describing the shell goes through its sub-plug-ins as well, and must leave no current ID
    // behind.
    EXPECT_EQ(KTAudioVSTPlugIn::getCurrentShellID(), 0);
}
