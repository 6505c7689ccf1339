/*
 * Returns the stored identifier if the file's first line is well formed; otherwise draws a new one
 * and stores it. The new one is returned only after the commit succeeded, so callers never get an
 * identifier that the next run would not find.
 */
#include "Platform/System/PlatformInstallIdentity.h"

#include "Platform/Files/PlatformSafeFileWriter.h"
#include "Platform/Files/PlatformSpecialFolders.h"

#include <cstdio>
#include <fstream>
#include <sys/random.h>

namespace Platform {

namespace {

bool isIdentifier(const std::string& text)
{
    if (text.size() != 32)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string makeIdentifier()
{
    unsigned char bytes[16];
    size_t done = 0;
    while (done < sizeof(bytes)) {
        // getrandom may deliver fewer bytes than asked for, so each round requests only the rest.
        ssize_t n = getrandom(bytes + done, sizeof(bytes) - done, 0);
        if (n <= 0)
            return std::string();
        done += size_t(n);
    }
    std::string text;
    // Two digits and the terminating null: byte 10 becomes "0a", so 16 bytes give the 32
    // characters isIdentifier demands.
    char pair[3];
    for (unsigned char b : bytes) {
        std::snprintf(pair, sizeof(pair), "%02x", b);
        text += pair;
    }
    return text;
}

} // namespace

std::string getInstallIdentifier()
{
    std::string folder = getPreferencesDirectory("Zephra");
    if (folder.empty())
        return std::string();
    const std::string path = folder + "/InstallIdentifier";
    {
        std::ifstream in(path);
        std::string text;
        if (in && std::getline(in, text) && isIdentifier(text))
            return text;
    }
    std::string identifier = makeIdentifier();
    if (identifier.empty())
        return std::string();
    SafeFileWriter writer;
    const std::string line = identifier + "\n";
    if (writer.open(path) != 0 || writer.write(line.data(), line.size()) != 0 || writer.commit() != 0)
        return std::string();
    return identifier;
}

} // namespace Platform
