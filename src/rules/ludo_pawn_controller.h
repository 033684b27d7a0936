// A pawn: movability, the square-by-square walk, and the landing rules (capture, joints, safe
// squares, finishing, extra roll or end of turn). The same code runs the local player's move, a
// bot's move and a remote player's move replayed from a board event, so every client reaches the
// same board.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/tween.h"
#include "rules/ludo_path_object_controller.h"

namespace ludo {

class GameDiceController;
class GameManager;
class LudoGameController;
class PlayerObject;
class SoundSource;

class LudoPawnController : public Component {
public:
    Ease easeType = Ease::EaseOutQuad;
    ObjectRef parentTransform;
    std::vector<ObjectRef> pawnTransforms;  // every child of parentTransform tagged "Pawn"
    Ref<SoundSource> AudioManager;          // none: clips go straight to the engine's audio
    std::string killedPawnSound = "killedPawn";
    std::string PawnOpenSound = "pawnOpen";
    std::string MoveSound = "pawnMove";
    std::string inHomeSound = "pawnInHome";
    std::string ProtectedPlaceSound = "protectedPlace";
    ObjectRef pawnTop;
    ObjectRef pawnTopMultiple;
    ObjectRef dice;
    Ref<GameDiceController> diceController;
    Ref<LudoPawnController> pawnInJoint;
    bool mainInJoint = false;
    ObjectRef highlight;
    bool isOnBoard = false;
    Ref<LudoGameController> ludoController;
    std::vector<Ref<LudoPathObjectController>> path;
    int currentPosition = -1;
    float singlePathSpeed = 0.25f;
    float MoveToStartPositionSpeed = 0.25f;
    Vec2 initScale{1, 1};
    Vec2 initPosition{0, 0};
    int index = 0;
    bool myTurn = false;
    int playerIndex = 0;
    bool canMakeJoint = false;

    // May this pawn move `steps` now; highlights it when it may.
    bool CheckIfCanMove(int steps);
    // The local player's move by the board controller's steps; announces it to the room.
    void MakeMove();
    // The same move unannounced: a bot's move or a replayed remote move.
    void MakeMovePC();
    void GoToInitPosition(bool callEnd);
    void Highlight(bool active);
    int GetCurrentPosition() const { return currentPosition; }
    void setPlayerIndex(int index);
    int GetMoveScore(int steps);

    // Steps of a move.
    void GoToStartPosition();
    void MoveBySteps(int steps);
    void MoveFinished();
    void MoveBackToInit();
    void GoBackToInit();
    void RepositionPawns(int otherCount, int position);
    Sequence FixOverlapping();
    Sequence CheckTurnDelay();
    Sequence PlaySafeSound();
    void UpdatePosition(Vec2 position);
    void resetScale();

    // --- our additions ---
    // CheckIfCanMove without the highlight.
    bool canMove(int steps) const;
    bool isInJoint() const { return static_cast<bool>(pawnInJoint); }
    LudoPawnController* partner() const { return pawnInJoint.get(); }
    bool isWalking() const { return walking_; }
    // Ends a walk still playing at once, its arrival included (a replayed move heard before the
    // seat's last one had played out here).
    void finishWalk();
    int pathLength() const { return static_cast<int>(path.size()); }
    // The seat record of the owner, or nullptr while no seat list is set.
    PlayerObject* owner() const;
    // The square at a path position, or nullptr off the path.
    LudoPathObjectController* square(int position) const {
        return position < 0 || position >= pathLength() ? nullptr : path[position].get();
    }
    // Board set-up (scenarios, tests): put the pawn at rest at a path position (-1 = base).
    // Re-lay the squares afterwards with RepositionPawns.
    void PlaceAt(int position);
    // Joins other to this pawn's joint: this pawn main, other not (Master).
    void JoinWith(LudoPawnController& other);

    // A pawn in the draw order sendPawnsBackAtOnce keeps. The key holds the height, lower on the
    // screen first, in its high half, and the place in pawnTransforms, which breaks ties, in its
    // low half. One integer compare is much cheaper than the float one, whose
    // tie test the branch predictor keeps missing.
    struct OverlapEntry {
        std::uint64_t key;
        SceneObject* object;
        std::size_t index() const { return static_cast<std::uint32_t>(key); }
    };

protected:
    void Start() override;

private:
    // The app's game state (GameManager::Instance).
    GameManager& game() const;
    void arrive();
    void leaveJoint();
    void showJointTop(bool joint);
    void playClip(const std::string& clip);
    void stopMotion();
    // FixOverlapping, run at once when no frame is drawn.
    void fixOverlapping();
    void sendPawnsBackAtOnce();
    void startWalkSequence(Sequence s);
    // Walks the squares of walkPoints_ (back: the walk back to base, without step sounds), one
    // step a tween; the last step's end calls MoveFinished, or GoBackToInit going back.
    void startWalk(int steps, bool back);
    // Steps first..end-1 of the walk started at the scheduler time start.
    Sequence walkSteps(int first, int end, int steps, bool back, double start, float speed);
    void GoBackToInitLogical();
    bool breaksJoint(int position) const;

    bool walking_ = false;
    bool arrivalPending_ = false;  // partner's arrival waits for the main pawn's (see MoveFinished)
    std::vector<SequenceId> motionSequences_;
    std::vector<TweenId> motionTweens_;
    // The squares of the walk now playing, its start first; a new walk stops the old one before
    // it writes them.
    std::vector<Vec2> walkPoints_;
    mutable GameManager* game_ = nullptr;
    std::vector<OverlapEntry> overlapOrder_;  // sendPawnsBackAtOnce's last order without a board
};

}  // namespace ludo
