// The one game-state object of an app: who the local player is, the table he chose, who sits at
// the table and whose turn it is, the scripted bot data, and the long-lived controllers. One per
// engine instance (GameManager::Instance(engine)), made on first use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundations/enums.h"
#include "foundations/mini_game.h"
#include "foundations/my_player_data.h"
#include "foundations/player_object.h"
#include "platform/engine/engine.h"

namespace ludo {

class InitMenuScript;
class PlayFabManager;
class ControlAvatars;
class ConnectionLostController;
class LudoGameController;
class GameGUIController;
class ChatService;

class GameManager {
public:
    enum class PawnColor : std::int32_t { Blue = 0, Red = 1, Green = 2, Yellow = 3, None = 4 };

    explicit GameManager(Engine& engine);
    static GameManager& Instance(Engine& engine) { return engine.Instance<GameManager>(); }

    std::vector<std::string> BotNames;
    std::vector<std::string> ComputerNames;
    std::vector<int> JoinedBotIndices;
    int readyPlayersCount = 1;
    std::vector<int> botDiceValues;
    std::vector<float> botDelays;
    bool needToKillOpponentToEnterHome = false;
    std::vector<std::shared_ptr<PlayerObject>> playerObjects;
    std::shared_ptr<PlayerObject> currentPlayer;
    std::shared_ptr<MyPlayerData> myPlayerData;
    bool isNeedtoSetCoins = false;
    std::string GameScene;
    std::vector<PicturePtr> opponentsAvatars;
    std::vector<std::string> opponentsNames;
    std::vector<std::string> opponentsIDs;
    int requiredPlayers = 4;
    int firstPlayerInGame = 0;
    int myPlayerIndex = 0;  // the local player's seat (written by the match table)
    int currentPlayersCount = 0;
    bool offlineMode = false;
    float playerTime = 10.0f;
    bool readyToAnimateCoins = false;
    bool inviteFriendActivated = false;
    Ref<InitMenuScript> initMenuScript;
    Ref<PlayFabManager> playfabManager;
    Ref<ControlAvatars> controlAvatars;
    Ref<ConnectionLostController> connectionLost;
    Ref<LudoGameController> ludoController;
    Ref<GameGUIController> gameGUIController;
    ObjectRef matchPlayerObject;
    ObjectRef MatchPlayersCanvas;
    ObjectRef reconnectingWindow;
    ObjectRef dialog;
    ObjectRef invitationDialog;
    ObjectRef friendButtonMenu;
    ObjectRef smallMenu;
    std::string nameMy;
    std::string avatarMyurl;
    PicturePtr avatarMy;
    PicturePtr avatarOpponent;
    bool roomOwner = false;
    bool opponentDisconnected = false;
    Ref<IMiniGame> miniGame;  // the board controller
    std::string invitationID;
    ludo::MyGameMode MyGameMode = ludo::MyGameMode::Classic;
    bool isFreePlay = false;
    ludo::MyGameType MyGameType = ludo::MyGameType::TwoPlayer;
    PawnColor colorSelection = PawnColor::None;
    bool isMyTurn = false;
    bool diceShot = false;
    bool gameSceneStarted = false;
    int BetAmount = 0;
    bool JoinedByID = false;
    // Kept by the matchmaking manager: the chat client and the player's id at the player-data
    // service (also the room nickname); an offline table uses "Player".
    std::shared_ptr<ChatService> chatClient;
    std::string PlayFabId;
    bool logged = false;
    // The local player's roll table; the matchmaking manager owns the values.
    std::vector<int> PowerfulPlayerMoves{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 6};
    // Set by the matchmaking manager: loads the local player's avatar picture from an address.
    std::function<void(const std::string&)> loadImagemy;

    void resetAllData();
    std::string GetUserID() const;
    std::string GetPlayerName() const;
    // The stored balances as integers; 0 when missing or not a decimal integer.
    int GetCoins() const;
    int GetBonus() const;
    int GetOpponentCount() const;
    std::string getGameTypeString() const;
    int playerSteps();

    Engine& engine() const { return *engine_; }

private:
    Engine* engine_;
};

}  // namespace ludo
