// A random identifier made once per installation and kept in the user's
// configuration folder: it tells installations apart in generated unique
// strings without revealing anything about the machine or its owner.
#pragma once

#include <string>

namespace Platform {

// 32 lower-case hexadecimal digits, made and stored on the first call of the
// first process; an empty string when it can be neither read nor stored.
std::string getInstallIdentifier();

} // namespace Platform
