// The start-up internet check against a scripted server: which answers count as offline, that the
// frame never waits for the probe, and that the offline dialog's button quits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundations/game_manager.h"
#include "lobby/connection_lost_controller.h"
#include "platform/services/http/scripted_http_server.h"

namespace ludo {
namespace {

using test::ReceivedRequest;
using test::ScriptedHttpServer;
using test::ScriptedReply;

// Builds a headless engine with an offline dialog and a controller whose probe goes to a loopback
// server, then checks whether that dialog opens. App keeps the controller's object inactive until
// its fields are filled, because activating it starts the check. A test then steps frames through
// pumpUntilAnswered until probing() turns false, and reads the dialog's own active flag. The probe
// runs in real time, so the waits here use the wall clock and not the engine's frames.
struct App {
    Engine engine;
    // Must stay below engine: members are initialised in declaration order, and this initialiser
    // already calls into the engine.
    ObjectRef dialog = engine.CreateObject("ConnectionLostCanvas");
    ConnectionLostController* controller = nullptr;

    explicit App(const std::string& probeUrl, std::chrono::milliseconds timeout = std::chrono::seconds(2)) {
        dialog->SetActive(false);
        ObjectRef holder = engine.CreateObject("ConnectionLost");
        holder->SetActive(false);  // settings first, then the controller first runs
        controller = &holder->AddComponent<ConnectionLostController>();
        controller->canvas = dialog;
        controller->probeUrl = probeUrl;
        controller->probeTimeout = timeout;
        holder->SetActive(true);
    }
    // Frames until the probe has answered; false after the wall-clock limit.
    bool pumpUntilAnswered() {
        // Five seconds is longer than the default probe time-out of two, so a silent server ends
        // as a time-out of the controller and not as a failure of this wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (controller->probing()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more frame after the probe ends, so that anything the controller does with the
        // answer on its next step is in place before a test looks.
        engine.Step();
        return true;
    }
};

std::string address(const ScriptedHttpServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.port()) + "/checknet.php";
}

TEST(ConnectionLostController, AnswersOutsideTwoHundredToTwoNinetyEightOrEmptyAreOffline) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool offline;
    };
    // The rows sit on both sides of each border: 298 is online and 299 offline, 199 is offline,
    // and an empty body is offline even with 200.
    const Case cases[] = {
        {"200 with a body", ScriptedReply::http(200, "{\"success\":1}"), false},
        {"298 with a body", ScriptedReply::http(298, "x"), false},
        {"299 with a body", ScriptedReply::http(299, "x"), true},
        {"204 empty", ScriptedReply::http(204, ""), true},
        {"200 empty", ScriptedReply::http(200, ""), true},
        {"199", ScriptedReply::http(199, "x"), true},
        {"503", ScriptedReply::http(503, "busy"), true},
        {"dropped", ScriptedReply{"", false, true}, true},
        {"not HTTP", ScriptedReply{"garbage\r\n\r\n"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the server, whose handler writes to it by reference, so it outlives the
        // server.
        std::string target;
        ScriptedHttpServer server([&](const ReceivedRequest& r) {
            target = r.target;
            return c.reply;
        });
        // A new App per row is needed because the check runs once per app.
        App app(address(server));
        ASSERT_TRUE(app.pumpUntilAnswered());
        EXPECT_EQ(app.dialog->activeSelf(), c.offline);
        EXPECT_EQ(target, "/checknet.php");
    }
}

TEST(ConnectionLostController, TheFrameGoesOnWhileTheProbeWaitsAndAHeldProbeTimesOut) {
    ScriptedHttpServer server([](const ReceivedRequest&) {
        ScriptedReply reply = ScriptedReply::http(200, "ok");
        reply.holdUntilReleased = true;
        return reply;
    });
    // 300 ms is long enough for twenty frames without a pause to finish first, and well under the
    // five-second limit of the pump.
    App app(address(server), std::chrono::milliseconds(300));
    const std::uint64_t before = app.engine.frameCount();
    for (int i = 0; i < 20; ++i) app.engine.Step();
    EXPECT_EQ(app.engine.frameCount(), before + 20);
    EXPECT_TRUE(app.controller->probing());
    EXPECT_FALSE(app.dialog->activeSelf());
    ASSERT_TRUE(app.pumpUntilAnswered());  // the time-out
    EXPECT_TRUE(app.dialog->activeSelf());
    // Released only after the time-out was seen, so the dialog cannot have been opened by the
    // server's answer.
    server.release();
}

TEST(ConnectionLostController, SurvivesSceneLoadsRegistersAndChecksOncePerApp) {
    int requests = 0;
    ScriptedHttpServer server([&](const ReceivedRequest&) {
        ++requests;
        return ScriptedReply::http(200, "ok");
    });
    App app(address(server));
    ASSERT_TRUE(app.pumpUntilAnswered());
    EXPECT_EQ(GameManager::Instance(app.engine).connectionLost.get(), app.controller);
    EXPECT_TRUE(app.controller->gameObject().survivesSceneLoad());

    // A second controller (another scene carrying one) registers but does not probe again.
    auto& second = app.engine.CreateObject("ConnectionLost2")->AddComponent<ConnectionLostController>();
    second.probeUrl = address(server);
    EXPECT_FALSE(second.probing());
    EXPECT_EQ(GameManager::Instance(app.engine).connectionLost.get(), &second);
    // Gives a second probe frames in which to reach the server; the count staying at 1 shows that
    // none was sent.
    app.engine.RunFor(0.2);
    EXPECT_EQ(requests, 1);

    second.destroy();
    app.engine.Step();
    // The reference reads as empty once the second controller is destroyed; it does not fall back
    // to the first one.
    EXPECT_FALSE(GameManager::Instance(app.engine).connectionLost);
}

TEST(ConnectionLostController, TheOfflineDialogsButtonQuits) {
    App app("http://127.0.0.1:9/checknet.php");  // nothing listens on the discard port
    ASSERT_TRUE(app.pumpUntilAnswered());
    EXPECT_TRUE(app.dialog->activeSelf());
    // Showing the dialog does not quit by itself; the request appears after closeApp.
    EXPECT_FALSE(app.engine.quitRequested());
    app.controller->closeApp();
    EXPECT_TRUE(app.engine.quitRequested());
}

}  // namespace
}  // namespace ludo
