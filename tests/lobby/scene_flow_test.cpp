// The online app's scenes headless: the first scene's splash, then "LoginSplash", with the
// long-lived objects in place; the offline dialog when the backend does not answer; the objects a
// logout removes are there again for the next sign-in.
#include <gtest/gtest.h>

#include "app/client.h"
#include "app/online_client.h"
#include "backend/api_manager.h"
#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "lobby/connection_lost_controller.h"
#include "lobby/shell/static_game_variables_controller.h"
#include "matchmaking/play_fab_manager.h"
#include "platform/services/http/scripted_http_server.h"
#include "platform/services/services.h"
#include "platform/services/webview_service.h"
#include "support/temp_dir.h"

namespace ludo {
namespace {

using test::ReceivedRequest;
using test::ScriptedHttpServer;
using test::ScriptedReply;

// Runs the online app headless, against a scripted backend or a port where nobody answers, and
// checks which scene is active and which objects are alive. OnlineApp does the wiring in its
// constructor but steps no frame, so a test can look at the first scene after a single step. The
// tests first use runUntil to get past the splash, then wait for the probe, log out or switch
// users, and count the objects found afterwards. The engine and its GameManager are the state they
// share with the app.
struct OnlineApp {
    // Declared before the engine, so it is destroyed after it: the engine's data directory exists
    // for as long as the engine does.
    test::TempDir dir;
    std::unique_ptr<Engine> engine;

    explicit OnlineApp(const std::string& backend) {
        EngineOptions eo;
        eo.dataDir = dir.path();
        engine = std::make_unique<Engine>(eo);
        engine->log().setPrintLevel(LogLevel::Error);
        ClientOptions client;
        client.backend = BackendSettings::at(backend);
        WireClient(*engine, client);
        OnlineOptions online;
        // Reads the optional set above, so client.backend has to be filled in first. Both halves
        // of the app then talk to the same address.
        online.backend = *client.backend;
        online.matchmaking.deviceIdSources.fallbackDir = dir.path();
        online.matchmaking.deviceIdSources.machineIdFiles.clear();
        // The first test compares the engine's time with this second, so the two values belong
        // together.
        online.firstScene.changeTime = 1.0;
        StartOnlineClient(*engine, online);
    }
    // Frames of 1/60 s until done() holds or `seconds` of game time pass (and at most 5 s of wall time).
    bool runUntil(const std::function<bool()>& done, double seconds) {
        // The wall limit covers frames that run slowly; hitting it returns false without another
        // look at done(). Game time is tallied in t, so 3 seconds means about 180 frames, whose
        // sleeps add up to at least 36 ms for network answers to arrive.
        const auto wallEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() > wallEnd) return false;
            engine->Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The last Step comes after the last test inside the loop, so the condition gets one more
        // look.
        return done();
    }
    bool dialogShown() {
        // A missing controller or canvas counts as not shown. The hierarchy check also gives false
        // when a parent of the canvas is inactive.
        auto controller = GameManager::Instance(*engine).connectionLost;
        return controller && controller->canvas && controller->canvas->activeInHierarchy();
    }
};

TEST(OnlineSceneFlow, TheSplashLeadsToLoginSplashWithTheLongLivedObjectsInPlace) {
    // The list and its mutex are declared before the server whose handler captures them by
    // reference, so they outlive it. The app comes after the server and is gone before it.
    std::vector<std::string> targets;
    std::mutex mutex;
    ScriptedHttpServer backend([&](const ReceivedRequest& r) {
        std::lock_guard lock(mutex);
        targets.push_back(r.target);
        return ScriptedReply::http(200, "{\"success\":1,\"message\":\"ok\"}");
    });
    OnlineApp app("http://127.0.0.1:" + std::to_string(backend.port()) + "/");
    app.engine->Step();
    EXPECT_EQ(app.engine->activeSceneName(), "SplashScene");
    ASSERT_TRUE(app.runUntil([&] { return app.engine->activeSceneName() == "LoginSplash"; }, 3));
    EXPECT_GE(app.engine->time(), 1.0);

    EXPECT_TRUE(app.engine->FindObjectOfType<APIManager>(true));
    EXPECT_TRUE(app.engine->FindObjectOfType<PlayFabManager>(true));
    EXPECT_TRUE(StaticGameVariablesController::Find(*app.engine));
    EXPECT_TRUE(GameManager::Instance(*app.engine).connectionLost);
    // The probe went to the backend's checknet.php and was answered: no offline dialog.
    ASSERT_TRUE(app.runUntil([&] { return !GameManager::Instance(*app.engine).connectionLost->probing(); }, 3));
    {
        // The handler may still be adding requests, so the search takes the same lock, and the
        // block releases it straight afterwards.
        std::lock_guard lock(mutex);
        EXPECT_NE(std::find(targets.begin(), targets.end(), "/checknet.php"), targets.end());
    }
    // This says something only because the probe has ended by now; a hidden dialog during the
    // probe would prove nothing.
    EXPECT_FALSE(app.dialogShown());
}

TEST(OnlineSceneFlow, NoBackendShowsTheOfflineDialogOverTheNextScene) {
    OnlineApp app("http://127.0.0.1:9/");  // nothing listens on the discard port
    ASSERT_TRUE(app.runUntil([&] { return app.engine->activeSceneName() == "LoginSplash"; }, 3));
    ASSERT_TRUE(app.runUntil([&] { return app.dialogShown(); }, 3));
    app.engine->Step();
    EXPECT_TRUE(app.dialogShown());  // it survived the scene load
}

TEST(OnlineSceneFlow, AfterLogoutTheNextSignInFindsEveryLongLivedObjectAgain) {
    OnlineApp app("http://127.0.0.1:9/");
    ASSERT_TRUE(app.runUntil([&] { return app.engine->activeSceneName() == "LoginSplash"; }, 3));
    // Kept for its address alone. The logout removes the object, so the pointer is compared below
    // but not followed.
    auto* firstApi = app.engine->FindObjectOfType<APIManager>(true);
    MyEventManager::Instance(*app.engine).Logout.Dispatch();
    app.engine->Step();
    app.engine->Step();
    EXPECT_EQ(app.engine->activeSceneName(), "LoginSplash");
    auto apis = app.engine->FindObjectsOfType<APIManager>(true);
    // A count of one rules out both a missing manager and a second one left beside the first.
    ASSERT_EQ(apis.size(), 1u);
    EXPECT_NE(apis[0], firstApi);
    // The replacement must carry the app's backend address, not just exist.
    EXPECT_EQ(apis[0]->BaseURL, "http://127.0.0.1:9/");
    EXPECT_TRUE(StaticGameVariablesController::Find(*app.engine));
    EXPECT_EQ(app.engine->FindObjectsOfType<PlayFabManager>(true).size(), 1u);
    EXPECT_EQ(app.engine->FindObjectsOfType<ConnectionLostController>(true).size(), 1u);
}

TEST(OnlineSceneFlow, ASignInAfterSwitchingUsersFindsTheMatchmakingManagerAgain) {
    OnlineApp app("http://127.0.0.1:9/");
    ASSERT_TRUE(app.runUntil([&] { return app.engine->activeSceneName() == "LoginSplash"; }, 3));
    app.engine->FindObjectOfType<PlayFabManager>(true)->switchUser();
    app.engine->Step();
    // Without this check the count at the end could be met by the old manager.
    ASSERT_FALSE(app.engine->FindObjectOfType<PlayFabManager>(true));
    LoginData login;
    login.mobile = "9876543210";
    MyEventManager::Instance(*app.engine).LoginAPI.Dispatch(login);
    // No frame runs between the dispatch and this line, so the manager has to be created during
    // the dispatch itself.
    EXPECT_EQ(app.engine->FindObjectsOfType<PlayFabManager>(true).size(), 1u);
}

}  // namespace
}  // namespace ludo
