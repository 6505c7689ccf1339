// The folders the system keeps in known places: home, temporary files, the application's
// own folder, configuration and preferences (XDG base directories) and the Trash.
// Each answers an absolute path, or an empty string when there is none.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// $HOME, else the home folder of the user in the password database.
std::string getHomeDirectory();

// $TMPDIR when it names a folder, else /tmp; made when missing.
std::string getTemporaryDirectory();

// The folder that holds the running executable (from /proc/self/exe).
std::string getApplicationDirectory();

// The running executable's own path (from /proc/self/exe).
std::string getExecutablePath();

// $XDG_CONFIG_HOME when it is absolute (relative values are ignored, as the XDG base
// directory rules ask), else ~/.config.
std::string getConfigurationDirectory();

// The application's own folder under the configuration folder, made (owner only) when missing.
std::string getPreferencesDirectory(std::string_view applicationName);

// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::string getDataDirectory();

// The user's Trash: the data folder's "Trash", with its "files" and "info" folders made
// (owner only) when missing. Other volumes' Trash folders are found by moveToTrash.
std::string getTrashDirectory();

// $XDG_STATE_HOME when absolute, else ~/.local/state: logs and other state that outlives a
// run but is not worth backing up.
std::string getStateDirectory();

// A folder of this process alone inside the temporary folder: made on first use with
// mkdtemp (a fresh unpredictable name, owner only, never an existing entry) and removed
// with what it holds when the process exits; empty when it cannot be made.
std::string getProcessTemporaryDirectory();

} // namespace Platform
