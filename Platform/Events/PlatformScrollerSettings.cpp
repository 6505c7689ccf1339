#include "Platform/Events/PlatformScrollerSettings.h"

#include "Platform/Files/PlatformSafeFileWriter.h"
#include "Platform/Files/PlatformSpecialFolders.h"

#include <glib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace Platform {

namespace {

constexpr const char* kGroup = "Settings";
constexpr const char* kKey = "gtk-primary-button-warps-slider";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

bool loadSettings(GKeyFile* file, const std::string& text)
{
    return g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr);
}

bool hasSetting(GKeyFile* file, bool jumps)
{
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file, kGroup, kKey, &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    return (value != FALSE) == jumps;
}

// Whether every group and key of one file but the setting is in the other
// with the same value, and the other way round.
bool holdsEntriesOf(GKeyFile* file, GKeyFile* other)
{
    bool same = true;
    gchar** groups = g_key_file_get_groups(file, nullptr);
    for (gchar** group = groups; same && *group; ++group) {
        gchar** keys = g_key_file_get_keys(file, *group, nullptr, nullptr);
        for (gchar** key = keys; same && key && *key; ++key) {
            if (std::strcmp(*group, kGroup) == 0 && std::strcmp(*key, kKey) == 0)
                continue;
            gchar* value = g_key_file_get_value(file, *group, *key, nullptr);
            gchar* otherValue = g_key_file_get_value(other, *group, *key, nullptr);
            same = value && otherValue && std::strcmp(value, otherValue) == 0;
            g_free(value);
            g_free(otherValue);
        }
        g_strfreev(keys);
    }
    g_strfreev(groups);
    return same;
}

bool holdsSameEntries(GKeyFile* before, GKeyFile* after) { return holdsEntriesOf(before, after) && holdsEntriesOf(after, before); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The text with the setting stored: each line of the [Settings] group that
// holds it takes the new value after its "=", with nothing else of the line
// or the file changed; without such a line, one is put right below the
// group's first heading, or the group is added at the end.
std::string withSettingLine(const std::string& text, bool jumps)
{
    const std::string value = jumps ? "true" : "false";
    const std::string line = std::string(kKey) + "=" + value + "\n";
    std::string edited;
    edited.reserve(text.size() + line.size() + 16);
    bool inGroup = false;
    bool found = false;
    size_t firstGroupLineEnd = std::string::npos;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool terminated = end != std::string::npos;
        if (!terminated)
            end = text.size();
        // The line without its ending, "\r\n" or "\n".
        size_t contentEnd = end;
        if (terminated && contentEnd > start && text[contentEnd - 1] == '\r')
            --contentEnd;
        size_t first = start;
        while (first < contentEnd && isBlank(text[first]))
            ++first;
        std::string kept = text.substr(start, (terminated ? end + 1 : end) - start);
        if (first < contentEnd && text[first] == '[') {
            const size_t close = text.find(']', first);
            inGroup = close < contentEnd && text.compare(first + 1, close - first - 1, kGroup) == 0
                && std::strlen(kGroup) == close - first - 1;
            if (inGroup && firstGroupLineEnd == std::string::npos)
                firstGroupLineEnd = edited.size() + kept.size();
        } else if (inGroup && first < contentEnd && text[first] != '#') {
            const size_t equals = text.find('=', first);
            if (equals != std::string::npos && equals < contentEnd) {
                size_t keyEnd = equals;
                while (keyEnd > first && isBlank(text[keyEnd - 1]))
                    --keyEnd;
                if (text.compare(first, keyEnd - first, kKey) == 0 && std::strlen(kKey) == keyEnd - first) {
                    size_t valueStart = equals + 1;
                    while (valueStart < contentEnd && (text[valueStart] == ' ' || text[valueStart] == '\t'))
                        ++valueStart;
                    kept = text.substr(start, valueStart - start) + value + text.substr(contentEnd, (terminated ? end + 1 : end) - contentEnd);
                    found = true;
                }
            }
        }
        edited += kept;
        start = terminated ? end + 1 : end;
    }
    if (found)
        return edited;
    if (firstGroupLineEnd != std::string::npos) {
        // A heading on the file's last line has no line ending yet.
        const bool needsEnding = firstGroupLineEnd == edited.size() && !edited.empty() && edited.back() != '\n';
        edited.insert(firstGroupLineEnd, needsEnding ? "\n" + line : line);
        return edited;
    }
    if (!edited.empty() && edited.back() != '\n')
        edited += '\n';
    return edited + "[" + kGroup + "]\n" + line;
}

} // namespace

std::string getScrollerSettingsPath()
{
    const std::string folder = getConfigurationDirectory();
    return folder.empty() ? std::string() : folder + "/gtk-3.0/settings.ini";
}

std::optional<bool> readTrackClickJumps()
{
    const std::string path = getScrollerSettingsPath();
    if (path.empty())
        return std::nullopt;
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file.get(), kGroup, kKey, &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return value != FALSE;
}

bool writeTrackClickJumps(bool jumps)
{
    const std::string path = getScrollerSettingsPath();
    if (path.empty())
        return false;
    std::string original;
    const bool exists = std::filesystem::exists(path);
    if (exists) {
        gchar* contents = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
            return false;
        original.assign(contents, length);
        g_free(contents);
    }
    // An existing file that does not parse is left alone rather than losing its entries.
    KeyFile before(g_key_file_new());
    if (exists && !loadSettings(before.get(), original))
        return false;
    // Only the setting's own line changes; every other byte stays. Should the
    // edited text not read back as the setting plus every entry the file had
    // (a line the desktop reads otherwise than the edit took it), the file is
    // left alone.
    const std::string edited = withSettingLine(original, jumps);
    KeyFile after(g_key_file_new());
    if (!loadSettings(after.get(), edited) || !hasSetting(after.get(), jumps) || !holdsSameEntries(before.get(), after.get()))
        return false;
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failure);
    SafeFileWriter writer;
    return !failure && writer.open(path) == 0 && writer.write(edited.data(), edited.size()) == 0 && writer.commit() == 0;
}

} // namespace Platform
