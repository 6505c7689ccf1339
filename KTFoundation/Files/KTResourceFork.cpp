/*
 * Changes or fetches one resource while holding the file's whole resource fork in memory as bytes.
 * The writer parses those bytes into a list, replaces or appends one entry, then rebuilds and
 * writes the entire fork. The reader skips the list and searches the raw bytes for a match. Both
 * first turn the path object into a Unix path. They report failure differently: the writer raises,
 * the reader returns null.
 */
#include "KTFoundation/Files/KTResourceFork.h"

#include "KTFoundation/Files/KTFilePath.h"
#include "KTFoundation/Files/KTHFSFilePath.h"
#include "KTFoundation/Runtime/KTException.h"
#include "KTFoundation/Strings/KTString.h"

#include <optional>
#include <string>
#include <vector>
#include "KTFoundation/Values/KTData.h"
#include "Platform/Files/PlatformFileMetadata.h"
#include "Platform/Files/PlatformResourceFork.h"

#include <cerrno>

namespace {
std::optional<std::string> unixPathOf(KTFilePath* path)
{
    // A null path and a path without a POSIX form both end as an empty optional, so callers need a
    // single test.
    KTString* posix = path ? path->getPosixPath() : nullptr;
    return posix ? KTHFSFilePath::getUnixPathOfString(posix) : std::nullopt;
}
} // namespace

void KTWriteDataToHFSResourceFork(KTFilePath* path, uint32_t type, int16_t resourceId, KTData* data)
{
    if (!data)
        return;
    const std::optional<std::string> unixPath = unixPathOf(path);
    std::vector<std::uint8_t> fork;
    if (!unixPath || Platform::readResourceFork(*unixPath, fork) != 0)
        KTException::raiseFormat(KTSTR("KTFileException"), "Cannot open the resource fork of %s",
            path && path->getPosixPath() ? path->getPosixPath()->getCString() : "(no path)");
    std::string damage;
    // Parsing comes before any change, so a damaged fork raises while the file is still untouched.
    // The code below dereferences resources unchecked and relies on raiseFormat not returning.
    std::optional<std::vector<Platform::Resource>> resources = Platform::parseResourceFork(fork, &damage);
    if (!resources)
        KTException::raiseFormat(KTSTR("KTFileException"), "The resource fork of %s is damaged: %s",
            path->getPosixPath()->getCString(), damage.c_str());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data->getBytes());
    std::vector<std::uint8_t> content(bytes, bytes + data->getLength());
    bool replaced = false;
    // Type and id must both match, and only the first match changes. The content is copied here
    // because the move further down is reserved for the case without a match.
    for (Platform::Resource& r : *resources)
        if (r.type == type && r.id == resourceId && !replaced) {
            r.data = content;
            replaced = true;
        }
    if (!replaced) {
        Platform::Resource added;
        added.type = type;
        added.id = resourceId;
        added.data = std::move(content);
        resources->push_back(std::move(added));
    }
    if (Platform::writeResourceFork(*unixPath, Platform::buildResourceFork(*resources)) != 0)
        KTException::raiseFormat(KTSTR("KTFileException"), "Cannot add a resource to %s", path->getPosixPath()->getCString());
}

KTData* KTReadDataFromHFSResourceFork(KTFilePath* path, uint32_t type, int16_t resourceId)
{
    const std::optional<std::string> unixPath = unixPathOf(path);
    std::vector<std::uint8_t> fork;
    if (!unixPath || Platform::readResourceFork(*unixPath, fork) != 0)
        return nullptr;
    std::vector<std::uint8_t> bytes;
    if (!Platform::findResource(fork, type, resourceId, bytes))
        return nullptr;
    return KTData::createWithBytes(bytes.data(), int(bytes.size()));
}
