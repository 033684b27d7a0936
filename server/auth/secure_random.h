// Unguessable identifiers for the services: session tickets, login tokens, order numbers.
#pragma once

#include <cstddef>
#include <string>

namespace ludo::server {

// `bytes` bytes from libsodium's secure random source, as lower-case hex (twice as many
// characters). Throws std::runtime_error only when libsodium cannot initialise.
std::string randomHex(std::size_t bytes);

}  // namespace ludo::server
