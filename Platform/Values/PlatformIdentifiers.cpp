/*
 * Wraps libuuid, the kernel's getrandom and OpenSSL's one-shot digest as three independent
 * functions that share no state.
 */
#include "Platform/Values/PlatformIdentifiers.h"

#include <openssl/evp.h>
#include <sys/random.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <stdexcept>

namespace Platform {

std::string createUUIDString()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    // Room for 36 characters and the terminating NUL, which the returned string leaves out.
    char text[37];
    uuid_unparse_upper(uuid, text);
    return std::string(text, 36);
}

void fillWithRandomBytes(void* buffer, std::size_t length)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    // getrandom may deliver fewer bytes than asked, so the loop advances by what it got; an
    // interrupted call is simply repeated.
    while (length > 0) {
        const ssize_t got = getrandom(bytes, length, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("getrandom failed");
        }
        bytes += got;
        length -= std::size_t(got);
    }
}

std::array<uint8_t, 16> computeMD5(const void* bytes, std::size_t length)
{
    std::array<uint8_t, 16> digest{};
    unsigned int written = 0;
    EVP_Digest(bytes, length, digest.data(), &written, EVP_md5(), nullptr);
    return digest;
}

} // namespace Platform
