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
#include "tools/sim/online_match.h"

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
    // The 76 squares are a shared ring of 52 and four home columns of 6 (52 + 4 * 6). A pawn's
    // path of 57, checked below, covers 51 squares of the ring and then the 6 of its own column.
    EXPECT_EQ(engine.FindObjectsOfType<LudoPathObjectController>().size(), 76u);

    auto pawns = engine.FindObjectsOfType<LudoPawnController>();
    ASSERT_EQ(pawns.size(), 16u);
    for (auto* pawn : pawns) {
        EXPECT_EQ(pawn->path.size(), 57u);
        EXPECT_EQ(pawn->currentPosition, -1);
        EXPECT_EQ(pawn->pawnTransforms.size(), 16u) << "every pawn sees the others to sort them";
        EXPECT_EQ(pawn->ludoController.get(), controller);
        EXPECT_FALSE(pawn->gameObject().GetComponent<Button>()->interactable);
    }
    // A pawn's index has to equal its slot in Pawns1, so that a pawn number and a slot number can
    // stand for each other.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(controller->Pawns1[i]->index, i);

    auto dice = engine.FindObjectsOfType<GameDiceController>(true);
    ASSERT_EQ(dice.size(), 4u);
    int mine = 0;
    // isMyDice adds up as 0 or 1, so the sum is the number of dice marked as the local player's;
    // the check on slot 0 then pins which one it is.
    for (auto* d : dice) mine += d->isMyDice;
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(controller->dice[0]->GetComponent<GameDiceController>()->isMyDice, true);
    EXPECT_EQ(engine.FindObjectsOfType<UpdatePlayerTimer>(true).size(), 4u);
    EXPECT_EQ(engine.FindObjectsOfType<DiceController2>(true).size(), 4u);
    EXPECT_TRUE(engine.Find("GameGUI"));

    int safe = 0;
    for (auto* square : engine.FindObjectsOfType<LudoPathObjectController>()) safe += square->isProtectedPlace;
    EXPECT_EQ(safe, 8);
}

TEST(GameScene, RollAnimationEndShowsTheFace) {
    Engine engine;
    GameBoardObjects board = BuildGameBoard(engine);
    engine.Step();
    auto& dice = *board.dice[2];
    dice.RollDiceStart(SafeInt(3, 0));
    EXPECT_TRUE(dice.diceAnim->activeSelf());
    EXPECT_FALSE(dice.diceValueObject->activeSelf());
    engine.RunFor(0.6);
    EXPECT_EQ(dice.shownFace(), 3);
    EXPECT_FALSE(dice.diceAnim->activeSelf());
    EXPECT_TRUE(dice.diceValueObject->activeSelf());
}

// A match of bots passes over idle frames; the gold turn frame must still sit on the same panel,
// frame by frame, as when every frame is stepped, including when it moves in a passed-over frame.
TEST(GameScene, TurnFrameFollowsTheSeatToMoveInPassedOverFrames) {
    MatchPlan plan;
    plan.seats = 4;
    plan.humans = 0;
    plan.seed = 11;
    plan.recordHistory = false;
    OnlineMatch stepped(plan);
    // Both matches share seats and seed and differ in this flag alone, so a difference in the turn
    // frame can come from nothing but the passing over of idle frames.
    plan.skipIdleFrames = true;
    OnlineMatch skipping(plan);
    ASSERT_TRUE(stepped.start());
    ASSERT_TRUE(skipping.start());
    const double dt = 0.25;
    // Gives the panel whose turn frame is active in the first client, or -1 when none is. If
    // several were active, the highest panel number would win.
    auto framed = [](OnlineMatch& m) {
        Engine& e = *m.clients()[0]->engine;
        int on = -1;
        for (int p = 0; p < 4; ++p)
            if (ObjectRef frame = e.Find("TurnFrame_" + std::to_string(p), true); frame && frame->activeSelf()) on = p;
        return on;
    };
    // Counts the iterations in which the turn frame moved while frames were passed over. Without
    // the check that it ends above zero, a match that never met this case would pass and prove
    // nothing.
    int movedWhilePassedOver = 0;
    int last = framed(skipping);
    for (int frame = 0; frame < 6000 && !stepped.over(); ++frame) {
        const std::uint64_t skippedBefore = skipping.skippedFrames();
        // The condition never holds, so each call runs out its limit of one dt. That keeps the two
        // matches in lockstep, which the frame counts confirm before the panels are compared.
        stepped.runUntil([] { return false; }, dt, dt);
        skipping.runUntil([] { return false; }, dt, dt);
        ASSERT_EQ(stepped.clients()[0]->engine->frameCount(), skipping.clients()[0]->engine->frameCount());
        const int now = framed(skipping);
        ASSERT_EQ(framed(stepped), now) << "frame " << frame;
        if (now != last && skipping.skippedFrames() > skippedBefore) ++movedWhilePassedOver;
        last = now;
    }
    EXPECT_GT(movedWhilePassedOver, 0);
    EXPECT_EQ(OnlineMatch::boardSignature(*stepped.clients()[0]), OnlineMatch::boardSignature(*skipping.clients()[0]));
}

}  // namespace
}  // namespace ludo
