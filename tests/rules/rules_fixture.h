// One client's board with seats, for the rules tests: a SimTable records the table calls, an
// in-process network carries board events, the clock is virtual.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/game_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"
#include "rules/game_dice_controller.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_path_object_controller.h"
#include "rules/ludo_pawn_controller.h"
#include "rules/update_player_timer.h"
#include "tools/sim/board_network.h"
#include "tools/sim/match_setup.h"

namespace ludo::test {

// Destruction runs in reverse order of declaration: match goes first and engine last, so the
// engine outlives whatever the match still points to in it.
struct Client {
    std::unique_ptr<Engine> engine;
    std::shared_ptr<InProcessBoardNetwork> network;
    std::shared_ptr<BoardEventChannel> channel;
    Match match;

    Engine& e() { return *engine; }
    GameManager& gm() { return GameManager::Instance(*engine); }
    LudoGameController& board() { return *match.board.controller; }
    SimTable& table() { return *match.table; }
    LudoPawnController& pawn(int seat, int index) { return *match.pawn(seat, index); }
    GameDiceController& dice(int seat) { return *match.dice(seat); }
    int pos(int seat, int index) { return pawn(seat, index).currentPosition; }
    std::vector<int> positions(int seat) {
        return {pos(seat, 0), pos(seat, 1), pos(seat, 2), pos(seat, 3)};
    }
    void run(double seconds) { engine->RunFor(seconds); }
    // The local player's tap on his dice with the test entry holding v.
    void roll(int v) {
        auto& d = dice(match.myIndex);
        // The dice ignores a hidden entry, so the field has to be active for v to count. It stays
        // active afterwards, so later rolls keep using the text until it is changed or hidden.
        d.numberInputField->gameObject().SetActive(true);
        d.numberInputField->setText(std::to_string(v));
        d.gameObject().GetComponent<Button>()->Click();
    }
    void tap(int index) { pawn(match.myIndex, index).gameObject().GetComponent<Button>()->Click(); }
    bool tappable(int seat, int index) { return pawn(seat, index).gameObject().GetComponent<Button>()->interactable; }
    bool diceEnabled() { return dice(match.myIndex).gameObject().GetComponent<Button>()->interactable; }
    int count(const std::string& call) {
        int n = 0;
        // Matches the whole call string and adds up everything recorded so far; a test that wants
        // the calls of one phase clears table().calls first.
        for (auto& c : table().calls) n += c == call;
        return n;
    }
    // An event from seat's client arriving now.
    void receive(int seat, EnumGame code, const std::string& content) {
        // The event enters the network under the seat's own actor, so the receiving side can check
        // the sender against the seat named in the content.
        network->inject(network->actorOf(match.table->myIndex == seat ? "" : gm().playerObjects[seat]->id),
                        eventCode(code), content);
    }
    int played(const std::string& clip) {
        int n = 0;
        for (auto& p : engine->audio().played()) n += p.clip == clip;
        return n;
    }
};

// Builds the client in a fixed order: engine, network with its members, event channel, then the
// match. The default seed is constant, so a test draws the same random values on each run.
inline std::unique_ptr<Client> makeClient(const MatchConfig& config, std::shared_ptr<InProcessBoardNetwork> network = {},
                                          std::uint64_t seed = 7) {
    auto client = std::make_unique<Client>();
    EngineOptions options;
    options.seed = seed;
    client->engine = std::make_unique<Engine>(options);
    client->engine->log().setPrintLevel(LogLevel::Error);
    // With no network given, every seat but the local one joins as a silent member. A caller who
    // passes a network has to join the other seats himself, since this loop is skipped.
    if (!network) {
        network = std::make_shared<InProcessBoardNetwork>();
        for (int s = 0; s < static_cast<int>(config.seats.size()); ++s)
            if (s != config.localSeat) network->joinSilent(config.seats[s]);
    }
    client->network = network;
    client->channel = network->join(*client->engine, config.seats[config.localSeat]);
    // The channel is registered before setUpMatch runs, so board code that looks it up during
    // set-up already finds it.
    client->engine->Instance<BoardServices>().channel = client->channel;
    client->match = setUpMatch(*client->engine, config);
    return client;
}

// Two seats, the local one first, everything in base unless given.
inline MatchConfig twoSeats(MyGameMode mode, std::vector<std::array<int, 4>> pawns = {},
                            std::string opponent = "BBB") {
    MatchConfig c;
    c.mode = mode;
    c.seats = {"AAA", std::move(opponent)};
    c.localSeat = 0;
    c.pawns = std::move(pawns);
    // Fixed dice and delays make a bot's turn repeatable; tests about bots replace them with their
    // own script.
    c.botDice = {1, 2, 3, 4, 5, 6};
    c.botDelays = {1.25f, 1.5f};
    return c;
}

}  // namespace ludo::test
