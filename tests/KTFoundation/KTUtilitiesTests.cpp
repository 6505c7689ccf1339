/*
 * Exercises logging, fatal exits, byte swapping, the interrupt-level count and memory handles
 * through the runtime's free functions. A LogCapture gathers the lines written while it is in
 * scope, so it is declared before the call whose output is checked. Code that ends the process
 * runs inside EXPECT_EXIT, in a child process: its variables are lost to the parent, so the child
 * folds its own checks into its exit status, 0 meaning that they held. Changes the child makes to
 * handlers or settings end with it.
 */
#include "KTTestSupport.h"

#include "KTFoundation/Runtime/KTByteOrder.h"
#include "KTFoundation/Runtime/KTMemory.h"
#include "KTFoundation/Runtime/KTSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

TEST(KTLog, FormatsAndCanBeSilenced)
{
    LogCapture log;
    KTLog("value %d", 3);
    KTDisableLog();
    KTLog("hidden %d", 4);
    // The switch outlives the test, so logging must be turned on again or later tests would
    // capture nothing. The line logged meanwhile is dropped, not held back.
    KTReenableLog();
    KTLog("shown");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"value 3", "shown"}));
}

TEST(KTLog, LongFormatsAreWrittenUnformatted)
{
    std::string format(8192, 'x');
    // Replacing two characters by two keeps the length at 8192. No argument is passed for the %d,
    // so the line can equal the format only if the text skipped formatting altogether.
    format.replace(0, 2, "%d");
    LogCapture log;
    // Called through a pointer: the format is deliberately not a literal.
    void (*logFunction)(const char*, ...) = KTLog;
    logFunction(format.c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], format);
}

TEST(KTLog, MacRomanTextReachesTheTerminalAsUTF8)
{
    LogCapture log;
    // In Mac OS Roman, 8E is e-acute and A5 is the bullet, which take two bytes (C3 A9) and three
    // bytes (E2 80 A2) in UTF-8.
    KTLogText("caf\x8E \xA5");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"caf\xC3\xA9 \xE2\x80\xA2"}));
}

// A file name that is not UTF-8 reaches the log as the bytes that name the
// file, not read as Mac OS Roman text (which would name another file).
TEST(KTLog, SystemTextKeepsItsBytes)
{
    LogCapture log;
    KTLogSystemText("Soundbank %s cannot be opened: %s", "/banks/caf\xE9.zephra", "Not a file archive.");
    KTLogSystemText("%d%% of %s", 50, "\xE9\x8C\xB2");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Soundbank /banks/caf\xE9.zephra cannot be opened: Not a file archive.",
                               "50% of \xE9\x8C\xB2"}));
}

namespace {
// The handlers are lambdas without captures, so they can report only through variables at
// namespace scope.
int gErrorHandlerCalls = 0;
int gExitHandlerCalls = 0;
std::string gErrorMessage;
} // namespace

TEST(KTExitDeathTest, FatalErrorsRunTheHandlersOnceWhileExitIsDisabled)
{
    // With exit disabled KTExitOnError returns, which lets the child make a second fatal call.
    // That call must add neither a handler run nor a log line, so both counts stay at 1 and the
    // message stays "fatal 7%".
    EXPECT_EXIT(
        {
            LogCapture log;
            KTDisableExit();
            KTRegisterErrorHandler([](const char* message) { gErrorHandlerCalls++; gErrorMessage = message; });
            KTRegisterExitHandler([] { gExitHandlerCalls++; });
            KTExitOnError("fatal %d%%", 7);
            KTExitOnError("second");
            bool ok = gErrorHandlerCalls == 1 && gExitHandlerCalls == 1 && gErrorMessage == "fatal 7%"
                && log.lines() == std::vector<std::string>{"fatal 7%"};
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Zero logs nothing, a positive code logs a fixed question in place of the caller's text, and a
// negative one logs the formatted text with the code appended.
TEST(KTExitDeathTest, ErrorCodesDecideBySign)
{
    EXPECT_EXIT(
        {
            LogCapture log;
            KTDisableExit();
            KTExitOnErrorCode(0, "zero");
            KTExitOnErrorCode(5, "positive");
            KTExitOnErrorCode(-1, "negative %s", "code");
            std::exit(log.lines() == std::vector<std::string>{"Error Code > 0 ?", "negative code (Code -1)"} ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(KTExitDeathTest, FatalErrorEndsTheProcessWithAFailureStatus)
{
    EXPECT_EXIT(KTExitOnError("Cannot go on."), ::testing::ExitedWithCode(1), "");
}

// KTExit alone ends with status 0, yet called from an error handler it must report failure. The
// exit(0) after the fatal call is reached only if that call returns, and then fails the test.
TEST(KTExitDeathTest, AnErrorHandlerThatEndsTheProcessEndsItAsAFailure)
{
    // As an application's alert does: it quits through KTExit.
    EXPECT_EXIT(
        {
            KTRegisterErrorHandler([](const char*) { KTExit(); });
            KTExitOnError("Cannot go on.");
            std::exit(0);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "");
    EXPECT_EXIT(KTExitWithFailure(), ::testing::ExitedWithCode(EXIT_FAILURE), "");
    EXPECT_EXIT(KTExit(), ::testing::ExitedWithCode(0), "") << "an ordinary end stays a success";
}

TEST(KTByteOrder, SwapArrayReversesWholeElementsOnly)
{
    struct Case {
        KTDataEncoding encoding;
        std::vector<unsigned char> in;
        std::vector<unsigned char> out;
    };
    // Bytes left over after the last whole element stay put: five bytes of Int16 give two swapped
    // pairs and an untouched 5. Raw data has nothing to swap.
    const Case cases[] = {
        {KTDataEncodingInt16, {1, 2, 3, 4, 5}, {2, 1, 4, 3, 5}},
        {KTDataEncodingInt32, {1, 2, 3, 4, 5, 6}, {4, 3, 2, 1, 5, 6}},
        {KTDataEncodingFloat32, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {KTDataEncoding64, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {8, 7, 6, 5, 4, 3, 2, 1, 9}},
        {KTDataEncodingRaw, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> data = c.in;
        // The length is given in bytes, not in elements.
        KTSwapArray((char*)data.data(), int(data.size()), c.encoding);
        EXPECT_EQ(data, c.out) << "encoding " << c.encoding;
    }
}

TEST(KTByteOrder, BigEndianValuesRoundTrip)
{
    unsigned char bytes[8];
    KTWriteBigEndian<int32_t>(bytes, 0x01020304);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 4), (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(KTReadBigEndian<int32_t>(bytes), 0x01020304);
    // 1.5 is 3FF8000000000000 as a double, so the most significant byte, 3F, must come first.
    KTWriteBigEndian<double>(bytes, 1.5);
    EXPECT_EQ(bytes[0], 0x3F);
    EXPECT_EQ(KTReadBigEndian<double>(bytes), 1.5);
    char swapped[8];
    std::memcpy(swapped, bytes, 8);
    EXPECT_EQ(KTSwapDouble(swapped), 1.5);
}

TEST(KTSystem, FileNamesOfSourcePaths)
{
    // Both kinds of slash separate folders, and a path without one comes back whole. A slash at
    // the very end does not count as a separator, hence "name/".
    const std::pair<const char*, const char*> cases[] = {
        {"KTFoundation/Runtime/KTObject.cpp", "KTObject.cpp"},
        {"KTObject.cpp", "KTObject.cpp"},
        {"C:\\Source\\KTList.cpp", "KTList.cpp"},
        {"folder/name/", "name/"},
    };
    for (auto [path, name] : cases)
        EXPECT_STREQ(KTNameOfFilenameInCPath(path), name) << path;
}

TEST(KTSystem, InterruptLevelNeverDropsBelowZero)
{
    // Leaving at level zero must not count down to -1, or the next entry would only bring the
    // level back to 0 and the check for true would fail.
    KTInterruptLevelWillExit();
    EXPECT_FALSE(KTIsRunningAtInterruptLevel());
    KTInterruptLevelWasEntered();
    EXPECT_TRUE(KTIsRunningAtInterruptLevel());
    KTInterruptLevelWillExit();
    KTInterruptLevelWillExit();
    EXPECT_FALSE(KTIsRunningAtInterruptLevel());
}

TEST(KTMemory, HandlesCountTheirLocks)
{
    KTMemory* memory = KTAllocateMemoryWithSize(16);
    KTMemoryLockAddress(memory);
    KTMemoryLockAddress(memory);
    // Two locks need two unlocks, so one unlock still leaves the handle locked.
    KTMemoryUnlockAddress(memory);
    EXPECT_TRUE(KTMemoryAddressIsLocked(memory));
    KTMemoryUnlockAddress(memory);
    EXPECT_FALSE(KTMemoryAddressIsLocked(memory));
    KTMemoryDispose(memory);
}

TEST(KTMemory, ResizingKeepsTheLeadingBytes)
{
    KTMemory* memory = KTAllocateMemoryWithSize(4);
    std::memcpy(KTMemoryGetAddress(memory), "abcd", 4);
    // The address is asked for again after each change of size, so nothing here relies on the
    // block staying in place.
    KTMemorySetSize(memory, 8);
    EXPECT_EQ(KTMemoryGetSize(memory), 8);
    EXPECT_EQ(std::memcmp(KTMemoryGetAddress(memory), "abcd", 4), 0);
    KTMemorySetSize(memory, 2);
    EXPECT_EQ(std::memcmp(KTMemoryGetAddress(memory), "ab", 2), 0);
    KTMemoryDispose(memory);
}

TEST(KTMemory, FreeingNilOnlyLogs)
{
    LogCapture log;
    KTFree(nullptr);
    EXPECT_TRUE(log.contains("KTFree(0)"));
}

TEST(KTMemoryDeathTest, TrackingFindsWritesPastTheEnd)
{
    EXPECT_EXIT(
        {
            LogCapture log;
            KTSetMemoryLeakSize(4);
            _KTCreateMemoryTrackingLists();
            KTMemory* intact = KTAllocateMemoryWithSize(8);
            KTMemory* damaged = KTAllocateMemoryWithSize(8);
            ((char*)KTMemoryGetAddress(damaged))[8] = 0;
            bool ok = KTCheckMemoryHandleForAccessFailure(intact) && !KTCheckMemoryHandleForAccessFailure(damaged);
            KTFindMemoryAccessFailures();
            ok = ok && log.contains("2 handles checked. (2 total)");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(KTMemoryDeathTest, ZeroSizedHandlesAreFatal)
{
    EXPECT_EXIT(KTAllocateMemoryWithSize(0), ::testing::ExitedWithCode(1), "");
}
