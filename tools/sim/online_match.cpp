/*
 * Plays matches by stepping client engines, and the in-process realtime server when clients have
 * rooms, on one virtual clock, now_. start() brings the clients into a room, or builds one client
 * without a room when no humans are planned; it draws the bot script, name indices and first seat
 * once, has seat() write them into the clients' GameManager, then loads the scene. After that the
 * caller drives step(), often through runUntil(), which also notes the board text as turns begin.
 * consistent(), turns(), moves() and placings() read those notes and the tables, so they mean
 * something only after start().
 */
#include "tools/sim/online_match.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "match/auto_player.h"
#include "match/game_gui_controller.h"
#include "matchmaking/play_fab_manager.h"
#include "platform/services/room/room_client.h"
#include "platform/services/services.h"
#include "rules/board_event_channel.h"
#include "rules/bot_script.h"
#include "rules/ludo_pawn_controller.h"
#include "server/auth/auth_token.h"
#include "server/realtime/loopback_realtime.h"

namespace ludo {
namespace {

// The server's options and issueAuthToken() in addClient() both take this value; the two must
// agree for a login to be accepted.
const std::string kSecret(48, 'm');
const std::string kApp = "ludo-sim";
// The Unix second that now_ = 0 stands for. Being fixed, it keeps a run independent of the wall
// clock.
constexpr std::int64_t kEpoch = 1'900'000'000;

}  // namespace

OnlineMatch::OnlineMatch(MatchPlan plan) : plan_(plan), log_(std::make_unique<Log>("server")) {
    log_->setPrintLevel(LogLevel::Error);
    server::realtime::CoreOptions options;
    options.sharedSecret = kSecret;
    // Captures this and reads now_ at each call, so server time follows step(). The object must
    // therefore stay at its address; copying is deleted.
    options.unixClock = [this] { return kEpoch + static_cast<std::int64_t>(now_); };
    options.seed = plan.seed;
    server_ = std::make_unique<server::realtime::LoopbackRealtime>(options, *log_);
    // Any seat count but 4 becomes 2, and humans are clamped after that: a plan with 3 seats and 3
    // humans runs as 2 seats and 2 humans.
    plan_.seats = plan_.seats == 4 ? 4 : 2;
    plan_.humans = std::clamp(plan_.humans, 0, plan_.seats);
}

OnlineMatch::~OnlineMatch() {
    // Engines first: their components still talk to the room clients while shutting down.
    for (auto& c : clients_) c->engine.reset();
    clients_.clear();
}

// The reference returned, and the raw pointer the scene callback keeps, stay valid as clients_
// grows, because the vector holds pointers and the Client itself does not move.
OnlineMatch::Client& OnlineMatch::addClient(const std::string& id) {
    auto client = std::make_unique<Client>();
    client->id = id;
    EngineOptions options;
    // Gives each client its own random stream without overlap between neighbouring seeds: seed 1
    // yields 131 to 134 for four clients, seed 2 starts at 262.
    options.seed = plan_.seed * 131 + clients_.size();
    options.logTag = id;
    client->engine = std::make_unique<Engine>(options);
    Engine& e = *client->engine;
    e.log().setPrintLevel(LogLevel::Error);
    // The room client takes its time from this engine by reference, so it must not ask for the
    // time once the engine is gone.
    auto room = std::make_shared<RoomClient>(server_->transportFactory(), [&e] { return e.time(); }, e.log());
    client->room = room;
    e.Instance<Services>().room = room;
    e.Instance<Services>().toast = std::make_shared<RecordingToasts>();
    e.addServiced(room);
    e.Instance<BoardServices>().channel = makeRoomBoardEventChannel(room);
    Client* raw = client.get();
    e.RegisterScene("GameScene", [raw](Engine& eng) { raw->scene = BuildGameScene(eng); });
    e.CreateObject("PlayFabManager")->AddComponent<PlayFabManager>();
    Authentication auth;
    auth.userId = id;
    auth.parameters["username"] = id;
    // Expires a day of virtual time after now_ = 0, not a day after the real present.
    auth.parameters["Token"] = server::issueAuthToken(kSecret, id, kApp, kEpoch + 24 * 3600);
    room->setAuthentication(auth);
    room->setNickName(id);
    clients_.push_back(std::move(client));
    return *raw;
}

void OnlineMatch::step(double dt) {
    // The clock moves first, so the engines and the server work this frame with the new time; the
    // server is serviced after all engines have stepped.
    now_ += dt;
    for (auto& c : clients_) {
        c->engine->Step(dt);
        const auto* table = c->scene.table.get();
        if (!table) continue;
        // turnBoards must end up with one entry per turn given, or its index would no longer be
        // the turn number. If turnsGiven goes from 3 to 5 within one step, two entries are missing
        // and both get the board as it is now.
        const bool newTurn = static_cast<int>(c->turnBoards.size()) < table->turnsGiven;
        if (!newTurn && !plan_.recordHistory) continue;
        std::string sig = boardSignature(*c);
        // Copies the text, and has to come before the loop below, which may move it away.
        if (plan_.recordHistory && (c->history.empty() || c->history.back() != sig)) c->history.push_back(sig);
        // The last copy takes the text itself.
        for (int missing = table->turnsGiven - static_cast<int>(c->turnBoards.size()); missing > 0; --missing) {
            if (missing == 1) c->turnBoards.push_back(std::move(sig));
            else c->turnBoards.push_back(sig);
        }
    }
    // A match of bots only has no room client: the server has nobody to serve.
    if (std::any_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->room != nullptr; })) server_->service(now_);
}

// Steps until done() holds, or returns false once the given virtual seconds have passed. done() is
// asked before the time, so a condition that already holds returns true without a frame, and one
// met by the last frame still counts.
bool OnlineMatch::runUntil(const std::function<bool()>& done, double seconds, double dt) {
    const double end = now_ + seconds;
    // One client and no room: the server has nobody to serve, so skipped frames miss nothing.
    const bool skipping = plan_.skipIdleFrames && clients_.size() == 1 && !clients_[0]->room;
    while (!done()) {
        if (now_ >= end) return false;
        if (skipping) {
            Engine& engine = *clients_[0]->engine;
            // The engine's clock and now_ are the same sums of the same steps.
            for (std::uint64_t k = engine.SkipIdleFrames(dt, end); k > 0; --k) {
                // Added one frame at a time: now_ += k * dt could round differently and drift from
                // the engine's clock.
                now_ += dt;
                ++skippedFrames_;
            }
            // The skip may use up all the time left; no further frame is run then.
            if (now_ >= end) return false;
        }
        step(dt);
    }
    return true;
}

bool OnlineMatch::start() {
    Random random(plan_.seed);
    if (plan_.humans == 0) return startBotsOnly(random);
    // Seed 1000 gives "H0-3", "H1-3" and so on, as 1000 % 997 is 3.
    for (int h = 0; h < plan_.humans; ++h) addClient("H" + std::to_string(h) + "-" + std::to_string(plan_.seed % 997));
    RoomServiceSettings settings;
    settings.applicationId = kApp;
    for (auto& c : clients_) c->room->connect(settings, "8");
    if (!runUntil([&] {
            return std::all_of(clients_.begin(), clients_.end(),
                               [](const auto& c) { return c->room->state() == ClientState::ConnectedToMaster; });
        }, 10)) {
        error_ = "clients did not connect";
        return false;
    }
    for (auto& c : clients_) c->room->joinLobby();
    if (!runUntil([&] { return std::all_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->room->inLobby(); }); }, 10)) {
        error_ = "clients did not reach the lobby";
        return false;
    }
    RoomOptions options;
    options.maxPlayers = plan_.seats;
    clients_[0]->room->createRoom("", options);
    if (!runUntil([&] { return clients_[0]->room->inRoom(); }, 10)) {
        error_ = "room not created";
        return false;
    }
    // The others join by the name the room itself reports.
    const std::string name = clients_[0]->room->currentRoom()->name;
    // Join one after the other, so actor numbers follow the client order.
    for (std::size_t i = 1; i < clients_.size(); ++i) {
        clients_[i]->room->joinRoom(name);
        if (!runUntil([&] { return clients_[i]->room->inRoom(); }, 10)) {
            error_ = "client " + std::to_string(i) + " could not join";
            return false;
        }
    }
    // A client being in the room does not mean the others have heard of it, so this waits, 10
    // virtual seconds at most, until each client's own view counts all humans.
    runUntil([&] {
        return std::all_of(clients_.begin(), clients_.end(),
                           [&](const auto& c) { return c->room->currentRoom()->playerCount() == plan_.humans; });
    }, 10);

    // What the room's creator writes into the room: the bot script, name indices, the first seat.
    const bool freePlay = plan_.bet == 0;
    // Drawn once for all clients: each parses the same text in seat(), so the bots have the same
    // dice and delays everywhere. The order of the draws is part of what a seed means; changing it
    // changes the matches.
    script_ = generateBotMoves(random, freePlay, 10.0f);
    indices_ = generateBotNameIndices(random, freePlay ? 30 : 93);
    firstPlayer_ = random.range(0, plan_.seats);
    if (plan_.firstPlayer >= 0) firstPlayer_ = plan_.firstPlayer;
    std::vector<std::string> humanOrder;
    for (auto& c : clients_) humanOrder.push_back(c->id);
    // Seating comes after the three draws, which it reads, and before the scene loads.
    for (auto& c : clients_) seat(*c, humanOrder);
    if (beforeSceneLoad) beforeSceneLoad();
    for (auto& c : clients_) c->engine->LoadScene("GameScene");
    step();
    return true;
}

bool OnlineMatch::startBotsOnly(Random& random) {
    // One client, no room and no local seat: every seat is a bot played from the script.
    auto client = std::make_unique<Client>();
    client->id = "";
    EngineOptions options;
    options.seed = plan_.seed * 131;
    client->engine = std::make_unique<Engine>(options);
    Engine& e = *client->engine;
    e.log().setPrintLevel(LogLevel::Error);
    Client* raw = client.get();
    e.RegisterScene("GameScene", [raw](Engine& eng) { raw->scene = BuildGameScene(eng); });
    clients_.push_back(std::move(client));
    const bool freePlay = plan_.bet == 0;
    script_ = generateBotMoves(random, freePlay, 10.0f);
    indices_ = generateBotNameIndices(random, freePlay ? 30 : 93);
    firstPlayer_ = random.range(0, plan_.seats);
    GameManager& gm = GameManager::Instance(e);
    // Must come before the assignments below, because seat() begins with resetAllData().
    seat(*raw, {});
    gm.offlineMode = true;
    gm.PlayFabId.clear();
    // With no local seat, each seat needs an opponent slot: for 4 seats seat() filled slots 0 to
    // 2, and here 0 to 3 are filled.
    gm.opponentsIDs.resize(static_cast<std::size_t>(plan_.seats));
    gm.opponentsNames.resize(gm.opponentsIDs.size());
    gm.opponentsAvatars.resize(gm.opponentsIDs.size());
    const auto& names = gm.isFreePlay ? gm.ComputerNames : gm.BotNames;
    for (std::size_t slot = 0; slot < gm.opponentsIDs.size(); ++slot) {
        gm.opponentsIDs[slot] = "_BOT" + std::to_string(slot);
        // The indices were parsed for GetOpponentCount() opponents, so a slot past their end falls
        // back to index 0.
        const int index = slot < gm.JoinedBotIndices.size() ? gm.JoinedBotIndices[slot] : 0;
        gm.opponentsNames[slot] = names[static_cast<std::size_t>(index) % names.size()];
    }
    e.LoadScene("GameScene");
    step();
    return true;
}

// Writes one client's view of the match into its GameManager. script_, indices_ and firstPlayer_
// must be set already, and the client must be in clients_ for a planned colour to reach it.
void OnlineMatch::seat(Client& client, const std::vector<std::string>& humanOrder) {
    Engine& e = *client.engine;
    GameManager& gm = GameManager::Instance(e);
    gm.resetAllData();
    gm.PlayFabId = client.id;
    gm.nameMy = "Player " + client.id;
    gm.requiredPlayers = plan_.seats;
    gm.MyGameType = plan_.seats == 2 ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
    gm.MyGameMode = plan_.mode;
    gm.BetAmount = plan_.bet;
    gm.isFreePlay = plan_.bet == 0;
    // Drawn even when the plan names a colour, so that naming one does not shift the engine's
    // later draws.
    gm.colorSelection = static_cast<GameManager::PawnColor>(e.random().range(0, 4));
    for (std::size_t i = 0; i < clients_.size() && i < plan_.colors.size(); ++i)
        if (clients_[i].get() == &client) gm.colorSelection = plan_.colors[i];
    if (auto script = parseBotMoves(script_)) {
        gm.botDiceValues = script->diceValues;
        gm.botDelays = script->delays;
    }
    // Text that does not parse gives an empty list, and the bots then all take index 0.
    gm.JoinedBotIndices = parseBotNameIndices(indices_, gm.GetOpponentCount()).value_or(std::vector<int>{});
    // Opponent slots fill as matchmaking fills them: the other humans, then bots in free slots.
    std::size_t slot = 0;
    // Each client leaves itself out and keeps the order of the rest: of H0, H1 and H2, client H1
    // gets H0 in slot 0 and H2 in slot 1.
    for (const auto& other : humanOrder)
        if (other != client.id) {
            gm.opponentsIDs[slot] = other;
            gm.opponentsNames[slot] = "Player " + other;
            ++slot;
        }
    const auto& names = gm.isFreePlay ? gm.ComputerNames : gm.BotNames;
    // Opponents number one less than the seats. The slot number goes into the bot's id, and humans
    // fill equally many slots on each client, so ids agree: with 4 seats and 2 humans, both
    // clients have _BOT1 and _BOT2.
    for (; slot + 1 < static_cast<std::size_t>(plan_.seats); ++slot) {
        gm.opponentsIDs[slot] = "_BOT" + std::to_string(slot);
        const int index = slot < gm.JoinedBotIndices.size() ? gm.JoinedBotIndices[slot] : 0;
        gm.opponentsNames[slot] = names[static_cast<std::size_t>(index) % names.size()];
    }
    gm.firstPlayerInGame = firstPlayer_;
    gm.GameScene = "GameScene";
    if (plan_.autoplay && !client.id.empty()) e.CreateObject("AutoPlayer")->AddComponent<AutoPlayer>().thinkSeconds = plan_.thinkSeconds;
    // The AutoPlayer is created before GameScene loads and would otherwise go with the old scene.
    if (auto* auto_ = e.FindObjectOfType<AutoPlayer>()) auto_->gameObject().DontDestroyOnLoad();
}

// A client whose table is not there yet counts as not over. With no clients at all the result is
// true, so ask only after start().
bool OnlineMatch::over() const {
    return std::all_of(clients_.begin(), clients_.end(), [](const auto& c) {
        const auto* table = c->scene.table.get();
        return table && table->FinishWindowActive;
    });
}

namespace {

// A board number in decimal: a pawn's place (-1 to the path's end) or -9. The ones from -9 to
// 99 come from a table, two characters copied and the length added: choosing between one and two
// digits by a branch costs a missed guess on many pawns.
struct BoardNumber {
    // Not null-terminated; length says how many characters count.
    char text[2];
    std::uint8_t length;
};
constexpr int kLowestBoardNumber = -9, kHighestBoardNumber = 99;
constexpr auto kBoardNumbers = [] {
    std::array<BoardNumber, kHighestBoardNumber - kLowestBoardNumber + 1> table{};
    for (int v = kLowestBoardNumber; v <= kHighestBoardNumber; ++v) {
        // The index is v + 9: -9 sits at 0, 0 at 9 and 99 at 108, the last of 109 entries.
        BoardNumber& n = table[static_cast<std::size_t>(v - kLowestBoardNumber)];
        // Subtracting a negative v gives its digit: for -3, '0' + 3 is '3', so the text is "-3".
        if (v < 0) n = {{'-', static_cast<char>('0' - v)}, 2};
        else if (v < 10) n = {{static_cast<char>('0' + v), 0}, 1};
        else n = {{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}, 2};
    }
    return table;
}();

// Writes up to 11 characters; the buffer must have 2 to spare for a table number.
char* writeNumber(char* at, int v) {
    if (v < kLowestBoardNumber || v > kHighestBoardNumber) return std::to_chars(at, at + 12, v).ptr;
    const BoardNumber& n = kBoardNumbers[static_cast<std::size_t>(v - kLowestBoardNumber)];
    // Copies two bytes even for one digit. For 7 the second is a zero byte, but the pointer
    // returned is only one further, so the caller's comma overwrites it.
    std::memcpy(at, n.text, 2);
    return at + n.length;
}

}  // namespace

// One stretch per seat, the id, a colon, the pawns and a semicolon: seat H0-1 with pawns at -1,
// -1, 5 and 12 reads "H0-1:-1,-1,5,12,;". Empty while the client has no table.
std::string OnlineMatch::boardSignature(const Client& client) {
    const auto* table = client.scene.table.get();
    if (!table) return {};
    // The text is put together in one buffer and copied out once: appending piece by piece cost
    // more than reading the board. A seat takes at most its id and 4 * 12 + 2 characters.
    char buffer[512];
    char* at = buffer;
    std::string sig;
    const auto flush = [&] {
        sig.append(buffer, static_cast<std::size_t>(at - buffer));
        at = buffer;
    };
    for (const auto& seat : table->playerObjects) {
        const std::string& id = seat->id;
        // An id over 448 characters makes this true even for an empty buffer, so earlier seats are
        // flushed before such an id is appended to sig directly, and the order holds.
        if (static_cast<std::size_t>(buffer + sizeof buffer - at) < id.size() + 64) flush();
        if (id.size() + 64 > sizeof buffer) sig += id;  // too long for the buffer: goes in directly
        else at = std::copy(id.begin(), id.end(), at);
        *at++ = ':';
        for (const ObjectRef& pawn : seat->pawns) {
            const SceneObject* o = pawn.get();
            const auto* p = o ? o->GetComponent<LudoPawnController>() : nullptr;
            // -9 marks a pawn object or controller that is missing, apart from -1 for a pawn in
            // base.
            at = writeNumber(at, p ? p->currentPosition : -9);
            *at++ = ',';
        }
        // finishedPawns is not compared: it counts only on the finisher's own client and for bots.
        *at++ = ';';
    }
    // Nothing was flushed on the way, so the text is built straight from the buffer.
    if (sig.empty()) return std::string(buffer, at);
    flush();
    return sig;
}

bool OnlineMatch::consistent(std::string* why) const {
    if (clients_.size() < 2) return true;
    const Client& first = *clients_[0];
    for (const auto& c : clients_) {
        // Clients may be a turn apart when this is asked, so only turns both have begun are
        // compared: with 41 and 40 boards, the first 40.
        const std::size_t n = std::min(first.turnBoards.size(), c->turnBoards.size());
        for (std::size_t t = 0; t < n; ++t)
            if (c->turnBoards[t] != first.turnBoards[t]) {
                // Reports the first differing turn of the first client that differs, counting from
                // 1 while turnBoards counts from 0.
                if (why)
                    *why = "turn " + std::to_string(t + 1) + ": " + first.id + " " + first.turnBoards[t] + " vs " + c->id +
                           " " + c->turnBoards[t];
                return false;
            }
    }
    return true;
}

int OnlineMatch::turns() const {
    return clients_.empty() || !clients_[0]->scene.table ? 0 : clients_[0]->scene.table->turnsGiven;
}

// Includes the board first seen, so a match in which nothing has moved yet gives 1. Without
// recordHistory the history stays empty and this is 0.
int OnlineMatch::moves() const { return clients_.empty() ? 0 : static_cast<int>(clients_[0]->history.size()); }

// Lists only seats that have finished so far, so it can be shorter than the table, and is empty
// before the scene has a table.
std::vector<std::string> OnlineMatch::placings() const {
    std::vector<std::string> out;
    if (clients_.empty() || !clients_[0]->scene.table) return out;
    for (const auto& p : clients_[0]->scene.table->playersFinished) out.push_back(p->id);
    return out;
}

}  // namespace ludo
