// Replays every file of every fuzz target's corpus through the target's own
// harness, twice in one process: a harness that crashes, aborts or ends the
// process fails the run, and so does a second read that leaves more objects
// alive than the first.
#include "FuzzSupport.h"

#include "KTFoundation/Runtime/KTClassDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> targetNames()
{
    std::vector<std::string> names;
    for (const auto& entry : fuzzHarnesses())
        names.push_back(entry.first);
    return names;
}

// The framework's objects alive now, by class.
std::map<std::string, int> liveObjectsByClass()
{
    std::map<std::string, int> live;
    // Its own pool, so that the lists it makes are no more alive after it.
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTList* descriptions = KTClassDescription::getRegisteredClassDescriptions();
    for (int i = 0; i < descriptions->getCount(); ++i) {
        auto* description = static_cast<KTClassDescription*>(descriptions->getObjectAtIndex(i));
        if (const int count = description->getCurrentInstanceCount(); count != 0 && description->getClassname())
            live[description->getClassname()->getCString()] = count;
    }
    pool->release();
    return live;
}

// The classes of which more objects are alive in `after` than in `before`.
std::string grownClasses(const std::map<std::string, int>& before, const std::map<std::string, int>& after)
{
    std::ostringstream grown;
    for (const auto& [name, count] : after) {
        const auto found = before.find(name);
        const int earlier = found == before.end() ? 0 : found->second;
        if (count > earlier)
            grown << " " << name << " +" << (count - earlier);
    }
    return grown.str();
}

class FuzzCorpusReplay : public testing::TestWithParam<std::string> {
protected:
    // Objects made from now on are counted while they live.
    static void SetUpTestSuite()
    {
        fuzzStartUp();
        KTEnableAllocationStatistics();
    }
};

TEST_P(FuzzCorpusReplay, EveryInputOfTheCorpusIsHandled)
{
    const std::filesystem::path folder = std::filesystem::path(ZEPHRA_FUZZ_CORPUS_DIR) / GetParam();
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << "no corpus for " << GetParam();
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    EXPECT_FALSE(inputs.empty()) << "empty corpus for " << GetParam();
    FuzzHarness harness = fuzzHarnesses().at(GetParam());
    for (const auto& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Twice, as the fuzzer reads many inputs in one process: what a read
        // leaves behind (a switch not put back, a cache holding a freed
        // object) shows in the second. What the first read left alive may be
        // a cache filled once; the second, reading the same bytes, leaves
        // nothing more, or every input would hold on to memory until the
        // fuzzer runs out of it.
        std::map<std::string, int> live;
        for (const char* pass : {"first read", "second read"}) {
            SCOPED_TRACE(input.filename().string() + ", " + pass);
            live = liveObjectsByClass();
            EXPECT_EQ(harness(bytes.data(), bytes.size()), 0);
        }
        EXPECT_EQ(grownClasses(live, liveObjectsByClass()), "")
            << input.filename().string() << ": objects the second read left alive";
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusReplay, testing::ValuesIn(targetNames()),
    [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
