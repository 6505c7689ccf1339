// Names on their way to POSIX calls, and the Unicode normalisations. A Linux file name is
// the bytes it was created with: a name reaches the file system exactly as it was typed or
// listed, so a file is written under the name the user gave it. An existing file is still
// found when its name was typed in another form (composed or decomposed, as earlier
// builds wrote names).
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
// The canonical composition of UTF-8 text, the form desktops write names in; nothing for
// text that is not valid UTF-8.
std::optional<std::string> normalizeNFC(std::string_view utf8);

// The compatibility composition of UTF-16 text, the form in which names from the system
// enter the framework; nothing for text with unpaired surrogates.
std::optional<std::u16string> normalizeNFKC(std::u16string_view utf16);

// A path as POSIX calls take it: its bytes as they are, or, when nothing exists there, each
// name along it that is not there as given in its composed (NFC) or else decomposed (NFKD)
// form where that one is there, from the root on (the names after the first one found in
// no form stay as given); nothing for a path that holds a zero byte or is longer than
// kMaximumUnixPathLength bytes.
std::optional<std::string> getPathForUnixFunctions(std::string_view path);

} // namespace Platform
