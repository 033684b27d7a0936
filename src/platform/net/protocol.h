// The realtime wire format shared by the room/chat clients and `ludo-server realtime`: the
// message set in both directions, the limits every side enforces, and one encode/decode pair per
// direction. docs/realtime-protocol.md describes the bytes. A decoder never throws: it answers
// false with a one-line reason for anything truncated, oversized, out of range or unknown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ludo::net {

// Bumped whenever the bytes of any message change; a server refuses other versions.
inline constexpr std::uint8_t kProtocolVersion = 2;

// --- limits (both the codec and the server enforce them) ---
inline constexpr std::size_t kMaxClientMessageBytes = 8 * 1024;   // client -> server
inline constexpr std::size_t kMaxServerMessageBytes = 16 * 1024;  // server -> client
inline constexpr std::size_t kMaxApplicationIdBytes = 64;
inline constexpr std::size_t kMaxVersionBytes = 32;
inline constexpr std::size_t kMaxUserIdBytes = 128;
inline constexpr std::size_t kMaxNameBytes = 64;  // room names and nicknames
inline constexpr std::size_t kMaxAuthParameters = 8;
inline constexpr std::size_t kMaxAuthKeyBytes = 32;
inline constexpr std::size_t kMaxAuthValueBytes = 256;
inline constexpr std::size_t kMaxProperties = 32;
inline constexpr std::size_t kMaxPropertyKeyBytes = 32;
inline constexpr std::size_t kMaxPropertyTextBytes = 2048;
inline constexpr std::size_t kMaxRoomPropertyBytes = 4096;  // all of a room's properties together
inline constexpr std::size_t kMaxLobbyKeys = 8;
inline constexpr int kMaxPlayersPerRoom = 16;
inline constexpr std::size_t kMaxEventTextBytes = 1024;
inline constexpr std::size_t kMaxRoomListPage = 100;  // rooms per room-list message
inline constexpr std::size_t kRoomListPageBytes = 12 * 1024;  // a page is cut before it grows past this
inline constexpr std::size_t kMaxChannels = 8;
inline constexpr std::size_t kMaxChannelBytes = 64;
inline constexpr std::size_t kMaxFriendsPerMessage = 128;
inline constexpr std::size_t kMaxChatMessageBytes = 1024;
inline constexpr std::size_t kMaxStatusMessageBytes = 256;
inline constexpr std::size_t kMaxReasonBytes = 256;

// A room property value: the game stores integers and texts; booleans are allowed too.
using PropertyValue = std::variant<std::int32_t, std::string, bool>;
using Properties = std::map<std::string, PropertyValue>;
// Content of a room event: nothing, a 32-bit integer or a text.
using EventContent = std::variant<std::monostate, std::int32_t, std::string>;

enum class ServiceKind : std::uint8_t { Room = 0, Chat = 1 };

// Why the server refused or ended a connection.
enum class CloseReason : std::uint8_t {
    InvalidAuthentication = 0,  // missing, malformed or foreign token, or wrong user
    AuthenticationExpired = 1,
    ProtocolMismatch = 2,
    ServerFull = 3,
    TooManyFromAddress = 4,
    Flood = 5,
    ProtocolError = 6,
    ReplacedByNewConnection = 7,
    Timeout = 8,
    ServerShutdown = 9,
};
inline constexpr CloseReason kLastCloseReason = CloseReason::ServerShutdown;

enum class Operation : std::uint8_t {
    CreateRoom = 0, JoinRoom = 1, JoinRandomRoom = 2, LeaveRoom = 3, UpdateRoom = 4,
    RaiseEvent = 5, JoinLobby = 6, PrivateMessage = 7, Subscribe = 8, Other = 9,
};
inline constexpr Operation kLastOperation = Operation::Other;

// Failure codes of room operations, sent with a message text.
enum class ErrorCode : std::int32_t {
    NameTaken = 1,
    NotFound = 2,
    Full = 3,
    Closed = 4,
    NoMatch = 5,
    InvalidRequest = 6,
    NotAllowedNow = 7,
    LimitReached = 8,
    UserOffline = 9,
    Conflict = 10,  // an expected room property no longer held: another write came first
};

// ---------------------------------------------------------------- client -> server

struct Hello {
    ServiceKind service = ServiceKind::Room;
    std::string applicationId;
    std::string appVersion;
    std::string userId;
    // "Token" names the application it was issued for: the room service is entered only with a
    // token for applicationId; the chat service with the token of the room application it serves.
    std::vector<std::pair<std::string, std::string>> authParameters;
    std::string nickname;
};
struct SetNickname { std::string nickname; };
struct JoinLobby {};
struct CreateRoom {
    std::string name;  // empty: the server picks a unique one
    int maxPlayers = 0;  // 0: up to kMaxPlayersPerRoom
    bool visible = true;
    bool open = true;
    Properties properties;
    std::vector<std::string> lobbyKeys;
};
struct JoinRoom { std::string name; };
struct JoinRandomRoom {
    Properties expected;
    int maxPlayers = 0;  // 0: any
};
struct LeaveRoom {};
struct UpdateRoom {
    Properties properties;  // merged into the room's
    bool setOpen = false, open = true;
    bool setVisible = false, visible = true;
    // Compare-and-set: applied only if every key here holds exactly this value (same type) when
    // the server gets it; otherwise refused with ErrorCode::Conflict and nothing changes.
    Properties expected;
};
struct RaiseEvent {
    std::uint8_t code = 0;
    EventContent content;
};
struct Ping {};
struct ChatSubscribe { std::vector<std::string> channels; };
struct ChatUnsubscribe { std::vector<std::string> channels; };
struct ChatSetStatus {
    int status = 0;
    bool hasMessage = false;
    std::string message;
};
struct ChatAddFriends { std::vector<std::string> userIds; };
struct ChatRemoveFriends { std::vector<std::string> userIds; };
struct ChatSendPrivate {
    std::string target;
    std::string message;
};

using ClientMessage =
    std::variant<Hello, SetNickname, JoinLobby, CreateRoom, JoinRoom, JoinRandomRoom, LeaveRoom,
                 UpdateRoom, RaiseEvent, Ping, ChatSubscribe, ChatUnsubscribe, ChatSetStatus,
                 ChatAddFriends, ChatRemoveFriends, ChatSendPrivate>;

// ---------------------------------------------------------------- server -> client

struct Welcome { std::string userId; };
struct Closing {
    CloseReason reason = CloseReason::ProtocolError;
    std::string message;
};
struct LobbyJoined {};
struct RoomListEntry {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool open = true;
    bool removed = false;  // no longer listed
    Properties lobbyProperties;
};
struct RoomList {
    bool replace = false;  // first page of a full list: forget every listed room before it
    std::vector<RoomListEntry> rooms;
};
struct PlayerEntry {
    int actor = 0;
    std::string nickname;
    std::string userId;
};
struct RoomJoined {
    bool created = false;
    std::string name;
    int maxPlayers = 0;
    bool open = true;
    bool visible = true;
    Properties properties;
    std::vector<std::string> lobbyKeys;
    int localActor = 0;
    int masterActor = 0;
    std::vector<PlayerEntry> players;  // everyone, the local player included
};
struct OperationFailed {
    Operation operation = Operation::Other;
    std::int32_t code = 0;
    std::string message;
};
struct RoomLeft {};
struct PlayerEntered { PlayerEntry player; };
struct PlayerLeft {
    int actor = 0;
    int masterActor = 0;  // the master after the leave
};
struct RoomUpdated {
    Properties changed;
    bool open = true;
    bool visible = true;
};
struct EventDelivery {
    std::uint8_t code = 0;
    int sender = 0;
    EventContent content;
};
struct Pong {};
struct ChatSubscribed { std::vector<std::string> channels; };
struct ChatUnsubscribed { std::vector<std::string> channels; };
struct ChatStatus {
    std::string userId;
    int status = 0;
    bool hasMessage = false;
    std::string message;
};
struct ChatPrivate {
    std::string sender;
    std::string target;
    std::string message;
};

using ServerMessage =
    std::variant<Welcome, Closing, LobbyJoined, RoomList, RoomJoined, OperationFailed, RoomLeft,
                 PlayerEntered, PlayerLeft, RoomUpdated, EventDelivery, Pong, ChatSubscribed,
                 ChatUnsubscribed, ChatStatus, ChatPrivate>;

// Encode answers an empty vector (and the reason) when a value breaks a limit: a caller bug,
// since every client operation validates before it sends.
std::vector<std::uint8_t> encode(const ClientMessage& message, std::string* error = nullptr);
std::vector<std::uint8_t> encode(const ServerMessage& message, std::string* error = nullptr);

// Decode fills message and answers true, or answers false with the reason in error. A message of
// another protocol version fails with kVersionMismatchError.
inline constexpr const char* kVersionMismatchError = "unsupported protocol version";
bool decode(const std::uint8_t* data, std::size_t size, ClientMessage& message, std::string& error);
bool decode(const std::uint8_t* data, std::size_t size, ServerMessage& message, std::string& error);

// The bytes a property set takes on the wire (for the room size limit).
std::size_t encodedSize(const Properties& properties);

// Validation shared by clients (before sending) and the server (after decoding).
bool validProperties(const Properties& properties, std::string& why);

}  // namespace ludo::net
