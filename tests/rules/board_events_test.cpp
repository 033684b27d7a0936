// Board events 50-52: replay on the receiver, what the local player sends, and what is dropped.
#include "rules_fixture.h"

namespace ludo::test {
namespace {

// Path position of a pawn still in its base. On the board, positions run from 0 at the seat's own
// start square to 56 at the finish.
constexpr int B = -1;

// The outer index of pawns is the seat and the inner one the pawn number, so pawns[1][2] is pawn 2
// of seat 1. Seat 0 is the local one unless a test changes localSeat afterwards.
MatchConfig fourSeats(MyGameMode mode, std::vector<std::array<int, 4>> pawns) {
    MatchConfig c;
    c.mode = mode;
    c.seats = {"AAA", "BBB", "CCC", "DDD"};
    c.localSeat = 0;
    c.pawns = std::move(pawns);
    return c;
}

TEST(BoardEvents, MoveFromBaseReachesTheStartSquare) {
    auto c = makeClient(fourSeats(MyGameMode::Classic, {{B, B, B, B}, {B, B, B, B}, {B, B, B, B}, {B, B, B, B}}));
    // The table and the game manager each hold whose turn it is, so both are set to the sending
    // seat before the event arrives.
    c->table().current = 3;
    c->gm().currentPlayer = c->gm().playerObjects[3];
    // A PawnMove content is pawn;seat;roll: pawn 1 of seat 3 moves on a six. From base the six
    // does not count as distance, so the pawn ends on 0 and not on 5.
    c->receive(3, EnumGame::PawnMove, "1;3;6");
    c->run(1.0);
    EXPECT_EQ(c->pos(3, 1), 0);
    EXPECT_TRUE(c->pawn(3, 1).isOnBoard);
    EXPECT_EQ(c->count("SendFinishTurn"), 0) << "the remote client continues its own turn";
    EXPECT_EQ(c->table().calls.back(), "restartTimer");
}

TEST(BoardEvents, JointMoveHalvesOnTheReceiver) {
    auto config = fourSeats(MyGameMode::Master, {{B, B, B, B}, {B, 20, 20, B}, {B, B, B, B}, {B, B, B, B}});
    config.joints = {{1, 1, 2}};
    auto c = makeClient(config);
    c->table().current = 1;
    c->gm().currentPlayer = c->gm().playerObjects[1];
    // The event carries the full roll of 4 and names one pawn of the joint. The receiver halves it
    // itself, so pawns 1 and 2 both go from 20 to 22. If the sender halved it as well, they would
    // stop at 21.
    c->receive(1, EnumGame::PawnMove, "2;1;4");
    c->run(1.5);
    EXPECT_EQ(c->positions(1), (std::vector<int>{B, 22, 22, B}));
    EXPECT_TRUE(c->pawn(1, 1).isInJoint());
}

TEST(BoardEvents, RemoveSendsThePawnHome) {
    auto config = fourSeats(MyGameMode::Classic, {{B, B, 30, B}, {B, B, B, B}, {B, B, B, B}, {B, B, B, B}});
    config.localSeat = 1;  // the event must come from seat 0's own client
    auto c = makeClient(config);
    // PawnRemove puts the seat first, seat;pawn, the reverse of PawnMove. Position and isOnBoard
    // are checked without running any frames, so both must change while the event is handled.
    c->receive(0, EnumGame::PawnRemove, "0;2");
    EXPECT_EQ(c->pos(0, 2), -1);
    EXPECT_FALSE(c->pawn(0, 2).isOnBoard);
}

TEST(BoardEvents, RemoteRollIsShownButOffersNothing) {
    auto c = makeClient(fourSeats(MyGameMode::Classic, {{B, B, B, B}, {B, B, B, B}, {20, B, B, B}, {B, B, B, B}}));
    c->table().current = 2;
    c->gm().currentPlayer = c->gm().playerObjects[2];
    // DiceRoll is value;seat. The timers pause and the steps are stored as the event arrives,
    // while the face and the timer restart are checked after the animation has had a second to
    // play.
    c->receive(2, EnumGame::DiceRoll, "6;2");
    EXPECT_EQ(c->table().calls, (std::vector<std::string>{"PauseTimers"}));
    EXPECT_EQ(c->board().steps, 6);
    c->run(1.0);
    EXPECT_EQ(c->dice(2).shownFace(), 6);
    EXPECT_EQ(c->count("restartTimer"), 1);
    // A six would let a pawn leave base or move the one on 20, yet no pawn may become tappable
    // here, because choosing the move belongs to the client that rolled.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(c->tappable(2, i));
    EXPECT_TRUE(c->board().botPawns.empty()) << "no resolution for a remote roll";
}

TEST(BoardEvents, RollValueAboveSixShowsOne) {
    auto c = makeClient(fourSeats(MyGameMode::Classic, {}));
    // A roll outside 1 to 6 is not dropped the way a move value of 7 is. It is replaced by 1, both
    // in the face shown and in the stored step, so the two cannot disagree.
    c->receive(1, EnumGame::DiceRoll, "9;1");
    c->run(1.0);
    EXPECT_EQ(c->dice(1).shownFace(), 1);
    EXPECT_EQ(c->dice(1).dice_step.GetValue(), 1);
}

// One event that must be refused. The sender is a seat number, and it can differ from the seat
// named in the content.
struct DroppedCase {
    const char* name;
    EnumGame code;
    const char* content;
    int sender;
};

class DroppedEvents : public ::testing::TestWithParam<DroppedCase> {};

TEST_P(DroppedEvents, ChangeNothingAndWarn) {
    const DroppedCase& k = GetParam();
    // The pawns on 10 and 54 make a wrongly accepted event visible: "0;1;4x" read as a 4 would
    // move pawn 0 to 14, and a removal would send it to -1.
    auto c = makeClient(fourSeats(MyGameMode::Classic, {{B, B, B, B}, {10, B, B, 54}, {B, B, B, B}, {B, B, B, B}}));
    c->table().current = 1;
    c->gm().currentPlayer = c->gm().playerObjects[1];
    // The capture has to exist before the event is received, since the warning is logged while the
    // event is handled.
    LogCapture log(c->e().log());
    c->receive(k.sender, k.code, k.content);
    c->run(2.0);
    EXPECT_EQ(c->positions(1), (std::vector<int>{10, B, B, 54}));
    EXPECT_TRUE(c->table().calls.empty());
    EXPECT_EQ(c->dice(1).shownFace(), 0);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "Dropped board event"));
}

// The first seven contents are malformed as text. The next ones parse but name seat 4 or -1, pawn
// 4 or 7, or a roll of 7. "3;1;5" has valid fields, but 54 + 5 = 59 lies past the finish at 56.
// The last three are well formed and come from a seat other than the one they name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedEvents,
    ::testing::Values(DroppedCase{"Empty", EnumGame::DiceRoll, "", 1},
                      DroppedCase{"TooFewFields", EnumGame::PawnMove, "0;1", 1},
                      DroppedCase{"TooManyFields", EnumGame::DiceRoll, "6;1;0", 1},
                      DroppedCase{"NotNumeric", EnumGame::DiceRoll, "six;1", 1},
                      DroppedCase{"TrailingText", EnumGame::PawnMove, "0;1;4x", 1},
                      DroppedCase{"Spaces", EnumGame::PawnMove, "0; 1;4", 1},
                      DroppedCase{"EmptyField", EnumGame::PawnMove, "0;;4", 1},
                      DroppedCase{"SeatOutOfRange", EnumGame::DiceRoll, "6;4", 1},
                      DroppedCase{"NegativeSeat", EnumGame::PawnRemove, "-1;0", 1},
                      DroppedCase{"PawnOutOfRange", EnumGame::PawnMove, "4;1;6", 1},
                      DroppedCase{"RemovePawnOutOfRange", EnumGame::PawnRemove, "1;7", 1},
                      DroppedCase{"MoveValueOutOfRange", EnumGame::PawnMove, "0;1;7", 1},
                      DroppedCase{"MoveOffThePath", EnumGame::PawnMove, "3;1;5", 1},
                      DroppedCase{"RollForAnotherSeat", EnumGame::DiceRoll, "6;1", 2},
                      DroppedCase{"MoveForAnotherSeat", EnumGame::PawnMove, "0;1;3", 3},
                      DroppedCase{"RemoveAnotherSeatsPawn", EnumGame::PawnRemove, "1;0", 2}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The second argument is the exact number of fields, so "1;2;3" fails when two are asked for. A
// minus sign is accepted, which means a negative seat gets through the parser and must be refused
// by a later range check. Plus signs, blanks, hex, fractions, empty fields and numbers too large
// for an int are refused here.
TEST(BoardEvents, FieldParserAcceptsOnlyDecimalFields) {
    EXPECT_EQ(parseBoardEventFields("3;0;4", 3), (std::vector<int>{3, 0, 4}));
    EXPECT_EQ(parseBoardEventFields("-1;2", 2), (std::vector<int>{-1, 2}));
    for (const char* bad : {"", ";", "1;", ";1", "1;2;", "+1;2", "1 ;2", "0x1;2", "1.5;2", "99999999999;1", "1;2;3"})
        EXPECT_EQ(parseBoardEventFields(bad, 2), std::nullopt) << bad;
}

TEST(BoardEvents, RandomContentNeverBreaksTheBoard) {
    auto config = fourSeats(MyGameMode::Master, {{5, 20, 20, 54}, {B, 30, 30, 1}, {56, 2, B, B}, {B, B, 49, 12}});
    config.joints = {{0, 1, 2}, {1, 1, 2}};
    auto c = makeClient(config);
    // The fixed seed makes a failure repeatable with the same 3000 events.
    Random r(3);
    const std::string alphabet = "0123456789;;;-x ";
    for (int i = 0; i < 3000; ++i) {
        std::string content;
        // The upper bound of range is exclusive, so lengths run from 0 to 8. Three of the 16
        // characters are semicolons, which raises the share of contents with the right number of
        // fields.
        for (int n = r.range(0, 9); n > 0; --n) content += alphabet[r.range(0, static_cast<int>(alphabet.size()))];
        auto code = static_cast<EnumGame>(r.range(50, 53));
        // inject takes an actor number and not a seat. The draw gives 1 to 5, and the code is 50,
        // 51 or 52.
        c->network->inject(r.range(1, 6), eventCode(code), content);
        // Time advances on one iteration in fifty, so many events arrive on top of moves and rolls
        // that are still playing.
        if (i % 50 == 0) c->run(0.5);
    }
    c->run(5.0);
    for (int seat = 0; seat < 4; ++seat)
        for (int p : c->positions(seat)) EXPECT_TRUE(p >= -1 && p <= 56);
}

TEST(BoardEvents, OtherCodesAreLeftToTheTable) {
    auto c = makeClient(fourSeats(MyGameMode::Classic, {}));
    LogCapture log(c->e().log());
    // The content is garbage on purpose: if the board handler tried to read this event, it would
    // log the warning that the test rules out.
    c->network->inject(c->network->actorOf("BBB"), eventCode(EnumPhoton::NextPlayerTurn), "garbage");
    EXPECT_FALSE(log.contains(LogLevel::Warning, "Dropped board event"));
}

TEST(BoardEvents, UnknownSenderIsDropped) {
    auto c = makeClient(fourSeats(MyGameMode::Classic, {}));
    LogCapture log(c->e().log());
    // The content alone would be a valid roll for seat 1. It is refused because actor 99 maps to
    // no seat, and the die keeps its step of 0.
    c->network->inject(99, eventCode(EnumGame::DiceRoll), "6;1");
    EXPECT_EQ(c->dice(1).dice_step.GetValue(), 0);
    EXPECT_TRUE(log.contains(LogLevel::Warning, "not the sender's own"));
}

}  // namespace
}  // namespace ludo::test
