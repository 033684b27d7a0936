// Bots over the real services: when the master adds them, that every client seats the same ones,
// the staggered timings, and that bad room input from a peer changes nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundations/enums.h"
#include "matchmaking/matchmaking_world.h"

namespace ludo::testing {
namespace {

using Client = MatchmakingWorld::Client;

// Runs each test in its own world and judges bot seating mainly by when things were logged or
// heard. A test signs clients in, picks a table, starts a random game and runs the world until the
// seats or the game scene are ready. It then subtracts the recorded times from each other, so the
// checks don't depend on when the test began. Only the last test leaves that path: there one
// client makes the rooms by hand and sends the other wrong data.
class MatchmakingBots : public ::testing::Test {
protected:
    MatchmakingWorld world;
    // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. A
    // failed login is therefore recorded and the test goes on. The client belongs to world, so the
    // reference must not outlive the fixture.
    Client& signedIn() {
        Client& c = world.addClient();
        EXPECT_TRUE(world.loginToLobby(c));
        return c;
    }
    // Gives -1 when nothing was recorded. That keeps a missing entry from crashing the test and
    // pushes the difference out of the expected range: with adding at 6.0 and no bot, bot - adding
    // is -7 and fails the lower bound.
    static double first(const std::vector<double>& times) { return times.empty() ? -1 : times.front(); }
};

TEST_F(MatchmakingBots, LoneClientGetsABotAfterTheWaitAndStarts) {
    Client& a = signedIn();
    MatchmakingWorld::chooseTable(a, MyGameMode::Master, MyGameType::TwoPlayer, 50);
    a.pfm().startRandomGame();
    ASSERT_TRUE(world.runUntil([&] { return a.gm().gameSceneStarted; }, 15));

    const double joined = first(a.seats().timesOf("cancel"));
    const double closed = first(a.logTimes("ROOM CLOSED"));
    const double adding = first(a.logTimes("Add Bots with delay"));
    const double bot = first(a.seats().timesOf("joined:0:_BOT0"));
    // The steps build on each other: a join at 1.0 means closing near 3.0, adding near 6.0 and the
    // bot in slot 0 between 6.0 and 6.9, each with 0.05 of slack for the frame step.
    EXPECT_NEAR(closed - joined, 2.0, 0.05);
    EXPECT_NEAR(adding - closed, 3.0, 0.05);
    EXPECT_GE(bot - adding, 0.0);
    EXPECT_LE(bot - adding, 0.9 + 0.05);
    EXPECT_EQ(a.gm().opponentsIDs[0], "_BOT0");
    // The name is looked up in two steps: the slot gives an entry in JoinedBotIndices, and that
    // entry is the position in BotNames.
    EXPECT_EQ(a.gm().opponentsNames[0], a.gm().BotNames.at(static_cast<std::size_t>(a.gm().JoinedBotIndices.at(0))));
    EXPECT_TRUE(a.gm().opponentsAvatars[0]);
    EXPECT_EQ(a.gm().botDelays.size(), 100u);
    EXPECT_FALSE(a.room().currentRoom()->open);
}

TEST_F(MatchmakingBots, FreeTableSeatsComputerNamesAtTheNextFixedStep) {
    Client& a = signedIn();
    MatchmakingWorld::chooseTable(a, MyGameMode::Classic, MyGameType::TwoPlayer, 0);
    a.pfm().startRandomGame();
    ASSERT_TRUE(world.runUntil([&] { return a.seats().heard("joined:0:_BOT0"); }, 10));
    // A bet of 0 skips the staggered delay, so the bot must be seated within 0.05 of the log line
    // instead of up to 0.9 after it.
    EXPECT_LE(first(a.seats().timesOf("joined:0:_BOT0")) - first(a.logTimes("Add Bots with delay")), 0.05);
    for (int index : a.gm().JoinedBotIndices) EXPECT_LT(index, 30);
    // Free tables take names from ComputerNames, not from the BotNames list used when there is a
    // bet.
    const auto& names = a.gm().ComputerNames;
    EXPECT_NE(std::find(names.begin(), names.end(), a.gm().opponentsNames[0]), names.end());
}

TEST_F(MatchmakingBots, HumanJoiningRestartsTheWaitAndBothSeatTheSameBots) {
    Client& a = signedIn();
    Client& b = signedIn();
    for (Client* c : {&a, &b}) MatchmakingWorld::chooseTable(*c, MyGameMode::Classic, MyGameType::FourPlayer, 100);
    a.pfm().startRandomGame();
    // A has to be in its room before B searches. Its join time is also the start of the first
    // wait, which the later checks measure from.
    ASSERT_TRUE(world.runUntil([&] { return a.room().inRoom(); }));
    const double aJoined = first(a.seats().timesOf("cancel"));
    world.runFor(1.0);
    b.pfm().startRandomGame();
    ASSERT_TRUE(world.runUntil([&] { return a.gm().gameSceneStarted && b.gm().gameSceneStarted; }, 20));

    // The wait began again when the human was seated, not when the room was made.
    const double bSeated = first(a.seats().timesOf("joined:0:" + b.gm().PlayFabId));
    const double closed = first(a.logTimes("ROOM CLOSED"));
    // Tells a restarted wait from one that ran on: with A in at 0 and B seated near 1.0, closing
    // comes near 3.0, while a wait that was not restarted would close at 2.0 and fail.
    EXPECT_GT(closed - aJoined, 2.0 + 0.5);
    EXPECT_NEAR(closed - bSeated, 2.0, 0.05);

    // Slots 1 and 2 get _BOT1 and _BOT2, named by the room's 2nd and 3rd name indices, on both.
    for (Client* c : {&a, &b}) {
        GameManager& gm = c->gm();
        EXPECT_EQ(gm.opponentsIDs[1], "_BOT1");
        EXPECT_EQ(gm.opponentsIDs[2], "_BOT2");
        EXPECT_EQ(gm.opponentsNames[1], gm.BotNames.at(static_cast<std::size_t>(gm.JoinedBotIndices.at(1))));
        EXPECT_EQ(gm.opponentsNames[2], gm.BotNames.at(static_cast<std::size_t>(gm.JoinedBotIndices.at(2))));
    }
    // Each client holds its own copy of these lists, and they must match in full, or the same bot
    // would roll or pause differently on the two screens.
    EXPECT_EQ(a.gm().JoinedBotIndices, b.gm().JoinedBotIndices);
    EXPECT_EQ(a.gm().botDiceValues, b.gm().botDiceValues);
    EXPECT_EQ(a.gm().botDelays, b.gm().botDelays);
    EXPECT_EQ(a.gm().opponentsNames[1], b.gm().opponentsNames[1]);
    EXPECT_EQ(b.gm().opponentsIDs[0], a.gm().PlayFabId);

    // The master adds its bots 3 s after closing, one after the other.
    const double adding = first(a.logTimes("Add Bots with delay"));
    EXPECT_NEAR(adding - closed, 3.0, 0.05);
    // The delay grows by one second per slot, with up to 0.9 on top: slot 1 falls in 1.0 to 1.9
    // and slot 2 in 2.0 to 2.9, so the two ranges never overlap.
    const double bot1 = first(a.seats().timesOf("joined:1:_BOT1")) - adding;
    const double bot2 = first(a.seats().timesOf("joined:2:_BOT2")) - adding;
    EXPECT_GE(bot1, 1.0 - 0.01);
    EXPECT_LE(bot1, 1.9 + 0.05);
    EXPECT_GE(bot2, 2.0 - 0.01);
    EXPECT_LE(bot2, 2.9 + 0.05);
    // The other client follows the master's announcement at once.
    EXPECT_FALSE(b.logTimes("Received event: 173").empty());
    // The client that announces the bots does not get its own event back, so it must not seat them
    // a second time.
    EXPECT_EQ(a.logTimes("Received event: 173").size(), 0u);
}

TEST_F(MatchmakingBots, BadRoomPropertiesAndEventContentsFromAPeerAreDropped) {
    Client& peer = signedIn();
    Client& player = signedIn();
    // The peer writes the rooms by hand; as a private table its manager adds nothing of its own.
    MatchmakingWorld::chooseTable(peer, MyGameMode::Classic, MyGameType::Private, 100);
    MatchmakingWorld::chooseTable(player, MyGameMode::Classic, MyGameType::FourPlayer, 100);
    // Marker values that none of the bad properties contain, so any change to them shows that bad
    // input was taken over.
    player.gm().botDiceValues = {6, 6, 6};
    player.gm().botDelays = {1.5f};
    player.gm().JoinedBotIndices = {4, 5, 6};

    // The rounds cover wrong types, a die value of 9, a list that is too short, and repeated
    // indices. The last round has well-formed dice beside bad indices. It has to stay last,
    // because the markers are set only once and its dice could carry over into a later round.
    for (const RoomProperties& bad : {
             RoomProperties{{"bt", std::int32_t{5}}, {"fp", std::string("first")}, {"indices", std::string("1,2")}},
             RoomProperties{{"bt", std::string("1,2,9;0.5")}, {"fp", true}, {"indices", std::string("1,1,1")}},
             RoomProperties{{"bt", std::string("1,2,3;0.5")}, {"indices", std::int32_t{3}}},
         }) {
        RoomOptions options;
        options.maxPlayers = 4;
        options.properties = bad;
        ASSERT_TRUE(peer.room().createRoom("", options));
        ASSERT_TRUE(world.runUntil([&] { return peer.room().inRoom(); }));
        ASSERT_TRUE(player.room().joinRoom(peer.room().currentRoom()->name));
        ASSERT_TRUE(world.runUntil([&] { return player.room().inRoom(); }));
        EXPECT_EQ(player.gm().firstPlayerInGame, 0);
        EXPECT_EQ(player.gm().JoinedBotIndices, (std::vector<int>{4, 5, 6}));
        // Skips the dice check for the one round whose dice are well formed. The type is tested
        // first, so a number under "bt" settles the condition before its text is compared.
        if (!std::holds_alternative<std::string>(bad.at("bt")) || propertyText(bad.at("bt")) != "1,2,3;0.5") {
            EXPECT_EQ(player.gm().botDiceValues, (std::vector<int>{6, 6, 6}));
        }

        // Events whose content is not what the game sends.
        peer.room().raiseEvent(eventCode(EnumPhoton::ReadyToPlay), std::string("ready"));
        peer.room().raiseEvent(eventCode(EnumPhoton::StartGame), std::int32_t{1});
        peer.room().raiseEvent(eventCode(EnumPhoton::StartWithBots), std::string("x"));
        // Waits until the player has logged an event, then runs 0.5 more, so the checks that
        // nothing changed don't pass merely because nothing had arrived yet.
        ASSERT_TRUE(world.runUntil([&] { return player.logTimes("Received event: 173").size() > 0; }));
        world.runFor(0.5);
        EXPECT_EQ(player.gm().readyPlayersCount, 1);
        EXPECT_FALSE(player.gm().gameSceneStarted);
        EXPECT_TRUE(player.logTimes("ROOM CLOSED").empty());

        player.room().leaveRoom();
        peer.room().leaveRoom();
        ASSERT_TRUE(world.runUntil([&] { return player.room().inLobby() && peer.room().inLobby(); }));
        player.gm().firstPlayerInGame = 0;
        // Old log lines would satisfy the next round's wait for the event at once, before its own
        // events arrive.
        player.lines->clear();
    }
}

}  // namespace
}  // namespace ludo::testing
