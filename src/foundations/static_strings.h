// The catalogue of fixed values the whole app reads: service settings, timings, entry amounts,
// share texts, stored-setting keys and the quick-chat tables. Class-level constants only.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace ludo {

struct StaticStrings {
    // Settings and numbers.
    static constexpr float WaitTimeUntilStartWithBots = 2.0f;
    // Deployment settings of the services the app talks to (our own servers by default).
    static const std::string PlayFabTitleID;
    static const std::string PhotonAppID;
    static const std::string PhotonChatID;
    static constexpr int rewardCoinsForFriendInvite = 250;
    static constexpr float photonDisconnectTimeout = 60.0f;
    static constexpr float photonDisconnectTimeoutLong = 90.0f;
    static constexpr bool isFourPlayerModeEnabled = true;
    static constexpr std::array<int, 6> bidValues{50, 100, 200, 250, 500, 1000};
    static const std::array<std::string, 6> bidValuesStrings;

    // Texts.
    static const std::string SharePrivateLinkMessageRoomPart1;
    static const std::string SharePrivateLinkMessageRoomCode;
    static const std::string SharePrivateLinkMessageAppURL;
    static const std::string ShareScreenShotText;
    static const std::string waitingForOpponent;

    // Stored-setting keys (and two request field names).
    static const std::string SoundsKey;
    static const std::string VibrationsKey;
    static const std::string PrivateRoomKey;
    static const std::string WinData;
    static const std::string Password;
    static const std::string MobileVerified;
    static const std::string EmailVerified;
    static const std::string UserId;
    static const std::string Username;
    static const std::string UserEmail;
    static const std::string Coins;
    static const std::string Bonus;
    static const std::string Token;
    static const std::string UserImage;
    static const std::string MyReferCode;
    static const std::string NewReferCode;
    static const std::string FirstTime;
    static const std::string Points;
    static const std::string Mobile;
    static const std::string OTPCode;
    static const std::string UniqueId;
    static const std::string LoggedType;
    static const std::string device_id;
    static const std::string device_type;

    // Quick-chat tables.
    static const std::array<std::string, 18> chatMessages;
    static const std::array<std::string, 5> chatNames;
    static const std::array<std::vector<std::string>, 6> chatMessagesExtended;

    // The stored keys kept in the credential store rather than the plain settings.
    static const std::array<std::string, 3> CredentialKeys;
};

}  // namespace ludo
