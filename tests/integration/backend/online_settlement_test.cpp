// A whole online match of two signed-in players through the realtime loopback server, with each
// client's APIManager talking to the real web backend: the entry fees, the winner's report and
// both balances agree with the ledger afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "backend/backend_fixture.h"
#include "server/store/sql_connection.h"
#include "server/web/web_command.h"
#include "server/web/web_store.h"
#include "support/temp_dir.h"
#include "tools/sim/online_match.h"

namespace ludo::test {
namespace {

// Signs in two accounts, hands their ids and tokens to the two match clients, plays the match out,
// and checks what it did to the money. The accounts are made first because the client at index i
// takes the account at index i. Each client's backend object must exist before the scenes load, so
// it is created in the hook that runs inside the match start. The checks then go from the clients'
// stored coins to the ledger on disk, which is read after the service stops.
struct Account {
    std::string id, token;
};

TEST(OnlineSettlement, TwoPlayerMatchPaysTheWinnerWhatTheLedgerSays) {
    TempDir dir;
    std::ofstream(dir.path() / "web.json") << R"({"entryAmounts":[10],"signupBonus":10})";
    server::ServiceOptions options;
    options.dataDir = dir.path() / "server";
    server::WebOptions web;
    web.configFile = (dir.path() / "web.json").string();
    std::string error;
    auto service = server::startWebService(options, web, error);
    ASSERT_TRUE(service) << error;
    const std::string base = "http://127.0.0.1:" + std::to_string(service->port()) + "/";

    // Two accounts, signed in the way the sign-in screen does it.
    std::vector<Account> accounts;
    // Each pass uses a new app, so the second sign-in starts without the first one's listener.
    // Only the id and token outlive the pass, as copies in accounts.
    for (const char* number : {"9100000001", "9100000002"}) {
        BackendApp signIn(base);
        bool ok = false;
        signIn.events().OnLoginResponse.AddListener(
            MyEvent<bool, LoginData&>::Listener::Keyed(&ok, [&](bool success, LoginData&) { ok = success; }));
        LoginData login(LoginType::Mobile);
        login.mobile = number;
        signIn.events().LoginAPI.Dispatch(login);
        ASSERT_TRUE(signIn.pumpUntil([&] { return ok; }));
        accounts.push_back({signIn.prefs().GetStringPref(StaticStrings::UserId),
                            signIn.prefs().GetStringPref(StaticStrings::Token)});
    }

    MatchPlan plan;
    plan.seats = 2;
    plan.humans = 2;
    plan.bet = 10;
    plan.seed = 5;
    OnlineMatch match(plan);
    std::vector<APIManager*> apis;
    // Must be set before match.start(), which runs it. The size check after the start shows that
    // it ran once for each client.
    match.beforeSceneLoad = [&] {
        for (std::size_t i = 0; i < match.clients().size(); ++i) {
            Engine& e = *match.clients()[i]->engine;
            e.settings().SetString(StaticStrings::UserId, accounts[i].id);
            e.settings().SetString(StaticStrings::Token, accounts[i].token);
            ObjectRef holder = e.CreateObject("APIManager");
            // Keeps the object through scene changes. The raw pointers in apis are used after the
            // match, so the components must still be alive then.
            holder->DontDestroyOnLoad();
            auto& api = holder->AddComponent<APIManager>();
            api.configure(BackendSettings::at(base));
            apis.push_back(&api);
        }
    };
    ASSERT_TRUE(match.start()) << match.error();
    ASSERT_EQ(apis.size(), 2u);
    ASSERT_TRUE(match.runUntil([&] { return match.over(); }, 4 * 3600));

    // Frames until the winner's report is answered and its balance refresh is in (wall-bounded).
    auto winData = [&](std::size_t i) {
        return PrefManager::Instance(*match.clients()[i]->engine).GetCustomPref<WinApiData>(StaticStrings::WinData);
    };
    auto coins = [&](std::size_t i) { return match.clients()[i]->engine->settings().GetString(StaticStrings::Coins); };
    // The backend answers over real sockets, so the limit is 10 s of wall time, not match time.
    // Each pass steps the match and sleeps 1 ms to let replies arrive. The last done() call
    // decides the result, so a condition met on the final step still counts.
    auto pump = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            match.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    const std::vector<std::string> placings = match.placings();
    ASSERT_FALSE(placings.empty());
    // Seats and finishing order are independent: if client 1 placed first, winner is 1 and loser
    // is 1 - 1 = 0.
    const std::size_t winner = placings[0] == match.clients()[0]->id ? 0 : 1;
    const std::size_t loser = 1 - winner;
    // Comes before the stored-record checks, because the winner's record is cleared only once the
    // report is answered.
    ASSERT_TRUE(pump([&] { return coins(winner) == "18"; })) << coins(winner);
    EXPECT_FALSE(winData(winner).has_value());
    EXPECT_FALSE(winData(loser).has_value());

    // Both panels after a refresh: the winner has the prize as main coins, both spent the bonus.
    for (std::size_t i : {winner, loser}) {
        // A new flag for each client, set by a listener added before the request, so an early
        // answer cannot be missed and the first client's refresh cannot count for the second.
        bool refreshed = false;
        MyEventManager::Instance(*match.clients()[i]->engine)
            .OnCoinsUpdated.AddListener(MyEvent<GetCoin>::Listener::Keyed(&refreshed, [&](GetCoin) { refreshed = true; }));
        apis[i]->UpdateCoins(GetCoin::Lobby);
        ASSERT_TRUE(pump([&] { return refreshed; }));
        EXPECT_EQ(match.clients()[i]->engine->settings().GetString(StaticStrings::Bonus), "0");
    }
    EXPECT_EQ(coins(winner), "18");
    EXPECT_EQ(coins(loser), "0");

    service->stop();
    server::web::WebStore store(store::openSqlConnection((dir.path() / "server" / "web.sqlite").string()), {},
                                [] { return std::int64_t{0}; });
    const auto report = store.check();
    // The first problem is read only when the list has one, as indexing an empty list would be
    // undefined.
    EXPECT_TRUE(report.balanced) << (report.problems.empty() ? "" : report.problems[0]);
}

}  // namespace
}  // namespace ludo::test
