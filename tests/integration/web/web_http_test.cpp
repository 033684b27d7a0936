// The web backend through real HTTP on loopback: the service in this process on a free port,
// clients on their own connections.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "server/web/pg_cluster.h"
#include "server/web/test_png.h"
#include "server/web/web_command.h"
#include "server/web/web_harness.h"
#include "support/temp_dir.h"

namespace ludo::test {
namespace {

using nlohmann::json;

// Every case runs on SQLite (in the data folder) and on PostgreSQL (--database).
class WebOverHttp : public ::testing::TestWithParam<std::string> {
protected:
    // Starts a fresh service for each test. `database_` stays empty for SQLite and names a new
    // database for PostgreSQL, so tests share no rows even though the cluster is shared.
    void SetUp() override {
        if (GetParam() == "postgresql") {
            if (!PgCluster::shared().available())
                GTEST_SKIP() << "PostgreSQL cases skipped: " << PgCluster::shared().reason();
            database_ = PgCluster::shared().freshDatabase();
        }
        server::ServiceOptions options;
        options.dataDir = dir_.path();
        server::WebOptions web;
        web.database = database_;
        // The balances below count from a 10-coin sign-up bonus.
        web.configFile = (dir_.path() / "web.json").string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the service is started.
        std::ofstream(web.configFile) << R"({"signupBonus": 10})";
        std::string error;
        service_ = server::startWebService(options, web, error);
        ASSERT_TRUE(service_) << error;
    }
    void TearDown() override {
        // GoogleTest calls `TearDown` even when `SetUp` skipped or failed, and then there is no
        // service to stop.
        if (!service_) return;
        service_->stop();
        // The ledger on disk, read by a second connection, balances after every test.
        server::web::WebStore store(
            store::openSqlConnection(database_.empty() ? (dir_.path() / "web.sqlite").string() : database_), {},
                                    [] { return std::int64_t{0}; });
        auto report = store.check();
        EXPECT_TRUE(report.balanced) << (report.problems.empty() ? "" : report.problems[0]);
    }
    // Each call gives a separate connection, which lets threads send at the same moment.
    // Keep-alive reuses it between requests.
    std::unique_ptr<httplib::Client> client() {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", service_->port());
        c->set_read_timeout(10);
        c->set_keep_alive(true);
        c->set_tcp_nodelay(true);
        return c;
    }
    // Expects status 200 for refusals too, since those are told in the body. Without an answer it
    // records a failure and returns an empty object, so the caller's lookups give null.
    json post(httplib::Client& c, const std::string& path, const Fields& fields) {
        auto r = c.Post(path.c_str(), encodeForm(fields), "application/x-www-form-urlencoded");
        EXPECT_TRUE(r) << path;
        if (!r) return json::object();
        EXPECT_EQ(r->status, 200) << path << " " << r->body;
        return json::parse(r->body);
    }
    WebHarness::Player login(httplib::Client& c, const std::string& mobile) {
        auto j = post(c, "/login.php", {{"ver", "1"}, {"device_id", "dev-" + mobile}, {"device_type", "android"},
                                        {"mobile", mobile}, {"otp", "no"}});
        EXPECT_EQ(j["success"], 1) << j.dump();
        return {j["data"]["userId"], j["data"]["token"]};
    }
    // Pays through the page as a browser would: fetch it, then send back its order and signature.
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    void deposit(httplib::Client& c, const WebHarness::Player& p, int amount) {
        auto page = c.Get(("/deposit.php?" + encodeForm({{"userid", p.id}, {"token", p.token},
                                                         {"amount", std::to_string(amount)}, {"getaway", "upi"}}))
                              .c_str());
        ASSERT_TRUE(page);
        ASSERT_EQ(page->status, 200);
        EXPECT_EQ(page->get_header_value("Content-Type").rfind("text/html", 0), 0u);
        auto field = [&](const std::string& name) {
            const std::string marker = "name=\"" + name + "\" value=\"";
            const auto start = page->body.find(marker) + marker.size();
            return page->body.substr(start, page->body.find('"', start) - start);
        };
        auto paid = c.Post("/deposit.php", encodeForm({{"order", field("order")}, {"sig", field("sig")}, {"action", "pay"}}),
                           "application/x-www-form-urlencoded");
        ASSERT_TRUE(paid);
        // 303 tells a browser to fetch the next page with GET, so reloading that page does not
        // send the payment again.
        ASSERT_EQ(paid->status, 303);
        EXPECT_EQ(paid->get_header_value("Location").rfind("success.php", 0), 0u);
    }
    std::int64_t coins(httplib::Client& c, const WebHarness::Player& p) {
        auto j = post(c, "/getcoins.php", {{"user_id", p.id}, {"token", p.token}});
        // This endpoint sends the balance as a string, hence the conversion.
        return std::stoll(j["coins"].get<std::string>());
    }

    // Members are destroyed in reverse order, so the service goes before the folder that holds its
    // data.
    TempDir dir_;
    std::string database_;
    std::unique_ptr<server::RunningService> service_;
};

TEST_P(WebOverHttp, AMatchFromSignInToPrizeAndPayout) {
    auto c = client();
    auto a = login(*c, "9000000011");
    auto b = login(*c, "9000000012");
    deposit(*c, a, 500);
    deposit(*c, b, 500);
    for (auto* p : {&a, &b})
        ASSERT_EQ(post(*c, "/bet.php", {{"tabletype", "111"}, {"betamount", "100"}, {"userid", p->id},
                                        {"gameid", "room-1"}, {"token", p->token}})["success"], "1");
    auto won = post(*c, "/getwinner.php", {{"userid", a.id}, {"winningamount", "180"}, {"tabletype", "111"},
                                           {"gameid", "room-1"}, {"token", a.token}});
    EXPECT_EQ(won["success"], 1);
    // The stake is 100 but the balance falls by 90: the 10 bonus coins cover the rest, and
    // `getcoins` does not count them. With the prize that makes 500 - 90 + 180 = 590.
    EXPECT_EQ(coins(*c, a), 500 - 90 + 180);
    EXPECT_EQ(coins(*c, b), 500 - 90);
    ASSERT_EQ(post(*c, "/kyc.php", {{"user_id", a.id}, {"token", a.token}, {"upi_id", "asha@okbank"}})["success"], 1);
    auto out = post(*c, "/withdraw.php", {{"userid", a.id}, {"token", a.token}, {"amount", "300"}, {"getaway", "upi"}});
    EXPECT_EQ(out["success"], 1);
    // 590 - 300 = 290. Here `coins` is a number, unlike in the `getcoins` answer.
    EXPECT_EQ(out["coins"], 290);

    auto pic = makePng(32, 32);
    auto up = post(*c, "/profilepic.php", {{"user_id", a.id}, {"token", a.token}, {"img", server::web::encodeBase64(pic)}});
    ASSERT_EQ(up["success"], 1);
    const std::string image = up["image"];
    // The prefix ends in a slash, so the rest of the image address needs one put back before it
    // can serve as a path.
    const std::string prefix = "http://127.0.0.1:" + std::to_string(service_->port()) + "/";
    ASSERT_EQ(image.rfind(prefix, 0), 0u) << image;
    auto served = c->Get(("/" + image.substr(prefix.size())).c_str());
    ASSERT_TRUE(served);
    EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
    // The picture must come back byte for byte, not merely as some valid image.
    EXPECT_EQ(served->body, pic);
}

TEST_P(WebOverHttp, RetriedBetsDebitOnceAndRacedPrizesCreditOnce) {
    auto c = client();
    auto a = login(*c, "9000000021");
    deposit(*c, a, 1000);
    // The same bet sent 100 times is answered with success each time, so a client that lost an
    // answer can simply ask again. Only the first takes coins: 200 less the 10 bonus coins is 190.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(post(*c, "/bet.php", {{"tabletype", "222"}, {"betamount", "200"}, {"userid", a.id},
                                        {"gameid", "retry"}, {"token", a.token}})["success"], "1");
    EXPECT_EQ(coins(*c, a), 1000 - 190);

    // Two connections report the same win at the same moment, many times over.
    std::atomic<int> answered{0};
    std::vector<std::thread> racers;
    for (int t = 0; t < 2; ++t)
        racers.emplace_back([&] {
            // Each thread needs its own connection; over a shared one the claims would not
            // overlap.
            auto own = client();
            // The comparison adds 1 for each success, so two threads with 20 claims each must
            // reach 40. The balance shows that just one of them paid: 1000 - 190 + 720 = 1530.
            for (int i = 0; i < 20; ++i)
                answered += post(*own, "/getwinner.php", {{"userid", a.id}, {"winningamount", "720"},
                                                          {"tabletype", "222"}, {"gameid", "retry"},
                                                          {"token", a.token}})["success"] == 1;
        });
    for (auto& t : racers) t.join();
    EXPECT_EQ(answered, 40);
    EXPECT_EQ(coins(*c, a), 1000 - 190 + 720);
}

TEST_P(WebOverHttp, RefusalsAndBadInputKeepTheEnvelope) {
    auto c = client();
    auto a = login(*c, "9000000031");
    auto b = login(*c, "9000000032");
    deposit(*c, b, 200);
    // A names B with A's token.
    for (const auto& [path, fields] : std::vector<std::pair<std::string, Fields>>{
             {"/bet.php", {{"tabletype", "111"}, {"betamount", "50"}, {"userid", b.id}, {"gameid", "x"}}},
             {"/withdraw.php", {{"userid", b.id}, {"amount", "100"}, {"getaway", "upi"}}},
             {"/kycdetails.php", {{"user_id", b.id}}}}) {
        // The token is appended here, so each request names B but carries A's token. The refusal
        // must be the same on all three paths.
        Fields with = fields;
        with.emplace_back("token", a.token);
        auto j = post(*c, path, with);
        EXPECT_EQ(j["message"], "Please login again") << path;
    }
    // The refused bet and withdrawal took nothing from B. The 10 bonus coins are not part of this
    // figure.
    EXPECT_EQ(coins(*c, b), 200);
    // A prize for a game nobody bet in, and a claim above the pot.
    EXPECT_EQ(post(*c, "/getwinner.php", {{"userid", a.id}, {"winningamount", "90"}, {"gameid", "none"},
                                          {"token", a.token}})["success"], 0);
    ASSERT_EQ(post(*c, "/bet.php", {{"tabletype", "111"}, {"betamount", "50"}, {"userid", b.id}, {"gameid", "g"},
                                    {"token", b.token}})["success"], "1");
    EXPECT_EQ(post(*c, "/getwinner.php", {{"userid", b.id}, {"winningamount", "101"}, {"gameid", "g"},
                                          {"token", b.token}})["message"], "The winning amount is more than the pot");
    // The amount is the same kind of claim a player could make, but A placed no bet in this room,
    // so a valid token alone is not enough.
    EXPECT_EQ(post(*c, "/getwinner.php", {{"userid", a.id}, {"winningamount", "90"}, {"gameid", "g"},
                                          {"token", a.token}})["message"], "You did not play in this game");

    // Bad bytes: a broken escape, a body over the limit, an unknown path: never a 500.
    auto broken = c->Post("/getcoins.php", "user_id=%zz", "application/x-www-form-urlencoded");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 200);
    EXPECT_EQ(json::parse(broken->body)["success"], 0);
    auto huge = c->Post("/profilepic.php", std::string(2 * 1024 * 1024, 'A'), "application/x-www-form-urlencoded");
    // The server may close the connection while the 2 MiB body is still being sent, and then the
    // client has no answer to look at. Only an answer that did arrive is checked.
    if (huge) {
        EXPECT_EQ(huge->status, 413);
        EXPECT_EQ(json::parse(huge->body)["success"], 0);
    }
    // A new connection, since the refused upload may have left the old one unusable.
    auto fresh = client();
    auto missing = fresh->Post("/no-such.php", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(json::parse(missing->body)["success"], 0);
    // The same client still gets a normal answer after the 404.
    auto net = fresh->Post("/checknet.php", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(net);
    EXPECT_EQ(net->status, 200);
}

// Runs each case once per name and puts the name into the test's title. "postgresql" must match
// the text compared in `SetUp`; another value would run on SQLite.
INSTANTIATE_TEST_SUITE_P(Databases, WebOverHttp, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& backend) { return backend.param; });

}  // namespace
}  // namespace ludo::test
