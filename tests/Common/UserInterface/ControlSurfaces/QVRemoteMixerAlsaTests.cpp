// A Mackie Control surface on the real MIDI system: a pair of virtual ports
// opened through RtMidi stands in for the hardware, and the start-up exchange
// runs over the ALSA sequencer. Without a sequencer (no /dev/snd/seq, as in
// most containers) the test reports skipped, never passed.
#include "RemoteMixerTestSupport.h"

#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackie.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTThread.h"

#include <gtest/gtest.h>

#include <RtMidi.h>

#include <memory>

namespace {

// The port of the real system whose description names the virtual port.
KTMidiPort* portNamed(KTList* ports, const char* name)
{
    for (int i = 0; i < ports->getCount(); ++i) {
        auto* port = static_cast<KTMidiPort*>(ports->getObjectAtIndex(i));
        if (std::string(port->getDescription()->getCString()).find(name) != std::string::npos)
            return port;
    }
    return nullptr;
}

// The next message the virtual input received, waiting up to five seconds
// while the main thread delivers what the surface received.
std::vector<unsigned char> nextMessage(RtMidiIn& input)
{
    std::vector<unsigned char> message;
    for (int attempt = 0; attempt < 500; ++attempt) {
        input.getMessage(&message);
        if (!message.empty())
            return message;
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        KTThread::sleepCurrentThread(0.01);
    }
    return message;
}

TEST(RemoteMixerAlsaTest, TheMackieStartUpExchangeRunsOverVirtualPorts)
{
    std::unique_ptr<RtMidiIn> hardwareInput;
    std::unique_ptr<RtMidiOut> hardwareOutput;
    try {
        hardwareInput = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "Zephra surface test");
        hardwareOutput = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Zephra surface test");
        hardwareInput->ignoreTypes(false, true, true);
        hardwareInput->openVirtualPort("Zephra Test Desk In");
        hardwareOutput->openVirtualPort("Zephra Test Desk Out");
    } catch (const RtMidiError& error) {
        GTEST_SKIP() << "no ALSA sequencer here: " << error.getMessage();
    }
    ScopedPool pool;
    HeadlessLoopScope loop;
    KTMidiPort::closeMidi();
    KTMidiPort::setUsesInMemoryMidiSystem(false);
    KTList* sources = nullptr;
    KTList* destinations = nullptr;
    if (KTException* failure = KTCatchException([&] {
            sources = KTMidiPort::getSources();
            destinations = KTMidiPort::getDestinations();
        })) {
        KTMidiPort::closeMidi();
        GTEST_SKIP() << "the MIDI system did not open: " << failure->getReason()->getCString();
    }
    KTMidiPort* surfaceOut = portNamed(sources, "Zephra Test Desk Out");
    KTMidiPort* surfaceIn = portNamed(destinations, "Zephra Test Desk In");
    ASSERT_NE(surfaceOut, nullptr);
    ASSERT_NE(surfaceIn, nullptr);
    {
        KTRef<QVRemoteMixerMackie> surface = KTRef<QVRemoteMixerMackie>::adopt(KTNewObject<QVRemoteMixerMackie>());
        surface->setMidiSourceIdentifier(surfaceOut->getIdentifier());
        surface->setMidiDestinationIdentifier(surfaceIn->getIdentifier());
        surface->run();
        ASSERT_TRUE(surface->isRunning());
        EXPECT_EQ(nextMessage(*hardwareInput), (std::vector<unsigned char>{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}));

        // The surface's identity reply brings up the displays: the time code first among them.
        while (!nextMessage(*hardwareInput).empty()) {
        }
        std::vector<unsigned char> reply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x00, 0x66, 0x14, 0x00, 0xF7};
        hardwareOutput->sendMessage(&reply);
        bool sawTimeCode = false;
        for (std::vector<unsigned char> message = nextMessage(*hardwareInput); !message.empty() && !sawTimeCode;
             message = nextMessage(*hardwareInput))
            sawTimeCode = message.size() == 3 && message[0] == 0xB0 && message[1] == 0x49;
        EXPECT_TRUE(sawTimeCode);
        surface->stop();
    }
    KTMidiPort::closeMidi();
    KTMidiPort::setUsesInMemoryMidiSystem(true);
}

} // namespace
