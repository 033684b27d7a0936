// Room and chat scenarios with several clients, run against both forms of the service: the core
// on the loopback transport (virtual time) and the ENet service on 127.0.0.1 (real time).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>

#include "realtime_world.h"

namespace ludo::testing {
namespace {

// Everything one client heard, in order.
struct Recorder {
    // One event as the room delivered it; sender is the actor number that came with it, not
    // something read from the content.
    struct Event {
        std::uint8_t code;
        EventContent content;
        int sender;
    };
    // Successful callbacks flattened to text such as "entered:guest", in the order they came, so
    // tests can compare sequences and neighbouring entries.
    std::vector<std::string> calls;
    std::vector<Event> events;
    // Refusals with their code, and with the text prefixed by the kind of request. They are kept
    // out of calls, so a test can wait for the next refusal by watching this list grow.
    std::vector<std::pair<int, std::string>> failures;
    // Holds only what the latest callback passed, which can include entries marked removed. The
    // current full list comes from roomList().
    std::vector<RoomInfo> lastListUpdate;
    // Empty for as long as the client has not reported a disconnect, so it serves both as a flag
    // and as the cause.
    std::optional<DisconnectCause> disconnected;
    ListenerToken callbacks, handler;

    // The callbacks capture this, so a recorder must stay at the address where it was built. Code
    // that moves clients around keeps it on the heap.
    explicit Recorder(RoomService& room) {
        RoomCallbacks c;
        c.onConnectedToMaster = [this] { calls.push_back("master"); };
        c.onLobbyJoined = [this] { calls.push_back("lobby"); };
        c.onRoomListChanged = [this](const std::vector<RoomInfo>& rooms) { lastListUpdate = rooms; };
        c.onRoomCreated = [this] { calls.push_back("created"); };
        c.onRoomJoined = [this] { calls.push_back("joined"); };
        c.onCreateFailed = [this](int code, const std::string& m) { failures.emplace_back(code, "create: " + m); };
        c.onJoinFailed = [this](int code, const std::string& m) { failures.emplace_back(code, "join: " + m); };
        c.onJoinRandomFailed = [this](int code, const std::string& m) { failures.emplace_back(code, "random: " + m); };
        c.onRoomLeft = [this] { calls.push_back("left"); };
        c.onPlayerEntered = [this](const Player& p) { calls.push_back("entered:" + p.nickName); };
        c.onPlayerLeft = [this](const Player& p) { calls.push_back("playerLeft:" + p.nickName); };
        c.onMasterSwitched = [this](const Player& p) { calls.push_back("newMaster:" + p.nickName); };
        c.onRoomPropertiesChanged = [this](const RoomProperties&) { calls.push_back("properties"); };
        c.onSetPropertiesFailed = [this](int code, const std::string& m) { failures.emplace_back(code, "set: " + m); };
        c.onDisconnected = [this](DisconnectCause cause) { disconnected = cause; };
        callbacks = room.addCallbacks(std::move(c));
        handler = room.addEventHandler([this](std::uint8_t code, const EventContent& content, int sender) {
            events.push_back({code, content, sender});
        });
    }
    // Looks through everything since the recorder was made and never forgets, so it cannot tell a
    // first occurrence from a second; count the entries in calls for that.
    bool heard(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

// The world supplies the service, the clients and the passing of time, so one test body runs in
// virtual and in real time. Typed tests have to write this->world, because members of a dependent
// base are not found by their plain name.
template <class World>
class RealtimeScenarios : public ::testing::Test {
protected:
    // A member of the fixture, so it outlives the clients that a test body holds as local
    // variables.
    World world;

    // Moving a Client moves only the two pointers, so the callbacks stay valid when a vector
    // grows. heard is declared after room and is therefore destroyed first, while the room client
    // it listens to still exists.
    struct Client {
        std::unique_ptr<RoomClient> room;
        std::unique_ptr<Recorder> heard;
    };
    // Attaches the recorder before connecting, so the first "master" and "lobby" calls are caught.
    // A failure is only recorded, since ASSERT cannot be used in a function that returns a value.
    Client lobbyClient(const std::string& user, const std::string& version = "8") {
        Client c{world.roomClient(), nullptr};
        c.heard = std::make_unique<Recorder>(*c.room);
        EXPECT_TRUE(world.connectToLobby(*c.room, user, version)) << user;
        return c;
    }
    // createRoom() returning true means only that the request was accepted locally; the room
    // exists for the client once inRoom() holds, so time is run until then. A failed ASSERT leaves
    // this helper, not the test that called it.
    void create(Client& c, const std::string& name, RoomOptions options) {
        ASSERT_TRUE(c.room->createRoom(name, options));
        ASSERT_TRUE(world.runUntil([&] { return c.room->inRoom(); }));
    }
    // Waits in the same way as create(), so that currentRoom() and localPlayer() can be used on
    // return.
    void join(Client& c, const std::string& name) {
        ASSERT_TRUE(c.room->joinRoom(name));
        ASSERT_TRUE(world.runUntil([&] { return c.room->inRoom(); }));
    }
    // Every client raises one event and must hear one from each other client in the room.
    void everyoneRaisesOneEvent(std::vector<Client>& present) {
        // Counts are taken before anyone raises, so events from earlier rounds do not matter. With
        // nine clients, each must gain exactly eight: one from each other client and none of its
        // own. The list must therefore hold everyone in the room. An echo or a duplicate makes the
        // count overshoot and the wait fail.
        std::vector<std::size_t> before;
        for (auto& c : present) before.push_back(c.heard->events.size());
        for (auto& c : present) ASSERT_TRUE(c.room->raiseEvent(60, std::int32_t(c.room->localPlayer()->actorNumber)));
        ASSERT_TRUE(world.runUntil([&] {
            for (std::size_t i = 0; i < present.size(); ++i)
                if (present[i].heard->events.size() != before[i] + present.size() - 1) return false;
            return true;
        }));
    }
    // "m" is the key that random joins match on and the lobby shows. "fp" and "bt" are set but not
    // listed in lobbyKeys, so only players inside the room see them.
    static RoomOptions publicTable(const std::string& key, int maxPlayers) {
        RoomOptions o;
        o.maxPlayers = maxPlayers;
        o.properties = {{"m", key}, {"fp", 1}, {"bt", std::string("1,2,3;0.5,0.6")}};
        o.lobbyKeys = {"m", "v"};
        return o;
    }
};

using Worlds = ::testing::Types<LoopbackWorld, EnetWorld>;
// gtest asks this class for the suffix of each generated test name, which makes results readable
// as Loopback and Enet instead of 0 and 1.
class WorldNames {
public:
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, LoopbackWorld> ? "Loopback" : "Enet";
    }
};
TYPED_TEST_SUITE(RealtimeScenarios, Worlds, WorldNames);

TYPED_TEST(RealtimeScenarios, LobbyListsRoomsWithLobbyVisiblePropertiesAndKeepsTheListCurrent) {
    auto& net = this->world;
    auto watcher = this->lobbyClient("watcher");
    // The exact sequence matters: the master server first, then the lobby, and nothing else.
    EXPECT_EQ(watcher.heard->calls, (std::vector<std::string>{"master", "lobby"}));
    EXPECT_TRUE(watcher.room->roomList().empty());

    auto host = this->lobbyClient("host");
    this->create(host, "", this->publicTable("ClassicTwoPlayer100", 2));
    const std::string name = host.room->currentRoom()->name;
    EXPECT_FALSE(name.empty()) << "the service names a room created without a name";

    // The watcher learns of the room through a later list update, so the test waits for it instead
    // of looking straight away.
    ASSERT_TRUE(net.runUntil([&] { return watcher.room->roomList().size() == 1; }));
    RoomInfo listed = watcher.room->roomList().front();
    EXPECT_EQ(listed.name, name);
    EXPECT_EQ(listed.playerCount, 1);
    EXPECT_EQ(listed.maxPlayers, 2);
    // Only the lobby-visible keys are listed ("v" is declared but never written).
    EXPECT_EQ(listed.lobbyProperties, (RoomProperties{{"m", std::string("ClassicTwoPlayer100")}}));

    auto guest = this->lobbyClient("guest");
    EXPECT_EQ(guest.room->roomList().size(), 1u) << "a newcomer gets the list on joining the lobby";
    this->join(guest, name);
    ASSERT_TRUE(net.runUntil([&] { return watcher.room->roomList().front().playerCount == 2; }));

    host.room->leaveRoom();
    guest.room->leaveRoom();
    ASSERT_TRUE(net.runUntil([&] { return watcher.room->roomList().empty(); }))
        << "a room ends with its last player";
    // The removal reaches the callback as an entry with its removed flag set, while the list that
    // the client keeps simply drops the room.
    EXPECT_TRUE(watcher.heard->lastListUpdate.front().removed);
}

TYPED_TEST(RealtimeScenarios, ARoomListLargerThanOneMessageArrivesWhole) {
    auto& net = this->world;
    std::vector<typename TestFixture::Client> hosts;
    // Nine rooms with 2000 characters each make 18,000 characters of property text in the list.
    // They all exist before the watcher connects, so it has to receive them as its initial list.
    for (int i = 0; i < 9; ++i) {
        hosts.push_back(this->lobbyClient("host" + std::to_string(i)));
        RoomOptions o;
        // A different letter for each room, from 'a' to 'i', so that no two rooms carry the same
        // text.
        o.properties = {{"m", std::string(2000, 'a' + i)}};
        o.lobbyKeys = {"m"};
        this->create(hosts.back(), "room" + std::to_string(i), o);
    }
    auto watcher = this->lobbyClient("watcher");
    // Waits for the full count, since a list sent in several parts may still be incomplete when
    // the lobby is first reported.
    ASSERT_TRUE(net.runUntil([&] { return watcher.room->roomList().size() == 9; }));
    for (const auto& room : watcher.room->roomList())
        EXPECT_EQ(propertyText(room.lobbyProperties.at("m")).size(), 2000u) << room.name;
}

TYPED_TEST(RealtimeScenarios, JoinRandomEntersOnlyARoomWhoseTableKeyMatches) {
    auto& net = this->world;
    auto host = this->lobbyClient("host");
    this->create(host, "", this->publicTable("QuickFourPlayer250", 4));

    auto other = this->lobbyClient("other");
    // The last argument is the wanted room size, and 0 accepts any. Here the key differs from the
    // host's, 200 against 250, so nothing matches.
    ASSERT_TRUE(other.room->joinRandomRoom({{"m", std::string("QuickFourPlayer200")}}, 0));
    ASSERT_TRUE(net.runUntil([&] { return !other.heard->failures.empty(); }));
    EXPECT_EQ(other.heard->failures.front().first, RoomErrorCode::NoMatch);
    EXPECT_TRUE(other.room->inLobby()) << "a failed random join leaves the client where it was";

    // The right key but the wrong size does not match either; the right key and any size does.
    ASSERT_TRUE(other.room->joinRandomRoom({{"m", std::string("QuickFourPlayer250")}}, 2));
    // The earlier refusal is still in the list, so the second one shows as a size of two.
    ASSERT_TRUE(net.runUntil([&] { return other.heard->failures.size() == 2; }));
    ASSERT_TRUE(other.room->joinRandomRoom({{"m", std::string("QuickFourPlayer250")}}, 0));
    ASSERT_TRUE(net.runUntil([&] { return other.room->inRoom(); }));
    EXPECT_EQ(other.room->currentRoom()->name, host.room->currentRoom()->name);
    // "fp" is not visible in the lobby, so its presence shows that a player who joins receives all
    // the room's properties.
    EXPECT_EQ(propertyText(other.room->currentRoom()->properties.at("fp")), "1");
    ASSERT_TRUE(net.runUntil([&] { return host.heard->heard("entered:other"); }));
}

TYPED_TEST(RealtimeScenarios, JoinByNameAndTheFailuresOfCreateAndJoin) {
    auto& net = this->world;
    auto a = this->lobbyClient("a");
    RoomOptions priv;
    priv.maxPlayers = 2;
    priv.properties = {{"pc", 100}};
    priv.lobbyKeys = {"pc"};
    this->create(a, "12345678", priv);
    EXPECT_TRUE(a.heard->heard("created"));
    EXPECT_TRUE(a.room->isMaster());

    auto b = this->lobbyClient("b");
    auto c = this->lobbyClient("c");
    // The name is already taken, but only the service can know that: the call itself returns true,
    // and the refusal comes back later as a failure.
    ASSERT_TRUE(c.room->createRoom("12345678", priv));
    EXPECT_FALSE(c.room->joinRoom("87654321")) << "a second request while one is pending is refused locally";
    ASSERT_TRUE(net.runUntil([&] { return !c.heard->failures.empty(); }));
    EXPECT_EQ(c.heard->failures[0].first, RoomErrorCode::NameTaken);

    this->join(b, "12345678");
    EXPECT_FALSE(b.heard->heard("created"));
    // A reference into b's own copy of the room, valid here because b stays in it for the rest of
    // the test.
    const Room& room = *b.room->currentRoom();
    EXPECT_EQ(room.playerCount(), 2);
    EXPECT_FALSE(b.room->isMaster());
    ASSERT_EQ(b.room->otherPlayers().size(), 1u);
    EXPECT_EQ(b.room->otherPlayers()[0].nickName, "a");
    EXPECT_TRUE(b.room->otherPlayers()[0].isMaster);
    // Actor numbers rise in the order of joining. The choice of the next master depends on this
    // order.
    EXPECT_GT(b.room->localPlayer()->actorNumber, a.room->localPlayer()->actorNumber);

    struct Case {
        std::string room;
        int code;
    } cases[] = {{"12345678", RoomErrorCode::Full}, {"00000000", RoomErrorCode::NotFound}};
    for (const auto& k : cases) {
        // Cleared for each case, so a list that is not empty can only mean the refusal of the
        // request just sent. The first room is full because it allows two players and a and b are
        // inside.
        c.heard->failures.clear();
        ASSERT_TRUE(c.room->joinRoom(k.room));
        ASSERT_TRUE(net.runUntil([&] { return !c.heard->failures.empty(); })) << k.room;
        EXPECT_EQ(c.heard->failures[0].first, k.code) << k.room;
    }
}

TYPED_TEST(RealtimeScenarios, MergedPropertiesAreSeenByEveryPlayer) {
    auto& net = this->world;
    auto a = this->lobbyClient("a");
    RoomOptions priv;
    priv.maxPlayers = 2;
    // Only "pc" is written later. "note" is there to show that an update merges into the
    // properties and does not replace them.
    priv.properties = {{"pc", 100}, {"note", std::string("keep")}};
    this->create(a, "11112222", priv);
    auto b = this->lobbyClient("b");
    this->join(b, "11112222");

    // The joiner adds its entry amount to the pot, read-modify-write as the game does it.
    int pot = std::stoi(propertyText(b.room->currentRoom()->properties.at("pc")));
    // Writes an absolute value, 100 + 100 = 200. No expected value is given, so this form does not
    // notice a change made by someone else in between.
    ASSERT_TRUE(b.room->setRoomProperties({{"pc", pot + 100}}));
    EXPECT_EQ(propertyText(b.room->currentRoom()->properties.at("pc")), "100")
        << "applied once the service has it, not inside the call";
    // The writer gets the change through the same callback as the other player, so both are
    // checked alike.
    for (auto* c : {&a, &b}) {
        ASSERT_TRUE(net.runUntil([&] { return c->heard->heard("properties"); }));
        const auto& props = c->room->currentRoom()->properties;
        EXPECT_EQ(props.at("pc"), PropertyValue(200));
        EXPECT_EQ(props.at("note"), PropertyValue(std::string("keep")));
    }
}

TYPED_TEST(RealtimeScenarios, ACompareAndSetRefusedByAnEarlierWriteCanRetryOnTheFreshValue) {
    auto& net = this->world;
    auto a = this->lobbyClient("a");
    RoomOptions table;
    table.maxPlayers = 3;
    table.properties = {{"pc", 100}};
    this->create(a, "33334444", table);
    auto b = this->lobbyClient("b");
    this->join(b, "33334444");
    auto c = this->lobbyClient("c");
    this->join(c, "33334444");

    // Both read 100 and add 100 at once: one lands, the other is refused and learns the new pot
    // before the refusal, so its retry counts both.
    ASSERT_TRUE(b.room->setRoomProperties({{"pc", 200}}, {{"pc", 100}}));
    // The second argument lists the values the writer expects to find, and the write counts only
    // if they still hold. Both expect 100; the first to arrive makes it 200, so the other no
    // longer matches.
    ASSERT_TRUE(c.room->setRoomProperties({{"pc", 200}}, {{"pc", 100}}));
    ASSERT_TRUE(net.runUntil([&] { return !b.heard->failures.empty() || !c.heard->failures.empty(); }));
    // Extra time in which a wrong second refusal would show up, before the failure lists are
    // judged.
    net.runFor(0.2);
    // Which request arrives first is not fixed, so the loser is found from the outcome and not
    // assumed.
    auto& refused = b.heard->failures.empty() ? c : b;
    auto& landed = &refused == &b ? c : b;
    EXPECT_TRUE(landed.heard->failures.empty());
    ASSERT_EQ(refused.heard->failures.size(), 1u);
    EXPECT_EQ(refused.heard->failures[0].first, RoomErrorCode::Conflict);
    // Read without any further waiting: the refused client must already have the winner's 200 by
    // the time it has its refusal.
    const PropertyValue fresh = refused.room->currentRoom()->properties.at("pc");
    EXPECT_EQ(fresh, PropertyValue(200));
    // Expects 200 and writes 300, so the starting 100 and both additions are counted. Retrying
    // with the old expectation of 100 would be refused again.
    ASSERT_TRUE(refused.room->setRoomProperties({{"pc", std::get<std::int32_t>(fresh) + 100}}, {{"pc", fresh}}));
    for (auto* x : {&a, &b, &c})
        EXPECT_TRUE(net.runUntil([&] { return x->room->currentRoom()->properties.at("pc") == PropertyValue(300); }));
}

TYPED_TEST(RealtimeScenarios, AClosedHiddenRoomLeavesTheListAndJoinRandom) {
    auto& net = this->world;
    auto watcher = this->lobbyClient("watcher");
    auto host = this->lobbyClient("host");
    this->create(host, "table", this->publicTable("MasterFourPlayer100", 4));
    // The room has to be listed first; otherwise the empty list awaited below could simply mean
    // that it had not arrived yet.
    ASSERT_TRUE(net.runUntil([&] { return watcher.room->roomList().size() == 1; }));

    ASSERT_TRUE(host.room->setRoomOpen(false));
    ASSERT_TRUE(host.room->setRoomVisible(false));
    ASSERT_TRUE(net.runUntil([&] { return watcher.room->roomList().empty(); }));
    EXPECT_FALSE(host.room->currentRoom()->open);
    EXPECT_FALSE(host.room->currentRoom()->visible);

    // The key matches, so only the closed and hidden state can keep the room out. A random join
    // reports this as no match, while the join by name below finds the room and says that it is
    // closed.
    ASSERT_TRUE(watcher.room->joinRandomRoom({{"m", std::string("MasterFourPlayer100")}}));
    ASSERT_TRUE(net.runUntil([&] { return !watcher.heard->failures.empty(); }));
    EXPECT_EQ(watcher.heard->failures[0].first, RoomErrorCode::NoMatch);
    ASSERT_TRUE(watcher.room->joinRoom("table"));
    ASSERT_TRUE(net.runUntil([&] { return watcher.heard->failures.size() == 2; }));
    EXPECT_EQ(watcher.heard->failures[1].first, RoomErrorCode::Closed);
}

TYPED_TEST(RealtimeScenarios, EventsKeepEachSendersOrderNeverEchoAndCarryTheStampedSender) {
    auto& net = this->world;
    auto a = this->lobbyClient("a");
    this->create(a, "events", RoomOptions{});
    auto b = this->lobbyClient("b");
    this->join(b, "events");
    auto c = this->lobbyClient("c");
    this->join(c, "events");
    const int actorA = a.room->localPlayer()->actorNumber;
    const int actorB = b.room->localPlayer()->actorNumber;

    // Each sender puts its running number into its events, so the receiver can check the order for
    // each sender without assuming how the two streams mix.
    constexpr int kEach = 40;
    for (int i = 0; i < kEach; ++i) {
        ASSERT_TRUE(a.room->raiseEvent(51, std::to_string(i) + ";0;6"));
        ASSERT_TRUE(b.room->raiseEvent(172, std::int32_t(i)));
        // Time moves on in rounds 0, 7, 14 and so on, which lets some events travel while others
        // are still being raised.
        if (i % 7 == 0) net.step();  // interleave the senders
    }
    ASSERT_TRUE(a.room->raiseEvent(174, std::monostate{}));
    // 40 events from each of two senders and the final one from a make 81. The short run
    // afterwards gives a duplicate or an echo time to appear before the counts are checked.
    ASSERT_TRUE(net.runUntil([&] { return c.heard->events.size() == 2 * kEach + 1; }));
    net.runFor(0.2);

    // The expected number goes up with each event heard, so a lost, repeated or reordered event
    // breaks the comparison from there on.
    int nextA = 0, nextB = 0;
    for (const auto& e : c.heard->events) {
        if (e.sender == actorA && e.code == 51) EXPECT_EQ(std::get<std::string>(e.content), std::to_string(nextA++) + ";0;6");
        else if (e.sender == actorB) EXPECT_EQ(std::get<std::int32_t>(e.content), nextB++);
        else EXPECT_TRUE(e.code == 174 && e.sender == actorA && std::holds_alternative<std::monostate>(e.content));
    }
    EXPECT_EQ(nextA, kEach);
    EXPECT_EQ(nextB, kEach);
    // a hears only b's 40 events. b hears a's 40 and the last one with no content, which makes 41.
    EXPECT_EQ(a.heard->events.size(), static_cast<std::size_t>(kEach)) << "no echo to the sender";
    for (const auto& e : a.heard->events) EXPECT_EQ(e.sender, actorB);
    EXPECT_EQ(b.heard->events.size(), static_cast<std::size_t>(kEach + 1));
}

TYPED_TEST(RealtimeScenarios, TheLowestRemainingActorBecomesMasterWhenTheMasterLeaves) {
    auto& net = this->world;
    auto a = this->lobbyClient("a");
    this->create(a, "m", RoomOptions{});
    auto b = this->lobbyClient("b");
    this->join(b, "m");
    auto c = this->lobbyClient("c");
    this->join(c, "m");
    // Both remaining players must know about c before a leaves, so that the entries checked below
    // follow from a's leaving alone.
    ASSERT_TRUE(net.runUntil([&] { return a.heard->heard("entered:c") && b.heard->heard("entered:c"); }));

    ASSERT_TRUE(a.room->leaveRoom());
    ASSERT_TRUE(net.runUntil([&] { return a.heard->heard("left") && b.heard->heard("newMaster:b") && c.heard->heard("newMaster:b"); }));
    EXPECT_TRUE(a.heard->calls.back() == "master") << "back on the master server after leaving";
    for (auto* x : {&b, &c}) {
        auto left = std::find(x->heard->calls.begin(), x->heard->calls.end(), "playerLeft:a");
        ASSERT_NE(left, x->heard->calls.end());
        // The departure is reported directly before the new master, with nothing in between. A
        // listener can therefore drop the old player first and then handle the switch.
        EXPECT_EQ(*(left + 1), "newMaster:b");
        EXPECT_EQ(x->room->currentRoom()->playerCount(), 2);
    }
    // b joined before c and has the lower actor number, so it takes over.
    EXPECT_TRUE(b.room->isMaster());
    EXPECT_FALSE(c.room->isMaster());

    // A non-master leaving switches nothing.
    ASSERT_TRUE(c.room->leaveRoom());
    ASSERT_TRUE(net.runUntil([&] { return b.heard->heard("playerLeft:c"); }));
    net.runFor(0.1);
    // heard() would be true from the first switch on, so the entries are counted: the one caused
    // by a's leaving must remain the only one.
    EXPECT_EQ(std::count_if(b.heard->calls.begin(), b.heard->calls.end(), [](auto& s) { return s.starts_with("newMaster"); }), 1);
}

TYPED_TEST(RealtimeScenarios, ADroppedClientIsSeenAsPlayerLeftByTheOthers) {
    auto& net = this->world;
    auto a = this->lobbyClient("a");
    this->create(a, "drop", RoomOptions{});
    auto b = this->lobbyClient("b");
    this->join(b, "drop");

    net.freeze(a.room.get());  // no more pings or acknowledgements from a
    // a sends no request to leave, so the service has to notice its silence. That takes longer
    // than a normal departure, hence the limit of 15.
    ASSERT_TRUE(net.runUntil([&] { return b.heard->heard("playerLeft:a"); }, 15));
    EXPECT_TRUE(b.heard->heard("newMaster:b"));
    EXPECT_TRUE(b.room->isMaster());
    EXPECT_FALSE(b.heard->disconnected.has_value());
}

// A client whose frames stop for a few seconds (a scene building on a slow machine) keeps its
// seat: ENet on loopback runs out of resends within a second, so only its minimum timeout stands
// between such a client and a drop.
class StalledClient : public RealtimeScenarios<EnetWorldAsShipped> {};
// Both ends must hold on: b is not told that a left, and a does not report a disconnect once it
// runs again.
TEST_F(StalledClient, KeepsItsSeatThroughAFewSecondsWithoutFrames) {
    auto a = lobbyClient("a");
    create(a, "stall", RoomOptions{});
    auto b = lobbyClient("b");
    join(b, "stall");
    ASSERT_TRUE(b.room->raiseEvent(172, std::int32_t(1)));  // data in flight to a while it stalls
    world.freeze(a.room.get());
    world.runFor(3.5);
    EXPECT_FALSE(b.heard->heard("playerLeft:a"));
    world.thaw(a.room.get());
    ASSERT_TRUE(a.room->raiseEvent(172, std::int32_t(2)));
    // b's own event is not echoed to it, so the first entry in its list has to come from a and
    // proves that a's connection still carries data.
    ASSERT_TRUE(world.runUntil([&] { return !b.heard->events.empty(); }, 5));
    EXPECT_EQ(std::get<std::int32_t>(b.heard->events.back().content), 2);
    EXPECT_FALSE(a.heard->disconnected.has_value());
}

TYPED_TEST(RealtimeScenarios, BackgroundKeepAliveHoldsTheConnectionForItsTimeThenLetsGo) {
    auto& net = this->world;
    auto a = this->lobbyClient("a");
    this->create(a, "pause", RoomOptions{});
    auto b = this->lobbyClient("b");
    this->join(b, "pause");

    // The pause is announced while the world keeps running. After 2.5 of the 3 seconds the
    // connection must still stand; the next wait covers the moment when the time runs out.
    a.room->setBackgroundKeepAlive(3);
    a.room->onApplicationPause(true);
    net.runFor(2.5);
    EXPECT_FALSE(a.heard->disconnected.has_value()) << "still inside the keep-alive time";
    EXPECT_FALSE(b.heard->heard("playerLeft:a"));
    ASSERT_TRUE(net.runUntil([&] { return a.heard->disconnected.has_value(); }, 3));
    // The cause is a timeout on the client's side: the paused client gives up by itself, and the
    // other player then sees an ordinary departure.
    EXPECT_EQ(*a.heard->disconnected, DisconnectCause::ClientTimeout);
    ASSERT_TRUE(net.runUntil([&] { return b.heard->heard("playerLeft:a"); }, 5));
}

// A full room where everyone raises a burst at once: the server relays thousands of events within
// a few rounds (more than one batch of datagrams each way), and every player hears every other's
// burst whole, once each and in the order it was raised.
TYPED_TEST(RealtimeScenarios, BurstsFromAFullRoomArriveWholeOnceAndInOrder) {
    constexpr int kPlayers = 16;
    constexpr int kBurst = 90;  // within the rate limit's burst
    std::vector<typename TestFixture::Client> present;
    for (int i = 0; i < kPlayers; ++i) present.push_back(this->lobbyClient("b" + std::to_string(i)));
    this->create(present.front(), "burst", RoomOptions{});
    for (int i = 1; i < kPlayers; ++i) this->join(present[i], "burst");
    for (int k = 0; k < kBurst; ++k)
        for (auto& c : present) ASSERT_TRUE(c.room->raiseEvent(61, std::int32_t(k)));
    const std::size_t expected = static_cast<std::size_t>((kPlayers - 1) * kBurst);
    ASSERT_TRUE(this->world.runUntil([&] {
        return std::all_of(present.begin(), present.end(), [&](const auto& c) { return c.heard->events.size() >= expected; });
    }, 20));
    this->world.runFor(0.2);  // anything extra would show now
    for (auto& c : present) {
        EXPECT_EQ(c.heard->events.size(), expected);
        std::map<int, std::int32_t> next;  // by sender: the burst's next number
        for (const auto& e : c.heard->events) {
            if (e.code != 61) continue;
            const auto got = std::get<std::int32_t>(e.content);
            EXPECT_EQ(got, next[e.sender]) << "from actor " << e.sender;
            next[e.sender] = got + 1;
        }
        EXPECT_EQ(next.size(), static_cast<std::size_t>(kPlayers - 1));
        EXPECT_FALSE(c.heard->disconnected.has_value());
    }
}

TYPED_TEST(RealtimeScenarios, ClientsOfDifferentApplicationVersionsNeverMeet) {
    auto& net = this->world;
    auto old = this->lobbyClient("old", "7");
    this->create(old, "same-name", this->publicTable("ClassicTwoPlayer50", 2));
    auto current = this->lobbyClient("current", "8");
    // Gives a list update from the other version time to arrive, so that the empty list means
    // separation and not delay.
    net.runFor(0.2);
    EXPECT_TRUE(current.room->roomList().empty());
    // The name is free in the other version's net.
    this->create(current, "same-name", this->publicTable("ClassicTwoPlayer50", 2));
    EXPECT_EQ(current.room->currentRoom()->playerCount(), 1);
}

TYPED_TEST(RealtimeScenarios, BadOrExpiredTokensAreRefusedWithTheirReason) {
    auto& net = this->world;
    // The authentication is built by a function just before each connect, so its lifetime counts
    // from then; -10 makes a token that ran out ten seconds ago. "another user's" changes the user
    // id and the username together, so only the token disagrees, while "username differs" changes
    // the parameter alone. Expiry is the one refusal with a cause of its own.
    struct Case {
        const char* what;
        std::function<Authentication()> auth;
        DisconnectCause expected;
    } cases[] = {
        {"expired", [&] { return net.auth("p1", -10); }, DisconnectCause::AuthenticationExpired},
        {"another user's", [&] { auto a = net.auth("p2"); a.userId = "p1"; a.parameters["username"] = "p1"; return a; },
         DisconnectCause::InvalidAuthentication},
        {"username differs", [&] { auto a = net.auth("p1"); a.parameters["username"] = "p2"; return a; },
         DisconnectCause::InvalidAuthentication},
        {"another application's", [&] { return net.auth("p1", 3600, "other-app"); }, DisconnectCause::InvalidAuthentication},
        {"garbage", [&] { auto a = net.auth("p1"); a.parameters["Token"] = "1.x.y"; return a; }, DisconnectCause::InvalidAuthentication},
        {"missing", [&] { auto a = net.auth("p1"); a.parameters.erase("Token"); return a; }, DisconnectCause::InvalidAuthentication},
    };
    for (const auto& k : cases) {
        // Connects by hand, because lobbyClient() treats a refused connection as a failure.
        auto client = net.roomClient();
        Recorder heard(*client);
        client->setAuthentication(k.auth());
        ASSERT_TRUE(client->connect(net.settings(), "8"));
        ASSERT_TRUE(net.runUntil([&] { return heard.disconnected.has_value(); })) << k.what;
        EXPECT_EQ(*heard.disconnected, k.expected) << k.what;
        EXPECT_FALSE(heard.heard("master")) << k.what;
        // The client is destroyed at the end of this pass while the world runs on for the next
        // case, so the world is told to stop driving it first.
        net.freeze(client.get());
    }
}

TYPED_TEST(RealtimeScenarios, ChatCarriesPrivateMessagesAndOnlineStatus) {
    auto& net = this->world;
    struct ChatUser {
        std::unique_ptr<ChatClient> chat;
        std::vector<std::string> heard;
    };
    // Returns once the user is connected, so "connected" is the first entry in each log and later
    // entries can be checked by position.
    auto connect = [&](const std::string& user) {
        ChatUser u{net.chatClient(), {}};
        ChatCallbacks c;
        auto* log = &u.heard;
        c.onConnected = [log] { log->push_back("connected"); };
        c.onSubscribed = [log](const std::vector<std::string>& ch) { log->push_back("subscribed:" + ch[0]); };
        c.onPrivateMessage = [log](const std::string& from, const std::string& msg, const std::string&) { log->push_back("pm:" + from + ":" + msg); };
        c.onStatusChanged = [log](const std::string& who, int status, bool, const std::string&) { log->push_back("status:" + who + "=" + std::to_string(status)); };
        c.onDisconnected = [log](DisconnectCause cause) { log->push_back(std::string("disconnected:") + describe(cause)); };
        u.chat->setCallbacks(std::move(c));
        // The chat service is reached with the room service's token.
        Authentication auth = net.auth(user);
        EXPECT_TRUE(u.chat->connect(kChatApp, "1.4", auth));
        EXPECT_TRUE(net.runUntil([&] { return u.chat->isConnected(); })) << user;
        return u;
    };
    auto alice = connect("alice");
    auto bob = connect("bob");
    ASSERT_TRUE(alice.chat->subscribe({"invitationsChannel"}));
    ASSERT_TRUE(net.runUntil([&] { return !alice.heard.empty() && alice.heard.back() == "subscribed:invitationsChannel"; }));

    ASSERT_TRUE(bob.chat->followStatus({"alice", "nobody"}));
    // Following reports the present status of each name at once: "connected" and two status
    // entries make three. A user who never connected reads as 0, just like one who has set no
    // status.
    ASSERT_TRUE(net.runUntil([&] { return bob.heard.size() >= 3; }));
    EXPECT_EQ(bob.heard[1], "status:alice=0") << "no status set yet";
    EXPECT_EQ(bob.heard[2], "status:nobody=0");
    ASSERT_TRUE(alice.chat->setOnlineStatus(OnlineStatus::Online));
    ASSERT_TRUE(net.runUntil([&] { return bob.heard.back() == "status:alice=2"; }));

    // The message is plain text to the chat service and must arrive unchanged, semicolons
    // included.
    const std::string invite = "INVITE_TO_PLAY_PRIVATE;Alice;50;2";
    ASSERT_TRUE(bob.chat->sendPrivateMessage("alice", invite));
    ASSERT_TRUE(net.runUntil([&] { return alice.heard.back() == "pm:bob:" + invite; }));
    // The copy names bob as the sender, so the sender's log shows the same entry as the
    // receiver's.
    ASSERT_TRUE(net.runUntil([&] { return bob.heard.back() == "pm:bob:" + invite; })) << "the sender gets its copy";

    // Offline targets get nothing, and a user who leaves reads as offline to its watchers.
    ASSERT_TRUE(bob.chat->sendPrivateMessage("nobody", "hello"));
    alice.chat->disconnect();
    // alice never sets an offline status herself; the service derives it from her disconnect and
    // tells those who follow her.
    ASSERT_TRUE(net.runUntil([&] { return bob.heard.back() == "status:alice=0"; }));
    ASSERT_TRUE(net.runUntil([&] { return alice.heard.back() == "disconnected:disconnected by the client"; }));
}

// Each ENet host walks only its slots up to the highest one in use, with one free slot below for
// the next connection. On a server of one host, clients that leave make holes and free the top
// slot; the newcomers fill the holes and then the slots above, and every client is still heard.
class EnetWorldOfOneHost final : public EnetWorld {
public:
    // limits() is static because it runs before the base class is constructed, when no member of
    // this object may be used yet.
    EnetWorldOfOneHost() : EnetWorld(limits()) {}
    using EnetWorld::endpoint;

private:
    static server::realtime::RealtimeLimits limits() {
        auto l = testLimits();
        l.maxSessions = 64;  // one host of 96 slots
        return l;
    }
};
using OneEnetHost = RealtimeScenarios<EnetWorldOfOneHost>;

TEST_F(OneEnetHost, ClientsThatComeAndGoLeavingHolesAreAllServed) {
    std::vector<Client> clients;
    // Connected one after another, so the service hands out its slots in this order.
    for (int i = 0; i < 12; ++i) clients.push_back(lobbyClient("p" + std::to_string(i)));
    // 3 and 7 leave gaps between clients that stay, while 11 held the highest slot, so its going
    // lets the host shorten its walk.
    for (int i : {3, 7, 11}) {
        clients[i].room->disconnect();
        world.freeze(clients[i].room.get());
    }
    world.runFor(0.6);  // the server sees them go, and a quiet timer pass trims the slots
    // The nine who stay are moved into a new list, since everyoneRaisesOneEvent() expects exactly
    // the clients in the room. The three that left stay in the old vector, so they live until the
    // test ends.
    std::vector<Client> present;
    for (int i = 0; i < 12; ++i)
        if (i != 3 && i != 7 && i != 11) present.push_back(std::move(clients[i]));
    create(present.front(), "all", RoomOptions{});
    for (std::size_t i = 1; i < present.size(); ++i) join(present[i], "all");
    everyoneRaisesOneEvent(present);  // the trimmed host still serves its highest slot in use
    // Five newcomers for three freed slots: the holes are filled and the highest slot in use moves
    // up past the old one. In the next round each of the 14 clients must hear 13 others.
    for (int i = 12; i < 17; ++i) {
        present.push_back(lobbyClient("p" + std::to_string(i)));
        join(present.back(), "all");
    }
    everyoneRaisesOneEvent(present);
    for (auto& c : present) {
        EXPECT_FALSE(c.heard->disconnected.has_value());
        // Each client raised its own actor number, so content and stamped sender must agree. A
        // mismatch would mean that a reused slot was taken for another player.
        for (const auto& e : c.heard->events) EXPECT_EQ(std::get<std::int32_t>(e.content), e.sender);
    }
}

// The service reads each datagram's peer field itself before ENet does: datagrams of any length
// and content, some naming the slots of live peers, some looking like a new connection, are
// dropped without harm, and the room goes on.
TEST_F(OneEnetHost, GarbageDatagramsAreDroppedAndTheRoomGoesOn) {
    std::vector<Client> present;
    for (int i = 0; i < 4; ++i) present.push_back(lobbyClient("p" + std::to_string(i)));
    create(present.front(), "all", RoomOptions{});
    for (std::size_t i = 1; i < present.size(); ++i) join(present[i], "all");

    const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(world.endpoint().port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::mt19937 random(7);
    std::vector<std::uint8_t> datagram;
    for (int k = 0; k < 3000; ++k) {
        // Some larger than any datagram ENet takes: the service's batched read must refuse those alone.
        datagram.resize(k % 250 == 1 ? 5000 + random() % 3000 : random() % 1500);
        for (auto& b : datagram) b = static_cast<std::uint8_t>(random());
        if (datagram.size() >= 2 && k % 3 != 2) {
            // A live slot's id with random session bits, or the id of no peer yet.
            const std::uint16_t peer = k % 3 == 0 ? static_cast<std::uint16_t>((random() % 8) | (random() & 0x3000))
                                                  : static_cast<std::uint16_t>(0x0fff | (random() & 0xf000));
            datagram[0] = static_cast<std::uint8_t>(peer >> 8);
            datagram[1] = static_cast<std::uint8_t>(peer & 0xff);
        }
        ::sendto(sock, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (k % 100 == 0) world.runFor(0.01);
    }
    ::close(sock);

    everyoneRaisesOneEvent(present);
    for (auto& c : present) EXPECT_FALSE(c.heard->disconnected.has_value());
    // A newcomer still gets in.
    present.push_back(lobbyClient("late"));
    join(present.back(), "all");
}

}  // namespace
}  // namespace ludo::testing
