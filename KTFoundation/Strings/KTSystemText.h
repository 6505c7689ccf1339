// Text that crosses to Linux. Command-line arguments, environment variables,
// file names and the desktop toolkit's text are UTF-8, as is the framework's
// own 8-bit text (getCString); these functions keep to the stricter rule of
// file names where text enters or leaves the process: a name that is not
// valid UTF-8 still reaches the same file.
//
//     KTFilePath* song = KTFilePathForSystemPath(argv[1]);       // "Über.zphd"
//     std::printf("%s\n", KTSystemTextForString(song->getPosixPath()).c_str());
//
// A Linux file name is bytes, not always UTF-8: a byte that is not part of
// valid UTF-8 is kept as the unpaired low surrogate U+DC00 + byte and given
// back as that byte, so a name read from a folder reaches the same file again.
// Strings answered are immutable and autoreleased.
#pragma once

#include <string>
#include <string_view>

class KTFilePath;
class KTString;

// The text of bytes from the system; the empty text gives the empty string.
KTString* KTStringForSystemText(std::string_view text);

// The bytes the system takes for the string (nil gives none): UTF-8, with each
// byte kept from a name that was not UTF-8 given back as it came.
std::string KTSystemTextForString(KTString* string);

// Always valid UTF-8, for the toolkit and the terminal that show it: a byte
// kept from a name that was not UTF-8, and any other unpaired surrogate,
// becomes U+FFFD.
std::string KTDisplayTextForString(KTString* string);

// The path of a file named by the system (an argument, a variable, a name a
// panel answered); nil for the empty text.
KTFilePath* KTFilePathForSystemPath(std::string_view path);
