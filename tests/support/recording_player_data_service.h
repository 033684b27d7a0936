// A PlayerDataService double: records every call; a test answers a call when it likes, and the
// answer runs at the next service() (never inside the call), unless its lifetime token expired.
#pragma once

#include <map>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "platform/services/playerdata_service.h"

namespace ludo::test {

class RecordingPlayerDataService : public PlayerDataService {
public:
    struct Call {
        std::string op;       // "login", "getUserData", "updateUserData", "token", "friends", "addFriend"
        std::string argument; // custom id, player id, application id or friend id
        std::map<std::string, std::string> changes;
        UserDataPermission permission = UserDataPermission::Public;
        std::function<void()> succeed;                    // runs the success callback with `reply`
        std::function<void(const std::string&)> fail;     // runs the failure callback
        CallbackLifetime lifetime;
    };

    // What the success answers carry.
    LoginWithCustomIdResult loginReply{"PF-1", false, "ticket"};
    UserDataMap userDataReply;
    std::string tokenReply = "token";
    std::vector<FriendInfo> friendsReply;

    std::vector<Call> calls;
    std::string titleId;

    void setTitleId(const std::string& t) override { titleId = t; }

    void loginWithCustomId(const std::string& customId, bool, Done<LoginWithCustomIdResult> done,
                           Failed failed, CallbackLifetime lifetime) override {
        record("login", customId, [this, done] { done(loginReply); }, failed, lifetime);
    }
    void getUserData(const std::string& id, Done<UserDataMap> done, Failed failed,
                     CallbackLifetime lifetime) override {
        record("getUserData", id, [this, done] { done(userDataReply); }, failed, lifetime);
    }
    void updateUserData(const std::map<std::string, std::string>& changes, UserDataPermission p,
                        Ok done, Failed failed, CallbackLifetime lifetime) override {
        record("updateUserData", {}, [done] { done(); }, failed, lifetime);
        calls.back().changes = changes;
        calls.back().permission = p;
    }
    void getPhotonAuthenticationToken(const std::string& appId, Done<std::string> done, Failed failed,
                                      CallbackLifetime lifetime) override {
        record("token", appId, [this, done] { done(tokenReply); }, failed, lifetime);
    }
    void getFriendsList(bool, Done<std::vector<FriendInfo>> done, Failed failed,
                        CallbackLifetime lifetime) override {
        record("friends", {}, [this, done] { done(friendsReply); }, failed, lifetime);
    }
    void addFriend(const std::string& id, Ok done, Failed failed, CallbackLifetime lifetime) override {
        record("addFriend", id, [done] { done(); }, failed, lifetime);
    }

    // Queue the answer of call i; it runs at the next service().
    void succeed(std::size_t i) { queue(i, calls.at(i).succeed); }
    void fail(std::size_t i, const std::string& message) {
        auto f = calls.at(i).fail;
        queue(i, [f, message] { f(message); });
    }
    void service() override {
        auto ready = std::move(ready_);
        ready_.clear();
        for (auto& [lifetime, run] : ready)
            if (!lifetime.has_value() || !lifetime->expired()) run();
    }
    std::size_t count(const std::string& op) const {
        std::size_t n = 0;
        for (const auto& c : calls) n += c.op == op;
        return n;
    }

private:
    void record(std::string op, std::string arg, std::function<void()> succeed, Failed failed,
                CallbackLifetime lifetime) {
        Call c;
        c.op = std::move(op);
        c.argument = std::move(arg);
        c.succeed = std::move(succeed);
        c.fail = [failed](const std::string& m) { failed(PlayerDataError{m}); };
        c.lifetime = lifetime;
        calls.push_back(std::move(c));
    }
    void queue(std::size_t i, std::function<void()> run) {
        const auto& lt = calls.at(i).lifetime;
        // An empty lifetime (never bound) means the caller did not ask for one.
        bool bound = lt.owner_before(CallbackLifetime{}) || CallbackLifetime{}.owner_before(lt);
        ready_.emplace_back(bound ? std::optional<CallbackLifetime>(lt) : std::nullopt, std::move(run));
    }
    std::vector<std::pair<std::optional<CallbackLifetime>, std::function<void()>>> ready_;
};

}  // namespace ludo::test
