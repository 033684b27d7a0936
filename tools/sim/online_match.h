// Whole matches through the real match table: two to four client Engines in one process, each
// with its own room client on one in-process realtime server (virtual time), seated as
// matchmaking would seat them, humans played by AutoPlayer taps and bots from the shared script.
// Used by `ludo-sim match`, its benchmark and the match tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundations/enums.h"
#include "foundations/game_manager.h"
#include "platform/engine/engine.h"
#include "scenes/game_scene.h"

namespace ludo::server::realtime {
class LoopbackRealtime;
}

namespace ludo {

class RoomService;

struct MatchPlan {
    MyGameMode mode = MyGameMode::Classic;
    int seats = 2;          // 2 or 4
    int humans = 1;         // clients; the other seats are bots; 0: one client watching bots only
    int bet = 0;            // 0: a free table
    std::uint64_t seed = 1;
    double thinkSeconds = 0.05;  // human tap delay
    bool autoplay = true;        // humans tap by themselves
    int firstPlayer = -1;        // seat of the first turn; -1: drawn
    std::vector<GameManager::PawnColor> colors;  // per client; empty: drawn
    // Record every board change in Client::history; without it only the board at the start of
    // each turn is read (what consistent() compares), once per turn rather than every frame.
    bool recordHistory = true;
    // A match of bots only moves the clock straight over frames in which nothing would happen
    // (Engine::SkipIdleFrames); the frames that have work run as they would frame by frame.
    bool skipIdleFrames = false;
};

class OnlineMatch {
public:
    explicit OnlineMatch(MatchPlan plan);
    ~OnlineMatch();
    OnlineMatch(const OnlineMatch&) = delete;
    OnlineMatch& operator=(const OnlineMatch&) = delete;

    struct Client {
        std::unique_ptr<Engine> engine;
        std::shared_ptr<RoomService> room;
        GameSceneObjects scene;
        std::string id;
        // Board states this client went through, one entry per change (with recordHistory).
        std::vector<std::string> history;
        // The board as each turn began (index = turn number).
        std::vector<std::string> turnBoards;
    };

    // Connects every client, puts them in one room, seats them and loads the match scene.
    // False (with a reason in error()) if the room could not be formed in time.
    bool start();
    // Runs every client and the server one frame.
    void step(double dt = 1.0 / 30);
    bool runUntil(const std::function<bool()>& done, double seconds, double dt = 1.0 / 30);
    // Every client's result window is open.
    bool over() const;
    // Every client began every turn with the same board. Turns are what clients agree on: moves
    // reach the others a frame or two late, and bots are played on each client by itself.
    bool consistent(std::string* why = nullptr) const;
    // The board of one client in seat order: every pawn's position.
    static std::string boardSignature(const Client& client);

    std::vector<std::unique_ptr<Client>>& clients() { return clients_; }
    // Runs after everyone is seated in the room, before the match scenes load.
    std::function<void()> beforeSceneLoad;
    const std::string& error() const { return error_; }
    double now() const { return now_; }
    int turns() const;  // turns given on the first client
    int moves() const;  // board changes seen by the first client
    std::uint64_t skippedFrames() const { return skippedFrames_; }
    // The first client's finishing order, as seat ids.
    std::vector<std::string> placings() const;

private:
    Client& addClient(const std::string& id);
    void seat(Client& client, const std::vector<std::string>& humanOrder);
    bool startBotsOnly(Random& random);

    MatchPlan plan_;
    std::unique_ptr<Log> log_;
    std::unique_ptr<server::realtime::LoopbackRealtime> server_;
    std::vector<std::unique_ptr<Client>> clients_;
    double now_ = 0;
    std::string error_;
    std::string script_;
    std::string indices_;
    int firstPlayer_ = 0;
    std::uint64_t skippedFrames_ = 0;
};

}  // namespace ludo
