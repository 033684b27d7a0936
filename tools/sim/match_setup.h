// A board with seats, as the match table would lay it out, for the rules tests: seats in the
// order given, the local seat at screen position 0 and the others after it in seat order (two
// seats sit on the diagonal), the game-state fields the rules read, and a SimTable on "GameGUI".
// Three seats keep the four-position spacing (see screenPosition).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "foundations/enums.h"
#include "scenes/game_board_builder.h"
#include "tools/sim/sim_table.h"

namespace ludo {

struct MatchJoint {
    int seat = 0;
    int main = 0;
    int other = 0;
};

struct MatchConfig {
    MyGameMode mode = MyGameMode::Classic;
    std::vector<std::string> seats;  // seat ids in seat order; "_BOT" in an id makes a bot
    int localSeat = 0;
    bool paid = false;
    int bet = 0;
    std::vector<int> botDice;
    std::vector<float> botDelays;
    std::vector<std::array<int, 4>> pawns;  // per seat, path positions (-1 base); empty: all in base
    std::vector<MatchJoint> joints;
    std::vector<bool> canEnterHome;          // per seat; empty: all false
    int firstTurn = 0;
    bool handOver = false;                   // the table runs the turn order
    bool diceTestEntry = true;
};

struct Match {
    Engine* engine = nullptr;
    GameBoardObjects board;
    Ref<SimTable> table;
    int myIndex = 0;
    std::vector<int> seatPosition;  // screen position of each seat

    LudoPawnController* pawn(int seat, int index) const;
    GameDiceController* dice(int seat) const;
};

// Screen position of `seat` for a table of `count` seats seen from `localSeat`.
int screenPosition(int seat, int localSeat, int count);

// Builds the board and the table, seats the players, runs one frame (so every component has
// started), then places the pawns and joints. The first turn is not started: call
// match.table->SetTurn(). Set engine.Instance<BoardServices>() first.
Match setUpMatch(Engine& engine, const MatchConfig& config);

}  // namespace ludo
