/*
 * Gives the control-surface tests a closed world in which a surface talks to in-memory MIDI ports,
 * a headless clock and an application that only writes down what it is asked to do. SetUp builds
 * that world and TearDown takes it apart, devices first, because surfaces use the clock and the
 * application. Input goes in through receive(), which also fires the queued notifications; output
 * comes back through sent(), which puts a marker behind it and collects until the marker appears.
 * The clock functions are plain pointers, so the loop and the recorded waits are kept in variables
 * shared by the whole process.
 */
#include "RemoteMixerTestSupport.h"

#include "Common/Model/Arrangement/QVTrack.h"
#include "KTAudio/Midi/KTMidiEventPacket.h"
#include "KTAudio/Midi/KTMidiPort.h"
#include "KTFoundation/Archives/KTPreferences.h"
#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTFoundation/Threads/KTNotificationCenter.h"
#include "KTUserInterface/Responders/KTAction.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

KT_IMPLEMENT_CLASS(SurfaceTestApplication, QVHarmovaApplication)

void SurfaceTestApplication::play()
{
    // Nothing is played. The flag is set so that isPlaying() answers the surface as a running
    // transport would.
    calls.push_back("play");
    playing = true;
}

void SurfaceTestApplication::play(int32_t synchronisationMode)
{
    // The mode is added to the text, so a test can tell which of the two overloads the surface
    // called: "play" or "play 1".
    calls.push_back("play " + std::to_string(synchronisationMode));
    playing = true;
}

void SurfaceTestApplication::stop()
{
    calls.push_back("stop");
    playing = false;
}

void SurfaceTestApplication::performFastForward(bool on) { calls.push_back("fastForward " + std::to_string(on)); }
void SurfaceTestApplication::performFastRewind(bool on) { calls.push_back("rewind " + std::to_string(on)); }
// Only the call is noted, with the flag as 1 or 0; recordingEnabled stays as the test set it.
void SurfaceTestApplication::setIsRecording(bool flag) { calls.push_back("record " + std::to_string(flag)); }

void SurfaceTestApplication::handleJogWheel(int ticks, double, double scale)
{
    // The time is left out of the text and the scale is cut to a whole number, so 3 ticks at 24.0
    // read "jog 3 24".
    calls.push_back("jog " + std::to_string(ticks) + " " + std::to_string(int(scale)));
}

void SurfaceTestApplication::dispatchAction(KTAction* action)
{
    // The action is noted by name and not carried out.
    calls.push_back(std::string("action ") + action->getName()->getCString());
}

namespace {
// Set by SetUp and cleared by TearDown. The clock function cannot capture the fixture, so it finds
// the loop here and gives 0 when there is none.
Platform::HeadlessEventLoop* gClockLoop = nullptr;
double loopTime() { return gClockLoop ? gClockLoop->getTime() : 0.0; }
// Returns at once, so a surface's wait costs the test no time but can still be checked.
void recordSleep(double seconds) { sleptSeconds().push_back(seconds); }

// A complete system exclusive message. No surface may send these same bytes, since sent() cuts its
// result at the first match.
const uint8_t kSentinel[] = {0xF0, 0x7D, 0x55, 0xF7};
} // namespace

std::vector<double>& sleptSeconds()
{
    // The list outlives a test, which is why SetUp clears it.
    static std::vector<double> seconds;
    return seconds;
}

std::string assertionText(const std::function<void()>& call)
{
    // The result is null when the call raises nothing. An exception without a reason gives its
    // name, a colon and a blank.
    KTException* failure = KTCatchException(call);
    if (!failure)
        return "";
    const std::string reason = failure->getReason() ? failure->getReason()->getCString() : "";
    return std::string(failure->getName()->getCString()) + ": " + reason;
}

std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Two digits and the closing zero need three of the four characters. Bytes are joined by
        // blanks: 90 and 0A give "90 0A".
        char part[4];
        std::snprintf(part, sizeof part, "%02X", bytes[i]);
        text += (i ? " " : "") + std::string(part);
    }
    return text;
}

int countOf(const Messages& messages, const std::string& message)
{
    return int(std::count(messages.begin(), messages.end(), message));
}

Messages startingWith(const Messages& messages, const std::string& prefix)
{
    Messages found;
    for (const std::string& message : messages)
        if (message.rfind(prefix, 0) == 0)
            found.push_back(message);
    return found;
}

void RemoteMixerTest::SetUp()
{
    InMemoryMidiTest::SetUp();
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    folder = std::filesystem::temp_directory_path() / ("zephra-surfaces-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    KTPreferences::_resetDefaultPreferences();
    KTPreferences::setDefaultFilePath(
        KTFilePathForSystemPath((folder / "Preferences").c_str()));
    KTMidiDevice::_resetMidiDevices();
    gClockLoop = loop.headless();
    // The clock is in place before a test can make a surface, so its deadlines follow advance()
    // and not real time.
    QVRemoteMixerCtrl::setClockFunctions(&loopTime, &recordSleep);
    sleptSeconds().clear();
    source = Platform::InMemoryMidi::addSource("Surface Out");
    destination = Platform::InMemoryMidi::addDestination("Surface In");
    application = KTNewObject<SurfaceTestApplication>();
}

void RemoteMixerTest::TearDown()
{
    // Registered surfaces go first, while the arrangement, the application and the clock they use
    // still exist.
    KTMidiDevice::_resetMidiDevices();
    KTMidiDevice::setAutorunEnabled(false);
    arrangement = KTRef<QVArrangement>();
    // application is a plain pointer holding the reference from KTNewObject, so it is released by
    // hand.
    application->release();
    QVRemoteMixerCtrl::setClockFunctions(nullptr, nullptr);
    gClockLoop = nullptr;
    KTPreferences::_resetDefaultPreferences();
    std::filesystem::remove_all(folder);
    InMemoryMidiTest::TearDown();
}

QVArrangement* RemoteMixerTest::makeCurrentArrangement(int trackCount)
{
    arrangement = KTRef<QVArrangement>::adopt(KTNewObject<QVArrangement>());
    KTAudioMixer* mixer = arrangement->getMixer();
    // Two output channels, as a stereo device gives them.
    mixer->setOutputChannelFormat(KTAudioChannelFormatStereo);
    mixer->initChannels();
    // The null ends the argument list at once, which makes an empty list.
    KTList* added = KTList::createWithObjects(nullptr);
    for (int i = 0; i < trackCount; ++i) {
        KTAudioMixerTrack* track = arrangement->addTrack()->getMixerTrack();
        track->setTitle(KTString::createWithFormat("T%d", i + 1));
        added->addObject(track);
    }
    // The mixer may hold tracks besides the added ones. They are hidden, so that visibleTrack(0)
    // is "T1".
    for (int i = 0; i < mixer->getTrackCount(); ++i) {
        KTAudioMixerTrack* track = mixer->getTrackAtIndex(i);
        if (!added->containsObjectIdenticalTo(track))
            track->setIsInvisible(true);
    }
    // The visible list is rebuilt after the flags are set, because visibleTrack() and the surfaces
    // read that list.
    mixer->_rebuildVisibleTracks();
    application->currentArrangement = arrangement.get();
    return arrangement.get();
}

KTAudioMixerTrack* RemoteMixerTest::visibleTrack(int index) { return arrangement->getMixer()->getVisibleTrackAtIndex(index); }

KTString* RemoteMixerTest::sourceIdentifier()
{
    // Index 0 is the port that SetUp added; ports a test adds later have to come behind it.
    return static_cast<KTMidiPort*>(KTMidiPort::getSources()->getObjectAtIndex(0))->getIdentifier();
}

KTString* RemoteMixerTest::destinationIdentifier()
{
    return static_cast<KTMidiPort*>(KTMidiPort::getDestinations()->getObjectAtIndex(0))->getIdentifier();
}

void RemoteMixerTest::receive(std::vector<uint8_t> bytes, double time)
{
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(inject(source, bytes, time));
    KTNotificationCenter::getDefaultCenter()->fireQueuedNotifications();
}

Messages RemoteMixerTest::sent()
{
    // A marker behind everything sent so far shows when the output is through.
    KTMidiPort* port = KTMidiPort::getDestinationWithIdentifier(destinationIdentifier());
    KTMidiSystemExclusiveEvent* marker = KTNewObject<KTMidiSystemExclusiveEvent>();
    marker->initWithBytes(kSentinel, int(sizeof kSentinel));
    // The marker takes the same port as the surface's output, so it arrives behind what was sent
    // before it.
    port->receiveEventPacket(KTMidiEventPacket::createWithEvent(marker, 0.0));
    marker->release();
    const std::string sentinel = hex({kSentinel, kSentinel + sizeof kSentinel});
    Messages messages;
    // A minute only turns output that never comes into a failure.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& packet : Platform::InMemoryMidi::takeSentPackets(destination))
            messages.push_back(hex(packet.bytes));
        // What the surface sends on its own may already follow the marker.
        const auto marked = std::find(messages.begin(), messages.end(), sentinel);
        if (marked != messages.end()) {
            // The marker goes, and with it what came after it in the same batch; the next call
            // does not return those messages.
            messages.erase(marked, messages.end());
            return messages;
        }
        // Short waits let the loop look at the deadline again. Messages from earlier rounds stay
        // collected.
        Platform::InMemoryMidi::waitForSentPackets(destination, 1, 0.05);
    }
    ADD_FAILURE() << "the output never came through";
    return messages;
}
