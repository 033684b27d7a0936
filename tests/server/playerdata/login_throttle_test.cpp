// Login rate limits with time stepped by hand: bursts, refill, the order the limits are charged
// in, and the bound on the tables.
#include "server/playerdata/login_throttle.h"

#include <gtest/gtest.h>

using namespace ludo::server::playerdata;
using std::chrono::milliseconds;

TEST(RateLimiter, AllowsABurstThenRefillsSteadily) {
    RateLimiter limiter(Rate{3, milliseconds(1000)}, 100);
    const milliseconds t0(5'000'000);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.take("a", t0));
    auto wait = limiter.take("a", t0);
    ASSERT_TRUE(wait);
    EXPECT_EQ(*wait, milliseconds(1000));
    EXPECT_FALSE(limiter.take("b", t0));  // keys are apart
    wait = limiter.take("a", t0 + milliseconds(400));
    ASSERT_TRUE(wait);
    EXPECT_EQ(*wait, milliseconds(600));
    EXPECT_FALSE(limiter.take("a", t0 + milliseconds(1000)));
    EXPECT_TRUE(limiter.take("a", t0 + milliseconds(1000)));
    // A clock stepping back earns nothing; a long pause refills only up to the burst.
    EXPECT_TRUE(limiter.take("a", t0));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.take("a", t0 + milliseconds(60'000)));
    EXPECT_TRUE(limiter.take("a", t0 + milliseconds(60'000)));
    limiter.refund("a");
    EXPECT_FALSE(limiter.take("a", t0 + milliseconds(60'000)));
}

TEST(RateLimiter, AFullTableRefusesNewKeysUntilOldOnesHaveRefilled) {
    RateLimiter limiter(Rate{2, milliseconds(1000)}, 3);
    const milliseconds t0(1000);
    for (const char* key : {"a", "b", "c"}) EXPECT_FALSE(limiter.take(key, t0));
    EXPECT_TRUE(limiter.take("d", t0));
    EXPECT_TRUE(limiter.take("d", t0 + milliseconds(500)));
    // A sweep a refill interval after the last: a, b and c are full again and forgotten.
    EXPECT_FALSE(limiter.take("d", t0 + milliseconds(2000)));
}

TEST(LoginThrottle, AnAddressFloodSparesOtherAddressesAndTheAccountsItNames) {
    ThrottleLimits limits;
    limits.loginsPerAddress = {5, milliseconds(1000)};
    limits.loginsPerCustomId = {3, milliseconds(10'000)};
    limits.accountsPerAddress = {2, milliseconds(60'000)};
    LoginThrottle throttle(limits);
    const milliseconds t0(1'000'000);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(throttle.admitLogin("10.0.0.1", "T", "flood" + std::to_string(i), t0));
    auto refused = throttle.admitLogin("10.0.0.1", "T", "victim", t0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "too many logins from this address; try again in 1 s");
    EXPECT_EQ(refused->retryAfterSeconds, 1);
    // The refused attempt spent none of the victim's own allowance.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(throttle.admitLogin("10.0.0." + std::to_string(2 + i), "T", "victim", t0));
    refused = throttle.admitLogin("10.0.0.9", "T", "victim", t0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "too many logins for this account; try again in 10 s");
    // Title and custom id are one key without ambiguity.
    EXPECT_FALSE(throttle.admitLogin("10.0.0.9", "Tv", "ictim", t0));

    EXPECT_FALSE(throttle.admitAccountCreation("10.0.0.3", t0));
    EXPECT_FALSE(throttle.admitAccountCreation("10.0.0.3", t0));
    refused = throttle.admitAccountCreation("10.0.0.3", t0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "too many new accounts from this address; try again in 60 s");
    throttle.noAccountMade("10.0.0.3");
    EXPECT_FALSE(throttle.admitAccountCreation("10.0.0.3", t0));
}
