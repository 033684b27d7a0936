// "GameScene": the board (game_board_builder) plus the match table around it — four avatar panels
// with their chat bubbles, the turn clocks as rings around the avatars, the information panel, the
// quick-chat window, the player menu (add friend), the result window and the seat information
// window — with every control wired to its operation. Pictures come from the procedural art.
#pragma once

#include "scenes/game_board_builder.h"

namespace ludo {

class ChatWindowController;
class GameFinishWindowController;
class GameGUIController;
class PlayerInfoController;

struct GameSceneObjects {
    GameBoardObjects board;
    Ref<GameGUIController> table;
    Ref<ChatWindowController> chat;
    Ref<GameFinishWindowController> finish;
    Ref<PlayerInfoController> playerInfo;
    ObjectRef infoPanel;
    ObjectRef chatButton, leaveButton, infoButton, homeButton, shareButton;
    ObjectRef menuButton, playerMenu;
};

GameSceneObjects BuildGameScene(Engine& engine, const GameBoardOptions& options = {});

// Registers "GameScene" with the full match scene.
void RegisterMatchScene(Engine& engine, GameBoardOptions options = {});

}  // namespace ludo
