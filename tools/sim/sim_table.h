// A stand-in for the match table, for the rules tests: it records every call the
// board makes, pauses and refills the clock of the seat to move, and, when asked to, runs the
// turn order (next active seat; NextPlayerTurn after a human's turn, FinishedGame when a seat is
// done) so that whole games can be played by several clients.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "rules/board_event_channel.h"
#include "rules/game_table.h"

namespace ludo {

class SoundSource;
class UpdatePlayerTimer;

class SimTable : public Component, public IGameTable {
public:
    std::vector<std::string> calls;  // names of the calls made, in order
    int current = 0;                 // currentPlayerIndex
    int myIndex = 0;
    bool handOver = false;
    std::vector<bool> active;        // per seat: still takes turns
    bool over = false;               // fewer than two seats still play
    int missedTurns = 0;             // checkForEndingGame calls while the local player was to move
    Ref<SoundSource> turnSound;

    void PauseTimers() override;
    void restartTimer() override;
    int GetCurrentPlayerIndex() override { return current; }
    void SendFinishTurn() override;
    void FinishedGame() override;
    void checkForEndingGame() override;
    SoundSource* myTurnSource() override;

    // Starts the turn of seat `current`: local, bot or remote.
    void SetTurn();

protected:
    void Awake() override;

private:
    UpdatePlayerTimer* currentTimer() const;
    void nextSeat(int from);
    void onMatchEvent(std::uint8_t code, const std::string& content);
    int activeCount() const;

    ScopedConnection subscription_;
};

}  // namespace ludo
