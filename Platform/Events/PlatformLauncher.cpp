// Launching through GIO, and the recording launcher.
#include "Platform/Events/PlatformLauncher.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <strings.h>

namespace Platform {

//==============================================================================
// GIO

GioLauncher& GioLauncher::shared()
{
    // The function-local static is built on the first call, so every caller shares one instance.
    static GioLauncher launcher;
    return launcher;
}

// Blocks until GIO has handed the URI over. Whatever GIO reports is reduced to one status, and its
// error object is released here.
int GioLauncher::openURI(const std::string& uri)
{
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return 0;
    if (error)
        g_error_free(error);
    return LaunchFailedError;
}

int GioLauncher::findApplication(const std::string& name, std::string& location)
{
    // The loop below runs while location is empty, so a leftover value from the caller would end
    // the search before it began.
    location.clear();
    GList* all = g_app_info_get_all();
    const std::string wantedIdentifier = name + ".desktop";
    for (GList* entry = all; entry && location.empty(); entry = entry->next) {
        auto* info = static_cast<GAppInfo*>(entry->data);
        if (!G_IS_DESKTOP_APP_INFO(info))
            continue;
        const char* identifier = g_app_info_get_id(info);
        const char* displayName = g_app_info_get_name(info);
        // Either match is enough: "orvo" finds an entry with the id "Orvo.desktop" as well as one
        // displayed as "Orvo".
        const bool matches = (identifier && strcasecmp(identifier, wantedIdentifier.c_str()) == 0)
            || (displayName && strcasecmp(displayName, name.c_str()) == 0);
        if (!matches)
            continue;
        // An entry without a file leaves location empty, so the search goes on to the next one.
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info)))
            location = file;
    }
    // The list and its entries belong to the caller. The id, name and path strings belong to the
    // entries, so this waits until the path has been copied into location.
    g_list_free_full(all, g_object_unref);
    return location.empty() ? LaunchApplicationNotFoundError : 0;
}

int GioLauncher::launchApplication(const std::string& location, const std::vector<std::string>& files)
{
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(location.c_str());
    if (!info)
        return LaunchApplicationNotFoundError;
    GList* list = nullptr;
    // Prepending in reverse keeps the caller's order without walking the list each time: for {a,
    // b}, b goes in first and a lands before it. No files gives a null list, a plain launch.
    for (auto file = files.rbegin(); file != files.rend(); ++file)
        list = g_list_prepend(list, g_file_new_for_path(file->c_str()));
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), list, nullptr, &error);
    if (error)
        g_error_free(error);
    // Launching does not take over the file objects, so they are released whether it worked or
    // not.
    g_list_free_full(list, g_object_unref);
    g_object_unref(info);
    return launched ? 0 : LaunchFailedError;
}

//==============================================================================
// Recording

RecordingLauncher& RecordingLauncher::shared()
{
    static RecordingLauncher launcher;
    return launcher;
}

// The shared instance keeps its state between uses. This also drops a failure planned by failNext
// that no call has consumed.
void RecordingLauncher::reset()
{
    _applications.clear();
    _openedURIs.clear();
    _launches.clear();
    _failure = 0;
}

int RecordingLauncher::openURI(const std::string& uri)
{
    // Recorded before the failure is looked at, so requests that fail are listed too.
    _openedURIs.push_back(uri);
    // A planned failure works once, for whichever of openURI and launchApplication comes first:
    // after failNext(-10810), openURI answers -10810 and a following launch answers 0.
    const int failure = _failure;
    _failure = 0;
    return failure;
}

int RecordingLauncher::findApplication(const std::string& name, std::string& location)
{
    // The map's keys are case-sensitive, so a lookup without case has to scan. If both "Orvo" and
    // "orvo" are installed, the first in key order, "Orvo", answers. Planned failures do not apply
    // here.
    for (const auto& [installed, where] : _applications)
        if (strcasecmp(installed.c_str(), name.c_str()) == 0) {
            location = where;
            return 0;
        }
    location.clear();
    return LaunchApplicationNotFoundError;
}

int RecordingLauncher::launchApplication(const std::string& location, const std::vector<std::string>& files)
{
    // The location is not compared with the installed applications; any launch is recorded.
    _launches.push_back(Launch{location, files});
    const int failure = _failure;
    _failure = 0;
    return failure;
}

} // namespace Platform
