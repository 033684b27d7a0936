/*
 * Signs and checks realtime tokens around one helper, macHex, which both directions call so that
 * they sign the same bytes. Reading goes from shape to signature to expiry: the expiry and
 * application are parsed out of the token, the MAC is recomputed over them with the caller's user
 * id, and only a match lets the expiry count. verifyAuthToken adds the demand for one particular
 * application.
 */
#include "server/auth/auth_token.h"

#include <sodium.h>

#include <limits>

namespace ludo::server {
namespace {

constexpr std::string_view kPrefix = "2.";
constexpr std::size_t kMacHexBytes = crypto_auth_hmacsha256_BYTES * 2;
constexpr std::size_t kMaxTokenBytes = 256;
constexpr std::size_t kMaxExpiryDigits = 19;  // every positive int64

std::string macHex(std::string_view secret, std::string_view userId, std::string_view applicationId,
                   std::int64_t expiry) {
    // Lengths prefix each field so that ("ab","c") and ("a","bc") sign differently.
    std::string message;
    // User "ab", application "c" and expiry 5 give the message "2:ab1:c5". The expiry comes last
    // and needs no length of its own.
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
    // One character more than the digits, for the terminating zero sodium_bin2hex writes; the
    // returned string leaves it out.
    char hex[kMacHexBytes + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return std::string(hex, kMacHexBytes);
}

// Plain decimal only: no sign, no blanks, no leading zeros, so one expiry has one spelling.
bool parseExpiry(std::string_view text, std::int64_t& out) {
    if (text.empty() || text.size() > kMaxExpiryDigits) return false;
    if (text.size() > 1 && text.front() == '0') return false;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. With value
        // 922337203685477580 a next digit 7 gives exactly the int64 maximum and passes, while 8
        // lowers the bound to 922337203685477579 and is refused.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

// Refuses an empty name and ASCII control characters. Dots and bytes from 0x80 up pass, as the
// application is the token's last field and is never split.
bool validApplication(std::string_view application) {
    if (application.empty()) return false;
    for (unsigned char c : application)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

std::string issueAuthToken(std::string_view secret, std::string_view userId,
                           std::string_view applicationId, std::int64_t expiryUnixSeconds) {
    // An empty string is the only sign of failure here, and readAuthToken calls it Malformed.
    if (sodium_init() < 0) return {};
    return std::string(kPrefix) + std::to_string(expiryUnixSeconds) + "." +
           macHex(secret, userId, applicationId, expiryUnixSeconds) + "." + std::string(applicationId);
}

TokenCheck readAuthToken(std::string_view secret, std::string_view token, std::string_view userId,
                         std::int64_t nowUnixSeconds, std::string& application) {
    if (sodium_init() < 0) return TokenCheck::Malformed;
    if (token.size() > kMaxTokenBytes || !token.starts_with(kPrefix)) return TokenCheck::Malformed;
    std::string_view rest = token.substr(kPrefix.size());
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) return TokenCheck::Malformed;
    std::int64_t expiry = 0;
    if (!parseExpiry(rest.substr(0, dot), expiry)) return TokenCheck::Malformed;
    rest = rest.substr(dot + 1);
    // The MAC has a fixed length, so it is cut by position and later dots belong to the
    // application. The size test comes first to keep the index in range.
    if (rest.size() < kMacHexBytes + 1 || rest[kMacHexBytes] != '.') return TokenCheck::Malformed;
    const std::string_view mac = rest.substr(0, kMacHexBytes);
    const std::string_view named = rest.substr(kMacHexBytes + 1);
    if (!validApplication(named)) return TokenCheck::Malformed;
    const std::string expected = macHex(secret, userId, named, expiry);
    // Compares in constant time, so timing does not tell how many leading characters matched. Both
    // sides are kMacHexBytes long, and upper-case hex does not match.
    if (sodium_memcmp(mac.data(), expected.data(), expected.size()) != 0)
        return TokenCheck::BadSignature;
    // Checked after the signature, so Expired is reported only for a correctly signed token. The
    // expiry second itself is too late: at 1000, expiry 1000 is refused and 1001 is valid.
    if (expiry <= nowUnixSeconds) return TokenCheck::Expired;
    application = named;
    return TokenCheck::Valid;
}

TokenCheck verifyAuthToken(std::string_view secret, std::string_view token, std::string_view userId,
                           std::string_view applicationId, std::int64_t nowUnixSeconds) {
    std::string named;
    const TokenCheck check = readAuthToken(secret, token, userId, nowUnixSeconds, named);
    if (check == TokenCheck::Valid && named != applicationId) return TokenCheck::BadSignature;
    return check;
}

const char* describe(TokenCheck check) {
    switch (check) {
        case TokenCheck::Valid: return "valid";
        case TokenCheck::Malformed: return "authentication token is malformed";
        case TokenCheck::BadSignature: return "authentication token does not match this user or application";
        case TokenCheck::Expired: return "authentication token has expired";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

}  // namespace ludo::server
