// The core's abuse limits and session bookkeeping, driven directly with bytes and virtual time.
#include "server/realtime/realtime_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "server/auth/auth_token.h"

namespace ludo::server::realtime {
namespace {

using namespace ludo::net;

// Feeds a realtime core encoded client messages through the CoreTest fixture and checks what comes
// back through Recording, which stands in for the network side. A test calls start() first, then
// opens sessions with accept() or signIn(), delivers messages, and moves the shared clock `now` by
// hand. Replies are decoded as they arrive and kept per session, so assertions look at message
// types, close reasons and their order. The core and the hellos built here share kSecret and a
// fixed Unix time, which makes the tokens independent of the machine's date.
const std::string kSecret(40, 'k');
// Wall clock for tokens only. Timeouts and rate limits run on the fixture's separate `now`, so
// moving `now` does not age a token.
constexpr std::int64_t kUnixNow = 1'900'000'000;

struct Recording : CoreOutput {
    std::map<SessionId, std::vector<ServerMessage>> received;
    std::set<SessionId> closed;
    // Bytes that do not decode fail the test. The ASSERT leaves only this function, so the test
    // goes on with that message missing from the record.
    void send(SessionId s, std::vector<std::uint8_t> bytes) override {
        ServerMessage m;
        std::string error;
        ASSERT_TRUE(decode(bytes.data(), bytes.size(), m, error)) << error;
        received[s].push_back(std::move(m));
    }
    // Ids are only added here, so a session still counts as closed after its slot has gone to
    // another one.
    void close(SessionId s) override { closed.insert(s); }

    // Looks the session up with find, so asking about one that was sent nothing gives 0 and adds
    // no entry to the map.
    template <class T>
    std::size_t count(SessionId s) const {
        auto it = received.find(s);
        if (it == received.end()) return 0;
        return std::count_if(it->second.begin(), it->second.end(), [](const auto& m) { return std::holds_alternative<T>(m); });
    }
    // Reason of the first Closing message sent to the session, or empty if there was none.
    // Comparing the result with a reason therefore also fails when the session was closed without
    // being told why.
    std::optional<CloseReason> closing(SessionId s) const {
        auto it = received.find(s);
        if (it == received.end()) return {};
        for (const auto& m : it->second)
            if (auto* c = std::get_if<Closing>(&m)) return c->reason;
        return {};
    }
};

class CoreTest : public ::testing::Test {
protected:
    // The log must be declared before the capture, because members are built in declaration order
    // and the capture takes the log. The core comes after both and after `out`, so it is destroyed
    // while they still exist.
    CoreTest() : capture(log) {}

    // The core is built here and not in the constructor so that each test can choose its limits.
    // Until this has run `core` is null, and the helpers below use it unchecked.
    void start(RealtimeLimits limits = {}, std::string secret = kSecret) {
        CoreOptions options;
        options.sharedSecret = std::move(secret);
        options.limits = limits;
        options.unixClock = [] { return kUnixNow; };
        core = std::make_unique<RealtimeCore>(options, out, log);
    }
    // An empty encoding counts as a failure to encode: the test fails here and nothing reaches the
    // core.
    void deliver(SessionId s, const ClientMessage& m) {
        auto bytes = encode(m);
        ASSERT_FALSE(bytes.empty());
        core->receive(s, bytes.data(), bytes.size(), now);
    }
    // Goes round the encoder, so truncated, unknown or empty input can reach the core exactly as
    // written.
    void deliverRaw(SessionId s, std::vector<std::uint8_t> bytes) { core->receive(s, bytes.data(), bytes.size(), now); }
    // `app` is the application the hello asks for and `tokenApp` the one its token is issued for.
    // They are the same by default; a test makes them differ to see which one counts. The user's
    // name also serves as user id and display name.
    Hello hello(const std::string& user, ServiceKind kind = ServiceKind::Room, const std::string& app = "app",
                const std::string& version = "8", const std::string& tokenApp = "app") {
        return Hello{kind, app, version, user, {{"username", user}, {"Token", issueAuthToken(kSecret, user, tokenApp, kUnixNow + 60)}}, user};
    }
    // Uses EXPECT because an ASSERT cannot return from a function with a result. After a failed
    // sign-in the test carries on with a session that was not welcomed.
    SessionId signIn(const std::string& user, const std::string& address = "10.0.0.1", ServiceKind kind = ServiceKind::Room) {
        SessionId s = core->accept(address, now);
        deliver(s, hello(user, kind));
        EXPECT_EQ(out.count<Welcome>(s), 1u) << user;
        return s;
    }

    Log log{"core-test"};
    LogCapture capture;
    Recording out;
    std::unique_ptr<RealtimeCore> core;
    // Virtual seconds, passed to every timed call on the core. Time stands still until a test
    // changes this, so a loop of deliveries happens at one instant.
    double now = 100;
};

TEST_F(CoreTest, MalformedMessagesAreDroppedWithOneLogLineEachUntilTooManyCloseTheConnection) {
    start();
    SessionId s = signIn("u");
    auto join = encode(ClientMessage{JoinRoom{"abc"}});
    std::vector<std::vector<std::uint8_t>> bad = {
        {},                                               // nothing
        {kProtocolVersion, 250},                          // unknown type
        {join.begin(), join.end() - 1},                   // truncated
        {kProtocolVersion, 8, 1, 7},                      // unknown event content
        {kProtocolVersion, 13, 0xff, 0xff},               // absurd count
    };
    // The session is signed in first, so these count against a session that is allowed to speak.
    // Five bad messages give five warnings and leave it open.
    for (const auto& bytes : bad) deliverRaw(s, bytes);
    EXPECT_EQ(capture.count(LogLevel::Warning), bad.size());
    EXPECT_TRUE(capture.contains("unknown message type"));
    EXPECT_FALSE(out.closed.count(s));

    deliver(s, ChatSubscribe{{"c"}});  // valid bytes, wrong service: dropped the same way
    EXPECT_TRUE(capture.contains("not a room service message"));
    // The five malformed messages and the misplaced chat request make six drops; these four bring
    // the total to ten, by which the connection must be closed.
    for (int i = 0; i < 4; ++i) deliverRaw(s, {kProtocolVersion, 250});
    EXPECT_TRUE(out.closed.count(s));
    EXPECT_EQ(out.closing(s), CloseReason::ProtocolError);
    EXPECT_EQ(core->sessionCount(), 0u);
}

TEST_F(CoreTest, BeforeAuthenticationOnlyAHelloOfThisProtocolIsAccepted) {
    start();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        CloseReason reason;
    } cases[] = {
        {"a room request", encode(ClientMessage{JoinLobby{}}), CloseReason::ProtocolError},
        {"another protocol version", {kProtocolVersion + 1, 0}, CloseReason::ProtocolMismatch},
        {"garbage", {kProtocolVersion, 250, 3}, CloseReason::ProtocolError},
    };
    // Each case needs its own session, because a single wrong first message is enough to close it.
    for (const auto& c : cases) {
        SessionId s = core->accept("10.0.0.2", now);
        deliverRaw(s, c.bytes);
        EXPECT_TRUE(out.closed.count(s)) << c.what;
        EXPECT_EQ(out.closing(s), c.reason) << c.what;
    }
    SessionId silent = core->accept("10.0.0.2", now);
    // Six seconds is past the 5 s allowed for a hello. Nothing closes on its own: the deadline is
    // acted on when tick runs.
    now += 6;
    core->tick(now);
    EXPECT_EQ(out.closing(silent), CloseReason::Timeout) << "no hello in time";
}

TEST_F(CoreTest, WithoutASecretEveryConnectionIsRefused) {
    start({}, "");
    SessionId s = core->accept("10.0.0.1", now);
    deliver(s, hello("u"));
    EXPECT_EQ(out.closing(s), CloseReason::InvalidAuthentication);
    EXPECT_EQ(out.count<Welcome>(s), 0u);
}

TEST_F(CoreTest, TheRateLimitDropsThenASustainedFloodDisconnects) {
    RealtimeLimits limits;
    limits.burstMessages = 20;
    limits.messagesPerSecond = 10;
    limits.floodDropsToDisconnect = 50;
    start(limits);
    SessionId s = signIn("u");  // the hello took one token
    // The bucket holds 20 and the hello used one, so 19 pings are answered and 11 dropped, well
    // under the 50 that disconnect.
    for (int i = 0; i < 30; ++i) deliver(s, Ping{});
    EXPECT_EQ(out.count<Pong>(s), 19u);
    EXPECT_EQ(capture.count(LogLevel::Warning), 1u) << "one line per flood, not per dropped message";
    EXPECT_FALSE(out.closed.count(s));

    now += 1;  // ten more allowed
    // One second at 10 per second earns ten tokens: ten pings are answered, making 29, and two
    // more are dropped.
    for (int i = 0; i < 12; ++i) deliver(s, Ping{});
    EXPECT_EQ(out.count<Pong>(s), 29u);
    // No time passes, so every ping here is dropped. Sixty is more than the limit of 50, so the
    // flood is reached whether or not the 13 earlier drops still count.
    for (int i = 0; i < 60 && !out.closed.count(s); ++i) deliver(s, Ping{});
    EXPECT_EQ(out.closing(s), CloseReason::Flood);
}

TEST_F(CoreTest, ConnectionsPerAddressAreCapped) {
    RealtimeLimits limits;
    limits.maxConnectionsPerAddress = 2;
    start(limits);
    SessionId a = core->accept("10.0.0.1", now);
    SessionId b = core->accept("10.0.0.1", now);
    SessionId c = core->accept("10.0.0.1", now);
    SessionId elsewhere = core->accept("10.0.0.9", now);
    EXPECT_FALSE(out.closed.count(a) || out.closed.count(b) || out.closed.count(elsewhere));
    EXPECT_EQ(out.closing(c), CloseReason::TooManyFromAddress);
    // If the refused session c held a place, b and c would still fill the cap of two and d would
    // be turned away as well.
    core->disconnected(a, now);
    SessionId d = core->accept("10.0.0.1", now);
    EXPECT_FALSE(out.closed.count(d)) << "a freed place can be taken again";
}

TEST_F(CoreTest, AStaleSessionIdIsIgnoredAfterItsSlotIsReused) {
    start();
    SessionId old = signIn("old");
    core->disconnected(old, now);
    SessionId fresh = signIn("fresh");
    ASSERT_NE(old, fresh);
    // The low 32 bits of an id are its slot. Both ids share them, so it is the upper bits that
    // tell the old owner from the new one.
    ASSERT_EQ(old.value & 0xffffffffu, fresh.value & 0xffffffffu) << "the slot is reused";
    deliver(old, Ping{});
    // A late disconnect for the old id must not end the session now in that slot, hence the count
    // of one below.
    core->disconnected(old, now);
    EXPECT_EQ(out.count<Pong>(fresh), 0u);
    EXPECT_EQ(core->sessionCount(), 1u);
    deliver(fresh, Ping{});
    EXPECT_EQ(out.count<Pong>(fresh), 1u);
}

// Every session is closed for silence at the first sweep after its deadline, never before, however
// its messages moved that deadline, and a reused slot does not inherit its last owner's deadline.
TEST_F(CoreTest, SilentSessionsTimeOutAtTheirOwnDeadline) {
    start();  // hello within 5 s, silence 15 s, sweeps every 0.25 s
    struct Case {
        const char* what;
        double helloAt;  // < 0: never
        std::vector<double> pingsAt;
        double closedAfter;  // < 0: still open at the end
    } cases[] = {
        {"no hello", -1, {}, 5},
        {"a hello, then silence", 1, {}, 16},
        {"a late hello, then silence", 4.5, {}, 19.5},
        {"pings that stop", 0, {3, 9, 14.9, 20}, 35},
        {"pings all along", 0, {10, 20, 30, 40, 50}, -1},
        {"pings just inside the silence", 0, {14.5, 29, 43.5}, 58.5},
    };
    // Hides the fixture's start() for the rest of the test, so the core has to be started before
    // this line.
    const double start = now;
    std::vector<SessionId> ids;
    for (std::size_t k = 0; k < std::size(cases); ++k) ids.push_back(core->accept("10.0.0.3", now));
    // The first session's slot goes to a new one at once: the old deadline must not close it.
    core->disconnected(ids[0], now);
    SessionId reused = core->accept("10.0.0.3", now);
    ASSERT_EQ(reused.value & 0xffffffffu, ids[0].value & 0xffffffffu);
    ids[0] = reused;

    std::map<std::size_t, double> closedAt;
    // Within a step messages go first and the sweep second, so a ping due at some moment counts
    // before silence is judged at that moment.
    for (int step = 0; step <= 600; ++step) {  // one minute in 0.1 s steps
        now = start + step * 0.1;
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            // Times are matched to within half a step because step * 0.1 is not exact in floating
            // point. A listed time such as 14.9 thus fires in one step only, here step 149.
            const auto at = [&](double t) { return std::abs(now - start - t) < 0.05; };
            if (cases[k].helloAt >= 0 && at(cases[k].helloAt)) deliver(ids[k], hello("user" + std::to_string(k)));
            for (double t : cases[k].pingsAt)
                if (at(t)) deliver(ids[k], Ping{});
        }
        core->tick(now);
        // Keeps the first step at which the close was seen; later steps must not overwrite it.
        for (std::size_t k = 0; k < std::size(cases); ++k)
            if (!closedAt.count(k) && out.closed.count(ids[k])) closedAt[k] = now - start;
    }
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        if (c.closedAfter < 0) {
            EXPECT_FALSE(closedAt.count(k)) << c.what << " closed at " << closedAt[k];
            continue;
        }
        ASSERT_TRUE(closedAt.count(k)) << c.what;
        EXPECT_EQ(out.closing(ids[k]), CloseReason::Timeout) << c.what;
        EXPECT_GT(closedAt[k], c.closedAfter) << c.what;
        // The slack is one sweep period of 0.25 s plus one 0.1 s step. The expected time is the
        // last message plus 15 s, so a last ping at 20 s must close after 35 s and by 35.35 s.
        EXPECT_LE(closedAt[k], c.closedAfter + 0.35) << c.what;
    }
}

TEST_F(CoreTest, RoomPropertiesCannotGrowPastTheRoomLimit) {
    start();
    SessionId s = signIn("u");
    deliver(s, CreateRoom{"r", 2, true, true, {{"a", std::string(kMaxPropertyTextBytes, 'a')}}, {}});
    ASSERT_EQ(out.count<RoomJoined>(s), 1u);
    // A text of this length was accepted when the room was created, so each value is fine alone
    // and it is the sum with "a" that is refused.
    for (const char* key : {"b", "c"}) deliver(s, UpdateRoom{{{key, std::string(kMaxPropertyTextBytes, 'x')}}, false, true, false, true, {}});
    ASSERT_EQ(out.count<RoomUpdated>(s), 0u) << "the second text would pass the room's total";
    ASSERT_EQ(out.count<OperationFailed>(s), 2u);
    const auto& failure = std::get<OperationFailed>(out.received[s].back());
    EXPECT_EQ(failure.code, static_cast<std::int32_t>(ErrorCode::InvalidRequest));
}

TEST_F(CoreTest, TheRoomListIsPagedUnderTheMessageBound) {
    start();
    const int rooms = 30;
    for (int i = 0; i < rooms; ++i) {
        // A separate address per host keeps the cap on connections per address out of this test.
        SessionId host = signIn("host" + std::to_string(i), "10.1.0." + std::to_string(i));
        deliver(host, CreateRoom{"r" + std::to_string(i), 4, true, true, {{"m", std::string(2000, 'm')}}, {"m"}});
    }
    SessionId watcher = signIn("watcher");
    deliver(watcher, JoinLobby{});
    std::vector<bool> replace;
    std::size_t listed = 0;
    for (const auto& m : out.received[watcher])
        if (auto* page = std::get_if<RoomList>(&m)) {
            replace.push_back(page->replace);
            listed += page->rooms.size();
        }
    EXPECT_EQ(listed, static_cast<std::size_t>(rooms)) << "a page over the bound would not have been sent";
    ASSERT_GT(replace.size(), 1u);
    EXPECT_TRUE(replace.front());
    // Only the first page may replace the watcher's list. A later page that did so would wipe out
    // the rooms already received.
    EXPECT_EQ(std::count(replace.begin(), replace.end(), true), 1);
}

TEST_F(CoreTest, RequestsOutOfPlaceFailWithACode) {
    start();
    SessionId s = signIn("u");
    deliver(s, RaiseEvent{1, std::monostate{}});
    deliver(s, LeaveRoom{});
    deliver(s, UpdateRoom{{{"pc", 1}}, false, true, false, true, {}});
    deliver(s, CreateRoom{"r", 0, true, true, {}, {}});
    // The first CreateRoom succeeds, so this one and JoinLobby fail because the session is already
    // in a room, while the three requests before it failed for lack of one. Six requests thus give
    // five failures, in the order sent.
    deliver(s, CreateRoom{"r2", 0, true, true, {}, {}});
    deliver(s, JoinLobby{});
    std::vector<Operation> failed;
    for (const auto& m : out.received[s])
        if (auto* f = std::get_if<OperationFailed>(&m)) {
            failed.push_back(f->operation);
            EXPECT_EQ(f->code, static_cast<std::int32_t>(ErrorCode::NotAllowedNow));
        }
    EXPECT_EQ(failed, (std::vector<Operation>{Operation::RaiseEvent, Operation::LeaveRoom, Operation::UpdateRoom,
                                              Operation::CreateRoom, Operation::JoinLobby}));
}

TEST_F(CoreTest, ASecondChatLoginOfAUserReplacesTheFirst) {
    start();
    SessionId first = signIn("u", "10.0.0.1", ServiceKind::Chat);
    // The different address shows that the earlier login is found by its user, not by where it
    // came from.
    SessionId second = signIn("u", "10.0.0.2", ServiceKind::Chat);
    EXPECT_EQ(out.closing(first), CloseReason::ReplacedByNewConnection);
    SessionId other = signIn("v", "10.0.0.3", ServiceKind::Chat);
    deliver(other, ChatSendPrivate{"u", "hi"});
    EXPECT_EQ(out.count<ChatPrivate>(second), 1u);
    EXPECT_EQ(out.count<ChatPrivate>(first), 0u);
}

TEST_F(CoreTest, AFullServerClosesANewConnectionWithItsReason) {
    RealtimeLimits limits;
    limits.maxSessions = 2;
    start(limits);
    SessionId a = core->accept("10.0.0.1", now);
    SessionId b = core->accept("10.0.0.2", now);
    SessionId c = core->accept("10.0.0.3", now);
    ASSERT_TRUE(c) << "the refused connection is told why, not dropped";
    EXPECT_EQ(out.closing(c), CloseReason::ServerFull);
    EXPECT_TRUE(out.closed.count(c));
    EXPECT_FALSE(out.closed.count(a) || out.closed.count(b));
    EXPECT_EQ(core->sessionCount(), 2u);
    core->disconnected(a, now);
    // Only b is left of the two places. Had c been counted, the server would still be full and d
    // refused.
    SessionId d = core->accept("10.0.0.3", now);
    EXPECT_FALSE(out.closed.count(d)) << "the refusal held no place";
}

TEST_F(CoreTest, TheTokensApplicationIsTheOneEntered) {
    start();
    struct Case {
        const char* what;
        Hello hello;
        std::optional<CloseReason> refused;
    } cases[] = {
        {"room, own application", hello("u1", ServiceKind::Room, "app-1", "8", "app-1"), std::nullopt},
        {"room, another application's token", hello("u2", ServiceKind::Room, "app-1", "8", "app-2"), CloseReason::InvalidAuthentication},
        {"chat, the room application's token", hello("u3", ServiceKind::Chat, "chat-1", "1.4", "app-1"), std::nullopt},
    };
    for (auto& c : cases) {
        SessionId s = core->accept("10.0.0.1", now);
        deliver(s, c.hello);
        // An accepted case expects an empty optional, so this also checks that no Closing was
        // sent.
        EXPECT_EQ(out.closing(s), c.refused) << c.what;
        EXPECT_EQ(out.count<Welcome>(s), c.refused ? 0u : 1u) << c.what;
    }

    // Chat users whose tokens name different applications are different worlds, even on one chat
    // application id: an application-2 token never reaches application 1's users.
    SessionId one = core->accept("10.0.0.1", now);
    deliver(one, hello("alice", ServiceKind::Chat, "chat-1", "1.4", "app-1"));
    SessionId two = core->accept("10.0.0.2", now);
    deliver(two, hello("mallory", ServiceKind::Chat, "chat-1", "1.4", "app-2"));
    deliver(two, ChatSendPrivate{"alice", "hi"});
    EXPECT_EQ(out.count<ChatPrivate>(one), 0u);
    // The sender gets the answer for a user who is offline, although alice is connected in the
    // other world.
    ASSERT_EQ(out.count<OperationFailed>(two), 1u);
    EXPECT_EQ(std::get<OperationFailed>(out.received[two].back()).code, static_cast<std::int32_t>(ErrorCode::UserOffline));
}

TEST_F(CoreTest, TheApplicationTableIsBoundedAndAWorldEndsWithItsLastSession) {
    RealtimeLimits limits;
    limits.maxApplications = 6;
    limits.maxApplicationsPerAddress = 4;
    start(limits);
    // One address varying the version opens at most its share of the table.
    std::vector<SessionId> filler;
    // The version is part of what makes a world, so six versions of one application ask for six
    // worlds. The address's share is four, and the fifth and sixth hellos are refused.
    for (int v = 0; v < 6; ++v) {
        SessionId s = core->accept("10.0.0.1", now);
        deliver(s, hello("f" + std::to_string(v), ServiceKind::Room, "app", "v" + std::to_string(v)));
        filler.push_back(s);
    }
    EXPECT_EQ(core->applicationCount(), 4u);
    EXPECT_EQ(out.closing(filler[4]), CloseReason::ServerFull);
    // Others fill the rest; then a new version is refused while every world is in use...
    SessionId other = core->accept("10.0.0.2", now);
    deliver(other, hello("o1", ServiceKind::Room, "app", "o1"));
    SessionId more = core->accept("10.0.0.3", now);
    deliver(more, hello("o2", ServiceKind::Room, "app", "o2"));
    EXPECT_EQ(core->applicationCount(), 6u);
    SessionId late = core->accept("10.0.0.4", now);
    deliver(late, hello("late", ServiceKind::Room, "app", "9"));
    EXPECT_EQ(out.closing(late), CloseReason::ServerFull);
    // ...and admitted once the filler's sessions end, rooms and all.
    deliver(filler[0], CreateRoom{"r", 2, true, true, {}, {}});
    // Sessions 0 to 3 are the ones that opened worlds. Each was alone in its world, so six worlds
    // fall to two and the room made just above goes with its world.
    for (int v = 0; v < 4; ++v) core->disconnected(filler[static_cast<std::size_t>(v)], now);
    EXPECT_EQ(core->applicationCount(), 2u);
    EXPECT_EQ(core->roomCount(), 0u);
    SessionId fresh = core->accept("10.0.0.4", now);
    deliver(fresh, hello("late", ServiceKind::Room, "app", "9"));
    EXPECT_EQ(out.count<Welcome>(fresh), 1u);
    SessionId again = core->accept("10.0.0.1", now);
    deliver(again, hello("f0", ServiceKind::Room, "app", "v0"));
    EXPECT_EQ(out.count<Welcome>(again), 1u) << "the address's share came back with its worlds";
}

TEST_F(CoreTest, ACompareAndSetAppliesOnlyWhileTheExpectedValuesHold) {
    start();
    SessionId a = signIn("a");
    SessionId b = signIn("b", "10.0.0.2");
    deliver(a, CreateRoom{"r", 3, true, true, {{"pc", 100}, {"m", std::string("x")}}, {}});
    deliver(b, JoinRoom{"r"});
    // Both read 100 and add 100: the first write lands, the second is refused and changes nothing.
    deliver(a, UpdateRoom{{{"pc", 200}}, false, true, false, true, {{"pc", 100}}});
    deliver(b, UpdateRoom{{{"pc", 200}}, false, true, false, true, {{"pc", 100}}});
    ASSERT_EQ(out.count<OperationFailed>(b), 1u);
    EXPECT_EQ(std::get<OperationFailed>(out.received[b].back()).code, static_cast<std::int32_t>(ErrorCode::Conflict));
    EXPECT_EQ(out.count<RoomUpdated>(b), 1u) << "b heard a's write before its refusal";
    // Retrying from the value now in place succeeds: 200 is expected, 100 is added and 300 stored.
    // Both additions are kept, where a blind second write would have lost one.
    deliver(b, UpdateRoom{{{"pc", 300}}, false, true, false, true, {{"pc", 200}}});
    EXPECT_EQ(out.count<RoomUpdated>(a), 2u);
    // An update carries the changed key alone, so "m" is absent although the room still has it.
    EXPECT_EQ(std::get<RoomUpdated>(out.received[a].back()).changed, (Properties{{"pc", 300}}));

    struct Case {
        const char* what;
        Properties expected;
    } refused[] = {
        {"missing key", {{"zz", 1}}},
        {"same number as text", {{"pc", std::string("300")}}},
        {"one of two differs", {{"pc", 300}, {"m", std::string("y")}}},
    };
    // "pc" is 300 by now. A key that is absent does not match, the text "300" is not the number
    // 300, and one matching value does not make up for another that differs.
    for (const auto& c : refused) {
        deliver(a, UpdateRoom{{{"pc", 1}}, false, true, false, true, c.expected});
        EXPECT_EQ(std::get<OperationFailed>(out.received[a].back()).code, static_cast<std::int32_t>(ErrorCode::Conflict)) << c.what;
    }
    // Still the two updates from before, so the refused writes were not announced to the room.
    EXPECT_EQ(out.count<RoomUpdated>(a), 2u);
}

}  // namespace
}  // namespace ludo::server::realtime
