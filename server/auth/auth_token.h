// Realtime authentication tokens: issued by the player-data service, checked by the realtime
// service. A token is "1.<expiry>.<mac>" where mac is hex HMAC-SHA256, keyed by the shared secret,
// over user id, application id and expiry; so a token is only good for the user and application it
// was made for, until it expires.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ludo::server {

// Thrown nowhere; every function here is total.
std::string issueAuthToken(std::string_view secret, std::string_view userId,
                           std::string_view applicationId, std::int64_t expiryUnixSeconds);

enum class TokenCheck { Valid, Malformed, BadSignature, Expired };

TokenCheck verifyAuthToken(std::string_view secret, std::string_view token, std::string_view userId,
                           std::string_view applicationId, std::int64_t nowUnixSeconds);

// A human-readable reason for a refused token.
const char* describe(TokenCheck check);

}  // namespace ludo::server
