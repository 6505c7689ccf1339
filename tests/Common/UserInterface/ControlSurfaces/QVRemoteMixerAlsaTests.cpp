// A Mackie Control surface on the real MIDI system: a pair of virtual ports
// opened through RtMidi stands in for the hardware, and the start-up exchange
// runs over the ALSA sequencer. Without a sequencer (no /dev/snd/seq, as in
// most containers) the test reports skipped, never passed.
#include "RemoteMixerTestSupport.h"

#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerMackie.h"
#include "KTAudio/Midi/KTMidiEvent.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTFoundation/Threads/KTThread.h"

#include <gtest/gtest.h>

#include <RtMidi.h>

#include <chrono>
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

// The next message the virtual input received, while the main thread
// delivers what the surface received; empty only when none came within a
// minute (a failure, however loaded the machine).
std::vector<unsigned char> nextMessage(RtMidiIn& input)
{
    std::vector<unsigned char> message;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        input.getMessage(&message);
        if (!message.empty())
            return message;
        KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
        KTThread::sleepCurrentThread(0.01);
    }
    return message;
}

// Sends a marker through the port behind what was sent to it so far, and
// reads the virtual input up to the marker.
void readThroughMarker(KTMidiPort* port, RtMidiIn& input)
{
    static const uint8_t marker[] = {0xF0, 0x7D, 0x4D, 0xF7};
    KTMidiSystemExclusiveEvent* event = KTNewObject<KTMidiSystemExclusiveEvent>();
    event->initWithBytes(marker, int(sizeof marker));
    port->receiveEventPacket(KTMidiEventPacket::createWithEvent(event, 0.0));
    event->release();
    const std::vector<unsigned char> expected(std::begin(marker), std::end(marker));
    for (std::vector<unsigned char> message = nextMessage(input); message != expected; message = nextMessage(input))
        ASSERT_FALSE(message.empty()) << "the marker never came through";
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
        ASSERT_NO_FATAL_FAILURE(readThroughMarker(surfaceIn, *hardwareInput));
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
