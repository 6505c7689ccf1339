// Child processes run without a shell, their pipes, and the current task's
// clean-up handlers.
#include "KTFileTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTNumber.h"

#include <chrono>
#include <thread>

namespace {

// The null only ends the argument list of createWithObjects, so the list starts empty; words({})
// gives a program no arguments.
KTList* words(std::initializer_list<const char*> texts)
{
    KTList* list = KTList::createWithObjects(nullptr);
    for (const char* text : texts)
        list->addObject(KTString::createWithCString(text));
    return list;
}

// A task for program with arguments, its output (and error) going to pipes.
struct Child {
    // KTNewObject hands over a reference that adopt takes on without retaining again, so the
    // members let go of their objects when the Child ends.
    KTRef<KTTask> task = KTRef<KTTask>::adopt(KTNewObject<KTTask>());
    KTRef<KTPipe> output = KTRef<KTPipe>::adopt(KTNewObject<KTPipe>());
    KTRef<KTPipe> error = KTRef<KTPipe>::adopt(KTNewObject<KTPipe>());

    // Only prepares the task. Running it is left to the test, which may first set more, such as an
    // input pipe.
    Child(const char* program, KTList* arguments)
    {
        task->setExecutablePath(KTFilePathForSystemPath(program));
        task->setArguments(arguments);
        task->setStandardOutPipe(output.get());
        task->setStandardErrorPipe(error.get());
    }
    // Polls as a caller would, with a generous limit.
    bool waitUntilEnded()
    {
        // 2000 rounds of 5 ms make about ten seconds. A stuck child then yields false and a failed
        // test instead of a hanging one.
        for (int i = 0; i < 2000; ++i) {
            if (!task->isRunning())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

// Everything a pipe without a background reader delivers until end of file.
std::string drain(KTPipe* pipe)
{
    // Meant for a child that has ended, where null means end of file. Nobody reads while a test
    // waits, so this suits small outputs only: a child that fills its pipe would block and never
    // end.
    std::string text;
    while (KTData* data = pipe->readData())
        text.append(data->getBytes(), size_t(data->getLength()));
    return text;
}

class KTTaskTest : public TemporaryFolderTest {
protected:
    // A fixture member outlives the locals of the test body, so the pool is drained after each
    // Child is gone.
    ScopedPool pool;
};

} // namespace

TEST_F(KTTaskTest, HostileFileNamesReachTheChildAsOneLiteralArgument)
{
    // Each name would be split, expanded or run by a shell, or taken for an option. The brackets
    // in the format make lost blanks at either end visible.
    const char* names[] = {
        "two words.aif",
        "it's \"quoted\".aif",
        "a; touch pwned",
        "$(touch pwned) `touch pwned`",
        "| tee pwned &",
        "-n",
    };
    for (const char* name : names) {
        // printf prints its second argument exactly once, whatever it holds.
        Child child("/usr/bin/printf", words({"[%s]", name}));
        child.task->run();
        ASSERT_TRUE(child.waitUntilEnded()) << name;
        EXPECT_EQ(child.task->getTerminationStatus(), 0) << name;
        EXPECT_EQ(drain(child.output.get()), std::string("[") + name + "]") << name;
    }
    // A relative path on purpose: a "touch pwned" that did run would leave its file in the working
    // directory the child inherits.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(KTTaskTest, ExitCodesAndSignalsBecomeTheTerminationStatus)
{
    // A normal exit gives its code, and death by a signal gives the signal's number negated. In
    // the scripts $$ is the shell's own process id, so the shell kills itself.
    struct Case {
        const char* script;
        int status;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"kill -KILL $$", -9},
        {"kill -TERM $$", -15},
    };
    for (const Case& c : cases) {
        Child child("/bin/sh", words({"-c", c.script}));
        child.task->run();
        ASSERT_TRUE(child.waitUntilEnded()) << c.script;
        EXPECT_EQ(child.task->getTerminationStatus(), c.status) << c.script;
        // The system hands out a child's status only once, so the task has to remember that it has
        // ended.
        EXPECT_FALSE(child.task->isRunning()) << "stays ended: " << c.script;
    }
}

TEST_F(KTTaskTest, TerminateAnswersMinusFifteenWithoutWaiting)
{
    // Thirty seconds is far longer than the test takes, so only terminate can explain the end. The
    // status is there at once, with no polling.
    Child child("/bin/sleep", words({"30"}));
    child.task->run();
    EXPECT_TRUE(child.task->isRunning());
    EXPECT_EQ(child.task->terminate(), 0);
    EXPECT_EQ(child.task->getTerminationStatus(), -15);
    EXPECT_FALSE(child.task->isRunning());
}

TEST_F(KTTaskTest, TerminateOnATaskThatNeverRanSignalsNobody)
{
    KTRef<KTTask> task = KTRef<KTTask>::adopt(KTNewObject<KTTask>());
    // A process id of 0 or -1 makes kill reach whole groups of processes, so a task without a
    // child must answer -1 instead. It still records -15 as its status.
    EXPECT_EQ(task->terminate(), -1);
    EXPECT_EQ(task->getTerminationStatus(), -15);
}

TEST_F(KTTaskTest, AProgramThatCannotStartEndsAsAnAbortedChild)
{
    LogCapture log;
    Child child(path("missing-tool").c_str(), words({}));
    child.task->run();
    // Checked without polling: when run returns, the failed start is already known. The status -6
    // is that of a child ended by SIGABRT.
    EXPECT_FALSE(child.task->isRunning());
    EXPECT_EQ(child.task->getTerminationStatus(), -6);
    // contains compares whole lines, so both forms, with and without the line feed, are tried.
    EXPECT_TRUE(log.contains("execv failed.\n") || log.contains("execv failed."));
}

TEST_F(KTTaskTest, StandardErrorHasItsOwnPipe)
{
    Child child("/bin/sh", words({"-c", "echo out; echo err >&2"}));
    child.task->run();
    ASSERT_TRUE(child.waitUntilEnded());
    EXPECT_EQ(drain(child.output.get()), "out\n");
    EXPECT_EQ(drain(child.error.get()), "err\n");
}

TEST_F(KTTaskTest, BackgroundReaderDeliversEveryByteExactlyOnce)
{
    // Every byte value, many times over, so that the reader takes many reads.
    std::string content;
    // As 7 is odd, 256 neighbouring bytes take on all 256 values, and i / 256 shifts each block by
    // one: byte 0 is 0, byte 256 is 1. Blocks lost or swapped therefore show up in the comparison.
    for (int i = 0; i < 300000; ++i)
        content += char((i * 7 + i / 256) & 0xFF);
    PlatformTesting::writeText(path("blob.bin"), content);

    Child child("/bin/cat", words({path("blob.bin").c_str()}));
    child.task->run();
    // Reading has to start before the wait for the child. 300000 bytes are more than a pipe
    // usually holds, and cat would block on a full one.
    KTThread* reader = child.output->readInBackground(false);
    ASSERT_NE(reader, nullptr);
    std::string received;
    // With a background reader, null means nothing has arrived yet, so the loop sleeps and asks
    // again. It goes on until the reader has ended and the bytes are there, or until the rounds
    // run out.
    for (int i = 0; i < 4000 && (reader->isRunning() || received.size() < content.size()); ++i) {
        if (KTData* data = child.output->readData())
            received.append(data->getBytes(), size_t(data->getLength()));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Takes whatever is still waiting, so bytes delivered twice would show in the size.
    while (KTData* data = child.output->readData())
        received.append(data->getBytes(), size_t(data->getLength()));
    ASSERT_TRUE(child.waitUntilEnded());
    EXPECT_EQ(received.size(), content.size());
    // Compared inside EXPECT_TRUE so that a failure does not print both texts in full.
    EXPECT_TRUE(received == content);
    EXPECT_EQ(child.output->readData(), nullptr) << "nothing new arrived";
}

TEST_F(KTTaskTest, ReleasingAPipeStopsItsReaderWhileTheChildStillWrites)
{
    Child child("/bin/sleep", words({"30"}));
    KTRef<KTPipe> input = KTRef<KTPipe>::adopt(KTNewObject<KTPipe>());
    child.task->setStandardInPipe(input.get());
    child.task->run();
    KTThread* reader = child.output->readInBackground(true);
    // Keeps the thread object alive so that it can still be asked once the pipe is gone.
    reader->retain();
    // The child keeps its end open: only the release can end the reader.
    child.output = KTRef<KTPipe>();
    // The task holds a reference to the pipe too, so the pipe goes only when both are dropped. The
    // reader must have stopped by the time this returns, as the next line does not wait.
    child.task->setStandardOutPipe(nullptr);
    EXPECT_FALSE(reader->isRunning());
    reader->release();
    // Otherwise the sleeping child would outlive the test.
    child.task->terminate();
}

TEST_F(KTTaskTest, ASecondBackgroundReaderIsRefused)
{
    KTRef<KTPipe> pipe = KTRef<KTPipe>::adopt(KTNewObject<KTPipe>());
    pipe->readInBackground(false);
    // The first reader is still attached to the pipe, so the second request raises instead of
    // sharing the bytes between two threads.
    KTException* failure = KTCatchException([&] { pipe->readInBackground(false); });
    EXPECT_EQ(exceptionName(failure), "KTAssertionException");
}

TEST_F(KTTaskTest, ReadDataOfSizeReadsStraightIntoTheData)
{
    Child child("/usr/bin/printf", words({"abcdef"}));
    child.task->run();
    ASSERT_TRUE(child.waitUntilEnded());
    // The child has ended, so all six bytes are waiting. Reads of four give 4, then the remaining
    // 2, then 0.
    KTData* data = KTData::createWithSize(4);
    EXPECT_EQ(child.output->readDataOfSize(data, 4), 4);
    EXPECT_EQ(std::string(data->getBytes(), 4), "abcd");
    EXPECT_EQ(child.output->readDataOfSize(data, 4), 2);
    EXPECT_EQ(child.output->readDataOfSize(data, 4), 0) << "end of file";
}

TEST_F(KTTaskTest, WritingToAPipeIsNotOffered)
{
    KTRef<KTPipe> pipe = KTRef<KTPipe>::adopt(KTNewObject<KTPipe>());
    KTException* failure = KTCatchException([&] { pipe->writeData(KTData::createWithSize(1)); });
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(exceptionName(failure), "KTNotImplementedException");
    EXPECT_EQ(textOf(failure->getReason()), "Function writeData not implemented yet in KTFoundation/KTTask.");
}

TEST_F(KTTaskTest, ShellCommandLinesQuoteEveryWordSoAShellReadsThemBack)
{
    const char* hostile = "it's $(x); `y` \"z\"";
    Child child("/bin/echo", words({hostile, "plain"}));
    KTString* line = child.task->getShellCommandLine();
    // Every word stands in single quotes, where a shell expands nothing. A quote inside a word
    // becomes '\'': close, an escaped quote, open again.
    EXPECT_EQ(textOf(line), "'/bin/echo' 'it'\\''s $(x); `y` \"z\"' 'plain'");

    // The shell itself gives the words back unchanged.
    Child shell("/bin/sh", words({"-c", (std::string("printf '[%s]' ") + textOf(line).substr(12)).c_str()}));
    // Cutting 12 characters removes '/bin/echo' with its quotes and the blank after it. printf
    // repeats its format for each further argument, so two words print two bracketed texts.
    shell.task->run();
    ASSERT_TRUE(shell.waitUntilEnded());
    EXPECT_EQ(drain(shell.output.get()), std::string("[") + hostile + "][plain]");
}

TEST_F(KTTaskTest, AdministratorRightsAreNotOfferedAndNothingRuns)
{
    LogCapture log;
    Child child("/bin/sh", words({"-c", (std::string("touch ") + path("ran")).c_str()}));
    child.task->runAsAdmin();
    EXPECT_TRUE(log.contains("Failed to create the authref: -60008."));
    EXPECT_FALSE(child.task->isRunning());
    // The script would have made this file, so its absence shows that the command was not run with
    // ordinary rights instead.
    EXPECT_FALSE(std::filesystem::exists(path("ran")));
}

TEST_F(KTTaskTest, ArgumentsAreCopiedAndNonStringsPassTheirDescription)
{
    // The list is copied when the task gets it: adding "later" afterwards does not reach the
    // child, which would otherwise print [42][later]. The number is passed as its text.
    KTList* given = words({"[%s]"});
    given->addObject(KTNumber::createWithIntValue(42));
    Child child("/usr/bin/printf", given);
    given->addObject(str("later"));
    EXPECT_EQ(child.task->getArguments()->getCount(), 2) << "the task keeps its own list";
    child.task->run();
    ASSERT_TRUE(child.waitUntilEnded());
    EXPECT_EQ(drain(child.output.get()), "[42]");
}

namespace {
// Handlers are plain functions, so they reach the test's local list through this pointer. It must
// be set before cleanUp and is cleared before the list goes away.
std::vector<std::string>* gTaskCalls = nullptr;
void recordA(void*) { gTaskCalls->push_back("A"); }
void recordB(void*) { gTaskCalls->push_back("B"); }
// Gets the task as its context, so that it can register another handler while the handlers are
// being run.
void recordC(void* task)
{
    gTaskCalls->push_back("C");
    // Registered during the run: waits for the next one.
    static_cast<KTTask*>(task)->registerCleanUpHandler(recordA, nullptr);
}
} // namespace

TEST_F(KTTaskTest, CleanUpRunsHandlersLastRegisteredFirstAndForgetsThem)
{
    std::vector<std::string> calls;
    gTaskCalls = &calls;
    KTRef<KTTask> task = KTRef<KTTask>::adopt(KTNewObject<KTTask>());
    task->registerCleanUpHandler(recordA, nullptr);
    task->registerCleanUpHandler(recordB, nullptr);
    task->registerCleanUpHandler(recordC, task.get());
    task->cleanUp();
    // A appears once, from its first registration. The one that C added did not join this run, and
    // is the single handler counted below.
    EXPECT_EQ(calls, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(task->getCleanUpHandlerCount(), 1) << "only the one registered during the run";
    gTaskCalls = nullptr;
}

TEST_F(KTTaskTest, ExitTaskOnAChildTaskIsObsolete)
{
    KTRef<KTTask> task = KTRef<KTTask>::adopt(KTNewObject<KTTask>());
    KTException* failure = KTCatchException([&] { task->exitTask(); });
    EXPECT_EQ(exceptionName(failure), "KTFunctionIsObsoleteException");
}

TEST_F(KTTaskTest, TheCurrentTaskIsAlwaysRunning)
{
    EXPECT_TRUE(KTTask::getCurrentTask()->isRunning());
    // The current task is one shared object, not a new one for each call.
    EXPECT_EQ(KTTask::getCurrentTask(), KTTask::getCurrentTask());
}
