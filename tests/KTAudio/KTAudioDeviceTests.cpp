// The device's processing cycle (order, load and overload, silence, failures,
// suspension), its configuration and the choice of the default device.
#include "KTAudioEngineTestSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Threads/KTThread.h"
#include "KTFoundation/Values/KTNumber.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

// What the cycle called, in order; written without allocating.
struct CallLog {
    // Holds pointers, not copies, so callers pass string literals, which live as long as the
    // program.
    const char* calls[64];
    int count = 0;
    void add(const char* call) noexcept
    {
        // Entries past the 64th are dropped without a sign. A test that runs many cycles must
        // reset the log in time or its expected list comes up short.
        if (count < 64)
            calls[count++] = call;
    }
    // Builds strings and so allocates; call it after the cycle, not from within one.
    std::vector<std::string> get() const { return std::vector<std::string>(calls, calls + count); }
};
// Shared by the processors and the delegate below, so that their calls land in one sequence and
// their relative order can be compared.
CallLog gCalls;

// The chain's last processor: takes the device's input first, then fills its
// output with a constant.
class ConstantSource : public KTAudioProcessor {
public:
    // 0.5 has an exact float representation, so the tests may compare output samples with
    // EXPECT_EQ as well as with a tolerance.
    float value = 0.5f;
    bool raises = false;
    // A C++ exception of a library the processor calls, not a raise.
    bool throwsForeign = false;
    bool canTakeSamples() override { return true; }
    void takeSamples(float**, int32_t, double, KTAudioChannelFormat, KTAudioProcessor*) override { gCalls.add("takeSamples"); }
    void processSamples(float**, float** output, int32_t frames) override
    {
        gCalls.add("processSamples");
        if (raises) {
            // Raising does work that the real-time check would report. The suspension covers just
            // this block, so the rest of the cycle stays under the check.
            KTRealTimeCheckSuspension raising;
            KTException::raiseFormat(KTSTR("KTTestException"), "broken");
        }
        if (throwsForeign) {
            KTRealTimeCheckSuspension throwing;
            throw std::runtime_error("library failure");
        }
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int k = 0; k < frames; ++k)
                output[c][k] = value;
    }
};

// A sink after the device that wants its input pushed.
class PushedSink : public KTAudioProcessor {
public:
    void takeInput(int32_t, double, KTAudioChannelFormat, KTAudioProcessor*) override { gCalls.add("takeInput"); }
};

class RecordingDelegate : public KTAudioTimeManagerDelegate {
public:
    void audioTimeManagerWillStartProcessing(KTAudioTimeManager*, int32_t) override { gCalls.add("willStartProcessing"); }
    void audioTimeManagerDidStopProcessing(KTAudioTimeManager*) override { gCalls.add("didStopProcessing"); }
};

// A device whose graph the test starts and whose cycles it runs by hand.
class CycleDevice : public KTAudioDevice {
public:
    // Writes the fields directly, so the setters' lists of permitted values play no part. With 2
    // channels and 64 frames, outputAt(1, 63) is the very last sample of a cycle.
    CycleDevice()
    {
        _outputChannelCount = 2;
        _sampleFramesPerCycle = 64;
    }
    int32_t getMaximumInputChannelCount() override { return 8; }
    int32_t getMaximumOutputChannelCount() override { return 8; }
    // Prepares the graph, with the device as both arguments, before it counts as running. There is
    // no driver or thread behind it: cycles happen when a test calls for one.
    void start()
    {
        _deviceWillRun(this, this);
        _isRunning = true;
    }
    // The mirror image of start(): the running flag falls first, then the graph is told. TearDown
    // calls this for each test, so it also runs on a device that was never started or is already
    // halted.
    void halt()
    {
        _isRunning = false;
        _deviceDidStop(this, this);
    }
    // The cycle as a client device's own, which reports the exception.
    bool clientCycle() { return _processBuffersForFrames(_sampleFramesPerCycle, true); }
    // Reads the device's buffers with no bounds check. They exist from start() on and are gone
    // after a change of the channel count, so read only while the device is started.
    float outputAt(int channel, int frame) const { return _deviceOutputBuffers[channel][frame]; }
    // Puts a known value in the buffers before a cycle, so that a test can tell samples the cycle
    // wrote from samples it left alone.
    void fillOutput(float value)
    {
        for (int c = 0; c < _outputChannelCount; ++c)
            for (int k = 0; k < _deviceBufferFrames; ++k)
                _deviceOutputBuffers[c][k] = value;
    }
};

// A device for the default-device logic: loads or refuses by script.
class ScriptedDevice : public KTAudioDevice {
public:
    std::string name;
    bool canLoad = true;
    bool canUnload = true;
    bool loaded = false;
    int setups = 0;
    KTString* getName() override { return KTString::createWithCString(name.c_str()); }
    // Failure is not returned: it shows in isDriverLoaded() staying false and in the description,
    // which the alerts then quote.
    void loadDriver() override
    {
        if (canLoad)
            loaded = true;
        else
            appendErrorDescription(KTSTR("Broken."));
    }
    // A refusal leaves no description, which is why the alert for it reads "No specific error."
    void unloadDriver() override
    {
        if (canUnload)
            loaded = false;
    }
    bool isDriverLoaded() override { return loaded; }
    // Counts the calls, so that tests can tell a device that was loaded and set up from one that
    // was merely picked.
    void setupFromDefaults() override { ++setups; }
};

// Readings for the cycle clock: each cycle takes two, its begin and its end. In {0.5, 1.0, 1.04,
// 2.0} the first cycle runs from 0.5 to 1.0 and the second from 1.04 to 2.0. Set the index back to
// 0 whenever the list is replaced.
std::vector<double> gClockTimes;
size_t gClockIndex = 0;
// Once the list is used up, time stands still at the last reading. The list must hold at least one
// value before this is installed, since back() on an empty vector is undefined.
double scriptedClock()
{
    return gClockIndex < gClockTimes.size() ? gClockTimes[gClockIndex++] : gClockTimes.back();
}

// Gives each test a stopped stereo device fed by a ConstantSource. Tests start the device
// themselves, so they can change the graph or the clock first.
class KTAudioDeviceTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        gCalls = CallLog();
        device = keep(new CycleDevice);
        device->_initNewObject();
        source = KTNewObject<ConstantSource>();
        source->setOutputChannelFormat(KTAudioChannelFormatStereo);
        KTAudioProcessor::connectProcessors(source, device);
        // Gives up the fixture's own reference; the connection to the device now keeps the source
        // alive. A test that disconnects the source must therefore retain it first, or the pointer
        // in the fixture dangles.
        source->release();
    }
    void TearDown() override
    {
        // The tests' delegates live on their stacks.
        KTAudioTimeManager::getTimeManager()->setAudioTimeManagerDelegate(nullptr);
        // The device stops before its connections go, and both happen before the base class takes
        // down what the engine tests share.
        device->halt();
        device->disconnect();
        AudioEngineTest::TearDown();
    }
    // Runs one cycle under real-time conditions on the calling thread and returns what the device
    // reported: false when processing is disabled, true for a cycle that ran, even one in which
    // the chain raised.
    bool cycle()
    {
        bool processed = false;
        runAsAudioThread([&] { processed = device->_processBuffers(); });
        return processed;
    }

    CycleDevice* device = nullptr;
    ConstantSource* source = nullptr;
};

} // namespace

TEST_F(KTAudioDeviceTest, TheCycleBracketsInputPushAndPullWithTheSliceCalls)
{
    // adopt takes over the reference that KTNewObject returns, so the sink is released at the end
    // of the scope. It has to be disconnected from the device before that.
    KTRef<PushedSink> sink = KTRef<PushedSink>::adopt(KTNewObject<PushedSink>());
    KTAudioProcessor::connectProcessors(device, sink.get());
    RecordingDelegate delegate;
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setAudioTimeManagerDelegate(&delegate);
    {
        LogCapture quiet;
        manager->play();
    }
    device->start();
    EXPECT_TRUE(cycle());
    // The push to the processor after the device comes before the pull from the one in front of
    // it, and the delegate's two calls enclose both. Anything the delegate prepares is thus ready
    // for takeInput already.
    EXPECT_EQ(gCalls.get(), (std::vector<std::string>{"willStartProcessing", "takeInput", "takeSamples", "processSamples",
                                "didStopProcessing"}));
    EXPECT_FLOAT_EQ(device->outputAt(1, 63), 0.5f);
    // The processing state must not outlast the cycle.
    EXPECT_FALSE(manager->isProcessing());
    device->halt();
    KTAudioProcessor::disconnectProcessors(device, sink.get());
}

TEST_F(KTAudioDeviceTest, TwoOverloadedCyclesSkipTheNextPullWhichDeliversSilence)
{
    // Cycle ends 1 s apart; the second and third cycles work 0.96 and 0.97 of that.
    gClockTimes = {0.5, 1.0, 1.04, 2.0, 2.03, 3.0, 3.9, 4.0, 4.9, 5.0};
    gClockIndex = 0;
    KTAudioDevice::_setCycleClock(&scriptedClock);
    device->start();
    for (int i = 0; i < 3; ++i)
        cycle();
    // The first cycle works from 0.5 to 1.0 and has no earlier end to be measured against; it does
    // not count. The second, 1.04 to 2.0, and the third, 2.03 to 3.0, do.
    EXPECT_EQ(device->getOverloadCount(), 2);
    EXPECT_TRUE(device->skipsProcessing());
    // The load is that of the last cycle alone: (3.0 - 2.03) / (3.0 - 2.0) = 0.97. A mean of the
    // two overloaded cycles would be 0.965 and fail here.
    EXPECT_NEAR(device->getSystemLoad(), 0.97f, 1e-5);

    gCalls = CallLog();
    // 0.25 is neither silence nor the source's 0.5, so a zero afterwards proves that the skipped
    // cycle cleared the buffer itself.
    device->fillOutput(0.25f);
    cycle();
    EXPECT_TRUE(gCalls.get().empty()) << "the skipped cycle pulled";
    EXPECT_EQ(device->outputAt(0, 0), 0.0f) << "a skipped cycle repeats nothing";
    // The skipped cycle reads 3.9 and 4.0, a load of 0.1, and takes the skip back, so the cycle
    // after it pulls again.
    EXPECT_FALSE(device->skipsProcessing());
    cycle();
    EXPECT_EQ(gCalls.get(), (std::vector<std::string>{"takeSamples", "processSamples"}));
}

// After an overload, cycles that come back to back (a JACK server catching
// up after an xrun) each take a sliver of their period: the first is skipped
// and the next plays again, not one silent cycle after another.
TEST_F(KTAudioDeviceTest, CyclesThatComeBackToBackAfterAnOverloadPlayAgainAtOnce)
{
    // The first six readings bring about the overload as in the test before. Then three cycles of
    // 10 microseconds follow without a gap. Measured against the distance between their ends, each
    // would have a load of 1.0; but 64 frames last about 1.45 ms at 44.1 kHz, of which 10
    // microseconds are under one percent.
    gClockTimes = {0.5, 1.0, 1.04, 2.0, 2.03, 3.0, 3.0, 3.00001, 3.00001, 3.00002, 3.00002, 3.00003};
    gClockIndex = 0;
    KTAudioDevice::_setCycleClock(&scriptedClock);
    device->start();
    for (int i = 0; i < 3; ++i)
        cycle();
    ASSERT_TRUE(device->skipsProcessing());
    gCalls = CallLog();
    cycle();
    EXPECT_TRUE(gCalls.get().empty()) << "the cycle after the overload is skipped";
    EXPECT_FALSE(device->skipsProcessing());
    // Two cycles, because a wrongly measured load in the first would only show as a skip in the
    // second.
    for (int i = 0; i < 2; ++i) {
        gCalls = CallLog();
        cycle();
        EXPECT_EQ(gCalls.get(), (std::vector<std::string>{"takeSamples", "processSamples"})) << "cycle " << i;
        EXPECT_FLOAT_EQ(device->outputAt(1, 63), 0.5f);
    }
}

TEST_F(KTAudioDeviceTest, IgnoringUnderrunsNeverSkips)
{
    KTAudioDevice::setIgnoreBufferUnderruns(true);
    EXPECT_TRUE(prefs()->getBoolValueForKey(KTSTR("KTDefaultAudioIgnoreBufferUnderruns")));
    // Cycles two to five have loads of 0.96, 0.97, 0.96 and 0.98. Without the setting, the second
    // and third would already make the device skip the fourth.
    gClockTimes = {0.5, 1.0, 1.04, 2.0, 2.03, 3.0, 3.04, 4.0, 4.02, 5.0};
    gClockIndex = 0;
    KTAudioDevice::_setCycleClock(&scriptedClock);
    device->start();
    for (int i = 0; i < 5; ++i)
        cycle();
    EXPECT_EQ(device->getOverloadCount(), 0);
    // The value is a std::string so that the comparison goes by text; two const char pointers
    // would be compared by address.
    EXPECT_EQ(std::count(gCalls.calls, gCalls.calls + gCalls.count, std::string("processSamples")), 5);
}

TEST_F(KTAudioDeviceTest, ADisabledCycleTouchesNothing)
{
    // With a delegate set and the manager playing, an empty log shows that a disabled cycle leaves
    // out the delegate's calls too, not just the pull.
    RecordingDelegate delegate;
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    manager->setAudioTimeManagerDelegate(&delegate);
    {
        LogCapture quiet;
        manager->play();
    }
    device->start();
    device->fillOutput(7.0f);
    KTAudioDevice::disableProcessing();
    // Disabling is counted: after two calls one reenable leaves a count of one, and the cycle is
    // still refused. Each disable needs its own reenable, and as the count belongs to the class, a
    // missing one would stop other devices as well.
    KTAudioDevice::disableProcessing();
    EXPECT_FALSE(cycle());
    KTAudioDevice::reenableProcessing();
    EXPECT_FALSE(cycle()) << "nesting: the outer disable still holds";
    EXPECT_TRUE(gCalls.get().empty());
    // The old 7.0 is still there: a disabled cycle does not write silence, unlike a skipped cycle
    // or one without a source.
    EXPECT_EQ(device->outputAt(0, 5), 7.0f);
    EXPECT_EQ(device->getSystemLoad(), 0.0f);
    KTAudioDevice::reenableProcessing();
    EXPECT_TRUE(cycle());
    EXPECT_EQ(device->outputAt(0, 5), 0.5f);
}

TEST_F(KTAudioDeviceTest, WithoutAPreviousProcessorTheOutputIsSilence)
{
    device->start();
    device->fillOutput(3.0f);
    // The disconnect drops the reference that kept the source alive. This one bridges the gap
    // until the source is connected again.
    source->retain();
    KTAudioProcessor::disconnectProcessors(source, device);
    cycle();
    EXPECT_EQ(device->outputAt(1, 10), 0.0f);
    KTAudioProcessor::connectProcessors(source, device);
    source->release();
}

TEST_F(KTAudioDeviceTest, ARaiseInTheChainPostsOneNotificationRestoresTheStateAndSilences)
{
    observe("KTAudioDeviceProcessingExceptionNotification");
    device->start();
    source->raises = true;
#if defined(__x86_64__) || defined(__i386__)
    // MXCSR holds the SSE rounding and denormal modes of the current thread. A cycle that changes
    // them must put them back even when an exception cuts it short, or later arithmetic on this
    // thread would give different results. The cycle runs on this same thread, so the two values
    // can be compared.
    const unsigned int before = _mm_getcsr();
#endif
    {
        LogCapture quiet;
        // A raise does not make the cycle count as refused: it still returns true, with silence in
        // the output.
        EXPECT_TRUE(cycle());
    }
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(_mm_getcsr(), before);
#endif
    EXPECT_EQ(device->outputAt(0, 0), 0.0f);
    EXPECT_FALSE(KTAudioTimeManager::getTimeManager()->isProcessing());
    EXPECT_EQ(recorder->count("KTAudioDeviceProcessingExceptionNotification"), 0) << "delivered on the main thread, later";
    // Lets the main thread handle what is pending; the notification arrives during this call.
    idle();
    EXPECT_EQ(recorder->count("KTAudioDeviceProcessingExceptionNotification"), 1);
    EXPECT_EQ(recorder->senders.back(), device);

    source->raises = false;
    cycle();
    EXPECT_EQ(device->outputAt(0, 0), 0.5f) << "the next cycle runs normally";
}

namespace {
// What the application reads from the exception notification: the reason of
// the exception under "exception", taken when the notification arrives.
class ExceptionReader : public KTObject {
public:
    // Adds one entry to each list per notification, so the length of a list is the number of
    // notifications. A missing exception is recorded as empty strings. The texts are copied here,
    // so nothing depends on how long the exception lives.
    void handleNotification(KTNotification* notification) override
    {
        KTDictionary* info = notification->getUserInfo();
        hadUserInfo.push_back(info != nullptr);
        auto* exception = info ? KTCast<KTException>(info->getObjectForKey(KTSTR("exception"))) : nullptr;
        reasons.push_back(exception ? textOf(exception->getReason()) : "");
        names.push_back(exception ? textOf(exception->getName()) : "");
    }
    std::vector<bool> hadUserInfo;
    std::vector<std::string> reasons;
    std::vector<std::string> names;
};
} // namespace

TEST_F(KTAudioDeviceTest, AClientDevicesCycleCarriesTheExceptionAndTheBaseCycleAnEmptyUserInfo)
{
    struct Case {
        const char* label;
        // False selects the other failure, the foreign C++ exception; each case has exactly one of
        // the two.
        bool raises;
        bool clientCycle;
        bool onItsOwnThread;
        // Empty name and reason mean that the user info must be there but carry no exception.
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"a raise in the device's cycle: an empty user info", true, false, false, "", ""},
        {"a raise in the device's cycle on its own thread", true, false, true, "", ""},
        {"a raise, a client's cycle on the main thread", true, true, false, "KTTestException", "broken"},
        // The audio thread's pool lets go of what the cycle made before the
        // main thread hears of it.
        {"a raise, a client's cycle on its own thread", true, true, true, "KTTestException", "broken"},
        {"a C++ exception in a client's cycle: an empty user info", false, true, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KTRef<ExceptionReader> reader = KTRef<ExceptionReader>::adopt(KTNewObject<ExceptionReader>());
        // Observes this device alone. The reader belongs to one case and is unregistered before
        // its reference goes away.
        KTNotificationCenter::getDefaultCenter()->registerObserver(reader.get(),
            KTSTR("KTAudioDeviceProcessingExceptionNotification"), device);
        device->start();
        source->raises = c.raises;
        source->throwsForeign = !c.raises;
        {
            LogCapture quiet;
            if (c.onItsOwnThread) {
                std::thread audio([this, &c] {
                    // Prepared as a device's I/O thread is, before its first cycle.
                    KTThread::prepareCurrentThread();
                    // Created by hand instead of through the scoped class so that its count can be
                    // read before it is released.
                    KTAutoreleasePool* threadPool = KTNewObject<KTAutoreleasePool>();
                    threadPool->setCapacity(64);
                    runAsAudioThread([&] { c.clientCycle ? device->clientCycle() : device->_processBuffers(); });
                    EXPECT_EQ(threadPool->getCollectedCount(), 0) << "the cycle let go of what it made";
                    threadPool->release();
                });
                // Joining first makes sure that the cycle is over before the source's flags are
                // reset and before the main thread delivers the notification.
                audio.join();
            } else {
                runAsAudioThread([&] { c.clientCycle ? device->clientCycle() : device->_processBuffers(); });
            }
        }
        source->raises = false;
        source->throwsForeign = false;
        idle();
        KTNotificationCenter::getDefaultCenter()->unregisterObserver(reader.get(), nullptr, nullptr);
        // Stops the test before the accesses to element 0 if nothing arrived, and also catches a
        // second notification for the same exception.
        ASSERT_EQ(reader->reasons.size(), 1u);
        EXPECT_TRUE(reader->hadUserInfo[0]);
        EXPECT_EQ(reader->names[0], c.name);
        EXPECT_EQ(reader->reasons[0], c.reason);
        device->halt();
    }
}

TEST_F(KTAudioDeviceTest, DisablingWaitsUntilTheRunningCycleHasEnded)
{
    // Holds a cycle open. The audio thread sets inside and finished, the test sets go; finished
    // turns true only after the base class has written the output.
    class HoldingSource : public ConstantSource {
    public:
        std::atomic<bool> inside{false};
        std::atomic<bool> go{false};
        std::atomic<bool> finished{false};
        void processSamples(float** input, float** output, int32_t frames) override
        {
            inside = true;
            while (!go)
                std::this_thread::yield();
            ConstantSource::processSamples(input, output, frames);
            finished = true;
        }
    };
    HoldingSource* holding = KTNewObject<HoldingSource>();
    holding->setOutputChannelFormat(KTAudioChannelFormatStereo);
    source->retain();
    KTAudioProcessor::disconnectProcessors(source, device);
    KTAudioProcessor::connectProcessors(holding, device);
    device->start();

    std::thread audioThread([&] {
        KTThread::prepareCurrentThread();
        KTScopedAutoreleasePool threadPool;
        threadPool.get()->setCapacity(16);
        device->_processBuffers();
    });
    // The cycle must be under way before anyone disables processing. Otherwise the disable could
    // win, the cycle would be refused and finished would stay false.
    while (!holding->inside)
        std::this_thread::yield();
    std::atomic<bool> sawFinishedCycle{false};
    std::thread mainSide([&] {
        KTAudioDevice::disableProcessing();
        // Read right after disableProcessing returns. If that call waits for the cycle, finished
        // is true here no matter which thread gets ahead once go is set.
        sawFinishedCycle = holding->finished.load();
    });
    holding->go = true;
    mainSide.join();
    audioThread.join();
    EXPECT_TRUE(sawFinishedCycle) << "disableProcessing returned while a cycle was running";
    // Undoes the disable made on the other thread; the count is shared by the class, not kept per
    // thread.
    KTAudioDevice::reenableProcessing();

    device->halt();
    KTAudioProcessor::disconnectProcessors(holding, device);
    holding->release();
    // Restores the fixture's graph, so that the connection holds the source again when the extra
    // reference is released.
    KTAudioProcessor::connectProcessors(source, device);
    source->release();
}

TEST_F(KTAudioDeviceTest, AWaitOnARealTimeThreadIsAnAssertion)
{
    // The raise itself is what real-time work must not do; this handler
    // takes the report instead of failing the test.
    struct Reports {
        int count = 0;
        static void handle(const char*, const char*, void* context) { ++static_cast<Reports*>(context)->count; }
    } reports;
    // The previous handler and its context are saved and put back below, because reports lives on
    // this stack frame and must not be called after the test.
    KTRealTimeViolationHandler previous = nullptr;
    void* previousContext = nullptr;
    KTSetRealTimeViolationHandler(&Reports::handle, &reports, &previous, &previousContext);
    std::string raised;
    {
        KTRealTimeScope realTime;
        // The condition is true for good, so the wait could not end by itself: the assertion has
        // to come before the first check of the condition has any effect.
        raised = assertionRaisedBy([] { KTAudioDevice::_waitWhile([](void*) { return true; }, nullptr); });
    }
    KTSetRealTimeViolationHandler(previous, previousContext);
    EXPECT_EQ(raised, "!KTIsInRealTimeScope()");
    // At least one, not exactly one: raising can do several things that the real-time check
    // reports separately.
    EXPECT_GE(reports.count, 1);
}

//==============================================================================
// Configuration

TEST_F(KTAudioDeviceTest, RatesAndSizesOutsideTheListsFallBackToTheDefaults)
{
    device->setSampleRate(48000.0);
    EXPECT_EQ(device->getSampleRate(), 48000.0);
    device->setSampleRate(50000.0);
    // An unlisted rate leads to the default, neither to the nearest listed rate nor to the former
    // one: 50000 is closer to 48000, which was also set before, yet 44100 results. Likewise a size
    // of 100 gives 4096.
    EXPECT_EQ(device->getSampleRate(), 44100.0);
    device->setSampleFramesPerCycle(100);
    EXPECT_EQ(device->getSampleFramesPerCycle(), 4096);
    device->setSampleFramesPerCycle(256);
    EXPECT_EQ(device->getSampleFramesPerCycle(), 256);
}

TEST_F(KTAudioDeviceTest, ARateChangeOfARunningDeviceRunsItAgainAndTellsObservers)
{
    observe("KTAudioDeviceDidChangeConfigurationNotification");
    // Connects the virtual run and stop to the manual start and halt, so that the setter can stop
    // the device and run it again.
    class RunnableDevice : public CycleDevice {
    public:
        void run() override { start(); }
        void stop() override { halt(); }
    };
    RunnableDevice* runnable = keep(new RunnableDevice);
    runnable->_initNewObject();
    runnable->run();
    runnable->setSampleRate(96000.0);
    EXPECT_TRUE(runnable->isRunning());
    EXPECT_EQ(runnable->getSampleRate(), 96000.0);
    idle();
    // One notification for the whole change, although the device was stopped and started on the
    // way.
    EXPECT_EQ(recorder->count("KTAudioDeviceDidChangeConfigurationNotification"), 1);
}

TEST_F(KTAudioDeviceTest, ChannelCountsAreLimitedToTheMaximumAndLeaveTheDeviceStopped)
{
    device->start();
    device->setOutputChannelCount(64);
    // 64 is cut to the maximum of 8. Unlike a rate change, this does not run the device again, and
    // its buffers are gone; the caller has to start it anew.
    EXPECT_EQ(device->getOutputChannelCount(), 8);
    EXPECT_FALSE(device->isRunning());
    EXPECT_FALSE(device->_hasDeviceBuffers());
}

TEST_F(KTAudioDeviceTest, SupportedChannelCounts)
{
    struct Case {
        int maximum;
        std::vector<int> inputs;
        std::vector<int> outputs;
    };
    class CountDevice : public KTAudioDevice {
    public:
        int maximum = 0;
        int32_t getMaximumInputChannelCount() override { return maximum; }
        int32_t getMaximumOutputChannelCount() override { return maximum; }
    };
    // Inputs offer 0 to 4 whatever the maximum, then even counts up to it: 8 adds 6 and 8. Outputs
    // offer only even counts from 2 up to the maximum, so 1 leaves an empty list, while a maximum
    // of 0 gives the single entry 0.
    const Case cases[] = {
        {8, {0, 1, 2, 3, 4, 6, 8}, {2, 4, 6, 8}},
        {1, {0, 1, 2, 3, 4}, {}},
        {0, {0, 1, 2, 3, 4}, {0}},
    };
    KTRef<CountDevice> counts = KTRef<CountDevice>::adopt(KTNewObject<CountDevice>());
    auto values = [](KTList* list) {
        std::vector<int> out;
        for (int i = 0; i < list->getCount(); ++i)
            out.push_back(static_cast<KTNumber*>(list->getObjectAtIndex(i))->getIntValue());
        return out;
    };
    for (const Case& c : cases) {
        counts->maximum = c.maximum;
        EXPECT_EQ(values(counts->getSupportedInputChannelCounts()), c.inputs) << c.maximum;
        EXPECT_EQ(values(counts->getSupportedOutputChannelCounts()), c.outputs) << c.maximum;
    }
}

TEST_F(KTAudioDeviceTest, SettingsRoundTripThroughThePreferences)
{
    // The stored channel counts are applied only while the limitation is on. It is a setting of
    // the class, so it holds for the second device too.
    KTAudioDevice::setChannelLimitationEnabed(true);
    device->setSampleRate(48000.0);
    device->setBufferSize(512);
    device->setOutputChannelCount(4);
    device->setInputChannelCount(2);
    device->writeDefaults();

    // Starts with 2 outputs and 64 frames from its constructor, so the 4 and 512 expected below
    // can only come from the preferences.
    KTRef<CycleDevice> other = KTRef<CycleDevice>::adopt(static_cast<CycleDevice*>((new CycleDevice)->_initNewObject()));
    other->setupFromDefaults();
    EXPECT_EQ(other->getSampleRate(), 48000.0);
    EXPECT_EQ(other->getSampleFramesPerCycle(), 512);
    EXPECT_EQ(other->getOutputChannelCount(), 4);
    EXPECT_EQ(other->getInputChannelCount(), 2);
    KTAudioDevice::setChannelLimitationEnabed(false);
    other->setupFromDefaults();
    EXPECT_EQ(other->getOutputChannelCount(), 8) << "without limitation a device uses all its channels";
}

TEST_F(KTAudioDeviceTest, ErrorDescriptionsAppendWithASpace)
{
    EXPECT_EQ(textOf(device->getErrorDescription()), "No specific error.");
    device->appendErrorDescription(KTSTR("First."));
    device->requestRelaunching();
    // "No specific error." stands in for an empty description and is not part of it; otherwise it
    // would come before "First." here.
    EXPECT_EQ(textOf(device->getErrorDescription()),
        "First. The hardware configuration has changed. Please restart the application.");
    device->clearErrorDescription();
    EXPECT_EQ(textOf(device->getErrorDescription()), "No specific error.");
}

//==============================================================================
// The default device

namespace {

// Returns a pointer that the caller does not own: after the release, the registration keeps the
// device alive. canLoad is set before the device is registered, so it is never visible there in
// the wrong state.
ScriptedDevice* makeScripted(const char* name, bool canLoad)
{
    ScriptedDevice* device = KTNewObject<ScriptedDevice>();
    device->name = name;
    device->canLoad = canLoad;
    KTAudioDevice::registerDevice(device);
    device->release();
    return device;
}

} // namespace

TEST_F(KTAudioDeviceTest, WithoutAnyDeviceTheNullDeviceBecomesDefaultWithItsTexts)
{
    LogCapture log;
    KTAudioDevice::registerDevices();
    KTAudioDevice* chosen = KTAudioDevice::getDefaultDevice();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(textOf(chosen->getName()), "Null Device");
    EXPECT_FALSE(chosen->isRunning());
    ASSERT_EQ(AlertScript::shared().shown.size(), 1u);
    EXPECT_EQ(AlertScript::shared().shown[0].title, "Audio Device");
    EXPECT_EQ(AlertScript::shared().shown[0].text, "No device available.");
    EXPECT_EQ(AlertScript::shared().shown[0].defaultButton, "OK");
    EXPECT_TRUE(log.contains("No driver for registered audio devices loadable."));
    EXPECT_EQ(KTAudioDevice::getDefaultDevice(), chosen) << "the first call decides";
}

TEST_F(KTAudioDeviceTest, AFailingPreferredDeviceIsNamedInTheAlertWithItsReplacement)
{
    prefs()->setObjectForKey(KTSTR("Studio"), KTSTR("KTDefaultAudioDeviceName"));
    makeScripted("Studio", false);
    ScriptedDevice* builtIn = makeScripted("Built-in", true);
    EXPECT_EQ(KTAudioDevice::getDefaultDevice(), builtIn);
    // A replacement whose driver had to be loaded is set up from the defaults, once.
    EXPECT_EQ(builtIn->setups, 1);
    ASSERT_EQ(AlertScript::shared().shown.size(), 1u);
    // The alert puts the device's own description between fixed parts: "Broken." comes from
    // loadDriver, full stop included.
    EXPECT_EQ(AlertScript::shared().shown[0].text, "Device Studio cannot be used: Broken. Using Built-in instead.");
}

TEST_F(KTAudioDeviceTest, AnAlreadyLoadedReplacementIsTakenWithoutAlert)
{
    prefs()->setObjectForKey(KTSTR("Studio"), KTSTR("KTDefaultAudioDeviceName"));
    makeScripted("Studio", false);
    ScriptedDevice* builtIn = makeScripted("Built-in", true);
    // With the driver loaded beforehand there is nothing to load, so the search neither sets the
    // device up nor reports the failed one.
    builtIn->loaded = true;
    EXPECT_EQ(KTAudioDevice::findAndLoadDefaultHardwareDevice(), builtIn);
    EXPECT_TRUE(AlertScript::shared().shown.empty());
    EXPECT_EQ(builtIn->setups, 0);
}

TEST_F(KTAudioDeviceTest, SettingTheDefaultStoresTheNameEvenWhenTheOldDriverStays)
{
    observe("KTDefaultAudioDeviceDidChangeNotification");
    ScriptedDevice* old = makeScripted("Old", true);
    ScriptedDevice* next = makeScripted("Next", true);
    ASSERT_TRUE(KTAudioDevice::tryToSetDefaultDevice(old));
    old->canUnload = false;
    KTAudioDevice::setDefaultDevice(next);
    // The name is stored before the old driver has agreed to go, so the preference and the current
    // default may differ: "Next" is stored while old is still in use.
    EXPECT_EQ(textOf(prefs()->getStringValueForKey(KTSTR("KTDefaultAudioDeviceName"))), "Next");
    EXPECT_EQ(KTAudioDevice::_getDefaultDevice(), old);
    ASSERT_EQ(AlertScript::shared().shown.size(), 1u);
    EXPECT_EQ(AlertScript::shared().shown[0].text, "Cannot unload the current driver: No specific error.");

    old->canUnload = true;
    KTAudioDevice::setDefaultDevice(next);
    EXPECT_EQ(KTAudioDevice::_getDefaultDevice(), next);
    EXPECT_TRUE(next->isDriverLoaded());
    // Read without idle(), as this notification does not wait for the main thread's next turn. The
    // count of 1 also shows that neither the first choice of old nor the refused change had posted
    // one.
    EXPECT_EQ(recorder->count("KTDefaultAudioDeviceDidChangeNotification"), 1) << "posted at once";

    next->canUnload = true;
    ScriptedDevice* broken = makeScripted("Broken", false);
    KTAudioDevice::setDefaultDevice(broken);
    // setDefaultDevice keeps a device whose driver does not load as the default and shows an
    // alert; tryToSetDefaultDevice returns false and leaves no default.
    EXPECT_EQ(KTAudioDevice::_getDefaultDevice(), broken) << "stays the default";
    EXPECT_EQ(AlertScript::shared().shown.back().text, "Cannot use Broken: Broken.");
}

TEST_F(KTAudioDeviceTest, SettingNilOrARunningDeviceAsDefaultIsAnAssertion)
{
    // The assertion's text is the condition as written in the code, so rewording the condition
    // there means changing the string here.
    EXPECT_EQ(assertionRaisedBy([] { KTAudioDevice::setDefaultDevice(nullptr); }), "device");
    device->start();
    EXPECT_EQ(assertionRaisedBy([this] { KTAudioDevice::setDefaultDevice(device); }), "device->isRunning() == 0");
}

TEST_F(KTAudioDeviceTest, TryingADeviceThatCannotLoadClearsTheDefault)
{
    ScriptedDevice* broken = makeScripted("Broken", false);
    EXPECT_FALSE(KTAudioDevice::tryToSetDefaultDevice(broken));
    EXPECT_EQ(KTAudioDevice::_getDefaultDevice(), nullptr);
}

TEST_F(KTAudioDeviceTest, TheDebugLogKeepsLinesUntilCleared)
{
    EXPECT_EQ(textOf(KTAudioDevice::getLog()), "No log.");
    KTAudioDevice::enableLogging();
    KTAudioDevice::clearLog();
    KTAudioDevice::appendFormatToLog("cycle %d", 3);
    // An empty string adds nothing, not even a line ending; the log expected below holds one line
    // and its ending.
    KTAudioDevice::appendCStringToLog("");
    EXPECT_EQ(textOf(KTAudioDevice::getLog()), "cycle 3" + textOf(KTString::getDefaultLineEnding()));
    KTAudioDevice::clearLog();
    // An enabled log without lines is an empty string; "No log." is the answer only while logging
    // is off.
    EXPECT_EQ(textOf(KTAudioDevice::getLog()), "");
    KTAudioDevice::appendCStringToLog("kept");
    KTAudioDevice::disableLogging();
    EXPECT_FALSE(KTAudioDevice::isLoggingEnabled());
    EXPECT_EQ(textOf(KTAudioDevice::getLog()), "No log.");
    KTAudioDevice::appendCStringToLog("dropped");
    KTAudioDevice::enableLogging();
    EXPECT_EQ(textOf(KTAudioDevice::getLog()), "") << "a log enabled again starts empty";
    // Logging is a setting of the class, so it is switched off again for the tests that follow.
    KTAudioDevice::disableLogging();
}
