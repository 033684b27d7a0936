// Invitations through the chat service and friends through the player-data service.
#include <gtest/gtest.h>

#include "foundations/static_strings.h"
#include "matchmaking/check_if_player_is_friend.h"
#include "matchmaking/matchmaking_world.h"
#include "matchmaking/photon_chat_listener.h"
#include "matchmaking/play_fab_add_friend.h"
#include "platform/engine/settings_store.h"

namespace ludo::testing {
namespace {

using Client = MatchmakingWorld::Client;

std::string roomName(const Client& c) {
    const Room* room = c.room().currentRoom();
    return room ? room->name : std::string();
}
// The private room's pot as the client sees it ("" when the room has none).
std::string pot(const Client& c) {
    // Also "" outside a room, so a runUntil predicate can call this at any time, even before the
    // join is complete.
    const Room* room = c.room().currentRoom();
    const PropertyValue* pc = room ? findProperty(room->properties, "pc") : nullptr;
    return pc ? propertyText(*pc) : std::string();
}

class MatchmakingSocial : public ::testing::Test {
protected:
    MatchmakingWorld world;
    // The balance is stored as text. The default of 1000 covers the amounts of 50 and 100 used
    // here; the balance test passes "10" to fall short of 50.
    Client& signedIn(const std::string& coins = "1000") {
        Client& c = world.addClient();
        c.engine->settings().SetString(StaticStrings::Coins, coins);
        EXPECT_TRUE(world.loginToLobby(c));
        return c;
    }
    // The invitation dialog of the menu scene, with its message label and the not-enough-coins
    // dialog.
    static PhotonChatListener& dialogOf(Client& c) {
        // Call this before the invitation is sent, since an invitation can only reach a dialog
        // that is already registered.
        Engine& e = *c.engine;
        ObjectRef object = e.CreateObject("InvitationDialog");
        // Keeps the dialog alive across scene loads.
        object->DontDestroyOnLoad();
        auto& listener = object->AddComponent<PhotonChatListener>();
        listener.text = &object->AddComponent<Label>();
        ObjectRef notEnough = e.CreateObject("NotEnoughCoins");
        // Starts hidden, so activeSelf() turning true later shows that the coins dialog was
        // opened.
        notEnough->SetActive(false);
        c.gm().dialog = notEnough;
        e.Step(0.02);  // Start registers the dialog
        return listener;
    }
    // inviteToPrivateRoom() also brings the host into a room of his own, so no CreatePrivateRoom()
    // is needed. The helper returns void because it uses ASSERT; a failure there leaves only the
    // helper, and the calling test goes on.
    void invite(Client& host, Client& guest) {
        MatchmakingWorld::chooseTable(host, MyGameMode::Classic, MyGameType::Private, 50);
        host.pfm().inviteToPrivateRoom(guest.gm().PlayFabId);
        ASSERT_TRUE(world.runUntil([&] { return host.room().inRoom(); }));
    }
};

TEST_F(MatchmakingSocial, AcceptedInvitationJoinsTheInvitersPrivateRoom) {
    Client& host = signedIn();
    Client& guest = signedIn();
    PhotonChatListener& dialog = dialogOf(guest);
    invite(host, guest);
    ASSERT_TRUE(world.runUntil([&] { return dialog.type == "invited"; }));
    EXPECT_EQ(dialog.roomName, roomName(host));
    // Despite its name, senderID carries the amount of the invitation, here the host's 50.
    EXPECT_EQ(dialog.senderID, "50");
    // The amount is taken over as soon as the invitation arrives, before the guest has answered.
    EXPECT_EQ(guest.gm().BetAmount, 50);
    EXPECT_EQ(dialog.text.get()->text, host.gm().nameMy + " invite you to private room.");

    dialog.hideDialog("accepted");
    ASSERT_TRUE(world.runUntil([&] { return guest.room().inRoom(); }));
    EXPECT_EQ(roomName(guest), roomName(host));
    // No table was chosen for this guest, so the private type comes from accepting the invitation.
    EXPECT_EQ(guest.gm().MyGameType, MyGameType::Private);
    EXPECT_TRUE(guest.gm().JoinedByID);
    EXPECT_TRUE(guest.seats().heard("match"));
    EXPECT_TRUE(world.runUntil([&] { return host.seats().heard("joined:0:" + guest.gm().PlayFabId); }));
    // The guest's entry is in the pot, as on a join by code.
    EXPECT_TRUE(world.runUntil([&] { return pot(host) == "100" && pot(guest) == "100"; })) << pot(host);
}

TEST_F(MatchmakingSocial, AcceptingInsideARoomLeavesItAndJoinsOnceBackAtTheMaster) {
    Client& host = signedIn();
    Client& guest = signedIn();
    PhotonChatListener& dialog = dialogOf(guest);
    MatchmakingWorld::chooseTable(guest, MyGameMode::Classic, MyGameType::Private, 50);
    guest.pfm().CreatePrivateRoom();
    ASSERT_TRUE(world.runUntil([&] { return guest.room().inRoom(); }));
    // Kept now, because the guest's own room can no longer be asked for its name once he has
    // moved.
    const std::string own = roomName(guest);
    invite(host, guest);
    ASSERT_TRUE(world.runUntil([&] { return dialog.type == "invited"; }));

    dialog.hideDialog("accepted");
    // Checked without running the world in between: hideDialog() sets the flag itself, while the
    // move to the other room takes further steps.
    EXPECT_TRUE(dialog.leftRoom);
    // inRoom() alone would already be true for the old room, so the name has to match as well.
    ASSERT_TRUE(world.runUntil([&] { return guest.room().inRoom() && roomName(guest) == roomName(host); }));
    EXPECT_TRUE(dialog.Joined);
    EXPECT_NE(roomName(guest), own);
    // The host's 50 plus the guest's 50; the entry for the guest's former room plays no part.
    EXPECT_TRUE(world.runUntil([&] { return pot(host) == "100"; })) << pot(host);
}

TEST_F(MatchmakingSocial, RejectingKeepsThePlayerWhereHeIs) {
    // The first pass rejects from inside a room, the second from the lobby, each with two new
    // clients in the same world.
    for (bool inRoom : {true, false}) {
        Client& host = signedIn();
        Client& guest = signedIn();
        PhotonChatListener& dialog = dialogOf(guest);
        // Type and amount both differ from the invitation's private table for 50, so a type taken
        // over by mistake would be noticed below.
        MatchmakingWorld::chooseTable(guest, MyGameMode::Classic, MyGameType::TwoPlayer, 100);
        // Stays empty in the lobby pass. roomName() also gives "" there, so one comparison serves
        // both passes.
        std::string own;
        if (inRoom) {
            guest.pfm().startRandomGame();
            ASSERT_TRUE(world.runUntil([&] { return guest.room().inRoom(); }));
            own = roomName(guest);
        }
        invite(host, guest);
        ASSERT_TRUE(world.runUntil([&] { return dialog.type == "invited"; }));

        dialog.hideDialog("rejected");
        // Enough time for a wrong join to show up before the state is checked.
        world.runFor(3);
        EXPECT_FALSE(dialog.leftRoom) << inRoom;
        EXPECT_EQ(guest.room().inRoom(), inRoom);
        EXPECT_EQ(roomName(guest), own);
        EXPECT_EQ(guest.gm().MyGameType, MyGameType::TwoPlayer);
        EXPECT_EQ(host.room().currentRoom()->playerCount(), 1);
        // Empties the rooms of this pass, so the next one does not start with them still occupied.
        host.room().leaveRoom();
        if (inRoom) guest.room().leaveRoom();
        world.runFor(0.5);
    }
}

TEST_F(MatchmakingSocial, InvitationAboveTheBalanceShowsOnlyTheCoinsDialog) {
    Client& host = signedIn();
    Client& guest = signedIn("10");
    PhotonChatListener& dialog = dialogOf(guest);
    invite(host, guest);
    ASSERT_TRUE(world.runUntil([&] { return dialog.type == "invited"; }));
    // Accepting with 10 coins against an amount of 50 opens the coins dialog instead of joining.
    dialog.hideDialog("accepted");
    world.runFor(1);
    EXPECT_TRUE(guest.gm().dialog->activeSelf());
    EXPECT_FALSE(guest.room().inRoom());
    // The amount of the invitation stays set even though the join was refused.
    EXPECT_EQ(guest.gm().BetAmount, 50);
}

TEST_F(MatchmakingSocial, InvitationsSwitchedOffShowNothingButSetTheAmount) {
    Client& host = signedIn();
    Client& guest = signedIn();
    // The value 1 under this key means that invitations are switched off.
    guest.engine->settings().SetInt(StaticStrings::PrivateRoomKey, 1);
    PhotonChatListener& dialog = dialogOf(guest);
    invite(host, guest);
    // The amount is the only sign that the invitation has arrived. Without waiting for it, the
    // empty type below could just mean that the message was still on its way.
    ASSERT_TRUE(world.runUntil([&] { return guest.gm().BetAmount == 50; }));
    world.runFor(0.5);
    EXPECT_TRUE(dialog.type.empty());
}

TEST_F(MatchmakingSocial, AddFriendBefriendsTheOtherPlayerAndTheMenuThenHidesTheControl) {
    Client& host = signedIn();
    Client& guest = signedIn();
    MatchmakingWorld::chooseTable(host, MyGameMode::Classic, MyGameType::Private, 50);
    MatchmakingWorld::chooseTable(guest, MyGameMode::Classic, MyGameType::Private, 50);
    host.pfm().CreatePrivateRoom();
    ASSERT_TRUE(world.runUntil([&] { return host.room().inRoom(); }));
    guest.pfm().joinPrivateRoom(roomName(host));
    // The host must see both players first, since AddFriend() is given no target and has to find
    // the other player itself.
    ASSERT_TRUE(world.runUntil([&] { return host.room().currentRoom() && host.room().currentRoom()->playerCount() == 2; }));

    Engine& e = *host.engine;
    auto makeMenu = [&](bool checks) {
        ObjectRef menu = e.CreateObject("SmallMenu");
        ObjectRef button = e.CreateObject("AddFriend", menu);
        // The height matters: when the control is hidden the menu shrinks by 120, from 380 to 260.
        menu->rect().sizeDelta = {400, 380};
        if (checks) {
            auto& check = menu->AddComponent<CheckIfPlayerIsFriend>();
            check.AddFriendButton = button;
            check.mainObject = menu;
        }
        return std::pair{menu, button};
    };
    // Not a friend yet: the control stays.
    auto [menu, button] = makeMenu(true);
    // Gives the friend lookup time to answer, so a visible control means "not a friend" and not
    // merely "no answer yet".
    world.runFor(1);
    EXPECT_TRUE(button->activeSelf());

    auto& add = menu->AddComponent<PlayFabAddFriend>();
    add.AddFriend();
    ASSERT_TRUE(world.runUntil([&] { return !button->activeSelf(); }));
    EXPECT_EQ(menu->rect().sizeDelta.y, 260);
    // The other player is told as well: the event appears in the guest's log.
    EXPECT_TRUE(world.runUntil([&] { return !guest.logTimes("Received event: 192").empty(); }));

    // A fresh menu finds the friend and hides its control by itself.
    auto [menu2, button2] = makeMenu(true);
    // This menu has no PlayFabAddFriend, so only its own friend check can have hidden the control.
    EXPECT_TRUE(world.runUntil([&] { return !button2->activeSelf(); }));
    EXPECT_EQ(menu2->rect().sizeDelta.y, 260);
}

}  // namespace
}  // namespace ludo::testing
