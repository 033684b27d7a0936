// Sign-in: the device identifier, the guest name and a new account's record at the real service.
#include <gtest/gtest.h>

#include <regex>

#include "foundations/safe_int.h"
#include "foundations/static_strings.h"
#include "matchmaking/matchmaking_world.h"
#include "platform/engine/settings_store.h"

namespace ludo::testing {
namespace {

// Another signed-in client reads a player's public data from the service.
UserDataMap readUserData(MatchmakingWorld& world, MatchmakingWorld::Client& reader, const std::string& id) {
    // Stays unset until an answer arrives, which tells an empty record from no reply. The error
    // callback does nothing, so a failed request shows up as the wait running out, and the caller
    // then gets an empty map.
    std::optional<UserDataMap> got;
    reader.engine->Instance<Services>().playerData->getUserData(
        id, [&](const UserDataMap& m) { got = m; }, [](const PlayerDataError&) {});
    EXPECT_TRUE(world.runUntil([&] { return got.has_value(); }));
    return got.value_or(UserDataMap{});
}

TEST(MatchmakingLogin, DeviceIdentifierIsStoredOnceAndFindsTheSameAccountAgain) {
    MatchmakingWorld world;
    auto& first = world.addClient("phone");
    ASSERT_TRUE(world.loginToLobby(first));
    const std::string id = first.engine->settings().GetString(StaticStrings::UniqueId);
    const std::string player = first.gm().PlayFabId;
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(first.pfm().PlayFabId, player);
    EXPECT_FALSE(player.empty());
    // The first app has to be gone before the next opens under the same name. What remains is what
    // was stored for "phone", which is why the identifier is already there before the second
    // login.
    world.removeClient(first);

    auto& again = world.addClient("phone");
    EXPECT_EQ(again.engine->settings().GetString(StaticStrings::UniqueId), id);
    ASSERT_TRUE(world.loginToLobby(again));
    EXPECT_EQ(again.engine->settings().GetString(StaticStrings::UniqueId), id);
    EXPECT_EQ(again.gm().PlayFabId, player);

    auto& other = world.addClient("other-phone");
    ASSERT_TRUE(world.loginToLobby(other));
    EXPECT_NE(other.gm().PlayFabId, player);
}

TEST(MatchmakingLogin, NewAccountGetsAGuestNameAndTheDefaults) {
    MatchmakingWorld world;
    auto& guest = world.addClient();
    // Set before the login, because the new account's record takes its avatar from here.
    guest.engine->Instance<BackendClientState>().defaultAvatarUrl = "http://127.0.0.1:1/avatar.png";
    ASSERT_TRUE(world.loginToLobby(guest));
    const std::string name = guest.engine->settings().GetString(StaticStrings::Username);
    // The name ends in exactly six digits from 0 to 8: "Guest120458" fits, while a 9 anywhere or a
    // seventh digit does not.
    EXPECT_TRUE(std::regex_match(name, std::regex("Guest[0-8]{6}"))) << name;
    EXPECT_EQ(guest.gm().nameMy, name);
    EXPECT_EQ(guest.engine->settings().GetString(StaticStrings::LoggedType), "Guest");

    auto& reader = world.addClient();
    reader.engine->settings().SetString(StaticStrings::Username, "Reader");
    ASSERT_TRUE(world.loginToLobby(reader));
    UserDataMap data;
    // Reaching the lobby does not mean the whole record has been written, so it is read again
    // until the statistics appear. Every try sends a new request and runs the world itself while
    // it waits.
    ASSERT_TRUE(world.runUntil([&] {
        data = readUserData(world, reader, guest.gm().PlayFabId);
        return data.count("TotalEarnings") > 0;
    }));
    EXPECT_EQ(data["PlayerName"].Value, name);
    EXPECT_EQ(data["coins"].Value, "0");
    EXPECT_EQ(data["AvatarIndex"].Value, "http://127.0.0.1:1/avatar.png");
    for (const char* key : {"TotalEarnings", "GamesPlayed", "TwoPlayerWins", "FourPlayerWins"})
        EXPECT_EQ(data[key].Value, "0") << key;
    // An existing account keeps its statistics and reads them back as its own record.
    world.removeClient(guest);
    // Opens the guest's stored settings again by name, so this login finds the existing account
    // and does not make a new one.
    auto& back = world.addClient("client0");
    ASSERT_TRUE(world.loginToLobby(back));
    // Both pointers are checked with a fatal assert, since the next line reads through them.
    ASSERT_TRUE(back.gm().myPlayerData && back.gm().myPlayerData->data);
    EXPECT_EQ(back.gm().myPlayerData->data->at("TotalEarnings").Value, "0");
}

TEST(MatchmakingLogin, StoredNameAndCoinsAreSentAsTheyAre) {
    MatchmakingWorld world;
    auto& player = world.addClient();
    // Both values must be stored before the login that sends them. The coins differ from the "0" a
    // new account starts with, so a default cannot pass for the stored value.
    player.engine->settings().SetString(StaticStrings::Username, "Meera");
    player.engine->settings().SetString(StaticStrings::Coins, "750");
    ASSERT_TRUE(world.loginToLobby(player));
    auto& reader = world.addClient();
    ASSERT_TRUE(world.loginToLobby(reader));
    UserDataMap data = readUserData(world, reader, player.gm().PlayFabId);
    EXPECT_EQ(data["PlayerName"].Value, "Meera");
    EXPECT_EQ(data["coins"].Value, "750");
}

TEST(MatchmakingLogin, OnlyACompleteBackendLoginStartsTheServiceLogin) {
    MatchmakingWorld world;
    auto& waiting = world.addClient();
    MatchmakingWorld::reportBackendLogin(waiting, LoginType::Mobile, /*verifyOtp=*/true);
    // Time is given for a service login to begin if one wrongly would. A stored identifier or a
    // player id would be the trace of it.
    world.runFor(1.0);
    EXPECT_FALSE(waiting.engine->settings().HasKey(StaticStrings::UniqueId));
    EXPECT_TRUE(waiting.gm().PlayFabId.empty());

    // The same client now gets through, which shows that the pending code was what held it back
    // and not a broken setup.
    MatchmakingWorld::reportBackendLogin(waiting, LoginType::Mobile, false);
    EXPECT_TRUE(world.runUntil([&] { return waiting.room().inLobby(); }));
}

TEST(MatchmakingLogin, NewAccountThatSawTheIntroGoesToTheMenuOnceInTheLobby) {
    MatchmakingWorld world;
    auto& player = world.addClient();
    player.engine->settings().SetString(StaticStrings::FirstTime, "NO");
    MatchmakingWorld::reportBackendLogin(player);
    // Waits for the scene and then checks the lobby without running further, so the lobby must
    // already have been reached when the menu opens.
    ASSERT_TRUE(world.runUntil([&] { return player.engine->activeSceneName() == "MenuScene"; }));
    EXPECT_TRUE(player.room().inLobby());
}

TEST(MatchmakingLogin, UserDataRequestBacksOffWhileTheServiceIsDownAndRecovers) {
    MatchmakingWorld world;
    auto& player = world.addClient();
    ASSERT_TRUE(world.loginToLobby(player));
    // Cleared so that the wait at the end can only be met by a new answer, not by the data from
    // the login.
    player.gm().myPlayerData = nullptr;
    world.stopPlayerData();
    player.pfm().getPlayerDataRequest();
    // Five log lines are needed to get the four gaps compared below.
    ASSERT_TRUE(world.runUntil([&] { return player.logTimes("asking again").size() >= 5; }, 30));
    const auto tries = player.logTimes("asking again");
    // Gaps between failed tries follow the pause: 0.5, 1, 2, 4 s (each plus the request's time).
    const double expected[] = {0.5, 1.0, 2.0, 4.0};
    // With no request time, tries would fall at 0, 0.5, 1.5, 3.5 and 7.5. Each gap may run up to 1
    // s over for the failing request, but only 0.05 under, so a pause that did not grow would
    // fail.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_GE(tries[i + 1] - tries[i], expected[i] - 0.05) << i;
        EXPECT_LE(tries[i + 1] - tries[i], expected[i] + 1.0) << i;
    }
    world.restartPlayerData();
    // The request made before the outage must finish by itself: nothing asks again here, and the
    // limit leaves room for the pause still running when the service returns.
    EXPECT_TRUE(world.runUntil([&] { return player.gm().myPlayerData != nullptr; }, 20));
}

}  // namespace
}  // namespace ludo::testing
