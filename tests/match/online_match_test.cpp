/*
 * Plays whole online matches in the OnlineMatch simulator and checks that the clients' tables
 * agree. Each test builds a MatchPlan, starts the match and drives it with runUntil, which takes a
 * condition and a time limit. Results are then read straight from the clients' scene objects,
 * mostly through table(). Steps that later lines depend on use ASSERT, so a match that fails to
 * start or reach a state ends the test there.
 */
#include <gtest/gtest.h>

#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "match/game_finish_window_controller.h"
#include "match/game_gui_controller.h"
#include "match/player_avatar_controller.h"
#include "platform/services/room_service.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_pawn_controller.h"
#include "tools/sim/online_match.h"

using namespace ludo;

namespace {

// A call that names just seats and humans gets a Classic match with no bet and seed 3.
MatchPlan plan(int seats, int humans, MyGameMode mode = MyGameMode::Classic, int bet = 0, std::uint64_t seed = 3) {
    MatchPlan s;
    s.seats = seats;
    s.humans = humans;
    s.mode = mode;
    s.bet = bet;
    s.seed = seed;
    return s;
}

// The reference points into the running match, so it follows later steps and must not outlive the
// match. The client index has to be below clients().size().
GameGUIController& table(OnlineMatch& m, std::size_t client) { return *m.clients()[client]->scene.table; }

// Keeps the order of that client's own playerObjects, so comparing two results checks the seating
// order as well as the ids.
std::vector<std::string> seatIds(OnlineMatch& m, std::size_t client) {
    std::vector<std::string> ids;
    for (const auto& seat : table(m, client).playerObjects) ids.push_back(seat->id);
    return ids;
}

}  // namespace

TEST(OnlineMatch, EveryClientBuildsTheSameSeatListAndStartsTogether) {
    OnlineMatch match(plan(4, 2, MyGameMode::Classic, 50));
    ASSERT_TRUE(match.start()) << match.error();
    // Both tables must be ready before they are compared; until then one client may still be
    // filling its seats.
    ASSERT_TRUE(match.runUntil([&] { return table(match, 0).AllPlayersReady && table(match, 1).AllPlayersReady; }, 5));
    EXPECT_EQ(seatIds(match, 0), seatIds(match, 1));
    EXPECT_EQ(seatIds(match, 0).size(), 4u);
    EXPECT_EQ(table(match, 0).currentPlayerIndex, table(match, 1).currentPlayerIndex);
    // 50 × 4 = 200 in the pot; the winner gets 180.
    EXPECT_EQ(table(match, 0).firstPlacePrize, 180);
    // The 20 left of the 200 pot does not go to second place.
    EXPECT_EQ(table(match, 0).secondPlacePrize, 0);
}

TEST(OnlineMatch, FullMatchesKeepEveryBoardIdenticalAndAgreeOnTheResult) {
    struct Case {
        int seats, humans;
        MyGameMode mode;
    } cases[] = {{2, 2, MyGameMode::Classic}, {4, 2, MyGameMode::Master}, {4, 3, MyGameMode::Quick},
                 {4, 4, MyGameMode::Classic}};
    for (auto c : cases) {
        OnlineMatch match(plan(c.seats, c.humans, c.mode, 0, 11));
        ASSERT_TRUE(match.start()) << match.error();
        // The outcome is kept and asserted after the consistency check, so boards that drifted
        // apart are reported even when the match never finishes.
        bool ended = match.runUntil([&] { return match.over(); }, 4 * 3600);
        std::string why;
        EXPECT_TRUE(match.consistent(&why)) << why;
        ASSERT_TRUE(ended) << "seats " << c.seats << " humans " << c.humans;
        // Every client shows the same finishing order.
        std::vector<std::string> first = match.placings();
        for (std::size_t i = 1; i < match.clients().size(); ++i) {
            std::vector<std::string> other;
            for (const auto& p : table(match, i).playersFinished) other.push_back(p->id);
            EXPECT_EQ(other, first);
        }
    }
}

TEST(OnlineMatch, AHumanLeavingDuringHisTurnHandsTheTurnOnAndSendsHisPawnsHome) {
    OnlineMatch match(plan(4, 3, MyGameMode::Classic, 0, 5));
    ASSERT_TRUE(match.start()) << match.error();
    ASSERT_TRUE(match.runUntil([&] { return table(match, 0).AllPlayersReady && table(match, 1).AllPlayersReady &&
                                            table(match, 2).AllPlayersReady; }, 5));
    // Wait until it is client 2's turn, then drop it from the room.
    auto& watcher = table(match, 0);
    // A copy of the id, so the comparisons below do not depend on the client that leaves.
    const std::string leaver = match.clients()[2]->id;
    ASSERT_TRUE(match.runUntil([&] {
        return watcher.playerObjects[static_cast<std::size_t>(watcher.currentPlayerIndex)]->id == leaver;
    }, 600));
    // Looked up while the leaver is still seated, because the checks after he leaves need his seat
    // number.
    const int leaverSeat = watcher.GetPlayerPosition(leaver);
    match.clients()[2]->room->leaveRoom();
    ASSERT_TRUE(match.runUntil([&] { return !watcher.seatPanel(leaverSeat)->Active; }, 5));
    EXPECT_NE(watcher.currentPlayerIndex, leaverSeat);
    EXPECT_TRUE(watcher.seatPanel(leaverSeat)->leftRoomObject->activeSelf());
    // Four seats less the leaver: two humans and the bot.
    EXPECT_EQ(watcher.ActivePlayersInRoom, 3);
    EXPECT_EQ(table(match, 1).currentPlayerIndex, watcher.currentPlayerIndex);
}

// The match's player menu befriends the other player and tells the room (192).
TEST(OnlineMatch, PlayerMenuAddFriendTellsTheRoomAndCloses) {
    OnlineMatch match(plan(2, 2));
    ASSERT_TRUE(match.start()) << match.error();
    int notices = 0;
    // The comparison adds 1 for code 192 and 0 for every other event, so unrelated traffic does
    // not disturb the count.
    auto token = match.clients()[1]->room->addEventHandler(
        [&](std::uint8_t code, const EventContent&, int) { notices += code == 192; });
    match.step();
    const GameSceneObjects& scene = match.clients()[0]->scene;
    scene.menuButton->GetComponent<Button>()->Click();
    ObjectRef addFriend = scene.playerMenu->child(0);
    ASSERT_TRUE(addFriend->activeInHierarchy());
    addFriend->GetComponent<Button>()->Click();
    // Both must hold at the same step: one notice received by client 1 and the menu hidden on
    // client 0.
    EXPECT_TRUE(match.runUntil([&] { return notices == 1 && !scene.playerMenu->activeInHierarchy(); }, 2));
}

TEST(OnlineMatch, BoardSignatureNamesEverySeatAndPawnPositionWhateverTheIdLength) {
    OnlineMatch match(plan(4, 0));
    ASSERT_TRUE(match.start()) << match.error();
    GameGUIController& t = table(match, 0);
    // Until a pawn is far enough along for a two-digit position.
    ASSERT_TRUE(match.runUntil([&] {
        // One pawn at 10 or beyond, in any seat, is enough.
        for (const auto& seat : t.playerObjects)
            for (const ObjectRef& pawn : seat->pawns)
                if (pawn->GetComponent<LudoPawnController>()->currentPosition >= 10) return true;
        return false;
    }, 3600));
    // Ids as the bots get them, one far longer than any real one, and an empty one.
    const std::string ids[][4] = {{"_BOT0", "_BOT1", "_BOT2", "_BOT3"},
                                  {std::string(700, 'x'), "b", std::string(200, 'y'), "d"},
                                  {"", std::string(480, 'z'), "", std::string(470, 'w')}};
    // The match is not stepped inside this loop, so the positions stay put and just the ids change
    // from row to row.
    for (const auto& row : ids) {
        std::string expected;
        for (std::size_t s = 0; s < t.playerObjects.size(); ++s) {
            t.playerObjects[s]->id = row[s];
            // Every position keeps its trailing comma: a seat "b" whose first pawns stand at 12
            // and 0 starts "b:12,0,", and a semicolon closes the seat. An empty id leaves just the
            // colon in front.
            expected += row[s] + ":";
            for (const ObjectRef& pawn : t.playerObjects[s]->pawns)
                expected += std::to_string(pawn->GetComponent<LudoPawnController>()->currentPosition) + ",";
            expected += ";";
        }
        EXPECT_EQ(OnlineMatch::boardSignature(*match.clients()[0]), expected);
    }
}
