// Moving files and folders to the Trash in the freedesktop.org Trash layout, so that desktop
// file managers show them and can put them back.
//
// A file on the volume of the user's Trash goes there; a file on another volume goes to that
// volume's ".Trash/<uid>" (when an administrator made a sticky ".Trash") or ".Trash-<uid>", and
// to the user's Trash by copying when neither can be made. Each trashed item gets
// "info/<name>.trashinfo" with its original path and the deletion date. A name already in
// the Trash gives way to the first free one of "Song.wav~", "Song.wav~1" ... "Song.wav~9999"
// (for a name without extension: "Song.~", "Song.~1", ...).
#pragma once

#include <string>

namespace Platform {

// 0 or an errno; trashedPath (optional) receives where the item now is.
int moveToTrash(const std::string& path, std::string* trashedPath = nullptr);

} // namespace Platform
