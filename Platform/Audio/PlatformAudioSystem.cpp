#include "Platform/Audio/PlatformAudioSystem.h"

#include "Platform/Audio/PlatformJackAudioSystem.h"
#include "Platform/Audio/PlatformRtAudioSystem.h"

#include <chrono>
#include <memory>
#include <mutex>

// How long the default system waits for a JACK server that is slow to give
// the program its client.
static constexpr std::chrono::milliseconds kJackServerPatience{10000};

static std::mutex gDefaultMutex;
static PlatformAudioSystem* gInstalled = nullptr;
static std::unique_ptr<PlatformAudioSystem> gOwned;

PlatformAudioSystem* PlatformAudioSystem::getDefault()
{
    std::lock_guard<std::mutex> guard(gDefaultMutex);
    if (gInstalled)
        return gInstalled;
    // A JACK server that runs is played through the program's own client,
    // which is waited for while the server is slow to give it. One that is
    // there but gives none is not played through RtAudio's JACK client either:
    // that would be refused as well, or, taken, close its stream from a thread
    // of its own when the server goes away, under the program's feet.
    bool isJackServerThere = false;
    if (!gOwned)
        gOwned = PlatformJackAudioSystem::createIfServerRuns(kJackServerPatience, &isJackServerThere);
    if (!gOwned)
        gOwned = std::make_unique<PlatformRtAudioSystem>(!isJackServerThere);
    return gOwned.get();
}

void PlatformAudioSystem::closeDefaultConnections()
{
    PlatformAudioSystem* system = nullptr;
    {
        std::lock_guard<std::mutex> guard(gDefaultMutex);
        system = gInstalled ? gInstalled : gOwned.get();
    }
    if (system)
        system->closeConnections();
}

void PlatformAudioSystem::setDefault(PlatformAudioSystem* system)
{
    std::lock_guard<std::mutex> guard(gDefaultMutex);
    gInstalled = system;
}

std::string PlatformAudioStatusText(int32_t status)
{
    if (status == 0)
        return "";
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(char((uint32_t(status) >> shift) & 0xff));
    return text;
}
