// Programs: slots, parking and delayed release, the program file and its
// refusal of damaged files.
#include "OrvoTestSupport.h"

#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Orvo/Instrument/OVVoice.h"
#include "Orvo/Programs/OVKeyMapping.h"

namespace {

// Checks how a program holds key mappings in its slots and how it is saved. A mapping that leaves
// its slot goes to a parking list, and performDelayedRelease lets it go once no voice can render
// it, so the tests follow reference counts and list lengths step by step. The file tests send a
// program through a real archiver, then read forged layouts under the program's name and expect a
// null root for the bad ones. The last test drives the reading calls by hand, because the user
// info has to hold the very program being read.
class ProgramTest : public ModelTest {
protected:
    static KTRef<OVProgram> makeProgram() { return KTRef<OVProgram>::adopt(KTNewObject<OVProgram>()); }
    static KTRef<OVKeyMapping> makeMapping() { return KTRef<OVKeyMapping>::adopt(KTNewObject<OVKeyMapping>()); }
};

TEST_F(ProgramTest, HighestAndLowestMappedKeys)
{
    // The keys are given out of order and include both ends, 0 and 127, so neither insertion order
    // nor a zero key may pass for "none".
    struct {
        std::vector<int> keys;
        int lowest, highest; // -1: none
    } const cases[] = {{{}, -1, -1}, {{60}, 60, 60}, {{100, 0, 42}, 0, 100}, {{127, 5}, 5, 127}};
    for (const auto& c : cases) {
        KTRef<OVProgram> program = makeProgram();
        // The KTRef made in the call is gone at the end of the statement, so from then on the
        // program's own reference keeps the mapping alive.
        for (int key : c.keys)
            program->setKeyMappingForKey(makeMapping().get(), uint8_t(key));
        OVKeyMapping* lowest = program->getLowestKeyMapping();
        OVKeyMapping* highest = program->getHighestKeyMapping();
        EXPECT_EQ(lowest ? lowest->getKey() : -1, c.lowest);
        EXPECT_EQ(highest ? highest->getKey() : -1, c.highest);
        // Only filled slots count here, not all 128.
        EXPECT_EQ(program->getKeyMappings()->getCount(), int(c.keys.size()));
    }
}

TEST_F(ProgramTest, MappingsLeavingTheirSlotsAreParkedNotReleased)
{
    KTRef<OVProgram> program = makeProgram();
    // The test keeps a reference to each mapping, so the counts can still be read after the
    // program has let go.
    KTRef<OVKeyMapping> first = makeMapping(), second = makeMapping(), third = makeMapping();
    program->setKeyMappingForKey(first.get(), 60);
    program->setKeyMappingForKey(second.get(), 60); // replaces first
    program->setKeyMappingForKey(third.get(), 61);
    EXPECT_EQ(program->getMappingForKey(60), second.get());
    // Putting a mapping into a slot also sets its program and its key.
    EXPECT_EQ(second->getProgram(), program.get());
    EXPECT_EQ(second->getKey(), 60);
    EXPECT_TRUE(program->getDelayedReleaseList()->containsObjectIdenticalTo(first.get()));

    program->setKeyMappingForKey(second.get(), 60); // the same again parks nothing
    EXPECT_EQ(program->getDelayedReleaseList()->getCount(), 1);

    program->removeKeyMapping(third.get());
    EXPECT_EQ(program->getMappingForKey(61), nullptr);
    program->resetMappings();
    EXPECT_EQ(program->getLowestKeyMapping(), nullptr);
    // The first was parked when it was replaced, the third when it was removed and the second by
    // the reset.
    EXPECT_EQ(program->getDelayedReleaseList()->getCount(), 3);
    // Program test references and the parking list's, nothing else.
    EXPECT_EQ(second->getRetainCount(), 2);

    // Without an instrument nothing can render them: all go.
    program->performDelayedRelease();
    EXPECT_EQ(program->getDelayedReleaseList()->getCount(), 0);
    // 1 is the test's own reference: the parking list has given up its own.
    EXPECT_EQ(first->getRetainCount(), 1);
    EXPECT_EQ(second->getRetainCount(), 1);
}

// A parked mapping stays while any voice can still render it, including a
// voice whose key is already up but which still fades out.
TEST_F(ProgramTest, ParkedMappingsGoOnlyWhenNoVoicePlaysThem)
{
    KTRef<OVInstrument> instrument = makeInstrument();
    // Has to run before the voices are fetched from the instrument below.
    instrument->init();
    OVProgram* program = instrument->getCurrentProgram();
    KTRef<OVKeyMapping> held = makeMapping(), fading = makeMapping(), idle = makeMapping();
    program->setKeyMappingForKey(held.get(), 60);
    program->setKeyMappingForKey(fading.get(), 62);
    program->setKeyMappingForKey(idle.get(), 64);
    auto* heldVoice = static_cast<OVVoice*>(instrument->getVoices()->getObjectAtIndex(0));
    auto* fadingVoice = static_cast<OVVoice*>(instrument->getVoices()->getObjectAtIndex(1));
    // The mappings hold no phrase, which a voice would refuse to start: the
    // voices are bound to them directly.
    heldVoice->setKeyMapping(held.get());
    // Naming the base class skips the start of OVVoice, which needs a phrase, and still marks the
    // voice as playing.
    heldVoice->KTPolyMidiInstrumentVoice::startNote(60, 100, 0);
    fadingVoice->setKeyMapping(fading.get());
    fadingVoice->KTPolyMidiInstrumentVoice::startNote(62, 100, 0);
    // The key goes up but the voice is not finished: that comes with didStopNote further down.
    fadingVoice->stopNote(0, 0);
    // Brings the pressed keys up to date. Key 62 is no longer among them, so a release that looked
    // at pressed keys alone would drop the fading mapping too early.
    instrument->updatePressedNoteNumbers();

    program->resetMappings();
    program->performDelayedRelease();
    KTList* parked = program->getDelayedReleaseList();
    // The reset parked three mappings. The idle one had no voice and went, the held and the fading
    // one stay.
    EXPECT_EQ(parked->getCount(), 2);
    EXPECT_TRUE(parked->containsObjectIdenticalTo(held.get()));
    EXPECT_TRUE(parked->containsObjectIdenticalTo(fading.get()));
    EXPECT_EQ(idle->getRetainCount(), 1);

    // Now the voice is done with its mapping. Nothing is released by this call itself: the next
    // performDelayedRelease does it.
    fadingVoice->didStopNote();
    program->performDelayedRelease();
    EXPECT_EQ(parked->getCount(), 1);
    // The same for the held voice, here without a stopNote before it: the end of the voice is what
    // counts.
    heldVoice->didStopNote();
    program->performDelayedRelease();
    EXPECT_EQ(parked->getCount(), 0);
    EXPECT_EQ(held->getRetainCount(), 1);
}

TEST_F(ProgramTest, AddKeyMappingIsNotImplemented)
{
    KTRef<OVProgram> program = makeProgram();
    // KTCatchException hands back the exception that was thrown, or null if there was none, so the
    // test can look at its name.
    KTException* failure = KTCatchException([&] { program->addKeyMapping(makeMapping().get()); });
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure->getName()->getCString(), "KTNotImplementedException");
}

TEST_F(ProgramTest, VoiceModeIsStoredAndAppliedByTheInstrument)
{
    KTRef<OVInstrument> instrument = makeInstrument();
    instrument->setVoiceMode(1);
    EXPECT_EQ(instrument->getCurrentProgram()->getVoiceMode(), 1);
    EXPECT_EQ(instrument->getInstrumentVoiceMode(), 1);
    // Mode 2 is stored in the program before the instrument tries to apply it. The exception
    // therefore does not undo it, and the program reads 2 afterwards.
    KTException* failure = KTCatchException([&] { instrument->setVoiceMode(2); });
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure->getName()->getCString(), "KTNotImplementedException");
    EXPECT_EQ(instrument->getCurrentProgram()->getVoiceMode(), 2);
}

KTData* archive(KTObject* root)
{
    // The archiver is released on return, while the callers go on using the data without releasing
    // it.
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    return archiver->getDataForRootObject(root);
}

KTObject* unarchive(KTData* data, KTString* forgedClassname = nullptr, KTString* realClassname = nullptr)
{
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    // The replacement is registered before reading starts. Both names belong together: the second
    // is only looked at when the first is given.
    if (forgedClassname)
        unarchiver->registerReplacementClassname(forgedClassname, realClassname);
    return unarchiver->getRootObjectForData(data);
}

TEST_F(ProgramTest, ProgramFileRoundTrip)
{
    KTRef<OVProgram> program = makeProgram();
    program->setTitle(KTSTR("Strings"));
    program->setVoiceMode(1);
    program->setAutosyncsTempoToHost(false);
    program->setGainFloatValue(0.3f);
    KTRef<OVKeyMapping> low = makeMapping(), high = makeMapping();
    low->setGain(0.5f);
    low->setPanorama(-0.3f);
    low->setFirstOutputChannelndex(2);
    high->setTitle(KTSTR("Flute"));
    program->setKeyMappingForKey(low.get(), 10);
    program->setKeyMappingForKey(high.get(), 100);
    // Fills the first two of the eight routes. The others keep no target, which the check of index
    // 7 relies on.
    setRoutes(program.get(), {{OVParameterMapping::volumeTarget, 36, 72}, {OVParameterMapping::pitchTarget, 40, 50}});
    // The null ends the argument list, so this is an empty list.
    KTList* values = KTList::createWithObjects(nullptr);
    // Multiples of 0.125 are exact in a float. The last one is 7 * 0.125 = 0.875, the value
    // checked after reading.
    for (int i = 0; i < 8; ++i)
        values->addObject(KTNumber::createWithFloatValue(0.125f * float(i)));
    // User info is saved along with the program, including a list nested in it.
    program->getUserInfo()->setObjectForKey(values, KTSTR("indexedParameters"));

    KTData* data = archive(program.get());
    ASSERT_NE(data, nullptr);
    OVProgram* loaded = KTCast<OVProgram>(unarchive(data));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->getTitle()->getCString(), "Strings");
    EXPECT_EQ(loaded->getVoiceMode(), 1);
    EXPECT_FALSE(loaded->autosyncsTempoToHost());
    EXPECT_FLOAT_EQ(loaded->getGainFloatValue(), 0.7f);
    EXPECT_EQ(loaded->getKeyMappings()->getCount(), 2);
    OVKeyMapping* loadedLow = loaded->getMappingForKey(10);
    ASSERT_NE(loadedLow, nullptr);
    // Inside a program file the mapping finds its way back to the program that was read, unlike a
    // mapping saved on its own.
    EXPECT_EQ(loadedLow->getProgram(), loaded);
    EXPECT_EQ(loadedLow->getKey(), 10);
    EXPECT_FLOAT_EQ(loadedLow->getGain(), 0.5f);
    EXPECT_FLOAT_EQ(loadedLow->getPanorama(), -0.3f);
    EXPECT_EQ(loadedLow->getFirstOutputChannelndex(), 2);
    ASSERT_NE(loaded->getMappingForKey(100), nullptr);
    EXPECT_STREQ(loaded->getMappingForKey(100)->getTitle()->getCString(), "Flute");
    EXPECT_EQ(loaded->getParameterMappingAtIndex(1)->getTarget(), OVParameterMapping::pitchTarget);
    EXPECT_EQ(loaded->getParameterMappingAtIndex(1)->getMinKey(), 40);
    EXPECT_EQ(loaded->getParameterMappingAtIndex(1)->getMaxKey(), 50);
    EXPECT_EQ(loaded->getParameterMappingAtIndex(7)->getTarget(), OVParameterMapping::noTarget);
    auto* loadedValues = KTCast<KTList>(loaded->getUserInfo()->getObjectForKey(KTSTR("indexedParameters")));
    ASSERT_NE(loadedValues, nullptr);
    ASSERT_EQ(loadedValues->getCount(), 8);
    EXPECT_FLOAT_EQ(static_cast<KTNumber*>(loadedValues->getObjectAtIndex(7))->getFloatValue(), 0.875f);
}

// Writes what a damaged program file holds, in the program's layout; read
// back under the name "OVProgram".
class ForgedProgram : public KTObject {
    KT_DECLARE_CLASS(ForgedProgram)
public:
    std::vector<KTObject*> objects; // not retained: the test keeps them alive
    // Written to the file as it stands and also used as the number of slots that follow.
    int32_t slotCount = 128;
    // Key and object of the slots that are not empty. If a key is given twice, the later entry
    // wins.
    std::vector<std::pair<int, KTObject*>> slotObjects;
    void encodeWithCoder(KTCoder* coder) override
    {
        coder->encodeObject(objects[0]); // title
        coder->encodeInt(0);
        coder->encodeInt(slotCount);
        // Writes as many slots as the count claims, so the values behind them stay where a reader
        // that trusts the count looks for them. With 0 or -1 no slot is written at all.
        for (int i = 0; i < slotCount; ++i) {
            KTObject* slot = nullptr;
            for (auto& [key, object] : slotObjects)
                if (key == i)
                    slot = object;
            coder->encodeObject(slot);
        }
        coder->encodeObject(objects[1]); // parameter mappings
        coder->encodeObject(objects[2]); // user info
        coder->encodeBool(false); // a new program's switch is on
    }
};
KT_IMPLEMENT_CLASS(ForgedProgram, KTObject)

TEST_F(ProgramTest, DamagedProgramFilesAreRefused)
{
    // Each call builds a new list, so changing one for a damaged case does not touch the others.
    auto eightMappings = [] {
        KTList* list = KTList::createWithObjects(nullptr);
        for (int i = 0; i < 8; ++i) {
            // The KTRef ends with each pass, after which the list's reference keeps the mapping
            // alive.
            KTRef<OVParameterMapping> mapping = KTRef<OVParameterMapping>::adopt(KTNewObject<OVParameterMapping>());
            list->addObject(mapping.get());
        }
        return list;
    };
    KTRef<OVKeyMapping> mapping = KTRef<OVKeyMapping>::adopt(KTNewObject<OVKeyMapping>());
    KTList* sevenMappings = eightMappings();
    // One short of eight: the length is wrong while the members are all of the right class.
    sevenMappings->removeObjectAtIndex(0);
    KTList* foreignMember = eightMappings();
    // Here the length is right and one member is of the wrong class, so the reader has to look at
    // every member.
    foreignMember->setObjectAtIndex(KTSTR("volume"), 3);
    struct Case {
        const char* name;
        int32_t slotCount;
        KTObject* title;
        KTObject* slot;
        KTList* mappings;
        KTObject* userInfo;
        bool readable;
    };
    KTObject* dictionary = KTDictionary::create();
    // Slot counts from 0 to 128 can be read and anything outside is refused. Every other bad row
    // changes a single object and leaves the rest intact, so the refusal can be put down to that
    // object.
    const Case cases[] = {
        {"intact", 128, KTSTR("Program"), mapping.get(), eightMappings(), dictionary, true},
        {"127 slots", 127, KTSTR("Program"), mapping.get(), eightMappings(), dictionary, true},
        {"129 slots", 129, KTSTR("Program"), nullptr, eightMappings(), dictionary, false},
        {"no slots", 0, KTSTR("Program"), nullptr, eightMappings(), dictionary, true},
        {"a negative slot count", -1, KTSTR("Program"), nullptr, eightMappings(), dictionary, false},
        {"a slot holds a text", 128, KTSTR("Program"), KTSTR("Flute"), eightMappings(), dictionary, false},
        {"a slot holds a parameter mapping", 128, KTSTR("Program"), eightMappings()->getObjectAtIndex(0), eightMappings(), dictionary, false},
        {"the title is a number", 128, KTNumber::createWithIntValue(3), nullptr, eightMappings(), dictionary, false},
        {"seven parameter mappings", 128, KTSTR("Program"), nullptr, sevenMappings, dictionary, false},
        {"a text among the parameter mappings", 128, KTSTR("Program"), nullptr, foreignMember, dictionary, false},
        {"the user info is a list", 128, KTSTR("Program"), nullptr, eightMappings(), KTList::createWithObjects(nullptr), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTRef<ForgedProgram> forged = KTRef<ForgedProgram>::adopt(KTNewObject<ForgedProgram>());
        // The order has to match the indices in encodeWithCoder: title, parameter mappings, user
        // info.
        forged->objects = {c.title, c.mappings, c.userInfo};
        forged->slotCount = c.slotCount;
        if (c.slot)
            forged->slotObjects = {{60, c.slot}};
        KTData* data = archive(forged.get());
        // Writing a damaged layout must work. The refusal is the reader's task, so a null here
        // would prove nothing.
        ASSERT_NE(data, nullptr);
        KTObject* root = unarchive(data, KTSTR("ForgedProgram"), KTSTR("OVProgram"));
        // A refused file gives no root object at all, not a program that is filled in part.
        EXPECT_EQ(root != nullptr, c.readable);
        // The cast gives null for a refused file, so these checks run for the readable rows only.
        if (OVProgram* program = KTCast<OVProgram>(root)) {
            // The keys after the stored slots are empty; the values after
            // the slots are read in their places.
            EXPECT_EQ(program->getKeyMappings()->getCount(), c.slot ? 1 : 0);
            if (c.slot)
                EXPECT_EQ(program->getMappingForKey(60)->getProgram(), program);
            // Key 127 is empty in every readable row. With 127 stored slots it is the one key the
            // file says nothing about, since the slots cover keys 0 to 126.
            EXPECT_EQ(program->getMappingForKey(127), nullptr);
            EXPECT_EQ(program->getParameterMappings()->getCount(), 8);
            EXPECT_FALSE(program->autosyncsTempoToHost());
        }
    }
}

} // namespace

namespace {

// A program that its own user info holds, directly or through a list, or a
// user info that holds itself, would never be released: such a file is
// refused and the cycle taken apart. A list shared twice is no cycle.
TEST_F(ProgramTest, UserInfoThatHoldsTheProgramOrItselfIsRefused)
{
    // The first two shapes lead from the program to its info and back, the third from the info to
    // the list and back. In the fourth, two keys lead to one list, but nothing leads back up.
    enum Shape { holdsProgram, holdsProgramInAList, holdsItself, sharesAList };
    struct Case {
        const char* name;
        Shape shape;
        bool refused;
    } const cases[] = {
        {"the program", holdsProgram, true},
        {"the program in a list", holdsProgramInAList, true},
        {"itself", holdsItself, true},
        {"a list twice", sharesAList, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
        KTDictionary* info = KTDictionary::create();
        // The list is in the user info for every shape, so the cases differ only in what the
        // switch adds.
        KTList* list = KTList::createWithObjects(KTSTR("a"), nullptr);
        info->setObjectForKey(list, KTSTR("list"));
        switch (c.shape) {
        case holdsProgram: info->setObjectForKey(program.get(), KTSTR("self")); break;
        case holdsProgramInAList: list->addObject(program.get()); break;
        // The info already holds the list, so adding the info to the list closes the circle.
        case holdsItself: list->addObject(info); break;
        case sharesAList: info->setObjectForKey(list, KTSTR("again")); break;
        }
        // A full set of valid parameter mappings, so that a refusal can only come from the user
        // info.
        KTList* mappings = KTList::createWithObjects(nullptr);
        for (int i = 0; i < OVProgram::kParameterMappingCount; ++i) {
            KTRef<OVParameterMapping> mapping = KTRef<OVParameterMapping>::adopt(KTNewObject<OVParameterMapping>());
            mappings->addObject(mapping.get());
        }
        KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(ScriptedCoder::make());
        // The same order as in a program file: title, voice mode, slot count, slots, parameter
        // mappings, user info and the tempo switch.
        coder->encodeObject(KTSTR("Program"));
        coder->encodeInt(0);
        coder->encodeInt(OVProgram::kKeyCount);
        for (int key = 0; key < OVProgram::kKeyCount; ++key)
            coder->encodeObject(nullptr);
        coder->encodeObject(mappings);
        coder->encodeObject(info);
        coder->encodeBool(true);
        // Reads into the program made above, which the user info may already hold. An unarchiver
        // would make a new object and there would be no circle.
        program->initWithCoder(coder.get());
        // Runs after initWithCoder, once all the values are in. The expectations wait for both
        // calls.
        program->awakeAfterUsingCoder(coder.get());
        EXPECT_EQ(!coder->cancelReason.empty(), c.refused) << coder->cancelReason;
        if (c.refused) {
            // Emptying both containers cuts every link that could close a circle, so program, info
            // and list can be released. The list is emptied even where the circle does not pass
            // through it, as in the first shape.
            EXPECT_EQ(info->getCount(), 0);
            EXPECT_EQ(list->getCount(), 0);
        } else {
            // Without a circle the program keeps the dictionary it read, as the same object and
            // with its entries.
            EXPECT_EQ(program->getUserInfo(), info);
        }
    }
}

} // namespace
