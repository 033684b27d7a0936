// The board objects of "GameScene" as its builder makes them.
#include <gtest/gtest.h>

#include "platform/engine/ui_elements.h"
#include "rules/game_dice_controller.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_path_object_controller.h"
#include "rules/ludo_pawn_controller.h"
#include "rules/update_player_timer.h"
#include "scenes/game_board_builder.h"
#include "foundations/game_manager.h"

namespace ludo {
namespace {

TEST(GameScene, BuildsTheBoardObjects) {
    Engine engine;
    RegisterGameScene(engine);
    engine.LoadScene("GameScene");
    engine.Step();
    engine.Step();

    ObjectRef specific = engine.Find("GameSpecific");
    ASSERT_TRUE(specific);
    auto* controller = specific->GetComponent<LudoGameController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(GameManager::Instance(engine).miniGame, controller);
    // 52 squares on the shared track plus six home squares for each of the four positions make 76.
    EXPECT_EQ(engine.FindObjectsOfType<LudoPathObjectController>().size(), 76u);

    auto pawns = engine.FindObjectsOfType<LudoPawnController>();
    ASSERT_EQ(pawns.size(), 16u);
    for (auto* pawn : pawns) {
        // Path indices run from 0 to 56, so a path has 57 squares although the board has 76.
        EXPECT_EQ(pawn->path.size(), 57u);
        EXPECT_EQ(pawn->currentPosition, -1);
        // The list holds all 16 pawns, the pawn itself included.
        EXPECT_EQ(pawn->pawnTransforms.size(), 16u) << "every pawn sees the others to sort them";
        EXPECT_EQ(pawn->ludoController.get(), controller);
        EXPECT_FALSE(pawn->gameObject().GetComponent<Button>()->interactable);
    }
    // A pawn's index has to equal its place in the controller's list, because board events name
    // pawns by that number.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(controller->Pawns1[i]->index, i);

    auto dice = engine.FindObjectsOfType<GameDiceController>(true);
    ASSERT_EQ(dice.size(), 4u);
    int mine = 0;
    // Adding the flags counts them. Together with the check on dice[0], this proves that the first
    // die is the local player's and that no other die is.
    for (auto* d : dice) mine += d->isMyDice;
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(controller->dice[0]->GetComponent<GameDiceController>()->isMyDice, true);
    EXPECT_EQ(engine.FindObjectsOfType<UpdatePlayerTimer>(true).size(), 4u);
    EXPECT_EQ(engine.FindObjectsOfType<DiceController2>(true).size(), 4u);
    EXPECT_TRUE(engine.Find("GameGUI"));

    int safe = 0;
    for (auto* square : engine.FindObjectsOfType<LudoPathObjectController>()) safe += square->isProtectedPlace;
    // The flags on the built squares must give the same number of safe squares as the layout does,
    // since landing on a square depends on them.
    EXPECT_EQ(safe, 8);
}

TEST(GameScene, RollAnimationEndShowsTheFace) {
    Engine engine;
    // The board is built directly here, without loading the scene, and the die tested is not the
    // local player's.
    GameBoardObjects board = BuildGameBoard(engine);
    engine.Step();
    auto& dice = *board.dice[2];
    // The animation and the value object take turns: starting a roll shows the first and hides the
    // second, and its end swaps them. The 0.6 seconds run below are enough for the roll to finish,
    // and shownFace then gives the rolled 3.
    dice.RollDiceStart(SafeInt(3, 0));
    EXPECT_TRUE(dice.diceAnim->activeSelf());
    EXPECT_FALSE(dice.diceValueObject->activeSelf());
    engine.RunFor(0.6);
    EXPECT_EQ(dice.shownFace(), 3);
    EXPECT_FALSE(dice.diceAnim->activeSelf());
    EXPECT_TRUE(dice.diceValueObject->activeSelf());
}

}  // namespace
}  // namespace ludo
