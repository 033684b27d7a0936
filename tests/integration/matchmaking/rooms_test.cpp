// Random and private tables over the real services: who meets whom, who starts, what the room
// carries, and the winner record's resend on every lobby join.
#include <gtest/gtest.h>

#include <regex>

#include "foundations/api_records.h"
#include "foundations/pref_manager.h"
#include "foundations/static_strings.h"
#include "matchmaking/matchmaking_world.h"

namespace ludo::testing {
namespace {

using Client = MatchmakingWorld::Client;

// Gives "" outside a room, so two clients without rooms would compare equal. Wait for inRoom()
// before comparing names.
std::string roomName(const Client& c) {
    const Room* room = c.room().currentRoom();
    return room ? room->name : std::string();
}

class MatchmakingRooms : public ::testing::Test {
protected:
    MatchmakingWorld world;
    // The tests hold several of these references at once, so they must stay valid while
    // addClient() adds more clients. The login is checked with EXPECT because gtest's ASSERT
    // macros need a function that returns void.
    Client& signedIn() {
        Client& c = world.addClient();
        EXPECT_TRUE(world.loginToLobby(c));
        return c;
    }
};

TEST_F(MatchmakingRooms, SameTableMeetsAndTheMasterStartsBothAnotherAmountStaysApart) {
    Client& a = signedIn();
    Client& b = signedIn();
    Client& c = signedIn();
    for (Client* x : {&a, &b}) MatchmakingWorld::chooseTable(*x, MyGameMode::Classic, MyGameType::TwoPlayer, 100);
    MatchmakingWorld::chooseTable(c, MyGameMode::Classic, MyGameType::TwoPlayer, 200);

    // Another amount first: its room is never joined by the others.
    c.pfm().startRandomGame();
    // Has to be an ASSERT: the lines below dereference currentRoom(), which is null while the
    // client has no room.
    ASSERT_TRUE(world.runUntil([&] { return c.room().inRoom(); }));
    // The "m" property joins mode, type and amount, so Classic, TwoPlayer and 200 give
    // "ClassicTwoPlayer200". Tables that differ only in the amount therefore differ in this value.
    EXPECT_EQ(propertyText(*findProperty(c.room().currentRoom()->properties, "m")), "ClassicTwoPlayer200");

    a.pfm().startRandomGame();
    ASSERT_TRUE(world.runUntil([&] { return a.room().inRoom(); }));
    // c's room is already waiting with a single player, yet a search for 100 must not end up in
    // it.
    EXPECT_NE(roomName(c), roomName(a));
    const Room* created = a.room().currentRoom();
    EXPECT_EQ(propertyText(*findProperty(created->properties, "m")), "ClassicTwoPlayer100");
    // With no waiting table for 100, a gets a room of his own and is its owner.
    EXPECT_TRUE(a.pfm().roomOwner);
    EXPECT_TRUE(a.seats().heard("match"));

    b.pfm().startRandomGame();
    ASSERT_TRUE(world.runUntil([&] { return b.room().inRoom(); }));
    // The equal name shows that b joined a's room. Had he opened a second one for 100, he would be
    // in a room too, but under another name.
    EXPECT_EQ(roomName(b), roomName(a));
    EXPECT_FALSE(b.pfm().roomOwner);

    // The master starts once both are known: 3 s after the second seat fills, both load the match.
    ASSERT_TRUE(world.runUntil([&] { return a.gm().gameSceneStarted && b.gm().gameSceneStarted; }, 10));
    // With two players the only opponent sits at index 0, so each client's entry there is compared
    // with what the other client holds about itself.
    EXPECT_EQ(a.gm().opponentsIDs[0], b.gm().PlayFabId);
    EXPECT_EQ(b.gm().opponentsIDs[0], a.gm().PlayFabId);
    EXPECT_EQ(a.gm().opponentsNames[0], b.gm().nameMy);
    EXPECT_EQ(b.gm().opponentsNames[0], a.gm().nameMy);
    EXPECT_TRUE(a.gm().opponentsAvatars[0]);
    // The starting player and the dice values only have to agree on both clients; no particular
    // value is expected.
    EXPECT_EQ(a.gm().firstPlayerInGame, b.gm().firstPlayerInGame);
    EXPECT_EQ(a.gm().botDiceValues, b.gm().botDiceValues);
    // Time at which a saw b take seat 0, the moment the table became full. It is the zero point
    // for the delay checked next.
    const double full = a.seats().timesOf("joined:0:" + b.gm().PlayFabId).at(0);
    // If b was seated at 12.0, the log line has to come between 14.95 and 15.05.
    EXPECT_NEAR(a.logTimes("Loading GameScene").at(0) - full, 3.0, 0.05);
    EXPECT_FALSE(b.logTimes("Received event: 174").empty());
    EXPECT_FALSE(a.room().currentRoom()->open);
    // c has waited through the whole match start of the others and is still alone in the room for
    // 200.
    EXPECT_EQ(c.room().currentRoom()->players.size(), 1u);
    // Nobody got bots: the table filled with humans.
    EXPECT_TRUE(a.logTimes("ROOM CLOSED").empty());
}

TEST_F(MatchmakingRooms, PrivateRoomCodePotMasterOnlyStartAndNoBots) {
    Client& host = signedIn();
    Client& guest = signedIn();
    MatchmakingWorld::chooseTable(host, MyGameMode::Classic, MyGameType::Private, 100);
    host.seats().MatchPlayer();
    host.pfm().CreatePrivateRoom();
    ASSERT_TRUE(world.runUntil([&] { return host.room().inRoom(); }));
    const std::string code = roomName(host);
    // regex_match covers the whole name: exactly eight digits, each from 1 to 8. "12345678" fits,
    // "12345670" and "12345679" do not.
    EXPECT_TRUE(std::regex_match(code, std::regex("[1-8]{8}"))) << code;
    EXPECT_TRUE(host.seats().heard("room:" + code));
    // The pot opens with the host's own entry of 100, before anyone has joined.
    EXPECT_EQ(propertyText(*findProperty(host.room().currentRoom()->properties, "pc")), "100");

    MatchmakingWorld::chooseTable(guest, MyGameMode::Classic, MyGameType::Private, 100);
    guest.pfm().joinPrivateRoom(code);
    // Waits for two separate effects of the join: the pot grown from 100 to 100 + 100 = 200, and
    // the host's start control enabled. The room and the property are checked for null because the
    // predicate runs repeatedly.
    ASSERT_TRUE(world.runUntil([&] {
        const Room* r = host.room().currentRoom();
        const PropertyValue* pc = r ? findProperty(r->properties, "pc") : nullptr;
        return pc && propertyText(*pc) == "200" && host.seats().startPrivateInteractable;
    }));
    EXPECT_EQ(roomName(guest), code);

    // Seats full and the wait long past: nothing starts by itself, no bots, and the joiner's start
    // control does nothing.
    world.runFor(8);
    guest.seats().StartGamePrivate();
    // Four seconds outlast the three-second start delay measured in the random table test, so a
    // start set off by the guest would have shown by now.
    world.runFor(4);
    EXPECT_FALSE(host.gm().gameSceneStarted);
    EXPECT_FALSE(guest.gm().gameSceneStarted);
    for (Client* c : {&host, &guest}) {
        EXPECT_TRUE(c->logTimes("ROOM CLOSED").empty());
        for (const auto& id : c->gm().opponentsIDs) EXPECT_EQ(id.find("_BOT"), std::string::npos);
    }

    // The same call that did nothing for the guest starts the match on both clients when the host
    // makes it.
    host.seats().StartGamePrivate();
    ASSERT_TRUE(world.runUntil([&] { return host.gm().gameSceneStarted && guest.gm().gameSceneStarted; }, 6));
    EXPECT_FALSE(guest.logTimes("Received event: 171").empty());
}

TEST_F(MatchmakingRooms, TwoJoinersAtOnceBothAddTheirAmountToThePot) {
    Client& host = signedIn();
    Client& first = signedIn();
    Client& second = signedIn();
    // A private room with space for both joiners, as the host's pot of 100 opens it.
    RoomOptions options;
    // Three seats: the host and the two joiners. The room is created directly through the room
    // service, with the pot already holding the host's 100.
    options.maxPlayers = 3;
    options.lobbyKeys = {"pc"};
    options.properties["pc"] = 100;
    ASSERT_TRUE(host.room().createRoom("12341234", options));
    ASSERT_TRUE(world.runUntil([&] { return host.room().inRoom(); }));

    for (Client* c : {&first, &second}) MatchmakingWorld::chooseTable(*c, MyGameMode::Classic, MyGameType::Private, 100);
    // Both joins are requested before the world runs again, so they overlap. If each joiner simply
    // wrote the 100 he had read plus his own 100, the second write would replace the first and the
    // pot would end at 200.
    first.pfm().joinPrivateRoom("12341234");
    second.pfm().joinPrivateRoom("12341234");
    auto pot = [](const Client& c) {
        const Room* r = c.room().currentRoom();
        const PropertyValue* pc = r ? findProperty(r->properties, "pc") : nullptr;
        return pc ? propertyText(*pc) : std::string();
    };
    ASSERT_TRUE(world.runUntil([&] { return first.room().inRoom() && second.room().inRoom(); }));
    // Being in the room does not yet mean the pot is updated; the extra second lets both additions
    // reach all three clients.
    world.runFor(1);
    for (Client* c : {&host, &first, &second}) EXPECT_EQ(pot(*c), "300") << "neither increment is lost";
}

TEST_F(MatchmakingRooms, MasterLeavingAPrivateRoomClosesItForTheOther) {
    Client& host = signedIn();
    Client& guest = signedIn();
    MatchmakingWorld::chooseTable(host, MyGameMode::Quick, MyGameType::Private, 50);
    MatchmakingWorld::chooseTable(guest, MyGameMode::Quick, MyGameType::Private, 50);
    host.pfm().CreatePrivateRoom();
    ASSERT_TRUE(world.runUntil([&] { return host.room().inRoom(); }));
    guest.pfm().joinPrivateRoom(roomName(host));
    // Both sides must know of each other before the host leaves: the guest is inside, and the host
    // has seen seat 0 taken.
    ASSERT_TRUE(world.runUntil([&] { return guest.room().inRoom() && host.seats().heard("joined:0:"); }));

    host.room().leaveRoom();
    ASSERT_TRUE(world.runUntil([&] { return guest.seats().heard("failed:Room closed"); }));
    EXPECT_TRUE(world.runUntil([&] { return !guest.room().inRoom() && guest.room().inLobby(); }));
    // The guest is the only one left, but he must not be turned into the room's owner.
    EXPECT_FALSE(guest.gm().roomOwner);
}

TEST_F(MatchmakingRooms, JoiningAMissingPrivateRoomShowsTheFailure) {
    Client& guest = signedIn();
    MatchmakingWorld::chooseTable(guest, MyGameMode::Classic, MyGameType::Private, 50);
    // The fixture builds a new world for each test, and nobody in this one has created a room with
    // this code.
    guest.pfm().joinPrivateRoom("12345678");
    EXPECT_TRUE(world.runUntil([&] { return guest.seats().heard("failed:"); }));
    EXPECT_FALSE(guest.room().inRoom());
    // The room he then makes holds only his own entry.
    guest.pfm().CreatePrivateRoom();
    ASSERT_TRUE(world.runUntil([&] { return guest.room().inRoom(); }));
    world.runFor(0.5);
    // An amount left over from the failed join would make this 50 + 50 = 100.
    EXPECT_EQ(propertyText(*findProperty(guest.room().currentRoom()->properties, "pc")), "50");
}

TEST_F(MatchmakingRooms, StoredWinnerRecordIsResentOnEveryLobbyJoin) {
    // signedIn() cannot be used here: the record must be stored and the listener attached before
    // the first lobby join, or the first resend would be missed.
    Client& player = world.addClient();
    WinApiData record{"500", "77", "g-1"};
    PrefManager::Instance(*player.engine).UpdateCustomPref<WinApiData>(StaticStrings::WinData, record);
    std::vector<std::string> sent;
    int key = 0;
    MyEventManager::Instance(*player.engine)
        .WinnerAPI.AddListener(MyEvent<WinApiData&>::Listener::Keyed(&key, [&](WinApiData& r) { sent.push_back(r.game_id); }));
    ASSERT_TRUE(world.loginToLobby(player));
    // Leaves time for a second, unwanted send to arrive, so the list shows exactly one per lobby
    // join.
    world.runFor(1);
    EXPECT_EQ(sent, std::vector<std::string>{"g-1"});

    // A room visit brings the client back to the lobby: one more resend, no more.
    MatchmakingWorld::chooseTable(player, MyGameMode::Classic, MyGameType::Private, 50);
    player.pfm().CreatePrivateRoom();
    ASSERT_TRUE(world.runUntil([&] { return player.room().inRoom(); }));
    player.room().leaveRoom();
    ASSERT_TRUE(world.runUntil([&] { return player.room().inLobby(); }));
    world.runFor(1);
    // One send from the login and one from the return to the lobby.
    EXPECT_EQ(sent.size(), 2u);

    // Once the backend has confirmed (the record emptied), nothing is sent.
    PrefManager::Instance(*player.engine).UpdateStringPref(StaticStrings::WinData, "");
    player.pfm().CreatePrivateRoom();
    ASSERT_TRUE(world.runUntil([&] { return player.room().inRoom(); }));
    player.room().leaveRoom();
    ASSERT_TRUE(world.runUntil([&] { return player.room().inLobby(); }));
    world.runFor(1);
    // The third lobby join finds an empty record, so the count stays at 2.
    EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
}  // namespace ludo::testing
