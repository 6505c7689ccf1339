/*
 * Checks that a whole file is read only if it is a regular file no longer than a given limit, and
 * that anything else is turned down with an errno value and a phrase saying why. One table drives
 * the different kinds through the same call; a second test covers the wording of byte counts such
 * as those phrases contain.
 */
#include "Platform/Files/PlatformFileReading.h"

#include "TemporaryFolder.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;
using namespace PlatformTesting;

namespace {

class PlatformFileReading : public TemporaryFolder {};

} // namespace

// Each kind of thing where a file is read answers at once, and what is not
// read says why as the end of a sentence naming it.
TEST_F(PlatformFileReading, OnlyARegularFileWithinTheBoundIsReadAndEveryOtherKindSaysWhy)
{
    // make puts the entry at the path it is given. clause is compared as exact text, and an empty
    // one means that a successful read reports no problem.
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        int error;
        const char* clause;
    } cases[] = {
        {"a file within the bound", [](const std::string& p) { std::ofstream(p) << "1234"; }, 0, ""},
        {"a file of exactly the bound", [](const std::string& p) { std::ofstream(p) << std::string(1024, 'x'); }, 0, ""},
        {"a file beyond the bound", [](const std::string& p) { std::ofstream(p) << std::string(2048, 'x'); }, EFBIG,
            "holds 2 KB, more than the 1 KB a test file can hold"},
        {"a named pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, EINVAL,
            "is a named pipe, not a file"},
        {"a link to an endless device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
            EINVAL, "is a device, not a file"},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, EINVAL, "is a folder, not a file"},
        {"nothing", [](const std::string&) {}, ENOENT, "does not exist"},
        {"a dangling link", [](const std::string& p) { std::filesystem::create_symlink("gone", p); }, ENOENT,
            "does not exist"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh name per case, so what an earlier make() left behind cannot get in the way.
        const std::string file = path("case" + std::to_string(index++));
        c.make(file);
        std::vector<std::uint8_t> contents;
        std::string problem;
        // The limit is inclusive: 1024 bytes are read, 2048 are refused. The last argument becomes
        // part of the clause, as in "more than the 1 KB a test file can hold".
        EXPECT_EQ(readWholeRegularFile(file, 1024, contents, &problem, "a test file"), c.error);
        EXPECT_EQ(problem, c.clause);
        if (c.error == 0)
            EXPECT_EQ(std::int64_t(contents.size()), std::int64_t(std::filesystem::file_size(file)));
        else
            EXPECT_TRUE(contents.empty());
    }
}

TEST(PlatformByteCountText, SaysTheUnitThatReadsBest)
{
    EXPECT_EQ(getByteCountText(900), "900 bytes");
    EXPECT_EQ(getByteCountText(16 << 10), "16 KB");
    // Units step by 1024: 256 times 2^20 bytes is 256 MB, while 1536 times 2^20 is 1536/1024 GB,
    // shown as 1.5.
    EXPECT_EQ(getByteCountText(std::int64_t(256) << 20), "256 MB");
    EXPECT_EQ(getByteCountText(std::int64_t(1536) << 20), "1.5 GB");
}
