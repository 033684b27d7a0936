// The matching screen (own card and seats) and the join-by-code dialog, headless and over the real
// realtime and player-data services on loopback.
#include <gtest/gtest.h>

#include <limits>

#include "lobby/control_avatars.h"
#include "lobby/enter_private_code_dialog_controller.h"
#include "lobby/lobby_fixture.h"
#include "lobby/set_my_data.h"
#include "matchmaking/matchmaking_world.h"

namespace ludo::test {
namespace {

using ludo::testing::MatchmakingWorld;

// The matching screen with every reference it shows, on one canvas object.
struct Screen {
    // Builds the objects under one canvas, fills in both components and hides the canvas last, so
    // that a test can see MatchPlayer show it. With register_ false the game manager is not told
    // about the canvas.
    Screen(Engine& e, bool register_ = true) {
        canvas = e.CreateObject("MatchPlayersCanvas");
        // Objects made inactive here are those that stay hidden until the components show them,
        // such as the loading sign and the failure window.
        auto make = [&](const std::string& name, bool active = true) {
            ObjectRef o = e.CreateObject(name, canvas);
            o->SetActive(active);
            return o;
        };
        card = &canvas->AddComponent<SetMyData>();
        seats = &canvas->AddComponent<ControlAvatars>();
        // The card and the seats sit on the same object, so the card's reference to its partner is
        // the canvas itself.
        card->controlAvatars = canvas;
        card->backButton = make("Back");
        card->name = &make("Name")->AddComponent<Label>();
        card->amount = &make("Amount")->AddComponent<Label>();
        card->avatar = &make("Avatar")->AddComponent<Image>();
        seats->matchPlayersCanvas = canvas;
        seats->loadingObj = make("Loading", false);
        seats->FailedToJoinRoomWindow = make("Failed", false);
        seats->CancelButton = make("Cancel");
        seats->cancelGameButton = make("CancelGame");
        seats->startButtonPrivate = &make("Start")->AddComponent<Button>();
        seats->RoomIDObject = make("RoomID");
        seats->RoomIDText = &make("RoomIDText")->AddComponent<Label>();
        seats->longTimeMessage = make("LongTime", false);
        seats->opponentNameText = &make("OpponentName")->AddComponent<Label>();
        // The seats stand for the opponents; the player's own card is separate, so a table of four
        // fills three seats.
        for (int i = 0; i < ControlAvatars::kSeats; ++i) {
            const auto s = static_cast<std::size_t>(i);
            seats->OppoAvatar[s] = make("Seat" + std::to_string(i));
            seats->OppoAvatarImage[s] = &make("SeatImage" + std::to_string(i))->AddComponent<Image>();
            seats->OppoProgressBar[s] = make("SeatWait" + std::to_string(i));
        }
        // Code that reaches the matching screen through the game manager, such as the private-room
        // test below, depends on this entry.
        if (register_) GameManager::Instance(e).matchPlayerObject = canvas;
        canvas->SetActive(false);
    }
    // Returns the flags in seat order, so a whole row can be compared at once.
    std::vector<bool> seatsShown() const {
        std::vector<bool> out;
        for (ObjectRef o : seats->OppoAvatar) out.push_back(o->activeSelf());
        return out;
    }
    std::vector<bool> waitsShown() const {
        std::vector<bool> out;
        for (ObjectRef o : seats->OppoProgressBar) out.push_back(o->activeSelf());
        return out;
    }
    ObjectRef canvas;
    // Both components belong to the canvas object, so these pointers are valid only as long as the
    // engine keeps it.
    SetMyData* card;
    ControlAvatars* seats;
};

TEST(SetMyData, TheOwnCardShowsNameAndEntryAndHidesTheBackButton) {
    struct Case {
        int bet;
        std::string text;
    } cases[] = {{0, "Free Game"}, {250, "Entry Coin : 250"}, {50, "Entry Coin : 50"}};
    for (const Case& c : cases) {
        LobbyApp app;
        app.engine.settings().SetString(StaticStrings::Username, "Meera");
        Screen screen(app.engine);
        // The amount has to be set before MatchPlayer, which builds the text from it: 0 gives the
        // free-game text, 250 gives the entry text with the number.
        app.gm().BetAmount = c.bet;
        screen.card->MatchPlayer();
        EXPECT_TRUE(shown(screen.canvas));
        EXPECT_EQ(screen.card->amount->text, c.text);
        EXPECT_EQ(screen.card->name->text, "Meera");
        EXPECT_FALSE(shown(screen.card->backButton));
        // The call goes to the seats but shows the button held by the card, which checks the link
        // between the two components.
        screen.seats->setBackButton(true);
        EXPECT_TRUE(shown(screen.card->backButton));
    }
}

TEST(ControlAvatars, ResetPreparesTheSeatsOfTheTable) {
    struct Case {
        const char* name;
        MyGameType type;
        bool joinedById;
        // Two for a two-player table and four for the others, private rooms included.
        int required;
        std::vector<bool> seats, waits;
        // The room-code panel is shown to the creator of a private room; someone who joined by
        // code does not get it.
        bool roomPanel;
    } cases[] = {
        {"two players", MyGameType::TwoPlayer, false, 2, {false, false, false}, {true, false, false}, false},
        {"four players", MyGameType::FourPlayer, false, 4, {false, true, true}, {true, true, true}, false},
        {"creating a private room", MyGameType::Private, false, 4, {false, false, false}, {true, true, true}, true},
        {"joining a private room by code", MyGameType::Private, true, 4, {false, false, false}, {true, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LobbyApp app;
        Screen screen(app.engine);
        app.gm().MyGameType = c.type;
        app.gm().JoinedByID = c.joinedById;
        // Made usable first, so the reset has something to switch off.
        screen.seats->startButtonPrivate->interactable = true;
        screen.seats->MatchPlayer();
        EXPECT_EQ(app.gm().requiredPlayers, c.required);
        EXPECT_EQ(screen.seatsShown(), c.seats);
        EXPECT_EQ(screen.waitsShown(), c.waits);
        EXPECT_EQ(shown(screen.seats->RoomIDObject), c.roomPanel);
        if (c.roomPanel) {
            // A placeholder until the room exists; its code replaces this text later.
            EXPECT_EQ(screen.seats->RoomIDText->text, "Fetching...");
        }
        EXPECT_FALSE(shown(screen.seats->CancelButton));
        EXPECT_TRUE(shown(screen.seats->loadingObj));
        EXPECT_FALSE(screen.seats->startButtonPrivate->interactable);
        // The reset leaves the cancel button hidden for every type, and this separate call brings
        // it back for private rooms only.
        screen.seats->setCancelButton();
        EXPECT_EQ(shown(screen.seats->CancelButton), c.type == MyGameType::Private);
        EXPECT_EQ(app.gm().controlAvatars.get(), screen.seats);
    }
}

TEST(ControlAvatars, ASeatFillsWithTheListedPlayerAndEmptiesWhenHeLeaves) {
    LobbyApp app;
    Screen screen(app.engine);
    app.gm().MyGameType = MyGameType::FourPlayer;
    screen.seats->MatchPlayer();
    // The player himself is the first one counted.
    app.gm().currentPlayersCount = 1;
    // The position in the three lists is the seat number, so p-2 belongs to seat 1.
    app.gm().opponentsIDs = {"", "p-2", ""};
    app.gm().opponentsNames = {"", "Kiran", ""};
    app.gm().opponentsAvatars = {nullptr, Picture::make(2, 2, Color{9, 9, 9, 255}, "kiran"), nullptr};
    // The id does not match the one listed for seat 0, so the count goes from 1 to 2 but the seat
    // stays hidden.
    screen.seats->PlayerJoined(0, "stranger");
    EXPECT_EQ(app.gm().currentPlayersCount, 2);
    EXPECT_FALSE(shown(screen.seats->OppoAvatar[0]));
    screen.seats->PlayerJoined(1, "p-2");
    EXPECT_EQ(app.gm().currentPlayersCount, 3);
    EXPECT_TRUE(shown(screen.seats->OppoAvatar[1]));
    EXPECT_EQ(screen.seats->opponentNameText->text, "Kiran");
    EXPECT_EQ(screen.seats->OppoAvatarImage[1]->picture, app.gm().opponentsAvatars[1]);
    // Leaving undoes the join: the count drops from 3 to 2, the seat hides and its id, name and
    // picture are emptied, so the slot can be used again.
    screen.seats->PlayerDisconnected(1);
    EXPECT_EQ(app.gm().currentPlayersCount, 2);
    EXPECT_FALSE(shown(screen.seats->OppoAvatar[1]));
    EXPECT_EQ(app.gm().opponentsIDs[1], "");
    EXPECT_EQ(app.gm().opponentsNames[1], "");
    EXPECT_EQ(app.gm().opponentsAvatars[1], nullptr);
    // -1 stands for no seat: the count still drops, from 2 to 1, without touching the lists.
    screen.seats->PlayerDisconnected(-1);
    EXPECT_EQ(app.gm().currentPlayersCount, 1);
    const auto& played = app.engine.audio().played();
    // Four calls give three sounds, and a single join sound comes before the first leaving sound,
    // so one of the two joins is silent.
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].clip, "PlayerJoinSound");
    EXPECT_EQ(played[1].clip, "PlayerLeftSound");
}

TEST(ControlAvatars, ShareCodeSendsTheRoomCodeAndEntryInOneText) {
    LobbyApp app;
    auto share = std::make_shared<RecordingShare>();
    // The recorder takes the place of the share service before the call, so the text is kept here
    // for the checks.
    app.engine.Instance<Services>().share = share;
    Screen screen(app.engine);
    app.gm().BetAmount = 250;
    // The code must be given first, because ShareCode takes no argument and uses the one stored by
    // this call.
    screen.seats->updateRoomID("12345678");
    screen.seats->ShareCode();
    ASSERT_EQ(share->shared.size(), 1u);
    EXPECT_EQ(share->shared[0].text, StaticStrings::SharePrivateLinkMessageRoomPart1 + "Entry Fees - 250 Rupees" +
                                         StaticStrings::SharePrivateLinkMessageRoomCode + "12345678" +
                                         StaticStrings::SharePrivateLinkMessageAppURL);
    EXPECT_EQ(share->shared[0].subject, "ORU Ludo");
}

TEST(EnterPrivateCodeDialogController, JoinIsUsableFromEightCharacters) {
    LobbyApp app;
    ObjectRef dialog = app.object("CodeDialog", false);
    auto& d = dialog->AddComponent<EnterPrivateCodeDialogController>();
    d.inputField = app.object("Field", true, dialog);
    // Eight characters would be enough to join, so an empty field and an unusable button after
    // opening prove that the dialog resets itself.
    d.inputField->AddComponent<InputField>().setText("12345678");
    d.joinButton = app.object("Join", true, dialog);
    d.joinButton->AddComponent<Button>();
    d.confirmationText = app.object("Hint", true, dialog);
    dialog->SetActive(true);
    app.step();
    EXPECT_EQ(d.field->text(), "");
    // On opening the hint stays hidden although the field is empty; it appears once a change
    // leaves the code too short.
    EXPECT_FALSE(shown(d.confirmationText));
    EXPECT_FALSE(d.join->interactable);
    for (const auto& [code, usable] : std::vector<std::pair<std::string, bool>>{
             {"1234567", false}, {"12345678", true}, {"", false}, {"123456789", true}}) {
        // The handler judges the text it is given and not the field, which stays empty here. Seven
        // characters are refused, eight and nine accepted.
        d.onValueChanged(code);
        EXPECT_EQ(d.join->interactable, usable) << code;
        EXPECT_EQ(shown(d.confirmationText), !usable) << code;
    }
}

// --- over the real services ---------------------------------------------------------------------

// A client with the lobby's matching screen in place of the recording one.
Screen& attachScreen(MatchmakingWorld::Client& c, std::vector<std::unique_ptr<Screen>>& keep) {
    // Each screen lives behind its own pointer, so references returned earlier stay valid when the
    // vector grows with the next client.
    keep.push_back(std::make_unique<Screen>(*c.engine));
    c.pfm().setMatchingScreen(keep.back()->seats);
    return *keep.back();
}

TEST(ControlAvatars, JoinsCountUpAndTheMasterStartsWhenTheTableIsFull) {
    struct Case {
        MyGameType type;
        std::vector<bool> startsAfter;  // per join of a listed player: the master starts the match
    } cases[] = {
        {MyGameType::TwoPlayer, {true}},
        {MyGameType::FourPlayer, {false, false, true}},
    };
    MatchmakingWorld world(1);
    auto& c = world.client(0);
    // Declared after the world and so destroyed before it, while the engines that the screens
    // refer to still exist.
    std::vector<std::unique_ptr<Screen>> screens;
    Screen& screen = attachScreen(c, screens);
    ASSERT_TRUE(world.loginToLobby(c));
    for (const Case& tc : cases) {
        SCOPED_TRACE(typeName(tc.type));
        MatchmakingWorld::chooseTable(c, MyGameMode::Classic, tc.type, 100);
        c.pfm().startRandomGame();
        // The client finds itself alone in its room and is therefore the master, the role that
        // starts the match when the table is full.
        ASSERT_TRUE(world.runUntil([&] { return c.room().inRoom() && c.room().isMaster(); }));
        EXPECT_TRUE(shown(screen.canvas));
        // Public matching uses the shorter keep-alive. Leaving the room sets the long one again,
        // and the host of a private room has the long one as well.
        EXPECT_EQ(c.room().backgroundKeepAlive(), StaticStrings::photonDisconnectTimeout);
        EXPECT_EQ(c.gm().currentPlayersCount, 1);
        // An id nobody listed counts but neither waits nor starts.
        c.pfm().CancelInvoke("StartGameWithBots");
        // The wait for bots was cancelled just before, so if it were pending afterwards, this call
        // would have started it.
        screen.seats->PlayerJoined(0, "nobody");
        EXPECT_FALSE(c.pfm().IsInvoking("StartGameWithBots"));
        EXPECT_FALSE(c.pfm().IsInvoking("startGameScene"));
        // Takes back the unlisted join, so that the loop begins with the player alone.
        c.gm().currentPlayersCount = 1;
        // The guests exist only in this client's lists. With four seats the count becomes 2, 3 and
        // 4, and the last join starts the match. In the room itself the master stays alone, which
        // is what lets him cancel further down.
        for (std::size_t i = 0; i < tc.startsAfter.size(); ++i) {
            const std::string id = "guest-" + std::to_string(i);
            // Listed before the join is announced; an id that is not in the list would be counted
            // without waiting or starting.
            c.gm().opponentsIDs[i] = id;
            c.pfm().CancelInvoke("StartGameWithBots");
            screen.seats->PlayerJoined(static_cast<int>(i), id);
            EXPECT_EQ(c.gm().currentPlayersCount, static_cast<int>(i) + 2);
            EXPECT_EQ(c.pfm().IsInvoking("startGameScene"), tc.startsAfter[i]) << i;
            // Just one of the two is pending after a listed join: the start when the table is
            // full, otherwise a new wait for bots.
            EXPECT_EQ(c.pfm().IsInvoking("StartGameWithBots"), !tc.startsAfter[i]) << i;
        }
        // Full: the master closed the room.
        EXPECT_TRUE(world.runUntil([&] { return !c.room().currentRoom()->open; }, 1));
        // Drops the pending scene start, which would otherwise come due while the cancel is being
        // tested.
        c.pfm().CancelInvoke();
        // Cancelling with nobody else in the room leaves it three seconds later.
        screen.seats->cancelMatching();
        EXPECT_FALSE(shown(screen.seats->cancelGameButton));
        // Still inside after 2.5 seconds and out within two more, so the leaving is delayed and
        // not immediate.
        world.runFor(2.5);
        EXPECT_TRUE(c.room().inRoom());
        ASSERT_TRUE(world.runUntil([&] { return c.room().inLobby(); }, 2));
        EXPECT_FALSE(shown(screen.canvas));
        EXPECT_EQ(c.room().backgroundKeepAlive(), StaticStrings::photonDisconnectTimeoutLong);
    }
}

TEST(EnterPrivateCodeDialogController, JoiningByCode) {
    MatchmakingWorld world(2);
    auto& host = world.client(0);
    auto& guest = world.client(1);
    std::vector<std::unique_ptr<Screen>> screens;
    Screen& hostScreen = attachScreen(host, screens);
    attachScreen(guest, screens);
    ASSERT_TRUE(world.loginToLobby(host));
    ASSERT_TRUE(world.loginToLobby(guest));

    // The host's private room of 100, and a public room without a pot.
    MatchmakingWorld::chooseTable(host, MyGameMode::Classic, MyGameType::Private, 100);
    host.pfm().CreatePrivateRoom();
    host.gm().matchPlayerObject->GetComponent<SetMyData>()->MatchPlayer();
    ASSERT_TRUE(world.runUntil([&] { return host.room().inRoom(); }));
    // The name of a private room is the code that players type in to join it.
    const std::string code = host.room().currentRoom()->name;
    EXPECT_EQ(hostScreen.seats->RoomIDText->text, code);
    EXPECT_EQ(host.room().backgroundKeepAlive(), StaticStrings::photonDisconnectTimeoutLong);
    auto& other = world.addClient();
    ASSERT_TRUE(world.loginToLobby(other));
    MatchmakingWorld::chooseTable(other, MyGameMode::Classic, MyGameType::TwoPlayer, 50);
    other.pfm().startRandomGame();
    ASSERT_TRUE(world.runUntil([&] { return other.room().inRoom(); }));
    const std::string publicRoom = other.room().currentRoom()->name;
    // The guest has to see both rooms before the rows run, or a refusal could come from a late
    // list and not from the row's own reason.
    ASSERT_TRUE(world.runUntil([&] {
        int seen = 0;
        // The comparison adds 1 per matching entry, so 2 means that both rooms are listed.
        for (const RoomInfo& r : guest.room().roomList()) seen += r.name == code || r.name == publicRoom;
        return seen == 2;
    }));

    Engine& e = *guest.engine;
    ObjectRef dialog = e.CreateObject("CodeDialog");
    dialog->SetActive(false);
    auto& d = dialog->AddComponent<EnterPrivateCodeDialogController>();
    d.inputField = e.CreateObject("Field", dialog);
    d.inputField->AddComponent<InputField>();
    d.joinButton = e.CreateObject("Join", dialog);
    d.joinButton->AddComponent<Button>();
    d.failedDialog = e.CreateObject("Failed");
    GameManager& gm = guest.gm();
    gm.dialog = e.CreateObject("NotEnoughCoins");
    gm.MyGameType = MyGameType::Private;
    // The rows share one guest and one dialog, so the row that joins comes last; after it the
    // guest stays in the room.
    struct Case {
        const char* name;
        std::string code;
        int coins;
        // Separate flags, because the room without a pot is neither joined nor answered with one
        // of the two dialogs.
        bool notEnough, failed, joined;
        // The amount left after the call. It takes the room's pot even when the join is refused,
        // so 99 coins against a pot of 100 still leave 100; a room without a pot leaves the
        // largest 32-bit integer.
        int bet;
    } cases[] = {
        {"under 50 coins", code, 49, true, false, false, 50},
        {"a code nobody has", "87654321", 500, false, true, false, 50},
        {"the pot is more than the coins", code, 99, false, true, false, 100},
        {"a room without a pot", publicRoom, 500, false, false, false, std::numeric_limits<std::int32_t>::max()},
        {"the pot the coins cover", code, 100, false, false, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->SetActive(true);
        // Both notices are hidden again, so a row cannot pass on a notice left by the one before.
        gm.dialog->SetActive(false);
        d.failedDialog->SetActive(false);
        e.settings().SetString(StaticStrings::Coins, std::to_string(c.coins));
        // Entered after the dialog is shown, because opening it empties the field.
        d.field->setText(c.code);
        d.JoinByRoomID();
        // These four results are checked before the world runs again, so JoinByRoomID must settle
        // them within the call; only entering the room takes time.
        EXPECT_EQ(shown(gm.dialog), c.notEnough);
        EXPECT_EQ(shown(d.failedDialog), c.failed);
        EXPECT_EQ(gm.BetAmount, c.bet);
        EXPECT_EQ(gm.isNeedtoSetCoins, c.joined);
        if (c.joined) {
            ASSERT_TRUE(world.runUntil([&] { return guest.room().inRoom(); }));
            EXPECT_EQ(guest.room().currentRoom()->name, code);
            // The joiner's stake goes into the pot; the host may start now.
            ASSERT_TRUE(world.runUntil([&] {
                const PropertyValue* pot = findProperty(host.room().currentRoom()->properties, "pc");
                // The host's 100 and the guest's 100 make 200, read from the room as the host sees
                // it.
                return pot && propertyText(*pot) == "200";
            }));
            ASSERT_TRUE(world.runUntil([&] { return hostScreen.seats->startButtonPrivate->interactable; }));
            // With the guest inside, the host's cancel changes nothing.
            hostScreen.seats->cancelMatching();
            // Longer than the three seconds after which a lone host leaves, so a pending leave
            // would have happened by now.
            world.runFor(3.5);
            EXPECT_TRUE(host.room().inRoom());
            EXPECT_TRUE(shown(hostScreen.canvas));
        } else {
            // Gives a join sent by mistake time to arrive before the guest is found outside.
            world.runFor(0.2);
            EXPECT_FALSE(guest.room().inRoom());
        }
        // Closed after each row, so the next one opens the dialog anew.
        dialog->SetActive(false);
    }
}

}  // namespace
}  // namespace ludo::test
