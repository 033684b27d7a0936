// The wire codec: every message survives a round trip, and the decoder refuses bad bytes with a
// reason instead of trusting them.
#include "platform/net/protocol.h"

#include <gtest/gtest.h>

#include <set>

namespace ludo::net {
namespace {

// Holds at least one message of each client type; the round-trip test counts them, so a new type
// needs a sample here. RaiseEvent comes three times, with text, an integer and no content, and the
// room properties mix text, a negative number and a boolean.
std::vector<ClientMessage> clientSamples() {
    Hello hello{ServiceKind::Chat, "app", "1.4", "user-1", {{"username", "user-1"}, {"Token", "2.2.abc.room-app"}}, "nick"};
    CreateRoom create{"12345678", 4, false, true, {{"m", std::string("ClassicFourPlayer50")}, {"fp", -3}, {"ok", true}}, {"m", "v"}};
    return {hello, SetNickname{"n"}, JoinLobby{}, create, JoinRoom{"r"},
            JoinRandomRoom{{{"m", std::string("QuickTwoPlayer100")}}, 2}, LeaveRoom{},
            UpdateRoom{{{"pc", 200}}, true, false, true, false, {{"pc", 100}}}, RaiseEvent{51, std::string("3;0;4")},
            RaiseEvent{172, std::int32_t(-7)}, RaiseEvent{174, std::monostate{}}, Ping{},
            ChatSubscribe{{"invitationsChannel"}}, ChatUnsubscribe{{"a", "b"}}, ChatSetStatus{2, true, "here"},
            ChatAddFriends{{"x", "y"}}, ChatRemoveFriends{{"x"}}, ChatSendPrivate{"bob", "INVITE_TO_PLAY_PRIVATE;A;50;2"}};
}

// The room list has one room with a property and one with none, and the joined room carries two
// players, so lists are coded with more than one entry.
std::vector<ServerMessage> serverSamples() {
    RoomJoined joined{true, "room", 2, true, false, {{"pc", 100}}, {"pc"}, 2, 1, {{1, "a", "ua"}, {2, "b", "ub"}}};
    return {Welcome{"u"}, Closing{CloseReason::AuthenticationExpired, "expired"}, LobbyJoined{},
            RoomList{true, {{"r1", 1, 4, true, false, {{"m", std::string("x")}}}, {"r2", 0, 0, false, true, {}}}},
            joined, OperationFailed{Operation::JoinRandomRoom, 5, "no match"}, RoomLeft{},
            PlayerEntered{{3, "c", "uc"}}, PlayerLeft{1, 2}, RoomUpdated{{{"pc", 200}}, false, false},
            EventDelivery{50, 3, std::string("6;2")}, Pong{}, ChatSubscribed{{"c"}}, ChatUnsubscribed{{"c"}},
            ChatStatus{"u", 2, true, "m"}, ChatPrivate{"a", "b", "hi"},
            OperationFailed{Operation::UpdateRoom, 10, "property pc has changed"}};
}

// Works in both directions because it needs just a variant with matching encode and decode
// overloads.
template <class Message>
void expectRoundTrips(const std::vector<Message>& samples) {
    for (const auto& message : samples) {
        std::string error;
        auto bytes = encode(message, &error);
        // Empty bytes mean the encoder refused, and nothing after this could be judged.
        ASSERT_FALSE(bytes.empty()) << "type " << message.index() << ": " << error;
        Message decoded;
        ASSERT_TRUE(decode(bytes.data(), bytes.size(), decoded, error)) << "type " << message.index() << ": " << error;
        EXPECT_EQ(decoded.index(), message.index());
        // Comparing bytes needs no equality on the messages and catches a field lost in decoding.
        // It relies on one byte form per message, which is why unsorted property keys are refused
        // further down.
        EXPECT_EQ(encode(decoded), bytes) << "type " << message.index();
    }
}

TEST(Protocol, EveryMessageSurvivesARoundTrip) {
    expectRoundTrips(clientSamples());
    expectRoundTrips(serverSamples());
    // The samples cover every message type, so a new one cannot go untested by accident.
    std::set<std::size_t> clientTypes, serverTypes;
    for (const auto& m : clientSamples()) clientTypes.insert(m.index());
    for (const auto& m : serverSamples()) serverTypes.insert(m.index());
    // A set keeps each index once, so the sizes agree just when no alternative is missing.
    EXPECT_EQ(clientTypes.size(), std::variant_size_v<ClientMessage>);
    EXPECT_EQ(serverTypes.size(), std::variant_size_v<ServerMessage>);
}

// Takes ints so that constants, characters and numbers can be mixed in one list; each is cut to
// its low 8 bits.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(Protocol, TheDecoderRejectsBadBytesWithAReason) {
    auto joinRoom = encode(ClientMessage{JoinRoom{"abc"}});
    auto withTrailing = joinRoom;
    withTrailing.push_back(0);
    auto truncated = joinRoom;
    truncated.pop_back();
    auto event = encode(ClientMessage{RaiseEvent{1, std::string("x")}});
    auto badContent = event;
    // Byte 0 is the version, byte 1 the type and byte 2 the event code, so the tag is at 3.
    badContent[3] = 9;  // content tag
    auto create = encode(ClientMessage{CreateRoom{"r", 2, true, true, {{"k", 1}}, {}}});
    auto badMax = create;
    // Two header bytes, two for the name length and one for the name itself put the player limit
    // at index 5.
    badMax[2 + 2 + 1] = 17;  // maximum players above the room cap
    // Counts and lengths take two bytes, low byte first. This count breaks the limit itself, while
    // the next list fails because its bytes run out.
    std::vector<std::uint8_t> hugeCount = bytesOf({kProtocolVersion, 13, 0xff, 0xff});  // ChatAddFriends: 65535 ids
    std::vector<std::uint8_t> countBeyondBytes = bytesOf({kProtocolVersion, 13, 5, 0, 1, 0, 'a'});  // 5 ids, 1 present
    std::vector<std::uint8_t> longName = bytesOf({kProtocolVersion, 4, 200, 0});  // JoinRoom name of 200 bytes
    // The 200 bytes are really supplied, so the refusal comes from the limit and not from a short
    // buffer.
    longName.resize(longName.size() + 200, 'n');
    std::vector<std::uint8_t> badBool = bytesOf({kProtocolVersion, 7, 0, 0, 2, 1, 0, 1});  // UpdateRoom setOpen = 2
    // One byte over the limit. The expected reason is the size, so that check has to come before
    // the content is judged.
    std::vector<std::uint8_t> oversized(kMaxClientMessageBytes + 1, 0);
    // Found by the fuzzer: keys out of order decoded into a map and re-encoded differently.
    std::vector<std::uint8_t> unsortedKeys = bytesOf({kProtocolVersion, 7, 2, 0, 1, 0, 'm', 0, 1, 0, 0, 0,
                                                      1, 0, 'a', 0, 1, 0, 0, 0, 0, 1, 0, 1});

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "truncated"},
        {"other version", bytesOf({kProtocolVersion + 1, 4, 0, 0}), kVersionMismatchError},
        {"unknown type", bytesOf({kProtocolVersion, 200}), "unknown message type"},
        {"trailing bytes", withTrailing, "trailing"},
        {"truncated string", truncated, "truncated"},
        {"unknown content type", badContent, "content type"},
        {"maximum players out of range", badMax, "maximum players"},
        {"count above its limit", hugeCount, "bad friend list"},
        {"count beyond the bytes left", countBeyondBytes, "truncated"},
        {"name above its limit", longName, "room name too long"},
        {"boolean out of range", badBool, "boolean"},
        {"oversized", oversized, "too large"},
        {"property keys out of order", unsortedKeys, "out of order"},
    };
    for (const auto& c : cases) {
        ClientMessage message;
        std::string error;
        EXPECT_FALSE(decode(c.bytes.data(), c.bytes.size(), message, error)) << c.what;
        // Matching the reason shows that the bytes failed for the intended cause and not for some
        // other one.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }

    ServerMessage reply;
    std::string error;
    auto closing = encode(ServerMessage{Closing{CloseReason::Flood, "x"}});
    // Byte 2 is the close reason, set here to one past the last known value.
    closing[2] = static_cast<std::uint8_t>(kLastCloseReason) + 1;
    EXPECT_FALSE(decode(closing.data(), closing.size(), reply, error));
    EXPECT_NE(error.find("close reason"), std::string::npos) << error;
}

// Each message goes one past a limit; the property loop includes kMaxProperties itself and so adds
// one key too many. A refusal shows as empty bytes together with an error text.
TEST(Protocol, TheEncoderRefusesValuesBeyondTheLimits) {
    struct Case {
        const char* what;
        ClientMessage message;
    } cases[] = {
        {"room name", JoinRoom{std::string(kMaxNameBytes + 1, 'r')}},
        {"event text", RaiseEvent{1, std::string(kMaxEventTextBytes + 1, 'e')}},
        {"property count", UpdateRoom{[] { Properties p; for (int i = 0; i <= int(kMaxProperties); ++i) p["k" + std::to_string(i)] = i; return p; }(), false, true, false, true, {}}},
        {"maximum players", CreateRoom{"r", kMaxPlayersPerRoom + 1, true, true, {}, {}}},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(encode(c.message, &error).empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(Protocol, RoomPropertiesAreBoundedInTotalAsWellAsEach) {
    std::string why;
    Properties big;
    // Each text is exactly at its own limit, so it is the total that refuses the three; one such
    // text beside a small number still fits.
    for (int i = 0; i < 3; ++i) big["k" + std::to_string(i)] = std::string(kMaxPropertyTextBytes, 'x');
    EXPECT_FALSE(validProperties(big, why));
    EXPECT_EQ(why, "properties too large");
    EXPECT_TRUE(validProperties({{"bt", std::string(kMaxPropertyTextBytes, 'x')}, {"m", 1}}, why)) << why;
    // An empty key is refused even with a plain small value.
    EXPECT_FALSE(validProperties({{"", 1}}, why));
}

}  // namespace
}  // namespace ludo::net
