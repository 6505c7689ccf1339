// The desktop's settings file as the scroll-bar setting reads and writes it:
// arbitrary bytes in the user's GTK settings file. Reading never fails hard;
// a file that reads as settings takes the new choice and reads it back, any
// other file is left byte for byte as it was.
#include "FuzzSupport.h"

#include "Platform/Events/PlatformScrollerSettings.h"

#include <filesystem>
#include <fstream>
#include <iterator>

ZEPHRA_FUZZ_TARGET(fuzz_scroller_settings)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    static const std::string root = fuzzScratchPath("settings");
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    std::filesystem::create_directories(root + "/gtk-3.0");
    const std::string path = Platform::getScrollerSettingsPath();
    const std::string original(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << original;
    }
    const std::optional<bool> before = Platform::readTrackClickJumps();
    const bool wanted = !before.value_or(false);
    if (Platform::writeTrackClickJumps(wanted)) {
        if (Platform::readTrackClickJumps() != wanted)
            std::abort();
    } else {
        std::ifstream in(path, std::ios::binary);
        if (std::string(std::istreambuf_iterator<char>(in), {}) != original)
            std::abort();
    }
    std::filesystem::remove_all(root);
    if (saved)
        setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    return 0;
}
