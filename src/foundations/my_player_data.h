// A player's statistics as the player-data service keeps them: key → value with visibility.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/services/playerdata_service.h"

namespace ludo {

class Engine;

class MyPlayerData {
public:
    static inline const std::string TotalEarningsKey = "TotalEarnings";
    static inline const std::string GamesPlayedKey = "GamesPlayed";
    static inline const std::string TwoPlayerWinsKey = "TwoPlayerWins";
    static inline const std::string FourPlayerWinsKey = "FourPlayerWins";
    static inline const std::string PlayerName = "PlayerName";
    static inline const std::string CoinsKey = "coins";
    static inline const std::string AvatarIndexKey = "AvatarIndex";

    // An empty record (no map).
    explicit MyPlayerData(Engine& engine);
    // Keeps the map; for the local player's own record (myData) it also sets the avatar address
    // and the display name of the game state and asks for the avatar picture.
    MyPlayerData(Engine& engine, UserDataMap data, bool myData);

    std::optional<UserDataMap> data;

    // Values under the statistics keys read as decimal integers; 0 when absent or not a number.
    int GetCoins() const;
    int GetTotalEarnings() const;
    int GetTwoPlayerWins() const;
    int GetFourPlayerWins() const;
    int GetPlayedGamesCount() const;
    std::string GetAvatarIndex() const;
    std::string GetUserID() const;
    std::string GetUserName() const;

    // Updates the cached values already present and sends every change to the service (public).
    void UpdateUserData(const std::map<std::string, std::string>& changes);
    // Adds the new-account defaults that are missing, rebuilds the map from the result, returns it.
    std::map<std::string, std::string> InitialUserData(std::map<std::string, std::string> values);

private:
    int intValue(const std::string& key) const;
    Engine* engine_;
};

}  // namespace ludo
