// The instrument: what it says of itself, its parameters and their state,
// the limiter, voice allocation, host tempo, program swaps, the renderer
// guard on every way through a buffer, and no allocation while it renders.
#include "InstrumentTestSupport.h"

#include "KTAudio/Base/KTAudioTimeEnvironment.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTStorage.h"
#include "KTFoundation/Values/KTData.h"
#include "KTFoundation/Values/KTNumber.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

//==============================================================================
// An instrument whose voices play a constant, so that allocation and the
// output stage can be checked without phrases.

class ConstantVoice : public OVVoice {
public:
    // Calls KTPolyMidiInstrumentVoice directly and passes over OVVoice's own start, so the key
    // needs no phrase mapped to it in the program.
    void startNote(uint8_t key, uint8_t velocity, int32_t sampleIndex) override
    {
        KTPolyMidiInstrumentVoice::startNote(key, velocity, sampleIndex);
    }
    // Adds to the output rather than overwriting it, so voices that share a buffer sum up. A
    // released voice still fills the whole buffer and only then reports its end. It therefore
    // lives for one more buffer after the note-off, which the stealing and monophonic tests below
    // depend on.
    void processSamples(float**, float** output, int32_t frames) override
    {
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int32_t k = 0; k < frames; ++k)
                output[c][k] += value;
        if (_isReleased)
            didStopNote();
    }
    // Shared by all constant voices and read anew in each buffer. A test that changes it has to
    // put 0.25 back, or the tests after it start from another level.
    static inline float value = 0.25f;
};

// Differs from OVInstrument only in the voices it creates, so voice allocation, pressed keys,
// program gain and limiter are those of the real instrument.
class ConstantInstrument : public OVInstrument {
public:
    // The voice is returned autoreleased, so this function keeps no reference of its own to it.
    KTPolyMidiInstrumentVoice* createVoice() override
    {
        auto* voice = static_cast<ConstantVoice*>((new ConstantVoice)->_initNewObject());
        voice->autorelease();
        return voice;
    }
    // Returns an instrument that is already running. Its 64 stereo frames are the buffer size that
    // renderConstant() passes, so the two have to change together. The reference made by new goes
    // over to the returned KTRef through adopt, without another retain.
    static KTRef<ConstantInstrument> make()
    {
        auto* made = static_cast<ConstantInstrument*>((new ConstantInstrument)->_initNewObject());
        made->init();
        made->setSampleRate(44100);
        made->setSampleFramesPerCycle(64);
        made->setOutputChannelFormat(KTAudioChannelFormatStereo);
        made->run();
        // With a gain of 1 the output is the plain sum of the voices as long as the limiter leaves
        // it alone.
        made->getCurrentProgram()->setGainFloatValue(1.0f);
        return KTRef<ConstantInstrument>::adopt(made);
    }
};

// Renders one slice and with it takes in the events queued since the last call. Works only for an
// instrument set to two channels and 64 frames, as ConstantInstrument::make() sets it.
Channels renderConstant(OVInstrument* instrument)
{
    Channels out(2, std::vector<float>(64, 0.0f));
    float* pointers[2] = {out[0].data(), out[1].data()};
    beginSlice(instrument);
    // Opened after the buffers are allocated, so that the check covers the instrument's work and
    // not the allocations of the test itself.
    KTRealTimeScope realTime;
    instrument->processSamples(nullptr, pointers, 64);
    return out;
}

// Only queues the event, at the first sample of the next slice. Notes queued between two renders
// therefore land in the same slice, in the order of the calls. The velocity counts for a note-on
// only; a note-off is sent with 0.
void enqueueNote(OVInstrument* instrument, bool on, uint8_t key, uint8_t velocity = 100)
{
    KTMidiEvent* event = on ? KTMidiEvent::createNoteOnEvent(0, key, velocity) : KTMidiEvent::createNoteOffEvent(0, key, 0);
    instrument->enqueueEvent(KTAudioProcessorEvent::createWithMidiEvent(event, 0));
}

// Reads the key of each voice in the instrument's list, from front to back. The allocation test
// calls it only with all 32 voices sounding, where the front is the note started longest ago and
// the back the newest.
std::vector<uint8_t> keysInListOrder(OVInstrument* instrument)
{
    std::vector<uint8_t> keys;
    KTList* voices = instrument->getVoices();
    for (int i = 0; i < voices->getCount(); ++i)
        keys.push_back(static_cast<KTPolyMidiInstrumentVoice*>(voices->getObjectAtIndex(i))->getNoteNumber());
    return keys;
}

// The storage is created empty and filled by the instrument. Each test here that registers one
// unregisters it before its own reference goes.
KTRef<KTStorage> registerFlags(OVInstrument* instrument)
{
    KTRef<KTStorage> flags = KTRef<KTStorage>::adopt(KTNewObject<KTStorage>());
    instrument->registerChangeFlagStorage(flags.get());
    return flags;
}

// One byte per flag, where any value but 0 counts as raised. An index past the end of the storage
// reads as not raised instead of reaching outside the bytes.
bool flag(KTStorage* flags, int index)
{
    return index < flags->getCount() && static_cast<uint8_t*>(flags->getBytes())[index] != 0;
}

// Zeroes the bytes but keeps their count. Called ahead of each case in a loop, so that a flag
// raised by an earlier case cannot pass for one raised by the current case.
void clearFlags(KTStorage* flags)
{
    std::memset(flags->getBytes(), 0, size_t(flags->getCount()));
}

// The tests on this fixture each make their own instrument, most of them a ConstantInstrument, and
// map no phrases.
class InstrumentIdentityTest : public ModelTest {};

TEST_F(InstrumentIdentityTest, TitlesLayoutsAndChannelFormats)
{
    KTRef<OVInstrument> instrument = makeInstrument();
    EXPECT_STREQ(instrument->getTitle()->getCString(), "ZephraInstrument");
    EXPECT_STREQ(instrument->getControllerClassname()->getCString(), "OVProcessorController");
    EXPECT_EQ(instrument->getChangeFlagCount(), 13);
    EXPECT_EQ(instrument->getParameterCount(), 8);
    EXPECT_STREQ(instrument->getParameterTitleAtIndex(0)->getCString(), "Zephra Parameter 1");
    EXPECT_STREQ(instrument->getParameterTitleAtIndex(7)->getCString(), "Zephra Parameter 8");
    EXPECT_EQ(instrument->getParameterTitleAtIndex(8), nullptr);
    EXPECT_NE(instrument->getAuxVoice(), nullptr);
    EXPECT_EQ(instrument->getAuxVoice()->getInstrument(), instrument.get());
    // MIDI keys end at 127, so 128 can be no key: it says that none is pressed.
    EXPECT_EQ(instrument->getLastPressedNoteNumber(), 128);
    EXPECT_DOUBLE_EQ(instrument->getCurrentHostTempo(), 120.0);
    EXPECT_TRUE(instrument->usesSeparateVoiceBuffers());

    struct {
        KTAudioChannelFormat input, output;
        bool supported;
    } const formats[] = {
        {0, 1, true}, {0, 2, true}, {0, 16, true}, {0, 0x100 + 16, true}, {0, 0x100 + 2, true},
        {1, 2, false}, {0x100 + 1, 2, false}, {0, 6, false}, {0, 0, false}, {0, 8, false},
    };
    for (const auto& f : formats)
        EXPECT_EQ(instrument->supportsChannelFormats(f.input, f.output), f.supported) << f.input << " " << f.output;

    instrument->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTList* stereo = instrument->getOutputChannelLayout();
    KTRef<KTList> base = KTRef<KTList>::retain(KTAudioChannelLayoutsForChannelFormat(KTAudioChannelFormatStereo));
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->getCount(), base->getCount());

    // Sixteen channels are presented as eight stereo pairs with channel numbers from 1: i = 0
    // gives "Zephra 1-2" and i = 7 gives "Zephra 15-16".
    instrument->setOutputChannelFormat(16);
    KTList* pairs = instrument->getOutputChannelLayout();
    ASSERT_EQ(pairs->getCount(), 8);
    for (int i = 0; i < 8; ++i) {
        auto* layout = KTCast<KTDictionary>(pairs->getObjectAtIndex(i));
        ASSERT_NE(layout, nullptr);
        const std::string expected = "Zephra " + std::to_string(2 * i + 1) + "-" + std::to_string(2 * i + 2);
        EXPECT_EQ(static_cast<KTString*>(layout->getObjectForKey(KTSTR("name")))->getCString(), expected);
        EXPECT_EQ(static_cast<KTNumber*>(layout->getObjectForKey(KTSTR("channelFormat")))->getIntValue(), 2);
    }
}

TEST_F(InstrumentIdentityTest, ParametersAreClampedWhereverTheyComeFrom)
{
    KTRef<ConstantInstrument> instrument = ConstantInstrument::make();
    KTRef<KTStorage> flags = registerFlags(instrument.get());
    // Values outside 0 to 1 go to the nearer end, infinity included. NaN compares false with both
    // bounds, so it needs an outcome of its own, and that is 0.
    struct {
        float value, stored;
    } const cases[] = {
        {0.25f, 0.25f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f}, {1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        clearFlags(flags.get());
        instrument->setParameterAtIndex(c.value, 3);
        EXPECT_EQ(instrument->getParameterAtIndex(3), c.stored);
        // A parameter's change flag has the parameter's own index. The check of flag 2 shows that
        // the neighbour stays down. The flag goes up even when the stored value ends at a bound.
        EXPECT_TRUE(flag(flags.get(), 3));
        EXPECT_FALSE(flag(flags.get(), 2));
        // The same through a parameter event of a slice.
        instrument->setParameterAtIndex(0.5f, 5);
        // The 0.5 set just before equals none of the stored values in the table, so an event that
        // got lost would show. The event takes effect only once the next slice is rendered.
        instrument->enqueueEvent(KTAudioProcessorEvent::createWithWithParameter(5, c.value, 0));
        renderConstant(instrument.get());
        EXPECT_EQ(instrument->getParameterAtIndex(5), c.stored);
    }
    // Index 8 is one past the last parameter and -1 lies before the first. Both writes are
    // ignored, and reading index 8 gives 0 rather than the 0.5 just offered.
    instrument->setParameterAtIndex(0.5f, 8);
    instrument->setParameterAtIndex(0.5f, -1);
    EXPECT_EQ(instrument->getParameterAtIndex(8), 0.0f);
    instrument->unregisterChangeFlagStorage(flags.get());
}

TEST_F(InstrumentIdentityTest, ProgramGainAndSoftLimiterShapeTheOutput)
{
    KTRef<ConstantInstrument> instrument = ConstantInstrument::make();
    // Up to 0.95 a sample passes unchanged; the excess above that is squeezed into the last 0.05.
    // For 2.0 the excess is 1.05, which is 21 times 0.05, so the result is 0.95 + 0.05 * (1 -
    // 1/22), about 0.9977. Negative samples mirror this. In the second row only the gain acts: 0.5
    // * 0.7 = 0.35.
    struct {
        float sample, gain, expected;
    } const cases[] = {
        {2.0f, 1.0f, 0.95f + 0.05f * (1.0f - 1.0f / 22.0f)},
        {0.5f, 0.7f, 0.35f},
        {-2.0f, 1.0f, -(0.95f + 0.05f * (1.0f - 1.0f / 22.0f))},
        {0.95f, 1.0f, 0.95f},
        {100.0f, 1.0f, 0.95f + 0.05f * (1.0f - 1.0f / ((100.0f - 0.95f) / 0.05f + 1.0f))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        ConstantVoice::value = c.sample;
        instrument->getCurrentProgram()->setGainFloatValue(c.gain);
        enqueueNote(instrument.get(), true, 60);
        Channels out = renderConstant(instrument.get());
        EXPECT_NEAR(out[0][10], c.expected, 1e-6);
        EXPECT_NEAR(out[1][63], c.expected, 1e-6);
        // The curve approaches 1 without reaching it: even the sample of 100 gives about 0.999975.
        EXPECT_LT(std::fabs(out[0][0]), 1.0f);
        // The note-off and one more buffer end the voice, so the next case hears a single voice
        // again and not a sum.
        enqueueNote(instrument.get(), false, 60);
        renderConstant(instrument.get());
    }
    ConstantVoice::value = 0.25f;
}

//==============================================================================
// Voice allocation

TEST_F(InstrumentIdentityTest, ARestartedKeyKeepsItsVoiceAndAFullPoolStealsTheOldest)
{
    KTRef<ConstantInstrument> instrument = ConstantInstrument::make();
    // Keys 40 to 71 are 32 notes, exactly the size of the pool. All of them start in one slice, so
    // the order of the list is the order in which they were queued.
    for (uint8_t key = 40; key < 72; ++key)
        enqueueNote(instrument.get(), true, key);
    renderConstant(instrument.get());
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 32);
    std::vector<uint8_t> order = keysInListOrder(instrument.get());
    EXPECT_EQ(order.front(), 40);
    EXPECT_EQ(order.back(), 71);

    // Key 50 again: the same voice, in its place, counted once.
    KTPolyMidiInstrumentVoice* voice50 = instrument->getPlayingVoiceForNoteNumber(50);
    // The velocity of 30 differs from the default 100 of the first round, which proves that the
    // second note-on reached the voice and was not dropped.
    enqueueNote(instrument.get(), true, 50, 30);
    renderConstant(instrument.get());
    EXPECT_EQ(keysInListOrder(instrument.get()), order);
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 32);
    EXPECT_EQ(instrument->getPlayingVoiceForNoteNumber(50), voice50);
    EXPECT_EQ(voice50->getVelocity(), 30);

    // A new key takes the oldest voice and moves it to the end.
    KTPolyMidiInstrumentVoice* oldest = instrument->getPlayingVoiceForNoteNumber(40);
    enqueueNote(instrument.get(), true, 90);
    renderConstant(instrument.get());
    EXPECT_EQ(instrument->getPlayingVoiceForNoteNumber(40), nullptr);
    EXPECT_EQ(instrument->getPlayingVoiceForNoteNumber(90), oldest);
    EXPECT_EQ(keysInListOrder(instrument.get()).back(), 90);
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 32);

    // A released voice (still in its fade) is taken before the oldest.
    KTPolyMidiInstrumentVoice* released = instrument->getPlayingVoiceForNoteNumber(60);
    // Both events have to fall into the same slice. If the note-off were rendered first, the
    // constant voice would end in that buffer and leave a free voice, and nothing would need to be
    // stolen.
    enqueueNote(instrument.get(), false, 60);
    enqueueNote(instrument.get(), true, 91);
    renderConstant(instrument.get());
    EXPECT_EQ(instrument->getPlayingVoiceForNoteNumber(91), released);
    // With key 40 gone, 41 is the oldest note. That it still sounds shows that the released voice
    // was preferred.
    EXPECT_NE(instrument->getPlayingVoiceForNoteNumber(41), nullptr);
}

TEST_F(InstrumentIdentityTest, PressedKeysAndTheLastPressedKeyFollowNotes)
{
    KTRef<ConstantInstrument> instrument = ConstantInstrument::make();
    KTRef<KTStorage> flags = registerFlags(instrument.get());
    enqueueNote(instrument.get(), true, 60);
    enqueueNote(instrument.get(), true, 64);
    renderConstant(instrument.get());
    EXPECT_EQ(instrument->getPressedNoteNumbers()[60], 1);
    EXPECT_EQ(instrument->getPressedNoteNumbers()[64], 1);
    EXPECT_EQ(instrument->getLastPressedNoteNumber(), 64);
    EXPECT_TRUE(flag(flags.get(), 10));
    enqueueNote(instrument.get(), false, 60);
    renderConstant(instrument.get());
    EXPECT_EQ(instrument->getPressedNoteNumbers()[60], 0);
    EXPECT_EQ(instrument->getLastPressedNoteNumber(), 64) << "another key's note-off leaves it";
    enqueueNote(instrument.get(), false, 64);
    renderConstant(instrument.get());
    EXPECT_EQ(instrument->getLastPressedNoteNumber(), 128);

    // Monophonic: each note-on releases the sounding notes; their keys stay held.
    instrument->setVoiceMode(1);
    enqueueNote(instrument.get(), true, 60);
    renderConstant(instrument.get());
    KTPolyMidiInstrumentVoice* first = instrument->getPlayingVoiceForNoteNumber(60);
    // Key 60 gets no note-off here, so its release can come only from the new note-on in the
    // monophonic mode.
    enqueueNote(instrument.get(), true, 62);
    {
        // The release lands in the same buffer in which the new note starts.
        Channels out(2, std::vector<float>(64));
        float* pointers[2] = {out[0].data(), out[1].data()};
        beginSlice(instrument.get());
        KTRealTimeScope realTime;
        instrument->processSamples(nullptr, pointers, 64);
    }
    EXPECT_FALSE(first->isPlaying()) << "released and faded in that buffer";
    // Pressed keys follow the note events and not the voices: two keys are held while only one
    // voice sounds.
    EXPECT_EQ(instrument->getPressedNoteNumbers()[60], 1);
    EXPECT_EQ(instrument->getPressedNoteNumbers()[62], 1);
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 1);
    instrument->unregisterChangeFlagStorage(flags.get());
}

//==============================================================================
// With phrases

TEST_F(InstrumentTest, AnUnmappedKeyIsPressedButSilent)
{
    start();
    noteOn(61);
    Channels out = render();
    EXPECT_EQ(peak(out[0]), 0.0f);
    EXPECT_EQ(instrument->getPressedNoteNumbers()[61], 1);
    EXPECT_EQ(instrument->getLastPressedNoteNumber(), 61);
    // No voice is taken for a key without a mapping, although the key itself counts as pressed.
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 0);
    EXPECT_EQ(instrument->getPlayingVoiceForNoteNumber(61), nullptr);
}

TEST_F(InstrumentTest, HostTempoIsFollowedOnlyWhenValidNewAndWanted)
{
    OVKeyMapping* mapping = mapPhrase(60);
    start();
    KTRef<KTStorage> flags = registerFlags(instrument.get());
    KTRef<KTAudioTimeEnvironment> environment = KTRef<KTAudioTimeEnvironment>::adopt(KTNewObject<KTAudioTimeEnvironment>());
    // Set once for all cases. Only the tempo inside the environment changes, and each render()
    // picks up the new value.
    instrument->setTimeEnvironmentForNextProcessingSlice(environment.get());
    // The rows build on each other: the expected tempo is what the rows so far have left. The
    // first row raises nothing because the instrument already starts at 120. The 150 that arrives
    // while following is off must not be remembered, or the last row, which brings 150 again with
    // following on, would find nothing new and raise no flag.
    struct {
        double hostTempo;
        bool follows;
        bool raises;
        double expectedTempo;
    } const cases[] = {
        {120.0, true, false, 120.0},
        {90.0, true, true, 90.0},
        {90.0, true, false, 90.0},
        {0.0, true, false, 90.0},
        {-60.0, true, false, 90.0},
        {std::numeric_limits<double>::quiet_NaN(), true, false, 90.0},
        {std::numeric_limits<double>::infinity(), true, false, 90.0},
        {150.0, false, false, 90.0},
        {150.0, true, true, 150.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostTempo);
        clearFlags(flags.get());
        program()->setAutosyncsTempoToHost(c.follows);
        environment->setTempo(c.hostTempo);
        render();
        EXPECT_EQ(flag(flags.get(), 11), c.raises);
        // The instrument, the key's mapping and the remembered host tempo have to agree after each
        // buffer, also after a rejected value.
        EXPECT_DOUBLE_EQ(instrument->getTempo(), c.expectedTempo);
        EXPECT_DOUBLE_EQ(mapping->getTempo(), c.expectedTempo);
        EXPECT_DOUBLE_EQ(instrument->getCurrentHostTempo(), c.expectedTempo);
    }
    // Detached before the local reference to the environment goes at the end of the test.
    instrument->setTimeEnvironmentForNextProcessingSlice(nullptr);
    instrument->unregisterChangeFlagStorage(flags.get());
}

TEST_F(InstrumentTest, ParameterStateCarriesTheProgramAndItsParameters)
{
    mapPhrase(60);
    program()->setTitle(KTSTR("Choir"));
    for (int i = 0; i < 8; ++i)
        instrument->setParameterAtIndex(0.1f * float(i), i);
    KTRef<KTData> state = KTRef<KTData>::retain(instrument->getParameterState());
    ASSERT_NE(state.get(), nullptr);

    // A second instrument takes the state, so that whatever it shows afterwards has come through
    // the archived data and not from the first one.
    KTRef<OVInstrument> other = makeInstrument();
    other->init();
    KTRef<KTStorage> flags = registerFlags(other.get());
    other->setParameterState(state.get());
    EXPECT_STREQ(other->getCurrentProgram()->getTitle()->getCString(), "Choir");
    // The unarchived program has to point to the instrument that loaded it, not to the one it was
    // saved from.
    EXPECT_EQ(other->getCurrentProgram()->getInstrument(), other.get());
    ASSERT_NE(other->getCurrentProgram()->getMappingForKey(60), nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(other->getParameterAtIndex(i), 0.1f * float(i));
    EXPECT_TRUE(flag(flags.get(), 9));
    EXPECT_TRUE(flag(flags.get(), 7));

    // Not a program: logged, nothing changes.
    OVProgram* before = other->getCurrentProgram();
    // Three kinds of bad state follow: an archive that is intact but holds a string, seven bytes
    // that were never archived as a program, and null. Each has to log its line once, which makes
    // the count of 3.
    KTRef<KTArchiver> textArchiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTRef<KTData> notAProgram = KTRef<KTData>::retain(textArchiver->getDataForRootObject(KTSTR("text")));
    {
        LogLines log;
        other->setParameterState(notAProgram.get());
        other->setParameterState(KTData::createWithSize(7));
        other->setParameterState(nullptr);
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                      [](const std::string& line) { return line.find("OVInstrument::setParameterState(): Not a OVProgram") != std::string::npos; }),
            3);
    }
    EXPECT_EQ(other->getCurrentProgram(), before);

    // A program without "indexedParameters" keeps the values; fewer entries set fewer.
    KTRef<OVProgram> bare = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    KTList* three = KTList::createWithObjects(KTNumber::createWithFloatValue(0.9f), KTNumber::createWithFloatValue(7.0f),
        KTNumber::createWithFloatValue(0.3f), nullptr);
    // Each row starts from the values before it. Without a list the values 0, 0.1, 0.2 and 0.3
    // stay. The list of three then sets 0.9, 7.0 clamped to 1.0, and 0.3, while parameter 3 has no
    // entry and keeps its 0.3. The row without a list has to come first, since the list stays in
    // the program's user info once it is set.
    struct {
        KTList* values;
        float expected[4];
    } const cases[] = {
        {nullptr, {0.0f, 0.1f, 0.2f, 0.3f}},
        {three, {0.9f, 1.0f, 0.3f, 0.3f}},
    };
    for (const auto& c : cases) {
        if (c.values)
            bare->getUserInfo()->setObjectForKey(c.values, KTSTR("indexedParameters"));
        KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
        other->setParameterState(archiver->getDataForRootObject(bare.get()));
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(other->getParameterAtIndex(i), c.expected[i]) << i;
    }
    other->unregisterChangeFlagStorage(flags.get());
}

TEST_F(InstrumentTest, SwappingTheProgramEndsItsVoicesBeforeTheOldOneGoes)
{
    mapPhrase(60);
    start();
    noteOn(60);
    render();
    ASSERT_NE(voiceOnKey(60), nullptr);
    KTRef<OVProgram> next = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    instrument->setCurrentProgram(next.get());
    // Checked with no buffer rendered in between: the voices have to be gone when
    // setCurrentProgram() returns, not at the next slice.
    EXPECT_EQ(voiceOnKey(60), nullptr);
    EXPECT_EQ(instrument->getPlayingVoiceCount(), 0);
    // The old program is gone; nothing of it is rendered.
    EXPECT_EQ(peak(render()[0]), 0.0f);
    EXPECT_EQ(instrument->getCurrentProgram(), next.get());
    // A hold left over from the swap would keep later buffers silent, just as the hold in the next
    // test does.
    EXPECT_FALSE(instrument->isRendererHeldOff());
}

// The in-render flag is down after every kind of buffer, and a note-on that
// meets an edit sounds in the next buffer.
TEST_F(InstrumentTest, TheRenderFlagFallsOnEveryPathAndHeldOffNotesWait)
{
    mapPhrase(60);
    // Not running: the events are taken, nothing renders.
    noteOn(62);
    render();
    EXPECT_FALSE(instrument->isInRender());
    start();
    noteOn(60);
    EXPECT_GT(peak(render()[0]), 0.0f);
    noteOff(60);
    render();
    EXPECT_EQ(voiceOnKey(60), nullptr);
    EXPECT_FALSE(instrument->isInRender());

    {
        // The hold lasts to the end of the block, so the render() inside meets it and the one
        // after the block does not.
        OVRenderHold hold(instrument.get());
        noteOn(60);
        Channels held = render();
        EXPECT_EQ(peak(held[0]), 0.0f);
        EXPECT_FALSE(instrument->isInRender());
        // The events of a held-off buffer are still taken in: the key counts as pressed at once,
        // and only the start of its voice waits.
        EXPECT_EQ(instrument->getPressedNoteNumbers()[60], 1);
        EXPECT_EQ(voiceOnKey(60), nullptr);
    }
    render();
    EXPECT_NE(voiceOnKey(60), nullptr) << "started at the next buffer";
    EXPECT_FALSE(instrument->isInRender());

    // A note-on and its note-off both met by an edit never sound.
    noteOff(60);
    // Ends the note of the previous part, so that a voice found on key 60 at the end could come
    // only from the pair of events below.
    render();
    {
        OVRenderHold hold(instrument.get());
        noteOn(60);
        noteOff(60);
        render();
    }
    // This is the first buffer without the hold. A note-on still waiting would start here, so the
    // note-off must have removed it.
    render();
    EXPECT_EQ(voiceOnKey(60), nullptr);
    EXPECT_EQ(instrument->getPressedNoteNumbers()[60], 0);
}

//==============================================================================
// No allocation, lock wait or log while rendering

struct ViolationCounter {
    std::atomic<int> count{0};
    // Matches the plain function type of the handler, so the counter comes in through the context
    // pointer. It only counts, and so does nothing itself that the check would report.
    static void handle(const char*, const char*, void* context) { static_cast<ViolationCounter*>(context)->count++; }
};

TEST_F(InstrumentTest, RenderingAllocatesNothing)
{
    KTRef<KTStorage> flags = registerFlags(instrument.get());
    // Parameter 0 drives the volume and parameter 1 the pitch of all keys. The parameter events in
    // the loop alternate between these two, so modulation changes while the notes sound.
    setRoutes(program(), {{OVParameterMapping::volumeTarget, 0, 127}, {OVParameterMapping::pitchTarget, 0, 127}});
    for (uint8_t key = 60; key < 64; ++key)
        mapPhrase(key);
    // Key 63 repeats the stretch from 0.05 to 0.15 s, so cycling runs under the check next to
    // plain playback on the other three keys.
    OVKeyMapping* cycling = program()->getMappingForKey(63);
    cycling->setCycleMode(1);
    cycling->setCycleStartSongTime(0.05);
    cycling->setCycleEndSongTime(0.15);
    start(256);
    instrument->getAuxVoice()->setContinueFlag(true);
    // The preview phrase lasts 0.3 s. The loop renders 60 buffers of 256 frames, 15360 frames or
    // about 0.35 s at 44100 Hz, so the preview comes past its end while the counter is active.
    // Fewer or shorter buffers could miss that.
    instrument->getAuxVoice()->playArrangment(makePhrase(0.3), makePhrase(0.3));

    ViolationCounter counter;
    KTRealTimeViolationHandler previous = nullptr;
    void* previousContext = nullptr;
    const bool wasEnabled = KTIsRealTimeCheckEnabled();
    KTSetRealTimeCheckEnabled(true);
    // Installed after the phrases are made and mapped. The handler and context in place until now
    // come back through the last two arguments, to be restored below.
    KTSetRealTimeViolationHandler(&ViolationCounter::handle, &counter, &previous, &previousContext);
    for (int buffer = 0; buffer < 60; ++buffer) {
        // Keys still held are struck again every ten buffers, so restarts are covered as well as
        // fresh starts. The buffer number also serves as the sample offset, 0 to 50, so most of
        // these notes start inside the buffer of 256 frames.
        if (buffer % 10 == 0)
            for (uint8_t key = 60; key < 64; ++key)
                noteOn(key, uint8_t(40 + buffer), buffer);
        // The buffers 7, 17, 27 and so on release keys 63 and 61 in turn; keys 60 and 62 stay held
        // and are only struck again.
        if (buffer % 10 == 7)
            noteOff(uint8_t(60 + buffer % 4));
        instrument->enqueueEvent(KTAudioProcessorEvent::createWithWithParameter(buffer % 2, 0.3f + 0.01f * float(buffer), 0));
        render();
    }
    // The counter is a local of this test, so the handler that points to it has to be replaced
    // before the test returns.
    KTSetRealTimeViolationHandler(previous, previousContext);
    KTSetRealTimeCheckEnabled(wasEnabled);
    EXPECT_EQ(counter.count.load(), 0);
    EXPECT_TRUE(flag(flags.get(), 12)) << "the preview passed its cycle end";
    instrument->getAuxVoice()->stopArrangment();
    instrument->unregisterChangeFlagStorage(flags.get());
}

} // namespace
