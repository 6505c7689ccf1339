// The tests' own JACK server, where libjack's registry of servers is full of
// places held by servers whose process has ended (killed, as a crashed test
// run's or a user's may be): a new server still starts, at once.
#include "Support/DummyJackServer.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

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

// A test with several servers at once, while other test processes hold the
// other places, waits for a place they free, never for one of its own: with
// every place held here, one more holder waits for none.
TEST(DummyJackServerTest, AHolderNeverWaitsForAPlaceThisProcessHolds)
{
    std::vector<std::unique_ptr<DummyJackServerPlace>> places;
    for (int i = 0; i < 6; ++i)
        places.push_back(std::make_unique<DummyJackServerPlace>());
    auto made = std::async(std::launch::async, [] { DummyJackServerPlace one; });
    made.wait();
}

} // namespace
