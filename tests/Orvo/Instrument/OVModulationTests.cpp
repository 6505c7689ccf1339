// Key-zone modulation: how the eight parameters reach a key through the
// program's parameter mappings, and the factors the instrument makes of them.
#include "OrvoTestSupport.h"

#include "KTFoundation/Values/KTNumber.h"

#include <cmath>

namespace {

constexpr int32_t kNone = OVParameterMapping::noTarget;
constexpr int32_t kVolume = OVParameterMapping::volumeTarget;
constexpr int32_t kPanorama = OVParameterMapping::panoramaTarget;
constexpr int32_t kPitch = OVParameterMapping::pitchTarget;
constexpr int32_t kFormant = OVParameterMapping::formantTarget;

// One row gives the routes, the parameter values and the four factors expected for one key. The
// position of a route in the list is the index of the parameter that drives it.
struct ModulationCase {
    const char* name;
    std::vector<Route> routes;
    std::vector<float> values; // parameters 0, 1, ...; the rest 0.5
    uint8_t key;
    float volume;
    float panorama;
    float pitch;
    float formant;
};

class ModulationTest : public ModelTest {};

TEST_F(ModulationTest, FactorsOfEachCase)
{
    // A volume factor is the product of the values, a panorama the sum of 2v - 1, and pitch and
    // formant are products of 2^(2v - 1). So 0.5 is neutral for all but the volume, where two
    // halves give 0.25. In the last row 0.25, 0.75, 1 and 0 become volume 0.25, panorama 0.5,
    // pitch 2 and formant 0.5. Both ends belong to a zone: 72 is inside 36 to 72, 73 is not.
    const ModulationCase cases[] = {
        {"two volumes at one half multiply", {{kVolume, 36, 72}, {kVolume, 36, 72}}, {}, 60, 0.25f, 0, 1, 1},
        {"pitch and formant at one half change nothing", {{kPitch, 36, 72}, {kFormant, 36, 72}, {kPitch, 0, 127}}, {}, 60, 1, 0, 1, 1},
        {"panoramas at one half add nothing", {{kPanorama, 36, 72}, {kPanorama, 36, 72}}, {}, 60, 1, 0, 1, 1},
        {"pitch at one doubles the top key of the zone", {{kPitch, 36, 72}}, {1}, 72, 1, 0, 2, 1},
        {"pitch at one leaves the key above the zone", {{kPitch, 36, 72}}, {1}, 73, 1, 0, 1, 1},
        {"pitch at zero halves the bottom key of the zone", {{kPitch, 36, 72}}, {0}, 36, 1, 0, 0.5f, 1},
        {"pitch at zero leaves the key below the zone", {{kPitch, 36, 72}}, {0}, 35, 1, 0, 1, 1},
        {"two panoramas at one sum to two", {{kPanorama, 0, 127}, {kPanorama, 0, 127}}, {1, 1}, 10, 1, 2, 1, 1},
        {"panoramas at zero and one cancel", {{kPanorama, 0, 127}, {kPanorama, 0, 127}}, {0, 1}, 10, 1, 0, 1, 1},
        {"a volume at zero silences its zone", {{kVolume, 40, 50}}, {0}, 45, 0, 0, 1, 1},
        {"an inverted zone holds no key", {{kVolume, 80, 60}, {kPitch, 80, 60}}, {0, 1}, 70, 1, 0, 1, 1},
        {"an inverted zone holds not even its ends", {{kVolume, 80, 60}}, {0}, 80, 1, 0, 1, 1},
        {"target none reaches nothing", {{kNone, 0, 127}}, {0}, 60, 1, 0, 1, 1},
        {"formant two octaves up from two parameters", {{kFormant, 0, 127}, {kFormant, 0, 127}}, {1, 1}, 0, 1, 0, 1, 4},
        {"each target takes only its own parameters", {{kVolume, 0, 127}, {kPanorama, 0, 127}, {kPitch, 0, 127}, {kFormant, 0, 127}},
            {0.25f, 0.75f, 1, 0}, 64, 0.25f, 0.5f, 2, 0.5f},
    };
    for (const ModulationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instrument for each case, so that no route or value of the case before can reach
        // into this one.
        KTRef<OVInstrument> instrument = makeInstrument();
        setRoutes(instrument->getCurrentProgram(), c.routes);
        for (int i = 0; i < OVInstrument::kParameterCount; ++i)
            instrument->setParameterAtIndex(size_t(i) < c.values.size() ? c.values[size_t(i)] : 0.5f, i);
        EXPECT_FLOAT_EQ(instrument->getCurrentVolumeModulationForKey(c.key), c.volume);
        EXPECT_FLOAT_EQ(instrument->getCurrentPanoramaModulationForKey(c.key), c.panorama);
        EXPECT_FLOAT_EQ(instrument->getCurrentPitchModulationForKey(c.key), c.pitch);
        EXPECT_FLOAT_EQ(instrument->getCurrentFormantModulationForKey(c.key), c.formant);
    }
}

// Bit i of a mask stands for parameter i. At key 55 the volume zones of parameters 0 (50 to 60)
// and 3 (55 to 127) both apply, giving 0x01 + 0x08 = 0x09. Pitch has none there, since one zone
// ends at 54 and the other begins at 56. Parameter 1 has no target, so its bit 0x02 appears in no
// mask.
TEST_F(ModulationTest, MaskBitsFollowParameterIndexTargetAndZone)
{
    KTRef<OVProgram> program = KTRef<OVProgram>::adopt(KTNewObject<OVProgram>());
    setRoutes(program.get(), {{kVolume, 50, 60}, {kNone, 0, 127}, {kPitch, 0, 54}, {kVolume, 55, 127},
                                 {kPanorama, 55, 55}, {kFormant, 0, 127}, {kPitch, 56, 127}, {kVolume, 0, 49}});
    struct {
        uint8_t key;
        int32_t volume, panorama, pitch, formant;
    } const expectations[] = {
        {49, 0x80, 0x00, 0x04, 0x20},
        {50, 0x01, 0x00, 0x04, 0x20},
        {55, 0x09, 0x10, 0x00, 0x20},
        {60, 0x09, 0x00, 0x40, 0x20},
        {61, 0x08, 0x00, 0x40, 0x20},
        {127, 0x08, 0x00, 0x40, 0x20},
    };
    for (const auto& e : expectations) {
        SCOPED_TRACE(int(e.key));
        EXPECT_EQ(program->getVolumeModulatorMaskForKey(e.key), e.volume);
        EXPECT_EQ(program->getPanoramaModulatorMaskForKey(e.key), e.panorama);
        EXPECT_EQ(program->getPitchModulatorMaskForKey(e.key), e.pitch);
        EXPECT_EQ(program->getFormantModulatorMaskForKey(e.key), e.formant);
    }
}

// Factors are accumulated in single precision in parameter order; the powers
// of two in double precision, the running product rounded after each factor.
// The values are chosen so that accumulating in double precision differs.
TEST_F(ModulationTest, ProductsAccumulateInSinglePrecisionInParameterOrder)
{
    const float values[] = {0.11f, 0.23f, 0.37f, 0.41f, 0.53f, 0.67f, 0.79f, 0.97f};
    KTRef<OVInstrument> instrument = makeInstrument();
    OVProgram* program = instrument->getCurrentProgram();
    for (int i = 0; i < 8; ++i)
        instrument->setParameterAtIndex(values[i], i);

    setRoutes(program, std::vector<Route>(8, Route{kPitch, 0, 127}));
    float pitch = 1.0f;
    double exactPitch = 1.0;
    for (float v : values) {
        // Each power is computed in double precision, but the product goes back to float before
        // the next factor. The loop below the routes has to keep this order, because a different
        // one may round differently.
        pitch = float(double(pitch) * std::exp2(2.0 * double(v) - 1.0));
        exactPitch *= std::exp2(2.0 * double(v) - 1.0);
    }
    // Guards the test itself: if both ways of accumulating gave the same float, the comparison
    // below could not tell them apart.
    ASSERT_NE(pitch, float(exactPitch));
    // Compared exactly. The tolerance of EXPECT_FLOAT_EQ could accept the result rounded only once
    // at the end.
    EXPECT_EQ(instrument->getCurrentPitchModulationForKey(60), pitch);
    setRoutes(program, std::vector<Route>(8, Route{kFormant, 0, 127}));
    EXPECT_EQ(instrument->getCurrentFormantModulationForKey(60), pitch);

    // First takes all eight parameters off their targets, since the next list names only three and
    // the formant routes from above reach to the eighth.
    setRoutes(program, std::vector<Route>(8, Route{kNone, 0, 127}));
    setRoutes(program, {{kVolume, 0, 127}, {kVolume, 0, 127}, {kVolume, 0, 127}});
    instrument->setParameterAtIndex(0.1f, 0);
    instrument->setParameterAtIndex(0.3f, 1);
    instrument->setParameterAtIndex(0.7f, 2);
    // Multiplied from left to right, which is parameter order, and rounded to float at each step.
    // The assertion below again makes sure that a product in double precision would differ.
    const float volume = 0.1f * 0.3f * 0.7f;
    ASSERT_NE(volume, float(double(0.1f) * double(0.3f) * double(0.7f)));
    EXPECT_EQ(instrument->getCurrentVolumeModulationForKey(60), volume);
}

TEST_F(ModulationTest, ParameterMappingKeysAreServedByName)
{
    KTRef<OVParameterMapping> mapping = KTRef<OVParameterMapping>::adopt(KTNewObject<OVParameterMapping>());
    mapping->setValueForKey(KTNumber::createWithIntValue(3), KTSTR("target"));
    mapping->setValueForKey(KTNumber::createWithIntValue(48), KTSTR("minKey"));
    EXPECT_EQ(mapping->getTarget(), OVParameterMapping::pitchTarget);
    EXPECT_EQ(mapping->getMinKey(), 48);
    auto* maxKey = KTCast<KTNumber>(mapping->getValueForKey(KTSTR("maxKey")));
    ASSERT_NE(maxKey, nullptr);
    // Nothing has set "maxKey" here, so 72 is the value a new mapping starts with.
    EXPECT_EQ(maxKey->getIntValue(), 72);
}

TEST_F(ModulationTest, ModulationReadsAllocateNothingOnTheAudioThread)
{
    KTRef<OVInstrument> instrument = makeInstrument();
    setRoutes(instrument->getCurrentProgram(), {{kVolume, 0, 127}, {kPitch, 0, 127}});
    // Collects the results so that the calls have a visible use. The sum has to be positive
    // whatever the parameters hold, because pitch and formant factors are powers of two and so lie
    // above 0.
    float sink = 0;
    {
        // The routes are set before this scope opens, so only the reads of the factors run as the
        // audio thread would run them, for all 128 keys.
        KTRealTimeScope realTime;
        for (int key = 0; key < 128; ++key)
            sink += instrument->getCurrentVolumeModulationForKey(uint8_t(key)) + instrument->getCurrentPitchModulationForKey(uint8_t(key))
                + instrument->getCurrentPanoramaModulationForKey(uint8_t(key)) + instrument->getCurrentFormantModulationForKey(uint8_t(key));
    }
    EXPECT_GT(sink, 0);
}

} // namespace
