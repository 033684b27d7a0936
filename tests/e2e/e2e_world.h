// The game as a player meets it: the hosted services (web backend, player data, realtime) in this
// process on free loopback ports over a temporary data folder, and the real desktop client in a
// real window on the virtual clock. The test acts only through SDL events pushed at the window
// point where an object is drawn (mouse buttons, key presses, text input), so every step takes
// the whole input path: SDL queue, event router, canvas mapping, the pick of the topmost element,
// focus and the input field. Runs under xvfb-run; without a display every test skips and says why.
#pragma once

#include <SDL.h>
#include <httplib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/client.h"
#include "app/online_client.h"
#include "account/login_script.h"
#include "app/window/window_app.h"
#include "foundations/game_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "match/game_gui_controller.h"
#include "platform/engine/settings_store.h"
#include "platform/engine/ui_elements.h"
#include "platform/render/picture_io.h"
#include "rules/ludo_pawn_controller.h"
#include "server/app/running_service.h"
#include "server/web/web_command.h"
#include "support/sdl_input.h"
#include "support/temp_dir.h"

namespace ludo::e2e {

// Skips the test when no X display is there to open windows in (the test runs under xvfb-run).
#define LUDO_E2E_REQUIRE_DISPLAY()                                                                          \
    do {                                                                                                    \
        const char* display = std::getenv("DISPLAY");                                                       \
        if (!display || !*display)                                                                          \
            GTEST_SKIP() << "no X display: the end-to-end tests run under xvfb-run"                         \
                         << (LUDO_E2E_HAVE_XVFB_RUN ? "" : " (xvfb-run was not found when configuring)"); \
    } while (0)

// The balances the backend reports for a player ("getcoins.php").
struct Balance {
    int coins = 0, bonus = 0;
    int total() const { return coins + bonus; }
};

// The three hosted services, as `ludo-server` runs them, on free loopback ports.
class LocalServices {
public:
    explicit LocalServices(const std::string& webConfig = R"({"signupBonus":500})") {
        std::ofstream(dir_.path() / "web.json") << webConfig;
        server::ServiceOptions options;
        options.bind = "127.0.0.1";
        options.dataDir = dir_.path() / "server";
        options.sharedSecret = "end-to-end-test-secret-0123456789abcdef0123";
        server::WebOptions web;
        web.configFile = (dir_.path() / "web.json").string();
        web_ = server::startWebService(options, web, error_);
        if (web_) playerData_ = server::startPlayerDataService(options, error_);
        if (playerData_) realtime_ = server::startRealtimeService(options, error_);
    }
    ~LocalServices() {
        for (auto* s : {&realtime_, &playerData_, &web_})
            if (*s) (*s)->stop();
    }
    LocalServices(const LocalServices&) = delete;
    LocalServices& operator=(const LocalServices&) = delete;

    bool running() const { return realtime_ != nullptr; }
    const std::string& error() const { return error_; }
    std::string backend() const { return "http://127.0.0.1:" + std::to_string(web_->port()) + "/"; }
    std::uint16_t webPort() const { return web_->port(); }
    std::uint16_t realtimePort() const { return realtime_->port(); }
    std::string playerDataUrl() const { return "http://127.0.0.1:" + std::to_string(playerData_->port()); }
    const std::filesystem::path& dir() const { return dir_.path(); }

    std::optional<nlohmann::json> post(const std::string& path, const httplib::Params& fields) const {
        httplib::Client c("127.0.0.1", web_->port());
        c.set_read_timeout(10);
        auto r = c.Post(path, fields);
        if (!r || r->status != 200) return std::nullopt;
        auto j = nlohmann::json::parse(r->body, nullptr, false);
        if (j.is_discarded()) return std::nullopt;
        return j;
    }

    // The balances as "getcoins.php" answers them, asked with the player's own login.
    std::optional<Balance> balance(const std::string& userId, const std::string& token) const {
        auto j = post("/getcoins.php", {{"user_id", userId}, {"token", token}});
        if (!j) return std::nullopt;
        auto number = [](const nlohmann::json& v) {
            return v.is_string() ? std::atoi(v.get<std::string>().c_str()) : v.get<int>();
        };
        const auto& data = j->contains("data") ? (*j)["data"] : *j;
        if (!data.contains("coins") || !data.contains("bonus")) return std::nullopt;
        return Balance{number(data["coins"]), number(data["bonus"])};
    }

    // Pays a deposit on the test payment page as the player's browser would: opens the page and
    // presses Pay. True when the backend confirmed it.
    bool deposit(const std::string& userId, const std::string& token, int amount) const {
        httplib::Client c("127.0.0.1", web_->port());
        c.set_read_timeout(10);
        const httplib::Params query{{"userid", userId},   {"token", token}, {"amount", std::to_string(amount)},
                                    {"contact", "9100000000"}, {"email", "e2e@example.com"}, {"name", "e2e"},
                                    {"getaway", "UPI"}};
        auto page = c.Get("/deposit.php", query, httplib::Headers{});
        if (!page || page->status != 200) return false;
        std::smatch order, sig;
        if (!std::regex_search(page->body, order, std::regex("name=\"order\" value=\"([^\"]+)\"")) ||
            !std::regex_search(page->body, sig, std::regex("name=\"sig\" value=\"([^\"]+)\"")))
            return false;
        auto paid = c.Post("/deposit.php", httplib::Params{{"order", order[1]}, {"sig", sig[1]}, {"action", "pay"}});
        return paid && (paid->status == 303 || paid->status == 302) &&
               paid->get_header_value("Location").find("success.php") != std::string::npos;
    }

private:
    test::TempDir dir_;
    std::string error_;
    std::unique_ptr<server::RunningService> web_, playerData_, realtime_;
};

// The colour of a capture at a target pixel.
inline Color pixelAt(const Picture& p, Vec2 at) {
    const int x = std::clamp(static_cast<int>(at.x), 0, p.width - 1);
    const int y = std::clamp(static_cast<int>(at.y), 0, p.height - 1);
    const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], p.rgba[i + 3]};
}
inline bool near(Color a, Color b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
inline std::string describe(Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Where screenshots go: LUDO_E2E_SCREENSHOTS (the build sets it), else the given folder.
inline std::filesystem::path screenshotDir(const std::filesystem::path& fallback) {
    const char* dir = std::getenv("LUDO_E2E_SCREENSHOTS");
    std::filesystem::path out = dir && *dir ? std::filesystem::path(dir) : fallback;
    std::filesystem::create_directories(out);
    return out;
}

// One desktop client: its own data folder (one player), engine on the virtual clock, the online
// scene flow against the given services, and a real window.
class GameWindow {
public:
    GameWindow(const LocalServices& services, std::filesystem::path dataDir, std::uint64_t seed, int x = 0)
        : dataDir_(std::move(dataDir)) {
        std::filesystem::create_directories(dataDir_);
        EngineOptions eo;  // virtual clock: each frame is 1/60 s of game time
        eo.dataDir = dataDir_;
        eo.seed = seed;
        eo.logTag = dataDir_.filename().string();
        eo.credentialKeys = {StaticStrings::CredentialKeys.begin(), StaticStrings::CredentialKeys.end()};
        engine_ = std::make_unique<Engine>(eo);
        if (!std::getenv("LUDO_LOG_LEVEL")) engine_->log().setPrintLevel(LogLevel::Warning);
        ClientOptions client;
        client.backend = BackendSettings::at(services.backend());
        WireClient(*engine_, client);
        OnlineOptions online;
        online.backend = *client.backend;
        online.matchmaking.realtimeServer = "127.0.0.1";
        online.matchmaking.realtimePort = services.realtimePort();
        online.matchmaking.playerDataUrl = services.playerDataUrl();
        // A data folder of its own is a player of its own, as `ludo --data-dir` makes it.
        online.matchmaking.deviceIdSources.machineIdFiles.clear();
        online.matchmaking.deviceIdSources.fallbackDir = dataDir_;
        online.firstScene.changeTime = 0.5;
        StartOnlineClient(*engine_, online);

        WindowAppOptions wo = ClientWindowOptions(540, 960);
        wo.window.vsync = false;
        wo.audio = false;
        app_ = std::make_unique<WindowApp>(*engine_, wo);
        if (app_->valid()) {
            SDL_SetWindowPosition(app_->target().window(), x, 0);
            // as `ludo` does once its window is open
            WireDesktopWindows(*engine_, ScreenRectOf(app_->target().window()));
        }
    }
    ~GameWindow() {
        if (engine_) engine_->settings().Save();
        app_.reset();
        engine_.reset();
    }
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    bool valid() const { return app_->valid(); }
    Engine& engine() { return *engine_; }
    WindowApp& app() { return *app_; }
    GameManager& gm() { return GameManager::Instance(*engine_); }
    std::string scene() const { return engine_->activeSceneName(); }
    std::string pref(const std::string& key) { return PrefManager::Instance(*engine_).GetStringPref(key); }
    std::string userId() { return pref(StaticStrings::UserId); }
    std::string token() { return pref(StaticStrings::Token); }

    // One frame: the events queued so far (ours included), then 1/60 s of game time.
    bool frame() {
        const bool going = app_->runOnce();
        // The services answer in real time: a little of it per frame keeps game time near it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return going;
    }

    // The first object of that name (shown or hidden) under root, depth first; none when absent.
    static ObjectRef findUnder(ObjectRef root, const std::string& name) {
        if (!root) return {};
        for (int i = 0; i < root->childCount(); ++i) {
            ObjectRef c = root->child(i);
            if (c && c->name() == name) return c;
            if (ObjectRef deeper = findUnder(c, name)) return deeper;
        }
        return {};
    }
    // An object by a path of names: the first object named path[0] anywhere, then each next name
    // under the one before.
    ObjectRef find(std::initializer_list<std::string> path) {
        auto it = path.begin();
        ObjectRef o = engine_->Find(*it, true);
        for (++it; o && it != path.end(); ++it) o = findUnder(o, *it);
        return o;
    }

    // The window point (SDL's coordinates) of a point of an object, as fractions of its rectangle.
    SDL_Point windowPoint(ObjectRef o, Vec2 fraction = {0.5f, 0.5f}) {
        const Vec2 pixel = targetPixel(o, fraction);
        return test::windowPointOfPixel(app_->target().window(), pixel.x, pixel.y, app_->target().width(),
                                        app_->target().height());
    }
    Vec2 targetPixel(ObjectRef o, Vec2 fraction = {0.5f, 0.5f}) {
        const Vec2 size = o->size();
        return app_->renderer().canvasToTarget(o->toCanvas().apply({size.x * fraction.x, size.y * fraction.y}));
    }

    // Presses and releases the left button over a point of the object, then runs the frame that
    // takes the events (so another window's frame never takes them from the shared queue).
    void click(ObjectRef o, Vec2 fraction = {0.5f, 0.5f}) {
        const SDL_Point p = windowPoint(o, fraction);
        test::pushLeftClick(app_->target().window(), p.x, p.y);
        frame();
    }
    // Types text as a keyboard does: for each character a key press, its text, the key release.
    void type(const std::string& text) {
        const Uint32 id = SDL_GetWindowID(app_->target().window());
        for (char ch : text) {
            SDL_Event down{};
            down.type = SDL_KEYDOWN;
            down.key.windowID = id;
            down.key.state = SDL_PRESSED;
            down.key.keysym.sym = static_cast<SDL_Keycode>(static_cast<unsigned char>(ch));
            down.key.keysym.scancode = SDL_GetScancodeFromKey(down.key.keysym.sym);
            SDL_PushEvent(&down);
            SDL_Event input{};
            input.type = SDL_TEXTINPUT;
            input.text.windowID = id;
            input.text.text[0] = ch;
            SDL_PushEvent(&input);
            SDL_Event up = down;
            up.type = SDL_KEYUP;
            up.key.state = SDL_RELEASED;
            SDL_PushEvent(&up);
            frame();
        }
    }
    void key(SDL_Keycode sym) {
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.windowID = SDL_GetWindowID(app_->target().window());
        down.key.state = SDL_PRESSED;
        down.key.keysym.sym = sym;
        down.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        SDL_PushEvent(&down);
        SDL_Event up = down;
        up.type = SDL_KEYUP;
        up.key.state = SDL_RELEASED;
        SDL_PushEvent(&up);
        frame();
    }

    // Saves what the window shows now (drawn again for the capture) and reads it back.
    PicturePtr screenshot(const std::filesystem::path& file) {
        if (!app_->captureToPng(file)) return nullptr;
        return loadPicture(file, engine_->log());
    }

    // Whether the object can take a click now: shown, and an interactable button when it is one.
    static bool clickable(ObjectRef o) {
        if (!o || !o->activeInHierarchy()) return false;
        auto* b = o->GetComponent<Button>();
        return !b || (b->interactable && b->isActiveAndEnabled());
    }

    // Plays the own seat with the mouse when it is its turn: a highlighted pawn where no other pawn
    // covers it, else the dice, with a player's pause between clicks. Counts the clicks.
    void playTurnStep() {
        GameManager& g = gm();
        auto* table = g.gameGUIController.get();
        const auto me = static_cast<std::size_t>(g.myPlayerIndex);
        if (!table || !g.isMyTurn || me >= g.playerObjects.size() || engine_->time() < nextPlayClick_) return;
        const auto& seat = *g.playerObjects[me];
        std::vector<std::pair<ObjectRef, Vec2>> pawns;
        for (ObjectRef pawn : seat.pawns)
            if (auto* p = pawn ? pawn->GetComponent<LudoPawnController>() : nullptr;
                p && p->highlight && p->highlight->activeSelf() && clickable(pawn))
                if (auto at = visiblePoint(pawn)) pawns.emplace_back(pawn, *at);
        if (!pawns.empty()) {
            const auto& [pawn, at] = pawns[static_cast<std::size_t>(pawnClicks) % pawns.size()];
            click(pawn, at);
            ++pawnClicks;
        } else if (seat.dice && clickable(seat.dice)) {
            click(seat.dice);
            ++diceClicks;
        } else {
            return;
        }
        nextPlayClick_ = engine_->time() + 0.2;
    }
    int diceClicks = 0, pawnClicks = 0;

private:
    // A point of the pawn that no pawn drawn later covers (pawns on one square overlap).
    std::optional<Vec2> visiblePoint(ObjectRef pawn) {
        const std::vector<ObjectRef> pawns = engine_->FindGameObjectsWithTag("Pawn");  // drawing order
        const auto self = std::find(pawns.begin(), pawns.end(), pawn);
        auto inside = [](SceneObject& o, Vec2 canvas) {
            const Vec2 local = o.toCanvas().inverse().apply(canvas);
            const Vec2 size = o.size();
            return local.x >= 0 && local.y >= 0 && local.x <= size.x && local.y <= size.y;
        };
        for (Vec2 f : {Vec2{0.5f, 0.5f}, Vec2{0.2f, 0.5f}, Vec2{0.8f, 0.5f}, Vec2{0.5f, 0.2f}, Vec2{0.5f, 0.8f},
                       Vec2{0.15f, 0.15f}, Vec2{0.85f, 0.15f}, Vec2{0.15f, 0.85f}, Vec2{0.85f, 0.85f}}) {
            const Vec2 canvas = pawn->toCanvas().apply({pawn->size().x * f.x, pawn->size().y * f.y});
            bool covered = false;
            for (auto it = self == pawns.end() ? pawns.end() : self + 1; it != pawns.end() && !covered; ++it)
                covered = inside(**it, canvas);
            if (!covered) return f;
        }
        return std::nullopt;
    }

    std::filesystem::path dataDir_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<WindowApp> app_;
    double nextPlayClick_ = 0;
};

// Runs frames of every window until done() holds; false after `gameSeconds` of game time on the
// first window or `wallSeconds` of real time.
inline bool runUntil(std::initializer_list<GameWindow*> windows, const std::function<bool()>& done,
                     double gameSeconds, double wallSeconds = 120, const std::function<void()>& eachFrame = {}) {
    const auto wallEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    const double end = (*windows.begin())->engine().time() + gameSeconds;
    while (!done()) {
        if ((*windows.begin())->engine().time() > end || std::chrono::steady_clock::now() > wallEnd) return false;
        for (GameWindow* w : windows)
            if (!w->app().runOnce()) return done();
        if (eachFrame) eachFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A new player's sign-in through the screens: the splash, a click in the mobile field, the number
// typed, a click on Sign in, the referral dialog skipped, the name typed in the profile step, Tab
// to the next field, and Save, until the menu. atSignInScreen runs once the sign-in screen has settled.
inline void signUpNewNumber(GameWindow& w, const std::string& number, const std::string& name,
                            const std::function<void()>& atSignInScreen = {}) {
    ASSERT_TRUE(runUntil({&w}, [&] {
        auto* login = w.engine().FindObjectOfType<LoginScript>();
        return w.scene() == "LoginSplash" && login && login->MobileInput && login->MobileInput->isActiveAndEnabled();
    }, 20)) << "no sign-in screen; scene " << w.scene();
    for (int i = 0; i < 20; ++i) w.frame();  // the panel's entrance settles
    auto* login = w.engine().FindObjectOfType<LoginScript>();
    ObjectRef signIn = w.find({"MobileLoginDialog", "SignIn"});
    ASSERT_TRUE(signIn);
    if (atSignInScreen) atSignInScreen();
    w.click(login->MobileInput->objectRef());
    w.type(number);
    EXPECT_EQ(login->MobileInput->text(), number);
    w.click(signIn);

    // First run: the referral dialog, then the profile step, which wants a name.
    ObjectRef skip = w.find({"ReferDialog", "Skip"});
    ASSERT_TRUE(runUntil({&w}, [&] { return GameWindow::clickable(skip); }, 30)) << "no referral dialog";
    for (int i = 0; i < 20; ++i) w.frame();
    w.click(skip);
    ObjectRef details = w.find({"UpdateDetailsDialog"});
    ObjectRef update = w.find({"UpdateDetailsDialog", "Update"});
    ASSERT_TRUE(runUntil({&w}, [&] { return GameWindow::clickable(update); }, 10)) << "no profile step";
    for (int i = 0; i < 20; ++i) w.frame();
    ObjectRef nameRow = GameWindow::findUnder(details, "PlayerName");
    auto* nameField = nameRow ? nameRow->GetComponentInChildren<InputField>(true) : nullptr;
    ASSERT_TRUE(nameField);
    w.click(nameField->objectRef());
    w.type(name);
    // Tab moves on to the e-mail field (the form's next one that takes typing).
    ObjectRef emailRow = GameWindow::findUnder(details, "PlayerEmail");
    auto* emailField = emailRow ? emailRow->GetComponentInChildren<InputField>(true) : nullptr;
    ASSERT_TRUE(emailField);
    w.key(SDLK_TAB);
    for (int i = 0; i < 10; ++i) w.frame();  // the focus settles where Tab put it
    EXPECT_TRUE(emailField->focused()) << "Tab did not leave the focus on the e-mail field";
    w.click(update);
    ASSERT_TRUE(runUntil({&w}, [&] { return w.scene() == "MenuScene"; }, 30)) << "no menu; scene " << w.scene();
}

}  // namespace ludo::e2e
