#include "server/auth/auth_token.h"

#include <gtest/gtest.h>

using namespace ludo::server;

TEST(AuthToken, IssuedTokenVerifiesOnlyForItsUserApplicationAndTime) {
    const std::string secret(40, 'k');
    const std::string token = issueAuthToken(secret, "P1", "app", 1000);
    struct Case {
        std::string secret, token, user, app;
        std::int64_t now;
        TokenCheck expected;
    } cases[] = {
        {secret, token, "P1", "app", 999, TokenCheck::Valid},
        {secret, token, "P1", "app", 1000, TokenCheck::Expired},
        {secret, token, "P2", "app", 999, TokenCheck::BadSignature},
        {secret, token, "P1", "other", 999, TokenCheck::BadSignature},
        {std::string(40, 'x'), token, "P1", "app", 999, TokenCheck::BadSignature},
        // Moving the expiry forward breaks the signature.
        {secret, "1.2000" + token.substr(token.find('.', 2)), "P1", "app", 999, TokenCheck::BadSignature},
        {secret, "", "P1", "app", 0, TokenCheck::Malformed},
        {secret, "1.abc.00", "P1", "app", 0, TokenCheck::Malformed},
        {secret, "2." + token.substr(2), "P1", "app", 0, TokenCheck::Malformed},
        {secret, token + "0", "P1", "app", 0, TokenCheck::Malformed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifyAuthToken(c.secret, c.token, c.user, c.app, c.now), c.expected) << c.token;
}
