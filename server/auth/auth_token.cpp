#include "server/auth/auth_token.h"

#include <sodium.h>

#include <vector>

#include "platform/engine/parse_number.h"

namespace ludo::server {
namespace {

std::string macHex(std::string_view secret, std::string_view userId, std::string_view applicationId,
                   std::int64_t expiry) {
    // Lengths prefix each field so that ("ab","c") and ("a","bc") sign differently.
    std::string message;
    for (std::string_view field : {userId, applicationId}) {
        message += std::to_string(field.size());
        message += ':';
        message += field;
    }
    message += std::to_string(expiry);

    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                                secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&state, mac);
    char hex[sizeof mac * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return std::string(hex, sizeof mac * 2);
}

}  // namespace

std::string issueAuthToken(std::string_view secret, std::string_view userId,
                           std::string_view applicationId, std::int64_t expiryUnixSeconds) {
    if (sodium_init() < 0) return {};
    return "1." + std::to_string(expiryUnixSeconds) + "." +
           macHex(secret, userId, applicationId, expiryUnixSeconds);
}

TokenCheck verifyAuthToken(std::string_view secret, std::string_view token, std::string_view userId,
                           std::string_view applicationId, std::int64_t nowUnixSeconds) {
    if (sodium_init() < 0) return TokenCheck::Malformed;
    if (token.size() > 128 || !token.starts_with("1.")) return TokenCheck::Malformed;
    std::string_view rest = token.substr(2);
    auto dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0) return TokenCheck::Malformed;
    const auto parsedExpiry = parseNumber<std::int64_t>(rest.substr(0, dot));
    if (!parsedExpiry) return TokenCheck::Malformed;
    const std::int64_t expiry = *parsedExpiry;
    std::string_view mac = rest.substr(dot + 1);
    std::string expected = macHex(secret, userId, applicationId, expiry);
    if (mac.size() != expected.size()) return TokenCheck::Malformed;
    if (sodium_memcmp(mac.data(), expected.data(), expected.size()) != 0)
        return TokenCheck::BadSignature;
    if (expiry <= nowUnixSeconds) return TokenCheck::Expired;
    return TokenCheck::Valid;
}

const char* describe(TokenCheck check) {
    switch (check) {
        case TokenCheck::Valid: return "valid";
        case TokenCheck::Malformed: return "authentication token is malformed";
        case TokenCheck::BadSignature: return "authentication token does not match this user";
        case TokenCheck::Expired: return "authentication token has expired";
    }
    return "unknown";
}

}  // namespace ludo::server
