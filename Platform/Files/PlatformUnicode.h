// Unicode normalisation of names before they reach POSIX calls. Names are handed to the
// file system decomposed (NFKD), the form the framework has always used, so that one name
// typed or pasted in different forms reaches the same file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// The longest path, in bytes without the terminating zero, that a Unix call is given.
inline constexpr std::size_t kMaximumUnixPathLength = 1024;

// The compatibility decomposition of UTF-8 text; nothing for text that is not valid UTF-8.
std::optional<std::string> normalizeNFKD(std::string_view utf8);

// The compatibility composition of UTF-16 text, the form in which names from the system
// enter the framework; nothing for text with unpaired surrogates.
std::optional<std::u16string> normalizeNFKC(std::u16string_view utf16);

// A path as POSIX calls take it: NFKD, and nothing when it is not valid UTF-8 or its
// decomposed form is longer than kMaximumUnixPathLength bytes.
std::optional<std::string> getPathForUnixFunctions(std::string_view path);

} // namespace Platform
