// The player-data service as the game sees it: custom-id login, key/value user data, the realtime
// room token and friends. Every answer arrives later as a callback on the main loop (never inside
// the call); an implementation drops the callbacks of a request whose lifetime token has expired.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ludo {

struct PlayerDataError {
    std::string message;  // the service's own message, or the transport's error text
};

enum class UserDataPermission { Private = 0, Public = 1 };

struct UserDataRecord {
    std::string Value;
    UserDataPermission Permission = UserDataPermission::Public;
};

using UserDataMap = std::map<std::string, UserDataRecord>;

struct LoginWithCustomIdResult {
    std::string PlayFabId;        // the player's id at the service
    bool NewlyCreated = false;    // the account was made by this login
    std::string SessionTicket;    // carried by every later call
};

struct FriendInfo {
    std::string FriendPlayFabId;
    std::string Username;
};

// Held by a caller to bound the life of its callbacks: once the token expires, answers are dropped.
using CallbackLifetime = std::weak_ptr<void>;

class PlayerDataService {
public:
    template <class T>
    using Done = std::function<void(const T&)>;
    using Failed = std::function<void(const PlayerDataError&)>;
    using Ok = std::function<void()>;

    virtual ~PlayerDataService() = default;

    // Title id of the deployment; sent with the login.
    virtual void setTitleId(const std::string& titleId) = 0;

    virtual void loginWithCustomId(const std::string& customId, bool createAccount,
                                   Done<LoginWithCustomIdResult> done, Failed failed,
                                   CallbackLifetime lifetime = {}) = 0;
    // Own data in full; another player's data only its public entries.
    virtual void getUserData(const std::string& playFabId, Done<UserDataMap> done, Failed failed,
                             CallbackLifetime lifetime = {}) = 0;
    virtual void updateUserData(const std::map<std::string, std::string>& changes,
                                UserDataPermission permission, Ok done, Failed failed,
                                CallbackLifetime lifetime = {}) = 0;
    // Token for the realtime room and chat services of the given application id.
    virtual void getPhotonAuthenticationToken(const std::string& applicationId,
                                              Done<std::string> done, Failed failed,
                                              CallbackLifetime lifetime = {}) = 0;
    virtual void getFriendsList(bool includeFacebookFriends, Done<std::vector<FriendInfo>> done,
                                Failed failed, CallbackLifetime lifetime = {}) = 0;
    virtual void addFriend(const std::string& friendPlayFabId, Ok done, Failed failed,
                           CallbackLifetime lifetime = {}) = 0;

    // Runs the answers that have arrived; called once per frame by the engine.
    virtual void service() = 0;
};

}  // namespace ludo
