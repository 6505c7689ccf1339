// What the control-surface tests share: an application that records the
// transport calls a surface makes, a virtual MIDI source and destination per
// surface, the headless loop's clock for the surfaces' deadlines, and an
// arrangement with a given number of visible mixer tracks.
#pragma once

#include "KTAudio/KTMidiTestSupport.h"
#include "KTUITestSupport.h"

#include "Common/Model/Arrangement/QVArrangement.h"
#include "Common/UserInterface/Application/QVHarmovaApplication.h"
#include "Common/UserInterface/ControlSurfaces/QVRemoteMixerCtrl.h"
#include "KTAudio/Mixer/KTAudioMixer.h"
#include "KTAudio/Mixer/KTAudioMixerTrack.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QVHrmvView;

// The family application as a surface sees it; every transport call is
// written to calls ("play", "play 1", "stop", "fastForward 1", "jog 3 24",
// "record 1", "action Name").
class SurfaceTestApplication : public QVHarmovaApplication {
    KT_DECLARE_CLASS(SurfaceTestApplication)
public:
    QVArrangement* getCurrentArrangement() override { return currentArrangement; }
    QVHrmvView* getCurrentHrmvView() override { return currentView; }
    int getTimeDisplayMode() override { return timeDisplayMode; }
    int getSmpteType() override { return 1; }
    double getCurrentDisplaySongTime() override { return displaySongTime; }
    void play() override;
    void play(int32_t synchronisationMode) override;
    void stop() override;
    bool isPlaying() override { return playing; }
    void performFastForward(bool on) override;
    void performFastRewind(bool on) override;
    void setIsRecording(bool flag) override;
    bool isRecordingEnabled() override { return recordingEnabled; }
    void handleJogWheel(int ticks, double time, double scale) override;
    void dispatchAction(KTAction* action) override;

    std::vector<std::string> calls;
    QVArrangement* currentArrangement = nullptr; // not retained
    QVHrmvView* currentView = nullptr;           // not retained
    int timeDisplayMode = 0;
    double displaySongTime = 0;
    bool playing = false;
    bool recordingEnabled = true;
};

// Hex text of the messages a destination received, one string per message.
using Messages = std::vector<std::string>;

class RemoteMixerTest : public InMemoryMidiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // An arrangement whose mixer has trackCount visible tracks "T1", "T2", ...
    // (and none else), made current in the application.
    QVArrangement* makeCurrentArrangement(int trackCount);
    KTAudioMixerTrack* visibleTrack(int index);

    // A surface of the class with the test's ports, started.
    template <class Surface>
    KTRef<Surface> startSurface()
    {
        KTRef<Surface> surface = KTRef<Surface>::adopt(KTNewObject<Surface>());
        surface->setMidiSourceIdentifier(sourceIdentifier());
        surface->setMidiDestinationIdentifier(destinationIdentifier());
        surface->run();
        return surface;
    }

    KTString* sourceIdentifier();
    KTString* destinationIdentifier();
    // Bytes from the surface, delivered to it through its queue's notification.
    void receive(std::vector<uint8_t> bytes, double time = 0.0);
    // Every message sent since the last call (waits until the output is delivered).
    Messages sent();
    void advance(double seconds) { loop.advanceTime(seconds); }

    HeadlessLoopScope loop;
    SurfaceTestApplication* application = nullptr;
    KTRef<QVArrangement> arrangement;
    std::string source;
    std::string destination;
    std::filesystem::path folder;
};

std::string hex(const std::vector<uint8_t>& bytes);
// How often a message occurs.
int countOf(const Messages& messages, const std::string& message);
// Messages that start with prefix.
Messages startingWith(const Messages& messages, const std::string& prefix);
// "name: reason" of what call raises; "" when it raises nothing.
std::string assertionText(const std::function<void()>& call);
// The seconds that surfaces waited at termination.
std::vector<double>& sleptSeconds();
