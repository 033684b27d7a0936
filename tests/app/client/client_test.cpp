// The client's wiring around the match, headless on the virtual clock: settings that switch
// sound and vibration off, the back key in a match, the move printer of `--print-moves`, and the
// web view the app hands to its screens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "app/client.h"
#include "app/move_printer.h"
#include "app/toast_overlay.h"
#include "desktop/fake_helper.h"
#include "foundations/game_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "match/auto_player.h"
#include "match/game_gui_controller.h"
#include "platform/engine/ui_elements.h"
#include "platform/render/screen_shake.h"
#include "platform/services/services.h"
#include "rules/board_event_channel.h"

using namespace ludo;

namespace {

struct CountingShake : ScreenShake {
    int shakes = 0;
    void Shake() override { ++shakes; }
};

GameGUIController* startMatch(Engine& engine, int seats = 2) {
    ClientOptions options;
    options.table.seats = seats;
    WireClient(engine, options);
    StartOfflineMatch(engine, options.table);
    GameGUIController* table = nullptr;
    engine.RunUntil([&] { return (table = GameManager::Instance(engine).gameGUIController.get()) && table->AllPlayersReady; }, 5);
    return table;
}

}  // namespace

TEST(Client, StoredSettingsTurnSoundAndVibrationOff) {
    for (int off : {0, 1}) {
        Engine engine;
        PrefManager::Instance(engine).UpdateIntPref(StaticStrings::SoundsKey, off);
        PrefManager::Instance(engine).UpdateIntPref(StaticStrings::VibrationsKey, off);
        CountingShake shake;
        engine.Instance<ScreenShakeSlot>().set(&shake);
        WireClient(engine, {});
        EXPECT_FLOAT_EQ(engine.audio().globalVolume(), off ? 0.0f : 1.0f);
        engine.Instance<BoardServices>().vibrate();
        EXPECT_EQ(shake.shakes, off ? 0 : 1) << "EnableVibrations " << off;
        engine.Instance<ScreenShakeSlot>().set(nullptr);
    }
}

TEST(Client, EscapeClosesTheChatThenLeavesOnlyWhenPressedTwice) {
    Engine engine;
    GameGUIController* table = startMatch(engine);
    ASSERT_TRUE(table);
    auto toast = std::dynamic_pointer_cast<ToastOverlay>(engine.Instance<Services>().toast);
    table->ShowHideChatWindow();
    engine.input().key(Key::Escape);
    engine.Step();
    EXPECT_FALSE(table->ChatWindow->activeSelf());
    EXPECT_FALSE(table->FinishWindowActive);

    engine.input().key(Key::Escape);
    engine.Step();
    EXPECT_FALSE(table->FinishWindowActive);
    EXPECT_EQ(toast->visibleText(), "Press Esc again to leave the match");
    engine.RunFor(2.5);  // too late for the second press: it warns again
    engine.input().key(Key::Escape);
    engine.Step();
    EXPECT_FALSE(table->FinishWindowActive);
    engine.input().key(Key::Escape);
    engine.Step();
    EXPECT_TRUE(table->FinishWindowActive);
    EXPECT_TRUE(table->leavingEarly);

    // On the result window it is the Home button: back to the menu.
    engine.input().key(Key::Escape);
    engine.Step();
    engine.Step();
    EXPECT_EQ(engine.activeSceneName(), "MenuScene");
    // On the menu a second press within its window quits.
    engine.Step();
    engine.input().key(Key::Escape);
    engine.Step();
    EXPECT_FALSE(engine.quitRequested());
    engine.input().key(Key::Escape);
    engine.Step();
    EXPECT_TRUE(engine.quitRequested());
}

TEST(Client, MovePrinterWritesTurnsMovesAndThePlacings) {
    Engine engine;
    engine.random().seed(3);
    startMatch(engine, 4);
    engine.CreateObject("AutoPlayer")->AddComponent<AutoPlayer>();
    std::ostringstream out;
    auto& printer = engine.CreateObject("Printer")->AddComponent<MovePrinter>();
    printer.out = &out;
    ASSERT_TRUE(engine.RunUntil([&] { return printer.done; }, 6 * 3600, 1.0 / 30));
    const std::string text = out.str();
    EXPECT_NE(text.find("turn 1: "), std::string::npos);
    EXPECT_NE(text.find(" rolls "), std::string::npos);
    EXPECT_NE(text.find("out of base"), std::string::npos);
    EXPECT_NE(text.find("-> home"), std::string::npos);
    // The local player is "You", with the verb to match, and never "[you]".
    EXPECT_NE(text.find("You (Blue) roll "), std::string::npos);
    EXPECT_NE(text.find("You (Blue) finish, place "), std::string::npos);
    EXPECT_EQ(text.find("You (Blue) rolls"), std::string::npos);
    EXPECT_EQ(text.find("You finishes"), std::string::npos);
    EXPECT_EQ(text.find("[you]"), std::string::npos);
    // A capture names the captor and whose pawn went back; a roll that moved nothing says why.
    EXPECT_NE(text.find(" captures "), std::string::npos);
    EXPECT_NE(text.find("'s pawn "), std::string::npos);
    EXPECT_NE(text.find(": no move, only a six brings a pawn out of base"), std::string::npos);
    // The placings close the output: a numbered line per seat after "result window".
    const auto result = text.find("result window\n");
    ASSERT_NE(result, std::string::npos);
    const std::string tail = text.substr(result);
    EXPECT_NE(tail.find("  1. "), std::string::npos);
    int lines = 0;
    for (char c : tail) lines += c == '\n';
    EXPECT_EQ(lines, 1 + 4);
}

TEST(Client, MenuButtonsStartTablesOfTwoAndFourSeats) {
    Engine engine;
    startMatch(engine);
    for (auto [button, seats] : {std::pair{"PlayVsComputer", 2}, std::pair{"FourVsComputer", 4}}) {
        engine.LoadScene("MenuScene");
        engine.Step();
        engine.Step();
        ASSERT_EQ(engine.activeSceneName(), "MenuScene");
        // No backend client: the tables against other players cannot be chosen.
        EXPECT_FALSE(engine.Find("TwoPlayers")->GetComponent<Button>()->interactable);
        ObjectRef o = engine.Find(button);
        ASSERT_TRUE(o) << button;
        o->GetComponent<Button>()->Click();
        GameGUIController* table = nullptr;
        ASSERT_TRUE(engine.RunUntil(
            [&] { return (table = GameManager::Instance(engine).gameGUIController.get()) && table->AllPlayersReady; }, 5))
            << button;
        EXPECT_EQ(engine.activeSceneName(), "GameScene");
        EXPECT_EQ(table->playerObjects.size(), static_cast<std::size_t>(seats));
    }
}

// The screens' web view is a window of the helper over the game window, and its reports arrive in
// the engine's frames.
TEST(Client, TheWebViewOpensAHelperWindowOverTheGameWindowAndReportsInFrames) {
    test::FakeHelperProgram fake("{\"id\":1,\"op\":\"page-finished\",\"url\":\"http://127.0.0.1:1/faq\"}\n");
    ::setenv("LUDO_DESKTOP_HELPER", fake.program().c_str(), 1);
    Engine engine;
    WireClient(engine, {});
    WireDesktopWindows(engine, [] { return ScreenRect{100, 50, 540, 960}; });
    ::unsetenv("LUDO_DESKTOP_HELPER");
    auto& services = engine.Instance<Services>();
    ASSERT_TRUE(services.webView);
    ASSERT_TRUE(services.gallery);

    std::string finished;
    WebViewCallbacks callbacks;
    callbacks.onPageFinished = [&](const std::string& url) { finished = url; };
    services.webView->Open("http://127.0.0.1:1/faq", {0, 10, 0, 20}, callbacks);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (finished.empty() && std::chrono::steady_clock::now() < deadline) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(finished, "http://127.0.0.1:1/faq");
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto open = decodeDesktopRequest(requests[0]);
    ASSERT_TRUE(open);
    EXPECT_EQ(std::get<OpenViewRequest>(*open).rect, (ScreenRect{100, 60, 540, 930}));
}
