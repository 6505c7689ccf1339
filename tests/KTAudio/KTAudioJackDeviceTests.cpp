// The hardware device over a JACK server through the program's own client
// (PlatformJackAudioSystem), as zephra plays live: a dummy JACK server of the
// test's own (a period of 256 frames), a recorder of the test's that hears the
// device and changes the server's period, and JACK's whole process thread
// under the real-time check while it plays. Skipped only where no JACK server
// can be started.
#include "KTAudioJackServerTestSupport.h"

#include "KTAudio/Devices/KTAudioHALDevice.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "Platform/Audio/PlatformJackAudioSystem.h"
#include "Support/JackRecorder.h"
#include "Support/WaitUntil.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include <unistd.h>

namespace {

// Plays a level of 0.25 on every channel. Asked to, it puts the thread it
// runs on under the real-time check for good: from then on every cycle of
// that thread is checked whole, what the audio system does around the
// device's I/O procedure (JACK's process callback) included, not only the
// processing cycle the device checks itself. Asked, it takes the thread out
// again in its next call, before the thread ends.
class JackThreadWatcher : public KTAudioProcessor {
public:
    void processSamples(float**, float** output, int32_t frames) override
    {
        const bool watch = shouldWatch.load();
        if (watch && !_scope) {
            _scope = ::new (_scopeStorage) KTRealTimeScope;
            thread.store(int(gettid()));
            isWatching.store(true);
        } else if (!watch && _scope) {
            _scope->~KTRealTimeScope();
            _scope = nullptr;
            isWatching.store(false);
        }
        if (_scope && int(gettid()) != thread.load())
            otherThreadCalls.fetch_add(1);
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int32_t k = 0; k < frames; ++k)
                output[c][k] = 0.25f;
        lastFrames.store(frames);
        calls.fetch_add(1);
    }

    // Asks the thread out of the check and waits until it is: before the
    // device stops, since the thread's end runs work the check forbids.
    void stopWatching()
    {
        shouldWatch.store(false);
        waitUntil([this] { return !isWatching.load(); }, std::chrono::seconds(5));
    }

    std::atomic<bool> shouldWatch{false};
    std::atomic<bool> isWatching{false};
    std::atomic<int> thread{0};
    std::atomic<int> otherThreadCalls{0};
    std::atomic<int> lastFrames{0};
    std::atomic<int64_t> calls{0};

private:
    alignas(KTRealTimeScope) unsigned char _scopeStorage[sizeof(KTRealTimeScope)];
    KTRealTimeScope* _scope = nullptr;
};

// What the kernel counts of a thread of the process so far: the reads and
// writes it asked for (files, pipes, sockets, terminals), and the times it
// gave up its processor to wait (for its next cycle, a lock, a sleep, I/O).
struct ThreadKernelCounts {
    long long reads = -1;
    long long writes = -1;
    long long waits = -1;

    static ThreadKernelCounts of(int thread)
    {
        ThreadKernelCounts counts;
        const std::string task = "/proc/self/task/" + std::to_string(thread);
        std::ifstream io(task + "/io");
        std::string key;
        long long value = 0;
        while (io >> key >> value) {
            if (key == "syscr:")
                counts.reads = value;
            else if (key == "syscw:")
                counts.writes = value;
        }
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                counts.waits = std::stoll(line.substr(line.find(':') + 1));
        return counts;
    }
};

class JackDeviceTest : public JackServerAudioTest {
protected:
    std::unique_ptr<PlatformAudioSystem> openSystem() override { return PlatformJackAudioSystem::createIfServerRuns(); }
};

} // namespace

// The device plays on the server's period, follows two changes of it, and
// is heard at each. Meanwhile JACK's process thread, in every cycle from the
// server's callback down to the processor and back, allocates nothing, takes
// no framework lock, logs nothing, raises nothing and reads or writes
// nothing; while the device plays it waits once a cycle, for the next one,
// and for nothing else (a lock, a sleep).
TEST_F(JackDeviceTest, JacksProcessThreadDoesNoForbiddenWorkWhileTheDevicePlaysThroughPeriodChanges)
{
    KTAudioHALDevice::registerHardwareDevices();
    KTList* devices = KTAudioDevice::getDevices();
    ASSERT_GT(devices->getCount(), 0) << reported.takeText();
    auto* device = static_cast<KTAudioHALDevice*>(devices->getObjectAtIndex(0));
    device->loadDriver();
    ASSERT_TRUE(device->isDriverLoaded()) << textOf(device->getErrorDescription());
    EXPECT_EQ(device->getBufferSize(), 256) << "the server's period";
    KTRef<JackThreadWatcher> watcher = KTRef<JackThreadWatcher>::adopt(KTNewObject<JackThreadWatcher>());
    watcher->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTAudioProcessor::connectProcessors(watcher.get(), device);

    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    device->run();
    ASSERT_TRUE(device->isRunning()) << textOf(device->getErrorDescription());
    ASSERT_TRUE(recorder.connectFrom("Zephra:output_1"));
    // However the test ends, the thread has left the check before the device stops.
    struct WatchEnd {
        JackThreadWatcher* watcher;
        ~WatchEnd() { watcher->stopWatching(); }
    } watchEnd{watcher.get()};
    watcher->shouldWatch.store(true);
    ASSERT_TRUE(idleUntil([&] { return watcher->isWatching.load(); }));
    const int thread = watcher->thread.load();
    const ThreadKernelCounts before = ThreadKernelCounts::of(thread);
    ASSERT_GE(before.reads, 0) << "the kernel counts the thread's reads and writes";
    ASSERT_GE(before.waits, 0) << "the kernel counts the thread's waits";

    for (const int frames : {256, 512, 128}) {
        SCOPED_TRACE("a period of " + std::to_string(frames) + " frames");
        if (frames != device->getBufferSize()) {
            ASSERT_TRUE(recorder.setServerBufferSize(jack_nframes_t(frames)));
            // Some cycles of the new period are played: the restart is behind.
            int64_t firstAtNewPeriod = -1;
            ASSERT_TRUE(idleUntil([&] {
                if (firstAtNewPeriod < 0 && watcher->lastFrames.load() == frames)
                    firstAtNewPeriod = watcher->calls.load();
                return device->isRunning() && firstAtNewPeriod >= 0 && watcher->calls.load() > firstAtNewPeriod + 5;
            })) << "the device plays at the new period";
            EXPECT_EQ(device->getBufferSize(), frames);
        }
        recorder.forget();
        ASSERT_TRUE(waitUntil([&] { return recorder.getLastSample() == 0.25f; })) << "the recorder hears the device";
        EXPECT_TRUE(recorder.isConnected());
        // A hundred cycles, each a call of the processor, each a wait of the
        // thread for the next. The cycles are counted around the waits, so
        // that one cycle more may be seen at either end, never one less.
        const int64_t firstCall = watcher->calls.load();
        const long long waitsBefore = ThreadKernelCounts::of(thread).waits;
        ASSERT_TRUE(idleUntil([&] { return watcher->calls.load() >= firstCall + 100; }));
        const long long waits = ThreadKernelCounts::of(thread).waits - waitsBefore;
        const int64_t cycles = watcher->calls.load() - firstCall;
        EXPECT_LE(waits, cycles + 2) << "the thread waits for nothing but its next cycle";
    }
    const ThreadKernelCounts after = ThreadKernelCounts::of(thread);

    watcher->stopWatching();
    ASSERT_FALSE(watcher->isWatching.load());
    device->stop();
    device->unloadDriver();
    device->disconnect();
    EXPECT_EQ(watcher->otherThreadCalls.load(), 0) << "one process thread played throughout, under the check";
    EXPECT_EQ(after.reads, before.reads) << "reads on the process thread";
    EXPECT_EQ(after.writes, before.writes) << "writes on the process thread";
    // What the real-time check finds fails the test where it happens, with
    // the thread's stack.
}

// The server goes away while the device plays and is started again under its
// name, with another period: the device stops and says why. Reloading its
// driver, as the audio alert's "Reload device driver" does (unload, load,
// run), leaves it unloaded while no server answers; once one does, the
// driver loads on it, the device takes the new period, runs, renders and is
// heard, its outputs connected to the server's playback ports again.
TEST_F(JackDeviceTest, ReloadingTheDriverAfterTheServerIsStartedAgainBringsTheSoundBack)
{
    KTAudioHALDevice::registerHardwareDevices();
    KTList* devices = KTAudioDevice::getDevices();
    ASSERT_GT(devices->getCount(), 0) << reported.takeText();
    auto* device = static_cast<KTAudioHALDevice*>(devices->getObjectAtIndex(0));
    device->loadDriver();
    ASSERT_TRUE(device->isDriverLoaded()) << textOf(device->getErrorDescription());
    KTRef<JackThreadWatcher> player = KTRef<JackThreadWatcher>::adopt(KTNewObject<JackThreadWatcher>());
    player->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTAudioProcessor::connectProcessors(player.get(), device);
    device->run();
    ASSERT_TRUE(device->isRunning()) << textOf(device->getErrorDescription());
    ASSERT_TRUE(idleUntil([&] { return player->calls.load() > 0; }));
    // MIDI listens on the same server, with clients of its own there.
    struct MidiClosed {
        ~MidiClosed() { KTMidiPort::closeMidi(); }
    } midiClosed;
    KTMidiPort::getSources();

    server->stop();
    ASSERT_TRUE(idleUntil([&] { return !device->isRunning(); })) << "the device stops when its server goes";
    EXPECT_TRUE(device->isGone());
    EXPECT_EQ(textOf(device->getErrorDescription()), "The JACK server went away.");
    auto reload = [&] {
        if (device->isDriverLoaded())
            device->unloadDriver();
        device->loadDriver();
        if (device->isDriverLoaded())
            device->run();
    };
    reload();
    EXPECT_FALSE(device->isDriverLoaded()) << "no server answers yet";
    EXPECT_FALSE(device->isRunning());

    const std::vector<std::string> longerPeriod = {"-p", "512"};
    ASSERT_TRUE(server->startAgain(&longerPeriod)) << server->getOutput();
    reload();
    ASSERT_TRUE(device->isDriverLoaded()) << reported.takeText();
    ASSERT_TRUE(device->isRunning()) << textOf(device->getErrorDescription()) << reported.takeText();
    EXPECT_FALSE(device->isGone());
    EXPECT_EQ(device->getBufferSize(), 512) << "the new server's period";
    ASSERT_TRUE(idleUntil([&] { return player->lastFrames.load() == 512; })) << "the device renders at the new period";
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.connectFrom("Zephra:output_1"));
    EXPECT_TRUE(waitUntil([&] { return recorder.getLastSample() == 0.25f; })) << "the recorder hears the device";
    EXPECT_TRUE(recorder.isConnectedBetween("Zephra:output_1", "system:playback_1"));
    EXPECT_TRUE(recorder.isConnectedBetween("Zephra:output_2", "system:playback_2"));
    // MIDI opens again on the new server, its clients on the gone one closed
    // before the reload opened the device's.
    KTMidiPort::getSources();
    KTMidiPort::closeMidi();
    device->stop();
    device->unloadDriver();
    device->disconnect();
}
