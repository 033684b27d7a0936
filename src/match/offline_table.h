// The table against the computer: the local player and computer seats ("_BOT" ids, computer
// names), no room. Fills the game state the match table sets up from, as matchmaking would for an
// online table: seats, a bot script drawn here with the free-table weighting, the first turn
// drawn; no entry fee, no winner report, no room events.
#pragma once

#include "foundations/enums.h"
#include "foundations/game_manager.h"

namespace ludo {

struct OfflineTableOptions {
    int seats = 2;  // 2 or 4
    MyGameMode mode = MyGameMode::Classic;
    GameManager::PawnColor color = GameManager::PawnColor::Blue;
};

// Resets the match state and prepares an offline table; load GameManager::GameScene afterwards.
void PrepareOfflineTable(Engine& engine, const OfflineTableOptions& options);

}  // namespace ludo
