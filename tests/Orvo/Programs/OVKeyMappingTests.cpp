// Key mappings: output-pair strings, the archive of every class version and
// its refusal of foreign objects, and where a mapping finds its instrument.
#include "OrvoTestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "KTFoundation/Archives/KTArchiver.h"
#include "KTFoundation/Archives/KTUnarchiver.h"
#include "KTFoundation/Files/KTFileType.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Values/KTNumber.h"
#include "Orvo/Instrument/OVVoice.h"
#include "Orvo/Programs/OVKeyMapping.h"

#include <limits>

namespace {

class KeyMappingTest : public ModelTest {
protected:
    static KTRef<OVKeyMapping> makeMapping() { return KTRef<OVKeyMapping>::adopt(KTNewObject<OVKeyMapping>()); }
};

TEST_F(KeyMappingTest, OutputPairAsText)
{
    // The index is the pair's first channel counted from 0, the text counts from 1: index 14 gives
    // 14 + 1 and 14 + 2, so "15-16".
    struct {
        int32_t index;
        const char* text;
    } const pairs[] = {{0, "1-2"}, {2, "3-4"}, {14, "15-16"}};
    for (const auto& p : pairs) {
        KTRef<OVKeyMapping> mapping = makeMapping();
        mapping->setFirstOutputChannelndex(p.index);
        EXPECT_STREQ(mapping->getOutputChanneString()->getCString(), p.text);
        // 7 is none of the expected results, so a text that is parsed but not stored would be
        // noticed.
        mapping->setFirstOutputChannelndex(7);
        mapping->setOutputChanneString(KTString::createWithCString(p.text));
        EXPECT_EQ(mapping->getFirstOutputChannelndex(), p.index) << p.text;
    }
    // Only the number before the dash counts, less 1: "9-" gives 8. What leaves no usable index
    // gives 0: "0-1" would be -1, "16-17" would be 15 and so past the last pair at 14, and
    // 4294967297 does not fit in 32 bits.
    struct {
        const char* text;
        int32_t index;
    } const texts[] = {{"5", 4}, {"9-", 8}, {"0-1", 0}, {"-3", 0}, {"-", 0}, {"x-y", 0}, {"16-17", 0}, {"4294967297", 0}};
    for (const auto& t : texts) {
        KTRef<OVKeyMapping> mapping = makeMapping();
        // Starts from 6 so that an expected 0 has to come from the text and not from a new
        // mapping.
        mapping->setFirstOutputChannelndex(6);
        mapping->setOutputChanneString(KTString::createWithCString(t.text));
        EXPECT_EQ(mapping->getFirstOutputChannelndex(), t.index) << '"' << t.text << '"';
    }
    KTRef<OVKeyMapping> mapping = makeMapping();
    mapping->setFirstOutputChannelndex(-4);
    EXPECT_EQ(mapping->getFirstOutputChannelndex(), 0);
}

// The values of one archive in writing order, up to the stored version.
ScriptedCoder* scriptedArchive(int version, KTObject* title, int32_t outputIndex = 6)
{
    // The coder is handed out with its reference, which the callers adopt.
    ScriptedCoder* coder = ScriptedCoder::make();
    // The version decides how many values the reader asks for, so it has to agree with the values
    // written below.
    coder->versions["OVKeyMapping"] = version;
    coder->encodeObject(nullptr); // arrangement
    coder->encodeInt(61);
    // The program goes out as a reference and not as a whole object. It still takes a place in the
    // list, position 2.
    coder->encodeObjectReference(nullptr);
    coder->encodeFloat(0.5f);
    coder->encodeFloat(-0.25f);
    coder->encodeDouble(1.5);
    coder->encodeObject(title);
    // Later versions only append, so an older archive is the front part of a newer one. Positions
    // 0 to 6 are in every version, 7 comes with version 1, 8 and 9 with 2, 10 with 3 and 11 with
    // 4. The tests below address values by these positions.
    if (version >= 1)
        coder->encodeDouble(0.75);
    if (version >= 2) {
        coder->encodeFloat(0.5f);
        coder->encodeFloat(0.25f);
    }
    if (version >= 3)
        coder->encodeInt(7);
    if (version >= 4)
        coder->encodeInt(outputIndex);
    return coder;
}

TEST_F(KeyMappingTest, ArchivesOfEveryVersionReadBack)
{
    // Fields an old version lacks keep the value of a new mapping: 1 for the tempo factor and 0
    // for the others. Version 2, for example, reads 0.75, 0.5 and 0.25 but leaves transposition
    // and output at 0.
    struct {
        int version;
        double tempoFactor;
        float quantize, formant;
        int32_t transpose, outputIndex;
    } const cases[] = {
        {0, 1.0, 0, 0, 0, 0},
        {1, 0.75, 0, 0, 0, 0},
        {2, 0.75, 0.5f, 0.25f, 0, 0},
        {3, 0.75, 0.5f, 0.25f, 7, 0},
        {4, 0.75, 0.5f, 0.25f, 7, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(scriptedArchive(c.version, KTSTR("Oboe")));
        KTRef<OVKeyMapping> mapping = makeMapping();
        mapping->initWithCoder(coder.get());
        // The reader must use up exactly the values of its version. One too many or too few would
        // shift whatever follows the mapping in a larger archive.
        EXPECT_EQ(coder->position, coder->values.size());
        EXPECT_TRUE(coder->cancelReason.empty());
        EXPECT_EQ(mapping->getKey(), 61);
        EXPECT_FLOAT_EQ(mapping->getGain(), 0.5f);
        EXPECT_FLOAT_EQ(mapping->getPanorama(), -0.25f);
        EXPECT_DOUBLE_EQ(mapping->getStartSongTime(), 1.5);
        EXPECT_STREQ(mapping->getTitle()->getCString(), "Oboe");
        EXPECT_DOUBLE_EQ(mapping->getTempoFactor(), c.tempoFactor);
        EXPECT_FLOAT_EQ(mapping->getQuantizeFactor(), c.quantize);
        EXPECT_FLOAT_EQ(mapping->getFormant(), c.formant);
        EXPECT_EQ(mapping->getTransposeOffset(), c.transpose);
        EXPECT_EQ(mapping->getFirstOutputChannelndex(), c.outputIndex);
    }
}

TEST_F(KeyMappingTest, ANegativeOutputIndexInAnArchiveReadsAsZero)
{
    // The third argument replaces the output index, the last value of a version 4 archive.
    KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(scriptedArchive(4, nullptr, -3));
    KTRef<OVKeyMapping> mapping = makeMapping();
    mapping->initWithCoder(coder.get());
    EXPECT_EQ(mapping->getFirstOutputChannelndex(), 0);
}

// Values read from an archive come out inside the ranges the voices and the
// play tables are made for; one that is no number takes a new mapping's.
TEST_F(KeyMappingTest, ValuesReadOutsideTheirRangesAreBroughtIntoThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int position; // the value's place in the archive
        // The literals in the table have the type that is written at their position: float at 3,
        // 4, 8 and 9, double at 5 and 7, int32_t at 10 and 11.
        ScriptedCoder::Value value;
        double expected;
        // A plain function pointer is enough, since the lambdas below capture nothing. They all
        // return double, so one comparison serves every field.
        double (*read)(OVKeyMapping*);
    };
    auto output = [](OVKeyMapping* m) { return double(m->getFirstOutputChannelndex()); };
    auto gain = [](OVKeyMapping* m) { return double(m->getGain()); };
    auto panorama = [](OVKeyMapping* m) { return double(m->getPanorama()); };
    auto start = [](OVKeyMapping* m) { return m->getStartSongTime(); };
    auto tempo = [](OVKeyMapping* m) { return m->getTempoFactor(); };
    auto quantize = [](OVKeyMapping* m) { return double(m->getQuantizeFactor()); };
    auto formant = [](OVKeyMapping* m) { return double(m->getFormant()); };
    auto transpose = [](OVKeyMapping* m) { return double(m->getTransposeOffset()); };
    // A finite value outside its range goes to the nearer bound, while NaN and infinity take the
    // default. The output index is different: past 14 it falls back to 0 instead of stopping at
    // 14. The integer extremes catch arithmetic done before the check: INT32_MAX + 1 overflows,
    // and INT32_MIN has no positive counterpart in 32 bits.
    const Case cases[] = {
        {"the last pair of the widest output", 11, int32_t(14), 14, output},
        {"a pair beyond the widest output", 11, int32_t(15), 0, output},
        {"the largest output index", 11, int32_t(INT32_MAX), 0, output},
        {"the smallest output index", 11, int32_t(INT32_MIN), 0, output},
        {"a huge gain", 3, 1e9f, OVKeyMapping::kMaximumGain, gain},
        {"a negative gain", 3, -1.0f, 0, gain},
        {"a gain that is no number", 3, nan, 1, gain},
        {"a panorama beyond the right", 4, 3.0f, 1, panorama},
        {"a panorama that is no number", 4, nan, 0, panorama},
        {"a start after a day", 5, 1e300, OVKeyMapping::kMaximumStartSongTime, start},
        {"a start before the phrase", 5, -1e9, 0, start},
        {"an infinite start", 5, infinity, 0, start},
        {"a tempo factor of 0", 7, 0.0, QVArrangement::kMinimumPlayTempo, tempo},
        {"a huge tempo factor", 7, 1e9, QVArrangement::kMaximumPlayTempo, tempo},
        {"an infinite tempo factor", 7, infinity, 1, tempo},
        {"a quantize factor above 1", 8, 2.0f, 1, quantize},
        {"a formant offset far down", 9, -1e9f, -OVKeyMapping::kMaximumFormantOffset, formant},
        {"a formant offset that is no number", 9, nan, 0, formant},
        {"the smallest transposition", 10, int32_t(INT32_MIN), -OVKeyMapping::kMaximumTransposeOffset, transpose},
        {"the largest transposition", 10, int32_t(INT32_MAX), OVKeyMapping::kMaximumTransposeOffset, transpose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(scriptedArchive(4, nullptr));
        // One value of an otherwise good archive is exchanged, so the result depends on that value
        // alone.
        coder->values[size_t(c.position)] = c.value;
        KTRef<OVKeyMapping> mapping = makeMapping();
        mapping->initWithCoder(coder.get());
        // Bringing a value into range is no refusal: the read must go through.
        EXPECT_TRUE(coder->cancelReason.empty());
        EXPECT_DOUBLE_EQ(c.read(mapping.get()), c.expected);
    }
}

TEST_F(KeyMappingTest, ForeignObjectsInAnArchiveAreRefused)
{
    // These are the three places that hold objects: phrase, program and title. Each gets an object
    // of a class that does not belong there.
    struct {
        const char* name;
        int position; // the object's place among the values
        KTObject* object;
    } const cases[] = {
        {"a text as phrase", 0, KTSTR("phrase")},
        {"a number as program", 2, KTNumber::createWithIntValue(1)},
        {"a number as title", 6, KTNumber::createWithIntValue(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KTRef<ScriptedCoder> coder = KTRef<ScriptedCoder>::adopt(scriptedArchive(4, nullptr));
        // The object goes into the list directly and not through encodeObject, so the reference
        // for that place is added by hand.
        c.object->retain();
        coder->values[size_t(c.position)] = c.object;
        KTRef<OVKeyMapping> mapping = makeMapping();
        mapping->initWithCoder(coder.get());
        // A refusal shows in the cancel reason, not in a return value. The mapping must also be
        // left without the foreign object, or later calls would treat a text as a phrase.
        EXPECT_FALSE(coder->cancelReason.empty());
        EXPECT_EQ(mapping->getArrangement(), nullptr);
        EXPECT_EQ(mapping->getProgram(), nullptr);
    }
}

TEST_F(KeyMappingTest, AKeyMappingFileRoundTripsWithoutItsProgram)
{
    KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    KTRef<OVKeyMapping> mapping = makeMapping();
    // Gives the mapping its key, 48, and its link to the program. The key is saved with the
    // mapping and the link is not.
    program->setKeyMappingForKey(mapping.get(), 48);
    mapping->setGain(1.25f);
    mapping->setFirstOutputChannelndex(4);
    mapping->setTitle(KTSTR("Cello"));
    OVKeyMapping* loaded = archiveRoundTrip(mapping.get());
    ASSERT_NE(loaded, nullptr);
    // The mapping is the root and only refers to its program. The program itself is not in the
    // file, so the link comes back null.
    EXPECT_EQ(loaded->getProgram(), nullptr);
    EXPECT_EQ(loaded->getKey(), 48);
    EXPECT_FLOAT_EQ(loaded->getGain(), 1.25f);
    EXPECT_EQ(loaded->getFirstOutputChannelndex(), 4);
    EXPECT_STREQ(loaded->getTitle()->getCString(), "Cello");
    EXPECT_TRUE(OVKeyMapping::getFileType()->getExtension()->isEqualToCString("zphk"));
}

// Writes a key mapping whose program reference names a program that does not
// hold it, as a damaged file may; read back under the name "OVKeyMapping".
class ForgedKeyMapping : public KTObject {
    KT_DECLARE_CLASS(ForgedKeyMapping)
public:
    KTObject* program = nullptr; // not retained
    void encodeWithCoder(KTCoder* coder) override
    {
        // Twelve values in the order of a version 4 mapping, as in scriptedArchive. Only the
        // program differs: it is written as a whole object where a mapping writes a reference.
        coder->encodeObject(nullptr);
        coder->encodeInt(3);
        coder->encodeObject(program); // written in full: the read makes it
        coder->encodeFloat(1.0f);
        coder->encodeFloat(0.0f);
        coder->encodeDouble(0.0);
        coder->encodeObject(nullptr);
        coder->encodeDouble(1.0);
        coder->encodeFloat(0.0f);
        coder->encodeFloat(0.0f);
        coder->encodeInt(0);
        coder->encodeInt(0);
    }
};
static void setUpForgedKeyMapping(KTClassDescription* description)
{
    // The version is stored with the class. It has to be 4 so that the reader, which takes this
    // for a mapping, asks for all twelve values.
    description->setVersion(4);
}
KT_IMPLEMENT_CLASS_WITH_SETUP(ForgedKeyMapping, KTObject, setUpForgedKeyMapping)

TEST_F(KeyMappingTest, AProgramThatDoesNotHoldTheMappingIsNotKept)
{
    // This program has no mapping in any slot, so the one that is read cannot be found in it. The
    // KTRef keeps it alive while the forged object points to it without a reference.
    KTRef<OVProgram> stranger = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    KTRef<ForgedKeyMapping> forged = KTRef<ForgedKeyMapping>::adopt(KTNewObject<ForgedKeyMapping>());
    forged->program = stranger.get();
    KTRef<KTArchiver> archiver = KTRef<KTArchiver>::adopt(KTNewObject<KTArchiver>());
    KTData* data = archiver->getDataForRootObject(forged.get());
    ASSERT_NE(data, nullptr);
    KTRef<KTUnarchiver> unarchiver = KTRef<KTUnarchiver>::adopt(KTNewObject<KTUnarchiver>());
    // Has to come before the read: the class is looked up by name while the root object is made.
    unarchiver->registerReplacementClassname(KTSTR("ForgedKeyMapping"), KTSTR("OVKeyMapping"));
    OVKeyMapping* loaded = KTCast<OVKeyMapping>(unarchiver->getRootObjectForData(data));
    ASSERT_NE(loaded, nullptr);
    // The program the file made is gone with the read; no pointer to it stays.
    EXPECT_EQ(loaded->getProgram(), nullptr);
    // The rest of the mapping is still good: dropping the program does not cancel the read.
    EXPECT_EQ(loaded->getKey(), 3);
}

TEST_F(KeyMappingTest, TheInstrumentIsFoundThroughTheProgramOrTheVoice)
{
    KTRef<OVInstrument> instrument = makeInstrument();
    KTRef<OVKeyMapping> mapping = makeMapping();
    // With neither a program nor a voice there is no way to an instrument, and the answer is null.
    EXPECT_EQ(mapping->getInstrument(), nullptr);
    KTRef<OVVoice> voice = KTRef<OVVoice>::adopt(KTNewObject<OVVoice>());
    voice->setInstrument(instrument.get());
    mapping->setVoice(voice.get());
    EXPECT_EQ(mapping->getInstrument(), instrument.get());
    instrument->getCurrentProgram()->setKeyMappingForKey(mapping.get(), 30);
    // Taking the voice away leaves the program as the only way, so the last expectation cannot be
    // met through the voice.
    mapping->setVoice(nullptr);
    EXPECT_EQ(mapping->getInstrument(), instrument.get());
}

} // namespace
