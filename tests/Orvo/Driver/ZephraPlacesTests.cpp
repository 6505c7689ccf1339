// The zephra program and the places of the user's that it touches: a run
// leaves nothing in TMPDIR that it made there (the sound server's client
// library makes a runtime folder there when the session has none), and
// leaves what was there before as it was.
#include "ZephraProcess.h"

#include "KTFoundation/Runtime/KTAutoreleasePool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::set<std::string> entriesOf(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class ZephraPlacesTest : public testing::Test {
protected:
    ZephraProcessFolder home;
    const fs::path& folder = home.path;
    KTScopedAutoreleasePool pool;
};

TEST_F(ZephraPlacesTest, ARunLeavesTheTemporaryFolderAsItFoundIt)
{
    const fs::path temporary = folder / "tmp Zéphyr";
    fs::create_directories(temporary / "pulse-keptFromBefore");
    fs::create_directories(temporary / "pulse-inUseBefore");
    std::ofstream(temporary / "pulse-inUseBefore" / "native") << "";
    std::ofstream(temporary / "notes.txt") << "the user's";
    const std::set<std::string> before = entriesOf(temporary);
    struct {
        const char* name;
        std::vector<std::string> arguments;
    } const cases[] = {
        {"looking for a device, then rendering", {"--headless", "--seconds", "0.2"}},
        {"rendering offline", {"--offline", "out.wav", "--seconds", "0.2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZephraLaunch launch;
        launch.environment = {"TMPDIR=" + temporary.string(), "ZEPHRA_RESOURCES=" ZEPHRA_RESOURCES_DIR};
        const ZephraRun run = runZephra(folder, c.arguments, std::chrono::seconds(120), launch);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(entriesOf(temporary), before);
        EXPECT_TRUE(fs::is_regular_file(temporary / "pulse-inUseBefore" / "native"));
    }
}

} // namespace
