// Choosing the default device while a host application runs: the client
// device the user (or the Bridge host's own wish) chooses, and the hardware
// when the user declines or client support is off. The hosts are ends of
// this process: a Bridge host port answering the start-up query and the
// registered server end of a relay's request channel.
#include "KTAudioEngineTestSupport.h"

#include "KTAudio/Bridge/KTProcessBridge.h"
#include "KTAudio/Devices/KTAudioNullDevice.h"
#include "KTAudio/Devices/KTBridgeAudioDevice.h"
#include "KTAudio/Devices/KTReWireAudioDevice.h"
#include "KTAudio/Devices/KTVstPipeAudioDevice.h"
#include "KTFoundation/Runtime/KTClassDescription.h"
#include "KTFoundation/Threads/KTMessagePort.h"
#include "KTFoundation/Values/KTData.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// What the Bridge host answers to the start-up query: 1 asks to be taken without a question.
std::atomic<int32_t> gBridgeHostAnswer{0};

KTData* answerStartupQuery(KTMessagePort*, KTData*)
{
    const int32_t answer = gBridgeHostAnswer.load();
    return KTData::createWithBytes(reinterpret_cast<const char*>(&answer), 4);
}

uint32_t relayKey(char tag)
{
    return (uint32_t(uint8_t(tag)) << 24) | (uint32_t(getpid()) & 0xFFFFFF);
}

class ClientDeviceChoiceTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        KTBridgeAudioDevice::setPortNamePrefix(("zc" + std::to_string(getpid()) + "-").c_str());
        KTBridgeAudioDevice::_resetClassState();
        KTReWireAudioDevice::setChannelKeys(relayKey('c'), relayKey('s'));
        KTVstPipeAudioDevice::setChannelKeys(relayKey('C'), relayKey('S'));
        hardware = KTNewObject<KTAudioNullDevice>();
        KTAudioDevice::registerDevice(hardware);
        hardware->release();
    }
    void TearDown() override
    {
        KTAudioDevice::_resetDevices();
        if (bridgeHost)
            bridgeHost->release();
        relay.reset();
        KTAudioDevice::setReWireSlaveSupportEnabled(false);
        KTAudioDevice::setVstPipeSlaveSupportEnabled(false);
        KTReWireAudioDevice::setChannelKeys(0, 0);
        KTVstPipeAudioDevice::setChannelKeys(0, 0);
        KTBridgeAudioDevice::_resetClassState();
        KTBridgeAudioDevice::setPortNamePrefix(nullptr);
        // The relay channels' blocks outlive their bridges by design (a peer may
        // still open them); this process's keys are its own to remove.
        for (char tag : {'c', 's', 'C', 'S'})
            KTProcessBridge::removeSharedBlock(relayKey(tag));
        AudioEngineTest::TearDown();
    }
    void startBridgeHost(int32_t answer)
    {
        gBridgeHostAnswer.store(answer);
        bridgeHost = KTMessagePort::registerMessagePortWithName(KTBridgeAudioDevice::getHostPortName(),
            answerStartupQuery, 4096, 0, nullptr);
        ASSERT_TRUE(bridgeHost);
        bridgeHost->retain();
    }
    // The relay's end of a request channel: the host of a ReWire mixer or a VST stub runs.
    void startRelay(uint32_t key)
    {
        relay = std::make_unique<KTProcessBridge>(true, key);
        ASSERT_TRUE(relay->isUsable());
    }
    std::string alertTexts()
    {
        std::string texts;
        for (const AlertScript::Alert& alert : AlertScript::shared().shown)
            texts += alert.title + ": " + alert.text + " [" + alert.defaultButton + "]\n";
        return texts;
    }

    KTAudioNullDevice* hardware = nullptr;
    KTMessagePort* bridgeHost = nullptr;
    std::unique_ptr<KTProcessBridge> relay;
};

} // namespace

TEST_F(ClientDeviceChoiceTest, ABridgeHostThatAsksToBeTakenGetsItsDeviceWithoutAQuestion)
{
    KTAudioDevice::setVstPipeSlaveSupportEnabled(true);
    startBridgeHost(1);
    KTAudioDevice* chosen = KTAudioDevice::getDefaultDevice();
    ASSERT_NE(KTCast<KTBridgeAudioDevice>(chosen), nullptr) << textOf(chosen->getName());
    EXPECT_TRUE(chosen->isDriverLoaded());
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getClientMode(), 2);
    EXPECT_TRUE(AlertScript::shared().shown.empty()) << alertTexts();
}

TEST_F(ClientDeviceChoiceTest, TheUserChoosesHowToConnectToAHostOrKeepsTheHardware)
{
    KTAudioDevice::setVstPipeSlaveSupportEnabled(true);
    startBridgeHost(0);
    AlertScript::shared().answers = {2};
    EXPECT_EQ(KTAudioDevice::getDefaultDevice(), hardware) << "Don't connect";
    ASSERT_EQ(AlertScript::shared().shown.size(), 1u);
    const AlertScript::Alert& question = AlertScript::shared().shown[0];
    EXPECT_EQ(question.title, "Audio IO");
    EXPECT_EQ(question.defaultButton, "HarmovaBridge");
    EXPECT_EQ(question.text.find("How would you like to connect "), 0u) << question.text;
    EXPECT_NE(question.text.find(" to the running host application."), std::string::npos) << question.text;

    // Escape and the close box answer "Don't connect": they used to answer
    // the second button, "ReWire".
    KTAudioDevice::_resetDevices();
    KTAudioDevice::registerDevice(hardware = KTNewObject<KTAudioNullDevice>());
    hardware->release();
    AlertScript::shared() = AlertScript();
    AlertScript::shared().answers = {kScriptedAlertDismissal};
    EXPECT_EQ(KTAudioDevice::getDefaultDevice(), hardware) << "dismissed";
    EXPECT_EQ(AlertScript::shared().shown.size(), 1u);
    EXPECT_EQ(AlertScript::shared().given, std::vector<int>{2}) << "no ReWire device was tried";

    KTAudioDevice::_resetDevices();
    AlertScript::shared() = AlertScript();
    AlertScript::shared().answers = {0};
    KTAudioDevice* chosen = KTAudioDevice::getDefaultDevice();
    EXPECT_NE(KTCast<KTBridgeAudioDevice>(chosen), nullptr) << "HarmovaBridge";
}

TEST_F(ClientDeviceChoiceTest, AVstStubHostWithoutABridgeHostGetsTheVstPipeDevice)
{
    KTAudioDevice::setVstPipeSlaveSupportEnabled(true);
    startRelay(KTVstPipeAudioDevice::getRequestChannelKey());
    AlertScript::shared().answers = {0};
    KTAudioDevice* chosen = KTAudioDevice::getDefaultDevice();
    ASSERT_NE(KTCast<KTVstPipeAudioDevice>(chosen), nullptr) << textOf(chosen->getName());
    EXPECT_TRUE(chosen->isDriverLoaded());
    EXPECT_EQ(AlertScript::shared().shown.size(), 1u);
}

TEST_F(ClientDeviceChoiceTest, ARunningReWireMixerIsJoinedWhenTheUserSaysYes)
{
    KTAudioDevice::setReWireSlaveSupportEnabled(true);
    startRelay(KTReWireAudioDevice::getRequestChannelKey());
    AlertScript::shared().answers = {1};
    EXPECT_EQ(KTAudioDevice::getDefaultDevice(), hardware) << "No";
    ASSERT_EQ(AlertScript::shared().shown.size(), 1u);
    EXPECT_EQ(AlertScript::shared().shown[0].text, "Running as ReWire Client");
    EXPECT_EQ(AlertScript::shared().shown[0].defaultButton, "Yes");

    KTAudioDevice::_resetDevices();
    AlertScript::shared() = AlertScript();
    AlertScript::shared().answers = {0};
    KTAudioDevice* chosen = KTAudioDevice::getDefaultDevice();
    ASSERT_NE(KTCast<KTReWireAudioDevice>(chosen), nullptr) << textOf(chosen->getName());
    EXPECT_EQ(KTAudioTimeManager::getTimeManager()->getClientMode(), 1);
}

TEST_F(ClientDeviceChoiceTest, WithoutClientSupportOrWithoutAHostTheHardwareIsTakenUnasked)
{
    startBridgeHost(1);
    startRelay(KTReWireAudioDevice::getRequestChannelKey());
    EXPECT_EQ(KTAudioDevice::getDefaultDevice(), hardware) << "client support is off";
    EXPECT_TRUE(AlertScript::shared().shown.empty()) << alertTexts();

    KTAudioDevice::_resetDevices();
    KTAudioDevice::registerDevice(hardware = KTNewObject<KTAudioNullDevice>());
    hardware->release();
    relay.reset();
    KTAudioDevice::setReWireSlaveSupportEnabled(true);
    EXPECT_EQ(KTAudioDevice::getDefaultDevice(), hardware) << "no ReWire mixer runs";
    EXPECT_TRUE(AlertScript::shared().shown.empty()) << alertTexts();
}

// Every client device is known to the registry by its own name as an audio
// device, so a stored device class creates it; the code they share is no
// class of the registry.
TEST(ClientDeviceRegistration, EachClientDeviceIsRegisteredDirectlyAsAnAudioDevice)
{
    KTAutoreleasePool* pool = KTNewObject<KTAutoreleasePool>();
    KTAudioDevice::registerDevices();
    for (const char* name : {"KTBridgeAudioDevice", "KTReWireAudioDevice", "KTReWire2AudioDevice", "KTVstPipeAudioDevice"}) {
        SCOPED_TRACE(name);
        KTClassDescription* description = KTClassDescription::getRegisteredClassDescriptionWithName(KTString::createWithCString(name));
        ASSERT_NE(description, nullptr);
        EXPECT_STREQ(description->getSuperClassname()->getCString(), "KTAudioDevice");
        EXPECT_EQ(description->getSuperClassDescription(), KTAudioDevice::getClassDescriptionOfClass());
        KTObject* object = description->newObject()->_initNewObject();
        EXPECT_NE(KTCast<KTAudioDevice>(object), nullptr);
        EXPECT_EQ(object->getClassDescription(), description);
        object->release();
    }
    for (const char* name : {"KTClientAudioDevice", "KTRelayClientAudioDevice", "KTPortClientAudioDevice"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(KTClassDescription::getRegisteredClassDescriptionWithName(KTString::createWithCString(name)), nullptr);
    }
    pool->release();
}
