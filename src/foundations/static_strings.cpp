/*
 * Defines the shared constants: service ids, bid amounts, message texts, settings keys and chat
 * phrases. They are built at program start in the order written here, which matters where one is
 * made from others. Initializers of globals in other source files must not read them, since the
 * order between source files is not fixed.
 */
#include "foundations/static_strings.h"

namespace ludo {

// Our own services accept any title and application ids; these name this game's deployment.
const std::string StaticStrings::PlayFabTitleID = "ORU01";
const std::string StaticStrings::PhotonAppID = "6f1c2a9e-4b7d-4e3a-9c58-0d2e71b4a6f3";
const std::string StaticStrings::PhotonChatID = "a3d9e5b1-7c24-4f6e-8b1a-52c0f9e7d418";
// The array size is part of the type, so adding an amount means changing the declaration too.
// Removing one without that still compiles and leaves an empty string at the end.
const std::array<std::string, 6> StaticStrings::bidValuesStrings{"50", "100", "200", "250", "500", "1000"};

const std::string StaticStrings::SharePrivateLinkMessageRoomPart1 = "Play ludo with me in ORU Ludo GAME\n\n";
// The text ends with a label and a line break, so the room code can be appended directly.
const std::string StaticStrings::SharePrivateLinkMessageRoomCode =
    "\n\nJoin me at ORU Ludo GAME.\nPRIVATE ROOM CODE :\n";
const std::string StaticStrings::SharePrivateLinkMessageAppURL = "\n\nDownload ORU Ludo GAME - ";
const std::string StaticStrings::ShareScreenShotText =
    "I finished game in ORU Ludo GAME. It's my score :-) Join me and download ORU Ludo GAME - ";
const std::string StaticStrings::waitingForOpponent = "Waiting for your opponent";

// Keys match by exact text, spelling included. Changing the text of one under which a value is
// stored makes the old value unreachable, and it reads as absent.
const std::string StaticStrings::SoundsKey = "EnableSounds";
const std::string StaticStrings::VibrationsKey = "EnableVibrations";
const std::string StaticStrings::PrivateRoomKey = "EnablePrivateRoomRequestes";
const std::string StaticStrings::WinData = "winData";
const std::string StaticStrings::Password = "password";
const std::string StaticStrings::MobileVerified = "Mobile_Verified";
const std::string StaticStrings::EmailVerified = "Email_Verified";
// MyPlayerData::GetUserID() reads the settings under this key, as GetUserName() does with the next
// one.
const std::string StaticStrings::UserId = "userId";
const std::string StaticStrings::Username = "user_name";
const std::string StaticStrings::UserEmail = "user_email";
// Same text as MyPlayerData::CoinsKey, though that one indexes the player-data map.
const std::string StaticStrings::Coins = "coins";
const std::string StaticStrings::Bonus = "bonus";
const std::string StaticStrings::Token = "token";
// MyPlayerData::GetAvatarIndex() falls back to this setting when the player's map has no avatar
// entry.
const std::string StaticStrings::UserImage = "user_image";
const std::string StaticStrings::MyReferCode = "refercode";
const std::string StaticStrings::NewReferCode = "NewReferCode";
const std::string StaticStrings::FirstTime = "firsttime";
const std::string StaticStrings::Points = "points";
const std::string StaticStrings::Mobile = "mobile";
const std::string StaticStrings::OTPCode = "otpCode";
const std::string StaticStrings::UniqueId = "unique_identifier";
const std::string StaticStrings::LoggedType = "LoggedType";
const std::string StaticStrings::device_id = "device_id";
const std::string StaticStrings::device_type = "device_type";

const std::array<std::string, 18> StaticStrings::chatMessages{
    "Please don't kill", "Play Fast", "I will eat you", "You are good", "Well played",
    "Today is your day", "Hehehe", "Unlucky", "Thanks", "Yeah", "Remove Blockade", "Good Game",
    "Oops", "Today is my day", "All the best", "Hi", "Hello", "Nice move"};

// These titles run one behind the phrase groups below: "Emoticons" is index 0 here, but the
// smileys are group 1, and "Talking" at 4 goes with group 5. Group 0 has no title here.
const std::array<std::string, 5> StaticStrings::chatNames{"Emoticons", "Cheers", "Gags", "Laughing",
                                                          "Talking"};

// Groups differ in length, from four phrases to six, so take the bound from the chosen group and
// not from a fixed count.
const std::array<std::vector<std::string>, 6> StaticStrings::chatMessagesExtended{
    std::vector<std::string>{"Never give up", "You can do it", "I know you have it in you!",
                             "You play like a pro!", "You can win now!", "You're great!"},
    std::vector<std::string>{":)", ":(", ":o", ";D", ":P", ":|"},
    std::vector<std::string>{"Keep it going", "Go opponents!", "You're awesome", "Best shot ever",
                             "That was amazing"},
    std::vector<std::string>{"OMG", "LOL", "ROFL", "YOLO"},
    std::vector<std::string>{"Hahaha!!", "Ho ho !!", "Mwhahahaa", "Jejeje", "Booooo!"},
    std::vector<std::string>{"Yes", "No", "I don't know", "Maybe", "Definitely", "Of course"},
};

// Copies the three key names, so this must stay below their definitions; placed above them, it
// would copy strings that are not yet constructed.
const std::array<std::string, 3> StaticStrings::CredentialKeys{Password, Token, OTPCode};

}  // namespace ludo
