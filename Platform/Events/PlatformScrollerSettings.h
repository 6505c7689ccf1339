// The desktop's per-user setting of how a click in a scroll bar's track
// behaves: the knob jumps to the clicked spot, or the view pages towards it.
// It is kept where GTK keeps it, so that every program of the desktop agrees:
// "gtk-primary-button-warps-slider" in the [Settings] group of
// <configuration folder>/gtk-3.0/settings.ini. Reading and writing need no
// display, so the headless backend uses the same file (tests point
// $XDG_CONFIG_HOME at a folder of their own).
//
//     if (Platform::readTrackClickJumps().value_or(false))
//         ...   // a click in the track moves the knob under the pointer
//
// Threads: any thread; concurrent writers are not coordinated.
#pragma once

#include <optional>
#include <string>

namespace Platform {

// The settings file the desktop reads.
std::string getScrollerSettingsPath();

// The stored setting; nothing when the file or the entry is missing or unreadable.
std::optional<bool> readTrackClickJumps();

// Stores the setting, keeping every other entry of the file; the file is
// replaced whole only once written. False when it cannot be written.
bool writeTrackClickJumps(bool jumps);

} // namespace Platform
