// The room client's own contract: callbacks only inside service(), listener registration and
// removal, and requests refused locally when they cannot be sent.
#include "platform/services/room/room_client.h"

#include <gtest/gtest.h>

#include "server/auth/auth_token.h"
#include "server/realtime/loopback_realtime.h"

namespace ludo {
namespace {

// The server's options and the token issued in connect() must use the same secret, otherwise the
// login would not verify.
const std::string kSecret(40, 'k');

RoomCallbacks onMaster(std::function<void()> f) {
    RoomCallbacks c;
    c.onConnectedToMaster = std::move(f);
    return c;
}

// Runs client and server in one thread on simulated time. The member order matters: log and now
// come before the server and client that use them, and the client is destroyed before the server.
class RoomClientTest : public ::testing::Test {
protected:
    RoomClientTest() : server(options(), log), client(server.transportFactory(), [this] { return now; }, log) {}

    // Called while server is still being constructed, so it must not touch server or client.
    server::realtime::CoreOptions options() {
        server::realtime::CoreOptions o;
        o.sharedSecret = kSecret;
        // A fixed clock keeps the result independent of the real date; connect() issues its token
        // with a time 100 above this value.
        o.unixClock = [] { return std::int64_t(2'000'000'000); };
        return o;
    }
    // Advances simulated time by 20 ms. The flag covers client.service() alone, so a callback
    // fired from server.service() would count as outside.
    void step() {
        now += 0.02;
        inService = true;
        client.service();
        inService = false;
        server.service(now);
    }
    template <class F>
    bool runUntil(F done) {
        // At most 500 steps of 0.02, which is 10 simulated seconds without real sleeping. The
        // condition is evaluated once more at the end, so a success in the last step still counts.
        for (int i = 0; i < 500 && !done(); ++i) step();
        return done();
    }
    // The result tells only whether the attempt was accepted; reaching the master server takes
    // further steps. The user id and application id must agree with those in the token.
    bool connect() {
        Authentication auth;
        auth.userId = "me";
        auth.parameters["username"] = "me";
        auth.parameters["Token"] = server::issueAuthToken(kSecret, "me", "app", 2'000'000'100);
        client.setAuthentication(auth);
        RoomServiceSettings settings;
        settings.applicationId = "app";
        return client.connect(settings, "8");
    }

    Log log{"room-client-test"};
    double now = 0;
    bool inService = false;
    server::realtime::LoopbackRealtime server;
    RoomClient client;
};

TEST_F(RoomClientTest, CallbacksAndEventsRunOnlyInsideService) {
    int outside = 0, calls = 0;
    // Counts instead of asserting, so one handler can serve all callbacks and the totals are
    // compared at the end.
    auto check = [&] { ++calls; if (!inService) ++outside; };
    RoomCallbacks c;
    c.onConnectedToMaster = check;
    c.onLobbyJoined = check;
    c.onRoomListChanged = [&](const std::vector<RoomInfo>&) { check(); };
    c.onRoomCreated = check;
    c.onRoomJoined = check;
    c.onRoomPropertiesChanged = [&](const RoomProperties&) { check(); };
    c.onRoomLeft = check;
    c.onDisconnected = [&](DisconnectCause) { check(); };
    // The registration lasts as long as this token, so it has to be kept until the end of the
    // test.
    auto token = client.addCallbacks(c);

    ASSERT_TRUE(connect());
    ASSERT_TRUE(runUntil([&] { return client.state() == ClientState::ConnectedToMaster; }));
    ASSERT_TRUE(client.joinLobby());
    ASSERT_TRUE(runUntil([&] { return client.inLobby(); }));
    ASSERT_TRUE(client.createRoom("", RoomOptions{}));
    EXPECT_EQ(client.currentRoom(), nullptr) << "nothing happens inside the call";
    ASSERT_TRUE(runUntil([&] { return client.inRoom(); }));
    ASSERT_TRUE(client.setRoomProperties({{"k", 1}}));
    ASSERT_TRUE(runUntil([&] { return client.currentRoom()->properties.count("k") == 1; }));
    client.disconnect();
    EXPECT_EQ(client.state(), ClientState::Disconnected);
    // Taken after disconnect() has returned: the state changes at once, but both callbacks must
    // wait for the next step. Had one run inside the call, the difference below would be less than
    // 2.
    const int before = calls;
    step();
    EXPECT_EQ(calls, before + 2) << "left room, then disconnected";
    EXPECT_EQ(outside, 0);
}

TEST_F(RoomClientTest, ListenersCanBeRemovedDuringADispatchAndByDroppingTheirToken) {
    std::vector<std::string> heard;
    // Declared ahead of the first listener because its lambda resets this token, which is assigned
    // only afterwards.
    ListenerToken second;
    auto first = client.addCallbacks(onMaster([&] {
        heard.push_back("first");
        second.reset();  // removed during the dispatch: not called for it
    }));
    second = client.addCallbacks(onMaster([&] { heard.push_back("second"); }));
    {
        // This token is destroyed at the closing brace, before connecting, so the listener must
        // never be heard.
        auto scoped = client.addCallbacks(onMaster([&] { heard.push_back("scoped"); }));
    }
    ASSERT_TRUE(connect());
    ASSERT_TRUE(runUntil([&] { return client.isConnected(); }));
    // Holds only if listeners are called in the order they were added; otherwise "second" would be
    // heard before its removal.
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));

    // A token that outlives its client is harmless.
    ListenerToken late;
    {
        RoomClient shortLived(server.transportFactory(), [this] { return now; }, log);
        // The token is moved out of the block while its client dies there, so the later reset has
        // to cope with a missing client.
        late = shortLived.addEventHandler([](std::uint8_t, const EventContent&, int) {});
    }
    late.reset();
}

TEST_F(RoomClientTest, RequestsThatCannotBeSentAreRefusedLocally) {
    // No connection has been started yet, so these three have to fail from the client's own state.
    EXPECT_FALSE(client.joinLobby());
    EXPECT_FALSE(client.createRoom("r", RoomOptions{}));
    EXPECT_FALSE(client.raiseEvent(1, std::monostate{}));
    ASSERT_TRUE(connect());
    EXPECT_FALSE(connect()) << "already connecting";
    ASSERT_TRUE(runUntil([&] { return client.isConnected(); }));

    RoomOptions tooBig;
    tooBig.maxPlayers = 17;
    // The requests are made while the array is being initialised, in the order written; the loop
    // merely reports the results by name.
    struct Case {
        const char* what;
        bool sent;
    } cases[] = {
        {"leave outside a room", client.leaveRoom()},
        {"event outside a room", client.raiseEvent(1, std::int32_t(1))},
        {"properties outside a room", client.setRoomProperties({{"k", 1}})},
        {"room larger than allowed", client.createRoom("r", tooBig)},
        {"room name too long", client.joinRoom(std::string(65, 'r'))},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.sent) << c.what;
    // Succeeds right after the refusals, which shows that they left no pending operation behind.
    ASSERT_TRUE(client.createRoom("r", RoomOptions{}));
    ASSERT_TRUE(runUntil([&] { return client.inRoom(); }));
    // The limit is inclusive: 1025 characters are refused and 1024 are sent.
    EXPECT_FALSE(client.raiseEvent(1, std::string(1025, 'x'))) << "event text above the limit";
    EXPECT_TRUE(client.raiseEvent(1, std::string(1024, 'x')));
}

}  // namespace
}  // namespace ludo
