// What the board calls on the match table. The match table component implements this interface
// and sits on the scene object the board controller, dice and clocks reference; the rules tests
// put a small implementation of their own there.
#pragma once

#include "platform/engine/scene_object.h"

namespace ludo {

class SoundSource;

class IGameTable {
public:
    virtual ~IGameTable() = default;
    virtual void PauseTimers() = 0;            // stop the clock of the seat to move
    virtual void restartTimer() = 0;           // refill the clock of the seat to move
    virtual int GetCurrentPlayerIndex() = 0;   // seat whose turn it is (written into events)
    virtual void SendFinishTurn() = 0;         // the turn of the seat to move is over
    virtual void FinishedGame() = 0;           // the seat to move has finished the pawns it needs
    virtual void checkForEndingGame() = 0;     // a clock ran out: the missed-turn rule
    virtual SoundSource* myTurnSource() = 0;   // the local player's turn-start sound, or none
};

// The table component on object, or nullptr. Resolve it at each use; never keep the pointer.
IGameTable* findGameTable(ObjectRef object);

}  // namespace ludo
