// What the diagnostics tests share: the shell scope (headless loop, scripted
// file dialogs, a fresh home and preferences), the shipped interface
// definitions as a search folder, a scripted sound card for the machine
// profile, and helpers that read and write files.
#pragma once

#include "Documents/KTShellTestSupport.h"

#include "KTFoundation/Collections/KTList.h"
#include "KTFoundation/Strings/KTString.h"
#include "KTFoundation/Strings/KTSystemText.h"
#include "KTUserInterface/Definitions/KTUIDLoader.h"
#include "KTUserInterface/Diagnostics/KTBetaChecklistEnvironment.h"
#include "KTUserInterface/Diagnostics/KTDiagnosticsSupport.h"
#include "Platform/Audio/PlatformHeadlessAudioSystem.h"
#include "Platform/System/PlatformCrashLog.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class DiagnosticsScope : public ShellScope {
public:
    DiagnosticsScope()
    {
        _savedStateHome = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
        unsetenv("XDG_STATE_HOME");
        _searchPathCount = KTUIDLoader::getSearchPaths()->getCount();
        KTUIDLoader::addSearchPath(KTFilePathForSystemPath(KT_SHIPPED_RESOURCES_DIR));
        PlatformHeadlessAudioDeviceSettings card;
        card.name = "Test Card";
        _audio.addDevice(card);
        PlatformAudioSystem::setDefault(&_audio);
        KTBetaChecklistEnvironment::_resetSharedEnvironment();
    }
    ~DiagnosticsScope()
    {
        KTBetaChecklistEnvironment::_resetSharedEnvironment();
        PlatformAudioSystem::setDefault(nullptr);
        KTList* paths = KTUIDLoader::getSearchPaths();
        while (paths->getCount() > _searchPathCount)
            paths->removeLastObject();
        if (!_savedStateHome.empty())
            setenv("XDG_STATE_HOME", _savedStateHome.c_str(), 1);
    }
    // Where this process's crash log lies under the scope's home.
    std::string crashLogPath() const { return Platform::getCrashLogPath(KTDiagnosticsGetProcessName()->getCString()); }

private:
    std::string _savedStateHome;
    int _searchPathCount = 0;
    PlatformHeadlessAudioSystem _audio;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
