/*
 * Takes one seat's dice from tap or script to a value the board can act on. RollDice, RollDiceBot
 * and replayed board events all meet in RollDiceStart, which stores the value in dice_step and
 * starts the animation. When that state ends, DiceController2 calls SetDiceValue, which shows the
 * face and, for the local player or a bot, passes the value to the board's HighlightPawnsToMove.
 * EnableShot and DisableShot open and close the tap control around this, and EnableShot sends a
 * bot's turn to the mini game instead.
 */
#include "rules/game_dice_controller.h"

#include "foundations/game_manager.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "platform/engine/parse_number.h"
#include "platform/engine/ui_elements.h"
#include "rules/board_event_channel.h"
#include "rules/game_table.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_pawn_controller.h"

namespace ludo {
namespace {

// A missing or inactive field, text that is not a number, or a number outside 1 to 6 gives
// nothing, and RollDice then keeps the value it already has.
std::optional<int> testEntryValue(const InputField* field) {
    if (!field || !field->gameObject().activeInHierarchy()) return std::nullopt;
    auto v = parseNumber<int>(field->text());
    if (!v || *v < 1 || *v > 6) return std::nullopt;
    return v;
}

}  // namespace

GameManager& GameDiceController::game() const {
    // One per engine, kept until after the last scene object is gone: looked up once.
    if (!game_) game_ = &GameManager::Instance(engine());
    return *game_;
}

void GameDiceController::Start() {
    button = gameObject().GetComponent<Button>();
    if (auto* b = tap()) {
        b->setEnabled(true);
        // The control starts untappable; EnableShot opens it when a human's turn begins.
        b->interactable = false;
    }
    if (LudoController) controller = LudoController->GetComponent<LudoGameController>();
}

// The handle is resolved once when it holds a live component (a test and a get would resolve it twice).
Button* GameDiceController::tap() {
    if (Button* b = button.get()) return b;
    button = gameObject().GetComponent<Button>();
    return button.get();
}

// Returns nullptr while no board can be found, so callers test the result. A failed lookup is
// tried again on the next call.
LudoGameController* GameDiceController::board() {
    if (LudoGameController* c = controller.get()) return c;
    if (LudoController) controller = LudoController->GetComponent<LudoGameController>();
    return controller.get();
}

void GameDiceController::RollDice() {
    if (!isMyDice) return;
    auto* board = this->board();
    IGameTable* table = board ? board->gUIController() : nullptr;
    // Cleared until HighlightPawnsToMove sets it again from the new value, so an earlier six
    // cannot carry over into this roll.
    if (board) board->nextShotPossible = false;
    if (table) table->PauseTimers();
    // Closed before the animation starts, so a second tap cannot roll again during it.
    if (auto* b = tap()) b->interactable = false;
    if (SceneObject* object = arrowObject.get()) object->SetActive(false);

    // Counts local pawns that are not on the path (-1) or are at 56 or beyond. Only when all four
    // count is the drawn value replaced by one from 4 to 6; with three out and one at 12, the
    // value from playerSteps stands.
    int outOfPlay = 0;
    if (board)
        for (auto& ref : board->Pawns1)
            if (auto* pawn = ref.get(); pawn && (pawn->currentPosition == -1 || pawn->currentPosition >= 56)) ++outOfPlay;
    auto& gm = game();
    int v = gm.playerSteps();
    if (outOfPlay == 4) v = engine().random().range(4, 7);
    // Comes last so that a valid test entry overrides both earlier choices.
    if (auto entry = testEntryValue(numberInputField.get())) v = *entry;
    RollDiceStart(SafeInt(engine(), v));
    if (board) {
        int seat = table ? table->GetCurrentPlayerIndex() : 0;
        // The content is value first, then seat: a 5 rolled by seat 0 is sent as "5;0", the order
        // OnEvent reads back.
        board->sendBoardEvent(EnumGame::DiceRoll, std::to_string(v) + ";" + std::to_string(seat));
    }
}

void GameDiceController::RollDiceStart(SafeInt step) {
    if (auto* source = gameObject().GetComponent<SoundSource>())
        source->PlayOneShot(rollSound);
    else
        engine().audio().play(rollSound, 1.0f);
    dice_step = SafeInt(engine(), step.GetValue());
    // The old face stays hidden during the animation; SetDiceValue shows the new one.
    if (SceneObject* object = diceValueObject.get()) object->SetActive(false);
    if (SceneObject* anim = diceAnim.get()) {
        anim->SetActive(true);
        // The state's name as a string made once: a new one each roll is longer than fits
        // without an allocation.
        static const std::string kRollState = RollAnimationState;
        if (auto* animator = anim->GetComponent<Animator>()) animator->Play(kRollState);
    }
}

// Sends no board event, because every client rolls the bots from the same shared script.
void GameDiceController::RollDiceBot(SafeInt step) {
    if (auto* board = this->board()) {
        board->nextShotPossible = false;
        if (IGameTable* table = board->gUIController()) table->PauseTimers();
    }
    RollDiceStart(step);
}

void GameDiceController::SetDiceValue() {
    int v = dice_step.GetValue();
    // A value above 6 is stored, shown and played as 1, so a 9 leaves dice_step at 1 and shows the
    // first sprite.
    if (v > 6) {
        dice_step = SafeInt(engine(), 1);
        v = 1;
    }
    shownFace_ = v < 1 ? 6 : v;
    if (SceneObject* face = diceValueObject.get()) {
        if (auto* image = face->GetComponent<Image>())
            if (shownFace_ - 1 < static_cast<int>(diceValueSprites.size())) image->picture = diceValueSprites[shownFace_ - 1];
        face->SetActive(true);
    }
    if (SceneObject* object = diceAnim.get()) object->SetActive(false);
    auto* board = this->board();
    if (board)
        if (IGameTable* table = board->gUIController()) table->restartTimer();
    auto& gm = game();
    const bool botToMove = gm.currentPlayer && gm.currentPlayer->isBot;
    // A remote human's roll is only shown; his own client continues his turn.
    if (board && (isMyDice || botToMove)) board->HighlightPawnsToMove(player, v);
}

void GameDiceController::EnableShot() {
    auto& gm = game();
    if (gm.currentPlayer && gm.currentPlayer->isBot) {
        // Passing false keeps the count of sixes, which BotTurn clears only for a first roll.
        if (gm.miniGame) gm.miniGame->BotTurn(false);
        if (SceneObject* object = notInteractable.get()) object->SetActive(false);
        return;
    }
    // A stored 0 means vibration is on, and 0 is also the default when nothing was stored.
    if (PrefManager::Instance(engine()).GetIntPref(StaticStrings::VibrationsKey, 0) == 0)
        if (auto& vibrate = engine().Instance<BoardServices>().vibrate) vibrate();
    if (auto* board = this->board())
        if (IGameTable* table = board->gUIController())
            if (SoundSource* source = table->myTurnSource()) source->Play();
    if (SceneObject* object = notInteractable.get()) object->SetActive(false);
    if (auto* b = tap()) b->interactable = true;
    if (SceneObject* object = arrowObject.get()) object->SetActive(true);
}

void GameDiceController::DisableShot() {
    if (SceneObject* object = notInteractable.get()) object->SetActive(true);
    if (auto* b = tap()) b->interactable = false;
    if (SceneObject* object = arrowObject.get()) object->SetActive(false);
}

void GameDiceController::EnableDiceShadow() {
    if (SceneObject* object = notInteractable.get()) object->SetActive(true);
}

void GameDiceController::DisableDiceShadow() {
    if (SceneObject* object = notInteractable.get()) object->SetActive(false);
}

void DiceController2::Awake() {
    if (auto* animator = gameObject().GetComponent<Animator>()) {
        // The animator reports the end of other states too, so the name is compared and only the
        // roll's end reaches the dice.
        keepConnection(animator->onStateEnd.add([this](const std::string& state) {
            if (state == GameDiceController::RollAnimationState) FinishAnim();
        }));
    }
}

void DiceController2::FinishAnim() {
    if (auto* dice = mainDice.get()) dice->SetDiceValue();
}

}  // namespace ludo
