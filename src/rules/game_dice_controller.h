// One seat's dice: the local player's roll (value table, 4-6 with no pawn in play, the test
// entry), a bot's scripted roll and a remote player's replayed roll; the roll animation, the face,
// and the hand-over to move selection. Also switches its tap control, arrow and shade per turn.
#pragma once

#include <vector>

#include "foundations/safe_int.h"
#include "platform/engine/engine.h"
#include "platform/engine/picture.h"

namespace ludo {

class Button;
class GameManager;
class InputField;
class LudoGameController;

class GameDiceController : public Component {
public:
    static constexpr const char* RollAnimationState = "RollDiceAnimation";

    std::vector<PicturePtr> diceValueSprites;  // faces 1..6
    ObjectRef arrowObject;
    ObjectRef diceValueObject;
    ObjectRef diceAnim;
    Ref<InputField> numberInputField;  // the test entry, or none
    bool isMyDice = false;
    ObjectRef LudoController;          // the board ("GameSpecific")
    Ref<LudoGameController> controller;
    int player = 1;
    Ref<Button> button;
    ObjectRef notInteractable;
    SafeInt dice_step;
    std::string rollSound = "diceRoll";

    void RollDice();
    void RollDiceBot(SafeInt step);
    void RollDiceStart(SafeInt step);
    void SetDiceValue();
    void EnableShot();
    void DisableShot();
    void EnableDiceShadow();
    void DisableDiceShadow();

    // The face shown at rest (1-6), 0 before the first roll.
    int shownFace() const { return shownFace_; }

protected:
    void Start() override;

private:
    // The app's game state (GameManager::Instance).
    GameManager& game() const;
    // The tap control and the board, looked up on first run, or on first use if that is earlier.
    Button* tap();
    LudoGameController* board();
    int shownFace_ = 0;
    mutable GameManager* game_ = nullptr;
};

// The roll animation's end hook: FinishAnim runs SetDiceValue on the dice it belongs to. It sits
// on the animation's object and listens to that object's Animator.
class DiceController2 : public Component {
public:
    Ref<GameDiceController> mainDice;
    void FinishAnim();

protected:
    void Awake() override;
};

}  // namespace ludo
