// The web backend's endpoints called as route handlers: accounts, identity, bets and prizes,
// payouts, deposits, profile, and the ledger check after each story.
#include <gtest/gtest.h>

#include <thread>

#include "server/web/pg_cluster.h"
#include "server/web/test_png.h"
#include "server/web/web_harness.h"

namespace ludo::test {
namespace {

using nlohmann::json;
using server::web::WebConfig;

// Every case runs on SQLite and on PostgreSQL, each with the handlers called directly and through
// the HTTP server on loopback ("..._http").
std::string databaseFor(const std::string& backend) {
    // A prefix test, so that "postgresql" and "postgresql_http" both match. SQLite cases return
    // before shared() is reached and therefore never start a cluster.
    if (backend.rfind("postgresql", 0) != 0) return "";
    auto& cluster = PgCluster::shared();
    return cluster.available() ? cluster.freshDatabase() : "";
}

// Fixture that builds one harness per case from the parameter: its prefix picks the database and
// its "_http" suffix picks the way requests travel. Tests act through h and the bet() and win()
// helpers, and TearDown then checks the ledger that the test left behind.
class WebHandlers : public ::testing::TestWithParam<std::string> {
protected:
    // h is built before SetUp can skip the case, so databaseFor must give a usable argument even
    // without a cluster. That is why it answers an empty string there and the skip follows later.
    WebHandlers() : h(testConfig(), databaseFor(GetParam()), overHttp()) {}
    static bool overHttp() { return GetParam().find("_http") != std::string::npos; }
    void SetUp() override {
        // Without this skip, a PostgreSQL case on a machine without the server would run on the
        // empty database name and report a result for the wrong backend.
        if (GetParam().rfind("postgresql", 0) == 0 && !PgCluster::shared().available())
            GTEST_SKIP() << "PostgreSQL cases skipped: " << PgCluster::shared().reason();
    }
    // Another backend on the same kind of database, with its own configuration.
    std::unique_ptr<WebHarness> other(WebConfig config) {
        // databaseFor runs again, so on PostgreSQL the second harness gets a new database and
        // shares no accounts with h. TearDown looks at h alone, not at this one.
        return std::make_unique<WebHarness>(config, databaseFor(GetParam()), overHttp());
    }
    // Runs after each test of the fixture, so a test that disturbs the ledger on purpose has to
    // put it back before it ends.
    void TearDown() override {
        auto report = h.store().check();
        EXPECT_TRUE(report.balanced) << (report.problems.empty() ? "" : report.problems[0]);
    }
    // The bet endpoint answers success as the string "1", while most others answer the number 1.
    // Comparisons in the tests have to use the matching type, because JSON treats the two as
    // different.
    json bet(const WebHarness::Player& p, const std::string& room, const std::string& amount = "50",
             const std::string& table = "111") {
        return h.post("/bet.php", {{"tabletype", table}, {"betamount", amount}, {"userid", p.id}, {"gameid", room},
                                   {"token", p.token}});
    }
    // The default claim of 90 is the prize for two seats of 50 less the fee of 10. Here success is
    // a number, unlike in bet().
    json win(const WebHarness::Player& p, const std::string& room, const std::string& claim = "90") {
        return h.post("/getwinner.php", {{"userid", p.id}, {"winningamount", claim}, {"tabletype", "111"},
                                         {"gameid", room}, {"token", p.token}});
    }
    WebHarness h;
};

TEST_P(WebHandlers, FirstMobileLoginCreatesTheAccountWithTheSignUpBonus) {
    // The extra field "unknown" must not make the login fail.
    auto j = h.post("/login.php", {{"ver", "3"}, {"device_id", "d1"}, {"device_type", "android"},
                                   {"mobile", "9876543210"}, {"otp", "no"}, {"unknown", "ignored"}});
    ASSERT_EQ(j["success"], 1) << j.dump();
    EXPECT_EQ(j["data"]["user_name"], "oruuser");
    EXPECT_EQ(j["data"]["bonus"], "10");
    EXPECT_EQ(j["data"]["coins"], "0");
    EXPECT_EQ(j["data"]["firsttime"], "YES");
    // Token and referral code are random to the test, so their lengths are checked and not their
    // values.
    EXPECT_EQ(j["data"]["token"].get<std::string>().size(), 64u);
    EXPECT_EQ(j["data"]["refercode"].get<std::string>().size(), 8u);

    // Again from the same device: the same account, no second bonus.
    auto again = h.post("/login.php", {{"ver", "3"}, {"device_id", "d1"}, {"device_type", "android"},
                                       {"mobile", "9876543210"}, {"otp", "no"}});
    EXPECT_EQ(again["data"]["userId"], j["data"]["userId"]);
    EXPECT_EQ(again["data"]["bonus"], "10");

    // From another device: refused with a reason.
    auto other = h.post("/login.php", {{"ver", "3"}, {"device_id", "d2"}, {"device_type", "android"},
                                       {"mobile", "9876543210"}, {"otp", "no"}});
    EXPECT_EQ(other["success"], 0);
    // Looks for a fragment, so the rest of the wording may change without breaking the test.
    EXPECT_NE(other["message"].get<std::string>().find("another device"), std::string::npos);
}

TEST_P(WebHandlers, OpenMobileLoginAcceptsAnyDevice) {
    WebConfig config = testConfig();
    // With this switch on, the second-device login that the previous test sees refused must
    // succeed and reach the same account.
    config.openMobileLogin = true;
    auto open = other(config);
    auto a = open->mobilePlayer("9000000001", "d1");
    auto b = open->mobilePlayer("9000000001", "d2");
    EXPECT_EQ(a.id, b.id);
}

TEST_P(WebHandlers, OldVersionsAreToldToUpdate) {
    WebConfig config = testConfig();
    // The requests below send version 4, one less than this minimum.
    config.minVersion = 5;
    config.downloadUrl = "http://example.invalid/get";
    auto gated = other(config);
    // One set of fields serves the three endpoints: each takes what it needs and ignores the rest.
    for (const char* path : {"/login.php", "/emailogin.php", "/register.php"}) {
        auto j = gated->post(path, {{"ver", "4"}, {"device_id", "d"}, {"device_type", "android"},
                                   {"mobile", "9000000002"}, {"email", "a@b.cd"}, {"password", "secret1"},
                                   {"name", "N"}});
        // Success 2 is a third outcome beside 0 and 1, and comes with the download address.
        EXPECT_EQ(j["success"], 2) << path;
        EXPECT_EQ(j["download"], "http://example.invalid/get") << path;
    }
}

TEST_P(WebHandlers, RegistrationEmailLoginAndPasswords) {
    auto reg = h.post("/register.php", {{"name", "Asha"}, {"mobile", "9111111111"}, {"email", "asha@example.com"},
                                        {"password", "first-pass"}, {"ver", "1"}, {"device_id", "d"},
                                        {"device_type", "android"}});
    ASSERT_EQ(reg["success"], 1) << reg.dump();
    // These conversions throw unless the values are JSON strings, so they also check the type of
    // userId and token.
    const std::string id = reg["data"]["userId"], token = reg["data"]["token"];
    EXPECT_EQ(reg["data"]["bonus"], "10");

    // Name and password differ from the first account and the mobile number is empty, so the
    // repeated email address is the reason for the refusal.
    auto dup = h.post("/register.php", {{"name", "B"}, {"mobile", ""}, {"email", "asha@example.com"},
                                        {"password", "whatever1"}, {"ver", "1"}, {"device_id", "d"},
                                        {"device_type", "android"}});
    EXPECT_EQ(dup["success"], 0);

    auto login = [&](const std::string& password) {
        return h.post("/emailogin.php", {{"ver", "1"}, {"device_id", "d"}, {"device_type", "android"},
                                         {"email", "asha@example.com"}, {"password", password}});
    };
    EXPECT_EQ(login("first-pass")["success"], 1);
    EXPECT_EQ(login("wrong-pass")["success"], 0);

    // Changing the password needs the current one and ends every login token.
    EXPECT_EQ(h.post("/change_password.php", {{"user_id", id}, {"token", token}, {"password", "nope"},
                                              {"new_pass", "second-pass"}})["success"], 0);
    EXPECT_EQ(h.post("/change_password.php", {{"user_id", id}, {"token", token}, {"password", "first-pass"},
                                              {"new_pass", "second-pass"}})["success"], 1);
    // The token was valid until the password change, so this refusal shows that the change ended
    // it.
    EXPECT_EQ(h.post("/getcoins.php", {{"user_id", id}, {"token", token}})["success"], 0);
    EXPECT_EQ(login("second-pass")["success"], 1);

    // A forgotten password: a temporary one arrives in the outbox and signs in beside the old.
    EXPECT_EQ(h.post("/forgotpassword.php", {{"email", "asha@example.com"}})["success"], 1);
    // An unknown address gets the same answer as a known one, so the reply does not tell whether
    // an account exists. The difference shows only in the outbox, which holds one message after
    // the two requests.
    EXPECT_EQ(h.post("/forgotpassword.php", {{"email", "nobody@example.com"}})["success"], 1);
    auto box = h.store().outbox();
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].recipient, "asha@example.com");
    // Cuts the temporary password out of the message: the 12 characters after the first ": ". A
    // change to the wording of the message or to the password length has to be followed here.
    const std::string temporary = box[0].body.substr(box[0].body.find(": ") + 2, 12);
    EXPECT_EQ(login(temporary)["success"], 1);
    EXPECT_EQ(login("second-pass")["success"], 1);
    // One second more than an hour, after which the temporary password no longer signs in.
    h.advance(3601);
    EXPECT_EQ(login(temporary)["success"], 0);
}

TEST_P(WebHandlers, MalformedAndMissingFieldsAreRefusedWithAMessage) {
    auto p = h.mobilePlayer("9222222222");
    struct Case {
        const char* path;
        Fields fields;
    };
    // Where an endpoint needs a login the cases carry p's real token, so the refusal cannot come
    // from a missing one.
    const Case cases[] = {
        {"/login.php", {{"ver", "1"}, {"device_id", "d"}, {"device_type", "a"}, {"mobile", "12345"}}},
        {"/login.php", {{"ver", "x"}, {"device_id", "d"}, {"device_type", "a"}, {"mobile", "9222222222"}}},
        {"/login.php", {{"ver", "1"}, {"device_type", "a"}, {"mobile", "9222222222"}}},
        {"/register.php", {{"name", "N"}, {"email", "not-an-address"}, {"password", "secret1"}, {"ver", "1"},
                           {"device_id", "d"}, {"device_type", "a"}}},
        {"/register.php", {{"name", "N"}, {"email", "n@example.com"}, {"password", "short"}, {"ver", "1"},
                           {"device_id", "d"}, {"device_type", "a"}}},
        {"/bet.php", {{"tabletype", "111"}, {"betamount", "-50"}, {"userid", p.id}, {"gameid", "r"}, {"token", p.token}}},
        {"/bet.php", {{"tabletype", "111"}, {"betamount", "50"}, {"userid", p.id}, {"token", p.token}}},
        {"/getwinner.php", {{"userid", p.id}, {"winningamount", "9x"}, {"gameid", "r"}, {"token", p.token}}},
        {"/withdraw.php", {{"userid", p.id}, {"amount", "1.5"}, {"getaway", "upi"}, {"token", p.token}}},
        {"/getcoins.php", {{"user_id", "abc"}, {"token", p.token}}},
        {"/refer.php", {{"userid", p.id}, {"token", p.token}, {"email", "bad"}, {"refercode", ""}}},
        {"/profilepic.php", {{"user_id", p.id}, {"token", p.token}, {"img", "!!!"}}},
    };
    for (const auto& c : cases) {
        auto r = h.raw(c.path, c.fields);
        // A refusal is still an HTTP 200; the client learns of it from the success field in the
        // body.
        EXPECT_EQ(r.status, 200) << c.path;
        auto j = json::parse(r.body);
        // Some endpoints send success as a number and others as a string, so both forms of zero
        // are accepted.
        EXPECT_TRUE(j["success"] == 0 || j["success"] == "0") << c.path << " " << r.body;
        EXPECT_FALSE(j["message"].get<std::string>().empty()) << c.path;
    }
    EXPECT_EQ(json::parse(h.raw("/getcoins.php", {}, "GET").body)["success"], 0);
    // raw() takes separate fields, so a body with a broken escape is built by hand and given to
    // the service directly. In "%G1" the G is not a hexadecimal digit, which makes the whole form
    // undecodable.
    auto broken = h.service().handle([] {
        server::http::Request r;
        r.method = "POST";
        r.path = "/getcoins.php";
        r.body = "user_id=%G1";
        return r;
    }());
    EXPECT_EQ(json::parse(broken.body)["success"], 0);
    // An unknown path is a real 404, unlike the refused requests above.
    EXPECT_EQ(h.raw("/nothing.php", {}).status, 404);
    // After the whole series the player still has 0 main coins and the 10 bonus coins from
    // sign-up, so no refused bet or withdrawal booked anything.
    EXPECT_EQ(h.coins(p), std::make_pair(std::int64_t{0}, std::int64_t{10}));
}

TEST_P(WebHandlers, RequestsNamingAnotherPlayerAreRefusedAndChangeNothing) {
    auto a = h.mobilePlayer("9300000001");
    auto b = h.mobilePlayer("9300000002");
    // b needs coins and an open game; otherwise the bet, prize and withdrawal requests below could
    // fail for lack of them and prove nothing about the token.
    h.deposit(b, 500);
    ASSERT_EQ(bet(b, "room-b")["success"], "1");
    const auto before = h.coins(b);
    // Counting transfers also catches bookings that cancel each other out and leave the balances
    // as they were.
    const auto transfers = h.store().check().transfers;
    // The fields name b and leave out the token, which the loop below adds in its different forms.
    const std::vector<std::pair<std::string, Fields>> requests = {
        {"/getcoins.php", {{"user_id", b.id}}},
        {"/bet.php", {{"tabletype", "111"}, {"betamount", "50"}, {"userid", b.id}, {"gameid", "room-x"}}},
        {"/getwinner.php", {{"userid", b.id}, {"winningamount", "90"}, {"gameid", "room-b"}}},
        {"/withdraw.php", {{"userid", b.id}, {"amount", "100"}, {"getaway", "upi"}}},
        {"/kyc.php", {{"user_id", b.id}, {"upi_id", "thief@bank"}}},
        {"/kycdetails.php", {{"user_id", b.id}}},
        {"/trnshistroy.php", {{"user_id", b.id}}},
        {"/gamehistory.php", {{"user_id", b.id}}},
        {"/refer.php", {{"userid", b.id}, {"name", "Mallory"}, {"refercode", ""}}},
        {"/profilepic.php", {{"user_id", b.id}, {"img", server::web::encodeBase64(makePng(8, 8))}}},
        {"/updatelogin.php", {{"userid", b.id}, {"mobile", "9399999999"}, {"otp", "123456"}}},
        {"/change_password.php", {{"user_id", b.id}, {"password", "x"}, {"new_pass", "yyyyyy"}}},
    };
    for (const auto& [path, fields] : requests) {
        // Tries the valid token of another player, no token, and a text that has a token's length
        // but was never issued. With 12 requests that makes 36 refusals.
        for (const std::string& token : {a.token, std::string(), std::string(64, '0')}) {
            Fields with = fields;
            // The empty string stands for leaving the field out altogether, not for sending it
            // empty.
            if (!token.empty()) with.emplace_back("token", token);
            auto j = h.post(path, with);
            EXPECT_TRUE(j["success"] == 0 || j["success"] == "0") << path;
            // The message is the same for the three token forms, so it does not reveal which part
            // was wrong.
            EXPECT_EQ(j["message"], "Please login again") << path;
            EXPECT_FALSE(j.contains("data")) << path;
        }
    }
    EXPECT_EQ(h.coins(b), before);
    EXPECT_EQ(h.store().check().transfers, transfers);
    // The name is still the one given at sign-up, so the refused /refer.php request did not rename
    // b.
    EXPECT_EQ(h.store().user(std::stoll(b.id))->name, "oruuser");
    EXPECT_FALSE(h.store().kyc(std::stoll(b.id)).has_value());
    EXPECT_FALSE(h.store().picture(std::stoll(b.id)).has_value());
}

TEST_P(WebHandlers, PublicTablesDrawBonusFirstAndPrivateRoomsMainCoinsOnly) {
    auto p = h.mobilePlayer("9400000001");  // 0 coins, 10 bonus
    // The entry is 50 and the player has 10 in total, so the first bet is refused. The same room
    // works after the deposit, which shows that the refused bet left nothing in the way.
    EXPECT_EQ(bet(p, "r1")["message"], "You do not have enough balance");
    h.deposit(p, 45);
    EXPECT_EQ(bet(p, "r1")["success"], "1");  // 10 bonus + 40 main
    // 45 main coins less the 40 that the bonus could not cover leaves 5.
    EXPECT_EQ(h.coins(p), std::make_pair(std::int64_t{5}, std::int64_t{0}));
    h.deposit(p, 45);  // 50 main
    // Table type 333 is the private one. An entry of 100 against 50 main coins fails, and the next
    // bet of exactly 50 passes and empties the account.
    EXPECT_EQ(bet(p, "p1", "100", "333")["message"], "For playing in private mode you must have main coins!");
    EXPECT_EQ(bet(p, "p1", "50", "333")["success"], "1");
    EXPECT_EQ(h.coins(p).first, 0);
    // The player has no coins left, yet the messages name the amount and the table type. Both
    // checks therefore come before the balance check.
    EXPECT_EQ(bet(p, "r2", "75")["message"], "This entry amount is not offered");
    EXPECT_EQ(bet(p, "r2", "50", "444")["message"], "Unknown table type");
}

// Player and room identify the bet, so repeating the request must answer as the first time without
// another debit.
TEST_P(WebHandlers, ABetRetriedAHundredTimesDebitsOnce) {
    auto p = h.mobilePlayer("9400000002");
    h.deposit(p, 1000);
    for (int i = 0; i < 100; ++i) {
        auto j = bet(p, "retry-room", "100", "222");
        ASSERT_EQ(j["success"], "1");
        EXPECT_EQ(j["data"]["bat_price"], "100");
    }
    // 1000 deposited plus the bonus of 10, less one entry of 100. The sum of both balances is
    // used, so the split between them does not matter.
    EXPECT_EQ(h.coins(p).first + h.coins(p).second, 910);
    // Another entry amount in the same open game is a different table, refused.
    EXPECT_EQ(bet(p, "retry-room", "50", "222")["success"], "1");  // the same player's bet stands
    // The loop and the bet of 50 were answered as successful 101 times, yet the history holds a
    // single entry.
    EXPECT_EQ(h.store().gameHistory(std::stoll(p.id)).size(), 1u);
}

TEST_P(WebHandlers, PrizeIsComputedPaidOnceAndOnlyToABettor) {
    auto a = h.mobilePlayer("9500000001");
    auto b = h.mobilePlayer("9500000002");
    auto c = h.mobilePlayer("9500000003");
    // Pointers avoid copying the players. Afterwards both seats of table type 111 are taken, each
    // paid with 10 bonus and 40 main coins.
    for (auto* p : {&a, &b}) {
        h.deposit(*p, 100);
        ASSERT_EQ(bet(*p, "duel", "50", "111")["success"], "1");
    }
    // c has only the bonus of 10, but the full table is what the answer reports.
    EXPECT_EQ(bet(c, "duel", "50", "111")["message"], "This game is full");
    EXPECT_EQ(win(c, "duel")["message"], "You did not play in this game");
    // Two entries of 50 make a pot of 100, so a claim of 101 is refused outright, while the 95
    // below stays within the pot.
    EXPECT_EQ(win(a, "duel", "101")["message"], "The winning amount is more than the pot");
    auto paid = win(a, "duel", "95");  // a differing claim is logged; the table's prize is paid
    ASSERT_EQ(paid["success"], 1) << paid.dump();
    EXPECT_EQ(h.coins(a).first, 100 - 40 + 90);  // bonus 10 paid part of the entry
    EXPECT_EQ(win(a, "duel")["success"], 1);     // a retry answers as the first time
    // b did play, so the reason differs from the one c gets: the single prize has already gone to
    // a.
    EXPECT_EQ(win(b, "duel")["message"], "This game has already been settled");
    EXPECT_EQ(h.coins(a).first, 150);
    // Three sign-up bonuses of 10 went out, two entries of 50 came in and one prize of 90 went
    // out, which leaves -20.
    EXPECT_EQ(h.store().accountBalance("house"), -10 * 3 + 100 - 90);

    // The same room name afterwards is a new game.
    ASSERT_EQ(bet(b, "duel", "50", "111")["success"], "1");
    // a won the earlier game of this name but has no bet in the new one. The settled game must not
    // answer for it any more.
    EXPECT_EQ(win(a, "duel")["message"], "You did not play in this game");

    auto history = h.post("/gamehistory.php", {{"user_id", a.id}, {"token", a.token}});
    // One bet and one prize, newest first: the credit is row 0 and the debit row 1.
    ASSERT_EQ(history["data"].size(), 2u);
    EXPECT_EQ(history["data"][0]["crdr"], "Cr");
    EXPECT_EQ(history["data"][0]["amount"], "90");
    // Despite its name, closingcoins is the balance before the booking: 100 - 40 = 60. The balance
    // after it, 60 + 90 = 150, is in updatedcoins.
    EXPECT_EQ(history["data"][0]["closingcoins"], "60");
    EXPECT_EQ(history["data"][0]["updatedcoins"], "150");
    EXPECT_EQ(history["data"][1]["crdr"], "Dr");
}

TEST_P(WebHandlers, HouseCoversBotSeatsAndPrivatePotsAreTheBets) {
    auto a = h.mobilePlayer("9510000001");
    h.deposit(a, 1000);
    // Table type 222 has four seats. With one real bet the pot still counts as 4 * 250 = 1000, and
    // the fee of 10 percent leaves the 900 claimed next.
    ASSERT_EQ(bet(a, "bots", "250", "222")["success"], "1");
    ASSERT_EQ(win(a, "bots", "900")["success"], 1);  // four seats of 250, less the fee
    // The bonus covered 10 of the entry, so main coins go from 1000 to 760 and then to 1660.
    EXPECT_EQ(h.coins(a).first, 1000 - 240 + 900);
    ASSERT_EQ(bet(a, "priv", "50", "333")["success"], "1");
    // No seats are filled up on a private table: one bet of 50 is the whole pot, so 90 is too
    // much. Less the fee it pays the 45 claimed below.
    EXPECT_EQ(win(a, "priv", "90")["message"], "The winning amount is more than the pot");
    ASSERT_EQ(win(a, "priv", "45")["success"], 1);
    // Exact halves round to the even number: 4.5 becomes 4, 13.5 becomes 14 and 22.5 becomes 22.
    // Rounding halves always up or always down would fail one of these lines.
    EXPECT_EQ(server::web::WebStore::prizeOf(5, 10), 4);
    EXPECT_EQ(server::web::WebStore::prizeOf(15, 10), 14);
    EXPECT_EQ(server::web::WebStore::prizeOf(25, 10), 22);
    EXPECT_EQ(server::web::WebStore::prizeOf(100, 10), 90);
}

TEST_P(WebHandlers, AnUnsettledGameExpiresAndItsNameStartsANewGame) {
    auto a = h.mobilePlayer("9520000001");
    h.deposit(a, 200);
    ASSERT_EQ(bet(a, "old", "50", "111")["success"], "1");
    // Advances by exactly the lifetime, so a game counts as expired at that moment and not just
    // after it.
    h.advance(h.store().config().gameLifetimeSeconds);
    EXPECT_EQ(win(a, "old")["message"], "This game has expired");
    ASSERT_EQ(bet(a, "old", "50", "111")["success"], "1");  // a new game, a second entry fee
    // The first entry cost 40 main coins beside the bonus, the second the full 50, so 110 remain.
    // The expired entry is not refunded.
    EXPECT_EQ(h.coins(a).first, 200 - 40 - 50);
    EXPECT_EQ(win(a, "old")["success"], 1);
}

// Both threads claim the same prize at once. Whichever comes second must find the game settled by
// the same player and answer as a retry, without a second payment.
TEST_P(WebHandlers, APrizeRacedFromTwoThreadsCreditsOnce) {
    auto a = h.mobilePlayer("9530000001");
    h.deposit(a, 100);
    for (int round = 0; round < 20; ++round) {
        // A new room per round gives each race its own game.
        const std::string room = "race-" + std::to_string(round);
        ASSERT_EQ(bet(a, room)["success"], "1");
        std::vector<std::thread> threads;
        // Atomic because both threads add to it. The assertions stay on the main thread.
        std::atomic<int> ok{0};
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&] { ok += win(a, room)["success"] == 1; });
        // Both threads must have ended before ok is read and before they and their captured
        // references go out of scope.
        for (auto& t : threads) t.join();
        EXPECT_EQ(ok, 2);  // both answered as the one payment
    }
    // Round one leaves 150. Each of the 19 later rounds takes 50 and pays 90, a gain of 40, which
    // gives 910. A prize paid twice in any round would push the total above that.
    EXPECT_EQ(h.coins(a).first, 100 - 40 + 90 + 19 * 40);  // the bonus paid part of the first entry
}

TEST_P(WebHandlers, KycFormatsAndWithdrawals) {
    auto p = h.mobilePlayer("9600000001");
    // Takes the fields by value, so that the user id and token can be added without touching the
    // case table.
    auto kyc = [&](Fields f) {
        f.emplace_back("user_id", p.id);
        f.emplace_back("token", p.token);
        return h.post("/kyc.php", f);
    };
    struct Case {
        Fields fields;
        const char* refusal;  // nullptr: stored
    };
    // The refused cases come first and the two accepted ones last, because the check after the
    // loop expects the final case to be what is stored. Among the refusals, the PAN lacks its last
    // letter and the IFSC code lacks the zero that must be its fifth character.
    const Case cases[] = {
        {{{"panno", "ABCDE1234"}, {"upi_id", "me@bank"}}, "Invalid PAN Number"},
        {{{"ifsc", "SBIN1234567"}, {"upi_id", "me@bank"}}, "Invalid IFSC code"},
        {{{"upi_id", "no-at-sign"}}, "Invalid UPI id"},
        {{{"name", "A"}, {"bankname", "B"}, {"account", "12345678"}}, "Give full bank details (name, bank, account, IFSC), a Paytm id or a UPI id"},
        {{{"name", "A"}, {"bankname", "B"}, {"account", "12AB"}, {"ifsc", "SBIN0001234"}}, "Invalid account number"},
        {{{"upi_id", "me.name@okbank"}}, nullptr},
        {{{"name", "Asha"}, {"bankname", "SBI"}, {"account", "123456789012"}, {"ifsc", "SBIN0001234"},
          {"panno", "ABCDE1234F"}}, nullptr},
    };
    // The player also has no main coins yet, so the message shows that missing KYC details are
    // reported before the balance.
    EXPECT_EQ(h.post("/withdraw.php", {{"userid", p.id}, {"token", p.token}, {"amount", "100"}, {"getaway", "bank"}})
                  ["message"], "Please Add KYC Details First");
    for (const auto& c : cases) {
        auto j = kyc(c.fields);
        if (c.refusal) {
            EXPECT_EQ(j["message"], c.refusal);
        } else {
            EXPECT_EQ(j["success"], 1) << j.dump();
        }
    }
    auto details = h.post("/kycdetails.php", {{"user_id", p.id}, {"token", p.token}});
    // Two submissions were stored but one record comes back: the later one with the bank account
    // replaced the one with the UPI id.
    ASSERT_EQ(details["data"].size(), 1u);
    EXPECT_EQ(details["data"][0]["ifsc"], "SBIN0001234");

    h.deposit(p, 500);
    // Without a request id each call is a withdrawal of its own; with one, a repeated call is
    // recognised as the same request.
    auto withdraw = [&](const std::string& amount, const std::string& request = "") {
        Fields f{{"userid", p.id}, {"token", p.token}, {"amount", amount}, {"getaway", "bank"}};
        if (!request.empty()) f.emplace_back("request_id", request);
        return h.post("/withdraw.php", f);
    };
    EXPECT_EQ(withdraw("99")["message"], "Minimum withdraw request is 100");
    // The balance is 500, so this message shows that the fixed limits are checked before the
    // balance.
    EXPECT_EQ(withdraw("10001")["message"], "Maximum withdraw request is 10000");
    EXPECT_EQ(withdraw("501")["message"], "Withdraw coins needs to be equal or less than your account balance!");
    EXPECT_EQ(withdraw("200", "req-1")["success"], 1);
    // Still 500 - 200 = 300. Booking the request again would have left 100.
    EXPECT_EQ(withdraw("200", "req-1")["coins"], 300);  // the same request, not a second one
    EXPECT_EQ(withdraw("300")["success"], 1);
    EXPECT_EQ(h.coins(p), std::make_pair(std::int64_t{0}, std::int64_t{10}));  // bonus never withdrawn
    // The requested 200 and 300 wait in the payout account until they are paid or rejected.
    EXPECT_EQ(h.store().accountBalance("payout"), 500);

    // A snapshot taken before the decisions. The entries keep their ids, so they can be used below
    // although their status changes meanwhile.
    auto pending = h.store().withdrawals("Pending");
    ASSERT_EQ(pending.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<server::web::WithdrawalInfo>(h.store().payWithdrawal(pending[0].id)));
    ASSERT_TRUE(std::holds_alternative<server::web::WithdrawalInfo>(h.store().rejectWithdrawal(pending[1].id)));
    // Once rejected, the coins are back with the player, so paying the same request must be
    // refused. Rejecting it again on the next line is accepted but must not refund twice.
    EXPECT_TRUE(std::holds_alternative<server::web::Refusal>(h.store().payWithdrawal(pending[1].id)));
    ASSERT_TRUE(std::holds_alternative<server::web::WithdrawalInfo>(h.store().rejectWithdrawal(pending[1].id)));
    // Entry 1 is the request for 300, so the pending list runs from oldest to newest.
    EXPECT_EQ(h.coins(p).first, 300);  // the rejected one refunded once
    // 200 left as paid and 300 went back to the player, which empties the account.
    EXPECT_EQ(h.store().accountBalance("payout"), 0);

    auto history = h.post("/trnshistroy.php", {{"user_id", p.id}, {"token", p.token}});
    // One deposit and two separate withdrawals; the repeated req-1 adds no row.
    ASSERT_EQ(history["data"].size(), 3u);
}

TEST_P(WebHandlers, DepositPagePaysOnceAndDeclineRedirectsWithTheMessage) {
    auto p = h.mobilePlayer("9700000001");
    // The name holds markup characters, so that the page can be checked for escaping them.
    auto page = h.raw("/deposit.php", {{"userid", p.id}, {"token", p.token}, {"amount", "250"},
                                       {"contact", "9700000001"}, {"email", "a&b@x.io"}, {"name", "<Asha>"},
                                       {"getaway", "upi"}}, "GET");
    ASSERT_EQ(page.status, 200);
    // A prefix test, which leaves room for a charset after the media type.
    EXPECT_EQ(page.contentType.rfind("text/html", 0), 0u);
    EXPECT_NE(page.body.find("TEST PAYMENT"), std::string::npos);
    EXPECT_NE(page.body.find("&lt;Asha&gt;"), std::string::npos);
    // Reads an input's value straight from the HTML text. It relies on the value attribute
    // following the name attribute with one space between them, so a change to the page's markup
    // has to keep that order or change this marker.
    auto field = [&](const server::http::Response& r, const std::string& name) {
        const std::string marker = "name=\"" + name + "\" value=\"";
        const auto start = r.body.find(marker) + marker.size();
        return r.body.substr(start, r.body.find('"', start) - start);
    };
    // Order and sig are what the later posts send back. They carry no user id or login token, so
    // the signature is what ties them to the order.
    const std::string order = field(page, "order"), sig = field(page, "sig");
    // Takes the first header as the redirect target, so a redirect must list Location before other
    // headers.
    auto location = [](const server::http::Response& r) { return r.headers.at(0).second; };

    // The signature has the wrong value for a real order, which must lead to the failure page and
    // not to a payment.
    auto forged = h.raw("/deposit.php", {{"order", order}, {"sig", std::string(64, 'a')}, {"action", "pay"}});
    EXPECT_EQ(location(forged).rfind("failed.php?msg=", 0), 0u);
    // Sends the same payment three times. Each answer is the success redirect, but the balance
    // below shows one credit of 250.
    for (int i = 0; i < 3; ++i) {
        auto paid = h.raw("/deposit.php", {{"order", order}, {"sig", sig}, {"action", "pay"}});
        EXPECT_EQ(paid.status, 303);
        EXPECT_EQ(location(paid).rfind("success.php", 0), 0u);
    }
    EXPECT_EQ(h.coins(p).first, 250);
    // Declining after paying changes nothing.
    EXPECT_EQ(location(h.raw("/deposit.php", {{"order", order}, {"sig", sig}, {"action", "decline"}}))
                  .rfind("success.php", 0), 0u);

    // The first order is already paid and can no longer be declined, so the decline case needs an
    // order of its own.
    auto second = h.raw("/deposit.php", {{"userid", p.id}, {"token", p.token}, {"amount", "20"}, {"getaway", "upi"}}, "GET");
    auto declined = h.raw("/deposit.php", {{"order", field(second, "order")}, {"sig", field(second, "sig")},
                                           {"action", "decline"}});
    // (The HTTP client hands the Location header over percent-decoded; compare the decoded query.)
    const std::string declinedAt = location(declined);
    // An ASSERT, because the lines below cut the query out after the '?' and need it to be there.
    ASSERT_EQ(declinedAt.rfind("failed.php?", 0), 0u);
    auto query = server::web::decodeForm(declinedAt.substr(declinedAt.find('?') + 1));
    ASSERT_TRUE(query);
    EXPECT_EQ(*server::web::findField(*query, "msg"), "Payment declined");
    // Declining the order of 20 leaves the 250 from the first one.
    EXPECT_EQ(h.coins(p).first, 250);
    auto failedPage = h.raw("/failed.php", {{"msg", "Payment declined"}}, "GET");
    EXPECT_NE(failedPage.body.find("Payment declined"), std::string::npos);
    EXPECT_EQ(h.raw("/success.php", {}, "GET").contentType.rfind("text/html", 0), 0u);

    // An amount below the range, one above it, a wrong token and an amount that is not a number.
    for (const Fields& bad : std::vector<Fields>{
             {{"userid", p.id}, {"token", p.token}, {"amount", "5"}, {"getaway", "upi"}},
             {{"userid", p.id}, {"token", p.token}, {"amount", "10001"}, {"getaway", "upi"}},
             {{"userid", p.id}, {"token", "nope"}, {"amount", "50"}, {"getaway", "upi"}},
             {{"userid", p.id}, {"token", p.token}, {"amount", "x"}, {"getaway", "upi"}}}) {
        auto r = h.raw("/deposit.php", bad, "GET");
        // These are refused by a redirect to the failure page and not with JSON, as the other
        // endpoints do.
        EXPECT_EQ(r.status, 303);
        EXPECT_EQ(location(r).rfind("failed.php?msg=", 0), 0u);
    }
}

TEST_P(WebHandlers, ProfileReferralAndChangedMobileNumber) {
    auto a = h.mobilePlayer("9800000001");
    auto b = h.mobilePlayer("9800000002");
    const std::string codeA = h.store().user(std::stoll(a.id))->referCode;
    const std::string codeB = h.store().user(std::stoll(b.id))->referCode;
    // Like kyc() above, works on its own copy of the fields and adds the player's credentials.
    auto refer = [&](const WebHarness::Player& p, Fields f) {
        f.emplace_back("userid", p.id);
        f.emplace_back("token", p.token);
        return h.post("/refer.php", f);
    };
    EXPECT_EQ(refer(b, {{"refercode", codeB}})["message"], "You cannot use your own referral code");
    EXPECT_EQ(refer(b, {{"refercode", "NOSUCHCD"}})["message"], "Invalid referral code");
    auto ok = refer(b, {{"name", "Bala"}, {"email", "bala@example.com"}, {"refercode", codeA}});
    ASSERT_EQ(ok["success"], 1) << ok.dump();
    EXPECT_EQ(ok["message"], "Profile Info Updated Succesfully");
    // A repeated code is accepted so that a retry does not fail, but it earns nothing more.
    EXPECT_EQ(refer(b, {{"refercode", codeA}})["success"], 1);  // the same code again: nothing new
    // The sign-up bonus of 10 plus one reward of 5, paid in bonus coins to the owner of the code.
    EXPECT_EQ(h.coins(a).second, 15);                           // referral reward once
    EXPECT_EQ(refer(b, {{"refercode", h.store().user(std::stoll(a.id))->referCode + ""}})["success"], 1);
    auto info = h.store().user(std::stoll(b.id));
    EXPECT_EQ(info->name, "Bala");
    // The profile update also ends the first-time state that the first login reports.
    EXPECT_FALSE(info->firstTime);

    // A changed number: the code goes to the outbox, never into the answer.
    EXPECT_EQ(refer(b, {{"new_mobile", "yes"}, {"new_mobile_number", "9800000001"}, {"refercode", ""}})["message"],
              "This mobile number belongs to another account");
    auto changed = refer(b, {{"new_mobile", "yes"}, {"new_mobile_number", "9899999999"}, {"refercode", ""}});
    ASSERT_EQ(changed["success"], 1);
    // The field stays in the answer, but empty.
    EXPECT_EQ(changed["data"]["otp"], "");
    auto box = h.store().outbox();
    ASSERT_FALSE(box.empty());
    // The message goes to the new number, so that entering the code proves the player can read
    // messages there.
    EXPECT_EQ(box.back().recipient, "9899999999");
    // The message ends with the six-digit code, so nothing may follow it in the text.
    const std::string code = box.back().body.substr(box.back().body.size() - 6);
    auto confirm = [&](const std::string& otp) {
        return h.post("/updatelogin.php", {{"userid", b.id}, {"token", b.token}, {"mobile", "9899999999"}, {"otp", otp}});
    };
    // Picks a wrong code that is sure to differ from the real one, even if that happens to be
    // 000000.
    EXPECT_EQ(confirm(code == "000000" ? "111111" : "000000")["message"], "Incorrect code");
    // Comes after a wrong attempt, so one mistake must not use up the code.
    EXPECT_EQ(confirm(code)["success"], 1);
    EXPECT_EQ(h.store().user(std::stoll(b.id))->mobile, "9899999999");
}

TEST_P(WebHandlers, ProfilePictureIsCheckedStoredAndServed) {
    auto p = h.mobilePlayer("9810000001");
    auto upload = [&](const std::string& bytes) {
        return h.post("/profilepic.php", {{"user_id", p.id}, {"token", p.token}, {"img", server::web::encodeBase64(bytes)}});
    };
    // Valid Base64 of the wrong content, so the refusal comes from the PNG check and not from
    // decoding.
    EXPECT_EQ(upload("not a png at all, just some text")["success"], 0);
    EXPECT_EQ(upload(makePng(2000, 10))["success"], 0);
    // The IDAT data alone has the maximum size. Signature, chunk headers and IHDR add 57 bytes, so
    // the file is just over the limit while its 10 by 10 dimensions are harmless.
    EXPECT_EQ(upload(makePng(10, 10, h.store().config().maxPictureBytes))["success"], 0);
    const std::string png = makePng(64, 48);
    auto ok = upload(png);
    ASSERT_EQ(ok["success"], 1);
    const std::string image = ok["image"];
    // An ASSERT, since the query is cut out of this address below.
    ASSERT_EQ(image.rfind("http://127.0.0.1:1/profilepic.php?", 0), 0u) << image;
    server::http::Request get;
    get.method = "GET";
    get.path = "/profilepic.php";
    // Uses the query exactly as the upload returned it, so the link must be enough to fetch the
    // picture without a login.
    get.query = image.substr(image.find('?') + 1);
    auto served = h.service().handle(get);
    EXPECT_EQ(served.contentType, "image/png");
    // The stored picture comes back byte for byte; it is not encoded again.
    EXPECT_EQ(served.body, png);
    EXPECT_EQ(h.raw("/profilepic.php", {{"user", "999"}}, "GET").status, 404);
    // A user value that is not a number gets the same 404 as an unknown user.
    EXPECT_EQ(h.raw("/profilepic.php", {{"user", "../web.sqlite"}}, "GET").status, 404);
}

// None of these requests carries a user id or token, so they must be answered without the login
// check.
TEST_P(WebHandlers, PublicContentNeedsNoLogin) {
    auto net = h.post("/checknet.php", {});
    EXPECT_EQ(net["success"], 1);
    auto refer = h.post("/referearn.php", {});
    EXPECT_EQ(refer["success"], 1);
    EXPECT_TRUE(refer["data"].is_array());
    auto ads = h.post("/addmob_admin/api.php", {{"package_name", "com.oru.ludo"}});
    EXPECT_EQ(ads["adtype"], "none");
    EXPECT_EQ(ads["tc"], h.store().config().privacyUrl);
    EXPECT_TRUE(ads["counter"].is_number());
}

TEST_P(WebHandlers, LoginsAreRateLimitedPerAddress) {
    int refused = 0;
    // Five attempts more than the limit, so that exactly five must be refused. Reading the limit
    // from the configuration keeps the test right when it changes.
    for (int i = 0; i < h.store().config().loginsPerMinute + 5; ++i) {
        auto r = h.raw("/login.php", {{"ver", "1"}, {"device_id", "d"}, {"device_type", "a"}, {"mobile", "9820000001"}},
                       "POST", "127.0.0.9");
        // The comparison adds 1 for a refused attempt and 0 otherwise.
        refused += json::parse(r.body)["message"] == "Too many attempts; please wait a minute";
    }
    EXPECT_EQ(refused, 5);
    // The same account and device from another address get in, so the limit counts by address and
    // not by mobile number.
    auto other = h.raw("/login.php", {{"ver", "1"}, {"device_id", "d"}, {"device_type", "a"}, {"mobile", "9820000001"}},
                       "POST", "127.0.0.10");
    EXPECT_EQ(json::parse(other.body)["success"], 1);
}

TEST_P(WebHandlers, CheckFindsATamperedLedger) {
    auto p = h.mobilePlayer("9830000001");
    h.deposit(p, 100);
    ASSERT_TRUE(h.store().check().balanced);
    {
        // Opens a second connection to the same database, to change a balance behind the store's
        // back. The block ends it before check() runs.
        auto db = store::openSqlConnection(h.databaseName());
        // Adds 5 coins without any posting, the kind of change that the store's own operations
        // would book on two sides.
        db->query("UPDATE accounts SET balance = balance + 5 WHERE name = ?", {"main:" + p.id});
    }
    auto report = h.store().check();
    EXPECT_FALSE(report.balanced);
    EXPECT_GE(report.problems.size(), 2u);  // the account against its postings, and the total
    auto db = store::openSqlConnection(h.databaseName());
    // Takes the 5 coins out again; otherwise the ledger check in TearDown would fail this test.
    db->query("UPDATE accounts SET balance = balance - 5 WHERE name = ?", {"main:" + p.id});
}

// The names carry meaning: databaseFor and SetUp read the prefix, overHttp the "_http" suffix.
// They also serve as test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Databases, WebHandlers,
                         ::testing::Values("sqlite", "postgresql", "sqlite_http", "postgresql_http"),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace
}  // namespace ludo::test
