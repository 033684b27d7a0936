// The real PlayerDataService client against the real service on loopback.
#include "platform/services/playerdata/http_playerdata_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "integration/playerdata/running_playerdata.h"
#include "server/auth/auth_token.h"

using namespace ludo;

namespace {

// Services the client until the condition holds, bounded in time.
template <class Pred>
bool serviceUntil(HttpPlayerDataService& client, Pred pred) {
    // The predicate is checked before any servicing, so a condition that already holds returns
    // true without a call to service(). The short sleep leaves the real server time to answer
    // instead of spinning.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        client.service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Records one answer or one error of a call.
template <class T>
struct Outcome {
    // The callbacks capture this object's address, so it must stay in place and alive until the
    // call has settled or its client is gone; do not copy or move it while a call is pending.
    std::optional<T> value;
    std::optional<std::string> error;
    // Counts answers and errors together, so a call that reported twice would show up as 2.
    int calls = 0;
    bool settled() const { return calls > 0; }
    PlayerDataService::Done<T> done() {
        return [this](const T& v) { ++calls, value = v; };
    }
    PlayerDataService::Failed failed() {
        return [this](const PlayerDataError& e) { ++calls, error = e.message; };
    }
};

// The counterpart of Outcome for calls whose success carries no value; the same lifetime rule
// applies to its callbacks.
struct Done {
    bool ok = false;
    std::optional<std::string> error;
    int calls = 0;
    bool settled() const { return calls > 0; }
    PlayerDataService::Ok done() {
        return [this] { ++calls, ok = true; };
    }
    PlayerDataService::Failed failed() {
        return [this](const PlayerDataError& e) { ++calls, error = e.message; };
    }
};

// GoogleTest builds a new fixture for every test, so each one starts its own server and creates
// its accounts there.
class PlayerDataClient : public ::testing::Test {
protected:
    test::RunningPlayerData server;

    // Logs in with account creation allowed and returns the client even when the login failed,
    // because the EXPECT checks do not stop the test. In that case result is left as the caller
    // passed it.
    std::unique_ptr<HttpPlayerDataService> loggedIn(const std::string& customId,
                                                    LoginWithCustomIdResult* result = nullptr) {
        // A slash is appended here while other clients in these tests get the bare base URL, so
        // both spellings have to work.
        auto client = std::make_unique<HttpPlayerDataService>(server.baseUrl() + "/");
        client->setTitleId("T1TLE");
        Outcome<LoginWithCustomIdResult> login;
        client->loginWithCustomId(customId, true, login.done(), login.failed());
        EXPECT_TRUE(serviceUntil(*client, [&] { return login.settled(); }));
        EXPECT_TRUE(login.value) << login.error.value_or("");
        if (result && login.value) *result = *login.value;
        return client;
    }
};

TEST_F(PlayerDataClient, LoginDataTokenAndFriendsRoundTrip) {
    LoginWithCustomIdResult me, other;
    auto client = loggedIn("device-a", &me);
    // A different custom id gives a second player, needed below to see the first one's data from
    // outside and to befriend him.
    auto second = loggedIn("device-b", &other);
    EXPECT_TRUE(me.NewlyCreated);
    EXPECT_EQ(client->playerId(), me.PlayFabId);
    EXPECT_FALSE(me.SessionTicket.empty());

    Done update;
    // Two public keys now and one private key next: the owner must later read 2 + 1 = 3 entries,
    // the other player 2.
    client->updateUserData({{"PlayerName", "Guest012345"}, {"coins", "0"}}, UserDataPermission::Public,
                           update.done(), update.failed());
    EXPECT_FALSE(update.settled());  // answers never arrive inside the call
    ASSERT_TRUE(serviceUntil(*client, [&] { return update.settled(); }));
    ASSERT_TRUE(update.ok) << update.error.value_or("");
    Done secret;
    client->updateUserData({{"note", "mine"}}, UserDataPermission::Private, secret.done(), secret.failed());
    // Both writes are waited for before the reads start, so the entry counts below do not depend
    // on the order in which requests are handled.
    ASSERT_TRUE(serviceUntil(*client, [&] { return secret.settled(); }));

    Outcome<UserDataMap> own, seen;
    client->getUserData(me.PlayFabId, own.done(), own.failed());
    // The second client asks for the first player's id. Each client delivers answers only from its
    // own service(), hence a separate wait for each of them.
    second->getUserData(me.PlayFabId, seen.done(), seen.failed());
    ASSERT_TRUE(serviceUntil(*client, [&] { return own.settled(); }));
    ASSERT_TRUE(serviceUntil(*second, [&] { return seen.settled(); }));
    ASSERT_TRUE(own.value);
    EXPECT_EQ(own.value->size(), 3u);
    EXPECT_EQ(own.value->at("note").Permission, UserDataPermission::Private);
    EXPECT_EQ(own.value->at("PlayerName").Value, "Guest012345");
    ASSERT_TRUE(seen.value);
    EXPECT_EQ(seen.value->size(), 2u);
    EXPECT_EQ(seen.value->count("note"), 0u);

    Outcome<std::string> token;
    client->getPhotonAuthenticationToken("app-id", token.done(), token.failed());
    ASSERT_TRUE(serviceUntil(*client, [&] { return token.settled(); }));
    ASSERT_TRUE(token.value);
    // The token is checked against the real clock in whole Unix seconds, with the server's secret
    // and the same player id and app id it was requested for. A mismatch in one of these would not
    // come back as Valid.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_EQ(server::verifyAuthToken(test::RunningPlayerData::kSecret, *token.value, me.PlayFabId,
                                      "app-id", now),
              server::TokenCheck::Valid);

    Done add;
    // Here the second player adds the first, so the list is fetched through the second client.
    second->addFriend(me.PlayFabId, add.done(), add.failed());
    ASSERT_TRUE(serviceUntil(*second, [&] { return add.settled(); }));
    EXPECT_TRUE(add.ok) << add.error.value_or("");
    Outcome<std::vector<FriendInfo>> friends;
    second->getFriendsList(true, friends.done(), friends.failed());
    ASSERT_TRUE(serviceUntil(*second, [&] { return friends.settled(); }));
    ASSERT_TRUE(friends.value);
    ASSERT_EQ(friends.value->size(), 1u);
    EXPECT_EQ(friends.value->at(0).FriendPlayFabId, me.PlayFabId);
    // The name equals the value stored under PlayerName at the start of the test, so this check
    // depends on that update.
    EXPECT_EQ(friends.value->at(0).Username, "Guest012345");
}

TEST_F(PlayerDataClient, ErrorsCarryTheServiceMessageOrTheTransportText) {
    LoginWithCustomIdResult me;
    auto client = loggedIn("device-a", &me);
    Done self, longKey, unknown;
    // Both requests are sent before either is serviced, so two failures are in flight together and
    // must each reach their own callbacks.
    client->addFriend(me.PlayFabId, self.done(), self.failed());
    client->addFriend("0000000000000000", unknown.done(), unknown.failed());
    ASSERT_TRUE(serviceUntil(*client, [&] { return self.settled() && unknown.settled(); }));
    EXPECT_EQ(self.error, "a player cannot add himself as a friend");
    EXPECT_EQ(unknown.error, "no player with id 0000000000000000");
    // Both calls have settled, so each count is at least 1; a sum of 2 proves that neither
    // reported twice.
    EXPECT_EQ(self.calls + unknown.calls, 2);

    // 65 bytes is one more than the service allows for a key.
    client->updateUserData({{std::string(65, 'k'), "v"}}, UserDataPermission::Public, longKey.done(), longKey.failed());
    ASSERT_TRUE(serviceUntil(*client, [&] { return longKey.settled(); }));
    EXPECT_EQ(longKey.error, "key is longer than 64 bytes");

    // Not logged in: refused without a request, still only inside service().
    {
        HttpPlayerDataService fresh(server.baseUrl());
        Outcome<std::string> early;
        fresh.getPhotonAuthenticationToken("app", early.done(), early.failed());
        EXPECT_FALSE(early.settled());
        // A single service() without a wait is enough, because this refusal needs no answer from
        // the network.
        fresh.service();
        EXPECT_EQ(early.error, "not logged in to the player-data service");

        Outcome<LoginWithCustomIdResult> missing;
        fresh.setTitleId("T1TLE");
        // With creation switched off, an unknown custom id must fail instead of making an account,
        // and the client must stay logged out.
        fresh.loginWithCustomId("never-seen", false, missing.done(), missing.failed());
        ASSERT_TRUE(serviceUntil(fresh, [&] { return missing.settled(); }));
        EXPECT_EQ(missing.error, "no account with this custom id for this title");
        EXPECT_FALSE(fresh.loggedIn());
    }

    // Read before the service stops, so that the offline client can be pointed at a port where
    // nothing listens any longer.
    const std::uint16_t port = server.port();
    client.reset();  // idle keep-alive connections would hold stop() until the server lets go
    server.service().stop();
    HttpPlayerDataService offline("http://127.0.0.1:" + std::to_string(port));
    Outcome<LoginWithCustomIdResult> refused;
    offline.setTitleId("T1TLE");
    offline.loginWithCustomId("x", true, refused.done(), refused.failed());
    ASSERT_TRUE(serviceUntil(offline, [&] { return refused.settled(); }));
    ASSERT_TRUE(refused.error);
    // The wording comes from the transport, so only the address is looked for; the full text is
    // printed on failure.
    EXPECT_NE(refused.error->find("127.0.0.1"), std::string::npos) << *refused.error;
}

TEST_F(PlayerDataClient, AnswersForAGoneLifetimeOrAGoneClientNeverRun) {
    auto client = loggedIn("device-a");
    Outcome<UserDataMap> dropped, kept;
    // The pointed-to value is irrelevant; only ownership counts. Once the last owner lets go, the
    // pending call must drop its callbacks, so the client may not keep the object alive itself.
    auto lifetime = std::make_shared<int>(0);
    client->getUserData("", dropped.done(), dropped.failed(), lifetime);
    // Sent after the dropped call as a marker: its answer shows that the server is responding and
    // the client is delivering.
    client->getUserData("", kept.done(), kept.failed());
    lifetime.reset();
    ASSERT_TRUE(serviceUntil(*client, [&] { return kept.settled(); }));
    // Extra rounds give a late answer to the dropped call a chance to surface, since the two
    // answers need not arrive in order.
    for (int i = 0; i < 20; ++i) client->service();
    EXPECT_FALSE(dropped.settled());

    // The deferred "not logged in" refusal honours the lifetime too.
    HttpPlayerDataService fresh(server.baseUrl());
    auto owner = std::make_shared<int>(0);
    Done early;
    fresh.addFriend("X", early.done(), early.failed(), owner);
    owner.reset();
    fresh.service();
    EXPECT_FALSE(early.settled());

    // Declared after the client but still alive when the client is destroyed, so a callback run by
    // the destructor would be recorded and caught.
    Outcome<UserDataMap> orphan;
    client->getUserData("", orphan.done(), orphan.failed());
    client.reset();  // before any service(): a local answer could otherwise already be due
    EXPECT_FALSE(orphan.settled());
}

}  // namespace
