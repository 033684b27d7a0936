// The online app as `ludo` opens it, in a real window (run under xvfb-run) with the real
// `ludo-desktop` web view, against the web backend, player-data and realtime services in this
// process on loopback. Every press and keystroke is an SDL event pushed at the window, so it takes
// the whole input path; the payment page is pressed inside the helper's web view by the helper's
// test script. Captures of the screens are checked at points where the layout puts house colours.
//
// Set LUDO_WINDOW_SHOTS to a folder to keep the captures.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "app/client.h"
#include "app/online_client.h"
#include "app/window/window_app.h"
#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "foundations/static_strings.h"
#include "match/game_gui_controller.h"
#include "platform/engine/input_field.h"
#include "platform/engine/settings_store.h"
#include "platform/engine/ui_elements.h"
#include "platform/render/picture_io.h"
#include "scenes/login_scene.h"
#include "scenes/ui_kit.h"
#include "server/app/running_service.h"
#include "server/store/sql_connection.h"
#include "server/web/web_command.h"
#include "server/web/web_store.h"
#include "support/sdl_input.h"
#include "support/temp_dir.h"

namespace ludo {
namespace {

using namespace std::chrono_literals;

// Presses the test payment page's buttons once the page has loaded (other pages have neither).
constexpr const char* kPressPay = "var b = document.getElementById('pay'); if (b) b.click();";
constexpr const char* kPressDecline = "var b = document.getElementById('decline'); if (b) b.click();";

bool near(Color a, Color b, int tolerance = 14) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Color c) {
    return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// The first shown object named name under root (root included), depth first: hidden popups and
// screens hold objects of the same names.
ObjectRef descendant(ObjectRef root, const std::string& name) {
    if (!root || !root->activeInHierarchy()) return {};
    if (root->name() == name) return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (ObjectRef found = descendant(root->child(i), name)) return found;
    return {};
}

// The object under root that carries a component T, root included.
template <class T>
ObjectRef withComponent(ObjectRef root) {
    if (!root) return {};
    if (root->GetComponent<T>()) return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (ObjectRef found = withComponent<T>(root->child(i))) return found;
    return {};
}

class WindowFlow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display: run under xvfb-run";
        const char* helper = std::getenv("LUDO_DESKTOP_HELPER");
        if (!helper || !std::filesystem::exists(helper))
            GTEST_SKIP() << "no ludo-desktop helper (LUDO_DESKTOP_HELPER names none that exists)";
        if (const char* keep = std::getenv("LUDO_WINDOW_SHOTS"); keep && *keep) shots_ = keep;
        else shots_ = dir_.path() / "shots";
        std::filesystem::create_directories(shots_);

        std::ofstream(dir_.path() / "web.json")
            << R"({"entryAmounts":[10,50],"ads":{"adtype":"admob","banner_key":"house-banner"}})";
        server::ServiceOptions options;
        options.bind = "127.0.0.1";
        options.port = 0;
        options.dataDir = dir_.path() / "server";
        options.sharedSecret = "window-flow-test-secret-0123456789abcdef";
        server::WebOptions webOptions;
        webOptions.configFile = (dir_.path() / "web.json").string();
        std::string error;
        web_ = server::startWebService(options, webOptions, error);
        ASSERT_TRUE(web_) << error;
        playerData_ = server::startPlayerDataService(options, error);
        ASSERT_TRUE(playerData_) << error;
        realtime_ = server::startRealtimeService(options, error);
        ASSERT_TRUE(realtime_) << error;
    }

    void TearDown() override {
        app_.reset();
        if (engine_) engine_->settings().Save();
        engine_.reset();
        if (realtime_) realtime_->stop();
        if (playerData_) playerData_->stop();
        if (web_) web_->stop();
        ::unsetenv("LUDO_DESKTOP_TEST_SCRIPT");
    }

    // The app as `ludo` starts it online, with the helper's page script set (empty: none).
    void startApp(const std::string& pageScript) {
        if (pageScript.empty()) ::unsetenv("LUDO_DESKTOP_TEST_SCRIPT");
        else ::setenv("LUDO_DESKTOP_TEST_SCRIPT", pageScript.c_str(), 1);
        EngineOptions eo;  // virtual clock: each frame is 1/60 s however fast it runs
        eo.seed = 11;
        eo.dataDir = dir_.path() / "client";
        eo.credentialKeys = {StaticStrings::CredentialKeys.begin(), StaticStrings::CredentialKeys.end()};
        engine_ = std::make_unique<Engine>(eo);
        engine_->log().setPrintLevel(LogLevel::Error);
        ClientOptions client;
        client.backend = BackendSettings::at(base());
        WireClient(*engine_, client);
        OnlineOptions online;
        online.backend = *client.backend;
        online.matchmaking.realtimePort = realtime_->port();
        online.matchmaking.playerDataUrl = "http://127.0.0.1:" + std::to_string(playerData_->port());
        online.matchmaking.deviceIdSources.machineIdFiles.clear();
        online.matchmaking.deviceIdSources.fallbackDir = eo.dataDir;
        online.firstScene.changeTime = 0.5;
        StartOnlineClient(*engine_, online);
        WindowAppOptions wo = ClientWindowOptions(540, 960);
        wo.window.vsync = false;
        wo.audio = false;
        app_ = std::make_unique<WindowApp>(*engine_, wo);
        ASSERT_TRUE(app_->valid()) << "no window";
        WireDesktopWindows(*engine_, ScreenRectOf(app_->target().window()));
        MyEventManager::Instance(*engine_).ShowMessage.AddListener(MyEvent<std::string, bool>::Listener::Keyed(
            this, [this](std::string text, bool) { messages_.push_back(text); }));
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(web_->port()) + "/"; }
    Engine& engine() { return *engine_; }

    // Runs frames until done holds; false after limit of wall time (services and the helper
    // answer on their own threads and processes).
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                // What the screen showed when the wait gave up.
                capture("timed_out_" + std::to_string(++timeouts_));
                return false;
            }
            if (!app_->runOnce()) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    void runFrames(int n) {
        for (int i = 0; i < n; ++i) app_->runOnce();
    }

    static bool shown(ObjectRef o) { return o && o->activeInHierarchy(); }
    ObjectRef find(const std::string& name) { return engine().Find(name); }
    ObjectRef findUnder(const std::string& root, const std::string& name) { return descendant(find(root), name); }

    // The window point of a canvas point.
    SDL_Point windowPoint(Vec2 canvas) {
        const Vec2 pixel = app_->renderer().canvasToTarget(canvas);
        return test::windowPointOfPixel(app_->target().window(), pixel.x, pixel.y, app_->target().width(),
                                        app_->target().height());
    }
    Vec2 canvasPoint(ObjectRef o, Vec2 fraction = {0.5f, 0.5f}) {
        return o->toCanvas().apply({o->size().x * fraction.x, o->size().y * fraction.y});
    }

    // A left click at a point of the object, then a few frames for it to land.
    void click(ObjectRef o, Vec2 fraction = {0.5f, 0.5f}) {
        ASSERT_TRUE(shown(o)) << "nothing shown to click";
        // A press while a request is in flight meets the loading overlay, as a player's would.
        ASSERT_TRUE(runUntil([&] { return !RequestInFlight(engine()); })) << "a request never ended";
        const SDL_Point at = windowPoint(canvasPoint(o, fraction));
        test::pushLeftClick(app_->target().window(), at.x, at.y);
        runFrames(3);
    }

    // Typed text as the keyboard delivers it: one text event per character.
    void type(const std::string& text) {
        const Uint32 id = SDL_GetWindowID(app_->target().window());
        for (char c : text) {
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.windowID = id;
            e.text.text[0] = c;
            SDL_PushEvent(&e);
        }
        runFrames(3);
    }

    // Clicks the field under root named name and types into it; answers the field's text.
    std::string fill(const std::string& root, const std::string& name, const std::string& text) {
        ObjectRef field = withComponent<InputField>(findUnder(root, name));
        if (!field) {
            ADD_FAILURE() << "no field " << name << " in " << root;
            return "";
        }
        click(field);
        type(text);
        return field->GetComponent<InputField>()->text();
    }

    // A label showing exactly text somewhere on screen.
    bool labelShown(const std::string& text) {
        for (Label* l : engine().FindObjectsOfType<Label>())
            if (l->text == text && l->gameObject().activeInHierarchy()) return true;
        return false;
    }

    // Captures the window into the shots folder and reads the capture back.
    PicturePtr capture(const std::string& name) {
        runFrames(2);
        const auto path = shots_ / (name + ".png");
        if (!app_->captureToPng(path)) {
            ADD_FAILURE() << "no capture " << name;
            return nullptr;
        }
        std::cout << "capture: " << path.string() << "\n";
        return loadPicture(path, engine().log());
    }
    Color pixel(const Picture& p, Vec2 canvas) {
        const Vec2 at = app_->renderer().canvasToTarget(canvas);
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        if (x < 0 || y < 0 || x >= p.width || y >= p.height) return {};
        const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
        return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], 255};
    }
    // The capture at a point of the object is the colour.
    void expectColour(const Picture& p, const std::string& what, ObjectRef o, Vec2 fraction, Color colour) {
        ASSERT_TRUE(o) << what << ": no such object";
        const Color got = pixel(p, canvasPoint(o, fraction));
        EXPECT_TRUE(near(got, colour)) << what << ": " << describe(got) << ", wanted " << describe(colour);
    }

    // A new number signed in through the sign-in screen, the referral dialog (skipped) and the
    // first-run profile step, up to the menu.
    void signInNewPlayer(const std::string& mobile, const std::string& name) {
        ASSERT_TRUE(runUntil([&] { return shown(findUnder("MobileLoginDialog", "SignIn")); })) << "no sign-in screen";
        EXPECT_EQ(fill("MobileLoginDialog", "Mobile", mobile), mobile);
        click(findUnder("MobileLoginDialog", "SignIn"));
        ASSERT_TRUE(runUntil([&] { return shown(findUnder("ReferDialog", "Skip")); }))
            << "no referral dialog after the sign-in";
        runFrames(30);  // its opening animation
        click(findUnder("ReferDialog", "Skip"));
        ASSERT_TRUE(runUntil([&] { return shown(findUnder("UpdateDetailsDialog", "Update")); })) << "no profile step";
        runFrames(30);
        EXPECT_EQ(fill("UpdateDetailsDialog", "PlayerName", name), name);
        click(findUnder("UpdateDetailsDialog", "Update"));
        ASSERT_TRUE(runUntil([&] { return engine().activeSceneName() == "MenuScene" && shown(find("MainMenu")); }))
            << "not in the menu; scene " << engine().activeSceneName();
        runFrames(30);
    }

    // The backend's own record of the signed-in player's coins.
    std::int64_t backendCoins() {
        server::web::WebStore store(store::openSqlConnection((dir_.path() / "server" / "web.sqlite").string()), {},
                                    [] { return std::int64_t{0}; });
        return store.balance(std::stoll(engine().settings().GetString(StaticStrings::UserId))).coins;
    }

    // The menu's coins strip.
    std::string coinsOnScreen() {
        ObjectRef label = findUnder("MainMenu", "TextGoldCoin");
        return label ? label->GetComponent<Label>()->text : "(no coins label)";
    }

    // Deposit: the menu's Deposit button, the amount typed, UPI chosen, the popup's Deposit
    // pressed; the helper's web view then shows the test payment page.
    void startDeposit(const std::string& amount) {
        click(findUnder("MainMenu", "Deposit"));
        ASSERT_TRUE(runUntil([&] { return shown(find("DepositPopup")); })) << "no deposit popup";
        runFrames(30);  // its opening animation
        EXPECT_EQ(fill("DepositPopup", "InputAmount", amount), amount);
        click(withComponent<Toggle>(findUnder("DepositPopup", "upi")));
        auto popupCapture = capture("deposit_popup");
        ObjectRef card = findUnder("DepositPopup", "Card");
        if (popupCapture && card) {
            expectColour(*popupCapture, "deposit card", card, {0.04f, 0.5f}, ui::kCream);
            expectColour(*popupCapture, "Deposit button", findUnder("DepositPopup", "Deposit"), {0.1f, 0.5f}, ui::kGreen);
        }
        ObjectRef action = withComponent<Button>(findUnder("DepositPopup", "Deposit"));
        click(action);
    }

    test::TempDir dir_;
    std::filesystem::path shots_;
    std::unique_ptr<server::RunningService> web_, playerData_, realtime_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<WindowApp> app_;
    std::vector<std::string> messages_;
    int timeouts_ = 0;
};

TEST_F(WindowFlow, ANumberTypedOnTheSignInScreenReachesTheMenuAndTheProfileShows) {
    startApp("");
    ASSERT_TRUE(runUntil([&] { return shown(findUnder("MobileLoginDialog", "SignIn")); }));
    runFrames(30);
    if (auto shot = capture("sign_in")) {
        expectColour(*shot, "sign-in card", find("Card"), {0.03f, 0.5f}, ui::kCream);
        expectColour(*shot, "Sign in button", findUnder("MobileLoginDialog", "SignIn"), {0.08f, 0.5f}, ui::kGreen);
        expectColour(*shot, "page", find("LoginCanvas"), {0.02f, 0.98f}, ui::kPage);
    }
    signInNewPlayer("9100000101", "Asha");
    EXPECT_EQ(engine().settings().GetString(StaticStrings::Username), "Asha");

    click(findUnder("MainMenu", "Profile"));
    ASSERT_TRUE(runUntil([&] { return shown(find("ProfilePopup")); })) << "no profile popup";
    runFrames(30);
    if (auto shot = capture("profile_popup")) {
        ObjectRef card = findUnder("ProfilePopup", "Card");
        expectColour(*shot, "profile card", card, {0.03f, 0.5f}, ui::kCream);
        // Behind the popup the menu is dimmed: darker than the page itself.
        const Color behind = pixel(*shot, {20, 1900});
        EXPECT_LT(behind.r + behind.g + behind.b, ui::kPage.r + ui::kPage.g + ui::kPage.b - 40) << describe(behind);
    }
    // The popup shows the signed-in player.
    auto fieldText = [&](const char* name) {
        ObjectRef field = withComponent<InputField>(findUnder("ProfilePopup", name));
        return field ? field->GetComponent<InputField>()->text() : std::string("(no field)");
    };
    EXPECT_EQ(fieldText("PlayerName"), "Asha");
    EXPECT_EQ(fieldText("PlayerMobile"), "9100000101");
}

TEST_F(WindowFlow, ADepositPaidOnTheTestPaymentPageReachesTheBackendAndTheScreen) {
    startApp(kPressPay);
    signInNewPlayer("9100000102", "Ravi");
    const std::int64_t before = backendCoins();
    ASSERT_TRUE(runUntil([&] { return coinsOnScreen() == std::to_string(before); }))
        << "coins shown " << coinsOnScreen() << ", backend " << before;

    click(findUnder("MainMenu", "Wallet"));
    ASSERT_TRUE(runUntil([&] { return shown(find("WalletPopup")); })) << "no wallet popup";
    runFrames(30);
    if (auto shot = capture("wallet_popup")) {
        ObjectRef card = findUnder("WalletPopup", "Card");
        expectColour(*shot, "wallet card", card, {0.03f, 0.5f}, ui::kCream);
        expectColour(*shot, "main coins' coin", findUnder("WalletPopup", "BalanceCoin"), {0.5f, 0.5f}, ui::kGold);
    }
    click(findUnder("WalletPopup", "Close"));
    ASSERT_TRUE(runUntil([&] { return !shown(find("WalletPopup")); }, 5s)) << "the wallet did not close";

    startDeposit("100");
    const std::string done = "100 coins deposited succesfully in your wallet.";
    ASSERT_TRUE(runUntil([&] { return labelShown(done); }, 30s))
        << "no success message; messages: " << (messages_.empty() ? "none" : messages_.back());
    EXPECT_EQ(backendCoins(), before + 100);
    EXPECT_TRUE(runUntil([&] { return coinsOnScreen() == std::to_string(before + 100); }))
        << "coins shown " << coinsOnScreen();
    runFrames(60);
    // The message panel dims the whole menu behind it (the Quit button far below the text too).
    if (auto shot = capture("deposit_done")) {
        const Color quit = pixel(*shot, canvasPoint(findUnder("MainMenu", "Quit"), {0.1f, 0.5f}));
        EXPECT_LT(quit.r, ui::kRed.r - 80) << "the menu behind the message is not dimmed: " << describe(quit);
    }
}

TEST_F(WindowFlow, ADepositDeclinedOnTheTestPaymentPageShowsItsMessageAndMovesNothing) {
    startApp(kPressDecline);
    signInNewPlayer("9100000103", "Meera");
    const std::int64_t before = backendCoins();
    startDeposit("100");
    ASSERT_TRUE(runUntil([&] { return labelShown("Payment declined"); }, 30s))
        << "no decline message; messages: " << (messages_.empty() ? "none" : messages_.back());
    EXPECT_EQ(backendCoins(), before);
    EXPECT_EQ(coinsOnScreen(), std::to_string(before));
}

TEST_F(WindowFlow, TheHouseBannerRunsAlongTheBottomOfTheMatch) {
    startApp("");
    signInNewPlayer("9100000104", "Kiran");
    click(findUnder("MainMenu", "PlayVsComputer"));
    ASSERT_TRUE(runUntil([&] {
        auto* table = GameManager::Instance(engine()).gameGUIController.get();
        return table && table->AllPlayersReady && shown(find("HouseBanner"));
    })) << "no banner in the match";
    runFrames(10);
    auto shot = capture("match_banner");
    ASSERT_TRUE(shot);
    // The generated banner: orange below the middle of its strip, across its width.
    auto orange = [](Color c) { return c.r > 200 && c.g > 100 && c.g < 180 && c.b < 90; };
    const float bannerTop = engine().canvasSize().y - find("HouseBanner")->size().y;
    for (float x : {160.0f, 540.0f, 900.0f}) {
        const Color c = pixel(*shot, {x, bannerTop + find("HouseBanner")->size().y * 0.83f});
        EXPECT_TRUE(orange(c)) << "banner at x " << x << ": " << describe(c);
    }
}

}  // namespace
}  // namespace ludo
