/*
 * Moves an item to a Trash folder on its own volume where possible, so that the move can be a
 * plain rename, and otherwise to the user's Trash. moveToTrash picks the folder, then tries
 * candidate names until one is free in both "info" and "files". For that name it writes the info
 * file first and moves the item second; a failure of either step removes the info file again, so
 * no record is left for an item that was not moved.
 */
#include "Platform/Files/PlatformTrash.h"

#include "Platform/Files/PlatformFileOps.h"
#include "Platform/Files/PlatformPaths.h"
#include "Platform/Files/PlatformSpecialFolders.h"
#include "Platform/Files/PlatformVolumes.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

struct TrashLocation {
    std::string folder;   // holds files/ and info/
    std::string topDirectory; // for a volume's own Trash, the root that Path= is relative to
};

// An existing entry is accepted only if it is itself a folder: lstat does not follow links, so a
// symbolic link to a folder is refused.
bool makePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat st;
    // errno is tested before lstat runs, because lstat may overwrite it.
    return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool prepareTrashFolder(const std::string& folder)
{
    return makePrivateFolder(folder) && makePrivateFolder(joinPath(folder, "files"))
        && makePrivateFolder(joinPath(folder, "info"));
}

// A volume's Trash, or an empty folder when the volume cannot have one for us.
TrashLocation findVolumeTrash(const std::string& path)
{
    std::string top;
    // The parent is looked up, not the item: resolving the item would follow it if it is a link,
    // perhaps to another volume, and an item that is a mount point would answer its own volume.
    if (getVolumeRoot(getParentPath(path), top) != 0)
        return {};
    const std::string uid = std::to_string(getuid());

    // An administrator's shared ".Trash" counts only when it is a real sticky folder, so that
    // no other user can have planted or swapped it.
    const std::string shared = joinPath(top, ".Trash");
    struct stat st;
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string folder = joinPath(shared, uid);
        if (prepareTrashFolder(folder))
            return {folder, top};
    }
    // For user 1000 on /media/usb this is /media/usb/.Trash-1000, used when the shared folder is
    // absent, unsuitable or cannot take a folder for the user.
    const std::string own = joinPath(top, ".Trash-" + uid);
    if (prepareTrashFolder(own))
        return {own, top};
    return {};
}

// Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". The slash is kept, which leaves the
// path's structure readable.
std::string percentEncode(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Plain char may be signed; without the cast a byte above 0x7F could give a negative index
        // into hex.
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || std::string_view("-_.!~*'()/").find(c) != std::string_view::npos;
        if (keep) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 15];
        }
    }
    return encoded;
}

// Number -1 gives the name itself, 0 adds "~", and higher numbers follow the tilde: "Song.wav",
// "Song.wav~", "Song.wav~1". A leading dot does not start an extension, so ".profile" becomes
// ".profile.~".
std::string getCandidateName(const std::string& name, int number)
{
    if (number < 0)
        return name;
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    std::string candidate = hasExtension ? name : name + ".";
    candidate += '~';
    if (number > 0)
        candidate += std::to_string(number);
    return candidate;
}

// An item in a volume's own Trash is recorded relative to that volume's root, so the entry still
// fits when the volume is mounted elsewhere: /media/usb/a b.wav becomes "a%20b.wav". In the user's
// Trash, where topDirectory is empty, the path stays absolute.
std::string getInfoText(const std::string& originalPath, const TrashLocation& trash)
{
    std::string shown = originalPath;
    if (!trash.topDirectory.empty()) {
        const std::string prefix = joinPath(trash.topDirectory, "");
        if (shown.starts_with(prefix))
            shown.erase(0, prefix.size());
    }
    char date[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncode(shown) + "\nDeletionDate=" + date + "\n";
}

int writeAll(int fd, const std::string& text)
{
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
    // interrupted by a signal is repeated.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += std::size_t(written);
    }
    return 0;
}

} // namespace

int moveToTrash(const std::string& givenPath, std::string* trashedPath)
{
    const std::string path = makeAbsolutePath(givenPath);
    const std::string name(getLastPathComponent(path));
    struct stat item;
    if (name.empty() || lstat(path.c_str(), &item) != 0)
        return name.empty() ? EINVAL : errno;

    const std::string homeTrash = getTrashDirectory();
    struct stat homeTrashInfo;
    TrashLocation trash;
    // item comes from lstat, so a link is judged by the volume it lies on, not by that of the file
    // it names.
    if (!homeTrash.empty() && stat(homeTrash.c_str(), &homeTrashInfo) == 0 && homeTrashInfo.st_dev == item.st_dev)
        trash = {homeTrash, {}};
    else
        trash = findVolumeTrash(path);
    // The volume offers no Trash, so the user's own serves even across devices; it may be empty
    // too, which ends in ENOENT.
    if (trash.folder.empty())
        trash = {homeTrash, {}};
    if (trash.folder.empty())
        return ENOENT;
    if (path.starts_with(joinPath(trash.folder, "")))
        return EINVAL; // already in the Trash

    const std::string files = joinPath(trash.folder, "files");
    const std::string info = joinPath(trash.folder, "info");
    const std::string infoText = getInfoText(path, trash);
    for (int number = -1; number <= 9999; ++number) {
        const std::string candidate = getCandidateName(name, number);
        // The info file is made first and exclusively: it reserves the name against other
        // programs trashing at the same moment.
        const std::string infoPath = joinPath(info, candidate + ".trashinfo");
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        const std::string target = joinPath(files, candidate);
        struct stat taken;
        // An item can lie in "files" without an info file. The name is then taken after all, so
        // the reservation is given back and the next candidate tried.
        if (lstat(target.c_str(), &taken) == 0) {
            close(fd);
            unlink(infoPath.c_str());
            continue;
        }
        int error = writeAll(fd, infoText);
        // close can report a write error that write did not, so it is checked before the item is
        // moved; an earlier error is kept.
        if (close(fd) != 0 && error == 0)
            error = errno;
        if (error == 0)
            error = moveEntry(path, target);
        if (error != 0) {
            unlink(infoPath.c_str());
            return error;
        }
        if (trashedPath)
            *trashedPath = target;
        return 0;
    }
    return EEXIST;
}

} // namespace Platform
