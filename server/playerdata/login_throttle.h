// Rate limits on logging in and on making accounts, per client address and per custom id: token
// buckets that refill steadily, in bounded tables. Time is passed in, so tests step it. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace ludo::server::playerdata {

using Millis = std::chrono::milliseconds;

struct Rate {
    double burst;   // requests allowed at once
    Millis refill;  // time to earn one more
};

struct ThrottleLimits {
    Rate loginsPerAddress{20, Millis(1000)};
    Rate loginsPerCustomId{10, Millis(6000)};
    Rate accountsPerAddress{10, Millis(30000)};
    // Keys kept per table. A full table refuses new keys until old ones have refilled and are
    // forgotten, so a flood of made-up custom ids cannot grow memory.
    std::size_t keysPerTable = 100000;
};

// One token bucket per key.
class RateLimiter {
public:
    explicit RateLimiter(Rate rate, std::size_t maxKeys) : rate_(rate), maxKeys_(maxKeys) {}

    // Takes one token for key; when none is left, returns how long until one is.
    std::optional<Millis> take(const std::string& key, Millis now);
    // Gives back a token taken for a request that turned out not to count.
    void refund(const std::string& key);

private:
    struct Bucket {
        double tokens;
        Millis at;
    };
    void refill(Bucket& bucket, Millis now) const;
    void forgetFull(Millis now);

    Rate rate_;
    std::size_t maxKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::optional<Millis> lastSweep_;
};

class LoginThrottle {
public:
    explicit LoginThrottle(ThrottleLimits limits = {});

    struct Refusal {
        std::string message;  // says which limit and when to try again
        std::int64_t retryAfterSeconds;
    };
    // Counts a login attempt from address for (titleId, customId) against the login limits.
    std::optional<Refusal> admitLogin(const std::string& address, const std::string& titleId,
                                      const std::string& customId, Millis now);
    // Takes the allowance for one new account from address. When refused, the login should go
    // on without creating: an existing account still gets in.
    std::optional<Refusal> admitAccountCreation(const std::string& address, Millis now);
    // An admitted creation made no account (it existed, or the login failed): the allowance
    // goes back.
    void noAccountMade(const std::string& address);

private:
    RateLimiter perAddress_, perCustomId_, accountsPerAddress_;
};

}  // namespace ludo::server::playerdata
