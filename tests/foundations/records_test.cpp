/*
 * Checks the constants, per-match state and player records the game reads, mostly through a
 * GameManager or a MyPlayerData built on a fresh engine. Where records talk to the backend, a
 * recording service stands in: a test looks at the calls it collected, picks an answer with
 * succeed or fail by call index, and has it delivered by service(). That gap between answering and
 * delivering lets a test look at a record, or destroy it, while the answer is still pending.
 */
#include <gtest/gtest.h>

#include "backend/api_manager.h"
#include "foundations/game_manager.h"
#include "foundations/safe_int.h"
#include "foundations/static_strings.h"
#include "platform/engine/settings_store.h"
#include "platform/services/services.h"
#include "support/recording_player_data_service.h"

using namespace ludo;

namespace {

// Owns an engine of its own, so settings and singletons do not carry over between tests. The
// recording service is installed in the constructor, before a test can create a record that would
// call it.
struct Fixture {
    Engine engine;
    std::shared_ptr<test::RecordingPlayerDataService> service =
        std::make_shared<test::RecordingPlayerDataService>();
    Fixture() { engine.Instance<Services>().playerData = service; }
    GameManager& gm() { return GameManager::Instance(engine); }
};

}  // namespace

TEST(StaticStrings, CatalogueValues) {
    EXPECT_EQ(StaticStrings::bidValues, (std::array<int, 6>{50, 100, 200, 250, 500, 1000}));
    // The two lists are read by the same index, so each text must be the decimal form of the
    // number at its place, such as "250" for 250 at index 3.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(StaticStrings::bidValuesStrings[i], std::to_string(StaticStrings::bidValues[i]));
    EXPECT_EQ(StaticStrings::chatMessages[10], "Remove Blockade");
    EXPECT_EQ(StaticStrings::chatMessagesExtended[1][3], ";D");
    // For these identifiers the length is checked, not the content.
    EXPECT_EQ(StaticStrings::PhotonAppID.size(), 36u);
    EXPECT_EQ(StaticStrings::PhotonChatID.size(), 36u);
    EXPECT_EQ(StaticStrings::PlayFabTitleID.size(), 5u);
    EXPECT_EQ(static_cast<int>(EnumPhoton::ReadyToPlay), 179);
    EXPECT_EQ(eventCode(EnumGame::PawnRemove), 52);
}

TEST(GameManager, NamesTypeStringsAndOpponentCount) {
    Fixture f;
    auto& gm = f.gm();
    EXPECT_EQ(gm.BotNames.size(), 93u);
    ASSERT_EQ(gm.ComputerNames.size(), 30u);
    std::set<std::string> distinct(gm.ComputerNames.begin(), gm.ComputerNames.end());
    EXPECT_EQ(distinct.size(), 29u);  // one name occurs twice
    struct Case {
        MyGameType type;
        const char* code;
    } cases[] = {{MyGameType::TwoPlayer, "111"}, {MyGameType::FourPlayer, "222"},
                 {MyGameType::Private, "333"}, {static_cast<MyGameType>(7), "444"}};
    // The last row casts 7 to the enum and gets "444": a value other than the three types above
    // still yields a code.
    for (auto c : cases) {
        gm.MyGameType = c.type;
        EXPECT_EQ(gm.getGameTypeString(), c.code);
    }
    gm.isFreePlay = true;
    // The counts match the sizes of the name lists above: 30 as in ComputerNames for free play, 93
    // as in BotNames otherwise.
    EXPECT_EQ(gm.GetOpponentCount(), 30);
    gm.isFreePlay = false;
    EXPECT_EQ(gm.GetOpponentCount(), 93);
    EXPECT_EQ(&GameManager::Instance(f.engine), &gm);
}

TEST(GameManager, StoredBalancesReadAsIntegersOrZero) {
    Fixture f;
    // The whole text must be an integer that fits an int, with an optional sign. "12.5" gives 0
    // and not 12, the leading space in " 4" also gives 0, and 99999999999 is too large and gives 0
    // instead of a clamped value.
    struct Case {
        const char* stored;
        int expected;
    } cases[] = {{"250", 250}, {"-5", -5}, {"+7", 7}, {"", 0}, {"12.5", 0}, {"abc", 0},
                 {"99999999999", 0}, {" 4", 0}};
    for (auto c : cases) {
        f.engine.settings().SetString(StaticStrings::Coins, c.stored);
        f.engine.settings().SetString(StaticStrings::Bonus, c.stored);
        EXPECT_EQ(f.gm().GetCoins(), c.expected) << c.stored;
        EXPECT_EQ(f.gm().GetBonus(), c.expected) << c.stored;
    }
    f.engine.settings().DeleteKey(StaticStrings::Coins);
    EXPECT_EQ(f.gm().GetCoins(), 0);
    f.engine.settings().SetInt(StaticStrings::Coins, 40);  // stored as an integer, not as text
    EXPECT_EQ(f.gm().GetCoins(), 0);
    EXPECT_EQ(f.gm().GetUserID(), "");
    f.engine.settings().SetString(StaticStrings::UserId, "u-7");
    EXPECT_EQ(f.gm().GetUserID(), "u-7");
}

TEST(GameManager, ResetClearsMatchFieldsAndKeepsTheTableChoice) {
    Fixture f;
    auto& gm = f.gm();
    // The fields that are checked for clearing and set here get values unlike their reset ones, so
    // a field the reset forgets shows up below.
    gm.gameSceneStarted = true;
    gm.readyPlayersCount = 4;
    gm.opponentsIDs = {"a", "b", "c"};
    gm.currentPlayersCount = 3;
    gm.offlineMode = gm.opponentDisconnected = gm.readyToAnimateCoins = true;
    gm.BetAmount = 500;
    gm.MyGameMode = MyGameMode::Quick;
    gm.resetAllData();
    EXPECT_FALSE(gm.gameSceneStarted);
    EXPECT_EQ(gm.readyPlayersCount, 1);
    // The list is refilled with three empty strings, not emptied, so its three places can still be
    // indexed after a reset.
    EXPECT_EQ(gm.opponentsIDs, std::vector<std::string>(3));
    EXPECT_EQ(gm.opponentsNames.size(), 3u);
    EXPECT_EQ(gm.opponentsAvatars.size(), 3u);
    EXPECT_EQ(gm.currentPlayersCount, 0);
    EXPECT_FALSE(gm.offlineMode || gm.opponentDisconnected || gm.readyToAnimateCoins);
    EXPECT_EQ(gm.BetAmount, 500);
    EXPECT_EQ(gm.MyGameMode, MyGameMode::Quick);
}

TEST(GameManager, PlayerStepsFollowsTheRollTable) {
    Fixture f;
    std::map<int, int> counts;
    // The shares expected are 3 in 19 for the faces 1 to 5 and 4 in 19 for a six: 5 * 3000 + 4000
    // = 19000 rolls. The tolerance of 300 is more than five standard deviations, so chance alone
    // hardly fails the test.
    for (int i = 0; i < 19000; ++i) ++counts[f.gm().playerSteps()];
    // Checked before the lookups below, because operator[] on the map would add a missing face
    // with a count of 0.
    ASSERT_EQ(counts.size(), 6u);
    for (int face = 1; face <= 5; ++face) EXPECT_NEAR(counts[face], 3000, 300) << face;
    // This is the line that tells the table from a fair die: about 3167 of each face would pass
    // the checks for 1 to 5 but fall short of the 3700 needed here.
    EXPECT_NEAR(counts[6], 4000, 300);
}

TEST(PlayerObject, BotsGetMadeUpStatisticsAndHumansAskTheService) {
    Fixture f;
    // The marker _BOT counts at the start of an id and in the middle of one alike.
    for (const char* id : {"_BOT1", "x_BOTy"}) {
        PlayerObject bot(f.engine, "Bot", id, nullptr);
        EXPECT_TRUE(bot.isBot);
        EXPECT_TRUE(bot.isActive);
        int played = bot.data.GetPlayedGamesCount();
        EXPECT_GE(played, 500);
        EXPECT_LT(played, 1000);
        EXPECT_GE(bot.data.GetTwoPlayerWins(), 1);
        EXPECT_LT(bot.data.GetFourPlayerWins(), 250);
        EXPECT_EQ(bot.data.GetTotalEarnings() % 100, 0);
        EXPECT_GE(bot.data.GetTotalEarnings(), 1000000);
        EXPECT_LT(bot.data.GetTotalEarnings(), 5000000);
        EXPECT_EQ(bot.data.GetCoins() % 100, 0);
    }
    // Creating the bots sent no request, which also makes the first human's request call 0 below.
    EXPECT_EQ(f.service->calls.size(), 0u);

    auto human = std::make_unique<PlayerObject>(f.engine, "Asha", "PF-22", nullptr);
    EXPECT_FALSE(human->isBot);
    ASSERT_EQ(f.service->calls.size(), 1u);
    EXPECT_EQ(f.service->calls[0].op, "getUserData");
    EXPECT_EQ(f.service->calls[0].argument, "PF-22");
    EXPECT_EQ(human->data.GetPlayedGamesCount(), 0);  // nothing yet
    f.service->userDataReply = {{"GamesPlayed", {"42", UserDataPermission::Public}}};
    // Marks call 0 as answered; the record changes when service() delivers the answer, and the
    // text "42" then reads as the number 42.
    f.service->succeed(0);
    f.service->service();
    EXPECT_EQ(human->data.GetPlayedGamesCount(), 42);

    // An answer for a seat that is gone is dropped.
    auto gone = std::make_unique<PlayerObject>(f.engine, "Ravi", "PF-23", nullptr);
    f.service->succeed(1);
    // The seat has to go between succeed and service(), so that the answer is pending when its
    // receiver disappears. There is no value to check afterwards: the delivery must simply not
    // touch the destroyed object.
    gone.reset();
    f.service->service();
}

TEST(MyPlayerData, UpdateUserDataUpdatesOnlyCachedKeysAndSendsEverything) {
    Fixture f;
    LogCapture capture(f.engine.log());
    // The cache starts with coins alone, so the update below holds one key that is cached and one,
    // TotalEarnings, that is not.
    MyPlayerData data(f.engine, {{"coins", {"10", UserDataPermission::Public}}}, false);
    data.UpdateUserData({{"coins", "20"}, {"TotalEarnings", "300"}});
    EXPECT_EQ(data.GetCoins(), 20);
    EXPECT_FALSE(data.data->count("TotalEarnings"));
    ASSERT_EQ(f.service->calls.size(), 1u);
    EXPECT_EQ(f.service->calls[0].changes.at("TotalEarnings"), "300");
    EXPECT_EQ(f.service->calls[0].permission, UserDataPermission::Public);
    EXPECT_TRUE(capture.contains(LogLevel::Warning, "SAVE: coins - 20"));
    // In this message the key is followed directly by the word Value, so the search text has to
    // run them together.
    EXPECT_TRUE(capture.contains("Key - coinsValue - 20"));
    // The cache already took the new coins when the request was sent; a refusal is logged and
    // leaves them at 20.
    f.service->fail(0, "quota");
    f.service->service();
    EXPECT_TRUE(capture.contains("Data updated error quota"));
    EXPECT_EQ(data.GetCoins(), 20);  // no roll-back

    MyPlayerData empty(f.engine);
    EXPECT_EQ(empty.GetCoins(), 0);
    empty.UpdateUserData({{"coins", "5"}});  // no map: nothing cached, still sent
    EXPECT_FALSE(empty.data);
    EXPECT_EQ(f.service->count("updateUserData"), 2u);
}

TEST(MyPlayerData, OwnRecordSetsNameAndAvatarAndNewAccountDefaults) {
    Fixture f;
    std::vector<std::string> loads;
    // Must be set before the own record is built, since the constructor itself asks for the
    // picture.
    f.gm().loadImagemy = [&](const std::string& url) { loads.push_back(url); };
    f.engine.settings().SetString(StaticStrings::Username, "Guest123456");
    f.engine.settings().SetString(StaticStrings::UserImage, "http://pics/stored.png");
    MyPlayerData own(f.engine, {}, true);
    EXPECT_EQ(f.gm().nameMy, "Guest123456");
    EXPECT_EQ(f.gm().avatarMyurl, "http://pics/stored.png");  // no AvatarIndex: the stored picture
    EXPECT_EQ(loads, std::vector<std::string>{"http://pics/stored.png"});

    f.engine.Instance<BackendClientState>().defaultAvatarUrl = "http://pics/default.png";
    MyPlayerData fresh(f.engine);
    // Values passed in win over the defaults: GamesPlayed stays "3", while the missing win counts
    // and earnings are filled with "0" and the avatar with the default address set above.
    auto values = fresh.InitialUserData({{"PlayerName", "Guest123456"}, {"GamesPlayed", "3"}});
    EXPECT_EQ(values.at("TotalEarnings"), "0");
    EXPECT_EQ(values.at("AvatarIndex"), "http://pics/default.png");
    EXPECT_EQ(values.at("GamesPlayed"), "3");
    EXPECT_EQ(values.at("TwoPlayerWins"), "0");
    EXPECT_EQ(values.at("FourPlayerWins"), "0");
    // The record had no map until now; the call also stores the completed values as its cache.
    EXPECT_EQ(fresh.data->size(), values.size());
    EXPECT_EQ(fresh.GetAvatarIndex(), "http://pics/default.png");
}

TEST(SafeInt, PlainValueRoundTripsWhateverTheOffset) {
    Engine engine;
    for (int offset : {-1000, -1, 0, 999}) {
        engine.Instance<BackendClientState>().offsetVal = offset;
        // The extremes matter because value plus offset leaves the 32-bit range, as with INT32_MAX
        // and 999, and the plain value must still come back.
        for (int v : {6, 0, -3, INT32_MAX, INT32_MIN}) {
            SafeInt s(engine, v);
            EXPECT_EQ(s.GetValue(), v);
            // Without an explicit offset, the one in BackendClientState at construction is taken
            // and kept with the value.
            EXPECT_EQ(s.offset, offset);
        }
    }
    SafeInt s(6, 500);
    // The stored field holds the sum, 6 + 500, and not the plain value.
    EXPECT_EQ(s.value, 506);
    s.Dispose();
    EXPECT_EQ(s.offset, 0);
    EXPECT_EQ(s.value, 0);
}
