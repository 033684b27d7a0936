// Whole games: two clients exchanging board events keep identical boards, and a seeded scripted
// game always plays out the same way (the golden hash changes only when the rules change).
#include <cstdint>

#include "rules_fixture.h"

namespace ludo::test {
namespace {

// A snapshot of what must agree between clients. It holds rules state and no screen positions, so
// animation timing cannot make two equal boards differ.
struct BoardState {
    std::vector<std::vector<int>> positions;
    std::vector<std::vector<int>> joints;
    std::vector<bool> canEnterHome;
    friend bool operator==(const BoardState&, const BoardState&) = default;
};

BoardState stateOf(Client& c) {
    BoardState s;
    const int n = static_cast<int>(c.gm().playerObjects.size());
    for (int seat = 0; seat < n; ++seat) {
        s.positions.push_back(c.positions(seat));
        // Both pawns of a joint know each other, so the joint is recorded from its main pawn
        // alone, as seat, main pawn, partner. That also makes the comparison fail when two clients
        // disagree on which pawn is the main one.
        for (int i = 0; i < 4; ++i)
            if (c.pawn(seat, i).isInJoint() && c.pawn(seat, i).mainInJoint)
                s.joints.push_back({seat, i, c.pawn(seat, i).partner()->index});
        s.canEnterHome.push_back(c.gm().playerObjects[seat]->canEnterHome);
    }
    return s;
}

// A pawn takes its destination as its position when the walk starts, while captures and joints
// follow on arrival. Snapshots are therefore taken once no pawn is walking.
bool anyWalking(Client& c) {
    const int n = static_cast<int>(c.gm().playerObjects.size());
    for (int seat = 0; seat < n; ++seat)
        for (int i = 0; i < 4; ++i)
            if (c.pawn(seat, i).isWalking()) return true;
    return false;
}

// The local player's policy: roll when allowed, tap the lowest tappable pawn.
void act(Client& c) {
    if (c.table().over || c.table().current != c.match.myIndex) return;
    // Rolling comes before tapping and ends the call, so a call makes at most one input. The loop
    // below does nothing while no pawn is tappable, for example during the roll animation.
    if (c.diceEnabled()) {
        c.dice(c.match.myIndex).gameObject().GetComponent<Button>()->Click();
        return;
    }
    for (int i = 0; i < 4; ++i)
        if (c.tappable(c.match.myIndex, i)) {
            c.tap(i);
            return;
        }
}

// Delays are appended to the caller's vector and the dice are returned. The upper bound of 7 is
// exclusive, giving faces 1 to 6, and one of each face is added at the end so that none can be
// missing.
std::vector<int> script(std::uint64_t seed, std::vector<float>& delays) {
    Random r(seed);
    std::vector<int> dice;
    for (int i = 0; i < 100; ++i) dice.push_back(r.range(1, 7));
    for (int face = 1; face <= 6; ++face) dice.push_back(face);
    for (int i = 0; i < 100; ++i) delays.push_back(r.range(1.25f, 1.5f));
    return dice;
}

MatchConfig gameConfig(MyGameMode mode, std::vector<std::string> seats, int local, int bet) {
    MatchConfig c;
    c.mode = mode;
    c.seats = std::move(seats);
    c.localSeat = local;
    c.paid = bet > 0;
    c.bet = bet;
    // The seed is fixed, so two clients built from this function hold the same bot dice and
    // delays.
    c.botDice = script(99, c.botDelays);
    c.handOver = true;
    c.firstTurn = 0;
    return c;
}

class TwoClients : public ::testing::TestWithParam<MyGameMode> {};

TEST_P(TwoClients, KeepIdenticalBoardsAfterEveryMove) {
    // Two humans and a bot at a 50 table: the bot's planned-capture draw is random there.
    const std::vector<std::string> seats{"AAA", "BBB", "_BOT2"};
    auto network = std::make_shared<InProcessBoardNetwork>();
    // The clients share one network but have different random seeds, 11 and 22. Anything drawn at
    // random on one side has to reach the other through events, or the boards drift apart.
    auto a = makeClient(gameConfig(GetParam(), seats, 0, 50), network, 11);
    auto b = makeClient(gameConfig(GetParam(), seats, 1, 50), network, 22);
    a->table().SetTurn();
    b->table().SetTurn();

    int compared = 0;
    BoardState last = stateOf(*a);
    // The game may run for at most 24,000 frames, so a stuck turn ends the loop instead of hanging
    // the test.
    for (int frame = 0; frame < 60 * 400 && !(a->table().over && b->table().over); ++frame) {
        act(*a);
        act(*b);
        a->e().Step();
        b->e().Step();
        // One client can still be animating when the other has come to rest, so both have to stand
        // still before they are compared.
        if (anyWalking(*a) || anyWalking(*b)) continue;
        BoardState sa = stateOf(*a);
        // Frames in which nothing changed are skipped, which makes compared a count of board
        // changes and not of frames.
        if (sa == last) continue;
        BoardState sb = stateOf(*b);
        if (!(sa == sb)) {
            // The receiver may be one frame behind the sender; give it that frame.
            a->e().Step();
            b->e().Step();
            sa = stateOf(*a);
            sb = stateOf(*b);
        }
        // ASSERT stops at the first difference. Later boards would differ as a consequence and
        // hide the move that caused it.
        ASSERT_EQ(sa.positions, sb.positions) << "after " << compared << " moves, frame " << frame;
        ASSERT_EQ(sa.joints, sb.joints);
        ASSERT_EQ(sa.canEnterHome, sb.canEnterHome);
        last = sa;
        ++compared;
    }
    // Without this check, a game that stalled early would pass with hardly anything compared.
    EXPECT_GT(compared, 60);
    EXPECT_EQ(a->table().current, b->table().current);
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoClients, ::testing::Values(MyGameMode::Classic, MyGameMode::Master, MyGameMode::Quick),
                         [](const auto& testCase) {
                             return std::string(testCase.param == MyGameMode::Classic  ? "Classic"
                                                : testCase.param == MyGameMode::Master ? "Master"
                                                                                   : "Quick");
                         });

// FNV-1a over the four bytes of v, lowest byte first. The cast to unsigned comes before the shift,
// so -1 for a pawn in base always gives four 0xff bytes. The shift binds tighter than the mask, so
// one byte is mixed in per round.
std::uint64_t fnv(std::uint64_t h, int v) {
    for (int i = 0; i < 4; ++i) {
        h ^= static_cast<std::uint32_t>(v) >> (8 * i) & 0xff;
        h *= 1099511628211ull;
    }
    return h;
}

TEST(Determinism, SeededScriptedBotGameHashesToAFixedValue) {
    // Client seed 2024, the dice script of seed 99 and the fixed policy in act together determine
    // the game. Changing any of them changes the hash without any change to the rules.
    auto c = makeClient(gameConfig(MyGameMode::Classic, {"AAA", "_BOT1", "_BOT2", "_BOT3"}, 0, 0), {}, 2024);
    c->table().SetTurn();
    std::uint64_t h = 1469598103934665603ull;
    BoardState last = stateOf(*c);
    int moves = 0;
    for (int frame = 0; frame < 60 * 4000 && !c->table().over; ++frame) {
        act(*c);
        c->e().Step();
        if (anyWalking(*c)) continue;
        BoardState s = stateOf(*c);
        if (s == last) continue;
        // Positions are hashed seat by seat and then the joints, after each change of the board.
        // The order in which moves happen therefore counts, and not just the final position.
        for (auto& row : s.positions)
            for (int p : row) h = fnv(h, p);
        for (auto& j : s.joints)
            for (int v : j) h = fnv(h, v);
        last = s;
        ++moves;
    }
    for (auto& seat : c->gm().playerObjects) h = fnv(h, seat->finishedPawns);
    // This is checked apart from the hash, so a game cut off by the frame limit is reported as
    // such and not just as a different number.
    EXPECT_TRUE(c->table().over) << "the game is played to its end";
    EXPECT_GT(moves, 100);
    EXPECT_EQ(h, 15514926237897681860ull) << "moves " << moves;
}

}  // namespace
}  // namespace ludo::test
