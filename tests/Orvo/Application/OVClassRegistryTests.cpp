// The class registry as the program's start leaves it, compared line by line
// with the table checked in under tests/fixtures: every class's superclass,
// version, members, attribute types and relationships, so that a change to
// any registration shows as the lines that differ. The start is the one
// `zephra` makes without a window (every layer's classes registered), taken
// in a fresh process of this executable so that nothing another test did
// (an archive that set a class version) is in it.
#include "ClassRegistryListing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> registryLinesOfFile(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::string registryClassOfLine(const std::string& line) { return line.substr(0, line.find(' ')); }

// The listing a fresh start of this executable writes; empty when it failed.
std::vector<std::string> registryOfAFreshStart(const std::filesystem::path& file)
{
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string option = "--print-class-registry=" + file.string();
    std::vector<char*> arguments = {const_cast<char*>(executable.c_str()), const_cast<char*>(option.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, executable.c_str(), nullptr, nullptr, arguments.data(), environ) != 0)
        return {};
    // The listing is complete once the child has ended; its status is left
    // aside, as a sanitizer build's leak report at exit changes it.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return registryLinesOfFile(file);
}

TEST(ClassRegistry, AfterTheStartEveryClassIsRegisteredAsTheTableSays)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zephra-registry-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path actualFile = folder / "class-registry.txt";
    const std::vector<std::string> actual = registryOfAFreshStart(actualFile);
    ASSERT_FALSE(actual.empty()) << "the fresh start wrote no listing";
    const std::vector<std::string> expected = registryLinesOfFile(ZEPHRA_TEST_FIXTURES_DIR "/registry/class-registry.txt");
    ASSERT_FALSE(expected.empty()) << "the table is missing";

    std::map<std::string, std::string> expectedByClass, actualByClass;
    for (const std::string& line : expected)
        expectedByClass[registryClassOfLine(line)] = line;
    for (const std::string& line : actual)
        actualByClass[registryClassOfLine(line)] = line;
    std::ostringstream differences;
    int count = 0;
    for (const auto& [name, line] : expectedByClass) {
        auto found = actualByClass.find(name);
        if (found == actualByClass.end()) {
            differences << "\n  not registered: " << line;
            ++count;
        } else if (found->second != line) {
            differences << "\n  " << name << "\n    table:      " << line << "\n    registered: " << found->second;
            ++count;
        }
    }
    for (const auto& [name, line] : actualByClass)
        if (!expectedByClass.count(name)) {
            differences << "\n  not in the table: " << line;
            ++count;
        }
    if (count == 0)
        std::filesystem::remove_all(folder);
    EXPECT_EQ(count, 0) << "classes registered otherwise than the table says (the whole listing is "
                        << actualFile.string() << "):" << differences.str();
}

} // namespace
