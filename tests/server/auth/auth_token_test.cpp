/*
 * Checks that an auth token is accepted only with the secret, user, application and time it was
 * issued for. The cases take a token apart as version, expiry, a 64-character signature and
 * application, joined by dots; the user is given separately when the token is checked. The current
 * time is an argument, so expiry is tested without a clock.
 */
#include "server/auth/auth_token.h"

#include <gtest/gtest.h>

using namespace ludo::server;

TEST(AuthToken, IssuedTokenVerifiesOnlyForItsUserApplicationAndTime) {
    const std::string secret(40, 'k');
    const std::string token = issueAuthToken(secret, "P1", "app", 1000);
    // The offsets below depend on this prefix: "2." + "1000" + "." is 7 characters, so the
    // signature starts at 7. A different prefix ends the test here.
    ASSERT_EQ(token.substr(0, 7), "2.1000.");
    const std::string mac = token.substr(7, 64);
    // Keeps the original signature and changes the expiry text alone. "2000" is well formed and so
    // fails on the signature, while "01000" is refused for its spelling.
    auto spelled = [&](const std::string& expiry) { return "2." + expiry + "." + mac + ".app"; };
    // The expiry is exclusive: 1000 is valid at 999 and expired at 1000. The malformed cases run
    // at 0 or 999, so expiry cannot be what refuses them. The last one passes a matching
    // application of 303 characters, so its length is the reason for refusal.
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
        // Moving the expiry forward, or naming another application, breaks the signature.
        {secret, spelled("2000"), "P1", "app", 999, TokenCheck::BadSignature},
        {secret, "2.1000." + mac + ".other", "P1", "other", 999, TokenCheck::BadSignature},
        // The expiry is plain decimal: other spellings of the same number are refused.
        {secret, spelled("01000"), "P1", "app", 999, TokenCheck::Malformed},
        {secret, spelled("+1000"), "P1", "app", 999, TokenCheck::Malformed},
        {secret, spelled(" 1000"), "P1", "app", 999, TokenCheck::Malformed},
        {secret, spelled("-1000"), "P1", "app", 999, TokenCheck::Malformed},
        {secret, spelled("1e3"), "P1", "app", 999, TokenCheck::Malformed},
        {secret, spelled("99999999999999999999"), "P1", "app", 999, TokenCheck::Malformed},
        {secret, spelled(""), "P1", "app", 999, TokenCheck::Malformed},
        {secret, "", "P1", "app", 0, TokenCheck::Malformed},
        {secret, "2.abc.00", "P1", "app", 0, TokenCheck::Malformed},
        {secret, "1." + token.substr(2), "P1", "app", 0, TokenCheck::Malformed},
        {secret, "2.1000." + mac, "P1", "app", 0, TokenCheck::Malformed},
        {secret, "2.1000." + mac + ".", "P1", "", 0, TokenCheck::Malformed},
        {secret, "2.1000." + mac + "0.app", "P1", "app", 0, TokenCheck::Malformed},
        {secret, token + std::string(300, 'p'), "P1", "app" + std::string(300, 'p'), 0, TokenCheck::Malformed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifyAuthToken(c.secret, c.token, c.user, c.app, c.now), c.expected) << c.token;
}

TEST(AuthToken, ATokenNamesTheApplicationItWasIssuedFor) {
    const std::string secret(40, 'k');
    // Application ids are free text: dots and blanks included.
    for (const std::string app : {"2b4c6d8e-0000-4000-8000-00000000abcd", "a.b.c", "room app 2"}) {
        // A marker value, so the check can tell whether the name was written.
        std::string named = "untouched";
        EXPECT_EQ(readAuthToken(secret, issueAuthToken(secret, "P1", app, 1000), "P1", 999, named), TokenCheck::Valid);
        EXPECT_EQ(named, app);
    }
    std::string named = "untouched";
    // The token is genuine for P1 but is read for P2, so its application must not be handed out.
    EXPECT_EQ(readAuthToken(secret, issueAuthToken(secret, "P1", "app", 1000), "P2", 999, named), TokenCheck::BadSignature);
    EXPECT_EQ(named, "untouched");
}
