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
    const bool isASCII = std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    struct stat status;
    if (isASCII || lstat(exact.c_str(), &status) == 0)
        return exact;
    // Nothing under the name as given: the same name in the other forms, the
    // composed one a desktop writes and the decomposed one earlier builds wrote.
    for (const std::optional<std::string>& other : {normalizeNFC(path), normalizeNFKD(path)})
        if (other && *other != exact && other->size() <= kMaximumUnixPathLength && lstat(other->c_str(), &status) == 0)
            return other;
    return exact;
}

} // namespace Platform
