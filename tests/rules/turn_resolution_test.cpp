// Roll resolution: automatic moves, taps, sixes, nothing to move, the local dice values, bot
// scores and the planned capture.
#include <algorithm>
#include <set>

#include "rules_fixture.h"

namespace ludo::test {
namespace {

constexpr int B = -1;
// On a two-seat table the opponent sits on the diagonal: our path index under his index k.
constexpr int ours(int k) { return (k + 26) % 52; }

TEST(Resolution, OnlyMovablePawnInBaseLeavesWithoutATap) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{B, 53, 56, 56}, {B, B, B, B}}));
    c->table().SetTurn();
    c->roll(6);
    c->run(1.5);
    EXPECT_EQ(c->pos(0, 0), 0);
    EXPECT_EQ(c->played("pawnOpen"), 1);
    EXPECT_EQ(c->played("protectedPlace"), 0) << "no safe sound on the start square";
    EXPECT_TRUE(c->diceEnabled()) << "a six rolls again";
    auto& sent = c->network->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, 50);
    EXPECT_EQ(sent[0].content, "6;0");
    EXPECT_EQ(sent[1].code, 51);
    EXPECT_EQ(sent[1].content, "0;0;6");
}

TEST(Resolution, SeveralMovablePawnsWaitForATap) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{5, 20, B, B}, {B, B, B, B}}));
    c->table().SetTurn();
    c->roll(3);
    c->run(1.0);
    EXPECT_TRUE(c->tappable(0, 0));
    EXPECT_TRUE(c->tappable(0, 1));
    EXPECT_FALSE(c->tappable(0, 2));
    EXPECT_EQ(c->positions(0), (std::vector<int>{5, 20, B, B}));
    c->tap(1);
    EXPECT_FALSE(c->tappable(0, 0)) << "a tap clears every marker";
    c->run(2.0);
    EXPECT_EQ(c->pos(0, 1), 23);
    EXPECT_EQ(c->count("SendFinishTurn"), 1);
}

TEST(Resolution, AJointSendsTheWholeRollAndMovesHalf) {
    auto config = twoSeats(MyGameMode::Master, {{10, 10, 56, 56}, {B, B, B, B}});
    config.joints = {{0, 0, 1}};
    auto c = makeClient(config);
    c->table().SetTurn();
    c->roll(4);
    c->run(2.0);
    EXPECT_EQ(c->positions(0), (std::vector<int>{12, 12, 56, 56}));
    ASSERT_EQ(c->network->sent().size(), 2u);
    EXPECT_EQ(c->network->sent()[1].content, "1;0;4") << "started from the non-main pawn, whole roll";
}

TEST(Resolution, ThirdSixForfeitsTheTurn) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{10, 56, 56, 56}, {B, B, B, B}}));
    c->table().SetTurn();
    for (int i = 0; i < 2; ++i) {
        c->roll(6);
        c->run(2.5);
        ASSERT_TRUE(c->diceEnabled());
    }
    EXPECT_EQ(c->pos(0, 0), 22);
    EXPECT_EQ(c->board().SixStepsCount, 2);
    c->table().calls.clear();
    c->roll(6);
    c->run(0.6);  // the roll has ended
    EXPECT_EQ(c->board().SixStepsCount, 3);
    EXPECT_FALSE(c->board().nextShotPossible);
    EXPECT_FALSE(c->tappable(0, 0));
    EXPECT_EQ(c->count("SendFinishTurn"), 0);
    c->run(1.0);
    EXPECT_EQ(c->count("SendFinishTurn"), 1);
    EXPECT_EQ(c->pos(0, 0), 22);
}

TEST(Resolution, NothingToMovePassesAfterOneSecond) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{B, B, B, 56}, {B, B, B, B}}));
    c->table().SetTurn();
    c->roll(3);
    ASSERT_TRUE(c->e().RunUntil([&] { return c->dice(0).shownFace() == 3; }, 2.0));
    EXPECT_EQ(c->table().calls.back(), "PauseTimers");
    c->run(0.9);
    EXPECT_EQ(c->count("SendFinishTurn"), 0);
    c->run(0.2);
    EXPECT_EQ(c->count("SendFinishTurn"), 1);
}

// The local dice without the test entry: 4-6 while no pawn is in play, the table otherwise.
TEST(LocalDice, ValuesDependOnPawnsInPlay) {
    struct Case {
        std::array<int, 4> pawns;
        std::set<int> allowed;
    };
    for (const Case& k : {Case{{B, B, B, B}, {4, 5, 6}}, Case{{B, B, B, 56}, {4, 5, 6}},
                          Case{{B, B, B, 20}, {1, 2, 3, 4, 5, 6}}}) {
        auto c = makeClient(twoSeats(MyGameMode::Classic, {k.pawns, {B, B, B, B}}));
        std::set<int> seen;
        for (int i = 0; i < 300; ++i) {
            c->dice(0).RollDice();
            seen.insert(c->dice(0).dice_step.GetValue());
        }
        EXPECT_EQ(seen, k.allowed);
    }
}

TEST(LocalDice, TestEntryDecidesOnlyWithAValidShownValue) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{20, B, B, B}, {B, B, B, B}}));
    auto& dice = c->dice(0);
    auto& entry = *dice.numberInputField;
    entry.gameObject().SetActive(true);
    entry.setText("3");
    for (int i = 0; i < 20; ++i) {
        dice.RollDice();
        EXPECT_EQ(dice.dice_step.GetValue(), 3);
    }
    for (const char* text : {"9", "0"}) {
        entry.setText(text);
        std::set<int> seen;
        for (int i = 0; i < 200; ++i) {
            dice.RollDice();
            seen.insert(dice.dice_step.GetValue());
        }
        EXPECT_EQ(seen.size(), 6u) << text;
    }
    entry.setText("3");
    entry.gameObject().SetActive(false);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        dice.RollDice();
        seen.insert(dice.dice_step.GetValue());
    }
    EXPECT_EQ(seen.size(), 6u) << "a hidden entry is ignored";
}

// Bot choice: which pawn a bot moves for a roll, by score, ties to the lowest index.
struct BotCase {
    const char* name;
    std::array<int, 4> bot;
    std::array<int, 4> human;
    int steps;
    int movedPawn;
    int expectedPosition;
};

class BotChoice : public ::testing::TestWithParam<BotCase> {};

TEST_P(BotChoice, TakesTheBestScoringPawn) {
    const BotCase& k = GetParam();
    auto config = twoSeats(MyGameMode::Classic, {k.human, k.bot}, "_BOT1");
    config.firstTurn = 1;
    config.canEnterHome = {false, true};
    config.botDelays = {5.0f, 1.5f};  // the move waits 1.5 s; an extra roll would wait 5 s
    auto c = makeClient(config);
    c->board().HighlightPawnsToMove(1, k.steps);
    c->run(4.0);
    EXPECT_EQ(c->pos(1, k.movedPawn), k.expectedPosition);
    for (int i = 0; i < 4; ++i)
        if (i != k.movedPawn) {
            EXPECT_EQ(c->pos(1, i), k.bot[i]) << "pawn " << i << " stayed";
        }
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(c->tappable(1, i)) << "a bot's pawns are never tappable";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BotChoice,
    ::testing::Values(
        // finishing (1000) beats capturing (500): the human's pawn is 4 ahead of bot pawn 1
        BotCase{"FinishBeatsCapture", {B, 20, 52, B}, {ours(24), B, B, B}, 4, 2, 56},
        // leaving base (300) beats an ordinary step (0)
        BotCase{"LeaveBaseOnSix", {B, 21, B, B}, {B, B, B, B}, 6, 0, 0},
        // equal scores: the lowest index among the movable pawns
        BotCase{"TieGoesToLowestIndex", {B, 17, 30, B}, {B, B, B, B}, 2, 1, 19},
        // joining an own pawn (700) beats a safe square (400)
        BotCase{"OwnPawnBeatsSafeSquare", {5, 9, 12, B}, {B, B, B, B}, 3, 1, 12},
        // standing on a safe square scores -100: the other pawn moves
        BotCase{"LeaveSafeSquareLast", {8, 15, B, B}, {B, B, B, B}, 1, 1, 16}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(BotChoiceQuick, EveryBoardPawnScoresTheSameOnceHomeIsOpen) {
    // In Quick mode a bot that has captured scores every pawn on the board 500, so the lowest
    // index moves even when another pawn could finish.
    auto config = twoSeats(MyGameMode::Quick, {{B, B, B, B}, {20, 52, B, B}}, "_BOT1");
    config.firstTurn = 1;
    config.canEnterHome = {false, true};
    config.botDelays = {5.0f, 1.5f};
    auto c = makeClient(config);
    EXPECT_EQ(c->pawn(1, 0).GetMoveScore(4), 500);
    EXPECT_EQ(c->pawn(1, 1).GetMoveScore(4), 500);
    c->board().HighlightPawnsToMove(1, 4);
    c->run(4.0);
    EXPECT_EQ(c->positions(1), (std::vector<int>{24, 52, B, B}));
}

TEST(BotTurn, PlannedCaptureThrowsTheLastMatchingScriptEntry) {
    auto config = twoSeats(MyGameMode::Classic, {{ours(14), B, B, B}, {B, 10, 30, B}}, "_BOT1");
    config.firstTurn = 1;
    config.paid = true;
    config.bet = 100;  // above 50: a capture is always planned when one is in reach
    config.botDice = {4, 1, 4, 2, 3, 5, 6, 2, 1};
    config.botDelays = {1.25f, 1.5f, 1.3f};
    auto c = makeClient(config);
    LogCapture log(c->e().log());
    c->table().SetTurn();  // BotTurn(true)
    EXPECT_EQ(c->board().IntelligentBotSteps, 4);
    EXPECT_EQ(c->board().IntelligentBotPawnIndex, 1);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogLine& line) {
        return line.level == LogLevel::Info && line.text == "probability: 1";
    })) << "the bot's draw is logged as a whole line";
    c->run(1.6);  // the delay at (botCounter + 1) mod 3 = entry 1
    EXPECT_TRUE(log.contains("BS = 4\nIMI = 2"));
    EXPECT_EQ(c->dice(1).dice_step.GetValue(), 4);
    c->run(4.0);
    EXPECT_EQ(c->pos(1, 1), 14);
    EXPECT_EQ(c->pos(0, 0), -1) << "captured";
}

TEST(BotTurn, ScriptDrivesDiceAndDelays) {
    auto config = twoSeats(MyGameMode::Classic, {{B, B, B, B}, {20, 56, 56, 56}}, "_BOT1");
    config.firstTurn = 1;
    config.botDice = {1, 2, 3, 4, 5, 6};
    config.botDelays = {0.5f, 1.0f, 2.0f};
    auto c = makeClient(config);
    c->table().SetTurn();
    EXPECT_EQ(c->board().botCounter, 1);
    c->run(0.9);
    EXPECT_EQ(c->dice(1).dice_step.GetValue(), 0) << "the delay is entry (0 + 1) mod 3 = 1.0 s";
    c->run(0.2);
    EXPECT_EQ(c->dice(1).dice_step.GetValue(), 3) << "the value is entry (1 + 1) mod 3 = 2";
    c->run(2.5);
    EXPECT_EQ(c->pos(1, 0), 23);
    EXPECT_EQ(c->count("SendFinishTurn"), 1);
}

TEST(BotTurn, CheckShotIsNotPartOfTheGame) {
    auto c = makeClient(twoSeats(MyGameMode::Classic));
    EXPECT_THROW(c->board().CheckShot(), std::logic_error);
}

}  // namespace
}  // namespace ludo::test
