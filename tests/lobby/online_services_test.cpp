// The online app against the real services on loopback (web backend, player data, realtime): a
// sign-in on the app's bus reaches the backend, the matchmaking manager the app made signs in at
// the player-data service and joins the realtime lobby.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/client.h"
#include "app/online_client.h"
#include "foundations/my_event_manager.h"
#include "foundations/static_strings.h"
#include "platform/engine/settings_store.h"
#include "platform/services/services.h"
#include "server/app/running_service.h"
#include "server/web/web_command.h"
#include "support/temp_dir.h"

namespace ludo {
namespace {

// Brings up the three services on loopback, wires an engine to their ports and steps it until a
// dispatched sign-in has shown up at each of them. The services start first because their ports go
// into the client's options. The stages then build on one another: the login scene must be active
// before the login event is dispatched, and the backend's answer, the player-data sign-in and the
// lobby membership are awaited in that order. The client moves on only while runUntil steps the
// engine.
TEST(OnlineServices, ASignInReachesTheBackendAndTheRealtimeLobby) {
    test::TempDir dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the web service is given its path. The 500 comes back below as the stored bonus.
    std::ofstream(dir.path() / "web.json") << R"({"signupBonus":500})";
    server::ServiceOptions options;
    options.dataDir = dir.path() / "server";
    options.sharedSecret = "online-app-test-secret-0123456789abcdef";
    std::string error;
    server::WebOptions webOptions;
    webOptions.configFile = (dir.path() / "web.json").string();
    auto web = server::startWebService(options, webOptions, error);
    ASSERT_TRUE(web) << error;
    auto playerData = server::startPlayerDataService(options, error);
    ASSERT_TRUE(playerData) << error;
    auto realtime = server::startRealtimeService(options, error);
    ASSERT_TRUE(realtime) << error;

    EngineOptions eo;
    eo.dataDir = dir.path() / "client";
    eo.credentialKeys = {StaticStrings::CredentialKeys.begin(), StaticStrings::CredentialKeys.end()};
    auto engine = std::make_unique<Engine>(eo);
    engine->log().setPrintLevel(LogLevel::Error);
    ClientOptions client;
    client.backend = BackendSettings::at("http://127.0.0.1:" + std::to_string(web->port()) + "/");
    WireClient(*engine, client);
    OnlineOptions online;
    online.backend = *client.backend;
    online.matchmaking.realtimePort = realtime->port();
    online.matchmaking.playerDataUrl = "http://127.0.0.1:" + std::to_string(playerData->port());
    // Takes the machine's own id files out of the device id sources and puts the fallback in the
    // temp directory, so the id does not depend on the host.
    online.matchmaking.deviceIdSources.machineIdFiles.clear();
    online.matchmaking.deviceIdSources.fallbackDir = eo.dataDir;
    online.firstScene.changeTime = 0.5;
    StartOnlineClient(*engine, online);

    // Real sockets need real time, hence a wall-clock limit and a short sleep between frames. The
    // condition is tested before the deadline, so one that came true in the last step still
    // counts.
    auto runUntil = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    ASSERT_TRUE(runUntil([&] { return engine->activeSceneName() == "LoginSplash"; }));

    bool backendAnswered = false, playerDataSignedIn = false;
    auto& events = MyEventManager::Instance(*engine);
    // Stores the success flag itself rather than true: a refused login leaves it false, and the
    // wait below fails on its time limit.
    auto a = events.OnLoginResponse.AddListener(MyEvent<bool, LoginData&>::Listener::Keyed(
        &backendAnswered, [&](bool success, LoginData&) { backendAnswered = success; }));
    auto b = events.OnPlayfabLoggedIn.AddListener(
        MyEvent<>::Listener::Keyed(&playerDataSignedIn, [&] { playerDataSignedIn = true; }));
    LoginData login(LoginType::Mobile);
    login.mobile = "9100000077";
    events.LoginAPI.Dispatch(login);
    ASSERT_TRUE(runUntil([&] { return backendAnswered; }));
    EXPECT_EQ(engine->settings().GetString(StaticStrings::Bonus), "500");  // the configured sign-up coins
    ASSERT_TRUE(runUntil([&] { return playerDataSignedIn; }));
    auto room = engine->Instance<Services>().room;
    ASSERT_TRUE(room);
    EXPECT_TRUE(runUntil([&] { return room->inLobby(); }));

    engine->settings().Save();
    // The client goes first, while the services it is connected to are still running, and before
    // the local flags its listeners write to go out of scope.
    engine.reset();
    realtime->stop();
    playerData->stop();
    web->stop();
}

}  // namespace
}  // namespace ludo
