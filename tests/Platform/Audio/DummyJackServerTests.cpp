// The tests' own JACK server, where libjack's registry of servers is full of
// places held by servers whose process has ended (killed, as a crashed test
// run's or a user's may be): a new server still starts, at once.
#include "Support/DummyJackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(DummyJackServerTest, PlacesOfServersWhoseProcessEndedAreTakenByANewServer)
{
    // A first server makes the registry, if there was none.
    DummyJackServer first;
    if (!first.isStarted())
        GTEST_SKIP() << first.getWhyNotStarted();
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);

    // Every free place is taken in the name of the process that ended.
    std::vector<size_t> taken;
    {
        JackServerRegistry registry;
        ASSERT_TRUE(registry.isOpen());
        for (size_t place = 0; place < JackServerRegistry::kPlaces; ++place)
            if (registry.getPid(place) == 0 && registry.setPlace(place, ended, "jack-0:zephra-test-ended:"))
                taken.push_back(place);
    }
    if (taken.empty())
        GTEST_SKIP() << "every place is held by a running server";

    // Other test processes' servers may end meanwhile and free a place of
    // their own; alone, the new server finds only the places taken above.
    DummyJackServer second;
    EXPECT_TRUE(second.isStarted()) << second.getWhyNotStarted();

    JackServerRegistry registry;
    ASSERT_TRUE(registry.isOpen());
    for (size_t place : taken)
        if (registry.getPid(place) == ended)
            registry.setPlace(place, 0, "");
}

// Places of a lock file of the test's own, so that no other test process's
// servers take part; a lock of another open file stands for another
// program's holder.
class DummyJackServerPlaceTest : public testing::Test {
protected:
    void TearDown() override
    {
        freeElsewhere();
        unlink(_path.c_str());
    }
    // Takes the places [from, to) as another process would.
    void holdElsewhere(int from, int to)
    {
        if (from == to)
            return;
        const int file = open(_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        _others.push_back(file);
        struct flock range = {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = from;
        range.l_len = to - from;
        ASSERT_EQ(fcntl(file, F_OFD_SETLK, &range), 0);
    }
    void freeElsewhere()
    {
        for (int file : _others)
            close(file);
        _others.clear();
    }
    // Whether a lock of the file waits (the kernel lists it with "->").
    bool isALockWaiting() const
    {
        struct stat file;
        if (stat(_path.c_str(), &file) != 0)
            return false;
        const std::string inode = ":" + std::to_string(file.st_ino) + " ";
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find("-> OFDLCK") != std::string::npos && line.find(inode) != std::string::npos)
                return true;
        return false;
    }
    const std::string _path = testing::TempDir() + "zephra-test-places-" + std::to_string(getpid());
    std::vector<int> _others;
};

// A test with several servers at once never waits for a place while it holds
// one: another test doing the same would wait for it in turn, for good.
TEST_F(DummyJackServerPlaceTest, AProcessHoldingAPlaceNeverWaitsForAnother)
{
    struct Case {
        const char* name;
        int heldHere;
    };
    for (const Case& c : {Case{"every place held here", DummyJackServerPlace::kPlaces}, Case{"one here, the rest elsewhere", 1}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<DummyJackServerPlace>> places;
        for (int i = 0; i < c.heldHere; ++i) {
            places.push_back(std::make_unique<DummyJackServerPlace>(_path));
            ASSERT_TRUE(places.back()->hasPlace());
        }
        holdElsewhere(c.heldHere, DummyJackServerPlace::kPlaces);
        auto more = std::async(std::launch::async, [this] { return DummyJackServerPlace(_path).hasPlace(); });
        EXPECT_FALSE(more.get());
        freeElsewhere();
    }
}

TEST_F(DummyJackServerPlaceTest, AProcessHoldingNoneWaitsForAPlaceAnotherFrees)
{
    if (!std::ifstream("/proc/locks"))
        GTEST_SKIP() << "no /proc/locks to see a waiting lock in";
    holdElsewhere(0, DummyJackServerPlace::kPlaces);
    auto taken = std::async(std::launch::async, [this] { return DummyJackServerPlace(_path).hasPlace(); });
    // Until the holder waits for its lock, or has given up without one.
    while (!isALockWaiting() && taken.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    }
    EXPECT_TRUE(isALockWaiting()) << "the holder waits";
    freeElsewhere();
    EXPECT_TRUE(taken.get());
}

} // namespace
