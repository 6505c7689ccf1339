// The component registry: no system source on Linux, only what this process registers.
#include "Platform/PlugIns/PlatformAudioComponents.h"

namespace {
std::vector<PlatformAudioComponent>& registered()
{
    static std::vector<PlatformAudioComponent> components;
    return components;
}
} // namespace

std::vector<PlatformAudioComponent> PlatformGetAudioComponents(uint32_t type)
{
    std::vector<PlatformAudioComponent> found;
    for (const PlatformAudioComponent& component : registered())
        if (type == 0 || component.type == type)
            found.push_back(component);
    return found;
}

void PlatformRegisterAudioComponent(const PlatformAudioComponent& component)
{
    registered().push_back(component);
}

void PlatformRemoveAudioComponents()
{
    registered().clear();
}
