#include "Platform/Events/PlatformScrollerSettings.h"

#include "Platform/Files/PlatformSafeFileWriter.h"
#include "Platform/Files/PlatformSpecialFolders.h"

#include <glib.h>

#include <filesystem>
#include <memory>

namespace Platform {

namespace {

constexpr const char* kGroup = "Settings";
constexpr const char* kKey = "gtk-primary-button-warps-slider";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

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
    KeyFile file(g_key_file_new());
    const bool exists = std::filesystem::exists(path);
    // An existing file that does not parse is left alone rather than losing its entries.
    if (exists
        && !g_key_file_load_from_file(file.get(), path.c_str(),
            GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), nullptr))
        return false;
    g_key_file_set_boolean(file.get(), kGroup, kKey, jumps ? TRUE : FALSE);
    gsize length = 0;
    gchar* data = g_key_file_to_data(file.get(), &length, nullptr);
    if (!data)
        return false;
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), failure);
    SafeFileWriter writer;
    const bool written = !failure && writer.open(path) == 0 && writer.write(data, length) == 0 && writer.commit() == 0;
    g_free(data);
    return written;
}

} // namespace Platform
