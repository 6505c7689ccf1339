/*
 * Checks how exceptions travel through KT_DURING blocks, what they say and log, and what happens
 * when nobody catches them. The blocks of a thread form a chain of handlers whose innermost one
 * receives a raise, and a block has to leave that chain however it ends. KTCatchException runs a
 * callable and returns the exception it raised, or null, which most tests use to look at name and
 * reason. The last test covers the string formatting that builds reasons.
 */
#include "KTTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTThread.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {
// A missing exception or name becomes an empty text, so a raise that did not happen shows as a
// failed comparison and not as a crash.
std::string nameOf(KTException* e) { return e && e->getName() ? e->getName()->getCString() : ""; }
std::string reasonOf(KTException* e) { return e && e->getReason() ? e->getReason()->getCString() : ""; }
} // namespace

TEST(KTException, RaiseReachesTheInnermostBlockAndPopsIt)
{
    ScopedPool pool;
    _KTExceptionHandler* outerHandler = nullptr;
    KTException* caught = nullptr;
    KT_DURING
        outerHandler = KTThread::getCurrentThread()->_getExceptionHandler();
        KT_DURING
            KTException::raiseFormat(KTSTR("TestException"), "inner %d", 1);
        KT_HANDLER(exception)
            caught = exception;
            // The inner block is already out of the chain when its handler runs, so a raise from
            // within the handler goes outward.
            EXPECT_EQ(KTThread::getCurrentThread()->_getExceptionHandler(), outerHandler);
        KT_ENDHANDLER
    KT_HANDLER(exception)
        FAIL() << "the outer block must not see the inner exception";
    KT_ENDHANDLER
    EXPECT_EQ(nameOf(caught), "TestException");
    EXPECT_EQ(reasonOf(caught), "inner 1");
    EXPECT_EQ(KTThread::getCurrentThread()->_getExceptionHandler(), nullptr);
}

TEST(KTException, ReraiseReachesTheOuterBlock)
{
    ScopedPool pool;
    int innerCatches = 0;
    KTException* outer = KTCatchException([&] {
        KT_DURING
            KTException::raise(KTSTR("TestException"));
        KT_HANDLER(exception)
            innerCatches++;
            // Raised again from the handler, the same exception moves on to the enclosing block. A
            // count of 1 shows that it does not come back to the inner one.
            exception->raise();
        KT_ENDHANDLER
    });
    EXPECT_EQ(innerCatches, 1);
    EXPECT_EQ(nameOf(outer), "TestException");
}

TEST(KTException, BlocksLeftEarlyLeaveTheChain)
{
    ScopedPool pool;
    // The return skips the end of the block. Were its handler still in the chain, the next raise
    // would go to a frame that no longer exists.
    auto leaveByReturn = []() -> int {
        KT_DURING
            return 42;
        KT_HANDLER(exception)
        KT_ENDHANDLER
        return 0;
    };
    KTException* caught = KTCatchException([&] {
        EXPECT_EQ(leaveByReturn(), 42);
        KTException::raise(KTSTR("AfterReturn"));
    });
    EXPECT_EQ(nameOf(caught), "AfterReturn");
    EXPECT_EQ(KTThread::getCurrentThread()->_getExceptionHandler(), nullptr);
}

TEST(KTException, UnwindingRunsDestructorsOfSkippedFrames)
{
    ScopedPool pool;
    struct Guard {
        int* count;
        ~Guard() { (*count)++; }
    };
    int destroyed = 0;
    KTCatchException([&] {
        // Lives in the frame the raise jumps out of; its destructor has to run exactly once.
        Guard guard{&destroyed};
        KTException::raise(KTSTR("TestException"));
    });
    EXPECT_EQ(destroyed, 1);
}

TEST(KTException, QuietNamesLogNoRealexceptionLine)
{
    ScopedPool pool;
    LogCapture log;
    KTCatchException([] { KTException::raiseFormat(KTSTR("KTKeyValueCodingException"), "missing"); });
    // Checked before the second raise, because both use the same capture.
    EXPECT_TRUE(log.lines().empty());
    KTCatchException([] { KTException::raiseFormat(KTSTR("KTAssertionException"), "broken"); });
    EXPECT_TRUE(log.contains("Realexception KTAssertionException broken"));
}

TEST(KTException, ErrorCodesRaiseTheirTextLiterally)
{
    ScopedPool pool;
    // Code 0 means success: nothing is raised and the call returns normally.
    EXPECT_EQ(KTCatchException([] { KTRaiseExceptionOnErrorCode(0, KTSTR("CodeException"), "never"); }), nullptr);
    KTException* caught = KTCatchException([] {
        // The inserted text contains "% s", itself a valid conversion. The reason has to come out
        // unchanged, so the finished text must not be formatted a second time.
        KTRaiseExceptionOnErrorCode(-43, KTSTR("CodeException"), "failed with %s", "100% sure");
    });
    EXPECT_EQ(nameOf(caught), "CodeException");
    EXPECT_EQ(reasonOf(caught), "failed with 100% sure");
}

TEST(KTException, LogPrintsNameAndReason)
{
    ScopedPool pool;
    LogCapture log;
    // Without a reason the line is the bare name, with no colon behind it.
    KTException::createWithNameReasonUserInfo(KTSTR("OnlyName"), nullptr, nullptr)->log();
    KTException::createWithNameReasonUserInfo(KTSTR("Named"), KTSTR("why"), nullptr)->log();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"OnlyName", "Named: why"}));
}

TEST(KTException, CarriesItsUserInfo)
{
    ScopedPool pool;
    KTDictionary* info = KTDictionary::create();
    info->setObjectForKey(KTSTR("value"), KTSTR("key"));
    KTException* caught = KTCatchException([&] {
        KTException::raiseUserInfoAndFormat(KTSTR("InfoException"), info, "with %@", KTSTR("info"));
    });
    ASSERT_NE(caught, nullptr);
    // The same dictionary object is handed on, not an equal one.
    EXPECT_EQ(caught->getUserInfo(), info);
    EXPECT_EQ(reasonOf(caught), "with info");
}

TEST(KTException, AssertionsNameLineFileAndExpression)
{
    ScopedPool pool;
    int line = 0;
    KTException* caught = KTCatchException([&] {
        // The number refers to the next line, so the assertion has to stay directly below this
        // statement.
        line = __LINE__ + 1;
        KTAssert(1 == 2);
    });
    EXPECT_EQ(nameOf(caught), "KTAssertionException");
    // The reason names the source file without folder and extension.
    EXPECT_EQ(reasonOf(caught), "Assertion failed in line " + std::to_string(line) + " of KTExceptionTests: 1 == 2.");

    caught = KTCatchException([&] {
        line = __LINE__ + 1;
        KTAssertNoErr(-50);
    });
    EXPECT_EQ(reasonOf(caught), "Assertion failed in line " + std::to_string(line) + " of KTExceptionTests. Error code: -50");
}

TEST(KTException, SourcePathsAreReadAsTheSystemsText)
{
    // A clone in a folder named beyond ASCII: the compiler's paths are UTF-8.
    ScopedPool pool;
    const char* file = "/home/u/Z\xC3\xA9phyr \xE9\x8C\xB2\xE9\x9F\xB3/zephra/Orvo/OVPr\xC3\xB6gram.cpp";
    // The message for a missing function keeps the full path, while both assertion messages cut it
    // down to the bare file name.
    const struct {
        const char* what;
        std::function<void()> raise;
        std::string reason;
    } cases[] = {
        {"not implemented", [&] { _KTRaiseNotImplemented("play", file); },
            std::string("Function play not implemented yet in ") + file + "."},
        {"assertion", [&] { _KTRaiseAssertion(7, file, "x"); }, "Assertion failed in line 7 of OVPr\xC3\xB6gram: x."},
        {"assertion code", [&] { _KTRaiseAssertionCode(7, file, -50); },
            "Assertion failed in line 7 of OVPr\xC3\xB6gram. Error code: -50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KTException* caught = KTCatchException(c.raise);
        ASSERT_NE(caught, nullptr);
        EXPECT_EQ(KTSystemTextForString(caught->getReason()), c.reason);
    }
}

TEST(KTExceptionDeathTest, UncaughtExceptionEndsTheProcess)
{
    // The statement runs in a child process, so the exit with code 1 does not end the test
    // program.
    EXPECT_EXIT(KTException::raiseFormat(KTSTR("LostException"), "nobody %s", "listens"),
        ::testing::ExitedWithCode(1), "");
}

TEST(KTExceptionDeathTest, UncaughtExceptionIsLogged)
{
    // KTDisableExit turns the final exit into a C++ exception, so the child can go on, look at the
    // captured log and report the result through its own exit code: 0 if the line was found.
    EXPECT_EXIT(
        {
            LogCapture log;
            KTDisableExit();
            try {
                KTException::raise(KTSTR("LostException"));
            } catch (const KTUncaughtExceptionSignal&) {
            }
            std::exit(log.contains("Uncaught exception LostException, reason: ") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(KTStringFormat, ConversionsMatchTheCLibrary)
{
    ScopedPool pool;
    char expected[128];
    // The C library's own output for the same arguments is the reference.
    snprintf(expected, sizeof(expected), "%5.2f|%-4s|%x|%lld", 3.14159, "ab", 255, 1LL << 40);
    EXPECT_STREQ(KTString::createWithFormat("%5.2f|%-4s|%x|%lld", 3.14159, "ab", 255, 1LL << 40)->getCString(), expected);
    EXPECT_STREQ(KTString::createWithFormat("%d%%", 5)->getCString(), "5%");
    EXPECT_STREQ(KTString::createWithFormat("[%@]", nullptr)->getCString(), "[]");
    // Width and alignment are accepted for %@ but have no effect: "%-10@" adds no padding, and a
    // null object gives no text.
    EXPECT_STREQ(KTString::createWithFormat("[%-10@]", KTSTR("text"))->getCString(), "[text]");
    EXPECT_STREQ(KTString::createWithFormat("%@", KTString::createWithCString("100%"))->getCString(), "100%");
}
