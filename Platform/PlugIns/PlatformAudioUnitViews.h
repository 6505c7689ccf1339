// Audio Unit editor views: a unit names the view components that edit it
// (PlatformAudioUnit::getViewComponents); a host finds an installed component
// of that description, opens it, and has it create the unit's view inside a
// native parent window at a requested size, reads the bounds the view took,
// hears of the view's later resizes and closes the component. The desktop
// platform the program was first written for had such views; Linux has none,
// so the only components are those the tests register (a fake that reports
// the sizes it was told to).
//
//     std::vector<PlatformAudioUnitViewDescription> views;
//     PlatformAudioUnitView* view = nullptr;
//     if (unit->getViewComponents(&views) == 0 && PlatformOpenAudioUnitView(views[0], &view) == 0)
//         view->create(unit, parentWindow, 800, 800);
//
// Threads: main thread only.
#pragma once

#include "Platform/PlugIns/PlatformAudioUnit.h"

#include <cstdint>

// Status codes of the view role.
inline constexpr int32_t kPlatformAudioUnitViewErrNoComponent = -2003;

class PlatformAudioUnitView {
public:
    // Called with the view's new size when it resizes itself.
    using ResizeHandler = void (*)(void* info, float width, float height);

    virtual ~PlatformAudioUnitView() = default;
    // Makes the unit's view in the parent window at (0, 0), asking for the size.
    virtual int32_t create(PlatformAudioUnit* unit, uint64_t parentWindow, float width, float height) = 0;
    // The size the view took.
    virtual void getBounds(float* width, float* height) = 0;
    // Nil stops the reports.
    virtual void setResizeHandler(ResizeHandler handler, void* info) = 0;
};

// Makes an open instance of a registered view component (nil when it cannot).
using PlatformAudioUnitViewFactory = PlatformAudioUnitView* (*)(const PlatformAudioUnitViewDescription& description, void* data);

// Whether an installed component matches the description.
bool PlatformFindAudioUnitViewComponent(const PlatformAudioUnitViewDescription& description);
// Opens a matching component; kPlatformAudioUnitViewErrNoComponent without one.
int32_t PlatformOpenAudioUnitView(const PlatformAudioUnitViewDescription& description, PlatformAudioUnitView** view);
// Closes an opened view (nil: nothing); 0 on success.
int32_t PlatformCloseAudioUnitView(PlatformAudioUnitView* view);
// Registers a component for this process (tests; no system source on Linux).
void PlatformRegisterAudioUnitViewComponent(const PlatformAudioUnitViewDescription& description, PlatformAudioUnitViewFactory factory,
    void* data);
// Forgets every component registered by this process.
void PlatformRemoveAudioUnitViewComponents();
