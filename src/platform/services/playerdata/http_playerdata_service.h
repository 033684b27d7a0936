// PlayerDataService over HTTP + JSON against `ludo-server playerdata` (routes in
// docs/playerdata-api.md). Keeps the session ticket of the last successful login in memory only and
// sends it with every later call. All callbacks run inside service(), on the calling thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/serviced.h"
#include "platform/services/http/http_client.h"
#include "platform/services/playerdata_service.h"

namespace ludo {

class HttpPlayerDataService final : public PlayerDataService, public FrameServiced {
public:
    // baseUrl like "http://127.0.0.1:8085" (a trailing '/' is allowed).
    explicit HttpPlayerDataService(std::string baseUrl);
    // Pending callbacks are dropped, never run.
    ~HttpPlayerDataService() override;

    void setTitleId(const std::string& titleId) override;
    void loginWithCustomId(const std::string& customId, bool createAccount,
                           Done<LoginWithCustomIdResult> done, Failed failed,
                           CallbackLifetime lifetime = {}) override;
    void getUserData(const std::string& playFabId, Done<UserDataMap> done, Failed failed,
                     CallbackLifetime lifetime = {}) override;
    void updateUserData(const std::map<std::string, std::string>& changes,
                        UserDataPermission permission, Ok done, Failed failed,
                        CallbackLifetime lifetime = {}) override;
    void getPhotonAuthenticationToken(const std::string& applicationId, Done<std::string> done,
                                      Failed failed, CallbackLifetime lifetime = {}) override;
    void getFriendsList(bool includeFacebookFriends, Done<std::vector<FriendInfo>> done,
                        Failed failed, CallbackLifetime lifetime = {}) override;
    void addFriend(const std::string& friendPlayFabId, Ok done, Failed failed,
                   CallbackLifetime lifetime = {}) override;

    // Advances the HTTP transfers and runs the answers that have arrived.
    void service() override;

    bool loggedIn() const { return !sessionTicket_.empty(); }
    const std::string& playerId() const { return playerId_; }
    std::size_t pending() const { return http_.pending() + deferred_.size(); }

private:
    // Parses a successful answer's JSON text into the caller's result, or gives an error message.
    using Parse = std::function<void(const std::string& body, std::string& error)>;
    void call(const std::string& route, std::string body, bool needsTicket, Parse onSuccess,
              Failed failed, CallbackLifetime lifetime);
    void failLater(Failed failed, std::string message, CallbackLifetime lifetime);

    std::string baseUrl_;
    std::string titleId_;
    std::string sessionTicket_;
    std::string playerId_;
    HttpClient http_;
    std::deque<std::function<void()>> deferred_;
};

}  // namespace ludo
