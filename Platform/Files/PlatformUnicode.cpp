#include "Platform/Files/PlatformUnicode.h"

#include <glib.h>

namespace Platform {

std::optional<std::string> normalizeNFKD(std::string_view utf8)
{
    // The length is passed, so an embedded zero byte would end the text early: refuse it.
    if (utf8.find('\0') != std::string_view::npos)
        return std::nullopt;
    gchar* normalized = g_utf8_normalize(utf8.data(), gssize(utf8.size()), G_NORMALIZE_NFKD);
    if (normalized == nullptr)
        return std::nullopt;
    std::string result(normalized);
    g_free(normalized);
    return result;
}

std::optional<std::string> getPathForUnixFunctions(std::string_view path)
{
    auto converted = normalizeNFKD(path);
    if (converted && converted->size() > kMaximumUnixPathLength)
        return std::nullopt;
    return converted;
}

} // namespace Platform
