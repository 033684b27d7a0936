/*
 * Limits logins and account creation with token buckets, one per key, that start full and refill
 * with time. LoginThrottle builds the keys and asks its RateLimiters; take either spends a token
 * or returns how long to wait, which becomes a refusal in whole seconds. The caller supplies the
 * time, and each limiter guards its table with its own mutex.
 */
#include "server/playerdata/login_throttle.h"

#include <algorithm>
#include <cmath>

namespace ludo::server::playerdata {

// Called with mutex_ held. Tokens are fractional: with a refill of 1000 ms, 250 ms earn 0.25. The
// time moves on even when the bucket is capped at burst, so a full bucket saves up nothing.
void RateLimiter::refill(Bucket& bucket, Millis now) const {
    if (now <= bucket.at) return;  // a clock that steps back earns nothing
    const double earned = static_cast<double>((now - bucket.at).count()) / static_cast<double>(rate_.refill.count());
    bucket.tokens = std::min(rate_.burst, bucket.tokens + earned);
    bucket.at = now;
}

// Dropping a full bucket loses nothing, since a returning key starts with a full one anyway.
// Partly spent buckets stay, or their keys would regain the whole burst.
void RateLimiter::forgetFull(Millis now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        refill(it->second, now);
        it = it->second.tokens >= rate_.burst ? buckets_.erase(it) : std::next(it);
    }
}

std::optional<Millis> RateLimiter::take(const std::string& key, Millis now) {
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        // A sweep walks the whole table: at most one per refill interval, however hard a full
        // table is pushed.
        if (buckets_.size() >= maxKeys_ && (!lastSweep_ || now - *lastSweep_ >= rate_.refill || now < *lastSweep_)) {
            forgetFull(now);
            lastSweep_ = now;
        }
        // Still full after any sweep: a new key is turned away for one refill interval, while keys
        // already in the table are served as usual.
        if (buckets_.size() >= maxKeys_) return rate_.refill;
        it = buckets_.emplace(key, Bucket{rate_.burst, now}).first;
    }
    Bucket& bucket = it->second;
    refill(bucket, now);
    if (bucket.tokens < 1.0) {
        // Time until one whole token is there: 0.25 tokens at 1000 ms each means 750 ms. Rounded
        // up, so the wait is not reported too short.
        const double wait = (1.0 - bucket.tokens) * static_cast<double>(rate_.refill.count());
        return Millis(static_cast<std::int64_t>(std::ceil(wait)));
    }
    bucket.tokens -= 1.0;
    return std::nullopt;
}

// Gives back one token, never above burst. A key no longer in the table has nothing to restore, as
// its next bucket starts full.
void RateLimiter::refund(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(key);
    if (it != buckets_.end()) it->second.tokens = std::min(rate_.burst, it->second.tokens + 1.0);
}

LoginThrottle::LoginThrottle(ThrottleLimits limits)
    : perAddress_(limits.loginsPerAddress, limits.keysPerTable),
      perCustomId_(limits.loginsPerCustomId, limits.keysPerTable),
      accountsPerAddress_(limits.accountsPerAddress, limits.keysPerTable) {}

namespace {

LoginThrottle::Refusal refusal(const char* what, Millis wait) {
    // Rounds up to whole seconds, at least 1: 1001 ms becomes 2 s.
    const std::int64_t seconds = std::max<std::int64_t>(1, (wait.count() + 999) / 1000);
    return {std::string("too many ") + what + "; try again in " + std::to_string(seconds) + " s", seconds};
}

}  // namespace

std::optional<LoginThrottle::Refusal> LoginThrottle::admitLogin(const std::string& address,
                                                                const std::string& titleId,
                                                                const std::string& customId, Millis now) {
    // The address first, so a flood from one address never spends the custom id's allowance.
    if (auto wait = perAddress_.take(address, now)) return refusal("logins from this address", *wait);
    // Length-prefixed, so no title and custom id pair can spell another.
    const std::string account = std::to_string(titleId.size()) + ":" + titleId + customId;
    // Title "ab" with id "c" gives "2:abc", while "a" with "bc" gives "1:abc". A refusal here
    // leaves the address token spent.
    if (auto wait = perCustomId_.take(account, now)) return refusal("logins for this account", *wait);
    return std::nullopt;
}

std::optional<LoginThrottle::Refusal> LoginThrottle::admitAccountCreation(const std::string& address,
                                                                          Millis now) {
    if (auto wait = accountsPerAddress_.take(address, now)) return refusal("new accounts from this address", *wait);
    return std::nullopt;
}

// Undoes the token admitAccountCreation took, so call it only after that admitted the address.
void LoginThrottle::noAccountMade(const std::string& address) { accountsPerAddress_.refund(address); }

}  // namespace ludo::server::playerdata
