// Opening units through their registered factories, and the parameter
// listener service.
#include "Platform/PlugIns/PlatformAudioUnit.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

// On failure the unit pointer is set to null, whether the component has no factory or the factory
// returned nothing.
int32_t PlatformOpenAudioComponent(const PlatformAudioComponent& component, PlatformAudioUnit** unit)
{
    if (!unit)
        return kPlatformAudioUnitErrParameter;
    *unit = component.factory ? component.factory(component) : nullptr;
    return *unit ? 0 : kPlatformAudioUnitErrCannotOpen;
}

void PlatformCloseAudioComponent(PlatformAudioUnit* unit)
{
    delete unit;
}

//==============================================================================
// Parameter listeners

struct PlatformAudioUnitListener {
    PlatformAudioUnitParameterListenerProc proc = nullptr;
    void* listenerData = nullptr;
};

namespace {
// Listener and unit are borrowed pointers. The unit is only compared with the one being notified,
// and closing it leaves its registrations in place until their listener is disposed of.
struct Registration {
    PlatformAudioUnitListener* listener;
    void* object;
    PlatformAudioUnit* unit;
    uint32_t parameterID;
};

// Notifiers (any thread) only read the registrations; changers (main thread)
// announce the change, wait for the notifiers inside to leave, then edit.
// A notifier arriving during the change gives up rather than wait.
struct UnitRegistry {
    std::mutex changers;
    std::vector<Registration> registrations;
    // Counts the threads now inside a notification, including those that are about to give up.
    std::atomic<int> notifiers{0};
    std::atomic<bool> changing{false};
};

UnitRegistry& unitRegistry()
{
    static UnitRegistry* shared = new UnitRegistry; // outlives every static unit
    return *shared;
}

// Runs edit while no notifier is reading the list. The flag is raised before the count is read,
// while a notifier raises the count before it reads the flag; with sequentially consistent atomics
// at least one of them sees the other. It must not be called from a listener's proc: that notifier
// is still counted, so the wait would never end.
template <class Edit>
void change(Edit&& edit)
{
    UnitRegistry& r = unitRegistry();
    std::lock_guard<std::mutex> lock(r.changers);
    r.changing.store(true);
    while (r.notifiers.load() != 0)
        std::this_thread::yield();
    edit(r.registrations);
    r.changing.store(false);
}
} // namespace

int32_t PlatformCreateAudioUnitListener(PlatformAudioUnitParameterListenerProc proc, void* listenerData,
    PlatformAudioUnitListener** listener)
{
    if (!proc || !listener)
        return kPlatformAudioUnitErrParameter;
    *listener = new PlatformAudioUnitListener{proc, listenerData};
    return 0;
}

int32_t PlatformAddAudioUnitListenerParameter(PlatformAudioUnitListener* listener, void* object, PlatformAudioUnit* unit,
    uint32_t parameterID)
{
    if (!listener || !unit)
        return kPlatformAudioUnitErrParameter;
    // Repeated registrations are kept, so a parameter added twice is announced twice.
    change([&](std::vector<Registration>& list) { list.push_back({listener, object, unit, parameterID}); });
    return 0;
}

void PlatformDisposeAudioUnitListener(PlatformAudioUnitListener* listener)
{
    if (!listener)
        return;
    change([&](std::vector<Registration>& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Registration& r) { return r.listener == listener; }),
            list.end());
    });
    // By now no registration names the listener and no notifier is still calling it, so it can be
    // freed.
    delete listener;
}

int32_t PlatformNotifyAudioUnitParameterListeners(PlatformAudioUnit* unit, uint32_t parameterID)
{
    if (!unit)
        return kPlatformAudioUnitErrParameter;
    UnitRegistry& r = unitRegistry();
    // Must come before the flag is read; in the other order a change could start editing the list
    // while this thread walks it.
    r.notifiers.fetch_add(1);
    if (!r.changing.load()) {
        for (const Registration& registration : r.registrations) {
            if (registration.unit != unit)
                continue;
            // With parameters 3 and 7 registered, notifying 7 makes one call, and notifying any
            // parameter makes two, one with each ID.
            if (parameterID != kPlatformAudioUnitAnyParameter && registration.parameterID != parameterID)
                continue;
            float value = 0.0f;
            unit->getParameter(registration.parameterID, &value);
            registration.listener->proc(registration.listener->listenerData, registration.object, registration.parameterID,
                value);
        }
    }
    // Reached on the dropped path too, since a waiting change needs the count back at zero. The
    // result is 0 even when the notice was dropped.
    r.notifiers.fetch_sub(1);
    return 0;
}
