// Movability, landing, joints, captures, safe squares, finishing and the stacking layout.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/random.h"
#include "rules/board_layout.h"
#include "rules_fixture.h"

namespace ludo::test {
namespace {

// A position of -1 means in base; 0 to 56 are indices on the pawn's own path, 56 being the finish.
constexpr int B = -1;
// On a two-seat table the opponent sits on the diagonal: his path index that stands on our
// path index k.
constexpr int across(int k) { return ((k - 26) % 52 + 52) % 52; }

// One board and one question about it: may pawn number "pawn" of seat 0 move by "steps"? A joint
// is written as seat, pawn, pawn, so {1, 0, 1} ties the opponent's pawns 0 and 1 together. The two
// pawns of a joint must be given the same position.
struct MoveCase {
    const char* name;
    MyGameMode mode;
    std::array<int, 4> mine;
    std::array<int, 4> theirs;
    std::vector<MatchJoint> joints;
    bool canEnterHome;
    int pawn;
    int steps;
    bool expected;
};

// The cases instantiated from this class run under the prefix "Cases/", which keeps them apart
// from the plain test that also uses the suite name Movability.
class Movability : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Movability, FollowsTheRules) {
    const MoveCase& c = GetParam();
    auto config = twoSeats(c.mode, {c.mine, c.theirs});
    config.joints = c.joints;
    // The home flag of a case belongs to seat 0, the seat being asked; the opponent's stays false
    // because his pawns are not asked to move here.
    config.canEnterHome = {c.canEnterHome, false};
    auto client = makeClient(config);
    EXPECT_EQ(client->pawn(0, c.pawn).canMove(c.steps), c.expected);
}

// The numbers sit on the borders of the rules. Home squares start at 51, so a locked seat may go
// 44 + 6 = 50 but not 45 + 6 = 51. From 53 a roll of 3 finishes on 56 and a 4 overshoots. A joint
// on 10 that rolls 4 moves 2 and lands on 12, where the opponent's across(12) = 38 also stands.
// When adding a case, keep its name unique and made of letters and digits, since it becomes part
// of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Movability,
    ::testing::Values(
        MoveCase{"BaseNeedsSix", MyGameMode::Classic, {B, B, B, B}, {B, B, B, B}, {}, false, 0, 5, false},
        MoveCase{"BaseLeavesOnSix", MyGameMode::Classic, {B, B, B, B}, {B, B, B, B}, {}, false, 0, 6, true},
        MoveCase{"OvershootRefused", MyGameMode::Classic, {53, B, B, B}, {B, B, B, B}, {}, false, 0, 4, false},
        MoveCase{"ExactFinish", MyGameMode::Classic, {53, B, B, B}, {B, B, B, B}, {}, false, 0, 3, true},
        MoveCase{"FinishedNeverMoves", MyGameMode::Classic, {56, B, B, B}, {B, B, B, B}, {}, false, 0, 1, false},
        MoveCase{"ClassicEntersHomeFreely", MyGameMode::Classic, {48, B, B, B}, {B, B, B, B}, {}, false, 0, 3, true},
        MoveCase{"MasterHomeLockedBeforeCapture", MyGameMode::Master, {48, B, B, B}, {B, B, B, B}, {}, false, 0, 3, false},
        MoveCase{"QuickHomeLockedBeforeCapture", MyGameMode::Quick, {45, B, B, B}, {B, B, B, B}, {}, false, 0, 6, false},
        MoveCase{"LockAllowsLastTrackSquare", MyGameMode::Quick, {44, B, B, B}, {B, B, B, B}, {}, false, 0, 6, true},
        MoveCase{"HomeOpenAfterCapture", MyGameMode::Master, {48, B, B, B}, {B, B, B, B}, {}, true, 0, 3, true},
        MoveCase{"JointOddRollRefused", MyGameMode::Master, {10, 10, B, B}, {B, B, B, B}, {{0, 0, 1}}, false, 0, 3, false},
        MoveCase{"JointEvenRoll", MyGameMode::Master, {10, 10, B, B}, {B, B, B, B}, {{0, 0, 1}}, false, 0, 4, true},
        MoveCase{"SingleCannotLandOnJoint", MyGameMode::Master, {10, B, B, B}, {across(12), across(12), B, B}, {{1, 0, 1}}, false, 0, 2, false},
        MoveCase{"SingleCannotPassJoint", MyGameMode::Master, {10, B, B, B}, {across(12), across(12), B, B}, {{1, 0, 1}}, false, 0, 4, false},
        MoveCase{"SingleStopsBeforeJoint", MyGameMode::Master, {10, B, B, B}, {across(12), across(12), B, B}, {{1, 0, 1}}, false, 0, 1, true},
        MoveCase{"OwnJointBlocksToo", MyGameMode::Master, {10, 12, 12, B}, {B, B, B, B}, {{0, 1, 2}}, false, 0, 3, false},
        MoveCase{"JointLandsOnOpposingJoint", MyGameMode::Master, {10, 10, B, B}, {across(12), across(12), B, B}, {{0, 0, 1}, {1, 0, 1}}, false, 0, 4, true},
        MoveCase{"JointCannotLandOnOwnJoint", MyGameMode::Master, {10, 10, 12, 12}, {B, B, B, B}, {{0, 0, 1}, {0, 2, 3}}, false, 0, 4, false},
        MoveCase{"JointCannotPassOpposingJoint", MyGameMode::Master, {10, 10, B, B}, {across(12), across(12), B, B}, {{0, 0, 1}, {1, 0, 1}}, false, 0, 6, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Movability read straight from the rules: every square of the way looked at through its live
// pawns, in the order the rules give. canMove answers from fewer reads and must agree.
bool movableByTheRules(const LudoPawnController& pawn, int steps) {
    const int p = pawn.currentPosition;
    const int L = pawn.pathLength();
    // From base the path plays no part: a six is the one roll that brings a pawn out, and nothing
    // further is checked, not even a joint on the start square.
    if (p < 0) return steps == 6;
    // A joint moves half of an even roll, so from here on steps counts squares and no longer the
    // roll: a 4 becomes 2, and a 3 is refused.
    if (pawn.isInJoint()) {
        if (steps % 2 != 0) return false;
        steps /= 2;
    }
    // A position without a square, such as one past the end of the path, counts as empty. The loop
    // over the way can therefore run before the overshoot check.
    const auto liveOn = [&pawn](int position) {
        const LudoPathObjectController* s = pawn.square(position);
        return s ? s->livePawns() : std::vector<LudoPawnController*>{};
    };
    // The landing square has to be judged before the way. The loop below includes the landing
    // square and refuses any joint on it, so it would also refuse the one allowed landing, a joint
    // on an opposing joint. An answer given here is final: neither the squares between nor the
    // home lock is looked at.
    const int t = p + steps;
    if (t < L) {
        const auto there = liveOn(t);
        if (there.size() == 2 && there[0]->isInJoint()) return pawn.isInJoint() && there[0]->playerIndex != pawn.playerIndex;
    }
    // A single joint anywhere on the way blocks both colours, while two pawns that merely share a
    // square do not. With zero steps the loop has nothing to look at.
    for (int i = 1; i <= steps; ++i) {
        const auto on = liveOn(p + i);
        if (on.size() > 1 && on[0]->isInJoint()) return false;
    }
    // For a pawn on the last square the first half matters with zero steps alone, as with one step
    // or more t is already past the end.
    if (p == L - 1 || t > L - 1) return false;
    // With a path of 57 the border is t > 50, so square 51 is the first that needs the key. A pawn
    // without a seat is refused rather than read through a null pointer.
    if (t > L - 7 && GameManager::Instance(pawn.engine()).needToKillOpponentToEnterHome) {
        const PlayerObject* seat = pawn.owner();
        return seat && seat->canEnterHome;
    }
    return true;
}

TEST(Movability, AgreesWithTheRulesReadSquareBySquareOnCrowdedBoards) {
    // Pawns crowded into a few squares, near the home stretch as often as not, with joints
    // wherever two of a seat share a square: every pawn, every roll (and none).
    Random random(2027);
    // The fixed seed makes every run build the same 300 boards, 100 for each mode, so a board
    // number in a failure message can be reproduced. Adding or removing a random call changes all
    // the boards after it.
    for (int board = 0; board < 300; ++board) {
        const MyGameMode mode = board % 3 == 0 ? MyGameMode::Classic : board % 3 == 1 ? MyGameMode::Master : MyGameMode::Quick;
        const int around = random.range(0, 51);
        std::vector<std::array<int, 4>> pawns(2);
        for (int seat = 0; seat < 2; ++seat)
            for (int i = 0; i < 4; ++i) {
                // k is a place on seat 0's path, capped at the finish. For seat 1 it is turned
                // into his own index (30 becomes 4), which brings the two seats close together on
                // the ring. Above 50 the squares are a seat's own, so k is kept unchanged.
                const int k = std::min(56, around + random.range(0, 6));
                pawns[seat][i] = random.range(0, 6) == 0 ? B : seat == 0 || k > 50 ? k : across(k);
                // Half the pairs share a square: the joints' makings.
                if (i % 2 == 1 && random.range(0, 2) == 0) pawns[seat][i] = pawns[seat][i - 1];
            }
        auto config = twoSeats(mode, pawns);
        config.canEnterHome = {random.range(0, 2) == 1, random.range(0, 2) == 1};
        // Pairs are looked for at (0, 1) and (2, 3), the same pairs the loop above may have put on
        // one square. Pawns in base are left out, and some pairs stay unjoined on purpose, so that
        // two singles on one square are tested as well.
        if (mode == MyGameMode::Master)
            for (int seat = 0; seat < 2; ++seat)
                for (int a : {0, 2})
                    if (pawns[seat][a] >= 0 && pawns[seat][a] == pawns[seat][a + 1] && random.range(0, 3) > 0)
                        config.joints.push_back({seat, a, a + 1});
        auto client = makeClient(config);
        for (int seat = 0; seat < 2; ++seat)
            for (int i = 0; i < 4; ++i)
                for (int steps = 0; steps <= 6; ++steps) {
                    const auto& pawn = client->pawn(seat, i);
                    ASSERT_EQ(pawn.canMove(steps), movableByTheRules(pawn, steps))
                        << "board " << board << ", seat " << seat << " pawn " << i << " at " << pawn.currentPosition
                        << (pawn.isInJoint() ? " (joint)" : "") << ", steps " << steps;
                }
    }
}

// The local player's roll and the move it leads to, run until the board is at rest.
void rollAndSettle(Client& c, int v, double seconds = 3.0) {
    // No tap is sent, so this suits boards where the roll leaves a single choice: one movable
    // pawn, or one joint. The tests that use it park their other pawns on 56, or in base with a
    // roll below six.
    c.roll(v);
    c.run(seconds);
}

// Pawn 0 goes from 10 to 12, where the opponent's pawn stands as 38 on its own path. Besides
// sending it home, the capture opens the home column for seat 0 and keeps the turn, so no
// hand-over may be sent.
TEST(Landing, ClassicCaptureSendsTheLonePawnHomeAndGrantsARoll) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{10, 56, 56, 56}, {across(12), B, B, B}}));
    c->table().SetTurn();
    rollAndSettle(*c, 2);
    EXPECT_EQ(c->pos(0, 0), 12);
    EXPECT_EQ(c->pos(1, 0), -1);
    EXPECT_FALSE(c->pawn(1, 0).isOnBoard);
    EXPECT_TRUE(c->gm().playerObjects[0]->canEnterHome);
    EXPECT_TRUE(c->diceEnabled()) << "a capture grants another roll";
    EXPECT_EQ(c->count("SendFinishTurn"), 0);
    EXPECT_EQ(c->played("killedPawn"), 1);
}

TEST(Landing, ClassicTwoPawnsOfOneColourAreSafe) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{10, 56, 56, 56}, {across(12), across(12), B, B}}));
    c->table().SetTurn();
    rollAndSettle(*c, 2);
    EXPECT_EQ(c->positions(1), (std::vector<int>{across(12), across(12), B, B}));
    EXPECT_FALSE(c->gm().playerObjects[0]->canEnterHome);
    EXPECT_EQ(c->count("SendFinishTurn"), 1) << "no capture, no six: the turn passes";
}

// The attackers move 4 / 2 = 2 squares, from 10 to 12. Both victims must return to base and lose
// their joint; a joint left over in base would carry the halved, even-only roll into their next
// move.
TEST(Landing, MasterJointOnOpposingJointCapturesBoth) {
    auto config = twoSeats(MyGameMode::Master, {{10, 10, 56, 56}, {across(12), across(12), B, B}});
    config.joints = {{0, 0, 1}, {1, 0, 1}};
    auto c = makeClient(config);
    c->table().SetTurn();
    rollAndSettle(*c, 4);  // the joint moves half the roll; both pawns move automatically
    EXPECT_EQ(c->positions(0), (std::vector<int>{12, 12, 56, 56}));
    EXPECT_EQ(c->positions(1), (std::vector<int>{B, B, B, B}));
    EXPECT_FALSE(c->pawn(1, 0).isInJoint());
    EXPECT_FALSE(c->pawn(1, 1).isInJoint());
    EXPECT_TRUE(c->pawn(0, 0).isInJoint()) << "the capturing joint stays a joint";
    EXPECT_TRUE(c->diceEnabled());
}

// The pawn lands on 5 + 3 = 8 beside a single opposing pawn, which would be a capture on an
// ordinary square. Both stay, and the sound tells which rule was applied.
TEST(Landing, SafeSquareProtectsAndPlaysItsSound) {
    // Our path index 8 is a safe square.
    auto c = makeClient(twoSeats(MyGameMode::Master, {{5, 56, 56, 56}, {across(8), B, B, B}}));
    c->table().SetTurn();
    rollAndSettle(*c, 3);
    EXPECT_EQ(c->pos(0, 0), 8);
    EXPECT_EQ(c->pos(1, 0), across(8));
    EXPECT_EQ(c->played("protectedPlace"), 1);
    EXPECT_EQ(c->played("killedPawn"), 0);
}

TEST(Joints, FormOnAnOrdinarySquareInMasterOnly) {
    for (MyGameMode mode : {MyGameMode::Master, MyGameMode::Classic}) {
        auto c = makeClient(twoSeats(mode, {{10, 12, 56, 56}, {B, B, B, B}}));
        c->table().SetTurn();
        // With a 2 both the pawn on 10 and the one on 12 can move, so the game waits for a choice.
        // The 0.6 s let the dice animation end before the tap picks pawn 0, which then joins pawn
        // 1 on 12.
        c->roll(2);
        c->run(0.6);
        c->tap(0);
        c->run(2.0);
        bool master = mode == MyGameMode::Master;
        EXPECT_EQ(c->pawn(0, 0).isInJoint(), master);
        if (master) {
            EXPECT_TRUE(c->pawn(0, 0).mainInJoint) << "the arriving pawn is the main pawn";
            EXPECT_FALSE(c->pawn(0, 1).mainInJoint);
            // In a joint the pawn that was there first swaps its single top for the multiple one;
            // exactly one of the two tops is active.
            EXPECT_TRUE(c->pawn(0, 1).pawnTopMultiple->activeSelf());
            EXPECT_FALSE(c->pawn(0, 1).pawnTop->activeSelf());
        }
    }
}

TEST(Joints, BreakOnASafeSquareAndTheTurnIsDecidedOnce) {
    // Tapping the main pawn (with other pawns movable too) and the automatic move (started from
    // the non-main pawn) must end the same way: two single pawns and one hand-over.
    for (bool tapMain : {true, false}) {
        // On the tap path, the pawns on 30 and 40 can also use the 4, which forces a choice. On
        // the automatic path the others are finished and the joint is all that can move. Either
        // way it goes 11 + 4 / 2 = 13, a safe square.
        std::array<int, 4> mine = tapMain ? std::array<int, 4>{11, 11, 30, 40} : std::array<int, 4>{11, 11, 56, 56};
        auto config = twoSeats(MyGameMode::Master, {mine, {B, B, B, B}});
        config.joints = {{0, 0, 1}};
        auto c = makeClient(config);
        c->table().SetTurn();
        c->roll(4);
        c->run(0.6);
        if (tapMain) c->tap(0);
        c->run(3.0);
        EXPECT_EQ(c->pos(0, 0), 13);
        EXPECT_EQ(c->pos(0, 1), 13);
        EXPECT_FALSE(c->pawn(0, 0).isInJoint());
        EXPECT_FALSE(c->pawn(0, 1).isInJoint());
        EXPECT_TRUE(c->pawn(0, 0).pawnTop->activeSelf());
        // Two pawns arrive together, and if each settled the turn for itself the count would be 2
        // and the next seat would be skipped.
        EXPECT_EQ(c->count("SendFinishTurn"), 1) << (tapMain ? "tap on main" : "automatic");
    }
}

TEST(Finishing, ExactCountFinishesAndRollsAgain) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{53, 56, 56, B}, {B, B, B, B}}));
    // The counter is set to match the two pawns placed on 56. The arrival at 53 + 3 = 56 raises it
    // to 3, one short of the four that Classic needs, so the player rolls again and the game goes
    // on.
    c->gm().playerObjects[0]->finishedPawns = 2;
    c->table().SetTurn();
    rollAndSettle(*c, 3);
    EXPECT_EQ(c->pos(0, 0), 56);
    EXPECT_EQ(c->gm().playerObjects[0]->finishedPawns, 3);
    EXPECT_EQ(c->played("pawnInHome"), 1);
    EXPECT_TRUE(c->diceEnabled());
    EXPECT_EQ(c->count("FinishedGame"), 0);
}

TEST(Finishing, QuickEndsOnTheFirstPawnClassicOnTheFourth) {
    struct Case {
        MyGameMode mode;
        int alreadyFinished;
        int expectedCalls;
    };
    // The other three pawns stay in base even when three count as finished, so these cases show
    // that the end of the game is decided by the counter and not by where the pawns stand.
    for (Case k : {Case{MyGameMode::Quick, 0, 1}, Case{MyGameMode::Classic, 0, 0}, Case{MyGameMode::Classic, 3, 1},
                   Case{MyGameMode::Master, 3, 1}}) {
        auto config = twoSeats(k.mode, {{53, B, B, B}, {B, B, B, B}});
        // Quick and Master refuse any move that ends past 50 until the seat has this key. Without
        // it the pawn on 53 would stay put and no game could finish.
        config.canEnterHome = {true, false};
        auto c = makeClient(config);
        c->gm().playerObjects[0]->finishedPawns = k.alreadyFinished;
        c->table().SetTurn();
        rollAndSettle(*c, 3);
        EXPECT_EQ(c->count("FinishedGame"), k.expectedCalls) << static_cast<int>(k.mode) << " " << k.alreadyFinished;
    }
}

// Half of the 4 takes both pawns from 54 to 56. Each has to be counted, 2 + 2 = 4, yet the end of
// the game must be reported once and not once per pawn.
TEST(Finishing, AJointReachingTheEndCountsBothPawns) {
    auto config = twoSeats(MyGameMode::Master, {{54, 54, 56, 56}, {B, B, B, B}});
    config.joints = {{0, 0, 1}};
    config.canEnterHome = {true, false};
    auto c = makeClient(config);
    c->gm().playerObjects[0]->finishedPawns = 2;
    c->table().SetTurn();
    rollAndSettle(*c, 4);
    EXPECT_EQ(c->positions(0), (std::vector<int>{56, 56, 56, 56}));
    EXPECT_EQ(c->gm().playerObjects[0]->finishedPawns, 4);
    EXPECT_EQ(c->count("FinishedGame"), 1);
}

TEST(Layout, ThreePawnsOnASquareStandAroundIt) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{10, 12, 12, 56}, {B, B, B, B}}));
    c->table().SetTurn();
    c->roll(2);
    c->run(0.6);
    c->tap(0);
    c->run(1.5);
    auto* square = c->pawn(0, 0).square(12);
    Vec2 at = square->anchor();
    auto live = square->livePawns();
    // This has to stop the test on failure, because the loop below reads three entries.
    ASSERT_EQ(live.size(), 3u);
    // Offsets go by arrival order: the first two pawns stand 12 to either side of the square's
    // anchor with y + 5, the third in the middle with y - 5. All three get the same scale of 1.1.
    const Vec2 expected[3] = {{at.x - 12, at.y + 5}, {at.x + 12, at.y + 5}, {at.x, at.y - 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(live[i]->gameObject().rect().anchoredPosition, expected[i]) << i;
        EXPECT_FLOAT_EQ(live[i]->gameObject().rect().scale.x, 1.1f);
    }
    EXPECT_EQ(live[2], &c->pawn(0, 0)) << "the newcomer is last in arrival order";
}

TEST(Walk, OneSquareEveryQuarterSecondWithTheDestinationKnownAtOnce) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{10, 56, 56, 56}, {B, B, B, B}}));
    c->table().SetTurn();
    c->roll(4);
    auto& pawn = c->pawn(0, 0);
    // The position jumps to the destination when the walk begins, so its first change marks the
    // start of the walk, and the clock is read there. Four squares at 0.25 s each then give 1 s,
    // with 0.06 s allowed for whole frames.
    ASSERT_TRUE(c->e().RunUntil([&] { return pawn.currentPosition != 10; }, 2.0));
    const double started = c->e().time();
    EXPECT_EQ(pawn.currentPosition, 14) << "the destination is held while the walk plays";
    EXPECT_TRUE(pawn.isWalking());
    Vec2 target = pawn.square(14)->anchor();
    ASSERT_TRUE(c->e().RunUntil([&] { return pawn.gameObject().rect().anchoredPosition == target; }, 3.0));
    EXPECT_NEAR(c->e().time() - started, 4 * 0.25, 0.06);
}

// The frame number is written through a reference after the wait, so the variable must still
// exist, at the same address, when the coroutine resumes.
Sequence noteFrameAfter(double seconds, Engine& engine, std::uint64_t& frame) {
    co_await WaitSeconds{seconds};
    frame = engine.frameCount();
}

// Each step of a walk starts in the frame in which a wait of the step's delay, begun with the
// walk, ends: early in a run and late, with frames ending just inside and just outside the
// scheduler's tolerance of a step's time, several steps falling in one frame, the window's rate.
TEST(Walk, EachStepStartsInTheFrameAWaitOfItsDelayEnds) {
    struct Case {
        double startAt;
        double dt;
    };
    // At 0.6 s a frame, measured from the start of the walk, the steps due at 0.25 and 0.5 s share
    // the first frame, those at 0.75 and 1 s the second, and the one at 1.25 s falls in the third.
    // The offsets of 3e-10 add up from frame to frame, so later steps are further from their exact
    // time than early ones.
    const Case cases[] = {{0.3, 0.25 - 3e-10}, {4.0, 0.25 - 3e-10}, {4.0, 0.25 + 3e-10},
                          {0.3, 0.6},          {4.0, 0.6},          {7.3, 1.0 / 60}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(testing::Message() << "walk at " << tc.startAt << " s, frames of " << tc.dt << " s");
        auto c = makeClient(twoSeats(MyGameMode::Classic, {{10, 56, 56, 56}, {B, B, B, B}}));
        c->run(tc.startAt);
        auto& pawn = c->pawn(0, 0);
        // All six entries exist before the first coroutine starts, since each one holds a
        // reference to its own entry; a vector that grew later could move them.
        std::vector<std::uint64_t> waitsEnded(6, 0);
        for (int k = 0; k < 6; ++k)
            c->board().StartCoroutine(noteFrameAfter(pawn.singlePathSpeed * k, c->e(), waitsEnded[k]));
        // The walk is started directly, without dice or turn, and no frame runs between the waits
        // above and this call, so both count from the same moment.
        pawn.MoveBySteps(6);
        std::vector<std::uint64_t> stepsStarted;  // a step starts with its sound
        for (int frame = 0; frame < 200 && stepsStarted.size() < 6; ++frame) {
            c->e().Step(tc.dt);
            // One frame can start several steps, so the loop records the same frame once for each
            // new sound; a plain "if" would fall behind at 0.6 s a frame.
            while (static_cast<int>(stepsStarted.size()) < c->played("pawnMove"))
                stepsStarted.push_back(c->e().frameCount());
        }
        EXPECT_EQ(stepsStarted, waitsEnded);
        c->run(2.0);
        EXPECT_EQ(pawn.gameObject().rect().anchoredPosition, pawn.square(16)->anchor());
    }
}

// Without drawing, the steps before a walk's last are put straight at their ends; the walk must
// still arrive in the same frame, at the same place, with the same capture and the same table
// calls afterwards, and the victim's walk back end in the same frame and place, as when every
// frame is drawn.
TEST(Walk, ArrivesInTheSameFrameAndPlaceWhetherFramesAreDrawnOrNot) {
    // The fields are compared for exact equality between the two runs, floats included, so a walk
    // that ends a rounding error away from the drawn one fails.
    struct Outcome {
        std::uint64_t arrivalFrame = 0, victimSettledFrame = 0;
        Vec2 atArrival, moverAfter, victimAfter;
        std::vector<std::string> calls;
    };
    const auto play = [](double startAt, double dt, bool drawn) {
        // The opponent's pawn at its path index 30 stands on our index 4; ours walks there from 1.
        auto c = makeClient(twoSeats(MyGameMode::Classic, {{1, 56, 56, 56}, {30, B, B, B}}));
        // The hook does nothing; its presence is what makes the engine count frames as drawn.
        // Without it the run takes the shortcut for undrawn frames.
        if (drawn) c->e().setRenderHook([] {});
        c->run(startAt);
        c->table().SetTurn();
        c->roll(3);
        auto& mover = c->pawn(0, 0);
        auto& victim = c->pawn(1, 0);
        Outcome out;
        // The victim leaves index 30 in the frame the mover lands on it, so the end of this loop
        // is the arrival frame. The limit of 2000 frames keeps a broken walk from hanging the
        // test.
        for (int frame = 0; frame < 2000 && victim.currentPosition == 30; ++frame) c->e().Step(dt);
        out.arrivalFrame = c->e().frameCount();
        out.atArrival = mover.gameObject().rect().anchoredPosition;
        // The victim walks back and slides home: the frame its place last changed.
        for (int frame = 0; frame < 2000 && c->e().time() < startAt + 6.0; ++frame) {
            // Each change of place overwrites the last one recorded, so what remains is the frame
            // in which the victim came to rest. Both runs go on to the same time, so their table
            // calls cover the same span.
            const Vec2 before = victim.gameObject().rect().anchoredPosition;
            c->e().Step(dt);
            if (victim.gameObject().rect().anchoredPosition != before) out.victimSettledFrame = c->e().frameCount();
        }
        out.moverAfter = mover.gameObject().rect().anchoredPosition;
        out.victimAfter = victim.gameObject().rect().anchoredPosition;
        out.calls = c->table().calls;
        return out;
    };
    const std::pair<double, double> cases[] = {{0.3, 0.25}, {4.0, 0.25 - 3e-10}, {0.3, 1.0 / 60}, {2.0, 0.6}};
    for (const auto& [startAt, dt] : cases) {
        SCOPED_TRACE(testing::Message() << "walk at " << startAt << " s, frames of " << dt << " s");
        const Outcome drawn = play(startAt, dt, true), headless = play(startAt, dt, false);
        EXPECT_EQ(headless.arrivalFrame, drawn.arrivalFrame);
        EXPECT_EQ(headless.atArrival, drawn.atArrival);
        EXPECT_EQ(headless.moverAfter, drawn.moverAfter);
        EXPECT_EQ(headless.victimAfter, drawn.victimAfter);
        EXPECT_EQ(headless.victimSettledFrame, drawn.victimSettledFrame);
        EXPECT_EQ(headless.calls, drawn.calls);
    }
}

TEST(Layout, PawnsLowerOnTheScreenAreDrawnOverHigherOnes) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{10, 20, 40, 1}, {5, 15, 33, B}}));
    c->table().SetTurn();
    c->roll(3);
    c->run(0.6);
    c->tap(3);
    c->run(2.0);
    std::vector<SceneObject*> pawns;
    for (int seat = 0; seat < 2; ++seat)
        for (int i = 0; i < 4; ++i) pawns.push_back(&c->pawn(seat, i).gameObject());
    // A larger y is lower on the screen and needs the higher sibling index. Pairs whose heights
    // differ by no more than 1 are left out, so the test says nothing about near ties.
    for (auto* a : pawns)
        for (auto* b : pawns)
            if (a->rect().anchoredPosition.y + 1 < b->rect().anchoredPosition.y) {
                EXPECT_LT(a->siblingIndex(), b->siblingIndex()) << a->name() << " under " << b->name();
            }
}

TEST(Layout, ReorderAfterAMoveLeavesTheWholeSiblingListAsSendingEachPawnBackInTurn) {
    // Whatever the pawns' order among their siblings before the move, and wherever other objects
    // stand among them, afterwards the pawns lead the list lowest on the screen last (ties in
    // the pawns' own order) and the other objects keep their order behind them.
    enum class Start { AsBuilt, Reversed, OtherFirst, OtherAmongPawns, OtherLast };
    for (Start start : {Start::AsBuilt, Start::Reversed, Start::OtherFirst, Start::OtherAmongPawns, Start::OtherLast}) {
        SCOPED_TRACE(static_cast<int>(start));
        auto c = makeClient(twoSeats(MyGameMode::Classic, {{10, 20, 40, 1}, {5, 15, 33, B}}));
        auto& mover = c->pawn(0, 3);
        SceneObject* parent = mover.gameObject().parent().get();
        ASSERT_NE(parent, nullptr);
        // Sending each pawn to the front in turn leaves the last one sent in front, which reverses
        // their order.
        if (start == Start::Reversed)
            for (const ObjectRef& pawn : mover.pawnTransforms) pawn->SetAsFirstSibling();
        if (start != Start::AsBuilt && start != Start::Reversed) {
            for (const char* name : {"other A", "other B"}) {
                ObjectRef other = c->e().CreateObject(name, parent->ref());
                if (start == Start::OtherFirst) other->SetAsFirstSibling();
                if (start == Start::OtherAmongPawns) other->SetSiblingIndex(3);
            }
        }
        // Taken after the other objects are placed and before the move, as it is their order at
        // this point that has to survive. For OtherFirst that is B before A, because B was sent to
        // the front later.
        std::vector<ObjectId> others;
        for (ObjectId id : parent->childIds())
            if (std::none_of(mover.pawnTransforms.begin(), mover.pawnTransforms.end(),
                             [id](const ObjectRef& pawn) { return pawn.id() == id; }))
                others.push_back(id);

        c->table().SetTurn();
        c->roll(3);
        c->run(0.6);
        c->tap(3);
        c->run(2.0);
        ASSERT_EQ(mover.currentPosition, 4);

        // The sort has to be stable, since pawns of equal height are ordered by their place in
        // pawnTransforms.
        std::vector<ObjectRef> lowestFirst = mover.pawnTransforms;
        std::stable_sort(lowestFirst.begin(), lowestFirst.end(), [](const ObjectRef& a, const ObjectRef& b) {
            return a->rect().anchoredPosition.y > b->rect().anchoredPosition.y;
        });
        // Reading the sorted list backwards copies the effect of sending each pawn to the front in
        // turn. Heights 30, 10, 20 sort to 30, 20, 10 and end as 10, 20, 30, the lowest on the
        // screen last. Tied pawns come out in the reverse of their own order.
        std::vector<ObjectId> expected;
        for (auto it = lowestFirst.rbegin(); it != lowestFirst.rend(); ++it) expected.push_back(it->id());
        expected.insert(expected.end(), others.begin(), others.end());
        EXPECT_EQ(parent->childIds(), expected);
    }
}

TEST(Layout, ReorderTiesEqualHeightsWhateverTheirSignAndSurvivesANaN) {
    // The reorder compares heights as integers: -0 must still tie with 0 (ties go by the pawns'
    // own order), negative heights must sort below positive ones, and a NaN height, which no
    // comparison orders, must still leave every pawn leading the sibling list.
    const float nan = std::nanf("");
    const std::vector<std::array<float, 4>> cases = {
        {-0.0f, 0.0f, -40.0f, -40.0f}, {0.0f, -0.0f, 300.0f, -1e-30f}, {nan, 5.0f, -5.0f, nan}};
    for (const auto& heights : cases) {
        SCOPED_TRACE(heights[0]);
        auto c = makeClient(twoSeats(MyGameMode::Classic, {{10, 20, 40, 1}, {5, 15, 33, B}}));
        auto& mover = c->pawn(0, 3);
        c->table().SetTurn();
        c->roll(3);
        c->run(0.6);
        // The heights are set after the roll and before the tap, so the reorder that follows the
        // move is the one that sees them.
        for (int i = 0; i < 4; ++i) c->pawn(1, i).UpdatePosition({40.0f * i, heights[i]});
        c->tap(3);
        c->run(1.0);
        ASSERT_EQ(mover.currentPosition, 4);
        ASSERT_FALSE(mover.isWalking());
        const std::vector<ObjectId>& kids = mover.gameObject().parent()->childIds();
        const std::size_t n = mover.pawnTransforms.size();
        ASSERT_GE(kids.size(), n);
        std::vector<ObjectRef> lowestFirst = mover.pawnTransforms;
        // A NaN breaks the ordering that std::stable_sort requires, so no expected list can be
        // built here. The check falls back to each pawn being somewhere among the first n
        // siblings.
        if (std::isnan(heights[0])) {
            for (const ObjectRef& pawn : lowestFirst)
                EXPECT_NE(std::find(kids.begin(), kids.begin() + static_cast<std::ptrdiff_t>(n), pawn.id()),
                          kids.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
        }
        std::stable_sort(lowestFirst.begin(), lowestFirst.end(), [](const ObjectRef& a, const ObjectRef& b) {
            return a->rect().anchoredPosition.y > b->rect().anchoredPosition.y;
        });
        std::vector<ObjectId> expected;
        for (auto it = lowestFirst.rbegin(); it != lowestFirst.rend(); ++it) expected.push_back(it->id());
        // The comparison covers the first n siblings, the pawns' part of the list; objects behind
        // them are not looked at.
        EXPECT_EQ(std::vector<ObjectId>(kids.begin(), kids.begin() + static_cast<std::ptrdiff_t>(n)), expected);
    }
}

TEST(Capture, VictimIsInBaseAtOnceAndWalksBackInFastSteps) {
    // The opponent's pawn at its path index 30 stands on our index 4.
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{1, 56, 56, 56}, {30, B, B, B}}));
    c->table().SetTurn();
    c->roll(3);
    auto& victim = c->pawn(1, 0);
    // Run to the capture.
    ASSERT_TRUE(c->e().RunUntil([&] { return victim.currentPosition != 30; }, 3.0));
    const double captured = c->e().time();
    EXPECT_EQ(victim.currentPosition, -1);
    EXPECT_FALSE(victim.isOnBoard);
    // Steps start 0.05 s apart: square 20 (ten back) is reached about half a second later,
    // not 2.5 s later as at walking pace.
    Vec2 square20 = victim.square(20)->anchor();
    // The pawn is seen at frame ends and may be between two squares, so coming within 20 units
    // counts as reaching the square.
    auto near = [&](Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y) < 20; };
    ASSERT_TRUE(c->e().RunUntil([&] { return near(victim.gameObject().rect().anchoredPosition, square20); }, 3.0));
    EXPECT_NEAR(c->e().time() - captured, 0.5, 0.15);
    // The way back is 30 squares at 0.05 s, about 1.5 s, followed by the slide into base; the
    // limit of 2.3 s leaves room for the slide.
    ASSERT_TRUE(c->e().RunUntil([&] { return victim.gameObject().rect().anchoredPosition == victim.initPosition; }, 3.0));
    EXPECT_LT(c->e().time() - captured, 2.3);
    EXPECT_EQ(c->played("pawnMove"), 3) << "three steps forward; the walk back makes no step sound";
}

TEST(Capture, APawnLeavingBaseDuringItsWalkBackStaysOnTheBoard) {
    auto c = makeClient(twoSeats(MyGameMode::Classic, {{1, 56, 56, 56}, {50, B, B, B}}));
    auto& victim = c->pawn(1, 0);
    // At 0.05 s a square the walk from 50 takes about 2.5 s, so it is still playing when the pawn
    // leaves base 0.3 s later. The 3 s that follow outlast it: a walk that was not stopped would
    // have time to drag the pawn back into base and fail the checks.
    victim.GoToInitPosition(false);  // back from 50: a long walk
    c->run(0.3);
    victim.GoToStartPosition();      // the owner's six, while the walk back still plays
    c->run(3.0);
    EXPECT_EQ(victim.currentPosition, 0);
    EXPECT_EQ(victim.gameObject().rect().anchoredPosition, victim.square(0)->anchor());
}

}  // namespace
}  // namespace ludo::test
