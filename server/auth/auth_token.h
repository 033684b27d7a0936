// Realtime authentication tokens: issued by the player-data service, checked by the realtime
// service. A token is "2.<expiry>.<mac>.<application>": the expiry in plain decimal Unix seconds,
// mac the hex HMAC-SHA256, keyed by the shared secret, over user id, application id and expiry,
// then the application id the token was issued for. So a token names its application, is only good
// for the user and application it was made for, and only until it expires.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ludo::server {

// Thrown nowhere; every function here is total.
std::string issueAuthToken(std::string_view secret, std::string_view userId,
                           std::string_view applicationId, std::int64_t expiryUnixSeconds);

enum class TokenCheck { Valid, Malformed, BadSignature, Expired };

// Valid only when the token was signed for this user and names applicationId. A token naming
// another application reads as BadSignature, like one for another user.
TokenCheck verifyAuthToken(std::string_view secret, std::string_view token, std::string_view userId,
                           std::string_view applicationId, std::int64_t nowUnixSeconds);

// Checks the token for this user and, when it is Valid, sets application to the application it
// names (left untouched otherwise).
TokenCheck readAuthToken(std::string_view secret, std::string_view token, std::string_view userId,
                         std::int64_t nowUnixSeconds, std::string& application);

// A human-readable reason for a refused token.
const char* describe(TokenCheck check);

}  // namespace ludo::server
