// The match table, the one controller of "GameScene": lays out the seats from the matchmaking
// result, hands the turn on, ends the match with places and settlement, and handles the match
// control events (172 turn over, 175/176 chat, 178 finished). It is also what the board calls
// (IGameTable). Seat indices are positions in playerObjects, the same on every client.
//
// Index of this file: fields · set-up · turn order · match end · events · chat display.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundations/player_object.h"
#include "platform/engine/engine.h"
#include "platform/engine/picture.h"
#include "platform/engine/ui_elements.h"
#include "platform/services/room_service.h"
#include "rules/game_table.h"

namespace ludo {

class PlayerAvatarController;
class GameFinishWindowController;
class LudoGameController;
class LudoPawnController;

// One position's set of scene objects (the four pawns, or the pictures to tint).
struct MultiDimensionalGroup {
    std::vector<ObjectRef> objectsArray;
};

// The winner's prize from a pot: 10 % less, in single precision, rounded half to even (5 → 4).
int prizeAfterFee(int pot);

class GameGUIController : public Component, public IGameTable {
public:
    // --- fields -----------------------------------------------------------------------------
    ObjectRef PlayerInfoText, EntryFeeText, WinAmountText, ModeText;  // Labels of the info panel
    Ref<SoundSource> AudioManager;
    std::string WinSound = "WinSound";
    std::string LoseSound = "LoseSound";
    Ref<SoundSource> myTurnSourceRef;
    Ref<SoundSource> oppoTurnSource;
    bool AllPlayersReady = false;
    // Invoked whenever a seat fact the scene shows may have changed: the seats' positions, the seat
    // to move, the ready and finished states, a panel leaving play.
    Signal<> seatFactsChanged;
    std::array<PicturePtr, 4> pinSprites;  // by PawnColor
    std::array<MultiDimensionalGroup, 4> PlayersPawns;
    std::array<ObjectRef, 4> PlayersDices;
    std::array<ObjectRef, 4> HomeLockObjects;
    ObjectRef ludoBoard;
    std::array<MultiDimensionalGroup, 4> playersPawnsColors;
    std::array<MultiDimensionalGroup, 4> playersPawnsMultiple;
    Color colorRed{220, 57, 57, 255}, colorBlue{47, 111, 214, 255}, colorYellow{242, 192, 48, 255},
        colorGreen{46, 166, 78, 255};
    ObjectRef GameFinishWindow, ChatWindow;
    bool SecondPlayerOnDiagonal = true;
    std::vector<std::string> PlayersIDs;
    std::array<Ref<PlayerAvatarController>, 4> Players;
    std::array<ObjectRef, 4> PlayersTimers, PlayersChatBubbles, PlayersChatBubblesText, PlayersChatBubblesImage;
    std::vector<Ref<PlayerAvatarController>> ActivePlayers;
    ObjectRef betAmountObj, tableInfoObj;
    ObjectRef betAmount;  // Label
    ObjectRef RibbonEffect;
    std::vector<PicturePtr> avatars;
    std::vector<std::string> names;
    std::vector<std::shared_ptr<PlayerObject>> playerObjects;
    int myIndex = 0;
    std::string myId;
    int currentPlayerIndex = 0;
    int ActivePlayersInRoom = 0;
    std::vector<PicturePtr> emojiSprites;
    std::vector<std::shared_ptr<PlayerObject>> playersFinished;
    bool iFinished = false, FinishWindowActive = false, leavingEarly = false;
    int firstPlacePrize = 0, secondPlacePrize = 0;
    int requiredToStart = 0;
    std::map<std::string, std::string> winningdata;
    std::string gameid;
    double minimizedSeconds = 0, lastMinimize = 0;
    // The screen position each seat sits at (filled by the set-up).
    std::vector<int> seatPosition;
    // Turns started so far (for the simulators' statistics).
    int turnsGiven = 0;
    // Told the name of each IGameTable call as it begins (the scenario runner lists them).
    std::function<void(std::string_view call)> onTableCall;

    // --- set-up -----------------------------------------------------------------------------
    Sequence waitForPlayersToStart();
    void OnInfoClicked();
    void ShowHideChatWindow();

    // --- turn order (IGameTable) --------------------------------------------------------------
    void SetTurn();
    void setCurrentPlayerIndex(int current);
    void SendFinishTurn() override;
    void BotDelay();
    void SetMyTurn();
    void SetOpponentTurn();
    void BotTurn();
    void StartTimer();
    void StopTimers();
    void PauseTimers() override;
    void restartTimer() override;
    int GetCurrentPlayerIndex() override { return currentPlayerIndex; }
    SoundSource* myTurnSource() override { return myTurnSourceRef.get(); }

    // --- match end --------------------------------------------------------------------------
    void FinishedGame() override;
    void SetFinishGame(const std::string& id, bool me);
    int GetPlayerPosition(const std::string& id) const;
    void CheckPlayersIfShouldFinishGame();
    void StopAndFinishGame();
    bool CheckIfOtherPlayerIsBot();
    void AddBotToListOfWinners();
    void setPlayerDisconnected(int seat);
    void OnPlayerLeftRoom(const std::string& nickname);
    void checkForEndingGame() override;
    void ShowGameFinishWindow();
    void LeaveGame(bool exit);
    void GoBackToMenuScene();
    void ShareScreenShot();
    void APIMakeBid(const std::string& amount, const std::string& userid, const std::string& gameid,
                    const std::string& tableid);
    void APIForWinner(const std::string& wpoint, const std::string& lpoint, const std::string& winner_id,
                      const std::string& looser_id, const std::string& game_id);
    void OnInternetConnectionChecked(bool reachable);

    // --- events -----------------------------------------------------------------------------
    void OnEvent(std::uint8_t code, const EventContent& content, int sender);

    // The avatar panel of a seat, or nullptr before set-up.
    PlayerAvatarController* seatPanel(int seat) const;
    bool offline() const;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    // The set-up's steps, in the order setUp runs them.
    void setUp();
    void resetTableState();
    void placeBid(bool isOffline);
    void collectSeats();
    void sortSeats();
    void showPot();
    void choosePanelsInUse();
    void hidePosition(std::size_t position);
    void findLocalSeat();
    void seatPlayersAtPositions();
    void chooseFirstPlayer();
    void computePrizes(bool isOffline);
    void applyHomeRule();
    void countReadyPlayers(bool isOffline);
    void layOutColours();
    void showToast(const std::string& text);
    // A remote seat's replayed walk or roll still playing on this board.
    bool seatStillPlaying(int seat) const;
    // Hands the turn on from seat once seatStillPlaying(seat) is over, if it is still seat's.
    Sequence handOverWhenSettled(int seat);
    // From turnPawns_, as SetTurn fills it.
    bool noSeatCanMove() const;
    void showChatText(int seat, const std::string& phrase);
    void showChatEmoji(int seat, int index);
    std::string senderNickname(int actor) const;
    LudoGameController* board() const;
    std::string localNickname() const;

    ListenerToken eventToken_;
    ListenerToken callbackToken_;
    bool paused_ = false;
    // Turns in a row that began with the board of the turn before.
    static constexpr int kTurnsWithoutMoveLimit = 200;
    int turnsWithoutMove_ = 0;
    std::uint64_t lastBoard_ = 0;
    // SetTurn's pawn controllers, four a seat in seat order (nullptr: none); kept for its buffer.
    std::vector<const LudoPawnController*> turnPawns_;
};

}  // namespace ludo
