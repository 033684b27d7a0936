// One serialise function per message, used for both directions of the stream.
#include "platform/net/protocol.h"

#include "platform/net/wire_stream.h"

namespace ludo::net {
namespace {

// Leaves the enclosing function at the first failure; the reason stays in the stream, where
// encodeVariant and decodeVariant fetch it. The do/while makes it one statement, so it can be the
// whole body of a for loop.
#define CHECK(expr) \
    do {            \
        if (!(expr)) return false; \
    } while (0)

// --- shared pieces ---

template <class S>
bool serialiseValue(S& s, PropertyValue& value) {
    // The tag is the variant index: 0 integer, 1 text, 2 boolean. Reordering PropertyValue
    // therefore changes the wire format. When reading, this first value is only a placeholder that
    // the stream replaces.
    std::uint8_t tag = static_cast<std::uint8_t>(value.index());
    CHECK(serialiseU8(s, tag));
    switch (tag) {
        case 0: {
            std::int32_t v = S::isWriting ? std::get<0>(value) : 0;
            CHECK(serialiseI32(s, v));
            if constexpr (S::isReading) value = v;
            return true;
        }
        case 1: {
            // std::get runs only when writing. A value being read still holds its default integer,
            // and std::get<1> on it would throw.
            std::string v = S::isWriting ? std::get<1>(value) : std::string();
            CHECK(serialiseString(s, v, kMaxPropertyTextBytes, "property text too long"));
            if constexpr (S::isReading) value = std::move(v);
            return true;
        }
        case 2: {
            bool v = S::isWriting ? std::get<2>(value) : false;
            CHECK(serialiseBool(s, v));
            if constexpr (S::isReading) value = v;
            return true;
        }
        default: return s.fail("unknown property type");
    }
}

template <class S>
bool serialiseProperties(S& s, Properties& props) {
    // When writing, n is the real size; when reading, it comes from the stream and sets how many
    // entries the loop expects.
    std::size_t n = props.size();
    CHECK(serialiseCount(s, n, kMaxProperties, 4, "too many properties"));
    if constexpr (S::isWriting) {
        for (auto& [key, value] : props) {
            // Map keys are const, while serialiseString needs a string it could also read into,
            // hence the copy.
            std::string k = key;
            CHECK(serialiseString(s, k, kMaxPropertyKeyBytes, "property key too long"));
            CHECK(serialiseValue(s, value));
        }
    } else {
        // Entries left from earlier use must go, or the order check below would compare against
        // them. A failure part-way leaves the entries read so far in props.
        props.clear();
        for (std::size_t i = 0; i < n; ++i) {
            std::string key;
            PropertyValue value;
            CHECK(serialiseString(s, key, kMaxPropertyKeyBytes, "property key too long"));
            // The writing branch has no such test, so an empty key would encode and then be
            // refused by the receiver. validProperties catches it beforehand.
            if (key.empty()) return s.fail("empty property key");
            // Keys travel sorted, as the writer's map holds them: one encoding per property set.
            if (!props.empty() && !(props.rbegin()->first < key)) return s.fail("property keys out of order");
            CHECK(serialiseValue(s, value));
            // The strict order check means the key is new and belongs at the end, so the hint is
            // exact. After "b", both "a" and a second "b" have already been refused.
            props.emplace_hint(props.end(), std::move(key), std::move(value));
        }
    }
    return true;
}

template <class S>
bool serialiseContent(S& s, EventContent& content) {
    // Same scheme as serialiseValue but with different numbers: here 0 is no content, 1 an integer
    // and 2 a text, whereas a property text has tag 1. Nothing follows tag 0.
    std::uint8_t tag = static_cast<std::uint8_t>(content.index());
    CHECK(serialiseU8(s, tag));
    switch (tag) {
        case 0:
            if constexpr (S::isReading) content = std::monostate{};
            return true;
        case 1: {
            std::int32_t v = S::isWriting ? std::get<1>(content) : 0;
            CHECK(serialiseI32(s, v));
            if constexpr (S::isReading) content = v;
            return true;
        }
        case 2: {
            std::string v = S::isWriting ? std::get<2>(content) : std::string();
            CHECK(serialiseString(s, v, kMaxEventTextBytes, "event text too long"));
            if constexpr (S::isReading) content = std::move(v);
            return true;
        }
        default: return s.fail("unknown event content type");
    }
}

template <class S>
bool serialiseMaxPlayers(S& s, int& maxPlayers) {
    // Accepts 0 to 16. Zero must pass, since clients send it to mean no particular limit.
    return serialiseIntRange(s, maxPlayers, 0, kMaxPlayersPerRoom, "maximum players out of range");
}

template <class S>
bool serialiseActor(S& s, int& actor) {
    // The upper bound is 1073741824, and negative numbers fail. Zero passes, so a decoded actor
    // number may still be the default.
    return serialiseIntRange(s, actor, 0, 1 << 30, "actor number out of range");
}

template <class S>
bool serialiseName(S& s, std::string& name, const char* what) {
    // Room names and nicknames share one limit; what is the error text that tells them apart.
    return serialiseString(s, name, kMaxNameBytes, what);
}

template <class S>
bool serialisePlayer(S& s, PlayerEntry& p) {
    CHECK(serialiseActor(s, p.actor));
    CHECK(serialiseName(s, p.nickname, "nickname too long"));
    CHECK(serialiseString(s, p.userId, kMaxUserIdBytes, "user id too long"));
    return true;
}

// --- client -> server ---

template <class S>
bool serialise(S& s, Hello& m) {
    // The third argument is the highest value accepted, so an enumerator added after Chat is
    // refused until this bound moves.
    CHECK(serialiseEnum(s, m.service, ServiceKind::Chat, "unknown service"));
    CHECK(serialiseString(s, m.applicationId, kMaxApplicationIdBytes, "application id too long"));
    CHECK(serialiseString(s, m.appVersion, kMaxVersionBytes, "application version too long"));
    CHECK(serialiseString(s, m.userId, kMaxUserIdBytes, "user id too long"));
    std::size_t n = m.authParameters.size();
    CHECK(serialiseCount(s, n, kMaxAuthParameters, 4, "too many authentication parameters"));
    // Reading creates n empty pairs so that the loop below can fill them, while writing walks the
    // existing ones. The count has been held to 8 before anything is allocated. Unlike properties,
    // these pairs keep the sender's order and may repeat a key.
    if constexpr (S::isReading) m.authParameters.assign(n, {});
    for (auto& [key, value] : m.authParameters) {
        CHECK(serialiseString(s, key, kMaxAuthKeyBytes, "authentication key too long"));
        CHECK(serialiseString(s, value, kMaxAuthValueBytes, "authentication value too long"));
    }
    CHECK(serialiseName(s, m.nickname, "nickname too long"));
    return true;
}
template <class S>
bool serialise(S& s, SetNickname& m) { return serialiseName(s, m.nickname, "nickname too long"); }
// A message without fields has no body, so it is just the version and type bytes: JoinLobby, at
// index 2, encodes as 2, 2.
template <class S>
bool serialise(S&, JoinLobby&) { return true; }
template <class S>
bool serialise(S& s, CreateRoom& m) {
    // The order of these calls is the wire order. Swapping two of them breaks peers built with the
    // old order, even where the types match, as with visible and open.
    CHECK(serialiseName(s, m.name, "room name too long"));
    CHECK(serialiseMaxPlayers(s, m.maxPlayers));
    CHECK(serialiseBool(s, m.visible));
    CHECK(serialiseBool(s, m.open));
    CHECK(serialiseProperties(s, m.properties));
    CHECK(serialiseStringList(s, m.lobbyKeys, kMaxLobbyKeys, kMaxPropertyKeyBytes, "bad lobby keys"));
    return true;
}
template <class S>
bool serialise(S& s, JoinRoom& m) { return serialiseName(s, m.name, "room name too long"); }
template <class S>
bool serialise(S& s, JoinRandomRoom& m) {
    CHECK(serialiseProperties(s, m.expected));
    CHECK(serialiseMaxPlayers(s, m.maxPlayers));
    return true;
}
template <class S>
bool serialise(S&, LeaveRoom&) { return true; }
template <class S>
bool serialise(S& s, UpdateRoom& m) {
    // Both property sets always travel, as do open and visible when their set flags are false.
    // Only count and entry limits are checked here, not kMaxRoomPropertyBytes.
    CHECK(serialiseProperties(s, m.properties));
    CHECK(serialiseBool(s, m.setOpen));
    CHECK(serialiseBool(s, m.open));
    CHECK(serialiseBool(s, m.setVisible));
    CHECK(serialiseBool(s, m.visible));
    CHECK(serialiseProperties(s, m.expected));
    return true;
}
template <class S>
bool serialise(S& s, RaiseEvent& m) {
    CHECK(serialiseU8(s, m.code));
    CHECK(serialiseContent(s, m.content));
    return true;
}
template <class S>
bool serialise(S&, Ping&) { return true; }
template <class S>
bool serialise(S& s, ChatSubscribe& m) {
    return serialiseStringList(s, m.channels, kMaxChannels, kMaxChannelBytes, "bad channel list");
}
template <class S>
bool serialise(S& s, ChatUnsubscribe& m) {
    return serialiseStringList(s, m.channels, kMaxChannels, kMaxChannelBytes, "bad channel list");
}
template <class S>
bool serialise(S& s, ChatSetStatus& m) {
    // The flag and the text are independent on the wire: a message is sent even when hasMessage is
    // false.
    CHECK(serialiseIntRange(s, m.status, -1000, 1000, "status out of range"));
    CHECK(serialiseBool(s, m.hasMessage));
    CHECK(serialiseString(s, m.message, kMaxStatusMessageBytes, "status message too long"));
    return true;
}
template <class S>
bool serialise(S& s, ChatAddFriends& m) {
    // The list limits alone don't guarantee a fit. 128 ids of 128 bytes are 16384 bytes, over the
    // 8192 allowed to a client message, so encodeVariant refuses such a list.
    return serialiseStringList(s, m.userIds, kMaxFriendsPerMessage, kMaxUserIdBytes, "bad friend list");
}
template <class S>
bool serialise(S& s, ChatRemoveFriends& m) {
    return serialiseStringList(s, m.userIds, kMaxFriendsPerMessage, kMaxUserIdBytes, "bad friend list");
}
template <class S>
bool serialise(S& s, ChatSendPrivate& m) {
    CHECK(serialiseString(s, m.target, kMaxUserIdBytes, "user id too long"));
    CHECK(serialiseString(s, m.message, kMaxChatMessageBytes, "chat message too long"));
    return true;
}

// --- server -> client ---

template <class S>
bool serialise(S& s, Welcome& m) { return serialiseString(s, m.userId, kMaxUserIdBytes, "user id too long"); }
template <class S>
bool serialise(S& s, Closing& m) {
    // kLastCloseReason must follow the last enumerator, or new reasons fail on both encoding and
    // decoding.
    CHECK(serialiseEnum(s, m.reason, kLastCloseReason, "unknown close reason"));
    CHECK(serialiseString(s, m.message, kMaxReasonBytes, "reason too long"));
    return true;
}
template <class S>
bool serialise(S&, LobbyJoined&) { return true; }
template <class S>
bool serialise(S& s, RoomList& m) {
    CHECK(serialiseBool(s, m.replace));
    std::size_t n = m.rooms.size();
    // Limits a page by its number of rooms only. kRoomListPageBytes isn't applied here, so whoever
    // builds the page has to cut it.
    CHECK(serialiseCount(s, n, kMaxRoomListPage, 8, "room list page too long"));
    if constexpr (S::isReading) m.rooms.assign(n, {});
    for (auto& r : m.rooms) {
        CHECK(serialiseName(s, r.name, "room name too long"));
        // The two counts are checked separately, so 5 players in a room for 4 would decode.
        CHECK(serialiseIntRange(s, r.playerCount, 0, kMaxPlayersPerRoom, "player count out of range"));
        CHECK(serialiseMaxPlayers(s, r.maxPlayers));
        CHECK(serialiseBool(s, r.open));
        // A removed room has no short form; its other fields still follow.
        CHECK(serialiseBool(s, r.removed));
        CHECK(serialiseProperties(s, r.lobbyProperties));
    }
    return true;
}
template <class S>
bool serialise(S& s, RoomJoined& m) {
    CHECK(serialiseBool(s, m.created));
    CHECK(serialiseName(s, m.name, "room name too long"));
    CHECK(serialiseMaxPlayers(s, m.maxPlayers));
    // Here open comes before visible, the reverse of CreateRoom.
    CHECK(serialiseBool(s, m.open));
    CHECK(serialiseBool(s, m.visible));
    CHECK(serialiseProperties(s, m.properties));
    CHECK(serialiseStringList(s, m.lobbyKeys, kMaxLobbyKeys, kMaxPropertyKeyBytes, "bad lobby keys"));
    // Nothing here checks that either actor appears in players; a receiver that depends on it must
    // look.
    CHECK(serialiseActor(s, m.localActor));
    CHECK(serialiseActor(s, m.masterActor));
    std::size_t n = m.players.size();
    CHECK(serialiseCount(s, n, kMaxPlayersPerRoom, 8, "too many players"));
    if constexpr (S::isReading) m.players.assign(n, {});
    for (auto& p : m.players) CHECK(serialisePlayer(s, p));
    return true;
}
template <class S>
bool serialise(S& s, OperationFailed& m) {
    CHECK(serialiseEnum(s, m.operation, kLastOperation, "unknown operation"));
    // The code travels as a plain integer, not checked against ErrorCode, so a receiver must cope
    // with values it doesn't know. An unknown operation, by contrast, fails the whole message.
    CHECK(serialiseI32(s, m.code));
    CHECK(serialiseString(s, m.message, kMaxReasonBytes, "reason too long"));
    return true;
}
template <class S>
bool serialise(S&, RoomLeft&) { return true; }
template <class S>
bool serialise(S& s, PlayerEntered& m) { return serialisePlayer(s, m.player); }
template <class S>
bool serialise(S& s, PlayerLeft& m) {
    CHECK(serialiseActor(s, m.actor));
    CHECK(serialiseActor(s, m.masterActor));
    return true;
}
template <class S>
bool serialise(S& s, RoomUpdated& m) {
    CHECK(serialiseProperties(s, m.changed));
    // There are no set flags as in UpdateRoom, so both values arrive with each update, even one
    // that changes only properties.
    CHECK(serialiseBool(s, m.open));
    CHECK(serialiseBool(s, m.visible));
    return true;
}
template <class S>
bool serialise(S& s, EventDelivery& m) {
    CHECK(serialiseU8(s, m.code));
    // The layout of RaiseEvent with the sender inserted between code and content.
    CHECK(serialiseActor(s, m.sender));
    CHECK(serialiseContent(s, m.content));
    return true;
}
template <class S>
bool serialise(S&, Pong&) { return true; }
template <class S>
bool serialise(S& s, ChatSubscribed& m) {
    return serialiseStringList(s, m.channels, kMaxChannels, kMaxChannelBytes, "bad channel list");
}
template <class S>
bool serialise(S& s, ChatUnsubscribed& m) {
    return serialiseStringList(s, m.channels, kMaxChannels, kMaxChannelBytes, "bad channel list");
}
template <class S>
bool serialise(S& s, ChatStatus& m) {
    CHECK(serialiseString(s, m.userId, kMaxUserIdBytes, "user id too long"));
    CHECK(serialiseIntRange(s, m.status, -1000, 1000, "status out of range"));
    CHECK(serialiseBool(s, m.hasMessage));
    CHECK(serialiseString(s, m.message, kMaxStatusMessageBytes, "status message too long"));
    return true;
}
template <class S>
bool serialise(S& s, ChatPrivate& m) {
    CHECK(serialiseString(s, m.sender, kMaxUserIdBytes, "user id too long"));
    CHECK(serialiseString(s, m.target, kMaxUserIdBytes, "user id too long"));
    CHECK(serialiseString(s, m.message, kMaxChatMessageBytes, "chat message too long"));
    return true;
}

#undef CHECK

// The type byte is the message's index in its variant, so the two stay in step by construction.
template <class Variant>
std::vector<std::uint8_t> encodeVariant(const Variant& message, std::size_t maxBytes,
                                        std::string* error) {
    // Writes the version, the type and then the body; a Ping, at index 9, is the two bytes 2, 9.
    // Success always gives at least those two bytes, so an empty result can only mean failure.
    std::vector<std::uint8_t> out;
    out.reserve(64);
    WriteStream s(out);
    s.bits(kProtocolVersion, 1);
    s.bits(message.index(), 1);
    bool ok = std::visit(
        [&](const auto& m) {
            // serialise takes a mutable reference because the same function also reads. The cast
            // relies on writing leaving the message alone, so any assignment in a serialise
            // function must stay under S::isReading.
            auto& writable = const_cast<std::remove_const_t<std::remove_reference_t<decltype(m)>>&>(m);
            return serialise(s, writable);
        },
        message);
    // Checked after the body is written, so the limit covers the two header bytes as well.
    if (ok && out.size() > maxBytes) ok = s.fail("message too large");
    if (!ok) {
        if (error) *error = s.error();
        out.clear();
    }
    return out;
}

// Turns a runtime index into a compile-time one by trying I = 0, 1, 2 and so on: index 4 makes a
// ServerMessage a RoomJoined. Both variants have 16 alternatives, so 16 and above run off the end
// and give false. Emplacing also resets the fields to their defaults.
template <class Variant, std::size_t I = 0>
bool emplaceByIndex(Variant& v, std::size_t index) {
    if constexpr (I < std::variant_size_v<Variant>) {
        if (index == I) {
            v.template emplace<I>();
            return true;
        }
        return emplaceByIndex<Variant, I + 1>(v, index);
    } else {
        return false;
    }
}

// The inverse of encodeVariant. Failures up to the type check leave message as it was, but a
// failing body leaves it partly filled, so use it only when the result is true.
template <class Variant>
bool decodeVariant(const std::uint8_t* data, std::size_t size, std::size_t maxBytes, Variant& message,
                   std::string& error) {
    if (size > maxBytes) {
        error = "message too large";
        return false;
    }
    ReadStream s(data, size);
    std::uint64_t version = 0, type = 0;
    if (!s.bits(version, 1) || !s.bits(type, 1)) {
        error = s.error();
        return false;
    }
    // Tested before the type, because another version may number its messages differently.
    if (version != kProtocolVersion) {
        error = kVersionMismatchError;
        return false;
    }
    if (!emplaceByIndex(message, static_cast<std::size_t>(type))) {
        error = "unknown message type";
        return false;
    }
    bool ok = std::visit([&](auto& m) { return serialise(s, m); }, message);
    // The body must use up the input exactly; leftover bytes mean the two sides disagree about the
    // layout.
    if (ok && s.remaining() != 0) ok = s.fail("trailing bytes after message");
    if (!ok) error = s.error();
    return ok;
}

}  // namespace

std::vector<std::uint8_t> encode(const ClientMessage& message, std::string* error) {
    return encodeVariant(message, kMaxClientMessageBytes, error);
}
std::vector<std::uint8_t> encode(const ServerMessage& message, std::string* error) {
    return encodeVariant(message, kMaxServerMessageBytes, error);
}
// The type byte has no direction in it: 0 is Hello here and Welcome in the other overload. The
// caller must pick the variant that matches the sender.
bool decode(const std::uint8_t* data, std::size_t size, ClientMessage& message, std::string& error) {
    return decodeVariant(data, size, kMaxClientMessageBytes, message, error);
}
bool decode(const std::uint8_t* data, std::size_t size, ServerMessage& message, std::string& error) {
    return decodeVariant(data, size, kMaxServerMessageBytes, message, error);
}

// Adds up by hand what serialiseProperties writes, so the two must change together. The count
// takes 2 bytes and each entry 2 + key + 1 for the tag, then 4 for an integer, 1 for a boolean or
// 2 + length for a text. With "a" = 7 and "b" = "hi" that is 2 + 8 + 8 = 18.
std::size_t encodedSize(const Properties& properties) {
    std::size_t total = 2;
    for (const auto& [key, value] : properties) {
        total += 2 + key.size() + 1;
        if (const auto* text = std::get_if<std::string>(&value))
            total += 2 + text->size();
        else if (std::holds_alternative<std::int32_t>(value))
            total += 4;
        else
            total += 1;
    }
    return total;
}

// Repeats the codec's entry limits and adds the total, which the codec doesn't check; why is set
// only on failure.
bool validProperties(const Properties& properties, std::string& why) {
    if (properties.size() > kMaxProperties) {
        why = "too many properties";
        return false;
    }
    for (const auto& [key, value] : properties) {
        if (key.empty() || key.size() > kMaxPropertyKeyBytes) {
            why = "property key empty or too long";
            return false;
        }
        if (const auto* text = std::get_if<std::string>(&value); text && text->size() > kMaxPropertyTextBytes) {
            why = "property text too long";
            return false;
        }
    }
    // Entries can pass one by one and still be too much together: two texts of 2048 bytes under
    // one-letter keys take 2 + 2 * 2054 = 4110 bytes, over 4096.
    if (encodedSize(properties) > kMaxRoomPropertyBytes) {
        why = "properties too large";
        return false;
    }
    return true;
}

}  // namespace ludo::net
