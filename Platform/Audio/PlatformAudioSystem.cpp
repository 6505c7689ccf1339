#include "Platform/Audio/PlatformAudioSystem.h"

#include "Platform/Audio/PlatformJackAudioSystem.h"
#include "Platform/Audio/PlatformRtAudioSystem.h"

#include <memory>
#include <mutex>

static std::mutex gDefaultMutex;
static PlatformAudioSystem* gInstalled = nullptr;
static std::unique_ptr<PlatformAudioSystem> gOwned;

PlatformAudioSystem* PlatformAudioSystem::getDefault()
{
    std::lock_guard<std::mutex> guard(gDefaultMutex);
    if (gInstalled)
        return gInstalled;
    if (!gOwned)
        gOwned = PlatformJackAudioSystem::createIfServerRuns();
    if (!gOwned)
        gOwned = std::make_unique<PlatformRtAudioSystem>();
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
