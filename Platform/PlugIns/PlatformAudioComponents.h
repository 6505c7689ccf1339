// The system's registry of Audio Unit components. Audio Units exist only on
// the desktop platform the program was first written for; on Linux the
// registry is always empty, and the host code that uses it is exercised with
// components that tests register themselves.
//
// Threads: main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PlatformAudioUnit;
struct PlatformAudioComponent;
// Makes a new instance of the component (nil when it cannot).
using PlatformAudioUnitFactory = PlatformAudioUnit* (*)(const PlatformAudioComponent& component);

struct PlatformAudioComponent {
    uint32_t type = 0;
    uint32_t subtype = 0;
    uint32_t manufacturer = 0;
    std::string name;
    uint32_t version = 0;
    // Whoever registered the component: what its host needs to open it.
    PlatformAudioUnitFactory factory = nullptr;
    // Handed to the factory unchanged: the registrant's own.
    void* factoryData = nullptr;
};

// Every component of the type (all types for 0), in registration order.
std::vector<PlatformAudioComponent> PlatformGetAudioComponents(uint32_t type);
// Adds a component to the registry of this process (tests; no system source).
void PlatformRegisterAudioComponent(const PlatformAudioComponent& component);
// Forgets every component registered by this process.
void PlatformRemoveAudioComponents();
