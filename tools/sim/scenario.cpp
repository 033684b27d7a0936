// The scenario runner. All of the simulator's JSON handling lives in this file.
#include "tools/sim/scenario.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <variant>

#include <nlohmann/json.hpp>

#include "foundations/game_manager.h"
#include "match/game_gui_controller.h"
#include "match/player_avatar_controller.h"
#include "match/seat_order.h"
#include "platform/engine/ui_elements.h"
#include "platform/services/services.h"
#include "platform/services/toast_service.h"
#include "rules/board_layout.h"
#include "rules/game_dice_controller.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_path_object_controller.h"
#include "rules/ludo_pawn_controller.h"
#include "scenes/game_scene.h"
#include "tools/sim/match_setup.h"
#include "tools/sim/scenario_room.h"

namespace ludo::sim {
namespace {

using nlohmann::json;

// Marks a mistake in the scenario text. runScenario catches this type alone, so other exceptions
// pass through to its caller.
struct InvalidScenario : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Roll { int value; };
// Index of a pawn of the local seat; other seats cannot be tapped by a scenario.
struct Tap { int pawn; };
struct Wait { double seconds; };
// given keeps the content as written in the scenario, so the output can echo it, while content is
// the typed form that is sent. sender is a scenario seat.
struct Event { int code; EventContent content; json given; int sender; };
using Step = std::variant<Roll, Tap, Wait, Event>;

// Everything in config is indexed by scenario seat, the order in which the author listed the ids.
struct Scenario {
    MatchConfig config;
    // The match table seats the ids in its own order (sorted); scenario seat s is table seat
    // tableSeat[s].
    std::vector<int> tableSeat;
    std::uint64_t seed = 1;
    std::vector<Step> steps;
};

// Ends parsing at the first problem. As it never returns, the code after a check can rely on what
// the check established.
[[noreturn]] void fail(const std::string& why) { throw InvalidScenario(why); }

// The value is compared as a long long before it is narrowed, so 4294967297 is refused instead of
// turning into 1. Numbers written with a fraction, such as 3.0, are refused as well.
int intIn(const json& v, int lo, int hi, const std::string& what) {
    if (!v.is_number_integer()) fail(what + " must be an integer");
    auto n = v.get<long long>();
    if (n < lo || n > hi) fail(what + " must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(n);
}

// A seat given by its id or its index.
int seatRef(const json& v, const std::vector<std::string>& seats, const std::string& what) {
    // Text is matched exactly against the ids and never read as a number, so "1" means a seat with
    // that id while 1 means the second seat.
    if (v.is_string()) {
        for (std::size_t i = 0; i < seats.size(); ++i)
            if (seats[i] == v.get<std::string>()) return static_cast<int>(i);
        fail(what + ": no seat \"" + v.get<std::string>() + "\"");
    }
    return intIn(v, 0, static_cast<int>(seats.size()) - 1, what);
}

// The marker may stand anywhere in the id, not only at its start.
bool isBotId(const std::string& id) { return id.find("_BOT") != std::string::npos; }

// Reads the fields in order of dependence: seats come first, since local, turn, pawns and joints
// are checked against them, and mode and pawns come before joints. Nothing is run here, so a
// mistake in the last step is found before the match starts.
Scenario parse(const std::string& text) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        fail(std::string("not JSON: ") + e.what());
    }
    if (!doc.is_object()) fail("the scenario must be a JSON object");
    // Unknown fields are refused, so a misspelt optional field cannot quietly fall back to its
    // default.
    static const std::set<std::string> known{"mode", "seats", "local", "pawns", "joints", "canEnterHome", "paid",
                                             "bet", "botDice", "botDelays", "seed", "turn", "steps"};
    for (auto& [key, _] : doc.items())
        if (!known.count(key)) fail("unknown field \"" + key + "\"");

    Scenario sc;
    MatchConfig& c = sc.config;
    if (!doc.contains("mode") || !doc["mode"].is_string()) fail("mode must be \"Classic\", \"Master\" or \"Quick\"");
    const std::string mode = doc["mode"];
    if (mode == "Classic") c.mode = MyGameMode::Classic;
    else if (mode == "Master") c.mode = MyGameMode::Master;
    else if (mode == "Quick") c.mode = MyGameMode::Quick;
    else fail("mode must be \"Classic\", \"Master\" or \"Quick\"");

    if (!doc.contains("seats") || !doc["seats"].is_array() || doc["seats"].size() < 2 || doc["seats"].size() > 4)
        fail("seats must be an array of 2 to 4 seat ids");
    // Ids are how seats are looked up here and sorted by the table, so two equal ones could not be
    // told apart.
    std::set<std::string> ids;
    for (auto& s : doc["seats"]) {
        if (!s.is_string() || s.get<std::string>().empty()) fail("each seat id must be a non-empty text");
        if (!ids.insert(s.get<std::string>()).second) fail("seat ids must differ: \"" + s.get<std::string>() + "\"");
        c.seats.push_back(s);
    }
    const int n = static_cast<int>(c.seats.size());
    if (!doc.contains("local")) fail("local is missing");
    c.localSeat = seatRef(doc["local"], c.seats, "local");
    // The local seat is the one that roll and tap steps act for.
    if (isBotId(c.seats[c.localSeat])) fail("local must not be a bot seat");
    if (!doc.contains("turn")) fail("turn is missing");
    c.firstTurn = seatRef(doc["turn"], c.seats, "turn");

    // byTable lists scenario seats in table order, and tableSeat is its inverse. If the comparison
    // orders three seats as 1, 2, 0, byTable is {1, 2, 0} and tableSeat becomes {2, 0, 1}.
    std::vector<int> byTable(n);
    for (int s = 0; s < n; ++s) byTable[s] = s;
    std::stable_sort(byTable.begin(), byTable.end(),
                     [&](int a, int b) { return compareSeatIds(c.seats[a], c.seats[b]) < 0; });
    sc.tableSeat.assign(n, 0);
    for (int t = 0; t < n; ++t) sc.tableSeat[byTable[t]] = t;
    // Screen positions are needed already here, to check the squares of joints. With tableSeat {2,
    // 0, 1} and local seat 0, the three scenario seats get positions 0, 2 and 3.
    std::vector<int> position(n);
    for (int s = 0; s < n; ++s) position[s] = screenPosition(sc.tableSeat[s], sc.tableSeat[c.localSeat], n);

    // Without a pawns field every pawn starts in base.
    c.pawns.assign(n, {-1, -1, -1, -1});
    if (doc.contains("pawns")) {
        const json& p = doc["pawns"];
        if (!p.is_array() || static_cast<int>(p.size()) != n) fail("pawns must hold one array per seat");
        for (int s = 0; s < n; ++s) {
            if (!p[s].is_array() || p[s].size() != 4) fail("pawns of seat " + std::to_string(s) + " must be 4 positions");
            for (int i = 0; i < 4; ++i)
                c.pawns[s][i] = intIn(p[s][i], -1, board::kFinish, "pawn position");
        }
    }
    if (doc.contains("joints")) {
        if (!doc["joints"].is_array()) fail("joints must be an array of [seat, main pawn, other pawn]");
        // An empty list is accepted in every mode.
        if (c.mode != MyGameMode::Master && !doc["joints"].empty()) fail("joints exist only in Master mode");
        std::set<std::pair<int, int>> inJoint;
        for (auto& j : doc["joints"]) {
            if (!j.is_array() || j.size() != 3) fail("a joint must be [seat, main pawn, other pawn]");
            MatchJoint joint{seatRef(j[0], c.seats, "joint seat"), intIn(j[1], 0, 3, "joint pawn"),
                             intIn(j[2], 0, 3, "joint pawn")};
            if (joint.main == joint.other) fail("a joint needs two different pawns");
            // Both pawns belong to one seat and so walk the same path, which makes equal path
            // positions the same square. A negative value is a pawn in base, where no joint can
            // form.
            int at = c.pawns[joint.seat][joint.main];
            if (at < 0 || at != c.pawns[joint.seat][joint.other]) fail("the pawns of a joint must stand on one board square");
            // Seats enter the track at different places, so the path position is turned into a
            // track square using the seat's screen position before the safe squares are checked.
            if (at == board::kFinish || board::isSafeSquare(board::trackSquare(position[joint.seat], at)))
                fail("a joint cannot stand on a safe or finishing square");
            // Pawns are remembered as seat and index pairs. Each insert fails if that pawn was
            // already used, whether as main or as other pawn.
            if (!inJoint.insert({joint.seat, joint.main}).second || !inJoint.insert({joint.seat, joint.other}).second)
                fail("a pawn can be in one joint only");
            c.joints.push_back(joint);
        }
    }
    if (doc.contains("canEnterHome")) {
        const json& h = doc["canEnterHome"];
        if (!h.is_array() || static_cast<int>(h.size()) != n) fail("canEnterHome must hold one boolean per seat");
        for (auto& v : h) {
            if (!v.is_boolean()) fail("canEnterHome entries must be booleans");
            c.canEnterHome.push_back(v.get<bool>());
        }
    }
    if (doc.contains("paid")) {
        if (!doc["paid"].is_boolean()) fail("paid must be a boolean");
        c.paid = doc["paid"];
    }
    if (doc.contains("bet")) c.bet = intIn(doc["bet"], 0, 1000000000, "bet");
    if (doc.contains("botDice")) {
        if (!doc["botDice"].is_array()) fail("botDice must be an array of dice values");
        for (auto& v : doc["botDice"]) c.botDice.push_back(intIn(v, 1, 6, "a botDice value"));
    }
    if (doc.contains("botDelays")) {
        if (!doc["botDelays"].is_array()) fail("botDelays must be an array of seconds");
        for (auto& v : doc["botDelays"]) {
            if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 60) fail("a botDelays entry must be 0 to 60 seconds");
            c.botDelays.push_back(v.get<float>());
        }
    }
    bool anyBot = false;
    for (auto& id : c.seats) anyBot = anyBot || isBotId(id);
    // Bot seats play from these two lists, so neither may be empty once an id carries the bot
    // marker.
    if (anyBot && (c.botDice.empty() || c.botDelays.empty())) fail("a table with bots needs botDice and botDelays");
    if (doc.contains("seed")) {
        // intIn would limit the seed to the range of int; this check lets it use all 64 bits and
        // still refuses negative numbers and fractions.
        if (!doc["seed"].is_number_unsigned()) fail("seed must be a non-negative integer");
        sc.seed = doc["seed"].get<std::uint64_t>();
    }

    if (!doc.contains("steps") || !doc["steps"].is_array()) fail("steps must be an array");
    for (auto& st : doc["steps"]) {
        // Exactly one key per object keeps the order of actions clear, and it makes begin() below
        // the whole step.
        if (!st.is_object() || st.size() != 1) fail("each step must be an object with one of roll, tap, wait, event");
        auto it = st.begin();
        const std::string key = it.key();
        const json& v = it.value();
        if (key == "roll") {
            sc.steps.emplace_back(Roll{intIn(v, 1, 6, "roll")});
        } else if (key == "tap") {
            sc.steps.emplace_back(Tap{intIn(v, 0, 3, "tap")});
        } else if (key == "wait") {
            if (!v.is_number() || v.get<double>() < 0 || v.get<double>() > 3600) fail("wait must be 0 to 3600 seconds");
            sc.steps.emplace_back(Wait{v.get<double>()});
        } else if (key == "event") {
            if (!v.is_array() || v.size() != 3 || !(v[1].is_string() || v[1].is_number_integer()))
                fail("event must be [code, \"content\" or integer content, sender seat]");
            int sender = seatRef(v[2], c.seats, "event sender");
            // The local seat acts through roll and tap; events stand for what the other seats
            // send.
            if (sender == c.localSeat) fail("event sender must be another seat than local");
            EventContent content;
            // The JSON type decides what is sent: "5" goes out as text, 5 as a 32-bit integer.
            if (v[1].is_string()) content = v[1].get<std::string>();
            else content = static_cast<std::int32_t>(intIn(v[1], INT32_MIN, INT32_MAX, "event content"));
            sc.steps.emplace_back(Event{intIn(v[0], 0, 255, "event code"), content, v[1], sender});
        } else {
            fail("unknown step \"" + key + "\"");
        }
    }
    return sc;
}

// The table as the scenario sees it: seats in the scenario's order.
struct Running {
    // Held by reference, so the engine must outlive this object.
    Engine& engine;
    GameSceneObjects scene;
    std::vector<int> tableSeat;     // by scenario seat
    std::vector<int> scenarioSeat;  // by table seat
    int me = 0;                     // the local scenario seat

    GameGUIController& table() const { return *scene.table; }
    // Two mappings in a row: scenario seat to table seat, then table seat to screen position. It
    // works only once tableSeat is filled and the table has seated its players, which is why setUp
    // waits for the first frame before using it.
    int position(int seat) const { return table().seatPosition[static_cast<std::size_t>(tableSeat[seat])]; }
    LudoPawnController* pawn(int seat, int index) const { return scene.board.pawns[position(seat)][index].get(); }
    GameDiceController* dice(int seat) const { return scene.board.dice[position(seat)].get(); }
    // Player objects are stored by table seat, unlike pawns and dice, which are stored by screen
    // position.
    PlayerObject& seat(int s) const { return *table().playerObjects[static_cast<std::size_t>(tableSeat[s])]; }
    // Translates back for the output. An index outside the table's seats becomes JSON null instead
    // of a made-up seat.
    json seatOf(int tableIndex) const {
        if (tableIndex < 0 || tableIndex >= static_cast<int>(scenarioSeat.size())) return nullptr;
        return scenarioSeat[tableIndex];
    }
    json seatOf(const PlayerObject& p) const { return seatOf(table().GetPlayerPosition(p.id)); }
};

// Gathers the state after one step as a single JSON object, with seats in scenario numbering
// throughout. sentFrom is the length of the channel's record before the step, and calls holds the
// table calls made during it.
json boardState(const Running& run, const RecordingBoardChannel& channel, std::size_t sentFrom,
                const std::vector<std::string>& calls) {
    GameGUIController& table = run.table();
    const int n = static_cast<int>(run.tableSeat.size());
    json pawns = json::array(), joints = json::array(), finished = json::array(), canEnter = json::array();
    for (int s = 0; s < n; ++s) {
        json row = json::array();
        for (int i = 0; i < 4; ++i) {
            auto* p = run.pawn(s, i);
            row.push_back(p->currentPosition);
            // A joint is reported once, from its main pawn, in the same [seat, main, other] form
            // the scenario uses.
            if (p->isInJoint() && p->mainInJoint) joints.push_back({s, i, p->partner()->index});
        }
        pawns.push_back(row);
        finished.push_back(run.seat(s).finishedPawns);
        canEnter.push_back(run.seat(s).canEnterHome);
    }
    // Only the local seat's pawns are looked at, by whether their highlight object is switched on.
    json highlighted = json::array();
    for (int i = 0; i < 4; ++i)
        if (auto* p = run.pawn(run.me, i); p->highlight && p->highlight->activeSelf()) highlighted.push_back(i);
    auto* board = run.scene.board.controller.get();
    auto* myDice = run.dice(run.me);
    auto* button = myDice ? myDice->gameObject().GetComponent<Button>() : nullptr;
    // Skips what earlier steps sent: with 3 messages recorded before the step and 5 now, the last
    // two are listed.
    json sent = json::array();
    for (std::size_t k = sentFrom; k < channel.sent().size(); ++k)
        sent.push_back({channel.sent()[k].code, channel.sent()[k].content});
    // Keeps the order in which the players finished.
    json placed = json::array();
    for (const auto& p : table.playersFinished) placed.push_back(run.seatOf(*p));
    // Stays null until the finish window opens, so a reader can tell a running match from an ended
    // one.
    json result = nullptr;
    if (table.FinishWindowActive) {
        // Seats that are still shown at the table but have not finished. A seat with an inactive
        // panel appears here no more.
        json unplaced = json::array();
        for (int s = 0; s < n; ++s)
            if (auto* panel = table.seatPanel(run.tableSeat[s]); panel && panel->Active && !panel->finished)
                unplaced.push_back(s);
        result = {{"places", placed},
                  {"unplaced", unplaced},
                  {"leavingEarly", table.leavingEarly},
                  {"firstPlacePrize", table.firstPlacePrize},
                  {"secondPlacePrize", table.secondPlacePrize}};
    }
    // turnSeat is null before everyone is ready and after the finish window opens. currentPlayer
    // is reported regardless, from the table's own getter.
    const bool turnRuns = table.AllPlayersReady && !table.FinishWindowActive;
    return json{{"pawns", pawns},
                {"joints", joints},
                {"finishedPawns", finished},
                {"canEnterHome", canEnter},
                {"highlighted", highlighted},
                {"nextShotPossible", board->nextShotPossible},
                {"SixStepsCount", board->SixStepsCount},
                {"diceEnabled", button && button->interactable},
                {"currentPlayer", run.seatOf(table.GetCurrentPlayerIndex())},
                {"calls", calls},
                {"sent", sent},
                {"turnSeat", turnRuns ? run.seatOf(table.currentPlayerIndex) : json(nullptr)},
                {"playersFinished", placed},
                {"result", result}};
}

// Seats the players as matchmaking would have (the local one, the other humans and the bots
// with the scenario's script), loads the match scene, lays out the board and starts the first
// turn. The table sorts the seats itself; the scenario's seat numbers are mapped onto its order.
void setUp(Running& run, const Scenario& sc) {
    Engine& engine = run.engine;
    const MatchConfig& c = sc.config;
    const int n = static_cast<int>(c.seats.size());
    GameManager& gm = GameManager::Instance(engine);
    // Must come first, as it would wipe the fields set below.
    gm.resetAllData();
    gm.PlayFabId = c.seats[c.localSeat];
    gm.nameMy = gm.PlayFabId;
    gm.requiredPlayers = n;
    gm.MyGameType = n == 2 ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
    gm.MyGameMode = c.mode;
    gm.isFreePlay = !c.paid;
    gm.BetAmount = c.bet;
    gm.botDiceValues = c.botDice;
    gm.botDelays = c.botDelays;
    // Opponents take slots in scenario order with the local seat left out. For local seat 1 of
    // three, seats 0 and 2 go into slots 0 and 1.
    std::size_t slot = 0;
    int humans = 0;
    for (int s = 0; s < n; ++s) {
        humans += isBotId(c.seats[s]) ? 0 : 1;
        if (s == c.localSeat) continue;
        gm.opponentsIDs[slot] = c.seats[s];
        gm.opponentsNames[slot] = c.seats[s];
        ++slot;
    }
    // The table counts turns in its own seat order, so the scenario's seat is translated.
    gm.firstPlayerInGame = sc.tableSeat[c.firstTurn];
    gm.readyPlayersCount = humans;  // every human in the room has said he is ready
    gm.GameScene = "GameScene";

    GameBoardOptions options;
    options.diceTestEntry = c.diceTestEntry;
    // run is captured by reference and must stay in place while the engine can load the scene.
    // options is local to this function and is therefore copied.
    engine.RegisterScene("GameScene", [&run, options](Engine& e) { run.scene = BuildGameScene(e, options); });
    engine.LoadScene("GameScene");
    // The table seats the players in its first frame.
    engine.RunUntil([&] { return run.scene.table && !run.scene.table->playerObjects.empty(); }, 1.0);

    // The mappings have to be in place before the first run.pawn or run.seat call below.
    run.tableSeat = sc.tableSeat;
    run.scenarioSeat.assign(n, 0);
    for (int s = 0; s < n; ++s) run.scenarioSeat[sc.tableSeat[s]] = s;
    run.me = c.localSeat;
    // Pawns are placed before joints are made, since the pawns of a joint must already share a
    // square.
    for (int s = 0; s < n && s < static_cast<int>(c.pawns.size()); ++s)
        for (int i = 0; i < 4; ++i) run.pawn(s, i)->PlaceAt(c.pawns[s][i]);
    for (const auto& j : c.joints) run.pawn(j.seat, j.main)->JoinWith(*run.pawn(j.seat, j.other));
    // Lays out each occupied square again now that its number of pawns is final.
    for (auto& square : run.scene.board.squares)
        if (auto* sq = square.get(); sq && sq->count() > 0)
            sq->livePawns().front()->RepositionPawns(sq->count(), sq->livePawns().front()->currentPosition);
    // Runs after the table has created its player objects, because the flags are stored on them.
    for (int s = 0; s < n; ++s) {
        PlayerObject& seat = run.seat(s);
        if (s < static_cast<int>(c.canEnterHome.size())) seat.canEnterHome = c.canEnterHome[s];
        // The lock is shown exactly when the seat may not enter home yet, and only in matches that
        // ask for a capture first.
        if (gm.needToKillOpponentToEnterHome && seat.homeLockObjects) seat.homeLockObjects->SetActive(!seat.canEnterHome);
    }
    // The board is complete before this wait, so the match gets going from the scenario's
    // position. It gives the table up to 5 virtual seconds.
    engine.RunUntil([&] { return run.table().AllPlayersReady; }, 5.0);
}

// Runs the steps in order on a fresh engine and writes one line of JSON after each. The scenario's
// seed goes into the engine.
void play(const Scenario& sc, std::ostream& out) {
    EngineOptions options;
    options.seed = sc.seed;
    Engine engine(options);
    engine.log().setPrintLevel(LogLevel::Error);
    const auto& seats = sc.config.seats;
    // Every other seat is in the room, bots included, so that a scenario can write events for any.
    auto room = std::make_shared<ScenarioRoom>(seats, seats[sc.config.localSeat]);
    engine.Instance<Services>().room = room;
    engine.Instance<Services>().toast = std::make_shared<RecordingToasts>();
    // Wraps the room's channel, so whatever the rules send is both recorded and passed on.
    auto channel = std::make_shared<RecordingBoardChannel>(makeRoomBoardEventChannel(room));
    engine.Instance<BoardServices>().channel = channel;

    Running run{engine, {}, {}, {}, 0};
    setUp(run, sc);
    std::vector<std::string> calls;
    // Hooked up after setUp, so calls made while seating and starting do not show up in the first
    // step.
    run.table().onTableCall = [&calls](std::string_view call) { calls.emplace_back(call); };

    const int me = run.me;
    for (std::size_t i = 0; i < sc.steps.size(); ++i) {
        // Taken before the step acts, to mark where its own messages begin.
        const std::size_t sentFrom = channel->sent().size();
        calls.clear();
        json action;
        // Only a wait asks the engine to run on. The other steps act at once, and their line shows
        // the board at that same moment, so later effects need a wait after them.
        std::visit(
            [&](const auto& step) {
                using T = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<T, Roll>) {
                    action = {{"roll", step.value}};
                    GameDiceController* dice = run.dice(me);
                    // The wanted value is typed into the dice's test entry before the click, so
                    // the throw is not left to chance. The field is switched on first.
                    if (auto* entry = dice->numberInputField.get()) {
                        entry->gameObject().SetActive(true);
                        entry->setText(std::to_string(step.value));
                    }
                    if (auto* button = dice->gameObject().GetComponent<Button>()) button->Click();
                } else if constexpr (std::is_same_v<T, Tap>) {
                    action = {{"tap", step.pawn}};
                    LudoPawnController* pawn = run.pawn(me, step.pawn);
                    if (auto* button = pawn->gameObject().GetComponent<Button>()) button->Click();
                } else if constexpr (std::is_same_v<T, Wait>) {
                    action = {{"wait", step.seconds}};
                    engine.RunFor(step.seconds);
                } else {
                    action = {{"event", {step.code, step.given, step.sender}}};
                    // The cast loses nothing, as parse limits codes to 0 to 255. The sender is
                    // looked up by id, which is the same in scenario and table order.
                    room->inject(room->actorOf(seats[step.sender]), static_cast<std::uint8_t>(step.code), step.content);
                }
            },
            sc.steps[i]);
        json line = boardState(run, *channel, sentFrom, calls);
        // Steps are numbered from 0, matching their index in the scenario's array.
        line["step"] = i;
        line["action"] = action;
        out << line.dump() << '\n';
    }
    // The hook refers to calls, which is destroyed before the engine. Clearing it keeps the table
    // from writing there while the engine shuts down.
    run.table().onTableCall = nullptr;
}

}  // namespace

// The whole text is checked before anything runs, so an invalid scenario writes its reason to err
// and nothing to out.
int runScenario(const std::string& text, std::ostream& out, std::ostream& err) {
    Scenario sc;
    try {
        sc = parse(text);
    } catch (const InvalidScenario& e) {
        err << "invalid scenario: " << e.what() << '\n';
        return kExitInvalidInput;
    }
    play(sc, out);
    return 0;
}

// A file that cannot be opened gives the same exit code as an invalid scenario. Otherwise the
// contents are read whole and handled like any other text.
int runScenarioFile(const std::string& path, std::ostream& out, std::ostream& err) {
    std::ifstream in(path);
    if (!in) {
        err << "invalid scenario: cannot read " << path << '\n';
        return kExitInvalidInput;
    }
    std::stringstream text;
    text << in.rdbuf();
    return runScenario(text.str(), out, err);
}

}  // namespace ludo::sim
