// Generated identifiers and digests: UUIDs, random bytes from the system's
// random source and MD5 digests.
//
//     std::string id = Platform::createUUIDString();   // "1B4E28BA-2FA1-11D2-883F-0016D3CCA427"
//
// Threads: every function may be called from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// A new random UUID as 36 upper-case hexadecimal digits and hyphens.
std::string createUUIDString();

// Fills the buffer from the kernel's random source (getrandom), waiting for
// it only at early boot.
void fillWithRandomBytes(void* buffer, std::size_t length);

std::array<uint8_t, 16> computeMD5(const void* bytes, std::size_t length);

} // namespace Platform
