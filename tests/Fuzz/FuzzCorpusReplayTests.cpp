// Replays every file of every fuzz target's corpus through the target's own
// harness, twice in one process: a harness that crashes, aborts or ends the
// process fails the run.
#include "FuzzSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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

class FuzzCorpusReplay : public testing::TestWithParam<std::string> {};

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
        // object) shows in the second.
        for (const char* pass : {"first read", "second read"}) {
            SCOPED_TRACE(input.filename().string() + ", " + pass);
            EXPECT_EQ(harness(bytes.data(), bytes.size()), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusReplay, testing::ValuesIn(targetNames()),
    [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
