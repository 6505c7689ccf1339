#include "Platform/Files/PlatformUnicode.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>

namespace Platform {

namespace {

std::optional<std::string> normalizeUTF8(std::string_view utf8, GNormalizeMode mode)
{
    // The length is passed, so an embedded zero byte would end the text early: refuse it.
    if (utf8.find('\0') != std::string_view::npos)
        return std::nullopt;
    gchar* normalized = g_utf8_normalize(utf8.data(), gssize(utf8.size()), mode);
    if (normalized == nullptr)
        return std::nullopt;
    std::string result(normalized);
    g_free(normalized);
    return result;
}

// A name in ASCII alone has one form only.
bool isPlainASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::optional<std::string> normalizeNFKD(std::string_view utf8) { return normalizeUTF8(utf8, G_NORMALIZE_NFKD); }

std::optional<std::string> normalizeNFC(std::string_view utf8) { return normalizeUTF8(utf8, G_NORMALIZE_NFC); }

std::optional<std::u16string> normalizeNFKC(std::u16string_view utf16)
{
    if (utf16.empty())
        return std::u16string();
    glong written = 0;
    gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(utf16.data()), glong(utf16.size()), nullptr, &written, nullptr);
    if (utf8 == nullptr)
        return std::nullopt;
    gchar* normalized = g_utf8_normalize(utf8, written, G_NORMALIZE_NFKC);
    g_free(utf8);
    if (normalized == nullptr)
        return std::nullopt;
    glong units = 0;
    gunichar2* back = g_utf8_to_utf16(normalized, -1, nullptr, &units, nullptr);
    g_free(normalized);
    if (back == nullptr)
        return std::nullopt;
    std::u16string result(reinterpret_cast<const char16_t*>(back), size_t(units));
    g_free(back);
    return result;
}

std::optional<std::string> getPathForUnixFunctions(std::string_view path)
{
    if (path.size() > kMaximumUnixPathLength || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string exact(path);
    struct stat status;
    if (isPlainASCII(path) || lstat(exact.c_str(), &status) == 0)
        return exact;
    // Nothing under the path as given: each name along it that is not there
    // is looked for in the other forms, the composed one a desktop writes and
    // the decomposed one earlier builds wrote, name by name from the root, so
    // that a folder and a file in it may each be in either form. From the
    // first name found in no form on, the names stay as given: a file to be
    // made goes into its folder as that is on disk, under the name typed.
    std::string found;
    bool isFound = true;
    size_t start = 0;
    while (start <= exact.size()) {
        const size_t slash = std::min(exact.find('/', start), exact.size());
        std::string name = exact.substr(start, slash - start);
        if (isFound && !isPlainASCII(name) && lstat((found + name).c_str(), &status) != 0) {
            isFound = false;
            for (const std::optional<std::string>& other : {normalizeNFC(name), normalizeNFKD(name)})
                if (other && *other != name && lstat((found + *other).c_str(), &status) == 0) {
                    name = *other;
                    isFound = true;
                    break;
                }
        }
        found += name;
        if (slash < exact.size())
            found += '/';
        start = slash + 1;
    }
    return found.size() <= kMaximumUnixPathLength ? found : exact;
}

} // namespace Platform
