// The board part of "GameScene": the squares, the sixteen pawns, the four dice, the four turn
// clocks and the board controller on "GameSpecific". The match table adds its own parts and puts
// its component on the object named "GameGUI", which the board controller and the clocks read.
//
// Set engine.Instance<BoardServices>() (the event channel) before building: the board controller
// subscribes when it is created.
#pragma once

#include <array>

#include "platform/engine/engine.h"
#include "rules/board_layout.h"

namespace ludo {

class GameDiceController;
class LudoGameController;
class LudoPathObjectController;
class LudoPawnController;
class UpdatePlayerTimer;

struct GameBoardOptions {
    bool diceTestEntry = false;  // the local dice's number entry (tests, scenarios, debug builds)
};

// Everything indexed by screen position (0 = the local player), which is also the board position
// whose path the pawns follow.
struct GameBoardObjects {
    ObjectRef root;            // "Board"
    ObjectRef ludoBoard;       // the board picture, turned by the table
    ObjectRef gameGui;         // "GameGUI": carries the match table
    ObjectRef gameSpecific;    // "GameSpecific": carries LudoGameController
    std::array<Ref<LudoPathObjectController>, board::kSquareCount> squares;
    std::array<std::array<Ref<LudoPawnController>, 4>, 4> pawns;
    std::array<Ref<GameDiceController>, 4> dice;
    std::array<Ref<UpdatePlayerTimer>, 4> timers;
    std::array<ObjectRef, 4> homeLocks;
    Ref<LudoGameController> controller;
};

GameBoardObjects BuildGameBoard(Engine& engine, const GameBoardOptions& options = {});

// Registers "GameScene" with the board builder (the match table extends it).
void RegisterGameScene(Engine& engine, GameBoardOptions options = {});

}  // namespace ludo
