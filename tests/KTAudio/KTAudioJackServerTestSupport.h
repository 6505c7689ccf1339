// The surroundings of the tests of the hardware device on a real audio system:
// those of the device tests, and a dummy JACK server of the test's own (a
// period of 256 frames) with the audio system under test on it as the default
// one. Skipped only where no JACK server can be started (jackd is missing,
// or the machine's places for servers are all taken).
//
//     class MyDeviceTest : public JackServerAudioTest {
//         std::unique_ptr<PlatformAudioSystem> openSystem() override { ... }   // nil: not reachable yet
//     };
#pragma once

#include "KTAudioEngineTestSupport.h"

#include "Support/DummyJackServer.h"
#include "Support/LibraryMessageCollector.h"
#include "Support/WaitUntil.h"

#include <functional>
#include <memory>

class JackServerAudioTest : public AudioEngineTest {
protected:
    // The audio system under test on the test's server; nil while the server
    // cannot be reached yet (a fresh one takes clients a moment after it
    // listens, and longer on a loaded machine).
    virtual std::unique_ptr<PlatformAudioSystem> openSystem() = 0;

    void SetUp() override
    {
        AudioEngineTest::SetUp();
        server = std::make_unique<DummyJackServer>();
        if (!server->isStarted())
            GTEST_SKIP() << server->getWhyNotStarted();
        ASSERT_TRUE(waitUntil([this] { return (system = openSystem()) != nullptr; }))
            << "the audio system does not reach the server:\n"
            << server->getOutput() << reported.takeText();
        PlatformAudioSystem::setDefault(system.get());
    }
    void TearDown() override
    {
        if (system)
            KTAudioDevice::_resetDevices();
        PlatformAudioSystem::setDefault(&audio);
        system.reset();
        server.reset();
        AudioEngineTest::TearDown();
    }
    // Waits for done while the main thread has its idle moments, in which the
    // device carries out what the hardware told it.
    bool idleUntil(const std::function<bool()>& done)
    {
        return waitUntil([&] {
            idle();
            return done();
        });
    }

    // What the audio libraries report, for the failure messages.
    LibraryMessageCollector reported;
    std::unique_ptr<DummyJackServer> server;
    std::unique_ptr<PlatformAudioSystem> system;
};
