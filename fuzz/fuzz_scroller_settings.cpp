// The desktop's settings file as the scroll-bar setting reads and writes it:
// arbitrary bytes in the user's GTK settings file. Reading never fails hard;
// a file that reads as settings takes the new choice, reads it back and keeps
// every other entry it had and every byte but those of the setting's own line,
// any other file is left byte for byte as it was.
//
// The first byte chooses where the bytes lie, as a user's folder may be: in
// the settings file, in no file at all (the folder exists or not), or in a
// file beside a settings path that is a folder.
#include "FuzzSupport.h"

#include "Platform/Events/PlatformScrollerSettings.h"

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

enum class SettingsPlace { file, noFile, noFolder, pathIsAFolder };

std::string readWholeSettingsFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry of the original settings (but the scroll-bar one) is in the
// written file with the same value.
bool keepsEveryOtherEntry(const std::string& original, const std::string& written)
{
    GKeyFile* before = g_key_file_new();
    GKeyFile* after = g_key_file_new();
    bool kept = true;
    if (g_key_file_load_from_data(before, original.data(), original.size(), G_KEY_FILE_NONE, nullptr)) {
        kept = g_key_file_load_from_data(after, written.data(), written.size(), G_KEY_FILE_NONE, nullptr);
        gchar** groups = kept ? g_key_file_get_groups(before, nullptr) : nullptr;
        for (gchar** group = groups; kept && group && *group; ++group) {
            gchar** keys = g_key_file_get_keys(before, *group, nullptr, nullptr);
            for (gchar** key = keys; kept && key && *key; ++key) {
                if (std::string(*group) == "Settings" && std::string(*key) == "gtk-primary-button-warps-slider")
                    continue;
                gchar* was = g_key_file_get_value(before, *group, *key, nullptr);
                gchar* is = g_key_file_get_value(after, *group, *key, nullptr);
                kept = was && is && std::string(was) == is;
                g_free(was);
                g_free(is);
            }
            g_strfreev(keys);
        }
        g_strfreev(groups);
    }
    g_key_file_free(before);
    g_key_file_free(after);
    return kept;
}

// The text without the lines that name the setting (wherever they stand).
std::string withoutSettingLines(const std::string& text)
{
    std::string rest;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.substr(start, end - start).find("gtk-primary-button-warps-slider") == std::string::npos)
            rest += text.substr(start, end - start);
        start = end;
    }
    return rest;
}

// Only the setting's own line changed, or the group was added at the end:
// every other byte of the file is as it was.
bool changesOnlyTheSettingsLine(const std::string& original, const std::string& written)
{
    const std::string before = withoutSettingLines(original);
    const std::string after = withoutSettingLines(written);
    const std::string ending = !before.empty() && before.back() != '\n' ? "\n" : "";
    for (const std::string& allowed : {before, before + ending, before + ending + "[Settings]\n"})
        if (after == allowed)
            return true;
    return false;
}

} // namespace

ZEPHRA_FUZZ_TARGET(fuzz_scroller_settings)(const uint8_t* data, size_t size)
{
    fuzzStartUp();
    if (size == 0)
        return 0;
    static const std::string root = fuzzScratchPath("settings");
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    const auto place = SettingsPlace(data[0] % 4);
    const std::string path = Platform::getScrollerSettingsPath();
    const std::string original(reinterpret_cast<const char*>(data + 1), size - 1);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (place != SettingsPlace::noFolder)
        std::filesystem::create_directories(root + "/gtk-3.0");
    if (place == SettingsPlace::file) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << original;
    } else if (place == SettingsPlace::pathIsAFolder) {
        std::filesystem::create_directories(path);
        std::ofstream out(path + "/settings.ini", std::ios::binary | std::ios::trunc);
        out << original;
    }

    const std::optional<bool> before = Platform::readTrackClickJumps();
    if (place != SettingsPlace::file && before)
        std::abort();
    const bool wanted = !before.value_or(false);
    if (Platform::writeTrackClickJumps(wanted)) {
        if (place == SettingsPlace::pathIsAFolder || Platform::readTrackClickJumps() != wanted)
            std::abort();
        if (place == SettingsPlace::file
            && (!keepsEveryOtherEntry(original, readWholeSettingsFile(path))
                || !changesOnlyTheSettingsLine(original, readWholeSettingsFile(path))))
            std::abort();
    } else if (place == SettingsPlace::file) {
        if (readWholeSettingsFile(path) != original)
            std::abort();
    } else if (place != SettingsPlace::pathIsAFolder) {
        // A missing file or folder is made.
        std::abort();
    } else if (readWholeSettingsFile(path + "/settings.ini") != original) {
        std::abort();
    }
    std::filesystem::remove_all(root, ignored);
    if (saved)
        setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    return 0;
}
