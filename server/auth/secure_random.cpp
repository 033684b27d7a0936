/*
 * Draws random bytes from libsodium and spells them in hex, initialising the library once.
 */
#include "server/auth/secure_random.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace ludo::server {

std::string randomHex(std::size_t bytes) {
    static const int ready = sodium_init();
    if (ready < 0) throw std::runtime_error("libsodium failed to initialise");
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex adds a terminating zero: 16 bytes need 33 characters, and pop_back leaves 32.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

}  // namespace ludo::server
