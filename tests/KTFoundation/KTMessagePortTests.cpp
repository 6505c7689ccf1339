// Message ports: requests and replies between threads and between two
// processes of the test suite, time-outs, disconnects and name limits. Every
// port lives in a temporary runtime folder.
#include "KTFileTestSupport.h"

#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTMessagePort.h"
#include "KTFoundation/Threads/KTTask.h"
#include "KTFoundation/Threads/KTThread.h"
#include "../Support/KTUnshardedScope.h"

#include <atomic>
#include <functional>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// Null data becomes "(nil)" and empty data becomes "", so a test can tell a missing reply from an
// empty one.
std::string textOfData(KTData* data) { return data ? std::string(data->getBytes(), size_t(data->getLength())) : "(nil)"; }
std::atomic<bool> gQuitRequested{false};
// Written on the thread that serves the port and read by the test's thread, hence atomic like the
// quit flag.
std::atomic<KTThread*> gCallbackThread{nullptr};
// Set by a test before it sends "release". The callback clears it before use, so the port is
// released once even if the request is repeated.
KTMessagePort* gReleaseInCallback = nullptr;

// "hello" -> "reply:hello"; no bytes -> "nil"; "empty" and "none" -> no
// reply; "slow" answers after half a second; "pid" tells the serving process.
KTData* answer(KTMessagePort* port, KTData* request)
{
    // Recorded ahead of every return, so requests without bytes count too.
    gCallbackThread = KTThread::getCurrentThread();
    if (!request)
        return dataOfText("nil");
    std::string text = textOfData(request);
    if (text == "empty")
        return KTData::createWithSize(0);
    if (text == "none")
        return nullptr;
    if (text == "slow")
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (text == "pid")
        return dataOfText(std::to_string(getpid()));
    // Quitting only raises a flag and goes on to the normal answer, so the client still expects
    // "reply:quit" while the serving loop notices the flag by polling.
    if (text == "quit")
        gQuitRequested = true;
    if (text == "release" && gReleaseInCallback) {
        KTMessagePort* doomed = gReleaseInCallback;
        gReleaseInCallback = nullptr;
        doomed->release();
    }
    // After a "release" request this reply is built when the port's last outside reference is
    // already gone, and the client must still receive it.
    return dataOfText("reply:" + text);
}

// Gives "(none)" if nothing was raised, the bare exception name if there is no reason, and "name:
// reason" otherwise. Comparing with a bare name therefore also checks that the exception carries
// no reason.
std::string exceptionOf(const std::function<void()>& body)
{
    KTException* failure = KTCatchException(body);
    if (!failure)
        return "(none)";
    return exceptionName(failure) + (failure->getReason() ? ": " + textOf(failure->getReason()) : "");
}

class KTMessagePortTest : public TemporaryFolderTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because the runtime folder is pointed at its root below.
        TemporaryFolderTest::SetUp();
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        // The old value is copied before setenv may invalidate the pointer. The flag keeps an
        // unset variable apart from an empty one, so TearDown can remove it again instead of
        // leaving it empty.
        hadRuntime = saved != nullptr;
        savedRuntime = saved ? saved : "";
        setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        static int counter = 0;
        // The process id separates test processes running side by side, and the counter separates
        // the tests within one process.
        name = "zephra.test." + std::to_string(getpid()) + "." + std::to_string(++counter);
    }
    void TearDown() override
    {
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        TemporaryFolderTest::TearDown();
    }
    // The returned port belongs to the current pool. A test that wants to decide when the server
    // ends must retain it and let an inner pool drain. Null means that the port couldn't be
    // registered.
    KTMessagePort* serve() { return KTMessagePort::registerMessagePortWithName(str(name.c_str()), answer, 65536, 31, nullptr); }
    KTMessagePort* connect() { return KTMessagePort::connectToMessagePortWithName(str(name.c_str())); }

    ScopedPool pool;
    std::string name;
    bool hadRuntime = false;
    std::string savedRuntime;
};

} // namespace

TEST_F(KTMessagePortTest, RequestsGetTheirRepliesOnTheReceiveThread)
{
    KTDictionary* user = KTDictionary::create();
    KTMessagePort* server = KTMessagePort::registerMessagePortWithName(str(name.c_str()), answer, 65536, 63, user);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->getUserDictionary(), user);
    KTMessagePort* client = connect();
    ASSERT_NE(client, nullptr);

    const struct {
        const char* request; // nil: a request without bytes
        const char* reply;
    } cases[] = {
        {"hello", "reply:hello"},
        {nullptr, "nil"},
        {"empty", "(nil)"},
        {"none", "(nil)"},
        {"hello again", "reply:hello again"},
    };
    for (const auto& c : cases) {
        // Zero-length data reaches the callback as null, which answers with the text "nil". That
        // is a real reply, unlike "(nil)", which marks none. The requests "empty" and "none" show
        // that an empty reply and a null one look the same to the client.
        KTData* request = c.request ? dataOfText(c.request) : KTData::createWithSize(0);
        EXPECT_EQ(textOfData(client->sendMessage(request, 5.0)), c.reply) << (c.request ? c.request : "(no bytes)");
    }
    // The last reply has arrived by now, so the callback has surely recorded its thread.
    EXPECT_EQ(gCallbackThread.load(), server->getReceiveThread());
    EXPECT_NE(gCallbackThread.load(), KTThread::getCurrentThread());
}

TEST_F(KTMessagePortTest, TheReplyObjectIsReusedAndHoldsTheLatestReply)
{
    KTMessagePort* server = serve();
    ASSERT_NE(server, nullptr);
    KTMessagePort* client = connect();
    KTData* first = client->sendMessage(dataOfText("one"), 5.0);
    KTData* second = client->sendMessage(dataOfText("two"), 5.0);
    // The same data object comes back, so after the second call the first pointer reads
    // "reply:two" as well. A caller that needs an earlier reply must copy it before sending again.
    EXPECT_EQ(first, second);
    EXPECT_EQ(textOfData(second), "reply:two");
}

TEST_F(KTMessagePortTest, ALateReplyIsNeverTakenForTheNextOne)
{
    KTMessagePort* server = serve();
    ASSERT_NE(server, nullptr);
    KTMessagePort* client = connect();
    // The limit of 0.05 seconds runs out while the callback sleeps for 0.5, so the server is still
    // busy when the next request is sent.
    EXPECT_EQ(exceptionOf([&] { client->sendMessage(dataOfText("slow"), 0.05); }), "KTMessagePortTimeoutException");
    // The slow reply arrives while this request waits; it is dropped.
    EXPECT_EQ(textOfData(client->sendMessage(dataOfText("next"), 5.0)), "reply:next");
}

TEST_F(KTMessagePortTest, AReleasedServerDisconnectsItsClients)
{
    KTMessagePort* server = nullptr;
    {
        ScopedPool inner;
        server = serve();
        ASSERT_NE(server, nullptr);
        // The inner pool drops its reference at the end of the block, which leaves this one. The
        // release further down then really ends the server.
        server->retain();
    }
    KTMessagePort* client = connect();
    EXPECT_EQ(textOfData(client->sendMessage(dataOfText("a"), 5.0)), "reply:a");
    server->release();
    EXPECT_EQ(exceptionOf([&] { client->sendMessage(dataOfText("b"), 5.0); }), "KTMessagePortDisconnectException");
    EXPECT_EQ(connect(), nullptr) << "the name is gone with the server";
    EXPECT_NE(serve(), nullptr) << "and free for a new one";
}

TEST_F(KTMessagePortTest, AServerMayBeReleasedByItsOwnCallback)
{
    KTMessagePort* server = nullptr;
    {
        // The callback holds the only reference, so its release ends the port there.
        ScopedPool inner;
        server = serve();
        ASSERT_NE(server, nullptr);
        server->retain();
    }
    gReleaseInCallback = server;
    KTMessagePort* client = connect();
    EXPECT_EQ(textOfData(client->sendMessage(dataOfText("release"), 5.0)), "reply:release");
    // The port has to outlast the callback just long enough to deliver the reply above, and be
    // gone for the next request.
    EXPECT_EQ(exceptionOf([&] { client->sendMessage(dataOfText("after"), 5.0); }), "KTMessagePortDisconnectException");
}

TEST_F(KTMessagePortTest, NamesAreLimitedAndUnique)
{
    // 255 characters is the longest name that passes the check for less than 256, and one more
    // must fail both when registering and when connecting.
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    KTMessagePort* server = KTMessagePort::registerMessagePortWithName(str(longest.c_str()), answer, 65536, 31, nullptr);
    EXPECT_NE(server, nullptr);
    EXPECT_NE(KTMessagePort::connectToMessagePortWithName(str(longest.c_str())), nullptr);
    for (auto attempt : std::vector<std::function<void()>>{
             [&] { KTMessagePort::registerMessagePortWithName(str(tooLong.c_str()), answer, 65536, 31, nullptr); },
             [&] { KTMessagePort::connectToMessagePortWithName(str(tooLong.c_str())); },
         }) {
        std::string failure = exceptionOf(attempt);
        EXPECT_NE(failure.find("KTAssertionException"), std::string::npos) << failure;
        EXPECT_NE(failure.find("name->getLength() < 256"), std::string::npos) << failure;
    }
    // A null name trips an assertion of its own whose expression is just "name", so the reason
    // ends in ": name."
    EXPECT_NE(exceptionOf([] { KTMessagePort::connectToMessagePortWithName(nullptr); }).find(": name."), std::string::npos);
    // The first server is still held by the pool, so its name is taken. That is reported by null,
    // whereas a name that breaks the limits raises.
    EXPECT_EQ(KTMessagePort::registerMessagePortWithName(str(longest.c_str()), answer, 65536, 31, nullptr), nullptr)
        << "a name in use";
    EXPECT_EQ(connect(), nullptr) << "nobody serves this name";
}

TEST_F(KTMessagePortTest, ARuntimeFolderOthersMayEnterIsNotUsed)
{
    // The root is made private first, so that only the mode of the folder inside it can be the
    // cause of the refusal.
    chmod(root.c_str(), 0700);
    const std::string open = root + "/zephra-ports";
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    // The umask may have narrowed the mode given to mkdir, so it is set again explicitly.
    chmod(open.c_str(), 0777);
    EXPECT_EQ(serve(), nullptr);
    EXPECT_EQ(connect(), nullptr);
}

TEST_F(KTMessagePortTest, TwoProcessesExchangeRequestsAndReplies)
{
    // The peer finds the port name in the environment it inherits. It must be set before the peer
    // starts and is removed afterwards, so that it doesn't linger in this process.
    setenv("ZEPHRA_TEST_PORT_NAME", name.c_str(), 1);
    KTRef<KTTask> peer = KTRef<KTTask>::adopt(KTNewObject<KTTask>());
    // The link leads to the running test program itself, which is started again with a filter that
    // picks only the serving test.
    peer->setExecutablePath(KTFilePathForSystemPath(std::filesystem::read_symlink("/proc/self/exe").c_str()));
    peer->setArguments(KTList::createWithObjects(str("--gtest_filter=KTMessagePortPeer.DISABLED_ServeUntilQuit"),
        str("--gtest_also_run_disabled_tests"), nullptr));
    KTRef<KTPipe> output = KTRef<KTPipe>::adopt(KTNewObject<KTPipe>());
    peer->setStandardOutPipe(output.get());
    {
        // The peer runs its one test whole and once, not the shard of it this
        // process runs.
        KTUnshardedScope unsharded;
        peer->run();
    }
    // The output is drained in the background, since a peer that filled the pipe would otherwise
    // block. It also explains a failure in the messages below.
    output->readInBackground(false);
    unsetenv("ZEPHRA_TEST_PORT_NAME");

    KTMessagePort* client = nullptr;
    // The peer needs time to start and register, so connecting is retried for about 30 seconds
    // (3000 tries, 10 ms apart), but not once the peer has exited.
    for (int i = 0; i < 3000 && !client && peer->isRunning(); ++i) {
        client = connect();
        if (!client)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(client, nullptr) << textOfData(output->readData());

    EXPECT_EQ(textOfData(client->sendMessage(dataOfText("hello"), 10.0)), "reply:hello");
    // The callback answers with its own process id, so a match with the task's id shows that the
    // other process served the request.
    EXPECT_EQ(textOfData(client->sendMessage(dataOfText("pid"), 10.0)), std::to_string(peer->getProcessIdentifier()));
    EXPECT_EQ(exceptionOf([&] { client->sendMessage(dataOfText("slow"), 0.05); }), "KTMessagePortTimeoutException");
    // The answer to "slow" is still on its way when this is sent, so dropping late replies is
    // checked across processes too.
    EXPECT_EQ(textOfData(client->sendMessage(dataOfText("quit"), 10.0)), "reply:quit");

    for (int i = 0; i < 3000 && peer->isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(peer->isRunning());
    // The peer exits with 0 only if its own expectations held, among them that it was asked to
    // quit.
    EXPECT_EQ(peer->getTerminationStatus(), 0) << textOfData(output->readData());
    EXPECT_EQ(exceptionOf([&] { client->sendMessage(dataOfText("late"), 1.0); }), "KTMessagePortDisconnectException");
}

// The other process of the test above; skipped unless that test starts it.
TEST(KTMessagePortPeer, DISABLED_ServeUntilQuit)
{
    const char* name = std::getenv("ZEPHRA_TEST_PORT_NAME");
    // Running the disabled tests by hand sets no port name, and there is nobody to serve then.
    if (!name)
        GTEST_SKIP();
    ScopedPool pool;
    KTMessagePort* server = KTMessagePort::registerMessagePortWithName(str(name), answer, 65536, 63, nullptr);
    ASSERT_NE(server, nullptr);
    server->retain();
    // Gives up after about 30 seconds (6000 times 5 ms), so a peer whose parent has died doesn't
    // stay around. The expectation below then fails.
    for (int i = 0; i < 6000 && !gQuitRequested; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(gQuitRequested.load());
    server->release();
}

TEST(KTMessagePortSupport, TransitionVectorsHoldTheFunctionAndThemselves)
{
    void* function = reinterpret_cast<void*>(&answer);
    void** block = static_cast<void**>(_KT_NewCFMFromMachO(function));
    EXPECT_EQ(block[0], function);
    // The second word holds the address of the block itself, not that of the function.
    EXPECT_EQ(block[1], static_cast<void*>(block));
    _KT_DisposeCFMFromMachO(block);
    KTData* data = KTMessagePort::createDataWithLength(12);
    EXPECT_EQ(data->getLength(), 12);
}
