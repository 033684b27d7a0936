// The board controller, on the scene object "GameSpecific": resolves every roll into a move (the
// local player's tap or automatic move, a bot's scored choice), passes the turn when nothing can
// move or on a third six, runs bot turns from the shared bot script, and replays the board events
// of the other clients. It is the board side of the turn interface the match table drives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundations/enums.h"
#include "foundations/mini_game.h"
#include "platform/engine/engine.h"
#include "platform/engine/random.h"
#include "rules/board_event_channel.h"
#include "rules/event_texts.h"
#include "rules/ludo_pawn_controller.h"

namespace ludo {

class GameManager;
class IGameTable;

class LudoGameController : public Component, public IMiniGame {
public:
    std::array<ObjectRef, 4> dice;  // entry 0 is the local player's dice
    ObjectRef GameGui;              // carries the match table
    std::array<Ref<LudoPawnController>, 4> Pawns1, Pawns2, Pawns3, Pawns4;  // Pawns1: local
    int steps = 5;
    bool nextShotPossible = false;
    int SixStepsCount = 0;
    int botCounter = 0;
    int DiceMiss = 0;
    int DiceMissTarget = 2;
    std::vector<Ref<LudoPawnController>> botPawns;
    int IntelligentBotSteps = -1;
    int IntelligentBotPawnIndex = -1;
    // The pawns' draw order as the last arrival left it, where the next arrival's sort starts.
    std::vector<LudoPawnController::OverlapEntry> pawnDrawOrder;

    // The match table on GameGui, or nullptr; resolve at each use.
    IGameTable* gUIController() const;

    void HighlightPawnsToMove(int player, int steps);
    void Unhighlight();
    Sequence movePawn(Ref<LudoPawnController> pawn, bool delay);
    void setMyTurn() override;
    void setOpponentTurn() override;
    void CheckShot() override;  // throws std::logic_error: not part of this game
    void BotTurn(bool first) override;
    void FindIntelligentMove();
    void RollDiceWithDelay();
    void SkipMove();
    void sendFinishTurnWithDelay();
    // Board events 50-52 from another client; every other code is ignored. Malformed content,
    // an out-of-range seat or pawn, a move off the path, or a seat that is not the sender's own
    // is dropped with a warning and changes nothing.
    void OnEvent(std::uint8_t code, const std::string& content, int sender);

    // Sends a board event through the app's channel; false when there is none.
    bool sendBoardEvent(EnumGame code, const std::string& content);
    // The pawn of seat `seat` with `index`, or nullptr.
    LudoPawnController* seatPawn(int seat, int index) const;
    std::array<Ref<LudoPawnController>, 4>& positionPawns(int position);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // The app's game state (GameManager::Instance).
    GameManager& game() const;
    LudoPawnController* currentPlayerPawn(int index) const;
    void moveBotPawnNow(LudoPawnController& pawn);
    float botDelay() const;
    Random& botRandom();
    std::optional<int> seatOfSender(int sender) const;

    ScopedConnection subscription_;
    // The bot's planned-capture draw is made by every client of the room, so it comes from a
    // stream seeded by the shared bot script rather than from this client's own random source.
    std::optional<Random> botRandom_;
    mutable GameManager* game_ = nullptr;
};

}  // namespace ludo
