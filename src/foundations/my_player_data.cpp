/*
 * Reads and writes one player's statistics through a cached map of text values. The number getters
 * go through one parsing helper, while user id and name come from the local settings and not from
 * the map. Updates change the cache first and then go to the player-data service, whose reply is
 * only logged.
 */
#include "foundations/my_player_data.h"

#include "foundations/game_manager.h"
#include "foundations/safe_int.h"
#include "foundations/static_strings.h"
#include "platform/engine/parse_number.h"
#include "platform/engine/settings_store.h"
#include "platform/services/services.h"

namespace ludo {

MyPlayerData::MyPlayerData(Engine& engine) : engine_(&engine) {}

MyPlayerData::MyPlayerData(Engine& engine, UserDataMap values, bool myData)
    : data(std::move(values)), engine_(&engine) {
    // Records of other seats stop here, so they never overwrite the local player's name and avatar
    // in the game state.
    if (!myData) return;
    GameManager& gm = GameManager::Instance(engine);
    gm.avatarMyurl = GetAvatarIndex();
    // The loader is unset until the matchmaking manager supplies it, and calling an empty
    // std::function throws. The address is stored either way.
    if (gm.loadImagemy) gm.loadImagemy(gm.avatarMyurl);
    gm.nameMy = GetUserName();
}

// Having no map and having a map without the key give the same 0, so callers cannot tell a missing
// statistic from a real zero.
int MyPlayerData::intValue(const std::string& key) const {
    if (!data) return 0;
    auto it = data->find(key);
    return it == data->end() ? 0 : parseNumber<int>(it->second.Value, PlusSign::Accepted).value_or(0);
}

int MyPlayerData::GetCoins() const {
    std::string value;
    if (data)
        if (auto it = data->find(CoinsKey); it != data->end()) value = it->second.Value;
    engine_->log().info("Key - " + CoinsKey + "Value - " + value);
    return intValue(CoinsKey);
}
int MyPlayerData::GetTotalEarnings() const { return intValue(TotalEarningsKey); }
int MyPlayerData::GetTwoPlayerWins() const { return intValue(TwoPlayerWinsKey); }
int MyPlayerData::GetFourPlayerWins() const { return intValue(FourPlayerWinsKey); }
int MyPlayerData::GetPlayedGamesCount() const { return intValue(GamesPlayedKey); }

std::string MyPlayerData::GetAvatarIndex() const {
    if (data)
        if (auto it = data->find(AvatarIndexKey); it != data->end()) return it->second.Value;
    // Without an entry in the map, the avatar is the address kept in this device's settings.
    return engine_->settings().GetString(StaticStrings::UserImage);
}

std::string MyPlayerData::GetUserID() const { return engine_->settings().GetString(StaticStrings::UserId); }
std::string MyPlayerData::GetUserName() const {
    return engine_->settings().GetString(StaticStrings::Username);
}

void MyPlayerData::UpdateUserData(const std::map<std::string, std::string>& changes) {
    if (data) {
        for (const auto& [key, value] : changes) {
            engine_->log().warning("SAVE: " + key + " - " + value);
            // Replaces the text only and keeps the entry's permission. A key not yet cached is not
            // added: it goes to the service, but the getters here go on treating it as absent.
            if (auto it = data->find(key); it != data->end()) it->second.Value = value;
        }
    }
    // The cache has already changed by now and is not rolled back when the service is missing or
    // reports an error.
    auto service = engine_->Instance<Services>().playerData;
    if (!service) {
        engine_->log().error("Data updated error no player-data service");
        return;
    }
    // The callbacks hold the log and not this record, so a reply may arrive after the record has
    // been replaced or destroyed.
    Log* log = &engine_->log();
    service->updateUserData(
        changes, UserDataPermission::Public, [log] { log->info("Data updated successfull "); },
        [log](const PlayerDataError& e) { log->info("Data updated error " + e.message); });
}

std::map<std::string, std::string> MyPlayerData::InitialUserData(std::map<std::string, std::string> values) {
    const std::string avatar = engine_->Instance<BackendClientState>().defaultAvatarUrl;
    // try_emplace leaves a value the caller supplied untouched. Given only coins = "50", the
    // result has six entries: coins and the five defaults. Coins get no default, so without one
    // GetCoins() reads 0.
    values.try_emplace(TotalEarningsKey, "0");
    values.try_emplace(AvatarIndexKey, avatar);
    values.try_emplace(GamesPlayedKey, "0");
    values.try_emplace(TwoPlayerWinsKey, "0");
    values.try_emplace(FourPlayerWinsKey, "0");
    UserDataMap rebuilt;
    for (const auto& [key, value] : values) rebuilt[key] = {value, UserDataPermission::Public};
    // The old map is dropped whole, so earlier entries that are not in values are gone from the
    // cache.
    data = std::move(rebuilt);
    return values;
}

}  // namespace ludo
