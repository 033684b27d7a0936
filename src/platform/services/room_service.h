// The realtime room service as the game sees it: connection with custom authentication, the
// default lobby and its room list, rooms (create, join by name, join random by properties, leave,
// close and hide, custom properties), the player list and master client, and room events.
//
// Every operation only queues a request and answers whether it could be sent; outcomes arrive as
// callbacks. Callbacks and event handlers run only inside service(), never inside the caller,
// in the order their owners registered them. A target added during a dispatch is first called for
// the next callback; one removed during a dispatch is not called again (ListenerList).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/serviced.h"
#include "platform/engine/signal.h"

namespace ludo {

// Room property values: the game stores 32-bit integers and texts; booleans are allowed.
using PropertyValue = std::variant<std::int32_t, std::string, bool>;
using RoomProperties = std::map<std::string, PropertyValue>;
// Content of a room event: nothing, a 32-bit integer or a text.
using EventContent = std::variant<std::monostate, std::int32_t, std::string>;

// The value as decimal text (integers), the text itself, or "True"/"False".
std::string propertyText(const PropertyValue& value);
// The value of key in properties, or nullptr.
const PropertyValue* findProperty(const RoomProperties& properties, const std::string& key);

// Custom authentication: the user id and the parameters the service checks.
struct Authentication {
    std::string userId;
    // "username", "Token". The token names the application it was issued for: the room service's
    // own; the chat service is reached with the room service's token.
    std::map<std::string, std::string> parameters;
};

// Where and as what to connect. server/port/localAddress matter only to the network form.
struct RoomServiceSettings {
    std::string applicationId;
    std::string server = "127.0.0.1";
    std::uint16_t port = 5055;
    std::string localAddress;  // source address to bind; empty = any
};

enum class DisconnectCause {
    None,
    ClientRequest,          // disconnect() was called
    CannotConnect,          // the server could not be reached
    ClientTimeout,          // nothing heard from the server in time, or the background
                            // keep-alive ran out
    ServerTimeout,          // the server dropped us for silence
    ClosedByServer,         // the server closed the connection (shutdown, flood, replaced)
    InvalidAuthentication,  // token missing, malformed, foreign, or for another user
    AuthenticationExpired,  // token expired
    ServerFull,             // no room for another connection (server or address cap)
    ProtocolError,          // the two sides do not understand each other
};

const char* describe(DisconnectCause cause);

enum class ClientState { Disconnected, Connecting, ConnectedToMaster, JoiningLobby, InLobby, Joining, InRoom, Leaving };

struct RoomOptions {
    int maxPlayers = 0;  // 0 = as many as the service allows
    bool visible = true;
    bool open = true;
    RoomProperties properties;
    std::vector<std::string> lobbyKeys;
};

// A room as listed in the lobby.
struct RoomInfo {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool open = true;
    bool removed = false;  // in a room-list update: this room is no longer listed
    RoomProperties lobbyProperties;  // the lobby-visible ones only
};

struct Player {
    int actorNumber = 0;
    std::string nickName;
    std::string userId;
    bool isMaster = false;
    bool isLocal = false;
};

// The room the client is in.
struct Room {
    std::string name;
    int maxPlayers = 0;
    bool open = true;
    bool visible = true;
    RoomProperties properties;
    std::vector<std::string> lobbyKeys;
    int masterActor = 0;
    std::map<int, Player> players;  // by actor number, the local player included

    int playerCount() const { return static_cast<int>(players.size()); }
};

// Connection callbacks; leave a member empty to ignore it.
struct RoomCallbacks {
    std::function<void()> onConnectedToMaster;
    std::function<void()> onLobbyJoined;
    // Changed rooms since the last update (the first one after joining the lobby lists all).
    std::function<void(const std::vector<RoomInfo>&)> onRoomListChanged;
    std::function<void()> onRoomCreated;
    std::function<void()> onRoomJoined;
    std::function<void(int code, const std::string& message)> onCreateFailed;
    std::function<void(int code, const std::string& message)> onJoinFailed;
    std::function<void(int code, const std::string& message)> onJoinRandomFailed;
    std::function<void()> onRoomLeft;
    std::function<void(const Player&)> onPlayerEntered;
    std::function<void(const Player&)> onPlayerLeft;
    std::function<void(const Player& newMaster)> onMasterSwitched;
    std::function<void(const RoomProperties& changed)> onRoomPropertiesChanged;
    // A room update (properties, open, visible) was refused; RoomErrorCode::Conflict when an
    // expected property value no longer held. The update that came first has already been
    // applied to currentRoom() and reported through onRoomPropertiesChanged.
    std::function<void(int code, const std::string& message)> onSetPropertiesFailed;
    std::function<void(DisconnectCause)> onDisconnected;
};

// Receives every room event: code, content, sender's actor number.
using RoomEventHandler = std::function<void(std::uint8_t code, const EventContent& content, int sender)>;

// Failure codes reported with onCreateFailed / onJoinFailed / onJoinRandomFailed.
namespace RoomErrorCode {
inline constexpr int NameTaken = 1;
inline constexpr int NotFound = 2;
inline constexpr int Full = 3;
inline constexpr int Closed = 4;
inline constexpr int NoMatch = 5;
inline constexpr int InvalidRequest = 6;
inline constexpr int NotAllowedNow = 7;
inline constexpr int LimitReached = 8;
inline constexpr int Conflict = 10;  // set properties: an expected value no longer held
}  // namespace RoomErrorCode

// A registration of callbacks or an event handler: ends when destroyed or reset (owned by whoever
// registered).
using ListenerToken = ScopedConnection;

class RoomService : public FrameServiced {
public:
    ~RoomService() override = default;

    // --- connection ---
    virtual void setAuthentication(const Authentication& auth) = 0;
    // False when already connected or connecting, or the settings cannot be used (then
    // onDisconnected follows with CannotConnect).
    virtual bool connect(const RoomServiceSettings& settings, const std::string& appVersion) = 0;
    virtual void disconnect() = 0;
    virtual ClientState state() const = 0;
    virtual bool isConnected() const = 0;           // connected and authenticated
    virtual bool inLobby() const = 0;
    virtual bool inRoom() const = 0;

    // The nickname other players see. Set it before connecting or between rooms: a change while
    // in a room reaches only rooms joined afterwards.
    virtual void setNickName(const std::string& nickname) = 0;
    virtual const std::string& nickName() const = 0;

    // How long the connection is kept alive after onApplicationPause(true) before it is let go.
    virtual void setBackgroundKeepAlive(double seconds) = 0;
    virtual double backgroundKeepAlive() const = 0;

    // --- lobby ---
    virtual bool joinLobby() = 0;
    // The rooms listed in the lobby, as last updated.
    virtual std::vector<RoomInfo> roomList() const = 0;

    // --- rooms ---
    // An empty name lets the service choose a unique one.
    virtual bool createRoom(const std::string& name, const RoomOptions& options) = 0;
    virtual bool joinRoom(const std::string& name) = 0;
    // Every expected key must equal the room's value; maxPlayers 0 matches any room size.
    virtual bool joinRandomRoom(const RoomProperties& expected, int maxPlayers = 0) = 0;
    virtual bool leaveRoom() = 0;

    // The current room, or nullptr outside a room.
    virtual const Room* currentRoom() const = 0;
    // Merges new values into the current room's properties (seen by everyone through
    // onRoomPropertiesChanged, the caller included, once the service has applied them).
    // With expected values it is a compare-and-set: the service applies it only if every expected
    // key holds exactly that value when the request arrives, else nothing changes and
    // onSetPropertiesFailed reports RoomErrorCode::Conflict.
    virtual bool setRoomProperties(const RoomProperties& properties, const RoomProperties& expected = {}) = 0;
    virtual bool setRoomOpen(bool open) = 0;
    virtual bool setRoomVisible(bool visible) = 0;

    // --- players ---
    // The local player; nullptr outside a room.
    virtual const Player* localPlayer() const = 0;
    virtual bool isMaster() const = 0;
    // The other players of the current room, by actor number.
    virtual std::vector<Player> otherPlayers() const = 0;

    // --- events ---
    // Reliable, to every other player of the room, in sending order; not cached.
    virtual bool raiseEvent(std::uint8_t code, const EventContent& content) = 0;
    virtual ListenerToken addEventHandler(RoomEventHandler handler) = 0;
    virtual ListenerToken addCallbacks(RoomCallbacks callbacks) = 0;

    // Sends what is queued now rather than at the next service().
    virtual void flush() = 0;
};

}  // namespace ludo
