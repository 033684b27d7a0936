/*
 * Checks how a table is set up, how turns pass, how a match ends and how chat travels. Most tests
 * start an OnlineMatch from a plan, wait until the tables are ready, then change one client's
 * state or call its table directly and watch what the other clients show. Two tests build an
 * offline scene by hand instead, which takes two steps after the load before the table can be
 * used. Timing matters throughout: a client's own changes are often checked at once, while effects
 * on another client need simulated time to arrive.
 */
#include <gtest/gtest.h>

#include "foundations/my_event_manager.h"
#include "foundations/pref_manager.h"
#include "match/auto_player.h"
#include "match/chat_window_controller.h"
#include "match/game_finish_window_controller.h"
#include "match/game_gui_controller.h"
#include "match/offline_table.h"
#include "match/player_avatar_controller.h"
#include "platform/services/services.h"
#include "platform/services/toast_service.h"
#include "rules/ludo_game_controller.h"
#include "rules/ludo_pawn_controller.h"
#include "tools/sim/online_match.h"

using namespace ludo;
using PawnColor = GameManager::PawnColor;

namespace {

// Here bet comes before mode, so a free table in another mode has to pass the 0 explicitly, as in
// plan(4, 3, 0, MyGameMode::Quick).
MatchPlan plan(int seats, int humans, int bet = 0, MyGameMode mode = MyGameMode::Classic) {
    MatchPlan s;
    s.seats = seats;
    s.humans = humans;
    s.bet = bet;
    s.mode = mode;
    s.seed = 21;
    return s;
}

GameGUIController& table(OnlineMatch& m, std::size_t i) { return *m.clients()[i]->scene.table; }
Engine& engine(OnlineMatch& m, std::size_t i) { return *m.clients()[i]->engine; }
// The cast is unchecked, so it relies on the match having installed RecordingToasts as the toast
// service of that client's engine.
RecordingToasts& toasts(OnlineMatch& m, std::size_t i) {
    return static_cast<RecordingToasts&>(*engine(m, i).Instance<Services>().toast);
}
// The whole text has to match, so a change of wording or punctuation in a toast makes these tests
// fail.
bool hasToast(OnlineMatch& m, std::size_t i, const std::string& text) {
    for (const auto& t : toasts(m, i).shown)
        if (t.text == text) return true;
    return false;
}
// A client whose scene has not been built yet has a null table and counts as not ready; testing
// the pointer first keeps table() from dereferencing it.
bool allReady(OnlineMatch& m) {
    for (std::size_t i = 0; i < m.clients().size(); ++i)
        if (!m.clients()[i]->scene.table || !table(m, i).AllPlayersReady) return false;
    return true;
}
// Destroys the object that carries the AutoPlayer, which leaves the client's human idle. Without
// an AutoPlayer it does nothing.
void stopAutoplay(OnlineMatch& m, std::size_t i) {
    if (auto* a = engine(m, i).FindObjectOfType<AutoPlayer>()) engine(m, i).Destroy(a->gameObject().ref());
}
Color tintOf(ObjectRef o) { return o->GetComponent<Image>()->color; }

}  // namespace

TEST(TableSetUp, PrizesAreThePotLessTenPercentHalvesToEven) {
    struct Case {
        // A pot of 5 leaves 4.5 and gives 4, while 15 leaves 13.5 and gives 14: a half goes to the
        // even neighbour. 25 leaves 22.5 and so gives 22.
        int pot, prize;
    } cases[] = {{5, 4}, {15, 14}, {100, 90}, {200, 180}, {25, 22}, {0, 0}};
    for (auto c : cases) EXPECT_EQ(prizeAfterFee(c.pot), c.prize) << c.pot;
}

TEST(TableSetUp, OwnColourAtTheBottomAndTheOthersInTheFixedCycle) {
    MatchPlan s = plan(4, 2);
    // Colours go to the humans in client order, so client 0 plays red and client 1 blue.
    s.colors = {PawnColor::Red, PawnColor::Blue};
    OnlineMatch match(s);
    ASSERT_TRUE(match.start()) << match.error();
    match.step();
    auto& red = table(match, 0);
    EXPECT_FLOAT_EQ(red.ludoBoard->rect().rotationZ, 90);  // a quarter turn clockwise
    const Color expected[] = {red.colorRed, red.colorGreen, red.colorYellow, red.colorBlue};
    for (int k = 0; k < 4; ++k) {
        // Screen positions count on from the local seat and wrap round: with myIndex 3, k = 2 is
        // seat (3 + 2) % 4 = 1.
        const auto seat = static_cast<std::size_t>((red.myIndex + k) % 4);
        EXPECT_EQ(red.seatPosition[seat], k);
        EXPECT_EQ(tintOf(red.playersPawnsMultiple[static_cast<std::size_t>(k)].objectsArray[0]), expected[k]) << k;
    }
    // Client 1 plays blue and sees the same board turned by a half, so that its own colour is at
    // the bottom too.
    EXPECT_FLOAT_EQ(table(match, 1).ludoBoard->rect().rotationZ, 180);
}

TEST(TableSetUp, TwoSeatsSitOnTheDiagonal) {
    MatchPlan s = plan(2, 2);
    s.colors = {PawnColor::Blue, PawnColor::Green};
    OnlineMatch match(s);
    ASSERT_TRUE(match.start()) << match.error();
    match.step();
    auto& t = table(match, 0);
    // With two seats the indices are 0 and 1, so 1 - myIndex is the opponent whichever way the ids
    // sort.
    const auto other = static_cast<std::size_t>(1 - t.myIndex);
    // Position 2 is opposite the local player at 0; positions 1 and 3 stay empty, so their panels
    // and pawns have to be hidden.
    EXPECT_EQ(t.seatPosition[other], 2);
    EXPECT_EQ(tintOf(t.playersPawnsMultiple[2].objectsArray[0]), t.colorGreen);
    EXPECT_FALSE(t.Players[1]->gameObject().activeSelf());
    EXPECT_FALSE(t.Players[3]->gameObject().activeSelf());
    EXPECT_FALSE(t.PlayersPawns[1].objectsArray[0]->activeSelf());
}

TEST(TableSetUp, ReadyCountWaitsForTheOtherHumanAndTheFirstTurnIsShared) {
    OnlineMatch match(plan(4, 2, 50));
    ASSERT_TRUE(match.start()) << match.error();
    match.step();  // the tables set up here; the other's ReadyToPlay is still on its way
    GameManager& gm = GameManager::Instance(engine(match, 0));
    // Without seats the counts below would say nothing about a finished set-up, so this guards
    // them.
    ASSERT_FALSE(table(match, 0).playerObjects.empty());
    EXPECT_EQ(gm.readyPlayersCount, 3);  // itself and the two bots
    EXPECT_FALSE(table(match, 0).AllPlayersReady);
    ASSERT_TRUE(match.runUntil([&] { return allReady(match); }, 5));
    // The last one to arrive is the other human, which takes the count from 3 to 4 and lets the
    // table start.
    EXPECT_EQ(gm.readyPlayersCount, 4);
    EXPECT_EQ(table(match, 0).currentPlayerIndex, table(match, 1).currentPlayerIndex);
    EXPECT_EQ(table(match, 0).firstPlacePrize, 180);
}

TEST(TableSetUp, AHumanGoneBeforeSetUpCountsAsReadyAndShowsAsLeft) {
    OnlineMatch match(plan(4, 3));
    // The hook has to be set before start, which runs it ahead of the scene load. It waits until
    // client 0 sees two players in the room, so the tables are set up with the departure already
    // known.
    match.beforeSceneLoad = [&] {
        match.clients()[2]->room->leaveRoom();
        match.runUntil([&] { return match.clients()[0]->room->currentRoom()->playerCount() == 2; }, 5);
    };
    ASSERT_TRUE(match.start()) << match.error();
    const std::string gone = match.clients()[2]->id;
    ASSERT_TRUE(match.runUntil([&] { return table(match, 0).AllPlayersReady && table(match, 1).AllPlayersReady; }, 5));
    // Client 2 has left, so the checks cover the two humans who remain.
    for (std::size_t i = 0; i < 2; ++i) {
        auto& t = table(match, i);
        const int seat = t.GetPlayerPosition(gone);
        // The seat of the departed player still exists and is merely inactive; removing it would
        // shift the indices of the seats after it.
        ASSERT_GE(seat, 0);
        EXPECT_FALSE(t.seatPanel(seat)->Active);
        EXPECT_TRUE(t.seatPanel(seat)->leftRoomObject->activeSelf());
        EXPECT_EQ(t.ActivePlayersInRoom, 3);
        EXPECT_NE(t.currentPlayerIndex, seat);
    }
    EXPECT_EQ(table(match, 0).currentPlayerIndex, table(match, 1).currentPlayerIndex);
}

TEST(TurnOrder, NextSeatSkipsInactiveSeatsAndTurnEventsFromOthersAreIgnored) {
    OnlineMatch match(plan(4, 2));
    ASSERT_TRUE(match.start()) << match.error();
    ASSERT_TRUE(match.runUntil([&] { return allReady(match); }, 5));
    auto& t = table(match, 0);
    // An AutoPlayer left running could act for the local player whenever the edited index points
    // at its seat.
    stopAutoplay(match, 0);
    t.seatPanel(2)->Active = false;
    // From 1 the next seat would be 2, but it is inactive, so the turn goes to 3; from 3 it wraps
    // round to 0.
    t.setCurrentPlayerIndex(1);
    EXPECT_EQ(t.currentPlayerIndex, 3);
    t.setCurrentPlayerIndex(3);
    EXPECT_EQ(t.currentPlayerIndex, 0);
    // A NextPlayerTurn for a seat that is not the current one changes nothing.
    const int other = t.GetPlayerPosition(match.clients()[1]->id);
    // The current seat is 0 here. If the sender sits there, before becomes (0 + 1) % 4 = 1,
    // otherwise it stays 0, so it never equals the sender's seat.
    const int before = t.currentPlayerIndex == other ? (other + 1) % 4 : t.currentPlayerIndex;
    t.currentPlayerIndex = before;
    const int sender = match.clients()[1]->room->localPlayer()->actorNumber;
    t.OnEvent(172, std::int32_t{other}, sender);
    EXPECT_EQ(t.currentPlayerIndex, before);
    // Nor does one that speaks for another seat than the sender's own, or has the wrong content.
    t.currentPlayerIndex = t.myIndex;
    // The seat named is the current one this time, so what must stop the event is that the sender
    // does not own it.
    t.OnEvent(172, std::int32_t{t.myIndex}, sender);
    // A string in place of the 32-bit integer must be ignored without disturbing the turn.
    t.OnEvent(172, std::string("1"), sender);
    EXPECT_EQ(t.currentPlayerIndex, t.myIndex);
}

TEST(MatchEnd, KickedOutOnTheSecondMissAtAPaidTableOnly) {
    for (int bet : {50, 0}) {
        OnlineMatch match(plan(2, 2, bet));
        ASSERT_TRUE(match.start()) << match.error();
        // Only client 0 stops playing, so it alone misses its turns while its opponent goes on.
        stopAutoplay(match, 0);
        ASSERT_TRUE(match.runUntil([&] { return allReady(match); }, 5));
        // The result is not checked here, because at the free table the full 120 seconds are
        // expected to pass without a finish window.
        match.runUntil([&] { return table(match, 0).FinishWindowActive; }, 120);
        if (bet > 0) {
            EXPECT_TRUE(table(match, 0).FinishWindowActive);
            EXPECT_TRUE(table(match, 0).leavingEarly);
            EXPECT_TRUE(hasToast(match, 0, "You missed the turn, on next miss you will loss the game"));
            EXPECT_TRUE(hasToast(match, 0, "You kicked out!"));
            // The kicked-out player left the room: the other one ends as the last at the table.
            EXPECT_TRUE(match.runUntil([&] { return table(match, 1).FinishWindowActive; }, 10));
        } else {
            EXPECT_FALSE(table(match, 0).FinishWindowActive);
            EXPECT_FALSE(hasToast(match, 0, "You kicked out!"));
        }
    }
}

TEST(MatchEnd, MoreThanTenSecondsInTheBackgroundEndsTheMatch) {
    // The two values lie on either side of the ten-second limit, so the same steps have to give
    // opposite results.
    for (double away : {9.0, 11.0}) {
        OnlineMatch match(plan(2, 2));
        ASSERT_TRUE(match.start()) << match.error();
        ASSERT_TRUE(match.runUntil([&] { return allReady(match); }, 5));
        engine(match, 0).SetApplicationPaused(true);
        // A condition that is never true lets the match run for the whole time away while client 0
        // is paused.
        match.runUntil([] { return false; }, away);
        engine(match, 0).SetApplicationPaused(false);
        // The check follows the resume without another step, so the time-out has to be handled
        // within SetApplicationPaused(false).
        EXPECT_EQ(table(match, 0).FinishWindowActive, away > 10) << away;
        EXPECT_EQ(hasToast(match, 0, "Your game is time-out!"), away > 10) << away;
    }
}

TEST(MatchEnd, LeavingEarlyShowsTheLocalPlayerInTheLastRowAsLoser) {
    OnlineMatch match(plan(4, 2));
    ASSERT_TRUE(match.start()) << match.error();
    ASSERT_TRUE(match.runUntil([&] { return allReady(match); }, 5));
    table(match, 0).LeaveGame(true);
    auto& window = *match.clients()[0]->scene.finish;
    auto rows = window.shownRows();
    ASSERT_EQ(rows.size(), 1u);
    // Rows count from 0, so row 3 is the last of four places. The other players have no place yet,
    // which is why a single row is shown.
    EXPECT_EQ(rows[0].row, 3);
    EXPECT_TRUE(rows[0].highlighted);
    EXPECT_TRUE(window.YouloseText->activeSelf());
    // The others see the seat leave and go on.
    EXPECT_TRUE(match.runUntil([&] {
        auto& other = table(match, 1);
        return !other.seatPanel(other.GetPlayerPosition(match.clients()[0]->id))->Active;
    }, 5));
    // Three seats are still playing after the departure, so the remaining human's match must not
    // end.
    EXPECT_FALSE(table(match, 1).FinishWindowActive);
}

TEST(MatchEnd, AgainstOneBotTheBotIsPlacedSecondAtOnce) {
    Engine e;
    GameSceneObjects scene;
    e.RegisterScene("GameScene", [&](Engine& eng) { scene = BuildGameScene(eng); });
    OfflineTableOptions options;
    // The default options are expected to give two seats, the local player and one bot.
    PrepareOfflineTable(e, options);
    e.LoadScene("GameScene");
    e.Step();
    e.Step();
    auto& t = *scene.table;
    // No step follows, so the bot's placing and the finish window have to come from this call
    // itself.
    t.SetFinishGame(t.myId, true);
    EXPECT_TRUE(t.FinishWindowActive);
    ASSERT_EQ(t.playersFinished.size(), 2u);
    EXPECT_EQ(t.playersFinished[0]->id, t.myId);
    EXPECT_TRUE(t.playersFinished[1]->isBot);
    auto rows = scene.finish->shownRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].highlighted);
}

TEST(Chat, PhrasesAndEmojiReachTheSendersSeatOnTheOtherClient) {
    OnlineMatch match(plan(2, 2));
    ASSERT_TRUE(match.start()) << match.error();
    ASSERT_TRUE(match.runUntil([&] { return allReady(match); }, 5));
    auto& chat = *match.clients()[0]->scene.chat;
    auto& receiver = table(match, 1);
    // The seat is looked up on the receiver's table, since the bubble to watch is the one the
    // other client draws for the sender.
    const auto senderSeat = static_cast<std::size_t>(receiver.GetPlayerPosition(match.clients()[0]->id));
    const auto& seat = *receiver.playerObjects[senderSeat];
    chat.chatWindow->SetActive(true);
    chat.SendMessageEvent(";D");
    // Sending closes the window and fills the sender's own bubble straight away, without waiting
    // for the room.
    EXPECT_FALSE(chat.chatWindow->activeSelf());
    EXPECT_EQ(chat.myChatBubbleText->GetComponent<Label>()->text, ";D");
    ASSERT_TRUE(match.runUntil([&] { return seat.ChatBubble->activeSelf(); }, 2));
    EXPECT_EQ(seat.ChatBubbleText->GetComponent<Label>()->text, ";D");
    EXPECT_FALSE(seat.ChatbubbleImage->activeSelf());

    chat.SendMessageEventEmoji(99);  // past the end of the emoji list
    // The image was hidden after the text message, so its appearance shows that the emoji arrived.
    // An index of 99 falls back to the last sprite instead of reading past the list.
    ASSERT_TRUE(match.runUntil([&] { return seat.ChatbubbleImage->activeSelf(); }, 2));
    EXPECT_EQ(seat.ChatbubbleImage->GetComponent<Image>()->picture, receiver.emojiSprites.back());
    EXPECT_FALSE(seat.ChatBubbleText->activeSelf());

    // Offline nothing is sent; the own bubble still shows it.
    GameManager::Instance(engine(match, 0)).offlineMode = true;
    // The bubble is hidden first because the emoji left it visible; if it shows again within the
    // half second, the phrase was sent after all.
    seat.ChatBubble->SetActive(false);
    chat.SendMessageEvent("Nice move");
    match.runUntil([] { return false; }, 0.5);
    EXPECT_FALSE(seat.ChatBubble->activeSelf());
    EXPECT_EQ(chat.myChatBubbleText->GetComponent<Label>()->text, "Nice move");
}

TEST(TurnOrder, AfterAHumanFinishesEveryClientMovesToTheSameNextSeat) {
    // Quick mode: one pawn home ends a player's game. Seats sort as _BOT3, H0, H1, H2, so H0 is
    // seat 1; it gets the first turn with one pawn a step from home and rolls only ones.
    MatchPlan s = plan(4, 3, 0, MyGameMode::Quick);
    s.firstPlayer = 1;
    OnlineMatch match(s);
    ASSERT_TRUE(match.start()) << match.error();
    // The rolls are set on client 0's own engine before the tables are set up, so they are in
    // place for its first turn.
    GameManager::Instance(engine(match, 0)).PowerfulPlayerMoves = {1};
    match.step();  // tables set up
    const std::string finisher = match.clients()[0]->id;
    // All three clients get the same change; altering one board alone would make them differ
    // before play begins.
    for (std::size_t i = 0; i < 3; ++i) {
        auto& t = table(match, i);
        ASSERT_EQ(t.GetPlayerPosition(finisher), 1);
        // A roll of one takes the pawn from 55 to 56, which is home.
        t.playerObjects[1]->pawns[0]->GetComponent<LudoPawnController>()->PlaceAt(55);
        t.playerObjects[1]->canEnterHome = true;  // Quick mode: it has captured before
    }
    ASSERT_TRUE(match.runUntil([&] { return table(match, 1).seatPanel(1) && table(match, 1).seatPanel(1)->finished; }, 30));
    // Both remaining clients are awaited, because the news of the finish can reach them in
    // different frames.
    ASSERT_TRUE(match.runUntil([&] {
        return table(match, 1).currentPlayerIndex != 1 && table(match, 2).currentPlayerIndex != 1;
    }, 5));
    // The extra half second gives a doubled turn change time to show: if the finisher and another
    // client both moved the turn on, the index would pass 2.
    match.runUntil([] { return false; }, 0.5);
    EXPECT_EQ(table(match, 1).currentPlayerIndex, 2);
    EXPECT_EQ(table(match, 2).currentPlayerIndex, 2);
    // The finished client keeps following the turns as well, although its own game is over.
    EXPECT_EQ(table(match, 0).currentPlayerIndex, 2);
    EXPECT_TRUE(table(match, 0).iFinished);
    EXPECT_FALSE(table(match, 1).FinishWindowActive);
    // And the match goes on to its end with every board the same.
    EXPECT_TRUE(match.runUntil([&] { return match.over(); }, 3600));
    std::string why;
    EXPECT_TRUE(match.consistent(&why)) << why;
}

TEST(MatchEnd, ATableWhereNoRollCanMoveAnyPawnEnds) {
    // Quick mode: every pawn waits at its home entry and nobody has captured, so nobody can move.
    Engine e;
    GameSceneObjects scene;
    e.RegisterScene("GameScene", [&](Engine& eng) { scene = BuildGameScene(eng); });
    OfflineTableOptions options;
    options.mode = MyGameMode::Quick;
    PrepareOfflineTable(e, options);
    e.LoadScene("GameScene");
    e.Step();
    e.Step();
    auto& t = *scene.table;
    // The pawns have to be placed before play starts, otherwise a bot might already have rolled.
    ASSERT_FALSE(t.AllPlayersReady);
    for (const auto& seat : t.playerObjects)
        for (ObjectRef pawn : seat->pawns) pawn->GetComponent<LudoPawnController>()->PlaceAt(50);
    EXPECT_TRUE(e.RunUntil([&] { return t.FinishWindowActive; }, 2));
    // Nobody reached home, so the finishing order stays empty, yet the window still lists both
    // players.
    EXPECT_TRUE(t.playersFinished.empty());
    EXPECT_EQ(scene.finish->shownRows().size(), 2u);  // both unplaced
}
