// The DirectIO device against a wrapper of the tests' own: the conversions to
// and from the hardware formats, the error texts, the wrapper that is not
// installed, and a device that loads, primes, runs on the wrapper's driver
// thread and stops.
#include "KTAudioEngineTestSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioDirectIODevice.h"
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Values/KTNumber.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include <dlfcn.h>

namespace {

// Fills each output channel with one constant, so the bytes the driver receives can be predicted:
// 0.5 becomes 0x40 0x00 0x00 in the 24-bit format.
class DirectIOConstantSource : public KTAudioProcessor {
public:
    float value = 0.5f;
    // A device whose render callback the first pull calls again, as a driver
    // that re-enters its callback would.
    std::atomic<KTAudioDirectIODevice*> reentered{nullptr};
    void processSamples(float**, float** output, int32_t frames) override
    {
        // The exchange takes the pointer and clears it in one step, so storing a device arms
        // exactly one nested call. It is atomic because the test thread stores it while a driver
        // thread may be pulling samples.
        if (KTAudioDirectIODevice* device = reentered.exchange(nullptr)) {
            Platform::DirectIOAudioParameterBlock block{};
            device->_renderAudio(&block);
        }
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int k = 0; k < frames; ++k)
                output[c][k] = value;
    }
};

// Function must be the exact pointer type of the named symbol, since dlsym checks no types. An
// unknown name yields null, so callers assert on the result before the first call.
template <class Function>
Function fakeFunction(const char* name)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process. Either way the
    // tests and the device use one loaded instance, so what a test sets up is what the device
    // meets. The handle stays open, which keeps the returned pointers valid when the wrapper path
    // changes.
    void* library = dlopen(ZEPHRA_FAKE_DIRECTIO_WRAPPER, RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        library = dlopen(ZEPHRA_FAKE_DIRECTIO_WRAPPER, RTLD_NOW);
    return reinterpret_cast<Function>(dlsym(library, name));
}

// Returns what the printer writes to stdout for one code. Google Test permits one stdout capture
// at a time, so this must not be called while a test has its own capture open.
std::string printed(int code)
{
    testing::internal::CaptureStdout();
    KTDirectIOPrintError(code);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(KTAudioDirectIOConversion, IntegerFormatsTruncateAndClampAtFullScale)
{
    // The expected bytes run from most to least significant. 0.5 * 2^23 is 4194304, or 0x400000;
    // 1.0 would be 0x800000, one past the largest positive value, and so becomes 0x7FFFFF, while
    // -1.0 fits exactly as 0x800000.
    struct Case {
        float x;
        unsigned char bytes[3];
    };
    for (Case c : {Case{0.5f, {0x40, 0x00, 0x00}}, Case{1.5f, {0x7F, 0xFF, 0xFF}}, Case{1.0f, {0x7F, 0xFF, 0xFF}},
             Case{-1.5f, {0x80, 0x00, 0x00}}, Case{-1.0f, {0x80, 0x00, 0x00}}}) {
        unsigned char out[3];
        // The third argument selects the stream format (0 for 16-bit, 1 for packed 24-bit, 2 for
        // 32-bit) and the fourth is the number of samples.
        ASSERT_TRUE(KTDirectIOConvertToStream(&c.x, out, 1, 1));
        EXPECT_EQ(std::memcmp(out, c.bytes, 3), 0) << c.x;
    }
    const float samples[4] = {0.5f, 1.0f, -1.0f, -0.25f};
    int16_t words[4];
    ASSERT_TRUE(KTDirectIOConvertToStream(samples, words, 0, 4));
    // 0.5 * 32768 = 16384. For 1.0 the product is 32768, which int16_t cannot hold, hence 32767 on
    // the next line.
    EXPECT_EQ(words[0], 16384);
    EXPECT_EQ(words[1], 32767) << "full scale never wraps to the smallest value";
    EXPECT_EQ(words[2], -32768);
    int32_t longs[4];
    ASSERT_TRUE(KTDirectIOConvertToStream(samples, longs, 2, 4));
    EXPECT_EQ(longs[1], INT32_MAX);
    // -0.25 * 2^31 = -536870912.
    EXPECT_EQ(longs[3], -536870912);
    float back[4];
    ASSERT_TRUE(KTDirectIOConvertFromStream(words, back, 0, 4));
    // Exact comparison works here because the scales are powers of two: 16384 / 32768 is 0.5
    // without rounding.
    EXPECT_EQ(back[0], 0.5f);
    ASSERT_TRUE(KTDirectIOConvertFromStream(longs, back, 2, 4));
    EXPECT_EQ(back[3], -0.25f);
    double wide[1];
    EXPECT_FALSE(KTDirectIOConvertToStream(samples, wide, 4, 1)) << "64-bit float is not supported";
}

// The lookup and the printer differ on purpose-relevant codes: -7000 has a text in the lookup, yet
// the printer writes only a space and the number. Zero prints OK without a number.
TEST(KTAudioDirectIOErrors, TextsAndTheLogPrinter)
{
    EXPECT_STREQ(KTDirectIOErrorStrings(-6013), "Client Too Slow");
    EXPECT_STREQ(KTDirectIOErrorStrings(-7000), "No Hardware found.");
    EXPECT_STREQ(KTDirectIOErrorStrings(-1), "Undefined DirectIO Error");
    EXPECT_EQ(printed(0), "OK\n");
    EXPECT_EQ(printed(-6013), "Client Too Slow (-6013)\n");
    EXPECT_EQ(printed(-7000), " (-7000)\n");
    EXPECT_EQ(printed(-5), " (-5)\n");
}

class KTAudioDirectIODeviceTest : public AudioEngineTest {
protected:
    // The wrapper path belongs to no single device and would otherwise carry over into the next
    // test.
    void TearDown() override
    {
        KTDirectIOSetWrapperPath(nullptr);
        AudioEngineTest::TearDown();
    }
};

TEST_F(KTAudioDirectIODeviceTest, WithoutAWrapperThereIsNoDevice)
{
    // Also after a wrapper was loaded from another path.
    for (bool loadedBefore : {false, true}) {
        // The second pass first loads a working wrapper, so it shows that changing the path also
        // drops the function table loaded before.
        SCOPED_TRACE(loadedBefore ? "after a loaded wrapper" : "never loaded");
        if (loadedBefore) {
            KTDirectIOSetWrapperPath(ZEPHRA_FAKE_DIRECTIO_WRAPPER);
            ASSERT_TRUE(KTDirectIOLoadFunctions());
        }
        // The folder is created anew for each test, so this path names a file that does not exist.
        KTDirectIOSetWrapperPath((folder + "/none.so").c_str());
        EXPECT_FALSE(KTDirectIOLoadFunctions());
        EXPECT_EQ(KTDirectIOGetFunctions(), nullptr);
        EXPECT_EQ(KTAudioDirectIODevice::searchAndRegisterDevice(), nullptr);
    }
}

TEST_F(KTAudioDirectIODeviceTest, AWrapperThatLacksAnEntryPointRaisesNamingItAndRegistersNoDevice)
{
    KTDirectIOSetWrapperPath(ZEPHRA_INCOMPLETE_DIRECTIO_WRAPPER);
    {
        LogCapture log;
        EXPECT_EQ(assertionRaisedBy([] { KTDirectIOLoadFunctions(); }), "KTIODriverGetMonitorMixerBank");
    }
    EXPECT_EQ(KTDirectIOGetFunctions(), nullptr);
    // A failed load is remembered for the current path setting. Setting the path again, even to
    // the same file, permits another attempt, which is why the search below can raise once more.
    EXPECT_FALSE(KTDirectIOLoadFunctions()) << "tried once: no second raise";

    // The search at start-up meets the same file: the same raise reaches its
    // caller, and no device is registered nor the driver called.
    KTDirectIOSetWrapperPath(ZEPHRA_INCOMPLETE_DIRECTIO_WRAPPER);
    // The registry is compared with its count before the search, so the check does not depend on
    // which devices are already there.
    const int before = KTAudioDevice::getDevices()->getCount();
    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(assertionRaisedBy([] { KTAudioDirectIODevice::searchAndRegisterDevice(); }), "KTIODriverGetMonitorMixerBank");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(KTAudioDevice::getDevices()->getCount(), before);
    EXPECT_EQ(printed.find("IODriverInit"), std::string::npos) << "no driver call without the wrapper";
    EXPECT_EQ(KTAudioDirectIODevice::searchAndRegisterDevice(), nullptr) << "tried once: the next search finds nothing";
}

TEST_F(KTAudioDirectIODeviceTest, ADeviceRunsOnTheDriversThreadIn24BitWhen32IsRefused)
{
    auto setUpFake = fakeFunction<void (*)(int, double, int, uint32_t)>("FakeDirectIOSetUp");
    auto callbackCount = fakeFunction<int (*)()>("FakeDirectIOCallbackCount");
    auto output = fakeFunction<const unsigned char* (*)(int)>("FakeDirectIOOutput");
    auto callFromDriver = fakeFunction<void (*)(int)>("FakeDirectIOCallFromDriverThread");
    auto lastResult = fakeFunction<int (*)()>("FakeDirectIOLastResult");
    auto setOutputFormat = fakeFunction<void (*)(int)>("FakeDirectIOSetOutputFormat");
    // A missing symbol would otherwise be called through a null pointer.
    ASSERT_TRUE(setUpFake && callbackCount && output && callFromDriver && lastResult && setOutputFormat);
    setUpFake(2, 32000.0, 3, 0x6);

    KTDirectIOSetWrapperPath(ZEPHRA_FAKE_DIRECTIO_WRAPPER);
    // The search does not keep this stored number. It settles on device 1 and writes that back, so
    // the preference reads 1 afterwards.
    prefs()->setObjectForKey(KTNumber::createWithIntValue(0x10000), KTSTR("KTAudioDirectIODeviceNum"));
    KTAudioDirectIODevice* device = KTAudioDirectIODevice::searchAndRegisterDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->getDeviceNumber(), 1) << "the lowest device found";
    EXPECT_EQ(prefs()->getIntValueForKey(KTSTR("KTAudioDirectIODeviceNum")), 1);
    EXPECT_TRUE(KTAudioDevice::getDevices()->containsObjectIdenticalTo(device));

    testing::internal::CaptureStdout();
    device->loadDriver();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(device->isDriverLoaded()) << log;
    EXPECT_NE(log.find("Device Format: 24 Bit packed"), std::string::npos) << log;
    EXPECT_EQ(device->getStreamFormat(), 1);
    EXPECT_EQ(device->getSampleRate(), 32000.0);
    KTList* sizes = device->getSupportedBufferSizes();
    // Seven entries from 64 to 4096 match a doubling series: 64, 128, 256, 512, 1024, 2048, 4096.
    ASSERT_EQ(sizes->getCount(), 7);
    EXPECT_EQ(static_cast<KTNumber*>(sizes->getObjectAtIndex(0))->getIntValue(), 64);
    EXPECT_EQ(static_cast<KTNumber*>(sizes->getObjectAtIndex(6))->getIntValue(), 4096);
    KTList* rates = device->getSupportedSampleRates();
    EXPECT_EQ(static_cast<KTNumber*>(rates->getLastObject())->getDoubleValue(), 32000.0) << "the hardware's own rate";

    KTRef<DirectIOConstantSource> source = KTRef<DirectIOConstantSource>::adopt(KTNewObject<DirectIOConstantSource>());
    source->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTAudioProcessor::connectProcessors(source.get(), device);
    // Armed before run(), because the first pull can come while the device is still starting.
    source->reentered.store(device);
    testing::internal::CaptureStdout();
    device->run();
    // The streamed part is evaluated only when the assertion fails. On success the capture stays
    // open and is read after stop().
    ASSERT_TRUE(device->isRunning()) << testing::internal::GetCapturedStdout();
    // The wait is bounded at 2000 sleeps of at least 1 ms, so a driver that stalls fails the count
    // below instead of hanging the test.
    for (int i = 0; i < 2000 && callbackCount() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device->stop();
    const std::string running = testing::internal::GetCapturedStdout();
    EXPECT_EQ(device->getReenteredRenderCount(), 1u);
    // Matching both lines as one string also checks their order: the re-entry is reported directly
    // before the stop message.
    EXPECT_NE(running.find("KTAudioDirectIODevice already rendering.\nDevice stopped.\n"), std::string::npos) << running;
    ASSERT_EQ(callbackCount(), 4) << "one buffer while priming, three while running";
    EXPECT_EQ(lastResult(), 0);
    const unsigned char* bytes = output(1);
    EXPECT_EQ(bytes[0], 0x40);
    EXPECT_EQ(bytes[1], 0x00);
    // Packed frames take three bytes each, so the last of 256 frames starts at byte 3 * 255 = 765.
    EXPECT_EQ(bytes[3 * 255], 0x40) << "every frame of the buffer";
    // Three buffers after priming: the output stamp stands three buffers ahead.
    EXPECT_EQ(device->getRecordingTimeStamp()->getSampleIndex(), 3u * 256);
    // Recording stands at 768 and output at 768 + 768 = 1536.
    EXPECT_EQ(device->getOutputTimeStamp()->getSampleIndex(), 3u * 256 + 3 * 256);

    // A stream format the device does not convert ends the callback with -6030;
    // the callback writes nothing, unloading says what it met.
    setOutputFormat(4);
    testing::internal::CaptureStdout();
    callFromDriver(1);
    const std::string duringCallback = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lastResult(), -6030);
    EXPECT_EQ(device->getLastRenderError(), -6030);
    // The callback prints nothing itself. It keeps the error, and unloadDriver() below writes it
    // out.
    EXPECT_EQ(duringCallback, "");

    // The source is released when this test returns, while the registered device lasts until
    // teardown, so the link between them is cut here.
    device->disconnect();
    testing::internal::CaptureStdout();
    device->unloadDriver();
    const std::string unloading = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(device->isDriverLoaded());
    EXPECT_NE(unloading.find("DirectIO: Format 4 not supported\nDirectIO: Render error: -6030\n"), std::string::npos)
        << unloading;
    // The re-entry was already reported by stop() and must not appear a second time.
    EXPECT_EQ(unloading.find("already rendering"), std::string::npos) << unloading;
}

namespace {
// The messages the start-up window would show.
class LaunchMessageRecorder : public KTObject {
public:
    void handleNotification(KTNotification* notification) override
    {
        KTDictionary* info = notification->getUserInfo();
        // A notification without user info is recorded as "(nil)" rather than skipped, which keeps
        // messages and senders at matching indexes.
        messages.push_back(textOf(info ? KTCast<KTString>(info->getObjectForKey(KTSTR("message"))) : nullptr));
        senders.push_back(notification->getSender());
    }
    std::vector<std::string> messages;
    // Unowned pointers, meant for comparing identity.
    std::vector<KTObject*> senders;
};

// The application's host delegate, which sends launch messages from the application.
class ApplicationHostDelegate : public KTAudioPlugInHostDelegate {
public:
    void postLaunchingMessage(KTString* message) override
    {
        // KTPostNow delivers within this call, so the recorder has the message by the time
        // registerDevices() returns.
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTApplicationLaunchingNotification"),
            application.get(), KTDictionary::createWithObjectsAndKeys(message, KTSTR("message"), nullptr), KTPostNow);
    }
    // Serves only as a recognisable sender.
    KTRef<KTObject> application = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
};
} // namespace

TEST_F(KTAudioDirectIODeviceTest, WithHighEndHardwareSupportTheDeviceSearchFindsTheDirectIOHardware)
{
    auto setUpFake = fakeFunction<void (*)(int, double, int, uint32_t)>("FakeDirectIOSetUp");
    ASSERT_TRUE(setUpFake);
    setUpFake(2, 48000.0, 3, 0x4);
    KTDirectIOSetWrapperPath(ZEPHRA_FAKE_DIRECTIO_WRAPPER);
    KTRef<LaunchMessageRecorder> launch =
        KTRef<LaunchMessageRecorder>::adopt(static_cast<LaunchMessageRecorder*>((new LaunchMessageRecorder)->_initNewObject()));
    // The null sender accepts the notification from any object, so the later sender check tests
    // something the registration did not already filter.
    KTNotificationCenter::getDefaultCenter()->registerObserver(launch.get(), KTSTR("KTApplicationLaunchingNotification"), nullptr);
    ApplicationHostDelegate application;
    KTAudioPlugInHostDelegate::setDelegate(&application);
    KTAudioDevice::setHighEndHardwareSupportEnabled(true);
    testing::internal::CaptureStdout();
    KTAudioDevice::registerDevices();
    const std::string log = testing::internal::GetCapturedStdout();
    // The switch, the delegate and the observer are undone before the first assertion that can
    // leave the test. The fixture's teardown resets none of them, and the delegate is a local
    // object whose address would dangle.
    KTAudioDevice::setHighEndHardwareSupportEnabled(false);
    KTAudioPlugInHostDelegate::setDelegate(nullptr);
    KTNotificationCenter::getDefaultCenter()->unregisterObserver(launch.get(), nullptr, nullptr);

    const auto searching = std::find(launch->messages.begin(), launch->messages.end(), "Searching for DirectIO Hardware");
    ASSERT_NE(searching, launch->messages.end());
    // The message's position is also the index of its sender.
    EXPECT_EQ(launch->senders[size_t(searching - launch->messages.begin())], application.application.get())
        << "the application tells of the search";
    KTAudioDirectIODevice* found = nullptr;
    KTList* devices = KTAudioDevice::getDevices();
    for (int i = 0; i < devices->getCount(); ++i)
        if (auto* device = KTCast<KTAudioDirectIODevice>(devices->getObjectAtIndex(i)))
            found = device;
    ASSERT_NE(found, nullptr) << log;
    // The preferences file lies in this test's own new folder, so no number stored by another test
    // can influence the choice.
    EXPECT_EQ(found->getDeviceNumber(), 0) << "without a stored number, device 0";
    EXPECT_NE(log.find("directIODevice = 0"), std::string::npos) << log;
}

// The working wrapper is in place, so finding no device is due to the hardware switch being off,
// not to a missing library.
TEST_F(KTAudioDirectIODeviceTest, WithoutHighEndHardwareSupportNoDirectIOHardwareIsSearched)
{
    KTDirectIOSetWrapperPath(ZEPHRA_FAKE_DIRECTIO_WRAPPER);
    KTAudioDevice::registerDevices();
    KTList* devices = KTAudioDevice::getDevices();
    for (int i = 0; i < devices->getCount(); ++i)
        EXPECT_EQ(KTCast<KTAudioDirectIODevice>(devices->getObjectAtIndex(i)), nullptr);
}
