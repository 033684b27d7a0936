// Test fixture: the real player-data service (HTTP) and realtime service (ENet) on 127.0.0.1 and
// free ports, over temporary data folders sharing one token secret, and N client apps. Each client
// is an Engine on a virtual clock with its own data folder, Services and PlayFabManager, and a
// recording stand-in of the matching screen. step() moves every client on by the same virtual
// time and lets a little real time pass for the sockets; every wait is bounded. A client's clock
// starts when it is added, so compare times of one client only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundations/game_manager.h"
#include "foundations/my_event_manager.h"
#include "lobby/shell/static_game_variables_controller.h"
#include "matchmaking/matching_seats.h"
#include "matchmaking/play_fab_manager.h"
#include "platform/engine/settings_store.h"
#include "server/app/running_service.h"

namespace ludo::testing {

// The matching screen stand-in, recording each call with the client's time.
class RecordingSeats : public MatchingSeats {
public:
    struct Call {
        double time;
        std::string what;  // "joined:<index>:<id>", "left:<index>", "failed:<message>", "room:<name>", ...
    };
    std::vector<Call> calls;

    void MatchPlayer() override { note("match"); MatchingSeats::MatchPlayer(); }
    void setCancelButton() override { note("cancel"); }
    void updateRoomID(const std::string& name) override { note("room:" + name); }
    void PlayerJoined(int index, const std::string& id) override {
        note("joined:" + std::to_string(index) + ":" + id);
        MatchingSeats::PlayerJoined(index, id);
    }
    void PlayerDisconnected(int index) override {
        note("left:" + std::to_string(index));
        MatchingSeats::PlayerDisconnected(index);
    }
    void ShowJoinFailed(const std::string& message) override { note("failed:" + message); }

    // Times of the calls that start with prefix.
    std::vector<double> timesOf(const std::string& prefix) const {
        std::vector<double> out;
        for (const auto& c : calls)
            if (c.what.rfind(prefix, 0) == 0) out.push_back(c.time);
        return out;
    }
    bool heard(const std::string& prefix) const { return !timesOf(prefix).empty(); }

private:
    void note(std::string what) { calls.push_back({engine().time(), std::move(what)}); }
};

class MatchmakingWorld {
public:
    static constexpr const char* kSecret = "matchmaking-test-secret-0123456789abcdef0123";
    static constexpr double kDt = 0.02;

    struct Client {
        std::filesystem::path dataDir;
        std::unique_ptr<Engine> engine;
        Ref<PlayFabManager> manager;
        Ref<RecordingSeats> screen;
        // Log lines with the client's time, for timings that only timers decide.
        std::shared_ptr<std::vector<std::pair<double, std::string>>> lines;
        std::shared_ptr<std::mutex> linesMutex;
        int sink = 0;

        PlayFabManager& pfm() const { return *manager.get(); }
        RecordingSeats& seats() const { return *screen.get(); }
        GameManager& gm() const { return GameManager::Instance(*engine); }
        RoomService& room() const { return *engine->Instance<Services>().room; }
        std::vector<double> logTimes(const std::string& text) const {
            std::lock_guard lock(*linesMutex);
            std::vector<double> out;
            for (const auto& [t, line] : *lines)
                if (line.find(text) != std::string::npos) out.push_back(t);
            return out;
        }
    };

    explicit MatchmakingWorld(int clients = 0) {
        std::string pattern = (std::filesystem::temp_directory_path() / "ludo-matchmaking-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        dir_ = pattern;
        startPlayerData(0);
        server::ServiceOptions options;
        options.bind = "127.0.0.1";
        options.port = 0;
        options.dataDir = dir_ / "realtime";
        options.sharedSecret = kSecret;
        std::string error;
        realtime_ = server::startRealtimeService(options, error);
        if (!realtime_) throw std::runtime_error("realtime did not start: " + error);
        for (int i = 0; i < clients; ++i) addClient();
    }
    ~MatchmakingWorld() {
        for (auto& c : clients_) closeClient(*c);
        clients_.clear();
        if (realtime_) realtime_->stop();
        if (playerData_) playerData_->stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    MatchmakingWorld(const MatchmakingWorld&) = delete;
    MatchmakingWorld& operator=(const MatchmakingWorld&) = delete;

    // The manager's settings for a client whose files live in dataDir.
    MatchmakingSettings settingsFor(const std::filesystem::path& dataDir) const {
        MatchmakingSettings s;
        s.realtimeServer = "127.0.0.1";
        s.realtimePort = realtime_->port();
        s.playerDataUrl = "http://127.0.0.1:" + std::to_string(playerDataPort_);
        // No machine id: each client keeps a random device id in its own folder, as separate
        // devices would.
        s.deviceIdSources.machineIdFiles = {};
        s.deviceIdSources.fallbackDir = dataDir;
        return s;
    }

    // Runs for each new client after the empty "GameScene", "MenuScene" and "LoginSplash" are
    // registered and before its objects are made: register the real scenes here.
    std::function<void(Client&)> prepareClient;

    // A new client app; `folder` names its data folder (reuse a name to restart a device).
    Client& addClient(const std::string& folder = {}) {
        auto c = std::make_unique<Client>();
        const std::string name = folder.empty() ? "client" + std::to_string(nextClient_) : folder;
        c->dataDir = dir_ / name;
        std::filesystem::create_directories(c->dataDir);
        EngineOptions options;
        options.dataDir = c->dataDir;
        options.seed = 1000 + static_cast<std::uint64_t>(nextClient_);
        options.logTag = name;
        ++nextClient_;
        c->engine = std::make_unique<Engine>(options);
        Engine& e = *c->engine;
        e.log().setPrintLevel(LogLevel::Error);
        c->lines = std::make_shared<std::vector<std::pair<double, std::string>>>();
        c->linesMutex = std::make_shared<std::mutex>();
        Engine* ep = &e;
        auto lines = c->lines;
        auto mutex = c->linesMutex;
        c->sink = e.log().addSink([ep, lines, mutex](const LogLine& line) {
            std::lock_guard lock(*mutex);
            lines->emplace_back(ep->time(), line.text);
        });
        for (const char* scene : {"GameScene", "MenuScene", "LoginSplash"}) e.RegisterScene(scene, [](Engine&) {});
        if (prepareClient) prepareClient(*c);

        ObjectRef holder = e.CreateObject("StaticGameVariablesContainer");
        auto& pictures = holder->AddComponent<StaticGameVariablesController>();
        for (int i = 0; i < 4; ++i)
            pictures.avatars.push_back(Picture::make(2, 2, Color{static_cast<std::uint8_t>(40 * i), 0, 0, 255},
                                                     "avatar" + std::to_string(i)));
        ObjectRef managerObject = e.CreateObject("PlayFabManager");
        c->manager = &managerObject->AddComponent<PlayFabManager>(settingsFor(c->dataDir));
        ObjectRef screenObject = e.CreateObject("MatchPlayersCanvas");
        c->screen = &screenObject->AddComponent<RecordingSeats>();
        c->pfm().setMatchingScreen(c->screen.get());
        clients_.push_back(std::move(c));
        return *clients_.back();
    }

    // Saves and ends a client app (its data folder stays for a restart).
    void removeClient(Client& client) {
        closeClient(client);
        std::erase_if(clients_, [&](const auto& c) { return c.get() == &client; });
    }

    Client& client(std::size_t i) { return *clients_.at(i); }
    std::size_t clientCount() const { return clients_.size(); }

    void step() {
        for (auto& c : clients_) c->engine->Step(kDt);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Steps until done() or `seconds` of virtual time (and at most 30 s of real time) pass.
    bool runUntil(const std::function<bool()>& done, double seconds = 20) {
        const auto realEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (double t = 0; t < seconds; t += kDt) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() > realEnd) return false;
            step();
        }
        return done();
    }
    void runFor(double seconds) {
        for (double t = 0; t < seconds; t += kDt) step();
    }

    // The backend login's answer, as the sign-in screens report it.
    static void reportBackendLogin(Client& c, LoginType type = LoginType::Email, bool verifyOtp = false) {
        LoginData data(type);
        data.verifyOtp = verifyOtp;
        MyEventManager::Instance(*c.engine).OnLoginResponse.Dispatch(true, data);
    }
    // Signs a client in and waits until it is in the lobby with its chat connected.
    bool loginToLobby(Client& c) {
        reportBackendLogin(c);
        return runUntil([&] {
            auto chat = c.pfm().chatClient;
            return c.room().inLobby() && chat && chat->isConnected();
        });
    }

    // Sets the table choice as the table selection does.
    static void chooseTable(Client& c, MyGameMode mode, MyGameType type, int amount) {
        GameManager& gm = c.gm();
        gm.MyGameMode = mode;
        gm.MyGameType = type;
        gm.BetAmount = amount;
        gm.isFreePlay = amount == 0;
        gm.requiredPlayers = type == MyGameType::TwoPlayer ? 2 : 4;
    }

    // Stops the player-data service and starts it again on the same port.
    void stopPlayerData() { playerData_->stop(); playerData_.reset(); }
    void restartPlayerData() { startPlayerData(playerDataPort_); }

    const std::filesystem::path& dir() const { return dir_; }

private:
    void startPlayerData(std::uint16_t port) {
        server::ServiceOptions options;
        options.bind = "127.0.0.1";
        options.port = port;
        options.dataDir = dir_ / "playerdata";
        options.sharedSecret = kSecret;
        std::string error;
        for (int attempt = 0; attempt < 50 && !playerData_; ++attempt) {
            playerData_ = server::startPlayerDataService(options, error);
            if (!playerData_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!playerData_) throw std::runtime_error("playerdata did not start: " + error);
        playerDataPort_ = playerData_->port();
    }
    static void closeClient(Client& c) {
        if (!c.engine) return;
        c.engine->settings().Save();
        c.engine->log().removeSink(c.sink);
        c.engine.reset();
    }

    std::filesystem::path dir_;
    std::unique_ptr<server::RunningService> playerData_;
    std::unique_ptr<server::RunningService> realtime_;
    std::uint16_t playerDataPort_ = 0;
    std::vector<std::unique_ptr<Client>> clients_;
    int nextClient_ = 0;
};

}  // namespace ludo::testing
