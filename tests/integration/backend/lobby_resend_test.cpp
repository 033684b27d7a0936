// A winner report cut off by the backend going down, with the app closed before it could resend:
// the next start's lobby join sends the stored record again and the prize is paid once.
#include <gtest/gtest.h>

#include <fstream>

#include "backend/backend_fixture.h"
#include "matchmaking/matchmaking_world.h"
#include "server/store/sql_connection.h"
#include "server/web/web_command.h"
#include "server/web/web_store.h"
#include "support/temp_dir.h"

namespace ludo::test {
namespace {

using ludo::testing::MatchmakingWorld;

TEST(LobbyResend, AReportCutOffByTheBackendIsSentOnTheNextLobbyJoinAndPaidOnce) {
    TempDir dir;
    std::ofstream(dir.path() / "web.json") << R"({"entryAmounts":[10],"signupBonus":10})";
    server::ServiceOptions options;
    options.dataDir = dir.path() / "server";
    server::WebOptions web;
    web.configFile = (dir.path() / "web.json").string();
    std::string error;
    auto service = server::startWebService(options, web, error);
    ASSERT_TRUE(service) << error;
    const std::uint16_t port = service->port();
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";

    // Two players bet in one game; the winner's report meets a backend that is down.
    std::string winnerId, winnerToken;
    {
        std::vector<std::unique_ptr<BackendApp>> apps;
        for (const char* number : {"9200000001", "9200000002"}) {
            auto app = std::make_unique<BackendApp>(base);
            bool ok = false;
            auto c = app->events().OnLoginResponse.AddListener(
                MyEvent<bool, LoginData&>::Listener::Keyed(&ok, [&](bool success, LoginData&) { ok = success; }));
            LoginData login(LoginType::Mobile);
            login.mobile = number;
            app->events().LoginAPI.Dispatch(login);
            ASSERT_TRUE(app->pumpUntil([&] { return ok; }));
            c.disconnect();
            BidData bet{"10", app->prefs().GetStringPref(StaticStrings::UserId), "room-L", "111"};
            app->events().MakeBid.Dispatch(bet);
            app->pumpFor(std::chrono::milliseconds(300));
            apps.push_back(std::move(app));
        }
        winnerId = apps[0]->prefs().GetStringPref(StaticStrings::UserId);
        winnerToken = apps[0]->prefs().GetStringPref(StaticStrings::Token);
        service->stop();
        service.reset();
        WinApiData win{"18", winnerId, "room-L"};
        apps[0]->prefs().UpdateCustomPref(StaticStrings::WinData, std::optional<WinApiData>(win));
        apps[0]->events().WinnerAPI.Dispatch(win);
        apps[0]->pumpFor(std::chrono::milliseconds(300));
        ASSERT_TRUE(apps[0]->prefs().GetCustomPref<WinApiData>(StaticStrings::WinData).has_value());
    }  // the apps close: the in-flight resend ends with them

    options.port = port;
    service = server::startWebService(options, web, error);
    ASSERT_TRUE(service) << error;

    // The next start: the stored record and account, the backend client, then the lobby join.
    MatchmakingWorld world;
    world.prepareClient = [&](MatchmakingWorld::Client& c) {
        Engine& e = *c.engine;
        e.settings().SetString(StaticStrings::UserId, winnerId);
        e.settings().SetString(StaticStrings::Token, winnerToken);
        PrefManager::Instance(e).UpdateCustomPref(StaticStrings::WinData,
                                                  std::optional<WinApiData>(WinApiData{"18", winnerId, "room-L"}));
        ObjectRef holder = e.CreateObject("APIManager");
        holder->DontDestroyOnLoad();
        holder->AddComponent<APIManager>().configure(BackendSettings::at(base));
    };
    MatchmakingWorld::Client& player = world.addClient();
    ASSERT_TRUE(world.loginToLobby(player));
    auto coins = [&] { return player.engine->settings().GetString(StaticStrings::Coins); };
    auto stored = [&] { return PrefManager::Instance(*player.engine).GetCustomPref<WinApiData>(StaticStrings::WinData); };
    ASSERT_TRUE(world.runUntil([&] { return coins() == "18"; }, 30)) << coins();
    EXPECT_FALSE(stored().has_value());

    // Back in the lobby after a room visit: nothing more is sent or paid.
    MatchmakingWorld::chooseTable(player, MyGameMode::Classic, MyGameType::Private, 50);
    player.pfm().CreatePrivateRoom();
    ASSERT_TRUE(world.runUntil([&] { return player.room().inRoom(); }));
    player.room().leaveRoom();
    ASSERT_TRUE(world.runUntil([&] { return player.room().inLobby(); }));
    world.runFor(1);

    service->stop();
    auto db = store::openSqlConnection((dir.path() / "server" / "web.sqlite").string());
    EXPECT_EQ(db->query("SELECT COUNT(*) FROM transfers WHERE kind = 'prize'")[0].integer(0), 1);
    server::web::WebStore ledger(std::move(db), {}, [] { return std::int64_t{0}; });
    EXPECT_TRUE(ledger.check().balanced);
}

}  // namespace
}  // namespace ludo::test
