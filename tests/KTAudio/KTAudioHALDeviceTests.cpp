// The hardware device over the headless audio system: enumeration, the
// configuration it reads and the changes the hardware confirms, and cycles
// driven from the system's own I/O thread.
#include "KTAudioEngineTestSupport.h"

#include "KTAudio/Base/KTAudioTimeStamp.h"
#include "KTAudio/Devices/KTAudioHALDevice.h"
#include "KTAudio/PlugIns/KTAudioPlugInHostDelegate.h"
#include "KTFoundation/Collections/KTDictionary.h"
#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Runtime/KTRealTimeCheck.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Values/KTNumber.h"

#include <string>

namespace {

// Gives each channel a constant level, 0.25 on the first and 0.5 on the second, so swapped
// channels and silence can both be told from a single sample. It can be made to raise, and counts
// how often it is asked for samples.
class LevelSource : public KTAudioProcessor {
public:
    // Atomic, as the test sets and reads these while the system's I/O thread runs
    // processSamples().
    std::atomic<bool> raises{false};
    std::atomic<int> pulls{0};
    void processSamples(float**, float** output, int32_t frames) override
    {
        // Counted before the raise, so a cycle that breaks is counted too. The counter orders no
        // other data, so relaxed is enough.
        pulls.fetch_add(1, std::memory_order_relaxed);
        if (raises) {
            // Lifts the real-time check for the raise alone; the block keeps the ordinary cycles
            // under the check.
            KTRealTimeCheckSuspension raising;
            KTException::raiseFormat(KTSTR("KTTestException"), "broken");
        }
        for (int c = 0; c < getOutputChannelCount(); ++c)
            for (int k = 0; k < frames; ++k)
                output[c][k] = float(c + 1) * 0.25f;
    }
};

std::vector<int> intsOf(KTList* list)
{
    std::vector<int> out;
    // A null list gives an empty vector, as list is tested before it is asked for its count.
    for (int i = 0; list && i < list->getCount(); ++i)
        out.push_back(static_cast<KTNumber*>(list->getObjectAtIndex(i))->getIntValue());
    return out;
}

class KTAudioHALDeviceTest : public AudioEngineTest {
protected:
    // An index past the end gives null. The cast is not checked and holds as long as only hardware
    // devices are registered.
    KTAudioHALDevice* registeredDevice(int index)
    {
        KTList* devices = KTAudioDevice::getDevices();
        return index < devices->getCount() ? static_cast<KTAudioHALDevice*>(devices->getObjectAtIndex(index)) : nullptr;
    }
    PlatformHeadlessAudioDeviceSettings settings(const char* name, int inputs, int outputs)
    {
        // Whatever is not set here keeps the headless system's defaults, among them the 512-frame
        // buffer that several tests start from.
        PlatformHeadlessAudioDeviceSettings s;
        s.name = name;
        s.inputChannels = inputs;
        s.outputChannels = outputs;
        return s;
    }
};

} // namespace

TEST_F(KTAudioHALDeviceTest, AnOutputOnlyDeviceIsPairedWithTheInputOfTheSameName)
{
    observe("KTApplicationLaunchingNotification");
    const PlatformAudioDeviceID pairOut = audio.addDevice(settings("Pair", 0, 2));
    // The microphone stands between the two halves of the pair and has another name, so pairing by
    // position or with the first input found would give the wrong device.
    audio.addDevice(settings("Microphone", 1, 0));
    const PlatformAudioDeviceID pairIn = audio.addDevice(settings("Pair", 2, 0));
    const PlatformAudioDeviceID duplex = audio.addDevice(settings("Duplex", 2, 4));
    KTAudioDevice::registerDevices();
    EXPECT_EQ(recorder->count("KTApplicationLaunchingNotification"), 1);
    ASSERT_EQ(KTAudioDevice::getDevices()->getCount(), 2) << "input-only devices are not registered";
    // The pair takes the place of its output half: first in the list, with the input that was
    // added later joined to it.
    KTAudioHALDevice* pair = registeredDevice(0);
    EXPECT_EQ(pair->getOutputDeviceID(), pairOut);
    EXPECT_EQ(pair->getInputDeviceID(), pairIn);
    EXPECT_EQ(textOf(pair->getName()), "Test: Pair");
    KTAudioHALDevice* both = registeredDevice(1);
    EXPECT_EQ(both->getInputDeviceID(), duplex);
    EXPECT_EQ(both->getOutputDeviceID(), duplex);
    EXPECT_EQ(both->getMaximumOutputChannelCount(), 4);
    EXPECT_EQ(both->getInputChannelCount(), 2) << "a hardware device uses all its channels";
    KTAudioDevice::registerDevices();
    EXPECT_EQ(KTAudioDevice::getDevices()->getCount(), 2) << "the hardware is enumerated once";
}

namespace {
// The application's host delegate, which sends launch messages from the application.
class ApplicationHostDelegate : public KTAudioPlugInHostDelegate {
public:
    void postLaunchingMessage(KTString* message) override
    {
        KTNotificationCenter::getDefaultCenter()->postNotification(KTSTR("KTApplicationLaunchingNotification"),
            application.get(), KTDictionary::createWithObjectsAndKeys(message, KTSTR("message"), nullptr), KTPostNow);
    }
    KTRef<KTObject> application = KTRef<KTObject>::adopt(KTNewObject<KTObject>());
};
} // namespace

TEST_F(KTAudioHALDeviceTest, TheApplicationTellsOfTheHardwareSearch)
{
    observe("KTApplicationLaunchingNotification");
    audio.addDevice(settings("Duplex", 2, 2));
    ApplicationHostDelegate application;
    KTAudioPlugInHostDelegate::setDelegate(&application);
    KTAudioDevice::registerDevices();
    // The delegate lives on this test's stack, so it is unset before it goes, and before the
    // ASSERT below, which could leave the test early with the pointer still set.
    KTAudioPlugInHostDelegate::setDelegate(nullptr);
    ASSERT_EQ(recorder->count("KTApplicationLaunchingNotification"), 1);
    EXPECT_EQ(recorder->senders[0], application.application.get());
}

TEST_F(KTAudioHALDeviceTest, BufferSizesFollowTheHardwareRangeOrItsOneFixedSize)
{
    PlatformHeadlessAudioDeviceSettings ranged = settings("Ranged", 0, 2);
    ranged.minimumBufferSize = 32;
    ranged.maximumBufferSize = 2048;
    PlatformHeadlessAudioDeviceSettings fixed = settings("Fixed", 0, 2);
    fixed.isBufferSizeSettable = false;
    fixed.bufferSize = 256;
    fixed.sampleRates = {48000.0, 96000.0};
    fixed.sampleRate = 48000.0;
    audio.addDevice(ranged);
    audio.addDevice(fixed);
    KTAudioDevice::registerDevices();
    // The list doubles from 64 up to the hardware's 2048; 32 is not offered although the range
    // allows it. A device of fixed size offers just that size.
    EXPECT_EQ(intsOf(registeredDevice(0)->getSupportedBufferSizes()), (std::vector<int>{64, 128, 256, 512, 1024, 2048}));
    EXPECT_EQ(intsOf(registeredDevice(1)->getSupportedBufferSizes()), (std::vector<int>{256}));
    EXPECT_EQ(intsOf(registeredDevice(1)->getSupportedSampleRates()), (std::vector<int>{48000, 96000}));
    EXPECT_EQ(registeredDevice(1)->getSampleRate(), 48000.0) << "the device follows the hardware's rate";
    EXPECT_EQ(registeredDevice(1)->getSampleFramesPerCycle(), 256);
}

// A sound server fixes its own rate and period: stored settings it does not
// grant are not asked of it; the device keeps what it is granted, and says so
// for the size the preferences ask.
TEST_F(KTAudioHALDeviceTest, StoredSettingsAServerDoesNotGrantLeaveItsOwnAndAreTold)
{
    PlatformHeadlessAudioDeviceSettings server = settings("Server", 0, 2);
    server.isBufferSizeSettable = false;
    server.bufferSize = 256;
    server.sampleRates = {48000.0};
    server.sampleRate = 48000.0;
    audio.addDevice(server);
    KTAudioDevice::registerDevices();
    KTAudioHALDevice* device = registeredDevice(0);
    // The preferences are set after registration, so setupFromDefaults() is the call that has to
    // deal with them, and the log opened below holds its lines alone.
    prefs()->setObjectForKey(KTNumber::createWithIntValue(1024), KTSTR("KTDefaultAudioBufferSize"));
    prefs()->setObjectForKey(KTNumber::createWithDoubleValue(44100.0), KTSTR("KTDefaultAudioSampleRate"));
    LogCapture log;
    device->setupFromDefaults();
    EXPECT_EQ(device->getSampleFramesPerCycle(), 256);
    EXPECT_EQ(device->getSampleRate(), 48000.0);
    EXPECT_EQ(log.countContaining("failed"), 0) << "nothing asked that the server refuses";
    EXPECT_EQ(log.countContaining("runs with buffers of 256 frames, the size it grants, not with the 1024 frames of the preferences"), 1);
}

TEST_F(KTAudioHALDeviceTest, DeviceNamesTheSystemGivesInUTF8KeepEveryLetter)
{
    // The audio system names its devices in UTF-8 (a JACK server or a sound
    // card a user named): the list of devices shows those letters.
    audio.addDevice(settings("M\xC3\xBCsik \xE9\x8C\xB2\xE9\x9F\xB3", 0, 2));
    KTAudioDevice::registerDevices();
    ASSERT_EQ(KTAudioDevice::getDevices()->getCount(), 1);
    KTString* name = registeredDevice(0)->getName();
    // These are 14 UTF-16 units, against 19 bytes in UTF-8: a name made with one letter per byte
    // would be longer and differ.
    const std::u16string letters = u"Test: M\u00FCsik \u9332\u97F3";
    EXPECT_TRUE(name->isEqualTo(KTString::createWithCharacters(reinterpret_cast<const unsigned short*>(letters.data()), int(letters.size()))))
        << KTSystemTextForString(name);
    EXPECT_EQ(KTSystemTextForString(name), "Test: M\xC3\xBCsik \xE9\x8C\xB2\xE9\x9F\xB3");
    KTList* names = KTAudioDevice::getDeviceNames();
    ASSERT_EQ(names->getCount(), 1);
    EXPECT_TRUE(static_cast<KTString*>(names->getObjectAtIndex(0))->isEqualTo(name));
}

TEST_F(KTAudioHALDeviceTest, ADeviceWhoseNameCannotBeReadIsNotRegistered)
{
    audio.addDevice(settings("Anonymous", 0, 2));
    // Set after the device is added and before registration, so enumeration finds the device but
    // cannot learn its name. It is then left out with a log line instead of being listed without a
    // name.
    audio.setFailure("getDeviceName", kPlatformAudioHardwareError);
    LogCapture log;
    KTAudioDevice::registerDevices();
    EXPECT_EQ(KTAudioDevice::getDevices()->getCount(), 0);
    EXPECT_TRUE(log.contains("HAL Error"));
}

TEST_F(KTAudioHALDeviceTest, ABufferSizeChangeWaitsForTheHardwareAndSilencesMeanwhile)
{
    const PlatformAudioDeviceID id = audio.addDevice(settings("Card", 0, 2));
    KTAudioDevice::registerDevices();
    KTAudioDevice* device = KTAudioDevice::getDefaultDevice();
    ASSERT_EQ(device, registeredDevice(0));
    EXPECT_EQ(device->getSampleFramesPerCycle(), 512) << "asked for the default size, not yet confirmed";
    // deliverPendingChanges() plays the hardware confirming the request, and idle() lets the main
    // thread take it up. The device reports the new size after both.
    audio.deliverPendingChanges();
    idle();
    EXPECT_EQ(device->getSampleFramesPerCycle(), 1024);
    LevelSource* source = KTNewObject<LevelSource>();
    source->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTAudioProcessor::connectProcessors(source, device);
    // The test gives up its own reference here and relies on the connection to keep the source
    // alive until disconnect().
    source->release();
    device->run();
    ASSERT_TRUE(device->isRunning());

    device->setSampleFramesPerCycle(512);
    EXPECT_EQ(device->getSampleFramesPerCycle(), 1024);
    EXPECT_TRUE(registeredDevice(0)->isReconfiguring());
    audio.runCycles(id, 1);
    std::vector<float> out = audio.getLastOutput(id, 0);
    // 1024 frames of two interleaved channels: the cycle still has the old size while the change
    // is pending.
    ASSERT_EQ(out.size(), 2048u);
    EXPECT_EQ(out[1], 0.0f) << "nothing is processed while reconfiguring";

    EXPECT_EQ(audio.deliverPendingChanges(), 1);
    idle();
    EXPECT_EQ(device->getSampleFramesPerCycle(), 512);
    EXPECT_FALSE(registeredDevice(0)->isReconfiguring());
    EXPECT_TRUE(device->isRunning()) << "a running device runs again after the reload";
    audio.runCycles(id, 2);
    out = audio.getLastOutput(id, 0);
    ASSERT_EQ(out.size(), 1024u);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.5f) << "interleaved: the right channel second";
    device->stop();
    device->disconnect();
}

TEST_F(KTAudioHALDeviceTest, ARefusedBufferSizeChangeReloadsAtOnce)
{
    audio.addDevice(settings("Card", 0, 2));
    KTAudioDevice::registerDevices();
    KTAudioHALDevice* device = registeredDevice(0);
    // Set after registration, so the request below is the one that fails. No confirmation follows
    // a refused request; a device that went on waiting for one would stay silent.
    audio.setFailure("requestBufferSize", kPlatformAudioHardwareError);
    LogCapture log;
    device->setSampleFramesPerCycle(256);
    EXPECT_FALSE(device->isReconfiguring());
    // The 512 frames the card started with; the default size asked for at registration is never
    // confirmed in this test.
    EXPECT_EQ(device->getSampleFramesPerCycle(), 512);
    EXPECT_TRUE(log.contains("AudioDeviceSetProperty: returned 'hrdw' when setting kAudioDevicePropertyBufferFrameSize"));
}

TEST_F(KTAudioHALDeviceTest, TheIOThreadDeinterleavesInputAndAdvancesTheTimeStamps)
{
    const PlatformAudioDeviceID id = audio.addDevice(settings("Duplex", 2, 2));
    audio.setInputBase(id, 1.0f);
    KTAudioDevice::registerDevices();
    KTAudioHALDevice* device = registeredDevice(0);
    ASSERT_TRUE(KTAudioDevice::tryToSetDefaultDevice(device));
    // Confirms the default size of 1024 frames, in which the time stamps below are counted.
    audio.deliverPendingChanges();
    idle();
    // Takes one of the card's two inputs, so the device must still step over the right channel
    // when it reads the interleaved buffer.
    device->setInputChannelCount(1);
    device->run();
    audio.runCycles(id, 3);
    EXPECT_EQ(device->getDeviceInputBuffers()[0][0], 1.0f);
    // The buffer runs left 0, right 0, left 1, right 1, left 2, so frame 2 of the left channel
    // sits at place 4.
    EXPECT_FLOAT_EQ(device->getDeviceInputBuffers()[0][2], 1.002f) << "the left channel of the interleaved buffer";
    KTAudioTimeManager* manager = KTAudioTimeManager::getTimeManager();
    EXPECT_EQ(manager->getCurrentTimeStamp()->getSampleIndex(), 3u * 1024u);
    EXPECT_EQ(manager->getCurrentRecordingTimeStamp()->getSampleIndex(), 3u * 1024u);
    EXPECT_GT(manager->getCurrentTimeStamp()->getSystemTime(), 0.0);
    EXPECT_EQ(device->getCallbackBarrier().getFailureCount(), 0);
    device->stop();
    EXPECT_FALSE(audio.isRunning(id));
}

TEST_F(KTAudioHALDeviceTest, BuffersOfTheWrongSizeAreSkippedAndToldOnceStopped)
{
    const PlatformAudioDeviceID id = audio.addDevice(settings("Odd", 0, 2));
    // Makes the hardware's output buffer differ from the one a cycle of the device fills.
    audio.setBufferLayout(id, false, {2}, 100);
    KTAudioDevice::registerDevices();
    KTAudioHALDevice* device = registeredDevice(0);
    device->loadDriver();
    KTRef<LevelSource> source = KTRef<LevelSource>::adopt(KTNewObject<LevelSource>());
    source->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTAudioProcessor::connectProcessors(source.get(), device);
    device->run();
    audio.runCycles(id, 2);
    EXPECT_EQ(source->pulls.load(), 0) << "no cycle is rendered for a buffer it does not fill: the song would run ahead";
    // The capture starts after the cycles, so the line it finds was written while stopping, not by
    // the cycles on the I/O thread.
    LogCapture log;
    device->stop();
    device->disconnect();
    EXPECT_TRUE(log.contains("KTAudioHALDevice detected inconsistent output buffer sizes"));
}

TEST_F(KTAudioHALDeviceTest, ARaiseOnTheIOThreadPostsTheNotificationAndSilences)
{
    observe("KTAudioDeviceProcessingExceptionNotification");
    const PlatformAudioDeviceID id = audio.addDevice(settings("Card", 0, 2));
    KTAudioDevice::registerDevices();
    KTAudioHALDevice* device = registeredDevice(0);
    LevelSource* source = KTNewObject<LevelSource>();
    source->setOutputChannelFormat(KTAudioChannelFormatStereo);
    KTAudioProcessor::connectProcessors(source, device);
    source->release();
    source->raises = true;
    device->run();
    {
        LogCapture quiet;
        audio.runCycles(id, 1);
    }
    EXPECT_EQ(audio.getLastOutput(id, 0)[0], 0.0f);
    // The raise happens on the I/O thread, but the notification is received when the main thread
    // idles.
    idle();
    EXPECT_EQ(recorder->count("KTAudioDeviceProcessingExceptionNotification"), 1);
    // One broken cycle does not stop the device: once the source no longer raises, the next cycle
    // plays its level again.
    source->raises = false;
    audio.runCycles(id, 1);
    EXPECT_EQ(audio.getLastOutput(id, 0)[0], 0.25f);
    device->stop();
    device->disconnect();
}

TEST_F(KTAudioHALDeviceTest, AConfirmationWithinASecondOfWritingDefaultsIsStoredAgain)
{
    const PlatformAudioDeviceID id = audio.addDevice(settings("Card", 0, 2));
    KTAudioDevice::registerDevices();
    KTAudioHALDevice* device = registeredDevice(0);
    // Opens a window of one second. A change the hardware confirms within it is written back to
    // the preferences, here 256 frames and 48000 Hz, and closes the window.
    device->writeDefaults();
    EXPECT_TRUE(KTAudioHALDevice::didWriteDefaults());
    audio.changeDevice(id, 48000.0, 256);
    idle();
    EXPECT_EQ(prefs()->getIntValueForKey(KTSTR("KTDefaultAudioBufferSize")), 256);
    EXPECT_EQ(prefs()->getDoubleValueForKey(KTSTR("KTDefaultAudioSampleRate")), 48000.0);
    EXPECT_FALSE(KTAudioHALDevice::didWriteDefaults());

    device->writeDefaults();
    // The window closes with no change having come, so the next change still sets the device to
    // 128 frames but leaves 256 in the preferences.
    loop.advanceTime(1.0);
    EXPECT_FALSE(KTAudioHALDevice::didWriteDefaults()) << "the one-shot timer cleared it";
    audio.changeDevice(id, 96000.0, 128);
    idle();
    EXPECT_EQ(device->getSampleFramesPerCycle(), 128);
    EXPECT_EQ(prefs()->getIntValueForKey(KTSTR("KTDefaultAudioBufferSize")), 256) << "a later change is not stored";
}
