// The matchmaking manager's backend hooks reach the app's backend client: its overlay, and the
// lobby's balance refresh only after a refresh that was not the login one.
#include <gtest/gtest.h>

#include "backend/backend_fixture.h"
#include "matchmaking/matchmaking_settings.h"
#include "platform/services/http/scripted_http_server.h"

namespace ludo::test {
namespace {

TEST(BackendHooks, OverlayAndLobbyRefreshGoThroughTheBackendClient) {
    ScriptedHttpServer server([](const ReceivedRequest& r) {
        if (r.target == "/getcoins.php") return ScriptedReply::http(200, R"({"success":1,"coins":"25","bonus":"5"})");
        return ScriptedReply::http(200, R"({"success":1,"adtype":"none"})");
    });
    BackendApp app(server.url("/"));
    MatchmakingSettings settings;
    connectBackendHooks(app.engine(), settings);
    auto balanceRequests = [&] {
        int n = 0;
        for (const auto& r : server.requests()) n += r.target == "/getcoins.php";
        return n;
    };

    settings.activateLoading(true);
    EXPECT_TRUE(app.loadingShown());
    settings.activateLoading(false);
    EXPECT_FALSE(app.loadingShown());

    // Right after login the lobby asks for nothing.
    ASSERT_EQ(app.api().coinState, GetCoin::Login);
    settings.refreshLobbyBalance();
    app.pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(balanceRequests(), 0);

    // After any other refresh the lobby refreshes the balance displays.
    app.api().coinState = GetCoin::Game;
    settings.refreshLobbyBalance();
    EXPECT_EQ(app.api().coinState, GetCoin::Lobby);
    ASSERT_TRUE(app.pumpUntil([&] { return app.prefs().GetStringPref(StaticStrings::Coins) == "25"; }));
    EXPECT_EQ(balanceRequests(), 1);
}

}  // namespace
}  // namespace ludo::test
