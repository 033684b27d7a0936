// The app's enumerations, all 32-bit integers with fixed values (they travel on the wire and in
// stored settings).
#pragma once

#include <cstdint>

namespace ludo {

enum class MyGameType : std::int32_t { TwoPlayer = 0, FourPlayer = 1, Private = 2 };
enum class MyGameMode : std::int32_t { Classic = 0, Master = 1, Quick = 2 };

// Board event codes.
enum class EnumGame : std::int32_t { DiceRoll = 50, PawnMove = 51, PawnRemove = 52 };

// Match-control event codes.
enum class EnumPhoton : std::int32_t {
    BeginPrivateGame = 171,
    NextPlayerTurn = 172,
    StartWithBots = 173,
    StartGame = 174,
    SendChatMessage = 175,
    SendChatEmojiMessage = 176,
    AddFriend = 177,
    FinishedGame = 178,
    ReadyToPlay = 179,
};

enum class AdLocation : std::int32_t {
    GameStart = 0,
    GameOver = 1,
    LevelComplete = 2,
    Pause = 3,
    FacebookFriends = 4,
    GameFinishWindow = 5,
    StoreWindow = 6,
    GamePropertiesWindow = 7,
};

enum class LoginType : std::int32_t { Mobile = 0, Email = 1 };

// Where a balance refresh was asked for (APIManager::GetCoin).
enum class GetCoin : std::int32_t { Login = 0, Lobby = 1, Game = 2 };

// Fields of the withdrawal identity details (APIManager::KYCKey).
enum class KYCKey : std::int32_t { name = 0, bankname = 1, account = 2, ifsc = 3, panno = 4, paytm_id = 5, upi_id = 6 };

// The names the game shows and sends for a mode and a table type ("Classic", "TwoPlayer").
constexpr const char* modeName(MyGameMode mode) {
    switch (mode) {
        case MyGameMode::Classic: return "Classic";
        case MyGameMode::Master: return "Master";
        case MyGameMode::Quick: return "Quick";
    }
    return "Classic";
}
constexpr const char* typeName(MyGameType type) {
    switch (type) {
        case MyGameType::TwoPlayer: return "TwoPlayer";
        case MyGameType::FourPlayer: return "FourPlayer";
        case MyGameType::Private: return "Private";
    }
    return "TwoPlayer";
}

constexpr std::uint8_t eventCode(EnumGame e) { return static_cast<std::uint8_t>(e); }
constexpr std::uint8_t eventCode(EnumPhoton e) { return static_cast<std::uint8_t>(e); }

}  // namespace ludo
