// The player-data service over its HTTP routes, started in-process on loopback.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "integration/playerdata/running_playerdata.h"
#include "server/auth/auth_token.h"

using nlohmann::json;
using namespace ludo;

namespace {

// Drives the player-data service through real HTTP requests and checks status codes, JSON bodies
// and error messages. Each fixture test gets its own service over an empty data folder; login()
// creates an account and returns its id and session ticket, and later post() calls send that
// ticket in the X-Session-Ticket header to act as the player. The fixture's requests go through
// postRaw(), which opens a new client each time, so state passes between calls only through the
// service. The concurrency test and the start test use httplib directly, one to keep a connection
// per thread, the other to try starts that must fail.
struct Answer {
    // Stays 0 when no HTTP answer came back, which matches no real status, so a lost connection
    // fails the caller's status check.
    int status = 0;
    json body;
    // Gives an empty string when the body is not an object or has no error member. A success
    // therefore reads as "", which the friends test relies on when it compares messages exactly.
    std::string message() const {
        return body.is_object() && body.contains("error") ? body["error"].value("message", "") : "";
    }
};

struct Player {
    std::string id, ticket;
};

class PlayerDataService : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so custom ids such as "a" and "b" can be reused
    // from test to test without meeting old accounts.
    test::RunningPlayerData service;

    // Takes text that is already serialised, so tests can send bodies that are not valid JSON. The
    // answer is parsed with exceptions off: a body that is not JSON becomes a discarded value, not
    // a throw.
    Answer postRaw(const std::string& route, const std::string& text, const std::string& ticket = "") {
        httplib::Client client("127.0.0.1", service.port());
        // Bounds a hung request: after ten seconds it counts as no answer and gives status 0.
        client.set_read_timeout(10);
        httplib::Headers headers;
        // An empty ticket leaves the header out altogether, which is how the tests make a request
        // with no ticket.
        if (!ticket.empty()) headers.emplace("X-Session-Ticket", ticket);
        auto res = client.Post(route.c_str(), headers, text, "application/json");
        if (!res) return {};
        return {res->status, json::parse(res->body, nullptr, false)};
    }
    // dump() throws on strings that are not valid UTF-8, so cases with broken bytes have to use
    // postRaw().
    Answer post(const std::string& route, const json& body, const std::string& ticket = "") {
        return postRaw(route, body.dump(), ticket);
    }

    // Creates the account on first use and finds it on later calls; each call opens a new session,
    // so the same custom id gives the same player id with another ticket.
    Player login(const std::string& customId, const std::string& title = "T1TLE") {
        Answer a = post("/v1/login/custom-id",
                        {{"titleId", title}, {"customId", customId}, {"createAccount", true}});
        // ASSERT macros need a function that returns void, so a refused login is only recorded
        // here and the caller goes on with whatever the body held.
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return {a.body.value("playerId", ""), a.body.value("sessionTicket", "")};
    }
};

TEST_F(PlayerDataService, LoginCreatesAnAccountOnceAndFindsItAgain) {
    Answer first = post("/v1/login/custom-id", {{"titleId", "T1TLE"}, {"customId", "device-1"}, {"createAccount", true}});
    ASSERT_EQ(first.status, 200);
    EXPECT_TRUE(first.body["newlyCreated"].get<bool>());
    const std::string id = first.body["playerId"];
    EXPECT_EQ(id.size(), 16u);

    // The same title and custom id must lead back to the first account, even though createAccount
    // is still true.
    Answer again = post("/v1/login/custom-id", {{"titleId", "T1TLE"}, {"customId", "device-1"}, {"createAccount", true}});
    ASSERT_EQ(again.status, 200);
    EXPECT_FALSE(again.body["newlyCreated"].get<bool>());
    EXPECT_EQ(again.body["playerId"], id);
    EXPECT_NE(again.body["sessionTicket"], first.body["sessionTicket"]);
    // Both sessions stay usable (two devices, or a login repeated after a lost answer).
    for (const auto& ticket : {first.body["sessionTicket"], again.body["sessionTicket"]})
        EXPECT_EQ(post("/v1/user-data/get", json::object(), ticket).status, 200);

    EXPECT_NE(login("device-1", "OTHER").id, id);  // accounts are per title

    // createAccount is left out here, and the default is not to create: an unknown custom id gives
    // 404 and no account.
    Answer missing = post("/v1/login/custom-id", {{"titleId", "T1TLE"}, {"customId", "device-2"}});
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.message().find("no account"), std::string::npos);
}

TEST_F(PlayerDataService, MalformedRequestsGetAClearError) {
    struct Case {
        std::string body;
        int status;
        std::string message;
    } cases[] = {
        {"{not json", 400, "not valid JSON"},
        {"[1,2]", 400, "must be a JSON object"},
        {"\"text\"", 400, "must be a JSON object"},
        {R"({"customId":"a"})", 400, "titleId is required"},
        {R"({"titleId":"T","customId":7})", 400, "customId must be a string"},
        {R"({"titleId":"T","customId":"a","createAccount":"yes"})", 400, "createAccount must be true or false"},
        {R"({"titleId":"T","customId":""})", 400, "customId must not be empty"},
        {R"({"titleId":"T","customId":")" + std::string(101, 'c') + "\"}", 400, "longer than 100"},
        {R"({"titleId":"T","customId":"a\u0001b"})", 400, "control characters"},
        {"{\"titleId\":\"T\",\"customId\":\"\xff\xfe\"}", 400, "not valid JSON"},
        {"{\"titleId\":\"" + std::string(300 * 1024, 'x') + "\"}", 413, "too large"},
    };
    for (const auto& c : cases) {
        Answer a = postRaw("/v1/login/custom-id", c.body);
        // The body is cut to 60 characters because the last case would otherwise print 300 KiB on
        // failure.
        EXPECT_EQ(a.status, c.status) << c.body.substr(0, 60);
        EXPECT_NE(a.message().find(c.message), std::string::npos) << a.body.dump().substr(0, 200);
    }
    // An unmatched route must answer with the same JSON error shape as the service's own refusals.
    Answer unknown = post("/v1/no-such-route", json::object());
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.message(), "no such route");
}

TEST_F(PlayerDataService, EveryCallButLoginNeedsAValidTicketForItsOwnPlayer) {
    const Player a = login("a"), b = login("b");
    // Changes one character and picks a replacement that surely differs, so the forged ticket
    // keeps the right length and only its value is wrong.
    std::string forged = a.ticket;
    forged[10] = forged[10] == '0' ? '1' : '0';
    // bodies[i] belongs to routes[i] and is well formed for it, so a 401 can come only from the
    // ticket. The two arrays must stay in the same order.
    const json bodies[] = {
        json::object(),
        {{"data", {{"k", "v"}}}},
        {{"applicationId", "app"}},
        json::object(),
        {{"friendPlayerId", b.id}},
    };
    const char* routes[] = {"/v1/user-data/get", "/v1/user-data/update", "/v1/auth/realtime-token",
                            "/v1/friends/list", "/v1/friends/add"};
    // The empty text stands for a missing header and has its own message; an altered, a short and
    // a 64-character made-up ticket must all get the same "not valid" answer.
    struct Ticket {
        std::string text;
        std::string message;
    } tickets[] = {{"", "required"}, {forged, "not valid"}, {"short", "not valid"},
                   {std::string(64, 'z'), "not valid"}};
    for (std::size_t i = 0; i < std::size(routes); ++i) {
        for (const auto& t : tickets) {
            Answer answer = post(routes[i], bodies[i], t.text);
            EXPECT_EQ(answer.status, 401) << routes[i] << " with " << t.text;
            EXPECT_NE(answer.message().find(t.message), std::string::npos) << answer.body.dump();
        }
    }
    // A's ticket cannot act for B.
    for (const char* route : {"/v1/user-data/update", "/v1/friends/list", "/v1/friends/add"}) {
        // One body carries the members that all three routes need. The expected 403, though no
        // player has the id "X", shows that ownership is checked before the friend is looked up.
        json body = {{"playerId", b.id}, {"data", {{"k", "v"}}}, {"friendPlayerId", "X"}};
        Answer answer = post(route, body, a.ticket);
        EXPECT_EQ(answer.status, 403) << route;
        EXPECT_EQ(answer.message(), "a session ticket acts only for its own player");
    }
    // Read with B's own ticket, so private entries would show too: the refused update left nothing
    // in B's data.
    EXPECT_TRUE(post("/v1/user-data/get", json::object(), b.ticket).body["data"].empty());
}

TEST_F(PlayerDataService, OthersSeeOnlyPublicEntries) {
    const Player a = login("a"), b = login("b");
    // One permission applies to every key in an update, so public, private and default entries
    // take three separate calls.
    ASSERT_EQ(post("/v1/user-data/update",
                   {{"data", {{"PlayerName", "Guest123456"}, {"coins", "50"}}}, {"permission", "public"}},
                   a.ticket).status, 200);
    ASSERT_EQ(post("/v1/user-data/update", {{"data", {{"secret", "s"}}}, {"permission", "private"}}, a.ticket).status, 200);
    ASSERT_EQ(post("/v1/user-data/update", {{"data", {{"hidden", "h"}}}}, a.ticket).status, 200);  // private by default

    json own = post("/v1/user-data/get", json::object(), a.ticket).body["data"];
    // The owner sees all four keys: PlayerName, coins, secret and hidden.
    EXPECT_EQ(own.size(), 4u);
    EXPECT_EQ(own["PlayerName"], json({{"value", "Guest123456"}, {"permission", "public"}}));
    EXPECT_EQ(own["secret"], json({{"value", "s"}, {"permission", "private"}}));
    EXPECT_EQ(own["hidden"]["permission"], "private");

    Answer seen = post("/v1/user-data/get", {{"playerId", a.id}}, b.ticket);
    ASSERT_EQ(seen.status, 200);
    EXPECT_EQ(seen.body["playerId"], a.id);
    // Only PlayerName and coins were stored as public. Private keys are left out entirely, so B
    // cannot tell that they exist.
    EXPECT_EQ(seen.body["data"].size(), 2u);
    EXPECT_TRUE(seen.body["data"].contains("coins"));
    EXPECT_FALSE(seen.body["data"].contains("secret"));

    // Rewriting a key sets its value and permission; B's writes land in B's data only.
    post("/v1/user-data/update", {{"data", {{"coins", "70"}}}, {"permission", "private"}}, a.ticket);
    post("/v1/user-data/update", {{"data", {{"coins", "1"}}}, {"permission", "public"}}, b.ticket);
    seen = post("/v1/user-data/get", {{"playerId", a.id}}, b.ticket);
    // coins has become private in A's data. Had B's public write landed there, the key would still
    // be visible with the value 1.
    EXPECT_FALSE(seen.body["data"].contains("coins"));
    EXPECT_EQ(post("/v1/user-data/get", json::object(), a.ticket).body["data"]["coins"]["value"], "70");

    // An unknown id gives 404, which keeps it apart from an existing player who has no public
    // entries.
    Answer unknown = post("/v1/user-data/get", {{"playerId", "0000000000000000"}}, b.ticket);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.message(), "no player with id 0000000000000000");
}

TEST_F(PlayerDataService, UpdateRefusesBadDataAndChangesNothing) {
    const Player a = login("a");
    // Seventeen keys, one more than an update may carry.
    json many = json::object();
    for (int i = 0; i < 17; ++i) many["k" + std::to_string(i)] = "v";
    // The oversized cases sit one past their limits: 65 bytes for a key, 10001 for a value. The
    // case with both "ok" and a null coins pairs a good entry with a bad one, to show that an
    // update is applied whole or not at all.
    struct Case {
        json body;
        std::string message;
    } cases[] = {
        {json::object(), "data is required"},
        {{{"data", "x"}}, "data must be an object"},
        {{{"data", json::object()}}, "at least one key"},
        {{{"data", {{"coins", 5}}}}, "the value of coins must be a string"},
        {{{"data", {{"ok", "v"}, {"coins", nullptr}}}}, "the value of coins must be a string"},
        {{{"data", {{std::string(65, 'k'), "v"}}}}, "key is longer than 64 bytes"},
        {{{"data", {{"", "v"}}}}, "key must not be empty"},
        {{{"data", {{"k", std::string(10001, 'v')}}}}, "longer than 10000 bytes"},
        {{{"data", many}}, "at most 16 keys per update"},
        {{{"data", {{"k", "v"}}}, {"permission", "friends"}}, "permission must be"},
        {{{"data", {{"k", "v"}}}, {"permission", 1}}, "permission must be a string"},
    };
    for (const auto& c : cases) {
        Answer answer = post("/v1/user-data/update", c.body, a.ticket);
        EXPECT_EQ(answer.status, 400) << c.body.dump().substr(0, 80);
        EXPECT_NE(answer.message().find(c.message), std::string::npos) << answer.message();
    }
    // Checked once after all the cases, so it also proves that the good "ok" entry was not stored
    // beside its refused neighbour.
    EXPECT_TRUE(post("/v1/user-data/get", json::object(), a.ticket).body["data"].empty());

    // The per-player bound counts keys already stored.
    for (int batch = 0; batch < 6; ++batch) {
        // Six batches of 16 distinct keys, b0_0 to b5_15, store 96 in all. Each batch stays within
        // the limit per update, so only the total per player is being approached.
        json data = json::object();
        for (int i = 0; i < 16; ++i) data["b" + std::to_string(batch) + "_" + std::to_string(i)] = "v";
        post("/v1/user-data/update", {{"data", data}}, a.ticket);
    }
    // 96 stored and 10 new would make 106. The update is refused as a whole: the four keys that
    // would still fit are not stored, and the count below stays at 96.
    json extra = json::object();
    for (int i = 0; i < 10; ++i) extra["x" + std::to_string(i)] = "v";
    Answer over = post("/v1/user-data/update", {{"data", extra}}, a.ticket);
    EXPECT_EQ(over.status, 400);
    EXPECT_NE(over.message().find("at most 100 keys"), std::string::npos);
    EXPECT_EQ(post("/v1/user-data/get", json::object(), a.ticket).body["data"].size(), 96u);
}

TEST_F(PlayerDataService, RealtimeTokenVerifiesOnlyForItsPlayerApplicationAndLifetime) {
    const Player a = login("a");
    // Taken before the request, so the measured lifetime can come out slightly above 24 hours; the
    // 60-second tolerance below absorbs that.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    Answer answer = post("/v1/auth/realtime-token", {{"applicationId", "app-1"}}, a.ticket);
    ASSERT_EQ(answer.status, 200);
    const std::string token = answer.body["token"];
    const std::int64_t expires = answer.body["expiresAt"];
    EXPECT_NEAR(static_cast<double>(expires - now), 24 * 3600.0, 60.0);

    const std::string secret = test::RunningPlayerData::kSecret;
    std::string forged = token;
    forged.back() = forged.back() == 'a' ? 'b' : 'a';
    using server::TokenCheck;
    // The time is an argument of verifyAuthToken, so expiry is tested without waiting. A token
    // checked at exactly expiresAt is already expired. Each other failing row changes one input,
    // and a wrong user, application, secret or token all give BadSignature.
    struct Case {
        std::string secret, token, user, app;
        std::int64_t at;
        TokenCheck expected;
    } cases[] = {
        {secret, token, a.id, "app-1", now, TokenCheck::Valid},
        {secret, token, a.id, "app-1", expires, TokenCheck::Expired},
        {secret, token, "SOMEONEELSE", "app-1", now, TokenCheck::BadSignature},
        {secret, token, a.id, "app-2", now, TokenCheck::BadSignature},
        {secret, forged, a.id, "app-1", now, TokenCheck::BadSignature},
        {"another-secret", token, a.id, "app-1", now, TokenCheck::BadSignature},
    };
    for (const auto& c : cases)
        EXPECT_EQ(server::verifyAuthToken(c.secret, c.token, c.user, c.app, c.at), c.expected);

    EXPECT_EQ(post("/v1/auth/realtime-token", json::object(), a.ticket).message(), "applicationId is required");
    EXPECT_EQ(post("/v1/auth/realtime-token", {{"applicationId", std::string(129, 'a')}}, a.ticket).status, 400);
}

TEST_F(PlayerDataService, FriendsAreAddedOnceByExistingIdAndListedWithTheirName) {
    const Player a = login("a"), b = login("b"), c = login("c");
    post("/v1/user-data/update", {{"data", {{"PlayerName", "Bea"}}}, {"permission", "public"}}, b.ticket);
    post("/v1/user-data/update", {{"data", {{"PlayerName", "Cy"}}}, {"permission", "private"}}, c.ticket);

    // The cases run in order and build on each other: b.id succeeds the first time and gives 409
    // the second, because the friendship is stored by then.
    struct Case {
        std::string friendId;
        int status;
        std::string message;
    } cases[] = {
        {"FFFFFFFFFFFFFFFF", 404, "no player with id FFFFFFFFFFFFFFFF"},
        {a.id, 400, "a player cannot add himself as a friend"},
        {b.id, 200, ""},
        {b.id, 409, b.id + " is already a friend"},
        {c.id, 200, ""},
        {"", 400, "friendPlayerId must not be empty"},
    };
    for (const auto& k : cases) {
        Answer answer = post("/v1/friends/add", {{"friendPlayerId", k.friendId}}, a.ticket);
        EXPECT_EQ(answer.status, k.status) << k.friendId;
        EXPECT_EQ(answer.message(), k.message);
    }
    // The whole array is compared below, so a missing or extra friend, a different order or an
    // additional member fails the test.
    Answer list = post("/v1/friends/list", {{"includeSocialFriends", true}}, a.ticket);
    ASSERT_EQ(list.status, 200);
    // A private name is not shown to others.
    EXPECT_EQ(list.body["friends"], json::parse(R"([{"playerId":")" + b.id + R"(","username":"Bea"},)" +
                                                R"({"playerId":")" + c.id + R"(","username":""}])"));
    // Friendship goes one way.
    EXPECT_TRUE(post("/v1/friends/list", json::object(), b.ticket).body["friends"].empty());
    EXPECT_EQ(post("/v1/friends/list", {{"includeSocialFriends", "yes"}}, a.ticket).status, 400);
}

TEST_F(PlayerDataService, RestartKeepsAccountsSessionsDataAndFriends) {
    const Player a = login("a"), b = login("b");
    post("/v1/user-data/update", {{"data", {{"coins", "900"}}}, {"permission", "public"}}, a.ticket);
    post("/v1/friends/add", {{"friendPlayerId", b.id}}, a.ticket);

    // The restarted service may get another port. That does no harm, because postRaw() asks for
    // the port on every request.
    service.restart();
    EXPECT_TRUE(std::filesystem::exists(service.dir() / "data" / "playerdata.sqlite3"));
    // Uses the ticket from before the restart, so this checks the stored session as well as the
    // stored data.
    EXPECT_EQ(post("/v1/user-data/get", json::object(), a.ticket).body["data"]["coins"]["value"], "900");
    EXPECT_EQ(post("/v1/friends/list", json::object(), a.ticket).body["friends"][0]["playerId"], b.id);
    Answer again = post("/v1/login/custom-id", {{"titleId", "T1TLE"}, {"customId", "a"}, {"createAccount", true}});
    EXPECT_EQ(again.body["playerId"], a.id);
    EXPECT_FALSE(again.body["newlyCreated"].get<bool>());
}

TEST_F(PlayerDataService, ConcurrentLoginsAndWritesAllSucceed) {
    // Eight logins and 120 updates in all, from eight threads at once.
    constexpr int kThreads = 8, kPerThread = 15;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed; it is read after the joins.
    std::vector<std::string> ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", service.port());
            // Each thread keeps one connection open for all its requests, unlike postRaw(), and
            // turns off Nagle's algorithm so that small requests are not held back.
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(10);
            auto res = client.Post("/v1/login/custom-id",
                                   json{{"titleId", "T"}, {"customId", "dev" + std::to_string(t)},
                                        {"createAccount", true}}.dump(), "application/json");
            // Failures are counted and checked on the main thread after the joins. A failed login
            // leaves this thread's id empty and skips its writes.
            if (!res || res->status != 200) {
                ++failures;
                return;
            }
            json login = json::parse(res->body);
            ids[t] = login["playerId"];
            httplib::Headers headers{{"X-Session-Ticket", login["sessionTicket"]}};
            for (int i = 0; i < kPerThread; ++i) {
                auto r = client.Post("/v1/user-data/update", headers,
                                     json{{"data", {{"n", std::to_string(i)}}}}.dump(), "application/json");
                if (!r || r->status != 200) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    // Eight distinct ids prove that no two custom ids were given the same account while being
    // created side by side.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), static_cast<std::size_t>(kThreads));
}

TEST(PlayerDataServiceStart, DescribesWhereItListensAndRefusesABusyPort) {
    test::RunningPlayerData first;
    EXPECT_EQ(first.service().describe(), "playerdata listening on 127.0.0.1:" + std::to_string(first.port()));
    httplib::Client client("127.0.0.1", first.port());
    auto health = client.Get("/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    server::ServiceOptions options;
    // Takes the port that the first service holds. The data folder is a different one, so the port
    // is the only thing the two services compete for.
    options.port = first.port();
    options.dataDir = first.dir() / "second";
    options.sharedSecret = "s";
    std::string error;
    EXPECT_EQ(server::startPlayerDataService(options, error), nullptr);
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())), std::string::npos);

    // Port 0 asks for any free port, which removes the first obstacle and leaves the empty secret
    // as the reason to refuse.
    options.port = 0;
    options.sharedSecret.clear();
    EXPECT_EQ(server::startPlayerDataService(options, error), nullptr);
    EXPECT_NE(error.find("shared secret"), std::string::npos);
    first.service().stop();
    first.service().stop();  // twice is fine
}

}  // namespace
