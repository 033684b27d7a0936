// The manager's checks of what peers send, without servers: invitation texts, room-event contents
// and bot scripts that are not what the game writes are dropped whole.
#include <gtest/gtest.h>

#include "foundations/game_manager.h"
#include "matchmaking/photon_chat_listener.h"
#include "matchmaking/play_fab_manager.h"

namespace ludo {
namespace {

// The engine is declared first because gm is bound from it in the initialiser list, and because
// members are destroyed in reverse order. One frame runs before a test touches the components, and
// the player id is set after that frame.
struct Fixture {
    Engine engine;
    PlayFabManager* manager;
    PhotonChatListener* dialog;
    GameManager& gm;

    Fixture() : gm(GameManager::Instance(engine)) {
        manager = &engine.CreateObject("PlayFabManager")->AddComponent<PlayFabManager>();
        dialog = &engine.CreateObject("InvitationDialog")->AddComponent<PhotonChatListener>();
        engine.Step();
        manager->PlayFabId = "SELF";
    }
};

TEST(PlayFabManagerInput, InvitationTextsThatAreNotFourFieldsWithAnAmountAreDropped) {
    struct Case {
        std::string sender, text;
        bool shown;
        int amount;
    };
    // The last column is the BetAmount expected afterwards. The test presets 7, so 7 means the
    // text changed nothing. Accepted texts are split at semicolons with the amount in third place,
    // so the first row gives 50. Text before the keyword and a fifth field are tolerated, and so
    // is a negative amount, while 99999999999 does not fit a 32-bit int.
    const Case cases[] = {
        {"HOST", "INVITE_TO_PLAY_PRIVATE;Ann;50;12345678", true, 50},
        {"HOST", "prefix INVITE_TO_PLAY_PRIVATE;Ann;-20;room;extra", true, -20},
        {"HOST", "INVITE_TO_PLAY_PRIVATE;Ann;50", false, 7},
        {"HOST", "INVITE_TO_PLAY_PRIVATE", false, 7},
        {"HOST", "INVITE_TO_PLAY_PRIVATE;Ann;fifty;12345678", false, 7},
        {"HOST", "INVITE_TO_PLAY_PRIVATE;Ann;5 0;12345678", false, 7},
        {"HOST", "INVITE_TO_PLAY_PRIVATE;Ann;99999999999;12345678", false, 7},
        {"HOST", "hello", false, 7},
        {"SELF", "INVITE_TO_PLAY_PRIVATE;Me;50;12345678", false, 7},
    };
    for (const Case& c : cases) {
        // A fresh fixture per row keeps a dialog opened by an accepted invitation from making a
        // later, dropped one look shown.
        Fixture f;
        f.gm.BetAmount = 7;
        f.manager->OnPrivateMessage(c.sender, c.text, c.sender + ":SELF");
        EXPECT_EQ(f.dialog->type == "invited", c.shown) << c.text;
        EXPECT_EQ(f.gm.BetAmount, c.amount) << c.text;
        // The dialog's senderID carries the amount as text here, "50" for the first row, not the
        // id of the sender.
        if (c.shown) {
            EXPECT_EQ(f.dialog->senderID, std::to_string(c.amount));
        }
        // A message from the one we invited, or an invitation, leaves no pending invitation.
        EXPECT_TRUE(f.gm.invitationID.empty()) << c.text;
    }
}

TEST(PlayFabManagerInput, EventsWithOtherContentThanTheGameSendsChangeNothing) {
    Fixture f;
    // Code 179 is accepted with an int32, as the end of the test shows, so the string "0" and the
    // empty content differ from it by type alone.
    const std::pair<std::uint8_t, EventContent> bad[] = {
        {179, std::string("0")}, {179, std::monostate{}}, {174, std::int32_t{0}},
        {171, std::string("go")}, {173, std::int32_t{2}}, {250, std::string("?")},
    };
    for (const auto& [code, content] : bad) f.manager->OnEvent(code, content, 2);
    f.engine.Step();
    EXPECT_EQ(f.gm.readyPlayersCount, 1);
    EXPECT_FALSE(f.gm.gameSceneStarted);

    // Same code and same sender as the dropped events, now with int32 content: the count goes from
    // 1 to 2.
    f.manager->OnEvent(179, std::int32_t{0}, 2);
    EXPECT_EQ(f.gm.readyPlayersCount, 2);
}

TEST(PlayFabManagerInput, BadBotScriptOrIndicesKeepThePreviousOnesWhole) {
    Fixture f;
    ASSERT_TRUE(f.manager->extractBotMoves("1,2,3;1.5,1.25"));
    ASSERT_TRUE(f.manager->extractJoinedBotIndices("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14"));
    // In turn: nothing, no delays, a die value of 7, a die that is no number, a third part, a
    // malformed delay and a negative delay.
    for (const char* text : {"", "1,2,3", "1,2,7;1.5", "1,x;1.5", "1;1.5;2", "1,2;1,5e", "1,2;-1"})
        EXPECT_FALSE(f.manager->extractBotMoves(text)) << text;
    for (const char* text : {"", "1,,2", "1,2,x", "999", "-1"}) EXPECT_FALSE(f.manager->extractJoinedBotIndices(text)) << text;
    // Values from the rejected texts must not leak in: "1,2,7;1.5" has two good dice before the
    // bad one, yet the list keeps its three.
    EXPECT_EQ(f.gm.botDiceValues, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(f.gm.botDelays, (std::vector<float>{1.5f, 1.25f}));
    EXPECT_EQ(f.gm.JoinedBotIndices.size(), 15u);
}

TEST(PlayFabManagerInput, TableKeyAndSlots) {
    Fixture f;
    f.gm.MyGameMode = MyGameMode::Quick;
    f.gm.MyGameType = MyGameType::FourPlayer;
    f.gm.BetAmount = 250;
    EXPECT_EQ(f.manager->tableKey(), "QuickFourPlayer250");
    // An empty string marks a free slot, so index 1 is the first one here.
    f.gm.opponentsIDs = {"a", "", "c"};
    EXPECT_EQ(f.manager->GetFirstFreeSlot(), 1);
    f.gm.opponentsIDs = {"a", "b", "c"};
    EXPECT_EQ(f.manager->GetFirstFreeSlot(), 0);  // all taken: slot 0 is overwritten
}

}  // namespace
}  // namespace ludo
