// The chat client's own contract: callbacks only inside service(), and what a lost or replaced
// connection reads as.
#include "platform/services/chat/chat_client.h"

#include <gtest/gtest.h>

#include "server/auth/auth_token.h"
#include "server/realtime/loopback_realtime.h"

namespace ludo {
namespace {

// auth() signs its tokens with the same key the server is configured with, so the two have to stay
// in step.
const std::string kSecret(40, 'k');

class ChatClientTest : public ::testing::Test {
protected:
    // options() runs before server exists and so must not touch it. log is declared earlier, which
    // is why it can already be handed over here.
    ChatClientTest() : server(options(), log) {}

    server::realtime::CoreOptions options() {
        server::realtime::CoreOptions o;
        o.sharedSecret = kSecret;
        // The clock stands still, 100 below the number auth() puts in its tokens, so the real date
        // plays no part.
        o.unixClock = [] { return std::int64_t(2'000'000'000); };
        return o;
    }
    std::unique_ptr<ChatClient> make() {
        // The client reads the fixture's now through this, so its time moves only when step() adds
        // to it.
        return std::make_unique<ChatClient>(server.transportFactory(), net::Endpoint{}, [this] { return now; }, log);
    }
    Authentication auth(const std::string& user) {
        Authentication a;
        a.userId = user;
        a.parameters["username"] = user;
        a.parameters["Token"] = server::issueAuthToken(kSecret, user, "room-app", 2'000'000'100);
        return a;
    }
    // The flag is raised around the clients alone. A callback fired from server.service() or from
    // connect() would therefore count as outside.
    void step(std::initializer_list<ChatClient*> clients) {
        now += 0.02;
        inService = true;
        for (auto* c : clients) c->service();
        inService = false;
        server.service(now);
    }

    Log log{"chat-client-test"};
    double now = 0;
    bool inService = false;
    server::realtime::LoopbackRealtime server;
};

TEST_F(ChatClientTest, ASecondLoginElsewhereEndsTheFirstAndCallbacksStayInsideService) {
    auto first = make();
    auto second = make();
    std::vector<std::string> heard;
    int outside = 0;
    ChatCallbacks c;
    c.onConnected = [&] { heard.push_back("connected"); outside += !inService; };
    c.onStateChanged = [&](ChatState) { outside += !inService; };
    c.onDisconnected = [&](DisconnectCause cause) { heard.push_back(describe(cause)); outside += !inService; };
    first->setCallbacks(c);

    EXPECT_FALSE(first->subscribe({"invitationsChannel"})) << "not connected yet";
    ASSERT_TRUE(first->connect("chat-app", "1.4", auth("u")));
    for (int i = 0; i < 10; ++i) step({first.get(), second.get()});
    ASSERT_TRUE(first->isConnected());
    EXPECT_EQ(first->userId(), "u");

    ASSERT_TRUE(second->connect("chat-app", "1.4", auth("u")));
    for (int i = 0; i < 10; ++i) step({first.get(), second.get()});
    EXPECT_TRUE(second->isConnected());
    EXPECT_EQ(first->state(), ChatState::Disconnected);
    // Comparing the whole list also rules out a repeated "connected" or a second disconnect
    // report.
    EXPECT_EQ(heard, (std::vector<std::string>{"connected", describe(DisconnectCause::ClosedByServer)}));
    EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace ludo
